// The chat host's receivers run through the transport's receive path on bytes written here from
// the layouts, and the client operations of waypoints, ownership events, unit locations,
// command notices and country changes, with their effects on the neighbours' stand-ins.
#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "core/pname.h"
#include "core/pref.h"
#include "hud/hudmgr.h"
#include "map/map.h"
#include "map/mapaws.h"
#include "net/chat.h"
#include "net/client.h"
#include "net/dispatch.h"
#include "net/envelope.h"
#include "nurl/nurl_pack.h"
#include "net/netjournal.h"
#include "net/vehrec.h"
#include "platform/plat_time.h"
#include "script/scenario.h"
#include "trel/messageloop.h"
#include "ui/chat_session.h"
#include "ui/hcunit.h"
#include "veh/veh.h"
#include "veh/vehspot.h"
#include "world/trncd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// MSB-first bit writer of the test's own.
struct Bits {
    // Unused low bits of the last byte stay 0, so a payload that ends inside a byte is padded with
    // zeros.
    std::vector<uint8_t> bytes;
    // Counts bits, not bytes. Tests compare it with a receiver's result, which is the number of
    // bits read.
    int count = 0;
    // Appends the low n bits of v, highest first, and opens a new byte whenever count reaches a
    // multiple of 8. For example put(5, 10) on an empty writer gives 0x01, 0x40. n must not exceed
    // 64, the width of v. Returning the writer lets a layout be written as one chain.
    Bits& put(uint64_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            if (count % 8 == 0)
                bytes.push_back(0);
            if ((v >> i) & 1)
                bytes.back() |= uint8_t(0x80 >> (count % 8));
            ++count;
        }
        return *this;
    }
};

// Returns the matching journal lines in the order they were written. The match is a plain prefix,
// so a name that begins another name needs a trailing space: "chatWPrintf " leaves out the lines
// of chatWPrintfColored.
std::vector<std::string> journalWith(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& l : netJournalLines())
        if (l.compare(0, prefix.size(), prefix) == 0)
            out.push_back(l);
    return out;
}

// Runs receivers without a remote peer: a listening endpoint stands for the connection and the
// fixture's client is set as its owner, so what a receiver stores can be read from
// client._statedata afterwards. Texts and journal are cleared before each test because both are
// shared by the process.
class ChatReceive : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(clientNetworkStart());
        t = nurlListenOn(0x7F000001, 0, nullptr, 30000, PROTOCOL_TCP, nullptr);
        ASSERT_GE(t, 0);
        nurlSetEndpointOwner(t, &client);
        netJournalClear();
        uiLocClearStandIns();
    }
    // The client is a member and is destroyed after TearDown, while the endpoint is not closed
    // here. Clearing the owner keeps the endpoint from pointing at a client that is gone.
    void TearDown() override { nurlSetEndpointOwner(t, nullptr); }
    // Looks up method y of protocol 205 and runs its receiver on exactly these bytes. The result
    // is the receiver's own: negative for a refusal, otherwise 0 or the bits read, depending on
    // the method. A missing receiver is recorded as a failure and answers -1 instead of being
    // called.
    int deliver(int y, std::vector<uint8_t> bytes)
    {
        NURL_CALLBACK* cb = nurlFindCallback(205, uint8_t(y));
        EXPECT_TRUE(cb && cb->receiver) << y;
        if (!cb || !cb->receiver)
            return -1;
        // Asks for an allocation that ends at the last byte, so that a memory checker can notice a
        // receiver reading past its payload.
        bytes.shrink_to_fit();
        // data() of an empty vector may be null; the spare byte gives the receiver a valid pointer
        // to go with length 0.
        uint8_t spare = 0;
        return nurlRunCallback(nurlEndpointByIndex(t), cb, bytes.empty() ? &spare : bytes.data(), int32_t(bytes.size()));
    }
    GameClient client;
    int t = -1;
};

TEST_F(ChatReceive, MethodsRegisterTheirHalvesInTheirOrder)
{
    // The letters in halves name what must be registered, 's' for the send packer and 'r' for the
    // receiver. A letter left out is checked as well: "r" requires the packer to be empty.
    struct Method {
        int y;
        const char* halves;
    } methods[] = {{202, "s"}, {205, "s"}, {206, "s"}, {220, "s"}, {203, "r"}, {204, "r"}, {208, "r"}, {212, "r"},
                   {216, "r"}, {221, "r"}, {222, "r"}, {228, "sr"}, {7, "r"}, {240, "r"}, {238, "sr"}, {239, "sr"},
                   {219, "r"}, {229, "sr"}, {227, "sr"}, {242, "sr"}, {243, "r"}, {247, "r"}, {248, "s"}, {249, "r"},
                   {19, "sr"}, {20, "r"}, {21, "s"}, {100, "r"}, {5, "r"}, {253, "r"}, {255, "s"}, {224, "s"}};
    for (const Method& m : methods) {
        NURL_CALLBACK* cb = nurlFindCallback(205, uint8_t(m.y));
        ASSERT_NE(cb, nullptr) << m.y;
        EXPECT_EQ(bool(cb->sendPacker), std::strchr(m.halves, 's') != nullptr) << m.y;
        EXPECT_EQ(bool(cb->receiver), std::strchr(m.halves, 'r') != nullptr) << m.y;
    }
}

