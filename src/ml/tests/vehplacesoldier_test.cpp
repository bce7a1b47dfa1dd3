// Others' soldiers on what is under them: the posture query's ground probe puts them on the
// highest ground above half a metre below their reported height, and a body running into a wall is pushed back out.
#include "../../../tests/fakes/phys_fakes.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "character/tslanim.h"
#include "fps/fpscollide.h"
#include "ml/vehupdate.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

#include <ode/ode.h>

#include <cmath>
#include <vector>

namespace {

class PlaceSoldier : public physfakes::World {
protected:
    void SetUp() override
    {
        World::SetUp();
        type_.Type = VEH_TYPE_PERSON;
        soldier_.type = &type_;
        soldier_.ident = 0;
    }
    void TearDown() override
    {
        fpFPSReleaseColliders();
        for (dGeomID g : geoms_)
            dGeomDestroy(g);
        World::TearDown();
    }
    dGeomID box(const double lo[3], const double hi[3], uint32_t category)
    {
        dGeomID g = dCreateBox(physGetStaticSpace(), hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
        dGeomSetPosition(g, (lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2);
        physSetCollideBits(g, category, 0);
        geoms_.push_back(g);
        return g;
    }
    void floorAt(double z, uint32_t category = PHYS_CAT_GROUND)
    {
        const double lo[3] = {-50, -50, z - 1}, hi[3] = {50, 50, z};
        box(lo, hi, category);
    }
    double* at() { return soldier_.motion.display.position; }
    double* vel() { return soldier_.motion.display.velocity; }

    VehicleType type_{};
    Vehicle soldier_;
    std::vector<dGeomID> geoms_;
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
        for (dGeomID g : geoms_)
            dGeomDestroy(g);
        geoms_.clear();
        floorAt(10, r.category);
        for (int mode = 0; mode < 3; ++mode) {
            at()[0] = 3, at()[1] = 4, at()[2] = r.reported;
            vehupdatePlaceSoldier(&soldier_, mode);
            EXPECT_NEAR(at()[2], r.placed, 1e-6) << r.what << ", mode " << mode;
            EXPECT_DOUBLE_EQ(at()[0], 3) << r.what;
            EXPECT_DOUBLE_EQ(at()[1], 4) << r.what;
        }
    }
}

TEST_F(PlaceSoldier, RunningIntoAWallPushesHimBack)
{
    floorAt(0);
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
        vehupdatePlaceSoldier(&soldier_, 0);
        EXPECT_NEAR(at()[0], r.pushX, 1e-6) << r.what;
        EXPECT_NEAR(at()[1], 0, 1e-9) << r.what;
        EXPECT_NEAR(at()[2], 0, 1e-9) << r.what;
    }
}

TEST_F(PlaceSoldier, TheFrameStepPlacesSoldiersButNotFallingOnes)
{
    floorAt(10);
    rnmainOnline = 0;
    const struct {
        const char* what;
        int parachute, falling, pose;
        double placed;
    } rows[] = {
        {"standing", 0, 0, TPS_POSETYPE_STAND, 10},
        {"prone", 0, 0, TPS_POSETYPE_PRONE, 10},
        {"under a canopy", 1, 0, TPS_POSETYPE_STAND, 9.8},
        {"falling", 0, 1, TPS_POSETYPE_STAND, 9.8},
    };
    soldier_.status |= VEH_STATUS_CLONE; // keeps the shown state as set here
    for (const auto& r : rows) {
        tslAnimTrooperBits bits{};
        tslAnimMakeTrooperBits(&bits, 0, 0, 0, 0, r.parachute, r.falling, 0, 0, 0, 0, 0, 0, r.pose, 0, 0);
        soldier_.trooperKey = tslAnimGetTrooperBits(&bits);
        at()[0] = 0, at()[1] = 0, at()[2] = 9.8;
        vehupdateRemoteFrame(&soldier_);
        EXPECT_NEAR(at()[2], r.placed, 1e-6) << r.what;
    }
}

} // namespace
