#version 140
uniform sampler2D texture0;
in vec2 v_uv;
in float v_shade;
in float v_alpha;
out vec4 fragColour;

void main()
{
    float a = texture(texture0, v_uv).a;
    if (a < v_alpha)
        discard;
    fragColour = vec4(0.0, 0.0, 0.0, a);
}
