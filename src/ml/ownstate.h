#pragma once
// The own-vehicle state: the modelling record of the player's simulated vehicle or soldier, as
// the player view and the first-person code name it. Null for vehicles that aren't the player's.
#include "ml/mlmodel.h"

using OwnVehicleState = VehicleModelData;
