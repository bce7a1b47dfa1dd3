#version 140
// Billboards cut at the trees' alpha reference (84 of 255).
uniform sampler2D texture0;
in vec2 v_uv;
in float v_fade;
in float v_shade;
out vec4 fragColour;

void main()
{
    vec4 t = texture(texture0, v_uv);
    float a = t.a * v_fade;
    if (a < 0.3294)
        discard;
    fragColour = vec4(t.rgb * v_shade, a);
}
