#version 120
// First-person meshes: the tangent comes as texture coordinate set 1.
varying vec3 v_eyePos;
varying vec2 v_uv;
varying vec3 v_tangent;
varying vec3 v_normal;

void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    v_eyePos = eye.xyz;
    v_uv = gl_MultiTexCoord0.xy;
    v_tangent = gl_NormalMatrix * gl_MultiTexCoord1.xyz;
    v_normal = gl_NormalMatrix * gl_Normal;
    gl_Position = gl_ProjectionMatrix * eye;
}
