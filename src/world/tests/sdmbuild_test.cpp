// The build's writer: tiles read from the independent DTL generator's files, written as ".sdm" and
// read back by the client's supercell loader and by tools/read_sdm.py (written from the layout).
#include "core/cmd.h"
#include "core/fs.h"
#include "ml/mlground.h"
#include "phys/physcollider.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/sdm.h"
#include "vegetation/atf.h"
#include "vegetation/atf_forest.h"
#include "vegetation/atf_trees.h"
#include "world/sdmbuild.h"
#include "world/trn.h"
#include "world/trnldr.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ode/ode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Grouping by model goes by address, so these two constants exist for their distinct addresses and
// their equal values play no part. Which of them lies lower in memory is up to the compiler, and
// the round-trip test allows for both orders.
const int kModelA = 0, kModelB = 0; // identities of two pool models

// Builds a placement by hand, without the model pool, so that the writer can be tested apart from
// tile processing. The caller puts the result into a cell of a tile and does not delete it: from
// then on it goes with the tile to sdmFreeDtlTile.
SdmPlacement* placement(const char* model, const void* identity, int32_t sx, int32_t sy, float x, float y, float z,
                        uint8_t heading)
{
    SdmPlacement* p = new SdmPlacement;
    p->model = identity;
    p->supercellX = sx, p->supercellY = sy;
    // The position is kept twice in two frames: local[] and the matrix translation count from the
    // supercell's corner, the record holds the absolute position. With sx = -26 and x = 2900.5 the
    // record gets -332800 + 2900.5 = -329899.5.
    p->local[0] = x, p->local[1] = y, p->local[2] = z;
    p->matrix[12] = x, p->matrix[13] = y, p->matrix[14] = z;
    const float world[3] = {float(sx) * 12800.0f + x, float(sy) * 12800.0f + y, z};
    std::memcpy(p->record + 64, world, 12);
    // The bound of 33 covers bytes 76 to 108: at most 32 characters and the terminator, so a long
    // model name is cut and cannot run into the heading at 109.
    std::snprintf(reinterpret_cast<char*>(p->record + 76), 33, "%s", model);
    p->record[109] = heading;
    p->record[111] = 1;
    return p;
}

// Makes a record of the given size whose bytes can be told apart, so that a copy that is shifted
// or cut fails a byte comparison. Only the id, the kind and the name have meaning; a negative
// nameAt leaves out the name.
std::vector<uint8_t> stratRecord(int size, uint16_t id, uint8_t kind, int nameAt, const char* name)
{
    // The size is one of the SDM_..._SIZE constants, and nameAt + 64 has to lie within it, since
    // the name field is cleared without a further check.
    std::vector<uint8_t> r(static_cast<size_t>(size));
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = uint8_t(i * 7 + id);
    // The id is stored low byte first, and these three bytes overwrite the pattern. Id 7 gives 07
    // 00, followed by the kind.
    r[0] = uint8_t(id), r[1] = uint8_t(id >> 8), r[2] = kind;
    if (nameAt >= 0) {
        // The whole 64-byte field is cleared first because the copy below brings no terminator; a
        // name of up to 63 characters is ended by the zeros left behind it.
        std::memset(&r[size_t(nameAt)], 0, 64);
        std::memcpy(&r[size_t(nameAt)], name, std::strlen(name));
    }
    return r;
}

// Fixture with a scratch working folder holding three DTL files and an empty Data/Terrain for the
// output. The build state is global to the process, so SetUp points it at this folder and TearDown
// takes back the pointer into the fixture.
class SdmWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's folders.
        // Removing the folder first clears what a run that ended early may have left under the
        // same id.
        work = fs::temp_directory_path() / ("sdmbuild_" + std::to_string(::getpid()));
        fs::remove_all(work);
        fs::create_directories(work / "rawTerrain");
        fs::create_directories(work / "Data" / "Terrain");
        for (const char* f : {"ffe6_00d2.dtl", "Default.dtl", "plain.dtl"})
            fs::copy_file(fs::path(DTL_FIXTURE_DIR) / "rawTerrain" / f, work / "rawTerrain" / f);
        SdmBuildState& s = sdmBuildState();
        s.workingFolder = work.string();
        s.log = &log;
        // These streams collect text across tiles, and tests search them or compare them with an
        // empty string, so what an earlier test wrote has to go.
        s.dtlWarnings.str("");
        s.stratWarnings.str("");
    }
    void TearDown() override
    {
        // The log stream is a member of this fixture and dies with it, while the build state lives
        // on; without this the state would keep a dangling pointer.
        sdmBuildState().log = nullptr;
        fs::remove_all(work);
    }
    // Reads a tile with a zero offset, that is, as the centre of the build's frame. A neighbour
    // would be read with its distance from the centre instead. The caller frees the result with
    // sdmFreeDtlTile.
    SdmTile* read(int32_t x, int32_t y)
    {
        const float offset[3] = {0, 0, 0};
        return sdmReadDtlTile(x, y, offset);
    }
    // Runs the Python reader on a written file and parses what it prints. Nothing here fails the
    // test: if the tool does not start or prints something other than JSON, the result is a
    // discarded value, so callers check is_object() before they look inside.
    nlohmann::json independent(const std::string& file, int sx, int sy) const
    {
        const std::string cmd = std::string("python3 ") + READ_SDM_TOOL + " " + (work / "Data" / "Terrain" / file).string()
                                + " " + std::to_string(sx) + " " + std::to_string(sy);
        std::string text;
        if (std::FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[65536];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
                text.append(buf, n);
            ::pclose(p);
        }
        // The last argument turns off exceptions; bad or empty text comes back as a discarded
        // value.
        return nlohmann::json::parse(text, nullptr, false);
    }

    fs::path work;
    std::ostringstream log;
};

} // namespace

TEST_F(SdmWrite, TileNamesAndTheDefaultStandIn)
{
    // File names hold both coordinates as 16-bit two's complement hex, x first: -26 is ffe6 and
    // 210 is 00d2.
    SdmTile* t = read(-26, 210);
    EXPECT_EQ(t->name, "ffe6_00d2");
    EXPECT_FALSE(t->missing);
    EXPECT_EQ(t->origin[0], -26 * 12800.0f);
    EXPECT_EQ(t->nullTexture, 3); // "null1x.bmp" is no null texture: "null1.bmp" appended
    EXPECT_STREQ(t->dtl.textures[3], "null1.bmp");
    sdmFreeDtlTile(t);

    t = read(7, 7); // no file of its own
    EXPECT_EQ(t->name, "Default");
    EXPECT_STREQ(t->dtl.textures[t->dtl.textureCount - 1], "water1.bmp");
    sdmFreeDtlTile(t);

    // Stored under the hex name of (1, 2), so the reader does find a file for this tile and has to
    // fail on its contents.
    fs::copy_file(fs::path(DTL_FIXTURE_DIR) / "rawTerrain" / "bad_half.dtl", work / "rawTerrain" / "0001_0002.dtl");
    t = read(1, 2);
    EXPECT_EQ(t->name, "Default"); // unreadable: treated as missing, with a warning
    // The name "Default" alone would also result from a file that is not there; the warning tells
    // the two cases apart.
    EXPECT_NE(sdmBuildState().dtlWarnings.str().find("0001_0002.dtl"), std::string::npos);
    sdmFreeDtlTile(t);

    // With the fallback gone too, the reader still returns a tile, marked as missing, and not
    // null. It has to be freed like the others.
    fs::remove(work / "rawTerrain" / "Default.dtl");
    t = read(7, 7);
    EXPECT_TRUE(t->missing);
    sdmFreeDtlTile(t);
}

