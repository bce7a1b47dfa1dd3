// Damaged models and wrecks on generated tagged models: hidden intact parts and children's
// replacements, own components, the hulk with its body or colliders, sinking and the death
// camera.
#include "visdam_fixture.h"

#include "app/rnmain.h"
#include "core/world.h"
#include "fx/visdambody.h"
#include "fx/visdamcanopy.h"
#include "hud/pers.h"
#include "ml/mlloop.h"
#include "hud/persview_deps.h"
#include "phys/phys.h"
#include "veh/fmairfoil.h"
#include "veh/fmengine.h"
#include "veh/vehcmp.h"
#include "veh/vehcomm.h"
#include "script/scenario.h"
#include "trel/view.h"
#include "trel/viewport.h"
#include "ui/ui_local.h"

#include <cmath>
#include <memory>

namespace {

class VisdamWreck : public VisdamRig {
protected:
    void SetUp() override
    {
        VisdamRig::SetUp();
        physSetWorldOriginXY(0, 0);
        physCreateWorld();
        player_.type = &playerType_;
        playerType_.Type = VEH_TYPE_GROUND;
        vehSetPlayerVehicleStandIn(&player_);
        rnmainOnline = 0;
        state(1, 5, 18, "hulk", 0);
        state(2, 5, 18, "lwing", 1);
        state(3, 5, 21, "laileron", 2);
        std::snprintf(type_.states[3].parentName, 32, "lwing");
        state(4, 4, 18, "crashexplosion");
        VehicleObjectData* d = v_.objectData;
        intactWing_ = tagged("wing", root_, "visdamage=lwing");
        d->visDamage = node("visdamage", root_);
        d->stub = node("stub", d->visDamage);
        brokenWing_ = tagged("wingstub", d->stub, "visdamage=lwing");
        brokenAileron_ = tagged("aileronstub", d->stub, "visdamage=laileron");
        obtreeHide(brokenWing_);
        d->lodHulk = node("lodhulk", d->visDamage);
        hulkShape_ = node("hulkshape", d->lodHulk);
        hulkShape_->flags = OBJECT_VISIBLE; // a plain mesh node under the hulk's transform
        obtreeHide(d->lodHulk);
    }
    // The player's own wreck at world (1100, 2100, 50), heading 0, the origin at (1000, 2000).
    void ownAtRest()
    {
        makeOwn(0);
        worldSetOrigin(Vec3d{1000, 2000, 0});
        v_.modelData->state.position[0] = 1100;
        v_.modelData->state.position[1] = 2100;
        v_.modelData->state.position[2] = 50;
        v_.heading = 0;
        vehSetPlayerVehicleStandIn(&v_);
    }
    void TearDown() override
    {
        vehSetPlayerVehicleStandIn(nullptr);
        rnmainOnline = 0;
        delete[] components_.components;
        components_.components = nullptr;
        visdamFreeBodies(&v_);
        VisdamRig::TearDown();
        physDestroyWorld();
    }
    OBJECT* tagged(const char* name, OBJECT* parent, const char* tag)
    {
        OBJECT* o = node(name, parent);
        obSetComment(o, tag);
        return o;
    }
    Vehicle player_;
    VehicleType playerType_;
    VehicleComponentTable components_{};
    OBJECT *intactWing_ = nullptr, *brokenWing_ = nullptr, *brokenAileron_ = nullptr, *hulkShape_ = nullptr;
};

TEST_F(VisdamWreck, DamageHidesThePartShowsItsReplacementAndHidesTheChildren)
{
    EXPECT_EQ(visdamApplyDamagedModel(&v_, "lwing", 1, 0), 0);
    EXPECT_FALSE(shown(intactWing_));
    EXPECT_TRUE(intactWing_->flags2 & 0x4044000);
    EXPECT_TRUE(shown(brokenWing_));
    EXPECT_FALSE(brokenWing_->flags2 & 0x4044000);
    EXPECT_FALSE(shown(brokenAileron_)) << "the torn-off wing's aileron is no longer drawn";
    EXPECT_EQ(visdamPartState(&v_, "lwing"), 1);
    EXPECT_EQ(v_.flagWord & 0x20000000u, 0u) << "not fatal";

    // Parents damaged: no replacement shown.
    obtreeHide(brokenWing_);
    visdamApplyDamagedModel(&v_, "lwing", 0, 0);
    EXPECT_FALSE(shown(brokenWing_));

    VehicleObjectData* d = v_.objectData;
    v_.objectData = nullptr;
    EXPECT_EQ(visdamApplyDamagedModel(&v_, "lwing", 1, 0), -1);
    v_.objectData = d;
}

// Each call shows the replacement of the state it names, not the last one shown.
TEST_F(VisdamWreck, ShowingDamageShowsTheNamedReplacementOnly)
{
    obtreeHide(brokenAileron_);
    visdamShowDamaged(&v_, "laileron", 1, 0, 0);
    EXPECT_TRUE(shown(brokenAileron_));
    EXPECT_FALSE(shown(brokenWing_));
    obtreeHide(brokenAileron_);
    visdamShowDamaged(&v_, "lwing", 1, 0, 0);
    EXPECT_TRUE(shown(brokenWing_));
    EXPECT_FALSE(shown(brokenAileron_));
    obtreeHide(brokenWing_);
    visdamShowDamaged(&v_, "lwing", 0, 0, 0);
    EXPECT_FALSE(shown(brokenWing_)) << "no replacement asked";
}

TEST_F(VisdamWreck, BailingOutThrowsTheCanopyOffAndLeavesTheRestOn)
{
    state(5, 5, 18, "canopy1", 3);
    OBJECT* canopy = tagged("canopy", root_, "visdamage=canopy1");
    OBJECT* brokenCanopy = tagged("canopystub", v_.objectData->stub, "visdamage=canopy1");
    obtreeHide(brokenCanopy);

    EXPECT_TRUE(visdamThrowCanopy(&v_));
    EXPECT_EQ(visdamPartState(&v_, "canopy1"), 1);
    EXPECT_FALSE(shown(canopy)) << "the intact canopy is gone from the model";
    EXPECT_TRUE(shown(intactWing_)) << "only canopies go";
    EXPECT_EQ(visdamPartState(&v_, "lwing"), 0);
    EXPECT_EQ(v_.flagWord & 0x20000000u, 0u) << "losing the canopy wrecks nothing";

    // A type without a canopy: nothing thrown, the camera goes on at once.
    type_.states[5] = VehicleStateDef{};
    EXPECT_FALSE(visdamThrowCanopy(&v_));
    EXPECT_FALSE(visdamThrowCanopy(nullptr));
}

TEST_F(VisdamWreck, HulkOnARemoteVehicleWrecksItAtOnce)
{
    // Two levels of detail, each a group over its meshes: the whole vehicle as it is drawn.
    OBJECT* levels[2] = {node("lod1", root_), node("lod2", root_)};
    OBJECT* meshes[2] = {node("hull", levels[0]), node("farhull", levels[1])};
    OBJECT* turret = node("turret", meshes[0]);
    for (int i = 0; i < 2; ++i) {
        v_.objectData->lods[i] = levels[i];
        meshes[i]->flags = OBJECT_VISIBLE;
        meshes[i]->lodOutSq = 4000000.0f;
    }
    turret->flags = OBJECT_VISIBLE;
    OBJECT* loadout = node("lodloadout", root_); // the crash-hidden guns and fittings
    OBJECT* gun = node("gun", loadout);
    v_.vis.crashHiddenNode = loadout;
    EXPECT_EQ(visdamApplyDamagedModel(&v_, "hulk", 1, 1), 0);
    EXPECT_FALSE(shown(gun)) << "the loadout's parts go with the whole vehicle";
    EXPECT_TRUE(v_.flagWord & 0x20000000u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(shown(meshes[i])) << "level " << i + 1 << " of the whole vehicle is no longer drawn";
        EXPECT_FLOAT_EQ(meshes[i]->lodOutSq, 0.0f) << "and switched in at no distance";
    }
    EXPECT_FALSE(shown(turret)) << "nor anything on it";
    EXPECT_TRUE(shown(v_.objectData->lodHulk));
    EXPECT_EQ(v_.objectData->walk, hulkShape_);
    EXPECT_EQ(v_.objectData->outside, hulkShape_);
    EXPECT_EQ(visdamBodyCount(&v_), 1) << "offline, not the player's: a hulk body";
    EXPECT_NE(dynamic_cast<HulkDamageBody*>(visdamFirstBody(&v_)), nullptr);
    EXPECT_TRUE(v_.flagWord & 0x80000000u);
    EXPECT_EQ(visdamPartState(&v_, "hulk"), 1);
    EXPECT_EQ(visdamPartState(&v_, "crashexplosion"), 1);
    EXPECT_FLOAT_EQ(hulkShape_->lodOutSq, 100000000.0f);
    EXPECT_FALSE(shown(v_.objectData->stub)) << "the replacements go with the wreck";

    // Again: no second body.
    EXPECT_EQ(visdamMakeWreck(&v_, 0), 0);
    EXPECT_EQ(visdamBodyCount(&v_), 1);
}

TEST_F(VisdamWreck, AnAircraftWreckedOnlineUnderAFlyingPlayerGetsColliders)
{
    rnmainOnline = 1;
    playerType_.Type = VEH_TYPE_AIR;
    type_.Type = VEH_TYPE_AIR;
    v_.markFlags |= VEH_MARK_HULK; // marked for a wreck: no crash explosion asked again
    EXPECT_EQ(visdamMakeWreck(&v_, 0), 0);
    EXPECT_EQ(visdamBodyCount(&v_), 0);
    EXPECT_FALSE(v_.flagWord & 0x80000000u);
    EXPECT_EQ(visdamPartState(&v_, "crashexplosion"), 0);
    // Under a ground player the same aircraft gets a body.
    playerType_.Type = VEH_TYPE_GROUND;
    EXPECT_EQ(visdamMakeWreck(&v_, 0), 0);
    EXPECT_EQ(visdamBodyCount(&v_), 1);
}

TEST_F(VisdamWreck, WreckNeedsItsHulkStateNodeAndPlayer)
{
    vehSetPlayerVehicleStandIn(nullptr);
    EXPECT_EQ(visdamMakeWreck(&v_, 0), -1);
    vehSetPlayerVehicleStandIn(&player_);
    std::snprintf(type_.states[1].name, 32, "nothulk");
    EXPECT_EQ(visdamMakeWreck(&v_, 0), -1);
    std::snprintf(type_.states[1].name, 32, "hulk");
    OBJECT* hulk = v_.objectData->lodHulk;
    v_.objectData->lodHulk = nullptr;
    EXPECT_EQ(visdamMakeWreck(&v_, 0), -1);
    v_.objectData->lodHulk = hulk;
    EXPECT_EQ(v_.flagWord & 0x20000000u, 0u);
}

// The own vehicle: a component in state 1 named by the damage goes back to 0; a live one is
// destroyed, and one whose destruction kills the vehicle makes the wreck.
TEST_F(VisdamWreck, TheOwnVehiclesComponentsFollowTheDamage)
{
    makeOwn(0);
    components_.count = 3;
    components_.components = new VehicleComponent[3]{};
    VehicleComponent* c = components_.components;
    std::snprintf(c[0].visDamage[0], 32, "lwing");
    c[0].state = VEH_COMP_DORMANT;
    std::snprintf(c[1].visDamage[1], 32, "laileron");
    std::snprintf(c[1].visDamage[0], 32, "other");
    std::snprintf(c[2].visDamage[0], 32, "hulk");
    c[2].hulkIfFail = 1;
    v_.modelData->components = &components_;
    visdamApplyDamagedModel(&v_, "lwing", 1, 0);
    EXPECT_EQ(c[0].state, VEH_COMP_LIVE);
    EXPECT_EQ(v_.vis.damageDisplayChanged, 1);
    visdamApplyDamagedModel(&v_, "laileron", 1, 0);
    EXPECT_EQ(c[1].state, VEH_COMP_FAILED);
    EXPECT_EQ(v_.flagWord & 0x20000000u, 0u);
    visdamApplyDamagedModel(&v_, "hulk", 1, 0);
    EXPECT_TRUE(v_.flagWord & 0x20000000u) << "the fatal component wrecks it";
    EXPECT_EQ(persGetPlayerState()->deathKind, 2) << "the player view runs the wreck's death sequence";
    persGetPlayerState()->deathKind = 0;
    v_.modelData->components = nullptr;
}

// A component destroyed by the damage fails with its own effects: a canopy is thrown open and off
// and stays live.
TEST_F(VisdamWreck, ADestroyedCanopyIsThrownOffAndStaysLive)
{
    makeOwn(0);
    components_.count = 1;
    components_.components = new VehicleComponent[1]{};
    VehicleComponent& c = components_.components[0];
    AirfoilData canopy{};
    canopy.kind = AIRFOIL_CANOPY;
    canopy.positionIndex = 2;
    c.type = VEH_COMP_AIRFOIL;
    c.detail = &canopy;
    std::snprintf(c.visDamage[0], 32, "lwing");
    v_.modelData->components = &components_;
    visdamApplyDamagedModel(&v_, "lwing", 1, 0);
    EXPECT_EQ(c.state, VEH_COMP_LIVE);
    EXPECT_EQ(c.failed, 1);
    EXPECT_EQ(v_.modelData->fm.mount.canopyOpen[2], 1);
    EXPECT_EQ(v_.modelData->fm.mount.canopyJettisoned[2], 1);
    c.detail = nullptr;
    v_.modelData->components = nullptr;
}

// A propeller named by the damage keeps turning (it fails only through its trigger name).
TEST_F(VisdamWreck, APropellerNamedByTheDamageStaysLiveItsTriggerFailsIt)
{
    makeOwn(0);
    components_.count = 2;
    components_.components = new VehicleComponent[2]{};
    VehicleComponent* c = components_.components;
    EngineData props[2] = {};
    for (int i = 0; i < 2; ++i) {
        props[i].kind = ENGINE_PROPELLER;
        c[i].type = VEH_COMP_ENGINE;
        c[i].detail = &props[i];
    }
    std::snprintf(c[0].visDamage[0], 32, "lwing");
    std::snprintf(c[1].triggerName, 32, "prophit");
    v_.modelData->components = &components_;
    visdamApplyDamagedModel(&v_, "lwing", 1, 0);
    EXPECT_EQ(c[0].state, VEH_COMP_LIVE) << "named: the propeller stays live";
    EXPECT_EQ(c[0].failed, 1);
    visdamApplyDamagedModel(&v_, "prophit", 1, 0);
    EXPECT_EQ(c[1].state, VEH_COMP_FAILED) << "its trigger: failed";
    c[0].detail = c[1].detail = nullptr;
    v_.modelData->components = nullptr;
}

// The model step's second pass shows a component's damaged parts once its damage passes the fail
// level: not at the level, not without one, not for a failed component, and only once.
TEST_F(VisdamWreck, DamagePastTheFailLevelShowsTheComponentsDamagedParts)
{
    makeOwn(0);
    v_.modelData->vehicle = &v_;
    components_.count = 1;
    components_.components = new VehicleComponent[1]{};
    VehicleComponent& c = components_.components[0];
    std::snprintf(c.visDamage[0], 32, "lwing");
    std::snprintf(c.visDamage[1], 32, "laileron");
    v_.modelData->components = &components_;
    double a[3] = {}, b[3] = {};
    struct Row {
        double fail, damage;
        int failed;
        int shown;
    };
    for (const Row& r : {Row{100, 100, 0, 0}, Row{0, 500, 0, 0}, Row{100, 150, 1, 0}, Row{100, 150, 0, 1}}) {
        c.damageLevelFail = r.fail;
        c.damage = r.damage;
        c.failed = r.failed;
        c.state = VEH_COMP_LIVE;
        mlUpdateComponent(&c, v_.modelData, 20, 0, a, b);
        EXPECT_EQ(visdamPartState(&v_, "lwing"), 0) << "not in the first pass";
        mlUpdateComponent(&c, v_.modelData, 20, 1, a, b);
        EXPECT_EQ(visdamPartState(&v_, "lwing"), r.shown) << r.fail << " " << r.damage << " " << r.failed;
        EXPECT_EQ(visdamPartState(&v_, "laileron"), r.shown);
    }
    EXPECT_EQ(c.state, VEH_COMP_FAILED);
    EXPECT_EQ(c.failed, 1);
    visdamSetPartStateByName(&v_, "lwing", 0);
    mlUpdateComponent(&c, v_.modelData, 20, 1, a, b);
    EXPECT_EQ(visdamPartState(&v_, "lwing"), 0) << "shown once";
    // All four names, one of the full 32 characters without an end; the parent name after them
    // is no damaged part.
    std::memset(c.visDamage[2], 'x', sizeof c.visDamage[2]);
    std::snprintf(c.visDamage[3], 32, "y");
    std::snprintf(c.visDamageParent, 32, "hulk");
    c.failed = 0;
    mlUpdateComponent(&c, v_.modelData, 20, 1, a, b);
    EXPECT_EQ(visdamPartState(&v_, "lwing"), 1);
    EXPECT_EQ(visdamPartState(&v_, "hulk"), 0);
    v_.modelData->components = nullptr;
}

// Damage of a component's trigger name destroys it (a state 1 one goes back to 0) and shows the
// component's own first damage, without its replacement; the trigger of a fatal component wrecks.
TEST_F(VisdamWreck, ATriggerNameDestroysTheComponentAndShowsItsOwnDamage)
{
    makeOwn(0);
    components_.count = 4;
    components_.components = new VehicleComponent[4]{};
    VehicleComponent* c = components_.components;
    std::snprintf(c[0].triggerName, 32, "ammohit");
    std::snprintf(c[0].visDamage[0], 32, "lwing");
    std::snprintf(c[1].triggerName, 32, "ammohit");
    c[1].state = VEH_COMP_DORMANT;
    std::snprintf(c[2].triggerName, 32, "fuelhit");
    std::snprintf(c[2].visDamage[0], 32, "hulk");
    c[2].hulkIfFail = 1;
    v_.modelData->components = &components_;
    ASSERT_TRUE(shown(intactWing_));
    visdamApplyDamagedModel(&v_, "ammohit", 1, 0);
    EXPECT_EQ(c[0].state, VEH_COMP_FAILED);
    EXPECT_EQ(c[1].state, VEH_COMP_LIVE);
    EXPECT_EQ(c[2].state, VEH_COMP_LIVE);
    EXPECT_EQ(c[3].state, VEH_COMP_LIVE) << "no trigger name: an empty name never matches";
    EXPECT_EQ(visdamPartState(&v_, "lwing"), 1);
    EXPECT_FALSE(shown(intactWing_));
    EXPECT_FALSE(shown(brokenWing_)) << "the triggered damage shows no replacement";
    EXPECT_EQ(v_.flagWord & 0x20000000u, 0u);
    visdamApplyDamagedModel(&v_, "ammohit", 1, 0);
    EXPECT_EQ(c[1].state, VEH_COMP_FAILED);
    visdamApplyDamagedModel(&v_, "", 1, 0);
    EXPECT_EQ(c[3].state, VEH_COMP_LIVE);
    visdamApplyDamagedModel(&v_, "fuelhit", 1, 0);
    EXPECT_EQ(c[2].state, VEH_COMP_FAILED);
    EXPECT_TRUE(v_.flagWord & 0x20000000u) << "the fatal component's trigger wrecks it";
    v_.modelData->components = nullptr;
}

// A hulk sinks by rate x elapsed each frame and is released in the first frame after its time.
TEST_F(VisdamWreck, ASinkingHulkDropsByRateTimesElapsedAndIsReleasedAfterItsTime)
{
    v_.motion.received.position[2] = 10;
    visdamHulkSink(v_.visDamageId, 1000, 0.001f);
    EXPECT_TRUE(row()->flags & 1);
    double z = 10;
    for (int step : {100, 250, 400}) {
        gmlpPrevFrameTime = gmlpFrameTime;
        gmlpFrameTime += uint32_t(step);
        visdamSinkUpdate();
        z -= step * double(0.001f);
        EXPECT_NEAR(v_.motion.received.position[2], z, 1e-9) << step;
    }
    EXPECT_EQ(row()->done, 0);
    // At 1000 ms it is done and released in that frame.
    vehSetVehicleListStandIn(nullptr);
    gmlpPrevFrameTime = gmlpFrameTime;
    gmlpFrameTime += 250;
    visdamSinkUpdate();
    EXPECT_NEAR(v_.motion.received.position[2], z, 1e-9) << "no drop once the time is up";
    EXPECT_EQ(row()->done, 1) << "done, and handed to the release";
    visdamSinkUpdate(); // nothing left to do
}

TEST_F(VisdamWreck, TheDeathCameraStandsAsideAlongAndAbove)
{
    ownAtRest();
    EXPECT_TRUE(visdamDeathCamera(nullptr, nullptr));
    double cam[3], target[3];
    EXPECT_TRUE(visdamDeathCamera(cam, target));
    EXPECT_DOUBLE_EQ(target[0], 1000 - 1100.0);
    EXPECT_DOUBLE_EQ(target[1], 2000 - 2100.0);
    EXPECT_DOUBLE_EQ(target[2], 50);
    const double dx = (1000 - cam[0]) - 1100, dy = (2000 - cam[1]) - 2100;
    EXPECT_DOUBLE_EQ(std::fabs(dx), 20) << "20 m aside";
    EXPECT_DOUBLE_EQ(dy, 100) << "100 m along";
    EXPECT_DOUBLE_EQ(cam[2], 70) << "20 m up";
    // Heading a quarter turn: along is then the first world axis.
    v_.heading = 3.14159265358979 / 2;
    visdamDeathCamera(nullptr, nullptr);
    visdamDeathCamera(cam, target);
    EXPECT_NEAR((1000 - cam[0]) - 1100, -100, 1e-9);
    EXPECT_NEAR(std::fabs((2000 - cam[1]) - 2100), 20, 1e-9);
    worldSetOrigin(Vec3d{0, 0, 0});
}

// The player view's wrecked-aircraft camera is the wreck maker's, in floats; without an own
// vehicle it leaves the orbit's eye and target as they are.
TEST_F(VisdamWreck, TheAircraftWreckCameraIsTheWreckMakers)
{
    vehSetPlayerVehicleStandIn(nullptr);
    float eye[3] = {1, 2, 3}, look[3] = {4, 5, 6};
    EXPECT_TRUE(weapWreckCameraUpdate(eye, look));
    EXPECT_EQ(eye[0], 1.0f);
    EXPECT_EQ(eye[2], 3.0f);
    EXPECT_EQ(look[1], 5.0f);
    ownAtRest();
    EXPECT_TRUE(weapWreckCameraUpdate(nullptr, nullptr)) << "the first call sets it up";
    EXPECT_TRUE(weapWreckCameraUpdate(eye, look));
    double cam[3], target[3];
    visdamDeathCamera(cam, target);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(eye[i], float(cam[i])) << i;
        EXPECT_FLOAT_EQ(look[i], float(target[i])) << i;
    }
    EXPECT_FLOAT_EQ(look[0], -100.0f);
    EXPECT_FLOAT_EQ(eye[2], 70.0f);
    worldSetOrigin(Vec3d{0, 0, 0});
}

