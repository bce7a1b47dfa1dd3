#pragma once
// What the first-person system learns of the in-game map. Main thread only.

// The in-game map opened (true) or closed.
void fpSetMapOpen(bool open);
bool fpMapOpen();
