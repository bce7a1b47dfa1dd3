// test-libs: trel_ui
// Start-up failures: they need a process whose bridge was never started.
#include "trel/js_local.h"
#include "trel/tests/js_test_natives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace trel_test;

namespace {

std::vector<std::string> g_logs;

void captureLog(const char* text)
{
    g_logs.push_back(text);
}

TEST(BridgeStartUp, FailedContextLeavesNothingAndObjectsBeforeAGlobalFail)
{
    if (tjs::Context())
        GTEST_SKIP() << "needs a process whose bridge was never started (ctest runs each test alone)";
    tjs::SetLogCallback(captureLog);
    tjs::testing::FailNextContext();
    EXPECT_EQ(tjs::Init(), -1);
    EXPECT_EQ(tjs::Context(), nullptr);
    EXPECT_EQ(tjs::GetGlobalObject(), nullptr);
    EXPECT_TRUE(tjs::ToJSString(u"x").isNull());
    EXPECT_EQ(std::u16string(tjs::ToWideString(JS::NullHandleValue)), u"");

    // Without a context every object takes the failure path.
    auto* early = new Widget();
    EXPECT_EQ(early->ScriptObject(), nullptr);
    ASSERT_EQ(g_logs.size(), 1u);
    EXPECT_EQ(g_logs[0], "JS_NewObject failure: widget.add.number\n");
    early->unref();

    ASSERT_EQ(tjs::Init(), 0);
    ASSERT_NE(tjs::Context(), nullptr);
    EXPECT_EQ(tjs::Init(), 0); // once per process
    // No realm yet, so no zone for strings.
    EXPECT_TRUE(tjs::ToJSString(u"x").isNull());
    EXPECT_TRUE(tjs::InternString("axis").isNull());

    // A context but no global yet: ordinary objects still can't be made.
    auto* beforeGlobal = new Widget();
    EXPECT_EQ(beforeGlobal->ScriptObject(), nullptr);
    EXPECT_EQ(g_logs.back(), "JS_NewObject failure: widget.add.number\n");
    beforeGlobal->unref();
    auto* list = new tjs::Array();
    EXPECT_EQ(list->ScriptObject(), nullptr);
    EXPECT_EQ(g_logs.back(), "JS_NewObject failure: Array.?.?\n");
    list->unref();

    Game* game = StartBridge();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(tjs::GetGlobalObject(), game);
    auto* made = new Widget();
    EXPECT_NE(made->ScriptObject(), nullptr);
    made->unref(); // never reached a script: its script object is simply collected
    EXPECT_EQ(g_logs.size(), 3u);
    tjs::CollectGarbage(true);
    EXPECT_EQ(tjs::LiveObjectCount(), 1); // the global
    tjs::SetLogCallback(nullptr);
}

} // namespace
