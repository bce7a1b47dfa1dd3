#pragma once
// The canopy thrown off when the crew bails out. Main thread only.
struct Vehicle;

// Turns on every visible-damage state of the vehicle's type whose name holds "canopy" and throws
// its parts off as loose parts; true when there was one.
bool visdamThrowCanopy(Vehicle* vehicle);
