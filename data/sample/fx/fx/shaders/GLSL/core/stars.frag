#version 140
in float v_alpha;
out vec4 fragColour;
void main() { fragColour = vec4(1.0, 1.0, 1.0, v_alpha); }
