// Line colliders on hand-built terrain objects: resting, pushing out, crashing, water, friction.
#include "ml/mlcollide.h"

#include "app/gmlp.h"
#include "core/world.h"
#include "hud/perscrew.h"
#include "ml/mldata.h"
#include "ml/mlground.h"
#include "ml/mlmodel.h"
#include "net/netjournal.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "world/ob.h"
#include "world/obwld.h"
#include "world/trncd.h"
#include "world/trnent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

OBJECT* slab(const char* name, const char* texture, double top, float half)
{
    OBJECT* o = obCreateMeshObject(name, 8, 12);
    o->flags = OBJECT_VISIBLE;
    for (int i = 0; i < 8; ++i) {
        o->baseVertices[i].pos[0] = (i & 1) ? half : -half;
        o->baseVertices[i].pos[1] = (i & 2) ? half : -half;
        o->baseVertices[i].pos[2] = (i & 4) ? 1 : -1;
    }
    const uint16_t f[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                            2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    std::memcpy(o->indices, f, sizeof f);
    o->textureName = texture;
    obComputeBounds(o);
    std::memset(o->matrix, 0, sizeof o->matrix);
    o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1;
    Vec3f r;
    worldToRender(&r, Vec3d{0, 0, top - 1});
    o->matrix[12] = r.x, o->matrix[13] = r.y, o->matrix[14] = r.z;
    return o;
}

// A box of half-sizes h centred at (x, y, z).
OBJECT* box(const char* name, double x, double y, double z, const float h[3])
{
    OBJECT* o = slab(name, "grass.dds", 0, 1);
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            o->baseVertices[i].pos[k] = (i >> k) & 1 ? h[k] : -h[k];
    obComputeBounds(o);
    Vec3f r;
    worldToRender(&r, Vec3d{x, y, z});
    o->matrix[12] = r.x, o->matrix[13] = r.y, o->matrix[14] = r.z;
    return o;
}

class LineColliders : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(obmainInit());
        trncdInit();
        netJournalClear();
        worldSetOrigin(Vec3d{0, 0, 0});
        gmlpFrameTime = 20000;
        const char* rows = "default,0,0,1,0.5,1\nwater,0,0,1,1,199\n";
        mlParseGroundData(rows, uint32_t(std::strlen(rows)));
        d_ = new VehicleModelData{};
        mlInitModelData(d_);
        type_.Type = VEH_TYPE_GROUND;
        vehicle_.type = &type_;
        vehicle_.modelData = d_;
        vehicle_.objectData = &od_;
        d_->vehicle = &vehicle_;
        d_->totalMass = 1000;
        d_->inertia[0] = d_->inertia[1] = d_->inertia[2] = 500;
        root_ = obNewWorldObject();
        od_.root = root_;
        collider_ = obNewWorldObject();
        collider_->parent = root_;
        root_->child = collider_;
        collider_->flags = OBJECT_VISIBLE | OBJECT_DOF;
        collider_->dof = new DOF_NODE{};
        params_.xAxisPoint[0] = 1; // one metre long
        collider_->dof->params = &params_;
        collider_->dof->kindId = 139;
        at(0, 0, 0.5);
    }
    void TearDown() override
    {
        vehicle_.objectData = nullptr;
        vehicle_.modelData = nullptr;
        od_.root = nullptr;
        mlFreeModelData(d_);
        trncdKill();
        obmainKill();
        mlClearGroundData();
    }
    // The model at height z with the collider at its origin pointing straight down.
    void at(double x, double y, double z)
    {
        d_->modelPosition[0] = x, d_->modelPosition[1] = y, d_->modelPosition[2] = z;
        for (OBJECT* o : {root_, collider_}) {
            std::memset(o->matrix, 0, sizeof o->matrix);
            o->matrix[15] = 1;
            Vec3f r;
            worldToRender(&r, Vec3d{x, y, z});
            o->matrix[12] = r.x, o->matrix[13] = r.y, o->matrix[14] = r.z;
        }
        root_->matrix[0] = root_->matrix[5] = root_->matrix[10] = 1;
        // The collider's x axis is down (render +z); y and z complete the frame.
        collider_->matrix[2] = 1;
        collider_->matrix[5] = 1;
        collider_->matrix[8] = -1;
    }
    void ground(OBJECT* o)
    {
        trnObjectEntry* e = trncdAddTerrainObject(o, 0, 0, int(entries_.size() + 1), 0);
        trncdUpdateBounds(e);
        d_->candidateObjects[d_->candidateCount] = e;
        d_->candidateNodes[d_->candidateCount] = o;
        ++d_->candidateCount;
        entries_.push_back(e);
    }
    void pass0(double force[3], double contact[3])
    {
        const double zero[3] = {0, 0, 0};
        mlCheckSpecificObjectForLineCollision1(d_, collider_, force, contact, zero, zero, &v_, 0, 0.02);
    }

    VehicleType type_{};
    Vehicle vehicle_{};
    VehicleObjectData od_;
    VehicleModelData* d_ = nullptr;
    OBJECT *root_ = nullptr, *collider_ = nullptr;
    DOF_PARAMS params_{};
    LineColliderValues v_{};
    std::vector<trnObjectEntry*> entries_;
};

