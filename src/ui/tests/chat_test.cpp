// The chat: history and printing, the language filter, notices and player lines, commands,
// channels with the flood limit, and the window's field and keys.
#include "ui/chat.h"
#include "ui/chat_local.h"
#include "ui/chat_session.h"
#include "ui/uiloc.h"

#include "app/rnmain.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "core/hostinfo.h"
#include "core/pname.h"
#include "core/pref.h"
#include "net/chat.h"
#include "net/chatrec.h"
#include "net/netjournal.h"
#include "net/vy7client.h"
#include "trel/builder.h"
#include "trel/listview.h"
#include "trel/textcontrol.h"
#include "trel/textview.h"
#include "ui/ui.h"
#include "ui/ui_local.h"
#include "ui/jsclient.h"
#include "ui/jsgame.h"
#include "script/tutevent.h"
#include "../../../tests/fakes/tutorial_probe.h"
#include "trel/dom.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Comparing UTF-8 strings lets a failed check print readable text.
std::string n8(const std::u16string& s) { return chatNarrow(s); }

// One line as the chat gave it to the send hook: the channel mask and a copy of the text, which
// stays valid after the hook returns.
struct Sent {
    uint32_t mask;
    std::string text;
};
std::vector<Sent> g_sent;
// The chat's clock in milliseconds. It is a global because the clock lambda captures nothing; a
// test moves time by assigning it.
int64_t g_now = 0;

// Gives each test an empty chat with a list view, its own preference directory, a clock that
// stands still and a hook that records sent lines. The chat's state is global, so SetUp resets it
// before the test body runs and doesn't rely on what the previous test left.
class ChatUi : public ::testing::Test {
protected:
    void SetUp() override
    {
        chatResetHistoryForTest();
        chatResetCommandsForTest();
        chatResetChannelsForTest();
        chatResetAlert();
        chatSetLastPartner(u"");
        chatSetBadWordRules({});
        uiLocClearForTest();
        netJournalClear();
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir_ = ::testing::TempDir() + "chat_test_" + std::to_string(::getpid());
        // Set before prefLoad, so that the load works on the test's directory.
        appUserDir = dir_;
        prefResetForTest();
        prefLoad();
        g_sent.clear();
        g_now = 0;
        chatSetClock([] { return g_now; });
        chatSetSendHook([](uint32_t mask, const char* text) { g_sent.push_back({mask, text}); });
        // 1 forces online and 0 offline; -1 hands the decision back to the session's own flag.
        chatSetOnlineForTest(1);
        list_ = std::make_unique<Trel::ListView>();
        list_->SetFrameDirect(0, 0, 400, 300);
        // Needed by nearly every check below: without a view the chat keeps no history.
        chatSetHistoryView(list_.get());
    }
    void TearDown() override
    {
        // Detached before the list is destroyed, or the chat would keep a pointer to a dead view.
        chatSetHistoryView(nullptr);
        list_.reset();
        chatFreeIcons();
        chatResetChannelsForTest();
        uiLocClearForTest();
        prefResetForTest();
        std::string rm = "rm -rf '" + dir_ + "'";
        (void)system(rm.c_str());
    }
    std::string dir_;
    // The history from oldest to newest, as UTF-8.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& l : chatHistory())
            out.push_back(n8(l.text));
        return out;
    }
    // Needs at least one line in the history: back() on an empty container is undefined.
    const Chat::ChatLine& last() const { return chatHistory().back(); }
    std::unique_ptr<Trel::ListView> list_;
};

// ---- history and printing ---------------------------------------------------------------

TEST_F(ChatUi, The257thLineDropsTheOldestLineAndRow)
{
    for (int i = 1; i <= 257; ++i)
        EXPECT_GT(chatWPrintf("line %d", i), 0);
    ASSERT_EQ(chatHistory().size(), 256u);
    EXPECT_EQ(list_->CountRows(), 256);
    EXPECT_EQ(n8(chatHistory().front().text), "line 2");
    EXPECT_EQ(n8(chatHistory().back().text), "line 257");
}

TEST_F(ChatUi, WithoutAWindowNothingIsKept)
{
    // With the view gone, the printing functions answer -1. chatPrintLocKey gives no answer to
    // compare, so the empty history at the end covers it.
    chatSetHistoryView(nullptr);
    EXPECT_EQ(chatWPrintf("lost"), -1);
    EXPECT_EQ(uiChatPrintLine("%s", "lost"), -1);
    const ChatIconSet icons{{1, 2, 3}};
    EXPECT_EQ(chatPrintf(&icons, CHAT_RED, "lost"), -1);
    EXPECT_EQ(chatPrintClickable(u".j x", nullptr, CHAT_RED, "lost"), -1);
    chatPrintLocKey(0, 1);
    EXPECT_TRUE(chatHistory().empty());
}

TEST_F(ChatUi, IconsTakeTheirPlacesAndTheTextStartsAtThreeLineHeights)
{
    // -1 leaves a place empty. The icon in the middle place sits one icon width from the left, and
    // the text begins after three widths whether or not the places are filled.
    const ChatIconSet icons{{-1, 5, -1}};
    chatPrintf(&icons, CHAT_GREEN, "middle");
    chatWPrintf("plain");
    ASSERT_EQ(list_->CountRows(), 2);
    Trel::View* row = list_->RowView(0);
    ASSERT_EQ(row->CountChildren(), 2); // one icon and the text
    Trel::View* icon = row->ChildAt(0);
    Trel::View* label = row->ChildAt(1);
    // The icon's width serves as the unit, so the check doesn't depend on the font size in use.
    const float h = icon->Width();
    EXPECT_GT(h, 0);
    EXPECT_FLOAT_EQ(icon->X(), h);
    EXPECT_FLOAT_EQ(label->X(), 3 * h);
    EXPECT_FLOAT_EQ(list_->RowView(1)->ChildAt(0)->X(), 3 * h);
    float r, g, b, a;
    label->GetTextColor(&r, &g, &b, &a);
    EXPECT_FLOAT_EQ(r, 0);
    EXPECT_FLOAT_EQ(g, 1);
    EXPECT_FLOAT_EQ(a, 1);
    EXPECT_EQ(last().icons.icon[0], -1);
    EXPECT_EQ(chatHistory().front().icons.icon[1], 5);
}

TEST_F(ChatUi, ATextIsNeverUsedAsAFormatTwice)
{
    // Each text carries conversions such as %n and %s, which would read or write through missing
    // arguments if the text were taken as a format again. They must come out exactly as they went
    // in.
    uiChatPrintLine("%s", "%n%x %s");
    chatPrintLoc("%s", "100%d");
    chatPrintf(1, 2, 3, CHAT_RED, "50%s%n");
    chatPrintText("%x%x");
    // The %ls takes the argument "%s", and neither that inserted text nor the %n after it is
    // interpreted; the {1} also stays as written.
    uiLocSetForTest("loc.ui.7", u"%ls got %n {1}");
    chatPrintLocKeyFormat(0, 7, true, {u"%s"});
    EXPECT_EQ(texts(), (std::vector<std::string>{"%n%x %s", "100%d", "50%s%n", "%x%x", "%s got %n {1}"}));
    EXPECT_EQ(last().colour, CHAT_ORANGE);
    // This looks at the line from chatPrintLocKeyFormat, the last one printed.
    EXPECT_EQ(last().icons.icon[0], 28);
}

