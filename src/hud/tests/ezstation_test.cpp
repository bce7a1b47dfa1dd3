// Reticle rectangle files and the aim stations' steering, tracking and angle limits.
#include "hud/ezstation.h"
#include "hud/reticle.h"

#include "sight_fixture.h"
#include "../../../tests/fakes/player_vehicle.h"

#include "hud/persview.h"
#include "ml/ezmanager.h"
#include "ml/mlmodel.h"
#include "veh/vehcmp.h"
#include "veh/vehmount.h"

#include <cmath>
#include <string>

namespace {

// ---------------------------------------------------------------- reticle rectangles

class ReticleFile : public sightfix::SightData {};

TEST_F(ReticleFile, SeventyLinesAreKeptAndAShortLineEndsTheList)
{
    std::string uv;
    for (int i = 0; i < 70; ++i)
        uv += std::to_string(i) + " 0.25 " + std::to_string(i + 1) + " 0.5\n";
    write("icons/set.uv", uv + "1 2 3\n4 5 6 7\n");
    RETICLE* r = persReticleLoad("icons/set");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count(), 70);
    EXPECT_EQ(r->rectangles[69][0], 69);
    EXPECT_EQ(r->rectangles[69][2], 70);
    EXPECT_GE(r->rectangles.capacity(), 70u);
    EXPECT_EQ(r->rectangles.capacity() % 64, 0u) << "grown in blocks of 64";
    // Without a valid picture every rectangle reads as zeros, and so does the one at the count.
    float u0 = 9, v0 = 9, u1 = 9, v1 = 9;
    persReticleGetRect(r, 70, &u0, &v0, &u1, &v1);
    EXPECT_EQ(u0 + v0 + u1 + v1, 0);
    persReticleGetRect(r, 3, &u0, &v0, &u1, &v1);
    EXPECT_EQ(u0 + v0 + u1 + v1, 0) << "no texture";
    persReticleGetRect(nullptr, 0, &u0, nullptr, nullptr, &v1);
    EXPECT_EQ(persReticleGetTexture(nullptr), -1);
    persReticleDraw(r, 0, 10.0f, 10.0f); // ignored without a picture
    persReticleFree(r);
    persReticleFree(nullptr);

    RETICLE* none = persReticleLoad("icons/missing");
    EXPECT_EQ(none->count(), 0);
    persReticleFree(none);
}

TEST_F(ReticleFile, TheRectangleReaderStopsAtTheFirstBadLine)
{
    RETICLE r;
    const std::string text = "0 0 1 1\n0.5 0.5 1 1\r\nx 1 2 3\n0 0 1 1\n";
    EXPECT_EQ(persReticleReadRects(&r, text.data(), int(text.size())), 2);
    const std::string tail = "1 1 1";
    EXPECT_EQ(persReticleReadRects(&r, tail.data(), int(tail.size())), 2);
    const std::string last = "9 8 7 6";
    EXPECT_EQ(persReticleReadRects(&r, last.data(), int(last.size())), 3) << "a last line without its end";
    EXPECT_EQ(persReticleReadRects(nullptr, last.data(), 7), 0);
}

// ---------------------------------------------------------------- angles

