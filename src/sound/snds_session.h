#pragma once
// Sound start-up and shutdown. Main thread only.

// False switches sound off for the run (not fatal).
bool sndsInit();
// Logs "[sndsKill]".
void sndsKill();
