#version 140
uniform sampler2D texture0;
in vec4 v_colour;
in vec2 v_uv;
out vec4 fragColour;
void main() { fragColour = v_colour * texture(texture0, v_uv); }
