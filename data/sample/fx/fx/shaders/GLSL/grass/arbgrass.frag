#version 120
// Scenario grass: the atlas cell tinted by the splat map, lit and fogged by the utilities.
uniform sampler2D src1;
uniform sampler2D splat;
uniform float alphatest;
varying vec2 v_uv;
varying float v_shade;
varying vec3 v_eyePos;
vec3 grassFog(vec3 colour, float distance);
float grassLight(float shade);

void main()
{
    vec4 c = texture2D(src1, v_uv);
    if (alphatest >= 1.0 || c.a < alphatest)
        discard;
    gl_FragColor = vec4(grassFog(c.rgb * grassLight(v_shade), abs(v_eyePos.z)), c.a);
}
