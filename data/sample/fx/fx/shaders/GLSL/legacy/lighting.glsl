#include "legacy/lightsource.glsl"

// Direction towards light i from an eye-space point, and its attenuation.
vec3 lightDirection(int i, vec3 eyePos, out float attenuation)
{
    attenuation = 1.0;
    if (i < 2)
        return lightsource[i].dir;
    vec3 d = lightsource[i].pos - eyePos;
    float dist = length(d);
    float k = lightsource[i].kc + lightsource[i].kl * dist + lightsource[i].kq * dist * dist;
    if (k > 0.0)
        attenuation = 1.0 / k;
    return dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);
}

// Ambient and diffuse light reaching a surface of eye-space normal n, whatever the lighting
// switch says (the material queues switch fixed-function lighting off and light per pixel).
vec3 lightSum(vec3 n, vec3 eyePos)
{
    vec3 sum = gl_LightModel.ambient.rgb;
    for (int i = 0; i < 4; ++i) {
        if (lightsource[i].enabled > 0.5) {
            float attenuation;
            vec3 l = lightDirection(i, eyePos, attenuation);
            float ndotl = max(dot(n, l), 0.0);
            sum += (lightsource[i].ambient.rgb + lightsource[i].diffuse.rgb * ndotl) * attenuation;
        }
    }
    return sum;
}

// The same under the device's lighting switch: unlit surfaces take their colour as it is.
vec3 lightColour(vec3 n, vec3 eyePos)
{
    if (lighting_enabled.x < 0.5)
        return vec3(1.0);
    return lightSum(n, eyePos);
}

// Specular light of the enabled lights, with a fixed shininess.
vec3 specularColour(vec3 n, vec3 eyePos, float shininess)
{
    vec3 sum = vec3(0.0);
    vec3 toEye = normalize(-eyePos);
    for (int i = 0; i < 4; ++i) {
        if (lightsource[i].enabled > 0.5) {
            float attenuation;
            vec3 l = lightDirection(i, eyePos, attenuation);
            vec3 h = normalize(l + toEye);
            sum += lightsource[i].specular.rgb * pow(max(dot(n, h), 0.0), shininess) * attenuation;
        }
    }
    return sum;
}
