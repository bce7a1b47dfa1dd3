#pragma once
// Automatic guns. Main thread only.

// Per-frame step of the automatic guns.
void trnUpdateAutoGuns();
// At terrain shutdown: logs a warning when automatic guns are still registered.
void trnReportRemainingAutoGuns();
