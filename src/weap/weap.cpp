#include "weap/weap.h"

void weapInit() {}
void weapKill() {}
void weapUpdate() {}
void weapDrawAmmo() {}

namespace {
Vec3f g_viewOffset = {0, 0, 0};
}

void weapSetViewOffset(const Vec3f& eyeOffset) { g_viewOffset = eyeOffset; }
Vec3f weapGetViewOffset() { return g_viewOffset; }

bool weapReadWeaponTables(const char*) { return true; }
