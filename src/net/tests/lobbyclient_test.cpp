// The lobby and mission client: its records and accessors (tables over a client object), and
// its requests and replies against the game host peer (tests/peers/gamehost.py --lobby), with
// the script texts and neighbour calls in journal order and the peer's log in order.
// Each test runs in a process of its own (the login values and the transport are per process).
#include "app/rnmain.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "core/marker.h"
#include "core/pname.h"
#include "gamehost_fixture.h"
#include "ivc/src/client/ivc_settings.h"
#include "zuzodu/src/zuzodu/zuzodu_api.h"
#include "net/chat.h"
#include "net/strat.h"
#include "hud/hudmgr.h"
#include "map/map.h"
#include "platform/plat_time.h"
#include "ui/chat_session.h"
#include "ui/hcunit.h"
#include "ui/jsclient.h"
#include "ui/rank.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using nettest::GameHost;
using nettest::pollUntil;

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kLocal = 0x7F000001;

// Index of the first journal line containing text at or after from; -1 when none.
int lineOf(const std::string& text, int from = 0)
{
    // The journal is fetched again at each call, so a search also sees lines added since the last
    // one. A negative from turns into a huge size_t, the loop is skipped and the answer is -1.
    const auto& lines = netJournalLines();
    for (size_t i = size_t(from); i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos)
            return int(i);
    return -1;
}

// Every step found in the journal, each after the one before.
void expectInOrder(const std::vector<std::string>& steps)
{
    // The search start moves past each match. A step listed twice therefore needs two separate
    // lines, and unrelated lines may stand between the steps. Steps are substrings, so "jsClient
    // UpdatePersonas" matches wherever it stands in a line.
    int at = 0;
    for (const std::string& step : steps) {
        const int found = lineOf(step, at);
        EXPECT_GE(found, 0) << "missing or out of order: " << step;
        if (found >= 0) {
            at = found + 1;
        } else {
            // The first miss prints the whole journal and ends the check, since a missing step
            // leaves no position from which the later ones could be judged.
            for (const std::string& line : netJournalLines())
                ADD_FAILURE() << "journal: " << line;
            return;
        }
    }
}

int linesWith(const std::string& text)
{
    // Counts lines, not occurrences: a line holding the text twice adds 1. The count runs from the
    // last netJournalClear, so tests that compare totals depend on where they clear.
    int n = 0;
    for (const std::string& line : netJournalLines())
        n += line.find(text) != std::string::npos;
    return n;
}

int peerLine(GameHost& host, const std::string& prefix, int from = 0)
{
    host.count(prefix); // reads what the peer printed so far
    // Unlike lineOf, the text must start the line: "PERSONASEL kind=2" matches "PERSONASEL kind=2
    // id=102 ..." but not a line with that text further in. Passing the last index plus one as
    // from continues the search in order.
    for (size_t i = size_t(from); i < host.lines.size(); ++i)
        if (host.lines[i].compare(0, prefix.size(), prefix) == 0)
            return int(i);
    return -1;
}

// --- records and accessors ---------------------------------------------------------------------

class LobbyData : public ::testing::Test {
protected:
    // Journal checks here count lines from the start of the test, so whatever was logged before
    // must go first.
    void SetUp() override { netJournalClear(); }
    void addPersona(uint32_t id, uint32_t country, uint32_t branch, uint32_t brigade = 0)
    {
        // Appends straight into the client's account record, in place of a persona list reply. The
        // array has a fixed place for each persona and nothing here checks for room, so a test
        // must add no more than it holds. Order matters, since tests address the personas by
        // index.
        PersonaList& a = client._classdata.account;
        PersonaSummary& p = a.personas[a.personaCount++];
        p.personaId = id;
        p.country = country;
        p.branch = branch;
        p.brigade = brigade;
    }
    // A client of the test's own, not GameClient::instance(), and this fixture never connects it.
    // The tests fill its records and call the Process functions directly, as if a reply had
    // arrived.
    GameClient client;
};

TEST_F(LobbyData, UnitOfficersAndTheOfficerInCharge)
{
    EXPECT_EQ(client.GetUnitOfficer(7), nullptr);
    EXPECT_TRUE(client._statedata.unitofficers.empty()) << "a lookup adds nothing";
    // No handle yet: a zero officer name never matches it.
    UnitOfficer vacant;
    vacant.unit = 3;
    client.ProcessUnitOfficer(vacant);
    EXPECT_EQ(client.GetOICUnit(), 0);
    EXPECT_FALSE(client.IsOIC());
    client._classdata.account.handle = pnameEncode("me");
    EXPECT_EQ(client.GetOICUnit(), 0) << "a vacant unit is nobody's";
    UnitOfficer mine;
    mine.officer = pnameEncode("me");
    // Registered as 9 and then 5, so that the answer 5 below comes from key order and not from
    // which unit was stored first.
    for (uint16_t unit : {9, 5}) {
        mine.unit = unit;
        client.ProcessUnitOfficer(mine);
    }
    EXPECT_EQ(client.GetOICUnit(), 5) << "smallest key first";
    EXPECT_TRUE(client.IsOIC());
    ASSERT_NE(client.GetUnitOfficer(9), nullptr);
    EXPECT_EQ(client.GetUnitOfficer(9)->officer, pnameEncode("me"));
    EXPECT_EQ(client.GetUnitOfficer(-1), nullptr);
    // Unit keys are 16 bits wide, and 0x10005 cut to 16 bits would be 5, which is held. The lookup
    // has to reject the value before narrowing it; the same goes for -1, which would become
    // 0xFFFF.
    EXPECT_EQ(client.GetUnitOfficer(0x10005), nullptr) << "not read as unit 5";
}

TEST_F(LobbyData, PersonaSummariesRankCapsAndSmallQueries)
{
    // The first pair is the query, the second the persona currently selected. A -1 in the query is
    // replaced by the selected value, one half at a time: {-1, 1} with country 1 selected looks
    // for (1, 1) and finds 101. Explicit values do not fall back, so (7, 3) finds nothing although
    // (4, 2) is selected.
    struct Row {
        int country, branch;
        int selectedCountry, selectedBranch;
        int expectedId; // 0: none
    } rows[] = {
        {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 100}, {-1, -1, 4, 2, 102}, {1, 1, 4, 2, 101},
        {-1, 1, 1, 0, 101}, {1, -1, 0, 1, 101}, {7, 3, 4, 2, 0},
    };
    addPersona(101, 1, 1);
    addPersona(102, 4, 2);
    int row = 0;
    for (const Row& r : rows) {
        client._classdata.persona.country = uint32_t(r.selectedCountry);
        client._classdata.persona.branch = uint32_t(r.selectedBranch);
        const PersonaSummary* p = client.FindPersonaSummary(r.country, r.branch);
        EXPECT_EQ(p ? int(p->personaId) : 0, r.expectedId) << "row " << row;
        if (row == 0)
            addPersona(100, 0, 0); // the second row finds the (0, 0) pair
        ++row;
    }
    // Rank limits by branch; other branches read the grade table's size.
    client._classdata.rankcaps[0] = 4;
    client._classdata.rankcaps[1] = 5;
    client._classdata.rankcaps[2] = 6;
    client._classdata.rankcaps[3] = 7;
    // Branches 1 to 3 read the slot one below their number, so branch 3 gets 6. The fourth slot is
    // the squad's cap and is not handed out for branch 4, which falls to the grade table like 0
    // and -1.
    for (auto [branch, cap] : std::vector<std::pair<int, int>>{{1, 4}, {2, 5}, {3, 6}, {0, rankGetCount()},
                                                               {4, rankGetCount()}, {-1, rankGetCount()}})
        EXPECT_EQ(client.GetRankCap(branch), cap) << branch;
    EXPECT_EQ(client.GetSquadRankCap(), 7);
    // The despawn timer reads 0 while a crew post is held.
    client._classdata.despawntimer = -3;
    // The negative value comes back as it is, without being clamped to 0. That keeps it
    // distinguishable from the 0 read below, which stems from the crew post.
    EXPECT_EQ(client.GetDespawnTimer(), -3);
    client._classdata.crewvehicle = 0x55;
    EXPECT_EQ(client.GetDespawnTimer(), 0);
    // The leader is the poster of the current mission only.
    client._classdata.account.handle = pnameEncode("me");
    client._classdata.selectedmission.summary.poster = pnameEncode("me");
    EXPECT_FALSE(client.IsMissionLeader());
    client._classdata.selectedmission.summary.current = 1;
    EXPECT_TRUE(client.IsMissionLeader());
    // Permissions: any bit of the mask.
    client._classdata.permissions.mask = 1ull << 38;
    EXPECT_TRUE(client.HasPermission((1ull << 38) | 1));
    EXPECT_FALSE(client.HasPermission(1ull << 9));
    // Player names and ids: 0 for unknown keys, nothing added.
    EXPECT_EQ(client.GetPlayerName(12), 0u);
    EXPECT_EQ(client.GetPlayerId(pnameEncode("nobody")), 0u);
    EXPECT_TRUE(client._classdata.playernames.empty());
}

TEST_F(LobbyData, SaveSelectionTakesTheFlaggedValues)
{
    // A reference, so the checks below see each save. A fresh selection has category 1 and -1
    // elsewhere; the fields are unsigned, hence the casts when comparing with -1.
    auto& saved = client._classdata.savedselection;
    EXPECT_EQ(saved.category, 1u);
    EXPECT_EQ(int32_t(saved.country), -1);
    EXPECT_EQ(int32_t(saved.mission), -1);
    client._classdata.instance.key.category = 3;
    client._classdata.persona.country = 4;
    client._classdata.persona.branch = 2;
    client._classdata.brigade.detail->unitID = 60;
    client._classdata.selectedmission.summary.missionId = 5;
    // The argument is a bit mask. Bits 2 and 8 between them take over the country and the brigade,
    // while category and branch keep their initial 1 and -1. Passing -1 sets every bit and takes
    // the rest as well.
    client.SaveSelection(2 | 8);
    EXPECT_EQ(saved.category, 1u);
    EXPECT_EQ(saved.country, 4u);
    EXPECT_EQ(int32_t(saved.branch), -1);
    EXPECT_EQ(saved.brigade, 60u);
    client.SaveSelection(-1);
    EXPECT_EQ(saved.category, 3u);
    EXPECT_EQ(saved.branch, 2u);
    EXPECT_EQ(saved.mission, 5u);
}

