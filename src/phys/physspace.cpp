/*
 * Builds the tree of ODE spaces that collision geoms live in, keeps category and collide bits
 * consistent up that tree, and runs contact queries and ray casts against it. The spaces must
 * exist before a query that tests the root is made, because the query copies the root handle at
 * construction. A run in box mode first walks the tested entries with one box around the query's
 * own geoms, then collides the own space with each geom that box reaches, and stores contacts with
 * the own geom first. Ray casts share one lazily made query, so each cast overwrites the previous
 * result. Contact drawing at the end turns physics-frame points into named debug lines.
 */
#include "phys/physspace.h"
#include "world/trnwtr.h"
#include "phys/phys.h"
#include "phys/phys_local.h"
#include "phys/physprune.h"
#include "core/dbg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace {

// g_root and g_ammo are top-level spaces and the rest hang below g_root, so a query that tests
// only the root never meets geoms in g_ammo.
dSpaceID g_root, g_vehicle, g_ammo, g_object, g_cellParent, g_block, g_tile, g_tree;
// Cell spaces by the key physCellKey gives, filled on demand by physGetCellSpace. The map holds
// ODE handles, so it has to be emptied whenever the spaces are destroyed.
std::map<std::pair<int32_t, int32_t>, dSpaceID> g_cells;
// Made by the first physRayCast and kept between casts. It holds the g_root handle of that moment,
// so physRayCastShutdown has to drop it before a new set of spaces is used.
std::unique_ptr<colliderRay> g_ray;
// Lets physRayCast return a reference even when there is no world to cast into.
const std::vector<colliderContact> g_noContacts;

constexpr double kCellSize = 12800.0;

// Indexed by bit number, in the same order as the PHYS_CAT_ values: entry 5, "building", names 1u
// << 5. Adding or moving a category means changing both.
const char* const kCategoryNames[29] = {
    "noragdoll", "ground",   "bush",    "tree",      "water",     "building", "bridge",     "cultural",
    "troop",     "groundvehicle", "airvehicle", "seavehicle", "ammo", "fps",  "corpse",     "hulk",
    "debris",    "weapon",   "capture", "nofire",    "heightmap", "walk",     "enterable",  "tile",
    "box",       "sto",      "area",    "block",     "volume",
};


bool isSpace(dGeomID g) { return dGeomIsSpace(g) != 0; }

} // namespace

// ---------------------------------------------------------------- spaces

void physCreateSpaces()
{
    // Parents come before children, since each child is handed its parent's handle on creation.
    g_root = dSimpleSpaceCreate(nullptr);
    g_vehicle = dSimpleSpaceCreate(g_root);
    g_ammo = dSimpleSpaceCreate(nullptr);
    g_object = dSimpleSpaceCreate(g_root);
    g_cellParent = dHashSpaceCreate(g_object);
    g_block = dSimpleSpaceCreate(g_object);
    g_tile = dSimpleSpaceCreate(g_object);
    g_tree = dHashSpaceCreate(g_object);
    // With cleanup off, destroying a space releases its members without destroying them, so geoms
    // belonging to other code survive. It also means child spaces need destroying one by one.
    for (dSpaceID s : {g_root, g_vehicle, g_ammo, g_object, g_cellParent, g_block, g_tile})
        dSpaceSetCleanup(s, 0);
    // The tree space owns its geoms: they are destroyed along with it.
    dSpaceSetCleanup(g_tree, 1);
    // The root keeps ODE's default category (all bits); every space collides with nothing.
    dGeomSetCollideBits((dGeomID)g_root, 0);
    // The object space is set before its children because this call replaces bits, while the calls
    // below OR theirs upward. The cell parent's 0x400000 is not in 0x98080FE, so the object space
    // ends at 0x9C080FE; setting it last would lose that bit and hide enterable geoms from queries
    // that look for nothing else.
    physSetCollideBits((dGeomID)g_object, 0x98080FE, 0);
    physSetCollideBits((dGeomID)g_cellParent, 0x4080FE, 0);
    physSetCollideBits((dGeomID)g_tile, 0x800012, 0);
    physSetCollideBits((dGeomID)g_block, 0x9000000, 0);
    physSetCollideBits((dGeomID)g_tree, 0x8, 0);
    physSetCollideBits((dGeomID)g_vehicle, 0xF00, 0);
    physSetCollideBits((dGeomID)g_ammo, 0x11000, 0);
}

