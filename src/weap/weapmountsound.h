#pragma once
// The sounds of a vehicle's weapon mount: reload, firing (one-shot per round or a loop while
// the weapon fires) and stopping, at the component's place on the vehicle's model object.
#include <cstdint>

struct OBJECT;

// The reload sound once; the slot id, or 0.
int weapMountReloadSound(const char* name, OBJECT* object, const double offset[3]);
// After a shot with roundsBefore rounds in the belt. A single-shot weapon sounds once per round
// taken (cutting its previous sound short); any other keeps one loop running in *slot.
void weapMountWeaponSound(int32_t* slot, const char* name, int singleShot, int roundsBefore, int tookRound,
                          OBJECT* object, const double offset[3]);
// A single-shot weapon's sound is cut short, any other's stopped; *slot becomes 0.
void weapMountStopSound(int32_t* slot, int singleShot);