// Writes one tile with objects, strat records and trees, then reads the same file twice: with the
// client's loader and with the Python reader. An error in the layout that writer and loader had in
// common would still show in the second reading.
TEST_F(SdmWrite, RoundTripThroughTheLoaderAndAnIndependentReader)
{
    const int sx = -26, sy = 210;
    SdmTile* t = read(sx, sy);
    // Edits of the source list are not kept: every entry gets the null texture.
    t->dtl.edits[5][5] = 1;
    // Ground objects of two cells, two further placements; the file groups them by model.
    t->cells[0 * 16 + 0].ground = placement("terrain/grd/grass1", &kModelA, sx, sy, 400, 400, -10, 0);
    // A cell's index is column * 16 + row. Here 3 * 16 + 1 = 49 covers x from 2400 to 3200 and y
    // from 800 to 1600, and (2800, 1200) lies inside.
    t->cells[3 * 16 + 1].ground = placement("terrain/grd/rocky1", &kModelB, sx, sy, 2800, 1200, -20, 2);
    t->cells[3 * 16 + 1].placements.push_back(placement("terrain/bld/barn", &kModelB, sx, sy, 2900.5f, 1300.25f, -21, 3));
    t->cells[3 * 16 + 1].placements.back()->matrix[14] = -34.5f; // placed onto the ground since
    t->cells[0].placements.push_back(placement("terrain/bld/hut", &kModelA, sx, sy, 100.75f, 200, -5, 1));
    // The set lives on the stack and is only lent to the tile, so the tile has to be freed before
    // this function returns.
    SdmStratSet strat;
    strat.records[SDM_CONTROL_POINTS].push_back(stratRecord(SDM_CP_SIZE, 7, 1, 20, "Barn"));
    // Ids are compared across kinds: the building shares 7 with the control point above. That
    // gives a warning, but the record is still written, as the counts further down show.
    strat.records[SDM_BUILDINGS].push_back(stratRecord(SDM_BUILDING_SIZE, 7, 3, 23, "Shed")); // duplicate id
    strat.records[SDM_WAYPOINTS].push_back(stratRecord(SDM_WAYPOINT_SIZE, 9, 5, -1, ""));
    t->strat = &strat;
    // Each entry is cell, kind, x and y within the cell, and height above the base, in order of
    // kind. The third has x = 1100, outside a cell of 800 units, and is there to be dropped.
    t->trees = {{0, 0, 10.4f, 20.6f, 0.0f}, {17, 0, 799.0f, 1.0f, 12.3f}, {2, 3, 1100.0f, 5.0f, 1.0f},
                {255, 5, 400.0f, 400.0f, 409.5f}};
    // Has to agree with the list above: two trees of kind 0, one of kind 3, one of kind 5. The
    // dropped tree is still counted here, since the writer is what drops it.
    t->treeCounts[0] = 2, t->treeCounts[3] = 1, t->treeCounts[5] = 1;
    // Tree heights are relative to this value: the tree at 12.3 is read back at 262.3.
    t->treeBase = 250.0f;
    ASSERT_TRUE(sdmWriteFile(t));
    EXPECT_NE(sdmBuildState().stratWarnings.str().find(
                  "Duplicate strat id for building: 7; name(Shed); superCell(-26,210)"),
              std::string::npos);
    EXPECT_NE(sdmBuildState().dtlWarnings.str().find("Tree dropped"), std::string::npos); // x 1100

    // The client's loader.
    SupercellSlot* slot = trnGetSlot(TRN_CENTER_SLOT);
    // Cleared before trnldrPrepareSlot, since clearing afterwards would wipe whatever that call
    // put into the slot. The coordinates are set in between because the slot's file is looked up
    // by them.
    std::memset(static_cast<void*>(slot), 0, sizeof *slot);
    slot->supercellX = sx, slot->supercellY = sy;
    trnldrPrepareSlot(TRN_CENTER_SLOT);
    // The file's trees name kinds 0, 3 and 5, so tree types have to be registered before it is
    // loaded. The new objects are handed over here and released through atfFreeTreeTypes below.
    for (int i = 0; i < 21; ++i)
        atfAdoptTreeType(new CTree);
    fsSetMode(0);
    // Makes the loader look in the scratch Data folder. The setting is global and is emptied again
    // after the loader part.
    fsSetLooseDataDir((work / "Data").string());
    ASSERT_EQ(trnldrLoadSupercellFile(slot), 1);
    // Without this check a fallback to the default file could pass for a successful load of the
    // tile's own one.
    EXPECT_FALSE(slot->flags & TRN_SLOT_DEFAULT_FILE);
    EXPECT_EQ(slot->headerValue, 0x0BADF00Du);
    ASSERT_EQ(slot->pointCount, 1089);
    for (int i = 0; i < 1089; ++i)
        ASSERT_EQ(slot->points[i], i % 300) << i;
    ASSERT_EQ(slot->normalCount, 1089);
    EXPECT_EQ(slot->normals[1088], 0x1234);
    // Three names come from the DTL file and the fourth, "null1.bmp", is the one appended on
    // reading, hence the null texture's index 3.
    ASSERT_EQ(slot->textureCount, 4);
    EXPECT_STREQ(slot->textureNames[0], "a.bmp");
    EXPECT_STREQ(slot->textureNames[3], "null1.bmp");
    ASSERT_EQ(slot->editCount, 256);
    // The edit set in the source at [5][5] would have had texture 1; all entries carry the null
    // texture's index instead. There are 256 of them, one for each cell of the 16 by 16 grid,
    // numbered in order.
    EXPECT_EQ(slot->edits[5].texture, 3);
    EXPECT_EQ(slot->edits[255].destFan, 255);
    ASSERT_EQ(slot->objectCount, 4 + 2); // and the two clouds
    // Ground objects first; the two models' objects stay together.
    std::vector<std::string> models;
    // Only the first four entries come from the file; the clouds are left out of the comparison.
    for (int i = 0; i < 4; ++i)
        models.push_back(slot->objects[i].model);
    // Within the ground objects and within the other placements, the models follow the order of
    // their identity pointers. If kModelA lies lower, grass1 precedes rocky1 and hut precedes
    // barn; otherwise both pairs are swapped.
    const bool aFirst = &kModelA < &kModelB;
    const std::vector<std::string> expected
        = aFirst ? std::vector<std::string>{"terrain/grd/grass1", "terrain/grd/rocky1", "terrain/bld/hut", "terrain/bld/barn"}
                 : std::vector<std::string>{"terrain/grd/rocky1", "terrain/grd/grass1", "terrain/bld/barn", "terrain/bld/hut"};
    EXPECT_EQ(models, expected);
    for (int i = 0; i < 4; ++i) {
        // Placements carry a local matrix translation, so the writer has to add the supercell's
        // origin: 400 in supercell -26 becomes -332400.
        EXPECT_EQ(slot->objects[i].matrix[12], slot->objects[i].x) << i; // absolute translation
        EXPECT_EQ(slot->objects[i].matrix[13], slot->objects[i].y) << i;
    }
    EXPECT_EQ(slot->stratCounts[SDM_CONTROL_POINTS], 1);
    EXPECT_EQ(slot->stratCounts[SDM_BUILDINGS], 1);
    // The whole record is compared, filler bytes included, to show that strat records pass through
    // the file unchanged.
    EXPECT_EQ(0, std::memcmp(slot->stratBlock, strat.records[SDM_CONTROL_POINTS][0].data(), SDM_CP_SIZE));
    EXPECT_EQ(0, std::memcmp(slot->stratWaypoints, strat.records[SDM_WAYPOINTS][0].data(), SDM_WAYPOINT_SIZE));
    // Four trees went in and the one at x 1100 was dropped.
    EXPECT_EQ(slot->forest->treeCount(), 3);
    // The loader, the tree types and the data folder are global; they are put back so that later
    // tests do not start with this tile's leftovers.
    trnldrKill();
    atfFreeTreeTypes();
    fsSetLooseDataDir("");

    // The independent reader.
    const nlohmann::json j = independent("ffe6_00d2.sdm", sx, sy);
    ASSERT_TRUE(j.is_object()) << "reader failed";
    ASSERT_FALSE(j.contains("error")) << j.dump();
    EXPECT_EQ(j["rest"], 0);
    EXPECT_EQ(j["length"].get<int>(), j["strat_offset"].get<int>() - 16);
    ASSERT_EQ(j["heights"].size(), 1089u);
    EXPECT_EQ(j["heights"][1000], 1000 % 300);
    EXPECT_EQ(j["textures"], (nlohmann::json{"a.bmp", "null1x.bmp", "b.bmp", "null1.bmp"}));
    ASSERT_EQ(j["edits"].size(), 256u);
    // Entry 17 carries its own number in the first field and the null texture's index 3 in the
    // sixth.
    EXPECT_EQ(j["edits"][17], (nlohmann::json{17, 0, 0, 0, 0, 3, 0, 0}));
    ASSERT_EQ(j["objects"].size(), 4u);
    for (const auto& o : j["objects"]) {
        // Objects are picked by name because their order depends on the addresses of the two
        // identities.
        const std::string m = o["model"];
        const double x = o["matrix"][12], y = o["matrix"][13];
        if (m == "terrain/bld/barn") {
            EXPECT_FLOAT_EQ(float(x), -26 * 12800.0f + 2900.5f);
            // The sum is 2689300.25. Floats of this size are 0.25 apart, so the fraction still
            // survives in an absolute coordinate.
            EXPECT_FLOAT_EQ(float(y), 210 * 12800.0f + 1300.25f);
            // The file keeps both heights: the matrix has the one after placing onto the ground,
            // the position in the record the one the object was made with. Both values are exact
            // in binary, so they can be compared for equality.
            EXPECT_EQ(o["matrix"][14], -34.5); // the placed height
            EXPECT_EQ(o["position"][2], -21.0); // where it was made
            EXPECT_EQ(o["heading"], 3);
        }
        EXPECT_EQ(o["matrix"][12], o["position"][0]) << m;
    }
    auto hex = [](const std::vector<uint8_t>& r) {
        std::string s;
        // Two hex digits and the terminator.
        char b[3];
        for (uint8_t c : r)
            std::snprintf(b, sizeof b, "%02x", c), s += b;
        return s;
    };
    // The outer index is the record kind: 0 for control points, 2 for buildings, 4 for waypoints.
    EXPECT_EQ(j["strat"][0][0], hex(strat.records[SDM_CONTROL_POINTS][0]));
    EXPECT_EQ(j["strat"][2][0], hex(strat.records[SDM_BUILDINGS][0]));
    EXPECT_EQ(j["strat"][4][0], hex(strat.records[SDM_WAYPOINTS][0]));
    ASSERT_EQ(j["trees"].size(), 3u);
    EXPECT_EQ(j["tree_base"], 250.0);
    // Positions within a cell are rounded to whole units, not cut: 10.4 becomes 10 and 20.6
    // becomes 21. Cell 0 adds nothing to the supercell's origin.
    EXPECT_EQ(j["trees"][0]["x"], sx * 12800 + 10);
    EXPECT_EQ(j["trees"][0]["y"], sy * 12800 + 21);
    EXPECT_EQ(j["trees"][1]["x"], sx * 12800 + 800 + 799); // cell 17: column 1, row 1
    EXPECT_EQ(j["trees"][1]["y"], sy * 12800 + 800 + 1);
    // A tolerance is needed because 12.3 has no exact binary form.
    EXPECT_NEAR(j["trees"][1]["height"].get<double>(), 262.3, 0.01);
    // This is the fourth source entry, moved up by the dropped one; its kind comes back as the
    // group.
    EXPECT_EQ(j["trees"][2]["group"], 5);
    EXPECT_NEAR(j["trees"][2]["height"].get<double>(), 250.0 + 409.5, 0.01);
    sdmFreeDtlTile(t);
}

