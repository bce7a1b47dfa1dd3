// The squad pages' objects (squad, its member entries), the notice veto, the recruiter join and
// the client object's message-of-the-day, nomination, instance and voice functions, called from
// script. What they send is compared with bits built here from the message layouts.
#include "ui/jsclient.h"
#include "ui/jsclient_squad.h"
#include "ui/jsgame.h"
#include "ui/jsrecords.h"
#include "ui/ui_local.h"

#include "app/rnmain.h"
#include "app/sdm.h"
#include "core/appdirs.h"
#include "core/hostinfo.h"
#include "core/pname.h"
#include "net/client.h"
#include "net/netjournal.h"
#include "net/vy7client.h"
#include "nurl/nurl.h"
#include "platform/plat_time.h"
#include "trel/message.h"
#include "ui/hccommand.h"
#include "ui/hcunit.h"
#include "ui/jsworld.h"
#include "ui/squad.h"
#include "../../hud/tests/recording_voice.h"
#include "net/strat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// MSB-first bit writer after the message layouts.
struct Bits {
    // Filled from the top bit of each byte. The unused low bits of the last byte stay 0, and count
    // tells how many bits are real.
    std::vector<uint8_t> bytes;
    int32_t count = 0;
    // Writes the low width bits of value, highest first, and returns itself for chaining. put(5,
    // 3) on an empty writer gives the bits 101, so one byte 0xA0 and a count of 3.
    Bits& put(uint64_t value, int width)
    {
        for (int i = width - 1; i >= 0; --i) {
            // A new zero byte is added only at a byte boundary, so there is a last byte to set the
            // bit in.
            if (count % 8 == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= uint8_t(0x80 >> (count % 8));
            ++count;
        }
        return *this;
    }
    // A text: its length in 8 bits when the field holds at most 255 bytes, else 16, then the bytes.
    Bits& text(const std::string& s, int maximum)
    {
        // The field's maximum decides the width, not the text itself: "Eichen" in a field of 400
        // still gets a 16-bit length.
        put(s.size(), maximum <= 255 ? 8 : 16);
        for (unsigned char ch : s)
            put(ch, 8);
        return *this;
    }
};

// One message as handed to the transport: t is the connection number, and bits the exact length,
// which the byte count alone wouldn't show.
struct Sent {
    int t;
    uint8_t cls, method;
    std::vector<uint8_t> bytes;
    int32_t bits;
};
std::vector<Sent> g_sent;
// What captureSend returns to the sender. The message is recorded either way, so a refused send
// can still be looked at.
int g_sendResult = 0;

int captureSend(int t, uint8_t cls, uint8_t method, const std::vector<uint8_t>& bytes, int32_t bits)
{
    g_sent.push_back({t, cls, method, bytes, bits});
    return g_sendResult;
}

// Accepts the login. The connection numbers come from the arguments of clientSetLoginHook, not
// from here.
int fakeLogin(uint32_t, uint32_t, uint32_t, uint32_t, uint16_t) { return 0; }

// Copies of the commands, so they can be read after the object that sent them has gone.
std::vector<HCCommand> g_commands;
int captureCommand(int, const HCCommand& record)
{
    g_commands.push_back(record);
    return 0;
}

// Builds a squad entry as the chat side would deliver it: flagA says whether the person is online
// and v holds the squad rank.
Chat::Who member(const char* name, bool online, uint8_t squadRank)
{
    Chat::Who w;
    w.name = pnameEncode(name);
    w.flagA = online ? 1 : 0;
    w.flagB = 1;
    w.v = squadRank;
    return w;
}

// Runs the script objects against the one shared GameClient with the network cut off: messages
// land in g_sent and commands in g_commands. Names that scripts use are put in by define and
// scripts run through eval.
class SquadObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        game = jsGameCreate();
        ASSERT_NE(game, nullptr);
        uiState().game = game;
        gc = GameClient::instance();
        // The client outlives the tests, so its data is reset by assigning fresh structures. The
        // host pointers and the instance number are taken out first and put back after, or the
        // reset would lose them.
        vy7::HostState* hosts[3] = {gc->_classdata.hosts[0], gc->_classdata.hosts[1], gc->_classdata.hosts[2]};
        const uint32_t instance = gc->_statedata.instanceNumber;
        gc->_classdata = vy7::ClientGameData{};
        gc->_statedata = vy7::ClientStateData{};
        for (int i = 0; i < 3; ++i)
            gc->_classdata.hosts[i] = hosts[i];
        gc->_statedata.instanceNumber = instance;
        hostInfoMap.clear();
        netJournalClear();
        g_sent.clear();
        g_commands.clear();
        g_sendResult = 0;
        jsClientSetSendHook(captureSend);
        hcSetSendHook(captureCommand);
        // Cell connection 3, chat connection 4, without a network.
        clientSetLoginHook(fakeLogin, 3, 4);
        // Comes after the hook is set, so that the login goes to fakeLogin and takes its
        // connection numbers.
        clientLogin(0, 0, 0, 0, 0);
        client = new jsClient(gc);
        // Held from the C++ side, so that the object doesn't depend on a script reference to stay
        // alive.
        held.Set(client);
        gc->scriptclient = client;
        define("c", *client);
        // Waits end at once on the test clock.
        platSetClockScale(1000);
    }
    void TearDown() override
    {
        // Clock scale and hooks belong to the whole process, so they go back before another test
        // can meet them.
        platSetClockScale(1);
        jsClientSetSendHook(nullptr);
        hcSetSendHook(nullptr);
        clientSetLoginHook(nullptr, -1, -1);
        rnmainOnline = false;
        // Both references go before the collection; otherwise the client object would still be in
        // use and couldn't be collected.
        held.Set(nullptr);
        gc->scriptclient = nullptr;
        Trel::js::CollectGarbage();
    }
    // Puts an object under a name into sqScope, which is made on first use and kept after that.
    // The property is left writable and configurable, so a loop can define the same name again.
    void define(const char* name, Trel::js::Object& o)
    {
        JSContext* cx = game->Context();
        JS::RootedValue scope(cx);
        ASSERT_TRUE(game->Evaluate("this.sqScope = this.sqScope || {}; sqScope", nullptr, &scope));
        JS::RootedObject obj(cx, &scope.toObject());
        JS::RootedValue value(cx, o.ScriptValue());
        ASSERT_TRUE(JS_DefineProperty(cx, obj, name, value, JSPROP_ENUMERATE));
    }
    // Runs the script inside sqScope, so names given to define can be used bare. The result is the
    // value of the last statement, so scripts need no return.
    std::string eval(const std::string& script)
    {
        JS::RootedValue v(game->Context());
        // The line feed ends a line comment at the end of the script, which would otherwise
        // swallow the closing brace. A script that throws gives "<stopped>", which can't be
        // confused with the false or null that calls return.
        if (!game->Evaluate(("with (sqScope) {" + script + "\n}").c_str(), nullptr, &v))
            return "<stopped>";
        return Trel::ToUtf8(Trel::js::ToWideString(v));
    }
    // A fatal failure in here leaves only this helper, not the test that called it. Most callers
    // therefore check the number of messages first.
    void expectSent(size_t index, uint8_t cls, uint8_t method, const Bits& want)
    {
        ASSERT_LT(index, g_sent.size());
        EXPECT_EQ(g_sent[index].cls, cls);
        EXPECT_EQ(g_sent[index].method, method);
        // Compared apart from the bytes, because zero bits at the end would look the same as
        // padding.
        EXPECT_EQ(g_sent[index].bits, want.count);
        EXPECT_EQ(g_sent[index].bytes, want.bytes);
    }
    ClientSquad& squad() { return gc->GetSquad(); }
    Trel::js::Object* game = nullptr;
    GameClient* gc = nullptr;
    jsClient* client = nullptr;
    jsHeld held;
};

