#pragma once
// Shared inside the interface module.
#include "ui/ui.h"

#include <cstdint>
#include <string>

struct PersIconSet;

namespace Trel {
class CSSViewDrawerFactory;
class GraphicsContext;
struct FileCallbacks;
} // namespace Trel

struct UiState {
    Trel::Viewport* viewport = nullptr;
    Trel::MessageLoop* loop = nullptr;
    Trel::js::Object* game = nullptr;
    Trel::CSSViewDrawerFactory* drawerFactory = nullptr;
    int32_t pointerMode = 1;
    bool temporaryPointer = false;
    bool inGame = false;
    bool buttons[4] = {false, false, false, false};
    float lastX = 0, lastY = 0;
    int32_t leftHeld = 0;
    uint32_t lastActivity = 0;
    std::string pageName;
    int32_t pageValue = 0, pagePending = 0;
    UiNativeCallback pendingCallback = nullptr;
    std::string lastView;
    // Map-key icons load on first use; the other two at start-up. uiKill frees what is loaded.
    PersIconSet* mapKeyIcons = nullptr;
    PersIconSet* mapVehicleIcons = nullptr;
    PersIconSet* chatIcons = nullptr;
    PersIconSet* rankIcons = nullptr; // on first use, like the map-key icons
    // Set by the scripts: the key bindings (0) and the second key group (1) are held off.
    bool keyBlock[2] = {false, false};
};

UiState& uiState();
// The interface's file table: names through uiLocateFile, then the file layer.
const Trel::FileCallbacks& uiHostFiles();
// The frame clock in milliseconds.
uint32_t uiNow();
// Test seams: a viewport of the test's own in place of the one start-up makes (null: none),
// and where the pointer position comes from (null: the window's cursor).
void uiSetViewportForTest(Trel::Viewport* viewport);
// The toolkit's blank textures over the texture table and their release (start-up installs them).
void uiInstallTextureHooks();
void uiSetCursorSourceForTest(void (*source)(int* x, int* y));
// Start-up's icon sets: the map vehicle icons and the chat icons (a set already loaded stays).
void uiLoadIconSets();
// Installs the font pages' texture and file hooks.
void uiInstallFontHost();
// A texture file through the texture loader: its table index, -1 when it does not load.
int uiLoadTextureFile(const char* name);
// The interface's graphics context: textures are texture-table indices bound through the device.
Trel::GraphicsContext* uiMakeGraphicsContext();
// The script error reporter (also used by tests).
void uiReportScriptError(JSContext* cx, const char* message, void* report);
