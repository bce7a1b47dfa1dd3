#version 120
// Scenario grass receiving shadows: arbgrass.frag darkened where the shadow map says so.
uniform sampler2D src1;
uniform sampler2D splat;
uniform sampler2DShadow src2;
uniform float alphatest;
uniform vec3 shadowambient;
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
    float lit = shadow2DProj(src2, gl_TexCoord[1]).r;
    vec3 dark = max(shadowambient, vec3(0.55));
    vec3 colour = c.rgb * grassLight(v_shade) * mix(dark, vec3(1.0), lit);
    gl_FragColor = vec4(grassFog(colour, abs(v_eyePos.z)), c.a);
}
