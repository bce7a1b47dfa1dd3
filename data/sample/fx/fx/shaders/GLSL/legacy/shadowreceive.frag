#version 120
// Lit fraction of both maps (1 lit, 0 shadowed); shadowed light falls to the ambient term.
uniform sampler2DShadow tilemap;
uniform sampler2DShadow objectmap;
uniform vec3 ambient;
varying vec4 v_tile;
varying vec4 v_object;

void main()
{
    float lit = min(shadow2DProj(tilemap, v_tile).r, shadow2DProj(objectmap, v_object).r);
    gl_FragColor = vec4(mix(ambient, vec3(1.0), lit), 1.0);
}
