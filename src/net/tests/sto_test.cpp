// Server-tracked objects against the independent record writer (tests/peers/sto_wire.py):
// record bits both ways, STO update streams through the registered 205/244 receiver (create,
// duplicate, remove, unknown type, vehicle without own vehicle, bail-outs, short counts), ages
// and expiry on a stepped transport clock, smoke, the damage queue rules and country flags.
#include "net/client.h"
#include "net/netjournal.h"
#include "net/sto.h"
#include "nurl/nurl.h"
#include "app/rnmain.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "core/pref.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trn.h"
#include "world/trnent.h"
#include "world/trncd.h"
#include "world/ppo.h"
#include "core/fs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// One line of the writer's output. bits is what serialize() and the 205/244 receiver have to
// return for it; bytes holds the same data in whole bytes, so the last byte may carry unused bits.
struct Vector {
    int bits = 0;
    std::vector<uint8_t> bytes;
};

// Runs the writer script once, on the first call, and keeps the parsed lines for the rest of the
// process. If the pipe can't be opened the map stays empty and each lookup through vec() then
// fails its test.
const std::map<std::string, Vector>& vectors()
{
    static const std::map<std::string, Vector> all = [] {
        std::map<std::string, Vector> out;
        std::string command = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/sto_wire.py";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return out;
        static char hex[1 << 14];
        char name[64];
        int bits = 0;
        // The widths are one below the array sizes, leaving room for the terminator: 63 of 64 and
        // 16383 of 16384. A vector can thus have up to 8191 whole bytes, and it needs at least one
        // hex digit, because %s skips white space and would take the next line's name instead.
        while (fscanf(pipe, "%63s %d %16383s", name, &bits, hex) == 3) {
            Vector v;
            v.bits = bits;
            // Two digits make one byte, so "A55A" gives 0xA5 and 0x5A. A single digit left at the
            // end is dropped.
            for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
                unsigned byte = 0;
                sscanf(hex + i, "%2x", &byte);
                v.bytes.push_back(uint8_t(byte));
            }
            out[name] = v;
        }
        pclose(pipe);
        return out;
    }();
    return all;
}

// An unknown name fails the test but doesn't end it, since ASSERT can't be used in a function that
// returns a value. The caller goes on with an empty vector of 0 bits.
const Vector& vec(const std::string& name)
{
    static const Vector none;
    auto it = vectors().find(name);
    EXPECT_NE(it, vectors().end()) << name;
    return it == vectors().end() ? none : it->second;
}

// Start of the stepped clock in milliseconds. It is larger than the ages in kRecords, so kNow -
// ageMs stays positive: 1000000 - 102400 = 897600.
constexpr uint64_t kNow = 1000000;

// Collects the tracked ids in the order of the walk. The expected lists are written in ascending
// order, even where 24 is created again after 25, so the order counts as well as the content.
std::vector<uint32_t> ids()
{
    std::vector<uint32_t> out;
    // Has no effect on the result; it only puts stoForAll through a walk of the same list.
    stoForAll([](ServerTrackedObject*) {});
    stoForEach(
        [](ServerTrackedObject* o, void* arg) {
            static_cast<std::vector<uint32_t>*>(arg)->push_back(o->id);
            // false lets the walk go on to the next object.
            return false;
        },
        &out);
    return out;
}

// The object list, damage queue, journal, own vehicle and transport clock are shared by the whole
// process, so each test starts by resetting them. rnmainOnline and the vehicle type table are not
// reset here: a test that changes them puts them back itself.
class Sto : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(clientNetworkStart());
        t = nurlListenOn(0x7F000001, 0, nullptr, 30000, PROTOCOL_TCP, nullptr);
        ASSERT_GE(t, 0);
        nurlSetEndpointOwner(t, GameClient::instance());
        stoRemoveAll();
        stoDamageQueue().elements.clear();
        vehSetPlayerVehicleStandIn(nullptr);
        netJournalClear();
        // Set last, so that nothing done during the start can move the clock off the value the
        // tests count from.
        nurlClock64 = kNow;
    }
    // The endpoint lets go of its owner before the client instance is destroyed; the other way
    // round it would hold a dangling pointer for a while.
    void TearDown() override
    {
        stoRemoveAll();
        nurlSetEndpointOwner(t, nullptr);
        vehSetPlayerVehicleStandIn(nullptr);
        GameClient::destroyInstance();
    }
    // Runs the registered 205/244 receiver on a heap copy of exactly the bytes.
    int deliver(const std::string& name)
    {
        std::vector<uint8_t> bytes = vec(name).bytes;
        // Without spare capacity a read past the payload leaves the heap block, where a memory
        // checker can notice it.
        bytes.shrink_to_fit();
        NURL_CALLBACK* cb = nurlFindCallback(205, 244);
        EXPECT_TRUE(cb && cb->receiver && cb->sendPacker);
        // EXPECT doesn't return, so a missing callback needs its own exit before it is used below.
        if (!cb)
            return -1000;
        const int result = nurlRunCallback(nurlEndpointByIndex(t), cb, bytes.data(), int32_t(bytes.size()));
        nurlClock64 = kNow; // the receive path may read the real clock
        return result;
    }
    int t = -1;
};

