// Mission records against the vectors of an independent writer (tests/peers/wire.py): each packs
// to the writer's exact bits and unpacks what the writer made; short input is refused.
#include "net/missionrec.h"
#include "wirevectors.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The clock for both tests, which load it into nurlClockSeconds before they pack or read anything.
// Most rows that carry a time get back what was sent, such as kNow + 60, but a launch time goes
// out as the seconds left plus one, so kNow + 30 comes back as kNow + 31.
constexpr int32_t kNow = 1000000000;

// The arguments follow the order type, klass, category, country, so vt(7, 2, 1, 3) is type 7 of
// klass 2, category 1 and country 3.
VehicleTypeBytes vt(uint8_t t, uint8_t c, uint8_t k, uint8_t n)
{
    VehicleTypeBytes v;
    v.type = t;
    v.klass = c;
    v.category = k;
    v.country = n;
    return v;
}

// Compares four raw bytes, which covers the four fields only while each is one byte wide and they
// open the struct.
bool same(const VehicleTypeBytes& a, const VehicleTypeBytes& b) { return std::memcmp(&a, &b, 4) == 0; }

// name finds the vector; both functions return the end position in bits, which the test compares
// with the vector's length. The reading half reports wrong fields through why, not through its
// result.
struct Row {
    const char* name;
    std::function<int32_t(ACTION_OBJECT*)> packOurs; // empty where our packer never makes the vector
    std::function<int32_t(ACTION_OBJECT*, std::string* why)> unpackAndCheck;
};

// Works in any function with a std::string pointer named why, so checkResults can share it with
// the rows. It does not return on failure; a later failed condition replaces the text of an
// earlier one.
#define CHECK(cond)                                                                                                    \
    if (!(cond))                                                                                                       \
    *why = #cond

void fillMission(MissionSummary& m)
{
    m.missionId = 500;
    m.squadId = 77;
    m.current = 1;
    m.open = 1;
    m.canMobileSpawn = 1;
    m.type = 2;
    m.subtype = -3;
    m.population = 9;
    // Given as a, b, tag. target is not set at all.
    m.origin = {1, -1, 0x0102, 0};
    m.brigade = 0x0321;
    m.missionValue = 11;
    m.missionBytes[0] = 1;
    m.missionBytes[1] = 2;
    m.missionBytes[2] = 3;
    m.poster = 0x5555;
}

// Sets the part shared by both results vectors. Hits, kills and killedby are left to the row,
// because the vectors differ there, and promoted stays at its default of 0.
void fillResults(MissionResults& r)
{
    r.handle = 0x7777;
    r.missionid = 500;
    r.elapsedtime = 3600;
    r.missionsuccess = 1;
    r.missioninvalid = 1;
    r.value2 = 2;
    r.rtbcode = 5;
    r.rtbfac = {1, 1, 0x0A0A, 0};
    r.reservedweapon.id = 4242;
    r.reservedweapon.second = 17;
    r.rank = 8;
    r.numcapevents = 3;
    r.mobilespawnees = 1;
    r.aishit = 2;
    r.bridgeshit = 3;
    r.bridgesrepaired = 4;
    r.airepairs = 5;
    r.ppokills = 6;
    r.factorieshit = 0xBEEF;
    r.firebaseshit = 7;
    r.value1 = 1;
    // All twenty low bits are set, so a field read or written too narrow loses some of them.
    r.pointsscored = 0xFFFFF;
    r.pointsaccumulated = 100;
    r.pointsnextrank = 200;
    r.nextrank = 9;
    r.resupplies = 10;
    r.scoredresupplies = 11;
    r.numcapassists = 12;
    r.guardingkills = 13;
    r.capperkills = 14;
    r.guardingpoints = 555;
    r.bytesA[0] = 1;
    r.bytesA[1] = 2;
    r.time = kNow + 60;
    r.valueA = 77;
    r.victorypoints = 88;
    // Eight different bytes, so swapped halves or a wrong byte order cannot go unnoticed.
    r.value64 = 0x0102030405060708;
    const uint8_t last[4] = {9, 8, 7, 6};
    std::memcpy(r.bytesB, last, 4);
}

