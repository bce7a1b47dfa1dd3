// Rigid bodies, physics models and colliding bodies: placement by reference point, forces,
// models in the stepped set, damping, mass, capsule fit, the sweep test and resting bodies.
#include "phys/physbody.h"
#include "phys/phys_local.h"

#include "../../../tests/fakes/phys_fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using physfakes::World;

// It adds nothing to physicsBodyBase, so the tests that use it exercise placement, rotation and
// force gathering without the contacts, damping and sweep of physicsBody.
struct Plain : physicsBodyBase {};

// The mass centre lies at the reference point plus the rotated centreOffset. Half a turn about x
// takes the offset (0, 0, 1) to (0, 0, -1), so placing the reference point at 0 puts the ODE body
// at z = -1. getPosition takes the turned offset off again and returns 0.
TEST_F(World, CentreOffsetTurnsWithTheBody)
{
    Plain b;
    b.centreOffset[2] = 1;
    const double q[4] = {1, 0, 0, 0}; // 180 degrees about x
    // The rotation goes in before the position, because setPosition needs the current rotation to
    // work out where the centre lands.
    b.setRotationQuat(q);
    const double zero[3] = {0, 0, 0};
    b.setPosition(zero, false);
    const dReal* c = dBodyGetPosition(b.body());
    EXPECT_NEAR(c[0], 0, 1e-12);
    EXPECT_NEAR(c[2], -1, 1e-12);
    EXPECT_NEAR(b.cachedPosition[2], -1, 1e-12);
    const double* p = b.getPosition(false);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(p[i], 0, 1e-12);
}

// A world position is the physics position plus the movable origin. With the origin at (12800,
// -6400) the point (12803, 7, 2) must come back within 1e-9, which leaves room for double rounding
// at the far origin of -5e5 but none for a detour through float.
TEST_F(World, WorldFramePlacementRoundTripsForAnyOrigin)
{
    for (double ox : {0.0, 12800.0, -5e5}) {
        physSetWorldOriginXY(ox, -ox / 2);
        Plain b;
        b.centreOffset[0] = 0.5;
        const double p[3] = {ox + 3, 7, 2};
        b.setPosition(p, true);
        const double* back = b.getPosition(true);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(back[i], p[i], 1e-9);
        double w[3], c[3];
        b.getWorldPosition(w);
        b.getCentreWorld(c);
        EXPECT_NEAR(w[0], p[0], 1e-9);
        // Without any rotation the centre is simply 0.5 m along x from the reference point,
        // whatever the origin.
        EXPECT_NEAR(c[0], p[0] + 0.5, 1e-9);
        double m[16];
        b.getTransform(m, true);
        EXPECT_NEAR(m[12], p[0], 1e-9);
        EXPECT_DOUBLE_EQ(m[15], 1);
    }
    // The origin is global and outlives the bodies. The checks above are all EXPECTs, which do not
    // leave the test on failure, so this reset is reached even then.
    physSetWorldOriginXY(0, 0);
}

TEST_F(World, RotationMatrixRoundTrip)
{
    Plain b;
    // A quarter turn about z, with the x axis going to (0, 1, 0) and y to (-1, 0, 0). Elements 12
    // to 14 hold a translation that setRotationMatrix has to ignore.
    const double m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    b.setRotationMatrix(m);
    float out[16];
    b.getRotationMatrix(out);
    for (int i = 0; i < 12; i++)
        EXPECT_NEAR(out[i], m[i], 1e-6) << i;
    EXPECT_FLOAT_EQ(out[12], 0); // no translation comes back
    EXPECT_FLOAT_EQ(out[15], 1);
    float angles[3];
    b.getAngles(angles);
    EXPECT_TRUE(std::isfinite(angles[0]) && std::isfinite(angles[1]) && std::isfinite(angles[2]));
}

TEST_F(World, ForcesAccumulateAndApplyOnce)
{
    Plain b;
    const double f[3] = {1, 2, 3}, t[3] = {0, 0, 4};
    b.addForce(f);
    b.addForce(f);
    b.addTorque(t);
    // preStep hands the gathered sums to ODE and zeroes the body's own accumulators, so the same
    // push cannot count again in the next step. No world step runs here, as that would clear ODE's
    // force and torque before they could be read.
    b.preStep();
    const dReal* bf = dBodyGetForce(b.body());
    EXPECT_DOUBLE_EQ(bf[0], 2);
    EXPECT_DOUBLE_EQ(bf[2], 6);
    EXPECT_DOUBLE_EQ(dBodyGetTorque(b.body())[2], 4);
    EXPECT_EQ(b.force[0], 0);
    EXPECT_EQ(b.torque[2], 0);
    b.setDisabled(true);
    EXPECT_FALSE(dBodyIsEnabled(b.body()));
    EXPECT_EQ(b.disabled, 1);
    b.setDisabled(false);
    EXPECT_TRUE(dBodyIsEnabled(b.body()));
}

