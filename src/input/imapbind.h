#pragma once
// The key mapper's binding of the own vehicle: its type's control file read and the vehicle
// control table's handlers bound to the mapped functions at once, when the vehicle request's
// answer makes it the player's (the frame's own-vehicle step would do it a frame later). The
// handlers then act on the player's vehicle. Defined with the control table. Main thread only,
// from the frame, never from inside a key map's dispatch.
struct Vehicle;
void imapBindVehicle(Vehicle* vehicle);
