// The brigade command requests against the independent game host peer: each builder's record
// as the peer decodes it from the byte layout, and the refusals that send nothing.
#include "app/rnmain.h"
#include "core/pname.h"
#include "core/pref.h"
#include "gamehost_fixture.h"
#include "net/chat.h"
#include "net/netjournal.h"
#include "ui/chat.h"
#include "ui/chat_local.h"
#include "ui/hccommand.h"
#include "ui/hcunit.h"
#include "ui/squad_command.h"
#include "ui/ui.h"
#include "ui/uiloc.h"
#include "trel/listview.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using nettest::GameHost;

namespace {

// The loopback address as a number with its most significant byte first: the host peer is a child
// process on this machine, so every login here goes to it.
constexpr uint32_t kLocal = 0x7F000001;

// Gives a test its own host process and a logged-in client. The peer starts when the fixture
// object is built, before SetUp, and is told to quit in the destructor of host, after TearDown.
// SessionEnd's OnTestEnd runs after that and takes the client and its endpoints away, so the next
// test logs in afresh.
class HCCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the transport must run before the login, the login needs the map port
        // the peer announced, and the chat connection belongs to the client that the login leaves.
        // A failed assertion here makes gtest skip the test body.
        ASSERT_TRUE(clientNetworkStart());
        // The port stays 0 when the pipes could not be made or no PORTS line came within 20
        // seconds, so this catches a peer that did not start.
        ASSERT_NE(host.map, 0);
        ASSERT_GE(vy7::Client::Login(kLocal, 4242, 31415926, 0x01260402, host.map), 0);
        t = clientChatConnection(GameClient::instance());
        ASSERT_GE(t, 0);
        // waitFor polls the transport while it waits, which lets the connection complete. Once the
        // peer has reported the chat connection, requests can be sent on t.
        ASSERT_TRUE(host.waitFor("OPEN chat"));
        // Drops what the login wrote, so that the journal counts in a test start from zero.
        netJournalClear();
    }
    // The order of these members has no effect on t: it is an endpoint number that SetUp fills in,
    // and -1 is also the value the refusal test uses for no endpoint.
    GameHost host;
    int t = -1;
};

// The peer prints a place as third, first, second field in decimal: 0x120 is 288 and 0x340 is 832,
// so this one reads 7,288,832 in the expected lines.
const FULL_OBJ_ID kTown{0x120, 0x340, 7, 1, 0};
// Differs from kTown in the first three fields, so swapped target and origin would show: it prints
// as 3,304,848.
const FULL_OBJ_ID kOrigin{0x130, 0x350, 3, 1, 0};
// The same fields as kTown except that the third is 0, which is what makes the builders refuse it
// as a place.
const FULL_OBJ_ID kNoId{0x120, 0x340, 0, 1, 0};

