#version 120
// The card corner as arbgrass.vert, with its shadow-map coordinates from texture matrix 1.
uniform vec2 uv[64];
uniform vec3 origin;
uniform vec4 rot;
varying vec2 v_uv;
varying float v_shade;

void main()
{
    vec2 p = gl_Vertex.xy;
    vec2 turned = vec2(rot.x * p.x - rot.z * p.y, -rot.y * p.x + rot.x * p.y);
    vec4 world = vec4(origin.xy + turned, gl_MultiTexCoord1.x + gl_Vertex.z, 1.0);
    v_uv = uv[int(clamp(gl_Vertex.w + 0.5, 0.0, 63.0))];
    v_shade = gl_MultiTexCoord0.x;
    // The receiver matrices take eye-space positions.
    gl_TexCoord[1] = gl_TextureMatrix[1] * (gl_ModelViewMatrix * world);
    gl_Position = gl_ModelViewProjectionMatrix * world;
}
