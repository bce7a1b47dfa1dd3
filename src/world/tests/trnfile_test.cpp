// Supercell files written by tools/gen_supercells.py from the byte layouts, read by the loader.
#include "app/sdm.h"
#include "core/fs.h"
#include "vegetation/atf.h"
#include "vegetation/atf_forest.h"
#include "vegetation/atf_trees.h"
#include "world/trn.h"
#include "world/trnldr.h"
#include "world/trnstrat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads a generated terrain file whole into memory. A file that can't be opened gives an empty
// vector, not an error, so load() checks for that.
std::vector<uint8_t> fixture(const std::string& name)
{
    std::ifstream in(std::string(SDM_FIXTURE_DIR) + "/terrain/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Every test works on the centre slot alone, set up as supercell (2, -1), and mostly hands file
// bytes straight to the parser. The rest of the grid and the state machine stay out of it.
class SdmFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        slot = trnGetSlot(TRN_CENTER_SLOT);
        // The coordinates must be written after this, because clearing the record would wipe them.
        // The cast to void* tells the compiler that clearing a class type bytewise is intended.
        memset(static_cast<void*>(slot), 0, sizeof *slot);
        // Expected positions below follow from these two numbers. The west edge is 2 * 12800 =
        // 25600, and the centre is (2 * 12800 + 6400, -1 * 12800 + 6400) = (32000, -6400).
        slot->supercellX = 2;
        slot->supercellY = -1;
        trnldrPrepareSlot(TRN_CENTER_SLOT);
        // Bare types (no model, no GL device) for the file's kinds 9 to 20.
        for (int i = 0; i < 21; ++i)
            atfAdoptTreeType(new CTree);
    }
    void TearDown() override
    {
        // The loader is shut down while the tree types still exist; the types go last.
        trnldrKill();
        atfFreeTreeTypes();
    }

    // The slot's trees, west to east then south to north.
    std::vector<const TreeInstance*> trees() const
    {
        // The list copies the pointers held by the forest's cells and owns nothing, so it is valid
        // only until the slot is loaded again or released.
        std::vector<const TreeInstance*> all;
        for (const AtfCellSet& c : slot->forest->cells)
            all.insert(all.end(), c.trees.begin(), c.trees.end());
        // The cells are walked in storage order, which says nothing about position across cells.
        // Equal x falls back to y, so the expected order doesn't depend on the cell layout.
        std::sort(all.begin(), all.end(), [](const TreeInstance* a, const TreeInstance* b) {
            return a->position[0] != b->position[0] ? a->position[0] < b->position[0] : a->position[1] < b->position[1];
        });
        return all;
    }

    // Parses one file into the slot and returns the loader's own result, 1 or 0. The name goes
    // along because several messages quote it. log is replaced on each call, so logged() speaks of
    // the latest load only.
    int load(const std::string& name)
    {
        const std::vector<uint8_t> bytes = fixture(name);
        // Without this check a missing test file would look like a truncated one and could satisfy
        // a test that expects failure.
        EXPECT_FALSE(bytes.empty()) << name;
        ::testing::internal::CaptureStderr();
        // This runs between the start and the end of a stderr capture. Google Test allows one such
        // capture at a time, so load() must not be called while a test holds its own.
        const int result = trnldrReadSupercellData(slot, bytes.data(), bytes.size(), name.c_str());
        log = ::testing::internal::GetCapturedStderr();
        return result;
    }
    // Matches any part of the output, so a row may give just the stable middle of a message.
    bool logged(const std::string& text) const { return log.find(text) != std::string::npos; }

    SupercellSlot* slot = nullptr;
    std::string log;
};

} // namespace