TEST_F(LobbyData, PlayerBlocksAppendAndKeepWhatFits)
{
    // Builds one reply block. count is what the record claims, while the loop stops at the array's
    // capacity. Names are 1000 plus the id, so player 41 is named 1041 and both lookup directions
    // can be checked by arithmetic.
    auto block = [](uint32_t start, uint32_t count, uint32_t firstId, bool complete) {
        auto r = std::make_unique<PlayerMetaDataCollection>();
        r->start = start;
        r->count = count;
        r->complete = complete;
        for (uint32_t i = 0; i < count && i < PlayerMetaDataCollection::Capacity; ++i) {
            r->entries[i].playerId = firstId + i;
            r->entries[i].name = 1000 + firstId + i;
        }
        return r;
    };
    client.ProcessPlayerMetaData(*block(0, 40, 1, false));
    // The second block goes on where the first ended: 40 entries fill slots 0 to 39, so its first
    // player, 41, lands in slot 40 and the count becomes 50.
    client.ProcessPlayerMetaData(*block(40, 10, 41, false));
    EXPECT_EQ(client._classdata.playermeta.count, 50u);
    EXPECT_EQ(client._classdata.playermeta.entries[40].playerId, 41u);
    EXPECT_TRUE(client._classdata.playerids.empty()) << "the maps wait for the complete block";
    client._statedata.replystatus[6] = 1;
    // An empty block may close the list. It adds no entry, but its complete mark builds the name
    // and id maps from all 50 entries and turns the pending reply word from 1 to 0.
    client.ProcessPlayerMetaData(*block(50, 0, 0, true));
    EXPECT_EQ(client._statedata.replystatus[6], 0);
    EXPECT_EQ(client._classdata.playerids.size(), 50u);
    EXPECT_EQ(client.GetPlayerName(41), 1041u);
    EXPECT_EQ(client.GetPlayerId(1001), 1u);
    // Blocks past 5000 entries in all keep what fits.
    client.ProcessPlayerMetaData(*block(0, 4990, 1, false));
    // The block before this one starts at 0 and so fills the list from slot 0 again instead of
    // following the 50 entries held. From slot 4990 just 10 of these 100 entries fit, players 5001
    // to 5010, which puts 5010 in slot 4999.
    client.ProcessPlayerMetaData(*block(4990, 100, 5001, true));
    EXPECT_EQ(client._classdata.playermeta.count, 5000u);
    EXPECT_EQ(client._classdata.playermeta.entries[4999].playerId, 5010u);
    // A block that starts at the limit adds nothing. The count stays at 5000 and player 9001 gets
    // no name, since the maps are made from the entries held.
    client.ProcessPlayerMetaData(*block(5000, 100, 9001, true));
    EXPECT_EQ(client._classdata.playermeta.count, 5000u);
    EXPECT_EQ(client.GetPlayerName(9001), 0u);

    auto brigades = [](uint32_t start, uint32_t count, bool last) {
        auto r = std::make_unique<BrigadeSummaryCollection>();
        r->start = start;
        r->count = count;
        r->lastBlock = last;
        // Slot n of the joined list should hold unit n + 1, so a block written to the wrong place
        // shows up in the ids.
        for (uint32_t i = 0; i < count && i < BrigadeSummaryCollection::Capacity; ++i)
            r->entries[i].unitID = start + i + 1;
        return r;
    };
    client.ProcessBrigadeSummaries(*brigades(0, 2000, false));
    client._statedata.replystatus[7] = 1;
    // 2000 held and 100 more would make 2100. The list stops at 2048, so 48 of this block are kept
    // and slot 2047 holds unit 2048. The reply still counts as complete and its word goes to 0.
    client.ProcessBrigadeSummaries(*brigades(2000, 100, true));
    EXPECT_EQ(client._statedata.replystatus[7], 0);
    EXPECT_EQ(client._classdata.brigades.count, 2048u);
    EXPECT_EQ(client._classdata.brigades.entries[2047].unitID, 2048u);
}

// The last block gives each summary of a registered unit that unit's fields, its training mark
// among them, which the unit lists go by; the summary's own counts stay.
TEST_F(LobbyData, SummariesTakeTheirRegisteredUnitWhole)
{
    // The unit registry belongs to the process and not to the client, so it is emptied before the
    // test and again at its end.
    hcunitClear();
    hcunitRegister(new HCUnit(62, 1, 0, 4, 2, 0, 0, pnameEncode("trng62"), "Training 62", "T62", 0, {}, 0, 0));
    hcunitRegister(new HCUnit(61, 1, 0, 4, 2, 1, 0, pnameEncode("bde61"), "Brigade 61", "B61", 0, {}, pnameEncode("boss"), 7));
    auto r = std::make_unique<BrigadeSummaryCollection>();
    // Three summaries, units 60 to 62 with 10 to 12 missions. Unit 60 is left out of the registry
    // on purpose, to show what happens to a summary with no unit to take fields from.
    r->count = 3;
    r->lastBlock = 1;
    for (uint32_t i = 0; i < 3; ++i) {
        r->entries[i].unitID = 60 + i;
        r->entries[i].missions = uint16_t(10 + i);
    }
    client.ProcessBrigadeSummaries(*r);
    const BrigadeSummaryCollection& held = client._classdata.brigades;
    ASSERT_EQ(held.count, 3u);
    EXPECT_FALSE(held.entries[0].training);
    EXPECT_STREQ(held.entries[0].name, "U") << "unknown unit: the record as it came";
    EXPECT_TRUE(held.entries[2].training);
    EXPECT_STREQ(held.entries[2].callsign, "trng62");
    EXPECT_STREQ(held.entries[2].shortName, "T62");
    EXPECT_FALSE(held.entries[1].training);
    EXPECT_EQ(held.entries[1].owner, pnameEncode("boss"));
    EXPECT_EQ(held.entries[1].ownerRank, 7);
    EXPECT_EQ(held.entries[1].movementType, 1u);
    EXPECT_EQ(held.entries[1].missions, 11) << "the summary's own fields stay";
    EXPECT_EQ(held.entries[1].unitID, 61u);
    hcunitClear();
}

TEST_F(LobbyData, RoomListWalksTheEntriesHeld)
{
    // Only the claimed count is wrong here; the array is filled to its capacity. The client has to
    // bound its walk by the capacity, otherwise it would read past the record, and so it ends with
    // 63 members.
    auto r = std::make_unique<MissionRoomList>();
    r->count = 200; // a record that claims more than it holds
    for (uint32_t i = 0; i < MissionRoomList::Capacity; ++i) {
        r->entries[i].kind = 1;
        r->entries[i].callsign = 100 + i;
        r->entries[i].rank = uint8_t(200 - i);
    }
    client.ProcessMissionRoomList(*r);
    EXPECT_EQ(client._classdata.missionroom.size(), 63u);
    EXPECT_EQ(linesWith("jsClient onmissionroomchange()"), 1);
    // Ranks fall from 200 to 138 as the callsigns rise, so neither arrival order nor callsign
    // order gives this result. Sorted, the lowest rank comes first: 200 - 62 = 138.
    const auto& sorted = client.GetMissionRoom(true);
    EXPECT_EQ(sorted.front().rank, 200 - 62);
    EXPECT_EQ(sorted.back().rank, 200);
}

TEST_F(LobbyData, MissionDetailStatusesAndTheLookup)
{
    // Each status with the reply word it leaves: 0 and 9 count as success, 10 and 255 as failure.
    // The detail is stored as the selected mission in all four cases, and the leader flag that
    // came as 1 is held as 0.
    struct Row {
        uint32_t status;
        int32_t word;
    } rows[] = {{0, 0}, {9, 0}, {10, -1}, {255, -1}};
    for (const Row& r : rows) {
        MissionDetail d;
        d.summary.missionId = 30 + r.status;
        d.detailStatus = r.status;
        d.leaderFlag = 1;
        client._statedata.replystatus[0] = 1;
        // The qualified name calls the base class's handler directly and bypasses any override in
        // GameClient. This test is about storing the record; the waypoints that GameClient's own
        // call produces are tested with the strategic world.
        client.vy7::Client::ProcessMissionDetail(d);
        EXPECT_EQ(client._statedata.replystatus[0], r.word) << r.status;
        EXPECT_EQ(client._classdata.selectedmission.summary.missionId, 30 + r.status);
        EXPECT_EQ(client._classdata.selectedmission.leaderFlag, 0);
    }
    // The lookup's reply goes to lookupmission alone.
    client._classdata.lookupmissionid = 77;
    // The reply's mission id equals the id being looked up, 77, and that decides where it goes.
    // Once stored, the lookup id returns to 0, which is how a caller can tell the lookup is
    // finished. The selected mission stays the one of the last row, 285.
    MissionDetail d;
    d.summary.missionId = 77;
    client.vy7::Client::ProcessMissionDetail(d);
    EXPECT_EQ(client._classdata.lookupmission.summary.missionId, 77u);
    EXPECT_EQ(client._classdata.lookupmissionid, 0u);
    EXPECT_EQ(client._classdata.selectedmission.summary.missionId, 30u + 255u);
}

