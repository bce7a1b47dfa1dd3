#version 120
// Mesh tangent space: tangent, binormal and normal arrays at attributes 6, 7 and 15.
attribute vec3 tangent;
attribute vec3 binormal;
attribute vec3 tangentnormal;
varying vec3 v_eyePos;
varying vec2 v_uv;
varying vec3 v_tangent;
varying vec3 v_binormal;
varying vec3 v_normal;

void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    v_eyePos = eye.xyz;
    v_uv = gl_MultiTexCoord0.xy;
    v_tangent = gl_NormalMatrix * tangent;
    v_binormal = gl_NormalMatrix * binormal;
    v_normal = gl_NormalMatrix * tangentnormal;
    gl_Position = gl_ProjectionMatrix * eye;
}
