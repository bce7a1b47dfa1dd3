// Composed text from the system's text-editing events, through the game window's procedure
// and the input-method client, into a focused text field; the sample "ime" page loaded by the
// client, drawn over the field and read back.
// test-libs: trel_ui platform PkgConfig::SDL2
#include "ui/uiime.h"
#include "ui/jsgame.h"
#include "ui/ui_local.h"

#include "app/ddp.h"
#include "app/ddp_local.h"
#include "core/fs.h"
#include "input/ime.h"
#include "platform/plat_window.h"
#include "trel/builder.h"
#include "trel/dom.h"
#include "trel/drawer.h"
#include "trel/filecallbacks.h"
#include "trel/graphics.h"
#include "trel/tests/gl_env.h"
#include "trel/textcontrol.h"
#include "trel/viewport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using trel_test::kGlHeight;
using trel_test::kGlWidth;

// An input method with a candidate list and a reading, for the page's own panels.
class ListingBackend : public IMEBackend {
public:
    bool attach(PlatWindow*) override { return true; }
    void detach() override {}
    uint64_t keyboardLayout() override { return 0xE0010411; }
    void activateLayout(uint64_t) override {}
    bool layoutHasIme(uint64_t) override { return true; }
    std::u16string imeDescription(uint64_t) override { return u"IME"; }
    bool layoutDisplayName(uint64_t, std::u16string*) override { return false; }
    // Only the reading has text; any other kind comes back empty. The composition posted in the
    // second test therefore brings a reading and no composed string.
    std::u16string compositionString(uint32_t kind) override
    {
        return kind == PLAT_GCS_COMPREADSTR ? u"\u306B" : std::u16string();
    }
    int cursorPos() override { return 0; }
    bool candidateList(ImeCandidateList* out) override
    {
        // The entries run from "wa" to "ww" and are appended, so the list has to arrive empty for
        // count to match its length. The page from 9 with 9 entries covers "wj" to "wr", and
        // selection 11, "wl", is its row 11 - 9 = 2, counted from zero.
        for (int i = 0; i < 23; ++i)
            out->entries.push_back(u"w" + std::u16string(1, char16_t(u'a' + i)));
        out->count = 23;
        out->selection = 11;
        out->pageStart = 9;
        out->pageSize = 9;
        return true;
    }
    bool setOpenStatus(bool) override { return true; }
    bool openStatus() override { return true; }
    uint32_t conversionMode() override { return 0; }
    void toggle() override {}
    uint32_t virtualKey() override { return IME_VK_PROCESSKEY; }
};

