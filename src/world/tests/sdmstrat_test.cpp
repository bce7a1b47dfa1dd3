// The build's strat data: CPF layouts indexed by their identifier triples, merged into the records of
// the supercell files, checked for broken references. Records are checked byte by byte against
// values worked out by hand from the record layouts.
#include "world/cpfindex.h"
#include "world/sdmbuild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One control point at (1600, 2400) in supercell (0, 0) with a facility, a depot pair with a
// supply link of two waypoints, and the link's facility in another layout's supercell (1, 0).
const char* kLayout =
    "CP \"Stonne\" cp_stonne 0 1600 2400 0 0 7 1 2 3 4 5\n"
    //          c0  PosX PosY sx sy Id side country type byte word
    "FACILITY \"North Depot\" fac_north 0 8000 1600 0 0 11 0 0 7 1 2 4 5 9 1000\n"
    //                                 f0 PosX PosY sx sy Id CP(0,0,7) side country type sub byte word
    "BUILDING \"Barn\" bld_barn 0 8100 1700 0 0 21 0 0 11 99 3 6 5 77\n"
    "LINK \"road\" 0 0 31 0 0 0 0 0 0 0 0 21 0 0 0 0 0 0 0 0 22 0 0 11 0 9 4242\n"
    "WAYPOINT 9000 1700 0 0 41 0 0 31 0 0 66 5 0 1 8\n"
    "WAYPOINT 9300 2100 0 0 42 0 0 31 0 0 0 6 0 0 9\n"
    "BUILDING \"Shed\" bld_shed 0 12000 1700 0 0 22 0 0 11 0 1 0 0 0\n";

// Puts the value together low byte first, whatever the byte order of the machine. The index isn't
// checked, so callers make sure of the record's size beforehand.
uint32_t u16(const std::vector<uint8_t>& r, size_t at)
{
    return uint32_t(r[at] | r[at + 1] << 8);
}
// Works byte by byte, so fields at odd offsets, such as the waypoint distance at 37, need no
// alignment.
uint32_t u32(const std::vector<uint8_t>& r, size_t at)
{
    return u16(r, at) | u16(r, at + 2) << 16;
}
// Stops at the field's end if no terminator comes earlier, so a name that fills its field doesn't
// run into the next one.
std::string text(const std::vector<uint8_t>& r, size_t at, size_t size)
{
    return std::string(reinterpret_cast<const char*>(&r[at]), strnlen(reinterpret_cast<const char*>(&r[at]), size));
}

struct Field {
    size_t at;
    int width; // 1, 2 or 4 bytes
    uint32_t value;
};
// Any width other than 1 or 2 is read as 4 bytes. Mismatches don't end the loop, so one run shows
// all the wrong fields of a record with their offsets.
void expectFields(const std::vector<uint8_t>& r, std::initializer_list<Field> fields, const char* what)
{
    for (const Field& f : fields) {
        const uint32_t got = f.width == 1 ? r[f.at] : f.width == 2 ? u16(r, f.at) : u32(r, f.at);
        EXPECT_EQ(got, f.value) << what << " at " << f.at;
    }
}

class SdmStratMerge : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side out of each other's folder.
        // Tests within one process share the path, so whatever is left there is removed first.
        work = fs::temp_directory_path() / ("sdmstrat_" + std::to_string(::getpid()));
        fs::remove_all(work);
        fs::create_directories(work / "rawTerrain");
        SdmBuildState& s = sdmBuildState();
        s.workingFolder = work.string();
        s.log = &log;
        // The warnings collect in the shared build state, so they are emptied here for the tests
        // that compare their whole text.
        s.stratWarnings.str("");
    }
    void TearDown() override
    {
        // The log is a member of this fixture and dies with it, so the shared pointer is reset
        // first. Strat data and index are global as well and would otherwise carry over into the
        // next test.
        sdmBuildState().log = nullptr;
        sdmFreeStratData();
        cpfClearIndex();
        fs::remove_all(work);
    }
    void file(const std::string& name, const std::string& contents)
    {
        // The temporary stream is closed at the end of the statement, so the file is complete on
        // disk before anything loads it.
        std::ofstream(work / "rawTerrain" / name, std::ios::binary) << contents;
    }
    // Looks a record up without creating its supercell set. A missing set fails here; a missing
    // record is left for the caller's size or text check to catch. The reference points into the
    // set, so it is good only while the strat data stays loaded and unchanged.
    const std::vector<uint8_t>& record(int32_t x, int32_t y, int kind, size_t i = 0)
    {
        SdmStratSet* set = sdmStratSetOf(x, y, false);
        EXPECT_NE(set, nullptr);
        // 200 zero bytes cover the highest offset the tests read, 92 + 32 = 124 in a facility, so
        // reads after a failed lookup stay inside the vector.
        static const std::vector<uint8_t> none(200);
        if (!set || set->records[kind].size() <= i)
            return none;
        return set->records[kind][i];
    }
    fs::path work;
    std::ostringstream log;
};

} // namespace

