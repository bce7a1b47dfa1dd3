#version 140
#include "core/matrices.glsl"
in vec3 position;
in vec4 color;
out vec4 v_colour;
void main()
{
    v_colour = color;
    gl_Position = b_ProjectionMatrix * (b_MVMatrix * vec4(position, 1.0));
}
