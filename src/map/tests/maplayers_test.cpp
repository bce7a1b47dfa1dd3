// The layer table of the markup and the functions the layers are built with: supercell files
// from the independent generator, icon lookups through registered atlases, the building-icon
// table and the strategic icon names.
#include "map/map.h"
#include "map/mapground.h"
#include "map/maplayers.h"
#include "map/mapterrain.h"
#include "map/mapview.h"

#include "net/strat.h"
#include "trel/tests/gl_env.h"
#include "app/pi.h"
#include "core/fs.h"
#include "render/loadtexture.h"
#include "render/ogl.h"
#include "script/scenario.h"
#include "script/tests/script_fixture.h"
#include "trel/tests/fake_gc.h"
#include "trel/viewport.h"
#include "ui/ui_local.h"
#include "ui/uiatlas.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Fixture that gives each test a clean start: no kept supercell files, no registered atlases, and
// the icon table and theatre picture not yet looked up. place() puts a generated file where the
// loader will find it, view() builds a map view from layer markup, and startDevice() is for the
// tests that need real texture entries. The loader, atlas and scenario state belongs to the
// process rather than to the fixture, which is why it is reset by hand.
class MapLayers : public ScriptTest {
protected:
    void SetUp() override
    {
        // The base goes up first and comes down last, so the resets here and in TearDown run while
        // its environment stands.
        ScriptTest::SetUp();
        mapForgetSupercellFiles();
        viewport = std::make_unique<Trel::Viewport>(new trel_test::FakeContext, 0, 0, 1000, 1000);
        uiSetViewportForTest(viewport.get());
        atlasClear();
        mapResetBuildingIcons();
        // The theatre picture's lookup result is remembered between calls, so it has to be dropped
        // here for a test to see a first lookup.
        mapResetTheatreTexture();
    }
    void TearDown() override
    {
        // The manager is a singleton. A test that switches scenario mode on would otherwise leave
        // later tests building their views without the live layers.
        ScenarioManager::GetInstance()->SetActive(false);
        // The atlases hold references on their textures, so they give them back before the device
        // is taken down below.
        atlasClear();
        if (oglIsDeviceUp())
            oglKill();
        mapResetBuildingIcons();
        // Views go first: they were built with the viewport set and from nodes of the documents,
        // so both must still exist while the views are destroyed.
        views.clear();
        uiSetViewportForTest(nullptr);
        viewport.reset();
        for (xmlDoc* d : docs)
            xmlFreeDoc(d);
        ScriptTest::TearDown();
    }
    // A generated supercell file as the file of supercell (x, y).
    void place(const char* fixture, int x, int y)
    {
        // Binary mode keeps the file's bytes as they are. The ASSERT that follows returns from
        // this helper only, not from the calling test.
        std::ifstream in(std::string(MAP_SDM_DIR) + "/terrain/" + fixture, std::ios::binary);
        ASSERT_TRUE(in) << fixture;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        char name[64];
        // The cast cuts each coordinate to 16 bits before it is widened for %04x: -1 gives "ffff",
        // where a plain int would print "ffffffff". For (-1, 2) the file is
        // "terrain/ffff_0002.sdm". The loader asks for "Terrain\ffff_0002.sdm", so these tests
        // rely on a file lookup that takes either case and either slash.
        snprintf(name, sizeof name, "terrain/%04x_%04x.sdm", unsigned(uint16_t(x)), unsigned(uint16_t(y)));
        write(name, bytes);
    }
    // A map view built from its markup.
    SuperCellMapView* view(const std::string& children)
    {
        // The children are pasted in as text, so they must be well-formed XML. The returned
        // pointer is borrowed: the fixture owns the view until TearDown, and the cast gives null
        // if the markup made another kind of view.
        const std::string markup = "<mapview name=\"m\">" + children + "</mapview>";
        xmlDoc* doc = xmlReadMemory(markup.data(), int(markup.size()), "map.xml", nullptr, 0);
        docs.push_back(doc);
        views.emplace_back(mapSetupView(reinterpret_cast<_xmlNode*>(xmlDocGetRootElement(doc)), nullptr));
        return dynamic_cast<SuperCellMapView*>(views.back().get());
    }
    // A started device on the program's one GL window, for the texture table.
    void startDevice()
    {
        // A skip or a failed ASSERT leaves only this helper. Callers therefore wrap the call in
        // ASSERT_NO_FATAL_FAILURE and then check IsSkipped() before they touch a texture.
        TREL_REQUIRE_GL();
        ASSERT_EQ(oglStartDevice(), 1);
    }
    std::unique_ptr<Trel::Viewport> viewport;
    // Kept until TearDown and freed there with xmlFreeDoc, after the views built from their nodes
    // are gone.
    std::vector<xmlDoc*> docs;
    std::vector<std::unique_ptr<Trel::View>> views;
};

