#pragma once
// Plain triples and quaternions shared by the world frame, matrix, orientation and view code.
// Records only: the operations live in world.h, mat.h and euler.h.

struct Vec3f {
    float x, y, z;
};

struct Vec3d {
    double x, y, z;
};

// Rotation quaternion, (0, 0, 0, 1) is no rotation.
struct Quatd {
    double x, y, z, w;
};
