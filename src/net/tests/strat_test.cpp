// Strategic database over supercell files written by tools/gen_strat.py.
#include "net/strat.h"
#include "net/stratowner.h"

#include "app/rnmain.h"
#include "app/sdm.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "ui/hcunit.h"
#include "world/trn.h"
#include "world/trnreset.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using StratDB::StratObject;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Counts loader calls, failed ones included, so a test can tell a cached supercell from one that
// is loaded again.
int g_loads = 0;
// Passes the call on to the real table loader, so the tests read the generated files through the
// normal path. The count goes up before the load, which is why a load that fails is counted too.
int countingLoader(int x, int y, SdmStrat* t, int mode)
{
    ++g_loads;
    return rnmainLoadStratTable(x, y, t, mode);
}

// One call of the terrain sink. The defaulted comparison lets a test compare a whole list at once,
// so the order of the pushes is checked as well as their contents.
struct Push {
    int x, y, id, country, state;
    bool operator==(const Push&) const = default;
};
// Global because recordPush is a free function with no fixture to write to. SetUp empties it, and
// so do tests that want only the pushes of their next step.
std::vector<Push> g_pushes;
void recordPush(int x, int y, int id, int country, int state) { g_pushes.push_back({x, y, id, country, state}); }

// Cells are given in octet units: supercell 0x12 covers 0x120 to 0x12F. The casts cut each value
// to its field's width. Class and type may stay 0, since the lookups in these tests find an object
// by cell and id alone.
FULL_OBJ_ID key(int cx, int cy, int id, int cl = 0, int ty = 0)
{
    return {uint16_t(cx), uint16_t(cy), uint16_t(id), uint8_t(cl), uint8_t(ty)};
}

// Supercell (0x12, 0x34): town "Alpha" (id 1) at (0, 0) with a depot (2) at (10, 10), an army base
// (3) at (20, 20), a fire base (4) far away; buildings 5..8 under the depot and the army base.
// Supercell (0x13, 0x34): town "Bravo" (id 1) with an army base (2) and its building (3).
// Links: depot building 5 -> Bravo's army base building. Supercell (0, 0) has a file too.
const char* kWorld = R"({
 "cells": [
  {"x": 18, "y": 52,
   "cps": [{"id": 1, "type": 2, "posx": 0, "posy": 0, "side": 1, "country": 1, "name": "Alpha", "file": "CP_Alpha"},
           {"id": 9, "type": 5, "posx": 0, "posy": 0, "name": "Bridge Nine"},
           {"id": 10, "type": 2, "name": "Nowhere"},
           {"id": 11, "type": 2, "name": "Spacey"}],
   "facilities": [
     {"id": 2, "type": 4, "parent": [288, 832, 1, 1, 2], "posx": 10, "posy": 10, "side": 1, "country": 1, "name": "Alpha Depot"},
     {"id": 3, "type": 9, "parent": [288, 832, 1, 1, 2], "posx": 20, "posy": 20, "side": 1, "country": 1, "name": "Alpha Army"},
     {"id": 4, "type": 7, "parent": [288, 832, 1, 1, 2], "posx": 9000, "posy": 9000, "name": "Alpha FB"},
     {"id": 12, "type": 4, "parent": [288, 832, 77, 1, 2], "name": "Orphan"}],
   "buildings": [
     {"id": 5, "type": 1, "parent": [2, 2, 4], "name": "b5"},
     {"id": 6, "type": 1, "parent": [2, 2, 4], "name": "b6"},
     {"id": 7, "type": 3, "parent": [3, 2, 9], "name": "b7"},
     {"id": 8, "type": 3, "parent": [3, 2, 9], "name": "b8"}],
   "links": [{"id": 40, "near": [288, 832, 5, 3, 1], "far": [304, 832, 3, 3, 3]}]},
  {"x": 19, "y": 52,
   "cps": [{"id": 1, "type": 3, "posx": 5, "posy": 5, "side": 2, "country": 4, "name": "Bravo"}],
   "facilities": [{"id": 2, "type": 9, "parent": [304, 832, 1, 1, 3], "side": 2, "country": 4, "name": "Bravo Army"}],
   "buildings": [{"id": 3, "type": 3, "parent": [2, 2, 9], "name": "b3"}]},
  {"x": 0, "y": 0, "cps": [{"id": 1, "type": 2, "name": "Origin"}]}
 ],
 "town_alts": ["# towns", "", "Alpha, 120", "Bravo ,75", "Spacey , 30", "Origin,1"]
})";

