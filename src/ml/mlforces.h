#pragma once
// The own vehicle's airfoil and engine-system updates of a modelling tick, the wing-break check,
// and the helpers they share. Main thread only.
#include <cstdint>

struct OBJECT;
struct VehicleComponent;
struct VehicleModelData;

// Velocity of the air past the component in the component's frame.
void mlComponentAirflow(double out[3], const VehicleComponent* component, const VehicleModelData* data);
// Adds moment T at r: (T.y, T.x, T.z) turned by the inverse rotation of angles; scaled by the
// share of the inertia about that axis unless direct.
void mlAddMomentAtPoint(VehicleModelData* data, const double r[3], const double T[3], const double angles[3],
                        int direct);
// One tick of an airfoil or engine-system component (pass 0, controlMode below 2). 0.
int mlUpdateAirfoil(VehicleComponent* component, VehicleModelData* data, int tickMs);
int mlUpdateEngine(VehicleComponent* component, VehicleModelData* data, int tickMs);
// The wing-break check of every component for the tick; resets the stress level first.
void mlWingBreakCheck(VehicleModelData* data, double stepSeconds);
// Plays a sound attached to a world object once, non-positional; nothing without a free slot.
void mlPlayObjectSound(OBJECT* object, const char* name);
// The frame's start: clears the running-engine count.
void mlBeginEngineFrame(VehicleModelData* data);
// A tick's start: the rattle and flap-wind conditions hold only while a tick raises them again;
// an engine stop is asked for only while hooked. Its end: the engine start key is let go.
void mlBeginComponentTick(VehicleModelData* data);
void mlEndComponentTick(VehicleModelData* data);
// Once per frame, before the ticks: the wind, stall, rattle, flap-wind and overstress loops and
// the gear, flap and gear-damage sounds of the own vehicle follow the model; consumes the
// frame's buffet. Ground vehicles switch their moving and braking sounds. 0.
int mlUpdateDamageSounds(VehicleModelData* data);