// Leaves null handles and an empty cell map, so the getters return null, physGetCellSpace refuses
// to create cells and physRayCast returns the empty list.
void physDestroySpaces()
{
    // Cell spaces go too: their handles would not survive the closing of ODE.
    for (auto& [key, s] : g_cells)
        dSpaceDestroy(s);
    g_cells.clear();
    // g_object may precede its children here: its cleanup is off, so destroying it only detaches
    // them and their handles stay valid for their own turn.
    for (dSpaceID* s : {&g_vehicle, &g_object, &g_cellParent, &g_block, &g_tile, &g_ammo, &g_root, &g_tree}) {
        if (*s)
            dSpaceDestroy(*s);
        *s = nullptr;
    }
}

dxSpace* physGetRootSpace() { return g_root; }
dxSpace* physGetVehicleSpace() { return g_vehicle; }
dxSpace* physGetAmmoSpace() { return g_ammo; }
dxSpace* physGetObjectSpace() { return g_object; }
dxSpace* physGetCellParentSpace() { return g_cellParent; }
dxSpace* physGetBlockSpace() { return g_block; }
dxSpace* physGetTileSpace() { return g_tile; }
dxSpace* physGetTreeSpace() { return g_tree; }
dxSpace* physGetStaticSpace() { return g_block; }
size_t physCellSpaceCount() { return g_cells.size(); }

// Floor, not truncation, keeps cells equally wide around zero: x = -1 gives key -1 and x = 1 gives
// key 0, where truncation would put both in cell 0. The caller bounds the input, as the cast is
// undefined outside the int32_t range.
void physCellKey(double x, double y, int32_t* kx, int32_t* ky)
{
    *kx = (int32_t)std::floor(x / kCellSize);
    *ky = (int32_t)std::floor(y / kCellSize);
}

dxSpace* physGetCellSpace(double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !g_cellParent)
        return nullptr;
    // Keeps the key inside int32_t: 1e12 / 12800 is 78125000, well below the limit of about 2.1e9.
    if (std::fabs(x) > 1e12 || std::fabs(y) > 1e12)
        return nullptr;
    int32_t kx, ky;
    physCellKey(x, y, &kx, &ky);
    // Indexing inserts a null handle for a new key. The failure path below erases it again, so
    // physCellSpaceCount does not count a cell that has no space; s dangles after that erase and
    // must not be touched.
    dSpaceID& s = g_cells[{kx, ky}];
    if (!s) {
        // The centre is the key's lower corner plus half a cell: key 0 gives 6400, key -1 gives
        // -6400. The last argument is the depth of the quad tree.
        dVector3 centre = {(float)(kx * kCellSize + kCellSize / 2), (float)(ky * kCellSize + kCellSize / 2), 0, 0};
        dVector3 extents = {kCellSize, kCellSize, 3200, 0};
        s = dQuadTreeSpaceCreate(g_cellParent, centre, extents, 8);
        if (!s) {
            g_cells.erase({kx, ky});
            return nullptr;
        }
        dSpaceSetCleanup(s, 0);
        // A new cell starts with no bits instead of ODE's default of all bits. It gains them as
        // physSetCollideBits is called on geoms inside it, so ODE can skip a cell until it holds
        // something a query wants.
        dGeomSetCategoryBits((dGeomID)s, 0);
        dGeomSetCollideBits((dGeomID)s, 0);
    }
    // Runs for existing cells too, so the bounds of geoms moved since the last call are up to date
    // when the caller gets the space.
    dSpaceClean(s);
    return s;
}

dxSpace* physGetCellSpace(const double p[3]) { return physGetCellSpace(p[0], p[1]); }

// ---------------------------------------------------------------- bits

void physSetCollideBits(dxGeom* g, uint32_t category, uint32_t collide)
{
    if (!g)
        return;
    // Replacing applies to this geom alone. If a geom goes from category 0x2 to 0x8, a parent that
    // had 0x2 ends at 0xA: it may be searched needlessly, but never skipped wrongly.
    dGeomSetCategoryBits(g, category);
    dGeomSetCollideBits(g, collide);
    // The wrapped geom gets the same bits as its transform, so the two cannot disagree about what
    // they are or hit.
    if (!isSpace(g) && dGeomGetClass(g) == dGeomTransformClass)
        if (dGeomID inner = physTransformGeom(g)) {
            dGeomSetCategoryBits(inner, category);
            dGeomSetCollideBits(inner, collide);
        }
    dSpaceID parent = dGeomGetSpace(g);
    if (parent && (dGeomID)parent != g)
        physOrCollideBits((dGeomID)parent, category, collide);
}