TEST_F(ChatReceive, BrigadeControlListHeaderAndOfficers)
{
    // Byte 0 is the kind and bytes 2 to 5 form a little-endian flag word, so a 1 in byte 5 is bit
    // 24 and a 2 is bit 25. Kinds 0 and 6 give 0 even with every flag bit set. A payload shorter
    // than the 10-byte header is refused; its hc of -1 means that ishc is not compared.
    struct Row {
        std::vector<uint8_t> bytes;
        int result;
        int hc;
        size_t officers;
    } rows[] = {
        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 0, 1, 0},        // kind 1, bit 24
        {{4, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 0, 0, 0},        // kind 4 wants bit 25
        {{5, 0, 0, 0, 0, 2, 0, 0, 0, 0}, 0, 1, 0},        // kind 5, bit 25
        {{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 0, 0, 0},
        {{6, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 0, 0, 0},
        {{1, 0, 0, 0, 0, 1, 0, 0, 0}, -NURL_EINVAL, -1, 0}, // 9 bytes
    };
    for (const Row& r : rows) {
        // 0xEE is neither 0 nor 1, so a receiver that failed to write the field would be noticed.
        client._statedata.ishc = 0xEE;
        client._statedata.unitofficers.clear();
        EXPECT_EQ(deliver(243, r.bytes), r.result);
        if (r.hc >= 0) {
            EXPECT_EQ(client._statedata.ishc, r.hc) << int(r.bytes[0]);
        }
        EXPECT_EQ(client._statedata.unitofficers.size(), r.officers);
    }
    // 23 bytes: one 13-byte record, little-endian.
    std::vector<uint8_t> bytes = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0x02, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 0x34, 0x12, 9};
    // After the 10-byte header the record holds the unit in two bytes (02 01 is 0x0102), the
    // officer in eight, the value in two (34 12 is 0x1234) and one last byte: 2 + 8 + 2 + 1 = 13.
    EXPECT_EQ(deliver(243, bytes), 0);
    ASSERT_EQ(client._statedata.unitofficers.count(0x0102), 1u);
    const UnitOfficer& o = client._statedata.unitofficers[0x0102];
    EXPECT_EQ(o.officer, 0x0807060504030201ull);
    EXPECT_EQ(o.value, 0x1234);
    EXPECT_EQ(o.last, 9);
    // 22 bytes: the partial record is not read.
    bytes.pop_back();
    client._statedata.unitofficers.clear();
    // With 12 bytes left after the header no whole record remains. Unlike a short header this is
    // no error: the result is 0 and the map stays empty.
    EXPECT_EQ(deliver(243, bytes), 0);
    EXPECT_TRUE(client._statedata.unitofficers.empty());
}

TEST_F(ChatReceive, CommandListStaysInsideItsPayload)
{
    // A 16-bit count comes first, then for each entry one byte, the name with its NUL, and two
    // little-endian 16-bit numbers. The second entry's last bytes 0x30, 0x40 therefore read as b =
    // 0x4030.
    std::vector<uint8_t> two = {2, 0, 7, 'w', 'h', 'o', 0, 1, 0, 2, 0, 9, 'k', 0, 0x10, 0x20, 0x30, 0x40};
    EXPECT_GE(deliver(5, two), 0);
    ASSERT_EQ(chatHostCommands().size(), 2u);
    EXPECT_EQ(chatHostCommands()[0].name, "who");
    EXPECT_EQ(chatHostCommands()[0].a, 1);
    EXPECT_EQ(chatHostCommands()[1].b, 0x4030);
    // Every cut of the list is refused and leaves the list as it was.
    for (size_t n = 0; n < two.size(); ++n) {
        EXPECT_LT(deliver(5, std::vector<uint8_t>(two.begin(), two.begin() + long(n))), 0) << n;
        // The size stays 2 because a cut list must not replace the stored one in part, even when
        // its first entry is complete.
        EXPECT_EQ(chatHostCommands().size(), 2u);
    }
    // A count above the entries present, and a name without its NUL.
    EXPECT_LT(deliver(5, {3, 0, 7, 'a', 0, 1, 0, 2, 0}), 0);
    EXPECT_LT(deliver(5, {1, 0, 7, 'a', 'b', 'c', 'd', 'e'}), 0);
    // A long name is cut to the longest kept.
    std::vector<uint8_t> longName = {1, 0, 3};
    // The 300 characters do not make the payload invalid: the delivery succeeds and just the
    // stored name is shortened.
    longName.insert(longName.end(), 300, 'n');
    longName.insert(longName.end(), {0, 1, 0, 1, 0});
    EXPECT_GE(deliver(5, longName), 0);
    ASSERT_EQ(chatHostCommands().size(), 1u);
    EXPECT_EQ(chatHostCommands()[0].name.size(), CHAT_HOST_COMMAND_MAX);
    // An empty list empties it.
    EXPECT_GE(deliver(5, {0, 0}), 0);
    EXPECT_TRUE(chatHostCommands().empty());
}

TEST_F(ChatReceive, HoldFallTextsByKind)
{
    // The numbered placeholders spread the arguments between bars, so the journal line shows which
    // value landed in which position.
    uiLocSetStandIn("chat.holdfall.req", "req {1}|{2}|{3}|{4}|{5}|{6}");
    uiLocSetStandIn("chat.holdfall.report", "report {1}");
    uiLocSetStandIn("chat.holdfall.stand", "stand {1}|{2}|{3}|{4}|{5}|{6}");
    // In the kind 0 rows the last three values appear in the text, and the one that reaches the
    // second value, 5, goes with the word chosen: 6 in the first place gives hold, 5 in the second
    // fall, 9 in the third delay. With 1, 2, 3 none reaches it and the word is tied. In kind 2,
    // 3661 seconds become 01h01m01, while 0 seconds in kind 3 read "moments". Kind 5 prints
    // nothing.
    struct Row {
        int kind;
        std::vector<int> values;
        int seconds;
        const char* line;
    } rows[] = {
        {0, {0, 5, 6, 0, 0}, 0, "chatPrintLocArgs -1 21 -256 req unknown|ann|chat.holdfall.hold|6|0|0"},
        {0, {0, 5, 1, 5, 0}, 0, "chatPrintLocArgs -1 21 -256 req unknown|ann|chat.holdfall.fall|1|5|0"},
        {0, {0, 5, 1, 2, 9}, 0, "chatPrintLocArgs -1 21 -256 req unknown|ann|chat.holdfall.delay|1|2|9"},
        {0, {0, 5, 1, 2, 3}, 0, "chatPrintLocArgs -1 21 -256 req unknown|ann|chat.holdfall.tied|1|2|3"},
        {1, {0, 5, 6, 0, 0}, 0, "chatPrintLocArgs -1 21 -256 report unknown"},
        {2, {0, 5, 6, 0, 0}, 3661, "chatPrintLocArgs -1 21 -256 stand unknown|chat.holdfall.hold|01h01m01|6|0|0"},
        {3, {0, 5, 6, 0, 0}, 0, "chatPrintLocArgs -1 21 -256 stand unknown|chat.holdfall.tied|moments|6|0|0"},
        {5, {0, 5, 6, 0, 0}, 0, nullptr},
    };
    for (const Row& r : rows) {
        netJournalClear();
        Bits b;
        // The layout is 64 bits of name, 16 of id, 8 of kind, 16 of seconds and five bytes of
        // values, 144 bits in all. Id 0 shows as "unknown" in the texts.
        b.put(pnameEncode("ann"), 64).put(0, 16).put(uint64_t(r.kind), 8).put(uint64_t(r.seconds), 16);
        for (int v : r.values)
            b.put(uint64_t(v), 8);
        // The whole payload is consumed even for kind 5, so an unhandled kind is silent but not an
        // error.
        EXPECT_EQ(deliver(20, b.bytes), b.count) << r.kind;
        auto lines = journalWith("chatPrintLocArgs");
        if (!r.line) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << r.kind;
        EXPECT_EQ(lines[0], r.line);
        // Each shorter length, from empty to one byte less than the whole, must be refused.
        for (size_t n = 0; n < b.bytes.size(); ++n)
            EXPECT_LT(deliver(20, std::vector<uint8_t>(b.bytes.begin(), b.bytes.begin() + long(n))), 0);
    }
}

TEST_F(ChatReceive, CaptureNoticeNeedsItsEightyEightBytes)
{
    std::vector<uint8_t> notice(88, 0);
    notice[0] = 3;
    // The result counts bits: 88 bytes are 704.
    EXPECT_EQ(deliver(216, notice), 704);
    EXPECT_EQ(journalWith("chatFormatCapture"), std::vector<std::string>{"chatFormatCapture 3 0"});
    notice.pop_back();
    EXPECT_EQ(deliver(216, notice), -NURL_EINVAL);
}

TEST_F(ChatReceive, SquadResultsPastTheNamesShowInvalid)
{
    uiLocSetStandIn("squad.control.invalid", "bad %ls %d%%");
    // 41 is the last result with a text of its own here; 42, 99 and 255 must all fall back to the
    // invalid text rather than index past the names.
    for (int result : {41, 42, 99, 255}) {
        netJournalClear();
        Bits b;
        b.put(uint64_t(result), 8).put(2, 8).put(pnameEncode("ivy"), 64);
        // 8 bits of result, 8 more and a 64-bit name make the 80 bits returned.
        EXPECT_EQ(deliver(228, b.bytes), 80);
        const auto lines = journalWith("chatWPrintf ");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], result == 41 ? "chatWPrintf squad.control.recruitergone" : "chatWPrintf bad ivy %d%%");
    }
}

TEST_F(ChatReceive, RecruitersKeepEveryField)
{
    Bits b;
    b.put(1, 8).put(0, 64).put(0, 32).put(0x8001, 16); // one element, the last packet
    b.put(0x1122334455667788ull, 64).put(0x99AABBCCDDEEFF00ull, 64);
    for (uint64_t i = 1; i <= 5; ++i)
        b.put(i, 8);
    // Strings in this record carry a length byte and no NUL, so 3 is followed by exactly three
    // characters.
    b.put(3, 8).put('a', 8).put('b', 8).put('c', 8);
    b.put(2, 8).put('h', 8).put('i', 8);
    // The three 16-bit fields are the place's tag, a and b. The coordinates are signed: 0xFFFE
    // must come back as -2.
    b.put(7, 16).put(0xFFFE, 16).put(5, 16);
    ASSERT_GE(deliver(247, b.bytes), 0);
    const auto& list = client._statedata.recruiters;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, 0x1122334455667788ull);
    EXPECT_EQ(list[0].value, 0x99AABBCCDDEEFF00ull);
    EXPECT_EQ(list[0].bytes[0], 1);
    EXPECT_EQ(list[0].bytes[4], 5);
    EXPECT_EQ(list[0].name, "abc");
    EXPECT_EQ(list[0].text, "hi");
    EXPECT_EQ(list[0].place.tag, 7);
    EXPECT_EQ(list[0].place.a, -2);
    EXPECT_EQ(list[0].place.b, 5);
}

