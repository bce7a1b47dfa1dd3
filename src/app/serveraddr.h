#pragma once
// Game-server address set-up: the address, port, one-time password and arena number with which
// the session start-up logs in, from the "bypass" switch, a ticket file named by "ticket", or
// the "serverip", "serverport" and "serverotp" switches the launcher passes. Main thread only.
//
// Ticket file: text lines whose value is the text after the first space (the whole line when
// it has none): line 3 the server host (dotted IPv4 or "localhost"), 4 the port, 6 the one-time
// password, 7 the arena text ("bypass" form, may be empty or missing); lines 1, 2 and 5 are
// ignored. The file must belong to the user and grant nothing to others; it is deleted once
// read, since its password is good for one login only. Nothing is set from a file that is
// refused, incomplete or whose host or port doesn't parse.
#include <cstdint>

// The login values; a one-time password of 0 means no login at start-up. The session start-up
// overwrites address, port and password right after a successful login.
extern uint32_t cmdServerAddress; // IPv4, host order
extern uint16_t cmdServerPortNumber;
extern uint32_t cmdOneTimePassword;
extern uint32_t cmdArenaNumber;

// Sets the four values from the switches (or the ticket file). Nothing is fatal: what can't be
// read leaves the password as it was, so the session starts offline.
void cmdResolveServerAddress();
// Reads the ticket file named by the "ticket" switch into the three outputs (and the "bypass"
// text and arena number from line 7). False, with the outputs untouched, when it is refused.
bool cmdParseHostList(uint32_t* address, uint16_t* port, uint32_t* oneTimePassword);
// Stores the values that the authentication client or the Steam connection obtained.
void cmdSetServerAddress(uint32_t address, uint16_t port, uint32_t oneTimePassword);
