#version 140
// A scenario tile of three layers: the first blend mask's alpha, red and green weigh layers 0, 1
// and 2 (the channels the ground type reads), each repeated over the 800-unit tile by its scale.
#include "core/lighting.glsl"
#include "core/fog.glsl"
uniform sampler2DArray layers;
uniform sampler2D blend0;
uniform float scale[15];
in vec3 v_normal;
in vec3 v_eyePos;
in vec2 v_uv;
out vec4 fragColour;

void main()
{
    vec4 w = texture(blend0, v_uv);
    vec3 weights = vec3(w.a, w.r, w.g);
    float sum = weights.x + weights.y + weights.z;
    weights = sum > 0.0 ? weights / sum : vec3(1.0, 0.0, 0.0);
    vec3 c = vec3(0.0);
    for (int i = 0; i < 3; ++i)
        c += weights[i] * texture(layers, vec3(v_uv * (800.0 / max(scale[i], 1.0)), float(i))).rgb;
    vec3 light = min(lightSum(normalize(v_normal), v_eyePos), vec3(1.0));
    fragColour = vec4(applyFog(c * light, abs(v_eyePos.z)), 1.0);
}