// Each damaged file must be refused with the message for the section where it breaks. The rows
// share one slot without a release between them, so each load also meets what the previous one
// left behind.
TEST_F(SdmFile, EveryFailureHasItsMessage)
{
    // The counts in the messages are elements, not bytes. points_2180.sdm holds 2180 bytes of
    // 16-bit points, so it reports 2180 / 2 = 1090, one more than the 1089 of a 33 by 33 grid.
    struct Row {
        const char* file;
        const char* message;
    } rows[] = {
        {"header_short.sdm", "Unable to read the DTL file header"},
        {"file_marker.sdm", "DTL file does not have a valid file marker"},
        {"terrain_marker.sdm", "DTL file does not have a valid terrain marker"},
        {"version.sdm", "DTL file has an invalid version"},
        {"points_2180.sdm", "DTL file points_2180.sdm has excess data at ptcnt (1090)"},
        {"points_negative.sdm", "has excess data at ptcnt (-16384)"},
        {"rle_excess.sdm", "DTL file rle_excess.sdm has excess data at ptcnt (1090)"},
        {"rle_wrapping.sdm", "has excess data at ptcnt (32767)"},
        {"points_short.sdm", "Unable to read the .sdm file point data"},
        {"normals_2180.sdm", "DTL file normals_2180.sdm has excess normal data at nmcnt (1090)"},
        {"normals_short.sdm", "Unable to read the .sdm file normal data"},
        {"textures_33.sdm", "DTL file textures_33.sdm has excess data at tricnt (33)"},
        {"textures_short.sdm", "Unable to read the .sdm file texture names"},
        {"edits_257.sdm", "DTL file edits_257.sdm has excess data at trindx (257, max is 256)"},
        {"edits_short.sdm", "Unable to read the .sdm file edit list"},
        {"objects_6144.sdm", "DTL file objects_6144.sdm has excess data at tobndx (6144)"},
        {"objects_short.sdm", "Unable to read the .sdm file object list"},
        {"strat_missing.sdm", "Unable to read the .sdm file strat header"},
        {"strat_short_cps.sdm", "Unable to read the .sdm file strat CPs"},
        {"strat_short_facilities.sdm", "Unable to read the .sdm file strat Facilities"},
        {"strat_short_buildings.sdm", "Unable to read the .sdm file strat Buildings"},
        {"strat_short_links.sdm", "Unable to read the .sdm file strat Links"},
        {"strat_short_waypoints.sdm", "Unable to read the .sdm file strat Waypoints"},
        {"huge_counts.sdm", "Unable to read the .sdm file strat CPs"},
    };
    for (const Row& r : rows) {
        // Expectations that don't stop the test let the remaining rows run after one fails; the
        // file name tells them apart.
        EXPECT_EQ(load(r.file), 0) << r.file;
        EXPECT_TRUE(logged(r.message)) << r.file << "\n" << log;
        // The "loaded" line appears after a failed read too, so it is no sign of success. The y of
        // -1 is printed as ffff, its 16-bit hexadecimal form.
        EXPECT_TRUE(logged("SuperCell    2-ffff loaded")) << r.file << "\n" << log;
        // The flag says that a read took place, not that it worked. Only stratLoaded and the
        // result tell a complete file from a broken one.
        EXPECT_TRUE(slot->flags & TRN_SLOT_FILE_READ) << r.file;
        EXPECT_EQ(slot->stratLoaded, 0) << r.file;
    }
    // These three faults give two lines, the exact cause checked above and then this general one.
    // The result is ignored here because the table has already checked it.
    for (const char* file : {"file_marker.sdm", "terrain_marker.sdm", "version.sdm"}) {
        load(file);
        EXPECT_TRUE(logged("Unable to read the .sdm file header")) << file;
    }
}

