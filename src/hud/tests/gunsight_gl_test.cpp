// The gunsight drawn through the device on both paths, read back from the window: black reticle
// lines where the file puts them on a white view.
#include "hud/ezstation.h"
#include "hud/gunsight.h"
#include "hud/reticle.h"

#include "../../render/tests/ogl_fixture.h"

#include "core/fs.h"
#include "character/fpweapon.h"
#include "fps/fpsarms.h"
#include "fps/fpsstate.h"
#include "ml/ezkinds.h"
#include "ml/mlmodel.h"
#include "ui/uihud.h"
#include "../../../tests/fakes/player_vehicle.h"
#include "ml/ezfile.h"
#include "ml/ezmanager.h"
#include "render/ogl_shader.h"
#include "render/shader_session.h"
#include "trel/builder.h"
#include "trel/view.h"
#include "trel/viewport.h"
#include "ui/ui.h"
#include "ui/ui_local.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs each test once per device path; the parameter is true for the legacy profile and false for
// the core one. SetUp leaves a cleared white 64 x 48 window with a known projection, so a test can
// work out which pixel a mil position lands on.
class GunsightPixels : public OglTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        // The profile has to be chosen before the base class sets up, and TearDown puts it back to
        // legacy only after the base class has finished.
        oglSetLegacyProfile(GetParam());
        OglTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it is
        // checked here before any device call is made.
        if (HasFatalFailure() || IsSkipped())
            return;
        fsSetMode(0);
        fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/fx");
        ::testing::internal::CaptureStderr();
        if (!GetParam())
            oglLoadShaders(); // as the client's start-up does on the core path
        persGunsightLoadTextures(); // no pictures here: logged, the materials are made anyway
        ::testing::internal::GetCapturedStderr();
        // 64 x 48 at 90 degrees: one mil is 1/1000 of the half width across, 1/750 of the half height.
        oglSetPerspective(90.0f, 1.0f, 10000.0f);
        const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        oglSetViewMatrix(id);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when there may be no device to free
        // textures and shaders on.
        if (oglIsDeviceUp()) {
            persGunsightFreeTextures();
            oglKillShaders();
        }
        fsSetLooseDataDir("");
        OglTest::TearDown();
        oglSetLegacyProfile(true);
    }
    // Tests the three low bytes and ignores the top one. Values from 64 to 192 are neither dark
    // nor light, so a half-blended pixel fails both checks.
    static bool dark(uint32_t c) { return (c & 0xFF) < 64 && ((c >> 8) & 0xFF) < 64 && ((c >> 16) & 0xFF) < 64; }
    static bool light(uint32_t c) { return (c & 0xFF) > 192 && ((c >> 8) & 0xFF) > 192 && ((c >> 16) & 0xFF) > 192; }
};

TEST_P(GunsightPixels, ReticleLinesAreBlackWhereTheFilePutsThem)
{
    // 15.625 mils up is the middle of row 24 (half a row of the 48 rows' 1500 mils).
    const std::string text = "thinline -500 15.625 500 15.625\n" // across row 24, x 16 .. 48
                             "thickline 250 -250 250 250 20\n" // a band at x 40, rows 16 .. 32
                             "triangle -700 300 -600 300 -650 360\n";
    GUNSIGHT* r = persGunsightRecord(0);
    // The record is fetched by index rather than owned by the test, so it is emptied before
    // loading and again at the end to keep lines from leaking between tests.
    persGunsightReset(r);
    ::testing::internal::CaptureStderr();
    persGunsightLoadText(r, "pixels.gs", text.data(), int(text.size()));
    ::testing::internal::GetCapturedStderr();
    persGunsightBeginFrame();
    ASSERT_EQ(persGunsightDraw(0), 1);
    EXPECT_TRUE(dark(pixel(32, 24))) << std::hex << pixel(32, 24);
    EXPECT_TRUE(dark(pixel(20, 24))) << std::hex << pixel(20, 24);
    // Column 8 is (8 - 32) / 0.032 = -750 mils, left of the line's end at -500; column 56 is its
    // mirror image at 750.
    EXPECT_TRUE(light(pixel(8, 24))) << "beyond the line's end";
    EXPECT_TRUE(light(pixel(56, 24)));
    EXPECT_TRUE(light(pixel(32, 40))) << "off the line";
    EXPECT_TRUE(dark(pixel(40, 28))) << std::hex << pixel(40, 28);
    EXPECT_TRUE(dark(pixel(40, 20)));
    // Row 44 is (44 - 24) / 0.032 = 625 mils up, well past the band's top at 250.
    EXPECT_TRUE(light(pixel(40, 44))) << "above the band's end";
    EXPECT_TRUE(light(pixel(48, 28)));
    // The pass leaves the matrices as it found them.
    const float* view = oglGetViewMatrix();
    EXPECT_EQ(view[0], 1);
    EXPECT_EQ(view[14], 0);
    persGunsightReset(r);
}

