#pragma once
// The front-line layer: every pixel of the visible region takes the colour of the side of its
// nearest anchor (control points and open fire bases) within a reach, laid translucently over the
// map, so that the boundary between the blue and the red ground is the front. The partition is
// drawn on the graphics card into an off-screen target when the visible range changes and reused
// every frame. Main thread only.
#include "map/mapview.h"

#include <cstdint>
#include <memory>
#include <vector>

class oglRenderTarget;
namespace StratDB {
class StratObject;
}

class FrontLines : public SuperCellMapView::Renderer {
public:
    struct Anchor {
        int32_t x, y; // world units
        int32_t side;
    };
    static constexpr int kVertexBytes = 40;
    static constexpr int kAnchorBytes = 4 * kVertexBytes;

    FrontLines();
    ~FrontLines() override;
    void Render(SuperCellMapView* view, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    SuperCell* CreateSuperCell(int32_t, int32_t) override { return nullptr; }

    // "showfrontlines" switches the layer; other names are ignored.
    void SetFilter(const char* name, const char* value);
    // Takes a visible supercell range: origin, extent and radii, and dirty when it changed.
    void SetRange(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // The overlay's alpha at a map scale: near at 1, far from 29.
    float OverlayAlpha(float scale) const;
    // The control points of sides 1 and 2 but bridges, each followed by its open fire bases.
    void CollectAnchors(const std::vector<StratDB::StratObject*>& controlPoints);
    // Four vertices per anchor in target pixels; blue for the viewer's side, red for the other.
    // With no anchors the data stays as it was.
    void BuildVertexData(int viewerSide);
    // Draws the territory of these control points into the target (cleared first); false when
    // nothing could be drawn there.
    bool Redraw(const std::vector<StratDB::StratObject*>& controlPoints);
    // The viewer's side from the selected persona's country.
    static int ViewerSide();

    std::vector<Anchor> anchors;
    std::vector<float> vertexData;
    int32_t anchorCount = 0;
    int32_t radiusFactor = 2;
    int32_t targetSize = 2048;
    float minRadius = 4, maxRadius = 15;
    bool dirty = true;
    int32_t lastRange[4] = {0, 0, -1, -1};
    int32_t originX = 0, originY = 0, extent = 0;
    float alphaNear = 0.04f, alphaFar = 0.35f;
    bool show = true;
    // Territory redraws since construction (tests and the log).
    int redraws = 0;

    oglRenderTarget* Target() const;

private:
    void uploadVertices();

    // The render target and the vertex buffer.
    struct Gl;
    std::unique_ptr<Gl> gl_;
    int part_ = -1;
    size_t loadedAtRedraw_ = 0;
    bool rangeChanged_ = false;
    bool toldNoProgram_ = false;
    int primitive_ = -1;
};