// The counterpart of the failures above: one element fewer in each list must load.
TEST_F(SdmFile, CountsAtTheirLimitsPass)
{
    // The objects column counts the records in the file plus the two clouds the loader adds. Files
    // without objects therefore give 2, and 6143 records give 6145.
    struct Row {
        const char* file;
        int points, textures, edits, objects;
    } rows[] = {
        {"points_2178.sdm", 1089, 0, 0, 2},
        {"textures_32.sdm", 1089, 32, 0, 2},
        {"edits_256.sdm", 1089, 0, 256, 2},
        {"objects_6143.sdm", 1089, 0, 0, 6145},
    };
    for (const Row& r : rows) {
        // A failed load makes the counts below meaningless, so this one stops the test and prints
        // the loader's output.
        ASSERT_EQ(load(r.file), 1) << r.file << "\n" << log;
        EXPECT_EQ(slot->pointCount, r.points) << r.file;
        EXPECT_EQ(slot->textureCount, r.textures) << r.file;
        EXPECT_EQ(slot->editCount, r.edits) << r.file;
        EXPECT_EQ(slot->objectCount, r.objects) << r.file;
    }
    // A name that fills its 32 bytes still ends inside the field.
    load("textures_32.sdm");
    // 31 characters and the closing zero make up the 32 bytes.
    EXPECT_EQ(strlen(slot->textureNames[31]), 31u);
    EXPECT_STREQ(slot->textureNames[0], "t00.bmp");
    // All of a full object list and both clouds fit.
    load("objects_6143.sdm");
    // Index 6142 is the last record from the file, so the clouds must follow at 6143 and 6144
    // without overwriting it.
    EXPECT_STREQ(slot->objects[6142].model, "terrain/to/rock3");
    EXPECT_STREQ(slot->objects[6143].model, "cloud01");
    EXPECT_STREQ(slot->objects[6144].model, "raincloud01");
}

TEST_F(SdmFile, PlainAndCodedGrids)
{
    // The uncoded grid has 1089 values, and checking the first and last shows that no element was
    // dropped or shifted.
    ASSERT_EQ(load("points_2178.sdm"), 1);
    EXPECT_EQ(slot->points[0], -544);
    EXPECT_EQ(slot->points[1088], 544);

    ASSERT_EQ(load("rle.sdm"), 1) << log;
    EXPECT_EQ(slot->pointCount, 1089);
    EXPECT_EQ(slot->points[0], 5);
    // The coded grid changes value between 999 and 1000: 1000 points of 5, then 89 of -9999, 1089
    // in all. Looking at both sides of the change catches a run that is one too long or too short.
    EXPECT_EQ(slot->points[999], 5);
    EXPECT_EQ(slot->points[1000], -9999);
    EXPECT_EQ(slot->points[1088], -9999);
    EXPECT_EQ(slot->normalCount, 1089);
    // The last normal is right only if the reader left the coded block at the correct byte.
    EXPECT_EQ(slot->normals[1088], 0x08BF);

    // Trailing bytes inside L after the last whole pair are skipped; the normals still line up.
    ASSERT_EQ(load("rle_trailing.sdm"), 1) << log;
    EXPECT_EQ(slot->points[1088], 7);
    EXPECT_EQ(slot->normals[0], 63);
}

TEST(SdmCodec, PackedNormal)
{
    // From the top, the bits are five for x, five for y and six for z. 0x08BF splits into 1, 2 and
    // 63, which gives 1/16 = 0.0625, 2/16 = 0.125 and -63/63 = -1. x and y are signed, so 31 means
    // -1 and 16 means -16, while z is unsigned and negated.
    struct Row {
        uint16_t packed;
        float x, y, z;
    } rows[] = {
        {0x08BF, 0.0625f, 0.125f, -1.0f},
        {63, 0.0f, 0.0f, -1.0f},
        {0x8000, -1.0f, 0.0f, 0.0f},          // x -16
        {uint16_t((15u << 11) | (15u << 6)), 0.9375f, 0.9375f, 0.0f},
        {uint16_t(31u << 6), 0.0f, -0.0625f, 0.0f}, // y -1
    };
    for (const Row& r : rows) {
        float n[3];
        sdmUnpackNormal(r.packed, n);
        // Exact comparison is fine here, because sixteenths, 0 and -1 have exact float values.
        EXPECT_EQ(n[0], r.x) << r.packed;
        EXPECT_EQ(n[1], r.y) << r.packed;
        EXPECT_EQ(n[2], r.z) << r.packed;
    }
}

