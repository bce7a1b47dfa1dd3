// The sights' services the view points use, with their least behaviour until the sights land.
#include "hud/persview_deps.h"

// stand-in: the gunsight records replace these (no record supplies a field of view or draws)
void persGunsightSetBaseFov(float) {}
float persGunsightMainFov() { return 0.0f; }
float persGunsightInstrumentFov() { return 0.0f; }
void persGunsightBeginFrame() {}
bool persGunsightDraw(OBJECT*, int) { return false; }
