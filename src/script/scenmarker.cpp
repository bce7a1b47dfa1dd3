/*
 * An empty hook: the vehicle passed in is neither read nor changed.
 */
#include "script/scenmarker.h"

void scenMarkerRule(Vehicle*) {}
