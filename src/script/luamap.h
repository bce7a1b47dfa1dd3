#pragma once
// Included by the map package's binding: the in-game map services and the map view.
#include "core/pname.h"
#include "map/map.h"
#include "map/mapview.h"
#include "net/strat.h"
#include "script/luaui.h"

// The key map's form (value, code, source); the source plays no part.
inline int luaMapToggleIngameMap(int value, unsigned code, unsigned /*source*/)
{
    return uiMapToggleIngameMap(value, int(code));
}
inline void luaMapLock(bool locked) { uiMapLock(locked ? 1 : 0); }
// Scripts name waypoints by their text; the map functions take the packed name.
inline void luaMapActivateWaypoint(const char* name) { uiMapActivateWaypoint(pnameEncode(name)); }
inline void luaMapAddWaypoint(const char* name, int kind, int detail, int x, int y, const char* text)
{
    uiMapAddWaypoint(pnameEncode(name), kind, detail, x, y, text);
}
inline void luaMapRemoveWaypoint(const char* name) { uiMapRemoveWaypoint(pnameEncode(name)); }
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
inline float luaMapNavScale(const SuperCellMapView* v) { return v->NavScale(); }
inline float luaMapPosX(const SuperCellMapView* v) { return v->CentreX(); }
inline float luaMapPosY(const SuperCellMapView* v) { return v->CentreY(); }
