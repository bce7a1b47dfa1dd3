// Squad records and list entries against the squad peer's packer and reader (written from the
// layouts), and the squad's member table.
#include "ui/squad.h"

#include "core/pname.h"
#include "net/chatrec.h"
#include "net/vy7client.h"
#include "nurl/nurl_callback.h"
#include "nurl/nurl_pack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs the peer script through a shell and returns its standard output without trailing newlines.
// The arguments go into the command line unquoted, so a caller has to percent-encode a character
// the shell would act on: a space is written %20, & is written %26.
std::string run(const std::string& args)
{
    const std::string cmd = std::string(VY7_PYTHON " " VY7_SOURCE_DIR "/tests/peers/squadcodec.py ") + args;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return "popen failed";
    std::string out;
    char buf[4096];
    // fread returns 0 at the end of the output, which ends the loop. Appending by count rather
    // than as a C string keeps a chunk that fills the whole buffer correct, since buf has no
    // terminating zero.
    while (size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    pclose(p);
    // The tests compare the peer's answer as one exact string, so a closing newline would make
    // them fail.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Turns two digits at a time into a byte: "0aff" gives 0x0A and 0xFF. The bound i + 1 leaves out
// an odd last digit, and an empty string gives no bytes. Text that isn't hexadecimal makes
// std::stoul throw.
std::vector<uint8_t> fromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    // Two digits and the terminating zero that snprintf writes.
    char b[3];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x", v);
        out += b;
    }
    return out;
}

// The peer's packing of the fields: bytes and bit count.
std::pair<std::vector<uint8_t>, int> peerPack(const char* what, const std::string& words)
{
    // The answer is split at its first space into hex digits and a bit count: "0a80 9" would give
    // the bytes 0A 80 and 9 bits. An answer without a space gives -1 bits, which the callers'
    // check for more than 0 bits stops at.
    const std::string out = run(std::string("pack ") + what + " " + words);
    const size_t space = out.find(' ');
    if (space == std::string::npos)
        return {{}, -1};
    return {fromHex(out.substr(0, space)), std::stoi(out.substr(space + 1))};
}

// Unpacks with f inside a bound of exactly the bytes given.
template <class F> int32_t unpack(std::vector<uint8_t> bytes, F f)
{
    // The bytes come in by value, so this trims the function's own copy. With no spare capacity
    // left, a read past the last byte leaves the allocation, where a memory checker can notice it.
    bytes.shrink_to_fit();
    // The region is counted in bits, hence the factor 8. It is a local object so that it is still
    // in place while f runs.
    NurlBitRegion bound(bytes.data(), int64_t(bytes.size()) * 8);
    ACTION_OBJECT a{};
    a.buffer = bytes.data();
    a.size = int32_t(bytes.size());
    return f(&a);
}

// Lets f write into a large buffer and returns just the bytes used. f's own result goes out
// through bits, so a test can compare it with the peer's count or see a failure.
template <class F> std::vector<uint8_t> pack(F f, int32_t* bits)
{
    // Zero-filled, so bits the packer doesn't write have a known value when a test compares whole
    // bytes.
    std::vector<uint8_t> buffer(2048, 0);
    NurlBitRegion bound(buffer.data(), int64_t(buffer.size()) * 8);
    ACTION_OBJECT a{};
    a.buffer = buffer.data();
    a.size = -1;
    *bits = f(&a);
    // Rounds the bits up to whole bytes: 9 bits keep (9 + 7) / 8 = 2 bytes, 8 bits keep 1. A
    // result of 0 or below gives an empty vector instead of a huge size.
    buffer.resize(*bits > 0 ? size_t((*bits + 7) / 8) : 0);
    return buffer;
}

// Repeats the alphabet, so a lost or shifted character shows in a comparison. A shorter text is
// the start of a longer one: longText(40) is what remains of longText(50) after a cut at 40.
std::string longText(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += char('a' + i % 26);
    return s;
}

