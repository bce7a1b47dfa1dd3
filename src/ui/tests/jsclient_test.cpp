// The script object client and its record objects, read and called from script over a game
// client whose records the tests set: the property table's cases, the refresh operations,
// the reply waits' time-outs, the login road's objects, and the held records' lifetimes.
#include "ui/jsauth.h"
#include "ui/jsclient.h"
#include "ui/jsgame.h"
#include "ui/jsrecords.h"
#include "ui/jsworld.h"
#include "ui/ui_local.h"

#include "app/rnmain.h"
#include "app/sdm.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "core/hostinfo.h"
#include "core/pname.h"
#include "net/netjournal.h"
#include "net/strat.h"
#include "net/vy7client.h"
#include "nurl/auth.h"
#include "nurl/nurl.h"
#include "platform/plat_time.h"
#include "trel/message.h"
#include "ui/rank.h"
#include "veh/vehtype.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A game client whose mission post is recorded instead of sent.
class RecordingClient : public GameClient {
public:
    // Stands in for the network send: the request is copied into posts, so a test can inspect it
    // after the script call returns. Returning 0 reports no failure, yet nothing ever replies, so
    // missioncreate goes on to wait for an answer and runs into its time-out.
    int PostMission(MissionPostRequest& post) override
    {
        posts.push_back(post);
        return 0;
    }
    std::vector<MissionPostRequest> posts;
};

// Fixture for the tests that go through script. SetUp empties the records of the one shared
// GameClient and puts a new jsClient over them; a test then changes records through gc and reads
// the result through eval. TearDown undoes the shared state, because the game client, the host
// settings and the clock scale outlive a single test.
class ClientObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        game = jsGameCreate();
        ASSERT_NE(game, nullptr);
        uiState().game = game;
        // The three host pointers and the instance number are saved here because assigning fresh
        // structures below overwrites them. Without the copy the game client would lose its host
        // states, which calls that wait for a reply go through.
        gc = GameClient::instance();
        // Fresh records; the host states stay the client's own.
        vy7::HostState* hosts[3] = {gc->_classdata.hosts[0], gc->_classdata.hosts[1], gc->_classdata.hosts[2]};
        const uint32_t instance = gc->_statedata.instanceNumber;
        gc->_classdata = vy7::ClientGameData{};
        gc->_statedata = vy7::ClientStateData{};
        for (int i = 0; i < 3; ++i)
            gc->_classdata.hosts[i] = hosts[i];
        gc->_statedata.instanceNumber = instance;
        gc->currentorders.clear();
        // Server settings and journal entries from an earlier test must go: some tests expect the
        // default used when a setting is absent, and others expect an exact journal count.
        hostInfoMap.clear();
        netJournalClear();
        use(new jsClient(gc));
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test at once, so a clock that was sped up is reset here rather
        // than relying on the test reaching its own reset.
        platSetClockScale(1);
        // The root and the game client's pointer are both dropped before the collection, so the
        // client object can be collected and gc is not left pointing at it.
        held.Set(nullptr);
        gc->scriptclient = nullptr;
        hostInfoMap.clear();
        Trel::js::CollectGarbage();
    }
    // The object scripts read as "c".
    void use(jsClient* c)
    {
        // The same object is registered in four places: client for direct C++ calls, held to keep
        // it from being collected, gc->scriptclient for the reply handlers that start from the
        // game client, and the name "c" for scripts. Replacing the object means updating all four,
        // which is why tests call this instead of setting one of them.
        client = c;
        held.Set(c);
        gc->scriptclient = c;
        define("c", *c);
    }
    // The objects under test live on a scope object of their own ("with"), so names other
    // tests' scripts declared on the global never clash with them.
    void define(const char* name, Trel::js::Object& o)
    {
        // The scope object is created on first use and reused afterwards. Properties are defined
        // without the read-only or permanent flags, so defining a name again simply replaces its
        // value; use() and the loops that define "k" repeatedly depend on that.
        JSContext* cx = game->Context();
        JS::RootedValue scope(cx);
        ASSERT_TRUE(game->Evaluate("this.jcScope = this.jcScope || {}; jcScope", nullptr, &scope));
        ASSERT_TRUE(scope.isObject());
        JS::RootedObject obj(cx, &scope.toObject());
        JS::RootedValue value(cx, o.ScriptValue());
        ASSERT_TRUE(JS_DefineProperty(cx, obj, name, value, JSPROP_ENUMERATE));
    }
    // Returns the text of the script's last expression, or "<stopped>" when evaluation fails,
    // which is how the tests recognise a thrown error. The newline before the closing brace keeps
    // a trailing line comment in the script from swallowing it. An undeclared name assigned in one
    // call goes to the scope object if it exists there and to the global otherwise, so a later
    // call can read it.
    std::string eval(const std::string& script)
    {
        JS::RootedValue v(game->Context());
        if (!game->Evaluate(("with (jcScope) {" + script + "\n}").c_str(), nullptr, &v))
            return "<stopped>";
        return Trel::ToUtf8(Trel::js::ToWideString(v));
    }
    Trel::js::Object* game = nullptr;
    GameClient* gc = nullptr;
    jsClient* client = nullptr;
    // Keeps the current client object alive across collections; the plain pointer in client does
    // not.
    jsHeld held;
};

TEST_F(ClientObject, PlayerHoldsTheOneClient)
{
    // The second call must return the object made by the first. Creating it also replaces the
    // fixture's object in gc->scriptclient, so the last line puts that one back.
    jsClient* made = jsClientCreate();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(jsClientCreate(), made);
    EXPECT_EQ(GameClient::instance()->scriptclient, made) << "start-up hands it to the game client";
    EXPECT_EQ(eval("typeof game.player.client.acceptmission"), "function");
    EXPECT_EQ(eval("game.player.client === game.player.client"), "true");
    EXPECT_EQ(eval("game.player.position.x"), "0");
    gc->scriptclient = client;
}

TEST_F(ClientObject, SideOfCountry)
{
    // The index is the country number: 1 to 3 belong to side 1, 4 and 5 to side 2, 6 to side 3,
    // and 0 to no side.
    const int sides[] = {0, 1, 1, 1, 2, 2, 3};
    for (int country = 0; country < 7; ++country)
        EXPECT_EQ(sideOfCountry(country), sides[country]) << country;
}

