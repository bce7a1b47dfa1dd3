/*
 * Declares three layers of editable text. The base container holds the UTF-16 string, the caret
 * and the anchor, and calls empty hooks for a moved caret, changed text or a new size, so it can
 * be used without any layout. The text view joins that container to a View, overrides those hooks
 * and keeps the text as a vector of lines with a first visible one. The console view builds on it
 * with a history of lines and a callback for commands.
 */
#pragma once
// Editable wide text with a caret and a selection anchor (TextContainer), the multi-line
// word-wrapped text view and the console view that keeps a history of typed lines.
//
// Positions are indices 0..length; -1 as a start position means the caret, as an end
// position the anchor. Main thread only.
#include "trel/view.h"

#include <deque>
#include <string>
#include <vector>

namespace Trel {

// Return and the keypad's Enter are separate codes, so code that treats them alike has to test
// both.
enum TextKey : int32_t {
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_RETURN = 13,
    KEY_DELETE = 127,
    KEY_KP_ENTER = 271,
    KEY_UP = 273,
    KEY_DOWN = 274,
    KEY_RIGHT = 275,
    KEY_LEFT = 276,
    KEY_HOME = 278,
    KEY_END = 279,
    KEY_PAGEUP = 280,
    KEY_PAGEDOWN = 281,
};

// OwnerView is the one pure virtual method; everything else has a body or a neutral default, so a
// subclass needs no more than that to be usable.
class TextContainer {
public:
    TextContainer() = default;
    virtual ~TextContainer() = default;
    // UTF-8 in the toolkit's rotating buffers.
    virtual const char* GetTextUtf8(bool selectedOnly);
    // Valid until the next change (the whole text) or the next GetRange (a selection).
    virtual const char16_t* GetText(bool selectedOnly);
    virtual void SetTextUtf8(const char* text);
    // Replaces the selection, or the whole text without one.
    virtual void SetText(const char16_t* text);
    virtual void AppendTextUtf8(const char* text);
    virtual void AppendText(const char16_t* text);
    virtual void ReplaceRange(const char16_t* text, int start, int end);
    virtual void DeleteRange(int start, int end);
    virtual int GetCaret() { return caret_; }
    virtual int GetAnchor() { return anchor_; }
    virtual void SetCaret(int pos);
    virtual void SetAnchor(int pos);
    virtual bool GetCaretPosition(float* x, float* y);
    virtual bool GetAnchorPosition(float* x, float* y);
    // One buffer shared by every container.
    virtual const char16_t* GetRange(int start, int end);
    virtual void SetCaretAndAnchor(int caret, int anchor);
    // Caret and anchor are not ordered: the caret may lie before or after the anchor. Code that
    // needs start <= end cannot take the pair as it stands.
    virtual bool HasSelection() { return caret_ != anchor_; }
    virtual void NormaliseRange(int& start, int& end);
    virtual void ClampPosition(int& pos);
    virtual void MoveCaret(int dx, int dy);
    virtual void MoveCaretHorizontally(int delta, bool toLineEdge);
    virtual void MoveCaretVertically(int delta, bool toEdge);
    virtual void ResizeToText() {}
    virtual void CaretMoved() {}
    virtual void TextChanged() {}
    virtual View* OwnerView() = 0;

