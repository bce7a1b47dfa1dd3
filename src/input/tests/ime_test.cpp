// The input-method client over a scripted back end: focus enabling and disabling, the
// composition, cursor and result reaching a text field through the "ime" view, the candidate
// page, the status and the language indicator, and the window messages it answers.
// test-libs: trel_ui PkgConfig::SDL2
#include "input/ime.h"

#include "app/ddp.h"
#include "app/ddp_local.h"
#include "input/dimain.h"
#include "platform/plat_window.h"
#include "trel/textcontrol.h"
#include "trel/viewport.h"
#include "ui/ui_local.h"
#include "ui/uiime.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What the scripted input method holds; the test keeps it, the back end reads it.
struct Script {
    // What attach() answers. With false the client reports itself unavailable, ignores focus and
    // hands out empty strings.
    bool context = true;
    uint64_t layout = 0xE0010411; // Japanese input method
    std::u16string description = u"Japanese IME";
    std::u16string displayName;
    // Kept apart from displayName so that a test can tell a layout with an empty name from one
    // with no name at all.
    bool hasDisplayName = false;
    std::u16string composition, reading, result;
    int cursor = 0;
    bool hasCandidates = false;
    ImeCandidateList candidates;
    bool open = false;
    // Each setOpenStatus call in order. An open followed at once by a close leaves `open` looking
    // untouched, and only this list shows that it happened.
    std::vector<bool> openCalls;
    uint32_t conversion = 0;
    // The default stands for a key the input method took without telling which one it was; a test
    // sets a real key code to have it known.
    uint32_t virtualKey = IME_VK_PROCESSKEY;
    int attaches = 0, detaches = 0, toggles = 0;
    std::vector<uint64_t> activated;
};

// Holds no state of its own: the client owns the back end, while the test steers and inspects it
// through the Script, which has to outlive it. Several back ends made one after another share one
// Script, so the counts add up over all of them.
class ScriptedBackend : public IMEBackend {
public:
    explicit ScriptedBackend(Script* s) : s_(s) {}
    // The comma counts the call before the answer is given, so a refused attach is counted as
    // well.
    bool attach(PlatWindow*) override { return ++s_->attaches, s_->context; }
    void detach() override { ++s_->detaches; }
    uint64_t keyboardLayout() override { return s_->layout; }
    void activateLayout(uint64_t layout) override { s_->activated.push_back(layout); }
    bool layoutHasIme(uint64_t layout) override
    {
        // The layout is cut to its low 32 bits, and those with a leading hexadecimal digit E have
        // an input method: 0xE0010411 lies in the range, 0x04090409 below it.
        const uint32_t low = uint32_t(layout);
        return low >= 0xE0000000u && low <= 0xEFFFFFFFu;
    }
    std::u16string imeDescription(uint64_t layout) override
    {
        return layoutHasIme(layout) ? s_->description : std::u16string();
    }
    bool layoutDisplayName(uint64_t, std::u16string* name) override
    {
        // Without a name the caller's string is left as it was; the return value alone tells the
        // two cases apart.
        if (s_->hasDisplayName)
            *name = s_->displayName;
        return s_->hasDisplayName;
    }
    std::u16string compositionString(uint32_t kind) override
    {
        // Compared by equality, not as flags, so the client has to ask for one kind at a time; a
        // mask of several kinds would get an empty string.
        return kind == PLAT_GCS_COMPSTR       ? s_->composition
               : kind == PLAT_GCS_COMPREADSTR ? s_->reading
               : kind == PLAT_GCS_RESULTSTR   ? s_->result
                                              : std::u16string();
    }
    int cursorPos() override { return s_->cursor; }
    bool candidateList(ImeCandidateList* out) override
    {
        // As with the display name, the caller's list is written only when there is one to give.
        if (s_->hasCandidates)
            *out = s_->candidates;
        return s_->hasCandidates;
    }
    bool setOpenStatus(bool open) override
    {
        s_->openCalls.push_back(open);
        s_->open = open;
        return true;
    }
    bool openStatus() override { return s_->open; }
    uint32_t conversionMode() override { return s_->conversion; }
    void toggle() override { ++s_->toggles; }
    uint32_t virtualKey() override { return s_->virtualKey; }

private:
    Script* s_;
};