void physOrCollideBits(dxGeom* g, uint32_t category, uint32_t collide)
{
    // Climbs one space per turn until there is no parent. The limit of 64 levels and the
    // self-parent check make the loop end even on a malformed chain.
    for (int guard = 0; g && guard < 64; guard++) {
        dGeomSetCategoryBits(g, dGeomGetCategoryBits(g) | category);
        dGeomSetCollideBits(g, dGeomGetCollideBits(g) | collide);
        if (!isSpace(g) && dGeomGetClass(g) == dGeomTransformClass)
            if (dGeomID inner = physTransformGeom(g)) {
                dGeomSetCategoryBits(inner, dGeomGetCategoryBits(inner) | category);
                dGeomSetCollideBits(inner, dGeomGetCollideBits(inner) | collide);
            }
        dSpaceID parent = dGeomGetSpace(g);
        if (!parent || (dGeomID)parent == g)
            break;
        g = (dGeomID)parent;
    }
}

bool physMaskTest(uint32_t a, uint32_t b) { return (a & b) != 0; }

bool physGeomHasCategory(dxGeom* g, uint32_t mask) { return g && (dGeomGetCategoryBits(g) & mask) != 0; }

dxSpace* physGeomGetOwnerSpace(dxGeom* g)
{
    if (!g)
        return nullptr;
    dSpaceID s = dGeomGetSpace(g);
    if (!s && !isSpace(g) && dGeomGetClass(g) == dGeomTransformClass)
        if (dGeomID inner = physTransformGeom(g))
            s = dGeomGetSpace(inner);
    return s;
}

std::vector<std::string> physCategoryNames(uint32_t mask)
{
    std::vector<std::string> out;
    // Needs its own case because the loop stops at bit 28. Bits 29 to 31 have no name, so a mask
    // made of those alone gives an empty list.
    if (mask == 0xFFFFFFFFu) {
        out.emplace_back("all");
        return out;
    }
    for (int i = 0; i < 29; i++)
        if (mask & (1u << i))
            out.emplace_back(kCategoryNames[i]);
    return out;
}

// Works in three layers: the flags, narrowed to one category for ground objects; then tags in the
// comment, which may override that; then a few flag bits that survive either way. Ground and
// enterable (0x400002) with a non-water texture and no comment becomes building, 0x20, and returns
// 0x400020.
uint32_t physCategoryForObject(uint32_t flags, const char* path, const char* comment, int32_t texture)
{
    uint32_t c = flags;
    // The first match wins: water texture, then the enterable flag, then the folder in the path. A
    // match replaces the whole value, ground bit included; with no match the flags stay as they
    // came.
    if (flags & PHYS_CAT_GROUND) {
        if (trnwtrIsWaterTexture(texture))
            c = PHYS_CAT_WATER;
        else if (flags & PHYS_CAT_ENTERABLE)
            c = PHYS_CAT_BUILDING;
        else if (path) {
            if (std::strstr(path, "\\bld\\"))
                c = PHYS_CAT_BUILDING;
            else if (std::strstr(path, "\\brdg\\"))
                c = PHYS_CAT_BRIDGE;
            else if (std::strstr(path, "\\ag\\") || std::strstr(path, "\\cap\\"))
                c = PHYS_CAT_CULTURAL;
            else if (std::strstr(path, "\\cp\\") || std::strstr(path, "\\fac\\") || std::strstr(path, "\\link\\") ||
                     std::strstr(path, "\\spwn\\"))
                c = PHYS_CAT_CULTURAL;
        }
    }
    if (comment) {
        if (const char* ode = std::strstr(comment, "ode=")) {
            // "ode=5" replaces the category with 1 << 5, building. Zero adds the no-ragdoll bit to
            // what is there, and strtol also yields zero when no digits follow. A number outside 0
            // to 28 clears the category.
            long v = std::strtol(ode + 4, nullptr, 10);
            if (v == 0)
                c |= PHYS_CAT_NORAGDOLL;
            else if (v < 0 || v > 28)
                c = 0;
            else
                c = 1u << v;
        }
        // Tested after "ode=", so these tags add to its result. Each constant pairs its own bit,
        // 18 or 19, with building, bit 5.
        if (std::strstr(comment, "capture"))
            c |= 0x40020;
        if (std::strstr(comment, "nofire"))
            c |= 0x80020;
    }
    // Walk, enterable, tile and sto bits (21, 22, 23 and 25) are taken from the original flags, so
    // they outlast any replacement above, even "ode=" with an invalid number.
    return (flags & 0x2E00000) | c;
}

