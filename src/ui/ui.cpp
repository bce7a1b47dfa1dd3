// Interface start-up, frame, input and shutdown.
#include "map/map.h"
#include "map/mapaws.h"
#include "ui/ui_local.h"
#include "ui/uihud.h"
#include "ui/uiime.h"
#include "ui/uikeymap.h"
#include "ui/uimovie.h"
#include "ui/chat.h"

#include "ui/jsclient.h"
#include "ui/jsgame.h"
#include "ui/uiloc.h"
#include "ui/uisound.h"
#include "ui/uiatlas.h"
#include "ui/uigame.h"
#include "ui/uispec.h"

#include "app/app.h"
#include "app/ddp.h"
#include "app/gmlp.h"
#include "app/pi.h"
#include "app/rnmain.h"
#include "core/cmd.h"
#include "core/dbg.h"
#include "core/dbg_setting.h"
#include "core/fs.h"
#include "core/pref.h"
#include "hud/hudtext.h"
#include "hud/reticle.h"
#include "input/imap.h"
#include "net/chat.h"
#include "net/client.h"
#include "nurl/dms.h"
#include "render/ogl.h"
#include "script/scenario.h"
#include "script/tutorial.h"
#include "trel/builder.h"
#include "trel/dom.h"
#include "trel/drawer.h"
#include "trel/js.h"
#include "trel/periodical.h"
#include "trel/viewport.h"

#include <GL/glew.h>

// From render/glsl.h, whose RefPtr clashes with the script engine's.
void oglUseNoProgram();

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// The setting VY7_IN_GAME=1: the world without the interface (whole-program tests of the world).
bool worldOnly();

// The one interface state shared by start-up, frame, input and shutdown. The viewport and loop are
// set by uiRegisterElements, so functions that may run before it test them for null.
UiState g_ui;
// Where input reads the pointer position; tests put in their own source, and a null one brings
// this default back.
void (*g_cursorSource)(int*, int*) = appGetCursorClientPos;

// The toolkit's drawing over the rendering layer: textures are texture-table indices, and
// texture state goes through the layer's caches.
class piGraphicsContext : public Trel::GLGraphicsContext {
public:
    // Texturing is off after each pop, switched through the layer so its cache agrees. Drawing
    // that follows has to enable it again.
    void PopMatrix() override
    {
        GLGraphicsContext::PopMatrix();
        piDisableTexturing();
    }
    // A negative index means no texture and leaves the current binding alone.
    void BindTexture(int texture) override
    {
        if (texture >= 0)
            piSetTexture(texture, 0);
    }
    void EnableTexturing() override { piEnableTexture2D(); }
    void DisableTexturing() override { piDisableTexturing(); }
};

// ---- host file callbacks: resource names go through the locator, then the file layer ----

void* fileOpenRead(const char* path)
{
    const char* located = uiLocateFile(path);
    if (!*located)
        return nullptr;
    int64_t h = fsOpen(located, true);
    // File handles start at 0, which as a pointer would read as a failed open. One is added here
    // and taken off again in handleOf, so handle 0 travels as pointer value 1.
    return h < 0 ? nullptr : reinterpret_cast<void*>(intptr_t(h + 1));
}
// The path is used as given: the locator is for finding existing resources, and only reads and
// sizes go through it.
void* fileOpenWrite(const char* path)
{
    int64_t h = fsCreate(path);
    return h < 0 ? nullptr : reinterpret_cast<void*>(intptr_t(h + 1));
}
int64_t handleOf(void* h) { return int64_t(reinterpret_cast<intptr_t>(h)) - 1; }
int64_t fileRead(void* h, void* buffer, int64_t count) { return fsRead(handleOf(h), buffer, uint64_t(count)); }
int64_t fileWrite(void* h, const void* data, int64_t count) { return fsWrite(handleOf(h), data, uint64_t(count)); }
int fileClose(void* h)
{
    fsClose(handleOf(h));
    return 0;
}
// A file that is not found gives 0, the same as an empty one, so a caller cannot tell the two
// apart from the size.
int64_t fileSize(const char* path)
{
    const char* located = uiLocateFile(path);
    const int64_t size = *located ? fsFileSize(located) : -1;
    return size < 0 ? 0 : size;
}
int64_t fileSeek(void* h, int64_t offset) { return fsSeek(handleOf(h), offset, SEEK_SET); }

