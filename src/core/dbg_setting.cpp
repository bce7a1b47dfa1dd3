#include "core/dbg_setting.h"

#include "core/dbg.h"

void dbgSettingRefused(const char* name, const char* value, const char* expected)
{
    dbgMessage(DBG_ERROR, 1, "%s=\"%s\" is not usable: expected %s", name, value ? value : "", expected);
}
