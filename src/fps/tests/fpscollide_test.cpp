// The posture colliders and the collision pass in small ODE scenes.
#include "fps_fixture.h"

#include "core/world.h"
#include "net/strat.h"
#include "veh/vehmodel.h"
#include "world/dof.h"
#include "world/ob.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using fpsfix::Soldier;

TEST_F(Soldier, PosturesSelectTheirQueryAndRegisteringTwiceAddsNothing)
{
    fpFPSRegisterColliders();
    FPSCollider* stand = fpFPSPostureCollider(0);
    ASSERT_NE(stand, nullptr);
    const size_t tested = stand->tested().size();
    fpFPSRegisterColliders();
    EXPECT_EQ(fpFPSPostureCollider(0), stand);
    EXPECT_EQ(stand->tested().size(), tested);
    const struct {
        int posture;
        int expected;
    } rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {-1, 2}, {7, 2}};
    for (const auto& r : rows) {
        fpFPSSelectPostureColliderFor(r.posture);
        EXPECT_EQ(fpFPSGetColliderQuery()->query, fpFPSPostureCollider(r.expected)) << r.posture;
        fpFPSGetState().poseTarget = r.posture;
        fpFPSSelectPostureCollider();
        EXPECT_EQ(fpFPSGetColliderQuery()->query, fpFPSPostureCollider(r.expected)) << r.posture;
    }
    EXPECT_NE(fpFPSPostureCollider(1), stand);
}

TEST_F(Soldier, TheProneQueryHasASecondGroundRayAhead)
{
    fpFPSRegisterColliders();
    for (int posture = 0; posture < 3; ++posture) {
        int rays = 0;
        for (const FPSCollider::Shape& s : fpFPSPostureCollider(posture)->shapes())
            if (s.collide == FPS_COLLIDE_WATER)
                ++rays;
        EXPECT_EQ(rays, posture == 2 ? 2 : 1) << posture;
    }
    // Placed facing heading 0.5: the second ray starts 0.6 m along the body's forward axis.
    FPSCollider* prone = fpFPSPostureCollider(2);
    const double at[3] = {10, 20, 5};
    float m[16];
    fpFPSOwnOrientation(0.5, m);
    prone->place(at, m);
    const FPSCollider::Shape& ahead = prone->shapes()[1];
    dVector3 start, dir;
    dGeomRayGet(ahead.geom, start, dir);
    EXPECT_NEAR(start[0], 10 + 0.6 * std::sin(0.5), 1e-6); // the orientation is single precision
    EXPECT_NEAR(start[1], 20 - 0.6 * std::cos(0.5), 1e-6);
    EXPECT_NEAR(start[2], 7, 1e-9);
    EXPECT_NEAR(dir[2], -1, 1e-9);
    // The rays beside the origin start at their height whatever the heading.
    for (const FPSCollider::Shape& sh : prone->shapes())
        if (sh.ray && sh.collide == FPS_COLLIDE_GROUND) {
            dGeomRayGet(sh.geom, start, dir);
            EXPECT_NEAR(start[2], 5 + 1, 1e-6);
        }
}

// A wall whose face is at x = 0.3 on offline scenario terrain, the soldier at the origin.
class Walls : public Soldier {
protected:
    void SetUp() override
    {
        Soldier::SetUp();
        scenarioTerrainActive = true;
        floor();
    }
    void wallAtX(double face)
    {
        const double lo[3] = {face, -5, 0}, hi[3] = {face + 1, 5, 3};
        box(lo, hi, PHYS_CAT_BUILDING);
    }
    void wallAtY(double face)
    {
        const double lo[3] = {-5, face, 0}, hi[3] = {5, face + 1, 3};
        box(lo, hi, PHYS_CAT_BUILDING);
    }
};

TEST_F(Walls, HeadOnPushesBackByTheDepthMovingAwayDoesNot)
{
    wallAtX(0.3);
    const struct {
        double vx;
        double pushX;
    } rows[] = {{1, -0.15}, {-1, 0}, {0.2, -0.15}};
    for (const auto& r : rows) {
        pos()[0] = pos()[1] = 0;
        pos()[2] = 0;
        vel()[0] = r.vx;
        vel()[1] = 0;
        fpFPSCollide(nullptr, 0.02, true);
        EXPECT_NEAR(pos()[0], r.pushX, 1e-6) << r.vx;
        EXPECT_NEAR(pos()[1], 0, 1e-9) << r.vx;
        EXPECT_TRUE(std::isfinite(pos()[0]));
        EXPECT_NEAR(fpFPSGetColliderQuery()->groundHeight, 0, 1e-9);
    }
}

