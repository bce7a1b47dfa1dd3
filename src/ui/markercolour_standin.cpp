#include "ui/markercolour.h"

// stand-in: the interface settings' marker colours replace these defaults (yellow, red).
uint32_t friendlyMarkerColour() { return 0xFFFF; }
uint32_t enemyMarkerColour() { return 0xFF; }