const Trel::FileCallbacks kHostFiles = {fileOpenRead, fileOpenWrite, fileRead, fileWrite, fileClose, fileSize, fileSeek};

int languageIndex() { return int(prefAppLanguage); }

// ---- hooks ----

Trel::ImageRef* blankImage(Trel::ImageRef* out, int width, int height, int format)
{
    *out = Trel::ImageRef();
    // On failure the caller gets the default ImageRef set above, not a half-filled one.
    int texture = piCreateRawTexture(-1, 0, width, height, format, 8, 4);
    if (texture < 0)
        return out;
    piUploadTexture(texture, 0);
    float u = 1, v = 1;
    piGetTextureCoordScale(texture, 0, &u, &v);
    out->texture = texture;
    // The corners run round the used part of the texture, which may be larger than the image. For
    // 100 pixels in a 128-wide level u is 100 / 128 = 0.78125, so drawing does not show the unused
    // rest.
    const float corners[4][2] = {{0, 0}, {u, 0}, {u, v}, {0, v}};
    memcpy(out->uv, corners, sizeof corners);
    return out;
}

void releaseTexture(int texture)
{
    if (texture >= 0)
        piFreeMipTextures(texture);
}

void abortLog(const char* text)
{
    // Logged before piAbort so that the text is on the console whatever the abort does next.
    uiConsoleprintf("JS ABORT: %s\n", text);
    piAbort("ui", 0, text);
}

std::u16string expandNarrow(const char* text) { return uiExpandText(text); }
std::u16string expandWide(const char16_t* text) { return uiExpandTextW(text); }

// Turns a key event into the toolkit's key number. Listed keys have fixed numbers, for example 71
// gives 13; the rest use their character if it is below 128 and 0 otherwise. A character such as
// 233 is not lost, because uiProcessInput passes it on beside the key.
int32_t toolkitKey(const WindowKeyEvent& e)
{
    switch (e.iac) {
    case 30: return 8;
    case 31: return 277;
    case 32: return 278;
    case 37: return 269;
    case 52: return 127;
    case 53: return 279;
    case 58: return 270;
    case 71: return 13;
    case 75: return 304;
    case 86: return 303;
    case 87: return 273;
    case 91: return 271;
    case 92: return 306;
    case 96: return 305;
    case 97: return 276;
    case 98: return 274;
    case 99: return 275;
    default: return e.character < 128 ? int32_t(e.character) : 0;
    }
}

// Reads the online flag when called, which is why both registration and uiStart call it.
void setPageName()
{
    g_ui.pageName = rnmainOnline ? "mission" : "offline";
}

} // namespace

UiState& uiState() { return g_ui; }
void uiSetViewportForTest(Trel::Viewport* viewport) { g_ui.viewport = viewport; }

void uiInstallTextureHooks()
{
    Trel::SetTextureCreation(blankImage);
    Trel::SetTextureRelease(releaseTexture);
}

void uiSetCursorSourceForTest(void (*source)(int*, int*)) { g_cursorSource = source ? source : appGetCursorClientPos; }
const Trel::FileCallbacks& uiHostFiles() { return kHostFiles; }
uint32_t uiNow() { return gmlpFrameTime; }

// Builds one text from the error's place, its message and, if the engine has it, the source line.
// The report and the message may both be null; the missing parts then become empty text or 0.
void uiReportScriptError(JSContext*, const char* message, void* reportPtr)
{
    auto* report = static_cast<JSErrorReport*>(reportPtr);
    char head[1200];
    snprintf(head, sizeof head, "JS ERROR: filename = %s, line = %u, error = %u\n",
             report && report->filename ? report->filename : "", report ? report->lineno : 0u,
             report ? report->errorNumber : 0u);
    std::string text = head;
    text += message ? message : "";
    text += "\n";
    if (report && report->linebuf()) {
        text += Trel::ToUtf8(report->linebuf());
        text += "\n\n";
    }
    // The text goes through "%s" because a script's message or source line may contain percent
    // signs, which would otherwise be read as formats.
    clientPrintf("%s", text.c_str());
    uiConsoleprintf("%s", text.c_str());
}

