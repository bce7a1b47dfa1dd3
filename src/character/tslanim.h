#pragma once
// Character animation. Main thread only.

// Per-frame update of all third-person troopers.
void tslAnimUpdateTroopers();
