#version 120
#extension GL_ARB_texture_rectangle : enable
// Box blur of the glow image over a 4 x 4 grid; the offsets are normalised, widened here to texels.
uniform sampler2DRect src1;
uniform vec2 offsets[16];
varying vec2 v_uv;

void main()
{
    vec4 c = vec4(0.0);
    for (int i = 0; i < 16; ++i)
        c += texture2DRect(src1, v_uv + offsets[i] * 64.0);
    gl_FragColor = c / 16.0;
}
