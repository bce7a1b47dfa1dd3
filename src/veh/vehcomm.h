#pragma once
// The vehicle code's side of the spawn road: the vehicle request and reply, the end of the own
// vehicle and the crew bail-out. Until the vehicle simulation is built these keep the least
// behaviour: the request goes out, everything else leaves one journal line. Main thread only.
#include <cstdint>

struct FESpawnNotify;
struct VehicleReply;
struct Vehicle;
class ServerTrackedObject;

// Online: builds the vehicle request for the post (null: none) with the loadout as its
// optional loadout and sends it on the cell host connection; the send result. Offline: the
// local reply is made (journal only) and 0 returned.
int vehcommSendVehicleRequest(int vehicleTypeIndex, const FESpawnNotify* post, uint8_t loadout);
// The host's vehicle reply: the player's vehicle is made from it.
void vehcommProcessVehicleRequestResponse(const VehicleReply& reply);
// Ends the own vehicle with the exit code.
void vehEndOwnVehicle(uint32_t code);
// The player bails out with the crew of a bailed-out vehicle.
void vehBailout(ServerTrackedObject* sto);

// Offline the reply is made at once from the type; a key the weapon tables lack is logged and
// the spawn given up.
struct WEAPON_SPEC;
// The side of a country: 0 none, 1 for 1 to 3, 2 for 4 and 5, else 3.
int vehSideOfCountry(int country);
// Keeps the newest reply for the next frame's vehicle update.
void vehStorePendingReply(const VehicleReply& reply);
bool vehReplyPending();
// Applies a pending reply (true), which takes the place of the rest of the frame's update.
bool vehApplyPendingReply();
// Binoculars for a player of `rank` when the host's "binocs_rank" (null: 1) allows that rank and
// the account holds the binoculars permission; the infantry system allows them always offline.
bool vehBinocularsAllowedFor(int rank, const char* binocsRank, bool permitted);
void vehAllowBinoculars(int rank);
// Makes the player's vehicle from the pending reply; a reply that can't be made is logged and
// given up (whatever was made is released).
void vehApplyVehicleRequestResponse();
// 0 when made; 1 when it can't be made, 2 when a model file of it is there but can't be read
// (nothing is kept then).
int vehupdateCreatePlayerControlledVehicle(int typeIndex, int32_t ident, int32_t id, uint32_t hostByte,
                                           uint32_t controlMode, int loadout);
// Places the new own vehicle at its spawn point; with the start-on-autopilot option (the
// preference "app.autotakeoffenable", on by default) an aircraft also gets the automatic
// take-off and the engine-start command. 0.
int vehupdateResetOwnVehicle(Vehicle* vehicle);
// The gun-sight range of a vehicle key: "convergence.0x%08X", the older 16-bit key migrated on
// first use; 200 by default.
int vehConvergenceKey(WEAPON_SPEC key);
void vehConvergenceKeyText(char (&out)[32], uint32_t key);
// The convergence of the aircraft type with this spec id; without a stored one "app.conv".
int vehGetConvergence(uint32_t spec);
// Asks the game server for an ammunition resupply; the answer is printed in the chat.
int vehRequestAmmo(const char* text);
// The range handed to the player view's gun sight (clamped to 0 to 800).
void vehSetGunsightRange(int range);
int vehGunsightRange();
// The gun sight's elevation fraction, 0 to 1 (0.125 for ships, 0 for the rest).
void vehSetGunsightElevationFraction(float fraction);
float vehGunsightElevationFraction();

// The player's vehicle record, or null before spawning (the player view's field, not owned; the
// name scripts know it by). Tests set the field alone with the second.
Vehicle* playerGetVehicle();
void vehSetPlayerVehicleStandIn(Vehicle* vehicle);