TEST_F(ChatUi, MarkersAreReplacedOnceAndCutsKeepPairsWhole)
{
    uiLocSetForTest("twice", u"{1} and {1} then {2}");
    std::u16string out;
    // The first argument is itself "{1}". It replaces both {1} markers and isn't searched again,
    // so {2} still gets "X" and the replacement doesn't go on for ever.
    const char16_t* one[] = {u"{1}", u"X"};
    locFormatArgs(&out, "twice", 2, one);
    EXPECT_EQ(n8(out), "{1} and {1} then X");
    // A null pointer ends the arguments even though the count says 3: {2} keeps its marker and "C"
    // is not used.
    const char16_t* stop[] = {u"A", nullptr, u"C"};
    locFormatArgs(&out, "twice", 3, stop);
    EXPECT_EQ(n8(out), "A and A then {2}");

    // A pair straddling the 254th unit is dropped whole.
    std::string longText(253, 'a');
    longText += "\xF0\x9F\x98\x80"; // U+1F600, two units
    chatPrintLoc("%s", longText.c_str());
    // 253 letters and a two-unit character make 255 units. A cut at 254 would leave half of the
    // pair, so the text stops at 253.
    EXPECT_EQ(last().text.size(), 253u);
}

TEST_F(ChatUi, HostPartsJoinAndArgumentsFill)
{
    const char16_t* a[6] = {u"A"};
    const char16_t* b[6] = {u"B"};
    const char16_t* c[6] = {u"C"};
    const char16_t* d[6] = {u"D"};
    // The number says how a part joins: -1000 starts a text, -998 adds after a space, -999 adds on
    // a new line, and -997 adds after a space and finishes. The unfinished steps answer null, so
    // nothing is printed too early.
    EXPECT_EQ(chatBuildMessageText(3, -1000, a), nullptr);
    EXPECT_EQ(chatBuildMessageText(3, -998, b), nullptr);
    EXPECT_EQ(chatBuildMessageText(3, -999, c), nullptr);
    const char16_t* done = chatBuildMessageText(3, -997, d);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(std::u16string(done), u"A B\nC D");
    // A new start must forget the previous text: the result is "B A", with nothing left of "A B\nC
    // D".
    EXPECT_EQ(chatBuildMessageText(3, -1000, b), nullptr);
    EXPECT_EQ(std::u16string(chatBuildMessageText(3, -997, a)), u"B A");

    // Parts past 4,095 units are dropped.
    const std::u16string big(3000, u'x');
    const char16_t* bigs[6] = {big.c_str()};
    chatBuildMessageText(3, -1000, bigs);
    chatBuildMessageText(3, -998, bigs);
    // 3000 units, a space and 1094 units of the second part fill the 4095; what follows is cut
    // off.
    EXPECT_EQ(std::u16string(chatBuildMessageText(3, -997, bigs)).size(), 4095u);

    uiLocSetForTest("loc.ui.12", u"%ls met {2} at {1}");
    // The second argument is empty, not missing, and shows as "?null?". Under the first number 0
    // the %ls takes the first argument too, while under 3 it stays in the text as typed.
    const char16_t* args[6] = {u"Tom", u""};
    EXPECT_EQ(n8(chatBuildMessageText(0, 12, args)), "Tom met ?null? at Tom");
    uiLocSetForTest("loc.host.12", u"%ls met {1}");
    EXPECT_EQ(n8(chatBuildMessageText(3, 12, args)), "%ls met Tom");
}

// ---- language filter ----------------------------------------------------------------------

struct FilterRow {
    // Regular expressions, given to the filter together.
    std::vector<std::u16string> rules;
    const char* in;
    const char* out;
};

TEST_F(ChatUi, FilterMasksLiteralOccurrences)
{
    // A rule finds a text, and then every occurrence of that text is masked. "sh[a-z]+" finds
    // "shoe" first, so "ship" stays; "\\bcat\\b" finds the single word "cat", and the "cat" inside
    // "concat" is masked with it. In the row with five rules the first four are unusable, and
    // "bad" must still work. The Cyrillic row shows that case is ignored beyond ASCII and that a
    // mask has one # per letter, not per byte.
    const FilterRow rows[] = {
        {{u"sh[a-z]+"}, "you shoe, shoe!", "you ####, ####!"},
        {{u"sh[a-z]+"}, "shoe and ship", "#### and ship"},
        {{u"SH[A-Z]+"}, "ShOe shoe", "#### ####"},
        {{u"s\\.t"}, "s.t sat s.t", "### sat ###"},
        {{u"a\\(b\\*"}, "xa(b*y A(B*", "x####y ####"},
        {{u"(b)(a)d"}, "bad", "###"},
        {{u"x(b)?y"}, "xy b", "## b"},
        {{u""}, "nothing changes", "nothing changes"},
        {{u"(", u"[z-a]", u"\\1", u"(?=a)", u"bad"}, "bad (", "### ("},
        {{u"\u0436\u0443\u043a"}, "\xd0\x96\xd0\xa3\xd0\x9a!", "###!"},
        {{u"\\bcat\\b"}, "cat concat", "### con###"},
        {{u"ca+?t"}, "caat", "####"},
        {{u"d{2,3}"}, "ddddd", "###dd"},
        {{u"x\\d"}, "x9 y", "## y"},
    };
    for (const FilterRow& r : rows) {
        // Replaces the rules of the row before, so rows don't influence each other.
        chatSetBadWordRules(r.rules);
        EXPECT_EQ(n8(chatFilterText(chatWide(r.in))), r.out) << r.in;
    }
}

TEST_F(ChatUi, FilterEndsOnNestedQuantifiersAndCanBeSwitchedOff)
{
    // The answer 3 says that the three rules were taken. On 599 letters a matcher that tries every
    // split of the nested repeats would need an exponential number of steps, so a mistake here
    // shows as a hang and not as a failed check.
    EXPECT_EQ(chatSetBadWordRules({u"(a+)+b", u"((a*)*)*c", u"(a|aa)+$x"}), 3);
    const std::u16string text(599, u'a');
    EXPECT_EQ(chatFilterText(text), text);
    // Here the repeated group can reach the end of the text, so the whole line is one match and is
    // masked completely.
    chatSetBadWordRules({u"(a|aa)+$"});
    EXPECT_EQ(chatFilterText(text), std::u16string(599, u'#'));
    std::u16string none(599, u'a');
    none[598] = u'!';
    chatSetBadWordRules({u"(a+)+b"});
    EXPECT_EQ(chatFilterText(none), none);

    chatSetBadWordRules({u"bad"});
    // Switched off, the filter returns the text as it came; removing the preference brings back
    // the default, which is on.
    prefSetBool("app.languagefilter", false);
    EXPECT_EQ(n8(chatFilterText(u"bad")), "bad");
    prefRemove("app.languagefilter");
    EXPECT_EQ(n8(chatFilterText(u"bad")), "###");
}

