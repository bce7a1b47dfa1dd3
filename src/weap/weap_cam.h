#pragma once
// Weapons' per-view state. Least behaviour until the weapons code exists: keeps the last offset.
#include "app/vec.h"

void weapSetViewOffset(const Vec3f& eyeOffset);
Vec3f weapGetViewOffset();
