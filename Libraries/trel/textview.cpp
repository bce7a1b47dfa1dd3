// Text storage, the word-wrapped text view and the console view.
#include "trel/textview.h"
#include "trel/viewport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cwctype>

namespace Trel {

namespace {
std::u16string g_range; // GetRange's one buffer

bool printable(int32_t unicode) { return unicode > 127 || (unicode >= 0 && isprint(unicode)); }
} // namespace

// --- TextContainer -----------------------------------------------------------------------------

const char* TextContainer::GetTextUtf8(bool selectedOnly) { return ToUtf8(GetText(selectedOnly)); }

const char16_t* TextContainer::GetText(bool selectedOnly) { return selectedOnly ? GetRange(-1, -1) : str_.c_str(); }

void TextContainer::SetTextUtf8(const char* text) { SetText(ToWide(text ? text : "")); }

void TextContainer::SetText(const char16_t* text)
{
    if (HasSelection())
        ReplaceRange(text, -1, -1);
    else
        ReplaceRange(text, 0, Length());
}

void TextContainer::AppendTextUtf8(const char* text) { AppendText(ToWide(text ? text : "")); }

void TextContainer::AppendText(const char16_t* text)
{
    if (!HasSelection())
        SetCaret(Length());
    ReplaceRange(text, -1, -1);
}

void TextContainer::ReplaceRange(const char16_t* text, int start, int end)
{
    // The text may point into our own storage (GetText): copy it first.
    const std::u16string insert = text ? text : u"";
    NormaliseRange(start, end);
    if (end > start)
        str_.erase(size_t(start), size_t(end - start));
    str_.insert(size_t(start), insert);
    SetCaretAndAnchor(start + int(insert.size()), -1);
    TextChanged();
}

void TextContainer::DeleteRange(int start, int end)
{
    NormaliseRange(start, end);
    if (end <= start)
        return;
    str_.erase(size_t(start), size_t(end - start));
    SetCaretAndAnchor(start, -1);
    TextChanged();
}

void TextContainer::SetCaret(int pos)
{
    ClampPosition(pos);
    caret_ = pos;
    if (!selecting_)
        SetAnchor(caret_);
    CaretMoved();
}

void TextContainer::SetAnchor(int pos)
{
    if (pos == -1) {
        anchor_ = caret_;
        selecting_ = false;
        return;
    }
    ClampPosition(pos);
    anchor_ = pos;
}

bool TextContainer::GetCaretPosition(float*, float*) { return false; }
bool TextContainer::GetAnchorPosition(float*, float*) { return false; }

const char16_t* TextContainer::GetRange(int start, int end)
{
    NormaliseRange(start, end);
    g_range = str_.substr(size_t(start), size_t(end - start));
    return g_range.c_str();
}

void TextContainer::SetCaretAndAnchor(int caret, int anchor)
{
    SetCaret(caret);
    SetAnchor(anchor);
}

void TextContainer::NormaliseRange(int& start, int& end)
{
    if (start == -1)
        start = caret_;
    if (end == -1)
        end = anchor_;
    if (end < start)
        std::swap(start, end);
    ClampPosition(start);
    ClampPosition(end);
}

void TextContainer::ClampPosition(int& pos) { pos = std::max(0, std::min(pos, Length())); }

void TextContainer::MoveCaret(int dx, int dy)
{
    MoveCaretHorizontally(dx, false);
    MoveCaretVertically(dy, false);
}

void TextContainer::MoveCaretHorizontally(int delta, bool) { SetCaret(caret_ + delta); }
void TextContainer::MoveCaretVertically(int, bool) {}

// --- TextView ----------------------------------------------------------------------------------

TextView::TextView()
{
    value_ = Value::fromWString(u"");
    acceptsFocus_ = false;
}

float TextView::lineHeight()
{
    GraphicsContext* gc = GetGraphicsContext();
    return gc ? gc->LineHeight(font_) : 0;
}

float TextView::charWidth(char16_t c)
{
    GraphicsContext* gc = GetGraphicsContext();
    const char16_t s[2] = {c, 0};
    return gc ? gc->TextWidthW(font_, s) : 0;
}

float TextView::widthOf(const std::u16string& s, size_t count)
{
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return 0;
    const std::u16string part = s.substr(0, std::min(count, s.size()));
    return gc->TextWidthW(font_, part.c_str());
}

void TextView::Layout()
{
    lines_.clear();
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return;
    if (str_.empty()) {
        caret_ = anchor_ = 0;
        caretLine_ = anchorLine_ = 0;
        lineCount_ = 0;
        contentHeight_ = 0;
        return;
    }
    if (maxLength_ != 0 && Length() > maxLength_) {
        str_.resize(size_t(maxLength_));
        ClampPosition(caret_);
        ClampPosition(anchor_);
        caretLine_ = anchorLine_ = 0;
    }
    const float wrap = width_ - insets_[1] - insets_[0];
    contentWidth_ = wrap;
    const int n = wrap <= 20 ? 0 : Length();
    int h = 0;
    while (h < n) {
        int end = n, next = n;
        bool lineBreak = false;
        float sum = 0;
        int m = h;
        for (int i = h; i < n; ++i) {
            const char16_t c = str_[size_t(i)];
            if (c == u'\n') {
                end = i;
                next = i + 1;
                lineBreak = true;
                break;
            }
            sum += charWidth(c);
            if (i == n - 1) {
                end = next = n;
                break;
            }
            if (sum >= wrap) {
                if (m != h && m != 0) {
                    end = next = m + 1;
                } else if (i - 1 <= h) {
                    end = next = i == h ? i + 1 : i;
                } else {
                    end = next = i - 1;
                }
                break;
            }
            if (iswspace(wint_t(c)))
                m = i;
        }
        TextLine line;
        line.text = str_.substr(size_t(h), size_t(end - h));
        line.lineBreak = lineBreak;
        line.start = h;
        const int nextStart = next >= n ? n : next;
        if (h <= caret_ && caret_ <= nextStart)
            caretLine_ = int(lines_.size());
        if (h <= anchor_ && anchor_ <= nextStart)
            anchorLine_ = int(lines_.size());
        lines_.push_back(std::move(line));
        h = next;
    }
    lineCount_ = int(lines_.size());
    contentHeight_ = lineCount_ * (lineHeight() + spacing_) - spacing_;
}

void TextView::ResizeTo(float width, float height)
{
    View::ResizeTo(width, height);
    Layout();
}

void TextView::ResizeBy(float dw, float dh)
{
    View::ResizeBy(dw, dh);
    Layout();
}

void TextView::FitToFont(int baseSize)
{
    View::FitToFont(baseSize);
    Layout();
}

void TextView::SetValue(const Value& value) { SetText(value.ToWideString()); }

void TextView::TextChanged()
{
    Layout();
    value_ = Value::fromWString(str_.c_str());
}

void TextView::SetCaret(int pos)
{
    TextContainer::SetCaret(pos);
    caretLine_ = LineOfPosition(caret_);
}

void TextView::SetAnchor(int pos)
{
    TextContainer::SetAnchor(pos);
    anchorLine_ = LineOfPosition(anchor_);
}

int TextView::LineOfPosition(int pos) const
{
    int b = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const int e = b + int(lines_[i].text.size()) + (lines_[i].lineBreak ? 1 : 0);
        if (b <= pos && pos <= e)
            return int(i);
        b = e;
    }
    return 0;
}

