// Script elements of views, periodicals and the script filter: pages in memory files, attached
// to a viewport on a message loop, driven by hand with chosen loop times.
// test-libs: trel_ui
#include "fake_gc.h"
#include "js_test_natives.h"
#include "trel/builder.h"
#include "trel/control.h"
#include "trel/dom.h"
#include "trel/drawer.h"
#include "trel/listview.h"
#include "trel/periodical.h"
#include "trel/viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Trel;
using trel_test::Game;

namespace {

// Messages of script errors since the last SetUp. Tests look here to tell a script that was
// stopped, which leaves the list empty, from one that failed with an error.
std::vector<std::string> g_errors;
// A null message is stored as an empty string, because building a std::string from a null pointer
// is undefined. The entry still counts as an error.
void captureError(JSContext*, const char* message, JSErrorReport*) { g_errors.push_back(message ? message : ""); }

// Holds a message loop with a viewport on it, and a script bridge. Nothing moves by itself: events
// run when a test calls DispatchMessages, and periodicals when it calls RunPeriodicals, each with
// a time the test picks.
class Page : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // the bridge.
        ASSERT_NE(trel_test::StartBridge(), nullptr);
        Trel::js::SetErrorReporter(captureError);
        // The errors and records are static and would otherwise still hold the entries of the test
        // before.
        g_errors.clear();
        Game::records().clear();
        // Comes before any page is loaded, since load() relies on this loader when it calls
        // LoadViewScripts.
        DOM::InstallViewScriptLoader();
        SetScreenSize(1024, 768, 3);
        vp = std::make_unique<Viewport>(new trel_test::FakeContext(), 0, 0, 1024, 768);
        loop.AddHandler(vp.get());
        loop.AddScriptFilter();
    }
    // The order matters. Queued messages can keep script elements alive after their views are
    // gone, so the viewport goes first, the queue is emptied next, and the collection comes last,
    // when those references have been dropped.
    void TearDown() override
    {
        vp.reset();
        loop.DispatchMessages(0);
        Trel::js::CollectGarbage(true);
    }
    // Builds the markup under the viewport and runs its element passes.
    View* load(const std::string& markup)
    {
        // Copied into a member so that the bytes stay in place while they are registered, whatever
        // the caller passed in.
        text = markup;
        RegisterMemoryFile("page.uixml", text.data(), int64_t(text.size()));
        View* v = ViewBuilder::LoadFile("page.uixml", &MemoryFiles, vp.get());
        UnregisterMemoryFile("page.uixml");
        // Building only stores the script texts. This call makes the elements, runs the scripts
        // and queues the onload handlers, so records can already hold entries when load() returns.
        LoadViewScripts(v);
        return v;
    }
    // Runs script text in the element of the named view.
    bool run(const char* view, const char* script)
    {
        // False means either that the view has no element or that the script did not finish. A
        // test that expects false should also check records to see how far the script got.
        DOM::ElementDOM* e = DOM::ElementOf(vp->FindView(view));
        return e && e->Evaluate(script, "test");
    }
    std::vector<std::string>& records() { return Game::records(); }

    MessageLoop loop;
    // Declared after the loop it is a handler of, so it would also be destroyed before it.
    std::unique_ptr<Viewport> vp;
    std::string text;
};

// ---- properties -------------------------------------------------------------------------

struct GeometryRow {
    const char* write; // script run on a view at x 0, y 0, width 100, height 50
    float x, y, width, height;
};

class Geometry : public Page, public ::testing::WithParamInterface<GeometryRow> {};

// The parent is at the origin and larger than the values written, so the numbers in the rows can
// be read as plain coordinates in it.
TEST_P(Geometry, WritesLeaveTheFrame)
{
    load(R"M(<view id="p" x="0" y="0" width="1024" height="768"><view id="v" x="0" y="0" width="100" height="50"/></view>)M");
    ASSERT_TRUE(run("v", GetParam().write));
    View* v = vp->FindView("v");
    EXPECT_FLOAT_EQ(v->X(), GetParam().x);
    EXPECT_FLOAT_EQ(v->Y(), GetParam().y);
    EXPECT_FLOAT_EQ(v->Width(), GetParam().width);
    EXPECT_FLOAT_EQ(v->Height(), GetParam().height);
}

