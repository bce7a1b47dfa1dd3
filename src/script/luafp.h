#pragma once
// The package fp: constants of the first-person system and the few adapters where a script's
// view of a first-person function differs from the game's.
#include "fps/fps.h"
#include "fps/fpsenums.h"

#include <cstdint>

// A player's packed short name, passed by value.
struct ChatHandle {
    uint64_t handle = 0;
};

// The aim state's bit value, as the other state tests give theirs.
inline uint32_t luafpIsAim() { return fpFPSIsAim() ? 0x2000u : 0u; }
inline int luafpIsSwimming() { return fpFPSIsSwimming() ? 1 : 0; }
// The first-person input answers 1 for every code.
inline uint32_t luafpControlInput(int value, uint32_t code, uint32_t source)
{
    fpFPSControlInput(float(value), int(code), int(source));
    return 1;
}
inline void luafpProcessTPSEmote(ChatHandle player, int emote) { fpFPSProcessTPSEmote(player.handle, emote); }
