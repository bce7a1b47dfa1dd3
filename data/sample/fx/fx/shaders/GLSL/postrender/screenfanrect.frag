#version 120
#extension GL_ARB_texture_rectangle : enable
// The same over a rectangle copy (coordinates in pixels).
uniform sampler2DRect tex;
uniform int textured;
varying vec2 v_uv;
varying vec4 v_color;

void main()
{
    gl_FragColor = textured != 0 ? texture2DRect(tex, v_uv) * v_color : v_color;
}
