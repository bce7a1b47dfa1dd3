#version 140
#include "core/matrices.glsl"
// A textured, coloured vertex of the sights and overlays: position, colour and uv as given.
in vec4 in_pos;
in vec2 in_uv;
in vec4 in_color;
out vec2 v_uv;
out vec4 v_color;

void main()
{
    v_uv = in_uv;
    v_color = in_color;
    gl_Position = b_ProjectionMatrix * (b_MVMatrix * in_pos);
}
