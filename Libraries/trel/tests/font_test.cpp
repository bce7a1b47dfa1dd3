// Font pages, bitmap-font metrics and drawing, the global fonts.
// test-libs: trel_ui
#include "trel/font.h"
#include "trel/tests/gl_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

using namespace trel_test;

namespace {

// Every page P: lineHeight P + 2, base P, so the page of an exact size draws at scale 1.
// 'A' is 10 wide with advance 12, 'i' 4 wide with advance 5; both 20 high, 6 below the top.
std::string pageText(int size)
{
    char head[160];
    snprintf(head, sizeof head,
             "info face=\"test\" size=%d\ncommon lineHeight=%d base=%d scaleW=16 scaleH=16 pages=1\n"
             "page id=0 file=\"t.dds\"\nchars count=2\n",
             size, size + 2, size);
    return std::string(head) +
           "char id=65   x=0     y=0     width=10    height=20    xoffset=1     yoffset=6     xadvance=12    page=0\n"
           "char id=105  x=0     y=0     width=4     height=20    xoffset=0     yoffset=6     xadvance=5     page=0\n";
}

std::map<int, GLuint> g_textures; // texture index -> GL name

int testLoadTexture(const char* name, uint32_t colorKey, uint32_t flags)
{
    EXPECT_EQ(colorKey, 0u);
    EXPECT_EQ(flags, 128u);
    std::string n = name;
    if (n.rfind("Fonts/western", 0) != 0 && n.rfind("Fonts/typewriter", 0) != 0)
        return -1;
    const uint8_t white[16 * 16 * 4] = {};
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    std::vector<uint8_t> texels(sizeof white, 255);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    int index = int(g_textures.size()); // 0 is a valid entry
    g_textures[index] = t;
    return index;
}

bool testTextureInfo(int index, uint32_t* glName, int* w, int* h)
{
    auto it = g_textures.find(index);
    if (it == g_textures.end())
        return false;
    *glName = it->second;
    *w = *h = 16;
    return true;
}

bool testLoadFile(const char* path, std::string* out)
{
    int size = 0;
    if (sscanf(path, "Fonts/western%d.fnt", &size) != 1 && sscanf(path, "Fonts/typewriter%d.fnt", &size) != 1)
        return false;
    *out = pageText(size);
    return true;
}

void useTestPages(bool typewriter)
{
    fontSetHost(FontHost{testLoadTexture, testTextureInfo, testLoadFile, nullptr, typewriter});
}

class Fonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        TREL_REQUIRE_GL();
        useTestPages(false);
    }
};

// --- page reader ---------------------------------------------------------------------------

struct PageRow {
    const char* name;
    std::string text;
    int glyphs;
    float lineHeight;
};

class PageReader : public ::testing::TestWithParam<PageRow> {};

TEST_P(PageReader, ReadsWhatIsThereAndNoMore)
{
    BmfontPage page;
    page.lineHeight = -1;
    const std::string& t = GetParam().text;
    EXPECT_EQ(bmfontParsePage(page, t.data(), t.size()), GetParam().glyphs);
    EXPECT_EQ(page.lineHeight, GetParam().lineHeight);
}

const std::string kHead = "info\ncommon lineHeight=14 base=11\npage\n";
const std::string kGlyph = "char id=65 x=1 y=2 width=3 height=4 xoffset=0 yoffset=0 xadvance=5 page=0\n";

