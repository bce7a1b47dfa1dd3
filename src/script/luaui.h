#pragma once
// Included by the ui package's binding: interface views, texts, events, sounds, the chat and
// the console as scripts reach them.
#include "trel/view.h"

// The script name of the toolkit's view class.
namespace trel {
using View = ::Trel::View;
}

// Chat channel types.
enum : int {
    NO_CHANNEL = 0,
    BRIGADE_CHANNEL = 1,
    MISSION_CHANNEL = 2,
    SQUAD_CHANNEL = 3,
    GCI_CHANNEL = 4,
    CP_CHANNEL = 5,
    NUMBERED_CHANNEL = 6,
    PRIVATE_CHANNEL = 7,
    ADMIN_CHANNEL = 8,
    ORIGIN_CP_CHANNEL = 9,
    OBJECTIVE_CP_CHANNEL = 10,
    SIDE_GENERAL_CHANNEL = 11,
    SIDE_HELP_CHANNEL = 12,
    SIDE_OPS_CHANNEL = 13,
    MAX_CHANNEL_TYPES = 14,
};

// A view on its way to a script: from then on its destruction clears every script value of it.
Trel::View* luaUiHand(Trel::View* view);

void luaUiSetDespawnInfo(const char* text, int count, bool flag);
bool luaUiInGame();
void luaUiRunScript(const char* text);
void luaUiRunViewScript(Trel::View* view, const char* text);
void luaUiSetCursor(int show);
const char* luaUiLocString2(const char* key);
const char* luaUiLocString2Id(int first, int second);
bool luaUiHasLocString(const char* key);
int luaUiGameEvent(int code, const char* text);
int luaUiPlaySound(const char* name, int once, double volume);
int luaUiChatPrintLine(const char* text);
int luaUiConsoleprintf(const char* text);
Trel::View* luaUiLoadView(const char* name, bool attach, bool show);
Trel::View* luaUiFindView(const char* name);
void luaUiChatSetRadio(int slot, int channel);
int luaUiChatGetRadio(int slot);

Trel::View* luaViewParent(const Trel::View* view);
Trel::View* luaViewChildAt(const Trel::View* view, unsigned index);
Trel::View* luaViewFindView(const Trel::View* view, const char* name);
Trel::View* luaViewFindSibling(const Trel::View* view, const char* name);
inline float luaViewLeft(const Trel::View* v) { return v->X(); }
inline float luaViewBottom(const Trel::View* v) { return v->Y(); }
inline float luaViewRight(const Trel::View* v) { return v->X() + v->Width(); }
inline float luaViewTop(const Trel::View* v) { return v->Y() + v->Height(); }
// The edge setters change the frame alone: no layout of the children, no notice to the view.
void luaViewSetLeft(Trel::View* view, float value);
void luaViewSetRight(Trel::View* view, float value);
void luaViewSetBottom(Trel::View* view, float value);
void luaViewSetTop(Trel::View* view, float value);
inline void luaViewSetBackgroundColor(Trel::View* v, float r, float g, float b, float a) { v->SetBackgroundColor(r, g, b, a); }
inline void luaViewSetBorderColor(Trel::View* v, float r, float g, float b, float a) { v->SetBorderColor(r, g, b, a); }
inline void luaViewSetTextColor(Trel::View* v, float r, float g, float b, float a) { v->SetTextColor(r, g, b, a); }
inline void luaViewSetEnable(Trel::View* v, bool enabled) { v->SetEnabled(enabled); }
inline bool luaViewEnabled(const Trel::View* v) { return v->IsEnabled(); }
inline void luaViewSetMoveOnDrag(Trel::View* v, bool on) { v->SetMoveOnDrag(on); }
