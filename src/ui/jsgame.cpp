// The game object: the global of the interface scripts.
#include "ui/jsgame.h"

#include "ui/chat.h"
#include "ui/content.h"
#include "ui/jsclient.h"
#include "ui/jsrecords.h"
#include "ui/jssettings.h"
#include "ui/jsworld.h"
#include "ui/ui.h"
#include "ui/ui_local.h"
#include "ui/uidespawn.h"
#include "ui/uigame.h"
#include "ui/uiloc.h"
#include "ui/uiprefs.h"
#include "ui/uisound.h"
#include "ui/uispawn.h"
#include "ui/uispec.h"

#include "app/app.h"
#include "app/pi.h"
#include "app/rnmain.h"
#include "app/url.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/hostinfo.h"
#include "core/pref.h"
#include "core/str.h"
#include "core/world.h"
#include "hud/pers.h"
#include "hud/perscamera.h"
#include "hud/persview.h"
#include "input/dimain.h"
#include "input/imapname.h"
#include "input/keymapedit.h"
#include "input/keymaps.h"
#include "ml/ez.h"
#include "ml/mlspawn.h"
#include "net/client.h"
#include "net/strat.h"
#include "net/vy7client.h"
#include "phys/physspace.h"
#include "platform/plat_version.h"
#include "script/scenario.h"
#include "script/tutorial.h"
#include "sound/snds.h"
#include "trel/dom.h"
#include "trel/message.h"
#include "trel/textview.h"
#include "trel/viewport.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehstatus.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "world/ppo.h"
#include "world/tod.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The narrow text comes back as an owned string, so a caller may pass .c_str() of the temporary
// straight into a call: the temporary lives until the end of that full expression. Keeping the
// pointer for a later statement needs a named string, as game_getpref does with its key.
std::string utf8Of(JS::HandleValue v) { return Trel::ToUtf8(Trel::js::ToWideString(v)); }

// Natives that check the result return false on null before they touch any state.
jsGame* gameThis(const JS::CallArgs& args) { return Trel::js::NativeThis<jsGame>(args); }

// A missing argument and a null from the conversion look the same to callers. They test Type() as
// well, since a non-null wrapper can still have no vehicle type behind it.
jsVehtype* vehtypeArg(const JS::CallArgs& args, unsigned i)
{
    return i < args.length() ? jsVehtype::FromValue(args[i]) : nullptr;
}

Trel::DOM::ElementDOM* elementArg(const JS::CallArgs& args, unsigned i)
{
    return i < args.length() ? jsRecordObjectCast<Trel::DOM::ElementDOM>(args[i]) : nullptr;
}

// The argument as an integer (def when missing or not convertible).
int32_t intArg(JSContext* cx, const JS::CallArgs& args, unsigned i, int32_t def)
{
    int32_t v = def;
    if (i < args.length() && !JS::ToInt32(cx, args[i], &v)) {
        // The conversion can run script code (a valueOf method) and throw. The native carries on
        // with the default and reports success, so the exception must not stay pending. An
        // explicit undefined does convert, to 0, so it does not pick up the default the way a
        // missing argument does.
        JS_ClearPendingException(cx);
        v = def;
    }
    return v;
}

// Same pattern as intArg for doubles. Text that is no number, or an explicit undefined, converts
// without an error to NaN, so callers can receive NaN in spite of the default.
double numberArg(JSContext* cx, const JS::CallArgs& args, unsigned i, double def)
{
    double v = def;
    if (i < args.length() && !JS::ToNumber(cx, args[i], &v)) {
        JS_ClearPendingException(cx);
        v = def;
    }
    return v;
}

// ToBoolean cannot fail, so no context is needed. The default covers a missing argument; an
// explicit undefined or null gives false even where the default is true.
bool boolArg(const JS::CallArgs& args, unsigned i, bool def) { return i < args.length() ? JS::ToBoolean(args[i]) : def; }

// The last interface-sound time by the frame clock (0: never).
uint32_t g_lastSoundTime = 0;

// ---- views and view settings ------------------------------------------------------------------

bool game_load(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // Called without arguments, this looks for a view named "undefined", the same text an
    // undefined value turns into as a script string.
    const std::string name = args.length() >= 1 ? utf8Of(args[0]) : "undefined";
    // The result slot is separate from the arguments, so natives here set a fallback result first
    // and still read args afterwards. Each early return then leaves a defined value.
    args.rval().setUndefined();
    Trel::View* view = uiLoadView(name.c_str(), true, true);
    if (!view)
        return true;
    // The view is moved under the given element only for exactly two arguments, and only when it
    // already has a parent. It is taken out of the old parent first so that it is never a child of
    // two views at once. If one of the conditions fails, it stays where uiLoadView put it.
    if (args.length() == 2) {
        Trel::DOM::ElementDOM* parent = elementArg(args, 1);
        if (parent && parent->GetView() && view->Parent()) {
            view->Parent()->RemoveChild(view);
            parent->GetView()->AddChild(view);
        }
    }
    Trel::DOM::ElementDOM* element = Trel::DOM::ElementOf(view);
    // A script can tell the outcomes apart: undefined means no view was loaded, null means the
    // view was loaded but has no element.
    args.rval().set(element ? element->ScriptValue() : JS::NullValue());
    return true;
}

// Shared body of savesettings and restoresettings; the save flag picks the direction. An argument
// that yields no view is ignored and the call still succeeds with undefined.
bool viewSettings(JSContext* cx, unsigned argc, JS::Value* vp, bool save)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    Trel::DOM::ElementDOM* element = elementArg(args, 0);
    Trel::View* view = element ? element->GetView() : nullptr;
    if (!view)
        return true;
    // The flags default to 1 and keep just their low eight bits: 257 becomes 1, 256 becomes 0 and
    // -1 becomes 255.
    const int flags = intArg(cx, args, 1, 1) & 0xFF;
    if (save) {
        dbgMessage(DBG_UI, 6, "jsGame.savesettings: %s", view->Name());
        uiSaveViewSettings(view, flags);
    } else {
        uiRestoreViewSettings(view, flags);
    }
    return true;
}

bool game_savesettings(JSContext* cx, unsigned argc, JS::Value* vp) { return viewSettings(cx, argc, vp, true); }
bool game_restoresettings(JSContext* cx, unsigned argc, JS::Value* vp) { return viewSettings(cx, argc, vp, false); }

bool game_flushsettings(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    prefSave();
    return true;
}

bool game_findview(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // Returning false tells the script engine that the call failed. No exception is set here, so
    // the script gets neither a value nor an error text. That differs from a lookup without a
    // match further down, which succeeds with undefined.
    if (args.length() < 1)
        return false;
    args.rval().setUndefined();
    Trel::View* view = uiFindView(utf8Of(args[0]).c_str());
    if (Trel::DOM::ElementDOM* element = Trel::DOM::ElementOf(view))
        args.rval().set(element->ScriptValue());
    return true;
}

bool game_close(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() < 1)
        return false;
    args.rval().setUndefined();
    if (Trel::View* view = uiFindView(utf8Of(args[0]).c_str()))
        view->Close();
    return true;
}

// ---- leaving, spawning, the player's vehicle --------------------------------------------------

bool game_quit(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    if (rnmainOnline)
        clientNetworkStop();
    // Either step can give null, when there is no client or it has no voice data. The shutdown is
    // then skipped and the quit request below still goes out.
    if (GameClient* client = GameClient::existing())
        if (auto voice = client->GetData())
            voice->shutdown();
    // The close message ends the frame loop, so the session shuts down in order rather than
    // from inside a script.
    appMarkerFileRequestQuit();
    return true;
}

