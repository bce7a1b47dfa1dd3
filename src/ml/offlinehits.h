#pragma once
// Offline no game server answers the own vehicle's building-hit reports: the client takes its
// part, adding up each building's damage and showing the building destroyed once the sum reaches
// its threshold (any damage when it has none). Main thread only.
#include <cstdint>

struct VehDamageBlock;

// The first `count` building slots of a report: the loaded terrain objects they name (supercell,
// building id) take their damage; each change is logged as "Building <name> (<sx>, <sy>, <id>)
// hit offline: <J> J in all, damage state <old> -> <new>". The number of buildings changed.
int offlineApplyBuildingHits(const VehDamageBlock& block, uint32_t count);
// Forgets the damage summed so far (a new world, or tests).
void offlineBuildingHitsReset();
