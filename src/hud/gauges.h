#pragma once
// Cockpit gauge readings the flight and engine model hands over each tick. Main thread only.

// Engine index 0 .. 7: revolutions, manifold ratio in atmospheres, ignition, temperature. 1 for an
// index above 7, else 0.
int gaugeSetEngine(int engine, double rpm, double manifoldAtm, int ignition, double temperature);
void gaugeSetPropeller(int engine, double bladeAngle, double targetRpm, double shaftRpm, int pitchInput);
void gaugeSetFuel(int tank, double fraction);
void gaugeSetOil(int tank, double fraction);
void gaugeSetCoolant(int tank, double fraction);
void gaugeSetOilLevel(int engine, double level);
void gaugeSetLeftSlat(double position);
void gaugeSetRightSlat(double position);
void gaugeSetGear(int gear);
void gaugeSetClutch(double input);
void gaugeSetGearLever(double x, double y, double display);
void gaugeSetSpeed(double metresPerSecond);
struct VehicleModelData;
struct OBJECT;
// Copies the own vehicle's flight and engine values into the cockpit gauges.
void cockpitUpdateGauges(VehicleModelData* data, OBJECT* object);
