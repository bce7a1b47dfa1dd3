#version 120
// Cloth between two anchors (see the core form): the swing along `right` grows away from the
// pole pos1-pos2.
uniform vec3 pos1;
uniform vec3 pos2;
uniform vec3 right;
uniform float currentAngle; // degrees
varying vec3 v_normal;
varying vec3 v_eyePos;
varying vec2 v_uv;
varying vec4 v_colour;
uniform float vertexcolours;

void main()
{
    vec3 pole = pos2 - pos1;
    float len2 = max(dot(pole, pole), 1e-6);
    vec3 onPole = pos1 + pole * clamp(dot(gl_Vertex.xyz - pos1, pole) / len2, 0.0, 1.0);
    float d = length(gl_Vertex.xyz - onPole);
    float phase = radians(currentAngle) * 45.0 - d * 3.0;
    vec4 p = vec4(gl_Vertex.xyz + right * (sin(phase) * 0.08 * d), 1.0);
    vec4 eye = gl_ModelViewMatrix * p;
    v_eyePos = eye.xyz;
    v_normal = gl_NormalMatrix * gl_Normal;
    v_uv = (gl_TextureMatrix[0] * gl_MultiTexCoord0).xy;
    v_colour = mix(vec4(1.0), gl_Color, vertexcolours);
    gl_Position = gl_ProjectionMatrix * eye;
}
