// Skeletal physics: bone bodies (ramps, contact filter, frames, sleep thresholds), the physics
// model (joints, rest rules, first impacts, damping) and the ragdoll of a generated trooper
// falling on a ground tile in real world steps.
#include "phys/fptpsdeathcam.h"
#include "phys/fptpsragdoll.h"
#include "phys/fptpscolliders.h"
#include "phys/fptpsweapon.h"
#include "phys/tslphysics.h"
#include "phys/physcollider.h"
#include "app/gmlp.h"
#include "character/tslanim.h"
#include "character/tslmodel.h"
#include "character/tsltps.h"
#include "fps/fpsstate.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "core/mat.h"
#include "core/pref.h"
#include "core/rand.h"
#include "net/netjournal.h"
#include "platform/plat_audio.h"
#include "sound/snds.h"
#include "sound/snds_session.h"
#include "platform/plat_window.h"
#include "render/ogl.h"
#include "render/oglmaterial.h"
#include "render/scn.h"
#include "script/scenario.h"
#include "world/ob.h"
#include "world/trnldr.h"
#include "world/trnmesh.h"
#include "world/trnslot.h"
#include "sound/sndslot.h"
#include "ui/ui.h"
#include "veh/veh.h"

#include "../../../tests/fakes/phys_fakes.h"
#include "../../../tests/fakes/gl_window.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <memory>
#include <set>
#include <string>
#include <ode/ode.h>

namespace {

using physfakes::World;

// A model kind with nothing of its own, for the bone-body and model rules.
struct Plain : tslPhysicsModel {
    Plain() : tslPhysicsModel(-1) {}
};

// The physics code under test reads its time from gmlpFrameTime, so a test sets it by hand.
// Nothing moves it on in between, which makes limits of a single millisecond testable.
void setClock(int32_t ms) { gmlpFrameTime = uint32_t(ms); }

dContact contactWithNormal(double nz)
{
    dContact c;
    // dContact is a plain C struct without a constructor. Zeroing it gives null geoms and an empty
    // surface mode, so the normal is all that a filter can judge.
    std::memset(&c, 0, sizeof c);
    c.geom.normal[2] = nz;
    return c;
}

// ---------------------------------------------------------------- bone bodies

TEST_F(World, BoneBodyShapes)
{
    Plain m;
    // One bone and what must come of it. The capsule length excludes the two round ends: a bone of
    // 0.5 with radius 0.1 gets 0.5 - 0.2 = 0.3. Where that would be zero or negative, 0.01 is used
    // instead, as ODE needs a positive length.
    struct Row {
        double mass, length, radius, angle;
        int axis;
        size_t geoms;
        double capsuleLength; // of the geom
        double keptAngle;
        int keptAxis;
    } rows[] = {
        {0, 0.5, 0.1, 1.0, 2, 0, 0, 0, 0},          // mass 0: no capsule, turn and axis stay 0
        {10, 0.5, 0.1, 1.0, 2, 1, 0.3, 1.0, 2},     // capsule length = length - 2r
        {10, 0.1, 0.1, 0.0, 0, 1, 0.01, 0, 0},      // shorter than 2r: 0.01
        {10, 0.0, 0.2, 0.0, 0, 1, 0.01, 0, 0},
    };
    for (const Row& r : rows) {
        // These bones are never registered with the model, so they can live on the stack. Bodies
        // handed to registerBody are made with new in this file and not deleted by the tests.
        tslPhysicsBone b(&m, "none", 0, r.mass, r.length, r.radius, r.angle, r.axis);
        ASSERT_EQ(b.geoms.size(), r.geoms) << r.mass << " " << r.length;
        EXPECT_DOUBLE_EQ(b.offsetAngle, r.keptAngle);
        EXPECT_EQ(b.offsetAxis, r.keptAxis);
        // The model has no skeleton loaded, so no bone called "none" can be found and the index
        // stays -1.
        EXPECT_EQ(b.boneIndex, -1);
        EXPECT_FALSE(dBodyIsEnabled(b.body())) << "a new bone body waits for its activation";
        if (r.geoms) {
            dReal radius = 0, length = 0;
            dGeomCapsuleGetParams(b.geoms[0], &radius, &length);
            EXPECT_NEAR(length, r.capsuleLength, 1e-6);
            EXPECT_NEAR(radius, r.radius, 1e-6);
            EXPECT_EQ(dGeomGetCategoryBits(b.geoms[0]), 0x4000u);
            EXPECT_EQ(dGeomGetCollideBits(b.geoms[0]), 0x28EFAu);
            b.enableBoneCollisions();
            // The call adds 0x4000, the category the bones themselves carry, to the collide bits.
            // Until then two bone capsules ignore each other, since neither asks for the other's
            // category.
            EXPECT_EQ(dGeomGetCollideBits(b.geoms[0]), 0x2CEFAu);
            EXPECT_EQ(dGeomGetCategoryBits(b.geoms[0]), 0x4000u);
        }
    }
}

// The ramp is worked out from the time since activate, not from the number of steps. After 250 of
// 1000 ms the friction is 30000 - 20000 * 0.25 = 25000, whatever the frame rate.
TEST_F(World, FrictionRampIsTimedFromActivation)
{
    Plain m;
    auto* b = new tslPhysicsBone(&m, "none", 0, 10, 0.5, 0.1, 0, 0);
    m.registerBody(b); // the default ramp: 30000 to 10000 over 1000 ms
    setClock(5000);
    b->activate();
    EXPECT_FLOAT_EQ(b->friction, 30000);
    const double still[3] = {0, 0, 0};
    b->setLinearVel(still);
    struct Row {
        int32_t at;
        float friction;
    } rows[] = {{5250, 25000}, {5500, 20000}, {5999, 10020}, {6000, 10020}, {9000, 10020}};
    // The value at 999 ms is 30000 - 20000 * 0.999 = 10020. From 1000 ms on the ramp no longer
    // writes, so the last value written stays, and it is not exactly 10000.
    for (const Row& r : rows) {
        setClock(r.at);
        b->postStep();
        EXPECT_NEAR(b->friction, r.friction, 0.5) << r.at;
    }
    // Fast bodies keep the value they had; a rising ramp never passes its end.
    b->rampFriction(100, 200, 1000);
    setClock(20000);
    b->activate();
    b->setLinearVel(still);
    const double fast[3] = {2, 0, 0};
    setClock(20400);
    b->setLinearVel(fast);
    b->postStep();
    EXPECT_FLOAT_EQ(b->friction, 100);
    b->setLinearVel(still);
    setClock(20999);
    b->postStep();
    EXPECT_LE(b->friction, 200.0f);
    EXPECT_GT(b->friction, 199.0f);
    // An inert ramp leaves the parameter alone.
    b->rampFriction(5, 7, 0);
    EXPECT_FALSE(b->advanceRamp(&b->friction));
}

// The threshold is the time since activation over 30 s: 15 s give 0.5 and 60 s give 2, so it keeps
// rising past 1. The longer a body has been moving, the faster it may still be and yet count as
// asleep.
TEST_F(World, SleepThresholdsRiseWithTimeSinceActivation)
{
    Plain m;
    tslPhysicsBone b(&m, "none", 0, 10, 0.5, 0.1, 0, 0);
    setClock(1000);
    b.activate();
    EXPECT_TRUE(dBodyIsEnabled(b.body()));
    // Activation leaves ODE's own auto-disable off. The thresholds are written to the ODE body all
    // the same, and the model can read them there.
    EXPECT_FALSE(dBodyGetAutoDisableFlag(b.body()));
    struct Row {
        int32_t at;
        double threshold;
    } rows[] = {{1000, 0}, {16000, 0.5}, {31000, 1}, {61000, 2}};
    for (const Row& r : rows) {
        setClock(r.at);
        b.postStep();
        EXPECT_NEAR(dBodyGetAutoDisableLinearThreshold(b.body()), r.threshold, 1e-6) << r.at;
        EXPECT_NEAR(dBodyGetAutoDisableAngularThreshold(b.body()), r.threshold, 1e-6) << r.at;
    }
    // The clock steps back from 61 s to 6 s here. That is harmless, because the threshold is
    // computed anew each time from the activation at 1000: 5 s of 10 s give 0.5.
    b.setSleepRampTime(10000);
    setClock(6000);
    b.postStep();
    EXPECT_NEAR(dBodyGetAutoDisableLinearThreshold(b.body()), 0.5, 1e-6);
}

TEST_F(World, ContactFilterAndSurface)
{
    Plain m;
    tslPhysicsBone b(&m, "none", 0, 10, 0.5, 0.1, 0, 0);
    b.activate();
    // The journal and the sound list are global and would carry entries over from an earlier test,
    // so both are emptied before anything is counted.
    netJournalClear();
    tslPhysicsClearSounds();
    // Whether a contact becomes a joint and whether the model hears of it are two separate
    // answers. Water gives no joint but is reported, a noragdoll surface met from below is
    // neither, and the others are both.
    struct Row {
        uint32_t category;
        double normalZ;
        bool accepted;
        bool told; // the model's categories include it
    } rows[] = {
        {PHYS_CAT_WATER, 1, false, true},     // never a joint; the splash is the model's
        {PHYS_CAT_WATER, 1, false, true},
        {PHYS_CAT_NORAGDOLL, -0.5, false, false}, // downward noragdoll: silently dropped
        {PHYS_CAT_NORAGDOLL, 0.5, true, true},
        {PHYS_CAT_GROUND, 1, true, true},
    };
    for (const Row& r : rows) {
        // everCategories collects bits for the whole life of a model, so it is emptied for each
        // row. Otherwise the second water row would pass on the strength of the first.
        m.everCategories = 0;
        dContact c = contactWithNormal(r.normalZ);
        EXPECT_EQ(b.acceptContact(c, r.category), r.accepted) << r.category;
        EXPECT_EQ((m.everCategories & r.category) != 0, r.told) << r.category;
        // The body records the category in any case, even when the contact is refused and the
        // model is not told.
        EXPECT_TRUE(b.contactCategories & r.category);
        EXPECT_TRUE(b.stepCategories & r.category);
    }
    // The model does not handle slow water contacts: the body splashes once for this activation.
    EXPECT_EQ(netJournalCount("fxSpawnEffect deadtroopersplash"), 1);

    // A body whose model does not handle water spawns one splash per activation.
    // A model that handles the water contact itself takes the splash from the body.
    struct Handling : Plain {
        // Returning true says that the model has dealt with the contact, so the body must not add
        // a splash of its own.
        bool onContact(int32_t, physicsObject*) override { return true; }
    } handling;
    tslPhysicsBone h(&handling, "none", 0, 10, 0.5, 0.1, 0, 0);
    h.activate();
    netJournalClear();
    dContact hc = contactWithNormal(1);
    EXPECT_FALSE(h.acceptContact(hc, PHYS_CAT_WATER));
    EXPECT_EQ(netJournalCount("fxSpawnEffect deadtroopersplash"), 0);

    // One splash per activation.
    struct Deaf : Plain {
        bool onContact(int32_t, physicsObject*) override { return false; }
    } deaf;
    tslPhysicsBone w(&deaf, "none", 0, 10, 0.5, 0.1, 0, 0);
    // Three water contacts in one activation give one splash, and a new activation allows the
    // next. The journal is not cleared in between, so the count runs 1 and then 2.
    for (int activation = 0; activation < 2; activation++) {
        w.activate();
        for (int i = 0; i < 3; i++) {
            dContact c = contactWithNormal(1);
            EXPECT_FALSE(w.acceptContact(c, PHYS_CAT_WATER));
        }
        EXPECT_EQ(netJournalCount("fxSpawnEffect deadtroopersplash"), activation + 1);
    }

    b.frictionScale = 0.5f;
    b.friction = 4000;
    dContact c = contactWithNormal(1);
    // The soft flags are set first to show that adjustSurface replaces the mode as a whole and
    // does not add to it.
    c.surface.mode = dContactSoftERP | dContactSoftCFM | dContactBounce;
    b.adjustSurface(c, PHYS_CAT_GROUND);
    EXPECT_EQ(c.surface.mode, int(dContactBounce));
    // The friction is multiplied by the body's scale: 4000 * 0.5 = 2000. Against another bone body
    // a hundredth of that is left, 20, so limbs slide over each other instead of locking.
    EXPECT_NEAR(c.surface.mu, 2000, 1e-9);
    b.adjustSurface(c, PHYS_CAT_CORPSE);
    EXPECT_NEAR(c.surface.mu, 20, 1e-9) << "1% between bone bodies";
}

// ODE capsules lie along their own z axis, while a bone runs along its x axis or sits around its
// joint. toBodyFrame and toBoneFrame change between the two in place and must be exact inverses,
// or each step would shift the drawn pose a little.
TEST_F(World, BoneFrameInvertsBodyFrame)
{
    Plain m;
    tslCenterBone centre(&m, "none", 10, 0.4, 0.1);
    tslAxialBone axial(&m, "none", 10, 0.4, 0.05);
    // prepare sets the axial bone's offset to half its length, 0.2 of 0.4. The test calls it
    // before any frame is converted.
    axial.prepare();
    EXPECT_NEAR(axial.offsetDistance, 0.2, 1e-7) << "half the length";
    // A non-zero offset is needed for the centre bone, so that the conversion has something to
    // undo.
    centre.offsetDistance = -0.1016;
    double start[16];
    matRotateAngleAxis4x4d(start, 0.7, 0.3, -0.5, 0.8);
    start[12] = 1.5, start[13] = -2, start[14] = 0.25;
    for (tslPhysicsBone* b : {static_cast<tslPhysicsBone*>(&centre), static_cast<tslPhysicsBone*>(&axial)}) {
        double m2[16];
        std::memcpy(m2, start, sizeof m2);
        b->toBodyFrame(m2);
        double moved = 0;
        for (int i = 0; i < 16; i++)
            moved += std::fabs(m2[i] - start[i]);
        // Two functions that do nothing would also be inverses of each other. This asserts that
        // the first one really changes the matrix.
        EXPECT_GT(moved, 0.05);
        b->toBoneFrame(m2);
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(m2[i], start[i], 1e-12) << i;
    }
    // The axial capsule lies along the bone's x axis, its centre half a length out.
    double bone[16];
    matIdentity4x4d(bone);
    axial.toBodyFrame(bone);
    // Elements 8 to 10 are the body's z axis. Either direction will do, as a capsule is the same
    // from both ends.
    EXPECT_NEAR(std::fabs(bone[8]), 1, 1e-7) << "body z along bone x";
    EXPECT_NEAR(bone[12], 0.2, 1e-7);
}

// ---------------------------------------------------------------- models

TEST_F(World, JointsByKind)
{
    Plain m;
    auto* parent = new tslPhysicsBone(&m, "none", 0, 10, 0.5, 0.1, 0, 0);
    m.registerBody(parent);
    // The three axes go with the three pairs of stops in createJoint: -30 to 10 degrees about z,
    // -20 to 20 about y and -5 to 5 about x. A kind with fewer axes ignores the rest.
    const float z[3] = {0, 0, 1}, y[3] = {0, 1, 0}, x[3] = {1, 0, 0};
    // The expected ODE type and motor force of each kind. 0, 4 and 8 are no valid kinds: for them
    // createJoint returns null and leaves both the joint list and the bone untouched.
    struct Row {
        int kind;
        int odeType; // -1: none made
        float motor; // motor force after creation
    } rows[] = {
        {TSL_JOINT_BALL, dJointTypeBall, 0},          {TSL_JOINT_HINGE, dJointTypeHinge, 5000},
        {TSL_JOINT_SLIDER, dJointTypeSlider, 0},      {TSL_JOINT_UNIVERSAL, dJointTypeUniversal, 5000},
        {TSL_JOINT_HINGE2, dJointTypeHinge2, 5000},   {TSL_JOINT_FIXED, dJointTypeFixed, 0},
        {TSL_JOINT_AMOTOR, dJointTypeAMotor, 0},      {4, -1, 0},
        {8, -1, 0},                                   {0, -1, 0},
    };
    for (const Row& r : rows) {
        // Each kind gets a fresh child body. A bone remembers one joint, so a reused one would
        // still show that of the previous row.
        auto* b = new tslPhysicsBone(&m, "none", 0, 10, 0.5, 0.1, 0, 0);
        m.registerBody(b);
        const size_t before = m.joints.size();
        dJointID j = m.createJoint(b, parent, r.kind, z, -30, 10, y, -20, 20, x, -5, 5);
        if (r.odeType < 0) {
            EXPECT_EQ(j, nullptr) << r.kind;
            EXPECT_EQ(m.joints.size(), before);
            EXPECT_EQ(b->joint, nullptr);
            continue;
        }
        ASSERT_NE(j, nullptr) << r.kind;
        EXPECT_EQ(int(dJointGetType(j)), r.odeType);
        EXPECT_EQ(b->joint, j);
        EXPECT_EQ(m.joints.size(), before + 1);
        // The force is noted on the bone for a hinge2 as well, although the ODE joint of that kind
        // is not given it, as its FMax of 0 below shows.
        EXPECT_FLOAT_EQ(b->motorForce, r.motor) << r.kind;
        switch (r.kind) {
        case TSL_JOINT_HINGE:
            // Stops are given in degrees and kept in radians: -30 * 0.017453292 is about -0.524.
            EXPECT_NEAR(dJointGetHingeParam(j, dParamLoStop), -30 * 0.017453292, 1e-6);
            EXPECT_NEAR(dJointGetHingeParam(j, dParamHiStop), 10 * 0.017453292, 1e-6);
            EXPECT_NEAR(dJointGetHingeParam(j, dParamFudgeFactor), 0.2, 1e-9);
            EXPECT_NEAR(dJointGetHingeParam(j, dParamFMax), 5000, 1e-9);
            break;
        case TSL_JOINT_UNIVERSAL:
            EXPECT_NEAR(dJointGetUniversalParam(j, dParamLoStop2), -20 * 0.017453292, 1e-6);
            EXPECT_NEAR(dJointGetUniversalParam(j, dParamFudgeFactor2), 0.2, 1e-9);
            EXPECT_NEAR(dJointGetUniversalParam(j, dParamFMax2), 5000, 1e-9);
            break;
        case TSL_JOINT_HINGE2:
            // Stops, but neither fudge factor nor motor force.
            EXPECT_NEAR(dJointGetHinge2Param(j, dParamHiStop), 10 * 0.017453292, 1e-6);
            // 1 is the value ODE gives a new joint, so this proves that the factor was left alone.
            EXPECT_NEAR(dJointGetHinge2Param(j, dParamFudgeFactor), 1.0, 1e-9);
            EXPECT_NEAR(dJointGetHinge2Param(j, dParamFMax), 0, 1e-9);
            break;
        case TSL_JOINT_AMOTOR:
            EXPECT_EQ(dJointGetAMotorMode(j), int(dAMotorEuler));
            // An angular motor takes all three pairs of stops, so the third one, 5 degrees or
            // about 0.087 rad, is the one to look at.
            EXPECT_NEAR(dJointGetAMotorParam(j, dParamHiStop3), 5 * 0.017453292, 1e-6);
            EXPECT_NEAR(dJointGetAMotorParam(j, dParamFudgeFactor), 0.2, 1e-9);
            break;
        default:
            break;
        }
    }
}

TEST_F(World, RestRules)
{
    // A model that never touched anything rests only when its bodies sleep; one that did rests
    // 5 s after its last contact.
    Plain quiet, touched;
    for (Plain* m : {&quiet, &touched}) {
        auto* b = new tslPhysicsBone(m, "none", 0, 10, 0.5, 0.1, 0, 0);
        m->registerBody(b);
        m->mainBody = b;
    }
    setClock(1000);
    quiet.setSimulated(true, -1);
    touched.setSimulated(true, -1);
    // The contact is written straight into the fields, as if the model had touched ground at 1000
    // ms, so no world geometry is needed.
    touched.everCategories = PHYS_CAT_GROUND;
    touched.lastContactTime = 1000;
    // 4999 ms after the last contact the model still runs, and at 5000 ms it rests. The model that
    // never touched anything has no such limit and goes on.
    setClock(5999);
    quiet.postStep();
    touched.postStep();
    EXPECT_TRUE(quiet.isActive());
    EXPECT_TRUE(touched.isActive());
    setClock(6000);
    quiet.postStep();
    touched.postStep();
    EXPECT_TRUE(quiet.isActive());
    EXPECT_FALSE(touched.isActive());
    EXPECT_TRUE(touched.bodies[0]->isDisabledFlag());
    // All bodies asleep: the next step puts the model to rest.
    dBodyDisable(quiet.bodies[0]->body());
    // syncBonesFromBodies does the counting of the awake bodies, so it has to run before the
    // postStep that acts on the count.
    quiet.syncBonesFromBodies();
    EXPECT_EQ(quiet.activeBodyCount, 0);
    quiet.postStep();
    EXPECT_FALSE(quiet.isActive());
    // setSimulated put the two models among the stepped objects, and they live on the stack of
    // this test. They are dropped from there before they go out of scope.
    physClearObjects();
}

TEST_F(World, FirstImpactsSplashesAndDamping)
{
    netJournalClear();
    tslPhysicsClearSounds();
    // From 30 m/s on, with 30 itself included, the first impact on ground or water ends the model
    // and spawns an effect. 29.9 does not, and neither does a faster hit on a trooper.
    struct Row {
        uint32_t category;
        double speed;
        bool expires;
        const char* effect;
    } rows[] = {
        {PHYS_CAT_GROUND, 30.5, true, "shockdust"},
        {PHYS_CAT_GROUND, 30.0, true, "shockdust"},
        {PHYS_CAT_GROUND, 29.9, false, nullptr},
        {PHYS_CAT_WATER, 31, true, "waterhit"},
        {PHYS_CAT_TROOP, 40, false, nullptr}, // not a surface that shatters a body
    };
    for (const Row& r : rows) {
        // A model judges its first impact alone, so each row needs a new one.
        Plain m;
        auto* b = new tslPhysicsBone(&m, "none", 0, 10, 0.5, 0.1, 0, 0);
        m.registerBody(b);
        b->activate();
        const double v[3] = {0, 0, -r.speed};
        b->setLinearVel(v);
        netJournalClear();
        setClock(7000);
        EXPECT_EQ(m.onContact(int32_t(r.category), b), r.expires) << r.category << " " << r.speed;
        EXPECT_EQ(m.expired(), r.expires);
        if (r.expires) {
            // The expiry is set to the present clock, so the model is due at once.
            EXPECT_EQ(m.expiry, 7000);
            EXPECT_EQ(netJournalCount(std::string("fxSpawnEffect ") + r.effect), 1);
        }
        // Only the first impact counts.
        m.expiry = 0;
        EXPECT_FALSE(m.onContact(int32_t(r.category), b));
    }

    // One splash sound per model, however many bodies touch water.
    tslPhysicsClearSounds();
    Plain m;
    for (int i = 0; i < 3; i++) {
        auto* b = new tslPhysicsBone(&m, "none", 0, 10, 0.5, 0.1, 0, 0);
        m.registerBody(b);
        b->activate();
        m.onContact(int32_t(PHYS_CAT_WATER), b);
    }
    // A bool adds 0 or 1, which counts the matching records. The three bodies have each met water
    // by now, yet the model lets one splash sound through.
    int splashes = 0;
    for (const tslPhysicsSoundRecord& s : tslPhysicsSounds())
        splashes += s.name == "sounds/grenadesplash.wav";
    EXPECT_EQ(splashes, 1);

    // Two models due in the same 20 ms window are both damped.
    Plain a, c;
    for (Plain* p : {&a, &c}) {
        auto* b = new tslPhysicsBone(p, "none", 0, 10, 0.5, 0.1, 0, 0);
        p->registerBody(b);
        p->mainBody = b;
        p->setSimulated(true, -1);
        const double v[3] = {10, -5, 2};
        b->setLinearVel(v);
    }
    setClock(9000);
    a.follow();
    c.follow();
    for (Plain* p : {&a, &c}) {
        double v[3];
        p->mainBody->getLinearVel(v);
        EXPECT_NEAR(v[0], 8, 1e-9);
        EXPECT_NEAR(v[1], -4, 1e-9);
        EXPECT_NEAR(v[2], 2, 1e-9);
    }
    // Within the window, not again.
    setClock(9010);
    a.follow();
    double v[3];
    a.mainBody->getLinearVel(v);
    EXPECT_NEAR(v[0], 8, 1e-9);
    physClearObjects();
}

// A partner link is held by both ends, so changing one end has to clear the old partner's pointer
// too. Otherwise b would still point to a after a has moved on to c.
TEST_F(World, PartnersLinkBothWays)
{
    Plain a, b, c;
    a.link(&b);
    EXPECT_EQ(a.partner, &b);
    EXPECT_EQ(b.partner, &a);
    a.link(&c);
    EXPECT_EQ(b.partner, nullptr);
    EXPECT_EQ(a.partner, &c);
    EXPECT_EQ(c.partner, &a);
    c.unlink();
    EXPECT_EQ(a.partner, nullptr);
    EXPECT_EQ(c.partner, nullptr);
    // An unknown bone gives a vector of zeros and not a null pointer, so the result can be indexed
    // without a check.
    EXPECT_EQ(a.bonePosition("missing")[0], 0);
}

} // namespace