TEST_F(LobbyData, PersonaAndBrigadeRepliesByKind)
{
    // The persona for country 4 and branch 2 has no id yet, so the replies below have an empty one
    // to fill in. Persona 102 stands for a different side and shows which values spread to the
    // whole account.
    addPersona(0, 4, 2);
    addPersona(102, 1, 1);
    // The third value is the kind held after the reply, which tells whether the record was stored.
    // Kind 3 succeeds but leaves the earlier 2 in place. Kind 9 fails and is stored all the same,
    // while 5 fails and leaves the 9. The rows build on one another, so their order matters.
    struct Row {
        uint32_t kind;
        int32_t word;
        uint32_t personaKind;
    } rows[] = {{2, 0, 2}, {3, 0, 2}, {9, -1, 9}, {5, -1, 9}, {1, 0, 1}};
    for (const Row& r : rows) {
        PersonaSelect s;
        s.kind = r.kind;
        s.personaId = 101;
        s.country = 4;
        s.branch = 2;
        s.rank = 6;
        s.rankPercent = 0x1234;
        s.victoryPoints = 500;
        client._statedata.replystatus[1] = 1;
        client.ProcessPersonaSelect(s);
        EXPECT_EQ(client._statedata.replystatus[1], r.word) << r.kind;
        EXPECT_EQ(client._classdata.persona.kind, r.personaKind) << r.kind;
    }
    const PersonaList& a = client._classdata.account;
    EXPECT_EQ(a.personas[0].personaId, 101u) << "filled while it was 0";
    EXPECT_EQ(a.personas[0].rank, 6);
    // The account entry holds the low byte of the percentage: 0x1234 is kept as 0x34. Victory
    // points belong to the whole account and reach persona 102 too, whereas the rank goes to the
    // persona of the reply's country and branch.
    EXPECT_EQ(a.personas[0].rankPercent, 0x34);
    EXPECT_EQ(a.personas[1].victoryPoints, 500u);
    EXPECT_EQ(a.personas[1].rank, 0);
    EXPECT_EQ(linesWith("RequestPlayerMetaData"), 2) << "after kinds 1 and 2";

    BrigadeSelection b;
    b.kind = 2;
    b.detail->unitID = 60;
    b.detail->branch = 2;
    client.ProcessBrigadeSelection(b);
    EXPECT_EQ(client._classdata.brigade.detail->unitID, 60u);
    EXPECT_EQ(a.personas[0].brigade, 60u);
    // Kind 1 answers a query. The unit goes to queriedbrigade, and the brigade selected by the
    // kind 2 reply stays 60.
    b.kind = 1;
    b.detail->unitID = 61;
    client.ProcessBrigadeSelection(b);
    EXPECT_EQ(client._classdata.queriedbrigade.detail->unitID, 61u);
    EXPECT_EQ(client._classdata.brigade.detail->unitID, 60u);
    for (uint32_t kind : {3u, 6u}) {
        // The word is set to pending again before each kind. Otherwise the -1 of the first refusal
        // would still stand and the second check would pass without proving anything.
        client._statedata.replystatus[2] = 1;
        b.kind = kind;
        client.ProcessBrigadeSelection(b);
        EXPECT_EQ(client._statedata.replystatus[2], -1);
    }
    client._statedata.replystatus[2] = 1;
    b.kind = 7;
    client.ProcessBrigadeSelection(b);
    EXPECT_EQ(client._statedata.replystatus[2], 1) << "other kinds change nothing";
}

TEST_F(LobbyData, SpawnRecordsTheMarkerWithoutTheLoginWord)
{
    // The process id in the name keeps test processes that run at the same time out of each
    // other's directory.
    const fs::path dir = fs::temp_directory_path() / ("lobbymarker" + std::to_string(getpid()));
    fs::create_directories(dir);
    appUserWorkDir = dir.string();
    appMarkerPath.clear();
    client._classdata.account.handle = pnameEncode("Gunner");
    client._classdata.loginWord = 31415926;
    // Without a marker file nothing is written.
    NurlObjectId post;
    // With an empty marker path the spawn request must leave the directory untouched. No
    // connection exists in this fixture, so the marker is the one effect looked at and the return
    // value is not used.
    client.RequestClientSpawn(post, 0, 0);
    EXPECT_TRUE(fs::is_empty(dir));
    ASSERT_TRUE(appMarkerFileCreate());
    // The same request, now with a marker file in place, adds the spawn record. It names the
    // player by the account handle. The login word was set above to a value easy to search for,
    // and it must appear neither in the text nor in the record kept in memory.
    client.RequestClientSpawn(post, 0, 0);
    std::ifstream in(appMarkerPath);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("|SPAWN["), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("|Gunner|"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("31415926"), std::string::npos) << text.str();
    EXPECT_EQ(appMarkerRecord.loginNumber, 0u);
    EXPECT_EQ(appMarkerRecord.playerPacked, pnameEncode("Gunner"));
    // The path is a process-wide value and would otherwise go on naming a file in the directory
    // removed next.
    appMarkerPath.clear();
    fs::remove_all(dir);
}

TEST_F(LobbyData, ResultsInvitesMembersAndBalance)
{
    addPersona(101, 4, 2);
    addPersona(102, 1, 1);
    // The selected persona is (4, 2), which is 101. A promotion is applied there and to its entry
    // in the account, so 102 keeps rank 0. Victory points are shared: 102 receives the 321 as
    // well.
    client._classdata.persona.country = 4;
    client._classdata.persona.branch = 2;
    auto r = std::make_unique<MissionResults>();
    r->promoted = 1;
    r->rank = 9;
    r->victorypoints = 321;
    r->reservedweapon.id = 77;
    client.ProcessMissionResults(*r);
    expectInOrder({"clientPrintf pmr", "jsClient UpdatePersonas"});
    EXPECT_EQ(client._classdata.reservedweapon.id, 77u);
    EXPECT_EQ(client._classdata.persona.rank, 9);
    EXPECT_EQ(client._classdata.account.personas[0].rank, 9);
    EXPECT_EQ(client._classdata.account.personas[1].rank, 0);
    EXPECT_EQ(client._classdata.account.personas[1].victoryPoints, 321u);
    // The results replace the reserved weapon even when they carry none: id 0 clears the 77 that
    // was kept from the first call.
    r->reservedweapon.id = 0;
    client.ProcessMissionResults(*r);
    EXPECT_EQ(client._classdata.reservedweapon.id, 0u);

    MissionInvite invite;
    invite.flag = 1;
    client.ProcessMissionInvite(invite);
    EXPECT_EQ(linesWith("game.onmissioninvite()"), 0) << "a flagged invitation is kept quietly";
    invite.flag = 0;
    client.ProcessMissionInvite(invite);
    EXPECT_EQ(linesWith("jsClient game.onmissioninvite()"), 1);

    // Members are identified by name. The second record with name 5 overwrites the first instead
    // of adding a member, and the same name with active 0 takes it out.
    MissionMember m;
    m.name = 5;
    m.active = 1;
    client.ProcessMissionMember(m);
    m.bytes[0] = 9;
    client.ProcessMissionMember(m);
    ASSERT_EQ(client._classdata.missionmembers.size(), 1u);
    EXPECT_EQ(client._classdata.missionmembers[0].bytes[0], 9);
    m.active = 0;
    client.ProcessMissionMember(m);
    EXPECT_TRUE(client._classdata.missionmembers.empty());

    FEBalanceStates b;
    b.states[0] = 1;
    b.states[1] = 2;
    b.states[2] = 3;
    b.states[3] = 2;
    client.ProcessBalanceStates(b);
    EXPECT_EQ(client._statedata.balancestates[0], 1);
    EXPECT_EQ(client._statedata.balancestates[2], 2);

    // The mask reaches the journal in decimal, so 0x0F is found as 15.
    client.ProcessTutorialStatus("basic", 0x0F);
    EXPECT_EQ(linesWith("TutorialManager::SetCompleteMask basic 15"), 1);
}

// --- mission waypoints and HUD over a strategic world ------------------------------------------

const char* kWorld = R"({
 "cells": [
  {"x": 18, "y": 52,
   "cps": [{"id": 1, "type": 2, "side": 1, "country": 1, "name": "Alpha", "posx": 1000, "posy": 2000},
           {"id": 3, "type": 2, "side": 2, "country": 4, "name": "Bravo", "posx": 5000, "posy": 6000},
           {"id": 4, "type": 2, "side": 2, "country": 4, "name": "Charlie", "posx": 1000, "posy": 9000}]}
 ],
 "town_alts": ["Alpha, 120"]
})";

