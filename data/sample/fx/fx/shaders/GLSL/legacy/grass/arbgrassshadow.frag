#version 120
// The atlas cell under the fade-in's alpha test, darkened where the shadow map says so.
uniform sampler2D src1;
uniform sampler2DShadow src2;
uniform float alphatest;
uniform vec3 shadowambient;
varying vec2 v_uv;
varying vec3 v_shade;

void main()
{
    vec4 c = texture2D(src1, v_uv);
    if (alphatest >= 1.0 || c.a < alphatest)
        discard;
    float lit = shadow2DProj(src2, gl_TexCoord[1]).r;
    vec3 dark = max(shadowambient, vec3(0.55));
    gl_FragColor = vec4(c.rgb * v_shade * mix(dark, vec3(1.0), lit), c.a);
}
