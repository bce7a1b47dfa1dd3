#include "veh/fmparts.h"

#include "core/dbg.h"
#include "core/fs.h"
#include "net/netjournal.h"

#include <cstdio>

namespace {
// The file is there; nothing of it is kept yet.
int presentFile(void** out, const char* file, const char* folder, bool airfoils)
{
    if (out)
        *out = nullptr;
    if (!out || !file || !*file || !folder)
        return 1;
    char path[256];
    const int n = std::snprintf(path, sizeof path, "%s\\%s", folder, file);
    if (n < 0 || n >= int(sizeof path) || !fsExists(path)) {
        if (airfoils)
            dbgMessage(DBG_OLD, 1, "Can't find airfoil list filename %s\n", path);
        return 1;
    }
    return 0;
}
} // namespace

// stand-in: the airfoil reader replaces this with the list of airfoils, polars and stall data
int fmReadAirfoilList(void** out, const char* file, const char* folder)
{
    const int r = presentFile(out, file, folder, true);
    netJournal("fmReadAirfoilList %s %d", file ? file : "", r);
    return r;
}

// stand-in: the engine reader replaces this with the engine type list
int fmReadEngineTypes(void** out, const char* file, const char* folder)
{
    const int r = presentFile(out, file, folder, false);
    netJournal("fmReadEngineTypes %s %d", file ? file : "", r);
    return r;
}

void fmFreeAirfoilList(void*) {} // stand-in: frees the airfoil list
void fmFreeEngineTypes(void*) {} // stand-in: frees the engine type list
