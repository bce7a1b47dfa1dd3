// Texture loading on a live device: texels read back from GL against the generator's, flips, mip
// counts, cache by name, themes and reloads, arrays and cubes, pixel copies and releases.
#include "nurl/dms.h"
#include "render/loadtexture.h"
#include "render/ogl_load.h"
#include "render/ogl_local.h"
#include "render/tests/ogl_fixture.h"
#include "render/tests/texfix.h"

#include <cstring>
#include <filesystem>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// GL uses one enum to bind a target and another to ask what is bound to it. A target without a
// case here falls back to the 2D query, so readBack would then restore the wrong binding; add the
// case along with the target.
GLenum bindingOf(GLenum target)
{
    switch (target) {
    case GL_TEXTURE_2D_ARRAY:
        return GL_TEXTURE_BINDING_2D_ARRAY;
    case GL_TEXTURE_CUBE_MAP:
        return GL_TEXTURE_BINDING_CUBE_MAP;
    case GL_TEXTURE_RECTANGLE:
        return GL_TEXTURE_BINDING_RECTANGLE;
    default:
        return GL_TEXTURE_BINDING_2D;
    }
}

// RGBA texels of one level (all layers), bottom row first. The binding is restored afterwards so
// the device's bind cache stays right.
std::vector<uint8_t> readBack(GLenum target, GLuint name, int level, GLenum face = 0)
{
    GLint previous = 0;
    glGetIntegerv(bindingOf(target), &previous);
    glBindTexture(target, name);
    // A cube map is bound as a whole, but its levels are queried and read one face at a time, so
    // the two enums differ for cubes. A face of 0 means the target itself.
    GLenum query = face ? face : target;
    // Depth stays 1 except for arrays, whose layers follow one another in the result.
    GLint w = 0, h = 0, d = 1;
    glGetTexLevelParameteriv(query, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(query, level, GL_TEXTURE_HEIGHT, &h);
    if (target == GL_TEXTURE_2D_ARRAY)
        glGetTexLevelParameteriv(query, level, GL_TEXTURE_DEPTH, &d);
    std::vector<uint8_t> out(size_t(w) * size_t(h) * size_t(d) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // A level that was never specified reports a size of 0, so the result is empty and the
    // caller's comparison fails without a read into a null buffer.
    if (!out.empty())
        glGetTexImage(query, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(target, GLuint(previous));
    return out;
}

// The target comes from the entry, so 2D and rectangle textures read alike. The entry is used
// unchecked: assert the index before calling.
std::vector<uint8_t> readEntry(int index, int level)
{
    const OglTexture* t = oglGetTextureEntry(index);
    return readBack(t->glTarget, t->glName, level);
}

// rfind with position 0 can match only at the start, so this is a prefix test. It relies on the
// generator naming its compressed files dxt1_, dxt3_ or dxt5_.
bool isS3tc(const std::string& name) { return name.rfind("dxt", 0) == 0; }

// Adds the device's limits to the themed file setup, so that tests can pass over files this GL
// can't hold.
class LoadTextureTest : public OglTest {
protected:
    // Runs once, before the first test's SetUp.
    static void SetUpTestSuite() { dmsOpen(1, nullptr); }

    void SetUp() override
    {
        OglTest::SetUp();
        TexFixtures::get().use();
        setTextureThemeSuffix("");
        // Must follow the base SetUp: GLEW's flags and glGetIntegerv mean nothing without a
        // current context.
        s3tc_ = GLEW_EXT_texture_compression_s3tc;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize_);
    }

    void TearDown() override
    {
        setTextureThemeSuffix("");
        OglTest::TearDown();
    }

    // A compressed file needs the S3TC extension, and either kind must fit the size limit: with a
    // limit of 4096, dxt1_8192x4_full.dds is skipped and not reported as a failure.
    bool loadable(const std::string& name) const
    {
        const TexFixture& f = TexFixtures::get().at(name);
        return (s3tc_ || !isS3tc(name)) && f.width <= maxSize_ && f.height <= maxSize_;
    }

    bool s3tc_ = false;
    GLint maxSize_ = 0;
};

TEST_F(LoadTextureTest, TexelsOfEveryLevelEqualTheGenerators)
{
    const auto& fx = TexFixtures::get();
    for (const auto& [name, f] : fx.good()) {
        if (!loadable(name))
            continue;
        SCOPED_TRACE(name);
        int index = loadTexture(name, 0, -1);
        ASSERT_GE(index, 0);
        // Cuts the four-character extension and looks for a companion: key24_4x2.bmp leads to
        // key24_4x2_alpha.bmp.
        bool companion = fx.good().count(name.substr(0, name.size() - 4) + "_alpha.bmp") != 0;
        for (int k = 0; k < f.levels; ++k) {
            std::vector<uint8_t> got = readEntry(index, k), want = fx.expected(name, k);
            ASSERT_EQ(got.size(), want.size()) << "level " << k;
            // A companion supplies the alpha of the loaded texture, while expected() describes the
            // colour file alone. The alpha bytes are therefore overwritten with the expected ones,
            // and only colour is compared.
            if (companion)
                for (size_t i = 3; i < got.size(); i += 4)
                    got[i] = want[i];
            EXPECT_EQ(got, want) << "level " << k;
        }
        oglFreeMipTextures(index);
    }
    // GL holds an error until it is read, so one check after the loop serves for the loads inside
    // it.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The list mixes block-compressed and plain DDS, run-length and raw TGA, and a paletted BMP, so
// that each decoding path meets both flags. Compressed levels are the hard case: moving whole
// blocks isn't enough, the texels inside each 4x4 block must turn over too.
TEST_F(LoadTextureTest, FlipFlagsFlipEveryLevelOfEveryReader)
{
    const auto& fx = TexFixtures::get();
    for (const char* name : {"dxt1_8x8_full.dds", "dxt5_16x8_partial.dds", "dxt3_8x4.dds", "dxt1_16x4_full.dds",
                             "bgra8_8x4_mips.dds", "rle24_top_7x2.tga", "raw32_top_4x3.tga", "pal8_5x3_16.bmp"}) {
        if (!loadable(name))
            continue;
        for (int flag : {LOADTEX_FLIP_VERTICAL, LOADTEX_FLIP_HORIZONTAL}) {
            SCOPED_TRACE(testing::Message() << name << " flag 0x" << std::hex << flag);
            int index = loadTexture(name, flag, -1);
            ASSERT_GE(index, 0);
            const TexFixture& f = fx.at(name);
            for (int k = 0; k < f.levels; ++k) {
                // Each side halves per level but never drops below 1: level 3 of a 16x4 texture is
                // 2x1, as 4 >> 3 would give 0.
                int w = std::max(1, f.width >> k), h = std::max(1, f.height >> k);
                EXPECT_EQ(readEntry(index, k), texFlip(fx.expected(name, k), w, h, flag == LOADTEX_FLIP_VERTICAL))
                    << "level " << k;
            }
            oglFreeMipTextures(index);
        }
    }
}

// mipCount is not the number of levels. For the chained files here it is the base-2 logarithm of
// the longer side, at most 12; a file with one level gives 1. So 512 gives 9, the partial 16x8
// file gives 4 although it ends at level 1, and 8192 gives 13, cut to 12. GL's maximum level
// follows the file and isn't cut.
TEST_F(LoadTextureTest, MipCountsFollowTheOffsetListCutToTwelve)
{
    struct Row {
        const char* name;
        int mipCount;
        int maxLevel; // GL: the last level in the file
    } rows[] = {
        {"dxt1_512_full.dds", 9, 9},     {"dxt1_512_one.dds", 1, 0},      {"dxt1_8x8_full.dds", 3, 3},
        {"dxt5_16x8_partial.dds", 4, 1}, {"dxt1_8192x4_full.dds", 12, 13}, {"bgra8_8x4_mips.dds", 3, 3},
        {"rgba8_4x4.dds", 1, 0},         {"raw24_bottom_5x3.tga", 1, 0},
    };
    for (const Row& r : rows) {
        if (!loadable(r.name))
            continue;
        SCOPED_TRACE(r.name);
        int index = loadTexture(r.name, 0, 0);
        ASSERT_GE(index, 0);
        const OglTexture* t = oglGetTexture(index);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->mipCount, r.mipCount);
        // Starts at -1, which no row expects, so a query that writes nothing can't pass.
        GLint maxLevel = -1, previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, t->glName);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
        // The texture was bound behind the device's back; putting the old one back keeps its bind
        // cache true.
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
        EXPECT_EQ(maxLevel, r.maxLevel);
        oglFreeMipTextures(index);
    }
}

TEST_F(LoadTextureTest, APartialChainSamplesWithMipFilteringAsAComplete)
{
    if (!s3tc_)
        GTEST_SKIP() << "no S3TC";
    // A mip-filtered draw of an incomplete texture would sample black; the partial chain must not.
    int index = loadTextureWithParams("dxt5_16x8_partial.dds", GL_REPEAT, GL_REPEAT, GL_NEAREST_MIPMAP_NEAREST,
                                      GL_NEAREST, 0);
    ASSERT_GE(index, 0);
    // Lighting could change the colour, and the depth test or culling could drop the quad, so all
    // three are off.
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    oglSetRenderState(oglRENDERSTATE_ZENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_CULLENABLE, 0);
    // The viewport has the size of level 0, so one texel covers one pixel and the filter settles
    // on that level.
    glViewport(0, 0, 16, 8);
    glMatrixMode(GL_PROJECTION);
    // With both matrices at identity, corners at -1 and 1 fill the viewport exactly.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(oglSelectTexture(0, index), 1);
    // Set after the select, as the environment belongs to the active texture unit. GL_REPLACE
    // keeps the current vertex colour out of the result.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    std::vector<uint8_t> want = TexFixtures::get().expected("dxt5_16x8_partial.dds", 0);
    // Packed with red lowest: 0x12, 0x34, 0x56 become 0x563412. The first expected texel is the
    // one at texture coordinate (0, 0), which the quad puts at the lower left.
    uint32_t expect = uint32_t(want[0]) | (uint32_t(want[1]) << 8) | (uint32_t(want[2]) << 16);
    EXPECT_EQ(rgb(pixel(0, 0)), expect);
}

// loadTexture leaves components and alpha at 0 for TGA and BMP but fills them in for DDS;
// loadTextureWithParams fills them in for all three. The same TGA therefore appears twice with
// different expectations.
TEST_F(LoadTextureTest, ComponentCountsByLoader)
{
    struct Row {
        const char* name;
        bool withParams;
        int components;
        uint32_t alpha;
    } rows[] = {
        {"raw32_top_4x3.tga", false, 0, 0}, {"bgr24_3x2.bmp", false, 0, 0}, {"dxt5_8x8.dds", false, 4, 1},
        {"bgr8_3x2.dds", false, 3, 0},      {"raw32_top_4x3.tga", true, 4, 1}, {"bgr24_3x2.bmp", true, 3, 0},
        {"dxt1_8x8_full.dds", true, 3, 0},
    };
    for (const Row& r : rows) {
        if (!loadable(r.name))
            continue;
        SCOPED_TRACE(testing::Message() << r.name << (r.withParams ? " with params" : ""));
        int index = r.withParams ? loadTextureWithParams(r.name, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR, 0)
                                 : loadTexture(r.name, 0, 0);
        ASSERT_GE(index, 0);
        const OglTexture* t = oglGetTexture(index);
        ASSERT_NE(t, nullptr) << "entry not valid";
        EXPECT_EQ(t->components[0], r.components);
        EXPECT_EQ(t->alpha, r.alpha);
        EXPECT_EQ(t->ownedByTextureObject, 1);
        EXPECT_EQ(t->loaded[0], 1);
        // The cache finds it again, also an alpha entry without level memory.
        int again = r.withParams ? loadTextureWithParams(r.name, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR, 0)
                                 : loadTexture(r.name, 0, 0);
        EXPECT_EQ(again, index);
        EXPECT_EQ(t->refCount, 2u);
        // The second load took a second reference, so two releases are needed. With one left over,
        // raw32_top_4x3.tga would still be held when its later row loads it the other way.
        oglFreeMipTextures(index);
        oglFreeMipTextures(index);
    }
}

// The flags rank when combined: LOADTEX_CLAMP wins over the edge flag, and the edge flag over the
// border flag. No flag at all means repeat.
TEST_F(LoadTextureTest, WrapFlags)
{
    struct Row {
        int flags;
        GLint wrap;
    } rows[] = {
        {0, GL_REPEAT},
        {LOADTEX_CLAMP, GL_CLAMP},
        {LOADTEX_CLAMP | LOADTEX_CLAMP_TO_EDGE, GL_CLAMP},
        {LOADTEX_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
        {LOADTEX_CLAMP_TO_BORDER, GL_CLAMP_TO_BORDER},
        {LOADTEX_CLAMP_TO_EDGE | LOADTEX_CLAMP_TO_BORDER, GL_CLAMP_TO_EDGE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.flags);
        int index = loadTexture("rgba8_4x4.dds", r.flags, 0);
        ASSERT_GE(index, 0);
        GLint s = 0, t = 0, previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, oglGetTexture(index)->glName);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
        EXPECT_EQ(s, r.wrap);
        EXPECT_EQ(t, r.wrap);
        // The texture object keeps its own record of the wrap, which must agree with what GL
        // reports.
        EXPECT_EQ(loadTextureGet2D(index)->getWrap(Texture::WRAP_S), uint32_t(r.wrap));
        // The rows share one file, so the entry has to go before the next row; otherwise the cache
        // could return it with the earlier wrap mode.
        oglFreeMipTextures(index);
    }
}

TEST_F(LoadTextureTest, NamesDifferingInCaseAndSlashesShareOneEntry)
{
    const auto& fx = TexFixtures::get();
    std::filesystem::create_directories(fx.dir() + "/textures");
    fx.write("textures/foo.dds", fx.read("rgba8_4x4.dds"));
    int a = loadTexture("textures/foo.dds", 0, 0);
    ASSERT_GE(a, 0);
    // The stored name has lost its extension.
    EXPECT_STREQ(oglGetTexture(a)->name, "textures/foo");
    // No file of this spelling was written, so where file names are case-sensitive only the cache
    // can answer. Both spellings reduce to textures/foo.
    int b = loadTexture("Textures\\Foo.dds", 0, 0);
    EXPECT_EQ(b, a);
    EXPECT_EQ(oglGetTexture(a)->refCount, 2u);
    EXPECT_EQ(loadTextureMappedCount(), 1);
}

// An index outlives the texture it stood for. After foo is freed, its slot goes to another
// texture, and a lookup by foo's name must not return that stranger.
TEST_F(LoadTextureTest, ANameWhoseEntryWasReusedLoadsAfresh)
{
    int foo = loadTexture("rgba8_4x4.dds", 0, 0);
    ASSERT_GE(foo, 0);
    oglFreeMipTextures(foo);
    // Hand out every other free entry, so that the next one is foo's old entry, now "bar".
    std::vector<int> taken;
    while (oglGetFreeTextureCount() > 1)
        taken.push_back(oglCreateTexture(-1, 0, 1, 1, 0, 0, CRT_FLAG_KEEPCOPY));
    int bar = oglCreateTexture(-1, 0, 4, 4, 0, 0, CRT_FLAG_KEEPCOPY);
    // The rest depends on the slot really being foo's, so the hand-out order is asserted and not
    // assumed.
    ASSERT_EQ(bar, foo);
    oglSetTextureName(bar, "bar");
    // The table is full once bar exists, so without these releases the load would fail for lack of
    // an entry.
    for (int i = 0; i < 8; ++i) // room for the new load
        oglFreeMipTextures(taken[size_t(i)]);
    int again = loadTexture("rgba8_4x4.dds", 0, 0);
    EXPECT_GE(again, 0);
    EXPECT_NE(again, bar);
    EXPECT_STREQ(oglGetTexture(bar)->name, "bar");
    // Still one reference: the load of foo didn't pass through bar's entry at all.
    EXPECT_EQ(oglGetTexture(bar)->refCount, 1u);
}

// Readers are chosen by the extension as written, although cached names ignore case. The log
// separates the two failures: a file without a reader is reported, a missing one only returns -1.
TEST_F(LoadTextureTest, AnExtensionInCapitalsFindsNoReader)
{
    TexFixtures::get().write("foo.dds", TexFixtures::get().read("rgba8_4x4.dds"));
    int freeBefore = oglGetFreeTextureCount();
    CaptureStderr();
    int index = loadTexture("FOO.DDS", 0, 0);
    std::string log = GetCapturedStderr();
    EXPECT_EQ(index, -1);
    EXPECT_NE(log.find("Error while loading image file: FOO.DDS"), std::string::npos) << log;
    EXPECT_EQ(oglGetFreeTextureCount(), freeBefore);
    // A missing file is quiet.
    CaptureStderr();
    EXPECT_EQ(loadTexture("nothere.dds", 0, 0), -1);
    EXPECT_EQ(GetCapturedStderr().find("Error while loading"), std::string::npos);
}

TEST_F(LoadTextureTest, DamagedFilesGiveNoEntry)
{
    int freeBefore = oglGetFreeTextureCount();
    for (const std::string& name : TexFixtures::get().bad()) {
        SCOPED_TRACE(name);
        CaptureStderr();
        EXPECT_EQ(loadTexture(name, 0, 0), -1);
        GetCapturedStderr();
    }
    EXPECT_EQ(oglGetFreeTextureCount(), freeBefore);
    // A failed load must leave no name behind either, or a later request would find a mapping to
    // nothing.
    EXPECT_EQ(loadTextureMappedCount(), 0);
}

TEST_F(LoadTextureTest, ThemeSuffixLoadsTheVariantAndSwitchesBackInPlace)
{
    const auto& fx = TexFixtures::get();
    setTextureThemeSuffix("_xmas");
    int index = loadTexture("a.dds", 0, 0);
    ASSERT_GE(index, 0);
    // The entry carries the plain name and keeps the suffix apart, so a request for a.dds finds it
    // under either theme.
    EXPECT_STREQ(oglGetTexture(index)->name, "a");
    EXPECT_EQ(oglGetTexture(index)->themeSuffix, "_xmas");
    EXPECT_EQ(readEntry(index, 0), fx.expected("a_xmas.dds", 0));
    // Kept to show that the reload refills the same GL texture, so a GL name held elsewhere stays
    // valid across a theme change.
    uint32_t glName = oglGetTexture(index)->glName;

    setTextureThemeSuffix("");
    reloadThemedTextures();
    EXPECT_EQ(readEntry(index, 0), fx.expected("a.dds", 0));
    EXPECT_EQ(oglGetTexture(index)->themeSuffix, "");
    EXPECT_EQ(oglGetTexture(index)->glName, glName);
    EXPECT_EQ(loadTexture("a.dds", 0, 0), index);

    // A suffix without a variant file: nothing to reload, nothing changes.
    setTextureThemeSuffix("_easter");
    // The reload has two ways of changing nothing: 0 when the theme has no file for this entry, -1
    // when there is a file that can't be loaded.
    EXPECT_EQ(loadTextureReload(index, oglGetTexture(index)), 0);
    EXPECT_EQ(readEntry(index, 0), fx.expected("a.dds", 0));

    // A damaged variant: -1, and the entry and its GL texture stay as they were.
    std::vector<uint8_t> cut = fx.read("a_xmas.dds");
    // One byte short is enough to make the file fail.
    cut.resize(cut.size() - 1);
    fx.write("a_bad.dds", cut);
    setTextureThemeSuffix("_bad");
    CaptureStderr();
    EXPECT_EQ(loadTextureReload(index, oglGetTexture(index)), -1);
    GetCapturedStderr();
    EXPECT_EQ(readEntry(index, 0), fx.expected("a.dds", 0));
    EXPECT_EQ(oglGetTexture(index)->themeSuffix, "");

    // Themed by name: the entry is named by the themed base.
    setTextureThemeSuffix("_xmas");
    // Unlike loadTexture, which hides the theme behind the plain name, this call puts the suffix
    // into the entry's name.
    int themed = loadTextureThemed("a.dds", 0);
    ASSERT_GE(themed, 0);
    EXPECT_STREQ(oglGetTexture(themed)->name, "a_xmas");
}

TEST_F(LoadTextureTest, APixelCopyKeepsTheFirstLevelForTexelReads)
{
    const auto& fx = TexFixtures::get();
    for (const char* name : {"dxt5_8x8.dds", "dxt1_8x8_full.dds", "rgba8_4x4.dds"}) {
        if (!loadable(name))
            continue;
        SCOPED_TRACE(name);
        int index = loadTexture(name, LOADTEX_KEEP_COPY, 0);
        ASSERT_GE(index, 0);
        const OglTexture* t = oglGetTexture(index);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->pixelCopy, 1);
        ASSERT_NE(t->pixels[0], nullptr);
        std::vector<uint8_t> file = fx.read(name);
        const TexFixture& f = fx.at(name);
        // The pixel data starts after the 128-byte DDS header, and offsets[0] is where level 0
        // ends, counted from there. Without offsets the rest of the file is level 0: 64 bytes for
        // rgba8_4x4.dds.
        size_t level0 = f.offsets.empty() ? file.size() - 128 : f.offsets[0];
        // The copy holds the file's own encoding, so DXT data stays compressed in memory.
        EXPECT_EQ(memcmp(t->pixels[0], file.data() + 128, level0), 0);
        if (isS3tc(name)) {
            // The device's decoder reads the copy.
            std::vector<uint8_t> want = fx.expected(name, 0);
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x) {
                    uint32_t colour = 0;
                    // Samples at texel centres, away from the edges where rounding could pick a
                    // neighbour: texel 3 of 8 is read at 3.5 / 8 = 0.4375.
                    float u = (float(x) + 0.5f) / float(f.width), v = (float(y) + 0.5f) / float(f.height);
                    // Success is 0 here, whereas oglSelectTexture answers 1.
                    ASSERT_EQ(oglGetTexelColor(&colour, index, 0, u, v), 0);
                    const uint8_t* p = &want[size_t((y * f.width + x) * 4)];
                    EXPECT_EQ(colour, uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                          (uint32_t(p[3]) << 24))
                        << x << "," << y;
                }
        }
        oglFreeMipTextures(index);
    }
}

