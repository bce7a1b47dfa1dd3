// The world loop, stepped set, explosions, origin and the ODE conversions.
#include "phys/phys.h"
#include "phys/phys_local.h"
#include "core/rand.h"

#include "../../../tests/fakes/phys_fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using physfakes::World;

// Counts the calls and can write them to a log as p, P and R, which makes their order checkable.
// With leaveInPost it asks for its own removal from inside postStep, queued rather than immediate.
struct Recorder : physicsObject {
    std::vector<char>* log;
    int pre = 0, post = 0, removed = 0;
    bool leaveInPost = false;
    explicit Recorder(std::vector<char>* l = nullptr) : log(l) {}
    void preStep() override { pre++; if (log) log->push_back('p'); }
    void postStep() override
    {
        post++;
        if (log)
            log->push_back('P');
        if (leaveInPost)
            physUnregisterObject(this, false);
    }
    void onRemoved() override { removed++; if (log) log->push_back('R'); }
};

// r is a member of the fixture, so TearDown has to take it out of the set before the fixture is
// destroyed.
class Stepping : public World {
protected:
    void SetUp() override
    {
        World::SetUp();
        physRegisterObject(&r);
    }
    void TearDown() override
    {
        physClearObjects();
        World::TearDown();
    }
    Recorder r;
};

// The clock carries the fraction of a step: a second of 16 ms frames gives 80 steps, not 83.
TEST_F(Stepping, SecondOfFramesGivesEightySteps)
{
    for (int t = 16; t <= 1000; t += 16)
        physStepWorld(t);
    // The loop ends at 992. Eighty steps take slightly more than 1000 ms, so at 1000 the eightieth
    // would still be pending; 1001 completes it.
    physStepWorld(1001);
    // The step is 0.0125 in single precision, a hair over 12.5 ms.
    EXPECT_EQ(r.pre, 80);
    EXPECT_EQ(physGetStepCount(), 80);
}

TEST_F(Stepping, BelowOneStepRunsNothingThenOneStepAdvancesExactly)
{
    physStepWorld(10);
    EXPECT_EQ(r.pre, 0);
    EXPECT_EQ(physGetClock(), 0);
    physStepWorld(13);
    EXPECT_EQ(r.pre, 1);
    EXPECT_EQ(physGetClock(), 12); // 12.5 ms consumed, the half carried
    physStepWorld(26);
    EXPECT_EQ(r.pre, 2);
    EXPECT_EQ(physGetClock(), 25);
}

TEST_F(Stepping, LongGapIsDropped)
{
    physStepWorld(600);
    EXPECT_EQ(r.pre, 0);
    EXPECT_EQ(physGetClock(), 600);
    // The clock has jumped to 600 without stepping, so this frame measures 26 ms from there: two
    // steps and about 1 ms left over.
    physStepWorld(626);
    EXPECT_EQ(r.pre, 2);
}

TEST_F(Stepping, ClockBehindMovesBackByWholeSteps)
{
    physStepWorld(100);
    const int before = r.pre;
    // The clock ends at 75, which is six whole steps and the first step boundary not before 70.
    // Objects are not stepped backwards, so pre stays as it was.
    physStepWorld(70); // 30 ms behind: two whole steps back, no step
    EXPECT_EQ(r.pre, before);
    EXPECT_EQ(physGetClock(), 75);
}

TEST_F(Stepping, TimeScaleSlowsTheWorld)
{
    physSetTimeScale(0.5);
    // 101 ms at half speed are 50.5 ms of simulation, enough for four steps. Each step uses up 25
    // ms of frame time, which is what the clock counts, so it reads 100.
    physStepWorld(101);
    EXPECT_EQ(r.pre, 4);
    EXPECT_EQ(physGetClock(), 100);
}

TEST_F(Stepping, LeavingInOwnPostStepFinishesTheStepThenRemovesOnce)
{
    std::vector<char> log;
    Recorder a(&log);
    a.leaveInPost = true;
    physRegisterObject(&a);
    physStepWorld(51); // four steps in this frame
    // One p and one P: the queued removal is carried out after the first step and before the
    // second. r stays and gets all four.
    EXPECT_EQ(std::string(log.begin(), log.end()), "pPR");
    EXPECT_FALSE(physIsRegistered(&a));
    EXPECT_EQ(r.pre, 4);
}

