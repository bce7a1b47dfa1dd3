// Widgets driven through the root viewport's input, with their messages read from the loop,
// over a graphics context of fixed metrics (characters 10 wide, lines 16 high).
// test-libs: trel_ui
#include "fake_gc.h"
#include "trel/builder.h"
#include "trel/listview.h"
#include "trel/menu.h"
#include "trel/textcontrol.h"
#include "trel/viewport.h"
#include "trel/widgets.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace Trel;
using trel_test::FakeContext;

namespace {

using V = std::vector<std::string>;

// Spells a message code as its four characters, highest byte first, so codes can be compared with
// text such as "FIRE".
std::string whatText(uint32_t w) { return {char(w >> 24), char(w >> 16), char(w >> 8), char(w)}; }

// The message given to controls under test; it appears in logs as "vp:FIRE" once `fireTo()` has
// set the target.
constexpr uint32_t kFire = TypeCode("FIRE");

// Every delivered message as "target:WHAT" (input and visibility messages left out), and
// the fired control messages with their value.
struct Recorder : MessageFilter {
    // `ANY_WHAT` lets the filter see messages of every code; the skipping is done in `Filter`.
    Recorder() : MessageFilter(ANY_WHAT) {}
    // Records and returns false in all cases, so the message still goes on to its target and the
    // widgets behave as they would without the recorder.
    bool Filter(Message* m, MessageHandler** target, void**) override
    {
        const std::string w = whatText(m->what);
        // The close message is left out too, so closing a view adds no line to a log.
        static const char* const skip[] = {"MSDN", "MSUP", "MSMV", "MSDR", "MSCR", "KEYD", "KEYU", "SHOW", "HIDE", "CLOS"};
        for (const char* s : skip)
            if (w == s)
                return false;
        std::string line = std::string(*target ? (*target)->Name() : "-") + ":" + w;
        Value v;
        // The value is added only when the message carries one: "tabs:TABM" has none, "vp:FIRE=1"
        // does. A value whose text is empty leaves the bare "vp:FIRE=".
        if (m->FindScalar("ui/value", &v) == 0)
            line += std::string("=") + v.ToString();
        log.push_back(line);
        return false;
    }
    std::vector<std::string> log;
};

// Fixture that plays the window system. Input given to the root viewport queues messages, `run()`
// delivers them at a time the test chooses, and the recorder returns what was delivered as text.
// The other helpers build on `run()`, and no real time passes.
class Widgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Handed to the viewport; the fixture keeps the pointer to inspect what was drawn and
        // loaded.
        gc = new FakeContext();
        vp = std::make_unique<Viewport>(gc, 0, 0, 1024, 768);
        vp->SetName("vp");
        ASSERT_TRUE(loop.AddHandler(vp.get()));
        rec = new Recorder();
        loop.AddCommonFilter(rec);
        // Delivers whatever setting up has queued, so a test starts with an empty queue.
        run();
    }
    void TearDown() override
    {
        // The viewport is a handler of the loop, so it goes while the loop still exists.
        vp.reset();
        // The callback is global and would otherwise carry over into the next test.
        SetClipboardCallback(nullptr);
    }
    // Delivers what is queued at `ms` on the loop's clock; the log of it.
    std::vector<std::string> run(uint32_t ms = 0)
    {
        // 0 means "keep the current time", so the clock can't be set to 0. A time once set holds
        // for later calls without an argument.
        if (ms)
            now = ms;
        // Cleared before delivery, so the result holds this call's messages and nothing older.
        rec->log.clear();
        loop.DispatchMessages(now);
        return rec->log;
    }
    // Attaches before showing, and names the view because the log identifies targets by name.
    // Without a parent the view goes to the root.
    template <class T>
    T* add(T* view, const char* name, float x, float y, float w, float h, View* parent = nullptr)
    {
        view->SetName(name);
        view->MoveTo(x, y);
        view->ResizeTo(w, h);
        EXPECT_EQ((parent ? parent : vp.get())->AddChild(view), 0);
        view->Show();
        return view;
    }
    // Both parts are needed for a control to report: a target and a message to send it.
    void fireTo(Invoker* control)
    {
        control->SetTarget(vp.get());
        control->SetMessage(Message(kFire));
    }
    // Returns the messages of press and release in one list. The press is delivered before the
    // release is sent, so the widget is already in its pressed state when the release arrives.
    std::vector<std::string> click(float x, float y)
    {
        vp->InputMouseDown(x, y, 1);
        V log = run();
        vp->InputMouseUp(x, y, 1);
        for (auto& line : run())
            log.push_back(line);
        return log;
    }
    // Down and up are queued together and delivered in one run; use it for keys whose effect does
    // not depend on delivery in between.
    std::vector<std::string> press(int32_t key, int32_t character = 0)
    {
        vp->InputKeyDown(key, character);
        vp->InputKeyUp(key, character);
        return run();
    }
    // Added without being shown: tab pages and stacked views show what their owner says.
    View* page(View* owner)
    {
        auto* v = new View();
        v->ResizeTo(10, 10);
        EXPECT_EQ(owner->AddChild(v), 0);
        return v;
    }
    // Delivers after each character, so a key acts on the text the previous one left. Sends to
    // whichever view has the focus.
    std::vector<std::string> type(const std::u16string& text)
    {
        std::vector<std::string> all;
        for (char16_t c : text) {
            vp->InputKeyDown(c == u'\r' ? 13 : int32_t(c), c);
            vp->InputKeyUp(c == u'\r' ? 13 : int32_t(c), c);
            for (auto& line : run())
                all.push_back(line);
        }
        return all;
    }

    // Declared before the viewport, so it is destroyed after it.
    MessageLoop loop;
    FakeContext* gc = nullptr;
    std::unique_ptr<Viewport> vp;
    Recorder* rec = nullptr;
    // The loop's time in milliseconds, carried from one `run()` to the next.
    uint32_t now = 1000;
};

// --- buttons and check boxes -----------------------------------------------------------------

struct PressRow {
    const char* name;
    std::vector<Point> drags; // pointer positions while held, root coordinates
    // Whether the release is expected to post the button's message.
    bool fires;
};

// Lets the test framework name the row in its output instead of dumping bytes.
void PrintTo(const PressRow& r, std::ostream* os) { *os << r.name; }

class ButtonPress : public Widgets, public ::testing::WithParamInterface<PressRow> {};

// The button covers x 100 to 180 and y 100 to 120. It is pressed inside, dragged along the row's
// points and released at the last one.
TEST_P(ButtonPress, FiresOnlyWhenReleasedOverTheButton)
{
    auto* b = add(new Button(), "b", 100, 100, 80, 20);
    fireTo(b);
    vp->InputMouseMoved(110, 110);
    vp->InputMouseDown(110, 110, 1);
    run();
    // With no drags the release happens where the press did.
    Point last{110, 110};
    for (Point p : GetParam().drags) {
        vp->InputMouseDragged(p.x, p.y, 1);
        run();
        last = p;
    }
    vp->InputMouseUp(last.x, last.y, 1);
    const V log = run();
    EXPECT_EQ(log.size(), GetParam().fires ? 1u : 0u) << GetParam().name;
    // The pressed state ends with the release whether or not the button fired.
    EXPECT_FALSE(b->IsPressed());
}

// Leaving the button does not cancel the press for good: coming back to (120, 110) before the
// release still fires.
INSTANTIATE_TEST_SUITE_P(Drags, ButtonPress,
                         ::testing::Values(PressRow{"still", {}, true}, PressRow{"out", {{300, 300}}, false},
                                           PressRow{"outAndBack", {{300, 300}, {120, 110}}, true}));