TEST_F(SdmStratMerge, IndexKeepsTheLaterRecordAndClears)
{
    // A file that can't be opened has to return false and leave the index empty.
    EXPECT_FALSE(cpfIndexLayout((work / "rawTerrain" / "none.cpf").string().c_str()));
    EXPECT_TRUE(cpfIndex().cps.empty());
    // The file forms a chain: link 3 starts at building 5, which belongs to facility 11 of control
    // point 7. The second file has another facility 11 in the same supercell, so that one replaces
    // the first, while control points 7 and 8 both stay.
    file("a.cpf", "CP a cp_a 0 1 2 0 0 7 0 0 1 0 0\nFACILITY \"first\" f 0 1 2 0 0 11 0 0 7 0 0 1 0 0 0\n"
                  "BUILDING b b 0 1 2 0 0 5 0 0 11 0 1 0 0 0\nLINK l 0 0 3 0 0 0 0 0 0 0 0 5\n");
    file("b.cpf", "CP b cp_b 0 1 2 0 0 8 0 0 1 0 0\nFACILITY \"second\" f 0 1 2 0 0 11 0 0 8 0 0 1 0 0 0\n");
    ASSERT_TRUE(cpfIndexLayout((work / "rawTerrain" / "a.cpf").string().c_str()));
    ASSERT_TRUE(cpfIndexLayout((work / "rawTerrain" / "b.cpf").string().c_str()));
    // A reference to the live index, not a copy: the checks after cpfClearIndex and after the
    // second indexing see the new state through it.
    const CpfIndex& ix = cpfIndex();
    EXPECT_EQ(ix.cps.size(), 2u);
    ASSERT_EQ(ix.facilities.size(), 1u);
    EXPECT_STREQ(ix.facilities.begin()->second->name, "second");
    // The link still knows its building although that building's facility was displaced.
    ASSERT_EQ(ix.links.size(), 1u);
    EXPECT_STREQ(ix.links.begin()->second.building->name, "b");
    cpfClearIndex();
    EXPECT_TRUE(ix.cps.empty() && ix.facilities.empty() && ix.buildings.empty() && ix.links.empty());
    // Clearing must leave the index usable. Only the control point of b.cpf is there now, so
    // nothing of a.cpf has come back.
    ASSERT_TRUE(cpfIndexLayout((work / "rawTerrain" / "b.cpf").string().c_str()));
    EXPECT_EQ(ix.cps.size(), 1u);
}

TEST_F(SdmStratMerge, IndexOrdersBySupercellThenId)
{
    // The facilities stand in the file in the reverse of the expected order, so an index that kept
    // the order of insertion would give xyz.
    file("a.cpf", "CP a a 0 1 2 1 0 3 0 0 1 0 0\n"
                  "FACILITY x f 0 0 0 1 0 2 0 0 3 0 0 1 0 0 0\nFACILITY y f 0 0 0 0 5 9 0 0 3 0 0 1 0 0 0\n"
                  "FACILITY z f 0 0 0 0 5 1 0 0 3 0 0 1 0 0 0\n");
    // Staging a file fills the same index that cpfIndex() returns, and clearing the staging has to
    // empty it again.
    ASSERT_TRUE(cpfStageFile((work / "rawTerrain" / "a.cpf").string().c_str()));
    std::string order;
    for (const auto& [key, f] : cpfIndex().facilities)
        order += f->name;
    EXPECT_EQ(order, "zyx"); // (0, 5, 1), (0, 5, 9), (1, 0, 2)
    cpfClearStaging();
    EXPECT_TRUE(cpfIndex().facilities.empty());
}

