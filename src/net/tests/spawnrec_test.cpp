// Spawn and crew records against the vectors of an independent writer (tests/peers/wire.py):
// each packs to the writer's exact bits and unpacks what the writer made; short input is refused.
#include "net/spawnrec.h"
#include "wirevectors.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Type 7, class 2, category 1, country 3 as the word those bytes make in memory.
uint32_t gun()
{
    // memcpy keeps the memory order, so the number depends on the host: on a little-endian one the
    // word is 0x03010207, with the type in the low byte.
    const uint8_t bytes[4] = {7, 2, 1, 3};
    uint32_t word = 0;
    std::memcpy(&word, bytes, 4);
    return word;
}

// Builds the object id that the rows send. With tag 0 the tagged part is left as the constructor
// made it, because a and b travel only with a non-zero tag.
NurlObjectId oid(uint32_t serial, uint16_t tag)
{
    NurlObjectId id;
    id.id = serial;
    if (tag) {
        id.tagged.tag = tag;
        id.tagged.a = 10;
        id.tagged.b = -10;
    }
    id.second = gun();
    return id;
}

// Rebuilds the expected id through oid() and compares field by field. For tag 0 this also demands
// that a and b still have their default values, so coordinates that leaked through would be
// caught.
bool sameOid(const NurlObjectId& id, uint32_t serial, uint16_t tag)
{
    NurlObjectId want = oid(serial, tag);
    return id.id == want.id && id.tagged.tag == tag && id.tagged.a == want.tagged.a && id.tagged.b == want.tagged.b &&
           id.second == gun();
}

// Carries the same tag and coordinates as oid() gives a tagged id. The negative b shows that the
// sign survives the trip.
NurlTaggedId place() { return {10, -10, 0x0102, 0}; }

// One table entry with its record type erased, so records of different classes can share one
// vector and one test loop. The name is also the key under which the writer's vector is looked up.
struct Row {
    const char* name;
    std::function<int32_t(ACTION_OBJECT*)> packOurs; // empty where our packer never makes the vector
    // Returns what the record's pack() returned in reading mode. A failed check is reported
    // through why, which stays untouched when all conditions hold.
    std::function<int32_t(ACTION_OBJECT*, std::string* why)> unpackAndCheck;
};

// Expects a std::string* called why in scope. It doesn't leave the function: later checks still
// run and a later failure overwrites an earlier one, so a size that guards an index needs its own
// return.
#define CHECK(cond)                                                                                                    \
    if (!(cond))                                                                                                       \
    *why = #cond

// A row whose record R is filled by fill, packed, and checked by check after unpacking.
template <typename R>
Row row(const char* name, std::function<void(R&)> fill, std::function<void(const R&, std::string*)> check)
{
    // An empty fill has to become an empty packOurs. Wrapped in the lambda it would test as
    // present, and the call would then throw std::bad_function_call.
    return {name,
            fill ? std::function<int32_t(ACTION_OBJECT*)>([fill](ACTION_OBJECT* a) {
                R r;
                fill(r);
                // The first argument of pack() gives the direction: 1 writes the record, 0 reads
                // it.
                return r.pack(1, a);
            })
                 : nullptr,
            [check](ACTION_OBJECT* a, std::string* why) {
                R r;
                // Reading starts from a fresh record, so nothing that fill stored can make a check
                // pass.
                int32_t end = r.pack(0, a);
                // The check runs even when pack() refused the input, as in the short-input pass of
                // the test, so every check must cope with a half-filled record.
                check(r, why);
                return end;
            }};
}