// Offline the life ends one second after the wreck stops moving, and only once; with no
// scenario loaded (online) the camera only watches.
TEST_F(VisdamWreck, OfflineTheDeathCameraEndsTheLifeASecondAfterTheWreckStops)
{
    makeOwn(0);
    vehSetPlayerVehicleStandIn(&v_);
    for (bool offline : {true, false}) {
        ScenarioManager::GetInstance()->SetActive(offline);
        v_.endedTime = 0;
        double* p = v_.modelData->state.position;
        p[0] = 10, p[1] = 20, p[2] = 30;
        netJournalClear();
        visdamDeathCamera(nullptr, nullptr);
        double cam[3], target[3];
        for (int k = 0; k < 6; ++k) { // still falling: 3 s
            gmlpFrameTime += 500;
            p[2] -= 1;
            visdamDeathCamera(cam, target);
        }
        EXPECT_EQ(netJournalCount("vehEndOwnVehicle"), 0);
        gmlpFrameTime += 1000; // at rest for exactly a second
        visdamDeathCamera(cam, target);
        EXPECT_EQ(netJournalCount("vehEndOwnVehicle"), 0);
        EXPECT_EQ(v_.endedTime, 0u);
        gmlpFrameTime += 1;
        visdamDeathCamera(cam, target);
        EXPECT_EQ(netJournalCount("vehEndOwnVehicle 2"), offline ? 1 : 0);
        EXPECT_EQ(v_.endedTime, offline ? gmlpFrameTime - 4000 : 0u);
        EXPECT_EQ(ScenarioManager::GetInstance()->HasFlag(1024), offline);
        gmlpFrameTime += 5000;
        visdamDeathCamera(cam, target);
        EXPECT_EQ(netJournalCount("vehEndOwnVehicle"), offline ? 1 : 0) << "once";
    }
    v_.endedTime = 0;
    ScenarioManager::GetInstance()->SetActive(false);
}