// Builds a hidden window and a viewport with a text field, a plain view and the input method's
// view, but no client: a test first fills in the Script and then calls start(), because the client
// reads layout and context as it initialises.
class Ime : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be read before platVideoInit(), after which it would be true in either case.
        // TearDown uses it to decide whether to shut the video system down.
        videoWasUp = SDL_WasInit(SDL_INIT_VIDEO) != 0;
        // A skip leaves SetUp here, but GoogleTest still runs TearDown, which therefore has to
        // cope with a null window and an empty viewport.
        if (!platVideoInit())
            GTEST_SKIP() << "no display";
        if (platScreenTooShallowForGl())
            GTEST_SKIP() << "no GL visual on this X screen, so no window: the input method tests need a screen of "
                            "16 or 24 bits";
        ddpResetForTest();
        window = platWindowCreate("ime test", 0, 0, 64, 64, PLAT_WINDOW_HIDDEN, ddpWndProc);
        ASSERT_EQ(ddpGetWindow(), window);
        vp = std::make_unique<Trel::Viewport>(nullptr, 0, 0, 1024, 768);
        // The tests move the focus with MakeFocus() alone, so the hook has to be in place before
        // the first of them does.
        vp->SetFocusHook(uiFocusCallback);
        uiSetViewportForTest(vp.get());
        // The views are not deleted by the fixture; once added they are left to the viewport, and
        // these pointers must not be used after TearDown has reset it.
        field = new Trel::TextControl();
        field->SetName("field");
        field->MoveTo(10, 10);
        field->ResizeTo(200, 20);
        vp->AddChild(field);
        field->Show();
        other = new Trel::View();
        other->SetName("plain");
        vp->AddChild(other);
        other->Show();
        control = new Trel::IMEControl();
        // The client is never given this pointer. It gets at the view through the viewport
        // installed above, where the view goes by this name.
        control->SetName("ime");
        vp->AddChild(control);
        // Hidden from the start, so a test that finds it visible knows that the client showed it.
        control->Hide();
    }
    void TearDown() override
    {
        // The client goes first, while the window and views it works with still exist. The
        // interface then lets go of the viewport before that is freed, so neither is left with a
        // dangling pointer.
        imeDestroy();
        uiSetViewportForTest(nullptr);
        vp.reset();
        if (window)
            platWindowDestroy(window);
        // Empties the message queue, so that nothing posted during this test is handled by the
        // next one.
        PlatMsg m;
        while (platPeekMessage(&m, true)) {
        }
        ddpResetForTest();
        // The video system goes again when it was this test's: later tests may start it on
        // another display.
        if (!videoWasUp)
            platVideoQuit();
        else
            SDL_StartTextInput(); // on, as the video system starts it
    }
    // Replaces any client from an earlier call, so a pointer returned before is dead after the
    // next one. Tests that loop over layouts rely on getting a fresh client for each row.
    IMEClient* start()
    {
        imeCreate(std::make_unique<ScriptedBackend>(&s));
        IMEClient* ime = imeGetInstance();
        ime->Initialize();
        return ime;
    }
    // The arguments are copies, so a change the handler makes to lParam is lost here. A test that
    // needs to see it calls HandleWindowMessage() with its own variables.
    bool send(uint32_t message, uint64_t wParam, int64_t lParam)
    {
        return imeGetInstance()->HandleWindowMessage(message, wParam, lParam);
    }
    std::string fieldUtf8() { return field->GetTextUtf8(false); }

    Script s;
    bool videoWasUp = false;
    PlatWindow* window = nullptr;
    std::unique_ptr<Trel::Viewport> vp;
    Trel::TextControl* field = nullptr;
    Trel::View* other = nullptr;
    Trel::IMEControl* control = nullptr;
};