// ---------------------------------------------------------------- queries

colliderQuery::colliderQuery(dxSpace* ownSpace, bool testRoot)
{
    space_ = ownSpace;
    if (!space_) {
        space_ = dSimpleSpaceCreate(nullptr);
        dSpaceSetCleanup(space_, 1);
        dGeomSetCategoryBits((dGeomID)space_, 0);
        dGeomSetCollideBits((dGeomID)space_, 0);
    }
    posed_ = std::make_unique<physPosedMesh>();
    // A plain box in no space: it is only ever placed and tested by its bounds.
    proxy_ = dCreateBox(nullptr, 0, 0, 0);
    // Without a world the list stays empty, and the query finds nothing until a test geom is
    // added.
    if (testRoot && g_root)
        tested_.push_back((dGeomID)g_root);
}

colliderQuery::~colliderQuery()
{
    // The proxy is in no space, so no space cleanup would free it. Own geoms go with the space
    // only if its cleanup is on, as it is for a space the constructor made.
    dGeomDestroy(proxy_);
    dSpaceDestroy(space_);
}

void colliderQuery::clearBits()
{
    // Zeroing the geoms ORs nothing into the space but removes nothing from it either, so the
    // space's accumulated bits are zeroed separately.
    setBits(0, 0);
    dGeomSetCategoryBits((dGeomID)space_, 0);
    dGeomSetCollideBits((dGeomID)space_, 0);
}

void colliderQuery::setBits(uint32_t category, uint32_t collide)
{
    // With no registered geoms the bits go on the space itself, which may be one handed in with
    // geoms this query did not add.
    if (ownGeoms_.empty())
        physSetCollideBits((dGeomID)space_, category, collide);
    for (dGeomID g : ownGeoms_)
        physSetCollideBits(g, category, collide);
}

void colliderQuery::addBits(uint32_t category, uint32_t collide)
{
    if (ownGeoms_.empty())
        physOrCollideBits((dGeomID)space_, category, collide);
    for (dGeomID g : ownGeoms_)
        physOrCollideBits(g, category, collide);
}

void colliderQuery::sortContacts(bool reverse)
{
    std::sort(contacts_.begin(), contacts_.end(), [](const colliderContact& a, const colliderContact& b) {
        // std::less gives a total order for pointers into unrelated objects, which plain < does
        // not promise and std::sort needs. Address order groups contacts by geom but can differ
        // between runs of the program.
        if (a.geom1 != b.geom1)
            return std::less<dGeomID>()(a.geom1, b.geom1);
        return a.depth < b.depth;
    });
    if (reverse)
        std::reverse(contacts_.begin(), contacts_.end());
}

dxGeom* colliderQuery::addGeom(dxGeom* g, uint32_t category, uint32_t collide)
{
    if (!g)
        return nullptr;
    dSpaceID s = dGeomGetSpace(g);
    // An ODE geom can be in one space at a time, so it leaves its old space before joining this
    // one.
    if (s != space_) {
        if (s)
            dSpaceRemove(s, g);
        dSpaceAdd(space_, g);
    }
    ownGeoms_.push_back(g);
    physSetCollideBits(g, category, collide);
    return g;
}

void colliderQuery::addTestGeom(dxGeom* g)
{
    if (!g)
        return;
    tested_.push_back(g);
    dirty_ = true;
}

void colliderQuery::setTestGeom(dxGeom* g)
{
    tested_.clear();
    if (g) {
        tested_.push_back(g);
        dirty_ = true;
    }
}

void colliderQuery::setMaxContacts(int n)
{
    // The upper limit is the size of the contact buffer in collidePair, and dCollide needs room
    // for at least one contact. Values out of range leave the old limit in place.
    if (n >= 1 && n <= 32)
        maxContacts_ = n;
}

