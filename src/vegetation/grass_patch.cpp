// Grass patches and their placement: on the terrain heights, by rays onto the surfaces that
// accept grass, on a carrying object; and the grid patches of scenario terrain grass.
#include "vegetation/grass.h"

#include "app/worldterrain.h"
#include "core/mtrand.h"
#include "core/sfhash.h"
#include "core/world.h"
#include "ml/mlground.h"
#include "phys/phys.h"
#include "phys/physgeomobject.h"
#include "phys/physspace.h"
#include "render/ogl.h"
#include "world/ob.h"
#include "world/trn.h"
#include "world/trncd.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <set>


namespace {

// Surface numbers that have passed the full test in acceptsGrass. Refusals are not stored, so a
// refused surface goes through the ground lookup again on the next hit.
std::set<int16_t> g_acceptedSurfaces;

// The seed depends only on the whole part of x + y, so (100, 200) and (200, 100) both give 8093 %
// 360 = 173.
void seedFromPosition(double x, double y)
{
    // The truncating remainder keeps the dividend's sign.
    const int64_t whole = int64_t(x + y + 7793.0);
    mtSeed(uint32_t(int32_t(whole % 360)));
}

// One height per mesh vertex: four corners a quad, one quad per step of the card mode. Ten cards
// in mode 2 need 80.
size_t heightCount(const GrassType* t)
{
    return size_t(t->cardCount) * 4 * size_t(grassCardMode());
}

// Gives all vertices of one card the same height; in mode 2, card 3 owns entries 24 to 31. A card
// past the end of the array writes nothing.
void setCardHeights(GrassPatch* p, int card, float h)
{
    const size_t per = 4 * size_t(grassCardMode());
    const size_t first = size_t(card) * per;
    for (size_t k = 0; k < per && first + k < p->heights.size(); ++k)
        p->heights[first + k] = h;
}

// Copies the request's position as it stands, so callers correct its height first. The fill value
// is what a card keeps when no ground is found for it later.
void takeType(GrassPatch* p, const GrassRequest* r, GrassType* t, float fill)
{
    for (int i = 0; i < 3; ++i)
        p->position[i] = r->position[i];
    p->active = true;
    p->radius = t->radius;
    p->maxDistance = r->maxDistance;
    p->kind = t->kind;
    p->type = t;
    p->heights.assign(heightCount(t), fill);
    if (t->kind == GRASS_KIND_CLUTTER)
        p->fadeRate = 0.2f;
}

} // namespace

// Floor, not truncation, keeps the cells equally wide across zero: -1 gives -1, where truncation
// would put it in cell 0 with +1.
int grassSupercellOf(double v)
{
    return int(std::floor(v / 12800.0));
}

bool ArboraGrassDeprecated::placeOnTerrain(GrassRequest* r)
{
    GrassType* t = r ? grassFindType(r->typeName.c_str()) : nullptr;
    if (!t)
        return false;
    const double x = r->position[0], y = r->position[1];
    SupercellSlot* slot = trnFindLoadedSupercell(grassSupercellOf(x), grassSupercellOf(y));
    if (!slot)
        return false;
    // Written into the request before takeType, which copies it into a new patch.
    r->position[2] = trnGetHeightAt(slot, x, y);
    bool created = false;
    GrassPatch* p = findOrCreatePatch(uint32_t(r->key), &created);
    if (created) {
        takeType(p, r, t, 0);
    } else {
        // In a legacy profile outside scenarios, a patch that already exists is left as it was and
        // the call reports failure.
        if (!grassScenarioMode() && oglIsLegacyProfile())
            return false;
        // Placing again with another type takes that type, so the heights match its mesh.
        p->type = t;
        p->kind = t->kind;
        p->heights.assign(heightCount(t), 0);
    }
    seedFromPosition(x, y);
    // Positions hold an x, y pair per card, so the second test stops before a half or missing
    // pair.
    for (int i = 0; i < t->cardCount && size_t(2 * i + 1) < t->positions.size(); ++i) {
        // Each card samples the terrain at its own place, without the centre's slot, because its
        // offset can carry it over a supercell border.
        const float h = trnGetHeightAt(nullptr, x + t->positions[size_t(2 * i)], y + t->positions[size_t(2 * i + 1)]);
        setCardHeights(p, i, h);
    }
    return true;
}

