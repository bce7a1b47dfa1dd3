#pragma once
// Time of day. Main thread only.

// Advances the time of day; once per frame.
void todAdvance();
// The time of day in whole seconds, 0 to 86399 (43200 at start).
void todGetTime(int* seconds);
// Sets the time of day (wrapped into 0..86399).
void todSetTime(int seconds);
