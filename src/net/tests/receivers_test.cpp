// The message receivers of the lobby, mission, instance, spawn and vehicle classes, run through
// the transport's receive path on the independent writer's vectors: each reaches its client
// operation with what the writer put there, and every truncation of a payload is refused
// before any operation sees it.
#include "veh/veh.h"
#include "../../../tests/fakes/player_vehicle.h"
#include "gamehost_fixture.h"
#include "hud/pers.h"
#include "net/client.h"
#include "net/comm.h"
#include "net/dispatch.h"
#include "net/lobby.h"
#include "net/mission.h"
#include "net/netjournal.h"
#include "net/netprefs.h"
#include "net/spawn.h"
#include "wirevectors.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
// The attribute sits on a separate declaration because GCC does not accept it on a function
// definition. It lets the compiler check the arguments against the format, counting the format as
// the first parameter.
std::string format(const char* f, ...)
{
    char text[256];
    va_list args;
    va_start(args, f);
    // vsnprintf cuts the text at 255 characters and still terminates it, so a long field shortens
    // the recorded line and does not overrun the array.
    vsnprintf(text, sizeof text, f, args);
    va_end(args);
    return text;
}

// Each operation reached leaves one line: its name and the fields that show the record read.
class RecordingClient : public vy7::Client {
public:
    // Kept in order of arrival, since a world update makes several calls and the tests compare the
    // whole sequence.
    std::vector<std::string> calls;
    void add(const std::string& s) { calls.push_back(s); }

    void ProcessPlayerMetaData(const PlayerMetaDataCollection& r) override
    {
        // The first entry is looked at only when the count is not zero; an empty collection logs 0
        // as the player.
        add(format("PlayerMetaData %u %u %u", r.count, r.complete, r.count ? r.entries[0].playerId : 0));
    }
    void ProcessPersonaList(const PersonaList& r) override
    {
        // Logs the last persona, not the first, so the line also shows that the reader got through
        // the whole list. For a count of 12 it looks at index 11.
        add(format("PersonaList %u %u", r.personaCount, r.personaCount ? r.personas[r.personaCount - 1].personaId : 0));
    }
    void ProcessPersonaSelect(const PersonaSelect& r) override { add(format("PersonaSelect %u %u", r.kind, r.personaId)); }
    void ProcessBrigadeSummaries(const BrigadeSummaryCollection& r) override
    {
        // With the # flag, printf writes 0x before nonzero values only, so an empty collection
        // ends in a plain 0 in the expected text.
        add(format("BrigadeSummaries %u %u %#x", r.count, r.lastBlock, r.count ? r.entries[0].unitID : 0));
    }
    void ProcessBrigadeSelection(const BrigadeSelection& r) override
    {
        // An empty motto leaves a trailing blank in the line, which is why one expected text in
        // the table ends with a space.
        add(format("BrigadeSelection %u %#x %s", r.kind, r.detail->unitID, r.detail->motto));
    }
    void ProcessMissionList(const MissionListRecord& r) override
    {
        // The last mission again stands for the whole list: 38 missions put index 37 on the line,
        // with the id 1037.
        add(format("MissionList %u %u %u %u", r.kind, r.missionCount, r.replace,
                   r.missionCount ? r.missions[r.missionCount - 1].missionId : 0));
    }
    void ProcessMissionPostReply(const MissionPostReply& r) override
    {
        add(format("MissionPostReply %d %u", r.posted, r.missionId));
    }
    void ProcessMissionUpdateAction(const MissionUpdateAction& r) override
    {
        add(format("MissionUpdateAction %u %s", r.missionId, r.name));
    }
    // Unlike its neighbours, this operation is handed the action itself and not a finished record,
    // so the recorder has to unpack the list (0 means read) before it can log anything.
    void ProcessClientWeaponList(ACTION_OBJECT* a) override
    {
        auto list = std::make_unique<ClientWeaponList>();
        list->pack(0, a);
        add(format("ClientWeaponList %u %u %#x", list->kind, list->count, list->last));
    }
    void ProcessMissionResults(const MissionResults& r) override
    {
        add(format("MissionResults %u %u %u", r.missionid, r.numhits, r.numkills));
    }
    void ProcessMissionRoomList(const MissionRoomList& r) override { add(format("MissionRoomList %u", r.count)); }
    void ProcessMissionLaunchUpdate(const MissionLaunchUpdate& r) override
    {
        add(format("MissionLaunchUpdate %u %u", r.missionId, r.state));
    }
    void ProcessMissionDetail(const MissionDetail& r) override
    {
        add(format("MissionDetail %u %u", r.detailStatus, r.summary.missionId));
    }
    void ProcessMissionListUpdate(uint32_t key) override { add(format("MissionListUpdate %#x", key)); }
    void ProcessInstanceList(const Instance::Listing* l) override
    {
        // A listing that could not be read arrives as a null pointer, which gets a text of its
        // own. The truncation test relies on that text.
        add(l ? format("InstanceList %#x", l->requestID) : std::string("InstanceList null"));
    }
    void ProcessInstanceReply(const Instance::KeyedReply& r) override
    {
        add(format("InstanceReply %u %u", r.result, r.key.category));
    }
    void ProcessPostAccept(const FEPostAccept& r) override { add(format("PostAccept %u %d", r.object.id, r.value)); }
    void ProcessPostDeny(const FEPostDeny& r) override { add(format("PostDeny %u", r.value)); }
    void ProcessCrewPostExpired(const FEObjectRecord& r) override { add(format("CrewPostExpired %u", r.object.id)); }
    void ProcessCrewList(const FEPostListResponse& r) override
    {
        add(format("CrewList %d %zu", r.count, r.entries.size()));
    }
    void ProcessCrewJoinAccept(const FEJoinAccept& r) override { add(format("CrewJoinAccept %u %u", r.first, r.last)); }
    void ProcessCrewJoinDeny(uint32_t value) override { add(format("CrewJoinDeny %#x", value)); }
    void ProcessCrewRequest(const FEJoinPermRequest& r) override { add(format("CrewRequest %u", r.playerId)); }
    void ProcessSpawnNotify(const FESpawnNotify& r) override
    {
        add(format("SpawnNotify %u %u %d", r.positionPresent, r.loadoutNumber, r.value));
    }
    void ProcessCrewBailed(const FETwoValues& r) override { add(format("CrewBailed %u", r.second)); }
    void ProcessBalanceStates(const FEBalanceStates& r) override
    {
        // The four states are printed without separators, so 1234 in the table means states 1, 2,
        // 3 and 4.
        add(format("BalanceStates %u%u%u%u", r.states[0], r.states[1], r.states[2], r.states[3]));
    }
    // Full copies for the tests that need more than the log line shows. Clearing calls does not
    // clear this list.
    std::vector<VehicleState> states;
    void ProcessVehicleState(const VehicleState& r) override
    {
        states.push_back(r);
        add(format("VehicleState %u %d", r.vehicleIndex, r.position[0]));
    }
    void ProcessWorldUpdate(const WorldUpdateHeader& r) override
    {
        add(format("WorldUpdate %u %u", r.vehicleCount, r.world));
    }
    void ProcessVehicleReply(const VehicleReply& r) override { add(format("VehicleReply %u", r.hostIndex)); }
    void ProcessVehicleHit(const VehicleHitMessage& r) override { add(format("VehicleHit %u", r.count)); }
    void ProcessPlayerExit(uint32_t code) override { add(format("PlayerExit %u", code)); }
    // The cast matches %llu on platforms where uint64_t is unsigned long and not unsigned long
    // long.
    void ProcessVehicleRemoval(uint64_t key) override { add(format("VehicleRemoval %llu", (unsigned long long)key)); }
    void ProcessGameTimeUpdate(const GameTimeUpdate& r) override { add(format("GameTime %u", r.time)); }
    void ProcessCaptureState(const CaptureState& r) override
    {
        add(format("CaptureState %u %#x %d", r.stage, r.value, r.rate));
    }
    void ProcessStratOwnership(const Strat::EventPacket& r) override { add(format("StratOwnership %u", r.count)); }
};