// Puts a text field, the input-method client and a hidden game window together around one
// viewport. Much of what SetUp installs is process-wide (hooks, drawer factory, file directory,
// the interface's game object), so whatever is added there needs its counterpart in TearDown.
class ImeView : public ::testing::Test {
protected:
    void SetUp() override
    {
        TREL_REQUIRE_GL();
        fsSetMode(0);
        fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/ui");
        Trel::SetFileCallbacks(uiHostFiles());
        Trel::DOM::InstallViewScriptLoader();
        Trel::SetScreenSize(float(kGlWidth), float(kGlHeight), 100);
        game = jsGameCreate();
        ASSERT_NE(game, nullptr);
        uiState().game = game;
        Trel::GLGraphicsContext::SetLanguageHook([] { return 6; });
        auto* gc = new Trel::GLGraphicsContext();
        gc->SetFileCallbacks(&Trel::DescriptorFiles);
        vp = std::make_unique<Trel::Viewport>(gc, 0, 0, float(kGlWidth), float(kGlHeight));
        // The tests count the pixels of Japanese glyphs, so a machine without this font stops here
        // with a clear message and not later at an unexplained pixel count.
        ASSERT_TRUE(vp->SetFont("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 18)) << "fonts-wqy-zenhei is missing";
        // The tests only call MakeFocus on the field. The input-method view comes and goes because
        // focus changes in this viewport are passed to the client's callback.
        vp->SetFocusHook(uiFocusCallback);
        uiSetViewportForTest(vp.get());
        drawers = std::make_unique<Trel::CSSViewDrawerFactory>(vp.get(), nullptr);
        // The factory in force before the test is remembered here, since TearDown has to put it
        // back before the new one is freed.
        keptDrawers = Trel::GetDrawerFactory();
        Trel::SetDrawerFactory(drawers.get());
        uiImeInstallUpdateHook();

        field = new Trel::TextControl();
        field->SetName("field");
        field->MoveTo(10, 4);
        field->ResizeTo(300, 22);
        field->SetTextColor(1, 1, 1, 1);
        vp->AddChild(field);
        field->Show();

        // The game window: its procedure hands what it does not handle to the client.
        ddpResetForTest();
        window = platWindowCreate("ime game window", 0, 0, 64, 64, PLAT_WINDOW_HIDDEN, ddpWndProc);
        ASSERT_EQ(ddpGetWindow(), window);
        // The platform layer's handle does not give SDL's window id, which the synthetic events
        // must carry. The ids are searched for the window's title, so the title here and in
        // platWindowCreate must stay the same. An id without a window gives null and is passed
        // over.
        SDL_Window* sdl = nullptr;
        for (Uint32 id = 1; id < 256 && !sdl; ++id)
            if (SDL_Window* s = SDL_GetWindowFromID(id); s && strcmp(SDL_GetWindowTitle(s), "ime game window") == 0)
                sdl = s;
        ASSERT_NE(sdl, nullptr);
        windowId = SDL_GetWindowID(sdl);
        // Made without a backend argument, so this is the default client, driven by SDL's text
        // events. The candidate test replaces it with one over ListingBackend.
        imeCreate();
        imeGetInstance()->Initialize();
    }
    void TearDown() override
    {
        imeDestroy();
        // GoogleTest runs TearDown even when an assertion has ended SetUp early, so the window may
        // not exist yet.
        if (window)
            platWindowDestroy(window);
        // Pumped once more after the window is destroyed, so that messages still queued are used
        // up before the state is reset for the next test.
        ddpPumpMessages();
        ddpResetForTest();
        Trel::IMEControl::SetUpdateHook(nullptr);
        Trel::SetViewScriptLoader(nullptr);
        // The interface's pointer to the viewport is cleared first, as the next line destroys the
        // object it points to.
        uiSetViewportForTest(nullptr);
        vp.reset();
        // The order matters: the viewport is gone by now, and the global factory is switched back
        // before drawers is freed, so it is never left pointing to a destroyed object.
        Trel::SetDrawerFactory(keptDrawers);
        drawers.reset();
        Trel::GLGraphicsContext::SetLanguageHook(nullptr);
        uiState().game = nullptr;
        fsSetLooseDataDir("");
        // Text input stays on, as the video system starts it.
        SDL_StartTextInput();
    }
    // Queues what an input method reports while composing; nothing happens until ddpPumpMessages
    // runs. The start is counted in characters and not in bytes: three kanji take 9 bytes but put
    // the cursor at 3. An empty text ends the composition. SDL's text array is small and snprintf
    // cuts what does not fit, so keep the strings short.
    void editing(const char* utf8, int start)
    {
        SDL_Event e{};
        e.type = SDL_TEXTEDITING;
        e.edit.windowID = windowId;
        e.edit.start = start;
        snprintf(e.edit.text, sizeof e.edit.text, "%s", utf8);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    void input(const char* utf8)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = windowId;
        snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    // Draws the interface and counts the pixels of a colour (trel_test's three-bit colours)
    // inside a rectangle.
    int count(int colour, int x0, int y0, int x1, int y1)
    {
        trel_test::glFrame();
        vp->Render();
        std::vector<uint8_t> rgba(size_t(kGlWidth) * kGlHeight * 4);
        glFinish();
        // No buffer swap has happened since Render, so the picture is still in the back buffer.
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kGlWidth, kGlHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // OpenGL returns the bottom row first and y is used unflipped, so the rectangles
                // passed in count from the bottom edge of the window.
                const uint8_t* p = &rgba[(size_t(y) * kGlWidth + x) * 4];
                // Red adds 1, green 2 and blue 4, each when above 128. Pure yellow gives 1 + 2 =
                // 3, while a faint glyph edge of (100, 100, 100) gives 0 and counts as black.
                n += ((p[0] > 128 ? 1 : 0) | (p[1] > 128 ? 2 : 0) | (p[2] > 128 ? 4 : 0)) == colour;
            }
        return n;
    }
    // The rectangle is the field's own: from (10, 4), 300 wide and 22 high, to (310, 26). Moving
    // the field in SetUp means changing it here and in fieldBlue.
    int fieldWhite() { return count(trel_test::WHITE, 10, 4, 310, 26); }
    int fieldBlue() { return count(trel_test::BLUE, 10, 4, 310, 26); }
    // Starts at 26, the field's upper edge, so that nothing drawn inside the field is counted.
    int panelYellow() { return count(trel_test::YELLOW, 0, 26, kGlWidth, kGlHeight); }

    Trel::js::Object* game = nullptr;
    std::unique_ptr<Trel::Viewport> vp;
    std::unique_ptr<Trel::CSSViewDrawerFactory> drawers;
    Trel::ViewDrawerFactory* keptDrawers = nullptr;
    Trel::TextControl* field = nullptr;
    PlatWindow* window = nullptr;
    Uint32 windowId = 0;
};

TEST_F(ImeView, ComposedTextReachesTheFieldWholeAndTheViewShowsOverIt)
{
    EXPECT_EQ(panelYellow(), 0) << "nothing over the field before it has the focus";
    field->MakeFocus(true);
    // The cast gives null both when no page was loaded and when the page's root is not an
    // input-method control.
    auto* ime = dynamic_cast<Trel::IMEControl*>(vp->FindView("ime"));
    ASSERT_NE(ime, nullptr) << "the client loads the sample page";
    EXPECT_TRUE(ime->IsVisible());
    EXPECT_EQ(ime->Target(), field);
    Trel::View* description = ime->FindView("description");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->GetValue().ToWideString(), std::u16string(u"A")) << "the page's Update ran";
    // Clicks go through the view to what lies under it: the field keeps the focus.
    EXPECT_TRUE(vp->InputMouseDown(100, 12, 0));
    vp->InputMouseUp(100, 12, 0);
    EXPECT_TRUE(field->IsFocused());
    EXPECT_EQ(imeGetInstance()->FocusedTextView(), field);
    // The white pixels of the empty field are kept as a baseline, which the committed glyphs must
    // exceed by more than 60.
    const int blank = fieldWhite();
    EXPECT_LT(blank, 40) << "the caret only";
    EXPECT_GT(panelYellow(), 10) << "the indicator's letter over the field";
    // Climbs from the view hit at the indicator's place through all its parents, so a hit on a
    // child of the page would be noticed too.
    for (Trel::View* v = vp->ViewAt(20, 36, true); v; v = v->Parent())
        EXPECT_NE(v, ime) << "nor does the drawn indicator take one";

    // 日本語 being composed, the cursor at its end: provisional text in the field.
    editing("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 3);
    ddpPumpMessages();
    EXPECT_EQ(ime->Composition(), u"\u65E5\u672C\u8A9E");
    EXPECT_EQ(ime->CursorPos(), 3);
    EXPECT_EQ(std::string(field->GetTextUtf8(false)), "日本語");
    // The caret stands at the start of the provisional text and the anchor at its end, 3 - 0 = 3,
    // so text entered next replaces it.
    EXPECT_EQ(field->GetAnchor() - field->GetCaret(), 3) << "the provisional text is selected";
    EXPECT_GT(fieldBlue(), 300) << "the provisional text drawn selected";

    // Committed: the text input, then the emptied composition.
    input("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    // Both events are queued before one pump. The input has to replace the provisional text, and
    // the emptied composition after it must neither remove the result nor add it again.
    editing("", 0);
    ddpPumpMessages();
    EXPECT_EQ(std::string(field->GetTextUtf8(false)), "日本語") << "whole, once";
    EXPECT_EQ(field->GetCaret(), 3);
    EXPECT_FALSE(field->HasSelection());
    EXPECT_FALSE(imeGetInstance()->Composing());
    EXPECT_TRUE(ime->Composition().empty());
    EXPECT_GT(fieldWhite(), blank + 60) << "three glyphs drawn in the field";

    // A second composition given up leaves the committed text as it was.
    editing("\xE3\x81\x8B", 1);
    ddpPumpMessages();
    EXPECT_EQ(std::string(field->GetTextUtf8(false)), "日本語か");
    // No text input comes before the emptied composition this time, which is what makes it given
    // up and not committed.
    editing("", 0);
    ddpPumpMessages();
    EXPECT_EQ(std::string(field->GetTextUtf8(false)), "日本語");

    field->MakeFocus(false);
    EXPECT_FALSE(ime->IsVisible());
    EXPECT_EQ(panelYellow(), 0) << "the view goes with the focus";
    EXPECT_FALSE(SDL_IsTextInputActive()) << "the input method is closed without a field";
}

// The page's panels: the reading while there is one, one page of candidates with the
// selection marked, hidden again when the list closes.
TEST_F(ImeView, ThePageShowsTheReadingAndACandidatePage)
{
    // Replaces the client made in SetUp, and so must come before the field takes the focus. The
    // new client needs its own Initialize; TearDown destroys it like the other.
    imeCreate(std::make_unique<ListingBackend>());
    imeGetInstance()->Initialize();
    field->MakeFocus(true);
    auto* ime = dynamic_cast<Trel::IMEControl*>(vp->FindView("ime"));
    ASSERT_NE(ime, nullptr);
    Trel::View* reading = ime->FindView("reading");
    Trel::View* candidates = ime->FindView("candidates");
    ASSERT_TRUE(reading && candidates);
    EXPECT_EQ(ime->FindView("description")->GetValue().ToWideString(), std::u16string(u"\u3042"));
    EXPECT_FALSE(reading->IsVisible());
    EXPECT_FALSE(candidates->IsVisible());

    // The messages carry no text. They only say that something changed, and the reading and the
    // list shown afterwards are those ListingBackend returns.
    platPostMessage(window, PLAT_WM_IME_STARTCOMPOSITION, 0, 0);
    platPostMessage(window, PLAT_WM_IME_COMPOSITION, 0, PLAT_GCS_COMPREADSTR);
    platPostMessage(window, PLAT_WM_IME_NOTIFY, IME_IMN_OPENCANDIDATE, 0);
    ddpPumpMessages();
    EXPECT_TRUE(reading->IsVisible());
    EXPECT_EQ(reading->GetValue().ToWideString(), std::u16string(u"\u306B"));
    EXPECT_TRUE(candidates->IsVisible());
    // Row i shows a mark for the selection, the number i + 1 and the entry 9 + i, so row 2 reads
    // ">3 wl".
    auto row = [&](int i) { return std::u16string(ime->FindView(("candidate" + std::to_string(i)).c_str())->GetValue().ToWideString()); };
    EXPECT_EQ(row(0), u" 1 wj") << "entry 9 first";
    EXPECT_EQ(row(2), u">3 wl") << "selection 11 is the page's third";
    EXPECT_EQ(row(8), u" 9 wr");

    platPostMessage(window, PLAT_WM_IME_NOTIFY, IME_IMN_CLOSECANDIDATE, 0);
    ddpPumpMessages();
    EXPECT_FALSE(candidates->IsVisible());
    EXPECT_EQ(row(0), u"");
}

} // namespace
