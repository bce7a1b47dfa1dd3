#pragma once
// The weapon a dead trooper drops: one body of the capsules its collision shapes give, started
// where the trooper held it, removed when it rests or at the latest 10 s later (leaving a static
// copy for 30 s when corpses are on). Deleted by the world when it leaves the stepped set.
#include "phys/tslphysics.h"

#include <array>
#include <vector>

struct tslAnimTrooper;
struct WeaponShapeSet;

class fpTPSWeapon : public tslPhysicsModel {
public:
    // A null set is looked up from the trooper's weapon type and row.
    fpTPSWeapon(tslAnimTrooper* trooper, const WeaponShapeSet* shapes);
    ~fpTPSWeapon() override;

    void preStep() override;
    void postStep() override;
    void onRemoved() override { delete this; }
    void adjustExpiry(int* state) override { *state = 2; }
    // False without a main body or a set, or when no capsule of the set can be built.
    bool buildWeaponShapes(const WeaponShapeSet* shapes);

    bool damp = false;
    int32_t lifetime = 10000;

private:
    // ODE's capsule against a trimesh drops every face whose plane the capsule's centre is behind:
    // a thin rifle falling faster than its radius in one step would pass through the ground.
    void keepAboveGround();
    // The same drop lets it pass a water's face unmet: the first crossing in a step is its touch.
    void meetCrossedWater();
    std::vector<std::array<double, 3>> stepStart_;
};

// Every dropped weapon still alive (the ragdoll pool's shutdown deletes them).
size_t fpTPSWeaponCount();
void fpTPSDeleteWeapons();
