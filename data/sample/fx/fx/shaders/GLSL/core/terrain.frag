#version 140
#include "core/lighting.glsl"
#include "core/fog.glsl"
uniform sampler2D texture0;
uniform vec4 polycolor;
in vec3 v_normal;
in vec3 v_eyePos;
in vec2 v_uv;
out vec4 fragColour;

// The ground is lit whatever the lighting switch says (the world pass holds it off): the legacy
// path lights it through the fixed-function lights, whose sum is clamped before the texture.
void main()
{
    vec4 base = texture(texture0, v_uv) * polycolor;
    vec3 light = min(lightSum(normalize(v_normal), v_eyePos), vec3(1.0));
    fragColour = vec4(applyFog(base.rgb * light, abs(v_eyePos.z)), base.a);
}
