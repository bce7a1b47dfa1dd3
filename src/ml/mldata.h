#pragma once
// The own vehicle's modelling record: made, initialised and freed. Main thread only.
struct VehicleModelData;

// Zeroes the record and sets its matrices to identity and its friction factors to 1.
void mlInitModelData(VehicleModelData* data);
// Frees what the record owns, then the record.
void mlFreeModelData(VehicleModelData* data);
