#pragma once
// The interface's side of the input methods: which view takes composed text, the root
// viewport's focus callback, the message pump's key hook and the "ime" view's script updates.
// Main thread only.
struct PlatMsg;
namespace Trel {
class View;
}

// The view holding the keyboard focus when it is visible and takes text; null otherwise
// (also before the interface exists).
Trel::View* uiGetFocusedTextView();
// The root viewport's focus callback: the input method follows the focus, except under the
// simplified Chinese text service while a view gains it.
void uiFocusCallback(bool focusGained);
// The pump's hook before a message is dispatched: a key-down the input method took (virtual
// key 229) is queued as the key it stood for, when the input method tells one.
void uiPreTranslateMessage(const PlatMsg& msg);
// Makes the "ime" view's Update(name) run in its page's scope.
void uiImeInstallUpdateHook();
