#version 120
// A disc in the anchor's colour whose depth is the first whole radius from the minimum that
// reaches the pixel: with the depth test the nearest anchor keeps it.
uniform vec4 radius;
varying vec2 v_offset;
varying vec4 v_colour;

void main()
{
    float r = radius.x + max(0.0, ceil(length(v_offset) - radius.x));
    if (r > radius.y)
        discard;
    gl_FragDepth = r * radius.z;
    gl_FragColor = v_colour;
}
