#include "weap/weap.h"

#include "core/dbg.h"
#include "core/fs.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

void weapDrawAmmo() {}

namespace {
Vec3f g_viewOffset = {0, 0, 0};
} // namespace

void weapSetViewOffset(const Vec3f& eyeOffset) { g_viewOffset = eyeOffset; }
Vec3f weapGetViewOffset() { return g_viewOffset; }

