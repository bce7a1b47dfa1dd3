// Screen quads, 3-D primitives and the debug-shape registry, read back from the framebuffer.
#include "render/draw3d.h"
#include "render/texsurf.h"
#include "ogl_fixture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Draws through the draw3d routines on the legacy or the core GL path and compares single pixels
// with the expected colours. The Draw3d fixture picks the path from an environment variable, sets
// identity matrices so that 3-D positions are clip coordinates, and clears to black. A test calls
// program() before drawing, as on the core path the routines use the program that is current. The
// last test works without the fixture and checks the naming, capacity and clearing of the
// debug-shape registry.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Red is the low byte and alpha the high one, so red with full alpha is 0xFF0000FF.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kWhite = 0xFFFFFFFF;

// On the core path the routines draw with the caller's program: the test's own stands in for
// the interface's materials (attributes as the device sends them: 0 position, 8 colour, 2 uv).
GLuint coreProgram(bool screen, bool textured)
{
    // With screen set, positions are window pixels with y counted down: in the 160 x 128 window
    // (80, 64) lands at (0, 0) and y = 0 at the top edge.
    const char* vs = R"(#version 130
in vec3 pos; in vec4 colour; in vec2 uv; out vec4 c; out vec2 t;
uniform vec2 window; uniform int screen;
void main() {
    c = colour; t = uv;
    gl_Position = screen != 0 ? vec4(pos.x / window.x * 2.0 - 1.0, 1.0 - pos.y / window.y * 2.0, 0.0, 1.0)
                              : vec4(pos, 1.0);
})";
    const char* fs = R"(#version 130
in vec4 c; in vec2 t; uniform sampler2D tex; uniform int textured; out vec4 o;
void main() { o = textured != 0 ? c * texture(tex, t) : c; })";
    GLuint p = glCreateProgram();
    for (auto [kind, text] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
        GLuint sh = glCreateShader(kind);
        glShaderSource(sh, 1, &text, nullptr);
        glCompileShader(sh);
        glAttachShader(p, sh);
        // An attached shader is just marked for deletion and goes with the program.
        glDeleteShader(sh);
    }
    // Bindings take effect at the link, so they must come before glLinkProgram.
    glBindAttribLocation(p, 0, "pos");
    glBindAttribLocation(p, 8, "colour");
    glBindAttribLocation(p, 2, "uv");
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    EXPECT_TRUE(ok);
    // The glUniform calls write to the current program; it stays current for the draws that
    // follow.
    glUseProgram(p);
    glUniform2f(glGetUniformLocation(p, "window"), 160, 128);
    glUniform1i(glGetUniformLocation(p, "screen"), screen ? 1 : 0);
    glUniform1i(glGetUniformLocation(p, "tex"), 0);
    glUniform1i(glGetUniformLocation(p, "textured"), textured ? 1 : 0);
    return p;
}

class Draw3d : public OglTest {
protected:
    static constexpr int W = 160, H = 128;
    void SetUp() override
    {
        width_ = W, height_ = H;
        const char* path = getenv("VY7_GL_PATH");
        // A value other than "core", or no variable at all, means the legacy path. Size and
        // profile are set before the base SetUp runs.
        oglSetLegacyProfile(!(path && std::strcmp(path, "core") == 0));
        OglTest::SetUp();
        // A fatal failure in the base SetUp doesn't end this one, so it is checked before any
        // render state is set.
        if (HasFatalFailure() || IsSkipped())
            return;
        oglSetWorldMatrix(kIdentity);
        oglSetViewMatrix(kIdentity);
        oglSetProjectionMatrix(kIdentity);
        oglSetRenderState(oglRENDERSTATE_ZENABLE, 0);
        oglSetRenderState(oglRENDERSTATE_CULLMODE, 1);
        clear();
    }
    // Core path: the test's program for screen or world vertices.
    void program(bool screen, bool textured = true)
    {
        // Does nothing on the legacy path; on the core path a second call replaces the first
        // program.
        if (oglIsLegacyProfile())
            return;
        if (program_)
            glDeleteProgram(program_);
        program_ = coreProgram(screen, textured);
    }
    GLuint program_ = 0;
    void TearDown() override
    {
        if (program_) {
            // A program still in use would stay alive after glDeleteProgram, so it is made not
            // current first.
            glUseProgram(0);
            glDeleteProgram(program_);
        }
        drawSetDebugSwitch(0, false);
        drawSetDebugSwitch(1, false);
        // The client size outlives the device: give the next test the fixture's usual one.
        if (oglIsDeviceUp())
            oglResizeClientArea(kWidth, kHeight);
        OglTest::TearDown();
        oglSetLegacyProfile(true);
    }
    // Black with full alpha: rgb() of an untouched pixel is 0.
    static void clear()
    {
        oglSetRenderState(oglRENDERSTATE_CLEARCOLOR, 0xFF000000);
        oglClear(3);
    }
    // The pixel at window row `row` counted from the top.
    static uint32_t top(int x, int row) { return rgb(pixel(x, H - 1 - row)); }
    static uint32_t centre() { return rgb(pixel(W / 2, H / 2)); }
};