class Receivers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The network starts once per process. Later tests call this again and get true at once.
        ASSERT_TRUE(clientNetworkStart());
        t = nurlListenOn(0x7F000001, 0, nullptr, 30000, PROTOCOL_TCP, nullptr);
        ASSERT_GE(t, 0);
        // The receivers find their client through the endpoint's owner, so this links the recorder
        // to the payloads delivered on t.
        nurlSetEndpointOwner(t, &client);
        // The journal and the delay statistics outlive a single test, and several tests check
        // exact counts in them.
        netJournalClear();
        commResetDelayStats();
    }
    // The recorder is a member of the fixture and is destroyed after this, so the endpoint must
    // let go of its pointer first.
    void TearDown() override { nurlSetEndpointOwner(t, nullptr); }

    // Runs the registered receiver of (x, y) on a heap copy of exactly the bytes.
    int deliver(int x, int y, std::vector<uint8_t> bytes)
    {
        // Returns what the receiver returns: the number of bits read, or a negative error. The
        // payload comes in by value, so the receiver works on a private copy and the shared
        // vectors stay unchanged.
        NURL_CALLBACK* cb = nurlFindCallback(uint8_t(x), uint8_t(y));
        // An EXPECT only records the failure and carries on, so the explicit return below is what
        // keeps a missing receiver from being called.
        EXPECT_TRUE(cb && cb->receiver) << x << "/" << y;
        if (!cb || !cb->receiver)
            return -1;
        // Drops spare capacity, so reading past a truncated payload leaves the heap block and a
        // memory checker can report it.
        bytes.shrink_to_fit();
        // data() of an empty vector may be null. The spare byte gives a valid pointer with size 0,
        // so the receiver is tested on the length and not on a null buffer.
        uint8_t spare = 0;
        return nurlRunCallback(nurlEndpointByIndex(t), cb, bytes.empty() ? &spare : bytes.data(), int32_t(bytes.size()));
    }
    static const wirevec::Vector& vec(const std::string& name)
    {
        auto it = wirevec::all().find(name);
        // Reports an unknown name in the test output; the empty vector returned below then lets
        // the test go on without touching end().
        EXPECT_NE(it, wirevec::all().end()) << name;
        static const wirevec::Vector none;
        return it == wirevec::all().end() ? none : it->second;
    }

    RecordingClient client;
    int t = -1;
};

// One payload and its expected effect: the class and method numbers, the name of the writer's
// vector, and the lines the recorder should hold afterwards.
struct Row {
    int x, y;
    const char* vector;
    std::vector<std::string> calls; // what the client sees, in order
};

// A payload can cause several calls: world_update gives one line per vehicle before the line for
// its header, and remove_list one per key. Some rows pin a limit on the count: room_list_80 is
// expected to report 63 and weapon_list_258 to report 256. The same vector may serve two methods,
// as keyed_reply does.
const Row kRows[] = {
    {208, 1, "player_list_two", {"PlayerMetaData 2 1 42"}},
    {208, 1, "player_list_empty", {"PlayerMetaData 0 1 0"}},
    {208, 2, "persona_list", {"PersonaList 2 101"}},
    {208, 2, "persona_list_over", {"PersonaList 12 211"}},
    {208, 3, "persona_select_kind1", {"PersonaSelect 1 100"}},
    {208, 3, "persona_select_kind2", {"PersonaSelect 2 100"}},
    {208, 4, "brigade_list_one", {"BrigadeSummaries 1 1 0x321"}},
    {208, 4, "brigade_list_empty", {"BrigadeSummaries 0 1 0"}},
    {208, 5, "brigade_select_kind4", {"BrigadeSelection 4 0x321 "}},
    {208, 5, "brigade_select_query", {"BrigadeSelection 1 0x321 Forward"}},
    {208, 6, "mission_list_full", {"MissionList 0 1 0 500"}},
    {208, 6, "mission_list_quick", {"MissionList 3 0 1 0"}},
    {208, 6, "mission_list_over", {"MissionList 0 38 1 1037"}},
    {238, 203, "mission_post_reply", {"MissionPostReply -1 500"}},
    {238, 216, "update_action", {"MissionUpdateAction 500 Bridgehead"}},
    {238, 205, "weapon_list", {"ClientWeaponList 2 2 0xbeef"}},
    {238, 205, "weapon_list_kind7", {"ClientWeaponList 7 0 0"}},
    {238, 205, "weapon_list_258", {"ClientWeaponList 1 256 0x1234"}},
    {238, 208, "results", {"MissionResults 500 2 1"}},
    {238, 208, "results_over", {"MissionResults 500 100 0"}},
    {238, 209, "room_list", {"MissionRoomList 2"}},
    {238, 209, "room_list_80", {"MissionRoomList 63"}},
    {238, 210, "launch_update", {"MissionLaunchUpdate 500 1"}},
    {238, 201, "detail_msg", {"MissionDetail 3 500"}},
    {238, 201, "detail_msg_action0", {"MissionDetail 9 0"}},
    {238, 212, "list_update_msg", {"MissionListUpdate 0x55667788"}},
    {209, 1, "listing_empty", {"InstanceList 0x1020304"}},
    {209, 2, "keyed_reply", {"InstanceReply 1 5"}},
    {209, 3, "keyed_reply", {"InstanceReply 1 5"}},
    {227, 201, "post_accept", {"PostAccept 12345 -300"}},
    {227, 202, "post_deny", {"PostDeny 4"}},
    {227, 211, "object_tag0", {"CrewPostExpired 77"}},
    {227, 204, "post_list", {"CrewList 2 2"}},
    {227, 204, "post_list_empty", {"CrewList 0 0"}},
    {227, 204, "post_list_negative", {"CrewList -3 0"}},
    {227, 206, "join_accept", {"CrewJoinAccept 7 8"}},
    {227, 207, "join_deny", {"CrewJoinDeny 0xdead"}},
    {227, 208, "join_perm", {"CrewRequest 4242"}},
    {227, 215, "spawn_notify", {"SpawnNotify 1 2 -9"}},
    {227, 215, "spawn_notify_nopos", {"SpawnNotify 0 2 -9"}},
    {227, 217, "two_values", {"CrewBailed 9"}},
    {227, 224, "balance_object", {"BalanceStates 1234"}},
    {140, 22, "world_update", {"VehicleState 77 999", "VehicleState 77 0", "WorldUpdate 2 7"}},
    {140, 20, "veh_reply", {"VehicleReply 3"}},
    {140, 27, "hit_message", {"VehicleHit 2"}},
    {140, 27, "hit_message_16", {"VehicleHit 16"}},
    {140, 32, "player_exit", {"PlayerExit 9"}},
    {140, 33, "remove_list", {"VehicleRemoval 1", "VehicleRemoval 2"}},
    {140, 29, "game_time", {"GameTime 123456"}},
    {140, 133, "capture_state", {"CaptureState 2 0xbeef -5"}},
    {140, 128, "strat_events", {"StratOwnership 3"}},
};