void colliderQuery::broadCallback(void* data, dGeomID a, dGeomID b)
{
    auto* q = static_cast<colliderQuery*>(data);
    if (isSpace(a) || isSpace(b)) {
        dSpaceCollide2(a, b, data, broadCallback);
        return;
    }
    // ODE may pass the pair in either order, so the proxy is identified by its handle and the
    // other geom is the candidate.
    dGeomID other = a == q->proxy_ ? b : a;
    q->posed_->geom = nullptr; // geoms may have moved since the last step
    // Uses the own space, not the proxy, so own geoms are matched against the candidate by their
    // real shapes. While this call runs the candidate stays the same, which lets several own
    // capsules share one posed mesh.
    dSpaceCollide2((dGeomID)q->space_, other, data, boxNarrowCallback);
    q->posed_->geom = nullptr;
}

void colliderQuery::narrowCallback(void* data, dGeomID a, dGeomID b)
{
    auto* q = static_cast<colliderQuery*>(data);
    if (isSpace(a) || isSpace(b)) {
        dSpaceCollide2(a, b, data, narrowCallback);
        return;
    }
    q->collidePair(a, b);
}

void colliderQuery::boxNarrowCallback(void* data, dGeomID a, dGeomID b)
{
    auto* q = static_cast<colliderQuery*>(data);
    const int ca = dGeomGetClass(a), cb = dGeomGetClass(b);
    // Tests the class range instead of calling isSpace because the classes are needed below
    // anyway.
    if ((ca >= dFirstSpaceClass && ca <= dLastSpaceClass) || (cb >= dFirstSpaceClass && cb <= dLastSpaceClass)) {
        dSpaceCollide2(a, b, data, boxNarrowCallback);
        return;
    }
    dGeomID capsule = nullptr, mesh = nullptr;
    if (ca == dCapsuleClass)
        capsule = a, mesh = b;
    else if (cb == dCapsuleClass)
        capsule = b, mesh = a;
    // The partner may not be a mesh at all, such as a second capsule. physPoseMesh then leaves ok
    // false and the pair goes on to collidePair.
    if (capsule) {
        physPosedMesh& m = *q->posed_;
        // Posing is done once per mesh, not once per capsule; broadCallback clears the handle to
        // force a fresh pose for each candidate.
        if (m.geom != mesh)
            physPoseMesh(mesh, &m);
        if (physCapsuleMissesMesh(capsule, m))
            return;
    }
    q->collidePair(a, b);
}

void colliderQuery::collidePair(dGeomID a, dGeomID b)
{
    colliderQuery* q = this;
    dContactGeom buf[32];
    int n = dCollide(a, b, q->maxContacts_, buf, sizeof buf[0]);
    // ODE's normal points into its first geom. When the own geom came second, the normal is
    // negated and the geoms swapped, so that (0,0,1) pointing into the other geom becomes (0,0,-1)
    // pointing into ours.
    const bool flip = n > 0 && dGeomGetSpace(b) == q->space_;
    for (int i = 0; i < n; i++) {
        const dContactGeom& c = buf[i];
        if (q->filterOn_ &&
            c.normal[0] * q->filter_[0] + c.normal[1] * q->filter_[1] + c.normal[2] * q->filter_[2] < 0)
            continue;
        // Records the pair that was tested, not c.g1 and c.g2, since for a transform ODE can
        // report the wrapped geom there.
        colliderContact r{{c.pos[0], c.pos[1], c.pos[2]}, {c.normal[0], c.normal[1], c.normal[2]}, c.depth, c.side2,
                          a, b};
        if (flip) {
            for (double& v : r.normal)
                v = -v;
            std::swap(r.geom1, r.geom2);
        }
        q->contacts_.push_back(r);
    }
}

