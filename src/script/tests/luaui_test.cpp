// The package ui: views' frames, edges, colours and tree as scripts see them, values that
// outlive their view, the chat radio, game events and texts that stay texts.
#include "script_fixture.h"

#include "net/netjournal.h"
#include "script/luaui.h"
#include "ui/uidespawn.h"
#include "ui/uiloc.h"

#include <tolua++.h>

namespace {

// The fixture owns one view with a known frame and lends it to scripts by name. Tests change it
// from the script and check it natively, or the other way round.
class LuaUi : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        netJournalClear();
        L = machine();
        ASSERT_EQ(run(L, "game.LoadLib('ui')"), "");
        root_ = std::make_unique<Trel::View>();
        root_->SetFrameDirect(10, 20, 100, 50);
    }
    void TearDown() override
    {
        // The view is destroyed while the machine is still there, so that the script's values of
        // it can be made invalid.
        root_.reset();
        if (L_) {
            luaStop(L_);
            L_ = nullptr;
        }
        ScriptTest::TearDown();
    }
    // Hands the view to the script as the global of that name, as the package's look-ups do.
    void give(const char* name, Trel::View* view)
    {
        // luaUiHand has to see the pointer first. Without that step a script's value would not be
        // cleared when its view is destroyed.
        tolua_pushusertype(L, luaUiHand(view), "trel::View");
        lua_setglobal(L, name);
    }
    // Answers with the result as text or, on failure, with the error message.
    std::string value(const std::string& expression)
    {
        const std::string error = run(L, "result = tostring(" + expression + ")");
        return error.empty() ? global(L, "result") : error;
    }
    lua_State* L = nullptr;
    std::unique_ptr<Trel::View> root_;
};

TEST_F(LuaUi, EdgeSettersChangeTheFrameAndNeverLeaveANegativeSize)
{
    // The start frame spans 10 to 110 across and 20 to 70 upwards, with y at the bottom.
    // SetLeft(30) keeps the right edge, so the width is 110 - 30 = 80. SetLeft(200) passes that
    // edge: the view moves to 200 with width 0. The rows with .5 show that sizes below one are
    // kept.
    const struct {
        const char* call;
        float x, y, width, height;
    } rows[] = {
        {"v:SetLeft(30)", 30, 20, 80, 50},  {"v:SetLeft(200)", 200, 20, 0, 50},  {"v:SetLeft(-10)", -10, 20, 120, 50},
        {"v:SetRight(50)", 10, 20, 40, 50}, {"v:SetRight(5)", 5, 20, 0, 50},     {"v:SetBottom(30)", 10, 30, 100, 40},
        {"v:SetBottom(90)", 10, 90, 100, 0}, {"v:SetTop(60)", 10, 20, 100, 40}, {"v:SetTop(0)", 10, 0, 100, 0},
        {"v:SetRight(10.5)", 10, 20, 0.5, 50}, {"v:SetBottom(69.5)", 10, 69.5, 100, 0.5},
        {"v:SetTop(20.5)", 10, 20, 100, 0.5},  {"v:SetLeft(109.5)", 109.5, 20, 0.5, 50},
    };
    for (const auto& row : rows) {
        // Each row starts from the same frame, otherwise one setter's result would be the next
        // one's start.
        root_->SetFrameDirect(10, 20, 100, 50);
        give("v", root_.get());
        ASSERT_EQ(run(L, row.call), "") << row.call;
        EXPECT_FLOAT_EQ(root_->X(), row.x) << row.call;
        EXPECT_FLOAT_EQ(root_->Y(), row.y) << row.call;
        EXPECT_FLOAT_EQ(root_->Width(), row.width) << row.call;
        EXPECT_FLOAT_EQ(root_->Height(), row.height) << row.call;
    }
    root_->SetFrameDirect(10, 20, 100, 50);
    EXPECT_EQ(value("v:Left() .. ',' .. v:Right() .. ',' .. v:Bottom() .. ',' .. v:Top()"), "10,110,20,70");
    EXPECT_EQ(value("v:X() .. ',' .. v:Y() .. ',' .. v:Width() .. ',' .. v:Height()"), "10,20,100,50");
    // The moves run in order, first to (300, 200) and then by (1, 2).
    ASSERT_EQ(run(L, "v:MoveTo(300, 200) v:MoveBy(1, 2)"), "");
    EXPECT_FLOAT_EQ(root_->X(), 301);
    EXPECT_FLOAT_EQ(root_->Y(), 202);
}