int TextView::ColumnAt(int line, float x)
{
    if (line < 0 || line >= int(lines_.size()))
        return 0;
    const std::u16string& s = lines_[size_t(line)].text;
    if (x >= widthOf(s, s.size()))
        return int(s.size());
    float left = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const float right = left + charWidth(s[i]);
        if (right >= x) {
            if (i == 0)
                return 0;
            return (right - x) < (x - left) ? int(i) + 1 : int(i);
        }
        left = right;
    }
    return int(s.size());
}

void TextView::ScrollToEnd()
{
    const float lh = lineHeight();
    if (lh <= 0)
        return;
    const int visible = int(height_ / lh);
    if (lineCount_ - firstVisible_ > visible) {
        firstVisible_ = lineCount_ - visible;
        scrollY_ = lh * float(firstVisible_);
    }
}

bool TextView::IsFull()
{
    if (maxLength_ == 0 || Length() < maxLength_)
        return false;
    if (Length() > maxLength_) {
        str_.resize(size_t(maxLength_));
        ClampPosition(caret_);
        ClampPosition(anchor_);
    }
    return true;
}

bool TextView::GetCaretPosition(float* x, float* y)
{
    *y = 0;
    *x = 0;
    if (!lines_.empty() && caretLine_ < int(lines_.size())) {
        const TextLine& l = lines_[size_t(caretLine_)];
        *x = widthOf(l.text, size_t(std::max(0, caret_ - l.start)));
    }
    return true;
}

