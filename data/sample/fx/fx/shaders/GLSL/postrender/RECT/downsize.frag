#version 120
#extension GL_ARB_texture_rectangle : enable
uniform sampler2DRect src1;
varying vec2 v_uv;

void main()
{
    gl_FragColor = texture2DRect(src1, v_uv);
}
