#include "core/lightblocks.glsl"

vec3 directionalLight(float enabled, vec3 dir, vec4 diffuse, vec4 ambient, vec3 n)
{
    if (enabled < 0.5)
        return vec3(0.0);
    return ambient.rgb + diffuse.rgb * max(dot(n, dir), 0.0);
}

vec3 pointLight(float enabled, vec3 pos, float kc, float kl, float kq, vec4 diffuse, vec4 ambient, vec3 n, vec3 eyePos)
{
    if (enabled < 0.5)
        return vec3(0.0);
    vec3 d = pos - eyePos;
    float dist = length(d);
    vec3 l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);
    float k = kc + kl * dist + kq * dist * dist;
    float attenuation = k > 0.0 ? 1.0 / k : 1.0;
    return (ambient.rgb + diffuse.rgb * max(dot(n, l), 0.0)) * attenuation;
}

// Ambient and diffuse light reaching a surface of eye-space normal n, whatever the lighting
// switch says (the material queues switch fixed-function lighting off and light per pixel).
vec3 lightSum(vec3 n, vec3 eyePos)
{
    vec3 sum = b_globalambient.rgb;
    sum += directionalLight(b_enabled0, b_dir0, b_diffuse0, b_ambient0, n);
    sum += directionalLight(b_enabled1, b_dir1, b_diffuse1, b_ambient1, n);
    sum += pointLight(b_enabled2, b_pos2, b_kc2, b_kl2, b_kq2, b_diffuse2, b_ambient2, n, eyePos);
    sum += pointLight(b_enabled3, b_pos3, b_kc3, b_kl3, b_kq3, b_diffuse3, b_ambient3, n, eyePos);
    return sum;
}

// The same under the device's lighting switch: unlit surfaces take their colour as it is.
vec3 lightColour(vec3 n, vec3 eyePos)
{
    if (lighting_enabled.x < 0.5)
        return vec3(1.0);
    return lightSum(n, eyePos);
}

// Specular light of the two directional lights, with a fixed shininess.
vec3 specularColour(vec3 n, vec3 eyePos, float shininess)
{
    vec3 toEye = normalize(-eyePos);
    vec3 sum = vec3(0.0);
    if (b_enabled0 > 0.5)
        sum += b_specular0.rgb * pow(max(dot(n, normalize(b_dir0 + toEye)), 0.0), shininess);
    if (b_enabled1 > 0.5)
        sum += b_specular1.rgb * pow(max(dot(n, normalize(b_dir1 + toEye)), 0.0), shininess);
    return sum;
}