TEST(WhoJoinAge, DaysThenMonths)
{
    const uint32_t now = 400000000;
    // Below one day the unit is 1 and the value 0, from one day it is 2 with whole days, and from
    // 90 days it is 3 with months of 30 days. So 119 days give 119 / 30 = 3 and 120 days give 4. A
    // join time of 0 stays unknown, and one in the future counts as under a day.
    const struct {
        uint32_t joined; // 0: unknown
        int tf, value;
    } rows[] = {
        {0, 0, 0},
        {now, 1, 0},
        {now - 86399, 1, 0},
        {now - 86400, 2, 1},
        {now - 89 * 86400, 2, 89},
        {now - 90 * 86400, 3, 3},
        {now - 119 * 86400, 3, 3},
        {now - 120 * 86400, 3, 4},
        {now + 5000, 1, 0},
    };
    for (const auto& row : rows) {
        const WhoJoinAge age = whoJoinAge(row.joined, now);
        EXPECT_EQ(age.joinedtf, row.tf) << now - row.joined;
        EXPECT_EQ(age.joined, row.value) << now - row.joined;
    }
}

TEST_F(SquadObjects, DeclaredArgumentCounts)
{
    // Without a squad id c.squad is null, and reading its functions would stop the script.
    squad().squad.id = 1;
    define("n", *new jsBrigadeControlNotice(HCCommandNotice{}, 0));
    define("r", *new jsRecruiter(Recruiter{}));
    EXPECT_EQ(eval("[n.veto.length, r.join.length, c.squad.updatefield.length, c.squad.requestmembers.length].join()"),
              "1,1,2,0");
    // These are the declared counts, which a script can read as length; calls may pass fewer where
    // the function allows it, as joininstance does with one.
    EXPECT_EQ(eval("[c.setmotd, c.acceptoicnomination, c.createinstance, c.joininstance, c.ivclocaltest, "
                   "c.ivcgetspeaking, c.ivcgetactiveoutputuid, c.ivcsetspeakervolume, c.fxsoundupdate]"
                   ".map(f => f.length).join()"),
              "3,2,2,4,1,2,0,1,0");
}

