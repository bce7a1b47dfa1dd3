// Thrown grenades and mortar bombs on the physics world: the fuse, the seeded spin, bouncing to
// rest, water, smoke, the contact test and the body's end with its projectile.
#include "../../../tests/fakes/weap_range.h"
#include "../../../tests/fakes/phys_meshes.h"
#include "phys/phys.h"
#include "phys/physcollider.h"
#include "phys/physspace.h"
#include "weap/weapbody.h"
#include "net/sto.h"
#include "nurl/nurl.h"
#include "world/obpool.h"
#include "weapfx_stage.h"

#include <ode/ode.h>

namespace {

using weaprange::Range;

class Thrown : public Range {
protected:
    void SetUp() override
    {
        Range::SetUp();
        physSetWorldOriginXY(0, 0);
        physCreateWorld();
        ASSERT_TRUE(physIsCreated());
        physStepWorld(int32_t(gmlpFrameTime));
    }
    void TearDown() override
    {
        weapKillAllAmmo(); // the bodies go with their projectiles, before the world
        Range::TearDown();
        physDestroyWorld();
    }
    // A 200 m ground tile at height z; water when asked.
    OBJECT* ground(double z = 0, bool water = false)
    {
        OBJECT* tile = physfakes::makeTile(water ? "lake" : "field", 100);
        tile->matrix[14] = float(-z);
        if (water)
            tile->flags3 |= OBJECT3_WATER;
        physAttachTreeColliders(tile, physGetTileSpace(), (water ? PHYS_CAT_WATER : PHYS_CAT_GROUND) | PHYS_CAT_TILE, 0,
                                false, true, false, nullptr);
        return tile;
    }
    weapAmmo* toss(const char* type = "grenade", double z = 1.5, double speed = 6)
    {
        const double from[3] = {0, 0, z}, dir[3] = {1, 0, 0.5};
        return launch(type, from, dir, speed);
    }
    static ammoPhysicsBody* bodyOf(const weapAmmo* a) { return static_cast<ammoPhysicsBody*>(a->physicsBody); }
    // Frames of 16 ms (or the given length) with the world stepped first, as the main loop does,
    // until done or the limit.
    template <class Done> int run(int limitMs, Done done, int frameMs = 16)
    {
        int t = 0;
        for (; t < limitMs && !done(); t += frameMs) {
            setClock(gmlpFrameTime + frameMs);
            physStepWorld(int32_t(gmlpFrameTime));
            weapUpdate();
        }
        return t;
    }
    bool live(const weapAmmo* a, uint32_t id) const { return a->inUse && a->id == id; }
};

TEST_F(Thrown, AGrenadeBouncesComesToRestAndExplodesAtItsFuse)
{
    ground();
    const double thrownAt = weapNow();
    weapAmmo* a = toss();
    ASSERT_NE(a, nullptr);
    ammoPhysicsBody* b = bodyOf(a);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(physIsRegistered(b));
    EXPECT_EQ(dBodyGetData(b->body()), a);
    const uint32_t id = a->id;
    // The fuse: fuzetime + (r + 1) / 2 with the second draw from the launch millisecond.
    uint32_t s = uint32_t(gmlpFrameTime);
    weapSeededUnit(&s);
    const double r = weapSeededUnit(&s);
    EXPECT_NEAR(a->variableFuse, 4 + (r + 1) / 2, 1e-5);
    EXPECT_GE(a->variableFuse, 4.0f);
    EXPECT_LE(a->variableFuse, 5.0f);

    double lowest = 1e9, highestAfterLow = -1e9;
    bool touched = false;
    run(a->variableFuse * 1000 - 100, [&] {
        lowest = std::min(lowest, a->position[2]);
        if (lowest < 0.3)
            touched = true;
        if (touched)
            highestAfterLow = std::max(highestAfterLow, a->position[2]);
        return false;
    });
    ASSERT_TRUE(live(a, id)) << "ended before its fuse";
    EXPECT_EQ(effects(weapWET_AMMO_EXPLOSION), 0);
    EXPECT_TRUE(touched);
    EXPECT_GT(lowest, -0.05) << "fell through the ground";
    EXPECT_GT(a->position[0], 0.5) << "the throw went forward";
    // At rest on the ground by now.
    double v[3];
    b->getLinearVel(v);
    EXPECT_LT(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.5);
    EXPECT_LT(a->position[2], 0.3);

    const float fuse = a->variableFuse;
    run(300, [&] { return !weapQueueStandIn().explosions.empty(); });
    ASSERT_EQ(weapQueueStandIn().explosions.size(), 1u);
    const weapExplosionRecord& e = weapQueueStandIn().explosions[0];
    // Exploded on the first frame past the fuse, where the grenade lies.
    EXPECT_GT(e.time - thrownAt, fuse);
    EXPECT_LE(e.time - thrownAt, fuse + 0.017);
    EXPECT_EQ(e.fragments, 1);
    EXPECT_LT(e.point[2], 0.4);
    EXPECT_NEAR(e.point[0], a->position[0], 0.06);
    EXPECT_EQ(effects(weapWET_AMMO_EXPLOSION), 1);
    // The record goes back once the worker is done with it.
    run(60000, [&] { return !live(a, id); });
    EXPECT_FALSE(live(a, id));
    EXPECT_EQ(a->physicsBody, nullptr);
    EXPECT_FALSE(physIsRegistered(b)); // b is freed: only its address is compared
}

TEST_F(Thrown, ADroppedGrenadeReboundsAsHighAsItsRestitutionSays)
{
    ground();
    weapAmmoType* t = ammo("grenade");
    const float saved = t->grenadeRestitution;
    // Dropped from 2 m the sphere (5 cm) meets the ground at about 6.2 m/s: it comes back up
    // e^2 of the fall above the lowest point of the impact.
    const struct {
        float restitution;
        double lowest, highest; // the rebound's top above the ground
    } rows[] = {{0.0f, 0.0, 0.05}, {0.3f, 0.1, 0.3}, {0.6f, 0.5, 0.9}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.restitution);
        t->grenadeRestitution = row.restitution;
        const double from[3] = {0, 0, 2}, down[3] = {0, 0, -1};
        weapAmmo* a = launch("grenade", from, down, 0.01);
        ASSERT_NE(a, nullptr);
        double low = 1e9, rebound = -1e9;
        bool rising = false;
        run(1500, [&] {
            const double z = a->position[2];
            if (z < low && !rising)
                low = z;
            else if (low < 0.2 && z > low + 0.005)
                rising = true;
            if (rising)
                rebound = std::max(rebound, z);
            return false;
        });
        EXPECT_LT(low, 0.1) << "it never reached the ground";
        EXPECT_GT(low, -0.05) << "it fell through the ground";
        const double top = std::max(rebound, low) - low;
        EXPECT_GE(top, row.lowest);
        EXPECT_LE(top, row.highest);
        weapKillAllAmmo();
    }
    t->grenadeRestitution = saved;
}

