#version 140
#include "core/matrices.glsl"
// A horizontal billboard corner: position = (corner, 1 - fade), its image coordinates, the
// tree's rotation (sine, cosine, minus sine) and position.
in vec4 position;
in vec2 texcoord0;
in vec3 lighting;
in vec3 turn;
in vec3 treeposition;
out vec2 v_uv;
out float v_fade;
out float v_shade;

void main()
{
    vec3 c = position.xyz;
    vec3 world = vec3(c.x * turn.y + c.y * turn.x, c.x * turn.z + c.y * turn.y, c.z) + treeposition;
    v_uv = texcoord0;
    v_fade = 1.0 - position.w;
    v_shade = 1.0;
    gl_Position = b_ProjectionMatrix * (b_MVMatrix * vec4(world, 1.0));
}
