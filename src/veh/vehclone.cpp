// The offline clone command: a standing copy of the player's vehicle, made through a vehicle
// server-tracked object as the host would make one.
#include "veh/veh.h"
#include "veh/vehmodel.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/pname.h"
#include "core/rand.h"
#include "ml/mlmodel.h"
#include "net/sto.h"
#include "ui/chat.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "world/ob.h"

#include <cstdio>
#include <cstring>

void vehCopyToClone(Vehicle* clone, const Vehicle* player, uint32_t objectId)
{
    if (!clone || !player)
        return;
    // The clone gets its own handle, such as "C57" for object 57, and the key is encoded from that
    // handle, so it must be written first.
    clone->status |= VEH_STATUS_CLONE;
    std::snprintf(clone->handle, sizeof clone->handle, "C%u", objectId);
    clone->callsignKey = pnameEncode(clone->handle);
    clone->trooperKey = player->trooperKey;
    clone->spawnProtected = player->spawnProtected;
    clone->motion = player->motion;
    const VehicleModelData* d = player->modelData;
    // With model data, the player's frame state replaces the received motion just copied. The
    // clone's model is placed from it below, so this has to come first.
    if (d)
        clone->motion.received = d->frameState;
    if (clone->objectData && clone->objectData->root) {
        const VehicleDynamicsState& s = clone->motion.received;
        objSetWorldPosition(clone->objectData->root, s.position, s.angles);
        if (player->objectData && player->objectData->root) {
            const OBJECT* from = player->objectData->root;
            OBJECT* to = clone->objectData->root;
            // Copies the player's matrix and angles over the placement just made, so the two
            // models stand exactly alike.
            std::memcpy(to->matrix, from->matrix, sizeof to->matrix);
            std::memcpy(to->position, from->position, sizeof to->position);
            to->rotX = from->rotX;
            to->rotY = from->rotY;
            to->heading = from->heading;
        }
    }
    std::memcpy(clone->groupElevation, player->groupElevation, sizeof clone->groupElevation);
    std::memcpy(clone->groupTraverse, player->groupTraverse, sizeof clone->groupTraverse);
    if (d)
        for (int g = 0; g < 16; ++g)
            clone->groupFlags[g] = uint32_t(d->groupFiring[g]);
    // Dates the copied state to this frame.
    clone->stampTime = gmlpFrameTime;
    clone->lastUpdateTime = gmlpFrameTime;
    clone->cloneTag = player->cloneTag;
    clone->stateFlags &= ~uint8_t(0x02);
    // With no carrier, vehPlaceOnCarrier leaves the clone where it stands, even if the player is
    // riding something.
    clone->carrierId = 0;
}

int vehCloneVehicle(int pressed)
{
    if (!pressed || rnmainOnline)
        return 0;
    const Vehicle* player = playerGetVehicle();
    if (!player || !player->type)
        return 0;
    int typeIndex = -1;
    // The weapon spec value both finds the type and becomes the object's class id, so the clone is
    // made of the player's type.
    const uint32_t key = weapSpecValue(player->type->WeaponSpec);
    if (!vehTypeGetBySpec(key, &typeIndex) || typeIndex < 0)
        return 0;
    double at[3] = {};
    if (player->modelData)
        std::memcpy(at, player->modelData->frameState.position, sizeof at);
    auto* object = new VehicleSTO;
    std::memcpy(object->position, at, sizeof at);
    object->classId = key;
    char name[10];
    // The buffer holds nine characters: id 12 and 345678 give "C12345678", and anything longer is
    // cut.
    std::snprintf(name, sizeof name, "C%u%d", object->id, int(persRandomRange(1000.0f, 1000000.0f)));
    object->name = name;
    // A refused object still belongs to this function and is deleted. After a successful
    // registration it must not be deleted here.
    if (stoRegister(object) != 0) {
        delete object;
        return 0;
    }
    chatRecordObjectId(object->id);
    // Run before the lookup so that the vehicle for the new object can be made; vehicleId is read
    // only afterwards.
    vehUpdate();
    Vehicle* clone = vehFindById(int32_t(object->vehicleId));
    if (!clone || clone == player || object->vehicleId == 0)
        return 0;
    vehCopyToClone(clone, player, object->id);
    return 0;
}
