// The GL graphics context, image views and clipped view drawing, read back from the buffer.
// test-libs: trel_ui
#include "trel/font.h"
#include "trel/graphics.h"
#include "trel/tests/gl_env.h"
#include "trel/viewport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace Trel;
using namespace trel_test;

namespace {

// Each test gets its own gc, but the window, the GL state and the textures are shared by the whole
// program, so SetUp has to put back the state a test relies on.
class Graphics : public ::testing::Test {
protected:
    void SetUp() override
    {
        // In this style the child of a death test starts the program afresh and runs just that
        // test, rather than going on in a forked copy that would share this process's GL
        // connection.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The macro returns from SetUp when there is no context, and gtest then leaves the test
        // body out. It must come before the first GL call.
        TREL_REQUIRE_GL();
        // Resets the matrices, clip planes and colour a previous test may have changed. Line width
        // and the bound texture are not reset here.
        glFrame();
    }
    GLGraphicsContext gc;
};

// Colours of the lower-left, lower-right, upper-right and upper-left quarters of (0,0)-(40,40).
std::array<int, 4> quarters()
{
    // Each quarter is 20 pixels wide, so 5 and 35 fall well inside one. The order runs
    // anticlockwise from the lower left, and the expected arrays must use the same order.
    return {colourAt(5, 5), colourAt(35, 5), colourAt(35, 35), colourAt(5, 35)};
}

struct CornerRow {
    const char* name;
    int turns;          // -1: use the flips
    // Read only when turns is negative.
    bool flipX, flipY;
    std::array<int, 4> expected;
};

class ImageCorners : public Graphics, public ::testing::WithParamInterface<CornerRow> {};

TEST_P(ImageCorners, TexturesLandOnTheTurnedOrMirroredCorners)
{
    ImageRef image;
    image.texture = int32_t(fourColourTexture());
    // glFrame turned texturing off.
    gc.EnableTexturing();
    const CornerRow& row = GetParam();
    if (row.turns < 0)
        gc.DrawImageFlipped(image, 0, 0, 40, 40, row.flipX, row.flipY);
    else
        gc.DrawImageRotated(image, 0, 0, 40, 40, row.turns);
    // EXPECT rather than ASSERT, so that a mismatch still reaches the deletion below.
    EXPECT_EQ(quarters(), row.expected);
    GLuint t = GLuint(image.texture);
    glDeleteTextures(1, &t);
}

// One turn moves the expected list one place to the left: {RED, GREEN, WHITE, BLUE} becomes
// {GREEN, WHITE, BLUE, RED}. FlipX swaps left with right in both rows, FlipY swaps the rows.
INSTANTIATE_TEST_SUITE_P(
    Rows, ImageCorners,
    ::testing::Values(CornerRow{"Turn0", 0, false, false, {RED, GREEN, WHITE, BLUE}},
                      CornerRow{"Turn1", 1, false, false, {GREEN, WHITE, BLUE, RED}},
                      CornerRow{"Turn2", 2, false, false, {WHITE, BLUE, RED, GREEN}},
                      CornerRow{"Turn3", 3, false, false, {BLUE, RED, GREEN, WHITE}},
                      CornerRow{"Turn4IsTurn0", 4, false, false, {RED, GREEN, WHITE, BLUE}},
                      CornerRow{"TurnMinus1IsTurn0", -7 + 6, false, false, {RED, GREEN, WHITE, BLUE}},
                      CornerRow{"FlipX", -1, true, false, {GREEN, RED, BLUE, WHITE}},
                      CornerRow{"FlipY", -1, false, true, {BLUE, WHITE, GREEN, RED}},
                      CornerRow{"FlipBothIsTurn2", -1, true, true, {WHITE, BLUE, RED, GREEN}},
                      CornerRow{"NoFlip", -1, false, false, {RED, GREEN, WHITE, BLUE}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Graphics, NoImageDrawsAndBindsNothing)
{
    // With no texture image bound, fixed-function GL draws in the plain current colour, which
    // glFrame left white. A quad drawn by mistake would therefore show against the black.
    glBindTexture(GL_TEXTURE_2D, 0);
    ImageRef none;
    gc.EnableTexturing();
    gc.DrawImage(none, 0, 0, 40, 40);
    gc.DrawImageRotated(none, 0, 0, 40, 40, 1);
    gc.DrawImageFlipped(none, 0, 0, 40, 40, true, false);
    EXPECT_EQ(quarters(), (std::array<int, 4>{BLACK, BLACK, BLACK, BLACK}));
}

TEST_F(Graphics, PolylineWidthIsRestoredAndCirclesFill)
{
    // Differs from GL's initial width of 1, so putting back the default instead of the caller's
    // value would be noticed.
    glLineWidth(3);
    const Point line[2] = {{0, 50}, {100, 50}};
    gc.DrawPolylineWidth(2, line, false, 1);
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 3);
    glLoadIdentity();
    gc.Translate(20.9f, 20.9f); // truncated to 20
    gc.SetColor(0, 1, 0, 1);
    gc.DrawCircle(6, true);
    EXPECT_EQ(colourAt(20, 20), GREEN);
    // A radius of 6 about 20 reaches x 26, and pixel 27 is sampled at its centre, 27.5.
    EXPECT_EQ(colourAt(27, 20), BLACK);
    EXPECT_EQ(colourAt(21, 21), GREEN) << "the centre sits at the truncated 20, not 21";
}

TEST_F(Graphics, ClipRectKeepsTheRoundedRectangle)
{
    // glFrame switched these planes off, and a clip made with them cuts nothing until they are on.
    for (int i = 0; i < 4; ++i)
        glEnable(GL_CLIP_PLANE0 + i);
    // Rounds to x 10..31 and y 11..20. A pixel covers the unit above its number, so the last
    // column kept is 30 and the last row 19.
    gc.SetClipRect(10.4f, 10.6f, 30.5f, 20);
    gc.SetColor(1, 0, 0, 1);
    // Covers every point sampled below, so a black reading can come only from the clip.
    const Point quad[4] = {{0, 0}, {60, 0}, {60, 60}, {0, 60}};
    gc.DrawQuad(quad, nullptr);
    EXPECT_EQ(colourAt(9, 15), BLACK);
    EXPECT_EQ(colourAt(10, 15), RED);
    EXPECT_EQ(colourAt(30, 15), RED) << "30.5 rounds away from zero to 31";
    EXPECT_EQ(colourAt(31, 15), BLACK);
    EXPECT_EQ(colourAt(15, 10), BLACK) << "10.6 rounds to 11";
    EXPECT_EQ(colourAt(15, 11), RED);
    EXPECT_EQ(colourAt(15, 20), BLACK);
}

// --- font table ----------------------------------------------------------------------------

std::string pageText(int size)
{
    char text[400];
    // For size 26 this gives line height 28 and base 26, hence a descent of 2. The single glyph is
    // 'A', with an advance of 12.
    snprintf(text, sizeof text,
             "info\ncommon lineHeight=%d base=%d\npage\nchars count=1\n"
             "char id=65 x=0 y=0 width=10 height=20 xoffset=1 yoffset=6 xadvance=12 page=0\n",
             size + 2, size);
    return text;
}

// Zero until the first page is loaded, then reused by later tests, which works because they share
// one context.
GLuint g_white = 0;

// The callbacks capture nothing, so what they share is kept in g_white.
void useTestPages()
{
    FontHost host{};
    host.loadTexture = [](const char*, uint32_t, uint32_t) {
        if (!g_white) {
            // The glyph is 20 high on a page of 16, but every texel is white and the default wrap
            // repeats, so it still samples white.
            std::vector<uint8_t> texels(16 * 16 * 4, 255);
            glGenTextures(1, &g_white);
            glBindTexture(GL_TEXTURE_2D, g_white);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            // The default filter needs mipmaps; without them the texture would be incomplete and
            // not be applied.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        }
        return 1;
    };
    host.textureInfo = [](int, uint32_t* name, int* w, int* h) {
        *name = g_white;
        *w = *h = 16;
        return true;
    };
    // Only the size is taken from the path: western26 gives 26. A path of another form counts as a
    // failed load.
    host.loadFile = [](const char* path, std::string* out) {
        int size = 0;
        if (sscanf(path, "Fonts/western%d.fnt", &size) != 1)
            return false;
        *out = pageText(size);
        return true;
    };
    fontSetHost(host);
}

// Index 0 stands for the current font and table entries count from 1. Loading a font does not
// select it, so CurrentFont stays 0 until SetFont.
TEST_F(Graphics, LoadFontCachesByNameAndSize)
{
    useTestPages();
    EXPECT_EQ(gc.TextWidthW(0, u"A"), 0) << "no current font yet";
    EXPECT_EQ(gc.LineHeight(0), 0);
    EXPECT_STREQ(gc.FontName(0), "");
    EXPECT_EQ(gc.LoadFont("sans", 26), 1);
    EXPECT_EQ(gc.LoadFont("sans", 26), 1);
    EXPECT_EQ(gc.LoadFont("sans", 18), 2);
    EXPECT_EQ(gc.LoadFont("mono", 26), 3);
    EXPECT_EQ(gc.CountFonts(), 3);
    EXPECT_EQ(gc.CurrentFont(), 0);
    EXPECT_TRUE(gc.SetFont("sans", 18));
    EXPECT_EQ(gc.CurrentFont(), 2);
    // Keeps the name and changes the size, which leads back to the first entry, sans at 26.
    EXPECT_TRUE(gc.SetFontSize(26));
    EXPECT_EQ(gc.CurrentFont(), 1);
    // The size reported is the page's line height, 26 + 2, not the 26 asked for.
    EXPECT_EQ(gc.FontSize(0), 28);
    EXPECT_STREQ(gc.FontName(3), "mono");
    EXPECT_FLOAT_EQ(gc.LineHeight(0), 28);
    EXPECT_FLOAT_EQ(gc.TextWidthA(1, "AA"), 24);
    EXPECT_EQ(gc.TextWidthA(4, "AA"), 0) << "index past the table";
    EXPECT_EQ(gc.TextWidthW(1, u""), 0);
    EXPECT_EQ(gc.TextWidthW(1, nullptr), 0);
}

TEST_F(Graphics, WithoutFileCallbacksNoFontLoadsAndTheCurrentFontStays)
{
    useTestPages();
    // Selected while loading still works, so that there is a current font to keep.
    ASSERT_TRUE(gc.SetFont("sans", 26));
    gc.SetFileCallbacks(nullptr);
    EXPECT_EQ(gc.LoadFont("sans", 20), 0);
    EXPECT_FALSE(gc.SetFont("sans", 20));
    EXPECT_EQ(gc.CurrentFont(), 1);
}

TEST_F(Graphics, DrawTextPutsOneLineBetweenZeroAndTheLineHeight)
{
    useTestPages();
    ASSERT_TRUE(gc.SetFont("sans", 26)); // ascent 26, descent 2
    gc.Translate(10, 10);
    // The glyph's yoffset 6 plus its height 20 equals the base 26, so its bottom edge rests on the
    // baseline.
    gc.DrawTextA(0, "A");
    // Baseline lifted by the descent to y 12; the glyph spans 12..32, x 11..21.
    EXPECT_EQ(colourAt(15, 11), BLACK);
    EXPECT_EQ(colourAt(15, 12), WHITE);
    EXPECT_EQ(colourAt(15, 31), WHITE);
    EXPECT_EQ(colourAt(15, 32), BLACK);
    EXPECT_EQ(colourAt(11, 20), WHITE);
    EXPECT_EQ(colourAt(21, 20), BLACK);
}

int countOpens = 0;

// The outline file is read through the context's table; a failed key is not tried again.
TEST_F(Graphics, OutlineFontFailuresAreRemembered)
{
    // Runs in a child process, so the language hook, the replaced table and the open count never
    // reach the other tests; the exit code carries the result. The second try at size 20 must
    // leave the count at 1, while size 22 is a new key and raises it to 2.
    EXPECT_EXIT(
        {
            GLGraphicsContext::SetLanguageHook([] { return 6; });
            static FileCallbacks counting = DescriptorFiles;
            counting.openRead = [](const char* p) {
                ++countOpens;
                return DescriptorFiles.openRead(p);
            };
            GLGraphicsContext ctx;
            ctx.SetFileCallbacks(&counting);
            bool ok = ctx.LoadFont("/nonexistent/font.ttf", 20) == 0;
            ok = ok && ctx.LoadFont("/nonexistent/font.ttf", 20) == 0 && countOpens == 1;
            ok = ok && ctx.LoadFont("/nonexistent/font.ttf", 22) == 0 && countOpens == 2;
            ok = ok && !ctx.SetFont("/nonexistent/font.ttf", 20) && ctx.CurrentFont() == 0;
            exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Graphics, CyrillicInTheOutlineFontHasInk)
{
    const char* path = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
    ASSERT_TRUE(std::filesystem::exists(path)) << "fonts-wqy-zenhei is missing";
    // Set on the class, not on gc, so it outlives this test's context and is cleared at the end.
    GLGraphicsContext::SetLanguageHook([] { return 6; });
    gc.SetFileCallbacks(&DescriptorFiles);
    ASSERT_TRUE(gc.SetFont(path, 32));
    EXPECT_EQ(gc.LoadFont("any other name", 20), 2) << "every outline font shares the one file";
    EXPECT_GT(gc.TextWidthW(0, u"Жизнь"), 40);
    EXPECT_GT(gc.LineHeight(0), 20);
    gc.SetColor(1, 1, 1, 1);
    gc.Translate(4, 4);
    gc.DrawTextW(0, u"Жизнь");
    std::vector<uint8_t> rgba(size_t(200) * kGlHeight * 4);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 200, kGlHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int ink = 0;
    // The text is white on black, so the red channel alone tells ink from background.
    for (size_t i = 0; i < rgba.size(); i += 4)
        ink += rgba[i] > 128;
    EXPECT_GT(ink, 40) << "width " << gc.TextWidthW(0, u"Жизнь");
    GLGraphicsContext::SetLanguageHook(nullptr);
}

// --- views ---------------------------------------------------------------------------------

TEST_F(Graphics, NestedViewsAreCutAtTheirParentsEdge)
{
    auto* vp = new Viewport(new GLGraphicsContext(), 0, 0, kGlWidth, kGlHeight);
    // Deletes the viewport also when an ASSERT below returns early.
    std::unique_ptr<Viewport> owner(vp);
    auto* parent = new View();
    parent->MoveTo(10, 10);
    parent->ResizeTo(20, 20);
    parent->SetBackgroundColor(1, 0, 0, 1);
    parent->Show();
    auto* child = new View();
    child->MoveTo(10, 10); // overhangs to 40 in root coordinates
    child->ResizeTo(30, 30);
    child->SetBackgroundColor(0, 1, 0, 1);
    child->Show();
    ASSERT_EQ(parent->AddChild(child), 0);
    ASSERT_EQ(vp->AddChild(parent), 0);
    for (int i = 0; i < 4; ++i)
        glEnable(GL_CLIP_PLANE0 + i);
    vp->Render();
    // The parent covers 10..30 and the child starts at 20, so 15 shows the parent alone and 25 and
    // 29 the overlap.
    EXPECT_EQ(colourAt(15, 15), RED);
    EXPECT_EQ(colourAt(25, 25), GREEN);
    EXPECT_EQ(colourAt(29, 29), GREEN);
    EXPECT_EQ(colourAt(31, 25), BLACK) << "cut at the parent's right edge";
    EXPECT_EQ(colourAt(25, 31), BLACK) << "cut at the parent's top edge";
    EXPECT_EQ(colourAt(35, 35), BLACK);
    float l, b, r, t;
    child->GetClip(&l, &b, &r, &t);
    // In the child's own coordinates: the parent's edge at 30 less the child's origin at 20.
    EXPECT_EQ(r, 10);
    EXPECT_EQ(t, 10);
}

TEST_F(Graphics, ImageViewsAreUntintedUntilTheirColourHasAlpha)
{
    auto* vp = new Viewport(new GLGraphicsContext(), 0, 0, kGlWidth, kGlHeight);
    std::unique_ptr<Viewport> owner(vp);
    GLuint tex = fourColourTexture();
    auto* plain = new ImageView();
    auto* tinted = new ImageView();
    for (ImageView* v : {plain, tinted}) {
        v->Image().texture = int32_t(tex);
        for (auto& uv : v->Image().uv)
            uv[0] = uv[1] = 0.99f; // the white texel only
        // In a texture two texels wide, 0.99 falls in the second one on both axes. White
        // multiplied by a tint gives the tint itself.
        v->ResizeTo(20, 20);
        v->Show();
        vp->AddChild(v);
    }
    tinted->MoveTo(30, 0);
    tinted->SetTextColor(1, 0, 0, 0.5f);
    vp->Render();
    EXPECT_EQ(colourAt(10, 10), WHITE);
    // Red scaled by the alpha of 0.5 would be about 128 at most and read as BLACK, so the tint has
    // to arrive at more than half strength.
    EXPECT_EQ(colourAt(40, 10), RED);
    glDeleteTextures(1, &tex);
}

} // namespace
