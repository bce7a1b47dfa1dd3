// World marker state: which markers a vehicle shows, its alpha and colour, blinking, icon modes.
// test-libs: vy7_client
#include "render/ogl.h"
#include "render/wm.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "core/appdirs.h"
#include "core/pref.h"
#include "hud/pers.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "world/ob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The eye sits at the render origin looking along render +z, which is world -z: a vehicle
// straight below the eye is in view, one level with it is 90 degrees off.
class WmTest : public ::testing::Test {
protected:
    // The order matters: camUpdateView follows the writes to the free eye so that the view is
    // built from them. The player becomes a side 1 ground vehicle, so side 2 is the enemy
    // throughout, and the frame clock starts again at 0.
    void SetUp() override
    {
        persFreeEye().eyeOffset = {0, 0, 0};
        persFreeEye().viewAngles = {0, 0, 0};
        camUpdateView();
        oglSetPerspective(90.0f, 0.1f, 10000.0f);
        player_.type = &types_[VEH_TYPE_GROUND];
        player_.side = 1;
        persSetPlayerVehicleStandIn(&player_);
        for (int c = 0; c <= 5; ++c)
            types_[c].Type = c;
        // An air type told apart from types_[VEH_TYPE_AIR] only by its description, which is what
        // the transport test turns on.
        dakota_.Type = VEH_TYPE_AIR;
        std::snprintf(dakota_.description, sizeof dakota_.description, "Dakota");
        gmlpFrameTime = 0;
    }
    // player_ dies with the fixture, so the global pointer to it must be cleared here. The icon
    // mode is global as well and would carry over into the next test.
    void TearDown() override
    {
        persSetPlayerVehicleStandIn(nullptr);
        wmSetIconMode(0);
    }
    // With the eye at the origin, below is the distance along the line of sight and across the
    // distance to the side. The vehicle points into types_, so it must not outlive the fixture.
    Vehicle make(int category, int side, double below, double across = 0.0)
    {
        Vehicle v;
        v.type = &types_[category];
        v.side = side;
        v.position[0] = across;
        v.position[2] = -below;
        return v;
    }
    // t is the absolute frame time, not a step, so the time that passes is the difference from the
    // vehicle's previous frame. A failing ASSERT leaves only this helper, and the calling test
    // carries on.
    void frameAt(Vehicle& v, uint32_t t)
    {
        gmlpFrameTime = t;
        ASSERT_EQ(wmUpdateVehicleMarker(&v), 0);
    }
    VehicleType types_[6];
    VehicleType dakota_;
    Vehicle player_;
};

} // namespace

TEST_F(WmTest, EnemyTankInViewForTenSeconds)
{
    Vehicle tank = make(VEH_TYPE_GROUND, 2, 1200);
    frameAt(tank, 10000);
    EXPECT_EQ(tank.markerFlags & WM_SHOW_TAG, 0) << "not identified";
    EXPECT_FLOAT_EQ(tank.viewFade, 1.0f);
    // 0.71795 is 2800 / 3900, which fits a straight fall from 1 at distance 100 to 0 at distance
    // 4000, with the view fade already full.
    EXPECT_NEAR(tank.markerAlpha, 0.71795, 1e-5);
    EXPECT_EQ(tank.markerColor, 0xFF0000FFu);
    EXPECT_EQ(tank.markerTime, 10000);
}

TEST_F(WmTest, FriendlyAircraftFarAwayHasAFullRingAndNoAlpha)
{
    Vehicle plane = make(VEH_TYPE_AIR, 1, 4900);
    // The tag and an alpha of 0.5 are set beforehand, so the update has to take the tag away
    // itself; a low alpha in the frame before cannot explain its absence.
    plane.markerFlags = WM_SHOW_TAG;
    plane.markerAlpha = 0.5f;
    frameAt(plane, 10000);
    EXPECT_EQ(plane.markerFlags & WM_SHOW_TAG, 0);
    EXPECT_NE(plane.markerFlags & WM_SHOW_RING, 0);
    // The square-root rule of the transport test would give sqrt(4900 / 4000), about 1.11, so this
    // also pins the cap at 1.
    EXPECT_FLOAT_EQ(plane.ringFraction, 1.0f);
    EXPECT_FLOAT_EQ(plane.markerAlpha, 0.0f);
    EXPECT_EQ(plane.markerColor, 0xFF000000u);
}

