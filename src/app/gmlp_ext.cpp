/*
 * Link-time fallbacks that keep no state: functions answer fixed values or do nothing, the
 * switches start at zero, and a strong definition linked in takes precedence.
 */
#include "app/gmlp_ext.h"

#define GMLP_WEAK __attribute__((weak))

GMLP_WEAK void camUpdateView() {}
GMLP_WEAK void camGetViewDirection(float out[3])
{
    out[0] = 0.0f;
    out[1] = 0.0f;
    out[2] = 1.0f;
}

GMLP_WEAK int rnmainIsOnline() { return 0; }
GMLP_WEAK float rnmainGetNearPlane() { return 1.0f; }
GMLP_WEAK float rnmainGetFogEnd() { return 8000.0f; }

GMLP_WEAK int persSeedRandom() { return 0; }

GMLP_WEAK void prefApplyAfterWindow() {}
GMLP_WEAK void prefRelease() {}

GMLP_WEAK int cmdBuildSdm;
GMLP_WEAK int cmdData;
GMLP_WEAK int cmdNoWor;
