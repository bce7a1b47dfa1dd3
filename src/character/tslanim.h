#pragma once
// Third-person troopers: every soldier in view is an animated skeleton with a damage model, body
// levels by uniform, a parachute and one weapon set per row. A packed 25-bit key chooses and blends
// posture, movement, point and weapon animations; animation events play footsteps by surface; the
// upper body follows the aim. Messages go to the debug log under category 8 at level 2. Main thread
// only; the shared blend request must not be used from two call chains at once.
#include "character/tslmodel.h"
#include "character/tsltps.h"

#include <cstdint>
#include <set>

struct OBJECT;
struct Vehicle;
struct dxGeom;

enum TPS_POSETYPE : int32_t {
    TPS_POSETYPE_STAND,
    TPS_POSETYPE_CROUCH,
    TPS_POSETYPE_PRONE,
    TPS_POSETYPE_SIT,
    TPS_POSETYPE_SWIM,
};
enum TPS_MOVETYPE : int32_t {
    TPS_MOVETYPE_STILL,
    TPS_MOVETYPE_IDLE,
    TPS_MOVETYPE_WALK,
    TPS_MOVETYPE_FORWARD,
    TPS_MOVETYPE_SPRINT,
    TPS_MOVETYPE_BACKWARD,
    TPS_MOVETYPE_DEPLOYED,
    TPS_MOVETYPE_LEAN_LEFT,
    TPS_MOVETYPE_LEAN_RIGHT,
    TPS_MOVETYPE_EMOTE,
    TPS_MOVETYPE_TURN,
    TPS_MOVETYPE_FALL,
    TPS_MOVETYPE_STRAFE_LEFT,
    TPS_MOVETYPE_STRAFE_RIGHT,
};
enum TPS_POINTTYPE : int32_t {
    TPS_POINTTYPE_RELAXED,
    TPS_POINTTYPE_READY,
    TPS_POINTTYPE_AIM,
    TPS_POINTTYPE_RELOAD,
    TPS_POINTTYPE_ACTION1,
    TPS_POINTTYPE_ACTION2,
    TPS_POINTTYPE_ATTACK1,
    TPS_POINTTYPE_ATTACK2,
    TPS_POINTTYPE_STOW,
    TPS_POINTTYPE_TOPRONE,
    TPS_POINTTYPE_TOCROUCH,
    TPS_POINTTYPE_TOSTAND,
    TPS_POINTTYPE_MOTION,
    TPS_POINTTYPE_PARA,
};
enum TPS_WEAPONTYPE : int32_t {
    TPS_WEAPONTYPE_RIFLE,
    TPS_WEAPONTYPE_SMG,
    TPS_WEAPONTYPE_PISTOL,
    TPS_WEAPONTYPE_GRENADE,
    TPS_WEAPONTYPE_EMPTY,
    TPS_WEAPONTYPE_SATCHEL,
    TPS_WEAPONTYPE_BINOCS,
    TPS_WEAPONTYPE_KNIFE,
    TPS_WEAPONTYPE_LMG,
    TPS_WEAPONTYPE_ATR,
    TPS_WEAPONTYPE_MAP,
    TPS_WEAPONTYPE_LTMORTAR,
    TPS_WEAPONTYPE_BUILD,
    TPS_WEAPONTYPE_ROCKET,
    TPS_WEAPONTYPE_ANY,
};

// State flags of a trooper and of `tslAnimSetModelState`.
enum : uint32_t {
    TSLANIM_WEAPON_HIDDEN = 0x2,
    TSLANIM_CHUTE_HIDDEN = 0x4,
    TSLANIM_WEAPON_ALT = 0x10,
    TSLANIM_PARA_BODY = 0x20,
    TSLANIM_REPLACEMENT_BODY = 0x40,
    TSLANIM_FALLING = 0x80,
    TSLANIM_PARACHUTE = 0x100,
    TSLANIM_SPLASHED = 0x200,
    TSLANIM_IDLE = 0x400,
    TSLANIM_WALK = 0x800,
    TSLANIM_BACKWARDS = 0x1000,
    TSLANIM_DEAD = 0x2000,
    TSLANIM_ATTACK1 = 0x100000,
    TSLANIM_ATTACK2 = 0x200000,
};

constexpr int kTslAnimRows = 10;
constexpr int kTslAnimRowMap = 7;
constexpr int kTslAnimRowBinocs = 9;
constexpr int kTslAnimForceRow = 9999;

