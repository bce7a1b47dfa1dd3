#include "weap/weap.h"

#include "core/dbg.h"
#include "core/fs.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {
std::vector<std::unique_ptr<weaponType>> g_weaponTypes;
bool g_weaponTypesRead = false;

void readWeaponTypeNames()
{
    g_weaponTypesRead = true;
    int64_t h = fsOpen("vehicles\\weapons.txt");
    if (h < 0)
        return;
    char line[256];
    while (fsReadLineNonEmpty(h, line, 255) > 0) {
        size_t n = std::strlen(line);
        while (n && std::isspace(static_cast<unsigned char>(line[n - 1])))
            line[--n] = '\0';
        auto t = std::make_unique<weaponType>();
        *t = weaponType{};
        if (n >= sizeof t->name) {
            dbgMessage(DBG_OLD, 1, "Weapon name %s cut to %u characters", line, unsigned(sizeof t->name - 1));
            n = sizeof t->name - 1;
        }
        std::memcpy(t->name, line, n);
        t->name[n] = '\0';
        for (char* c = t->name; *c; ++c)
            *c = char(std::tolower(static_cast<unsigned char>(*c)));
        g_weaponTypes.push_back(std::move(t));
    }
    fsClose(h);
}
} // namespace

int weapFindWeaponType(weaponType** out, const char* name)
{
    if (!out || !name)
        return 1;
    *out = nullptr;
    if (!g_weaponTypesRead)
        readWeaponTypeNames();
    for (auto& t : g_weaponTypes)
        if (std::strcmp(t->name, name) == 0) {
            *out = t.get();
            break;
        }
    return 0;
}

void weapInit() {}
void weapKill()
{
    g_weaponTypes.clear();
    g_weaponTypesRead = false;
}
void weapUpdate() {}
void weapDrawAmmo() {}

namespace {
Vec3f g_viewOffset = {0, 0, 0};
} // namespace

void weapSetViewOffset(const Vec3f& eyeOffset) { g_viewOffset = eyeOffset; }
Vec3f weapGetViewOffset() { return g_viewOffset; }

