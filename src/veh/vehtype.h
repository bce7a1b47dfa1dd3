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
    std::string name;      // the type's own name text
};

int vehTypeCount();
const VehicleTypeRecord* vehtypeGetByIndex(int index);
void vehtypeSetTable(std::vector<VehicleTypeRecord> table);