// Outside a scenario, the result says whether the second argument led to a spawn point, not
// whether a vehicle was requested. The request at the end is sent in both cases, so a call with
// just a vehicle type returns false to the script although it has asked for the vehicle.
bool game_spawn(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    if (args.length() < 1)
        return false;
    if (!rnmainOnline)
        uiSetDespawnInfo("offline", 0, 1);
    jsVehtype* vt = vehtypeArg(args, 0);
    if (!vt || !vt->Type())
        return false;
    dbgMessage(DBG_UI, 4, "JS_FUNCTION_DEF:jsGame.spawn - START  <======>");
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    // An active scenario takes over the whole spawn. Its Spawn call alone decides the result, and
    // the spawn point, the loadout and the vehicle request below are not used.
    if (scenario && scenario->IsActive()) {
        if (scenario->Spawn(vt->Type()))
            args.rval().setBoolean(true);
        dbgMessage(DBG_UI, 4, "JS_FUNCTION_DEF:jsGame.spawn.SCEN_MGR.Active - RETURN  <======>");
        return true;
    }
    // Puts the spawn choice back to its default, with -1 where a spawn point's Id would go.
    // Without this, a point chosen by an earlier call could carry over into a call that names no
    // place or finds no point. The loop of tests below overwrites it when a point is found.
    mlSetSpawnStuff(0, 0, -1, 1);
    if (args.length() >= 2)
        if (jsStratObject* place = jsStratObject::FromValue(args[1]))
            if (const StratDB::StratObject* object = place->Strat())
                if (const StratDB::StratObject* point = uiFindSpawnPoint(object, vt->Type())) {
                    mlSetSpawnStuff(point->SupercellX, point->SupercellY, int(point->Id), 1);
                    args.rval().setBoolean(true);
                }
    const uint8_t loadout = GameClient::instance()->getOptionalLoadout();
    dbgMessage(DBG_UI, 4, "jsGame.spawn: optional loadout %u", unsigned(loadout));
    FESpawnNotify request{};
    vehcommSendVehicleRequest(vt->Type()->VehicleTypeNum, &request, loadout);
    dbgMessage(DBG_UI, 4, "JS_FUNCTION_DEF:jsGame.spawn - END  <======>");
    return true;
}

// Takes a vehicle type, x, y, z and an optional heading. With a valid type, being in the game
// already or giving fewer than four arguments makes the result false without failing the call. A
// missing or wrong type fails the call itself. A coordinate that cannot be converted becomes 0.
bool game_spawnAt(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    jsVehtype* vt = vehtypeArg(args, 0);
    if (!vt || !vt->Type())
        return false;
    if (uiInGame() || args.length() < 4)
        return true;
    const double position[3] = {numberArg(cx, args, 1, 0), numberArg(cx, args, 2, 0), numberArg(cx, args, 3, 0)};
    const double heading = numberArg(cx, args, 4, 0);
    // Online, the client gets the vehicle spec and the position, and the heading is not passed on.
    // Offline, the heading goes in as the third orientation component, and the position is queued
    // before the vehicle request is sent.
    if (rnmainOnline) {
        GameClient::instance()->SpawnAt(vehtypeSpec(*vt->Type()), position);
    } else {
        mlSetSpawnStuff(0, 0, -1, 1);
        const double orientation[3] = {0, 0, heading};
        mlQueueSpawnPosition(0, position, orientation);
        FESpawnNotify request{};
        vehcommSendVehicleRequest(vt->Type()->VehicleTypeNum, &request, 0);
    }
    args.rval().setBoolean(true);
    return true;
}

bool game_despawn(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    // The respawn flag is cleared before the argument is looked at, so a true left from an earlier
    // despawn cannot cause a respawn now. It is set again only when the first argument is truthy.
    // The manager is used without a null test, so it must exist by the time scripts run.
    scenario->SetFlag(ScenarioManager::RESPAWN_ME, false);
    if (boolArg(args, 0, false))
        scenario->SetFlag(ScenarioManager::RESPAWN_ME, true);
    persRequestDeathView();
    vehEndOwnVehicle(2);
    return true;
}

// The result is false in every case and says nothing about success. A script that wants to know
// whether the player left the vehicle reads the "bailedout" property.
bool game_bailout(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    vehBailout(nullptr); // null: the player's own vehicle
    return true;
}

bool game_cancelppo(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    ppoRefresh(1);
    return true;
}

bool game_setloadoutnumber(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    // The value must already be an integer: the text "3" or the number 1.5 is refused rather than
    // converted.
    if (!gameThis(args) || args.length() < 1 || !args[0].isInt32())
        return false;
    const int32_t number = args[0].toInt32();
    // The range is checked before the cast to uint8_t, which would otherwise wrap: 256 would
    // silently store loadout 0. game_spawn reads the loadout back when it sends its vehicle
    // request.
    if (number < 0 || number > 255)
        return false;
    GameClient::instance()->setOptionalLoadout(uint8_t(number));
    dbgMessage(DBG_UI, 6, "jsGame.setloadoutnumber: %d", int(number));
    return true;
}

bool game_hasLoadout(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    jsVehtype* vt = vehtypeArg(args, 0);
    if (!gameThis(args) || !vt || !vt->Type())
        return false;
    // The answer is true or null, never false, so scripts have to test for truth and not compare
    // with false.
    if (vt->Type()->hasLoadout)
        args.rval().setBoolean(true);
    else
        args.rval().setNull();
    return true;
}

bool game_getvehicledirectory(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    jsVehtype* vt = vehtypeArg(args, 0);
    if (!gameThis(args) || !vt || !vt->Type())
        return false;
    // An empty folder name leaves the result undefined instead of giving an empty string.
    if (vt->Type()->folder[0])
        args.rval().set(Trel::js::ToJSString(uiToWide(vt->Type()->folder)));
    return true;
}

// Builds the preference name that holds one vehicle type's convergence. A spec of 0x01020304 gives
// "convergence.0x01020304": 22 characters and the terminator, which fits the 32 bytes. The spec is
// padded to eight digits so that a type has exactly one spelling of its key.
std::string convergenceKey(const VehicleType& type)
{
    char key[32];
    snprintf(key, sizeof key, "convergence.0x%08X", unsigned(vehtypeSpec(type)));
    return key;
}

bool game_saveconvergence(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    if (!gameThis(args))
        return false;
    jsVehtype* vt = vehtypeArg(args, 0);
    if (!vt || !vt->Type())
        return true;
    const std::string key = convergenceKey(*vt->Type());
    const int32_t distance = intArg(cx, args, 1, 200);
    // The mode defaults to 0, so a call with just a type and a distance does not store that
    // distance. Mode 1 stores it. Mode 0 copies the general "app.conv" value, or 200 when that is
    // unset. Any other mode stores nothing.
    const int32_t mode = intArg(cx, args, 2, 0);
    if (mode == 1)
        prefSetInt(key.c_str(), distance);
    else if (mode == 0)
        prefSetInt(key.c_str(), prefGetInt("app.conv", 200));
    if (uiInGame()) {
        // The distance is read back from the preferences rather than taken from the argument, so
        // the player sees the value in force for every mode, including those that stored nothing.
        uiChatPrintLine("%s convergence set to  %dm.", vt->Type()->Id,
                        int(prefGetInt(key.c_str(), prefGetInt("app.conv", 200))));
        uiChatPrintLine("New convergence will take effect next time you spawn this vehicle.");
    }
    return true;
}

bool game_getconvergence(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setInt32(prefGetInt("app.conv", 200));
    jsVehtype* vt = vehtypeArg(args, 0);
    if (!gameThis(args) || !vt || !vt->Type())
        return false;
    args.rval().setInt32(vehConvergenceKey(vt->Type()->WeaponSpec));
    return true;
}

