// Linear fog from the client's fog values, while the fog switch is on.
layout(std140) uniform FogBlock {
    vec4 b_fogcolor;
    float b_end;
    float b_scale;
};

vec3 applyFog(vec3 colour, float distance)
{
    if (lighting_enabled.y < 0.5)
        return colour;
    float f = clamp((b_end - distance) * b_scale, 0.0, 1.0);
    return mix(b_fogcolor.rgb, colour, f);
}