TEST(SteppedSet, UnregisterNowOfNonMemberStillCallsOnRemoved)
{
    // onRemoved follows the call, not membership, so it counts 1 before the object was ever
    // registered. Registering twice still makes one entry, which one unregister takes away.
    Recorder a;
    physUnregisterObject(&a, true);
    EXPECT_EQ(a.removed, 1);
    physRegisterObject(&a);
    physRegisterObject(&a);
    EXPECT_EQ(physObjectCount(), 1u);
    physUnregisterObject(&a, true);
    EXPECT_EQ(a.removed, 2);
    EXPECT_EQ(physObjectCount(), 0u);
}

// The stepped set is walked in address order whatever the order of registration; what the steps
// themselves add or take away is met or skipped as by a walk over an ordered set.
struct Walker : physicsObject {
    std::string* log = nullptr;
    char name = '?';
    std::function<void()> onPre;
    void preStep() override
    {
        *log += name;
        if (onPre) {
            // The callback is moved out and cleared before it runs, so it fires once, in the first
            // step that reaches this object.
            auto f = std::move(onPre);
            onPre = nullptr;
            f();
        }
    }
    void postStep() override { *log += char(name - 'a' + 'A'); }
};

TEST_F(World, StepsWalkTheSetInAddressOrderAndFollowChangesMadeDuringTheWalk)
{
    std::string log;
    Walker w[6]; // array order is address order
    for (int i = 0; i < 6; i++)
        w[i].log = &log, w[i].name = char('a' + i);
    for (int i : {4, 2, 1})
        physRegisterObject(&w[i]);
    physStepWorld(13); // one step
    EXPECT_EQ(log, "bceBCE");

    // b adds d (ahead: stepped in this walk) and a (behind: from the next walk on); c forgets e
    // before it is reached, and forgets itself.
    log.clear();
    w[1].onPre = [&] {
        physRegisterObject(&w[3]);
        physRegisterObject(&w[0]);
    };
    w[2].onPre = [&] {
        physForgetObject(&w[4]);
        physForgetObject(&w[2]);
    };
    physStepWorld(26);
    // The preStep walk had already passed a's place when b added it, but the postStep walk starts
    // from the beginning. So a gets postStep without a preStep in this step, while c gets preStep
    // alone and e neither.
    EXPECT_EQ(log, "bcdABD");
    EXPECT_EQ(physObjectCount(), 3u);

    // A find stops at the first object it accepts, in the same order.
    auto firstFrom = [](physicsObject* o, void* user) -> int64_t {
        return o >= static_cast<physicsObject*>(user) ? static_cast<Walker*>(o)->name : 0;
    };
    // w[2] is no longer in the set and serves only as an address to compare with; the first member
    // from there on is d.
    EXPECT_EQ(physFindObject(firstFrom, &w[2]), 'd');
    // A collection goes on past the objects it leaves out.
    std::set<physicsObject*> out;
    auto from = [](physicsObject* o, void* user) { return o >= static_cast<physicsObject*>(user); };
    EXPECT_TRUE(physCollectObjects(out, from, &w[1]));
    EXPECT_EQ(out, (std::set<physicsObject*>{&w[1], &w[3]}));
    physClearObjects();
}

TEST_F(World, WorldKeepsTheLibrarysContactSoftness)
{
    // The contact values are for the bone bodies' contacts only.
    dWorldID plain = dWorldCreate();
    EXPECT_EQ(dWorldGetCFM(physGetWorldId()), dWorldGetCFM(plain));
    EXPECT_EQ(dWorldGetERP(physGetWorldId()), dWorldGetERP(plain));
    EXPECT_NE(dWorldGetCFM(physGetWorldId()), physGetContactCfm());
    EXPECT_NE(dWorldGetERP(physGetWorldId()), physGetContactErp());
    dWorldDestroy(plain);
}

TEST_F(World, ARemovalQueuedAtShutdownIsNotCalledFromTheNextWorld)
{
    Recorder a;
    physRegisterObject(&a);
    physUnregisterObject(&a, false);
    // Destroying the world drops the queued removal together with the set; were it kept, the step
    // below would call onRemoved on a.
    physDestroyWorld();
    physCreateWorld();
    Recorder b;
    physRegisterObject(&b);
    physStepWorld(13);
    EXPECT_EQ(b.pre, 1);
    EXPECT_EQ(a.removed, 0);
    physClearObjects();
}