// The record both directions are tested with. Its values are spelled out again as the peer's words
// in ThePeersRecordsUnpack and as the peer's answer in OurRecordsThePeerReads, so a change here
// has to be made in those two as well.
SquadRecord sample()
{
    SquadRecord r(4711, pnameEncode("Wolf"), "Grey Wolves");
    // Eight different bytes, so a swapped byte or word order gives another number. The peer prints
    // it as 72623859790382856.
    r.firstValue = 0x0102030405060708ull;
    r.commandingOfficer = pnameEncode("Boss");
    r.secondValue = 0xFFFFFFFFFFFFFFFFull;
    r.created = 1700000000;
    // The top bit is set: read as a signed number it would be negative, while the peer has to
    // print 2147483649.
    r.thirdValue = 0x80000001u;
    r.rookieDays = 200;
    r.minimumMissions = 123456;
    r.nightDay = 6;
    r.nightHour = 21;
    r.language = 3;
    // Negative, so the test shows that the sign survives packing.
    r.timezone = -5;
    r.voting = false;
    r.recruiting = true;
    r.description = longText(255);
    r.motd = longText(400);
    // The ?, = and & here and the % in the slogan go through the shell and the peer's word format,
    // which is why the tests write them as %3F, %3D, %26 and %25.
    r.homePage = "http://x.example/squad?a=1&b=2";
    r.slogan = "We % fly";
    return r;
}

TEST(SquadRecords, NewRecordDefaults)
{
    // The 50 characters given are more than a name holds; the constructor itself keeps the first
    // 40.
    const SquadRecord r(9, 77, longText(50));
    EXPECT_EQ(r.id, 9u);
    EXPECT_EQ(r.shortName, 77u);
    EXPECT_EQ(r.name, longText(40));
    EXPECT_EQ(r.rookieDays, 7u);
    EXPECT_EQ(r.minimumMissions, 5u);
    EXPECT_TRUE(r.voting);
    EXPECT_FALSE(r.recruiting);
    EXPECT_EQ(r.commandingOfficer, 0u);
    EXPECT_TRUE(r.motd.empty() && r.slogan.empty() && r.furtherText.empty());
    const ClientSquad squad(r);
    EXPECT_EQ(squad.modified, 1);
    EXPECT_EQ(squad.SquadId(), 9u);
    // A summary takes short name and name from the record it is given. With a null record it stays
    // empty but still keeps its owner.
    const SquadSummary s(nullptr, &r);
    EXPECT_EQ(s.shortName, 77u);
    EXPECT_EQ(s.name, longText(40));
    // The owner is just a recognisable pointer value; the test compares it and doesn't follow it.
    const SquadSummary none(reinterpret_cast<void*>(1), nullptr);
    EXPECT_EQ(none.owner, reinterpret_cast<void*>(1));
    EXPECT_TRUE(none.name.empty());
}

