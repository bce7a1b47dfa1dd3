/*
 * Carries what the system's input method reports into the interface's IME view. Window messages
 * enter at IMEClient::HandleWindowMessage, which reads strings, cursor and candidates from the
 * back end into members inherited from IMEBase, then calls the IMEBase setters that pass them to
 * the control. Focus changes come in through imeUpdateFocus and end in Enable or Disable.
 * Initialize has to run first: until it has stored the window, both return at once.
 */
#include "input/ime.h"

#include "app/ddp.h"
#include "platform/plat_window.h"
#include "trel/textcontrol.h"
#include "trel/viewport.h"
#include "ui/ui.h"
#include "ui/uiime.h"

#include <algorithm>
#include <new>

namespace {

IMEClient* g_instance;
// The viewport in which loading "ime" failed: it is not tried again there on every message.
const Trel::Viewport* g_failedIn;

const std::u16string& emptyString()
{
    static const std::u16string empty;
    return empty;
}

// For 0xE0040804 the low word is 0x0804: its low 10 bits give primary language 0x04, and the 6
// bits above them give sublanguage 2.
uint32_t primaryLanguage(uint64_t layout) { return uint32_t(layout) & 0x3FF; }
uint32_t subLanguage(uint64_t layout) { return (uint32_t(layout) & 0xFFFF) >> 10; }
constexpr uint32_t kLangChinese = 0x04, kLangJapanese = 0x11, kLangKorean = 0x12;

} // namespace

// ---- IMEBase --------------------------------------------------------------------------------

IMEBase::~IMEBase() = default;

// The old view's loss is handled before the new one's gain, so moving between two fields runs
// Disable and then Enable. An unchanged view triggers neither.
void IMEBase::UpdateFocus()
{
    Trel::View* now = uiGetFocusedTextView();
    if (now == focusedView_)
        return;
    if (focusedView_)
        OnFocusLost();
    focusedView_ = now;
    if (now)
        OnFocusGained();
}

void IMEBase::refillPage()
{
    page_.clear();
    // The smallest of page end, count and entries held bounds the copy: start 5, size 5 and 8
    // entries give entries 5 to 7. A start at or past that bound leaves the page empty.
    const size_t end = std::min<size_t>({size_t(pageStart_) + pageSize_, candidateCount_, candidates_.size()});
    for (size_t i = pageStart_; i < end; ++i)
        page_.push_back(candidates_[i]);
}

const std::vector<std::u16string>& IMEBase::GetCandidates(bool refresh)
{
    if (refresh)
        refillPage();
    return candidates_;
}

const std::vector<std::u16string>& IMEBase::GetCandidatePage(bool refresh)
{
    if (refresh)
        refillPage();
    return page_;
}

void IMEBase::SetString(int index, const std::u16string& text) { strings_[index] = text; }
void IMEBase::SetStringChars(int index, const char16_t* text) { strings_[index] = text ? text : u""; }

const std::u16string& IMEBase::GetString(int index, bool)
{
    auto it = strings_.find(index);
    return it == strings_.end() ? emptyString() : it->second;
}

int32_t IMEBase::GetCursorPos(bool) { return cursorPos_; }

void IMEBase::OnInputLanguageChanged()
{
    Trel::IMEControl* control = GetControl();
    if (!control)
        return;
    control->SetDescription(strings_[IME_STR_LANGUAGE].c_str(), IsEnabled());
}

// Looks the view up anew on each call, since the viewport may have changed. A viewport without the
// view gets it loaded and hidden; after a failure, that viewport is not tried again. The cast
// gives null for a missing view or one of another type, so callers test the result.
Trel::IMEControl* IMEBase::GetControl()
{
    Trel::Viewport* vp = uiGetViewport();
    if (!vp)
        return nullptr;
    Trel::View* view = vp->FindView("ime");
    if (!view && g_failedIn != vp) {
        view = uiLoadView("ime", true, true);
        if (view)
            view->Hide();
        else
            g_failedIn = vp;
    }
    return dynamic_cast<Trel::IMEControl*>(view);
}

void IMEBase::SetComposing(bool composing)
{
    if (Trel::IMEControl* control = GetControl()) {
        if (composing)
            control->BeginComposition();
        else
            control->Reset(false);
    }
    composing_ = composing;
}

void IMEBase::SetCursorPos(int32_t position)
{
    if (Trel::IMEControl* control = GetControl())
        control->SetCursorPos(position);
}

void IMEBase::SetComposition(const std::u16string& text)
{
    if (!composing_)
        SetComposing(true);
    if (Trel::IMEControl* control = GetControl())
        control->SetComposition(text.c_str());
}

// A result can arrive with no start message before it. Committing leaves the composing flag set;
// the end message clears it.
void IMEBase::SetResult(const std::u16string& text)
{
    if (!composing_)
        SetComposing(true);
    if (Trel::IMEControl* control = GetControl())
        control->CommitResult(text.c_str());
}

void IMEBase::SetReading(const std::u16string& text)
{
    if (Trel::IMEControl* control = GetControl())
        control->SetReading(text.c_str());
}