TEST_F(ChatUi, BadWordsFileKeepsValidRulesAtAnyDepth)
{
    const std::string data = dir_ + "/data";
    std::string mk = "mkdir -p '" + data + "/languages/german'";
    ASSERT_EQ(system(mk.c_str()), 0);
    FILE* f = fopen((data + "/languages/german/badwords.xml").c_str(), "w");
    ASSERT_TRUE(f);
    // Two usable rules, one of them nested in a group, with a broken rule, an empty one and an
    // element of another name. "qux" stays readable below because it isn't in a rule element.
    fputs("<?xml version=\"1.0\"?><words><rule>fo+</rule><group><rule>ba[rz]</rule><rule>(</rule></group>"
          "<rule></rule><other>qux</other></words>",
          f);
    fclose(f);
    fsSetMode(0);
    fsSetLooseDataDir(data);
    // Selects the german folder that was just written.
    prefAppLanguage = 3;
    EXPECT_TRUE(chatLoadBadWords());
    EXPECT_EQ(n8(chatFilterText(u"foo baz qux")), "### ### qux");
    // For this language the test wrote no file. The load still succeeds and drops the German
    // rules, so "foo" comes through.
    prefAppLanguage = 0;
    EXPECT_TRUE(chatLoadBadWords()); // no file: no rules
    EXPECT_EQ(n8(chatFilterText(u"foo")), "foo");
    EXPECT_EQ(chatLoadBadWordsFile("languages/german/badwords.xml"), 3);
    // The data directory is global to the process and SetUp doesn't reset it, so it is put back
    // here.
    fsSetLooseDataDir("");
}

// ---- notices and player lines ---------------------------------------------------------------

TEST_F(ChatUi, NoticesTakeTheirKindsStyle)
{
    uiLocSetForTest("loc.host.2", u"Alert");
    uiLocSetForTest("loc.host.3", u"Danger");
    uiLocSetForTest("loc.host.9", u"n{1}");
    const char16_t* t[6] = {u"x"};
    // The alert sounds again 6000 ms after it last sounded. At 105999 only 5999 ms have passed, so
    // it is silent; at 106000 it sounds. The silent notice doesn't restart the wait, hence two
    // sounds for three notices.
    g_now = 100000;
    chatFormatMessage(3, 3, 9, t);
    g_now = 105999;
    chatFormatMessage(3, 3, 9, t);
    g_now = 106000;
    chatFormatMessage(3, 3, 9, t);
    EXPECT_EQ(netJournalCount("uiPlaySound sounds/Drum1.wav"), 2);
    EXPECT_EQ(last().colour, CHAT_RED);
    // The prefix is itself a localised text, looked up by the notice's kind: 3 gives "Danger", and
    // 2 gives "Alert" below.
    EXPECT_EQ(n8(last().text), "Danger: nx");

    chatFormatMessage(3, 2, 9, t);
    EXPECT_EQ(n8(last().text), "Alert: nx");
    EXPECT_EQ(last().colour, CHAT_YELLOW);
    EXPECT_EQ(last().icons.icon[2], 23);
    // Kind 46 prints without a prefix and is told apart by its icons in the second and third
    // place.
    chatFormatMessage(3, 46, 9, t);
    EXPECT_EQ(n8(last().text), "nx");
    EXPECT_EQ(last().icons.icon[1], 16);
    EXPECT_EQ(last().icons.icon[2], 21);
    // -1000 only begins a joined text, so no line appears: three alerts, one of kind 2 and one of
    // kind 46 make the five.
    chatFormatMessage(3, -1000, -1000, t);
    EXPECT_EQ(chatHistory().size(), 5u);
    // The first alert may sound in the clock's first second.
    chatResetAlert();
    // After the reset there is no earlier alert to wait for, so a notice at 500 ms sounds although
    // less than 6000 ms of the clock have passed.
    g_now = 500;
    chatFormatMessage(3, 3, 9, t);
    EXPECT_EQ(netJournalCount("uiPlaySound sounds/Drum1.wav"), 3);
}

TEST_F(ChatUi, JoinLinksNeedAThreeCharacterTextOne)
{
    uiLocSetForTest("loc.ui.click.join", u"Join");
    uiLocSetForTest("loc.host.5", u"Go {1} [Click To Join Mission] now");
    // The first text becomes the name to join. With two characters it is too short: the marker
    // stays in the line and the row gets no action.
    const char16_t* two[6] = {u"ab"};
    chatFormatMessage(3, -1, 5, two);
    EXPECT_EQ(n8(last().text), "Go ab [Click To Join Mission] now");
    EXPECT_TRUE(last().action.empty());
    const char16_t* three[6] = {u"abc"};
    chatFormatMessage(3, -1, 5, three);
    // The marker gives way to the localised word and a space, and the space already in the text
    // makes two. The row's action is the command that a click sends.
    EXPECT_EQ(n8(last().text), "Go abc Join  now");
    EXPECT_EQ(n8(last().action), ".j abc");
    std::u16string out;
    // A text without the marker asked for is reported as false.
    EXPECT_FALSE(chatReplaceJoinLink(&out, 1023, u"a [Click To Join Mission]", u"[Other]"));
}

TEST_F(ChatUi, PlayerLinesShowChannelsLeaderColourAndPartner)
{
    char text[] = "hi [Click To Join Mission] badword";
    chatSetBadWordRules({u"badword"});
    uiLocSetForTest("loc.ui.click.join", u"Join");
    ChatLine line;
    const uint8_t radio[6] = {0, 3, 0, 5, 7, 0};
    memcpy(line.radio, radio, sizeof radio);
    line.kind = 2;
    line.text = text;
    chatFormatPlayerLine(line);
    // This line has no sender, so the join marker stays, while the bad word is masked with one #
    // for each of its seven letters.
    EXPECT_EQ(n8(last().text), "hi [Click To Join Mission] #######");
    EXPECT_EQ(last().icons.icon[0], 2);
    EXPECT_EQ(last().icons.icon[1], 4);
    EXPECT_EQ(last().icons.icon[2], 1);
    EXPECT_EQ(last().colour, CHAT_WHITE);

    GameClient* client = GameClient::instance();
    // The sender is now also the poster of the current mission, which selects the leader colour.
    // The preference holds 0x123456, and the line's colour has full alpha added: 0xFF123456.
    const uint64_t leader = pnameEncode("Boss");
    client->GetCurrentMission().summary.missionId = 7;
    client->GetCurrentMission().summary.poster = leader;
    prefSetInt("app.missionleadercolor", 0x123456);
    line.sender = leader;
    // Kind 15 is a private line: its sender becomes the partner for the next reply.
    line.kind = 15;
    chatFormatPlayerLine(line);
    EXPECT_EQ(n8(last().text), "Boss: hi Join  #######");
    EXPECT_EQ(n8(last().action), ".j Boss");
    EXPECT_EQ(last().colour, 0xFF123456u);
    EXPECT_EQ(n8(chatLastPartner()), "Boss");

    // A private line from the player himself leaves the partner.
    client->GetAccount().handle = pnameEncode("Me");
    line.sender = pnameEncode("Me");
    chatFormatPlayerLine(line);
    EXPECT_EQ(n8(chatLastPartner()), "Boss");
    // The client object outlives this test and SetUp doesn't reset it, so mission and account are
    // emptied here.
    client->GetCurrentMission().summary = MissionSummary{};
    client->GetAccount().handle = 0;
    prefRemove("app.missionleadercolor");
}