TEST(EzAngle, WrapsIntoAHalfTurnEachWayThenLimits)
{
    struct Row {
        float angle, minimum, maximum, out;
    } rows[] = {
        {370, -180, 180, 10},   {-370, -180, 180, -10},  {180, -180, 180, 180},   {-180, -180, 180, -180},
        {540, -180, 180, 180},  {725, -45, 45, 5},       {100, -45, 45, 45},      {-100, -45, 45, -45},
        {1e30f, -180, 180, 0},  {std::nanf(""), -30, 30, -30}, {INFINITY, -30, 30, -30}, {0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        EZAngle a{r.angle, r.minimum, r.maximum};
        const float got = ezClampAngle(&a);
        EXPECT_NEAR(got, r.out, r.angle == 1e30f ? 180.0f : 1e-3f) << r.angle;
        EXPECT_EQ(a.angle, got);
        EXPECT_GE(got, r.minimum);
        EXPECT_LE(got, r.maximum);
    }
    EXPECT_EQ(ezClampAngle(nullptr), 0);
}

// ---------------------------------------------------------------- stations

class AimStation : public ::testing::Test {
protected:
    void SetUp() override
    {
        station_.index = 2;
        ezSetFreeLook(false);
    }
    VehicleMountState& mount() { return tank_.own()->fm.mount; }
    // Steers with the aim point at (x, y) on an 800 x 600 screen.
    EZAimStation& at(float x, float y, float depth = 0.5f)
    {
        station_.screen[0] = x;
        station_.screen[1] = y;
        station_.screen[2] = depth;
        return station_;
    }
    FakePlayerVehicle tank_{VEH_TYPE_GROUND};
    EZAimStation station_;
};

TEST_F(AimStation, SteeringRatesGrowWithTheDistanceFromTheCentre)
{
    struct Row {
        float x, y, depth;
        int traverse, elevation;
    } rows[] = {
        {430, 300, 0.5f, -600, 0},   // 30 px right
        {490, 300, 0.5f, -1000, 0},  // 90 px right: beyond 60
        {401, 300, 0.5f, 0, 0},      // 1 px: centred
        {370, 300, 0.5f, 600, 0},    // 30 px left turns the other way
        {460, 300, 0.5f, -1000, 0},  // 60 px: 200 + 800
        {400, 310, 0.5f, 0, -466},   // 10 px below the centre
        {400, 240, 0.5f, 0, 1000},   // 60 px above: beyond 30
        {500, 310, 1.5f, 1000, -466}, // behind the eye: full rate to the side, y mirrored
        {300, 250, 1.5f, -1000, 1000},
    };
    for (const Row& r : rows) {
        ezStationSteerScreen(&at(r.x, r.y, r.depth), 800, 600);
        EXPECT_EQ(station_.traverseCommand, r.traverse) << r.x << "," << r.y;
        EXPECT_EQ(station_.elevationCommand, r.elevation) << r.x << "," << r.y;
        EXPECT_FLOAT_EQ(mount().traverseInput[2], r.traverse / 1000.0f);
        EXPECT_FLOAT_EQ(mount().elevationInput[2], r.elevation / 1000.0f);
    }
    EXPECT_EQ(ezCurrentTurret(), -1) << "cleared after steering";
    // No screen position yet, or free look: nothing moves.
    ezStationSteerScreen(&at(0, 0, 0), 800, 600);
    EXPECT_EQ(station_.traverseCommand, 0);
    ezSetFreeLook(true);
    ezStationSteerScreen(&at(490, 300), 800, 600);
    EXPECT_EQ(station_.traverseCommand, 0);
    ezSetFreeLook(false);
    EZAimStation bad;
    bad.index = 16;
    ezStationSteerScreen(&bad, 800, 600);
    EXPECT_EQ(bad.traverseCommand, 0);
}

TEST_F(AimStation, TrackingTakesBackTheOvershootOfACrossing)
{
    // Last frame the point was 20 px left of the centre with the turret at 0.10; now 10 px right
    // at 0.13: the setting moves by the third of the last step that lies past the centre.
    mount().traverse[2] = 0.13f;
    station_.T0 = 0.10f;
    station_.prevScreen[0] = 380;
    station_.prevScreen[1] = 300;
    station_.traverseCommand = 500;
    ezStationTrackScreen(&at(410, 300), 800, 600);
    EXPECT_NEAR(mount().traverse[2], 0.13 + 10.0 / 30 * 0.03, 1e-6);
    EXPECT_NEAR(tank_.own()->fm.turretTraverse[2], mount().traverse[2], 1e-7);
    EXPECT_EQ(station_.traverseCommand, 0);
    // Upward crossing of the vertical centre.
    mount().elevation[2] = 0.2f;
    station_.E0 = 0.1f;
    station_.prevScreen[1] = 320;
    ezStationTrackScreen(&at(500, 290), 800, 600);
    EXPECT_NEAR(mount().elevation[2], 0.2 + 10.0 / 30 * 0.1, 1e-6);
    // At the centre the station stops centring.
    station_.centring = 1;
    station_.prevScreen[0] = 400;
    station_.prevScreen[1] = 300;
    ezStationTrackScreen(&at(401, 302), 800, 600);
    EXPECT_EQ(station_.centring, 0);
    EXPECT_EQ(station_.traverseCommand, 0);
    EXPECT_EQ(station_.elevationCommand, 0);
    // Behind the eye nothing happens.
    station_.centring = 1;
    ezStationTrackScreen(&at(400, 300, 1.0f), 800, 600);
    EXPECT_EQ(station_.centring, 1);
}

TEST_F(AimStation, EnteringAPositionFindsTheMountsAndSelectsTheView)
{
    VehicleWeaponMount gun{};
    gun.mountIndex = 2;
    VehicleWeaponMount other{};
    other.mountIndex = 1;
    VehicleComponent parts[3]{};
    parts[0].type = VEH_COMP_ENGINE;
    parts[1].type = VEH_COMP_WEAPONMOUNT;
    parts[1].detail = &other;
    parts[2].type = VEH_COMP_WEAPONMOUNT;
    parts[2].detail = &gun;
    VehicleComponentTable table{3, parts};
    tank_.own()->components = &table;
    EZPositionGroup group;
    group.positions.resize(2);
    group.positions[1].crew = 1;
    group.positions[1].viewKind = 5;
    group.positions[1].stations.push_back(station_);
    group.current = 1;
    persSetExternalViewStandIn(false);
    ezGroupEnterCurrent(&group);
    EZCrewPosition* p = ezGroupCurrentPosition(&group);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->stations[0].vehicle, &tank_.vehicle);
    EXPECT_EQ(p->stations[0].mount, &gun);
    EXPECT_TRUE(persIsExternalView()) << "view kind 5 is the external view";
    EXPECT_EQ(persGetPlayerState()->cameraCallback, &ezCameraHook);
    EXPECT_FALSE(ezGroupCurrentIncapacitated(&group));
    mount().traverseInput[2] = 0.5f;
    ezPositionLeave(p);
    EXPECT_EQ(mount().traverseInput[2], 0) << "leaving stops the turret";
    group.current = 5;
    EXPECT_EQ(ezGroupCurrentPosition(&group), nullptr);
    group.current = -1;
    EXPECT_EQ(ezGroupCurrentPosition(&group), nullptr);
    EXPECT_EQ(ezGroupCurrentPosition(nullptr), nullptr);
    EXPECT_FALSE(ezGroupCurrentIncapacitated(nullptr));
    EXPECT_FALSE(ezGroupCurrentIncapacitated(&group));
    tank_.own()->components = nullptr;
    persSetExternalViewStandIn(false);
    persSetCameraCallback(nullptr);
}

} // namespace
