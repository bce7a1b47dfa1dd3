/*
 * Rests a tile's placed objects on the ground and scatters its trees, measuring height with
 * downward rays. Cell ground objects are bent to the terrain planes and become colliders; pass 0
 * then sets bridges, terrain objects and a few named pieces and adds their colliders, so that pass
 * 1 can rest the other objects on them. Matrices hold z growing downwards while ray heights grow
 * upwards, so the sign flips wherever one becomes the other. Rays are cast in the build
 * supercell's frame, but the matrix kept in a placement stays in its own supercell's frame.
 */
#include "world/sdmbuild.h"

#include "core/mat.h"
#include "core/mtrand.h"
#include "ml/mlgroundtree.h"
#include "world/ob.h"
#include "world/obgen.h"
#include "world/obpool.h"
#include "world/trncd.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr float kDegrees = 57.29578f;

struct Box {
    float lo[3], hi[3];
};

// The sub-object box of the name (exact, ignoring case), or with part of any name containing it.
bool namedBox(const POOL_OBJECT* model, const char* name, bool orPart, Box* box)
{
    float b[2][3];
    // Inverted bounds stand for an empty box. They are set again before the second lookup so that
    // nothing the first one left behind carries over.
    auto reset = [&b]() {
        for (int i = 0; i < 3; ++i)
            b[0][i] = FLT_MAX, b[1][i] = -FLT_MAX;
    };
    reset();
    bool found = obpoolFindBoxByName(model, b, name, nullptr);
    if (!found && orPart) {
        reset();
        found = obpoolFindBoxByNamePart(model, b, name, nullptr);
    }
    // The caller's box is written only on success, so a caller must supply its own fallback, as
    // sdmPlaceOnNormal does with the whole model box.
    if (found) {
        std::memcpy(box->lo, b[0], sizeof box->lo);
        std::memcpy(box->hi, b[1], sizeof box->hi);
    }
    return found;
}

Box modelBox(const POOL_OBJECT* m)
{
    Box b;
    std::memcpy(b.lo, m->boxMin, sizeof b.lo);
    std::memcpy(b.hi, m->boxMax, sizeof b.hi);
    return b;
}

void transform(const float m[16], float x, float y, float z, float out[3])
{
    const float p[3] = {x, y, z};
    matTransformPointProjective(out, p, m);
}

// The placement matrix with the translation moved into the build supercell's frame.
void rebased(const SdmPlacement* p, float m[16])
{
    std::memcpy(m, p->matrix, 64);
    // The translation is local to the placement's own supercell, which differs when an object lies
    // across the border. With build supercell x 2 and absolute x 38500, the result is 38500 -
    // 25600 = 12900, 100 units past the edge. The z translation needs no change.
    if (p->supercellX != p->buildX || p->supercellY != p->buildY) {
        m[12] = p->absolute[0] - float(p->buildX) * SDM_SUPERCELL_SIZE;
        m[13] = p->absolute[1] - float(p->buildY) * SDM_SUPERCELL_SIZE;
    }
}

// Footprint corners at z 0 in the order the checks take them.
void corners(const Box& b, float out[4][2])
{
    const float c[4][2] = {{b.lo[0], b.lo[1]}, {b.hi[0], b.hi[1]}, {b.lo[0], b.hi[1]}, {b.hi[0], b.lo[1]}};
    std::memcpy(out, c, sizeof c);
}

// Feeds the planarity tolerance of half diagonal / 1000 + 0.2, so larger models are allowed larger
// gaps: 1000 units give 1.2.
float halfDiagonal(const POOL_OBJECT* m)
{
    const float dx = m->boxMax[0] - m->boxMin[0], dy = m->boxMax[1] - m->boxMin[1], dz = m->boxMax[2] - m->boxMin[2];
    return 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
}

void rotationOnly(const float m[16], float r[16])
{
    matIdentity4x4f(r);
    matSetRotationQuatf(r, matToQuaternion(m));
}

std::ostringstream& warnings()
{
    return sdmBuildState().dtlWarnings;
}

