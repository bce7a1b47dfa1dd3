#version 140
#include "core/matrices.glsl"
// A coloured vertex of the view overlays: position and colour as given.
in vec4 in_pos;
in vec4 in_color;
out vec4 v_color;

void main()
{
    v_color = in_color;
    gl_Position = b_ProjectionMatrix * (b_MVMatrix * in_pos);
}