// A private line calls the script's "onprivatemessage" with the partner's name and the time as
// values: nothing of the name becomes script text, so quotes and backslashes arrive intact.
TEST_F(ChatUi, PrivateLinesGiveTheScriptTheNameAsAValue)
{
    Trel::js::Object* game = jsGameCreate();
    ASSERT_NE(game, nullptr);
    // The chat finds its script functions through this object, so it must be set before the first
    // line is formatted.
    uiState().game = game;
    ASSERT_TRUE(game->Evaluate("var pm = []; function onprivatemessage(name, when) { pm.push(name, when); }", nullptr));
    // Evaluates an expression and gives its text. Anything but a string comes back as "(not
    // text)", which is why numbers and booleans are wrapped in String() by the callers.
    auto got = [&](const char* expression) {
        // Rooted, so the garbage collector can't free the value while it is being converted.
        JS::RootedValue v(Trel::js::Context());
        EXPECT_TRUE(game->Evaluate(expression, nullptr, &v)) << expression;
        return v.isString() ? n8(Trel::js::ToWideString(v)) : std::string("(not text)");
    };
    ChatLine line;
    char text[] = "psst";
    line.text = text;
    line.kind = 15;
    line.sender = pnameEncode("Fox");
    chatFormatPlayerLine(line);
    EXPECT_EQ(got("pm[0]"), "Fox");
    // The time changes from run to run, so only its form is checked: digits and nothing else.
    EXPECT_EQ(got("String(/^[0-9]+$/.test(pm[1]))"), "true") << got("pm[1]");
    line.kind = 2;
    chatFormatPlayerLine(line);
    // One call pushes two entries, name and time. The length is still 2, so the second line made
    // no call.
    EXPECT_EQ(got("String(pm.length)"), "2") << "only private lines call it";

    // The name holds a quote, a double quote and backslashes. Pasted into script source it would
    // end the string early; passed as a value it must come back unchanged as the third entry.
    ASSERT_TRUE(uiCallScriptText("onprivatemessage", nullptr, 2, "o'b\\\"x\\", "0"));
    EXPECT_EQ(got("pm[2]"), "o'b\\\"x\\");
    // Cleared so that later tests don't call into this script object.
    uiState().game = nullptr;
}

TEST_F(ChatUi, CaptureOfAnUnrelatedTownPrintsWithoutEvent)
{
    uiLocSetForTest("loc.ui.129", u"{1} captured");
    uiLocSetForTest("loc.ui.0", u"unknown");
    uint8_t notice[CHAT_CAPTURE_BYTES] = {5};
    memset(notice + 20, 'Z', CHAT_CAPTURE_BYTES - 20); // the name runs to the record's end
    chatFormatCapture(notice, false);
    // The name has no terminating zero, so reading has to stop at the end of the record, after 68
    // characters.
    EXPECT_EQ(n8(last().text), std::string(68, 'Z') + " captured");
    EXPECT_EQ(last().colour, CHAT_CYAN);
    EXPECT_EQ(netJournalCount("uiGameEventValues"), 0);
    chatFormatCapture(notice, true);
    // With the second argument true nothing is printed: the history still has its one line.
    EXPECT_EQ(chatHistory().size(), 1u);
    notice[0] = 14;
    chatFormatCapture(notice, false);
    // With 14 in the first byte the line falls back to the text "unknown".
    EXPECT_EQ(n8(last().text), "unknown");
}

// ---- commands -------------------------------------------------------------------------------

TEST_F(ChatUi, CommandTest)
{
    // A command is one of the three lead characters followed directly by a word of letters. A
    // second lead character, a space or a "!" inside the word makes it plain chat, as does a lead
    // character on its own.
    const std::pair<const char16_t*, bool> rows[] = {
        {u".a", true},  {u"/a", true},   {u"\u3002a", true}, {u".", false},  {u"..a", false},
        {u". a", false}, {u"/a!", false}, {u"//a", false},   {u"a.", false}, {u"", false},
    };
    for (auto [text, command] : rows)
        EXPECT_EQ(chatIsCommand(text), command) << n8(text);
    EXPECT_FALSE(chatIsCommand(nullptr));
    // The ideographic full stop is three bytes in UTF-8, so the narrow test can't look at the
    // first byte alone.
    EXPECT_TRUE(chatIsCommandText("\xE3\x80\x82x"));
    EXPECT_FALSE(chatIsCommandText("hello"));
    EXPECT_FALSE(chatIsCommandText(nullptr));
}

// Global because the handler lambda captures nothing. It is what the handler answers, so one
// registration can play both outcomes: 0 keeps the line from being sent, 1 lets it go out.
int32_t g_narrowResult = 1;
std::string g_narrowText;

TEST_F(ChatUi, DispatchByNameAndLocalisedName)
{
    chatRegisterCommands();
    chatRegisterCommand(u"echo", [](const char* text) {
        g_narrowText = text;
        return g_narrowResult;
    });
    uiLocSetForTest("dotcom.help", u"Hilfe");
    uiLocSetForTest("loc.ui.258", u"Commands:");
    chatLoadCommandHelp();

    // Once the localised names are loaded, "help" is no longer a known name, so the line is left
    // for the server. "HILFE" matches in any case.
    EXPECT_EQ(chatRunCommand(u".Help"), 1); // not the localised name
    EXPECT_EQ(chatRunCommand(u".HILFE"), 0);
    EXPECT_EQ(n8(chatHistory().front().text), "Commands:");
    // The list shows localised names and sorts them without regard to case: "Hilfe" stands between
    // "hccp" and "invites".
    EXPECT_NE(texts()[1].find("echo, em, emote, graduate, hccp, Hilfe, invites"), std::string::npos) << texts()[1];

    // The narrow handler gets the text without its first character, even when it is three bytes.
    EXPECT_EQ(chatRunCommand(u"\u3002echo x"), 1);
    EXPECT_EQ(g_narrowText, "echo x");
    // The literal is split because a hex escape takes as many hex digits as follow: unsplit, the
    // "e" of "echo" would become part of \x82.
    EXPECT_EQ(n8(chatLastCommand()), "\xE3\x80\x82" "echo x");
    // Repeating must not become the last command itself, or a second .doover would repeat .doover.
    chatRunCommand(u".doover");
    EXPECT_EQ(n8(chatLastCommand()), "\xE3\x80\x82" "echo x");
    EXPECT_EQ(chatRunCommand(u"plain"), 1);
    EXPECT_EQ(chatRunCommandText(nullptr), 1);
    g_narrowResult = 0;
    EXPECT_EQ(chatRunCommandText("/echo y"), 0);
    EXPECT_EQ(g_narrowText, "echo y");
    // Put back for whichever test uses the handler next.
    g_narrowResult = 1;
}