TEST_F(SquadObjects, NoSquadReadsNull)
{
    EXPECT_EQ(eval("String(c.squad)"), "null");
    squad().squad.id = 12;
    // The same object comes back on each read, so a script can keep it and compare it.
    EXPECT_EQ(eval("c.squad === c.squad"), "true");
    EXPECT_EQ(eval("c.squad.id"), "12");
}

TEST_F(SquadObjects, MembersOnlineFirstThenRank)
{
    // dora has the top rank but is offline, which shows that being online weighs more than rank.
    squad().squad.id = 3;
    squadSetMember(&squad(), member("anna", true, 2));
    squadSetMember(&squad(), member("bert", true, 5));
    squadSetMember(&squad(), member("carl", true, 3));
    squadSetMember(&squad(), member("dora", false, 5));
    ASSERT_EQ(eval("c.squad.modified"), "true");
    EXPECT_EQ(eval("c.squad.members.map(m => m.handle + m.squadrank).join()"), "bert5,carl3,anna2,dora5");
    EXPECT_EQ(eval("c.squad.modified"), "false") << "reading the members clears the mark";
    EXPECT_EQ(eval("c.squad.onlinemembers.map(m => m.handle).join()"), "bert,carl,anna");
    // Both names return one array that is filled anew on each read. A script that needs both lists
    // at once has to copy the first.
    EXPECT_EQ(eval("c.squad.members === c.squad.onlinemembers"), "true") << "one held array";
    EXPECT_EQ(eval("[c.squad.totalcount, c.squad.onlinecount].join()"), "4,3");
    squadSetMember(&squad(), member("erik", false, 1));
    EXPECT_EQ(eval("c.squad.modified"), "true") << "a member change marks it again";
}

TEST_F(SquadObjects, CommanderFallsBackToTheFirstRankFive)
{
    squad().squad.id = 3;
    // Only anna lacks rank five, so the first member who has it is first or second in the map;
    // that is why two places are enough to look at below.
    squadSetMember(&squad(), member("zack", true, 5));
    squadSetMember(&squad(), member("anna", false, 4));
    squadSetMember(&squad(), member("mike", true, 5));
    // Member order of the record: keyed by the packed name.
    const std::string first = pnameText(squad().members.begin()->second.v == 5 ? squad().members.begin()->second.name
                                                                                : std::next(squad().members.begin())->second.name);
    EXPECT_EQ(eval("c.squad.co"), first);
    // A commander named in the record comes before the search, even one who isn't among the
    // members.
    squad().squad.commandingOfficer = pnameEncode("boss");
    EXPECT_EQ(eval("c.squad.co"), "boss");
    // With neither members nor a named commander the result is an empty text, not null.
    squad().members.clear();
    squad().squad.commandingOfficer = 0;
    EXPECT_EQ(eval("c.squad.co"), "");
}

TEST_F(SquadObjects, RecordFieldsAndNight)
{
    SquadRecord& r = squad().squad;
    r.id = 9;
    r.name = "Night Owls";
    r.shortName = pnameEncode("owls");
    r.nightDay = 3;
    r.nightHour = 7;
    r.timezone = -5;
    r.language = 2;
    r.rookieDays = 7;
    r.minimumMissions = 5;
    r.slogan = "hoot";
    EXPECT_EQ(eval("[c.squad.name, c.squad.shortname, c.squad.hour, c.squad.timezone, c.squad.language, "
                   "c.squad.rookiedays, c.squad.minreqmission, c.squad.slogan].join()"),
              "Night Owls,owls,7,-5,2,7,5,hoot");
    // The start of the text names the day and isn't compared. The hour 7 must show as 07:00 and
    // the zone -5 as -05:00, and the second check makes sure that nothing follows the zone.
    const std::string night = eval("c.squad.night");
    EXPECT_NE(night.find(" 07:00 -05:00 UTC"), std::string::npos) << night;
    EXPECT_EQ(night.size() - night.find(" 07:00"), std::string(" 07:00 -05:00 UTC").size()) << night;
    EXPECT_LE(eval("c.squad.created").size(), 29u);
}

TEST_F(SquadObjects, WritableMembersSendSettings)
{
    squad().squad.id = 3;
    // Starts as true, so that the last check can tell a request to change it from a change made on
    // the spot.
    squad().squad.voting = true;
    // The setting numbers are 1 for language, 2 for recruiting and 3 for voting. Each goes out as
    // 8 bits of kind, 8 of setting and 32 of value.
    const struct {
        const char* script;
        uint32_t setting, value;
    } rows[] = {
        {"c.squad.voting = false", 3, 0},
        {"c.squad.recruiting = 1", 2, 1},
        {"c.squad.language = 4", 1, 4},
    };
    for (const auto& row : rows) {
        g_sent.clear();
        eval(row.script);
        ASSERT_EQ(g_sent.size(), 1u) << row.script;
        expectSent(0, 205, 228, Bits().put(14, 8).put(row.setting, 8).put(row.value, 32));
    }
    g_sent.clear();
    // Text that isn't a number is dropped without a message, and the assignment itself still
    // passes.
    eval("c.squad.language = 'abc'");
    EXPECT_TRUE(g_sent.empty()) << "not a number: nothing sent";
    EXPECT_EQ(eval("c.squad.voting"), "true") << "the record waits for the server";
}

