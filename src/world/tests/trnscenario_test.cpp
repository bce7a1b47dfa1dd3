// The scenario terrain: the exposure file's reader, the masks' scan, the ground rays and the
// dressing of tile models. Fixtures come from tools/gen_scenario.py (written from the formats).
#include "world/trnscenario.h"

#include "core/fs.h"
#include "core/mtrand.h"
#include "core/world.h"
#include "net/netjournal.h"
#include "phys/phys.h"
#include "phys/physcollider.h"
#include "phys/physspace.h"
#include "render/glsl.h"
#include "render/image.h"
#include "render/oglmaterial.h"
#include "render/shader_session.h"
#include "render/tests/ogl_fixture.h"
#include "render/uniform.h"
#include "script/scenario.h"
#include "script/scenobject.h"
#include "vegetation/atf_forest.h"
#include "vegetation/grass.h"
#include "vegetation/atf_trees.h"
#include "world/trnslot.h"
#include "../../../tests/fakes/phys_meshes.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Set by the build. A terrain named t is read from scenarios/terrain/t/exposed.xml below this
// directory.
const std::string kTerrains = SCENARIO_TERRAIN_DIR;

// Points the file system and the scenario manager at a terrain, then reads its exposure file. The
// load comes last because it depends on the folder and the terrain name that the lines before it
// set.
void useTerrain(const std::string& dataDir, const char* terrain)
{
    fsSetMode(0);
    fsSetLooseDataDir(dataDir);
    ScenarioManager::GetInstance()->SetActive(true);
    ScenarioManager::GetInstance()->SetTerrain(terrain);
    trnLoadExposedFile();
}

void leaveScenario()
{
    // Switched off before the load at the end, which then has no scenario to read and just forgets
    // the last path and time. If they were kept, a later test naming the same unchanged file would
    // find the emptied tables and get no new read.
    ScenarioManager::GetInstance()->SetActive(false);
    trnExposed().reset();
    trnLoadExposedFile(); // forget the remembered path and time
    fsSetLooseDataDir("");
}

class ExposedReader : public ::testing::Test {
protected:
    void TearDown() override { leaveScenario(); }
    // Returns the one shared table, not a copy: the next load changes what an earlier reference
    // shows, so a test finishes with one terrain before it loads another.
    const ExposedLoader& load(const char* terrain)
    {
        useTerrain(kTerrains, terrain);
        return trnExposed();
    }
};

TEST_F(ExposedReader, DefaultKeysAndRecords)
{
    const ExposedLoader& l = load("expo_defaults");
    EXPECT_TRUE(l.loaded);
    ASSERT_EQ(l.trees.count("treemask.dds"), 1u);
    ASSERT_EQ(l.grass.count("grassmask.dds"), 1u);
    ASSERT_EQ(l.clutter.count("cluttermask.dds"), 1u);
    const TreeMaskSettings& t = *l.trees.at("treemask.dds");
    const GrassMaskSettings& g = *l.grass.at("grassmask.dds");
    const ClutterMaskSettings& c = *l.clutter.at("cluttermask.dds");
    // Absent weights and clamps default differently by kind. For trees, 0 and 0 let a block
    // through on each channel; for clutter, a clamp of 255 lets nothing through, since an unpacked
    // mask channel tops out at 248.
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(t.weight[ch], 0);
        EXPECT_EQ(t.clamp[ch], 0);
        EXPECT_FLOAT_EQ(g.scale[ch], 1.0f);
        EXPECT_EQ(c.weight[ch], 255);
        EXPECT_EQ(c.clamp[ch], 255);
    }
    const TerrainTileSettings& tile = *l.tiles.at("plain");
    EXPECT_EQ(tile.shader, "terrain");
    ASSERT_EQ(tile.blendMasks.size(), 1u);
    EXPECT_EQ(tile.blendMasks[0].name, "b.dds");
    EXPECT_EQ(tile.layerCount, 0);
    const float scales[5] = {128, 128, 512, 512, 512};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(tile.blendMasks[0].layerScales[i], scales[i]);
        EXPECT_EQ(tile.blendMasks[0].layerMaterials[i], "default");
    }
}

TEST_F(ExposedReader, SectionRules)
{
    {
        const ExposedLoader& l = load("expo_outside");
        ASSERT_EQ(l.tiles.count("t"), 1u);
        EXPECT_TRUE(l.tiles.at("t")->blendMasks.empty()) << "a blendmask outside a tile is skipped";
        EXPECT_EQ(l.tiles.at("t")->layerCount, 0) << "with its children";
        EXPECT_EQ(l.tiles.at("t")->shader, "s");
    }
    {
        const ExposedLoader& l = load("expo_layers");
        const TerrainTileSettings& t = *l.tiles.at("t");
        ASSERT_EQ(t.blendMasks.size(), 1u);
        const BlendMaskSettings& b = t.blendMasks[0];
        EXPECT_EQ(t.layerCount, 3);
        EXPECT_EQ(b.layerTextures[0], "l0.tga");
        EXPECT_EQ(b.layerTextures[2], "l2.tga");
        EXPECT_EQ(b.layerTextures[3], "");
        EXPECT_EQ(b.layerMaterials[0], "first") << "a material before any layer writes layer 0 after a reset";
        EXPECT_EQ(b.layerMaterials[2], "rock");
        EXPECT_EQ(b.layerMaterials[1], "default");
        EXPECT_FLOAT_EQ(b.layerScales[2], 64.5f);
        EXPECT_EQ(t.shader, "") << "after a nested trees element the section is trees";
        EXPECT_EQ(l.trees.count("nested"), 1u);
    }
    {
        const ExposedLoader& l = load("expo_nested");
        const TerrainTileSettings& t = *l.tiles.at("t");
        EXPECT_EQ(t.treeMask, "") << "inside trees";
        EXPECT_EQ(t.grassMask, "") << "inside grass";
        EXPECT_EQ(t.splatMask, "") << "inside objectclutter";
        EXPECT_EQ(l.trees.count("a") + l.grass.count("b") + l.clutter.count("c"), 3u);
    }
    {
        const ExposedLoader& l = load("expo_replace");
        EXPECT_EQ(l.trees.size(), 1u);
        EXPECT_EQ(l.trees.at("treemask.dds")->weight[0], 2) << "the later record replaces the earlier";
    }
}

