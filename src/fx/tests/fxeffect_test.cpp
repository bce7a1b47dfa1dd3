// Effect groups and emitters on a fake clock, over the counting definitions of tools/gen_fx.py
// (every release makes one particle, so the manager's live set counts releases).
#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/pref.h"
#include "core/rand.h"
#include "core/world.h"
#include "fx/datafx.h"
#include "fx/fx.h"
#include "fx/fxeffect.h"
#include "fx/fxutil.h"
#include "fx/fxowned.h"
#include "fx/particlemgr.h"
#include "render/ogl.h"
#include "render/ogl_local.h"
#include "script/scenario.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "weap/weapammo.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trnent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Drives effect groups and emitters frame by frame on a clock set by the tests, and reads the
// outcome from the group counts, the emitters' state and the particle manager's live set. SetUp
// starts the particle system on the "groups" fixture at time 1000; a test spawns a group, places
// it and then calls frame() with rising times. Groups hold plain pointers to objects, vehicles,
// buildings and control values owned by the tests, so much of the code below is about ending
// groups before or after those go. EmitterTest steps single emitters by hand, with no group around
// them.
class GroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(oglMaterialTableCreate());
        dbgSetCategories(DBG_ALL, true);
        fsSetMode(0);
        fsSetLooseDataDir(std::string(FX_FIXTURE_DIR) + "/groups");
        // Set before anything is spawned, because a group's stamp is the clock plus one: a group
        // made now counts its time from 1001.
        at(1000);
        // Weather is global and pauses tread dust, so it is put back to dry in case an earlier
        // test left rain behind.
        fxSetWeather(0, 0);
        fxInitParticles();
        ASSERT_NE(fxGetDataFx(), nullptr);
        ASSERT_NE(fxGetParticleMgr(), nullptr);
    }
    void TearDown() override
    {
        // The effects go before the material table that their definitions point into.
        KillFxSystem();
        fsSetLooseDataDir("");
        oglMaterialTableDestroy();
    }
    static void at(uint32_t ms) { gmlpFrameTime = ms; }
    // This equals the number of releases only while no particle has been retired, so tests read it
    // soon after the step and mostly compare it with an earlier reading.
    static size_t live() { return fxGetParticleMgr()->live.size(); }
    // A spawned group at world (x, y, z), switched on.
    static TransformEffect* on(const char* name, double x = 0, double y = 0, double z = 0)
    {
        // A null for an unknown name is passed on, so callers assert on the result before using
        // it.
        TransformEffect* g = fxSpawnEffect(name, Vec3f{0, 0, 1}, 0, nullptr);
        if (g) {
            fxSetEffectState(g, 1);
            place(g, x, y, z);
        }
        return g;
    }
    static void place(TransformEffect* g, double x, double y, double z)
    {
        // An identity matrix with the position in elements 12 to 14. The double overload takes
        // world coordinates as they are; the float overload expects the render frame and converts.
        double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
        fxSetEffectPosition(g, m);
    }
    // One frame at a clock.
    static void frame(uint32_t ms)
    {
        // The clock moves first, since the update reads it. An update one millisecond after the
        // last is skipped, so frames are spaced well apart.
        at(ms);
        fxUpdateParticles();
    }
};

TEST_F(GroupTest, NamesWithoutDefinitionOrParticleGiveNullAndLeaveThePool)
{
    // A spawn that fails must hand back whatever it took; otherwise each bad name in the data
    // would drain the pools a little.
    const size_t freeGroups = fxFreeGroupCount(), freeEmitters = fxFreeEmitterCount();
    for (const char* name : {"nosuchname", "missing", "empty"}) {
        EXPECT_EQ(fxSpawnEffect(name, Vec3f{0, 0, 1}, 0, nullptr), nullptr) << name;
        EXPECT_EQ(fxFreeGroupCount(), freeGroups) << name;
        EXPECT_EQ(fxFreeEmitterCount(), freeEmitters) << name;
    }
    EXPECT_EQ(fxActiveGroupCount(), 0u);
    // A definition with a missing particle makes emitters of the others only.
    TransformEffect* g = fxSpawnEffect("twoparts", Vec3f{0, 0, 1}, 0, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->emitters.size(), 2u);
    EXPECT_EQ(g->definitionName, "twoparts");
}

TEST_F(GroupTest, AFreedGroupIsTheNextOneSpawned)
{
    TransformEffect* g = on("trail");
    ASSERT_NE(g, nullptr);
    place(g, 5, 6, 7);
    fxFreeEffect(g);
    EXPECT_FALSE(fxGroupIsActive(g));
    // The group freed last is handed out first, unlike the definition pools, which are first in,
    // first out. A later test relies on this to know a group's address before it is spawned.
    TransformEffect* again = fxSpawnEffect("trail", Vec3f{0, 0, 1}, 0, nullptr);
    EXPECT_EQ(again, g);
    // Not reset: the previous user's placement stays until set again.
    EXPECT_EQ(again->matrix[12], 5.0);
    EXPECT_EQ(again->definitionName, "trail");
    EXPECT_FALSE(again->emitters.front()->on) << "off until switched on";
}

TEST_F(GroupTest, ReleaseWhenDoneFinishesAnUpdateAfterTheLastEmitterStoppedAndPoolsAFrameLater)
{
    TransformEffect* g = on("life500");
    ASSERT_NE(g, nullptr);
    // With this flag the group ends by itself in three updates: one turns the last emitter off,
    // the next finds none on at its start and lists the group as finished, and the one after
    // returns it to the pool.
    fxSetEffectFlags(g, FXG_RELEASE_WHEN_DONE);
    const size_t freeBefore = fxFreeGroupCount();
    // Lifetime counts from the first step's start (clock + 1): on through 1501, off at 1502.
    for (uint32_t t : {1000u, 1200u, 1500u}) {
        frame(t);
        EXPECT_TRUE(g->emitters.front()->on) << t;
    }
    EXPECT_EQ(fxFinishedGroupCount(), 0u);
    // The step start of 1001 plus a lifetime of 500 ends at 1501, so at 1503 the emitter goes off.
    // The group finishes at 1600 and is pooled at 1700.
    frame(1503);
    EXPECT_FALSE(g->emitters.front()->on);
    EXPECT_EQ(fxFinishedGroupCount(), 0u) << "it was on at the start of that step";
    frame(1600);
    EXPECT_EQ(fxFinishedGroupCount(), 1u);
    EXPECT_TRUE(fxGroupIsActive(g));
    frame(1700);
    EXPECT_FALSE(fxGroupIsActive(g));
    EXPECT_EQ(fxFreeGroupCount(), freeBefore + 1);
}

TEST_F(GroupTest, AGroupOnAnUnregisteredObjectFinishesWithoutStepping)
{
    OBJECT* o = obNewWorldObject();
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(obIsRegistered(o));
    TransformEffect* g = fxSpawnEffect("fountain30", Vec3f{0, 0, 1}, 0, o);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->anchorObject, o);
    fxSetEffectState(g, 1);
    frame(1100);
    const size_t released = live();
    EXPECT_GT(released, 0u);
    // Unregistered but not yet deleted: the group has to notice that its anchor is gone from the
    // registry, since the pointer alone would still look good.
    obUnregisterObject(o);
    frame(1300);
    EXPECT_EQ(fxFinishedGroupCount(), 1u);
    // A running fountain would have released more in the 200 ms since the last frame.
    EXPECT_EQ(live(), released) << "not stepped again";
    frame(1400);
    EXPECT_FALSE(fxGroupIsActive(g));
    // Deleted after the group is back in the pool, when no active group refers to the object.
    obDeleteObject(o);
}

