// The sight readout registers, proximity particle strength, and scripts' local objects refused
// online.
#include "ml/fxprox.h"
#include "ml/mlreadout.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/world.h"
#include "net/sto.h"
#include "veh/vehscript.h"
#include "veh/vehtype.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The reference from mlReadoutGet is taken once and still shows the results of each later setter,
// so all calls work on one shared record. The tests therefore depend on the order of the calls
// within this body.
TEST(Readout, ModesAndUnits)
{
    // With the last argument true, the metric inputs are converted: 1000 becomes 1000 * 1.093613 =
    // 1093.613, 10 becomes 19.438462 and 100 becomes 328.084. Angles come in as radians and are
    // stored as degrees, so 0.125 gives 7.1619725.
    EXPECT_EQ(mlReadoutSetFull(1.0, 0.5, 1000, 10, 100, 0.25, 0.125, 7, true), 1);
    const MlReadout& r = mlReadoutGet();
    EXPECT_EQ(r.mode, ML_READOUT_FULL);
    EXPECT_NEAR(r.angleA, 57.29578, 1e-9);
    EXPECT_NEAR(r.range, 1093.613, 1e-9) << "yards";
    EXPECT_NEAR(r.speed, 19.438462, 1e-9) << "knots either way";
    EXPECT_NEAR(r.height, 328.084, 1e-9) << "feet";
    EXPECT_NEAR(r.angleG, 7.1619725, 1e-6);
    EXPECT_EQ(r.value, 7);
    // With the flag false, range and height keep their metric numbers.
    mlReadoutSetFull(0, 0, 1000, 0, 100, 0, 0, 0, false);
    EXPECT_EQ(r.range, 1000);
    EXPECT_EQ(r.height, 100);
    // The single value goes into the range field, so it replaces the 1000 left by the call above.
    // This setter returns 0 where the full one returns 1.
    EXPECT_EQ(mlReadoutSetValue(42), 0);
    EXPECT_EQ(r.mode, ML_READOUT_VALUE);
    EXPECT_EQ(r.range, 42);
    EXPECT_EQ(mlReadoutClear(), 0);
    EXPECT_EQ(r.mode, ML_READOUT_NONE);
}

// A 2 m box centred at (0, 0, 0); the eye at the origin of the camera (zero: the world origin).
class Proximity : public ::testing::Test {
protected:
    // The object system must be up before a box can be made. The frame clock starts at a fixed
    // number, so that the tests can step it by exact milliseconds.
    void SetUp() override
    {
        ASSERT_TRUE(obmainInit());
        worldSetOrigin(Vec3d{0, 0, 0});
        fxResetProximityObjects();
        gmlpFrameTime = 50000;
    }
    void TearDown() override
    {
        // The registry refers to objects, so it is emptied while the object system is still
        // running.
        fxResetProximityObjects();
        obmainKill();
    }
    OBJECT* box(const char* name, double x)
    {
        OBJECT* o = obNewWorldObject();
        std::strcpy(o->name, name);
        std::memset(o->matrix, 0, sizeof o->matrix);
        o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1;
        Vec3f r;
        // The matrix holds a render frame position, so the world place is converted first. The box
        // reaches 1 m each way from it, which puts the near face of a box at x = 26 at 25 m from
        // the eye.
        worldToRender(&r, Vec3d{x, 0, 0});
        o->matrix[12] = r.x, o->matrix[13] = r.y, o->matrix[14] = r.z;
        for (int i = 0; i < 3; ++i)
            o->boxMin[i] = -1, o->boxMax[i] = 1;
        return o;
    }
};

TEST_F(Proximity, ThePoolKnowsCloudInstancesUntilTheyAreReleased)
{
    POOL_OBJECT* cloud = obpoolRegisterModel("terrain\\cloud01", box("cloud01", 0));
    POOL_OBJECT* barn = obpoolRegisterModel("terrain\\ag\\barn", box("barn", 0));
    ASSERT_NE(cloud, nullptr);
    ASSERT_NE(barn, nullptr);
    ASSERT_EQ(cloud->modelClass, POOL_CLASS_CLOUD);
    // Nothing here registers the instance by hand: creating it from a pool entry of the cloud
    // class is enough, while the barn's instance stays out.
    OBJECT* mist = obpoolCreateInstanceAt(cloud, nullptr);
    OBJECT* shed = obpoolCreateInstanceAt(barn, nullptr);
    ASSERT_NE(mist, nullptr);
    ASSERT_NE(shed, nullptr);
    EXPECT_EQ(fxProximityObjectCount(), 1) << "the cloud's instance only";
    EXPECT_TRUE(mist->flags & 0x2000000);
    EXPECT_FALSE(shed->flags & 0x2000000);
    gmlpFrameTime += 100;
    fxUpdateProximityObjects();
    EXPECT_GT(fxProximityStrength(), 0) << "the eye inside the instance";
    // Released by any road, it leaves the registry: the next update reads no freed record.
    obDeleteTree(mist);
    EXPECT_EQ(fxProximityObjectCount(), 0);
    gmlpFrameTime += 100;
    fxUpdateProximityObjects();
    EXPECT_DOUBLE_EQ(fxProximityStrength(), 0);
    obDeleteTree(shed);
    obpoolKill();
}