TEST_F(ExposedReader, Fog)
{
    struct Row {
        const char* terrain;
        float start, end;
        uint32_t colour;
    };
    // Colours are packed with red in the low byte: 10, 20, 30, 40 become 0x281E140A. A fog value
    // the file does not give keeps its unset mark, so a colour that packs to the mark itself reads
    // the same as an absent one.
    const Row rows[] = {
        {"expo_fogunset", 5.0f, EXPOSED_FOG_UNSET, EXPOSED_FOGCOLOR_UNSET}, // 129 105 103 255 is the unset word
        {"expo_fogshort", EXPOSED_FOG_UNSET, EXPOSED_FOG_UNSET, EXPOSED_FOGCOLOR_UNSET}, // three numbers: unchanged
        {"expo_startout", EXPOSED_FOG_UNSET, 9.0f, EXPOSED_FOGCOLOR_UNSET}, // start only in the fog section
        {"expo", 100.0f, 900.5f, 10u | 20u << 8 | 30u << 16 | 40u << 24},
    };
    for (const Row& r : rows) {
        const ExposedLoader& l = load(r.terrain);
        EXPECT_FLOAT_EQ(l.fogStart, r.start) << r.terrain;
        EXPECT_FLOAT_EQ(l.fogEnd, r.end) << r.terrain;
        EXPECT_EQ(l.fogColor, r.colour) << r.terrain;
    }
    EXPECT_FALSE(trnExposed().loaded == false) << "expo has sections";
    load("expo_fogunset");
    EXPECT_FALSE(trnExposed().loaded) << "a file of fog alone counts as not loaded";
}

TEST_F(ExposedReader, FogParamsFillFromTheDisplay)
{
    load("expo_startout");
    float start = 0, end = 0;
    uint32_t colour = 0;
    TerrainScenario::instance()->GetFogParams(&start, &end, &colour);
    EXPECT_FLOAT_EQ(end, 9.0f);
    EXPECT_NE(start, EXPOSED_FOG_UNSET) << "an unset start takes the display's";
    EXPECT_NE(colour, EXPOSED_FOGCOLOR_UNSET);
    EXPECT_EQ(trnExposed().fogStart, start) << "and keeps it";
}

TEST_F(ExposedReader, NewerFileIsReadAgain)
{
    const auto dir = std::filesystem::temp_directory_path() / ("expo_reread_" + std::to_string(::getpid()));
    const auto file = dir / "scenarios" / "terrain" / "re" / "exposed.xml";
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary, closed at the end of the statement, so the text is written out
    // before useTerrain reads it.
    std::ofstream(file) << "<x><trees name=\"a\"><redweight>1</redweight></trees></x>";
    useTerrain(dir.string(), "re");
    ASSERT_EQ(trnExposed().trees.count("a"), 1u);
    // A second owner of the record. Resetting the tables drops their share, and the record lives
    // on until this pointer goes too.
    std::shared_ptr<TreeMaskSettings> held = trnExposed().trees.at("a");
    std::ofstream(file) << "<x><trees name=\"b\"><redweight>2</redweight></trees></x>";
    // Two writes in quick succession can get the same file time, and then the change would not be
    // noticed. Moving the time 5 seconds on makes the file clearly newer.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    trnLoadExposedFile();
    EXPECT_EQ(trnExposed().trees.count("a"), 0u) << "a newer file discards the records";
    ASSERT_EQ(trnExposed().trees.count("b"), 1u);
    EXPECT_EQ(held->weight[0], 1) << "a holder keeps its record across the reset";
    trnLoadExposedFile();
    EXPECT_EQ(trnExposed().trees.count("b"), 1u) << "an unchanged file is not read again";
    leaveScenario();
    std::filesystem::remove_all(dir);
}

TEST_F(ExposedReader, EntitiesStayBounded)
{
    const ExposedLoader& l = load("expo_entities");
    auto it = l.tiles.find("t");
    if (it != l.tiles.end()) {
        EXPECT_LE(it->second->shader.size(), 255u);
    }
}