TEST_F(SquadObjects, UpdateFieldWords)
{
    squad().squad.id = 3;
    // Field words are matched with their case, so "Night" is unknown, and an empty value isn't
    // sent. The call returns false in each row, so only g_sent shows whether something went out.
    const struct {
        const char* field;
        const char* value;
        int code; // 0: nothing sent
    } rows[] = {
        {"night", "3", 6}, {"Night", "3", 0}, {"name", "", 0}, {"name", "Owls", 1}, {"slogan", "hoot", 7}, {"colour", "red", 0},
    };
    for (const auto& row : rows) {
        g_sent.clear();
        EXPECT_EQ(eval(std::string("c.squad.updatefield('") + row.field + "', '" + row.value + "')"), "false");
        if (!row.code) {
            EXPECT_TRUE(g_sent.empty()) << row.field;
            continue;
        }
        ASSERT_EQ(g_sent.size(), 1u) << row.field;
        // "hoot" makes 8 + 8 + 16 + 32 = 64 bits, because a field of 400 has a 16-bit length.
        expectSent(0, 205, 228, Bits().put(10, 8).put(uint32_t(row.code), 8).text(row.value, 400));
    }
    EXPECT_EQ(eval("c.squad.updatefield('', 'x')"), "<stopped>");
}

// The leader is folded and cut to a name's ten characters before it is packed; the members are
// folded; the request goes on the cell connection as a squad request of kind 1.
TEST_F(SquadObjects, CreateSquadSendsTheFoldedLeaderAndItsFourMembers)
{
    EXPECT_EQ(eval("String(c.createsquad('Hauptmannschaft', 'Eichen', 'Anna', 'bert', '', 'Dora'))"), "true");
    // The empty third member keeps its place as 64 zero bits and the count stays 4, so the later
    // members don't move up.
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].t, 3);
    const Bits want = Bits()
                          .put(1, 8)
                          .put(pnameEncode("hauptmanns"), 64)
                          .text("Eichen", 400)
                          .put(4, 8)
                          .put(pnameEncode("anna"), 64)
                          .put(pnameEncode("bert"), 64)
                          .put(0, 64)
                          .put(pnameEncode("dora"), 64);
    expectSent(0, 205, 228, want);
    // Fewer than six arguments, no leader or no squad name: the call fails and nothing is sent.
    EXPECT_EQ(eval("String(c.createsquad('Anna', 'Eichen', 'a', 'b', 'c'))"), "<stopped>");
    EXPECT_EQ(eval("String(c.createsquad('', 'Eichen', 'a', 'b', 'c', 'd'))"), "<stopped>");
    EXPECT_EQ(eval("String(c.createsquad('Anna', '', 'a', 'b', 'c', 'd'))"), "<stopped>");
    // Still the one message from the first call, so the three stopped calls sent nothing.
    EXPECT_EQ(g_sent.size(), 1u);
}

TEST_F(SquadObjects, RequestMembersSendsAnEmptySquadMessage)
{
    // Needed only so that c.squad isn't null; the id itself isn't part of the message.
    squad().squad.id = 3;
    EXPECT_EQ(eval("String(c.squad.requestmembers())"), "null");
    ASSERT_EQ(g_sent.size(), 1u);
    // Object envelope type 1, then kind 0 (no squad record) and no inviter.
    expectSent(0, 205, 227, Bits().put(1, 8).put(0, 8).put(0, 64));
}

TEST_F(SquadObjects, WhoEntriesShowWhatTheyCarry)
{
    // An entry with the account's own handle is treated as the player's own, which the rank cap
    // depends on.
    gc->GetAccount().handle = pnameEncode("self");
    // The cap for rank 3 is 4. The own entry has that rank and squad rank 6, so it shows 4 and is
    // locked, while mate with the same 6 keeps it.
    gc->_classdata.rankcaps[3] = 4;
    squad().squad.id = 3;
    Chat::Who own = member("self", true, 6);
    own.rankLevel = 1; // country
    own.rankKey1 = 1;  // branch
    own.rankKey2 = 3;  // rank
    Chat::Who other = member("mate", true, 6);
    Chat::Who away = member("gone", false, 2);
    // The clock is a global, so its value is kept here and put back at the end.
    const int32_t clock = nurlClockSeconds;
    nurlClockSeconds = 1000000000;
    // The age shown as joined comes from this time: three days and 50 seconds are cut to whole
    // days, so unit 2 and value 3.
    away.lastSeen = uint32_t(nurlClockSeconds) - 3 * 86400 - 50;
    squadSetMember(&squad(), own);
    squadSetMember(&squad(), other);
    squadSetMember(&squad(), away);
    const std::string fields = "m => [m.handle, m.squadrank, m.squadlocked].join(':')";
    // Sorted as text, because the order of the members isn't the matter here.
    EXPECT_EQ(eval("c.squad.members.map(" + fields + ").sort().join()"), "gone:2:false,mate:6:false,self:4:true");
    // Someone offline has these eight properties and no others; branch, country and rank appear on
    // the online entry that carries them.
    EXPECT_EQ(eval("Object.getOwnPropertyNames(c.squad.members.find(m => m.handle == 'gone')).join()"),
              "handle,insquad,zoduve,squadrank,squadlocked,recruiting,joinedtf,joined");
    EXPECT_EQ(eval("var g = c.squad.members.find(m => m.handle == 'gone'); [g.zoduve, g.joinedtf, g.joined].join()"),
              "false,2,3");
    EXPECT_EQ(eval("var s = c.squad.members.find(m => m.handle == 'self'); [s.branch, typeof s.country, typeof s.rank, "
                   "typeof s.brigade, s.afk, s.hc].join()"),
              "army,object,object,undefined,false,false");
    nurlClockSeconds = clock;
}

