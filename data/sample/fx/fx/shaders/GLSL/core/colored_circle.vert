#version 140
// Front-line territory: each anchor's quad, grown by the reach, around its position in target
// pixels. radius: minimum radius, reach, depth per pixel of radius, 1; target: its size in pixels.
uniform vec4 radius;
uniform vec4 target;
in vec4 position;
in vec2 corner;
in vec4 colour;
out vec2 v_offset;
out vec4 v_colour;

void main()
{
    v_offset = corner * radius.y;
    v_colour = colour;
    gl_Position = vec4((position.xy + v_offset) / target.xy * 2.0 - 1.0, 0.0, 1.0);
}
