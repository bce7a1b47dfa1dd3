#version 140
#include "core/lighting.glsl"
#include "core/fog.glsl"
uniform sampler2D watercolor;
uniform sampler2D waternormal;
uniform sampler2D reflection;
uniform sampler2D particle;
uniform float time;
uniform float alpha;
uniform vec4 polycolor;
in vec3 v_eyePos;
in vec2 v_uv;
in vec4 v_clip;
out vec4 fragColour;

void main()
{
    vec3 a = texture(waternormal, v_uv * 4.0 + vec2(0.013, 0.007) * time).xyz;
    vec3 b = texture(waternormal, v_uv * 7.0 - vec2(0.005, 0.011) * time).xyz;
    vec3 n = normalize((a + b) - 1.0);
    vec3 colour = texture(watercolor, v_uv).rgb * polycolor.rgb;
    vec3 reflected = texture(reflection, v_clip.xy / v_clip.w * 0.5 + 0.5 + n.xy * 0.02).rgb;
    float fresnel = clamp(1.0 - abs(normalize(-v_eyePos).z), 0.2, 0.8);
    vec3 lit = mix(colour * lightColour(vec3(0.0, 0.0, 1.0), v_eyePos), reflected, fresnel);
    lit += texture(particle, v_uv).rgb * 0.1;
    fragColour = vec4(applyFog(lit, abs(v_eyePos.z)), alpha);
}
