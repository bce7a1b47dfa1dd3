#version 140
#include "core/matrices.glsl"
#include "core/texturematrices.glsl"
in vec3 position;
in vec3 normal;
in vec2 texcoord0;
// The vertex colour; white where the draw gives none (the generic value the device keeps).
in vec4 colour;
out vec3 v_normal;
out vec3 v_eyePos;
out vec2 v_uv;
out vec4 v_colour;

void main()
{
    vec4 eye = b_MVMatrix * vec4(position, 1.0);
    v_eyePos = eye.xyz;
    v_normal = mat3(b_NormalMatrix) * normal;
    v_colour = colour;
    v_uv = (b_TextureMatrix0 * vec4(texcoord0, 0.0, 1.0)).xy;
    gl_Position = b_ProjectionMatrix * eye;
}
