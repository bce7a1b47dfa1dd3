// Unpacking a 500-entry WHO_LIST (the chat host's largest list) against a memcpy of the same
// bytes; the goal is within 40 times the copy.
// bench-libs: vy7_net vy7_app
#include "net/chat.h"
#include "net/chatrec.h"
#include "net/envelope.h"
#include "nurl/nurl.h"
#include "nurl/nurl_pack.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Fills 500 entries whose fields vary with the index, packs them into a bit stream and returns
// just the bytes used. Both benchmarks call it before their timed loops, so they work on identical
// input and packing is not measured.
std::vector<uint8_t> whoList()
{
    nurl_network_array<Chat::Who> array;
    array.type = 1;
    array.key = 5;
    array.maxBytes = 1 << 16;
    for (int i = 0; i < 500; ++i) {
        Chat::Who w;
        w.name = 0x1000 + uint64_t(i);
        w.flagA = 1;
        w.flagB = i & 1;
        w.v = uint8_t(i % 5);
        w.inGame = 1;
        // The remainders keep these in small ranges: level 1 to 20, first key 1 to 9, second key 1
        // to 6. Entry 25 gets 6, 8 and 2.
        w.rankLevel = uint8_t(1 + i % 20);
        w.rankKey1 = uint8_t(1 + i % 9);
        w.rankKey2 = uint8_t(1 + i % 6);
        w.unit = uint16_t(100 + i);
        w.values[0] = 7;
        w.values[1] = 9;
        w.hasPlace = 1;
        w.place.tag = uint16_t(i + 1);
        w.place.a = int16_t(i);
        w.place.b = int16_t(-i);
        array.elements.push_back(w);
    }
    // Same size as maxBytes above; change the two together.
    std::vector<uint8_t> buffer(1 << 16, 0);
    NurlBitRegion bound(buffer.data(), int64_t(buffer.size()) * 8);
    ACTION_OBJECT a{};
    a.buffer = buffer.data();
    a.size = -1;
    int32_t bits = array.pack(1, &a);
    // Rounds bits up to whole bytes, so 13 bits keep 2 bytes. A zero or negative result gives an
    // empty buffer.
    buffer.resize(bits > 0 ? size_t((bits + 7) / 8) : 0);
    return buffer;
}

void BM_WhoListUnpack(benchmark::State& state)
{
    std::vector<uint8_t> bytes = whoList();
    std::vector<Chat::Who> list;
    for (auto _ : state) {
        uint64_t key = 0;
        chatReadWhoArray(bytes.data(), int32_t(bytes.size()), 0, &key, &list);
        benchmark::DoNotOptimize(list.data());
        // Without this check, a read that stopped early would pass as a fast one.
        if (list.size() != 500)
            state.SkipWithError("short list");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_WhoListUnpack);

void BM_WhoListMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> bytes = whoList();
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as read, so it can't drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_WhoListMemcpy);

} // namespace

BENCHMARK_MAIN();
