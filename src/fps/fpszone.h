#pragma once
// The soldier's zones. Main thread only.

// Inside an object marked "nofire".
bool fpFPSInNoFireZone();
