#version 140
// A disc in the anchor's colour whose depth is the first whole radius from the minimum that
// reaches the pixel: with the depth test the nearest anchor keeps it.
uniform vec4 radius;
in vec2 v_offset;
in vec4 v_colour;
out vec4 fragColour;

void main()
{
    float r = radius.x + max(0.0, ceil(length(v_offset) - radius.x));
    if (r > radius.y)
        discard;
    gl_FragDepth = r * radius.z;
    fragColour = v_colour;
}
