// Unpacking the two largest cell host messages against a memcpy of the same bytes, in one run
// so the ratio holds on a noisy machine: a WORLD_UPDATE of 64 vehicles with identity, position,
// turrets, link and trailer, and a STRAT_EVENTS of 375 entries.
// bench-libs: vy7_net vy7_app
#include "net/vehrec.h"
#include "net/vehstate.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Builds the message once for both world update benchmarks: header, packed vehicle records, then
// an 8-byte stamp. The result is empty if packing fails.
std::vector<uint8_t> worldUpdate48()
{
    // Starts zeroed, so the header bytes not written below (12, 16 and 17) stay zero.
    std::vector<uint8_t> bytes(16384, 0);
    // Header: base (1000, 0, -5), world 7, update mode 4 with the largest list the host sends
    // (48 vehicles while the back channel is down).
    const int32_t base[3] = {1000, 0, -5};
    // Taken from the mode table, so the message follows a change there. It must fit the one count
    // byte at offset 15 and must not exceed WORLD_UPDATE_CAPACITY, the length of the list.
    const int count = int(commUpdateModes[4].limitDown);
    std::memcpy(bytes.data(), base, 12);
    bytes[13] = 7;
    bytes[14] = 4;
    bytes[15] = uint8_t(count);
    auto list = std::make_unique<VehicleState[]>(WORLD_UPDATE_CAPACITY);
    for (int i = 0; i < count; ++i) {
        VehicleState& r = list[i];
        r.vehicleIndex = uint32_t(100 + i);
        r.flags = VS_FIRE1 | VS_TURRETS | VS_IDENTITY | VS_POSITION | VS_TRAILER | VS_LINK;
        r.stamp = uint32_t(123456 + i);
        r.linkId = uint32_t(i);
        r.linkValue = uint16_t(i & 0xFF);
        r.firing[0] = 3;
        r.vehicleType[3] = 2;
        r.playerName = 0x0102030405060708ull + uint64_t(i);
        r.unitId = uint32_t(i);
        // Positions stay near the base, with a different value for each vehicle: i = 10 gives 970,
        // -30, -35 from the base 1000, 0, -5.
        for (int a = 0; a < 3; ++a)
            r.position[a] = r.offset[a] = base[a] + i * 7 - 100;
        r.turretMask = 0x05;
        r.trailer = 0xCAFEBABE;
    }
    // Counted in bits from the start of the buffer; a negative value means the packing failed.
    int32_t end;
    {
        // The region covers the whole buffer, 131,072 bits, and its block ends before the vector
        // is resized.
        NurlBitRegion bound(bytes.data(), int64_t(bytes.size()) * 8);
        // The leading 1 packs. Bit 144 is byte 18, where the records start behind the header.
        end = commPackVehicleSlots(1, bytes.data(), 144, list.get(), count, base);
    }
    if (end < 0)
        return {};
    // Rounds up to a whole byte, as the stamp is byte aligned: 1,000 bits give 125, 1,001 give
    // 126.
    const size_t at = size_t(end / 8 + (end % 8 ? 1 : 0));
    const uint64_t stamp = 5000;
    std::memcpy(bytes.data() + at, &stamp, 8);
    bytes.resize(at + 8);
    return bytes;
}

std::vector<uint8_t> stratEvents375()
{
    auto packet = std::make_unique<Strat::EventPacket>();
    packet->count = Strat::EventPacket::Capacity;
    for (uint32_t i = 0; i < packet->count; ++i) {
        Strat::EventPacket::Entry& e = packet->entries[i];
        // The mask keeps ids within 15 bits; entry 100 gets 3,700.
        e.id = uint16_t(i * 37 & 0x7FFF);
        // Four entries in a row share a cell. The cast to int matters: i is unsigned, and i / 4 -
        // 40 would wrap for the first 160 entries instead of going negative. Entries 0 to 3 get x
        // = -640, entries 200 to 203 get 160.
        e.cellX = int16_t((int(i / 4) - 40) * 16);
        e.cellY = int16_t((int(i / 4) % 17) * 16);
        e.country = uint8_t(i % 16);
        // Every third entry carries a large value and the others their small index, so both sizes
        // go through the packing.
        e.value = i % 3 ? i : 0x12345678;
    }
    std::vector<uint8_t> bytes(8192, 0);
    NurlBitRegion bound(bytes.data(), int64_t(bytes.size()) * 8);
    ACTION_OBJECT a{};
    a.buffer = bytes.data();
    a.size = -1;
    int32_t end = packet->pack(1, &a);
    if (end < 0)
        return {};
    bytes.resize(size_t((end + 7) / 8));
    return bytes;
}

void BM_WorldUpdate48_Unpack(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = worldUpdate48();
    // Allocated once outside the loop, so the timing holds the unpacking and not the heap.
    auto list = std::make_unique<VehicleState[]>(WORLD_UPDATE_CAPACITY);
    WorldUpdateHeader header;
    uint64_t stamp = 0;
    for (auto _ : state) {
        int32_t end = commReadWorldUpdate(bytes.data(), int32_t(bytes.size()), false, &header, list.get(), &stamp, nullptr);
        // A refusal is reported as an error, so an early return cannot pass for a fast unpack.
        if (end < 0)
            state.SkipWithError("world update refused");
        benchmark::DoNotOptimize(end);
        benchmark::DoNotOptimize(list.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_WorldUpdate48_Unpack);

void BM_WorldUpdate48_Memcpy(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = worldUpdate48();
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as read, so the memcpy is not removed.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_WorldUpdate48_Memcpy);

void BM_StratEvents375_Unpack(benchmark::State& state)
{
    std::vector<uint8_t> bytes = stratEvents375();
    auto packet = std::make_unique<Strat::EventPacket>();
    for (auto _ : state) {
        // The region and the action object are set up anew for each unpack, and their small cost
        // is part of the timing.
        NurlBitRegion bound(bytes.data(), int64_t(bytes.size()) * 8);
        ACTION_OBJECT a{};
        a.buffer = bytes.data();
        a.size = int32_t(bytes.size());
        int32_t end = packet->pack(0, &a);
        // The count is checked as well as the end, so a message decoded with fewer entries does
        // not count as a full one.
        if (end < 0 || packet->count != Strat::EventPacket::Capacity)
            state.SkipWithError("strat events refused");
        benchmark::DoNotOptimize(end);
        benchmark::DoNotOptimize(packet.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_StratEvents375_Unpack);

void BM_StratEvents375_Memcpy(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = stratEvents375();
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_StratEvents375_Memcpy);

} // namespace

BENCHMARK_MAIN();