// Writing left, right, top or bottom moves one edge and keeps the opposite one, while x and y move
// the whole view. With y growing upwards, "bottom = 20" on the frame from 0 to 50 leaves y 20 and
// height 30. An edge written past its opposite gives an empty size at the new place: after "y = 5"
// the view spans 5 to 55, and "top = 2" makes that y 2, height 0. Writes to name and id leave the
// frame alone.
INSTANTIATE_TEST_SUITE_P(Element, Geometry,
                         ::testing::Values(GeometryRow{"left = 10", 10, 0, 90, 50},      // right edge kept
                                           GeometryRow{"left = 150", 150, 0, 0, 50},     // past it: no width
                                           GeometryRow{"x = 10; right = 5", 5, 0, 0, 50}, // right left of x
                                           GeometryRow{"right = 60", 0, 0, 60, 50},
                                           GeometryRow{"bottom = 20", 0, 20, 100, 30},
                                           GeometryRow{"top = 30", 0, 0, 100, 30},
                                           GeometryRow{"y = 5; top = 2", 0, 2, 100, 0},
                                           GeometryRow{"width = 7; height = 8", 0, 0, 7, 8},
                                           GeometryRow{"x = 3; y = 4", 3, 4, 100, 50},
                                           GeometryRow{"name = 'other'; id = 'x'", 0, 0, 100, 50}),
                         [](const auto& info) { return "row" + std::to_string(info.index); });

// Geometry rows answer an integral value in the int32 range as an int32 and anything else
// (fractions, -0, beyond the range, NaN, infinities) as a double, as a number made from the
// value in double precision would be; a script's int32 readers depend on it.
TEST_F(Page, GeometryNumbersKeepTheirKind)
{
    load(R"M(<view id="p" x="0" y="0" width="1024" height="768"><view id="v" x="0" y="0" width="100" height="50"/></view>)M");
    View* v = vp->FindView("v");
    DOM::ElementDOM* e = DOM::ElementOf(v);
    ASSERT_NE(e, nullptr);
    JSContext* cx = Trel::js::Context();
    // Rooted because reading properties can trigger a collection, which must neither free the
    // object nor leave this reference out of date.
    JS::RootedObject obj(cx, e->ScriptObject());
    // The large values sit on both sides of the int32 limits: 2147483520 is the greatest float
    // below 2^31 and 2147483648 is the first one beyond. At the other end -2147483648 still fits
    // and -2147483904 is the next float below it.
    const float values[] = {3.0f,          -2147483648.0f, 2147483520.0f, 2.5f,      -0.0f,
                            2147483648.0f, -2147483904.0f, 1e-30f,        NAN,       INFINITY};
    for (float value : values) {
        // With x at 1 the two properties differ: width gives the value back, while right is a sum
        // rounded to float. For 1e-30 the width is a double, but right is exactly 1 and so an
        // int32.
        v->SetFrameDirect(1.0f, 0.0f, value, 50.0f);
        for (const char* row : {"width", "right"}) {
            const double expected = std::string(row) == "width" ? double(value) : double(1.0f + value);
            const JS::Value want = JS::NumberValue(expected);
            JS::RootedValue got(cx);
            ASSERT_TRUE(JS_GetProperty(cx, obj, row, &got));
            ASSERT_TRUE(got.isNumber()) << row << " " << value;
            EXPECT_EQ(got.isInt32(), want.isInt32()) << row << " " << value;
            const double read = got.toNumber();
            // Compares bytes because == treats -0 and 0 as equal, and the sign is part of what is
            // tested. NaN is accepted by its being unequal to itself, since its bits may differ.
            EXPECT_EQ(std::memcmp(&read, &expected, sizeof read) == 0 || (read != read && expected != expected), true)
                << row << " " << value;
        }
    }
}

// An expression and the text that String() makes of its value.
struct ReadRow {
    const char* expression; // evaluated in the element of "v"; the result goes to record()
    const char* expected;
};

class Reads : public Page, public ::testing::WithParamInterface<ReadRow> {};

// String() keeps undefined, null and an empty text apart in the records.
TEST_P(Reads, GiveTheValue)
{
    load(R"M(<view id="p" x="10" y="20" width="500" height="500">
              <view id="v" x="5" y="6" width="100" height="50" maxwidth="400" maxheight="200"/></view>)M");
    ASSERT_TRUE(run("v", (std::string("record(String(") + GetParam().expression + "))").c_str()));
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0], GetParam().expected);
}

