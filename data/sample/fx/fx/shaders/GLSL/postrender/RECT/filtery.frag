#version 120
#extension GL_ARB_texture_rectangle : enable
// Five taps down, one texel apart.
uniform sampler2DRect src;
varying vec2 v_uv;

void main()
{
    const float d = 1.0;
    vec4 c = texture2DRect(src, v_uv) * 0.4;
    c += (texture2DRect(src, v_uv + vec2(0.0, d)) + texture2DRect(src, v_uv - vec2(0.0, d))) * 0.2;
    c += (texture2DRect(src, v_uv + vec2(0.0, 2.0 * d)) + texture2DRect(src, v_uv - vec2(0.0, 2.0 * d))) * 0.1;
    gl_FragColor = c;
}
