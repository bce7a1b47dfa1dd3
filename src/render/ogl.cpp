#include "render/ogl.h"

int oglStartDevice() { return oglInit(); }
int oglInit() { return 1; }
void oglKill() {}
bool oglIsLegacyProfile() { return true; }
bool oglEndFrame() { return true; }
void oglSetRenderState(int, uint32_t) {}
void oglLockRenderState(int, bool) {}
void oglClearTextureUnits(int) {}
void oglClearShaderQueue() {}
void oglClearNormalMapQueue() {}
void oglClearMaterialQueues() {}
void oglApplyLights() {}
int oglClear(uint32_t) { return 1; }
int oglSetPerspective(float, float, float) { return 1; }