TEST_F(LoadTextureTest, ArraysNeedEveryFileAndEqualLayers)
{
    const auto& fx = TexFixtures::get();
    int freeBefore = oglGetFreeTextureCount();
    // A failed array must return both its table entry and any texture object it made, so two
    // counts are compared.
    int live = TextureObjectManager::instance()->liveCount();
    EXPECT_EQ(loadTextureArray("arr", {"a.dds", "missing.dds"}, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR), -1);
    // Empties the pending error, so the check after the next call speaks for the unequal layers
    // alone.
    glGetError();
    EXPECT_EQ(loadTextureArray("arr", {"a.dds", "layer_big.dds"}, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR), -1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(loadTextureArray("arr", {"a.dds", "raw32_top_4x3.tga"}, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR),
              -1);
    EXPECT_EQ(oglGetFreeTextureCount(), freeBefore);
    EXPECT_EQ(TextureObjectManager::instance()->liveCount(), live);

    int index = oglCreateTextureArray("arr", {"a.dds", "layer_b.dds"}, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                                      GL_NEAREST, GL_NEAREST);
    ASSERT_GE(index, 0);
    const OglTexture* t = oglGetTexture(index);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->glTarget, uint32_t(GL_TEXTURE_2D_ARRAY));
    EXPECT_STREQ(t->name, "arr");
    EXPECT_EQ(t->width[0], 4);
    EXPECT_NE(loadTextureGetArray(index), nullptr);
    // The typed getters answer null for an entry of another kind.
    EXPECT_EQ(loadTextureGet2D(index), nullptr);
    std::vector<uint8_t> want = fx.expected("a.dds", 0), second = fx.expected("layer_b.dds", 0);
    // GL returns the layers in file order, one whole image after the other.
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(readBack(GL_TEXTURE_2D_ARRAY, t->glName, 0), want);
    EXPECT_EQ(loadTextureArray("arr2", {}, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR), -1);
}

