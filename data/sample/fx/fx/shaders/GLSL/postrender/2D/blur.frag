#version 120
// Box blur of the glow image over a 4 x 4 grid of offsets.
uniform sampler2D src1;
uniform vec2 offsets[16];
varying vec2 v_uv;

void main()
{
    vec4 c = vec4(0.0);
    for (int i = 0; i < 16; ++i)
        c += texture2D(src1, v_uv + offsets[i]);
    gl_FragColor = c / 16.0;
}