TEST_F(GroupTest, SelfMovingGroupsFlyByTheirVector)
{
    // Speed 0: the vector itself is the velocity.
    TransformEffect* g = fxSpawnEffect("flyer", Vec3f{1, 2, 3}, 0, nullptr);
    ASSERT_NE(g, nullptr);
    // The spawn sets both flags from the definition; the test sets neither.
    EXPECT_EQ(g->flags & (FXG_RELEASE_WHEN_DONE | FXG_SELF_MOVING), FXG_RELEASE_WHEN_DONE | FXG_SELF_MOVING);
    place(g, 10, 20, 30);
    frame(2001); // one second after the spawn's stamp (clock + 1)
    // The step is exactly one second, so the position moves by the vector itself: (10, 20, 30)
    // plus (1, 2, 3).
    EXPECT_NEAR(g->matrix[12], 11.0, 1e-4);
    EXPECT_NEAR(g->matrix[13], 22.0, 1e-4);
    EXPECT_NEAR(g->matrix[14], 33.0, 1e-4);

    // Speed scales the direction; drag slows it and gravity pulls its z.
    TransformEffect* f = fxSpawnEffect("flyer5", Vec3f{1, 0, 0}, 0, nullptr);
    // Spawned at clock 2001, so its stamp is 2002 and the frame at 3002 is again a step of one
    // second.
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(f->velocity.x, 5.0f);
    place(f, 0, 0, 0);
    frame(3002);
    // The position moves by the speed held before the step, 5 for one second. Drag then cuts x to
    // 5 * exp(-0.5), about 3.03, and gravity takes z to -2. With drag applied first, x would fall
    // short of 5.
    EXPECT_NEAR(f->matrix[12], 5.0, 1e-3);
    EXPECT_NEAR(f->velocity.x, 5.0f * std::exp(-0.5f), 1e-3);
    EXPECT_NEAR(f->velocity.z, -2.0f, 1e-3);
}

TEST_F(GroupTest, ControlValuesSwitchTheEmitters)
{
    int32_t posture = 0;
    fxCreateTrooperEffects(&posture, nullptr);
    ASSERT_EQ(fxActiveGroupCount(), 1u);
    fxSetWeather(0, 0);
    // The only active group is the trooper's wake.
    int32_t control = 0;
    TransformEffect* plain = on("trail");
    ASSERT_NE(plain, nullptr);
    // The group keeps the address and reads the value on each frame, so the variable has to stay
    // valid while the group is updated. Once set, it decides over the earlier fxSetEffectState:
    // the group was switched on, yet a 0 here turns it off.
    plain->control = &control;
    frame(1100);
    EXPECT_FALSE(plain->emitters.front()->on) << "control 0: off";
    control = 7;
    frame(1200);
    EXPECT_TRUE(plain->emitters.front()->on);

    TransformEffect* wake = fxSpawnEffect("trail", Vec3f{0, 0, 1}, 0, nullptr);
    ASSERT_NE(wake, nullptr);
    wake->control = &posture;
    // With a match value, non-zero is not enough: the emitters run while the control equals 4, and
    // the row with posture 2 shows them off. Without one, as above, 7 counts as on.
    wake->controlMatch = 4;
    const struct {
        int32_t posture;
        bool on;
    } rows[] = {{0, false}, {4, true}, {2, false}, {4, true}, {0, false}};
    uint32_t t = 1300;
    for (const auto& r : rows) {
        posture = r.posture;
        frame(t += 100);
        EXPECT_EQ(wake->emitters.front()->on, r.on) << r.posture;
    }
}

TEST_F(GroupTest, BuildingGroupsRunOnlyInTheirState)
{
    trnObjectEntry b{};
    b.live = 1;
    b.damageState = 1;
    TransformEffect* g = fxSpawnEffect("chimneysmoke", Vec3f{0, 0, -1}, 0, nullptr);
    ASSERT_NE(g, nullptr);
    g->anchorBuilding = &b;
    // The group runs while the building's damageState equals this. Damage smoke would use 1 and
    // smoke from an intact building 0.
    g->anchorState = 1;
    int32_t smoke = 1;
    // A second condition beside the state: the control must be non-zero as well.
    g->control = &smoke;
    uint32_t t = 1000;
    for (int state : {1, 0, 1}) {
        b.damageState = uint8_t(state);
        frame(t += 100);
        EXPECT_EQ(g->emitters.front()->on, state == 1) << state;
    }
    smoke = 0; // combat smoke switched off
    // The loop left damageState at 1, which matches, so the control alone switches the emitter off
    // here.
    frame(t += 100);
    EXPECT_FALSE(g->emitters.front()->on);
    b.live = 0;
    // The end of the building overrides both conditions: the group goes to the finished list in
    // this very frame, not merely off.
    frame(t += 100);
    EXPECT_EQ(fxFinishedGroupCount(), 1u) << "a released building ends its groups";
}

TEST_F(GroupTest, VehicleGroupsEndWhenTheRecordGoesOrIsReused)
{
    VehicleType type{};
    type.Type = VEH_TYPE_GROUND;
    auto v = std::make_unique<Vehicle>();
    v->type = &type;
    v->stateFlags = VEH_STATE_IN_USE;
    // A group remembers the id its vehicle had when the effects were made. Vehicle records are
    // reused, so the address alone cannot tell one vehicle from the next.
    v->vehicleId = 11;
    OBJECT* node = obNewWorldObject();
    std::strcpy(node->name, "ffire3");
    fxReleaseVehicleEffectNodes(v.get()); // a vehicle freed at this address before
    VehicleEffectNodes* n = fxVehicleEffectNodes(v.get());
    // Slots count from 0 and the names from 1, so fuel fire 3 belongs in slot 2.
    n->fuelFire[2] = node;
    testing::internal::CaptureStderr();
    // One node gives two groups, both driven by the same control, fuelFireControl[2].
    fxCreateVehicleEffects(v.get());
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(fxActiveGroupCount(), 2u) << "sparks and fire on the fuel-fire node";
    EXPECT_NE(log.find("Vehicle effect fuelsparks on ffire3"), std::string::npos) << log;
    EXPECT_NE(log.find("Vehicle effect fuelfire1 on ffire3"), std::string::npos) << log;
    frame(1100);
    EXPECT_EQ(live(), 0u) << "off while the control is 0";
    n->fuelFireControl[2] = 1;
    // The first frame switches the emitters on and makes their restart step; the second gives them
    // time in which to release.
    frame(1200);
    frame(1300);
    for (TransformEffect* g : fxActiveGroups())
        EXPECT_TRUE(g->emitters.front()->on) << g->definitionName;
    EXPECT_GT(live(), 0u) << "sparks and fire show while the control is set";
    n->fuelFireControl[2] = 0;
    frame(1400);
    // Read after the frame that sees the 0, so the comparison covers a whole step with both
    // emitters off.
    const size_t stopped = live();
    frame(1500);
    EXPECT_EQ(live(), stopped) << "control 0 stops both";
    // Another vehicle takes the record: the old groups end rather than follow its controls.
    v->vehicleId = 12;
    frame(1600);
    // Ids 11 and 12 differ, so both groups finish at once, although the record is still in use and
    // its nodes are still there.
    EXPECT_EQ(fxFinishedGroupCount(), 2u);
    frame(1700);
    EXPECT_EQ(fxActiveGroupCount(), 0u);
    // A record going out of use frees them too.
    v->vehicleId = 13;
    fxCreateVehicleEffects(v.get());
    ASSERT_EQ(fxActiveGroupCount(), 2u);
    // Without VEH_STATE_IN_USE the record counts as gone. One frame finishes the groups and the
    // next pools them.
    v->stateFlags = 0;
    frame(1800);
    frame(1900);
    EXPECT_EQ(fxActiveGroupCount(), 0u);
    obDeleteObject(node);
}

TEST_F(GroupTest, ExhaustPairsShareAControlAndShipsWithoutLeftScrewGetNoWakes)
{
    VehicleType type{};
    type.Type = VEH_TYPE_SEA;
    auto v = std::make_unique<Vehicle>();
    v->type = &type;
    v->stateFlags = VEH_STATE_IN_USE;
    OBJECT* root = obNewWorldObject();
    OBJECT* rscrew = obNewWorldObject();
    std::strcpy(rscrew->name, "rscrew");
    root->child = rscrew;
    rscrew->parent = root;
    // The model has a right screw but no left one, which is what leaves out both wakes, not just
    // the left.
    v->modelRoot = root;
    OBJECT* pipes[4];
    fxReleaseVehicleEffectNodes(v.get()); // a vehicle freed at this address before
    VehicleEffectNodes* n = fxVehicleEffectNodes(v.get());
    for (int i = 0; i < 4; ++i)
        n->exhaust[i] = pipes[i] = obNewWorldObject();
    n->treadDust[0] = obNewWorldObject();
    fxCreateVehicleEffects(v.get());
    // Four exhausts and the ship's tread dust ("water_treaddust"); no "boattrail".
    EXPECT_EQ(fxActiveGroupCount(), 5u);
    // Control i drives nodes 2i and 2i + 1, so the 16 exhaust slots need 8 controls.
    n->exhaustControl[1] = 1; // nodes 2 and 3
    frame(1100);
    frame(1200);
    // The water dust has no precipitation hook: it runs in the rain too.
    fxSetWeather(2, 0);
    n->treadDustControl[0] = 1;
    frame(1300);
    frame(1400);
    fxSetWeather(0, 0);
    // The nodes are deleted under running groups while the vehicle is still in use. The next frame
    // finds the anchors unregistered and finishes the groups, and the one after pools them.
    for (OBJECT* o : pipes)
        obDeleteObject(o);
    obDeleteObject(n->treadDust[0]);
    obDeleteObject(rscrew);
    obDeleteObject(root);
    frame(1500);
    frame(1600);
    EXPECT_EQ(fxActiveGroupCount(), 0u);
}

