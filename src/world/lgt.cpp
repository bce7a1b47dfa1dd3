// The light table. Nothing adds lights yet: the table stays empty.
#include "world/lgt.h"

namespace {
constexpr int kLights = 8;
LIGHT_SOURCE g_lights[kLights];
int g_used;
} // namespace

int lightGetTable(LIGHT_SOURCE** table)
{
    if (table)
        *table = g_lights;
    return g_used;
}
