// stand-in: the view modes' field of view
#include "hud/fpsneeds.h"

#include "net/netjournal.h"

void persSetFieldOfView(float degrees) { netJournal("persSetFieldOfView %.1f", double(degrees)); }
