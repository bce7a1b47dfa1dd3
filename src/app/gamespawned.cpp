/*
 * Holds the single definition of the flag, which starts false.
 */
#include "app/gamespawned.h"

bool gameSpawned = false;
