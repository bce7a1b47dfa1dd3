#pragma once
// Test doubles for the physics tests: the meshes of phys_meshes.h and a world fixture (object
// manager + physics world, origins at 0).
#include "phys/phys.h"
#include "phys/physcollider.h"
#include "phys/physspace.h"
#include "core/world.h"

#include "phys_meshes.h"

#include <gtest/gtest.h>

namespace physfakes {

// Object manager and physics world around each test; origins at 0.
class World : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(obmainInit());
        worldSetOrigin(Vec3d{0, 0, 0});
        physSetWorldOriginXY(0, 0);
        physCreateWorld();
        ASSERT_TRUE(physIsCreated());
    }
    void TearDown() override
    {
        obmainKill(); // objects (and their colliders) go before the world, as at shutdown
        physDestroyWorld();
    }
};

} // namespace physfakes
