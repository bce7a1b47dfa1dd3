#version 120
#include "legacy/lighting.glsl"
#include "legacy/fog.glsl"
uniform sampler2D texture0;
uniform vec4 polycolor;
varying vec3 v_normal;
varying vec3 v_eyePos;
varying vec2 v_uv;
varying vec4 v_colour;

void main()
{
    vec4 base = texture2D(texture0, v_uv) * polycolor * v_colour;
    vec3 lit = base.rgb * lightColour(normalize(v_normal), v_eyePos);
    gl_FragColor = vec4(applyFog(lit, abs(v_eyePos.z)), base.a);
}
