#pragma once
// Ragdolls of dead troopers: a pool of 26 sixteen-capsule skeletal physics models made with the
// world and reused. A death re-poses one of them at the trooper's animated pose and lets it
// fall; at rest it leaves a corpse. Entry 0 belongs to the own trooper. Main thread only.
#include "phys/tslphysics.h"

#include <string>
#include <vector>

struct tslAnimTrooper;

class fpTPSRagdoll : public tslPhysicsModel {
public:
    static constexpr int kBodyCount = 16;
    fpTPSRagdoll();

    void preStep() override;
    void postStep() override;
    bool onContact(int32_t categories, physicsObject* body) override;
    void deactivate() override;
    void follow() override;
    void dropPartner(tslPhysicsModel* model) override;

    // False when the base skeleton lacked one of the sixteen bones (nothing is jointed then).
    bool built() const { return built_; }
    void startFromTrooper(tslAnimTrooper* trooper, const double* velocity, int32_t lifetime, int32_t delay);
    void applyDeathImpulses(const double* velocity);

    int32_t ragdollStart = 0;
    int32_t country = 0;
    int32_t flagByte = -1;
    int32_t nextFallSound = 0, nextImpactSound = 0;
    std::string name;
    dxJoint* handJoint = nullptr;

private:
    bool running() const;
    bool built_ = false;
};

// Builds the pool (when the base skeleton path is set) and reads the weapon collision shapes.
void fpTPSRagdollPoolInit();
// The ragdoll now falling for the trooper, or null (no pool, or the chosen entry still busy).
fpTPSRagdoll* fpTPSStartRagdoll(tslAnimTrooper* trooper, int32_t lifetime, int32_t delay, bool withVelocity);
// Deletes every ragdoll and clears the weapon shapes (the trooper animation's shutdown).
void fpTPSRagdollPoolKill();
// The trooper animation's name for it (counted).
void fpTPSFreeRagdolls();
// The own trooper's ragdoll, null when there is none.
fpTPSRagdoll* fpTPSOwnRagdoll();
void fpTPSSetOwnRagdoll(fpTPSRagdoll* ragdoll);
const std::vector<fpTPSRagdoll*>& fpTPSRagdollPool();

// Calls of the trooper animation into the ragdolls, counted for its tests.
struct FpTpsRagdollStandIn {
    int started = 0;
    int keepPose = -1;
    int freed = 0;
};
FpTpsRagdollStandIn& fpTpsRagdollStandIn();
