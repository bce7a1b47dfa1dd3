// Others' soldiers on what is under them: the posture query's ground probe puts them on the
// highest ground above half a metre below their reported height, and a body running into a wall is pushed back out.
#include "../../fps/tests/fps_fixture.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "character/tslanim.h"
#include "fps/fpscollide.h"
#include "ml/vehupdate.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "world/ob.h"
#include "veh/vehtype.h"

#include <ode/ode.h>

#include <cmath>
#include <vector>

namespace {

// Beside the player's own soldier (the fixture's), another soldier of the host's.
class PlaceSoldier : public fpsfix::Soldier {
protected:
    void SetUp() override
    {
        Soldier::SetUp();
        other_.type = &type;
    }
    void TearDown() override
    {
        fpFPSReleaseColliders();
        if (other_.physicsGeom)
            dSpaceDestroy(other_.physicsGeom);
        other_.physicsGeom = nullptr;
        Soldier::TearDown();
    }
    void clear()
    {
        for (dGeomID g : geoms)
            dGeomDestroy(g);
        geoms.clear();
    }
    double* at() { return other_.motion.display.position; }
    double* vel() { return other_.motion.display.velocity; }

    Vehicle other_;
};

TEST_F(PlaceSoldier, TheGroundNearHisHeightCarriesHim)
{
    const struct {
        const char* what;
        uint32_t category;
        double reported;
        double placed;
    } rows[] = {
        {"a little below the ground", PHYS_CAT_GROUND, 9.8, 10.0},
        {"well below it", PHYS_CAT_GROUND, 9.4, 10.0},
        {"a little above it", PHYS_CAT_GROUND, 10.4, 10.0},
        {"more than half a metre above it", PHYS_CAT_GROUND, 10.6, 10.6},
        {"a metre above it", PHYS_CAT_GROUND, 11.0, 11.0},
        {"on a building's floor", PHYS_CAT_BUILDING, 9.9, 10.0},
        {"on a tank's deck", PHYS_CAT_GROUNDVEHICLE, 9.9, 9.9},
        {"on another soldier", PHYS_CAT_TROOP, 9.9, 9.9},
        {"on a walk area", PHYS_CAT_WALK, 9.9, 9.9},
    };
    for (const auto& r : rows) {
        clear();
        const double lo[3] = {-50, -50, 9}, hi[3] = {50, 50, 10};
        box(lo, hi, r.category);
        for (int mode = 0; mode < 3; ++mode) {
            at()[0] = 3, at()[1] = 4, at()[2] = r.reported;
            vehupdatePlaceSoldier(&other_, mode);
            EXPECT_NEAR(at()[2], r.placed, 1e-6) << r.what << ", mode " << mode;
            EXPECT_DOUBLE_EQ(at()[0], 3) << r.what;
            EXPECT_DOUBLE_EQ(at()[1], 4) << r.what;
        }
    }
}

TEST_F(PlaceSoldier, RunningIntoAWallPushesHimBack)
{
    floor();
    const double lo[3] = {0.3, -5, 0}, hi[3] = {1.3, 5, 3};
    const dGeomID wall = box(lo, hi, PHYS_CAT_BUILDING);
    const struct {
        const char* what;
        double vx, vy;
        uint32_t category;
        double pushX;
    } rows[] = {
        {"head on", 1, 0, PHYS_CAT_BUILDING, -0.15},
        {"at an angle", 1, 1, PHYS_CAT_BUILDING, -0.15},
        {"moving away", -1, 0, PHYS_CAT_BUILDING, 0},
        {"standing", 0, 0, PHYS_CAT_BUILDING, 0},
        {"hardly moving", 0.03, 0, PHYS_CAT_BUILDING, 0},
        {"into a trigger volume", 1, 0, PHYS_CAT_VOLUME, 0},
        {"into a blocking volume", 1, 0, PHYS_CAT_BLOCK, 0},
    };
    for (const auto& r : rows) {
        physSetCollideBits(wall, r.category, 0);
        at()[0] = 0, at()[1] = 0, at()[2] = 0;
        vel()[0] = r.vx, vel()[1] = r.vy;
        vehupdatePlaceSoldier(&other_, 0);
        EXPECT_NEAR(at()[0], r.pushX, 1e-6) << r.what;
        EXPECT_NEAR(at()[1], 0, 1e-9) << r.what;
        EXPECT_NEAR(at()[2], 0, 1e-9) << r.what;
    }
}

TEST_F(PlaceSoldier, AKneelingBodyReachesFurtherForward)
{
    // Facing +y (heading 0), a wall whose face is 0.3 m ahead: the kneeling body's spheres sit
    // 0.2 m further forward than the standing one's.
    floor();
    const double lo[3] = {-5, 0.3, 0}, hi[3] = {5, 1.3, 3};
    box(lo, hi, PHYS_CAT_BUILDING);
    const struct {
        int mode;
        double pushY;
    } rows[] = {{0, -0.15}, {1, -0.35}};
    for (const auto& r : rows) {
        at()[0] = 0, at()[1] = 0, at()[2] = 0;
        vel()[0] = 0, vel()[1] = 1;
        vehupdatePlaceSoldier(&other_, r.mode);
        EXPECT_NEAR(at()[1], r.pushY, 1e-6) << r.mode;
        EXPECT_NEAR(at()[0], 0, 1e-9) << r.mode;
    }
    // The frame step takes the query of the posture his key carries.
    const struct {
        int pose;
        double pushY;
    } poses[] = {{TPS_POSETYPE_STAND, -0.15}, {TPS_POSETYPE_CROUCH, -0.35}};
    other_.status |= VEH_STATUS_CLONE; // keeps the shown state as set here
    for (const auto& p : poses) {
        tslAnimTrooperBits bits{};
        tslAnimMakeTrooperBits(&bits, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, p.pose, 0, 0);
        other_.trooperKey = tslAnimGetTrooperBits(&bits);
        at()[0] = 0, at()[1] = 0, at()[2] = 0;
        vel()[0] = 0, vel()[1] = 1;
        vehupdateRemoteFrame(&other_);
        EXPECT_NEAR(at()[1], p.pushY, 1e-6) << p.pose;
    }
}

TEST_F(PlaceSoldier, HisOwnBodyIsNoGround)
{
    floor(10);
    // His body stands 0.3 m over the ground, as a box in a space of his own.
    other_.physicsGeom = reinterpret_cast<dxSpace*>(dSimpleSpaceCreate(physGetStaticSpace()));
    dGeomID body = dCreateBox(reinterpret_cast<dSpaceID>(other_.physicsGeom), 0.6, 0.6, 1.8);
    dGeomSetPosition(body, 0, 0, 10.3 - 0.9);
    physSetCollideBits(body, PHYS_CAT_GROUND, 0);
    at()[0] = 0, at()[1] = 0, at()[2] = 10.2;
    vehupdatePlaceSoldier(&other_, 0);
    EXPECT_NEAR(at()[2], 10.0, 1e-6);
    // Anybody else's is.
    Vehicle third;
    third.type = &type;
    third.motion.display.position[2] = 10.2;
    vehupdatePlaceSoldier(&third, 0);
    EXPECT_NEAR(third.motion.display.position[2], 10.3, 1e-6);
}

// A soldier on foot rides nothing: the rider's placing leaves him where he stands (neither hidden
// under the ground nor put on a carrier), and no vehicle at all is no rider either.
TEST_F(PlaceSoldier, OnFootHeIsNoRider)
{
    other_.carrierId = 0;
    at()[0] = 3, at()[1] = 4, at()[2] = 10;
    vehupdatePlaceRider(&other_);
    EXPECT_EQ(at()[0], 3);
    EXPECT_EQ(at()[1], 4);
    EXPECT_EQ(at()[2], 10);
    vehupdatePlaceRider(nullptr);
}

TEST_F(PlaceSoldier, TheFrameStepPlacesSoldiersButNotFallingOnes)
{
    // A thin ledge at 10 m: the standing and kneeling queries' rays start 1.5 m up and find it
    // from 8.8 m, the prone query's 1 m up does not.
    const double lo[3] = {-50, -50, 9.95}, hi[3] = {50, 50, 10};
    box(lo, hi, PHYS_CAT_GROUND);
    const struct {
        const char* what;
        int parachute, falling, pose;
        double placed;
    } rows[] = {
        {"standing", 0, 0, TPS_POSETYPE_STAND, 10},
        {"kneeling", 0, 0, TPS_POSETYPE_CROUCH, 10},
        {"sitting stands", 0, 0, TPS_POSETYPE_SIT, 10},
        {"prone", 0, 0, TPS_POSETYPE_PRONE, 8.8},
        {"under a canopy", 1, 0, TPS_POSETYPE_STAND, 8.8},
        {"falling", 0, 1, TPS_POSETYPE_STAND, 8.8},
    };
    other_.status |= VEH_STATUS_CLONE; // keeps the shown state as set here
    for (const auto& r : rows) {
        tslAnimTrooperBits bits{};
        tslAnimMakeTrooperBits(&bits, 0, 0, 0, 0, r.parachute, r.falling, 0, 0, 0, 0, 0, 0, r.pose, 0, 0);
        other_.trooperKey = tslAnimGetTrooperBits(&bits);
        at()[0] = 0, at()[1] = 0, at()[2] = 8.8;
        vehupdateRemoteFrame(&other_);
        EXPECT_NEAR(at()[2], r.placed, 1e-6) << r.what;
    }
    // Near enough, prone finds it too.
    tslAnimTrooperBits bits{};
    tslAnimMakeTrooperBits(&bits, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, TPS_POSETYPE_PRONE, 0, 0);
    other_.trooperKey = tslAnimGetTrooperBits(&bits);
    at()[2] = 9.8;
    vehupdateRemoteFrame(&other_);
    EXPECT_NEAR(at()[2], 10, 1e-6);
}

// Each frame a placed soldier's model takes his last received key: the fire bit turns the torso to
// the firing offset and the spawn-protection bit reaches the vehicle. A tank that happens to carry
// a trooper model is no soldier and is left alone.
TEST_F(PlaceSoldier, TheFrameStepPosesASoldiersModelByHisKeyAndNoOtherVehicles)
{
    VehicleType tankType{};
    tankType.Type = VEH_TYPE_GROUND;
    const struct {
        const char* what;
        const VehicleType* type;
        int32_t torso;
        uint8_t spawnProtected;
    } rows[] = {
        {"soldier", &type, 2, 1},
        {"tank", &tankType, -1, 0},
    };
    tslAnimTrooperBits bits{};
    tslAnimMakeTrooperBits(&bits, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, TPS_POSETYPE_STAND, 0, 1);
    for (const auto& r : rows) {
        Vehicle v;
        v.type = r.type;
        v.status |= VEH_STATUS_CLONE;
        v.trooperKey = tslAnimGetTrooperBits(&bits);
        VehicleObjectData placed;
        OBJECT model{};
        model.flags = OBJECT_DEBRIS; // its model follows the received key
        tslAnimTrooper anim{};
        anim.vehicle = &v;
        anim.object = &model;
        anim.torsoOffset = -1;
        model.user = &anim;
        v.objectData = &placed;
        v.trooperObject = &model;
        vehupdateRemoteFrame(&v);
        EXPECT_EQ(anim.torsoOffset, r.torso) << r.what;
        EXPECT_EQ(v.spawnProtected, r.spawnProtected) << r.what;
        v.objectData = nullptr;
        v.trooperObject = nullptr;
    }
}

} // namespace
