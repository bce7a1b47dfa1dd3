#pragma once
// Weapons, ballistics and damage. Main thread only.
#include "core/vec.h"

#include <string>
#include <vector>

void weapInit();
void weapKill();
// Per-frame weapons update (worker queues, then ammunition in flight).
void weapUpdate();
// Draws tracers and ammunition in flight (kind-2 pass).
void weapDrawAmmo();

void weapSetViewOffset(const Vec3f& eyeOffset);
Vec3f weapGetViewOffset();

// Reads the country, class, weapon and spawn tables below folder ("th_vuvor/weapon"); false when
// they can't be read. Until the tables are built: nothing to read, true.
bool weapReadWeaponTables(const char* folder);

// The 1-based row of name in the weapon class table; 0 when absent or null.
int weapHashName(const char* name);
// stand-in: the weapon class table that weapReadWeaponTables reads replaces these names.
void weapSetClassNamesStandIn(std::vector<std::string> names);

// A flying ordnance record (bombs, torpedoes): what sounds that follow it read.
struct weapOrdnanceRecord {
    double position[3]; // world
    double velocity[3]; // world
};
