#pragma once
// Player view: the per-frame player update, the eye, the overlays and the gunsights.
// Main thread only.

struct Vehicle;

void persInit();
void persKill();
// Per-frame player update and blending of the view's effect strengths.
void persUpdate();
void persUpdateEffectLevels();
// Whether the player's vehicle is of the category (3: aircraft).
bool persIsVehicleCategory(int category);
// The player's vehicle, or null before spawning.
const Vehicle* persGetPlayerVehicle();
// Set while the player is in the game world.
bool persPlayerInWorld();
// The player view's view mode (2: the near plane drops to 0.05).
int persGetViewMode();
// The current field of view in degrees.
float persGetFieldOfView();
void persDrawOverlays();
void persDrawScreenTint();
void persGunsightLoadTextures();
void persGunsightKill();
// Re-selects the gunsight (kind-4 pass).
void persSelectGunsight();
void persInitScratch();
void persFreeScratch();
