#version 140
// The texture times the vertex colour, unlit.
uniform sampler2D texture0;
in vec2 v_uv;
in vec4 v_color;
out vec4 fragColor;

void main()
{
    fragColor = texture(texture0, v_uv) * v_color;
}
