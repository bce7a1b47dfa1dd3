#version 140
#include "core/matrices.glsl"
// Flare sprites and the whiteout: screen rectangles under the glare's orthographic projection.
in vec3 position;
in vec2 texcoord0;
in vec4 colour;
out vec2 v_uv;
out vec4 v_colour;

void main()
{
    v_uv = texcoord0;
    v_colour = colour;
    gl_Position = b_ProjectionMatrix * (b_MVMatrix * vec4(position, 1.0));
}
