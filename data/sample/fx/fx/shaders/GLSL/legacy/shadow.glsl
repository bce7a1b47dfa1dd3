// Four-tap shadow lookup; scale is one texel of the shadow map.
uniform sampler2DShadow shadowmap;
uniform float scale;

float shadowFactor(vec4 coord)
{
    vec3 c = coord.xyz / coord.w;
    float s = 0.0;
    s += shadow2D(shadowmap, c + vec3(-scale, -scale, 0.0)).r;
    s += shadow2D(shadowmap, c + vec3(scale, -scale, 0.0)).r;
    s += shadow2D(shadowmap, c + vec3(-scale, scale, 0.0)).r;
    s += shadow2D(shadowmap, c + vec3(scale, scale, 0.0)).r;
    return 0.5 + 0.125 * s;
}
