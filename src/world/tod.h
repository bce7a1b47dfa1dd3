#pragma once
// Time of day. Main thread only.
#include <cstdint>

// Advances the time of day; once per frame.
void todAdvance();
// Time of day back to noon at rate 1.0.
void todReset();
// The time of day in whole seconds, 0 to 86399 (nothing written for null).
void todGetTime(uint32_t* seconds);
// Stored as given; 86400 and above wrap at the next advance.
void todSetTime(int32_t seconds);
void todSetRate(float rate);
float todGetRate();
