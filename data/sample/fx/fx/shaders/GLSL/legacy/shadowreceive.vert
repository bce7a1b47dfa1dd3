#version 120
// Eye-space position through each unit's texture matrix: the place in that unit's depth map.
varying vec4 v_tile;
varying vec4 v_object;

void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    v_tile = gl_TextureMatrix[0] * eye;
    v_object = gl_TextureMatrix[1] * eye;
    gl_Position = gl_ProjectionMatrix * eye;
}
