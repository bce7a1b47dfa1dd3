#version 140
#include "core/matrices.glsl"
#include "core/trees/tree.glsl"
// Cards face the camera: the corner (in the plane across x) turned by the camera azimuth.
in vec3 corner;
in vec3 leafposition;
in vec2 texcoord0;
in vec4 leafangles;
uniform vec2 cameraangle;
uniform float diffuseScale;
out vec2 v_uv;
out float v_shade;
out float v_alpha;

void main()
{
    vec4 r = treeTexel(0);
    vec4 t = treeTexel(1);
    vec3 c = corner * r.w;
    float a = cameraangle.x;
    vec3 facing = vec3(-c.y * sin(a), c.y * cos(a), c.z);
    vec3 world = treeTurn(leafposition, r) + facing + t.xyz;
    v_uv = texcoord0;
    v_shade = diffuseScale * clamp(leafangles.w, 0.3, 1.0);
    v_alpha = t.w;
    gl_Position = b_ProjectionMatrix * (b_MVMatrix * vec4(world, 1.0));
}