TEST_F(ClientObject, SpawnListWordsAndStates)
{
    // The field is unsigned, so -4 is stored as a large value and has to be read back as signed to
    // count as invalid. Zero and negative codes give state -1, while 18, which has no word either,
    // gives state 0: the word and the state are decided separately.
    const struct {
        int code;
        const char* word;
        int state;
    } rows[] = {{0, "invalid", -1}, {-4, "invalid", -1}, {1, "cut", 2}, {3, "cutnolinks", 2}, {5, "supplyotw", 2},
                {6, "normal", 1}, {7, "nmeowns", 0}, {9, "nmecontrols", 0}, {17, "bdedisabled", 0}, {18, "invalid", 0}};
    for (const auto& row : rows) {
        gc->_statedata.weaponlist.kind = uint32_t(row.code);
        // The refresh is called after the code is set, as a reply handler would do it. It also
        // fires onweaponlist, which the journal check after the loop looks for.
        client->UpdateWeaponList();
        EXPECT_EQ(eval("c.lastspawnliststatus"), row.word) << row.code;
        EXPECT_EQ(eval("c.lastspawnliststate"), std::to_string(row.state)) << row.code;
    }
    EXPECT_GE(netJournalCount("jsClient onweaponlist()"), 1) << "the script event runs in the client's scope";
}

TEST_F(ClientObject, BranchWordsAndWritableRows)
{
    gc->_classdata.persona.branch = 2;
    EXPECT_EQ(eval("c.branch"), "airforce");
    // A branch number without a word reads as undefined, not as an empty string or an error.
    gc->_classdata.persona.branch = 7;
    EXPECT_EQ(eval("typeof c.branch"), "undefined");
    EXPECT_EQ(eval("c.mscheckboxinit"), "false");
    EXPECT_EQ(eval("c.mscheckboxstate"), "true");
    EXPECT_EQ(eval("c.mscheckboxinit = true; c.mscheckboxinit"), "true");
    // The written value is converted to a boolean, so 0 reads back as false.
    EXPECT_EQ(eval("c.mscheckboxstate = 0; c.mscheckboxstate"), "false");
    EXPECT_EQ(eval("c.sidelocked = 9; c.sidelocked"), "0") << "read-only rows ignore writes";
    EXPECT_EQ(eval("c.chatchannels.length"), "6");
    EXPECT_EQ(eval("c.chatchannels === c.chatchannels"), "true");
    EXPECT_EQ(eval("c.brigade === c.brigade && c.state === c.state"), "true") << "fixed members";
}

TEST_F(ClientObject, MissionResultsOnceEach)
{
    // The arrival time tells one set of results from the next, and 0 means none has come. After
    // the set stamped 5 is handed out, reads give null until the stamp changes; 6 then counts as a
    // new set even though its mission id is still 77.
    gc->_statedata.missionresultstime = 0;
    EXPECT_EQ(eval("c.missionresults"), "null") << "none arrived yet";
    gc->_statedata.missionresultstime = 5;
    gc->_statedata.missionresults.missionid = 77;
    EXPECT_EQ(eval("c.missionresults.missionid"), "77");
    EXPECT_EQ(eval("c.missionresults"), "null") << "handed out once";
    gc->_statedata.missionresultstime = 6;
    EXPECT_EQ(eval("c.missionresults.missionid"), "77") << "the next set";
}

TEST_F(ClientObject, HaveNoticesOncePerChange)
{
    // The property compares the list with what the previous read saw, so reading it uses up the
    // change. Going from 0 to 2 and from 2 to 3 notices each gives true once, while emptying the
    // list is a change that gives false.
    auto& notices = gc->_statedata.brigadenotices;
    EXPECT_EQ(eval("c.havenotices"), "false");
    notices.resize(2);
    EXPECT_EQ(eval("c.havenotices"), "true");
    EXPECT_EQ(eval("c.havenotices"), "false");
    notices.resize(3);
    EXPECT_EQ(eval("c.havenotices"), "true");
    notices.clear();
    EXPECT_EQ(eval("c.havenotices"), "false");
}

TEST_F(ClientObject, NoticesNewestFirst)
{
    auto& notices = gc->_statedata.brigadenotices;
    // The records hold 10, 11, 12 in order of arrival and the script array turns them round, so
    // n[0] is the last record. The index property counts places in the script array, not in the
    // record list.
    notices.resize(3);
    for (int i = 0; i < 3; ++i)
        notices[size_t(i)].notice = uint32_t(10 + i);
    EXPECT_EQ(eval("n = c.brigadenotices; [n[0].notice, n[1].notice, n[2].notice].join()"), "12,11,10");
    EXPECT_EQ(eval("[n[0].index, n[1].index, n[2].index].join()"), "0,1,2");
}

TEST_F(ClientObject, SquadInviteLastsUnder120Seconds)
{
    // The clock is brought up to date before ages are subtracted from it; a stale value would
    // shift the invite's age and blur the 119 and 120 second cases.
    nurlUpdateClock64();
    auto& invite = gc->GetSquadInvite();
    invite.squad.name = "Wolves";
    invite.inviter = pnameEncode("anna");
    invite.time = uint32_t(nurlClockSeconds - 119);
    EXPECT_EQ(eval("c.squadinvite.squadname + ' ' + c.squadinvite.inviter + ' ' + c.squadinvite.valid"),
              "Wolves anna true");
    // Compared with >= because the clock may have moved on since the invite was stamped.
    EXPECT_EQ(eval("c.squadinvite.invited >= 119"), "true");
    // At exactly 120 seconds the invite is already over, so the limit itself is outside the valid
    // range.
    invite.time = uint32_t(nurlClockSeconds - 120);
    EXPECT_EQ(eval("c.squadinvite"), "null");
}

TEST_F(ClientObject, PersonasAndTheSelectedOne)
{
    PersonaList& a = gc->_classdata.account;
    a.personaCount = 3;
    a.personas[0].country = 1, a.personas[0].branch = 1, a.personas[0].availability = 7;
    a.personas[1].country = 4, a.personas[1].branch = 2, a.personas[1].availability = 2;
    a.personas[2].country = 2, a.personas[2].branch = 3, a.personas[2].availability = 12;
    // The selected persona is found by matching country and branch together against the account's
    // list. Country 4 with branch 2 matches the second entry; changing the country to 3 further
    // down leaves no match, and after the next refresh the persona is null.
    gc->_classdata.persona.country = 4;
    gc->_classdata.persona.branch = 2;
    client->UpdatePersonas();
    EXPECT_EQ(eval("c.persona.country.name + ' ' + c.persona.side + ' ' + c.persona.branch"), "Germany axis airforce");
    EXPECT_EQ(eval("p = c.personas; p.length + ' ' + p[0].side + ' ' + p[0].availability"), "3 allies inactive");
    // "available" and "inactive" (codes above 8 too) can be chosen; the others can't.
    EXPECT_EQ(eval("[c.isavailable(p[0]), c.isavailable(p[1]), c.isavailable(p[2])].join()"), "true,false,true");
    EXPECT_EQ(eval("c.isavailable(c)"), "<stopped>") << "no persona summary";
    gc->_classdata.persona.country = 3;
    client->UpdatePersonas();
    EXPECT_EQ(eval("c.persona"), "null");
}

