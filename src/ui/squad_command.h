#pragma once
// The squad, squad preference and officer chat commands. Each handler gets the command line
// without its leading character and returns 0: the typed line is never sent. Main thread only.
#include <cstdint>

class HCUnit;

// Registers the commands with the chat (chatRegisterCommands calls it).
void squadRegisterCommands();
// True when the text is longer than 7 characters and ends in "confirm"; otherwise the
// interface is asked ("confirmdotcommand" with the text) and the answer is false.
bool chatConfirmCommand(const char* text);
// The unit whose handle is the text's callsign handle; else the unit-not-found message and null.
HCUnit* chatLookupUnit(const char* text);
// Ends the wait between squad requests (a squad reply arrived).
void chatClearSquadThrottle();
// The transport clock until which squad requests wait (0: none).
uint64_t chatSquadThrottle();
