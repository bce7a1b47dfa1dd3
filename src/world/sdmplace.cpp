#include "world/sdmbuild.h"

#include "core/rand.h"
#include "world/obpool.h"

#include <cmath>
#include <cstring>

namespace {

// The cell's nine height posts (its fan covers 2 x 2 squares of the 33 x 33 grid, row 0 north).
int meanHeight(const SdmTile& tile, int cx, int cy)
{
    long sum = 0;
    for (int dy = 0; dy <= 2; ++dy)
        for (int dx = 0; dx <= 2; ++dx) {
            const int index = (32 - (2 * cy + dy)) * 33 + 2 * cx + dx;
            sum += index < tile.dtl.heightCount ? tile.dtl.heights[index] : 0;
        }
    return int(sum / 9);
}

const char* groundModelFor(int h)
{
    if (h > 3000)
        return "icy1";
    if (h > 1000)
        return "rocky1";
    if (h > 500)
        return "forest1";
    if (h > 200)
        return "clear1";
    if (h > 20)
        return "farms1";
    if (h > 0)
        return "dunes1";
    return h == 0 ? "water1" : "dunes1";
}

void multiply(const float a[16], const float b[16], float out[16])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float v = 0;
            for (int k = 0; k < 4; ++k)
                v += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = v;
        }
}

} // namespace

SdmCellLocation sdmCellLocation(float x, float y, float z)
{
    SdmCellLocation l;
    l.supercellX = int32_t(std::floor(x / SDM_SUPERCELL_SIZE));
    l.supercellY = int32_t(std::floor(y / SDM_SUPERCELL_SIZE));
    l.local[0] = x - float(l.supercellX) * SDM_SUPERCELL_SIZE;
    l.local[1] = y - float(l.supercellY) * SDM_SUPERCELL_SIZE;
    l.local[2] = z;
    // A position just below a supercell edge can round onto it: keep the cell inside.
    l.cellX = std::min(15, std::max(0, int32_t(l.local[0] / SDM_CELL_SIZE)));
    l.cellY = std::min(15, std::max(0, int32_t(l.local[1] / SDM_CELL_SIZE)));
    l.absolute[0] = x, l.absolute[1] = y, l.absolute[2] = z;
    return l;
}

SdmPlacement* sdmAddPlacement(SdmTile* tile, const char* name, const float m[16], uint8_t rotation)
{
    SdmBuildState& s = sdmBuildState();
    const SdmCellLocation at = sdmCellLocation(m[12], m[13], m[14]);
    SdmCell& cell = tile->cells[at.cellX * 16 + at.cellY];
    const bool chooseGround = std::strstr(name, "null1") != nullptr;
    const char* modelName = chooseGround ? groundModelFor(meanHeight(*tile, at.cellX, at.cellY)) : name;
    POOL_OBJECT* model = obpoolGetModel(modelName);
    if (!model) {
        s.missingModels.insert(modelName);
        return nullptr;
    }
    SdmPlacement* p = new SdmPlacement;
    p->model = model;
    p->supercellX = at.supercellX, p->supercellY = at.supercellY;
    std::memcpy(p->local, at.local, sizeof p->local);
    float local[16];
    std::memcpy(local, m, sizeof local);
    local[12] = at.local[0], local[13] = at.local[1], local[14] = at.local[2];
    multiply(local, tile->matrix, p->matrix);
    std::memcpy(p->record, p->matrix, 64);
    std::memcpy(p->record + 64, at.absolute, 12);
    const char* stored = chooseGround ? model->name : name;
    std::memcpy(p->record + 76, stored, strnlen(stored, DTL_NAME_SIZE - 1)); // byte 107 stays 0
    p->record[108] = uint8_t(tile->nullTexture);
    p->record[109] = chooseGround ? uint8_t(2 * (randNext() % 4)) : rotation;
    if (std::strncmp(reinterpret_cast<const char*>(p->record + 76), "water1", 6) == 0) {
        p->record[109] = 0;
        const float keep[3] = {p->matrix[12], p->matrix[13], p->matrix[14]};
        for (int i = 0; i < 16; ++i)
            p->matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
        std::memcpy(p->matrix + 12, keep, sizeof keep);
        std::memcpy(p->record, p->matrix, 64);
    }
    if (model->modelClass == POOL_CLASS_CELL) {
        delete cell.ground;
        cell.ground = p;
    } else {
        cell.placements.push_back(p);
    }
    ++sdmModelStatsOf(model).instances;
    return p;
}
