// Chat host records against the vectors of an independent writer (tests/peers/wire.py): each
// packs to the writer's exact bits and unpacks what the writer made; short input is refused.
#include "net/chatrec.h"
#include "net/sto.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

struct Vector {
    int bits = 0;
    std::vector<uint8_t> bytes;
};

std::map<std::string, Vector> loadVectors()
{
    std::map<std::string, Vector> out;
    std::string command = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/wire.py";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char name[64], hex[1024];
    int bits = 0;
    while (fscanf(pipe, "%63s %d %1023s", name, &bits, hex) == 3) {
        Vector v;
        v.bits = bits;
        for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
            unsigned byte = 0;
            sscanf(hex + i, "%2x", &byte);
            v.bytes.push_back(uint8_t(byte));
        }
        out[name] = v;
    }
    pclose(pipe);
    return out;
}

const std::map<std::string, Vector>& vectors()
{
    static const std::map<std::string, Vector> all = loadVectors();
    return all;
}

// Packs with f into a zeroed bounded buffer: the bytes up to the end offset, and the offset.
Vector packWith(const std::function<int32_t(ACTION_OBJECT*)>& f)
{
    std::vector<uint8_t> buffer(2048, 0);
    NurlBitRegion bound(buffer.data(), int64_t(buffer.size()) * 8);
    ACTION_OBJECT a{};
    a.buffer = buffer.data();
    a.size = -1;
    Vector v;
    v.bits = f(&a);
    buffer.resize(v.bits > 0 ? size_t((v.bits + 7) / 8) : 0);
    v.bytes = buffer;
    return v;
}

// Unpacks a vector (a heap copy of exactly its bytes) with f; the end offset.
int32_t unpackWith(const Vector& v, const std::function<int32_t(ACTION_OBJECT*)>& f, size_t cut = 0)
{
    std::vector<uint8_t> bytes(v.bytes.begin(), v.bytes.end() - long(cut));
    bytes.shrink_to_fit();
    NurlBitRegion bound(bytes.data(), int64_t(bytes.size()) * 8);
    ACTION_OBJECT a{};
    a.buffer = bytes.data();
    a.size = int32_t(bytes.size());
    return f(&a);
}

constexpr int32_t kNow = 1000000000;

struct Row {
    const char* name;
    std::function<int32_t(int mode, ACTION_OBJECT*)> packOurs;           // fills the record, packs
    std::function<int32_t(ACTION_OBJECT*, std::string* why)> unpackAndCheck; // unpacks, checks fields
};

