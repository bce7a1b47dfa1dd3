// Water surface: a normal map scrolled two ways, reflection looked up in screen space.
vec3 waterNormal(sampler2D normals, vec2 uv, float time)
{
    vec3 a = texture2D(normals, uv * 4.0 + vec2(0.013, 0.007) * time).xyz;
    vec3 b = texture2D(normals, uv * 7.0 - vec2(0.005, 0.011) * time).xyz;
    return normalize((a + b) - 1.0);
}

vec2 screenUv(vec4 clip, vec3 n)
{
    return clip.xy / clip.w * 0.5 + 0.5 + n.xy * 0.02;
}
