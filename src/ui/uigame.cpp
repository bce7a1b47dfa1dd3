// Game events, the game's small dialogs and the spawn cycle.
#include "ui/uigame.h"

#include "ui/chat.h"
#include "ui/chat_session.h"
#include "ui/jsclient.h"
#include "ui/uidespawn.h"
#include "ui/ui_local.h"

#include "app/pi.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/pref.h"
#include "hud/hudmgr.h"
#include "hud/hudswitch.h"
#include "hud/player.h"
#include "input/imap.h"
#include "map/map.h"
#include "map/mapview.h"
#include "ml/ezmanager.h"
#include "net/netjournal.h"
#include "net/vy7client.h"
#include "script/scenario.h"
#include "script/scenobject.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "trel/dom.h"
#include "trel/js.h"
#include "trel/message.h"
#include "trel/viewport.h"
#include "vegetation/clutter.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>


// From vegetation/grass.h, whose RefPtr clashes with the script engine's.
void grassClearRequests();
namespace {

// With the event code in front, a script call carries at most 10 arguments.
constexpr int kMaxEventTexts = 9;
constexpr size_t kMaxEventArgument = 99;
constexpr uint32_t kScenarioRespawn = ScenarioManager::RESPAWN_ME;

// Null when no spawn screen is up. It may point at the "respawn" view instead of a "spawn" one;
// whoever deletes the view clears this first.
Trel::View* g_spawnView = nullptr;
// The spawn screen was asked for: its switch into the world comes even when its view file is
// missing or broken (the player would stand in a world never drawn).
bool g_spawnAsked = false;
int g_spawnFrames = 0;
// With 1, the first uiSpawnSwitch call only raises the counter from 0 to 1 and the second makes
// the switch, so the spawn screen gets a frame.
constexpr int kSwitchThreshold = 1;
bool g_promptShowing = false;

void presentSpawnScreen()
{
    uiRender();
    piSwapBuffers();
}
void (*g_present)() = presentSpawnScreen;

// The game client selects the instance and the saved persona again; nothing to restore offline.
bool restoreChoices()
{
    GameClient* client = rnmainOnline ? GameClient::existing() : nullptr;
    return client ? client->RestoreSelection(true) : true;
}
bool (*g_restoreChoices)() = restoreChoices;

bool callEvent(JS::HandleValueArray args, JS::MutableHandleValue result)
{
    Trel::js::Object* game = uiState().game;
    if (!game || !game->Context())
        return false;
    // Cleared so that a script answering this event cannot reach a native callback left over from
    // an earlier call.
    uiState().pendingCallback = nullptr;
    return game->CallFunctionName("ongameevent", args, result);
}

// One number or one quoted-string literal becomes that value; any other text stays a text.
JS::Value argumentValue(const std::string& text)
{
    // Blanks around the text are ignored for recognising a number or literal; a text that is
    // neither keeps them.
    size_t b = text.find_first_not_of(" \t");
    size_t e = text.find_last_not_of(" \t");
    if (b != std::string::npos) {
        const std::string t = text.substr(b, e - b + 1);
        char* end = nullptr;
        const double number = strtod(t.c_str(), &end);
        // strtod also takes hexadecimal, "nan" and "inf", which the letter check keeps as text;
        // isfinite does the same for an overflow such as "1e999". So "12" is a number and "0x10" a
        // text.
        if (end && *end == 0 && std::isfinite(number) && t.find_first_of("xXnN") == std::string::npos) {
            // Whole numbers inside the 32-bit range become integers: "12" and "12.0" both give 12.
            // "1.5" and "-2147483648" become doubles, the latter because its magnitude is not
            // below the limit.
            if (number == std::floor(number) && std::fabs(number) < 2147483648.0)
                return JS::Int32Value(int32_t(number));
            return JS::DoubleValue(number);
        }
        const char q = t[0];
        if ((q == '"' || q == '\'') && t.size() >= 2 && t.back() == q) {
            std::string inner;
            bool literal = true;
            for (size_t i = 1; i + 1 < t.size() && literal; ++i) {
                char c = t[i];
                // A bare quote inside means the text is not one literal: 'a','b' stays a plain
                // text, quotes included.
                if (c == q) {
                    literal = false;
                } else if (c == '\\') {
                    // A backslash right before the last quote escapes that quote, so the literal
                    // has no end.
                    if (i + 2 >= t.size()) {
                        literal = false;
                        break;
                    }
                    c = t[++i];
                    // Only n and t have a special meaning; any other escaped character stands for
                    // itself.
                    inner += c == 'n' ? '\n' : c == 't' ? '\t' : c;
                } else {
                    inner += c;
                }
            }
            if (literal)
                return Trel::js::ToJSString(Trel::ToWide(inner.c_str()));
        }
    }
    return Trel::js::ToJSString(Trel::ToWide(text.c_str()));
}

// A direct child of the root viewport by name.
Trel::View* rootChild(const char* name)
{
    // Grandchildren are not searched, and the first match wins; null without a viewport.
    Trel::Viewport* vp = uiState().viewport;
    for (int i = 0; vp && i < vp->CountChildren(); ++i)
        if (strcmp(vp->ChildAt(i)->Name(), name) == 0)
            return vp->ChildAt(i);
    return nullptr;
}

void deleteRootChild(Trel::View* view)
{
    Trel::Viewport* vp = uiState().viewport;
    if (!vp || !view)
        return;
    // The viewport lets go of the view before the delete, or it would be left with a pointer to
    // freed memory.
    vp->Forget(view);
    vp->RemoveChild(view);
    delete view;
}

void setDefaultPage()
{
    UiState& ui = uiState();
    ui.pageName = rnmainOnline ? "mission" : "offline";
    ui.pageValue = 0;
    ui.pagePending = 1;
}

// The reason of the last failed spawn, told to the page that comes back.
std::string g_spawnFailure;

void tellSpawnFailure(Trel::View* page)
{
    // Without a page the reason is kept, so the next page that does load is told.
    if (g_spawnFailure.empty() || !page)
        return;
    // The reason goes between the quotes unescaped, which relies on uiSpawnFailed letting through
    // only letters, digits, dots and underscores.
    const std::string script = "onspawnfailed('" + g_spawnFailure + "')";
    // Cleared before the script runs, so one failure is told once even if the script loads another
    // page.
    g_spawnFailure.clear();
    uiRunScript(page, script.c_str());
}

// Loads the page named in the shared state, puts pageValue on its "body" view and then reports a
// waiting spawn failure, so that script finds the value in place. A page that does not load leaves
// the state untouched.
void loadPage()
{
    UiState& ui = uiState();
    Trel::View* page = uiLoadView(ui.pageName.c_str(), true, true);
    if (!page)
        return;
    if (Trel::View* body = page->FindView("body"))
        body->SetValue(Trel::Value(ui.pageValue));
    uiConsoleprintf("back to the page %s\n", ui.pageName.c_str());
    tellSpawnFailure(page);
}

void pointerOn()
{
    uiState().temporaryPointer = false;
    if (!uiGetCursor())
        uiSetCursor(1);
}

void pointerOff()
{
    uiState().temporaryPointer = false;
    if (uiGetCursor()) {
        uiSetCursor(0);
        // A drag needs the pointer, so it ends together with it; with the cursor already off
        // nothing is ended.
        if (Trel::Viewport* vp = uiState().viewport)
            vp->EndDrag();
    }
}

} // namespace

