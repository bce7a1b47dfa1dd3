#include "world/obwld.h"
#include "core/dbg.h"
#include "world/trn.h"
#include "world/trncampath.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int obwldInit()
{
    const char* setting = getenv("VY7_TERRAIN");
    if (!setting || !*setting)
        return 1;
    char name[TRN_NAME_SIZE] = "";
    float a = 0, b = 0;
    const char* comma = strchr(setting, ',');
    const size_t n = comma ? size_t(comma - setting) : strlen(setting);
    snprintf(name, sizeof name, "%.*s", int(n < sizeof name ? n : sizeof name - 1), setting);
    if (comma && sscanf(comma + 1, "%f,%f", &a, &b) != 2) {
        dbgPrintf("VY7_TERRAIN: expected name,a,b in '%s'", setting);
        return 0;
    }
    trnCameraPathInit();
    if (!trnmainInit(name, a, b)) {
        dbgPrintf("Terrain %s did not start", name);
        return 0;
    }
    return 1;
}

void obwldKill()
{
    trnmainKill();
    trnCameraPathKill();
}
