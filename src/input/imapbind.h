#pragma once
// The key mapper's bound vehicle: the own vehicle whose controls the mapped functions drive.
struct Vehicle;
void imapBindVehicle(Vehicle* vehicle);
Vehicle* imapBoundVehicle();
