// The view tree and the root viewport's input, without drawing.
// test-libs: trel_ui
#include "trel/viewport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Trel;

namespace {

// Spells a code as its four letters, highest byte first, as in "MSDN".
std::string whatText(uint32_t w) { return {char(w >> 24), char(w >> 16), char(w >> 8), char(w)}; }

// Points to the log the views write to, or is null for none. SetUp aims it at the fixture's log
// and TearDown clears it; a test that redirects it must set it back before its own vector goes out
// of scope.
std::vector<std::string>* g_log = nullptr;

// Logs "name:WHAT" plus the move state, drag-start flag or key code it carries.
class Rec : public View {
public:
    // Shows itself right away, because a hidden view can't be hit, focused or told about input.
    explicit Rec(const char* name, float x = 0, float y = 0, float w = 0, float h = 0)
    {
        SetName(name);
        MoveTo(x, y);
        ResizeTo(w, h);
        Show();
    }
    void HandleMessage(Message* m, void* data) override
    {
        std::string line = std::string(Name()) + ":" + whatText(m->what);
        int32_t l;
        bool b;
        // Each field is optional and is added only if the message carries it; a find answers 0 on
        // success. A move that enters a view reads "v:MSMV 0", a first drag "v:MSDR start".
        if (m->FindLong("ui/movestate", &l) == 0)
            line += " " + std::to_string(l);
        if (m->FindBool("ui/dragstart", &b) == 0)
            line += b ? " start" : " more";
        if (m->FindLong("ui/keycode", &l) == 0)
            line += " " + std::to_string(l);
        // Building and showing views posts these two codes as well, and leaving them out keeps the
        // expected lists down to the input under test.
        if (g_log && m->what != TypeCode("SHOW") && m->what != TypeCode("HIDE"))
            g_log->push_back(line);
        // The base class still has to act on the message. For a CLOS message that is what deletes
        // the child that asked to close.
        View::HandleMessage(m, data);
    }
    bool MouseMoved(float, float, int32_t) override { return true; }
};

// Gives each test a viewport of 1024 by 768 attached to a loop. Input calls queue messages for the
// views, and run() delivers them and returns what was logged.
class Tree : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log = &log;
        vp = std::make_unique<Viewport>(nullptr, 0, 0, 1024, 768);
        vp->SetName("vp");
        ASSERT_TRUE(loop.AddHandler(vp.get()));
    }
    void TearDown() override
    {
        // The viewport and its children go first, while both the loop and the log they refer to
        // still exist.
        vp.reset();
        g_log = nullptr;
    }
    std::vector<std::string> run()
    {
        // Clearing first limits the result to this one dispatch, so a test can compare step by
        // step.
        log.clear();
        loop.DispatchMessages(++time);
        return log;
    }
    // Checks that the parent accepted the child. From then on the child belongs to the tree, and a
    // test deletes it only after taking it out.
    Rec* add(View* parent, Rec* child)
    {
        EXPECT_EQ(parent->AddChild(child), 0);
        return child;
    }

    std::vector<std::string> log;
    MessageLoop loop;
    std::unique_ptr<Viewport> vp;
    uint32_t time = 0;
};

using V = std::vector<std::string>;

TEST_F(Tree, RootPointsConvertThroughEveryAncestor)
{
    Rec* parent = add(vp.get(), new Rec("p", 100, 0, 200, 200));
    Rec* child = add(parent, new Rec("c", 10, 0, 50, 50));
    // The offsets of both ancestors are taken off: 115 - 100 - 10 = 5. Converting back adds them
    // again.
    float x = 115, y = 7;
    child->ConvertFromRoot(&x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 7);
    child->ConvertToRoot(&x, &y);
    EXPECT_EQ(x, 115);
}

struct HitRow {
    float x, y;
    const char* expected; // name of the hit view, "" for none
};

class HitTest : public Tree, public ::testing::WithParamInterface<HitRow> {};

