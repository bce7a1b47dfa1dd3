/*
 * Gives the session start-up splash and loading calls that do nothing.
 */
#include "hud/ldscr_session.h"

void ldscrSplash() {}
void ldscrShow() {}
