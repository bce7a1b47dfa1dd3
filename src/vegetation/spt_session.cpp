/*
 * Session tree services without any work behind them; loading always succeeds.
 */
#include "vegetation/spt_session.h"

bool sptLoadForest() { return true; }
void sptKillForest() {}
void vegSetZoduve(int) {}
