#version 140
uniform sampler2DArray texture0;
in vec3 v_uvw;
out vec4 fragColour;
void main() { fragColour = texture(texture0, v_uvw); }