TEST_F(SquadObjects, WhoMissionWaitsAndRetries)
{
    squad().squad.id = 3;
    Chat::Who w = member("mate", true, 2);
    // The id of the mission that reading m.mission asks for.
    w.values[0] = 77;
    squadSetMember(&squad(), w);
    // Nobody answers: null, and the next read asks again.
    EXPECT_EQ(eval("var m = c.squad.members[0]; String(m.mission) + String(m.mission)"), "nullnull");
    // Shows which mission was asked for. The missing answer isn't kept as a result, so a later
    // read can still succeed.
    EXPECT_EQ(gc->_classdata.lookupmissionid, 77u);
}

TEST_F(SquadObjects, NoticeVetoByActionAndWindow)
{
    gc->SetHC(true);
    HCCommandNotice n;
    n.notice = 1;
    // The window is in seconds while received is in milliseconds, so the notice is open for 60000
    // ms.
    n.window = 60;
    n.vetoRule = 3;
    n.received = int32_t(platTimeMs());
    n.command.brigade = 44;
    n.command.officer = pnameEncode("offi");
    n.command.target = NurlTaggedId{};
    // Target and origin get different tags, so the command sent shows which of the two was used in
    // each place.
    n.command.target.tag = 501;
    n.command.target.a = 3;
    n.command.target.b = 4;
    n.command.origin.tag = 502;
    n.command.origin.a = 5;
    n.command.origin.b = 6;
    n.command.country = 4;
    // What a veto carries depends on the action. 2 and 7 name the officer, 10 the target, 8 both
    // target and origin, and 12 puts the notice's origin in the place of the target. Action 5
    // yields no command although the call returns true.
    const struct {
        int action;
        int sent;                // commands sent
        uint64_t officer;        // of the sent veto
        uint16_t target, origin; // strat ids of the sent veto
    } rows[] = {
        {2, 1, pnameEncode("offi"), 0, 0},
        {7, 1, pnameEncode("offi"), 0, 0},
        {10, 1, 0, 501, 0},
        {8, 1, 0, 501, 502},
        {12, 1, 0, 502, 0},
        {5, 0, 0, 0, 0},
    };
    for (const auto& row : rows) {
        n.command.action = row.action;
        auto* notice = new jsBrigadeControlNotice(n, 0);
        define("n", *notice);
        g_commands.clear();
        EXPECT_EQ(eval("n.veto(0)"), "true") << row.action;
        ASSERT_EQ(g_commands.size(), size_t(row.sent)) << row.action;
        if (!row.sent)
            continue;
        const HCCommand& sent = g_commands[0];
        // The veto goes out as a command of action 3 for the notice's brigade, whatever action it
        // answers.
        EXPECT_EQ(sent.action, 3) << row.action;
        EXPECT_EQ(sent.brigade, 44u) << row.action;
        // An officer or origin of 0 in the row means that it isn't compared, whereas a target of 0
        // has to be 0 in the command too.
        if (row.officer) {
            EXPECT_EQ(sent.officer, row.officer) << row.action;
        }
        EXPECT_EQ(sent.target.tag, row.target) << row.action;
        if (row.origin) {
            EXPECT_EQ(sent.origin.tag, row.origin) << row.action;
        }
        if (row.action == 12) {
            EXPECT_EQ(sent.country, 4) << "the notice's country travels";
        }
    }
    // Not vetoable, not a proposal, or past its window: false and nothing sent.
    n.command.action = 10;
    gc->SetHC(false);
    auto* plain = new jsBrigadeControlNotice(n, 0);
    define("p", *plain);
    gc->SetHC(true);
    n.notice = 2;
    auto* answer = new jsBrigadeControlNotice(n, 0);
    define("a", *answer);
    // Back to a proposal, so that age alone is the reason the next notice is refused.
    n.notice = 1;
    // 61 seconds, one more than the window allows.
    n.received -= 61000;
    auto* old = new jsBrigadeControlNotice(n, 0);
    define("o", *old);
    g_commands.clear();
    gc->SetHC(false);
    EXPECT_EQ(eval("p.veto(0)"), "false");
    gc->SetHC(true);
    EXPECT_EQ(eval("[a.veto(0), o.veto(0)].join()"), "false,false");
    EXPECT_TRUE(g_commands.empty());
    gc->SetHC(false);
}