// A 4 x 4 24-bit picture, rows bottom first.
void writeBmp(const std::filesystem::path& path)
{
    // The size is 54 header bytes plus four rows of 12. Four pixels of three bytes fill a multiple
    // of four, so the rows need no padding. The 0x80 fill makes the picture grey, but it also
    // covers the header, so each header byte must be overwritten below.
    std::vector<uint8_t> f(54 + 4 * 12, 0x80);
    // Stores the value low byte first, as the BMP format requires, whatever the byte order of the
    // host.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, uint32_t(f.size()));
    put32(6, 0);
    put32(10, 54);
    put32(14, 40);
    put32(18, 4);
    // A positive height marks the rows as stored bottom first.
    put32(22, 4);
    f[26] = 1;
    f[27] = 0;
    f[28] = 24;
    f[29] = 0;
    // Clears the remaining header fields, which would otherwise keep the 0x80 fill; offset 34 is
    // then set to the pixel data size, 4 x 12 = 48.
    for (size_t at : {30u, 34u, 38u, 42u, 46u, 50u})
        put32(at, 0);
    put32(34, 48);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
}

// The draw hook is a plain function with no context argument, so the corners it receives go into
// this global. A test must clear it before installing the hook.
std::vector<std::vector<Vec3f>> g_reticleDraws;
void recordReticle(const RETICLE*, int, const Vec3f c[4], uint32_t) { g_reticleDraws.push_back({c[0], c[1], c[2], c[3]}); }

TEST_P(GunsightPixels, ReticleIconsOnTheScreen)
{
    // The process id keeps test processes running at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("reticle_gl_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "icons");
    writeBmp(dir / "icons" / "marks.bmp");
    std::ofstream(dir / "icons" / "marks.uv") << "0 0 0.5 0.5\n0.5 0.5 1 1\n";
    fsSetLooseDataDir(dir.string());
    // The owner frees the reticle even when an ASSERT below leaves the test early.
    std::unique_ptr<RETICLE, void (*)(RETICLE*)> held(persReticleLoad("icons/marks"), persReticleFree);
    RETICLE* r = held.get();
    // The files are needed only while loading, so the data directory is switched back and the
    // temporary one removed before the first ASSERT can return.
    fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/fx");
    std::filesystem::remove_all(dir);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->count(), 2);
    ASSERT_GE(persReticleGetTexture(r), 0);
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    persReticleGetRect(r, 1, &u0, &v0, &u1, &v1);
    EXPECT_EQ(u0, 0.5f);
    EXPECT_EQ(v1, 1.0f);
    persReticleGetRect(r, 2, &u0, &v0, &u1, &v1);
    EXPECT_EQ(u0 + v0 + u1 + v1, 0) << "the index at the count";
    g_reticleDraws.clear();
    persReticleSetDrawHook(recordReticle);
    const float rect[4] = {0, 0, 32, 24}; // the top-left quarter
    persReticleDrawRect(r, 0, rect, 0xffffffffu);
    // In clip space the left edge is 48 / 32 - 1 = 0.5 and the top edge 1 - 2 * 32 / 48 = -1/3;
    // adding 16 pixels reaches 1 and -1, the window's corner.
    persReticleDraw(r, 1, 48.0f, 32.0f); // 16 x 16 at the bottom right corner
    persReticleDraw(r, 2, 0.0f, 0.0f);   // out of range: nothing
    persReticleSetDrawHook(nullptr);
    // Three draws were asked for, but the one with index 2, equal to the count, must not reach the
    // hook.
    ASSERT_EQ(g_reticleDraws.size(), 2u);
    const auto& q = g_reticleDraws[0]; // bottom-left, top-left, top-right, bottom-right
    EXPECT_FLOAT_EQ(q[0].x, -1);
    EXPECT_FLOAT_EQ(q[0].y, 0);
    EXPECT_FLOAT_EQ(q[2].x, 0);
    EXPECT_FLOAT_EQ(q[2].y, 1);
    const auto& k = g_reticleDraws[1];
    EXPECT_FLOAT_EQ(k[0].x, 0.5f);
    EXPECT_FLOAT_EQ(k[0].y, -1);
    EXPECT_FLOAT_EQ(k[2].x, 1);
    EXPECT_NEAR(k[2].y, -1 + 2 * 16.0f / 48, 1e-6);
    EXPECT_EQ(oglGetViewMatrix()[0], 1) << "the matrices come back";
}

