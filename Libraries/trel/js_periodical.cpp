// Periodicals, the onupdate periodical and the script filter of the message loop.
#include "trel/control.h"
#include "trel/dom.h"
#include "trel/periodical.h"

#include <algorithm>
#include <vector>

namespace Trel {

namespace {

// Keeps one shared list of periodicals, drives them by time, and turns messages into runs of
// script text. Periodicals enter the list on construction and leave it on destruction;
// RunPeriodicals walks it and Tick decides whether a periodical is due. ScriptFilter handles two
// kinds of message: a script message carries its own text and target object, while a view event is
// mapped to a field name whose text runEvent evaluates in the view's element. A run may destroy
// the view, element or periodical it belongs to, which is why references are held, strings copied
// and list slots cleared instead of erased.
struct PeriodicalList {
    std::vector<Periodical*> items; // null: destroyed during a walk, removed after it
    // Depth of nested walks, not a flag: an inner RunPeriodicals must not compact the list while
    // an outer one still indexes it.
    int walking = 0;
};

PeriodicalList& periodicals()
{
    static auto* list = new PeriodicalList; // outlives static periodicals of other files
    return *list;
}

constexpr uint32_t W_MSDR = TypeCode("MSDR"), W_SHOW = TypeCode("SHOW"), W_HIDE = TypeCode("HIDE"),
                   W_CLOS = TypeCode("CLOS"), W_MSMV = TypeCode("MSMV"), W_SLCT = TypeCode("SLCT"),
                   W_DSLT = TypeCode("DSLT"), W_MSUP = TypeCode("MSUP"), W_MSDN = TypeCode("MSDN"),
                   W_TABM = TypeCode("TABM");

// The first value of the event field, or null.
const char* eventText(View* view, const char* event)
{
    const char* text = nullptr;
    if (view->Properties()->FindString(event, &text) != 0)
        return nullptr;
    return text;
}

// Does nothing for a null view, a view without the field or a view without an element, so Filter
// need not check these first.
void runEvent(View* view, const char* event, const char* file)
{
    if (!view)
        return;
    const char* text = eventText(view, event);
    DOM::ElementDOM* element = text ? DOM::ElementOf(view) : nullptr;
    if (!element)
        return;
    // The text may close the view: keep the element until the run ends.
    ref_ptr<DOM::ElementDOM> hold(element);
    // The text was read from the view's properties, and the view may go during the run.
    std::string copy = text;
    element->Evaluate(copy.c_str(), file);
}

} // namespace

// --- Periodical --------------------------------------------------------------------------

Periodical::Periodical(Callback callback, void* user) : callback_(callback), user_(user)
{
    periodicals().items.push_back(this);
}

Periodical::~Periodical()
{
    PeriodicalList& list = periodicals();
    auto it = std::find(list.items.begin(), list.items.end(), this);
    if (it == list.items.end())
        return;
    // Erasing during a walk would shift the later entries: with the walk at slot 2, erasing slot 2
    // moves the item of slot 3 into it, and that item would be skipped.
    if (list.walking)
        *it = nullptr;
    else
        list.items.erase(it);
}

// The last run time is left alone, as no time is at hand. The next walk stamps it, so a restart
// waits a full interval from that walk.
void Periodical::Start()
{
    active_ = true;
    started_ = false;
}

void Periodical::Stop() { active_ = false; }
void Periodical::SetInterval(int32_t ms) { interval_ = ms; }

void Periodical::Tick(int32_t time)
{
    // Subtracted as unsigned so that the result survives a wrap of the clock: from 0x7FFFFFFF to
    // 0x80000001 gives 2.
    const int32_t elapsed = int32_t(uint32_t(time) - uint32_t(lastRun_));
    // The interval must be exceeded: with 100 and a last run at 1000, a tick at 1100 does nothing
    // and one at 1101 runs. A late tick runs once and missed intervals are not made up.
    if (interval_ < elapsed) {
        // Stamped first: Run may destroy the periodical.
        lastRun_ = time;
        Run(time);
    }
}

void Periodical::Run(int32_t time)
{
    if (callback_)
        callback_(this, time, user_);
}

void RunPeriodicals(int32_t time)
{
    PeriodicalList& list = periodicals();
    ++list.walking;
    // By index: periodicals made during the walk are appended and seen in the same walk.
    for (size_t i = 0; i < list.items.size(); ++i) {
        Periodical* p = list.items[i];
        if (!p || !p->active_)
            continue;
        if (!p->started_) {
            p->lastRun_ = time;
            p->started_ = true;
        }
        // Tick may destroy p (a script closing its view): its slot is cleared, not erased.
        p->Tick(time);
    }
    if (--list.walking == 0)
        list.items.erase(std::remove(list.items.begin(), list.items.end(), nullptr), list.items.end());
}

int CountPeriodicals()
{
    // Slots cleared by a walk still under way are not counted.
    const auto& items = periodicals().items;
    return int(std::count_if(items.begin(), items.end(), [](Periodical* p) { return p != nullptr; }));
}

// --- OnUpdatePeriodical ------------------------------------------------------------------

OnUpdatePeriodical::OnUpdatePeriodical(View* view, js::Object* element, const char* text, const char* fileName)
    : view_(view), element_(element), text_(text ? text : ""), fileName_(fileName ? fileName : "")
{
    // Without an element, or when compiling gives no script, the periodical stays in the list but
    // is never started here.
    if (element_)
        script_ = element_->CompileScript(text_.c_str(), fileName_.c_str());
    if (script_)
        Start();
}

OnUpdatePeriodical::~OnUpdatePeriodical() = default;

// Cuts the link to the view without leaving the list: later walks skip the inactive entry until it
// is destroyed.
void OnUpdatePeriodical::ForgetView()
{
    view_ = nullptr;
    Stop();
}

void OnUpdatePeriodical::Run(int32_t)
{
    // Tick has already stamped the time, so intervals that pass while the view is hidden are lost,
    // not saved up.
    if (!view_ || !view_->IsVisible() || !element_ || !script_)
        return;
    // The text may close the view and so destroy this periodical: work on copies.
    ref_ptr<js::Object> hold(element_);
    std::string text = text_, file = fileName_;
    hold->Evaluate(text.c_str(), file.c_str());
}

// --- ScriptFilter ------------------------------------------------------------------------

ScriptFilter::ScriptFilter() : MessageFilter(ANY_WHAT) {}

// Returns true only for script messages; view events give false even after their text has run.
bool ScriptFilter::Filter(Message* message, MessageHandler** target, void**)
{
    View* view = target ? dynamic_cast<View*>(*target) : nullptr;
    std::string file = view && view->FindFilePath() ? view->FindFilePath() : "";
    const char* fileName = view ? file.c_str() : nullptr;
    const uint32_t what = message->what;

    if (what == SCRIPT_RUN_WHAT) {
        const char* text = nullptr;
        message->FindString("dom/script", &text);
        std::string script = text ? text : "";
        void* p = nullptr;
        message->FindPointer("dom/object", &p);
        bool isElement = false;
        message->FindBool("dom/element", &isElement);
        DOM::ElementDOM* element = nullptr;
        js::Object* scope = nullptr;
        if (isElement) {
            // The pointer is only followed while the element is known to be alive.
            element = DOM::ElementDOM::IsLive(static_cast<DOM::ElementDOM*>(p)) ? static_cast<DOM::ElementDOM*>(p)
                                                                                : nullptr;
            // An element that has lost its view gives no scope. The viewGone test below then drops
            // the text, which would otherwise run in the global object.
            if (element && element->GetView())
                scope = element;
        } else {
            scope = static_cast<js::Object*>(p);
        }
        ref_ptr<DOM::ElementDOM> hold(element);
        const bool viewGone = isElement && (!element || !element->GetView());
        if (!viewGone && text) {
            js::Object* runIn = scope ? scope : js::GetGlobalObject();
            if (runIn)
                runIn->Evaluate(script.c_str(), nullptr);
        }
        // Done even when the text was dropped, or the queued reference would stay. The hold above
        // has its own reference, so the element outlives this unref.
        if (element && element->LoadPending()) {
            element->SetLoadPending(false);
            element->unref(); // the reference taken when the onload text was queued
        }
        return true;
    }

    if (!view)
        return false;
    const char* event = nullptr;
    if (what == W_MSDR)
        event = "dom/ondrag";
    else if (what == W_SHOW)
        event = "dom/onshow";
    else if (what == W_HIDE)
        event = "dom/onhide";
    else if (what == W_SLCT)
        event = "dom/onselect";
    else if (what == W_DSLT)
        event = "dom/ondblselect";
    else if (what == W_TABM) {
        if (dynamic_cast<TabView*>(view))
            event = "dom/ontab";
    } else if (what == W_MSMV) {
        // Starts at a value that matches no event, so a message without the field runs nothing.
        int32_t state = -1;
        if (message->FindLong("ui/movestate", &state) == 0)
            event = state == 0 ? "dom/onmouseenter" : state == 1 ? "dom/onmouseover" : state == 2 ? "dom/onmouseexit" : nullptr;
    } else if (what == W_MSDN) {
        int32_t button = -1;
        message->FindLong("ui/button", &button);
        event = button == 0 ? "dom/onmousedown" : button == 1 ? "dom/onrightclick" : nullptr;
    } else if (what == W_CLOS) {
        void* p = nullptr;
        if (message->FindPointer("ui/view", &p) == 0 && p) {
            // The closing view is one of the target's children: compared before it is followed.
            const auto* children = view->Children();
            if (children && std::find(children->begin(), children->end(), static_cast<View*>(p)) != children->end()) {
                View* closing = static_cast<View*>(p);
                // The unload text belongs to the first child of the closing view, not to the
                // closing view or the message's target.
                runEvent(closing->ChildAt(0), "dom/onunload", fileName);
            }
        }
        return false;
    } else if (what == W_MSUP) {
        int32_t button = -1;
        message->FindLong("ui/button", &button);
        if (button != 0)
            return false;
        MessageLoop* loop = view->Loop();
        const uint32_t now = loop ? loop->CurrentTime() : 0;
        // Each left release is stamped, double or not. Releases on one view at 1000, 1300 and 1700
        // give a mouseup with click, then two double clicks, as both gaps are below 500. A double
        // click runs neither onmouseup nor onclick.
        const bool dbl = view == lastClickView_ && uint32_t(now - lastClickTime_) < 500;
        lastClickView_ = view;
        lastClickTime_ = now;
        if (dbl) {
            runEvent(view, "dom/ondblclick", fileName);
        } else {
            const bool control = dynamic_cast<Control*>(view) != nullptr;
            // The view may go while its onmouseup text runs.
            ref_ptr<DOM::ElementDOM> hold(DOM::ElementOf(view));
            runEvent(view, "dom/onmouseup", fileName);
            // A Control gets no onclick from here. For other views the held element tells whether
            // the view survived onmouseup, since the raw pointer alone could not.
            if (!control && hold && hold->GetView() == view)
                runEvent(view, "dom/onclick", fileName);
        }
        return false;
    }
    if (event)
        runEvent(view, event, fileName);
    return false;
}

// --- MessageLoop script side -------------------------------------------------------------

void MessageLoop::AddScriptFilter()
{
    AddCommonFilter(new ScriptFilter());
}

// A null object makes the filter run the text in the global object; a null text travels as an
// empty string.
int MessageLoop::PostScript(js::Object* object, const char* text)
{
    Message m(SCRIPT_RUN_WHAT);
    m.addString("dom/script", text ? text : "");
    m.addPointer("dom/object", object);
    return PostMessage(m, this);
}

} // namespace Trel
