#include <QDir>

#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include <xmmintrin.h>

#include "platform/plat_msgbox.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_log.h"

namespace zuzodu {

std::atomic<bool> isWindows7OrLater{false};
std::atomic<bool> isVistaSp1OrLater{false};

namespace {
// Made by the first registration (static initialisation may come first), kept to exit: a
// voice client made after another's teardown initialises again.
struct Hooks {
    std::mutex lock;
    std::multimap<int32_t, StartupHook*> byPriority;

    static Hooks& get()
    {
        static Hooks h;
        return h;
    }
    std::vector<StartupHook*> snapshot()
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<StartupHook*> out;
        out.reserve(byPriority.size());
        for (const auto& entry : byPriority)
            out.push_back(entry.second);
        return out;
    }
};

// MXCSR: flush-to-zero (bit 15) and denormals-are-zero (bit 6).
constexpr unsigned kFlushDenormals = 0x8040;

// No user-mode exception policy (nor heap-corruption termination, nor an application
// user-model identifier) exists here: a fault in a callback ends the process either way.
void relaxExceptionPolicy() {}
} // namespace

StartupHook::StartupHook(int32_t priority) : priority_(priority)
{
    Hooks& h = Hooks::get();
    std::lock_guard<std::mutex> hold(h.lock);
    // Before the entries of equal priority: the newer runs first.
    h.byPriority.insert(h.byPriority.lower_bound(priority), {priority, this});
}

StartupHook::~StartupHook()
{
    Hooks& h = Hooks::get();
    std::lock_guard<std::mutex> hold(h.lock);
    auto range = h.byPriority.equal_range(priority_);
    for (auto it = range.first; it != range.second;)
        it = it->second == this ? h.byPriority.erase(it) : std::next(it);
}

void StartupHook::runInitializers()
{
    for (StartupHook* hook : Hooks::get().snapshot())
        hook->initialize();
}

void StartupHook::runDestroyers()
{
    for (StartupHook* hook : Hooks::get().snapshot())
        hook->destroy();
}

// The speex and speexdsp libraries of the system keep no process-wide state: each codec,
// preprocessor, echo canceller, jitter buffer and resampler sets itself up when it is made.
void zuzodu_speex_init() {}

void initVoiceProcess()
{
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("mmx") || !__builtin_cpu_supports("sse")) {
        platMessageBox("Zuzodu", "Zuzodu requires a processor with SSE", PLAT_MB_OK | PLAT_MB_ICONERROR);
        exit(0);
    }
    // The back ends ask for these versions of the Windows audio stack; this one has their
    // equivalent.
    isWindows7OrLater = true;
    isVistaSp1OrLater = true;
    _mm_setcsr(_mm_getcsr() | kFlushDenormals);
    relaxExceptionPolicy();
    zuzodu_speex_init();
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context)
        return;
    LogRelay::setMessageOutput(context->logEmitter.get());
    VoiceClientContext::makePrivatePath(context->basePath().absoluteFilePath(QStringLiteral("Snapshots")));
}

} // namespace zuzodu
