#version 120
varying vec3 v_normal;
varying vec3 v_eyePos;
varying vec2 v_uv;
varying vec4 v_shadow;

void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    v_eyePos = eye.xyz;
    v_normal = gl_NormalMatrix * gl_Normal;
    v_uv = gl_MultiTexCoord0.xy;
    v_shadow = gl_TextureMatrix[3] * eye;
    gl_Position = gl_ProjectionMatrix * eye;
}