// The Script's default layout has an input method, so enabling lasts until the focus moves on.
TEST_F(Ime, FocusOpensTheInputMethodAndShowsTheViewLosingItClosesBoth)
{
    IMEClient* ime = start();
    EXPECT_FALSE(ime->IsEnabled()) << "start-up ends disabled";
    EXPECT_FALSE(s.open);
    EXPECT_FALSE(control->IsVisible());
    field->MakeFocus(true);
    EXPECT_EQ(ime->FocusedTextView(), field);
    EXPECT_TRUE(ime->IsEnabled());
    EXPECT_TRUE(s.open);
    // The conversion mode is 0 here; for a Japanese layout the status comes from the open state
    // instead.
    EXPECT_EQ(ime->GetStatus(), 1) << "open, native input";
    EXPECT_TRUE(control->IsVisible());
    EXPECT_EQ(control->Target(), field);
    EXPECT_EQ(control->Description(), u"\u3042");
    // The plain view has to accept the focus before MakeFocus() can take it from the field.
    other->SetAcceptsFocus(true);
    other->MakeFocus(true);
    EXPECT_EQ(ime->FocusedTextView(), nullptr) << "a view without text takes no composition";
    EXPECT_FALSE(ime->IsEnabled());
    EXPECT_FALSE(s.open);
    EXPECT_FALSE(control->IsVisible());
}

// Under a layout without an input method the field enables and at once disables again.
TEST_F(Ime, ALatinLayoutEnablesAndDisablesAtOnce)
{
    // Below 0xE0000000, so layoutHasIme() answers false.
    s.layout = 0x04090409;
    IMEClient* ime = start();
    // Drops whatever start-up recorded, leaving only the calls that the focus causes.
    s.openCalls.clear();
    field->MakeFocus(true);
    // Checking s.open alone would prove little, since it is false both after an open and close and
    // when nothing was called.
    EXPECT_EQ(s.openCalls, (std::vector<bool>{true, false}));
    EXPECT_FALSE(ime->IsEnabled());
    EXPECT_FALSE(control->IsVisible());
    EXPECT_EQ(ime->GetStatus(), 0);
}

// Follows one composition through its messages: provisional text goes in at the caret, each update
// replaces the one before, and the result takes its place for good.
TEST_F(Ime, CompositionCursorAndResultReachTheFieldWhole)
{
    start();
    field->SetTextUtf8("ab");
    field->SetCaretAndAnchor(2, 2);
    field->MakeFocus(true);
    EXPECT_TRUE(send(PLAT_WM_IME_STARTCOMPOSITION, 0, 0));
    EXPECT_TRUE(imeGetInstance()->Composing());
    s.composition = u"\u306B\u307B\u3093"; // にほん
    s.cursor = 2;
    EXPECT_TRUE(send(PLAT_WM_IME_COMPOSITION, 0, PLAT_GCS_COMPSTR | PLAT_GCS_CURSORPOS));
    EXPECT_EQ(fieldUtf8(), "abにほん");
    // The three characters go in at 2, so the selection runs from 2 to 5 and the next update can
    // replace it. The cursor position inside the composition goes to the view only; applied to the
    // field it would have put the caret at 2 + 2 = 4.
    EXPECT_EQ(field->GetCaret(), 2);
    EXPECT_EQ(field->GetAnchor(), 5) << "the provisional text is selected";
    EXPECT_EQ(control->CursorPos(), 2);
    EXPECT_EQ(control->Composition(), s.composition);

    s.result = u"\u65E5\u672C"; // 日本
    s.composition.clear();
    s.cursor = 0;
    // One message carries both the result and an emptied composition. The result has to replace
    // the three provisional characters, and the empty composition after it must not take the
    // committed text away again.
    EXPECT_TRUE(send(PLAT_WM_IME_COMPOSITION, 0, PLAT_GCS_RESULTSTR | PLAT_GCS_COMPSTR | PLAT_GCS_CURSORPOS));
    EXPECT_EQ(fieldUtf8(), "ab日本");
    // The end message is acted on but answered with false, unlike the start and composition
    // messages.
    EXPECT_FALSE(send(PLAT_WM_IME_ENDCOMPOSITION, 0, 0));
    EXPECT_FALSE(imeGetInstance()->Composing());
    EXPECT_EQ(fieldUtf8(), "ab日本") << "the end keeps the committed text";
    // Two characters from before and two committed ones, with the caret behind them.
    EXPECT_EQ(field->GetCaret(), 4);

    // A composition given up: the end restores nothing, but the emptied composition already
    // took the provisional text away.
    send(PLAT_WM_IME_STARTCOMPOSITION, 0, 0);
    s.composition = u"\u304B";
    // s.result still holds the text committed above. It does not go in a second time because the
    // flags of this message do not name it.
    send(PLAT_WM_IME_COMPOSITION, 0, PLAT_GCS_COMPSTR);
    EXPECT_EQ(fieldUtf8(), "ab日本か");
    s.composition.clear();
    send(PLAT_WM_IME_COMPOSITION, 0, PLAT_GCS_COMPSTR);
    send(PLAT_WM_IME_ENDCOMPOSITION, 0, 0);
    EXPECT_EQ(fieldUtf8(), "ab日本");
}

