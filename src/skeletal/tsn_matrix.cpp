// Matrix product kernels through the kernel table, whose three product pointers install themselves
// on first use.
#include "skeletal/tsn_local.h"

#include <atomic>

namespace {

// Rows of four floats as one vector. Each result row is a sum of the rows of b weighted by a row
// of a, added in the same order as the scalar form (no contraction), so the results are the same
// bits, four columns at a time.
typedef float Row __attribute__((vector_size(16)));

inline Row loadRow(const float* p)
{
    Row v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeRow(float* p, Row v)
{
    std::memcpy(p, &v, sizeof v);
}

void affineProduct(float* r, const float* a, const float* b)
{
    const Row b0 = loadRow(b), b1 = loadRow(b + 4), b2 = loadRow(b + 8), b3 = loadRow(b + 12);
    const Row r0 = a[0] * b0 + a[1] * b1 + a[2] * b2;
    const Row r1 = a[4] * b0 + a[5] * b1 + a[6] * b2;
    const Row r2 = a[8] * b0 + a[9] * b1 + a[10] * b2;
    const Row r3 = a[12] * b0 + a[13] * b1 + a[14] * b2 + b3;
    storeRow(r, r0);  // r may be a or b: every row is computed before the first store
    storeRow(r + 4, r1);
    storeRow(r + 8, r2);
    storeRow(r + 12, r3);
}

void affineProductTransposed(float* r, const float* a, const float* b)
{
    float p[16];
    affineProduct(p, a, b);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i)
            r[j * 4 + i] = p[i * 4 + j];
}

void fullProduct(float* r, const float* a, const float* b)
{
    const Row b0 = loadRow(b), b1 = loadRow(b + 4), b2 = loadRow(b + 8), b3 = loadRow(b + 12);
    Row out[4];
    for (int row = 0; row < 4; ++row)
        out[row] = a[row * 4 + 0] * b0 + a[row * 4 + 1] * b1 + a[row * 4 + 2] * b2 + a[row * 4 + 3] * b3;
    for (int row = 0; row < 4; ++row)
        storeRow(r + 4 * row, out[row]);
}

void installAffine(float* r, const float* a, const float* b);
void installTransposed(float* r, const float* a, const float* b);
void installFull(float* r, const float* a, const float* b);

} // namespace

// Constant-initialised, so callers during static start-up already see the installers.
tsnKernelTable tsnKernels = {
    installAffine,
    installTransposed,
    installFull,
    tsnComposeIdentity,
    tsnComposePosition,
    tsnComposePositionOrientation,
    tsnComposeTransform,
    tsnAffineProductResultLast,
    tsnAffineProductTransposedResultLast,
};

namespace {

// Every installer stores the same three values, so racing first calls agree.
void installAll()
{
    tsnKernels.AffineProduct.store(affineProduct, std::memory_order_relaxed);
    tsnKernels.AffineProductTransposed.store(affineProductTransposed, std::memory_order_relaxed);
    tsnKernels.Product4x4.store(fullProduct, std::memory_order_relaxed);
}

void installAffine(float* r, const float* a, const float* b)
{
    installAll();
    affineProduct(r, a, b);
}

void installTransposed(float* r, const float* a, const float* b)
{
    installAll();
    affineProductTransposed(r, a, b);
}

void installFull(float* r, const float* a, const float* b)
{
    installAll();
    fullProduct(r, a, b);
}

} // namespace

void tsnAffineMatrixProduct(float* result, const float* a, const float* b)
{
    tsnKernels.AffineProduct.load(std::memory_order_relaxed)(result, a, b);
}

void tsnAffineMatrixProductTransposed(float* result, const float* a, const float* b)
{
    tsnKernels.AffineProductTransposed.load(std::memory_order_relaxed)(result, a, b);
}

void tsnMatrixProduct4x4(float* result, const float* a, const float* b)
{
    tsnKernels.Product4x4.load(std::memory_order_relaxed)(result, a, b);
}
