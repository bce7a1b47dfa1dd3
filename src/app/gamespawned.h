#pragma once
// The session's spawned flag: set while the player holds a vehicle online (the player view sets
// and clears it); the frame draws the world online only while it is set.
extern bool gameSpawned;
