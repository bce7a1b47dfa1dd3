/*
 * Touches no file and reports that none was removed.
 */
#include "app/marker.h"

bool appMarkerFileRemove() { return false; }
