#version 120
// The full-screen grid: positions 0 to 2 moved onto the clip-space square.
attribute vec3 in_pos;
varying vec2 v_at;

void main()
{
    v_at = in_pos.xy - vec2(1.0);
    gl_Position = vec4(v_at, 0.0, 1.0);
}