// Decides by the ground type of the object's texture: at least one radial clutter kind must be
// non-zero. A known surface number short-cuts the lookup, but the object's own no-grass flag is
// tested before that and still refuses.
bool acceptsGrass(OBJECT* object)
{
    if (!object || (object->flags3 & OBJECT3_NOGRASS))
        return false;
    // Surface number 0 is none: the terrain's tiles carry none, so its ground and its water
    // would share the first one's answer.
    const bool numbered = object->surfaceCode != 0;
    if (numbered && g_acceptedSurfaces.count(object->surfaceCode))
        return true;
    const GroundType* g = mlGroundTypeForSurface(object->textureName ? object->textureName : "");
    if (!g)
        return false;
    bool any = false;
    for (int32_t v : g->radialClutterKinds)
        any = any || v != 0;
    if (!any)
        return false;
    if (numbered)
        g_acceptedSurfaces.insert(object->surfaceCode);
    return true;
}

// An accepted number stays accepted until this runs, even if the ground data behind it has been
// replaced meanwhile.
void grassForgetAcceptedSurfaces() { g_acceptedSurfaces.clear(); }

// Orders contacts nearest first, then lets water win near ties: ground at depth 5.0000 and water
// at 5.0005 on the same ray end with the water in front. placeByRays uses just the first contact
// of each ray, so this order decides which surface a card meets.
void grassSortContacts(std::vector<colliderContact>& contacts)
{
    constexpr double kTie = 0.001;
    std::stable_sort(contacts.begin(), contacts.end(),
                     [](const colliderContact& a, const colliderContact& b) { return a.depth < b.depth; });
    for (size_t i = 0; i < contacts.size(); ++i) {
        if (physGeomHasCategory(contacts[i].geom2, PHYS_CAT_WATER))
            continue;
        // The list is sorted by depth, so the search can stop at the first contact beyond the tie
        // distance.
        for (size_t j = i + 1; j < contacts.size() && contacts[j].depth - contacts[i].depth <= kTie; ++j)
            if (contacts[j].geom1 == contacts[i].geom1 && physGeomHasCategory(contacts[j].geom2, PHYS_CAT_WATER)) {
                std::rotate(contacts.begin() + long(i), contacts.begin() + long(j), contacts.begin() + long(j) + 1);
                break;
            }
    }
}

// Casts one ray for the centre height, then one per card through the type's own query. It needs
// grassBuildTypeQueries to have run for the type; otherwise it fails before any patch is created.
bool ArboraGrassDeprecated::placeByRays(GrassRequest* r)
{
    GrassType* t = r ? grassFindType(r->typeName.c_str()) : nullptr;
    if (!t)
        return false;
    if (t->kind == GRASS_KIND_OBJECT)
        return placeOnObject(r, t);
    double p[3];
    physToLocalPosition(p, r->position);
    const double start[3] = {p[0], p[1], p[2] + 1000.0};
    const double down[3] = {0, 0, -1};
    const std::vector<colliderContact>& hits = physRayCast(0x800000, 10000.0, start, down, false);
    if (hits.empty())
        return false;
    seedFromPosition(r->position[0], r->position[1]);
    for (const colliderContact& c : hits) {
        if (physGeomGetObject(c.geom2)) {
            // Stores the hit's z with its sign turned, as the card heights below do: a start at
            // 1005 and a depth of 1000 give -5. If no hit belongs to an object, the requested
            // height stays.
            r->position[2] = -(float(start[2]) - float(c.depth));
            break;
        }
    }
    if (!t->query || t->rayHeight.size() != size_t(t->cardCount))
        return false;
    int i = 0;
    // The rays were added in card order, so the i-th ray takes the i-th card's offset. They are
    // shared by all patches of the type and must be moved for each placement.
    for (dxGeom* ray : t->query->ownGeoms()) {
        if (size_t(2 * i + 1) >= t->positions.size())
            break;
        dGeomRaySet(ray, p[0] + t->positions[size_t(2 * i)], p[1] + t->positions[size_t(2 * i + 1)], p[2] + 1000.0, 0, 0,
                    -1);
        ++i;
    }
    t->query->markDirty();
    if (!t->query->run(true))
        return false;
    bool created = false;
    GrassPatch* patch = findOrCreatePatch(uint32_t(r->key), &created);
    // A key that already has a patch ends here, with that patch unchanged.
    if (!created)
        return false;
    takeType(patch, r, t, GRASS_NO_HEIGHT);
    // A copy, because the sort reorders the list.
    std::vector<colliderContact> contacts = t->query->contacts(true);
    grassSortContacts(contacts);
    std::set<dxGeom*> seen;
    int hitCount = 0;
    for (const colliderContact& c : contacts) {
        // Marked as seen before the surface tests, so a ray whose first contact is refused gets no
        // second chance from a surface further down.
        if (!seen.insert(c.geom1).second)
            continue;
        if (physGeomHasCategory(c.geom2, 0x1000000))
            continue;
        if (!acceptsGrass(physGeomGetObject(c.geom2)))
            continue;
        auto it = t->rayHeight.find(c.geom1);
        if (it == t->rayHeight.end())
            continue;
        ++hitCount;
        // The map holds the card's first vertex, so dividing by the vertices per card gives its
        // number: 24 / 8 = 3 in mode 2.
        setCardHeights(patch, it->second / (4 * grassCardMode()), float(-c.position[2]));
    }
    return hitCount > 0;
}