TEST_F(Walls, ACornerPushesAlongBothAxes)
{
    wallAtX(0.3);
    wallAtY(0.2);
    vel()[0] = 1;
    vel()[1] = 1;
    fpFPSCollide(nullptr, 0.02, true);
    EXPECT_NEAR(pos()[0], -0.15, 1e-6);
    EXPECT_NEAR(pos()[1], -0.25, 1e-6);
}

TEST_F(Walls, AStillSoldierWithoutTravelIsNotNaN)
{
    wallAtX(0.3);
    fpFPSSetOwnHeading(model.get(), 0);
    fpFPSCollide(nullptr, 0.02, true);
    EXPECT_TRUE(std::isfinite(pos()[0]) && std::isfinite(pos()[1]));
    // Standing still he pushes as he faces: off the wall he faces, not off the one behind him.
    const struct {
        double heading, pushX;
    } rows[] = {{1.5707963267948966, -0.15}, {-1.5707963267948966, 0}};
    for (const auto& r : rows) {
        pos()[0] = pos()[1] = pos()[2] = 0;
        vel()[0] = vel()[1] = 0;
        fpFPSSetOwnHeading(model.get(), r.heading);
        fpFPSCollide(nullptr, 0.02, true);
        EXPECT_NEAR(pos()[0], r.pushX, 1e-6) << r.heading;
    }
}

TEST_F(Soldier, WaterTwoMetresDeepOnScenarioTerrain)
{
    scenarioTerrainActive = true;
    floor();
    const double lo[3] = {-20, -20, -1}, hi[3] = {20, 20, 2};
    box(lo, hi, PHYS_CAT_WATER);
    pos()[2] = 0.05;
    fpFPSCollide(nullptr, 0.02, true);
    EXPECT_FLOAT_EQ(fpFPSGetState().wadingDepth, 1.3f);
    EXPECT_NEAR(fpFPSGetColliderQuery()->groundHeight, 2 - 1.3, 1e-9);
    EXPECT_TRUE(fpFPSGetState().contactFlags & FPS_CONTACT_WATER);
    // Off scenario terrain the probe finds no depth.
    scenarioTerrainActive = false;
    fpFPSCollide(nullptr, 0.02, true);
    EXPECT_EQ(fpFPSGetState().wadingDepth, 0.0f);
}

std::vector<std::string> g_calls;

TEST_F(Soldier, EnteringAnEnemyFacilityOnlineRaisesEvent28Once)
{
    floor();
    rnmainOnline = 1;
    const double lo[3] = {-3, -3, -0.5}, hi[3] = {3, 3, 0.3};
    box(lo, hi, 0x80000);
    static StratDB::StratObject facility;
    FPSCollideHooks saved = fpFPSCollideHooks();
    fpFPSCollideHooks().stratOfGeom = [](dxGeom*) { return &facility; };
    fpFPSCollideHooks().enemyFacility = [](StratDB::StratObject* f) { return f == &facility; };
    fpFPSCollideHooks().gameEvent = [](int code) { g_calls.push_back(std::to_string(code)); };
    g_calls.clear();
    for (int tick = 0; tick < 4; ++tick) {
        gmlpFrameTime += 20;
        fpFPSCollide(nullptr, 0.02, true);
    }
    EXPECT_EQ(g_calls, std::vector<std::string>{"28"});
    EXPECT_TRUE(fpFPSInCaptureArea());
    // Leaving and coming back raises it again.
    pos()[0] = 10;
    gmlpFrameTime += 20;
    fpFPSCollide(nullptr, 0.02, true);
    EXPECT_FALSE(fpFPSInCaptureArea());
    pos()[0] = 0;
    gmlpFrameTime += 20;
    fpFPSCollide(nullptr, 0.02, true);
    EXPECT_EQ(g_calls.size(), 2u);
    fpFPSCollideHooks() = saved;
}

TEST_F(Soldier, ATriggerVolumeGivesOneInAndOneOut)
{
    floor();
    ScenarioManager::GetInstance()->SetActive(true);
    uiSetInGameStandIn(true); // scenario objects concern the player only in the game
    ScenarioObject volume(ScenarioObject::TYPE_VOLUME, 0);
    volume.name = "gate";
    const double lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 2};
    dGeomID g = box(lo, hi, PHYS_CAT_VOLUME);
    dGeomSetData(g, &volume);
    FPSCollideHooks saved = fpFPSCollideHooks();
    fpFPSCollideHooks().trigger = [](const char* name, const char* what) {
        g_calls.push_back(std::string(name) + " " + what);
    };
    g_calls.clear();
    for (double x : {5.0, 0.0, 0.1, 0.2, 5.0, 6.0}) {
        pos()[0] = x;
        fpFPSCollide(nullptr, 0.02, true);
    }
    EXPECT_EQ(g_calls, (std::vector<std::string>{"gate in", "gate out"}));
    // The volume never pushes.
    EXPECT_DOUBLE_EQ(pos()[0], 6.0);
    fpFPSCollideHooks() = saved;
    fpFPSGetState().scenarioTrigger = nullptr;
    ScenarioManager::GetInstance()->SetActive(false);
}