// Sends the code and at most one argument, formatted and then typed by argumentValue: "%d" with 5
// reaches the script as the number 5. The code comes back whether or not a script heard it.
int uiGameEvent(int code, const char* format, ...)
{
    Trel::js::Object* game = uiState().game;
    if (!game || !game->Context())
        return code;
    JSContext* cx = game->Context();
    // Rooted, because making the string can run the garbage collector before the call uses the
    // values.
    JS::RootedValueArray<2> args(cx);
    args[0].setInt32(code);
    size_t count = 1;
    if (format) {
        char text[kMaxEventArgument + 1];
        va_list list;
        va_start(list, format);
        // Longer text is cut to 99 characters; a quoted literal that loses its closing quote this
        // way arrives as plain text.
        vsnprintf(text, sizeof text, format, list);
        va_end(list);
        args[1].set(argumentValue(text));
        count = 2;
    }
    JS::RootedValue result(cx);
    // Only the filled part is passed, so without a format the script sees one argument and not an
    // undefined second.
    callEvent(JS::HandleValueArray::subarray(args, 0, count), &result);
    return code;
}

// The caller must pass exactly count pointers to char16_t text, as nothing checks their type. A
// negative count sends the code alone, texts beyond the ninth are dropped, and a null text becomes
// an empty one.
int uiGameEventCall(int code, int count, ...)
{
    Trel::js::Object* game = uiState().game;
    if (!game || !game->Context())
        return code;
    JSContext* cx = game->Context();
    JS::RootedValueArray<kMaxEventTexts + 1> args(cx);
    args[0].setInt32(code);
    const int passed = count < 0 ? 0 : count > kMaxEventTexts ? kMaxEventTexts : count;
    va_list list;
    va_start(list, count);
    for (int i = 0; i < passed; ++i) {
        const char16_t* text = va_arg(list, const char16_t*);
        args[size_t(i) + 1].set(Trel::js::ToJSString(text ? text : u""));
    }
    va_end(list);
    JS::RootedValue result(cx);
    callEvent(JS::HandleValueArray::subarray(args, 0, size_t(passed) + 1), &result);
    return code;
}