TEST_F(LoadTextureTest, CubeMapsTakeSixEqualSquareFaces)
{
    const auto& fx = TexFixtures::get();
    std::vector<std::string> faces = {"a.dds", "a_xmas.dds", "layer_b.dds", "rgba8_4x4.dds", "a.dds", "a.dds"};
    int index = loadTextureCube("sky", faces, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR);
    ASSERT_GE(index, 0);
    const OglTexture* t = oglGetTexture(index);
    EXPECT_EQ(t->glTarget, uint32_t(GL_TEXTURE_CUBE_MAP));
    // The six face enums are consecutive from positive X, so faces[i] must land on +X, -X, +Y, -Y,
    // +Z, -Z in turn. One file may serve several faces.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(readBack(GL_TEXTURE_CUBE_MAP, t->glName, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(i)),
                  fx.expected(faces[size_t(i)], 0))
            << "face " << i;
    // One face of another size is refused, and so is a list of five. Fresh names keep the live sky
    // entry from answering.
    faces[5] = "layer_big.dds";
    EXPECT_EQ(loadTextureCube("sky2", faces, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR), -1);
    faces.pop_back();
    EXPECT_EQ(loadTextureCube("sky3", faces, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR), -1);
}

TEST_F(LoadTextureTest, RectanglesAndOtherExtensions)
{
    const auto& fx = TexFixtures::get();
    // Rectangle textures allow neither repeat wrapping nor mip filters, and GL raises an error for
    // both. The loader has to replace them, which the glGetError check below confirms.
    int rect = loadTextureRectangle("raw32_top_4x3.tga", GL_REPEAT, GL_REPEAT, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 0);
    ASSERT_GE(rect, 0);
    EXPECT_EQ(oglGetTexture(rect)->glTarget, uint32_t(GL_TEXTURE_RECTANGLE));
    EXPECT_NE(loadTextureGetRectangle(rect), nullptr);
    EXPECT_EQ(readEntry(rect, 0), fx.expected("raw32_top_4x3.tga", 0));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Only the .tga exists under this base name, so the extension asked for is no more than a
    // starting point.
    int any = loadTextureAnyExtension("raw24_bottom_5x3.dds", GL_TEXTURE_2D, 0);
    ASSERT_GE(any, 0);
    EXPECT_EQ(oglGetTexture(any)->fileKind, OGL_FILE_TGA);
    EXPECT_EQ(readEntry(any, 0), fx.expected("raw24_bottom_5x3.tga", 0));
    EXPECT_EQ(loadTextureAnyExtension("nothing.dds", GL_TEXTURE_2D, 0), -1);
}

