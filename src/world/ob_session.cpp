/*
 * Start-up acquires nothing and always succeeds, so shutdown has nothing to release.
 */
#include "world/ob_session.h"

#include "app/dbg.h"

bool obmainInit() { return true; }
void obmainKill() { dbgMessage(DBG_OLD, 2, "[obmainKill]"); }