TEST_F(Widgets, ToggleButtonsPostTheirNewStateAndPlainOnesTheirOwnValue)
{
    auto* t = add(new Button(), "t", 0, 0, 50, 20);
    t->SetToggle(true);
    // Starting from false, the first click posts true and the second false: the value sent is the
    // one after the flip.
    t->SetValue(Value(false));
    fireTo(t);
    EXPECT_EQ(click(10, 10), (V{"vp:FIRE=true"}));
    EXPECT_EQ(click(10, 10), (V{"vp:FIRE=false"}));
    auto* p = add(new Button(), "p", 100, 0, 50, 20);
    // Without toggle mode the value is a fixed payload that a click sends unchanged.
    p->SetValue(Value(int32_t(7)));
    fireTo(p);
    EXPECT_EQ(click(110, 10), (V{"vp:FIRE=7"}));
}

TEST_F(Widgets, CheckBoxesFlipOnlyWhenStillPressed)
{
    auto* c = add(new Checkbox(), "c", 0, 0, 50, 20);
    fireTo(c);
    EXPECT_EQ(click(10, 10), (V{"vp:FIRE=true"}));
    vp->InputMouseMoved(10, 10);
    vp->InputMouseDown(10, 10, 1);
    run();
    // Leaves the box while it is held, so the release must neither flip the value nor post. It
    // stays true from the click before.
    vp->InputMouseDragged(500, 500, 1);
    run();
    vp->InputMouseUp(500, 500, 1);
    EXPECT_EQ(run(), V{});
    EXPECT_TRUE(c->GetValue().AsBool());
    c->SetEnabled(false);
    EXPECT_EQ(click(10, 10), V{}) << "a disabled check box can't be pressed";
}

TEST_F(Widgets, InvokersPostNothingWithoutAMessageOrWhileClosing)
{
    auto* b = add(new Button(), "b", 0, 0, 50, 20);
    // No message has been set yet, which is the one case here that returns -1.
    EXPECT_EQ(b->Invoke(), -1);
    fireTo(b);
    EXPECT_EQ(b->Invoke(), 0);
    // Takes the posted message off the queue, so the last check sees only what comes after
    // closing.
    run();
    b->Close();
    // While closing, the call still reports 0 but posts nothing, so the result alone does not
    // prove a delivery.
    EXPECT_EQ(b->Invoke(), 0);
    EXPECT_EQ(run(), V{});
}

// --- tab views ---------------------------------------------------------------------------------

TEST_F(Widgets, ClickingASecondTabSwitchesPagesPostsTabmAndFires)
{
    auto* tabs = add(new TabView(), "tabs", 0, 0, 300, 200);
    fireTo(tabs);
    for (const char16_t* label : {u"One", u"Two"}) {
        TabRecord t;
        t.label = label;
        tabs->AddTab(t);
    }
    // Pages pair with tabs by the order they are added. The first is shown at once because its tab
    // is the selected one.
    View* p0 = page(tabs);
    View* p1 = page(tabs);
    EXPECT_TRUE(p0->IsVisible());
    EXPECT_FALSE(p1->IsVisible());
    // Side by side from the left inset, each label width + 10; the strip at 200 - 16 - 2.
    EXPECT_FLOAT_EQ(tabs->Tab(0).x, 5);
    // "One" is 3 x 10 wide, plus 10 makes 40, so the second tab starts at 5 + 40 = 45.
    EXPECT_FLOAT_EQ(tabs->Tab(1).x, 45);
    EXPECT_FLOAT_EQ(tabs->Tab(1).width, 40);
    EXPECT_FLOAT_EQ(tabs->Tab(1).y, 182);
    EXPECT_EQ(tabs->TabAtPoint(60, 190), 1);
    EXPECT_EQ(tabs->TabAtPoint(60, 170), -1);
    // The tab view tells itself about the change first; the target's message follows with the new
    // index.
    EXPECT_EQ(click(60, 190), (V{"tabs:TABM", "vp:FIRE=1"}));
    EXPECT_FALSE(p0->IsVisible());
    EXPECT_TRUE(p1->IsVisible());
    EXPECT_EQ(click(60, 100), V{}) << "a press on the page picks no tab";
    tabs->SetValue(Value(int32_t(9)));
    EXPECT_EQ(tabs->GetValue().AsLong(), 2) << "outside the tabs: the tab count";
    // The same address is expected, so the lookup returns the stored record and not a copy.
    EXPECT_EQ(tabs->TabOfPage(p1), &tabs->Tab(1));
}

// --- sliders -----------------------------------------------------------------------------------

struct SliderRow {
    const char* name;
    float width, minimum, maximum, clickX;
    // The value expected after the click.
    float value;
};

void PrintTo(const SliderRow& r, std::ostream* os) { *os << r.name; }

class SliderClick : public Widgets, public ::testing::WithParamInterface<SliderRow> {};

// The whole track counts, not just the thumb. One message is expected per click, even for a range
// without width.
TEST_P(SliderClick, TrackClicksMoveTheValueAtRelease)
{
    const SliderRow& r = GetParam();
    auto* s = add(new Slider(), "s", 0, 0, r.width, 24);
    s->SetRange(r.minimum, r.maximum);
    fireTo(s);
    const V log = click(r.clickX, 12);
    ASSERT_EQ(log.size(), 1u) << r.name;
    EXPECT_FLOAT_EQ(s->GetValue().AsFloat(), r.value) << r.name;
    float rect[4];
    s->ThumbRect(rect); // never divides by an empty range
    // A division by zero giving NaN would fail here as well, since NaN compares false.
    EXPECT_GE(rect[0], 0) << r.name;
}

// The thumb is 10 wide, so a 110 wide slider has 100 of travel and the click's x is taken over
// that: 50 gives 0.5, and 100 in the range 10 to 20 gives 20. 109 is cut to the maximum. Width 10
// leaves no travel, so the value stays at the minimum.
INSTANTIATE_TEST_SUITE_P(Tracks, SliderClick,
                         ::testing::Values(SliderRow{"middle", 110, 0, 1, 50, 0.5f}, SliderRow{"range", 110, 10, 20, 100, 20},
                                           SliderRow{"past the end", 110, 0, 1, 109, 1},
                                           SliderRow{"empty range", 110, 3, 3, 50, 3},
                                           SliderRow{"as wide as its thumb", 10, 0, 1, 9, 0}));

TEST_F(Widgets, DraggingTheThumbFollowsThePointer)
{
    auto* s = add(new Slider(), "s", 0, 0, 110, 24);
    vp->InputMouseMoved(5, 12);
    vp->InputMouseDown(5, 12, 1);
    run();
    vp->InputMouseDragged(25, 12, 1);
    run();
    // 25 / 100 of travel: the value follows the pointer's position itself, not the 20 it moved
    // since the press at 5.
    EXPECT_FLOAT_EQ(s->GetValue().AsFloat(), 0.25f);
    s->SetValue(Value(7.0f));
    float rect[4];
    s->ThumbRect(rect);
    // Drawing clamps on its own: with 110 wide and a thumb of 10, the last left edge is 100
    // although the value is 7.
    EXPECT_FLOAT_EQ(rect[0], 100) << "a value past the maximum is drawn at the end";
}

// --- text views --------------------------------------------------------------------------------

struct WrapRow {
    const char* name;
    std::u16string text;
    float width;
    // The expected lines, with the white space that stays at a line's end and without line break
    // characters.
    std::vector<std::u16string> lines;
};

void PrintTo(const WrapRow& r, std::ostream* os) { *os << r.name; }

class Wrapping : public Widgets, public ::testing::WithParamInterface<WrapRow> {};

// Setting the text lays it out at once, so the lines can be read without a render. Characters are
// 10 wide, so a width of 50 is five of them.
TEST_P(Wrapping, LinesBreakAfterWhiteSpaceOrOneCharacterEarly)
{
    const WrapRow& r = GetParam();
    auto* t = add(new TextView(), "t", 0, 0, r.width, 100);
    t->SetText(r.text.c_str());
    std::vector<std::u16string> got;
    for (const TextLine& l : t->Lines())
        got.push_back(l.text);
    EXPECT_EQ(got, r.lines) << r.name;
}

