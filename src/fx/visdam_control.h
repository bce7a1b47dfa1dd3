#pragma once
// The vehicle control table's function code of a control name, or -1 for no name or a name the
// table doesn't hold (exact, case-sensitive).
int visdamFindControlCode(const char* name);