// The unpacked key: fifteen fields, least significant first in the packed form.
struct tslAnimTrooperBits {
    int32_t fire, idle, walk, paraBody, parachute, falling, weaponAlt, dead, fpsFlag800, fpsFlag1000;
    int32_t point, move, pose, row, spawnProtected;
};

struct tslAnimSoundState {
    struct tslAnimTrooper* owner;
    int32_t lastPose, lastMove;
    int32_t loopSlot, waterSlot;  // -1 none
    const char* loopName;         // the loop playing, or null
    int32_t nextStep;             // ms
    int32_t footToggle;
};

struct tslAnimTurnController {
    double baseRate;
    double refHeading;
    double headPitch, headYaw, spineYaw, bodyYaw;
    double headYawTarget, spineYawTarget, bodyYawTarget, headPitchTarget;
    double headYawRate, spineYawRate, bodyYawRate;
    double turnLimit, headLimit;
    uint8_t turning;
    uint8_t snap;
    int32_t lastTick;
};

struct tslAnimDeathCry {
    const char* name; // null: silent
    float minDistance, maxDistance;
};

struct tslAnimTrooper {
    uint32_t flags;
    uint8_t active;
    uint8_t ragdoll; // 1 once a ragdoll has taken over the dead trooper
    Vehicle* vehicle;
    OBJECT* object;
    tslModel* skeletonModel;
    tslModel* damageModel;
    tslModel* replacementBody;
    tslModel* chuteModel;
    void* kitAttached;
    tslModelAlt bodySet;
    tslModelAlt weaponSets[kTslAnimRows];
    int32_t weapons[kTslAnimRows];
    int32_t uniform;
    int32_t weaponType;
    int32_t row;
    int32_t pose, move, point;
    int32_t overrideUntil;
    int32_t overridePose, overrideMove, overridePoint;
    int32_t torsoOffset;
    int32_t deathState;
    float nextStartOffset;
    float aimElev, aimElevTarget, aimElevApplied;
    float aimWeights[3];
    float speed, speedApplied;
    float aimSide;
    float aimThird, aimThirdTarget, aimThirdApplied;
    float elevOffset, elevOverride;  // set by the body turning; 0 none
    int32_t turnUntil;
    int32_t torsoState;
    int32_t strafeSide;
    int32_t fireLoop;
    int32_t attackNext;
    int32_t readyUntil;
    tslAnimationBlend* transitionBlend;
    int32_t lastTick, lastDrawTick;
    int32_t lodCheckTime;
    int32_t surfaceCheckTime;
    int32_t lastBoneQuery;
    tslAnimSoundState soundState;
    int32_t footstepNext;
    float worldMatrix[16];
    double groundNormal[3];
    double groundHeight;
    int32_t groundTime;
    tslAnimTurnController turn;
    tslAnimDeathCry deathCries[10];
};

// The process-wide request every state blend is played or re-weighted through.
struct tslAnimBlendRequest {
    tslAnimTrooper* trooper;
    int32_t pose, move;
    int32_t weaponType;
    int32_t weaponId;
    int32_t point;
    int32_t loopCount;
    float easeIn, easeOut;
    float removeFade;
    float weightScale;
    float startOffset, endOffset;
    bool start;
    bool removeWhenDone;
    bool resumeIfRunning;
    tslBlendCallback doneCallback;
};
tslAnimBlendRequest& tslAnimGetBlendRequest();
// Defaults, the trooper and nothing else.
void tslAnimResetBlendRequest(tslAnimTrooper* trooper);

// ---------------------------------------------------------------- key and state selection

// Key widths: filled by tslAnimInit (and on first use); their sum is 24.
int tslAnimKeyWidthTotal();
uint32_t tslAnimGetTrooperBits(const tslAnimTrooperBits* bits);
void tslAnimSetTrooperBits(tslAnimTrooperBits* bits, uint32_t key);
void tslAnimMakeTrooperBits(tslAnimTrooperBits* bits, int fire, int idle, int walk, int paraBody, int parachute,
                            int falling, int weaponAlt, int dead, int fpsFlag800, int fpsFlag1000, int point, int move,
                            int pose, int row, int spawnProtected);