// Gives each test a world of its own: the JSON is turned into supercell files in a temporary
// directory, then the database is started over them with the counting loader. Starting it loads no
// supercell; the first lookup in one does. The database, the unit registry, the viewer and the
// online flag are global, so SetUp puts them in a known state and TearDown clears up for the next
// test in the same process.
class Strat : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time apart. The directory is
        // removed first, because an earlier process with the same id may have ended before its
        // TearDown.
        root = fs::temp_directory_path() / ("strattest" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        appDataDir = root.string();
        fsSetLooseDataDir("");
        fsSetMode(0);
        // Offline is the starting state, in which no flags are hidden from the viewer. Tests of
        // the viewer rules go online themselves.
        rnmainOnline = 0;
        g_loads = 0;
        g_pushes.clear();
        stratSetTerrainSink(recordPush);
        stratSetViewer(0, 0);
        // Pins strcoll to plain byte order, so a name order that goes through it doesn't depend on
        // the machine's locale.
        setlocale(LC_COLLATE, "C");
        // Has to come before stratInit, which reads the town altitudes at once and fails when
        // their file is missing.
        generate(kWorld);
        CaptureStderr();
        stratInit(countingLoader);
        initLog = GetCapturedStderr();
    }
    void TearDown() override
    {
        stratKill();
        hcunitClear();
        stratSetTerrainSink(nullptr);
        rnmainOnline = 0;
        fs::remove_all(root);
    }
    // Also called by a test that needs another world. ASSERT_EQ returns from the function it
    // stands in, which is why this one returns void.
    void generate(const std::string& json)
    {
        // The unnamed stream is destroyed at the end of the statement, so the JSON is flushed and
        // closed before the script opens it.
        std::ofstream(root / "world.json") << json;
        std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_strat.py " + (root / "world.json").string() +
                          " " + root.string();
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    StratObject* get(int cx, int cy, int id) { return StratDB::LookupStratObject(key(cx, cy, id)); }

    fs::path root;
    std::string initLog;
};

TEST(StratSides, CountryToSide)
{
    // Indexed by country: 1 to 3 are on side 1, 4 and 5 on side 2, and 0 has side 0. The others
    // tried here, -1 included, give 3.
    const int sides[] = {0, 1, 1, 1, 2, 2, 3, 3, 3, 3};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(stratCountrySide(c), sides[c]) << c;
    EXPECT_EQ(stratCountrySide(-1), 3);
}

TEST(StratIds, SixtyFourBitFormAndMakeKey)
{
    FULL_OBJ_ID id = key(0x1234, 0x5678, 0x9ABC, 3, 6);
    // From the top byte down: type 06, class 03, id 9ABC, cellY 5678, cellX 1234.
    EXPECT_EQ(stratIdToU64(id), 0x06039ABC56781234ull);
    FULL_OBJ_ID back = stratIdFromU64(0x06039ABC56781234ull);
    // Compares the raw bytes, so a field lost or swapped on the way back would show.
    EXPECT_EQ(memcmp(&back, &id, sizeof id), 0);
    FULL_OBJ_ID made;
    // Takes supercell numbers and shifts them up to octet units: 0x12 becomes 0x120, and -1
    // becomes 0xFFF0 in 16 bits. The last argument splits into type 4, class 2 and id 5. The
    // result is the pointer passed in, so null gives null.
    ASSERT_EQ(stratMakeKey(&made, 0x12, -1, 0x04020005), &made);
    EXPECT_EQ(made.cellX, 0x120);
    EXPECT_EQ(made.cellY, 0xFFF0);
    EXPECT_EQ(made.id, 5);
    EXPECT_EQ(made.objClass, 2);
    EXPECT_EQ(made.objType, 4);
    EXPECT_EQ(stratMakeKey(nullptr, 1, 1, 1), nullptr);
}

