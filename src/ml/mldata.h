#pragma once
// The own vehicle's modelling record: made, read from its vehicle file, kept in the world
// convention and freed. Main thread only.
struct Vehicle;
struct VehicleModelData;
struct VehicleDynamicsState;

// Releases what the record holds, then zeroes it and sets its matrices to identity and its
// friction factors to 1.
void mlInitModelData(VehicleModelData* data);
// Stops the record's sounds, releases what it owns, then frees the record.
void mlFreeModelData(VehicleModelData* data);
// Releases the engine and airfoil lists, the component table and the hit-box segments, then
// zeroes the whole record. Always 0.
int mlClearModelData(VehicleModelData* data);
// Stops every sound slot the components and the record hold. 1 without a record or component
// table, else 0.
int mlStopComponentSounds(VehicleModelData* data);

// Reads "<folder>\<file>" (folder is "vehicles\<type folder>") into the vehicle's record, then
// its airfoil, engine, component and crew position files. 0 when read, 1 when the file can't be
// opened (or the vehicle has no record or type).
int mlReadVehicleFile(Vehicle* vehicle, const char* file, const char* folder, int variant);
// Reads a crew position file ("<folder>\<file>") into the record. 0 when read, 1 when an
// argument is missing or the file can't be opened.
int mlReadPositionFile(VehicleModelData* data, const char* file, const char* folder);

// One 41-double block from the dynamics convention into the world convention; the destination's
// angular acceleration is left as it was.
void mlToWorldState(VehicleDynamicsState* world, const VehicleDynamicsState& state);
// worldState, the body matrices and the model origin from state.
void mlUpdateWorldState(VehicleModelData* data);
