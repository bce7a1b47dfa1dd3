// The terrain-object layer: footprints of the supercells' placed objects.
#include "map/mapterrain.h"

#include "trel/graphics.h"

#include <cmath>
#include <cstring>

namespace {

// The one object block every terrain-object tile reads through.
MapObjectBlock& scratchObjects()
{
    // Allocated on first use and left alive to the end of the process. Load overwrites it for the
    // next tile, so nothing may keep a pointer into it once Load returns.
    static auto* block = new MapObjectBlock;
    return *block;
}

} // namespace

bool mapPlaceFootprint(const float m[16], int x, int y, int width, int height, float out[4][2])
{
    const float corners[4][2] = {{float(x), float(y)},
                                 {float(x) + float(width), float(y)},
                                 {float(x) + float(width), float(y) + float(height)},
                                 {float(x), float(y) + float(height)}};
    for (int i = 0; i < 4; ++i) {
        const float px = corners[i][0], py = corners[i][1];
        const float w = m[3] * px + m[7] * py + m[15];
        if (w == 0 || !std::isfinite(w))
            return false;
        // The corner is taken at height 0, so m[8] to m[11] drop out. With an identity matrix
        // moved by m[12] = 25600, a corner at x = 0 lands at 2.0 map units. A false return can
        // leave out partly written.
        out[i][0] = (m[0] * px + m[4] * py + m[12]) / w / 12800.0f;
        out[i][1] = (m[1] * px + m[5] * py + m[13]) / w / 12800.0f;
        if (!std::isfinite(out[i][0]) || !std::isfinite(out[i][1]))
            return false;
    }
    return true;
}

SuperCellMapView::Renderer::SuperCell* TerrainObjectRenderer::CreateSuperCell(int32_t x, int32_t y)
{
    return new SuperCell(this, x, y);
}

void TerrainObjectRenderer::SuperCell::Load()
{
    if (loaded.load())
        return;
    auto* r = static_cast<TerrainObjectRenderer*>(owner);
    MapObjectBlock& block = scratchObjects();
    // With no loader the block is cleared, otherwise the objects of the tile read before would be
    // placed here a second time.
    if (r->loader)
        r->loader(sx, sy, nullptr, &block);
    else
        memset(&block, 0, sizeof block);
    const int count = std::clamp<int>(block.objectCount, 0, SDM_MAX_OBJECTS);
    for (int i = 0; i < count && r->query; ++i) {
        const SdmObject& o = block.objects[i];
        int texture = -1, x = 0, y = 0, w = 0, h = 0;
        float uv[8];
        if (r->query(o.name, &texture, &x, &y, &w, &h, uv) != 0 || texture < 0)
            continue;
        float m[16];
        memcpy(m, o.matrix, sizeof m);
        float p[4][2];
        if (!mapPlaceFootprint(m, x, y, w, h, p))
            continue;
        // operator[] puts in an empty reference for a new texture and it is filled at once. Draw
        // and MemoryBytes follow the pointers unchecked and rely on that.
        Trel::ref_ptr<RenderBucket>& bucket = buckets[texture];
        if (!bucket)
            bucket = new RenderBucket(texture);
        // Draw depends on this order: six vertices a footprint, with corner 3 only at the sixth
        // place.
        for (int corner : {0, 1, 2, 0, 2, 3}) {
            bucket->vertices.push_back(p[corner][0]);
            bucket->vertices.push_back(p[corner][1]);
            bucket->texcoords.push_back(uv[corner * 2]);
            bucket->texcoords.push_back(uv[corner * 2 + 1]);
        }
    }
    finishLoad();
}

size_t TerrainObjectRenderer::SuperCell::MemoryBytes() const
{
    // Counts capacity, not size, since that is what the vectors hold in memory.
    size_t n = sizeof *this;
    for (const auto& b : buckets)
        n += sizeof(RenderBucket) + (b.second->vertices.capacity() + b.second->texcoords.capacity()) * sizeof(float);
    return n;
}

void TerrainObjectRenderer::SuperCell::Draw(Trel::GraphicsContext* gc)
{
    // lastView is set by Render just before it draws the tiles and cleared by ViewGone, so a tile
    // drawn outside a view does nothing.
    SuperCellMapView* view = owner ? owner->lastView : nullptr;
    if (!loaded.load() || !gc || !view)
        return;
    gc->EnableTexturing();
    for (const auto& entry : buckets) {
        const RenderBucket& b = *entry.second;
        gc->BindTexture(b.texture);
        // Each footprint is the triangles (A, B, C) and (A, C, D): drawn as the quad A B C D.
        for (size_t v = 0; v + 6 <= b.vertices.size() / 2; v += 6) {
            // The stored order is 0, 1, 2, 0, 2, 3, so offsets 0, 1, 2 and 5 give the four corners
            // once each.
            const size_t corner[4] = {v, v + 1, v + 2, v + 5};
            Trel::Point quad[4];
            float uv[4][2];
            for (int i = 0; i < 4; ++i) {
                view->MapToView(b.vertices[corner[i] * 2], b.vertices[corner[i] * 2 + 1], &quad[i].x, &quad[i].y);
                uv[i][0] = b.texcoords[corner[i] * 2];
                uv[i][1] = b.texcoords[corner[i] * 2 + 1];
            }
            gc->DrawQuad(quad, uv);
        }
    }
}
