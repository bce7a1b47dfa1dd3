// The wrecked aircraft's death camera until the wreck maker lands.
#include "hud/persview_deps.h"

// stand-in: the wreck maker's camera replaces this (the orbit stays as placed)
bool weapWreckCameraUpdate(float*, float*) { return false; }