// Here argv[0] is the event code and the values pass through unchanged, 10 at most. The answer is
// that code, a double cut to an integer, or 0 when it is no number or nothing could be sent.
int uiGameEventArgs(const JS::Value* argv, int count)
{
    Trel::js::Object* game = uiState().game;
    if (!argv || count <= 0 || !game || !game->Context())
        return 0;
    JSContext* cx = game->Context();
    JS::RootedValueArray<kMaxEventTexts + 1> args(cx);
    const int passed = count > kMaxEventTexts + 1 ? kMaxEventTexts + 1 : count;
    for (int i = 0; i < passed; ++i)
        args[size_t(i)].set(argv[i]);
    JS::RootedValue result(cx);
    callEvent(JS::HandleValueArray::subarray(args, 0, size_t(passed)), &result);
    if (argv[0].isInt32())
        return argv[0].toInt32();
    return argv[0].isDouble() ? int(argv[0].toDouble()) : 0;
}

bool uiSetObjectInteraction(const char16_t* text, bool active)
{
    // While a prompt is up, a further active call changes nothing, not even the text; it must be
    // switched off first. Switching off sends event 2 without a text.
    if (g_promptShowing) {
        g_promptShowing = active;
        if (!active)
            uiGameEvent(2, nullptr);
        return true;
    }
    if (active) {
        if (!text)
            return false;
        g_promptShowing = true;
        uiGameEventCall(2, 1, text);
    }
    return true;
}

// ---- the callers' UTF-8 forms (each also leaves its line in the client's journal) --------

void uiGameEventCall(int code, const std::string& text)
{
    netJournal("uiGameEventCall %d %s", code, text.c_str());
    // Passed on as a wide text and never through argumentValue, so "12" stays a text here.
    uiGameEventCall(code, 1, Trel::ToWide(text.c_str()));
}

void uiGameEventValues(int code, const std::vector<std::u16string>& values)
{
    std::string joined;
    // The journal line joins the values with bars: "a" and "b" give "a|b".
    for (size_t i = 0; i < values.size(); ++i)
        joined += (i ? "|" : "") + std::string(Trel::ToUtf8(values[i].c_str()));
    netJournal("uiGameEventValues %d %s", code, joined.c_str());
    Trel::js::Object* game = uiState().game;
    if (!game || !game->Context())
        return;
    JSContext* cx = game->Context();
    JS::RootedValueArray<kMaxEventTexts + 1> args(cx);
    args[0].setInt32(code);
    size_t n = 1;
    // n starts at 1 for the code and stops the loop at 10, so values after the ninth are not sent.
    for (size_t i = 0; i < values.size() && n <= size_t(kMaxEventTexts); ++i, ++n)
        args[n].set(Trel::js::ToJSString(values[i].c_str()));
    uiGameEventArgs(args.begin(), int(n));
}

// ---- dialogs ----------------------------------------------------------------------------

bool uiShowMessageBox(int number)
{
    netJournal("uiShowMessageBox messagebox.msg.%d", number);
    Trel::View* view = uiLoadView("messagebox", true, true);
    if (!view)
        return false;
    char script[96];
    snprintf(script, sizeof script, "UpdateMessage(\"messagebox.msg.%d\");", number);
    uiRunScript(view, script);
    return true;
}

// Position 0 means the wait is over and closes the view. Otherwise a view already up is updated in
// place, so repeated calls do not stack new ones.
void uiShowSpawnQueue(int position, int total)
{
    Trel::View* view = rootChild("spawnqueue");
    if (position == 0) {
        if (view)
            view->Close();
        return;
    }
    if (!view)
        view = uiLoadView("spawnqueue", true, true);
    if (!view)
        return;
    char script[64];
    snprintf(script, sizeof script, "UpdateQueuePosition(%d,%d);", position, total);
    uiRunScript(view, script);
}

