// Linear fog from the fixed-function fog state, while the fog switch is on.
vec3 applyFog(vec3 colour, float distance)
{
    if (lighting_enabled.y < 0.5)
        return colour;
    float f = clamp((gl_Fog.end - distance) * gl_Fog.scale, 0.0, 1.0);
    return mix(gl_Fog.color.rgb, colour, f);
}
