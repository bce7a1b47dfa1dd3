#pragma once
// Time of day. Main thread only.

// Advances the time of day; once per frame.
void todAdvance();
// Time of day back to noon at rate 1.0.
void todReset();
