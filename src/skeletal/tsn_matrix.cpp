// Matrix product kernels through the kernel table, whose three product pointers install themselves
// on first use.
#include "skeletal/tsn_bspline_kernels.h"
#include "skeletal/tsn_local.h"

#include <atomic>

namespace {

using tsnKernel::affineProduct;
using tsnKernel::loadRow;
using tsnKernel::Row;
using tsnKernel::storeRow;

// Keeps the first three columns of the product and writes them as three rows of four, so r
// receives 12 floats and, for example, r[1] is p[4]. The product goes to a local array first,
// which lets r overlap a or b.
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
    // Row i of the result is row i of a applied to the rows of b. Everything is read and computed
    // before the first store, so r may be the same matrix as a or b.
    const Row b0 = loadRow(b), b1 = loadRow(b + 4), b2 = loadRow(b + 8), b3 = loadRow(b + 12);
    Row out[4];
    for (int row = 0; row < 4; ++row)
        out[row] = a[row * 4 + 0] * b0 + a[row * 4 + 1] * b1 + a[row * 4 + 2] * b2 + a[row * 4 + 3] * b3;
    for (int row = 0; row < 4; ++row)
        storeRow(r + 4 * row, out[row]);
}

// Declared ahead because the table below needs their addresses, while their bodies store into that
// table.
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
    // Relaxed order is enough, since each entry is a function pointer that publishes no other
    // data.
    tsnKernels.AffineProduct.store(affineProduct, std::memory_order_relaxed);
    tsnKernels.AffineProductTransposed.store(affineProductTransposed, std::memory_order_relaxed);
    tsnKernels.Product4x4.store(fullProduct, std::memory_order_relaxed);
}

// The first call through the table lands here. It replaces all three entries and then calls the
// kernel directly, so the caller gets its product from this same call. A thread that loaded this
// pointer just before the swap still computes the right result.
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

bool tsnAffineProductIsBuiltIn()
{
    // Until a first product has run, the table still holds the installer, so both pointers count
    // as built in; any other value means the entry was replaced.
    const tsnMatrixKernel* k = tsnKernels.AffineProduct.load(std::memory_order_relaxed);
    return k == affineProduct || k == installAffine;
}
