#pragma once
// High-command unit registry: units by id and by name, owned by the registry. Main thread only.
#include "net/strat.h"

#include <cstdint>
#include <string>

class HCUnit {
public:
    virtual ~HCUnit() = default;

    uint32_t unitID = 0;
    int type = 0; // 0 generic, 1 brigade, 2 division, 3 further type
    int country = 0;
    int branch = 0;
    HCUnit* parent = nullptr;
    uint32_t parentId = 0;
    std::string name;
    std::string nick;
    uint64_t callsign = 0; // packed name
    std::string callsignText;
    uint64_t owner = 0; // packed name
    int ownerRank = 0;
    int movement = 0;
    FULL_OBJ_ID home{};
    bool training = false;
    uint8_t hidden = 0;

    // Moves the unit's entry from the object of its current home to the object of `id`.
    void setHomeCPID(const FULL_OBJ_ID& id);

    static HCUnit* Lookup(uint32_t unitId);
    // First registered unit (id order) with the training flag, that country and branch.
    static HCUnit* FindTrainingUnit(int country, int branch);
};

// Takes ownership; replaces (and deletes) a unit stored under the same id. The unit's parent
// is the registered unit of parentId (when not 0), and registered units waiting for this one as
// their parent get it, so a list may name a child before its parent.
void hcunitRegister(HCUnit* unit);
HCUnit* hcunitFindByName(const std::string& name);
int hcunitCount();
// Deletes every unit.
void hcunitClear();
