#include "game_launch.h"

// stand-in: the game launch replaces it; no client variant is found
void DetectClientVariants() {}