TEST(TerrainNames, StayInsideTheFolders)
{
    // A name is refused when it is empty, starts at a root or a drive, or has .. as a whole path
    // part; a..b.dds passes because its dots lie inside a part. Backslashes count as separators
    // just as slashes do.
    const struct {
        const char* name;
        bool safe;
    } rows[] = {{"blend.dds", true}, {"sub/blend.dds", true}, {"a..b.dds", true}, {"", false},
                {"../x.dds", false}, {"sub/../../x", false}, {"..", false}, {"/etc/passwd", false},
                {"\\\\host\\share", false}, {"\\x.dds", false}, {"C:\\x.dds", false}, {"sub\\..\\x", false}};
    for (const auto& r : rows)
        EXPECT_EQ(trnIsSafeTerrainName(r.name), r.safe) << r.name;
}

// ---- the generator, the A1R5G5B5 palette and the hash

TEST(ScatterBasics, GeneratorPaletteAndHash)
{
    mtSeed(1309);
    EXPECT_EQ(mtRandom(), 0x9E17D2A1u);
    EXPECT_EQ(mtRandom(), 0x0006A10Fu);
    EXPECT_EQ(mtRandom(), 0x40A99A5Du);
    mtSeed(1309);
    // The float is the first raw draw scaled to the range from 0 to 1: 0x9E17D2A1 / 2^32 is about
    // 0.617551.
    EXPECT_FLOAT_EQ(mtRandomFloat(), 0.61755103f);

    struct Row {
        uint16_t c0, c1;
        uint16_t third, fourth;
        uint32_t thirdRgb;
    };
    const Row rows[] = {{0x7C00, 0x001F, 0x52B5, 0x296A, 160u | 168u << 8 | 168u << 16},
                        {0x001F, 0x7C00, 0x3E0F, 0x0000, 120u | 128u << 8 | 120u << 16}};
    for (const Row& r : rows) {
        uint16_t p[4];
        // The blend is done on whole 16-bit words, not per channel: (2 * 0x7C00 + 0x001F) / 3 =
        // 0x52B5 and (0x7C00 + 2 * 0x001F) / 3 = 0x296A. In the second row c0 is the smaller, so
        // the third entry is the mean, rounded down to 0x3E0F, and the fourth is 0.
        oglDxt1WordPalette(r.c0, r.c1, p);
        EXPECT_EQ(p[2], r.third);
        EXPECT_EQ(p[3], r.fourth);
        // A 5-bit channel is multiplied by 8 without filling the low bits: 0x52B5 holds 20, 21,
        // 21, which gives 160, 168, 168. The largest value is thus 31 * 8 = 248, a limit the mask
        // tests rely on.
        EXPECT_EQ(oglUnpackA1R5G5B5(p[2]) & 0xFFFFFF, r.thirdRgb);
    }
    EXPECT_EQ(oglUnpackA1R5G5B5(0x296A) & 0xFFFFFF, 80u | 88u << 8 | 80u << 16);
    EXPECT_EQ(oglUnpackA1R5G5B5(0x8000) >> 24, 255u);
    const uint8_t block[8] = {0x00, 0x7C, 0x1F, 0x00, 0xE4, 0, 0, 0}; // texels 0..3: indices 0, 1, 2, 3
    EXPECT_EQ(oglDecodeDxt1WordTexel(block, 2), oglUnpackA1R5G5B5(0x52B5));
    EXPECT_EQ(oglDecodeDxt1WordTexel(block, 3), oglUnpackA1R5G5B5(0x296A));
    EXPECT_EQ(oglDecodeDxt1WordTexel(block, 1), oglUnpackA1R5G5B5(0x001F));

    EXPECT_EQ(trnHitHash(1000.7, 2000.2), 796677248u);
    EXPECT_EQ(trnHitHash(1000.7, 2000.2) % 3, 2u);
    EXPECT_EQ(trnHitHash(-3.9, 7.2), 4191982795u);
    EXPECT_EQ(trnHitHash(-3.9, 7.2) % 3, 1u);

    mtSeed(5);
    const uint32_t r = mtRandom();
    mtSeed(5);
    EXPECT_EQ(trnWeightDraw(EXPOSED_CHANNEL_OFF), r);
    mtSeed(5);
    // A weight w draws r % (w + 1), a value from 0 to w: weight 6 takes r % 7, and weight 0 is
    // bound to give 0. For -1 the divisor would be 0, so the raw number is returned instead.
    EXPECT_EQ(trnWeightDraw(6), r % 7);
    mtSeed(5);
    EXPECT_EQ(trnWeightDraw(-1), r) << "no modulo by zero";
    mtSeed(5);
    EXPECT_EQ(trnWeightDraw(0), 0u);
}

// ---- the masks' scan

struct Captured {
    TrnPositions lists[3];
    // Number of callbacks. It stays 0 when a scan has nothing to place or skips the mask, which an
    // empty list alone would not tell.
    int calls = 0;
};
Captured g_captured;

void capture(const TrnPositions& positions, int channel, const TerrainTileSettings&)
{
    g_captured.lists[channel] = positions;
    ++g_captured.calls;
}

RefPtr<Image> mask(const char* name)
{
    fsSetMode(0);
    fsSetLooseDataDir(kTerrains);
    RefPtr<Image> image(ReadDDSFile((std::string("scenarios/terrain/expo/") + name).c_str()));
    fsSetLooseDataDir("");
    return image;
}

