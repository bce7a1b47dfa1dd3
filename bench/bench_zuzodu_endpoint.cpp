// The Null endpoints' render and capture paths: 100,000 render periods of 480 stereo float
// frames (padding, get buffer, release) and 100,000 capture packets (size, get buffer,
// release), against copying the same frames between plain buffers in the same run. The goal
// is within 2 times the copies, with no allocation a period.
// bench-libs: platform
#include "platform/plat_endpoint_null.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "count_alloc.h"

namespace {

// Times the render and capture calls of a null audio backend against bare memcpy. openStream
// registers one endpoint and returns its started client; the benchmark then takes the render or
// capture service from it and loops over periods. No real device sets the pace: each loop moves
// the backend's clock itself, once a period, after writing or before reading.
constexpr int kPeriods = 100000;
constexpr uint32_t kFrames = 480;

std::unique_ptr<PlatAudioClient> openStream(PlatNullBackend& backend, const char* id, PlatFlow flow)
{
    PlatNullEndpointSpec spec;
    spec.id = id;
    spec.flow = flow;
    // The track is 480 frames of 8 bytes (two floats) times 1,000, or 3,840,000 bytes: 1,000
    // periods of sound, set before the endpoint is added.
    if (flow == PLAT_FLOW_CAPTURE)
        spec.samples.assign(size_t(kFrames) * 8 * 1000, 1);
    backend.addEndpoint(spec);
    std::shared_ptr<PlatEndpointDevice> device;
    backend.device(id, &device);
    std::unique_ptr<PlatAudioClient> client;
    device->activate(&client);
    PlatMixFormat format;
    // The client's own mix format is handed back to initialize, so the stream is opened without a
    // format chosen here.
    client->mixFormat(&format);
    client->initialize(PLAT_SHARE_SHARED, PLAT_STREAM_EVENTCALLBACK, 200000, 0, format);
    client->start();
    return client;
}

void BM_NullRenderPeriods(benchmark::State& state)
{
    PlatNullBackend backend;
    // Declared after the backend and before the writer, so destruction runs writer, client,
    // backend.
    std::unique_ptr<PlatAudioClient> client = openStream(backend, "out", PLAT_FLOW_RENDER);
    std::unique_ptr<PlatRenderClient> writer;
    client->renderClient(&writer);
    std::vector<float> mix(kFrames * 2, 0.25f);
    long allocations = 0;
    for (auto _ : state) {
        // Taken anew in each iteration, so the counter reports the last iteration's total over
        // 100,000 periods, not a figure per period.
        const long before = g_allocations.load();
        for (int i = 0; i < kPeriods; i++) {
            uint32_t padding = 0;
            writer->padding(&padding);
            uint8_t* data = nullptr;
            if (writer->getBuffer(kFrames, &data) != PLAT_EP_OK)
                state.SkipWithError("no room");
            memcpy(data, mix.data(), kFrames * 8);
            writer->releaseBuffer(kFrames, 0);
            // Moves time on by one period (480 frames are 10 ms at 48 kHz), so that written frames
            // play out and the next getBuffer can find room.
            backend.advance(10000);
        }
        allocations = g_allocations.load() - before;
    }
    state.counters["allocations"] = double(allocations);
    state.SetItemsProcessed(state.iterations() * kPeriods);
}
BENCHMARK(BM_NullRenderPeriods)->Unit(benchmark::kMillisecond);

void BM_NullCapturePackets(benchmark::State& state)
{
    PlatNullBackend backend;
    std::unique_ptr<PlatAudioClient> client = openStream(backend, "mic", PLAT_FLOW_CAPTURE);
    std::unique_ptr<PlatCaptureClient> reader;
    client->captureClient(&reader);
    std::vector<uint8_t> copy(kFrames * 8);
    long allocations = 0;
    for (auto _ : state) {
        const long before = g_allocations.load();
        for (int i = 0; i < kPeriods; i++) {
            // The clock moves first here, as a packet has to be captured before it can be read.
            backend.advance(10000);
            uint32_t next = 0;
            reader->nextPacketSize(&next);
            const uint8_t* data = nullptr;
            uint32_t frames = 0;
            if (reader->getBuffer(&data, &frames, nullptr) != PLAT_EP_OK)
                state.SkipWithError("no packet");
            // The copy buffer holds 3,840 bytes, one period, so a packet must not exceed 480
            // frames.
            memcpy(copy.data(), data, frames * 8);
            reader->releaseBuffer(frames);
        }
        allocations = g_allocations.load() - before;
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["allocations"] = double(allocations);
    state.SetItemsProcessed(state.iterations() * kPeriods);
}
BENCHMARK(BM_NullCapturePackets)->Unit(benchmark::kMillisecond);

// The floor: the same frames copied into a device buffer and out again.
void BM_PlainCopies(benchmark::State& state)
{
    std::vector<float> mix(kFrames * 2, 0.25f), device(kFrames * 2), out(kFrames * 2);
    for (auto _ : state) {
        for (int i = 0; i < kPeriods; i++) {
            // A changed source value each period, with ClobberMemory below, keeps the compiler
            // from treating the repeated copies as one.
            mix[0] = float(i);
            memcpy(device.data(), mix.data(), kFrames * 8);
            memcpy(out.data(), device.data(), kFrames * 8);
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPeriods);
}
BENCHMARK(BM_PlainCopies)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
