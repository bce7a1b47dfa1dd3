#include "ui/uisound.h"

#include "ui/ui.h"

#include "sound/snds.h"

namespace {

struct UiSoundTable {
    UiSoundEntry entries[UI_SOUND_ENTRIES];
    UiSoundEntry* freeList;
    UiSoundEntry* used;
    bool built;
};
UiSoundTable g_table;

UiSoundTable& table()
{
    if (!g_table.built) {
        g_table.built = true;
        g_table.freeList = nullptr;
        for (int i = UI_SOUND_ENTRIES - 1; i >= 0; --i) {
            g_table.entries[i] = UiSoundEntry{i, nullptr, {}, g_table.freeList};
            g_table.freeList = &g_table.entries[i];
        }
    }
    return g_table;
}

} // namespace

UiSoundEntry* uiSoundTableTake()
{
    UiSoundTable& t = table();
    UiSoundEntry* e = t.freeList;
    if (!e)
        return nullptr;
    t.freeList = e->next;
    e->next = t.used;
    t.used = e;
    return e;
}

void uiSoundTableSweep()
{
    UiSoundTable& t = table();
    for (UiSoundEntry** link = &t.used; *link;) {
        UiSoundEntry* e = *link;
        if (sndsIsPlaying(e->record)) {
            link = &e->next;
            continue;
        }
        *link = e->next;
        if (e->tag[0])
            uiRunScript(e->tag);
        sndsUnloadSound(e->record);
        e->record = nullptr;
        e->tag[0] = '\0';
        e->next = t.freeList;
        t.freeList = e;
    }
}

UiSoundEntry* uiSoundTableEntry(int index)
{
    return index >= 0 && index < UI_SOUND_ENTRIES ? &table().entries[index] : nullptr;
}

int uiSoundTableUsed()
{
    int n = 0;
    for (UiSoundEntry* e = table().used; e; e = e->next)
        ++n;
    return n;
}
