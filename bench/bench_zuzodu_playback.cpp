// The output mixer: one period of 16 positional speakers (stereo speech buffers placed around
// the listener) into an 8-channel float device of 480 frames, against a plain per-channel
// gain-and-sum of the same buffers into the same layout in the same run. Goal: within 3 times
// the plain sum, and far inside the 10 ms period; no allocation in steady state.
// bench-libs: vy7_zuzodu Qt5::Core Qt5::Network
#include "zuzodu/src/zuzodu/zuzodu_playback.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "count_alloc.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_plugin.h"
#include "zuzodu/src/zuzodu/zuzodu_speech.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"

namespace {

constexpr uint32_t kFrames = 480;
constexpr uint32_t kChannels = 8;
constexpr int kSpeakers = 16;
const uint32_t kMasks[kChannels] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x200, 0x400}; // 7.1

// A speaker's speech: a tone of its own, already decoded.
class Voice : public zuzodu::SpeechPlayer {
public:
    Voice(std::shared_ptr<zuzodu::PeerUser> user, int index) : SpeechPlayer(std::move(user), 48000, 4, 0)
    {
        growBuffer(kFrames * 2);
        for (uint32_t i = 0; i < kFrames * 2; i++)
            buffer[i] = float(0.05 * std::sin(2 * M_PI * (200 + 37 * index) * double(i / 2) / 48000));
        const double a = 2 * M_PI * index / kSpeakers;
        position[0] = float(10 + 5 * std::cos(a));
        position[1] = 1;
        position[2] = float(10 + 5 * std::sin(a));
    }
    bool prepareSampleBuffer(uint32_t) override { return true; }
};

class Engine : public zuzodu::PlaybackEngine {
public:
    using PlaybackEngine::insertBuffer;
};

float g_camera[3] = {10, 1, 10}, g_front[3] = {0, 0, 1}, g_top[3] = {0, 1, 0};
int cameraFetch(float*, float*, float*, float* p, float* f, float* t, std::string&, std::u16string&)
{
    std::memcpy(p, g_camera, sizeof g_camera);
    std::memcpy(f, g_front, sizeof g_front);
    std::memcpy(t, g_top, sizeof g_top);
    return 1;
}
int cameraLock() { return 1; }

struct Setup {
    QTemporaryDir dir;
    std::unique_ptr<zuzodu::VoiceClientContext> context;
    zuzodu::PositionalPlugin table{zuzodu::kPositionalPluginMagic, u"Camera", u"cam", nullptr, nullptr, &cameraLock,
                                   nullptr, nullptr, &cameraFetch};
    std::unique_ptr<zuzodu::Plugins> plugins;
    std::vector<std::shared_ptr<zuzodu::PeerUser>> users;
    Engine engine;
    Setup()
    {
        QDir::setCurrent(dir.path());
        context = std::make_unique<zuzodu::VoiceClientContext>(dir.path() + "/zuzodu.ini");
        zuzodu::VoiceClientContext::publish(context.get());
        zuzodu::Settings& s = context->settings;
        s.positionalAudio = true;
        s.transmitPosition = true;
        s.minDistance = 1.0f;
        s.maxDistance = 100.0f;
        s.maxDistanceVolume = 0.0f;
        plugins = std::make_unique<zuzodu::Plugins>();
        plugins->installBuiltin(&table);
        plugins->on_Timer_timeout();
        context->plugins = plugins.get();
        engine.sampleFormat = 1;
        engine.mixerFrequency = 48000;
        engine.channelCount = kChannels;
        engine.initializeMixer(kMasks, false);
        for (int i = 0; i < kSpeakers; i++) {
            users.push_back(std::make_shared<zuzodu::PeerUser>());
            engine.insertBuffer(users.back().get(), std::make_unique<Voice>(users.back(), i));
        }
    }
    ~Setup()
    {
        context->plugins = nullptr;
        zuzodu::VoiceClientContext::publish(nullptr);
    }
};

void BM_MixPositional(benchmark::State& state)
{
    Setup setup;
    std::vector<float> out(kFrames * kChannels);
    for (int i = 0; i < 10; i++) // warm-up: each buffer's strengths are made on its first period
        setup.engine.mix(out.data(), kFrames);
    long allocations = 0;
    for (auto _ : state) {
        const long before = g_allocations.load();
        benchmark::DoNotOptimize(setup.engine.mix(out.data(), kFrames));
        allocations += g_allocations.load() - before;
        benchmark::ClobberMemory();
    }
    state.counters["allocations_per_period"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_MixPositional)->Unit(benchmark::kMicrosecond);

// The same buffers, each summed into every channel at a fixed gain.
void BM_PlainGainAndSum(benchmark::State& state)
{
    std::vector<std::vector<float>> buffers;
    std::vector<float> gains(size_t(kSpeakers) * kChannels);
    for (int b = 0; b < kSpeakers; b++) {
        std::vector<float> v(kFrames * 2);
        for (uint32_t i = 0; i < kFrames * 2; i++)
            v[i] = float(0.05 * std::sin(2 * M_PI * (200 + 37 * b) * double(i / 2) / 48000));
        buffers.push_back(std::move(v));
        for (uint32_t s = 0; s < kChannels; s++)
            gains[size_t(b) * kChannels + s] = 0.1f + 0.01f * float(s + b);
    }
    std::vector<float> out(kFrames * kChannels);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int b = 0; b < kSpeakers; b++) {
            const float* in = buffers[size_t(b)].data();
            for (uint32_t s = 0; s < kChannels; s++) {
                const float g = gains[size_t(b) * kChannels + s];
                for (uint32_t i = 0; i < kFrames; i++)
                    out[i * kChannels + s] += (in[2 * i] + in[2 * i + 1]) * 0.5f * g;
            }
        }
        for (float& v : out)
            v = std::max(-1.0f, std::min(1.0f, v));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainGainAndSum)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