TEST_F(MapLayers, SupercellFileNamesUseTheLow16BitsOfEachCoordinate)
{
    // -1 is 0xFFFF in 16 bits. In the next case 0x12345 loses its leading 1 and becomes 2345, so
    // coordinates 65536 apart share one file name.
    EXPECT_EQ(mapSupercellFileName(-1, 2), "Terrain\\ffff_0002.sdm");
    EXPECT_EQ(mapSupercellFileName(0x12345, 10), "Terrain\\2345_000a.sdm");
}

TEST_F(MapLayers, LoadsHeightsAndTablesOfTheFileInItsOwnOrder)
{
    place("good.sdm", -1, 2);
    // The blocks are large fixed-size arrays, so the tests keep them on the heap.
    auto heights = std::make_unique<MapHeightBlock>();
    auto objects = std::make_unique<MapObjectBlock>();
    EXPECT_EQ(mapLoadSupercellData(-1, 2, heights.get(), objects.get()), 0);
    // The generator's heights run from -544 to 544; the first normal is 0x08BF.
    EXPECT_EQ(heights->values[0], 1089);
    // The height block is one run of values: a count at 0, the heights at 1 to 1089, a second
    // count at 1090 and the normals from 1091. The heights from -544 to 544 in steps of one make
    // exactly 1089 values, so checking both ends catches a shift by a single entry.
    EXPECT_EQ(heights->values[1], -544);
    EXPECT_EQ(heights->values[1089], 544);
    EXPECT_EQ(heights->values[1090], 1089);
    EXPECT_EQ(uint16_t(heights->values[1091]), 0x08BF);
    // An ASSERT, since the texture entries are read next and mean nothing if the count is wrong.
    ASSERT_EQ(objects->textureCount, 2);
    EXPECT_STREQ(objects->textures[0], "null1.bmp");
    EXPECT_STREQ(objects->textures[1], "farms1.bmp");
    ASSERT_EQ(objects->editCount, 2);
    EXPECT_EQ(objects->edits[0].d, 1);
    EXPECT_EQ(objects->objectCount, 2);
    EXPECT_STREQ(objects->objects[0].name, "terrain/bld/house1");

    // The object loader gives no height block: the heights and normals are passed over.
    auto only = std::make_unique<MapObjectBlock>();
    EXPECT_EQ(mapLoadSupercellData(-1, 2, nullptr, only.get()), 0);
    // The whole block is compared, unused slots included, so a load without heights must leave
    // exactly the same bytes as a load with them.
    EXPECT_EQ(memcmp(only.get(), objects.get(), sizeof *only), 0);
    auto heightsOnly = std::make_unique<MapHeightBlock>();
    EXPECT_EQ(mapLoadSupercellData(-1, 2, heightsOnly.get(), nullptr), 0);
    EXPECT_EQ(memcmp(heightsOnly.get(), heights.get(), sizeof *heights), 0);
}