bool game_haspermission(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // Offline, every permission is granted without looking at the name. Online, the answer starts
    // as false and stays so for a missing name or a name whose mask is 0; only a non-zero mask is
    // put to the client.
    if (!rnmainOnline) {
        args.rval().setBoolean(true);
        return true;
    }
    args.rval().setBoolean(false);
    if (args.length() < 1)
        return true;
    const std::string name = utf8Of(args[0]);
    if (const uint64_t mask = scenPermissionMask(name.c_str()))
        args.rval().setBoolean(GameClient::instance()->HasPermission(mask));
    return true;
}

// Looks up one value of the host information by its key, such as the "host_rev" that
// jsGameHostText uses. An empty or unknown key gives undefined, while a call without a key fails.
bool game_arena(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    if (args.length() < 1)
        return false;
    const std::string key = utf8Of(args[0]);
    if (key.empty())
        return true;
    if (const char* value = hostInfoFind(key.c_str()))
        args.rval().set(Trel::js::ToJSStringA(value));
    return true;
}

// ---- console and chat -------------------------------------------------------------------------

bool game_consoleprint(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() < 1)
        return false;
    args.rval().setUndefined();
    // The script's text is passed as an argument to "%s", not as the format, so a percent sign in
    // it is printed as it is. game_chatprint does the same.
    uiConsoleprintf("%s", uiToNarrow(Trel::js::ToWideString(args[0])));
    return true;
}

bool game_consoleclear(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    if (Trel::View* terminal = uiFindView("terminal"))
        if (auto* display = dynamic_cast<Trel::ConsoleView*>(terminal->FindView("terminal-display")))
            display->SetText(u"");
    return true;
}

bool game_chatprint(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() < 1)
        return false;
    args.rval().setUndefined();
    chatWPrintf("%s", uiToNarrow(Trel::js::ToWideString(args[0])));
    return true;
}

bool game_reloadchat(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setNull();
    chatReload();
    return true;
}

// ---- interface sounds -------------------------------------------------------------------------

bool game_playsound(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setInt32(-1);
    if (args.length() < 3)
        return false;
    const std::string name = utf8Of(args[0]);
    const bool once = boolArg(args, 1, true);
    const double volume = numberArg(cx, args, 2, 1.0);
    const std::string tag = args.length() >= 4 && !args[3].isNullOrUndefined() ? utf8Of(args[3]) : std::string();
    const bool throttle = boolArg(args, 4, true);
    const uint32_t now = uiNow();
    // A throttled sound is dropped while 300 or less has passed on the frame clock since the last
    // one. After a sound at 1000, a call at 1300 is dropped and one at 1301 plays. The unsigned
    // subtraction stays right when the clock wraps past zero.
    if (throttle && g_lastSoundTime != 0 && now - g_lastSoundTime <= 300)
        return true;
    args.rval().setInt32(uiPlaySound(name.c_str(), once ? 1 : 0, volume, tag.empty() ? nullptr : tag.c_str()));
    // The time is stored for unthrottled sounds too, so they also hold back the throttled ones
    // that follow. A clock value of 0 is stored as 1, because 0 is kept to mean that no sound has
    // played yet.
    g_lastSoundTime = now ? now : 1;
    return true;
}

// (handle, volume): the interface sound slot's volume.
bool game_setsoundvolume(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    if (args.length() < 2)
        return false;
    double handle = 0, volume = 0;
    // Unlike numberArg, a failed conversion is not hidden here: the exception stays pending and
    // the false return passes it on to the script.
    if (!JS::ToNumber(cx, args[0], &handle) || !JS::ToNumber(cx, args[1], &volume))
        return false;
    // A handle outside the slot range becomes 0. NaN fails both comparisons and ends up as 0 too,
    // so the cast to an integer sees only values that fit. A fraction is cut off: 2.9 addresses
    // slot 2.
    uiSetSoundVolume(handle >= 1 && handle <= UI_SOUND_SLOTS ? int32_t(handle) : 0, volume);
    return true;
}

// (handle, run completion script = true): stops the slot's sound.
bool game_stopsound(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    if (args.length() < 1)
        return false;
    double handle = 0;
    if (!JS::ToNumber(cx, args[0], &handle))
        return false;
    // The second argument counts only when there are exactly two; with one argument, or with three
    // or more, the completion script runs.
    const bool runScript = args.length() != 2 || JS::ToBoolean(args[1]);
    uiStopSound(handle >= 1 && handle <= UI_SOUND_SLOTS ? int32_t(handle) : 0, runScript);
    return true;
}

// ---- key maps and controls --------------------------------------------------------------------

int ownKeymapVehicle()
{
    // The number of the vehicle the player is in, or -1 when out of the game or without a typed
    // vehicle. The key map code uses it to load maps and to name keys for the vehicle at hand.
    const Vehicle* v = playerGetVehicle();
    return uiInGame() && v && v->type ? v->type->VehicleTypeNum : -1;
}

bool game_getkeymaps(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsGame* game = gameThis(args);
    if (!game || !game->KeymapList())
        return false;
    const int group = intArg(cx, args, 0, 0), vehicle = intArg(cx, args, 1, -1);
    // The list is one held array that this call empties and refills. A script that kept the result
    // of an earlier call sees it change, so it must copy the entries it wants to keep.
    Trel::js::Array* list = game->KeymapList();
    list->clear();
    // Indices run from 0 without gaps, and the first one the key map module answers with 0 ends
    // the list.
    for (int i = 0; imapListKeymaps(group, vehicle, i) != 0; ++i)
        list->setAt(*new jsKeymap(group, vehicle, i, -1), uint32_t(i));
    args.rval().set(list->ScriptValue());
    return true;
}

bool game_savekeymaps(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    if (!gameThis(args))
        return false;
    // Saving has to come first: loading before it would read the maps as they were without the
    // changes being saved.
    imapSaveKeymaps();
    imapLoadKeymaps(ownKeymapVehicle());
    return true;
}

bool game_initkeymaps(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    if (!gameThis(args))
        return false;
    vy7KeymapInit(0);
    return true;
}

bool game_killkeymaps(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    if (!gameThis(args))
        return false;
    vy7KeymapKill();
    return true;
}

bool game_getkeymapvehicles(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    const int group = intArg(cx, args, 0, 0);
    auto* list = new Trel::js::Array();
    // This array is new on each call and nothing else holds it yet. It is rooted before the loop
    // because creating the vehicle wrappers can trigger a garbage collection, which could
    // otherwise free it half filled.
    JS::RootedValue value(cx, list->ScriptValue());
    for (int i = 0;; ++i) {
        const VehicleType* type = imapGetKeymapVehicles(group, i);
        if (!type)
            break;
        list->setAt(*new jsVehtype(type), uint32_t(i));
    }
    args.rval().set(value);
    return true;
}

// (group, vehicle) natives over one key-map module call.
template <int (*Call)(int, int)>
bool keymapPairBool(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // Only a return of exactly 1 counts as true; other non-zero codes become false. The vehicle
    // defaults to -1 and the group to 0.
    args.rval().setBoolean(Call(intArg(cx, args, 0, 0), intArg(cx, args, 1, -1)) == 1);
    return true;
}

// The variant for calls whose return value is of no interest to scripts. As the callee is a
// template argument, each use in the function table is an ordinary native with no extra state to
// carry.
template <int (*Call)(int, int)>
bool keymapPairVoid(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    Call(intArg(cx, args, 0, 0), intArg(cx, args, 1, -1));
    return true;
}

// Gives imapRemoveAll the int (int, int) shape that the template above takes as its parameter; the
// 0 is discarded there.
int removeAll(int group, int vehicle)
{
    imapRemoveAll(group, vehicle);
    return 0;
}

