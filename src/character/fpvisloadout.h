#pragma once
// Visible loadouts ("vehicles/ground/groundman/visloadouts.xml"): per loadout id the soldier
// body shown, the paratrooper mark, a number for the unit record and the weapons with their
// slots, as the file says them. Read once at the trooper start-up. Main thread only.
#include "core/xmlloader.h"

#include <map>
#include <string>
#include <vector>

#include "fps/fpsenums.h"

struct fpVisLoadoutWeapon {
    int32_t weapon;  // weapon identifier; -1 for a name not in the table
    int32_t slot;    // the "index" given, else the entry's position in the list
    uint8_t lastResort;
    uint8_t aux;
};

struct fpVisLoadout {
    std::string id;
    int32_t arms = -1;  // infantry type; -1 for a name not in the table
    int32_t para = 0;
    float atp = 1.0f;
    std::vector<fpVisLoadoutWeapon> weapons;
};

// The "arms" word of an infantry type ("ukarmy" ...); null outside 0 to 22.
const char* fpInfantryTypeName(int type);

class fpFPSVisLoadoutsLoader : public XMLLoader2<fpFPSVisLoadoutsLoader> {
public:
    static constexpr const char* kPath = "vehicles/ground/groundman/visloadouts.xml";
    explicit fpFPSVisLoadoutsLoader(const char* path = kPath);
    // Adds the file's loadouts to the table (an id already there is replaced); false when the
    // file can't be read or has no root element.
    bool read(std::map<std::string, fpVisLoadout>& table);

private:
    bool onVisLoadout(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onWeapon(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);

    std::map<std::string, fpVisLoadout>* table_ = nullptr;
    fpVisLoadout* current_ = nullptr;  // the loadout whose children are walked
};

// The loadout table of the session.
std::map<std::string, fpVisLoadout>& fpVisLoadouts();
// Reads the file into the session's table.
void fpLoadVisLoadouts();
// The loadout of the id (compared byte for byte), or null.
const fpVisLoadout* fpFindVisLoadout(const char* id);