// Vehicles whose colliders are built where their models are made (the origin) and then placed
// where they stand, as the model walk places every vehicle each frame.
class Bodies : public Walls {
protected:
    void SetUp() override
    {
        Walls::SetUp();
        savedScale_ = rnmainWorldScale;
        rnmainWorldScale = 1.0f;
        worldSetOrigin(Vec3d{0, 0, 0});
        tank_.Type = VEH_TYPE_GROUND;
    }
    void TearDown() override
    {
        for (Vehicle* v : {&soldier, &other_})
            if (v->objectData) {
                vehDestroyCollision(v);
                obDeleteTree(v->objectData->root);
                delete v->objectData;
                v->objectData = nullptr;
            }
        rnmainWorldScale = savedScale_;
        Walls::TearDown();
    }
    // A one-box model (lo..hi about its origin) with its colliders, then placed at the position.
    void body(Vehicle* v, const double lo[3], const double hi[3], const double at[3])
    {
        v->objectData = new VehicleObjectData;
        OBJECT* root = v->objectData->root = obNewWorldObject();
        root->flags = OBJECT_VISIBLE | OBJECT_GROUP;
        OBJECT* hull = physfakes::makeBox("outside", lo, hi);
        obtreeAppendChild(root, hull);
        v->objectData->outside = hull;
        vehSetupCollision(v);
        ASSERT_NE(hull->collider, nullptr);
        const double angles[3] = {0, 0, 0};
        objSetWorldPosition(root, at, angles);
    }
    VehicleType tank_;
    Vehicle other_;
    float savedScale_ = 1;
};

TEST_F(Bodies, AnothersTankBlocksTheSoldierWhereItStandsHisOwnBodyNever)
{
    // His own body, placed on him, is not his ground: his rifle held at the hip, under the rays
    // that find the ground.
    const double bodyLo[3] = {-0.1, -0.1, 0.2}, bodyHi[3] = {0.6, 0.1, 0.4}, here[3] = {0, 0, 0};
    body(&soldier, bodyLo, bodyHi, here);
    vel()[0] = 1;
    fpFPSCollide(nullptr, 0.02, true);
    EXPECT_NEAR(pos()[0], 0, 1e-9) << "his own body pushed him";
    EXPECT_NEAR(pos()[1], 0, 1e-9);
    EXPECT_NEAR(fpFPSGetColliderQuery()->groundHeight, 0, 1e-9) << "he stood on his own body";
    // Another's tank made at the origin and driven to stand with its flank 0.3 m ahead of him.
    other_.type = &tank_;
    const double hullLo[3] = {-2, -3, 0}, hullHi[3] = {2, 3, 2.5}, there[3] = {2.3, 0, 0};
    body(&other_, hullLo, hullHi, there);
    pos()[0] = pos()[1] = pos()[2] = 0;
    fpFPSCollide(nullptr, 0.02, true);
    EXPECT_NEAR(pos()[0], -0.15, 1e-3) << "the tank's flank did not stop him";
    EXPECT_NEAR(pos()[1], 0, 1e-3);
    EXPECT_NEAR(fpFPSGetColliderQuery()->groundHeight, 0, 1e-9);
    // Walking away from it nothing holds him.
    pos()[0] = 0;
    vel()[0] = -1;
    fpFPSCollide(nullptr, 0.02, true);
    EXPECT_NEAR(pos()[0], 0, 1e-9);
}

TEST_F(Soldier, NoContactsGiveGroundHeightZeroAndNoPush)
{
    pos()[0] = 3;
    pos()[2] = 7;
    fpFPSCollide(nullptr, 0.02, true);
    EXPECT_EQ(fpFPSGetColliderQuery()->groundHeight, 0);
    EXPECT_EQ(pos()[0], 3);
    // Outside the in-game state nothing runs without force.
    pos()[2] = 9;
    fpFPSGetColliderQuery()->groundHeight = 5;
    fpFPSCollide(nullptr, 0.02, false);
    EXPECT_EQ(fpFPSGetColliderQuery()->groundHeight, 5);
}

} // namespace