// Reads what the peer packed. squadPackRecord works in both directions: with 0 as its second
// argument it unpacks into the record, with 1 it packs from it. The result must equal the peer's
// bit count, so a field of the wrong width fails even where the values happen to agree.
TEST(SquadRecords, ThePeersRecordsUnpack)
{
    struct Case {
        std::string words;
        SquadRecord expect;
    };
    // The constructor sets 7 rookie days, 5 missions and voting. The peer's words name just the
    // id, and what they leave out arrives as zero, so these three are cleared in the expectation.
    SquadRecord plain(1, 0, "");
    plain.rookieDays = 0;
    plain.minimumMissions = 0;
    plain.voting = false;
    SquadRecord full = sample();
    const Case cases[] = {
        {"squadid=1", plain},
        {"squadid=4711 callsign=@Wolf first=0x0102030405060708 co=@Boss voting=0 recruiting=1 created=1700000000 "
         "rookiedays=200 minmissions=123456 squadname=Grey%20Wolves description=" + longText(255) +
             " motd=" + longText(400) + " homepage=http%3A//x.example/squad%3Fa%3D1%26b%3D2 "
             "second=0xFFFFFFFFFFFFFFFF third=0x80000001 nightday=6 nighthour=21 timezone=-5 language=3 "
             "slogan=We%20%25%20fly",
         full},
    };
    for (const Case& c : cases) {
        const auto [bytes, bits] = peerPack("record", c.words);
        ASSERT_GT(bits, 0) << c.words;
        SquadRecord got;
        // Set beforehand to show that unpacking leaves this text alone: it has to survive both
        // cases.
        got.furtherText = "kept";
        EXPECT_EQ(unpack(bytes, [&](ACTION_OBJECT* a) { return squadPackRecord(&got, 0, a); }), bits);
        const SquadRecord& e = c.expect;
        EXPECT_EQ(got.id, e.id);
        EXPECT_EQ(got.shortName, e.shortName);
        EXPECT_EQ(got.firstValue, e.firstValue);
        EXPECT_EQ(got.commandingOfficer, e.commandingOfficer);
        EXPECT_EQ(got.secondValue, e.secondValue);
        EXPECT_EQ(got.created, e.created);
        EXPECT_EQ(got.thirdValue, e.thirdValue);
        EXPECT_EQ(got.rookieDays, e.rookieDays);
        EXPECT_EQ(got.minimumMissions, e.minimumMissions);
        EXPECT_EQ(got.nightDay, e.nightDay);
        EXPECT_EQ(got.nightHour, e.nightHour);
        EXPECT_EQ(got.language, e.language);
        EXPECT_EQ(got.timezone, e.timezone);
        EXPECT_EQ(got.voting, e.voting);
        EXPECT_EQ(got.recruiting, e.recruiting);
        EXPECT_EQ(got.name, e.name);
        EXPECT_EQ(got.description, e.description);
        EXPECT_EQ(got.motd, e.motd);
        EXPECT_EQ(got.homePage, e.homePage);
        EXPECT_EQ(got.slogan, e.slogan);
        EXPECT_EQ(got.furtherText, "kept") << "not carried in the messages";
    }
}

// The opposite direction: our packer writes and the peer reads. The peer's answer is compared as
// one line, so values, field order and the bit count at its end are checked together.
TEST(SquadRecords, OurRecordsThePeerReads)
{
    SquadRecord r = sample();
    int32_t bits = 0;
    const std::vector<uint8_t> bytes = pack([&](ACTION_OBJECT* a) { return squadPackRecord(&r, 1, a); }, &bits);
    ASSERT_GT(bits, 0);
    // The peer prints numbers in decimal and texts percent-encoded, whatever form they were given
    // in: 0xFFFFFFFFFFFFFFFF comes back as 18446744073709551615.
    EXPECT_EQ(run("unpack record " + toHex(bytes)),
              "squadid=4711 callsign=" + std::to_string(pnameEncode("Wolf")) + " first=72623859790382856 co=" +
                  std::to_string(pnameEncode("Boss")) +
                  " voting=0 recruiting=1 created=1700000000 rookiedays=200 minmissions=123456 "
                  "squadname=Grey%20Wolves description=" + longText(255) + " motd=" + longText(400) +
                  " homepage=http%3A//x.example/squad%3Fa%3D1%26b%3D2 second=18446744073709551615 "
                  "third=2147483649 nightday=6 nighthour=21 timezone=-5 language=3 slogan=We%20%25%20fly bits=" +
                  std::to_string(bits));
    // Texts longer than their fields go out cut to them.
    r.name = longText(45);
    r.slogan = longText(90);
    const std::vector<uint8_t> cut = pack([&](ACTION_OBJECT* a) { return squadPackRecord(&r, 1, a); }, &bits);
    const std::string read = run("unpack record " + toHex(cut));
    // The space after the expected text is what proves the cut. Without it "squadname=" and 40
    // characters would also be found at the start of an uncut name of 45.
    EXPECT_NE(read.find("squadname=" + longText(40) + " "), std::string::npos) << read;
    EXPECT_NE(read.find("slogan=" + longText(80) + " "), std::string::npos) << read;
}

