// Input poll: any sequence of device records, mouse states, device failures and activation
// changes goes through the frame poll without reading past a buffer, and every event it hands
// out is a known kind of code.
// fuzz-libs: vy7_client platform
#include "core/dbg.h"
#include "input/dimain.h"
#include "input/dip.h"

#include "../tests/fakes/fake_input.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
// Shared by the host callbacks below and by the activation step of the fuzz loop. It outlives a
// run, so each input sets it back to true before the input code starts.
bool g_active = true;
const DimainHost kHost = {
    [] { return g_active; },
    [](bool on) { g_active = on; },
    [] { return false; },
    [](int* w, int* h) {
        *w = 640;
        *h = 480;
    },
    [](int* x, int* y) {
        *x = 10;
        *y = 10;
    },
    []() -> PlatWindow* { return nullptr; },
};

// Accepts 1 to 106, six single codes, and three families whose second hex digit varies. The masks
// drop that digit and the low bits, and the range tests then limit the digit: 1 to 4 for the 0x8
// and 0x7 families, 0 to 3 for 0x6. So 0x82000005 masks to 0x80000000 and passes, while 0x82000008
// keeps its 8 and fails.
bool knownCode(uint32_t c)
{
    return (c >= 1 && c <= 106) || (c >= 0x70000000 && c <= 0x70000003) || c == 0x70001000 || c == 0x70001001 ||
           c == 0x80000000 || c == 0x80000001 || ((c & 0xF0FFFFF8) == 0x80000000 && c >= 0x81000000 && c < 0x85000000) ||
           ((c & 0xF0FFFFE0) == 0x70000000 && c >= 0x71000000 && c < 0x75000000) ||
           ((c & 0xF0FFFFF0) == 0x60000000 && c < 0x64000000);
}

// Reading past the end gives zeros instead of failing, so an operation cut short by the end of the
// input still runs, and the loop then stops because n is 0.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n ? (--n, *p++) : 0; }
    uint16_t word() { return uint16_t(byte() | (byte() << 8)); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dbgSetCategories(DBG_OLD, false);
    FakeInputBackend fake;
    for (int id = 0; id < 4; ++id)
        fake.addJoystick(id, "Stick");
    // The backend and host go in before dimainInit, with the four sticks already added to the
    // fake.
    platInputSetBackend(&fake);
    dimainSetHost(&kHost);
    g_active = true;
    if (dimainInit() != 1)
        __builtin_trap();
    Reader in{data, size};
    const int32_t pollResults[] = {PLAT_DI_OK, PLAT_DIERR_UNPLUGGED, PLAT_DIERR_INPUTLOST, PLAT_DIERR_GENERIC};
    while (in.n) {
        uint8_t op = in.byte();
        switch (op % 7) {
        case 0:
            // The operand bytes are read only when the device exists. Without one they stay in the
            // input and are taken as the next operations.
            if (FakeInputDevice* k = fake.keyboard())
                k->push(in.byte(), in.byte());
            break;
        case 1:
            if (FakeInputDevice* m = fake.mouse()) {
                m->mouse.x = int16_t(in.word());
                m->mouse.y = int16_t(in.word());
                m->mouse.z = int16_t(in.word());
                uint8_t b = in.byte();
                for (int i = 0; i < 4; ++i)
                    m->mouse.buttons[i] = (b >> i) & 1 ? 0x80 : 0;
            }
            break;
        case 2: {
            int id = in.byte() % 4;
            uint32_t offset = in.byte();
            uint32_t value = uint32_t(in.word()) | (uint32_t(in.word()) << 16);
            if (FakeInputDevice* j = fake.joystickDevice(id))
                j->push(offset, value);
            break;
        }
        case 3: {
            IACEvent* q = nullptr;
            int count = -1;
            // Starting count at -1 makes a poll that never sets it trip the range check below.
            dimainPoll(&q, &count);
            if (count < 0 || count > DIMAIN_QUEUE_SIZE)
                __builtin_trap();
            for (int i = 0; i < count; ++i)
                if (!knownCode(q[i].iac) || q[i].pressed > 1)
                    __builtin_trap();
            break;
        }
        case 4: {
            uint8_t b = in.byte();
            // Bits 0-1 pick the stick, bits 2-3 the poll result, and bit 6 unplugs it. For example
            // 0x46 gives stick 2, PLAT_DIERR_UNPLUGGED and plugged false.
            fake.joysticks[b % 4].pollResult = pollResults[(b >> 2) % 4];
            fake.joysticks[b % 4].plugged = (b & 0x40) == 0;
            break;
        }
        case 5:
            g_active = !g_active;
            if (g_active)
                dipAcquireAll();
            break;
        case 6:
            dimainKillJoysticks();
            dimainResetControllers();
            break;
        }
    }
    // Shutdown runs while backend and host are still installed. The backend pointer must then be
    // cleared, because fake is a local and dies on return.
    dimainKill();
    platInputSetBackend(nullptr);
    dimainSetHost(nullptr);
    return 0;
}
