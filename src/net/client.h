#pragma once
// Game-server client: what the window, the frame loop and the session call. Main thread only.
#include "net/vy7client.h"

#include <cstdint>

// Set while the cell host connection is active; the window ignores Alt+F4 meanwhile.
extern int cellactive;

// The window's close: the close notice to the cell host (once per process).
void clientNotifyMapHostClose();
// Sends the records queued for the cell connection; once per frame.
void clientSendQueued();


// Starts the transport for the game client (no debug message file, log name
// "morvClient_<pid>", error callback clientTransportError) and installs the message classes.
// True once started; a second call returns true at once.
bool clientNetworkStart();
// Clears the started and logged-in flags, closes every connection and shuts the transport
// down. Final for the process.
void clientNetworkStop();
bool clientNetworkStarted();
// The client log: "t:<index> ..." lines, always written (category 0x4000, level 0).
void clientPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The start-up's login (Client::Login): the map connection index, or negative on any
// failure (a thrown ClientNetError is logged by Client::Login and turned into -1).
int clientLogin(uint32_t address, uint32_t playerId, uint32_t oneTimePassword, uint32_t version, uint16_t port);
// Why the last clientLogin failed: the host's error key ("connect.error.<name>") and code when
// the host refused, else the login's own key and its code (0 when it has none). False after a
// success or a hooked login.
bool clientLoginFailure(std::string* errorKey, int* code);
// Transport index of the chat-host connection (the host of class 205 and of the login's
// "connect.chat.fail"), or -1 when there is none.
int clientCellFlags();
int clientChatConnection();
// The client's shared game-data record: whether it exists, and its creation.
bool clientGetData();
void clientCreateData();
// Leaves the online state: the network stop.
void clientGoOffline();


// Tests of the session stand in for the game host: while a hook is set, clientLogin returns
// its result and, after a success, clientCellFlags and clientChatConnection the indexes it
// was given, without any network.
using ClientLoginHook = int (*)(uint32_t address, uint32_t playerId, uint32_t oneTimePassword, uint32_t version,
                                uint16_t port);
void clientSetLoginHook(ClientLoginHook hook, int cellFlagsEndpoint, int chatEndpoint);
