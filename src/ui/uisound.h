#pragma once
// The interface-sound table: the sounds that uiPlaySound started, each with a script tag run
// when it has ended. Main thread only.
struct SOUND_RECORD;

constexpr int UI_SOUND_ENTRIES = 16;
constexpr int UI_SOUND_TAG_LEN = 32; // characters, without the terminator

struct UiSoundEntry {
    int index;
    SOUND_RECORD* record;
    char tag[UI_SOUND_TAG_LEN + 1];
    UiSoundEntry* next; // free or used list
};

// An entry moved from the free list to the used list, or null when all are used.
UiSoundEntry* uiSoundTableTake();
// Releases every used entry whose sound no longer plays: runs a non-empty tag as script text,
// unloads the record and returns the entry to the free list. Once per frame.
void uiSoundTableSweep();
// The entry of an index (0..15), or null.
UiSoundEntry* uiSoundTableEntry(int index);
// Number of used entries.
int uiSoundTableUsed();
