#version 140
#include "core/matrices.glsl"
uniform vec3 campos;
in vec4 position;
in float texcoord0;
out vec3 v_uvw;
void main()
{
    // Corners 0-3 run (0, 1), (1, 1), (1, 0), (0, 0) around each face.
    int corner = int(position.w + 0.5);
    vec2 uv = vec2(corner == 1 || corner == 2 ? 1.0 : 0.0, corner < 2 ? 1.0 : 0.0);
    v_uvw = vec3(uv, texcoord0);
    gl_Position = b_ProjectionMatrix * (b_MVMatrix * vec4(position.xyz * 600.0 + campos, 1.0));
}
