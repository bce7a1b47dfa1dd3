#version 120
// The atlas cell, cut away below the fade-in's alpha test (1 cuts the whole card).
uniform sampler2D src1;
uniform float alphatest;
varying vec2 v_uv;
varying vec3 v_shade;

void main()
{
    vec4 c = texture2D(src1, v_uv);
    if (alphatest >= 1.0 || c.a < alphatest)
        discard;
    gl_FragColor = vec4(c.rgb * v_shade, c.a);
}
