#pragma once
// The mission messages (class 238) and the instance messages (class 209): registration,
// senders and receivers. Senders return nurlSend's result on connection t (-22 before the
// class is installed); the instance senders return whether it was not negative. Main thread
// only.
#include "net/missionrec.h"
#include "net/mstatus.h"

// FE_MISSION_LIST_UPDATE's message body: never carried.
struct MissionListUpdateMsg {
    int32_t pack(int, ACTION_OBJECT* a) { return a->bitOffset; }
};

int missionSendPostRequest(int t, MissionPostRequest* record);
int missionSendUpdateRequest(int t, MissionPostReply* record);
int missionSendExit(int t, uint32_t missionId);
int missionSendWeaponListRequest(int t, const NurlTaggedId& place, uint32_t first, uint32_t second);
// FE_MISSION_DETAIL with action 0, key the mission id, value 1 to join or 0 to look only.
int missionSendDetailRequest(int t, uint32_t missionId, bool join);

// INST_XCHG_LISTING: the request counter goes up by one and travels as the request id.
bool instanceSendListRequest(uint16_t category, uint16_t type, uint64_t owner, int t);
bool instanceSendSelect(uint16_t category, uint16_t type, uint64_t owner, uint64_t id, int t);

struct MISSION_DETAIL {
    // The detail message: -22 for a failed read or a host's failed action (action 2).
    static int receive(ACTION_OBJECT* a);
};

// Dispatchers of the mission detail and the update action (client of connection t).
void clientMissionDetailReply(int t, const MissionDetail& detail);
void clientMissionUpdateReply(int t, const MissionUpdateAction& action);

// The room list every receipt overwrites; a refused one leaves it as it was.
const MissionRoomList& missionRoomList();
// The listing of the last INST_XCHG_LISTING that read.
const Instance::Listing& instanceLastListing();

int missionReceivePostReply(ACTION_OBJECT* a);
int missionReceiveUpdateAction(ACTION_OBJECT* a);
int missionReceiveWeaponList(ACTION_OBJECT* a);
int missionReceiveResults(ACTION_OBJECT* a);
int missionReceiveRoomList(ACTION_OBJECT* a);
int missionReceiveLaunchUpdate(ACTION_OBJECT* a);
int missionReceiveListUpdate(ACTION_OBJECT* a);
int instanceReceiveListing(ACTION_OBJECT* a);
int instanceReceiveReply(ACTION_OBJECT* a);
