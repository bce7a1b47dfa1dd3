#version 120
// Front-line territory: each anchor's quad, grown by the reach, around its position in target
// pixels (vertex array), corner in texture coordinates 0, colour in the colour array.
// radius: minimum radius, reach, depth per pixel of radius, 1; target: its size in pixels.
uniform vec4 radius;
uniform vec4 target;
varying vec2 v_offset;
varying vec4 v_colour;

void main()
{
    v_offset = gl_MultiTexCoord0.xy * radius.y;
    v_colour = gl_Color;
    gl_Position = vec4((gl_Vertex.xy + v_offset) / target.xy * 2.0 - 1.0, 0.0, 1.0);
}
