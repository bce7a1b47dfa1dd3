#pragma once
// Input methods for the interface's text fields (Chinese, Japanese, Korean): the composition,
// reading, candidate list and status come from the system's input method and are shown by
// the interface's own "ime" view instead of the input method's windows. One client exists
// from the window layer's start-up to its shutdown. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct PlatWindow;
namespace Trel {
class IMEControl;
class View;
} // namespace Trel

// The keyboard layout whose focus changes the interface leaves alone (simplified Chinese
// text service).
constexpr uint64_t IME_LAYOUT_CHINESE_TEXT_SERVICE = 0xE0040804u;

// Window messages and notifications the client answers (values of the system's).
enum : uint32_t {
    IME_IMN_CLOSESTATUSWINDOW = 0x1,
    IME_IMN_OPENSTATUSWINDOW = 0x2,
    IME_IMN_CHANGECANDIDATE = 0x3,
    IME_IMN_CLOSECANDIDATE = 0x4,
    IME_IMN_OPENCANDIDATE = 0x5,
    IME_IMN_SETOPENSTATUS = 0x8,
    IME_IMN_GUIDELINE = 0xD,
    IME_IMN_PRIVATE = 0xE,
    IME_CMODE_NATIVE = 0x1,
    IME_VK_PROCESSKEY = 229,
};

// Strings of the client, by index.
enum ImeString : int { IME_STR_LANGUAGE = 0, IME_STR_COMPOSITION = 1, IME_STR_READING = 2, IME_STR_RESULT = 3 };

// The system's candidate list as the input method gives it.
struct ImeCandidateList {
    uint32_t style = 0;
    uint32_t count = 0;
    uint32_t selection = 0;
    uint32_t pageStart = 0;
    uint32_t pageSize = 0;
    std::vector<std::u16string> entries;
};

// What the client needs of the system's input method for the game window. The layout
// handle's low word is the language (primary language in its low 10 bits).
class IMEBackend {
public:
    virtual ~IMEBackend() = default;
    // Takes the window's input context; false when it has none.
    virtual bool attach(PlatWindow* window) = 0;
    virtual void detach() = 0;
    virtual uint64_t keyboardLayout() = 0;
    // Makes the layout the process's.
    virtual void activateLayout(uint64_t layout) = 0;
    // The layout is served by an input method (where layouts have handles of their own for
    // input methods, the handle is one of those: 0xE0000000 to 0xEFFFFFFF in its low half).
    virtual bool layoutHasIme(uint64_t layout) = 0;
    // The input method's own description of the layout; empty when it has none.
    virtual std::u16string imeDescription(uint64_t layout) = 0;
    // The layout's display name as the system lists it; false when it lists none.
    virtual bool layoutDisplayName(uint64_t layout, std::u16string* name) = 0;
    // The composition's strings (GCS_COMPSTR, GCS_COMPREADSTR, GCS_RESULTSTR): empty when
    // there is no such string.
    virtual std::u16string compositionString(uint32_t kind) = 0;
    virtual int cursorPos() = 0;
    // The current candidate list; false when there is none.
    virtual bool candidateList(ImeCandidateList* out) = 0;
    // Opens or closes the input method; false when that was refused.
    virtual bool setOpenStatus(bool open) = 0;
    virtual bool openStatus() = 0;
    virtual uint32_t conversionMode() = 0;
    // Switches between the input method and plain keys.
    virtual void toggle() = 0;
    // The key a key-down taken by the input method stood for; IME_VK_PROCESSKEY when unknown.
    virtual uint32_t virtualKey() = 0;
};

// The back end over the platform window's text-editing and text-input events: composition,
// cursor and result; no candidates, reading or status of its own.
std::unique_ptr<IMEBackend> imeCreatePlatformBackend();

