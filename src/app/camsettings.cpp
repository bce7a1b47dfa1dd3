#include "app/camsettings.h"

// stand-in: the application's camera settings replace these (90 degrees, no free camera, no
// overlay options)
float appConfiguredFieldOfView = 90.0f;
bool appFreeCamera = false;
uint32_t appOverlayOptions[2] = {0, 0};
