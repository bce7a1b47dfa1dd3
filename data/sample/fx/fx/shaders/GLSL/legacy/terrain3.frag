#version 120
#extension GL_EXT_texture_array : enable
// A scenario tile of three layers: the first blend mask's alpha, red and green weigh layers 0, 1
// and 2 (the channels the ground type reads), each repeated over the 800-unit tile by its scale.
uniform sampler2DArray layers;
uniform sampler2D blend0;
uniform float scale[15];
uniform vec4 lighting_enabled;
varying vec3 v_eyePos;
varying vec2 v_uv;

#include "legacy/fog.glsl"

void main()
{
    vec4 w = texture2D(blend0, v_uv);
    vec3 weights = vec3(w.a, w.r, w.g);
    float sum = weights.x + weights.y + weights.z;
    weights = sum > 0.0 ? weights / sum : vec3(1.0, 0.0, 0.0);
    vec3 c = vec3(0.0);
    for (int i = 0; i < 3; ++i)
        c += weights[i] * texture2DArray(layers, vec3(v_uv * (800.0 / max(scale[i], 1.0)), float(i))).rgb;
    gl_FragColor = vec4(applyFog(c, abs(v_eyePos.z)), 1.0);
}