// Adds a small strategic world to the unconnected client, so that places in mission records
// resolve to real objects with names and positions. The world description is turned into a table
// by the project's own generator and loaded through the normal start-up call, so these tests need
// Python and a writable temporary directory.
class LobbyStrat : public LobbyData {
protected:
    void SetUp() override
    {
        LobbyData::SetUp();
        root = fs::temp_directory_path() / ("lobbystrat" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        appDataDir = root.string();
        fsSetLooseDataDir("");
        fsSetMode(0);
        std::ofstream(root / "world.json") << kWorld;
        // The generator has to run before stratInit, which reads the table it leaves in the
        // directory that appDataDir names. A nonzero exit status stops the set-up, and the test
        // body is then skipped.
        const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_strat.py " +
                                (root / "world.json").string() + " " + root.string();
        ASSERT_EQ(system(cmd.c_str()), 0);
        stratInit(rnmainLoadStratTable);
        // Checks that the hand-built keys agree with the loaded table. Without this, a change in
        // the key layout would show up later as waypoints that are merely absent.
        ASSERT_NE(FindStratObject(key(3)), nullptr);
        PersHUDManager::Instance()->Clear();
        uiLocClearStandIns();
    }
    void TearDown() override
    {
        // Restored here and not just in the tests, since an assertion may end a test while the
        // clock still runs fast.
        platSetClockScale(1);
        stratKill();
        PersHUDManager::Instance()->Clear();
        uiLocClearStandIns();
        fs::remove_all(root);
    }
    // The key has the a value in bits 0 to 15, b in bits 16 to 31 and the id from bit 32 up.
    // key(3) is 0x303400120: 3, then 832 as 0x0340, then 288 as 0x0120. place() fills the same
    // three values into the form the records carry.
    static uint64_t key(int id) { return uint64_t(288) | uint64_t(832) << 16 | uint64_t(id) << 32; }
    static NurlTaggedId place(int id)
    {
        NurlTaggedId p;
        // Id 0 returns the default value, which the tests use for a mission without an origin or
        // target.
        if (id) {
            p.a = 288;
            p.b = 832;
            p.tag = uint16_t(id);
        }
        return p;
    }
    fs::path root;
};

TEST_F(LobbyStrat, DetailSetsTheOriginAndTargetWaypoints)
{
    uiLocSetStandIn("waypoints.origin.tip", "Start here");
    const uint64_t origin = pnameEncode("ORIGIN"), target = pnameEncode("TARGET");
    // Points 1 and 4 both have x 1000 although their y differs, and that is enough to drop the
    // origin waypoint. Point 3 has x 5000 and keeps it. A detail status other than 0 also drops
    // the origin but still sets the target.
    struct Row {
        uint32_t status;
        int origin, target;
        std::vector<uint64_t> ids; // the waypoints, in order
        bool selected;
    } rows[] = {
        {0, 1, 3, {origin, target}, true},
        {0, 1, 4, {target}, true},  // same x: no origin waypoint
        {0, 1, 0, {origin}, false}, // no target: the origin only
        {5, 1, 3, {target}, true},  // not status 0: the target only
        {0, 0, 0, {}, false},
    };
    for (const Row& r : rows) {
        // List and selection are reset for each row, so that what is found afterwards was made by
        // this row's detail alone.
        client._statedata.waypoints.clear();
        client._statedata.selectedwaypoint = 0;
        MissionDetail d;
        d.detailStatus = r.status;
        d.summary.missionId = 5;
        d.summary.poster = pnameEncode("lead");
        d.summary.origin = place(r.origin);
        d.summary.target = place(r.target);
        snprintf(d.description, sizeof d.description, "%s", "Take it");
        client.ProcessMissionDetail(d);
        std::vector<uint64_t> ids;
        for (const Waypoint& w : client.GetWaypoints())
            ids.push_back(w.id);
        EXPECT_EQ(ids, r.ids) << r.status << " " << r.origin << " " << r.target;
        // The target is the waypoint that gets selected. A detail with no target leaves the
        // selection at 0, even when an origin waypoint was made.
        EXPECT_EQ(client.GetSelectedWaypointId(), r.selected ? target : 0u);
        for (const Waypoint& w : client.GetWaypoints()) {
            const bool isTarget = w.id == target;
            EXPECT_EQ(w.type, isTarget ? 9u : 8u);
            EXPECT_EQ(w.owner, pnameEncode("lead"));
            EXPECT_EQ(w.local, 1u);
            EXPECT_STREQ(w.text, isTarget ? "Take it" : "Start here");
            // The target's position comes from the strategic object found by its key, not from the
            // record, so the expected x is looked up the same way. The origin is point 1 in the
            // rows that show one, hence the fixed 1000.
            EXPECT_EQ(w.x, isTarget ? FindStratObject(key(r.target))->PosX : 1000);
        }
    }
}

TEST_F(LobbyStrat, UpdateActionRedrawsTheHudWaypoints)
{
    PersHUDManager* hud = PersHUDManager::Instance();
    Waypoint at;
    at.x = 1000;
    at.y = 2000;
    hud->AddObject(std::make_unique<HUDWaypoint>(at, "origin", 1.5f));
    // The leader marker is there to be dropped: the redraw keeps the origin from the old list and
    // builds the rest anew from the mission's waypoints.
    hud->AddObject(std::make_unique<HUDWaypoint>(at, "leader", 1.5f));
    struct Kind {
        uint64_t id;
        uint32_t type;
    };
    // Types 2, 4 and 13 have a HUD form and become rally, attack and bomb. Type 7 has none, so
    // waypoint 43 must be absent from the result while the ones after it still appear.
    for (Kind k : {Kind{41, 2}, Kind{42, 4}, Kind{43, 7}, Kind{44, 13}}) {
        Waypoint w;
        w.id = k.id;
        w.type = k.type;
        client._statedata.waypoints.push_back(w);
    }
    uiLocSetStandIn("hud.alerts.mision.chat", "Target: {1}");
    netJournalClear();
    MissionUpdateAction r;
    r.missionId = 5;
    r.target = place(3);
    platSetClockScale(1000); // no host here: the detail wait runs out
    client.ProcessMissionUpdateAction(r);
    platSetClockScale(1);
    expectInOrder({"chatPrintLocArgs -1 -1 -16711936 Target: Bravo", "jsClient onmissionupdateaction(0)"});
    // The list starts again: the origin kept, the new target, then the shown kinds in order.
    struct Shown {
        const char* name;
        uint64_t key;
        float offset;
    };
    // The origin was added with height offset 1.5 and comes back with 0, so the redraw changes its
    // offset but not its position. Origin and target have key 0, while the others carry the id of
    // their waypoint.
    const Shown expected[] = {{"origin", 0, 0.0f}, {"target", 0, 1.5f}, {"rally", 41, 1.5f},
                              {"attack", 42, 1.5f}, {"bomb", 44, 1.5f}};
    ASSERT_EQ(hud->Objects().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        ASSERT_EQ(hud->Objects()[i]->kind, PersHUDManager::KIND_WAYPOINT) << i;
        const auto& w = static_cast<const HUDWaypoint&>(*hud->Objects()[i]);
        EXPECT_EQ(w.templateName, expected[i].name) << i;
        EXPECT_EQ(w.key, expected[i].key) << i;
        EXPECT_EQ(w.heightOffset, expected[i].offset) << i;
    }
    const auto& origin = static_cast<const HUDWaypoint&>(*hud->Objects()[0]);
    EXPECT_EQ(origin.position[0], 1000) << "the origin stays where it was";
    EXPECT_EQ(origin.position[1], 2000);
    // The new target stands at Bravo's x, 5000, read from the strategic object.
    EXPECT_EQ(static_cast<const HUDWaypoint&>(*hud->Objects()[1]).position[0], 5000);
    EXPECT_EQ(client.GetCurrentMission().summary.target.tag, 3);
    // A walk ends at the first waypoint already shown.
    hud->Clear();
    // A default waypoint has id 0 and is put in front of the others. The walk meets it first and
    // stops, so rally, attack and bomb are not drawn again and two objects remain instead of five.
    client._statedata.waypoints.insert(client._statedata.waypoints.begin(), Waypoint{});
    netJournalClear();
    platSetClockScale(1000);
    client.ProcessMissionUpdateAction(r);
    platSetClockScale(1);
    EXPECT_EQ(hud->Objects().size(), 2u) << "id 0 is the origin's: the walk stops there";
}

// --- against the game host --------------------------------------------------------------------

class LobbyHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Network and login values must be set before any Connect. The number 4242 comes back
        // later as the player id in the voice registration. These tests use the process's shared
        // client instance, in contrast to the local one in LobbyData.
        ASSERT_TRUE(clientNetworkStart());
        ASSERT_EQ(clientSetLoginValues(4242, 31415926, 0x01260402), 0);
        netJournalClear();
        client = GameClient::instance();
    }
    void TearDown() override
    {
        // The voice client's controller thread ends before the process does.
        if (auto voice = client->GetData())
            voice->shutdown();
        platSetClockScale(1);
        chatSetViewStandIn("persona", false);
        uiMapSetIngameMapUpStandIn(false);
    }
    // Logs in (with the chat host when asked) and waits for the player list.
    void login(GameHost& host, bool chat)
    {
        ASSERT_EQ(client->Connect(kLocal, host.map, chat), 0);
        // The id map is filled when the complete player block has been handled, so a non-empty map
        // means the whole list is in and not just its first part.
        ASSERT_TRUE(pollUntil([&] { return !client->_classdata.playerids.empty(); }));
    }
    bool await(int word, int limitMs = 10000)
    {
        // 1 means pending, and any other value ends the wait. That includes -1 for a refusal, so a
        // true result says an answer was recorded, not that it was a good one; tests that care
        // read the word afterwards.
        return pollUntil([&] { return client->_statedata.replystatus[word] != 1; }, limitMs);
    }
    void personas()
    {
        // The word has to be set to pending before the request goes out. Without it await(17)
        // could find a value other than 1 and return before the list has arrived.
        client->SetReplyPending(17);
        ASSERT_GE(client->RequestPersonaList(), 0);
        ASSERT_TRUE(await(17));
    }
    GameClient* client = nullptr;
};

