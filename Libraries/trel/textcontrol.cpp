// The single-line text field and the input-method view.
#include "trel/textcontrol.h"
#include "trel/viewport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace Trel {

namespace {
bool printable(int32_t unicode) { return unicode > 127 || (unicode >= 0 && isprint(unicode)); }
IMEControl::UpdateHook g_imeUpdate = nullptr;
} // namespace

// --- TextControl -------------------------------------------------------------------------------

TextControl::TextControl()
{
    value_ = Value::fromWString(u"");
    SetTextColor(0, 0, 0, 1);
    acceptsFocus_ = true;
    enabled_ = true;
    SetInsets(3, 3, 1, 1);
}

float TextControl::widthOf(const std::u16string& s, size_t count)
{
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return 0;
    const std::u16string part = s.substr(0, std::min(count, s.size()));
    return gc->TextWidthW(font_, part.c_str());
}

void TextControl::SetValue(const Value& value)
{
    value_.Assign(value);
    SetText(value.ToWideString());
}

void TextControl::SetTextUtf8(const char* text)
{
    dropFake();
    TextContainer::SetTextUtf8(text);
}
void TextControl::SetText(const char16_t* text)
{
    dropFake();
    TextContainer::SetText(text);
}
void TextControl::AppendTextUtf8(const char* text)
{
    dropFake();
    TextContainer::AppendTextUtf8(text);
}
void TextControl::AppendText(const char16_t* text)
{
    dropFake();
    TextContainer::AppendText(text);
}
void TextControl::ReplaceRange(const char16_t* text, int start, int end)
{
    dropFake();
    TextContainer::ReplaceRange(text, start, end);
}
void TextControl::DeleteRange(int start, int end)
{
    dropFake();
    TextContainer::DeleteRange(start, end);
}

bool TextControl::GetCaretPosition(float* x, float* y)
{
    *x = widthOf(str_, size_t(caret_));
    *y = 0;
    return true;
}

bool TextControl::GetAnchorPosition(float* x, float* y)
{
    if (!HasSelection())
        return false;
    *x = widthOf(str_, size_t(anchor_));
    *y = 0;
    return true;
}

void TextControl::CaretMoved()
{
    if (str_.empty())
        return;
    const float c = widthOf(str_, size_t(caret_));
    if (c + offset_ > width_ - insets_[1]) {
        if (caret_ >= 1)
            offset_ -= widthOf(str_.substr(size_t(caret_ - 1), 1), 1);
    } else if (c + offset_ < 0) {
        if (caret_ < Length())
            offset_ += widthOf(str_.substr(size_t(caret_), 1), 1);
    }
}

void TextControl::SetHistorySize(int n)
{
    if (n > 1) {
        if (!history_)
            history_ = std::make_unique<std::vector<std::u16string>>();
        if (history_->empty())
            history_->push_back(u"");
        capacity_ = n;
    } else {
        history_.reset();
        capacity_ = 0;
    }
}

int TextControl::GetHistory(std::vector<std::u16string>* list, bool clearFirst) const
{
    if (!list)
        return 0;
    if (clearFirst)
        list->clear();
    if (history_)
        list->insert(list->end(), history_->begin(), history_->end());
    return int(list->size());
}

int TextControl::SetHistory(const std::vector<std::u16string>* list, bool clearFirst)
{
    if (!list || list->empty())
        return 0;
    if (!history_)
        history_ = std::make_unique<std::vector<std::u16string>>();
    if (clearFirst)
        history_->clear();
    history_->insert(history_->end(), list->begin(), list->end());
    return int(history_->size());
}

std::u16string TextControl::ShownText() const
{
    if (!obscure_)
        return str_;
    const int n = fakeLength_ > 0 ? fakeLength_ : Length();
    return std::u16string(size_t(std::max(0, n)), u'*');
}

void TextControl::send()
{
    if (history_ && !str_.empty()) {
        if (!(history_->size() > 1 && (*history_)[1] == str_)) {
            history_->insert(history_->begin() + 1, str_);
            if (int(history_->size()) > capacity_)
                history_->pop_back();
            (*history_)[0].clear();
        }
    }
    Invoke();
    SetCaretAndAnchor(0, -1);
    position_ = 0;
}

