#version 120
// A horizontal billboard corner: vertex = (corner, 1 - fade), unit 0 its image coordinates,
// unit 2 the tree's rotation (sine, cosine, minus sine), unit 3 its position.
varying vec2 v_uv;
varying float v_fade;
varying float v_shade;

void main()
{
    vec3 r = gl_MultiTexCoord2.xyz;
    vec3 c = gl_Vertex.xyz;
    vec3 world = vec3(c.x * r.y + c.y * r.x, c.x * r.z + c.y * r.y, c.z) + gl_MultiTexCoord3.xyz;
    v_uv = gl_MultiTexCoord0.xy;
    v_fade = 1.0 - gl_Vertex.w;
    v_shade = 1.0;
    gl_Position = gl_ModelViewProjectionMatrix * vec4(world, 1.0);
}
