#version 120
// Screen quad in clip space; texture coordinates as given.
varying vec2 v_uv;

void main()
{
    v_uv = gl_MultiTexCoord0.xy;
    gl_Position = vec4(gl_Vertex.xy, 0.0, 1.0);
}
