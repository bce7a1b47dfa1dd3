#pragma once
// Resupply of the own vehicle: the request to the game server, refills of weapons and tanks at a
// supply source, and the deployment state. Main thread only.
#include <cstdint>

struct OBJECT;
struct Vehicle;

// vehRequestAmmo (vehcomm.h): at most one request every 30 s, refusals included.
// The number of weapons that received rounds: a soldier's 64 weapon slots by each weapon's own
// count, a vehicle's weapon mounts fully for aircraft, by the weapon's count otherwise.
int vehRearm(Vehicle* vehicle);
// The number of fuel and oil tanks and radiators filled that lacked more than 0.1; 0 for soldiers.
int vehRefillTanks(Vehicle* vehicle);
int vehRefuel(Vehicle* vehicle);
// Whether the vehicle carries more than its standard load.
bool vehIsOversupplied(const Vehicle* vehicle);
// Forgets the time of the last request (a new session).
void vehResetAmmoRequest();

// Calls of the refills (what the resupply checks of the player view caused).
struct VehRefillLog {
    int rearmCalls = 0, refuelCalls = 0;
};
VehRefillLog& vehRefillLog();

// The player vehicle's deployment state.
enum : int32_t { VEH_DEPLOY_NONE = 0, VEH_DEPLOY_IDLE = 1, VEH_DEPLOY_PLACING = 2, VEH_DEPLOY_COUNTDOWN = 3,
                 VEH_DEPLOY_STOPPED = 4 };
// Stores the stopped state and closes open bomb-bay doors; not for a gunner.
void vehStopDeployment();
bool vehOwnStateIsPlacing();
bool vehOwnStateIsCountdown();
// 1 when a ground vehicle counts down with its bomb bay open or riding a carrier.
int vehCanDeployHere();
void vehSetDeploymentState(int32_t state);
int32_t vehDeploymentState();
// Places the selected forward resupply object of the player's placement list: the new object, or
// null when there is none, the player may not (a leader's object online), it can't be made, or it
// replaced a placement already active.
OBJECT* vehCreateFru();
