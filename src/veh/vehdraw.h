#pragma once
// Drawing passes of the player's vehicle. Main thread, inside a frame.

struct OBJECT;
struct VehicleObjectData;

// The fast-running engine parts of the player's aircraft ("enginefast" objects, all engines):
// each drawn object of their mesh chains and subtrees, then the world matrix back to the
// identity. 0.
int vehDrawEngineFast();
// The objects that pass draws, in order, handed to draw (tests look without a device).
void vehEachEngineFastObject(const VehicleObjectData* data, void (*draw)(OBJECT* object, void* user), void* user);