// The icon, contour and terrain-object layers of a supercell share one open of its file; a new
// page opens it again.
TEST_F(MapLayers, EachFileIsOpenedOnceForEveryLayer)
{
    place("good.sdm", 3, 4);
    // Counts the log lines that report a read of this one file. Stepping one past each hit keeps
    // find from returning the same position for ever.
    auto count = [](const std::string& log) {
        size_t n = 0;
        for (size_t at = 0; (at = log.find("Map reads Terrain\\0003_0004.sdm", at)) != std::string::npos; ++at)
            ++n;
        return n;
    };
    auto heights = std::make_unique<MapHeightBlock>();
    auto objects = std::make_unique<MapObjectBlock>();
    auto both = std::make_unique<MapObjectBlock>();
    ::testing::internal::CaptureStderr();
    // Three requests in the three shapes the layers use: heights alone, objects alone, and both.
    // Only the first may open the file; the others are answered from the kept copy.
    mapLoadSupercellData(3, 4, heights.get(), nullptr);
    mapLoadSupercellData(3, 4, nullptr, objects.get());
    mapLoadSupercellData(3, 4, heights.get(), both.get());
    mapLoadSupercellData(9, 9, heights.get(), nullptr); // missing: remembered as missing
    mapLoadSupercellData(9, 9, heights.get(), nullptr);
    EXPECT_EQ(count(::testing::internal::GetCapturedStderr()), 1u);
    EXPECT_EQ(memcmp(objects.get(), both.get(), sizeof *both), 0);
    EXPECT_EQ(both->textureCount, 2);
    // A changed file is seen once the kept ones are forgotten, as a new page does.
    place("objects_short.sdm", 3, 4);
    // The file on disk has changed, but nothing has dropped the kept copy, so the old two textures
    // come back.
    mapLoadSupercellData(3, 4, nullptr, objects.get());
    EXPECT_EQ(objects->textureCount, 2) << "still the kept file";
    ::testing::internal::CaptureStderr();
    // Building a view, even one without layers, forgets the kept files. The view itself is not
    // used.
    view("");
    mapLoadSupercellData(3, 4, nullptr, objects.get());
    EXPECT_EQ(count(::testing::internal::GetCapturedStderr()), 1u);
    EXPECT_EQ(objects->textureCount, 0) << "the damaged file reads as empty";
}

// The kept files stay within 16 MB: past it the least recently read go first and are read again
// when asked for.
TEST_F(MapLayers, KeptFilesStayWithinTheirBound)
{
    // 692 kilobytes each: 24 fit, 25 are over the bound.
    for (int x = 0; x < 25; ++x)
        place("objects_6143.sdm", x, 40);
    auto objects = std::make_unique<MapObjectBlock>();
    // True when the call had to open the file, false when a kept copy answered. Each call captures
    // its own log, so earlier reads do not count.
    auto reads = [&](int x) {
        ::testing::internal::CaptureStderr();
        mapLoadSupercellData(x, 40, nullptr, objects.get());
        return ::testing::internal::GetCapturedStderr().find("Map reads") != std::string::npos;
    };
    // Reading in rising order also sets the ages: after the loop, 0 is the least recently read.
    for (int x = 0; x < 24; ++x)
        EXPECT_TRUE(reads(x)) << x;
    // At 692,000 bytes each, 24 files take 16,608,000 bytes, under the bound of 16 x 1,048,576 =
    // 16,777,216, while a 25th would make 17,300,000. This call also renews file 0, which leaves 1
    // as the oldest.
    EXPECT_FALSE(reads(0)) << "24 files fit";
    EXPECT_TRUE(reads(24));
    // The 25th pushed out the least recently read: 1, not 0 (read again just before).
    EXPECT_FALSE(reads(0));
    EXPECT_TRUE(reads(1));
    // The file that was pushed out comes back complete, not just logged as read.
    EXPECT_EQ(objects->objectCount, 6143);
}

