#pragma once
// Automatic guns. Main thread only.

// Per-frame step of the automatic guns.
void trnUpdateAutoGuns();