// Without white space "abcdefgh" breaks after "abc", although "abcd" would fit in 50. "abcde"
// needs 50 and stays whole in 45, as the last line is not wrapped. A width of 20 yields no lines,
// and a break at the end opens no further line.
INSTANTIATE_TEST_SUITE_P(
    Texts, Wrapping,
    ::testing::Values(WrapRow{"after the space", u"aaa bbb", 50, {u"aaa ", u"bbb"}},
                      WrapRow{"one early", u"abcdefgh", 50, {u"abc", u"defgh"}},
                      WrapRow{"last never wraps", u"abcde", 45, {u"abcde"}},
                      WrapRow{"line break", u"a\nb", 100, {u"a", u"b"}},
                      WrapRow{"too narrow", u"abc", 20, {}},
                      WrapRow{"trailing break", u"ab\n", 100, {u"ab"}}));

TEST_F(Widgets, CaretsAfterALineBreakBelongToTheNextLine)
{
    auto* t = add(new TextView(), "t", 0, 0, 100, 100);
    t->SetText(u"a\nb");
    ASSERT_EQ(t->Lines().size(), 2u);
    EXPECT_TRUE(t->Lines()[0].lineBreak);
    // Offset 2 is the place after the line break: the end of the first line and the start of the
    // second.
    t->SetCaret(2);
    t->ResizeTo(100, 100); // laid out again: the later line wins the shared boundary
    EXPECT_EQ(t->CaretLine(), 1);
    // Lines are 16 high with a gap of 2 between them and none after the last: 34.
    EXPECT_FLOAT_EQ(t->ContentHeight(), 2 * (16 + 2) - 2);
}

TEST_F(Widgets, TextContainersReplaceTheSelectionOrEverything)
{
    auto* t = add(new TextView(), "t", 0, 0, 200, 100);
    t->SetText(u"hello world");
    // With a selection only that range is replaced; the next call finds none and replaces the
    // whole text.
    t->SetCaretAndAnchor(0, 5);
    t->SetText(u"HELLO");
    EXPECT_EQ(t->Text(), u"HELLO world");
    t->SetText(u"x");
    EXPECT_EQ(t->Text(), u"x");
    t->SetCaret(0);
    t->MakeFocus(true);
    t->KeyDown(KEY_BACKSPACE, 8);
    EXPECT_EQ(t->Text(), u"x") << "Backspace at 0 changes nothing";
    // The text has one character, so there is room for one more: 'a' goes in at the caret, 'b' is
    // refused.
    t->SetMaxLength(2);
    t->KeyDown('a', 'a');
    t->KeyDown('b', 'b');
    EXPECT_EQ(t->Text(), u"ax") << "typing into a full view changes nothing";
}

TEST_F(Widgets, ConsoleHistoryBrowsesBackAndForth)
{
    auto* c = add(new ConsoleView(), "c", 0, 0, 500, 100);
    // The console has to accept the focus before it can be given it, or the keys would go
    // elsewhere.
    c->SetAcceptsFocus(true);
    c->MakeFocus(true);
    type(u"one\rtwo\rdraft");
    auto line = [c] { return c->CurrentLine(); };
    press(KEY_UP);
    EXPECT_EQ(line(), u"two");
    press(KEY_UP);
    EXPECT_EQ(line(), u"one");
    // Already at the oldest line, so Up stays there.
    press(KEY_UP);
    EXPECT_EQ(line(), u"one");
    press(KEY_DOWN);
    EXPECT_EQ(line(), u"two");
    press(KEY_DOWN);
    // When 't' was pressed the line read "draf", and that copy is what browsing returns to.
    EXPECT_EQ(line(), u"draf") << "the line as it stood at the last key press";
}

TEST_F(Widgets, ConsoleOutputKeepsTheShownLinesInPlace)
{
    auto* c = add(new ConsoleView(), "c", 0, 0, 500, 100);
    // The view is scrolled away from 0 first, so that the shift can be told from a reset.
    c->ScrollTo(0, 5);
    c->AppendTextUtf8("a\nb");
    float sx, sy;
    c->GetScroll(&sx, &sy);
    // The console was empty, so the content height is exactly what the new text added, and the
    // scroll grows by it.
    EXPECT_FLOAT_EQ(sy, 5 + c->ContentHeight());
}

// --- text fields -------------------------------------------------------------------------------

class Fields : public Widgets {
protected:
    // A focused field that reports to the root. A maximum length of 0 sets no limit; limits and
    // history are set before any typing.
    TextControl* field(int history = 0, int maxLength = 0)
    {
        auto* f = add(new TextControl(), "f", 0, 0, 300, 20);
        fireTo(f);
        f->SetHistorySize(history);
        f->SetMaxLength(maxLength);
        f->MakeFocus(true);
        return f;
    }
    void clear(TextControl* f)
    {
        // 0 to -1 selects the whole text, so the empty text replaces all of it.
        f->SetCaretAndAnchor(0, -1);
        f->SetText(u"");
    }
};

TEST_F(Fields, SendingTheSameLineTwiceStoresItOnce)
{
    TextControl* f = field(5);
    EXPECT_EQ(type(u"hi\r"), V{"vp:FIRE="});
    clear(f);
    type(u"hi\r");
    clear(f);
    std::vector<std::u16string> h;
    // The history's first entry is the line being edited, empty after `clear()`; sent lines
    // follow, newest first. Two sends of "hi" therefore leave a count of 2, not 3.
    EXPECT_EQ(f->GetHistory(&h, true), 2);
    EXPECT_EQ(h, (std::vector<std::u16string>{u"", u"hi"}));
    type(u"ed");
    press(KEY_UP);
    EXPECT_EQ(f->Text(), u"hi");
    // A second Up finds nothing older and leaves the text alone.
    press(KEY_UP);
    EXPECT_EQ(f->Text(), u"hi");
    press(KEY_DOWN);
    EXPECT_EQ(f->Text(), u"ed") << "back to the line being edited";
}

TEST_F(Fields, ASmallHistoryDropsTheOldestLine)
{
    // The size counts the line being edited, so 3 leaves room for two sent lines and "a" drops
    // out.
    TextControl* f = field(3);
    for (const char16_t* line : {u"a\r", u"b\r", u"c\r"}) {
        type(line);
        clear(f);
    }
    std::vector<std::u16string> h;
    f->GetHistory(&h, true);
    EXPECT_EQ(h, (std::vector<std::u16string>{u"", u"c", u"b"}));
}

TEST_F(Fields, FakeLengthShowsUntilTheFirstEdit)
{
    TextControl* f = field();
    f->SetObscure(true);
    // The field is still empty: the asterisks stand for the fake length, not for text.
    f->SetFakeLength(8);
    EXPECT_EQ(f->ShownText(), u"********");
    type(u"x");
    EXPECT_EQ(f->ShownText(), u"*");
    // With this set an edit no longer ends the fake length, so two real characters still show as
    // eight.
    f->SetMaintainFake(true);
    f->SetFakeLength(8);
    type(u"y");
    EXPECT_EQ(f->ShownText(), u"********");
}

TEST_F(Fields, MaxLengthStopsTypingButReturnStillFires)
{
    TextControl* f = field(0, 4);
    type(u"abcde");
    EXPECT_EQ(f->Text(), u"abcd");
    // Return adds no character, so a full field does not block it.
    EXPECT_EQ(type(u"\r"), V{"vp:FIRE="});
}

TEST_F(Fields, TabRunsTheCompletionWithTheRepeatFlag)
{
    TextControl* f = field();
    // Static so that the lambda can reach it without a capture; cleared because it outlives the
    // test body.
    static std::vector<bool> calls;
    calls.clear();
    f->SetCompletionCallback([](const std::u16string& text, bool repeated) {
        calls.push_back(repeated);
        return text + u"!";
    });
    type(u"a");
    press(KEY_TAB, 9);
    press(KEY_TAB, 9);
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));
    // The callback's result replaces the text, so the second Tab completes "a!" and not "a". The
    // flag is true for it because no other key came between.
    EXPECT_EQ(f->Text(), u"a!!");
}