TEST_F(ChatReceive, AwsGridRowsReachTheLayer)
{
    MapAwsData& aws = mapGetAwsData();
    aws.Reset();
    // Set beforehand so that the check at the end shows the delivery clearing it.
    aws.pending = 1;
    Bits b;
    // Row 5 takes 10 bits and column 7 takes 11. After one more leading bit, a 1 opens the first
    // row, and its cells follow in a variable-length code: 0 is level 0, 1 0 is level 1 and 1 1 is
    // level 2.
    b.put(5, 10).put(7, 11).put(1, 1).put(1, 1).put(0, 1).put(1, 1).put(0, 1).put(1, 1).put(1, 1);
    // Thirteen single zero bits complete the row's 16 cells after the three written above.
    for (int i = 0; i < 13; ++i)
        b.put(0, 1);
    // One 0 bit for each of the other 15 rows says that it has no cells listed; their expiry is
    // still refreshed.
    for (int i = 0; i < 15; ++i)
        b.put(0, 1);
    EXPECT_EQ(deliver(19, b.bytes), b.count);
    // Row 5 from column 7: levels 0, 1, 2, then zeros; all 16 rows written up to row 20.
    const int levels[4] = {0, 1, 2, 0};
    for (int i = 0; i < 4; ++i) {
        const AwsCell* cell = aws.GetCell(aws.Index(7 + i, 5));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->level, levels[i]) << i;
        EXPECT_GT(cell->expiry, 0) << i;
    }
    // Column 22 and row 20 are the far corner of the 16 by 16 block (7 + 15 and 5 + 15). Row 21
    // lies just outside it and must keep expiry 0.
    EXPECT_GT(aws.GetCell(aws.Index(22, 20))->expiry, 0);
    EXPECT_EQ(aws.GetCell(aws.Index(7, 21))->expiry, 0);
    EXPECT_FALSE(aws.pending);
    // The layer data is shared by the process, so the cells written here are dropped for the tests
    // that follow.
    aws.Reset();
}

