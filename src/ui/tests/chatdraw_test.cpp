// The chat window drawn by the toolkit's GL context under the display and read back: the page
// loads through the interface, a notice shows in its colour, and closing and reopening the
// window keeps every line and the typed-line history.
// test-libs: trel_ui platform
#include "ui/chat.h"
#include "ui/chat_local.h"
#include "ui/ui_local.h"
#include "ui/uiloc.h"
#include "ui/jsgame.h"

#include "net/vy7client.h"

#include "core/fs.h"
#include "trel/builder.h"
#include "trel/filecallbacks.h"
#include "trel/graphics.h"
#include "trel/listview.h"
#include "trel/tests/gl_env.h"
#include "trel/textcontrol.h"
#include "trel/viewport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using trel_test::kGlHeight;
using trel_test::kGlWidth;

// The page: the history list over the whole window and the typing field with its id.
const char* kPage = R"(<?xml version="1.0" encoding="UTF-8"?>
<view id="chatwindow" x="0" y="0" width="1024" height="768">
  <chat id="chathistory" x="0" y="0" width="1024" height="768"/>
  <chatinput id="chatmsg" x="0" y="0" width="1024" height="20" history="20"/>
  <chaticon id="chaticon1" x="0" y="0" width="16" height="16"/>
</view>
)";

