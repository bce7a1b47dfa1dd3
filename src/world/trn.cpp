#include "world/trn.h"

namespace {
float g_pendingShift[3];
bool g_shiftPending;
} // namespace

void trnmainUpdate() {}
void trnRender() {}

int trnSetOriginShift(const float eyeOffset[3])
{
    const float limit = 2000.0f;
    bool x = eyeOffset[0] > limit || eyeOffset[0] < -limit;
    bool y = eyeOffset[1] > limit || eyeOffset[1] < -limit;
    if (!x && !y)
        return 0;
    g_pendingShift[0] = x ? eyeOffset[0] : 0.0f;
    g_pendingShift[1] = y ? eyeOffset[1] : 0.0f;
    g_pendingShift[2] = 0.0f;
    g_shiftPending = true;
    return 1;
}

int trnApplyOriginShift(int)
{
    // No terrain holds render-frame data yet: applying a shift only clears it.
    g_shiftPending = false;
    g_pendingShift[0] = g_pendingShift[1] = g_pendingShift[2] = 0.0f;
    return 0;
}
