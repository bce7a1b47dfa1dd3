#pragma once
// The interface's script object "client" and the interface calls the lobby replies make, with
// the least behaviour until the game views exist: each call is recorded in the client's
// journal ("jsClient <operation> ..."), script texts as "jsClient <text>". Main thread only.
#include <cstdint>

namespace Trel::js {
class Object;
}

// stand-in: the client script object's other functions and members (only "sendchatmessage")
// The script object "client", defined once as a member of the game object (the global); null
// without a global.
Trel::js::Object* jsClientCreate();

// Rebuilds its persona and brigade objects.
void jsClientRebuildPersonas();
// Rebuilds its spawnable vehicle and weapon counter lists, then runs "onweaponlist()".
void jsClientUpdateWeaponList();
// A launch update: its current mission object follows when the mission ids match.
void jsClientUpdateLaunch(uint32_t missionId);
// The result of an instance reply, kept in its instance object.
void jsClientSetInstanceResult(uint32_t result);
void jsClientRebuildInstances();
// A script mission object of the mission becomes its current mission object.
void jsClientSetCurrentMission(uint32_t missionId);

// The side balance view with the caption of a country's side ("uiShowSideBalance n" in the
// journal); the caption script's result, 0 when the view does not load.
int uiShowSideBalance(int country);