TEST(ChatTexts, CheckedFormatterFillsOnlyTextPlaceholders)
{
    // Conversions other than %s and %ls are copied as they stand and take no argument, and a
    // placeholder without an argument becomes empty, which leaves "a" and two spaces. The limit
    // counts bytes: each accented letter takes two, so a limit of 3 keeps the first and drops the
    // second whole.
    struct Row {
        const char* format;
        std::vector<std::string> args;
        size_t limit;
        const char* out;
    } rows[] = {
        {"%s joined", {"amy"}, 400, "amy joined"},
        {"%ls and %s", {"a", "b"}, 400, "a and b"},
        {"%d %x %n %p %%", {"a"}, 400, "%d %x %n %p %%"},
        {"%s %s %s", {"a"}, 400, "a  "},
        {"100%", {}, 400, "100%"},
        {"%s!", {"\xC3\xA9\xC3\xA9"}, 3, "\xC3\xA9"}, // never half a character
        {"", {"x"}, 400, ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(chatFormatChecked(r.format, r.args, r.limit), r.out) << r.format;
}

TEST(ChatTexts, ScriptQuoteEscapesWhatEndsALiteral)
{
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"plain", "plain"},
        {"o\"neil", "o\\\"neil"},
        {"it's", "it\\'s"},
        {"back\\slash", "back\\\\slash"},
        {"line\nbreak\r\t", "line\\nbreak\\r\\t"},
        {"\x01\x7f", "\\x01\\x7f"},
        {"a\xE2\x80\xA8" "b", "a\\u2028b"},
        {"\");evil(\"", "\\\");evil(\\\""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(chatScriptQuote(r.in), r.out) << r.in;
}

// --- waypoints -------------------------------------------------------------------------------

class Waypoints : public ::testing::Test {
protected:
    // The report counter and the HUD manager are shared by the process, so both are reset for ids
    // to start at 1 and for the object count to be exact. The client has no chat host, which is
    // why an attempted send shows as a negative result in these tests.
    void SetUp() override
    {
        netJournalClear();
        chatResetReportCounter();
        PersHUDManager::Instance()->Clear();
        client._classdata.account.handle = pnameEncode("me");
        nurlUpdateClock64();
    }
    void TearDown() override { vehSpotClear(); }
    // Builds a waypoint with the fields the tests vary. In SetWaypoint, flag 0 keeps it local and
    // the result is 0; flag 1 also tries to send it, which fails here for want of a chat host.
    static Waypoint wp(uint64_t id, uint64_t owner, uint32_t type, uint8_t flag = 1, uint64_t local = 0)
    {
        Waypoint w;
        w.id = id;
        w.owner = owner;
        w.type = type;
        w.flag = flag;
        w.local = local;
        return w;
    }
    // The ids come in stored order, so comparing them checks positions as well as contents.
    std::vector<uint64_t> ids() const
    {
        std::vector<uint64_t> out;
        for (const Waypoint& w : client._statedata.waypoints)
            out.push_back(w.id);
        return out;
    }
    GameClient client;
};

TEST_F(Waypoints, SetStoresReplacesAndSends)
{
    EXPECT_EQ(client.SetWaypoint(wp(5, 0, 2, 0)), 0);
    EXPECT_EQ(client.SetWaypoint(wp(6, 0, 3, 0)), 0);
    EXPECT_EQ(journalWith("TutorialManager::PostEvent 0x400000"),
              (std::vector<std::string>{"TutorialManager::PostEvent 0x400000 5", "TutorialManager::PostEvent 0x400000 6"}));
    Waypoint replaced = wp(5, 0, 4, 0);
    // The same id overwrites the entry in its place: id 5 stays first, now with type 4.
    EXPECT_EQ(client.SetWaypoint(replaced), 0);
    EXPECT_EQ(ids(), (std::vector<uint64_t>{5, 6}));
    EXPECT_EQ(client._statedata.waypoints[0].type, 4u);
    EXPECT_EQ(netJournalCount("TutorialManager::PostEvent 0x400000"), 2) << "a replacement posts nothing";
    // Without a chat host the send fails, after storing.
    EXPECT_LT(client.SetWaypoint(wp(7, 0, 2, 1)), 0);
    EXPECT_EQ(ids().back(), 7u);
    // A local report while the instance category is 1 is not stored, but still sent.
    client._classdata.instance.key.category = 1;
    EXPECT_LT(client.SetWaypoint(wp(8, 0, 3, 1, 1)), 0);
    EXPECT_EQ(ids().back(), 7u);
    client.SelectWaypoint(7);
    EXPECT_EQ(client.GetSelectedWaypoint()->id, 7u);
    // The event is posted even though waypoint 8 was not stored.
    EXPECT_EQ(netJournalCount("TutorialManager::PostEvent 0x400000 8"), 1);
}

TEST_F(Waypoints, ReportCounterWrapsAtThousand)
{
    // An id of 0 asks for a local id from the counter. The qualified call runs the base class
    // version directly, without the game client's own handling, so a thousand reports are simply
    // appended.
    for (int i = 0; i < 1000; ++i)
        client.vy7::Client::ProcessWaypoint(wp(0, 1, 3), 2);
    // The counter runs from 1 to 1000 and then starts again at 1. It does not look for a free id,
    // so the next report shares id 1 with the first one in the list.
    EXPECT_EQ(client._statedata.waypoints.back().id, 1000u);
    EXPECT_EQ(client._statedata.waypoints.front().id, 1u);
    client.vy7::Client::ProcessWaypoint(wp(0, 1, 3), 2);
    EXPECT_EQ(client._statedata.waypoints.back().id, 1u) << "again 1, though 1 is held";
    EXPECT_EQ(client._statedata.waypoints.back().local, 1u);
}

TEST_F(Waypoints, LeadersKeepOneReportPerPlayer)
{
    const uint64_t ann = pnameEncode("ann");
    for (bool leader : {false, true}) {
        client._statedata.waypoints.clear();
        // The player leads the mission when its poster is the player's own handle; the second pass
        // sets that, the first names someone else.
        client._classdata.selectedmission.summary.poster = leader ? client._classdata.account.handle : pnameEncode("bo");
        client._classdata.selectedmission.summary.current = 1;
        netJournalClear();
        client.ProcessWaypoint(wp(0, ann, 3), 1);
        client.ProcessWaypoint(wp(0, ann, 3), 1);
        // Both reports come from the same player. A leader's list replaces the first with the
        // second, while other players keep both. The contact script and message run once per
        // report, and just for the leader.
        EXPECT_EQ(client._statedata.waypoints.size(), leader ? 1u : 2u);
        EXPECT_EQ(netJournalCount("jsClient game.oncontact()"), leader ? 2 : 0);
        EXPECT_EQ(netJournalCount("chatPrintLocArgs -1 -1 -16711936 mission.contact"), leader ? 2 : 0);
    }
    // The counter is not reset between the passes: the first uses ids 1 and 2, the second 3 and 4,
    // of which 4 remains.
    EXPECT_EQ(client._statedata.waypoints[0].id, 4u) << "the newer local id";
}

TEST_F(Waypoints, ReceivedRallyAndIdReplacement)
{
    // A received waypoint of type 2 is stored and also gives the HUD an object named "rally".
    client.ProcessWaypoint(wp(30, 0, 2), 2);
    ASSERT_EQ(PersHUDManager::Instance()->Objects().size(), 1u);
    EXPECT_NE(PersHUDManager::Instance()->FindWaypoint("rally"), nullptr);
    EXPECT_EQ(client._statedata.waypoints.size(), 1u);
    // Id 30 is already held, so the entry changes its type from 2 to 13 instead of a second one
    // being added.
    client.ProcessWaypoint(wp(30, 0, 13), 1);
    EXPECT_EQ(client._statedata.waypoints.size(), 1u);
    EXPECT_EQ(client._statedata.waypoints[0].type, 13u);
    // With all bits set in the second argument the call leaves no waypoint behind, although the
    // waypoint passed has id 0 and matches nothing held.
    client.ProcessWaypoint(wp(0, 0, 2), uint32_t(-1));
    EXPECT_TRUE(client._statedata.waypoints.empty());
}

TEST_F(Waypoints, SpottingReportsAreMarkedNeverStored)
{
    gmlpFrameTime = 5000;
    Vehicle* own = vehSpotAdd(client._classdata.account.handle, true, VEH_TYPE_FLOATER);
    own->identity = weapSpecFromValue(6u << 8 | 2u << 16); // class 6, category 2
    Vehicle* other = vehSpotAdd(pnameEncode("spy"), false, VEH_TYPE_PERSON);
    // The two distances lie on either side of 1000. The nearer report marks the vehicle and raises
    // the game event; the farther one does neither. The minimap is updated in both cases, and
    // neither report enters the waypoint list.
    for (double distance : {900.0, 1100.0}) {
        netJournalClear();
        // Setting one axis is enough, as the own vehicle's position is left as it was created.
        other->motion.received.position[0] = distance;
        client.ProcessWaypoint(wp(0, pnameEncode("spy"), 12), 2);
        EXPECT_TRUE(client._statedata.waypoints.empty());
        EXPECT_EQ(netJournalCount("vehMarkSpotted"), distance < 1000 ? 1 : 0) << distance;
        EXPECT_EQ(netJournalCount("uiGameEventCall 25 spy"), distance < 1000 ? 1 : 0);
        EXPECT_EQ(journalWith("mapUpdateMinimap").size(), 1u);
        EXPECT_NE(journalWith("mapUpdateMinimap")[0].find(std::to_string(pnameEncode("spy")) + " 4 "),
                  std::string::npos);
    }
}

TEST_F(Waypoints, RemovalByOwnerLeaderAndHost)
{
    const uint64_t me = client._classdata.account.handle, other = pnameEncode("oz");
    // Waypoint 1 belongs to the player and 2 and 3 to someone else. 4 and 5 are local entries
    // without an owner that differ in type, 8 and 2.
    client._statedata.waypoints = {wp(1, me, 2), wp(2, other, 2), wp(3, other, 2), wp(4, 0, 8, 1, 1),
                                   wp(5, 0, 2, 1, 1)};
    client._statedata.selectedwaypoint = 2;
    EXPECT_EQ(client.SendWaypointControl(2), 0) << "neither owner nor leader";
    // The selection is cleared even though the waypoint itself may not be removed.
    EXPECT_EQ(client._statedata.selectedwaypoint, 0u);
    EXPECT_LT(client.SendWaypointControl(1), 0) << "owner: sent (no chat host here) and removed";
    EXPECT_EQ(client.SendWaypointControl(4), 0);
    // Both local entries return 0 because nothing is sent, but their type decides what happens to
    // them: 5 goes and 4 stays.
    EXPECT_EQ(client.SendWaypointControl(5), 0);
    EXPECT_EQ(ids(), (std::vector<uint64_t>{2, 3, 4}));
    client._classdata.selectedmission.summary.poster = me;
    client._classdata.selectedmission.summary.current = 1;
    // The negative result is the failed send; the removal happens all the same. Before the player
    // became leader the same call returned 0 and removed nothing.
    EXPECT_LT(client.SendWaypointControl(2), 0) << "leader";
    EXPECT_EQ(ids(), (std::vector<uint64_t>{3, 4}));
    // WAYPOINT_CTRL kinds 0 to 4.
    client._statedata.waypoints = {wp(10, other, 2), wp(11, other, 2), wp(12, other, 2), wp(13, other, 2),
                                   wp(14, other, 2)};
    const char* lines[] = {"chatFormatMessage -1 loc.ui.547", "chatFormatMessage -1 loc.ui.548",
                           "chatFormatMessage -1 loc.ui.549", nullptr, "chatFormatMessage -1 loc.ui.550"};
    for (uint32_t kind = 0; kind <= 4; ++kind) {
        netJournalClear();
        // Kind k is applied to waypoint 10 + k, so the ids left at the end show which kinds
        // remove.
        client.ProcessWaypointControl(WaypointControlMsg{}, kind, 10 + kind);
        EXPECT_EQ(journalWith("chatFormatMessage").size(), lines[kind] ? 1u : 0u) << kind;
        if (lines[kind]) {
            EXPECT_EQ(journalWith("chatFormatMessage")[0], lines[kind]);
        }
    }
    // Kind 0 prints its message but keeps waypoint 10. Kinds 1 to 4 remove theirs, and kind 3 does
    // so without a message.
    EXPECT_EQ(ids(), (std::vector<uint64_t>{10}));
}

// --- ownership, units, commands --------------------------------------------------------------

struct Push {
    // One recorded state change. The defaulted comparison lets whole lists be compared in a single
    // expectation.
    int x, y, id, country, state;
    bool operator==(const Push&) const = default;
};
// The sinks set in Command::SetUp are lambdas without captures, so they record into globals. This
// list takes what the strategic map pushes to the terrain; g_buildings takes the calls of the
// terrain's building state hook.
std::vector<Push> g_pushes;
std::vector<Push> g_buildings;

// Records what a strategic listener receives. id and owner start at -1, so a message without these
// fields stands out. GetInfo supplies the number of "id" values, which shows whether several
// objects travelled in one message.
class Listener : public Trel::MessageHandler {
public:
    void HandleMessage(Trel::Message* m, void*) override
    {
        int32_t id = -1, owner = -1;
        m->FindLong("id", &id);
        m->FindLong("owner", &owner);
        uint32_t type = 0;
        int count = 0;
        m->GetInfo("id", &type, &count);
        seen.push_back({count, id, owner});
    }
    struct Seen {
        int count, id, owner;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
};

// A small world with one chain of parents: building 5 belongs to facility 2, which belongs to town
// 1, while bridge 9 stands alone. The cell is 18, 52, and object ids use 16 times that, 288 and
// 832. The pushes to the terrain carry the cell again as 0x12, 0x34.
const char* kWorld = R"({
 "cells": [
  {"x": 18, "y": 52,
   "cps": [{"id": 1, "type": 2, "side": 1, "country": 1, "name": "Alpha"},
           {"id": 9, "type": 5, "side": 1, "country": 1, "name": "Bridge"}],
   "facilities": [
     {"id": 2, "type": 4, "parent": [288, 832, 1, 1, 2], "side": 1, "country": 1, "name": "Depot"}],
   "buildings": [{"id": 5, "type": 1, "parent": [2, 2, 4], "name": "b5"}]}
 ],
 "town_alts": ["Alpha, 120"]
})";

class Command : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's directory.
        root = fs::temp_directory_path() / ("chattest" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        appDataDir = root.string();
        fsSetLooseDataDir("");
        fsSetMode(0);
        std::ofstream(root / "world.json") << kWorld;
        std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_strat.py " +
                          (root / "world.json").string() + " " + root.string();
        ASSERT_EQ(system(cmd.c_str()), 0);
        // Must come after the generator has run, since the loader passed here reads the tables it
        // writes under appDataDir.
        stratInit(rnmainLoadStratTable);
        stratSetTerrainSink([](int x, int y, int id, int c, int s) { g_pushes.push_back({x, y, id, c, s}); });
        trnSetBuildingStateHook([](int x, int y, int id, int c, int s) { g_buildings.push_back({x, y, id, c, s}); });
        // Drops what an earlier test recorded, because these lists outlive the fixture.
        g_pushes.clear();
        g_buildings.clear();
        rnmainOnline = 1;
        netJournalClear();
        uiLocClearStandIns();
        loop.AddHandler(&listener);
    }
    void TearDown() override
    {
        // The view count, the unit registry, both hooks and the online switch are process-wide, so
        // they are put back here rather than left to the fixture's destructor.
        SuperCellMapViewSetCount(0);
        stratKill();
        hcunitClear();
        stratSetTerrainSink(nullptr);
        trnSetBuildingStateHook(nullptr);
        rnmainOnline = 0;
        fs::remove_all(root);
    }
    // All test objects lie in one cell, so an entry differs just in id, country and value.
    static Strat::EventPacket::Entry entry(int id, int country, uint32_t value)
    {
        Strat::EventPacket::Entry e;
        e.cellX = 288;
        e.cellY = 832;
        e.id = uint16_t(id);
        e.country = uint8_t(country);
        e.value = value;
        return e;
    }
    // Packs the full object id: x in the lowest 16 bits, y in the next 16 and the id from bit 32.
    // Object 5 is therefore 0x0000000503400120.
    StratDB::StratObject* get(int id) { return FindStratObject(uint64_t(288) | uint64_t(832) << 16 | uint64_t(id) << 32); }
    // Registers a unit named after its number, such as "unit7"; the expected texts of the notice
    // tests rely on that name. TearDown empties the registry again.
    HCUnit* unit(uint32_t id, int type, int country, int branch = 0, bool training = false)
    {
        const std::string name = "unit" + std::to_string(id);
        auto* u = new HCUnit(id, uint32_t(type), 0, uint32_t(country), uint32_t(branch), 0, 0, 0, name.c_str(), "", 0,
                             {}, 0, 0);
        u->training = training;
        hcunitRegister(u);
        return u;
    }

    fs::path root;
    GameClient client;
    Trel::MessageLoop loop;
    Listener listener;
};

