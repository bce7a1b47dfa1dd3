#pragma once
// The last step of every receiver: the client that owns the connection and its operation.
// Also the chat host record receiver, the back channel of the cell host and the least
// installers of the message classes that come with their own modules. Main thread only.
#include "net/envelope.h"
#include "net/vy7client.h"

#include <cstdint>

// Host assignment dispatchers (128/3 types 5 and 6).
void clientMapAssigned(int t, uint32_t on, uint32_t address, uint32_t port);
void clientCellAssigned(int t, uint32_t on, uint32_t address, uint32_t port);

// SERVER_INFO (205/212): two 32-bit words and a 16-bit port.
int32_t clientPackChatServerInfo(int mode, ACTION_OBJECT* a, ChatServerInfo* r);
int clientReceiveChatServerInfo(ACTION_OBJECT* a);

// Connects the back channel of connection t for a cell assignment: true once it is enabled.
// keys: 64 bytes (the server's public key, then the secret) or null.
bool clientBackchannelConnect(int32_t value, uint16_t port, int t, bool enable, const uint8_t* keys);
// True when the cell host connection's back channel is connected.
bool clientBackchannelActive();
// The client's setting for the back channel; on by default.
extern bool clientBackchannelEnabled;

// DO_DESPAWN (227/221) on connection t; nothing while class 227 is not installed.
void clientSendDespawn(int t);

// Installers run by clientNetworkStart, in its order; each returns 0. Each lives with its
// class's messages (comm, lobby, mission, spawn) but the chat host's, here.
int commInstallClientCallbacks();
int clientInstallChatCallbacks();
int clientInstallAlertCallbacks();
int clientInstallLobbyCallbacks();
int clientInstallMissionCallbacks();
int clientInstallSpawnCallbacks();
int clientInstallInstanceCallbacks();
