/*
 * Empty fallbacks that link until another module defines these functions.
 */
#include "app/rnmain_ext.h"

#define RNMAIN_WEAK __attribute__((weak))

RNMAIN_WEAK void piSetRenderState(int, uint32_t) {}
RNMAIN_WEAK void piSetAmbient(uint32_t) {}