// The vehicle's effect nodes come from its smoke states, found below "efx"; the groups follow
// the damage code's emitter states while the vehicle is listed.
TEST_F(GroupTest, SmokeStatesGiveTheNodesAndTheDamageStatesDriveTheControls)
{
    VehicleType type{};
    type.Type = VEH_TYPE_GROUND;
    struct Row {
        int kind, number, second;
        const char* node;
    } rows[] = {
        {11, 3, 0, "ff3"},   // fuel fire 3
        {6, 1, 0, "exh1"},   // exhaust 1: both nodes of the name
        {9, 2, 3, "gly23"},  // glycol engine 2 outlet 3
        {12, 2, 0, "wing2"}, // wing tip 2
        {10, 1, 0, "ef1"},   // engine fire 1
        {8, 2, 0, "fl2"},    // fuel leak 2
        {9, 1, 1, "gly11"},  // glycol engine 1 outlet 1
        {9, 1, 5, "ff3"},    // outlet 5: no slot
        {9, 9, 1, "ff3"},    // engine 9: no slot
        {12, 3, 0, "ff3"},   // wing tip 3: no slot
        {15, 1, 0, "ff3"},   // a tank fire: its nodes are found by name, not here
        {6, 0, 0, "exh1"},   // exhaust 0: no slot
        {20, 1, 0, "td1"},   // tread dust 1
        {20, 8, 0, "td8"},   // tread dust 8
        {10, 9, 0, "ef9"},   // engine 9: no slot
        {7, 1, 0, "nosuch"}, // a node the model lacks
        {7, 0, 0, "ff3"},    // number 0: no slot
    };
    for (const Row& r : rows) {
        // StateType 2 marks an emitter and StateSubType its kind. Both numbers count from 1, so a
        // number of 0 has no slot, just like one beyond the array.
        VehicleStateDef& d = type.states[type.stateCount++];
        d.StateType = 2;
        d.StateSubType = r.kind;
        d.number = r.number;
        d.secondNumber = r.second;
        std::strcpy(d.nodeName, r.node);
    }
    type.states[type.stateCount].StateType = 1; // a moving part with a node name is no emitter
    std::strcpy(type.states[type.stateCount++].nodeName, "wing2");
    auto v = std::make_unique<Vehicle>();
    v->type = &type;
    v->stateFlags = VEH_STATE_IN_USE;
    OBJECT* root = obNewWorldObject();
    OBJECT* efx = obNewWorldObject();
    std::strcpy(efx->name, "efx");
    root->child = efx;
    efx->parent = root;
    std::vector<OBJECT*> nodes;
    // "exh1" appears twice on purpose, because one exhaust state fills a pair of slots from two
    // nodes of the same name.
    for (const char* name : {"ff3", "exh1", "gly23", "exh1", "wing2", "ef9", "ef1", "fl2", "gly11", "td1", "td8"}) {
        OBJECT* o = obNewWorldObject();
        std::strcpy(o->name, name);
        o->parent = efx;
        // Each node goes in at the front of the child list, so the tree holds them in the reverse
        // of the order in nodes. That is why the search meets nodes[3] before nodes[1] for the two
        // exhausts.
        o->sibling = efx->child;
        efx->child = o;
        nodes.push_back(o);
    }
    auto object = std::make_unique<VehicleObjectData>();
    object->root = root;
    object->efx = efx;
    v->objectData = object.get();
    v->modelRoot = root;
    fxFindVehicleEffectNodes(v.get());
    VehicleEffectNodes* n = fxVehicleEffectNodes(v.get());
    EXPECT_EQ(n->fuelFire[2], nodes[0]);
    EXPECT_EQ(n->exhaust[0], nodes[3]) << "the first exhaust node of the name";
    EXPECT_EQ(n->exhaust[1], nodes[1]) << "its second";
    // Glycol slots run four to an engine: 4 * (engine - 1) + (outlet - 1), so engine 2 outlet 3
    // lands in slot 6. Outlet 5 of engine 1 would spill into engine 2's first slot if it were not
    // refused.
    EXPECT_EQ(n->glycol[4 * 1 + 2], nodes[2]);
    EXPECT_EQ(n->wingTip[1], nodes[4]);
    EXPECT_EQ(n->runningGear, root);
    int filled = 0;
    for (OBJECT* const* slots : {n->fuelFire, n->oil, n->fuelLeak, n->engineFire, n->treadDust})
        filled += int(std::count_if(slots, slots + 8, [](OBJECT* o) { return o != nullptr; }));
    filled += int(std::count_if(n->exhaust, n->exhaust + 16, [](OBJECT* o) { return o != nullptr; }));
    filled += int(std::count_if(n->glycol, n->glycol + 32, [](OBJECT* o) { return o != nullptr; }));
    filled += int(std::count_if(n->wingTip, n->wingTip + 2, [](OBJECT* o) { return o != nullptr; }));
    EXPECT_EQ(n->engineFire[0], nodes[6]);
    EXPECT_EQ(n->fuelLeak[1], nodes[7]);
    EXPECT_EQ(n->glycol[0], nodes[8]);
    EXPECT_EQ(n->treadDust[0], nodes[9]);
    EXPECT_EQ(n->treadDust[7], nodes[10]);
    // One fuel fire, two exhausts, two glycol outlets, one wing tip, one engine fire, one fuel
    // leak and two tread dusts make ten.
    EXPECT_EQ(filled, 10) << "nothing else was filled";
    // Nor any control beside the slots.
    const std::pair<const int32_t*, int> controls[] = {
        {n->fuelFireControl, 8}, {n->vortexControl, 2},     {n->glycolControl, 32},  {n->oilControl, 8},
        {n->exhaustControl, 8},  {n->fuelLeakControl, 8},   {n->engineFireControl, 8}, {n->treadDustControl, 8}};
    // A number out of range, used as an index, could have written into a neighbouring array of the
    // record, so the controls must all still be 0.
    for (const auto& [values, size] : controls)
        EXPECT_TRUE(std::all_of(values, values + size, [](int32_t c) { return c == 0; }));

    fxCreateVehicleEffects(v.get());
    // Counts groups whose first emitter is on, not groups that merely exist: a group stays active
    // while its control holds it off.
    auto groupsOn = [](const char* name) {
        int on = 0;
        for (TransformEffect* g : fxActiveGroups())
            if (g->definitionName == name && g->emitters.front()->on)
                ++on;
        return on;
    };
    // Not listed: the damage code's states don't reach the groups.
    v->vis.fuelFire[2] = 1;
    frame(1100);
    EXPECT_EQ(groupsOn("fuelfire1"), 0);
    // Listed behind a vehicle that has no effect record.
    auto before = std::make_unique<Vehicle>();
    // The walk has to pass over a vehicle without an effect record and go on to the next, rather
    // than stop there or make a record for it.
    before->next = v.get();
    vehSetVehicleListStandIn(before.get());
    frame(1200);
    frame(1300);
    EXPECT_EQ(groupsOn("fuelfire1"), 1);
    EXPECT_EQ(groupsOn("fuelsparks"), 1);
    EXPECT_EQ(groupsOn("exhaust1"), 0);
    v->vis.exhaustFlag[0] = 1;
    v->vis.glycolLeak[1][2] = 1;
    v->vis.fuelFire[2] = 0;
    v->vis.engineFire[0] = 1;
    v->vis.fuelLeak[1] = 1;
    v->vis.wingVortex[1] = 1;
    v->vis.treadDust[0] = 1;
    v->vis.treadDust[7] = 1;
    // Two frames again: the states set above first have to reach the controls and then the
    // emitters.
    frame(1400);
    frame(1500);
    // One flag, exhaustFlag[0], feeds one control, and that control runs both nodes of the pair.
    EXPECT_EQ(groupsOn("exhaust1"), 2) << "both nodes of exhaust 1";
    EXPECT_EQ(groupsOn("glycolleak1"), 1);
    EXPECT_EQ(groupsOn("fuelfire1"), 0);
    EXPECT_EQ(groupsOn("enginefire1"), 1);
    EXPECT_EQ(groupsOn("fuelleak1"), 1);
    EXPECT_EQ(groupsOn("wingtipvortex"), 1);
    EXPECT_EQ(groupsOn("treaddust"), 2) << "tread dust 1 and 8";
    EXPECT_EQ(groupsOn("glycolleak1"), 1) << "outlet 2 3 only";
    // Nodes and controls sit in one record, so a copy running past its own slots could overwrite
    // node pointers. These still hold what the search found.
    EXPECT_EQ(n->glycol[0], nodes[8]);
    EXPECT_EQ(n->engineFire[0], nodes[6]) << "each kind's controls are copied within their own slots";
    // Released: the record's controls stay off whatever the old states say.
    fxReleaseVehicleEffectNodes(v.get());
    // The vehicle is still listed and its damage states are still set, so the exhausts stay off
    // only if the walk leaves a released record alone.
    frame(1600);
    frame(1700);
    EXPECT_EQ(groupsOn("exhaust1"), 0);
    // The list has to be emptied before the two local vehicles are destroyed, or a later frame
    // would walk into them.
    vehSetVehicleListStandIn(nullptr);
    for (OBJECT* o : nodes)
        obDeleteObject(o);
    obDeleteObject(efx);
    obDeleteObject(root);
    // Cleared so that neither the object data nor the vehicle is left pointing at deleted nodes
    // when they are destroyed at the end of the test.
    object->root = nullptr;
    object->efx = nullptr;
    v->objectData = nullptr;
    // The vehicle is still marked in use; it is the deleted nodes that end its groups, in the
    // usual two frames.
    frame(1800);
    frame(1900);
    EXPECT_EQ(fxActiveGroupCount(), 0u);
}

