// The screen tint of a view that slipped inside the terrain, drawn through the device and read
// back: with the client's own overlay settings the whole view goes black when ground lies under
// the eye and nothing over it, and stays as it was when nothing is under it.
#include "../../../tests/fakes/player_vehicle.h"
#include "../../render/tests/ogl_fixture.h"

#include "app/camsettings.h"
#include "core/fs.h"
#include "fx/fxmgr.h"
#include "hud/pers.h"
#include "hud/perscrew.h"
#include "net/netjournal.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "core/world.h"

#include <cstring>
#include <string>

namespace {

class ScreenTint : public OglTest {
protected:
    void SetUp() override
    {
        OglTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(obmainInit());
        trncdInit();
        netJournalClear();
        worldSetOrigin(Vec3d{0, 0, 0});
        oglSetPerspective(90.0f, 1.0f, 10000.0f);
        const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        oglSetViewMatrix(id);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override
    {
        if (oglIsDeviceUp()) {
            trncdKill();
            obmainKill();
        }
        OglTest::TearDown();
    }
    // A flat ground quad of 200 m around (x, y) at render-frame height z (z grows downwards).
    static OBJECT* ground(float x, float y, float z)
    {
        OBJECT* o = obCreateMeshObject("ground", 4, 2);
        o->flags = OBJECT_VISIBLE;
        const float v[4][3] = {{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}};
        for (int i = 0; i < 4; ++i)
            std::memcpy(o->baseVertices[i].pos, v[i], sizeof v[i]);
        const uint16_t f[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(o->indices, f, sizeof f);
        o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1.0f;
        o->matrix[12] = x;
        o->matrix[13] = y;
        o->matrix[14] = z;
        return o;
    }
    int darkPixels() const
    {
        int n = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const uint32_t c = pixel(x, y);
                n += (c & 0xFF) < 32 && ((c >> 8) & 0xFF) < 32 && ((c >> 16) & 0xFF) < 32;
            }
        return n;
    }
};

TEST_F(ScreenTint, GroundUnderTheEyeAloneBlacksOutTheWholeView)
{
    FakePlayerVehicle tank(VEH_TYPE_GROUND);
    Vec3f eye{}, angles{};
    persGetEyePosition(&eye, &angles);
    // No ground yet: nothing is drawn.
    persDrawScreenTint();
    EXPECT_EQ(darkPixels(), 0);
    // Ground 50 m below the eye (render frame: the eye at minus the offset, z down).
    trncdAddTerrainObject(ground(-eye.x, -eye.y, -eye.z + 50), 0, 0, 1, 0);
    persDrawScreenTint();
    EXPECT_EQ(darkPixels(), width_ * height_) << "the view is black from edge to edge";
}

TEST_F(ScreenTint, TheFreeCameraSeesThroughTheGround)
{
    FakePlayerVehicle tank(VEH_TYPE_GROUND);
    Vec3f eye{}, angles{};
    persGetEyePosition(&eye, &angles);
    trncdAddTerrainObject(ground(-eye.x, -eye.y, -eye.z + 50), 0, 0, 1, 0);
    appFreeCamera = true;
    persDrawScreenTint();
    appFreeCamera = false;
    EXPECT_EQ(darkPixels(), 0);
}

TEST_F(ScreenTint, ABlackedOutCrewSeesTheViewGoDark)
{
    fsSetMode(0);
    fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/fx");
    ASSERT_EQ(fxMiscInit(), 1);
    oglSetViewport(0, 0, width_, height_);
    // Pixels of the white view under black at 80 % alpha (a full blackout).
    auto dimmed = [&] {
        int n = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const int r = int(pixel(x, y) & 0xFF);
                n += r > 40 && r < 62;
            }
        return n;
    };
    FakePlayerVehicle tank(VEH_TYPE_GROUND);
    persSetExternalViewStandIn(false);
    persResetCrewConditions();
    persUpdateCrewConditions();
    persDrawScreenTint();
    EXPECT_EQ(dimmed(), 0) << "an awake crew sees";
    persKillCrew();
    persUpdateCrewConditions();
    ASSERT_GT(persGetBlackout(), 0.99f);
    persDrawScreenTint();
    EXPECT_EQ(dimmed(), width_ * height_) << "a crew out cold sees the whole view go dark";
    // Seen from outside, the view stays as it was.
    glClear(GL_COLOR_BUFFER_BIT);
    persSetExternalViewStandIn(true);
    persDrawScreenTint();
    persSetExternalViewStandIn(false);
    EXPECT_EQ(dimmed(), 0);
    persResetCrewConditions();
    fxMiscKill();
    fsSetLooseDataDir("");
}

} // namespace