// The strengths 1 inside, 0.75 at 25 m and 0 at 50 m do not lie on a straight line, which would
// give 0.5 at 25 m. They fit 1 - (25 / 50)^2 = 0.75.
TEST_F(Proximity, StrengthFallsWithDistanceAndRunsTenTimesASecond)
{
    OBJECT* inside = box("rock", 0);
    fxRegisterProximityObject(inside);
    fxRegisterProximityObject(inside);
    EXPECT_EQ(fxProximityObjectCount(), 1) << "once";
    EXPECT_TRUE(inside->flags3 & 1024) << "a name beginning with r";
    EXPECT_TRUE(inside->flags & 0x2000000);
    fxUpdateProximityObjects();
    EXPECT_DOUBLE_EQ(fxProximityStrength(), 1) << "the eye inside the box";
    // The box around the eye has to go first, or its strength of 1 would hide that of the farther
    // one.
    fxUnregisterProximityObject(inside);
    OBJECT* near = box("fog", 26); // 25 m outside on x
    fxRegisterProximityObject(near);
    EXPECT_TRUE(near->flags3 & 512);
    gmlpFrameTime += 50;
    fxUpdateProximityObjects();
    EXPECT_DOUBLE_EQ(fxProximityStrength(), 1) << "less than 100 ms: the last value stands";
    // The first update ran at 50000 and the one at 50050 was skipped without restarting the wait,
    // so 50100 is exactly 100 ms on and counts.
    gmlpFrameTime += 50;
    fxUpdateProximityObjects();
    EXPECT_DOUBLE_EQ(fxProximityStrength(), 0.75);
    fxUnregisterProximityObject(near);
    fxRegisterProximityObject(box("far", 51)); // 50 m outside
    gmlpFrameTime += 100;
    fxUpdateProximityObjects();
    EXPECT_DOUBLE_EQ(fxProximityStrength(), 0);
    // A far root with a child node around the eye: every node of the tree counts.
    fxResetProximityObjects();
    OBJECT* parent = box("house", 200);
    OBJECT* hall = box("hall", 300);
    OBJECT* room = box("room", 0);
    parent->child = hall;
    hall->parent = parent;
    hall->child = room;
    room->parent = hall;
    fxRegisterProximityObject(parent);
    gmlpFrameTime += 100;
    fxUpdateProximityObjects();
    EXPECT_DOUBLE_EQ(fxProximityStrength(), 1);
    parent->child = hall->child = nullptr;
    fxResetProximityObjects();
    OBJECT* cloud = box("cloud", 0);
    fxRegisterProximityObject(cloud);
    // The eye is inside this box, so without the flag the strength would be 1.
    cloud->flags |= 0x400; // overcast weather only
    gmlpFrameTime += 100;
    fxUpdateProximityObjects();
    EXPECT_DOUBLE_EQ(fxProximityStrength(), 0) << "clear weather";
}

TEST(ScriptedObjects, RefusedOnline)
{
    VehicleType type{};
    std::strcpy(type.Id, "ukv1");
    rnmainOnline = 1;
    EXPECT_EQ(vehmainAddSTO(&type, 0, 0, 0, 0, false, "x"), 0u);
    rnmainOnline = 0;
    const uint32_t id = vehmainAddSTO(&type, 0, 0, 0, 0, false, "x");
    ASSERT_NE(id, 0u);
    // The object is made offline so that there is a valid id to refuse. The refused removal must
    // leave it in place, because the same id is removed with success once offline again.
    rnmainOnline = 1;
    EXPECT_FALSE(vehmainRemoveSTO(id));
    rnmainOnline = 0;
    EXPECT_TRUE(vehmainRemoveSTO(id));
    stoRemoveAll();
}

} // namespace