TEST_F(Thrown, TwoThrowsInOneMillisecondGetTheSameSpinAndFuse)
{
    ground();
    weapAmmo* first = toss();
    weapAmmo* second = toss();
    ASSERT_TRUE(first && second && first != second);
    EXPECT_EQ(first->variableFuse, second->variableFuse);
    double w1[3], w2[3];
    bodyOf(first)->getAngularVel(w1);
    bodyOf(second)->getAngularVel(w2);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(w1[i], w2[i]);
    // One millisecond later the draw differs.
    setClock(gmlpFrameTime + 1);
    weapAmmo* third = toss();
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third->variableFuse, first->variableFuse);
}

TEST_F(Thrown, TheSpinIsAboutTheHorizontalPerpendicularPlusTheSeededPart)
{
    weapAmmoType* t = ammo("grenade");
    t->grenadeRotateRate = 10;
    const double from[3] = {0, 0, 3}, dir[3] = {0, 1, 0};
    weapAmmo* a = launch("grenade", from, dir, 10);
    ASSERT_NE(a, nullptr);
    uint32_t s = uint32_t(gmlpFrameTime);
    const double add = (weapSeededUnit(&s) + 1) / 2 * 10 * 0.2;
    double w[3];
    bodyOf(a)->getAngularVel(w);
    // Velocity along +y: the axis is (vy, -vx, 0) normalised = (1, 0, 0).
    EXPECT_NEAR(w[0], 10 + add, 1e-4);
    EXPECT_NEAR(w[1], add, 1e-4);
    EXPECT_NEAR(w[2], add, 1e-4);
    t->grenadeRotateRate = 0;
}

