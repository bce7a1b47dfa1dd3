#pragma once
// Vehicle type records for tests of the type's readers (key maps, markers, visual damage, spawn).
#include "veh/vehtype.h"

#include <cstdio>
#include <string>

// A type of that category and Id; hidden types have no weapon key. className names the weapon
// class the key-map groups read (given class slot 1 to 3 in the weapon tables).
inline VehicleType fakeVehicleType(int category, const char* id, const char* className = "", bool hidden = false,
                                   const char* description = "")
{
    VehicleType t;
    t.Type = category;
    std::snprintf(t.Id, sizeof t.Id, "%s", id);
    std::snprintf(t.description, sizeof t.description, "%s", description);
    static const char* const kClasses[] = {"tank", "truck", "gun"};
    int cls = 0;
    for (int i = 0; i < 3; ++i)
        if (std::string(className) == kClasses[i]) {
            weapSetClassForTest(i + 1, kClasses[i]);
            cls = i + 1;
        }
    if (!hidden)
        t.WeaponSpec = WEAPON_SPEC{1, uint8_t(cls), uint8_t(category), 1};
    return t;
}
