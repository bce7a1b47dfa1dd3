#include "hud/perscamera.h"

#include "net/netjournal.h"

// stand-in: the player view's view modes and camera offsets replace these journal lines
void persToggleViewMode() { netJournal("persToggleViewMode"); }
void persSetCameraOffset(float x, float y, float z, float w) { netJournal("persSetCameraOffset %g %g %g %g", x, y, z, w); }