TEST_F(Thrown, WaterSplashesOnceAndNeverExplodes)
{
    weapfxstage::ScopedStage stage(root_);
    ground(-3);
    ground(1, true);
    weapAmmo* a = toss("grenade", 3);
    ASSERT_NE(a, nullptr);
    const uint32_t id = a->id;
    testing::internal::CaptureStderr();
    run(8000, [&] { return !live(a, id); });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(live(a, id));
    // The log tells where it met the water's surface, once.
    const size_t at = log.find("thrown body splashes into water at (");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("thrown body splashes", at + 1), std::string::npos) << log;
    EXPECT_NE(log.find("the surface at 1.00 m", at), std::string::npos) << log;
    const auto splashes = weapfxstage::Stage::groups("watersplash");
    ASSERT_EQ(splashes.size(), 1u);
    // Placed at the world point.
    EXPECT_GT(splashes[0]->matrix[12], 0.2); // thrown forward
    EXPECT_NEAR(splashes[0]->matrix[13], 0, 0.05);
    EXPECT_NEAR(splashes[0]->matrix[14], 1, 0.15); // on the water
    const auto sounds = weapfxstage::Stage::slots("sounds/grenadesplash.wav");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]->kind, SND_KIND_ONCE);
    EXPECT_EQ(sounds[0]->maxDistance, 100);
    EXPECT_EQ(sounds[0]->priority, 1);
    EXPECT_NEAR(sounds[0]->position[2], 1, 0.15);
    EXPECT_EQ(effects(weapWET_AMMO_EXPLOSION), 0);
    EXPECT_TRUE(weapQueueStandIn().explosions.empty());
}

// Under load a frame runs many steps, and a record the collision worker holds stays some frames
// after its splash: the body goes on through the water, meets the bed and comes back up to the
// surface. A fast body crosses the surface within one step, where only the sweep finds it. One
// entry into the water is one splash where it first touches, however the time is cut.
TEST_F(Thrown, OneSplashWhateverTheFrameLength)
{
    ground(0);
    // Water with a face on both sides, the harder case: a body let through meets its underside
    // on its way back up.
    OBJECT* water = ground(0.3, true);
    OBJECT* under = physfakes::makeTile("lake", 100);
    for (int i = 0; i < 6; i += 3)
        std::swap(under->indices[i + 1], under->indices[i + 2]);
    under->matrix[14] = water->matrix[14];
    under->flags3 |= OBJECT3_WATER;
    physAttachTreeColliders(under, physGetTileSpace(), PHYS_CAT_WATER | PHYS_CAT_TILE, 0, false, true, false, nullptr);
    weapAmmoType* t = ammo("grenade");
    const float saved = t->grenadeRestitution;
    t->grenadeRestitution = 0.8f; // lively, so that a body let through the surface comes back up to it
    const struct {
        int frameMs;
        int heldFrames; // frames the worker keeps the record after the splash
        double speed;
    } rows[] = {{16, 0, 8},  {16, 40, 8},  {100, 0, 8},  {250, 4, 8},
                {480, 2, 8}, {100, 0, 20}, {250, 2, 30}, {480, 2, 40}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.frameMs << " ms frames, held " << row.heldFrames << ", " << row.speed
                                         << " m/s");
        const double from[3] = {0, 0, 4}, down[3] = {0.2, 0, -1};
        weapAmmo* a = launch("grenade", from, down, row.speed);
        ASSERT_NE(a, nullptr);
        const uint32_t id = a->id;
        int held = 0;
        testing::internal::CaptureStderr();
        run(3000, [&] {
            if (!live(a, id))
                return true;
            if ((a->state & weapAS_DEAD) && held < row.heldFrames) {
                a->flags |= weapAF_IN_WORKER;
                ++held;
            } else
                a->flags &= ~weapAF_IN_WORKER;
            return false;
        }, row.frameMs);
        a->flags &= ~weapAF_IN_WORKER;
        run(1000, [&] { return !live(a, id); }, row.frameMs);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(live(a, id));
        size_t splashes = 0;
        for (size_t at = log.find("thrown body splashes"); at != std::string::npos;
             at = log.find("thrown body splashes", at + 1))
            ++splashes;
        EXPECT_EQ(splashes, 1u) << log;
        // Its first touch is the water, where it splashes: it never got to the bed first.
        const size_t lands = log.find("thrown body lands at ("), splash = log.find("splashes into water at (");
        ASSERT_NE(lands, std::string::npos) << log;
        ASSERT_NE(splash, std::string::npos) << log;
        EXPECT_EQ(log.substr(lands + 21, log.find(')', lands) - lands - 21),
                  log.substr(splash + 23, log.find(')', splash) - splash - 23))
            << log;
        weapKillAllAmmo();
    }
    t->grenadeRestitution = saved;
    EXPECT_EQ(effects(weapWET_AMMO_EXPLOSION), 0);
}