// Result and composition without a start message still begin the composition first.
TEST_F(Ime, AResultWithoutAStartBeginsTheComposition)
{
    start();
    field->MakeFocus(true);
    s.composition = u"\u3042";
    send(PLAT_WM_IME_COMPOSITION, 0, PLAT_GCS_COMPSTR);
    EXPECT_TRUE(imeGetInstance()->Composing());
    EXPECT_EQ(fieldUtf8(), "あ");
    send(PLAT_WM_IME_ENDCOMPOSITION, 0, 0);
    ASSERT_FALSE(imeGetInstance()->Composing());
    // Emptied so that the text checked below can come from the result alone.
    field->SetTextUtf8("");
    s.result = u"\uD55C\uAE00"; // 한글
    send(PLAT_WM_IME_COMPOSITION, 0, PLAT_GCS_RESULTSTR);
    EXPECT_TRUE(imeGetInstance()->Composing());
    EXPECT_EQ(fieldUtf8(), "한글");
    EXPECT_EQ(imeGetInstance()->GetString(IME_STR_RESULT, false), s.result);
}

// Hiding the view ends the composition, putting back the text from before it when asked.
TEST_F(Ime, HidingTheViewRestoresTheTextWhenAsked)
{
    IMEClient* ime = start();
    field->SetTextUtf8("ok");
    field->SetCaretAndAnchor(2, 2);
    field->MakeFocus(true);
    // Both passes use the same client, so the second also shows that the first left no composition
    // behind.
    for (bool restore : {true, false}) {
        send(PLAT_WM_IME_STARTCOMPOSITION, 0, 0);
        s.composition = u"\u304B";
        send(PLAT_WM_IME_COMPOSITION, 0, PLAT_GCS_COMPSTR);
        ASSERT_EQ(fieldUtf8(), "okか");
        ime->HideControl(restore);
        // With restore the field goes back to the "ok" it held when the composition started;
        // without it the provisional character stays as ordinary text.
        EXPECT_EQ(fieldUtf8(), restore ? "ok" : "okか") << restore;
        EXPECT_TRUE(control->Composition().empty());
        field->SetTextUtf8("ok");
        field->SetCaretAndAnchor(2, 2);
        // Closes the composition on the client's side, so the next pass can start a new one.
        send(PLAT_WM_IME_ENDCOMPOSITION, 0, 0);
    }
}

