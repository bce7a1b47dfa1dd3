#pragma once
// Strategic map services the rest of the client calls: the in-game map, the minimap's blinking
// icons, the map functions of scripts and the key map, and the live-view count. Main thread only.
#include <cstdint>

namespace Trel {
class View;
}
struct _xmlNode;
struct Waypoint;
class SuperCellMapView;
namespace StratDB {
class StratObject;
}

// Makes a player's or vehicle's icon blink on the in-game map, the minimap and the full map
// (kind 4: 30 s, kind 1: the seconds given); kind 4 with a non-zero game-clock time also
// records it in the blink table while the player is in the game world.
void mapUpdateMinimap(uint64_t id, int kind, uint64_t seconds, uint64_t until);
// The blink table: the game-clock time until which the id blinks (0 when absent).
int32_t mapBlinkUntil(uint64_t id);
void mapClearBlinkTable();
// Stores the "minimap" view's scale as "hud.minimap.scale".
void mapSaveMinimapScale();

// Number of live strategic map views (the ownership events build messages only above 0).
int SuperCellMapViewCount();
// Tests keep the count.
void SuperCellMapViewSetCount(int count);

// Interface start-up: the "mapview" element.
void mapRegisterElements();
// Game-loop start-up, after the key map's: the map's zoom keys (the vehicle control table binds its
// toggle). 0.
int mapInit();
// Shutdown: the tile loader thread is stopped and joined. 0.
int mapKill();
// The "mapview" element factory.
Trel::View* mapSetupView(_xmlNode* element, Trel::View* parent);
// A "layer" or "object" child of a map view's markup.
void uiMapAddLayer(SuperCellMapView* view, _xmlNode* element);

// The map functions of scripts. The toggle answers 0.
int uiMapToggleIngameMap(int pressed, int code);
// The in-game map's own key (the mapped function that shows it).
void uiMapToggleIngameMap();
void uiMapHideIngameMap(bool force);
bool uiMapIngameMapUp();
// Tests set the shown state.
void uiMapSetIngameMapUpStandIn(bool up);
void uiMapLock(int value);
void uiMapActivateWaypoint(uint64_t name);
void uiMapAddWaypoint(uint64_t name, int kind, int subKind, int x, int y, const char* text);
// The record uiMapAddWaypoint sends.
Waypoint mapMakeWaypoint(int kind, int subKind, int x, int y, const char* text);
void uiMapRemoveWaypoint(uint64_t name);
void uiMapClearWaypoints();
// While a tutorial runs: the object and its descendants change owner (owner > 0) or take their
// own, their buildings follow, and the control-point layers hear of it ('CPup').
void uiMapStratUpdate(StratDB::StratObject* object, int owner, int flags);
// The map view of that name in the interface tree, or null.
SuperCellMapView* uiMapFind(const char* name);
// The zoom functions of the key map (516 in, 517 out). 1.
int mapZoomKeyHandler(int pressed, int code);
// The target tag every chat line carries: the control point last selected on a map.
uint64_t mapChatTag();
// Packs a supercell and an object id into the chat tag.
uint64_t mapPackChatTag(int32_t sx, int32_t sy, int32_t id);
// True while a scenario with a terrain of its own is loaded.
bool mapScenarioTerrainLoaded();
