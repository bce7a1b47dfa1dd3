#version 120
varying vec3 v_normal;
varying vec3 v_eyePos;
varying vec2 v_uv;
varying vec4 v_colour;
// 1 while an entity's own vertex colours are bound: the model's colour under light and material.
uniform float vertexcolours;

void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    v_eyePos = eye.xyz;
    v_normal = gl_NormalMatrix * gl_Normal;
    v_uv = (gl_TextureMatrix[0] * gl_MultiTexCoord0).xy;
    v_colour = mix(vec4(1.0), gl_Color, vertexcolours);
    gl_Position = gl_ProjectionMatrix * eye;
}
