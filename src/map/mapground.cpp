// The ground layers: the icon mosaic read from the supercell files and the scenario's picture.
#include "map/mapground.h"

#include "core/dbg.h"
#include "render/loadtexture.h"
#include "script/scenario.h"
#include "trel/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Fills and draws the tiles of the ground layers: icon mosaics, the scenario's picture, the
// theatre picture and height contours. In each case a renderer's CreateSuperCell makes a tile for
// a supercell, Load or the creation itself fills it and marks it loaded, and Draw places it
// through the owner's lastView. Icon and contour tiles read supercell data through the renderer's
// loader, with the icon tiles sharing one scratch block. Icon and picture tiles stamp lastDrawn
// when drawn, and mapExpireTiles drops those left undrawn for longer than this limit.
constexpr int32_t kExpiryMs = 30000;

// The one object block every icon tile loads through: the tiles keep only their batches.
MapObjectBlock& scratchBlock()
{
    // Shared by all icon tiles and overwritten by each load, so two of them must not load at the
    // same time and no pointer into the block may be kept afterwards. It is created on first use
    // and never freed.
    static auto* block = new MapObjectBlock;
    return *block;
}

float worldOf(uint32_t bits)
{
    // Copies the bits instead of converting the number: 0x3F800000 gives 1.0. Damaged data can
    // yield infinity or NaN, which the caller has to test for.
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

// The icon of a height at a cell's centre.
const char* heightIcon(int height)
{
    // The limits are exclusive: 201 gives "clear1" while 200 gives "farms1", and 0 or less is
    // water.
    if (height > 3000)
        return "icy1";
    if (height > 1000)
        return "rocky1";
    if (height > 500)
        return "forest1";
    if (height > 200)
        return "clear1";
    if (height > 20)
        return "farms1";
    if (height > 0)
        return "dunes1";
    return "water1";
}

} // namespace

const float (*mapIconGrid())[17][2]
{
    // 16 cells need 17 corner lines, hence 17 by 17 points. Values are fractions of a supercell,
    // column first: grid[8][4] is (0.5, 0.25), and index 16 is the edge shared with the next
    // supercell.
    static float grid[17][17][2];
    static bool made = false;
    if (!made) {
        for (int c = 0; c < 17; ++c)
            for (int r = 0; r < 17; ++r) {
                grid[c][r][0] = float(c) / 16;
                grid[c][r][1] = float(r) / 16;
            }
        made = true;
    }
    return grid;
}

void mapExpireTiles(SuperCellMapView::Renderer* renderer, int32_t now)
{
    for (auto it = renderer->tiles.begin(); it != renderer->tiles.end();) {
        int32_t last = 0;
        bool drawnKind = false;
        if (auto* icon = dynamic_cast<IconMapRenderer::SuperCell*>(it->second.get()))
            last = icon->lastDrawn, drawnKind = true;
        else if (auto* picture = dynamic_cast<ScenarioMapRenderer::SuperCell*>(it->second.get()))
            last = picture->lastDrawn, drawnKind = true;
        // A tile still loading is kept, since its Load may be writing to it. Tiles of other
        // classes are kept as well. One drawn exactly 30000 ago stays, one at 30001 goes.
        if (drawnKind && it->second->loaded.load() && now - last > kExpiryMs)
            it = renderer->tiles.erase(it);
        else
            ++it;
    }
}

// ---- icon tiles -------------------------------------------------------------------------------

IconMapRenderer::SuperCell::SuperCell(IconMapRenderer* o, int32_t x, int32_t y) : SuperCellMapView::Renderer::SuperCell(o, x, y)
{
    // If nothing fills the heights they read as 0, and Load then shows water.
    memset(&heights_, 0, sizeof heights_);
}

// Keeps one batch per texture so that Draw binds each texture once. When the limit is reached a
// new texture gets null and its icons are left out, while known textures still work. Batches are
// held by pointer, so growing the list does not move them.
IconBatch* IconMapRenderer::SuperCell::BatchFor(int texture)
{
    for (auto& b : batches)
        if (b->texture == texture)
            return b.get();
    if (int(batches.size()) >= kMaxBatches)
        return nullptr;
    batches.push_back(std::make_unique<IconBatch>());
    batches.back()->texture = texture;
    batches.back()->owner = static_cast<IconMapRenderer*>(owner);
    return batches.back().get();
}

