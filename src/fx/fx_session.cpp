/*
 * Empty bodies: calling these three session start-up steps does nothing.
 */
#include "fx/fx_session.h"

void fxInitParticles() {}
void fxMgrInit() {}
void fxStartPrecipitation(int) {}
