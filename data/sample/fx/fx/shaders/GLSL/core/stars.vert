#version 140
#include "core/matrices.glsl"
in vec4 position;
out float v_alpha;
void main()
{
    v_alpha = position.w;
    gl_Position = b_ProjectionMatrix * (b_MVMatrix * vec4(position.xyz, 1.0));
}