bool TextView::GetAnchorPosition(float* x, float* y)
{
    *y = 0;
    *x = 0;
    if (!lines_.empty() && anchorLine_ < int(lines_.size())) {
        const TextLine& l = lines_[size_t(anchorLine_)];
        *x = widthOf(l.text, size_t(std::max(0, anchor_ - l.start)));
    }
    return true;
}

void TextView::MoveCaretHorizontally(int delta, bool toLineEdge)
{
    if (lines_.empty() || delta == 0)
        return;
    caretLine_ = std::min(std::max(caretLine_, 0), int(lines_.size()) - 1);
    const TextLine& l = lines_[size_t(caretLine_)];
    const int len = int(l.text.size());
    if (toLineEdge) {
        const int line = caretLine_;
        SetCaret(l.start + (delta >= 0 ? len : 0));
        caretLine_ = line;
        return;
    }
    const int c = std::max(0, std::min(caret_ - l.start, len));
    if (delta < 0 && c == 0) {
        if (caretLine_ > 0)
            --caretLine_;
        return;
    }
    if (delta > 0 && c == len) {
        if (caretLine_ + 1 < int(lines_.size()))
            ++caretLine_;
        return;
    }
    const int line = caretLine_;
    SetCaret(caret_ + (delta > 0 ? 1 : -1));
    // A caret at a shared boundary stays on the line it moved within.
    if (caret_ >= lines_[size_t(line)].start && caret_ <= lines_[size_t(line)].start + len)
        caretLine_ = line;
}

void TextView::MoveCaretVertically(int delta, bool toEdge)
{
    if (lines_.empty() || delta == 0)
        return;
    if (toEdge) {
        if (delta < 0) {
            SetCaret(0);
            caretLine_ = 0;
        } else {
            SetCaret(Length());
            caretLine_ = int(lines_.size()) - 1;
        }
        return;
    }
    caretLine_ = std::min(std::max(caretLine_, 0), int(lines_.size()) - 1);
    const TextLine& l = lines_[size_t(caretLine_)];
    const float x = widthOf(l.text, size_t(std::max(0, caret_ - l.start)));
    int target = caretLine_;
    if (delta < 0 && caretLine_ >= 1)
        target = caretLine_ - 1;
    else if (delta > 0 && caretLine_ + 1 < int(lines_.size()))
        target = caretLine_ + 1;
    if (target == caretLine_)
        return;
    SetCaret(lines_[size_t(target)].start + ColumnAt(target, x));
    caretLine_ = target;
}