namespace {
void reporter(JSContext* cx, const char* message, JSErrorReport* report) { uiReportScriptError(cx, message, report); }
} // namespace

Trel::GraphicsContext* uiMakeGraphicsContext() { return new piGraphicsContext(); }

// Builds the interface in the order its parts need: strings and file callbacks before anything
// loads by name, the viewport before the drawer factory that takes it, and the script engine
// before the game object and the element types. It must run before uiStart, which evaluates a
// script on that game object.
int uiRegisterElements()
{
    uiLoadLocStrings(false);
    Trel::SetFileCallbacks(kHostFiles);
    uiInstallFontHost();
    Trel::GLGraphicsContext::SetLanguageHook(languageIndex);

    auto* gc = static_cast<Trel::GLGraphicsContext*>(uiMakeGraphicsContext());
    // The context gets a pointer to the toolkit's table, so the table has to be filled by
    // SetFileCallbacks first.
    gc->SetFileCallbacks(&Trel::GetFileCallbacks());
    g_ui.loop = new Trel::MessageLoop();
    g_ui.viewport = new Trel::Viewport(gc, 0, 0, float(ddpGetWidth()), float(ddpGetHeight()));
    g_ui.viewport->SetFollowFlags(5);

    // Sizes are meant for a screen 768 high and grow with it: 12 at a height of 1080 is 16.875,
    // cut to 16.
    const int fontSize = int(float(ddpGetHeight()) * float(prefGetInt("app.fontsize", 12)) / 768.0f);
    if (!g_ui.viewport->SetFont("wqy-zenhei.ttf", fontSize))
        piAbort("ui", 0, "default font not found!");
    g_ui.viewport->SetTooltipsEnabled(prefGetBool("app.tooltips", true));

    g_ui.loop->AddHandler(g_ui.viewport);
    Trel::js::Init();
    Trel::js::SetErrorReporter(reporter);
    Trel::js::SetLogCallback(abortLog);
    g_ui.loop->AddScriptFilter();
    Trel::DOM::InstallViewScriptLoader();

    Trel::SetScriptImageLookup([](Trel::ImageRef* out, const char* name, int extra) { return uiFindImage(out, name, extra); });
    g_ui.drawerFactory = new Trel::CSSViewDrawerFactory(g_ui.viewport, [](Trel::ImageRef* out, const char* name, int mode) {
        return uiFindImage(out, name, mode);
    });

    Trel::SetImageLookup([](Trel::ImageRef* out, const char* name, int mode) { return uiFindImage(out, name, mode); });
    uiInstallTextureHooks();
    Trel::SetDrawerFactory(g_ui.drawerFactory);
    Trel::SetScreenSize(g_ui.viewport->Width(), g_ui.viewport->Height(), 3);
    Trel::SetClipboardCallback(uiClipboardCallback);
    Trel::SetTextLookup(expandNarrow);
    Trel::SetWideTextLookup(expandWide);

    g_ui.game = jsGameCreate();
    jsClientCreate();
    chatRegisterElements();
    mapRegisterElements();
    uiRegisterHudElements();
    hudRegisterTextElements();
    uiRegisterKeymapElements();
    uiRegisterMovieElements();

    g_ui.viewport->SetTooltipMarkup("widgets/tooltips/tooltip.uixml");
    g_ui.viewport->SetTooltipDelay(500);
    g_ui.viewport->SetFocusHook(uiFocusCallback);
    uiImeInstallUpdateHook();

    uiLoadIconSets();
    setPageName();
    g_ui.pageValue = 0;
    g_ui.pagePending = 1;
    return 0;
}

// Loads only the sets that are still null, so a repeated call neither loads twice nor loses a set
// already held.
void uiLoadIconSets()
{
    if (!g_ui.mapVehicleIcons)
        g_ui.mapVehicleIcons = persReticleLoad("ui/textures/mapvehicles");
    if (!g_ui.chatIcons)
        g_ui.chatIcons = persReticleLoad("ui/uidata/chat/commicons3");
}