TEST_F(LoadTextureTest, ReleasingTheLastReferenceDeletesTheGLTexture)
{
    int live = TextureObjectManager::instance()->liveCount();
    int index = oglLoadTexture("rgba8_4x4.dds", 0, 0);
    ASSERT_GE(index, 0);
    // Read before the release, because afterwards the index yields 0 and the GL name could no
    // longer be tested.
    GLuint name = loadTextureGetGLName(index);
    EXPECT_NE(name, 0u);
    EXPECT_EQ(oglGetTexture2D(index), loadTextureGet2D(index));
    EXPECT_EQ(TextureObjectManager::instance()->liveCount(), live + 1);
    oglFreeMipTextures(index);
    EXPECT_EQ(loadTextureMappedCount(), 0);
    EXPECT_EQ(loadTextureGetGLName(index), 0u);
    EXPECT_EQ(TextureObjectManager::instance()->liveCount(), live);
    EXPECT_FALSE(glIsTexture(name));
}

// The three loads are deliberately left unreleased: shutdown itself has to drop the mappings and
// the texture objects.
TEST_F(LoadTextureTest, DeviceShutdownDropsEveryTextureObject)
{
    int live = TextureObjectManager::instance()->liveCount();
    ASSERT_GE(loadTexture("rgba8_4x4.dds", 0, 0), 0);
    ASSERT_GE(loadTexture("bgr24_3x2.bmp", LOADTEX_KEEP_COPY, 0), 0);
    ASSERT_GE(loadTextureArray("arr", {"a.dds", "layer_b.dds"}, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR), 0);
    EXPECT_EQ(loadTextureMappedCount(), 3);
    oglKill();
    EXPECT_EQ(loadTextureMappedCount(), 0);
    EXPECT_EQ(TextureObjectManager::instance()->liveCount(), live);
    // Nothing loads without a table.
    EXPECT_EQ(loadTexture("a.dds", 0, 0), -1);
}

TEST_F(LoadTextureTest, TheWhiteTextureIsMadeWhenItsFileIsMissing)
{
    int white = oglGetWhiteTexture();
    ASSERT_GE(white, 0);
    EXPECT_STREQ(oglGetTexture(white)->name, "white");
    // The second call must return the same entry and not make another.
    EXPECT_EQ(oglGetWhiteTexture(), white);
    uint32_t colour = 0;
    EXPECT_EQ(oglGetTexelColor(&colour, white, 0, 0.5f, 0.5f), 0);
    // The mask leaves alpha out; only the colour has to be white.
    EXPECT_EQ(colour & 0xFFFFFF, 0xFFFFFFu);
}

} // namespace
