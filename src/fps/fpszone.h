#pragma once
// The soldier's zones and the freeze of its controls while the interface has them. Main thread
// only.

// Inside an object marked "nofire".
bool fpFPSInNoFireZone();
// Freezes (true) or releases the soldier's controls.
void fpFreezeControls(bool freeze);
// Whether the controls are frozen now.
bool fpControlsFrozen();
