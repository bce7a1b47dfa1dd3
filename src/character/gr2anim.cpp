/*
 * Defines the trooper update as an empty function, so calling it changes nothing.
 */
#include "character/gr2anim.h"

void gr2AnimUpdateTroopers() {}