TEST_F(ClientObject, PersonaTimersCountFromTheCopy)
{
    PersonaSummary s;
    // Both numbers are seconds relative to the moment the script object is made: 10 still to wait
    // and 5 since last use. The object has to count on from there by itself, as the record is not
    // updated again.
    s.lockedThrough = 10;
    s.lastUsed = 5;
    auto* p = new jsPersonaSummary(s);
    define("p", *p);
    EXPECT_EQ(eval("p.lockedthru"), "10");
    EXPECT_EQ(eval("p.victorypoints + p.rankpercent"), "0");
    EXPECT_EQ(eval("p.lastused"), "5");
    platSetClockScale(1000);
    // At a scale of 1000 the 12000 clock milliseconds pass in about 12 real ones. Afterwards the
    // lock would stand at 10 - 12 = -2 and is held at 0, while the time since last use has grown
    // to 5 + 12 = 17. The unsigned subtraction stays right even if the millisecond clock wraps.
    const uint32_t start = platTimeMs();
    while (platTimeMs() - start < 12000)
        platSleepMs(1);
    platSetClockScale(1);
    EXPECT_EQ(eval("p.lockedthru"), "0") << "never negative";
    EXPECT_EQ(eval("p.lastused >= 17"), "true");
}

TEST_F(ClientObject, BrigadesLeaveOutTheExcludedOne)
{
    BrigadeSummaryCollection& all = gc->_classdata.brigades;
    all.entries.resize(3); // the held list holds what blocks brought
    all.count = 3;
    for (uint32_t i = 0; i < 3; ++i) {
        all.entries[i].unitID = 100 + i;
        snprintf(all.entries[i].name, sizeof all.entries[i].name, "B%u", i);
    }
    // The training flag is what excludes a brigade. With entry 0 left out the rest close up, so
    // b[0] is the one with id 101 and b[1] is the one named B2.
    all.entries[0].training = true;
    // No host answers: the 3 s wait runs on a fast clock, then the held summaries are read.
    platSetClockScale(1000);
    EXPECT_EQ(eval("b = c.brigades; b.length + ' ' + b[0].id + ' ' + b[1].name"), "2 101 B2");
    platSetClockScale(1);
    EXPECT_EQ(eval("c.brigades === b"), "true") << "the array is refilled in place";
}

