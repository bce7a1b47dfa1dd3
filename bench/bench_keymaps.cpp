// bench-libs: vy7_client
// A frame of 256 button events (every code pressed, next frame released) over 600 compiled
// keypress bindings, against a naive evaluator that scans every binding after each event.
// Both must make the same handler calls; the setup checks that before timing.
#include "input/iac.h"
#include "input/imap.h"
#include "input/imapfn.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr int kEvents = 256;
constexpr int kBindings = 600;

// Null while timing, so a handler call then costs just a test; sameCalls points it at a list to
// collect the calls.
std::vector<std::pair<int, int>>* g_calls = nullptr;
void record(int value, int code, const int*)
{
    if (g_calls)
        g_calls->emplace_back(code, value);
}

struct Setup {
    std::vector<uint32_t> codes;        // 256 distinct button codes
    std::vector<keymapEntry> bindings;  // 600 single-key keypress bindings
    keymap* map = nullptr;
    IACEvent frames[2][kEvents];
};

// Built once and never freed. The map pointer doubles as the "already built" mark, and callers may
// keep references into the result.
const Setup& setup()
{
    static Setup s;
    if (s.map)
        return s;
    for (uint32_t k = 1; k <= 102; ++k)
        s.codes.push_back(k);
    for (uint32_t b = 0; b < 5; ++b)
        s.codes.push_back(IAC_MOUSEBUTTON1 + b);
    s.codes.push_back(IAC_MOUSE_WHEEL_UP);
    s.codes.push_back(IAC_MOUSE_WHEEL_DOWN);
    for (uint32_t stick = 0; stick < 4; ++stick)
        for (uint32_t b = 0; b < 32; ++b)
            s.codes.push_back(IAC_JOYSTICK_BUTTON_BEGIN + 0x1000000u * stick + b);
    // The codes so far number 102 + 5 + 2 + 128 = 237, so this adds 19 hat codes to reach 256.
    for (uint32_t h = 0; s.codes.size() < kEvents; ++h)
        s.codes.push_back(IAC_JOYSTICK_POV_BEGIN + h);

    std::vector<int32_t> buttons;
    // A row with code 0 ends the table.
    for (const ImapFunctionRow* r = imapFunctionTable; r->code; ++r)
        if (r->valueKind == IMAP_VALUE_BUTTON)
            buttons.push_back(r->code);
    s.map = keymapCreate();
    for (int i = 0; i < kBindings; ++i) {
        keymapEntry e{};
        e.functionCode = buttons[size_t(i) % buttons.size()];
        // The id goes up each time the function list wraps round, so bindings that share a
        // function still differ.
        e.id = int32_t(size_t(i) / buttons.size());
        e.keymapType = KEYMAP_KEYPRESS;
        e.numKeys = 1;
        // 7 and 256 share no factor, so 256 steps visit every code before one repeats. With 600
        // bindings, 88 codes carry three and the other 168 carry two.
        e.keys[0] = s.codes[size_t(i * 7) % s.codes.size()];
        keymapInsert(s.map, e);
        s.bindings.push_back(e);
    }
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < kEvents; ++i)
            s.frames[f][i] = IACEvent{s.codes[size_t(i)], f == 0 ? 1 : 0, f == 0 ? 1u : 0u};
    return s;
}

void startKeymaps(const Setup& s)
{
    imapInit();
    imapSetSourceSlot(s.map, 0);
    for (const ImapFunctionRow* r = imapFunctionTable; r->code; ++r)
        imapSetFunctionHandler(r->code, record);
    imapEnableInput(1);
    // An empty frame up front keeps any work done by the first call out of the comparison and the
    // timed loop.
    imapProcessIAC(nullptr, 0);
}

// Scans every binding after each event: the evaluator one would write without compiling.
struct Naive {
    // The bindings are held by reference, so the Setup must outlive this object; the static one
    // does.
    explicit Naive(const Setup& s) : bindings(s.bindings), active(s.bindings.size(), 0) {}
    void frame(const IACEvent* events, int count)
    {
        for (int i = 0; i < count; ++i) {
            const IACEvent& ev = events[i];
            down[ev.iac] = ev.pressed != 0;
            for (size_t b = 0; b < bindings.size(); ++b) {
                auto it = down.find(bindings[b].keys[0]);
                const bool held = it != down.end() && it->second;
                // A handler is called only when a binding's state changes, so a repeated press
                // would make no second call. Each event still walks all 600 bindings, 153,600
                // checks a frame.
                if (held != (active[b] != 0)) {
                    active[b] = held;
                    record(held ? 1 : 0, bindings[b].functionCode, nullptr);
                }
            }
        }
    }
    const std::vector<keymapEntry>& bindings;
    std::vector<char> active;
    std::unordered_map<uint32_t, bool> down;
};

// Plays press, release, press, release through both evaluators. The second round shows that state
// left by the first doesn't alter the calls.
bool sameCalls()
{
    const Setup& s = setup();
    std::vector<std::pair<int, int>> compiled, naive;
    startKeymaps(s);
    Naive n(s);
    for (int f = 0; f < 4; ++f) {
        g_calls = &compiled;
        imapProcessIAC(s.frames[f % 2], kEvents);
        g_calls = &naive;
        n.frame(s.frames[f % 2], kEvents);
        // Order within a frame may differ between the two, so the calls are compared as sorted
        // (code, value) pairs.
        std::sort(compiled.begin(), compiled.end());
        std::sort(naive.begin(), naive.end());
        // The empty test matters: two evaluators that both made no calls would otherwise count as
        // equal.
        if (compiled != naive || compiled.empty())
            return false;
        compiled.clear();
        naive.clear();
    }
    // Back to null so that the timed runs don't append to a list.
    g_calls = nullptr;
    imapKill();
    return true;
}

void BM_CompiledKeymaps(benchmark::State& state)
{
    if (!sameCalls()) {
        state.SkipWithError("the two evaluators made different handler calls");
        return;
    }
    const Setup& s = setup();
    // sameCalls ended with imapKill, so the input system has to be started afresh.
    startKeymaps(s);
    int f = 0;
    for (auto _ : state) {
        imapProcessIAC(s.frames[f], kEvents);
        f ^= 1;
    }
    imapKill();
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}
BENCHMARK(BM_CompiledKeymaps);

void BM_NaiveScanPerEvent(benchmark::State& state)
{
    const Setup& s = setup();
    Naive n(s);
    int f = 0;
    for (auto _ : state) {
        n.frame(s.frames[f], kEvents);
        f ^= 1;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}
BENCHMARK(BM_NaiveScanPerEvent);

} // namespace

BENCHMARK_MAIN();