// The persona list registers the player with the voice controller (the controller peer on
// loopback), whose channel list reaches the voice servers in host order and the game.
TEST_F(LobbyHost, PersonaListRegistersWithTheVoiceController)
{
    {
        // The call record is changed under its lock, and the inner scope releases the lock before
        // anything else runs. Recording has to be on before the voice client exists, or the first
        // channel calls would be missed.
        auto& r = zuzodu::api::Client::record();
        std::lock_guard<std::mutex> hold(r.lock);
        r.recording = true;
    }
    // The servers are listed as vs-b and then vs-a on purpose. The add calls are expected with
    // vs-a first, which proves that the client sorts them and does not follow the order received.
    const std::string list = R"({"op":"send","msg":{"type":1,"channels":[)"
                             R"({"refId":8,"server":"vs-b","channelName":"m","channelType":"mission"},)"
                             R"({"refId":7,"server":"vs-a","channelName":"c-x-y","channelType":"ch"}]}})";
    // The peer's steps: listen, wait up to 20 s for a type 3 message, send the channel list, then
    // stay up for 3 s so the link is not ended from its side while the checks run.
    const std::string script = R"('[{"op":"listen"},{"op":"until","type":3,"ms":20000},)" + list +
                               R"(,{"op":"sleep","ms":3000}]')";
    // The controller takes a port the kernel gives and reports it first.
    FILE* peer = popen((std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/controller.py serve 0 " + script)
                           .c_str(),
                       "r");
    ASSERT_TRUE(peer);
    char line[4096];
    // Blocks until the peer has printed its port, so the settings below cannot be filled in too
    // early. The number starts after the five characters of "PORT ".
    ASSERT_TRUE(fgets(line, sizeof line, peer));
    ASSERT_EQ(std::string(line).rfind("PORT ", 0), 0u) << line;
    ivc::client::IvcSettings settings;
    settings.controllerPort = uint16_t(std::stoi(line + 5));
    settings.recvTimeoutMs = 20;
    settings.voiceServerPort = 7000;
    // These have to be in force before the persona list arrives, since that is when the voice
    // client is made and looks for its controller.
    ivc::client::ivcSetSettings(settings);
    ASSERT_TRUE(fgets(line, sizeof line, peer));
    EXPECT_STREQ(line, "{\"op\": \"listen\"}\n");
    GameHost host({"--lobby"});
    login(host, false);
    chatSetViewStandIn("persona", true);
    personas();
    // The peer prints what it receives, so this read waits for the client's registration. It shows
    // the player id from the login values and the type 3 that the peer's script waits for.
    ASSERT_TRUE(fgets(line, sizeof line, peer));
    EXPECT_NE(std::string(line).find(R"("playerId": 4242)"), std::string::npos) << line;
    EXPECT_NE(std::string(line).find(R"("type": 3)"), std::string::npos) << line;
    // The voice preferences' silences re-apply the (still empty) list first: each pass reports.
    ASSERT_TRUE(pollUntil([&] { return client->GetVoiceChannelName() == "x"; }, 20000));
    // A lower bound, because the list may be applied more than once. The channel name waited for
    // above, "x", is the middle part of "c-x-y" from the sent list.
    EXPECT_GE(client->GetChannelListVersion(), 1u);
    std::vector<std::string> calls;
    // Other recorded calls are left out; what matters is which server was added first. The 7000
    // expected in it is the voice server port from the settings above.
    for (const std::string& c : zuzodu::api::Client::takeCalls())
        if (c.rfind("add ", 0) == 0)
            calls.push_back(c);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].rfind("add vs-a 7000 ", 0), 0u) << calls[0];
    auto b = std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("add vs-b", 0) == 0; });
    EXPECT_NE(b, calls.end());
    // Closing ends the link at once.
    const auto start = std::chrono::steady_clock::now();
    // The client ends the link itself while the peer may still be asleep. The 3 s limit would be
    // missed if the shutdown waited on a long time-out; pclose afterwards waits for the peer
    // process to end.
    client->GetData()->shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    pclose(peer);
}

TEST_F(LobbyHost, PersonaListMakesAndRegistersTheVoiceClientOnce)
{
    GameHost host({"--lobby"});
    login(host, false);
    chatSetViewStandIn("persona", true);
    // The capture covers the persona list alone, because the device set-up lines are written while
    // that list is handled.
    testing::internal::CaptureStderr();
    personas();
    const std::string log = testing::internal::GetCapturedStderr();
    // The voice preferences are applied to the new client, between registration and mutes.
    const size_t start = log.find("[src/sn/ivcSupport::AudioSetIVCDevices::76] Start");
    EXPECT_NE(start, std::string::npos);
    // The search for the end line begins at the start line, so the two must come in that order.
    EXPECT_NE(log.find("[src/sn/ivcSupport::AudioSetIVCDevices::182] end", start), std::string::npos);
    const PersonaList& a = client->GetAccount();
    EXPECT_EQ(a.handle, pnameEncode("pilot"));
    ASSERT_EQ(a.personaCount, 2u);
    EXPECT_EQ(a.personas[1].personaId, 102u);
    EXPECT_EQ(a.personas[1].brigade, 60u);
    EXPECT_TRUE(client->HasPermission(1ull << 38));
    EXPECT_EQ(client->GetRankCap(1), 4);
    EXPECT_EQ(client->GetSquadRankCap(), 7);
    EXPECT_NE(client->_statedata.personalisttime, 0u);
    ASSERT_TRUE(client->GetData());
    expectInOrder({"RequestPlayerMetaData", "createVoiceClient", "registerPlayer 4242", "setLocalMutedUsers 0",
                   "uiRunScript persona selectedClient.onpersonas()"});
    // A second list: stored again, shown again, no second voice client.
    const auto voice = client->GetData();
    // The journal is not cleared between the lists, so the counts below cover both: one creation
    // and one registration, but two runs of the script. The unchanged pointer shows that the first
    // voice client is still in use.
    personas();
    EXPECT_EQ(client->GetData(), voice);
    EXPECT_EQ(linesWith("createVoiceClient"), 1);
    EXPECT_EQ(linesWith("registerPlayer"), 1);
    EXPECT_EQ(linesWith("selectedClient.onpersonas()"), 2);
    EXPECT_EQ(host.count("PERSONALISTREQ"), 2);
}

// One case of the selection. The two kinds are what the host peer is told to answer with, and a
// negative one makes it stay silent. result is the expected return value of SelectPersonaAndWait.
// The absent texts guard against later steps that run although an earlier one failed.
struct ChainRow {
    const char* name;
    int personaKind, brigadeKind;
    bool result;
    std::vector<std::string> journal; // in order
    std::vector<std::string> absent;
    std::vector<std::string> peer; // in order
};

class SelectChain : public LobbyHost, public ::testing::WithParamInterface<ChainRow> {};

TEST_P(SelectChain, PersonaThenBrigadeThenTheCommandOnTheChatHost)
{
    const ChainRow& row = GetParam();
    GameHost host({"--lobby", "--persona-kind", std::to_string(row.personaKind), "--brigade-kind",
                   std::to_string(row.brigadeKind)});
    login(host, true);
    // The chat connection's number is known only after login, so the rows hold the word
    // "hcSendPersonaSide" and the full journal line is put together below with this number.
    const int chat = clientChatConnection(client);
    ASSERT_GE(chat, 0);
    personas();
    // Login and the persona list write journal lines of their own. Clearing here leaves those of
    // the selection, so that the absent checks can demand a count of 0.
    netJournalClear();
    const PersonaSummary wanted = client->GetAccount().personas[1]; // 102: country 4, branch 2, brigade 60
    // An unanswered wait takes 10 s on the transport clock: run it 50 times as fast, slow enough
    // that the connections' own time-outs stay far away.
    const bool waits = row.personaKind < 0 || row.brigadeKind < 0;
    platSetClockScale(waits ? 50 : 1);
    // nurlClock64 holds the time of its last update, so it is refreshed before each of the two
    // readings. The difference is in transport milliseconds: at scale 50, the 10000 of an
    // unanswered wait pass in about 200 real ones.
    nurlUpdateClock64();
    const uint64_t start = nurlClock64;
    const bool result = client->SelectPersonaAndWait(wanted, true, true);
    nurlUpdateClock64();
    const uint64_t waited = nurlClock64 - start;
    platSetClockScale(1);
    EXPECT_EQ(result, row.result);
    std::vector<std::string> journal;
    for (const std::string& step : row.journal)
        journal.push_back(step == "hcSendPersonaSide" ? "hcSend " + std::to_string(chat) + " action=1 country=4 branch=2 brigade=0" : step);
    expectInOrder(journal);
    for (const std::string& text : row.absent)
        EXPECT_EQ(linesWith(text), 0) << text;
    if (waits) {
        EXPECT_GE(waited, 10000u);
    }
    // Waits for the last expected line. The peer writes its log in order, so the earlier lines can
    // then be searched without further waiting.
    if (!row.peer.empty()) {
        ASSERT_TRUE(host.waitFor(row.peer.back()));
    }
    int at = 0;
    for (const std::string& line : row.peer) {
        const int found = peerLine(host, line, at);
        EXPECT_GE(found, 0) << line;
        if (found >= 0)
            at = found + 1;
    }
    // A successful selection is also saved. Asking for (-1, -1) takes the selected country and
    // branch, so it has to lead back to persona 102. This holds in the rows where the brigade was
    // refused or unanswered as well.
    if (row.result) {
        EXPECT_EQ(client->_classdata.savedselection.country, 4u);
        EXPECT_EQ(client->_classdata.savedselection.branch, 2u);
        EXPECT_EQ(client->FindPersonaSummary(-1, -1)->personaId, 102u);
    }
}