TEST_F(SdmWrite, DefaultTileHasNoObjectsAndEmptyStrat)
{
    // The coordinates -32768, -32768 stand for the default tile, which has no place of its own in
    // the world.
    SdmTile* t = read(-32768, -32768);
    ASSERT_EQ(t->name, "Default");
    // Added so that the empty object list below shows the writer leaving objects out of the
    // default tile, and not just a tile that had none.
    t->cells[0].placements.push_back(placement("terrain/bld/hut", &kModelA, 0, 0, 1, 1, 0, 0));
    ASSERT_TRUE(sdmWriteFile(t));
    const nlohmann::json j = independent("Default.sdm", 0, 0);
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["objects"].size(), 0u);
    EXPECT_EQ(j["strat"], (nlohmann::json{nlohmann::json::array(), nlohmann::json::array(), nlohmann::json::array(),
                                          nlohmann::json::array(), nlohmann::json::array()}));
    EXPECT_EQ(j["trees"].size(), 0u);
    EXPECT_EQ(j["rest"], 0);
    sdmFreeDtlTile(t);
}

// A file that cannot be created makes the writer return false and leaves the decision to the
// caller, unlike too many objects, which end the process.
TEST_F(SdmWrite, UnwritableFolderFailsWithoutAFile)
{
    SdmTile* t = read(-26, 210);
    fs::remove_all(work / "Data");
    EXPECT_FALSE(sdmWriteFile(t));
    EXPECT_FALSE(fs::exists(work / "Data" / "Terrain" / "ffe6_00d2.sdm"));
    sdmFreeDtlTile(t);
}

using SdmWriteDeath = SdmWrite;

// Exactly SDM_MAX_FILE_OBJECTS objects are still written and read back; one more ends the process
// instead of producing a file that the loader could not take.
TEST_F(SdmWriteDeath, TheLoadersObjectLimitIsTheWritersLimit)
{
    SdmTile* t = read(-26, 210);
    // Spread round the 256 cells, since the limit counts the objects of the whole tile and not
    // those of one cell.
    for (int i = 0; i < SDM_MAX_FILE_OBJECTS; ++i)
        t->cells[i % 256].placements.push_back(placement("terrain/bld/hut", &kModelA, -26, 210, 10, 10, 0, 0));
    ASSERT_TRUE(sdmWriteFile(t));
    const nlohmann::json j = independent("ffe6_00d2.sdm", -26, 210);
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["objects"].size(), size_t(SDM_MAX_FILE_OBJECTS));
    t->cells[0].placements.push_back(placement("terrain/bld/hut", &kModelA, -26, 210, 10, 10, 0, 0));
    // The block runs in a child process, so the log pointer to the local stream is set there only
    // and the parent's state keeps the fixture's log. The expected text is a regular expression
    // matched against the child's error output.
    EXPECT_DEATH(
        {
            std::ostringstream out;
            sdmBuildState().log = &out;
            sdmWriteFile(t);
        },
        "As described in terrainBuildLog.txt.");
    sdmFreeDtlTile(t);
}

TEST(SdmBuildTables, ExtentAndTileNames)
{
    // Raster corners and the supercells they give for a raster of one by one. A single sample
    // makes both ends of the extent the same supercell, in x and in y.
    struct {
        double ulx, uly;
        int32_t x0, y1;
    } corners[] = {{1.0, 1.0, 4, 5}, {-1.0, -1.0, -4, -5}, {0.0, 0.0, 0, 0}};
    for (const auto& c : corners) {
        const SdmExtent e = sdmSupercellExtent(c.ulx, c.uly, 1, 1, 1.0, 1.0);
        EXPECT_EQ(e.x0, c.x0) << c.ulx;
        EXPECT_EQ(e.y1, c.y1) << c.uly;
        EXPECT_EQ(e.x1, e.x0);
        EXPECT_EQ(e.y0, e.y1);
    }
    // Both ends are inclusive, so 11 columns from 0 end at 10. Rows run the other way: the corner
    // given is the upper one, and y0 lies 10 below it.
    const SdmExtent e = sdmSupercellExtent(0.0, 0.0, 11, 11, 0.28, 0.22);
    EXPECT_EQ(e.x1, 10);
    EXPECT_EQ(e.y0, -10);
    // Hex parts are read as signed 16-bit numbers in either case: FFFF is -1. "Default" anywhere
    // in the name gives the default tile's coordinates. A part without hex digits counts as 0, and
    // of a longer part the low 16 bits stay, so 1234567 becomes 0x4567.
    struct {
        const char* name;
        int32_t x, y;
    } names[] = {{"ffe6_00d2.dtl", -26, 210}, {"Default.dtl", -32768, -32768}, {"xDefault_3.dtl", -32768, -32768},
                 {"0010_FFFF.DTL", 16, -1}, {"zz.dtl", 0, 0}, {"12_", 0x12, 0}, {"1234567_1", 0x4567, 1}};
    for (const auto& n : names) {
        int32_t x, y;
        sdmTileOfFileName(n.name, &x, &y);
        EXPECT_EQ(x, n.x) << n.name;
        EXPECT_EQ(y, n.y) << n.name;
    }
}

