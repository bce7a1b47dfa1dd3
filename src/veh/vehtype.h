#pragma once
// Vehicle type records: what the key maps read of each type. Until the vehicle definitions are
// loaded there are no types; the table can be given whole (tests, tools). Main thread only.
#include <string>
#include <vector>

struct VehicleTypeRecord {
    int category = 0; // 1 to 5
    int hidden = 0;   // non-zero: belongs to no key-map group
    std::string className; // category 4: "tank", "truck", "gun"
    std::string fileName;  // base name of ".cfml" and ".calib" files
    uint32_t spec = 0;     // 4-byte vehicle type: type, class, category, country (low to high)
    bool hasLoadout = false;
    std::string loadoutFilename;
    std::string name;      // the type's own name text
};

int vehTypeCount();
const VehicleTypeRecord* vehtypeGetByIndex(int index);
void vehtypeSetTable(std::vector<VehicleTypeRecord> table);
// The type whose 4-byte vehicle type is spec, or null; *index (when given) its table index.
const VehicleTypeRecord* vehTypeGetBySpec(uint32_t spec, int* index = nullptr);
