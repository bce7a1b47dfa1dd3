#version 140
#include "core/lighting.glsl"
#include "core/fog.glsl"
uniform sampler2D texture0;
uniform sampler2D specularmap;
uniform vec4 polycolor;
in vec3 v_normal;
in vec3 v_eyePos;
in vec2 v_uv;
in float v_alpha;
out vec4 fragColour;

void main()
{
    vec3 n = normalize(v_normal);
    vec4 base = texture(texture0, v_uv) * polycolor;
    vec3 spec = texture(specularmap, v_uv).rgb * specularColour(n, v_eyePos, 32.0);
    vec3 lit = base.rgb * lightSum(n, v_eyePos) + spec;
    fragColour = vec4(applyFog(lit, abs(v_eyePos.z)), base.a * v_alpha);
}
