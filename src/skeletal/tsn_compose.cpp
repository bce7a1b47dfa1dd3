// Transform composition, the 4×4 matrix of a transform, the composition kernels of world poses
// and the small entry helpers.
#include "skeletal/tsn_bspline_kernels.h"
#include "skeletal/tsn_curve.h"
#include "skeletal/tsn_local.h"

#include <cmath>

#define TSN_MODULE "tessel_compose"

namespace {
// Row-major identity that stands in for the scale/shear of a transform whose Flags lack bit 4, so
// its stored ScaleShear is never read.
const float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

void transpose3(float* out, const float* m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[3 * r + c] = m[3 * c + r];
}

// The product is built in a local first, so out may be the same array as v. tsnComposeTransforms
// relies on this when it rotates scaledPosition in place.
void multiply3Vector(float* out, const float* m, const float* v)
{
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = m[3 * i] * v[0] + m[3 * i + 1] * v[1] + m[3 * i + 2] * v[2];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}
} // namespace

// Both inputs are copied before any write, so result may alias parent or child;
// tsnComposeTransformInPlace depends on that. A null argument reports a parameter failure and
// leaves result untouched.
void tsnComposeTransforms(tessel_transform* result, const tessel_transform* parent, const tessel_transform* child)
{
    if (!result || !parent || !child) {
        TSN_PARAMETER_FAILED(Math);
        return;
    }
    const tessel_transform p = *parent, c = *child;
    float rp[9];
    tsnQuatToMatrix3(rp, p.Orientation);
    tessel_transform out;
    // Bit 4 marks a scale/shear that counts. The union keeps it set when either side has one,
    // which matches the branch taken below.
    out.Flags = p.Flags | c.Flags;
    const bool scaled = (p.Flags & 4u) || (c.Flags & 4u);
    if (scaled) {
        const float* sp = (p.Flags & 4u) ? &p.ScaleShear[0][0] : kIdentity3;
        const float* sc = (c.Flags & 4u) ? &c.ScaleShear[0][0] : kIdentity3;
        float scaledPosition[3];
        // The child's offset goes through the parent's scale/shear first and its rotation second.
        // With a parent scale of 2 and a 90 degree turn about z, (1,0,0) becomes (2,0,0) and then
        // (0,2,0).
        multiply3Vector(scaledPosition, sp, c.Position);
        multiply3Vector(scaledPosition, rp, scaledPosition);
        for (int i = 0; i < 3; ++i)
            out.Position[i] = p.Position[i] + scaledPosition[i];
        // The full product is Rp·Sp·Rc·Sc, but a transform stores one rotation followed by one
        // scale/shear. Rewriting it as (Rp·Rc)·(Rcᵀ·Sp·Rc·Sc) leaves the quaternion product as the
        // rotation and the second bracket as ScaleShear.
        float rc[9], rct[9], a[9], b[9];
        tsnQuatToMatrix3(rc, c.Orientation);
        transpose3(rct, rc);
        tsnMatrix3Multiply(a, rct, sp);
        tsnMatrix3Multiply(b, a, rc);
        tsnMatrix3Multiply(&out.ScaleShear[0][0], b, sc);
    } else {
        float rotated[3];
        multiply3Vector(rotated, rp, c.Position);
        for (int i = 0; i < 3; ++i)
            out.Position[i] = p.Position[i] + rotated[i];
        for (int i = 0; i < 9; ++i)
            (&out.ScaleShear[0][0])[i] = kIdentity3[i];
    }
    tsnQuatMultiply(out.Orientation, p.Orientation, c.Orientation);
    *result = out;
}

void tsnComposeTransformInPlace(tessel_transform* child, const tessel_transform* parent)
{
    tsnComposeTransforms(child, parent, child);
}

// Writes a matrix for row vectors, with the translation in elements 12 to 14 and the last column
// 0, 0, 0, 1.
void tsnTransformToMatrix4(const tessel_transform* transform, float* matrix)
{
    if (!transform || !matrix) {
        TSN_PARAMETER_FAILED(Math);
        return;
    }
    float r[9], rs[9];
    tsnQuatToMatrix3(r, transform->Orientation);
    if (transform->Flags & 4u)
        tsnMatrix3Multiply(rs, r, &transform->ScaleShear[0][0]);
    else
        for (int i = 0; i < 9; ++i)
            rs[i] = r[i];
    // Row vectors: the rows are the columns of the column-vector matrix.
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            matrix[4 * row + col] = rs[3 * col + row];
        matrix[4 * row + 3] = 0.0f;
    }
    for (int col = 0; col < 3; ++col)
        matrix[12 + col] = transform->Position[col];
    matrix[15] = 1.0f;
}

void tsnComposeIdentity(const float* parent, float* result)
{
    for (int i = 0; i < 16; ++i)
        result[i] = parent[i];
}

void tsnComposePosition(const float* position, const float* parent, float* result)
{
    // The new translation row is finished before result is written, because result may be parent
    // itself and the sums still need its rows. Only this row differs from parent, since a pure
    // offset leaves the axes unchanged.
    float row3[4];
    for (int c = 0; c < 3; ++c)
        row3[c] = position[0] * parent[c] + position[1] * parent[4 + c] + position[2] * parent[8 + c] + parent[12 + c];
    row3[3] = parent[15];
    for (int i = 0; i < 12; ++i)
        result[i] = parent[i];
    for (int c = 0; c < 4; ++c)
        result[12 + c] = row3[c];
}

void tsnComposePositionOrientation(const float* position, const float* orientation, const float* parent,
                                   float* result)
{
    tsnKernel::composePositionOrientation(position, orientation, parent, result);
}

void tsnComposeTransform(const tessel_transform* local, const float* parent, float* result)
{
    // With row vectors the local matrix stands on the left, so a point passes through local first
    // and parent second.
    float m[16];
    tsnTransformToMatrix4(local, m);
    tsnAffineMatrixProduct(result, m, parent);
}

void tsnAffineProductResultLast(const float* a, const float* b, float* result)
{
    tsnAffineMatrixProduct(result, a, b);
}

void tsnAffineProductTransposedResultLast(const float* a, const float* b, float* result)
{
    tsnAffineMatrixProductTransposed(result, a, b);
}

void tsnComposeLocalTransform(const tessel_transform* local, const float* parent, float* result)
{
    // The table's composition entries are constant and hold these very functions: called
    // directly, the common one inline.
    tsnKernel::composeLocalTransform(local, parent, result);
}

// One matrix is 16 floats of 4 bytes, so the shift by 6 multiplies by 64: a count of 3 gives 192
// bytes.
int32_t tsnMatrixBufferSize(int32_t count)
{
    return int32_t(uint32_t(count) << 6);
}