TEST_F(SdmFile, RecordsCloudsAndTrees)
{
    ASSERT_EQ(load("good.sdm"), 1) << log;
    EXPECT_EQ(slot->headerValue, 0x12345678u);
    EXPECT_EQ(slot->fansX, 16);
    EXPECT_STREQ(slot->textureNames[1], "farms1.bmp");
    ASSERT_EQ(slot->editCount, 2);
    EXPECT_EQ(slot->edits[0].destFan, 1);
    EXPECT_EQ(slot->edits[0].sourceFan, 2);
    EXPECT_EQ(slot->edits[0].texture, 1);
    // Both bytes come through whole, with no bits masked off.
    EXPECT_EQ(slot->edits[0].rotation, 0xA3);
    EXPECT_EQ(slot->edits[0].reserved, 0xCB);

    // Two records from the file and two clouds, which take indices 2 and 3.
    ASSERT_EQ(slot->objectCount, 4);
    const TrnObjectRecord& house = slot->objects[0];
    EXPECT_STREQ(house.model, "terrain/bld/house1");
    EXPECT_EQ(house.x, 33000.0f);
    // The record holds its position twice, in x and in the matrix's translation, and the two must
    // agree.
    EXPECT_EQ(house.matrix[12], 33000.0f);
    EXPECT_EQ(house.heading, 3);
    EXPECT_EQ(house.flags, TRN_OBJ_PLACEMENT);
    for (int i : {2, 3}) {
        const TrnObjectRecord& cloud = slot->objects[i];
        EXPECT_STREQ(cloud.model, i == 2 ? "cloud01" : "raincloud01");
        EXPECT_EQ(cloud.x, 32000.0f); // the centre of supercell (2, -1)
        EXPECT_EQ(cloud.y, -6400.0f);
        EXPECT_EQ(cloud.flags, TRN_OBJ_ALWAYS_LOAD);
        EXPECT_EQ(cloud.heading, 0);
    }

    const std::vector<const TreeInstance*> t = trees();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1]->type(), 9);
    EXPECT_EQ(t[1]->position[0], 33700.0);
    EXPECT_EQ(t[1]->position[1], -10200.0);
    // Heights such as 173.4 have no exact binary value, hence the tolerance. The x and y above are
    // whole numbers and compare exactly.
    EXPECT_NEAR(t[1]->position[2], -173.4, 1e-9);
    EXPECT_TRUE(t[1]->flags & TREE_TERRAIN_LAYER);
    EXPECT_EQ(t[0]->type(), 11);
    EXPECT_EQ(t[2]->type(), 20);
    // The west edge, 15 steps of 800 and an offset of 1023 give 38623. That is 223 past the
    // supercell's eastern edge at 38400, yet the tree is kept and, as checked below, filed in the
    // cell that atfCellFor names.
    EXPECT_EQ(t[2]->position[0], 25600.0 + 15 * 800 + 1023);
    EXPECT_NEAR(t[2]->position[2], -(50.0 + 409.5), 1e-9);
    EXPECT_TRUE(logged("filed 3 trees")) << log;
    for (const TreeInstance* tree : t) // each in the cell its position names
        EXPECT_EQ(tree->cell, atfCellFor(slot->forest, tree->position));

    EXPECT_EQ(slot->stratLoaded, 1);
    EXPECT_EQ(slot->stratCounts[SDM_CONTROL_POINTS], 1);
    EXPECT_EQ(slot->stratCounts[SDM_WAYPOINTS], 1);
    // Stops the test here, since the lines below dereference the table.
    ASSERT_NE(slot->facilityTable, nullptr);
    EXPECT_EQ(slot->facilityTable->count, 2);
    EXPECT_EQ(stratFacilityTableFind(slot->facilityTable, 1)->count, 1); // the house
    EXPECT_EQ(stratFacilityTableFind(slot->facilityTable, 2)->count, 1); // the builder hut
    ASSERT_EQ(slot->buildingCount, 12);                                  // stray building 12 left out
    EXPECT_EQ(slot->buildings[10].builder, 1);
    EXPECT_EQ(slot->buildings[11].builder, 0);
    EXPECT_EQ(slot->buildings[1].hasMembers, 1);
}

TEST_F(SdmFile, FileWithoutTreesOrWithCutTrees)
{
    ASSERT_EQ(load("no_trees.sdm"), 1) << log;
    EXPECT_EQ(slot->forest->treeCount(), 0);
    EXPECT_EQ(slot->stratLoaded, 1);
    ASSERT_EQ(load("trees_cut.sdm"), 1) << log;
    EXPECT_EQ(slot->forest->treeCount(), 1); // three announced, one whole entry present
    // The count takes no slot, so 0 means that this release, and the reload before it, left no
    // tree behind.
    trnldrReleaseSupercell(TRN_CENTER_SLOT);
    EXPECT_EQ(atfGetTreeInstanceCount(), 0);
}