bool keymapBinding(JSContext* cx, unsigned argc, JS::Value* vp, bool clear)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    jsKeymap* map = args.length() >= 1 ? jsKeymap::FromValue(args[0]) : nullptr;
    if (!map)
        return false;
    const int index = intArg(cx, args, 1, 0);
    // A script names a binding by its index within the function. The key map module works with a
    // slot and a kind, so both are looked up from that index before the clear or the reset.
    const int32_t slot = imapBindingIndex(map->Function(), index);
    const int32_t kind = imapBindingType(map->Function(), index);
    if (clear)
        imapClearKeymap(map->Group(), map->Vehicle(), map->Function(), slot, kind);
    else
        imapResetKeymap(map->Group(), map->Vehicle(), map->Function(), slot, kind);
    return true;
}

bool game_clearkeymap(JSContext* cx, unsigned argc, JS::Value* vp) { return keymapBinding(cx, argc, vp, true); }
bool game_resetkeymap(JSContext* cx, unsigned argc, JS::Value* vp) { return keymapBinding(cx, argc, vp, false); }

// The names "mouse" and "aim" are matched with case. Any other name leaves the result undefined
// but is no failure, and the setter below likewise ignores it.
bool game_getkeymapcalibration(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    if (args.length() < 1)
        return false;
    const std::string which = utf8Of(args[0]);
    if (which == "mouse")
        args.rval().setDouble(imapGetMouseSensitivity());
    else if (which == "aim")
        args.rval().setDouble(imapGetAimSensitivity());
    return true;
}

bool game_setkeymapcalibration(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    if (args.length() < 2)
        return false;
    const std::string which = utf8Of(args[0]);
    const float value = float(numberArg(cx, args, 1, 0));
    if (which == "mouse")
        imapSetMouseSensitivity(value);
    else if (which == "aim")
        imapSetAimSensitivity(value);
    return true;
}

bool game_enableimapinput(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    if (args.length() < 1)
        return false;
    // The script passes "enabled" while the state stores "blocked", so the value is turned round.
    // Both entries are written together and stay equal: passing false sets both to true.
    const bool block = !JS::ToBoolean(args[0]);
    uiState().keyBlock[0] = block;
    uiState().keyBlock[1] = block;
    return true;
}

bool game_setkeymappreset(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    if (args.length() < 2)
        return true;
    // The result is a boolean only when both arguments were there; with fewer the call returns
    // undefined and changes nothing.
    args.rval().setBoolean(imapSetKeymapPreset(intArg(cx, args, 0, 0), intArg(cx, args, 1, 0)));
    return true;
}

// An unknown group or a missing argument gives an empty array, not null, so scripts can loop over
// the result without a test.
bool game_getkeymappresets(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    auto* list = new Trel::js::Array();
    JS::RootedValue value(cx, list->ScriptValue());
    if (args.length() >= 1)
        if (const keymapGroup* group = imapGetKeymapGroup(intArg(cx, args, 0, -1)))
            for (size_t i = 0; i < group->presets.size(); ++i) {
                JS::RootedValue name(cx, Trel::js::ToJSStringA(group->presets[i].name.c_str()));
                list->setElement(name, uint32_t(i));
            }
    args.rval().set(value);
    return true;
}

bool game_getkeymappreset(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    const keymapGroup* group = args.length() >= 1 ? imapGetKeymapGroup(intArg(cx, args, 0, -1)) : nullptr;
    // -1 stands for an unknown group, which keeps it apart from preset 0.
    args.rval().setInt32(group ? group->selected : -1);
    return true;
}

bool game_getkeymapkey(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    if (args.length() < 1)
        return false;
    const std::string name = utf8Of(args[0]);
    const int vehicle = intArg(cx, args, 1, 0);
    const int index = intArg(cx, args, 2, -1);
    const int32_t code = imapFunctionByName(name.c_str());
    // An unknown function name has code 0 and skips the key lookup. When no key text is found, the
    // result is the name that was passed in, so the script always has something to show.
    const char* text = code ? vy7imapGetFuncKeyname(-1, ownKeymapVehicle(), code, vehicle, index) : "";
    if (text && *text)
        args.rval().set(Trel::js::ToJSString(uiToWide(text)));
    else
        args.rval().set(Trel::js::ToJSStringA(name.c_str()));
    return true;
}

bool game_resetcontrollers(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    dimainKillJoysticks();
    dimainResetControllers();
    imapLoadPresets();
    return true;
}

// ---- content, localisation, text --------------------------------------------------------------

bool getcontent(JSContext* cx, unsigned argc, JS::Value* vp, bool localised)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() < 1)
        return false;
    args.rval().setNull();
    const std::string path = utf8Of(args[0]);
    if (path.empty())
        return true;
    // The calling object is handed on as the page's parent, or null when the function was called
    // without one. It is rooted because loading a page can allocate script objects and so start a
    // garbage collection.
    JS::RootedObject parent(cx, args.thisv().isObject() ? &args.thisv().toObject() : nullptr);
    if (Trel::js::Object* page = contentLoadPage(cx, parent, path.c_str(), localised))
        args.rval().set(page->ScriptValue());
    return true;
}

bool game_getcontent(JSContext* cx, unsigned argc, JS::Value* vp) { return getcontent(cx, argc, vp, true); }
bool game_getcontentnoloc(JSContext* cx, unsigned argc, JS::Value* vp) { return getcontent(cx, argc, vp, false); }

bool game_getlocstring(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setNull();
    if (args.length() < 1)
        return false;
    const std::string key = utf8Of(args[0]);
    // An empty key gives null and is not looked up; leaving the key out fails the call.
    if (!key.empty())
        args.rval().set(Trel::js::ToJSString(uiLocString(key.c_str())));
    return true;
}

bool game_htmlencode(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() < 1)
        return false;
    args.rval().set(Trel::js::ToJSString(Trel::HtmlEncode(Trel::js::ToWideString(args[0]))));
    return true;
}

bool game_utf8(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() < 1)
        return false;
    args.rval().set(Trel::js::ToJSStringA(uiToNarrow(Trel::js::ToWideString(args[0]))));
    return true;
}

bool game_utf16(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() < 1)
        return false;
    // Each script character is one byte of the UTF-8 text.
    std::string bytes;
    // Turns text whose characters hold UTF-8 bytes back into real characters. The two characters
    // U+00C3 and U+00A9 become the bytes C3 A9, which decode to the single character U+00E9. Only
    // the low byte of each character is kept, so U+0141 counts as 0x41, and the text ends at the
    // first zero character.
    for (const char16_t* p = Trel::js::ToWideString(args[0]); *p; ++p)
        bytes += char(uint8_t(*p));
    args.rval().set(Trel::js::ToJSString(uiToWide(bytes.c_str())));
    return true;
}

bool game_launchurl(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // The length test comes first, so args[0] is not read when nothing was passed; the result is
    // then false.
    args.rval().setBoolean(args.length() >= 1 && urlOpenInBrowser(utf8Of(args[0]), false));
    return true;
}

// ---- preferences ------------------------------------------------------------------------------

bool game_getpref(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() < 2)
        return false;
    // The caller's fallback is put in the result first and replaced only when a value is found
    // under the given type. A missing key and an unknown type number therefore both give the third
    // argument, or null when there is none.
    if (args.length() >= 3)
        args.rval().set(args[2]);
    else
        args.rval().setNull();
    const std::string key = utf8Of(args[0]);
    const int32_t type = intArg(cx, args, 1, -1);
    bool flag = false;
    int32_t integer = 0;
    double number = 0;
    const char* text = nullptr;
    switch (type) {
    case 0:
        if (prefFindBool(key.c_str(), &flag))
            args.rval().setBoolean(flag);
        break;
    case 1:
    case 2:
        if (prefFindInt(key.c_str(), &integer))
            args.rval().setInt32(integer);
        break;
    case 3:
        if (prefFindLong(key.c_str(), &integer))
            args.rval().setInt32(integer);
        break;
    case 4: {
        float single = 0;
        // The stored single precision value is widened for the script, so a stored 0.1 reads as
        // about 0.100000001 and does not compare equal to a script's 0.1.
        if (prefFindFloat(key.c_str(), &single))
            args.rval().setDouble(single);
        break;
    }
    case 5:
        if (prefFindDouble(key.c_str(), &number))
            args.rval().setDouble(number);
        break;
    case 6:
        if (prefFindString(key.c_str(), &text) && text)
            args.rval().set(Trel::js::ToJSStringA(text));
        break;
    default: break;
    }
    return true;
}

