// The one script context of the process: start-up, tear-down at exit, error reports,
// interned words and text conversions.
#include "trel/js_local.h"

#include <js/Exception.h>
#include <js/GCAPI.h>
#include <js/Realm.h>
#include <js/Stack.h>
#include <jsfriendapi.h>
#include <mozilla/Range.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace Trel::js {

int32_t g_liveObjects = 0;

namespace {

void defaultReporter(JSContext*, const char* message, JSErrorReport*)
{
    std::printf("%s\n", message ? message : "");
    std::fflush(stdout);
}

struct Bridge {
    bool engineUp = false;
    bool exitHooked = false;
    JSContext* cx = nullptr;
    Object* global = nullptr;
    ErrorReporter reporter = defaultReporter;
    LogCallback log = nullptr;
    std::map<std::string, std::unique_ptr<JS::PersistentRooted<JS::Value>>> interned;
    std::vector<Object*> released; // finalised natives waiting for the collection to end
    bool failNextContext = false;
    bool failNextObject = false;
    char16_t wideBuffer[MAX_TEXT_UNITS + 1] = {};
};

Bridge& bridge()
{
    // Never destroyed: the exit hook tears the engine down, and late static destructors may
    // still ask whether it is there.
    static Bridge* b = new Bridge;
    return *b;
}

void releaseQueued()
{
    Bridge& b = bridge();
    while (!b.released.empty()) {
        std::vector<Object*> batch;
        batch.swap(b.released);
        for (Object* native : batch)
            native->unref();
    }
}

void onCollection(JSContext*, JSGCStatus status, JS::GCReason, void*)
{
    // Destructors unroot values, which the engine forbids while it collects.
    if (status == JSGC_END)
        releaseQueued();
}

void shutdownAtExit()
{
    Bridge& b = bridge();
    if (!b.cx)
        return;
    if (b.global) {
        Object* global = b.global;
        b.global = nullptr;
        global->RemoveRoot();
        global->unref();
    }
    b.interned.clear();
    JSContext* cx = b.cx;
    JS_SetGCCallback(cx, nullptr, nullptr);
    JS_DestroyContext(cx); // finalises every object left
    b.cx = nullptr;
    releaseQueued();
    JS_ShutDown();
    b.engineUp = false;
}

// Any native object may take any table accessor: the op dispatches on the native's own class.
bool anyNativeMatches(const JSClass* clasp, uint32_t, uint32_t)
{
    return IsNativeClassOps(clasp->cOps);
}
const ::js::DOMCallbacks kDomCallbacks = {anyNativeMatches};

} // namespace

// ---- start-up ----------------------------------------------------------------------------

int Init()
{
    Bridge& b = bridge();
    if (b.cx)
        return 0;
    if (!b.engineUp) {
        if (!JS_Init())
            return -1;
        b.engineUp = true;
    }
    JSContext* cx = nullptr;
    if (b.failNextContext)
        b.failNextContext = false;
    else
        cx = JS_NewContext(JS::DefaultHeapMaxBytes);
    if (!cx)
        return -1;
    if (!JS::InitSelfHostedCode(cx)) {
        JS_DestroyContext(cx);
        return -1;
    }
    JS_SetGCParameter(cx, JSGC_ALLOCATION_THRESHOLD, ALLOCATION_THRESHOLD_MB);
    JS_SetNativeStackQuota(cx, NATIVE_STACK_QUOTA);
    JS_SetGCCallback(cx, onCollection, nullptr);
    ::js::SetDOMCallbacks(cx, &kDomCallbacks);
    // Only the game's own scripts from its data folder run here, never code from a host or
    // the web, so the speculation barriers that shield a process's secrets from untrusted
    // script guard nothing; around calls into natives they cost more than the call.
    JS_SetGlobalJitCompilerOption(cx, JSJITCOMPILER_SPECTRE_JIT_TO_CXX_CALLS, 0);
    JS_SetGlobalJitCompilerOption(cx, JSJITCOMPILER_SPECTRE_OBJECT_MITIGATIONS, 0);
    b.cx = cx;
    if (!b.exitHooked) {
        b.exitHooked = true;
        std::atexit(shutdownAtExit);
    }
    return 0;
}

JSContext* Context()
{
    return bridge().cx;
}

int SetGlobalObject(Object* object)
{
    Bridge& b = bridge();
    if (!b.cx || b.global || !object)
        return -1;
    JSObject* raw = object->ScriptObject();
    if (!raw || !(JS::GetClass(raw)->flags & JSCLASS_IS_GLOBAL))
        return -1;
    JS::RootedObject obj(b.cx, raw);
    // Every later object is made in the global's realm; it is never left.
    JS::EnterRealm(b.cx, obj);
    if (!JS::InitRealmStandardClasses(b.cx)) {
        jsReportPending(b.cx);
        return -1;
    }
    object->ref();
    object->AddRoot();
    b.global = object;
    return 0;
}

Object* GetGlobalObject()
{
    return bridge().global;
}

JSObject* jsGlobalScriptObject()
{
    Object* g = bridge().global;
    return g ? g->ScriptObject() : nullptr;
}

