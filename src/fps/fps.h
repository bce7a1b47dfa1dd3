#pragma once
#include <cstdint>
#include <string>
// Infantry first-person system. Main thread only.

struct OBJECT;

// The first-person system's per-frame step.
void fpsPerFrame();

int fpFPSControlInput(float value, int code, int inputKind);

// True while the first-person trooper swims.
bool fpFPSIsSwimming();
void fpFPSSetSwimming(bool swimming);

// stand-in: the first-person state machine, loadouts, adjustments and kits replace these values,
// which tests and the session may set.
struct FpsTpsStandIn {
    bool binoculars = false;       // the own soldier looks through binoculars
    bool aim = false;              // the own soldier aims
    bool noFirstPersonView = true; // the own soldier is not presented in first person
    int guardedState = 0;
    bool ownControlFlag20 = false;
    float waterDepth = 0.0f;
    int loadout[10] = {};          // weapon identifier per row (0 empty)
    int uniform = 0;
    int resets = 0;
    int ejects = 0;                // shells ejected for other soldiers' shots
    int modelUpdates = 0, modelDraws = 0; // first-person model updates, and those drawn
    int collideQueries = 0;
};
FpsTpsStandIn& fpsTpsStandIn();
bool fpFPSIsBinoculars();
bool fpFPSIsAim();
bool fpFPSNoFirstPersonView();
int fpFPSGetGuardedState();
void fpFPSSetGuardedState(int state);
// The trooper's collision query against the world (walls and volumes of scenarios among them).
// stand-in: the first-person collisions replace this; it counts the queries in `collideQueries`.
void fpFPSCollideSurroundings(bool force);
bool fpFPSGetOwnControlFlag20();
float fpFPSWaterDepth();
// Rows from the loadout (row 7 weapon 32, row 9 weapon 14) and the uniform.
void fpTPSFillLoadout(const struct Vehicle* vehicle, int flag, int* weapons, int* uniform);
void fpFPSResetState();
// The shell of another soldier's shot from its fire point matrix (model space).
// stand-in: the shell casings replace this; it counts the shells in `ejects`.
void fpFPSGetEjectPoint(OBJECT* object, const float* firePoint, int flag);
// Updates the own soldier's first-person models, and draws them when draw is set.
// stand-in: the first-person models replace this; it counts the calls in `modelUpdates`/`modelDraws`.
void fpFPSUpdateModels(OBJECT* object, int draw);

// The local trooper's state as the script package fp reads and drives it.
// stand-in: the first-person state machine replaces this record; tests and the session set it.
struct FpsTrooperStandIn {
    uint32_t stateBits = 0;    // 0x4 sprint, 0x20 crouch, 0x40 prone, 0x2000 aim, 0x8000 dead,
                               // 0x2000000 walk, 0x4000000 reloading
    int pose = 0;              // POSE_ value
    uint32_t currentWeapon = 0;
    float speed = 0;           // length of the trooper's velocity
    uint32_t blockMask = 0;    // control categories the state machine ignores
    int kills = 0, resupplies = 0, selections = 0, emotes = 0;
    int startedEmotes = 0;            // fpFPSStartEmote calls
    std::string emoteName, emoteArgument; // of the last one
};
FpsTrooperStandIn& fpsTrooperStandIn();
bool fpFPSIsDead();
int fpFPSGetPlayerPose();
void fpFPSKillTrooper();
uint32_t fpFPSGetCurrentWeapon();
uint32_t fpFPSIsReloading();
int fpFPSIsWading();
uint32_t fpFPSIsProne();
uint32_t fpFPSIsCrouch();
uint32_t fpFPSIsFast();
uint32_t fpFPSIsWalking();
int fpFPSIsMoving(float speed);
void fpFPSResupplySelf(const char* name);
void fpFPSSelectNextWeapon();
void fpFPSSelectPreviousWeapon();
void fpFPSProcessTPSEmote(uint64_t chatHandle, int emote);
// Starts the own trooper's emote with its argument.
// stand-in: the first-person emotes replace this; it counts the call and keeps its words.
void fpFPSStartEmote(const char* name, const char* argument, int force);
bool fpFPSControlBlocked(int mask);
void fpFPSControlBlockSet(int mask);
void fpFPSControlBlockClear(int mask);
void fpFPSControlBlockReset();
