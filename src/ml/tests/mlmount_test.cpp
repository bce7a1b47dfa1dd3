// The mounts' readouts and critical failure in the tick, the own-vehicle questions, the control
// table and the near-list refresh.
#include "ml/mlmount.h"

#include "app/gmlp.h"
#include "fx/visdam_control.h"
#include "hud/pers.h"
#include "ml/ml.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "net/netjournal.h"
#include "veh/fmairfoil.h"
#include "veh/fmammo.h"
#include "veh/fmengine.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehcomm.h"
#include "veh/vehcontrols.h"
#include "veh/vehmount.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "world/trnent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

struct Own {
    VehicleType type{};
    Vehicle vehicle{};
    VehicleModelData* d = new VehicleModelData{};
    std::vector<VehicleComponent> parts;
    VehicleComponentTable table{};
    Own()
    {
        mlInitModelData(d);
        type.Type = VEH_TYPE_GROUND;
        vehicle.type = &type;
        vehicle.modelData = d;
        d->vehicle = &vehicle;
        vehSetPlayerVehicleStandIn(&vehicle);
        // The tests count journal lines, so lines left by an earlier test must go first.
        netJournalClear();
    }
    ~Own()
    {
        // The table and the parts belong to this struct, so they are detached before
        // mlFreeModelData gets the data.
        d->components = nullptr;
        vehSetPlayerVehicleStandIn(nullptr);
        vehicle.modelData = nullptr;
        mlFreeModelData(d);
    }
    // The table points into parts, so parts must not grow or be reassigned afterwards without
    // another call. Tests compare addresses with own.parts, not with the vector they passed in.
    void use(std::vector<VehicleComponent> list)
    {
        parts = std::move(list);
        table.count = int32_t(parts.size());
        table.components = parts.data();
        d->components = &table;
    }
};

TEST(MountReadouts, TheMannedMountsRoundsMagazinesAndOrdnance)
{
    Own own;
    weaponType gun{};
    gun.clipSize = 10;
    weapAmmoType shell{};
    std::snprintf(shell.name, sizeof shell.name, "%s", "apshell");
    gun.ammo[0] = &shell;
    VehicleWeaponMount m{};
    m.weaponCount = 1;
    m.triggerType = 3;
    m.crewPosition = 1;
    m.selectorNumber = 2;
    m.addToGroupAmmoCount = 1;
    m.slots[0].weapon = &gun;
    m.slots[0].rounds[0] = 25;
    m.slots[0].fullLoad[0] = 40;
    m.slots[0].belts[0][0] = &shell;
    VehicleComponent c{};
    c.type = VEH_COMP_WEAPONMOUNT;
    c.detail = &m;
    VehicleMountState& S = own.d->fm.mount;
    // The player state is global and outlives the test, hence the reset to 0 at the end.
    persGetPlayerState()->crewPosition = 0;
    mlBeginMountTick(own.d);
    mlUpdateWeaponMount(&c, own.d, 20, 1);
    EXPECT_EQ(S.primaryReadout.rounds, 0) << "not the player's position";
    persGetPlayerState()->crewPosition = 1;
    // The selector is 1 while the mount's selectorNumber is 2; with this pairing one update fills
    // both the primary and the secondary readout.
    S.selectedSelector = 1;
    mlUpdateWeaponMount(&c, own.d, 20, 1);
    // 25 rounds of 10-round magazines: two full ones besides and 5 in the gun.
    EXPECT_EQ(S.primaryReadout.rounds, 5);
    EXPECT_EQ(S.primaryReadout.magazines, 2);
    EXPECT_STREQ(S.primaryReadout.ammoName, "apshell");
    EXPECT_EQ(S.secondaryReadout.rounds, 5);
    EXPECT_EQ(S.secondaryWeapon, &shell);
    EXPECT_EQ(S.ordnanceRemaining, 25);
    EXPECT_DOUBLE_EQ(S.ordnanceTotal, 40);
    // Single rounds (a magazine of 1) are not counted as magazines.
    gun.clipSize = 1;
    // Begins a fresh tick so that the readouts come from this update alone. With a clip of 1 the
    // whole count of 25 stays in rounds instead of being split.
    mlBeginMountTick(own.d);
    mlUpdateWeaponMount(&c, own.d, 20, 1);
    EXPECT_EQ(S.primaryReadout.rounds, 25);
    EXPECT_EQ(S.primaryReadout.magazines, 0);
    mlBeginMountTick(own.d);
    // With no mount updated since the tick began the count is -1, which keeps "nothing counted"
    // apart from 0 rounds left.
    EXPECT_EQ(S.ordnanceRemaining, -1);
    EXPECT_EQ(S.secondaryWeapon, nullptr);
    persGetPlayerState()->crewPosition = 0;
}