TEST_P(HitTest, ViewAtFindsTheTopmostClickableView)
{
    Rec* a = add(vp.get(), new Rec("a", 0, 0, 100, 100));
    // "glass" covers 10 to 60 in "a" and takes no clicks. "inner" sits at 5 inside it, so at 15 to
    // 25 in root coordinates. Point 17 hits "inner", and point 50 passes through "glass" to "a".
    Rec* glass = add(a, new Rec("glass", 10, 10, 50, 50));
    glass->SetAcceptsMouseClicks(false);
    add(glass, new Rec("inner", 5, 5, 10, 10));
    // Added last and so on top of "a" at the corner, but hidden, so a point at 5, 5 has to reach
    // "a".
    Rec* hidden = add(vp.get(), new Rec("hidden", 0, 0, 20, 20));
    hidden->Hide();
    View* hit = vp->ViewAt(GetParam().x, GetParam().y, true);
    EXPECT_STREQ(hit ? hit->Name() : "", GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, HitTest,
                         ::testing::Values(HitRow{50, 50, "a"},        // not clickable: falls to the parent
                                           HitRow{17, 17, "inner"},    // children of a glass view still hit
                                           HitRow{99.9f, 5, "a"},      //
                                           HitRow{100, 5, "vp"},       // right edge is outside
                                           HitRow{5, 100, "vp"},       // top edge is outside
                                           HitRow{5, 5, "a"},          // a hidden view hits nothing
                                           HitRow{-1, 5, ""}, HitRow{1024, 5, ""}));

TEST_F(Tree, ViewsAtStopsAtTheFirstWindow)
{
    add(vp.get(), new Rec("behind", 0, 0, 100, 100));
    Rec* win = add(vp.get(), new Rec("win", 0, 0, 100, 100));
    win->SetWindow(true);
    // The window takes no clicks itself, which separates being hit from stopping the search.
    win->SetAcceptsMouseClicks(false);
    std::vector<View*> list;
    // The list holds only the viewport: the search stops at "win", so "behind" is not found, and
    // "win" is left out because it takes no clicks.
    EXPECT_TRUE(vp->ViewsAt(5, 5, list, true));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], vp.get());
    // With true the window answers for its area even though it takes no clicks; with false the
    // search goes through it to "behind".
    EXPECT_EQ(vp->ViewAt(5, 5, true), win);
    EXPECT_EQ(vp->ViewAt(5, 5, false)->Name(), std::string("behind"));
}