RefPtr<Image> memoryMask(int width, std::vector<uint8_t> bytes)
{
    RefPtr<Image> image(new Image);
    image->setImage(width, width, 1, 0x83F0, 0x83F0, 0, std::move(bytes), 1);
    return image;
}

void scan(const Image& image, const int32_t weight[3], const int32_t clamp[3], bool texels, float cx = 1000,
          float cy = 2000)
{
    g_captured = Captured();
    // The targets are drawn from this generator, so it is seeded before trnDrawTargets; a scan
    // with the same arguments then starts from the same numbers.
    mtSeed(1309);
    uint32_t target[3];
    trnDrawTargets(weight, target);
    const TerrainTileSettings tile;
    if (texels)
        trnScanMaskTexels(image, cx, cy, target, weight, clamp, capture, tile);
    else
        trnScanMaskBlocks(image, cx, cy, target, weight, clamp, capture, tile);
}

TEST(MaskScan, Blocks)
{
    const int32_t zero[3] = {0, 0, 0};
    RefPtr<Image> all = mask("trees_all.dds");
    ASSERT_TRUE(all);
    scan(*all, zero, zero, false);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(g_captured.lists[ch].size(), 16u) << "one candidate per block and channel";
    EXPECT_EQ(g_captured.calls, 3);
    // 4 x 4 blocks over 800 units: block (row 0, column 1) covers x 200..400, y 1800..2000 from the top.
    for (const auto& p : g_captured.lists[0]) {
        EXPECT_GE(p[0], 600.0f);
        EXPECT_LE(p[0], 1400.0f);
        EXPECT_GE(p[1], 1600.0f);
        EXPECT_LE(p[1], 2400.0f);
    }
    // 800 units over 4 blocks makes 200 per block: the first covers x 600 to 800 and y 2200 to
    // 2400, the second x 800 to 1000. A position lies somewhere inside its block, so ranges are
    // checked, not points.
    EXPECT_LT(g_captured.lists[0][0][0], 800.0f);
    EXPECT_GT(g_captured.lists[0][0][1], 2200.0f) << "storage order starts at the top (+y) edge";
    EXPECT_GT(g_captured.lists[0][1][0], 800.0f);
    EXPECT_LT(g_captured.lists[0][1][0], 1000.0f);

    const int32_t clutterClamp[3] = {255, 255, 255};
    scan(*mask("clutter255.dds"), zero, clutterClamp, false);
    EXPECT_EQ(g_captured.calls, 0) << "no channel value exceeds 248";

    const int32_t offBlue[3] = {0, 0, -1};
    scan(*all, offBlue, zero, false);
    EXPECT_EQ(g_captured.lists[2].size(), 0u) << "a negative weight switches the channel off";
    EXPECT_EQ(g_captured.lists[0].size(), 16u);

    const int32_t clamp249[3] = {248, 249, 0};
    scan(*all, zero, clamp249, false);
    EXPECT_EQ(g_captured.lists[0].size(), 16u) << "248 is at least 248";
    EXPECT_EQ(g_captured.lists[1].size(), 0u);
}

TEST(MaskScan, TexelsAndOddMasks)
{
    const int32_t zero[3] = {0, 0, 0};
    RefPtr<Image> grass = mask("grass64.dds");
    ASSERT_TRUE(grass);
    scan(*grass, zero, zero, true, 0, 0);
    // 64 x 64 texels make 16 x 16 = 256 blocks of 16 texels, and with zero weights and clamps each
    // texel gives a position. A block covers 800 / 16 = 50 units, a texel 12.5.
    ASSERT_EQ(g_captured.lists[0].size(), 256u * 16u);
    for (int t = 0; t < 16; ++t) {
        const auto& p = g_captured.lists[1][size_t(t)]; // the first block's texels: its 50 x 50 square
        EXPECT_GE(p[0], -400.0f);
        EXPECT_LE(p[0], -350.0f);
        EXPECT_GE(p[1], 350.0f);
        EXPECT_LE(p[1], 400.0f);
    }
    // Entry 16 is the first texel of the second block, 50 units further east: the list runs block
    // by block, not along the image's texel rows.
    const auto& second = g_captured.lists[0][16];
    EXPECT_GE(second[0], -350.0f);
    EXPECT_LE(second[0], -300.0f);

    // 21 blocks (a 16 x 16 image with its mip levels): laid out 4 a row, the surplus row falls
    // below the square and is dropped.
    std::vector<uint8_t> bytes;
    // 16 + 4 + 1 blocks for the levels 16, 8 and 4 texels wide. At 4 a row, blocks 16 to 20 would
    // start a fifth and a sixth row, outside the square.
    for (int i = 0; i < 21; ++i)
        bytes.insert(bytes.end(), {0xFF, 0xFF, 0, 0, 0, 0, 0, 0});
    scan(*memoryMask(16, bytes), zero, zero, false, 0, 0);
    EXPECT_EQ(g_captured.lists[0].size(), 16u);

    scan(*memoryMask(4, {1, 2, 3}), zero, zero, false);
    EXPECT_EQ(g_captured.calls, 0) << "a mask under 8 bytes is skipped";
    scan(*memoryMask(4, {1, 2, 3}), zero, zero, true);
    EXPECT_EQ(g_captured.calls, 0);
}

// ---- scattering onto a real tile

