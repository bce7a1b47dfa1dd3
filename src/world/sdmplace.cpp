/*
 * Turns a model name and a world matrix into a placement in one cell of a tile, and places the
 * models that the placed model is made of. sdmAddPlacement picks the cell, creates the placement
 * and calls sdmExpandInstances, which calls back for each instance, so one call can place a whole
 * tree. Strat records found for a placement are passed on to its damageable instances on the way.
 * Callers must go on with the returned placement, since the one first created may have been
 * replaced and deleted.
 */
#include "world/sdmbuild.h"

#include "core/rand.h"
#include "world/obpool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The cell's nine height posts (its fan covers 2 x 2 squares of the 33 x 33 grid, row 0 north).
int meanHeight(const SdmTile& tile, int cx, int cy)
{
    // Posts past heightCount count as 0. The division truncates toward zero, so a sum of -8 gives
    // 0, which groundModelFor turns into water.
    long sum = 0;
    for (int dy = 0; dy <= 2; ++dy)
        for (int dx = 0; dx <= 2; ++dx) {
            const int index = (32 - (2 * cy + dy)) * 33 + 2 * cx + dx;
            sum += index < tile.dtl.heightCount ? tile.dtl.heights[index] : 0;
        }
    return int(sum / 9);
}

// The limits are exclusive: 3000 still gives rocky1, 3001 gives icy1. Below 0 the ground is dunes
// again.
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

// With the translation in elements 12 to 14, a is applied before b. out must not be a or b, which
// are still being read while it is written.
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
    // floor instead of a cast keeps local positions from going negative: with 12800-unit
    // supercells, x = -1 lies in supercell -1 at local 12799, cell 15.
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

