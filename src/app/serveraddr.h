#pragma once
// Game-server address set-up from the switches or the ticket file.
#include <cstdint>

// The game server the session logs in to: host-order IPv4 address, port and one-time
// password (0: no login at start-up).
extern uint32_t cmdGameServerAddress;
extern uint16_t cmdGameServerPort;
extern uint32_t cmdGameServerOneTimePassword;

void cmdResolveServerAddress();
// Stores the three values (the authentication client's launch decision).
void cmdSetServerAddress(uint32_t address, uint16_t port, uint32_t oneTimePassword);
