// Grass types and cards: the bitmap and clump layouts, the card geometry shared by types and by
// patches with cards of their own, the choice of each card's size and atlas cell, the atlas
// corners and the per-type ray queries. Layouts draw from the shared Mersenne Twister in a fixed
// order, so equal data gives equal meshes.
#include "vegetation/grass.h"

#include "app/gmlp.h"
#include "app/pi.h"
#include "core/dbg.h"
#include "core/mtrand.h"
#include "core/sfhash.h"
#include "phys/physspace.h"
#include "render/ogl.h"
#include "render/loadtexture.h"
#include "render/ogl_load.h"
#include "render/vertexbuffer.h"

#include <GL/glew.h>
#include <ode/ode.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// Takes ownership of the finished type.
void grassRegisterType(std::unique_ptr<GrassType> type);
const std::map<std::string, std::unique_ptr<GrassType>>& grassTypes();

namespace {

constexpr float kAtlasEpsilon = 1.0f / 1024.0f;
constexpr float kDegree = 0.017453f; // a little below pi / 180, as the layouts were made with
constexpr float kQuarterTurn = 1.5707964f;

// Cell scales of the bitmap extents; cells 4 and 12 are small while the field types load.
float g_cellScale[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// Height offsets of pure red, green, blue and white pixels.
float g_offsetRed = 0.25f, g_offsetGreen = 0.35f, g_offsetBlue = 0.0f, g_offsetWhite = 0.0f;
// Bitmaps loaded but not yet freed. An index leaves the list once its type is built; one whose
// build stopped early stays for grassReleaseTextures.
std::vector<int> g_bitmapTextures;

// Hashes the raw bytes of the coordinates, so the same point always makes the same choice and the
// slightest change in it can make another.
uint32_t pointHash(const double point[3])
{
    double p[3] = {point[0], point[1], point[2]};
    return sfHash(p, sizeof p);
}

// 12 is listed but never chosen: the modulus is one short of the list.
constexpr int kFieldCells[6] = {4, 8, 9, 10, 11, 12};
constexpr int kObjectCells[5] = {0, 8, 9, 10, 11};
constexpr int kClutterCells[7] = {1, 2, 12, 3, 4, 5, 7};

float cellSize(int cell)
{
    if (cell == 0)
        return 0.5f;
    if (cell == 4 || cell == 12)
        return 0.35f;
    return 1.0f;
}

struct Corner {
    float x, y, z;
};

// Turns the corners about the z axis in place, so calls add up. Both old values are read before
// either is written.
void rotate(Corner c[4], float angle)
{
    const float cs = std::cos(angle), sn = std::sin(angle);
    for (int k = 0; k < 4; ++k) {
        const float x = c[k].x, y = c[k].y;
        c[k].x = cs * x + sn * y;
        c[k].y = cs * y - sn * x;
    }
}

// The card's corners, turned, for each quad of the card mode; emits (corner, base + k) per vertex.
template <class Emit>
void cardQuads(const double point[3], float w, float base, Emit emit)
{
    // A square of side w standing on the point, with z from -w to 0. The corner order matches
    // grassAtlasUv: left at -w, left at 0, right at 0, right at -w.
    Corner c[4] = {{-w / 2, 0, -w}, {-w / 2, 0, 0}, {w / 2, 0, 0}, {w / 2, 0, -w}};
    // Drawn once per card in either mode, after the draws that chose its size, so moving it would
    // change the layouts.
    const float angle = float(mtRandom() % 361u) * kDegree;
    rotate(c, angle);
    const int quads = grassCardMode();
    for (int q = 0; q < quads; ++q) {
        // The second quad crosses the first at a right angle. It reuses the same four corner
        // numbers and so shows the same atlas cell.
        if (q == 1)
            rotate(c, kQuarterTurn);
        for (int k = 0; k < 4; ++k)
            emit(float(point[0]) + c[k].x, float(point[1]) + c[k].y, float(point[2]) + c[k].z, base + float(k));
    }
}

int bitsSet(uint32_t m) { return std::popcount(m); }
// Zero for an empty mask, where counting trailing zeros would give 32 and sort it last.
int lowestBit(uint32_t m) { return m ? std::countr_zero(m) : 0; }

// Fits a byte to its mask's width and place: 255 under 0xF800 becomes 31, shifted up by 11 to
// 0xF800. An empty mask contributes nothing.
uint32_t channel(uint8_t byte, uint32_t mask)
{
    if (!mask)
        return 0;
    const int right = std::max(0, 8 - bitsSet(mask));
    return uint32_t((uint64_t(byte >> right) << lowestBit(mask)) & 0xFFFFFFFFu);
}

// Uploads the type's vertices as a part of the renderer's shared buffer. Without a renderer, a
// buffer or vertices, the mesh fields stay as they were.
void addMesh(GrassType* type)
{
    ArboraGrassDeprecated* r = grassGetRenderer();
    if (!r || !r->vertexBuffer || type->vertices.empty())
        return;
    oglVertexBuffer* vb = r->vertexBuffer.get();
    const int part = vb->addPart(type->vertices.data(), type->vertices.size() * sizeof(float));
    // A vertex is five floats, 20 bytes: the position with the atlas corner as fourth component,
    // then the shade at byte 16.
    vb->setAttribute(oglVertexBuffer::SLOT_VERTEX, 4, GL_FLOAT, 20, 0, part);
    vb->setAttribute(oglVertexBuffer::SLOT_TEXCOORD0, 1, GL_FLOAT, 20, 16, part);
    type->meshPart = part;
    type->meshPrimitive = vb->addDrawElements16(GL_TRIANGLES, int(type->indices.size()), type->indices.data(), part);
}

// Uploads and measures the type before registering it, since the pointer is empty after the move.
// An extent of 10 gives a radius of 14.25, a little over the exact 14.14.
void finishType(std::unique_ptr<GrassType> type, float maxExtent)
{
    addMesh(type.get());
    type->radius = approxSqrt(2.0f * maxExtent * maxExtent);
    type->nameHash = sfHashName(type->name.c_str());
    grassRegisterType(std::move(type));
}

} // namespace

// Affects only the extent, and so the radius, of bitmap types walked after the call; card sizes do
// not use it. Cells outside 0 to 15 are ignored.
void grassSetCellScale(int cell, float scale)
{
    if (cell >= 0 && cell < 16)
        g_cellScale[cell] = scale;
}

// Like the cell scales, these enter the extent that grassWalkBitmap computes, not the cards'
// positions, and count only for later walks.
void grassSetColourOffsets(float red, float green, float blue, float white)
{
    g_offsetRed = red;
    g_offsetGreen = green;
    g_offsetBlue = blue;
    g_offsetWhite = white;
}

// Halves the float's bit pattern as measured from that of 1.0, which roughly halves the exponent:
// 4 gives exactly 2, 2 gives 1.5. For normal positive values the result is never below the true
// root and at most about 6 percent above it, so radii made from it don't come out short. Zero
// gives a tiny positive number.
float approxSqrt(float v)
{
    const int32_t b = std::bit_cast<int32_t>(v);
    return std::bit_cast<float>(((b - 0x3F800000) >> 1) + 0x3F800000);
}

// Picks the cell from the point's hash and the width from the kind; an unknown kind gets cell 8
// and the plain factor. The card builders read only the width in out[0] and the first corner
// number in out[3].
void chooseCardNormal(float out[4], int kind, const double point[3], float factor)
{
    const uint32_t h = pointHash(point);
    int cell = 8;
    float w = factor;
    if (kind == GRASS_KIND_FIELD) {
        cell = kFieldCells[h % 5];
        w = cellSize(cell) * 2.8f * factor;
    } else if (kind == GRASS_KIND_OBJECT) {
        cell = kObjectCells[h % 4];
        w = 1.25f * factor;
    } else if (kind == GRASS_KIND_CLUTTER) {
        // Only clutter draws here, so the kind affects the numbers that later cards get.
        const float r = mtRandomFloat();
        // Most points get cell 1 or 2 by the hash's lowest bit. One remainder in 128 uses the
        // longer list: a hash of 130 gives 130 % 6 = 4, which is cell 4.
        cell = h % 128 == 2 ? kClutterCells[h % 6] : kClutterCells[h % 2];
        // Equals (1 - 0.4r) times the factor, so a draw of 0.5 gives 0.8.
        w = (0.8f - (0.4f * r - 0.2f)) * factor;
    }
    out[0] = w;
    out[1] = 0;
    out[2] = float(gmlpFrameTime);
    out[3] = float(4 * cell);
}

// Reseeds from the point, so a card looks the same whatever was drawn before it. The new sequence
// also carries on into the caller: in a type layout, the next card's place follows from this
// card's point.
void chooseCardScenario(float out[4], int kind, const double point[3], float factor, int cell)
{
    mtSeed(pointHash(point));
    // -1 asks for a drawn cell: 0 to 3 for clutter, 4 to 7 for other kinds.
    if (cell == -1) {
        static constexpr int kLow[4] = {0, 1, 2, 3}, kHigh[4] = {4, 5, 6, 7};
        const int* list = kind == GRASS_KIND_CLUTTER ? kLow : kHigh;
        cell = list[mtRandom() % 4u];
    }
    // Keeps the corner numbers within the atlas table's 64 entries: cell 15 starts at 60 and ends
    // at 63.
    cell = std::clamp(cell, 0, 15);
    float w = factor;
    if (kind != GRASS_KIND_OBJECT)
        w = (0.9f + std::bit_cast<float>(0x3DCCCCD0u) * mtRandomFloat()) * factor;
    // The builders don't read this angle, but the draw moves the sequence on, so the turn made in
    // cardQuads depends on it.
    const float a = mtRandomFloat() * 3.1415927f;
    out[0] = w;
    out[1] = a;
    out[2] = 0;
    out[3] = float(4 * cell);
}

namespace {

// Outside scenarios the requested cell has no effect; the point's hash decides.
void chooseCard(float out[4], int kind, const double point[3], float factor, int cell)
{
    if (grassScenarioMode())
        chooseCardScenario(out, kind, point, factor, cell);
    else
        chooseCardNormal(out, kind, point, factor);
}

} // namespace

// Appends one card to the type's mesh and returns false once the vertex limit is reached. The
// check comes before the choice, so a refused card draws no random numbers. The caller keeps the
// type's positions and card count in step with the result.
bool buildTypeCard(GrassType* type, const double point[3], float factor, int cell, float shade)
{
    if (!type)
        return false;
    const int wanted = 4 * grassCardMode();
    if (type->vertexCount + wanted > GRASS_MAX_VERTICES) {
        // The flag makes the message appear once per type.
        if (!type->full)
            dbgMessage(DBG_RENDER | DBG_ERROR, 1, "grass type %s: no more cards past %d vertices", type->name.c_str(),
                       GRASS_MAX_VERTICES);
        type->full = true;
        return false;
    }
    float choice[4];
    chooseCard(choice, type->kind, point, factor, cell);
    int k = 0;
    cardQuads(point, choice[0], choice[3], [&](float x, float y, float z, float corner) {
        type->vertices.insert(type->vertices.end(), {x, y, z, corner, shade});
        // After each fourth corner the quad becomes two triangles. The count still excludes these
        // corners, so it is the first one's index: the second quad gives 4, 5, 6 and 4, 6, 7.
        if (++k % 4 == 0) {
            const uint16_t n = uint16_t(type->vertexCount);
            type->indices.insert(type->indices.end(), {n, uint16_t(n + 1), uint16_t(n + 2), n, uint16_t(n + 2),
                                                       uint16_t(n + 3)});
            type->vertexCount += 4;
        }
    });
    return true;
}

// The same card for a patch with its own mesh, stored relative to nothing but the given point. A
// vertex has six floats here, the last always 0, and the vertex count is derived from the array's
// size instead of being kept apart.
bool buildPatchCard(GrassPatch* patch, const double point[3], float factor, int cell, float shade)
{
    if (!patch)
        return false;
    const size_t vertices = patch->cards.size() / 6;
    const size_t cards = vertices / (4 * size_t(grassCardMode()));
    // Two limits apply: the number of cards, and the number of vertices, which depends on the card
    // mode.
    if (cards >= size_t(GRASS_MAX_PATCH_CARDS) || vertices + 4 * size_t(grassCardMode()) > size_t(GRASS_MAX_VERTICES)) {
        if (!patch->full)
            dbgMessage(DBG_RENDER | DBG_ERROR, 1, "grass patch %08x: no more cards past %d", patch->key,
                       GRASS_MAX_PATCH_CARDS);
        patch->full = true;
        return false;
    }
    float choice[4];
    chooseCard(choice, patch->kind, point, factor, cell);
    int k = 0;
    cardQuads(point, choice[0], choice[3], [&](float x, float y, float z, float corner) {
        patch->cards.insert(patch->cards.end(), {x, y, z, corner, shade, 0.0f});
        if (++k % 4 == 0) {
            // The four corners are already stored, so their first index is four back: 48 floats
            // are 8 vertices, and the quad starts at 4.
            const uint16_t n = uint16_t(patch->cards.size() / 6 - 4);
            patch->indices.insert(patch->indices.end(), {n, uint16_t(n + 1), uint16_t(n + 2), n, uint16_t(n + 2),
                                                         uint16_t(n + 3)});
        }
    });
    return true;
}

// Fills 64 u, v pairs, four for each cell of a 4 x 4 atlas, indexed by the corner number in the
// vertices. Cell 5 owns corners 20 to 23 and starts at u 0.25, v 0.25 plus the epsilon. The
// epsilon shifts top and bottom alike, so a cell keeps its height.
void grassAtlasUv(float out[128])
{
    for (int c = 0; c < 16; ++c) {
        const float uL = float(c % 4) / 4.0f, uR = uL + 0.25f;
        const float vT = float(c / 4) / 4.0f, vB = vT + 0.25f;
        const float corners[4][2] = {{uL, vT + kAtlasEpsilon}, {uL, vB + kAtlasEpsilon}, {uR, vB + kAtlasEpsilon},
                                     {uR, vT + kAtlasEpsilon}};
        for (int k = 0; k < 4; ++k) {
            out[2 * (4 * c + k)] = corners[k][0];
            out[2 * (4 * c + k) + 1] = corners[k][1];
        }
    }
}

// Places a card for each pixel that isn't black, until the type is full. It returns true even if
// no pixel was set, so the caller must check the card count.
bool grassWalkBitmap(const OglSurface& surface, size_t bytes, GrassType* type, float heightBase, float spacing,
                     float heightLow, float heightHigh, const std::vector<int>& cells, float* maxExtent)
{
    // Three bytes a pixel are read, so only 24-bit rows can be walked.
    if (!type || !surface.pixels || surface.bitCount != 24 || surface.width == 0 || surface.height == 0 ||
        cells.empty())
        return false;
    const uint64_t width = surface.width, height = surface.height, pitch = surface.pitch;
    // The last row needs only its pixels, not a full pitch: 10 pixels wide, 4 rows and a pitch of
    // 32 need 3 * 32 + 30 = 126 bytes.
    if (width > 65536 || height > 65536 || pitch < width * 3 || pitch * (height - 1) + width * 3 > bytes)
        return false;
    // The surface's masks in the order of its bytes: the lowest-placed mask reads the first byte.
    uint32_t masks[3] = {surface.blueMask, surface.greenMask, surface.redMask};
    std::sort(masks, masks + 3, [](uint32_t a, uint32_t b) { return lowestBit(a) < lowestBit(b); });
    mtSeed(3229);
    // Shrinks wide bitmaps to the spacing but never enlarges: width 64 with spacing 32 gives 0.5,
    // so the columns run from x 16 down to -15.5 before the jitter.
    const float scale = std::min(1.0f, spacing / float(width));
    const int halfW = int(width / 2), halfH = int(height / 2);
    float m = 0;
    for (uint64_t i = 0; i < height; ++i) {
        const uint8_t* row = surface.pixels + i * pitch;
        int c = halfW;
        for (uint64_t j = 0; j < width; ++j, --c) {
            const uint8_t* px = row + j * 3;
            const uint32_t t = channel(px[0], masks[0]) | channel(px[1], masks[1]) | channel(px[2], masks[2]);
            if (t == 0)
                continue;
            const float x = float(c) * scale + (mtRandomFloat() - 0.5f);
            const float y = float(int(i) - halfH) * scale + (mtRandomFloat() - 0.5f);
            float offset = 0;
            // Only exact pure colours have an offset; any other colour keeps 0.
            if (t == 0x0000FF)
                offset = g_offsetBlue;
            else if (t == 0x00FF00)
                offset = g_offsetGreen;
            else if (t == 0xFF0000)
                offset = g_offsetRed;
            else if (t == 0xFFFFFF)
                offset = g_offsetWhite;
            const float h = offset + heightLow + mtRandomFloat() * (heightHigh - heightLow);
            // This cell scales only the extent; the card is built with -1 and chooses its own.
            const int cell = std::clamp(cells[mtRandom() % cells.size()], 0, 15);
            const float e = std::fabs((heightBase - h) * g_cellScale[cell]) * 0.5f;
            const double point[3] = {x, y, 0};
            // A full type still goes through the draws above but takes no more cards.
            if (type->full)
                continue;
            type->positions.insert(type->positions.end(), {x, y});
            m = std::max(m, approxSqrt((e + x) * (e + x) + (e + y) * (e + y)));
            // The position was added ahead of the card, so a refused card takes its pair back;
            // placement relies on one pair per card.
            if (buildTypeCard(type, point, 1.0f, -1, 1.0f))
                ++type->cardCount;
            else
                type->positions.resize(type->positions.size() - 2);
        }
    }
    if (maxExtent)
        *maxExtent = m;
    return true;
}

void ArboraGrassDeprecated::addBitmapType(const char* path, const char* name, int kind, float heightBase,
                                          float spacing, float heightLow, float heightHigh,
                                          const std::vector<int>& cells)
{
    if (!path || !name)
        return;
    const int index = oglLoadTextureWithSampling(path, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST,
                                                 LOADTEX_KEEP_COPY);
    if (index < 0 || !oglGetTexture(index)) {
        dbgMessage(DBG_RENDER | DBG_ERROR, 1, "ERROR: %s could not be found", path);
        return;
    }
    // Listed before the steps that can return early, so the texture can still be freed at release.
    g_bitmapTextures.push_back(index);
    PiSurface surface{};
    if (!piLockTextureMemorySurface(index, 0, &surface))
        return;
    auto type = std::make_unique<GrassType>();
    type->name = name;
    type->kind = kind;
    type->width = int(surface.width);
    type->height = int(surface.height);
    float m = 0;
    const size_t bytes = size_t(surface.pitch) * surface.height;
    // A bitmap that can't be walked or holds no cards registers no type.
    if (!grassWalkBitmap(surface, bytes, type.get(), heightBase, spacing, heightLow, heightHigh, cells, &m) ||
        type->cardCount == 0)
        return;
    finishType(std::move(type), m);
    // The bitmap was only needed while its type was built.
    piMarkTextureUsed(index, 0);
    piFreeMipTextures(index);
    // Taken off the list once freed, so grassReleaseTextures doesn't free it again.
    g_bitmapTextures.erase(std::remove(g_bitmapTextures.begin(), g_bitmapTextures.end(), index),
                           g_bitmapTextures.end());
}

void ArboraGrassDeprecated::addClumpType(const char* name, int kind, float spreadX, float spreadY, float heightBias,
                                         int cardCount)
{
    if (!name || cardCount <= 0)
        return;
    mtSeed(3167);
    auto type = std::make_unique<GrassType>();
    type->name = name;
    type->kind = kind;
    float m = 0;
    for (int i = 0; i < cardCount; ++i) {
        const float x = mtRandomFloat() * 2 * spreadX - spreadX;
        const float y = mtRandomFloat() * 2 * spreadY - spreadY;
        const float e = std::fabs(0.2f * mtRandomFloat() + heightBias) * 0.5f;
        const double point[3] = {x, y, 0};
        m = std::max(m, approxSqrt((e + x) * (e + x) + (e + y) * (e + y)));
        if (!buildTypeCard(type.get(), point, 1.0f, -1, 1.0f))
            break;
        type->positions.insert(type->positions.end(), {x, y});
        ++type->cardCount;
    }
    finishType(std::move(type), m);
}

// Resets the atlas to -1 and empties the list, so a second call frees nothing.
void grassReleaseTextures()
{
    extern int g_grassAtlas;
    if (g_grassAtlas >= 0)
        oglFreeMipTextures(g_grassAtlas);
    g_grassAtlas = -1;
    for (int index : g_bitmapTextures)
        oglFreeMipTextures(index);
    g_bitmapTextures.clear();
}

// Gives each type with cards one ray per card. Types that already have a query are skipped, so it
// can run again after more types are registered.
void grassBuildTypeQueries()
{
    for (const auto& [name, type] : grassTypes()) {
        if (type->cardCount == 0 || type->query)
            continue;
        type->query = std::make_unique<colliderQuery>(nullptr, true);
        type->query->addTestGeom(reinterpret_cast<dxGeom*>(physGetObjectSpace()));
        type->query->setMaxContacts(1);
        for (int i = 0; i < type->cardCount; ++i) {
            dGeomID ray = dCreateRay(nullptr, 10000);
            // A placeholder direction; placeByRays sets each ray before running the query.
            dGeomRaySet(ray, 0, 0, 0, 0, 0, 1);
            type->query->addGeom(ray, 0, 0x1800002);
            // Maps the ray to its card's first vertex: card 5 in mode 2 stores 40. placeByRays
            // requires exactly one entry per card.
            type->rayHeight[ray] = i * 4 * grassCardMode();
        }
    }
}