// The type numbers are those game_getpref reads. Fewer than three arguments give false before any
// preference is touched.
bool game_setpref(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    if (args.length() < 3)
        return true;
    const std::string key = utf8Of(args[0]);
    const int32_t type = intArg(cx, args, 1, -1);
    dbgMessage(DBG_UI, 4, "jsGame.setpref: %s", key.c_str());
    // The old entry is removed before the type number is examined. A call with an unknown type
    // thus returns false and has still dropped the earlier value.
    prefRemove(key.c_str());
    bool stored = false;
    switch (type) {
    case 0: stored = prefSetBool(key.c_str(), JS::ToBoolean(args[2])); break;
    case 1:
    case 2: stored = prefSetInt(key.c_str(), intArg(cx, args, 2, 0)); break;
    case 3: stored = prefSetIntFromScript(key.c_str(), intArg(cx, args, 2, 0)); break;
    case 4: stored = prefSetFloat(key.c_str(), float(numberArg(cx, args, 2, 0))); break;
    case 5: stored = prefSetDouble(key.c_str(), numberArg(cx, args, 2, 0)); break;
    case 6: stored = prefSetString(key.c_str(), utf8Of(args[2]).c_str()); break;
    default: break;
    }
    args.rval().setBoolean(stored);
    return true;
}

bool game_okpref(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    if (args.length() < 1)
        return false;
    const int row = prefFindIndex(utf8Of(args[0]).c_str());
    // A negative row means the name is not a known preference, and the answer is false without
    // asking the specification code.
    args.rval().setBoolean(row >= 0 && specIsFeatureSupported(row));
    return true;
}

// ---- colours ----------------------------------------------------------------------------------

bool game_getrgbcolor(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JS::RootedObject parent(cx, args.thisv().isObject() ? &args.thisv().toObject() : nullptr);
    int32_t rgb[3] = {255, 255, 255};
    // Components are read only when there are exactly three arguments; any other count gives
    // white. A component that cannot be converted counts as 255, and values are passed on without
    // a range check.
    if (args.length() == 3)
        for (unsigned i = 0; i < 3; ++i)
            rgb[i] = intArg(cx, args, i, 255);
    auto* colour = new jsColor(cx, parent, rgb[0], rgb[1], rgb[2]);
    args.rval().set(colour->ScriptValue());
    return true;
}

bool game_gethexcolor(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JS::RootedObject parent(cx, args.thisv().isObject() ? &args.thisv().toObject() : nullptr);
    int32_t rgb[3] = {255, 255, 255};
    // The colour starts as white and is overwritten component by component, so short or broken
    // text keeps 255 for the rest. "#FF80" gives 255, 128, 255. The three-digit "#F80" is not
    // expanded: it reads F8 and gives 248, 255, 255.
    if (args.length() == 1) {
        const std::string text = utf8Of(args[0]);
        size_t at = !text.empty() && text[0] == '#' ? 1 : 0;
        // Components are read in order while two hexadecimal digits follow.
        for (int i = 0; i < 3 && at + 1 < text.size(); ++i, at += 2) {
            const int high = strHexValue(text[at]), low = strHexValue(text[at + 1]);
            if (high < 0 || low < 0)
                break;
            rgb[i] = high * 16 + low;
        }
    }
    auto* colour = new jsColor(cx, parent, rgb[0], rgb[1], rgb[2]);
    args.rval().set(colour->ScriptValue());
    return true;
}

// ---- tutorials --------------------------------------------------------------------------------

bool game_tutorialevent(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    if (args.length() < 1)
        return false;
    const uint32_t kind = uint32_t(intArg(cx, args, 0, 0));
    if (kind == 0)
        return true;
    // Tells the manager whether the script passed a value at all. Without it, a missing value
    // could not be told from a passed 0 for kind 0x400000, or from a passed true for the others.
    const bool present = args.length() >= 2;
    double value = 0;
    // This one kind carries an integer, 0 when missing. The others carry 1 or 0, and a missing
    // value counts as 1.
    if (kind == 0x400000)
        value = intArg(cx, args, 1, 0);
    else
        value = boolArg(args, 1, true) ? 1 : 0;
    args.rval().setBoolean(TutorialManager::GetInstance()->PostScriptEvent(kind, present, value));
    return true;
}

bool game_starttutorial(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    if (args.length() < 1)
        return false;
    const std::string path = utf8Of(args[0]);
    // The despawn information is set before the tutorial starts, so that it is in place from the
    // beginning. It is replaced only when a second argument is given, and it stays set even if
    // Start then reports failure.
    if (args.length() >= 2)
        uiSetDespawnInfo(utf8Of(args[1]).c_str(), intArg(cx, args, 2, 0), boolArg(args, 3, true) ? 1 : 0);
    args.rval().setBoolean(TutorialManager::GetInstance()->Start(path.c_str()));
    return true;
}

bool game_stoptutorial(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(true);
    TutorialManager::GetInstance()->Stop(true);
    // The earlier choices are restored only on request and only after the tutorial has stopped.
    // The result is true whether or not one was running.
    if (args.length() >= 1 && JS::ToBoolean(args[0]))
        uiRestoreChoices();
    return true;
}

bool game_tutorialcompleted(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    if (args.length() < 2)
        return false;
    const std::string name = utf8Of(args[0]);
    // Two arguments are required, so the -1 is reached only when the second one cannot be
    // converted. An empty name counts as not completed.
    if (!name.empty())
        args.rval().setBoolean(TutorialManager::GetInstance()->IsComplete(name.c_str(), intArg(cx, args, 1, -1)));
    return true;
}

bool game_settutorialcompleted(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    if (args.length() < 2)
        return false;
    const std::string name = utf8Of(args[0]);
    if (name.empty())
        return true;
    // The mark is set unless the third argument is given and falsy, in which case false is passed
    // on for the same name and number.
    TutorialManager::GetInstance()->SetComplete(name.c_str(), intArg(cx, args, 1, -1), boolArg(args, 2, true));
    args.rval().setBoolean(true);
    return true;
}

// ---- scenarios --------------------------------------------------------------------------------

bool game_startscenario(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    if (args.length() < 1)
        return false;
    const std::string name = utf8Of(args[0]);
    args.rval().setBoolean(ScenarioManager::GetInstance()->scenMainLoad(name.c_str(), boolArg(args, 1, true)));
    return true;
}

// Unload is called without asking whether a scenario is active, and the result is true in either
// case.
bool game_stopscenario(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ScenarioManager::GetInstance()->Unload();
    args.rval().setBoolean(true);
    return true;
}

bool game_setscenariocomplete(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ScenarioManager::GetInstance()->SetScenarioComplete();
    args.rval().setBoolean(true);
    return true;
}

