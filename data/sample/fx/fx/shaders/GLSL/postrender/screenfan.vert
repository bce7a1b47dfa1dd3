#version 120
// Screen fans and rectangles, already in clip space.
attribute vec3 in_pos;
attribute vec2 in_uv;
attribute vec4 in_color;
varying vec2 v_uv;
varying vec4 v_color;

void main()
{
    v_uv = in_uv;
    v_color = in_color;
    gl_Position = vec4(in_pos.xy, 0.0, 1.0);
}