// The base keeps its list and pages it by the page start and size, within the count.
TEST_F(Ime, TheBasePagesItsOwnList)
{
    // Derives from the base to reach its protected list and page fields, which lets paging be
    // tested without a client or back end.
    struct Listed : IMEBase {
        Listed()
        {
            for (char16_t c = u'a'; c <= u'f'; ++c)
                candidates_.push_back(std::u16string(1, c));
            // One less than the six entries, so that the page can be seen to stop at the count and
            // not at the end of the list.
            candidateCount_ = 5;
            pageStart_ = 3;
            pageSize_ = 4;
        }
    } base;
    EXPECT_TRUE(base.GetCandidatePage(false).empty()) << "filled only when asked";
    EXPECT_EQ(base.GetCandidates(true).size(), 6u);
    // A page from 3 of size 4 would run over indexes 3 to 6; the count of 5 cuts it to 3 and 4,
    // "d" and "e", though "f" exists at 5. It was filled by the GetCandidates(true) call above.
    EXPECT_EQ(base.GetCandidatePage(false), (std::vector<std::u16string>{u"d", u"e"}));
    EXPECT_EQ(base.GetCandidatePage(true).size(), 2u) << "a refill replaces the page";
    base.SetStringChars(2, u"r");
    EXPECT_EQ(base.GetString(2, true), u"r");
    // A null pointer clears the string.
    base.SetStringChars(2, nullptr);
    EXPECT_EQ(base.GetString(2, false), u"");
    EXPECT_FALSE(base.IsUnavailable());
    EXPECT_FALSE(base.IsActive(3));
}

TEST_F(Ime, TogglingAsksTheInputMethod)
{
    IMEClient* ime = start();
    ime->ToggleInputMethod();
    EXPECT_EQ(s.toggles, 1);
}

TEST_F(Ime, TheReadingReachesTheView)
{
    start();
    field->MakeFocus(true);
    s.reading = u"\u3072";
    // The reading is taken from a composition message that names nothing else, and without a start
    // message before it.
    EXPECT_TRUE(send(PLAT_WM_IME_COMPOSITION, 0, PLAT_GCS_COMPREADSTR));
    EXPECT_EQ(control->Reading(), u"\u3072");
}

TEST_F(Ime, TheCandidatePageAndTheSelectionWithinIt)
{
    IMEClient* ime = start();
    s.hasCandidates = true;
    // Entries "ca" to "cw", all different, so a page that is off by one shows up.
    for (int i = 0; i < 23; ++i)
        s.candidates.entries.push_back(u"c" + std::u16string(1, char16_t(u'a' + i)));
    s.candidates.count = 23;
    s.candidates.selection = 11;
    s.candidates.pageStart = 9;
    s.candidates.pageSize = 9;

    // Not enabled: taken, but nothing is shown.
    EXPECT_TRUE(send(PLAT_WM_IME_NOTIFY, IME_IMN_OPENCANDIDATE, 0));
    EXPECT_EQ(control->Candidates(), nullptr);

    field->MakeFocus(true);
    EXPECT_TRUE(send(PLAT_WM_IME_NOTIFY, IME_IMN_OPENCANDIDATE, 0));
    ASSERT_NE(control->Candidates(), nullptr);
    const std::vector<std::u16string> page(s.candidates.entries.begin() + 9, s.candidates.entries.begin() + 18);
    EXPECT_EQ(*control->Candidates(), page) << "entries 9 to 17";
    // The view gets the selection relative to the page: 11 - 9 = 2.
    EXPECT_EQ(control->Selection(), 2);
    EXPECT_EQ(ime->GetCandidates(false).size(), 23u);

    // The last page is cut at the count, and a count past the entries given reads none of them.
    s.candidates.pageStart = 18;
    s.candidates.selection = 20;
    // More than the 23 entries present. The page from 18 with size 9 would reach index 26, but
    // stops at the last entry, 22, which leaves five; the selection is 20 - 18 = 2.
    s.candidates.count = 40;
    EXPECT_TRUE(send(PLAT_WM_IME_NOTIFY, IME_IMN_CHANGECANDIDATE, 0));
    EXPECT_EQ(control->Candidates()->size(), 5u);
    EXPECT_EQ(control->Candidates()->back(), u"cw");
    EXPECT_EQ(control->Selection(), 2);

    EXPECT_TRUE(send(PLAT_WM_IME_NOTIFY, IME_IMN_CLOSECANDIDATE, 0));
    // Closing takes the list away altogether, so the view has a null pointer and not an empty
    // page.
    EXPECT_EQ(control->Candidates(), nullptr);
}

