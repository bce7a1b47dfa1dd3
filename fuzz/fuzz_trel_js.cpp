// Script bridge: any bytes evaluated as script text against the test natives, in the global
// scope and in a widget's scope, end in a result or a clean failure. A watchdog stops
// scripts that run too long; collections between inputs move what survived.
// fuzz-libs: trel_ui
#include "trel/tests/js_test_natives.h"

#include <js/GCAPI.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

using namespace trel_test;

namespace {

constexpr auto kTimeLimit = std::chrono::milliseconds(500);

bool g_expired = false;

void quietReport(JSContext*, const char*, JSErrorReport*) {}
void quietLog(const char*) {}

bool onInterrupt(JSContext*)
{
    return !g_expired; // false ends the script uncatchably
}

// Asks the engine to check in every few milliseconds once the time is up.
class Watchdog {
public:
    explicit Watchdog(JSContext* cx) : cx_(cx), thread_([this] { run(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, kTimeLimit, [this] { return done_; }))
            return;
        g_expired = true;
        while (!wake_.wait_for(lock, std::chrono::milliseconds(5), [this] { return done_; }))
            JS_RequestInterruptCallback(cx_);
    }

    JSContext* cx_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

Widget* g_scope = nullptr;

bool setUp()
{
    Game* game = StartBridge();
    if (!game)
        return false;
    JSContext* cx = tjs::Context();
    tjs::SetErrorReporter(quietReport);
    tjs::SetLogCallback(quietLog);
    JS_AddInterruptCallback(cx, onInterrupt);
    JS_SetGCParameter(cx, JSGC_MAX_BYTES, 256u * 1024 * 1024);
    Widget* doc = new Widget();
    doc->ref();
    doc->AddRoot();
    g_scope = new Widget(doc->ScriptObject());
    g_scope->ref();
    g_scope->AddRoot();
    game->DefineProperty("doc", *doc, 0);
    game->DefineProperty("w", *g_scope, 0);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = setUp();
    if (!ready)
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    JSContext* cx = tjs::Context();
    JS::RootedValue result(cx);
    for (tjs::Object* scope : {static_cast<tjs::Object*>(tjs::GetGlobalObject()), static_cast<tjs::Object*>(g_scope)}) {
        g_expired = false;
        {
            Watchdog watchdog(cx);
            scope->Evaluate(text.c_str(), "fuzz.js", &result);
        }
        (void)tjs::ToWideString(result);
        JS_ClearPendingException(cx);
    }
    g_expired = false;
    result.setUndefined();
    tjs::CollectGarbage(true);
    return 0;
}