namespace {

TEST_F(Soldier, ALedgeTenMetresDownIsTheGroundOfEveryPosture)
{
    floor(-10);
    for (int posture = 0; posture < 3; ++posture) {
        fpFPSSelectPostureColliderFor(posture);
        fpFPSRegisterColliders();
        fpFPSSelectPostureColliderFor(posture);
        fpFPSGetState().poseTarget = posture;
        fpFPSCollide(nullptr, 0.02, true);
        EXPECT_NEAR(fpFPSGetColliderQuery()->groundHeight, -10, 1e-9) << posture;
        EXPECT_EQ(fpFPSGetColliderQuery()->groundFound, 0u);
    }
}

TEST_F(Soldier, WhileSkippingOnlyAChangedDirectionCountsDown)
{
    floor();
    pos()[2] = 3; // above the ground: a pass that runs puts groundHeight at 0
    vel()[1] = 1;
    fpFPSCollide(nullptr, 0.02, true); // stores the direction (0, 1)
    fpFPSGetColliderQuery()->skipCount = 2;
    fpFPSGetColliderQuery()->groundHeight = 99;
    fpFPSCollide(nullptr, 0.02, true); // the same direction: skipped, nothing counted
    EXPECT_EQ(fpFPSGetColliderQuery()->skipCount, 2);
    EXPECT_EQ(fpFPSGetColliderQuery()->groundHeight, 3) << "a skipped pass only notes the start";
    vel()[0] = 1;
    vel()[1] = 0;
    fpFPSCollide(nullptr, 0.02, true); // changed: counts down to 1, still skipped
    EXPECT_EQ(fpFPSGetColliderQuery()->skipCount, 1);
    EXPECT_EQ(fpFPSGetColliderQuery()->groundHeight, 3);
    fpFPSCollide(nullptr, 0.02, true); // still differs from (0, 1): 0, and the pass runs
    EXPECT_EQ(fpFPSGetColliderQuery()->skipCount, 0);
    EXPECT_NEAR(fpFPSGetColliderQuery()->groundHeight, 0, 1e-9);
}

TEST_F(Soldier, AFacilityIsEnemyWhenAnotherSideHoldsItOpen)
{
    static StratDB::StratObject facility, depot, town;
    facility.StratClass = CLASS_FACILITY;
    depot.StratClass = CLASS_BUILDING;
    depot.parent = &facility; // the area of a building inside the facility
    town.StratClass = CLASS_CP;
    rnmainOnline = 1;
    const struct {
        int side;
        uint32_t flags;
        bool enemy;
    } rows[] = {{2, 1, true}, {0, 1, true}, {1, 1, false}, {2, 0, false}, {2, 3, true}};
    for (const auto& r : rows) {
        facility.Side = r.side;
        facility.stratFlags = r.flags;
        EXPECT_EQ(fpFPSCollideHooks().enemyFacility(&facility), r.enemy) << r.side << " " << r.flags;
        EXPECT_EQ(fpFPSCollideHooks().enemyFacility(&depot), r.enemy) << "up the parents, " << r.side;
    }
    // Offline the original owner counts.
    rnmainOnline = 0;
    facility.Side = 1;
    facility.OriginalSide = 2;
    facility.stratFlags = 1;
    EXPECT_TRUE(fpFPSCollideHooks().enemyFacility(&facility));
    EXPECT_FALSE(fpFPSCollideHooks().enemyFacility(&town)) << "no facility above a town";
    EXPECT_FALSE(fpFPSCollideHooks().enemyFacility(nullptr));
    // The facility's own state counts, not what a viewer of a training instance is shown (open).
    rnmainOnline = 1;
    facility.Side = 2;
    facility.stratFlags = 0;
    stratSetViewer(2, 1);
    EXPECT_FALSE(fpFPSCollideHooks().enemyFacility(&facility));
    stratSetViewer(0, 0);
}

TEST_F(Soldier, ANewWorldGetsNewQueries)
{
    fpFPSRegisterColliders();
    const dxSpace* first = physGetRootSpace();
    ASSERT_EQ(fpFPSPostureCollider(0)->tested().size(), 1u);
    EXPECT_EQ(fpFPSPostureCollider(0)->tested()[0], reinterpret_cast<const dxGeom*>(first));
    fpFPSReleaseColliders(); // the queries go before their world, as a soldier's release does
    obmainKill();
    physDestroyWorld();
    ASSERT_TRUE(obmainInit());
    physCreateWorld();
    fpFPSRegisterColliders();
    ASSERT_NE(fpFPSPostureCollider(0), nullptr);
    EXPECT_EQ(fpFPSPostureCollider(0)->tested()[0], reinterpret_cast<const dxGeom*>(physGetRootSpace()));
    floor();
    pos()[2] = 0.2;
    fpFPSCollide(nullptr, 0.02, true);
    EXPECT_NEAR(fpFPSGetColliderQuery()->groundHeight, 0, 1e-9);
}

} // namespace
