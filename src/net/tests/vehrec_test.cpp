// Vehicle and combat records against the vectors of an independent writer (tests/peers/wire.py):
// each packs to the writer's exact bits and unpacks what the writer made; short input is refused.
#include "net/vehrec.h"
#include "wirevectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <memory>

namespace {

// Copies the four bytes into a word in the machine's own byte order; on a little-endian machine
// that is 0x03010207.
uint32_t gun()
{
    const uint8_t bytes[4] = {7, 2, 1, 3};
    uint32_t word = 0;
    std::memcpy(&word, bytes, 4);
    return word;
}

// The negative second coordinate makes the records that use it cover the sign as well.
NurlTaggedId place() { return {10, -10, 0x0102, 0}; }

// One test case, with the record type hidden inside the two functions so that rows for different
// records fit in one list. The name is the key of the independent writer's vector.
struct Row {
    const char* name;
    std::function<int32_t(ACTION_OBJECT*)> packOurs; // empty where our packer never makes the vector
    // Returns what the unpacker returned, the end position in bits or a negative error, and leaves
    // the text of a failed condition in why.
    std::function<int32_t(ACTION_OBJECT*, std::string* why)> unpackAndCheck;
};

// Needs a pointer named why in scope. It doesn't stop at a failure, so the last condition that
// fails is the one reported. It expands to a bare if and belongs on a line of its own, where no
// else can attach to it.
#define CHECK(cond)                                                                                                    \
    if (!(cond))                                                                                                       \
    *why = #cond

// A row whose record R (on the heap) is filled, packed with p, unpacked and checked.
template <typename R>
Row row(const char* name, std::function<void(R&)> fill, std::function<int32_t(int, ACTION_OBJECT*, R&)> p,
        std::function<void(const R&, std::string*)> check)
{
    return {name,
            fill ? std::function<int32_t(ACTION_OBJECT*)>([fill, p](ACTION_OBJECT* a) {
                // Value-initialised, so a field that fill leaves alone starts from its default and
                // not from stale memory.
                auto r = std::make_unique<R>();
                fill(*r);
                // Mode 1 packs and mode 0 unpacks; the same function does both.
                return p(1, a, *r);
            })
                 : nullptr,
            [p, check](ACTION_OBJECT* a, std::string* why) {
                // A new record, so nothing left from packing can satisfy the check.
                auto r = std::make_unique<R>();
                int32_t end = p(0, a, *r);
                // Runs even when unpacking failed, so why may be set for short input as well.
                check(*r, why);
                return end;
            }};
}

// Puts the record last, as row expects it, for types whose pack is a member function.
template <typename R>
int32_t member(int mode, ACTION_OBJECT* a, R& r)
{
    return r.pack(mode, a);
}

// The arguments are component, flag, hits, damage, requested damage and ammo check, in the order
// of the entry's fields.
void hitEntry(VehicleHitMessage::Entry& e, uint8_t c, uint8_t f, uint16_t h, uint64_t d, uint64_t r, uint64_t k)
{
    e = {c, f, h, d, r, k};
}

// Within a record the fields mostly get different values, so that two swapped fields would fail a
// check.
std::vector<Row> rows()
{
    return {
        row<VehicleRequest>(
            "veh_request",
            [](VehicleRequest& r) {
                r.weaponSerial.id = 5;
                r.weaponSerial.tagged = place();
                r.weaponSerial.second = 0xAB;
                r.machineFirst = 0x0123456789ABCDEF;
                r.machineSecond = 0xFEDCBA9876543210;
                r.optionalLoadout = 4;
            },
            [](int m, ACTION_OBJECT* a, VehicleRequest& r) { return commPackVEHICLE_REQUEST(m, a, &r); },
            [](const VehicleRequest& r, std::string* why) {
                CHECK(r.weaponSerial.id == 5 && r.weaponSerial.tagged.b == -10 && r.weaponSerial.second == 0xAB);
                CHECK(r.machineFirst == 0x0123456789ABCDEF && r.machineSecond == 0xFEDCBA9876543210);
                // The station is not filled in above, so it has to arrive as 0.
                CHECK(r.optionalLoadout == 4 && r.station == 0);
            }),
        row<VehicleReply>(
            "veh_reply", [](VehicleReply& r) { r = {3, gun(), place(), 5, 1, 2, 6}; },
            [](int m, ACTION_OBJECT* a, VehicleReply& r) { return commPackVEHICLE_REPLY(m, a, &r); },
            [](const VehicleReply& r, std::string* why) {
                // The values above go in by position: 5 is the rank, 1 the persistent vehicle
                // index, 2 the station and 6 the loadout.
                CHECK(r.hostIndex == 3 && r.weaponSpec == gun() && r.place.tag == 0x0102 && r.persVehicleIndex == 1);
                CHECK(r.station == 2 && r.rankNumber == 5 && r.optionalLoadout == 6);
            }),
        row<PlayerExit>(
            "player_exit", [](PlayerExit& r) { r = {0, 9, place()}; },
            [](int m, ACTION_OBJECT* a, PlayerExit& r) { return commPackPLAYER_EXIT(m, a, &r); },
            [](const PlayerExit& r, std::string* why) { CHECK(r.destination == 9 && r.place.a == 10); }),
        // Size codes at 65535 | 65536 | 2^32 and 2^48 | 0 | 2^48 - 1.
        row<VehicleHitMessage>(
            "hit_message",
            [](VehicleHitMessage& r) {
                r.vehicleIndex = 11;
                r.identity = 22;
                r.count = 2;
                // The hits value 8191 is 2^13 - 1 and the component 127 below is 2^7 - 1, so all
                // their bits are ones and a field packed too narrow would lose some.
                hitEntry(r.entries[0], 5, 7, 8191, 65535, 65536, 1ull << 32); // a flag of 7 goes as 1
                hitEntry(r.entries[1], 127, 0, 0, 1ull << 48, 0, (1ull << 48) - 1);
            },
            [](int m, ACTION_OBJECT* a, VehicleHitMessage& r) { return r.serialize(m, a); },
            [](const VehicleHitMessage& r, std::string* why) {
                CHECK(r.vehicleIndex == 11 && r.identity == 22 && r.count == 2);
                const auto& e = r.entries;
                CHECK(e[0].component == 5 && e[0].flag == 1 && e[0].hits == 8191 && e[0].damage == 65535);
                CHECK(e[0].requested == 65536 && e[0].ammoCheck == 1ull << 32 && e[1].component == 127);
                CHECK(e[1].damage == 1ull << 48 && e[1].requested == 0 && e[1].ammoCheck == (1ull << 48) - 1);
            }),
        row<VehicleHitMessage>(
            "hit_message_16",
            [](VehicleHitMessage& r) {
                r.vehicleIndex = 1;
                r.identity = 2;
                // Larger than the 16 entries filled in below. The packer limits the count, so 16
                // arrives on the other side.
                r.count = 20;
                for (uint8_t i = 0; i < 16; ++i)
                    hitEntry(r.entries[i], i, 0, i, i, 0, 0);
            },
            [](int m, ACTION_OBJECT* a, VehicleHitMessage& r) { return r.serialize(m, a); },
            [](const VehicleHitMessage& r, std::string* why) {
                CHECK(r.count == 16 && r.entries[15].hits == 15 && r.entries[15].damage == 15);
            }),
        row<BuildingHits>(
            "building_hits",
            [](BuildingHits& r) {
                r.count = 1;
                // Negative damage checks the sign, and an ammo check with all 64 bits set checks
                // the full width.
                r.entries[0] = {place(), -1000, 2000, 0xFFFFFFFFFFFFFFFF, 3};
            },
            [](int m, ACTION_OBJECT* a, BuildingHits& r) { return commPackBuildingHits(m, a, &r); },
            [](const BuildingHits& r, std::string* why) {
                CHECK(r.count == 1 && r.entries[0].building.tag == 0x0102 && r.entries[0].damage == -1000);
                CHECK(r.entries[0].requested == 2000 && r.entries[0].ammoCheck == ~0ull && r.entries[0].count == 3);
            }),
        row<CaptureState>(
            "capture_state", [](CaptureState& r) { r = {2, 0xBEEF, -5, 1}; }, member<CaptureState>,
            [](const CaptureState& r, std::string* why) {
                CHECK(r.stage == 2 && r.value == 0xBEEF && r.rate == -5 && r.flag == 1);
            }),
        row<GameTimeUpdate>(
            "game_time", [](GameTimeUpdate& r) { r = {123456, {1, 2, 3, 4}}; }, member<GameTimeUpdate>,
            [](const GameTimeUpdate& r, std::string* why) { CHECK(r.time == 123456 && r.bytes[3] == 4); }),
        row<RemoveList>(
            "remove_list",
            [](RemoveList& r) {
                r.count = 2;
                r.ids[0] = 1;
                r.ids[1] = 2;
            },
            member<RemoveList>,
            [](const RemoveList& r, std::string* why) { CHECK(r.count == 2 && r.ids[0] == 1 && r.ids[1] == 2); }),
        row<Strat::EventPacket>(
            "strat_events",
            [](Strat::EventPacket& r) {
                r.count = 3;
                // The fields are cellX, cellY, id, country, wide and value. The cells are whole
                // supercells, multiples of 16: -48 is -3 * 16. The 31-bit value goes with wide set
                // to 1, the small values with 0. The last two events share a cell, while the first
                // has another.
                r.entries[0] = {0, 0, 100, 2, 0, 7};
                r.entries[1] = {-48, 511 * 16, 101, 3, 1, 0x7FFFFFFF};
                r.entries[2] = {-48, 511 * 16, 32767, 15, 0, 5};
            },
            member<Strat::EventPacket>,
            [](const Strat::EventPacket& r, std::string* why) {
                CHECK(r.count == 3 && r.entries[0].cellX == 0 && r.entries[0].value == 7 && r.entries[0].country == 2);
                CHECK(r.entries[1].cellX == -48 && r.entries[1].cellY == 511 * 16 && r.entries[1].value == 0x7FFFFFFF);
                CHECK(r.entries[2].cellX == -48 && r.entries[2].id == 32767 && r.entries[2].wide == 0);
            }),
    };
}

TEST(VehicleRecords, PackToTheWritersBitsAndUnpackItsVectors)
{
    // Each row is tested in up to three ways: our bits equal the writer's, the writer's bits
    // unpack to the expected values, and a shortened vector is refused.
    for (const Row& r : rows()) {
        auto found = wirevec::all().find(r.name);
        ASSERT_NE(found, wirevec::all().end()) << r.name;
        const wirevec::Vector& theirs = found->second;
        if (r.packOurs) {
            wirevec::Vector ours = wirevec::pack(r.packOurs);
            // The length in bits is compared as well as the bytes, because two lengths that end in
            // the same byte could look alike in hex.
            EXPECT_EQ(ours.bits, theirs.bits) << r.name;
            EXPECT_EQ(wirevec::hex(ours.bytes), wirevec::hex(theirs.bytes)) << r.name;
        }
        std::string why;
        // The end position has to equal the vector's length, which shows that the unpacker read
        // all of it and no more.
        EXPECT_EQ(wirevec::unpack(theirs, [&](ACTION_OBJECT* a) { return r.unpackAndCheck(a, &why); }), theirs.bits)
            << r.name;
        EXPECT_EQ(why, "") << r.name;
        // The final argument 1 shortens the input, and the result must then be negative. Vectors
        // of 8 bits or fewer are left out of this step.
        if (theirs.bits > 8) {
            // A separate string, because the check also runs on the partly filled record and its
            // complaint there means nothing.
            std::string ignored;
            EXPECT_LT(wirevec::unpack(theirs, [&](ACTION_OBJECT* a) { return r.unpackAndCheck(a, &ignored); }, 1), 0)
                << r.name;
        }
    }
}

TEST(VehicleRecords, StratEventsAbove375AreRefused)
{
    auto it = wirevec::all().find("strat_events_376");
    ASSERT_NE(it, wirevec::all().end());
    auto packet = std::make_unique<Strat::EventPacket>();
    // Set to a value other than 0 beforehand, so the 0 expected below shows that a refusal empties
    // the list.
    packet->count = 9;
    EXPECT_EQ(wirevec::unpack(it->second, [&](ACTION_OBJECT* a) { return packet->pack(0, a); }), -22);
    EXPECT_EQ(packet->count, 0u);
}

TEST(VehicleRecords, NullRecordsAreRefused)
{
    uint8_t buffer[8] = {};
    ACTION_OBJECT a{};
    a.buffer = buffer;
    EXPECT_EQ(commPackVEHICLE_REQUEST(1, &a, nullptr), -22);
    // Puts the position back to the start, so the second call doesn't depend on what the first one
    // did to it.
    a.bitOffset = 0;
    EXPECT_EQ(commPackBuildingHits(1, &a, nullptr), -22);
}

// The machine identifier is the keyed hash the peer computes with Python's hmac, never the id.
TEST(VehicleRecords, MachineIdIsAKeyedHash)
{
    // mkstemp writes the chosen name over the X characters, so this has to be a writable array.
    char path[] = "/tmp/vy7-machine-id-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Ends in a newline as a text file does. The Python side strips it from the key, so the two
    // hashes agree only if ours leaves it out too.
    const char id[] = "0123456789abcdef0123456789abcdef\n";
    // One less than sizeof, to keep the terminating zero out of the file.
    ASSERT_EQ(write(fd, id, sizeof id - 1), ssize_t(sizeof id - 1));
    close(fd);
    // Has to be set before commFillMachineId runs, so that it reads this file.
    setenv("VY7_MACHINE_ID_FILE", path, 1);
    VehicleRequest r;
    commFillMachineId(&r);

    // The file's contents are the key and the application id is the message. The first 32 hex
    // digits of the digest are 16 bytes, which is the size of the two 64-bit halves.
    std::string command = std::string(VY7_PYTHON) +
                          " -c 'import hmac,hashlib,sys; k=open(sys.argv[1],\"rb\").read().strip();"
                          " print(hmac.new(k, sys.argv[2].encode(), hashlib.sha256).hexdigest()[:32])' " +
                          path + " " + COMM_MACHINE_APP_ID;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char hex[64] = {};
    // Reads at most 63 characters, which leaves room for the terminator in the 64-byte buffer.
    ASSERT_EQ(fscanf(pipe, "%63s", hex), 1);
    pclose(pipe);
    char ours[40];
    // Padding to 16 digits keeps leading zeros, without which the second half would shift. The
    // first half holds the digest's first 16 digits, most significant first.
    snprintf(ours, sizeof ours, "%016llx%016llx", (unsigned long long)r.machineFirst,
             (unsigned long long)r.machineSecond);
    EXPECT_STREQ(ours, hex);

    // No raw id byte on the wire.
    wirevec::Vector v = wirevec::pack([&](ACTION_OBJECT* a) { return commPackVEHICLE_REQUEST(1, a, &r); });
    std::string wire(v.bytes.begin(), v.bytes.end());
    // Looks for the first 16 characters of the id as text in the packed request.
    EXPECT_EQ(wire.find("0123456789abcdef"), std::string::npos);

    // No file: zero halves.
    unlink(path);
    // The variable still names the file that was just removed. The record holds the hash from
    // before, so the zeros show that the halves are overwritten and not left as they were.
    commFillMachineId(&r);
    EXPECT_EQ(r.machineFirst, 0u);
    EXPECT_EQ(r.machineSecond, 0u);
    // The environment belongs to the whole process, so later tests would see the setting too.
    unsetenv("VY7_MACHINE_ID_FILE");
}

} // namespace
