#include "hud/pers.h"

// No player yet: no vehicle, the eye at the origin, the default view.
void persInit() {}
void persKill() {}
void persUpdate() {}
void persUpdateEffectLevels() {}
bool persIsVehicleCategory(int) { return false; }
const Vehicle* persGetPlayerVehicle() { return nullptr; }

void persGetEyePosition(float eyeOffset[3], float viewAngles[3])
{
    for (int i = 0; i < 3; ++i) {
        if (eyeOffset)
            eyeOffset[i] = 0.0f;
        if (viewAngles)
            viewAngles[i] = 0.0f;
    }
}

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
