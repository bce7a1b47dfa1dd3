#pragma once
// What the own vehicle's drive train offers.
struct VehicleModelData;

// The sum of the forward and reverse gear counts of the record's gearbox entries; 0 without any
// (or without a record or component table).
int mlCountGears(const VehicleModelData* data);