TEST_F(LineColliders, APenetratingColliderIsPushedOutAndARestingOneIsNot)
{
    ground(slab("field", "grass.dds", 0, 50));
    double f[3], c[3];
    pass0(f, c);
    EXPECT_GT(f[2], 0) << "half a metre in: pushed up";
    EXPECT_NEAR(f[0], 0, 1e-6);
    EXPECT_NEAR(v_.penetration, 0.5, 1e-3);
    EXPECT_FLOAT_EQ(v_.slidingFriction, 0.5f) << "from the surface's row";
    EXPECT_NEAR(c[2], 0, 1e-5) << "the contact point: the collider's start in the model";
    const double deep = f[2];
    at(0, 0, 0.2);
    v_ = {};
    pass0(f, c);
    EXPECT_GT(f[2], deep) << "deeper pushes harder";
    // Resting exactly on the surface without motion: nothing.
    at(0, 0, 1.0);
    v_ = {};
    pass0(f, c);
    EXPECT_NEAR(f[2], 0, 1e-6);
    // Clear of the ground: nothing either.
    at(0, 0, 3);
    v_ = {};
    pass0(f, c);
    EXPECT_EQ(f[2], 0);
    EXPECT_EQ(v_.penetration, 0);
}

// A collider node of a loaded model is a DOF whose placed matrix is its parent's: its own frame
// (origin at the collider's start, x axis along it) says where it lies and which way it points.
TEST_F(LineColliders, AColliderLiesAlongItsOwnFrameNotItsParents)
{
    ground(slab("field", "grass.dds", 0, 50));
    std::memcpy(collider_->matrix, root_->matrix, sizeof collider_->matrix);
    // x along the model's down (render +z), starting 1.5 m right, 2 m ahead and 0.2 m above its
    // parent's origin (render z negated).
    const float frame[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1.5f, 2.0f, -0.2f, 1};
    std::memcpy(collider_->dof->fromLocal, frame, sizeof frame);
    double f[3], c[3];
    pass0(f, c);
    EXPECT_NEAR(v_.penetration, 0.3, 1e-3) << "from 0.7 m up, a metre down: 0.3 m in the ground";
    EXPECT_GT(f[2], 0);
    EXPECT_NEAR(f[0], 0, 1e-6) << "pushed straight up, along its own line";
    EXPECT_NEAR(c[0], 1.5, 1e-5) << "the contact point: the collider's own start";
    EXPECT_NEAR(c[1], 2.0, 1e-5);
    EXPECT_NEAR(c[2], 0.2, 1e-5);
}

TEST_F(LineColliders, AFastHitCrashesEvenADestroyedVehicle)
{
    ground(slab("field", "grass.dds", 0, 50));
    double f[3], c[3];
    d_->worldState.velocity[2] = -29;
    pass0(f, c);
    EXPECT_EQ(d_->crashed, 0) << "29 m/s";
    d_->destroyed = 1;
    d_->worldState.velocity[2] = -31;
    v_ = {};
    ::testing::internal::CaptureStderr();
    pass0(f, c);
    const std::string struck = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(d_->crashed, 1) << "31 m/s, already destroyed";
    EXPECT_NE(struck.find("Vehicle struck the ground"), std::string::npos);
    // The log says so once, however many ticks the hit goes on.
    v_ = {};
    ::testing::internal::CaptureStderr();
    pass0(f, c);
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("Vehicle struck the ground"), std::string::npos);
    EXPECT_EQ(d_->crewKilled, 1);
    EXPECT_TRUE(std::isfinite(f[2]));
}