class IMEBase {
public:
    IMEBase() = default;
    IMEBase(const IMEBase&) = delete;
    IMEBase& operator=(const IMEBase&) = delete;
    virtual ~IMEBase();
    virtual void UpdateFocus();
    virtual void SetupReadingWindow() {}
    virtual void Initialize() {}
    virtual void ToggleInputMethod() {}
    virtual const std::vector<std::u16string>& GetCandidates(bool refresh);
    virtual const std::vector<std::u16string>& GetCandidatePage(bool refresh);
    virtual void SetString(int index, const std::u16string& text);
    virtual void SetStringChars(int index, const char16_t* text);
    virtual const std::u16string& GetString(int index, bool refresh);
    virtual int32_t GetCursorPos(bool refresh);
    virtual int32_t GetValue() { return value_; }
    virtual void Enable() { enabled_ = true; }
    virtual void Disable() { enabled_ = false; }
    virtual bool IsUnavailable() { return false; }
    virtual bool IsActive(uint32_t) { return false; }
    virtual bool IsEnabled() { return enabled_; }
    virtual bool GetSecondFlag() { return secondFlag_; }
    virtual bool HandleWindowMessage(uint32_t&, uint64_t&, int64_t&) { return false; }
    virtual void OnFocusGained() { Enable(); }
    virtual void OnFocusLost() { Disable(); }
    virtual void OnInputLanguageChanged();
    virtual Trel::IMEControl* GetControl();
    virtual void SetComposing(bool composing);
    virtual void SetCursorPos(int32_t position);
    virtual void SetComposition(const std::u16string& text);
    virtual void SetResult(const std::u16string& text);
    virtual void SetReading(const std::u16string& text);
    virtual void SetCandidateList(int kind, const std::vector<std::u16string>* list, int selection);
    virtual void HideControl(bool restore);
    virtual void SetStatus(int32_t status) { status_ = status; }
    virtual int32_t GetStatus() { return status_; }
    virtual void Update() {}
    virtual uint32_t GetRealVirtualKey() { return 0; }

    bool Composing() const { return composing_; }
    Trel::View* FocusedTextView() const { return focusedView_; }
    uint32_t CandidateSelection() const { return candidateSelection_; }
    uint32_t CandidatePageStart() const { return pageStart_; }

protected:
    // The page: the list's entries from the page start on, page size of them, within the count.
    void refillPage();

    bool composing_ = false;
    bool secondFlag_ = false;
    bool enabled_ = false;
    int32_t cursorPos_ = 0;
    int32_t value_ = 1;
    int32_t status_ = 3;
    std::map<int, std::u16string> strings_;
    std::vector<std::u16string> candidates_;
    uint32_t candidateStyle_ = 0, candidateCount_ = 0, candidateSelection_ = 0, pageStart_ = 0, pageSize_ = 0;
    std::vector<std::u16string> page_;
    Trel::View* focusedView_ = nullptr; // compared only: the view may be gone
};

class IMEClient : public IMEBase {
public:
    // Null: the platform back end.
    explicit IMEClient(std::unique_ptr<IMEBackend> backend = nullptr);
    ~IMEClient() override;
    void Initialize() override;
    void ToggleInputMethod() override;
    const std::vector<std::u16string>& GetCandidates(bool refresh) override;
    const std::u16string& GetString(int index, bool refresh) override;
    int32_t GetCursorPos(bool refresh) override;
    void Enable() override;
    void Disable() override;
    bool IsUnavailable() override { return unavailable_; }
    bool IsActive(uint32_t flags) override;
    bool IsEnabled() override { return enabled_ && IsActive(3); }
    bool HandleWindowMessage(uint32_t& message, uint64_t& wParam, int64_t& lParam) override;
    void OnInputLanguageChanged() override;
    virtual void SetOpenStatus(bool open);

    // The layout last seen (0 before the first look).
    uint64_t Layout() const { return layout_; }
    bool Initialised() const { return initialised_; }
    bool ChineseMode() const { return chineseMode_; }
    IMEBackend* Backend() const { return backend_.get(); }

private:
    void RefreshStatus();
    void RefreshLanguageIndicator();
    // Takes the current layout; true when it changed.
    bool takeLayout();

    std::unique_ptr<IMEBackend> backend_;
    PlatWindow* window_ = nullptr;
    bool unavailable_ = false;
    bool initialised_ = false;
    bool chineseMode_ = false;
    bool hasContext_ = false;
    uint64_t layout_ = 0;
};

// Destroys an existing client, then makes a new one (null back end: the platform's).
void imeCreate(std::unique_ptr<IMEBackend> backend = nullptr);
void imeDestroy();
// Shutdown hook after the client start-up's shutdown: nothing is left to do.
void imeKill();
IMEClient* imeGetInstance();
// The focus of the interface's text views changed: the client enables or disables.
void imeUpdateFocus();
// The key a key-down the input method took stood for; IME_VK_PROCESSKEY without a client.
uint32_t imeGetVirtualKey();
// The client's current keyboard layout; 0 without a client.
uint64_t imeGetKeyboardLayout();