TEST_F(Ime, WhatEachMessageAnswers)
{
    start();
    field->MakeFocus(true);
    // The rows run in order against one client, so the first three form a whole composition;
    // moving them changes the state the later rows meet.
    struct Case {
        uint32_t message;
        uint64_t wParam;
        bool handled;
    } cases[] = {
        {PLAT_WM_IME_STARTCOMPOSITION, 0, true},
        {PLAT_WM_IME_COMPOSITION, 0, true},
        {PLAT_WM_IME_ENDCOMPOSITION, 0, false},
        {PLAT_WM_INPUTLANGCHANGE, 0, false},
        {PLAT_WM_IME_NOTIFY, IME_IMN_CLOSESTATUSWINDOW, false},
        {PLAT_WM_IME_NOTIFY, IME_IMN_OPENSTATUSWINDOW, false},
        {PLAT_WM_IME_NOTIFY, IME_IMN_SETOPENSTATUS, false},
        {PLAT_WM_IME_NOTIFY, IME_IMN_GUIDELINE, false},
        {PLAT_WM_IME_NOTIFY, IME_IMN_PRIVATE, false},
        {PLAT_WM_IME_NOTIFY, 0x9, true}, // any other notification
        {PLAT_WM_IME_CHAR, 'x', false},
        {PLAT_WM_KEYDOWN, 'A', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(send(c.message, c.wParam, 0), c.handled) << std::hex << c.message << " " << c.wParam;
    // The system's own windows are never shown: the context message loses its flags.
    uint32_t message = PLAT_WM_IME_SETCONTEXT;
    // Passed as variables and not through send(), because the handler changes lParam in place.
    uint64_t wParam = 1;
    int64_t lParam = 0xC000000F;
    EXPECT_FALSE(imeGetInstance()->HandleWindowMessage(message, wParam, lParam));
    EXPECT_EQ(lParam, 0);
}

// The indicator follows the layout's language; without an input method the system's name for
// the layout, or "A" when it has none.
TEST_F(Ime, TheLanguageIndicator)
{
    // The low 16 bits of a layout name its language. The three Chinese rows share the primary
    // language 0x04 and differ only in the part above it (1, 2 and 3), so the indicator has to
    // look at both. The first row offers a system name to show that it is not used where an input
    // method exists.
    struct Case {
        uint64_t layout;
        bool hasName;
        const char16_t* name;
        const char16_t* indicator;
    } cases[] = {
        {0xE0010411, true, u"ignored", u"\u3042"},
        {0xE0010412, false, u"", u"\uAC00"},
        {0xE0080404, false, u"", u"\u7E41"}, // Chinese, traditional
        {0xE00E0804, false, u"", u"\u7B80"}, // Chinese, simplified
        {0xE0010C04, false, u"", u"A"},      // Chinese, Hong Kong
        {0x04070407, true, u"German", u"German"},
        {0x04090409, false, u"", u"A"},
        {0x04090409, true, u"", u""}, // an empty name is still the system's name
    };
    for (const Case& c : cases) {
        // Set before start(), as the client works out the indicator while it initialises.
        s.layout = c.layout;
        s.hasDisplayName = c.hasName;
        s.displayName = c.name;
        IMEClient* ime = start();
        EXPECT_EQ(ime->GetString(IME_STR_LANGUAGE, false), c.indicator) << std::hex << c.layout;
        EXPECT_EQ(control->Description(), c.indicator);
        EXPECT_FALSE(control->Active()) << "published while disabled";
    }
}

// Chinese input methods report the conversion mode: native input 1, alphanumeric 2; others
// the open state, which only a focused field gives.
TEST_F(Ime, TheStatus)
{
    // The Japanese row reports native conversion and still starts at 0, which shows that the mode
    // is ignored outside Chinese.
    struct Case {
        uint64_t layout;
        uint32_t conversion;
        int atStart, focused;
    } cases[] = {
        {0xE00E0804, IME_CMODE_NATIVE, 1, 1},
        {0xE00E0804, 0, 2, 2},
        {0xE0010411, IME_CMODE_NATIVE, 0, 1},
        {0x04090409, 0, 0, 0},
    };
    for (const Case& c : cases) {
        s.layout = c.layout;
        s.conversion = c.conversion;
        // The row before left the field focused. Letting go first means start() meets no focused
        // field and the MakeFocus(true) below is a real change.
        field->MakeFocus(false);
        IMEClient* ime = start();
        EXPECT_EQ(ime->GetStatus(), c.atStart) << std::hex << c.layout;
        field->MakeFocus(true);
        EXPECT_EQ(ime->GetStatus(), c.focused) << std::hex << c.layout;
        EXPECT_EQ(ime->ChineseMode(), c.layout == 0xE00E0804);
    }
}

TEST_F(Ime, WithoutAnInputContextFocusChangesNothing)
{
    s.context = false;
    IMEClient* ime = start();
    EXPECT_TRUE(ime->IsUnavailable());
    EXPECT_EQ(ime->GetStatus(), 3) << "never refreshed";
    field->MakeFocus(true);
    EXPECT_EQ(ime->FocusedTextView(), nullptr);
    EXPECT_FALSE(s.open);
    // Given values that must not come through, so the empty string and the 0 below show that the
    // back end's answers are not used.
    s.composition = u"x";
    s.cursor = 4;
    EXPECT_EQ(ime->GetString(IME_STR_COMPOSITION, true), u"") << "no context, no strings";
    EXPECT_EQ(ime->GetCursorPos(true), 0);
}

TEST_F(Ime, InitialisingTwiceTakesTheContextOnce)
{
    IMEClient* ime = start();
    ime->Initialize();
    EXPECT_EQ(s.attaches, 1);
    EXPECT_TRUE(ime->Initialised());
}

// A language change takes the context again and refocuses; under the simplified Chinese text
// service the client stays disabled, and the interface's focus gain is left alone there.
TEST_F(Ime, ALanguageChangeRefocusesTheField)
{
    IMEClient* ime = start();
    field->MakeFocus(true);
    ASSERT_TRUE(ime->IsEnabled());
    s.openCalls.clear();
    send(PLAT_WM_INPUTLANGCHANGE, 0, 0);
    // The old context is given back and a new one taken: one attach from start-up and one from the
    // message.
    EXPECT_EQ(s.attaches, 2);
    EXPECT_EQ(s.detaches, 1);
    // The field loses the focus and gets it back, which closes the input method and opens it
    // again.
    EXPECT_EQ(s.openCalls, (std::vector<bool>{false, true}));
    EXPECT_TRUE(ime->IsEnabled());
    EXPECT_EQ(ime->FocusedTextView(), field);

    // A new layout is made the process's and renames the indicator.
    s.layout = 0xE0010412;
    send(PLAT_WM_INPUTLANGCHANGE, 0, 0);
    // Start-up and two language messages have passed, yet each layout is listed once: one that has
    // not changed is not activated again.
    EXPECT_EQ(s.activated, (std::vector<uint64_t>{0xE0010411, 0xE0010412}));
    EXPECT_EQ(control->Description(), u"\uAC00");
    EXPECT_TRUE(ime->IsEnabled());

    s.layout = IME_LAYOUT_CHINESE_TEXT_SERVICE;
    send(PLAT_WM_INPUTLANGCHANGE, 0, 0);
    EXPECT_FALSE(ime->IsEnabled());
    EXPECT_FALSE(s.open);

    field->MakeFocus(false);
    EXPECT_EQ(ime->FocusedTextView(), nullptr) << "losing the focus still counts";
    // Cleared after the focus was lost, so a call recorded from here on could only come from
    // gaining it.
    s.openCalls.clear();
    field->MakeFocus(true);
    EXPECT_EQ(ime->FocusedTextView(), nullptr) << "gaining it there does nothing";
    EXPECT_TRUE(s.openCalls.empty());
}

// Walks through the module with no client, one not yet initialised, one replaced and one
// destroyed. The functions that ask for the virtual key and the layout have to answer in the first
// state too.
TEST_F(Ime, ModuleLifetime)
{
    EXPECT_EQ(imeGetInstance(), nullptr);
    EXPECT_EQ(imeGetVirtualKey(), uint32_t(IME_VK_PROCESSKEY));
    EXPECT_EQ(imeGetKeyboardLayout(), 0u);
    imeUpdateFocus(); // nothing to update
    imeCreate(std::make_unique<ScriptedBackend>(&s));
    IMEClient* first = imeGetInstance();
    ASSERT_NE(first, nullptr);
    // The value before any refresh, the same as a client without a context keeps.
    EXPECT_EQ(first->GetStatus(), 3);
    EXPECT_EQ(first->GetValue(), 1);
    EXPECT_FALSE(first->GetSecondFlag());
    EXPECT_EQ(first->GetRealVirtualKey(), 0u);
    EXPECT_EQ(first->GetString(7, false), u"");
    // The layout is already answered before Initialize() has run.
    EXPECT_EQ(imeGetKeyboardLayout(), s.layout);
    first->Initialize();
    // Replaces an initialised client, which has to detach. The new one is destroyed below without
    // having attached, so the count stays at 1.
    imeCreate(std::make_unique<ScriptedBackend>(&s));
    EXPECT_EQ(s.detaches, 1) << "the context of the one replaced is given back";
    EXPECT_NE(imeGetInstance(), nullptr);
    imeDestroy();
    EXPECT_EQ(imeGetInstance(), nullptr);
    EXPECT_EQ(s.detaches, 1) << "one never initialised has no context to give back";
    imeKill();
}

// A key-down the input method took is queued as the key it stood for, when one is known.
TEST_F(Ime, AKeyTakenByTheInputMethodIsQueuedAsItsRealKey)
{
    start();
    // Null pointers throw away keys that earlier tests left in the queue.
    dimainTakeWindowKeys(nullptr, nullptr);
    // A key message carries its scan code in bits 16 to 23 of lParam; 0x1E put there has to come
    // out again as keys[0].scanCode.
    const PlatMsg taken{window, PLAT_WM_KEYDOWN, IME_VK_PROCESSKEY, int64_t(0x1E) << 16};
    uiPreTranslateMessage(taken);
    WindowKeyEvent* keys = nullptr;
    int count = -1;
    dimainTakeWindowKeys(&keys, &count);
    EXPECT_EQ(count, 0) << "the input method tells no key";
    s.virtualKey = 'A';
    uiPreTranslateMessage(taken);
    uiPreTranslateMessage(PlatMsg{window, PLAT_WM_KEYDOWN, 'B', 0}); // not taken: dispatched as it is
    // Only key-downs are queued, so this release adds nothing and the count below stays at 1.
    uiPreTranslateMessage(PlatMsg{window, PLAT_WM_KEYUP, IME_VK_PROCESSKEY, 0});
    dimainTakeWindowKeys(&keys, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(keys[0].virtualKey, uint32_t('A'));
    EXPECT_EQ(keys[0].scanCode, 0x1Eu);
}

} // namespace