// Decides the pass: true is handled in pass 0 and false in pass 1, so each placement is handled in
// exactly one of them. The names match as case-sensitive parts of the model name, whatever the
// model's class.
bool isGroundPiece(const SdmPlacement* p)
{
    const POOL_OBJECT* m = p->pool();
    for (const char* name : {"scdkrd14-36i", "scdkrd14-36o", "bldgard1"})
        if (std::strstr(m->name, name))
            return true;
    return m->modelClass == POOL_CLASS_BRIDGE || m->modelClass == POOL_CLASS_TERRAIN;
}

uint32_t categoryOf(const POOL_OBJECT* m)
{
    switch (m->modelClass) {
    case POOL_CLASS_BUILDING: return SDM_CAT_BUILDING;
    case POOL_CLASS_BRIDGE: return SDM_CAT_BRIDGE;
    case POOL_CLASS_TERRAIN: return SDM_CAT_TERRAIN_OBJECT;
    // Category 0 shares no bit with any mask.
    default: return 0;
    }
}

// The cell triangle of a point from the cell centre: which of the fan's eight it lies in.
int fanTriangle(float dx, float dy)
{
    // Splits the square by its two axes and two diagonals. An offset of (-100, 50) is left of
    // centre and nearer the x axis, giving 1; (100, 50) gives 4. The numbers must match the order
    // in which the tile's planes are stored.
    if (dx < 0)
        return dy > 0 ? (dy < -dx ? 1 : 2) : (-dx > -dy ? 0 : 7);
    return dy > 0 ? (dx > dy ? 4 : 3) : (dx > -dy ? 5 : 6);
}

void conformNode(const SdmPlacement* ground, OBJECT* node, const float* planes, int cx, int cy)
{
    if (node->vertexCount == 0 || (node->flags & 0xE0000000u))
        return;
    ObStrided s{};
    const int n = obGetWritableVertices(node, &s);
    for (int i = 0; i < n && s.data; ++i) {
        float* v = reinterpret_cast<float*>(s.data + size_t(i) * size_t(s.stride));
        float w[3];
        transform(ground->matrix, v[0], v[1], v[2], w);
        const int t = fanTriangle(w[0] - (float(cx) * SDM_CELL_SIZE + 400.0f), w[1] - (float(cy) * SDM_CELL_SIZE + 400.0f));
        // Planes are stored by y cell x 16 + x cell, the reverse of the tile's cell array, with
        // eight triangles of four floats per cell. Cell (2, 1), triangle 3 starts at float ((16 +
        // 2) x 8 + 3) x 4 = 588.
        const float* pl = planes + ((cy * 16 + cx) * 8 + t) * 4;
        // Solves the plane for z at the vertex and adds it, so the model's own relief is kept on
        // top of the slope. A nearly vertical plane has no usable z and leaves the vertex alone.
        if (std::fabs(pl[2]) >= 0.00001f)
            v[2] += -(pl[0] * w[0] + pl[1] * w[1] + pl[3]) / pl[2];
    }
}

} // namespace

void sdmConformSubtree(SdmPlacement* ground, OBJECT* node, const float* planes, int cellX, int cellY)
{
    // The loop takes siblings and the recursion takes children, so a root passed here brings its
    // siblings along.
    for (OBJECT* n = node; n; n = n->sibling) {
        conformNode(ground, n, planes, cellX, cellY);
        sdmConformSubtree(ground, n->child, planes, cellX, cellY);
    }
}

void sdmConformTileObjects(SdmTile* tile)
{
    if (tile->planes.empty())
        return;
    for (int cx = 0; cx < 16; ++cx)
        for (int cy = 0; cy < 16; ++cy) {
            SdmPlacement* g = tile->cells[cx * 16 + cy].ground;
            if (!g)
                continue; // its model was missing: nothing to conform
            if (!g->instance)
                g->instance = obpoolCreateInstanceAt(const_cast<POOL_OBJECT*>(g->pool()), nullptr);
            if (!g->instance)
                continue;
            // The root is conformed by itself and the walk starts at its child, which keeps the
            // root's siblings out. Colliders are added afterwards because they have to take the
            // bent vertices.
            conformNode(g, g->instance, tile->planes.data(), cx, cy);
            sdmConformSubtree(g, g->instance->child, tile->planes.data(), cx, cy);
            sdmAddTreeColliders(g, g->instance, SDM_CAT_GROUND);
        }
}