TEST_F(ClientObject, RepliesTimingOutGiveTheDefault)
{
    // No host answers these calls, so each runs until its time-out; the fast clock turns seconds
    // of waiting into milliseconds. TearDown sets the scale back.
    platSetClockScale(1000);
    const struct {
        const char* call;
        const char* result;
    } rows[] = {
        {"c.acceptmission(5)", "false"},
        {"c.requestmissiondetail(5)", "null"},
        {"c.requestmotd(2)", "null"},
        {"c.requestrecruiters(4)", "false"},
        {"c.requestrecruiters(-1)", "false"},
        {"c.requestbrigadedetail(c.brigade)", "false"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(eval(row.call), row.result) << row.call;
    // An argument of the wrong kind stops the script, unlike a missing reply, which gives the
    // call's default value. Scripts can therefore tell a mistake of their own from a silent
    // server.
    EXPECT_EQ(eval("c.requestbrigadedetail(5)"), "<stopped>") << "not a brigade";
    EXPECT_EQ(eval("c.reserveweapon(5)"), "<stopped>") << "not a vehicle type";
}

TEST_F(ClientObject, WaypointAndReportLimits)
{
    MissionSummary& m = gc->_classdata.selectedmission.summary;
    gc->_classdata.account.handle = pnameEncode("lead");
    // Being in a mission and being its poster are separate conditions: current marks the mission
    // as joined, and a poster equal to the account's handle makes the player its leader.
    m.current = 1;
    m.poster = gc->_classdata.account.handle;
    hostInfoMap["max_waypoints"] = "2";
    auto add = [&](uint32_t type, const char* owner) {
        Waypoint w;
        w.type = type;
        w.owner = pnameEncode(owner);
        gc->_statedata.waypoints.push_back(w);
    };
    // Type 3 entries are reports and don't count as waypoints. After these three adds the waypoint
    // count is 2, equal to the limit and still allowed; the type 4 entry below makes it 3 and the
    // answer turns false.
    add(2, "lead");
    add(2, "lead");
    add(3, "lead");
    EXPECT_EQ(eval("c.canaddwaypoint()"), "true") << "a count equal to the limit still allows one more";
    add(4, "lead");
    EXPECT_EQ(eval("c.canaddwaypoint()"), "false");
    // A member who does not lead: four own reports pass, five don't.
    m.poster = pnameEncode("other");
    gc->_statedata.waypoints.clear();
    for (int i = 0; i < 4; ++i)
        add(3, "lead");
    EXPECT_EQ(eval("c.canaddreport()"), "true");
    add(3, "lead");
    EXPECT_EQ(eval("c.canaddreport()"), "false");
    m.current = 0;
    EXPECT_EQ(eval("c.canaddreport()"), "false") << "outside a mission";
}

TEST_F(ClientObject, OverdogAndPermissions)
{
    gc->_classdata.persona.country = 4;
    // Entry 0 of the balance states decides amspawnoverdog and entry 2 decides amloggedinoverdog.
    // Permission bit 0x200000 lifts the first but not the second, which reads true below with that
    // bit still set.
    gc->_statedata.balancestates[0] = 2;
    EXPECT_EQ(eval("c.amspawnoverdog"), "true");
    gc->_classdata.permissions.mask = 0x200000;
    EXPECT_EQ(eval("c.amspawnoverdog"), "false") << "the permission lifts it";
    gc->_statedata.balancestates[2] = 2;
    EXPECT_EQ(eval("c.amloggedinoverdog"), "true");
    EXPECT_EQ(eval("c.isquillon"), "false");
    // This flag comes from the account's permissions, a different mask from the persona's used
    // above. The 1 is widened to 64 bits before the shift because shifting a plain int by 62 is
    // undefined.
    gc->_classdata.account.permissions.mask = uint64_t(1) << 62;
    EXPECT_EQ(eval("c.isquillon"), "true");
}

TEST_F(ClientObject, CaptureStages)
{
    auto& s = gc->GetCaptureState();
    // The meaning of value depends on the stage. In stage 1 it is the seconds still pending, so 30
    // appears as pendingseconds while progress and rate read 0; in stage 2 the same 30 appears as
    // progress and the rate of 4 shows as well.
    s.stage = 1, s.value = 30, s.rate = 4, s.valid = 1;
    EXPECT_EQ(eval("k = c.capturestate; [k.valid, k.pending, k.capturable, k.pendingseconds, k.progress, k.rate].join()"),
              "true,true,false,30,0,0");
    // The script object k is kept from the first read and not fetched again, so its properties
    // must follow the record as it changes.
    s.stage = 2;
    EXPECT_EQ(eval("[k.pending, k.capturable, k.pendingseconds, k.progress, k.rate].join()"), "false,true,0,30,4");
    EXPECT_EQ(eval("c.state.cancapturecheck"), "120000") << "no server setting";
    // The server's setting is text in seconds and the script reads milliseconds, so "30" becomes
    // 30000. Without the setting the answer is 120000, two minutes.
    hostInfoMap["can_capture_check"] = "30";
    EXPECT_EQ(eval("c.state.cancapturecheck"), "30000");
}

TEST_F(ClientObject, PollsWithAndWithoutContent)
{
    EXPECT_EQ(eval("c.poll"), "null") << "an empty poll is not shown";
    // The property hides an empty poll, so the object is built directly to show that it still
    // behaves: no title, no options, and a vote that is accepted. A vote without an argument stops
    // the script.
    auto* empty = new jsPoll(OpinionPoll{});
    define("e", *empty);
    EXPECT_EQ(eval("[e.title, e.empty, e.options.length, e.vote(0)].join()"), ",true,0,true");
    EXPECT_EQ(eval("e.vote()"), "<stopped>");
    OpinionPoll p;
    p.question = "Which front?";
    // The answer count decides how many of the fixed answer slots become options, here the first
    // two.
    p.answerCount = 2;
    snprintf(p.answers[0], sizeof p.answers[0], "North");
    snprintf(p.answers[1], sizeof p.answers[1], "South");
    auto* full = new jsPoll(p);
    define("f", *full);
    EXPECT_EQ(eval("[f.title, f.empty, f.options.join('/')].join()"), "Which front?,false,North/South");
}

TEST_F(ClientObject, NoticeVetoWindows)
{
    HCCommandNotice n;
    n.window = 60;
    n.vetoRule = 3;
    n.command.action = 10;
    // The arrival time is in clock milliseconds while the window is in seconds, so a notice that
    // has just come in has close to 60 seconds left; the check for more than 55 leaves room for a
    // slow run.
    n.received = int32_t(platTimeMs());
    auto* live = new jsBrigadeControlNotice(n, 0);
    define("n", *live);
    EXPECT_EQ(eval("[n.expired, n.expires > 55, n.istargetted, n.isvetoable].join()"), "false,true,true,false");
    // Whether the notice can be vetoed is worked out when it is read, so the existing object
    // answers differently as soon as the player's high command status changes.
    gc->SetHC(true);
    EXPECT_EQ(eval("n.isvetoable"), "true") << "veto mode 3: high command only";
    gc->SetHC(false);
    // Moving the arrival back 61000 ms puts it one second past the 60 second window. The time left
    // then goes below zero instead of stopping at 0, unlike a persona's lock time.
    n.received -= 61000;
    auto* old = new jsBrigadeControlNotice(n, 1);
    define("o", *old);
    EXPECT_EQ(eval("[o.expired, o.expires < 0].join()"), "true,true");
}

TEST_F(ClientObject, RoomEntryFlagsAndCountries)
{
    MissionRoomList::Entry e;
    // The properties return the masked bit itself, not a boolean: 0x12 is 0x10 + 0x02, so spawned
    // reads 16 and commander reads 2, while the unset ones read 0. Scripts should test them for
    // being non-zero, not compare them with 1.
    e.flags = 0x12;
    e.callsign = pnameEncode("gil");
    auto* entry = new jsMissionRoomEntry(e, 1, 1);
    define("r", *entry);
    EXPECT_EQ(eval("[r.missionleader, r.commander, r.spawned, r.wantscrew, r.iscrew, r.callsign].join()"), "0,2,16,0,0,gil");
    const struct {
        int index;
        const char* text;
    } rows[] = {{0, "None NONE 0"}, {4, "Germany DE 2"}, {7, "Russia RU 1"}, {8, "undefined undefined undefined"}};
    for (const auto& row : rows) {
        auto* country = new jsCountry(row.index);
        define("k", *country);
        EXPECT_EQ(eval("k.name + ' ' + k.code + ' ' + k.side"), row.text) << row.index;
    }
}

TEST_F(ClientObject, ResultsHitsAndTheKiller)
{
    VehicleType type{};
    // A hit finds its vehicle type by these four numbers, so they must equal the bytes in the
    // first hit below. The second and third also come back as vclassid and vcategoryid.
    type.WeaponSpec = WEAPON_SPEC{1, 2, 3, 4};
    snprintf(type.Id, sizeof type.Id, "Tank");
    vehtypeSetTable({type});
    MissionResults r;
    r.numhits = 2;
    r.hits[0].type = VehicleTypeBytes{1, 2, 3, 4};
    // Two kills with no counted hit read as one hit in script, so a vehicle that was destroyed
    // never appears as missed.
    r.hits[0].numhit = 0;
    r.hits[0].numkilled = 2;
    r.hits[1].type = VehicleTypeBytes{9, 9, 9, 9}; // no such type: its place stays empty
    r.hits[1].numhit = 5;
    auto* results = new jsMissionResults(r, 1, 1, false);
    define("m", *results);
    EXPECT_EQ(eval("[m.numhit[0], m.numkilled[0], m.typehit[0].id, m.numhit.length, m.killedby, m.nextrank].join()"),
              "1,2,Tank,1,-,");
    EXPECT_EQ(eval("m.typehit[0].weapkey"), std::to_string(weapSpecValue(type.WeaponSpec)));
    EXPECT_EQ(eval("t = m.typehit[0]; [t.vcategory == t.vclass, typeof t.vcategory, t.vclassid, t.vcategoryid].join()"),
              "false,string,2,3");
    // The vehicle table is shared by the whole process, so the made-up type is taken out again.
    vehtypeSetTable({});
}

TEST_F(ClientObject, RankCapsAndLocks)
{
    // The process id in the name keeps test programs running at the same time out of each other's
    // files.
    const fs::path dir = fs::temp_directory_path() / ("jsclient_rank_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fsSetMode(0);
    fsSetLooseDataDir(dir.string());
    // Ranks already loaded are dropped first, so that the names come from the file written below.
    // The data directory has to be set before the list is loaded, since rankLoadList is given just
    // a file name.
    rankClearForTest();
    {
        std::ofstream f(dir / "ranklist.xml");
        f << "<ranklist>";
        for (int level = 1; level <= 12; ++level)
            f << "<rank level=\"" << level << "\" type=\"officer\"><british><ground>R" << level
              << "</ground></british></rank>";
        f << "</ranklist>";
    }
    ASSERT_EQ(rankLoadList("ranklist.xml"), 0);
    auto* rank = new jsRank(1, 1, 9);
    define("q", *rank);
    // The cap is applied on reading, to an object made once with level 9. A cap of 5 gives level
    // 5, the name R5 and locked, while reallevel keeps 9; raising the cap to 12 gives level 9 and
    // R9 with no new object.
    gc->_classdata.rankcaps[0] = 5;
    EXPECT_EQ(eval("[q.level, q.reallevel, q.maxlevel, q.locked, q.name].join()"), "5,9,5,true,R5");
    gc->_classdata.rankcaps[0] = 12;
    EXPECT_EQ(eval("[q.level, q.locked, q.name].join()"), "9,false,R9");
    rankClearForTest();
    fsSetLooseDataDir("");
    fs::remove_all(dir);
}

TEST_F(ClientObject, MissionsRefillInPlace)
{
    std::vector<MissionDetail>& list = gc->GetMissions();
    list.resize(2);
    list[0].summary.missionId = 11;
    // Mission type 7 has no word, so its type reads as undefined although typeid still gives the
    // number; type 1 has one.
    list[0].summary.type = 7;
    list[1].summary.missionId = 12;
    list[1].summary.type = 1;
    EXPECT_EQ(eval("ms = c.missions; [ms.length, ms[0].id, ms[0].typeid, typeof ms[0].type, ms[1].type].join()"),
              "2,11,7,undefined,Point Defense");
    // The script's array has to shrink along with the record list. It stays the same object, so a
    // script that kept it in a variable sees the change after the next read of c.missions.
    list.resize(1);
    EXPECT_EQ(eval("c.missions === ms && ms.length == 1"), "true");
    EXPECT_EQ(eval("c.getmissbrigade(11)"), "0");
    EXPECT_EQ(eval("c.getmissbrigade(99)"), "<stopped>") << "no such mission";
}

TEST_F(ClientObject, CurrentMissionFollowsItsUpdates)
{
    MissionDetail d;
    d.summary.missionId = 5;
    // The joined flag must be set: currentmission reads null for a mission that isn't joined,
    // which is also how it reads after exitmission empties it.
    d.summary.current = 1;
    client->SetCurrentMission(d);
    EXPECT_EQ(eval("c.currentmission.id"), "5");
    MissionLaunchUpdate other;
    other.missionId = 6;
    other.launchTime = 99;
    // Updates are matched by mission id. This one is for mission 6 while 5 is current, so its
    // launch time of 99 must not get through and 0 remains.
    client->UpdateMissionStatus(other);
    EXPECT_EQ(eval("c.currentmission.timelaunch"), "0") << "another mission's update";
    MissionLaunchUpdate u;
    u.missionId = 5;
    u.launchTime = 1234;
    u.state = 1;
    u.mobileSpawn = 1;
    client->UpdateMissionStatus(u);
    EXPECT_EQ(eval("[c.currentmission.timelaunch, c.currentmission.open, c.currentmission.mobilespawn].join()"),
              "1234,true,true");
    client->UpdateMissionLeader("gil");
    EXPECT_EQ(eval("c.currentmission.poster"), "gil");
    EXPECT_EQ(eval("c.exitmission(); c.currentmission"), "null") << "the empty mission is not joined";
}

// A mission's spawn delay: the seconds until its launch, none once launched or for a player
// allowed to skip the wait.
TEST_F(ClientObject, TheMissionsSpawnDelayCountsDownToItsLaunch)
{
    // The shared clock is set by hand so that the delays come out exact, and put back at the end
    // for the tests that follow.
    const int32_t clock = nurlClockSeconds;
    nurlClockSeconds = 100000;
    MissionDetail d;
    d.summary.missionId = 5;
    d.summary.current = 1;
    struct Row {
        uint32_t launch;
        uint64_t permissions;
        const char* delay;
    } rows[] = {{100045, 0, "45"}, {100000, 0, "0"}, {99990, 0, "0"}, {100045, 0x200000, "0"}};
    for (const Row& r : rows) {
        d.launchTime = r.launch;
        // The mission is set again for each row because the launch time changes; the permission
        // mask is set after it and still counts, as it is looked at when the delay is read.
        client->SetCurrentMission(d);
        gc->_classdata.permissions.mask = r.permissions;
        EXPECT_EQ(eval("c.currentmission.spawndelay"), r.delay) << r.launch << " " << r.permissions;
    }
    gc->_classdata.permissions.mask = 0;
    nurlClockSeconds = clock;
}

TEST_F(ClientObject, PostedOrdersAreCutTo255Bytes)
{
    // This client lives on the stack, so the script object made over it must be gone before the
    // test returns. That is the reason for the switch back to the shared client and the collection
    // near the end.
    RecordingClient rec;
    held.Set(nullptr);
    auto* own = new jsClient(&rec);
    use(own);
    const fs::path dir = fs::temp_directory_path() / ("jsclient_strat_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream f(dir / "world.json");
        // One town with one facility under it. The parent id starts with 16 times the cell's
        // coordinates, 18 and 52 giving 288 and 832, and the lookup below uses the same five
        // numbers to find the town.
        f << R"({"cells": [{"x": 18, "y": 52, "cps": [{"id": 1, "type": 2, "posx": 3, "posy": 4, "side": 1,
                 "country": 1, "name": "Alpha"}],
                 "facilities": [{"id": 3, "type": 9, "parent": [288, 832, 1, 1, 2], "posx": 20, "posy": 20,
                 "side": 1, "country": 1, "name": "Alpha Army"}]}], "town_alts": ["Alpha, 10"]})";
    }
    const std::string saved = appDataDir;
    appDataDir = dir.string();
    // The generator turns the world description into the table files that stratInit loads from the
    // data directory. The call waits for it to finish, and appDataDir must already point at the
    // output directory when loading starts.
    const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_strat.py " + (dir / "world.json").string() +
                            " " + dir.string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(stratInit([](int x, int y, SdmStrat* t, int mode) { return rnmainLoadStratTable(x, y, t, mode); }));
    StratDB::StratObject* town = StratDB::LookupStratObject({288, 832, 1, 1, 2});
    ASSERT_NE(town, nullptr);
    auto* strat = new jsStratObject(stratIdToU64(town->FullObjID));
    define("s", *strat);
    EXPECT_EQ(eval("[s.name, s.ascii, s.stratclass, s.children.length, s.children[0].name].join()"),
              "Alpha,Alpha,cp,1,Alpha Army");
    EXPECT_EQ(eval("[s.position.x, s.position.y, s.children[0].parent.name].join()"), "3,4,Alpha");
    EXPECT_EQ(eval("[s.spawntype, s.children[0].spawntype, s.children[0].strattype].join()"), "0,1,armybase");
    // A mission's places are found from the wire's tagged ids.
    rec.GetMissions().resize(1);
    NurlTaggedId& target = rec.GetMissions()[0].summary.target;
    // The tagged id carries the town's cell and its object id in narrower fields. The origin is
    // left unset, and so it reads as undefined instead of as some object.
    target.a = int16_t(town->FullObjID.cellX);
    target.b = int16_t(town->FullObjID.cellY);
    target.tag = town->FullObjID.id;
    EXPECT_EQ(eval("[c.missions[0].target.name, typeof c.missions[0].origin].join()"), "Alpha,undefined");
    platSetClockScale(1000);
    EXPECT_EQ(eval("c.missioncreate(0, s, s, 1, 2, 0, '', 0)"), "<stopped>") << "empty orders";
    EXPECT_EQ(eval("c.missioncreate(0, s, 5, 1, 2, 0, 'go', 0)"), "<stopped>") << "no strat object";
    EXPECT_EQ(eval("c.missioncreate(0, s, s, 1, 2, 0, 'x'.repeat(300), 9)"), "0") << "no answer: 0";
    // Exactly one post shows that the two stopped calls above were refused before anything was
    // handed to the client.
    ASSERT_EQ(rec.posts.size(), 1u);
    // The 300 characters are cut to 255, and the text that arrives is that long as well, so the
    // stored length and the terminated string agree.
    EXPECT_EQ(rec.posts[0].descriptionLength, 255);
    EXPECT_EQ(std::string(rec.posts[0].description).size(), 255u);
    EXPECT_EQ(rec.posts[0].squadId, 9u);
    EXPECT_EQ(rec.posts[0].origin.tag, town->FullObjID.id);
    platSetClockScale(1);
    // The recording client goes with this test: so does the object over it.
    use(new jsClient(gc));
    Trel::js::CollectGarbage();
    // The strat tables are unloaded after the script objects over them have been released, and
    // before the directory they came from is removed.
    stratKill();
    appDataDir = saved;
    fs::remove_all(dir);
}

