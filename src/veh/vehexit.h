#pragma once
// The player's exit key ("exitvehicle"): leaving the own vehicle from the world. Main thread only.

// Handler of the mapped exit function: ignored unless pressed (1) and not bailed out. An aircraft
// flying above 3 m/s under a pilot in control says how to leave instead: high up (no ground
// within reach, or 180 m and more) the "bailout" view opens, between 6 m and 180 m the HUD alert
// "hud.alerts.30.minalt" (game event 30) is raised. Every other vehicle ends now, which brings the
// page of the spawn back once it is gone. Always 0.
int vehOnExitVehicleKey(int pressed);
// Puts the handler on the exit function for the session (kept across key-map loads).
void vehExitKeyInit();