TEST_F(GroupTest, TreadDustPausesInPrecipitationAndRestartsAfterwards)
{
    VehicleType type{};
    type.Type = VEH_TYPE_GROUND;
    auto v = std::make_unique<Vehicle>();
    v->type = &type;
    v->stateFlags = VEH_STATE_IN_USE;
    OBJECT* node = obNewWorldObject();
    fxReleaseVehicleEffectNodes(v.get()); // a vehicle freed at this address before
    VehicleEffectNodes* n = fxVehicleEffectNodes(v.get());
    n->treadDust[0] = node;
    n->treadDustControl[0] = 1;
    fxCreateVehicleEffects(v.get());
    ASSERT_EQ(fxActiveGroupCount(), 1u);
    TransformEffect* g = *fxActiveGroups().begin();
    EXPECT_EQ(g->definitionName, "treaddust");
    // Ground dust gets this hook, while the ship's water dust in the test above has none and runs
    // on in the rain.
    EXPECT_EQ(g->frameHook, &fxPauseDustInPrecipitation);
    frame(1100);
    EXPECT_TRUE(g->emitters.front()->on);
    fxSetWeather(2, 3);
    frame(1200);
    // The hook clears the group's enabled flag and leaves the control at 1, so nothing else has to
    // be set for the dust to come back.
    EXPECT_FALSE(g->enabled) << "paused while it rains";
    fxSetWeather(0, 0);
    frame(1300);
    EXPECT_TRUE(g->enabled);
    EXPECT_TRUE(g->emitters.front()->on);
    // The start is the clock 1300 plus one, not the 1101 of the first run. Counting on from the
    // old start would make the emitter release for the whole pause or use up its lifetime.
    EXPECT_EQ(g->emitters.front()->startTime, 1301) << "restarted from the clock at that moment";
    obDeleteObject(node);
}

TEST_F(GroupTest, TracksAreSizedByTheWheelsOrTheirDefault)
{
    VehicleType type{};
    type.Type = VEH_TYPE_GROUND;
    // The class names must be in place before weapParseIdentString below, which resolves the
    // "truck" in the text through them.
    weapSetClassForTest(5, "tank");
    weapSetClassForTest(6, "truck");
    WEAPON_SPEC truck{};
    weapParseIdentString(&truck, "GV_truck.1");
    type.WeaponSpec = truck;
    auto v = std::make_unique<Vehicle>();
    v->type = &type;
    v->stateFlags = VEH_STATE_IN_USE;
    OBJECT* left = obNewWorldObject();
    // A letter after the number is accepted, while the x in "tdustx1" is not: a track needs a node
    // on a known side.
    std::strcpy(left->name, "tdustl1a");
    OBJECT* other = obNewWorldObject();
    std::strcpy(other->name, "tdustx1");
    fxReleaseVehicleEffectNodes(v.get()); // a vehicle freed at this address before
    VehicleEffectNodes* n = fxVehicleEffectNodes(v.get());
    n->treadDust[0] = left;
    n->treadDust[1] = other;
    fxCreateVehicleEffects(v.get());
    // Dust on both, one tire track (the other node's name doesn't qualify).
    ASSERT_EQ(fxActiveGroupCount(), 3u);
    // The track's first emitter runs a private copy of width 0.2 (no "wrotate" wheel).
    int tracks = 0;
    for (TransformEffect* g : fxActiveGroups()) {
        if (g->definitionName != "tiretrack")
            continue;
        ++tracks;
        const ParticleDef* d = g->emitters.front()->definition;
        ASSERT_NE(d, nullptr);
        // The track's width is written into the definition, so the emitter needs its own copy.
        // Writing to the shared one would resize the tracks of all other vehicles.
        EXPECT_TRUE(d->copyMark);
        ASSERT_EQ(d->size.size(), 4u);
        for (float s : d->size)
            EXPECT_FLOAT_EQ(s, 0.2f);
        // The separation follows the width at one and a half times: 0.2 * 1.5 = 0.3. The emitter
        // holds its own value, which has to agree with the copy's.
        EXPECT_FLOAT_EQ(d->separation, 0.3f);
        EXPECT_FLOAT_EQ(g->emitters.front()->separation, 0.3f);
    }
    EXPECT_EQ(tracks, 1);
    obDeleteObject(left);
    obDeleteObject(other);
}

// ---------------------------------------------------------------- emitters

class EmitterTest : public GroupTest {
protected:
    // One bound, running emitter of a definition, already past its restart step.
    EffectEmitter* emitter(const char* effect)
    {
        const EffectDef* def = fxGetDataFx()->findEffect(effect);
        EXPECT_NE(def, nullptr) << effect;
        // Takes an emitter straight from the pool and does by hand what a group's spawn would do:
        // copy the emitter definition, give it the manager, bind the particle definition and
        // switch it on.
        EffectEmitter* e = fxTakeEmitter();
        e->initFromDef(def->emitters.front());
        e->particleMgr = fxGetParticleMgr();
        e->bind(fxGetDataFx()->findParticleDef(def->emitters.front()->particleEffects.front().c_str()),
                Vec3d{0, 0, 1}, def->emitters.front()->lifetime);
        e->on = true;
        // Kept so that TearDown can give the emitter back; no group owns it.
        held_.push_back(e);
        return e;
    }
    static void stepAt(EffectEmitter* e, uint32_t ms, double x)
    {
        at(ms);
        const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1};
        e->step(m);
        // The step leaves this stamp to its caller. Here no group sets it, so the helper does.
        e->lastStepTime = int32_t(ms);
    }
    void TearDown() override
    {
        // Released before the base TearDown, which takes the pools away.
        for (EffectEmitter* e : held_)
            fxReleaseEmitter(e);
        GroupTest::TearDown();
    }
    std::vector<EffectEmitter*> held_;
};

