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

// The player's vehicle record, or null before spawning. Until the player view is built the
// stand-in below sets it (not owned).
Vehicle* playerGetVehicle();
void vehSetPlayerVehicleStandIn(Vehicle* vehicle);