// The lookup fills rect with the icon's place in its texture. A null result means there is no such
// icon or no batch left, and rect must then not be used.
IconBatch* IconMapRenderer::SuperCell::iconOf(const char* name, float rect[4])
{
    auto* renderer = static_cast<IconMapRenderer*>(owner);
    if (!name || !*name || !renderer->lookup)
        return nullptr;
    const int texture = renderer->lookup(name, rect);
    return texture < 0 ? nullptr : BatchFor(texture);
}

// Appends one cell as four corners. Column and row must lie in 0 to 15, because the far corner
// reads index + 1 in the 17-point grid. The geometry stays put; rotation shifts which texture
// corner each point takes, so with rotation 1 the first point gets the second corner's
// coordinates.
bool IconMapRenderer::SuperCell::AddQuad(IconBatch* batch, int column, int row, int rotation, const float rect[4])
{
    // Room for all four corners is required: the last quad fits when the count is the maximum less
    // 4.
    if (!batch || batch->vertexCount >= IconBatch::kMaxVertices - 3)
        return false;
    const auto* grid = mapIconGrid();
    const int corners[4][2] = {{column, row + 1}, {column, row}, {column + 1, row}, {column + 1, row + 1}};
    const float uv[4][2] = {{rect[0], rect[3]}, {rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]}};
    for (int i = 0; i < 4; ++i) {
        const int v = batch->vertexCount + i;
        batch->positions[v][0] = grid[corners[i][0]][corners[i][1]][0];
        batch->positions[v][1] = grid[corners[i][0]][corners[i][1]][1];
        batch->texcoords[v][0] = uv[(i + rotation) & 3][0];
        batch->texcoords[v][1] = uv[(i + rotation) & 3][1];
    }
    batch->vertexCount += 4;
    return true;
}

void IconMapRenderer::SuperCell::Load()
{
    if (loaded.load())
        return;
    auto* renderer = static_cast<IconMapRenderer*>(owner);
    MapObjectBlock& block = scratchBlock();
    if (renderer->loader)
        renderer->loader(sx, sy, &heights_, &block);
    else
        memset(&block, 0, sizeof block);
    // Counts come from a file, so this one and the two below are clamped to the array sizes before
    // they serve as loop bounds.
    const int names = std::clamp<int>(block.textureCount, 0, SDM_MAX_TEXTURES);
    float rect[4];
    if (names > 0) {
        // "null1.bmp" marks an empty cell. Its index differs from file to file, so it is searched
        // for; -1 means this file has none.
        int null1 = -1;
        for (int i = 0; i < names && null1 < 0; ++i)
            if (strcmp(block.textures[i], "null1.bmp") == 0)
                null1 = i;
        // The texture map is the edit list; cells past its count are empty.
        const int entries = std::clamp<int>(block.editCount, 0, 256);
        for (int e = 0; e < entries; ++e) {
            const int texture = block.edits[e].d;
            // A byte past the names is a damaged file: that cell stays empty.
            if (texture == null1 || texture >= names)
                continue;
            // Entries run row by row: entry 35 is row 2, column 3.
            const int row = e / 16, column = e % 16;
            if (IconBatch* batch = iconOf(block.textures[texture], rect)) {
                AddQuad(batch, column, row, block.edits[e].e & 3, rect);
                // Marks the cell as taken by the ground, so the objects below cannot cover it.
                occupied[column][row] = 1;
            }
        }
        const int objects = std::clamp<int>(block.objectCount, 0, SDM_MAX_OBJECTS);
        for (int i = 0; i < objects; ++i) {
            const SdmObject& o = block.objects[i];
            const float x = worldOf(o.values[0]), y = worldOf(o.values[1]);
            // Has to come before the range test: a NaN compares false with 16 and would get
            // through to the conversion to int.
            if (!std::isfinite(x) || !std::isfinite(y))
                continue;
            IconBatch* batch = iconOf(o.name, rect);
            if (!batch)
                continue;
            // A supercell is 12800 world units wide and a cell 800. In supercell 18, x 232800 lies
            // 2400 past the edge 230400, which is column 3.
            const double cx = std::fabs(std::trunc((double(x) - double(sx) * 12800.0) / 800.0));
            const double cy = std::fabs(std::trunc((double(y) - double(sy) * 12800.0) / 800.0));
            // Tested while still a double, because converting a value too large for int is
            // undefined.
            if (cx >= 16 || cy >= 16)
                continue;
            const int column = int(cx), row = int(cy);
            // The first object in a cell wins; later ones there are skipped.
            if (occupied[column][row])
                continue;
            AddQuad(batch, column, row, (o.bytes[1] >> 1) & 3, rect);
            occupied[column][row] = 1;
        }
    } else {
        // No texture names (no file): the ground by height.
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j) {
                // Heights form 33 by 33 posts, two per cell, whose rows run against i. Cell (0, 0)
                // has its centre at row 31, column 1, which is post 1024. The posts start at
                // values[1], hence the added 1 below.
                const int post = (31 - 2 * i) * 33 + (2 * j + 1);
                if (IconBatch* batch = iconOf(heightIcon(heights_.values[1 + post]), rect))
                    AddQuad(batch, j, i, j & 3, rect);
                occupied[j][i] = 1;
            }
    }
    // Comes last, since Draw leaves a tile alone until it is marked loaded and the batches must be
    // complete by then.
    finishLoad();
}

