// stand-in: the view modes' field of view and the sights' base field of view and mortar tables
#include "hud/fpsneeds.h"

#include "net/netjournal.h"

void persSetFieldOfView(float degrees) { netJournal("persSetFieldOfView %.1f", double(degrees)); }
void persGunsightSetBaseFov(float degrees) { netJournal("persGunsightSetBaseFov %.1f", double(degrees)); }
float persGunsightCalcMortarSightAngle(int, int, float) { return 0.0f; }
