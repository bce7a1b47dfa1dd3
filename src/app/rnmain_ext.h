#pragma once
// Services of client modules that are being built beside the session (device layer).
// Each has a weak default in rnmain_ext.cpp with the least behaviour; the module's own
// definition replaces it once it lands (then its declaration here goes too).
#include <cstdint>

// Program-interface layer.
void piSetRenderState(int state, uint32_t value);
void piSetAmbient(uint32_t colour);
