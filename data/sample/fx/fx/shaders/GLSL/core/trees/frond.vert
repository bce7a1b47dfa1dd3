#version 140
#include "core/matrices.glsl"
#include "core/trees/tree.glsl"
in vec3 position;
in vec3 normal;
in vec2 texcoord0;
uniform float diffuseScale;
out vec2 v_uv;
out float v_shade;
out float v_alpha;

void main()
{
    vec4 r = treeTexel(0);
    vec4 t = treeTexel(1);
    vec3 world = treeTurn(position, r) + t.xyz;
    v_uv = texcoord0;
    v_shade = diffuseScale * (0.65 + 0.35 * abs(normal.z));
    v_alpha = t.w;
    gl_Position = b_ProjectionMatrix * (b_MVMatrix * vec4(world, 1.0));
}
