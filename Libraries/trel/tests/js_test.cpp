// test-libs: trel_ui
#include "trel/js_local.h"
#include "trel/tests/js_test_natives.h"

#include <gtest/gtest.h>

#include <js/GCAPI.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using namespace trel_test;

namespace {

struct Report {
    std::string file;
    unsigned line = 0;
    std::string message;
};
std::vector<Report> g_reports;
std::vector<std::string> g_logs;

void captureReport(JSContext*, const char* message, JSErrorReport* report)
{
    g_reports.push_back({report && report->filename ? report->filename : "", report ? report->lineno : 0, message});
}

void captureLog(const char* text)
{
    g_logs.push_back(text);
}

std::string text(JS::HandleValue v)
{
    return Trel::ToUtf8(tjs::ToWideString(v));
}

class Bridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        game = StartBridge();
        ASSERT_NE(game, nullptr);
        cx = tjs::Context();
        tjs::SetErrorReporter(captureReport);
        tjs::SetLogCallback(captureLog);
        g_reports.clear();
        g_logs.clear();
        Game::records().clear();
    }
    void TearDown() override
    {
        for (Widget* w : held) {
            w->RemoveRoot();
            w->unref();
        }
        held.clear();
        tjs::CollectGarbage(true);
        tjs::SetErrorReporter(nullptr);
        tjs::SetLogCallback(nullptr);
    }

    // A widget kept by the test, reachable from scripts as the global `name`.
    Widget* hold(const char* name, JSObject* parent = nullptr)
    {
        auto* w = new Widget(parent);
        w->ref();
        w->AddRoot();
        held.push_back(w);
        EXPECT_TRUE(game->DefineProperty(name, *w, 0));
        return w;
    }
    void drop(Widget* w)
    {
        held.erase(std::find(held.begin(), held.end(), w));
        w->RemoveRoot();
        w->unref();
    }
    // Evaluates in the global scope after a shrinking collection, so that anything held
    // unrooted across it shows up under the sanitizers.
    std::string eval(const char* script, bool* ok = nullptr, tjs::Object* scope = nullptr)
    {
        tjs::CollectGarbage(true);
        JS::RootedValue v(cx);
        bool r = (scope ? scope : game)->Evaluate(script, "test.js", &v);
        if (ok)
            *ok = r;
        return text(v);
    }

    Game* game = nullptr;
    JSContext* cx = nullptr;
    std::vector<Widget*> held;
};

// ---- tiny-id properties --------------------------------------------------------------------

struct PropertyRow {
    const char* script;
    const char* result;
    int32_t number; // the native's number afterwards
    const char16_t* label;
};

void PrintTo(const PropertyRow& row, std::ostream* os)
{
    *os << row.script;
}

class BridgeProperties : public Bridge, public ::testing::WithParamInterface<PropertyRow> {};

const PropertyRow kPropertyRows[] = {
    {"w.number", "5", 5, u"start"},
    {"w.number = 9; w.number + 1", "10", 9, u"start"},
    {"w.number = '12'; typeof w.number", "number", 12, u"start"},
    {"w.label", "start", 5, u"start"},
    {"w.label = 'caf\\u00e9'; w.label.length", "4", 5, u"caf\u00e9"},
    {"w.fixed = 7; w.fixed", "42", 5, u"start"},                      // read-only row
    {"w.add(3); w.add(4)", "12", 12, u"start"},
    {"w.extra = 3; w.extra * 2", "6", 5, u"start"},                  // script's own data
    {"var s = ''; for (var k in w) s += k; s", "", 5, u"start"},    // nothing enumerable
    {"delete w.number; w.number", "5", 5, u"start"},                 // permanent
    // Hot enough to be compiled: each read after a write sees the native's new value.
    {"var s = 0; for (var i = 0; i < 20000; i++) { w.number = i; s += w.number; } s", "199990000", 19999, u"start"},
};

