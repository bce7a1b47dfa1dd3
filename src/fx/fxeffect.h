#pragma once
// Effect groups: running instances of the named effect definitions, each a set of emitters
// sharing one placement and one life, started by name at a place or anchored to a world object,
// building, projectile or vehicle, or moving by themselves. Groups and emitters are pooled (4096
// of each made at start-up); finished groups go back to the pool one frame late, in a batch, so
// that none is freed while the update walks the active set. Main thread only.
#include "core/vec.h"
#include "fx/particle.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct OBJECT;
struct Vehicle;
struct weapAmmo;
struct trnObjectEntry;
struct tslAnimTrooper;
struct EmitterDef;
struct ParticleDef;
class ParticleMgr;

constexpr int FX_GROUP_POOL = 4096;
constexpr int FX_EMITTER_POOL = 4096;
// Releases of one emitter in one step, at most.
constexpr int FX_MAX_RELEASES = 128;

// TransformEffect::flags bits.
enum : uint32_t {
    FXG_RELEASE_WHEN_DONE = 0x1,
    FXG_SELF_MOVING = 0x4,
};

// One particle definition bound to its group's placement: decides each frame how many particles
// to release, where, and along which vector.
class EffectEmitter {
public:
    int32_t lifetime = -1; // ms after the start; -1 endless
    int32_t lastEmitTime = 0;
    int32_t lastStepTime = 0; // stamped by the group after each step
    uint32_t particleFlags = 0;
    uint32_t emitterFlags = 0;  // EMITTER_ bits of the emitter definition
    uint32_t particleFlags2 = 0; // PEMIT_ bits of the particle definition
    Vec3d position = {};
    Vec3d previousPosition = {};
    Vec3d lastEmitPosition = {};
    float gravityCopy = 0, dragCopy = 0;
    float separation = 0.1f;
    float fountainRate = 0; // particles per second
    Vec3f emissionVector = {};
    ParticleMgr* particleMgr = nullptr; // none: the emitter does nothing
    std::string particleName;
    int32_t animFrame = -1;
    int32_t startTime = 0;
    bool restart = true;
    bool on = false;
    ParticleRef animParticle;
    ParticleDef* definition = nullptr; // possibly a private copy (copyMark), given back on release

    // Flags, rate and lifetime of an emitter definition; unbound, off, restart pending.
    void initFromDef(const EmitterDef* def);
    // Binds a particle definition; lifetime 0 takes the definition's. False for a null definition.
    bool bind(ParticleDef* def, const Vec3d& vector, int32_t lifetime);
    // Switches to another definition (a private copy), keeping a non-zero lifetime.
    void rebind(ParticleDef* def);
    // One frame at the group matrix (world frame; translation row 3, direction axis row 1).
    void step(const double matrix[16]);
    // The state of a constructed or released emitter.
    void clear();
};

// One running named effect.
struct TransformEffect {
    TransformEffect();
    virtual ~TransformEffect() = default;
    TransformEffect(const TransformEffect&) = delete;
    TransformEffect& operator=(const TransformEffect&) = delete;

    Vec3f velocity = {}; // self-moving groups, world units per second
    float gravity = 0;   // added to the z velocity per second
    float drag = 0;      // exponential speed decay per second
    int32_t updateStamp = 0; // clock of the last update plus 1
    int32_t createdAt = 0;
    int32_t anchorState = 0; // building state for which a building-anchored group runs
    std::string label = "noname";
    std::string definitionName = "noname";
    double matrix[16]; // world frame; identity when first made, else the last user's placement
    std::vector<EffectEmitter*> emitters;
    std::vector<ParticleRef> ownedParticles; // marked dead when the group is freed
    OBJECT* anchorObject = nullptr;
    weapAmmo* anchorAmmo = nullptr;
    trnObjectEntry* anchorBuilding = nullptr;
    Vehicle* anchorVehicle = nullptr;
    bool enabled = false;
    bool releaseRequested = false;
    void (*frameHook)(TransformEffect* group) = nullptr;
    uint32_t flags = 0; // FXG_ bits
    int32_t lastAnchorState = -1;
    const int32_t* control = nullptr; // switches the emitters; null: none
    int32_t controlMatch = 0; // 0: run while non-zero; else only while equal

