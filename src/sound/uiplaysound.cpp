#include "sound/snds.h"

#include "ui/uisound.h"

#include "core/dbg.h"

#include <cstring>

int uiPlaySound(const char* name, int playOnce, double volume, const char* tag)
{
    const SOUND_LOAD_DESC desc{name, 0};
    SOUND_RECORD* r = sndsLoadSound(&desc);
    if (!r) {
        dbgMessage(DBG_OLD, 1, "[uiPlaySound] sndsLoadSound(%s) **FAILED**", name ? name : "");
        return -1;
    }
    UiSoundEntry* e = uiSoundTableTake();
    if (!e) {
        sndsUnloadSound(r);
        dbgMessage(DBG_OLD, 1, "[uiPlaySound] _GetSound() **FAILED**");
        return -1;
    }
    e->record = r;
    std::memset(e->tag, 0, sizeof e->tag);
    if (tag)
        std::strncpy(e->tag, tag, UI_SOUND_TAG_LEN);
    sndsSetVolume(r, volume);
    sndsSetLoop(r, !playOnce);
    sndsPlay(r);
    return e->index;
}
