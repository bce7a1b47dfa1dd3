#version 120
#include "legacy/lighting.glsl"
// A grass card corner of a type's mesh: vertex = (x, y round the patch origin, z up from the
// ground as negative values, atlas corner), unit 0 = shade, unit 1 = the ground height under
// the card. rot turns the patch about the vertical: (cos, -sin, sin, 0) as a carrying object
// gives it, (1, 0, 0, 0) unturned.
uniform vec2 uv[64];
uniform vec3 origin;
uniform vec4 rot;
varying vec2 v_uv;
varying vec3 v_shade;

void main()
{
    vec2 p = gl_Vertex.xy;
    vec2 turned = vec2(rot.x * p.x - rot.z * p.y, -rot.y * p.x + rot.x * p.y);
    vec3 world = vec3(origin.xy + turned, gl_MultiTexCoord1.x + gl_Vertex.z);
    v_uv = uv[int(clamp(gl_Vertex.w + 0.5, 0.0, 63.0))];
    // Lit as the ground under it (an up normal), so the tufts darken with the sky as the ground does.
    vec4 eye = gl_ModelViewMatrix * vec4(world, 1.0);
    v_shade = gl_MultiTexCoord0.x * min(lightSum(normalize(gl_NormalMatrix * vec3(0.0, 0.0, -1.0)), eye.xyz), vec3(1.0));
    gl_Position = gl_ProjectionMatrix * eye;
}
