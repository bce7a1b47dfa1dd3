#include "ui/ui.h"

#include "nurl/dms.h"
#include "core/dbg.h"
#include <string>

// No interface views exist yet: nothing has focus, nothing is in game.
bool uiInGame() { return false; }
bool uiHasFocusView() { return false; }
bool uiMouseCaptured() { return false; }
bool uiKeyGroupHeldOff(int) { return false; }
void uiDespawn(const IACEvent*, int, const WindowKeyEvent*, int) {}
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

namespace {
std::string g_lastView;
} // namespace

void uiRegisterElements() {}
bool uiCheckMinimumSpec() { return true; }
void uiStart(const char* script) { dbgMessage(DBG_UI, 2, "[uiStart] %s", script); }

UiView* uiLoadView(const char* name, int, int)
{
    g_lastView = name;
    dbgMessage(DBG_UI, 2, "[uiLoadView] %s", name);
    return nullptr;
}

UiView* uiFindView(const char*) { return nullptr; }
void uiRunScript(UiView*, const char*) {}
const char* uiLastLoadedView() { return g_lastView.c_str(); }

bool fontInit() { return true; }
void fontKill() {}