TEST_F(EmitterTest, ATrailReleasesOncePerSpacingEvenlyBackAlongThePath)
{
    EffectEmitter* e = emitter("trail");
    // The first step is a restart: it notes where the emitter is, so the jump from the origin to
    // its first place is not counted as distance travelled.
    stepAt(e, 1000, 0); // restart: no distance yet
    EXPECT_EQ(live(), 0u);
    stepAt(e, 1020, 0.6);
    EXPECT_EQ(live(), 0u) << "less than one spacing";
    stepAt(e, 1040, 1.2); // 1.2 since the last release
    EXPECT_EQ(live(), 1u);
    stepAt(e, 1060, 4.2); // 3 spacings
    // Distance adds up from the last release, not from the last step. 0.6 is below the spacing of
    // 1, 1.2 gives one release, and from 1.2 to 4.2 there are 3.0 / 1.0 = 3 more.
    ASSERT_EQ(live(), 4u);
    std::vector<double> xs;
    // The limit of 1.5 leaves out the first particle, released at 1.2.
    for (Particle2* p : fxGetParticleMgr()->live)
        if (p->spawnPosition.x > 1.5)
            xs.push_back(p->spawnPosition.x);
    // The live set is ordered by address, so the positions have to be sorted before they can be
    // compared.
    std::sort(xs.begin(), xs.end());
    ASSERT_EQ(xs.size(), 3u);
    EXPECT_NEAR(xs[0], 2.2, 1e-3);
    EXPECT_NEAR(xs[1], 3.2, 1e-3);
    EXPECT_NEAR(xs[2], 4.2, 1e-3);
}

TEST_F(EmitterTest, AFountainCountsItsRateAndRoundsHalvesToEven)
{
    const struct {
        uint32_t after;
        size_t count;
    } rows[] = {{40, 0}, {70, 1}, {150, 2}, {250, 2}, {350, 4}};
    // At 10 per second the rows come to 0.4, 0.7, 1.5, 2.5 and 3.5 particles. Rounding a half to
    // the even number gives 0, 1, 2, 2 and 4, where rounding halves up would give 3 for the
    // fourth.
    for (const auto& r : rows) {
        const size_t before = live();
        EffectEmitter* e = emitter("fountain10");
        stepAt(e, 5000, 0); // restart
        const size_t afterRestart = live();
        // Set directly so that the time counted is exactly r.after, whatever the restart step left
        // in the stamp.
        e->lastEmitTime = 10000;
        stepAt(e, 10000 + r.after, 0);
        EXPECT_EQ(live() - afterRestart, r.count) << r.after;
        (void)before;
    }
    // A step that counts 0 leaves the stamps, so the time adds up.
    EffectEmitter* e = emitter("fountain10");
    stepAt(e, 20000, 0);
    const size_t base = live();
    e->lastEmitTime = 30000;
    stepAt(e, 30040, 0);
    EXPECT_EQ(live(), base);
    // From 30000 to 30070 is 0.7, which rounds to 1. Had the step at 30040 moved the stamp, the 30
    // ms left would count as 0.3 and round to nothing, and a fountain at a high frame rate would
    // never release.
    stepAt(e, 30070, 0);
    EXPECT_EQ(live(), base + 1);
}

TEST_F(EmitterTest, RestartStepsByKind)
{
    const struct {
        const char* effect;
        size_t count;
    } rows[] = {{"trail", 0}, {"beam", 0}, {"burst", 1}, {"fountain30", 2}, {"fountain10", 0}};
    // A trail or a beam has no distance behind it at a restart and releases nothing. A burst gives
    // its particle at once, and a fountain gives a number that depends on its rate.
    for (const auto& r : rows) {
        const size_t before = live();
        EffectEmitter* e = emitter(r.effect);
        // Placed at 3.0, not at the origin, so that a trail which measured from zero would show up
        // as releases.
        stepAt(e, 7000, 3.0);
        EXPECT_EQ(live() - before, r.count) << r.effect;
    }
}

TEST_F(EmitterTest, ReleasesPerStepAreCappedAndBadDefinitionValuesAreHarmless)
{
    EffectEmitter* e = emitter("tinytrail"); // spacing 0.01
    stepAt(e, 1000, 0);
    // 3.0 / 0.01 asks for 300 releases in one step; the cap keeps a tiny spacing from flooding the
    // manager.
    stepAt(e, 1010, 3.0); // asks for 300
    EXPECT_EQ(live(), size_t(FX_MAX_RELEASES));

    // A fountain after a very long pause: counted in floating point, capped.
    EffectEmitter* f = emitter("fountainlong");
    stepAt(f, 2000, 0);
    size_t before = live();
    // Elapsed time of two thousand million milliseconds fits in 32 bits, but multiplied by a rate
    // it would not, so the count has to be limited before it becomes an integer.
    f->lastEmitTime = 0;
    stepAt(f, 2000000000u, 0);
    EXPECT_EQ(live() - before, size_t(FX_MAX_RELEASES));

    // No spacing, a beam clamped to 0, a fading emitter of lifetime 0: nothing released, no trap.
    for (const char* name : {"nosep", "beamclamp0", "fade0"}) {
        // Each of these puts a zero where the release count or the fade might divide by it. The
        // three steps cover the restart and then two real moves.
        EffectEmitter* x = emitter(name);
        before = live();
        stepAt(x, 3000, 0);
        stepAt(x, 3020, 5.0);
        stepAt(x, 3040, 10.0);
        EXPECT_EQ(live(), before) << name;
    }
    // Clamped trail: at most its clamp count per step.
    EffectEmitter* c = emitter("trailclamp3");
    stepAt(c, 4000, 0);
    before = live();
    stepAt(c, 4020, 10.0);
    // The trail's own clamp applies below the general cap: 10 units of travel ask for more than
    // the 3 it allows.
    EXPECT_EQ(live() - before, 3u);
}

TEST_F(EmitterTest, AlphaFadesWithAgeOnlyWithAPositiveLifetime)
{
    EffectEmitter* endless = emitter("fadeendless");
    stepAt(endless, 1000, 0);
    // Moved by hand, so the step at 2500 has half a second of releases to make, long after the
    // emitter started.
    endless->lastEmitTime = 2000;
    stepAt(endless, 2500, 0);
    ASSERT_GT(live(), 0u);
    for (Particle2* p : fxGetParticleMgr()->live)
        EXPECT_FLOAT_EQ(p->alphaKeys[0], 1.0f) << "endless: no fade";

    at(5000);
    EffectEmitter* timed = emitter("fadeendless");
    // The same definition with a lifetime set by hand, so the lifetime is the sole difference
    // between the two halves of the test.
    timed->lifetime = 1000;
    stepAt(timed, 5000, 0); // start 5001
    const size_t before = live();
    timed->lastEmitTime = 5200;
    // Started at 5001, the emitter is 500 ms old out of 1000, so its particles take half their
    // alpha.
    stepAt(timed, 5501, 0); // half-way
    ASSERT_GT(live(), before);
    // The live set still holds the endless emitter's particles at full alpha, so the test looks
    // for at least one at a half instead of checking them all.
    bool half = false;
    for (Particle2* p : fxGetParticleMgr()->live)
        half |= std::fabs(p->alphaKeys[0] - 0.5f) < 1e-3f;
    EXPECT_TRUE(half);
}

TEST(FxNormalize, ScalesToUnitAndLeavesZeroZero)
{
    Vec3f v{3, 0, 4};
    fxNormalizeFast(&v);
    // The tolerance is wide because the fast form approximates the length: (3, 0, 4) has length 5
    // and should give 0.6 and 0.8.
    EXPECT_NEAR(v.x, 0.6f, 2e-3f);
    EXPECT_NEAR(v.z, 0.8f, 2e-3f);
    // Dividing by a zero length would give NaN, which would then spread into positions, so the
    // zero vector has to come back unchanged.
    Vec3f z{0, 0, 0};
    fxNormalizeFast(&z);
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 0.0f);
}

