#include "character/tslanim.h"
#include "character/tslanim_local.h"

namespace {
float g_lodScale = 0.0f;
float g_lodGlobalFactor = 1.0f;
} // namespace

void tslAnimUpdateTroopers() {}

float tslAnimLodScale() { return g_lodScale; }
void tslAnimSetLodScale(float scale) { g_lodScale = scale; }
float tslAnimLodGlobalFactor() { return g_lodGlobalFactor; }
void tslAnimSetLodGlobalFactor(float factor) { g_lodGlobalFactor = factor; }
