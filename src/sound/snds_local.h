#pragma once
// Record lists shared by the record operations and the start-up and shutdown.
#include "sound/snds.h"

#include <deque>

struct SndsState {
    SOUND_RECORD live; // sentinel of the circular live list; new records go to its head
    std::deque<SOUND_RECORD*> freeQueue; // released records, reused first-in first-out
};
SndsState& sndsState();
// Empties the live list (its records stay where they are).
void sndsResetLiveList();