TEST_F(LuaUi, ColoursDefaultToOpaqueAndFlagsAreStored)
{
    give("v", root_.get());
    // Without a fourth number the alpha becomes 1, while the border keeps its 0.5. These values
    // are exact as floats, so plain equality works below.
    ASSERT_EQ(run(L, "v:SetBackgroundColor(1, 0, 0) v:SetBorderColor(0, 1, 0, 0.5) v:SetTextColor(0, 0, 1)"), "");
    float r, g, b, a;
    root_->GetBackgroundColor(&r, &g, &b, &a);
    EXPECT_EQ(std::vector<float>({r, g, b, a}), std::vector<float>({1, 0, 0, 1}));
    root_->GetBorderColor(&r, &g, &b, &a);
    EXPECT_EQ(std::vector<float>({r, g, b, a}), std::vector<float>({0, 1, 0, 0.5f}));
    root_->GetTextColor(&r, &g, &b, &a);
    EXPECT_EQ(std::vector<float>({r, g, b, a}), std::vector<float>({0, 0, 1, 1}));
    ASSERT_EQ(run(L, "v:SetEnable(false)"), "");
    EXPECT_FALSE(root_->IsEnabled());
    EXPECT_EQ(value("v:Enabled()"), "false");
    EXPECT_EQ(run(L, "v:SetBackgroundColor('red', 0, 0)").rfind("test:1: error in function 'SetBackgroundColor'.", 0), 0u);
    EXPECT_EQ(run(L, "ui.trel.View.Close(nil)"), "test:1: invalid 'self' in function 'Close'");
}

TEST_F(LuaUi, TheTreeAnswersChildrenParentsAndNames)
{
    give("v", root_.get());
    EXPECT_EQ(value("v:ChildAt(0)"), "nil") << "no children";
    // The new views are handed to a parent at once. The parent then frees them, so the test does
    // not delete them.
    auto* a = new Trel::View;
    auto* b = new Trel::View;
    auto* inner = new Trel::View;
    root_->AddChild(a);
    root_->AddChild(b);
    b->AddChild(inner);
    // Children are counted from 0, so with two of them -1 and 2 lie just outside. Both give nil,
    // not an error.
    EXPECT_EQ(value("v:ChildAt(-1)"), "nil");
    EXPECT_EQ(value("v:ChildAt(2)"), "nil");
    EXPECT_EQ(value("v:Parent()"), "nil");
    ASSERT_EQ(run(L, "c = v:ChildAt(1) d = c:ChildAt(0) p = d:Parent()"), "");
    // c was reached from above and p from below. The two values must compare equal, or scripts
    // could not recognise a view they already hold.
    EXPECT_EQ(value("p == c"), "true");
    EXPECT_EQ(value("v:ChildAt(0) ~= c"), "true");
    EXPECT_EQ(value("v:FindSibling('x')"), "nil") << "a view without a parent";
}

TEST_F(LuaUi, AValueKeptPastItsViewRaisesInsteadOfReadingFreedMemory)
{
    // No smart pointer here, since the script's Close() is what destroys this view.
    auto* doomed = new Trel::View;
    give("v", doomed);
    EXPECT_EQ(value("v:Width()"), "0");
    ASSERT_EQ(run(L, "v:Close()"), "") << "a view without a parent goes at once";
    EXPECT_EQ(run(L, "return v:Width()"), "test:1: invalid 'self' in function 'Width'");
    auto* child = new Trel::View;
    root_->AddChild(child);
    give("c", child);
    // Destroying the root takes the child with it. The script's value of the child must become
    // invalid too, although nobody closed it directly.
    root_.reset();
    EXPECT_EQ(run(L, "c:SetLeft(1)"), "test:1: invalid 'self' in function 'SetLeft'") << "freed with its parent";
}

TEST_F(LuaUi, RadioSlotsOutsideZeroToFiveAreIgnored)
{
    EXPECT_EQ(value("ui.uiChatGetRadio(6)"), "0");
    EXPECT_EQ(value("ui.uiChatGetRadio(-1)"), "0");
    // Setting a slot out of range raises nothing and stores nothing. Reading it then still gives
    // 0, the value of NO_CHANNEL.
    ASSERT_EQ(run(L, "ui.uiChatSetRadio(6, ui.SQUAD_CHANNEL)"), "");
    EXPECT_EQ(value("ui.uiChatGetRadio(6)"), "0");
    EXPECT_EQ(value("ui.MAX_CHANNEL_TYPES .. ',' .. ui.SIDE_OPS_CHANNEL .. ',' .. ui.NO_CHANNEL"), "14,13,0");
}

