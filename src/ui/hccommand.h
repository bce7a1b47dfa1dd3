#pragma once
// High-command commands the lobby sends on the chat host. Main thread only.

// A command record of a kind for a country and branch (BRIGADE_CONTROL) on connection t;
// -22 (nothing sent) for a country above 7, a branch above 3, or a country without branch.
int hcSendCommand(int t, int kind, int country, int branch);
