#version 120
#include "legacy/lighting.glsl"
#include "legacy/fog.glsl"
#include "legacy/shadow.glsl"
uniform sampler2D texture0;
uniform sampler2D specularmap;
uniform vec4 polycolor;
varying vec3 v_normal;
varying vec3 v_eyePos;
varying vec2 v_uv;
varying vec4 v_shadow;

void main()
{
    vec3 n = normalize(v_normal);
    vec4 base = texture2D(texture0, v_uv) * polycolor;
    float shade = shadowFactor(v_shadow);
    vec3 spec = texture2D(specularmap, v_uv).rgb * specularColour(n, v_eyePos, 32.0) * shade;
    vec3 lit = base.rgb * lightSum(n, v_eyePos) * shade + spec;
    gl_FragColor = vec4(applyFog(lit, abs(v_eyePos.z)), base.a);
}
