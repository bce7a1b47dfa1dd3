// Lobby records against the vectors of an independent writer (tests/peers/wire.py): each packs
// to the writer's exact bits and unpacks what the writer made; short input is refused.
#include "net/lobbyrec.h"
#include "net/missionrec.h"
#include "net/spawnrec.h"
#include "net/vehrec.h"
#include "net/vehstate.h"
#include "net/vy7client.h" // the client names these records; the kinds must agree
#include "wirevectors.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Times in these records are judged against one fixed clock. The vector test puts this value in
// nurlClockSeconds before it runs a row, and the rows state times as offsets from it. Since the
// clock never moves during the run, a permissionTime of kNow + 60 that was packed or written as a
// vector reads back as exactly kNow + 60.
constexpr int32_t kNow = 1000000000;

// These values must agree with the ones in the writer's vectors and in sameSummary, so a change
// here needs the same change there. Only the id varies, which lets a row tell one summary from its
// neighbour.
void fillSummary(PersonaSummary& s, uint32_t id)
{
    s.personaId = id;
    s.lockedThrough = 3600;
    s.brigade = 0x0102;
    s.lastUsed = 86400;
    s.country = 17;
    s.branch = 2;
    s.rank = 9;
    s.rankPercent = 45;
    s.availability = 3;
}

// Compares all nine fields that fillSummary sets, so a field that is shifted or dropped on the
// wire fails the row.
bool sameSummary(const PersonaSummary& s, uint32_t id)
{
    return s.personaId == id && s.lockedThrough == 3600 && s.brigade == 0x0102 && s.lastUsed == 86400 &&
           s.country == 17 && s.branch == 2 && s.rank == 9 && s.rankPercent == 45 && s.availability == 3;
}

// With id 0 the other fields keep their defaults, because a mission with id 0 goes out as its
// 32-bit id alone.
void fillActive(ActiveMission& m, uint32_t id)
{
    m.missionId = id;
    if (id) {
        m.second = 0xCAFE;
        m.country = 9;
        m.branch = 1;
        m.brigade = 0x0203;
    }
}

bool sameActive(const ActiveMission& m, uint32_t id)
{
    // The zeros come from the fresh record, not from the wire: unpacking id 0 leaves the other
    // words as they were. This branch therefore holds only for a record that was just constructed.
    if (!id)
        return m.missionId == 0 && m.second == 0 && m.brigade == 0;
    return m.missionId == id && m.second == 0xCAFE && m.country == 9 && m.branch == 1 && m.brigade == 0x0203;
}

void fillPermissions(PermissionRecord& p)
{
    // One bit is set in each 32-bit half, bit 62 and bit 9, so a lost or swapped half changes the
    // mask.
    p.mask = 0x4000000000000200ull;
    // Four different caps, so bytes that arrive in the wrong order are noticed.
    const uint8_t caps[4] = {10, 11, 12, 5};
    std::memcpy(p.rankCaps, caps, 4);
}

bool samePermissions(const PermissionRecord& p)
{
    return p.mask == 0x4000000000000200ull && p.rankCaps[0] == 10 && p.rankCaps[1] == 11 && p.rankCaps[2] == 12 &&
           p.rankCaps[3] == 5;
}

// flag2 is left at its default, and sameBrigade expects it to be 0. The officer count is a
// parameter because it also decides how many officer names a brigade detail carries.
void fillBrigade(BrigadeSummary& b, uint16_t officers)
{
    b.unitID = 0x0321;
    b.flag1 = 1;
    b.populationRank = 33;
    b.missions = 7;
    b.officers = officers;
    b.mobileSpawns = 3;
    b.objective.tag = 0x0A0B;
    // The pair tests sign and width: -2 must come back negative, and 300 does not fit in one byte.
    b.objective.a = -2;
    b.objective.b = 300;
}