class Scatter : public ::testing::Test {
protected:
    // Builds a flat 800 by 800 tile 5 units up with colliders, four slots with forest cells under
    // it, and the expo terrain. The physics world is created first because the colliders are
    // attached to its tile space.
    void SetUp() override
    {
        ASSERT_TRUE(obmainInit());
        physCreateWorld();
        worldSetOrigin(Vec3d{0, 0, 0});
        OBJECT* root = obNewWorldObject();
        std::snprintf(root->name, sizeof root->name, "scattertile");
        root->flags = OBJECT_GROUP | OBJECT_VISIBLE;
        physfakes::matIdentityInto(root->matrix);
        OBJECT* ground = physfakes::makeTile("scattertile_ground", 400.0);
        for (int i = 0; i < 4; ++i)
            ground->baseVertices[i].pos[2] = -5.0f; // 5 units up
        ground->parent = root;
        root->child = ground;
        model_ = obpoolRegisterModel("terrain\\scattertile", root);
        ASSERT_NE(model_, nullptr);
        // The box is set by hand to match the mesh. Up is negative z in this frame, so -5 puts the
        // top of the model at height 5, the value a later test expects AddTileObject to store in
        // topHeight.
        model_->boxMin[0] = model_->boxMin[1] = -400, model_->boxMin[2] = -5;
        model_->boxMax[0] = model_->boxMax[1] = 400, model_->boxMax[2] = -5;
        physAttachTreeColliders(model_->root, physGetTileSpace(), PHYS_CAT_TILE, 0, false, false, false, nullptr);
        OBJECT* rock = obNewWorldObject();
        std::snprintf(rock->name, sizeof rock->name, "rock1");
        ASSERT_NE(obpoolRegisterModel("terrain\\rock1", rock), nullptr);
        useTerrain(kTerrains, "expo");
        netJournalClear();
        m()->objects.clear();
        TerrainScenario::instance()->topHeight = 24.626f;
        // Ten bare tree types, and the four supercells the tile spans loaded with forest cells.
        for (int i = 0; i < 10; ++i)
            atfAdoptTreeType(new CTree);
        grassCreate();
        for (int i = 0; i < 4; ++i) {
            SupercellSlot* s = trnGetSlot(i);
            // The slots outlive the fixture, so the copy taken here is put back in TearDown. The
            // index turns the four into supercells (-1, -1), (0, -1), (-1, 0) and (0, 0), the ones
            // around the origin where the tile is centred.
            saved_[i] = *s;
            s->supercellX = i % 2 - 1;
            s->supercellY = i / 2 - 1;
            s->forest = &cells_[i];
        }
    }
    void TearDown() override
    {
        atfPlaceScenarioTree(-1, nullptr, false, 1.0f);
        // Trees leave the cells before the old slots come back. After that these slots no longer
        // point at cells_, which dies with the fixture, and the tree types can be freed because
        // the instances in the cells are gone.
        for (int i = 0; i < 4; ++i) {
            atfReleaseSlotTrees(&cells_[i]);
            *trnGetSlot(i) = saved_[i];
        }
        atfFreeTreeTypes();
        grassKill();
        m()->objects.clear();
        trnDestroyGroundRays();
        leaveScenario();
        physDestroyWorld();
        obmainKill();
        netJournalClear();
    }
    static ScenarioManager* m() { return ScenarioManager::GetInstance(); }
    // Turns what stands into text lines, in the order trees, grass, clutter. Rounding to two or
    // four decimals makes runs comparable as strings and is the format of the golden file, so
    // changing a format string means writing that file anew.
    static std::vector<std::string> placements()
    {
        std::vector<std::string> out;
        for (const TreeRef& r : atfGetScenarioTrees()) {
            const TreeInstance* t = r.instance;
            char line[160];
            std::snprintf(line, sizeof line, "tree %d %.2f %.2f %.2f %.4f", t->type(), t->position[0], t->position[1],
                          t->position[2], t->scale);
            out.push_back(line);
        }
        for (const auto& [key, p] : grassGetRenderer()->patches()) {
            char line[160];
            std::snprintf(line, sizeof line, "grass %08x %d %.2f %.2f %.2f %d %.4f", key, p->kind, p->position[0],
                          p->position[1], p->position[2], p->texture, cardsIn(*p));
            out.push_back(line);
        }
        for (const auto& o : m()->objects)
            if (auto* w = dynamic_cast<ScenarioWorldObject*>(o.get())) {
                char line[160];
                std::snprintf(line, sizeof line, "clutter %s %.2f %.2f %.2f %.4f", w->text.c_str(), w->x, w->y, w->z,
                              w->heading);
                out.push_back(line);
            }
        return out;
    }
    OBJECT* tile() const { return model_->root; }
    // Cards of a patch, whichever path made them (floats per card: 4 vertices of 6, or 8).
    static float cardsIn(const GrassPatch& p) { return float(p.cards.size()) / 24.0f + float(p.instances.size()) / 8.0f; }
    static int grassCards()
    {
        float n = 0;
        for (const auto& [key, p] : grassGetRenderer()->patches())
            n += cardsIn(*p);
        return int(n + 0.5f);
    }
    static int trees(int type)
    {
        int n = 0;
        for (const TreeRef& r : atfGetScenarioTrees())
            n += atfIsTreeInstanceLive(r) && (type < 0 || r.instance->type() == type) ? 1 : 0;
        return n;
    }
    POOL_OBJECT* model_ = nullptr;
    AtfForestCells cells_[4];
    SupercellSlot saved_[4];
};