// The key and value reach the rules script as argument values (never as script text).
bool playerData(JSContext*, unsigned argc, JS::Value* vp, bool add)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    // Two kinds of refusal: too few arguments or no active scenario fail the call, while an active
    // scenario in which FindPlayer finds no one only gives the result false.
    if (args.length() < 2 || !scenario->IsActive())
        return false;
    if (!scenario->FindPlayer(nullptr))
        return true;
    const std::string key = utf8Of(args[0]);
    const std::string value = utf8Of(args[1]);
    // Setting the key "weapon", in any letter case, also changes the spawn vehicle. The value is
    // read as a decimal spec, so text that is not a number reads as 0. A spec without a known
    // vehicle type leaves the spawn vehicle alone, but the player state below is written all the
    // same. Adding to the key has no such side effect.
    if (!add && strcasecmp(key.c_str(), "weapon") == 0) {
        const uint32_t spec = uint32_t(strtoul(value.c_str(), nullptr, 10));
        if (vehTypeGetBySpec(spec))
            scenario->SetSpawnVehicle(spec);
    }
    if (add)
        scenAddPlayerState(key.c_str(), value.c_str());
    else
        scenSetPlayerState(key.c_str(), value.c_str());
    args.rval().setBoolean(true);
    return true;
}

bool game_setplayerdata(JSContext* cx, unsigned argc, JS::Value* vp) { return playerData(cx, argc, vp, false); }
bool game_addplayerdata(JSContext* cx, unsigned argc, JS::Value* vp) { return playerData(cx, argc, vp, true); }

// ---- camera, projection, callback -------------------------------------------------------------

bool game_setcamera(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    switch (args.length()) {
    case 0:
    case 1:
        // The mode can only be toggled, so it is compared first; setting the mode that is already
        // in force would otherwise switch away from it. No argument counts as mode 0.
        if (persGetViewMode() != intArg(cx, args, 0, 0))
            persToggleViewMode();
        break;
    case 3:
        persSetOrbitCamera(float(numberArg(cx, args, 0, 0)), float(numberArg(cx, args, 1, 0)),
                           float(numberArg(cx, args, 2, 0)), true);
        break;
    case 4:
        persSetCameraOffset(float(numberArg(cx, args, 0, 0)), float(numberArg(cx, args, 1, 0)),
                            float(numberArg(cx, args, 2, 0)), float(numberArg(cx, args, 3, 0)));
        break;
    default: args.rval().setBoolean(false); return true;
    }
    args.rval().setBoolean(true);
    return true;
}

bool game_getworldtoscreen(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    // The projection array belongs to the global game object, so that object is fetched here and
    // the function works whatever it was called on. The result is undefined until DefineConstants
    // has created the array.
    jsGame* game = dynamic_cast<jsGame*>(uiGetGameObject());
    if (!game || !game->Projection())
        return true;
    Vec3d world{0, 0, 0};
    // With fewer than three coordinates the world origin is projected.
    if (args.length() >= 3)
        world = Vec3d{numberArg(cx, args, 0, 0), numberArg(cx, args, 1, 0), numberArg(cx, args, 2, 0)};
    Trel::js::Array* result = game->Projection();
    // As with the key map list, one held array is reused: the next call overwrites the three
    // numbers a script may still be holding.
    result->clear();
    float kept[16];
    memcpy(kept, piGetViewMatrix(), sizeof kept);
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The point is already brought into render coordinates by worldToRender below, so the
    // projection has to run with an identity world matrix or the point would be transformed a
    // second time.
    piSetWorldMatrix(kIdentity);
    Vec3f render{};
    worldToRender(&render, world);
    double window[3] = {0, 0, 0};
    piProjectPoint(render.x, render.y, render.z, &window[0], &window[1], &window[2]);
    for (uint32_t i = 0; i < 3; ++i) {
        JS::RootedValue v(cx, JS::DoubleValue(window[i]));
        result->setElement(v, i);
    }
    piSetWorldMatrix(kept);
    args.rval().set(result->ScriptValue());
    return true;
}

bool game_uicallback(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // At most ten arguments are handed on; further ones are dropped. The callback's own result
    // does not reach the script, which gets null.
    uiInvokeCallback(cx, std::min(argc, 10u), args.array());
    args.rval().setNull();
    return true;
}

} // namespace