// 0 without a trooper record on the object, else 1.
int tslAnimSetTrooperWeapon(OBJECT* object, uint32_t key);
// 0 without an active trooper, else 1 (also after an out-of-bounds message). Row 9999: row 0, forced.
int tslAnimSetModelState(OBJECT* object, int pose, int move, int point, int row, uint32_t flags);
tslAnimationBlend* tslAnimPlayStateBlend(tslAnimBlendRequest* request);
void tslAnimPlayBlend(tslAnimTrooper* trooper, tslAnimationBlend* blend, float easeIn, float easeOut, int resume);
bool tslAnimPlayAttack(tslAnimTrooper* trooper, int point);
// A weapon of the vehicle fired: its soldier, when it has one and is not the own, plays the
// attack of his weapon.
void tslAnimNotifyFire(Vehicle* vehicle);
// A bone of the weapon in the soldier's hands as a model node's render matrix ("firepoint": where
// his rounds leave); false without his model, its weapon or the bone.
bool tslAnimWeaponBoneRender(Vehicle* vehicle, const char* bone, float out[16]);
void tslAnimPlayTwitch(OBJECT* object);
void tslAnimUpdateFiring(tslAnimTrooper* trooper);
// Stops the fire sound of a row (-1: the current row).
void tslAnimStopFireSound(tslAnimTrooper* trooper, int row);
// Starts the fire sound of the current row at a world position.
void tslAnimStartFireSound(tslAnimTrooper* trooper, const double* position);
int tslAnimGetRowWeaponType(const tslAnimTrooper* trooper, int row);
int tslAnimIsSitting(OBJECT* object);
int tslAnimIsDead(OBJECT* object, int* dead);
int tslAnimIsOwnTrooperDead();
int tslAnimGetWeaponAlternate(Vehicle* vehicle);

// ---------------------------------------------------------------- models, events and sounds

int tslAnimInit();
void tslAnimKill();
bool tslAnimIsInitialised();
OBJECT* tslAnimCreateTrooperObject(Vehicle* vehicle);
// The model instance of a soldier's vehicle: a new trooper object (the trooper of an earlier one
// released now); null for a vehicle that is not a soldier.
OBJECT* tslAnimVehicleModel(Vehicle* vehicle, int typeIndex);
tslAnimTrooper* tslAnimCreateModel(Vehicle* vehicle, OBJECT* object);
int tslAnimTrooperObjectReady();
void tslAnimReleaseModel(OBJECT* object);
void tslAnimResetModel(tslAnimTrooper* trooper);
void tslAnimUpdateLOD(tslAnimTrooper* trooper, float distance);
void tslAnimExecuteEvent(void* object, tslModel* model, int eventIndex);
void tslPlayFootstepSound(OBJECT* object, tslModel* model, int foot);
int tslAnimGetFootSurface(Vehicle* vehicle, const double* offset);
void tslAnimUpdateSounds(tslAnimSoundState* state);
void tslAnimStopSounds(tslAnimSoundState* state);
void tslAnimSoundEnded(int slot, void* userData);
int tslAnimGetBoneMatrix(OBJECT* object, float* out, const char* bone, int toWorld);
int tslAnimGetFirePointMatrix(OBJECT* object, float* out, int toWorld);
int tslAnimGetEjectPointMatrix(OBJECT* object, float* out, int toWorld);
void tslAnimSetBoneQueryTime(OBJECT* object, int32_t time);
int tslAnimHitTest(OBJECT* object, const float* start, const float* end, int* bone, float* point);
int tslAnimGetHitLocation(int bone);
float tslAnimGetHitLocationFactor(int bone);
Vehicle* tslAnimGetTrooperVehicle(OBJECT* object);
// The trooper hung on a world object, or null.
tslAnimTrooper* tslAnimGetTrooper(OBJECT* object);
// The vehicle's trooper (through its trooper object), or null.
tslAnimTrooper* vehGetTrooperAnim(Vehicle* vehicle);
// Whether the soldier is the player's own (its vehicle has an own-control record).
bool tslAnimIsOwn(const tslAnimTrooper* trooper);
// Troopers in use (for tests and the shutdown).
int tslAnimTrooperCount();

// ---------------------------------------------------------------- body turning