bool sameBrigade(const BrigadeSummary& b, uint16_t officers)
{
    return b.unitID == 0x0321 && b.flag1 == 1 && b.flag2 == 0 && b.populationRank == 33 && b.missions == 7 &&
           b.officers == officers && b.mobileSpawns == 3 && b.objective.tag == 0x0A0B && b.objective.a == -2 &&
           b.objective.b == 300;
}

// mobileSpawn and target are left unset on purpose for sameMission, which expects both to read as
// zero next to set neighbours. The id varies so that a row can pick out one entry of a long list.
void fillMission(MissionSummary& m, uint32_t id)
{
    m.missionId = id;
    m.squadId = 77;
    m.current = 1;
    m.open = 1;
    m.canMobileSpawn = 1;
    m.type = 2;
    m.subtype = -3;
    m.population = 9;
    // The order is a, b, tag: sameMission expects a 1, b -1 and tag 0x0102.
    m.origin = {1, -1, 0x0102, 0};
    m.brigade = 0x0321;
    m.missionValue = 11;
    m.missionBytes[0] = 1;
    m.missionBytes[1] = 2;
    m.missionBytes[2] = 3;
    m.poster = 0x5555;
}

bool sameMission(const MissionSummary& m, uint32_t id)
{
    return m.missionId == id && m.squadId == 77 && m.current == 1 && m.mobileSpawn == 0 && m.open == 1 &&
           m.canMobileSpawn == 1 && m.type == 2 && m.subtype == -3 && m.population == 9 && m.origin.tag == 0x0102 &&
           m.origin.a == 1 && m.origin.b == -1 && m.target.tag == 0 && m.brigade == 0x0321 && m.missionValue == 11 &&
           m.missionBytes[2] == 3 && m.poster == 0x5555;
}

// unitID is the same 0x0321 that fillBrigade sets, so a detail can go through both functions in
// either order.
void fillUnit(HCUnit& u)
{
    u.unitID = 0x0321;
    u.parentID = 0x0020;
    u.type = 1;
    u.country = 1;
    u.branch = 2;
    u.handle = 0x1111;
    u.movementType = 5;
    u.unitClass = 19;
    u.ownerRank = 7;
    u.owner = 0x2222;
    std::strcpy(u.name, "1st Armd");
    std::strcpy(u.shortName, "Ironsides");
}

// One row is one vector, looked up by name. packOurs and unpackAndCheck both return the position
// where the record ended, in bits, and the test compares that with the vector's length. An empty
// packOurs skips the packing half.
struct Row {
    const char* name;
    // Fills the record like the writer and packs it; empty where our packer never makes the
    // vector (counts past the record's room).
    std::function<int32_t(ACTION_OBJECT*)> packOurs;
    // Unpacks into a fresh record; why names the first field that differs.
    std::function<int32_t(ACTION_OBJECT*, std::string* why)> unpackAndCheck;
};

// Needs a std::string pointer called why in scope. A failed condition stores its own text and the
// code runs on, so the row still returns its end position. When several conditions fail, the text
// of the last one stands.
#define CHECK(cond)                                                                                                    \
    if (!(cond))                                                                                                       \
    *why = #cond