struct SmokeRow {
    int isSmoke;
    bool explodes;
    bool staysLive; // lies and smokes
};

class Smoke : public Thrown, public ::testing::WithParamInterface<SmokeRow> {};

TEST_P(Smoke, SmokeGrenadesSettleAndOnlyTwoExplodes)
{
    const SmokeRow& row = GetParam();
    ground();
    weapAmmoType* t = ammo("grenade");
    t->isSmokeGrenade = row.isSmoke;
    weapAmmo* a = toss();
    ASSERT_NE(a, nullptr);
    const uint32_t id = a->id;
    // A grenade of a smoke kind lies while it smokes; any other's smoke goes on without it.
    if (row.staysLive)
        std::snprintf(t->name, sizeof t->name, "%s", "uk_smokegrenade");
    const size_t smokes = stoCount();
    run(7000, [&] { return !live(a, id); });
    // The explosion runs on the collision worker, in its own time, and the worker's log reads
    // the type's name: it is given back only once the worker is done.
    weapWaitForCollisionWorker();
    std::snprintf(t->name, sizeof t->name, "%s", "grenade");
    if (row.explodes) // the record goes back on the first frame after the worker lets go of it
        run(200, [&] { return !live(a, id); });
    t->isSmokeGrenade = 0;
    EXPECT_EQ(live(a, id), row.staysLive);
    EXPECT_EQ(effects(weapWET_AMMO_EXPLOSION), row.explodes ? 1 : 0);
    EXPECT_EQ(weapQueueStandIn().explosions.size(), row.explodes ? 1u : 0u);
    EXPECT_EQ(stoCount() - smokes, row.isSmoke ? 1u : 0u);
    if (row.staysLive) {
        EXPECT_TRUE(a->flags & weapAF_SETTLED);
        // A settled grenade stays where it lies.
        const double x = a->position[0];
        run(500, [] { return false; });
        EXPECT_TRUE(live(a, id));
        EXPECT_EQ(a->position[0], x);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Smoke,
                         ::testing::Values(SmokeRow{0, true, false}, SmokeRow{1, false, true}, SmokeRow{2, true, false}),
                         [](const ::testing::TestParamInfo<SmokeRow>& i) {
                             return "issmokegrenade" + std::to_string(i.param.isSmoke);
                         });

TEST_F(Thrown, AGhostSmokeGrenadeWithoutShooterEnds)
{
    ground();
    weapAmmoType* t = ammo("grenade");
    t->isSmokeGrenade = 1;
    weapAmmo* a = toss();
    ASSERT_NE(a, nullptr);
    a->flags |= weapAF_GHOST;
    a->shooter = nullptr;
    const uint32_t id = a->id;
    run(7000, [&] { return !live(a, id); });
    t->isSmokeGrenade = 0;
    EXPECT_FALSE(live(a, id));
    EXPECT_EQ(effects(weapWET_AMMO_EXPLOSION), 0);
}

// ---- contact test -------------------------------------------------------------------------------

class Contact : public Thrown {
protected:
    void SetUp() override
    {
        Thrown::SetUp();
        a = toss();
        ASSERT_NE(a, nullptr);
        b = bodyOf(a);
        other = dCreateBox(nullptr, 1, 1, 1);
    }
    void TearDown() override
    {
        dGeomDestroy(other);
        Thrown::TearDown();
    }
    dContact contactWith(const double normal[3])
    {
        dContact c;
        std::memset(&c, 0, sizeof c);
        c.geom.g1 = b->collider()->geoms[0].geom;
        c.geom.g2 = other;
        for (int i = 0; i < 3; ++i)
            c.geom.normal[i] = normal[i];
        c.surface.mu = 10000;
        return c;
    }
    void speed(double v)
    {
        const double vel[3] = {v, 0, 0};
        b->setLinearVel(vel);
    }
    weapAmmo* a = nullptr;
    ammoPhysicsBody* b = nullptr;
    dGeomID other = nullptr;
};

TEST_F(Contact, SoftnessFallsWithSpeed)
{
    const double up[3] = {0, 0, 1};
    const struct {
        double v, mu;
    } rows[] = {{0, 10000}, {5, 6000}, {9.9, 2080}, {10, 2000}, {25, 2000}};
    for (const auto& row : rows) {
        speed(row.v);
        dContact c = contactWith(up);
        EXPECT_TRUE(b->acceptContact(c));
        EXPECT_NEAR(c.surface.mu, row.mu, 1e-6) << row.v;
    }
}

TEST_F(Contact, TheTypesRestitutionIsEveryContactsBounce)
{
    weapAmmoType* t = ammo("grenade");
    t->grenadeRestitution = 0.45f;
    weapAmmo* c2 = toss();
    t->grenadeRestitution = 0;
    ASSERT_NE(c2, nullptr);
    const double up[3] = {0, 0, 1};
    dContact c = contactWith(up);
    c.geom.g1 = bodyOf(c2)->collider()->geoms[0].geom;
    EXPECT_TRUE(bodyOf(c2)->acceptContact(c));
    EXPECT_FLOAT_EQ(c.surface.bounce, 0.45f);
}

TEST_F(Contact, VehiclesOnlyHoldContactsThatPushTheBodyAway)
{
    // The body lies above the vehicle's geom.
    const double above[3] = {0, 0, 5};
    b->setPositionTracked(above);
    dGeomSetPosition(other, 0, 0, 4);
    const double up[3] = {0, 0, 1}, down[3] = {0, 0, -1};
    for (uint32_t cat : {PHYS_CAT_NORAGDOLL, PHYS_CAT_GROUNDVEHICLE, PHYS_CAT_AIRVEHICLE, PHYS_CAT_SEAVEHICLE}) {
        dGeomSetCategoryBits(other, cat);
        dContact c = contactWith(down);
        EXPECT_FALSE(b->acceptContact(c)) << cat;
        c = contactWith(up);
        EXPECT_TRUE(b->acceptContact(c)) << cat;
    }
    // Other categories hold either way.
    dGeomSetCategoryBits(other, PHYS_CAT_BUILDING);
    dContact c = contactWith(down);
    EXPECT_TRUE(b->acceptContact(c));
}

// The sweep's contact is its ray's: the ray belongs to no body, and what it met is the second
// geom. Water met that way splashes; once splashed, nothing more holds the body or splashes.
TEST_F(Contact, WaterMetByTheSweepSplashesOnceAndEndsTheBody)
{
    OBJECT* lake = physfakes::makeTile("lake", 10);
    lake->flags3 |= OBJECT3_WATER;
    dGeomSetData(other, lake);
    const double down[3] = {0, 0, -1}, up[3] = {0, 0, 1}, from[3] = {0, 0, 2};
    dGeomID ray = dCreateRay(nullptr, 5);
    dGeomRaySet(ray, from[0], from[1], from[2], down[0], down[1], down[2]);
    testing::internal::CaptureStderr();
    dContact c = contactWith(up);
    c.geom.g1 = ray;
    EXPECT_FALSE(b->acceptContact(c)) << "the water never holds it";
    EXPECT_TRUE(a->state & weapAS_DEAD);
    EXPECT_TRUE(b->splashed);
    // The next steps: the water again by the query, the bed under it, the ray once more.
    dGeomID bed = dCreateBox(nullptr, 1, 1, 1);
    for (dGeomID g : {other, bed, other}) {
        dContact again = contactWith(up);
        again.geom.g2 = g;
        EXPECT_FALSE(b->acceptContact(again));
    }
    c = contactWith(up);
    c.geom.g1 = ray;
    EXPECT_FALSE(b->acceptContact(c));
    const std::string log = testing::internal::GetCapturedStderr();
    const size_t at = log.find("thrown body splashes");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("thrown body splashes", at + 1), std::string::npos) << log;
    dGeomDestroy(bed);
    dGeomDestroy(ray);
}

