#include "ui/ui.h"

#include "nurl/dms.h"

// No interface views exist yet: nothing has focus, nothing is in game.
bool uiInGame() { return false; }
bool uiHasFocusView() { return false; }
bool uiMouseCaptured() { return false; }
bool uiKeyGroupHeldOff(int) { return false; }
void uiDespawn(const DiInputEvent*, int, const DiRawKeyEvent*, int) {}
void uiPerFrame() {}
void uiRender() {}
void uiUpdateSpawnState() {}
void uiSetCursor(int) {}

void uiKill()
{
    dmsLog("", 0, 6, "[uiKill] Begin");
    dmsLog("", 0, 6, "[uiKill] End");
}

void uiImeProcessKeyHook(const PlatMsg&) {}
