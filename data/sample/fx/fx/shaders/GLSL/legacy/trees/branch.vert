#version 120
#include "legacy/trees/tree.glsl"
uniform float diffuseScale;
varying vec2 v_uv;
varying float v_shade;

void main()
{
    vec3 p = treeWind(gl_Vertex.xyz, gl_MultiTexCoord0.z);
    vec3 world = treeTurn(p, rotation) + treepos;
    v_uv = gl_MultiTexCoord0.xy;
    v_shade = diffuseScale * (0.65 + 0.35 * abs(gl_Normal.z));
    gl_Position = gl_ModelViewProjectionMatrix * vec4(world, 1.0);
}