// Places the cards through the carrier's matrix and drops each onto the terrain. A new and an
// existing patch are treated alike: both take the type and start again with no heights.
bool ArboraGrassDeprecated::placeOnObject(GrassRequest* r, GrassType* t)
{
    if (!r || !r->carrier || !t)
        return false;
    GrassPatch* p = findOrCreatePatch(uint32_t(r->key), nullptr);
    takeType(p, r, t, GRASS_NO_HEIGHT);
    Vec3d o{};
    worldGetOrigin(&o);
    const float L[3] = {float(r->position[0] - o.x), float(r->position[1] - o.y), float(r->position[2] - o.z)};
    const float* m = r->carrier->matrix;
    const bool rotation = (r->carrier->flags & 0x40000000u) != 0;
    if (rotation) {
        p->rotation[0] = m[0];
        p->rotation[1] = -m[1];
        p->rotation[2] = -m[4];
        p->rotation[3] = 0;
        p->rotated = true;
    }
    float tx, ty;
    if (rotation) {
        tx = L[0] * m[0] + L[1] * m[4] + L[2] * m[8] + m[12];
        ty = L[0] * m[1] + L[1] * m[5] + L[2] * m[9] + m[13];
    } else {
        tx = L[0] + m[12];
        ty = L[1] + m[13];
    }
    float hit = 0;
    // A vertical segment through the transformed point; on a miss the patch keeps the requested
    // height.
    const float seg[6] = {tx, ty, 10000, tx, ty, -10000};
    if (trncdCheckTerrainDown(seg, &hit))
        p->position[2] = hit;
    for (int i = 0; i < t->cardCount && size_t(2 * i + 1) < t->positions.size(); ++i) {
        const float cx = t->positions[size_t(2 * i)], cy = t->positions[size_t(2 * i + 1)];
        const float x = rotation ? cx * m[0] + cy * m[4] + m[12] : cx + m[12];
        const float y = rotation ? cx * m[1] + cy * m[5] + m[13] : cy + m[13];
        const float s[6] = {x, y, 20000, x, y, -20000};
        // Cards that miss the terrain keep GRASS_NO_HEIGHT.
        if (trncdCheckTerrainDown(s, &hit))
            setCardHeights(p, i, hit);
    }
    return true;
}

// Collects single cards into patches on a 100-unit grid, creating a patch when its cell gets a
// first card. Without a renderer or a point it does nothing and still returns true.
bool grassAddGeneratedCard(const double point[3], int kind, float size, int cell, float shade, int texture)
{
    ArboraGrassDeprecated* r = grassGetRenderer();
    if (!r || !point)
        return true;
    Vec3d o{};
    worldGetOrigin(&o);
    // With the origin at 0, a coordinate of 250 gives 6.5, so index 6, whose patch centre below is
    // 6 * 100 - 350 = 250.
    const int32_t gy = int32_t(std::trunc((point[1] - o.y + 400.0) / 100.0));
    const int32_t gx = int32_t(std::trunc((point[0] - o.x + 400.0) / 100.0));
    // The kind is part of the key, so different kinds in one cell get separate patches.
    const int32_t words[5] = {int32_t(std::lround(float(point[0]) / 12800.0f)),
                              int32_t(std::lround(float(point[1]) / 12800.0f)), gy, gx, kind};
    const uint32_t key = sfHash(words, sizeof words);
    bool created = false;
    GrassPatch* p = r->findOrCreatePatch(key, &created);
    // Only the card that creates the patch sets its height and texture; later cards in the cell
    // join with those values.
    if (created) {
        p->position[0] = gx * 100.0 - 350.0 + o.x;
        p->position[1] = gy * 100.0 - 350.0 + o.y;
        p->position[2] = point[2];
        p->active = true;
        p->radius = 150;
        p->maxDistance = 1000;
        p->kind = kind;
        p->texture = texture;
    }
    r->addCard(point, p, size, cell, shade);
    return true;
}
