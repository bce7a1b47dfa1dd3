// Vehicle state records against the vectors of an independent writer (tests/peers/wire.py), the
// WORLD_UPDATE checks and the delay ring.
#include "net/vehstate.h"
#include "wirevectors.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>

namespace {

// VS_VALUE_A is left out, so expectSlot does not check valueA, although fill sets it.
constexpr uint32_t kFull = VS_FIRE1 | VS_TURRETS | VS_IDENTITY | VS_POSITION | VS_TRAILER | VS_LINK;
// The axes have a positive, a zero and a negative base, so a wrong sign or a swapped axis shows in
// the positions.
const int32_t kBase[3] = {1000, 0, -5};

// A missing name fails the test without stopping it: the caller gets an empty vector, and the end
// iterator is not dereferenced. Both possible results are static, so callers may keep the
// reference.
const wirevec::Vector& vec(const char* name)
{
    static const wirevec::Vector none;
    auto it = wirevec::all().find(name);
    EXPECT_NE(it, wirevec::all().end()) << name;
    return it == wirevec::all().end() ? none : it->second;
}

void fillAux(VehicleState& r)
{
    // Each element gets its own value, 10 times the group plus the index, so aux[3][5] is 35 and
    // swapped indices would be noticed.
    for (int g = 0; g < 4; ++g)
        for (int i = 0; i < 6; ++i)
            r.aux[g][i] = uint8_t(g * 10 + i);
}

void fill(VehicleState& r, uint32_t flags)
{
    // The values are set whatever flags holds. The offsets are not set here: a caller that packs a
    // position must fill them in itself.
    r.vehicleIndex = 77;
    r.flags = flags;
    r.stamp = 123456;
    r.linkId = 0xABCDEF01;
    r.linkValue = 0x5A;
    r.firing[0] = 0x99;
    // The fourth byte, 3, is the country; the reader derives both country and side from it.
    const uint8_t type[4] = {7, 2, 1, 3};
    std::memcpy(r.vehicleType, type, 4);
    r.valueF = 100;
    r.playerName = 0x0102030405060708;
    r.unitId = 0x0321;
    r.trailer = 0xCAFEBABE;
    r.valueA = 0x11223344;
    fillAux(r);
    // Bits 0 and 2 are set, so turrets 0 and 2 are sent.
    r.turretMask = 0x05;
    const uint8_t t0[4] = {0xA0, 0xA1, 0xA2, 0xA3}, t2[4] = {0xC0, 0xC1, 0xC2, 0xC3};
    std::memcpy(r.turrets[0], t0, 4);
    std::memcpy(r.turrets[2], t2, 4);
    std::memset(r.turrets[1], 0xFF, 4); // not in the mask: not sent
    r.listByte = 5;                      // goes as 1
}

// Holds for both slot vectors, veh_slot and veh_slot_received, when they are decoded against
// kBase.
void expectSlot(const VehicleState& r)
{
    EXPECT_EQ(r.vehicleIndex, 77u);
    EXPECT_EQ(r.stamp, 123456u);
    EXPECT_EQ(r.linkId, 0xABCDEF01u);
    EXPECT_EQ(r.linkValue, 0x5A);
    EXPECT_EQ(r.firing[0], 0x99);
    EXPECT_EQ(r.country, 3);
    EXPECT_EQ(r.side, 1); // country 3 is allied
    EXPECT_EQ(r.valueF, 100);
    EXPECT_EQ(r.playerName, 0x0102030405060708u);
    EXPECT_EQ(r.unitId, 0x0321u);
    EXPECT_EQ(r.trailer, 0xCAFEBABEu);
    // Offset -1 from base 1000 is 999.
    EXPECT_EQ(r.position[0], 999);
    // Base 0 plus offset 2 gives 2; on the next axis, base -5 plus offset -5 gives -10.
    EXPECT_EQ(r.position[1], 2);
    EXPECT_EQ(r.position[2], -10);
    EXPECT_EQ(r.offset[0], 999);
    EXPECT_EQ(r.aux[1][0], 10);
    EXPECT_EQ(r.aux[3][5], 35);
    EXPECT_EQ(r.turretMask, 0x05);
    EXPECT_EQ(r.turrets[2][3], 0xC3);
    // The sender held 0xFF here, but mask bit 1 is clear, so the reader must end up with zero.
    EXPECT_EQ(r.turrets[1][0], 0);
    EXPECT_EQ(r.listByte, 1);
}

TEST(VehicleStates, ListRecordPacksToTheWritersBitsAndUnpacks)
{
    const wirevec::Vector& theirs = vec("veh_slot");
    VehicleState r;
    fill(r, kFull);
    // For packing, offset holds absolute coordinates, here 999, 2 and -10; the record carries
    // their differences from the base, -1, 2 and -5.
    for (int axis = 0; axis < 3; ++axis)
        r.offset[axis] = kBase[axis] + (axis == 0 ? -1 : axis == 1 ? 2 : -5);
    wirevec::Vector ours = wirevec::pack([&](ACTION_OBJECT* a) {
        return commPackVehicleSlots(1, a->buffer, 0, &r, 1, kBase);
    });
    // The bit count is compared too because the bytes are rounded up: 9 bits and 16 bits both fill
    // two bytes.
    EXPECT_EQ(ours.bits, theirs.bits);
    EXPECT_EQ(wirevec::hex(ours.bytes), wirevec::hex(theirs.bytes));

    VehicleState back;
    EXPECT_EQ(wirevec::unpack(theirs, [&](ACTION_OBJECT* a) { return commPackVehicleSlots(0, a->buffer, 0, &back, 1, kBase); }),
              theirs.bits);
    expectSlot(back);
    // With the last byte cut off, the reader must return a negative offset.
    VehicleState cut;
    EXPECT_LT(wirevec::unpack(theirs, [&](ACTION_OBJECT* a) { return commPackVehicleSlots(0, a->buffer, 0, &cut, 1, kBase); }, 1),
              0);
}

TEST(VehicleStates, ReceivedIdentityFieldsAndEveryHeadField)
{
    const wirevec::Vector& theirs = vec("veh_slot_received");
    VehicleState r;
    EXPECT_EQ(wirevec::unpack(theirs, [&](ACTION_OBJECT* a) { return commPackVehicleSlots(0, a->buffer, 0, &r, 1, kBase); }),
              theirs.bits);
    expectSlot(r);
    // fill leaves identityFlags, byteE, byteD and squadName unset, so reading them can only be
    // tested with a vector from the writer.
    EXPECT_EQ(r.identityFlags, 0x108);
    EXPECT_EQ(r.byteE, 0xEE);
    EXPECT_EQ(r.byteD, 0xDD);
    EXPECT_EQ(r.squadName, 0x4242u);
    EXPECT_EQ(r.stateBytes[6], 7);
    EXPECT_EQ(r.valueA, 0x11223344u);
    EXPECT_EQ(r.valueB, 0x5566);
    EXPECT_EQ(r.valueC, 0x7788);
    EXPECT_EQ(r.firing[1], 0xAA);
}

TEST(VehicleStates, OwnStateCarriesRawPositionBytes)
{
    const wirevec::Vector& theirs = vec("own_state");
    VehicleState r;
    fill(r, VS_POSITION | VS_TURRETS | VS_VALUE_A);
    // This record takes no base, so the coordinates must come back in position exactly as given,
    // the negative one included.
    r.offset[0] = 1000;
    r.offset[1] = -2;
    r.offset[2] = 30;
    r.ownValues[0] = 8;
    r.ownValues[1] = 9;
    r.extraValue = 0x1234;
    r.extraFlag = 1;
    wirevec::Vector ours = wirevec::pack([&](ACTION_OBJECT* a) { return commPackVehicleState(1, a->buffer, 0, &r); });
    EXPECT_EQ(ours.bits, theirs.bits);
    EXPECT_EQ(wirevec::hex(ours.bytes), wirevec::hex(theirs.bytes));
    VehicleState back;
    EXPECT_EQ(wirevec::unpack(theirs, [&](ACTION_OBJECT* a) { return commPackVehicleState(0, a->buffer, 0, &back); }),
              theirs.bits);
    EXPECT_EQ(back.position[1], -2);
    EXPECT_EQ(back.position[2], 30);
    EXPECT_EQ(back.extraValue, 0x1234);
    EXPECT_EQ(back.extraFlag, 1);
    EXPECT_EQ(back.ownValues[1], 9u);
    EXPECT_EQ(back.turretMask, 0x05);
    // back still holds the values of the full read; only the return value counts here.
    EXPECT_LT(wirevec::unpack(theirs, [&](ACTION_OBJECT* a) { return commPackVehicleState(0, a->buffer, 0, &back); }, 1), 0);
}

// Runs the reader on a copy of the payload less cut bytes and returns the end offset in bits, or a
// negative error. out gets the first list entry whatever the result, so it means something only
// after a successful read.
int32_t readWorld(const wirevec::Vector& v, bool up, const char** reason, size_t cut = 0, uint64_t* stamp = nullptr,
                  VehicleState* out = nullptr)
{
    std::vector<uint8_t> bytes(v.bytes.begin(), v.bytes.end() - long(cut));
    // Spare capacity could hide a read past the end from a memory checker.
    bytes.shrink_to_fit();
    auto list = std::make_unique<VehicleState[]>(WORLD_UPDATE_CAPACITY);
    WorldUpdateHeader header;
    uint64_t s = 0;
    int32_t end = commReadWorldUpdate(bytes.data(), int32_t(bytes.size()), up, &header, list.get(), &s, reason);
    if (stamp)
        *stamp = s;
    if (out)
        *out = list[0];
    return end;
}

TEST(VehicleStates, WorldUpdateHeaderLimitsAndStamp)
{
    const char* reason = nullptr;
    uint64_t stamp = 0;
    VehicleState first;
    const wirevec::Vector& world = vec("world_update");
    // A successful read ends exactly at the vector's bit count and leaves reason null.
    EXPECT_EQ(readWorld(world, false, &reason, 0, &stamp, &first), world.bits);
    EXPECT_EQ(reason, nullptr);
    EXPECT_EQ(stamp, 5000u);
    EXPECT_EQ(first.position[0], 999);
    // The stamp must lie inside the payload.
    EXPECT_EQ(readWorld(world, false, &reason, 1), -22);

    EXPECT_EQ(readWorld(vec("world_update_65"), false, &reason), -22);
    EXPECT_STREQ(reason, "badNV");
    // The same bytes are refused upward and accepted downward because the limit depends on
    // direction: mode 4 allows 15 up and 48 down.
    const wirevec::Vector& m4 = vec("world_update_mode4_16");
    EXPECT_EQ(readWorld(m4, true, &reason), -22);
    EXPECT_STREQ(reason, "badNVF");
    EXPECT_EQ(readWorld(m4, false, &reason), m4.bits);
    // A header cut short is refused before anything is read.
    wirevec::Vector shortOne{64, std::vector<uint8_t>(world.bytes.begin(), world.bytes.begin() + 8)};
    EXPECT_EQ(readWorld(shortOne, false, &reason), -22);
}

TEST(VehicleStates, WorldUpdateBaseWordsWrapRatherThanOverflow)
{
    // The first slot's x offset is -1: from the lowest base word it wraps to the highest.
    wirevec::Vector world = vec("world_update");
    const int32_t lowest = INT32_MIN;
    // The x base word is the first four bytes of the payload, in host byte order. world is a copy,
    // so patching it leaves the shared vector as loaded.
    std::memcpy(world.bytes.data(), &lowest, 4);
    const char* reason = nullptr;
    VehicleState first;
    EXPECT_EQ(readWorld(world, false, &reason, 0, nullptr, &first), world.bits);
    EXPECT_EQ(first.position[0], INT32_MAX);

    VehicleState r;
    fill(r, VS_POSITION);
    // Modulo 2^32 the differences are small: INT32_MIN + 3 less INT32_MAX is 4, INT32_MAX - 4 less
    // INT32_MIN is -5, and the last is -7. Plain signed subtraction would overflow on the first
    // two.
    const int32_t base[3] = {INT32_MAX, INT32_MIN, 0};
    r.offset[0] = INT32_MIN + 3;
    r.offset[1] = INT32_MAX - 4;
    r.offset[2] = -7;
    wirevec::Vector ours = wirevec::pack([&](ACTION_OBJECT* a) { return commPackVehicleSlots(1, a->buffer, 0, &r, 1, base); });
    VehicleState back;
    EXPECT_EQ(wirevec::unpack(ours, [&](ACTION_OBJECT* a) { return commPackVehicleSlots(0, a->buffer, 0, &back, 1, base); }),
              ours.bits);
    EXPECT_EQ(back.position[0], INT32_MIN + 3);
    EXPECT_EQ(back.position[1], INT32_MAX - 4);
    EXPECT_EQ(back.position[2], -7);
}

TEST(VehicleStates, DelayRingOver121Updates)
{
    DelayRing ring;
    ring.add(1000, 1000); // stamp equal to the clock: 1 ms
    EXPECT_EQ(ring.last, 1u);
    ring.add(1000, 2000); // a stamp after the clock: 1 ms
    EXPECT_EQ(ring.last, 1u);
    // The clock is 200 ms past the stamp, and half of that is expected as the delay.
    for (int i = 0; i < 119; ++i)
        ring.add(1000, 800); // 100 ms each
    // 121 updates: the first fell out of the 120-entry ring.
    EXPECT_EQ(ring.count, DelayRing::Size);
    // One of the two 1 ms samples is left, so the sum is 11901 and the average, by integer
    // division, is 99.
    EXPECT_EQ(ring.sum, 1u + 119u * 100u);
    EXPECT_EQ(ring.average, (1u + 119u * 100u) / 120u);
    // This pushes out the last 1 ms sample: 11901 - 1 + 100 = 12000.
    ring.add(1000, 800);
    EXPECT_EQ(ring.sum, 120u * 100u);
    EXPECT_EQ(ring.average, 100u);
}

TEST(VehicleStates, SideFollowsTheCountryInTheTypesFourthByte)
{
    // The rows sit on both sides of each change: countries 1 to 3 give side 1, 4 and 5 give side
    // 2, and 6 and 255 give side 3.
    const struct {
        uint8_t country, side;
    } rows[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {255, 3}};
    for (const auto& row : rows) {
        VehicleState r;
        fill(r, VS_IDENTITY);
        r.vehicleType[3] = row.country;
        wirevec::Vector v = wirevec::pack([&](ACTION_OBJECT* a) { return commPackVehicleIdentity(1, a->buffer, 0, &r); });
        VehicleState back;
        // No row expects 99, so a reader that does not write side cannot pass on a leftover value.
        back.side = 99;
        EXPECT_EQ(wirevec::unpack(v, [&](ACTION_OBJECT* a) { return commPackVehicleIdentity(0, a->buffer, 0, &back); }),
                  v.bits);
        EXPECT_EQ(back.country, row.country);
        EXPECT_EQ(back.side, row.side) << int(row.country);
    }
}

TEST(VehicleStates, UpdateModeOutsideTheTableIsRefused)
{
    // One vehicle is within every mode's limit; only the mode itself can refuse it.
    const char* reason = nullptr;
    // An unknown mode must be refused in both directions, with the same reason text as a count
    // above a mode's limit.
    for (bool up : {false, true}) {
        EXPECT_EQ(readWorld(vec("world_update_mode5"), up, &reason), -22);
        EXPECT_STREQ(reason, "badNVF");
    }
}

TEST(VehicleStates, UpdateModeTable)
{
    // The world_update_mode4_16 case depends on these two limits: its payload must be too large
    // for 15 up and fit within 48 down.
    EXPECT_EQ(commUpdateModes[4].limitDown, 48u);
    EXPECT_EQ(commUpdateModes[4].intervalUp, 40u);
    EXPECT_EQ(commUpdateModes[4].limitUp, 15u);
    EXPECT_STREQ(commUpdateModes[0].label, "um:0 88 Limit 20/Update 100ms");
}

} // namespace