int uiShowSideBalance(int country)
{
    netJournal("uiShowSideBalance %d", country);
    static const char* const kSides[] = {"no", "uk", "us", "fr", "de", "it", "cn", "ru"};
    Trel::View* view = uiLoadView("sideinbalance", true, true);
    if (!view)
        return 0;
    char script[96];
    // Country 2 asks for 'common.countries.us.side'; a number outside 0 to 7 uses "un".
    snprintf(script, sizeof script, "DisplayCaption('common.countries.%s.side');",
             country >= 0 && country < 8 ? kSides[country] : "un");
    Trel::DOM::ElementDOM* element = Trel::DOM::ElementOf(view);
    if (!element)
        return 0;
    // Keeps the element alive during Evaluate, even if the script gets rid of its view.
    Trel::ref_ptr<Trel::DOM::ElementDOM> hold(element);
    return element->Evaluate(script, nullptr) ? 1 : 0;
}

// ---- page after the world ----------------------------------------------------------------

int32_t uiSetDespawnInfo(const char* page, int32_t value, int32_t pending)
{
    UiState& ui = uiState();
    ui.pageName = page ? page : "";
    ui.pageValue = value < 0 ? 0 : value;
    ui.pagePending = pending;
    return ui.pageValue;
}
const std::string& uiDespawnPage() { return uiState().pageName; }
int32_t uiDespawnDelay() { return uiState().pageValue; }
bool uiDespawnFlag() { return uiState().pagePending != 0; }

// ---- spawn cycle ------------------------------------------------------------------------

void uiShowSpawnScreen()
{
    UiState& ui = uiState();
    Trel::Viewport* vp = ui.viewport;
    if (!vp)
        return;
    // Drag and tooltip end before the views they may belong to are deleted.
    vp->EndDrag();
    vp->HideTooltip();
    Trel::View* respawn = rootChild("respawn");
    Trel::View* chat = chatGetView();
    // The HUD, hidden since the last sortie, is kept: the HUD switches hold it for the next.
    Trel::View* hud = persHUDView();
    // Runs from the last child down, since a deletion shifts the indices of the children after it.
    for (int i = vp->CountChildren() - 1; i >= 0; --i) {
        Trel::View* child = vp->ChildAt(i);
        if (child != chat && child != respawn && child != g_spawnView && child != hud)
            deleteRootChild(child);
    }
    chatHide(false);
    imapEnableInputGroup2(1);
    imapEnableInput(1);
    pointerOff();
    // On a scenario respawn the "respawn" view already up serves as the spawn screen; otherwise
    // one left from an earlier call is reused before a new one is loaded.
    if (respawn && ScenarioManager::GetInstance()->HasFlag(kScenarioRespawn)) {
        g_spawnView = respawn;
    } else if (!g_spawnView) {
        g_spawnView = uiLoadView("spawn", true, true);
    }
    g_spawnFrames = 0;
    g_spawnAsked = true;
    uiConsoleprintf("spawn screen %s\n", g_spawnView ? g_spawnView->Name() : "(none)");
    // One update and one present are done here, so the screen is visible before the caller carries
    // on.
    uiPerFrame();
    g_present();
}

void uiSpawnSwitch()
{
    if (!g_spawnView && !g_spawnAsked)
        return;
    if (g_spawnFrames++ < kSwitchThreshold)
        return;
    g_spawnFrames = 0;
    // Atlas textures survive this purge through the references atlasAddAtlas took.
    uiPurgeImageCache();
    UiState& ui = uiState();
    ui.inGame = true;
    chatShow();
    persHUDShowHUD();
    Trel::View* spawn = g_spawnView;
    // Both marks are cleared before the delete, so scripts or events that follow find no spawn
    // under way and the next call returns at once.
    g_spawnView = nullptr;
    g_spawnAsked = false;
    if (spawn)
        deleteRootChild(spawn);
    uiGarbageCollect();
    uiConsoleprintf("in the world\n");
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_SPAWN);
    ezOnSpawned();
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    // The respawn flag is dropped only after the spawn commands and objects have run, so these can
    // still see it.
    if (scenario->IsActive()) {
        scenario->RunCommands(8);
        scenario->LoadObjects(SCENARIO_ON_SPAWN);
        scenario->SetFlag(kScenarioRespawn, false);
        scenario->SetLocalPlayerState("spawned", "true");
        scenario->LogTileGrounds();
    }
    PersHUDManager::Instance()->Update();
}