TEST_F(World, RemovalSetAloneStillStepsTheWorld)
{
    Recorder a;
    // a was never registered, yet the queued removal is reason enough for a step to run. It is not
    // stepped itself and only gets onRemoved.
    physUnregisterObject(&a, false);
    physStepWorld(13);
    EXPECT_EQ(physGetStepCount(), 1);
    EXPECT_EQ(a.removed, 1);
    EXPECT_EQ(a.pre, 0);
}

TEST_F(World, FindAndCollect)
{
    Recorder a, b;
    physRegisterObject(&a);
    physRegisterObject(&b);
    EXPECT_EQ(physFindObject(nullptr, nullptr), 0);
    // The callback's value is handed through: 0 means go on, while the 7 ends the search and
    // becomes its result. A null callback finds nothing.
    auto find = [](physicsObject* o, void* u) -> int64_t { return o == u ? 7 : 0; };
    EXPECT_EQ(physFindObject(find, &b), 7);
    std::set<physicsObject*> out;
    EXPECT_FALSE(physCollectObjects(out, nullptr, nullptr));
    auto pick = [](physicsObject* o, void* u) { return o == u; };
    EXPECT_TRUE(physCollectObjects(out, pick, &a));
    EXPECT_EQ(out.size(), 1u);
    physClearObjects();
    EXPECT_EQ(a.removed + b.removed, 0);
}

TEST_F(World, DestroyEmptiesTheSetWithoutOnRemoved)
{
    Recorder a;
    physRegisterObject(&a);
    physDestroyWorld();
    EXPECT_EQ(a.removed, 0);
    EXPECT_EQ(physObjectCount(), 0u);
    EXPECT_EQ(physGetWorldId(), nullptr);
    physStepWorld(100); // harmless while off
    physCreateWorld();
}

TEST_F(World, WorldSettings)
{
    dVector3 g;
    dWorldGetGravity(physGetWorldId(), g);
    EXPECT_DOUBLE_EQ(g[2], -9.8);
    // These constants are single precision widened to double; a plain 0.0125 would differ by more
    // than the comparison tolerates.
    EXPECT_DOUBLE_EQ(physGetStepSize(), (double)0.0125f);
    EXPECT_DOUBLE_EQ(physGetContactCfm(), (double)0.0001f);
    EXPECT_DOUBLE_EQ(physGetContactErp(), (double)0.9f);
    EXPECT_NE(dWorldGetAutoDisableFlag(physGetWorldId()), 0);
    EXPECT_EQ(dWorldGetAutoDisableSteps(physGetWorldId()), 5);
    EXPECT_TRUE(dCheckConfiguration("ODE_double_precision"));
    // The values the world itself holds.
    dWorldID w = physGetWorldId();
    EXPECT_DOUBLE_EQ(g[0], 0.0);
    EXPECT_DOUBLE_EQ(g[1], 0.0);
    EXPECT_DOUBLE_EQ(dWorldGetContactMaxCorrectingVel(w), 100.0);
    EXPECT_DOUBLE_EQ(dWorldGetContactSurfaceLayer(w), 0.01);
    EXPECT_DOUBLE_EQ(dWorldGetAutoDisableLinearThreshold(w), 0.1);
    EXPECT_DOUBLE_EQ(dWorldGetAutoDisableAngularThreshold(w), 0.1);
    // A fresh body takes the world's auto-disable settings.
    dBodyID b = dBodyCreate(w);
    EXPECT_NE(dBodyGetAutoDisableFlag(b), 0);
    EXPECT_EQ(dBodyGetAutoDisableSteps(b), 5);
    EXPECT_DOUBLE_EQ(dBodyGetAutoDisableLinearThreshold(b), 0.1);
    dBodyDestroy(b);
}

// ---------------------------------------------------------------- explosions

struct ClassRow {
    // Both energy limits belong to the lower class: 1000000 still gives radius 20 and 1000000.5
    // gives 30, which holds up to 200000000; 200000001 gives 50.
    double energy;
    double radius, falloff, minPush, maxPush;
};

class ExplosionClass : public World, public ::testing::WithParamInterface<ClassRow> {};

