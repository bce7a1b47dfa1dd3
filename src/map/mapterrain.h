#pragma once
// The terrain-object layer: the footprints of each supercell's placed objects as map icons,
// turned and scaled by their placements. Main thread only.
#include "map/mapground.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// One texture's triangles of a tile, in absolute map units.
class RenderBucket : public Trel::Referenced {
public:
    explicit RenderBucket(int32_t texture) : texture(texture) {}
    int32_t texture;
    std::vector<float> vertices;  // x, y per vertex
    std::vector<float> texcoords; // u, v per vertex
};

using MapBuildingIconQuery = int (*)(const char* model, int* index, int* x, int* y, int* width, int* height, float corners[8]);

class TerrainObjectRenderer : public SuperCellMapView::Renderer {
public:
    class SuperCell : public SuperCellMapView::Renderer::SuperCell {
    public:
        SuperCell(TerrainObjectRenderer* owner, int32_t x, int32_t y) : SuperCellMapView::Renderer::SuperCell(owner, x, y) {}
        void Draw(Trel::GraphicsContext* gc) override;
        void Load() override;
        // Bytes the tile keeps: its buckets only (the object block is read through one scratch
        // block shared by every tile).
        size_t MemoryBytes() const;

        std::map<int32_t, Trel::ref_ptr<RenderBucket>> buckets;
    };

    TerrainObjectRenderer(MapSupercellLoader loader, MapBuildingIconQuery query) : loader(loader), query(query) {}
    SuperCellMapView::Renderer::SuperCell* CreateSuperCell(int32_t x, int32_t y) override;

    MapSupercellLoader loader;
    MapBuildingIconQuery query;
};

// The footprint (x, y, width, height in model units) of an object through its placement matrix
// (column-major, model to world) into map units, corners (x, y), (x + w, y), (x + w, y + h),
// (x, y + h); false when a corner's perspective divisor is 0 or a result is not finite.
bool mapPlaceFootprint(const float matrix[16], int x, int y, int width, int height, float out[4][2]);
