// Ammunition belt files: "vehicles\ammo\<name>", one ammunition type per line up to the first
// empty line. Used by the weapon mounts and the automatic guns.
#include "veh/vehmount.h"

#include "core/dbg.h"
#include "core/fs.h"
#include "veh/fmammo.h"

#include <cctype>
#include <cstdio>
#include <cstring>

int vehReadBeltFile(VehicleWeaponSlot* slot, const char* name, int belt)
{
    if (!slot || !name || belt < 0 || belt > 3)
        return 1;
    char path[160];
    std::snprintf(path, sizeof path, "vehicles\\ammo\\%s", name);
    // The file layer refuses absolute names and ".." itself.
    const int64_t f = fsOpen(path, true);
    if (f < 0) {
        dbgMessage(128, 1, "Belt file %s not found", path);
        return 1;
    }
    weapAmmoType* found[8] = {};
    int n = 0;
    char line[256];
    for (int got; (got = fsReadLine(f, line, sizeof line - 1)) > 0;) {
        size_t len = std::strlen(line);
        while (len > 0 && std::isspace(static_cast<unsigned char>(line[len - 1])))
            line[--len] = '\0';
        const char* text = line;
        while (*text == ' ' || *text == '\t')
            ++text;
        if (!*text)
            break; // the belt ends at the first empty line
        char lower[sizeof line];
        size_t i = 0;
        for (; text[i] && i + 1 < sizeof lower; ++i)
            lower[i] = char(std::tolower(static_cast<unsigned char>(text[i])));
        lower[i] = '\0';
        weapAmmoType* t = nullptr;
        fmFindAmmoType(&t, lower);
        if (!t)
            continue;
        if (n >= 8) {
            dbgMessage(128, 1, "Belt file %s: more than 8 entries, %s skipped", path, lower);
            continue;
        }
        found[n++] = t;
    }
    fsClose(f);
    for (int i = 0; i < 8; ++i)
        slot->belts[belt][i] = i < n ? found[i] : nullptr;
    slot->beltLength[belt] = uint16_t(n);
    return 0;
}
