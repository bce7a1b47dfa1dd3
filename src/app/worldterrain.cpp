#include "app/worldterrain.h"

#include "core/world.h"
#include "world/ob.h"
#include "world/trnmesh.h"
#include "world/trnscenario.h"

#include <cmath>

namespace {
int g_drawEnabled = 1;

// Cell index 0..15 of an in-supercell coordinate.
int cellOf(float inSupercell)
{
    const float c = inSupercell / 800.0f;
    if (!(c >= 0.0f))
        return 0;
    return c >= 15.0f ? 15 : static_cast<int>(c);
}
} // namespace

float trnGetHeightAt(SupercellSlot* slot, double x, double y)
{
    if (!g_drawEnabled) {
        // The world's terrain is hidden under a scenario's own: its heights are nobody's ground.
        Vec3d origin;
        worldGetOrigin(&origin);
        float z = 0.0f;
        return trnScenarioGroundBelow(float(x - origin.x), float(y - origin.y), &z) ? z : 0.0f;
    }
    if (!slot) {
        const int32_t sx = worldSupercellIndex(x), sy = worldSupercellIndex(y);
        for (int i = 0; i < TRN_SLOT_COUNT && !slot; ++i) {
            SupercellSlot* s = trnGetSlot(i);
            if (trnIsSlotInUse(i) && s->supercellX == sx && s->supercellY == sy)
                slot = s;
        }
        if (!slot)
            return 0.0f;
    }
    OBJECT* mesh = slot->mesh;
    if (!mesh)
        return 0.0f;
    if (!(slot->flags & TRN_SLOT_PLANES_READY)) {
        trnComputeSlotPlanes(mesh, slot);
        slot->flags |= TRN_SLOT_PLANES_READY;
    }

    const float xf = static_cast<float>(x), yf = static_cast<float>(y);
    // Floor keeps negative coordinates in their own supercell, so the cell and plane indexes
    // stay inside the slot's 16 x 16 cells and 2048 planes.
    const float inX = xf - 12800.0f * std::floor(xf / 12800.0f);
    const float inY = yf - 12800.0f * std::floor(yf / 12800.0f);
    const int cx = cellOf(inX), cy = cellOf(inY);
    const float dx = inX - 800.0f * cx - 400.0f;
    const float dy = inY - 800.0f * cy - 400.0f;
    const int index = 8 * (16 * cy + cx) + worldCellTriangle(dx, dy);
    const float* plane = slot->planes[index];
    if (std::fabs(plane[2]) < 0.00001f)
        return 0.0f;

    Vec3d origin;
    worldGetOrigin(&origin);
    const float localX = static_cast<float>(x - mesh->matrix[12] - static_cast<float>(origin.x));
    const float localY = static_cast<float>(y - mesh->matrix[13] - static_cast<float>(origin.y));
    return -(localX * plane[0] + plane[3] + localY * plane[1]) / plane[2];
}

double trnGetGroundHeightAt(double x, double y)
{
    Vec3d origin;
    worldGetOrigin(&origin);
    return origin.z - double(trnGetHeightAt(nullptr, x, y));
}

void trnSetDrawEnabled(int on)
{
    g_drawEnabled = on;
    // What is not drawn is no ground either: a body must not stand on a terrain it is not seen on.
    trnldrSetWorldGround(on != 0);
}
int trnIsDrawEnabled() { return g_drawEnabled; }
