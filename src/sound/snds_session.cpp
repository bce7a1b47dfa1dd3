#include "sound/snds_session.h"

#include "core/dbg.h"

bool sndsInit() { return true; }
void sndsKill() { dbgMessage(DBG_SOUND, 2, "[sndsKill]"); }
