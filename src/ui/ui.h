#pragma once
// Game interface: start-up, frame, input and shutdown of the interface toolkit inside the
// client, view loading, script running and the interface's resource lookups. Main thread only.
#include "input/dimain.h"

#include <cstdint>

struct PlatMsg;
struct JSContext;
namespace JS {
class Value;
}
namespace Trel {
class View;
class Viewport;
class MessageLoop;
struct ImageRef;
namespace js {
class Object;
}
} // namespace Trel

// ---- start-up, frame, shutdown ---------------------------------------------------------

// Creates the interface: localisation tables, file hooks, graphics context, root viewport,
// message loop, script engine with the game object as global, element kinds and host hooks.
// Ends the program with "default font not found!" when the default font cannot be set. 0.
int uiRegisterElements();
// Registers the atlases and runs "ui/game.js". 0.
int uiStart();
// Per-frame update: drains the message loop and ticks the periodicals.
void uiPerFrame();
// Draws the interface over the current frame.
void uiRender();
// Feeds one tick of input; true when a view consumed an event.
bool uiProcessInput(const IACEvent* actions, int actionCount, const WindowKeyEvent* keys, int keyCount);
// Logs "[uiKill] Begin" and "[uiKill] End" around freeing the icon sets. 0.
int uiKill();

// ---- state ------------------------------------------------------------------------------

bool uiInGame();
// Sets what uiInGame answers (the spawn steps; tests).
void uiSetInGameStandIn(bool inGame);
bool uiHasFocusView();
Trel::View* uiFocusedView();
// True while the interface owns the mouse (pointer mode on).
bool uiMouseCaptured();
// True while scripts hold key group 1 or 2 off.
bool uiKeyGroupHeldOff(int group);
// Per-frame spawn-state step.
void uiUpdateSpawnState();
void uiSetCursor(int on);
int32_t uiGetCursor();
int uiSetTemporaryCursor(bool on);
bool uiMouseButtonDown(int button);
bool uiSetFontSize(float size, const char* fontFile);
void uiSetTooltips(bool on);
// "CONSOLE: " + the text (1023 characters at most) into the debug log; the prefixed length,
// 0 (and nothing written) for an empty text.
int uiConsoleprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// False when the machine is below the minimum specification (start-up stops).
bool uiCheckMinimumSpec();

// ---- views and scripts ------------------------------------------------------------------

// Loads "<name>.uixml" (from "ui/xml/"); attaches it to the root viewport, runs its scripts
// and shows it as asked. The tree's root, or null.
Trel::View* uiLoadView(const char* name, bool attach, bool show);
Trel::View* uiFindView(const char* name);
Trel::Viewport* uiGetViewport();
Trel::MessageLoop* uiGetMessageLoop();
Trel::js::Object* uiGetGameObject();
void uiGarbageCollect();
// The name of the view loaded last; empty before any.
const char* uiLastLoadedView();
// Evaluates the text in the global scope; the result is dropped.
void uiRunScript(const char* script);
// Evaluates the text in the scope of the view's script element; nothing without one.
void uiRunScript(Trel::View* view, const char* script);
// Calls the function of that name as the view's scripts see it with one text argument, which
// stays a value (never script source). False without a script element or such a function, or
// when the call fails.
bool uiCallViewFunction(Trel::View* view, const char* function, const char16_t* text);
using UiNativeCallback = void (*)(JSContext* cx, unsigned argc, JS::Value* argv);
// Calls the game object's function `name` with up to 10 texts (null: ""); the native callback
// is what the script's "game.uicallback" reaches. The call's result (0/false without a game
// object or on failure).
bool uiCallScriptText(const char* name, UiNativeCallback callback, int count, ...);
// As uiCallScriptText with script values (at most 10 taken).
JS::Value uiCallScript(const char* name, int argc, const JS::Value* argv, UiNativeCallback callback);
// Calls the game object's function `name` without arguments: 1 when its answer is true as scripts
// count truth, else 0 (also without a game object, the function or on failure).
int uiCallScriptAnswer(const char* name);
void uiSetPendingCallback(UiNativeCallback callback);
// Calls the pending native callback with the script's arguments, when there is one.
void uiInvokeCallback(JSContext* cx, unsigned argc, JS::Value* argv);
// Whether a callback's first argument is true as scripts count truth (false without one).
bool uiCallbackAnswer(unsigned argc, const JS::Value* argv);

// ---- text -------------------------------------------------------------------------------

const char16_t* uiToWide(const char* utf8);
const char16_t* uiToWideAlt(const char* utf8);
const char* uiToNarrow(const char16_t* wide);

// ---- resources --------------------------------------------------------------------------

// The language folder name of "app.language" (0 english ... 6 russian).
const char* uiLanguageName();
// Maps a resource name to its file-layer path: "loc://x" to the language folder (English when
// missing there), "*.uixml" under "ui/xml/", "*.ttf" under "fonts/". Names that climb out
// ("..") or are absolute are refused: the empty text.
const char* uiLocateFile(const char* name);
bool uiFileExists(const char* name);
int uiLoadCachedImage(const char* name);
// The texture-table index of an interface image file, loaded on first use and cached by name.
inline int uiTextureIndexByName(const char* name) { return uiLoadCachedImage(name); }
void uiFreeImage(const char* name);
int uiLoadBitmap(const char* name);
Trel::ImageRef* uiFindImage(Trel::ImageRef* out, const char* name, int extra = 0);
void uiPurgeImageCache();

// The two text fonts; false stops the session start-up.
bool fontInit();
void fontKill();