    // Counts UTF-16 units, not characters: a character outside the basic plane is a surrogate pair
    // and adds 2.
    int Length() const { return int(str_.size()); }
    const std::u16string& Text() const { return str_; }
    bool IsSelecting() const { return selecting_; }
    void SetSelecting(bool selecting) { selecting_ = selecting; }
    bool KeyLock() const { return keyLock_; }
    void SetKeyLock(bool lock) { keyLock_ = lock; }
    // 0 unlimited.
    virtual int MaxLength() const { return 0; }

protected:
    std::u16string str_;
    // Both start at 0, and as equal positions mean no selection, a new container has none.
    int caret_ = 0, anchor_ = 0;
    bool selecting_ = false, keyLock_ = false;
};

struct TextLine {
    std::u16string text;
    bool lineBreak = false;
    int start = 0;
};

// The object has two polymorphic bases, so a View pointer and a TextContainer pointer to it can
// differ in address. Convert between them with C++ casts; OwnerView gives the View side.
class TextView : public View, public TextContainer {
public:
    TextView();
    void Draw() override;
    void ResizeTo(float width, float height) override;
    void ResizeBy(float dw, float dh) override;
    void FitToFont(int baseSize) override;
    void SetValue(const Value& value) override;
    bool KeyDown(int32_t key, int32_t character) override;
    bool KeyUp(int32_t key, int32_t character) override;
    bool MouseDown(float x, float y, int32_t button) override;
    bool MouseWheel(float x, float y, int32_t direction) override;

    void SetCaret(int pos) override;
    void SetAnchor(int pos) override;
    bool GetCaretPosition(float* x, float* y) override;
    bool GetAnchorPosition(float* x, float* y) override;
    void MoveCaretHorizontally(int delta, bool toLineEdge) override;
    void MoveCaretVertically(int delta, bool toEdge) override;
    void ResizeToText() override;
    void CaretMoved() override {}
    void TextChanged() override;
    View* OwnerView() override { return this; }
    // Replaces the base's fixed 0. maxLength_ itself starts at 0, so a view is unlimited until
    // SetMaxLength is called.
    int MaxLength() const override { return maxLength_; }

    // Stores the limit without touching the text, so text that is already too long stays as it is
    // until IsFull cuts it.
    void SetMaxLength(int length) { maxLength_ = length; }
    void SetShadow(float x, float y)
    {
        shadowX_ = x;
        shadowY_ = y;
    }
    void SetWheelScrolling(bool on) { wheel_ = on; }
    // Stores the number and does not run Layout.
    void SetLineSpacing(float spacing) { spacing_ = spacing; }
    int LineOfPosition(int pos) const;
    int ColumnAt(int line, float x);
    void ScrollToEnd();
    // Cuts a text longer than the maximum; true when no character may be added.
    bool IsFull();
    void Layout();
    const std::vector<TextLine>& Lines() const { return lines_; }
    int CaretLine() const { return caretLine_; }
    int AnchorLine() const { return anchorLine_; }
    int FirstVisibleLine() const { return firstVisible_; }

protected:
    float lineHeight();
    float charWidth(char16_t c);
    float widthOf(const std::u16string& s, size_t count);

    std::vector<TextLine> lines_;
    int maxLength_ = 0;
    int caretLine_ = 0, anchorLine_ = 0, firstVisible_ = 0, lineCount_ = 0;
    float spacing_ = 2;
    bool wheel_ = true;
    float shadowX_ = 0, shadowY_ = 0;
};

class ConsoleView : public TextView {
public:
    ConsoleView() = default;
    bool KeyDown(int32_t key, int32_t character) override;
    void AppendTextUtf8(const char* text) override;

    using CommandHandler = void (*)(const char16_t* line, void* user);
    // Both pointers are borrowed. Whatever user points to has to stay alive for as long as the
    // handler is set.
    void SetCommandHandler(CommandHandler handler, void* user)
    {
        handler_ = handler;
        user_ = user;
    }
    void RunCommand(const char16_t* line);
    std::u16string HistoryAt(int i) const;
    std::u16string CurrentLine() const;
    void ReplaceCurrentLine(const std::u16string& text);
    int HistoryCount() const { return int(history_.size()); }

private:
    // With the newest line at the front, index 0 is the latest entry, and each new line shifts the
    // older ones up by one.
    std::deque<std::u16string> history_; // newest first
    int browse_ = 0;
    CommandHandler handler_ = nullptr;
    void* user_ = nullptr;
};

} // namespace Trel