const JSClass jsGame::kClass = Trel::js::MakeGlobalClass("game");
// Maps script names to natives. The number after the function is the declared argument count and
// does not limit calls: playsound declares 4 yet reads a fifth, and spawn declares 2 yet accepts
// one. That is why the natives test the count themselves. The row of nulls ends the table and must
// stay last.
const Trel::js::FunctionSpec jsGame::kFunctions[] = {
    {"load", game_load, 2, 0, 0},
    {"savesettings", game_savesettings, 2, 0, 0},
    {"restoresettings", game_restoresettings, 2, 0, 0},
    {"flushsettings", game_flushsettings, 0, 0, 0},
    {"close", game_close, 1, 0, 0},
    {"quit", game_quit, 0, 0, 0},
    {"spawn", game_spawn, 2, 0, 0},
    {"despawn", game_despawn, 1, 0, 0},
    {"findview", game_findview, 1, 0, 0},
    {"arena", game_arena, 1, 0, 0},
    {"consoleprint", game_consoleprint, 1, 0, 0},
    {"playsound", game_playsound, 4, 0, 0},
    {"setsoundvolume", game_setsoundvolume, 2, 0, 0},
    {"stopsound", game_stopsound, 2, 0, 0},
    {"getkeymaps", game_getkeymaps, 2, 0, 0},
    {"savekeymaps", game_savekeymaps, 0, 0, 0},
    {"initkeymaps", game_initkeymaps, 0, 0, 0},
    {"killkeymaps", game_killkeymaps, 0, 0, 0},
    {"getkeymapvehicles", game_getkeymapvehicles, 1, 0, 0},
    {"keymapisdirty", keymapPairBool<imapIsDirty>, 2, 0, 0},
    {"keymapremoveall", keymapPairVoid<removeAll>, 2, 0, 0},
    {"keymaprestore", keymapPairVoid<imapRestoreKeymap>, 2, 0, 0},
    {"hasuserkeymap", keymapPairBool<imapHasUserKeymap>, 2, 0, 0},
    {"clearkeymap", game_clearkeymap, 2, 0, 0},
    {"resetkeymap", game_resetkeymap, 2, 0, 0},
    {"htmlencode", game_htmlencode, 2, 0, 0},
    {"getcontent", game_getcontent, 1, 0, 0},
    {"getcontentnoloc", game_getcontentnoloc, 1, 0, 0},
    {"getkeymapcalibration", game_getkeymapcalibration, 1, 0, 0},
    {"setkeymapcalibration", game_setkeymapcalibration, 2, 0, 0},
    {"enableimapinput", game_enableimapinput, 1, 0, 0},
    {"getlocstring", game_getlocstring, 1, 0, 0},
    {"consoleclear", game_consoleclear, 0, 0, 0},
    {"launchurl", game_launchurl, 1, 0, 0},
    {"getpref", game_getpref, 2, 0, 0},
    {"setpref", game_setpref, 3, 0, 0},
    {"getrgbcolor", game_getrgbcolor, 0, 0, 0},
    {"gethexcolor", game_gethexcolor, 0, 0, 0},
    {"reloadchat", game_reloadchat, 0, 0, 0},
    {"okpref", game_okpref, 1, 0, 0},
    {"tutorialevent", game_tutorialevent, 2, 0, 0},
    {"starttutorial", game_starttutorial, 4, 0, 0},
    {"tutorialcompleted", game_tutorialcompleted, 2, 0, 0},
    {"settutorialcompleted", game_settutorialcompleted, 3, 0, 0},
    {"setkeymappreset", game_setkeymappreset, 2, 0, 0},
    {"getkeymappresets", game_getkeymappresets, 1, 0, 0},
    {"getkeymappreset", game_getkeymappreset, 1, 0, 0},
    {"getkeymapkey", game_getkeymapkey, 1, 0, 0},
    {"getworldtoscreen", game_getworldtoscreen, 3, 0, 0},
    {"resetcontrollers", game_resetcontrollers, 0, 0, 0},
    {"stoptutorial", game_stoptutorial, 1, 0, 0},
    {"spawnAt", game_spawnAt, 5, 0, 0},
    {"setcamera", game_setcamera, 4, 0, 0},
    {"utf8", game_utf8, 1, 0, 0},
    {"utf16", game_utf16, 1, 0, 0},
    {"chatprint", game_chatprint, 1, 0, 0},
    {"uicallback", game_uicallback, 10, 0, 0},
    {"cancelppo", game_cancelppo, 0, 0, 0},
    {"bailout", game_bailout, 0, 0, 0},
    {"saveconvergence", game_saveconvergence, 3, 0, 0},
    {"getconvergence", game_getconvergence, 1, 0, 0},
    {"setloadoutnumber", game_setloadoutnumber, 2, 0, 0},
    {"getvehicledirectory", game_getvehicledirectory, 1, 0, 0},
    {"hasLoadout", game_hasLoadout, 1, 0, 0},
    {"startscenario", game_startscenario, 2, 0, 0},
    {"stopscenario", game_stopscenario, 0, 0, 0},
    {"setscenariocomplete", game_setscenariocomplete, 0, 0, 0},
    {"haspermission", game_haspermission, 1, 0, 0},
    {"setplayerdata", game_setplayerdata, 2, 0, 0},
    {"addplayerdata", game_addplayerdata, 2, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};

namespace {
// These ids tie a row of kProperties to its case in GetProperty. A new property needs all three; a
// row without a case would leave the value untouched and still report success.
enum : int8_t {
    G_CPS = 1,
    G_ZODUVE = 2,
    G_TIME = 3,
    G_INGAME = 4,
    G_SPAWNABLEVEHICLES = 5,
    G_TRAINING = 9,
    G_PERSONAVEHICLES = 10,
    G_REGION = 11,
    G_LASTENTERED = 12,
    G_CANBAIL = 13,
    G_BAILEDOUT = 14,
    G_SCENARIO = 15,
    G_CUSTOMTERRAIN = 16,
    G_SCENARIOCOMPLETE = 17,
    G_SCENARIOSPAWNS = 18,
    G_EZMODE = 19,
};
// Scripts can neither assign nor delete these properties. As they sit on the global object, that
// also keeps a script's own global of the same name from replacing them.
constexpr uint8_t kFixed = Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY;

// The side of a country: 0 none, 1 for 1 to 3, 2 for 4 and 5, else 3.
int sideOf(int country) { return country == 0 ? 0 : country <= 3 ? 1 : country <= 5 ? 2 : 3; }
} // namespace

const Trel::js::PropertySpec jsGame::kProperties[] = {
    // "game" (0) and "settings" (6) never change: constant members, which compiled scripts read
    // as plainly as their own variables.
    {"cps", G_CPS, kFixed},
    {"zoduve", G_ZODUVE, kFixed},
    {"time", G_TIME, kFixed},
    {"ingame", G_INGAME, kFixed},
    {"spawnablevehicles", G_SPAWNABLEVEHICLES, kFixed},
    // "screenwidth" and "screenheight" (7 and 8) are constant members instead.
    {"training", G_TRAINING, kFixed},
    {"personavehicles", G_PERSONAVEHICLES, kFixed},
    {"region", G_REGION, kFixed},
    {"lastentered", G_LASTENTERED, kFixed},
    {"canbail", G_CANBAIL, kFixed},
    {"bailedout", G_BAILEDOUT, kFixed},
    {"scenario", G_SCENARIO, kFixed},
    {"customterrain", G_CUSTOMTERRAIN, kFixed},
    {"scenariocomplete", G_SCENARIOCOMPLETE, kFixed},
    {"scenariospawns", G_SCENARIOSPAWNS, kFixed},
    {"ezmode", G_EZMODE, kFixed},
    {nullptr, 0, 0},
};

// The held arrays are not made here, as they need the script context. DefineConstants creates them
// once the object is the global.
jsGame::jsGame() : Object(&kClass, kFunctions, kProperties) {}

jsGame::~jsGame()
{
    // Unrooting needs a live script context and is skipped when the context is already gone. The
    // reference is dropped in both cases, and last, since it may be what keeps the object alive.
    if (lastEntered_) {
        if (Trel::js::Context())
            lastEntered_->RemoveRoot();
        lastEntered_->unref();
    }
    jsRecord::DropHeldArray(counters_);
    jsRecord::DropHeldArray(projection_);
    jsRecord::DropHeldArray(vehicles_);
    jsRecord::DropHeldArray(cps_);
    jsRecord::DropHeldArray(keymaps_);
}

// Refills the shared vehicle list and, in a scenario, the counter list beside it. Entry j of one
// belongs to entry j of the other. Outside a scenario the counters stay empty. Both arrays must
// exist; the caller tests vehicles_, and DefineConstants creates the two together.
void jsGame::fillVehicles(bool personaFilter)
{
    vehicles_->clear();
    counters_->clear();
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    GameClient* client = GameClient::existing();
    // Without a client the persona counts as country 0 and branch 0.
    const int personaCountry = client ? int(client->GetPersona().country) : 0;
    const int personaBranch = client ? int(client->GetPersona().branch) : 0;
    uint32_t j = 0;
    for (int i = 0; i < vehTypeCount(); ++i) {
        const VehicleType* type = vehtypeGetByIndex(i);
        if (!type)
            continue;
        const WEAPON_SPEC s = type->WeaponSpec;
        // In a scenario its own rules replace the persona and file mode filters below. Online,
        // types that are not allowed or belong to another side are left out. Offline all types are
        // listed, and those not allowed are marked by their status. Sides are coarser than
        // countries: countries 1 and 3 are both side 1.
        if (scenario->IsActive()) {
            if (rnmainOnline &&
                (!scenario->IsVehicleAllowed(type) || sideOf(s.wCountry) != sideOf(personaCountry)))
                continue;
            const int limit = scenario->GetVehicleLimit(type);
            const int current = scenario->CountVehicleInUse(type);
            // Status 0 means available, 2 means the limit is reached, 3 means not allowed; 3
            // overrides the others. A limit of -1 means no limit. With a limit of 4, three in use
            // give 0 and four give 2; a limit of 0 gives 2 from the start.
            int status = limit == -1 || current < limit ? 0 : 2;
            if (!scenario->IsVehicleAllowed(type))
                status = 3;
            vehicles_->setAt(*new jsVehtype(type), j);
            counters_->setAt(*new jsWeaponCounter(limit, current, int(j), 0, status), j);
            ++j;
            continue;
        }
        if (rnmainOnline && personaFilter) {
            // The persona filter wants the exact country, not just the same side, and drops
            // categories above 4.
            if (s.wCountry != personaCountry || s.wCategory > 4)
                continue;
            // Category 1 needs branch 2, category 3 needs branch 3, and categories 2 and 4 need
            // branch 1. Any other category yields 0 and is open to all branches, so a persona of
            // branch 1 sees categories 2 and 4 but not 1 or 3.
            const int needed = s.wCategory == 1 ? 2 : s.wCategory == 3 ? 3 : s.wCategory == 2 || s.wCategory == 4 ? 1 : 0;
            if (needed && personaBranch != needed)
                continue;
        }
        if (type->ZoduveOnly && fsGetMode() != 0)
            continue;
        vehicles_->setAt(*new jsVehtype(type), j++);
    }
}

// Keeps one wrapper for the building last asked about, so repeated reads give the script the same
// object. Outside a building the result is null, and the kept wrapper stays for a later read.
JS::Value jsGame::lastEntered()
{
    StratDB::StratObject* building = vehGetEnteredBuilding();
    if (!building)
        return JS::NullValue();
    if (lastEntered_) {
        // The wrapper is built from an id, and its record can be missing by now. It is reused only
        // when the record is there and its name matches without regard to case; otherwise it is
        // released and a new one is made.
        StratDB::StratObject* held = lastEntered_->Strat();
        if (held && strcasecmp(held->Name.c_str(), building->Name.c_str()) == 0)
            return lastEntered_->ScriptValue();
        if (Trel::js::Context())
            lastEntered_->RemoveRoot();
        lastEntered_->unref();
        lastEntered_ = nullptr;
    }
    lastEntered_ = new jsStratObject(stratIdToU64(building->FullObjID));
    // The reference keeps the C++ object alive and the root keeps its script object from being
    // collected. Both are taken here, and both must be given back, as the release above and the
    // destructor do.
    lastEntered_->ref();
    lastEntered_->AddRoot();
    return lastEntered_->ScriptValue();
}

bool jsGame::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    switch (id) {
    case G_CPS:
        // The list is filled only while it is empty. A read before any matching points are loaded
        // therefore tries again next time, but once entries exist, later reads return them without
        // looking for new ones. Only objects of class 1 are taken, and i counts those, so the
        // array has no gaps.
        if (cps_ && cps_->size() == 0) {
            std::vector<StratDB::StratObject*> points;
            StratDB::GetLoadedCPs(points);
            uint32_t i = 0;
            for (StratDB::StratObject* o : points)
                if (o && o->StratClass == 1)
                    cps_->setAt(*new jsStratObject(stratIdToU64(o->FullObjID)), i++);
        }
        vp.set(cps_ ? cps_->ScriptValue() : JS::NullValue());
        break;
    case G_ZODUVE: vp.setInt32(rnmainOnline ? 1 : 0); break;
    case G_TIME: {
        uint32_t seconds = 0;
        todGetTime(&seconds);
        vp.setInt32(int32_t(seconds));
        break;
    }
    case G_INGAME: vp.setBoolean(uiInGame()); break;
    // Both properties share one array and differ in the persona filter alone. Reading one replaces
    // the contents a script may still hold from the other, and each read rebuilds the whole list.
    case G_SPAWNABLEVEHICLES:
    case G_PERSONAVEHICLES:
        if (!vehicles_)
            break;
        fillVehicles(id == G_PERSONAVEHICLES);
        vp.set(vehicles_->ScriptValue());
        break;
    // A tutorial that runs while a scenario is active does not count as training.
    case G_TRAINING: vp.setBoolean(TutorialManager::GetInstance()->IsRunning() && !scenario->IsActive()); break;
    case G_REGION: vp.setInt32(0); break;
    case G_LASTENTERED: vp.set(lastEntered()); break;
    case G_CANBAIL: {
        const Vehicle* v = persGetPlayerVehicle();
        const double x = v ? v->position[0] : 0, y = v ? v->position[1] : 0, z = v ? v->position[2] : 0;
        // Casts a ray straight down, up to 10000, from one unit above the vehicle. Bailing out is
        // allowed above a distance of 180, so 180 itself is refused and 181 is allowed. A distance
        // of 0 is allowed as well. Without a vehicle the ray starts above the world origin.
        const float distance = physRayCastWorld(0x800000, 10000, x, y, z + 1, 0, 0, -1, true);
        vp.setBoolean(distance == 0 || distance > 180);
        break;
    }
    case G_BAILEDOUT: vp.setBoolean(vehHasBailedOut() != 0); break;
    case G_SCENARIO: vp.setBoolean(scenario->IsActive()); break;
    case G_CUSTOMTERRAIN: vp.setBoolean(scenarioTerrainActive); break;
    case G_SCENARIOCOMPLETE: vp.setBoolean(scenario->IsScenarioComplete()); break;
    // Reading this does not recount anything. It returns the counters from the last read of
    // "spawnablevehicles" or "personavehicles", so a script has to read one of those first to get
    // current numbers.
    case G_SCENARIOSPAWNS: vp.set(counters_ ? counters_->ScriptValue() : JS::NullValue()); break;
    case G_EZMODE: vp.setInt32(ezLevel); break;
    default: break;
    }
    return true;
}