TEST_F(Scatter, RaysKeepTheOrderOfThePositions)
{
    TrnPositions positions;
    // 78 positions a row, 10 units apart: x runs from -389.5 to 380.5, and the 1500 fill rows 0 to
    // 19, up to y = -200. With the one off the tile, the 1501 rays make a batch of 1024 and one of
    // 477.
    for (int i = 0; i < 1500; ++i)
        positions.push_back({float(-389.5 + (i % 78) * 10), float(-390 + (i / 78) * 10)}); // off the diagonal
    positions.push_back({500, 0}); // off the tile
    const std::vector<colliderContact> hits = trnDropPositions(positions);
    ASSERT_EQ(hits.size(), 1500u) << "every position on the tile, over two batches of rays";
    // A miss leaves no gap in the result. The ground is flat, so the hits are equally deep and
    // keep the order in which their positions were given.
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_NEAR(hits[i].position[0], positions[i][0], 1e-3);
        EXPECT_NEAR(hits[i].position[1], positions[i][1], 1e-3);
        EXPECT_NEAR(hits[i].position[2], 5.0, 1e-3);
    }
}

TEST_F(Scatter, BatchesOf1024TakeTheirHitsByDepth)
{
    // A slope rising to the east: within a batch the highest hit (the easternmost) comes first.
    physDestroyTreeColliders(model_->root, false);
    OBJECT* ground = model_->root->child;
    // Up is negative z, so the ground rises from 1 unit at x = -400 to 9 at x = 400. The colliders
    // were taken off first and are attached again afterwards, to be built from the moved vertices.
    for (int i = 0; i < 4; ++i)
        ground->baseVertices[i].pos[2] = -(5.0f + ground->baseVertices[i].pos[0] * 0.01f);
    physAttachTreeColliders(model_->root, physGetTileSpace(), PHYS_CAT_TILE, 0, false, false, false, nullptr);
    TrnPositions positions;
    // x climbs from -390 to 389.48, so a later position stands higher. Ordered by height within a
    // batch, the result is positions 1023 down to 0, then 1499 down to 1024.
    for (int i = 0; i < 1500; ++i)
        positions.push_back({-390.0f + float(i) * 0.52f, 0.3f});
    const std::vector<colliderContact> hits = trnDropPositions(positions);
    ASSERT_EQ(hits.size(), 1500u);
    EXPECT_NEAR(hits[0].position[0], positions[1023][0], 1e-3) << "the first batch ends at position 1023";
    EXPECT_NEAR(hits[1023].position[0], positions[0][0], 1e-3);
    EXPECT_NEAR(hits[1024].position[0], positions[1499][0], 1e-3) << "the second batch holds the rest";
    EXPECT_NEAR(hits[1499].position[0], positions[1024][0], 1e-3);
}

TEST_F(Scatter, TreesClutterAndGrassOfATile)
{
    const TerrainTileSettings& main = *trnExposed().tiles.at("maintile");
    trnScatterCounts() = TrnScatterCounts();
    TerrainScenario::instance()->ScatterTrees(tile(), main);
    EXPECT_EQ(trees(-1), 48) << "zero weights: three trees per block";
    EXPECT_EQ(trnScatterCounts().trees, 48) << "the tile's log line counts what stands";
    EXPECT_EQ(trees(4) + trees(5), 16) << "red";
    EXPECT_EQ(trees(6), 16) << "green";
    EXPECT_EQ(trees(7) + trees(8) + trees(9), 16) << "blue";
    int filed = 0;
    for (const AtfForestCells& c : cells_)
        filed += c.treeCount();
    EXPECT_EQ(filed, 48) << "each stands in the forest of the supercell under it";
    for (const TreeRef& r : atfGetScenarioTrees()) {
        EXPECT_NEAR(r.instance->position[2], 5.0, 1e-3) << "on the ground, 5 up";
        EXPECT_EQ(r.instance->owner, nullptr);
    }

    TerrainScenario::instance()->ScatterClutter(tile(), main);
    // clutter255 places nothing; rocks (2 x 2 blocks) gives red and green four each; rock2 is no model.
    int red = 0, green = 0;
    for (const auto& o : m()->objects) {
        auto* w = dynamic_cast<ScenarioWorldObject*>(o.get());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->text, "rock1");
        EXPECT_NEAR(w->z, 5.0, 1e-3);
        // The heading tells the channels apart: red turns its rocks, green leaves them at 0. A red
        // rock could draw exactly 0 and be counted as green, so the test asks for at least one red
        // and at most 2 * 4 = 8 in total.
        if (w->heading != 0.0) {
            ++red;
            EXPECT_LE(std::fabs(w->heading), 30.0 * M_PI / 180.0 + 1e-6) << "within +-30 degrees";
        } else {
            ++green;
        }
    }
    EXPECT_GE(red, 1);
    EXPECT_EQ(red + green, int(m()->objects.size()));
    EXPECT_LE(m()->objects.size(), 8u);
    TerrainScenario::instance()->ScatterGrass(tile(), *trnExposed().tiles.at("golden"));
    EXPECT_GT(grassCards(), 0) << "the grass renderer holds the scenario's cards";
    for (const auto& [key, p] : grassGetRenderer()->patches()) {
        EXPECT_NEAR(p->position[2], -5.0, 1e-3) << "on the ground (render frame)";
        // Cells are 100 units wide from -400 on, so their centres lie at -350, -250 and so on up
        // to 350. Adding 350 makes these multiples of 100, with remainder 0.
        EXPECT_EQ(std::fmod(p->position[0] + 350.0, 100.0), 0.0) << "its 100-unit cell";
    }
}

