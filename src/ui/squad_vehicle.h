#pragma once
// The vehicle and training chat commands: gun convergence, the ammunition gesture, autopilot
// speed, wingman and the tutorial groups. Main thread only.

// Registers conv, emote, em, ammo, aspeed, wingman and graduate (chatRegisterCommands calls it).
void squadRegisterVehicleCommands();
