#pragma once
// Game session start-up and shutdown.

// false ends start-up.
bool rnmainInit();
void rnmainKill();
