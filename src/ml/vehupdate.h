#pragma once
// Hit reports of the own vehicle. Main thread only.

// Sends the queued hit reports, at most every 100 ms.
void vehupdateSendDamageReports(int mode);