TEST_F(MapLayers, MissingOrDamagedFilesGiveZeroedBlocks)
{
    for (const char* fixture :
         {"", "objects_short.sdm", "textures_short.sdm", "header_short.sdm", "points_short.sdm", "normals_short.sdm"}) {
        SCOPED_TRACE(fixture);
        // Every round uses the same coordinates, so without this the result kept from the previous
        // round would answer for the next fixture.
        mapForgetSupercellFiles();
        if (*fixture)
            place(fixture, 5, 6);
        auto heights = std::make_unique<MapHeightBlock>();
        auto objects = std::make_unique<MapObjectBlock>();
        // make_unique already zeroes the blocks. Filling them with 0xAB shows that the loader
        // itself writes the zeros, over the full size of the block.
        memset(heights.get(), 0xAB, sizeof *heights);
        memset(objects.get(), 0xAB, sizeof *objects);
        // The result is 0 here just as for a good file. A caller cannot tell a failed load from
        // the return value and has to go by the counts in the blocks.
        EXPECT_EQ(mapLoadSupercellData(5, 6, heights.get(), objects.get()), 0);
        const auto* h = reinterpret_cast<const uint8_t*>(heights.get());
        const auto* o = reinterpret_cast<const uint8_t*>(objects.get());
        EXPECT_TRUE(std::all_of(h, h + sizeof *heights, [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(o, o + sizeof *objects, [](uint8_t b) { return b == 0; }));
        // The object loader alone passes over the heights and normals: their lengths are checked
        // against the file too.
        memset(objects.get(), 0xAB, sizeof *objects);
        EXPECT_EQ(mapLoadSupercellData(5, 6, nullptr, objects.get()), 0);
        EXPECT_TRUE(std::all_of(o, o + sizeof *objects, [](uint8_t b) { return b == 0; }));
    }
    // Both blocks may be left out at once.
    EXPECT_EQ(mapLoadSupercellData(5, 6, nullptr, nullptr), 0);
}

TEST_F(MapLayers, GroundIconsAreLookedUpByTheirTextureNames)
{
    // Each row is a name followed by left, top, right and bottom as fractions of the texture. The
    // parser returns the number of rows taken. The texture number 7 is simply handed in, so no
    // device is needed, and sizeof less one leaves out the terminating zero.
    const char list[] = "tree_icon 0.5 0 1 0.5\nfarms1_icon_icon 0 0.5 0.25 0.75\nbldhouse 0 0 1 1\n";
    ASSERT_EQ(atlasParseList(list, sizeof list - 1, 7), 3);
    float r[4] = {};
    // The extension is dropped, "tree" is not registered, and "tree_icon" is found with its
    // rectangle 0.5, 0, 1, 0.5.
    EXPECT_EQ(mapLookupRenderedIcon("tree.bmp", r), 7);
    EXPECT_FLOAT_EQ(r[0], 0.5f);
    EXPECT_FLOAT_EQ(r[3], 0.5f);
    // Refused although "bldhouse" is registered under exactly that name.
    EXPECT_EQ(mapLookupRenderedIcon("bldhouse.bmp", r), -1);
    // The plain lookup finds farms1 under the doubled suffix, "farms1_icon_icon". A single suffix
    // is not enough for it: below, "tree.bmp" fails although "tree_icon" is there.
    EXPECT_EQ(mapLookupIcon("farms1.bmp", r), 7);
    EXPECT_FLOAT_EQ(r[1], 0.5f);
    EXPECT_FLOAT_EQ(r[2], 0.25f);
    EXPECT_LT(mapLookupIcon("tree.bmp", r), 0);
    // The whole name is taken before "_icon" is tried: "tree" itself wins when registered.
    const char own[] = "tree 0 0 0.125 0.125\n";
    ASSERT_EQ(atlasParseList(own, sizeof own - 1, 9), 1);
    EXPECT_EQ(mapLookupRenderedIcon("tree.bmp", r), 9);
    EXPECT_FLOAT_EQ(r[2], 0.125f);
}

TEST_F(MapLayers, BuildingIconsComeFromTheIconTableAndTheAtlases)
{
    // Each row is a name, an x and y offset and a scale. tower_icon appears twice, and the values
    // expected below are those of the later row, 3 -4 0.5. The row that cannot be parsed does not
    // cost the others.
    write("ui/textures/atlas/mapbld_small.xy",
          "farmruin_icon 1 2 1\nbarn_icon 0 0 1\ntower_icon 9 9 2\ntower_icon 3 -4 0.5\nbad line\n");
    ASSERT_NO_FATAL_FAILURE(startDevice());
    if (IsSkipped())
        return;
    // Entry 0 has no size worked out: the icon's texture is the next.
    oglCreateTexture(-1, 0, 4, 4, 0, 0, CRT_FLAG_KEEPCOPY);
    // The size matters: an icon's width and height are its atlas rectangle times the texture's
    // size times the scale from the table.
    const int texture = oglCreateTexture(-1, 0, 256, 128, 0, 0, CRT_FLAG_KEEPCOPY);
    ASSERT_GT(texture, 0);
    char list[160];
    snprintf(list, sizeof list, "tower_icon 0 0 0.25 0.5\nfarmruin_icon 0.5 0.5 1 1\nbarn_icon 0 0 0.5 0.5\n");
    ASSERT_EQ(atlasParseList(list, strlen(list), texture), 3);

    int index, x, y, w, h;
    float c[8];
    // The directory is dropped and "_icon" added, so this looks for "tower_icon" in both the table
    // and the atlas. The width is 0.25 x 256 x 0.5 = 32 and the height 0.5 x 128 x 0.5 = 32.
    ASSERT_EQ(mapLoadBuildingIcons("buildings/tower", &index, &x, &y, &w, &h, c), 0);
    EXPECT_EQ(index, texture);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, -4);
    // 64 x 64 pixels of the atlas, at half size.
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    // The corners are x, y pairs going round from the top left: top right, bottom right, bottom
    // left.
    const float corners[8] = {0, 0, 0.25f, 0, 0.25f, 0.5f, 0, 0.5f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(c[i], corners[i]) << i;

    EXPECT_EQ(mapLoadBuildingIcons("to/farmruin", &index, &x, &y, &w, &h, c), 0);
    EXPECT_EQ(index, texture);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(w, 128);
    // barn is in the table and the atlas, and is found below under other paths, so it is the "to/"
    // directory that rules it out. farmruin is accepted under that same directory.
    EXPECT_EQ(mapLoadBuildingIcons("to/barn", &index, &x, &y, &w, &h, c), -1);
    // A failed lookup sets the index to -1 instead of leaving the last icon's texture in it.
    EXPECT_EQ(index, -1);
    // A backslash separates directories as well, and the next name shows that no directory is
    // needed at all. At scale 1 the size is 0.5 x 256 = 128 by 0.5 x 128 = 64.
    EXPECT_EQ(mapLoadBuildingIcons("buildings\\barn", &index, &x, &y, &w, &h, c), 0);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 64);
    EXPECT_EQ(mapLoadBuildingIcons("barn", &index, &x, &y, &w, &h, c), 0);
    EXPECT_EQ(mapLoadBuildingIcons("buildings/shed", &index, &x, &y, &w, &h, c), -1);
    EXPECT_EQ(index, -1);
}

// The sample set's map pictures load the client's way: the ground and building atlases, the icon
// table, the theatre picture and the scenario's own picture.
TEST_F(MapLayers, TheSampleSetHasTheMapsPictures)
{
    ASSERT_NO_FATAL_FAILURE(startDevice());
    if (IsSkipped())
        return;
    // The loose data directory is a process-wide setting, so it is saved here and put back at the
    // end.
    const std::string saved = fsGetLooseDataDir();
    fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/ui");
    EXPECT_TRUE(atlasAddAtlas("ui/textures/atlas/mapterrain.dds"));
    EXPECT_TRUE(atlasAddAtlas("ui/textures/atlas/mapbld_small.dds"));
    float rect[4];
    // Names with and without the ".bmp" extension are both accepted.
    for (const char* name : {"farms1.bmp", "clear1.bmp", "forest1.bmp", "water1", "icy1"})
        EXPECT_GE(mapLookupIcon(name, rect), 0) << name;
    EXPECT_GE(mapLookupRenderedIcon("dunes1.bmp", rect), 0);
    int index, x, y, w, h;
    float c[8];
    ASSERT_EQ(mapLoadBuildingIcons("terrain/bld/gunpit", &index, &x, &y, &w, &h, c), 0);
    EXPECT_GE(index, 0);
    EXPECT_EQ(x, -8);
    EXPECT_EQ(w, 15 * 25) << "a 16-pixel cell less half a texel each side, 25 times";
    EXPECT_EQ(mapLoadBuildingIcons("to/farmruin", &index, &x, &y, &w, &h, c), 0);
    // The theatre picture: a 64 x 64 24-bit picture (looked up by name elsewhere, so not here).
    EXPECT_EQ(fsFileSize("ui/textures/vuvor-map.bmp"), 54 + 64 * 64 * 3);
    const int scenario = loadTextureByName("scenarios/terrain/isle/map0.dds", 16, 0);
    EXPECT_GE(scenario, 0);
    // The record is fetched only for a valid index, so a failed load is reported by the
    // expectation above and not by a lookup with a negative number.
    if (const OglTexture* t = scenario >= 0 ? piGetTextureRecord(scenario) : nullptr) {
        EXPECT_EQ(t->width[0], 32);
    }
    uiFreeImage("ui/textures/atlas/mapterrain.dds");
    uiFreeImage("ui/textures/atlas/mapbld_small.dds");
    fsSetLooseDataDir(saved);
}

// The image cache's purge as the player enters the world leaves the atlases' textures: the map in
// the world draws its icons from them.
TEST_F(MapLayers, TheAtlasTexturesOutliveThePurgeOfTheImageCache)
{
    ASSERT_NO_FATAL_FAILURE(startDevice());
    if (IsSkipped())
        return;
    const std::string saved = fsGetLooseDataDir();
    fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/ui");
    uiPurgeImageCache(); // nothing kept from an earlier device
    // An atlas no other test here registers (the rest keep theirs past their device).
    ASSERT_TRUE(atlasAddAtlas("ui/textures/atlas/mapcp.dds"));
    float rect[4];
    int icons = -1;
    // The lookup yields the index of the atlas's texture, which is what leads to its entry in the
    // texture table.
    ASSERT_TRUE(atlasLookupImage("british_cp_flag", &icons, &rect[0], &rect[1], &rect[2], &rect[3]));
    // The pointer is held across the purge and the clear. It refers to a slot in the table, and
    // the slot's mipCount tells whether a texture is loaded there.
    const OglTexture* entry = oglGetTextureEntry(icons);
    ASSERT_NE(entry, nullptr);
    ASSERT_GT(entry->mipCount, 0);
    uiPurgeImageCache();
    EXPECT_GT(entry->mipCount, 0) << "still loaded";
    // The cache let go of it: its last reference is the atlas's, which the atlases' clear gives back.
    atlasClear();
    EXPECT_EQ(entry->mipCount, 0);
    fsSetLooseDataDir(saved);
}

TEST_F(MapLayers, TheTheatrePictureIsLookedUpOnce)
{
    // Without the picture: none, and never the not-looked-up mark.
    const int texture = mapTheatreTexture();
    // Any negative number means no picture, but -2 is kept for "not looked up yet". A failure
    // stored as -2 would make every call repeat the lookup.
    EXPECT_LT(texture, 0);
    EXPECT_NE(texture, -2);
    EXPECT_EQ(mapTheatreTexture(), texture);
}

TEST_F(MapLayers, AMissingIconTableIsReadAgainOnTheNextCall)
{
    int index, x, y, w, h;
    float c[8];
    // The failure is not remembered, unlike a missing supercell file, which stays missing until
    // the kept files are forgotten.
    EXPECT_EQ(mapLoadBuildingIcons("buildings/barn", &index, &x, &y, &w, &h, c), -1);
    write("ui/textures/atlas/mapbld_small.xy", "barn_icon 5 6 1\n");
    // This test registers no atlas, yet the call succeeds: a row in the table is enough for a
    // result of 0.
    EXPECT_EQ(mapLoadBuildingIcons("buildings/barn", &index, &x, &y, &w, &h, c), 0);
    EXPECT_EQ(x, 5);
}

TEST_F(MapLayers, StrategicIconsByClassAndType)
{
    const char list[] = "city1-off 0 0 0.5 0.25\nbridge1_off 0.5 0.5 1 1\n";
    ASSERT_EQ(atlasParseList(list, sizeof list - 1, 4), 2);
    StratDB::StratObject town;
    town.StratClass = 2;
    town.StratType = 1;
    float record[9];
    // The record is the texture number followed by four x, y corners going round from the top
    // left. For the rectangle 0, 0, 0.5, 0.25 of texture 4 that gives the nine values below.
    mapStratIconName(&town, record);
    const float want[9] = {4, 0, 0, 0.5f, 0, 0.5f, 0.25f, 0, 0.25f};
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(record[i], want[i]) << i;
    StratDB::StratObject other;
    other.StratClass = 2;
    other.StratType = 5;
    // No icon exists for class 2, type 5, and the record is then left as it was. A caller has to
    // fill it beforehand to notice the miss.
    float untouched[9] = {42, 42, 42, 42, 42, 42, 42, 42, 42};
    mapStratIconName(&other, untouched);
    EXPECT_FLOAT_EQ(untouched[0], 42);
    // The bridge name has an underscore where the class 2 names have a hyphen. The spelling has to
    // match the atlas rows exactly.
    EXPECT_STREQ(mapStratIconFor(1, 5), "bridge1_off");
    EXPECT_EQ(mapStratIconFor(1, 1), nullptr);
    const struct { int type; const char* name; } names[] = {{1, "city1-off"}, {2, "factory1-off"}, {3, "base1-off"},
        {4, "gdepot1-off"}, {7, "firebase1-off"}, {8, "airbase1-off"}, {9, "armybase1-off"}, {10, "navybase1-off"}};
    for (const auto& n : names)
        EXPECT_STREQ(mapStratIconFor(2, n.type), n.name) << n.type;
    // The gaps inside the range 1 to 10 and the numbers just outside it give null, so callers must
    // check before using the name.
    for (int type : {0, 5, 6, 11})
        EXPECT_EQ(mapStratIconFor(2, type), nullptr) << type;
    EXPECT_EQ(mapStratIconFor(3, 1), nullptr);
}

TEST_F(MapLayers, LayersTakeTheirAttributesFromTheMarkup)
{
    SuperCellMapView* v = view("<layer type=\"hclinks\" id=\"links\" minscale=\"0.5\" maxscale=\"8\" enabled=\"no\"/>"
                               "<layer type=\"hclinks\"/>"
                               "<layer type=\"HCLINKS\"/><layer id=\"untyped\"/><layer type=\"nothing\"/>"
                               "<object type=\"player\" navring=\"off\" size=\"2\"/><object type=\"tank\"/>");
    ASSERT_NE(v, nullptr);
    // Five layers are written but two are built. The type is matched with its case, so "HCLINKS"
    // is dropped like the layer without a type and the one with an unknown type. None of them
    // stops the rest from loading.
    ASSERT_EQ(v->Renderers().size(), 2u);
    auto* links = dynamic_cast<StrategicLayer*>(v->Renderers()[0].get());
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->name, "links");
    EXPECT_FLOAT_EQ(links->minScale, 0.5f);
    EXPECT_FLOAT_EQ(links->maxScale, 8);
    EXPECT_FALSE(links->enabled);
    EXPECT_TRUE(links->index.empty());
    // With nothing in the index there is nothing to show for a cell, and null is returned in place
    // of an empty cell.
    EXPECT_EQ(links->CreateSuperCell(0, 0), nullptr);
    // A layer without an enabled attribute is on.
    EXPECT_TRUE(v->Renderers()[1]->enabled);
    EXPECT_EQ(v->Renderers()[1]->name, "");
    // Objects follow the same rule as layers: "player" is known and kept, "tank" is dropped.
    ASSERT_EQ(v->Objects()->Count(), 1u);
    auto* player = dynamic_cast<PlayerMapObject*>(v->Objects()->Entries().front().get());
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->ringShown);
    EXPECT_FLOAT_EQ(player->size, 2);
}