void IconMapRenderer::SuperCell::Draw(Trel::GraphicsContext* gc)
{
    if (!loaded.load() || !gc)
        return;
    SuperCellMapView* view = owner ? owner->lastView : nullptr;
    if (!view)
        return;
    gc->EnableTexturing();
    for (const auto& b : batches) {
        if (b->vertexCount == 0 || b->texture < 0)
            continue;
        gc->BindTexture(b->texture);
        for (int q = 0; q + 3 < b->vertexCount; q += 4) {
            Trel::Point quad[4];
            // Corners are converted anew on each draw, so stored quads stay valid when the map is
            // moved or zoomed.
            for (int i = 0; i < 4; ++i)
                view->MapToView(float(sx) + b->positions[q + i][0], float(sy) + b->positions[q + i][1], &quad[i].x, &quad[i].y);
            gc->DrawQuad(quad, &b->texcoords[q]);
        }
    }
    lastDrawn = mapClock();
}

void IconMapRenderer::Render(SuperCellMapView* view, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    Renderer::Render(view, x0, y0, x1, y1);
    // Runs after the base class has drawn, so tiles visible in this pass carry a fresh time and
    // survive.
    mapExpireTiles(this, mapClock());
}

SuperCellMapView::Renderer::SuperCell* IconMapRenderer::CreateSuperCell(int32_t x, int32_t y)
{
    return new SuperCell(this, x, y);
}

// ---- the scenario's picture -------------------------------------------------------------------

void ScenarioMapRenderer::SuperCell::Draw(Trel::GraphicsContext* gc)
{
    SuperCellMapView* view = owner ? owner->lastView : nullptr;
    if (texture == -1 || !gc || !view)
        return;
    // 64 units at 1/1024: the picture spans 1/16 supercell centred on the world origin.
    view->DrawMapRect(texture, -1.0f / 32, -1.0f / 32, 1.0f / 16, 1.0f / 16);
    lastDrawn = mapClock();
}

void ScenarioMapRenderer::Render(SuperCellMapView* view, int32_t, int32_t, int32_t, int32_t)
{
    // The visible range is ignored. A fixed range around the origin is asked for, so the one tile
    // at (1, 1) is requested wherever the map stands.
    Renderer::Render(view, -1, -1, 1, 1);
    mapExpireTiles(this, mapClock());
}

SuperCellMapView::Renderer::SuperCell* ScenarioMapRenderer::CreateSuperCell(int32_t x, int32_t y)
{
    // The key (1, 1) is merely the slot of the single picture; Draw places it around the origin.
    // Other keys get no tile.
    if (x != 1 || y != 1)
        return nullptr;
    auto* tile = new SuperCell(this, x, y);
    const std::string path = scenResolveTerrainPath(ScenarioManager::GetInstance(), "map0.dds", 0);
    tile->texture = loadTextureByName(path, 16, 0);
    // Draw tests for exactly -1, so every failure code is brought to that value.
    if (tile->texture < 0)
        tile->texture = -1;
    // The texture was loaded right here, so the tile is marked finished at once and needs no
    // separate Load.
    tile->loaded.exchange(1);
    tile->loading.exchange(0);
    return tile;
}

