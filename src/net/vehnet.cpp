// The game client's receivers of the class-140 vehicle records: the vehicle code applies them.
#include "net/vy7client.h"

#include "ml/vehupdate.h"
#include "net/vehrec.h"
#include "net/vehstate.h"
#include "veh/vehdamage.h"

void GameClient::ProcessVehicleState(const VehicleState& r) { vehupdateProcessStateUpdate(r); }

void GameClient::ProcessVehicleRemoval(uint64_t key) { vehupdateRemoveVehicle(uint32_t(key)); }

void GameClient::ProcessVehicleHit(const VehicleHitMessage& r) { vehProcessHitMessage(r); }
