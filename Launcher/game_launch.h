#pragma once
// Game launch: which game clients are installed and how one is started.
#include "nurl/nurl_callback.h"

// Forgets the client variants found before and looks for the installed ones.
void DetectClientVariants();
// The arena join request's and the launch request's send codecs.
int PackArenaJoinRequest(ACTION_OBJECT* a);
int PackLaunchRequest(ACTION_OBJECT* a);
// Receivers of the server's AppVerify (203) and AppLaunch (205).
int OnAppVerify(ACTION_OBJECT* a);
int OnAppLaunch(ACTION_OBJECT* a);
// Sent by the network thread when Play raised the pending request in state 4.
void SendArenaJoinRequest();