void IMEBase::SetCandidateList(int kind, const std::vector<std::u16string>* list, int selection)
{
    if (Trel::IMEControl* control = GetControl())
        control->SetCandidates(kind, list, selection);
}

void IMEBase::HideControl(bool restore)
{
    if (Trel::IMEControl* control = GetControl())
        control->Reset(restore);
}

// ---- IMEClient ------------------------------------------------------------------------------

IMEClient::IMEClient(std::unique_ptr<IMEBackend> backend)
    : backend_(backend ? std::move(backend) : imeCreatePlatformBackend())
{
}

IMEClient::~IMEClient()
{
    if (initialised_ && backend_) {
        backend_->detach();
        hasContext_ = false;
        initialised_ = false;
    }
}

bool IMEClient::takeLayout()
{
    const uint64_t layout = backend_->keyboardLayout();
    if (layout == layout_)
        return false;
    backend_->activateLayout(layout);
    layout_ = layout;
    return true;
}

void IMEClient::Initialize()
{
    if (initialised_)
        return;
    initialised_ = true;
    window_ = ddpGetWindow();
    hasContext_ = backend_->attach(window_);
    if (!hasContext_) {
        unavailable_ = true;
    } else {
        takeLayout();
        RefreshLanguageIndicator();
        // The base version only sends the indicator to the control; the override would detach and
        // attach the context again and reset the focus.
        IMEBase::OnInputLanguageChanged();
        RefreshStatus();
    }
    Disable();
}

void IMEClient::RefreshLanguageIndicator()
{
    std::u16string& indicator = strings_[IME_STR_LANGUAGE];
    indicator.clear();
    // The input method's description only tells that there is one: the indicator follows the
    // language. Without one, the system's name for the layout serves.
    if (backend_->imeDescription(layout_).empty()) {
        std::u16string name;
        if (backend_->layoutDisplayName(layout_, &name)) {
            indicator = name;
            return;
        }
    }
    // Layout 0x0404 has sublanguage 1 and gets U+7E41, 0x0804 has 2 and gets U+7B80; other Chinese
    // sublanguages get A.
    switch (primaryLanguage(layout_)) {
    case kLangChinese:
        indicator = subLanguage(layout_) == 1 ? u"\u7E41" : subLanguage(layout_) == 2 ? u"\u7B80" : u"A";
        break;
    case kLangJapanese: indicator = u"\u3042"; break;
    case kLangKorean: indicator = u"\uAC00"; break;
    default: indicator = u"A"; break;
    }
}

// Sets status_ to 1 for an open input method, or native conversion in Chinese; 2 for Chinese
// without the native bit; otherwise 0. A layout change is taken first, because IsActive and the
// language test read layout_.
void IMEClient::RefreshStatus()
{
    if (takeLayout()) {
        RefreshLanguageIndicator();
        if (initialised_)
            IMEBase::OnInputLanguageChanged();
    }
    const bool imm = IsActive(1);
    if (IsActive(2))
        return;
    chineseMode_ = primaryLanguage(layout_) == kLangChinese && imm;
    if (!hasContext_)
        status_ = 0;
    else if (chineseMode_)
        status_ = (backend_->conversionMode() & IME_CMODE_NATIVE) ? 1 : 2;
    else
        status_ = imm && backend_->openStatus() ? 1 : 0;
}

// False for layout 0. With bit 1 out of play, IsActive(3) gives the same answer as IsActive(1),
// and the IsActive(2) tests elsewhere never hold.
bool IMEClient::IsActive(uint32_t flags)
{
    // No text service here draws interface-less elements of its own: bit 1 never holds.
    return layout_ && (flags & 1) && backend_->layoutHasIme(layout_);
}

void IMEClient::SetOpenStatus(bool open)
{
    if (hasContext_)
        backend_->setOpenStatus(open);
}

void IMEClient::Enable()
{
    if (!window_)
        return;
    enabled_ = true;
    // Opened before the refresh, which reads the open state into status_. The refresh also takes a
    // changed layout, so the test below judges the current one.
    SetOpenStatus(true);
    RefreshStatus();
    if (!IsActive(3)) {
        Disable();
        return;
    }
    if (Trel::IMEControl* control = GetControl())
        control->BeginComposition();
}

void IMEClient::Disable()
{
    if (!window_)
        return;
    enabled_ = false;
    SetOpenStatus(false);
    if (Trel::IMEControl* control = GetControl())
        control->Hide();
}

void IMEClient::ToggleInputMethod()
{
    backend_->toggle();
    ddpPumpMessages();
}

// A refresh is meant for indexes 1 to 3, whose place in kinds picks the string to fetch. With any
// other index, the language indicator's 0 included, it only empties the slot. The returned
// reference changes with the next refresh of that index.
const std::u16string& IMEClient::GetString(int index, bool refresh)
{
    if (!refresh)
        return IMEBase::GetString(index, false);
    std::u16string& slot = strings_[index];
    slot.clear();
    static const uint32_t kinds[] = {0, PLAT_GCS_COMPSTR, PLAT_GCS_COMPREADSTR, PLAT_GCS_RESULTSTR};
    if (hasContext_ && index >= 1 && index <= 3)
        slot = backend_->compositionString(kinds[index]);
    return slot;
}