void sdmReportPlacement(const SdmPlacement* p)
{
    const POOL_OBJECT* m = p->pool();
    float stored[16];
    std::memcpy(stored, p->record, 64);
    // The rotation comes from the file record and not from p->matrix, so the reported centre does
    // not show what the placement steps did to the matrix.
    stored[12] = p->absolute[0], stored[13] = p->absolute[1], stored[14] = p->absolute[2];
    float c[3];
    transform(stored, 0.5f * (m->boxMin[0] + m->boxMax[0]), 0.5f * (m->boxMin[1] + m->boxMax[1]),
              0.5f * (m->boxMin[2] + m->boxMax[2]), c);
    warnings() << "superCell(" << p->supercellX << ", " << p->supercellY << "); position(" << c[0] << ", " << c[1]
               << "); modelName(" << reinterpret_cast<const char*>(p->record + 76) << ")\n";
}

// Shears the model to the slope under its box centre and sets it at ground height. Without ground
// there it returns false and leaves the matrix as it was. Steep or uneven ground only produces
// warnings; the result is still true.
bool sdmPlaceObject(SdmPlacement* p)
{
    const POOL_OBJECT* model = p->pool();
    float m[16];
    rebased(p, m);
    const Box box = modelBox(model);
    const float c[3] = {0.5f * (box.lo[0] + box.hi[0]), 0.5f * (box.lo[1] + box.hi[1]), 0.5f * (box.lo[2] + box.hi[2])};
    float at[3];
    transform(m, c[0], c[1], c[2], at);
    const SdmGroundHit g = sdmCastGroundRay(at[0], at[1], SDM_MASK_PLACE);
    if (!g.hit)
        return false;
    const bool terrainObject = model->modelClass == POOL_CLASS_TERRAIN || model->modelClass == POOL_CLASS_CELL;
    if (!terrainObject) {
        // The absolute value makes the facing of the normal irrelevant, and the cap at 1 keeps
        // rounding from pushing acos outside its domain, which would give NaN.
        const float incline = std::acos(std::min(1.0f, std::fabs(g.normal[2]))) * kDegrees;
        if (incline > 5.0f) {
            warnings() << "Too steep incline of " << incline << ": ";
            sdmReportPlacement(p);
        }
    }
    // A shear changes only z, so vertical edges stay vertical while the base follows the slope.
    // For a normal of (0.6, 0, 0.8), s[2] is 0.75: a point 100 units along x moves 75 units down.
    // A horizontal normal would divide by zero, hence the test.
    float s[16];
    matIdentity4x4f(s);
    if (g.normal[2] != 0.0f) {
        s[2] = g.normal[0] / g.normal[2];
        s[6] = g.normal[1] / g.normal[2];
    }
    float r[16], sheared[16];
    rotationOnly(m, r);
    // The rotation comes before the shear because the slope is measured along the supercell's
    // axes, not the model's.
    matMultiply4x4f(sheared, r, s);
    float o[3];
    transform(sheared, c[0], c[1], 0.0f, o);
    const SdmGroundHit h = sdmCastGroundRay(at[0], at[1], SDM_MASK_PLACE);
    // Subtracting o[2] puts the footprint centre, not the model origin, on the ground. With ground
    // at 120 and o[2] 5, z becomes -125 and the centre ends at -120, which is 120 up.
    sheared[12] = p->local[0], sheared[13] = p->local[1], sheared[14] = float(-h.height) - o[2];
    std::memcpy(p->matrix, sheared, 64);
    const float d = halfDiagonal(model);
    float cs[4][2];
    corners(box, cs);
    for (const auto& k : cs) {
        float w[3];
        transform(sheared, k[0], k[1], 0.0f, w);
        const double ground = sdmCastGroundRay(w[0], w[1], SDM_MASK_PLACE).height;
        if (std::fabs(ground) - std::fabs(w[2]) > d / 1000.0f + 0.2f && model->modelClass != POOL_CLASS_TERRAIN) {
            warnings() << "Non-planar placement: ";
            sdmReportPlacement(p);
        }
    }
    return true;
}