// --- record bits -------------------------------------------------------------------------------

struct RecordRow {
    // Name of the writer's line that the remaining fields describe.
    const char* vector;
    uint16_t type;
    uint32_t id, classId, extra, lifetime;
    // Turned into created = kNow - ageMs, but only for a row with a lifetime; otherwise created
    // stays 0.
    uint64_t ageMs;
    // The eight presence and width bits that follow the 4-bit type.
    uint32_t flags;
    uint32_t readLifetime; // lifetime after a round trip (25 ms units)
};

// The rows sit on the edges of the encoding. Id 0xFFFFFF still takes the narrow form, while
// 0x1000000 needs a 25th bit and sets flag 0x01. A lifetime of 1 ms is rounded up to one unit and
// reads back as 25; 125000 is exactly 5000 units and comes back unchanged.
const RecordRow kRecords[] = {
    {"rec_smoke_min", 4, 5, 3, 0, 0, 0, 0x00, 0},
    {"rec_wide_id", 4, 0x1000000, 3, 0, 0, 0, 0x01, 0},
    {"rec_id_ffffff", 4, 0xFFFFFF, 3, 0, 0, 0, 0x00, 0},
    {"rec_life1", 4, 5, 3, 0, 1, 0, 0x10, 25},
    {"rec_extra", 4, 7, 0x0304, 0x12345, 0, 0, 0x0E, 0},
    {"rec_wide_life", 2, 9, 0x04030201, 3, 125000, 102400, 0x76, 125000},
};

TEST_F(Sto, RecordsPackAsTheWriterLaysThemOutAndReadBack)
{
    for (const RecordRow& row : kRecords) {
        SCOPED_TRACE(row.vector);
        const Vector& v = vec(row.vector);
        ServerTrackedObject o;
        o.type = row.type;
        o.id = row.id;
        o.classId = row.classId;
        o.extra = row.extra;
        o.lifetime = row.lifetime;
        o.created = row.lifetime ? kNow - row.ageMs : 0;
        o.orientation[0] = 0.5f;
        o.orientation[1] = -1.25f;
        o.orientation[2] = 2.0f;
        o.position[0] = 100.5;
        o.position[1] = -200.25;
        o.position[2] = 12.5;
        o.vehicleId = 0x0102030405060708ull;

        uint8_t buffer[128] = {};
        ACTION_OBJECT a{};
        a.buffer = buffer;
        a.size = sizeof buffer;
        // Mode 1 writes, mode 0 reads, and both return the number of bits handled. A wrong count
        // ends the test here, before the bytes are compared.
        ASSERT_EQ(o.serialize(1, &a), v.bits);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + v.bytes.size()), v.bytes);
        // The type fills the upper half of byte 0, so the flags straddle two bytes. For rec_life1
        // the stream starts with 4, 1, 0: byte 0 is 0x41, the upper half of byte 1 is 0, and the
        // shift and mask leave 0x10.
        EXPECT_EQ(((v.bytes[0] << 8 | v.bytes[1]) >> 4) & 0xFF, int(row.flags));

        std::vector<uint8_t> in = v.bytes;
        ACTION_OBJECT r{};
        r.buffer = in.data();
        r.size = int32_t(in.size());
        ServerTrackedObject back;
        // Set beforehand so that the 0 expected below shows that reading clears it.
        back.active = 1;
        {
            // The region covers the whole input, counted in bits, and lasts just for this read.
            NurlBitRegion region(in.data(), int64_t(in.size()) * 8);
            ASSERT_EQ(back.serialize(0, &r), v.bits);
        }
        EXPECT_EQ(back.type, row.type);
        EXPECT_EQ(back.id, row.id);
        EXPECT_EQ(back.classId, row.classId);
        EXPECT_EQ(back.extra, row.extra);
        EXPECT_EQ(back.lifetime, row.readLifetime);
        EXPECT_EQ(back.active, 0);
        // The age also travels in 25 ms steps. For 102400 the integer division gives 102401 / 25 =
        // 4096, times 25 = 102400; without a lifetime the age is 0.
        EXPECT_EQ(back.age(), row.lifetime ? (row.ageMs + 1) / 25 * 25 : 0);
        EXPECT_EQ(back.position[2], 12.5);
        EXPECT_EQ(back.vehicleId, 0x0102030405060708ull);

        // Every cut of the record fails without reading past it.
        for (size_t n = 0; n < in.size(); ++n) {
            std::vector<uint8_t> cut(in.begin(), in.begin() + long(n));
            cut.shrink_to_fit();
            uint8_t spare = 0;
            ACTION_OBJECT c{};
            // data() of an empty vector may be null, so the cut of length 0 points at a spare byte
            // instead and still has a size of 0.
            c.buffer = cut.empty() ? &spare : cut.data();
            c.size = int32_t(cut.size());
            NurlBitRegion region(c.buffer, int64_t(cut.size()) * 8);
            ServerTrackedObject part;
            EXPECT_LT(part.serialize(0, &c), 0) << n;
        }
    }
}

