#include "plat_audio.h"

#include <SDL.h>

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
