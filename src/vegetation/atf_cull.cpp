// Tree culling and level of detail.
#include "vegetation/atf_cull.h"

namespace {
float g_range = 4500.0f;
}

void atfSetCullingRange(float range)
{
    g_range = range;
}

float atfGetCullingRange()
{
    return g_range;
}