// A jammed mount with a critical primary destroys the vehicle once; mount 1 of a ground vehicle
// raises the critical-damage alert first.
TEST(MountReadouts, AJammedCriticalMountKillsOnce)
{
    Own own;
    VehicleWeaponMount m{};
    m.mountNumber = 1;
    m.jammed = 1;
    VehicleComponent c{};
    c.type = VEH_COMP_WEAPONMOUNT;
    c.detail = &m;
    c.criticalPrimary = 1;
    std::snprintf(c.name, sizeof c.name, "%s", "maingun");
    mlUpdateWeaponMount(&c, own.d, 20, 1);
    EXPECT_EQ(own.d->destroyed, 1);
    EXPECT_STREQ(own.d->killerComponent, "maingun");
    int alerts = 0;
    // rfind with position 0 can match only at the start of the line, so this is a prefix test; the
    // bool adds 0 or 1.
    for (const std::string& l : netJournalLines())
        alerts += l.rfind("uiGameEventCall 11", 0) == 0;
    EXPECT_EQ(alerts, 1);
    mlUpdateWeaponMount(&c, own.d, 20, 1);
    // The journal is not cleared between the two updates, so a total still at 1 means that the
    // second one added no alert.
    alerts = 0;
    for (const std::string& l : netJournalLines())
        alerts += l.rfind("uiGameEventCall 11", 0) == 0;
    EXPECT_EQ(alerts, 1) << "the kill is noted once";
}

TEST(OwnQuestions, TurretRestGearboxesAndComponentLists)
{
    Own own;
    own.type.neutralTraverse[2] = 0.25f;
    // 0.25 is exact in binary, so the position equals the neutral one to the bit; 0.0001 more
    // already counts as off rest.
    own.d->fm.mount.traverse[2] = 0.25f;
    EXPECT_EQ(mlTurretAtRest(&own.vehicle, 2), 1);
    own.d->fm.mount.traverse[2] = 0.2501f;
    EXPECT_EQ(mlTurretAtRest(&own.vehicle, 2), 0);
    EXPECT_EQ(mlTurretAtRest(&own.vehicle, 16), 0);
    EXPECT_EQ(mlTurretAtRest(nullptr, 0), 0);

    // Only gearboxes count, selected plus engaged gear: (3 + 2) + (1 + 1) = 7. The engine's 50
    // would show in the sum if the kind were ignored, and the last component checks that a missing
    // detail is skipped.
    EngineData box1{}, box2{}, engine{};
    box1.kind = box2.kind = ENGINE_GEARBOX;
    box1.selectedGear = 3, box1.engagedGear = 2;
    box2.selectedGear = 1, box2.engagedGear = 1;
    engine.kind = ENGINE_ENGINE;
    engine.selectedGear = 50;
    AirfoilData flap{};
    flap.kind = 7;
    std::vector<VehicleComponent> parts(5);
    parts[0].type = parts[1].type = parts[2].type = VEH_COMP_ENGINE;
    parts[0].detail = &box1, parts[1].detail = &engine, parts[2].detail = &box2;
    parts[3].type = VEH_COMP_AIRFOIL;
    parts[3].detail = &flap;
    parts[4].type = VEH_COMP_ENGINE; // no detail
    own.use(parts);
    EXPECT_EQ(mlGearboxSum(&own.vehicle), 7);
    VehicleComponent* list[4] = {};
    // n carries the fill position from call to call: two gearboxes bring it to 2, the airfoil goes
    // to list[2] and the result is 3. With a null counter the count starts from 0 and may exceed
    // the room given.
    int n = 0;
    EXPECT_EQ(mlCollectComponents(own.d, list, 4, &n, VEH_COMP_ENGINE, ENGINE_GEARBOX), 2);
    EXPECT_EQ(list[0], &own.parts[0]);
    EXPECT_EQ(list[1], &own.parts[2]);
    EXPECT_EQ(mlCollectComponents(own.d, list, 4, &n, VEH_COMP_AIRFOIL, 7), 3) << "appended";
    EXPECT_EQ(list[2], &own.parts[3]);
    EXPECT_EQ(mlCollectComponents(own.d, list, 1, nullptr, VEH_COMP_ENGINE, ENGINE_GEARBOX), 2)
        << "counted beyond the room";
}

TEST(OwnQuestions, TriggerWordsWithoutAVehicle)
{
    vehSetPlayerVehicleStandIn(nullptr);
    EXPECT_EQ(mlPrimaryTriggerPressed(), 0);
    EXPECT_EQ(mlSecondaryTriggerPressed(), 0);
    // With no vehicle set the clearing calls must simply return. The same calls find the fixture's
    // vehicle once Own is constructed.
    mlClearPrimaryTrigger();
    mlReleaseTriggers();
    Own own;
    own.d->fm.mount.secondaryTrigger[1] = 1;
    own.d->fm.mount.primaryTrigger[1] = 1;
    EXPECT_EQ(mlSecondaryTriggerPressed(), 1);
    EXPECT_EQ(mlPrimaryTriggerPressed(), 1);
    mlClearPrimaryTrigger();
    EXPECT_EQ(mlPrimaryTriggerPressed(), 0);
    mlClearSecondaryTrigger();
    EXPECT_EQ(mlSecondaryTriggerPressed(), 0);
}