// Which half of each method the client registers: s sends, r receives.
TEST_F(Receivers, ClassesRegisterTheirHalves)
{
    // The letters in halves are compared in both directions, so a handler that is present but not
    // listed fails just like one that is missing.
    struct Method {
        int x, y;
        const char* halves;
    } methods[] = {
        {208, 20, "s"},   {208, 1, "sr"},   {208, 2, "sr"},   {208, 3, "sr"},   {208, 4, "sr"},   {208, 5, "sr"},
        {208, 6, "sr"},   {238, 202, "s"},  {238, 215, "s"},  {238, 211, "s"},  {238, 204, "s"},  {238, 203, "r"},
        {238, 216, "r"},  {238, 205, "r"},  {238, 208, "r"},  {238, 209, "r"},  {238, 210, "r"},  {238, 201, "sr"},
        {238, 212, "r"},  {209, 1, "sr"},   {209, 2, "sr"},   {209, 3, "r"},    {227, 200, "s"},  {227, 201, "r"},
        {227, 202, "r"},  {227, 211, "r"},  {227, 203, "s"},  {227, 204, "r"},  {227, 205, "s"},  {227, 206, "r"},
        {227, 207, "r"},  {227, 208, "r"},  {227, 210, "s"},  {227, 209, "s"},  {227, 212, "s"},  {227, 214, "s"},
        {227, 215, "r"},  {227, 217, "r"},  {227, 220, "s"},  {227, 221, "s"},  {227, 222, "r"},  {227, 223, "s"},
        {227, 224, "r"},  {206, 32, "s"},   {140, 22, "r"},   {140, 20, "r"},   {140, 27, "r"},   {140, 28, "s"},
        {140, 21, "s"},   {140, 26, "s"},   {140, 32, "sr"},  {140, 39, "r"},   {140, 36, "r"},   {140, 37, "r"},
        {140, 33, "r"},   {140, 29, "r"},   {140, 132, "s"},  {140, 133, "r"},  {140, 131, "r"},  {140, 128, "r"},
    };
    for (const Method& m : methods) {
        NURL_CALLBACK* cb = nurlFindCallback(uint8_t(m.x), uint8_t(m.y));
        // An ASSERT, because the next lines dereference the pointer.
        ASSERT_NE(cb, nullptr) << m.x << "/" << m.y;
        // strchr returns null when the letter is absent, so for "s" the packer must be set and the
        // receiver must be null.
        EXPECT_EQ(bool(cb->sendPacker), std::strchr(m.halves, 's') != nullptr) << m.x << "/" << m.y;
        EXPECT_EQ(bool(cb->receiver), std::strchr(m.halves, 'r') != nullptr) << m.x << "/" << m.y;
    }
}

TEST_F(Receivers, EachReachesItsOperationAndRefusesEveryTruncation)
{
    for (const Row& row : kRows) {
        const wirevec::Vector& v = vec(row.vector);
        client.calls.clear();
        // The whole payload must be consumed to the exact bit. That number can be smaller than
        // eight times the byte count when the last byte is only partly used.
        EXPECT_EQ(deliver(row.x, row.y, v.bytes), v.bits) << row.vector;
        EXPECT_EQ(client.calls, row.calls) << row.vector;
        // Tries every shorter length in whole bytes, the empty payload included: a vector of 10
        // bytes is cut to 0, 1, 2 and so on up to 9.
        for (size_t n = 0; n < v.bytes.size(); ++n) {
            client.calls.clear();
            std::vector<uint8_t> cut(v.bytes.begin(), v.bytes.begin() + long(n));
            EXPECT_LT(deliver(row.x, row.y, cut), 0) << row.vector << " cut to " << n;
            // The instance listing is the one exception to silence, since its failure is reported
            // to the client as a null listing. Any other recorded call means that a partial record
            // got through.
            for (const std::string& call : client.calls)
                EXPECT_EQ(call, "InstanceList null") << row.vector << " cut to " << n;
        }
    }
}

