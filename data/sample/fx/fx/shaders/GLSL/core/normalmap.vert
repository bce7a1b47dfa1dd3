#version 140
#include "core/matrices.glsl"
#include "core/instance.glsl"
in vec3 position;
in vec2 texcoord0;
in vec3 tangent;
in vec3 binormal;
in vec3 tangentnormal;
out vec3 v_eyePos;
out vec2 v_uv;
out vec3 v_tangent;
out vec3 v_binormal;
out vec3 v_normal;
out float v_alpha;

void main()
{
    vec4 q = instanceTexel(0);
    vec4 t = instanceTexel(1);
    vec3 world = rotateByQuaternion(q, position) + t.xyz;
    vec4 eye = b_MVMatrix * vec4(world, 1.0);
    mat3 nm = mat3(b_NormalMatrix);
    v_eyePos = eye.xyz;
    v_uv = texcoord0;
    v_tangent = nm * rotateByQuaternion(q, tangent);
    v_binormal = nm * rotateByQuaternion(q, binormal);
    v_normal = nm * rotateByQuaternion(q, tangentnormal);
    v_alpha = t.w;
    gl_Position = b_ProjectionMatrix * eye;
}
