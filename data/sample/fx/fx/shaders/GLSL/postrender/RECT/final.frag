#version 120
#extension GL_ARB_texture_rectangle : enable
// The scene with a little of its blurred copy and the sun's glow scaled by the brightness.
uniform sampler2DRect src1;
uniform sampler2DRect src2;
uniform sampler2DRect src3;
uniform vec4 camera;
uniform vec4 color;
uniform float lum;
varying vec2 v_uv;

void main()
{
    vec4 scene = texture2DRect(src1, v_uv);
    vec4 glow = texture2DRect(src2, v_uv);
    vec4 soft = texture2DRect(src3, v_uv);
    vec3 c = scene.rgb * 0.9 + soft.rgb * 0.1 + glow.rgb * lum + color.rgb;
    gl_FragColor = vec4(c, 1.0);
}