// The result is the bit position after the 4-bit type: 4 when starting at 0, 8 when starting at 4.
// Reading takes the upper half of 0xA5, which is 0xA; writing 3 at bit 4 replaces just the lower
// half and leaves 0xA3.
TEST_F(Sto, PeekReadsTheTypeWithoutMovingAndWrites)
{
    uint8_t buffer[2] = {0xA5, 0x5A};
    uint16_t type = 0;
    EXPECT_EQ(stoPeekType(0, buffer, 0, &type), 4);
    EXPECT_EQ(type, 0xA);
    type = 3;
    EXPECT_EQ(stoPeekType(1, buffer, 4, &type), 8);
    EXPECT_EQ(buffer[0], 0xA3);
}

// --- streams -----------------------------------------------------------------------------------

struct StreamRow {
    const char* vector;
    bool ownVehicle;
    // Zero can stand for the full length because no row expects a real result of 0; the length
    // itself is known only from the writer.
    int result; // 0: the whole vector
    std::vector<uint32_t> ids;
};

// The result tells how far the receiver got: all bits, the position in front of the record it
// stopped at, or a negative error. Objects made before a stop or an error stay tracked, as 7 and
// 13 show.
TEST_F(Sto, StreamsCreateStopAndRefuseAsTheyMust)
{
    // Eight bits come before the first record, so a stop at the first record returns 8. In
    // stream_unknown one record of 364 bits is taken first, which gives 372.
    const StreamRow rows[] = {
        {"stream_create", false, 0, {5, 6}},
        {"stream_duplicate", false, 0, {5}},
        {"stream_unknown", false, 8 + 364, {7}},      // stops at type 5
        {"stream_vehicle", false, 8, {}},             // a vehicle needs the own vehicle
        {"stream_vehicle", true, 0, {9, 10}},
        {"stream_bailout", true, 0, {12}},            // the own bail-out is consumed, not made
        {"stream_short", false, -NURL_EINVAL, {13}},  // a count past the payload
        {"stream_zero", false, -NURL_EINVAL, {}},
        {"stream_remove_zero", false, 0, {}},
    };
    Vehicle own{};
    // The vehicle that bail-out record 11 belongs to. With it as the own vehicle that record is
    // skipped and just 12 is made.
    own.vehicleId = 0xABCDEF;
    for (const StreamRow& row : rows) {
        SCOPED_TRACE(row.vector + std::string(row.ownVehicle ? " own" : ""));
        // Objects outlive a delivery, so without this the ids of one row would show up in the
        // next.
        stoRemoveAll();
        vehSetPlayerVehicleStandIn(row.ownVehicle ? &own : nullptr);
        EXPECT_EQ(deliver(row.vector), row.result ? row.result : vec(row.vector).bits);
        EXPECT_EQ(ids(), row.ids);
        for (uint32_t id : row.ids)
            EXPECT_TRUE(stoFind(id) && stoFind(id)->isActive());
    }
    EXPECT_EQ(netJournalCount("vehBailout"), 0);
}

// A non-zero endedTime makes the receiver stop at the first vehicle record, exactly as if there
// were no own vehicle.
TEST_F(Sto, AnEndedOwnVehicleIsNoVehicle)
{
    Vehicle own{};
    own.endedTime = 5;
    vehSetPlayerVehicleStandIn(&own);
    EXPECT_EQ(deliver("stream_vehicle"), 8);
    EXPECT_TRUE(ids().empty());
}

TEST_F(Sto, CrewOfTheBailedVehicleBailsOutToo)
{
    Vehicle own{};
    own.vehicleId = 0x111;
    // Any id other than the bailed vehicle's is used above, so the match has to come from the
    // joined crew post. Record 11 is therefore made here, unlike in the stream table.
    own.crewStation = 2;
    // The paratroopers' vehicles are made from the table (index 0 for an unknown key).
    VehicleType trooper;
    trooper.Type = VEH_TYPE_PERSON;
    vehtypeSetTable({trooper});
    // The crew post joined is what the bail-out is matched with.
    GameClient::instance()->JoinCrew(NurlObjectId{}, 0xABCDEF);
    vehSetPlayerVehicleStandIn(&own);
    EXPECT_EQ(deliver("stream_bailout"), vec("stream_bailout").bits);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{11, 12}));
    EXPECT_EQ(netJournalCount("vehBailout"), 1);

    // The driver (station 1) doesn't follow.
    stoRemoveAll();
    own.crewStation = 1;
    EXPECT_EQ(deliver("stream_bailout"), vec("stream_bailout").bits);
    EXPECT_EQ(netJournalCount("vehBailout"), 1);
    // The objects go before the table their vehicles were made from is emptied.
    stoRemoveAll();
    vehtypeSetTable({});
}

