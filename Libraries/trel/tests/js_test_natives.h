#pragma once
// Test natives for the script bridge tests, the fuzz target and the benchmark.
#include "trel/js.h"
#include "trel/message.h"

#include <array>
#include <set>
#include <string>
#include <vector>

namespace trel_test {

namespace tjs = Trel::js;

// Tiny ids at both ends of the signed 8-bit range.
// BLANK is a row the native never answers.
enum : int8_t { NUMBER = -128, LABEL = 0, COUNT = 1, BLANK = 2, FIXED = 127 };
// `count` is a slot row: reads take the value the widget stored, never GetProperty.
constexpr uint32_t COUNT_SLOT = tjs::FIRST_VALUE_SLOT;

class Widget : public tjs::Object {
public:
    static const JSClass kClass;
    explicit Widget(JSObject* parent = nullptr) : Object(&kClass, nullptr, parent, kFunctions, kProperties)
    {
        all().insert(this);
    }
    ~Widget() override { all().erase(this); }
    // Every widget alive. Never destroyed: the engine's exit tear-down releases widgets after
    // ordinary statics are gone.
    static std::set<Widget*>& all()
    {
        static auto* widgets = new std::set<Widget*>;
        return *widgets;
    }

    bool GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp) override
    {
        ++reads;
        switch (id) {
        case NUMBER:
            vp.setInt32(number);
            break;
        case LABEL:
            vp.set(tjs::ToJSString(label.c_str()));
            break;
        case FIXED:
            vp.setInt32(42);
            break;
        }
        return true;
    }
    bool SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override
    {
        ++writes;
        switch (id) {
        case NUMBER:
            return JS::ToInt32(cx, vp, &number);
        case LABEL:
            label = tjs::ToWideString(vp);
            break;
        case COUNT: {
            int32_t n = 0;
            if (!JS::ToInt32(cx, vp, &n))
                return false;
            count = n;
            break;
        }
        }
        return true;
    }

    // add(n): number += n, answers the new number.
    static bool add(JSContext* cx, unsigned argc, JS::Value* vp)
    {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        Widget* self = tjs::NativeThis<Widget>(args);
        if (!self || args.length() < 1)
            return false;
        int32_t n = 0;
        if (!JS::ToInt32(cx, args[0], &n))
            return false;
        self->number += n;
        args.rval().setInt32(self->number);
        return true;
    }

    // bump(): count += 1 from native code, answers nothing.
    static bool bump(JSContext*, unsigned argc, JS::Value* vp)
    {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        Widget* self = tjs::NativeThis<Widget>(args);
        if (!self)
            return false;
        self->count += 1;
        args.rval().setUndefined();
        return true;
    }

    int32_t number = 0;
    tjs::SlotValue<int32_t> count{*this, COUNT_SLOT, 0};
    std::u16string label;
    int reads = 0;
    int writes = 0;

    static const tjs::FunctionSpec kFunctions[];
    static const tjs::PropertySpec kProperties[];
};

inline const JSClass Widget::kClass = tjs::MakeClass("widget", 1);
inline const tjs::FunctionSpec Widget::kFunctions[] = {
    {"add", Widget::add, 1, 0, 0}, {"bump", Widget::bump, 0, 0, 0}, {nullptr, nullptr, 0, 0, 0}};
inline const tjs::PropertySpec Widget::kProperties[] = {
    {"number", NUMBER, tjs::PROP_PERMANENT},
    {"label", LABEL, tjs::PROP_PERMANENT},
    {"fixed", FIXED, tjs::PROP_PERMANENT | tjs::PROP_READONLY},
    {"count", COUNT, tjs::PROP_PERMANENT | tjs::PROP_SLOT, COUNT_SLOT},
    {"blank", BLANK, tjs::PROP_PERMANENT},
    {nullptr, 0, 0},
};

// Another class, for calls with the wrong `this`.
class Other : public tjs::Object {
public:
    static const JSClass kClass;
    Other() : Object(&kClass, nullptr, nullptr) {}
};
inline const JSClass Other::kClass = tjs::MakeClass("other");

// The global: makeWidget(), makeOther(), gc() (shrinking), record(text).
class Game : public tjs::Object {
public:
    static const JSClass kClass;
    Game() : Object(&kClass, kFunctions, nullptr) {}

    static bool makeWidget(JSContext*, unsigned argc, JS::Value* vp)
    {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        auto* w = new Widget();
        if (!w->ScriptObject()) {
            w->unref();
            return false;
        }
        args.rval().set(w->ScriptValue());
        return true;
    }
    static bool makeOther(JSContext*, unsigned argc, JS::Value* vp)
    {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        auto* o = new Other();
        args.rval().set(o->ScriptValue());
        return true;
    }
    static bool gc(JSContext*, unsigned argc, JS::Value* vp)
    {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        tjs::CollectGarbage(true);
        args.rval().setUndefined();
        return true;
    }
    static bool record(JSContext*, unsigned argc, JS::Value* vp)
    {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        if (args.length() < 1)
            return false;
        records().push_back(Trel::ToUtf8(tjs::ToWideString(args[0])));
        args.rval().setUndefined();
        return true;
    }
    static std::vector<std::string>& records()
    {
        static auto* r = new std::vector<std::string>;
        return *r;
    }

    static const tjs::FunctionSpec kFunctions[];
};
inline const JSClass Game::kClass = tjs::MakeGlobalClass("game");
inline const tjs::FunctionSpec Game::kFunctions[] = {
    {"makeWidget", Game::makeWidget, 0, 0, 0},
    {"makeOther", Game::makeOther, 0, 0, 0},
    {"gc", Game::gc, 0, 0, 0},
    {"record", Game::record, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};

// Compiles hot code at once and on this thread, so loops of a few thousand turns surely run
// compiled (where slot rows are loads of the slot) whatever the machine's load.
class EagerJit {
public:
    explicit EagerJit(JSContext* cx) : cx_(cx)
    {
        for (size_t i = 0; i < kOptions.size(); ++i) {
            JS_GetGlobalJitCompilerOption(cx_, kOptions[i], &saved_[i]);
            JS_SetGlobalJitCompilerOption(cx_, kOptions[i], kEager[i]);
        }
    }
    ~EagerJit()
    {
        for (size_t i = 0; i < kOptions.size(); ++i)
            JS_SetGlobalJitCompilerOption(cx_, kOptions[i], saved_[i]);
    }

private:
    static constexpr std::array<JSJitCompilerOption, 3> kOptions = {
        JSJITCOMPILER_BASELINE_WARMUP_TRIGGER, JSJITCOMPILER_ION_NORMAL_WARMUP_TRIGGER,
        JSJITCOMPILER_OFFTHREAD_COMPILATION_ENABLE};
    static constexpr std::array<uint32_t, 3> kEager = {10, 100, 0};
    JSContext* cx_;
    std::array<uint32_t, 3> saved_{};
};

// Starts the bridge and makes the one global (once per process). Null on failure.
inline Game* StartBridge()
{
    if (tjs::Init() != 0)
        return nullptr;
    if (auto* g = dynamic_cast<Game*>(tjs::GetGlobalObject()))
        return g;
    auto* game = new Game();
    if (tjs::SetGlobalObject(game) != 0) {
        game->unref();
        return nullptr;
    }
    return game;
}

} // namespace trel_test