// Building the table packs nothing; the lambdas run when the test calls them. Each lambda makes
// its own record, so no row sees values left by another, or by its own packing half.
std::vector<Row> rows()
{
    return {
        {"persona_list",
         [](ACTION_OBJECT* a) {
             PersonaList r;
             r.status = 1;
             r.personaCount = 2;
             r.handle = 0x7777;
             fillSummary(r.personas[0], 100);
             fillSummary(r.personas[1], 101);
             r.sideLocked = 6;
             fillActive(r.activeMission, 0x10);
             fillPermissions(r.permissions);
             r.permissionTime = kNow + 60;
             // The first argument picks the direction: 1 writes the record into the action
             // object's buffer, 0 reads it from there. The result is the end position in bits, or
             // a negative number when the record is refused.
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             PersonaList r;
             int32_t end = r.pack(0, a);
             CHECK(r.status == 1 && r.personaCount == 2 && r.handle == 0x7777 && r.sideLocked == 6);
             CHECK(sameSummary(r.personas[0], 100) && sameSummary(r.personas[1], 101));
             CHECK(sameActive(r.activeMission, 0x10) && samePermissions(r.permissions));
             // kNow is signed and permissionTime is compared as unsigned, hence the cast.
             CHECK(r.permissionTime == uint32_t(kNow + 60));
             return end;
         }},
        {"persona_list_over", nullptr,
         [](ACTION_OBJECT* a, std::string* why) {
             PersonaList r;
             int32_t end = r.pack(0, a);
             // Slot 11 is the last of twelve, so a count of 12 means the list was filled and then
             // capped. The returned end must still equal the vector's full length, so the reader
             // has to step over the summaries it cannot keep.
             CHECK(r.personaCount == 12 && sameSummary(r.personas[11], 211) && r.sideLocked == 1);
             CHECK(sameActive(r.activeMission, 0) && samePermissions(r.permissions) && r.permissionTime == 0);
             return end;
         }},
        {"persona_select_kind1",
         [](ACTION_OBJECT* a) {
             PersonaSelect r;
             r.kind = 1;
             r.personaId = 100;
             r.country = 17;
             r.branch = 2;
             r.rank = 9;
             r.rankPercent = 0x1234;
             r.victoryPoints = 777;
             fillPermissions(r.permissions); // not carried by kind 1
             r.permissionTime = kNow + 60;
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             PersonaSelect r;
             int32_t end = r.pack(0, a);
             CHECK(r.kind == 1 && r.personaId == 100 && r.country == 17 && r.branch == 2 && r.rank == 9);
             // The mask is 0 because the fresh record was never given permissions: a kind 1 reply
             // leaves them alone.
             CHECK(r.rankPercent == 0x1234 && r.victoryPoints == 777 && r.permissions.mask == 0);
             return end;
         }},
        {"persona_select_kind2",
         [](ACTION_OBJECT* a) {
             PersonaSelect r;
             r.kind = 2;
             r.personaId = 100;
             r.country = 17;
             r.branch = 2;
             r.rank = 9;
             r.rankPercent = 0x1234;
             r.victoryPoints = 777;
             fillPermissions(r.permissions);
             r.permissionTime = kNow + 60;
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             PersonaSelect r;
             int32_t end = r.pack(0, a);
             // The same fields as kind 1, but here the permissions and their time do arrive.
             CHECK(r.kind == 2 && samePermissions(r.permissions) && r.permissionTime == uint32_t(kNow + 60));
             return end;
         }},
        {"player_list_request",
         [](ACTION_OBJECT* a) {
             PlayerMetaDataCollection r{PlayerMetaDataCollection::NoEntries{}}; // as the client asks
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             PlayerMetaDataCollection r;
             int32_t end = r.pack(0, a);
             CHECK(r.empty == 0 && r.count == 0 && r.complete == 0);
             return end;
         }},
        {"player_list_empty",
         [](ACTION_OBJECT* a) {
             PlayerMetaDataCollection r;
             // This flag comes back as 0 below: once empty is set, the receiver sees neither it
             // nor the count.
             r.singleEntry = 1;
             r.empty = 1;
             r.count = 3; // not carried
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             PlayerMetaDataCollection r;
             // Junk values set first, so the check proves that reading an empty reply clears start
             // and count instead of leaving them.
             r.start = 9;
             r.count = 9;
             int32_t end = r.pack(0, a);
             // complete reads as 1 although the sender never set it: the reader treats an empty
             // reply as the end of the list.
             CHECK(r.singleEntry == 0 && r.start == 0 && r.count == 0 && r.complete == 1);
             return end;
         }},
        {"player_list_two",
         [](ACTION_OBJECT* a) {
             PlayerMetaDataCollection r;
             r.singleEntry = 1;
             r.complete = 1;
             // start is only carried along. The entries themselves are stored from index 0, both
             // when packing and after unpacking.
             r.start = 5;
             r.count = 2;
             r.entries[0].playerId = 42;
             r.entries[0].name = 0xABCDEF;
             r.entries[1].playerId = 43;
             r.entries[1].name = 0x123;
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             PlayerMetaDataCollection r{PlayerMetaDataCollection::NoEntries{}}; // as the receiver reads
             int32_t end = r.pack(0, a);
             // The record began without entries, so a size of 2 shows that the reader made room
             // for what the block brought.
             CHECK(r.singleEntry == 1 && r.complete == 1 && r.start == 5 && r.count == 2 && r.entries.size() == 2);
             CHECK(r.entries[0].playerId == 42 && r.entries[0].name == 0xABCDEF && r.entries[1].name == 0x123);
             return end;
         }},
        {"brigade_list_request",
         [](ACTION_OBJECT* a) {
             BrigadeSummaryCollection r{BrigadeSummaryCollection::NoEntries{}}; // as the client asks
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             BrigadeSummaryCollection r;
             int32_t end = r.pack(0, a);
             CHECK(r.empty == 0 && r.lastBlock == 0 && r.count == 0);
             return end;
         }},
        {"brigade_list_empty",
         [](ACTION_OBJECT* a) {
             BrigadeSummaryCollection r;
             r.empty = 1;
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             BrigadeSummaryCollection r;
             r.count = 5;
             int32_t end = r.pack(0, a);
             // lastBlock is 1 though the sender left it unset, the same rule as for an empty
             // player list. The count of 5 set above must be gone.
             CHECK(r.lastBlock == 1 && r.count == 0 && r.start == 0);
             return end;
         }},
        {"brigade_list_one",
         [](ACTION_OBJECT* a) {
             BrigadeSummaryCollection r;
             r.lastBlock = 1;
             r.start = 4;
             r.count = 1;
             fillBrigade(r.entries[0], 2);
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             BrigadeSummaryCollection r{BrigadeSummaryCollection::NoEntries{}}; // as the receiver reads
             int32_t end = r.pack(0, a);
             CHECK(r.lastBlock == 1 && r.start == 4 && r.count == 1 && r.entries.size() == 1 &&
                   sameBrigade(r.entries[0], 2));
             return end;
         }},
        {"brigade_select_kind4",
         [](ACTION_OBJECT* a) {
             BrigadeSelection r;
             r.kind = 4;
             fillUnit(*r.detail); // only the unit id goes
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             BrigadeSelection r;
             int32_t end = r.pack(0, a);
             CHECK(r.kind == 4 && r.detail->unitID == 0x0321 && r.detail->parent == 0);
             return end;
         }},
        {"brigade_select_query",
         [](ACTION_OBJECT* a) {
             BrigadeSelection r;
             r.kind = BrigadeSelection::Query;
             fillUnit(*r.detail);
             // The 2 is the officer count, so two officer names with their ranks go out.
             fillBrigade(*r.detail, 2);
             std::strcpy(r.detail->motd, "Hold the line");
             std::strcpy(r.detail->motto, "Forward");
             r.detail->officerNames[0] = 0x3333;
             r.detail->officerRanks[0] = 4;
             r.detail->officerNames[1] = 0x4444;
             r.detail->officerRanks[1] = 6;
             r.detail->officerNames[2] = 0x9999; // past the officer count: not carried
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             BrigadeSelection r;
             int32_t end = r.pack(0, a);
             const BrigadeDetail& d = *r.detail;
             // Query was packed and 1 is expected, so that is its number on the wire.
             CHECK(r.kind == 1 && sameBrigade(d, 2) && d.parentID == 0x0020 && d.type == 1 && d.country == 1);
             CHECK(d.branch == 2 && d.handle == 0x1111 && d.movementType == 5 && d.unitClass == 19 && d.ownerRank == 7);
             CHECK(d.owner == 0x2222 && std::string(d.name) == "1st Armd" && std::string(d.shortName) == "Ironsides");
             CHECK(std::string(d.motd) == "Hold the line" && std::string(d.motto) == "Forward");
             // Index 1 is the last officer within the count of 2. Index 2 stays 0, although the
             // sender had 0x9999 there.
             CHECK(d.officerNames[1] == 0x4444 && d.officerRanks[1] == 6 && d.officerNames[2] == 0);
             return end;
         }},
        {"mission_list_full",
         [](ACTION_OBJECT* a) {
             MissionListRecord r;
             r.missionCount = 1;
             fillMission(r.missions[0], 500);
             r.second = 1;
             r.canPostMission = 1;
             fillActive(r.activeMission, 500);
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             MissionListRecord r;
             int32_t end = r.pack(0, a);
             CHECK(r.kind == 0 && r.missionCount == 1 && sameMission(r.missions[0], 500));
             // replace was never set by the sender and must arrive as 0, in contrast to the quick
             // list below.
             CHECK(r.replace == 0 && r.second == 1 && r.canPostMission == 1 && sameActive(r.activeMission, 500));
             return end;
         }},
        {"mission_list_quick",
         [](ACTION_OBJECT* a) {
             MissionListRecord r;
             r.kind = 3;
             r.missionCount = 4; // not carried by the quick list
             r.canPostMission = 1;
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             MissionListRecord r;
             int32_t end = r.pack(0, a);
             // The sender set neither replace nor second; for kind 3 the reader reports both as 1.
             // The count of 4 comes back as 0.
             CHECK(r.kind == 3 && r.replace == 1 && r.second == 1 && r.missionCount == 0 && r.canPostMission == 1);
             return end;
         }},
        {"mission_list_over", nullptr,
         [](ACTION_OBJECT* a, std::string* why) {
             MissionListRecord r;
             int32_t end = r.pack(0, a);
             // Slot 37 is the last of 38. As with the long persona list, the end position has to
             // cover the entries that were dropped.
             CHECK(r.missionCount == 38 && sameMission(r.missions[37], 1037) && r.replace == 1 && r.second == 0);
             return end;
         }},
    };
}

