// What the player view asks of the soldier's first person until the firing lands.
#include "hud/persview_deps.h"

// stand-in: the firing code's scope overlay replaces this
void fpFPSUpdateScope() {}
