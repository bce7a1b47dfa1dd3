#version 120
// Five taps across; the step is a fraction of the quarter-size image.
uniform sampler2D src;
varying vec2 v_uv;

void main()
{
    const float d = 1.0 / 256.0;
    vec4 c = texture2D(src, v_uv) * 0.4;
    c += (texture2D(src, v_uv + vec2(d, 0.0)) + texture2D(src, v_uv - vec2(d, 0.0))) * 0.2;
    c += (texture2D(src, v_uv + vec2(2.0 * d, 0.0)) + texture2D(src, v_uv - vec2(2.0 * d, 0.0))) * 0.1;
    gl_FragColor = c;
}