TEST_F(Fields, ClicksPutTheCaretByTheCharactersMiddle)
{
    TextControl* f = field();
    type(u"abc");
    // Calls the field directly, without the queue. Up to the middle at 25 the caret goes before
    // "c", beyond it after.
    f->MouseDown(26, 10, 1); // right of the middle of "c" (20 to 30)
    EXPECT_EQ(f->GetCaret(), 3);
    f->MouseDown(24, 10, 1);
    EXPECT_EQ(f->GetCaret(), 2);
}

// --- clipboard ---------------------------------------------------------------------------------

std::u16string g_clip;

std::u16string clipboard(const char16_t* text)
{
    if (text)
        g_clip = text;
    return g_clip;
}

// Clipboard keys act inside `InputKeyDown`, before any message is delivered, so the results are
// checked without a run in between.
TEST_F(Fields, ClipboardKeysCopyCutAndPasteWithinTheMaximum)
{
    SetClipboardCallback(clipboard);
    g_clip.clear();
    TextControl* f = field(0, 6);
    type(u"hello");
    f->SetCaretAndAnchor(0, 2);
    vp->InputKeyDown(KEY_LCTRL, 0);
    run();
    EXPECT_TRUE(vp->InputKeyDown('c', 'c'));
    EXPECT_EQ(g_clip, u"he");
    EXPECT_EQ(loop.CountQueued(), 0u) << "no KEYD for a clipboard key";
    // Control has to be pressed again: a clipboard key clears the flag, as the next test shows.
    vp->InputKeyDown(KEY_LCTRL, 0);
    vp->InputKeyDown('x', 'x');
    EXPECT_EQ(f->Text(), u"llo");
    g_clip = u"123456";
    f->SetCaret(3);
    // Shift with Insert pastes as well. The field holds 3 of 6 characters, so 3 of the 6 on the
    // clipboard go in.
    vp->InputKeyDown(KEY_LSHIFT, 0);
    EXPECT_TRUE(vp->InputKeyDown(KEY_INSERT, 0));
    EXPECT_EQ(f->Text(), u"llo123") << "the paste is cut to the field's maximum length";
    run();
}

// The key is taken even when no field could use it, so it does not reach views as a plain 'c'.
TEST_F(Widgets, ControlCWithoutAFieldIsTakenAndClearsTheControlFlag)
{
    vp->InputKeyDown(KEY_LCTRL, 0);
    run();
    EXPECT_TRUE(vp->InputKeyDown('c', 'c'));
    EXPECT_EQ(loop.CountQueued(), 0u);
    // Without this a system dialog or a lost key-up could leave control held, and the 'v' after it
    // would paste.
    EXPECT_EQ(vp->Modifiers(), 0u);
    vp->InputKeyDown('v', 'v');
    EXPECT_EQ(loop.CountQueued(), 1u) << "a following 'v' is an ordinary key";
    run();
}

// --- input method ------------------------------------------------------------------------------

TEST_F(Fields, CompositionShowsAsTheSelectionAndHoldsTheKeys)
{
    TextControl* f = field();
    type(u"ab");
    auto* ime = add(new IMEControl(), "ime", 0, 0, 10, 10);
    ime->Hide();
    ime->BeginComposition();
    EXPECT_TRUE(ime->IsVisible());
    // The composition goes in at the caret and stays selected, 2 to 4 here, so the next
    // composition or the result replaces it.
    EXPECT_EQ(ime->SetComposition(u"xy"), 1);
    EXPECT_EQ(f->Text(), u"abxy");
    EXPECT_EQ(f->GetCaret(), 2);
    EXPECT_EQ(f->GetAnchor(), 4);
    // While locked, the field refuses keys, so they can't edit the unfinished text.
    EXPECT_TRUE(f->KeyLock());
    EXPECT_FALSE(f->KeyDown(KEY_BACKSPACE, 8)) << "Backspace goes to the input method";
    EXPECT_EQ(f->Text(), u"abxy");
    // "xy" is the selection, so "Z" takes its place and the lock ends.
    ime->CommitResult(u"Z");
    EXPECT_EQ(f->Text(), u"abZ");
    EXPECT_FALSE(f->KeyLock());
    ime->SetComposition(u"q");
    // Drops the unfinished "q", leaving the text as it was, and releases the lock.
    ime->Reset(true);
    EXPECT_EQ(f->Text(), u"abZ");
    EXPECT_FALSE(f->KeyLock());
    f->MakeFocus(false);
    EXPECT_FALSE(ime->Attach()) << "no focused field, no target";
}

// --- lists -------------------------------------------------------------------------------------

class Lists : public Widgets {
protected:
    void SetUp() override
    {
        // The base goes first: `add()` needs its viewport.
        Widgets::SetUp();
        list = add(new ListView(), "list", 0, 0, 100, 100);
        // Two rows, 20 and 30 high, in a list 100 high: row 0 covers y 80 to 100 and row 1 covers
        // 50 to 80. The tests below count on these places.
        for (float h : {20.0f, 30.0f}) {
            auto* row = new View();
            row->ResizeTo(100, h);
            list->AddRow(row, nullptr, true);
        }
    }
    ListView* list = nullptr;
};

TEST_F(Lists, RowsStackFromTheTopAndCloseUpWhenOneGoes)
{
    EXPECT_FLOAT_EQ(list->RowView(0)->Y(), 80);
    EXPECT_FLOAT_EQ(list->RowView(1)->Y(), 50);
    EXPECT_FLOAT_EQ(list->ContentHeight(), 50);
    list->RemoveRow(0);
    // The 30 high row moves to the top: 100 - 30 = 70.
    EXPECT_FLOAT_EQ(list->RowView(0)->Y(), 70);
    EXPECT_FLOAT_EQ(list->ContentHeight(), 30);
    // An index past the end is ignored, so the remaining row stays.
    list->RemoveRow(5);
    EXPECT_EQ(list->CountRows(), 1);
}

struct RemoveRow {
    // Row indices, with -1 for no selection.
    int selected, removed, after;
};

void PrintTo(const RemoveRow& r, std::ostream* os) { *os << "select " << r.selected << " remove " << r.removed; }

class RowRemoval : public Lists, public ::testing::WithParamInterface<RemoveRow> {};

// The index follows the selected row, not the position. Removing the selected row leaves nothing
// selected.
TEST_P(RowRemoval, TheSelectionStaysOnItsRow)
{
    list->SetValue(Value(int32_t(GetParam().selected)));
    list->RemoveRow(GetParam().removed);
    EXPECT_EQ(list->SelectedIndex(), GetParam().after);
}

// With row 1 selected, removing row 0 shifts it to index 0; removing a row after the selection
// changes nothing.
INSTANTIATE_TEST_SUITE_P(Rows, RowRemoval,
                         ::testing::Values(RemoveRow{1, 0, 0}, RemoveRow{0, 0, -1}, RemoveRow{0, 1, 0},
                                           RemoveRow{-1, 0, -1}));

struct ClickRow {
    std::vector<std::pair<uint32_t, float>> clicks; // time, y
    V log;
};

void PrintTo(const ClickRow& r, std::ostream* os)
{
    for (auto [t, y] : r.clicks)
        *os << t << "ms@" << y << " ";
}

class ListClicks : public Lists, public ::testing::WithParamInterface<ClickRow> {};

// `run(t)` moves the clock first, and the click then happens at that time.
TEST_P(ListClicks, SecondClicksWithin250MsAreDoubleClicks)
{
    V all;
    for (auto [t, y] : GetParam().clicks) {
        run(t);
        for (auto& l : click(10, y))
            all.push_back(l);
    }
    EXPECT_EQ(all, GetParam().log);
}

// 200 ms apart is a double click, 300 ms is not. A click on another row in between breaks the pair
// although the two clicks on row 0 are 200 ms apart. y 20 lies below both rows and selects
// nothing.
INSTANTIATE_TEST_SUITE_P(Times, ListClicks,
                         ::testing::Values(ClickRow{{{2000, 90}, {2200, 90}}, {"list:SLCT", "list:DSLT"}},
                                           ClickRow{{{2000, 90}, {2300, 90}}, {"list:SLCT", "list:SLCT"}},
                                           ClickRow{{{2000, 90}, {2100, 60}, {2200, 90}}, {"list:SLCT", "list:SLCT", "list:SLCT"}},
                                           ClickRow{{{2000, 20}}, {}}));

