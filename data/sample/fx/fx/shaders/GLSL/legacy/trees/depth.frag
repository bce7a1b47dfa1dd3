#version 120
// Shadow-map casters: only the texture's alpha matters (the alpha test cuts the holes).
uniform sampler2D texture0;
varying vec2 v_uv;
varying float v_shade;

void main()
{
    gl_FragColor = vec4(0.0, 0.0, 0.0, texture2D(texture0, v_uv).a);
}
