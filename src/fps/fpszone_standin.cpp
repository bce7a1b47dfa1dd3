#include "fps/fpszone.h"

// stand-in: the soldier's zone checks against the "nofire" objects replace this
bool fpFPSInNoFireZone() { return false; }
