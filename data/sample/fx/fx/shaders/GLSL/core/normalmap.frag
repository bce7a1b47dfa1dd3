#version 140
#include "core/lighting.glsl"
#include "core/fog.glsl"
uniform sampler2D texture0;
uniform sampler2D normalmap;
uniform vec4 polycolor;
in vec3 v_eyePos;
in vec2 v_uv;
in vec3 v_tangent;
in vec3 v_binormal;
in vec3 v_normal;
in float v_alpha;
out vec4 fragColour;

void main()
{
    vec3 t = texture(normalmap, v_uv).xyz * 2.0 - 1.0;
    vec3 n = normalize(mat3(v_tangent, v_binormal, v_normal) * t);
    vec4 base = texture(texture0, v_uv) * polycolor;
    vec3 lit = base.rgb * lightSum(n, v_eyePos);
    fragColour = vec4(applyFog(lit, abs(v_eyePos.z)), base.a * v_alpha);
}
