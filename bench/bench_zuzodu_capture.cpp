// The capture engine's frame path: encodeAndSend of 10 ms frames (preprocessor, voice
// activity, Opus at 40 kbit/s, 2 frames a packet) against bare opus_encode of the same groups
// in the same run. The goal is within 2 times the bare encoder, and no heap growth after the
// warm-up without echo (the allocation counter of the measured loop).
// bench-libs: vy7_zuzodu Qt5::Core Qt5::Network PkgConfig::OPUS
#include "zuzodu/src/zuzodu/zuzodu_capture.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <cmath>
#include <memory>
#include <vector>

#include "count_alloc.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_opus.h"

namespace {

constexpr int kFrames = 2000; // 20 s of speech

std::vector<int16_t> speech()
{
    std::vector<int16_t> out(size_t(kFrames) * 480);
    for (size_t i = 0; i < out.size(); i++)
        out[i] = int16_t(9000 * std::sin(2 * M_PI * 220 * double(i) / 48000) + 3000 * std::sin(2 * M_PI * 1330 * double(i) / 48000));
    return out;
}

// Counts the groups instead of packing them.
class Engine : public zuzodu::CaptureEngine {
public:
    void flushPacket(const QByteArray& frame, bool, int32_t) override
    {
        bytes += frame.size();
        bufferedFrames = 0;
    }
    long bytes = 0;
};

struct Voice {
    QTemporaryDir dir;
    std::unique_ptr<zuzodu::VoiceClientContext> context;
    Voice()
    {
        QDir::setCurrent(dir.path());
        context = std::make_unique<zuzodu::VoiceClientContext>(dir.path() + "/zuzodu.ini");
        zuzodu::VoiceClientContext::publish(context.get());
        context->opusCodec = new zuzodu::OpusCodec();
        context->settings.transmitMode = zuzodu::TransmitMode::Continuous;
        context->settings.noiseCancelMode = zuzodu::Settings::NoiseCancelSpeex;
        context->settings.quality = 40000;
        context->settings.framesPerPacket = 2;
    }
    ~Voice()
    {
        delete context->opusCodec.exchange(nullptr);
        zuzodu::VoiceClientContext::publish(nullptr);
    }
};

void BM_EncodeAndSend(benchmark::State& state)
{
    Voice voice;
    const std::vector<int16_t> input = speech();
    Engine engine;
    for (int i = 0; i < 100; i++) // warm-up: the preprocessor is built, buffers grow
        engine.encodeAndSend(zuzodu::ChunkPair{input.data() + size_t(i) * 480, nullptr});
    long allocations = 0;
    for (auto _ : state) {
        const long before = g_allocations.load();
        for (int i = 0; i < kFrames; i++)
            engine.encodeAndSend(zuzodu::ChunkPair{input.data() + size_t(i) * 480, nullptr});
        allocations = g_allocations.load() - before;
    }
    // Each packet's bytes are one array made for the packet writer; nothing else grows.
    state.counters["allocations_per_packet"] = double(allocations) / (kFrames / 2);
    state.counters["bytes"] = double(engine.bytes);
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_EncodeAndSend)->Unit(benchmark::kMillisecond);

void BM_BareOpusEncode(benchmark::State& state)
{
    const std::vector<int16_t> input = speech();
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, &error);
    opus_encoder_ctl(encoder, OPUS_SET_VBR(0));
    unsigned char out[960];
    long bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFrames; i += 2) {
            opus_encoder_ctl(encoder, OPUS_SET_BITRATE(40000));
            bytes += opus_encode(encoder, input.data() + size_t(i) * 480, 960, out, sizeof out);
        }
    }
    opus_encoder_destroy(encoder);
    state.counters["bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_BareOpusEncode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