INSTANTIATE_TEST_SUITE_P(BothPaths, GunsightPixels, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Legacy" : "Core"; });

} // namespace

// ---------------------------------------------------------------- aim stations' reticle views

// The simplified vehicle's current position names the view its aim stations load; each load is
// renamed "reticle%d" so that leaving the position finds and closes it.
class ReticleView : public OglTest {
protected:
    void SetUp() override
    {
        OglTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        dir = std::filesystem::temp_directory_path() / ("reticleview_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "ui/xml");
        // The view's id, aim, differs from the file name, aimview, so a test can tell renaming
        // from keeping either name.
        std::ofstream(dir / "ui/xml/aimview.uixml")
            << R"(<?xml version="1.0"?><view id="aim" x="0" y="0" width="32" height="32"/>)";
        fsSetMode(0);
        fsSetLooseDataDir(dir.string());
        Trel::SetFileCallbacks(uiHostFiles());
        Trel::SetScreenSize(256, 256, 100);
        viewport = std::make_unique<Trel::Viewport>(uiMakeGraphicsContext(), 0, 0, 256.0f, 256.0f);
        // The UI gets a bare pointer while the fixture keeps ownership, so TearDown withdraws it
        // before destroying the viewport.
        uiSetViewportForTest(viewport.get());
        manager.positions.resize(1);
        ezSetCurrentManager(&manager);
    }
    void TearDown() override
    {
        ezSetCurrentManager(nullptr);
        uiSetViewportForTest(nullptr);
        viewport.reset();
        fsSetLooseDataDir("");
        // With an error code, a failed removal does not throw and the base TearDown still runs.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        OglTest::TearDown();
    }
    std::filesystem::path dir;
    std::unique_ptr<Trel::Viewport> viewport;
    EZManager manager;
};

TEST_F(ReticleView, TheCurrentPositionsViewIsLoadedAndNamedPerStation)
{
    EXPECT_EQ(ezLoadReticleView(0), nullptr) << "the position names no view";
    EXPECT_EQ(uiFindView("reticle0"), nullptr);
    manager.positions[0].reticleView = "aimview";
    EZView position;
    position.viewKind = 0; // a view point: no camera of its own
    position.reticles.resize(2);
    position.reticles[1].crewPosition = 1;
    // The view name comes from the current manager's position 0, not from the local object, which
    // supplies only the stations. Their crewPosition values 0 and 1 become the number in each
    // name.
    EXPECT_EQ(ezPositionEnter(&position), 1);
    Trel::View* first = uiFindView("reticle0");
    Trel::View* second = uiFindView("reticle1");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second) << "one view per station";
    EXPECT_EQ(uiFindView("aim"), nullptr) << "renamed, not kept under the file's name";
    manager.positions[0].reticleView = "missing";
    EXPECT_EQ(ezLoadReticleView(5), nullptr);
    EXPECT_EQ(uiFindView("reticle5"), nullptr);
    first->Close();
    second->Close();
    EXPECT_EQ(ezPositionEnter(nullptr), 1);

    // Each station's view carries its turret number.
    manager.positions[0].reticleView = "aimview";
    EZView view;
    view.viewKind = 0;
    view.reticles.resize(1);
    // One station at index 0 with crewPosition 3 shows that the name follows the crew position and
    // not the index.
    view.reticles[0].crewPosition = 3;
    EXPECT_EQ(ezPositionEnter(&view), 1);
    ASSERT_NE(uiFindView("reticle3"), nullptr);
    EXPECT_EQ(ezPositionLeave(&view), 1); // closes it
}