TEST_F(HCCommands, EachRecordAsThePeerDecodesIt)
{
    const uint64_t bob = pnameEncode("bob");
    // A row pairs one builder call with the full line the peer must print, so fields the builder
    // should leave at zero are checked too. All four vetoes go out as type 3 and differ only in
    // what they fill: a callsign, two places, one place, or a country with a place. The country
    // forms, veto and garrison, repeat the place as origin.
    struct Row {
        const char* what;
        std::function<bool(HCCommand*, int)> send;
        const char* line;
    } rows[] = {
        {"side", [](HCCommand* r, int t) { return hcSendPersonaSide(r, t, 4, 2); },
         "BRIGADECTL type=1 country=4 branch=2 unit=0 head=4,2 officer=0x0 sponsor=0x0 target=0,0,0 origin=0,0,0"},
        {"side none", [](HCCommand* r, int t) { return hcSendPersonaSide(r, t, 0, 0); },
         "BRIGADECTL type=1 country=0 branch=0 unit=0 head=0,0 officer=0x0 sponsor=0x0 target=0,0,0 origin=0,0,0"},
        {"nominate", [&](HCCommand* r, int t) { return hcSendNominate(r, t, 12, bob); },
         "BRIGADECTL type=2 country=0 branch=0 unit=12 head=0,0 officer=BOB sponsor=0x0 target=0,0,0 origin=0,0,0"},
        {"veto", [&](HCCommand* r, int t) { return hcSendVeto(r, t, 32767, bob); },
         "BRIGADECTL type=3 country=0 branch=0 unit=32767 head=0,0 officer=BOB sponsor=0x0 target=0,0,0 "
         "origin=0,0,0"},
        {"veto move", [](HCCommand* r, int t) { return hcSendVetoMove(r, t, 12, kTown, kOrigin); },
         "BRIGADECTL type=3 country=0 branch=0 unit=12 head=0,0 officer=0x120340007 sponsor=0x0 target=7,288,832 "
         "origin=3,304,848"},
        {"veto objective", [](HCCommand* r, int t) { return hcSendVetoObjective(r, t, 12, kTown); },
         "BRIGADECTL type=3 country=0 branch=0 unit=12 head=0,0 officer=0x120340007 sponsor=0x0 target=7,288,832 "
         "origin=0,0,0"},
        {"veto country", [](HCCommand* r, int t) { return hcSendVetoCountry(r, t, 12, 4, kTown); },
         "BRIGADECTL type=3 country=4 branch=0 unit=12 head=4,0 officer=0x120340007 sponsor=0x0 target=7,288,832 "
         "origin=7,288,832"},
        {"volunteer", [](HCCommand* r, int t) { return hcSendVolunteer(r, t, 1); },
         "BRIGADECTL type=4 country=0 branch=0 unit=1 head=0,0 officer=0x0 sponsor=0x0 target=0,0,0 origin=0,0,0"},
        {"resign", [](HCCommand* r, int t) { return hcSendResign(r, t, 40); },
         "BRIGADECTL type=5 country=0 branch=0 unit=40 head=0,0 officer=0x0 sponsor=0x0 target=0,0,0 origin=0,0,0"},
        {"replace", [&](HCCommand* r, int t) { return hcSendReplace(r, t, 40, bob); },
         "BRIGADECTL type=6 country=0 branch=0 unit=40 head=0,0 officer=BOB sponsor=0x0 target=0,0,0 origin=0,0,0"},
        {"remove", [&](HCCommand* r, int t) { return hcSendRemove(r, t, 40, bob); },
         "BRIGADECTL type=7 country=0 branch=0 unit=40 head=0,0 officer=BOB sponsor=0x0 target=0,0,0 origin=0,0,0"},
        {"move", [](HCCommand* r, int t) { return hcSendMove(r, t, 40, kTown, kOrigin); },
         "BRIGADECTL type=8 country=0 branch=0 unit=40 head=0,0 officer=0x120340007 sponsor=0x0 target=7,288,832 "
         "origin=3,304,848"},
        {"attack", [](HCCommand* r, int t) { return hcSendObjectiveAttack(r, t, kTown); },
         "BRIGADECTL type=9 country=0 branch=0 unit=0 head=0,0 officer=0x120340007 sponsor=0x0 target=7,288,832 "
         "origin=0,0,0"},
        {"clear", [](HCCommand* r, int t) { return hcSendObjectiveClear(r, t, kTown); },
         "BRIGADECTL type=10 country=0 branch=0 unit=0 head=0,0 officer=0x120340007 sponsor=0x0 target=7,288,832 "
         "origin=0,0,0"},
        {"defend", [](HCCommand* r, int t) { return hcSendObjectiveDefend(r, t, kTown); },
         "BRIGADECTL type=11 country=0 branch=0 unit=0 head=0,0 officer=0x120340007 sponsor=0x0 target=7,288,832 "
         "origin=0,0,0"},
        {"garrison", [](HCCommand* r, int t) { return hcSendGarrisonCountry(r, t, 50, 1, kTown); },
         "BRIGADECTL type=12 country=1 branch=0 unit=50 head=1,0 officer=0x120340007 sponsor=0x0 target=7,288,832 "
         "origin=7,288,832"},
    };
    // Requests go one at a time, and the peer's line is awaited before the next is sent. This
    // keeps rows and lines paired; a line that does not come ends the test, because the later rows
    // could no longer be matched.
    for (const Row& r : rows) {
        HCCommand record;
        EXPECT_TRUE(r.send(&record, t)) << r.what;
        std::string line;
        ASSERT_TRUE(host.waitFor("BRIGADECTL ", &line)) << r.what;
        std::string want = r.line;
        // Room for "0x", sixteen hex digits and the terminator, 19 characters in all, so any
        // 64-bit handle fits.
        char handle[24];
        snprintf(handle, sizeof handle, "%#llx", static_cast<unsigned long long>(bob));
        // BOB in a row stands for the encoded callsign, whose number is computed here and not
        // written into the table. Rows without it, such as those with a place key as officer, are
        // compared as they stand.
        if (size_t at = want.find("BOB"); at != std::string::npos)
            want.replace(at, 3, handle);
        EXPECT_EQ(line, want) << r.what;
    }
}