TEST_F(Strat, RecordsBecomeObjects)
{
    StratObject* cp = get(0x120, 0x340, 1);
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(cp->Name, "Alpha");
    // The file name is lower-cased on loading, while the display name keeps its case.
    EXPECT_EQ(cp->Filename, "cp_alpha");
    EXPECT_EQ(cp->StratClass, CLASS_CP);
    EXPECT_EQ(cp->OriginalCountry, 1);
    EXPECT_EQ(cp->Side, 1);
    EXPECT_EQ(cp->altitude, 120);
    EXPECT_EQ(cp->SupercellX, 18);
    EXPECT_EQ(cp->FullObjID.cellX, 0x120);
    StratObject* b7 = get(0x120, 0x340, 7);
    ASSERT_NE(b7, nullptr);
    // The index counts within the building table alone: 5 is 0, 6 is 1 and 7 is 2.
    EXPECT_EQ(b7->tableIndex, 2u);
    // A building record names no country, and the object doesn't take over its parent's 1 here.
    EXPECT_EQ(b7->OriginalCountry, 0);
    EXPECT_EQ(b7->ParentStratObject(), get(0x120, 0x340, 3));
    // Climbs the parents: building 7, army base 3, town 1.
    EXPECT_EQ(b7->Town(), cp);
    EXPECT_TRUE(get(0x120, 0x340, 3)->IsSpawnable());
    EXPECT_TRUE(get(0x120, 0x340, 4)->IsSpawnable()); // fire base
    EXPECT_FALSE(get(0x120, 0x340, 1)->IsSpawnable());
    EXPECT_FALSE(get(0x120, 0x340, 7)->IsSpawnable());
    EXPECT_EQ(StratDB::LookupStratObjectAt(18, 52, 0x02040002), get(0x120, 0x340, 2));
    // The lookups above all fall in one supercell, so it is loaded once.
    EXPECT_EQ(g_loads, 1);
}

TEST_F(Strat, OctetBitsAreIgnored)
{
    StratObject* o = get(0x120, 0x340, 2);
    ASSERT_NE(o, nullptr);
    // The low four bits of a cell are the octet. 0x0123 and 0x012F both give supercell 0x12, while
    // 0x0133 below gives 0x13.
    for (int cx : {0x0123, 0x012F})
        for (int cy : {0x0340, 0x034A})
            EXPECT_EQ(get(cx, cy, 2), o) << cx << " " << cy;
    EXPECT_NE(get(0x0133, 0x0340, 2), o); // the next supercell's own id 2
}

// kWorld does have a file for (0, 0), so the nulls come from the rule and not from a missing file.
TEST_F(Strat, SupercellZeroNeverLoads)
{
    EXPECT_EQ(get(0, 0, 1), nullptr);
    // 0x0F has only octet bits set, so this is supercell (0, 0) again.
    EXPECT_EQ(get(0x0F, 0x0F, 1), nullptr);
    StratDB::PreloadSupercell(0, 0, 0);
    EXPECT_EQ(g_loads, 0);
    EXPECT_EQ(FindStratObject("Origin", nullptr), nullptr);
}

TEST_F(Strat, FailedLoadIsRetried)
{
    // Supercell 0x50 has no file. The failure isn't remembered, so two lookups make two load
    // attempts. The two that follow share one successful load, which brings the count to 3.
    EXPECT_EQ(get(0x500, 0x500, 1), nullptr);
    EXPECT_EQ(get(0x500, 0x500, 1), nullptr);
    EXPECT_EQ(g_loads, 2);
    get(0x120, 0x340, 1);
    get(0x120, 0x340, 2);
    EXPECT_EQ(g_loads, 3);
}

