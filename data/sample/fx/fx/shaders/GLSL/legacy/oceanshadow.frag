#version 120
#include "legacy/lighting.glsl"
#include "legacy/fog.glsl"
#include "legacy/water.glsl"
#include "legacy/shadow.glsl"
uniform sampler2D watercolor;
uniform sampler2D waternormal;
uniform sampler2D reflection;
uniform sampler2D particle;
uniform float time;
uniform float alpha;
uniform vec4 polycolor;
varying vec3 v_eyePos;
varying vec2 v_uv;
varying vec4 v_clip;
varying vec4 v_shadow;

void main()
{
    vec3 n = waterNormal(waternormal, v_uv, time);
    vec3 colour = texture2D(watercolor, v_uv).rgb * polycolor.rgb;
    vec3 reflected = texture2D(reflection, screenUv(v_clip, n)).rgb;
    float fresnel = clamp(1.0 - abs(normalize(-v_eyePos).z), 0.2, 0.8);
    vec3 lit = mix(colour * lightColour(vec3(0.0, 0.0, 1.0), v_eyePos), reflected, fresnel);
    lit = lit * shadowFactor(v_shadow) + texture2D(particle, v_uv).rgb * 0.1;
    gl_FragColor = vec4(applyFog(lit, abs(v_eyePos.z)), alpha);
}
