/*
 * Scales the 8000-unit horizon by rnmainWorldScale, read at each call.
 */
#include "world/trn_session.h"

#include "app/rnmain.h"

void trnGetHorizonDistance(float* distance) { *distance = 8000.0f * rnmainWorldScale; }
void skyResetScriptTimers() {}