TEST(FxFrame, UpdateBeforeStartUpAndAfterShutdownDoesNothing)
{
    // No fixture has started the system here, so the update must accept that there is no manager
    // and no pool.
    fxUpdateParticles();
    EXPECT_EQ(fxGetParticleMgr(), nullptr);
    ASSERT_TRUE(oglMaterialTableCreate());
    fsSetMode(0);
    fsSetLooseDataDir(std::string(FX_FIXTURE_DIR) + "/groups");
    fxInitParticles();
    EXPECT_EQ(fxFreeGroupCount(), size_t(FX_GROUP_POOL));
    EXPECT_EQ(fxFreeEmitterCount(), size_t(FX_EMITTER_POOL));
    testing::internal::CaptureStderr();
    KillFxSystem();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[ParticleMgr::kill]"), std::string::npos);
    EXPECT_NE(log.find("[KillFxSystem]"), std::string::npos);
    // The manager is killed first and the closing line comes last, so the order in the log shows
    // the order of the shutdown.
    EXPECT_LT(log.find("[ParticleMgr::kill]"), log.find("[KillFxSystem]"));
    fxUpdateParticles();
    // After shutdown a spawn gives null, so late callers need no check of their own beyond the
    // usual one on the result.
    EXPECT_EQ(fxSpawnEffect("trail", Vec3f{0, 0, 1}, 0, nullptr), nullptr);
    fsSetLooseDataDir("");
    oglMaterialTableDestroy();
}

} // namespace

namespace {

TEST_F(GroupTest, AnUpdateInTheMillisecondAfterTheLastIsSkipped)
{
    TransformEffect* g = fxSpawnEffect("flyer", Vec3f{1, 0, 0}, 0, nullptr);
    ASSERT_NE(g, nullptr);
    // The definition carries the release-when-done flag, so with its emitter off the group would
    // finish before the last frame.
    fxSetEffectState(g, 1); // an endless emitter: the group flies on
    place(g, 0, 0, 0);
    frame(1500); // stamp 1501
    // The stamp runs one ahead of the clock, so at 1501 no time has passed and the update is
    // skipped.
    EXPECT_EQ(g->updateStamp, 1501);
    const double x = g->matrix[12];
    frame(1501);
    EXPECT_EQ(g->matrix[12], x) << "skipped";
    frame(2501); // one second after the stamp
    // The skipped update left the stamp alone, so 2501 is a full second after 1501 and no movement
    // is lost.
    EXPECT_NEAR(g->matrix[12], x + 1.0, 1e-4);
}

TEST_F(GroupTest, AnEffectPlacedAtAWorldPointStandsWhereItsRenderFramePlacementDoes)
{
    worldSetOrigin(Vec3d{1000, 2000, 0});
    // A point 7 m up: render (5, 6, -7).
    const double at[3] = {1005, 2006, 7};
    TransformEffect* placed = fxSpawnPlacedEffect("trail", Vec3f{0, 0, 1}, at);
    TransformEffect* g = on("trail");
    ASSERT_TRUE(placed && g);
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, -7, 1};
    // The float overload adds the origin and turns z over: 1000 + 5, 2000 + 6 and -(-7), the same
    // point as the world position given above.
    fxSetEffectPosition(g, m);
    for (int i = 12; i < 15; ++i)
        EXPECT_DOUBLE_EQ(placed->matrix[i], g->matrix[i]) << i;
    EXPECT_DOUBLE_EQ(placed->matrix[14], 7.0) << "above the ground, not as far below it";
    // The origin is global and SetUp does not set it, so every test that moves it has to put it
    // back.
    worldSetOrigin(Vec3d{0, 0, 0});
}

TEST_F(GroupTest, AGroupStartedOnAParticleStandsAtTheEmissionPointInTheWorldFrame)
{
    TransformEffect* g = on("trail");
    ASSERT_NE(g, nullptr);
    // Freed to learn its address: the pool gives the last freed group out first, so g can be
    // checked after emit, which returns nothing.
    fxFreeEffect(g); // the next group spawned is this one
    const ParticleDef* one = fxGetDataFx()->findParticleDef("one");
    ASSERT_NE(one, nullptr);
    // Changed in a local copy, so the shared "one" does not start groups for other users.
    ParticleDef d = *one;
    d.number = {1};
    d.transformEffects = {"trail"};
    worldSetOrigin(Vec3d{1000, 2000, 0});
    fxGetParticleMgr()->emit(&d, Vec3f{0, 0, 1}, Vec3d{1005, 2006, 7}, 1000, 1.0f);
    // The group's name in transformEffects was looked up and spawned by emit itself, once for the
    // single particle released.
    ASSERT_TRUE(fxGroupIsActive(g));
    EXPECT_DOUBLE_EQ(g->matrix[12], 1005.0);
    EXPECT_DOUBLE_EQ(g->matrix[13], 2006.0);
    EXPECT_DOUBLE_EQ(g->matrix[14], 7.0) << "7 m up, not mirrored below the ground";
    EXPECT_DOUBLE_EQ(g->matrix[0], 1.0);
    EXPECT_DOUBLE_EQ(g->matrix[10], 1.0);
    // Nobody else holds this group, so it has to be able to end by itself.
    EXPECT_TRUE(g->flags & 1u) << "released when done";
    worldSetOrigin(Vec3d{0, 0, 0});
}

// The particle that starts a group goes when that group is freed, whether the group finishes on
// its own or is freed at once; a particle whose group runs on lives on.
TEST_F(GroupTest, AParticleThatStartedAGroupEndsWithItAndOnlyWithIt)
{
    const ParticleDef* one = fxGetDataFx()->findParticleDef("one");
    ASSERT_NE(one, nullptr);
    ParticleMgr* mgr = fxGetParticleMgr();
    // Emits one particle starting the named group; its serial tells it from a reused record.
    auto start = [&](const char* group, ParticleRef* out) {
        ParticleDef d = *one;
        d.number = {1};
        d.transformEffects = {group};
        // Read before emitting: the next particle takes the counter's value plus one, which picks
        // it out of the live set afterwards.
        const uint32_t serial = fxParticleSerialCounter() + 1;
        mgr->emit(&d, Vec3f{0, 0, 1}, Vec3d{1, 2, 3}, 1000, 1.0f);
        for (Particle2* p : mgr->live)
            if (p->serial == serial)
                *out = ParticleRef(p);
    };
    // Three things have to hold: the reference still matches its record, the record is in the live
    // set, and it is not marked dead. A record can be reused or wait to be retired, so no single
    // one is enough.
    auto alive = [&](const ParticleRef& r) { return r.get() && mgr->live.count(r.particle) && !r.get()->dead; };
    ParticleRef finishing, endless, freed;
    start("life500", &finishing);
    start("trail", &endless);
    start("trail", &freed);
    ASSERT_TRUE(alive(finishing) && alive(endless) && alive(freed));
    // Copied, because freeing a group changes the active set that would otherwise be walked.
    const std::set<TransformEffect*> groupsBefore = fxActiveGroups();
    ASSERT_EQ(groupsBefore.size(), 3u);
    TransformEffect* toFree = nullptr;
    // Two of the groups are called "trail", so the name cannot tell them apart; the particle each
    // one owns can.
    for (TransformEffect* g : groupsBefore)
        for (const ParticleRef& r : g->ownedParticles)
            if (r.get() == freed.get())
                toFree = g;
    ASSERT_NE(toFree, nullptr) << "the group knows the particle that started it";
    fxFreeEffect(toFree);
    // Freeing the group marks the particle but leaves it in the live set. The next frame's update
    // removes it, as the check after frame(1200) shows.
    EXPECT_TRUE(freed.get() && freed.get()->dead) << "freed at once: its particle is marked dead";
    frame(1200);
    EXPECT_FALSE(alive(freed));
    EXPECT_TRUE(alive(finishing));
    // life500 stops emitting half a second after its first step and is pooled two updates later.
    for (uint32_t t = 1300; t <= 2500; t += 100)
        frame(t);
    // The group of "endless" is the one left. The other two have been freed, one by the test and
    // one at the end of its lifetime.
    EXPECT_EQ(fxActiveGroupCount(), 1u);
    EXPECT_FALSE(alive(finishing)) << "its group finished and was freed";
    EXPECT_TRUE(alive(endless)) << "its group still runs";
}

TEST_F(GroupTest, ARenderFrameMatrixIsTurnedIntoTheWorldFrame)
{
    TransformEffect* g = on("trail");
    ASSERT_NE(g, nullptr);
    worldSetOrigin(Vec3d{1000, 2000, 0});
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    // World is the origin plus the render position, with z turned over: 1000 + 5, 2000 + 6 and -7.
    fxSetEffectPosition(g, m);
    EXPECT_DOUBLE_EQ(g->matrix[12], 1005.0);
    EXPECT_DOUBLE_EQ(g->matrix[13], 2006.0);
    EXPECT_DOUBLE_EQ(g->matrix[14], -7.0) << "render z points down";
    fxSetEffectPosition(nullptr, m);
    // The cast picks the float overload, since a bare nullptr would fit both. A null group or
    // matrix is ignored and the last placement stays.
    fxSetEffectPosition(g, static_cast<const float*>(nullptr));
    EXPECT_DOUBLE_EQ(g->matrix[12], 1005.0);
    worldSetOrigin(Vec3d{0, 0, 0});
}