bool sdmPlaceConvex(SdmPlacement* p)
{
    if (!sdmPlaceObject(p))
        return false;
    // The matrix is fetched again because sdmPlaceObject has just replaced it.
    float m[16];
    rebased(p, m);
    float cs[4][2];
    corners(modelBox(p->pool()), cs);
    for (const auto& k : cs) {
        float w[3];
        transform(m, k[0], k[1], 0.0f, w);
        const double g = sdmCastGroundRay(w[0], w[1], SDM_MASK_PLACE).height;
        // A corner hanging more than 0.1 above the ground rejects the placement: z -50.3 over
        // ground 50 gives 50.3 > 50.1. The first such corner ends the test, and the matrix keeps
        // its adjustment even then.
        if (-w[2] > g + 0.1) {
            if (p->pool()->modelClass != POOL_CLASS_TERRAIN) {
                warnings() << "Convex placement: ";
                sdmReportPlacement(p);
            }
            return false;
        }
    }
    return true;
}

namespace {

// Highest and lowest ground under the box's footprint corners through m.
void groundRange(const float m[16], const Box& b, uint32_t mask, double* hi, double* lo)
{
    float cs[4][2];
    corners(b, cs);
    *hi = -DBL_MAX, *lo = DBL_MAX;
    // Only x and y of the transformed corner are used, so the result does not depend on the height
    // held in m.
    for (const auto& k : cs) {
        float w[3];
        transform(m, k[0], k[1], 0.0f, w);
        const double g = sdmCastGroundRay(w[0], w[1], mask).height;
        *hi = std::max(*hi, g), *lo = std::min(*lo, g);
    }
}

} // namespace

void sdmPlaceOnBases(SdmPlacement* p)
{
    const POOL_OBJECT* model = p->pool();
    float m[16];
    rebased(p, m);
    Box top, bottom;
    if (!namedBox(model, "topbase", true, &top)) {
        // Without a top base the placement stays where it was. The set keeps one entry per model,
        // however many placements lack the box.
        sdmBuildState().missingTopBases.insert(sdmModelText(model));
        return;
    }
    double hi, lo;
    groundRange(m, top, SDM_MASK_PLACE, &hi, &lo);
    // The z already in the matrix counts as an offset from the ground. With z 0, top.hi[2] 4 and
    // highest ground 120, it becomes -124, so the bottom of the top base lies at height 120.
    p->matrix[14] -= top.hi[2] + float(hi);
    double shortfall;
    if (namedBox(model, "bottombase", true, &bottom)) {
        double hi2, lo2;
        groundRange(m, bottom, SDM_MASK_PLACE, &hi2, &lo2);
        // Takes the drop from the highest ground under the top base to the lowest under the bottom
        // base, less the bottom box's largest z: 120 - 110 - 7 = 3, which is reported.
        shortfall = hi - lo2 - bottom.hi[2];
    } else {
        sdmBuildState().missingBottomBases.insert(sdmModelText(model));
        shortfall = hi - lo - top.hi[2];
    }
    if (shortfall > 0.1) {
        warnings() << "Base is " << shortfall << " units too short: ";
        sdmReportPlacement(p);
    }
}

// Tilts the whole model by a rotation where sdmPlaceObject shears it, so its right angles are kept
// but its walls lean with the slope.
void sdmPlaceOnNormal(SdmPlacement* p)
{
    const POOL_OBJECT* model = p->pool();
    float m[16];
    rebased(p, m);
    Box b;
    if (!namedBox(model, "topbase", true, &b))
        b = modelBox(model);
    const float base[3] = {0.5f * (b.lo[0] + b.hi[0]), 0.5f * (b.lo[1] + b.hi[1]), 0.5f * (b.lo[2] + b.hi[2])};
    float at[3];
    transform(m, base[0], base[1], base[2], at);
    const SdmGroundHit g = sdmCastGroundRay(at[0], at[1], SDM_MASK_PLACE);
    // Turning the normal towards positive z keeps the tilt at 90 degrees or less, whichever way
    // the surface faces.
    const float sign = g.normal[2] < 0.0f ? -1.0f : 1.0f;
    float n[16], r[16], tilted[16];
    matRotationBetween(n, Vec3f{sign * g.normal[0], sign * g.normal[1], sign * g.normal[2]}, Vec3f{0.0f, 0.0f, 1.0f});
    rotationOnly(p->matrix, r);
    matMultiply4x4f(tilted, r, n);
    // The translation is cleared so that o holds only the shift the rotation gives the base
    // centre, which is then taken off the height.
    tilted[12] = tilted[13] = tilted[14] = 0.0f;
    float o[3];
    transform(tilted, base[0], base[1], 0.0f, o);
    const double h = sdmCastGroundRay(at[0], at[1], SDM_MASK_PLACE).height;
    tilted[12] = p->local[0], tilted[13] = p->local[1], tilted[14] = float(-h) - o[2];
    std::memcpy(p->matrix, tilted, 64);
}

