#version 120
#include "legacy/lighting.glsl"
#include "legacy/fog.glsl"
uniform sampler2D texture0;
uniform sampler2D normalmap;
uniform vec4 polycolor;
varying vec3 v_eyePos;
varying vec2 v_uv;
varying vec3 v_tangent;
varying vec3 v_binormal;
varying vec3 v_normal;

void main()
{
    vec3 t = texture2D(normalmap, v_uv).xyz * 2.0 - 1.0;
    vec3 n = normalize(mat3(v_tangent, v_binormal, v_normal) * t);
    vec4 base = texture2D(texture0, v_uv) * polycolor;
    vec3 lit = base.rgb * lightSum(n, v_eyePos);
    gl_FragColor = vec4(applyFog(lit, abs(v_eyePos.z)), base.a);
}