TEST_F(SquadObjects, RecruiterJoinLeavesThenAsks)
{
    Recruiter r;
    r.id = pnameEncode("recr");
    // Only id travels in the join request; this value isn't part of it.
    r.value = pnameEncode("wolves");
    auto* rec = new jsRecruiter(r);
    define("r", *rec);
    squad().squad.id = 5; // in a squad: leave it first
    EXPECT_EQ(eval("r.join(0)"), "false") << "no answer within the wait";
    ASSERT_EQ(g_sent.size(), 2u);
    // Leaving, kind 7, has to go out before asking, kind 13. The request follows even though
    // nobody confirmed the leaving.
    expectSent(0, 205, 228, Bits().put(7, 8));
    expectSent(1, 205, 228, Bits().put(13, 8).put(r.id, 64));
    EXPECT_EQ(gc->GetRecruiters().recruiter.id, r.id) << "the join target";
    g_sent.clear();
    squad().squad.id = 0;
    EXPECT_EQ(eval("r.join(0)"), "false");
    ASSERT_EQ(g_sent.size(), 1u) << "no squad to leave";
    expectSent(0, 205, 228, Bits().put(13, 8).put(r.id, 64));
}

TEST_F(SquadObjects, SetMotdPostsAnEditString)
{
    // Two arguments, or an empty text as the third, stop the script before anything is sent.
    EXPECT_EQ(eval("c.setmotd(2, 7)"), "<stopped>");
    EXPECT_EQ(eval("c.setmotd(2, 7, '')"), "<stopped>");
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(eval("c.setmotd(2, 7, 'Muster at 20:00')"), "true");
    ASSERT_EQ(g_sent.size(), 1u);
    // The first argument takes 8 bits and the second 64, and the text has a 16-bit length because
    // its field holds up to 1000 bytes.
    expectSent(0, 205, 229, Bits().put(1, 8).put(2, 8).put(7, 64).put(0, 8).text("Muster at 20:00", 1000));
    // Connection 0 is a connection.
    clientSetLoginHook(fakeLogin, 0, 0);
    clientLogin(0, 0, 0, 0, 0);
    g_sent.clear();
    EXPECT_EQ(eval("c.setmotd(1, 0, 'x')"), "true");
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].t, 0);
}

TEST_F(SquadObjects, NominationAnswerIsAlwaysFalse)
{
    // Declining sends nothing, and the return value is the same as for accepting, so a script
    // can't tell the two by it.
    EXPECT_EQ(eval("c.acceptoicnomination(5, false)"), "false");
    EXPECT_TRUE(g_commands.empty());
    EXPECT_EQ(eval("c.acceptoicnomination(5, true)"), "false");
    // Sent as the volunteering for that unit (command 4).
    ASSERT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(g_commands[0].action, 4);
    EXPECT_EQ(g_commands[0].brigade, 5u);
    EXPECT_EQ(g_commands[0].officer, 0u);
    // The limit is checked before sending, and the script isn't stopped.
    EXPECT_EQ(eval("c.acceptoicnomination(40000, true)"), "false");
    EXPECT_EQ(g_commands.size(), 1u) << "a unit beyond 32767 is not sent";
    EXPECT_EQ(eval("c.acceptoicnomination(5)"), "<stopped>");
}

TEST_F(SquadObjects, TheSpawnQueuesCancelGoesToTheChatHost)
{
    // Only the second argument goes out; the 1 doesn't appear in the journal entry.
    EXPECT_EQ(eval("c.cancelspawnqueue(1, 2)"), "null");
    EXPECT_EQ(netJournalCount("spawnSendCancelSpawnQueue 4 2"), 1) << "chat connection 4, value 2";
    // Counting by the bare name as well shows that no second cancel went to another connection or
    // with another value.
    EXPECT_EQ(netJournalCount("spawnSendCancelSpawnQueue"), 1);
}