// Takes the client from the world back to a page. Without a scenario the page loads at once; with
// one it loads at once only if no respawn is wanted, and otherwise the last block decides.
void uiLeaveWorld()
{
    UiState& ui = uiState();
    ui.keyBlock[0] = false;
    // A vehicle can end before the spawn screen gave way to the world (a refused placement whose
    // frame outlasted the end's delay): the spawn screen goes now, or its switch would follow and
    // take the lobby that comes back into a world with no vehicle.
    g_spawnAsked = false;
    if (Trel::View* spawn = g_spawnView) {
        g_spawnView = nullptr;
        deleteRootChild(spawn);
    }
    PersHUDManager::Instance()->Clear();
    mapSaveMinimapScale();
    mapClearBlinkTable();
    uiMapHideIngameMap(false);
    persHUDHideHUD(false);
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    if (!scenario->IsActive()) {
        // Restoring is tried only online and for a pending page; when it fails, the page to show
        // is replaced before loadPage reads the name.
        if (rnmainOnline && ui.pagePending && !g_restoreChoices()) {
            ui.pageName = "zoduve";
            ui.pageValue = 0;
            ui.pagePending = 1;
        }
        loadPage();
        // A pending page is shown once, then the default takes its place for the next return.
        if (ui.pagePending)
            setDefaultPage();
    } else if (!scenario->HasFlag(kScenarioRespawn)) {
        loadPage();
        scenario->SetLocalPlayerState("spawned", "false");
    }
    chatShow();
    // Scripts of the page loaded above still ran with inGame set; what follows sees it cleared.
    ui.inGame = false;
    CRadClutter::ReleaseAll();
    clutterFlush();
    grassClearRequests();
    imapLoadKeymaps(-1);
    imapEnableInputGroup2(1);
    imapEnableInput(1);
    pointerOn();
    uiGarbageCollect();
    if (rnmainOnline)
        if (GameClient* client = GameClient::existing())
            client->LeaveWorld();
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_DESPAWN);
    if (scenario->IsActive())
        scenario->RunCommands(16);
    // A finished scenario only loses the pointer that was switched on above. An unfinished one
    // closes the "respawn" view, loads the page and spawns again.
    if (scenario->HasFlag(kScenarioRespawn)) {
        if (scenario->IsScenarioComplete()) {
            pointerOff();
        } else {
            if (Trel::View* respawn = rootChild("respawn"))
                respawn->Close();
            // The scenario is asked again below whether it is active, because its commands and the
            // page's scripts have run since the first check.
            loadPage();
            // The despawn is over: the player asked to come back at once, in what he last had.
            if (scenario->IsActive())
                scenario->Respawn();
        }
    }
}

void uiSpawnFailed(const char* reasonKey, bool pageNow)
{
    // Only a short key of plain characters is kept, as it ends up inside a script: "spawn.blocked"
    // passes, while "can't" or an empty key falls back to the general reason.
    const bool usable = reasonKey && *reasonKey && std::strlen(reasonKey) < 64 &&
                        std::strspn(reasonKey, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._") ==
                            std::strlen(reasonKey);
    g_spawnFailure = usable ? reasonKey : "offline.spawnfailed";
    dbgMessage(DBG_ERROR, 1, "Spawn failed: %s", g_spawnFailure.c_str());
    UiState& ui = uiState();
    // The stored reason outlives this return, and the loadPage call in uiLeaveWorld tells it.
    if (!pageNow || ui.inGame || (!g_spawnView && !g_spawnAsked))
        return; // the vehicle's end brings the page back
    Trel::View* spawn = g_spawnView;
    g_spawnView = nullptr;
    g_spawnAsked = false;
    if (spawn)
        deleteRootChild(spawn);
    chatShow();
    // Loading needs a name, so an unset page becomes the default; a page already chosen is kept
    // and stays pending.
    if (ui.pageName.empty())
        setDefaultPage();
    loadPage();
    pointerOn();
}

void* uiSpawnViewForTest() { return g_spawnView; }
// Null puts the real function back, so the pointer can always be called.
void uiSetSpawnPresentForTest(void (*present)()) { g_present = present ? present : presentSpawnScreen; }
void uiSetRestoreChoicesForTest(bool (*restore)()) { g_restoreChoices = restore ? restore : restoreChoices; }

bool uiRestoreChoices() { return g_restoreChoices(); }