// The records need an owner that is a GameClient. A plain client and no owner at all both stop
// after the 8 leading bits, with nothing created.
TEST_F(Sto, WithoutAGameClientTheFirstRecordStops)
{
    vy7::Client plain;
    nurlSetEndpointOwner(t, &plain);
    EXPECT_EQ(deliver("stream_create"), 8);
    EXPECT_TRUE(ids().empty());
    // Covers the second case and also takes the endpoint off the local client, which ends with
    // this function.
    nurlSetEndpointOwner(t, nullptr);
    EXPECT_EQ(deliver("stream_create"), 8);
    nurlSetEndpointOwner(t, GameClient::instance());
}

// The same removal stream is delivered twice. The second time its id 5 is gone already, yet the
// whole stream must still be consumed, so that one unknown id can't hold up the records behind it.
TEST_F(Sto, RemovalRecordsAndUnknownIds)
{
    ASSERT_EQ(deliver("stream_create"), vec("stream_create").bits);
    ASSERT_NE(stoFind(5), nullptr);
    EXPECT_EQ(deliver("stream_remove"), vec("stream_remove").bits);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{6}));
    EXPECT_EQ(deliver("stream_remove"), vec("stream_remove").bits); // logged, nothing else
    EXPECT_EQ(ids(), (std::vector<uint32_t>{6}));
    stoRemove(6);
    EXPECT_EQ(stoCount(), 0u);
}

TEST_F(Sto, ExpiryFollowsTheTransportClock)
{
    ASSERT_EQ(deliver("stream_expire"), vec("stream_expire").bits);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{24, 25}));
    // Object 24 has 1000 ms to live from kNow: at 999 it must still be there, at 1000 it must be
    // gone.
    nurlClock64 = kNow + 999;
    stoRemoveExpired();
    EXPECT_EQ(ids(), (std::vector<uint32_t>{24, 25}));
    nurlClock64 = kNow + 1000;
    stoRemoveExpired();
    EXPECT_EQ(ids(), (std::vector<uint32_t>{25})); // no lifetime: stays

    // Only removable objects go.
    ASSERT_EQ(deliver("stream_expire"), vec("stream_expire").bits);
    stoFind(24)->removable = 0;
    nurlClock64 = kNow + 5000;
    stoRemoveExpired();
    EXPECT_EQ(ids(), (std::vector<uint32_t>{24, 25}));
}

// An age beyond the clock's value would make kNow - age wrap to a huge number. created is held at
// 1 instead, as 0 means never created, and the age becomes 999999. The longest lifetime, 16777215
// * 25 = 419430375 ms, is far above that, so the object hasn't expired.
TEST_F(Sto, AnAgeOlderThanTheClockDoesNotWrap)
{
    ASSERT_EQ(deliver("stream_old"), vec("stream_old").bits);
    const ServerTrackedObject* o = stoFind(23);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->created, 1u);
    EXPECT_EQ(o->age(), kNow - 1);
    EXPECT_EQ(o->lifetime, 0xFFFFFFu * 25);
    EXPECT_FALSE(o->isExpired());
}

// The pop is played at an age of 150 ms but not at 250 ms. The fizz lasts for what is left of
// 10000 ms: 9850 and 9750.
TEST_F(Sto, SmokePopsOnlyWhenYoung)
{
    ASSERT_EQ(deliver("stream_smoke150"), vec("stream_smoke150").bits);
    EXPECT_EQ(netJournalCount("stoSound sounds/pop.wav kind:202 flags:2"), 1);
    EXPECT_EQ(netJournalCount("stoSound sounds/fizz.wav kind:203 flags:0 duration:9850"), 1);
    EXPECT_EQ(netJournalCount("fxSpawnEffect smokegrenade"), 1);
    EXPECT_EQ(netJournalCount("tslSpawnTimedModel"), 0);

    // Counts add up over the whole journal, so the pop of the first stream would otherwise be
    // counted again.
    netJournalClear();
    ASSERT_EQ(deliver("stream_smoke250"), vec("stream_smoke250").bits);
    // Part of the entry is enough for a match, so a pop with other kind or flags would be counted
    // too.
    EXPECT_EQ(netJournalCount("stoSound sounds/pop.wav"), 0);
    EXPECT_EQ(netJournalCount("stoSound sounds/fizz.wav kind:203 flags:0 duration:9750"), 1);
}