TEST_F(ChatUi, HelpSendsNothingAndUnknownLinesGoToTheServer)
{
    chatRegisterCommands();
    uiLocSetForTest("loc.ui.258", u"Commands:");
    chatSendLine(u".help");
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(texts().front(), "Commands:");
    // The help line before it left nothing to repeat, so .doover goes out as typed. The same
    // happens to help on a name that isn't known.
    chatSendLine(u".doover");
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].text, ".doover");
    chatSendLine(u".help nosuch");
    ASSERT_EQ(g_sent.size(), 2u);
}

TEST_F(ChatUi, HelpAndCompletionListTheThirtyFourCommandsAndNoConfirmedForms)
{
    chatRegisterCommands();
    // Of the 34 names 22 come from the squad commands and 7 from the vehicle commands; the rest
    // are bug, help, report, time and who. Anyone adding a command has to extend this list and the
    // count. It needn't be in order, since a sorted copy is compared.
    const std::vector<std::u16string> want = {
        u"accept", u"aspeed", u"autoleader", u"bug", u"conv", u"create", u"decline", u"demote", u"disband",
        u"em", u"emote", u"graduate", u"hccp", u"help", u"invites", u"j", u"join", u"leave", u"oicnominate",
        u"oicremove", u"oicreplace", u"oicresign", u"oicveto", u"oicvolunteer", u"promote", u"recruit",
        u"recruiting", u"remove", u"report", u"resign", u"time", u"who", u"wingman", u"ammo"};
    std::vector<std::u16string> sorted = want;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(chatCommandNames(), sorted);
    EXPECT_EQ(chatCommandNames().size(), 34u);
    // The help line names no confirmed form; Tab offers only the command itself.
    uiLocSetForTest("loc.ui.258", u"Commands:");
    chatSendLine(u".help");
    const std::vector<std::string> printed = texts();
    ASSERT_GE(printed.size(), 2u);
    EXPECT_EQ(printed[1].find("confirm"), std::string::npos) << printed[1];
    // The two names must be neighbours: "disbandconfirm" would sort between them if it were
    // listed.
    EXPECT_NE(printed[1].find("disband, em"), std::string::npos) << printed[1];
    EXPECT_EQ(n8(chatCompleteCommand(u"/leav", false)), "/leave ");
    // Asking for the next candidate with a single one available gives the same command again.
    EXPECT_EQ(n8(chatCompleteCommand(u"/leave ", true)), "/leave ") << "the only candidate";
    EXPECT_EQ(n8(chatCompleteCommand(u"/disb", false)), "/disband ");
    EXPECT_EQ(n8(chatCompleteCommand(u"/disband ", true)), "/disband ");
}

TEST_F(ChatUi, AConfirmedFormGetsTheLineWithoutItsCommandCharacter)
{
    // Static, because a lambda without captures can still use it; cleared at once, since it would
    // survive a repeated run of the test.
    static std::string got;
    got.clear();
    chatRegisterConfirmedForm(u"testconfirm", [](const char* text) {
        got = text;
        return 0;
    });
    EXPECT_EQ(chatRunCommand(u".testconfirm now"), 0);
    EXPECT_EQ(got, "testconfirm now");
    EXPECT_EQ(n8(chatLastCommand()), ".testconfirm now");
    // Completion finds nothing and returns the typed text unchanged, without the space that marks
    // a completed command.
    EXPECT_EQ(n8(chatCompleteCommand(u"/testc", false)), "/testc") << "not a candidate";
    // The reset forgets it like the registry.
    chatResetCommandsForTest();
    got.clear();
    EXPECT_EQ(chatRunCommand(u".testconfirm now"), 1);
    EXPECT_EQ(got, "");
}

// Offline nothing comes back from a host: the typed line is shown at once, a command is not;
// online the host's copy is the one shown.
TEST_F(ChatUi, OfflineTheTypedLineReachesTheHistory)
{
    chatRegisterCommands();
    const struct {
        int online;
        const char16_t* line;
        bool shown;
    } rows[] = {
        {0, u"hello there", true},
        {0, u".help", false},
        {0, u".doover", false},
        {1, u"hello there", false},
    };
    for (const auto& r : rows) {
        chatResetHistoryForTest();
        // Resetting the history leaves the view's rows alone, so they are cleared separately;
        // otherwise the row count would not match the history below.
        list_->ClearRows();
        chatSetOnlineForTest(r.online);
        // Remembered per row, because g_sent keeps growing through the loop.
        const size_t sent = g_sent.size();
        chatSendLine(r.line);
        const std::vector<std::string> shown = texts();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), n8(r.line)), r.shown ? 1 : 0) << n8(r.line) << " " << r.online;
        EXPECT_EQ(list_->CountRows(), int(chatHistory().size()));
        if (r.shown) {
            EXPECT_EQ(g_sent.size(), sent + 1) << "the line still goes out";
        }
    }
}

TEST_F(ChatUi, SplitArgs)
{
    ChatArgs a;
    // The limit counts words after the command. With 1, the quoted name is dropped; with 2 it
    // arrives as one word without its quotes.
    chatSplitArgs(&a, "promote Fox \"Big Joe\"", 1, false);
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(a.words, (std::vector<std::string>{"promote", "Fox"}));
    chatSplitArgs(&a, "promote Fox \"Big Joe\"", 2, false);
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(a.words[2], "Big Joe");
    // With the last argument true the last word takes the rest of the line, inner spaces included;
    // the double space after the command is skipped.
    chatSplitArgs(&a, "say  one two three", 1, true);
    EXPECT_EQ(a.words, (std::vector<std::string>{"say", "one two three"}));
    chatSplitArgs(&a, "", 3, false);
    EXPECT_EQ(a.count, 0);
    // A quote that is never closed runs to the end of the text.
    chatSplitArgs(&a, "x 'open", 3, false);
    EXPECT_EQ(a.words[1], "open");
}