int uiStart()
{
    setPageName();
    chatLoadBadWords();
    atlasAddAtlas("ui/textures/atlas/mapicon.dds");
    // The third atlas depends on the second: with mapterrain present mapto joins it, and without
    // it newmapto takes the place of both.
    if (!atlasAddAtlas("ui/textures/atlas/mapterrain.dds"))
        atlasAddAtlas("ui/textures/atlas/newmapto.dds");
    else
        atlasAddAtlas("ui/textures/atlas/mapto.dds");
    atlasAddAtlas("ui/textures/atlas/mapbld_small.dds");
    atlasAddAtlas("ui/textures/atlas/mapcp.dds");
    atlasAddAtlas("ui/textures/atlas/ui.dds");
    uint8_t* data = nullptr;
    uint32_t size = 0;
    const int64_t expected = fsFileSize("ui/game.js");
    // The script runs only if as many bytes were loaded as the file holds, so a cut-off script is
    // never evaluated. An empty or missing file is passed over.
    if (fsLoadFile("ui/game.js", &data, &size) && data && expected > 0 && int64_t(size) == expected && g_ui.game) {
        // The loaded bytes carry no guaranteed end mark, and Evaluate takes a C string; the copy
        // supplies the terminating zero.
        std::string text(reinterpret_cast<const char*>(data), size);
        g_ui.game->Evaluate(text.c_str(), "ui/game.js");
    }
    // Reached on each path, including a failed load, where data may still be null; free accepts
    // that.
    free(data);
    return 0;
}

// The managers update before messages and periodicals, so what they post can be handled in the
// same frame. Both of the latter get the same uiNow value.
void uiPerFrame()
{
    TutorialManager::GetInstance()->Update();
    ScenarioManager::GetInstance()->Update();
    mapGetAwsData().RequestTick();
    if (g_ui.loop)
        g_ui.loop->DispatchMessages(uiNow());
    Trel::RunPeriodicals(int32_t(uiNow()));
}

