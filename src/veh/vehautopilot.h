#pragma once
// Choosing the own aircraft's autopilot mode: from its buttons, the flight controls and the
// remote updates; the alerts that announce a mode. Main thread only.
#include <cstdint>

struct AutopilotWingman;
struct VehicleModelData;

// The one way to change the mode (0 off .. 5 automatic take-off): nothing without an own vehicle
// or for the current mode; a vehicle at rest asked for any mode takes off automatically.
void vehSetAutopilotMode(int mode);
// An own aircraft's request: the mode that is set switches it off, any other sets it.
void vehRequestAutopilotMode(int mode);
// Interface event 11 with the localised text of "hud.alerts.autopilot.<name>".
void vehAutopilotAlert(const char* name);
// The buttons "autopilotlevel" (23), "autopilotangle" (24), "autopilotspeed" (25) and
// "autopilotwingman" (26): each acts on a value of 0 (its release).
void vehAutopilotButton(int value, int code, const int* extra);
// The wingman's motion, when the player has a wingman in the vehicle list.
bool vehWingmanMotion(AutopilotWingman* out);
// Carries out what the autopilot's law asked of the controls this frame: the throttle of the
// automatic take-off, the WEP key, gear up, flaps in and the change to the speed mode.
void vehAutopilotActions(VehicleModelData* data);