TEST_F(WmTest, TransportsOfTheEnemyLoseTypeAndRingButFriendsKeepTagAndRing)
{
    struct Row {
        int side;
        uint8_t expected;
    };
    for (const Row& r : {Row{2, 0}, Row{1, uint8_t(WM_SHOW_TAG | WM_SHOW_RING)}}) {
        Vehicle v = make(VEH_TYPE_AIR, r.side, 800);
        v.type = &dakota_;
        frameAt(v, 10000); // alpha from 0: no tag or type yet
        frameAt(v, 10016);
        EXPECT_EQ(v.markerFlags & (WM_SHOW_TAG | WM_SHOW_TYPE | WM_SHOW_RING), r.expected) << "side " << r.side;
        // At 800 this is sqrt(0.2), about 0.447. The fraction is expected for the enemy too,
        // although its ring bit is off.
        EXPECT_NEAR(v.ringFraction, std::sqrt(800.0) / std::sqrt(4000.0), 1e-6);
    }
}

TEST_F(WmTest, ColoursFollowTheClosestRelationAndNewcomersAreGreen)
{
    struct Row {
        const char* name;
        int side;
        uint8_t relations;
        uint8_t markerBits;
        int16_t rank;
        uint32_t status;
        uint32_t colour;
    };
    // Rows set several relations at once to fix the precedence: the mission leader wins over squad
    // and mission mates, and rank 1 turns friends green but leaves an enemy red. Colours are
    // 0xAABBGGRR, so 0xFF0000FF is opaque red.
    const Row rows[] = {
        {"enemy", 2, 0, 0, 5, 0, 0xFF0000FF},
        {"enemy newcomer keeps enemy red", 2, 0, 0, 1, 0, 0xFF0000FF},
        {"friend", 1, 0, 0, 5, 0, 0xFF00FFFF},
        {"squad mate", 1, 0, VEH_IS_SQUAD_MATE, 5, 0, 0xFF00A9FF},
        {"squad mate of rank 1", 1, 0, VEH_IS_SQUAD_MATE, 1, 0, 0xFF00FF00},
        {"mission mate", 1, VEH_IS_MISS_MATE, 0, 5, 0, 0xFFFFFF00},
        {"own mission leader", 1, VEH_IS_MY_MISS_LEADER | VEH_IS_MISS_MATE, VEH_IS_SQUAD_MATE, 5, 0, 0xFFFF00FF},
        {"own mission leader of rank 1", 1, VEH_IS_MY_MISS_LEADER, 0, 1, 0, 0xFF00FF00},
        {"highlighted enemy", 2, 0, 0, 5, VEH_STATUS_HIGHLIGHT, 0xFFBC68F7},
    };
    for (const Row& r : rows) {
        Vehicle v = make(VEH_TYPE_GROUND, r.side, 50);
        v.relations = r.relations;
        // The squad bit lives in markerFlags, while the mission bits live in relations.
        v.markerFlags = r.markerBits;
        v.rank = r.rank;
        v.status = r.status;
        EXPECT_EQ(wmGetMarkerColor(&v), r.colour) << r.name;
    }
    // A floater of the other side still gets the colour of a plain friend.
    Vehicle floater = make(VEH_TYPE_FLOATER, 2, 50);
    EXPECT_EQ(wmGetMarkerColor(&floater), 0xFF00FFFFu);
    float red, green, blue;
    Vehicle squad = make(VEH_TYPE_GROUND, 1, 50);
    squad.markerFlags = VEH_IS_SQUAD_MATE;
    wmGetMarkerColorRGB(&squad, &red, &green, &blue);
    EXPECT_FLOAT_EQ(red, 1.0f);
    EXPECT_FLOAT_EQ(green, 0xA9 / 255.0f);
    EXPECT_FLOAT_EQ(blue, 0.0f);
    // Without a player there is nothing to relate to, so the colour is opaque black and the update
    // still succeeds. A null or untyped vehicle gives -1 even now, so the vehicle is checked
    // before the player.
    persSetPlayerVehicleStandIn(nullptr);
    EXPECT_EQ(wmGetMarkerColor(&squad), 0xFF000000u);
    EXPECT_EQ(wmUpdateVehicleMarker(&squad), 0);
    EXPECT_EQ(wmUpdateVehicleMarker(nullptr), -1);
    Vehicle untyped;
    EXPECT_EQ(wmUpdateVehicleMarker(&untyped), -1);
}

TEST_F(WmTest, TheTagComesOneFrameAfterTheAlphaPassesATenth)
{
    Vehicle v = make(VEH_TYPE_GROUND, 1, 50); // identified, distance alpha 1
    frameAt(v, 500);                          // fade 0.05
    EXPECT_EQ(v.markerFlags & WM_SHOW_TAG, 0);
    // At distance 50 the 100 and 500 bits are both set and the 20 bit is not.
    EXPECT_NE(v.markerFlags & WM_NEAR_100, 0);
    EXPECT_NE(v.markerFlags & WM_NEAR_500, 0);
    EXPECT_EQ(v.markerFlags & WM_NEAR_20, 0);
    frameAt(v, 1500); // fade 0.15: the alpha passes 0.1 now...
    EXPECT_GT(v.markerAlpha, 0.1f);
    EXPECT_EQ(v.markerFlags & WM_SHOW_TAG, 0) << "...but the tag reads the frame before";
    frameAt(v, 1516);
    EXPECT_NE(v.markerFlags & WM_SHOW_TAG, 0);
}