bool colliderQuery::run(bool force)
{
    // Moving a geom or changing bits does not set dirty_, so callers must call markDirty or force
    // the run, or they get the earlier contacts.
    if (!dirty_ && !force)
        return !contacts_.empty();
    contacts_.clear();
    bool result = false;
    if (boxMode_) {
        dReal aabb[6];
        dGeomGetAABB((dGeomID)space_, aabb);
        double size[3], centre[3];
        for (int i = 0; i < 3; i++) {
            double lo = aabb[i * 2], hi = aabb[i * 2 + 1];
            size[i] = hi - lo;
            // A ray along y has no extent in x and z, so those sides become 0.01 and the proxy
            // stays a real box. Written as a negation because NaN fails any comparison and would
            // slip past size[i] <= 0.
            if (!(size[i] > 0) || !std::isfinite(size[i]))
                size[i] = 0.01;
            centre[i] = (lo + hi) / 2;
            if (!std::isfinite(centre[i]))
                centre[i] = 0;
        }
        // An empty space has no meaningful bounds, so the proxy is parked at the origin.
        if (ownGeoms_.empty() && dSpaceGetNumGeoms(space_) == 0)
            centre[0] = centre[1] = centre[2] = 0;
        dGeomSetPosition(proxy_, centre[0], centre[1], centre[2]);
        dGeomBoxSetLengths(proxy_, size[0], size[1], size[2]);
        // The proxy advertises the own space's bits, so ODE skips spaces the query cannot hit.
        dGeomSetCategoryBits(proxy_, dGeomGetCategoryBits((dGeomID)space_));
        dGeomSetCollideBits(proxy_, dGeomGetCollideBits((dGeomID)space_));
        for (dGeomID entry : tested_) {
            size_t before = contacts_.size();
            dSpaceCollide2(proxy_, entry, this, broadCallback);
            result |= contacts_.size() != before;
        }
    } else {
        for (dGeomID entry : tested_) {
            size_t before = contacts_.size();
            // Descends from the own space straight to geom pairs, with neither the proxy nor the
            // capsule-mesh test, so each pair ODE reports reaches dCollide.
            dSpaceCollide2((dGeomID)space_, entry, this, narrowCallback);
            result |= contacts_.size() != before;
        }
    }
    dirty_ = false;
    return result;
}

std::vector<colliderContact>& colliderQuery::contacts(bool sort)
{
    if (sort)
        sortContacts(false);
    return contacts_;
}

bool colliderQuery::contactsOf(dxGeom* g, std::vector<colliderContact>& out, bool sort)
{
    // Appends to out without clearing it, so contacts of several geoms can be gathered; the sort
    // and the return value then cover what was already there.
    for (const colliderContact& c : contacts_)
        if (c.geom1 == g || c.geom2 == g)
            out.push_back(c);
    if (sort && !out.empty())
        std::sort(out.begin(), out.end(), [](const colliderContact& a, const colliderContact& b) {
            if (a.geom1 != b.geom1)
                return std::less<dGeomID>()(a.geom1, b.geom1);
            return a.depth < b.depth;
        });
    return !out.empty();
}

void colliderQuery::disableGeoms()
{
    // ODE skips disabled geoms when colliding spaces, so later runs find nothing for them until
    // they are enabled again.
    for (dGeomID g : ownGeoms_)
        dGeomDisable(g);
}

void colliderQuery::setDirectionFilter(double x, double y, double z)
{
    // Switched off first so that each early return below leaves the filter off instead of keeping
    // an old direction.
    filterOn_ = false;
    if (x == 0 && y == 0 && z == 0)
        return;
    // dSafeNormalize3 would be fine here, but its failure path is ODE's debug report, which
    // does not return: check first and leave the filter off instead.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return;
    dVector3 v = {x, y, z, 0};
    if (!dSafeNormalize3(v))
        return;
    filter_[0] = v[0], filter_[1] = v[1], filter_[2] = v[2];
    filterOn_ = true;
}

colliderRay::colliderRay(double length, const double origin[3], const double direction[3])
    : colliderQuery(nullptr, true)
{
    // Created directly in the private space, so addGeom just registers it and sets its bits. The
    // space's cleanup destroys it in the base destructor. Zero bits mean it asks for nothing until
    // a mask is set.
    ray_ = dCreateRay(space_, length);
    addGeom(ray_, 0, 0);
    dGeomRaySet(ray_, origin[0], origin[1], origin[2], direction[0], direction[1], direction[2]);
}

void colliderRay::setRay(double length, const double origin[3], const double direction[3])
{
    // Limits each geom pair to two contacts. The limit persists, so a value given to
    // setMaxContacts before this call is lost.
    maxContacts_ = 2;
    dGeomRaySetLength(ray_, length);
    dGeomRaySet(ray_, origin[0], origin[1], origin[2], direction[0], direction[1], direction[2]);
    dirty_ = true;
}

// ---------------------------------------------------------------- ray casts

void physRayCastShutdown() { g_ray.reset(); }