// Covers the edges of the accepted ranges. Unit numbers 0, 32768 and 40000 are refused here, while
// the test above sends 1 and 32767. A place with a zero third field, a callsign handle of 0, a
// negative endpoint and a null record are refused as well.
TEST_F(HCCommands, InvalidRequestsSendNothing)
{
    const uint64_t bob = pnameEncode("bob");
    struct Row {
        const char* what;
        std::function<bool(HCCommand*, int)> send;
    } rows[] = {
        {"side 2,0", [](HCCommand* r, int t) { return hcSendPersonaSide(r, t, 2, 0); }},
        {"side 8,1", [](HCCommand* r, int t) { return hcSendPersonaSide(r, t, 8, 1); }},
        {"side 1,4", [](HCCommand* r, int t) { return hcSendPersonaSide(r, t, 1, 4); }},
        {"side -1,1", [](HCCommand* r, int t) { return hcSendPersonaSide(r, t, -1, 1); }},
        {"nominate 0", [&](HCCommand* r, int t) { return hcSendNominate(r, t, 0, bob); }},
        {"nominate 32768", [&](HCCommand* r, int t) { return hcSendNominate(r, t, 32768, bob); }},
        {"nominate no handle", [](HCCommand* r, int t) { return hcSendNominate(r, t, 12, 0); }},
        {"veto bad handle", [](HCCommand* r, int t) { return hcSendVeto(r, t, 12, 0x7FFFFFFFFFFFFFFFull); }},
        {"replace no handle", [](HCCommand* r, int t) { return hcSendReplace(r, t, 12, 0); }},
        {"remove 0", [&](HCCommand* r, int t) { return hcSendRemove(r, t, 0, bob); }},
        {"volunteer 0", [](HCCommand* r, int t) { return hcSendVolunteer(r, t, 0); }},
        {"resign 40000", [](HCCommand* r, int t) { return hcSendResign(r, t, 40000); }},
        {"move origin 0", [](HCCommand* r, int t) { return hcSendMove(r, t, 12, kTown, kNoId); }},
        {"move target 0", [](HCCommand* r, int t) { return hcSendMove(r, t, 12, kNoId, kOrigin); }},
        {"veto move origin 0", [](HCCommand* r, int t) { return hcSendVetoMove(r, t, 12, kTown, kNoId); }},
        {"attack 0", [](HCCommand* r, int t) { return hcSendObjectiveAttack(r, t, kNoId); }},
        {"clear 0", [](HCCommand* r, int t) { return hcSendObjectiveClear(r, t, kNoId); }},
        {"defend 0", [](HCCommand* r, int t) { return hcSendObjectiveDefend(r, t, kNoId); }},
        {"veto objective 0", [](HCCommand* r, int t) { return hcSendVetoObjective(r, t, 12, kNoId); }},
        {"veto country 0", [](HCCommand* r, int t) { return hcSendVetoCountry(r, t, 12, 4, kNoId); }},
        {"garrison unit 0", [](HCCommand* r, int t) { return hcSendGarrisonCountry(r, t, 0, 4, kTown); }},
        {"garrison place 0", [](HCCommand* r, int t) { return hcSendGarrisonCountry(r, t, 50, 4, kNoId); }},
        {"endpoint -1", [](HCCommand* r, int) { return hcSendVolunteer(r, -1, 12); }},
        {"null record", [](HCCommand*, int t) { return hcSendVolunteer(nullptr, t, 12); }},
    };
    // A refusal is the false return value. The null record row ignores the record it is handed and
    // passes its own null pointer.
    for (const Row& r : rows) {
        HCCommand record;
        EXPECT_FALSE(r.send(&record, t)) << r.what;
    }
    // Nothing was journaled as sent either. This must be read before the good request below, which
    // is meant to go out.
    EXPECT_EQ(netJournalCount("hcSend "), 0);
    // One good request behind them is the only one the peer sees.
    HCCommand record;
    // Its arrival gives the test a point at which to count, in place of waiting some length of
    // time for lines that should not come.
    ASSERT_TRUE(hcSendVolunteer(&record, t, 9));
    std::string line;
    ASSERT_TRUE(host.waitFor("BRIGADECTL ", &line));
    // The first 24 characters reach just past the type, enough to tell the volunteer request from
    // the refused ones of other types.
    EXPECT_EQ(line.substr(0, 24), "BRIGADECTL type=4 countr");
    // count looks through all lines since the peer started, including those waitFor has already
    // passed, so a refused request that arrived earlier would make this 2.
    EXPECT_EQ(host.count("BRIGADECTL "), 1);
    // The key has the first field from bit 24, the second from bit 12 and the third from bit 0:
    // 0x120000000, 0x340000 and 7 give 0x120340007. The fourth field is 0 here and 1 in kTown, yet
    // the key is the one the peer printed for kTown.
    EXPECT_EQ(hcPlaceKey(FULL_OBJ_ID{0x120, 0x340, 7, 0, 0}), 0x120340007ull);
    // With all three fields at 0xFFFF the key is forty set bits: the overlapping parts merge and
    // nothing carries into bit 40.
    EXPECT_EQ(hcPlaceKey(FULL_OBJ_ID{0xFFFF, 0xFFFF, 0xFFFF, 0, 0}), 0xFFFFFFFFFFull);
}