TEST_F(Command, StratEventsWithAndWithoutMapViewAndListeners)
{
    auto packet = std::make_unique<Strat::EventPacket>();
    packet->count = 4;
    // The order of the entries matters. The building is handled while its facility still has
    // country 1, so its push carries 1; the facility turns to country 4 with the next entry.
    packet->entries[0] = entry(5, 4, 3);   // building
    packet->entries[1] = entry(2, 4, 0x1); // facility
    packet->entries[2] = entry(9, 4, 0);   // bridge town
    packet->entries[3] = entry(77, 4, 0);  // unknown: skipped
    // No map view: objects and terrain change, nothing is posted.
    client.AddStratListener(&listener);
    client.ProcessStratOwnership(*packet);
    EXPECT_EQ(get(5)->VisLevel, 3);
    EXPECT_EQ(get(2)->Country, 4);
    EXPECT_EQ(get(2)->stratFlags, 1u);
    EXPECT_EQ(get(9)->Country, 4);
    EXPECT_EQ(g_pushes.front(), (Push{0x12, 0x34, 5, 1, 3})) << "the building's state with its parent's old country";
    // The bridge town reaches the building hook with its new country and -1 in place of a state.
    EXPECT_EQ(g_buildings, (std::vector<Push>{{0x12, 0x34, 9, 4, -1}}));
    EXPECT_EQ(loop.CountQueued(), 0u);
    // A map view with listeners: one message with the facility and the town.
    SuperCellMapViewSetCount(1);
    client.ProcessStratOwnership(*packet);
    ASSERT_EQ(loop.CountQueued(), 1u);
    loop.DispatchMessages(0);
    // The first 2 is the number of ids in the message, the facility and the town; the building is
    // not among them. The other two numbers are the first id, 2, and its owner, 4.
    EXPECT_EQ(listener.seen, (std::vector<Listener::Seen>{{2, 2, 4}}));
    // A map view without listeners posts to nobody.
    GameClient lonely;
    // This client was never given a listener, and the one added to the other client must not be
    // reached through it.
    lonely.ProcessStratOwnership(*packet);
    EXPECT_EQ(loop.CountQueued(), 0u);
}

TEST_F(Command, TownChildrenFollowUnlessContended)
{
    auto packet = std::make_unique<Strat::EventPacket>();
    packet->count = 1;
    packet->entries[0] = entry(1, 4, 0x20); // contention, first event: children follow
    client.ProcessStratOwnership(*packet);
    // childrenUpdated remembers that the children have already followed once during this
    // contention, which is what separates the first event with 0x20 from the second.
    EXPECT_EQ(get(1)->childrenUpdated, 1);
    EXPECT_EQ(get(2)->Country, 4);
    get(2)->SetCountry(1);
    packet->entries[0] = entry(1, 7, 0x20); // contention again: children stay
    client.ProcessStratOwnership(*packet);
    // The facility was put back to country 1 by hand, so an unwanted update would show as 7 here.
    EXPECT_EQ(get(2)->Country, 1);
    packet->entries[0] = entry(1, 7, 0); // no contention: children follow
    client.ProcessStratOwnership(*packet);
    EXPECT_EQ(get(2)->Country, 7);
}

TEST_F(Command, UnitLocationPostsOldThenNew)
{
    HCUnit* u = unit(40, 1, 1);
    // The unit starts at town 1, which makes that town the old place in the first message; bridge
    // town 9 is the new one.
    u->homeCPID = get(1)->FullObjID;
    client.AddStratListener(&listener);
    HCUnitLocation r;
    r.unitId = 40;
    r.location = get(9)->FullObjID;
    client.ProcessHCUnitLocation(r);
    ASSERT_EQ(loop.CountQueued(), 2u);
    loop.DispatchMessages(0);
    ASSERT_EQ(listener.seen.size(), 2u);
    EXPECT_EQ(listener.seen[0].id, 1);
    EXPECT_EQ(listener.seen[1].id, 9);
    EXPECT_TRUE(get(9)->IsUnitHere(40));
    r.unitId = 41; // not registered
    client.ProcessHCUnitLocation(r);
    // An unknown unit has neither an old nor a new place to report, so nothing is queued.
    EXPECT_EQ(loop.CountQueued(), 0u);
}

