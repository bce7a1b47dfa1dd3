#version 120
// The scene with a little of its blurred copy and the sun's glow scaled by the brightness.
uniform sampler2D src1;
uniform sampler2D src2;
uniform sampler2D src3;
uniform vec4 camera;
uniform vec4 color;
uniform float lum;
varying vec2 v_uv;

void main()
{
    vec4 scene = texture2D(src1, v_uv);
    vec4 glow = texture2D(src2, v_uv);
    vec4 soft = texture2D(src3, v_uv);
    vec3 c = scene.rgb * 0.9 + soft.rgb * 0.1 + glow.rgb * lum + color.rgb;
    gl_FragColor = vec4(c, 1.0);
}