// The squad and officer commands typed in the chat, as the peer receives their requests.
class ChatCommands : public HCCommands {
protected:
    void SetUp() override
    {
        // Must come first: it makes the client whose account is changed below and the endpoint t
        // that the markers are sent on.
        HCCommands::SetUp();
        // Clears the command table before registering, so that the commands are set up the same
        // way whichever test ran before.
        chatResetCommandsForTest();
        chatRegisterCommands();
        chatSetOnlineForTest(1);
        chatClearSquadThrottle();
        prefResetForTest();
        prefLoad();
        hcunitClear();
        // The one brigade the officer commands can find: unit number 12 under the callsign bde12.
        // Requests must carry the number, not the callsign.
        hcunitRegister(new HCUnit(12, 1, 0, 1, 1, 0, 0, pnameEncode("bde12"), "12th Brigade", "", 0, {}, 0, 0));
        // The player's own callsign, which the officer removal test relies on to turn a removal
        // into a resignation.
        GameClient::instance()->GetAccount().handle = pnameEncode("Me");
        // Cleared a second time, since the steps above may have written to the journal after the
        // base class cleared it.
        netJournalClear();
    }
    // The settings changed by these tests live outside the fixture and would reach the next test.
    // gtest runs this even when a failed assertion ended the test body early.
    void TearDown() override
    {
        chatSetOnlineForTest(-1);
        chatResetCommandsForTest();
        chatClearSquadThrottle();
        uiSetInGameStandIn(false);
        prefResetForTest();
        hcunitClear();
    }
    // Runs a typed line; 0 is what every one of these commands answers.
    void type(const char* line) { EXPECT_EQ(chatRunCommandText(line), 0) << line; }
    // The next request line of the peer with this prefix.
    std::string next(const char* prefix)
    {
        std::string line;
        // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a
        // value. On a timeout the line stays empty and the caller's comparison fails too. Lines
        // skipped on the way to the match are not offered again.
        EXPECT_TRUE(host.waitFor(prefix, &line)) << prefix;
        return line;
    }
    // Sends a marker request, waits for it, and says how many lines with the prefix came.
    int countUpToMarker(const char* prefix)
    {
        // Unit 4321 is used by no other request here, so the marker cannot be mistaken for one.
        // Waiting for it also moves the read position past everything before it, and the next call
        // to next() sees only later lines.
        HCCommand marker;
        EXPECT_TRUE(hcSendResign(&marker, t, 4321));
        EXPECT_TRUE(host.waitFor("BRIGADECTL type=5 country=0 branch=0 unit=4321"));
        // The count runs from the start of the test, not from the previous marker, so expected
        // numbers add up over a test. With the prefix "BRIGADECTL " the marker itself is counted.
        return host.count(prefix);
    }
};

