/*
 * Loads a sound, ties it to an interface slot and starts it, returning the slot's handle or -1.
 */
#include "sound/snds.h"

#include "ui/uisound.h"

#include "core/dbg.h"

int uiPlaySound(const char* name, int playOnce, double volume, const char* tag)
{
    const SOUND_LOAD_DESC desc{name, 0};
    SOUND_RECORD* r = sndsLoadSound(&desc);
    if (!r) {
        dbgMessage(DBG_OLD, 1, "[uiPlaySound] sndsLoadSound(%s) **FAILED**", name ? name : "");
        return -1;
    }
    const int32_t handle = uiTakeSoundSlot(r, tag);
    if (handle < 0) {
        // No slot took the record, so it must be unloaded here.
        sndsUnloadSound(r);
        dbgMessage(DBG_OLD, 1, "[uiPlaySound] _GetSound() **FAILED**");
        return -1;
    }
    sndsSetVolume(r, volume);
    sndsSetLoop(r, !playOnce);
    sndsPlay(r);
    return handle;
}
