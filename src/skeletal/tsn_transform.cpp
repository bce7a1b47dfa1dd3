// Bone transforms: identity, linear blend and the near-unit quaternion normalisation. Matrix
// conversion and the per-flag world kernels live with the other composition kernels.
#include "skeletal/tsn_bspline_kernels.h"
#include "skeletal/tsn_local.h"

#include <cmath>

#define TSN_MODULE "tessel_transform"

void tsnMakeIdentityTransform(tsnTransform* transform)
{
    *transform = tsnIdentityTransform;
}

void tsnLinearBlendTransform(tsnTransform* result, const tsnTransform* a, float t, const tsnTransform* b)
{
    const tsnTransform x = *a, y = *b;  // result may alias either
    const float s = 1.0f - t;
    tsnTransform out = tsnIdentityTransform;
    out.Flags = x.Flags | y.Flags;
    if (out.Flags & TSN_HAS_POSITION)
        for (int i = 0; i < 3; ++i)
            out.Position[i] = s * x.Position[i] + t * y.Position[i];
    if (out.Flags & TSN_HAS_ORIENTATION) {
        float dot = 0.0f;
        for (int i = 0; i < 4; ++i)
            dot += x.Orientation[i] * y.Orientation[i];
        // q and -q are the same rotation: blend along the shorter arc.
        const float tb = dot < 0.0f ? -t : t;
        float lengthSquared = 0.0f;
        for (int i = 0; i < 4; ++i) {
            out.Orientation[i] = s * x.Orientation[i] + tb * y.Orientation[i];
            lengthSquared += out.Orientation[i] * out.Orientation[i];
        }
        const float inverse = 1.0f / std::sqrt(lengthSquared);
        for (int i = 0; i < 4; ++i)
            out.Orientation[i] *= inverse;
    }
    if (out.Flags & TSN_HAS_SCALE_SHEAR)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out.ScaleShear[r][c] = s * x.ScaleShear[r][c] + t * y.ScaleShear[r][c];
    *result = out;
}

void tsnNormalizeQuaternionCloseToOne(float* q)
{
    tsnKernel::normalizeCloseToOne(q);
}
