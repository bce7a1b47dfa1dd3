/*
 * Tracks interface sounds in a fixed table whose slots sit on one of two linked lists, free or
 * active. Taking a slot moves it to the active list; only the per-frame update moves it back,
 * after the sound has ended. Stopping a sound therefore just ends it and leaves the release to the
 * next update. A non-null sound marks a slot as active.
 */
#include "ui/uisound.h"

#include "ui/ui.h"

#include "sound/snds.h"

#include <cstring>

namespace {

struct SlotTable {
    UiSoundSlot slots[UI_SOUND_SLOTS];
    UiSoundSlot freeHead, freeTail, activeHead, activeTail;
    bool ready;
};
SlotTable g_table;

void runInInterface(const char* script) { uiRunScript(script); }
UiSoundScriptRunner g_runScript = runInInterface;

void unlink(UiSoundSlot* s)
{
    // Sentinel nodes at both ends of each list guarantee two neighbours, so no null test is
    // needed. The slot must be on a list.
    s->prev->next = s->next;
    s->next->prev = s->prev;
    s->next = s->prev = nullptr;
}

void pushFront(UiSoundSlot& head, UiSoundSlot* s)
{
    s->next = head.next;
    s->prev = &head;
    head.next->prev = s;
    head.next = s;
}

SlotTable& table()
{
    // Start-up resets the table; this only guards callers that run before it (tools, tests).
    if (!g_table.ready)
        uiResetSoundSlots();
    return g_table;
}

UiSoundSlot* activeSlot(int32_t handle)
{
    UiSoundSlot* s = uiGetSoundSlot(handle);
    return s && s->sound ? s : nullptr;
}

} // namespace

void uiResetSoundSlots()
{
    SlotTable& t = g_table;
    // The sentinels hold addresses inside g_table, so the table must be set up in place and not
    // copied.
    t.freeHead = UiSoundSlot{&t.freeTail, nullptr, nullptr, 0, {}};
    t.freeTail = UiSoundSlot{nullptr, &t.freeHead, nullptr, 0, {}};
    t.activeHead = UiSoundSlot{&t.activeTail, nullptr, nullptr, 0, {}};
    t.activeTail = UiSoundSlot{nullptr, &t.activeHead, nullptr, 0, {}};
    for (int k = 1; k <= UI_SOUND_SLOTS; ++k) {
        UiSoundSlot* s = &t.slots[k - 1];
        *s = UiSoundSlot{nullptr, nullptr, nullptr, k, {}};
        pushFront(t.freeHead, s);
    }
    t.ready = true;
}

void uiUpdateSoundSlots()
{
    SlotTable& t = table();
    for (UiSoundSlot* s = t.activeHead.next; s != &t.activeTail;) {
        // Read before the release, since pushFront relinks s into the free list.
        UiSoundSlot* next = s->next;
        if (!sndsIsPlaying(s->sound)) {
            // The script runs while this slot is still active, so a sound it starts takes another
            // slot. That slot goes to the front of the list, behind this walk, and is first
            // examined in the next update.
            if (s->script[0])
                g_runScript(s->script);
            sndsUnloadSound(s->sound);
            unlink(s);
            pushFront(t.freeHead, s);
            s->sound = nullptr;
            s->script[0] = '\0';
        }
        s = next;
    }
}

void uiSetSoundVolume(int32_t handle, double volume)
{
    if (UiSoundSlot* s = activeSlot(handle))
        sndsSetVolume(s->sound, volume);
}

void uiStopSound(int32_t handle, bool runScript)
{
    UiSoundSlot* s = activeSlot(handle);
    if (!s)
        return;
    if (!runScript)
        s->script[0] = '\0';
    sndsStop(s->sound);
}

int32_t uiTakeSoundSlot(SOUND_RECORD* sound, const char* script)
{
    SlotTable& t = table();
    UiSoundSlot* s = t.freeHead.next;
    if (s == &t.freeTail)
        return -1;
    unlink(s);
    pushFront(t.activeHead, s);
    s->sound = sound;
    // All 33 bytes are cleared and at most 32 written, so the text stays terminated even when
    // strncpy cuts it.
    std::memset(s->script, 0, sizeof s->script);
    if (script)
        std::strncpy(s->script, script, UI_SOUND_SCRIPT_LEN);
    return s->handle;
}

UiSoundSlot* uiGetSoundSlot(int32_t handle)
{
    return handle >= 1 && handle <= UI_SOUND_SLOTS ? &table().slots[handle - 1] : nullptr;
}

int uiActiveSoundSlots()
{
    SlotTable& t = table();
    int n = 0;
    for (const UiSoundSlot* s = t.activeHead.next; s != &t.activeTail; s = s->next)
        ++n;
    return n;
}

void uiSetSoundScriptRunner(UiSoundScriptRunner run) { g_runScript = run ? run : runInInterface; }