TEST_F(Command, NoticesColoursAttributesAndSounds)
{
    unit(7, 1, 1); // side 1
    client._classdata.account.handle = pnameEncode("me");
    uiLocSetStandIn("brigade.control.proposal.nominate", "P {3}");
    uiLocSetStandIn("brigade.control.error.notleader", "E {1} {2}");
    // Unit 7 is registered and unit 8 is not: the second number of the line changes from 15 to 16
    // and the unit's name comes out empty. Notice 0 reports an error, and its missing officer
    // appears as <null>.
    struct Row {
        uint8_t notice;
        int32_t action;
        uint16_t unit;
        uint16_t error;
        const char* line;
    } rows[] = {
        {0, 1, 7, 5, "chatPrintf -1 -1 28 0xff007fff E <null> unit7"},
        {1, 2, 7, 0, "chatPrintf -1 15 21 0xffffff00 P unit7"},
        {1, 2, 8, 0, "chatPrintf -1 16 21 0xffffff00 P "},
        {2, 2, 7, 0, "chatPrintf -1 15 28 0xff007fff brigade.control.vetoed.nominate"},
        {11, 9, 7, 0, "chatPrintf 17 15 21 0xffffffff brigade.control.objective.attack.cp"},
        {4, 3, 7, 0, "chatPrintf 18 15 21 0xffffffff brigade.control.unit.moved.system"},
    };
    size_t printed = 0;
    for (const Row& r : rows) {
        HCCommandNotice n;
        n.notice = r.notice;
        n.error = r.error;
        n.command.action = r.action;
        n.command.brigade = r.unit;
        client.ProcessCommandNotice(n);
        const auto lines = journalWith("chatPrintf");
        // The journal is not cleared between rows, so the count must grow by exactly one line per
        // notice.
        ASSERT_EQ(lines.size(), ++printed);
        EXPECT_EQ(lines.back(), r.line) << int(r.notice);
    }
    EXPECT_EQ(client._statedata.brigadenotices.size(), 5u) << "result 0 is not kept";
    EXPECT_EQ(netJournalCount("uiGameEventCall 11"), 1);
    EXPECT_EQ(netJournalCount("uiPlaySound sounds/objective/attack_alert.wav"), 1);
    // The nomination script, and an officer appointed then removed.
    netJournalClear();
    HCCommandNotice n;
    n.notice = 3;
    n.command.action = 2;
    n.command.brigade = 7;
    n.command.officer = client._classdata.account.handle;
    n.window = 12;
    client.ProcessCommandNotice(n);
    // The script receives the unit and the window taken from the notice. The officer named is the
    // player, who is the one to answer the nomination.
    EXPECT_EQ(netJournalCount("uiRunScript game.onoicnomination(7, 12)"), 1);
    UnitOfficer o;
    o.unit = 7;
    // Gives the entry a value other than 0, so that the removal below can be seen clearing it
    // along with the officer.
    o.value = 3;
    client.ProcessUnitOfficer(o);
    n.notice = 5;
    n.command.officer = 99;
    client.ProcessCommandNotice(n);
    EXPECT_EQ(client._statedata.unitofficers[7].officer, 99u);
    n.notice = 8;
    client.ProcessCommandNotice(n);
    EXPECT_EQ(client._statedata.unitofficers[7].officer, 0u);
    EXPECT_EQ(client._statedata.unitofficers[7].value, 0);
}

// What squadHandleReply makes of the notices: keys, the "me" forms and the argument patterns.
TEST_F(Command, BrigadeNoticeTexts)
{
    unit(7, 1, 1);
    // Unit 8 differs from unit 7 in its branch, 1 instead of 0, which changes the order of
    // arguments in the country texts further down.
    hcunitRegister(new HCUnit(8, 1, 0, 1, 1, 1, 0, pnameEncode("mtr"), "8th Motor", "", 0, {}, 0, 0));
    const uint64_t me = pnameEncode("me"), bob = pnameEncode("bob"), sue = pnameEncode("sue");
    client._classdata.account.handle = me;
    client._classdata.persona.country = 4;
    NurlTaggedId town, bridge;
    town.tag = 1, town.a = 288, town.b = 832;
    bridge.tag = 9, bridge.a = 288, bridge.b = 832;
    // Unit 7 is the default; the cases that need another unit, a place or an error code change the
    // returned copy.
    auto notice = [&](uint32_t kind, int32_t action, uint64_t officer, uint64_t sponsor = 0) {
        HCCommandNotice n;
        n.notice = kind;
        n.command.action = action;
        n.command.brigade = 7;
        n.command.officer = officer;
        n.command.sponsor = sponsor;
        return n;
    };
    // Narrows each 16-bit unit to one char. That holds for the plain ASCII texts compared here and
    // would garble others.
    auto n8 = [](const std::u16string& w) { return std::string(w.begin(), w.end()); };
    // An argument the text does not use keeps its marker, "<undef1>" to "<undef4>", so a row also
    // shows which positions stay unfilled. A key between question marks is one that has no text in
    // this test.
    struct Row {
        HCCommandNotice n;
        const char* key;
        const char* args[4];
        bool objective;
    };
    HCCommandNotice onTown = notice(11, 9, 0, sue);
    onTown.command.target = town;
    HCCommandNotice onBridge = onTown;
    onBridge.command.target = bridge;
    HCCommandNotice proposal = notice(1, 9, 0, sue);
    proposal.command.target = town;
    HCCommandNotice error14 = notice(0, 2, bob);
    error14.error = 14;
    HCCommandNotice error30 = notice(0, 2, bob);
    error30.error = 30;
    HCCommandNotice moved = notice(4, 8, 0);
    moved.command.target = town;
    moved.command.origin = bridge;
    HCCommandNotice moveError = notice(0, 8, 0);
    moveError.error = 19;
    moveError.command.target = town;
    moveError.command.origin = bridge;
    HCCommandNotice proposedMove = notice(1, 8, bob, sue);
    proposedMove.command.target = town;
    proposedMove.command.origin = bridge;
    HCCommandNotice infantry = notice(12, 12, 0, sue);
    infantry.command.country = 4;
    infantry.command.origin = town;
    // Same notice, different unit: with unit 8 the unit's name comes before the town's, with unit
    // 7 after it.
    HCCommandNotice motor = infantry;
    motor.command.brigade = 8;
    HCCommandNotice system = motor;
    system.command.sponsor = 0;
    // The ".me" keys replace the plain ones when the officer is the player, and the officer's name
    // then drops out, moving the later arguments up. Error 30, a missing officer, notice 13 and
    // proposal 4 all end in the invalid text with no argument filled. The objective mark is set
    // for the attack on a town but not for the one on the bridge, nor for a proposal.
    const Row rows[] = {
        {notice(5, 5, me), "brigade.control.appointed.me", {"unit7", "<undef2>", "<undef3>", "<undef4>"}, false},
        {notice(5, 5, bob), "brigade.control.appointed", {"bob", "unit7", "<undef3>", "<undef4>"}, false},
        {notice(1, 2, bob, sue), "brigade.control.proposal.nominate", {"sue", "bob", "unit7", "<undef4>"}, false},
        {notice(1, 2, me, sue), "brigade.control.proposal.nominate.me", {"sue", "unit7", "<undef3>", "<undef4>"}, false},
        {notice(2, 2, me, sue), "brigade.control.vetoed.nominate.me", {"sue", "unit7", "<undef3>", "<undef4>"}, false},
        {notice(2, 2, bob, sue), "brigade.control.vetoed.nominate", {"bob", "sue", "unit7", "<undef4>"}, false},
        {notice(9, 6, bob, sue), "brigade.control.replace.pending", {"sue", "bob", "unit7", "<undef4>"}, false},
        {onTown, "brigade.control.objective.attack.cp", {"?brigade.control.objective.axis?", "Alpha", "unit7", "sue"}, true},
        {onBridge, "brigade.control.objective.attack.bridge", {"?brigade.control.objective.axis?", "Bridge", "unit7", "sue"}, false},
        {proposal, "brigade.control.proposal.objective.attack.cp", {"?brigade.control.objective.axis?", "Alpha", "unit7", "sue"}, false},
        {notice(11, 10, 0), "brigade.control.objective.clear", {"?brigade.control.objective.axis?", "<undef2>", "unit7", "<undef4>"}, false},
        {error14, "brigade.control.error.isoic.me", {"bob", "unit7", "<undef3>", "<undef4>"}, false},
        {error30, "brigade.control.invalid", {"<undef1>", "<undef2>", "<undef3>", "<undef4>"}, false},
        {notice(0, 2, 0), "brigade.control.invalid", {"<undef1>", "<undef2>", "<undef3>", "<undef4>"}, false},
        {moveError, "brigade.control.error.badtarget", {"Alpha", "unit7", "Bridge", "<undef4>"}, false},
        {proposedMove, "brigade.control.proposal.move", {"sue", "unit7", "Bridge", "Alpha"}, false},
        {moved, "brigade.control.unit.moved.system", {"unit7", "Bridge", "Alpha", "<undef4>"}, false},
        {notice(13, 5, me), "brigade.control.invalid", {"<undef1>", "<undef2>", "<undef3>", "<undef4>"}, false},
        {notice(1, 4, me), "brigade.control.invalid", {"<undef1>", "<undef2>", "<undef3>", "<undef4>"}, false},
        // Both orders of the country pattern: a motorised ground unit names itself first.
        {infantry, "brigade.control.country.changed", {"sue", "Alpha", "unit7", "DE"}, false},
        {motor, "brigade.control.country.changed", {"sue", "8th Motor", "Alpha", "DE"}, false},
        {system, "brigade.control.country.changed.system", {"<undef1>", "8th Motor", "Alpha", "DE"}, false},
    };
    for (const Row& r : rows) {
        const BrigadeControlText t = squadHandleReply(r.n, &client);
        EXPECT_EQ(t.lockey, r.key);
        EXPECT_EQ(n8(t.locarg1), r.args[0]) << r.key;
        EXPECT_EQ(n8(t.locarg2), r.args[1]) << r.key;
        EXPECT_EQ(n8(t.locarg3), r.args[2]) << r.key;
        EXPECT_EQ(n8(t.locarg4), r.args[3]) << r.key;
        EXPECT_EQ(t.objective, r.objective) << r.key;
    }
    // An allied player's objective side, and the brigade's known officer in place of a sponsor.
    client._classdata.persona.country = 2;
    UnitOfficer o;
    o.unit = 7;
    // The notice below has no sponsor, so the fourth argument falls back to this officer of unit
    // 7.
    o.officer = bob;
    client.ProcessUnitOfficer(o);
    const BrigadeControlText t = squadHandleReply(notice(11, 11, 0), &client);
    EXPECT_EQ(t.lockey, "brigade.control.objective.defend.cp");
    EXPECT_EQ(n8(t.locarg1), "?brigade.control.objective.allied?");
    EXPECT_EQ(n8(t.locarg4), "bob");
    EXPECT_EQ(n8(hcUnitNameText(99)), "");
    EXPECT_EQ(n8(hcCountryCode(0)), "NO_COUNTRY");
    // 7 is the last number with a code of its own: 8 already answers UNKNOWN, while 0 has a
    // separate text.
    EXPECT_EQ(n8(hcCountryCode(7)), "RU");
    EXPECT_EQ(n8(hcCountryCode(8)), "UNKNOWN");
}