TEST_F(Strat, TownAltitudes)
{
    // The name in an altitude line is everything up to the comma. "Bravo ,75" is therefore stored
    // with its trailing space and the town "Bravo" finds nothing, whereas the space after the
    // comma in "Alpha, 120" does no harm.
    EXPECT_EQ(get(0x130, 0x340, 1)->altitude, 0); // "Bravo " carries the space
    int alt = 0;
    EXPECT_TRUE(StratDB::TownAltitude("Bravo ", &alt));
    EXPECT_EQ(alt, 75);
    EXPECT_TRUE(StratDB::TownAltitude("Spacey ", &alt));
    EXPECT_EQ(alt, 30);
    CaptureStderr();
    // Drops the objects but keeps the loader and the altitudes: the next lookup loads the
    // supercell without another stratInit and still finds Alpha's altitude. The warnings come
    // while loading, so the capture starts before it.
    stratKill();
    get(0x120, 0x340, 1);
    std::string log = GetCapturedStderr();
    EXPECT_NE(log.find("Town altitude not found in the town_alts file: Nowhere"), std::string::npos) << log;
    EXPECT_NE(log.find("Town altitude not found in the town_alts file: Spacey"), std::string::npos) << log;
    EXPECT_EQ(log.find("Bridge Nine"), std::string::npos) << log; // bridges carry no altitude
    // The search text includes "file: " so that it matches only the altitude warning.
    EXPECT_EQ(log.find("file: Alpha"), std::string::npos) << log;
}

TEST_F(Strat, SecondAltitudeLoadReplacesTheFirst)
{
    std::ofstream(root / "terrain" / "town_alts.txt") << "Charlie,40\n";
    ASSERT_TRUE(stratInit(countingLoader));
    // Starts at -1 to show that a failed lookup writes 0 to the output.
    int alt = -1;
    EXPECT_FALSE(StratDB::TownAltitude("Bravo ", &alt));
    EXPECT_EQ(alt, 0);
    EXPECT_TRUE(StratDB::TownAltitude("Charlie", &alt));
    EXPECT_EQ(alt, 40);
}

TEST_F(Strat, MissingAltitudeFileFailsTheCall)
{
    fs::remove(root / "terrain" / "town_alts.txt");
    CaptureStderr();
    EXPECT_FALSE(stratInit(countingLoader));
    std::string log = GetCapturedStderr();
    EXPECT_NE(log.find("Can't find altitudes file: town_alts.txt"), std::string::npos) << log;
}

TEST_F(Strat, BuildingStateNibbles)
{
    // Buildings 5, 6, 7, 8 in table order: states 0x8, 0xF, 0x7, 0x1.
    const uint8_t record[] = {8, 0, 18, 0, 52, 0, 0xF8, 0x17};
    // The record is a 16-bit size that counts its own six header bytes, the supercell's x and y,
    // then two states per byte with the low nibble first: 0xF8 gives building 5 the 8 and building
    // 6 the 0xF. A nibble with its top bit set comes out as if sign-extended to a byte, so 8
    // becomes 248 and 0xF becomes 255, while 7 stays 7.
    stratApplyBuildingStates(record, sizeof record);
    EXPECT_EQ(get(0x120, 0x340, 5)->VisLevel, 248);
    EXPECT_EQ(get(0x120, 0x340, 6)->VisLevel, 255);
    EXPECT_EQ(get(0x120, 0x340, 7)->VisLevel, 7);
    EXPECT_EQ(get(0x120, 0x340, 8)->VisLevel, 1);
    // The country pushed is 1, which the parent facilities have; the buildings' own records have
    // none.
    const std::vector<Push> want = {{18, 52, 5, 1, 248}, {18, 52, 6, 1, 255}, {18, 52, 7, 1, 7}, {18, 52, 8, 1, 1}};
    EXPECT_EQ(g_pushes, want);
}