TEST_F(MapLayers, ScenarioModeLeavesOutTheLiveTheatre)
{
    for (const char* on : {"yes", "true", "1", ""}) {
        SuperCellMapView* v = view(std::string("<layer type=\"hclinks\" enabled=\"") + on + "\"/>");
        ASSERT_EQ(v->Renderers().size(), 1u);
        EXPECT_TRUE(v->Renderers()[0]->enabled) << on;
    }
    // Outside a scenario's terrain the scenario picture adds nothing; the icon layers take the
    // lookup their id asks for.
    SuperCellMapView* live = view("<layer type=\"texture\"/><layer type=\"scenario\"/><layer type=\"icon\" id=\"rendered\"/>"
                                  "<layer type=\"icon\"/><layer type=\"icon\" id=\"plain\"/>");
    // Four from five, since the scenario layer adds no renderer here. The picture is therefore at
    // 0 and the three icon layers at 1 to 3.
    ASSERT_EQ(live->Renderers().size(), 4u);
    auto* theatre = dynamic_cast<MapTextureRenderer*>(live->Renderers()[0].get());
    ASSERT_NE(theatre, nullptr);
    EXPECT_DOUBLE_EQ(theatre->CellWidth(), 64);
    // Only the id "rendered" selects the rendered lookup. A layer with no id, or with another one
    // such as "plain", gets the ordinary lookup.
    const MapIconLookup lookups[] = {mapLookupRenderedIcon, mapLookupIcon, mapLookupIcon};
    for (int i = 0; i < 3; ++i) {
        auto* icons = dynamic_cast<IconMapRenderer*>(live->Renderers()[i + 1].get());
        ASSERT_NE(icons, nullptr) << i;
        EXPECT_EQ(icons->lookup, lookups[i]) << i;
        EXPECT_EQ(icons->loader, &mapLoadSupercellData) << i;
    }

    // Both the active flag and the terrain must be set before view() is called, because the choice
    // of layers is made while the view is built.
    ScenarioManager::GetInstance()->SetActive(true);
    ScenarioManager::GetInstance()->SetTerrain("island");
    ASSERT_TRUE(mapScenarioTerrainLoaded());
    SuperCellMapView* offline = view("<layer type=\"texture\"/><layer type=\"icon\"/><layer type=\"hclinks\"/>"
                                     "<layer type=\"scenario\" id=\"picture\"/><layer type=\"topo\"/>");
    // The same kinds of layer that were built above are now left out, and the scenario layer,
    // which added nothing before, is the only one of the five to remain.
    ASSERT_EQ(offline->Renderers().size(), 1u);
    EXPECT_NE(dynamic_cast<ScenarioMapRenderer*>(offline->Renderers()[0].get()), nullptr);
    EXPECT_EQ(offline->Renderers()[0]->name, "picture");
}

