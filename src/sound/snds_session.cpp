/*
 * Opens and closes the sound system for a run. Both ends test the same switch; start-up empties
 * the live list before opening the device, and shutdown releases the device last.
 */
#include "sound/snds_session.h"

#include "sound/audio.h"
#include "sound/snds_local.h"

#include "core/dbg.h"

#include <cstdlib>

bool sndsInit()
{
    if (!sndsEnabled()) {
        dbgMessage(DBG_SOUND, 2, "Sounds have been disabled in the config file");
        return true;
    }
    sndsResetLiveList();
    dbgPrintf("Running XAUDIO");
    return AudioInit();
}

void sndsKill()
{
    if (!sndsEnabled())
        return;
    SndsState& s = sndsState();
    for (SOUND_RECORD* r : s.freeQueue)
        std::free(r);
    s.freeQueue.clear();
    sndsStopAll();
    sndsStopAll();
    AudioKill();
    dbgMessage(DBG_OLD, 2, "[sndsKill]");
}
