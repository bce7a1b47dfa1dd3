#pragma once
// Collision spaces, category bits and collision queries. Main thread only.
//
// A geom's category bits say what it is, its collide bits what it wants to hit; spaces carry the
// union of what they hold (bits are ORed upward and never removed), so ODE can skip whole spaces.
#include "render/draw3d.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct dxGeom;
struct dxSpace;
struct physPosedMesh;

enum : uint32_t {
    PHYS_CAT_NORAGDOLL = 1u << 0,
    PHYS_CAT_GROUND = 1u << 1,
    PHYS_CAT_BUSH = 1u << 2,
    PHYS_CAT_TREE = 1u << 3,
    PHYS_CAT_WATER = 1u << 4,
    PHYS_CAT_BUILDING = 1u << 5,
    PHYS_CAT_BRIDGE = 1u << 6,
    PHYS_CAT_CULTURAL = 1u << 7,
    PHYS_CAT_TROOP = 1u << 8,
    PHYS_CAT_GROUNDVEHICLE = 1u << 9,
    PHYS_CAT_AIRVEHICLE = 1u << 10,
    PHYS_CAT_SEAVEHICLE = 1u << 11,
    PHYS_CAT_AMMO = 1u << 12,
    PHYS_CAT_FPS = 1u << 13,
    PHYS_CAT_CORPSE = 1u << 14,
    PHYS_CAT_HULK = 1u << 15,
    PHYS_CAT_DEBRIS = 1u << 16,
    PHYS_CAT_WEAPON = 1u << 17,
    PHYS_CAT_CAPTURE = 1u << 18,
    PHYS_CAT_NOFIRE = 1u << 19,
    PHYS_CAT_HEIGHTMAP = 1u << 20,
    PHYS_CAT_WALK = 1u << 21,
    PHYS_CAT_ENTERABLE = 1u << 22,
    PHYS_CAT_TILE = 1u << 23,
    PHYS_CAT_BOX = 1u << 24,
    PHYS_CAT_STO = 1u << 25,
    PHYS_CAT_AREA = 1u << 26,
    PHYS_CAT_BLOCK = 1u << 27,
    PHYS_CAT_VOLUME = 1u << 28,
};

// ---------------------------------------------------------------- spaces

// Fixed spaces, alive between physCreateWorld and physDestroyWorld (null otherwise).
dxSpace* physGetRootSpace();
dxSpace* physGetVehicleSpace();
dxSpace* physGetAmmoSpace();
dxSpace* physGetObjectSpace();
dxSpace* physGetCellParentSpace();
dxSpace* physGetBlockSpace();
dxSpace* physGetTileSpace();
dxSpace* physGetTreeSpace();
// The space of fixed geometry that scenarios build walls and volumes in (the block space).
dxSpace* physGetStaticSpace();
// Cell key of a position: floor(x / 12800), floor(y / 12800).
void physCellKey(double x, double y, int32_t* kx, int32_t* ky);
// The quad-tree space of the cell holding (x, y), made on first use; null for NaN or infinite
// coordinates, without a world, or when creation failed.
dxSpace* physGetCellSpace(double x, double y);
dxSpace* physGetCellSpace(const double p[3]);
size_t physCellSpaceCount();

// ---------------------------------------------------------------- bits

// Sets (replaces) the bits of the geom (and of the geom a transform wraps), then ORs them into
// every space above. Null geom: nothing.
void physSetCollideBits(dxGeom* geom, uint32_t category, uint32_t collide);
// ORs the bits into the geom and every space above it.
void physOrCollideBits(dxGeom* geom, uint32_t category, uint32_t collide);
bool physMaskTest(uint32_t a, uint32_t b);
bool physGeomHasCategory(dxGeom* geom, uint32_t mask);
// The space holding the geom; for a transform in no space, the space of the geom it wraps.
dxSpace* physGeomGetOwnerSpace(dxGeom* geom);
// Names of the set bits 0-28 in bit order; empty for 0, {"all"} for 0xFFFFFFFF.
std::vector<std::string> physCategoryNames(uint32_t mask);
// Category bits of a placed object from its flags, model path, comment tags and texture.
uint32_t physCategoryForObject(uint32_t flags, const char* modelPath, const char* comment, int32_t textureIndex);

// ---------------------------------------------------------------- queries

struct colliderContact {
    double position[3];
    double normal[3];
    double depth;
    int32_t side;
    dxGeom* geom1; // the query's own geom
    dxGeom* geom2; // the geom hit
};

