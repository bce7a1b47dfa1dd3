#version 120
#include "legacy/lighting.glsl"
#include "legacy/fog.glsl"
uniform sampler2D texture0;
uniform sampler2D normalmap;
uniform sampler2D specularmap;
uniform vec4 polycolor;
varying vec3 v_eyePos;
varying vec2 v_uv;
varying vec3 v_tangent;
varying vec3 v_normal;

void main()
{
    vec3 nn = normalize(v_normal);
    vec3 tt = normalize(v_tangent);
    vec3 t = texture2D(normalmap, v_uv).xyz * 2.0 - 1.0;
    vec3 n = normalize(mat3(tt, cross(nn, tt), nn) * t);
    vec4 base = texture2D(texture0, v_uv) * polycolor;
    vec3 spec = texture2D(specularmap, v_uv).rgb * specularColour(n, v_eyePos, 32.0);
    vec3 lit = base.rgb * lightSum(n, v_eyePos) + spec;
    gl_FragColor = vec4(applyFog(lit, abs(v_eyePos.z)), base.a);
}
