#pragma once
// The single-line text field (history, completion, obscured input, horizontal scrolling; it
// fires on Return) and the input-method view that shows a composition over the focused field.
// Main thread only.
#include "trel/control.h"
#include "trel/textview.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Trel {

class TextControl : public Control, public TextContainer {
public:
    TextControl();
    void Draw() override;
    void SetValue(const Value& value) override;
    bool KeyDown(int32_t key, int32_t character) override;
    bool KeyUp(int32_t key, int32_t character) override;
    bool MouseDown(float x, float y, int32_t button) override;
    void GetPreferredSize(float* width, float* height) override;
    void GetMinSize(float* width, float* height) override { GetPreferredSize(width, height); }
    virtual void SetObscure(bool obscure) { obscure_ = obscure; }
    virtual void SetFakeLength(int length) { fakeLength_ = length; }
    virtual void SetMaintainFake(bool maintain) { maintainFake_ = maintain; }

    void SetTextUtf8(const char* text) override;
    void SetText(const char16_t* text) override;
    void AppendTextUtf8(const char* text) override;
    void AppendText(const char16_t* text) override;
    void ReplaceRange(const char16_t* text, int start, int end) override;
    void DeleteRange(int start, int end) override;
    bool GetCaretPosition(float* x, float* y) override;
    bool GetAnchorPosition(float* x, float* y) override;
    void CaretMoved() override;
    View* OwnerView() override { return this; }
    int MaxLength() const override { return maxLength_; }

    void SetMaxLength(int length) { maxLength_ = length; }
    void SetAlignment(int32_t align) { align_ = align; }
    void SetHistorySize(int n);
    int GetHistory(std::vector<std::u16string>* list, bool clearFirst) const;
    int SetHistory(const std::vector<std::u16string>* list, bool clearFirst);
    using Completion = std::u16string (*)(const std::u16string& text, bool repeated);
    void SetCompletionCallback(Completion callback) { completion_ = callback; }
    int FakeLength() const { return fakeLength_; }
    // What Draw shows: asterisks in obscure mode.
    std::u16string ShownText() const;
    float TextOffset() const { return offset_; }

private:
    float widthOf(const std::u16string& s, size_t count);
    void dropFake()
    {
        if (!maintainFake_)
            fakeLength_ = 0;
    }
    void send();

    int maxLength_ = 0;
    int32_t align_ = ALIGN_LEFT;
    std::unique_ptr<std::vector<std::u16string>> history_;
    int capacity_ = 0, position_ = 0, lastKey_ = -1;
    float offset_ = 3;
    bool obscure_ = false, maintainFake_ = false;
    int fakeLength_ = 0;
    Completion completion_ = nullptr;
};

// Shows an input method's composition next to the focused text container. Its script's
// Update(name) runs through the update hook (the script-element layer installs it).
class IMEControl : public View {
public:
    IMEControl() = default;
    void Draw() override;
    void Hide() override;

    // The focused visible text container becomes the target (a different one resets first).
    bool Attach();
    void BeginComposition();
    int SetComposition(const char16_t* text);
    int CommitResult(const char16_t* text);
    void SetReading(const char16_t* text);
    void SetCandidates(int number, const std::vector<std::u16string>* list, int selection);
    void Reset(bool restore);
    void RunUpdate(const char* name);
    void SetDescription(const char16_t* text, bool active);
    void SetCursorPos(int pos);

    TextContainer* Target() const { return target_; }
    const std::u16string& Composition() const { return composition_; }
    const std::u16string& Reading() const { return reading_; }
    const std::u16string& Result() const { return result_; }
    const std::u16string& Description() const { return description_; }
    const std::vector<std::u16string>* Candidates() const { return candidates_; }
    int Selection() const { return selection_; }
    int CursorPos() const { return cursorPos_; }
    bool Active() const { return active_; }

    // Runs "Update('<name>')" in the view's script scope; null: nothing runs.
    using UpdateHook = void (*)(IMEControl* view, const char* script);
    static void SetUpdateHook(UpdateHook hook);

private:
    void takeSaved();

    bool active_ = false;
    std::u16string saved_, description_, composition_, reading_, result_;
    const std::vector<std::u16string>* candidates_ = nullptr;
    int selection_ = 0, cursorPos_ = 0, number_ = 0;
    int savedCaret_ = 0, savedAnchor_ = 0;
    float caretX_ = 0;
    TextContainer* target_ = nullptr;
    View* targetView_ = nullptr;
};

} // namespace Trel
