/*
 * Ignores its three arguments, keeps no state and returns 0.
 */
#include "fps/fp_look.h"

int fpFPSControlInput(float, int, int) { return 0; }
