#pragma once
// Pointer and joystick devices. Main thread only.

// True when the device system exists.
bool dipHasDirectInput();
// Acquires or releases the mouse and joystick devices.
void dipAcquireAll();
void dipUnacquireAll();
