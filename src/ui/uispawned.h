#pragma once
// The interface's spawned state: shown once the player's vehicle is made.
void uiSwitchToSpawned();
int uiSpawnedSwitchCount();