bool TextControl::KeyDown(int32_t key, int32_t unicode)
{
    if (keyLock_)
        return false;
    switch (key) {
    case KEY_BACKSPACE:
        if (!str_.empty() && (HasSelection() || caret_ >= 1)) {
            if (HasSelection())
                DeleteRange(-1, -1);
            else
                DeleteRange(caret_ - 1, caret_);
        }
        break;
    case KEY_TAB:
        SetAnchor(-1);
        if (completion_) {
            const std::u16string done = completion_(str_, lastKey_ == KEY_TAB);
            SetText(done.c_str());
        }
        break;
    case KEY_RETURN:
    case KEY_KP_ENTER:
        send();
        break;
    case KEY_DELETE:
        if (!str_.empty()) {
            if (HasSelection())
                DeleteRange(-1, -1);
            else
                DeleteRange(caret_, caret_ + 1);
        }
        break;
    case KEY_UP:
        SetAnchor(-1);
        if (history_ && !history_->empty()) {
            if (position_ == 0)
                (*history_)[0] = str_;
            position_ = std::min(position_ + 1, int(history_->size()) - 1);
            const std::u16string entry = (*history_)[size_t(position_)];
            SetText(entry.c_str());
        }
        break;
    case KEY_DOWN:
        SetAnchor(-1);
        if (history_ && !history_->empty()) {
            if (--position_ < 0) {
                (*history_)[0] = str_;
                position_ = 0;
            }
            const std::u16string entry = (*history_)[size_t(position_)];
            SetText(entry.c_str());
        }
        break;
    case KEY_RIGHT:
    case KEY_LEFT:
        MoveCaretHorizontally(key == KEY_RIGHT ? 1 : -1, false);
        break;
    case KEY_HOME:
        SetCaret(0);
        offset_ = insets_[1];
        break;
    case KEY_END: {
        SetCaret(Length());
        GraphicsContext* gc = GetGraphicsContext();
        const float w = gc ? gc->TextWidthW(font_, str_.c_str()) : 0;
        if (w > width_ - insets_[1] - insets_[0])
            offset_ = width_ - insets_[0] - w;
        break;
    }
    case KEY_RSHIFT:
    case KEY_LSHIFT:
        selecting_ = true;
        break;
    default:
        if ((maxLength_ != 0 && Length() >= maxLength_) || !printable(unicode))
            break;
        {
            const char16_t s[2] = {char16_t(unicode), 0};
            ReplaceRange(s, -1, -1);
        }
    }
    lastKey_ = key;
    return true;
}

bool TextControl::KeyUp(int32_t key, int32_t)
{
    if (keyLock_)
        return false;
    if (key == KEY_RSHIFT || key == KEY_LSHIFT)
        selecting_ = false;
    return true;
}

bool TextControl::MouseDown(float x, float, int32_t)
{
    if (str_.empty())
        return false;
    float d = std::fabs(offset_) + x;
    if (offset_ > 0)
        d -= insets_[1];
    float sum = 0;
    int pos = Length();
    for (int i = 0; i < Length(); ++i) {
        const float w = widthOf(str_.substr(size_t(i), 1), 1);
        if (sum + w / 2 > d) {
            pos = i;
            break;
        }
        sum += w;
    }
    SetCaret(pos);
    return false;
}

void TextControl::GetPreferredSize(float* width, float* height)
{
    GraphicsContext* gc = GetGraphicsContext();
    *width = 300;
    *height = (gc ? gc->LineHeight(font_) : 0) + insets_[2] + insets_[3];
}

void TextControl::Draw()
{
    View::Draw();
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return;
    gc->SetColor(text_[0], text_[1], text_[2], text_[3]);
    if (!str_.empty() && !maintainFake_)
        fakeLength_ = 0;
    const std::u16string shown = ShownText();
    const float lineH = gc->LineHeight(font_), w = gc->TextWidthW(font_, shown.c_str());
    if (shown.empty()) {
        offset_ = insets_[1];
        SetCaretAndAnchor(0, -1);
    } else {
        ClampPosition(caret_);
        ClampPosition(anchor_);
    }
    float x = offset_;
    if (w < width_ - insets_[1] - insets_[0]) {
        if (align_ == ALIGN_CENTER)
            x = (width_ - w) / 2;
        else if (align_ == ALIGN_RIGHT)
            x = width_ - insets_[0] - w;
    }
    const float y = (height_ - lineH) / 2;
    gc->EnableTexturing();
    gc->Translate(x, y);
    gc->DrawTextW(font_, shown.c_str());
    gc->DisableTexturing();
    gc->Translate(0, -y);
    if (HasSelection()) {
        float x0 = 0, x1 = 0, dummy;
        GetCaretPosition(&x0, &dummy);
        GetAnchorPosition(&x1, &dummy);
        if (x1 < x0)
            std::swap(x0, x1);
        gc->SetColor(0, 0, 1, 0.2f);
        const Point q[4] = {{x0, 0}, {x1, 0}, {x1, lineH}, {x0, lineH}};
        gc->DrawQuad(q, nullptr);
    }
    if (acceptsFocus_ && focused_) {
        const float cx = widthOf(shown, size_t(std::min(caret_, int(shown.size()))));
        const float q = (height_ - lineH) / 4;
        gc->SetColor(text_[0], text_[1], text_[2], text_[3]);
        const Point p[2] = {{cx, q}, {cx, height_ - q}};
        gc->DrawPolyline(2, p, false);
    }
    gc->Translate(-x, 0);
}

// --- IMEControl --------------------------------------------------------------------------------

