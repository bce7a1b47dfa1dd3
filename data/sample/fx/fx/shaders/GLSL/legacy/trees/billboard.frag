#version 120
uniform sampler2D texture0;
varying vec2 v_uv;
varying float v_fade;
varying float v_shade;

void main()
{
    vec4 t = texture2D(texture0, v_uv);
    gl_FragColor = vec4(t.rgb * v_shade, t.a * v_fade);
}
