#pragma once
// OpenGL rendering device (the parts the rest of the client calls).
#include <cstdint>

// Runs oglInit inside a guard; a thrown error goes to oglInitErrorBox. 0 when the device didn't start.
int oglStartDevice();
int oglInit();
void oglKill();

bool oglIsLegacyProfile();
bool oglEndFrame();
void oglSetRenderState(int state, uint32_t value);
void oglLockRenderState(int state, bool lock);
void oglClearTextureUnits(int firstUnit);
void oglClearShaderQueue();
void oglClearNormalMapQueue();
void oglClearMaterialQueues();
void oglApplyLights();
// Bit 1 colour, 2 depth, 4 stencil, 8 accumulation. Returns 1.
int oglClear(uint32_t flags);
int oglSetPerspective(float fovDegrees, float nearPlane, float farPlane);