TEST_F(ChatCommands, ConfirmationsAndTheThrottle)
{
    // ".leave" only asks the interface; the confirmed forms send request 7.
    type(".leave");
    EXPECT_EQ(netJournalCount("uiCallScriptFunction confirmdotcommand(leave)"), 1);
    EXPECT_EQ(countUpToMarker("SQUADREQ "), 0);
    // Sent with no throttle reset after the plain ".leave": merely asking for confirmation does
    // not start the wait.
    type(".leave confirm");
    EXPECT_EQ(next("SQUADREQ "), "SQUADREQ type=7 bits=8");
    chatClearSquadThrottle();
    type(".leaveconfirm");
    EXPECT_EQ(next("SQUADREQ "), "SQUADREQ type=7 bits=8");
    // Two promotions within ten seconds send one, unless a squad reply ends the wait.
    chatClearSquadThrottle();
    type(".promote bob");
    type(".promote bob");
    EXPECT_EQ(countUpToMarker("SQUADREQ type=8"), 1);
    // The throttle holds a time on the transport clock; while it lies ahead of nurlClock64,
    // further squad requests are held back.
    EXPECT_GT(chatSquadThrottle(), nurlClock64);
    chatClearSquadThrottle();
    type(".promote bob");
    // One from the first pair and one after the reset. The second command of the pair was dropped,
    // not queued, or this would be 3.
    EXPECT_EQ(countUpToMarker("SQUADREQ type=8"), 2);
    chatClearSquadThrottle();
    // Eleven letters: the first ten, lower-cased; the removal needs its confirmation.
    type(".remove AbcdefghijK");
    // The question to the interface keeps the word as typed, all eleven letters. Only the request
    // is cut and lower-cased.
    EXPECT_EQ(netJournalCount("uiCallScriptFunction confirmdotcommand(remove AbcdefghijK)"), 1);
    type(".remove AbcdefghijK confirm");
    // 72 bits are the 8-bit type and a 64-bit callsign handle; requests without a callsign have
    // the 8 bits alone.
    EXPECT_EQ(next("SQUADREQ type=6"), "SQUADREQ type=6 name=abcdefghij bits=72");
    // The other requests, each after a reply ended the wait.
    const struct {
        const char* line;
        const char* request;
    } rows[] = {{".accept", "SQUADREQ type=4 bits=8"},
                {".decline", "SQUADREQ type=5 bits=8"},
                {".disbandconfirm", "SQUADREQ type=2 bits=8"},
                {".demote bob", "SQUADREQ type=9 name=bob bits=72"},
                {".recruit bob", "SQUADREQ type=3 name=bob bits=72"},
                {".resign bob confirm", "SQUADREQ type=11 name=bob bits=72"}};
    // The throttle is cleared before each row because the request of the row before has started it
    // again.
    for (const auto& r : rows) {
        chatClearSquadThrottle();
        type(r.line);
        EXPECT_EQ(next("SQUADREQ "), r.request) << r.line;
    }
    // Usage and bad callsigns send nothing.
    chatClearSquadThrottle();
    type(".create onlyone");
    type(".resign");
    type(".resign bob");
    // Eleven over the whole test: two leaves, two promotions, one removal and the six rows. The
    // three lines above add none; ".resign bob" lacks its confirmation.
    EXPECT_EQ(countUpToMarker("SQUADREQ "), 11);
}

