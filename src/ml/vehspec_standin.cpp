#include "ml/vehspec.h"

// stand-in: the vehicle catalogue's name lookup replaces this; until then no name is known.
uint32_t vehSpecIdByName(const char*) { return 0; }
