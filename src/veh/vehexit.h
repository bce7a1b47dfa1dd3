#pragma once
// The player's exit key in the own vehicle. Main thread only.

// Handler of the mapped function "exitvehicle": on a press (1), and unless the crew bailed out,
// an aircraft in flight asks the bail-out question (or warns when too low to jump), every other
// vehicle ends its sortie now. Always 0.
int vehOnExitVehicleKey(int pressed);
// Binds the handler to the key map's function.
void vehInstallExitKey();
