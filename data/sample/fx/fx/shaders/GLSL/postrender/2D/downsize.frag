#version 120
uniform sampler2D src1;
varying vec2 v_uv;

void main()
{
    gl_FragColor = texture2D(src1, v_uv);
}
