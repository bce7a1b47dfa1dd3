#version 140
#include "core/lighting.glsl"
#include "core/fog.glsl"
uniform sampler2D texture0;
uniform vec4 polycolor;
in vec3 v_normal;
in vec3 v_eyePos;
in vec2 v_uv;
in vec4 v_colour;
out vec4 fragColour;

void main()
{
    vec4 base = texture(texture0, v_uv) * polycolor * v_colour;
    vec3 lit = base.rgb * lightColour(normalize(v_normal), v_eyePos);
    fragColour = vec4(applyFog(lit, abs(v_eyePos.z)), base.a);
}
