#include "hud/pers.h"

// No player yet: no vehicle, the eye at the origin, the default view.
void persInit() {}
void persKill() {}
void persUpdate() {}
void persUpdateEffectLevels() {}
bool persIsVehicleCategory(int) { return false; }
const Vehicle* persGetPlayerVehicle() { return nullptr; }

bool persPlayerInWorld() { return false; }
int persGetViewMode() { return 0; }
float persGetFieldOfView() { return 90.0f; }
void persDrawOverlays() {}
void persDrawScreenTint() {}
void persGunsightLoadTextures() {}
void persGunsightKill() {}
void persSelectGunsight() {}
void persInitScratch() {}
void persFreeScratch() {}
