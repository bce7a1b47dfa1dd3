#pragma once
// Water surfaces among the world objects. Least behaviour: the set-up calls install the hooks,
// the hooks leave drawing to the scene pass. Main thread only.
struct OBJECT;

// Draw hook of a water surface (third flag word bit 0x80) and of a tracked one (0x100).
void waterSetObjectHook(OBJECT* object);
void waterSetTrackHook(OBJECT* object);
// Scene-pass hooks; false: the pass draws the object itself.
bool waterObjectHook(OBJECT* object);
bool waterTrackHook(OBJECT* object);