// screenx adds the offsets of the parents, 10 + 5 = 15, and screeny 20 + 6 = 26. Rows that write
// first put a comma expression in parentheses, so that String() gets one argument, the value read
// back. Missing things differ in their answer: findview gives undefined and getchild null. The
// view was not shown after loading, so visible starts as false.
INSTANTIATE_TEST_SUITE_P(Element, Reads,
                         ::testing::Values(ReadRow{"name", "v"}, ReadRow{"id", "v"},
                                           ReadRow{"document === window", "true"},
                                           ReadRow{"document.name", "p"},
                                           ReadRow{"parent.name", "p"},
                                           ReadRow{"screenx", "15"}, ReadRow{"screeny", "26"},
                                           ReadRow{"(screenx = 40, screenx)", "40"},  // reads what was written
                                           ReadRow{"(screeny = 7, screeny)", "7"},
                                           ReadRow{"(maxheight = 300, maxwidth + ',' + maxheight)", "400,300"},
                                           ReadRow{"length", "undefined"},
                                           ReadRow{"src", "undefined"},
                                           ReadRow{"(src = 'a.dds', src)", "a.dds"},
                                           ReadRow{"visible", "false"},
                                           ReadRow{"(visible = true, visible)", "true"},
                                           ReadRow{"scalev('q', 5)", "5"},
                                           ReadRow{"findview('nothing')", "undefined"},
                                           ReadRow{"getchild(5)", "null"},
                                           ReadRow{"selecteddata", "null"},
                                           ReadRow{"tabx", "0"}),
                         [](const auto& info) { return "row" + std::to_string(info.index); });

// For a view further down, window is the top view of its page, the same object that findparent
// returns.
TEST_F(Page, WindowAndDocumentOfTheTopAreItself)
{
    load(R"M(<view id="top" width="10" height="10"><view id="a" width="5" height="5"/></view>)M");
    ASSERT_TRUE(run("top", "record(String(window === this && document === this))"));
    ASSERT_TRUE(run("a", "record(String(window === findparent('top')))"));
    EXPECT_EQ(records(), (std::vector<std::string>{"true", "true"}));
}

// The nearest window above an element, and the element's place in it.
TEST_F(Page, ParentWindowIsTheNearestWindowAbove)
{
    load(R"M(<view id="p" x="0" y="0" width="1024" height="768">
              <window id="w" x="100" y="50" width="300" height="300">
                <view id="inner" x="10" y="20" width="50" height="50"><view id="leaf" x="3" y="4" width="5" height="5"/></view>
              </window>
              <view id="out" x="7" y="8" width="5" height="5"/></view>)M");
    // The position counts from the inside of the window: 10 + 3 = 13 and 20 + 4 = 24, without the
    // window's own 100 and 50. A window is its own parentwin, and with no window above, the
    // position is taken up to the top.
    ASSERT_TRUE(run("leaf", "record(parentwin.name + ' ' + windowx + ' ' + windowy)"));
    ASSERT_TRUE(run("w", "record(String(parentwin === this))"));
    ASSERT_TRUE(run("out", "record(String(parentwin) + ' ' + windowx)"));
    EXPECT_EQ(records(), (std::vector<std::string>{"w 13 24", "true", "null 7"}));
}

// ---- values the element holds, read by compiled scripts from its script object ----------

TEST_F(Page, HeldValuesFollowWritesInCompiledLoops)
{
    // Applies until the end of the test, so the loops below run as compiled code.
    trel_test::EagerJit eager(Trel::js::Context());
    load(R"M(<view id="top" width="100" height="100"><view id="a" width="5" height="5"/></view>)M");
    // Each turn of the first loop makes two checks, so 20000 turns give 40000. The last index is
    // 19999, which divides by 7 without remainder, so src ends as 'p0.dds', the value the last
    // loop compares with.
    const char* loop = "var me = this, page = findparent('top'), s = 0;"
                       "for (var i = 0; i < 20000; i++) {"
                       "  if (me.document === page && me.window === page) s++;"
                       "  me.src = 'p' + (i % 7) + '.dds'; if (me.src === 'p' + (i % 7) + '.dds') s++; }"
                       "record(s + ' ' + me.src);"
                       // Enumerated objects read through the checked call: the same values.
                       "for (var k in me); s = 0;"
                       "for (var i = 0; i < 20000; i++) if (me.document === page && me.src === 'p0.dds') s++;"
                       "record(String(s));";
    ASSERT_TRUE(run("a", loop));
    // The top view is its own document, which takes the same compiled read through an object that
    // refers to itself.
    ASSERT_TRUE(run("top", "var me = this, s = 0; for (var i = 0; i < 20000; i++) if (me.document === me) s++;"
                           "record(String(s))"));
    EXPECT_EQ(records(), (std::vector<std::string>{"40000 p0.dds", "20000", "20000"}));
    EXPECT_TRUE(g_errors.empty());
}

// An element whose native outlives its view (something still holds it) stops every script that
// reads what it held, also from loops compiled while the view was there.
struct GoneViewRow {
    // Used as the row's name in the test listing, so it has to be unique and made of letters,
    // digits or underscores.
    const char* name;
    const char* read; // of `o`
    bool midLoop;     // the view goes inside the loop; else between two runs
};

void PrintTo(const GoneViewRow& row, std::ostream* os) { *os << row.name; }