// Counts the calls it gets, which shows how many steps a model passed on to its members.
struct Counting : physicsObject {
    int pre = 0, post = 0;
    void preStep() override { pre++; }
    void postStep() override { post++; }
};

struct Model : physicsModel {
    int removed = 0;
    bool leave = false;
    void postStep() override
    {
        // The base call comes first so that the members get their postStep for this step before
        // the model leaves the stepped set.
        physicsModel::postStep();
        if (leave)
            deactivate();
    }
    void onRemoved() override { removed++; }
};

// Only the model is in the stepped set; its members are reached through it and must not be
// registered themselves, or they would be stepped twice. The counts fit a step of 12.5 ms: time 26
// gives two steps, and time 52 would give four, but the model leaves at the end of the third.
TEST_F(World, ModelStepsItsMembersAndLeavesAfterTheStep)
{
    Model m;
    Counting a, b;
    m.members().insert(&a);
    m.members().insert(&b);
    m.activate();
    EXPECT_TRUE(m.isActive());
    EXPECT_TRUE(physIsRegistered(&m));
    EXPECT_FALSE(physIsRegistered(&a));
    physStepWorld(26);
    EXPECT_EQ(a.pre, 2);
    EXPECT_EQ(b.post, 2);
    m.leave = true;
    physStepWorld(52);
    EXPECT_EQ(a.post, 3); // the step in which it left still ran in full
    // The callback comes once for a removal, also when the model asks for it from inside its own
    // postStep.
    EXPECT_EQ(m.removed, 1);
    EXPECT_FALSE(physIsRegistered(&m));
    EXPECT_FALSE(m.isActive());
    m.markExpired();
    EXPECT_TRUE(m.expired());
    EXPECT_FALSE(m.reservedQuery());
}

TEST_F(World, EmptyModelStepsWithoutEffect)
{
    Model m;
    m.activate();
    physStepWorld(101);
    // Time 101 holds eight steps of 12.5 ms; the world keeps counting steps even if no member has
    // anything to do.
    EXPECT_EQ(physGetStepCount(), 8);
    // The model is a local object, so it is taken out of the stepped set before it goes out of
    // scope.
    physUnregisterObject(&m, true);
}

// ---------------------------------------------------------------- damping

struct DampRow {
    double normalZ;  // normal sum (0, 0, z); 0: in the air
    int contacts;
    double speed;    // along x
    double spin;     // about y
    double forceK;   // expected force = -forceK * v
    double torqueK;  // expected torque = -torqueK * w
};

class Damping : public World, public ::testing::WithParamInterface<DampRow> {};

// dampen adds to the body's force and torque accumulators and not to ODE's, so the result can be
// read straight from the body. For the first row, speed 2 and spin 1 give a force of -0.3 * 2 =
// -0.6 and a torque of -0.025.
TEST_P(Damping, ForceAndTorqueOfOnePostStep)
{
    const DampRow& r = GetParam();
    physicsBody b(PHYS_CAT_DEBRIS, 0);
    const double v[3] = {r.speed, 0, 0}, w[3] = {0, r.spin, 0};
    b.setLinearVel(v);
    b.setAngularVel(w);
    b.normalSum[2] = r.normalZ;
    // Completes the normal to unit length, so that normalZ is the cosine of the slope. The max
    // keeps a rounding error from putting a negative number under the root, which would give NaN.
    // In the air the whole sum stays zero.
    b.normalSum[0] = r.normalZ == 0 ? 0 : std::sqrt(std::max(0.0, 1 - r.normalZ * r.normalZ));
    b.contactCount = r.contacts;
    b.dampen();
    EXPECT_NEAR(b.force[0], -r.forceK * r.speed, 1e-6);
    // The torque is reckoned from the capped spin: for the last row 0.025 * 31.416, about 0.785,
    // and not 0.025 * 50.
    EXPECT_NEAR(b.torque[1], -r.torqueK * std::min(r.spin, 31.41592788696289), 1e-6);
}