TEST_F(ChatCommands, SquadUsageAndPreferences)
{
    // Preferences: on exactly for "on" in any case; recruiting tells the interface.
    const struct {
        // Each preference is switched on and then off, so a command that stored nothing would fail
        // in one of its two rows. "onward" shows that the whole word is compared, not its
        // beginning.
        const char* line;
        int row;
        uint8_t on;
    } prefs[] = {{".recruiting on", 33, 1}, {".recruiting yes", 33, 0}, {".autoleader ON", 1, 1},
                 {".autoleader", 1, 0}, {".invites oN", 82, 1}, {".invites onward", 82, 0}};
    for (const auto& p : prefs) {
        chatClearSquadThrottle();
        type(p.line);
        // Starts at 2, a value no row expects, so that a read which leaves it untouched cannot
        // pass.
        uint8_t value = 2;
        ASSERT_TRUE(prefGetByIndex(p.row, &value, true)) << p.line;
        EXPECT_EQ(value, p.on) << p.line;
    }
    EXPECT_GE(netJournalCount("uiRunScript game.onchangerecruiting()"), 2);
    EXPECT_GE(netJournalCount("uiRunScript game.onchangeinvites()"), 2);
    // Recruiting waits out the throttle like a request.
    chatClearSquadThrottle();
    // The loop above has already journaled this call, so the check below works on the difference.
    const int before = netJournalCount("uiRunScript game.onchangerecruiting()");
    type(".recruiting on");
    type(".recruiting off");
    EXPECT_EQ(netJournalCount("uiRunScript game.onchangerecruiting()"), before + 1);
    uint8_t value = 0;
    ASSERT_TRUE(prefGetByIndex(33, &value, true));
    // The held-back ".recruiting off" changed neither the interface nor the stored preference.
    EXPECT_EQ(value, 1);
    chatClearSquadThrottle();
    uiSetInGameStandIn(true);
    type(".join bob");
    uiSetInGameStandIn(false);
    EXPECT_EQ(countUpToMarker("JOIN "), 0);
    type(".join bob");
    EXPECT_EQ(next("JOIN "), "JOIN bob");
    // No throttle reset is needed after ".join": it does not start the squad wait.
    type(".create sqd \"The Few\"");
    // type 8 | squad handle 64 | the name "The Few" (16-bit length, 7 bytes) | no members 8
    EXPECT_EQ(next("SQUADREQ type=1"), "SQUADREQ type=1 bits=152");
}

TEST_F(ChatCommands, OfficerCommands)
{
    type(".oicvolunteer bde12");
    // 46 characters run to the "h" of "head", so the space after the unit is compared as well and
    // unit 120 would not pass for 12.
    EXPECT_EQ(next("BRIGADECTL ").substr(0, 46), "BRIGADECTL type=4 country=0 branch=0 unit=12 h");
    type(".oicremove BDE12 me");
    // Both words are matched without regard to case: BDE12 finds bde12, and "me" is the account's
    // "Me". That makes it type 5, where another player's callsign gives type 7.
    EXPECT_EQ(next("BRIGADECTL ").substr(0, 46), "BRIGADECTL type=5 country=0 branch=0 unit=12 h") << "own callsign resigns";
    type(".oicremove bde12 bob");
    EXPECT_EQ(next("BRIGADECTL ").substr(0, 46), "BRIGADECTL type=7 country=0 branch=0 unit=12 h");
    type(".oicveto bde12 bob");
    EXPECT_EQ(next("BRIGADECTL ").substr(0, 46), "BRIGADECTL type=3 country=0 branch=0 unit=12 h");
    type(".oicnominate bde12 bob");
    EXPECT_EQ(next("BRIGADECTL ").substr(0, 46), "BRIGADECTL type=2 country=0 branch=0 unit=12 h");
    // A ten-character callsign is read whole.
    hcunitRegister(new HCUnit(13, 1, 0, 1, 1, 0, 0, pnameEncode("abcdefghij"), "13th", "", 0, {}, 0, 0));
    type(".oicreplace abcdefghij klmnopqrst");
    const std::string replace = next("BRIGADECTL ");
    char handle[24];
    snprintf(handle, sizeof handle, "%#llx", static_cast<unsigned long long>(pnameEncode("klmnopqrst")));
    EXPECT_EQ(replace.substr(0, 46), "BRIGADECTL type=6 country=0 branch=0 unit=13 h");
    // A callsign cut short would encode to a different handle, so the officer field shows that the
    // last letter was kept.
    EXPECT_NE(replace.find(std::string("officer=") + handle), std::string::npos) << replace;
    // Refusals: no unit, a bad callsign, too few words; offline nothing at all.
    type(".oicvolunteer nobody");
    type(".oicnominate bde12 -x");
    type(".oicresign");
    type(".oicreplace bde12");
    // The command typed next is the one that was sent at the start of this test, so only being
    // offline can stop it.
    chatSetOnlineForTest(0);
    type(".oicvolunteer bde12");
    // Six requests from the commands above and the marker itself. The marker still goes out
    // because it calls the builder directly and not through the chat.
    EXPECT_EQ(countUpToMarker("BRIGADECTL "), 7);
}