// While the interface shows the "despawn" view the wreck's life goes on; once it closes, the life
// ends a second after the wreck stopped.
TEST_F(VisdamWreck, AnOpenDespawnViewHoldsTheOfflineLife)
{
    makeOwn(0);
    vehSetPlayerVehicleStandIn(&v_);
    auto viewport = std::make_unique<Trel::Viewport>(nullptr, 0, 0, 1024, 768);
    uiSetViewportForTest(viewport.get());
    auto* despawn = new Trel::View();
    despawn->SetName("despawn");
    viewport->AddChild(despawn);
    auto* other = new Trel::View();
    other->SetName("respawn");
    viewport->AddChild(other);
    ScenarioManager::GetInstance()->SetActive(true);
    v_.endedTime = 0;
    netJournalClear();
    visdamDeathCamera(nullptr, nullptr);
    double cam[3], target[3];
    for (int k = 0; k < 6; ++k) {
        gmlpFrameTime += 1000;
        visdamDeathCamera(cam, target);
    }
    EXPECT_EQ(netJournalCount("vehEndOwnVehicle"), 0) << "held by the open view";
    EXPECT_EQ(v_.endedTime, 0u);
    delete despawn;
    gmlpFrameTime += 1;
    visdamDeathCamera(cam, target);
    EXPECT_EQ(netJournalCount("vehEndOwnVehicle 2"), 1) << "another view holds nothing";
    EXPECT_EQ(v_.endedTime, gmlpFrameTime - 4000);
    uiSetViewportForTest(nullptr);
    viewport.reset();
    v_.endedTime = 0;
    ScenarioManager::GetInstance()->SetActive(false);
}

} // namespace
