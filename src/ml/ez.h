#pragma once
// The simplified-control level: 0 off; scenarios start at 2 and the option "ezmode" sets it.
extern int ezLevel;
// The same level under the name the simplified controls use.
extern int& ezModeLevel;