INSTANTIATE_TEST_SUITE_P(
    Rows, PageReader,
    ::testing::Values(PageRow{"Whole", kHead + "chars count=2\n" + kGlyph + kGlyph, 2, 14},
                      PageRow{"CountPastTheEnd", kHead + "chars count=1000000\n" + kGlyph, 1, 14},
                      PageRow{"NoCountLine", kHead + "chars\n" + kGlyph, 0, 14},
                      PageRow{"BadCommonLine", "info\ncommon x\npage\nchars count=1\n" + kGlyph, 1, -1},
                      PageRow{"BadGlyphLineSkipped", kHead + "chars count=2\nchar id=x\n" + kGlyph, 1, 14},
                      PageRow{"NoFinalNewline", kHead + "chars count=1\n" + kGlyph.substr(0, kGlyph.size() - 1), 1, 14},
                      PageRow{"LongLineCut", kHead + "chars count=1\n" + std::string(400, ' ') + kGlyph, 0, 14},
                      PageRow{"Empty", "", 0, -1}, PageRow{"HeaderOnly", "info\n", 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageReaderValues, GlyphFieldsAreSigned16Bit)
{
    const std::string t = kHead + "chars count=1\nchar id=233 x=-3 y=2 width=3 height=4 xoffset=-2 yoffset=7 "
                                  "xadvance=5 page=0\n";
    BmfontPage page;
    ASSERT_EQ(bmfontParsePage(page, t.data(), t.size()), 1);
    const BmfontGlyph& g = page.glyphs.at(233);
    EXPECT_EQ(g.x, -3);
    EXPECT_EQ(g.xoffset, -2);
    EXPECT_EQ(g.yoffset, 7);
    EXPECT_EQ(page.base, 11);
    EXPECT_EQ(page.referenceHeight, 14);
}

// --- face sizes ----------------------------------------------------------------------------

struct SizeRow {
    unsigned requested;
    int page;
    unsigned face;
};

class FaceSizes : public Fonts, public ::testing::WithParamInterface<SizeRow> {};

TEST_P(FaceSizes, PickThePageForTheEffectiveSize)
{
    FTFontWestern font;
    EXPECT_TRUE(font.FaceSize(GetParam().requested));
    EXPECT_EQ(font.Page()->size, GetParam().page);
    EXPECT_EQ(font.FaceSize(), GetParam().face);
}

INSTANTIATE_TEST_SUITE_P(Rows, FaceSizes,
                         ::testing::Values(SizeRow{26, 26, 28}, SizeRow{18, 18, 20}, SizeRow{0, 10, 2},
                                           SizeRow{8, 10, 10}, SizeRow{9, 12, 11}, SizeRow{10, 12, 12},
                                           SizeRow{15, 17, 17}, SizeRow{16, 18, 18}, SizeRow{19, 20, 21},
                                           SizeRow{22, 24, 24}, SizeRow{23, 24, 25}, SizeRow{40, 26, 42}));

TEST_F(Fonts, TypewriterModeUsesTheElevenPage)
{
    EXPECT_EXIT(
        {
            useTestPages(true);
            FTFontWestern font;
            font.FaceSize(10);
            bool ok = font.Page()->size == 11 && font.FaceSize() == 11u;
            font.FaceSize(9);
            ok = ok && font.Page()->size == 10;
            exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Without a host's fatal end the toolkit reports the missing pages and goes on with them empty;
// it never ends the process itself.
TEST_F(Fonts, MissingPagesAreReportedWithTheirLogLine)
{
    EXPECT_EXIT(
        {
            fontSetHost(FontHost{[](const char*, uint32_t, uint32_t) { return -1; }, testTextureInfo, testLoadFile,
                                 nullptr, false});
            FTFontWestern font;
            font.FaceSize(10);
            exit(font.Page()->glyphs.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "western font data not found");
}

TEST_F(Fonts, MetricsScaleWithTheFaceSize)
{
    FTFontWestern font;
    font.FaceSize(26); // page 26 at scale 1
    EXPECT_FLOAT_EQ(font.Ascender(), 26);
    EXPECT_FLOAT_EQ(font.Descender(), -2);
    EXPECT_FLOAT_EQ(font.Advance("AiA"), 29);
    EXPECT_FLOAT_EQ(font.Advance(u"AiA"), 29);
    EXPECT_FLOAT_EQ(font.Advance(""), 0);
    EXPECT_FLOAT_EQ(font.Advance("zzz"), 0);
    EXPECT_FLOAT_EQ(font.Advance("A\xE9i"), font.Advance("Ai")) << "a high byte adds no gap";
    EXPECT_FLOAT_EQ(font.Advance(u"A\u00E9i"), 17);
    FTFontWestern small;
    small.FaceSize(4); // face 6 on page 10 (line height 12): half size
    EXPECT_FLOAT_EQ(small.Advance("A"), 6);
}

// --- drawing -------------------------------------------------------------------------------

TEST_F(Fonts, GlyphsLandWhereTheAdvanceSays)
{
    FTFontWestern font;
    font.FaceSize(26);
    glFrame();
    glTranslatef(10, 10, 0);
    font.Render("A\xE9iA");
    // A: x 11..21, i: 22..26, A: 28..38; glyphs from 0 to 20 above the baseline at y 10.
    EXPECT_EQ(colourAt(10, 20), BLACK);
    EXPECT_EQ(colourAt(11, 20), WHITE);
    EXPECT_EQ(colourAt(20, 20), WHITE);
    EXPECT_EQ(colourAt(21, 20), BLACK);
    EXPECT_EQ(colourAt(23, 20), WHITE);
    EXPECT_EQ(colourAt(26, 20), BLACK);
    EXPECT_EQ(colourAt(29, 20), WHITE);
    EXPECT_EQ(colourAt(38, 20), BLACK);
    EXPECT_EQ(colourAt(15, 9), BLACK);
    EXPECT_EQ(colourAt(15, 10), WHITE);
    EXPECT_EQ(colourAt(15, 29), WHITE);
    EXPECT_EQ(colourAt(15, 30), BLACK);
}

TEST_F(Fonts, RenderDrawsTheFirst256CharactersOnly)
{
    FTFontWestern tiny;
    tiny.FaceSize(0); // face 2 on page 10: scale 1/6, 'A' advances 2 pixels
    std::string text(300, 'A');
    glFrame();
    glTranslatef(0, 20, 0);
    tiny.Render(text.c_str());
    EXPECT_EQ(colourAt(1, 20), WHITE);
    EXPECT_EQ(colourAt(2 * 250 + 1, 20), WHITE);
    EXPECT_EQ(colourAt(2 * 258, 20), BLACK);
    EXPECT_EQ(colourAt(2 * 290, 20), BLACK);
}

TEST_F(Fonts, RenderLeavesTheGlStateAsItFoundIt)
{
    FTFontWestern font;
    font.FaceSize(26);
    glFrame();
    font.Render(u"Ai");
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// --- global fonts --------------------------------------------------------------------------

TEST_F(Fonts, GlobalFontsMeasureAndBuildQuads)
{
    EXPECT_EQ(Trel::fontGetLineHeight(0), 0) << "before fontInit";
    EXPECT_EQ(Trel::fontInit(), 1);
    EXPECT_EQ(Trel::fontGetLineHeight(0), 28);     // face 28 on page 26
    EXPECT_EQ(Trel::fontGetLineHeight(1), 20);     // face 20 on page 18
    EXPECT_EQ(Trel::fontGetLineHeight(7), 28);     // any other number is font 0
    EXPECT_EQ(Trel::fontGetTextWidth(u"", 0), 0);
    EXPECT_EQ(Trel::fontGetTextWidth(u"zz", 0), 0);
    EXPECT_EQ(Trel::fontGetTextWidth(u"AA", 0), int(2 * 12 * 28.0f / 28));
    EXPECT_GE(Trel::fontGetHandle(0), 0);
    EXPECT_NE(Trel::fontGetHandle(0), Trel::fontGetHandle(1));

    FontTextVertex v[18];
    for (auto& x : v)
        x.rhw = 0.5f;
    EXPECT_EQ(Trel::fontBuildTextQuads(u"AzA", 0xFF00FF00u, 0, v), 0);
    // 'A' at scale 1 on page 26: x 1..11, y from 26 - 6 = 20 down to 0.
    EXPECT_FLOAT_EQ(v[0].x, 1);
    EXPECT_FLOAT_EQ(v[0].y, 20);
    EXPECT_FLOAT_EQ(v[4].x, 11);
    EXPECT_FLOAT_EQ(v[4].y, 0);
    EXPECT_EQ(v[0].diffuse, 0xFF00FF00u);
    EXPECT_EQ(v[0].specular, 0xFF000000u);
    EXPECT_EQ(v[0].rhw, 0.5f);
    EXPECT_EQ(v[0].z, 0);
    // 'z' has no glyph: six vertices with no area, and the pen does not move.
    for (int k = 6; k < 12; ++k) {
        EXPECT_EQ(v[k].x, v[6].x);
        EXPECT_EQ(v[k].y, v[6].y);
    }
    EXPECT_FLOAT_EQ(v[12].x, 12 + 1);
    Trel::fontKill();
    EXPECT_EQ(Trel::fontGetTextWidth(u"AA", 0), 0);
    EXPECT_EQ(Trel::fontGetHandle(1), -1);
}

TEST(FontText, WideTextJoinsSurrogatePairs)
{
    EXPECT_EQ(fontWideToUtf32(u"a\U0001F600b"), U"a\U0001F600b");
    const char16_t lone[] = {0xD800, u'x', 0};
    EXPECT_EQ(fontWideToUtf32(lone), (std::u32string{0xD800, U'x'}));
    EXPECT_EQ(fontWideToUtf32(nullptr), U"");
}

} // namespace
