#include "veh/vehcomm.h"

#include "app/rnmain.h"
#include "net/client.h"
#include "net/comm.h"
#include "net/netjournal.h"
#include "net/spawnrec.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

namespace {
Vehicle* g_playerVehicle;
}

int vehcommSendVehicleRequest(int vehicleTypeIndex, const FESpawnNotify* post, uint8_t loadout)
{
    netJournal("vehcommSendVehicleRequest %d %u", vehicleTypeIndex, unsigned(loadout));
    if (!rnmainOnline)
        return 0;
    VehicleRequest request;
    if (post)
        request.weaponSerial = post->spawnPlace;
    if (const VehicleType* type = vehtypeGetByIndex(vehicleTypeIndex))
        request.country = type->WeaponSpec.wCountry;
    request.optionalLoadout = loadout;
    return commSendVehicleRequest(clientCellConnection(GameClient::existing()), &request);
}

void vehcommProcessVehicleRequestResponse(const VehicleReply& reply)
{
    netJournal("vehcommProcessVehicleRequestResponse host:%u spec:%#x loadout:%u", reply.hostIndex, reply.weaponSpec,
               unsigned(reply.optionalLoadout));
}

void vehEndOwnVehicle(uint32_t code) { netJournal("vehEndOwnVehicle %u", code); }

void vehBailout(ServerTrackedObject*) { netJournal("vehBailout"); }

Vehicle* playerGetVehicle() { return g_playerVehicle; }
void vehSetPlayerVehicleStandIn(Vehicle* vehicle) { g_playerVehicle = vehicle; }
