// What the player view asks of the soldier's first person until the weapon and firing land.
#include "hud/persview_deps.h"

// stand-in: the first-person weapon's body height replaces this (standing: 0 above the base)
float fpFPSGetBodyHeight() { return 0.0f; }
// stand-in: the firing code's scope overlay replaces this
void fpFPSUpdateScope() {}