// Drops a view while a script is using its element, or between two runs of the same compiled
// function. The scripts run on the global object, because the element they read is the one that
// loses its view.
class GoneView : public Page, public ::testing::WithParamInterface<GoneViewRow> {
protected:
    // Static because the native function below is a plain function without access to the fixture.
    // Null means that the view has already been dropped.
    static inline View* doomed = nullptr;
    static void drop()
    {
        if (View* v = doomed) {
            // Cleared before the deletion, so a second call does nothing.
            doomed = nullptr;
            v->Parent()->RemoveChild(v);
            delete v;
        }
    }
    // dropView(now): deletes the doomed view when `now` is true. Called on every turn, so
    // compiled code calls it instead of leaving for the interpreter on the turn that drops.
    static bool dropView(JSContext*, unsigned argc, JS::Value* vp)
    {
        // Here vp is the argument array of the call and not the viewport of the fixture. get(0)
        // gives undefined for a missing argument, which counts as false and drops nothing.
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        if (JS::ToBoolean(args.get(0)))
            drop();
        args.rval().setUndefined();
        return true;
    }
    // Without a collection in between, which would drop the compiled code.
    bool global(const char* script, std::string* result = nullptr)
    {
        // Rooted, since the value has to survive collections while the script runs and while it is
        // turned into a string. The tests ask for a result only from scripts they expect to
        // finish.
        JS::RootedValue v(Trel::js::Context());
        bool ok = Trel::js::GetGlobalObject()->Evaluate(script, "test", &v);
        if (result)
            *result = ToUtf8(Trel::js::ToWideString(v));
        return ok;
    }
};

// A stopped script ends without an exception, so no catch block of its own can carry on. The
// variable mark records this: it would read 'next' after a normal end and 'caught' after an
// exception, and must still be 'start'.
TEST_P(GoneView, StopsTheScript)
{
    // The row of nulls ends the table, as no count is passed along.
    static const Trel::js::FunctionSpec functions[] = {{"dropView", dropView, 1, 0, 0}, {nullptr, nullptr, 0, 0, 0}};
    ASSERT_TRUE(Trel::js::GetGlobalObject()->DefineFunctions(functions));
    trel_test::EagerJit eager(Trel::js::Context());
    load(R"M(<view id="top" width="100" height="100"><view id="a" width="5" height="5"/></view>)M");
    doomed = vp->FindView("a");
    // This reference is what lets the element outlive its view. Without it there would be nothing
    // left for the scripts to read after the drop.
    ref_ptr<DOM::ElementDOM> keep(DOM::ElementOf(doomed));
    ASSERT_TRUE(keep);
    ASSERT_TRUE(Trel::js::GetGlobalObject()->DefineProperty("el", *keep, 0));
    ASSERT_TRUE(run("a", "src = 'held.dds'"));
    // Each turn first calls dropView, then reads, then stores its index in seen. So seen holds the
    // last turn whose read went through.
    const std::string loop = std::string("var mark = 'start', seen = -1;"
                                         "function loop(o, n, at) { var s = 0;"
                                         "  for (var i = 0; i < n; i++) { dropView(i == at); if (") +
                             GetParam().read + ") s++; seen = i; } return s; }";
    ASSERT_TRUE(global(loop.c_str()));
    std::string result;
    if (GetParam().midLoop) {
        // The view goes at the start of turn 40000 and the read of that same turn stops the
        // script, which leaves seen at 39999.
        EXPECT_FALSE(global("try { loop(el, 60000, 40000); mark = 'next'; } catch (e) { mark = 'caught'; }"));
        ASSERT_TRUE(global("seen", &result));
        EXPECT_EQ(result, "39999");
    } else {
        // An index of -1 is never reached, so this run drops nothing. It gets the function
        // compiled with the view present and shows that all 40000 reads succeed.
        ASSERT_TRUE(global("loop(el, 40000, -1)", &result));
        EXPECT_EQ(result, "40000");
        drop();
        // Now the first read of the already compiled loop has to stop, before seen is written even
        // once.
        EXPECT_FALSE(global("seen = -1; try { loop(el, 40000, -1); mark = 'next'; } catch (e) { mark = 'caught'; }"));
        ASSERT_TRUE(global("seen", &result));
        EXPECT_EQ(result, "-1");
    }
    EXPECT_EQ(doomed, nullptr);
    ASSERT_TRUE(global("mark", &result));
    EXPECT_EQ(result, "start");
    // The object still takes data of the script's own, but never another prototype.
    ASSERT_TRUE(global("el.extra = 'kept'; var r; try { Object.setPrototypeOf(el, {}); r = 'set'; }"
                       "catch (e) { r = e instanceof TypeError; } r + ' ' + el.extra",
                       &result));
    EXPECT_EQ(result, "true kept");
    // Being stopped is not an error: nothing reaches the error reporter.
    EXPECT_TRUE(g_errors.empty());
    EXPECT_TRUE(records().empty());
}