// What the commands print: usage lines (kinds 52 and 53), callsigns and units not known
// (kind 169), each with the word the player typed; and the command post's interface.
TEST_F(ChatCommands, PrintedLinesAndTheCommandPost)
{
    Trel::ListView view;
    // The chat keeps a pointer to this local view, so it must be detached before the test returns,
    // as the end of the test does.
    view.SetFrameDirect(0, 0, 400, 300);
    chatResetHistoryForTest();
    chatSetHistoryView(&view);
    // Short texts set for the test, so the expected lines do not depend on a language file. {1}
    // takes the typed word or the command's usage: ".promote" prints "usage /promote <callsign>".
    uiLocSetForTest("loc.host.20", u"usage {1}");
    uiLocSetForTest("loc.host.295", u"no such player {1}");
    uiLocSetForTest("loc.host.584", u"no such unit {1}");
    uiLocSetForTest("loc.host.52", u"Usage");
    uiLocSetForTest("loc.host.53", u"Usage");
    uiLocSetForTest("loc.host.631", u"oic usage one");
    uiLocSetForTest("loc.host.632", u"oic usage two");
    // Empties the history and the throttle first, so the result holds the lines of this one
    // command and an earlier row cannot hold it back. The bar after each line makes line ends
    // visible to the comparison.
    const auto printed = [&](const char* line) {
        chatResetHistoryForTest();
        chatClearSquadThrottle();
        type(line);
        std::string out;
        for (const auto& l : chatHistory())
            out += chatNarrow(l.text) + "|";
        return out;
    };
    const struct {
        const char* line;
        const char* shown; // every line the history holds, each ended by "|"
    } rows[] = {
        {".promote", "usage /promote <callsign>|"},
        {".create sqd", "usage /create <squad callsign> <squad name>|"},
        {".promote a!b", "no such player a!b|"},
        {".oicvolunteer", "Usage: oic usage one|Usage: oic usage two|"},
        {".oicvolunteer nobody", "no such unit nobody|"},
        {".oicnominate bde12 -x", "no such player -x|"},
        {".recruiting yes", "Recruiting: off|"},
        {".autoleader on", "Auto Leader: on|"},
    };
    for (const auto& r : rows) {
        const std::string shown = printed(r.line);
        EXPECT_NE(shown.find(r.shown), std::string::npos) << r.line << " printed " << shown;
    }
    uiSetInGameStandIn(true);
    // The refusal is put through the same text as the usage lines, hence the leading "usage".
    EXPECT_NE(printed(".join bob").find("usage Cannot /join while in game|"), std::string::npos);
    uiSetInGameStandIn(false);
    EXPECT_EQ(countUpToMarker("SQUADREQ "), 0);
    EXPECT_EQ(countUpToMarker("JOIN "), 0);

    // The command post opens for high command only, online, and not over an open one.
    GameClient* client = GameClient::instance();
    // The journal is not cleared between these steps, so the expected counts are running totals: 0
    // without high command, 0 offline, 1 once both hold, and still 1 while the view counts as
    // open.
    client->SetHC(false);
    type(".hccp");
    EXPECT_EQ(netJournalCount("uiRunScript load(\"hccp\");"), 0);
    client->SetHC(true);
    chatSetOnlineForTest(0);
    type(".hccp");
    EXPECT_EQ(netJournalCount("uiRunScript load(\"hccp\");"), 0);
    chatSetOnlineForTest(1);
    type(".hccp");
    EXPECT_EQ(netJournalCount("uiRunScript load(\"hccp\");"), 1);
    chatSetViewStandIn("hccp", true);
    type(".hccp");
    chatSetViewStandIn("hccp", false);
    EXPECT_EQ(netJournalCount("uiRunScript load(\"hccp\");"), 1);
    client->SetHC(false);
    // Detached while view still exists; the texts and history set for this test go with it, so
    // later tests do not see them.
    chatSetHistoryView(nullptr);
    chatResetHistoryForTest();
    uiLocClearForTest();
}

} // namespace
