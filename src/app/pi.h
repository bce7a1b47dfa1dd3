#pragma once
// Program-interface layer between game code and the rendering device.
#include <cstdint>

// Device start-up callback of the window; 0 when the device didn't start.
int piStartDevice();
// Kill callback of the window: input shutdown, then the device.
int piKill();
// Fatal stop of game code: clears the running flag, closes the window, aborts.
[[noreturn]] void piAbort(const char* source, int id, const char* message);
int piClear(uint32_t flags);
int piSetProjection(float fovDegrees, float nearPlane, float farPlane);
void piResetRenderCounters();
void piClearRenderBuckets();
void piReportRenderBuckets();
void piReportIndexedRenderBuckets();
