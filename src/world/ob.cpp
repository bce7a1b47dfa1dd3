#include "world/ob.h"
#include "app/dbg.h"

// No objects exist yet: every step has nothing to do.
void obRenderStatsBeginFrame() {}
void obRenderStatsEndFrame() {}
void obUpdateObjects() {}
void obUpdateMarkedObjects() {}
void obFreeNamedTables() {}

bool obmainInit() { return true; }
void obmainKill() { dbgMessage(DBG_OLD, 2, "[obmainKill]"); }
