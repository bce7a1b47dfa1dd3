/*
 * Feeds small comma-separated ground tables to the parser and checks what the lookups then return.
 * The parsed rows live in one table shared by the whole module, and a new parse replaces the old
 * rows, so a test can parse several times and sees only the last text. Lookups go by row name or
 * by a surface path that is reduced to a name. Getters that fill output arguments return 0 on
 * success and 1 on failure, while the parser returns the number of rows stored.
 */
#include "ml/mlground.h"
#include "ml/ml.h"
#include "ml/mlgroundtree.h"

#include "world/ob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The table outlives a test, so it is emptied after each one; otherwise rows such as a default
// would answer lookups in the next test.
struct GroundData : ::testing::Test {
    void TearDown() override { mlClearGroundData(); }
    static int parse(const std::string& text) { return mlParseGroundData(text.c_str(), uint32_t(text.size())); }
};

// Holds 25 columns and ends in a comma, so whatever a test appends becomes column 26, the clutter
// density. Without that comma the digit would join the last radial kind, turning 15 into 157.
const char kFull[] = "Forest,1.5,0.2,0.9,0.7,1.1,4,5,6,0.5,0.25,snd_a,snd_b,snd_c,2.5,3.5,7,8,9,42,11,12,13,14,15,";

TEST_F(GroundData, RowsFieldByField)
{
    // The checked members are spread along the row, several of them at the end of an array, so a
    // reader that slips by one column shows up in at least one of them.
    struct Row {
        std::string line;
        const char* name;
        float rolling, clutterValue0, hitValue1;
        int32_t surfaceId, radial4, density;
        const char* sound2;
    } const rows[] = {
        // Five columns: the first missing one (rolling) takes its default, the rest stay 0.
        {"Grass,0.5,0.1,0.8,0.6", "grass", 1.0f, 0, 0, 0, 0, 0, ""},
        {std::string(kFull) + "7", "forest", 1.1f, 0.5f, 3.5f, 42, 15, 4, "snd_c"}, // density 7 stored as 4
        {std::string(kFull) + "0", "forest", 1.1f, 0.5f, 3.5f, 42, 15, 1, "snd_c"},
        {std::string(kFull) + "3", "forest", 1.1f, 0.5f, 3.5f, 42, 15, 3, "snd_c"},
        // Radial kinds missing: 0, and reading goes on to the density (default 1).
        {"Road,1,1,1,1,1,1,1,1,0.3", "road", 1.0f, 0.3f, 0, 0, 0, 0, ""},
        {"Rock,1,1,1,1,1,1,1,1,1,1,a,b,c,1,1,1,1,1,9", "rock", 1.0f, 1.0f, 1.0f, 9, 0, 1, "c"},
        // Empty columns are skipped: 0.7 moves into the bump size.
        {"Sand,,0.7", "sand", 0, 0, 0, 0, 0, 0, ""},
        // A column is read as one word: leading blanks and later words are dropped.
        {"  Clay  extra,1,1,1,1,2", "clay", 2.0f, 0, 0, 0, 0, 0, ""},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(parse(r.line + "\n"), 1) << r.line;
        // Names are looked up and compared in lower case, although the rows spell them with a
        // capital: the stored name is folded.
        const GroundType* g = mlFindGroundType(r.name);
        ASSERT_NE(g, nullptr) << r.line;
        EXPECT_STREQ(g->name, r.name);
        EXPECT_FLOAT_EQ(g->rollingFactor, r.rolling) << r.line;
        EXPECT_FLOAT_EQ(g->clutterValues[0], r.clutterValue0) << r.line;
        EXPECT_FLOAT_EQ(g->hitValues[1], r.hitValue1) << r.line;
        EXPECT_EQ(g->surfaceId, r.surfaceId) << r.line;
        EXPECT_EQ(g->radialClutterKinds[4], r.radial4) << r.line;
        EXPECT_EQ(g->clutterDensity, r.density) << r.line;
        EXPECT_STREQ(g->hitSounds[2], r.sound2) << r.line;
    }
    // The loop's last parse left only the clay row, so sand has to be parsed again before it can
    // be found.
    parse("Sand,,0.7\n");
    EXPECT_FLOAT_EQ(mlFindGroundType("SAND")->bumpSize, 0.7f);
    EXPECT_FLOAT_EQ(mlFindGroundType("sand")->bumpHeight, 0);
    parse(std::string(kFull) + "7\n");
    const GroundType* f = mlFindGroundType("forest");
    EXPECT_EQ(f->clutterKinds[2], 6);
    EXPECT_EQ(f->extraValues[0], 7);
    EXPECT_FLOAT_EQ(f->friction, 0.9f);
    EXPECT_FLOAT_EQ(f->slidingFriction, 0.7f);
}

