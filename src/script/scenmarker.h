#pragma once
// The running scenario's marker rule: may hide an enemy's markers or reveal it. Until scenarios
// carry marker rules nothing is changed.
struct Vehicle;
void scenMarkerRule(Vehicle* vehicle);
