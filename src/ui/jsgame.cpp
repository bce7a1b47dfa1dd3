// The game object: the global of the interface scripts.
#include "ui/jsgame.h"

#include "ui/chat.h"
#include "ui/content.h"
#include "ui/jssettings.h"
#include "ui/ui.h"
#include "ui/uiloc.h"
#include "ui/uisound.h"

#include "trel/dom.h"
#include "trel/viewport.h"
#include "app/rnmain.h"
#include "script/scenario.h"

namespace {

std::string utf8Of(JS::HandleValue v) { return Trel::ToUtf8(Trel::js::ToWideString(v)); }

bool game_load(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    const std::string name = args.length() >= 1 ? utf8Of(args[0]) : "undefined";
    args.rval().setUndefined();
    Trel::View* view = uiLoadView(name.c_str(), true, true);
    if (!view)
        return true;
    if (args.length() == 2 && args[1].isObject()) {
        auto* parent = dynamic_cast<Trel::DOM::ElementDOM*>(Trel::js::Object::FromScriptObject(&args[1].toObject()));
        if (parent && parent->GetView() && view->Parent()) {
            view->Parent()->RemoveChild(view);
            parent->GetView()->AddChild(view);
        }
    }
    Trel::DOM::ElementDOM* element = Trel::DOM::ElementOf(view);
    args.rval().set(element ? element->ScriptValue() : JS::NullValue());
    return true;
}

bool game_findview(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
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

bool game_consoleprint(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() < 1)
        return false;
    args.rval().setUndefined();
    uiConsoleprintf("%s", uiToNarrow(Trel::js::ToWideString(args[0])));
    return true;
}

bool game_getlocstring(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setNull();
    if (args.length() < 1)
        return false;
    const std::string key = utf8Of(args[0]);
    if (!key.empty())
        args.rval().set(Trel::js::ToJSString(uiLocString(key.c_str())));
    return true;
}

bool getcontent(JSContext* cx, unsigned argc, JS::Value* vp, bool localised)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() < 1)
        return false;
    args.rval().setNull();
    const std::string path = utf8Of(args[0]);
    if (path.empty())
        return true;
    JS::RootedObject parent(cx, args.thisv().isObject() ? &args.thisv().toObject() : nullptr);
    if (Trel::js::Object* page = contentLoadPage(cx, parent, path.c_str(), localised))
        args.rval().set(page->ScriptValue());
    return true;
}

bool game_getcontent(JSContext* cx, unsigned argc, JS::Value* vp) { return getcontent(cx, argc, vp, true); }
bool game_getcontentnoloc(JSContext* cx, unsigned argc, JS::Value* vp) { return getcontent(cx, argc, vp, false); }

bool game_uicallback(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    uiInvokeCallback(cx, std::min(argc, 10u), args.array());
    args.rval().setNull();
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
    if (!JS::ToNumber(cx, args[0], &handle) || !JS::ToNumber(cx, args[1], &volume))
        return false;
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
    const bool runScript = args.length() < 2 || JS::ToBoolean(args[1]);
    uiStopSound(handle >= 1 && handle <= UI_SOUND_SLOTS ? int32_t(handle) : 0, runScript);
    return true;
}

bool game_reloadchat(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    chatReload();
    return true;
}

} // namespace

const JSClass jsGame::kClass = Trel::js::MakeGlobalClass("game");
const Trel::js::FunctionSpec jsGame::kFunctions[] = {
    {"load", game_load, 2, 0, 0},
    {"findview", game_findview, 1, 0, 0},
    {"close", game_close, 1, 0, 0},
    {"consoleprint", game_consoleprint, 1, 0, 0},
    {"getlocstring", game_getlocstring, 1, 0, 0},
    {"getcontent", game_getcontent, 1, 0, 0},
    {"getcontentnoloc", game_getcontentnoloc, 1, 0, 0},
    {"uicallback", game_uicallback, 10, 0, 0},
    {"setsoundvolume", game_setsoundvolume, 2, 0, 0},
    {"stopsound", game_stopsound, 2, 0, 0},
    {"reloadchat", game_reloadchat, 0, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};

enum : int8_t { G_GAME = 0, G_ZODUVE = 2, G_INGAME = 4, G_REGION = 11, G_SCENARIO = 15 };

const Trel::js::PropertySpec jsGame::kProperties[] = {
    {"game", G_GAME, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"zoduve", G_ZODUVE, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"ingame", G_INGAME, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"region", G_REGION, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"scenario", G_SCENARIO, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {nullptr, 0, 0},
};

jsGame::jsGame() : Object(&kClass, kFunctions, kProperties) {}

bool jsGame::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    switch (id) {
    case G_GAME:
        vp.set(ScriptValue());
        break;
    case G_ZODUVE:
        vp.setInt32(rnmainOnline ? 1 : 0);
        break;
    case G_INGAME:
        vp.setBoolean(uiInGame());
        break;
    case G_REGION:
        vp.setInt32(0);
        break;
    case G_SCENARIO: {
        ScenarioManager* m = ScenarioManager::GetInstance();
        vp.setBoolean(m && m->IsActive());
        break;
    }
    default:
        vp.setUndefined();
    }
    return true;
}

void jsGame::DefineConstants()
{
    JSContext* cx = Context();
    if (!cx)
        return;
    const unsigned fixed = JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT;
    Trel::Viewport* vp = uiGetViewport();
    JS::RootedValue v(cx);
    v.setInt32(vp ? int32_t(vp->Width()) : 0);
    DefineProperty("screenwidth", v, fixed);
    v.setInt32(vp ? int32_t(vp->Height()) : 0);
    DefineProperty("screenheight", v, fixed);
    v.setInt32(0);
    DefineProperty("te", v, fixed);
    DefineProperty("betarelease", v, fixed);
    v.set(Trel::js::InternString("win"));
    DefineProperty("ostype", v, fixed);
    v.set(Trel::js::ToJSStringA("1.38.4.2"));
    DefineProperty("version", v, fixed);
    if (Trel::js::Object* settings = jsSettingsCreate())
        DefineProperty("settings", *settings, fixed);
    if (Trel::js::Object* cursor = jsCursorCreate())
        DefineProperty("cursor", *cursor, fixed);
    if (Trel::js::Object* state = jsScenarioStateCreate())
        DefineProperty("scenariostate", *state, fixed);
}

Trel::js::Object* jsGameCreate()
{
    if (Trel::js::Init() != 0)
        return nullptr;
    if (Trel::js::Object* existing = Trel::js::GetGlobalObject())
        return existing;
    auto* game = new jsGame();
    if (Trel::js::SetGlobalObject(game) != 0) {
        game->unref();
        return nullptr;
    }
    game->DefineConstants();
    return game;
}