TEST_F(ChatUi, TabCompletesAndCycles)
{
    chatRegisterCommand(u"promote", [](const char*) { return 0; });
    chatRegisterCommand(u"pro", [](const char*) { return 0; });
    // False stands for the first Tab, true for a further one on the completed text.
    EXPECT_EQ(n8(chatCompleteCommand(u"/prom", false)), "/promote ");
    EXPECT_EQ(n8(chatCompleteCommand(u"/promote ", true)), "/promote ");
    // "pro" is a command as well as a beginning of "promote", and the exact name is offered first.
    // Further Tabs go on to "promote" and then back to "pro", though the field's text has become
    // "/promote " by then.
    EXPECT_EQ(n8(chatCompleteCommand(u"/pro", false)), "/pro ");
    EXPECT_EQ(n8(chatCompleteCommand(u"/pro ", true)), "/promote ");
    EXPECT_EQ(n8(chatCompleteCommand(u"/promote ", true)), "/pro ");
    // A name added later joins the round in its sorted place: pro, profile, promote, pro.
    chatRegisterCommand(u"profile", [](const char*) { return 0; });
    EXPECT_EQ(n8(chatCompleteCommand(u"/pro", false)), "/pro ");
    EXPECT_EQ(n8(chatCompleteCommand(u"/pro ", true)), "/profile ");
    EXPECT_EQ(n8(chatCompleteCommand(u"/profile ", true)), "/promote ");
    EXPECT_EQ(n8(chatCompleteCommand(u"/promote ", true)), "/pro ");
    // A lead character alone doesn't complete, although every command would fit.
    EXPECT_EQ(n8(chatCompleteCommand(u"/", false)), "/");
    // The ideographic full stop is replaced by "." and the typed capitals by the registered
    // spelling.
    EXPECT_EQ(n8(chatCompleteCommand(u"\u3002PRO", false)), ".pro ");
    EXPECT_EQ(n8(chatCompleteCommand(u"hello", false)), "hello");

    // Host commands: restricted ones only with the staff bit.
    std::vector<ChatHostCommand> list;
    const uint8_t payload[] = {2, 0, 0, 'p', 'r', 'o', 'b', 'e', 0, 1, 0, 2, 0, 1, 'p', 'r', 'o', 'x', 'y', 0, 3, 0, 4, 0};
    ASSERT_TRUE(chatParseHostCommands(payload, sizeof payload, &list));
    // Written straight into the chat's own list, which is normally handed out as const, so no
    // connection is needed.
    const_cast<std::vector<ChatHostCommand>&>(chatHostCommands()) = list;
    // "proxy" is the restricted one of the two: without the permission bit the text comes back
    // unchanged, with it the name is completed.
    EXPECT_EQ(n8(chatCompleteCommand(u"/prox", false)), "/prox");
    GameClient* client = GameClient::instance();
    client->_classdata.permissions.mask = 0x4000000000000000ull;
    EXPECT_EQ(n8(chatCompleteCommand(u"/prox", false)), "/proxy ");
    EXPECT_EQ(n8(chatCompleteCommand(u"/prob", false)), "/probe ");
    // Permissions and host commands outlive the test and are emptied by hand.
    client->_classdata.permissions.mask = 0;
    const_cast<std::vector<ChatHostCommand>&>(chatHostCommands()).clear();
}

TEST_F(ChatUi, BugReportTagAndTime)
{
    const uint16_t builds[4] = {1, 2, 3, 4};
    chatSetBuildNumbers(builds);
    chatRegisterCommands();
    // 2 means that the line was rewritten and that chatLastCommand holds what to send: a tag
    // between two \x01 characters, then the typed line. The tag depends on the build numbers set
    // above.
    EXPECT_EQ(chatRunCommand(u".bug the tank sinks"), 2);
    EXPECT_EQ(n8(chatLastCommand()), "\x01" "AzAwMDEwMDAyMDAwMzAwMDQBJgQC" "\x01" ".bug the tank sinks");
    chatSendLine(u"/report x");
    ASSERT_EQ(g_sent.size(), 1u);
    // The line was typed with "/" but goes out with ".". The literal is split after \x01 because
    // the "A" that follows would be read as a further hex digit.
    EXPECT_EQ(g_sent[0].text, "\x01" "AzAwMDEwMDAyMDAwMzAwMDQBJgQC" "\x01" ".report x");
    chatSetOnlineForTest(0);
    chatSendLine(u"/bug y");
    // Offline the report goes out without a tag and keeps its own lead character.
    EXPECT_EQ(g_sent.back().text, "/bug y");
    // Unset, the session's online flag decides.
    chatSetOnlineForTest(-1);
    rnmainOnline = 1;
    chatSendLine(u"/bug z");
    EXPECT_EQ(g_sent.back().text, "\x01" "AzAwMDEwMDAyMDAwMzAwMDQBJgQC" "\x01" ".bug z");
    rnmainOnline = 0;
    chatSendLine(u"/bug z");
    EXPECT_EQ(g_sent.back().text, "/bug z");

    const char* was = getenv("LC_TIME");
    // The C locale fixes the layout of the date, so its length is known. The length alone is
    // compared, because the time itself differs in each run.
    setenv("LC_TIME", "C", 1);
    setlocale(LC_TIME, "");
    uiLocSetForTest("loc.host.230", u"Time: {1}");
    EXPECT_EQ(chatRunCommand(u".time"), 1);
    const std::string shown = texts().back();
    EXPECT_EQ(shown.size(), std::string("Time: Fri Dec 18 12:00:00 2026").size()) << shown;
    EXPECT_EQ(chatRunCommand(u".time zone"), 1);
    // With an argument the last line shown is still the same, and the typed line is left for the
    // server.
    EXPECT_EQ(texts().back(), shown);
    if (was)
        setenv("LC_TIME", was, 1);
    else
        unsetenv("LC_TIME");
}

TEST_F(ChatUi, WhoSendsTheRegisteredName)
{
    chatRegisterCommands();
    uiLocSetForTest("dotcom.who", u"wer");
    chatLoadCommandHelp();
    // The server knows the registered name and not the localised one, so "wer" is turned back into
    // "who" before the line goes out; the rest of the line stays as typed.
    EXPECT_EQ(chatRunCommand(u".wer ist da"), 2);
    EXPECT_EQ(n8(chatLastCommand()), "/who ist da");
}

// ---- channels, sending and the flood limit --------------------------------------------------

TEST_F(ChatUi, FloodLimitRefusesTheFastLineAndWaitsOutThePenalty)
{
    hostInfoMap.clear();
    hostInfoMap["chat_rate_samples"] = "3";
    hostInfoMap["chat_rate_threshold"] = "x";
    chatLoadRateSettings();
    // A setting that isn't a number, like the "x", and one that is missing keep their defaults:
    // 120 seconds for the threshold and 600 for the penalty.
    EXPECT_EQ(chatRateLimiter().samples, 3);
    EXPECT_EQ(chatRateLimiter().threshold, 120);
    EXPECT_EQ(chatRateLimiter().penalty, 600);
    uiLocSetForTest("chat.ratelimited", u"Slow down");
    // Three lines may fall within 120 seconds. The fourth, at 1030, comes 30 seconds after the
    // first and is refused, which starts a penalty until 1630. The line at 1100 falls into it
    // without making it longer, since 1631 passes again.
    const std::pair<int64_t, bool> lines[] = {{1000, true}, {1010, true}, {1020, true}, {1030, false}, {1100, false}, {1631, true}};
    for (auto [second, passes] : lines) {
        g_now = second * 1000;
        const size_t before = g_sent.size();
        chatSendLine(u"hello");
        EXPECT_EQ(g_sent.size() > before, passes) << second;
        if (!passes) {
            // A refused line isn't lost without a word: the player gets a yellow notice with an
            // icon in the third place.
            EXPECT_EQ(n8(last().text), "Slow down");
            EXPECT_EQ(last().colour, CHAT_YELLOW);
            EXPECT_EQ(last().icons.icon[2], 28);
        }
    }
    // Each setting reaches the window's limiter and the script's.
    hostInfoMap["chat_rate_samples"] = "4";
    hostInfoMap["chat_rate_threshold"] = "60";
    hostInfoMap["chat_rate_penalty"] = "30";
    chatLoadRateSettings();
    for (const ChatRateLimiter* l : {&chatRateLimiter(), &chatScriptRateLimiter()}) {
        EXPECT_EQ(l->samples, 4);
        EXPECT_EQ(l->threshold, 60);
        EXPECT_EQ(l->penalty, 30);
    }
    // The host's settings are a global map, so they are emptied for the next test.
    hostInfoMap.clear();
}

