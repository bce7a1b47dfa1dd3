#pragma once
// The simplified-control manager of the player's vehicle (one at a time).
struct Vehicle;
// Makes the manager for the vehicle: 1, or 0 when none could be made.
int ezCreateManager(Vehicle* vehicle);
void ezDestroyCurrentManager();
bool ezManagerActive();
