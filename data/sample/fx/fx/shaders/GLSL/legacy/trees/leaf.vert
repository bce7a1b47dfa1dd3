#version 120
#include "legacy/trees/tree.glsl"
// Cards face the camera: the corner (in the plane across x) turned by the camera azimuth.
uniform vec2 cameraangle;
uniform float diffuseScale;
varying vec2 v_uv;
varying float v_shade;

void main()
{
    vec3 corner = gl_Vertex.xyz * rotation.w;
    vec3 leaf = treeWind(gl_Normal, gl_MultiTexCoord0.z);
    float a = cameraangle.x;
    vec3 facing = vec3(-corner.y * sin(a), corner.y * cos(a), corner.z);
    vec3 world = treeTurn(leaf, rotation) + facing + treepos;
    v_uv = gl_MultiTexCoord0.xy;
    v_shade = diffuseScale * clamp(gl_MultiTexCoord2.w, 0.3, 1.0);
    gl_Position = gl_ModelViewProjectionMatrix * vec4(world, 1.0);
}