TEST(LobbyRecords, PackToTheWritersBitsAndUnpackItsVectors)
{
    // Must come before the rows run, since packing and unpacking both work out times from this
    // clock.
    nurlClockSeconds = kNow;
    for (const Row& r : rows()) {
        auto found = wirevec::all().find(r.name);
        // ASSERT rather than EXPECT: a missing vector has to stop the test here, because the next
        // line reads through the iterator.
        ASSERT_NE(found, wirevec::all().end()) << r.name;
        const wirevec::Vector& theirs = found->second;
        if (r.packOurs) {
            wirevec::Vector ours = wirevec::pack(r.packOurs);
            // Length and bytes are compared separately because the last byte may be partly used:
            // 17 bits and 24 bits both take three bytes.
            EXPECT_EQ(ours.bits, theirs.bits) << r.name;
            EXPECT_EQ(wirevec::hex(ours.bytes), wirevec::hex(theirs.bytes)) << r.name;
        }
        std::string why;
        // Reading must end on the vector's very last bit. A reader that skips or invents a field
        // fails here even if the fields it checks look right.
        EXPECT_EQ(wirevec::unpack(theirs, [&](ACTION_OBJECT* a) { return r.unpackAndCheck(a, &why); }), theirs.bits)
            << r.name;
        EXPECT_EQ(why, "") << r.name;
        // One byte short: refused, nothing read past the payload.
        if (theirs.bits > 8) {
            // A cut record may fail its field checks too, so their text is thrown away and only
            // the negative result counts.
            std::string ignored;
            EXPECT_LT(wirevec::unpack(theirs, [&](ACTION_OBJECT* a) { return r.unpackAndCheck(a, &ignored); }, 1), 0)
                << r.name;
        }
    }
}

