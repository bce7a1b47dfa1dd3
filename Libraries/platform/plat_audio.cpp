#include "plat_audio.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

void platAudioSelectDriver(const char* driver, const char* diskFile)
{
    // SDL reads both when its audio starts, the disk file only from the environment.
    if (driver)
        setenv("SDL_AUDIODRIVER", driver, 1);
    if (diskFile)
        setenv("SDL_DISKAUDIOFILE", diskFile, 1);
}

bool platAudioProbe()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return true;
}

std::string platAudioDeviceIdText(const std::string& name)
{
    // Two FNV-1a passes with different starting values give the 128 bits.
    uint64_t half[2] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull};
    for (uint64_t& h : half)
        for (unsigned char c : name)
            h = (h ^ c) * 0x100000001b3ull;
    char out[40];
    snprintf(out, sizeof out, "{%08X-%04X-%04X-%04X-%04X%08X}", unsigned(half[0] >> 32),
             unsigned((half[0] >> 16) & 0xFFFF), unsigned(half[0] & 0xFFFF), unsigned(half[1] >> 48),
             unsigned((half[1] >> 32) & 0xFFFF), unsigned(half[1] & 0xFFFFFFFF));
    return out;
}