TEST(JsStrat, AsciiFoldsDecodedUmlauts)
{
    EXPECT_EQ(jsStratAsciiName("K\xC3\xB6ln M\xC3\xBCnster"), "Koln Munster");
    EXPECT_EQ(jsStratAsciiName("\xF6"), "\xF6") << "a Latin-1 byte is not a character to fold";
    // The limit is 127 characters, not bytes: 200 plain letters become 127, while the accented
    // ones below take two bytes each and so leave 127 * 2 = 254 bytes.
    EXPECT_EQ(jsStratAsciiName(std::string(200, 'a')).size(), 127u);
    // The cut never splits a character.
    std::string long2;
    for (int i = 0; i < 130; ++i)
        long2 += "\xC3\xA9";
    EXPECT_EQ(jsStratAsciiName(long2).size(), 254u);
}

// A map view stand-in that a position follows.
struct FakeView : jsPositionLink {
    // The centre is open to the test, which moves it to imitate a pan by the user and reads it to
    // see what a script's write did.
    float x = 0, y = 0;
    void GetCentre(float* ox, float* oy) override { *ox = x, *oy = y; }
    void SetCentre(float nx, float ny) override { x = nx, y = ny; }
};

TEST_F(ClientObject, PositionUnits)
{
    // A degree of longitude is 48000 units, so 4320000 / 48000 = 90. The sx and sy properties
    // count in steps of 12800: 25600 gives 2, and writing 3 gives 38400. All of them are views of
    // one stored x and y, so writing one changes what the others read.
    auto* p = new jsPosition(4320000, 60000);
    define("p", *p);
    EXPECT_EQ(eval("p.lon"), "90");
    EXPECT_EQ(eval("Math.abs(p.lat - 1) < 1e-4"), "true");
    EXPECT_EQ(eval("p.x = 25600; p.sx"), "2");
    EXPECT_EQ(eval("p.lon = 1; p.x"), "48000");
    EXPECT_EQ(eval("p.sy = 3; p.y"), "38400");
    // Text that isn't a number is stored as NaN and the script goes on, so scripts have to check
    // for it themselves.
    EXPECT_EQ(eval("p.x = 'abc'; isNaN(p.x)"), "true");
}

