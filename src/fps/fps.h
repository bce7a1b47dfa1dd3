#pragma once
#include <cstdint>
#include <string>
// Infantry first-person system. Main thread only.
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"
#include "fps/fpsarms.h"

struct OBJECT;

// One mapped input (value 1 press, 0 release, or the axis value; axisInfo 3 for a relative axis)
// from the key maps, scripts or the body code itself. 1.
int fpFPSControlInput(float value, int code, int axisInfo);
// While suspended (an interface view or the map takes the input) inputs are ignored and the held
// movement bits let go; forward held becomes autorun. Nothing until the models are loaded.
void fpFPSSuspendInput(bool suspend);
// The object builder's posture (1 crouch, 2 prone, else neither) becomes the posture wishes.
void fpFPSSyncBuildPosture(int builderPosture);
uint32_t fpFPSLastInputTime();
// Binds every first-person mapped function to fpFPSControlInput (taken while the player's vehicle
// is a soldier). Called by the key maps' start-up.
void fpFPSInstallHandlers();
// The key maps' handler of those functions (extra[0]: the axis information).
void fpFPSMappedInput(int value, int code, const int extra[3]);
// Whether the soldier has room to stand up (prone: from lying); replaceable by tests.
using FPSRoomToRiseFn = bool (*)(bool prone);
FPSRoomToRiseFn& fpFPSRoomToRiseHook();
// Riding: placed on the ridden vehicle (or under the parachute) and taken off it, each giving the
// sound slot it started or 0; boarding or leaving by the ride control (fps/fpsride.h).
int fpFPSStartRiding();
int fpFPSStopRiding();
int fpFPSRideOrDismount();
// Whether the object underfoot is a special terrain object (kind 1, type 5).
bool fpFPSStandsOnSpecialObject();
// The packed third-person key of the soldier's state, from the last one.
int32_t fpFPSUpdateTrooperKey(int32_t key);
// What the state report takes of the soldier's shots: his firing (the weapon group in hand, 0 to
// 15, while the last shot's report hold lasts; -1 none), then the clear of a single shot's hold.
int fpFPSReportFiringGroup();
void fpFPSClearPendingAction();
// Plays a soldier sound by file name (null or empty: nothing).
int fpFPSPlaySound(const char* name);
// A direct weapon key: requests slot row 0 to 9 (anything else does nothing).
void fpFPSRequestWeaponSlot(int row);

// Tests: sets or clears the swimming state bit.
void fpFPSSetSwimming(bool swimming);

// What the first-person code has done, counted for the tests of its callers.
struct FpsCounters {
    int resets = 0;                // fpFPSResetState calls
    int ejects = 0;                // shells ejected for other soldiers' shots
    int modelUpdates = 0, modelDraws = 0; // first-person model updates, and those drawn
    int weaponRequests = 0, lastWeaponRow = -1; // fpFPSRequestWeaponSlot calls and the last row
};
FpsCounters& fpsCounters();
// The own unit record's flag word (FPS_UNIT_ bits); without a unit a word of its own.
uint32_t& fpsUnitFlags();
// Whether the own soldier is not presented in first person: none, killed, or seen from outside.
bool fpFPSNoFirstPersonView();
// Non-zero while the own soldier hangs under his parachute (the kit's parachute used, still falling).
int fpFPSGetGuardedState();
// The scripts' switch of the automatic reload (non-zero on).
void fpFPSSetGuardedState(int state);
// The trooper's collision pass against the world (walls and volumes of scenarios among them).
void fpFPSCollideSurroundings(bool force);
// Whether the own unit record's falling bit (FPS_UNIT_FALLING) is set.
bool fpFPSGetOwnControlFlag20();
// Rows from the kit of the vehicle's type (row 7 the map, row 9 the binoculars when flag is set)
// and the uniform (its infantry type). A type without a kit carries only those two rows and keeps
// the uniform it was given.
void fpTPSFillLoadout(const struct Vehicle* vehicle, int flag, int* weapons, int* uniform);
// The shell of another soldier's shot from its fire point matrix (model space); counted in `ejects`.
void fpFPSGetEjectPoint(OBJECT* object, const float* firePoint, int flag);

// What the chat commands and scripts asked of the soldier (weapon selection, resupplies, emotes):
// counted for the tests of those callers.
struct FpsTrooperStandIn {
    int resupplies = 0, selections = 0, emotes = 0;
    int startedEmotes = 0;            // fpFPSStartEmote calls
    std::string emoteName, emoteArgument; // of the last one
};
FpsTrooperStandIn& fpsTrooperStandIn();
void fpFPSResupplySelf(const char* name);
void fpFPSSelectNextWeapon();
void fpFPSSelectPreviousWeapon();
void fpFPSProcessTPSEmote(uint64_t chatHandle, int emote);
// Starts the own trooper's emote with its argument (fps/fpsemote.h).
void fpFPSStartEmote(const char* name, const char* argument, int force);