TEST_F(Receivers, WithoutAClientTheRecordIsDropped)
{
    // The recorder still exists but is no longer attached, so a receiver has no client to find
    // through this endpoint.
    nurlSetEndpointOwner(t, nullptr);
    for (const Row& row : kRows) {
        if (row.x == 140 && (row.y == 29 || row.y == 133 || row.y == 128))
            continue; // world-wide notices go to the game client
        const wirevec::Vector& v = vec(row.vector);
        // The result is the same as with a client: the record is still read to its end and only
        // the call is left out.
        EXPECT_EQ(deliver(row.x, row.y, v.bytes), v.bits) << row.vector;
    }
    EXPECT_TRUE(client.calls.empty());
    // netJournalCount matches the beginning of a line, hence the full prefix with the endpoint
    // number. The counts follow the table: one post_accept row, two spawn_notify rows and one
    // player_exit row with code 9, so adding a row for these methods changes them.
    EXPECT_EQ(netJournalCount("clientPrintf t:" + std::to_string(t) + " pAcc/no client"), 1);
    EXPECT_EQ(netJournalCount("clientPrintf t:" + std::to_string(t) + " sNot/no client"), 2);
    EXPECT_EQ(netJournalCount("clientPrintf t:" + std::to_string(t) + " ec:9 fce/no client"), 1);
}

TEST_F(Receivers, FailedActionsAndResultsOtherThanOneStopShort)
{
    // This vector carries an action that failed, and the receiver answers with an error although
    // the payload is complete.
    EXPECT_EQ(deliver(238, 201, vec("detail_msg_failed").bytes), -NURL_EINVAL);
    std::vector<uint8_t> refused = vec("keyed_reply").bytes;
    // The result sits in the first byte. With 0 in place of 1 the reply is still read in full and
    // returns its normal bit count, but the client must not hear of it.
    refused[0] = 0; // result 0
    EXPECT_EQ(deliver(209, 2, refused), vec("keyed_reply").bits);
    EXPECT_TRUE(client.calls.empty());
    // A failed listing reaches the client as none and keeps the last good one.
    EXPECT_EQ(deliver(209, 1, vec("listing_empty").bytes), 80);
    EXPECT_LT(deliver(209, 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 5}), 0); // status 1, no count
    // The two refused payloads above left no line, so the list starts with the good listing.
    EXPECT_EQ(client.calls, (std::vector<std::string>{"InstanceList 0x1020304", "InstanceList null"}));
    // The failed listing must not replace the stored one, so the request id of the good listing is
    // still there.
    EXPECT_EQ(instanceLastListing().requestID, 0x01020304u);
}

TEST_F(Receivers, InstanceListingStaleness)
{
    Instance::listRequestCounter = 4;
    Instance::Listing l;
    Instance::ClientListing c;
    // The two kinds differ for ids below the counter. With the counter at 4, a Listing is stale
    // for any id in the table other than 4, while a ClientListing is stale only for ids above it:
    // 3 and 0 are accepted, 5 is not. 0xFFFFFFFF checks that the comparison is unsigned, since as
    // a signed number it would be -1 and lie below 4.
    struct Case {
        uint32_t id;
        bool listing, clientListing;
    } cases[] = {{4, false, false}, {3, true, false}, {0, true, false}, {5, true, true}, {0xFFFFFFFF, true, true}};
    for (const Case& k : cases) {
        l.requestID = c.requestID = k.id;
        EXPECT_EQ(l.isStale(), k.listing) << k.id;
        EXPECT_EQ(c.isStale(), k.clientListing) << k.id;
    }
    // The counter is static and shared, so it is put back for the tests that follow.
    Instance::listRequestCounter = 0;
}

TEST_F(Receivers, SpawnQueueResupplyAndDeathsReachTheirNeighbours)
{
    // These methods do not go through the client object. Their effects are looked for in the
    // journal and in the crew's state, and the recorder must stay empty to the end.
    EXPECT_EQ(deliver(227, 222, vec("two_values").bytes), 64);
    EXPECT_EQ(netJournalCount("uiShowSpawnQueue 3 9"), 1);
    EXPECT_EQ(deliver(140, 36, vec("resupply").bytes), 96);
    EXPECT_EQ(netJournalCount("fpFPSReceiveResupply"), 1);
    // Crew conditions are global, so they are cleared before the kill to make sure the shock seen
    // below comes from this message.
    persResetCrewConditions();
    vehSetBailedOutStandIn(0); // a crew that bailed out takes no kill
    EXPECT_EQ(deliver(140, 131, vec("death_by_building").bytes), 8);
    EXPECT_EQ(persGetCrewCondition(0)->shock, 1.0f) << "the crew is killed";
    persResetCrewConditions();
    // An empty payload has no byte to read and is refused.
    EXPECT_EQ(deliver(140, 131, {}), -NURL_EINVAL);
    // The infantry death is skipped, inside the payload only.
    EXPECT_EQ(deliver(140, 39, vec("inf_death").bytes), 272);
    // The full message is 272 bits, or 34 bytes, so 33 bytes is one short.
    EXPECT_EQ(deliver(140, 39, std::vector<uint8_t>(33)), -NURL_EINVAL);
    // From here the receiver is called directly, without the transport filling in the action, to
    // reach states that deliver cannot set up.
    ACTION_OBJECT a{};
    // The cast is needed because the action's buffer pointer is not const, while the shared vector
    // is.
    a.buffer = vec("inf_death").bytes.empty() ? nullptr : const_cast<uint8_t*>(vec("inf_death").bytes.data());
    a.size = 34;
    EXPECT_EQ(commReceiveInfDeath(&a), -ENURL_CB_REQ_DATA); // no endpoint
    a.endpoint = nurlEndpointByIndex(t);
    // The endpoint and the size are now in order, so the negative offset alone has to cause the
    // refusal.
    a.bitOffset = -22;
    EXPECT_EQ(commReceiveInfDeath(&a), -NURL_EINVAL);
    // MOVE reads nothing without an own vehicle.
    EXPECT_EQ(deliver(140, 37, vec("move").bytes), -NURL_EINVAL);
    // While this object exists there is an own vehicle to move, and the same payload that was
    // refused just above is read in full.
    auto own = std::make_unique<FakePlayerVehicle>(VEH_TYPE_GROUND);
    EXPECT_EQ(deliver(140, 37, vec("move").bytes), 96);
    // Four bytes are far short of the 12 that a whole message takes, so this fails even with a
    // vehicle present.
    EXPECT_LT(deliver(140, 37, {0, 0, 0, 1}), 0);
    own.reset();
    // Exactly one line for three deliveries: neither the one without a vehicle nor the cut one may
    // set a position.
    EXPECT_EQ(netJournalCount("persSetOwnPosition 1000 -2 30"), 1);
    EXPECT_TRUE(client.calls.empty());
}

