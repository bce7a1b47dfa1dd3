#pragma once
// Object manager start-up and shutdown. Main thread only.

// False stops the session start-up.
bool obmainInit();
// Logs "[obmainKill]".
void obmainKill();