std::vector<Row> rows()
{
    return {
        {"chat_send_nolink",
         [](int, ACTION_OBJECT* a) {
             ChatSend r;
             r.length = 5;
             r.channel = 3;
             std::memcpy(r.text, "hello", 5);
             r.ping = -7;
             return r.serialize(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             ChatSend r;
             int32_t end = r.serialize(0, a);
             if (std::string(r.text) != "hello" || r.channel != 3 || r.ping != -7 || r.link.tag != 0)
                 *why = "fields";
             return end;
         }},
        {"chat_send_link",
         [](int, ACTION_OBJECT* a) {
             ChatSend r;
             r.length = 5;
             r.channel = 3;
             std::memcpy(r.text, "hello", 5);
             r.link.tag = 0x1234;
             r.link.a = -5;
             r.link.b = 7;
             r.ping = -7;
             return r.serialize(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             ChatSend r;
             int32_t end = r.serialize(0, a);
             if (r.link.tag != 0x1234 || r.link.a != -5 || r.link.b != 7)
                 *why = "link";
             return end;
         }},
        {"chat_line",
         [](int, ACTION_OBJECT* a) {
             char text[600] = "abc";
             ChatLine r;
             r.length = 3;
             r.kind = 15;
             r.radio[0] = 1;
             r.radio[1] = 2;
             r.sender = 0x42;
             r.text = text;
             return r.serialize(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             char text[600];
             std::memset(text, 'x', sizeof text);
             ChatLine r;
             r.text = text;
             int32_t end = r.serialize(0, a);
             if (std::string(text) != "abc" || r.kind != 15 || r.radio[1] != 2 || r.sender != 0x42)
                 *why = "fields";
             return end;
         }},
        {"chat_event",
         [](int, ACTION_OBJECT* a) {
             ChatEvent r;
             const char* six[6] = {"a", "bc", "", "", "", ""};
             r.build(six);
             r.codeA = -1;
             r.codeB = 20;
             r.kind = 2;
             return r.serialize(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             ChatEvent r;
             int32_t end = r.serialize(0, a);
             if (r.codeA != -1 || r.codeB != 20 || r.kind != 2 || std::string(r.texts[0]) != "a" ||
                 std::string(r.texts[1]) != "bc" || std::string(r.texts[5]) != "")
                 *why = "fields";
             return end;
         }},
        {"who_short",
         [](int, ACTION_OBJECT* a) {
             Chat::Who r;
             r.name = 0x1122334455667788;
             r.v = 5;
             r.rankLevel = 9; // not sent without flag A
             return r.serialize(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             Chat::Who r;
             int32_t end = r.serialize(0, a);
             if (r.v != 5 || r.lastSeen != 0)
                 *why = "fields";
             return end;
         }},
        {"who_seen",
         [](int, ACTION_OBJECT* a) {
             Chat::Who r;
             r.name = 0x1122334455667788;
             r.flagB = 1;
             r.v = 1;
             r.lastSeen = uint32_t(kNow) - 100 * 86400; // 100 days: 90 + 3 months
             return r.serialize(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             Chat::Who r;
             int32_t end = r.serialize(0, a);
             if (r.lastSeen != uint32_t(kNow) - 90 * 86400) // read back as 90 days
                 *why = "last seen " + std::to_string(r.lastSeen);
             return end;
         }},
        {"who_full",
         [](int, ACTION_OBJECT* a) {
             Chat::Who r;
             r.name = 0x0102030405060708;
             r.flagA = 1;
             r.away = 1;
             r.inGame = 1;
             r.rankLevel = 5;
             r.rankKey1 = 3;
             r.rankKey2 = 2;
             r.unit = 0x0102;
             r.values[0] = 7;
             r.values[1] = 9;
             r.missionLeader = 1;
             r.hasPlace = 1;
             r.place.tag = 3;
             r.place.a = 4;
             r.place.b = -4;
             return r.serialize(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             Chat::Who r;
             int32_t end = r.serialize(0, a);
             if (!r.away || r.highCommand || !r.inGame || r.rankKey2 != 2 || r.values[1] != 9 || r.place.b != -4)
                 *why = "fields";
             return end;
         }},
        {"member_inactive",
         [](int, ACTION_OBJECT* a) {
             MissionMember r;
             r.name = 0x55;
             r.bytes[0] = 9; // not sent while inactive
             return r.serialize(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             MissionMember r;
             int32_t end = r.serialize(0, a);
             if (r.x != MissionMember::None || r.y != MissionMember::None)
                 *why = "position";
             return end;
         }},
        {"member_position",
         [](int, ACTION_OBJECT* a) {
             MissionMember r;
             r.name = 0x55;
             r.active = 1;
             r.bytes[0] = 2, r.bytes[1] = 3, r.bytes[2] = 4, r.bytes[3] = 5;
             r.x = 200;
             r.y = -100;
             return r.serialize(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             MissionMember r;
             int32_t end = r.serialize(0, a);
             if (r.x != 200 || r.y != -100 || r.bytes[3] != 5)
                 *why = "fields";
             return end;
         }},
        {"motd",
         [](int, ACTION_OBJECT* a) {
             Motd r;
             r.a = 7;
             r.b = 9;
             r.c = 0x0102030405060708;
             r.text = "hi";
             return r.serialize(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             Motd r;
             int32_t end = r.serialize(0, a);
             if (r.text != "hi" || r.c != 0x0102030405060708)
                 *why = "fields";
             return end;
         }},
        {"squad_invite",
         [](int, ACTION_OBJECT* a) {
             SquadMsg r;
             r.inviter = 5;
             r.rank = 3;
             return r.serialize(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             SquadMsg r;
             int32_t end = r.serialize(0, a);
             if (r.inviter != 5 || r.rank != 3)
                 *why = "fields";
             return end;
         }},
        {"aws_grid",
         [](int, ACTION_OBJECT* a) {
             AwsGrid r;
             r.row = 5;
             r.column = 7;
             r.present = 1;
             r.cells[0][1] = 1;
             r.cells[0][2] = 2;
             return r.serialize(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             AwsGrid r;
             int32_t end = r.serialize(0, a);
             if (r.cells[0][0] != 0 || r.cells[0][1] != 1 || r.cells[0][2] != 2 || r.cells[1][0] != 0)
                 *why = "cells";
             return end;
         }},
        {"hc_command",
         [](int, ACTION_OBJECT* a) {
             HCCommand r;
             r.action = 0x01020304;
             r.country = 9;
             r.branch = 5;
             r.brigade = 0x77;
             r.officer = 0x1111;
             r.origin.tag = 1;
             r.origin.a = 2;
             r.origin.b = 3;
             return r.serialize(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             HCCommand r;
             int32_t end = r.serialize(0, a);
             if (r.action != 0x01020304 || r.country != 9 || r.branch != 5 || r.officer != 0x1111 || r.sponsor != 0 ||
                 r.origin.b != 3)
                 *why = "fields";
             return end;
         }},
        {"hold_fall",
         [](int, ACTION_OBJECT* a) {
             HoldFallReport r;
             r.reporter = 0x99;
             r.place.tag = 0x10;
             r.place.a = 1;
             r.place.b = 2;
             r.kind = 4;
             r.seconds = 300;
             for (int i = 0; i < 5; ++i)
                 r.values[i] = uint8_t(i + 1);
             return r.serialize(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             HoldFallReport r;
             int32_t end = r.serialize(0, a);
             if (r.seconds != 300 || r.values[4] != 5)
                 *why = "fields";
             return end;
         }},
        {"sto_position",
         [](int, ACTION_OBJECT* a) {
             double p[3] = {1.5, -2.25, 3.0};
             return stoPackPosition(1, a, p);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             double p[3] = {};
             int32_t end = stoPackPosition(0, a, p);
             if (p[0] != 1.5 || p[1] != -2.25 || p[2] != 3.0)
                 *why = "position";
             return end;
         }},
        {"sto_vector",
         [](int, ACTION_OBJECT* a) {
             float v[3] = {0.5f, -1.0f, 8.0f};
             return stoPackVector3(1, a, v);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             float v[3] = {};
             int32_t end = stoPackVector3(0, a, v);
             if (v[0] != 0.5f || v[1] != -1.0f || v[2] != 8.0f)
                 *why = "vector";
             return end;
         }},
        {"mission_invite",
         [](int, ACTION_OBJECT* a) {
             MissionInvite r;
             r.value = 0xDEADBEEF;
             r.a = 3;
             r.b = 12;
             r.unit = 0x0BAD;
             r.c = 1;
             r.d = 2;
             r.flag = 1;
             return r.serialize(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             MissionInvite r;
             int32_t end = r.serialize(0, a);
             if (r.b != 12 || r.d != 2 || !r.flag)
                 *why = "fields";
             return end;
         }},
    };
}

std::string hex(const std::vector<uint8_t>& bytes)
{
    std::string s;
    char two[3];
    for (uint8_t b : bytes) {
        snprintf(two, sizeof two, "%02x", b);
        s += two;
    }
    return s;
}

TEST(ChatRecords, PackToTheWritersBitsAndUnpackItsVectors)
{
    nurlClockSeconds = kNow;
    ASSERT_FALSE(vectors().empty());
    for (const Row& r : rows()) {
        auto found = vectors().find(r.name);
        ASSERT_NE(found, vectors().end()) << r.name;
        const Vector& theirs = found->second;
        Vector ours = packWith([&](ACTION_OBJECT* a) { return r.packOurs(1, a); });
        EXPECT_EQ(ours.bits, theirs.bits) << r.name;
        EXPECT_EQ(hex(ours.bytes), hex(theirs.bytes)) << r.name;
        std::string why;
        EXPECT_EQ(unpackWith(theirs, [&](ACTION_OBJECT* a) { return r.unpackAndCheck(a, &why); }), theirs.bits)
            << r.name;
        EXPECT_EQ(why, "") << r.name;
        // One byte short: refused, nothing read past the payload.
        if (theirs.bits > 8) {
            std::string ignored;
            EXPECT_LT(unpackWith(theirs, [&](ACTION_OBJECT* a) { return r.unpackAndCheck(a, &ignored); }, 1), 0)
                << r.name;
        }
    }
}

TEST(ChatRecords, LengthsAreCutAndTextsTerminated)
{
    // A chat text length of 1023 is read as 599; the text is terminated by the reader.
    std::vector<uint8_t> bytes(700, 'x');
    bytes[0] = 0xFF;
    bytes[1] = 0xC0; // length 1023 in 10 bits, then the channel from here on
    ChatSend send;
    {
        NurlBitRegion bound(bytes.data(), int64_t(bytes.size()) * 8);
        ACTION_OBJECT a{};
        a.buffer = bytes.data();
        a.size = int32_t(bytes.size());
        EXPECT_GT(send.serialize(0, &a), 0);
    }
    EXPECT_EQ(send.length, 599u);
    EXPECT_EQ(std::strlen(send.text), 599u);

    ChatLine line; // no buffer: refused before anything is read
    ACTION_OBJECT a{};
    a.buffer = bytes.data();
    EXPECT_EQ(line.serialize(0, &a), -22);

    // A ChatEvent block longer than 602 bytes, or than the payload, is refused.
    for (uint16_t length : {uint16_t(603), uint16_t(200)}) {
        std::vector<uint8_t> event = {0x00, 0x10, 0x14, uint8_t(length >> 8), uint8_t(length), 0x02, 'a', 0};
        NurlBitRegion bound(event.data(), int64_t(event.size()) * 8);
        ACTION_OBJECT e{};
        e.buffer = event.data();
        e.size = int32_t(event.size());
        ChatEvent r;
        EXPECT_EQ(r.serialize(0, &e), -22) << length;
        EXPECT_STREQ(r.texts[0], "");
    }
    // A block without its final NUL is terminated by the reader.
    std::vector<uint8_t> event = {0x00, 0x10, 0x14, 0x00, 0x03, 0x02, 'a', 'b', 'c'};
    NurlBitRegion bound(event.data(), int64_t(event.size()) * 8);
    ACTION_OBJECT e{};
    e.buffer = event.data();
    e.size = int32_t(event.size());
    ChatEvent r;
    EXPECT_EQ(r.serialize(0, &e), 72);
    EXPECT_STREQ(r.texts[0], "ab");
    EXPECT_STREQ(r.texts[5], "");
}

TEST(ChatRecords, SquadCreationKeepsFourMembers)
{
    SquadRequest sent;
    sent.type = 1;
    sent.value = 0xABC;
    sent.text = "Squad";
    for (uint64_t i = 1; i <= 6; ++i)
        sent.members.push_back(i);
    Vector v = packWith([&](ACTION_OBJECT* a) { return sent.serialize(1, a); });
    EXPECT_EQ(v.bits, 8 + 64 + 16 + 40 + 8 + 6 * 64); // a text of up to 400 bytes: 16-bit length
    SquadRequest got;
    EXPECT_EQ(unpackWith(v, [&](ACTION_OBJECT* a) { return got.serialize(0, a); }), v.bits);
    EXPECT_EQ(got.members, (std::vector<uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(got.text, "Squad");
}

TEST(ChatRecords, TimeSpanTexts)
{
    struct Row {
        uint32_t seconds;
        const char* text;
    } rows[] = {{0, "moments"},        {1, "1 second"},      {59, "59 seconds"},   {60, "1 minute"},
                {61, "01m01"},         {120, "2 minutes"},   {3600, "1 hour"},     {7200, "2 hours"},
                {3661, "01h01m01"},    {3660, "01h01m00"},   {86400, "1 day"},     {90000, "1 day 1 hour"},
                {93780, "1 day 2 hours"}, {172800, "2 days"}, {200000, "2 days"}};
    for (const Row& r : rows)
        EXPECT_STREQ(chatFormatTimeSpan(r.seconds), r.text) << r.seconds;
    const char* first = chatFormatTimeSpan(1);
    const char* second = chatFormatTimeSpan(2);
    EXPECT_STREQ(first, "1 second"); // two buffers: the previous result stays
    EXPECT_STREQ(second, "2 seconds");
}

} // namespace