TEST_F(ClientObject, LinkedPositionsFollowTheViewWhileItLives)
{
    auto view = std::make_shared<FakeView>();
    view->x = 100, view->y = 200;
    // The view overrides the starting coordinates: the position is made at 0,0 but reads 100,200
    // straight away.
    auto* p = new jsPosition(0, 0, view);
    define("p", *p);
    EXPECT_EQ(eval("p.x + ',' + p.y"), "100,200");
    view->x = 300;
    EXPECT_EQ(eval("p.x"), "300") << "panned";
    EXPECT_EQ(eval("p.y = 50; p.y"), "50");
    EXPECT_EQ(view->y, 50.f) << "a write pans the view";
    view->y = 70;
    EXPECT_EQ(eval("p.y"), "70");
    EXPECT_EQ(eval("p.x = 25; p.x"), "25");
    EXPECT_EQ(view->x, 25.f);
    // With the view gone the position falls back on its own numbers. A write to x is kept there,
    // and y still gives 70, the last value taken from the view.
    view.reset();
    EXPECT_EQ(eval("p.x = 7; p.x + ',' + p.y"), "7,70") << "a gone view is never reached";
}

TEST_F(ClientObject, BoundingBoxContainsWithMargins)
{
    const fs::path dir = fs::temp_directory_path() / ("jsclient_bbox_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream f(dir / "world.json");
        f << R"({"cells": [{"x": 18, "y": 52, "cps": [{"id": 1, "type": 2, "posx": 100, "posy": 100, "name": "Box"}],
                 "facilities": [
                   {"id": 3, "type": 4, "parent": [288, 832, 1, 1, 2], "posx": 50, "posy": 300, "name": "A"},
                   {"id": 4, "type": 4, "parent": [288, 832, 1, 1, 2], "posx": 400, "posy": 20, "name": "B"},
                   {"id": 5, "type": 7, "parent": [288, 832, 1, 1, 2], "posx": 1000, "posy": 1000, "name": "C"}]}],
                 "town_alts": ["Box, 10"]})";
    }
    const std::string saved = appDataDir;
    appDataDir = dir.string();
    const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_strat.py " + (dir / "world.json").string() +
                            " " + dir.string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(stratInit([](int x, int y, SdmStrat* t, int mode) { return rnmainLoadStratTable(x, y, t, mode); }));
    StratDB::StratObject* town = StratDB::LookupStratObject({288, 832, 1, 1, 2});
    ASSERT_NE(town, nullptr);
    auto* strat = new jsStratObject(stratIdToU64(town->FullObjID));
    define("s", *strat);
    auto* point = new jsPosition(45, 150);
    define("pt", *point);
    // The box spans facilities A and B: the left edge is A's 50, the right edge B's 400, the top
    // A's 300 and the bottom B's 20. The top has the larger y, so y grows upwards. C, of type 7,
    // doesn't widen it.
    EXPECT_EQ(eval("b = s.bbox; [b.topleft.x, b.topleft.y, b.bottomright.x, b.bottomright.y].join()"), "50,300,400,20");
    // The point's x of 45 lies 5 outside the left edge at 50, so a margin of 5 just reaches it and
    // no margin does not.
    EXPECT_EQ(eval("[b.contains(pt), b.contains(pt, 5), b.contains(pt, 5, 9)].join()"), "false,true,false")
        << "a third argument leaves the margin 0";
    EXPECT_EQ(eval("pt.x = 50; b.contains(pt)"), "true") << "an edge is inside";
    EXPECT_EQ(eval("b.contains(5)"), "<stopped>");
    stratKill();
    appDataDir = saved;
    fs::remove_all(dir);
}

