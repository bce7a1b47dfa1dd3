/*
 * Links the input method with the interface: focus changes and the keys it took go to the input
 * layer, and "ime" view updates run as scripts.
 */
#include "ui/uiime.h"

#include "input/dimain.h"
#include "input/ime.h"
#include "platform/plat_window.h"
#include "trel/textcontrol.h"
#include "trel/textview.h"
#include "ui/ui.h"

namespace {

void runImeUpdate(Trel::IMEControl* view, const char* script) { uiRunScript(view, script); }

} // namespace

Trel::View* uiGetFocusedTextView()
{
    if (!uiGetViewport())
        return nullptr;
    Trel::View* focused = uiFocusedView();
    return dynamic_cast<Trel::TextContainer*>(focused) ? focused : nullptr;
}

void uiFocusCallback(bool focusGained)
{
    if (focusGained && imeGetKeyboardLayout() == IME_LAYOUT_CHINESE_TEXT_SERVICE)
        return;
    imeUpdateFocus();
}

void uiPreTranslateMessage(const PlatMsg& msg)
{
    if (msg.message != PLAT_WM_KEYDOWN || msg.wParam != IME_VK_PROCESSKEY)
        return;
    const uint32_t key = imeGetVirtualKey();
    // Still 229 means no real key is known, so nothing is queued. Bits 16 to 23 of lParam hold the
    // scan code.
    if (key != IME_VK_PROCESSKEY)
        dimainQueueWindowKey(key, uint32_t(msg.lParam >> 16) & 0xFF);
}

void uiImeInstallUpdateHook() { Trel::IMEControl::SetUpdateHook(runImeUpdate); }