// Both factors grow with the number of contacts. The rolling factor also fades in a straight line
// with the slope: 0.025 on level ground, half of it at 12.5 degrees, nothing from 25 degrees on.
// The linear factor of 0.3 per contact does not depend on the slope.
INSTANTIATE_TEST_SUITE_P(
    Rows, Damping,
    ::testing::Values(DampRow{1, 1, 2, 1, 0.3, 0.025},     // level ground, rolling
                      DampRow{0, 0, 2, 1, 0.1, 0},         // in the air: drag only
                      DampRow{1, 2, 2, 1, 0.6, 0.05},      // two contacts
                      DampRow{1, 1, 0.5, 1, 0.3, 0},       // slower than 1 m/s: no rolling resistance
                      DampRow{std::cos(30 * M_PI / 180), 1, 2, 1, 0.3, 0}, // steeper than 25 degrees
                      DampRow{std::cos(12.5 * M_PI / 180), 1, 2, 1, 0.3, 0.0125},
                      DampRow{1, 1, 2, 50, 0.3, 0.025}),   // spin capped at 10 pi first
    [](const ::testing::TestParamInfo<DampRow>& i) { return "row" + std::to_string(i.index); });

TEST_F(World, SpinAboveTenPiIsCapped)
{
    physicsBody b(PHYS_CAT_DEBRIS, 0);
    const double w[3] = {0, 0, 100};
    b.setAngularVel(w);
    b.dampen();
    // The cap changes the velocity in ODE itself, not just the torque. The limit lies about 1.4e-6
    // above the exact 10 pi, and the tolerance here is tight enough to tell the two apart.
    EXPECT_NEAR(dBodyGetAngularVel(b.body())[2], 31.41592788696289, 1e-9);
}

// ---------------------------------------------------------------- mass and capsules

TEST_F(World, MassFromInertiaChainOrSphere)
{
    physicsBody b(PHYS_CAT_DEBRIS, 0);
    const double centre[3] = {0.0005, 0.2, 0};
    // With neither inertia nor a part the body becomes a sphere about its reference point, and the
    // given centre is not used.
    b.setMass(5, centre, 0, 0, 0, 0, 0, 0, nullptr);
    dMass m;
    dBodyGetMass(b.body(), &m);
    EXPECT_NEAR(m.mass, 5, 1e-12);
    EXPECT_NEAR(m.I[0], 0.4 * 5, 1e-9); // solid sphere of radius 1: 2/5 m r^2
    EXPECT_EQ(b.centreOffset[1], 0);

    // Given inertia values win over the sphere, and now the centre counts too. Components of it
    // under 0.001 are dropped to zero, so x = 0.0005 vanishes while y = 0.2 stays.
    b.setMass(10, centre, 2, 3, 4, 0, 0, 0, nullptr);
    dBodyGetMass(b.body(), &m);
    EXPECT_NEAR(m.mass, 10, 1e-12);
    EXPECT_NEAR(m.I[0] * 1, 20, 1e-9); // parameters for mass 1, scaled to 10
    EXPECT_EQ(b.centreOffset[0], 0);   // below 0.001
    EXPECT_DOUBLE_EQ(b.centreOffset[1], 0.2);

    const double lo[3] = {-1, -0.5, 1}, hi[3] = {1, 0.5, 3};
    OBJECT* part = physfakes::makeBox("part", lo, hi);
    // Without inertia values but with a part, mass and centre both come from the part's mesh. The
    // box spans z 1 to 3, hence the offset of 2, and its moment about x is 6 / 12 * (1 + 4) = 2.5.
    // The centre argument plays no role.
    b.setMass(6, centre, 0, 0, 0, 0, 0, 0, part);
    dBodyGetMass(b.body(), &m);
    EXPECT_NEAR(m.I[0], 6.0 / 12 * (1 + 4), 1e-5); // box 2 x 1 x 2
    EXPECT_NEAR(b.centreOffset[2], 2, 1e-6);     // render z -3..-1 turned back up

    b.setMass(1, centre, -1, 0, 0, 0, 0, 0, nullptr); // not a valid inertia: a sphere instead
    dBodyGetMass(b.body(), &m);
    EXPECT_TRUE(dMassCheck(&m));
}

struct CapsuleRow {
    double sx, sy, sz;
    float scale;
    double radius, length;
};

class CapsuleFit : public World, public ::testing::WithParamInterface<CapsuleRow> {};

