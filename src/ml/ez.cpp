/*
 * Keeps one control level, reachable under two names bound to the same int, and lets an
 * environment variable replace it.
 */
#include "ml/ez.h"

#include "core/dbg_setting.h"

#include <cstdio>
#include <cstdlib>

int ezLevel = 0;
int& ezModeLevel = ezLevel;

bool ezApplyLevelSetting()
{
    const char* setting = std::getenv("VY7_EZ_LEVEL");
    if (!setting || !*setting)
        return false;
    int level = 0;
    char tail = 0;
    // The %c catches trailing text: "3x" converts two items and is refused, "3 " converts one and
    // passes.
    if (std::sscanf(setting, "%d %c", &level, &tail) != 1 || level < 0 || level > 9) {
        dbgSettingRefused("VY7_EZ_LEVEL", setting, "a simplified-control level from 0 (off) to 9");
        return false;
    }
    ezLevel = level;
    return true;
}