TEST_F(Draw3d, ScreenQuadCoversHeightRowsAboveY)
{
    program(true);
    bindWhiteTexture();
    EXPECT_EQ(draw2dByUV(20, 100, 0.001f, DrawUV{0, 0, 1, 1}, 16, 16, kRed), 1);
    // y = 100 is the lower edge and is not covered itself: height 16 gives rows 84 to 99, width 16
    // gives columns 20 to 35.
    for (int row : {84, 90, 99})
        EXPECT_EQ(top(28, row), rgb(kRed)) << row;
    for (int row : {82, 83, 100, 101})
        EXPECT_EQ(top(28, row), 0u) << row;
    EXPECT_EQ(top(20, 90), rgb(kRed));
    EXPECT_EQ(top(35, 90), rgb(kRed));
    EXPECT_EQ(top(19, 90), 0u);
    EXPECT_EQ(top(36, 90), 0u);
}

TEST_F(Draw3d, ScreenQuadTakesItsTextureCoordinates)
{
    // 4 x 1: two red texels then two blue; the right half of the texture drawn alone is blue.
    const int t = oglCreateTexture(-1, 0, 4, 1, 32, 0, CRT_FLAG_KEEPCOPY);
    TextureSurface s{};
    ASSERT_TRUE(texsurfLock(t, 0, &s));
    // The right and bottom limits are exclusive: texels 0 and 1 turn red, 2 and 3 blue.
    texsurfFillRect(s, kRed, 0, 0, 2, 1);
    texsurfFillRect(s, kBlue, 2, 0, 4, 1);
    ASSERT_TRUE(texsurfUnlockUpload(t, 0));
    ASSERT_EQ(oglSelectTexture(0, t), 1);
    program(true);
    // Covers columns 0 to 63 of rows 0 to 63; the white vertex colour leaves the texels' colour
    // unchanged.
    draw2dByUV(0, 64, 0, DrawUV{0.5f, 0, 1, 1}, 64, 64, kWhite);
    EXPECT_EQ(top(32, 32), rgb(kBlue));
    draw2dByUV(80, 64, 0, DrawUV{0, 0, 0.5f, 1}, 64, 64, kWhite);
    EXPECT_EQ(top(112, 32), rgb(kRed));
    oglFreeMipTextures(t);
}

TEST_F(Draw3d, PrimitivesDrawInTheirColours)
{
    program(false);
    bindWhiteTexture();
    const float a[3] = {-1, 0, 0}, b[3] = {1, 0, 0};
    program(false, false); // lines leave every texture unit unbound
    EXPECT_EQ(drawLine3d(a, b, kGreen), 1);
    // y = 0 lies on the border of rows 63 and 64, and the line may be rasterised into either, so
    // both are combined.
    EXPECT_EQ(rgb(pixel(W / 4, H / 2)) | rgb(pixel(W / 4, H / 2 - 1)), rgb(kGreen));

    clear();
    program(false);
    // x runs from -1 to 0: column 40 is inside, column 120 outside.
    const float q0[3] = {-1, -1, 0}, q1[3] = {-1, 1, 0}, q2[3] = {0, 1, 0}, q3[3] = {0, -1, 0};
    bindWhiteTexture();
    drawQuad3d(q0, q1, q2, q3, kBlue);
    EXPECT_EQ(rgb(pixel(W / 4, H / 2)), rgb(kBlue)) << "left half";
    EXPECT_EQ(rgb(pixel(3 * W / 4, H / 2)), 0u) << "right half";

    clear();
    const float t0[3] = {-1, -1, 0}, t1[3] = {1, -1, 0}, t2[3] = {0, 1, 0};
    bindWhiteTexture();
    drawTriangle3d(t0, t1, t2, kRed, kRed, kRed);
    EXPECT_EQ(centre(), rgb(kRed));
    EXPECT_EQ(rgb(pixel(2, H - 3)), 0u) << "outside the triangle";

    clear();
    const float p[3] = {0, 0, 0};
    EXPECT_EQ(drawPoint3d(p, kWhite), 1);
    // The point sits on a pixel corner, so a neighbour may take it; the OR over 3 x 3 pixels finds
    // it.
    uint32_t any = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            any |= rgb(pixel(W / 2 + dx, H / 2 + dy));
    EXPECT_EQ(any, rgb(kWhite));
}