// The number of states is bounded three ways: by the record's size, by the bytes available and by
// the buildings in the table. With size 12 there are 6 state bytes and so 12 nibbles, but only the
// 4 buildings are written.
TEST_F(Strat, BuildingStatesStayInsideRecord)
{
    struct Row {
        std::vector<uint8_t> bytes;
        size_t available;
        int changed; // buildings whose state was written
    };
    const Row rows[] = {
        {{7, 0, 18, 0, 52, 0, 0x11, 0x11}, 8, 2},          // size says one state byte
        {{8, 0, 18, 0, 52, 0, 0x11, 0x11}, 7, 2},          // payload ends first
        {{12, 0, 18, 0, 52, 0, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}, 12, 4}, // more nibbles than buildings
        {{5, 0, 18, 0, 52, 0, 0x11}, 7, 0},                // size under 6
        {{8, 0, 18, 0, 52}, 5, 0},                         // shorter than a header
    };
    for (const Row& r : rows) {
        // Drops the objects, so each row works on a freshly loaded supercell.
        stratKill();
        g_pushes.clear();
        stratApplyBuildingStates(r.bytes.data(), r.available);
        EXPECT_EQ(int(g_pushes.size()), r.changed) << r.bytes.size();
    }
}

// In a run the records lie back to back and each size leads to the next one. The third record's
// size of 3 can't hold a header, so the walk stops there and the 0x55 after it is not applied:
// building 5 keeps its 2.
TEST_F(Strat, BuildingStateRunEndsAtBadRecord)
{
    const uint8_t run[] = {7, 0, 18, 0, 52, 0, 0x22,     // buildings 5, 6
                           7, 0, 19, 0, 52, 0, 0x03,     // Bravo's building 3
                           3, 0, 18, 0, 52, 0, 0x44,     // under 6: ends the walk
                           7, 0, 18, 0, 52, 0, 0x55};
    stratApplyBuildingStateRun(run, sizeof run);
    EXPECT_EQ(get(0x120, 0x340, 5)->VisLevel, 2);
    EXPECT_EQ(get(0x130, 0x340, 3)->VisLevel, 3);
    g_pushes.clear();
    // A run leaves out a record that claims more bytes than are left, whereas
    // stratApplyBuildingStates on its own uses the bytes it has.
    const uint8_t past[] = {9, 0, 18, 0, 52, 0, 0x66, 0x66}; // claims a byte past the payload
    stratApplyBuildingStateRun(past, sizeof past);
    EXPECT_TRUE(g_pushes.empty());
    EXPECT_EQ(get(0x120, 0x340, 5)->VisLevel, 2);
}

TEST_F(Strat, TownCentreLeavesFireBasesOut)
{
    int32_t x = -1, y = -1;
    // Building 6 leads up to Alpha. The town at 0, the depot at 10 and the army base at 20 average
    // 10; the fire base at 9000 would pull the result into the thousands.
    ASSERT_TRUE(get(0x120, 0x340, 6)->GetTownCentre(&x, &y));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
    // Facility 12 names town 77, which doesn't exist, so there is no town to take a centre of.
    EXPECT_FALSE(get(0x120, 0x340, 12)->GetTownCentre(&x, &y));
}

TEST_F(Strat, UnknownParentIsRememberedAsNone)
{
    StratObject* orphan = get(0x120, 0x340, 12);
    EXPECT_EQ(orphan->ParentStratObject(), nullptr);
    // The failed search is recorded in the parent id itself, as class 255, and asking again still
    // gives null.
    EXPECT_EQ(orphan->parentID.objClass, 255);
    EXPECT_EQ(orphan->ParentStratObject(), nullptr);
}