// Checks what fillResults set, for the normal and the overlong vector alike. Each caller adds its
// own checks on hits and killedby.
void checkResults(const MissionResults& r, std::string* why)
{
    CHECK(r.handle == 0x7777 && r.missionid == 500 && r.elapsedtime == 3600 && r.missionsuccess == 1);
    CHECK(r.promoted == 0 && r.missioninvalid == 1 && r.value2 == 2 && r.rtbcode == 5 && r.rtbfac.tag == 0x0A0A);
    // Only id and second were filled in, so the tag inside reservedweapon has to read as 0.
    CHECK(r.reservedweapon.id == 4242 && r.reservedweapon.tagged.tag == 0 && r.reservedweapon.second == 17);
    CHECK(r.rank == 8 && r.numcapevents == 3 && r.mobilespawnees == 1 && r.ppokills == 6 && r.factorieshit == 0xBEEF);
    CHECK(r.firebaseshit == 7 && r.value1 == 1 && r.pointsscored == 0xFFFFF && r.pointsnextrank == 200);
    CHECK(r.nextrank == 9 && r.scoredresupplies == 11 && r.capperkills == 14 && r.guardingpoints == 555);
    CHECK(r.bytesA[1] == 2 && r.time == uint32_t(kNow + 60) && r.valueA == 77 && r.victorypoints == 88);
    CHECK(r.value64 == 0x0102030405060708 && r.bytesB[0] == 9 && r.bytesB[3] == 6);
}

