#pragma once
// Weapons, ballistics and damage. Main thread only.
#include "core/vec.h"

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

// A flying ordnance record (bombs, torpedoes): what sounds that follow it read.
struct weapOrdnanceRecord {
    double position[3]; // world
    double velocity[3]; // world
};
