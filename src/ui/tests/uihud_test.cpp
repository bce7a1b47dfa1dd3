// The HUD views drawn by the interface's graphics context into a frame buffer object and read
// back: an icon of a set, an image rectangle by texture number, a brigade decal upside down, the
// target's label and its off-screen arrow, and the compass.
// test-libs: vy7_render platform
#include "ui/hcunit.h"
#include "ui/uihud.h"
#include "ui/uikeymap.h"
#include "input/keymapedit.h"
#include "ui/ui_local.h"

#include "core/fs.h"
#include "hud/reticle.h"
#include "render/framebuffer.h"
#include "render/glsl.h"
#include "render/ogl_load.h"
#include "render/tests/ogl_fixture.h"
#include "trel/builder.h"
#include "trel/viewport.h"
#include "weap/decal.h"

#include "ui/ui.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
constexpr int kSize = 256;

struct Rgb {
    uint8_t r, g, b;
};

// A 24-bit bottom-up BMP whose colour comes from f(x, y), y from the bottom.
void writeBmp(const fs::path& path, int w, int h, const std::function<Rgb(int, int)>& f)
{
    const int stride = (w * 3 + 3) / 4 * 4;
    std::string rows(size_t(stride) * h, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb c = f(x, y);
            char* p = &rows[size_t(y) * stride + size_t(x) * 3];
            p[0] = char(c.b);
            p[1] = char(c.g);
            p[2] = char(c.r);
        }
    std::string head(54, '\0');
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            head[at + i] = char(v >> (8 * i));
    };
    head[0] = 'B';
    head[1] = 'M';
    put(2, uint32_t(54 + rows.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    put(22, uint32_t(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, uint32_t(rows.size()), 4);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << head << rows;
}

class HudDrawn : public OglTest {
protected:
    void SetUp() override
    {
        OglTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        dir = fs::temp_directory_path() / ("uihud_" + std::to_string(::getpid()));
        fsSetMode(0);
        fsSetLooseDataDir(dir.string());
        target = new FrameBufferObject;
        target->setAttachment(FrameBufferObject::COLOR0, new RenderBuffer(kSize, kSize, GL_RGBA8));
        ASSERT_TRUE(target->bind());
        ASSERT_TRUE(target->complete());
        viewport = std::make_unique<Trel::Viewport>(uiMakeGraphicsContext(), 0, 0, float(kSize), float(kSize));
        uiSetViewportForTest(viewport.get());
        uiRegisterHudElements();
    }
    void TearDown() override
    {
        uiSetViewportForTest(nullptr);
        viewport.reset();
        fboBindDefault();
        target = nullptr;
        fsSetLooseDataDir("");
        std::error_code ec;
        fs::remove_all(dir, ec);
        OglTest::TearDown();
    }
    int texture(const char* name, const std::function<Rgb(int, int)>& f, int w = 32, int h = 32)
    {
        writeBmp(dir / name, w, h, f);
        return oglLoadTexture(name, 0, 0);
    }
    // Loads the page from markup under the viewport, shown.
    Trel::View* build(const std::string& markup)
    {
        fs::create_directories(dir / "ui/xml");
        std::ofstream(dir / "ui/xml/hudtest.uixml") << "<?xml version=\"1.0\"?>" << markup;
        Trel::SetFileCallbacks(uiHostFiles());
        // The layout's reference size: markup positions stay as written.
        Trel::SetScreenSize(1024, 768, 100);
        return uiLoadView("hudtest", true, true);
    }
    // Adds the view to the viewport, shown.
    template <class V>
    V* add(V* view, float x, float y, float w, float h)
    {
        view->SetFrameDirect(x, y, w, h);
        viewport->AddChild(view);
        view->Show();
        return view;
    }
    // Draws the viewport into the frame buffer and reads it back.
    void frame()
    {
        ASSERT_TRUE(target->bind());
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kSize, 0, kSize, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // As the interface's frame does: the device's bind caches start from nothing bound.
        oglUseNoProgram();
        oglClearTextureUnits(0);
        viewport->Render();
        glFinish();
        pixels.assign(size_t(kSize) * kSize * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    Rgb at(int x, int y) const
    {
        const uint8_t* p = &pixels[(size_t(y) * kSize + size_t(x)) * 4];
        return Rgb{p[0], p[1], p[2]};
    }
    // Pixels of the rectangle (x0, y0) to (x1, y1) (exclusive) that f accepts.
    int count(int x0, int y0, int x1, int y1, const std::function<bool(Rgb)>& f) const
    {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(kSize, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(kSize, x1); ++x)
                n += f(at(x, y));
        return n;
    }
    static bool red(Rgb c) { return c.r > 160 && c.g < 90 && c.b < 90; }
    static bool green(Rgb c) { return c.g > 160 && c.r < 90 && c.b < 90; }
    static bool blue(Rgb c) { return c.b > 160 && c.r < 90 && c.g < 90; }
    static bool lit(Rgb c) { return c.r > 60 || c.g > 60 || c.b > 60; }

    fs::path dir;
    RefPtr<FrameBufferObject> target;
    std::unique_ptr<Trel::Viewport> viewport;
    std::vector<uint8_t> pixels;
};

TEST_F(HudDrawn, AnIconIsItsRectangleOfTheSet)
{
    PersIconSet set;
    set.texture = texture("icons.bmp", [](int x, int) { return x < 16 ? Rgb{230, 0, 0} : Rgb{0, 0, 230}; });
    ASSERT_GE(set.texture, 0);
    set.rectangles = {{0, 0, 0.5f, 1}, {0.5f, 0, 1, 1}};
    PersIconSet* slot = &set;
    auto* icon = add(new DrawIconView(&slot, 1), 20, 20, 40, 40);
    frame();
    EXPECT_EQ(count(20, 20, 60, 60, blue), 1600) << "the second icon fills the frame";
    EXPECT_EQ(count(20, 20, 60, 60, red), 0);
    icon->SetIcon(0);
    frame();
    EXPECT_EQ(count(22, 22, 58, 58, red), 36 * 36);
    icon->SetIcon(5); // past the set: the base view only
    frame();
    EXPECT_EQ(count(0, 0, kSize, kSize, lit), 0);
    slot = nullptr; // the set freed: nothing drawn
    icon->SetIcon(0);
    frame();
    EXPECT_EQ(count(0, 0, kSize, kSize, lit), 0);
    icon->Close();
}

TEST_F(HudDrawn, ImageRectanglesByTextureNumberAndTheDecalUpsideDown)
{
    // Textures until one has the number 12; its lower half green, its upper half red.
    int twelve = -1;
    for (int i = 0; i < 40 && twelve < 0; ++i) {
        const std::string name = "fill" + std::to_string(i) + ".bmp";
        const int t = texture(name.c_str(), [](int, int y) { return y < 2 ? Rgb{0, 220, 0} : Rgb{220, 0, 0}; });
        if (t == 12)
            twelve = t;
    }
    ASSERT_EQ(twelve, 12);
    // A ground unit of brigade "7th": its marking is the atlas cell (0, 0), an eighth each way.
    auto* unit = new HCUnit(77, 3);
    unit->branch = 1;
    std::snprintf(unit->name, sizeof unit->name, "GV_7th");
    hcunitRegister(unit);
    decalBrigadeTable()["7th"] = decalBrigadeRecord{"7th", {{2, 12, 0, 0}}};
    Trel::View* page = build(R"(<view id="p" x="0" y="0" width="256" height="256">
        <imageuv id="uv" x="10" y="10" width="40" height="40" src="nosuch.bmp" texid="12" u1="0" v1="0" u2="0.125" v2="0.125"/>
        <brigadedecal id="decal" x="100" y="10" width="40" height="40" brigadeid="77"/>
        <brigadedecal id="nounit" x="160" y="10" width="40" height="40" brigadeid="78"/>
        <imageuv id="none" x="200" y="100" width="40" height="40"/>
      </view>)");
    ASSERT_NE(page, nullptr);
    frame();
    // The same rectangle of the same texture, the decal's v exchanged: its rows come mirrored.
    EXPECT_GT(count(10, 10, 50, 50, green), 600);
    EXPECT_GT(count(10, 10, 50, 50, red), 600);
    for (int y : {12, 47}) {
        const Rgb image = at(30, y), decal = at(120, 10 + 49 - y);
        EXPECT_EQ(green(image), green(decal)) << y;
        EXPECT_EQ(red(image), red(decal)) << y;
    }
    EXPECT_NE(green(at(30, 12)), green(at(120, 12))) << "upside down";
    EXPECT_EQ(count(160, 10, 200, 50, lit), 0) << "no such unit: empty";
    EXPECT_EQ(count(200, 100, 240, 140, lit), 0) << "no texture: nothing";
    page->Close();
    hcunitClear();
}

// The label box sits above the projected point; the arrow at the centre points to a target off
// the screen, or away from one behind the camera, and is left out within 100 px in front.
TEST_F(HudDrawn, TargetLabelAndArrow)
{
    Trel::ImageRef arrow;
    arrow.texture = texture("arrow.bmp", [](int, int) { return Rgb{255, 255, 255}; });
    ASSERT_GE(arrow.texture, 0);
    auto* view = add(new TargetView(), 0, 0, kSize, kSize);
    view->SetName("wp");
    view->SetBackgroundColor(0, 0, 1, 1);
    view->SetBorderColor(0, 0, 1, 1);
    view->SetTextColor(1, 1, 1, 1);
    view->arrowImage = arrow;
    view->targetSize = 20;
    const auto arrowTint = [](Rgb c) { return c.r > 100 && c.g > 140 && c.b > 120 && c.g > c.r; };

    view->px = 60;
    view->py = 60;
    view->depth = 0.5;
    frame();
    EXPECT_GT(count(40, 80, 81, 110, blue), 100) << "the box above the point";
    EXPECT_EQ(count(0, 0, kSize, 55, blue), 0) << "nothing below the point";
    EXPECT_GT(count(113, 113, 143, 143, arrowTint), 300) << "far from the centre: the arrow";

    view->px = 128 + 60; // within 100 px of the centre, in front
    view->py = 128;
    frame();
    EXPECT_EQ(count(113, 113, 143, 143, arrowTint), 0);

    view->px = 128 + 10; // behind the camera, near the centre: the arrow all the same
    view->depth = 1.5;
    frame();
    EXPECT_GT(count(113, 113, 143, 143, arrowTint), 300);
    EXPECT_EQ(count(0, 0, kSize, kSize, blue), 0) << "no label behind the camera";

    // A larger target lifts the box by as much.
    const auto top = [&] {
        int y = -1;
        for (int row = 0; row < kSize; ++row)
            if (count(0, row, kSize, row + 1, blue) > 0)
                y = row;
        return y;
    };
    view->px = 60;
    view->py = 60;
    view->depth = 0.5;
    frame();
    const int low = top();
    view->targetSize = 60;
    frame();
    EXPECT_GT(low, 80);
    EXPECT_NEAR(top() - low, 40, 1);
    view->Close();
}

TEST_F(HudDrawn, TheCompassShowsNorthUpWhileTheCameraLooksNorth)
{
    auto* compass = add(new CompassView(), 64, 64, 64, 64);
    compass->image.texture = texture("compass.bmp", [](int x, int y) {
        return y >= 16 && x >= 12 && x < 20 ? Rgb{230, 0, 0} : Rgb{0, 0, 230};
    });
    ASSERT_GE(compass->image.texture, 0);
    frame();
    EXPECT_GT(count(88, 100, 104, 128, red), 300) << "the needle points up";
    EXPECT_EQ(count(64, 64, 128, 92, red), 0);
    compass->Close();
}

// The response curve from (minimum, 0) to (maximum, top) through the centre handle, the red
// centre square and the two green bars.
TEST_F(HudDrawn, TheCalibrationCurveAndItsHandles)
{
    vy7KeymapInit(0); // the editable calibration set
    auto* view = add(new JoystickCalibView(), 0, 0, 200, 100);
    view->SetValue(Trel::Value::fromString("joystick1axisy"));
    imapSetControlCalibration(view->Code(), 0.1f, 0.9f, 0.5f, 0.5f);
    frame();
    const auto white = [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    EXPECT_GT(count(18, 0, 23, 100, green), 300) << "the minimum's bar";
    EXPECT_GT(count(178, 0, 183, 100, green), 300) << "the maximum's bar";
    EXPECT_GT(count(95, 45, 106, 56, red), 80) << "the centre";
    EXPECT_GT(count(150, 85, 176, 100, white), 0) << "the curve reaches the top at the maximum";
    EXPECT_GT(count(24, 0, 50, 15, white), 0) << "and starts at the bottom at the minimum";
    view->Close();
    vy7KeymapKill();
}

TEST(HudMath, TheApproximateRootHalvesTheExponent)
{
    EXPECT_FLOAT_EQ(uiApproxSqrt(1), 1);
    EXPECT_FLOAT_EQ(uiApproxSqrt(4), 2);
    EXPECT_FLOAT_EQ(uiApproxSqrt(16), 4);
    EXPECT_NEAR(uiApproxSqrt(10000), 100, 8);
    EXPECT_GT(uiApproxSqrt(10201), uiApproxSqrt(10000));
}

} // namespace