TEST_F(GroundData, NamesIndexAndSurfacePaths)
{
    // Both mud rows are stored and counted, which makes four with grass and default, though a
    // lookup by name reaches only the later one.
    parse("# comment line\n\nab\nMud,1,1,1,1,1\nmud,2,2,2,2,2\r\nGrass,3,3,3,3,3\nDefault,9,9,9,9,9\n");
    EXPECT_EQ(mlGroundRowCount(), 4); // the comment and the short line take no row
    EXPECT_FLOAT_EQ(mlFindGroundType("MUD")->friction, 2); // the later row of the same name
    // Directories are cut at either kind of slash and the extension is dropped, leaving "Grass" to
    // be matched without regard to case.
    EXPECT_FLOAT_EQ(mlGroundTypeForSurface("terrain\\to\\Grass.bmp")->friction, 3);
    EXPECT_FLOAT_EQ(mlGroundTypeForSurface("other/Grass.dds")->friction, 3);
    EXPECT_FLOAT_EQ(mlGroundTypeForSurface("unknown.bmp")->friction, 9);
    EXPECT_FLOAT_EQ(mlGroundTypeForSurface(nullptr)->friction, 9);
    // The plain name lookup doesn't fall back to the default row, unlike the surface lookup above,
    // even while that row exists.
    EXPECT_EQ(mlFindGroundType("nothing"), nullptr);
    parse("Grass,1,1,1,1,1\n");
    EXPECT_EQ(mlGroundTypeForSurface("nothing"), nullptr); // no default row either
    int32_t kinds[5];
    float values[2];
    int32_t density;
    EXPECT_EQ(mlGetClutterData(kinds, values, &density, "nothing"), 1);
    EXPECT_EQ(mlGetRadialClutter(kinds, "nothing"), 1);
    EXPECT_EQ(mlGetClutterData(kinds, values, &density, "Grass"), 0);
    EXPECT_EQ(mlGetClutterData(nullptr, values, &density, "Grass"), 1);
}

TEST_F(GroundData, LongTextsAreCutAndTheTableEndsAt2048Rows)
{
    const std::string longName(40, 'N'), longSound(50, 's');
    parse(longName + ",1,1,1,1,1,1,1,1,1,1," + longSound + ",b,c\n");
    // Only 31 characters of a name are kept, so the 40-letter name is found under its first 31, in
    // lower case.
    const GroundType* g = mlFindGroundType(std::string(31, 'n').c_str());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(std::strlen(g->name), 31u);
    EXPECT_EQ(std::string(g->hitSounds[0]), std::string(31, 's'));
    // The 19 characters cut from the 50-letter sound are dropped and don't spill into the next
    // column.
    EXPECT_STREQ(g->hitSounds[1], "b");

    std::string text;
    for (int i = 0; i < 2100; ++i)
        text += "row" + std::to_string(i) + ",1,1,1,1,1\n";
    // The result is the number of rows kept, not of lines read: row0 to row2047 fit and the last
    // 52 are ignored without an error.
    EXPECT_EQ(parse(text), ML_GROUND_ROWS);
    EXPECT_NE(mlFindGroundType("row2047"), nullptr);
    EXPECT_EQ(mlFindGroundType("row2048"), nullptr);
    EXPECT_EQ(mlFindGroundType("row2099"), nullptr);
}

