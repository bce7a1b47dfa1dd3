#pragma once
// Refills of a vehicle at a supply source. Main thread only.
struct Vehicle;

// The number of weapons refilled; of fuel tanks refilled (those missing more than 0.1).
int vehRearm(Vehicle* vehicle);
int vehRefuel(Vehicle* vehicle);
// Whether the vehicle carries more than its standard load.
bool vehIsOversupplied(const Vehicle* vehicle);

// Until the refills are built: what they answer and how often they were asked (tests set it).
struct VehRefillStandIn {
    int rearmResult = 0, refuelResult = 0;
    int rearmCalls = 0, refuelCalls = 0;
};
VehRefillStandIn& vehRefillStandIn();