// Measures the ground before the placement is adjusted, against all colliders including the
// terrain mesh. The base boxes must match by exact name here, unlike in the placing functions.
void sdmGatherPlacementStats(SdmPlacement* p)
{
    const POOL_OBJECT* model = p->pool();
    SdmModelStats& stats = sdmModelStatsOf(model);
    const Box mb = modelBox(model);
    float at[3];
    transform(p->matrix, 0.5f * (mb.lo[0] + mb.hi[0]), 0.5f * (mb.lo[1] + mb.hi[1]), 0.5f * (mb.lo[2] + mb.hi[2]), at);
    if (model->modelClass != POOL_CLASS_CELL) {
        const SdmGroundHit g = sdmCastGroundRay(at[0], at[1], SDM_MASK_ALL);
        if (std::acos(std::min(1.0f, std::fabs(g.normal[2]))) * kDegrees > 5.0f)
            ++stats.steepPlaces;
    }
    Box box;
    if (!namedBox(model, "topbase", false, &box))
        box = mb;
    double hi, lo;
    groundRange(p->matrix, box, SDM_MASK_ALL, &hi, &lo);
    double delta;
    Box bottom;
    if (namedBox(model, "bottombase", false, &bottom)) {
        float lowered[16];
        std::memcpy(lowered, p->matrix, 64);
        lowered[14] -= float(hi);
        double hi2, lo2;
        groundRange(lowered, bottom, SDM_MASK_ALL, &hi2, &lo2);
        delta = hi - lo2 - bottom.hi[2];
    } else {
        delta = hi - lo;
    }
    // For ground from 96 to 100 and no bottom base the delta is 4; a half diagonal of 800 allows
    // 1.0, so the place counts as non-planar. Every delta is filed, within tolerance or not.
    const float s = float(std::fabs(delta));
    if (s > halfDiagonal(model) / 1000.0f + 0.2f)
        ++stats.nonPlanarPlaces;
    sdmAddSlopeDelta(stats, s);
}