// The persona's answer decides the result. With 9 or silence the brigade and the side command are
// skipped, and 9 alone brings up the side balance, for country 4. Once the persona is accepted,
// the command goes to the chat host whatever the brigade's answer, and the call returns true.
// Every row ends with the interface being updated.
INSTANTIATE_TEST_SUITE_P(
    Lobby, SelectChain,
    ::testing::Values(
        ChainRow{"accepted", 2, 2, true,
                 {"SelectPersona 102", "ResetMissionData", "SelectBrigadeAndWait 60 1 1", "SelectBrigade 60",
                  "hcSendPersonaSide", "jsClient UpdatePersonas", "jsClient UpdatePersonas"},
                 {"uiShowSideBalance"},
                 {"PERSONASEL kind=2 id=102 country=4 branch=2", "BRIGADESEL kind=2 unit=60",
                  "BRIGADECTL type=1 country=4 branch=2"}},
        ChainRow{"overpopulated", 9, 2, false,
                 {"SelectPersona 102", "ResetMissionData", "uiShowSideBalance 4", "jsClient UpdatePersonas"},
                 {"SelectBrigade", "hcSendPersonaSide"},
                 {"PERSONASEL kind=2 id=102 country=4 branch=2"}},
        ChainRow{"personaUnanswered", -1, 2, false,
                 {"SelectPersona 102", "ResetMissionData", "jsClient UpdatePersonas"},
                 {"SelectBrigade", "hcSendPersonaSide", "uiShowSideBalance"},
                 {"PERSONASEL kind=2 id=102 country=4 branch=2"}},
        ChainRow{"brigadeRefused", 2, 4, true,
                 {"SelectPersona 102", "SelectBrigade 60", "hcSendPersonaSide", "jsClient UpdatePersonas"},
                 {"uiShowSideBalance"},
                 {"PERSONASEL kind=2", "BRIGADESEL kind=2 unit=60", "BRIGADECTL type=1 country=4 branch=2"}},
        ChainRow{"brigadeUnanswered", 2, -1, true,
                 {"SelectPersona 102", "SelectBrigade 60", "hcSendPersonaSide", "jsClient UpdatePersonas"},
                 {"uiShowSideBalance"},
                 {"PERSONASEL kind=2", "BRIGADESEL kind=2 unit=60", "BRIGADECTL type=1 country=4 branch=2"}}),
    [](const ::testing::TestParamInfo<ChainRow>& info) { return std::string(info.param.name); });

// A country change that picks a new persona for the player runs up to three waits inside the
// receiver: persona 101's training unit, persona 102, and 102's brigade as the replacement.
class CountryChange : public LobbyHost {
protected:
    void start(GameHost& host)
    {
        // Three units for the scenario: 50 and 70 belong to country 1 and branch 1, 60 to country
        // 4 and branch 2, which is persona 102's side. They have to be registered before the
        // change, which looks up units by id.
        unit(50, 3, 1, 1, false); // the player's brigade
        unit(70, 1, 1, 1, true);  // the training unit of persona 101's country and branch
        unit(60, 3, 4, 2, false); // the replacement
        login(host, true);
        personas();
        // Puts the player in brigade 50 by hand, without a selection through the host. The change
        // of unit 50 then concerns this player, and the peer's log holds no selection requests
        // from the set-up.
        client->_classdata.persona.country = 1;
        client->_classdata.persona.branch = 1;
        client->_classdata.brigade.detail->unitID = 50;
    }
    // The change's time on the transport clock, run 50 times as fast (10 s are 200 ms).
    uint64_t change(uint32_t country)
    {
        netJournalClear();
        platSetClockScale(50);
        nurlUpdateClock64();
        const uint64_t start = nurlClock64;
        // Unit 50 goes over to the given country and 60 is offered as the replacement. The call
        // contains all its waits and returns when the change has been dealt with, so the two clock
        // readings enclose the whole of it.
        client->ProcessUnitCountryChange(HCUnitCountryChange{50, country, 60, 1});
        nurlUpdateClock64();
        const uint64_t waited = nurlClock64 - start;
        platSetClockScale(1);
        return waited;
    }
    static void unit(uint32_t id, int type, int country, int branch, bool training)
    {
        // Makes the helper harmless for an id that is already registered; the unit held then stays
        // as it is.
        if (HCUnit::Lookup(id))
            return;
        const std::string name = "unit" + std::to_string(id);
        auto* u = new HCUnit(id, uint32_t(type), 0, uint32_t(country), uint32_t(branch), 0, 0, 0, name.c_str(), "",
                             0, {}, 0, 0);
        // Set on the unit before it is registered, so the registry never holds it without its
        // final mark.
        u->training = training;
        hcunitRegister(u);
    }
};

TEST_F(CountryChange, AHostThatNeverAnswersHoldsTheClientForOneWait)
{
    GameHost host({"--lobby", "--persona-kind", "-1", "--brigade-kind", "-1"});
    start(host);
    const uint64_t waited = change(4);
    // One full wait lasts 10000 on this clock, so three waits in a row would take about 30000. The
    // range from 10000 to 20000 admits exactly one. It is spent on training unit 70; the persona
    // request that follows is sent but not waited for.
    EXPECT_GE(waited, 10000u);
    EXPECT_LT(waited, 20000u) << "one wait, not one per request";
    EXPECT_EQ(linesWith("SelectBrigadeAndWait 70 1 1"), 1);
    EXPECT_EQ(linesWith("SelectPersona 102"), 1);
    EXPECT_EQ(linesWith("WaitForReply 1 not waited for"), 1);
    // The replacement depends on the new persona being accepted. With no answer to that request,
    // brigade 60 is not taken up.
    EXPECT_EQ(linesWith("clientPrintf Replacement"), 0);
    // The next change on the same connection goes on at once, its requests still sent.
    EXPECT_LT(change(1), 5000u);
    // change() clears the journal, so these counts belong to the second change. Now the brigade
    // word 2 is skipped too, where the first change still waited for it.
    EXPECT_EQ(linesWith("WaitForReply 2 not waited for"), 1);
    EXPECT_EQ(linesWith("WaitForReply 1 not waited for"), 1);
    EXPECT_TRUE(pollUntil([&] { return host.count("PERSONASEL kind=2 id=102") == 2; }))
        << host.count("PERSONASEL");
}

TEST_F(CountryChange, AHostThatAnswersGetsTheReplacementBrigade)
{
    GameHost host({"--lobby"});
    start(host);
    // All requests are answered, so the change takes less than a single time-out even though it
    // runs through all three steps.
    EXPECT_LT(change(4), 10000u);
    EXPECT_EQ(linesWith("not waited for"), 0);
    EXPECT_EQ(linesWith("SelectBrigadeAndWait 70 1 1"), 1);
    EXPECT_EQ(linesWith("clientPrintf Replacement BrigadeID set to: unit60 (60)"), 1);
    EXPECT_EQ(linesWith("SelectBrigadeAndWait 60 1 1"), 1);
    ASSERT_TRUE(host.waitFor("BRIGADESEL kind=2 unit=60"));
    // The brigade belongs to persona 102's side, so the persona request has to reach the host
    // before it. The peer's log gives the order of arrival, which the client's journal could not
    // prove.
    const int persona = peerLine(host, "PERSONASEL kind=2 id=102"), brigade = peerLine(host, "BRIGADESEL kind=2 unit=60");
    EXPECT_TRUE(persona >= 0 && persona < brigade) << persona << " " << brigade;
    EXPECT_EQ(client->FindPersonaSummary(-1, -1)->personaId, 102u);
    EXPECT_EQ(client->_classdata.savedselection.brigade, 60u);
}

TEST_F(LobbyHost, MissionListFullAndQuick)
{
    GameHost host({"--lobby"});
    login(host, false);
    // Set to a nonzero value so that the 0 read after the request must come from the request
    // itself.
    client->_statedata.missionlistupdate = 9;
    ASSERT_GE(client->RequestMissionList(), 0);
    EXPECT_EQ(client->GetMissionListUpdate(), 0u);
    ASSERT_TRUE(pollUntil([&] { return client->GetMissions().size() == 2; }));
    EXPECT_TRUE(client->CanPostMission());
    EXPECT_EQ(client->GetMissions()[0].summary.missionId, 5u);
    EXPECT_EQ(client->GetMissions()[0].summary.poster, pnameEncode("pilot"));
    EXPECT_EQ(client->GetMissions()[0].summary.subtype, -1);
    // Status 9 marks an entry of the list for which no detail has come yet. It becomes 0 once the
    // detail of that mission is received, as the join test shows.
    EXPECT_EQ(client->GetMissions()[0].detailStatus, 9u);
    EXPECT_EQ(linesWith("jsClient onmissionlistchange()"), 1);
    // The quick list changes no missions but still tells the interface.
    ASSERT_GE(client->RequestQuickMissionList(), 0);
    ASSERT_TRUE(host.waitFor("MISSIONLISTREQ kind=3"));
    ASSERT_TRUE(pollUntil([&] { return linesWith("jsClient onmissionlistchange()") == 2; }));
    EXPECT_EQ(client->GetMissions().size(), 2u);
    // A list without its second byte runs nothing; replace empties the list.
    host.command("llist map replace=1 second=0");
    // DONE tells that the peer has carried out the command, not that the client has read the list,
    // so the empty list is polled for separately. The notification count stays at 2 although the
    // missions changed.
    ASSERT_TRUE(host.waitFor("DONE llist"));
    ASSERT_TRUE(pollUntil([&] { return client->GetMissions().empty(); }));
    EXPECT_EQ(linesWith("jsClient onmissionlistchange()"), 2);
}

