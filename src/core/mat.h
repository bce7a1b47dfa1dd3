#pragma once
// 4 x 4 matrices (float and double), 3-vectors and rotation quaternions.
//
// Matrices are 16 elements stored row after row, used with row vectors: p' = (p, 1) . M, so
// rows 0..2 are the images of the axes and row 3 (elements 12..14) the translation; no division
// by w. A product A.B applies A first. Every operation works on caller storage, allocates
// nothing and accepts its result aliasing an argument unless noted. Any thread.
#include "core/vec.h"

float* matSet4x4f(float* m, float m00, float m01, float m02, float m03, float m10, float m11,
                  float m12, float m13, float m20, float m21, float m22, float m23, float m30,
                  float m31, float m32, float m33);
float* matIdentity4x4f(float* m);
double* matIdentity4x4d(double* m);
float* matScale4x4f(float* m, float sx, float sy, float sz);
float* matTranslation4x4f(float* m, float tx, float ty, float tz);
double* matTranslation4x4d(double* m, double tx, double ty, double tz);

// Rotation turning u into v (see quatBetweenVectorsd).
float* matRotationBetween(float* m, const Vec3f& u, const Vec3f& v);
float* matRotationBetweend(float* m, const Vec3d& u, const Vec3d& v);
double* matRotateBetween4x4d(double* m, const Vec3d& u, const Vec3d& v);
// Rotation by an angle (radians) about an axis; a zero axis gives the identity.
float* matRotationFromAxis(float* m, float angle, float x, float y, float z);
float* matRotationFromAxisd(float* m, float angle, const Vec3d& axis);
double* matRotateAngleAxis4x4d(double* m, double angle, double x, double y, double z);
double* matRotateAxis4x4d(double* m, double angle, const Vec3d& axis);
double* matRotateAxisf4x4d(double* m, double angle, const Vec3f& axis);
// Identity with the 3 x 3 part of the quaternion.
float* matRotationFromQuat(float* m, const Quatd& q);
double* matRotationFromQuat4x4d(double* m, const Quatd& q);
// Sets only the 3 x 3 part (a non-unit, non-zero quaternion is normalised first).
void matSetRotationQuatf(float* m, const Quatd& q);
void matSetRotationQuatd(double* m, const Quatd& q);
// Quaternion of the 3 x 3 part.
Quatd matToQuaternion(const float* m);
Quatd matToQuaternionD(const double* m);

// Translation row (elements 12, 13, 14).
void matSetTranslationf(float* m, float x, float y, float z);
void matSetTranslationPtf(float* m, const Vec3f& t);
void matSetTranslationPtd(float* m, const Vec3d& t);
void matSetTranslation4x4d(double* m, double x, double y, double z);
void matSetTranslationPt4x4d(double* m, const Vec3d& t);

// r = a.b; r may be a or b.
float* matMultiply4x4f(float* r, const float* a, const float* b);
double* matMultiply4x4d(double* r, const double* a, const double* b);
// m = a.m
float* matPreMult4x4f(float* m, const float* a);
double* matPreMult4x4d(double* m, const double* a);
// m = m.b
float* matPostMult4x4f(float* m, const float* b);

// Inverse; r may be s. Column 3 exactly (0, 0, 0, 1) takes the affine path, else the general
// (Gauss-Jordan, full pivoting) one. False for a singular matrix: the general path leaves r
// partly transformed, the affine path leaves r untouched.
bool matInvert4x4f(float* r, const float* s);
bool matInvert4x4d(double* r, const double* s);
bool matInvertAffine4x4f(float* r, const float* s);
bool matInvertAffine4x4d(double* r, const double* s);
bool matInvertGeneral4x4f(float* r, const float* s);
bool matInvertGeneral4x4d(double* r, const double* s);

// Maps world points into the eye's frame (x right, y up, looking along -z).
float* matLookAt(float* m, const Vec3d& eye, const Vec3d& centre, const Vec3d& up);
float* matTranspose4x4f(float* m);
float* matRotationY4x4f(float* m, float angle);
float* matRotationZ4x4f(float* m, float angle);
// Nearly orthonormal frame whose axes follow a direction (approximate roots). Null: no effect.
void persAlignToDirection(const Vec3f* direction, float* result);

// Element-wise widening, narrowing and copy; safe when the two blocks overlap.
double* matFromFloat4x4d(double* r, const float* m);
float* matDoubleToFloat4x4(float* r, const double* m);
double* matCopy4x4d(double* r, const double* s);

// (p, 1) . m in double precision.
Vec3d* matTransformPointd(Vec3d* r, const Vec3d& p, const float* m);
// out = (p, 1) . m divided by the resulting w (out may be p).
void matTransformPointProjective(float out[3], const float p[3], const float* m);
// p . (3 x 3 part of m).
Vec3d* matRotatePointd(Vec3d* r, const Vec3d& p, const float* m);

// Divides by the length when it is above 0; returns the former length.
double vecNormalizeLengthd(Vec3d* v);
// A zero vector stays (0, 0, 0).
Vec3d* vecNormalizeInPlaced(Vec3d* v);
// Scales by the fast inverse square root of the squared length; returns the new x.
float vecNormalizeFast(Vec3f* v);
// Point of segment a..b closest to p; a zero-length segment gives a.
Vec3d* vecClosestPointOnSegment(Vec3d* r, const Vec3d& a, const Vec3d& b, const Vec3d& p);
double vecDistanceSquaredd(const Vec3d& a, const Vec3d& b);

// Quaternion of the rotation by angle about the axis; an axis shorter than 1e-7 gives (0,0,0,1).
Quatd quatFromAngleAxisXYZd(double angle, double x, double y, double z);
Quatd quatFromAxisAngled(double angle, const Vec3d& axis);
Quatd quatFromAxisAnglef(double angle, const Vec3f& axis);
// Shortest rotation turning from into to; opposite vectors give a half turn about a perpendicular.
Quatd quatBetweenVectorsd(const Vec3d& from, const Vec3d& to);
Quatd quatBetweenVectorsf(const Vec3f& from, const Vec3f& to);
