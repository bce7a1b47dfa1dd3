// One thousand sound records on one cached WAVE file against one thousand separate decodes of
// it, in one run: time, and the bytes each way keeps (counters "bytes" and "per_sound").
// bench-libs: vy7_client platform
#include "sound/audio.h"
#include "sound/snds.h"
#include "sound/snds_session.h"
#include "sound/wav.h"

#include "core/dbg.h"
#include "core/fs.h"
#include "core/pref.h"
#include "platform/plat_audio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSounds = 1000;

// Low byte first whatever the host's byte order, as RIFF needs it: 0x1234 is appended as 0x34,
// 0x12.
void put16(std::string& s, uint16_t v) { s.append({char(v & 0xFF), char(v >> 8)}); }
void put32(std::string& s, uint32_t v)
{
    put16(s, uint16_t(v & 0xFFFF));
    put16(s, uint16_t(v >> 16));
}

// A folder with one second of 48 kHz 16-bit mono tone as "sounds/bench.wav".
struct BenchData {
    std::string root;
    // Writes the wave by hand, then points the file layer at its folder, so the benchmarks can
    // name it "sounds/bench.wav". The process id in the folder's name keeps two runs at once from
    // deleting each other's.
    BenchData()
    {
        root = (std::filesystem::temp_directory_path() / ("vy7_bench_sound_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(root + "/sounds");
        const uint32_t frames = 48000;
        std::string data;
        // Steps of 0.05 radians at 48,000 samples a second make a tone of about 382 Hz; the peak
        // of 8000 fits in 16 signed bits.
        for (uint32_t i = 0; i < frames; ++i)
            put16(data, uint16_t(int16_t(8000.0 * std::sin(i * 0.05))));
        std::string f = "RIFF";
        // The RIFF size counts what follows this field: 4 for "WAVE", 24 for the format chunk with
        // its header, 8 for the data chunk's header, then the samples: 36 + 96,000 = 96,036.
        put32(f, uint32_t(4 + 24 + 8 + data.size()));
        f += "WAVEfmt ";
        put32(f, 16);
        // PCM, one channel. The fields below must agree: 48,000 frames of 2 bytes are 96,000 bytes
        // a second.
        put16(f, 1);
        put16(f, 1);
        put32(f, 48000);
        put32(f, 96000);
        put16(f, 2);
        put16(f, 16);
        f += "data";
        put32(f, uint32_t(data.size()));
        f += data;
        FILE* out = std::fopen((root + "/sounds/bench.wav").c_str(), "wb");
        std::fwrite(f.data(), 1, f.size(), out);
        std::fclose(out);
        dbgSetCategories(DBG_ALL, false);
        fsSetMode(0);
        fsSetLooseDataDir(root);
        prefAppBsoundenable = 1;
        platAudioSelectDriver("dummy", nullptr);
    }
    ~BenchData() { std::filesystem::remove_all(root); }
};
BenchData& data()
{
    // Built at the first call, ahead of that benchmark's timed loop, and destroyed at exit, which
    // removes the folder.
    static BenchData d;
    return d;
}

void BM_RecordsOnOneCachedWave(benchmark::State& state)
{
    // Called for its side effects, before sndsInit(), since it sets the sound preference and
    // selects the driver.
    data();
    if (!sndsInit()) {
        state.SkipWithError("no sound device");
        return;
    }
    uint64_t bytes = 0;
    for (auto _ : state) {
        std::vector<SOUND_RECORD*> records;
        records.reserve(kSounds);
        const SOUND_LOAD_DESC d{"sounds/bench.wav", 1};
        for (int i = 0; i < kSounds; ++i)
            records.push_back(sndsLoadSound(&d));
        // Samples once, plus each record (the voices' own state is the engine's).
        bytes = AudioCacheBytes() + uint64_t(kSounds) * sizeof(SOUND_RECORD);
        // Unloading stays off the clock; bytes was read above, while the records were still
        // loaded.
        state.PauseTiming();
        for (SOUND_RECORD* r : records)
            sndsUnloadSound(r);
        state.ResumeTiming();
    }
    sndsKill();
    state.counters["bytes"] = double(bytes);
    state.counters["per_sound"] = double(bytes) / kSounds;
}

void BM_SeparateDecodes(benchmark::State& state)
{
    data();
    uint64_t bytes = 0;
    for (auto _ : state) {
        std::vector<std::vector<uint8_t>> samples(kSounds);
        // Starts again each round, so the counter holds one round's thousand decodes, not the sum
        // over the iterations.
        bytes = 0;
        for (auto& s : samples) {
            WaveFile w;
            wavInit(&w);
            if (wavReadFile(&w, "sounds/bench.wav", WAVEFILE_READ) != S_OK) {
                state.SkipWithError("fixture unreadable");
                return;
            }
            s.resize(wavGetSize(&w));
            uint32_t got = 0;
            wavRead(&w, s.data(), uint32_t(s.size()), &got);
            bytes += s.size() + sizeof(WaveFormat);
            wavClose(&w);
        }
        benchmark::DoNotOptimize(samples.data());
    }
    state.counters["bytes"] = double(bytes);
    state.counters["per_sound"] = double(bytes) / kSounds;
}

} // namespace

BENCHMARK(BM_RecordsOnOneCachedWave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeparateDecodes)->Unit(benchmark::kMillisecond);