    // The per-frame step; the particle update calls it for every active group.
    void update();
    // Remembers the anchor vehicle and who holds its record now: a record reused by another
    // vehicle ends the group instead of driving it with the newcomer's controls.
    void setAnchorVehicle(Vehicle* vehicle);

private:
    friend TransformEffect* fxAllocEffect();
    void reset();
    bool anchorGone() const;
    void applyControls();
    void followAnchor();
    uint64_t m_vehicleIdentity = 0;
};

// A new enabled group of the named effect; null when no definition has the name or no emitter
// could be made. For a standalone definition the vector is the direction of travel and the object
// is ignored; otherwise it is the emission vector and the group follows the object (if any).
// lifetime: 0 keeps each emitter's own, -1 endless.
TransformEffect* fxSpawnEffect(const char* name, const Vec3f& vector, int32_t lifetime, OBJECT* object);
TransformEffect* fxSpawnStandaloneEffect(const char* name, const Vec3f& direction, int32_t lifetime);
// Fills a group taken from the pool; true when at least one emitter was made (it is then active).
bool fxInitEffect(TransformEffect* group, const char* name, const Vec3f& vector, int32_t lifetime, OBJECT* object);
// A reset group: the last one freed, or a new one.
TransformEffect* fxAllocEffect();
// Releases the group's emitters, kills its owned particles and pools it.
void fxFreeEffect(TransformEffect* group);
// 1 starts or restarts every emitter from the clock, 0 stops them.
void fxSetEffectState(TransformEffect* group, int state);
// Placement: a world-frame matrix, or a render-frame one (row vectors, z negated, origin-relative).
void fxSetEffectPosition(TransformEffect* group, const double matrix[16]);
void fxSetEffectPosition(TransformEffect* group, const float renderMatrix[16]);
// Sets bits of TransformEffect::flags.
void fxSetEffectFlags(TransformEffect* group, uint32_t bits);
// Asks the group to finish at its next update (an owner going away).
void fxFinishEffect(TransformEffect* group);
void fxAttachEffectToAmmo(TransformEffect* group, weapAmmo* ammo);
// The named group along the projectile's velocity, anchored to it and switched on; null on failure.
TransformEffect* fxSpawnAmmoEffect(weapAmmo* ammo, const char* name);
// rand() / 32767 x (high - low) + low.
float fxRandomRange(float low, float high);
// The vector scaled to unit length with the fast inverse square root; a zero vector stays zero.
void fxNormalizeFast(Vec3f* v);

// The emitter pool.
EffectEmitter* fxTakeEmitter();
void fxReleaseEmitter(EffectEmitter* emitter);
void fxCreateEmitterPool();
void fxDestroyEmitterPool();

// Start-up (definitions, emitter pool, manager, group pool), the frame step (manager, finished
// groups pooled, active groups updated) and shutdown ("[KillFxSystem]").
void fxInitParticles();
void fxUpdateParticles();
void KillFxSystem();

// What tests and the benchmark look at: set sizes and the free list.
size_t fxActiveGroupCount();
size_t fxFinishedGroupCount();
size_t fxFreeGroupCount();
size_t fxFreeEmitterCount();
bool fxGroupIsActive(const TransformEffect* group);
const std::set<TransformEffect*>& fxActiveGroups();


// Long-lived effects of an owner, switched by the control values its simulation writes.
// A vehicle's: the effect nodes and controls of its visual damage (see fxvehicle.h).
void fxCreateVehicleEffects(Vehicle* vehicle);
// A building's: damage smoke on "d_smoke" nodes and the "i_smoke" nodes' own effects.
void fxCreateBuildingEffects(trnObjectEntry* building);
// A trooper's swimming wake on its root node, running while *posture is 4 (swimming).
void fxCreateTrooperEffects(const int32_t* posture, OBJECT* root);
// The trooper model's wake (its posture record); nothing without a model.
void fxStartTrooperWaterTrail(tslAnimTrooper* trooper, OBJECT* object);
// Frame hook of tread dust: paused while it rains or snows, restarted afterwards.
void fxPauseDustInPrecipitation(TransformEffect* group);