// Own geoms in a private space tested against a list of geoms or spaces. Contacts come ordered
// by own geom (address), then depth ascending; moving the own geom along the normal by the
// depth separates the pair.
class colliderQuery {
public:
    // ownSpace null: a new simple space (cleanup on). The query destroys its space either way.
    colliderQuery(dxSpace* ownSpace, bool testRoot);
    virtual ~colliderQuery();
    virtual void clearBits();
    virtual void setBits(uint32_t category, uint32_t collide);
    virtual void addBits(uint32_t category, uint32_t collide);
    virtual void sortContacts(bool reverse);

    dxGeom* addGeom(dxGeom* geom, uint32_t category, uint32_t collide);
    void addTestGeom(dxGeom* geomOrSpace);
    void setTestGeom(dxGeom* geomOrSpace);
    // Recomputes when dirty or forced; whether there are contacts.
    bool run(bool force);
    // Valid until the next run.
    std::vector<colliderContact>& contacts(bool sort);
    bool contactsOf(dxGeom* geom, std::vector<colliderContact>& out, bool sort);
    void disableGeoms();
    // Keeps only contacts whose normal has a non-negative dot with the direction. A zero or
    // unnormalisable direction turns the filter off.
    void setDirectionFilter(double x, double y, double z);
    // Off: the plain collision of the own space against each tested entry (the reference the
    // bounding-box broad phase must match).
    void setBoundingBoxMode(bool on) { boxMode_ = on; dirty_ = true; }
    void setMaxContacts(int n);
    int maxContacts() const { return maxContacts_; }
    void markDirty() { dirty_ = true; }
    bool isDirty() const { return dirty_; }
    bool filterOn() const { return filterOn_; }
    dxSpace* space() const { return space_; }
    const std::vector<dxGeom*>& ownGeoms() const { return ownGeoms_; }
    const std::vector<dxGeom*>& tested() const { return tested_; }

    colliderQuery(const colliderQuery&) = delete;
    colliderQuery& operator=(const colliderQuery&) = delete;

protected:
    static void broadCallback(void* data, dxGeom* a, dxGeom* b);
    static void narrowCallback(void* data, dxGeom* a, dxGeom* b);
    // The broad phase's narrow step: pairs proven empty skip ODE's collider.
    static void boxNarrowCallback(void* data, dxGeom* a, dxGeom* b);
    void collidePair(dxGeom* a, dxGeom* b);

    dxSpace* space_;
    std::vector<colliderContact> contacts_;
    std::vector<dxGeom*> tested_;
    std::vector<dxGeom*> ownGeoms_;
    bool dirty_ = true;
    bool boxMode_ = true;
    dxGeom* proxy_ = nullptr; // the own space's bounds as one box for the broad phase
    int maxContacts_ = 32;
    double filter_[3] = {0, 0, 0};
    bool filterOn_ = false;
    std::unique_ptr<physPosedMesh> posed_; // the mesh of the broad step's current geom
};

// One ray against the root space.
class colliderRay : public colliderQuery {
public:
    colliderRay(double length, const double origin[3], const double direction[3]);
    void setRay(double length, const double origin[3], const double direction[3]);
    dxGeom* ray() const { return ray_; }

private:
    dxGeom* ray_;
};

// ---------------------------------------------------------------- ray casts

// Contacts of a ray (physics frame) with geoms whose category meets the mask, nearest first;
// facingOnly drops surfaces facing away from the ray. The list belongs to one shared ray and
// stays valid until the next cast. Empty without a world.
const std::vector<colliderContact>& physRayCast(uint32_t mask, double length, const double origin[3],
                                                const double direction[3], bool facingOnly);
// Distance to the nearest hit, 0 when none.
float physRayDepth(uint32_t mask, double length, const double origin[3], const double direction[3],
                   bool facingOnly);
float physRayCastWorld(uint32_t mask, double length, double ox, double oy, double oz, double dx, double dy,
                       double dz, bool worldFrame);

// ---------------------------------------------------------------- debug drawing

// Named debug lines of a contact: the normal (length m) from the position, plus a small cross
// when there is no label. colour 0: opaque green. Unlabelled names "contact%d" wrap at
// PHYS_DEBUG_CONTACT_NAMES.
constexpr int PHYS_DEBUG_CONTACT_NAMES = 256;
void physDebugDrawContact(const double position[3], const double normal[3], uint32_t colour, const char* label,
                          double length);
// The lines live in the debug-shape registry (render/draw3d.h); these read it.
using physDebugLine = DebugShape;
// The named lines drawn so far (debug-frame coordinates, z negated), by name.
const physDebugLine* physDebugFindLine(const char* name);
size_t physDebugLineCount();
void physDebugClearLines();
