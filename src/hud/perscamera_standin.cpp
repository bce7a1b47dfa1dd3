#include "hud/perscamera.h"

#include "net/netjournal.h"

// stand-in: the player view's camera offsets replace this journal line
void persSetCameraOffset(float x, float y, float z, float w) { netJournal("persSetCameraOffset %g %g %g %g", x, y, z, w); }
