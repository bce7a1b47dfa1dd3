#include "ui/markercolour.h"

#include "core/pref.h"

// The settings page writes these rows from "#rrggbb" texts; the words keep red in the low byte.
uint32_t friendlyMarkerColour() { return uint32_t(prefGetInt("app.friendlycolor", 0xFFFF)); }
uint32_t enemyMarkerColour() { return uint32_t(prefGetInt("app.enemycolor", 0xFF)); }