TEST_F(LobbyHost, DetailForALookupAndForAJoin)
{
    GameHost host({"--lobby"});
    login(host, false);
    ASSERT_GE(client->RequestMissionList(), 0);
    ASSERT_TRUE(pollUntil([&] { return client->GetMissions().size() == 2; }));
    // Cleared so that the later count of 0 for ResetMissionData covers the lookup alone. A lookup
    // must not disturb the mission the player is in.
    netJournalClear();
    EXPECT_EQ(client->LookupMissionDetail(7), 0);
    // The lookup id goes back to 0 when the reply has been stored, so this serves as the wait for
    // the answer. The reply touches neither the current mission nor the entry in the list.
    ASSERT_TRUE(pollUntil([&] { return client->_classdata.lookupmissionid == 0; }));
    EXPECT_EQ(client->GetLookupMission().summary.missionId, 7u);
    EXPECT_STREQ(client->GetLookupMission().description, "Hold the depot");
    EXPECT_EQ(client->GetCurrentMission().summary.missionId, 0u);
    EXPECT_EQ(client->GetMissions()[1].detailStatus, 9u) << "the list is left alone";
    EXPECT_EQ(linesWith("ResetMissionData"), 0);

    // Two empty waypoints, put in so that their disappearance right after the request shows the
    // reset. That happens when the join is requested, before the reply.
    client->_statedata.waypoints.resize(2);
    client->SetReplyPending(0);
    EXPECT_EQ(client->RequestMissionDetail(5, true), 0);
    EXPECT_TRUE(client->GetWaypoints().empty()) << "a join resets the mission data first";
    ASSERT_TRUE(await(0));
    EXPECT_EQ(client->_statedata.replystatus[0], 0);
    EXPECT_EQ(client->GetCurrentMission().summary.missionId, 5u);
    EXPECT_EQ(client->GetCurrentMission().summary.current, 1);
    EXPECT_STREQ(client->GetCurrentMission().description, "Take the bridge");
    // A join writes the detail to both places: the current mission and the matching entry of the
    // list, whose status turns from 9 to 0. The earlier lookup result is left as it was.
    EXPECT_EQ(client->GetMissions()[0].detailStatus, 0u);
    EXPECT_EQ(client->GetMissions()[0].summary.current, 1);
    EXPECT_EQ(client->GetLookupMission().summary.missionId, 7u);
    ASSERT_TRUE(host.waitFor("DETAILREQ action=0 key=5 value=1"));
    // The two requests have the same form and differ in the key and the last value, which is 1 for
    // a join and 0 for a lookup.
    const int look = peerLine(host, "DETAILREQ action=0 key=7 value=0"),
              join = peerLine(host, "DETAILREQ action=0 key=5 value=1");
    EXPECT_TRUE(look >= 0 && look < join) << look << " " << join;
}

TEST_F(LobbyHost, PostReplyRunsTheScriptAndAnEditAsksForTheUpdate)
{
    GameHost host({"--lobby"});
    login(host, false);
    // The mission id is left at its default 0, which the host sees as mission=0 for a new post.
    // The description travels with an explicit length, so 2 has to match "Go".
    MissionPostRequest post;
    snprintf(post.description, sizeof post.description, "%s", "Go");
    post.descriptionLength = 2;
    client->SetReplyPending(3);
    ASSERT_GE(client->PostMission(post), 0);
    ASSERT_TRUE(await(3));
    EXPECT_EQ(linesWith("jsClient onmissionpostreply(5,1,0)"), 1);
    EXPECT_EQ(client->GetMissionPostReply().missionId, 5u);
    EXPECT_EQ(client->GetCurrentMission().summary.missionId, 5u);
    ASSERT_TRUE(host.waitFor("POSTREQ mission=0 text=Go"));

    // An edit: the reply of reason 1 sends the update request (posted 1, the id, code 2).
    post.missionId = 5;
    ASSERT_GE(client->PostMission(post), 0);
    ASSERT_TRUE(host.waitFor("UPDATEREQ posted=1 mission=5 code=2"));
    // The edit's reply does not run the script again, so the count stays at the one of the first
    // post.
    EXPECT_EQ(linesWith("onmissionpostreply"), 1);
    const int asked = peerLine(host, "POSTREQ mission=5"), update = peerLine(host, "UPDATEREQ");
    EXPECT_TRUE(asked >= 0 && asked < update);

    // Any other reason: the error line, no script, no update.
    client->SetReplyPending(3);
    host.command("lpost map posted=1 mission=5 reason=2");
    // Waiting for the word makes sure the refused reply has been handled. Only then do the
    // unchanged counts below mean that neither the script nor the update request followed.
    ASSERT_TRUE(await(3));
    EXPECT_EQ(linesWith("onmissionpostreply"), 1);
    EXPECT_EQ(host.count("UPDATEREQ"), 1);
}

TEST_F(LobbyHost, UpdateActionAsksForTheDetailAndWaitsTenSeconds)
{
    GameHost host({"--lobby"});
    login(host, false);
    // Mission 5 is both the current mission and an entry of the list, because the update has to
    // change the type in the two places.
    client->_classdata.selectedmission.summary.missionId = 5;
    MissionDetail listed;
    listed.summary.missionId = 5;
    client->_classdata.missions.push_back(listed);
    Waypoint rally;
    rally.id = 41;
    rally.type = 2;
    client->_statedata.waypoints.push_back(rally);
    PersHUDManager* hud = PersHUDManager::Instance();
    hud->Clear();
    hud->AddObject(std::make_unique<HUDWaypoint>(rally, "rally", 1.5f));
    // With the detail answered.
    host.command("lupdate map mission=5 type=-2");
    ASSERT_TRUE(pollUntil([&] { return linesWith("jsClient onmissionupdateaction(") == 1; }));
    // The answered detail shows in two ways: SetCurrentMission is called and the script argument
    // is 1. In the unanswered case further down there is no such call and the argument is 0.
    expectInOrder({"jsClient SetCurrentMission 5", "chatPrintLocArgs -1 -1", "jsClient onmissionupdateaction(1)"});
    EXPECT_EQ(client->GetCurrentMission().summary.type, uint32_t(-2));
    EXPECT_EQ(client->GetMissions()[0].summary.type, uint32_t(-2));
    EXPECT_EQ(client->_statedata.missionupdate.targetChange, 0) << "stored as 0";
    // The detail is asked for with value 0, so this is a refresh and not a join.
    EXPECT_EQ(host.count("DETAILREQ action=0 key=5 value=0"), 1);
    ASSERT_EQ(hud->Objects().size(), 1u) << "no target object: no HUD change";
    EXPECT_EQ(hud->FindWaypoint("rally")->key, 41u);
    hud->Clear();

    // Unanswered: the reply wait of 10 s (test clock), then the script with 0; a spawned player
    // with the in-game map shown gets it closed and the alert.
    netJournalClear();
    host.command("ldetail map off");
    // The peer has to have turned its answers off before the update is sent; otherwise the detail
    // could still be answered and no wait would take place.
    ASSERT_TRUE(host.waitFor("DONE ldetail"));
    client->spawnstate = 4;
    uiMapSetIngameMapUpStandIn(true);
    uiLocSetStandIn("hud.alerts.mision.alert", "New target:");
    platSetClockScale(50);
    nurlUpdateClock64();
    const uint64_t start = nurlClock64;
    host.command("lupdate map mission=5 type=1");
    ASSERT_TRUE(pollUntil([&] { return linesWith("jsClient onmissionupdateaction(") == 1; }, 20000));
    nurlUpdateClock64();
    const uint64_t waited = nurlClock64 - start;
    platSetClockScale(1);
    EXPECT_GE(waited, 10000u);
    expectInOrder({"uiMapToggleIngameMap", "uiGameEventCall 11 New target:  !!", "jsClient onmissionupdateaction(0)"});
    EXPECT_EQ(linesWith("jsClient SetCurrentMission"), 0);
    EXPECT_FALSE(uiMapIngameMapUp());

    // The host that left the detail unanswered gets no second wait for ten minutes: the next
    // update goes on at once.
    platSetClockScale(50);
    // Same clock scale and same update as before, so the two durations can be compared: at least
    // 10000 for the first and under 5000 for this one.
    nurlUpdateClock64();
    const uint64_t again = nurlClock64;
    host.command("lupdate map mission=5 type=1");
    ASSERT_TRUE(pollUntil([&] { return linesWith("jsClient onmissionupdateaction(") == 2; }, 20000));
    nurlUpdateClock64();
    const uint64_t second = nurlClock64 - again;
    platSetClockScale(1);
    EXPECT_LT(second, 5000u);
    // The host logs the request when it reads it, which may come after the client went on.
    EXPECT_TRUE(pollUntil([&] { return host.count("DETAILREQ action=0 key=5 value=0") == 3; }))
        << "the detail is still asked for";
    uiLocClearStandIns();
}

TEST_F(LobbyHost, RoomListKindsZeroToThree)
{
    GameHost host({"--lobby"});
    login(host, false);
    auto room = [&](const std::string& entries) {
        // The count before the command is the reference, as the journal is not cleared between the
        // steps. One more notification means that the whole record has been applied, however many
        // entries it had.
        const int before = linesWith("jsClient onmissionroomchange()");
        host.command("lroom map " + entries);
        EXPECT_TRUE(pollUntil([&] { return linesWith("jsClient onmissionroomchange()") == before + 1; }));
        std::string keys;
        for (const auto& e : client->GetMissionRoom(false)) {
            if (e.callsign == pnameEncode("ann") && e.serial) {
                EXPECT_EQ(e.weapon.type, 7) << "type, class, category, country";
                EXPECT_EQ(e.weapon.country, 3);
            }
            // Each held entry becomes "callsign:rank:flags:serial", with the callsign cut to its
            // last three digits. The list is taken unsorted, so the text also shows the order in
            // which the entries are held.
            keys += std::to_string(e.callsign % 1000) + ":" + std::to_string(e.rank) + ":" +
                    std::to_string(e.flags) + ":" + std::to_string(e.serial) + " ";
        }
        return keys;
    };
    const std::string ann = std::to_string(pnameEncode("ann") % 1000), bob = std::to_string(pnameEncode("bob") % 1000),
                      cy = std::to_string(pnameEncode("cy") % 1000);
    // Kind 1 adds an entry. The weapon word 0x03010207 is taken apart by bytes: 07 at the bottom
    // is the type and 03 at the top the country. bob has weapon 0, so the serial 9 sent along is
    // held as 0.
    EXPECT_EQ(room("kind=1,callsign=@ann,weapon=0x03010207,serial=9,flags=1,rank=5 "
                   "kind=1,callsign=@bob,weapon=0,serial=9,flags=4,rank=2"),
              ann + ":5:1:9 " + bob + ":2:4:0 ")
        << "no serial without a weapon";
    EXPECT_EQ(room("kind=3,callsign=@cy,rank=1 kind=3,callsign=@bob,flags=16,rank=7"), ann + ":5:1:9 " + bob + ":7:16:0 ")
        << "kind 3 only changes held entries";
    // Kind 2 removes an entry. cy was not held and is skipped without stopping the walk, so ann
    // after it is still removed.
    EXPECT_EQ(room("kind=2,callsign=@cy kind=2,callsign=@ann"), bob + ":7:16:0 ");
    // Entries are applied one after another. Kind 0 empties the list, including the cy added just
    // before it in the same record, and the ann that follows is a fresh entry without her earlier
    // serial.
    EXPECT_EQ(room("kind=1,callsign=@cy,rank=3 kind=0 kind=1,callsign=@ann,rank=4"), ann + ":4:0:0 ");
    EXPECT_EQ(room("kind=5,callsign=@bob"), ann + ":4:0:0 ") << "other kinds are ignored";
    (void)cy;
}

