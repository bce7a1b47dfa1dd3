#pragma once
// High-command units and their registry: every unit the game server announces, found by id or
// by handle, with the hierarchy above it. The registry owns its units for the whole run.
// Main thread only.
#include "net/strat.h"

#include <cstdint>
#include <vector>

struct ACTION_OBJECT;

enum { HCU_GENERIC = 0, HCU_BRIGADE = 1, HCU_DIVISION = 2, HCU_GARRISON = 3, MAX_HCUNIT_TYPES = 4 };
enum { MORV_NO_SIDE = 0, ALLIED = 1, AXIS = 2, NEUTRAL = 3, MAX_SIDES = 4 };

class HCUnit {
public:
    // The list packet's empty slot: numbers 0, texts "U", no parent.
    HCUnit();
    // The base of the brigade records: only id and type.
    HCUnit(uint32_t unitID, uint32_t type);
    // A unit as announced. Throws std::runtime_error("HCUnit with null name") for a null name.
    // The parent is resolved against the units registered now; a home with an id moves the
    // unit there (setHomeCPID).
    HCUnit(uint32_t unitID, uint32_t type, uint32_t parentID, uint32_t country, uint32_t branch,
           uint32_t movementType, uint8_t unitClass, uint64_t handle, const char* name, const char* shortName,
           uint8_t rank, const FULL_OBJ_ID& home, uint64_t owner, uint8_t ownerRank);
    virtual ~HCUnit() = default;

    uint32_t unitID = 0;
    uint32_t type = 0;
    uint32_t parentID = 0;
    uint32_t country = 0;
    uint32_t branch = 0;       // 1 ground, 2 air, 3 navy
    uint32_t movementType = 0; // with branch 1: 2 paratroop, 3 marine
    uint64_t handle = 0;       // packed name; callsign is its text
    uint64_t owner = 0;
    FULL_OBJ_ID homeCPID{};
    uint8_t rank = 0;
    uint8_t ownerRank = 0;
    uint8_t unitClass = 0;
    char callsign[14] = "U";
    char name[61] = "U";
    char shortName[26] = "U";
    HCUnit* parent = nullptr; // not owned
    bool training = false;

    // The registry's list of the units registered under one parent id; a copy is in no list.
    struct SiblingLinks {
        HCUnit* previous = nullptr;
        HCUnit* next = nullptr;
        uint32_t parentID = 0; // the id the unit was listed under
        SiblingLinks() = default;
        SiblingLinks(const SiblingLinks&) {}
        SiblingLinks& operator=(const SiblingLinks&) { return *this; }
    } siblings;

    // The wire form (mode 1 packs, 0 unpacks) at a->bitOffset: the next offset, negative on
    // failure. Unpacking decodes the callsign and, for a parent id, resolves the parent.
    int32_t pack(int mode, ACTION_OBJECT* a);

    // Sets handle and the callsign decoded from it.
    void setHandle(uint64_t value);
    // Moves the unit's entry from the object of its current home to the object of `id`.
    void setHomeCPID(const FULL_OBJ_ID& id);
    // parent from the registry, then the training flag (a parentless brigade called "trng...").
    void resolveParent();

    bool isBelow(uint32_t id) const;
    bool isAbove(const HCUnit* other) const;
    bool isBelowOrEqual(uint32_t id) const;
    bool isBelowOrEqual(const HCUnit* other) const;
    bool isBrigade() const { return type == HCU_BRIGADE; }
    bool isDivision() const { return type == HCU_DIVISION; }
    bool isMarineUnit() const { return branch == 1 && movementType == 3; }
    bool isParatroopUnit() const { return branch == 1 && movementType == 2; }
    // The owner and the handle compared in lower case.
    bool isOwner(uint64_t who) const;
    int side() const;

    static HCUnit* Lookup(uint32_t unitID);
    // Exactly that handle, else the handle folded to lower case.
    static HCUnit* Lookup(uint64_t handle);
    static HCUnit* Lookup(int unitID) { return Lookup(uint32_t(unitID)); }
};

// The side of a country: 0 none, 1 to 3 allied, 4 and 5 axis, others neutral.
int hcunitSideOfCountry(uint32_t country);

// Takes ownership and enters the unit under its id and (unless a unit holds it already) its
// handle. An earlier unit of the same id leaves every index first; units whose parent it was
// resolve their parent again, then it is destroyed.
void hcunitRegister(HCUnit* unit);
// First unit in id order with the training flag, that country and branch; null when none.
HCUnit* hcunitFindTrainingUnit(uint32_t country, uint32_t branch);
// The first garrison (type 3) at that place, in id order, of branch 1 and not paratroop; 0.
uint32_t hcunitFindGarrisonUnit(const FULL_OBJ_ID& place);
// One unit id as an unsigned 16-bit field.
int32_t hcunitPackID(int mode, uint8_t* buffer, int32_t offset, uint32_t* value);
// Two ids are the same place: same id, same cell once the low four bits are ignored.
bool hcunitSamePlace(const FULL_OBJ_ID& a, const FULL_OBJ_ID& b);
int hcunitCount();
// Ids of the units registered with that parent id, in id order.
std::vector<uint32_t> hcunitChildrenOf(uint32_t parentId);
// Destroys every unit (tests and fuzzing; the game never empties the registry).
void hcunitClear();

