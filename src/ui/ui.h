#pragma once
// Game interface: what the window and the frame loop call. Main thread only.
#include "input/dimain.h"

struct PlatMsg;

// True while the player is in the game world.
bool uiInGame();
// True when a view holds the keyboard focus.
bool uiHasFocusView();
// True while the interface owns the mouse.
bool uiMouseCaptured();
// True while scripts hold key group 1 or 2 off.
bool uiKeyGroupHeldOff(int group);
// The interface's per-frame input step (idle tracking, despawn action).
void uiDespawn(const DiInputEvent* events, int count, const DiRawKeyEvent* raw, int rawCount);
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