TEST_F(Receivers, WorldUpdateLimitsApplyNothingWhenRefused)
{
    EXPECT_EQ(deliver(140, 22, vec("world_update_65").bytes), -NURL_EINVAL);
    EXPECT_EQ(netJournalCount("clientPrintf badNV"), 1);
    // Mode 4 allows 48 vehicles while the back channel is down.
    const wirevec::Vector& m4 = vec("world_update_mode4_16");
    EXPECT_EQ(deliver(140, 22, m4.bytes), m4.bits);
    // Sixteen vehicle states and one call for the header make 17.
    EXPECT_EQ(client.calls.size(), 17u);
    EXPECT_EQ(commDelayStats().updateMode, 4);
    EXPECT_EQ(commDelayStats().updateInterval, 100u);
    // A record cut short: nothing reaches the client, the delay ring is untouched.
    client.calls.clear();
    const int before = commDelayStats().ring.count;
    // The payload ends in an 8-byte time stamp, so removing 9 bytes also cuts into the data before
    // it.
    std::vector<uint8_t> cut(m4.bytes.begin(), m4.bytes.end() - 9);
    EXPECT_EQ(deliver(140, 22, cut), -NURL_EINVAL);
    EXPECT_TRUE(client.calls.empty());
    EXPECT_EQ(commDelayStats().ring.count, before);
    // A negative offset on entry is refused, not fatal.
    ACTION_OBJECT a{};
    // No buffer is set, so the offset has to be refused before anything is read.
    a.bitOffset = -1;
    a.t = t;
    EXPECT_EQ(commReceiveWorldUpdate(&a), -NURL_EINVAL);
}

TEST_F(Receivers, WorldUpdateInAModeOutsideTheTableAppliesNothing)
{
    const wirevec::Vector& ok = vec("world_update_mode4_16");
    // A good update comes first, so that mode 4 is on record. The refused one must then leave that
    // mode as it is.
    ASSERT_EQ(deliver(140, 22, ok.bytes), ok.bits);
    client.calls.clear();
    EXPECT_EQ(deliver(140, 22, vec("world_update_mode5").bytes), -NURL_EINVAL);
    EXPECT_EQ(netJournalCount("clientPrintf badNVF"), 1);
    EXPECT_TRUE(client.calls.empty());
    EXPECT_EQ(commDelayStats().updateMode, 4);
}

TEST_F(Receivers, WorldUpdateNamesThePlayersOwnSquadUnderIdentityFlagOne)
{
    // The own squad's name has to be known before delivery, because the first vehicle's record
    // does not carry one and is filled in from here.
    client.GetSquad().squad.shortName = 0x5151;
    const wirevec::Vector& v = vec("world_update_squads");
    ASSERT_EQ(deliver(140, 22, v.bytes), v.bits);
    // An ASSERT, since both elements are indexed below.
    ASSERT_EQ(client.states.size(), 2u);
    EXPECT_EQ(client.states[0].squadName, 0x5151u); // flag 0x1, nothing sent: the own squad
    EXPECT_EQ(client.states[1].squadName, 0x4242u); // another squad, as received
    for (const VehicleState& s : client.states) {
        EXPECT_EQ(s.country, 3);
        EXPECT_EQ(s.side, 1);
    }
}

TEST_F(Receivers, DelayRingOverHundredTwentyOneUpdates)
{
    std::vector<uint8_t> bytes = vec("world_update").bytes;
    // Overwrites the stamp in the last eight bytes and returns a copy. The rest of the payload
    // stays the same, so the updates differ only in their delay.
    auto stampAt = [&](uint64_t stamp) {
        std::memcpy(bytes.data() + bytes.size() - 8, &stamp, 8);
        return bytes;
    };
    nurlUpdateClock64();
    // The first sample is about half the clock. A clock of at least 5 makes that at least 2, which
    // sets it apart from the samples of 1 that follow.
    ASSERT_GT(nurlClock64, 4u);
    EXPECT_GT(deliver(140, 22, stampAt(0)), 0); // a delay of about half the clock
    const uint32_t first = commDelayStats().ring.last;
    EXPECT_GE(first, 2u);
    // With the first update this makes 120 samples, the full ring.
    for (int i = 0; i < 119; ++i)
        EXPECT_GT(deliver(140, 22, stampAt(UINT64_MAX)), 0); // after the clock: 1
    EXPECT_EQ(commDelayStats().ring.count, 120);
    // One sample of first and 119 samples of 1, divided as integers: if first were 1001, the
    // average would be (1001 + 119) / 120 = 9.
    EXPECT_EQ(commDelayStats().ring.average, (first + 119) / 120);
    EXPECT_GT(deliver(140, 22, stampAt(UINT64_MAX)), 0); // the 121st drops the first
    EXPECT_EQ(commDelayStats().ring.count, 120);
    EXPECT_EQ(commDelayStats().ring.last, 1u);
    // Only samples of 1 are left, so the average falls to exactly 1. If the first sample still
    // counted towards the sum, a large value would show here.
    EXPECT_EQ(commDelayStats().ring.average, 1u);
}

TEST_F(Receivers, StratEventsAboveTheRoomApplyNothing)
{
    EXPECT_EQ(deliver(140, 128, vec("strat_events_376").bytes), -NURL_EINVAL);
    EXPECT_TRUE(client.calls.empty());
}

bool sameState(const VehicleState& a, const VehicleState& b)
{
    // Compares field by field, because a memcmp over the whole struct could also look at padding
    // bytes with no defined value. The arrays are compared as memory. A field added to
    // VehicleState goes unnoticed by the test until it is listed here.
    return a.vehicleIndex == b.vehicleIndex && a.flags == b.flags && a.stamp == b.stamp && a.linkId == b.linkId &&
           a.linkValue == b.linkValue && a.valueA == b.valueA && a.valueB == b.valueB && a.valueC == b.valueC &&
           a.identityFlags == b.identityFlags && a.byteD == b.byteD && a.byteE == b.byteE && a.country == b.country &&
           a.unitId == b.unitId && a.playerName == b.playerName && a.squadName == b.squadName &&
           a.valueF == b.valueF && a.listByte == b.listByte && a.trailer == b.trailer &&
           a.turretMask == b.turretMask && !std::memcmp(a.firing, b.firing, sizeof a.firing) &&
           !std::memcmp(a.position, b.position, sizeof a.position) &&
           !std::memcmp(a.offset, b.offset, sizeof a.offset) && !std::memcmp(a.aux, b.aux, sizeof a.aux) &&
           !std::memcmp(a.turrets, b.turrets, sizeof a.turrets) &&
           !std::memcmp(a.stateBytes, b.stateBytes, sizeof a.stateBytes) &&
           !std::memcmp(a.vehicleType, b.vehicleType, sizeof a.vehicleType);
}

