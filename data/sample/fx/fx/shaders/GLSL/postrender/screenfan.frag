#version 120
// The vertex colour, times the picture copy when textured.
uniform sampler2D tex;
uniform int textured;
varying vec2 v_uv;
varying vec4 v_color;

void main()
{
    gl_FragColor = textured != 0 ? texture2D(tex, v_uv) * v_color : v_color;
}
