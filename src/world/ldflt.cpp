#include "world/ldflt.h"
#include "core/dbg.h"

OBJECT* ldfltLoad(const char* path, float, int)
{
    static bool told = false;
    if (!told) {
        told = true;
        dbgMessage(DBG_OLD, 2, "OpenFlight reader not available (%s)", path ? path : "");
    }
    return nullptr;
}