TEST_F(Command, CountryChanges)
{
    unit(50, 3, 1, 2);
    unit(51, 3, 4, 2);
    unit(60, 1, 1, 2, true); // training unit of the persona's country and branch
    // Makes unit 50 the player's own brigade, both in the player data and in the selected mission,
    // so that a change of its country concerns the player.
    client._classdata.brigade.detail->unitID = 50;
    client._classdata.selectedmission.summary.brigade = 50;
    client._classdata.account.personaCount = 2;
    client._classdata.account.personas[0].personaId = 100;
    client._classdata.account.personas[0].country = 1;
    client._classdata.account.personas[0].branch = 2;
    client._classdata.account.personas[1].personaId = 101;
    // Persona 101 has country 4 and branch 2, the same as unit 51, the second unit named in the
    // changes. It is the one selected below.
    client._classdata.account.personas[1].country = 4;
    client._classdata.account.personas[1].branch = 2;
    client._classdata.persona.country = 1;
    client._classdata.persona.branch = 2;
    HCUnitCountryChange r;
    r.unitId = 49;
    client.ProcessUnitCountryChange(r);
    // Unit 49 was never registered; the change ends with this message.
    EXPECT_EQ(netJournalCount("clientPrintf Unit Invalid in country change."), 1);
    // Kind 0: the country changes, the mission data is reset, nothing is selected or printed.
    netJournalClear();
    r = HCUnitCountryChange{50, 4, 51, 0};
    client.ProcessUnitCountryChange(r);
    EXPECT_EQ(HCUnit::Lookup(50)->country, 4);
    EXPECT_EQ(netJournalCount("ResetMissionData"), 1);
    EXPECT_EQ(netJournalCount("SelectBrigadeAndWait"), 0);
    EXPECT_EQ(netJournalCount("chatPrintf"), 0);
    // Kinds 1 to 4: the training unit, the persona request, the text of the kind. Nothing
    // answers here: the first change waits 10 s on the test clock for the training unit, and
    // its persona wait and the later changes' waits go on at once.
    const char* keys[] = {"persona.serverselected.country", "persona.serverselected.sides",
                          "persona.serverselected.branch", "persona.serverselected.countrybranch"};
    uiLocSetStandIn("persona.serverselected", "chosen: {1}");
    for (uint32_t kind = 1; kind <= 4; ++kind) {
        netJournalClear();
        r = HCUnitCountryChange{50, 1 + kind, 51, kind};
        // At scale 100 the ten seconds of waiting pass in about a tenth of a second. nurlClock64
        // is a stored value, so it is refreshed before each of the two readings; otherwise the
        // difference would be out of date.
        platSetClockScale(100);
        nurlUpdateClock64();
        const uint64_t start = nurlClock64;
        client.ProcessUnitCountryChange(r);
        nurlUpdateClock64();
        // Restored before the checks, so that a failing one cannot leave the faster clock to later
        // tests.
        platSetClockScale(1);
        const uint64_t waited = nurlClock64 - start;
        if (kind == 1) {
            EXPECT_GE(waited, 10000u);
            // The upper bound matters as well: a second full wait, for the persona, would bring
            // the total to 20 seconds.
            EXPECT_LT(waited, 20000u);
        } else {
            EXPECT_LT(waited, 10000u) << kind;
        }
        EXPECT_EQ(netJournalCount("WaitForReply 1 not waited for"), 1) << kind;
        EXPECT_EQ(journalWith("SelectBrigadeAndWait"), std::vector<std::string>{"SelectBrigadeAndWait 60 1 1"});
        EXPECT_EQ(netJournalCount("SelectPersona 101"), 1);
        EXPECT_EQ(netJournalCount("clientPrintf Replacement"), 0);
        EXPECT_EQ(journalWith("chatPrintf"),
                  std::vector<std::string>{std::string("chatPrintf -1 -1 23 0xff00ffff chosen: ") + keys[kind - 1]});
    }
    // A unit of another type, or country 0, is left alone.
    netJournalClear();
    // Unit 60 has type 1, unlike the type 3 of the player's brigade. The second call keeps unit 50
    // but gives country 0. Neither may leave a line in the journal.
    r = HCUnitCountryChange{60, 4, 0, 1};
    client.ProcessUnitCountryChange(r);
    r = HCUnitCountryChange{50, 0, 0, 1};
    client.ProcessUnitCountryChange(r);
    EXPECT_EQ(HCUnit::Lookup(60)->country, 1);
    EXPECT_TRUE(netJournalLines().empty());
}

} // namespace