TEST_F(Lists, TheWheelStaysWithinTheContent)
{
    // Six rows of 20 bring the content to 50 + 120 = 170, which is 70 more than the list shows.
    for (int i = 0; i < 6; ++i) {
        auto* row = new View();
        row->ResizeTo(100, 20);
        list->AddRow(row, nullptr, i != 0);
    }
    vp->InputMouseWheel(10, 10, -1);
    vp->InputMouseWheel(10, 10, -1);
    run();
    float sx, sy;
    list->GetScroll(&sx, &sy);
    // Two steps make 40, so a wheel step scrolls by 20; negative steps go down the list.
    EXPECT_FLOAT_EQ(sy, 40);
    for (int i = 0; i < 20; ++i)
        vp->InputMouseWheel(10, 10, -1);
    run();
    list->GetScroll(&sx, &sy);
    // Twenty steps would be 400; the scroll stops where the last row reaches the bottom.
    EXPECT_FLOAT_EQ(sy, 170 - 100);
    for (int i = 0; i < 20; ++i)
        vp->InputMouseWheel(10, 10, 1);
    run();
    list->GetScroll(&sx, &sy);
    EXPECT_FLOAT_EQ(sy, 0);
    list->ClearRows();
    EXPECT_EQ(list->SelectedIndex(), -1);
    EXPECT_EQ(list->CountRows(), 0);
}

// --- scroll bars -------------------------------------------------------------------------------

struct ScrollRow {
    const char* name;
    float barHeight, pressY;
    // The parent's vertical scroll expected after the press.
    float scroll;
};

void PrintTo(const ScrollRow& r, std::ostream* os) { *os << r.name; }

class ScrollPress : public Widgets, public ::testing::WithParamInterface<ScrollRow> {};

TEST_P(ScrollPress, PressesOutsideTheThumbJumpThere)
{
    const ScrollRow& r = GetParam();
    auto* parent = add(new View(), "parent", 0, 0, 200, 100);
    parent->SetContentSize(200, 400);
    auto* bar = new Scrollbar();
    bar->SetName("bar");
    ASSERT_EQ(parent->AddChild(bar), 0);
    bar->Show();
    // Comes after attaching, so the row's height is the one in force when the bar is pressed.
    bar->ResizeTo(16, r.barHeight);
    EXPECT_FLOAT_EQ(bar->X(), 184) << "attached along the right edge";
    vp->InputMouseMoved(190, r.pressY);
    vp->InputMouseDown(190, r.pressY, 1);
    run();
    float sx, sy;
    parent->GetScroll(&sx, &sy);
    EXPECT_FLOAT_EQ(sy, r.scroll) << r.name;
}

// The parent shows 100 of 400, so scrolling ends at 300. At scroll 0 the thumb rests at the top,
// where 87.5 hits it and moves nothing. A press at 10 jumps to the end.
INSTANTIATE_TEST_SUITE_P(Bars, ScrollPress,
                         ::testing::Values(ScrollRow{"below the thumb", 100, 10, 300},
                                           ScrollRow{"on the thumb", 100, 87.5f, 0},
                                           ScrollRow{"too short to scroll", 20, 5, 0}));

TEST_F(Widgets, ScrollBarDragsStartOnlyOnTheThumb)
{
    auto* parent = add(new View(), "parent", 0, 0, 200, 100);
    parent->SetContentSize(200, 400);
    auto* bar = new Scrollbar();
    ASSERT_EQ(parent->AddChild(bar), 0);
    bar->Show();
    vp->InputMouseMoved(190, 60);
    vp->InputMouseDown(190, 60, 1); // below the thumb: jumps, the thumb centre comes to 60
    run();
    vp->InputMouseDragged(190, 20, 1); // starts outside the thumb
    run();
    float sx, sy;
    parent->GetScroll(&sx, &sy);
    // Taken after the first drag, so the comparison covers the further move to 30.
    const float afterPress = sy;
    vp->InputMouseDragged(190, 30, 1);
    run();
    parent->GetScroll(&sx, &sy);
    EXPECT_FLOAT_EQ(sy, afterPress) << "a drag that starts outside the thumb does not scroll";
}

// --- small widgets -----------------------------------------------------------------------------

struct ProgressRow {
    float minimum, maximum, value;
    int32_t orient;
    // Left, bottom, right, top in the bar's own coordinates.
    float rect[4];
};

void PrintTo(const ProgressRow& r, std::ostream* os)
{
    *os << r.minimum << ".." << r.maximum << " at " << r.value << " orient " << r.orient;
}

// Needs no viewport: the filled rectangle is computed from size, range and value alone.
class Progress : public ::testing::TestWithParam<ProgressRow> {};

TEST_P(Progress, FillsTheClampedFraction)
{
    const ProgressRow& r = GetParam();
    ProgressBar bar;
    bar.ResizeTo(100, 10);
    bar.SetRange(r.minimum, r.maximum);
    bar.SetValue(Value(r.value));
    bar.SetOrientation(r.orient);
    float got[4];
    bar.FillRect(got);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(got[i], r.rect[i]) << i;
}

// 150 is cut to the full bar and -5 to none. From the right, 25 of 100 fills x 75 to 100. From the
// top, half of a height of 10 fills y 5 to 10, as y runs upwards. An empty range gives a width of
// 0.
INSTANTIATE_TEST_SUITE_P(Bars, Progress,
                         ::testing::Values(ProgressRow{0, 100, 150, PROGRESS_LEFTRIGHT, {0, 0, 100, 10}},
                                           ProgressRow{0, 100, -5, PROGRESS_LEFTRIGHT, {0, 0, 0, 10}},
                                           ProgressRow{0, 100, 25, PROGRESS_RIGHTLEFT, {75, 0, 100, 10}},
                                           ProgressRow{0, 100, 50, PROGRESS_TOPBOTTOM, {0, 5, 100, 10}},
                                           ProgressRow{5, 5, 5, PROGRESS_LEFTRIGHT, {0, 0, 0, 10}}));

TEST_F(Widgets, StacksShowOnlyTheChildAtTheirValue)
{
    auto* s = add(new StackView(), "s", 0, 0, 10, 10);
    // Set before any child exists; the stack has to apply it to children that arrive later.
    s->SetValue(Value(int32_t(1)));
    View* kids[3];
    for (auto*& k : kids)
        k = page(s);
    s->Show();
    EXPECT_FALSE(kids[0]->IsVisible());
    EXPECT_TRUE(kids[1]->IsVisible());
    s->SetValue(Value(int32_t(2)));
    EXPECT_FALSE(kids[1]->IsVisible());
    EXPECT_TRUE(kids[2]->IsVisible());
}

TEST_F(Widgets, RadioButtonsExcludeTheirSiblingsOnly)
{
    auto* g1 = add(new RadioGroup(), "g1", 0, 0, 100, 100);
    auto* g2 = add(new RadioGroup(), "g2", 200, 0, 100, 100);
    auto* a = add(new RadioButton(), "a", 0, 0, 50, 20, g1);
    auto* b = add(new RadioButton(), "b", 0, 50, 50, 20, g1);
    auto* c = add(new RadioButton(), "c", 0, 0, 50, 20, g2);
    a->SetValue(Value(true));
    c->SetValue(Value(true));
    // Only "b" has a target and message, so "a" is switched off without adding a line to the log.
    fireTo(b);
    EXPECT_EQ(click(10, 60), V{"vp:FIRE=true"});
    EXPECT_FALSE(a->GetValue().AsBool());
    EXPECT_TRUE(b->GetValue().AsBool());
    EXPECT_TRUE(c->GetValue().AsBool());
    EXPECT_EQ(click(10, 60), V{}) << "a checked radio button does not fire again";
}