// The text is put together anew on each call in one static string, so the returned pointer is good
// only until the next call.
const char* jsGameHostText()
{
    static std::string text;
    if (!rnmainOnline) {
        text = " Host offline";
    } else if (const char* rev = hostInfoFind("host_rev")) {
        text = std::string(" Host: ") + rev;
    } else {
        text = " Host unknown";
    }
    return text.c_str();
}

// With 0 in place the throttle test is skipped, so the next sound plays however recent the last
// one was.
void jsGameResetSoundThrottle() { g_lastSoundTime = 0; }

// Runs after the object has been made the script global, because it needs the context. The values
// defined here are read once and then fixed, in contrast to the properties, which GetProperty
// answers on each read.
void jsGame::DefineConstants()
{
    JSContext* cx = Context();
    if (!cx)
        return;
    const unsigned fixed = JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT;
    if (Trel::js::Object* cursor = jsCursorCreate())
        DefineProperty("cursor", *cursor, fixed);
    Trel::Viewport* vp = uiGetViewport();
    // One rooted value is reused for all constants, so that a string just created is protected
    // until DefineProperty has stored it.
    JS::RootedValue v(cx);
    // The size is taken at this moment: a later change of the viewport does not show in these
    // members, and without a viewport both are 0.
    v.setInt32(vp ? int32_t(vp->Width()) : 0);
    DefineProperty("screenwidth", v, fixed);
    v.setInt32(vp ? int32_t(vp->Height()) : 0);
    DefineProperty("screenheight", v, fixed);
    if (Trel::js::Object* state = jsScenarioStateCreate())
        DefineProperty("scenariostate", *state, fixed);
    v.setInt32(0);
    DefineProperty("te", v, fixed);
    DefineProperty("betarelease", v, fixed);
    v.set(Trel::js::InternString("win"));
    DefineProperty("ostype", v, fixed);
    v.set(Trel::js::ToJSStringA("1.38.4.2"));
    DefineProperty("version", v, fixed);
    // Fixed at creation, so "buildinfo" keeps the host text of that moment even if the connection
    // changes.
    v.set(Trel::js::ToJSStringA(jsGameHostText()));
    DefineProperty("buildinfo", v, fixed);
    const PlatVersionInfo* info = platVersionInfo();
    v.set(Trel::js::ToJSStringA(info && info->sourceRevision ? info->sourceRevision : "0000000000000000000"));
    DefineProperty("revision", v, fixed);
    // Until these arrays exist, getkeymaps fails, getworldtoscreen gives undefined and the control
    // point list reads as null. The destructor drops the same five.
    cps_ = jsRecord::NewHeldArray();
    keymaps_ = jsRecord::NewHeldArray();
    vehicles_ = jsRecord::NewHeldArray();
    projection_ = jsRecord::NewHeldArray();
    counters_ = jsRecord::NewHeldArray();
    settings_.Set(jsSettingsCreate());
    // These two are left out of enumeration, unlike the constants above. "game" refers back to the
    // global itself, so a script walking the members recursively would otherwise go round in
    // circles.
    const unsigned member = JSPROP_READONLY | JSPROP_PERMANENT;
    DefineProperty("game", *this, member);
    if (Trel::js::Object* settings = settings_.Get())
        DefineProperty("settings", *settings, member);
}

// Can be called again: an existing global object is returned as it is, and no reference is added
// for the caller. The result is null when the script engine cannot start or refuses the object.
Trel::js::Object* jsGameCreate()
{
    if (Trel::js::Init() != 0)
        return nullptr;
    if (Trel::js::Object* existing = Trel::js::GetGlobalObject())
        return existing;
    auto* game = new jsGame();
    // The object must become the global before DefineConstants, which needs its context. If that
    // fails, the reference from construction is given up here and nothing has been defined yet.
    if (Trel::js::SetGlobalObject(game) != 0) {
        game->unref();
        return nullptr;
    }
    game->DefineConstants();
    return game;
}
