#pragma once
// Euler angles and orientation triples.
//
// An orientation triple is (x roll about the forward y axis, y pitch about x, positive raising a
// forward nose, z heading about the vertical z, 0 facing +y, positive turning toward -x), radians.
// Order codes pack (frame, repetition, parity, inner axis) in 5 bits; the client uses two:
//   EULER_XYZ_STATIC (0):  matrix = Rx(a0).Ry(a1).Rz(a2)
//   EULER_ZYX_ROTATING (21): matrix = Rz(a2).Ry(a1).Rx(a0)
// with the row-vector matrices of mat.h (Rx(a) rows (1,0,0), (0,c,-s), (0,s,c); Ry rows (c,0,s),
// (0,1,0), (-s,0,c); Rz rows (c,-s,0), (s,c,0), (0,0,1)). Pure functions, any thread.
#include "core/vec.h"

constexpr int EULER_XYZ_STATIC = 0;
constexpr int EULER_ZYX_ROTATING = 21;

// Sets the whole matrix (row 3 and column 3 of the identity). Single-precision sines and cosines.
void eulerToMatrix(float* m, int order, float a0, float a1, float a2);
void eulerToMatrixPtf(float* m, int order, float a0, float a1, float a2);
void eulerAnglesToMatrixd(double* m, int order, double a0, double a1, double a2);
// The angles that eulerToMatrix maps to the matrix's 3 x 3 part. For the non-repeating orders the
// middle angle is in [-pi/2, pi/2]; at the singular orientation the third angle is 0 and the first
// carries the whole remaining turn.
void eulerFromMatrix(Vec3f* out, const float* m, int order);
void eulerAnglesFromMatrixd(Vec3d* out, const double* m, int order);

// eulerToMatrix with the angles (o.y, o.x, o.z).
void eulerToMatrixSwapped(float* m, int order, const Vec3d& o);
void eulerToMatrixSwappedf(float* m, int order, const Vec3f& o);
// The same under the name the model and effect code use.
inline void eulerToMatrixSwappedF(float* m, int order, const Vec3f& o) { eulerToMatrixSwappedf(m, order, o); }
// Order 0 with (o.y, o.x, o.z): v times it equals vecRotateEulerInvd(v, o).
void orientationToMatrix(float* m, const Vec3d& o);
void eulerToMatrixd(double* m, int order, const Vec3d& o);
// eulerAnglesFromMatrixd with x and y exchanged.
void eulerFromMatrixd(Vec3d* out, const double* m, int order);

// (0, atan2(d.z, |d.xy|), atan2(-d.x, d.y)).
void eulerFromDirection(Vec3d* out, const Vec3d& d);
// Orientation of the frame with forward f and up u (both normalised here).
void eulerFromFrame(Vec3d* out, const Vec3d& up, const Vec3d& forward);
// c with vecRotateEulerd(v, c) = vecRotateEulerd(vecRotateEulerd(v, a), b), single precision.
void eulerCombine(Vec3d* out, const Vec3d& a, const Vec3d& b);

// p about z by a.z, then about y by a.x, then about x by a.y.
void vecRotateEulerd(Vec3d* out, const Vec3d& p, const Vec3d& a);
// The exact inverse of vecRotateEulerd.
void vecRotateEulerInvd(Vec3d* out, const Vec3d& p, const Vec3d& a);
// (0, atan2(v.y, v.z), atan2(v.x, |v.yz|)).
void vecAimAngles(Vec3d* out, const Vec3d& v);
// (v.x cos + v.y sin, v.y cos - v.x sin, 0).
void vecRotate2d(Vec3d* out, const Vec3d& v, double angle);