TEST_F(Contact, TheOffice1cInteriorWallsTurnAboutTheDownAxis)
{
    POOL_OBJECT* office = physfakes::makeHouseModel("office1c");
    POOL_OBJECT* barn = physfakes::makeHouseModel("barn2");
    ASSERT_TRUE(office && barn);
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    OBJECT* wall = physfakes::makeBox("walls2", lo, hi);
    wall->materialName = "interior";
    OBJECT* root = obNewWorldObject();
    wall->modelRoot = root;
    struct Row {
        POOL_OBJECT* model;
        const char* name;
        const char* surface;
        uint32_t category;
        bool turns;
    } rows[] = {
        {office, "walls2", "interior", PHYS_CAT_BUILDING, true},
        {barn, "walls2", "interior", PHYS_CAT_BUILDING, false},
        {office, "walls1", "interior", PHYS_CAT_BUILDING, false},
        {office, "walls2", "exterior", PHYS_CAT_BUILDING, false},
        {office, "walls2", "interior", PHYS_CAT_GROUND, false},
    };
    for (const Row& row : rows) {
        dBodySetFiniteRotationMode(b->body(), 0);
        root->model = row.model;
        std::snprintf(wall->name, sizeof wall->name, "%s", row.name);
        wall->materialName = row.surface;
        dGeomSetCategoryBits(other, row.category);
        dGeomSetData(other, wall);
        b->lastContactGeom = other;
        b->onDirectionFilterSet();
        EXPECT_EQ(dBodyGetFiniteRotationMode(b->body()), row.turns ? 1 : 0) << row.name << " " << row.surface;
        if (row.turns) {
            dVector3 axis;
            dBodyGetFiniteRotationAxis(b->body(), axis);
            EXPECT_NEAR(axis[2], -1, 1e-9);
        }
    }
    b->lastContactGeom = nullptr;
}

