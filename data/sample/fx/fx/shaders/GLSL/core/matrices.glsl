// Device matrices, written by the device whenever they change. They hold the device's memory
// order, so matrix * column vector transforms as the device does.
layout(std140) uniform MatrixBlock {
    mat4 b_MVMatrix;
    mat4 b_NormalMatrix;
    mat4 b_ProjectionMatrix;
};
