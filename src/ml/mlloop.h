#pragma once
// The own vehicle's modelling loop: fixed 20 ms ticks of the game clock, forces and moments
// gathered per component, one rigid body integrated. Main thread only.
#include <cstdint>

struct Vehicle;
struct VehicleModelData;
struct VehicleComponent;
struct OBJECT;

constexpr int ML_TICK_MS = 20;
constexpr int ML_MAX_TICKS = 200;

// Advances the record to the game clock (gmlpFrameTime) in whole ticks. Returns 0.
int mlModelOwnVehicle(VehicleModelData* data);
// Adds the world state to the record's motion averages (after a tick and at a placement).
void mlAddMotionAverage(VehicleModelData* data);
// One component's share of a tick: pass 0 gathers forces, pass 1 the work that needs the sums.
void mlUpdateComponent(VehicleComponent* component, VehicleModelData* data, int tickMs, int pass, double contactA[3],
                       double contactB[3]);
// Adds force F (vehicle frame, unrotated) at r relative to the centre of gravity.
void mlAddForceAtPoint(VehicleModelData* data, const double r[3], const double force[3]);
// Adds the world-frame force F at r relative to the centre of gravity (the moment from F turned into
// the body by worldToBody).
int mlAddWorldForceAtPoint(VehicleModelData* data, const double r[3], const double force[3]);
// One gear component's share of a tick: the contact (pass 0, penalty forces into contactB) and the
// friction force added at its offset (pass 1). The start brakes hold it for the first 50 ticks.
int mlUpdateGear(VehicleComponent* component, VehicleModelData* data, int tickMs, int pass, double contactA[3],
                 double contactB[3]);
// Dust and wake of a ground or sea vehicle (its smoke parts of kind 20): on above sqrt 2 m/s,
// except for guns of the "GV_gun.1" class and vehicles riding a carrier. 1 when on.
int mlUpdateDust(VehicleModelData* data);
// A ballast component's tick: its hits' energies into its damage, its damage group's sum and
// capacity. 0.
int mlUpdateBallast(VehicleComponent* component, VehicleModelData* data);
// The indicated airspeed at a pitot: the air past it scaled by the root of the density ratio
// (the world speed for a crew-only role). Kept in the record's indicatedSpeed.
double mlUpdatePitot(VehicleComponent* component, VehicleModelData* data);
// A crew component's tick: hits wound its position's head, torso, arms or legs (named by the
// hit-map components of an extended hit map), an incapacitated position's crew part falls, a
// killed crew damages slot 1's component, the position is manned, and a disabled one fails. 0.
int _UpdateCrew(VehicleComponent* component, VehicleModelData* data);
// A tow point's tick while towed: a spring and damper toward the towing vehicle's haul point;
// a towing vehicle that went ends the tow (chat text 532). 0.
int mlUpdateTowPoint(VehicleComponent* component, VehicleModelData* data, int tickMs);
// A haul point's tick: the crew's haul inputs push the vehicle against a drag of the point's
// velocity (force at the haul speed), with the haul sound while they push. 0.
int mlUpdateHaulPoint(VehicleComponent* component, VehicleModelData* data);
// Starts a sound of the vehicle (attached to object and following it, else non-positional);
// holder, when given, is set to -1 when that slot ends. The slot id, or 0 when none started.
int mlStartVehicleSound(const char* name, int priority, int kind, float volume, float pitch, OBJECT* object,
                        const double offset[3], int32_t* holder);
// One step of the velocities from the summed force and moment. Axes of zero mass or inertia get
// no acceleration.
void mlIntegrate(VehicleModelData* data, double mass, const double inertia[3], double dt, int gyroscopic);
// Non-finite values take their previous ones.
void mlGuardState(VehicleModelData* data);
// Mass, centre of gravity and inertia from the components; false (nothing changed) when the
// components give no finite centre.
bool mlMassProperties(VehicleModelData* data, double* mass, double cog[3], double inertia[3]);
// A component's critical failure: a failed critical primary destroys the vehicle; a failed member
// of a critical class counts once toward the class's limit, which notes the kill when reached.
void mlCriticalFailureCheck(VehicleModelData* data, VehicleComponent* component, bool failed);
// Notes the component as the one that killed the vehicle, once.
void mlNoteKillingComponent(VehicleModelData* data, const VehicleComponent* component);
// The ticks a frame of d ms runs (d negative: 0).
int mlTicksDue(int32_t d);
// The side the contact tests leave out: the own side for two minutes after the spawn and for 15 s
// after leaving a carrier, else 0.
void mlUpdateCollisionSide(VehicleModelData* data, uint32_t now);
// An aircraft's propeller whose line collider touched something takes its fail level and 1000 J
// more on its first hit-map slot.
void mlPropellerStrike(VehicleModelData* data);
// The modelling loop's per-tick counter and the frame flag.
uint32_t mlGlobalTickCount();
// The crash-eject flag: on for 1000 ms after an acceleration above 100 m/s^2.
int mlCrashEjectRiders();
