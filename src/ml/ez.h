#pragma once
// The simplified-control level: 0 off; scenarios start at 2 and the option "ezmode" sets it.
extern int ezLevel;
// The same level under the name the simplified controls use.
extern int& ezModeLevel;
// VY7_EZ_LEVEL (0 to 9) sets the level for offline play; false when it is unset or refused
// (logged), the level then unchanged.
bool ezApplyLevelSetting();