std::vector<Row> rows()
{
    return {
        {"mission_post_req",
         [](ACTION_OBJECT* a) {
             MissionPostRequest r;
             r.origin = {3, 4, 0x0102, 0};
             // Counts the characters of "Take!" without the closing zero.
             r.descriptionLength = 5;
             std::strcpy(r.description, "Take!");
             r.type = -2;
             r.subtype = 3;
             r.squadId = 88;
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             MissionPostRequest r;
             int32_t end = r.pack(0, a);
             CHECK(r.origin.tag == 0x0102 && r.origin.b == 4 && r.target.tag == 0 && r.descriptionLength == 5);
             CHECK(std::string(r.description) == "Take!" && r.type == -2 && r.subtype == 3 && r.squadId == 88);
             return end;
         }},
        {"mission_post_reply",
         [](ACTION_OBJECT* a) {
             // In order: posted, missionId, reasonCode. The first and last are negative to prove
             // that the sign survives.
             MissionPostReply r{-1, 500, -5};
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             MissionPostReply r;
             int32_t end = r.pack(0, a);
             CHECK(r.posted == -1 && r.missionId == 500 && r.reasonCode == -5);
             return end;
         }},
        {"weapon_list_req",
         [](ACTION_OBJECT* a) {
             WeaponListRequest r;
             r.place = {-1, 1, 0x0707, 0};
             r.first = 1;
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             WeaponListRequest r;
             int32_t end = r.pack(0, a);
             CHECK(r.place.tag == 0x0707 && r.place.a == -1 && r.first == 1 && r.second == 0);
             return end;
         }},
        {"room_list",
         [](ACTION_OBJECT* a) {
             MissionRoomList r;
             r.count = 2;
             // In order: kind, callsign, weapon, serial, flags, rank.
             r.entries[0] = {1, 0xAAAA, vt(7, 2, 1, 3), 12345, 0b10011, 4};
             r.entries[1] = {2, 0xBBBB, vt(0, 2, 1, 3), 999, 0, 6}; // no type: the serial stays home
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             MissionRoomList r;
             // Put there first to show that the reader sets the serial to 0 for an entry whose
             // weapon type is 0, and does not just leave it.
             r.entries[1].serial = 77;
             int32_t end = r.pack(0, a);
             CHECK(r.count == 2 && r.entries[0].kind == 1 && r.entries[0].flags == 0b10011);
             CHECK(r.entries[0].callsign == 0xAAAA && same(r.entries[0].weapon, vt(7, 2, 1, 3)));
             CHECK(r.entries[0].serial == 12345 && r.entries[0].rank == 4);
             CHECK(r.entries[1].serial == 0 && r.entries[1].rank == 6 && same(r.entries[1].weapon, vt(0, 2, 1, 3)));
             return end;
         }},
        {"room_list_80",
         [](ACTION_OBJECT* a) {
             MissionRoomList r;
             // The count claims 80, but only 63 entries are filled. The reader must report 63,
             // with entry 62 last: callsign 1000 + 62 = 1062 and serial 62.
             r.count = 80;
             for (uint32_t i = 0; i < 63; ++i)
                 r.entries[i] = {1, 1000 + i, vt(1, 0, 0, 0), i, 1, 2};
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             MissionRoomList r;
             int32_t end = r.pack(0, a);
             CHECK(r.count == 63 && r.entries[62].callsign == 1062 && r.entries[62].serial == 62);
             return end;
         }},
        {"launch_update",
         [](ACTION_OBJECT* a) {
             // In order: missionId, launchTime, state, mobileSpawn. A launch 30 seconds ahead
             // travels as 31.
             MissionLaunchUpdate r{500, uint32_t(kNow + 30), 1, 1, 0};
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             MissionLaunchUpdate r;
             int32_t end = r.pack(0, a);
             // 31 on the wire reads as now + 31: the receiver does not take the 1 back.
             CHECK(r.missionId == 500 && r.launchTime == uint32_t(kNow + 31) && r.state == 1 && r.mobileSpawn == 1);
             return end;
         }},
        {"mission_detail_12",
         [](ACTION_OBJECT* a) {
             MissionDetail r;
             r.detailStatus = 12;
             r.leaderFlag = 1;
             fillMission(r.summary); // not carried
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             MissionDetail r;
             int32_t end = r.pack(0, a);
             // Nothing of the filled summary arrives. Type 4 is what a fresh MissionDetail starts
             // with, and missionId is still 0.
             CHECK(r.detailStatus == 12 && r.leaderFlag == 1 && r.summary.type == 4 && r.summary.missionId == 0);
             return end;
         }},
        {"mission_detail_3",
         [](ACTION_OBJECT* a) {
             MissionDetail r;
             // Unlike status 12, this one brings the summary, the launch time and the description.
             r.detailStatus = 3;
             fillMission(r.summary);
             r.launchTime = kNow + 30;
             std::strcpy(r.description, "Go");
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             MissionDetail r;
             int32_t end = r.pack(0, a);
             CHECK(r.detailStatus == 3 && r.summary.missionId == 500 && r.summary.subtype == -3);
             CHECK(r.summary.poster == 0x5555 && r.summary.brigade == 0x0321 && std::string(r.description) == "Go");
             // Both numbers come from the same clock: the stored time is kNow + 31, and taking
             // kNow away leaves 31 seconds.
             CHECK(r.launchTime == uint32_t(kNow + 31) && missionSecondsToLaunch(r) == 31);
             return end;
         }},
        {"weapon_list",
         [](ACTION_OBJECT* a) {
             // On the heap because the record holds arrays of at least 256 entries.
             auto r = std::make_unique<ClientWeaponList>();
             r->kind = 2;
             r->place = {5, 6, 0x0102, 0};
             r->count = 2;
             r->value = 9;
             r->vehicleTypes[0] = vt(7, 2, 1, 3);
             // In order: capacity, current, spawnState, sideLocked, victoryCost.
             r->counters[0] = {1200, 12, 3, 1, 1500}; // capacity above 999 goes as 999
             r->vehicleTypes[1] = vt(8, 1, 1, 3);
             r->counters[1] = {40, 0, 0, 0, 0};
             r->minimumRanks[0] = 3;
             r->minimumRanks[1] = 5;
             r->last = 0xBEEF;
             int32_t end = r->pack(1, a);
             // The cap of 999 may apply only to what is sent. If packing changed the record
             // itself, the -1 would fail the length comparison.
             return r->counters[0].capacity == 1200 ? end : -1;
         },
         [](ACTION_OBJECT* a, std::string* why) {
             auto r = std::make_unique<ClientWeaponList>();
             int32_t end = r->pack(0, a);
             CHECK(r->kind == 2 && r->place.b == 6 && r->count == 2 && r->value == 9 && r->last == 0xBEEF);
             CHECK(same(r->vehicleTypes[0], vt(7, 2, 1, 3)) && r->counters[0].capacity == 999);
             CHECK(r->counters[0].current == 12 && r->counters[0].sideLocked == 1 && r->counters[0].spawnState == 3);
             CHECK(r->counters[0].victoryCost == 1500 && r->counters[1].capacity == 40 && r->minimumRanks[1] == 5);
             return end;
         }},
        {"weapon_list_kind7",
         [](ACTION_OBJECT* a) {
             auto r = std::make_unique<ClientWeaponList>();
             r->kind = 7;
             r->last = 5; // absent for kind 7
             return r->pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             auto r = std::make_unique<ClientWeaponList>();
             // Junk value: for kind 7 the reader must reset last to 0, since the wire does not
             // bring it.
             r->last = 5;
             int32_t end = r->pack(0, a);
             CHECK(r->kind == 7 && r->last == 0);
             return end;
         }},
        {"weapon_list_258", nullptr,
         [](ACTION_OBJECT* a, std::string* why) {
             auto r = std::make_unique<ClientWeaponList>();
             int32_t end = r->pack(0, a);
             // Index 255 is the last slot the reader fills. last has to come out right after that,
             // so the surplus entries must be read past and not taken for what follows them.
             CHECK(r->count == 256 && r->counters[255].victoryCost == 255 && r->minimumRanks[255] == 255);
             CHECK(r->last == 0x1234);
             return end;
         }},
        {"update_action",
         [](ACTION_OBJECT* a) {
             MissionUpdateAction r;
             r.missionId = 500;
             r.value = 6;
             r.origin = {1, 2, 0x0102, 0};
             r.target = {-3, -4, 0x0304, 0};
             r.targetChange = 1;
             r.flagB = 1;
             // Negative values in the small fields check that the sign is restored on reading.
             r.small = -2;
             r.small2 = -8;
             r.time = kNow + 60;
             std::strcpy(r.name, "Bridgehead");
             return r.pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             MissionUpdateAction r;
             // Filled with junk so that leftovers would show. "Bridgehead" takes indexes 0 to 9,
             // and the zero expected at index 13 means the reader clears beyond the end of the
             // text too.
             std::memset(r.name, 'x', sizeof r.name);
             int32_t end = r.pack(0, a);
             CHECK(r.missionId == 500 && r.value == 6 && r.origin.b == 2 && r.target.a == -3 && r.targetChange == 1);
             CHECK(r.flagA == 0 && r.flagB == 1 && r.small == -2 && r.small2 == -8);
             CHECK(r.time == uint32_t(kNow + 60) && std::string(r.name) == "Bridgehead" && r.name[13] == 0);
             return end;
         }},
        {"results",
         [](ACTION_OBJECT* a) {
             auto r = std::make_unique<MissionResults>();
             fillResults(*r);
             r->numhits = 2;
             r->hits[0] = {vt(7, 2, 1, 3), 4, 2};
             r->hits[1] = {vt(9, 1, 1, 3), 4095, 0};
             r->numkills = 1;
             r->kills[0] = {vt(7, 2, 1, 3), 0xCCCC};
             r->killedby = 0xDDDD;
             return r->pack(1, a);
         },
         [](ACTION_OBJECT* a, std::string* why) {
             auto r = std::make_unique<MissionResults>();
             int32_t end = r->pack(0, a);
             checkResults(*r, why);
             // hitcount was never set by the sender; the reader fills it with the same number as
             // numhits.
             CHECK(r->numhits == 2 && r->hitcount == 2 && r->hits[1].numhit == 4095 && same(r->hits[1].type, vt(9, 1, 1, 3)));
             CHECK(r->numkills == 1 && r->kills[0].callsign == 0xCCCC && r->killedby == 0xDDDD);
             return end;
         }},
        {"results_over", nullptr,
         [](ACTION_OBJECT* a, std::string* why) {
             auto r = std::make_unique<MissionResults>();
             // Must be overwritten: this vector is expected to give a killedby of 0.
             r->killedby = 5;
             int32_t end = r->pack(0, a);
             checkResults(*r, why);
             // The hits are capped at 100, and slot 99 is the last one. checkResults before it
             // shows that the fixed fields survive a list that is too long.
             CHECK(r->numhits == 100 && r->hitcount == 100 && r->hits[99].numhit == 99 && r->killedby == 0);
             return end;
         }},
    };
}