TEST_P(ExplosionClass, RadiusAndPushByEnergy)
{
    const ClassRow row = GetParam();
    physStepWorld(1000);
    const double c[3] = {0, 0, 0};
    const int before = physExplosionCount();
    EXPECT_EQ(physAddExplosion(c, row.energy), before + 1);
    // 3 m away level with the raised source: the push is horizontal, A exactly.
    const double side[3] = {3, 0, -1.5};
    const double* v = physExplosionPush(side, false);
    // For the first row w = 1 - 3 / 15 = 0.8, and the push is 2.6 / 3 * (18 - 8) + 8 = 16.67.
    const double w = 1 - 3 / row.falloff;
    EXPECT_NEAR(v[0], (2 * w + 1) / 3 * (row.maxPush - row.minPush) + row.minPush, 1e-5);
    // This point lies beyond the falloff in each row (19.5 against 15 in the first) and is still
    // pushed: falloff shapes the strength, radius ends it.
    const double inside[3] = {row.radius - 0.5, 0, 0};
    EXPECT_GT(physExplosionPush(inside, false)[0], 0);
    const double edge[3] = {row.radius, 0, 0};
    v = physExplosionPush(edge, false);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[2], 0);
}

INSTANTIATE_TEST_SUITE_P(Classes, ExplosionClass,
                         ::testing::Values(ClassRow{1000000.0, 20, 15, 8, 18}, ClassRow{1000000.5, 30, 20, 15, 40},
                                           ClassRow{200000000.0, 30, 20, 15, 40},
                                           ClassRow{200000001.0, 50, 35, 20, 50}),
                         [](const ::testing::TestParamInfo<ClassRow>& i) { return "class" + std::to_string(i.index); });

TEST_F(World, PushAtTheCentreGoesStraightUp)
{
    physStepWorld(100);
    const double c[3] = {10, 20, 5};
    physAddExplosion(c, 500);
    // With 1.5 m of height between point and source, the formula of the class test gives w = 0.9
    // and 2.8 / 3 * 10 + 8 = 17.33. The random kick adds half to all of that, so the call is
    // repeated and checked against bounds.
    for (int i = 0; i < 20; i++) {
        const double* v = physExplosionPush(c, false);
        EXPECT_DOUBLE_EQ(v[0], 0);
        EXPECT_DOUBLE_EQ(v[1], 0);
        // 17.33 m/s up before the kick of between half and all of it.
        EXPECT_GE(v[2], 17.33 * 1.5 - 0.01);
        EXPECT_LE(v[2], 17.34 * 2 + 0.01);
    }
}

TEST_F(World, NoExplosionGivesZeroOrRandomPush)
{
    const double p[3] = {0, 0, 0};
    const double* v = physExplosionPush(p, false);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 0);
    for (int i = 0; i < 50; i++) {
        // With no explosion in the list, the second argument chooses a random push over zero; its
        // z range leans downwards, from -2 to 1.
        v = physExplosionPush(p, true);
        EXPECT_GE(v[0], -7);
        EXPECT_LE(v[0], 7);
        EXPECT_GE(v[2], -2);
        EXPECT_LE(v[2], 1);
    }
}

TEST_F(World, ExpiredExplosionsArePurgedLiveOnesKept)
{
    physStepWorld(100);
    const double p[3] = {0, 0, 0};
    physAddExplosion(p, 10);
    physStepWorld(4000);
    physAddExplosion(p, 10); // live until 7000
    // An expired explosion stays in the count until a purge: the first one ended at 3100 and is
    // still counted at 4000.
    EXPECT_EQ(physExplosionCount(), 2);
    const double* v = physExplosionPush(p, false);
    EXPECT_GT(v[2], 0); // the second still pushes
    physStepWorld(5200); // purge: the first expired at 3100
    EXPECT_EQ(physExplosionCount(), 1);
    physStepWorld(11000);
    EXPECT_EQ(physExplosionCount(), 0);
    v = physExplosionPush(p, false);
    EXPECT_EQ(v[2], 0);
}

// ---------------------------------------------------------------- origin and conversions