TEST_F(Tree, ChildrenStaySortedByLayerStably)
{
    // Views of the same layer keep the order they were added in: both with layer 0 come first,
    // "zeroA" before "zeroB", then layers 1 and 2.
    const int layers[] = {2, 0, 1, 0};
    const char* names[] = {"two", "zeroA", "one", "zeroB"};
    for (int i = 0; i < 4; ++i) {
        auto* v = new Rec(names[i]);
        // The layer is set before adding, since the child is sorted into place by it.
        v->SetLayer(layers[i]);
        add(vp.get(), v);
    }
    const char* order[] = {"zeroA", "zeroB", "one", "two"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(vp->ChildAt(i)->Name(), order[i]);
}

TEST_F(Tree, AddRemoveAndReorderAnswerTheirCodes)
{
    Rec* a = add(vp.get(), new Rec("a"));
    Rec* b = add(vp.get(), new Rec("b"));
    // Never attached to a parent, so it can live on the stack without the tree trying to delete
    // it.
    Rec stranger("s");
    EXPECT_EQ(vp->AddChild(a), -1);
    // The viewport is already the parent of "a"; accepting it as a child would make the tree a
    // circle.
    EXPECT_EQ(a->AddChild(vp.get()), -1);
    EXPECT_EQ(a->AddChild(nullptr), -1);
    EXPECT_EQ(vp->RemoveChild(&stranger), -1);
    EXPECT_EQ(vp->ReorderChild(&stranger, nullptr), -1);
    EXPECT_EQ(vp->ReorderChild(a, &stranger), -1);
    EXPECT_EQ(vp->ReorderChild(a, a), 0);
    // A null second argument moves the view to the end, which leaves "b" first; naming "b" below
    // puts "a" in front of it again.
    EXPECT_EQ(vp->ReorderChild(a, nullptr), 0);
    EXPECT_EQ(vp->ChildAt(0), b);
    EXPECT_EQ(vp->ReorderChild(a, b), 0);
    EXPECT_EQ(vp->ChildAt(0), a);
    EXPECT_EQ(vp->RemoveChild(a), 0);
    EXPECT_EQ(a->Loop(), nullptr);
    // RemoveChild gives the view back to the caller, who now has to delete it.
    delete a;
    EXPECT_EQ(vp->CountChildren(), 1);
}

TEST_F(Tree, FindViewAndFindSibling)
{
    Rec* a = add(vp.get(), new Rec("a"));
    add(a, new Rec("deep"));
    Rec top("top");
    top.AddChild(new Rec("kid"));
    EXPECT_EQ(vp->FindView("deep")->Parent(), a);
    // The search starts at the parent and covers its children, so a view finds itself by name but
    // not the topmost view above it.
    EXPECT_EQ(a->FindSibling("a"), a);
    EXPECT_EQ(a->FindSibling("vp"), nullptr) << "the topmost view itself is never found";
    EXPECT_EQ(top.FindSibling("kid"), nullptr) << "no parent: nothing";
    EXPECT_NE(top.ChildAt(0)->FindSibling("kid"), nullptr);
}

TEST_F(Tree, ResizeMovesAndStretchesFollowingChildren)
{
    Rec* p = add(vp.get(), new Rec("p", 0, 0, 100, 100));
    Rec* both = add(p, new Rec("both", 10, 10, 20, 20));
    both->SetFollowFlags(FOLLOW_LEFT | FOLLOW_RIGHT);
    Rec* right = add(p, new Rec("right", 10, 10, 20, 20));
    right->SetFollowFlags(FOLLOW_RIGHT | FOLLOW_TOP);
    Rec* still = add(p, new Rec("still", 10, 10, 20, 20));
    // The parent grows by 30 and 10. "both" is held at both sides, so its width takes up the 30
    // and becomes 50. "right" keeps its size and moves by 30 and 10, to 40 and 20. "still" has
    // default flags and stays put.
    p->ResizeTo(130, 110);
    EXPECT_EQ(both->Width(), 50);
    EXPECT_EQ(both->X(), 10);
    EXPECT_EQ(right->X(), 40);
    EXPECT_EQ(right->Y(), 20);
    EXPECT_EQ(right->Width(), 20);
    EXPECT_EQ(still->X(), 10);
    EXPECT_EQ(still->Width(), 20);
}

TEST_F(Tree, ResizeToAspectWidensForAWideViewportAndIgnoresAnEmptyOne)
{
    vp->ResizeTo(1280, 768);
    Rec* v = add(vp.get(), new Rec("v", 0, 0, 100, 50));
    v->ResizeToAspect(16);
    EXPECT_FLOAT_EQ(v->Width(), 120);
    // An argument of 99 changes nothing, so the width from the call before must remain.
    v->ResizeToAspect(99);
    EXPECT_FLOAT_EQ(v->Width(), 120);
    // A viewport of zero size gives no usable ratio, so the two calls below must leave the view at
    // 120 by 50.
    vp->ResizeTo(0, 0);
    v->ResizeToAspect(16);
    v->ResizeToAspect(32);
    EXPECT_FLOAT_EQ(v->Width(), 120);
    EXPECT_FLOAT_EQ(v->Height(), 50);
}

TEST_F(Tree, TooltipBackslashNBecomesALineBreak)
{
    Rec v("v");
    // In the source this is a backslash followed by an n, two characters that become a single line
    // break.
    v.SetTooltip(u"a\\nb");
    EXPECT_EQ(std::u16string(v.TooltipText()), u"a\nb");
    // The text is two backslashes and two n's. Only the second backslash pairs up with an n, so
    // the first backslash and the last n stay.
    v.SetTooltip(u"\\\\nn");
    EXPECT_EQ(std::u16string(v.TooltipText()), u"\\\nn");
    EXPECT_TRUE(v.HasTooltip());
}

TEST_F(Tree, CloseTwicePostsOneCloseAndTheParentDeletesTheView)
{
    Rec* p = add(vp.get(), new Rec("p"));
    Rec* c = add(p, new Rec("c"));
    c->Close();
    // The second call must post nothing, since the first message leads the parent to delete the
    // view. After run() the pointer c is no longer valid.
    c->Close();
    EXPECT_EQ(run(), (V{"p:CLOS"}));
    EXPECT_EQ(p->CountChildren(), 0);
}

TEST_F(Tree, HidingAParentHidesEveryDescendantAndTellsOnlyVisibleOnes)
{
    Rec* p = add(vp.get(), new Rec("p"));
    Rec* a = add(p, new Rec("a"));
    Rec* b = add(p, new Rec("b"));
    b->Hide();
    // Delivers what building the tree and hiding "b" left in the queue, so the filter added below
    // sees only the effects of hiding "p".
    run();
    std::vector<std::string> seen;
    g_log = &seen;
    // Notes the name of the target of each HIDE message, because Rec leaves that code out of its
    // log. It consumes the message, so the views never get it.
    struct HideLog : MessageFilter {
        std::vector<std::string>* out;
        explicit HideLog(std::vector<std::string>* o) : MessageFilter(TypeCode("HIDE")), out(o) {}
        bool Filter(Message*, MessageHandler** target, void**) override
        {
            out->push_back((*target)->Name());
            return true;
        }
    };
    std::vector<std::string> hides;
    loop.AddCommonFilter(new HideLog(&hides));
    p->Hide();
    loop.DispatchMessages(++time);
    // Children are told before their parent. "b" was hidden already and gets no second message,
    // though it counts as invisible like the rest.
    EXPECT_EQ(hides, (V{"a", "p"}));
    EXPECT_FALSE(a->IsVisible());
    EXPECT_FALSE(b->IsVisible());
    // The local vector is about to go away, and views destroyed later must not write to it.
    g_log = &log;
}

TEST_F(Tree, FocusNextCyclesThroughVisibleFocusableViewsInTreeOrder)
{
    Rec* a = add(vp.get(), new Rec("a"));
    Rec* hidden = add(vp.get(), new Rec("hidden"));
    // Takes focus itself but sits in a hidden parent, so it must be skipped. Tree order puts "c",
    // the child of "a", straight after "a", so the cycle is a, c, a.
    Rec* b = add(hidden, new Rec("b"));
    Rec* c = add(a, new Rec("c"));
    for (Rec* v : {a, b, c})
        v->SetAcceptsFocus(true);
    hidden->Hide();
    vp->FocusNext();
    EXPECT_EQ(View::FocusedView(), a);
    vp->FocusNext();
    EXPECT_EQ(View::FocusedView(), c);
    vp->FocusNext();
    EXPECT_EQ(View::FocusedView(), a);
    EXPECT_FALSE(c->IsFocused());
}

// --- viewport input -------------------------------------------------------------------------

TEST_F(Tree, PointerMovesEnterStayAndLeave)
{
    Rec* parent = add(vp.get(), new Rec("parent", 0, 0, 100, 100));
    add(parent, new Rec("child", 50, 50, 20, 20));
    // Otherwise the viewport would count as hit wherever no child is, and a press or move on empty
    // space would not answer false.
    vp->SetAcceptsMouseClicks(false);
    EXPECT_TRUE(vp->InputMouseMoved(55, 55));
    // The number is the move state: 0 on entering, 1 while inside, 2 on leaving. At 55, 55 the
    // point lies in both views, since the child covers 50 to 70, and the parent is told first.
    EXPECT_EQ(run(), (V{"parent:MSMV 0", "child:MSMV 0"}));
    EXPECT_TRUE(vp->InputMouseMoved(10, 10));
    EXPECT_EQ(run(), (V{"parent:MSMV 1", "child:MSMV 2"}));
    // Nothing lies under this point, so the answer is false, yet the parent still has to learn
    // that the pointer left it.
    EXPECT_FALSE(vp->InputMouseMoved(2000, 10));
    EXPECT_EQ(run(), (V{"parent:MSMV 2"}));
}

TEST_F(Tree, DragStartIsSetOnTheFirstDragAfterEachPress)
{
    add(vp.get(), new Rec("v", 0, 0, 100, 100));
    vp->SetAcceptsMouseClicks(false);
    EXPECT_TRUE(vp->InputMouseDown(5, 5, 1));
    EXPECT_TRUE(vp->InputMouseDragged(6, 5, 1));
    EXPECT_TRUE(vp->InputMouseDragged(7, 5, 1));
    EXPECT_TRUE(vp->InputMouseUp(7, 5, 1));
    // The release ended the press, so this drag has no view to go to and must post nothing.
    EXPECT_TRUE(vp->InputMouseDragged(8, 5, 1) == false);
    EXPECT_TRUE(vp->InputMouseDown(5, 5, 1));
    EXPECT_TRUE(vp->InputMouseDragged(6, 5, 1));
    V got = run();
    // Move messages are dropped from the comparison, which is only about press, drag and release.
    V drags;
    for (auto& l : got)
        if (l.find("MSMV") == std::string::npos)
            drags.push_back(l);
    // The second press sets the start flag again, so its first drag is marked like that of the
    // first press.
    EXPECT_EQ(drags, (V{"v:MSDN", "v:MSDR start", "v:MSDR more", "v:MSUP", "v:MSDN", "v:MSDR start"}));
}

TEST_F(Tree, APressOnNothingTakesTheFocusAway)
{
    vp->SetAcceptsMouseClicks(false);
    Rec* f = add(vp.get(), new Rec("f", 0, 0, 10, 10));
    f->SetAcceptsFocus(true);
    int gained = 0, lost = 0;
    // The hook captures nothing, so it reaches the counters through static pointers that are set
    // anew to this run's local variables.
    static int* g = nullptr;
    static int* l = nullptr;
    g = &gained;
    l = &lost;
    vp->SetFocusHook([](bool in) { ++*(in ? g : l); });
    EXPECT_TRUE(vp->InputMouseDown(5, 5, 1));
    EXPECT_EQ(View::FocusedView(), f);
    // The point is outside the small view and the viewport takes no clicks, so the press hits
    // nothing. It still drops the focus, and the hook reports that once.
    EXPECT_FALSE(vp->InputMouseDown(500, 500, 1));
    EXPECT_EQ(View::FocusedView(), nullptr);
    EXPECT_EQ(gained, 1);
    EXPECT_EQ(lost, 1);
}

TEST_F(Tree, AClickOnAViewThatTakesNoFocusStillPressesItAndDropsTheOldFocus)
{
    vp->SetAcceptsMouseClicks(false);
    Rec* f = add(vp.get(), new Rec("f", 0, 0, 10, 10));
    f->SetAcceptsFocus(true);
    Rec* plain = add(vp.get(), new Rec("plain", 20, 0, 10, 10));
    f->MakeFocus(true);
    // Pressing and focusing are separate: "plain" becomes the pressed view although it can't take
    // the focus, and "f" loses it all the same.
    EXPECT_TRUE(vp->InputMouseDown(25, 5, 1));
    EXPECT_EQ(vp->PressedView(), plain);
    EXPECT_EQ(View::FocusedView(), nullptr);
}

// A sequence of keys with their direction, true for down, and the messages the focused view must
// get from it.
struct KeyRow {
    std::vector<std::pair<int32_t, bool>> keys; // key, down
    V expected;
};

class Keys : public Tree, public ::testing::WithParamInterface<KeyRow> {};

TEST_P(Keys, KeysReachTheFocusedViewExceptClipboardKeys)
{
    Rec* f = add(vp.get(), new Rec("f", 0, 0, 10, 10));
    f->SetAcceptsFocus(true);
    f->MakeFocus(true);
    for (auto [key, down] : GetParam().keys) {
        // Codes below 256 are also passed as the character they stand for; the other keys have
        // none and pass 0.
        bool taken = down ? vp->InputKeyDown(key, key < 256 ? key : 0) : vp->InputKeyUp(key, 0);
        EXPECT_TRUE(taken);
    }
    EXPECT_EQ(run(), GetParam().expected);
}

// A row leaves out the message of a key that was handled as a clipboard command. After such a
// command the modifiers are cleared without a key release, so the 'v' in the third row arrives as
// plain key 118. In the last row releasing 304 clears it, and 277 goes to the view.
INSTANTIATE_TEST_SUITE_P(
    Rows, Keys,
    ::testing::Values(KeyRow{{{277, true}}, {"f:KEYD 277"}},                                    // Insert alone
                      KeyRow{{{306, true}, {'c', true}}, {"f:KEYD 306"}},                       // copy: nothing posted
                      KeyRow{{{306, true}, {'c', true}, {'v', true}}, {"f:KEYD 306", "f:KEYD 118"}}, // flags cleared
                      KeyRow{{{304, true}, {277, true}}, {"f:KEYD 304"}},                       // Shift+Insert pastes
                      KeyRow{{{305, true}, {277, true}}, {"f:KEYD 305"}},                       // Control+Insert copies
                      KeyRow{{{304, true}, {304, false}, {277, true}}, {"f:KEYD 304", "f:KEYU 304", "f:KEYD 277"}}));

TEST_F(Tree, KeysWithoutFocusAnswerFalseButClipboardKeysAnswerTrue)
{
    EXPECT_FALSE(vp->InputKeyDown('a', 'a'));
    // Nobody has the focus, so the answer is false, but the modifier is still remembered: the 'c'
    // below is taken as a copy command and clears it.
    EXPECT_FALSE(vp->InputKeyDown(306, 0));
    EXPECT_TRUE(vp->InputKeyDown('c', 'c'));
    EXPECT_EQ(vp->Modifiers(), 0u);
}

// A view that leaves the tree is forgotten: a new view at the same address is not pressed.
TEST_F(Tree, ViewsLeavingTheTreeAreForgotten)
{
    vp->SetAcceptsMouseClicks(false);
    Rec* v = add(vp.get(), new Rec("v", 0, 0, 10, 10));
    EXPECT_TRUE(vp->InputMouseDown(5, 5, 1));
    // Puts the view into the hover list as well, so that its removal has to clean up two places.
    vp->InputMouseMoved(5, 5);
    EXPECT_EQ(vp->PressedView(), v);
    EXPECT_EQ(vp->HoverList().size(), 1u);
    EXPECT_EQ(vp->RemoveChild(v), 0);
    EXPECT_EQ(vp->PressedView(), nullptr);
    EXPECT_TRUE(vp->HoverList().empty());
    EXPECT_EQ(vp->AddChild(v), 0); // back in the tree, as a reused address would be
    run();
    // The view is back under the pointer, but its earlier press was forgotten, so the release
    // finds no pressed view and posts nothing.
    EXPECT_FALSE(vp->InputMouseUp(5, 5, 1));
    EXPECT_EQ(run(), V{});
}

TEST_F(Tree, PopupsMoveBetweenOwnersAndCloseOnAnOutsidePress)
{
    vp->SetAcceptsMouseClicks(false);
    Rec* owner = add(vp.get(), new Rec("owner", 0, 0, 500, 500));
    auto* menu = new Rec("menu", 0, 0, 10, 10);
    // Attaches the menu to its owner as a child, which is why its parent is checked next.
    vp->SetPopup(owner, menu);
    EXPECT_EQ(menu->Parent(), owner);
    // The point is inside the owner but outside the 10 by 10 menu. The press closes the popup by
    // detaching it and does not delete it, so the test has to.
    vp->InputMouseDown(100, 100, 1);
    EXPECT_EQ(vp->Popup(), nullptr);
    EXPECT_EQ(menu->Parent(), nullptr);
    delete menu;
}

TEST_F(Tree, QuadCornersRunCounterClockwiseFromTheLowerLeft)
{
    Quad q;
    // Takes a position and a size: corner 2 is the upper right at 1 + 10 and 2 + 20, and corner 3
    // is straight above the start, with x 1 again.
    q.Set(1, 2, 10, 20);
    EXPECT_EQ(q.corner[2].x, 11);
    EXPECT_EQ(q.corner[2].y, 22);
    EXPECT_EQ(q.corner[3].x, 1);
    // Takes two opposite corners and no size, so corner 1, the lower right, combines x 7 of the
    // second with y 6 of the first.
    q.SetCorners(5, 6, 7, 8);
    EXPECT_EQ(q.corner[1].x, 7);
    EXPECT_EQ(q.corner[1].y, 6);
}

TEST_F(Tree, ContainsPointTakesTheTopAndLeftEdgesOnly)
{
    // Covers x from 10 up to but not including 40 and y from 20 up to but not including 60, so two
    // views side by side never both claim the shared edge.
    Rec* v = add(vp.get(), new Rec("v", 10, 20, 30, 40));
    EXPECT_TRUE(v->ContainsPoint(10, 20));
    EXPECT_TRUE(v->ContainsPoint(39.9f, 59.9f));
    EXPECT_FALSE(v->ContainsPoint(40, 30));
    EXPECT_FALSE(v->ContainsPoint(20, 60));
    EXPECT_FALSE(v->ContainsPoint(9.9f, 30));
    EXPECT_FALSE(v->ContainsPoint(20, 19.9f));
}

} // namespace
