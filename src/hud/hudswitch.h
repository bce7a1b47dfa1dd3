#pragma once
// The HUD switches and voice keys: show, hide, reset and lock the HUD, toggle its panels and
// the team information view, switch the waypoint labels, push to talk, cycle the transmit
// channel and switch voice on and off. Each switch stores its state in a preference and tells
// the interface scripts through a callback of the script object "game". Main thread only.
#include <cstdint>

namespace Trel {
class View;
}

// The states of the preference "app.hudvisible".
enum { HUD_CYCLE_OFF = 0, HUD_CYCLE_RESET = 1, HUD_CYCLE_ON = 2, HUD_CYCLE_INVALID = 3 };

// Handlers shared by the key maps and the scripts (key state, value, unused): they post the
// input event with the value and the key state. 0.
// The HUD key: while the key is down and the HUD is not locked, closes a shown HUD or loads and
// shows it.
unsigned persHUDToggleHUD(int state, unsigned value, unsigned unused);
// Resets on a press and on a release.
unsigned persHUDResetHUD(int state, unsigned value, unsigned unused);
unsigned persHUDToggleReadout(int state, unsigned value, unsigned unused);
// While locked the HUD key does nothing.
void persHUDLock(bool locked);
// Loads the HUD when needed and shows it (the player spawned).
void persHUDShowHUD();
// Hides the HUD; closes it as well when asked or when files are read from plain folders (the
// next show reads the view file again).
void persHUDHideHUD(bool close);
bool persHUDIsLoaded();
// The loaded HUD view (null when none) and the HUD mode (tests).
Trel::View* persHUDView();
int persHUDMode();

// Key-map handlers (key state, value, extra).
void persHUDToggleGameInfo(int state, int value, const int* extra);
void persHUDToggleVoiceComms(int state, int value, const int* extra);
void persHUDToggleTeamInfo(int state, int value, const int* extra);
void persHUDToggleWaypoints(int state, int value, const int* extra);
void persHUDTransmitProximity(int state, int value, const int* extra);
void persHUDTransmitChannel(int state, int value, const int* extra);
void persHUDCycleChannel(int state, int value, const int* extra);
void persHUDToggleVoice(int state, int value, const int* extra);
// Binds the information and voice keys (773, 778, 780 to 784) permanently; the vehicle control
// table binds the HUD mode, reset, readout and waypoint keys (770, 771, 774, 779).
void persHUDInstallHandlers();

// The HUD switches' flags as the preferences hold them (tests and the waypoint labels).
struct PersHUDSwitches {
    bool locked = false;
    bool gameInfo = false, readout = false, voiceComms = false, teamInfo = false;
    bool waypoints = true, otherWaypoints = true, missionWaypoints = true, otherMissionWaypoints = true;
    int proximityKey = 0, channelKey = 0;
};
PersHUDSwitches& persHUDSwitches();
// Forgets the HUD and team information views without closing them and clears the switches
// (tests, interface shutdown).
void persHUDResetSwitchesForTest();