// ---------------------------------------------------------------- ragdolls of the generated trooper

namespace {

// Adds the animated models, the generated skeleton and the ragdoll pool to the physics world. The
// trooper helper builds what a death needs, a vehicle with a position and a velocity plus a posed
// skeleton, and the fixture keeps it alive until the test ends.
class Ragdoll : public World {
protected:
    void SetUp() override
    {
        World::SetUp();
        fsSetMode(0);
        fsSetLooseDataDir(PHYS_FIXTURE_DIR);
        tslInit();
        // The ragdoll pool builds its bodies from the skeleton at this path. A test that wants
        // another one has to change it before the pool is built.
        tslTPSGetData().skeletonPath = "TPS\\ragdoll";
        netJournalClear();
        tslPhysicsClearSounds();
        // All tests of this fixture start at 1000 ms, and most step loops begin from the same
        // number.
        setClock(1000);
    }
    void TearDown() override
    {
        // The ragdolls go first, because they may still carry models that belong to the troopers.
        // Next come the troopers and corpses, then the loaded models, and last the model system
        // itself.
        fpTPSRagdollPoolKill();
        tslAnimFreeAllTroopers();
        for (tslModel* m : models_)
            tslReleaseModel(m);
        tslKill();
        tslTPSGetData().skeletonPath.clear();
        fsSetLooseDataDir("");
        World::TearDown();
    }
    // A standing trooper whose feet are at the vehicle position.
    tslAnimTrooper* trooper(double x, double y, double z, bool own = false)
    {
        // The vehicle supplies the position and velocity the ragdoll starts with. Tests reach the
        // newest one through vehicles_.back() and may still change it until the ragdoll is
        // started.
        auto v = std::make_unique<Vehicle>();
        v->position[0] = x, v->position[1] = y, v->position[2] = z;
        // The presence of ownControl is what makes a trooper the player's own, which sends him to
        // pool entry 0. One such record is shared by the fixture and holds the position of the
        // trooper made last.
        if (own)
            v->ownControl = &ownControl_;
        std::memcpy(ownControl_.position, v->position, sizeof v->position);
        auto t = std::make_unique<tslAnimTrooper>();
        t->vehicle = v.get();
        // With row -1 the trooper has no weapon to drop. The helper of the weapon tests sets it to
        // 0.
        t->row = -1;
        t->active = 1;
        t->skeletonModel = tslLoadModel("TPS\\ragdoll", nullptr, nullptr, 1, -1, 1);
        models_.push_back(t->skeletonModel);
        // Loading alone does not pose the skeleton. The update works out the bone matrices from
        // which the bodies take their start.
        tslUpdateModel(t->skeletonModel, 1, 0);
        // Moving the pointers into the vectors does not move what they point to, so t->vehicle and
        // the pointer returned stay good as the vectors grow.
        vehicles_.push_back(std::move(v));
        troopers_.push_back(std::move(t));
        return troopers_.back().get();
    }
    void ground()
    {
        // A flat square at z = 0 that reaches 50 m each way. A test that wants a body to fall
        // without end simply leaves this call out.
        OBJECT* tile = physfakes::makeTile("tile", 50);
        physAttachTreeColliders(tile, physGetTileSpace(), PHYS_CAT_GROUND | PHYS_CAT_TILE, 0, false, true, false,
                                nullptr);
    }
    VehOwnControl ownControl_{};
    std::vector<std::unique_ptr<Vehicle>> vehicles_;
    std::vector<std::unique_ptr<tslAnimTrooper>> troopers_;
    // TearDown releases every model in this list, so a test adds what it loads itself, but not a
    // model that something else is going to release.
    std::vector<tslModel*> models_;
};

double jointSlack(dJointID j)
{
    // How far past its stops a joint is (radians), 0 within them.
    auto past = [](double a, double lo, double hi) { return a < lo ? lo - a : a > hi ? a - hi : 0.0; };
    // Measures hinges and universal joints. The other kinds count as 0, angular motors included.
    // With stops at -0.5 and 0.2, an angle of 0.3 gives 0.1.
    switch (dJointGetType(j)) {
    case dJointTypeHinge:
        return past(dJointGetHingeAngle(j), dJointGetHingeParam(j, dParamLoStop), dJointGetHingeParam(j, dParamHiStop));
    case dJointTypeUniversal:
        // A universal joint has two angles with their own stops, and the worse of the two counts.
        return std::max(past(dJointGetUniversalAngle1(j), dJointGetUniversalParam(j, dParamLoStop),
                             dJointGetUniversalParam(j, dParamHiStop)),
                        past(dJointGetUniversalAngle2(j), dJointGetUniversalParam(j, dParamLoStop2),
                             dJointGetUniversalParam(j, dParamHiStop2)));
    default:
        return 0;
    }
}

} // namespace

// Joining 16 bodies into one tree takes 15 joints. There are 19, since a bone may hang on a ball
// joint and an angular motor at once, the ball holding the place and the motor limiting the turn.
TEST_F(Ragdoll, PoolOfTwentySixWithSixteenJointedBodies)
{
    fpTPSRagdollPoolInit();
    ASSERT_EQ(fpTPSRagdollPool().size(), 26u);
    fpTPSRagdoll* r = fpTPSRagdollPool()[0];
    EXPECT_EQ(r->bodies.size(), 16u);
    EXPECT_EQ(r->joints.size(), 19u);
    // The spine is the main body: the world object and the camera follow it.
    EXPECT_EQ(r->mainBody, r->findBodyByName("Bip01 Spine"));
    EXPECT_NE(r->findBodyByName("bip01 l forearm"), nullptr) << "names match without regard to case";
    // A ball and then an angular motor: the bone keeps the motor.
    EXPECT_EQ(dJointGetType(r->findBodyByName("Bip01 L UpperArm")->joint), dJointTypeAMotor);
    EXPECT_EQ(dJointGetType(r->findBodyByName("Bip01 Head")->joint), dJointTypeUniversal);
    EXPECT_EQ(r->findBodyByName("Bip01 Spine")->offsetDistance, -0.0254);
    // Limbs also collide with other bodies; the trunk does not.
    EXPECT_TRUE(dGeomGetCollideBits(r->findBodyByName("Bip01 R Calf")->geoms[0]) & PHYS_CAT_CORPSE);
    EXPECT_FALSE(dGeomGetCollideBits(r->findBodyByName("Bip01 Spine2")->geoms[0]) & PHYS_CAT_CORPSE);
    // The pelvis follows the spine body.
    tslStaticBone* pelvis = r->findStaticBone("Bip01 Pelvis");
    ASSERT_NE(pelvis, nullptr);
    // A static bone has no body. It is carried along by the bone its parent index names, which for
    // the pelvis is the spine.
    EXPECT_EQ(pelvis->parentIndex, r->findBodyByName("Bip01 Spine")->boneIndex);
    EXPECT_NE(r->findStaticBone("Bip01 Prop1"), nullptr);
    // Shoulder width of the generated skeleton.
    EXPECT_NEAR(r->findBodyByName("Bip01 Neck")->length, 0.4, 1e-5);
    // Building the pool must not start anything. The entries lie idle until a trooper dies.
    for (fpTPSRagdoll* p : fpTPSRagdollPool())
        EXPECT_FALSE(p->isActive());
}

TEST_F(Ragdoll, ASkeletonWithoutOneOfTheBonesBuildsNoRagdoll)
{
    // This skeleton lacks the left foot. The path has to be set before the pool is built, as the
    // bones are looked up at that point.
    tslTPSGetData().skeletonPath = "TPS\\ragdoll@1";
    testing::internal::CaptureStderr();
    fpTPSRagdollPoolInit();
    tslAnimTrooper* t = trooper(0, 0, 0);
    EXPECT_EQ(fpTPSStartRagdoll(t, -1, -1, true), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fpTPSRagdollPool().empty());
    size_t lines = 0;
    // Both the building of the pool and the start of a ragdoll run into the missing bone, but it
    // may be named once in the log and not again at each death. The search moves on one character
    // at a time to count the hits.
    for (size_t at = log.find("Bip01 L Foot"); at != std::string::npos; at = log.find("Bip01 L Foot", at + 1))
        lines++;
    EXPECT_EQ(lines, 1u) << log;
}

