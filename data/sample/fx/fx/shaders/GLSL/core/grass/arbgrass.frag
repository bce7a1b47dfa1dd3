#version 140
// The atlas cell, cut away below the fade-in's alpha test (1 cuts the whole card).
uniform sampler2D src1;
uniform float alphatest;
in vec2 v_uv;
in vec3 v_shade;
out vec4 fragColour;

void main()
{
    vec4 c = texture(src1, v_uv);
    if (alphatest >= 1.0 || c.a < alphatest)
        discard;
    fragColour = vec4(c.rgb * v_shade, c.a);
}
