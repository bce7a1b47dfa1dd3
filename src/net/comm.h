#pragma once
// The vehicle and combat messages of the cell host (class 140): registration, senders, the
// receivers and the one-way delay measured from WORLD_UPDATE. Senders return nurlSend's result
// on connection t (-22 before the class is installed). Main thread only.
#include "net/vehrec.h"
#include "net/vehstate.h"

#include <cstdint>

// Fills the machine identifier (commFillMachineId) and sends VEH_JOIN_REQUEST.
int commSendVehicleRequest(int t, VehicleRequest* request);
// PLAYER_EXIT with exit word 0; -22 for a negative t.
int commSendPlayerExit(int t, uint32_t destination, const NurlTaggedId& place);
// KILL_CREDIT (140/35, raw: the killer as 4 bytes in host order) once per own vehicle id, then
// the hit reports at once. Returns the packet send result, 0 for a repeated id.
int commSendKillCredit(int t, uint32_t vehicleId, uint32_t killer);
// CLIENT_HIT, UPDATE (the own state packed into at most 1400 bytes) and DAMAGE_LIST.
int commSendClientHit(int t, VehicleHitMessage* message);
// With clock, the transport clock follows the record (64 bits at the bit where it ends).
int commSendOwnState(int t, VehicleState* record, const uint64_t* clock = nullptr);
int commSendBuildingHits(int t, BuildingHits* hits);

// Delay statistics of WORLD_UPDATE and the host's current update mode and interval.
struct CommDelayStats {
    DelayRing ring;
    uint8_t updateMode = 0;
    uint32_t updateInterval = 0;
};
const CommDelayStats& commDelayStats();
void commResetDelayStats();

int commReceiveWorldUpdate(ACTION_OBJECT* a);
int commReceiveVehicleReply(ACTION_OBJECT* a);
int commReceiveHostHit(ACTION_OBJECT* a);
int commReceivePlayerExit(ACTION_OBJECT* a);
int commReceiveInfDeath(ACTION_OBJECT* a);
int commReceiveResupply(ACTION_OBJECT* a);
int commReceiveMove(ACTION_OBJECT* a);
int commReceiveRemoveList(ACTION_OBJECT* a);
int commReceiveGameTime(ACTION_OBJECT* a);
int commReceiveCaptureState(ACTION_OBJECT* a);
int commReceiveDeathByBuilding(ACTION_OBJECT* a);
int commReceiveStratEvents(ACTION_OBJECT* a);