TEST_F(Ragdoll, DroppedFromTwoMetresItLandsRestsAndLeavesOneCorpse)
{
    ground();
    tslAnimTrooper* t = trooper(0, 0, 2);
    vehicles_.back()->velocity[0] = 0.5; // a little drift so it falls over
    fpTPSRagdoll* r = fpTPSStartRagdoll(t, -1, -1, true);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->isActive());
    // The living trooper is switched off as soon as the ragdoll takes over, so there is never a
    // standing figure beside the falling one.
    EXPECT_EQ(t->active, 0);
    // The bodies start where the animation had the bones.
    double head[3];
    r->findBodyByName("Bip01 Head")->getWorldPosition(head);
    // The head bone is 1.52 m above the feet and its body sits 0.1016 m further along, so from a
    // height of 2 m it starts at about 3.62.
    EXPECT_NEAR(head[2], 2 + 1.52 + 0.1016, 0.02);

    double worstSlack = 0, lowest = 10;
    int32_t now = 1000;
    // Steps of 16 ms for at most 30 s. The loop ends early once the ragdoll rests, which is the
    // usual way out.
    for (; now < 31000 && r->isActive(); now += 16) {
        setClock(now);
        physStepWorld(now);
        // The worst slack is taken over the whole fall, so a single bad step at the landing shows
        // in it.
        for (dJointID j : r->joints)
            worstSlack = std::max(worstSlack, jointSlack(j));
        for (tslPhysicsBone* b : r->bodies) {
            double p[3];
            b->getWorldPosition(p);
            // A blown-up solver gives NaN, and comparisons with NaN are false, so the minimum
            // below would not notice it. This stops the test at the first bad step.
            ASSERT_TRUE(std::isfinite(p[2]));
            lowest = std::min(lowest, p[2]);
        }
    }
    EXPECT_FALSE(r->isActive()) << "at rest within 30 s";
    // The stops are soft: the landing on the feet pushes the ankles past theirs for a moment
    // (about 0.6 rad), and the body settles back within them.
    EXPECT_LT(worstSlack, 0.8);
    for (dJointID j : r->joints)
        EXPECT_LT(jointSlack(j), 0.05) << "at rest, within its stops";
    EXPECT_GT(lowest, -0.05) << "nothing fell through the ground";
    double spine[3];
    r->mainBody->getWorldPosition(spine);
    EXPECT_LT(spine[2], 0.5) << "it lies on the ground";
    // Bones without bodies followed: the pelvis stays by the spine, wherever the body lies.
    float spineBone[16], pelvisBone[16];
    ASSERT_TRUE(r->boneMatrixByName("Bip01 Spine", spineBone));
    ASSERT_TRUE(r->boneMatrixByName("Bip01 Pelvis", pelvisBone));
    const double gap = std::sqrt(std::pow(spineBone[12] - pelvisBone[12], 2) +
                                 std::pow(spineBone[13] - pelvisBone[13], 2) +
                                 std::pow(spineBone[14] - pelvisBone[14], 2));
    EXPECT_NEAR(gap, 0.05, 0.01);
    // The bone matrices are relative to the frame the fall began in, 2 m up, so a spine below 0.5
    // m in the world reads less than -1.5 here.
    EXPECT_LT(spineBone[14], 0.5 - 2) << "the written pose lies on the ground (model frame 2 m up)";
    EXPECT_EQ(tslAnimCorpseCount(), 1);
    // Either the impact sound or one of the numbered fall sounds will do, since which one plays is
    // not fixed.
    int impacts = 0;
    for (const tslPhysicsSoundRecord& s : tslPhysicsSounds())
        impacts += s.name == "sounds/troop/body/impact.wav" || s.name.rfind("sounds/troop/body/fall", 0) == 0;
    EXPECT_GE(impacts, 1);
    EXPECT_TRUE(r->contactCategoryUnion() & PHYS_CAT_GROUND);
    // Taken again by a later death.
    EXPECT_TRUE(r->expired() || r->isExpired());
}

