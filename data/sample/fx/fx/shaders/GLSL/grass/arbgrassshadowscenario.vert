#version 120
// arbgrassscenario.vert with shadow-map coordinates from texture matrix 1.
uniform vec2 uv[64];
uniform vec3 origin;
varying vec2 v_uv;
varying float v_shade;
varying vec3 v_eyePos;

void main()
{
    vec4 world = vec4(gl_Vertex.xy - origin.xy, gl_Vertex.z, 1.0);
    v_uv = uv[int(clamp(gl_Vertex.w + 0.5, 0.0, 63.0))];
    v_shade = gl_MultiTexCoord0.x;
    v_eyePos = (gl_ModelViewMatrix * world).xyz;
    // The receiver matrices take eye-space positions.
    gl_TexCoord[1] = gl_TextureMatrix[1] * (gl_ModelViewMatrix * world);
    gl_Position = gl_ModelViewProjectionMatrix * world;
}
