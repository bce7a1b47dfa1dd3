#pragma once
// Input devices.

// The step before the window opens; true in this client.
bool dimainPreWindow(void* instance);