std::vector<Row> rows()
{
    // The lambdas below capture both arrays by value, since they are called after rows() has
    // returned and these locals are gone.
    const double pos[3] = {100.5, -200.25, 3.0};
    const double orient[3] = {0.0, 1.5, -3.14};
    return {
        row<FEPostRequest>(
            "post_req", [](FEPostRequest& r) { r = {place(), gun(), 99}; },
            [](const FEPostRequest& r, std::string* why) {
                CHECK(r.place.tag == 0x0102 && r.place.b == -10 && r.vehicleType == gun() && r.value == 99);
            }),
        row<FEPostAccept>(
            "post_accept", [](FEPostAccept& r) { r = {oid(12345, 0x0102), -300, 1, 0}; },
            [](const FEPostAccept& r, std::string* why) {
                CHECK(sameOid(r.object, 12345, 0x0102) && r.value == -300 && r.flagA == 1 && r.flagB == 0);
            }),
        row<FEPostDeny>(
            "post_deny", [](FEPostDeny& r) { r = {gun(), 4, 1}; },
            [](const FEPostDeny& r, std::string* why) { CHECK(r.vehicleType == gun() && r.value == 4 && r.flag == 1); }),
        // A tag-0 object id is 80 bits; x and y left in the record are not sent and read as 0.
        row<FEObjectRecord>(
            "object_tag0",
            [](FEObjectRecord& r) {
                r.object = oid(77, 0);
                r.object.tagged.a = 5;
            },
            [](const FEObjectRecord& r, std::string* why) { CHECK(sameOid(r.object, 77, 0)); }),
        row<FEPostListResponse>(
            "post_list",
            [](FEPostListResponse& r) {
                r.place = place();
                r.count = 2;
                // One tagged and one tag-0 object, so the two entries differ in length on the wire
                // and a fixed entry stride would not fit.
                r.entries = {{1, 0xA1, oid(5, 0x0102)}, {2, 0xA2, oid(6, 0)}};
            },
            [](const FEPostListResponse& r, std::string* why) {
                // Must return before the indexing below: on cut input the list may hold fewer than
                // two entries.
                if (r.entries.size() != 2) {
                    *why = "entries";
                    return;
                }
                CHECK(r.count == 2 && r.entries[0].name == 0xA1);
                CHECK(sameOid(r.entries[0].object, 5, 0x0102) && r.entries[1].value == 2 && sameOid(r.entries[1].object, 6, 0));
            }),
        row<FEPostListResponse>(
            "post_list_empty", [](FEPostListResponse&) {},
            [](const FEPostListResponse& r, std::string* why) { CHECK(r.count == 0 && r.entries.empty()); }),
        row<FEPostListResponse>(
            "post_list_negative", [](FEPostListResponse& r) { r.count = -3; },
            [](const FEPostListResponse& r, std::string* why) { CHECK(r.count == -3 && r.entries.empty()); }),
        row<FEJoinAccept>(
            "join_accept", [](FEJoinAccept& r) { r = {oid(5, 0x0102), -1, 7, 8}; },
            [](const FEJoinAccept& r, std::string* why) {
                CHECK(sameOid(r.object, 5, 0x0102) && r.value == -1 && r.first == 7 && r.last == 8);
            }),
        row<FEJoinPermRequest>(
            "join_perm", [](FEJoinPermRequest& r) { r = {4242, 0x0102030405060708}; },
            [](const FEJoinPermRequest& r, std::string* why) { CHECK(r.playerId == 4242 && r.name == 0x0102030405060708); }),
        row<FECrewRequest>(
            "crew_request", [](FECrewRequest& r) { r = {oid(5, 0), 3}; },
            [](const FECrewRequest& r, std::string* why) { CHECK(sameOid(r.object, 5, 0) && r.value == 3); }),
        row<FETwoValues>(
            "two_values", [](FETwoValues& r) { r = {3, 9}; },
            [](const FETwoValues& r, std::string* why) { CHECK(r.first == 3 && r.second == 9); }),
        row<FEClientSpawn>(
            "client_spawn", [](FEClientSpawn& r) { r = {oid(5, 0x0102), 1, 3}; },
            [](const FEClientSpawn& r, std::string* why) {
                CHECK(sameOid(r.spawnPlace, 5, 0x0102) && r.flag == 1 && r.loadoutNumber == 3);
            }),
        row<FESpawnNotify>(
            "spawn_notify",
            [pos, orient](FESpawnNotify& r) {
                const uint8_t flags[3] = {1, 0, 1};
                const uint8_t bytes[4] = {9, 1, 1, 3};
                uint32_t type = 0;
                std::memcpy(&type, bytes, 4);
                r = FESpawnNotify(oid(5, 0x0102), 2, 1, pos, orient, 6, flags, -9, type);
            },
            [pos, orient](const FESpawnNotify& r, std::string* why) {
                // The comparison is bit for bit over three doubles. -3.14 has no exact float form,
                // so narrowing the orientation to float on the way would fail in the next check.
                CHECK(r.positionPresent == 1 && std::memcmp(r.position, pos, sizeof pos) == 0);
                CHECK(std::memcmp(r.orientation, orient, sizeof orient) == 0 && r.byte == 6);
                CHECK(r.flags[0] == 1 && r.flags[1] == 0 && r.flags[2] == 1 && sameOid(r.spawnPlace, 5, 0x0102));
                // Masking the low byte finds the 9 because it is the first byte in memory, which
                // holds on a little-endian host.
                CHECK(r.loadoutNumber == 2 && r.value == -9 && (r.vehicleType & 0xFF) == 9);
            }),
        // Without a position: 32 + 8 + 3 + 5 bits before the spawn place, zero vectors.
        row<FESpawnNotify>(
            "spawn_notify_nopos",
            [pos, orient](FESpawnNotify& r) {
                // The complement of the flags in the row above, so each of the three is seen both
                // set and clear.
                const uint8_t flags[3] = {0, 1, 0};
                // Real vectors are passed with the position flag at 0, so the row shows that the
                // flag alone keeps them off the wire.
                r = FESpawnNotify(oid(5, 0), 2, 0, pos, orient, 6, flags, -9, 0);
            },
            [](const FESpawnNotify& r, std::string* why) {
                CHECK(r.positionPresent == 0 && r.position[0] == 0 && r.orientation[2] == 0 && r.flags[1] == 1);
                CHECK(sameOid(r.spawnPlace, 5, 0) && r.loadoutNumber == 2 && r.value == -9 && r.vehicleType == 0);
            }),
        row<FEDirectSpawn>(
            "direct_spawn", [](FEDirectSpawn& r) { r = {gun(), {1.0, 2.0, -3.5}, 1}; },
            [](const FEDirectSpawn& r, std::string* why) {
                CHECK(r.vehicleType == gun() && r.position[0] == 1.0 && r.position[2] == -3.5 && r.present == 1);
            }),
        row<FEDirectSpawn>(
            "direct_spawn_none", [](FEDirectSpawn& r) { r.vehicleType = gun(); },
            [](const FEDirectSpawn& r, std::string* why) { CHECK(r.present == 0 && r.position[1] == 0); }),
        row<FEBalanceStates>(
            "balance_states", [](FEBalanceStates& r) { r = {{1, 2, 3, 4}}; },
            [](const FEBalanceStates& r, std::string* why) { CHECK(r.states[0] == 1 && r.states[3] == 4); }),
        row<StratEnemySpotted>(
            "enemy_spotted", [](StratEnemySpotted& r) { r = {place(), oid(5, 0x0102), {1, 2, 3, 4}}; },
            [](const StratEnemySpotted& r, std::string* why) {
                CHECK(r.place.tag == 0x0102 && sameOid(r.object, 5, 0x0102) && r.values[3] == 4);
            }),
    };
}

