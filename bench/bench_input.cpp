// bench-libs: vy7_client platform
// The frame poll over 256 keyboard and 256 joystick records (half of them turning into events)
// against a plain loop that copies the same records into events: the conversion's cost over
// the bare copy. The devices hand out fixed arrays, so only the poll is measured.
#include "core/dbg.h"
#include "input/dimain.h"
#include "platform/plat_input.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Both benchmarks read these two arrays after fillRecords has set them: the poll through the fake
// backend and its devices, the plain loop by direct copy. The fakes answer setup calls with fixed
// results, so the poll meets no real hardware. The devices keep pointers to the arrays, so a
// refill shows up without creating them again.
PlatDiObjectData g_keys[256];
PlatDiObjectData g_joy[256];

// Replays one fixed array as a device. A null array makes a device that polls without effect and
// never has data.
class ArrayDevice final : public PlatDiDevice {
public:
    explicit ArrayDevice(const PlatDiObjectData* records) : records_(records) {}
    int32_t setDataFormat(PlatDiFormat) override { return 0; }
    int32_t setCooperativeLevel(PlatWindow*, uint32_t) override { return 0; }
    int32_t setBufferSize(uint32_t) override { return 0; }
    int32_t setAxisModeRelative() override { return 0; }
    int32_t setRange(uint32_t, int32_t, int32_t) override { return 0; }
    int32_t setDeadZone(uint32_t, uint32_t) override { return 0; }
    int32_t getCapabilities(PlatDiCaps* c) override
    {
        *c = {8, 32, 2};
        return 0;
    }
    int32_t acquire() override { return 0; }
    int32_t unacquire() override { return 0; }
    int32_t poll() override { return records_ ? 0 : PLAT_DI_NOEFFECT; }
    // Hands out all 256 records once a frame: the second read of the frame is empty.
    int32_t getDeviceData(PlatDiObjectData* out, uint32_t* count) override
    {
        // count is the capacity on entry and the number delivered on return: 512 gives 256, and
        // the next read gives 0. A smaller capacity delivers just the first records.
        uint32_t n = given_ || !records_ ? 0 : (*count < 256 ? *count : 256);
        if (n)
            memcpy(out, records_, n * sizeof *out);
        // An empty read arms the device again, so a third read would deliver the array once more.
        given_ = n ? true : false;
        *count = n;
        return 0;
    }
    int32_t getDeviceState(uint32_t size, void* out) override
    {
        memset(out, 0, size);
        return 0;
    }
    void nextFrame() { given_ = false; }

private:
    // Borrowed from the global arrays, not owned.
    const PlatDiObjectData* records_;
    bool given_ = false;
};

// Offers one joystick, number 0, and the system keyboard. Byte 0 of the joystick's identifier is
// set to 1 in joyConfig and recognised again in createDevice, so the two values must stay equal.
class ArrayBackend final : public PlatInputBackend {
public:
    int32_t open() override { return 0; }
    void close() override {}
    int32_t joyConfig(int id, PlatDiJoyConfig* out) override
    {
        if (id != 0)
            return PLAT_DIERR_NOTFOUND;
        *out = {};
        out->instance.bytes[0] = 1;
        return 0;
    }
    int32_t enumDevices(PlatDiEnumCallback, void*) override { return 0; }
    int32_t createDevice(const PlatGuid& g, PlatDiDevice** out) override
    {
        // Stays null for other identifiers, which gives a silent device instead of an error.
        const PlatDiObjectData* records = nullptr;
        if (g == PLAT_GUID_SYSKEYBOARD)
            records = g_keys;
        else if (g.bytes[0] == 1)
            records = g_joy;
        auto* d = new ArrayDevice(records);
        // Kept so that the benchmark can rearm the devices before each poll; the pointers must
        // stay valid throughout the loop.
        devices.push_back(d);
        *out = d;
        return 0;
    }
    std::vector<ArrayDevice*> devices;
};

bool active() { return true; }
void setActive(bool) {}
bool windowed() { return true; }
void size(int* w, int* h) { *w = *h = 100; }
void cursor(int* x, int* y) { *x = *y = 1; }
PlatWindow* window() { return nullptr; }
// The initialisers follow the member order of DimainHost. The answers are constant: active,
// windowed, 100 by 100, cursor at 1, 1.
const DimainHost kHost = {active, setActive, windowed, size, cursor, window};

// 64 keys pressed and released plus 128 repeats; 128 axis moves and 128 unchanged values.
void fillRecords(int frame)
{
    int k = 0;
    for (int i = 0; i < 64; ++i) {
        // Uses 12 scan codes, 0x10 to 0x1B, in turn. The release ends each group, so the next
        // press of the same code is a new one and not a repeat.
        uint32_t scan = uint32_t(0x10 + i % 12);
        g_keys[k++] = {scan, 0x80, 0, 0, 0};
        g_keys[k++] = {scan, 0x80, 0, 0, 0};
        g_keys[k++] = {scan, 0x80, 0, 0, 0};
        g_keys[k++] = {scan, 0x00, 0, 0, 0};
    }
    for (int i = 0; i < 256; ++i) {
        // Six is even, so odd i always lands on offsets 4, 12 and 20, which hold 100 in frame 0.
        // Even i lands on 0, 8 and 16, where the value grows by 3 per round: offset 0 gets 100,
        // 103, 106.
        int32_t v = (i % 2) ? 100 + frame % 2 : 100 + i / 2 + frame % 2;
        g_joy[i] = {uint32_t(4 * (i % 6)), uint32_t(v) & 0xFFFF, 0, 0, 0};
    }
}

void BM_DimainPoll(benchmark::State& state)
{
    dbgSetCategories(DBG_ALL, false);
    ArrayBackend backend;
    // The backend and host are in place before dimainInit. The backend is a local, so it is
    // detached after dimainKill and before it goes out of scope.
    platInputSetBackend(&backend);
    dimainSetHost(&kHost);
    dimainInit();
    fillRecords(0);
    int64_t events = 0;
    for (auto _ : state) {
        // Without this a device could still count as read from the previous frame and deliver
        // nothing.
        for (ArrayDevice* d : backend.devices)
            d->nextFrame();
        IACEvent* q = nullptr;
        int n = 0;
        dimainPoll(&q, &n);
        events += n;
        benchmark::DoNotOptimize(q);
    }
    state.counters["events/frame"] = double(events) / double(state.iterations());
    dimainKill();
    platInputSetBackend(nullptr);
    dimainSetHost(nullptr);
}
BENCHMARK(BM_DimainPoll);

void BM_PlainCopyLoop(benchmark::State& state)
{
    fillRecords(0);
    // Room for 256 key events and 256 axis events; the loop converts every record, repeats and
    // unchanged values included.
    IACEvent queue[512];
    for (auto _ : state) {
        PlatDiObjectData buffer[256];
        int n = 0;
        memcpy(buffer, g_keys, sizeof buffer);
        benchmark::ClobberMemory();
        for (const PlatDiObjectData& r : buffer)
            queue[n++] = {r.offset, 1, r.data >> 7};
        memcpy(buffer, g_joy, sizeof buffer);
        benchmark::ClobberMemory();
        for (const PlatDiObjectData& r : buffer)
            queue[n++] = {0x81000000u + r.offset / 4, int32_t(int16_t(r.data & 0xFFFF)), 0};
        benchmark::DoNotOptimize(queue);
    }
}
BENCHMARK(BM_PlainCopyLoop);

} // namespace