void SetErrorReporter(ErrorReporter reporter)
{
    bridge().reporter = reporter ? reporter : defaultReporter;
}

void SetLogCallback(LogCallback callback)
{
    bridge().log = callback;
}

void jsLog(const char* format, ...)
{
    LogCallback log = bridge().log;
    if (!log)
        return;
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    log(text);
}

void jsReportPending(JSContext* cx)
{
    if (!JS_IsExceptionPending(cx))
        return;
    JS::ExceptionStack exn(cx);
    if (!JS::StealPendingExceptionStack(cx, &exn)) {
        JS_ClearPendingException(cx);
        return;
    }
    JS::ErrorReportBuilder report(cx);
    if (!report.init(cx, exn, JS::ErrorReportBuilder::WithSideEffects)) {
        JS_ClearPendingException(cx);
        return;
    }
    const char* message = report.toStringResult().c_str();
    bridge().reporter(cx, message ? message : "", report.report());
}

void jsQueueRelease(Object* native)
{
    bridge().released.push_back(native);
}

void CollectGarbage(bool shrink)
{
    JSContext* cx = bridge().cx;
    if (!cx)
        return;
    JS::PrepareForFullGC(cx);
    JS::NonIncrementalGC(cx, shrink ? JS::GCOptions::Shrink : JS::GCOptions::Normal, JS::GCReason::API);
    releaseQueued();
}

int32_t LiveObjectCount()
{
    return g_liveObjects;
}

// ---- strings -----------------------------------------------------------------------------

size_t jsCutLength(const char16_t* text, size_t length, size_t max)
{
    if (length <= max)
        return length;
    // Never end on the first half of a pair whose second half is cut away.
    if (max > 0 && text[max - 1] >= 0xD800 && text[max - 1] <= 0xDBFF)
        return max - 1;
    return max;
}

// Strings live in a zone, which only exists once a realm was entered.
static JSContext* stringContext()
{
    JSContext* cx = bridge().cx;
    return cx && JS::GetCurrentRealmOrNull(cx) ? cx : nullptr;
}

JS::Value InternString(const char* text)
{
    Bridge& b = bridge();
    if (!stringContext() || !text)
        return JS::NullValue();
    auto it = b.interned.find(text);
    if (it != b.interned.end())
        return it->second->get();
    JS::RootedValue v(b.cx, ToJSStringA(text));
    if (v.isNull())
        return v;
    b.interned.emplace(text, std::make_unique<JS::PersistentRooted<JS::Value>>(b.cx, v));
    return v;
}

JS::Value ToJSString(const char16_t* text)
{
    JSContext* cx = stringContext();
    if (!cx)
        return JS::NullValue();
    if (!text)
        text = u"";
    size_t length = 0;
    while (length <= MAX_TEXT_UNITS && text[length])
        ++length;
    JSString* s = JS_NewUCStringCopyN(cx, text, jsCutLength(text, length, MAX_TEXT_UNITS));
    return s ? JS::StringValue(s) : JS::NullValue();
}

JS::Value ToJSStringA(const char* text)
{
    JSContext* cx = stringContext();
    if (!cx)
        return JS::NullValue();
    if (!text)
        text = "";
    // JS_NewStringCopyN takes the bytes as Latin-1: one unit per byte.
    JSString* s = JS_NewStringCopyN(cx, text, strnlen(text, MAX_TEXT_UNITS));
    return s ? JS::StringValue(s) : JS::NullValue();
}

const char16_t* ToWideString(JS::HandleValue value)
{
    Bridge& b = bridge();
    b.wideBuffer[0] = 0;
    if (!stringContext())
        return b.wideBuffer;
    // An object converts in its own realm (its toString runs there).
    std::optional<JSAutoRealm> inRealm;
    if (value.isObject())
        inRealm.emplace(b.cx, &value.toObject());
    JS::RootedString s(b.cx, JS::ToString(b.cx, value));
    if (!s) {
        JS_ClearPendingException(b.cx);
        return b.wideBuffer;
    }
    size_t length = JS_GetStringLength(s);
    if (length > MAX_TEXT_UNITS) {
        s = JS_NewDependentString(b.cx, s, 0, MAX_TEXT_UNITS);
        if (!s) {
            JS_ClearPendingException(b.cx);
            return b.wideBuffer;
        }
    }
    if (!JS_CopyStringChars(b.cx, mozilla::Range<char16_t>(b.wideBuffer, std::min(length, MAX_TEXT_UNITS)), s)) {
        JS_ClearPendingException(b.cx);
        b.wideBuffer[0] = 0;
        return b.wideBuffer;
    }
    b.wideBuffer[jsCutLength(b.wideBuffer, length, MAX_TEXT_UNITS)] = 0;
    return b.wideBuffer;
}

// ---- test seams --------------------------------------------------------------------------

namespace testing {
void FailNextContext()
{
    bridge().failNextContext = true;
}
void FailNextObject()
{
    bridge().failNextObject = true;
}
bool TakeObjectFailure()
{
    return std::exchange(bridge().failNextObject, false);
}
} // namespace testing

} // namespace Trel::js