TEST_F(LineColliders, WaterCarriesAircraftAndBoatsButNotTanks)
{
    ground(slab("lake", "water.dds", 0, 50));
    ground(slab("bed", "sand.dds", -2, 50));
    params_.xAxisPoint[0] = 3; // three metres down from 0.5 m: water at 0, the bed at -2
    double f[3], c[3];
    struct Row {
        int type;
        bool pushed;
        double depth;
    };
    for (const Row& r : {Row{VEH_TYPE_AIR, true, 2.5}, Row{VEH_TYPE_GROUND, false, 2.5}, Row{VEH_TYPE_SEA, true, 0.5}}) {
        type_.Type = r.type;
        v_ = {};
        pass0(f, c);
        EXPECT_EQ(f[2] > 0, r.pushed) << "type " << r.type;
        EXPECT_NEAR(v_.penetration, r.depth, 1e-3) << "type " << r.type;
    }
    // Pass 1 of a land vehicle on water adds nothing to the record.
    type_.Type = VEH_TYPE_GROUND;
    od_.lineColliderCount = 1;
    VehicleColliderPoint point{};
    point.node = collider_;
    od_.lineColliderPoints = &point;
    double A[3] = {0, 0, 0}, B[3] = {0, 0, 0};
    mlCheckObjectCollisions(d_, 0, A, B, 0, 0.02);
    EXPECT_FLOAT_EQ(d_->fm.mount.colliders[0].rollingFactor, 199.0f);
    d_->force[0] = d_->force[1] = d_->force[2] = 0;
    mlCheckObjectCollisions(d_, 0, A, B, 1, 0.02);
    EXPECT_EQ(d_->force[2], 0);
    EXPECT_EQ(mlCheckObjectCollisions(d_, 5, A, B, 1, 0.02), 0) << "no such collider";
    od_.lineColliderPoints = nullptr;
    od_.lineColliderCount = 0;
}

TEST_F(LineColliders, AColliderAtTheCentreOfGravityUsesTheLinearTerm)
{
    ground(slab("field", "grass.dds", 0, 50));
    d_->inertia[0] = d_->inertia[1] = d_->inertia[2] = 0; // k = 0
    double f[3], c[3];
    d_->worldState.velocity[2] = -3;
    pass0(f, c);
    for (double x : f)
        EXPECT_TRUE(std::isfinite(x));
    EXPECT_GT(f[2], 0);
}

// A collider pointing forward into a wall is pushed back along the wall's normal, not up.
TEST_F(LineColliders, AWallPushesAlongItsNormal)
{
    const float h[3] = {5, 1, 5};
    ground(box("wall", 0, 1.5, 0.5, h)); // its near face at y = 0.5
    // The collider's axis: forward (render y).
    collider_->matrix[0] = 0, collider_->matrix[1] = 1, collider_->matrix[2] = 0;
    collider_->matrix[4] = 1, collider_->matrix[5] = 0;
    double f[3], c[3];
    pass0(f, c);
    EXPECT_LT(f[1], 0) << "pushed back from the wall";
    EXPECT_NEAR(f[2], 0, 1e-6 * std::fabs(f[1]));
    EXPECT_NEAR(v_.hitNormal[1], -1, 1e-6);
    EXPECT_NEAR(v_.penetration, 0.5, 1e-3);
}

// The model's colliders all in one pass: each one's force into B, at the tick's length.
TEST_F(LineColliders, EveryColliderOfTheModelInAPass)
{
    ground(slab("field", "grass.dds", 0, 50));
    VehicleColliderPoint point{};
    point.node = collider_;
    od_.lineColliderPoints = &point;
    od_.lineColliderCount = 1;
    d_->worldState.velocity[2] = -2;
    double A[3] = {0, 0, 0}, B[3] = {0, 0, 0}, alone[3] = {0, 0, 0};
    mlCheckObjectCollisions(d_, 0, A, alone, 0, 0.02);
    d_->fm.mount.colliders[0] = {};
    mlCheckLineColliders(d_, A, B, 0);
    EXPECT_GT(B[2], 0);
    EXPECT_DOUBLE_EQ(B[2], alone[2]);
    EXPECT_NEAR(d_->fm.mount.colliders[0].contactPoint[2], 0, 1e-5);
    od_.lineColliderPoints = nullptr;
    od_.lineColliderCount = 0;
}

// Friction: static below 0.2 m/s blended with sliding, none without tangential motion.
TEST_F(LineColliders, FrictionBlendsStaticAndSliding)
{
    const double A[3] = {0, 0, 130}, B[3] = {0, 0, 100};
    struct Row {
        double speed;
        double x;
    };
    for (const Row& r : {Row{0.0, 0.0}, Row{0.1, -25.0}, Row{1.0, -50.0}, Row{-1.0, -50.0}}) {
        v_ = {};
        v_.contactForce[2] = 100;
        v_.slidingFriction = 0.5f;
        v_.contactVelocity[0] = float(r.speed);
        v_.contactVelocity[2] = -3; // along the contact force: not tangential
        double f[3], c[3];
        mlCheckSpecificObjectForLineCollision1(d_, collider_, f, c, A, B, &v_, 1, 0.02);
        // The sliding force opposes the motion, full beyond 0.2 m/s.
        EXPECT_NEAR(f[0], r.speed < 0 ? -r.x : r.x, 1e-4) << r.speed;
        EXPECT_NEAR(f[2], 100, 1e-4) << r.speed;
        EXPECT_NEAR(v_.forceShare[2], 30, 1e-9);
    }
}

} // namespace