const std::vector<colliderContact>& physRayCast(uint32_t mask, double length, const double origin[3],
                                                const double direction[3], bool facingOnly)
{
    if (!g_root)
        return g_noContacts;
    if (!g_ray) {
        const double o[3] = {0, 0, 0}, d[3] = {0, 1, 0};
        g_ray = std::make_unique<colliderRay>(1.0, o, d);
    }
    // The space's bits only grow through setBits, so they are zeroed by hand before the new mask
    // is ORed in. Otherwise a cast with mask 0x2 followed by one with 0x8 would leave the space at
    // 0xA and send ODE into spaces the second cast does not want.
    g_ray->setBits(0, 0);
    dGeomSetCategoryBits((dGeomID)g_ray->space(), 0);
    dGeomSetCollideBits((dGeomID)g_ray->space(), 0);
    physSetCollideBits(g_ray->ray(), 0, mask);
    g_ray->setRay(length, origin, direction);
    // A surface facing the ray has a normal opposed to it. Casting along (0,0,-1) sets the filter
    // to (0,0,1): a contact normal of (0,0,1) has dot 1 and stays, (0,0,-1) has dot -1 and goes.
    // The other branch removes a filter left by an earlier cast.
    if (facingOnly)
        g_ray->setDirectionFilter(-direction[0], -direction[1], -direction[2]);
    else
        g_ray->setDirectionFilter(0, 0, 0);
    g_ray->run(true);
    return g_ray->contacts(true);
}

float physRayDepth(uint32_t mask, double length, const double origin[3], const double direction[3],
                   bool facingOnly)
{
    const auto& c = physRayCast(mask, length, origin, direction, facingOnly);
    // For a ray, ODE's depth is the distance from its origin. There is one own geom, so sorting by
    // depth puts the nearest hit first. A hit exactly at the origin also gives 0 and looks like a
    // miss.
    return c.empty() ? 0.0f : (float)c.front().depth;
}

float physRayCastWorld(uint32_t mask, double length, double ox, double oy, double oz, double dx, double dy,
                       double dz, bool worldFrame)
{
    double o[3] = {ox, oy, oz};
    const double d[3] = {dx, dy, dz};
    // Only the origin is converted, in place; the direction is used as given in both cases.
    if (worldFrame)
        physToLocalPosition(o, o);
    return physRayDepth(mask, length, o, d, false);
}

// ---------------------------------------------------------------- debug drawing

namespace {

int g_contactCounter;

void debugLine(const std::string& name, const double a[3], const double b[3], uint32_t colour)
{
    double wa[3], wb[3];
    physToWorldPosition(wa, a);
    physToWorldPosition(wb, b);
    // z is negated after the conversion to world coordinates, as the debug lines are stored that
    // way up.
    wa[2] = -wa[2];
    wb[2] = -wb[2];
    debugShapeAddLine(wa, wb, name.c_str(), colour);
}

std::string nextContactName()
{
    char name[32];
    std::snprintf(name, sizeof name, "contact%d", g_contactCounter);
    // Goes from 255 back to 0. An unlabelled contact uses three names, so names start repeating
    // during the 86th contact.
    g_contactCounter = (g_contactCounter + 1) % PHYS_DEBUG_CONTACT_NAMES;
    return name;
}

} // namespace

void physDebugDrawContact(const double p[3], const double normal[3], uint32_t colour, const char* label,
                          double length)
{
    if (!colour)
        colour = 0xFF00FF00u;
    double n[3] = {normal[0], normal[1], normal[2]};
    double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A zero normal is left as it is, which avoids a division by zero and draws a line of no
    // length at the contact point.
    if (l > 0)
        n[0] /= l, n[1] /= l, n[2] /= l;
    double end[3] = {p[0] + n[0] * length, p[1] + n[1] * length, p[2] + n[2] * length};
    if (label) {
        debugLine(label, p, end, colour);
        return;
    }
    debugLine(nextContactName(), p, end, colour);
    // The cross reaches 0.01 to each side along the physics x and y axes, whatever the normal's
    // direction.
    double x0[3] = {p[0] - 0.01, p[1], p[2]}, x1[3] = {p[0] + 0.01, p[1], p[2]};
    double y0[3] = {p[0], p[1] - 0.01, p[2]}, y1[3] = {p[0], p[1] + 0.01, p[2]};
    debugLine(nextContactName(), x0, x1, colour);
    debugLine(nextContactName(), y0, y1, colour);
}

const physDebugLine* physDebugFindLine(const char* name) { return debugShapeFind(name); }
size_t physDebugLineCount() { return size_t(debugShapeCount()); }
void physDebugClearLines()
{
    debugShapeClear();
    // Restarts the names at contact0, so the same drawing after a clear yields the same names.
    g_contactCounter = 0;
}