TEST_F(ChatUi, FloodLimitSampleCounts)
{
    // Zero or a negative count switches the limit off: 99 lines one millisecond apart all pass.
    for (int samples : {0, -5}) {
        ChatRateLimiter l;
        l.samples = samples;
        for (int i = 1; i < 100; ++i)
            EXPECT_FALSE(l.refuse(i));
    }
    ChatRateLimiter l;
    l.samples = 30;
    // 1000 seconds, well past the 120-second threshold. Closer to zero, the unused samples would
    // count as recent lines, which the last case of this test shows.
    const int64_t start = 1000000;
    for (int i = 0; i < 25; ++i)
        EXPECT_FALSE(l.refuse(start + int64_t(i) * 1000)) << i;
    // The count of 30 is cut to 25 on use. So 25 lines a second apart pass and the 26th, 25
    // seconds after the first, is refused; with 30 it would have passed.
    EXPECT_EQ(l.samples, 25);
    EXPECT_TRUE(l.refuse(start + 25000));
    // A first line within the threshold of the clock's start counts.
    ChatRateLimiter first;
    first.samples = 1;
    // With one sample the very first line, at 5 seconds, is compared with an unused sample of 0
    // and lies within 120 seconds of it.
    EXPECT_TRUE(first.refuse(5000));
}

TEST_F(ChatUi, ChannelsMaskAndRadio)
{
    ChannelTune t;
    t.slot = 0;
    t.channel = 4;
    t.transmit = 1;
    // The same tune is reused below, so slot 2 also transmits; transmit is set to 0 before slot 1
    // is tuned.
    chatSetChannel(t);
    EXPECT_EQ(n8(chatSlots()[0].name), "custom");
    t.slot = 2;
    t.channel = 3;
    chatSetChannel(t);
    EXPECT_EQ(n8(chatSlots()[2].name), "squad");
    t.slot = 1;
    t.channel = 7;
    t.transmit = 0;
    t.name = pnameEncode("tankers");
    chatSetChannel(t);
    // This slot has a packed name, which is shown in place of a channel word such as "custom" or
    // "squad".
    EXPECT_EQ(n8(chatSlots()[1].name), "tankers");
    t.slot = 6;
    chatSetChannel(t);
    // One bit per transmitting slot: slots 0 and 2 give 1 + 4 = 5. Slot 1 only listens, and slot 6
    // doesn't exist.
    EXPECT_EQ(chatChannelMask(), 0x05u);
    chatSendLine(u"hi");
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].mask, 0x05u);

    netJournalClear();
    // Slot 2 already has channel 3 and slot 6 doesn't exist, so neither call posts an event.
    uiChatSetRadio(2, 3);
    uiChatSetRadio(6, 1);
    EXPECT_EQ(netJournalCount("TutorialManager::PostEvent"), 0);
    uiChatSetRadio(2, 1);
    EXPECT_EQ(netJournalCount("TutorialManager::PostEvent 0x800000 2 1"), 1);
    // Asking for channel 1 posted the event, but the slot still reads 3: the request alone doesn't
    // change it.
    EXPECT_EQ(uiChatGetRadio(2), 3);
    // A slot that doesn't exist reads as 0.
    EXPECT_EQ(uiChatGetRadio(6), 0);
}

// The script's "sendchatmessage": the chat is left first, whatever follows; an empty line ends
// there; commands run; its flood limit counts apart from the window's under the same settings.
TEST_F(ChatUi, ScriptSendsUnderItsOwnLimit)
{
    Trel::js::Object* game = jsGameCreate();
    ASSERT_NE(game, nullptr);
    uiState().game = game;
    ASSERT_NE(jsClientCreate(), nullptr);
    EXPECT_EQ(jsClientCreate(), jsClientCreate()) << "one client object";
    {
        // In a block of its own, so the rooted value is gone before the next one is made; roots
        // have to end in reverse order of their creation.
        JS::RootedValue v(Trel::js::Context());
        ASSERT_TRUE(game->Evaluate("game.player.client.sendchatmessage.length", nullptr, &v));
        EXPECT_TRUE(v.isInt32() && v.toInt32() == 1) << "one declared argument";
    }
    // Counts how often the chat is left, so that the order "leave first, then judge the line" can
    // be checked even for calls that fail.
    ASSERT_TRUE(game->Evaluate("var left = 0; game.onchatdeactivate = function () { left++; };", nullptr));
    auto leftCount = [&] {
        JS::RootedValue v(Trel::js::Context());
        EXPECT_TRUE(game->Evaluate("left", nullptr, &v));
        return v.isInt32() ? v.toInt32() : -1;
    };
    // True only if the script ran without an error and answered true; a thrown error gives false.
    auto send = [&](const char* script) {
        JS::RootedValue v(Trel::js::Context());
        return game->Evaluate(script, nullptr, &v) && v.isBoolean() && v.toBoolean();
    };
    hostInfoMap.clear();
    hostInfoMap["chat_rate_samples"] = "3";
    chatLoadRateSettings();
    EXPECT_EQ(chatScriptRateLimiter().samples, 3);
    uiLocSetForTest("chat.ratelimited", u"Slow down");
    TutorialProbe probe({TUT_EVENT_CHAT});
    const size_t events = probe.count();

    EXPECT_TRUE(send("game.player.client.sendchatmessage('')"));
    EXPECT_EQ(leftCount(), 1);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(probe.count(), events) << "an empty line posts no event";

    // Three lines use up the window's limit and the fourth is refused, so the window is in its
    // penalty while the script begins to send.
    for (int64_t second : {1000, 1010, 1020}) {
        g_now = second * 1000;
        chatSendLine(u"window");
    }
    g_now = 1030 * 1000;
    chatSendLine(u"window");
    ASSERT_EQ(g_sent.size(), 3u) << "the window's fourth fast line is refused";
    for (int64_t second : {1030, 1040, 1050}) {
        g_now = second * 1000;
        EXPECT_TRUE(send("game.player.client.sendchatmessage('script ' + 1)")) << second;
    }
    ASSERT_EQ(g_sent.size(), 6u) << "the script's lines count on their own";
    EXPECT_EQ(g_sent[3].text, "script 1");
    // Four lines from the window and three from the script: the refused one counts as well, since
    // the event is posted for it too.
    EXPECT_EQ(probe.count(), events + 7);
    const size_t rows = chatHistory().size();
    g_now = 1060 * 1000;
    EXPECT_TRUE(send("game.player.client.sendchatmessage('fourth')")) << "a refused line still answers true";
    EXPECT_EQ(g_sent.size(), 6u);
    ASSERT_EQ(chatHistory().size(), rows + 1);
    EXPECT_EQ(n8(last().text), "Slow down");
    // One empty line, three sent and one refused make five.
    EXPECT_EQ(leftCount(), 5);

    // Fresh limiters, or the penalties still running would refuse the lines that follow.
    chatRateLimiter() = ChatRateLimiter{};
    chatScriptRateLimiter() = ChatRateLimiter{};
    chatRegisterCommands();
    // Sets the bit of slot 1, which is the mask 0x02 expected for the last line.
    chatSetTransmit(1, true);
    EXPECT_TRUE(send("game.player.client.sendchatmessage('.help')"));
    EXPECT_EQ(g_sent.size(), 6u) << "help prints and sends nothing";
    EXPECT_GT(chatHistory().size(), rows + 1);
    // A number is turned into its text before sending.
    EXPECT_TRUE(send("game.player.client.sendchatmessage(42)"));
    ASSERT_EQ(g_sent.size(), 7u);
    EXPECT_EQ(g_sent.back().text, "42");
    EXPECT_EQ(g_sent.back().mask, 0x02u);

    // Misuse stops the script, after leaving the chat, and sends nothing.
    const int before = leftCount();
    // Three kinds of misuse: no argument, a wrong "this", and an argument whose conversion throws.
    // The chat has been left three more times afterwards, so leaving comes before the arguments
    // are looked at.
    EXPECT_FALSE(send("game.player.client.sendchatmessage()"));
    EXPECT_FALSE(send("game.player.client.sendchatmessage.call(game, 'x')"));
    EXPECT_FALSE(send("game.player.client.sendchatmessage({toString: function () { throw 1; }})"));
    EXPECT_EQ(leftCount(), before + 3);
    EXPECT_EQ(g_sent.size(), 7u);
    hostInfoMap.clear();
    uiState().game = nullptr;
}

