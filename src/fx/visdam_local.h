#pragma once
// What the visible-damage files share: the clock, the vehicle tests and node look-ups.
#include "app/gmlp.h"
#include "ml/mlmodel.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "world/ob.h"

#include <cstdint>

struct VehicleEffectRow;

namespace visdam {

inline int32_t now() { return int32_t(gmlpFrameTime); }
inline int category(const Vehicle* v) { return v && v->type ? v->type->Type : 0; }
// The player's vehicle: the one with a simulation record.
inline bool isOwn(const Vehicle* v) { return v && v->modelData; }
// The player's crew position in the own vehicle (0 none).
inline int ownCrewPosition(const Vehicle* v) { return isOwn(v) ? v->crewStation : 0; }
inline bool isDestroyed(const Vehicle* v) { return v && (v->status & VEH_STATUS_DESTROYED); }
inline bool isDofNode(const OBJECT* n) { return n && (n->flags & OBJECT_DOF) && n->dof; }
inline OBJECT* root(const Vehicle* v) { return v && v->objectData ? v->objectData->root : nullptr; }
// A node below the model's effects node "efx"; null without one.
OBJECT* findEffectNode(const Vehicle* v, const char* name);
// A DOF node's world position: its DOF frame's origin through its render matrix.
bool dofWorldPosition(const OBJECT* node, double out[3]);
// The row of a number with a vehicle, or null.
VehicleEffectRow* rowWithVehicle(int32_t row);
// The end callback of a sound slot whose id a row or vehicle field holds: the field is cleared
// (to the given empty value) only while it still holds that slot.
void clearSlotField(int id, void* field);
void resetSlotField(int id, void* field); // to -1
// Stops a sound slot at once, without its trailing sound when noTrail.
void stopSound(int32_t& field, bool noTrail);
// Lets a sound slot end (a play time of 1 ms) and clears the field.
void endSound(int32_t& field, int32_t empty);
bool soundRunning(int32_t id);
// A freed row leaves the set of sinking rows.
void forgetSinking(int32_t row);

} // namespace visdam
