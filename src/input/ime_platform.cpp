// The input-method back end over the platform window: the system's input method (whatever the
// desktop runs) composes, and its text-editing and text-input events arrive as composition
// messages with the composition, cursor and result kept by the window. It tells no
// candidates, reading or conversion mode, and names no layout: the indicator is "A".
#include "input/ime.h"

#include "platform/plat_window.h"

namespace {

// US English: the language of the indicator, no layout handle of an input method's own.
constexpr uint64_t kLayout = 0x04090409u;

class PlatformBackend : public IMEBackend {
public:
    bool attach(PlatWindow* window) override
    {
        window_ = platIsWindow(window) ? window : nullptr;
        return window_ != nullptr;
    }
    void detach() override { window_ = nullptr; }
    uint64_t keyboardLayout() override { return kLayout; }
    void activateLayout(uint64_t) override {}
    // Keys reach the system's input method under any layout while text input is on.
    bool layoutHasIme(uint64_t) override { return true; }
    std::u16string imeDescription(uint64_t) override { return {}; }
    bool layoutDisplayName(uint64_t, std::u16string*) override { return false; }
    std::u16string compositionString(uint32_t kind) override
    {
        std::u16string text;
        platImeGetString(window_, kind, &text);
        return text;
    }
    int cursorPos() override { return platImeGetCursorPos(window_); }
    bool candidateList(ImeCandidateList*) override { return false; }
    bool setOpenStatus(bool open) override
    {
        if (!platIsWindow(window_))
            return false;
        platImeSetOpen(window_, open);
        return true;
    }
    bool openStatus() override { return platImeIsOpen(window_); }
    uint32_t conversionMode() override { return 0; }
    void toggle() override {}
    // Keys the input method takes never reach the window.
    uint32_t virtualKey() override { return IME_VK_PROCESSKEY; }

private:
    PlatWindow* window_ = nullptr;
};

} // namespace

std::unique_ptr<IMEBackend> imeCreatePlatformBackend() { return std::make_unique<PlatformBackend>(); }
