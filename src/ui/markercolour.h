#pragma once
#include <cstdint>
// The interface's marker colours, red in the low byte.
uint32_t friendlyMarkerColour();
uint32_t enemyMarkerColour();