TEST_F(ClientObject, ArenaStatesAndJoining)
{
    // A locked arena can still be joined, so the word alone doesn't tell scripts whether entry is
    // possible. State 9 appears twice because the access value decides there: 0 keeps the player
    // out and 1 lets them in.
    const struct {
        int state, access;
        const char* word;
        bool join;
    } rows[] = {{-3, 0, "loading", false}, {-5, 0, "offline", false}, {-1, 0, "syncing", false}, {0, 0, "zoduve", true},
                {3, 0, "locked", true},    {7, 0, "locked", true},     {8, 0, "maintenance", false},    {9, 0, "maintenance", false}, {9, 1, "maintenance", true}};
    for (const auto& row : rows) {
        EXPECT_STREQ(jsArenaStateWord(row.state), row.word) << row.state;
        EXPECT_EQ(jsArenaCanJoin(row.state, row.access), row.join) << row.state << " " << row.access;
    }
    AuthArena arena;
    arena.name = "Tunis";
    arena.id = 12;
    arena.state = 3;
    auto* a = new jsGameArena(arena, 0);
    define("a", *a);
    EXPECT_EQ(eval("[a.name, a.id, a.state, a.can_join].join()"), "Tunis,12,locked,true");
}

TEST_F(ClientObject, DeclaredArgumentCounts)
{
    // A script function's length is the number of parameters it was declared with, not the number
    // it insists on: steamconnect declares 2 and also accepts one.
    const struct {
        const char* function;
        int count;
    } rows[] = {
        {"c.brigade.nominate", 1}, {"c.brigade.volunteer", 0}, {"c.brigade.replace", 0}, {"c.brigade.remove", 0},
        {"c.brigade.resign", 0},   {"c.brigade.move", 2},      {"c.state.paccess", 1},   {"c.missioncreate", 8},
        {"c.selectinstance", 5},   {"c.steamconnect", 2},      {"c.createsquad", 6},     {"c.getrank", 3},
    };
    for (const auto& row : rows)
        EXPECT_EQ(eval(std::string(row.function) + ".length"), std::to_string(row.count)) << row.function;
}

TEST_F(ClientObject, FunctionsCheckTheirThis)
{
    // Taking a function off the client and calling it on a plain object must stop the script,
    // because there is no game client behind that object to act on.
    for (const char* f : {"requestcrews", "requestcommanders", "requestpersonalist", "cancelweaponreservation",
                          "exitmission", "enabledespawntimer", "spawn", "requestmissionlist", "acceptmission"}) {
        EXPECT_EQ(eval(std::string("c.") + f + ".call({}, 1)"), "<stopped>") << f;
    }
    // Called on the right object, these ignore the extra argument and answer true.
    for (const char* f : {"requestcrews", "requestcommanders", "requestpersonalist", "cancelweaponreservation",
                          "enabledespawntimer"})
        EXPECT_EQ(eval(std::string("c.") + f + "(1)"), "true") << f;
}