// Fixture for whole runs of sdmBuildMain on a source tree made by the generator script. The build
// is given nothing but the data folder, through the global cmdDataDir, and finds its working
// folder from that.
class SdmBuildRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        work = fs::temp_directory_path() / ("sdmrun_" + std::to_string(::getpid()));
        fs::remove_all(work);
        const std::string cmd = std::string("python3 ") + GEN_DTL_TOOL + " tree " + work.string();
        // A failed assertion here ends SetUp, and the test body is then skipped, so no build runs
        // on half a tree.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        setDataDir((work / "Data").string());
    }
    void TearDown() override
    {
        // Emptied because cmdDataDir is global and would otherwise go on naming a folder that is
        // about to be deleted.
        cmdDataDir[0] = 0;
        fs::remove_all(work);
    }
    // Widens the path byte by byte, which is right for ASCII paths. The copy includes the
    // terminator, so the path and one more unit have to fit into cmdDataDir.
    static void setDataDir(const std::string& path)
    {
        std::u16string wide(path.begin(), path.end());
        std::memcpy(cmdDataDir, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    }
    std::string buildLog() const
    {
        std::ifstream in(work / "sdmBuildLog.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path work;
};

TEST_F(SdmBuildRun, BuildsEveryTileOfTheExtentAndTheDefault)
{
    sdmBuildMain(1, 0, 0);
    std::vector<std::string> built;
    for (const auto& f : fs::directory_iterator(work / "Data" / "Terrain"))
        built.push_back(f.path().filename().string());
    // Directory iteration has no fixed order. After sorting, "Default.sdm" comes first because
    // capitals precede small letters; then come the nine tiles of a 3 by 3 block round ffe6_00d2.
    std::sort(built.begin(), built.end());
    EXPECT_EQ(built, (std::vector<std::string>{"Default.sdm", "ffe5_00d1.sdm", "ffe5_00d2.sdm", "ffe5_00d3.sdm",
                                               "ffe6_00d1.sdm", "ffe6_00d2.sdm", "ffe6_00d3.sdm", "ffe7_00d1.sdm",
                                               "ffe7_00d2.sdm", "ffe7_00d3.sdm"}));
    const std::string log = buildLog();
    EXPECT_NE(log.find("\nBuilding SDM files.  ["), std::string::npos) << log;
    EXPECT_NE(log.find("vy7mods Working Directory  : " + work.string()), std::string::npos) << log;
    EXPECT_NE(log.find("Loading Terrain Header . . . . . . done.\n"), std::string::npos) << log;
    // One counter line, rewritten after each supercell, then the report.
    EXPECT_NE(log.find("\nSDM Files Built: 10\n\nbuild process completed in: "), std::string::npos) << log;
    // Had the counter been appended instead of rewritten in place, the line for 9 would still
    // stand before the one for 10.
    EXPECT_EQ(log.find("SDM Files Built: 9"), std::string::npos) << log;
    size_t at = 0;
    for (const char* title :
         {"============ Missing Models ============", "============ Unused Models =============",
          "====== Missing Place 11 Top-Bases ======", "====== Missing Place 11 Bottom-Bases ======",
          "======== Strat Parsing Warnings ========", "========= DTL Parsing Warnings =========",
          "============= Model Stats ==============", "============ Model Problems ============",
          "============== End of Log ==============\n========================================\n\n"}) {
        // The search starts at the previous title, so a section that is there but too early is
        // reported as missing.
        const size_t next = log.find(title, at);
        ASSERT_NE(next, std::string::npos) << title; // each section in its place
        at = next;
    }

    // The heights of a built supercell are its own tile's, not a neighbour's.
    const std::string cmd = std::string("python3 ") + READ_SDM_TOOL + " " + (work / "Data/Terrain/ffe5_00d3.sdm").string()
                            + " -27 211";
    std::string text;
    if (std::FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            text.append(buf, n);
        ::pclose(p);
    }
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    ASSERT_TRUE(j.is_object()) << text;
    ASSERT_EQ(j["heights"].size(), 1089u);
    // The generator makes heights from the tile's coordinates. For (-27, 211) that is (-189 + 633
    // + i) % 300, so 144 at point 0; the neighbour at (-26, 211) would give 151.
    for (int i : {0, 500, 1088})
        EXPECT_EQ(j["heights"][size_t(i)], (-27 * 7 + 211 * 3 + i) % 300) << i;
}

TEST_F(SdmBuildRun, InvalidFolderOrNoTiles)
{
    // Without this file the data folder does not count as valid. The run then ends before a log is
    // created, so the message can be seen on the error stream only.
    fs::remove(work / "Data" / "rivizOri.csv");
    ::testing::internal::CaptureStderr();
    sdmBuildMain(1, 0, 0);
    const std::string debug = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(debug.find("BuildTerrain, vy7mods Working Directory - Is Not Valid !!!"), std::string::npos) << debug;
    EXPECT_FALSE(fs::exists(work / "sdmBuildLog.txt"));

    // The file's presence is what is tested for; one line of filler is enough to make the folder
    // valid again.
    std::ofstream(work / "Data" / "rivizOri.csv") << "x\n";
    // The raster header stays, so that the run gets past reading it and stops at the lack of tiles
    // instead.
    for (const auto& f : fs::directory_iterator(work / "rawTerrain"))
        if (f.path().filename() != ".hdr")
            fs::remove(f.path());
    sdmBuildMain(1, 0, 0);
    const std::string log = buildLog();
    // The message is directly followed by the closing part of the report: no files are counted,
    // yet the sections are still written.
    EXPECT_NE(log.find("Unable to load DTL files at rawTerrain\\! Merging process skipped.\n\nbuild process"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("========= DTL Parsing Warnings ========="), std::string::npos);
}

using SdmBuildRunDeath = SdmBuildRun;

// A missing raster header ends the process, not just the merging step.
TEST_F(SdmBuildRunDeath, AnUnreadableRasterHeaderEndsTheRun)
{
    fs::remove(work / "rawTerrain" / ".hdr");
    EXPECT_DEATH(sdmBuildMain(1, 0, 0), "As described in terrainBuildLog.txt.");
    // The run took place in a child process, but its log is a file on disk, so the parent can read
    // what was written before the exit.
    EXPECT_NE(buildLog().find("Loading Terrain Header . . . . . . failed!\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(work / "Data" / "Terrain" / "ffe6_00d2.sdm"));
}

namespace {

// Registers an empty root object as a pool model and sets its class. The result is null if the
// pool refuses the model, so callers check it. The pool keeps the model until obpoolKill.
POOL_OBJECT* poolModel(const char* path, int32_t modelClass)
{
    OBJECT* root = obNewWorldObject();
    // The root is named after the last part of the path: "terrain\\bld\\barn" gives "barn", and a
    // path without a backslash is used whole. Placement records show this short name, while
    // statistics and missing models go by the full path.
    const char* name = std::strrchr(path, '\\') ? std::strrchr(path, '\\') + 1 : path;
    std::snprintf(root->name, sizeof root->name, "%s", name);
    POOL_OBJECT* m = obpoolRegisterModel(path, root);
    if (m)
        m->modelClass = modelClass;
    return m;
}

// Adds to the scratch folder a tile for supercell (0, 0) and to the pool the six ground models
// that the tests choose among. Buildings are left to each test, since a model that is not
// registered is a case of its own.
class SdmProcess : public SdmWrite {
protected:
    void SetUp() override
    {
        // Has to come first: it creates the folder that the copy below goes into.
        SdmWrite::SetUp();
        fs::copy_file(fs::path(DTL_FIXTURE_DIR) / "rawTerrain" / "plain.dtl", work / "rawTerrain" / "0000_0000.dtl");
        // The base fixture resets just the text streams; these two collect over tiles as well and
        // are compared exactly.
        sdmBuildState().missingModels.clear();
        sdmBuildState().modelStats.clear();
        for (const char* ground : {"terrain\\grd\\forest1", "terrain\\grd\\water1", "terrain\\grd\\rocky1",
                                   "terrain\\grd\\dunes1", "terrain\\grd\\farms1", "terrain\\grd\\icy1"})
            ASSERT_NE(poolModel(ground, POOL_CLASS_CELL), nullptr);
    }
    void TearDown() override
    {
        obpoolKill();
        SdmWrite::TearDown();
    }
    static std::string model(const SdmPlacement* p) { return reinterpret_cast<const char*>(p->record + 76); }
};

} // namespace

// Processes the same tile twice: first without the barn's model, which has to be reported and must
// not disturb the ground, then with the model registered.
TEST_F(SdmProcess, GroundModelsFromTheEditListAndObjectsFromTheFile)
{
    SdmTile* t = read(0, 0);
    ASSERT_EQ(t->name, "0000_0000");
    // The stored heading code is twice the edit value, and the low two bits of the edit value
    // count quarter turns of -90 degrees. 3 gives three turns; 9 is 8 + 1 and gives one, with the
    // higher bit kept in the code.
    t->cells[2 * 16 + 5].edit[6] = 3; // code 6: -270 degrees
    t->cells[3 * 16 + 5].edit[6] = 9; // code 18: -90 degrees
    t->cells[4 * 16 + 5].edit[5] = uint8_t(t->nullTexture); // falls back to texture 0, unrotated
    sdmProcessTile(t);
    // The set holds the full path, and the barn alone: the ground models were found.
    EXPECT_EQ(sdmBuildState().missingModels, (std::set<std::string>{"terrain\\bld\\barn"}));
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(t->cells[i].ground && model(t->cells[i].ground) == "forest1") << i;
    struct {
        int cell, code;
        float m0, m1;
    } rows[] = {{2 * 16 + 5, 6, 0.0f, 1.0f}, {3 * 16 + 5, 18, 0.0f, -1.0f}, {4 * 16 + 5, 0, 1.0f, 0.0f},
                {0, 0, 1.0f, 0.0f}};
    for (const auto& r : rows) {
        const SdmPlacement* g = t->cells[r.cell].ground;
        EXPECT_EQ(g->record[109], r.code) << r.cell;
        EXPECT_NEAR(g->matrix[0], r.m0, 1e-6) << r.cell;
        EXPECT_NEAR(g->matrix[1], r.m1, 1e-6) << r.cell;
        // Ground objects sit in the middle of their cell. Cell 2 * 16 + 5 has x = 2 * 800 + 400 =
        // 2000 and y = 5 * 800 + 400 = 4400.
        EXPECT_EQ(g->local[0], float(r.cell / 16) * 800 + 400) << r.cell;
        EXPECT_EQ(g->local[1], float(r.cell % 16) * 800 + 400) << r.cell;
    }
    sdmFreeDtlTile(t);

    ASSERT_NE(poolModel("terrain\\bld\\barn", POOL_CLASS_BUILDING), nullptr);
    // Emptied because the first pass left the barn in it, which would hide whether the second pass
    // reports anything.
    sdmBuildState().missingModels.clear();
    t = read(0, 0);
    sdmProcessTile(t);
    EXPECT_TRUE(sdmBuildState().missingModels.empty());
    ASSERT_EQ(t->cells[0].placements.size(), 1u); // (100.5, 200.25) lies in cell (0, 0)
    const SdmPlacement* barn = t->cells[0].placements[0];
    EXPECT_EQ(barn->record[109], 0x12);           // the code as read
    EXPECT_NEAR(barn->matrix[0], 0.0f, 1e-6);     // low bits 2: -90 degrees
    EXPECT_NEAR(barn->matrix[1], -1.0f, 1e-6);
    EXPECT_EQ(barn->matrix[12], 100.5f);
    EXPECT_EQ(barn->matrix[14], -3.0f);
    EXPECT_EQ(barn->record[108], t->nullTexture);
    EXPECT_EQ(sdmBuildState().modelStats["terrain\\bld\\barn"].instances, 1);
    sdmFreeDtlTile(t);
}

TEST_F(SdmProcess, NullGroundByMeanHeight)
{
    // The heights sit on both sides of the limits: 20 and 3000 still belong to the lower band, 21
    // and 3001 to the next. 1000 is still forest, 1001 is rock, and 0 is water.
    struct {
        int16_t height;
        const char* model;
    } rows[] = {{0, "water1"},   {1500, "rocky1"}, {1000, "forest1"}, {1001, "rocky1"},
                {20, "dunes1"},  {21, "farms1"},   {3000, "rocky1"},  {3001, "icy1"}};
    for (const auto& row : rows) {
        const int16_t height = row.height;
        SdmTile* t = read(0, 0);
        // One height for all points makes the mean equal to it.
        std::fill(t->dtl.heights, t->dtl.heights + DTL_POINTS, height);
        t->dtl.editCount = 3; // not a whole list: every cell gets "null1"
        sdmProcessTile(t);
        for (int i = 0; i < 256; ++i) {
            const SdmPlacement* g = t->cells[i].ground;
            ASSERT_NE(g, nullptr) << i;
            ASSERT_TRUE(t->cells[i].placements.empty()) << i; // the file's objects are not placed
            ASSERT_EQ(model(g), row.model) << height;
            // Water is not turned. The other models may get any of the four quarter turns, codes
            // 0, 2, 4 and 6, so the test checks the range and not a certain code.
            if (height == 0) {
                EXPECT_EQ(g->record[109], 0);
                EXPECT_EQ(g->matrix[0], 1.0f);
            } else {
                EXPECT_EQ(g->record[109] % 2, 0);
                EXPECT_LE(g->record[109], 6);
            }
        }
        sdmFreeDtlTile(t);
    }
}

TEST(SdmCellLocation, SupercellCellAndLocalPosition)
{
    // The second row needs rounding down and not towards zero: x = -100 lies in supercell -1 at
    // 12700, and 12700 / 800 puts it in cell 15. Cutting would give supercell 0 and a negative
    // local position.
    struct {
        float x, y;
        int32_t sx, sy, cx, cy;
        float lx, ly;
    } rows[] = {{100.5f, 200.25f, 0, 0, 0, 0, 100.5f, 200.25f},
                {-100.0f, 12900.0f, -1, 1, 15, 0, 12700.0f, 100.0f},
                {-26 * 12800.0f + 2900.0f, 210 * 12800.0f + 1700.0f, -26, 210, 3, 2, 2900.0f, 1700.0f}};
    for (const auto& r : rows) {
        const SdmCellLocation l = sdmCellLocation(r.x, r.y, -7.0f);
        EXPECT_EQ(l.supercellX, r.sx) << r.x;
        EXPECT_EQ(l.supercellY, r.sy) << r.y;
        EXPECT_EQ(l.cellX, r.cx) << r.x;
        EXPECT_EQ(l.cellY, r.cy) << r.y;
        EXPECT_EQ(l.local[0], r.lx) << r.x;
        EXPECT_EQ(l.local[1], r.ly) << r.y;
        EXPECT_EQ(l.local[2], -7.0f);
        EXPECT_EQ(l.absolute[1], r.y);
    }
}

namespace {

// Encodes a building record with the build's own encoder. The id is the first value and the
// position the eighth and ninth; the casts keep a negative coordinate's bit pattern. The file path
// is what ties the record to a placed model.
std::vector<uint8_t> buildingRecord(uint16_t id, const char* name, int32_t x, int32_t y, const char* file)
{
    const uint32_t v[11] = {id, 3, 1, 0, 9, 3, 2, uint32_t(x), uint32_t(y), 0, 0};
    std::vector<uint8_t> r(SDM_BUILDING_SIZE);
    sdmEncodeStratRecord(SDM_BUILDINGS, v, 11, name, file, r.data());
    return r;
}

std::string field(const uint8_t* r, size_t at)
{
    return std::string(reinterpret_cast<const char*>(r + at));
}

// Copies the bytes out, since a byte pointer into a record may not simply be read as an int32_t.
int32_t i32(const uint8_t* r, size_t at)
{
    int32_t v;
    std::memcpy(&v, r + at, 4);
    return v;
}

// Gives a model references to other models, each unturned and moved along x by dx. The array comes
// from new[] and is left with the model.
void setInstances(POOL_OBJECT* m, std::initializer_list<std::pair<POOL_OBJECT*, float>> refs)
{
    m->instances = new ObInstanceRef[refs.size()];
    m->instanceCount = int32_t(refs.size());
    int i = 0;
    for (const auto& [model, dx] : refs) {
        ObInstanceRef& r = m->instances[i++];
        r = ObInstanceRef{};
        r.model = model;
        // Multiples of 5 are the diagonal of a 4 by 4 matrix, so this is the identity before the
        // shift is put in.
        for (int k = 0; k < 16; ++k)
            r.matrix[k] = k % 5 == 0 ? 1.0f : 0.0f;
        r.matrix[12] = dx;
        // Runs from 1, since i has already been advanced. The values differ so that a child can be
        // checked to carry its own reference's value.
        r.ontoMaster = uint8_t(i);
    }
}

} // namespace

// Placing one barn has to yield the barn and its three instances, and a copy of the barn's three
// strat records for each instance that can take damage.
TEST_F(SdmProcess, InstancesBecomeChildrenWithCopiesOfTheStratRecords)
{
    POOL_OBJECT* barn = poolModel("terrain\\bld\\barn", POOL_CLASS_BUILDING);
    POOL_OBJECT* shed = poolModel("terrain\\bld\\shed", POOL_CLASS_BUILDING);
    POOL_OBJECT* post = poolModel("terrain\\bld\\post", POOL_CLASS_TERRAIN);
    ASSERT_TRUE(barn && shed && post);
    for (POOL_OBJECT* m : {barn, shed, post})
        m->flags &= ~POOL_INSTANCE_ONLY; // they stand for themselves
    // The post is left without this flag, which makes it the instance that gets no records.
    shed->flags |= POOL_DAMAGEABLE;
    setInstances(barn, {{shed, 10.0f}, {post, 20.0f}, {shed, 30.0f}});
    SdmStratSet& set = *sdmStratSetOf(0, 0, true);
    ASSERT_TRUE(sdmStratInsert(set, SDM_BUILDINGS, buildingRecord(7, "Barn", 1000, 2000, "terrain\\bld\\barn")));
    {
        const uint32_t cp[10] = {5, 1, 1, 0, 1000, 2000, 0, 0, 0, 0};
        const uint32_t fac[16] = {6, 2, 1, 0, 0, 0, 0, 1, 1, 1000, 2000, 0, 0, 0, 0};
        std::vector<uint8_t> a(SDM_CP_SIZE), b(SDM_FACILITY_SIZE);
        sdmEncodeStratRecord(SDM_CONTROL_POINTS, cp, 10, "Hill", "terrain\\bld\\barn", a.data());
        sdmEncodeStratRecord(SDM_FACILITIES, fac, 15, "Depot", "terrain\\bld\\barn", b.data());
        ASSERT_TRUE(sdmStratInsert(set, SDM_CONTROL_POINTS, a));
        ASSERT_TRUE(sdmStratInsert(set, SDM_FACILITIES, b));
    }
    SdmTile* t = read(0, 0);
    // A fraction away from the records' 1000, 2000. Records hold whole numbers, so the lookup has
    // to match in spite of it.
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1000.5f, 2000.25f, -3.0f, 1};
    SdmPlacement* p = sdmAddPlacement(t, "terrain\\bld\\barn", m, 0);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->strat[2], nullptr);
    EXPECT_EQ(field(p->strat[2], 23), "Barn");
    const std::vector<SdmPlacement*>& list = t->cells[1 * 16 + 2].placements; // (1000, 2000) is cell (1, 2)
    ASSERT_EQ(list.size(), 4u);
    // The placed model comes first and its instances follow in the order of the references.
    EXPECT_EQ(list[0], p);
    const char* names[] = {"shed", "post", "shed"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(model(list[size_t(i) + 1]), names[i]);
        EXPECT_EQ(list[size_t(i) + 1]->parent, p);
        EXPECT_EQ(list[size_t(i) + 1]->ontoMaster, i + 1);
        EXPECT_FLOAT_EQ(list[size_t(i) + 1]->absolute[0], 1000.5f + 10.0f * float(i + 1));
    }
    // Damageable instances get copies: a new id, "i" and the reference's index added to the name,
    // the instance's model and position.
    ASSERT_EQ(set.records[SDM_BUILDINGS].size(), 3u);
    const uint8_t* first = list[1]->strat[2];
    const uint8_t* third = list[3]->strat[2];
    ASSERT_TRUE(first && third);
    EXPECT_EQ(list[2]->strat[2], nullptr);
    EXPECT_EQ(field(first, 23), "Barni0");
    EXPECT_EQ(first[0] | first[1] << 8, 3); // after the CP's and the facility's copies
    EXPECT_EQ(field(first, 87), "shed");
    // The instance stands at 1010.5 and 2000.25; the record keeps the whole units.
    EXPECT_EQ(i32(first, 12), 1010);
    EXPECT_EQ(i32(first, 16), 2000);
    EXPECT_EQ(field(third, 23), "Barni2");
    // The post between the two sheds uses up no ids, so this copy comes three after the first
    // shed's building, one id for each record kind.
    EXPECT_EQ(third[0] | third[1] << 8, 6);
    EXPECT_EQ(first[8], 9); // the owner fields are the barn's
    // The CP and the facility are copied alike, each with its own name and file fields.
    ASSERT_TRUE(list[1]->strat[0] && list[1]->strat[1]);
    EXPECT_EQ(field(list[1]->strat[0], 20), "Hilli0");
    EXPECT_EQ(field(list[1]->strat[0], 84), "shed");
    EXPECT_EQ(i32(list[1]->strat[0], 8), 1010);
    EXPECT_EQ(field(list[1]->strat[1], 28), "Depoti0");
    EXPECT_EQ(field(list[1]->strat[1], 92), "shed");
    EXPECT_EQ(i32(list[1]->strat[1], 16), 1010);
    EXPECT_EQ(sdmBuildState().modelStats["terrain\\bld\\shed"].instances, 2);
    EXPECT_EQ(sdmBuildState().modelStats["terrain\\bld\\post"].instances, 1);
    // Freeing a tile does not release the strat sets; they are global and need their own call, or
    // the next test would find these records.
    sdmFreeDtlTile(t);
    sdmFreeStratData();
}

// A model that only holds instances places nothing itself. Its record may not get lost, so the
// first instance takes it over and also stands in as parent of the others.
TEST_F(SdmProcess, AContainerHandsItsRecordToItsFirstInstance)
{
    POOL_OBJECT* group = poolModel("terrain\\bld\\group", POOL_CLASS_BUILDING);
    POOL_OBJECT* shed = poolModel("terrain\\bld\\shed", POOL_CLASS_BUILDING);
    ASSERT_TRUE(group && shed);
    group->flags |= POOL_INSTANCE_ONLY;
    shed->flags &= ~POOL_INSTANCE_ONLY;
    shed->flags |= POOL_DAMAGEABLE;
    setInstances(group, {{shed, 0.0f}, {shed, 50.0f}});
    SdmStratSet& set = *sdmStratSetOf(0, 0, true);
    ASSERT_TRUE(sdmStratInsert(set, SDM_BUILDINGS, buildingRecord(7, "Farm", 100, 200, "terrain\\bld\\group")));
    SdmTile* t = read(0, 0);
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100.0f, 200.0f, 0.0f, 1};
    SdmPlacement* p = sdmAddPlacement(t, "terrain\\bld\\group", m, 0);
    ASSERT_NE(p, nullptr);
    // The call returns the first instance, not the container that was asked for.
    EXPECT_EQ(model(p), "shed");
    const std::vector<SdmPlacement*>& list = t->cells[0].placements;
    ASSERT_EQ(list.size(), 2u); // the container itself stays out
    EXPECT_EQ(list[0], p);
    EXPECT_EQ(list[1]->parent, p);
    ASSERT_EQ(set.records[SDM_BUILDINGS].size(), 2u);
    // The record is moved and not copied: nothing is found any more under the container's path,
    // and the set has two records rather than three.
    EXPECT_EQ(sdmStratFind(set, SDM_BUILDINGS, 100, 200, "terrain\\bld\\group"), -1);
    ASSERT_TRUE(p->strat[2] && list[1]->strat[2]);
    EXPECT_EQ(field(p->strat[2], 23), "Farm"); // moved unchanged but for model and position
    EXPECT_EQ(p->strat[2][0], 7);
    EXPECT_EQ(field(p->strat[2], 87), "shed");
    EXPECT_EQ(field(list[1]->strat[2], 23), "Farmi1");
    // Just one record kind is copied here, for one instance, so the new id is 1.
    EXPECT_EQ(list[1]->strat[2][0], 1);
    EXPECT_EQ(i32(list[1]->strat[2], 12), 150);
    sdmFreeDtlTile(t);
    sdmFreeStratData();
}

namespace {

// A cell-sized square (two triangles) as a cell ground model, and a hut of place mode 13.
class SdmGround : public SdmWrite {
protected:
    void SetUp() override
    {
        SdmWrite::SetUp();
        for (const char* f : {"flat.dtl", "slope.dtl", "tent.dtl"})
            fs::copy_file(fs::path(DTL_FIXTURE_DIR) / "rawTerrain" / f, work / "rawTerrain" / f);
        sdmBuildState().modelStats.clear();
        sdmBuildState().missingModels.clear();
        sdmBuildState().dtlWarnings << std::fixed << std::setprecision(2); // as the build sets it
        // Four corners 400 units from the middle cover exactly one cell of 800, as ground objects
        // are placed at the cell's centre.
        OBJECT* pad = obCreateMeshObject("pad1", 4, 2);
        ASSERT_NE(pad, nullptr);
        const float corners[4][2] = {{-400, -400}, {400, -400}, {400, 400}, {-400, 400}};
        for (int i = 0; i < 4; ++i) {
            pad->baseVertices[i].pos[0] = corners[i][0];
            pad->baseVertices[i].pos[1] = corners[i][1];
        }
        const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(pad->indices, idx, sizeof idx);
        pad->flags |= 1;
        for (int i = 0; i < 16; ++i)
            pad->matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
        POOL_OBJECT* ground = obpoolRegisterModel("terrain\\grd\\pad1", pad);
        ASSERT_NE(ground, nullptr);
        ground->modelClass = POOL_CLASS_CELL;
        hut = poolModel("terrain\\bld\\hut", POOL_CLASS_BUILDING);
        ASSERT_NE(hut, nullptr);
        hut->placeMode = 13;
        hut->flags &= ~POOL_INSTANCE_ONLY;
        // Heights go up as z goes down, so this box has its bottom at the origin and reaches 10
        // units up. Its footprint is 20 by 20.
        for (int i = 0; i < 3; ++i)
            hut->boxMin[i] = -10.0f, hut->boxMax[i] = 10.0f;
        hut->boxMax[2] = 0.0f;
        // The last three numbers of a row are its clutter kinds. The default row has none, so
        // trees can grow only on ground of type forest1.
        groundRows("default,0,0,1,1,1\nforest1,0,0,1,1,1,1,2,3\n");
    }
    void TearDown() override
    {
        mlClearGroundData();
        obpoolKill();
        SdmWrite::TearDown();
    }
    // The ground data, whose clutter kinds are the trees the builder plants.
    static void groundRows(const char* text) { mlParseGroundData(text, uint32_t(std::strlen(text))); }
    // Builds the centre tile of the named DTL file as supercell (0, 0): its ground, placements
    // and checks; the caller frees it.
    SdmTile* process(const char* file)
    {
        fs::copy_file(work / "rawTerrain" / file, work / "rawTerrain" / "0000_0000.dtl",
                      fs::copy_options::overwrite_existing);
        // Has to precede the reading of the tile, which already puts the terrain's collision mesh
        // into this world.
        sdmCreateBuildWorld();
        SdmTile* t = read(0, 0);
        sdmProcessTile(t);
        return t;
    }
    // The tile's spaces lie inside the build world, so the tile goes first and the world after it.
    void finish(SdmTile* t)
    {
        sdmFreeDtlTile(t);
        sdmDestroyBuildWorld();
        sdmFreeStratData();
    }
    POOL_OBJECT* hut = nullptr;
};

} // namespace

TEST_F(SdmGround, RaysSeeTheTerrainOnlyWithItsBit)
{
    SdmTile* t = process("flat.dtl");
    const SdmGroundHit all = sdmCastGroundRay(1234.5, 6789.0, SDM_MASK_ALL);
    EXPECT_TRUE(all.hit);
    // The ray reports heights as positive upwards, while the matrix of an object on this ground
    // has -100.
    EXPECT_NEAR(all.height, 100.0, 1e-3);
    EXPECT_NEAR(std::fabs(all.normal[2]), 1.0f, 1e-5);
    const SdmGroundHit terrain = sdmCastGroundRay(1234.5, 6789.0, SDM_CAT_TERRAIN);
    EXPECT_TRUE(terrain.hit);
    EXPECT_EQ(terrain.object, t->mesh);
    // The conformed ground objects lie on the terrain and are all the placement checks see.
    const SdmGroundHit place = sdmCastGroundRay(1234.5, 6789.0, SDM_MASK_PLACE);
    EXPECT_TRUE(place.hit);
    EXPECT_NEAR(place.height, 100.0, 1e-3);
    const SdmGroundHit none = sdmCastGroundRay(1234.5, 6789.0, SDM_CAT_BRIDGE);
    // A miss reports height 0 and an upright normal, which level ground at 0 could give as well.
    // Callers have to look at hit.
    EXPECT_FALSE(none.hit);
    EXPECT_EQ(none.height, 0.0);
    EXPECT_EQ(none.normal[2], 1.0f);
    // A neighbour's terrain (here the default tile's, at 0) reaches the centre's frame shifted by
    // its offset.
    EXPECT_FALSE(sdmCastGroundRay(-6400.0, 6400.0, SDM_CAT_TERRAIN).hit);
    const float west[3] = {-12800.0f, 0.0f, 0.0f};
    SdmTile* w = sdmReadDtlTile(-1, 0, west);
    const SdmGroundHit g = sdmCastGroundRay(-6400.0, 6400.0, SDM_CAT_TERRAIN);
    EXPECT_TRUE(g.hit);
    EXPECT_EQ(g.object, w->mesh);
    // The neighbour covers x from -12800 to 0, so this ray passes west of it.
    EXPECT_FALSE(sdmCastGroundRay(-13000.0, 6400.0, SDM_CAT_TERRAIN).hit);
    sdmFreeDtlTile(w);
    finish(t);
}

TEST_F(SdmGround, FlatGroundKeepsTheHutLevel)
{
    SdmTile* t = process("flat.dtl");
    // The hut stands at (4410, 4420), and 4410 / 800 gives column 5 and row 5.
    const std::vector<SdmPlacement*>& list = t->cells[5 * 16 + 5].placements;
    ASSERT_EQ(list.size(), 1u);
    const SdmPlacement* p = list[0];
    EXPECT_NEAR(p->matrix[14], -100.0f, 1e-3);
    EXPECT_NEAR(p->matrix[0], 1.0f, 1e-5);
    EXPECT_NEAR(p->matrix[2], 0.0f, 1e-5);
    EXPECT_EQ(sdmBuildState().dtlWarnings.str(), "");
    const SdmModelStats& s = sdmBuildState().modelStats["terrain\\bld\\hut"];
    EXPECT_EQ(s.steepPlaces, 0);
    EXPECT_EQ(s.nonPlanarPlaces, 0);
    ASSERT_EQ(s.slopeDeltas.size(), 1u);
    EXPECT_NEAR(s.slopeDeltas[0], 0.0f, 1e-3);
    // The default ground type grows no trees, and "pad1" has none of its own.
    EXPECT_EQ(t->trees.size(), 0u);
    // The largest float is where the search for the lowest tree starts, and it stays when there
    // are no trees.
    EXPECT_EQ(t->treeBase, 3.4028235e38f);
    finish(t);
}

TEST_F(SdmGround, SixDegreesIsTooSteep)
{
    SdmTile* t = process("slope.dtl");
    const std::vector<SdmPlacement*>& list = t->cells[5 * 16 + 5].placements;
    ASSERT_EQ(list.size(), 1u);
    const SdmPlacement* p = list[0];
    const std::string w = sdmBuildState().dtlWarnings.str();
    // A search from the end limited to position 0 tests whether the text starts with the message.
    EXPECT_EQ(w.rfind("Too steep incline of 6.00: superCell(0, 0); position(4410.00, 4420.00); modelName(terrain\\bld\\hut)\n", 0),
              0u)
        << w;
    EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 1) << w;
    // Sheared onto the plane: the hut's centre sits on the ground under it.
    const SdmGroundHit g = sdmCastGroundRay(4410.0, 4420.0, SDM_MASK_PLACE);
    ASSERT_TRUE(g.hit);
    EXPECT_NEAR(p->matrix[14], -g.height, 1e-2);
    // These are the z parts of the matrix's x and y axes. They are 0 for a level hut; a slope of 6
    // degrees gives about tan 6 = 0.105.
    EXPECT_GT(std::fabs(p->matrix[2]) + std::fabs(p->matrix[6]), 0.1f);
    const SdmModelStats& s = sdmBuildState().modelStats["terrain\\bld\\hut"];
    EXPECT_EQ(s.steepPlaces, 1);
    // Across the footprint the ground rises by about 20 * 0.105 = 2.1 units.
    EXPECT_EQ(s.nonPlanarPlaces, 1); // 20 units of footprint on a 10.5% slope
    finish(t);
}

TEST_F(SdmGround, TreesGrowOnForestGroundTheSameEachTime)
{
    POOL_OBJECT* pad = obpoolFindModel("pad1");
    ASSERT_NE(pad, nullptr);
    // The ground type is taken from the texture's name, so this turns the pad into forest1 ground
    // and its row of kinds applies.
    pad->root->textureName = "forest1.bmp"; // interned names are never freed
    // Two full builds of the same tile are compared for exact equality, floats included. The
    // scatter may therefore not depend on anything carried over from the first build.
    std::vector<std::tuple<int, int, float, float, float>> runs[2];
    for (auto& run : runs) {
        SdmTile* t = process("slope.dtl");
        ASSERT_FALSE(t->trees.empty());
        int total = 0;
        for (uint16_t c : t->treeCounts)
            total += c;
        EXPECT_EQ(size_t(total), t->trees.size());
        float lowest = 1e9f;
        for (size_t i = 0; i < t->trees.size(); ++i) {
            const SdmTreeEntry& e = t->trees[i];
            if (i > 0) {
                // The file's trees are split up by the per-kind counts, which works only if the
                // list is in order of kind.
                EXPECT_LE(t->trees[i - 1].kind, e.kind);
            }
            // The upper limit is exclusive. A tree outside this range would be dropped by the
            // writer.
            EXPECT_TRUE(e.x >= 0 && e.x < 800 && e.y >= 0 && e.y < 800) << e.x << " " << e.y;
            lowest = std::min(lowest, e.height);
            run.emplace_back(e.cell, e.kind, e.x, e.y, e.height);
        }
        EXPECT_EQ(lowest, 0.0f);              // heights above the lowest tree
        EXPECT_LT(t->treeBase, 42.0f * 2.0f); // the slope's low corner
        finish(t);
    }
    EXPECT_EQ(runs[0], runs[1]);
    // Kinds 9 (grass) and 0 or below plant nothing; a ground type without a row takes the default's.
    for (const char* rows : {"default,0,0,1,1,1\nforest1,0,0,1,1,1,9,0,-2\n", "default,0,0,1,1,1,0,9,0\n",
                             "grass,0,0,1,1,1,1,2,3\n"}) {
        groundRows(rows);
        SdmTile* t = process("slope.dtl");
        EXPECT_TRUE(t->trees.empty()) << rows;
        finish(t);
    }
    // The counterpart to the cases above: the default row alone, now with a kind that does grow,
    // has to plant trees on the forest1 pad.
    groundRows("default,0,0,1,1,1,0,0,7\n");
    SdmTile* t = process("slope.dtl");
    ASSERT_FALSE(t->trees.empty());
    finish(t);
}

TEST_F(SdmGround, GroundObjectsFollowTheTriangleUnderEachVertex)
{
    // Every cell a pyramid: its centre post 80 up, its corners and edge midpoints at 0, so the
    // height 300 units out towards an edge is 20 on the triangle at that edge and 60 on the
    // triangle at the neighbouring edge.
    const float points[8][2] = {{-300, 100}, {-100, 300}, {-300, -100}, {-100, -300},
                                {300, 100},  {100, 300},  {300, -100},  {100, -300}};
    // Each point lies 100 units from its nearest edge. On that edge's triangle the height is 80 *
    // 100 / 400 = 20; carrying on the neighbouring triangle's plane would give 80 * 300 / 400 =
    // 60.
    OBJECT* mesh = obCreateMeshObject("tentpad", 8, 6);
    ASSERT_NE(mesh, nullptr);
    for (int i = 0; i < 8; ++i)
        mesh->baseVertices[i].pos[0] = points[i][0], mesh->baseVertices[i].pos[1] = points[i][1];
    const uint16_t idx[18] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 0, 4, 1, 2, 6, 3};
    std::memcpy(mesh->indices, idx, sizeof idx);
    for (int i = 0; i < 16; ++i)
        mesh->matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    POOL_OBJECT* tent = obpoolRegisterModel("terrain\\grd\\tentpad", mesh);
    ASSERT_NE(tent, nullptr);
    tent->modelClass = POOL_CLASS_CELL;
    SdmTile* t = process("tent.dtl");
    // The first cell, the hut's cell and the last one.
    for (int cell : {0, 5 * 16 + 5, 255}) {
        const SdmPlacement* g = t->cells[cell].ground;
        ASSERT_TRUE(g && g->instance) << cell;
        ObStrided s{};
        ASSERT_EQ(obGetVertices(g->instance, &s), 8);
        for (int i = 0; i < 8; ++i) {
            // The vertices may lie inside larger structures, so the step from one to the next is
            // the stride in bytes and not three floats.
            const float* v = reinterpret_cast<const float*>(s.data + size_t(i) * size_t(s.stride));
            EXPECT_NEAR(v[2], -20.0f, 1e-3) << "cell " << cell << " point " << points[i][0] << ", " << points[i][1];
        }
    }
    finish(t);
}

