#pragma once
// Time of day. Main thread only.

// Advances the time of day; once per frame.
void todAdvance();