int32_t IMEClient::GetCursorPos(bool refresh)
{
    if (refresh)
        cursorPos_ = hasContext_ ? backend_->cursorPos() : 0;
    return cursorPos_;
}

const std::vector<std::u16string>& IMEClient::GetCandidates(bool refresh)
{
    if (!refresh)
        return candidates_;
    // Everything but the style is cleared first, so a missing context or list leaves an empty list
    // and page instead of the previous ones.
    candidates_.clear();
    page_.clear();
    candidateCount_ = candidateSelection_ = pageStart_ = pageSize_ = 0;
    ImeCandidateList list;
    if (hasContext_ && !IsActive(2) && backend_->candidateList(&list)) {
        candidates_ = std::move(list.entries);
        candidateStyle_ = list.style;
        candidateCount_ = list.count;
        candidateSelection_ = list.selection;
        pageStart_ = list.pageStart;
        pageSize_ = list.pageSize;
    }
    refillPage();
    return candidates_;
}

bool IMEClient::HandleWindowMessage(uint32_t& message, uint64_t& wParam, int64_t& lParam)
{
    switch (message) {
    case PLAT_WM_INPUTLANGCHANGE:
        OnInputLanguageChanged();
        return false;
    case PLAT_WM_IME_STARTCOMPOSITION:
        SetComposing(true);
        return true;
    case PLAT_WM_IME_ENDCOMPOSITION:
        SetComposing(false);
        return false;
    case PLAT_WM_IME_COMPOSITION:
        // One message can carry several of these bits. The result goes first, so finished text is
        // committed before the reading and string of a composition that follows it are shown.
        if (lParam & PLAT_GCS_RESULTSTR)
            SetResult(GetString(IME_STR_RESULT, true));
        if (lParam & PLAT_GCS_COMPREADSTR)
            SetReading(GetString(IME_STR_READING, true));
        if (lParam & PLAT_GCS_COMPSTR)
            SetComposition(GetString(IME_STR_COMPOSITION, true));
        if (lParam & PLAT_GCS_CURSORPOS)
            SetCursorPos(GetCursorPos(true));
        return true;
    case PLAT_WM_IME_SETCONTEXT:
        // The input method's own windows stay hidden: the interface shows everything.
        lParam = 0;
        return false;
    case PLAT_WM_IME_NOTIFY:
        switch (uint32_t(wParam)) {
        case IME_IMN_OPENCANDIDATE:
        case IME_IMN_CHANGECANDIDATE:
            if (IsActive(2))
                return false;
            if (enabled_) {
                GetCandidates(true);
                // The control gets only the page, so the selection is made relative to it: entry
                // 12 with page start 10 becomes 2. The int casts let a selection before the page
                // come out negative.
                SetCandidateList(0, &page_, int(candidateSelection_) - int(pageStart_));
            }
            return true;
        case IME_IMN_CLOSECANDIDATE:
            if (IsActive(2))
                return false;
            SetCandidateList(0, nullptr, 0);
            return true;
        case IME_IMN_CLOSESTATUSWINDOW:
        case IME_IMN_OPENSTATUSWINDOW:
        case IME_IMN_SETOPENSTATUS:
        case IME_IMN_GUIDELINE:
        case IME_IMN_PRIVATE:
            return false;
        default:
            return true;
        }
    default:
        return false;
    }
}

void IMEClient::OnInputLanguageChanged()
{
    backend_->detach();
    hasContext_ = backend_->attach(window_);
    // Clearing focusedView_ makes UpdateFocus treat a field that still has the focus as newly
    // focused. That runs Enable, whose RefreshStatus takes the new layout and updates the
    // indicator.
    if (focusedView_) {
        OnFocusLost();
        focusedView_ = nullptr;
    }
    UpdateFocus();
    // Has to follow UpdateFocus, which may just have enabled the client.
    if (backend_->keyboardLayout() == IME_LAYOUT_CHINESE_TEXT_SERVICE)
        Disable();
}

// ---- module ---------------------------------------------------------------------------------

void imeCreate(std::unique_ptr<IMEBackend> backend)
{
    imeDestroy();
    g_instance = new (std::nothrow) IMEClient(std::move(backend));
}

void imeDestroy()
{
    delete g_instance;
    g_instance = nullptr;
    // Cleared so that the next client tries to load the view again, even in the same viewport.
    g_failedIn = nullptr;
}

void imeKill() {}

IMEClient* imeGetInstance() { return g_instance; }

void imeUpdateFocus()
{
    if (g_instance && !g_instance->IsUnavailable())
        g_instance->UpdateFocus();
}

uint32_t imeGetVirtualKey() { return g_instance ? g_instance->Backend()->virtualKey() : IME_VK_PROCESSKEY; }

uint64_t imeGetKeyboardLayout() { return g_instance ? g_instance->Backend()->keyboardLayout() : 0; }
