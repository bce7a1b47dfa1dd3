#pragma once
// The layers that draw the ground: the icon mosaic of the supercell files and the offline
// scenario's own picture. Main thread only.
#include "map/maplayers.h"
#include "map/mapview.h"

#include <cmath>
#include <cstdint>
#include <functional>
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

// Large pictures on a coarse grid of its own: one tile answers for every supercell of its cell.
class MapTextureRenderer : public SuperCellMapView::Renderer {
public:
    class SuperCell : public SuperCellMapView::Renderer::SuperCell {
    public:
        SuperCell(MapTextureRenderer* owner, int32_t x, int32_t y, int column, int row)
            : SuperCellMapView::Renderer::SuperCell(owner, x, y), column(column), row(row) {}
        void Draw(Trel::GraphicsContext* gc) override;
        void Load() override;

        int32_t texture = -1;
        uint32_t drawnAt = 0; // the render counter of the last draw
        int32_t column, row;
    };

    ~MapTextureRenderer() override;
    void Render(SuperCellMapView* view, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    SuperCellMapView::Renderer::SuperCell* CreateSuperCell(int32_t x, int32_t y) override;

    void SetTextureFunction(std::function<int(int column, int row)> f) { texture_ = std::move(f); }
    void SetOrigin(double x, double y) { originX_ = x, originY_ = y; }
    // Drops the grid's tiles: they are made again as they come into view.
    void SetGridSize(int columns, int rows);
    void SetCellSize(double width, double height) { cellW_ = width, cellH_ = height; }
    uint32_t RenderCount() const { return counter_; }
    double CellWidth() const { return cellW_; }
    double CellHeight() const { return cellH_; }

private:
    friend class SuperCell;
    uint32_t counter_ = 0;
    double originX_ = 0, originY_ = 0;
    int columns_ = 0, rows_ = 0;
    double cellW_ = 1, cellH_ = 1;
    std::function<int(int, int)> texture_;
    std::vector<Trel::ref_ptr<SuperCell>> grid_;
};

// One contour line piece, tile-local (0 to 1).
struct ContourSegment {
    float level, x1, y1, x2, y2;
};

// Black height contours of each supercell, worked out from its height grid once.
class TopoMapRenderer : public SuperCellMapView::Renderer {
public:
    // A tile's segments stop here: a tiny spacing would otherwise make millions.
    static constexpr size_t kMaxSegments = 65536;

    class ContourSuperCell : public SuperCellMapView::Renderer::SuperCell {
    public:
        ContourSuperCell(TopoMapRenderer* owner, int32_t x, int32_t y) : SuperCellMapView::Renderer::SuperCell(owner, x, y) {}
        void Draw(Trel::GraphicsContext* gc) override;
        void Load() override;

        std::vector<ContourSegment> segments;
    };

    explicit TopoMapRenderer(MapSupercellLoader loader) : loader(loader) {}
    SuperCellMapView::Renderer::SuperCell* CreateSuperCell(int32_t x, int32_t y) override;
    // A spacing of 0, below 0 or not finite is the default 100.
    void SetSpacing(float s) { spacing = std::isfinite(s) && s > 0 ? s : 100.0f; }
    // Contours of a 33 x 33 grid (row 32 at the tile's y = 0 edge), appended to out.
    void Contour(const int16_t* grid, std::vector<ContourSegment>& out) const;

    float first = 0, last = 10000, spacing = 100;
    MapSupercellLoader loader;
};