TEST_F(ClientObject, BrigadeCommandsNeedHighCommand)
{
    // Refusal takes two forms: nominate, remove and replace stop the script for a player outside
    // high command, while resign simply answers false. Volunteering is open without that status.
    gc->SetHC(false);
    EXPECT_EQ(eval("c.brigade.nominate('anna')"), "<stopped>");
    EXPECT_EQ(eval("c.brigade.remove()"), "<stopped>");
    EXPECT_EQ(eval("c.brigade.replace()"), "<stopped>");
    EXPECT_EQ(eval("c.brigade.volunteer()"), "true");
    EXPECT_EQ(eval("c.brigade.resign()"), "false") << "not the officer in charge of it";
    gc->SetHC(true);
    // With the status set, the same calls get past that check and fail on the brigade's own state
    // instead, giving false because no officer is held.
    EXPECT_EQ(eval("c.brigade.remove()"), "false") << "no officer to remove";
    EXPECT_EQ(eval("c.brigade.replace()"), "false");
    EXPECT_EQ(eval("c.brigade.nominate('anna')"), "true");
    EXPECT_EQ(eval("c.brigade.move(1)"), "<stopped>");
    gc->SetHC(false);
}

TEST_F(ClientObject, ChatChannelsReadAndTune)
{
    EXPECT_EQ(eval("ch = c.chatchannels[1]; [typeof ch.name, typeof ch.recv, ch.xmit].join()"), "string,boolean,false");
    // Every write answers: the script goes on (the tuning itself goes to the chat host).
    EXPECT_EQ(eval("ch.name = 'Brigade'; ch.name = 'somebody'; ch.name = ''; ch.recv = true; 'on'"), "on");
    EXPECT_EQ(eval("ch.xmit = true; ch.xmit"), "true");
    EXPECT_EQ(eval("ch.xmit = false; ch.xmit"), "false");
}

TEST_F(ClientObject, RefreshCallsOfTheReplyHandlers)
{
    MissionDetail d;
    d.summary.missionId = 8;
    d.summary.current = 1;
    // These free functions take the game client and reach the script object through
    // gc->scriptclient, so they work here because use() has set that pointer.
    jsClientSetCurrentMission(gc, d);
    EXPECT_EQ(eval("c.currentmission.id"), "8");
    jsClientUpdateMissionLeader(gc, "gil");
    EXPECT_EQ(eval("c.currentmission.poster"), "gil");
    EXPECT_EQ(netJournalCount("jsClient UpdateMissionLeader gil"), 1);
    Instance::Listing listing;
    listing.statuses.resize(2);
    // The first instance is full, with 10 in slot 0 and 6 + 4 = 10 across slots 2 and 3. The
    // second has nothing but a start time, which makes it running and empty at once.
    listing.statuses[0].values12[0] = 10;
    listing.statuses[0].values12[2] = 6;
    listing.statuses[0].values12[3] = 4;
    listing.statuses[1].secondTime = 5;
    gc->_classdata.instances = &listing;
    jsClientUpdateInstances(gc);
    EXPECT_EQ(eval("is = c.instances; [is.length, is[0].full, is[0].running, is[1].running, is[1].empty].join()"),
              "2,true,false,true,true");
    EXPECT_EQ(eval("is[1].runningfor > 0"), "true");
    // The listing is a local variable, so the game client's pointer to it is cleared before the
    // test ends. Refreshing with no listing empties the script's array instead of keeping the old
    // entries.
    gc->_classdata.instances = nullptr;
    jsClientUpdateInstances(gc);
    EXPECT_EQ(eval("c.instances.length"), "0");
    jsClientSetInstanceId(gc, 3);
    EXPECT_EQ(eval("c.instance.result"), "3");
    EXPECT_EQ(eval("c.cancelspawnqueue()"), "null");
}

TEST_F(ClientObject, SteamRoadAnswersLocalFailure)
{
    EXPECT_EQ(eval("c.issteamcopy()"), "false");
    EXPECT_EQ(eval("c.steamconnect(12)"), "6") << "no ticket: the service's local failure code";
    // The login request itself refused the missing ticket, before anything was sent.
    const std::string refused = "40000000-0000-0000-0000-000000000000";
    EXPECT_EQ(eval("c.getLastUnknownErrorCode()"), refused);
    // The e-mail confirmation step asks its own request, which refuses the same way.
    EXPECT_EQ(eval("c.emailReset(true); c.steamconnect(12, 'a@b.c')"), "6");
    EXPECT_EQ(eval("c.getLastUnknownErrorCode()"), refused);
    EXPECT_EQ(eval("c.steamconnect()"), "<stopped>");
    EXPECT_EQ(eval("c.emailReset()"), "<stopped>");
    const struct {
        // Step and code decide together: code 9 leads from step 1 to 2 but leaves step 0 where it
        // is. Code 4 keeps step 2 waiting, while 6 sends it back to the start.
        int step, code, next;
    } rows[] = {{1, 0, 0}, {2, 6, 0}, {0, 2, 1}, {0, 7, 2}, {1, 9, 2}, {0, 9, 0}, {2, 4, 2}, {1, 15, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(jsSteamNextStep(row.step, row.code), row.next) << row.step << " " << row.code;
}

TEST_F(ClientObject, ManyMissionRefillsLeaveNoNatives)
{
    std::vector<MissionDetail>& list = gc->GetMissions();
    list.assign(500, MissionDetail{});
    for (size_t i = 0; i < list.size(); ++i)
        list[i].summary.missionId = uint32_t(i);
    // The baseline is taken after two full collections and before c.missions is first read, so the
    // objects made by the refills are not part of it.
    Trel::js::CollectGarbage(true);
    Trel::js::CollectGarbage(true);
    const int32_t before = Trel::js::LiveObjectCount();
    const uint32_t bytesBefore = JS_GetGCParameter(game->Context(), JSGC_BYTES);
    ASSERT_EQ(eval("for (var i = 0; i < 1000; ++i) c.missions; c.missions.length"), "500");
    // The script's array still holds the objects of the last refill. Emptying the records and
    // reading the property once more lets go of them, and without that read the 500 would still be
    // alive at the count.
    list.clear();
    EXPECT_EQ(eval("c.missions.length"), "0");
    Trel::js::CollectGarbage(true);
    Trel::js::CollectGarbage(true);
    // At most the earlier number, not exactly it, since objects left from before may be released
    // in the meantime too.
    EXPECT_LE(Trel::js::LiveObjectCount(), before) << "every mission object was released";
    // The collector's heap comes back to where it was, give or take one chunk (1 MiB).
    const uint32_t bytesAfter = JS_GetGCParameter(game->Context(), JSGC_BYTES);
    EXPECT_LE(bytesAfter, bytesBefore + 1024 * 1024) << "before " << bytesBefore << " after " << bytesAfter;
}

} // namespace
