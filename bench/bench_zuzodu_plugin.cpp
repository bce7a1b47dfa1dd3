// The capture thread's position per voice packet: Plugins::fetch through the built-in plugin and
// the position source, then copyPositionalData for the avatar position, against calling the
// game's position callback directly (the same lock and copy), 10^6 each in one run so the ratio
// holds on a noisy machine. Goal: within 2x of the direct call.
// bench-libs: vy7_zuzodu Qt5::Core Qt5::Network
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>

#include "zuzodu/src/zuzodu/zuzodu_api.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_plugin.h"

namespace {

// As the game answers: a copy of its position under its own lock.
struct GamePosition : zuzodu::api::Client::PositionalInterface {
    std::mutex lock;
    float position[3] = {10, 2, 30}, front[3] = {0, 0, 1}, top[3] = {0, 1, 0};
    bool getPositionalData(bool& available, float p[3], float f[3], float t[3]) override
    {
        std::lock_guard<std::mutex> hold(lock);
        available = true;
        for (int i = 0; i < 3; ++i) {
            p[i] = position[i];
            f[i] = front[i];
            t[i] = top[i];
        }
        return true;
    }
};

constexpr int kCalls = 1000000;

void BM_PluginFetchAndCopy(benchmark::State& state)
{
    auto context = std::make_unique<zuzodu::VoiceClientContext>();
    zuzodu::VoiceClientContext::publish(context.get());
    context->settings.transmitPosition = true;
    GamePosition game;
    zuzodu::api::zuzoduSetPositionSource(&game);
    zuzodu::PositionalPlugin* builtin = zuzodu::api::builtinPluginRecord();
    builtin->tryLock = zuzodu::api::builtinPluginTryLock;
    builtin->unlock = zuzodu::api::builtinPluginUnlock;
    builtin->longDescription = zuzodu::api::builtinPluginDescription;
    builtin->fetch = zuzodu::api::builtinPluginFetch;
    {
        zuzodu::Plugins plugins;
        plugins.installBuiltin(builtin);
        plugins.on_Timer_timeout();
        if (!plugins.isLinked())
            state.SkipWithError("the built-in plugin did not link");
        float avatar[3];
        for (auto _ : state) {
            for (int i = 0; i < kCalls; ++i) {
                if (plugins.fetch())
                    plugins.copyPositionalData(nullptr, nullptr, nullptr, avatar, nullptr, nullptr);
                benchmark::DoNotOptimize(avatar);
            }
        }
    }
    zuzodu::api::zuzoduClearPositionSource(&game);
    zuzodu::VoiceClientContext::publish(nullptr);
}
BENCHMARK(BM_PluginFetchAndCopy)->Unit(benchmark::kMillisecond);

void BM_DirectCallback(benchmark::State& state)
{
    GamePosition game;
    zuzodu::api::Client::PositionalInterface* source = &game;
    float p[3], f[3], t[3];
    bool available = false;
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            source->getPositionalData(available, p, f, t);
            benchmark::DoNotOptimize(p);
        }
    }
}
BENCHMARK(BM_DirectCallback)->Unit(benchmark::kMillisecond);

} // namespace
