#version 140
// The tree's fade alpha is its alpha-test reference: texels below it are cut.
uniform sampler2D texture0;
in vec2 v_uv;
in float v_shade;
in float v_alpha;
out vec4 fragColour;

void main()
{
    vec4 t = texture(texture0, v_uv);
    if (t.a < v_alpha)
        discard;
    fragColour = vec4(t.rgb * v_shade, t.a);
}