void IMEControl::SetUpdateHook(UpdateHook hook) { g_imeUpdate = hook; }

bool IMEControl::Attach()
{
    View* focused = View::FocusedView();
    auto* container = dynamic_cast<TextContainer*>(focused);
    const bool qualifies = container && focused->IsVisible();
    if (!target_ || container != target_ || !qualifies) {
        Reset(false);
        if (qualifies) {
            target_ = container;
            targetView_ = focused;
        }
    }
    return target_ != nullptr;
}

void IMEControl::takeSaved()
{
    saved_ = target_->Text();
    savedCaret_ = target_->GetCaret();
    savedAnchor_ = target_->GetAnchor();
    float x = 0, y = 0;
    target_->GetCaretPosition(&x, &y);
    View* owner = target_->OwnerView();
    caretX_ = owner ? std::min(x, owner->Width()) : x;
}

void IMEControl::BeginComposition()
{
    if (!Attach())
        return;
    takeSaved();
    if (!visible_)
        Show();
    RunUpdate("description");
    RunUpdate("candidates");
    RunUpdate("reading");
}

int IMEControl::SetComposition(const char16_t* text)
{
    if (!Attach())
        return 0;
    composition_ = text ? text : u"";
    target_->SetCaretAndAnchor(0, -1);
    target_->SetText(saved_.c_str());
    int s = savedCaret_, e = savedAnchor_;
    target_->NormaliseRange(s, e);
    target_->ReplaceRange(composition_.c_str(), s, e);
    target_->SetCaretAndAnchor(s, s + int(composition_.size()));
    target_->SetKeyLock(!composition_.empty());
    return 1;
}

int IMEControl::CommitResult(const char16_t* text)
{
    if (!Attach())
        return 0;
    target_->SetCaretAndAnchor(0, -1);
    target_->SetText(saved_.c_str());
    target_->SetCaretAndAnchor(savedCaret_, savedAnchor_);
    target_->ReplaceRange(text ? text : u"", -1, -1);
    takeSaved();
    target_->SetKeyLock(false);
    return 1;
}

void IMEControl::SetReading(const char16_t* text)
{
    if (!Attach())
        return;
    reading_ = text ? text : u"";
    RunUpdate("reading");
}

void IMEControl::SetCandidates(int number, const std::vector<std::u16string>* list, int selection)
{
    if (!Attach())
        return;
    number_ = number;
    candidates_ = list;
    selection_ = selection;
    RunUpdate("candidates");
    if (list && !list->empty())
        target_->SetKeyLock(true);
}

void IMEControl::SetDescription(const char16_t* text, bool active)
{
    description_ = text ? text : u"";
    active_ = active;
    RunUpdate("description");
}

void IMEControl::SetCursorPos(int pos)
{
    cursorPos_ = pos;
    RunUpdate("curpos");
}

void IMEControl::Reset(bool restore)
{
    // The target is only touched while its view is still in this tree: a field that left it
    // is never reached through a stale pointer.
    Viewport* vp = GetViewport();
    if (target_ && vp && vp->IsAncestorOf(targetView_)) {
        if (restore) {
            // Collapse the composition's selection first, or SetText would replace only it.
            target_->SetCaretAndAnchor(0, -1);
            target_->SetText(saved_.c_str());
            target_->SetCaretAndAnchor(savedCaret_, savedAnchor_);
        }
        target_->SetKeyLock(false);
    }
    composition_.clear();
    reading_.clear();
    result_.clear();
    candidates_ = nullptr;
    selection_ = cursorPos_ = number_ = 0;
    target_ = nullptr;
    targetView_ = nullptr;
    saved_.clear();
    savedCaret_ = savedAnchor_ = 0;
}

void IMEControl::RunUpdate(const char* name)
{
    if (!g_imeUpdate || !name)
        return;
    char script[96];
    snprintf(script, sizeof script, "Update('%s')", name);
    g_imeUpdate(this, script);
}

void IMEControl::Hide()
{
    Reset(false);
    View::Hide();
}

void IMEControl::Draw()
{
    if (target_ && View::FocusedView() == targetView_) {
        View* owner = target_->OwnerView();
        float ox = 0, oy = 0;
        for (View* v = owner; v; v = v->Parent()) {
            ox += v->X();
            oy += v->Y();
        }
        View* reading = FindView("reading");
        View* candidates = FindView("candidates");
        View* description = FindView("description");
        const float cw = candidates ? candidates->Width() : 0;
        const float x = ox + std::min(owner->Width() - cw, caretX_);
        float y = oy + owner->Height() + 5;
        for (View* panel : {reading, candidates})
            if (panel && panel->IsVisible()) {
                panel->MoveTo(x, y);
                y += panel->Height() + 5;
            }
        if (description && description->IsVisible())
            description->MoveTo(x, y);
    }
    View::Draw();
}

} // namespace Trel
