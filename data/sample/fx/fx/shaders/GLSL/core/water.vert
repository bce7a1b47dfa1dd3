#version 140
#include "core/matrices.glsl"
// One texel a surface in the shared buffer texture: translation and heading (radians about z).
uniform samplerBuffer instancedata;
in vec3 position;
in vec2 texcoord0;
out vec3 v_eyePos;
out vec2 v_uv;
out vec4 v_clip;

void main()
{
    vec4 placement = texelFetch(instancedata, gl_InstanceID);
    float c = cos(placement.w), s = sin(placement.w);
    vec3 world = vec3(c * position.x - s * position.y, s * position.x + c * position.y, position.z) + placement.xyz;
    vec4 eye = b_MVMatrix * vec4(world, 1.0);
    v_eyePos = eye.xyz;
    v_uv = texcoord0;
    gl_Position = b_ProjectionMatrix * eye;
    v_clip = gl_Position;
}
