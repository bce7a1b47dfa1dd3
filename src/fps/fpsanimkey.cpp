// The local soldier's third-person key, his firepoint in the world and the repair tool.
#include "fps/fpsanimkey.h"

#include "app/gmlp.h"
#include "character/tslanim.h"
#include "fps/fpsarms.h"
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"
#include "hud/player.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"

#include <cstring>

namespace {
int32_t g_lastShot;
} // namespace

void fpFPSNoteShot() { g_lastShot = int32_t(gmlpFrameTime) ? int32_t(gmlpFrameTime) : 1; }

void fpFPSGetFirePointWorld(float matrix[16], double position[3], float local[3])
{
    float f[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    fpFPSGetFirePointMatrix(nullptr, f, false);
    local[0] = f[12], local[1] = f[13], local[2] = f[14];
    // The vehicle's orientation (row vectors) after the firepoint's rotation.
    const Vehicle* v = playerGetVehicle();
    double o[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double p[3] = {0, 0, 0};
    if (v) {
        std::memcpy(o, v->orientation, sizeof o);
        const double* at = vehPosition(v);
        p[0] = at[0], p[1] = at[1], p[2] = at[2];
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += f[r * 4 + k] * o[k * 3 + c];
            matrix[r * 4 + c] = float(sum);
        }
    matrix[3] = matrix[7] = matrix[11] = 0;
    for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int k = 0; k < 3; ++k)
            sum += local[k] * o[k * 3 + c];
        position[c] = p[c] + sum;
        matrix[12 + c] = float(position[c]);
    }
    matrix[15] = 1;
}

void fpFPSRepairObject(Vehicle*, const double*, const float*) {}

void fpFPSBuildAnimKey(tslAnimTrooperBits* key)
{
    *key = tslAnimTrooperBits{};
    const FPSState& s = fpFPSGetState();
    key->row = s.currentSlot;
    key->dead = (s.stateFlags & FPS_STATE_DEAD) ? 1 : 0;
}
