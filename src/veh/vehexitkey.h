#pragma once
// The exit key of the own vehicle (mapped function 772, "exitvehicle"): pressed (1) it bails out,
// warns of too little height or ends the vehicle. 0.
int vehOnExitVehicleKey(int pressed);
