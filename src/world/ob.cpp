#include "world/ob.h"

// No objects exist yet: every step has nothing to do.
void obRenderStatsBeginFrame() {}
void obRenderStatsEndFrame() {}
void obUpdateObjects() {}
void obUpdateMarkedObjects() {}
void obFreeNamedTables() {}
