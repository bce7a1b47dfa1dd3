#pragma once
// The spawn and crew messages (class 227) and the enemy-spotted report (class 206):
// registration, senders and receivers. Senders return nurlSend's result on connection t
// (-22 before the class is installed). Main thread only.
#include "net/spawnrec.h"

int spawnSendReserve(int t, const NurlTaggedId& place, uint32_t vehicleType, uint32_t value);
int spawnSendCommandersRequest(int t, const NurlTaggedId& place);
int spawnSendCrewJoin(int t, const NurlObjectId& object);
int spawnSendCrewAccept(int t, uint32_t value);
int spawnSendCrewsRequest(int t, const NurlObjectId& object, uint32_t value);
int spawnSendReserveCancel(int t, const NurlObjectId& object);
int mmSendClientSpawn(int t, const NurlObjectId& spawnPlace, uint8_t flag, uint8_t loadoutNumber);
// position null: zero coordinates and a clear present flag.
int spawnSendSpawnAt(int t, uint32_t vehicleType, const double* position);
int spawnSendCancelSpawnQueue(int t, uint8_t value);
int stratSendEnemySpotted(int t, StratEnemySpotted* record);

// Dispatchers (client of connection t) with their log lines.
void clientProcessPostAccept(int t, const FEPostAccept& r);
void clientProcessPostDeny(int t, const FEPostDeny& r);
void clientProcessSpawnNotify(int t, const FESpawnNotify& r);

int spawnReceivePostAccept(ACTION_OBJECT* a);
int spawnReceivePostDeny(ACTION_OBJECT* a);
int spawnReceivePostExpired(ACTION_OBJECT* a);
int spawnReceivePostList(ACTION_OBJECT* a);
int spawnReceiveJoinAccept(ACTION_OBJECT* a);
int spawnReceiveJoinDeny(ACTION_OBJECT* a);
int spawnReceiveJoinPermRequest(ACTION_OBJECT* a);
int spawnReceiveSpawnNotify(ACTION_OBJECT* a);
int spawnReceiveCrewBailed(ACTION_OBJECT* a);
int spawnReceiveSpawnQueued(ACTION_OBJECT* a);
int spawnReceiveBalanceStates(ACTION_OBJECT* a);