// With a lifetime of 0 there is no remaining time to work out. Subtracting an age from it would
// wrap, so sound and effect must both get 0.
TEST_F(Sto, UnlimitedSmokeGetsNoWrappedTime)
{
    ASSERT_EQ(deliver("stream_smoke_unlimited"), vec("stream_smoke_unlimited").bits);
    EXPECT_EQ(netJournalCount("stoSound sounds/pop.wav"), 1); // never created: counts as new
    EXPECT_EQ(netJournalCount("stoSound sounds/fizz.wav kind:203 flags:0 duration:0"), 1);
    bool effect = false;
    // The effect's time is the last value on its line. Comparing the final two characters with "
    // 0" accepts a lone 0 but not a number such as 9850; the size check keeps the subtraction from
    // going below zero.
    for (const std::string& line : netJournalLines())
        effect |= line.rfind("fxSpawnEffect smokegrenade", 0) == 0 && line.size() > 2 &&
                  line.compare(line.size() - 2, 2, " 0") == 0;
    EXPECT_TRUE(effect);
    EXPECT_EQ(netJournalCount("tslSpawnTimedModel TPS\\meshes\\uk_gren_smk\\uk_gren_smk"), 1);
}

TEST_F(Sto, LocalIdsWrapOnlineAfterTenThousand)
{
    rnmainOnline = 1;
    // The count goes on from where earlier objects of the process left it: at most 10,001
    // registrations reach the wrap.
    uint32_t previous = 0, wrappedFrom = 0, wrappedTo = 0;
    for (int i = 0; i < 10001 && !wrappedTo; ++i) {
        auto* o = new ServerTrackedObject;
        ASSERT_EQ(stoRegister(o), 0);
        // The first drop in the numbers is the wrap. previous starts at 0, so the first object
        // can't trigger it.
        if (o->id < previous) {
            wrappedFrom = previous;
            wrappedTo = o->id;
        }
        // Read before stoRemove, after which o must not be used any more.
        previous = o->id;
        stoRemove(o->id);
    }
    EXPECT_EQ(wrappedFrom, 10000u);
    EXPECT_EQ(wrappedTo, 1u);
    rnmainOnline = 0;
    auto* dup = new ServerTrackedObject;
    dup->id = 77;
    ASSERT_EQ(stoRegister(dup), 0);
    auto* again = new ServerTrackedObject;
    again->id = 77;
    // 0 means the list has taken the object over. After 1 (id already tracked) or -1 (already
    // active or activation failed) it still belongs to the caller, hence the deletes.
    EXPECT_EQ(stoRegister(again), 1);
    EXPECT_FALSE(again->isActive()); // a duplicate is never activated
    delete again;
    auto* active = new ServerTrackedObject;
    active->active = 1;
    EXPECT_EQ(stoRegister(active), -1);
    delete active;
}

// Terrain objects of a scenario show at once offline; online after their show delay.
TEST_F(Sto, ShowDelayRunsOnTheTransportClock)
{
    const double at[3] = {1, 2, 3};
    TerrainSTO scenery("house", at, nullptr, 0);
    EXPECT_EQ(scenery.created, kNow);
    EXPECT_EQ(scenery.showDelay, 20000u);
    EXPECT_EQ(scenery.lifetime, 0u);
    EXPECT_EQ(scenery.removable, 1);
    MobileSpawnSTO mobile;
    mobile.created = kNow;
    PlayerPlacedSTO placed;
    placed.created = kNow;

    rnmainOnline = 0;
    EXPECT_TRUE(scenery.isReady());
    rnmainOnline = 1;
    EXPECT_FALSE(scenery.isReady());
    EXPECT_FALSE(mobile.isReady());
    EXPECT_TRUE(placed.isReady()); // no delay
    // The delay ends at exactly 20000 ms: one millisecond earlier the object is still held back.
    nurlClock64 = kNow + 19999;
    EXPECT_FALSE(mobile.isReady());
    nurlClock64 = kNow + 20000;
    EXPECT_TRUE(scenery.isReady());
    EXPECT_TRUE(mobile.isReady());
    rnmainOnline = 0;

    // A terrain object whose model can't be had never activates; it is dropped, the stream goes on.
    EXPECT_FALSE(scenery.activate());
    auto* lost = new TerrainSTO("no-such-model", at, nullptr, 0);
    EXPECT_EQ(stoRegister(lost), -1);
    delete lost;
}