// ---- lifetime -----------------------------------------------------------------------------------

TEST_F(Thrown, TheBodyEndsWithItsProjectileAndNothingTwice)
{
    ground();
    weapAmmo* a = toss();
    ASSERT_NE(a, nullptr);
    ammoPhysicsBody* b = bodyOf(a);
    ASSERT_NE(b, nullptr);
    const size_t before = physObjectCount();
    // A copy (as a ricochet makes) never shares the body.
    weapAmmo* copy = weapCopyForRicochet(a, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->physicsBody, nullptr);
    _KillAmmo(copy);
    EXPECT_EQ(a->physicsBody, b);
    EXPECT_TRUE(physIsRegistered(b));
    _KillAmmo(a);
    EXPECT_EQ(a->physicsBody, nullptr);
    EXPECT_EQ(physObjectCount(), before - 1);
    _KillAmmo(a); // already free: nothing more
    weapDestroyAmmoBody(a);
    physStepWorld(int32_t(gmlpFrameTime) + 100); // no stepped object left behind
    // A fresh record from the pool starts without a body.
    weapAmmo* next = toss();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next->physicsBody, nullptr);
}

TEST_F(Thrown, AGrenadeHeldByTheWorkerKeepsItsBodyUntilItIsReturned)
{
    weapAmmo* a = toss();
    ASSERT_NE(a, nullptr);
    a->flags |= weapAF_IN_WORKER;
    _KillAmmo(a);
    EXPECT_NE(a->physicsBody, nullptr); // the worker may still read the record
    a->flags &= ~weapAF_IN_WORKER;
    _KillAmmo(a);
    EXPECT_EQ(a->physicsBody, nullptr);
}

// A model whose nodes carry no local bounds (a box of no size has no inertia, and ODE stops the
// program on it) leaves the body the sphere: it rolls to rest on the ground as one without.
TEST_F(Thrown, AModelWithoutExtentGivesTheSphereBody)
{
    ground();
    weapAmmoType* t = ammo("grenade");
    OBJECT flat{}; // 10 cm high and long, but of no width
    flat.localMin[1] = flat.localMin[2] = -0.05f;
    flat.localMax[1] = flat.localMax[2] = 0.05f;
    void* kept = t->attachedObject;
    t->attachedObject = &flat;
    weapAmmo* a = toss();
    t->attachedObject = kept;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(bodyOf(a), nullptr);
    run(2000, [] { return false; });
    EXPECT_NEAR(a->position[2], 0.05, 0.02) << "at rest on the ground, the sphere's radius up";
}

TEST_F(Thrown, WithoutThePhysicsWorldTheThrowFliesBallistically)
{
    weapKillAllAmmo();
    physDestroyWorld();
    grass();
    weapAmmo* a = toss();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->physicsBody, nullptr);
    const double x = a->position[0];
    step(100);
    EXPECT_GT(a->position[0], x);
    physCreateWorld();
}