TEST_F(Scatter, ReloadIsReproducible)
{
    auto run = [&] {
        // Reload rebuilds the tile table from the journal. Clearing it leaves the run with the
        // single entry added below, and with the objects cleared too both runs start alike.
        netJournalClear();
        m()->objects.clear();
        TerrainScenario::instance()->AddTileObject("scattertile", "golden");
        TerrainScenario::instance()->Reload(false);
        return placements();
    };
    const std::vector<std::string> first = run();
    EXPECT_EQ(run(), first) << "two runs place the same";
    const std::string goldenPath = std::string(VY7_SOURCE_DIR) + "/src/world/tests/data/scatter_golden.txt";
    // With this variable set, the run replaces the golden file before it is read, so the
    // comparison below passes by construction. It serves to record an intended change in
    // placement, not to test one.
    if (std::getenv("VY7_WRITE_GOLDEN")) {
        std::ofstream out(goldenPath);
        for (const std::string& line : first)
            out << line << "\n";
    }
    std::ifstream in(goldenPath);
    std::vector<std::string> golden;
    for (std::string line; std::getline(in, line);)
        golden.push_back(line);
    EXPECT_EQ(first, golden);
    // Guards the equality above: if the golden file could not be opened and nothing was placed,
    // both lists would be empty and equal.
    EXPECT_GT(first.size(), 10u);

    netJournalClear();
    ASSERT_GT(trees(-1), 0);
    ASSERT_GT(grassCards(), 0);
    TerrainScenario::instance()->Reload(false);
    EXPECT_EQ(trees(-1), 0) << "an empty table still clears the trees";
    EXPECT_TRUE(atfGetScenarioTrees().empty());
    EXPECT_EQ(grassCards(), 0) << "and the grass";

    netJournalClear();
    TerrainScenario::instance()->AddTileObject("scattertile", "golden");
    TerrainScenario::instance()->Reload(true);
    EXPECT_EQ(grassCards(), 0) << "skip grass";
    EXPECT_GT(trees(-1), 1);
}

TEST_F(Scatter, UnknownObjectsAndTilesAreSkipped)
{
    // An unknown model is not entered in the table, but a known model with an unknown tile name
    // is. Such a model still sets topHeight, while its nodes are left undressed.
    TerrainScenario::instance()->AddTileObject("nosuchmodel", "golden");
    EXPECT_EQ(TerrainScenario::instance()->tileObjects().count("nosuchmodel"), 0u);
    TerrainScenario::instance()->AddTileObject("scattertile", "nosuchtile");
    EXPECT_EQ(TerrainScenario::instance()->tileObjects().at("scattertile"), "nosuchtile");
    EXPECT_FLOAT_EQ(TerrainScenario::instance()->topHeight, 5.0f) << "the model box's top";
    EXPECT_EQ(tile()->child->drawHook, nullptr) << "a tile not in the tables keeps its look";
    netJournalClear();
    TerrainScenario::instance()->Reload(false);
    EXPECT_EQ(trees(-1), 0);
    EXPECT_TRUE(TerrainScenario::instance()->tileObjects().empty());

    trnExposed().reset();
    TerrainScenario::instance()->AddTileObject("scattertile", "golden");
    EXPECT_EQ(tile()->child->drawHook, trnDrawTileNode) << "registering reads the exposure file itself";
}

// ---- dressing and the ground type under a GL device

class Dressing : public OglTest {
protected:
    void SetUp() override
    {
        // The profile is chosen before the base SetUp, which brings up the GL device.
        oglSetLegacyProfile(true);
        OglTest::SetUp();
        // A failure or a skip in the base SetUp returns here like a normal call and does not end
        // this method, so it has to be checked before the steps that need GL.
        if (HasFatalFailure() || IsSkipped())
            return;
        fsSetMode(0);
        // The shaders come from the sample data and the terrain from another folder. Both use the
        // one loose directory, so the shaders must be loaded before useTerrain moves it.
        fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/fx");
        ASSERT_TRUE(oglLoadShaders());
        ASSERT_TRUE(obmainInit());
        worldSetOrigin(Vec3d{0, 0, 0});
        useTerrain(kTerrains, "expo");
    }
    void TearDown() override
    {
        leaveScenario();
        obmainKill();
        oglKillShaders();
        OglTest::TearDown();
    }
    // A pool tile model of one ground node, dressed with the tile.
    static OBJECT* dressed(const char* name, const char* tile)
    {
        OBJECT* root = obNewWorldObject();
        std::snprintf(root->name, sizeof root->name, "%s", name);
        root->flags = OBJECT_GROUP | OBJECT_VISIBLE;
        physfakes::matIdentityInto(root->matrix);
        OBJECT* ground = physfakes::makeTile("ground", 400.0);
        ground->materialIndex = -1;
        ground->parent = root;
        root->child = ground;
        char path[96];
        std::snprintf(path, sizeof path, "terrain\\%s", name);
        obpoolRegisterModel(path, root);
        TerrainScenario::instance()->AddTileObject(name, tile);
        // Looked up by bare name rather than returned as root, so the caller gets the node the
        // pool holds after AddTileObject has dressed it.
        return obFindPoolObject(name);
    }
};

