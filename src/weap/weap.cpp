#include "weap/weap.h"

void weapInit() {}
void weapKill() {}
void weapUpdate() {}
void weapDrawAmmo() {}

namespace {
Vec3f g_viewOffset = {0, 0, 0};
std::vector<std::string> g_classNames; // stand-in: the weapon class table
} // namespace

void weapSetViewOffset(const Vec3f& eyeOffset) { g_viewOffset = eyeOffset; }
Vec3f weapGetViewOffset() { return g_viewOffset; }

bool weapReadWeaponTables(const char*) { return true; }

// stand-in: the weapon class table's rows replace the given names.
void weapSetClassNamesStandIn(std::vector<std::string> names) { g_classNames = std::move(names); }

int weapHashName(const char* name)
{
    if (!name)
        return 0;
    for (size_t i = 0; i < g_classNames.size(); ++i)
        if (g_classNames[i] == name)
            return int(i) + 1;
    return 0;
}