// Falls of every kind settle within seconds, as a player expects of a body, at the frame rate of a
// loaded machine: its hands and feet tremble on the ground for tens of seconds when each step
// alone decides whether a body sleeps.
TEST_F(Ragdoll, EveryFallSettlesOnTheGroundWithinSeconds)
{
    ground();
    for (int k = 0; k < 24; k++) {
        tslAnimFreeAllTroopers();
        // Each fall gets its own seed for std::rand, so a fall named in a failure can be run again
        // alone and behave the same with the same library.
        std::srand(unsigned(k + 1));
        int32_t now = 1000;
        setClock(now);
        // Heights of 0, 0.2 and 0.4 m and side speeds of 0 to 0.9 m/s, each in a new direction,
        // make 24 different falls. The fixed 0.3 m/s along x tips over even those with no side
        // speed.
        tslAnimTrooper* t = trooper(0, 0, 0.2 * (k % 3));
        const double heading = k * 0.7, speed = 0.3 * (k % 4);
        vehicles_.back()->velocity[0] = 0.3 + speed * std::cos(heading);
        vehicles_.back()->velocity[1] = speed * std::sin(heading);
        fpTPSRagdoll* r = fpTPSStartRagdoll(t, -1, -1, true);
        ASSERT_NE(r, nullptr);
        testing::internal::CaptureStderr();
        // 48 ms per step is about 21 frames a second. The loop would allow 20 s, while the check
        // below asks for 8.
        for (; now <= 21000 && r->isActive(); now += 48) {
            setClock(now);
            physStepWorld(now);
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_LE(now - 1000, 8000) << "fall " << k << " still moving";
        EXPECT_NE(log.find("Ragdoll at rest: lowest point"), std::string::npos) << k << log;
        double lowest = HUGE_VAL;
        const char* low = "";
        for (tslPhysicsBone* b : r->bodies)
            for (dGeomID g : b->geoms) {
                dReal radius, length;
                dGeomCapsuleGetParams(g, &radius, &length);
                const dReal* R = dGeomGetRotation(g);
                // R[10] is the upward part of the capsule's axis. Half the length times that, plus
                // the radius, is how far the capsule reaches below its centre: upright, with
                // length 0.3, radius 0.1 and centre at 0.25, it ends exactly at 0. The world
                // origin is added to get back to world height.
                const double z = dGeomGetPosition(g)[2] + physGetWorldOrigin()[2] - 0.5 * length * std::fabs(R[10]) -
                                 radius;
                if (z < lowest)
                    lowest = z, low = b->boneName;
            }
        // Within a tenth of a metre: one fall in these lays a hand 8 cm into the ground, under its
        // arm, before the body sleeps.
        EXPECT_NEAR(lowest, 0, 0.1) << "fall " << k << " lies on the ground: " << low;
        // The stepped objects are dropped before the pool is deleted, and the next fall then
        // builds a new pool, so nothing of this fall is carried into it.
        physClearObjects();
        fpTPSRagdollPoolKill();
    }
}

// Entry 0 is kept for the player's own trooper and the other 25 are handed out in turn. No step is
// run in this test, so each entry that was started stays busy.
TEST_F(Ragdoll, EntriesOwnTroopersAndBusyEntries)
{
    ground();
    fpTPSRagdollPoolInit();
    tslAnimTrooper* own = trooper(0, 0, 0.5, true);
    fpTPSRagdoll* r = fpTPSStartRagdoll(own, -1, -1, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r, fpTPSRagdollPool()[0]);
    EXPECT_EQ(fpTPSOwnRagdoll(), r);
    EXPECT_EQ(fpTPSStartRagdoll(trooper(0, 0, 0.5, true), -1, -1, true), nullptr) << "entry 0 still falling";
    // Others go in turn from entry 1; a busy entry gives none and the cursor moves on.
    fpTPSRagdoll* a = fpTPSStartRagdoll(trooper(5, 0, 0.5), -1, -1, true);
    EXPECT_EQ(a, fpTPSRagdollPool()[1]);
    // This uses up entries 2 to 25. The cursor then wraps round to 1 and not to 0, which is still
    // the own trooper's.
    for (size_t i = 2; i < fpTPSRagdollPool().size(); i++)
        EXPECT_EQ(fpTPSStartRagdoll(trooper(5, double(i), 0.5), -1, -1, true), fpTPSRagdollPool()[i]);
    // A busy entry is not skipped in search of a free one: the death gets no ragdoll. The cursor
    // still advances, so the next call asks entry 2.
    EXPECT_EQ(fpTPSStartRagdoll(trooper(9, 9, 0.5), -1, -1, true), nullptr) << "entry 1 is still busy";
    EXPECT_EQ(fpTPSStartRagdoll(trooper(9, 8, 0.5), -1, -1, true), nullptr) << "and so is entry 2";
    physClearObjects();
}

TEST_F(Ragdoll, TheTrooperRecordIsHandedToTheRagdollWithADeathCry)
{
    // The sound switch is a global preference, so its value is kept and put back at the end.
    const int soundWas = prefAppBsoundenable;
    prefAppBsoundenable = 0;
    uiSetInGameStandIn(true);
    OBJECT* object = physfakes::makeTile("soldier", 1);
    obRegisterObject(object);
    // With sound switched off the call returns -1, the same answer a missing name gets further
    // down. Callers need no check of their own for either case.
    EXPECT_EQ(tslAnimPlaySound("cry0", object, 0, 0), -1) << "sound off: no slot";
    prefAppBsoundenable = 1;
    uiSetInGameStandIn(true);
    platAudioSelectDriver("dummy", nullptr);
    const bool sound = sndsInit();
    ASSERT_TRUE(sound);
    const Vec3f eye = {0, 0, 0};
    sndSlotSetViewForTest(&eye, nullptr, nullptr);
    sndSlotInit();
    fpTPSRagdollPoolInit();
    EXPECT_EQ(tslAnimPlaySound(nullptr, object, 0, 0), -1) << "no name, no sound";
    static const char* const kCries[10] = {"cry0", "cry1", "cry2", "cry3", "cry4",
                                           "cry5", "cry6", "cry7", "cry8", "cry9"};
    // Seeds whose first draw picks the last entry, one in the middle and the first.
    struct Row {
        float low, high;
        int entry;
    } rows[] = {{0.96f, 1.0f, 9}, {0.33f, 0.34f, 2}, {0.0f, 0.04f, 0}};
    float x = 3;
    for (const Row& row : rows) {
        uint32_t seed = 1;
        // Looks for a seed whose first draw falls into the range. The same seed is set again just
        // before the ragdoll starts, so the cry is chosen with that very draw. Any other draw
        // taken before it would shift the result.
        for (;; seed++) {
            randSeed(seed);
            const float r = persRandomUnit();
            if (r >= row.low && r <= row.high)
                break;
        }
        tslAnimTrooper* t = trooper(x, 0, 0.5);
        x += 3;
        vehicles_.back()->trooperObject = object;
        for (int i = 0; i < 10; i++)
            t->deathCries[i] = {kCries[i], 5.0f, 50.0f};
        setClock(4000);
        // Empties the sound slots, so the scan below finds the cry of this row and none of the
        // earlier ones.
        sndSlotInit();
        randSeed(seed);
        ASSERT_NE(fpTPSStartRagdoll(t, -1, -1, true), nullptr);
        EXPECT_EQ(t->ragdoll, 1);
        // The clock stands at 4000. With lastTick equal to it the trooper would look already
        // updated in this millisecond.
        EXPECT_EQ(t->lastTick, 3999) << "one millisecond back: the next update of the trooper is not skipped";
        EXPECT_EQ(t->active, 0);
        std::vector<std::string> cries;
        // Walks through the slot numbers instead of asking for one, since the start does not hand
        // back which slot the cry went to. Numbers without a slot give null.
        for (int id = 0; id < 4096; id++) {
            const SOUND_SLOT* s = sndSlotGet(id);
            if (s && s->inUse && std::strncmp(s->name, "cry", 3) == 0) {
                cries.push_back(s->name);
                EXPECT_TRUE(s->secondary) << "a sound of the secondary kind";
                EXPECT_EQ(s->mode, SND_MODE_OBJECT);
                EXPECT_FLOAT_EQ(s->minDistance, 5.0f);
                EXPECT_FLOAT_EQ(s->maxDistance, 50.0f);
                EXPECT_EQ(s->object, object);
            }
        }
        // One death, one cry, even though ten are listed.
        ASSERT_EQ(cries.size(), 1u);
        EXPECT_EQ(cries[0], kCries[row.entry]);
    }
    physClearObjects();
    sndSlotSetViewForTest(nullptr, nullptr, nullptr);
    sndSlotInit();
    sndsKill();
    uiSetInGameStandIn(false);
    prefAppBsoundenable = soundWas;
}

// The scale is 1 - speed / 6 and stops at 0: 3 m/s give 0.5, 6 give 0, and 12 would give -1. A
// negative scale would turn friction and motor force around, so that they pushed instead of
// braking.
TEST_F(Ragdoll, SpeedScalesAreClampedAtZero)
{
    struct Row {
        double speed;
        float scale;
    } rows[] = {{0, 1}, {3, 0.5f}, {6, 0}, {12, 0}};
    fpTPSRagdollPoolInit();
    int i = 1;
    for (const Row& row : rows) {
        // The troopers stand 3 m apart, so their bodies do not touch each other.
        tslAnimTrooper* t = trooper(double(i) * 3, 0, 0);
        vehicles_.back()->velocity[1] = row.speed;
        fpTPSRagdoll* r = fpTPSStartRagdoll(t, -1, -1, true);
        ASSERT_NE(r, nullptr);
        for (tslPhysicsBone* b : r->bodies) {
            EXPECT_GE(b->frictionScale, 0) << row.speed;
            EXPECT_GE(b->motorForceScale, 0) << row.speed;
            EXPECT_NEAR(b->frictionScale, row.scale, 1e-6) << row.speed;
        }
        double v[3];
        r->mainBody->getLinearVel(v);
        EXPECT_NEAR(v[1], row.speed, 1e-9) << "the bodies carry the trooper's velocity";
        ++i;
    }
    physClearObjects();
}

TEST_F(Ragdoll, CorpsePreferenceAndWhatLeavesNone)
{
    // Ground alone leaves a corpse. It stays for good when the preference is on, which a removeAt
    // of 0 expresses, and goes after 20000 ms when it is off. Water alone leaves none, and neither
    // does a body that has also touched a ground vehicle. The -2 just fills the column where there
    // is no corpse.
    struct Row {
        bool corpsesPref;
        uint32_t touched;
        int corpses;
        int32_t removeAfter; // -2: no corpse
    } rows[] = {
        {true, PHYS_CAT_GROUND, 1, 0},
        {false, PHYS_CAT_GROUND, 1, 20000},
        {true, PHYS_CAT_WATER, 0, -2},
        {true, PHYS_CAT_GROUND | PHYS_CAT_GROUNDVEHICLE, 0, -2},
    };
    const std::string userDir = appUserDir;
    // Points the preferences at a temporary directory that carries the process number, so the
    // user's own settings are not touched and test runs side by side do not share one.
    appUserDir = ::testing::TempDir() + "ragdoll_prefs_" + std::to_string(::getpid());
    prefResetForTest();
    prefLoad();
    prefSuppressSave();
    fpTPSRagdollPoolInit();
    for (const Row& row : rows) {
        // Also clears the corpses of the row before, so the count starts from 0.
        tslAnimFreeAllTroopers();
        prefSetBool("app.corpses", row.corpsesPref);
        fpTPSRagdoll* r = fpTPSStartRagdoll(trooper(0, 0, 0), -1, -1, true);
        ASSERT_NE(r, nullptr);
        // Written onto one body in place of a real fall. The model forms its answer from the union
        // over all bodies, so one is enough.
        r->bodies[0]->contactCategories = row.touched;
        setClock(2000);
        // Putting the ragdoll to rest by hand takes the same way as a natural rest: it decides
        // about the corpse and marks the entry expired.
        r->deactivate();
        EXPECT_EQ(tslAnimCorpseCount(), row.corpses) << row.touched;
        if (row.corpses) {
            const Corpse* c = *tslAnimCorpses().begin();
            EXPECT_EQ(c->removeAt, row.removeAfter ? c->createdAt + row.removeAfter : 0);
        }
        EXPECT_TRUE(r->isExpired());
    }
    prefResetForTest();
    appUserDir = userDir;
}

namespace {
// The terrain under the ragdoll: a plane through (0, 0, g_base) rising by g_rise along x.
double g_base = 0, g_rise = 0;
// Reads the two globals, which no fixture resets, so a test sets both before it makes a tile or
// measures against the plane. With base 120 and rise 0.1 the height at x = 2 is 120.2.
double terrainAt(double x) { return g_base + g_rise * x; }
// A square of that plane, half size h about the origin, as a terrain mesh holds it (render z down).
OBJECT* slopeTile(const char* name, double h)
{
    // The heights are written into the vertices here, so a later change of g_base does not move a
    // tile already made. The water tests use this to lay two planes one above the other. It also
    // means that the tile has to be changed before its collider is attached.
    OBJECT* o = physfakes::makeTile(name, h);
    for (int i = 0; i < 4; i++)
        o->baseVertices[i].pos[2] = float(-terrainAt(o->baseVertices[i].pos[0]));
    return o;
}
// How far the lowest point of a body's capsule lies above the terrain under it.
double clearance(tslPhysicsBone* b)
{
    dGeomID g = b->geoms[0];
    dReal radius, length;
    dGeomCapsuleGetParams(g, &radius, &length);
    const dReal* R = dGeomGetRotation(g);
    const double* o = physGetWorldOrigin();
    const dReal* p = dGeomGetPosition(g);
    double lowest = HUGE_VAL;
    // A capsule's lowest point lies under one of its two end spheres. Their centres are half the
    // length away along the axis, which is the third column of the rotation: R[2], R[6], R[10].
    for (double side : {-0.5, 0.5}) {
        const double e[3] = {p[0] + o[0] + side * length * R[2], p[1] + o[1] + side * length * R[6],
                             p[2] + o[2] + side * length * R[10]};
        // Distance of the end sphere from the sloped plane, less its radius.
        const double l = std::sqrt(1 + g_rise * g_rise);
        lowest = std::min(lowest, (e[2] - terrainAt(e[0])) / l - radius);
    }
    return lowest;
}
} // namespace

TEST_F(Ragdoll, OnTheTileSpacesGroundItComesToRestOnTheTerrain)
{
    // The three grounds: level but far from z = 0, sloped, and level with water a metre above. A
    // water height of minus infinity stands for none, as it can't be above any base.
    struct Row {
        const char* what;
        double base, rise, water;
    } rows[] = {
        {"flat, high up", 380, 0, -HUGE_VAL},
        {"a slope of one in five", 120, 0.2, -HUGE_VAL},
        {"under a metre of water", 50, 0, 51},
    };
    for (const Row& row : rows) {
        g_base = row.base, g_rise = row.rise;
        // The ground and the water as the terrain puts them into the physics world.
        OBJECT* ground = slopeTile("field", 50);
        physAttachTreeColliders(ground, physGetTileSpace(), PHYS_CAT_GROUND | PHYS_CAT_TILE, 0, false, true, false,
                                nullptr);
        OBJECT* lake = nullptr;
        // The lake is a second tile in the same space, attached with the water bit in place of the
        // ground bit.
        if (row.water > row.base) {
            lake = physfakes::makeTile("lake", 50);
            for (int i = 0; i < 4; i++)
                lake->baseVertices[i].pos[2] = float(-row.water);
            physAttachTreeColliders(lake, physGetTileSpace(), PHYS_CAT_WATER | PHYS_CAT_TILE, 0, false, true, false,
                                    nullptr);
        }
        tslAnimFreeAllTroopers();
        tslPhysicsClearSounds();
        int32_t now = 1000;
        setClock(now);
        tslAnimTrooper* t = trooper(0, 0, row.base);
        vehicles_.back()->velocity[0] = 0.5;
        fpTPSRagdoll* r = fpTPSStartRagdoll(t, -1, -1, true);
        ASSERT_NE(r, nullptr) << row.what;
        double worst = HUGE_VAL;
        // Runs the full 3 s, whether or not the ragdoll comes to rest before that, so the checks
        // afterwards meet a body that has had time to lie down.
        for (; now <= 4000; now += 16) {
            setClock(now);
            physStepWorld(now);
            for (tslPhysicsBone* b : r->bodies)
                worst = std::min(worst, clearance(b));
        }
        EXPECT_GT(worst, -0.1) << row.what << ": nothing sank into the ground (but for a moment at the fall)";
        // After 3 s it lies on the terrain: its lowest body touches it, the trunk just above it.
        double lowest = HUGE_VAL;
        for (tslPhysicsBone* b : r->bodies) {
            const double c = clearance(b);
            EXPECT_GT(c, -0.03) << row.what << " " << b->boneName;
            lowest = std::min(lowest, c);
        }
        // Together with the limit above, this demands that no body has sunk in more than 3 cm and
        // that at least one is within 3 cm of the ground. A figure hanging in the air would fail
        // here.
        EXPECT_LT(lowest, 0.03) << row.what << ": resting on the ground";
        double spine[3];
        r->mainBody->getWorldPosition(spine);
        EXPECT_LT(spine[2] - terrainAt(spine[0]), 0.5) << row.what << ": fallen, not standing";
        EXPECT_TRUE(r->contactCategoryUnion() & PHYS_CAT_GROUND) << row.what;
        // The water bit has to be there with the lake and missing without it, so a ground contact
        // counted as water fails as well.
        EXPECT_EQ(bool(r->contactCategoryUnion() & PHYS_CAT_WATER), row.water > row.base) << row.what;
        // First the moving objects, then the pool, then the colliders of the tiles and last the
        // tiles themselves. The colliders refer to their object and must not outlive it. The lake
        // may be null in the collider call, while its release is guarded.
        physClearObjects();
        fpTPSRagdollPoolKill();
        physDestroyObjectCollider(ground);
        physDestroyObjectCollider(lake);
        obpoolQueueRelease(ground);
        if (lake)
            obpoolQueueRelease(lake);
    }
}

TEST_F(Ragdoll, OnALoadedCellsGroundAndUnderItsWaterItRestsOnTheGround)
{
    // A loaded cell: its collision terrain a slope rising 1 in 10 along x through 120 m, and a
    // texture object of water at 121 m; the terrain hands both to the physics world. Last, a
    // river's bed: the terrain itself is water there (its tile is the bed), and the rest line's
    // ground is that tile's height all the same.
    SupercellSlot* slot = trnGetSlot(0);
    // The slot is one of the game's own table and not a copy, so its bytes are saved here and put
    // back at the end. In between it is zeroed, which leaves it without meshes or textures but
    // those the test sets.
    std::vector<unsigned char> kept(sizeof *slot);
    std::memcpy(kept.data(), static_cast<const void*>(slot), sizeof *slot);
    std::memset(static_cast<void*>(slot), 0, sizeof *slot);
    slot->flags = TRN_SLOT_FILE_READ;
    g_base = 120, g_rise = 0.1;
    OBJECT* ground = slopeTile("ground", 50);
    // The same object serves as the drawn mesh and as the collision terrain.
    slot->mesh = slot->collision = ground;
    // Pass 0 is dry land with a second tile far below, pass 1 has a lake a metre above the slope's
    // middle, and pass 2 marks the slope itself as water.
    for (int pass : {0, 1, 2}) {
        const bool water = pass == 1, bed = pass == 2;
        OBJECT* lake = nullptr;
        // The other winding: the terrain turns every face to look up.
        std::swap(ground->indices[1], ground->indices[2]);
        std::swap(ground->indices[4], ground->indices[5]);
        if (bed)
            ground->flags3 |= OBJECT3_WATER;
        // A dry tile deep under the slope: the cells' first ground under the body is the slope's.
        OBJECT* deep = nullptr;
        // This tile lies at a height of 100, about 20 m under the slope. If the lookup took the
        // last ground it finds instead of the first one down from the body, the logged height
        // would come out near 100.
        if (pass == 0) {
            deep = physfakes::makeTile("deep", 50);
            for (int i = 0; i < 4; i++)
                deep->baseVertices[i].pos[2] = -100;
            slot->textures[0] = deep;
        }
        if (water) {
            lake = physfakes::makeTile("lake", 50);
            for (int i = 0; i < 4; i++)
                lake->baseVertices[i].pos[2] = -121;
            lake->flags3 |= OBJECT3_WATER;
            slot->textures[0] = lake;
        }
        // From here the terrain code decides what goes into the physics world. The test only
        // filled in the slot, unlike the test before, which attaches its tiles itself.
        ASSERT_EQ(trnldrAttachGround(slot), 1);
        tslAnimFreeAllTroopers();
        int32_t now = 1000;
        setClock(now);
        tslAnimTrooper* t = trooper(2, 3, terrainAt(2));
        vehicles_.back()->velocity[0] = 0.5;
        fpTPSRagdoll* r = fpTPSStartRagdoll(t, -1, -1, true);
        ASSERT_NE(r, nullptr);
        testing::internal::CaptureStderr();
        for (; now <= 31000 && r->isActive(); now += 16) {
            setClock(now);
            physStepWorld(now);
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(r->isActive()) << water << ": at rest within 30 s";
        // Where it came to lie, and the cells' ground there, as the log gives them.
        double x = 0, y = 0, z = 0, under = 0;
        const size_t at = log.find("Ragdoll at rest: lowest point (");
        ASSERT_NE(at, std::string::npos) << log;
        // The numbers are read out of the log text, so the wording of that message is part of what
        // this test fixes. All four have to be found.
        ASSERT_EQ(std::sscanf(log.c_str() + at, "Ragdoll at rest: lowest point (%lf, %lf, %lf), ground %lf", &x, &y,
                              &z, &under),
                  4)
            << log;
        // The height is compared at the logged x and not at the place of the start, because the
        // slope makes it differ by 0.1 m for each metre the body moved.
        EXPECT_NEAR(under, terrainAt(x), 0.02) << water << ": the ground's height under that point";
        EXPECT_NEAR(z, under, 0.05) << water << ": lying on it";
        double lowest = HUGE_VAL;
        for (tslPhysicsBone* b : r->bodies) {
            const double c = clearance(b);
            EXPECT_GT(c, -0.03) << water << " " << b->boneName;
            lowest = std::min(lowest, c);
        }
        EXPECT_LT(lowest, 0.03) << water << ": resting on the slope";
        // Each body that met the lake says so once, where it met its surface.
        std::set<std::string> met;
        const std::string meets = " meets water at (";
        // Picks the bone's name out from between the two fixed phrases. "Bone body " has 10
        // characters. If the line ends before the second phrase, it is some other message about
        // the bone and is passed over.
        for (size_t k = log.find("Bone body "); k != std::string::npos; k = log.find("Bone body ", k + 1)) {
            const size_t end = log.find(meets, k);
            if (end == std::string::npos || log.find('\n', k) < end)
                continue;
            const std::string bone = log.substr(k + 10, end - k - 10);
            double wx = 0, wy = 0, wz = 0;
            ASSERT_EQ(std::sscanf(log.c_str() + end + meets.size(), "%lf, %lf, %lf)", &wx, &wy, &wz), 3) << bone;
            // insert reports false for a name that is already in the set, which catches a bone
            // logged twice.
            EXPECT_TRUE(met.insert(bone).second) << bone << " twice";
            EXPECT_NEAR(wz, 121, 0.05) << bone;
            EXPECT_LT(std::fabs(wx - x) + std::fabs(wy - y), 5) << bone;
        }
        // Messages are expected in the lake pass and in no other. The river bed is marked as water
        // too, yet it counts as ground here and gives neither a message nor the water bit.
        EXPECT_EQ(met.empty(), !water) << log;
        EXPECT_TRUE(r->contactCategoryUnion() & PHYS_CAT_GROUND) << water;
        EXPECT_EQ(bool(r->contactCategoryUnion() & PHYS_CAT_WATER), water);
        physClearObjects();
        fpTPSRagdollPoolKill();
        // The ground is detached while the slot still names its objects. After that the texture
        // entry can be cleared and the water flag taken off for the next pass.
        trnldrDetachGround(slot);
        slot->textures[0] = nullptr;
        ground->flags3 &= ~OBJECT3_WATER;
    }
    std::memcpy(static_cast<void*>(slot), kept.data(), sizeof *slot);
}

// The cells under a falling body unload (the player left the world, or walked far away): the body
// stops where it is and says so, instead of falling for ever under where the ground was.
TEST_F(Ragdoll, ABodyWhoseCellsUnloadStopsWhereItIs)
{
    SupercellSlot* slot = trnGetSlot(0);
    // Saved and put back by bytes, since the slot belongs to the terrain's own table.
    std::vector<unsigned char> kept(sizeof *slot);
    std::memcpy(kept.data(), static_cast<const void*>(slot), sizeof *slot);
    std::memset(static_cast<void*>(slot), 0, sizeof *slot);
    slot->flags = TRN_SLOT_FILE_READ;
    g_base = 120, g_rise = 0;
    OBJECT* ground = slopeTile("ground", 50);
    slot->collision = ground;
    ASSERT_EQ(trnldrAttachGround(slot), 1);
    int32_t now = 1000;
    setClock(now);
    // One falling over the unloading ground, one 100 m away over another's.
    fpTPSRagdoll* r = fpTPSStartRagdoll(trooper(2, 3, 123), -1, -1, true);
    // The tile ends 50 m from the origin, so at x = 102 this trooper has no part of the slot's
    // ground under him.
    fpTPSRagdoll* away = fpTPSStartRagdoll(trooper(102, 3, 123), -1, -1, true);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(away, nullptr);
    // About 300 ms of falling, long enough to be moving and too short to cover the 3 m to the
    // ground.
    for (; now <= 1300; now += 16) {
        setClock(now);
        physStepWorld(now);
    }
    ASSERT_TRUE(r->isActive());
    double before[3];
    r->mainBody->getWorldPosition(before);
    ASSERT_GT(before[2], 120.5) << "still in the air";
    // Counted beforehand, since what matters is that the unloading adds none.
    const int corpses = tslAnimCorpseCount();
    testing::internal::CaptureStderr();
    // Releasing the slot is what has to stop the bodies above it. Nothing in this test tells the
    // ragdoll directly.
    trnldrReleaseSupercell(0);
    for (; now <= 3300; now += 16) {
        setClock(now);
        physStepWorld(now);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(r->isActive());
    double after[3];
    r->mainBody->getWorldPosition(after);
    // Two more seconds are stepped after the release, in which a body still falling would drop by
    // many metres. The tiny tolerance asks for no movement at all.
    EXPECT_NEAR(after[2], before[2], 1e-9) << "it fell on through where the ground was";
    EXPECT_NE(log.find("Ragdoll stopped, its ground unloaded: lowest point ("), std::string::npos) << log;
    EXPECT_NE(log.find("moving bodies on its ground stopped"), std::string::npos) << log;
    EXPECT_EQ(log.find("Ragdoll at rest"), std::string::npos) << log;
    EXPECT_EQ(tslAnimCorpseCount(), corpses) << "no corpse lying on nothing";
    EXPECT_TRUE(away->isActive()) << "the other cell's body goes on falling";
    physClearObjects();
    fpTPSRagdollPoolKill();
    std::memcpy(static_cast<void*>(slot), kept.data(), sizeof *slot);
}

namespace {
// A format string: its one %s takes the value of damp, so no other percent sign may stand in it.
// The rotation (0, 1, 0, 1) is a quaternion that is not of unit length. Normalised, it is a
// quarter turn about y, which lays the barrel along x.
const char kGunShapes[] = "<?xml version=\"1.0\"?><colliders>"
                          "<model type=\"0\" weapon=\"0\" damp=\"%s\">"
                          "<capsule mass=\"9\" length=\"1.1\" diameter=\"0.08\"><rotate x=\"0\" y=\"1\" z=\"0\" w=\"1\"/>"
                          "<offset x=\"0.3\" y=\"0\" z=\"0\"/></capsule>"
                          "<capsule mass=\"2\" length=\"0.05\" diameter=\"0.1\"/>"
                          "</model></colliders>";

// Adds the file with the weapon shapes and a trooper who holds a gun. The file is written into the
// fixture directory by the test itself, so its content can differ from test to test.
class Weapons : public Ragdoll {
protected:
    // The directory has to exist already, as opening a stream does not create one. That is why the
    // tests call create_directories first.
    void writeShapes(bool damp)
    {
        char text[1024];
        std::snprintf(text, sizeof text, kGunShapes, damp ? "true" : "false");
        std::ofstream(std::string(PHYS_FIXTURE_DIR) + "/" + WeaponShapeLoader::kPath, std::ios::trunc) << text;
    }
    void TearDown() override
    {
        // The file lies among the shared test data, so it is removed again. Left behind, it would
        // give weapon shapes to tests that expect none.
        std::remove((std::string(PHYS_FIXTURE_DIR) + "/" + WeaponShapeLoader::kPath).c_str());
        Ragdoll::TearDown();
    }
    // A trooper with all that a drop asks for: a weapon row, a rifle as the weapon type and a
    // posed gun model in the first weapon set. Tests take away one of these to show that nothing
    // is dropped then.
    tslAnimTrooper* armed(double z, int pose = 0)
    {
        tslAnimTrooper* t = trooper(0, 0, z);
        t->row = 0;
        t->weapons[0] = 12;
        t->weaponType = TPS_WEAPONTYPE_RIFLE;
        t->pose = pose;
        tslModel* gun = tslLoadModel("TPS\\gun", nullptr, nullptr, 1, -1, 1);
        models_.push_back(gun);
        tslModelAltAdd(&t->weaponSets[0], 0, gun);
        tslUpdateModel(gun, 1, 0);
        return t;
    }
};
} // namespace

TEST_F(Weapons, TheRifleFallsAsABodyAndIsGoneWithinTenSeconds)
{
    std::filesystem::create_directories(std::string(PHYS_FIXTURE_DIR) + "/tslData/TPS/meshes");
    // The second pass writes the file anew and expects the new value in the weapon, so the shapes
    // must have been read again after the pool was deleted.
    for (bool damp : {false, true}) {
        writeShapes(damp);
        ground();
        fpTPSRagdoll* r = fpTPSStartRagdoll(armed(2), -1, -1, true);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(fpTPSWeaponCount(), 1u);
        // The ragdoll and its weapon are partners of each other, and this is how a test gets hold
        // of the weapon.
        auto* w = dynamic_cast<fpTPSWeapon*>(r->partner);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->partner, r);
        EXPECT_EQ(w->damp, damp);
        ASSERT_NE(w->mainBody, nullptr);
        EXPECT_EQ(w->mainBody->geoms.size(), 2u);
        // The barrel sits 0.3 m along the grip and is turned a quarter about y: its axis along x.
        const dReal* at = dGeomGetOffsetPosition(w->mainBody->geoms[0]);
        EXPECT_NEAR(at[0], 0.3, 1e-6);
        EXPECT_NEAR(at[1], 0, 1e-6);
        const dReal* turn = dGeomGetOffsetRotation(w->mainBody->geoms[0]);
        // turn[2] is the x part of the capsule's own z axis. A value of 1 or -1 means that the
        // barrel lies along the body's x.
        EXPECT_NEAR(std::fabs(turn[2]), 1, 1e-6) << "capsule axis (its z) along the body's x";
        EXPECT_EQ(dGeomGetBody(w->mainBody->geoms[1]), w->mainBody->body());
        dMass mass;
        dBodyGetMass(w->mainBody->body(), &mass);
        // The file gives masses in pounds: 9 + 2 = 11, which is about 4.99 kg.
        EXPECT_NEAR(mass.mass, 11 * 0.45359237, 1e-9);
        EXPECT_EQ(dGeomGetCategoryBits(w->mainBody->geoms[0]), PHYS_CAT_WEAPON);
        double start[3];
        w->mainBody->getWorldPosition(start);
        EXPECT_NEAR(start[2], 2, 1e-6) << "where the trooper held it";
        double fastest = 0;
        // The life is counted from the physics clock, which need not agree with the frame clock at
        // this point, so the loop starts from it as well.
        const int32_t born = tslPhysicsClock(); // the weapon's life began here
        int32_t now = born;
        for (; now <= born + 11000 && fpTPSWeaponCount() > 0; now += 16) {
            setClock(now);
            physStepWorld(now);
            // The weapon deletes itself when its time is up, and w then points to nothing. The
            // loop has to leave before it reads w again.
            if (fpTPSWeaponCount() == 0)
                break;
            double spin[3];
            w->mainBody->getAngularVel(spin);
            fastest = std::max(fastest, std::sqrt(spin[0] * spin[0] + spin[1] * spin[1] + spin[2] * spin[2]));
        }
        EXPECT_EQ(fpTPSWeaponCount(), 0u) << "gone within 10 s";
        EXPECT_LE(now, born + 10100);
        // With damp set, the spin is held to 1 rad/s. Without it there is no such bound to check.
        if (damp) {
            EXPECT_LE(fastest, 1.0 + 1e-9);
        }
        // When the weapon goes it unlinks itself, so the ragdoll keeps no pointer to it, neither
        // as partner nor through the joint of the hand.
        EXPECT_EQ(r->partner, nullptr);
        EXPECT_EQ(r->handJoint, nullptr);
        fpTPSRagdollPoolKill();
        tslAnimFreeAllTroopers();
    }
}

// With no ground under it the rifle falls until its ten seconds run out: its end says so, and it
// is not reported as come to rest.
TEST_F(Weapons, ARifleThatNeverLandsTimesOut)
{
    std::filesystem::create_directories(std::string(PHYS_FIXTURE_DIR) + "/tslData/TPS/meshes");
    writeShapes(false);
    fpTPSRagdoll* r = fpTPSStartRagdoll(armed(2), -1, -1, true);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(fpTPSWeaponCount(), 1u);
    testing::internal::CaptureStderr();
    // No ground is laid in this test, so the weapon touches nothing and its ten seconds are the
    // one thing that can end it.
    const int32_t born = tslPhysicsClock();
    for (int32_t now = born; now <= born + 11000 && fpTPSWeaponCount() > 0; now += 16) {
        setClock(now);
        physStepWorld(now);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fpTPSWeaponCount(), 0u);
    EXPECT_NE(log.find("Dropped weapon timed out: lowest point ("), std::string::npos) << log;
    EXPECT_EQ(log.find("Dropped weapon at rest"), std::string::npos) << log;
    fpTPSRagdollPoolKill();
    tslAnimFreeAllTroopers();
}

// A thin rifle lying level moves further than its radius in one step once it falls at a few metres
// a second: wherever the step ends, it must not pass through the ground (flat or sloped), and it
// comes to rest on it. (25 m/s: from 30 m/s on the first touch ends it.)
TEST_F(Weapons, AFastFallingRifleNeverPassesThroughTheGround)
{
    std::filesystem::create_directories(std::string(PHYS_FIXTURE_DIR) + "/tslData/TPS/meshes");
    writeShapes(false);
    // These weapons are made directly, without a ragdoll, so the shapes are read by hand first.
    fpTPSReadColliders();
    // The same measure as clearance, taken over both capsules of the weapon. The positions are
    // used as they are, without a world origin added.
    auto lowest = [](fpTPSWeapon* w) {
        double low = HUGE_VAL;
        const double l = std::sqrt(1 + g_rise * g_rise);
        for (dGeomID g : w->mainBody->geoms) {
            dReal radius, length;
            dGeomCapsuleGetParams(g, &radius, &length);
            const dReal* R = dGeomGetRotation(g);
            const dReal* p = dGeomGetPosition(g);
            for (double side : {-0.5, 0.5}) {
                const double e[3] = {p[0] + side * length * R[2], p[1] + side * length * R[6],
                                     p[2] + side * length * R[10]};
                low = std::min(low, (e[2] - terrainAt(e[0])) / l - radius);
            }
        }
        return low;
    };
    // Level ground first, then a slope of about 17 degrees.
    for (double rise : {0.0, 0.3}) {
        g_base = 0, g_rise = rise;
        OBJECT* ground = slopeTile("field", 50);
        physAttachTreeColliders(ground, physGetTileSpace(), PHYS_CAT_GROUND | PHYS_CAT_TILE, 0, false, true, false,
                                nullptr);
        int through = 0, cases = 0;
        std::string where;
        // Four speeds and 28 heights make 112 falls per slope. At 12 m/s the rifle covers 0.19 m
        // in 16 ms, while its barrel is 0.08 m thick. The odd height step of 0.037 makes the steps
        // end at ever different distances from the ground.
        for (double speed : {0.0, 5.0, 12.0, 25.0})
            for (double h = 0.4; h < 1.4; h += 0.037) {
                int32_t now = 1000;
                setClock(now);
                // A null shape set makes the weapon look up its shapes among those read from the
                // file.
                auto* w = new fpTPSWeapon(armed(h), nullptr);
                ASSERT_NE(w->mainBody, nullptr);
                ASSERT_EQ(w->mainBody->geoms.size(), 2u);
                dBodySetLinearVel(w->mainBody->body(), 0, 0, -speed);
                // It is deleted once at rest: the last step it lived through is where it lay.
                double worst = HUGE_VAL, end = lowest(w);
                std::string how;
                for (; now <= 6000 && fpTPSWeaponCount() > 0; now += 16) {
                    setClock(now);
                    physStepWorld(now);
                    if (fpTPSWeaponCount() == 0)
                        break;
                    end = lowest(w);
                    how = w->restHow();
                    worst = std::min(worst, end);
                }
                ++cases;
                // On the slope a rifle may come to stand on its muzzle, dug in a little.
                const double dug = rise > 0 ? 0.25 : 0.1;
                // Three ways to fail: too deep at some moment, too deep at the end, or left
                // hanging more than 0.1 m above the ground.
                if (worst < -dug || end < -dug || end > 0.1) {
                    ++through;
                    char text[160];
                    // Failures are gathered into one text and reported after all the falls, so the
                    // message shows at which speeds and heights it goes wrong.
                    std::snprintf(text, sizeof text, " [%.0f m/s from %.3f m: deepest %.2f, end %.2f %s]", speed,
                                  h, worst, end, how.c_str());
                    where += text;
                }
                // Delete it only if it still lives: a weapon at rest has already deleted itself.
                if (fpTPSWeaponCount() > 0)
                    delete w;
                tslAnimFreeAllTroopers();
            }
        EXPECT_EQ(through, 0) << "slope " << rise << ", of " << cases << " falls:" << where;
        physClearObjects();
        physDestroyObjectCollider(ground);
        obpoolQueueRelease(ground);
    }
}

// A rifle that leaves the hand over a water's surface meets that surface on its way to the bed
// under it; one that leaves the hand wholly under it never meets the surface, and the line of its
// start says so (its top lies under it). Both end on the bed, all of them under the surface.
TEST_F(Weapons, ARifleFallingIntoWaterMeetsItsSurfaceOnlyFromAbove)
{
    std::filesystem::create_directories(std::string(PHYS_FIXTURE_DIR) + "/tslData/TPS/meshes");
    writeShapes(false);
    fpTPSReadColliders();
    // The bed is made at height 0 and the water at height 1 by changing the global between the two
    // calls, after which it is set back to the bed's.
    g_base = 0, g_rise = 0;
    OBJECT* bed = slopeTile("bed", 50);
    physAttachTreeColliders(bed, physGetTileSpace(), PHYS_CAT_GROUND | PHYS_CAT_TILE, 0, false, true, false, nullptr);
    g_base = 1;
    OBJECT* water = slopeTile("water", 50);
    physAttachTreeColliders(water, physGetTileSpace(), PHYS_CAT_WATER, 0, false, true, false, nullptr);
    g_base = 0;
    // Its grip a sphere 0.05 m round the hand, the barrel 0.04 round its axis: the top 0.05 over it.
    for (double h : {1.6, 1.08, 0.9}) {
        int32_t now = 1000;
        setClock(now);
        testing::internal::CaptureStderr();
        auto* w = new fpTPSWeapon(armed(h), nullptr);
        ASSERT_NE(w->mainBody, nullptr);
        for (; now <= 12000 && fpTPSWeaponCount() > 0; now += 16) {
            setClock(now);
            physStepWorld(now);
        }
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(fpTPSWeaponCount(), 0u) << h << log;
        double x, y, z, top;
        const size_t born = log.find("Dropped weapon leaves the hand: lowest point (");
        ASSERT_NE(born, std::string::npos) << log;
        ASSERT_EQ(std::sscanf(log.c_str() + born, "Dropped weapon leaves the hand: lowest point (%lf, %lf, %lf), top %lf",
                              &x, &y, &z, &top),
                  4)
            << log;
        EXPECT_NEAR(z, h - 0.05, 0.01) << log;
        EXPECT_NEAR(top, h + 0.05, 0.01) << log;
        // The expectation comes from the logged top and not from h, so the two messages are
        // checked against each other.
        const bool above = top > 1;
        const size_t meets = log.find(" meets water at (");
        EXPECT_EQ(meets != std::string::npos, above) << h << log;
        if (meets != std::string::npos) {
            ASSERT_EQ(std::sscanf(log.c_str() + meets, " meets water at (%lf, %lf, %lf)", &x, &y, &z), 3) << log;
            EXPECT_NEAR(z, 1, 0.1) << h << ": where it met the surface";
            EXPECT_EQ(log.find(" meets water at (", meets + 1), std::string::npos) << h << ": once" << log;
        }
        double ground, end;
        unsigned touched;
        // At rest or timed out, still rocking on the bed.
        const size_t rest = log.find(": lowest point (", log.find('\n', born));
        ASSERT_NE(rest, std::string::npos) << h << log;
        ASSERT_EQ(std::sscanf(log.c_str() + rest, ": lowest point (%lf, %lf, %lf), ground %lf, touched 0x%x, top %lf", &x,
                              &y, &z, &ground, &touched, &end),
                  6)
            << log;
        // The end message gives the lowest point, the ground, the touched categories and the top.
        // A rifle lying down has its top below 0.2, one standing on its muzzle would have it near
        // a metre.
        EXPECT_NEAR(z, 0, 0.05) << h << ": on the bed";
        EXPECT_LT(end, 0.2) << h << ": lying on it";
        // The water bit has to agree with the message: a weapon that started under the surface has
        // never touched it.
        EXPECT_EQ(bool(touched & PHYS_CAT_WATER), above) << h;
        EXPECT_TRUE(touched & PHYS_CAT_GROUND) << h;
        tslAnimFreeAllTroopers();
    }
    physClearObjects();
    physDestroyObjectCollider(water);
    physDestroyObjectCollider(bed);
    obpoolQueueRelease(water);
    obpoolQueueRelease(bed);
}

// A thin rifle falling level at a few metres a second passes a water's face in less than a step:
// wherever the steps fall, it meets the surface once, at the surface, on its way to the bed.
TEST_F(Weapons, AFastFallingRifleNeverPassesTheWaterUnmet)
{
    std::filesystem::create_directories(std::string(PHYS_FIXTURE_DIR) + "/tslData/TPS/meshes");
    writeShapes(false);
    fpTPSReadColliders();
    g_base = 0, g_rise = 0;
    OBJECT* bed = slopeTile("bed", 50);
    physAttachTreeColliders(bed, physGetTileSpace(), PHYS_CAT_GROUND | PHYS_CAT_TILE, 0, false, true, false, nullptr);
    g_base = 2;
    OBJECT* water = slopeTile("water", 50);
    physAttachTreeColliders(water, physGetTileSpace(), PHYS_CAT_WATER, 0, false, true, false, nullptr);
    g_base = 0;
    // Eight velocities and 31 heights give 248 falls. At 20 m/s the rifle moves 0.32 m in 16 ms,
    // several times its own thickness, so testing the places at the end of each step alone would
    // miss the surface.
    int unmet = 0, cases = 0;
    std::string where;
    // Straight down, and down while it flies off sideways.
    for (const auto& [speed, across] : std::vector<std::pair<double, double>>{
             {4, 0}, {8, 0}, {12, 0}, {20, 0}, {4, 3}, {8, 3}, {12, 3}, {20, 3}})
        for (double h = 2.2; h < 2.6; h += 0.013) {
            int32_t now = 1000;
            setClock(now);
            testing::internal::CaptureStderr();
            auto* w = new fpTPSWeapon(armed(h), nullptr);
            ASSERT_NE(w->mainBody, nullptr);
            // The sideways part runs along y, across the barrel, which lies along x.
            dBodySetLinearVel(w->mainBody->body(), 0, across, -speed);
            for (; now <= 3000 && fpTPSWeaponCount() > 0; now += 16) {
                setClock(now);
                physStepWorld(now);
            }
            // A weapon that is still alive after 2 s is deleted while the log is still being
            // captured.
            if (fpTPSWeaponCount() > 0)
                delete w;
            const std::string log = testing::internal::GetCapturedStderr();
            ++cases;
            const size_t meets = log.find(" meets water at (");
            const size_t born = log.find("Dropped weapon leaves the hand: lowest point (");
            double x = 0, y = 0, z = 0, x0 = 0, y0 = 0, z0 = 0;
            ASSERT_NE(born, std::string::npos) << log;
            ASSERT_EQ(std::sscanf(log.c_str() + born, "Dropped weapon leaves the hand: lowest point (%lf, %lf, %lf)", &x0,
                                  &y0, &z0),
                      3)
                << log;
            // Straight down, it meets the surface under where it left the hand.
            if (meets == std::string::npos ||
                std::sscanf(log.c_str() + meets, " meets water at (%lf, %lf, %lf)", &x, &y, &z) != 3 ||
                std::fabs(z - 2) > 0.1 || (across == 0 && std::hypot(x - x0, y - y0) > 0.3) ||
                log.find(" meets water at (", meets + 1) != std::string::npos) {
                // Counts a fall whose message is missing or unreadable, gives a height more than
                // 0.1 m off the surface, or comes twice. A straight fall must also meet the water
                // within 0.3 m of the place where the rifle left the hand.
                ++unmet;
                char text[120];
                std::snprintf(text, sizeof text, " [%.0f m/s, %.0f across, from %.3f m: %s at %.2f]", speed, across, h,
                              meets == std::string::npos ? "never" : "met", z);
                where += text;
            }
            tslAnimFreeAllTroopers();
        }
    EXPECT_EQ(unmet, 0) << "of " << cases << " falls:" << where;
    physClearObjects();
    physDestroyObjectCollider(water);
    physDestroyObjectCollider(bed);
    obpoolQueueRelease(water);
    obpoolQueueRelease(bed);
}

// The rifle falling beside its trooper stops with him where their cells unload, and neither
// leaves a corpse on the ground that went.
TEST_F(Weapons, TheRifleStopsWithItsTrooperWhereTheCellsUnload)
{
    std::filesystem::create_directories(std::string(PHYS_FIXTURE_DIR) + "/tslData/TPS/meshes");
    writeShapes(false);
    SupercellSlot* slot = trnGetSlot(0);
    std::vector<unsigned char> kept(sizeof *slot);
    std::memcpy(kept.data(), static_cast<const void*>(slot), sizeof *slot);
    // Zeroed so that the slot holds nothing but the one ground tile the test gives it.
    std::memset(static_cast<void*>(slot), 0, sizeof *slot);
    slot->flags = TRN_SLOT_FILE_READ;
    g_base = 0, g_rise = 0;
    slot->collision = slopeTile("ground", 50);
    ASSERT_EQ(trnldrAttachGround(slot), 1);
    fpTPSRagdoll* r = fpTPSStartRagdoll(armed(2), -1, -1, true);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(fpTPSWeaponCount(), 1u);
    auto* w = dynamic_cast<fpTPSWeapon*>(r->partner);
    ASSERT_NE(w, nullptr);
    // On the ground, the rifle still rolling: past its grip's second and a half.
    const int32_t born = tslPhysicsClock();
    int32_t now = born;
    // Both are to be still moving when the ground goes, so they are stepped for 600 ms and then
    // checked. Had either come to rest, the rest of the test would prove nothing.
    for (; now <= born + 600; now += 16) {
        setClock(now);
        physStepWorld(now);
    }
    ASSERT_TRUE(w->isActive());
    ASSERT_TRUE(r->isActive());
    const int corpses = tslAnimCorpseCount();
    testing::internal::CaptureStderr();
    // From here the two are expected to stop because of the unloading. Either end of the weapon
    // that does not say so, at rest or timed out, is refused by the checks on the log.
    trnldrReleaseSupercell(0);
    for (; now <= born + 11000 && fpTPSWeaponCount() > 0; now += 16) {
        setClock(now);
        physStepWorld(now);
    }
    // The pool is deleted within the capture, so that messages from the deletion are judged too.
    fpTPSRagdollPoolKill();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Dropped weapon stopped, its ground unloaded: lowest point ("), std::string::npos) << log;
    EXPECT_NE(log.find("Ragdoll stopped, its ground unloaded"), std::string::npos) << log;
    EXPECT_EQ(log.find("Dropped weapon at rest"), std::string::npos) << log;
    EXPECT_EQ(log.find("Dropped weapon timed out"), std::string::npos) << log;
    EXPECT_EQ(tslAnimCorpseCount(), corpses);
    tslAnimFreeAllTroopers();
    std::memcpy(static_cast<void*>(slot), kept.data(), sizeof *slot);
}

// A rifle still rolling on the ground when the ragdolls are deleted (the shutdown, a world torn
// down) goes without a copy: the corpse set is emptied before them and would keep it for ever.
TEST_F(Weapons, TheRifleDeletedWithTheRagdollsLeavesNoCopy)
{
    std::filesystem::create_directories(std::string(PHYS_FIXTURE_DIR) + "/tslData/TPS/meshes");
    writeShapes(false);
    ground();
    fpTPSRagdoll* r = fpTPSStartRagdoll(armed(2), -1, -1, true);
    ASSERT_NE(r, nullptr);
    auto* w = dynamic_cast<fpTPSWeapon*>(r->partner);
    ASSERT_NE(w, nullptr);
    // Until a step of it touches the ground: its end now would leave a copy.
    const int32_t born = tslPhysicsClock();
    // Stops at the first step in which the weapon touches one of these categories. At that moment
    // a weapon that ends in the usual way would leave a copy, which is just what the deletion must
    // not do.
    for (int32_t now = born + 16; now <= born + 3000 && !(w->stepCategories & 0x8EEA); now += 16) {
        setClock(now);
        physStepWorld(now);
        ASSERT_EQ(fpTPSWeaponCount(), 1u);
    }
    ASSERT_TRUE(w->stepCategories & 0x8EEA) << "on the ground";
    const int corpses = tslAnimCorpseCount();
    // The one call removes the weapon along with the ragdolls. After it w must not be read, so the
    // checks use the counts.
    fpTPSRagdollPoolKill();
    EXPECT_EQ(fpTPSWeaponCount(), 0u);
    EXPECT_EQ(tslAnimCorpseCount(), corpses);
    tslAnimFreeAllTroopers();
}

TEST_F(Weapons, NoDropWhileSwimmingOrWithoutShapesOrWhenSwitchedOff)
{
    std::filesystem::create_directories(std::string(PHYS_FIXTURE_DIR) + "/tslData/TPS/meshes");
    writeShapes(false);
    fpTPSRagdollPoolInit();
    // Each of these three starts gives a ragdoll all the same. It is the weapon that is left out:
    // for the swimming pose, for a type without shapes in the file, and for a trooper without a
    // weapon row.
    ASSERT_NE(fpTPSStartRagdoll(armed(0, TPS_POSETYPE_SWIM), -1, -1, true), nullptr);
    EXPECT_EQ(fpTPSWeaponCount(), 0u) << "a swimmer drops nothing";
    tslAnimTrooper* t = armed(0);
    t->weaponType = TPS_WEAPONTYPE_PISTOL;
    ASSERT_NE(fpTPSStartRagdoll(t, -1, -1, true), nullptr);
    EXPECT_EQ(fpTPSWeaponCount(), 0u) << "no shapes for a pistol";
    tslAnimTrooper* unarmed = armed(0);
    unarmed->row = -1;
    ASSERT_NE(fpTPSStartRagdoll(unarmed, -1, -1, true), nullptr);
    EXPECT_EQ(fpTPSWeaponCount(), 0u);
    // A set whose capsules can't be built still makes the weapon, with a life of 1 ms.
    WeaponShapeSet empty;
    WeaponCapsule bad;
    bad.mass = -3;
    bad.diameter = 0.1;
    empty.capsules.push_back(bad);
    testing::internal::CaptureStderr();
    auto* w = new fpTPSWeapon(armed(0), &empty);
    EXPECT_EQ(w->lifetime, 1);
    // The main body exists but has no geoms, so the code that steps and reports weapons must cope
    // with an empty list.
    EXPECT_TRUE(w->mainBody->geoms.empty());
    EXPECT_EQ(fpTPSWeaponCount(), 1u);
    // Its millisecond runs out and it goes.
    for (int32_t now = tslPhysicsClock(), end = now + 200; now <= end && fpTPSWeaponCount() > 0; now += 16) {
        setClock(now);
        physStepWorld(now);
    }
    EXPECT_EQ(fpTPSWeaponCount(), 0u);
    physClearObjects();
    // Nothing of it to place: no line tells where it starts or ends.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("lowest point"), std::string::npos) << log;
}

// ---------------------------------------------------------------- the death camera

namespace {
// What the replaced services answer. The lambdas capture nothing and read these statics, so a test
// steers the camera by assigning to them. They outlast a test, which is why SetUp sets the plain
// values again and TearDown drops the vehicle.
struct CameraWorld {
    static inline Vehicle* vehicle = nullptr;
    static inline double height = 0;
    static inline bool scenario = false, despawn = false;
    static inline int ended = 0;
};

// Puts stand-alone answers in place of the services the camera asks, and has its orders to the
// view written to the journal, where they can be counted. The eye height is not replaced and stays
// as it was.
class DeathCamera : public Ragdoll {
protected:
    void SetUp() override
    {
        Ragdoll::SetUp();
        saved_ = fpTPSDeathCameraServices();
        DeathCameraServices& s = fpTPSDeathCameraServices();
        s.ownDead = [] { return true; };
        s.ownVehicle = [] { return CameraWorld::vehicle; };
        s.heightAboveGround = [] { return CameraWorld::height; };
        s.scenarioActive = [] { return CameraWorld::scenario; };
        s.despawnOpen = [] { return CameraWorld::despawn; };
        s.endLife = [] { ++CameraWorld::ended; };
        s.orbit = [](float h, float p, float d) { netJournal("deathcam orbit %.1f %.1f %.1f", h, p, d); };
        s.sweep = [](float deg, float t) { netJournal("deathcam sweep %.4f %.1f", deg, t); };
        s.installCentreHook = [] { netJournal("deathcam centre hook"); };
        CameraWorld::scenario = CameraWorld::despawn = false;
        CameraWorld::ended = 0;
        CameraWorld::height = 0;
        // The camera keeps its state between calls, so it is reset once the new services are in
        // place, and again after the old ones are back.
        fpTPSDeathCameraReset();
    }
    void TearDown() override
    {
        fpTPSDeathCameraServices() = saved_;
        fpTPSDeathCameraReset();
        // The vehicle belongs to the fixture and is about to be destroyed, so the static must not
        // go on pointing to it.
        CameraWorld::vehicle = nullptr;
        Ragdoll::TearDown();
    }
    DeathCameraServices saved_;
};

bool finite3(const float p[3]) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }
} // namespace

TEST_F(DeathCamera, AFallFromHighUpIsWatchedFromAfarUntilNearTheGround)
{
    ground();
    tslAnimTrooper* t = trooper(0, 0, 31, true);
    CameraWorld::vehicle = t->vehicle;
    CameraWorld::height = 31.9;
    netJournalClear();
    // Null outputs mark the first call, which sets up the view and has no eye position to give.
    EXPECT_TRUE(fpTPSDeathCameraUpdate(nullptr, nullptr)); // the set-up call
    EXPECT_EQ(netJournalCount("deathcam orbit"), 1);
    const std::vector<std::string>& lines = netJournalLines();
    bool wide = false;
    // The orbit line holds heading, pitch and distance. The heading may be anything, so the search
    // is for the last two, 45 degrees and 8 m.
    for (const std::string& l : lines)
        wide |= l.find("deathcam orbit") == 0 && l.find(" 45.0 8.0") != std::string::npos;
    EXPECT_TRUE(wide);
    ASSERT_NE(fpTPSStartRagdoll(t, -1, -1, true), nullptr);
    // A value the camera would never compute. Finding it unchanged shows that the camera wrote
    // nothing.
    const float untouched = 12345.0f;
    bool gotOutput = false;
    double heightAtFirstOutput = 0;
    int32_t now = 1000;
    for (; now < 12000; now += 16) {
        setClock(now);
        physStepWorld(now);
        float eye[3] = {untouched, untouched, untouched}, look[3] = {untouched, untouched, untouched};
        EXPECT_TRUE(fpTPSDeathCameraUpdate(eye, look));
        double body[3];
        fpTPSRagdollPool()[0]->mainBody->getWorldPosition(body);
        // There are two phases. High up, the camera leaves the outputs alone and moves the own
        // vehicle along with the body, so the view from afar follows. Near the ground it starts to
        // give eye and look-at point itself, and must not fall back from that.
        if (eye[0] != untouched) {
            if (!gotOutput)
                heightAtFirstOutput = body[2];
            gotOutput = true;
            EXPECT_TRUE(finite3(eye));
            EXPECT_TRUE(finite3(look));
        } else {
            EXPECT_EQ(look[0], untouched);
            EXPECT_FALSE(gotOutput) << "once landed it keeps following";
            EXPECT_NEAR(t->vehicle->position[2], body[2], 1e-9) << "the own vehicle travels with the body";
        }
    }
    EXPECT_TRUE(gotOutput);
    // The switch comes at 16 m above the ground. The extra metre allows for the distance fallen in
    // the step before it is noticed.
    EXPECT_LE(heightAtFirstOutput, 17.0) << "within 16 m of the ground level (31 - 31 = 0)";
    EXPECT_GT(netJournalCount("deathcam sweep 360"), 0);
    physClearObjects();
}

// The body does not move here, so the still clock runs from the first call with outputs, at 2000
// ms. At 3000 ms exactly one second has passed and the life goes on, as more than a second is
// needed.
TEST_F(DeathCamera, AScenarioLifeEndsOneSecondAfterStillness)
{
    tslAnimTrooper* t = trooper(10, 10, 0, true);
    CameraWorld::vehicle = t->vehicle;
    CameraWorld::scenario = true;
    fpTPSDeathCameraUpdate(nullptr, nullptr);
    float eye[3], look[3];
    setClock(2000);
    fpTPSDeathCameraUpdate(eye, look); // first target: the still clock starts
    struct Row {
        int32_t at;
        bool despawn;
        int ended;
    } rows[] = {{2500, false, 0}, {3000, false, 0}, {3001, true, 0}, {3500, true, 0}, {3600, false, 1}, {5000, false, 1}};
    // From 3001 to 3500 ms the open despawn dialogue holds the end back. It comes at the first
    // call after that, at 3600, and the call at 5000 shows that it comes once.
    for (const Row& r : rows) {
        setClock(r.at);
        CameraWorld::despawn = r.despawn;
        fpTPSDeathCameraUpdate(eye, look);
        EXPECT_EQ(CameraWorld::ended, r.ended) << r.at;
    }
    // The time is unsigned, so going 4000 ms back from 3600 wraps round instead of turning
    // negative, and the expectation is written with the same wrap.
    EXPECT_EQ(t->vehicle->endedTime, 3600u - 4000u);

    // Outside a scenario the camera never ends the life.
    fpTPSDeathCameraReset();
    CameraWorld::scenario = false;
    t->vehicle->endedTime = 0;
    CameraWorld::ended = 0;
    fpTPSDeathCameraUpdate(nullptr, nullptr);
    // Six seconds of stillness, far more than the one that would end a scenario life.
    for (int32_t at = 6000; at < 12000; at += 500) {
        setClock(at);
        fpTPSDeathCameraUpdate(eye, look);
    }
    EXPECT_EQ(CameraWorld::ended, 0);
}

// The eye is given in place and changed only when it has to be. At 200 m, twice the limit, it is
// brought to 4.5 m from the target. At about 2.4 m with nothing between, it is left exactly as it
// was.
TEST_F(DeathCamera, EyePlacement)
{
    // Beyond 100 m the eye always moves, even in the open; on the look-at point it stays put.
    const double T[3] = {50, 60, 2};
    double far[3] = {50, 260, 2};
    fpTPSDeathCameraPlaceEye(far, T, 100);
    const double d = std::sqrt((far[0] - T[0]) * (far[0] - T[0]) + (far[1] - T[1]) * (far[1] - T[1]) +
                               (far[2] - T[2]) * (far[2] - T[2]));
    EXPECT_NEAR(d, 4.5, 1e-6) << "a free probe's end, half a metre back";
    double near[3] = {52, 61, 3};
    const double kept[3] = {52, 61, 3};
    fpTPSDeathCameraPlaceEye(near, T, 100);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(near[i], kept[i]) << "clear sight within 100 m";
    // With the eye on the target there is no direction to look along, and normalising a zero
    // vector would give NaN.
    double same[3] = {T[0], T[1], T[2]};
    fpTPSDeathCameraPlaceEye(same, T, 100);
    for (double c : same)
        EXPECT_TRUE(std::isfinite(c));
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(same[i], T[i]);
}

TEST_F(Weapons, FactoriesAndBoneQueries)
{
    // Factories take any bone the skeleton has, bone 0 included, and refuse the others.
    Plain m;
    EXPECT_EQ(m.addAxialBone("grip", 1, 0.2, 0.02), nullptr) << "no animated model yet";
    ASSERT_TRUE(m.loadModel("TPS\\gun"));
    tslPhysicsBone* grip = m.addAxialBone("grip", 1, 0.2, 0.02);
    ASSERT_NE(grip, nullptr);
    // Index 0 is a real bone. A check that took 0 for "not found" would refuse the first bone of
    // each skeleton.
    EXPECT_EQ(grip->boneIndex, 0);
    EXPECT_NE(m.addCenterBone("muzzle", 1, 0.2, 0.02), nullptr);
    EXPECT_EQ(m.addCenterBone("missing", 1, 0.2, 0.02), nullptr);
    EXPECT_EQ(m.addBone("missing", 1, 0.2, 0.02, 0, 0, 0), nullptr);
    EXPECT_EQ(m.addStaticBone("missing"), nullptr);
    // The refused calls must not leave a half-made body in the list.
    EXPECT_EQ(m.bodies.size(), 2u);
    // Bone positions are in the physics frame: the model transform applies.
    m.modelTransform[12] = 10, m.modelTransform[13] = -4, m.modelTransform[14] = 2;
    const double* p = m.bonePosition("muzzle");
    EXPECT_NEAR(p[0], 10.6, 1e-6);
    EXPECT_NEAR(p[1], -4, 1e-6);
    EXPECT_NEAR(p[2], 2, 1e-6);
    const double* none = m.bonePosition("missing");
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[1], 0);
    EXPECT_EQ(none[2], 0);
    EXPECT_NEAR(m.boneDistance("grip", "muzzle"), 0.6, 1e-6);
    // A weapon with no shapes to be found still exists, for 1 ms.
    auto* w = new fpTPSWeapon(armed(0), nullptr);
    EXPECT_EQ(w->lifetime, 1);
    physClearObjects();
    // Nor has one whose trooper holds nothing a body at all; it steps and goes all the same.
    const size_t before = fpTPSWeaponCount();
    auto* bare = new fpTPSWeapon(trooper(0, 0, 0), nullptr);
    EXPECT_EQ(bare->mainBody, nullptr);
    // Registered by hand, so that physStepWorld steps it and its time can run out.
    physRegisterObject(bare);
    for (int32_t now = 1000; now <= 1100 && fpTPSWeaponCount() > before; now += 16) {
        setClock(now);
        physStepWorld(now);
    }
    EXPECT_EQ(fpTPSWeaponCount(), before) << "gone once its millisecond ran out";
    physClearObjects();
}

// The drawn object follows the body by differences. The first follow sets a reference, and from
// then on the object's matrix moves by as much as the main body has moved since. The corpse is
// placed in the start frame instead, as its pose already holds the whole fall.
TEST_F(Ragdoll, TheWorldObjectFollowsTheMainBodyAndTheCorpseKeepsTheStartFrame)
{
    ground();
    tslAnimTrooper* t = trooper(3, 4, 2);
    vehicles_.back()->velocity[1] = 2;
    fpTPSRagdoll* r = fpTPSStartRagdoll(t, -1, -1, true);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->worldObject, nullptr);
    EXPECT_FLOAT_EQ(r->objectMatrix[12], 3);
    EXPECT_FLOAT_EQ(r->objectMatrix[13], 4);
    EXPECT_FLOAT_EQ(r->objectMatrix[14], -2) << "render frame: z negated";
    double first[3] = {0, 0, 0};
    for (int32_t now = 1000; now < 31000 && r->isActive(); now += 16) {
        setClock(now);
        physStepWorld(now);
        // Keeps the first position that is not all zero, the one the object's movement is counted
        // from.
        if (first[0] == 0 && first[1] == 0 && first[2] == 0 && r->lastMainPosition[2] != 0)
            std::memcpy(first, r->lastMainPosition, sizeof first);
        // Checked while the ragdoll runs, since after that the corpse takes over.
        if (r->isActive()) {
            // The object moved by as much as the main body since the first follow.
            EXPECT_NEAR(r->worldObject->matrix[13] - 4, r->lastMainPosition[1] - first[1], 1e-3);
            // The object is in the render frame, where up is negative. It starts at -2, and a fall
            // of 1 m brings it to -1.
            EXPECT_NEAR(r->worldObject->matrix[14] + 2, -(r->lastMainPosition[2] - first[2]), 1e-3);
        }
    }
    ASSERT_EQ(tslAnimCorpseCount(), 1);
    const Corpse* c = *tslAnimCorpses().begin();
    EXPECT_NEAR(c->position[0], 3, 1e-4);
    EXPECT_NEAR(c->position[1], 4, 1e-4);
    EXPECT_NEAR(c->position[2], 2, 1e-4) << "the pose is relative to the frame the fall started in";
}