// ---- the window's field, keys and rows --------------------------------------------------------

TEST_F(ChatUi, TypingFieldExpandsRepliesAndKeepsReportsAt216)
{
    chatRegisterElements();
    std::unique_ptr<Trel::View> view(Trel::CreateElement("chatinput", nullptr, nullptr));
    auto* field = dynamic_cast<Trel::TextControl*>(view.get());
    ASSERT_NE(field, nullptr);
    chatSetLastPartner(u"Fox");
    // The space after ".r" fills in the last partner, so the player goes on typing the message
    // itself.
    field->SetText(u".r");
    field->KeyDown(' ', ' ');
    EXPECT_EQ(n8(field->GetText(false)), ".r Fox ");
    field->SetText(u".r ");
    // Backspace takes one character away and must not trigger the expansion, or the player could
    // not get back out of it.
    field->KeyDown(Trel::KEY_BACKSPACE, 0);
    EXPECT_EQ(n8(field->GetText(false)), ".r");

    // 5 + 295 = 300 units. The next key cuts a report to its first 216.
    const std::u16string report = u".bug " + std::u16string(295, u'x');
    field->SetText(report.c_str());
    field->KeyDown('x', 'x');
    EXPECT_EQ(field->GetText(false), report.substr(0, 216));
    // Also 300 units, but ".bugs" is another word, so the report limit doesn't apply to it.
    const std::u16string word = u".bugs" + std::u16string(295, u'x');
    field->SetText(word.c_str());
    field->KeyDown('x', 'x');
    EXPECT_GT(std::u16string(field->GetText(false)).size(), 216u);
}

TEST_F(ChatUi, ClickableRowsSend)
{
    chatRegisterElements();
    std::unique_ptr<Trel::View> view(Trel::CreateElement("chat", nullptr, nullptr));
    auto* list = dynamic_cast<Trel::ListView*>(view.get());
    ASSERT_NE(list, nullptr);
    // The element made itself the chat's view, taking the place of the fixture's list.
    EXPECT_EQ(chatHistoryView(), list);
    EXPECT_NE(uiState().chatIcons, nullptr) << "the icon atlas loads with the element";
    list->SetFrameDirect(0, 0, 400, 300);
    chatWPrintf("plain");
    chatPrintClickable(u".j 12", nullptr, CHAT_WHITE, "join");
    // Delivers the selection by hand, as a click would. Row 0 is a plain line without an action
    // and sends nothing; row 1 sends its ".j 12".
    Trel::Message select(Trel::TypeCode("SLCT"));
    list->SetValue(Trel::Value(int32_t(0)));
    list->HandleMessage(&select, nullptr);
    EXPECT_TRUE(g_sent.empty());
    list->SetValue(Trel::Value(int32_t(1)));
    list->HandleMessage(&select, nullptr);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].text, ".j 12");
    view.reset();
    // Destroying the element also clears the chat's pointer to it; printing afterwards would
    // otherwise reach a dead view.
    EXPECT_EQ(chatHistoryView(), nullptr);
}

TEST_F(ChatUi, KeysOutsideTheWindowAreNotUsed)
{
    uiSetInGameStandIn(false);
    chatHide(true);
    // Outside the game and with the chat hidden the key is reported as not used, and slot 2 must
    // not start to transmit as a side effect.
    EXPECT_FALSE(chatHandleKey(4));
    EXPECT_FALSE(chatSlots()[2].transmit);
}

// A chat icon's script element sets its view's icon by channel name, whatever the case; any
// other name, and no text, have icons of their own; reading the name gives null.
TEST(ChatIconScript, ChannelNamePicksTheIcon)
{
    // This test runs without the fixture, so it registers the elements and sets the script object
    // itself.
    chatRegisterElements();
    Trel::js::Object* game = jsGameCreate();
    ASSERT_NE(game, nullptr);
    uiState().game = game;
    std::unique_ptr<Trel::View> view(chatMakeIconView(-1));
    Trel::Referenced* made = Trel::CreateScriptClass("chaticon", view.get(), nullptr);
    ASSERT_NE(made, nullptr);
    // The script element must be tied to the view, as uiRunScript finds it through the view.
    ASSERT_EQ(Trel::DOM::ElementOf(view.get()), made);
    // The whole name has to match: "BRIGADE" gives 18, while "Brigades" counts as another name and
    // gives 14. An empty text and null share icon 48.
    const struct {
        const char* script;
        int icon;
    } cases[] = {{"channelname = 'BRIGADE'", 18}, {"channelname = 'mission'", 11}, {"channelname = 'Squad'", 12},
                 {"channelname = 'origin'", 13},  {"channelname = 'Objective'", 20}, {"channelname = 'side'", 9},
                 {"channelname = 'help'", 19},    {"channelname = 'say'", 22},     {"channelname = 'OPS'", 10},
                 {"channelname = 'Brigades'", 14}, {"channelname = ''", 48},      {"channelname = null", 48}};
    for (const auto& c : cases) {
        uiRunScript(view.get(), c.script);
        EXPECT_EQ(chatIconViewIcon(view.get()), c.icon) << c.script;
    }
    uiRunScript(view.get(), "channelname = 'say'");
    // Decided inside the script: if the name read back as "say", the icon would become that of
    // "ops", 10, and not 19.
    uiRunScript(view.get(), "channelname = (channelname === null) ? 'help' : 'ops'");
    EXPECT_EQ(chatIconViewIcon(view.get()), 19) << "the name reads back as null";
    // Any other view gets no chat icon element.
    Trel::View plain;
    EXPECT_EQ(Trel::CreateScriptClass("chaticon", &plain, nullptr), nullptr);
    // The view goes first, while the script object that its element belongs to is still set.
    view.reset();
    uiState().game = nullptr;
}

} // namespace