TEST(MissionRecords, PackToTheWritersBitsAndUnpackItsVectors)
{
    nurlClockSeconds = kNow;
    for (const Row& r : rows()) {
        auto found = wirevec::all().find(r.name);
        // Stops the test when the vector is missing, as the iterator is used right after.
        ASSERT_NE(found, wirevec::all().end()) << r.name;
        const wirevec::Vector& theirs = found->second;
        // Rows with nullptr here are read but never packed.
        if (r.packOurs) {
            wirevec::Vector ours = wirevec::pack(r.packOurs);
            EXPECT_EQ(ours.bits, theirs.bits) << r.name;
            EXPECT_EQ(wirevec::hex(ours.bytes), wirevec::hex(theirs.bytes)) << r.name;
        }
        std::string why;
        // The end must match the vector's length to the bit, which also catches data left unread
        // after the last checked field.
        EXPECT_EQ(wirevec::unpack(theirs, [&](ACTION_OBJECT* a) { return r.unpackAndCheck(a, &why); }), theirs.bits)
            << r.name;
        EXPECT_EQ(why, "") << r.name;
        // One byte short: refused, nothing read past the payload.
        if (theirs.bits > 8) {
            std::string ignored;
            EXPECT_LT(wirevec::unpack(theirs, [&](ACTION_OBJECT* a) { return r.unpackAndCheck(a, &ignored); }, 1), 0)
                << r.name;
        }
    }
}

