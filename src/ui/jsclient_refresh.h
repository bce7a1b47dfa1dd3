#pragma once
// The refresh operations of the script object "client" (ui/jsclient.h) as the game-server
// client's reply handlers call them, without the script engine's headers: each is recorded in
// the client's journal ("jsClient <operation> ...") and reaches the client object that
// interface start-up stored in the game-server client; nothing more before it did. Main thread.
#include <cstdint>
#include <string>

namespace vy7 {
class Client;
}
struct MissionDetail;
struct MissionLaunchUpdate;

void jsClientUpdatePersonas(vy7::Client* client);
// Without a client object its script "onweaponlist()" is only recorded.
void jsClientUpdateWeaponList(vy7::Client* client);
void jsClientUpdateMissionStatus(vy7::Client* client, const MissionLaunchUpdate& update);
void jsClientUpdateMissionLeader(vy7::Client* client, const std::string& name);
void jsClientSetInstanceId(vy7::Client* client, uint32_t id);
void jsClientUpdateInstances(vy7::Client* client);
void jsClientSetCurrentMission(vy7::Client* client, const MissionDetail& detail);
// Runs script text in the client object's scope ("jsClient <text>" in the journal).
void jsClientRun(const char* text);