void TextView::ResizeToText()
{
    GraphicsContext* gc = GetGraphicsContext();
    const float whole = gc ? gc->TextWidthW(font_, str_.c_str()) : 0;
    width_ = insets_[1] + insets_[0] + std::min(maxWidth_, whole);
    Layout();
    float widest = 0;
    for (const TextLine& l : lines_)
        widest = std::max(widest, widthOf(l.text, l.text.size()));
    const float advance = lineHeight() + spacing_;
    width_ = insets_[1] + widest + insets_[0];
    contentHeight_ = float(lineCount_) * advance - spacing_;
    contentWidth_ = widest;
    height_ = float(lineCount_) * advance + insets_[2] + insets_[3] - spacing_;
}

bool TextView::KeyDown(int32_t key, int32_t unicode)
{
    if (keyLock_)
        return false;
    switch (key) {
    case KEY_BACKSPACE:
        if (!str_.empty()) {
            if (HasSelection())
                DeleteRange(-1, -1);
            else if (caret_ >= 1)
                DeleteRange(caret_ - 1, caret_);
        }
        break;
    case KEY_TAB:
        if (focused_)
            if (Viewport* vp = GetViewport())
                vp->FocusNext();
        break;
    case KEY_RETURN:
    case KEY_KP_ENTER:
        if (!IsFull()) {
            ReplaceRange(u"\n", -1, -1);
            ScrollToEnd();
        }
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
    case KEY_DOWN:
        MoveCaretVertically(key == KEY_UP ? -1 : 1, false);
        break;
    case KEY_RIGHT:
    case KEY_LEFT:
        MoveCaretHorizontally(key == KEY_RIGHT ? 1 : -1, false);
        break;
    case KEY_HOME:
    case KEY_END:
        MoveCaretHorizontally(key == KEY_HOME ? -1 : 1, true);
        break;
    case KEY_PAGEUP:
        SetCaretAndAnchor(0, -1);
        break;
    case KEY_PAGEDOWN:
        SetCaretAndAnchor(Length(), -1);
        break;
    case KEY_RSHIFT:
    case KEY_LSHIFT:
        selecting_ = true;
        break;
    default:
        if (IsFull() || !printable(unicode))
            break;
        ScrollToEnd();
        {
            const char16_t s[2] = {char16_t(unicode), 0};
            ReplaceRange(s, -1, -1);
        }
    }
    return true;
}

bool TextView::KeyUp(int32_t key, int32_t)
{
    if (keyLock_)
        return false;
    if (key == KEY_RSHIFT || key == KEY_LSHIFT)
        selecting_ = false;
    return true;
}

bool TextView::MouseDown(float x, float y, int32_t)
{
    if (str_.empty() || lines_.empty())
        return false;
    const float q = (height_ - y) / (lineHeight() + spacing_);
    int line = q > 1 ? int(q) : 0;
    line = std::min(line, int(lines_.size()) - 1);
    caretLine_ = line;
    SetCaret(lines_[size_t(line)].start + ColumnAt(line, x));
    caretLine_ = line;
    return false;
}

bool TextView::MouseWheel(float, float, int32_t direction)
{
    if (!wheel_)
        return false;
    firstVisible_ -= direction;
    firstVisible_ = std::max(0, std::min(firstVisible_, std::max(0, lineCount_ - 1)));
    const float lh = lineHeight();
    float s = lh * float(firstVisible_);
    s = std::max(0.0f, std::min(s, std::max(0.0f, contentHeight_ - height_)));
    scrollY_ = s;
    firstVisible_ = lh > 0 ? int(s / lh) : 0;
    return true;
}