TEST_F(Thrown, AGhostGrenadeTakesTheCountryAsItsSeed)
{
    weapAmmoType* t = ammo("grenade");
    OrdnanceSTO r{};
    r.version = 1;
    r.position[2] = 2;
    r.orientation[0] = 3;
    r.classId = uint32_t(t->index);
    r.extra = 4;
    r.created = nurlClock64;
    ASSERT_EQ(weapCreateGhostAmmo(r), 1);
    weapAmmo* a = weapFirstLiveAmmo();
    ASSERT_NE(a->physicsBody, nullptr);
    uint32_t s = 4;
    weapSeededUnit(&s);
    EXPECT_NEAR(a->variableFuse, t->fuzeTime + (weapSeededUnit(&s) + 1) / 2, 1e-5);
}

} // namespace

namespace {

TEST(ThrownDraw, TheSeededStepScalesTheNew32BitStateToMinusOneToOne)
{
    uint32_t s = 1;
    EXPECT_NEAR(weapSeededUnit(&s), 0.51387009, 1e-7);
    EXPECT_EQ(s, 1103527590u);
    EXPECT_NEAR(weapSeededUnit(&s), -0.82425872, 1e-7); // the state's top bit makes it negative
    EXPECT_EQ(s, 2524885223u);
}

TEST_F(Thrown, AThrowStraightUpSpinsOnlyByTheSeededPart)
{
    weapAmmoType* t = ammo("grenade");
    t->grenadeRotateRate = 10;
    const double from[3] = {0, 0, 3}, dir[3] = {0, 0, 1};
    weapAmmo* a = launch("grenade", from, dir, 10);
    t->grenadeRotateRate = 0;
    ASSERT_NE(a, nullptr);
    uint32_t s = uint32_t(gmlpFrameTime);
    const double add = (weapSeededUnit(&s) + 1) / 2 * 10 * 0.2;
    double w[3];
    bodyOf(a)->getAngularVel(w);
    for (double c : w)
        EXPECT_NEAR(c, add, 1e-4); // no horizontal axis: never NaN
}

TEST_F(Thrown, TheExplosionPointLiesOffTheSurfaceAlongTheMeanContactNormal)
{
    ground();
    weapAmmo* a = toss();
    ASSERT_NE(a, nullptr);
    ammoPhysicsBody* b = bodyOf(a);
    double n[3];
    EXPECT_FALSE(b->meanContactNormal(n));
    const double resting[3] = {0, 0, 0.04}; // the 5 cm sphere sinks 1 cm into the ground
    b->setPositionTracked(resting);
    const double still[3] = {0, 0, 0};
    b->setLinearVel(still);
    b->preStep();
    ASSERT_TRUE(b->meanContactNormal(n));
    EXPECT_NEAR(n[0], 0, 1e-6);
    EXPECT_NEAR(n[1], 0, 1e-6);
    EXPECT_NEAR(n[2], 1, 1e-6);
    // The fuse runs out with the contacts in place.
    setClock(gmlpFrameTime + uint32_t(a->variableFuse * 1000) + 20);
    EXPECT_EQ(weapFlyPhysicsBody(a), 1);
    ASSERT_EQ(weapQueueStandIn().explosions.size(), 1u);
    EXPECT_NEAR(weapQueueStandIn().explosions[0].point[2], a->position[2] + 0.05, 1e-6);
    b->postStep();
}

TEST_F(Thrown, TheFuseRunsOutOnlyPastItsTime)
{
    weapAmmo* a = toss();
    ASSERT_NE(a, nullptr);
    ammoPhysicsBody* b = bodyOf(a);
    // Body geometry in the thrown projectiles' categories.
    dGeomID g = b->collider()->geoms[0].geom;
    EXPECT_EQ(dGeomGetCategoryBits(g), 4096u);
    EXPECT_EQ(dGeomGetCollideBits(g), 36858u);
    a->launchTime = 100.0;
    a->variableFuse = 2.0f;
    setClock(102000); // exactly the fuse
    EXPECT_EQ(weapFlyPhysicsBody(a), 0);
    EXPECT_TRUE(weapQueueStandIn().explosions.empty());
    setClock(102001);
    EXPECT_EQ(weapFlyPhysicsBody(a), 1);
    EXPECT_EQ(weapQueueStandIn().explosions.size(), 1u);
}

TEST_F(Thrown, AGrenadeWithoutFuseFliesBallistically)
{
    weapAmmoType* t = ammo("grenade");
    const float fuse = t->fuzeTime;
    t->fuzeTime = 0;
    weapAmmo* a = toss();
    t->fuzeTime = fuse;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->physicsBody, nullptr);
}