TEST_F(SdmGround, SpacesNestFourDeep)
{
    // Build world, tile, cell, placement: each placement's colliders in a space of its own.
    SdmTile* t = process("flat.dtl");
    const SdmCell& cell = t->cells[5 * 16 + 5]; // the hut's
    ASSERT_NE(cell.ground, nullptr);
    ASSERT_EQ(cell.placements.size(), 1u);
    for (const SdmPlacement* p : {cell.ground, cell.placements[0]}) {
        ASSERT_NE(p->space, nullptr);
        // In ODE a space is itself a geom, which is why it can be cast and asked for the space
        // that holds it.
        EXPECT_EQ(dGeomGetSpace(reinterpret_cast<dGeomID>(p->space)), cell.space);
        for (const physicsCollider* c : p->colliders)
            for (const physicsCollider::Entry& e : c->geoms)
                EXPECT_EQ(dGeomGetSpace(e.geom), p->space);
    }
    // Makes sure that the loop above had colliders to check and did not pass on an empty list.
    EXPECT_FALSE(cell.ground->colliders.empty());
    EXPECT_EQ(dGeomGetSpace(reinterpret_cast<dGeomID>(cell.space)), t->space);
    EXPECT_EQ(dGeomGetSpace(reinterpret_cast<dGeomID>(t->space)), sdmBuildWorld());
    ASSERT_NE(t->terrain, nullptr);
    // The terrain has a space of its own directly in the tile's, beside the cells and not inside
    // one of them.
    EXPECT_EQ(dGeomGetSpace(reinterpret_cast<dGeomID>(t->terrain->space)), t->space);
    ASSERT_FALSE(t->terrain->colliders.empty());
    EXPECT_EQ(dGeomGetSpace(t->terrain->colliders[0]->geoms[0].geom), t->terrain->space);
    finish(t);
}