void TextView::Draw()
{
    View::Draw();
    GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return;
    gc->EnableTexturing();
    gc->Translate(scrollX_, scrollY_);
    gc->SetColor(text_[0], text_[1], text_[2], text_[3]);
    const float lineH = gc->LineHeight(font_), advance = lineH + spacing_;
    const float sx = lineH * shadowX_, sy = lineH * shadowY_;
    int s = caret_, e = anchor_;
    if (e < s)
        std::swap(s, e);
    const bool selection = s != e;
    float ox = insets_[1], oy = height_ - insets_[2] - lineH;
    gc->Translate(ox, oy);
    float caretX = insets_[1], caretY = oy, y = oy;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const TextLine& l = lines_[i];
        const int len = int(l.text.size());
        if (sx != 0 || sy != 0) {
            gc->SetColor(0, 0, 0, text_[3]);
            gc->Translate(sx, sy);
            gc->DrawTextW(font_, l.text.c_str());
            gc->Translate(-sx, -sy);
        }
        gc->SetColor(text_[0], text_[1], text_[2], text_[3]);
        gc->DrawTextW(font_, l.text.c_str());
        if (selection && e >= l.start && l.start + len >= s) {
            const float x0 = widthOf(l.text, size_t(std::min(len, std::max(0, s - l.start))));
            const float x1 = widthOf(l.text, size_t(std::max(0, std::min(len, e - l.start))));
            gc->DisableTexturing();
            gc->SetColor(0, 0, 1, 0.2f);
            const Point q[4] = {{x0, 0}, {x1, 0}, {x1, lineH}, {x0, lineH}};
            gc->DrawQuad(q, nullptr);
            gc->EnableTexturing();
        }
        if (int(i) == caretLine_) {
            caretX = widthOf(l.text, size_t(std::max(0, std::min(len, caret_ - l.start)))) + insets_[1];
            caretY = y;
        }
        gc->SetColor(text_[0], text_[1], text_[2], text_[3]);
        gc->Translate(0, -advance);
        y -= advance;
    }
    gc->Translate(0, advance * float(lines_.size()));
    gc->Translate(-ox, -oy);
    if (acceptsFocus_ && focused_) {
        gc->DisableTexturing();
        const Point p[2] = {{caretX, caretY}, {caretX, caretY + lineH}};
        gc->DrawPolyline(2, p, false);
    }
    gc->SetColor(1, 1, 1, 1);
}

// --- ConsoleView -------------------------------------------------------------------------------

std::u16string ConsoleView::CurrentLine() const
{
    const size_t at = str_.rfind(u'\n');
    return at == std::u16string::npos ? str_ : str_.substr(at + 1);
}

void ConsoleView::ReplaceCurrentLine(const std::u16string& text)
{
    const size_t at = str_.rfind(u'\n');
    str_.resize(at == std::u16string::npos ? 0 : at + 1);
    str_ += text;
    caret_ = Length();
}

std::u16string ConsoleView::HistoryAt(int i) const
{
    if (history_.empty())
        return u"";
    i = std::max(0, std::min(i, int(history_.size()) - 1));
    return history_[size_t(i)];
}

void ConsoleView::RunCommand(const char16_t* line)
{
    if (handler_)
        handler_(line, user_);
}

bool ConsoleView::KeyDown(int32_t key, int32_t unicode)
{
    if (key == KEY_UP) {
        browse_ = std::min(browse_ + 1, std::max(0, int(history_.size()) - 1));
        ReplaceCurrentLine(HistoryAt(browse_));
        return true;
    }
    if (key == KEY_DOWN) {
        browse_ = std::max(browse_ - 1, 0);
        ReplaceCurrentLine(HistoryAt(browse_));
        return true;
    }
    if (history_.empty())
        history_.push_front(CurrentLine());
    else
        history_.front() = CurrentLine();
    if (key == KEY_RETURN) {
        if (!history_.front().empty())
            history_.push_front(u"");
        browse_ = 0;
        caret_ = Length();
        const std::u16string line = CurrentLine();
        TextView::KeyDown(key, unicode);
        RunCommand(line.c_str());
        return true;
    }
    return TextView::KeyDown(key, unicode);
}

void ConsoleView::AppendTextUtf8(const char* text)
{
    const float before = contentHeight_;
    TextView::AppendTextUtf8(text);
    ScrollBy(0, contentHeight_ - before);
}

} // namespace Trel
