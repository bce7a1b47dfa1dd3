// The strat index over generated supercell files and hand-made records.
#include "world/trn.h"
#include "world/trnldr.h"
#include "world/trnstrat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Binary mode keeps the bytes exactly as stored. A file that cannot be opened gives an empty
// vector, not an error at this point.
std::vector<uint8_t> fixture(const std::string& name)
{
    std::ifstream in(std::string(SDM_FIXTURE_DIR) + "/terrain/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Each test works on the centre slot, which the terrain code hands out rather than the fixture
// owning it. SetUp blanks it, load fills it from one file, and TearDown runs the loader's shutdown
// even when an ASSERT has ended the test early.
class StratIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        slot = trnGetSlot(TRN_CENTER_SLOT);
        // Stale pointers or counts from an earlier test would make the null and zero checks below
        // meaningless. Zeroing only overwrites pointers; it frees nothing.
        memset(static_cast<void*>(slot), 0, sizeof *slot);
    }
    void TearDown() override { trnldrKill(); }
    int load(const std::string& name)
    {
        const std::vector<uint8_t> bytes = fixture(name);
        ::testing::internal::CaptureStderr();
        // Stderr is captured around this call alone, so the loader's messages land in log and can
        // be printed when an assertion fails.
        const int r = trnldrReadSupercellData(slot, bytes.data(), bytes.size(), name.c_str());
        log = ::testing::internal::GetCapturedStderr();
        return r;
    }
    SupercellSlot* slot = nullptr;
    std::string log;
};

// A 119-byte building record with only the fields the index reads.
std::vector<uint8_t> building(uint16_t id, uint16_t facility, int32_t x, int32_t y, const char* name)
{
    // The zero fill also ends the name: it starts at byte 23, so up to 95 characters still leave a
    // terminator inside the record.
    std::vector<uint8_t> r(119, 0);
    // Ids are split by hand, low byte first: 0x8001 is stored as 01 80. The positions below are
    // copied in host byte order, which agrees with this only on a little-endian machine.
    r[0] = uint8_t(id), r[1] = uint8_t(id >> 8), r[2] = 3;
    r[8] = uint8_t(facility), r[9] = uint8_t(facility >> 8);
    memcpy(&r[12], &x, 4);
    memcpy(&r[16], &y, 4);
    memcpy(&r[23], name, strlen(name));
    return r;
}

} // namespace

TEST_F(StratIndex, CpOnlyFileLinksItsBuildings)
{
    ASSERT_EQ(load("cp_only.sdm"), 1) << log;
    ASSERT_NE(slot->facilityTable, nullptr);
    ASSERT_EQ(slot->facilityTable->count, 2);
    const TrnFacilityEntry* cp4 = stratFacilityTableFind(slot->facilityTable, 4);
    ASSERT_NE(cp4, nullptr);
    ASSERT_EQ(cp4->count, 1);
    EXPECT_EQ(cp4->list[0], 20);
    const TrnFacilityEntry* cp3 = stratFacilityTableFind(slot->facilityTable, 3);
    ASSERT_EQ(cp3->count, 1);
    EXPECT_EQ(cp3->list[0], 0x8001); // an id above 0x7FFF is an ordinary key

    // PosX 12799 falls in qx 3, 3200 in qx 1.
    ASSERT_NE(slot->buildingLinks, nullptr);
    // The index is 4 * qx plus the second quadrant coordinate, so building 20 sits at 13 and
    // building 0x8001 at 7.
    EXPECT_EQ(slot->buildingLinks->list[4 * 3 + 1].count, 1);
    EXPECT_EQ(slot->buildingLinks->list[4 * 3 + 1].ids[0], 20);
    EXPECT_EQ(slot->buildingLinks->list[4 * 1 + 3].ids[0], 0x8001);
    EXPECT_EQ(slot->buildingLinks->list[0].ids, nullptr);

    // The array is indexed directly by id, so its size is the highest id plus one, not the number
    // of buildings.
    ASSERT_EQ(slot->buildingCount, 0x8002);
    const TrnStratIdEntry& e = slot->buildings[0x8001];
    EXPECT_EQ(e.id, 0x8001);
    EXPECT_EQ(e.kind, 2u);
    EXPECT_EQ(e.hasMembers, 0);
    // Id 3 belongs to a CP rather than a building, and CPs share this same id array.
    EXPECT_EQ(slot->buildings[3].kind, 1u);
    EXPECT_EQ(slot->buildings[3].hasMembers, 1);
    EXPECT_EQ(slot->buildings[100].kind, 0u); // ids between carry nothing
}