TEST_F(MapLayers, TheFootprintLayerReadsObjectsAndBuildingIcons)
{
    SuperCellMapView* v = view("<layer type=\"terrainobj\" id=\"buildings\"/>");
    ASSERT_EQ(v->Renderers().size(), 1u);
    auto* layer = dynamic_cast<TerrainObjectRenderer*>(v->Renderers()[0].get());
    ASSERT_NE(layer, nullptr);
    // The layer reaches its data through function pointers. These checks tie it to the very loader
    // and icon query that the tests above exercise.
    EXPECT_EQ(layer->loader, &mapLoadSupercellData);
    EXPECT_EQ(layer->query, &mapLoadBuildingIcons);
}

TEST_F(MapLayers, ContourLayersTakeTheirLevelsFromTheMarkup)
{
    SuperCellMapView* v = view("<layer type=\"topo\" altstart=\"1000\" altend=\"2000\" spacing=\"50\"/>"
                               "<layer type=\"topo\"/><layer type=\"topo\" spacing=\"0\"/><layer type=\"topo\" spacing=\"-5\"/>"
                               "<layer type=\"topo\" spacing=\"nan\"/>");
    ASSERT_EQ(v->Renderers().size(), 5u);
    // altstart, altend and spacing become first, last and spacing, with 0, 10000 and 100 where
    // they are absent. A spacing of 0, -5 or nan also falls back to 100, since none of them can
    // step from the first level up to the last. NaN fails every ordered comparison, so a check
    // written as "spacing <= 0" would let it through.
    const float want[5][3] = {{1000, 2000, 50}, {0, 10000, 100}, {0, 10000, 100}, {0, 10000, 100}, {0, 10000, 100}};
    for (int i = 0; i < 5; ++i) {
        auto* topo = dynamic_cast<TopoMapRenderer*>(v->Renderers()[i].get());
        ASSERT_NE(topo, nullptr) << i;
        EXPECT_FLOAT_EQ(topo->first, want[i][0]) << i;
        EXPECT_FLOAT_EQ(topo->last, want[i][1]) << i;
        EXPECT_FLOAT_EQ(topo->spacing, want[i][2]) << i;
        EXPECT_EQ(topo->loader, &mapLoadSupercellData) << i;
    }
}

} // namespace