TEST_F(SquadObjects, InstanceRequests)
{
    // createinstance puts the account's own handle into its key, where joininstance takes the name
    // it is given.
    gc->GetAccount().handle = pnameEncode("self");
    EXPECT_EQ(eval("c.createinstance(2, 3)"), "<stopped>") << "offline";
    // TearDown clears this again, so other tests start offline.
    rnmainOnline = true;
    EXPECT_EQ(eval("c.createinstance()"), "<stopped>") << "needs an argument";
    // A full key is 12 + 12 + 64 + 48 = 136 bits. The text '42' is sent as the number 42, a
    // missing last part becomes 0, and an empty name packs to 0. With a single argument the key
    // ends after its first 12 bits.
    const struct {
        const char* call;
        Bits key;
    } rows[] = {
        {"c.createinstance(2, 3)", Bits().put(2, 12).put(3, 12).put(pnameEncode("self"), 64).put(0, 48)},
        {"c.joininstance(2, 3, 'bob', '42')", Bits().put(2, 12).put(3, 12).put(pnameEncode("bob"), 64).put(42, 48)},
        {"c.joininstance(4, 1, '')", Bits().put(4, 12).put(1, 12).put(0, 64).put(0, 48)},
        {"c.joininstance(4, 1, 'bob')", Bits().put(4, 12).put(1, 12).put(pnameEncode("bob"), 64).put(0, 48)},
        {"c.joininstance(1)", Bits().put(1, 12)},
    };
    for (const auto& row : rows) {
        g_sent.clear();
        // The call returns false because no answer comes, so whether it sent anything is read from
        // g_sent.
        EXPECT_EQ(eval(row.call), "false") << row.call << ": sent, not answered";
        ASSERT_EQ(g_sent.size(), 1u) << row.call;
        expectSent(0, 209, 2, row.key);
    }
    // Any later send now reports failure, which the call turns into false without stopping the
    // script.
    g_sendResult = -5;
    EXPECT_EQ(eval("c.joininstance(2, 3)"), "false") << "refused by the transport";
}

