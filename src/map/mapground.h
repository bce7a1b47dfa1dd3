#pragma once
// The layers that draw the ground: the icon mosaic of the supercell files and the offline
// scenario's own picture. Main thread only.
#include "map/maplayers.h"
#include "map/mapview.h"

#include <cstdint>
#include <memory>
#include <vector>

using MapSupercellLoader = int (*)(int32_t x, int32_t y, MapHeightBlock* heights, MapObjectBlock* objects);
using MapIconLookup = int (*)(const char* name, float rect[4]);

// One texture's quads of an icon tile, in tile-local supercells.
struct IconBatch {
    static constexpr int kMaxVertices = 1156;
    int32_t texture = -1;
    int32_t vertexCount = 0;
    const class IconMapRenderer* owner = nullptr;
    float positions[kMaxVertices][2];
    float texcoords[kMaxVertices][2];
};

// Each supercell as a 16 x 16 mosaic of ground and building icons.
class IconMapRenderer : public SuperCellMapView::Renderer {
public:
    class SuperCell : public SuperCellMapView::Renderer::SuperCell {
    public:
        static constexpr int kMaxBatches = 1024;
        SuperCell(IconMapRenderer* owner, int32_t x, int32_t y);
        void Draw(Trel::GraphicsContext* gc) override;
        void Load() override;
        // Adds a quad for cell (column, row); false when the batch is full.
        bool AddQuad(IconBatch* batch, int column, int row, int rotation, const float rect[4]);
        // The batch of a texture, made when new; null when the tile has no room for it.
        IconBatch* BatchFor(int texture);

        uint8_t occupied[16][16] = {};
        int32_t lastDrawn = 0;
        std::vector<std::unique_ptr<IconBatch>> batches;

    private:
        // The icon of a name: its batch and rectangle; null for none.
        IconBatch* iconOf(const char* name, float rect[4]);
        MapHeightBlock heights_;
    };

    IconMapRenderer(MapSupercellLoader loader, MapIconLookup lookup) : loader(loader), lookup(lookup) {}
    void Render(SuperCellMapView* view, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    SuperCellMapView::Renderer::SuperCell* CreateSuperCell(int32_t x, int32_t y) override;

    MapSupercellLoader loader;
    MapIconLookup lookup;
};

// The corners of the 16 x 16 cells: grid point (column, row) at (column / 16, row / 16).
const float (*mapIconGrid())[17][2];
// Removes the loaded tiles last drawn more than 30 s before now.
void mapExpireTiles(SuperCellMapView::Renderer* renderer, int32_t now);

// The offline scenario's picture of its terrain ("map0.dds"), around the world origin.
class ScenarioMapRenderer : public SuperCellMapView::Renderer {
public:
    class SuperCell : public SuperCellMapView::Renderer::SuperCell {
    public:
        SuperCell(ScenarioMapRenderer* owner, int32_t x, int32_t y) : SuperCellMapView::Renderer::SuperCell(owner, x, y) {}
        void Draw(Trel::GraphicsContext* gc) override;
        void Load() override {}

        int32_t texture = -1;
        int32_t lastDrawn = 0;
    };

    void Render(SuperCellMapView* view, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    SuperCellMapView::Renderer::SuperCell* CreateSuperCell(int32_t x, int32_t y) override;
};