// A failure late in the file doesn't roll back the earlier sections. Points and objects stay in
// the slot with no strat block, so users of strat data must check stratLoaded first.
TEST_F(SdmFile, StratHeaderMissingKeepsWhatWasRead)
{
    EXPECT_EQ(load("strat_missing.sdm"), 0);
    EXPECT_EQ(slot->pointCount, 1089);
    EXPECT_EQ(slot->objectCount, 2);
    EXPECT_EQ(slot->stratBlock, nullptr);
}

TEST_F(SdmFile, MissingFileFallsBackToTheDefault)
{
    fsSetMode(0);
    fsSetLooseDataDir(SDM_FIXTURE_DIR);
    // The file name is built from the coordinates, four hexadecimal digits each, so changing them
    // is enough to ask for a file that isn't there.
    slot->supercellX = 5;
    slot->supercellY = 6;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(trnldrLoadSupercellFile(slot), 1);
    log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(logged("Unable to open .sdm file (Terrain\\0005_0006.sdm)")) << log;
    EXPECT_TRUE(slot->flags & TRN_SLOT_DEFAULT_FILE);
    ASSERT_EQ(slot->objectCount, 3);
    // 5.5 * 12800 = 70400. The default file serves many supercells, so the clouds must be placed
    // from the slot's coordinates.
    EXPECT_EQ(slot->objects[1].x, 5.5f * 12800.0f); // the supercell's own centre, not the default's
    EXPECT_EQ(slot->objects[2].y, 6.5f * 12800.0f);

    slot->supercellX = 2;
    slot->supercellY = -1;
    EXPECT_EQ(trnldrLoadSupercellFile(slot), 1);
    // The flag must go away again when the slot next reads a file of its own.
    EXPECT_FALSE(slot->flags & TRN_SLOT_DEFAULT_FILE);
    EXPECT_EQ(slot->objectCount, 4);

    // With no such folder the default file can't be found either, and only then does the load
    // return 0.
    fsSetLooseDataDir("/nonexistent-terrain-folder");
    slot->supercellX = 5;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(trnldrLoadSupercellFile(slot), 0);
    log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(logged("Failed to open Terrain\\default.sdm")) << log;
    // The data folder is process-wide and would otherwise carry over into later tests.
    fsSetLooseDataDir("");
}

TEST(RasterHeader, KeysByPrefix)
{
    TrnRasterHeader h;
    fsSetMode(0);
    fsSetLooseDataDir(SDM_FIXTURE_DIR);
    ASSERT_EQ(trnldrReadRasterHeader("Terrain\\sample.hdr", &h), 1);
    EXPECT_EQ(h.byteOrder, 'I');
    EXPECT_STREQ(h.layout, "BIL");
    EXPECT_EQ(h.nrows, 8448);
    EXPECT_EQ(h.bandRowBytes, 16896);
    EXPECT_EQ(h.nodata, -9999);
    EXPECT_EQ(h.ulxmap, -12.5);
    EXPECT_EQ(h.ydim, 0.000833333);
    // An absent header returns 0 and is no crash; h is simply filled again below.
    EXPECT_EQ(trnldrReadRasterHeader("Terrain\\absent.hdr", &h), 0);
    fsSetLooseDataDir("");

    const char text[] = "LAYOUT  BILLIONS_OF_CHARACTERS\nNBITS 8\nJUNK 5";
    // The length leaves out the closing zero, so the parser must stop by count. The last line has
    // no newline and an unknown key, and neither makes the parse fail.
    ASSERT_EQ(trnldrParseRasterHeader(text, sizeof text - 1, &h), 1);
    EXPECT_STREQ(h.layout, "BILLION"); // 7 characters kept
    // NBITS is still found after the overlong value, so the cut-off rest of that value isn't taken
    // for a key.
    EXPECT_EQ(h.nbits, 8);
}
