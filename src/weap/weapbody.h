#pragma once
// Thrown grenades and mortar bombs as rigid bodies: they bounce and roll in the physics world
// until their fuse runs out, splash and end in water, and are damped by speed. Main thread only.
#include "phys/physbody.h"

#include <cstdint>

struct weapAmmo;
struct weapAmmoType;

// Grenades and mortar bombs with a fuse fly on a body.
bool weapIsThrownType(const weapAmmoType* type);

class ammoPhysicsBody : public physicsBody {
public:
    explicit ammoPhysicsBody(weapAmmo* ammo);
    ~ammoPhysicsBody() override;
    bool acceptContact(dContact& contact) override;
    // Called once a step after the contacts' direction filter is set.
    void onDirectionFilterSet() override;
    // Mean normal of the contacts kept this step; false without any.
    bool meanContactNormal(double out[3]) const;

    dxGeom* lastContactGeom = nullptr;
    bool splashed = false; // met the water: one splash, and no contact after it
    float restitution = 0.2f; // the bounce of every contact kept
    weapAmmo* ammo;
};

// The seeded draw of the thrown bodies: state = state x 1103515245 + 12345, scaled to -1..1.
double weapSeededUnit(uint32_t* state);
// Creates, configures and registers the body of a thrown projectile (no-op without the physics
// world or a body already made). seed: the launch clock in ms for own throws, the country for
// ghosts; two throws with the same seed get the same spin and fuse.
void weapCreateAmmoBody(weapAmmo* ammo, uint32_t seed);
// Unregisters and frees the projectile's body, if any; clears the pointer.
void weapDestroyAmmoBody(weapAmmo* ammo);