// The long lists read straight from the payload give what the packers give, on the writer's
// vectors and on damaged copies of them.
TEST(FastReads, MatchThePackers)
{
    // A fixed seed makes every run produce the same damage, so a round number in a failure message
    // is enough to reproduce it.
    uint32_t seed = 12345;
    // A linear congruential generator whose unsigned arithmetic wraps by design. The lowest bits
    // of such a generator repeat quickly, so they are shifted out and 24 bits remain.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    // Round 0 returns the bytes untouched. Every third round cuts them to a length from keep up to
    // one less than the full size; with 100 bytes and keep 18 that is 18 to 99. The others flip
    // one to four bits: round 4 flips 1, round 1 flips 2 and round 7 flips 4. The first keep bytes
    // are not touched.
    auto damage = [&](std::vector<uint8_t> bytes, int round, size_t keep) {
        // The size check also prevents a remainder by zero in the lines below.
        if (round == 0 || bytes.size() <= keep)
            return bytes;
        if (round % 3 == 0)
            bytes.resize(keep + next() % (bytes.size() - keep));
        else
            for (int k = 0; k < 1 + round % 4; ++k)
                bytes[keep + next() % (bytes.size() - keep)] ^= uint8_t(1u << (next() % 8));
        return bytes;
    };
    // The writer's three entries, and a long list of mixed entries packed here.
    const std::vector<uint8_t>& events = wirevec::all().at("strat_events").bytes;
    auto many = std::make_unique<Strat::EventPacket>();
    many->count = 200;
    for (uint32_t i = 0; i < many->count; ++i) {
        Strat::EventPacket::Entry& e = many->entries[i];
        e.id = uint16_t(next() & 0x7FFF);
        // Gives multiples of 16 from -8192 to 8176, which fit in int16_t.
        e.cellX = int16_t((int(next() % 1024) - 512) * 16);
        // Entries come in threes that share a cell: 0, 1 and 2 have the same cell, and 3 starts a
        // new one. This puts both repeated and changed cells into the list.
        e.cellY = i % 3 ? many->entries[i ? i - 1 : 0].cellY : int16_t((int(next() % 1024) - 512) * 16);
        if (i % 3 && i)
            e.cellX = many->entries[i - 1].cellX;
        e.country = uint8_t(next() % 16);
        // About half of the values are below 8 and the rest take up to 24 bits, so small and large
        // values are mixed.
        e.value = next() % 2 ? next() % 8 : next() & 0x7FFFFFFF;
    }
    const std::vector<uint8_t> long_ = wirevec::pack([&](ACTION_OBJECT* a) { return many->pack(1, a); }).bytes;
    ASSERT_GT(long_.size(), 400u);
    for (int round = 0; round < 6000; ++round) {
        // Even rounds use the short vector and odd rounds the long list. Halving the round number
        // gives both the same series of damage, so rounds 0 and 1 are the undamaged ones, whose
        // counts are checked below.
        std::vector<uint8_t> bytes = damage(round % 2 ? long_ : events, round / 2, 0);
        bytes.shrink_to_fit();
        uint8_t spare = 0;
        uint8_t* data = bytes.empty() ? &spare : bytes.data();
        NurlBitRegion bound(data, int64_t(bytes.size()) * 8);
        // Both packets are new in each round, so entries left over from an earlier one cannot hide
        // a difference.
        auto fast = std::make_unique<Strat::EventPacket>();
        auto slow = std::make_unique<Strat::EventPacket>();
        ACTION_OBJECT a{};
        a.buffer = data;
        a.size = int32_t(bytes.size());
        // Copied before either read, so both start at the same offset in the same buffer. The size
        // alone decides the path: a real length takes the direct read.
        ACTION_OBJECT b = a;
        b.size = -1; // the packers' path, bounded by the region
        // The results must match in failure too, down to the same error value.
        ASSERT_EQ(fast->pack(0, &a), slow->pack(0, &b)) << round;
        ASSERT_EQ(fast->count, slow->count) << round;
        if (round < 2) {
            ASSERT_EQ(fast->count, round ? 200u : 3u);
        }
        for (uint32_t i = 0; i < fast->count; ++i) {
            const auto &x = fast->entries[i], &y = slow->entries[i];
            ASSERT_TRUE(x.id == y.id && x.cellX == y.cellX && x.cellY == y.cellY && x.country == y.country &&
                        x.wide == y.wide && x.value == y.value)
                << round << " entry " << i;
        }
    }
    std::vector<uint8_t> world = wirevec::all().at("world_update").bytes;
    world[14] = 4; // the highest limit (48 with the back channel down); the header stays whole
    for (int round = 0; round < 3000; ++round) {
        // The first 18 bytes are left alone, so the mode in byte 14 and the count in byte 15 can
        // be read after any damage.
        std::vector<uint8_t> bytes = damage(world, round, 18);
        bytes.shrink_to_fit();
        NurlBitRegion bound(bytes.data(), int64_t(bytes.size()) * 8);
        // The packers write into an array of WORLD_UPDATE_CAPACITY elements, so the count handed
        // to them is held to that size.
        const int count = std::min<int>(bytes[15], WORLD_UPDATE_CAPACITY);
        auto fast = std::make_unique<VehicleState[]>(WORLD_UPDATE_CAPACITY);
        auto slow = std::make_unique<VehicleState[]>(WORLD_UPDATE_CAPACITY);
        WorldUpdateHeader header;
        uint64_t stamp = 0;
        int32_t f = commReadWorldUpdate(bytes.data(), int32_t(bytes.size()), false, &header, fast.get(), &stamp, nullptr);
        // The first twelve bytes hold three 32-bit base coordinates. The fast reader takes them
        // from the payload itself, while the packer for the slots has to be given them.
        int32_t base[3];
        std::memcpy(base, bytes.data(), 12);
        // The slots begin at bit 144, right after the 18 header bytes.
        int32_t s = commPackVehicleSlots(0, bytes.data(), 144, slow.get(), count, base);
        // The slot packer knows nothing of the stamp that follows the slots, so its room is
        // checked here. If the slots end at bit 800, the payload needs 100 + 8 = 108 bytes.
        if (s >= 0 && (s / 8 + 8 > int32_t(bytes.size())))
            s = -NURL_EINVAL; // the stamp does not fit
        if (bytes[15] > WORLD_UPDATE_CAPACITY)
            continue;
        // Only success or failure is compared, not the error value, because the two paths may
        // notice the same damage at different points.
        ASSERT_EQ(f < 0, s < 0) << round;
        if (f < 0)
            continue;
        // The fast reader also consumes the 64-bit stamp, which accounts for the difference.
        ASSERT_EQ(f, s + 64) << round;
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(sameState(fast[i], slow[i])) << round << " record " << i;
    }
}

