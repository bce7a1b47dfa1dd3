#version 120
// Foam where the water is shallow: the height map's red channel against the sea-foam texture.
uniform sampler2D particle;
uniform sampler2D waterheight;
uniform sampler2D seafoam;
uniform float alpha;
varying vec2 v_uv;

void main()
{
    float shallow = 1.0 - texture2D(waterheight, v_uv).r;
    vec3 foam = texture2D(seafoam, v_uv * 8.0).rgb + texture2D(particle, v_uv).rgb * 0.2;
    gl_FragColor = vec4(foam * shallow, shallow * alpha);
}
