#pragma once
// Included by the map package's binding: the in-game map services and the map view.
#include "map/mapview.h"
#include "net/strat.h"
#include "script/luaui.h"
#include "ui/jsclient.h"

inline int luaMapToggleIngameMap(int value, unsigned code, unsigned source)
{
    return uiMapToggleIngameMap(value, code, source);
}
inline bool luaMapIngameMapUp() { return uiMapIngameMapUp(); }
// The view on its way to a script, its values cleared when it goes.
inline SuperCellMapView* luaMapFind(const char* name)
{
    SuperCellMapView* view = uiMapFind(name);
    luaUiHand(view);
    return view;
}
inline bool luaMapKeyDown(SuperCellMapView* v, unsigned key, unsigned short modifiers)
{
    return v->KeyDown(int32_t(key), modifiers);
}
inline bool luaMapKeyUp(SuperCellMapView* v, unsigned key, unsigned short modifiers)
{
    return v->KeyUp(int32_t(key), modifiers);
}
inline bool luaMapMouseDown(SuperCellMapView* v, float x, float y, int button) { return v->MouseDown(x, y, button); }
inline bool luaMapMouseMove(SuperCellMapView* v, float x, float y, int state) { return v->MouseMoved(x, y, state); }
inline bool luaMapMouseScroll(SuperCellMapView* v, float x, float y, int steps) { return v->MouseWheel(x, y, steps); }
inline bool luaMapMouseDrag(SuperCellMapView* v, float x, float y, int button, bool start)
{
    return v->MouseDragged(x, y, button, start);
}
