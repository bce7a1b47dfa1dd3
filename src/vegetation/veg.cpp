/*
 * Does no work: vegInit has an empty body and changes no state.
 */
#include "vegetation/veg.h"

void vegInit() {}