TEST_F(Draw3d, AtlasQuadShowsItsCellAndKeepsLighting)
{
    const int t = oglCreateTexture(-1, 0, 4, 1, 32, 0, CRT_FLAG_KEEPCOPY);
    TextureSurface s{};
    ASSERT_TRUE(texsurfLock(t, 0, &s));
    texsurfFillRect(s, kGreen, 0, 0, 2, 1);
    texsurfFillRect(s, kBlue, 2, 0, 4, 1);
    ASSERT_TRUE(texsurfUnlockUpload(t, 0));
    const float corners[12] = {-1, -1, 0, -1, 1, 0, 1, 1, 0, 1, -1, 0};
    program(false);
    // Switched on so that the check after the draw can show that the state survives it.
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    if (!oglIsLegacyProfile())
        oglSelectTexture(0, t); // the core path draws with the current state
    EXPECT_EQ(drawAtlasQuad3d(t, DrawUV{0, 0, 0.5f, 1}, corners, kWhite), 1);
    EXPECT_EQ(centre(), rgb(kGreen));
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_LIGHTING), 1u);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    oglFreeMipTextures(t);
}

TEST_F(Draw3d, DebugLinesStaySilentUntilASwitchIsOn)
{
    const float a[3] = {-1, 0, 0}, b[3] = {1, 0, 0};
    auto drawn = [] { return (rgb(pixel(W / 4, H / 2)) | rgb(pixel(W / 4, H / 2 - 1))) != 0; };
    program(false, false);
    EXPECT_FALSE(drawDebugSwitch(0) || drawDebugSwitch(1));
    // Returns 1 even with both switches off, when nothing is drawn.
    EXPECT_EQ(drawDebugLine(a, b, kWhite), 1);
    EXPECT_FALSE(drawn());
    // Either switch alone is enough; it goes off again so that the next round tests the other by
    // itself.
    for (int which : {0, 1}) {
        clear();
        drawSetDebugSwitch(which, true);
        EXPECT_TRUE(drawDebugSwitch(which));
        EXPECT_FALSE(drawDebugSwitch(1 - which));
        drawDebugLine(a, b, kWhite);
        EXPECT_TRUE(drawn()) << which;
        drawSetDebugSwitch(which, false);
    }
}

TEST(DebugShapes, NamesReuseEntriesAndAFullRegistryRefuses)
{
    debugShapeClear();
    const double a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, c[3] = {7, 8, 9};
    const int first = debugShapeAddLine(a, b, "wheel", 0x11);
    ASSERT_GE(first, 0);
    // The same name overwrites the entry in place: colour 0x22, from b, to c.
    EXPECT_EQ(debugShapeAddLine(b, c, "wheel", 0x22), first);
    const DebugShape* s = debugShapeAt(first);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->flags, DEBUG_SHAPE_USED | DEBUG_SHAPE_DISPLAY);
    EXPECT_EQ(s->kind, DEBUG_SHAPE_LINE);
    EXPECT_EQ(s->colour, 0x22u);
    EXPECT_EQ(s->from[0], 4.0);
    EXPECT_EQ(s->to[2], 9.0);
    EXPECT_STREQ(s->name, "wheel");

    // Names compare as stored: 31 characters, so longer names sharing them share the entry.
    const std::string stem(31, 'n');
    const int longOne = debugShapeAddLine(a, b, (stem + "A").c_str(), 1);
    EXPECT_EQ(debugShapeAddLine(a, b, (stem + "B-longer").c_str(), 2), longOne);
    EXPECT_EQ(debugShapeAddLine(a, b, stem.c_str(), 3), longOne);
    EXPECT_EQ(std::strlen(debugShapeAt(longOne)->name), 31u);
    // 30 characters instead of 31: a shorter name doesn't match a longer one.
    EXPECT_NE(debugShapeAddLine(a, b, stem.substr(1).c_str(), 3), longOne);

    // Empty names never match: each takes a new entry.
    const int e1 = debugShapeAddLine(a, b, "", 0), e2 = debugShapeAddLine(a, b, nullptr, 0);
    EXPECT_GE(e1, 0);
    EXPECT_NE(e1, e2);
    EXPECT_EQ(debugShapeFind(""), nullptr);

    // Each empty name takes an entry, so the loop ends with the registry full; the assertion stops
    // it if an add is refused early.
    while (debugShapeCount() < DEBUG_SHAPE_COUNT)
        ASSERT_GE(debugShapeAddLine(a, b, "", 0), 0);
    EXPECT_EQ(debugShapeAddLine(a, b, "new", 0), -1);
    EXPECT_EQ(debugShapeAddLine(c, c, "wheel", 0x33), first) << "a known name still finds its entry";
    EXPECT_EQ(debugShapeFind("wheel")->colour, 0x33u);
    EXPECT_EQ(debugShapeAt(-1), nullptr);
    EXPECT_EQ(debugShapeAt(DEBUG_SHAPE_COUNT), nullptr);
    debugShapeClear();
    EXPECT_EQ(debugShapeCount(), 0);
    EXPECT_EQ(debugShapeAt(first), nullptr);
    EXPECT_EQ(debugShapeAddLine(a, b, "again", 0), 0) << "the first free entry";
    // The registry outlives the test, so it is left empty.
    debugShapeClear();
}

} // namespace
