// Widget and drawer looks rendered by the GL context into a frame buffer object (colour plus
// 8 stencil bits) and read back.
// test-libs: trel_ui
#include "trel/builder.h"
#include "trel/control.h"
#include "trel/drawer.h"
#include "trel/tests/gl_env.h"
#include "trel/viewport.h"
#include "trel/widgets.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using namespace Trel;
using namespace trel_test;

namespace {

// Side of the square frame buffer, also used for the projection and the root viewport, so one view
// unit is one pixel and `at()` takes root view coordinates unchanged.
constexpr int kSize = 128;

// Texture names by image name, kept for the life of the process, so tests after the first reuse
// them instead of uploading again. The ids stay usable only while the context that made them
// exists.
std::map<std::string, GLuint>& textures()
{
    static std::map<std::string, GLuint> t;
    return t;
}

// A texture of w x 1 texels, RGBA bytes given.
GLuint texture(const std::string& name, std::initializer_list<uint8_t> rgba)
{
    auto& t = textures();
    // The name alone is the key: on a later call with a known name the texels passed in are
    // ignored.
    if (t.count(name))
        return t[name];
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    std::vector<uint8_t> texels(rgba);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The width comes from the byte count: 4 bytes give a 1 x 1 texture, the 8 bytes of "half"
    // give 2 x 1.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(texels.size() / 4), 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels.data());
    // There are no mipmaps, so the default minifying filter would leave the texture incomplete.
    // Nearest also keeps the two texels of "half" from blending, so its alpha is either full or
    // zero.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t[name] = id;
}

// Maps the four names used by the tests to textures. Any other name returns the ref as
// constructed, without creating a texture.
ImageRef image(const std::string& name)
{
    ImageRef ref;
    if (name == "red")
        ref.texture = int(texture(name, {255, 0, 0, 255}));
    else if (name == "green")
        ref.texture = int(texture(name, {0, 255, 0, 255}));
    else if (name == "blue")
        ref.texture = int(texture(name, {0, 0, 255, 255}));
    else if (name == "half") // left texel opaque, right texel see-through
        ref.texture = int(texture(name, {255, 255, 255, 255, 0, 0, 0, 0}));
    return ref;
}

// The factory's image callback: style values such as "red" reach `image()` through it. The last
// argument is ignored.
ImageRef* lookup(ImageRef* out, const char* name, int)
{
    *out = image(name);
    return out;
}

// Fixture for pixel tests. `SetUp` binds a frame buffer and fixes the GL state, `add()` puts views
// into the root, `style()` gives them a drawer, `render()` paints the tree from a cleared buffer
// and `at()` reads one pixel back as a colour code.
class WidgetLooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to stay ahead of the first GL call, since everything below needs a current context.
        TREL_REQUIRE_GL();
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(2, rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
        glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Puts the origin at the lower left with y upwards, the same way `glReadPixels` counts.
        glOrtho(0, kSize, 0, kSize, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Set explicitly, so that a picture does not depend on state an earlier test left on the
        // context.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        for (int i = 0; i < 4; ++i)
            glDisable(GL_CLIP_PLANE0 + i);
        glClearColor(0, 0, 0, 1);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        auto* gc = new GLGraphicsContext();
        // The refs made by `image()` hold plain GL texture names, so this mode is chosen before
        // anything is drawn.
        gc->SetTextureNameMode(1);
        vp = std::make_unique<Viewport>(gc, 0, 0, kSize, kSize);
        factory = std::make_unique<CSSViewDrawerFactory>(vp.get(), lookup);
    }
    void TearDown() override
    {
        // Comes before the early return and before the frame buffer goes, so the views are
        // destroyed while their GL objects can still be reached.
        vp.reset();
        if (!trel_test::glEnvUp())
            return;
        // The stencil test turns this on; switching it off here covers a test that ends early.
        glDisable(GL_ALPHA_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(2, rb);
        glDeleteFramebuffers(1, &fbo);
    }
    // Places and shows the view before attaching it. Without a parent it goes to the root; x and y
    // are relative to the parent. The tree takes the view over, so tests don't delete it.
    template <class T>
    T* add(T* v, float x, float y, float w, float h, View* parent = nullptr)
    {
        v->MoveTo(x, y);
        v->ResizeTo(w, h);
        v->Show();
        EXPECT_EQ((parent ? parent : vp.get())->AddChild(v), 0);
        return v;
    }
    CSSViewDrawer* style(View* v)
    {
        v->ApplyDrawer(factory.get(), nullptr);
        // Factors of 1 let the tests read a style length of "10" as 10 pixels.
        v->SetLayoutFactors(1, 1, 1, 1);
        return dynamic_cast<CSSViewDrawer*>(v->Drawer());
    }
    // Packs a pixel into bits: 1 for red, 2 for green, 4 for blue, each set above 128. Greys
    // therefore read as black or white: 0.6 is stored as 153 and gives all three bits, 7. Alpha is
    // not looked at.
    int at(int x, int y)
    {
        uint8_t rgba[4] = {};
        glFinish();
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return (rgba[0] > 128 ? 1 : 0) | (rgba[1] > 128 ? 2 : 0) | (rgba[2] > 128 ? 4 : 0);
    }
    // Clears colour and stencil first, so nothing from the previous picture remains. A test that
    // needs the old pixels calls `vp->Render()` itself.
    void render()
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        vp->Render();
    }

    GLuint fbo = 0, rb[2] = {0, 0};
    std::unique_ptr<Viewport> vp;
    std::unique_ptr<CSSViewDrawerFactory> factory;
};

TEST_F(WidgetLooks, NineSliceBorderPutsCornersEdgesAndFill)
{
    // Covers x 10 to 70 and y 10 to 50. With a border of 10, the upper-right corner piece spans 60
    // to 70 by 40 to 50, which holds (67, 47).
    auto* v = add(new View(), 10, 10, 60, 40);
    CSSViewDrawer* d = style(v);
    d->SetStyleProperty("border-width", "10");
    d->SetStyleProperty("border-height", "10");
    d->SetStyleProperty("border-corner", "red");
    d->SetStyleProperty("border-sides", "green");
    d->SetStyleProperty("background-color", "#0000ff");
    ASSERT_TRUE(d->Active());
    render();
    EXPECT_EQ(at(12, 12), RED) << "lower-left corner";
    EXPECT_EQ(at(67, 47), RED) << "upper-right corner";
    EXPECT_EQ(at(40, 12), GREEN) << "bottom edge";
    EXPECT_EQ(at(12, 30), GREEN) << "left edge";
    EXPECT_EQ(at(67, 30), GREEN) << "right edge";
    EXPECT_EQ(at(40, 30), BLUE) << "the fill stays inside the frame";
    EXPECT_EQ(at(75, 30), BLACK);
}

TEST_F(WidgetLooks, PointShadowReachesOutToThePoint)
{
    auto* parent = add(new View(), 0, 0, kSize, kSize);
    auto* child = add(new View(), 60, 60, 20, 20, parent);
    CSSViewDrawer* d = style(child);
    d->SetStyleProperty("shadow-type", "point");
    d->SetStyleProperty("shadow-color", "#00ff00ff");
    // The point is in the parent's coordinates, which match the root's here. From (20, 70) the
    // bubble widens to the child's left edge, y 60 to 80 at x 60. At x 45 it covers 63.75 to
    // 76.25, so y 70 is inside and 62 is not.
    d->SetShadowX(20);
    d->SetShadowY(70);
    render();
    EXPECT_EQ(at(45, 70), GREEN) << "inside the bubble's point";
    EXPECT_EQ(at(45, 62), BLACK) << "outside it";
    EXPECT_EQ(at(70, 70), GREEN) << "under the view";
    EXPECT_EQ(at(85, 70), BLACK);
}

TEST_F(WidgetLooks, ButtonsShowPressedAndToggledStates)
{
    auto* b = add(new Button(), 10, 10, 40, 20);
    render();
    EXPECT_EQ(at(20, 15), WHITE) << "released: light grey";
    b->SetToggle(true);
    b->SetValue(Value(true));
    render();
    EXPECT_EQ(at(20, 15), BLACK) << "toggled on: dark grey";
    b->SetEnabled(false);
    b->SetValue(Value(false));
    render();
    // The probe sits on the left outline column, since the inside would not tell the outline's
    // grey.
    EXPECT_EQ(at(10, 20), WHITE) << "a disabled outline is grey 0.6";
}

TEST_F(WidgetLooks, ButtonDrawersPickTheirImageByState)
{
    auto* b = add(new Button(), 10, 10, 40, 20);
    CSSViewDrawer* d = style(b);
    ASSERT_TRUE(dynamic_cast<ButtonDrawer*>(d));
    d->SetStyleProperty("control-on", "red");
    d->SetStyleProperty("control-off", "green");
    render();
    EXPECT_EQ(at(20, 15), GREEN);
    b->SetToggle(true);
    b->SetValue(Value(true));
    render();
    EXPECT_EQ(at(20, 15), RED) << "a toggle button that is on shows control-on while released";
    // The value is still true here, so the blue pixel shows that the disabled image wins over
    // control-on.
    b->SetEnabled(false);
    d->SetStyleProperty("control-disabled", "blue");
    render();
    EXPECT_EQ(at(20, 15), BLUE);
}

TEST_F(WidgetLooks, CheckBoxesCrossTheirBoxWhenChecked)
{
    auto* c = add(new Checkbox(), 10, 10, 80, 20);
    // The box is 16 x 16 at (left inset 3, 2): its centre is at (21, 20).
    render();
    EXPECT_EQ(at(21, 20), WHITE);
    c->SetValue(Value(true));
    render();
    EXPECT_EQ(at(21, 20), BLACK) << "the cross runs through the centre";
    // Four pixels left of the centre on the middle row lies between the two diagonals of the
    // cross.
    EXPECT_EQ(at(17, 20), WHITE);
    CSSViewDrawer* d = style(c);
    d->SetStyleProperty("control-on", "red");
    d->SetStyleProperty("control-off", "green");
    render();
    EXPECT_EQ(at(25, 20), RED) << "the drawer's image over (left inset, 0)-(h, h)";
    c->SetValue(Value(false));
    render();
    EXPECT_EQ(at(25, 20), GREEN);
}

TEST_F(WidgetLooks, StencilViewsHideChildrenWhereTheirImageDraws)
{
    glEnable(GL_ALPHA_TEST);
    // Discards the see-through texels, so they leave no mark in the stencil buffer.
    glAlphaFunc(GL_GREATER, 0.5f);
    auto* s = add(new StencilView(), 10, 10, 40, 20);
    // Stretched over 40 pixels, the opaque texel covers x 10 to 30 and the see-through one 30 to
    // 50. The opaque half reads black, not white: the image masks without being painted.
    s->Image() = image("half");
    auto* child = add(new View(), 0, 0, 40, 20, s);
    child->SetBackgroundColor(0, 1, 0, 1);
    render();
    EXPECT_EQ(at(15, 20), BLACK) << "masked where the image is opaque";
    EXPECT_EQ(at(45, 20), GREEN) << "shown where it is see-through";
    // Starts at 1 so that a query that writes nothing can't pass for a disabled test.
    GLint stencilTest = 1;
    glGetIntegerv(GL_STENCIL_TEST, &stencilTest);
    EXPECT_EQ(stencilTest, 0);
}

TEST_F(WidgetLooks, ProgressBarsFillTheirFraction)
{
    auto* p = add(new ProgressBar(), 10, 10, 100, 10);
    p->Fill() = image("red");
    p->Background() = image("blue");
    p->SetRange(0, 100);
    // A quarter of 100 pixels fills x 10 to 35; from the right it fills 85 to 110.
    p->SetValue(Value(25.0f));
    render();
    EXPECT_EQ(at(20, 15), RED);
    EXPECT_EQ(at(60, 15), BLUE);
    p->SetOrientation(PROGRESS_RIGHTLEFT);
    render();
    EXPECT_EQ(at(20, 15), BLUE);
    EXPECT_EQ(at(100, 15), RED);
    p->SetRange(50, 50);
    render();
    EXPECT_EQ(at(100, 15), BLUE) << "an empty range fills nothing";
}

// Logs of the two texture hooks below, which are free functions and so record into globals. The
// test clears both before use.
std::vector<std::pair<int, int>> g_created;
std::vector<int> g_released;

ImageRef* makeTexture(ImageRef* out, int width, int height, int)
{
    g_created.push_back({width, height});
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // Null data reserves storage without filling it; the snapshot supplies the pixels.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    out->texture = int(id);
    return out;
}

void dropTexture(int texture)
{
    g_released.push_back(texture);
    const GLuint id = GLuint(texture);
    glDeleteTextures(1, &id);
}

TEST_F(WidgetLooks, MirrorSnapshotsStayInsideTheFrameBuffer)
{
    SetTextureCreation(makeTexture);
    SetTextureRelease(dropTexture);
    g_created.clear();
    g_released.clear();
    auto* red = add(new View(), 0, 0, 20, 20);
    red->SetBackgroundColor(1, 0, 0, 1);
    auto* mirror = add(new MirrorView(), 60, 60, 30, 30);
    // The snapshot is taken during the next render, so that one must not clear the buffer first.
    render(); // the red square is in the buffer now
    // x and y run from -10 to 30, of which 0 to 30 lies in the buffer: 30 x 30. The mirror has
    // that size too, so (62, 62) shows buffer pixel (2, 2), inside the red square.
    mirror->RequestSnapshot(-10, -10, 40, 40);
    vp->Render();
    ASSERT_EQ(g_created.size(), 1u);
    EXPECT_EQ(g_created[0], (std::pair<int, int>{30, 30})) << "cut at the buffer's lower-left corner";
    EXPECT_EQ(at(62, 62), RED) << "the copied corner shows";
    mirror->RequestSnapshot(500, 500, 10, 10);
    render();
    EXPECT_EQ(g_created.size(), 1u) << "nothing of it lies in the buffer: no texture";
    EXPECT_EQ(g_released.size(), 1u) << "the previous texture goes first";
    EXPECT_EQ(at(62, 62), BLACK) << "no texture, nothing drawn";
    // The hooks are global, so they are removed before other tests run.
    SetTextureCreation(nullptr);
    SetTextureRelease(nullptr);
}

} // namespace

namespace {

TEST(SystemClipboard, TextGoesRoundThroughTheWindowSystem)
{
    TREL_REQUIRE_GL();
    // One accented Latin and one Cyrillic letter, which no single-byte Latin encoding holds
    // together. A null argument reads without changing the content.
    EXPECT_EQ(SystemClipboard(u"h\u00e9llo \u0416"), u"h\u00e9llo \u0416");
    EXPECT_EQ(SystemClipboard(nullptr), u"h\u00e9llo \u0416");
}

} // namespace