TEST_F(LobbyHost, ResultsKeepThePostAndPromote)
{
    GameHost host({"--lobby"});
    login(host, false);
    personas();
    // Selects persona 102, the second of the account, which is the one a promotion should reach.
    client->_classdata.persona.country = 4;
    client->_classdata.persona.branch = 2;
    netJournalClear();
    host.command("lresults map mission=5 serial=77 promoted=1 rank=6 vp=1234");
    ASSERT_TRUE(pollUntil([&] { return client->GetMissionResults().missionid == 5; }));
    expectInOrder({"clientPrintf pmr", "jsClient UpdatePersonas"});
    const NurlObjectId& kept = client->GetReservedWeapon();
    // The serial becomes the id of the kept post, and the weapon's type word is stored along with
    // it, so the player can go back to the same weapon.
    EXPECT_EQ(kept.id, 77u);
    EXPECT_EQ(kept.tagged.tag, 0x0102);
    EXPECT_EQ(kept.second, 0x03010207u);
    EXPECT_EQ(client->GetPersona().rank, 6);
    EXPECT_EQ(client->FindPersonaSummary(-1, -1)->rank, 6);
    // Persona 101 was not the one promoted and keeps its rank 2, but it receives the new victory
    // points like the rest of the account.
    EXPECT_EQ(client->GetAccount().personas[0].rank, 2);
    EXPECT_EQ(client->GetAccount().personas[0].victoryPoints, 1234u);
    EXPECT_EQ(client->GetMissionResults().hitcount, 1);
    EXPECT_EQ(client->GetMissionResults().kills[0].callsign, pnameEncode("foe"));
    EXPECT_EQ(client->GetMissionResults().hits[0].type.type, 3);
    EXPECT_EQ(client->GetMissionResults().hits[0].type.country, 4);
    EXPECT_EQ(client->GetMissionResults().hits[0].numhit, 2);
    EXPECT_EQ(client->GetMissionResults().pointsnextrank, 30u);
    EXPECT_NE(client->_statedata.missionresultstime, 0u);
    // The reverse case: rank 1 is sent without the promotion mark and is ignored, so 6 stays.
    // Serial 0 means no post is kept, and the 77 from before is cleared.
    host.command("lresults map mission=6 serial=0 promoted=0 rank=1 vp=1");
    ASSERT_TRUE(pollUntil([&] { return client->GetMissionResults().missionid == 6; }));
    EXPECT_EQ(client->GetReservedWeapon().id, 0u);
    EXPECT_EQ(client->GetPersona().rank, 6) << "no promotion";
}

TEST_F(LobbyHost, WeaponListForThePlace)
{
    GameHost host({"--lobby"});
    login(host, false);
    NurlTaggedId place;
    place.tag = 0x0102;
    place.a = 5;
    place.b = -6;
    // A count the host does not send, so the 2 found later must have come from the reply. The
    // negative b above checks that the coordinate keeps its sign on the way to the host.
    client->_statedata.weaponlist.count = 77;
    ASSERT_GE(client->RequestWeaponList(place, 1, 0), 0);
    ASSERT_TRUE(host.waitFor("WEPLISTREQ tag=0x102 x=5 y=-6 first=1 second=0"));
    ASSERT_TRUE(pollUntil([&] { return linesWith("jsClient onweaponlist()") == 1; }));
    expectInOrder({"jsClient UpdateWeaponList", "jsClient onweaponlist()"});
    const ClientWeaponList& w = client->GetClientWeaponList();
    // An assertion and not an expectation, because the checks below index the first two entries.
    ASSERT_EQ(w.count, 2);
    EXPECT_EQ(w.place.tag, 0x0102);
    EXPECT_EQ(w.vehicleTypes[0].type, 7);
    EXPECT_EQ(w.vehicleTypes[0].country, 3);
    EXPECT_EQ(w.counters[0].capacity, 999);
    EXPECT_EQ(w.counters[0].victoryCost, 1500u);
    EXPECT_EQ(w.counters[0].spawnState, 3);
    EXPECT_EQ(w.counters[0].sideLocked, 1);
    EXPECT_EQ(w.vehicleTypes[1].type, 8);
    EXPECT_EQ(w.minimumRanks[1], 5);
    EXPECT_EQ(w.last, 0xBEEF);
}

TEST_F(LobbyHost, InstanceSelection)
{
    GameHost host({"--lobby"});
    login(host, false);
    EXPECT_TRUE(client->SelectInstance(2, 99, true, false));
    ASSERT_TRUE(host.waitFor("INSTSEL category=2 type=0 owner=0 id=99"));
    EXPECT_EQ(client->GetInstance().category, 2);
    EXPECT_EQ(client->GetInstance().id, 99u);
    // The third argument being true has the accepted instance saved. In the refused case below the
    // same argument leaves the saved category at its initial 1.
    EXPECT_EQ(client->_classdata.savedselection.category, 2u);
    expectInOrder({"SelectInstance 2 99", "jsClient SetInstanceId 1", "ResetMissionData"});
    // The same pair again: nothing sent; with force it is asked again.
    EXPECT_TRUE(client->SelectInstance(2, 99, false, false));
    EXPECT_TRUE(client->SelectInstance(2, 99, false, true));
    ASSERT_TRUE(host.waitFor("INSTSEL category=2"));
    // Three calls have been made but two requests arrived, which shows that the unforced repeat
    // returned true without asking the host.
    EXPECT_EQ(host.count("INSTSEL"), 2);
    // The default instance and the saved persona (none saved: nothing more to do).
    EXPECT_TRUE(client->RestoreSelection(false));
    ASSERT_TRUE(host.waitFor("INSTSEL category=1 type=0 owner=0 id=0"));
    // Restoring goes back to category 1 with id 0. No persona had been saved, so no persona
    // request follows.
    EXPECT_EQ(client->GetInstance().category, 1);
    EXPECT_EQ(host.count("PERSONASEL"), 0);
}

TEST_F(LobbyHost, RefusedInstanceWaitsAndFails)
{
    GameHost host({"--lobby", "--instance-result", "0"});
    login(host, false);
    // The refusal brings no usable answer and the call sits out its wait. The faster clock
    // shortens that, and it goes back to 1 before the real waiting on the peer below.
    platSetClockScale(50);
    EXPECT_FALSE(client->SelectInstance(2, 99, true, false));
    EXPECT_TRUE(client->RestoreSelection(true)) << "nothing restorable counts as done";
    platSetClockScale(1);
    // Both asks reach the host; the second needn't have before the call returns (its wait may
    // not block after the first went unanswered).
    ASSERT_TRUE(host.waitFor("INSTSEL"));
    ASSERT_TRUE(host.waitFor("INSTSEL"));
    EXPECT_EQ(host.count("INSTSEL"), 2);
    EXPECT_EQ(client->_classdata.savedselection.category, 1u);
}

TEST_F(LobbyHost, ExitChatAndPlayerExit)
{
    GameHost host({"--lobby"});
    login(host, true);
    client->_classdata.selectedmission.summary.missionId = 5;
    client->_classdata.selectedmission.summary.current = 1;
    client->_classdata.reservedweapon.id = 9;
    client->_statedata.waypoints.resize(3);
    client->_statedata.selectedwaypoint = 4;
    ASSERT_GE(client->ExitMission(false), 0);
    ASSERT_TRUE(host.waitFor("MISSIONEXIT mission=0"));
    // Leaving clears the kept weapon, the current mark, the waypoints and the selected one at
    // once. The mission's id survives, which is why the second exit can still name mission 5.
    EXPECT_EQ(client->GetReservedWeapon().id, 0u);
    EXPECT_EQ(client->GetCurrentMission().summary.current, 0);
    EXPECT_TRUE(client->GetWaypoints().empty());
    EXPECT_EQ(client->GetSelectedWaypointId(), 0u);
    // The argument chooses what the host is told: false sent mission 0 above, and true sends the
    // id of the selected mission.
    ASSERT_GE(client->ExitMission(true), 0);
    ASSERT_TRUE(host.waitFor("MISSIONEXIT mission=5"));

    ASSERT_GE(client->SendChat(3, "hi"), 0);
    ASSERT_TRUE(host.waitFor("CHATMSG channel=3 "));
    // The flag mode adds 64 to the channel number, so channel 3 goes out as 67.
    client->SetChatFlagMode(true);
    ASSERT_GE(client->SendChat(3, "hi"), 0);
    ASSERT_TRUE(host.waitFor("CHATMSG channel=67 "));

    // No cell host: nothing sent, the crew post forgotten all the same.
    client->_classdata.crewvehicle = 0x77;
    const uint64_t data = 0x1234;
    // The negative result tells that nothing could be sent, since the login made no cell
    // connection. The client's own state is cleared even so: the crew vehicle and the spawn state
    // are both 0 afterwards.
    EXPECT_LT(client->SendPlayerExit(2, data), 0);
    EXPECT_EQ(client->GetCrewVehicle(), 0u);
    expectInOrder({"clientPrintf spe", "clientPrintf pEx/no cell"});
    EXPECT_EQ(client->spawnstate, 0);
}

} // namespace
