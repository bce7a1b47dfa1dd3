#pragma once
// What the weapon state machine asks of the soldier's firing: the rounds of a row's weapon filled
// from its magazine. Main thread only.
void fpFPSRefreshRounds(int row);
