// Script running from the game side: global and view scopes, named calls with a native
// callback, and the error reporter's text.
#include "ui/jsgame.h"
#include "ui/ui_local.h"

#include "trel/builder.h"
#include "trel/dom.h"
#include "trel/message.h"
#include "trel/viewport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs scripts from the game side and checks what comes back to native code. A script calls
// game.uicallback, which reaches the native callback; that adds one line of text to g_calls for
// the test to compare. The callback is handed over either with uiCallScriptText or beforehand with
// uiSetPendingCallback. The fixture puts a new game object into the shared interface state and
// empties g_calls before each test.
std::vector<std::string> g_calls;

// A line is the argument count followed by each argument as text, with one space before each.
void callback(JSContext*, unsigned argc, JS::Value* argv)
{
    std::string line = std::to_string(argc);
    for (unsigned i = 0; i < argc; ++i) {
        // Rooting keeps the value alive while the conversion to text may allocate.
        JS::RootedValue v(Trel::js::Context(), argv[i]);
        line += " " + std::string(Trel::ToUtf8(Trel::js::ToWideString(v)));
    }
    g_calls.push_back(line);
}

void reporter(JSContext* cx, const char* message, JSErrorReport* report) { uiReportScriptError(cx, message, report); }

class Scripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        game = jsGameCreate();
        ASSERT_NE(game, nullptr);
        uiState().game = game;
        Trel::js::SetErrorReporter(reporter);
        g_calls.clear();
    }
    void TearDown() override { uiState().game = nullptr; }
    Trel::js::Object* game = nullptr;
};

TEST_F(Scripts, NamedCallsReachTheNativeCallback)
{
    uiRunScript("function both(a, b) { game.uicallback(a + b, b); }");
    EXPECT_TRUE(uiCallScriptText("both", callback, 2, "x", nullptr));
    // The null text arrives as an empty string: a + b is "x" and b is "", which leaves the space
    // at the end.
    EXPECT_EQ(g_calls, std::vector<std::string>{"2 x "});
    // More than ten texts are cut to ten.
    uiRunScript("function count() { game.uicallback(arguments.length); }");
    EXPECT_TRUE(uiCallScriptText("count", callback, 12, "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"));
    // One argument was passed back, and its text is 10 although twelve were given.
    EXPECT_EQ(g_calls.back(), "1 10");
    EXPECT_FALSE(uiCallScriptText("nosuchfunction", callback, 0));
}

TEST_F(Scripts, WithoutAGameObjectNothingIsCalled)
{
    uiState().game = nullptr;
    EXPECT_FALSE(uiCallScriptText("both", callback, 0));
    uiRunScript("game.uicallback(1)");
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Scripts, ViewScopeScriptsRunInTheViewsElement)
{
    Trel::View view;
    view.SetName("v");
    // Creating the element ties it to the view, which gives the view's scripts their scope.
    auto* element = new Trel::DOM::ElementDOM(&view, nullptr);
    (void)element;
    uiSetPendingCallback(callback);
    uiRunScript(&view, "game.uicallback(name)");
    uiRunScript(nullptr, "game.uicallback('no view')");
    uiRunScript(&view, "");
    // Only the first script leaves a line. There the bare word name resolves to the view's own
    // name; the null view and the empty text run nothing.
    EXPECT_EQ(g_calls, std::vector<std::string>{"1 v"});
}

TEST_F(Scripts, TheGameObjectNamesItselfAndKeepsItsConstants)
{
    uiSetPendingCallback(callback);
    uiSetInGameStandIn(true);
    // The write to ostype must not stick, so the joined text begins with win and not with other.
    uiRunScript("game.ostype = 'other'; game.uicallback(game.game === game, game.ingame, game.ostype + game.te + game.zoduve)");
    uiSetInGameStandIn(false);
    EXPECT_EQ(g_calls, std::vector<std::string>{"3 true true win00"});
}

TEST_F(Scripts, AnErrorWithoutAFileNamePrintsAnEmptyName)
{
    ::testing::internal::CaptureStderr();
    // The leading newline puts the throw on the script's second line; the expectations leave the
    // line number open.
    uiRunScript("\nthrow new Error('boom');");
    const std::string text = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("CONSOLE: JS ERROR: filename = , line = "), std::string::npos) << text;
    EXPECT_NE(text.find("boom"), std::string::npos) << text;
}

} // namespace
