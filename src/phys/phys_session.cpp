/*
 * Supplies physKill as a call that does no work.
 */
#include "phys/phys_session.h"

void physKill() {}
