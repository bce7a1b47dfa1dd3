/*
 * Keeps just the name of the view last asked for: loading and finding a view give null, scripts
 * are dropped, and the machine check and font start-up pass.
 */
#include "ui/ui_session.h"

#include "app/dbg.h"

#include <string>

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
