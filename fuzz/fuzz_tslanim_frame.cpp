// Received soldier records (positions, velocities, orientations, aim values, keys, fire states,
// NaN, infinities) through one per-frame ray batch over a physics world with ground, water and a
// building, the per-tick update and the draw callback of model-less troopers: no crash, and the
// ground alignment stays finite.
// fuzz-libs: vy7_client platform
#include "fuzz_common.h"
#include "fuzz_trooper_input.h"

#include "app/gmlp.h"
#include "character/tslanim.h"
#include "character/tslanim_local.h"
#include "core/world.h"
#include "hud/pers.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "render/shadow.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "world/ob.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using Input = TrooperFuzzInput;

// One world for the run: ground at 0, water around x = 4, a building interior around x = -4.
void makeWorld()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    obmainInit();
    worldSetOrigin(Vec3d{0, 0, 0});
    physSetWorldOriginXY(0, 0);
    physCreateWorld();
    static OBJECT* interior = obNewWorldObject();
    if (interior)
        interior->modelClass = 2;
    struct Box {
        double x, top, size;
        uint32_t category;
        void* data;
    } boxes[] = {{0, 0, 20, PHYS_CAT_GROUND, nullptr}, {4, 0.3, 3, PHYS_CAT_WATER, nullptr},
                 {-4, 1, 3, PHYS_CAT_BUILDING, interior}, {1, 0.4, 0.5, PHYS_CAT_GROUND, nullptr}};
    for (const Box& b : boxes) {
        dGeomID g = dCreateBox(physGetTileSpace(), b.size, b.size, 1);
        dGeomSetPosition(g, b.x, 0, b.top - 0.5);
        physSetCollideBits(g, b.category, 0);
        dGeomSetData(g, b.data);
    }
    uiSetInGameStandIn(true);
    shadowReceivers = 1;
}

bool finiteMatrix(const float* m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i]))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    makeWorld();
    Input in{data, size};
    VehicleType type{};
    type.Type = VEH_TYPE_PERSON;
    constexpr int kSoldiers = 3;
    Vehicle vehicles[kSoldiers];
    VehOwnControl own;
    vehicles[0].ownControl = &own;
    OBJECT objects[kSoldiers];
    std::unique_ptr<tslAnimTrooper> troopers[kSoldiers];
    for (int i = 0; i < kSoldiers; ++i) {
        memset(&objects[i], 0, sizeof objects[i]);
        objects[i].flags = OBJECT_VISIBLE | OBJECT_USEMATRIX;
        troopers[i] = std::make_unique<tslAnimTrooper>();
        tslAnimTrooper* t = troopers[i].get();
        t->active = 1;
        t->row = -1;
        t->vehicle = &vehicles[i];
        t->object = &objects[i];
        t->weapons[0] = 1;
        t->groundNormal[2] = -1;
        t->worldMatrix[0] = t->worldMatrix[5] = t->worldMatrix[10] = t->worldMatrix[15] = 1;
        t->soundState.loopSlot = t->soundState.waterSlot = -1;
        vehicles[i].type = &type;
        vehicles[i].trooperObject = &objects[i];
        vehicles[i].displayFlags = 1;
        vehicles[i].next = i + 1 < kSoldiers ? &vehicles[i + 1] : nullptr;
        objects[i].user = t;
    }
    vehSetVehicleListStandIn(&vehicles[0]);
    persSetExternalViewStandIn(false);
    gmlpFrameTime = 100000;
    while (in.more()) {
        const int i = in.next() % kSoldiers;
        tslAnimTrooper* t = troopers[size_t(i)].get();
        Vehicle& v = vehicles[i];
        double* position = v.ownControl ? v.ownControl->position : v.position;
        double* velocity = v.ownControl ? v.ownControl->velocity : v.velocity;
        float* aim = v.ownControl ? v.ownControl->aimValues : v.aimValues;
        switch (in.next() % 7) {
        case 0:
            tslAnimSetTrooperWeapon(&objects[i], in.word());
            break;
        case 1:
            for (int k = 0; k < 3; ++k)
                position[k] = in.real();
            break;
        case 2:
            for (int k = 0; k < 3; ++k)
                velocity[k] = in.real();
            v.speedValue = float(in.real());
            break;
        case 3:
            for (int k = 0; k < 9; ++k)
                v.orientation[k] = in.real();
            break;
        case 4:
            for (int k = 0; k < 3; ++k)
                aim[k] = float(in.real());
            objects[i].viewDistance = float(in.real());
            v.fireState = in.next();
            break;
        case 5:
            t->pose = in.next() % 5;
            t->move = in.next() % 14;
            t->flags ^= uint32_t(in.next()) << 4;
            persSetExternalViewStandIn(in.next() & 1);
            break;
        default:
            gmlpFrameTime += in.next() * 5u;
            tslAnimUpdateTroopers();
            tslAnimUpdateTrooper(&objects[i], v.ownControl ? 1 : 0);
            tslAnimDrawTrooper(&objects[i]);
            break;
        }
        fuzzCheck(std::isfinite(t->groundHeight) && std::fabs(t->groundHeight) <= 1e6);
        fuzzCheck(finiteMatrix(t->worldMatrix));
        fuzzCheck(t->row >= -1 && t->row <= 9 && t->pose >= 0 && t->pose <= 4 && t->move >= 0 && t->move <= 13);
    }
    gmlpFrameTime += 25;
    tslAnimUpdateTroopers();
    vehSetVehicleListStandIn(nullptr);
    return 0;
}
