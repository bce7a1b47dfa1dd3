#version 140
// Vertex colour times the sprite; the glare blends it additively with no depth test.
uniform sampler2D texture0;
in vec2 v_uv;
in vec4 v_colour;
out vec4 fragColour;

void main()
{
    fragColour = texture(texture0, v_uv) * v_colour;
}
