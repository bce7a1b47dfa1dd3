// Mouth to ear: a tone that starts after half a second of silence on a null microphone goes
// through the capture thread (preprocessor, Opus, packet), the local loopback user and the
// playback thread (jitter buffer, decoder, mixer) to a null speaker. Both devices run on one
// clock, stepped at real time's pace from the same start, so a rendered frame plays at its
// index: the delay is the rendered onset less the microphone's, reported in 10 ms frames
// (counter mouth_to_ear_frames; the speaker's 60 ms buffer included).
// bench-libs: vy7_zuzodu Qt5::Core Qt5::Network
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/plat_endpoint_null.h"
#include "zuzodu/src/zuzodu/zuzodu_audio.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_endpoint.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kOnset = kRate / 2; // the microphone's first tone sample
constexpr int kSteps = 250;            // 2.5 s of 10 ms steps

PlatMixFormat floatFormat(uint16_t channels)
{
    PlatMixFormat f;
    f.tag = PLAT_FORMAT_EXTENSIBLE;
    f.subFormat = PLAT_SUBFORMAT_IEEE_FLOAT;
    f.bits = 32;
    f.channels = channels;
    f.rate = kRate;
    f.channelMask = channels == 1 ? 4 : 3;
    return f;
}

// The frame of the first rendered sample loud enough to be the tone; -1 when none is.
long onsetOf(const std::vector<uint8_t>& rendered)
{
    const size_t frames = rendered.size() / 8;
    for (size_t i = 0; i < frames; i++) {
        float left;
        std::memcpy(&left, rendered.data() + i * 8, 4);
        if (std::fabs(left) > 0.02f)
            return long(i);
    }
    return -1;
}

void BM_MouthToEar(benchmark::State& state)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    double frames = -1;
    for (auto _ : state) {
        auto context = std::make_unique<zuzodu::VoiceClientContext>(dir.path() + "/zuzodu.ini");
        zuzodu::VoiceClientContext::publish(context.get());
        context->settings.transmitMode = zuzodu::TransmitMode::Continuous;
        context->settings.loopMode = zuzodu::LoopbackMode::Local;
        PlatNullBackend backend(false);
        PlatNullEndpointSpec mic;
        mic.id = "mic";
        mic.name = "Mic";
        mic.flow = PLAT_FLOW_CAPTURE;
        mic.format = floatFormat(1);
        std::vector<float> track(kRate * 3, 0.0f);
        for (size_t i = kOnset; i < track.size(); i++)
            track[i] = 0.3f * float(std::sin(2 * M_PI * 440 * double(i) / kRate));
        mic.samples.assign(reinterpret_cast<uint8_t*>(track.data()), reinterpret_cast<uint8_t*>(track.data() + track.size()));
        backend.addEndpoint(mic);
        PlatNullEndpointSpec out;
        out.id = "out";
        out.name = "Out";
        out.flow = PLAT_FLOW_RENDER;
        out.format = floatFormat(2);
        out.keepRendered = true;
        backend.addEndpoint(out);
        platEndpointSetBackend(&backend);
        zuzodu::EndpointWatcher::instance().reregister();
        zuzodu::isVistaSp1OrLater = true; // the façade sets it at creation
        zuzodu::StartupHook::runInitializers();
        zuzodu::Audio::start();
        // Both streams run before the clock moves: they share its start.
        for (int i = 0; i < 5000 && backend.openStreams() < 2; i++)
            QThread::msleep(1);
        QThread::msleep(50);
        // Steps at the pace of real time: the loopback user and the jitter buffer keep time by
        // the system's clock.
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteps; i++) {
            backend.advance(10000);
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(10 * (i + 1)));
        }
        zuzodu::Audio::stop();
        zuzodu::StartupHook::runDestroyers();
        zuzodu::EndpointWatcher::instance().unregister();
        platEndpointSetBackend(nullptr);
        const long onset = onsetOf(backend.rendered("out"));
        frames = onset < 0 ? -1 : double(onset - long(kOnset)) / 480;
        zuzodu::VoiceClientContext::publish(nullptr);
    }
    state.counters["mouth_to_ear_frames"] = frames;
}
BENCHMARK(BM_MouthToEar)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