TEST_F(SdmStratMerge, MergedRecordsByTheLayouts)
{
    file("stonne.cpf", kLayout);
    sdmLoadStratData();
    // CP: id, class, type, word, position, subtype, side, country, byte, name, file.
    const std::vector<uint8_t>& cp = record(0, 0, SDM_CONTROL_POINTS);
    // A fatal check, because the reads below index the record without checking bounds.
    ASSERT_EQ(cp.size(), size_t(SDM_CP_SIZE));
    expectFields(cp, {{0, 2, 7}, {2, 1, 1}, {3, 1, 3}, {4, 4, 5}, {8, 4, 1600}, {12, 4, 2400}, {16, 1, 0}, {17, 1, 1},
                      {18, 1, 2}, {19, 1, 4}},
                 "cp");
    EXPECT_EQ(text(cp, 20, 64), "Stonne");
    EXPECT_EQ(text(cp, 84, 32), "cp_stonne");
    // Facility: its CP referenced at (1600 / 800, 2400 / 800), id 7, class 1, type 3.
    const std::vector<uint8_t>& f = record(0, 0, SDM_FACILITIES);
    ASSERT_EQ(f.size(), size_t(SDM_FACILITY_SIZE));
    expectFields(f, {{0, 2, 11}, {2, 1, 2}, {3, 1, 4}, {4, 4, 1000}, {8, 2, 2}, {10, 2, 3}, {12, 2, 7}, {14, 1, 1},
                     {15, 1, 3}, {16, 4, 8000}, {20, 4, 1600}, {24, 1, 5}, {25, 1, 1}, {26, 1, 2}, {27, 1, 9}},
                 "facility");
    EXPECT_EQ(text(f, 28, 64), "North Depot");
    EXPECT_EQ(text(f, 92, 32), "fac_north");
    // Buildings: sorted by position; the barn's 10th value (99) reaches no field.
    const std::vector<uint8_t>& b = record(0, 0, SDM_BUILDINGS);
    ASSERT_EQ(b.size(), size_t(SDM_BUILDING_SIZE));
    expectFields(b, {{0, 2, 21}, {2, 1, 3}, {3, 1, 3}, {4, 4, 77}, {8, 2, 11}, {10, 1, 3}, {11, 1, 4}, {12, 4, 8100},
                     {16, 4, 1700}, {20, 1, 6}, {21, 1, 0}, {22, 1, 5}},
                 "building");
    EXPECT_EQ(text(b, 23, 64), "Barn");
    EXPECT_EQ(text(b, 87, 32), "bld_barn");
    // The shed comes second because its x of 12000 is above the barn's 8100.
    EXPECT_EQ(text(record(0, 0, SDM_BUILDINGS, 1), 23, 64), "Shed");
    // Link: barn to shed through the facility; end depot (12000, 1700) to the first waypoint
    // (9000, 1700) is 3000 units.
    const std::vector<uint8_t>& k = record(0, 0, SDM_LINKS);
    // The link refers to its depots and its facility by position in units of 800 with the fraction
    // dropped, plus id, class and type. The barn at (8100, 1700) becomes (10, 2), the shed at
    // (12000, 1700) becomes (15, 2) and the facility at (8000, 1600) becomes (10, 2).
    ASSERT_EQ(k.size(), size_t(SDM_LINK_SIZE));
    expectFields(k, {{0, 2, 31}, {2, 2, 4}, {4, 4, 4242}, {8, 2, 10}, {10, 2, 2}, {12, 2, 21}, {14, 1, 3}, {15, 1, 3},
                     {16, 2, 15}, {18, 2, 2}, {20, 2, 22}, {22, 1, 3}, {23, 1, 1}, {24, 2, 10}, {26, 2, 2},
                     {28, 2, 11}, {30, 1, 2}, {31, 1, 4}, {32, 4, 3000}, {36, 1, 9}},
                 "link");
    EXPECT_EQ(text(k, 37, 64), "road");
    // Waypoints: the first points at the second (500 units away), the last at the link at its
    // start depot (barn at (8100, 1700): |(1200, 400)| = 1264.9); both owned by the barn's link.
    const std::vector<uint8_t>& w0 = record(0, 0, SDM_WAYPOINTS, 0);
    // The bytes from 21 on name the next stop. For the first waypoint that is waypoint 42 at (9300
    // / 800, 2100 / 800) = (11, 2); for the last it is link 31 at the barn, (10, 2). Distances are
    // whole numbers: 300 across and 400 up give 500, and 1264.9 is stored as 1264.
    const std::vector<uint8_t>& w1 = record(0, 0, SDM_WAYPOINTS, 1);
    ASSERT_EQ(w0.size(), size_t(SDM_WAYPOINT_SIZE));
    expectFields(w0, {{0, 2, 41}, {2, 1, 5}, {3, 1, 5}, {4, 4, 8}, {8, 2, 66}, {10, 1, 1}, {11, 1, 0}, {12, 4, 9000},
                      {16, 4, 1700}, {20, 1, 2}, {21, 2, 11}, {23, 2, 2}, {25, 2, 42}, {27, 2, 5}, {29, 2, 10},
                      {31, 2, 2}, {33, 2, 31}, {35, 2, 4}, {37, 4, 500}, {41, 1, 1}},
                 "first waypoint");
    expectFields(w1, {{0, 2, 42}, {3, 1, 6}, {8, 2, 0}, {10, 1, 0}, {20, 1, 1}, {21, 2, 10}, {23, 2, 2}, {25, 2, 31},
                      {27, 2, 4}, {37, 4, 1264}, {41, 1, 0}},
                 "last waypoint");
    // The whole log is compared, so a changed blank line or count fails as well as a changed
    // message.
    EXPECT_EQ(log.str(), "\n\nLoading Strat Data . . .\nsearchPattern              : " + work.string()
                             + "/rawTerrain/*.cpf\n . . . Loaded Strat Data Files: 1\n . . . done.\n\n\n"
                               "Merging Strat Data . . .\n . . . strat chokepoint Checked: 1\n\n"
                               " . . . facility CP Checked: 1\n\n . . . Start/End Depot, Waypoint Checked: 3\n\n"
                               " . . . Building, Waypoint Checked: 2\n\n . . . done.\n\n");
    // No two records of a kind share position and model name, so merging has nothing to warn
    // about.
    EXPECT_EQ(sdmBuildState().stratWarnings.str(), "");
}