// ---- the theatre picture's grid ---------------------------------------------------------------

MapTextureRenderer::~MapTextureRenderer()
{
    grid_.clear();
    tiles.clear();
}

// Existing tiles carry columns and rows of the old grid, so both stores are emptied. Negative
// sizes become 0, and such a grid yields no tiles.
void MapTextureRenderer::SetGridSize(int columns, int rows)
{
    columns_ = std::max(columns, 0);
    rows_ = std::max(rows, 0);
    grid_.clear();
    tiles.clear();
}

void MapTextureRenderer::Render(SuperCellMapView* view, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // Gives each pass a new number before any tile is drawn; the tiles compare it with drawnAt.
    ++counter_;
    Renderer::Render(view, x0, y0, x1, y1);
}

SuperCellMapView::Renderer::SuperCell* MapTextureRenderer::CreateSuperCell(int32_t x, int32_t y)
{
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!(cellW_ > 0) || !(cellH_ > 0))
        return nullptr;
    // Many supercells fall into one grid cell. With origin (-26, 210) and cells of 64, supercell
    // (10, 240) gives 36/64 and 30/64, so column 0, row 0; x 38 gives 1 and is outside a grid of
    // one column.
    const double c = std::trunc((double(x) - originX_) / cellW_), r = std::trunc((double(y) - originY_) / cellH_);
    if (c < 0 || c >= columns_ || r < 0 || r >= rows_)
        return nullptr;
    if (grid_.empty())
        grid_.resize(size_t(columns_) * size_t(rows_));
    const int column = int(c), row = int(r);
    Trel::ref_ptr<SuperCell>& slot = grid_[size_t(row) * size_t(columns_) + size_t(column)];
    // The tile is placed at the cell's own corner, not at the supercell asked for, so it is the
    // same whichever key comes first. grid_ keeps a reference, which lets later keys find it.
    if (!slot)
        slot = new SuperCell(this, int32_t(column * cellW_ + originX_), int32_t(row * cellH_ + originY_), column, row);
    return slot.get();
}

void MapTextureRenderer::SuperCell::Load()
{
    if (loaded.load())
        return;
    auto* r = static_cast<MapTextureRenderer*>(owner);
    texture = r->texture_ ? r->texture_(column, row) : -1;
    finishLoad();
}

void MapTextureRenderer::SuperCell::Draw(Trel::GraphicsContext* gc)
{
    auto* r = static_cast<MapTextureRenderer*>(owner);
    SuperCellMapView* view = r->lastView;
    // Every key of the cell holds this tile: it draws once per Render.
    if (!loaded.load() || drawnAt == r->counter_ || !gc || !view)
        return;
    drawnAt = r->counter_;
    view->DrawMapRect(texture, float(sx), float(sy), float(r->cellW_), float(r->cellH_));
}

// ---- contours ---------------------------------------------------------------------------------

SuperCellMapView::Renderer::SuperCell* TopoMapRenderer::CreateSuperCell(int32_t x, int32_t y)
{
    return new ContourSuperCell(this, x, y);
}

