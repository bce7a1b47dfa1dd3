#version 140
// The vertex colour, unlit and untextured.
in vec4 v_color;
out vec4 fragColor;

void main()
{
    fragColor = v_color;
}