// Over a real connection: the game host peer sends the writer's vectors and reads what the
// client sends, the vehicle request's machine identifier checked with Python's hmac.
TEST(WireSession, HostSendsVectorsAndChecksTheRequests)
{
    ASSERT_TRUE(clientNetworkStart());
    ASSERT_EQ(clientSetLoginValues(4242, 31415926, 0x01260402), 0);
    // mkstemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/vy7-machine-id-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char id[] = "5f2b9c0d7e8a41b3a6c4d2e1f0a9b8c7\n";
    // Writes the text with its newline but without the terminating zero.
    ASSERT_EQ(write(fd, id, sizeof id - 1), ssize_t(sizeof id - 1));
    close(fd);
    // The client finds the file through this variable and the host gets the same path as an
    // argument, so both work from one identifier.
    setenv("VY7_MACHINE_ID_FILE", path, 1);
    {
        nettest::GameHost host({"--machine-id-file", path, "--machine-app-id", COMM_MACHINE_APP_ID});
        ASSERT_NE(host.map, 0);
        RecordingClient client;
        client.Connect(0x7F000001, host.map, false);
        const int t = clientMapConnection(&client);
        ASSERT_GE(t, 0);
        // The login's own player list request goes out first.
        std::string login;
        // This message has to be taken off first. Otherwise the check of the player list request
        // below would be looking at the login's own message.
        ASSERT_TRUE(host.waitFor("MSG map", &login));
        EXPECT_NE(login.find(" 208 1 "), std::string::npos) << login;

        for (const char* name : {"persona_list", "mission_list_full", "spawn_notify", "world_update"}) {
            // Picks the class and method numbers from the start of the vector's name; whatever
            // matches no prefix is sent as the world update, 140 22.
            host.command(std::string("send map ") +
                         (std::strncmp(name, "persona", 7) == 0 ? "208 2 "
                          : std::strncmp(name, "mission", 7) == 0 ? "208 6 "
                          : std::strncmp(name, "spawn", 5) == 0   ? "227 215 "
                                                                  : "140 22 ") +
                         wirevec::hex(wirevec::all().at(name).bytes));
        }
        // Six calls in all: one each for the personas, the missions and the spawn, and three for
        // the world update with its two vehicles.
        ASSERT_TRUE(nettest::pollUntil([&] { return client.calls.size() >= 6; }));
        EXPECT_EQ(client.calls, (std::vector<std::string>{"PersonaList 2 101", "MissionList 0 1 0 500",
                                                          "SpawnNotify 1 2 -9", "VehicleState 77 999",
                                                          "VehicleState 77 0", "WorldUpdate 2 7"}));

        // The requests go out as the writer lays them out.
        auto players = std::make_unique<PlayerMetaDataCollection>();
        // A sender returns a negative value on failure, so zero or more counts as sent.
        EXPECT_GE(lobbySendPlayerMetaDataRequest(players.get(), t), 0);
        std::string line;
        ASSERT_TRUE(host.waitFor("MSG map", &line));
        EXPECT_NE(line.find(" 208 1 " + wirevec::hex(wirevec::all().at("player_list_request").bytes)), std::string::npos)
            << line;
        auto brigades = std::make_unique<BrigadeSummaryCollection>();
        EXPECT_GE(lobbySendBrigadeSummariesRequest(brigades.get(), t), 0);
        ASSERT_TRUE(host.waitFor("MSG map", &line));
        EXPECT_NE(line.find(" 208 4 " + wirevec::hex(wirevec::all().at("brigade_list_request").bytes)), std::string::npos)
            << line;

        // Every sender, against the writer's vector of the same record.
        auto place = [](uint16_t tag, int16_t a, int16_t b) {
            NurlTaggedId p;
            p.tag = tag;
            p.a = a;
            p.b = b;
            return p;
        };
        // Puts together an object id from its serial, place and type. Some senders below pass an
        // empty NurlTaggedId where the vector has no place.
        auto oid = [&](uint32_t serial, NurlTaggedId p, uint32_t type) {
            NurlObjectId o;
            o.id = serial;
            o.tagged = p;
            o.second = type;
            return o;
        };
        const uint32_t gun = 0x03010207;
        const NurlTaggedId here = place(0x0102, 10, -10);
        const double spot[3] = {1.0, 2.0, -3.5};
        MissionPostRequest post;
        post.origin = place(0x0102, 3, 4);
        // The length counts the five characters of the text without its terminating zero.
        post.descriptionLength = 5;
        std::strcpy(post.description, "Take!");
        post.type = -2;
        post.subtype = 3;
        post.squadId = 88;
        StratEnemySpotted spotted;
        spotted.place = here;
        spotted.object = oid(5, here, gun);
        for (uint32_t i = 0; i < 4; ++i)
            spotted.values[i] = i + 1;
        BuildingHits hits;
        hits.count = 1;
        hits.entries[0].building = here;
        // The negative damage and the all-ones ammoCheck below check the sign and the full 64-bit
        // width on the way out.
        hits.entries[0].damage = -1000;
        hits.entries[0].requested = 2000;
        hits.entries[0].ammoCheck = ~0ull;
        hits.entries[0].count = 3;
        VehicleHitMessage hit;
        hit.vehicleIndex = 11;
        hit.identity = 22;
        hit.count = 2;
        // The numbers sit at the edges of bit widths: 8191 is the largest in 13 bits, 65535 and
        // 65536 lie on either side of 16 bits, and the next entry does the same around 48 bits.
        hit.entries[0] = {5, 1, 8191, 65535, 65536, 1ull << 32};
        hit.entries[1] = {127, 0, 0, 1ull << 48, 0, (1ull << 48) - 1};
        VehicleState own;
        own.vehicleIndex = 77;
        own.flags = VS_POSITION | VS_TURRETS | VS_VALUE_A;
        own.stamp = 123456;
        own.valueA = 0x11223344;
        own.offset[0] = 1000;
        own.offset[1] = -2;
        own.offset[2] = 30;
        // Each cell gets its own value, from 0 to 35 (aux[3][5]), so swapped indices or a wrong
        // order would show up in the bytes.
        for (int g = 0; g < 4; ++g)
            for (int i = 0; i < 6; ++i)
                own.aux[g][i] = uint8_t(g * 10 + i);
        // The mask 0x05 has bits 0 and 2 set, so turrets 0 and 2 are the ones filled in.
        own.turretMask = 0x05;
        for (int i = 0; i < 4; ++i) {
            own.turrets[0][i] = uint8_t(0xA0 + i);
            own.turrets[2][i] = uint8_t(0xC0 + i);
        }
        own.ownValues[0] = 8;
        own.ownValues[1] = 9;
        own.extraValue = 0x1234;
        own.extraFlag = 1;
        // The method text has a blank on both sides and is joined directly to the hex text, so a
        // match fixes the numbers and the place where the payload starts. The lambdas refer to the
        // records above and must run while those exist. The instanceSendSelect row subtracts 1,
        // which turns its 0 into a negative result and so into a failure.
        struct Send {
            const char* vector;
            const char* method;
            std::function<int()> send;
        } sends[] = {
            {"mission_post_req", " 238 202 ", [&] { return missionSendPostRequest(t, &post); }},
            {"weapon_list_req", " 238 204 ", [&] { return missionSendWeaponListRequest(t, place(0x0707, -1, 1), 1, 0); }},
            {"detail_msg_action0", " 238 201 ", [&] { return missionSendDetailRequest(t, 77, false); }},
            {"key_category5", " 209 2 ", [&] { return int(instanceSendSelect(5, 7, 0x1122, 0xAABBCCDD, t)) - 1; }},
            {"post_req", " 227 200 ", [&] { return spawnSendReserve(t, here, gun, 99); }},
            {"object_tag0", " 227 205 ", [&] { return spawnSendCrewJoin(t, oid(77, NurlTaggedId{}, gun)); }},
            {"crew_request", " 227 209 ", [&] { return spawnSendCrewsRequest(t, oid(5, NurlTaggedId{}, gun), 3); }},
            {"object_tag0", " 227 212 ", [&] { return spawnSendReserveCancel(t, oid(77, NurlTaggedId{}, gun)); }},
            {"client_spawn", " 227 214 ", [&] { return mmSendClientSpawn(t, oid(5, here, gun), 1, 3); }},
            {"direct_spawn", " 227 220 ", [&] { return spawnSendSpawnAt(t, gun, spot); }},
            {"direct_spawn_none", " 227 220 ", [&] { return spawnSendSpawnAt(t, gun, nullptr); }},
            {"enemy_spotted", " 206 32 ", [&] { return stratSendEnemySpotted(t, &spotted); }},
            {"player_exit", " 140 32 ", [&] { return commSendPlayerExit(t, 9, here); }},
            {"building_hits", " 140 132 ", [&] { return commSendBuildingHits(t, &hits); }},
            {"hit_message", " 140 26 ", [&] { return commSendClientHit(t, &hit); }},
            {"own_state", " 140 21 ", [&] { return commSendOwnState(t, &own); }},
        };
        for (const Send& s : sends) {
            EXPECT_GE(s.send(), 0) << s.vector;
            // Each message is awaited before the next one is sent, so a wrong payload is reported
            // under its own name.
            ASSERT_TRUE(host.waitFor("MSG map", &line)) << s.vector;
            EXPECT_NE(line.find(s.method + wirevec::hex(wirevec::all().at(s.vector).bytes)), std::string::npos)
                << s.vector << ": " << line;
        }
        for (const char* name : {"marker_report", "marker_report_cut"}) {
            ClientMarkerRecord marker;
            marker.processId = 1234;
            marker.formatA = marker.formatB = 1;
            marker.tag = "RIZI";
            marker.localTimeText = marker.utcTimeText = "2026-12-17 14:26:28.123456 STD";
            marker.localTime = 1797517588;
            marker.clientVersion = "1.38.4.2";
            marker.playerPacked = 0x1122334455;
            marker.loginMode = 1;
            // The two vectors differ in this field alone: the plain case has a short name, the
            // other one 60 letters.
            marker.playerName = std::strcmp(name, "marker_report") == 0 ? "Not Known" : std::string(60, 'N');
            marker.lastActivity = "UI-persona[x]";
            marker.utcTime = -5;
            EXPECT_GE(clientSendMarkerReport(t, marker, "ignored"), 0);
            ASSERT_TRUE(host.waitFor("MSG map", &line));
            EXPECT_NE(line.find(" 208 20 " + wirevec::hex(wirevec::all().at(name).bytes)), std::string::npos)
                << name << ": " << line;
        }
        // One kill credit per own vehicle: the killer in host order, no bit packing.
        EXPECT_GE(commSendKillCredit(t, 5, 0x01020304), 0);
        // The second credit for vehicle 5 returns 0 and sends nothing; the host's next message
        // after the first is the one for vehicle 6.
        EXPECT_EQ(commSendKillCredit(t, 5, 0x01020304), 0);
        EXPECT_GE(commSendKillCredit(t, 6, 0x0A0B0C0D), 0);
        ASSERT_TRUE(host.waitFor("MSG map", &line));
        // On a little-endian machine the killer 0x01020304 is stored as the bytes 04 03 02 01,
        // which is what the host prints.
        EXPECT_NE(line.find(" 140 35 04030201"), std::string::npos) << line;
        ASSERT_TRUE(host.waitFor("MSG map", &line));
        EXPECT_NE(line.find(" 140 35 0d0c0b0a"), std::string::npos) << line;
        BrigadeSelection none;
        EXPECT_EQ(none.send(t), -NURL_EINVAL); // kind 0: nothing sent
        // An endpoint number of -1 is refused before anything is sent.
        EXPECT_EQ(commSendPlayerExit(-1, 9, here), -NURL_EINVAL);

        VehicleRequest request;
        request.optionalLoadout = 4;
        EXPECT_GE(commSendVehicleRequest(t, &request), 0);
        ASSERT_TRUE(host.waitFor("VEHREQ", &line));
        // The host works out the keyed hash from its own copy of the identifier and reports
        // whether it agrees, and also that the plain identifier does not appear in the request.
        EXPECT_NE(line.find("hmac=ok raw=absent"), std::string::npos) << line;
        EXPECT_NE(line.find("loadout=4"), std::string::npos) << line;
        client.Quit();
    }
    // Done after the inner block, when the host and the client that use the file are gone.
    unlink(path);
    unsetenv("VY7_MACHINE_ID_FILE");
}

} // namespace