// A terrain object places an instance of its model into the world, scaled by its own scale
// vector, links itself to it and releases it when it goes.
TEST_F(Sto, TerrainObjectsPlaceAndReleaseTheirModel)
{
    ASSERT_TRUE(obmainInit());
    OBJECT* root = obNewWorldObject();
    std::snprintf(root->name, sizeof root->name, "house_root");
    root->flags = OBJECT_GROUP;
    OBJECT* wall = obCreateMeshObject("wall", 3, 1);
    wall->flags = OBJECT_VISIBLE;
    wall->parent = root;
    root->child = wall;
    OB_VERTEX* v = obGetVertexData(wall);
    ASSERT_NE(v, nullptr);
    v[1].pos[0] = 1.0f;
    v[2].pos[1] = 2.0f;
    ASSERT_NE(obpoolRegisterModel("terrain\\house", root), nullptr);

    const double at[3] = {10, 20, 30};
    // Gets any earlier change out of the way, so that the true expected after stoRegister comes
    // from this object.
    trnObjectsChanged(false);
    auto* house = new TerrainSTO("house", at, nullptr, 0);
    // Must be set before stoRegister, because activation builds the scaled instance.
    house->scale[0] = house->scale[1] = house->scale[2] = 2.0f;
    ASSERT_EQ(stoRegister(house), 0);
    ASSERT_NE(house->placed, nullptr);
    EXPECT_EQ(house->placed->user, house);
    EXPECT_TRUE(trnObjectsChanged(false));
    EXPECT_FALSE(house->activate()); // already active
    OBJECT* placedWall = house->placed->child;
    ASSERT_NE(placedWall, nullptr);
    const OB_VERTEX* pv = obGetVertexData(placedWall);
    ASSERT_NE(pv, nullptr);
    // Scale 2 turns 1 into 2 and 2 into 4. The instance has vertices of its own, as the model's
    // value below is still 1.
    EXPECT_EQ(pv[1].pos[0], 2.0f);
    EXPECT_EQ(pv[2].pos[1], 4.0f);
    EXPECT_EQ(v[1].pos[0], 1.0f); // the model itself stays
    house->deactivate();
    EXPECT_EQ(house->placed, nullptr);
    EXPECT_FALSE(house->isActive());
    // deactivate() only releases the model; the object stays in the list until it is removed.
    stoRemove(house->id);
    EXPECT_EQ(stoCount(), 0u);
    obmainKill();
}

// Player-placed objects take their model from their specification, show their owner's flag, join
// the terrain objects while active and close the own pending placement of their kind.
TEST_F(Sto, PlayerPlacedObjectsPlaceTheirSpecificationsModel)
{
    const std::string data = testing::TempDir() + "/sto_ppo";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data + "/vehicles/ground/groundman");
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // loadFile() reads it. Specification 8 names a model that is never registered.
    std::ofstream(data + "/" + PPOSpecLoader::kPath)
        << "<ppo><spec id=\"7\" kind=\"7\" name=\"Tent\" model=\"ppo_tent\"><builder side=\"1\"/></spec>"
           "<spec id=\"8\" kind=\"1\" name=\"Ghost\" model=\"no_such_model\"/></ppo>\n";
    const int savedMode = fsGetMode();
    fsSetMode(0);
    fsSetLooseDataDir(data);
    ASSERT_TRUE(ppoSpecLoader().loadFile());
    ASSERT_TRUE(obmainInit());
    trncdInit();

    OBJECT* root = obNewWorldObject();
    obSetName(root, "tent");
    root->flags = OBJECT_GROUP;
    OBJECT* flags[2] = {obNewWorldObject(), obNewWorldObject()};
    obSetName(flags[0], "uk_flag");
    obSetName(flags[1], "fr_flag");
    root->child = flags[0];
    flags[0]->parent = flags[1]->parent = root;
    flags[0]->sibling = flags[1];
    ASSERT_NE(obpoolRegisterModel("ppo_tent", root), nullptr);

    // A build of the same kind waits for its object.
    ASSERT_NE(fpPPOCreate(7, nullptr, nullptr, nullptr, 1), nullptr);
    ppoMarkPending();

    const double at[3] = {100, 200, -5};
    auto* tent = new PlayerPlacedSTO(7, 3, at, nullptr);
    EXPECT_EQ(tent->type, STO_PLAYER_PLACED);
    EXPECT_EQ(tent->created, kNow);
    EXPECT_EQ(tent->modelName(), "ppo_tent");
    ASSERT_EQ(stoRegister(tent), 0);
    ASSERT_NE(tent->placed, nullptr);
    EXPECT_EQ(tent->placed->user, tent);
    EXPECT_EQ(tent->placed->child->flags & OBJECT_VISIBLE, 0u);           // uk_flag
    EXPECT_EQ(tent->placed->child->sibling->flags & OBJECT_VISIBLE, 1u);  // fr_flag: country 3
    trnObjectEntry* entry = trnFindObjectEntry(tent->placed);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->ownerCountry, 3);
    EXPECT_EQ(entry->sto, tent);
    EXPECT_EQ(entry->objectId, int(tent->id));
    EXPECT_EQ(ppoGetActive(), nullptr); // the pending build closed
    EXPECT_FALSE(ppoIsPending());

    // Damage goes to the queue; a touch has nothing to report.
    stoDamageQueue().elements.clear();
    // Zero is refused; -40 and -2 have the same sign and merge into one entry of -42.
    EXPECT_FALSE(tent->queueValue(0));
    EXPECT_TRUE(tent->queueValue(-40));
    EXPECT_TRUE(tent->queueValue(-2));
    ASSERT_EQ(stoDamageQueue().elements.size(), 1u);
    EXPECT_EQ(int64_t(stoDamageQueue().elements[0].value), -42);
    stoDamageQueue().elements.clear();

    // Going, it leaves the terrain objects.
    const uint32_t id = tent->id;
    // Kept because deactivate() clears tent->placed. Afterwards the pointer serves only as a
    // lookup key.
    OBJECT* placed = tent->placed;
    tent->deactivate();
    EXPECT_EQ(tent->placed, nullptr);
    EXPECT_EQ(trnFindObjectEntry(placed), nullptr);
    stoRemove(id);

    // Unknown specification or model: tracked without a model, the update goes on.
    const struct {
        int spec;
    } unknown[] = {{99}, {8}};
    for (const auto& u : unknown) {
        auto* ghost = new PlayerPlacedSTO(u.spec, 2, at, nullptr);
        ASSERT_EQ(stoRegister(ghost), 0) << u.spec;
        EXPECT_TRUE(ghost->isActive());
        EXPECT_EQ(ghost->placed, nullptr);
    }
    // The tent has left and neither ghost has joined, so the list of terrain objects is empty.
    EXPECT_EQ(trncdGetTerrainObjects(), nullptr);

    MobileSpawnSTO mobile(7, 4, at, nullptr);
    EXPECT_EQ(mobile.type, STO_MOBILE_SPAWN);
    EXPECT_EQ(mobile.showDelay, 20000u);
    EXPECT_EQ(mobile.specNumber(), 7);
    EXPECT_EQ(mobile.country(), 4);

    // Objects go first, while the world and terrain tables they are linked into still exist. The
    // file settings are process-wide and are put back for later tests.
    stoRemoveAll();
    ppoCancel(true);
    trncdKill();
    obmainKill();
    fsSetLooseDataDir("");
    fsSetMode(savedMode);
}

