#version 120
// Alpha carries the level-of-detail fade: the device's alpha test (per tree reference) cuts it.
uniform sampler2D texture0;
varying vec2 v_uv;
varying float v_shade;

void main()
{
    vec4 t = texture2D(texture0, v_uv);
    gl_FragColor = vec4(t.rgb * v_shade, t.a);
}