// Unpacking has to be all or nothing: after a failure the record still holds its former values,
// including those of fields that came before the break.
TEST(SquadRecords, ShortOrOverlongRecordsLeaveTheRecordAsItWas)
{
    const auto [bytes, bits] = peerPack("record", "squadid=3 callsign=@Wolf squadname=Wolves slogan=abc timezone=-5");
    ASSERT_GT(bits, 0);
    const SquadRecord before = sample();
    // Cuts from an empty message to one byte short of the whole. The packed record must have at
    // least 20 bytes, or begin() + 20 would lie past its end.
    for (size_t keep : {size_t(0), size_t(3), size_t(20), bytes.size() / 2, bytes.size() - 1}) {
        // A fresh copy for each length, so one round can't hide what another changed.
        SquadRecord got = before;
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(keep));
        EXPECT_EQ(unpack(part, [&](ACTION_OBJECT* a) { return squadPackRecord(&got, 0, a); }), -22) << keep;
        EXPECT_EQ(got.id, before.id) << keep;
        EXPECT_EQ(got.name, before.name) << keep;
        EXPECT_EQ(got.timezone, before.timezone) << keep;
        EXPECT_EQ(got.motd, before.motd) << keep;
    }
    // A name longer than its 40 characters is refused, not read past its field.
    const auto [long_bytes, long_bits] = peerPack("record", "squadid=3 squadname=" + longText(41));
    // The peer packs 41 characters without complaint, so the refusal below comes from our reader.
    ASSERT_GT(long_bits, 0);
    SquadRecord got = before;
    // Just the sign is checked here, not the -22 that the shortened records give.
    EXPECT_LT(unpack(long_bytes, [&](ACTION_OBJECT* a) { return squadPackRecord(&got, 0, a); }), 0);
    EXPECT_EQ(got.id, before.id);
    EXPECT_EQ(got.name, before.name);
}

// The peer's v0 and v1 land in values, b0 to b4 in small, and tag, x and y in the three parts of
// id. The test first reads a peer's entry, then packs one without and one with a tag, then reads
// shortened ones.
TEST(SquadRecords, ListEntriesBothWays)
{
    const auto [bytes, bits] = peerPack("entry", "v0=0x8000000000000001 v1=@Wolf b0=1 b1=2 b2=255 b3=0 b4=9 "
                                                 "name=Grey%20Wolves text=" + longText(80) + " tag=7 x=-2 y=300");
    ASSERT_GT(bits, 0);
    SquadListEntry e;
    EXPECT_EQ(unpack(bytes, [&](ACTION_OBJECT* a) { return squadPackListEntry(&e, 0, a); }), bits);
    EXPECT_EQ(e.values[0], 0x8000000000000001ull);
    EXPECT_EQ(e.values[1], pnameEncode("Wolf"));
    // Copied into vectors of int so that the five are compared at once and a failure prints them
    // as numbers.
    EXPECT_EQ(std::vector<int>(e.small, e.small + 5), (std::vector<int>{1, 2, 255, 0, 9}));
    EXPECT_EQ(e.name, "Grey Wolves");
    EXPECT_EQ(e.text, longText(80));
    EXPECT_EQ(e.id.tag, 7);
    EXPECT_EQ(e.id.a, -2);
    EXPECT_EQ(e.id.b, 300);

    // Without a tag the identifier is the tag alone.
    const auto [bare, bareBits] = peerPack("entry", "v0=5 name=x");
    e.id = {};
    e.id.tag = 0;
    int32_t ourBits = 0;
    SquadListEntry mine;
    mine.values[0] = 5;
    mine.name = "x";
    const std::vector<uint8_t> ours = pack([&](ACTION_OBJECT* a) { return squadPackListEntry(&mine, 1, a); }, &ourBits);
    EXPECT_EQ(ourBits, bareBits);
    // Compares whole bytes, so the unused bits at the end of the last byte have to agree too.
    EXPECT_EQ(ours, bare);
    mine.id.tag = 7;
    mine.id.a = -2;
    mine.id.b = 300;
    mine.small[2] = 255;
    // With a tag set the two numbers follow it, so this entry takes more bits than the bare one
    // and the count is taken anew.
    const std::vector<uint8_t> tagged = pack([&](ACTION_OBJECT* a) { return squadPackListEntry(&mine, 1, a); }, &ourBits);
    EXPECT_EQ(run("unpack entry " + toHex(tagged)),
              "v0=5 v1=0 b0=0 b1=0 b2=255 b3=0 b4=0 name=x text= tag=7 x=-2 y=300 bits=" + std::to_string(ourBits));

    // Cut short: refused, the entry as it was.
    for (size_t keep : {size_t(0), size_t(16), bytes.size() - 1}) {
        // mine holds 5 and "x" while the message carries other values for both, so a partly
        // applied message would show.
        SquadListEntry kept = mine;
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(keep));
        EXPECT_EQ(unpack(part, [&](ACTION_OBJECT* a) { return squadPackListEntry(&kept, 0, a); }), -22) << keep;
        EXPECT_EQ(kept.values[0], 5u) << keep;
        EXPECT_EQ(kept.name, "x") << keep;
    }
}