TEST_F(SdmStratMerge, OptionalPartsAndLaterFiles)
{
    // A link whose facility key matches nothing and which has no waypoint; a second file with the
    // same CP key wins; an unreadable file is reported and the rest still merge.
    file("a.cpf", "CP \"old\" cp 0 1 2 3 4 7 0 0 1 0 0\n");
    // The link starts and ends at the same building, (3, 4, 2), so both depots exist. Its facility
    // key (9, 9, 9) matches nothing, which is allowed here, whereas a missing depot stops the run.
    file("b.cpf", "CP \"new\" cp 0 1 2 3 4 7 0 0 1 0 0\n"
                  "FACILITY f f 0 100 100 3 4 1 3 4 7 0 0 1 0 0 0\n"
                  "BUILDING d d 0 800 800 3 4 2 3 4 1 0 1 0 0 0\n"
                  "LINK \"lone\" 3 4 5 0 0 0 0 0 0 3 4 2 0 0 0 0 0 0 3 4 2 9 9 9 0 0 0\n");
    file("c.cpf", "# nothing here\n");
    sdmLoadStratData();
    // Both files define control point (3, 4, 7), and the one in b.cpf has to win. The loader must
    // therefore go by file name, since a directory listing has no guaranteed order.
    EXPECT_EQ(text(record(3, 4, SDM_CONTROL_POINTS), 20, 64), "new");
    EXPECT_EQ(sdmStratSetOf(3, 4, false)->records[SDM_CONTROL_POINTS].size(), 1u);
    const std::vector<uint8_t>& k = record(3, 4, SDM_LINKS);
    // Bytes 24 to 31 hold the facility reference and 32 to 35 the distance, which stays 0 because
    // there is no waypoint to measure to.
    for (size_t i = 24; i < 36; ++i)
        EXPECT_EQ(k[i], 0) << i; // facility reference and distance
    EXPECT_NE(log.str().find(" . . . Error Reading: " + work.string() + "/rawTerrain/c.cpf\n"), std::string::npos);
    // The count includes c.cpf although it was reported as an error: it is the number of files
    // found, not of files read successfully.
    EXPECT_NE(log.str().find(" . . . Loaded Strat Data Files: 3\n"), std::string::npos);
    // No record lies in supercell (0, 0). With false as the last argument the lookup returns null
    // rather than adding an empty set.
    EXPECT_EQ(sdmStratSetOf(0, 0, false), nullptr);
}

