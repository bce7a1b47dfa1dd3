#version 120
#include "legacy/trees/tree.glsl"
// Cards face the camera: the corner (in the plane across x) tilted by the camera's pitch and turned
// by its azimuth, each with the card's own jitter, as the kit turns a card in its own axes (the
// buffer holds -x, y, -z of them).
uniform vec2 cameraangle;
uniform float diffuseScale;
varying vec2 v_uv;
varying float v_shade;

vec3 leafFacing(vec3 c, vec2 jitter)
{
    float a = cameraangle.x + jitter.x, p = cameraangle.y + jitter.y;
    float side = c.z * sin(p);
    return vec3(side * cos(a) + c.y * sin(a), c.y * cos(a) - side * sin(a), c.z * cos(p));
}

void main()
{
    vec3 corner = gl_Vertex.xyz * rotation.w;
    vec3 leaf = treeWind(gl_Normal, gl_MultiTexCoord0.z);
    vec3 world = treeTurn(leaf, rotation) + leafFacing(corner, gl_MultiTexCoord2.xy) + treepos;
    v_uv = gl_MultiTexCoord0.xy;
    v_shade = diffuseScale * clamp(gl_MultiTexCoord2.w, 0.3, 1.0);
    gl_Position = gl_ModelViewProjectionMatrix * vec4(world, 1.0);
}
