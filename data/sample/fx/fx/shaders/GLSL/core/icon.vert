#version 140
#include "core/matrices.glsl"
// Markers and icons: pre-coloured, textured, unlit.
in vec3 position;
in vec2 texcoord0;
in vec4 color;
out vec2 v_uv;
out vec4 v_colour;

void main()
{
    v_uv = texcoord0;
    v_colour = color;
    gl_Position = b_ProjectionMatrix * (b_MVMatrix * vec4(position, 1.0));
}