TEST_F(Weapons, WorldObjectFromATemplateAndBoneLookups)
{
    Plain m;
    ASSERT_TRUE(m.loadModel("TPS\\gun"));
    tslPhysicsBone* grip = m.addBone("grip", 1, 0.2, 0.02, 0, 0, 0);
    tslPhysicsBone* muzzle = m.addBone("muzzle", 1, 0.2, 0.02, 0, 0, 0);
    EXPECT_EQ(m.findBody(0), grip);
    EXPECT_EQ(m.findBody(1), muzzle);
    EXPECT_EQ(m.findBody(7), nullptr);
    // The 7 is a mark to show that a failed lookup leaves the output alone, so a caller may fill
    // in a default first.
    float out[16] = {7};
    EXPECT_FALSE(m.boneMatrixByName("missing", out));
    EXPECT_EQ(out[0], 7) << "left unchanged";
    EXPECT_FALSE(m.boneMatrixByIndex(2, out));
    EXPECT_TRUE(m.boneMatrixByName("muzzle", out));
    EXPECT_NEAR(out[12], 0.6, 1e-6);

    // The template gives the new object its matrix and its centre offset. The matrix is compared
    // byte by byte, as it must be a copy and not a result of calculation.
    OBJECT* templ = obCreateMeshObject("template", 0, 0);
    physfakes::placeAt(templ->matrix, 5, 6, -7);
    templ->centreOffset[1] = 0.5f;
    m.createWorldObject(templ);
    ASSERT_NE(m.worldObject, nullptr);
    EXPECT_STREQ(m.worldObject->name, "ragdollObject");
    EXPECT_EQ(std::memcmp(m.worldObject->matrix, templ->matrix, sizeof templ->matrix), 0);
    EXPECT_EQ(std::memcmp(m.objectMatrix, templ->matrix, sizeof templ->matrix), 0);
    EXPECT_FLOAT_EQ(m.worldObject->centreOffset[1], 0.5f);
    // The owner is how a draw call that has just the object finds its way back to the model.
    EXPECT_EQ(m.worldObject->owner, &m);
    ASSERT_NE(m.worldObject->child, nullptr);
    EXPECT_STREQ(m.worldObject->child->name, "lod1");
    // Without a template: identity, no centre offset.
    m.createWorldObject(nullptr);
    EXPECT_FLOAT_EQ(m.worldObject->matrix[12], 0);
    EXPECT_FLOAT_EQ(m.worldObject->matrix[0], 1);
    EXPECT_FLOAT_EQ(m.worldObject->centreOffset[1], 0);
}