namespace {

// Name field offsets of the keyed strat kinds (CP, facility, building); positions and file names
// as the strat set keys them.
constexpr size_t kStratName[3] = {20, 28, 23};
constexpr size_t kStratPos[3] = {8, 16, 12};
// The name field is 64 bytes long, so each file offset is the name offset plus 64, as in 20 + 64 =
// 84.
constexpr size_t kStratFile[3] = {84, 92, 87};
constexpr size_t kStratSize[3] = {SDM_CP_SIZE, SDM_FACILITY_SIZE, SDM_BUILDING_SIZE};

void put32(uint8_t* p, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

} // namespace

// m is a world matrix. Its translation is replaced by the position within the supercell before t
// is applied, while p->absolute keeps the world position.
void sdmInitPlacement(SdmPlacement* p, const float m[16], const float t[16], dxSpace* parent)
{
    const SdmCellLocation at = sdmCellLocation(m[12], m[13], m[14]);
    p->parentSpace = parent;
    p->space = sdmNewSpace(parent);
    p->supercellX = at.supercellX, p->supercellY = at.supercellY;
    std::memcpy(p->local, at.local, sizeof p->local);
    std::memcpy(p->absolute, at.absolute, sizeof p->absolute);
    float local[16];
    std::memcpy(local, m, sizeof local);
    local[12] = at.local[0], local[13] = at.local[1], local[14] = at.local[2];
    multiply(local, t, p->matrix);
    std::memcpy(p->record, p->matrix, 64);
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
    sdmInitPlacement(p, m, tile->matrix, cell.space);
    p->model = model;
    const char* stored = chooseGround ? model->name : name;
    std::memcpy(p->record + 76, stored, strnlen(stored, DTL_NAME_SIZE - 1)); // byte 107 stays 0
    // Chosen ground gets an even code 0, 2, 4 or 6, a quarter turn each at 45 degrees a step. The
    // draw advances the shared random sequence, so the order of placing affects the result.
    p->record[109] = chooseGround ? uint8_t(2 * (randNext() % 4)) : rotation;
    // A cell ground object takes its cell's slot only once its instances are placed, so that none
    // of them can replace it while it is still being expanded.
    const bool ground = model->modelClass == POOL_CLASS_CELL;
    if (!ground)
        cell.placements.push_back(p);
    ++sdmModelStatsOf(model).instances;
    SdmPlacement* r = sdmExpandInstances(tile, p, m);
    // A different result means p was only a container and its first placed instance took over.
    // That one entered its cell in its own call, so p leaves the list. Expansion may have appended
    // to the list, hence the search by value.
    if (r != p) {
        if (!ground)
            cell.placements.erase(std::find(cell.placements.begin(), cell.placements.end(), p));
        delete p;
    } else if (ground) {
        delete cell.ground;
        cell.ground = p;
    }
    r->record[110] = r->record[111] = 0;
    std::memcpy(r->record + 64, r->absolute, 12);
    r->record[108] = uint8_t(tile->nullTexture);
    if (std::strncmp(reinterpret_cast<const char*>(r->record + 76), "water1", 6) == 0) {
        r->record[109] = 0;
        const float keep[3] = {r->matrix[12], r->matrix[13], r->matrix[14]};
        for (int i = 0; i < 16; ++i)
            r->matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
        std::memcpy(r->matrix + 12, keep, sizeof keep);
    }
    return r;
}

// Returns the placement that stands for the whole model: p itself, or for an instance-only model
// its first placed instance. Later instances get that one as their parent.
SdmPlacement* sdmExpandInstances(SdmTile* tile, SdmPlacement* p, const float m[16])
{
    SdmStratSet& set = *sdmStratSetOf(tile->supercellX, tile->supercellY, true);
    tile->strat = &set;
    const char* own = reinterpret_cast<const char*>(p->record + 76);
    const int32_t px = int32_t(p->absolute[0]), py = int32_t(p->absolute[1]);
    for (int k = 0; k < 3; ++k) {
        const int i = sdmStratFind(set, k, px, py, own);
        // The pointer goes into the record's own buffer. Inserting or erasing other records moves
        // the vectors but not their buffers, so it holds until this record is erased or the sets
        // are freed.
        p->strat[k] = i < 0 ? nullptr : set.records[k][size_t(i)].data();
    }
    const POOL_OBJECT* model = p->pool();
    SdmPlacement* holder = p;
    bool container = (model->flags & POOL_INSTANCE_ONLY) != 0;
    for (int i = 0; i < model->instanceCount; ++i) {
        const ObInstanceRef& ref = model->instances[i];
        if (!ref.model)
            continue;
        float c[16];
        multiply(ref.matrix, m, c);
        const int32_t cx = int32_t(c[12]), cy = int32_t(c[13]);
        SdmPlacement* child = sdmAddPlacement(tile, ref.model->name, c, 0);
        if (!child)
            continue;
        child->ontoMaster = ref.ontoMaster;
        if (ref.model->flags & POOL_DAMAGEABLE) {
            for (int k = 0; k < 3; ++k) {
                if (!holder->strat[k])
                    continue;
                std::vector<uint8_t> copy(holder->strat[k], holder->strat[k] + kStratSize[k]);
                // The key comparison covers the whole field, so leftovers of a longer old name
                // would make the record impossible to find.
                std::memset(&copy[kStratFile[k]], 0, SDM_NAME_SIZE);
                std::memcpy(&copy[kStratFile[k]], ref.model->name, strnlen(ref.model->name, SDM_NAME_SIZE - 1));
                put32(&copy[kStratPos[k]], cx);
                put32(&copy[kStratPos[k] + 4], cy);
                // Instances of a real object get a new id and a name suffix: instance 2 of "Depot"
                // becomes "Depoti2". A container's record keeps its id and name, as it only moves
                // to the instance.
                if (!container) {
                    const uint16_t id = uint16_t(++set.idCounter);
                    copy[0] = uint8_t(id), copy[1] = uint8_t(id >> 8);
                    char* name = reinterpret_cast<char*>(&copy[kStratName[k]]);
                    const std::string suffix = "i" + std::to_string(i);
                    const size_t len = strnlen(name, 63);
                    std::memcpy(name + len, suffix.c_str(), std::min(suffix.size(), 63 - len));
                }
                const uint8_t* old = holder->strat[k];
                if (container) {
                    // The container's own record leaves the set: find it by its key.
                    char file[SDM_NAME_SIZE] = {};
                    std::memcpy(file, old + kStratFile[k], SDM_NAME_SIZE - 1);
                    int32_t ox, oy;
                    std::memcpy(&ox, old + kStratPos[k], 4);
                    std::memcpy(&oy, old + kStratPos[k] + 4, 4);
                    const int at = sdmStratFind(set, k, ox, oy, file);
                    if (at >= 0)
                        set.records[k].erase(set.records[k].begin() + at);
                    // The erase freed the buffer this pointed into.
                    holder->strat[k] = nullptr;
                }
                sdmStratInsert(set, k, std::move(copy));
                // When the key was already taken, the insert dropped the copy and this finds the
                // record that was there first.
                const int at = sdmStratFind(set, k, cx, cy, ref.model->name);
                child->strat[k] = at < 0 ? nullptr : set.records[k][size_t(at)].data();
            }
        }
        if (container) {
            holder = child;
            container = (child->pool()->flags & POOL_INSTANCE_ONLY) != 0;
        } else {
            child->parent = holder;
        }
    }
    return holder;
}