TEST_F(LuaUi, TextsReachTheInterfaceAsTextsNeverAsFormatsOrCode)
{
    // The text holds a percent sign, a quote and a closing bracket, so it would come out changed
    // or cut if it were used as a format or pasted into code. The journal must show it character
    // for character.
    EXPECT_EQ(value("ui.uiGameEvent(5, \"100% ') os.exit() --\")"), "5");
    EXPECT_EQ(netJournalCount("uiGameEventValues 5 100% ') os.exit() --"), 1) << ::testing::PrintToString(netJournalLines());
    // Called to take away what was printed so far, so that the next comparison sees the chat line
    // alone.
    lines();
    ASSERT_EQ(run(L, "ui.uiChatPrintLine('50% %s %n done')"), "");
    EXPECT_EQ(lines(), std::vector<std::string>({"50% %s %n done"}));
    // The answer is the length of the printed text: 9 characters of prefix and 4 for "%d%%",
    // together 13. Treated as a format, the text would have another length.
    EXPECT_EQ(value("ui.uiConsoleprintf('%d%%')"), std::to_string(std::string("CONSOLE: %d%%").size()));
    uiLocSetForTest("lesson.title", u"First steps");
    // uiLocString2 gives an ordinary Lua string, whereas uiLocString gives a userdata that holds
    // the wide text.
    EXPECT_EQ(value("ui.uiLocString2('lesson.title')"), "First steps");
    EXPECT_EQ(value("ui.uiHasLocString('lesson.title')"), "true");
    EXPECT_EQ(value("type(ui.uiLocString('lesson.title'))"), "userdata");
    EXPECT_EQ(run(L, "ui.uiLocString({})").rfind("test:1: error in function 'uiLocString'.", 0), 0u);
    EXPECT_EQ(run(L, "ui.uiLocString()").rfind("test:1: error in function 'uiLocString'.", 0), 0u);
    // The texts set for a test are shared state, so they are removed before the next one.
    uiLocClearForTest();
}

TEST_F(LuaUi, TheCursorShowsForNonZero)
{
    // The state is kept as 0 or 1, so 2 reads back as 1.
    ASSERT_EQ(run(L, "ui.uiSetCursor(2)"), "");
    EXPECT_EQ(uiGetCursor(), 1);
    ASSERT_EQ(run(L, "ui.uiSetCursor(0)"), "");
    EXPECT_EQ(uiGetCursor(), 0);
}

TEST_F(LuaUi, DespawnInfoStoresItsCountAndFlag)
{
    // A negative delay is raised to 0, and the flag counts as true when it is left out. The second
    // call passes both and gets them back unchanged.
    ASSERT_EQ(run(L, "ui.uiSetDespawnInfo('offline', -3)"), "");
    EXPECT_EQ(uiDespawnPage(), "offline");
    EXPECT_EQ(uiDespawnDelay(), 0);
    EXPECT_TRUE(uiDespawnFlag());
    ASSERT_EQ(run(L, "ui.uiSetDespawnInfo('scenarios/scenario', 4, false)"), "");
    EXPECT_EQ(uiDespawnDelay(), 4);
    EXPECT_FALSE(uiDespawnFlag());
}

TEST_F(LuaUi, TheLocalisedTextKeptAcrossAnotherCallLeavesItsTypeIntact)
{
    uiLocSetForTest("lesson.title", u"First steps");
    // The second call meets the first value still alive.
    ASSERT_EQ(run(L, "kept = ui.uiLocString('lesson.title') collectgarbage() again = ui.uiLocString('k')"), "");
    // Fetches the table registered for this type, in which values of the type find their methods.
    luaL_getmetatable(L, "const std::wstring");
    ASSERT_TRUE(lua_istable(L, -1));
    // lua_getmetatable returns 0 and pushes nothing when there is no metatable. Settling the stack
    // to 0 afterwards works in either case.
    EXPECT_EQ(lua_getmetatable(L, -1), 0) << "the type's table got a metatable of its own";
    lua_settop(L, 0);
    // The first collection runs with both values alive and the second after they are dropped. The
    // checks below make sure that the type still works and keeps its name once its values have
    // been collected.
    ASSERT_EQ(run(L, "collectgarbage() kept = nil again = nil collectgarbage()"), "");
    EXPECT_EQ(value("type(ui.uiLocString('lesson.title'))"), "userdata");
    EXPECT_EQ(value("tolua.type(ui.uiLocString('lesson.title'))"), "const std::wstring");
    uiLocClearForTest();
}

} // namespace