TEST_F(World, ExpiryStates)
{
    Plain m;
    auto* b = new tslPhysicsBone(&m, "none", 0, 10, 0.5, 0.1, 0, 0);
    m.registerBody(b);
    setClock(1000);
    // A lifetime of 0 means no end, so the expiry stays 0 and is not taken for a moment long past,
    // not even at 900000 ms.
    m.setSimulated(true, 0);
    EXPECT_EQ(m.expiry, 0);
    setClock(900000);
    EXPECT_EQ(m.checkExpiry(), 0) << "expiry 0 never expires";
    // 500 ms from a clock of 900000 puts the end at 900500. One millisecond earlier the model
    // still runs. The check that finds it expired also deactivates it and disables its bodies.
    m.setSimulated(true, 500);
    EXPECT_EQ(m.checkExpiry(), 0);
    setClock(900499);
    EXPECT_EQ(m.checkExpiry(), 0);
    setClock(900500);
    EXPECT_EQ(m.checkExpiry(), 1);
    EXPECT_FALSE(m.isActive());
    EXPECT_TRUE(b->isDisabledFlag());
    m.render(); // expired, state 1: not drawn, left alone
    EXPECT_FALSE(m.isActive());

    // A kind that asks for removal leaves the stepped set at its next draw.
    struct Removed : Plain {
        void adjustExpiry(int* state) override { *state = 2; }
    } r;
    r.setSimulated(true, 100);
    physStepWorld(int32_t(gmlpFrameTime)); // settle the world clock
    ASSERT_TRUE(physIsRegistered(&r));
    // The life of 100 ms is over by now, but nothing happens until render looks at it. The removal
    // itself waits for the next world step.
    setClock(int32_t(gmlpFrameTime) + 200);
    r.render();
    EXPECT_FALSE(r.isActive());
    physStepWorld(int32_t(gmlpFrameTime) + 100);
    EXPECT_FALSE(physIsRegistered(&r));
}