TEST_F(SdmStratMerge, DuplicatePositionsWarnAndKeepTheFirst)
{
    // The ids differ, so the index keeps all of these records. Only merging finds the clash, since
    // it compares position and model name. The facility f3 has the same model name but x = 3, so
    // it is no duplicate and sorts before f1.
    file("a.cpf", "CP \"one\" same 0 1 2 0 0 7 0 0 1 0 0\n"
                  "FACILITY \"f1\" fac 0 5 6 0 0 1 0 0 7 0 0 1 0 0 0\nFACILITY \"f2\" fac 0 5 6 0 0 2 0 0 7 0 0 1 0 0 0\n"
                  "FACILITY \"f3\" fac 0 3 6 0 0 3 0 0 7 0 0 1 0 0 0\n"
                  "BUILDING \"b1\" bld 0 8 9 0 0 1 0 0 1 0 1 0 0 0\nBUILDING \"b2\" bld 0 8 9 0 0 2 0 0 1 0 1 0 0 0\n");
    file("b.cpf", "CP \"two\" same 0 1 2 0 0 8 0 0 1 0 0\n");
    sdmLoadStratData();
    EXPECT_EQ(text(record(0, 0, SDM_CONTROL_POINTS), 20, 64), "one");
    EXPECT_EQ(text(record(0, 0, SDM_FACILITIES, 0), 28, 64), "f3"); // ordered by position
    EXPECT_EQ(text(record(0, 0, SDM_FACILITIES, 1), 28, 64), "f1");
    EXPECT_EQ(text(record(0, 0, SDM_BUILDINGS), 23, 64), "b1");
    // One warning for each record refused, grouped by kind: control points first, then facilities,
    // then buildings. The facility's line also names its control point.
    EXPECT_EQ(sdmBuildState().stratWarnings.str(),
              "Duplicate strat chokepoint: modelName(same). superCell(0,0); position(1,2)\n"
              "Duplicate strat facility:CP(one) modelName(fac). superCell(0,0); position(5,6)\n"
              "Duplicate strat building: modelName(bld); superCell(0,0); position(8,9)\n");
}

TEST_F(SdmStratMerge, KeyedRecordsSortAndFind)
{
    // A local set, so the strat data shared by the process is not touched.
    SdmStratSet set;
    auto building = [](int32_t x, int32_t y, const char* file) {
        // The position goes in as unsigned values 7 and 8. The -5 has to be compared as a signed
        // number again, or it would sort after 5.
        const uint32_t v[11] = {1, 3, 0, 0, 0, 3, 0, uint32_t(x), uint32_t(y), 0, 0};
        std::vector<uint8_t> r(SDM_BUILDING_SIZE);
        sdmEncodeStratRecord(SDM_BUILDINGS, v, 11, "n", file, r.data());
        return r;
    };
    EXPECT_TRUE(sdmStratInsert(set, SDM_BUILDINGS, building(5, 1, "b")));
    EXPECT_TRUE(sdmStratInsert(set, SDM_BUILDINGS, building(-5, 9, "z")));
    EXPECT_TRUE(sdmStratInsert(set, SDM_BUILDINGS, building(5, 1, "a")));
    EXPECT_TRUE(sdmStratInsert(set, SDM_BUILDINGS, building(5, 0, "z")));
    // Position and model name both match a record already in the set, so the insertion is refused
    // and the set stays at four.
    EXPECT_FALSE(sdmStratInsert(set, SDM_BUILDINGS, building(5, 1, "a")));
    std::string order;
    for (const auto& r : set.records[SDM_BUILDINGS])
        order += text(r, 87, 32);
    // Sorted by x, then y, then model name: (-5, 9, z), (5, 0, z), (5, 1, a), (5, 1, b). That puts
    // b at index 3, which the first search below expects.
    EXPECT_EQ(order, "zzab");
    EXPECT_EQ(sdmStratFind(set, SDM_BUILDINGS, 5, 1, "b"), 3);
    EXPECT_EQ(sdmStratFind(set, SDM_BUILDINGS, 5, 1, "c"), -1);
    // The same key is searched under another kind, whose list is empty, so the kinds are kept
    // apart.
    EXPECT_EQ(sdmStratFind(set, SDM_CONTROL_POINTS, 5, 1, "b"), -1);
}

