#version 120
// Tunnel darkening: the inside colour in the middle of the screen, the outside colour at the
// edges, blended across the ring between them.
uniform vec4 insidecolor;
uniform vec4 outsidecolor;
varying vec2 v_at;

void main()
{
    float d = clamp(length(v_at) / 1.41421356, 0.0, 1.0);
    gl_FragColor = mix(insidecolor, outsidecolor, smoothstep(0.25, 0.85, d));
}