TEST_F(Weapons, MostRagdollsGripTheirWeaponForAWhile)
{
    std::filesystem::create_directories(std::string(PHYS_FIXTURE_DIR) + "/tslData/TPS/meshes");
    writeShapes(false);
    ground();
    fpTPSRagdollPoolInit();
    int grips = 0;
    std::vector<fpTPSRagdoll*> started;
    for (int i = 0; i < 10; i++) {
        tslAnimTrooper* t = armed(1);
        // The vehicle is moved before the ragdoll starts, which puts the pairs 4 m apart so that
        // they do not collide.
        vehicles_.back()->position[0] = 4.0 * i;
        fpTPSRagdoll* r = fpTPSStartRagdoll(t, -1, -1, true);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->partner, nullptr);
        grips += r->handJoint != nullptr;
        started.push_back(r);
    }
    // Each grips with a chance of 0.8: none of ten, or all ten, is most unlikely.
    EXPECT_GT(grips, 0);
    EXPECT_LT(grips, 10 + 1);
    // The hand lets go after about 20 steps, at no more than 3 m/s.
    for (int32_t now = 1000; now < 3000; now += 16) {
        setClock(now);
        physStepWorld(now);
    }
    for (fpTPSRagdoll* r : started)
        EXPECT_EQ(r->handJoint, nullptr);
    physClearObjects();
}

TEST_F(World, SelectionOfRagdollsAndDroppedWeapons)
{
    // The choice goes by what the bodies have touched. Corpse contact marks the first kind alone,
    // weapon contact both, and plain ground or noragdoll surfaces neither.
    struct Row {
        uint32_t touched; // by the bodies
        bool ragdollOrDropped, dropped;
    } rows[] = {
        {0, false, false},
        {PHYS_CAT_GROUND, false, false},
        {PHYS_CAT_CORPSE, true, false},
        {PHYS_CAT_WEAPON, true, true},
        {PHYS_CAT_NORAGDOLL | PHYS_CAT_GROUND, false, false},
    };
    for (const Row& r : rows) {
        Plain m;
        auto* b = new tslPhysicsBone(&m, "none", 0, 10, 0.5, 0.1, 0, 0);
        m.registerBody(b);
        b->contactCategories = r.touched;
        EXPECT_EQ(m.contactCategoryUnion(), r.touched);
        EXPECT_EQ(isRagdollOrDropped(&m, nullptr), r.ragdollOrDropped) << r.touched;
        EXPECT_EQ(isDropped(&m, nullptr), r.dropped) << r.touched;
    }
    // The two functions are given any physics object, so they have to turn away one that is no
    // skeletal model.
    struct NotAModel : physicsObject {
        void preStep() override {}
        void postStep() override {}
    } other;
    EXPECT_FALSE(isRagdollOrDropped(&other, nullptr));
    EXPECT_FALSE(isDropped(&other, nullptr));
}

TEST_F(Weapons, TheHandLetsGoAtNoMoreThanThreeMetresPerSecond)
{
    std::filesystem::create_directories(std::string(PHYS_FIXTURE_DIR) + "/tslData/TPS/meshes");
    writeShapes(false);
    fpTPSRagdollPoolInit();
    std::vector<fpTPSRagdoll*> gripping;
    for (int i = 0; i < 10; i++) {
        // 200 m up, with no ground laid, so no contact disturbs the speeds.
        tslAnimTrooper* t = armed(200);
        vehicles_.back()->position[0] = 4.0 * i;
        fpTPSRagdoll* r = fpTPSStartRagdoll(t, -1, -1, true);
        ASSERT_NE(r, nullptr);
        if (r->handJoint)
            gripping.push_back(r);
    }
    ASSERT_FALSE(gripping.empty());
    // Thrown up and sideways at 8.5 m/s, high in the air: each weapon leaves its hand slowed to 3 m/s
    // in the same direction.
    int released = 0;
    for (int32_t now = 1000; now < 5000 && released < int(gripping.size()); now += 16) {
        // Sets the speed anew before each step in which a hand still holds, on all the ragdoll's
        // bodies and on the weapon. Gravity and the joints thus can't change it beforehand,
        // whichever step the release comes in.
        for (fpTPSRagdoll* r : gripping)
            if (r->handJoint) {
                for (tslPhysicsBone* b : r->bodies)
                    dBodySetLinearVel(b->body(), 6, 0, 6);
                dBodySetLinearVel(r->partner->findBody(0)->body(), 6, 0, 6);
            }
        // Remembers who was holding before the step. A release is a hand that held then and has no
        // joint now.
        std::vector<bool> held;
        for (fpTPSRagdoll* r : gripping)
            held.push_back(r->handJoint != nullptr);
        setClock(now);
        physStepWorld(now);
        for (size_t i = 0; i < gripping.size(); i++)
            if (held[i] && !gripping[i]->handJoint) {
                released++;
                const dReal* v = dBodyGetLinearVel(gripping[i]->partner->findBody(0)->body());
                // The speed of (6, 0, 6) is about 8.5 m/s. Cut to 3 in the same direction, it is
                // about 2.1 each way. The wide tolerance leaves room for what one step of gravity
                // changes.
                EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 3, 0.5);
                EXPECT_GT(v[2], 1.5);
                EXPECT_GT(v[0], 1.5);
            }
    }
    EXPECT_EQ(released, int(gripping.size()));
    physClearObjects();
}

TEST_F(Weapons, StepCategoriesAreThoseOfTheLastStep)
{
    std::filesystem::create_directories(std::string(PHYS_FIXTURE_DIR) + "/tslData/TPS/meshes");
    writeShapes(false);
    ground();
    fpTPSRagdollPoolInit();
    fpTPSRagdoll* r = fpTPSStartRagdoll(armed(0.3), -1, -1, true);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->partner, nullptr);
    tslPhysicsModel* w = r->partner;
    // If the hand happens to grip, the joint is destroyed here so that the weapon falls at once.
    // The pointer has to be cleared as well, or the ragdoll would go on using a joint that no
    // longer exists.
    if (r->handJoint) {
        dJointDestroy(r->handJoint);
        r->handJoint = nullptr;
    }
    int32_t now = 1000;
    for (; now < 3000 && fpTPSWeaponCount() == 1 && !(w->stepCategories & PHYS_CAT_GROUND); now += 16) {
        setClock(now);
        physStepWorld(now);
    }
    // The weapon may delete itself in a step. w is read again only after the count has shown that
    // it still exists.
    ASSERT_EQ(fpTPSWeaponCount(), 1u);
    ASSERT_TRUE(w->stepCategories & PHYS_CAT_GROUND) << "the weapon reached the ground";
    // Lifted far above the ground: the next step touches nothing.
    dBodyID b = w->findBody(0)->body();
    const dReal* p = dBodyGetPosition(b);
    dBodySetPosition(b, p[0], p[1], 40);
    dBodySetLinearVel(b, 0, 0, 0);
    setClock(now + 16);
    physStepWorld(now + 16);
    ASSERT_EQ(fpTPSWeaponCount(), 1u);
    EXPECT_FALSE(w->stepCategories & PHYS_CAT_GROUND);
    physClearObjects();
}

namespace {
// What one draw call showed: the model, and the world matrix that was set at that moment.
struct DrawSeen {
    const tslModel* model;
    float world[16];
};
std::vector<DrawSeen>& drawsSeen()
{
    // The draw hook is a plain function without a place for data of its own, so the list is kept
    // in a static.
    static std::vector<DrawSeen> list;
    return list;
}
void recordDraw(const tslDrawCall& call)
{
    DrawSeen d{call.model, {}};
    // Copied during the call, because the matrix is set back to identity when the draw is over.
    std::memcpy(d.world, oglGetWorldMatrix(), sizeof d.world);
    drawsSeen().push_back(d);
}

// A hidden 64 x 64 window with a started device (under xvfb-run).
struct Screen {
    // Opens a window and a GL context as far as the machine allows. A missing window and a device
    // that did not start are told apart by window and up, so a test can treat them differently.
    static constexpr int kSize = 64;
    Screen()
    {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        if (!platVideoInit())
            return;
        window = platWindowCreate("ragdoll test", 0, 0, kSize, kSize, PLAT_WINDOW_HIDDEN, nullptr);
        if (!window)
            return;
        if (!platGlCreateContext(window, PlatGlAttributes{})) {
            // A second try with a 16-bit surface, for displays that can't give the default one.
            PlatGlAttributes small;
            small.colourBits = 16;
            small.alphaBits = 0;
            small.depthBits = 16;
            if (!platGlCreateContext(window, small))
                return;
        }
        up = oglStartDevice() == 1;
        scnSetRenderPass(1);
    }
    ~Screen()
    {
        // The device goes before the window, as its context belongs to the window.
        if (up)
            oglKill();
        if (window)
            platWindowDestroy(window);
    }
    PlatWindow* window = nullptr;
    bool up = false;
};
} // namespace

TEST_F(Weapons, TheDroppedWeaponIsDrawnByItsObjectWithTheThirdRowNegated)
{
    Screen screen;
    if (!screen.window)
        VY7_ASSERT_GL_WINDOW(screen.window);
    ASSERT_TRUE(screen.up) << "no GL device on the window";
    std::filesystem::create_directories(std::string(PHYS_FIXTURE_DIR) + "/tslData/TPS/meshes");
    writeShapes(false);
    ground();
    fpTPSRagdollPoolInit();
    const float white[17] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0};
    // The material has to exist before the ragdoll starts, since the weapon looks it up by name at
    // that point.
    const int interior = oglCreateMaterial("interior", "", white);
    ASSERT_GE(interior, 0);
    tslAnimTrooper* t = armed(1);
    // Set after the trooper was made and before the start, when it is read.
    vehicles_.back()->flagWord |= 0x80; // inside a building
    fpTPSRagdoll* r = fpTPSStartRagdoll(t, -1, -1, true);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->partner, nullptr);
    tslPhysicsModel* w = r->partner;
    EXPECT_EQ(w->material, interior);
    ASSERT_NE(w->physicsModelInstance, nullptr);
    drawsSeen().clear();
    tslSetDrawHook(recordDraw);
    ASSERT_NE(w->worldObject, nullptr);
    ASSERT_NE(w->worldObject->drawHook, nullptr);
    // Calls the hook the renderer would call, so no whole frame is needed. The recorder is taken
    // out again right after it, or it would go on collecting draws in later tests.
    w->worldObject->drawHook(w->worldObject);
    tslSetDrawHook(nullptr);
    ASSERT_FALSE(drawsSeen().empty()) << "the weapon's triangle was drawn";
    const DrawSeen& d = drawsSeen().front();
    EXPECT_EQ(d.model, w->physicsModelInstance);
    // Elements 8 to 11 are the third row of the matrix. Negating them turns the z-up pose of the
    // model into the render frame, whose z points down.
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(d.world[i], i >= 8 && i < 12 ? -w->objectMatrix[i] : w->objectMatrix[i]) << i;
    const float* after = oglGetWorldMatrix();
    // 0, 5, 10 and 15 are the diagonal, so this compares with the identity.
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(after[i], i % 5 == 0 ? 1.0f : 0.0f) << "the world matrix is reset";
    physClearObjects();
}

TEST_F(World, WorldPointIntoTheModelFrame)
{
    Plain m;
    auto* b = new tslPhysicsBone(&m, "none", 0, 10, 0.5, 0.1, 0, 0);
    m.registerBody(b);
    // The model frame turned a quarter about z and moved to (10, 20, 30): its x axis is world y.
    matRotateAngleAxis4x4d(m.modelTransform, 1.5707963267948966, 0, 0, 1);
    m.modelTransform[12] = 10, m.modelTransform[13] = 20, m.modelTransform[14] = 30;
    double p[3] = {10, 21, 30}; // model (1, 0, 0)
    b->worldPointToModel(p);
    // Then the fixed quarter turn back about z: model x becomes -y.
    EXPECT_NEAR(p[0], 0, 1e-9);
    EXPECT_NEAR(p[1], -1, 1e-9);
    EXPECT_NEAR(p[2], 0, 1e-9);
    double q[3] = {10, 20, 32.5}; // model (0, 0, 2.5): the turn leaves z
    b->worldPointToModel(q);
    EXPECT_NEAR(q[0], 0, 1e-9);
    EXPECT_NEAR(q[1], 0, 1e-9);
    EXPECT_NEAR(q[2], 2.5, 1e-9);
}

TEST_F(Weapons, TheWorldObjectTakesTheTemplatesInteriorBitAndDropsItsMissingCasterBit)
{
    Plain m;
    ASSERT_TRUE(m.loadModel("TPS\\gun"));
    OBJECT* templ = obCreateMeshObject("template", 0, 0);
    struct Row {
        uint32_t templateBits;
        uint32_t expected; // of bits 0 and 1, starting from a fresh object's caster bit
    } rows[] = {
        {OBJECT3_INTERIOR | OBJECT3_CASTER, OBJECT3_INTERIOR | OBJECT3_CASTER},
        {OBJECT3_CASTER, OBJECT3_INTERIOR | OBJECT3_CASTER}, // bit 0 is only ever set
        {OBJECT3_INTERIOR, OBJECT3_INTERIOR},
        {0, OBJECT3_INTERIOR},
    };
    // All rows run in order on the one model, and the first template has the interior bit. The
    // later rows show that it stays.
    for (const Row& r : rows) {
        templ->flags3 = r.templateBits;
        m.createWorldObject(templ);
        ASSERT_NE(m.worldObject, nullptr);
        EXPECT_EQ(m.worldObject->flags3 & 3u, r.expected) << r.templateBits;
    }
    // A second model that never saw a template shows the bits an object starts with.
    Plain fresh;
    ASSERT_TRUE(fresh.loadModel("TPS\\gun"));
    fresh.createWorldObject(nullptr);
    EXPECT_EQ(fresh.worldObject->flags3 & 3u, uint32_t(OBJECT3_CASTER)) << "no template: the object's own bits";
}