// A view following its font takes the text width and the line height plus its insets; a button
// keeps its label's room at the sides only.
TEST_F(Widgets, FollowFlagsFitTheFontAndButtonsPadOnlyTheSides)
{
    auto* text = add(new View(), "text", 0, 0, 77, 5);
    // The width gains the first two insets, 2 + 3, and the height the last two, 4 + 5.
    text->SetInsets(2, 3, 4, 5);
    text->SetFont(1, 2);
    text->SetValue(Value::fromString("abcd"));
    text->SetFollowFlags(FIT_HEIGHT_TO_FONT);
    text->FitToFont(12);
    EXPECT_EQ(text->Width(), 77) << "only the height follows";
    EXPECT_EQ(text->Height(), FakeContext::kLineHeight + 4 + 5);
    text->SetFollowFlags(FIT_WIDTH_TO_FONT);
    text->FitToFont(12);
    EXPECT_EQ(text->Width(), 4 * FakeContext::kCharWidth + 2 + 3);
    // Unchanged from the earlier fit, since only the width follows now.
    EXPECT_EQ(text->Height(), FakeContext::kLineHeight + 4 + 5);

    auto* b = add(new Button(), "b", 0, 0, 50, 5);
    b->SetFont(1, 2);
    b->SetValue(Value::fromString("ok"));
    b->SetFollowFlags(FIT_WIDTH_TO_FONT | FIT_HEIGHT_TO_FONT);
    b->FitToFont(12);
    // "ok" is 20 wide and the sides add 20 more; the height is the bare line height.
    EXPECT_EQ(b->Width(), 2 * FakeContext::kCharWidth + 20);
    EXPECT_EQ(b->Height(), FakeContext::kLineHeight);
}

// --- menus -------------------------------------------------------------------------------------

TEST_F(Widgets, MenuBandsRunFromTheTop)
{
    auto* menu = add(new Menu(), "m", 0, 0, 100, 48);
    for (const char* l : {"a", "b", "c"}) {
        auto* item = new MenuItem();
        item->SetLabelBytes(l);
        EXPECT_EQ(menu->AddItem(item), 0);
    }
    // An item that is in the menu already is refused.
    EXPECT_EQ(menu->AddItem(menu->ItemAt(0)), -1);
    // Bands are 16 high: item 0 covers y 32 to 48, item 2 covers 0 to 16. 48 is just past the top
    // edge.
    EXPECT_EQ(menu->ItemAtY(47), 0);
    EXPECT_EQ(menu->ItemAtY(0), 2);
    EXPECT_EQ(menu->ItemAtY(48), -1);
    float w, h;
    menu->GetPreferredSize(&w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 48);
}

class Popups : public Widgets {
protected:
    // In root coordinates the button starts at (150, 300), so the tests open its menu with a click
    // at (160, 310).
    void SetUp() override
    {
        Widgets::SetUp();
        holder = add(new View(), "holder", 100, 100, 400, 400);
        button = add(new PopupMenuButton(), "popup", 50, 200, 100, 20, holder);
        fireTo(button);
        for (const char16_t* l : {u"one", u"two", u"three"}) {
            auto* item = new MenuItem();
            item->SetLabel(l);
            button->GetMenu()->AddItem(item);
        }
    }
    View* holder = nullptr;
    PopupMenuButton* button = nullptr;
};

TEST_F(Popups, ChoosingAnEntrySetsTheValueAndClosesThePopup)
{
    click(160, 310);
    Menu* menu = button->GetMenu();
    ASSERT_EQ(vp->Popup(), menu);
    // The open menu becomes a child of the button's parent, so its position is in the holder's
    // coordinates and root coordinates are 100 more.
    EXPECT_EQ(menu->Parent(), holder);
    // Entry 0 lies over the button: the menu's top is at the button's top.
    EXPECT_FLOAT_EQ(menu->Y() + menu->Height(), 200 + 16);
    // The second band from the top, in root coordinates.
    click(160, 100 + menu->Y() + menu->Height() - 24);
    EXPECT_EQ(button->GetValue().AsLong(), 1);
    EXPECT_EQ(vp->Popup(), nullptr);
    click(160, 310);
    EXPECT_EQ(menu->Highlighted(), 1);
    // Entry 1's band ends 32 below the menu's top, so its lower edge is at the button's 200.
    EXPECT_FLOAT_EQ(menu->Y() + menu->Height() - 32, 200) << "the chosen entry opens over the button";
}

TEST_F(Popups, ADeletedButtonClosesItsOpenMenuFirst)
{
    click(160, 310);
    ASSERT_NE(vp->Popup(), nullptr);
    // Detached first, because the tree owns the button while it is a child.
    holder->RemoveChild(button);
    delete button;
    EXPECT_EQ(vp->Popup(), nullptr);
    // The menu was a child of the holder too, so 0 shows that it left along with the button.
    EXPECT_EQ(holder->CountChildren(), 0);
    // Moves over the place where both were, which would touch a deleted view if the viewport still
    // kept one.
    vp->InputMouseMoved(160, 310);
    run();
}

TEST_F(Popups, ATreeDeletedWithAnOpenMenuFreesEachViewOnce)
{
    // Nothing is asserted afterwards: freeing a view twice would show as a crash.
    click(160, 310);
    vp.reset(); // holder owns both the button and its open menu
}

TEST_F(Widgets, ContextMenusCloseThreeHundredMsAfterThePointerLeaves)
{
    auto* top = add(new ContextMenu(), "top", 0, 0, 1024, 768); // the anchor spans the screen
    top->SetEnabled(true);
    auto* sub = new ContextMenu();
    sub->SetName("sub");
    sub->ResizeTo(100, 20);
    ASSERT_EQ(top->AddChild(sub), 0);
    top->MoveTo(100, 500);
    top->Show();
    ASSERT_TRUE(sub->IsVisible());
    EXPECT_FLOAT_EQ(sub->X(), 100);
    // The pointer enters the menu first, so that the next move counts as leaving it.
    vp->InputMouseMoved(150, 510);
    run(2000);
    vp->InputMouseMoved(900, 100);
    run(2000);
    // Leaving at 2000 sets the end to 2000 + 300.
    EXPECT_EQ(top->Deadline(), 2300u);
    run(2299);
    // The deadline is acted on while rendering, so moving the clock is not enough to close the
    // menu.
    vp->Render();
    EXPECT_TRUE(top->IsVisible());
    run(2300);
    vp->Render();
    EXPECT_FALSE(top->IsVisible());
}

TEST_F(Widgets, CtxMenuColumnsGrowBy37PerEntry)
{
    auto* top = add(new CtxMenu(), "ctx", 100, 500, 10, 10);
    for (int i = 0; i < 3; ++i) {
        auto* m = new CtxMenu();
        m->SetValue(Value::fromWString(u"abcde"));
        m->ResizeTo(10, 16);
        ASSERT_EQ(top->AddChild(m), 0);
    }
    top->Show();
    for (CtxMenu* m : top->Submenus())
        EXPECT_FLOAT_EQ(m->Width(), 171);
    EXPECT_TRUE(top->GetDirection() & CtxMenu::RIGHTWARD);
    // From x 1000 a column of 171 would pass the screen's right edge at 1024.
    top->MoveTo(1000, 500);
    top->LayoutCascade();
    EXPECT_TRUE(top->GetDirection() & CtxMenu::LEFTWARD) << "near the right edge the columns open leftward";
    EXPECT_LT(top->Submenus()[0]->X(), 1000 - 171 + 1);
}

// --- tooltips ----------------------------------------------------------------------------------

