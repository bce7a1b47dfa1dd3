#pragma once
// Terrain object entries: the buildings, bridges and other models the terrain places, with
// their damage and building states, and their placement on the ground. Main thread only.
// (trncd.h declares the terrain's per-frame calls on them.)
//
// Entries are made by the collision database (trncdAddTerrainObject) and live until trncdKill
// or their release; the world objects they show stay owned by the object world.
#include <cstdint>

struct AutoGun;
struct OBJECT;
struct POOL_OBJECT;

constexpr int TRN_MAX_STATE_MODELS = 16;
constexpr uint8_t TRN_DESTROYED = 255;

struct trnObjectEntry {
    trnObjectEntry* next;                      // loaded terrain objects
    OBJECT* models[TRN_MAX_STATE_MODELS];      // roots shown per damage state; [0] intact
    int modelCount;
    int shown;                                 // index into models of the one shown
    int32_t supercellX, supercellY;
    int32_t stratId;                           // 0: no strategic object
    uint8_t modelClass;                        // POOL_CLASS_*
    uint8_t subtype;
    int32_t objectId;                          // building id inside its supercell
    uint16_t indexInCell;
    int32_t ownerCountry;
    char name[64];
    float position[3];                         // render frame
    float halfSize[3];                         // box half-size
    float boxMin[3], boxMax[3];                // render-frame box of the shown model
    float centre[3];
    float radius;
    uint8_t damageState;                       // 0 intact, TRN_DESTROYED, others damaged
    uint8_t damageable;
    float damageThreshold;                     // joules
    uint32_t definitionFlags;                  // bit 15: damageable by definition
    uint8_t trnObjectState;                    // strategic state; 255 invalid
    uint32_t trnLastAlertTime;                 // game-clock second of the last alert
    uint8_t live;                              // cleared when released
    uint32_t stateCounter;                     // changes whenever the shown state changes
    uint32_t buildingMark;                     // TRN_PASS_THROUGH lets weapons pass
    POOL_OBJECT* pool;
    void* sto;                                 // its server-tracked object, if any
    void* space;                               // collision space; none until built
    int sirenSlot;                             // per-object siren sound slot, -1 none
    OBJECT* attached;                          // what stands on it (a blast reaches it too), or null
    AutoGun* autoGun;                          // the building's automatic gun, or null
};
using TerrainObjectRecord = trnObjectEntry;
using TerrainCollisionObject = trnObjectEntry;
using trnCDTerrainObject = trnObjectEntry;

constexpr uint32_t TRN_PASS_THROUGH = 255;

// The entry that owns a world object (any node of a model it shows), or null.
trnObjectEntry* trnFindObjectEntry(const OBJECT* object);
// Whether a terrain object of that exact name is loaded.
bool trnHasObjectName(const char* name);
// Shows the model of the state (state n shows model n, the last one past the end; destroyed the
// last) and hides the others; counts the change and marks the objects changed.
void trnSetObjectDamageState(trnObjectEntry* entry, int state);
// With true marks that terrain objects changed; with false returns the mark and clears it.
bool trnObjectsChanged(bool set);
// The spawn object for a spawn position: the entry's spawn node "spawn<index>" (or the entry's
// shown model) of the spawn object with that id in the supercell; null for id 0 or none.
OBJECT* trnGetSpawnObject(int sx, int sy, int spawnId, int spawnIndex, int vehicleKey);

// ---------------------------------------------------------------- placement

// Placement modes (a model's place mode; 16 and anything else: plain placement).
enum : int {
    HeightConformLOD = 1, // each LOD subtree lifted to the ground under its centre
    HeightPlaceLOD = 2,   // each LOD subtree lifted to the ground under its origin
    BottomConformLOD = 3, // each LOD subtree lifted so its lowest point meets the ground
    TRN_PLACE_NONE = 16,
};

// Places a tree at a world position (doubles, world frame): on the ground found under it (the
// given z when none), then applies the mode to its LOD subtrees ("Elevating subobject by %f
// meters"). 1 on success, 0 for a null object.
int trnPlaceObject(OBJECT* object, const double position[3], int mode);
// The slot objects are registered with, and registering one; placing a slot's objects.
void trnSetPlacementSlot(int slot);
int trnRegisterSlotObject(OBJECT* object);
// The ground point under a render-frame position by a vertical ray through the terrain objects:
// non-zero with the point and the upward unit normal; 0 when nothing below, or when the surface
// found is vertical (no ground there).
int trnGetGroundPoint(float point[3], float normal[3], const float position[3]);

// ---------------------------------------------------------------- trees on terrain objects

struct TreeInstance;
struct AtfForestCells;
struct trnTreeRecord {
    OBJECT* object;
    AtfForestCells* block; // the cells the trees are filed in (the object's slot's); may be null
    const int* types; // tree types to choose from
    int typeCount;
    float position[3]; // world x, y; z found by trnobjPlaceTrees
    int slot;
};
// Prepares a placement record for one position.
void trnobjInitTreeRecord(trnTreeRecord* record, const int* types, int typeCount, OBJECT* object,
                          const float position[3], AtfForestCells* block = nullptr);
// Picks a type (at random among several), finds the ground with trncdGroundBelow and adds the
// tree with the object as owner. The number of trees made (0 or 1); out gets the tree.
int trnobjPlaceTrees(trnTreeRecord* record, TreeInstance** out);