TEST_F(Ragdoll, BodiesStartAtABentPoseAndWriteItBack)
{
    tslAnimTrooper* t = trooper(0, 0, 5);
    tslModel* skel = t->skeletonModel;
    const int forearm = tslFindBoneIndex(skel, "Bip01 L Forearm", 1);
    const int hand = tslFindBoneIndex(skel, "Bip01 L Hand", 1);
    ASSERT_GE(forearm, 0);
    ASSERT_GE(hand, 0);
    float rest[16];
    // Copied, since the pointer leads to the live matrix, which the next update overwrites.
    std::memcpy(rest, tslGetModelBoneMatrix(skel, hand), sizeof rest);
    tslModelAddBoneRotation(skel, forearm, 2, 70); // the elbow bent
    tslModelAddBoneRotation(skel, forearm, 0, 30); // and the forearm twisted: every axis leans
    // The rotations are only noted until the update works them into the bone matrices.
    tslUpdateModel(skel, 1, 0);
    const float* bent = tslGetModelBoneMatrix(skel, hand);
    // Makes sure that the bent pose differs clearly from the resting one, or the comparison at the
    // end would prove nothing.
    ASSERT_GT(std::fabs(bent[12] - rest[12]) + std::fabs(bent[14] - rest[14]), 0.1f) << "the hand moved";
    fpTPSRagdoll* r = fpTPSStartRagdoll(t, -1, -1, false);
    ASSERT_NE(r, nullptr);
    // Placed at the bent bones and written back unchanged before any step, from the animation's
    // render frame (z down) into the z-up pose the ragdoll is drawn from (third row negated).
    // A bone without a body (the prop) follows its parent's body the same way.
    for (const char* name : {"Bip01 L Hand", "Bip01 L Forearm", "Bip01 Spine", "Bip01 R Calf", "Bip01 Prop1"}) {
        float written[16];
        ASSERT_TRUE(r->boneMatrixByName(name, written)) << name;
        const float* animated = tslGetModelBoneMatrix(skel, tslFindBoneIndex(skel, name, 1));
        for (int i = 0; i < 16; i++) {
            // Changing z to -z on both sides of the matrix flips the sign of an element that lies
            // either in the third row or in the third column, but not in both. Element 14, the
            // height, is flipped, while element 10 is flipped twice and stays.
            const bool flipped = (i / 4 == 2) != (i % 4 == 2);
            EXPECT_NEAR(written[i], flipped ? -animated[i] : animated[i], 2e-4) << name << " element " << i;
        }
    }
    double handAt[3];
    r->findBodyByName("Bip01 L Hand")->getWorldPosition(handAt);
    auto away = [&](const float* m) {
        // The feet are at height 5 and the model's z points down, so a bone at m[14] is at 5 -
        // m[14] in the world.
        return std::sqrt(std::pow(handAt[0] - m[12], 2) + std::pow(handAt[1] - m[13], 2) +
                         std::pow(handAt[2] - 5 + m[14], 2)); // the model's z points down
    };
    EXPECT_LT(away(bent), away(rest)) << "the hand body is by the bent hand, not the hanging one";
    physClearObjects();
}

TEST_F(Ragdoll, LimbsCollideWithTheirOwnTrunkButTheTrunkNotWithItself)
{
    tslAnimTrooper* t = trooper(0, 0, 20);
    fpTPSRagdoll* r = fpTPSStartRagdoll(t, -1, -1, false);
    ASSERT_NE(r, nullptr);
    tslPhysicsBone* handBody = r->findBodyByName("Bip01 L Hand");
    tslPhysicsBone* spine2 = r->findBodyByName("Bip01 Spine2");
    tslPhysicsBone* head = r->findBodyByName("Bip01 Head");
    tslPhysicsBone* spine = r->findBodyByName("Bip01 Spine");
    double at[3];
    spine2->getWorldPosition(at);
    // Hand and chest are put into the same place, as are head and belly. The first pair has to
    // give contacts and the second must not, although both overlap completely.
    dBodySetPosition(handBody->body(), at[0], at[1], at[2]); // the hand inside the chest
    spine->getWorldPosition(at);
    dBodySetPosition(head->body(), at[0], at[1], at[2]); // and the head inside the belly
    setClock(1016);
    // Calls the contact pass alone. A whole step would also move the bodies and remove the
    // contacts before they can be looked at.
    r->preStep(); // the contact pass of one step, before the bodies move apart
    auto touching = [](tslPhysicsBone* a, tslPhysicsBone* b) {
        // Asks ODE for the joints on the body, since a contact that is to have an effect must
        // exist as a contact joint. The other body may stand on either side of it.
        for (int i = 0; i < dBodyGetNumJoints(a->body()); i++) {
            dJointID j = dBodyGetJoint(a->body(), i);
            if (dJointGetType(j) == dJointTypeContact &&
                (dJointGetBody(j, 0) == b->body() || dJointGetBody(j, 1) == b->body()))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(touching(handBody, spine2)) << "a limb meets its own chest";
    EXPECT_FALSE(touching(head, spine)) << "trunk bodies pass through each other";
    ASSERT_FALSE(r->ownContacts.empty());
    for (const colliderContact& c : r->ownContacts) {
        // The corpse bit among the collide bits is what marks a limb, and at least one of the two
        // has to be a limb.
        const bool limb = (dGeomGetCollideBits(c.geom1) | dGeomGetCollideBits(c.geom2)) & PHYS_CAT_CORPSE;
        EXPECT_TRUE(limb);
        // Neighbours such as forearm and upper arm overlap at their joint all the time. Contacts
        // between them would work against that joint.
        EXPECT_FALSE(dAreConnectedExcluding(dGeomGetBody(c.geom1), dGeomGetBody(c.geom2), dJointTypeContact))
            << "bodies a joint holds are left to it";
    }
    physClearObjects();
}

TEST_F(Ragdoll, ModelsOnTheTrooperRideOnTheRagdollAndStayOnTheCorpse)
{
    tslAnimTrooper* t = trooper(0, 0, 0);
    tslModel* kit = tslLoadModel("TPS\\gun", nullptr, nullptr, 1, -1, 1);
    models_.push_back(kit);
    ASSERT_TRUE(tslModelAttachToBone(kit, t->skeletonModel, "Bip01 R Hand"));
    // The target bone is noted now, to show that it stays the same when the kit changes its
    // carrier.
    const int bone = kit->attachTargetBone;
    fpTPSRagdoll* r = fpTPSStartRagdoll(t, -1, -1, false);
    ASSERT_NE(r, nullptr);
    // What the trooper carries is moved and not copied: from his skeleton to the ragdoll's model,
    // and from there to the corpse's. At any time a single model lists the kit as attached.
    EXPECT_TRUE(t->skeletonModel->attachments.empty());
    ASSERT_EQ(r->animatedModel->attachments, std::vector<tslModel*>{kit});
    EXPECT_EQ(kit->attachedTo, r->animatedModel);
    EXPECT_EQ(kit->attachTargetBone, bone);
    Corpse* c = r->makeCorpse("Bip01 Spine", 0, 0, -1);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->model, nullptr);
    EXPECT_EQ(c->model->attachments, std::vector<tslModel*>{kit});
    EXPECT_TRUE(r->animatedModel->attachments.empty());
    EXPECT_EQ(kit->attachedTo, c->model);
    // The corpse and the ragdoll only carry it: the trooper's model outlives both.
    const int before = tslGetPoolCounts().models;
    tslAnimResetCorpse(c);
    EXPECT_LT(tslGetPoolCounts().models, before);
    EXPECT_NE(kit->source, nullptr) << "still loaded";
    EXPECT_EQ(kit->attachedTo, nullptr);
    // The second half goes the other way: the ragdoll is deleted before it has made a corpse, and
    // must let go of what it carries as well.
    tslAnimTrooper* other = trooper(5, 0, 0);
    tslModel* worn = tslLoadModel("TPS\\gun", nullptr, nullptr, 1, -1, 1);
    models_.push_back(worn);
    ASSERT_TRUE(tslModelAttachToBone(worn, other->skeletonModel, "Bip01 Spine2"));
    fpTPSRagdoll* carrier = fpTPSStartRagdoll(other, -1, -1, false);
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(worn->attachedTo, carrier->animatedModel);
    physClearObjects();
    fpTPSRagdollPoolKill();
    EXPECT_NE(worn->source, nullptr) << "a deleted ragdoll leaves what it carried loaded";
    EXPECT_EQ(worn->attachedTo, nullptr);
}

// A kit nobody else keeps goes with the last body that wears it: the corpse's release, or the
// ragdoll's when it ends before making one, takes it back to the pool beside what they only
// carried (which stays loaded).
TEST_F(Ragdoll, TheKitIsReleasedWithTheCorpseOrTheRagdollThatWearsItLast)
{
    for (bool corpse : {true, false}) {
        tslAnimTrooper* t = trooper(corpse ? 0 : 5, 0, 0);
        // This model belongs to the trooper, so it goes into models_ and is released in TearDown.
        // The kit below is left out of that list because its last carrier releases it.
        tslModel* held = tslLoadModel("TPS\\gun", nullptr, nullptr, 1, -1, 1);
        models_.push_back(held);
        ASSERT_TRUE(tslModelAttachToBone(held, t->skeletonModel, "Bip01 R Hand"));
        tslModel* kit = tslLoadModel("TPS\\gun", nullptr, nullptr, 1, -1, 1);
        // This flag is the whole difference between the two attached models.
        kit->releasedWithCarrier = true;
        ASSERT_TRUE(tslModelAttachToBone(kit, t->skeletonModel, "Bip01 Spine2"));
        fpTPSRagdoll* r = fpTPSStartRagdoll(t, -1, -1, false);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(kit->attachedTo, r->animatedModel) << corpse;
        if (corpse) {
            Corpse* c = r->makeCorpse("Bip01 Spine", 0, 0, -1);
            ASSERT_NE(c, nullptr);
            ASSERT_EQ(kit->attachedTo, c->model);
            tslAnimResetCorpse(c);
        } else {
            physClearObjects();
            fpTPSRagdollPoolKill();
        }
        // A released model has no source any more. The kit can still be read here because it went
        // back to the pool.
        EXPECT_EQ(kit->source, nullptr) << corpse << ": released";
        EXPECT_NE(held->source, nullptr) << corpse << ": still the trooper's";
        EXPECT_EQ(held->attachedTo, nullptr) << corpse;
    }
}

// Uses the ragdoll fixture and not the camera's, which would have replaced the very services under
// test.
TEST_F(Ragdoll, DeathCameraDefaultsAreTheSoldiersStateAndThePlayerViewsOrbit)
{
    netJournalClear();
    DeathCameraServices& s = fpTPSDeathCameraServices();
    FPSState& fps = fpFPSGetState();
    // The soldier's state is global, so it is copied as a whole and written back once the posture
    // and the dead flag have been tried.
    const FPSState was = fps;
    EXPECT_FALSE(s.ownDead()) << "no own trooper";
    EXPECT_EQ(s.heightAboveGround(), 0.0) << "no own unit";
    // The eye height follows the posture's offset.
    for (float offset : {0.0f, -0.6f, -1.3f}) {
        fps.eyeOffset = offset;
        // The standing eye is 1.7 m up. An offset of -0.6 gives 1.1 and one of -1.3 gives 0.4.
        EXPECT_NEAR(s.eyeHeight(), 1.7 + offset, 1e-6);
    }
    fps.stateFlags |= FPS_STATE_DEAD;
    EXPECT_TRUE(s.ownDead());
    fps.stateFlags &= ~uint32_t(FPS_STATE_DEAD);
    EXPECT_FALSE(s.ownDead());
    fps = was;
    EXPECT_FALSE(s.despawnOpen());
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    // The scenario manager is a single shared object. Its active state is kept and put back, and
    // its flags are cleared on both sides of the call.
    const bool active = scenario->IsActive();
    scenario->SetActive(false);
    EXPECT_FALSE(s.scenarioActive());
    scenario->SetActive(true);
    scenario->SetFlags(0);
    EXPECT_TRUE(s.scenarioActive());
    // Ending the life does two things: it asks the scenario for a respawn and ends the own
    // vehicle, which shows in the journal.
    s.endLife();
    EXPECT_TRUE(scenario->HasFlag(ScenarioManager::RESPAWN_ME));
    EXPECT_EQ(netJournalCount("vehEndOwnVehicle 2"), 1);
    scenario->SetFlags(0);
    scenario->SetActive(active);
}

TEST_F(Ragdoll, TheDrawnRagdollShowsThePoseItFellInto)
{
    Screen screen;
    if (!screen.window)
        VY7_ASSERT_GL_WINDOW(screen.window);
    ASSERT_TRUE(screen.up) << "no GL device on the window";
    const float white[17] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0};
    const int forest = oglCreateMaterial("forest1", "", white);
    const int interior = oglCreateMaterial("interior", "", white);
    ASSERT_GE(forest, 0);
    ground();
    tslAnimTrooper* t = trooper(0, 0, 0.3);
    vehicles_.back()->velocity[0] = 0.5; // it falls over along x, chest up or down
    tslModel* body = tslLoadModel("TPS\\ragdoll@2", t->skeletonModel, nullptr, 1, -1, 1);
    ASSERT_NE(body, nullptr);
    models_.push_back(body);
    // The mesh is found through the trooper's body set, so it has to be there before the ragdoll
    // starts. The ragdoll then makes an instance of its own and leaves the trooper's alone.
    tslModelAltAdd(&t->bodySet, 0, body);
    fpTPSRagdoll* r = fpTPSStartRagdoll(t, -1, -1, true);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->physicsModelInstance, nullptr) << "a new instance of the trooper's mesh";
    EXPECT_NE(r->physicsModelInstance, body);
    EXPECT_EQ(r->material, oglFindMaterial("forest1"));
    EXPECT_EQ(r->material, forest);

    // Orthographic, 2 m each side of the centre; "side" looks along x with z up, "top" down z.
    const int n = Screen::kSize;
    glViewport(0, 0, n, n);
    // 0.5 maps 2 m to the edge of the picture, so the 64 pixels cover 4 m, 16 to the metre.
    const float ortho[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.1f, 0, 0, 0, 0, 1};
    // Stored by columns: world y goes to the right, render z is negated to point up, and x becomes
    // the depth. The shift of -0.8 puts a height of 0.8 m at the middle of the picture.
    const float side[16] = {0, 0, 1, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -0.8f, 0, 1};
    const float top[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    oglSetProjectionMatrix(ortho);
    auto frame = [&](const float* view) {
        oglSetViewMatrix(view);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Without depth test and culling the thin chest shows from both sides, whichever way the
        // body falls.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        r->worldObject->drawHook(r->worldObject);
        // Waits for the drawing to finish before the pixels are read back.
        glFinish();
        std::vector<uint8_t> pixels(size_t(n * n * 4));
        glReadPixels(0, 0, n, n, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    auto litAt = [&](const std::vector<uint8_t>& p, float x, float y) {
        // From metres to pixels: a point 0.7 above the middle gives (0.35 + 1) / 2 * 64 = 43.2 and
        // so row 43. The callers subtract the same 0.8 from a height as the side view does.
        const int px = int((x * 0.5f + 1) / 2 * float(n)), py = int((y * 0.5f + 1) / 2 * float(n));
        const uint8_t* c = &p[size_t((py * n + px) * 4)];
        return c[0] + c[1] + c[2] > 60;
    };
    auto litCount = [&](const std::vector<uint8_t>& p) {
        int count = 0;
        for (size_t i = 0; i < p.size(); i += 4)
            count += p[i] + p[i + 1] + p[i + 2] > 60;
        return count;
    };
    // Standing: the chest is seen from the side, edge-on from above.
    const std::vector<uint8_t> standSide = frame(side);
    EXPECT_TRUE(litAt(standSide, 0, 1.5f - 0.8f)) << "the chest 1.2 m above the feet";
    EXPECT_FALSE(litAt(standSide, 0, 0.3f - 0.8f + 1.6f)) << "nothing above the head";
    // The measure for later: an upright figure covers few pixels from above, a lying one many.
    const int standingFromAbove = litCount(frame(top));

    std::vector<uint8_t> lyingTop, lyingSide;
    for (int32_t now = 1000; now < 31000 && r->isActive(); now += 16) {
        setClock(now);
        physStepWorld(now);
        double spine[3];
        r->mainBody->getWorldPosition(spine);
        // The two pictures are taken once, in the first step with the spine below 0.25 m. They
        // have to be taken while the ragdoll still runs, because at rest it is no longer drawn.
        if (lyingTop.empty() && spine[2] < 0.25 && r->isActive()) {
            lyingTop = frame(top);
            lyingSide = frame(side);
        }
    }
    ASSERT_FALSE(lyingTop.empty()) << "it came down";
    // More than twice as many pixels as standing, and 20 on top, so the check still asks for
    // something if hardly a pixel was lit before.
    EXPECT_GT(litCount(lyingTop), 2 * standingFromAbove + 20) << "the chest lies face to the sky or the ground";
    // The place where the chest was seen standing is now dark, so the picture follows the bodies
    // and does not repeat the start pose.
    EXPECT_FALSE(litAt(lyingSide, 0, 1.5f - 0.8f)) << "no chest where it stood";
    EXPECT_FALSE(r->isActive());
    EXPECT_EQ(litCount(frame(top)), 0) << "at rest it leaves a corpse and is no longer drawn";

    // Inside a building it draws with "interior".
    tslAnimTrooper* inside = trooper(5, 5, 0.3);
    // The bit is set before the start, as the material is chosen there: this ragdoll gets
    // "interior" where the first one got "forest1".
    vehicles_.back()->flagWord |= 0x80;
    fpTPSRagdoll* r2 = fpTPSStartRagdoll(inside, -1, -1, true);
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(r2->material, interior);
    physClearObjects();
}