TEST_F(Widgets, TooltipsShowAfterTheirDelayBesideThePointerAndHideFiveSecondsLater)
{
    const std::string page = "<tooltip width=\"100\" height=\"20\"/>";
    RegisterMemoryFile("tip.uixml", page.data(), int64_t(page.size()));
    // Serves the page from memory. The callbacks are global, so the test puts the stream ones back
    // at its end.
    SetFileCallbacks(MemoryFiles);
    vp->SetTooltipMarkup("tip.uixml");
    vp->SetTooltipDelay(500);
    auto* v = add(new View(), "v", 900, 300, 124, 200);
    v->SetTooltip(u"0123456789");
    vp->InputMouseMoved(1000, 400);
    // The pointer's move is delivered at 5000, and the delay counts from there.
    run(5000);
    View* tip = vp->TooltipView();
    ASSERT_NE(tip, nullptr);
    EXPECT_FLOAT_EQ(tip->Width(), 100);
    // To the right of the pointer at 1000 a tip 100 wide would pass the edge at 1024, so it is
    // placed further left.
    EXPECT_FLOAT_EQ(tip->X(), 920);
    EXPECT_FLOAT_EQ(tip->Y(), 400 - tip->Height() - 30);
    run(5499);
    // The tip appears and goes while drawing, so each time step is followed by a draw. Shown at
    // 5000 + 500, it hides at 5500 + 5000.
    vp->Draw();
    EXPECT_FALSE(tip->IsVisible());
    run(5500);
    vp->Draw();
    EXPECT_TRUE(tip->IsVisible());
    run(10499);
    vp->Draw();
    EXPECT_TRUE(tip->IsVisible());
    run(10500);
    vp->Draw();
    EXPECT_FALSE(tip->IsVisible());
    EXPECT_EQ(vp->TooltipView(), nullptr);
    SetFileCallbacks(StreamFiles);
    UnregisterMemoryFile("tip.uixml");
}

// --- view values, styles and shadows -----------------------------------------------------------

TEST_F(Widgets, SaveValuesKeepsNamedControlsWithAValue)
{
    auto* panel = add(new View(), "panel", 0, 0, 10, 10);
    // A plain view with a name and a value is still left out, as it is not a control.
    panel->SetValue(Value(int32_t(3)));
    add(new Checkbox(), "box", 0, 0, 1, 1, panel)->SetValue(Value(true));
    add(new Button(), "plain", 0, 0, 1, 1, panel); // no value kind
    add(new Checkbox(), "", 0, 0, 1, 1, panel);     // no name
    auto* slider = add(new Slider(), "slider", 0, 0, 1, 1, panel);
    slider->SetValue(Value(0.25f));
    Message out;
    vp->SaveValues(&out);
    uint32_t type;
    int count;
    EXPECT_EQ(out.GetInfo("box", &type, &count), 0);
    EXPECT_EQ(out.GetInfo("panel", &type, &count), TREL_NO_NAME);
    EXPECT_EQ(out.GetInfo("plain", &type, &count), TREL_NO_NAME);
    Value v;
    ASSERT_EQ(out.FindScalar("slider", &v), 0);
    EXPECT_FLOAT_EQ(v.AsFloat(), 0.25f);
    // Changed after saving, so the last check can only pass if the saved value is put back.
    slider->SetValue(Value(0.0f));
    vp->RestoreValues(out);
    EXPECT_FLOAT_EQ(slider->GetValue().AsFloat(), 0.25f);
}

// Reads the image name as a number, so "5" becomes texture 5 and shows up as "Image5" in the
// drawing log. A name that is not a number gives 0.
ImageRef* numbered(ImageRef* out, const char* name, int)
{
    out->texture = atoi(name);
    return out;
}

class Styles : public Widgets {
protected:
    CSSViewDrawer* styled(View* v)
    {
        // The factory is gone when this returns, so the drawer it made has to work without it.
        CSSViewDrawerFactory factory(vp.get(), numbered);
        v->ApplyDrawer(&factory, nullptr);
        return dynamic_cast<CSSViewDrawer*>(v->Drawer());
    }
};

TEST_F(Styles, RecursivePropertiesReachEveryStyledDescendant)
{
    auto* a = add(new View(), "a", 0, 0, 10, 10);
    auto* b = add(new View(), "b", 0, 0, 10, 10, a);
    // Has no drawer, so the recursion has to pass over it.
    add(new View(), "plain", 0, 0, 10, 10, a);
    styled(a);
    styled(b);
    a->SetStyleProperty("uv", "1", true);
    EXPECT_STREQ(dynamic_cast<CSSViewDrawer*>(b->Drawer())->StyleProperty("uv"), "1");
    // Without the flag the property stays on the view itself and does not reach the parent.
    b->SetStyleProperty("uv", "2", false);
    EXPECT_STREQ(dynamic_cast<CSSViewDrawer*>(a->Drawer())->StyleProperty("uv"), "1");
}

struct StyleRow {
    const char* name;
    const char* value;
    // Whether the drawer has something to draw after this one property.
    bool active;
};

void PrintTo(const StyleRow& r, std::ostream* os) { *os << r.name << ": " << r.value; }

class StyleActive : public Styles, public ::testing::WithParamInterface<StyleRow> {};

TEST_P(StyleActive, OnlyImagesAndShadowColoursActivateTheDrawer)
{
    auto* v = add(new View(), "v", 0, 0, 10, 10);
    CSSViewDrawer* d = styled(v);
    d->SetStyleProperty(GetParam().name, GetParam().value);
    EXPECT_EQ(d->Active(), GetParam().active) << GetParam().name;
}

// Image "-1" counts as no image, and a shadow colour counts only with some opacity: 80 at the end
// activates the drawer, 00 does not.
INSTANTIATE_TEST_SUITE_P(Properties, StyleActive,
                         ::testing::Values(StyleRow{"border-color", "#ff0000", false}, StyleRow{"width", "12", false},
                                           StyleRow{"border-left", "3", true}, StyleRow{"background-image", "-1", false},
                                           StyleRow{"shadow-color", "#00000080", true},
                                           StyleRow{"shadow-border-color", "#000000", true},
                                           StyleRow{"shadow-color", "#00000000", false}));

TEST_F(Styles, FontSizesAreRelativeWithASign)
{
    auto* v = add(new View(), "v", 0, 0, 10, 10);
    v->SetLayoutFactors(1, 1, 1, 1);
    CSSViewDrawer* d = styled(v);
    d->SetStyleProperty("font-size", "+2");
    // The sign makes it relative: 2 more than a base of 14. Without a sign the number is the size
    // itself.
    EXPECT_EQ(gc->loads.back(), "sans@16");
    d->SetStyleProperty("font-size", "12");
    EXPECT_EQ(gc->loads.back(), "sans@12");
    d->SetStyleProperty("transparency", "TRANSPARENCY_HUDX");
    // An unknown name gives group 0.
    EXPECT_EQ(v->GetTransparencyGroup(), 0);
    d->SetStyleProperty("transparency", "TRANSPARENCY_VOICE");
    EXPECT_EQ(v->GetTransparencyGroup(), 4);
    // The border width also sets the insets at both sides, and leaves the top alone.
    d->SetStyleProperty("border-width", "4");
    float r, l, t, b;
    v->GetInsets(&r, &l, &t, &b);
    EXPECT_EQ(l, 4);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(t, 0);
}

// Images drawn by the border, as (texture, x1, y1) in order.
std::vector<std::string> images(const FakeContext& gc)
{
    std::vector<std::string> out;
    for (const auto& c : gc.calls)
        if (c.op.rfind("Image", 0) == 0)
            out.push_back(c.op + "@" + std::to_string(int(c.points[0].x)) + "," + std::to_string(int(c.points[0].y)));
    return out;
}

TEST_F(Styles, CornerImagesFillOnlyWhatIsLeft)
{
    auto* v = add(new View(), "v", 0, 0, 100, 50);
    v->SetLayoutFactors(1, 1, 1, 1);
    CSSViewDrawer* d = styled(v);
    d->SetStyleProperty("border-width", "10");
    d->SetStyleProperty("border-height", "10");
    // Sets both top corners, at x 0 and 90 and at y 50 - 10 = 40. The later "border-topleft" takes
    // over the left one only.
    d->SetStyleProperty("border-top-corner", "5");
    gc->calls.clear();
    d->DrawBorder(100, 50);
    EXPECT_EQ(images(*gc), (std::vector<std::string>{"Image5@0,40", "Image5@90,40"}));
    d->SetStyleProperty("border-topleft", "6");
    gc->calls.clear();
    d->DrawBorder(100, 50);
    EXPECT_EQ(images(*gc), (std::vector<std::string>{"Image6@0,40", "Image5@90,40"}));
}