// --- damage queue --------------------------------------------------------------------------------

struct QueueRow {
    const char* what;
    bool terrain;
    // Queued one after the other for a single id; taken holds the matching return values and
    // entries what the queue has at the end.
    std::vector<int64_t> values;
    std::vector<bool> taken;
    std::vector<int64_t> entries;
};

// A value joins the object's entry when the signs agree and the sum fits; otherwise it gets a new
// entry. Zero is refused, except by a TerrainSTO, which queues it as a mark that later values add
// to: 0, -1, -1 ends as one entry of -2.
TEST_F(Sto, QueueValueRules)
{
    // One below the maximum, so adding 5 would pass it by 4.
    const int64_t big = INT64_MAX - 1;
    const QueueRow rows[] = {
        {"sum", false, {5, 7}, {true, true}, {12}},
        {"zero adds nothing", false, {0}, {false}, {}},
        {"zero beside an entry", false, {5, 0}, {true, false}, {5}},
        {"negative sum", false, {-5, -7}, {true, true}, {-12}},
        {"signs meet: new entry", false, {5, -7}, {true, true}, {5, -7}},
        {"overflow: new entry", false, {big, 5}, {true, true}, {big, 5}},
        {"terrain zero marks", true, {0, 0}, {true, true}, {0}},
        {"terrain adds to a mark", true, {0, -1, -1}, {true, true, true}, {-2}},
        {"terrain sum", true, {5, 7}, {true, true}, {12}},
        {"terrain overflow", true, {big, 5}, {true, true}, {big, 5}},
    };
    for (const QueueRow& row : rows) {
        SCOPED_TRACE(row.what);
        stoDamageQueue().elements.clear();
        std::unique_ptr<ServerTrackedObject> o;
        if (row.terrain)
            o = std::make_unique<TerrainSTO>("m", nullptr, nullptr, 0);
        else
            o = std::make_unique<VehicleSTO>();
        o->id = 42;
        for (size_t i = 0; i < row.values.size(); ++i)
            EXPECT_EQ(o->queueValue(row.values[i]), row.taken[i]) << i;
        std::vector<int64_t> got;
        for (const StoDamage& d : stoDamageQueue().elements) {
            EXPECT_EQ(d.id, 42u);
            got.push_back(int64_t(d.value));
        }
        EXPECT_EQ(got, row.entries);
    }
    // The kinds that take no values.
    stoDamageQueue().elements.clear();
    SmokeSTO smoke;
    BailoutSTO bail;
    OrdnanceSTO ordnance;
    for (ServerTrackedObject* o : std::initializer_list<ServerTrackedObject*>{&smoke, &bail, &ordnance})
        EXPECT_FALSE(o->queueValue(5));
    EXPECT_TRUE(stoDamageQueue().elements.empty());
}

// The ident is the negated object id in 32 bits. For 0x80000000 the unsigned negation gives the
// same bits again, which read as INT32_MIN; 7 simply gives -7.
TEST_F(Sto, TheLowestObjectIdGivesItsVehicleAnIdentWithoutOverflow)
{
    vehtypeSetTable({VehicleType{}});
    VehicleSTO v;
    v.id = 0x80000000u; // minus this id has no 32-bit twin: it wraps to itself
    ASSERT_TRUE(v.activate());
    ASSERT_TRUE(v.getVehicle());
    EXPECT_EQ(v.getVehicle()->ident, INT32_MIN);
    // The ident is set when the vehicle is made, so the object has to be deactivated before the
    // new id can show.
    v.deactivate();
    v.id = 7;
    ASSERT_TRUE(v.activate());
    ASSERT_TRUE(v.getVehicle());
    EXPECT_EQ(v.getVehicle()->ident, -7);
    v.deactivate();
    vehtypeSetTable({});
}