// The infantryman's simplified reticle: the view stored for the weapon kind in hand, shown while
// he stands ready, anchored 50 m out along the weapon and gone while he lies prone.
TEST_F(ReticleView, TheTroopersReticleFollowsTheWeaponInHand)
{
    // Has to come before the view file is loaded: its root is a target element, and the cast to
    // TargetView below depends on that type being known.
    uiRegisterHudElements();
    std::ofstream(dir / "ui/xml/trooperret.uixml")
        << R"(<?xml version="1.0"?><target id="ret" x="0" y="0" width="64" height="64">)"
        << R"(<view id="mark" x="0" y="0" width="20" height="20"/></target>)";
    FakePlayerVehicle soldier{VEH_TYPE_PERSON};
    soldier.vehicle.stateFlags = VEH_STATE_IN_USE;
    VehicleModelData* d = soldier.own();
    // With an identity body matrix, the weapon's offset adds directly to the soldier's position,
    // which makes the expected gun point below a simple sum.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            d->bodyToWorld[i][j] = i == j ? 1.0f : 0.0f;
    d->worldState.position[0] = 1000, d->worldState.position[1] = 2000, d->worldState.position[2] = 30;
    uiSetInGameStandIn(true);
    // This is a reference to shared state, as is the weapon data below, so the fields changed here
    // are saved first and restored at the end.
    FPSState& s = fpFPSGetState();
    const auto slot = s.currentSlot, inHand = s.weaponInHand;
    const auto slotWeapon = s.slotWeapons[0];
    const auto flags = s.stateFlags;
    s.currentSlot = 0;
    s.slotWeapons[0] = KAR98K;
    s.weaponInHand = KAR98K;
    s.stateFlags = 0;
    const int savedKind = fpWeaponData(KAR98K)->weaponType;
    fpWeaponData(KAR98K)->weaponType = FPS_WEAPONTYPE_RIFLE;

    EZTrooper trooper(&soldier.vehicle);
    // Only the rifle kind gets a view, which the last update relies on when the kind becomes SMG.
    trooper.reticleViews["rifle"] = "trooperret";
    trooper.update();
    EXPECT_EQ(trooper.weaponKind, FPS_WEAPONTYPE_RIFLE);
    EXPECT_EQ(trooper.reticleShown, 1);
    auto* view = dynamic_cast<TargetView*>(uiFindView("camera_reticle"));
    ASSERT_NE(view, nullptr) << "loaded under the reticle's own name";
    ASSERT_EQ(view->CountChildren(), 1);
    EXPECT_GT(trooper.reticleSize, 0) << "the mark's width";
    EXPECT_FLOAT_EQ(view->ChildAt(0)->Width(), trooper.reticleSize) << "no spread yet";
    // The anchor lies 50 m from the weapon's point, in the world.
    float m[16];
    ASSERT_TRUE(fpFPSComputeWeaponMatrices(m));
    // Elements 12 to 14 hold the weapon's offset and elements 4 to 6 the direction it points, so
    // the expected anchor is the gun point plus 50 times that direction.
    const double gun[3] = {1000 + m[12], 2000 + m[13], 30 + m[14]};
    EXPECT_NEAR(std::hypot(view->tx - gun[0], view->ty - gun[1], view->tz - gun[2]), 50, 1e-3);
    EXPECT_NEAR(view->tx - gun[0], 50 * m[4], 1e-3);
    EXPECT_NEAR(view->ty - gun[1], 50 * m[5], 1e-3);

    s.stateFlags = FPS_STATE_PRONE;
    trooper.update();
    EXPECT_EQ(trooper.reticleShown, 0) << "prone: no reticle";
    // A weapon kind with no view of its own shows none.
    s.stateFlags = 0;
    // Changing the kind in the weapon's data, with the same weapon still in hand, shows that
    // update reads the kind afresh.
    fpWeaponData(KAR98K)->weaponType = FPS_WEAPONTYPE_SMG;
    trooper.update();
    EXPECT_EQ(trooper.weaponKind, FPS_WEAPONTYPE_SMG);
    EXPECT_EQ(trooper.reticleShown, 0);

    fpWeaponData(KAR98K)->weaponType = savedKind;
    s.currentSlot = slot, s.weaponInHand = inHand, s.slotWeapons[0] = slotWeapon, s.stateFlags = flags;
    uiSetInGameStandIn(false);
    // The view may still exist though its reticle is not shown, so it is closed here, before
    // TearDown takes the viewport away.
    if (Trel::View* v = uiFindView("camera_reticle"))
        v->Close();
}