TEST_F(GroupTest, CombatSmokeIsOnUnlessThePreferenceSaysOff)
{
    fxRefreshCombatSmoke();
    // Compared with the preference and not with a fixed value, using the same default of 1 for a
    // setting that is absent.
    EXPECT_EQ(*fxCombatSmokeControl(), prefGetInt("app.combatsmoke", 1));
    EXPECT_NE(*fxCombatSmokeControl(), 0) << "on by default";
}

TEST(FxFrame, NoPoolsNoCounts)
{
    // Without the fixture there are no pools, and the counts have to read 0 rather than reach into
    // them.
    EXPECT_EQ(fxFreeGroupCount(), 0u);
    EXPECT_EQ(fxFreeEmitterCount(), 0u);
    EXPECT_EQ(fxActiveGroupCount(), 0u);
}

} // namespace

namespace {

// A building root carrying effect nodes, built in code: i_smoke1 (tagged with its effect),
// d_smoke7 (damage smoke) and a wall, all at the first child level.
struct SmokingHouse {
    SmokingHouse()
    {
        root = obNewWorldObject();
        // This flag on the root says that the building carries effect nodes. Without it the nodes
        // are not looked at, as the end of the test below shows.
        root->flags2 |= 0x80000;
        const char* names[3] = {"i_smoke1", "d_smoke7", "walls"};
        // The first node becomes the root's child and each later one the sibling of the node
        // before it.
        OBJECT* prev = nullptr;
        for (int i = 0; i < 3; ++i) {
            nodes[i] = obNewWorldObject();
            std::strcpy(nodes[i]->name, names[i]);
            nodes[i]->parent = root;
            (prev ? prev->sibling : root->child) = nodes[i];
            prev = nodes[i];
        }
        // The effect stands on the second line of the comment, after a carriage return and line
        // feed, so the lookup has to search past the first line.
        obSetComment(nodes[0], "lod\r\neffect=chimneysmoke");
        entry.live = 1;
        entry.models[0] = root;
        entry.modelCount = 1;
    }
    ~SmokingHouse()
    {
        // The groups keep pointers to these nodes and to the entry, so a test has to end them
        // before the house goes out of scope.
        for (OBJECT* n : nodes)
            obDeleteObject(n);
        obDeleteObject(root);
    }
    OBJECT* root;
    OBJECT* nodes[3];
    trnObjectEntry entry{};
};

TEST_F(GroupTest, BuildingsSmokeFromTheirChimneysAndDamageSmokeOnlyOutsideScenarios)
{
    {
        SmokingHouse house;
        fxCreateBuildingEffects(&house.entry);
        EXPECT_EQ(fxActiveGroupCount(), 2u);
        // The mark is set on every node visited, including the wall that gives no effect, so it
        // means "looked at" and not "smokes".
        for (OBJECT* n : house.nodes)
            EXPECT_NE(n->flags3 & 0x4000, 0u) << n->name;
        TransformEffect* chimney = nullptr;
        TransformEffect* damage = nullptr;
        // There are two groups, so whichever is not the chimney's must be the damage smoke; its
        // name is checked below.
        for (TransformEffect* g : fxActiveGroups())
            (g->definitionName == "chimneysmoke" ? chimney : damage) = g;
        ASSERT_NE(chimney, nullptr);
        ASSERT_NE(damage, nullptr);
        EXPECT_EQ(damage->definitionName, "buildingdamagesmoke");
        EXPECT_EQ(chimney->anchorObject, house.nodes[0]);
        EXPECT_EQ(damage->control, fxCombatSmokeControl());
        // Intact: the chimney smokes, the damage smoke waits; damaged: the other way round.
        frame(1100);
        EXPECT_TRUE(chimney->emitters.front()->on);
        EXPECT_FALSE(damage->emitters.front()->on);
        house.entry.damageState = 1;
        frame(1200);
        EXPECT_FALSE(chimney->emitters.front()->on);
        // Follows the preference, so the test holds with combat smoke switched off as well.
        EXPECT_EQ(damage->emitters.front()->on, *fxCombatSmokeControl() != 0);
        // The smoke rises (world z up).
        EXPECT_GT(chimney->emitters.front()->emissionVector.z, 0.0f);
        // Ends the groups while the entry still exists: one frame finishes them and the next pools
        // them, before the block destroys the house.
        house.entry.live = 0;
        frame(1300);
        frame(1400);
        EXPECT_EQ(fxActiveGroupCount(), 0u);
    }
    // The scenario manager is shared by the whole process, so it is switched back below for the
    // tests that follow.
    ScenarioManager::GetInstance()->SetActive(true);
    {
        SmokingHouse house;
        fxCreateBuildingEffects(&house.entry);
        ASSERT_EQ(fxActiveGroupCount(), 1u) << "no damage smoke while a scenario is loaded";
        EXPECT_EQ((*fxActiveGroups().begin())->definitionName, "chimneysmoke");
        house.entry.live = 0;
        frame(1500);
        frame(1600);
    }
    ScenarioManager::GetInstance()->SetActive(false);
    // A root that carries no effects is not walked.
    SmokingHouse plain;
    // The same nodes and names as before, so the missing root flag alone keeps the effects away
    // and the nodes unmarked.
    plain.root->flags2 = 0;
    fxCreateBuildingEffects(&plain.entry);
    EXPECT_EQ(fxActiveGroupCount(), 0u);
    EXPECT_EQ(plain.nodes[0]->flags3 & 0x4000, 0u);
}

TEST_F(GroupTest, ATrucksTrackIsAsWideAsItsWheel)
{
    VehicleType type{};
    type.Type = VEH_TYPE_GROUND;
    weapSetClassForTest(5, "tank");
    weapSetClassForTest(6, "truck");
    weapParseIdentString(&type.WeaponSpec, "GV_truck.1");
    auto v = std::make_unique<Vehicle>();
    v->type = &type;
    v->stateFlags = VEH_STATE_IN_USE;
    OBJECT* gear = obNewWorldObject();
    OBJECT* wheel = obNewWorldObject();
    OBJECT* tyre = obNewWorldObject();
    // The wheel is recognised by this comment, not by its name, and its width is read from the
    // child below it.
    obSetComment(wheel, "wrotate");
    gear->child = wheel;
    wheel->parent = gear;
    wheel->child = tyre;
    tyre->parent = wheel;
    tyre->boxMax[0] = 0.35f;
    OBJECT* dust = obNewWorldObject();
    std::strcpy(dust->name, "tdustr1");
    fxReleaseVehicleEffectNodes(v.get()); // a vehicle freed at this address before
    VehicleEffectNodes* n = fxVehicleEffectNodes(v.get());
    n->runningGear = gear;
    n->treadDust[0] = dust;
    fxCreateVehicleEffects(v.get());
    int tracks = 0;
    for (TransformEffect* g : fxActiveGroups())
        if (g->definitionName == "tiretrack") {
            ++tracks;
            EXPECT_FLOAT_EQ(g->emitters.front()->definition->size[0], 0.35f);
            // One and a half times the tyre's 0.35 gives 0.525, the same rule as for the default
            // width.
            EXPECT_FLOAT_EQ(g->emitters.front()->separation, 0.525f);
        }
    EXPECT_EQ(tracks, 1);
    // A tank of the same record lays "tanktrack" instead.
    v->stateFlags = 0;
    // The truck's groups have to be gone before the record is used again, since its vehicle id
    // does not change.
    frame(1100);
    frame(1200);
    weapParseIdentString(&type.WeaponSpec, "GV_tank.1");
    v->stateFlags = VEH_STATE_IN_USE;
    fxCreateVehicleEffects(v.get());
    bool tank = false;
    for (TransformEffect* g : fxActiveGroups())
        tank |= g->definitionName == "tanktrack";
    EXPECT_TRUE(tank);
    // Released with its vehicle: cleared, so a vehicle made at the address starts with no nodes.
    fxReleaseVehicleEffectNodes(v.get());
    // Asking for the nodes after a release gives an empty record, so nothing of the old vehicle is
    // left for a new one at the same address.
    EXPECT_EQ(fxVehicleEffectNodes(v.get())->treadDust[0], nullptr);
    EXPECT_EQ(fxVehicleEffectNodes(v.get())->runningGear, nullptr);
    for (OBJECT* o : {gear, wheel, tyre, dust})
        obDeleteObject(o);
}

} // namespace