TEST_F(SquadObjects, VoiceFunctionsWithoutAVoiceClient)
{
    // Wrong argument counts and unknown devices stop the script. A volume that can't be turned
    // into a number gives false, even when the conversion throws, but a proper number without a
    // chosen device stops.
    const struct {
        const char* call;
        const char* result;
    } rows[] = {
        {"c.ivcgetactiveoutputuid(1)", "<stopped>"},
        {"c.ivcgetactiveoutputuid()", ""},
        {"c.ivcgetactiveinputuid()", ""},
        {"c.ivcsetactiveoutputuid('no-such')", "<stopped>"},
        {"c.ivcsetactiveinputuid('no-such')", "<stopped>"},
        {"c.ivcsetactiveoutputuid()", "<stopped>"},
        {"c.ivcsetspeakervolume('abc')", "false"},
        {"c.ivcsetspeakervolume({valueOf() { throw 1; }})", "false"},
        {"c.ivcsetspeakervolume(0.5)", "<stopped>"},
        {"c.ivcsetmicrophonevolume(1, 2)", "<stopped>"},
        {"c.ivcgetconnstatus('squad')", "false"},
        {"c.ivcgetspeaking('squad', 'mate')", "false"},
        {"c.ivcgetspeaking('squad')", "<stopped>"},
        {"c.ivcgetbannedstatus('banned')", ""},
        {"String(c.ivclocaltest(false))", "null"},
        {"c.fxsoundupdate()", "<stopped>"},
        {"String(c.fxsoundupdate(1))", "null"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(eval(row.call), row.result) << row.call;
    // A uid already chosen reads back.
    gc->GetVoiceDevices()[1].uid = "spk-1";
    gc->GetVoiceDevices()[1].id = 9;
    EXPECT_EQ(eval("c.ivcgetactiveoutputuid()"), "spk-1");
    EXPECT_EQ(eval("c.ivcgetactiveinputuid()"), "");
    // The volume goes to the chosen device of its kind: the speaker has one, the microphone not.
    EXPECT_EQ(eval("c.ivcsetspeakervolume(0.5)"), "false") << "no voice client to take it";
    EXPECT_EQ(eval("c.ivcsetmicrophonevolume(0.5)"), "<stopped>");
}

// A voice client that finds its devices by uid and records the device choices and volumes.
class UidVoice : public hud_test::RecordingVoice {
public:
    // Kind 0 accepts a device of either kind; otherwise the list it stands in must match. Nothing
    // found gives an empty device, which is how a uid of the wrong kind comes to be refused.
    ivc::api::DeviceInfo getDeviceByUid(int32_t kind, std::string uid) override
    {
        for (const auto& [k, list] : devices)
            for (const ivc::api::DeviceInfo& d : list)
                if (d.uid == uid && (kind == 0 || kind == k))
                    return d;
        return {};
    }
    ivc::api::ApiReturnCode setOutputDevice(uint32_t id) override { return note("output " + std::to_string(id)); }
    ivc::api::ApiReturnCode setInputDevice(uint32_t id) override { return note("input " + std::to_string(id)); }
    ivc::api::ApiReturnCode setDeviceProperty(uint32_t id, int32_t kind, int32_t property, double value) override
    {
        char text[64];
        // Two decimals make the volume a fixed text, so 0.25 can be compared exactly.
        snprintf(text, sizeof text, "volume %u %d %d %.2f", id, kind, property, value);
        return note(text);
    }
};

TEST_F(SquadObjects, VoiceDeviceChoiceByUid)
{
    auto voice = std::make_shared<UidVoice>();
    voice->devices[1] = {{7, 1, "Speakers", "out-7"}};
    voice->devices[2] = {{3, 2, "Microphone", "in-3"}};
    gc->_classdata.voiceclient = voice;
    // Takes the voice client out of the shared GameClient when the test ends, also when a fatal
    // check leaves it early.
    struct Off {
        GameClient* gc;
        ~Off() { gc->_classdata.voiceclient.reset(); }
    } off{gc};
    // The order of the rows matters: the volumes at the end go to the devices chosen in the first
    // two rows, and the refused choices between must leave those as they are.
    const struct {
        const char* call;
        const char* result;
        const char* sent; // the voice client's call, "" for none
    } rows[] = {
        {"c.ivcsetactiveoutputuid('out-7')", "true", "output 7"},
        {"c.ivcsetactiveinputuid('in-3')", "true", "input 3"},
        // A device of the other kind is not taken.
        {"c.ivcsetactiveoutputuid('in-3')", "<stopped>", ""},
        {"c.ivcsetactiveinputuid('out-7')", "<stopped>", ""},
        {"c.ivcsetspeakervolume(0.25)", "true", "volume 7 1 0 0.25"},
        {"c.ivcsetmicrophonevolume(0.75)", "true", "volume 3 2 0 0.75"},
    };
    for (const auto& row : rows) {
        voice->calls.clear();
        EXPECT_EQ(eval(row.call), row.result) << row.call;
        // Only the last call is compared. The list is emptied before each row, so an empty text
        // means that the voice client wasn't called to make a change.
        const std::string sent = voice->calls.empty() ? "" : voice->calls.back();
        EXPECT_EQ(sent, row.sent) << row.call;
    }
    EXPECT_EQ(eval("c.ivcgetactiveoutputuid() + ' ' + c.ivcgetactiveinputuid()"), "out-7 in-3");
    const vy7::VoiceDevice* chosen = gc->GetVoiceDevices();
    EXPECT_EQ(chosen[1].id, 7u);
    EXPECT_EQ(chosen[1].name, "Speakers");
    EXPECT_EQ(chosen[0].id, 3u);
    EXPECT_EQ(chosen[0].kind, 2u);
}

TEST_F(SquadObjects, GarrisonCountryGoesToTheGarrison)
{
    const fs::path dir = fs::temp_directory_path() / ("jsclient_garrison_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        // A world of one cell with one town of country 1, the least that gives the script object
        // something to stand on.
        std::ofstream f(dir / "world.json");
        f << R"({"cells": [{"x": 18, "y": 52, "cps": [{"id": 1, "type": 2, "posx": 3, "posy": 4, "side": 1,
                 "country": 1, "name": "Alpha"}]}], "town_alts": ["Alpha, 10"]})";
    }
    const std::string saved = appDataDir;
    // Set before stratInit, whose loader has to find the tables made for this test; the old folder
    // is put back at the end.
    appDataDir = dir.string();
    const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_strat.py " +
                            (dir / "world.json").string() + " " + dir.string();
    // The tables are made by running the generator script with Python, so a failure there ends the
    // test before anything is loaded.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(stratInit([](int x, int y, SdmStrat* t, int mode) { return rnmainLoadStratTable(x, y, t, mode); }));
    // The cell from the world file times 16: 18 * 16 = 288 and 52 * 16 = 832.
    StratDB::StratObject* town = StratDB::LookupStratObject({288, 832, 1, 1, 2});
    ASSERT_NE(town, nullptr);
    auto* strat = new jsStratObject(stratIdToU64(town->FullObjID));
    define("s", *strat);
    // The town exists but no unit has it as home yet, so there is nobody to send the command for.
    EXPECT_EQ(eval("s.changegarrisoncountry(4)"), "<stopped>") << "no garrison here";
    hcunitClear();
    // An air unit and a paratroop garrison don't count; the army garrison does.
    hcunitRegister(new HCUnit(30, 3, 0, 1, 2, 0, 0, pnameEncode("air"), "Air", "", 0, town->FullObjID, 0, 0));
    hcunitRegister(new HCUnit(31, 3, 0, 1, 1, 2, 0, pnameEncode("para"), "Para", "", 0, town->FullObjID, 0, 0));
    hcunitRegister(new HCUnit(32, 3, 0, 1, 1, 0, 0, pnameEncode("garr"), "Garr", "", 0, town->FullObjID, 0, 0));
    // 0x104 is 260, and 260 - 256 leaves country 4.
    EXPECT_EQ(eval("String(s.changegarrisoncountry(0x104))"), "undefined");
    ASSERT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(g_commands[0].action, 12);
    EXPECT_EQ(g_commands[0].brigade, 32u);
    EXPECT_EQ(g_commands[0].country, 4) << "the low 8 bits of the country";
    // The command names the town as its target and the garrison as its brigade.
    EXPECT_EQ(g_commands[0].target.tag, town->FullObjID.id);
    EXPECT_EQ(eval("s.changegarrisoncountry()"), "<stopped>");
    hcunitClear();
    stratKill();
    appDataDir = saved;
    fs::remove_all(dir);
}

} // namespace
