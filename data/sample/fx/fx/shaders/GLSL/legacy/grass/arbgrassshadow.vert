#version 120
#include "legacy/lighting.glsl"
// The card corner as arbgrass.vert, with its shadow-map coordinates from texture matrix 1.
uniform vec2 uv[64];
uniform vec3 origin;
uniform vec4 rot;
varying vec2 v_uv;
varying vec3 v_shade;

void main()
{
    vec2 p = gl_Vertex.xy;
    vec2 turned = vec2(rot.x * p.x - rot.z * p.y, -rot.y * p.x + rot.x * p.y);
    vec4 world = vec4(origin.xy + turned, gl_MultiTexCoord1.x + gl_Vertex.z, 1.0);
    v_uv = uv[int(clamp(gl_Vertex.w + 0.5, 0.0, 63.0))];
    // Lit as the ground under it (an up normal), so the tufts darken with the sky as the ground does.
    vec4 eye = gl_ModelViewMatrix * world;
    v_shade = gl_MultiTexCoord0.x * min(lightSum(normalize(gl_NormalMatrix * vec3(0.0, 0.0, -1.0)), eye.xyz), vec3(1.0));
    // The receiver matrices take eye-space positions.
    gl_TexCoord[1] = gl_TextureMatrix[1] * eye;
    gl_Position = gl_ProjectionMatrix * eye;
}