// Makes a member from a readable name. The brigade is stored in the field called unit.
Chat::Who who(const char* name, uint16_t brigade = 0)
{
    Chat::Who w;
    w.name = pnameEncode(name);
    w.unit = brigade;
    return w;
}

// The table's key is the name in lower case, so "Abc", "abc" and "ABC" are one member and a later
// entry replaces the earlier one.
TEST(SquadMembers, TableKeyedByLowerCaseName)
{
    ClientSquad squad(SquadRecord(1, 0, "s"));
    // A squad starts with modified at 1, so this call stands ahead of each change whose mark the
    // test checks.
    squad.memberMap(true);
    squadSetMember(&squad, who("Abc", 4));
    EXPECT_EQ(squad.modified, 1);
    squadSetMember(&squad, who("abc", 5));
    ASSERT_EQ(squad.members.size(), 1u);
    EXPECT_EQ(squad.members.begin()->second.unit, 5) << "replaced";
    EXPECT_TRUE(squadHasMember(&squad, pnameEncode("ABC")));
    EXPECT_FALSE(squadHasMember(&squad, pnameEncode("abd")));

    // Merging replaces what the squad had under the same names.
    std::map<uint64_t, Chat::Who> other = {{1, who("ABC", 9)}, {2, who("Dora", 2)}};
    squad.memberMap(true);
    // The incoming map is keyed 1 and 2, not by name, yet the member is found under "abc"
    // afterwards: merging works out the key from the member's name. "ABC" with 9 replaces "abc"
    // with 5, and Dora makes it two.
    squadMergeMembers(&squad, other);
    EXPECT_EQ(squad.modified, 1);
    ASSERT_EQ(squad.members.size(), 2u);
    EXPECT_EQ(squad.members.at(pnameEncode("abc")).unit, 9);

    squad.memberMap(true);
    squadRemoveMember(&squad, who("nobody"));
    EXPECT_EQ(squad.modified, 1) << "modified even when nothing was removed";
    EXPECT_EQ(squad.members.size(), 2u);
    squadRemoveMember(&squad, who("DORA"));
    EXPECT_EQ(squad.members.size(), 1u);
}

// Looks for a member of a given brigade; the third argument leaves out the client's own account.
// Brigade 60 is held by "me" alone, so it is found with false and not with true. The account is
// spelled "Me" to show that case doesn't matter.
TEST(SquadMembers, HasMemberWithBrigadeExcludingSelf)
{
    GameClient client;
    client.GetAccount().handle = pnameEncode("Me");
    ClientSquad squad;
    squadSetMember(&squad, who("me", 60));
    squadSetMember(&squad, who("Other", 61));
    EXPECT_TRUE(squadHasMemberWith(&squad, 60, false, &client));
    EXPECT_FALSE(squadHasMemberWith(&squad, 60, true, &client));
    EXPECT_TRUE(squadHasMemberWith(&squad, 61, true, &client));
    EXPECT_FALSE(squadHasMemberWith(&squad, 62, false, &client));
}

} // namespace