// The radius is the mean of the half widths in x and y, and the length is the height less both
// round caps, since ODE counts a capsule's length without them. A shell 0.4 x 0.2 x 0.5 gives
// radius (0.2 + 0.1) / 2 = 0.15 and length 0.5 - 0.3 = 0.2.
TEST_P(CapsuleFit, RadiusAndLengthFromBounds)
{
    const CapsuleRow& r = GetParam();
    const double lo[3] = {-r.sx / 2, -r.sy / 2, 0}, hi[3] = {r.sx / 2, r.sy / 2, r.sz};
    OBJECT* shell = physfakes::makeBox("shell", lo, hi);
    physicsBody b(PHYS_CAT_AMMO, 0x8FFA);
    b.addCapsuleFromObjects(shell, r.scale);
    ASSERT_EQ(b.collider()->geoms.size(), 1u);
    dGeomID cap = b.collider()->geoms[0].geom;
    dReal rad, len;
    dGeomCapsuleGetParams(cap, &rad, &len);
    EXPECT_NEAR(rad, r.radius, 1e-6);
    EXPECT_NEAR(len, r.length, 1e-6);
    EXPECT_EQ(dGeomGetBody(cap), b.body());
    EXPECT_EQ(b.query()->ownGeoms().size(), 1u);
    // The capsule is centred on the middle of the shell's height, not on the body's reference
    // point, which sits at the shell's foot here.
    EXPECT_NEAR(dGeomGetOffsetPosition(cap)[2], r.sz * r.scale / 2, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Rows, CapsuleFit,
                         ::testing::Values(CapsuleRow{0.2, 0.2, 0.5, 1, 0.1, 0.3},
                                           CapsuleRow{0.2, 0.2, 0.25, 1, 0.1, 0.01},
                                           CapsuleRow{0.2, 0.2, 0.5, 2.5, 0.25, 0.75},
                                           CapsuleRow{0.4, 0.2, 0.5, 1, 0.15, 0.2}),
                         [](const ::testing::TestParamInfo<CapsuleRow>& i) { return "row" + std::to_string(i.index); });

// A value out of range is ignored and not clamped: after 0 and 40 the default of 3 still stands,
// while 10 is taken.
TEST_F(World, MaxContactsKeepsItsRange)
{
    physicsBody b(PHYS_CAT_DEBRIS, 0);
    EXPECT_EQ(b.query()->maxContacts(), 3);
    b.setMaxContacts(0);
    b.setMaxContacts(40);
    EXPECT_EQ(b.query()->maxContacts(), 3);
    b.setMaxContacts(10);
    EXPECT_EQ(b.query()->maxContacts(), 10);
}

// ---------------------------------------------------------------- sweep test

class Wall : public World {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the wall's collider goes into the object space
        // of the physics world.
        World::SetUp();
        const double lo[3] = {3.95, -20, 0}, hi[3] = {4.05, 20, 20}; // 0.1 m thick at x = 4
        wall = physfakes::makeBox("wall", lo, hi);
        physBuildObjectCollider(wall, physGetObjectSpace(), PHYS_CAT_GROUND, 0);
        obSetComment(wall, nullptr);
        ASSERT_NE(wall->collider, nullptr);
        const double s = 0.05;
        const double blo[3] = {-s, -s, -s}, bhi[3] = {s, s, s};
        shell = physfakes::makeBox("shell", blo, bhi);
    }
    OBJECT* wall = nullptr;
    OBJECT* shell = nullptr;
};

TEST_F(Wall, ProjectileThroughThinWallIsPutBackAndMirrored)
{
    physicsBody b(PHYS_CAT_AMMO, 0x8FFA);
    const double zero[3] = {0, 0, 0};
    b.setMass(1, zero, 0, 0, 0, 0, 0, 0, nullptr);
    b.addCapsuleFromObjects(shell, 1);
    const double start[3] = {2.5, 0.3, 5};
    // setPositionTracked also sets the point the next sweep starts from. The plain setPosition
    // that follows moves the body but leaves that point behind, which imitates a step of 3 m
    // without running the solver.
    b.setPositionTracked(start);
    const double after[3] = {5.5, 0.3, 5}; // 3 m in one step, through the wall
    b.setPosition(after, true);
    const double v[3] = {240, 0, 0};
    b.setLinearVel(v);
    // preStep sweeps from the tracked point to the present one. On a hit it puts the body back at
    // the start of the path and turns the velocity round at a fifth of its size: 240 becomes -48.
    b.preStep();
    const dReal* p = dBodyGetPosition(b.body());
    EXPECT_DOUBLE_EQ(p[0], 2.5);
    const dReal* nv = dBodyGetLinearVel(b.body());
    EXPECT_NEAR(nv[0], -48, 1e-6);
    EXPECT_NEAR(nv[1], 0, 1e-6);
    EXPECT_NEAR(nv[2], 0, 1e-6);
    EXPECT_EQ(b.sweptCategories, (int32_t)PHYS_CAT_GROUND);
    EXPECT_EQ(b.lastHit, wall->collider->geoms[0].geom);
    // The sweep records its hit like an ordinary contact, with the normal pointing back at the
    // shooter's side, so code that reads contacts sees it although the shapes never overlapped.
    EXPECT_EQ(b.contactCount, 1);
    EXPECT_EQ(b.contactRecords(), 1u);
    EXPECT_NEAR(b.normalSum[0], -1, 1e-9);

    // After the first hit the sweep never runs again.
    b.postStep();
    b.setPosition(after, true);
    b.setLinearVel(v);
    b.preStep();
    EXPECT_DOUBLE_EQ(dBodyGetPosition(b.body())[0], 5.5);
}

