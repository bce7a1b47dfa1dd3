#pragma once
// Game interface: what the window, the frame loop and the session call. Main thread only.
#include "input/dimain.h"

struct PlatMsg;

// True while the player is in the game world.
bool uiInGame();
// Until the game world is built: sets what uiInGame answers (tests).
void uiSetInGameStandIn(bool inGame);
// True when a view holds the keyboard focus.
bool uiHasFocusView();
// True while the interface owns the mouse.
bool uiMouseCaptured();
// True while scripts hold key group 1 or 2 off.
bool uiKeyGroupHeldOff(int group);
// The interface's per-frame input step (idle tracking, despawn action).
void uiDespawn(const IACEvent* events, int count, const WindowKeyEvent* raw, int rawCount);
// Per-frame interface update and drawing.
void uiPerFrame();
void uiRender();
// Per-frame spawn-state step.
void uiUpdateSpawnState();
// Shows (1) the interface cursor.
void uiSetCursor(int on);
// Logs "[uiKill] Begin" and "[uiKill] End" around the interface shutdown.
void uiKill();
// Runs on each window message before it is dispatched (input-method processing key).
void uiImeProcessKeyHook(const PlatMsg& msg);

struct UiView;

// Registers the interface's element kinds.
void uiRegisterElements();
// False when the machine is below the minimum specification (start-up stops).
bool uiCheckMinimumSpec();
// Starts the interface with its main script ("ui/game.js").
void uiStart(const char* script);
// Loads a view by name; the view, or null.
UiView* uiLoadView(const char* name, int show, int modal);
// A loaded view by name, or null.
UiView* uiFindView(const char* name);
// Runs a script in a view.
void uiRunScript(UiView* view, const char* script);
// The name of the view loaded last; empty before any.
const char* uiLastLoadedView();

// The two text fonts; false stops the session start-up.
bool fontInit();
void fontKill();