TEST_P(BridgeProperties, ReadAndWriteThroughTheNative)
{
    Widget* w = hold("w");
    w->number = 5;
    w->label = u"start";
    bool ok = false;
    EXPECT_EQ(eval(GetParam().script, &ok), GetParam().result);
    EXPECT_TRUE(ok);
    EXPECT_EQ(w->number, GetParam().number);
    EXPECT_EQ(w->label, GetParam().label);
    EXPECT_TRUE(g_reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, BridgeProperties, ::testing::ValuesIn(kPropertyRows));

// ---- slot rows ----------------------------------------------------------------------------------

struct SlotRow {
    const char* script;
    const char* result;
    int32_t count; // the native's count afterwards
};

void PrintTo(const SlotRow& row, std::ostream* os)
{
    *os << row.script;
}

class BridgeSlotRows : public Bridge, public ::testing::WithParamInterface<SlotRow> {};

// Loops run hot enough to be compiled, so reads are loads of the slot in compiled code.
const SlotRow kSlotRows[] = {
    {"w.count", "5", 5},
    {"w.count = 9; w.count + 1", "10", 9},
    {"w.count = '12'; typeof w.count", "number", 12},
    {"w.bump(); w.bump(); w.count", "7", 7},
    {"var s = 0; for (var i = 0; i < 20000; i++) s += w.count; s", "100000", 5},
    {"var s = 0; for (var i = 0; i < 20000; i++) { w.count = i; s += w.count; } s", "199990000", 19999},
    // Native-side writes inside the loop: each read sees the bumped value.
    {"var s = 0; for (var i = 0; i < 20000; i++) { w.bump(); s += w.count; } s", "200110000", 20005},
    // A loaded value is not kept across a write to another object's slot or a plain write.
    {"var s = 0; for (var i = 0; i < 20000; i++) { s += w.count; v.count = i; w.plain = i; s += w.count; } s", "200000", 5},
    // Objects that were enumerated or frozen read through the checked call: same values.
    {"for (var k in w); var s = 0; for (var i = 0; i < 20000; i++) { w.bump(); s += w.count; } s", "200110000", 20005},
    {"Object.freeze(w); var s = 0; for (var i = 0; i < 20000; i++) { w.bump(); s += w.count; } s", "200110000", 20005},
    {"Object.keys(w).length + ':' + Object.isExtensible(w)", "0:true", 5},
};

TEST_P(BridgeSlotRows, ReadTheValueTheNativeStored)
{
    EagerJit eager(cx);
    Widget* w = hold("w");
    hold("v");
    w->count = 5;
    bool ok = false;
    EXPECT_EQ(eval(GetParam().script, &ok), GetParam().result);
    EXPECT_TRUE(ok);
    EXPECT_EQ(w->count, GetParam().count);
    EXPECT_EQ(w->reads, 0); // never through GetProperty
    EXPECT_TRUE(g_reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, BridgeSlotRows, ::testing::ValuesIn(kSlotRows));

TEST_F(Bridge, SlotRowsFollowNativeWritesBetweenRuns)
{
    EagerJit eager(cx);
    Widget* w = hold("w");
    Widget* v = hold("v");
    w->count = 1;
    v->count = 10;
    eval("function sum(o) { var s = 0; for (var i = 0; i < 20000; i++) s += o.count; return s; }"
         "function both() { return sum(w) + ':' + sum(v); }");
    EXPECT_EQ(eval("both()"), "20000:200000");
    w->count = 3;
    v->count += 1;
    EXPECT_EQ(eval("both()"), "60000:220000");
    // Another object of the class, made while the compiled code exists.
    eval("var made = makeWidget(); made.count = 2;");
    EXPECT_EQ(eval("sum(made) + ':' + sum(w)"), "40000:60000");
    eval("made = null;"); // later tests count the widgets alive
}

// A row the native leaves alone reads undefined on every path, compiled code's call included.
TEST_F(Bridge, RowsTheNativeLeavesAloneReadUndefined)
{
    EagerJit eager(cx);
    Widget* w = hold("w");
    EXPECT_EQ(eval("var s = 0; for (var i = 0; i < 20000; i++) { w.blank = i; if (w.blank === undefined) s++; } s"),
              "20000");
    EXPECT_EQ(w->reads, 20000);
    EXPECT_EQ(w->writes, 20000);
}

// A native that goes while compiled code that loads its slot rows inline is running (or is
// still there for the next run, with no collection in between, which would drop the code).
struct SlotDeathRow {
    const char* name;
    const char* setup; // runs on `d` before the loop gets hot
    bool midLoop;      // released by a native call inside the loop; else between two runs
};

void PrintTo(const SlotDeathRow& row, std::ostream* os)
{
    *os << row.name;
}

class BridgeSlotDeath : public Bridge, public ::testing::WithParamInterface<SlotDeathRow> {
protected:
    static inline Widget* victim = nullptr;
    static void drop()
    {
        if (victim) {
            victim->RemoveRoot();
            victim->unref();
            victim = nullptr;
        }
    }
    // release(now): drops the native when `now` is true. Called on every turn, so compiled code
    // calls it instead of leaving for the interpreter on the turn that drops.
    static bool release(JSContext*, unsigned argc, JS::Value* vp)
    {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        if (JS::ToBoolean(args.get(0)))
            drop();
        args.rval().setUndefined();
        return true;
    }
    // Without the collection eval() starts with.
    bool run(const char* script)
    {
        JS::RootedValue v(cx);
        return game->Evaluate(script, "test.js", &v);
    }
};

const SlotDeathRow kSlotDeathRows[] = {
    {"MidLoop", "", true},
    {"FrozenMidLoop", "Object.freeze(d);", true},
    {"SealedMidLoop", "Object.seal(d);", true},
    {"NotExtensibleMidLoop", "Object.preventExtensions(d);", true},
    {"EnumeratedMidLoop", "for (var k in d);", true},
    {"BetweenRuns", "", false},
    {"FrozenBetweenRuns", "Object.freeze(d);", false},
    // A prototype the script chose that inherits the class's rows.
    {"InheritingPrototypeMidLoop", "Object.setPrototypeOf(d, Object.create(Object.getPrototypeOf(d)));", true},
    {"InheritingPrototypeBetweenRuns", "Object.setPrototypeOf(d, Object.create(Object.getPrototypeOf(d)));", false},
};

TEST_P(BridgeSlotDeath, StopsTheScript)
{
    static const tjs::FunctionSpec functions[] = {{"release", release, 1, 0, 0}, {nullptr, nullptr, 0, 0, 0}};
    ASSERT_TRUE(game->DefineFunctions(functions));
    EagerJit eager(cx);
    victim = new Widget();
    victim->ref();
    victim->AddRoot();
    victim->count = 1;
    ASSERT_TRUE(game->DefineProperty("d", *victim, 0));
    eval("var mark = 'start', seen = -1;"
         "function loop(o, n, at) {"
         "  var s = 0; for (var i = 0; i < n; i++) { release(i == at); s += o.count; seen = i; } return s; }");
    ASSERT_TRUE(run(GetParam().setup));
    if (GetParam().midLoop) {
        EXPECT_FALSE(run("try { loop(d, 60000, 40000); mark = 'next'; } catch (e) { mark = 'caught'; }"));
        EXPECT_EQ(eval("seen"), "39999");
    } else {
        EXPECT_TRUE(run("var first = loop(d, 40000, -1);"));
        drop();
        EXPECT_FALSE(run("seen = -1; try { loop(d, 40000, -1); mark = 'next'; } catch (e) { mark = 'caught'; }"));
        EXPECT_EQ(eval("seen"), "-1");
    }
    EXPECT_EQ(victim, nullptr);
    EXPECT_EQ(eval("mark"), "start");
    EXPECT_TRUE(g_reports.empty());
    drop();
}

INSTANTIATE_TEST_SUITE_P(Rows, BridgeSlotDeath, ::testing::ValuesIn(kSlotDeathRows),
                         [](const ::testing::TestParamInfo<SlotDeathRow>& info) { return std::string(info.param.name); });

TEST_F(Bridge, SlotRowsCannotBeLentToAGoneNative)
{
    EagerJit eager(cx);
    hold("w");
    Widget* d = hold("d");
    eval("d.extra = 'kept'; function sum(o) { var s = 0; for (var i = 0; i < 20000; i++) s += o.count; return s; }"
         "sum(w); sum(d);");
    drop(d);
    // Handing the dead object the living objects' prototype is refused (catchably).
    EXPECT_EQ(eval("var r; try { Object.setPrototypeOf(d, Object.getPrototypeOf(w)); r = 'set'; }"
                   "catch (e) { r = e instanceof TypeError; }"
                   "r + ':' + (Object.getPrototypeOf(d) === Object.getPrototypeOf(w)) + ':' + d.extra"),
              "true:false:kept");
    // Data of the script's own still comes and goes.
    EXPECT_EQ(eval("d.later = 'new'; delete d.extra; d.later + ':' + d.extra"), "new:undefined");
    bool ok = true;
    eval("var mark = 'start'; try { sum(d); mark = 'next'; } catch (e) { mark = 'caught'; }", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(eval("mark"), "start");
    EXPECT_TRUE(g_reports.empty());
}

// Compiled code built after the first read of a gone native stopped a script still stops.
TEST_F(Bridge, SlotRowsOfAGoneNativeStopEveryRun)
{
    EagerJit eager(cx);
    const char* setups[] = {"", "Object.setPrototypeOf(d, Object.create(Object.getPrototypeOf(d)));"};
    for (const char* setup : setups) {
        Widget* d = hold("d");
        d->count = 1;
        eval(setup);
        eval("var mark = 'start';"
             "function late(o, n) { var s = 0; for (var i = 0; i < n; i++) if (i == n - 1) s += o.count; return s; }");
        EXPECT_EQ(eval("late(d, 40000)"), "1") << setup;
        drop(d);
        for (int run = 0; run < 3; ++run) {
            // No collection between runs: it would drop the compiled code and its caches.
            JS::RootedValue v(cx);
            EXPECT_FALSE(game->Evaluate("try { late(d, 40000); mark = 'next'; } catch (e) { mark = 'caught'; }",
                                        "test.js", &v))
                << setup << " run " << run;
            ASSERT_TRUE(game->Evaluate("mark", "test.js", &v));
            EXPECT_EQ(text(v), "start") << setup << " run " << run;
        }
    }
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(Bridge, SlotRowsKeepAPrototypeTheScriptChose)
{
    hold("w");
    EXPECT_EQ(eval("var p = { count: 'own' }; Object.setPrototypeOf(w, p); Object.freeze(w);"
                   "(Object.getPrototypeOf(w) === p) + ':' + w.count"),
              "true:own");
}

// A slot row outside the class's value slots, or on a single object, is refused.
class NoSlots : public tjs::Object {
public:
    static const JSClass kClass;
    static const tjs::PropertySpec kProperties[];
    NoSlots() : Object(&kClass, nullptr, kProperties) {}
};
inline const JSClass NoSlots::kClass = tjs::MakeClass("noslots");
inline const tjs::PropertySpec NoSlots::kProperties[] = {
    {"level", 3, tjs::PROP_SLOT, tjs::FIRST_VALUE_SLOT},
    {nullptr, 0, 0},
};

TEST_F(Bridge, SlotRowsOutsideTheValueSlotsAreRefused)
{
    auto* bad = new NoSlots();
    bad->ref();
    EXPECT_EQ(bad->ScriptObject(), nullptr);
    ASSERT_FALSE(g_logs.empty());
    EXPECT_EQ(g_logs.back(), "JS_NewObject failure: noslots.?.level\n");
    bad->unref();

    Widget* w = hold("w");
    const tjs::PropertySpec extra[] = {{"more", 4, tjs::PROP_SLOT, COUNT_SLOT}, {nullptr, 0, 0}};
    EXPECT_FALSE(w->DefineProperties(extra));
    EXPECT_EQ(eval("typeof w.more"), "undefined");
    // Values outside the slots, or holding things the collector owns, are not stored.
    w->StoreSlotValue(COUNT_SLOT + 1, JS::Int32Value(1));
    w->StoreSlotValue(tjs::PARENT_SLOT, JS::Int32Value(1));
    JS::RootedValue text(cx, tjs::ToJSString(u"text"));
    w->StoreSlotValue(COUNT_SLOT, text);
    EXPECT_EQ(eval("w.count"), "0");
}

TEST_F(Bridge, ScriptAddedPropertiesNeverReachTheNative)
{
    Widget* w = hold("w");
    eval("w.mine = 'x'; w.mine;");
    EXPECT_EQ(w->reads, 0);
    EXPECT_EQ(w->writes, 0);
    EXPECT_EQ(eval("w.mine"), "x");
}

// ---- silent stops --------------------------------------------------------------------------

struct StopRow {
    const char* name;
    const char* body; // runs inside try; `d` is a widget whose native is gone
};

void PrintTo(const StopRow& row, std::ostream* os)
{
    *os << row.name;
}

class BridgeStops : public Bridge, public ::testing::WithParamInterface<StopRow> {};

const StopRow kStopRows[] = {
    {"WrongThis", "w.add.call(makeOther(), 1)"},
    {"PlainObjectThis", "w.add.call({}, 1)"},
    {"MissingArgument", "w.add()"},
    {"DestroyedRead", "d.number"},
    {"DestroyedWrite", "d.number = 3"},
    {"DestroyedCall", "d.add(1)"},
    // An accessor taken off the prototype and called on a value that is no object at all.
    {"PrimitiveThisRead", "Object.getOwnPropertyDescriptor(Object.getPrototypeOf(w), 'number').get.call(5)"},
    {"PrimitiveThisWrite", "Object.getOwnPropertyDescriptor(Object.getPrototypeOf(w), 'number').set.call(5, 1)"},
    {"RecordWithoutArgument", "record()"},
    // Loops that ran hot on the object before its native went, so compiled code reads the
    // native pointer straight from the object.
    {"DestroyedReadCompiled", "readMany(d, 20000)"},
    {"DestroyedWriteCompiled", "writeMany(d, 20000)"},
    {"DestroyedSlotRead", "d.count"},
    {"DestroyedSlotWrite", "d.count = 3"},
    // Compiled code loads slot rows inline; the object must leave it when its native goes,
    // also when the script froze it or enumerated it before.
    {"DestroyedSlotReadCompiled", "countMany(d, 20000)"},
    {"FrozenDestroyedSlotReadCompiled", "countMany(fz, 20000)"},
    {"EnumeratedDestroyedSlotReadCompiled", "countMany(en, 20000)"},
};

TEST_P(BridgeStops, StopTheScriptUncatchably)
{
    hold("w");
    Widget* d = hold("d");
    Widget* fz = hold("fz");
    Widget* en = hold("en");
    eval("var keep = d; d.extra = 'still here'; var mark = 'start';"
         "function readMany(o, n) { var s = 0; for (var i = 0; i < n; i++) s += o.number; return s; }"
         "function writeMany(o, n) { for (var i = 0; i < n; i++) o.number = i; }"
         "function countMany(o, n) { var s = 0; for (var i = 0; i < n; i++) s += o.count; return s; }"
         "readMany(d, 20000); writeMany(d, 20000); readMany(d, 20000); countMany(d, 20000);"
         "Object.freeze(fz); countMany(fz, 20000); for (var k in en); countMany(en, 20000);");
    drop(d);
    drop(fz);
    drop(en);
    std::string script = std::string("try { ") + GetParam().body +
                         "; mark = 'next statement'; } catch (e) { mark = 'caught'; } finally { mark = 'finally'; }";
    bool ok = true;
    eval(script.c_str(), &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(eval("mark"), "start");
    // Data the script put there stays readable.
    EXPECT_EQ(eval("keep.extra"), "still here");
}

INSTANTIATE_TEST_SUITE_P(Rows, BridgeStops, ::testing::ValuesIn(kStopRows),
                         [](const ::testing::TestParamInfo<StopRow>& info) { return std::string(info.param.name); });

// ---- global, conversions ---------------------------------------------------------------------

TEST_F(Bridge, SecondGlobalIsRefused)
{
    auto* second = new Game();
    second->ref();
    EXPECT_EQ(tjs::SetGlobalObject(second), -1);
    EXPECT_EQ(tjs::GetGlobalObject(), game);
    EXPECT_EQ(tjs::SetGlobalObject(game), -1);
    auto* plain = new Other();
    plain->ref();
    EXPECT_EQ(tjs::SetGlobalObject(plain), -1);
    second->unref();
    plain->unref();
}

TEST_F(Bridge, StringConversions)
{
    std::u16string longText(20000, u'x');
    JS::RootedValue v(cx, tjs::ToJSString(longText.c_str()));
    ASSERT_TRUE(v.isString());
    EXPECT_EQ(JS_GetStringLength(v.toString()), 16383u);

    // A pair straddling the cut is dropped whole.
    std::u16string pair(16382, u'a');
    pair += u"\U0001F600tail";
    v = tjs::ToJSString(pair.c_str());
    EXPECT_EQ(JS_GetStringLength(v.toString()), 16382u);
    EXPECT_EQ(std::u16string(tjs::ToWideString(v)).size(), 16382u);
    // Exactly 16383 units ending in a whole pair stay whole.
    std::u16string fits(16381, u'a');
    fits += u"\U0001F600";
    v = tjs::ToJSString(fits.c_str());
    EXPECT_EQ(JS_GetStringLength(v.toString()), 16383u);

    // One unit per byte, no UTF-8 decoding.
    v = tjs::ToJSStringA("caf\xc3\xa9");
    EXPECT_EQ(std::u16string(tjs::ToWideString(v)), u"caf\u00c3\u00a9");

    v = tjs::ToJSString(nullptr);
    EXPECT_EQ(std::u16string(tjs::ToWideString(v)), u"");

    // Long script strings come back cut, also when a pair straddles the cut.
    game->Evaluate("var big = 'y'.repeat(16382) + '\\ud83d\\ude00' + 'z'.repeat(10);", "t.js", &v);
    game->Evaluate("big", "t.js", &v);
    EXPECT_EQ(std::u16string(tjs::ToWideString(v)).size(), 16382u);
    game->Evaluate("'q'.repeat(20000)", "t.js", &v);
    EXPECT_EQ(std::u16string(tjs::ToWideString(v)).size(), 16383u);

    v.setDouble(1.5);
    EXPECT_EQ(std::u16string(tjs::ToWideString(v)), u"1.5");
    // A conversion that throws gives the empty text and leaves nothing pending.
    game->Evaluate("({ toString: function () { throw new Error('no'); } })", "t.js", &v);
    EXPECT_EQ(std::u16string(tjs::ToWideString(v)), u"");
    EXPECT_FALSE(JS_IsExceptionPending(cx));
    EXPECT_TRUE(g_reports.empty());

    JS::RootedValue a(cx, tjs::InternString("axis"));
    tjs::CollectGarbage(true);
    JS::RootedValue b(cx, tjs::InternString("axis"));
    ASSERT_TRUE(a.isString());
    EXPECT_EQ(a.toString(), b.toString());
    EXPECT_EQ(std::u16string(tjs::ToWideString(b)), u"axis");
}

// ---- arrays and held values -----------------------------------------------------------------

TEST_F(Bridge, ArraySetElementGrowsAndClearReleasesRecords)
{
    tjs::CollectGarbage(true);
    int32_t before = tjs::LiveObjectCount();
    auto* list = new tjs::Array();
    list->ref();
    ASSERT_TRUE(game->DefineProperty("list", *list, 0));

    JS::RootedValue seven(cx, JS::Int32Value(7));
    EXPECT_TRUE(list->setElement(seven, 5));
    EXPECT_EQ(list->size(), 6u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(list->ElementAt(i), nullptr);
    ASSERT_NE(list->ElementAt(5), nullptr);
    EXPECT_EQ(eval("list.length + ':' + list[5]"), "6:7");

    for (uint32_t i = 0; i < 10; ++i) {
        auto* w = new Widget();
        w->number = int32_t(i);
        list->setAt(*w, i);
    }
    EXPECT_EQ(eval("list.length + ':' + list[3].number"), "10:3");
    JS::RootedValue got(cx);
    EXPECT_TRUE(list->ElementAt(3)->Get(&got));
    EXPECT_TRUE(got.isObject());
    EXPECT_EQ(tjs::LiveObjectCount(), before + 11);

    Trel::ref_ptr<tjs::Array::Element> kept = list->ElementAt(2);
    list->clear();
    EXPECT_EQ(list->size(), 0u);
    EXPECT_FALSE(kept->Get(&got)); // its array let go of it
    EXPECT_EQ(eval("list.length"), "0");
    tjs::CollectGarbage(true);
    EXPECT_EQ(tjs::LiveObjectCount(), before + 1);
    list->unref();
    EXPECT_EQ(tjs::LiveObjectCount(), before);
}

TEST_F(Bridge, HeldValuesSurviveMovingCollections)
{
    JS::RootedValue v(cx);
    game->Evaluate("({ name: 'kept', list: [1, 2, 3] })", "t.js", &v);
    auto* held = new tjs::jsvalRef(cx, v);
    held->ref();
    v.setUndefined();
    JS::RootedValue s(cx, tjs::ToJSString(u"a string"));
    auto* heldString = new tjs::jsvalRef(cx, s);
    heldString->ref();
    s.setUndefined();
    for (int i = 0; i < 3; ++i) {
        game->Evaluate("var junk = []; for (var i = 0; i < 5000; i++) junk.push({i: i}); junk = null;", "t.js");
        tjs::CollectGarbage(true);
    }
    v = held->get();
    game->DefineProperty("heldObject", v, 0);
    EXPECT_EQ(eval("heldObject.name + heldObject.list.length"), "kept3");
    s = heldString->get();
    EXPECT_EQ(std::u16string(tjs::ToWideString(s)), u"a string");
    held->unref();
    heldString->unref();
}

// ---- scope, this, compile and call ----------------------------------------------------------

TEST_F(Bridge, ScriptsRunWithTheObjectAsScopeAndThis)
{
    Widget* doc = hold("doc");
    Widget* elem = hold("elem", doc->ScriptObject());
    elem->number = 17;
    bool ok = false;
    eval("var pageVar = 7; function helper() { return 'h'; }", &ok, doc);
    EXPECT_TRUE(ok);
    EXPECT_EQ(eval("var mine = 3; this === elem", &ok, elem), "true");
    EXPECT_EQ(eval("elem.mine + ':' + typeof mine + ':' + typeof pageVar + ':' + doc.pageVar"), "3:undefined:undefined:7");
    // The element's text sees what the page declared on its document element.
    EXPECT_EQ(eval("helper() + pageVar + number", nullptr, elem), "h717");
    EXPECT_EQ(eval("this === doc", nullptr, doc), "true");
    EXPECT_EQ(eval("this === doc", nullptr, game), "false");

    std::unique_ptr<tjs::Script> script = elem->CompileScript("var fromScript = this.number + 1; fromScript", "c.js");
    ASSERT_NE(script, nullptr);
    tjs::CollectGarbage(true);
    JS::RootedValue v(cx);
    EXPECT_TRUE(elem->ExecuteScript(*script, &v));
    EXPECT_EQ(text(v), "18");
    EXPECT_EQ(eval("elem.fromScript"), "18");
    EXPECT_FALSE(game->ExecuteScript(*script, &v)); // compiled for a scoped object

    std::unique_ptr<tjs::Script> globalScript = game->CompileScript("var g1 = 'global'; g1", "g.js");
    ASSERT_NE(globalScript, nullptr);
    EXPECT_TRUE(game->ExecuteScript(*globalScript, &v));
    EXPECT_EQ(text(v), "global");
    EXPECT_EQ(game->CompileScript("var = ;", "bad.js"), nullptr);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].file, "bad.js");
}

TEST_F(Bridge, CallFunctionByName)
{
    eval("function twice(x) { return x * 2; } function fails() { throw new Error('inside'); }");
    JS::RootedValueArray<1> args(cx);
    args[0].setInt32(21);
    JS::RootedValue r(cx);
    EXPECT_TRUE(game->CallFunctionName("twice", args, &r));
    EXPECT_EQ(r.toNumber(), 42);
    EXPECT_FALSE(game->CallFunctionName("missing", args, &r));
    EXPECT_TRUE(g_reports.empty());
    EXPECT_FALSE(game->CallFunctionName("fails", args, &r));
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_NE(g_reports[0].message.find("inside"), std::string::npos);

    Widget* w = hold("w");
    EXPECT_TRUE(w->CallFunctionName("add", args, &r));
    EXPECT_EQ(w->number, 21);
}

// ---- errors ------------------------------------------------------------------------------------

struct ErrorRow {
    const char* script;
    unsigned line; // lines count from 0
    const char* messagePart;
};

void PrintTo(const ErrorRow& row, std::ostream* os)
{
    *os << row.messagePart;
}

class BridgeErrors : public Bridge, public ::testing::WithParamInterface<ErrorRow> {};

const ErrorRow kErrorRows[] = {
    {"var a = 1;\nthrow new Error('boom');", 1, "boom"},
    {"var ok = 1;\n\nvar = broken;", 2, "SyntaxError"},
    {"undefinedName.x", 0, "undefinedName"},
    {"function f() { return f(); }\nf();", 0, "too much recursion"},
    {"throw 'plain text';", 0, "plain text"},
};

TEST_P(BridgeErrors, ReachTheReporterWithFileAndLine)
{
    bool ok = true;
    JS::RootedValue v(cx, JS::Int32Value(1));
    ok = game->Evaluate(GetParam().script, "page.js", &v);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(v.isNull());
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].file, "page.js");
    EXPECT_EQ(g_reports[0].line, GetParam().line);
    EXPECT_NE(g_reports[0].message.find(GetParam().messagePart), std::string::npos) << g_reports[0].message;
    EXPECT_FALSE(JS_IsExceptionPending(cx));
}

INSTANTIATE_TEST_SUITE_P(Rows, BridgeErrors, ::testing::ValuesIn(kErrorRows));

TEST_F(Bridge, RunawayRecursionIsCatchable)
{
    EXPECT_EQ(eval("function f() { return f(); } var m; try { f(); } catch (e) { m = e.message; } m"),
              "too much recursion");
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(Bridge, CreationFailureGoesToTheLog)
{
    static const JSClass elementClass = tjs::MakeClass("element");
    static const tjs::FunctionSpec functions[] = {{"close", Widget::add, 0, 0, 0}, {nullptr, nullptr, 0, 0, 0}};
    static const tjs::PropertySpec properties[] = {{"document", 1, tjs::PROP_PERMANENT}, {nullptr, 0, 0}};
    tjs::testing::FailNextObject();
    auto* element = new tjs::Object(&elementClass, functions, properties);
    ASSERT_EQ(g_logs.size(), 1u);
    EXPECT_EQ(g_logs[0], "JS_NewObject failure: element.close.document\n");
    EXPECT_EQ(element->ScriptObject(), nullptr);
    EXPECT_TRUE(element->ScriptValue().isNull());
    EXPECT_FALSE(element->Evaluate("1", "x.js"));
    EXPECT_FALSE(element->DefineFunctions(functions));
    element->AddRoot();
    element->RemoveRoot();
    delete element;

    tjs::testing::FailNextObject();
    auto* bare = new tjs::Object(&elementClass, nullptr, nullptr);
    EXPECT_EQ(g_logs.back(), "JS_NewObject failure: element.?.?\n");
    delete bare;
}

// ---- memory ------------------------------------------------------------------------------------

TEST_F(Bridge, DroppedNativesAreReleasedAndTheHeapShrinksBack)
{
    eval("makeWidget().number = 1;"); // warm up the class's shared prototype
    tjs::CollectGarbage(true);
    tjs::CollectGarbage(true);
    int32_t liveBefore = tjs::LiveObjectCount();
    uint32_t bytesBefore = JS_GetGCParameter(cx, JSGC_BYTES);

    bool ok = false;
    eval("for (var i = 0; i < 100000; i++) { var w = makeWidget(); w.number = i; w.tag = 'x' + i; } w = null;", &ok);
    EXPECT_TRUE(ok);
    tjs::CollectGarbage(true);
    tjs::CollectGarbage(true);
    EXPECT_EQ(tjs::LiveObjectCount(), liveBefore);
    uint32_t bytesAfter = JS_GetGCParameter(cx, JSGC_BYTES);
    EXPECT_LE(bytesAfter, bytesBefore + 1024 * 1024) << "before " << bytesBefore << " after " << bytesAfter;
}

TEST_F(Bridge, NativesFollowTheirObjectsWhenTheyMove)
{
    // Leave sparse arenas behind so that a shrinking collection moves the survivors.
    eval("var keep = []; for (var i = 0; i < 4000; i++) { var w = makeWidget(); w.number = i; if (i % 50 == 0) keep.push(w); } w = null;");
    size_t survivors = 0;
    for (int round = 0; round < 3; ++round) {
        tjs::CollectGarbage(true);
        survivors = 0;
        for (Widget* w : Widget::all()) {
            JSObject* obj = w->ScriptObject();
            ASSERT_NE(obj, nullptr);
            ASSERT_EQ(tjs::Object::FromScriptObject(obj), w);
            ++survivors;
        }
    }
    EXPECT_EQ(survivors, 80u);
    EXPECT_EQ(eval("var sum = 0; for (var i = 0; i < keep.length; i++) sum += keep[i].add(0); sum"), "158000");
    eval("keep = null;");
    tjs::CollectGarbage(true);
    EXPECT_TRUE(Widget::all().empty());
}

TEST_F(Bridge, CollectionMidScriptKeepsNativesOfLiveObjects)
{
    EXPECT_EQ(eval("var a = makeWidget(); a.number = 4; makeWidget(); gc(); a.add(1); record(a.number); a.number"), "5");
    EXPECT_EQ(Game::records(), std::vector<std::string>{"5"});
    eval("a = null;");
}

} // namespace