// Each broken reference ends the run after its pass, with its line and the counts at that moment.
struct BrokenCase {
    const char* layout;
    const char* line;
};
// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SdmStratBroken : public SdmStratMerge, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(SdmStratBroken, StopsTheRun)
{
    file("a.cpf", GetParam().layout);
    const std::string expected = GetParam().line;
    // The load runs in a child process that has to end with a failure status. Only its standard
    // error is matched, so the log is pointed there, and that change never reaches the parent. The
    // plain substring matcher is needed because the lines contain brackets and dots, which a
    // regular expression would treat as operators.
    EXPECT_DEATH(
        {
            sdmBuildState().log = &std::cerr;
            sdmLoadStratData();
        },
        ::testing::HasSubstr(expected + "\n"));
    // A second child starts from the same untouched state and checks the closing line, as each
    // death check takes one matcher.
    EXPECT_DEATH(
        {
            sdmBuildState().log = &std::cerr;
            sdmLoadStratData();
        },
        ::testing::HasSubstr(" . . . Errors Encountered  ==  Stop.\n"));
}

// The first layout has two broken references, a facility without its control point and a building
// without its facility. Only the first is expected, because the run ends after the control point
// pass; its 1/2 is one bad facility out of two. The next two rows break the building's facility
// and the link's start depot, the last two the end depot and the waypoint's link, with the earlier
// references intact so that the run gets that far.
INSTANTIATE_TEST_SUITE_P(
    Lines, SdmStratBroken,
    ::testing::Values(
        BrokenCase{"CP c c 0 0 0 0 0 7 0 0 1 0 0\nFACILITY \"ok\" f 0 0 0 0 0 1 0 0 7 0 0 1 0 0 0\n"
                   "FACILITY \"lost\" f 0 0 0 0 0 2 0 0 8 0 0 1 0 0 0\n"
                   "BUILDING \"b\" b 0 0 0 0 0 1 0 0 9 0 1 0 0 0\n",
                   "fatal error - CP: lost. 1/2. facility(0, 0, 2) refers to non - existent CP!"},
        BrokenCase{"CP c c 0 0 0 0 0 7 0 0 1 0 0\nFACILITY \"f\" f 0 0 0 0 0 1 0 0 7 0 0 1 0 0 0\n"
                   "BUILDING \"b\" b 0 0 0 0 0 4 0 0 9 0 1 0 0 0\n",
                   "fatal error - facility: b. 1/1. building(0,0,4) refers to non-existent facility!"},
        BrokenCase{"CP c c 0 0 0 0 0 7 0 0 1 0 0\nFACILITY \"f\" f 0 0 0 0 0 1 0 0 7 0 0 1 0 0 0\n"
                   "BUILDING \"b\" b 0 0 0 0 0 4 0 0 1 0 1 0 0 0\n"
                   "LINK \"k\" 0 0 3 0 0 0 0 0 0 0 0 5 0 0 0 0 0 0 0 0 4 0 0 0 0 0 0\n",
                   "fatal error - start depot: k. 1/2. link(0,0,3) refers to non-existent start depot!"},
        BrokenCase{"CP c c 0 0 0 0 0 7 0 0 1 0 0\nFACILITY \"f\" f 0 0 0 0 0 1 0 0 7 0 0 1 0 0 0\n"
                   "BUILDING \"b\" b 0 0 0 0 0 4 0 0 1 0 1 0 0 0\n"
                   "LINK \"k\" 0 0 3 0 0 0 0 0 0 0 0 4 0 0 0 0 0 0 0 0 6 0 0 0 0 0 0\n",
                   "fatal error - end depot: k. 1/2. link(0,0,3) refers to non-existent end depot!"},
        BrokenCase{"CP c c 0 0 0 0 0 7 0 0 1 0 0\nFACILITY \"f\" f 0 0 0 0 0 1 0 0 7 0 0 1 0 0 0\n"
                   "BUILDING \"b\" b 0 0 0 0 0 4 0 0 1 0 1 0 0 0\n"
                   "LINK \"k\" 0 0 3 0 0 0 0 0 0 0 0 4 0 0 0 0 0 0 0 0 4 0 0 0 0 0 0\n"
                   "WAYPOINT 0 0 0 0 1 0 0 9 0 0 0 0 0 0 0\n",
                   "fatal error - link 1/1. waypoint(0,0,1) refers to non-existent link!"}));