TEST(LobbyRecords, EdgeWidths)
{
    // An active mission with id 0 is 32 bits and keeps the other words.
    ActiveMission m;
    // Set beforehand to show two things: the packer does not send it, and the reader does not
    // touch it.
    m.second = 5;
    EXPECT_EQ(wirevec::pack([&](ACTION_OBJECT* a) { return m.pack(1, a); }).bits, 32);
    // Four zero bytes are the whole record here: a mission id of 0 and nothing after it.
    std::vector<uint8_t> zero(4, 0);
    NurlBitRegion bound(zero.data(), 32);
    ACTION_OBJECT a{};
    a.buffer = zero.data();
    a.size = 4;
    EXPECT_EQ(m.pack(0, &a), 32);
    // Still 5, so a caller who reuses a record must look at missionId before trusting the other
    // words.
    EXPECT_EQ(m.second, 5u);

    // A persona list packs at most its twelve summaries whatever its count says.
    PersonaList list;
    list.personaCount = 30;
    wirevec::Vector v = wirevec::pack([&](ACTION_OBJECT* a) { return list.pack(1, a); });
    // The low seven bits of the first byte hold the count, which must be 12 and not 30. The size
    // test turns a refused pack into a plain mismatch instead of a read from an empty vector.
    EXPECT_EQ(v.bytes.size() > 1 ? (v.bytes[0] & 0x7F) : 0, 12);

    // A list packs no more entries than it holds, whatever its count says: a bare one only
    // its header; a read block keeps as many entries as it came with.
    PlayerMetaDataCollection players{PlayerMetaDataCollection::NoEntries{}};
    players.count = 3;
    // The count of 3 adds nothing: 17 bits is also the length of an all-zero request.
    EXPECT_EQ(wirevec::pack([&](ACTION_OBJECT* a) { return players.pack(1, a); }).bits, 17);
    EXPECT_TRUE(players.entries.empty());
    BrigadeSummaryCollection units{BrigadeSummaryCollection::NoEntries{}};
    units.count = 3;
    EXPECT_EQ(wirevec::pack([&](ACTION_OBJECT* a) { return units.pack(1, a); }).bits, 16);
    EXPECT_TRUE(units.entries.empty());

    // A selection without its detail is refused.
    BrigadeSelection sel;
    // A new selection comes with a detail, as the rows above rely on, so it has to be removed by
    // hand.
    sel.detail.reset();
    EXPECT_EQ(wirevec::pack([&](ACTION_OBJECT* a) { return sel.pack(1, a); }).bits, -22);
}

// The send codecs pack the record the action object carries; without one they refuse.
TEST(LobbyRecords, SendCodecsPackTheUserData)
{
    PlayerMetaDataCollection request; // all zero: 17 bits
    wirevec::Vector v = wirevec::pack([&](ACTION_OBJECT* a) {
        // The codec takes only the action object, so the record travels in userData and has to
        // stay alive until the call returns.
        a->userData = &request;
        return playerMetaDataCollectionPack(a);
    });
    EXPECT_EQ(v.bits, 17);
    BrigadeSummaryCollection brigades; // all zero: 16 bits
    EXPECT_EQ(wirevec::pack([&](ACTION_OBJECT* a) {
                  a->userData = &brigades;
                  return brigadeSummaryCollectionPack(a);
              }).bits,
              16);
    EXPECT_EQ(wirevec::pack([](ACTION_OBJECT* a) { return personaListPack(a); }).bits, -22);
    EXPECT_EQ(wirevec::pack([](ACTION_OBJECT* a) { return missionListPack(a); }).bits, -22);
}

} // namespace
