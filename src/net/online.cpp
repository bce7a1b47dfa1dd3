/*
 * Defines the shared online flag, which starts out as offline.
 */
#include "net/online.h"

int clientZoduve = 0;