TEST_F(StratIndex, BuildingsWithoutAnyTableAreReported)
{
    ASSERT_EQ(load("buildings_only.sdm"), 1);
    EXPECT_EQ(slot->facilityTable, nullptr);
    ASSERT_NE(slot->buildingLinks, nullptr);
    // The quadrant lists are still allocated without a facility table, but no building is entered
    // in them.
    for (const TrnQuadrantList& q : slot->buildingLinks->list)
        EXPECT_EQ(q.count, 0);
    EXPECT_EQ(slot->buildingCount, 0);
}

TEST(StratTable, CreateAndFind)
{
    EXPECT_EQ(stratFacilityTableCreate(nullptr, 0, nullptr, 0), nullptr);
    EXPECT_EQ(stratFacilityTableCreate(nullptr, 2, nullptr, 0), nullptr); // records absent
    std::vector<uint8_t> cps(2 * 116, 0), facilities(124, 0);
    cps[0] = 7, cps[116] = 8, facilities[0] = 7; // a facility with a CP's id
    TrnFacilityTable* t = stratFacilityTableCreate(facilities.data(), 1, cps.data(), 2);
    ASSERT_NE(t, nullptr);
    // Both records with id 7 are kept, so the count is 3 although find can only reach the first of
    // them.
    ASSERT_EQ(t->count, 3);
    EXPECT_EQ(stratFacilityTableFind(t, 7), &t->first[0]); // the CP comes first
    EXPECT_EQ(stratFacilityTableFind(t, 8), &t->first[1]);
    EXPECT_EQ(stratFacilityTableFind(t, 9), nullptr);
    EXPECT_EQ(stratFacilityTableFind(nullptr, 7), nullptr);

    // Building 7 shares the CP's id: one entry, members kept, kind building.
    std::vector<uint8_t> b = building(7, 8, 100, 100, "builder shed");
    TrnStratIdEntry* ids = nullptr;
    int32_t idCount = 0;
    int errors = 0;
    TrnQuadrantLists* q = cpfLinkBuildings(t, b.data(), 1, &ids, &idCount, &errors);
    ASSERT_EQ(idCount, 9);
    // Building 7 is linked to facility 8, so this flag comes from the CP entry with id 7 and must
    // survive the building being written over it.
    EXPECT_EQ(ids[7].hasMembers, 1);
    EXPECT_EQ(ids[7].kind, 2u);
    EXPECT_EQ(ids[7].builder, 1);
    EXPECT_EQ(errors, 0);
    cpfFreeQuadrantLists(q);
    // The id array is handed to the caller, who releases it with free; the lists and the table
    // have their own release functions.
    free(ids);
    stratFacilityTableFree(t);
}

TEST(StratTable, MembersBeyondTheBufferAreDropped)
{
    std::vector<uint8_t> cp(116, 0);
    cp[0] = 1;
    TrnFacilityTable* t = stratFacilityTableCreate(nullptr, 0, cp.data(), 1);
    ASSERT_NE(t, nullptr);
    const int n = STRAT_MAX_MEMBERS + 2;
    std::vector<uint8_t> all;
    for (int i = 0; i < n; ++i) {
        // Identical positions put every building in quadrant 0, so only the member limit can
        // separate the two counts checked below.
        std::vector<uint8_t> b = building(uint16_t(10 + i), 1, 400, 400, "b");
        all.insert(all.end(), b.begin(), b.end());
    }
    int errors = 0;
    TrnQuadrantLists* q = cpfLinkBuildings(t, all.data(), n, nullptr, nullptr, &errors);
    EXPECT_EQ(t->first[0].count, STRAT_MAX_MEMBERS);
    // Members are stored in record order, so the first ones stay and the last two are dropped.
    EXPECT_EQ(t->first[0].list[STRAT_MAX_MEMBERS - 1], 10 + STRAT_MAX_MEMBERS - 1);
    EXPECT_EQ(q->list[0].count, n); // still in its quadrant
    EXPECT_EQ(errors, 0);

    std::vector<uint8_t> stray = building(5, 99, 0, 0, "stray");
    // Facility 99 has no entry in the table, which counts as an error, whereas a full member list
    // does not.
    cpfFreeQuadrantLists(cpfLinkBuildings(t, stray.data(), 1, nullptr, nullptr, &errors));
    EXPECT_EQ(errors, 1);
    cpfFreeQuadrantLists(q);
    stratFacilityTableFree(t);
}