void sdmPlaceCellObjects(SdmTile* tile, int pass)
{
    for (int cx = 0; cx < 16; ++cx)
        for (int cy = 0; cy < 16; ++cy) {
            SdmCell& cell = tile->cells[cx * 16 + cy];
            // The index advances by hand because a rejected placement is erased and the next one
            // moves into its slot.
            for (size_t i = 0; i < cell.placements.size();) {
                SdmPlacement* p = cell.placements[i];
                const POOL_OBJECT* model = p->pool();
                if (isGroundPiece(p) != (pass == 0)) {
                    ++i;
                    continue;
                }
                if (pass == 0 && !p->instance)
                    p->instance = obpoolCreateInstanceAt(const_cast<POOL_OBJECT*>(model), nullptr);
                // The placing functions read these through rebased, so they must be set before any
                // of them runs.
                p->buildX = tile->supercellX, p->buildY = tile->supercellY;
                if (model->placeMode != 16)
                    sdmGatherPlacementStats(p);
                if (p->ontoMaster) {
                    // The own z is a height above the parent: parent z -120 and own z 8 give -128.
                    // The parent must have its final height by then, and a second run would
                    // subtract again.
                    if (p->parent)
                        p->matrix[14] = p->parent->matrix[14] - p->matrix[14];
                    ++i;
                    continue;
                }
                bool keep = true;
                switch (model->placeMode) {
                case 6:
                case 10:
                    if (model->modelClass != POOL_CLASS_TERRAIN && model->modelClass != POOL_CLASS_CELL)
                        sdmPlaceObject(p);
                    break;
                case 11: sdmPlaceOnBases(p); break;
                // A rejected convex placement is kept when strat records stand for it; otherwise
                // it is removed and deleted below.
                case 12: keep = sdmPlaceConvex(p) || p->stratLinked(); break;
                case 13: sdmPlaceObject(p); break;
                case 14: {
                    float m[16], at[3];
                    rebased(p, m);
                    transform(m, 0.5f * (model->boxMin[0] + model->boxMax[0]), 0.5f * (model->boxMin[1] + model->boxMax[1]),
                              0.5f * (model->boxMin[2] + model->boxMax[2]), at);
                    // Sets the lowest point of the box on the ground under its centre, with no
                    // tilt: height 50 and boxMax z 3 give -53.
                    p->matrix[14] = float(-sdmCastGroundRay(at[0], at[1], SDM_MASK_PLACE).height) - model->boxMax[2];
                    break;
                }
                case 15: sdmPlaceOnNormal(p); break;
                default: break;
                }
                if (!keep) {
                    cell.placements.erase(cell.placements.begin() + std::ptrdiff_t(i));
                    delete p;
                    continue;
                }
                if (pass == 0 && p->instance) {
                    // The instance stays at the model's own frame: its colliders take the
                    // placement matrix over each node's. The node the model tags as its
                    // collision shape comes first, then its first level of detail.
                    OBJECT* root = trncdCollectCollideObjects(nullptr, p->instance);
                    if (!root)
                        root = obFindInTreeNoCase(p->instance, "lod1");
                    sdmAddTreeColliders(p, root ? root : p->instance, categoryOf(model));
                }
                ++i;
            }
        }
}

void sdmScatterTrees(SdmTile* tile)
{
    tile->trees.clear();
    std::fill(tile->treeCounts, tile->treeCounts + SDM_TREE_GROUPS, uint16_t(0));
    tile->treeBase = 3.4028235e38f;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            // Seeding per cell makes each cell's trees repeatable and independent of the other
            // cells. Unsigned arithmetic wraps, so negative supercells work too; supercell (0, 0),
            // cell (1, 2) gives 6043 + 4742 = 10785. Adding, dropping or reordering a random draw
            // below changes the trees.
            mtSeed(uint32_t(tile->supercellX) * 4919u + uint32_t(tile->supercellY) * 7433u + uint32_t(i) * 6043u
                   + uint32_t(j) * 2371u);
            for (int t = 0; t < 32; ++t) {
                const float x = float(i) * SDM_CELL_SIZE + SDM_CELL_SIZE * mtRandomFloat();
                const float y = float(j) * SDM_CELL_SIZE + SDM_CELL_SIZE * mtRandomFloat();
                const SdmGroundHit g = sdmCastGroundRay(x, y, SDM_MASK_ALL);
                if (!g.hit)
                    continue;
                const uint32_t k = mtRandom() % 3;
                int kinds[3];
                float values[3];
                if (mlGetGroundTreeData(kinds, values, g.object ? g.object->textureName : nullptr) != 0)
                    continue;
                // One of the three ground entries, chosen at random, only decides whether a tree
                // grows. Its kind is a separate draw, made only for accepted spots.
                if (kinds[k] == 9 || kinds[k] <= 0)
                    continue;
                const int kind = int(mtRandom() % 6);
                // Trees number their cells x + 16 x y, unlike the tile's cell array, which uses x
                // x 16 + y.
                tile->trees.push_back({i + 16 * j, kind, x - float(i) * SDM_CELL_SIZE, y - float(j) * SDM_CELL_SIZE,
                                       float(g.height)});
                ++tile->treeCounts[kind];
                tile->treeBase = std::min(tile->treeBase, float(g.height));
            }
        }
    // Brings each kind together to match treeCounts, while the stable sort keeps cell order within
    // a kind.
    std::stable_sort(tile->trees.begin(), tile->trees.end(),
                     [](const SdmTreeEntry& a, const SdmTreeEntry& b) { return a.kind < b.kind; });
    // Heights become offsets from the lowest tree, so none is negative. With no trees, treeBase
    // keeps its huge starting value.
    for (SdmTreeEntry& t : tile->trees)
        t.height -= tile->treeBase;
}