TEST(ControlTable, TogglesRunOncePerPressAndAxesWithTheirValues)
{
    Own own;
    VehicleMountState& S = own.d->fm.mount;
    // The first argument is the control's value, the second its code. A nonzero value flips the
    // canopy, whether 1 or 1000, and 0 leaves it; if the release also toggled, each key press
    // would undo itself.
    vehControlDispatch(1, 7, nullptr);
    EXPECT_EQ(S.canopyOpen[0], 1);
    vehControlDispatch(0, 7, nullptr); // the release of the key
    EXPECT_EQ(S.canopyOpen[0], 1);
    vehControlDispatch(1000, 7, nullptr);
    EXPECT_EQ(S.canopyOpen[0], 0);
    // An axis value is scaled by 1/1000, sign kept: -600 gives -0.6.
    vehControlDispatch(-600, 3085, nullptr);
    EXPECT_FLOAT_EQ(S.traverseInput[0], -0.6f);
    vehControlDispatch(1, 4242, nullptr); // no such row: nothing
}

TEST(ControlTable, NamesCodesAndTheFindByName)
{
    std::set<int> codes;
    int rows = 0;
    // A row with code 0 ends the table, so 0 can't serve as a control's code.
    for (const VehControlRow* r = vehControlTable(); r->code != 0; ++r, ++rows) {
        EXPECT_TRUE(codes.insert(r->code).second) << r->name;
        EXPECT_NE(r->handler, nullptr) << r->name;
        // As codes are unique, this also catches two rows sharing a name: the lookup could return
        // only one of their codes.
        EXPECT_EQ(visdamFindControlCode(r->name), r->code) << r->name;
    }
    // Keeps the loop's checks from passing on an empty or cut-short table.
    EXPECT_GE(rows, 50);
    EXPECT_EQ(visdamFindControlCode("canopycontrol"), 7);
    EXPECT_EQ(visdamFindControlCode("primarytrigger"), 1028);
    EXPECT_EQ(visdamFindControlCode("CanopyControl"), -1) << "case counts";
    EXPECT_EQ(visdamFindControlCode("canopy"), -1);
    EXPECT_EQ(visdamFindControlCode(""), -1);
    EXPECT_EQ(visdamFindControlCode(nullptr), -1);
}

// A changed object on the near list makes the next state update scan again; others don't.
TEST(OwnState, ANearObjectChangeRefreshesTheList)
{
    ASSERT_TRUE(obmainInit());
    trncdInit();
    {
        // The inner block destroys the vehicle, whose near list points at terrain entries, before
        // trncdKill and obmainKill run.
        Own own;
        auto entry = [](int id) {
            OBJECT* o = obNewWorldObject();
            o->flags = OBJECT_GROUP;
            o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1;
            o->matrix[12] = 9000; // far beyond the scan's reach
            trnObjectEntry* e = trncdAddTerrainObject(o, 0, 0, id, 0);
            // The bounds depend on the matrix, so they are updated after the object is placed.
            trncdUpdateBounds(e);
            return e;
        };
        trnObjectEntry* listed = entry(1);
        trnObjectEntry* other = entry(2);
        // The far entry is planted by hand as a marker: a real scan drops it, so a count of 1
        // means no scan ran and 0 means one did. It has to be planted again after each scan.
        own.d->nearObjects[0] = listed;
        own.d->nearCount = 1;
        // This update must not scan either, since the marker is not planted again before the count
        // is checked.
        mlUpdateOwnVehicleState(0);
        mlObjectChanged(other);
        mlUpdateOwnVehicleState(0);
        EXPECT_EQ(own.d->nearCount, 1) << "nothing of its list changed: no scan";
        mlObjectChanged(listed);
        mlUpdateOwnVehicleState(0);
        EXPECT_EQ(own.d->nearCount, 0) << "scanned again: the far entry is gone";
        own.d->nearObjects[0] = listed;
        own.d->nearCount = 1;
        mlUpdateOwnVehicleState(1);
        EXPECT_EQ(own.d->nearCount, 0) << "forced";
        // The world's own change: a new damage state.
        own.d->nearObjects[0] = listed;
        own.d->nearCount = 1;
        // No mlObjectChanged here: setting the damage state has to report the change by itself,
        // and again only for a listed object does it lead to a scan.
        trnSetObjectDamageState(other, 1);
        mlUpdateOwnVehicleState(0);
        EXPECT_EQ(own.d->nearCount, 1);
        trnSetObjectDamageState(listed, 1);
        mlUpdateOwnVehicleState(0);
        EXPECT_EQ(own.d->nearCount, 0) << "its new model is looked at";
    }
    trncdKill();
    obmainKill();
}

} // namespace