TEST_F(Wall, AnObliqueHitKeepsTheAlongWallPartAndTurnsBackTheRest)
{
    physicsBody b(PHYS_CAT_AMMO, 0x8FFA);
    const double zero[3] = {0, 0, 0};
    b.setMass(1, zero, 0, 0, 0, 0, 0, 0, nullptr);
    b.addCapsuleFromObjects(shell, 1);
    const double start[3] = {2.5, 0.3, 5};
    b.setPositionTracked(start);
    // Halfway along, the path meets the wall at about (4, 0.8, 5.5), well inside its face, so no
    // edge takes part in the result.
    const double after[3] = {5.5, 1.3, 6}; // along (3, 1, 1), through the wall at x = 4
    b.setPosition(after, true);
    const double v[3] = {240, 80, 80};
    b.setLinearVel(v);
    b.preStep();
    // An ASSERT, since the velocities below mean nothing if the sweep missed the wall.
    ASSERT_EQ(b.lastHit, wall->collider->geoms[0].geom);
    // A fifth of the speed along (-3, 1, 1) / sqrt(11): the path mirrored at the wall's face.
    const dReal* nv = dBodyGetLinearVel(b.body());
    EXPECT_NEAR(nv[0], -48, 1e-6);
    EXPECT_NEAR(nv[1], 16, 1e-6);
    EXPECT_NEAR(nv[2], 16, 1e-6);
}

// At 240 m/s a step of 12.5 ms covers 3 m, so from x = -1 the body would stand near 2 and then
// near 5. Neither place touches the 0.1 m wall at 4, so only the sweep can stop it.
TEST_F(Wall, SteppedProjectileNeverEndsBeyondTheWall)
{
    physicsBody b(PHYS_CAT_AMMO, 0x8FFA);
    const double zero[3] = {0, 0, 0};
    b.setMass(1, zero, 0, 0, 0, 0, 0, 0, nullptr);
    b.addCapsuleFromObjects(shell, 1);
    const double start[3] = {-1, 0.3, 5};
    b.setPositionTracked(start);
    const double v[3] = {240, 0, 0};
    b.setLinearVel(v);
    physRegisterObject(&b);
    for (int t = 16; t <= 2000; t += 16)
        physStepWorld(t);
    // The body lives on the stack and is withdrawn from the stepped set before the test ends.
    physUnregisterObject(&b, true);
    EXPECT_EQ(b.sweptCategories, (int32_t)PHYS_CAT_GROUND);
    EXPECT_LT(dBodyGetPosition(b.body())[0], 4);
}

// Tracked and present position are the same, so the path has no length and there is no direction
// to sweep along; sweepTest then reports no hit.
TEST_F(Wall, NoSweepWithoutMovement)
{
    physicsBody b(PHYS_CAT_AMMO, 0x8FFA);
    const double start[3] = {2.5, 0, 5};
    b.setPositionTracked(start);
    EXPECT_EQ(b.sweepTest(), nullptr);
}

