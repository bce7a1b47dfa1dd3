#version 120
// Linear fog from the fixed-function fog state.
vec3 grassFog(vec3 colour, float distance)
{
    float f = clamp((gl_Fog.end - distance) * gl_Fog.scale, 0.0, 1.0);
    return mix(gl_Fog.color.rgb, colour, f);
}