void tslAnimUpdateTurning(tslAnimTurnController* c, tslAnimTrooper* trooper, int reset);
void tslAnimComputeTurnTargets(tslAnimTurnController* c, tslAnimTrooper* trooper);
void tslAnimTurnInPlace(tslAnimTurnController* c, tslAnimTrooper* trooper, double heading);
void tslAnimAimLongGun(tslAnimTurnController* c, tslAnimTrooper* trooper, double r);
void tslAnimRelaxLongGun(tslAnimTurnController* c, tslAnimTrooper* trooper, double r);
void tslAnimAimOther(tslAnimTurnController* c, tslAnimTrooper* trooper, double r);
int tslAnimStepTorsoState(tslAnimTrooper* trooper, double r);
void tslAnimApproachAngle(double target, double* current, double rate, double seconds);
// A vehicle value that is not finite counts as 0.
double tslAnimFinite(double v);

// ---------------------------------------------------------------- each frame

// The rays of one soldier for one run of the per-frame update: 5 prone rays or 1 swim or near ray,
// taken from the trooper collider query's ray list.
struct RayColliders {
    int32_t count;
    dxGeom* rays[5];
};

// A dead body or dropped object at rest, drawn in every character pass until it ages out.
struct Corpse {
    tslModel* model;          // the loaded copy of the source model
    tslModel* displayModel;   // the model drawn: model itself or a second model on its skeleton
    float matrix[16];         // draw transform; its translation follows position every pass
    double position[3];       // world position
    float centreOffset[3];    // of the visibility centre from position
    OBJECT* restingOn;        // what the body lies on, or null
    int32_t restingOnVersion; // that object's state counter when it came to rest
    int32_t removeAt;         // ms; -1 never, 0 ages out normally
    int32_t createdAt;        // ms
    int32_t material;         // -1: "forest1"
    uint8_t castsShadow;
    uint8_t fresh;            // until the first normal pass
};

// Per-frame update of all third-person troopers.
void tslAnimUpdateTroopers();
// The per-tick update of one soldier (own: the player's own, taken at distance 0): level of detail,
// playback speed, aim weights, re-weighting, the weapon-hidden rules and movement sounds within 50;
// once per game-clock value. 0 without an active trooper or when its vehicle is not animated.
int tslAnimUpdateTrooper(OBJECT* object, int own);
// The name other parts of the game use for it.
// A named sound attached to a world object; a distance of 0 keeps the slot's default. Slot or -1.
int tslAnimPlaySound(const char* name, OBJECT* object, float minDistance, float maxDistance);
inline int tslAnimUpdateObject(OBJECT* object, int own) { return tslAnimUpdateTrooper(object, own); }
// Pass filter of a trooper world object: true when it is not drawn in the current pass (beyond 1000;
// in the shadow-map pass beyond the level-of-detail limit, or riding an aircraft). Enlarged
// soldiers of other vehicles are always drawn.
bool tslAnimSkipTrooperInPass(OBJECT* object);
// The effects of another soldier's shot: the round through the weapons code from the world fire
// point, the shell, the fire sound at the muzzle and a rocket launcher's flashes. False when the
// shot was not fired (no trooper or row, a muzzle coordinate not a number, the weapons code refused).
bool tslAnimFireWeaponEffects(Vehicle* vehicle);
// Draw callback of "trooperObject": the per-clock updates, then the body, weapon, parachute and
// skeleton (the own soldier in first person: the first-person models). 0 without an active trooper.
int tslAnimDrawTrooper(OBJECT* object);

// Corpses. A corpse from a model at rest keeps the source model's pose; lifetime -1 never
// removes it, 0 ages it out normally, else after that many ms. Null when the pool is exhausted
// or the model file cannot be read (the caller keeps its own model then).
Corpse* tslAnimCreateCorpse(OBJECT* object, tslModel* source, const char* sourcePath, const char* displayName,
                            int groundDecal, int lifetime, int material);
// From a model file at a render-frame transform (16 floats) and a world position.
Corpse* tslAnimCreateCorpseFromFile(const char* path, const double position[3], const float matrix[16], int lifetime,
                                    int material);
// Records what the corpse lies on (a ray of 1 down from its centre), or nothing.
void tslAnimFindCorpseSupport(Corpse* corpse);
inline void tslAnimPlaceCorpse(Corpse* corpse) { tslAnimFindCorpseSupport(corpse); }
// Draws the corpses in the current pass and ages them out; false when there are none.
bool tslAnimUpdateCorpses();
// Every corpse back to the pool.
void tslAnimFreeAllTroopers();
// Returns a corpse's models and resets its fields.
void tslAnimResetCorpse(Corpse* corpse);
int tslAnimCorpseCount();
// The corpse set, ordered by record address.
const std::set<Corpse*>& tslAnimCorpses();
