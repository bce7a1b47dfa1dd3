#include "app/camsettings.h"

// No settings file, switch or message carries these three, so the client keeps what a player
// expects of a normal session here, in one place: the player view's widest field of view; the
// free camera (a developer's view) off; and both overlay options on, so the screen tints draw
// (the closed-hatch darkening and the black of a view that slipped inside the terrain).
float appConfiguredFieldOfView = 90.0f;
bool appFreeCamera = false;
uint32_t appOverlayOptions[2] = {0x10u, 2u};