TEST_F(Thrown, AGhostRecordWithNumbersBeyondTheWorldGetsNoBody)
{
    weapAmmoType* t = ammo("grenade");
    const struct {
        double position, velocity;
        bool body;
    } rows[] = {{2, 3, true}, {2, 9999, true}, {2, 1e4, false}, {9.9e6, 3, true}, {1e7, 3, false}, {-1e30, 3, false}};
    for (const auto& row : rows) {
        OrdnanceSTO r{};
        r.version = 1;
        r.position[1] = row.position;
        r.position[2] = 2;
        r.orientation[2] = float(row.velocity);
        r.classId = uint32_t(t->index);
        r.created = nurlClock64;
        ASSERT_EQ(weapCreateGhostAmmo(r), 1);
        weapAmmo* a = weapFirstLiveAmmo();
        EXPECT_EQ(a->physicsBody != nullptr, row.body) << row.position << " " << row.velocity;
        _KillAmmo(a);
    }
}

TEST_F(Thrown, TheModelGivesMassAndACapsuleTwoAndAHalfTimesItsSize)
{
    weapAmmoType* t = ammo("grenade");
    const double lo[3] = {-0.02, -0.02, 0}, hi[3] = {0.02, 0.02, 0.12};
    OBJECT* model = physfakes::makeBox("stick", lo, hi);
    t->attachedObject = model;
    const double cm[3] = {t->modelCM[0], t->modelCM[1], t->modelCM[2]};
    weapAmmo* a = toss();
    t->attachedObject = nullptr;
    ASSERT_NE(a, nullptr);
    ammoPhysicsBody* b = bodyOf(a);
    ASSERT_EQ(b->collider()->geoms.size(), 1u);
    dGeomID g = b->collider()->geoms[0].geom;
    ASSERT_EQ(dGeomGetClass(g), dCapsuleClass);
    dReal radius, length;
    dGeomCapsuleGetParams(g, &radius, &length);
    EXPECT_NEAR(radius, 0.05, 1e-6); // (0.1 + 0.1) / 4
    EXPECT_NEAR(length, 0.3 - 0.1, 1e-6);
    dMass m;
    dBodyGetMass(b->body(), &m);
    EXPECT_NEAR(m.mass, t->weight, 1e-6);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(t->modelCM[i], cm[i]);
}

// A model as the loaders leave it: its bounds computed from its vertices, nothing set by hand. The
// body is its capsule (2.5 times the bounds), not the sphere of a type without a model, and it
// comes to rest on the ground at the capsule's radius.
TEST_F(Thrown, AModelAsItLoadsGivesTheBodyItsCapsule)
{
    ground();
    weapAmmoType* t = ammo("grenade");
    OBJECT* model = obCreateMeshObject("handgrenade", 8, 0);
    ASSERT_NE(model, nullptr);
    for (int i = 0; i < 8; ++i) {
        model->baseVertices[i].pos[0] = (i & 1) ? 0.037f : -0.03f;
        model->baseVertices[i].pos[1] = (i & 2) ? 0.03f : -0.03f;
        model->baseVertices[i].pos[2] = (i & 4) ? 0.056f : -0.045f;
    }
    ASSERT_EQ(obComputeBounds(model), 1);
    void* kept = t->attachedObject;
    t->attachedObject = model;
    weapAmmo* a = toss();
    t->attachedObject = kept;
    ASSERT_NE(a, nullptr);
    ammoPhysicsBody* b = bodyOf(a);
    ASSERT_EQ(b->collider()->geoms.size(), 1u);
    dGeomID g = b->collider()->geoms[0].geom;
    ASSERT_EQ(dGeomGetClass(g), dCapsuleClass) << "the sphere stand-in";
    dReal radius, length;
    dGeomCapsuleGetParams(g, &radius, &length);
    EXPECT_NEAR(radius, (0.067 + 0.06) * 2.5 / 4, 1e-4);
    EXPECT_NEAR(length, 0.01, 1e-6) << "0.101 x 2.5 less the two ends is under 0.1";
    run(2000, [] { return false; });
    EXPECT_NEAR(dGeomGetPosition(g)[2], radius, 0.01) << "at rest on the ground, the capsule's radius up";
}


} // namespace
