// The ui package's game side: what its functions and view methods call, and the wide text that
// uiLocString hands out.
#include "script/luaui.h"

#include "script/lua.h"
#include "script/luabind.h"
#include "script/luapackages.h"
#include "sound/snds.h"
#include "ui/chat.h"
#include "ui/chat_session.h"
#include "ui/ui.h"
#include "ui/uidespawn.h"
#include "ui/uiloc.h"

#include <string>

namespace {

// Held by a view handed to scripts: its destruction clears their values of it.
class LuaViewValues : public Trel::Referenced, public Trel::ViewBound {
public:
    void ViewDestroyed(Trel::View* view) override
    {
        luaForgetObjectEverywhere(view, "trel::View");
        luaForgetObjectEverywhere(view, "SuperCellMapView");
    }
};
constexpr const char* kValuesName = "lua/values";

// The localisation layer's last text for scripts, as the opaque wide text.
std::u16string g_locText;

int luaUiLocString(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isstring(L, 1, 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        tolua_error(L, "#ferror in function 'uiLocString'.", &err);
        return 0;
    }
    const char16_t* text = uiLocString(luaBindText(L, 1, nullptr));
    g_locText = text ? text : u"";
    // A value of its own every call, outside tolua++'s table of values by address: looking the
    // shared address up again there set the type's metatable's own metatable to the key string
    // (a type without bases), and the collector then read it as a table.
    *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) = &g_locText;
    luaL_getmetatable(L, "const std::wstring");
    lua_setmetatable(L, -2);
    return 1;
}

} // namespace

Trel::View* luaUiHand(Trel::View* view)
{
    if (view && !view->LookupNamed(kValuesName))
        view->SetNamed(kValuesName, new LuaViewValues);
    return view;
}

void luaUiSetDespawnInfo(const char* text, int count, bool flag) { uiSetDespawnInfo(text, count < 0 ? 0 : count, flag); }
bool luaUiInGame() { return uiInGame(); }
void luaUiRunScript(const char* text) { uiRunScript(text); }
void luaUiRunViewScript(Trel::View* view, const char* text)
{
    if (view && text && *text)
        uiRunScript(view, text);
}
void luaUiSetCursor(int show) { uiSetCursor(show != 0); }
const char* luaUiLocString2(const char* key) { return uiLocString2(key); }
const char* luaUiLocString2Id(int first, int second) { return uiLocString2(first, uint32_t(second)); }
bool luaUiHasLocString(const char* key) { return uiHasLocString(key); }

int luaUiGameEvent(int code, const char* text)
{
    // The text travels as a value, never as interface script source.
    uiGameEventValues(code, {std::u16string(uiToWide(text))});
    return code;
}

int luaUiPlaySound(const char* name, int once, double) { return uiPlaySound(name, once, 1.0, nullptr); }
int luaUiChatPrintLine(const char* text) { return uiChatPrintLine("%s", text); }
int luaUiConsoleprintf(const char* text) { return uiConsoleprintf("%s", text); }
Trel::View* luaUiLoadView(const char* name, bool attach, bool show) { return luaUiHand(uiLoadView(name, attach, show)); }
Trel::View* luaUiFindView(const char* name) { return luaUiHand(uiFindView(name)); }
void luaUiChatSetRadio(int slot, int channel) { uiChatSetRadio(slot, channel); }
int luaUiChatGetRadio(int slot) { return uiChatGetRadio(slot); }

Trel::View* luaViewParent(const Trel::View* view) { return luaUiHand(view->Parent()); }
Trel::View* luaViewChildAt(const Trel::View* view, unsigned index)
{
    return index < unsigned(view->CountChildren()) ? luaUiHand(view->ChildAt(int(index))) : nullptr;
}
Trel::View* luaViewFindView(const Trel::View* view, const char* name)
{
    return luaUiHand(const_cast<Trel::View*>(view)->FindView(name));
}
Trel::View* luaViewFindSibling(const Trel::View* view, const char* name)
{
    return view->Parent() ? luaUiHand(const_cast<Trel::View*>(view)->FindSibling(name)) : nullptr;
}

void luaViewSetLeft(Trel::View* v, float value)
{
    const float width = v->X() + v->Width() - value;
    v->SetFrameDirect(value, v->Y(), width < 0 ? 0 : width, v->Height());
}
void luaViewSetRight(Trel::View* v, float value)
{
    const float width = value - v->X();
    if (width < 0)
        v->SetFrameDirect(value, v->Y(), 0, v->Height());
    else
        v->SetFrameDirect(v->X(), v->Y(), width, v->Height());
}
void luaViewSetBottom(Trel::View* v, float value)
{
    const float height = v->Y() + v->Height() - value;
    v->SetFrameDirect(v->X(), value, v->Width(), height < 0 ? 0 : height);
}
void luaViewSetTop(Trel::View* v, float value)
{
    const float height = value - v->Y();
    if (height < 0)
        v->SetFrameDirect(v->X(), value, v->Width(), 0);
    else
        v->SetFrameDirect(v->X(), v->Y(), v->Width(), height);
}

int luaOpenUi(lua_State* L)
{
    tolua_ui_open(L);
    tolua_usertype(L, "std::wstring");
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "ui", 0);
    tolua_beginmodule(L, "ui");
    tolua_function(L, "uiLocString", luaUiLocString);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