void uiRender()
{
    if (!g_ui.viewport || worldOnly())
        return;
    // The 3-D passes' fog switch comes back after the interface.
    const uint32_t fog = piGetRenderState(28);
    // Through the device, so its program, bind and array caches stay true to GL afterwards.
    oglUseNoProgram();
    oglResetClientArrays();
    oglClearTextureUnits(0);
    piSetRenderState(7, 0);
    piSetRenderState(180, 0);
    piSetRenderState(137, 0);
    piSetRenderState(27, 1);
    piSetRenderState(28, 0);
    // The calls from here to the matching pops go straight to GL, behind the layer's caches.
    // Saving and restoring all attributes keeps those caches right.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glClientActiveTexture(GL_TEXTURE0);
    glActiveTexture(GL_TEXTURE0);
    for (int i = 0; i < 4; ++i)
        glEnable(GLenum(GL_CLIP_PLANE0 + i));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    Trel::Viewport* vp = g_ui.viewport;
    // The y axis points up from the bottom edge, the same sense uiProcessInput gives to the
    // pointer.
    glOrtho(vp->X(), vp->Width(), vp->Y(), vp->Height(), 1, -1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Outside the game there is no world behind the interface, so the old picture is cleared; in
    // the game this would wipe the world just drawn.
    if (!g_ui.inGame) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    vp->Render();
    // The attribute stack does not cover the matrices, so each one is popped in the mode it was
    // pushed in.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    // These follow glPopAttrib, since the pop would undo their effect in GL while the layer still
    // believed it. Apart from the fog switch the states get fixed values, not the ones found on
    // entry.
    piSetRenderState(7, 1);
    piSetRenderState(180, 1);
    piSetRenderState(179, uint32_t(-1));
    piSetRenderState(137, 1);
    piSetRenderState(28, fog);
    oglResetClientArrays();
}

// Hands one frame's actions and keys to the chat and the toolkit and returns true if either took
// something. Away tracking, the action list and the button states are kept even while the pointer
// belongs to the game.
bool uiProcessInput(const IACEvent* actions, int actionCount, const WindowKeyEvent* keys, int keyCount)
{
    const uint32_t now = uiNow();
    // Zero means no activity has been noted yet; without this the whole time since start would
    // count as idle in the first frame.
    if (g_ui.lastActivity == 0)
        g_ui.lastActivity = now;
    bool active = keyCount > 0;
    // Codes from 0x81000000 to 0x89000006 do not count as activity, so they cannot end an away
    // state.
    for (int i = 0; i < actionCount && actions; ++i)
        if (actions[i].iac < 0x81000000u || actions[i].iac > 0x89000006u)
            active = true;
    if (active)
        g_ui.lastActivity = now;
    chatTrackAway(clientChatConnection(), now - g_ui.lastActivity, active);

    uiSetFrameActions(actions, actionCount);
    Trel::Viewport* vp = g_ui.viewport;
    if (!vp)
        return false;
    bool consumed = false;
    int cx = 0, cy = 0;
    g_cursorSource(&cx, &cy);
    const float windowW = float(ddpGetWidth()), windowH = float(ddpGetHeight());
    // The window counts y from the top and the toolkit from the bottom: 100 in a window 768 high
    // becomes 668.
    float x = float(cx), y = windowH - float(cy);
    // One ratio, taken from the widths, scales both axes. With a 1024-wide viewport in a 2048-wide
    // window, 500 becomes 250.
    if (windowW > 0 && vp->Width() != windowW) {
        x *= vp->Width() / windowW;
        y *= vp->Width() / windowW;
    }
    for (int i = 0; i < actionCount && actions; ++i) {
        const uint32_t code = actions[i].iac;
        const bool down = actions[i].pressed != 0;
        // Noted before the pointer check, so uiMouseButtonDown answers in the game too. Four
        // buttons are tracked here, but only the first three are passed to the toolkit below.
        if (code >= 0x70000000u && code <= 0x70000003u)
            g_ui.buttons[code - 0x70000000u] = down;
        if (!g_ui.pointerMode)
            continue;
        if (code >= 0x70000000u && code <= 0x70000002u) {
            const int32_t button = int32_t(code - 0x70000000u);
            // The |= evaluates its right side even if something was consumed already, so no event
            // is withheld from the toolkit.
            consumed |= down ? vp->InputMouseDown(x, y, button) : vp->InputMouseUp(x, y, button);
            if (code == 0x70000000u)
                g_ui.leftHeld = down ? 1 : 0;
        } else if (code == 0x70001000u || code == 0x70001001u) {
            consumed |= vp->InputMouseWheel(x, y, code == 0x70001000u ? 1 : -1);
        }
    }
    // Moves are reported only when the position differs from the last frame's, and become a drag
    // as well while the left button is held.
    if (g_ui.pointerMode && (x != g_ui.lastX || y != g_ui.lastY)) {
        consumed |= vp->InputMouseMoved(x, y);
        if (g_ui.leftHeld)
            consumed |= vp->InputMouseDragged(x, y, 0);
    }
    for (int i = 0; i < keyCount && keys; ++i) {
        // The chat keys come first; a key the chat uses never reaches the toolkit.
        if (keys[i].down && chatHandleKey(int(keys[i].iac))) {
            consumed = true;
            continue;
        }
        const int32_t key = toolkitKey(keys[i]);
        const int32_t character = int32_t(keys[i].character);
        // Only presses are offered to the chat, so the toolkit may see a release for a key whose
        // press it never got.
        consumed |= keys[i].down ? vp->InputKeyDown(key, character) : vp->InputKeyUp(key, character);
    }
    // Stored while the pointer is off as well, so switching it on does not report a move from an
    // old position.
    g_ui.lastX = x;
    g_ui.lastY = y;
    return consumed;
}

int uiKill()
{
    dmsLog("", 0, 6, "[uiKill] Begin");
    // A running scenario gives the normal world back while the world still exists.
    if (ScenarioManager::GetInstance()->IsActive())
        ScenarioManager::GetInstance()->Unload();
    chatLogHistory();
    chatFreeIcons();
    // The atlases' own texture references go back while the device is still up.
    atlasClear();
    // Each pointer is set to null after the free, so a second uiKill finds nothing to free and
    // uiLoadIconSets can load again.
    for (PersIconSet** set : {&g_ui.mapKeyIcons, &g_ui.mapVehicleIcons, &g_ui.rankIcons}) {
        persReticleFree(*set);
        *set = nullptr;
    }
    dmsLog("", 0, 6, "[uiKill] End");
    return 0;
}

// The setting VY7_IN_GAME=1 shows the world without the interface (whole-program tests of the
// world's drawing).
namespace {
bool worldOnly()
{
    // Read once per process; a later change to the environment has no effect. Unset, empty and "0"
    // mean off, "1" means on, and other text is reported first.
    static const bool forced = [] {
        const char* v = std::getenv("VY7_IN_GAME");
        if (v && *v && strcmp(v, "1") != 0 && strcmp(v, "0") != 0)
            dbgSettingRefused("VY7_IN_GAME", v, "1 or 0");
        return v && v[0] == '1' && v[1] == 0;
    }();
    return forced;
}
} // namespace

bool uiInGame() { return g_ui.inGame || worldOnly(); }
void uiSetInGameStandIn(bool inGame) { g_ui.inGame = inGame; }
bool uiHasFocusView() { return uiFocusedView() != nullptr; }

// A focused view that is hidden counts as no focus.
Trel::View* uiFocusedView()
{
    if (!g_ui.viewport)
        return nullptr;
    Trel::View* v = Trel::View::FocusedView();
    return v && v->IsVisible() ? v : nullptr;
}

bool uiMouseCaptured() { return g_ui.pointerMode != 0; }
// Groups 1 and 2 use keyBlock[0] and keyBlock[1]; other groups are never held off.
bool uiKeyGroupHeldOff(int group) { return (group == 1 || group == 2) && g_ui.keyBlock[group - 1]; }
void uiUpdateSpawnState() { uiSpawnSwitch(); }

void uiSetCursor(int on)
{
    // Cleared even if the mode stays the same, so an explicit call takes over a temporary pointer:
    // temporary on, uiSetCursor(1), temporary off leaves the pointer showing.
    g_ui.temporaryPointer = false;
    const int32_t mode = on ? 1 : 0;
    if (mode == g_ui.pointerMode)
        return;
    g_ui.pointerMode = mode;
    // A click the interface took must not reach the game's controls, nor a button held in the
    // game stay held there.
    if (on) {
        imapPointerToInterface();
        ddpShowCursor();
    } else {
        imapPointerToGame();
        ddpHideCursor();
        if (g_ui.viewport)
            g_ui.viewport->HideTooltip();
    }
}

int32_t uiGetCursor() { return g_ui.pointerMode; }

int uiSetTemporaryCursor(bool on)
{
    // A pointer that is already on is not marked as temporary, so the matching call with false
    // leaves it on.
    if (on && !g_ui.pointerMode) {
        uiSetCursor(1);
        // Set after uiSetCursor, which clears the flag.
        g_ui.temporaryPointer = true;
    } else if (!on && g_ui.pointerMode && g_ui.temporaryPointer) {
        uiSetCursor(0);
    }
    return 0;
}

bool uiMouseButtonDown(int button) { return button >= 0 && button <= 3 && g_ui.buttons[button]; }

bool uiSetFontSize(float size, const char* fontFile)
{
    if (!g_ui.viewport)
        return false;
    // Uses the same 768-high scale as start-up: 14 at a height of 1536 asks for 28.
    return g_ui.viewport->SetFont(fontFile ? fontFile : "wqy-zenhei.ttf", int(size * float(ddpGetHeight()) / 768.0f));
}

void uiSetTooltips(bool on)
{
    if (g_ui.viewport)
        g_ui.viewport->SetTooltipsEnabled(on);
}

// Returns the length of the printed text with its prefix and without trailing newlines: "hi\n"
// gives "CONSOLE: hi" and 11. An empty text prints nothing and returns 0.
int uiConsoleprintf(const char* format, ...)
{
    char body[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters, which also applies to script errors sent through
    // here.
    vsnprintf(body, sizeof body, format, args);
    va_end(args);
    if (!body[0])
        return 0;
    std::string text = std::string("CONSOLE: ") + body;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    dbgMessage(DBG_CONSOLE, 2, "%s", text.c_str());
    return int(text.size());
}