class ChatDrawn : public ::testing::Test {
protected:
    void SetUp() override
    {
        TREL_REQUIRE_GL();
        dir = fs::temp_directory_path() / ("chatdraw_" + std::to_string(::getpid()));
        fs::create_directories(dir / "ui/xml");
        std::ofstream(dir / "ui/xml/chat.uixml") << kPage;
        fsSetMode(0);
        fsSetLooseDataDir(dir.string());
        Trel::SetFileCallbacks(uiHostFiles());
        Trel::SetScreenSize(float(kGlWidth), float(kGlHeight), 100);
        chatRegisterElements();
        Trel::GLGraphicsContext::SetLanguageHook([] { return 6; });
        auto* gc = new Trel::GLGraphicsContext();
        gc->SetFileCallbacks(&Trel::DescriptorFiles);
        vp = std::make_unique<Trel::Viewport>(gc, 0, 0, float(kGlWidth), float(kGlHeight));
        ASSERT_TRUE(vp->SetFont("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 18)) << "fonts-wqy-zenhei is missing";
        uiSetViewportForTest(vp.get());
        chatResetHistoryForTest();
        uiLocClearForTest();
    }
    void TearDown() override
    {
        chatHide(true);
        chatFreeIcons();
        uiSetViewportForTest(nullptr);
        vp.reset();
        Trel::GLGraphicsContext::SetLanguageHook(nullptr);
        fsSetLooseDataDir("");
        fs::remove_all(dir);
        uiLocClearForTest();
    }
    // Pixels of the frame whose colour is (about) the given one, counted over the window.
    int count(bool red, bool green, bool blue)
    {
        trel_test::glFrame();
        vp->Render();
        std::vector<uint8_t> rgba(size_t(kGlWidth) * kGlHeight * 4);
        glFinish();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kGlWidth, kGlHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        shot = rgba;
        int n = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            n += (rgba[i] > 128) == red && (rgba[i + 1] > 128) == green && (rgba[i + 2] > 128) == blue &&
                 (red || green || blue);
        return n;
    }
    // The last frame as a PPM beside the test's binary, for a look by eye.
    void save(const char* name)
    {
        std::ofstream out(name, std::ios::binary);
        out << "P6\n" << kGlWidth << " " << kGlHeight << "\n255\n";
        for (int y = kGlHeight - 1; y >= 0; --y)
            for (int x = 0; x < kGlWidth; ++x)
                out.write(reinterpret_cast<const char*>(&shot[(size_t(y) * kGlWidth + x) * 4]), 3);
    }

    fs::path dir;
    std::unique_ptr<Trel::Viewport> vp;
    std::vector<uint8_t> shot;
};

TEST_F(ChatDrawn, TheNoticeShowsInYellowAndReopeningKeepsEverything)
{
    EXPECT_EQ(chatWPrintf("lost before the window"), -1);
    chatShow();
    ASSERT_NE(chatGetView(), nullptr);
    ASSERT_NE(chatHistoryView(), nullptr);
    ASSERT_NE(chatMessageField(), nullptr);
    EXPECT_EQ(count(true, true, false), 0);

    uiLocSetForTest("loc.host.2", u"Alert");
    uiLocSetForTest("loc.host.40", u"Enemy armour at the bridge {1}");
    const char16_t* texts[6] = {u"now"};
    chatFormatMessage(3, 2, 40, texts);
    const int yellow = count(true, true, false);
    EXPECT_GT(yellow, 60) << "the notice's text in yellow";
    EXPECT_EQ(count(true, true, true), 0) << "nothing white yet";
    save("chat_notice.ppm");

    // Keys with nothing focused: Enter sets the say flag and goes on, F1 clears it and flips
    // slot 0, F3 flips slot 2; both function keys are used up.
    GameClient* client = GameClient::instance();
    uiSetInGameStandIn(false);
    EXPECT_FALSE(chatHandleKey(71));
    EXPECT_TRUE(client->_statedata.chatflagmode);
    EXPECT_TRUE(chatHandleKey(2));
    EXPECT_FALSE(client->_statedata.chatflagmode);
    EXPECT_TRUE(chatSlots()[0].transmit);
    EXPECT_TRUE(chatHandleKey(4));
    EXPECT_TRUE(chatSlots()[2].transmit);
    EXPECT_FALSE(chatHandleKey(91)) << "keypad Enter goes on to the toolkit";
    EXPECT_TRUE(client->_statedata.chatflagmode);
    chatHandleKey(2);
    chatHandleKey(4);

    // With the field focused, F3 only flips slot 2 (the say flag stays); Escape there clears
    // every slot's transmit flag and empties the field, and goes on to the toolkit.
    Trel::TextControl* focused = chatMessageField();
    focused->MakeFocus(true);
    ASSERT_EQ(uiFocusedView(), focused);
    chatSetTransmit(0, true);
    chatSetTransmit(5, true);
    client->SetChatFlagMode(true);
    EXPECT_TRUE(chatHandleKey(4));
    EXPECT_TRUE(chatSlots()[2].transmit);
    EXPECT_TRUE(client->_statedata.chatflagmode);
    focused->SetText(u"half typed");
    EXPECT_FALSE(chatHandleKey(1));
    for (int i = 0; i < CHAT_SLOTS; ++i)
        EXPECT_FALSE(chatSlots()[i].transmit) << i;
    EXPECT_EQ(chatNarrow(focused->GetText(false)), "");
    focused->MakeFocus(false);
    focused->SetText(u"kept");
    EXPECT_FALSE(chatHandleKey(1));
    EXPECT_EQ(chatNarrow(focused->GetText(false)), "kept") << "Escape outside the field leaves it";
    focused->SetText(u"");
    client->SetChatFlagMode(false);

    // A typed line goes into the field's history; the window closes and opens again.
    Trel::TextControl* field = chatMessageField();
    field->SetText(u"hello");
    field->KeyDown(Trel::KEY_RETURN, 0);
    std::vector<std::u16string> typed;
    field->GetHistory(&typed, true);
    ASSERT_NE(std::find(typed.begin(), typed.end(), u"hello"), typed.end());
    const size_t typedCount = typed.size();
    chatHide(true);
    EXPECT_EQ(chatGetView(), nullptr);
    EXPECT_EQ(chatWPrintf("lost while closed"), -1);
    EXPECT_EQ(count(true, true, false), 0);

    chatShow();
    ASSERT_NE(chatGetView(), nullptr);
    ASSERT_NE(chatMessageField(), nullptr);
    ASSERT_EQ(chatHistoryView()->CountRows(), 1);
    EXPECT_EQ(chatNarrow(chatHistory().back().text), "Alert: Enemy armour at the bridge now");
    EXPECT_EQ(count(true, true, false), yellow) << "the same row drawn again";
    typed.clear();
    chatMessageField()->GetHistory(&typed, true);
    ASSERT_EQ(typed.size(), typedCount);
    EXPECT_NE(std::find(typed.begin(), typed.end(), u"hello"), typed.end());
}

// The script's "reloadchat" closes and opens the window again: the lines come back, and a
// hidden window stays hidden.
TEST_F(ChatDrawn, ReloadKeepsTheLinesAndTheHiddenState)
{
    Trel::js::Object* game = jsGameCreate();
    ASSERT_NE(game, nullptr);
    uiState().game = game;
    chatShow();
    ASSERT_NE(chatGetView(), nullptr);
    chatWPrintf("kept");
    for (bool hidden : {false, true}) {
        if (hidden)
            chatHide(false);
        // A half-typed line goes with the closed window.
        chatMessageField()->SetText(u"draft");
        ASSERT_TRUE(game->Evaluate("game.reloadchat()", nullptr)) << hidden;
        ASSERT_NE(chatGetView(), nullptr) << hidden;
        EXPECT_EQ(chatGetView()->IsVisible(), !hidden);
        ASSERT_NE(chatHistoryView(), nullptr);
        EXPECT_EQ(chatHistoryView()->CountRows(), 1);
        ASSERT_NE(chatMessageField(), nullptr);
        EXPECT_EQ(chatNarrow(chatMessageField()->GetText(false)), "") << hidden;
    }
    JS::RootedValue length(Trel::js::Context());
    ASSERT_TRUE(game->Evaluate("game.reloadchat.length", nullptr, &length));
    EXPECT_TRUE(length.isInt32() && length.toInt32() == 0);
    EXPECT_EQ(chatHistory().size(), 1u);
    uiState().game = nullptr;
}

} // namespace