// Building 30 points at itself, 20 and 21 point at each other, and 31 hangs below 20. Climbing
// from any of them never reaches a town, so the climb has to notice the loop and stop. Building 32
// goes through 22 to Alpha and shows that a proper chain in the same supercell is unaffected.
TEST_F(Strat, ParentChainsThatLoopHaveNoTown)
{
    // A building that is its own parent, and two facilities that are each other's.
    stratKill();
    generate(R"({"cells": [{"x": 18, "y": 52,
      "cps": [{"id": 1, "type": 2, "name": "Alpha"}],
      "facilities": [{"id": 20, "type": 4, "parent": [288, 832, 21, 2, 4], "name": "f20"},
                     {"id": 21, "type": 4, "parent": [288, 832, 20, 2, 4], "name": "f21"},
                     {"id": 22, "type": 4, "parent": [288, 832, 1, 1, 2], "name": "f22"}],
      "buildings": [{"id": 30, "type": 1, "parent": [30, 3, 1], "name": "b30"},
                    {"id": 31, "type": 1, "parent": [20, 2, 4], "name": "b31"},
                    {"id": 32, "type": 1, "parent": [22, 2, 4], "name": "b32"}]}],
      "town_alts": ["Alpha, 1"]})");
    // The loop warning is logged when a chain is climbed, so the capture stays open over all the
    // lookups below.
    CaptureStderr();
    // Run again because generate has rewritten the altitude file too.
    stratInit(countingLoader);
    for (int id : {30, 20, 21, 31}) {
        StratObject* o = get(0x120, 0x340, id);
        ASSERT_NE(o, nullptr) << id;
        EXPECT_EQ(o->Town(), nullptr) << id;
        int32_t x = 0, y = 0;
        EXPECT_FALSE(o->GetTownCentre(&x, &y)) << id;
        // An object without a town isn't in the same town as anything, not even itself.
        EXPECT_FALSE(o->IsSameTown(stratIdToU64(o->FullObjID))) << id;
    }
    EXPECT_EQ(get(0x120, 0x340, 32)->Town(), get(0x120, 0x340, 1));
    EXPECT_NE(GetCapturedStderr().find("parent chain that loops"), std::string::npos);
    // A search down the children from inside a loop ends, with each object once, in the order a
    // tree walk gives (an object before its children).
    std::vector<StratObject*> found;
    // The three -1 values match anything, and the last argument is where the search starts, itself
    // included. From 20 it reaches 21 and 31; 21 leads back to 20, which has been visited already.
    EXPECT_TRUE(StratObject::CollectMatching(found, -1, -1, -1, get(0x120, 0x340, 20)));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], get(0x120, 0x340, 20));
    EXPECT_EQ(std::count(found.begin(), found.end(), get(0x120, 0x340, 21)), 1);
    EXPECT_EQ(std::count(found.begin(), found.end(), get(0x120, 0x340, 31)), 1);
    found.clear();
    EXPECT_TRUE(StratObject::CollectMatching(found, -1, -1, -1, get(0x120, 0x340, 30)));
    EXPECT_EQ(found, std::vector<StratObject*>{get(0x120, 0x340, 30)});
    found.clear();
    // The filter decides what is collected, not where the search goes: 21 and 20 are no buildings,
    // yet 31 is found through them.
    EXPECT_TRUE(StratObject::CollectMatching(found, CLASS_BUILDING, -1, -1, get(0x120, 0x340, 21)));
    EXPECT_EQ(found, std::vector<StratObject*>{get(0x120, 0x340, 31)});
}

TEST_F(Strat, MissionOriginFollowsLinks)
{
    StratObject* depot = get(0x120, 0x340, 2);
    // The depot's building 5 has the link, whose far end is building 3 in the neighbouring
    // supercell.
    EXPECT_EQ(depot->ValidMissionOrigin(), get(0x130, 0x340, 2)); // far end's parent: Bravo's army base
    EXPECT_EQ(depot->missionOrigin, get(0x130, 0x340, 2));
    EXPECT_EQ(get(0x120, 0x340, 3)->ValidMissionOrigin(), nullptr); // not a depot
    EXPECT_TRUE(depot->IsSameTown(stratIdToU64(key(0x120, 0x340, 8))));
    EXPECT_FALSE(depot->IsSameTown(stratIdToU64(key(0x130, 0x340, 3))));
    // No object has id 99, which counts as another town.
    EXPECT_FALSE(depot->IsSameTown(stratIdToU64(key(0x120, 0x340, 99))));
}