namespace {

TEST(FxRandom, RangesCoverTheirSpan)
{
    // A fixed seed makes the run repeatable. With 2000 draws over a span of 10, some fall within
    // 0.5 of either end.
    randSeed(7);
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 2000; ++i) {
        const float r = fxRandomRange(10.0f, 20.0f);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_GE(lo, 10.0f);
    EXPECT_LT(lo, 10.5f);
    EXPECT_GT(hi, 19.5f);
    // A little slack at the top, since float rounding can carry the scaled value just past 20.
    EXPECT_LE(hi, 20.0f + 1e-3f);
}

TEST_F(GroupTest, ReleasingEmittersGivesBackOnlyPrivateCopies)
{
    FxDefPool<ParticleDef>* defs = fxParticleDefPool();
    ASSERT_NE(defs, nullptr);
    const size_t before = defs->freeCount();
    TransformEffect* g = on("trail");
    ASSERT_NE(g, nullptr);
    fxFreeEffect(g);
    // The emitter refers to the definition held by the loader. Giving that back would let the pool
    // clear it and hand it out while other effects still use it.
    EXPECT_EQ(defs->freeCount(), before) << "a shared definition stays where it is";
    ASSERT_NE(fxGetDataFx()->findParticleDef("one"), nullptr);
    EXPECT_EQ(fxGetDataFx()->findParticleDef("one")->name, "one");
    // A private copy goes back when its emitter is released.
    TransformEffect* c = on("trail");
    ParticleDef* copy = fxGetDataFx()->copyParticleDef("one");
    ASSERT_NE(copy, nullptr);
    // Counted after the copy was taken, so the one record expected back is the copy itself.
    const size_t taken = defs->freeCount();
    // Rebinding hands the copy over to the emitter, which returns it on release; the caller must
    // not free it as well.
    c->emitters.front()->rebind(copy);
    fxFreeEffect(c);
    EXPECT_EQ(defs->freeCount(), taken + 1);
}

TEST_F(GroupTest, TrackCopiesLeaveTheSharedDefinitionAlone)
{
    VehicleType type{};
    type.Type = VEH_TYPE_GROUND;
    weapSetClassForTest(6, "truck");
    weapParseIdentString(&type.WeaponSpec, "GV_truck.1");
    auto v = std::make_unique<Vehicle>();
    v->type = &type;
    v->stateFlags = VEH_STATE_IN_USE;
    OBJECT* dust = obNewWorldObject();
    std::strcpy(dust->name, "tdustl1");
    OBJECT* fire = obNewWorldObject();
    fxReleaseVehicleEffectNodes(v.get());
    VehicleEffectNodes* n = fxVehicleEffectNodes(v.get());
    n->treadDust[0] = dust;
    n->fuelFire[0] = fire;
    const size_t before = fxParticleDefPool()->freeCount();
    fxCreateVehicleEffects(v.get());
    // Three kinds of effect are made here, but the track is the one that changes its definition,
    // so one record leaves the pool.
    EXPECT_EQ(fxParticleDefPool()->freeCount(), before - 1) << "one private copy taken, nothing given back";
    const ParticleDef* shared = fxGetDataFx()->findParticleDef("tiretrackparticle");
    ASSERT_NE(shared, nullptr);
    // Still the file's 0.4 and 0.6, although this vehicle's track uses 0.2 and 0.3 from its copy.
    EXPECT_FLOAT_EQ(shared->size[0], 0.4f);
    EXPECT_FLOAT_EQ(shared->separation, 0.6f);
    // Owned effects start with no emission vector: it comes from their motion.
    for (TransformEffect* g : fxActiveGroups()) {
        // The z part is checked for the two fuel effects alone; for the others the loop goes on
        // after x and y.
        const Vec3f e = g->emitters.front()->emissionVector;
        EXPECT_EQ(e.x, 0.0f) << g->definitionName;
        EXPECT_EQ(e.y, 0.0f) << g->definitionName;
        if (g->definitionName != "fuelfire1" && g->definitionName != "fuelsparks")
            continue;
        EXPECT_EQ(e.z, 0.0f) << g->definitionName;
    }
    // The groups are ended before the nodes they are anchored to are deleted.
    v->stateFlags = 0;
    frame(1100);
    frame(1200);
    obDeleteObject(dust);
    obDeleteObject(fire);
}

} // namespace

namespace {

// Trucks and ships read from model files of the independent writer, made into vehicle instances:
// their smoke states give the tread-dust nodes; a truck's track is as wide as its "wrotate"
// wheel's tyre (0.2 without one), a ship wakes at both screws, and not at all without the left.
TEST_F(GroupTest, ModelFileVehiclesGetTheirTracksAndWakes)
{
    // Model files need the object system running, which the fixture does not start; the other
    // tests build their nodes in code.
    ASSERT_TRUE(obmainInit()); // the models loaded go with it
    weapSetClassForTest(6, "truck");
    const struct {
        const char* shape;
        int category;
        const char* effect;
        int groups;
        float width;
    } rows[] = {
        {"vehicles\\truckwheel", VEH_TYPE_GROUND, "tiretrack", 2, 0.45f},
        {"vehicles\\truckplain", VEH_TYPE_GROUND, "tiretrack", 2, 0.2f},
        {"vehicles\\shipboth", VEH_TYPE_SEA, "boattrail", 2, 0},
        {"vehicles\\shipright", VEH_TYPE_SEA, "boattrail", 0, 0},
    };
    uint32_t t = 1000;
    for (const auto& r : rows) {
        VehicleType type{};
        type.Type = r.category;
        std::snprintf(type.shape, sizeof type.shape, "%s", r.shape);
        if (r.category == VEH_TYPE_GROUND)
            weapParseIdentString(&type.WeaponSpec, "GV_truck.1");
        for (int i = 0; i < 2; ++i) {
            VehicleStateDef& d = type.states[type.stateCount++];
            d.StateType = 2;
            d.StateSubType = 20; // tread dust
            d.number = i + 1;
            std::snprintf(d.nodeName, sizeof d.nodeName, "%s", i ? "tdustr1" : "tdustl1");
        }
        auto v = std::make_unique<Vehicle>();
        v->type = &type;
        v->stateFlags = VEH_STATE_IN_USE;
        // Loading the instance also finds the nodes and creates the effects, so this test calls
        // neither of those functions itself.
        vehloadCreateVehicleInstance(v.get(), 0);
        ASSERT_NE(v->objectData, nullptr) << r.shape;
        ASSERT_NE(v->objectData->root, nullptr) << r.shape;
        int found = 0;
        for (TransformEffect* g : fxActiveGroups()) {
            if (g->definitionName != r.effect)
                continue;
            ++found;
            if (r.width > 0) {
                EXPECT_FLOAT_EQ(g->emitters.front()->definition->size[0], r.width) << r.shape;
                // For the wheeled truck that is 0.45 * 1.5 = 0.675, and for the plain one 0.2 *
                // 1.5 = 0.3.
                EXPECT_FLOAT_EQ(g->emitters.front()->separation, 1.5f * r.width) << r.shape;
            }
        }
        EXPECT_EQ(found, r.groups) << r.shape;
        // Out of use: its groups end and go back to the pool.
        v->stateFlags = 0;
        // The time is kept outside the loop, so the clock goes on rising from one vehicle to the
        // next.
        frame(t += 100);
        frame(t += 100);
        EXPECT_EQ(fxActiveGroupCount(), 0u) << r.shape;
        fxReleaseVehicleEffectNodes(v.get());
        // The model tree is queued and released while objectData still holds its root; deleting
        // the data first would lose the pointer.
        obpoolQueueRelease(v->objectData->root);
        obpoolRunReleases();
        delete v->objectData;
        // Cleared so that the vehicle, destroyed at the end of each pass, does not keep pointers
        // to what was just released.
        v->objectData = nullptr;
        v->modelRoot = nullptr;
    }
    // Called after the last instance is gone, because it takes the loaded models with it.
    obmainKill();
}

} // namespace