TEST_F(World, PartMadeOfObjectGeomsSkipsGroupsAndNeverSweeps)
{
    const double lo[3] = {-0.5, -0.5, 0}, hi[3] = {0.5, 0.5, 0.4};
    OBJECT* part = physfakes::makeBox("part", lo, hi);
    OBJECT* group = obNewWorldObject();
    group->flags = OBJECT_GROUP | OBJECT_VISIBLE;
    OBJECT* child = physfakes::makeBox("child", lo, hi);
    part->child = group;
    group->parent = part;
    group->child = child;
    child->parent = group;
    physicsBody b(PHYS_CAT_DEBRIS, 0x98080FE);
    const double off[3] = {0, 0, 0.1};
    // The walk passes through a group without making a geom for it but still goes on to its
    // children. The same offset applies to each geom made.
    b.addObjectGeoms(part, off);
    EXPECT_FALSE(b.sweepOn);
    ASSERT_EQ(b.collider()->geoms.size(), 2u); // the part and the grandchild, not the group
    EXPECT_EQ(b.query()->ownGeoms().size(), 2u);
    for (const auto& e : b.collider()->geoms) {
        EXPECT_EQ(dGeomGetBody(e.geom), b.body());
        EXPECT_NEAR(dGeomGetOffsetPosition(e.geom)[2], 0.1, 1e-12);
    }
    const double at[3] = {0, 0, 0};
    // Places the body at the origin so that the bounds read below equal the offsets in the body's
    // frame.
    b.setPosition(at, false);
    // The meshes (render frame, z down) stand the right way up in the body's frame: the part 0 to
    // 0.4 m up, lifted by the offset.
    dReal box[6];
    dGeomGetAABB(b.collider()->geoms[0].geom, box);
    EXPECT_NEAR(box[4], 0.1, 1e-6);
    EXPECT_NEAR(box[5], 0.5, 1e-6);
    // Two geom pairs touching: collideGeoms takes contacts without joints.
    dGeomID ground = dCreateBox(nullptr, 10, 10, 1);
    // The box is 1 m thick, so its top lies at 0.15 and reaches 0.05 into the part, whose
    // underside is at 0.1.
    dGeomSetPosition(ground, 0, 0, -0.35);
    b.collideGeoms(b.collider()->geoms[0].geom, ground);
    EXPECT_GT(b.contactCount, 0);
    EXPECT_GT(b.contactRecords(), 0u);
    // The box was made in no space, so no space will destroy it along with its other geoms.
    dGeomDestroy(ground);
}

// ---------------------------------------------------------------- resting bodies

TEST_F(World, TwoHundredCapsulesComeToRestOnTheTile)
{
    OBJECT* tile = physfakes::makeTile("tile", 100);
    physAttachTreeColliders(tile, physGetTileSpace(), PHYS_CAT_GROUND | PHYS_CAT_TILE, 0, false, true, false, nullptr);
    const double lo[3] = {-0.1, -0.1, 0}, hi[3] = {0.1, 0.1, 0.5};
    OBJECT* part = physfakes::makeBox("part", lo, hi);
    std::vector<std::unique_ptr<physicsBody>> bodies;
    for (int i = 0; i < 200; i++) {
        auto b = std::make_unique<physicsBody>(PHYS_CAT_DEBRIS, 0x98080FE);
        const double zero[3] = {0, 0, 0};
        b->setMass(2, zero, 0, 0, 0, 0, 0, 0, nullptr);
        b->addCapsuleFromObjects(part, 1);
        // A grid of 20 by 10 with 2 m between neighbours, dropped from 0.5 to 2.3 m. The capsules
        // are only 0.5 m long, so none overlap at the start.
        const double p[3] = {(i % 20) * 2.0 - 20, (i / 20) * 2.0 - 10, 0.5 + (i % 7) * 0.3};
        b->setPositionTracked(p);
        const double v[3] = {(i % 3) - 1.0, (i % 5) * 0.2 - 0.4, 0};
        b->setLinearVel(v);
        // The stepped set gets a bare pointer while the vector keeps ownership. The heap keeps
        // each address fixed when the vector grows.
        physRegisterObject(b.get());
        bodies.push_back(std::move(b));
    }
    int t = 0;
    for (; t <= 10000; t += 16)
        physStepWorld(t);
    int resting = 0;
    for (auto& b : bodies) {
        // A body counts as resting once it is disabled in ODE, so this checks that it really went
        // to sleep and not merely that it is slow.
        if (!dBodyIsEnabled(b->body()))
            resting++;
        // The capsule (radius 0.1) lies or stands on the tile.
        const double z = dGeomGetPosition(b->collider()->geoms[0].geom)[2];
        EXPECT_GT(z, 0.05) << "fell through";
        EXPECT_LT(z, 0.4);
    }
    EXPECT_EQ(resting, 200);
    // Empties the stepped set before the vector destroys the bodies it points to.
    physClearObjects();
}

} // namespace