TEST_F(Strat, FindByName)
{
    get(0x120, 0x340, 1);
    get(0x130, 0x340, 1);
    // Names match without regard to case. A null second name asks for the town itself, and a
    // facility name is searched for only under that town, so "Bravo Army" isn't found under Alpha.
    EXPECT_EQ(FindStratObject("alpha", nullptr), get(0x120, 0x340, 1));
    EXPECT_EQ(FindStratObject("ALPHA", ""), get(0x120, 0x340, 1));
    EXPECT_EQ(FindStratObject("Alpha", "alpha army"), get(0x120, 0x340, 3));
    EXPECT_EQ(FindStratObject("Alpha", "Bravo Army"), nullptr);
    EXPECT_EQ(FindStratObject("Bravo", nullptr), get(0x130, 0x340, 1));
    std::vector<StratObject*> cps;
    StratDB::GetSupercellCPs(cps, 18, 52);
    // In file order, bridges included: Alpha, Bridge Nine, Nowhere, Spacey.
    ASSERT_EQ(cps.size(), 4u);
    EXPECT_EQ(cps[1]->Name, "Bridge Nine");
    std::vector<StratObject*> spawns;
    EXPECT_TRUE(StratObject::CollectMatching(spawns, CLASS_BUILDING, BUILDING_SPAWN, -1, nullptr));
    // Alpha's buildings 7 and 8 and Bravo's building 3.
    EXPECT_EQ(spawns.size(), 3u);
}

TEST_F(Strat, ViewerFlags)
{
    // With every bit set, each bit that the viewer rules take away shows in the result.
    const uint32_t all = 0xFFFFFFFFu;
    EXPECT_EQ(stratFlagsForViewer(2, all), all); // offline
    rnmainOnline = 1;
    stratSetViewer(2, 1);
    EXPECT_EQ(stratFlagsForViewer(2, all), 0x4000017u);
    stratSetViewer(0, 1); // allied viewer
    // Objective flags go by the viewer: an allied one never sees the axis objectives, whichever
    // side the object is on. The two status flags below are hidden only on an object of the other
    // side.
    EXPECT_EQ(stratFlagsForViewer(1, all), all & ~CP_AXIS_OBJECTIVES);
    EXPECT_EQ(stratFlagsForViewer(2, all), all & ~(CP_AXIS_OBJECTIVES | CP_STAT_OWN_HAAC | CP_STAT_OVERRUN));
    stratSetViewer(0, 4); // axis viewer
    EXPECT_EQ(stratFlagsForViewer(2, all), all & ~CP_ALLIED_OBJECTIVES);
}

TEST_F(Strat, TheOwnerTestIsTheFlagWordWhatTheViewerMaySeeOfItWhenAsked)
{
    StratObject o;
    // Country 4 puts the object on side 2, opposite the allied viewer set below.
    o.SetCountry(4);
    o.stratFlags = CP_STAT_OPEN | CP_STAT_OWN_HAAC | CP_STAT_OVERRUN | CP_ALLIED_OBJECTIVES;
    EXPECT_EQ(stratGetOwner(&o, 0), int(o.stratFlags));
    EXPECT_EQ(stratGetOwner(&o, 1), int(o.stratFlags)) << "offline everything shows";
    rnmainOnline = 1;
    stratSetViewer(0, 1); // allied viewer of an axis object
    EXPECT_EQ(stratGetOwner(&o, 0), int(o.stratFlags));
    EXPECT_EQ(stratGetOwner(&o, 1), int(CP_STAT_OPEN | CP_ALLIED_OBJECTIVES));
    EXPECT_EQ(stratGetOwner(nullptr, 0), 0);
}

// Strat objects list units by id only, so the registry is where an id leads to the name, branch
// and parent that the ordering needs. The parent is set before the unit is registered.
HCUnit* unit(uint32_t id, int type, int country, int branch, const char* name, HCUnit* parent = nullptr)
{
    auto* u = new HCUnit(id, uint32_t(type), 0, uint32_t(country), uint32_t(branch), 0, 0, 0, name, "", 0, {}, 0, 0);
    u->parent = parent;
    hcunitRegister(u);
    return u;
}

