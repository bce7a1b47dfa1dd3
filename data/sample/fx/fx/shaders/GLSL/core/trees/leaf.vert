#version 140
#include "core/matrices.glsl"
#include "core/trees/tree.glsl"
// Cards face the camera: the corner (in the plane across x) tilted by the camera's pitch and turned
// by its azimuth, each with the card's own jitter, as the kit turns a card in its own axes (the
// buffer holds -x, y, -z of them).
in vec3 corner;
in vec3 leafposition;
in vec2 texcoord0;
in vec4 leafangles;
uniform vec2 cameraangle;
uniform float diffuseScale;
out vec2 v_uv;
out float v_shade;
out float v_alpha;

vec3 leafFacing(vec3 c, vec2 jitter)
{
    float a = cameraangle.x + jitter.x, p = cameraangle.y + jitter.y;
    float side = c.z * sin(p);
    return vec3(side * cos(a) + c.y * sin(a), c.y * cos(a) - side * sin(a), c.z * cos(p));
}

void main()
{
    vec4 r = treeTexel(0);
    vec4 t = treeTexel(1);
    vec3 world = treeTurn(leafposition, r) + leafFacing(corner * r.w, leafangles.xy) + t.xyz;
    v_uv = texcoord0;
    v_shade = diffuseScale * clamp(leafangles.w, 0.3, 1.0);
    v_alpha = t.w;
    gl_Position = b_ProjectionMatrix * (b_MVMatrix * vec4(world, 1.0));
}
