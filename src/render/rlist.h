#pragma once
// Per-frame render lists of the world objects and the object queues of the scene module.
//
// scnBuildRenderLists files every drawn part of the world list once per frame into the opaque,
// blended, near and vertex-buffer lists, the three water-reflection lists and, in scenario mode,
// the light-volume list of the single shadow map. The passes fetch a list by the current
// render-pass mask through an accessor that copies it into their own vector. Lists are cleared,
// never freed, so steady frames allocate nothing. Objects stay valid for the frame only (the
// pool's release queue runs after the frame). Main thread only.
#include <vector>

#include <cstdint>

struct OBJECT;

// Six planes (a, b, c, d), inside where a x + b y + c z + d > 0, with an active-plane mask and
// the mask of planes a tested sphere still crosses.
struct ScnPlaneSet {
    double planes[6][4];
    uint32_t active = 0, result = 0;
    // The clip-space planes x, -x, y, -y, z, -z (each with w 1), all active.
    void reset();
    // Each active plane p becomes (M0 . p, M1 . p, M2 . p, M3 . p), Mi the rows of m, then is
    // divided by the length of its first three components; a plane whose normal becomes zero
    // leaves the active mask.
    void transform(const float m[16]);
    // True when the sphere lies wholly outside an active plane; planes it lies inside leave the
    // result mask. No active plane: false.
    bool outside(const float centre[3], float radius);
};

// Square root by halving the exponent bits (the frame's cheap radius from a squared radius).
float scnFastSqrt(float v);

// ---------------------------------------------------------------- building

// Rebuilds every list from the world list that starts at first (null: empty lists). The number
// of objects in the opaque, blended, near opaque, near blended and vertex-buffer lists.
int scnBuildRenderLists(OBJECT* first);
// Drops the cached object render lists so the next frame rebuilds them (a vehicle left).
void renderListRelease();
// Clears the reflection lists and, while reflections are on and visible, sets up the reflection
// volume and plane. Called by the builder.
void scnPrepareReflectionLists();
// Height of the first reflecting surface (collision category 16) below the eye, as minus its
// world height; false when there is none.
bool scnFindReflectionHeight(float* height);
// Scenario mode: files the object in the light-volume list when the single map sees it.
void scnAddToLightVolumeList(OBJECT* object);
// Rebuilds the object-map caster list from the world list; the number of casters.
int scnCollectShadowCasters(OBJECT* first);

// ---------------------------------------------------------------- accessors
// Each replaces out with a copy of the list (out's storage is reused); out being the list itself
// changes nothing.

// Pass bit 2: reflection opaque list; pass bit 4: light-volume list; else the opaque list.
void scnGetOpaqueList(std::vector<OBJECT*>& out);
// Pass bit 2: reflection blended list; else the blended list.
void scnGetBlendedList(std::vector<OBJECT*>& out);
void scnGetNearOpaqueList(std::vector<OBJECT*>& out);
void scnGetNearBlendedList(std::vector<OBJECT*>& out);
// Pass bit 2: reflection vertex-buffer list; else the vertex-buffer list.
void scnGetVertexBufferList(std::vector<OBJECT*>& out);
// The casters of the last scnCollectShadowCasters, unsorted.
void scnGetShadowCasterList(std::vector<OBJECT*>& out);

// ---------------------------------------------------------------- sort orders
// Strict orderings: true when a comes before b.

// Ascending material address (groups state changes).
bool scnCompareSortKey(const OBJECT* a, const OBJECT* b);
// Ascending current vertex array address (legacy path reuses bound vertex data).
bool scnCompareVertexData(const OBJECT* a, const OBJECT* b);
// Descending view depth (blending back to front).
bool scnCompareFarthestFirst(const OBJECT* a, const OBJECT* b);
// Descending reflection depth.
bool scnCompareReflectionDepth(const OBJECT* a, const OBJECT* b);

// ---------------------------------------------------------------- direct access (tests, tools)

enum RlistKind : int {
    RLIST_OPAQUE,
    RLIST_TRANSLUCENT,
    RLIST_NEAR_OPAQUE,
    RLIST_NEAR_TRANSLUCENT,
    RLIST_MULTITEXTURE, // the vertex-buffer list
    RLIST_REFLECT_OPAQUE,
    RLIST_REFLECT_BLENDED,
    RLIST_REFLECT_VERTEXBUFFER,
    RLIST_LIGHTVOLUME,
    RLIST_CASTERS,
    RLIST_KINDS
};
// rlistSet replaces one list; rlistClear empties every list.
void rlistSet(RlistKind kind, std::vector<OBJECT*> objects);
void rlistClear();
// The list itself (null for an unknown kind).
const std::vector<OBJECT*>* rlistGet(RlistKind kind);

// The object-queue node pool, set up and freed with the scene module.
bool rlistInitPool();
void rlistFreePool();
bool rlistPoolExists();
void rlistResetQueue1();
void rlistResetQueue2();
void rlistResetQueue3();
void rlistResetQueue4();
void rlistResetQueue5();