TEST_F(Strat, MixedUnitListOrder)
{
    HCUnit* div = unit(50, 2, 1, 1, "Div B");
    unit(51, 1, 1, 1, "Brig Z", div);
    unit(52, 1, 1, 1, "Brig A", div);
    unit(53, 2, 1, 1, "Div A");
    unit(60, 0, 1, 1, "Garrison");
    unit(61, 0, 1, 1, "Garrison 2");
    unit(70, 1, 4, 1, "Axis");
    unit(80, 1, 1, 0, "Branch zero");
    StratObject* cp = get(0x120, 0x340, 1);
    // Added out of order and with 51 twice; the list keeps it once.
    for (uint32_t id : {70u, 61u, 51u, 50u, 60u, 53u, 52u, 80u, 51u})
        cp->AddUnit(id);
    // Branch first; formations in tree order (parent before child, siblings by name); then ids.
    const std::vector<uint32_t> want = {80, 53, 50, 52, 51, 60, 61, 70};
    EXPECT_EQ(cp->units, want);
    cp->RemoveUnit(52);
    EXPECT_EQ(cp->units, (std::vector<uint32_t>{80, 53, 50, 51, 60, 61, 70}));
    // Building 7 has no units of its own here; the question is answered from the list of its town.
    EXPECT_TRUE(get(0x120, 0x340, 7)->IsUnitHere(61));
    EXPECT_FALSE(get(0x120, 0x340, 7)->IsUnitHere(52));
    // 70 is the one unit of country 4 in the list.
    EXPECT_EQ(cp->PickUnit(2, 4, 1, false), 70u);
    EXPECT_EQ(cp->FindAlliedUnit(1, 2), 80u);
}

TEST_F(Strat, HomeMovesBetweenObjects)
{
    HCUnit* u = unit(7, 1, 1, 1, "Mover");
    // Octets 0x121 and 0x342 reduce to supercell (0x12, 0x34), so the home is Alpha. Setting it
    // also enters the unit in that object's list.
    u->setHomeCPID(key(0x121, 0x342, 1));
    EXPECT_EQ(get(0x120, 0x340, 1)->units, std::vector<uint32_t>{7});
    u->setHomeCPID(key(0x12F, 0x340, 1)); // same home, other octet: nothing
    EXPECT_EQ(get(0x120, 0x340, 1)->units, std::vector<uint32_t>{7});
    // A real change of home takes the unit out of the old list and puts it in the new one.
    u->setHomeCPID(key(0x130, 0x340, 1));
    EXPECT_TRUE(get(0x120, 0x340, 1)->units.empty());
    EXPECT_EQ(get(0x130, 0x340, 1)->units, std::vector<uint32_t>{7});
}

TEST_F(Strat, OwnerPushGoesToChildrenOfOtherCountries)
{
    StratObject* army = get(0x120, 0x340, 3);
    get(0x120, 0x340, 7)->VisLevel = 3;
    army->SetCountry(4);
    EXPECT_EQ(army->Side, 2);
    rnmainOnline = 1;
    army->PushOwnerToTerrain();
    // Each push has the new owner's country and the building's own VisLevel: the 3 set above for
    // building 7, and 0 for building 8. Buildings 5 and 6 belong to the depot and get none.
    const std::vector<Push> want = {{18, 52, 7, 4, 3}, {18, 52, 8, 4, 0}};
    EXPECT_EQ(g_pushes, want);
}

TEST_F(Strat, TerrainResetCoversEveryBuildingInTableOrder)
{
    auto slot = std::make_unique<SupercellSlot>();
    slot->supercellX = 18;
    slot->supercellY = 52;
    // The slot supplies just the supercell's position; the buildings come from the database. Each
    // one is pushed with -1 for both country and state. A null slot pushes nothing.
    trnResetStratData(slot.get());
    const std::vector<Push> want = {{18, 52, 5, -1, -1}, {18, 52, 6, -1, -1}, {18, 52, 7, -1, -1}, {18, 52, 8, -1, -1}};
    EXPECT_EQ(g_pushes, want);
    g_pushes.clear();
    trnResetStratData(nullptr);
    EXPECT_TRUE(g_pushes.empty());
}

} // namespace