TEST(Origin, ConvertersInPlace)
{
    physSetWorldOriginXY(1000, -2000);
    EXPECT_EQ(physGetWorldOrigin()[2], 0);
    double p[3] = {1, 2, 3};
    // Source and destination may be the same array. World is local plus origin: 1 + 1000 = 1001
    // and 2 - 2000 = -1998.
    physToWorldPosition(p, p);
    EXPECT_DOUBLE_EQ(p[0], 1001);
    EXPECT_DOUBLE_EQ(p[1], -1998);
    EXPECT_DOUBLE_EQ(p[2], 3);
    physToLocalPosition(p, p);
    EXPECT_DOUBLE_EQ(p[0], 1);
    EXPECT_DOUBLE_EQ(p[1], 2);
    physSetWorldOriginXY(0, 0);
}

TEST(Conversions, RotationRoundTripKeepsTranslation)
{
    float m[16] = {0.36f, 0.48f, -0.8f, 0, -0.8f, 0.6f, 0, 0, 0.48f, 0.64f, 0.6f, 0, 7, 8, 9, 1};
    double r[12];
    for (double& x : r)
        x = 99;
    physMatrixToOde(m, r);
    EXPECT_EQ(r[3], 99); // fourth value of each row untouched
    // The float matrix keeps each axis in a row, ODE in a column, so the conversion transposes.
    // The rotation used is not symmetric, so a copy without the swap would fail here.
    EXPECT_DOUBLE_EQ(r[1], (double)m[4]);
    float back[16];
    for (float& x : back)
        x = -5;
    physRotationFromOde(r, back);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_FLOAT_EQ(back[i * 4 + j], m[i * 4 + j]);
    // Only the nine rotation values are written, so a translation already in the matrix survives.
    EXPECT_EQ(back[12], -5);
    EXPECT_EQ(back[15], -5);
    double md[16];
    for (int i = 0; i < 16; i++)
        md[i] = m[i];
    double r2[12] = {0};
    physMatrixToOded(md, r2);
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        EXPECT_DOUBLE_EQ(r2[i], r[i]);
}

TEST(Conversions, QuaternionOrder)
{
    const double q[4] = {0.1, 0.2, 0.3, 0.9};
    double o[4], back[4];
    physQuatToOde(o, q);
    // ODE keeps the scalar part first and q keeps it last: {0.1, 0.2, 0.3, 0.9} becomes {0.9, 0.1,
    // 0.2, 0.3}.
    EXPECT_EQ(o[0], 0.9);
    EXPECT_EQ(o[1], 0.1);
    physQuatFromOde(back, o);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(back[i], q[i]);
    double v[3];
    EXPECT_EQ(physVecCopy(v, q), v);
    EXPECT_EQ(v[2], 0.3);
}

TEST_F(World, RayEndpointsOfPlainAndWrappedRay)
{
    dGeomID ray = dCreateRay(nullptr, 2);
    dGeomRaySet(ray, 1, 0, 0, 0, 1, 0);
    double s[3], e[3];
    ASSERT_TRUE(physRayEndpoints(ray, s, e));
    EXPECT_DOUBLE_EQ(s[0], 1);
    EXPECT_DOUBLE_EQ(e[1], 2);
    dGeomID t = physTransformCreate(nullptr, ray, true);
    // The quarter turn about z takes the ray's start (1, 0, 0) to (0, 1, 0) and its end (1, 2, 0)
    // to (-2, 1, 0); the shift by 10 then gives (10, 1, 0) and (8, 1, 0).
    dGeomSetPosition(t, 10, 0, 0);
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 0, 1, M_PI / 2); // y turns into -x
    dGeomSetRotation(t, r);
    ASSERT_TRUE(physRayEndpoints(t, s, e));
    EXPECT_NEAR(s[0], 10, 1e-9);
    EXPECT_NEAR(s[1], 1, 1e-9);
    EXPECT_NEAR(e[0], 8, 1e-9);
    EXPECT_NEAR(e[1], 1, 1e-9);
    dGeomID box = dCreateBox(nullptr, 1, 1, 1);
    // A marker value: a geom that is not a ray gives false and leaves the outputs as they were.
    s[0] = 42;
    EXPECT_FALSE(physRayEndpoints(box, s, e));
    EXPECT_EQ(s[0], 42);
    EXPECT_FALSE(physRayEndpoints(nullptr, s, e));
    dGeomDestroy(box);
    dGeomDestroy(t);
}

} // namespace
