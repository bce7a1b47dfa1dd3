#pragma once
// Interface sound slots: the sounds that interface pages play, 16 slots whose completion scripts
// run once their sound has ended. Scripts hold handles 1 to 16; a handle names the slot, so a
// handle kept after its sound ended names whatever sound takes the slot next. Main thread only.
#include <cstdint>

struct SOUND_RECORD;

constexpr int UI_SOUND_SLOTS = 16;
constexpr int UI_SOUND_SCRIPT_LEN = 32; // characters, without the terminator

struct UiSoundSlot {
    UiSoundSlot* next; // free or active list
    UiSoundSlot* prev;
    SOUND_RECORD* sound; // null while free
    int32_t handle;      // slot k always has handle k
    char script[UI_SOUND_SCRIPT_LEN + 1];
};

// Empties the table: every slot free, the free list running 16, 15, ... 1 from its front.
// Stops and unloads nothing; runs at client start-up before any interface sound exists.
void uiResetSoundSlots();
// Per frame: releases every active slot whose sound has ended, running its completion script
// first and unloading its sound.
void uiUpdateSoundSlots();
// Handles outside 1 to 16 and free slots are ignored.
void uiSetSoundVolume(int32_t handle, double volume);
// Stops the slot's sound; without runScript its completion script is dropped. The next update
// releases the slot.
void uiStopSound(int32_t handle, bool runScript);

// Moves the first free slot to the front of the active list with the sound and a copy of the
// script (cut to 32 characters); its handle, or -1 when every slot is taken (the sound is then
// the caller's to unload).
int32_t uiTakeSoundSlot(SOUND_RECORD* sound, const char* script);
// The slot of a handle 1 to 16, or null.
UiSoundSlot* uiGetSoundSlot(int32_t handle);
// Number of active slots.
int uiActiveSoundSlots();

// Where completion scripts go: the interface script context unless a test records them.
using UiSoundScriptRunner = void (*)(const char* script);
void uiSetSoundScriptRunner(UiSoundScriptRunner run);
