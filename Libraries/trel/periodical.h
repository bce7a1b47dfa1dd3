#pragma once
// Per-frame timers and the script events of views.
//
// Periodical: every periodical sits in one process-wide list (construction order) that the
// host ticks once a frame with its clock (RunPeriodicals). A periodical destroyed while the
// list is being walked is only marked and leaves the list after the walk, so a script that
// closes its own view from an onupdate text is safe.
//
// ScriptFilter: a common filter of the message loop that runs a view's event text ("dom/
// onclick", "dom/onshow" ...) as the message passes on its way to the view, and executes
// script-run messages ("DMRN": "dom/script" text, "dom/object" scope). Main thread only.
#include "trel/messageloop.h"
#include "trel/referenced.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Trel {

class View;
namespace js {
class Object;
class Script;
} // namespace js

constexpr uint32_t SCRIPT_RUN_WHAT = TypeCode("DMRN");

class Periodical {
public:
    using Callback = void (*)(Periodical* periodical, int32_t time, void* user);
    explicit Periodical(Callback callback = nullptr, void* user = nullptr);
    Periodical(const Periodical&) = delete;
    Periodical& operator=(const Periodical&) = delete;
    virtual ~Periodical();

    // Active again; the timing restarts at the next tick.
    virtual void Start();
    virtual void Stop();
    virtual void SetInterval(int32_t ms);
    // Runs when more than the interval passed since the last run (32-bit signed difference).
    virtual void Tick(int32_t time);
    // Calls the callback, if any.
    virtual void Run(int32_t time);

    bool IsActive() const { return active_; }
    bool IsStarted() const { return started_; }
    int32_t LastRunTime() const { return lastRun_; }
    int32_t Interval() const { return interval_; }

private:
    friend void RunPeriodicals(int32_t time);
    bool active_ = false;
    bool started_ = false;
    int32_t lastRun_ = 0;
    int32_t interval_ = 0;
    Callback callback_;
    void* user_;
};

// Ticks every active periodical in list order; one not yet started takes `time` as its last
// run first, so it runs from the next tick on.
void RunPeriodicals(int32_t time);
// Periodicals in the list (tests).
int CountPeriodicals();

// Runs a view's "onupdate" text every tick while the view is visible. The text is compiled
// once, in the element's scope, only to learn whether it compiles: one that does not leaves
// the periodical inactive for good.
class OnUpdatePeriodical : public Periodical {
public:
    OnUpdatePeriodical(View* view, js::Object* element, const char* text, const char* fileName);
    ~OnUpdatePeriodical() override;
    void Run(int32_t time) override;
    // The text evaluated from the next run on.
    void SetText(const char* text) { text_ = text ? text : ""; }
    const std::string& Text() const { return text_; }
    bool Compiled() const { return script_ != nullptr; }
    // The view went: never run again.
    void ForgetView();

private:
    View* view_;
    js::Object* element_; // owns this periodical
    std::unique_ptr<js::Script> script_;
    std::string text_;
    std::string fileName_;
};

class ScriptFilter : public MessageFilter {
public:
    ScriptFilter();
    bool Filter(Message* message, MessageHandler** target, void** data) override;

private:
    const View* lastClickView_ = nullptr; // compared only, never followed
    uint32_t lastClickTime_ = 0;
};

} // namespace Trel