TEST_F(WmTest, LookingAwayFadesOutTwiceAsFastAsLookingAtFadesIn)
{
    Vehicle v = make(VEH_TYPE_GROUND, 1, 0, 200); // level with the eye: 90 degrees off
    v.viewFade = 1.0f;
    // 2500 ms take away 0.5, so a full fade out lasts 5000 ms against 10000 ms for a fade in. The
    // next frame, 7500 ms later, would reach -1.0 and must stop at 0.
    frameAt(v, 2500);
    EXPECT_FLOAT_EQ(v.viewFade, 0.5f);
    frameAt(v, 10000);
    EXPECT_FLOAT_EQ(v.viewFade, 0.0f);
    // A vehicle at the eye has no direction: in view, never NaN.
    Vehicle atEye = make(VEH_TYPE_GROUND, 1, 0);
    frameAt(atEye, 5000);
    EXPECT_FLOAT_EQ(atEye.viewFade, 0.5f);
    EXPECT_FALSE(std::isnan(atEye.markerAlpha));
}

TEST_F(WmTest, AModelMarkerCallbackKeepsOnlyTheProximityBit)
{
    // Static, so the lambda can write it without a capture; -1 shows that the callback never ran.
    static float seenAlpha = -1.0f;
    OBJECT root{};
    root.markerCallback = [](OBJECT*, float alpha) {
        seenAlpha = alpha;
        return true;
    };
    Vehicle v = make(VEH_TYPE_GROUND, 1, 10);
    v.modelRoot = &root;
    v.markerAlpha = 1.0f;
    frameAt(v, 10000);
    EXPECT_FLOAT_EQ(seenAlpha, 1.0f);
    // At distance 10 an ordinary vehicle would lie inside the 100 and 500 ranges as well, yet only
    // the 20 bit may remain.
    EXPECT_EQ(v.markerFlags & WM_MARKER_BITS, WM_NEAR_20);
}

TEST_F(WmTest, FloatersShowTheirTagByTheirStateAndAFloaterPlayerSeesEverything)
{
    Vehicle f = make(VEH_TYPE_FLOATER, 2, 50);
    f.floaterState = 1;
    // The type bit is set beforehand to prove that the update clears it. The tag appears in the
    // very first frame, with no wait for alpha, and no proximity bits come with it.
    f.markerFlags = WM_SHOW_TYPE;
    frameAt(f, 100);
    EXPECT_EQ(f.markerFlags & (WM_SHOW_TAG | WM_SHOW_TYPE | WM_NEAR_100 | WM_NEAR_500), WM_SHOW_TAG);
    player_.type = &types_[VEH_TYPE_FLOATER];
    Vehicle tank = make(VEH_TYPE_GROUND, 2, 3000);
    frameAt(tank, 100);
    // For a ground player, 100 ms and a distance of 3000 would leave the alpha near zero; here it
    // is full at once.
    EXPECT_FLOAT_EQ(tank.markerAlpha, 1.0f);
    EXPECT_TRUE(wmIsIdentified(&tank));
}

TEST_F(WmTest, BlinkingAndIconModes)
{
    Vehicle v;
    gmlpFrameTime = 4000;
    wmSetBlink(&v, 3000);
    // The end time is the frame time plus the duration, 4000 + 3000. A duration of 0 stores 0
    // rather than 4000, and a null vehicle must be tolerated.
    EXPECT_EQ(v.blinkUntil, 7000);
    wmSetBlink(&v, 0);
    EXPECT_EQ(v.blinkUntil, 0);
    wmSetBlink(nullptr, 10);

    // The process id keeps test processes that run side by side out of each other's preferences.
    const std::string dir = ::testing::TempDir() + "wm_prefs_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    appUserDir = dir;
    prefResetForTest();
    ASSERT_TRUE(prefLoad());
    wmSetIconMode(7);
    // An unknown mode is refused and the old one stays.
    EXPECT_EQ(wmGetIconMode(), 0);
    wmSetIconMode(2);
    EXPECT_EQ(wmGetIconMode(), 2);
    EXPECT_EQ(wmCycleIconMode(0), 0); // a release
    EXPECT_EQ(wmGetIconMode(), 2);
    // Starting from 2, the first press wraps to 0. Each step must also reach the stored
    // preference, not just the mode in memory.
    for (int expected : {0, 1, 2}) {
        wmCycleIconMode(1);
        EXPECT_EQ(wmGetIconMode(), expected);
        int32_t stored = -1;
        ASSERT_TRUE(prefGetByIndex(prefFindIndex("app.iconmode"), &stored, true));
        EXPECT_EQ(stored, expected);
    }
    prefResetForTest();
    std::filesystem::remove_all(dir);
}
