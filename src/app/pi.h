#pragma once
// Program-interface layer between game code and the rendering device.

// Device start-up callback of the window; 0 on failure.
int piStartDevice();
// Kill callback of the window.
int piKill();