// Cuts the 33 by 33 height posts into triangles and adds one segment for each level crossing a
// triangle's inside. Coordinates are fractions of the supercell; out is appended to, not cleared.
void TopoMapRenderer::Contour(const int16_t* grid, std::vector<ContourSegment>& out) const
{
    // A spacing of zero, below zero or not finite would give no usable levels, so 100 is taken.
    const float step = std::isfinite(spacing) && spacing > 0 ? spacing : 100.0f;
    struct V {
        float x, y, h;
    };
    auto at = [&](int column, int band) {
        // Band b's lower edge is grid row 32 - b.
        return V{float(column) / 32, float(band) / 32, float(grid[(32 - band) * 33 + column])};
    };
    bool full = false;
    auto triangle = [&](V a, V b, V c) {
        // Three swaps sort the corners by height, so a is the lowest, b the middle and c the
        // highest.
        if (b.h < a.h)
            std::swap(a, b);
        if (c.h < b.h)
            std::swap(b, c);
        if (b.h < a.h)
            std::swap(a, b);
        // The level at or below the lowest corner, counted from first. With first 0, step 100 and
        // heights 120, 180 and 340 it is 100, which misses the triangle; 200 and 300 then cut it.
        const float start = std::floor((a.h - first) / step) * step + first;
        const float top = std::min(last, c.h);
        for (float e = std::max(first, start); e <= top; ) {
            ContourSegment s{e, 0, 0, 0, 0};
            bool hit = true;
            // The strict comparisons also keep the divisors below from being zero, and a flat
            // triangle gives no line.
            if (a.h < e && e < b.h) {
                const float t = (e - b.h) / (a.h - b.h), u = (e - c.h) / (a.h - c.h);
                s.x1 = b.x + (a.x - b.x) * t, s.y1 = b.y + (a.y - b.y) * t;
                s.x2 = c.x + (a.x - c.x) * u, s.y2 = c.y + (a.y - c.y) * u;
            } else if (b.h < e && e < c.h) {
                // For heights 120, 180 and 340 and level 200, t is 20/160 = 0.125 of the way from
                // b to c and u is 80/220, about 0.36, from a to c.
                const float t = (e - b.h) / (c.h - b.h), u = (e - a.h) / (c.h - a.h);
                s.x1 = b.x + (c.x - b.x) * t, s.y1 = b.y + (c.y - b.y) * t;
                s.x2 = a.x + (c.x - a.x) * u, s.y2 = a.y + (c.y - a.y) * u;
            } else {
                hit = false;
            }
            if (hit) {
                if (out.size() >= kMaxSegments) {
                    full = true;
                    return;
                }
                out.push_back(s);
            }
            const float next = e + step;
            // At level 100000 floats lie about 0.008 apart, so a step of 0.001 would leave e
            // unchanged and the loop would not end.
            if (!(next > e))
                return; // the spacing is lost in the level's precision
            e = next;
        }
    };
    for (int band = 0; band < 32 && !full; ++band)
        for (int i = 0; i < 32 && !full; ++i) {
            const V v00 = at(i, band), v10 = at(i + 1, band), v01 = at(i, band + 1), v11 = at(i + 1, band + 1);
            // The diagonal alternates like a chessboard: even squares are split from v00 to v11,
            // odd ones from v10 to v01.
            if ((i + band) & 1) {
                triangle(v10, v00, v01);
                triangle(v10, v01, v11);
            } else {
                triangle(v00, v01, v11);
                triangle(v00, v11, v10);
            }
        }
    if (full)
        dbgPrintf("Contours of a supercell stop at %zu segments (spacing %g)", kMaxSegments, double(step));
}

void TopoMapRenderer::ContourSuperCell::Load()
{
    if (loaded.load())
        return;
    auto* r = static_cast<TopoMapRenderer*>(owner);
    MapHeightBlock heights;
    // With no loader the ground is flat at 0 and the tile ends up without contours.
    memset(&heights, 0, sizeof heights);
    if (r->loader)
        r->loader(sx, sy, &heights, nullptr);
    segments.clear();
    r->Contour(heights.values + 1, segments);
    finishLoad();
}

void TopoMapRenderer::ContourSuperCell::Draw(Trel::GraphicsContext* gc)
{
    SuperCellMapView* view = owner ? owner->lastView : nullptr;
    if (!loaded.load() || !gc || !view || segments.empty())
        return;
    gc->DisableTexturing();
    gc->SetColor(0, 0, 0, 1);
    for (const ContourSegment& s : segments) {
        Trel::Point line[2];
        view->MapToView(float(sx) + s.x1, float(sy) + s.y1, &line[0].x, &line[0].y);
        view->MapToView(float(sx) + s.x2, float(sy) + s.y2, &line[1].x, &line[1].y);
        gc->DrawPolyline(2, line, false);
    }
    // The colour stays set in the context, so white is restored for whatever draws next.
    gc->SetColor(1, 1, 1, 1);
}
