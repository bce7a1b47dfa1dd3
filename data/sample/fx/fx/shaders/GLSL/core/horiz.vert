#version 140
#include "core/matrices.glsl"
in vec3 position;
in vec2 texcoord0;
in vec4 color;
out vec4 v_colour;
out vec2 v_uv;
void main()
{
    v_colour = color;
    v_uv = texcoord0;
    gl_Position = b_ProjectionMatrix * (b_MVMatrix * vec4(position, 1.0));
}
