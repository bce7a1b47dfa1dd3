#pragma once
// Clutter round the player: the radial rings (small items in three rings round the vehicle,
// recycled from a fixed pool) and the terrain clutter cache (objects over the 4 x 4 block of
// 800-unit cells round the own vehicle, the same for a cell every time it is filled). Neither
// draws: every item is a grass placement request, released with its item. Main thread only.
#include <cstdint>

// ---------------------------------------------------------------- radial clutter

constexpr int RADCLUTTER_POOL = 4096;
constexpr int RADCLUTTER_RINGS = 3;

struct RadClutterItem {
    uint8_t release;
    char name[64];
    double x, y, z;
    float range; // squared horizontal distance beyond which it goes
};

struct RadClutterRing {
    float size = 0, cell = 0;
    int count = 0;
    float range = 0;
    float maxDistance = 0;
    // The names of the ring cells filled, as of the last update that filled one.
    char names[9][128] = {};
    int nameCount = 0;
    float eye[2] = {0, 0};
    bool eyeSet = false;
};

class CRadClutter {
public:
    // The pool and the free queue; the rings from the preferences.
    static void Init();
    static void Kill();
    // Every frame: whether the rings are wanted (flying: the preference; else Available()).
    static void SetEnabled(bool on);
    // A preference was applied: the rings are recomputed at the next update when the density
    // or radius changed.
    static void SettingsChanged();
    static void Update();
    static void ReleaseAll();
    // A failed grass placement: the item under the key is released.
    static void Forget(uint64_t key);
    static void Draw() {}

    // The ring cell of a position for a ring size: its name (128 bytes) and centre (z as given).
    static void CellName(double x, double y, double z, float size, char name[128], double centre[3]);
    static void ComputeRings();
    static void UpdateRing(int ring);
    static void SpawnCell(int ring, const double centre[3]);
    static RadClutterItem* TakeItem();
    static void ReleaseFlagged();

    // Whether the pool exists.
    static bool Available();
    static const RadClutterRing& Ring(int ring); // 1 to 3
    static int ActiveCount();
    static int FreeCount();
    static RadClutterItem* FindActive(uint32_t key);
    // Tests: the next serial number, and a pool of the given size (0 fails the allocation).
    static void SetSerialForTest(int serial);
    static void InitForTest(int poolSize);
};

// ---------------------------------------------------------------- terrain clutter cache

constexpr int CLUTTER_CELL_TRIES = 64;
constexpr float CLUTTER_MAX_DISTANCE = 1000.0f;

struct ClutterObject {
    double x, y, z;
    int32_t kind;
    float rotation;
    char name[64];
};

int clutterInit();
int clutterUpdate();
int clutterReset();
int clutterFlush();
void clutterDraw();
void clutterRefresh();
// The sample point of block cell i (0..15) round the position.
void clutterCellCentre(int i, const double position[3], double out[3]);
void clutterFillCell(const char* name, int sx, int sy, int cy, int cx);
// Places one object at the whole-number place; false when it is refused.
bool clutterPlaceItem(int slot, ClutterObject* object, int x, int y);
void clutterReleaseCell(const char* name);
// The cell name of a world position (64 bytes).
void clutterCellName(const double position[3], char name[64], int32_t* sx, int32_t* sy, int32_t* cy, int32_t* cx);

// State read by tests.
int clutterCachedCellCount();
bool clutterCellCached(const char* name);
// The objects filed under the cell name, in filing order; at most max copied; the count.
int clutterCellObjects(const char* name, const ClutterObject** out, int max);
int clutterObjectCount();
