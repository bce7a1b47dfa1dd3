#version 140
#include "core/matrices.glsl"
#include "core/texturematrices.glsl"
// Cloth between two anchors: the pole runs from pos1 to pos2; the cloth swings along `right`
// with a wave that travels away from the pole and grows with the distance from it.
in vec3 position;
in vec3 normal;
in vec2 texcoord0;
in vec4 colour;
uniform vec3 pos1;
uniform vec3 pos2;
uniform vec3 right;
uniform float currentAngle; // degrees
out vec3 v_normal;
out vec3 v_eyePos;
out vec2 v_uv;
out vec4 v_colour;

void main()
{
    vec3 pole = pos2 - pos1;
    float len2 = max(dot(pole, pole), 1e-6);
    vec3 onPole = pos1 + pole * clamp(dot(position - pos1, pole) / len2, 0.0, 1.0);
    float d = length(position - onPole);
    float phase = radians(currentAngle) * 45.0 - d * 3.0;
    vec3 p = position + right * (sin(phase) * 0.08 * d);
    vec4 eye = b_MVMatrix * vec4(p, 1.0);
    v_eyePos = eye.xyz;
    v_normal = mat3(b_NormalMatrix) * normal;
    v_colour = colour;
    v_uv = (b_TextureMatrix0 * vec4(texcoord0, 0.0, 1.0)).xy;
    gl_Position = b_ProjectionMatrix * eye;
}
