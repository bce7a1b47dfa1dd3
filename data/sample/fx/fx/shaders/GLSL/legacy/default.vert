#version 120
varying vec3 v_normal;
varying vec3 v_eyePos;
varying vec2 v_uv;

void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    v_eyePos = eye.xyz;
    v_normal = gl_NormalMatrix * gl_Normal;
    v_uv = (gl_TextureMatrix[0] * gl_MultiTexCoord0).xy;
    gl_Position = gl_ProjectionMatrix * eye;
}
