#pragma once
// Between the window pump and the input back end: both sit on SDL.
#include <SDL.h>

// Every SDL event the pump takes goes here first, so buffered input sees it exactly once.
void platInputHandleSdlEvent(const SDL_Event& event);