struct ShadowRow {
    const char* name;
    // Where the bubble points, in the parent's coordinates.
    Point point;
    // The outline expected, clockwise from the lower-left corner.
    std::vector<Point> polygon;
};

void PrintTo(const ShadowRow& r, std::ostream* os) { *os << r.name; }

class PointShadow : public Styles, public ::testing::WithParamInterface<ShadowRow> {};

// The parent draws its child's shadow, so the polygon is in the parent's coordinates.
TEST_P(PointShadow, TheBubbleReachesThePoint)
{
    auto* parent = add(new View(), "parent", 0, 0, 500, 500);
    auto* child = add(new View(), "child", 100, 100, 50, 20, parent);
    CSSViewDrawer* d = styled(child);
    d->SetStyleProperty("shadow-type", "point");
    d->SetStyleProperty("shadow-color", "#00000080");
    d->SetShadowX(GetParam().point.x);
    d->SetShadowY(GetParam().point.y);
    gc->calls.clear();
    parent->DrawPointShadow(child);
    ASSERT_EQ(gc->calls.size(), 1u) << "fill only: no outline colour";
    EXPECT_EQ(gc->calls[0].op, "FillPolygon");
    const auto& got = gc->calls[0].points;
    ASSERT_EQ(got.size(), GetParam().polygon.size()) << GetParam().name;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_FLOAT_EQ(got[i].x, GetParam().polygon[i].x) << GetParam().name << " " << i;
        EXPECT_FLOAT_EQ(got[i].y, GetParam().polygon[i].y) << GetParam().name << " " << i;
    }
}

// The child covers 100 to 150 by 100 to 120. Beside one edge, the point is inserted between that
// edge's two corners and gives five points. Diagonally off a corner, it replaces that corner and
// leaves four. Inside, the plain rectangle remains.
INSTANTIATE_TEST_SUITE_P(
    Points, PointShadow,
    ::testing::Values(ShadowRow{"left", {50, 110}, {{100, 100}, {50, 110}, {100, 120}, {150, 120}, {150, 100}}},
                      ShadowRow{"above", {120, 200}, {{100, 100}, {100, 120}, {120, 200}, {150, 120}, {150, 100}}},
                      ShadowRow{"right", {200, 110}, {{100, 100}, {100, 120}, {150, 120}, {200, 110}, {150, 100}}},
                      ShadowRow{"below", {120, 0}, {{100, 100}, {100, 120}, {150, 120}, {150, 100}, {120, 0}}},
                      ShadowRow{"lower left", {0, 0}, {{0, 0}, {100, 120}, {150, 120}, {150, 100}}},
                      ShadowRow{"upper right", {300, 300}, {{100, 100}, {100, 120}, {300, 300}, {150, 100}}},
                      ShadowRow{"inside", {120, 110}, {{100, 100}, {100, 120}, {150, 120}, {150, 100}}}));

TEST_F(Styles, ShadeShadowsAreTheMovedRectangle)
{
    auto* parent = add(new View(), "parent", 0, 0, 500, 500);
    auto* child = add(new View(), "child", 100, 100, 50, 20, parent);
    CSSViewDrawer* d = styled(child);
    d->SetStyleProperty("shadow-type", "shade");
    d->SetStyleProperty("shadow-color", "#000000ff");
    d->SetStyleProperty("shadow-border-color", "#ffffffff");
    // For a shade the two values are an offset, not a position as for a point: (100, 100) moves to
    // (104, 96).
    d->SetShadowX(4);
    d->SetShadowY(-4);
    gc->calls.clear();
    parent->DrawShadeShadow(child);
    EXPECT_EQ(gc->ops(), (std::vector<std::string>{"DrawQuad", "Polyline"}));
    EXPECT_FLOAT_EQ(gc->calls[0].points[0].x, 104);
    EXPECT_FLOAT_EQ(gc->calls[0].points[0].y, 96);
    EXPECT_FLOAT_EQ(gc->calls[0].points[2].x, 154);
    auto* plain = add(new View(), "plain", 0, 0, 10, 10, parent);
    gc->calls.clear();
    parent->DrawShadeShadow(plain);
    EXPECT_TRUE(gc->calls.empty()) << "no style drawer, no shadow";
}

// --- script hooks ------------------------------------------------------------------------------

struct Element : Referenced {
    explicit Element(int k) : kind(k) {}
    // Tells which of the two registered functions made the object.
    int kind;
};

TEST(ScriptHooks, LaterRegistrationsReplaceEarlierOnesAndUnknownNamesMakeNothing)
{
    RegisterScriptClass("mapview", [](const char*, View*, Referenced*) -> Referenced* { return new Element(1); });
    RegisterScriptClass("mapview", [](const char*, View*, Referenced*) -> Referenced* { return new Element(2); });
    View v;
    // Both functions return an `Element`, which the cast below relies on.
    ref_ptr<Referenced> made = CreateScriptClass("mapview", &v, nullptr);
    ASSERT_TRUE(made);
    EXPECT_EQ(static_cast<Element*>(made.get())->kind, 2);
    EXPECT_EQ(CreateScriptClass("nosuch", &v, nullptr), nullptr);
    EXPECT_EQ(CreateScriptClass(nullptr, &v, nullptr), nullptr);
}

TEST(ScriptHooks, ViewScriptsRunWithTheTreesFilePath)
{
    static std::string seen;
    seen.clear();
    View top;
    auto* child = new View();
    top.AddChild(child);
    // Set on the top view only, so the child has to find the path through its ancestors.
    top.SetFilePath("ui/xml/page.uixml");
    LoadViewScripts(child); // nothing installed: nothing runs
    SetViewScriptLoader([](View*, const char* file) { seen = file ? file : "(none)"; });
    LoadViewScripts(child);
    // The loader is global, so it is removed again.
    SetViewScriptLoader(nullptr);
    EXPECT_EQ(seen, "ui/xml/page.uixml");
}

} // namespace

// A view paints its background unless it is the parent's own colour and fully opaque: a
// see-through colour equal to the parent's is laid once more, darkening it as it should.
TEST_F(Widgets, BackgroundEqualToTheParentsIsSkippedOnlyWhenOpaque)
{
    struct Row {
        const char* what;
        float parent[4], child[4];
        bool drawn;
    } rows[] = {
        {"same, opaque", {0.2f, 0.4f, 0.6f, 1}, {0.2f, 0.4f, 0.6f, 1}, false},
        {"same, half", {0.2f, 0.4f, 0.6f, 0.5f}, {0.2f, 0.4f, 0.6f, 0.5f}, true},
        {"other colour", {0.2f, 0.4f, 0.6f, 1}, {0.2f, 0.4f, 0.7f, 1}, true},
        {"transparent", {0.2f, 0.4f, 0.6f, 1}, {0.2f, 0.4f, 0.6f, 0}, false},
    };
    for (const Row& r : rows) {
        auto* parent = new View();
        auto* child = new View();
        parent->ResizeTo(100, 100);
        child->ResizeTo(50, 50);
        parent->SetBackgroundColor(r.parent[0], r.parent[1], r.parent[2], r.parent[3]);
        child->SetBackgroundColor(r.child[0], r.child[1], r.child[2], r.child[3]);
        ASSERT_EQ(parent->AddChild(child), 0);
        ASSERT_EQ(vp->AddChild(parent), 0);
        gc->calls.clear();
        // Drawn directly, without its parent, so the log holds the child's operations alone.
        child->Draw();
        EXPECT_EQ(gc->ops(), r.drawn ? V{"DrawQuad"} : V{}) << r.what;
        if (r.drawn) {
            // The quad carries the child's own opacity, not one blended with the parent's
            // beforehand.
            EXPECT_FLOAT_EQ(gc->calls[0].colour[3], r.child[3]) << r.what;
        }
        // Taken out of the root before deleting, since the root owns its children; the child goes
        // with its parent.
        vp->RemoveChild(parent);
        delete parent;
    }
}