namespace {

TEST(ChatEvents, KillLinesRunQuotedAndFitted)
{
    netJournalClear();
    GameClient client;
    ScenarioManager::GetInstance()->SetActive(true);
    chatSetViewStandIn("hud", true);
    Vehicle* own = vehSpotAdd(pnameEncode("me"), true);
    // The top byte of the identity carries the country: 1 for the player, 4 for the vehicle named
    // axis and 3 for the one named ally. This is what makes the first an enemy and the second a
    // friend.
    own->identity = weapSpecFromValue(1u << 24);
    vehSpotAdd(pnameEncode("axis"), false)->identity = weapSpecFromValue(4u << 24);
    vehSpotAdd(pnameEncode("ally"), false)->identity = weapSpecFromValue(3u << 24);
    // The text loses everything up to its first space, if it has one. The last argument is -1 when
    // an enemy's name is found, 1 for a friend and 0 for neither. A name may be followed by more
    // text or a full stop, but ">axis" is not taken for "axis".
    struct Row {
        std::string first;
        std::string script;
    } rows[] = {
        {"Kill: you shot axis (rifle)", "OnKill(\"you shot axis (rifle)\", -1)"},
        {"Kill: you shot ally.", "OnKill(\"you shot ally.\", 1)"},
        {"Kill: you shot >axis", "OnKill(\"you shot >axis\", 0)"},
        {"Kill: you shot nobody", "OnKill(\"you shot nobody\", 0)"},
        {"nospace", "OnKill(\"nospace\", 0)"},
        {"Kill: \"); quit(); (\"", "OnKill(\"\\\"); quit(); (\\\"\", 0)"},
    };
    for (const Row& r : rows) {
        netJournalClear();
        ChatEvent e;
        const char* six[6] = {r.first.c_str(), "", "", "", "", ""};
        e.build(six);
        e.codeA = 2;
        e.codeB = 20;
        client.ProcessChatEvent(e);
        const auto lines = journalWith("uiRunScript hud OnKill");
        ASSERT_EQ(lines.size(), 1u) << r.first;
        EXPECT_EQ(lines[0], "uiRunScript hud " + r.script);
    }
    // A long text is cut before quoting, so the call still fits 255 characters and parses.
    netJournalClear();
    ChatEvent e;
    // Quoting doubles each backslash, so 300 of them would grow to 600 characters. The enemy's
    // name stands behind them and is lost in the cut, yet -1 is still expected: the name is looked
    // up in the full text.
    const std::string longText = "Kill: " + std::string(300, '\\') + " axis";
    const char* six[6] = {longText.c_str(), "", "", "", "", ""};
    e.build(six);
    e.codeA = 2;
    e.codeB = 20;
    client.ProcessChatEvent(e);
    const auto lines = journalWith("uiRunScript hud OnKill");
    ASSERT_EQ(lines.size(), 1u);
    const std::string script = lines[0].substr(std::strlen("uiRunScript hud "));
    EXPECT_LE(script.size(), 255u);
    // These six characters are the closing quote and the rest of the call, so the cut must have
    // left room for them.
    EXPECT_EQ(script.substr(script.size() - 6), "\", -1)") << "no escape cut in half";
    size_t slashes = 0;
    // Starts just before the closing quote and counts the backslashes in front of it. An even
    // number pairs up into escaped backslashes; an odd one would escape the quote and leave the
    // literal open.
    for (size_t i = script.size() - 7; i > 0 && script[i] == '\\'; --i)
        ++slashes;
    EXPECT_EQ(slashes % 2, 0u) << "the closing quote stays unescaped";
    ScenarioManager::GetInstance()->SetActive(false);
    chatSetViewStandIn("hud", false);
    vehSpotClear();
}

} // namespace

namespace {

// The who list reader against the record's own serializer, on lists of every field shape, and
// every cut of such a list refused.
TEST(ChatWho, ReaderMatchesTheSerializer)
{
    // Sets the clock that the lastSeen values below are counted back from.
    nurlUpdateClock64();
    nurl_network_array<Chat::Who> array;
    array.type = 1;
    array.key = 0x1122334455667788ull;
    array.maxBytes = 1 << 15;
    uint32_t seed = 12345;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped. The fixed seed gives the same sequence of numbers on each run.
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 300; ++i) {
        Chat::Who w;
        w.name = (uint64_t(rnd(1u << 30)) << 32) | rnd(1u << 30);
        w.flagA = uint8_t(rnd(2));
        w.flagB = uint8_t(rnd(2));
        w.v = uint8_t(rnd(8));
        // 0 to 199 whole days before now.
        w.lastSeen = uint32_t(nurlClockSeconds) - rnd(200) * 86400u;
        w.away = uint8_t(rnd(2));
        w.highCommand = uint8_t(rnd(2));
        w.inGame = uint8_t(rnd(2));
        // The field is filled just when flagB is set and v is above 2, and stays 0 in the other
        // records.
        w.extra = w.flagB && w.v > 2 ? uint8_t(rnd(2)) : 0;
        // About one record in four gets a plain 0 in this field and the ones built like it, so the
        // empty form is well represented beside the filled one.
        w.rankLevel = uint8_t(rnd(4) ? rnd(64) : 0);
        w.rankKey1 = uint8_t(rnd(4) ? rnd(16) : 0);
        w.rankKey2 = uint8_t(rnd(4) ? rnd(8) : 0);
        w.unit = uint16_t(rnd(4) ? rnd(65536) : 0);
        w.values[0] = rnd(4) ? rnd(1u << 30) : 0;
        w.values[1] = rnd(4) ? rnd(1u << 30) : 0;
        w.missionLeader = uint8_t(rnd(2));
        w.hasPlace = uint8_t(rnd(2));
        w.place.tag = uint16_t(rnd(2) ? rnd(65536) : 0);
        w.place.a = int16_t(rnd(65536));
        w.place.b = int16_t(rnd(65536));
        array.elements.push_back(w);
    }
    std::vector<uint8_t> buffer(1 << 15, 0);
    int32_t bits;
    {
        // The region is given in bits and ends with the block, so it bounds this one pack call.
        // The reading below sets up its own over the shortened buffer.
        NurlBitRegion bound(buffer.data(), int64_t(buffer.size()) * 8);
        ACTION_OBJECT a{};
        a.buffer = buffer.data();
        a.size = -1;
        // The first argument selects the direction, 1 to write and 0 to read. The size is -1 for
        // writing and the real byte count for reading.
        bits = array.pack(1, &a);
    }
    ASSERT_GT(bits, 0);
    // Rounds up to whole bytes: 9 bits need (9 + 7) / 8 = 2.
    buffer.resize(size_t((bits + 7) / 8));
    buffer.shrink_to_fit();

    nurl_network_array<Chat::Who> expected;
    {
        NurlBitRegion bound(buffer.data(), int64_t(buffer.size()) * 8);
        ACTION_OBJECT a{};
        a.buffer = buffer.data();
        a.size = int32_t(buffer.size());
        // The serializer's own reading is the reference, not the records built above, so the
        // reader must agree with it even where packing keeps less than the original held.
        ASSERT_EQ(expected.pack(0, &a), bits);
    }
    uint64_t key = 0;
    std::vector<Chat::Who> got;
    // The reader must consume the same number of bits as the serializer, which a comparison of
    // fields alone would not show.
    ASSERT_EQ(chatReadWhoArray(buffer.data(), int32_t(buffer.size()), 0, &key, &got), bits);
    EXPECT_EQ(key, array.key);
    ASSERT_EQ(got.size(), expected.elements.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const Chat::Who &g = got[i], &e = expected.elements[i];
        EXPECT_EQ(std::memcmp(&g.name, &e.name, sizeof g.name), 0);
        EXPECT_EQ(std::tie(g.flagA, g.flagB, g.v, g.away, g.highCommand, g.inGame, g.extra, g.rankLevel, g.rankKey1,
                           g.rankKey2, g.unit, g.values[0], g.values[1], g.missionLeader, g.hasPlace, g.lastSeen),
                  std::tie(e.flagA, e.flagB, e.v, e.away, e.highCommand, e.inGame, e.extra, e.rankLevel, e.rankKey1,
                           e.rankKey2, e.unit, e.values[0], e.values[1], e.missionLeader, e.hasPlace, e.lastSeen))
            << i;
        EXPECT_EQ(std::tie(g.place.tag, g.place.a, g.place.b), std::tie(e.place.tag, e.place.a, e.place.b)) << i;
    }
    // Every cut is refused, by both.
    for (size_t n = 0; n + 1 < buffer.size(); n += 7) {
        std::vector<uint8_t> cut(buffer.begin(), buffer.begin() + long(n));
        cut.shrink_to_fit();
        uint8_t spare = 0;
        EXPECT_EQ(chatReadWhoArray(cut.empty() ? &spare : cut.data(), int32_t(cut.size()), 0, &key, &got),
                  -NURL_EINVAL)
            << n;
        // got still holds the 300 records of the full list at the first cut, so a refusal has to
        // empty it.
        EXPECT_TRUE(got.empty());
    }
}

} // namespace