TEST_F(GroundData, EffectsAndObjectProperties)
{
    parse("Grass,0.5,0.1,0.8,0.6,1,0,0,0,1,1,g1,g2,g3,2,3,0,0,0,17\nLake,0.5,0.1,0.8,0.6,199\n");
    const char* sound = nullptr;
    float v1 = 0, v2 = 0;
    // Which of the three sounds comes back may differ from call to call, so the test repeats the
    // call and accepts any of them.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(mlGetGroundEffect(&sound, &v1, &v2, "a\\grass.bmp"), 0);
        EXPECT_TRUE(!std::strcmp(sound, "g1") || !std::strcmp(sound, "g2") || !std::strcmp(sound, "g3")) << sound;
    }
    EXPECT_EQ(v1, 2);
    EXPECT_EQ(v2, 3);
    // There is no rock row and no default row in this text, so the lookup has nothing to fall back
    // on.
    EXPECT_EQ(mlGetGroundEffect(&sound, &v1, &v2, "rock"), 1);
    EXPECT_EQ(mlGetGroundEffect(nullptr, &v1, &v2, "grass"), 1);

    OBJECT node{};
    node.textureName = "terrain\\Grass.bmp";
    node.surfaceCode = 5;
    float bs, bh, f, sf, rf;
    int id = -1;
    EXPECT_EQ(mlGetGroundProperties(&bs, &bh, &f, &sf, &rf, &id, &node, 1), 0);
    EXPECT_FLOAT_EQ(f, 0.8f);
    EXPECT_FLOAT_EQ(rf, 1);
    EXPECT_EQ(id, 17);
    // Water for a vehicle that is no boat: 0.5 friction, no bumps, 199 kept.
    node.materialName = "Lake";
    // The texture still names grass, so these results show that the material name is taken first.
    // The id pointer may be null when the caller doesn't want it.
    EXPECT_EQ(mlGetGroundProperties(&bs, &bh, &f, &sf, &rf, nullptr, &node, 0), 0);
    EXPECT_FLOAT_EQ(f, 0.5f);
    EXPECT_FLOAT_EQ(sf, 0.5f);
    EXPECT_FLOAT_EQ(bh, 0);
    EXPECT_FLOAT_EQ(rf, 199);
    EXPECT_EQ(mlGetGroundProperties(&bs, &bh, &f, &sf, &rf, nullptr, nullptr, 0), 1);
    // The footing's form: the row's id, else the node's own code.
    int surface = -1;
    node.materialName = nullptr;
    // With the material name cleared the texture decides again, and grass gives its surface id 17
    // rather than the node's 5.
    EXPECT_EQ(mlGetGroundProperties(&node, &surface, 0), 0);
    EXPECT_EQ(surface, 17);
    node.textureName = "unknown";
    EXPECT_EQ(mlGetGroundProperties(&node, &surface, 0), 0);
    EXPECT_EQ(surface, 5);
    // A null node counts as success in this form and yields -1, whereas the longer form above
    // returns 1 for it.
    EXPECT_EQ(mlGetGroundProperties(nullptr, &surface, 0), 0);
    EXPECT_EQ(surface, -1);
}

} // namespace

namespace {

TEST_F(GroundData, TreeKindsAreTheClutterColumns)
{
    // Forest1 fills all 26 columns, so its density 3 comes out as the third value. The default row
    // stops just before the first clutter value, which therefore takes its own default of 1 while
    // the later ones stay 0.
    parse("Forest1,0,0,1,1,1,1,2,3,0.5,0.25,a,b,c,1,1,0,0,0,0,0,0,0,0,0,3\nFarms1,0,0,1,1,1,4,9\n"
          "default,0,0,1,1,1,0,0,7\n");
    struct Row {
        const char* texture;
        int kinds[3];
        float values[3];
    } const rows[] = {
        {"forest1.bmp", {1, 2, 3}, {0.5f, 0.25f, 3}},
        {"terrain\\grd\\FOREST1.BMP", {1, 2, 3}, {0.5f, 0.25f, 3}}, // the file-name part, any case
        {"farms1", {4, 9, 0}, {0, 0, 0}},                         // the first missing column is 0
        {"rocky1.bmp", {0, 0, 7}, {1, 0, 0}},                      // no row: the default's
        {nullptr, {0, 0, 7}, {1, 0, 0}},
    };
    for (const Row& r : rows) {
        // Starting from -1 proves that the call writes every element, including those expected to
        // be 0.
        int kinds[3] = {-1, -1, -1};
        float values[3] = {-1, -1, -1};
        ASSERT_EQ(mlGetGroundTreeData(kinds, values, r.texture), 0) << (r.texture ? r.texture : "null");
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(kinds[i], r.kinds[i]) << (r.texture ? r.texture : "null") << " " << i;
            EXPECT_FLOAT_EQ(values[i], r.values[i]) << (r.texture ? r.texture : "null") << " " << i;
        }
    }
    int kinds[3] = {-1, -1, -1};
    float values[3] = {-1, -1, -1};
    EXPECT_EQ(mlGetGroundTreeData(nullptr, values, "forest1"), 1);
    EXPECT_EQ(mlGetGroundTreeData(kinds, nullptr, "forest1"), 1);
    parse("Forest1,0,0,1,1,1,1,2,3\n");
    EXPECT_EQ(mlGetGroundTreeData(kinds, values, "clear1.bmp"), 1) << "no default row";
    // A failed lookup leaves the caller's arrays as they were.
    EXPECT_EQ(kinds[0], -1);
    EXPECT_EQ(values[0], -1);
    mlClearGroundData();
    EXPECT_EQ(mlGetGroundTreeData(kinds, values, "forest1.bmp"), 1) << "no ground data";
}

} // namespace
