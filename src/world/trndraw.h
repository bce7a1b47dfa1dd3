#pragma once
// Terrain drawing state and the terrain water. Main thread only.
#include "core/vec.h"

void trnDrawInit();
// Moves the drawing's own objects with an origin shift.
void trnDrawShift(const Vec3f& shift);
// Terrain water named name; 1, or 0 when it can't be made.
int trnwtrInit(const char* name);
void trnwtrUpdate();
void trnwtrKill();