TEST_F(Dressing, MaterialSlotsAndScales)
{
    OBJECT* root = dressed("dresstile", "three");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->drawHook, nullptr) << "grouping nodes keep their look";
    OBJECT* ground = root->child;
    ASSERT_NE(ground->material, nullptr);
    oglMaterial* m = ground->material;
    EXPECT_EQ(m->programName(), "terrain3");
    EXPECT_TRUE(m->usesProgram());
    EXPECT_EQ(ground->drawHook, trnDrawTileNode);
    EXPECT_EQ(ground->user, trnExposed().tiles.at("three").get());
    EXPECT_EQ(m->legacyMaterial, oglDefaultMaterialIndex());
    EXPECT_EQ(m->textureTarget(0), uint32_t(GL_TEXTURE_2D_ARRAY));
    EXPECT_NE(m->textureName(0), 0u);
    EXPECT_EQ(m->textureName(2), 0u);
    EXPECT_EQ(m->textureTarget(2), 0u);
    EXPECT_NE(m->textureName(3), 0u) << "the first blend mask";
    EXPECT_NE(m->textureName(4), 0u) << "the second";
    EXPECT_NE(m->textureName(3), m->textureName(4));
    EXPECT_LE(m->textureSlotCount(), 5 + 4) << "no slot past the second blend mask is set";
    EXPECT_EQ(m->textureName(5), 0u);

    // The draw has to come before the uniform is read, because it is the draw that writes the
    // scales into the program.
    EXPECT_TRUE(trnDrawTileNode(ground));
    glslProgram* program = m->getProgram();
    ASSERT_NE(program, nullptr) << "terrain3 is a program of the sample data";
    Uniform* scale = program->findUniform("scale");
    ASSERT_NE(scale, nullptr);
    const TerrainTileSettings& three = *trnExposed().tiles.at("three");
    // The scales are one flat run of 15 floats, five per blend mask: layer 2 of the second mask is
    // element 5 * 1 + 2 = 7.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ(scale->floats()[5 * k + i], three.blendMasks[size_t(k)].layerScales[size_t(i)])
                << "element " << 5 * k + i;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Dressed again: a new material; the old one lives on in nobody's hands but the node's.
    dressed("dresstile", "g_blendr");
    EXPECT_NE(obFindPoolObject("dresstile")->child->material, m);
}

TEST_F(Dressing, GroundType)
{
    struct Row {
        const char* tile;
        const char* type; // null: none
    };
    const Row rows[] = {
        {"g_blendb3", "sand"},   // red 0.8, blue 0.9: blue is tested first, layer 3
        {"g_blendeq", nullptr},  // all four equal
        {"g_blendr", "grass"},   // red the largest: layer 1
        {"g_blendg", "rock"},    // green the largest: layer 2
        {"g_blendbmax", "sand"}, // blue the largest: layer 3
        {"g_blenda", "mud"},     // alpha the largest: layer 0
        {"g_blendgt", "rock"},   // green over 0.75
    };
    // The rows give the map from mask channel to layer: alpha 0, red 1, green 2, blue 3. The
    // material of the chosen layer is the answer, and four equal channels give none.
    for (const Row& r : rows) {
        OBJECT* root = dressed((std::string("gt_") + r.tile).c_str(), r.tile);
        ASSERT_NE(root, nullptr);
        const auto* settings = static_cast<const TerrainTileSettings*>(root->child->user);
        ASSERT_NE(settings, nullptr) << r.tile;
        const char* type = trnGetGroundTypeAt(100.0, -50.0, settings);
        if (r.type)
            EXPECT_STREQ(type, r.type) << r.tile;
        else
            EXPECT_EQ(type, nullptr) << r.tile;
    }
    // Without tile settings the main tile answers (its blend mask is blendb3).
    dressed("gt_main", "maintile");
    EXPECT_STREQ(trnGetGroundTypeAt(0, 0, nullptr), "default") << "maintile's layer 3 material is the default";

    // Taken while the scenario is active and used after two changes: it must give no ground type
    // once the scenario is off, and still be readable after the next file has replaced the tables.
    const TerrainTileSettings* held = static_cast<const TerrainTileSettings*>(obFindPoolObject("gt_g_blendr")->child->user);
    ScenarioManager::GetInstance()->SetActive(false);
    EXPECT_EQ(trnGetGroundTypeAt(0, 0, held), nullptr) << "no scenario: none";
    ScenarioManager::GetInstance()->SetActive(true);
    ScenarioManager::GetInstance()->SetTerrain("expo_defaults");
    trnLoadExposedFile();
    EXPECT_STREQ(trnGetGroundTypeAt(0, 0, nullptr), "default") << "no main tile: the text default";
    // The tables have been refilled from another file by now, so this read is valid because the
    // dressed node keeps its tile's record alive.
    EXPECT_EQ(held->name, "g_blendr") << "a dressed node's tile outlives the table reset";
}

} // namespace