TEST(MissionRecords, TimeFromNow)
{
    // Set here again so that this test does not depend on the other one having run first.
    nurlClockSeconds = kNow;
    // Received 0 reads as now; a time already past packs as 0 and leaves 0 seconds to launch.
    MissionLaunchUpdate past{1, uint32_t(kNow - 5), 0, 0, 0};
    wirevec::Vector v = wirevec::pack([&](ACTION_OBJECT* a) { return past.pack(1, a); });
    // Stops on a wrong length, because the next lines index into the bytes. 54 bits take seven
    // bytes, so indexes 4 and 5 exist.
    ASSERT_EQ(v.bits, 54);
    EXPECT_EQ(v.bytes[4], 0);
    EXPECT_EQ(v.bytes[5], 0);
    MissionLaunchUpdate back;
    EXPECT_EQ(wirevec::unpack(v, [&](ACTION_OBJECT* a) { return back.pack(0, a); }), 54);
    // The round trip does not restore kNow - 5: a launch in the past goes out as 0, and the
    // receiver takes that as now.
    EXPECT_EQ(back.launchTime, uint32_t(kNow));
    MissionDetail d;
    d.launchTime = kNow - 5;
    // The result is unsigned, so the past has to be cut off at 0; a plain subtraction would give
    // 4294967291 instead of -5.
    EXPECT_EQ(missionSecondsToLaunch(d), 0u);
    // A fresh detail is the summary-only kind.
    EXPECT_EQ(MissionDetail().detailStatus, 9u);
    EXPECT_EQ(MissionDetail().summary.type, 4u);
}

} // namespace