// The rows cover values the object holds, such as document and src, and width, which is worked out
// from the view on each read. All of them must stop in the same way.
INSTANTIATE_TEST_SUITE_P(Element, GoneView,
                         ::testing::Values(GoneViewRow{"DocumentMidLoop", "o.document", true},
                                           GoneViewRow{"WindowMidLoop", "o.window", true},
                                           GoneViewRow{"SrcMidLoop", "o.src === 'held.dds'", true},
                                           GoneViewRow{"DocumentBetweenRuns", "o.document", false},
                                           GoneViewRow{"SrcBetweenRuns", "o.src === 'held.dds'", false},
                                           GoneViewRow{"ComputedRowMidLoop", "o.width === 5", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- functions --------------------------------------------------------------------------

TEST_F(Page, FindparentStopsTheScriptWhenNoAncestorHasTheName)
{
    load(R"M(<view id="top" width="10" height="10"><view id="a" width="5" height="5"/></view>)M");
    // The record after the call is missing, so the script ended inside findparent. By contrast,
    // findview answers undefined for an unknown name and the script goes on.
    EXPECT_FALSE(run("a", "record('before'); findparent('nowhere'); record('after')"));
    EXPECT_EQ(records(), std::vector<std::string>{"before"});
    EXPECT_TRUE(g_errors.empty()); // stopped, not thrown
}

// The arguments of addrow are the content, the data of the row and whether it can be selected. The
// third call passes false, which is why row 2 is not selectable further down.
TEST_F(Page, AddRowTakesTextMarkupArraysAndFlags)
{
    load(R"M(<view id="top" width="400" height="400"><list id="l" x="0" y="0" width="200" height="300"/></view>)M");
    auto* list = dynamic_cast<ListView*>(vp->FindView("l"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(run("l", "addrow('plain');"
                         "addrow('<view id=\"m\" width=\"200\" height=\"20\"><script>record(this.name)</script></view>');"
                         "addrow(['a', 'b'], 7, false);"
                         "record(String(removerow(-1)) + ',' + length)"));
    ASSERT_EQ(list->CountRows(), 3);
    // A text becomes one caption a font line high.
    EXPECT_NE(dynamic_cast<Caption*>(list->RowView(0)), nullptr);
    EXPECT_FLOAT_EQ(list->RowView(0)->Height(), trel_test::FakeContext::kLineHeight);
    // Markup rows run their scripts in the list's element, their document.
    EXPECT_EQ(records(), (std::vector<std::string>{"l", "false,3"}));
    // An array gives one caption per element, spread over the width.
    View* row = list->RowView(2);
    ASSERT_EQ(row->CountChildren(), 2);
    EXPECT_EQ(std::u16string(row->ChildAt(0)->GetValue().ToWideString()), u"a");
    EXPECT_EQ(std::u16string(row->ChildAt(1)->GetValue().ToWideString()), u"b");
    // The list is 200 wide and the array has two elements, so each caption gets 100 and the second
    // starts there.
    EXPECT_FLOAT_EQ(row->ChildAt(1)->X(), 100);
    EXPECT_TRUE(list->IsSelectable(0));
    EXPECT_FALSE(list->IsSelectable(2));
    ASSERT_TRUE(run("l", "record(String(removerow(0)))"));
    EXPECT_EQ(list->CountRows(), 2);
    // On a view that is not a list the call makes the script fail, where reading length gives
    // undefined.
    EXPECT_FALSE(run("top", "addrow('x')")); // not a list
}

// The same script runs on the list and on a plain view. Reading list properties elsewhere does not
// stop a script; it gives undefined, null or 0 depending on the property.
TEST_F(Page, ListRowsReadTheListAndNothingElsewhere)
{
    load(R"M(<view id="top" width="400" height="400"><list id="l" x="0" y="0" width="200" height="30"/></view>)M");
    auto* list = dynamic_cast<ListView*>(vp->FindView("l"));
    ASSERT_NE(list, nullptr);
    // The && passes on a selectedrow that is missing instead of reading a name from it, which
    // would throw.
    const char* rows = "record([length, selectedindex, selecteddata, selectedrow && selectedrow.name, scrollx, scrolly]"
                       ".map(String).join(' '))";
    ASSERT_TRUE(run("l", "addrow('a', 'first'); addrow('<view id=\"m\" width=\"200\" height=\"20\"/>', 'second');"
                         "addrow('c', 'third'); scrollto(12);"));
    // The value of a list is the index of its selected row, so 1 selects the second row, with data
    // 'second' and view "m".
    list->SetValue(Value(int32_t(1))); // the selection
    ASSERT_TRUE(run("l", rows));
    // Starting from -1 shows that GetScroll wrote both numbers. scrollto with one argument moves
    // the list vertically and leaves x at 0.
    float sx = -1, sy = -1;
    list->GetScroll(&sx, &sy);
    ASSERT_TRUE(run("top", rows));
    EXPECT_EQ(records(), (std::vector<std::string>{"3 1 second m 0 12", "undefined undefined null undefined 0 0"}));
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 12);
}

// The answer true means that a handler was added under the name exactly as given. 'OnMouseUp'
// answers false and is still stored, under its lower case name, so false alone does not prove that
// nothing changed. An empty handler is not stored at all.
TEST_F(Page, AddEventKeepsTheFirstHandlerAndNamesInLowerCase)
{
    View* top = load(R"M(<view id="top" width="10" height="10"/>)M");
    ASSERT_TRUE(run("top", "record(String(addevent('onclick', 'one()')));"
                           "record(String(addevent('onclick', 'two()')));"
                           "record(String(addevent('OnMouseUp', 'three()')));"
                           "record(String(addevent('nosuch', 'four()')));"
                           "record(String(addevent('onshow', '')))"));
    EXPECT_EQ(records(), (std::vector<std::string>{"true", "false", "false", "false", "false"}));
    const char* first = nullptr;
    ASSERT_EQ(top->Properties()->FindString("dom/onclick", &first), 0);
    EXPECT_STREQ(first, "one()");
    ASSERT_EQ(top->Properties()->FindString("dom/onmouseup", &first), 0);
    EXPECT_STREQ(first, "three()");
    // A result other than 0 means that the property does not exist.
    EXPECT_NE(top->Properties()->FindString("dom/onshow", &first), 0);
}

// No drawer factory is involved here, so the test gives the view a style drawer by hand. A
// property that was not set reads as an empty string and not as undefined.
TEST_F(Page, StylePropertiesThroughTheStyleDrawer)
{
    View* top = load(R"M(<view id="top" width="10" height="10"/>)M");
    top->SetDrawer(new CSSViewDrawer(top, nullptr, nullptr));
    ASSERT_TRUE(run("top", "record(getstyleproperty('never-set'));"
                           "setstyleproperty('font-size', '12');"
                           "record(getstyleproperty('font-size'))"));
    EXPECT_EQ(records(), (std::vector<std::string>{"", "12"}));
}

// A view added by a script is visible at once, unlike one that was only loaded, and shares the
// document of the page. Markup that cannot be read gives null and lets the script go on.
TEST_F(Page, AddViewAndAddMenuAttachTheirElements)
{
    load(R"M(<view id="top" width="100" height="100"/>)M");
    ASSERT_TRUE(run("top", "var v = addview('<view id=\"added\" width=\"5\" height=\"5\" onload=\"record(\\'loaded \\' + name)\"/>');"
                           "record(v.name + ' ' + v.visible + ' ' + (v.document === this));"
                           "record(String(addview('<broken')))"));
    EXPECT_NE(vp->FindView("added"), nullptr);
    // The onload text waits in the queue until here, so its record comes after those of the script
    // that added the view.
    loop.DispatchMessages(1);
    EXPECT_EQ(records(), (std::vector<std::string>{"added true true", "null", "loaded added"}));
}

// The second argument of addmenu can be read back as selecteddata, and the view the call was made
// on becomes the parent.
TEST_F(Page, AddMenuIsAttachedBeforeItsElementsAreMade)
{
    load(R"M(<view id="top" width="100" height="100"/>)M");
    ASSERT_TRUE(run("top", "var m = addmenu('<ctxmenu id=\"menu\" width=\"50\" height=\"50\" onload=\"record(\\'menu loaded\\')\"/>', 5);"
                           "record(m.name + ' ' + m.selecteddata + ' ' + (m.parent === this))"));
    loop.DispatchMessages(1); // the onload text found the loop: the menu was already attached
    EXPECT_EQ(records(), (std::vector<std::string>{"menu 5 true", "menu loaded"}));
}

// ---- events -----------------------------------------------------------------------------

TEST_F(Page, ScriptsThenOnloadThenOnupdateFromTheNextFrame)
{
    load(R"M(<view id="top" width="100" height="100" onload="record('onload')">
              <script>record('script')</script>
              <view id="a" width="10" height="10" onupdate="record('update')"/></view>)M");
    // An onupdate handler needs its view to be visible, so the page is shown before the first
    // frame.
    vp->FindView("top")->Show();
    EXPECT_EQ(records(), std::vector<std::string>{"script"});
    // Script elements have already run during the load, while onload runs only with this dispatch.
    loop.DispatchMessages(10);
    RunPeriodicals(10); // starts the periodical
    EXPECT_EQ(records(), (std::vector<std::string>{"script", "onload"}));
    // The call at time 10 only started the timing. The calls at 11 and 12 each give one update.
    RunPeriodicals(11);
    RunPeriodicals(12);
    EXPECT_EQ(records(), (std::vector<std::string>{"script", "onload", "update", "update"}));
    vp->FindView("a")->Hide();
    // After Hide() the handler no longer runs, so the count stays at 4.
    RunPeriodicals(13);
    EXPECT_EQ(records().size(), 4u);
}

// The text lacks an operand after the plus. The failed handler stays in its place: the addevent
// call does not bring in a working one, and four frames pass without a record.
TEST_F(Page, AnOnupdateThatDoesNotCompileNeverRuns)
{
    load(R"M(<view id="a" width="10" height="10" onupdate="record('x' +)"/>)M");
    vp->FindView("a")->Show();
    EXPECT_FALSE(g_errors.empty()); // reported once, at compile time
    ASSERT_TRUE(run("a", "addevent('onupdate', 'record(\"fixed\")')"));
    for (int t = 1; t < 5; ++t)
        RunPeriodicals(t);
    EXPECT_TRUE(records().empty());
}

// The time between two releases and the records they must leave.
struct ClickRow {
    uint32_t gap; // ms between two button-0 releases on a plain view
    std::vector<std::string> expected;
};

class Clicks : public Page, public ::testing::WithParamInterface<ClickRow> {};

// The loop goes by the time passed to DispatchMessages, so the gap is exact and no test has to
// wait. Sending the releases alone is enough for a click on a plain view.
TEST_P(Clicks, SecondReleaseWithin500msIsADoubleClick)
{
    View* a = load(R"M(<view id="a" width="10" height="10" onclick="record('click')" ondblclick="record('dbl')"/>)M");
    Message up(TypeCode("MSUP"));
    up.addLong("ui/button", 0);
    loop.PostMessage(up, a);
    loop.DispatchMessages(1000);
    loop.PostMessage(up, a);
    loop.DispatchMessages(1000 + GetParam().gap);
    EXPECT_EQ(records(), GetParam().expected);
}

// The limit itself is outside: 499 ms gives a double click, 500 ms a second single click. A double
// click runs ondblclick in place of a second onclick, not in addition to it.
INSTANTIATE_TEST_SUITE_P(ScriptFilter, Clicks,
                         ::testing::Values(ClickRow{499, {"click", "dbl"}}, ClickRow{500, {"click", "click"}}),
                         [](const auto& info) { return "gap" + std::to_string(info.param.gap); });

// On a button the release alone does not run onclick, as it does on a plain view. The handler
// waits until the button fires, here through Invoke() and one more dispatch, so a release is not
// counted twice.
TEST_F(Page, ButtonsRunMouseupThroughTheFilterAndOnclickWhenFired)
{
    load(R"M(<view id="top" width="100" height="100">
              <button id="b" width="10" height="10" onclick="record('fired')" onmouseup="record('up')"/></view>)M");
    auto* b = dynamic_cast<Button*>(vp->FindView("b"));
    ASSERT_NE(b, nullptr);
    Message up(TypeCode("MSUP"));
    up.addLong("ui/button", 0);
    loop.PostMessage(up, b);
    loop.DispatchMessages(1);
    EXPECT_EQ(records(), std::vector<std::string>{"up"});
    b->Invoke();
    loop.DispatchMessages(2);
    EXPECT_EQ(records(), (std::vector<std::string>{"up", "fired"}));
}

// The right button acts on the press. Its release must not run onclick, which belongs to button 0.
TEST_F(Page, RightButtonPressRunsOnrightclickAndItsReleaseNothing)
{
    View* a = load(R"M(<view id="a" width="10" height="10" onrightclick="record('right')" onclick="record('click')"/>)M");
    Message down(TypeCode("MSDN")), up(TypeCode("MSUP"));
    down.addLong("ui/button", 1);
    up.addLong("ui/button", 1);
    loop.PostMessage(down, a);
    loop.PostMessage(up, a);
    loop.DispatchMessages(1);
    EXPECT_EQ(records(), std::vector<std::string>{"right"});
}

TEST_F(Page, ClosingAViewRunsTheOnunloadOfItsFirstChild)
{
    load(R"M(<view id="top" width="100" height="100">
              <view id="v" width="10" height="10" onunload="record('own')">
                <view id="c0" width="1" height="1" onunload="record('first child')"/>
                <view id="c1" width="1" height="1" onunload="record('second child')"/></view></view>)M");
    vp->FindView("v")->Close();
    // Closing works through a message, so the view is gone only after the loop has run.
    loop.DispatchMessages(1);
    EXPECT_EQ(records(), std::vector<std::string>{"first child"});
    EXPECT_EQ(vp->FindView("v"), nullptr);
}

// Counts live script objects before the page is made. One more is left while the queued message
// holds the element, and the count returns to its start once the message has been handled without
// running the text.
TEST_F(Page, QueuedOnloadOfAViewThatIsGoneIsSkippedAndReleased)
{
    const int before = Trel::js::LiveObjectCount();
    View* top = load(R"M(<view id="top" width="10" height="10" onload="record('ran')"/>)M");
    vp->RemoveChild(top);
    delete top; // the element stays alive while its onload message is queued
    EXPECT_EQ(Trel::js::LiveObjectCount(), before + 1);
    loop.DispatchMessages(1);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(Trel::js::LiveObjectCount(), before);
}

// The handler of "a" asks for its own view to be closed while that handler is still running.
// Deletion waits for the dispatch, so the walk at time 2 can finish and still reach "b". At time 4
// only "b" is left.
TEST_F(Page, AScriptClosingItsOwnViewFromOnupdateIsSafe)
{
    load(R"M(<view id="top" width="10" height="10"><view id="a" width="5" height="5" onupdate="record('u'); close()"/>
              <view id="b" width="5" height="5" onupdate="record('b')"/></view>)M");
    vp->FindView("top")->Show();
    RunPeriodicals(1);
    RunPeriodicals(2);
    loop.DispatchMessages(3); // the close message deletes "a" with its periodical
    RunPeriodicals(4);
    EXPECT_EQ(records(), (std::vector<std::string>{"u", "b", "b"}));
}

// ---- periodicals ------------------------------------------------------------------------

struct Counter : Periodical {
    // The times of the runs in order, so a test sees both how often and when Run was called.
    std::vector<int32_t> runs;
    void Run(int32_t time) override { runs.push_back(time); }
};

// The call at 1000 starts the timing. At 1100 exactly 100 has passed, which is not yet more than
// the interval, so the first run is at 1101. Counting starts again from there: 1201 is too early
// and 1202 runs.
TEST(Periodicals, IntervalRunsAfterMoreThanTheIntervalPassed)
{
    Counter p;
    p.SetInterval(100);
    p.Start();
    for (int32_t t : {1000, 1050, 1100, 1101, 1150, 1201, 1202})
        RunPeriodicals(t);
    EXPECT_EQ(p.runs, (std::vector<int32_t>{1101, 1202}));
}

// The call at 5 starts the timing and 6 is the first run. The second call at 6 does nothing,
// because no time has passed since.
TEST(Periodicals, IntervalZeroRunsOncePerTime)
{
    Counter p;
    p.Start();
    for (int32_t t : {5, 6, 6, 7})
        RunPeriodicals(t);
    EXPECT_EQ(p.runs, (std::vector<int32_t>{6, 7}));
}

// After Stop() and Start() the next call, at 3, only starts the timing again, just like the first
// call at 1. The time spent stopped is not made up for.
TEST(Periodicals, StoppedAreSkippedAndRestartTheirTiming)
{
    Counter p;
    p.Start();
    RunPeriodicals(1);
    p.Stop();
    RunPeriodicals(2);
    p.Start();
    RunPeriodicals(3); // starts again: no catch-up
    RunPeriodicals(4);
    EXPECT_EQ(p.runs, std::vector<int32_t>{4});
}

// Deletes another periodical and then itself from inside Run, the hardest case for the code that
// walks the list. Both must be created with new, and nothing may touch a member after the last
// line of Run.
struct SelfDestroying : Periodical {
    Counter* other = nullptr;
    void Run(int32_t) override
    {
        delete other;
        delete this;
    }
};

// The killer starts first and the victim stands after it, so the walk would still have to reach an
// object that is already deleted.
TEST(Periodicals, DestroyedDuringTheWalkAreRemovedAfterIt)
{
    // Compared with a count taken at the start, since periodicals of other tests in the same
    // process may still exist.
    const int before = CountPeriodicals();
    auto* killer = new SelfDestroying();
    auto* victim = new Counter();
    killer->other = victim;
    killer->Start();
    victim->Start();
    RunPeriodicals(1);
    RunPeriodicals(2); // the killer deletes both while the list is walked
    EXPECT_EQ(CountPeriodicals(), before);
    // One more walk after the removal, to show that no entry for a deleted object is left in the
    // list.
    RunPeriodicals(3);
}

} // namespace
