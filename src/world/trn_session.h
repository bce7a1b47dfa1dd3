#pragma once
// Terrain and sky services of the session start-up. Main thread only.

// The terrain's minimal horizon distance: 8000 times the world scale.
void trnGetHorizonDistance(float* distance);
// Clears the timed script callbacks at session start.
void skyResetScriptTimers();
