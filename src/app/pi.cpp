#include "app/pi.h"

#include "app/app.h"
#include "app/dbg.h"
#include "app/ddp.h"
#include "input/dimain.h"
#include "platform/plat_window.h"
#include "render/ogl.h"

#include <cstdlib>

int piStartDevice() { return oglStartDevice(); }

int piKill()
{
    dimainKill();
    oglKill();
    dbgMessage(DBG_OLD, 2, "[piKill]");
    return 1;
}

void piAbort(const char*, int, const char*)
{
    appRunning = 0;
    platPostMessage(ddpGetWindow(), PLAT_WM_CLOSE, 0, 0);
    abort();
}

int piClear(uint32_t flags) { return oglClear(flags); }
int piSetProjection(float fovDegrees, float nearPlane, float farPlane)
{
    return oglSetPerspective(fovDegrees, nearPlane, farPlane);
}
void piResetRenderCounters() {}
void piClearRenderBuckets() {}
void piReportRenderBuckets() {}
void piReportIndexedRenderBuckets() {}
