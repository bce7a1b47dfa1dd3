// stand-in: the first-person system's record (views, weapons, state machine) replaces this one,
// which only remembers the soldier it was made for.
#include "fps/fpscreate.h"

namespace {
FpFPSRecord* g_record = nullptr;
}

bool fpFPSCreate(Vehicle* vehicle)
{
    if (!vehicle)
        return false;
    fpFPSDestroy(g_record);
    g_record = new FpFPSRecord{vehicle};
    return true;
}

FpFPSRecord* fpFPSRecordOf(const Vehicle* vehicle)
{
    return vehicle && g_record && g_record->vehicle == vehicle ? g_record : nullptr;
}

void fpFPSDestroy(FpFPSRecord* record)
{
    if (!record)
        return;
    if (record == g_record)
        g_record = nullptr;
    delete record;
}