TEST(SpawnRecords, PackToTheWritersBitsAndUnpackItsVectors)
{
    for (const Row& r : rows()) {
        auto found = wirevec::all().find(r.name);
        // A missing vector ends the whole test, as the iterator could not be dereferenced. The
        // later mismatches are only expectations, so the remaining rows still run.
        ASSERT_NE(found, wirevec::all().end()) << r.name;
        const wirevec::Vector& theirs = found->second;
        if (r.packOurs) {
            wirevec::Vector ours = wirevec::pack(r.packOurs);
            // The bit count is compared apart from the bytes, because lengths that differ within
            // the last byte can give the same bytes.
            EXPECT_EQ(ours.bits, theirs.bits) << r.name;
            EXPECT_EQ(wirevec::hex(ours.bytes), wirevec::hex(theirs.bytes)) << r.name;
        }
        std::string why;
        // The end position must equal the vector's full length, so a record that stops early fails
        // even if its fields look right.
        EXPECT_EQ(wirevec::unpack(theirs, [&](ACTION_OBJECT* a) { return r.unpackAndCheck(a, &why); }), theirs.bits)
            << r.name;
        EXPECT_EQ(why, "") << r.name;
        // One byte short: refused, nothing read past the payload.
        if (theirs.bits > 8) {
            // Only the refusal counts here. The fields of a partly read record may be wrong, so
            // the check's message is dropped.
            std::string ignored;
            EXPECT_LT(wirevec::unpack(theirs, [&](ACTION_OBJECT* a) { return r.unpackAndCheck(a, &ignored); }, 1), 0)
                << r.name;
        }
    }
}

TEST(SpawnRecords, EdgeCases)
{
    // A post list claiming 30000 entries in a short payload: refused, nothing kept.
    wirevec::Vector v{32 + 16, {0, 0, 0x75, 0x30, 0, 0}};
    FEPostListResponse list;
    // 0x75 0x30 is 0x7530 = 30000, with just two bytes after it, so the read has to stop long
    // before the claimed count.
    EXPECT_LT(wirevec::unpack(v, [&](ACTION_OBJECT* a) { return list.pack(0, a); }), 0);
    EXPECT_LE(list.entries.size(), 1u);
    // A list whose count is above its entries is not sent.
    FEPostListResponse lying;
    // Two claimed, none held. A negative count with no entries is still sent, as the
    // post_list_negative row shows.
    lying.count = 2;
    EXPECT_LT(wirevec::pack([&](ACTION_OBJECT* a) { return lying.pack(1, a); }).bits, 0);
    // Every loadout mode but 1 unpacks.
    uint8_t byte[1] = {0x2A};
    uint8_t n = 0;
    // Starting at bit 0, the 8 returned is the position after one byte. The unchanged buffer below
    // shows that mode 2 reads and doesn't write.
    EXPECT_EQ(morvPackLoadoutNumber(2, byte, 0, &n), 8);
    EXPECT_EQ(n, 0x2A);
    EXPECT_EQ(byte[0], 0x2A);
    // The spawn notify clears the spawn place's vehicle type before it reads.
    FESpawnNotify sn;
    // A stale value that only the clearing can remove: without a position 32 + 8 + 3 + 5 = 48 bits
    // precede the spawn place, and the payload ends at 40. The result of the read is ignored for
    // that reason.
    sn.spawnPlace.second = 99;
    wirevec::Vector shortOne{40, {0, 0, 0, 0, 0}};
    wirevec::unpack(shortOne, [&](ACTION_OBJECT* a) { return sn.pack(0, a); });
    EXPECT_EQ(sn.spawnPlace.second, 0u);
}

} // namespace
