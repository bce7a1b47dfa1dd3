layout(std140) uniform TextureMatrixBlock {
    mat4 b_TextureMatrix0;
    mat4 b_TextureMatrix1;
    mat4 b_TextureMatrix2;
};
