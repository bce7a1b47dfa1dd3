#include "ui/ui.h"
#include "ui/uisound.h"

#include "nurl/dms.h"
#include "core/cmd.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "render/loadtexture.h"
#include "render/ogl.h"
#include "trel/font.h"

#include <cstdlib>
#include <string>

// No interface views exist yet: nothing has focus, nothing is in game unless the setting
// VY7_IN_GAME=1 asks for the world view (whole-program tests of the world's drawing).
namespace {
bool g_inGameStandIn = [] {
    const char* v = std::getenv("VY7_IN_GAME");
    return v && v[0] == '1' && v[1] == 0;
}();
}
bool uiInGame() { return g_inGameStandIn; }
void uiSetInGameStandIn(bool inGame) { g_inGameStandIn = inGame; }
bool uiHasFocusView() { return false; }
bool uiMouseCaptured() { return false; }
bool uiKeyGroupHeldOff(int) { return false; }
void uiDespawn(const IACEvent*, int, const WindowKeyEvent*, int) {}
void uiPerFrame() { uiSoundTableSweep(); }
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

namespace {
int fontTexture(const char* name, uint32_t colorKey, uint32_t flags)
{
    return loadTextureByCStr(name, int(colorKey), int(flags));
}

bool fontTextureInfo(int index, uint32_t* glName, int* width, int* height)
{
    const OglTexture* t = oglGetTextureEntry(index);
    uint32_t name = loadTextureGetGLName(index);
    if (!t || !(name ? name : t->glName))
        return false;
    *glName = name ? name : t->glName;
    *width = t->width[0];
    *height = t->height[0];
    return true;
}

bool fontFile(const char* path, std::string* out)
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!fsLoadFile(path, &data, &size))
        return false;
    out->assign(reinterpret_cast<const char*>(data), data ? size : 0);
    free(data);
    return true;
}

void fontFatal(const char* message)
{
    dmsFatal("", 0, -1, "fonts", "%s", message);
}
} // namespace

bool fontInit()
{
    fontSetHost(FontHost{fontTexture, fontTextureInfo, fontFile, fontFatal, cmdAltFont != 0});
    return Trel::fontInit() != 0;
}

void fontKill() { Trel::fontKill(); }