// With nobody to send to, the flush still empties the queue, so values can't pile up. type stays 3
// and next is back at 0.
TEST_F(Sto, FlushWithoutChatHostDropsTheValues)
{
    VehicleSTO v;
    v.id = 1;
    v.queueValue(3);
    stoFlushDamageQueue();
    EXPECT_TRUE(stoDamageQueue().elements.empty());
    EXPECT_EQ(stoDamageQueue().type, 3u);
    EXPECT_EQ(stoDamageQueue().next, 0u);
}

// --- country flags -------------------------------------------------------------------------------

TEST_F(Sto, CountryFlagShowsTheOwnersNodeOnly)
{
    // root -> body -> (UK_Flag, us_flag); root's sibling carries fr_flag; de_flag absent.
    std::vector<std::unique_ptr<OBJECT>> nodes;
    // The vector holds pointers to separately allocated nodes, so the returned addresses stay
    // valid while it grows. Zeroing leaves links and flags clear.
    auto make = [&](const char* name) {
        nodes.push_back(std::make_unique<OBJECT>());
        OBJECT* o = nodes.back().get();
        std::memset(static_cast<void*>(o), 0, sizeof *o);
        std::snprintf(o->name, sizeof o->name, "%s", name);
        return o;
    };
    OBJECT* root = make("root");
    OBJECT* body = make("body");
    // The mixed case is on purpose: the node must be found just like the lower-case names.
    OBJECT* uk = make("UK_Flag");
    OBJECT* us = make("us_flag");
    OBJECT* fr = make("fr_flag");
    root->child = body;
    body->parent = root;
    body->child = uk;
    uk->parent = body;
    uk->sibling = us;
    us->parent = body;
    // The search has to cover the root's siblings too, not just its children.
    root->sibling = fr;

    const struct {
        int country;
        bool uk, us, fr;
    } rows[] = {{1, true, false, false}, {2, false, true, false}, {3, false, false, true}, {5, false, false, false}};
    for (const auto& row : rows) {
        // Country 5 has no node in this tree, so its flags start visible to show that all are
        // hidden. In the other rows they start hidden, to show that the owner's is switched on.
        uk->flags = us->flags = fr->flags = row.country == 5 ? uint32_t(OBJECT_VISIBLE) : 0u;
        stoShowCountryFlag(root, row.country);
        EXPECT_EQ((uk->flags & OBJECT_VISIBLE) != 0, row.uk) << row.country;
        EXPECT_EQ((us->flags & OBJECT_VISIBLE) != 0, row.us) << row.country;
        EXPECT_EQ((fr->flags & OBJECT_VISIBLE) != 0, row.fr) << row.country;
    }
    EXPECT_TRUE(root->flags2 & OBJECT2_COUNTRYFLAG);
    EXPECT_TRUE(us->flags2 & OBJECT2_COUNTRYFLAG);
    // A null root must simply be accepted.
    stoShowCountryFlag(nullptr, 1);
}

// Without a town under heavy enemy air, a running siren of the shown model stops; with the
// preference off, nothing is touched.
TEST_F(Sto, SirenStopsWhenNoTownCallsForIt)
{
    OBJECT group{}, node{};
    std::memset(static_cast<void*>(&group), 0, sizeof group);
    std::memset(static_cast<void*>(&node), 0, sizeof node);
    group.flags = OBJECT_GROUP;
    group.child = &node;
    node.radiusSq = 16.0f;
    auto entry = std::make_unique<trnObjectEntry>();
    std::memset(static_cast<void*>(entry.get()), 0, sizeof *entry);
    // With a single model, index 0 is the valid one and the 3 used below is out of range.
    entry->models[0] = &group;
    entry->modelCount = 1;
    entry->stratId = 0; // no strategic object: no town
    // Any slot other than -1 stands for a running siren; -1 is what remains once it has been
    // stopped.
    entry->sirenSlot = 7;

    prefAppWantmessagealert = 0;
    stoUpdateAirRaidSiren(entry.get(), 0);
    EXPECT_EQ(entry->sirenSlot, 7);

    prefAppWantmessagealert = 1;
    stoUpdateAirRaidSiren(entry.get(), 3); // no such model: nothing
    EXPECT_EQ(entry->sirenSlot, 7);
    stoUpdateAirRaidSiren(entry.get(), 0);
    EXPECT_EQ(entry->sirenSlot, -1);
    stoUpdateAirRaidSiren(nullptr, 0);
}

} // namespace
