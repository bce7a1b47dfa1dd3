// Segment collision, armour, ground strikes, fuses and the ordnance records on the range.
#include "../../../tests/fakes/weap_range.h"

#include "ml/mlground.h"
#include "ml/mlmodel.h"
#include "net/sto.h"
#include "world/obpool.h"
#include "nurl/nurl.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace weaprange;

namespace {

// Angles in these tests are written in degrees and multiplied by this, because the penetration law
// and the standard trigonometric functions take radians.
constexpr double kDeg = 3.14159265358979323846 / 180.0;
const double kEast[3] = {1, 0, 0};

class Hits : public Range {
protected:
    // A projectile of the type at a world point with an exact velocity; the step ran from
    // previous to position.
    weapAmmo* at(const char* type, const double p[3], const double v[3], uint32_t flags = weapAF_APPLIES_DAMAGE)
    {
        weapAmmo* a = nullptr;
        // A non-fatal check, since gtest's ASSERT macros need a function returning void and this
        // one returns the record.
        EXPECT_EQ(weapAllocAmmo(&a), 0);
        a->type = ammo(type);
        a->flags = flags;
        a->id = weapNextAmmoId();
        // Launched one second ago, so a shell that arms after 0.5 s is already armed. Tests of
        // unarmed shells and time fuses overwrite launchTime afterwards.
        a->launchTime = a->updateTime = a->stepTime = weapNow() - 1.0;
        for (int i = 0; i < 3; ++i) {
            a->position[i] = p[i];
            // Ten milliseconds back along the velocity. With kEast passed as the velocity that is
            // one centimetre, so tests with a longer segment either set previousPosition
            // themselves or hand the start point to weapMoveAmmo.
            a->previousPosition[i] = p[i] - v[i] * 0.01;
            a->velocity[i] = a->previousVelocity[i] = v[i];
        }
        return a;
    }
    // A crossing of a vehicle's external armour at fraction f of the segment (render frame).
    weapHitRecord armourHit(Vehicle* v, const float normal[3], float f = 0.5f, uint32_t kind = weapHK_EXTERNAL)
    {
        weapHitRecord h{};
        // Part 8 is the hit map's outside and part 9 its inside. In the tests below an external
        // crossing damages component 1 and an internal one component 2.
        h.object = vehModelPart(v, kind == weapHK_INTERNAL ? 9 : 8);
        h.vehicle = v;
        h.flags = weapHK_VEHICLE | kind;
        // Fully opaque. weapProcessHits lets a crossing below 0.5 pass, so a zero left here would
        // make the armour vanish for the tests that go through it.
        h.solid = 1;
        h.fraction = f;
        std::memcpy(h.normal, normal, sizeof h.normal);
        // The point must agree with the fraction: on a segment from x = 17.9 to 18.1 the default
        // 0.5 gives 18.0, which is where the effect and the burst are expected.
        for (int i = 0; i < 3; ++i)
            h.point[i] = start_[i] + (end_[i] - start_[i]) * f;
        return h;
    }
    void segment(const double from[3], const double to[3])
    {
        // Hits are handled in single-precision render coordinates, while projectiles keep
        // double-precision world ones. The height changes sign between them: a vehicle at world
        // height 5 has -5 in its matrix.
        weapmath::renderOf(start_, from);
        weapmath::renderOf(end_, to);
    }
    int damageCount() const { return int(weapQueueStandIn().damage.size()); }
    // The current segment in the render frame. Tests that call weapMoveAmmo pass world points and
    // leave these at zero.
    float start_[3] = {}, end_[3] = {};
};

// ---- the law ------------------------------------------------------------------------------------------

TEST(PenetrationLaw, FiguresOfTheLaw)
{
    // V is the speed that just gets through thickness T and P the depth reached at the given
    // speed. Head on, V = (T / K)^0.625 = 25000^0.625 = 560.68 and P = K B^1.6 = 0.0883 at 800
    // m/s, so P is not capped at T. At 60 degrees P shrinks by cos^1.5, about 0.354, and V grows
    // by 2^0.9375, about 1.915. The last row's expected values use 1e-7 although K is 1e-9, which
    // pins the lower bound on K.
    struct Row {
        double speed, angleDeg, T, K;
        double V, P;
    } rows[] = {
        {800, 0, 0.05, 2e-6, 560.68, 0.0883},
        {500, 0, 0.05, 2e-6, 560.68, 0.04163},
        {800, 60, 0.05, 2e-6, 1073.81, 0.03122},
        {800, 0, 0.05, 1e-9, 0.05 / 1e-7 > 0 ? std::pow(0.05 / 1e-7, 0.625) : 0, 1e-7 * std::pow(800, 1.6)},
    };
    for (const Row& r : rows) {
        const weapPenetration p = weapPenetrationLaw(r.speed, r.angleDeg * kDeg, r.T, r.K);
        EXPECT_NEAR(p.V, r.V, 0.01) << r.speed << " " << r.angleDeg;
        EXPECT_NEAR(p.P, r.P, 1e-4) << r.speed << " " << r.angleDeg;
    }
    // The speed left after passing is sqrt(B^2 - V^2). This is plain arithmetic on the first row's
    // figures, tying them to the 570.65 that the armour test expects.
    EXPECT_NEAR(std::sqrt(800.0 * 800.0 - 560.68 * 560.68), 570.65, 0.01);
}

// ---- armour ------------------------------------------------------------------------------------------

TEST_F(Hits, PenetratesStopsAndTakesDamage)
{
    Vehicle* v = boxVehicle(20, 0, 5, 2, 0.05);
    // The normal points back at the shooter, against the flight along +x, so the angle of impact
    // is zero.
    const float face[3] = {-1, 0, 0};
    struct Row {
        double speed;
        int result;
        double residual, energy;
    } rows[] = {{800, 0, 570.65, 0.5 * 10 * 560.68 * 560.68}, {500, 1, 0, 0.5 * 10 * 500 * 500}};
    for (const Row& r : rows) {
        // Emptied for each row, since the checks below expect a single damage record and look at
        // index 0.
        weapQueueStandIn() = WeapQueueStandIn{};
        const double p[3] = {18.1, 0, 5}, vel[3] = {r.speed, 0, 0};
        weapAmmo* a = at("apshot", p, vel);
        const double from[3] = {17.9, 0, 5};
        segment(from, p);
        weapHitRecord h = armourHit(v, face);
        EXPECT_EQ(weapPenetrateArmour(a, &h, &h, start_, end_, 0.01, weapNow()), r.result) << r.speed;
        EXPECT_NEAR(weapmath::length(a->velocity), r.residual, 0.01) << r.speed;
        ASSERT_EQ(damageCount(), 1);
        EXPECT_EQ(weapQueueStandIn().damage[0].component, 1);
        EXPECT_NEAR(weapQueueStandIn().damage[0].energy, r.energy, r.energy * 1e-4);
        EXPECT_EQ(a->lastVehicleStruck, v);
        EXPECT_TRUE(a->flags & weapAF_STRUCK_VEHICLE);
        ASSERT_EQ(effects(weapWET_AMMO_HIT), 1);
        EXPECT_NEAR(weapQueueStandIn().effects.back().point[0], 18.0, 1e-4) << "at the crossing";
        EXPECT_NEAR(weapQueueStandIn().effects.back().point[2], 5.0, 1e-4);
        _KillAmmo(a);
    }
    // The log and the journal are not cleared between rows, so they are counted after the loop.
    // The figures are those of the law: 800 - 571 = 229 m/s lost in the first row, and P = 0.04163
    // m as the depth in the second.
    EXPECT_EQ(weapLogCount("penetrated outside(0) 50.00 mm, lost 229 m/s, speed now 571"), 1);
    EXPECT_EQ(weapLogCount("stopped in outside(0) 41.63 mm"), 1);
    EXPECT_EQ(netJournalCount("vehApplyDamageToVehicleComponent 1 1"), 2);
}

TEST_F(Hits, AnAngleRaisesTheThresholdAndAGlancingRoundRicochets)
{
    Vehicle* v = boxVehicle(20, 0, 5, 2, 0.05);
    // 60 degrees from the normal: V 1073.81.
    const float n60[3] = {float(-std::cos(60 * kDeg)), float(std::sin(60 * kDeg)), 0};
    const double from[3] = {17.9, 0, 5}, p[3] = {18.1, 0, 5};
    segment(from, p);
    // One speed on each side of the threshold 1073.81. The slower round stops; the faster keeps
    // sqrt(1100^2 - 1073.81^2), about 238.6 m/s.
    for (double speed : {1000.0, 1100.0}) {
        const double vel[3] = {speed, 0, 0};
        weapAmmo* a = at("apshot", p, vel);
        weapHitRecord h = armourHit(v, n60);
        // The tolerance on the speed is wider than head on because so little is left just above
        // the threshold: an error of 0.005 in V grows by V / 238.6, about 4.5 times.
        EXPECT_EQ(weapPenetrateArmour(a, &h, &h, start_, end_, 0.01, weapNow()), speed < 1073.81 ? 1 : 0);
        EXPECT_NEAR(weapmath::length(a->velocity), speed < 1073.81 ? 0 : std::sqrt(speed * speed - 1073.81 * 1073.81),
                    0.05);
        _KillAmmo(a);
    }
    // A bullet (ricochet angle 70) at 80 degrees on thick armour glances off as a new record that
    // takes over the sound.
    armour(v, 1, 0.2);
    const float n80[3] = {float(-std::cos(80 * kDeg)), float(std::sin(80 * kDeg)), 0};
    const double vel[3] = {755, 0, 0};
    weapAmmo* a = at("bullet", p, vel);
    a->soundSlot = 7;
    // Set so that the copy's own value can be told from an inherited one: the new record must
    // start its trail afresh, while the sound moves over to it.
    a->trailStarted = 1;
    weapHitRecord h = armourHit(v, n80);
    EXPECT_EQ(weapPenetrateArmour(a, &h, &h, start_, end_, 0.01, weapNow()), 1);
    // Both records are still in the pool here. The struck one has ended its flight but is not yet
    // returned, and the copy is the first that weapFirstLiveAmmo gives.
    ASSERT_EQ(weapLiveCount(), 2);
    weapAmmo* copy = weapFirstLiveAmmo();
    ASSERT_NE(copy, a);
    // A ricochet off armour keeps the projectile's id, whereas one off the ground, tested further
    // down, adds 10000 to it.
    EXPECT_EQ(copy->id, a->id);
    EXPECT_EQ(copy->soundSlot, 7);
    EXPECT_EQ(a->soundSlot, 0) << "the old record no longer owns the sound";
    EXPECT_EQ(copy->trailStarted, 0);
    EXPECT_LT(weapmath::length(copy->velocity), 755.0);
    EXPECT_GT(copy->velocity[1], 0) << "turned off the face";
    EXPECT_EQ(weapLogCount("richocheting off outside(0) with a thickness of 260.00 mm"), 1) << "thickness x 1.3";
    // The speed handed over, H = cos(angle) B (2 - P / T) with P = cos(angle)^1.5 K B^1.6, as
    // energy 0.5 m H^2 (the bullet: 12.8 g, K 2e-6; T 0.26 m after the factor).
    {
        // In numbers: cos 80 = 0.1736, P = 0.0724 x 0.0805 = 0.0058 m, P / T = 0.022, so H =
        // 0.1736 x 755 x 1.978 = about 259 m/s and the energy is about 430 J. The 1.3 in T is the
        // same factor that turns 200 mm into the logged 260.
        const double c = std::cos(80 * kDeg), B = 755, T = 0.2 * 1.3;
        const double P = std::pow(c, 1.5) * 2e-6 * std::pow(B, 1.6);
        const double H = c * B * (2 - P / T);
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(weapQueueStandIn().damage.empty());
        EXPECT_NEAR(weapQueueStandIn().damage.back().energy, 0.5 * 0.0128 * H * H, 1e-6 * H * H);
    }
    _KillAmmo(a);
    EXPECT_EQ(copy->soundSlot, 7) << "ending the old record left the copy's sound alone";
}

TEST_F(Hits, AStoppedArmedShellDetonatesAtTheMovedCrossing)
{
    Vehicle* v = boxVehicle(20, 0, 5, 2, 0.05);
    const float face[3] = {-1, 0, 0};
    const double from[3] = {17.9, 0, 5}, p[3] = {18.1, 0, 5}, vel[3] = {500, 0, 0};
    segment(from, p);
    // 500 m/s is below the 560.68 needed for 50 mm, so the shell stops. It was launched a second
    // ago and is therefore armed, which turns the stop into an explosion.
    weapAmmo* a = at("heshell", p, vel);
    weapHitRecord h = armourHit(v, face);
    EXPECT_EQ(weapPenetrateArmour(a, &h, &h, start_, end_, 0.01, weapNow()), 1);
    ASSERT_EQ(weapQueueStandIn().explosions.size(), 1u);
    const weapExplosionRecord& e = weapQueueStandIn().explosions[0];
    // The burst point is pulled back out of the armour by half the 75 mm calibre, so x is 17.9625
    // and not 18.0.
    EXPECT_NEAR(e.point[0], 18.0 - 0.0375, 1e-4) << "diameter / 2 in front of the face";
    EXPECT_NEAR(e.velocity[0], 1.0, 1e-9) << "the unit direction";
    EXPECT_EQ(e.flags, weapHK_VEHICLE | weapHK_EXTERNAL);
    EXPECT_EQ(weapLogCount("fuze detonates with first collision"), 1);
}

TEST_F(Hits, AnUnarmedShellEndsOnceWithoutDetonating)
{
    Vehicle* v = boxVehicle(20, 0, 5, 2, 0.05);
    const float face[3] = {-1, 0, 0};
    const double from[3] = {17.9, 0, 5}, p[3] = {18.1, 0, 5}, vel[3] = {500, 0, 0};
    segment(from, p);
    weapAmmo* a = at("heshell", p, vel);
    a->launchTime = weapNow() - 0.1; // armed after 0.5 s
    weapHitRecord h = armourHit(v, face);
    EXPECT_EQ(weapPenetrateArmour(a, &h, &h, start_, end_, 0.01, weapNow()), 1);
    EXPECT_TRUE(a->state & weapAS_DEAD);
    // The caller still holds the record when the hit returns, so it must stay allocated with just
    // the dead mark set until the step disposes of it.
    EXPECT_EQ(a->inUse, 1) << "marked, not returned inside the hit";
    EXPECT_TRUE(weapQueueStandIn().explosions.empty());
    EXPECT_EQ(netJournalCount("persHeadShake common.headshake.notarmed"), 1);
    // The whole step: the shell flies into the hull, ends once, and the pool stays whole.
    weapKillAllAmmo();
    // Four metres in front of the face at x = 18, which takes 8 ms at 500 m/s, far less than the
    // 0.5 s of arming.
    const double start[3] = {14, 0, 5};
    weapAmmo* b = launch("heshell", start, kEast, 500);
    ASSERT_NE(b, nullptr);
    step(10);
    step(10);
    EXPECT_EQ(weapLiveCount(), 0);
    EXPECT_TRUE(weapQueueStandIn().explosions.empty());
    weapAmmo* c = nullptr;
    int taken = 0;
    // Draining the pool checks its bookkeeping: a record lost by the hit would give a count below
    // WEAP_POOL_SIZE, and one returned twice could be handed out twice.
    while (weapAllocAmmo(&c) == 0)
        ++taken;
    EXPECT_EQ(taken, WEAP_POOL_SIZE);
}

TEST_F(Hits, FusesBySpeedLossAndDistanceBetweenCrossings)
{
    // The thin skin needs (0.01 / 2e-6)^0.625, about 205 m/s, so a shell at 800 passes with about
    // 773 left.
    Vehicle* v = boxVehicle(20, 0, 5, 2, 0.01);
    const float face[3] = {-1, 0, 0};
    const double from[3] = {10, 0, 5}, p[3] = {20, 0, 5}, vel[3] = {800, 0, 0};
    segment(from, p);
    // A speed loss below fuzestartspeedloss starts no fuse.
    ammo("heshell")->fuzeStartSpeedLoss = 1000;
    weapAmmo* a = at("heshell", p, vel);
    // Fraction 0.2 of the path from x = 10 to 20 puts this crossing at x = 12. The 0.0125 s passed
    // with it is the time for those 10 m at 800 m/s.
    weapHitRecord h = armourHit(v, face, 0.2f);
    EXPECT_EQ(weapPenetrateArmour(a, &h, &h, start_, end_, 0.0125, weapNow()), 0);
    // Zero is the mark for no fuse running.
    EXPECT_EQ(a->fuseStart, 0.0);
    _KillAmmo(a);
    ammo("heshell")->fuzeStartSpeedLoss = 0;
    ammo("heshell")->fuzeTime = 0.002f; // 1.6 m at 800 m/s

    // The fuse starts at x = 12 and would run out at 13.6. In the first row the stopping plate is
    // at x = 13, before that point, so the shell bursts on its face, half a calibre out. In the
    // second the plate is at x = 15 and the fuse runs out on the way. The 1.6 m is reckoned from
    // the 800 m/s of arrival; the 773 left behind the skin would give 1.55.
    struct Row {
        float second;      // fraction of the stopping crossing
        double detonateAt; // world x
    } rows[] = {{0.3f, 13.0 - 0.0375}, {0.5f, 12.0 + 1.6}};
    for (const Row& r : rows) {
        weapQueueStandIn() = WeapQueueStandIn{};
        armour(v, 1, 0.01);
        // One metre of inner armour stops the shell whatever it lost in the skin, so the place of
        // the burst depends on the fuse and the plate alone.
        armour(v, 2, 1.0);
        a = at("heshell", p, vel);
        weapHitRecord hits[2] = {armourHit(v, face, 0.2f), armourHit(v, face, r.second, weapHK_INTERNAL)};
        EXPECT_EQ(weapProcessHits(a, start_, end_, 0.0125, weapNow(), hits, 2), 1);
        EXPECT_GT(a->fuseStart, 0.0);
        ASSERT_EQ(weapQueueStandIn().explosions.size(), 1u) << r.second;
        EXPECT_NEAR(weapQueueStandIn().explosions[0].point[0], r.detonateAt, 1e-3) << r.second;
        _KillAmmo(a);
    }
}

TEST_F(Hits, WithoutAFuseAtTheFirstCrossingTheShellBurstsFuseDistanceOnFromIt)
{
    // A skin of 1 mm and an inside of 1 m: the shell passes the first crossing at x = 12 and is
    // stopped by the second at x = 15.
    Vehicle* v = boxVehicle(20, 0, 5, 2, 0.001, 1.0);
    const float face[3] = {-1, 0, 0};
    const double from[3] = {10, 0, 5}, p[3] = {20, 0, 5}, vel[3] = {800, 0, 0};
    segment(from, p);
    ammo("heshell")->fuzeStartSpeedLoss = 1000; // the thin skin starts no fuse
    ammo("heshell")->fuzeTime = 0.001f;         // about 0.8 m on
    weapAmmo* a = at("heshell", p, vel);
    weapHitRecord hits[2] = {armourHit(v, face, 0.2f), armourHit(v, face, 0.5f, weapHK_INTERNAL)};
    EXPECT_EQ(weapProcessHits(a, start_, end_, 0.0125, weapNow(), hits, 2), 1);
    ASSERT_EQ(weapQueueStandIn().explosions.size(), 1u);
    // Here the distance is taken from the speed left behind the skin. The threshold squared is (T
    // / K)^1.25 = 500^1.25, about 2364, which leaves about 798.5 m/s and s = 0.7985 m. The burst
    // is therefore set back near x = 12.8, not at the plate that stopped the shell.
    const double s = 0.001 * std::sqrt(800.0 * 800.0 - std::pow(0.001 / 2e-6, 1.25));
    EXPECT_NEAR(weapQueueStandIn().explosions[0].point[0], 12.0 + s, 1e-3);
    EXPECT_EQ(weapLogCount("fuze detonates after first collision"), 1);
}

TEST_F(Hits, AJetPassesArmourItOvermatchesAndHitsWhatLiesBehind)
{
    Vehicle* v = boxVehicle(20, 0, 5, 2, 0.05, 0.01);
    const float face[3] = {-1, 0, 0};
    const double from[3] = {10, 0, 5}, p[3] = {20, 0, 5}, vel[3] = {900, 0, 0};
    segment(from, p);
    // 100 mm of jet against 50 mm of outer armour. The comparison is with thickness, not with the
    // shell's speed.
    ammo("heshell")->shapedChargePenetration = 0.1f;
    weapAmmo* a = at("heshell", p, vel, weapAF_APPLIES_DAMAGE | weapAF_JET);
    weapHitRecord hits[2] = {armourHit(v, face, 0.2f), armourHit(v, face, 0.3f, weapHK_INTERNAL)};
    EXPECT_EQ(weapProcessHits(a, start_, end_, 0.0125, weapNow(), hits, 2), 1);
    // One record, although there are two crossings: the armour that the jet passes takes no damage
    // itself.
    ASSERT_EQ(damageCount(), 1);
    EXPECT_EQ(weapQueueStandIn().damage[0].component, 2) << "the component behind the armour";
    // Passing the last crossing: nothing behind it takes the jet.
    weapQueueStandIn() = WeapQueueStandIn{};
    weapAmmo* b = at("heshell", p, vel, weapAF_APPLIES_DAMAGE | weapAF_JET);
    // With a single crossing the jet passes the armour and has no component behind it to damage.
    weapHitRecord last[1] = {armourHit(v, face, 0.2f)};
    weapProcessHits(b, start_, end_, 0.0125, weapNow(), last, 1);
    EXPECT_EQ(damageCount(), 0);
    // Armour it does not overmatch stops it.
    ammo("heshell")->shapedChargePenetration = 0.01f;
    weapAmmo* c = at("heshell", p, vel, weapAF_APPLIES_DAMAGE | weapAF_JET);
    weapHitRecord thick[1] = {armourHit(v, face, 0.2f)};
    EXPECT_EQ(weapPenetrateArmour(c, &thick[0], &thick[0], start_, end_, 0.0125, weapNow()), 1);
}

TEST_F(Hits, HitBoxesFollowTheVehicleOncePerMillisecond)
{
    Vehicle* v = boxVehicle(20, 0, 5, 2, 0.05);
    OBJECT* ext = vehModelPart(v, 8);
    OBJECT* in = vehModelPart(v, 9);
    // Bit 18 is raised on both parts so that the refresh can be seen to treat them differently: it
    // leaves it down on the external part and puts it back on the internal one.
    ext->flags |= 1u << 18;
    in->flags |= 1u << 18;
    // The boxes follow the received motion. Changing it moves no matrix until the next refresh.
    v->motion.received.position[0] = 30;
    EXPECT_EQ(weapRefreshVehicleHitBoxes(v), 0);
    EXPECT_EQ(ext->matrix[12], 30.0f);
    EXPECT_EQ(in->matrix[12], 30.0f);
    EXPECT_EQ(ext->matrix[14], -5.0f) << "render frame";
    EXPECT_EQ(vehModelPart(v, 7)->child->matrix[12], 30.0f) << "the whole model's nodes ride on the root";
    // A node built with a turn of its own keeps it under the vehicle's pose.
    const float quarter[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    std::memcpy(in->localRotation, quarter, sizeof quarter);
    // The refresh does its work at most once per millisecond of the game clock, so without this
    // the new rotation would not be taken up.
    setClock(gmlpFrameTime + 1);
    weapRefreshVehicleHitBoxes(v);
    EXPECT_EQ(in->matrix[1], 1.0f);
    EXPECT_EQ(in->matrix[4], -1.0f);
    EXPECT_EQ(in->matrix[12], 30.0f);
    EXPECT_FALSE(ext->flags & (1u << 18)) << "the external boxes stay shown";
    EXPECT_TRUE(in->flags & (1u << 18)) << "the others get their flags back";
    // Moved again with the clock standing still, so this refresh must leave the boxes at 30.
    v->motion.received.position[0] = 40;
    weapRefreshVehicleHitBoxes(v);
    EXPECT_EQ(ext->matrix[12], 30.0f) << "once per game-clock millisecond";
    setClock(gmlpFrameTime + 1);
    weapRefreshVehicleHitBoxes(v);
    EXPECT_EQ(ext->matrix[12], 40.0f);
    EXPECT_EQ(weapRefreshVehicleHitBoxes(nullptr), 0);
    Vehicle bare; // no model yet
    // A vehicle without a model has no place to keep the time of its last refresh, so the lookup
    // gives null and the refresh must cope with that.
    EXPECT_EQ(vehHitBoxClock(&bare), nullptr);
    EXPECT_EQ(weapRefreshVehicleHitBoxes(&bare), 0);
}

TEST_F(Hits, BodyPartsTakeTheirArmourAndPartNumber)
{
    Vehicle* s = soldier(30, 0, 0);
    const double from[3] = {25, 0, 1}, to[3] = {35, 0, 1};
    segment(from, to);
    // A bone's crossing damages its component (bone + 1); a bone past the skeleton's 38 counts
    // as the first.
    const struct {
        int bone, component;
    } rows[] = {{1, 2}, {0, 1}, {37, 38}, {38, 1}, {-3, 1}};
    // Bones 0 to 37 map to components 1 to 38. Both 38 and -3 lie outside and fall back to
    // component 1, so a bad bone number cannot index past the armour.
    for (const auto& r : rows) {
        weapQueueStandIn() = WeapQueueStandIn{};
        weapAmmo* a = at("bullet", to, kEast);
        // at() was given a unit vector, so the real speed and the 10 m segment are filled in here;
        // 755 m/s for 0.0132 s covers just those 10 m.
        for (int i = 0; i < 3; ++i) {
            a->velocity[i] = kEast[i] * 755;
            a->previousPosition[i] = from[i];
        }
        weapHitRecord h{};
        h.object = vehModelPart(s, 7);
        h.vehicle = s;
        // For a body part the triangle field carries the bone number.
        h.triangle = r.bone;
        h.fraction = 0.5f;
        h.solid = 1;
        h.flags = weapHK_VEHICLE | weapHK_BODY_PART;
        EXPECT_EQ(weapProcessHits(a, start_, end_, 0.0132, weapNow(), &h, 1), 0)
            << r.bone << ": 755 m/s passes a body's few millimetres";
        ASSERT_EQ(damageCount(), 1) << r.bone;
        EXPECT_EQ(weapQueueStandIn().damage[0].target, s) << r.bone;
        EXPECT_EQ(weapQueueStandIn().damage[0].component, r.component) << r.bone;
        EXPECT_GT(weapmath::length(a->velocity), 0.0) << r.bone << ": it flies on";
    }
    // A root that is no soldier's model has no bones: a round through it strikes nothing.
    weapQueueStandIn() = WeapQueueStandIn{};
    weapAmmo* b = at("bullet", to, kEast);
    for (int i = 0; i < 3; ++i) {
        b->velocity[i] = kEast[i] * 755;
        b->previousPosition[i] = from[i];
    }
    // This goes through the whole search and not a ready-made crossing, as the point is that no
    // crossing arises. The journal check shows that the bone test was not even asked.
    EXPECT_EQ(weapMoveAmmo(b, from, 0.0132, weapNow()), 0);
    EXPECT_EQ(damageCount(), 0);
    EXPECT_EQ(netJournalCount("tslAnimSegmentHitTest trooper"), 0);
}

// ---- hits along the segment -----------------------------------------------------------------

TEST_F(Hits, SegmentSphere)
{
    const float c[3] = {0, 0, 0};
    struct Row {
        float s[3], e[3];
        int hit;
    } rows[] = {
        {{-5, 0, 0}, {-1, 0, 0}, 1}, // ends exactly on the sphere
        {{-0.5f, 0, 0}, {0.5f, 0, 0}, 1}, // wholly inside
        {{-5, 0, 0}, {5, 0, 0}, 1},
        {{-5, 2, 0}, {5, 2, 0}, 0},
        {{-5, 0, 0}, {-2, 0, 0}, 0},
        {{NAN, 0, 0}, {1, 0, 0}, 0},
    };
    for (const Row& r : rows) {
        // Starts at a value that is neither answer, so a call that returned without writing the
        // result would show up.
        int hit = -1;
        weapSegmentSphereHit(&hit, c, r.s, r.e, 1.0f);
        EXPECT_EQ(hit, r.hit) << r.s[0] << " " << r.s[1] << " -> " << r.e[0];
    }
    // A sphere of no finite size or place is no hit, even for a segment through the origin.
    const float s[3] = {-5, 0, 0}, e[3] = {5, 0, 0}, far[3] = {INFINITY, 0, 0}, odd[3] = {0, NAN, 0};
    struct Odd {
        const float* centre;
        float radius;
    } odds[] = {{c, INFINITY}, {c, NAN}, {c, -INFINITY}, {far, 1.0f}, {odd, 1.0f}, {far, INFINITY}};
    for (const Odd& o : odds) {
        int hit = -1;
        weapSegmentSphereHit(&hit, o.centre, s, e, o.radius);
        EXPECT_EQ(hit, 0) << o.centre[0] << " " << o.centre[1] << " r " << o.radius;
    }
}

TEST_F(Hits, CrossingsAreHandledNearestFirstAndThinOnesPassThrough)
{
    const double from[3] = {0, 0, 5}, to[3] = {10, 0, 5};
    segment(from, to);
    weapAmmo* a = at("bullet", to, kEast);
    a->velocity[0] = 755;
    // Builds a bare terrain crossing with no object behind it; the opacity is what varies.
    auto record = [&](float f, float solid) {
        weapHitRecord h{};
        h.flags = weapHK_TERRAIN_OBJECT;
        h.fraction = f;
        h.solid = solid;
        h.normal[0] = -1;
        for (int i = 0; i < 3; ++i)
            h.point[i] = start_[i] + (end_[i] - start_[i]) * f;
        return h;
    };
    // Given out of order on purpose. The crossing at 0.1 is too transparent and lets the round
    // through, the one at 0.3 stops it at x = 3, and the one at 0.7 must not be reached. The
    // caller's array itself is sorted in place.
    weapHitRecord hits[3] = {record(0.7f, 1), record(0.3f, 1), record(0.1f, 0.49f)};
    EXPECT_EQ(weapProcessHits(a, start_, end_, 0.0132, weapNow(), hits, 3), 1);
    EXPECT_EQ(hits[0].fraction, 0.1f) << "sorted";
    ASSERT_EQ(effects(weapWET_AMMO_HIT), 1) << "the fence at opacity 0.49 let it pass";
    EXPECT_NEAR(weapQueueStandIn().effects.back().point[0], 3.0, 1e-4);
    // Opacity 0.5 strikes.
    weapHitRecord edge[1] = {record(0.2f, 0.5f)};
    // The speed is given back so that this case does not depend on what the earlier stop left of
    // it.
    a->velocity[0] = 755;
    EXPECT_EQ(weapProcessHits(a, start_, end_, 0.0132, weapNow(), edge, 1), 1);
}

TEST_F(Hits, ATimeFuseAtFortyPercentBeatsACrossingAtSixty)
{
    wall(6 + 2, 0, 5, 2); // its face at x = 6 (0.6 of the segment)
    const double from[3] = {0, 0, 5}, to[3] = {10, 0, 5};
    const double step = 0.02; // 500 m/s
    weapAmmo* a = at("timeshell", to, kEast);
    a->velocity[0] = 500;
    std::memcpy(a->previousPosition, from, sizeof from);
    // The step ends now and began 0.02 s ago. The fuse ran out 0.012 s ago, so 0.008 s into the
    // step: fraction 0.4, x = 4, ahead of the wall at x = 6.
    a->launchTime = weapNow() - step * 0.6 - 3.0; // self-destruct 3 s after launch
    EXPECT_EQ(weapMoveAmmo(a, from, step, weapNow()), 1);
    ASSERT_EQ(weapQueueStandIn().explosions.size(), 1u);
    EXPECT_NEAR(weapQueueStandIn().explosions[0].point[0], 4.0, 1e-3);
    EXPECT_NEAR(a->detonationFraction, 0.4, 1e-6);
    EXPECT_EQ(effects(weapWET_AMMO_HIT), 0) << "the crossing was never handled";
    EXPECT_EQ(damageCount(), 0);
    // Expired before the step began: at the start point.
    weapQueueStandIn() = WeapQueueStandIn{};
    weapAmmo* b = at("timeshell", to, kEast);
    b->velocity[0] = 500;
    // Ran out two seconds ago, before this step. The fraction would be negative, so the burst is
    // held at the start of the segment.
    b->launchTime = weapNow() - 5.0;
    EXPECT_EQ(weapMoveAmmo(b, from, step, weapNow()), 1);
    ASSERT_EQ(weapQueueStandIn().explosions.size(), 1u);
    EXPECT_NEAR(weapQueueStandIn().explosions[0].point[0], 0.0, 1e-3);
}

TEST_F(Hits, ABulletGlancesOffGrassAndStopsAtAWall)
{
    grass(0);
    // 80 degrees from the vertical onto the field.
    const double dir[3] = {std::sin(80 * kDeg), 0, -std::cos(80 * kDeg)};
    // 5.67 is the tangent of 80 degrees, so the path falls from height 1 to -1 and meets the field
    // at the origin.
    const double from[3] = {-5.67, 0, 1}, to[3] = {5.67, 0, -1};
    weapAmmo* a = at("bullet", to, dir);
    const uint32_t id = a->id;
    for (int i = 0; i < 3; ++i)
        a->velocity[i] = dir[i] * 755;
    EXPECT_EQ(weapMoveAmmo(a, from, 0.0153, weapNow()), 1);
    ASSERT_EQ(weapLiveCount(), 2);
    weapAmmo* copy = weapFirstLiveAmmo();
    // Unlike a ricochet off armour, this copy gets an id of its own, derived from the old one.
    EXPECT_EQ(copy->id, id + 10000);
    EXPECT_GT(copy->velocity[2], 0) << "going up again";
    EXPECT_NEAR(copy->position[2], 0, 1e-4);
    EXPECT_EQ(effects(weapWET_RICOCHET), 1);
    EXPECT_EQ(weapQueueStandIn().effects.back().name, "dirtbullethit");
    // Both records are returned so that the live count after the wall shot speaks of that shot
    // alone.
    _KillAmmo(a);
    _KillAmmo(copy);

    // The same angle on a brick wall: an impact, and the building takes the energy.
    trnObjectEntry* barn = wall(20 + 2, 0, 5, 2);
    const double wdir[3] = {std::cos(80 * kDeg), std::sin(80 * kDeg), 0};
    // Ten metres before the face at x = 20 and half a metre past it, again 80 degrees from the
    // normal. The angle matches the field's, so the surface makes the difference.
    const double wfrom[3] = {20 - 10 * wdir[0], -10 * wdir[1], 5}, wto[3] = {20 + 0.5 * wdir[0], 0.5 * wdir[1], 5};
    weapAmmo* b = at("bullet", wto, wdir);
    for (int i = 0; i < 3; ++i)
        b->velocity[i] = wdir[i] * 755;
    EXPECT_EQ(weapMoveAmmo(b, wfrom, 0.0146, weapNow()), 1);
    EXPECT_EQ(weapLiveCount(), 1) << "no ricochet copy";
    EXPECT_EQ(weapmath::length(b->velocity), 0.0);
    ASSERT_EQ(damageCount(), 1);
    // Kind 1 is damage to a terrain object and the target is its entry; kind 0 is vehicle damage.
    // The energy is the whole 0.5 x 0.0128 x 755^2, about 3648 J, as the bullet stops.
    EXPECT_EQ(weapQueueStandIn().damage[0].kind, 1);
    EXPECT_EQ(weapQueueStandIn().damage[0].target, barn);
    EXPECT_NEAR(weapQueueStandIn().damage[0].energy, 0.5 * 0.0128 * 755 * 755, 1.0);
    EXPECT_EQ(netJournalCount("ProcessAmmoDamage"), 1);
    EXPECT_EQ(weapLogCount("of terrain barn at 755 m/s"), 1);
    // Marked for passing through: nothing at all.
    barn->buildingMark = TRN_PASS_THROUGH;
    weapAmmo* c = at("bullet", wto, wdir);
    for (int i = 0; i < 3; ++i)
        c->velocity[i] = wdir[i] * 755;
    EXPECT_EQ(weapMoveAmmo(c, wfrom, 0.0146, weapNow()), 0);
}

TEST_F(Hits, GroundImpactsArmingAndSmoke)
{
    grass(0);
    const double down[3] = {0, 0, -1};
    const double from[3] = {0, 0, 2}, to[3] = {0, 0, -2};
    // An unarmed shell 0.3 s after launch: no explosion, a shake.
    weapAmmo* a = at("heshell", to, down);
    a->velocity[2] = -300;
    // Under the 0.5 s of arming. The next shell keeps the one second that at() gives it and so
    // explodes.
    a->launchTime = weapNow() - 0.3;
    EXPECT_EQ(weapMoveAmmo(a, from, 0.0133, weapNow()), 1);
    EXPECT_TRUE(a->state & weapAS_DEAD);
    EXPECT_TRUE(weapQueueStandIn().explosions.empty());
    EXPECT_EQ(netJournalCount("persHeadShake common.headshake.notarmed"), 1);
    // Armed: it explodes 1 cm above the ground.
    weapAmmo* b = at("heshell", to, down);
    b->velocity[2] = -300;
    EXPECT_EQ(weapMoveAmmo(b, from, 0.0133, weapNow()), 1);
    ASSERT_EQ(weapQueueStandIn().explosions.size(), 1u);
    EXPECT_NEAR(weapQueueStandIn().explosions[0].point[2], 0.01, 1e-4);
    // A smoke grenade settles on the ground and smokes; on water it does neither.
    weapAmmo* s = at("smoke", to, down);
    s->velocity[2] = -10;
    // Taken as a baseline, since the checks are on how many shared objects the grenade adds.
    const size_t smokes = stoCount();
    // Whether a projectile lies down depends on its type's name. The name belongs to the shared
    // type record, so it is restored straight after the move, before other projectiles of the type
    // are made.
    std::snprintf(s->type->name, sizeof s->type->name, "%s", "uk_smokegrenade"); // a kind that lies
    EXPECT_EQ(weapMoveAmmo(s, from, 0.4, weapNow()), 0);
    std::snprintf(s->type->name, sizeof s->type->name, "%s", "smoke");
    EXPECT_TRUE(s->flags & weapAF_SETTLED);
    EXPECT_EQ(stoCount() - smokes, 1u);
    water(300, 0, 0, 5); // beyond the field
    const double wf[3] = {300, 0, 2}, wt[3] = {300, 0, -2};
    weapAmmo* w = at("smoke", wt, down);
    w->velocity[2] = -10;
    weapMoveAmmo(w, wf, 0.4, weapNow());
    EXPECT_FALSE(w->flags & weapAF_SETTLED);
    // Water neither settles the grenade nor ends it: it makes its splash and the record lives on.
    EXPECT_FALSE(w->state & weapAS_DEAD);
    EXPECT_EQ(stoCount() - smokes, 1u);
    EXPECT_EQ(effects(weapWET_AMMO_WATER_SPLASH), 1);
}

// The hit map's parts are found by name in the vehicle's own model tree; a round through the hull
// crosses the outside's faces as external armour and the inside's as internal, each part once.
TEST_F(Hits, TheHitMapsPartsAreTestedEachAsItsOwnTree)
{
    Vehicle* v = boxVehicle(30, 0, 5, 2, 0.005, 0.0);
    ASSERT_NE(vehModelPart(v, 8), nullptr);
    EXPECT_STREQ(vehModelPart(v, 8)->name, "outside");
    EXPECT_STREQ(vehModelPart(v, 9)->name, "inside");
    EXPECT_STREQ(vehModelPart(v, 7)->name, "hull");
    EXPECT_EQ(vehModelPart(v, 10), nullptr) << "no walk model in this one";
    double armour = 0;
    vehGetComponentArmour(&armour, v, 1);
    EXPECT_NEAR(armour, 0.005, 1e-6) << "the type's table, component 1 at its first entry";
    vehGetComponentArmour(&armour, v, 3);
    EXPECT_EQ(armour, 0.0) << "past the table";
    Vehicle bare; // no type yet
    // Set to something other than zero, so that the zero below proves that the call wrote it.
    armour = 1;
    vehGetComponentArmour(&armour, &bare, 1);
    EXPECT_EQ(armour, 0.0);

    // A box face is two triangles, and a ray through the middle would run along their shared edge,
    // where the number of crossings is not clear-cut. The offset keeps the counts below exact.
    const double from[3] = {20, 0.3, 5.4}, to[3] = {40, 0.3, 5.4}; // off the faces' diagonals
    weapAmmo* a = at("bullet", to, kEast);
    weapHitRecord hits[WEAP_MAX_HITS];
    float s[3], e[3];
    weapmath::renderOf(s, from);
    weapmath::renderOf(e, to);
    // Ground and terrain objects are masked out, so what is found comes from vehicles.
    const int n = weapFindSegmentHits(a, weapAF_NO_GROUND | weapAF_NO_TERRAIN_OBJECTS, hits, WEAP_MAX_HITS, s, e,
                                      0.03, weapNow());
    int external = 0, internal = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(hits[i].vehicle, v);
        if (hits[i].flags & weapHK_EXTERNAL) {
            ++external;
            EXPECT_STREQ(hits[i].object->name, "outside");
        }
        if (hits[i].flags & weapHK_INTERNAL) {
            ++internal;
            EXPECT_STREQ(hits[i].object->name, "inside");
        }
    }
    EXPECT_EQ(external, 2) << "the outside's two faces";
    EXPECT_EQ(internal, 1) << "the inside's near face, one-sided";
    _KillAmmo(a);
}

TEST_F(Hits, VehiclesThroughTheStep)
{
    Vehicle* v = boxVehicle(30, 0, 5, 2, 0.005, 0.0);
    // A bullet flies through both faces of the external box and the internal box.
    const double from[3] = {20, 0, 5};
    // Ten milliseconds cover about 7.5 m, short of the face at x = 28; the twenty after them cover
    // about 15 and carry the bullet through it.
    ASSERT_NE(launch("bullet", from, kEast, 755, weapAF_APPLIES_DAMAGE | weapAF_NO_GROUND), nullptr);
    step(10);
    step(20);
    EXPECT_GE(damageCount(), 1);
    EXPECT_EQ(weapQueueStandIn().damage[0].target, v);
    // The protected vehicle, a removed one and ghost projectiles.
    weapKillAllAmmo();
    weapQueueStandIn() = WeapQueueStandIn{};
    v->spawnProtected = 1;
    launch("bullet", from, kEast, 755, weapAF_APPLIES_DAMAGE | weapAF_NO_GROUND);
    step(10);
    step(20);
    EXPECT_EQ(damageCount(), 0);
    // Lifted again so that the missing damage in the last case is due to the ghost flag and not to
    // the protection.
    v->spawnProtected = 0;
    weapKillAllAmmo();
    weapAmmo* g = launch("bullet", from, kEast, 755, weapAF_APPLIES_DAMAGE | weapAF_NO_GROUND);
    g->flags |= weapAF_GHOST;
    step(10);
    step(20);
    EXPECT_EQ(damageCount(), 0) << "a ghost shows an explosion on others' vehicles only";
    EXPECT_EQ(effects(weapWET_AMMO_EXPLOSION), 1);
    EXPECT_EQ(weapLiveCount(), 0);
}

TEST_F(Hits, AutomaticGunsAreStruck)
{
    // Static because the gun list is handed its address and this test does not take it back; a
    // local would leave the list pointing at a dead stack frame.
    static trnAutoGun gun{};
    gun.pivot[0] = 10;
    gun.pivot[2] = 2;
    gun.model = boxMesh("flak", 1, 1, 1);
    place(gun.model, 10, 0, 2);
    trnSetAutoGunListForTest(&gun);
    const double from[3] = {0, 0, 2}, to[3] = {20, 0, 2};
    weapAmmo* a = at("bullet", to, kEast);
    a->velocity[0] = 755;
    weapHitRecord hits[WEAP_MAX_HITS];
    float s[3], e[3];
    weapmath::renderOf(s, from);
    weapmath::renderOf(e, to);
    const int n = weapFindSegmentHits(a, weapAF_NO_GROUND | weapAF_NO_VEHICLES, hits, WEAP_MAX_HITS, s, e, 0.03, weapNow());
    ASSERT_GE(n, 1);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(hits[i].flags, weapHK_AUTOGUN);
        // The vehicle field holds the gun itself here. Code must look at the kind in flags before
        // it treats that pointer as a Vehicle.
        EXPECT_EQ(hits[i].vehicle, &gun);
    }
    // Automatic guns are masked out together with the terrain objects; there is no separate flag
    // in this call.
    EXPECT_EQ(weapFindSegmentHits(a, weapAF_NO_GROUND | weapAF_NO_VEHICLES | weapAF_NO_TERRAIN_OBJECTS, hits,
                                  WEAP_MAX_HITS, s, e, 0.03, weapNow()),
              0);
    EXPECT_EQ(weapMoveAmmo(a, from, 0.03, weapNow()), 1);
    EXPECT_EQ(effects(weapWET_AMMO_HIT), 1);
    // The marker must be down again once the search is over.
    EXPECT_FALSE(trncdTreeTestMarker);
}

TEST_F(Hits, AKnifeThrustReachesOnePointTwoMetres)
{
    // The near face is at x = 1.0. From x = 0 it is within the 1.2 m, and from x = -1 it is two
    // metres off.
    Vehicle* near = boxVehicle(1.5, 0, 1, 0.5, 0.0);
    float m[16];
    axes(m, kEast);
    const double hand[3] = {0, 0.1, 1.13}; // off the faces' diagonals
    double recoil[3];
    // The thrust is resolved inside the launch, so the damage is already queued when the call
    // returns and no step is needed.
    weapLaunchAmmo(recoil, ammo("knife"), hand, nullptr, m, weapNow(), weapAF_APPLIES_DAMAGE, nullptr, nullptr,
                   nullptr, nullptr);
    EXPECT_EQ(weapLiveCount(), 0) << "no projectile is made";
    ASSERT_EQ(damageCount(), 1);
    EXPECT_EQ(weapQueueStandIn().damage[0].target, near);
    weapQueueStandIn() = WeapQueueStandIn{};
    const double far[3] = {-1, 0.1, 1.13};
    weapLaunchAmmo(recoil, ammo("knife"), far, nullptr, m, weapNow(), weapAF_APPLIES_DAMAGE, nullptr, nullptr,
                   nullptr, nullptr);
    EXPECT_EQ(damageCount(), 0);
}

TEST_F(Hits, SpallFliesInsideAfterAPenetration)
{
    // 20 mm needs (0.02 / 2e-6)^0.625 = 10000^0.625, about 316 m/s, so the shot at 900 passes
    // easily and can throw spall.
    Vehicle* v = boxVehicle(20, 0, 5, 2, 0.02, 0.0);
    const float face[3] = {-1, 0, 0};
    const double from[3] = {17.9, 0, 5}, p[3] = {18.1, 0, 5}, vel[3] = {900, 0, 0};
    segment(from, p);
    weapAmmo* a = at("spallshot", p, vel);
    weapHitRecord h = armourHit(v, face);
    EXPECT_EQ(weapPenetrateArmour(a, &h, &h, start_, end_, 0.01, weapNow()), 0);
    EXPECT_EQ(weapLogCount("spalling "), 1);
    {
        // The count from the energy lost, W = (B^2 - d^2) m 0.05 = V^2 m 0.05 with the threshold
        // V = (T / K)^0.625 head on, and the overmatch of a 75 mm shot on 20 mm.
        const double V = std::pow(0.02 / 2e-6, 0.625), W = V * V * 10 * 0.05;
        const double c = std::max(1.0, 75 * 0.0461329 + 0.1484);
        const int n = int((std::pow(W, 0.333333) + 0.5) * 2 * c);
        EXPECT_EQ(weapLogCount(("spalling " + std::to_string(n) + " pieces").c_str()), 1) << n;
    }
    EXPECT_EQ(weapLiveCount(), 1) << "spall pieces never take pool records";
    // Remote projectiles throw none.
    weapAmmo* r = at("spallshot", p, vel, weapAF_APPLIES_DAMAGE | weapAF_REMOTE | weapAF_GHOST);
    weapHitRecord h2 = armourHit(v, face);
    weapPenetrateArmour(r, &h2, &h2, start_, end_, 0.01, weapNow());
    // Still the one line from the first shot, as the log adds up over the test.
    EXPECT_EQ(weapLogCount("spalling "), 1);
}

TEST_F(Hits, TheStepFindsFiledAndLargeObjects)
{
    grass(0);                               // 400 m across: too large to file
    trnObjectEntry* barn = wall(42, 0.3, 5, 2); // its face at x = 40
    // Fifty more walls 300 m to the side. The bullet must still find the one in its path among
    // them.
    for (int i = 0; i < 50; ++i)
        wall(-500 + 20.0 * i, 300, 5, 2); // others elsewhere
    const double from[3] = {0, 0, 5};
    ASSERT_NE(launch("bullet", from, kEast, 400), nullptr);
    // About 8 m a step, so the barn's face at 40 m is met in some five steps. The loop's limit
    // just keeps a round that misses from running on for ever.
    for (int i = 0; i < 20 && weapLiveCount(); ++i)
        step(20);
    EXPECT_EQ(weapLiveCount(), 0);
    ASSERT_EQ(damageCount(), 1);
    EXPECT_EQ(weapQueueStandIn().damage[0].target, barn);
    // Straight down onto the field far from every filed object.
    weapQueueStandIn() = WeapQueueStandIn{};
    // Within the field, which reaches 200 m from its centre, but away from the walls. The field is
    // too large to be filed, so this hit shows that large objects are tested as well.
    const double high[3] = {150, -150, 3}, down[3] = {0, 0, -1};
    ASSERT_NE(launch("bullet", high, down, 300), nullptr);
    for (int i = 0; i < 20 && weapLiveCount(); ++i)
        step(20);
    EXPECT_EQ(weapLiveCount(), 0);
    EXPECT_EQ(effects(weapWET_AMMO_HIT), 1);
    EXPECT_NEAR(weapQueueStandIn().effects.back().point[2], 0, 1e-3);
}

TEST_F(Hits, WithAnOwnVehicleOnlyItsNearListsAreStruck)
{
    trnObjectEntry* listed = wall(22, 0, 5, 2);   // face at x = 20
    trnObjectEntry* building = wall(22, 40, 5, 2); // in the very-near list only
    wall(22, 80, 5, 2);                            // in no list
    // Stands 500 m to the side so that it does not lie on the segments under test.
    Vehicle* own = boxVehicle(0, 500, 5, 1, 0);
    auto data = std::make_unique<VehicleModelData>();
    data->nearObjects[0] = listed;
    data->nearObjects[1] = nullptr;
    data->nearCount = 1;
    data->veryNearObjects[0] = building;
    data->veryNearObjects[1] = nullptr;
    data->veryNearCount = 1;
    own->modelData = data.get();
    // Fires along +x at the given y and returns the number of crossings. It runs either on its own
    // or between weapBeginStepVehicles and weapEndStepVehicles, and both ways must agree.
    auto hitsAt = [](double y, uint32_t extra, bool inStep, double length = 30) {
        const double from[3] = {0, y, 5}, to[3] = {length, y, 5};
        float s[3], e[3];
        weapmath::renderOf(s, from);
        weapmath::renderOf(e, to);
        weapHitRecord hits[WEAP_MAX_HITS];
        if (inStep)
            weapBeginStepVehicles();
        const int n = weapFindSegmentHits(nullptr, weapAF_NO_GROUND | weapAF_NO_VEHICLES | extra, hits,
                                          WEAP_MAX_HITS, s, e, 0.03, weapNow());
        if (inStep)
            weapEndStepVehicles();
        return n;
    };
    // The walls stand at y = 0 (near list), 40 (very-near list) and 80 (neither). With an own
    // vehicle the lists decide, and the building flag switches from one list to the other without
    // joining them. The 900 m rows take the way around the grid and must give the same answers.
    struct Row {
        const char* what;
        bool withOwn;
        double y, length;
        uint32_t flags;
        bool hit;
    } rows[] = {
        {"the near list's wall", true, 0, 30, 0, true},
        {"a wall the near list lacks", true, 80, 30, 0, false},
        {"the very-near list's wall is not in the near list", true, 40, 30, 0, false},
        {"buildings: the very-near list's wall", true, 40, 30, weapAF_LIST_BUILDINGS, true},
        {"buildings: the near list's wall", true, 0, 30, weapAF_LIST_BUILDINGS, false},
        {"a segment too long for the grid takes the list itself", true, 0, 900, 0, true},
        {"too long, and the list lacks it", true, 80, 900, 0, false},
        {"no own vehicle: every wall", false, 80, 30, 0, true},
        {"no own vehicle, too long for the grid", false, 80, 900, 0, true},
    };
    for (const Row& r : rows) {
        vehSetPlayerVehicleStandIn(r.withOwn ? own : nullptr);
        for (bool inStep : {false, true})
            EXPECT_EQ(hitsAt(r.y, r.flags, inStep, r.length) > 0, r.hit) << r.what << (inStep ? " (in the step)" : "");
    }
    // One step asks both lists, several entries each, in no particular order.
    std::vector<trnObjectEntry*> walls;
    for (int i = 0; i < 4; ++i)
        walls.push_back(wall(22, -40.0 - 20 * i, 5, 2));
    // Ordered by falling address, so a search that took the list to be in rising order would miss
    // entries. std::greater gives a total order even for pointers to unrelated objects.
    std::sort(walls.begin(), walls.end(), std::greater<>());
    data->nearCount = 0;
    for (trnObjectEntry* w : walls)
        data->nearObjects[data->nearCount++] = w;
    data->nearObjects[data->nearCount++] = listed;
    // The list keeps both a count and a closing null, so both are brought up to date.
    data->nearObjects[data->nearCount] = nullptr;
    data->veryNearObjects[1] = walls[1];
    data->veryNearObjects[2] = nullptr;
    data->veryNearCount = 2;
    vehSetPlayerVehicleStandIn(own);
    // Unlike hitsAt, this does not begin or end a step itself, so several questions can be put
    // within one.
    auto rayAt = [](double y, uint32_t extra) {
        const double from[3] = {0, y, 5}, to[3] = {30, y, 5};
        float s[3], e[3];
        weapmath::renderOf(s, from);
        weapmath::renderOf(e, to);
        weapHitRecord hits[WEAP_MAX_HITS];
        return weapFindSegmentHits(nullptr, weapAF_NO_GROUND | weapAF_NO_VEHICLES | extra, hits, WEAP_MAX_HITS, s,
                                   e, 0.03, weapNow()) > 0;
    };
    // Near list, very-near list, then the near list again, all in one step: what was prepared for
    // one list must not be used to answer for the other.
    weapBeginStepVehicles();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(rayAt(-40.0 - 20 * i, 0)) << "near wall " << i;
    EXPECT_TRUE(rayAt(40, weapAF_LIST_BUILDINGS)) << "the building, asked after the near list";
    EXPECT_FALSE(rayAt(0, weapAF_LIST_BUILDINGS)) << "the near-only wall is no building";
    EXPECT_TRUE(rayAt(0, 0)) << "and the near list again";
    weapEndStepVehicles();

    // A scan that found nothing leaves nothing to strike.
    vehSetPlayerVehicleStandIn(own);
    // An own vehicle with an empty list strikes nothing, which differs from having no own vehicle,
    // where every wall counts.
    data->nearCount = 0;
    data->nearObjects[0] = nullptr;
    EXPECT_EQ(hitsAt(0, 0, true), 0);
    EXPECT_EQ(hitsAt(0, 0, false), 0);
    vehSetPlayerVehicleStandIn(nullptr);
    // The vehicle holds a raw pointer to data that the unique_ptr frees at the end of the test, so
    // it is cleared first.
    own->modelData = nullptr;
}

// A caller's batch of segments (a soldier's cage) takes the vehicles' places once: every segment
// of it finds what the plain tests find, and the next batch sees where the vehicles are then.
TEST_F(Hits, ABatchOfSegmentsSeesTheVehiclesWhereThePlainTestsDo)
{
    Vehicle* still = boxVehicle(20, 0, 5, 2, 0.05);
    Vehicle* moving = boxVehicle(-20, 0, 5, 2, 0.05);
    // The motion during the segment counts as well as the place, so the batch must reproduce it
    // too.
    moving->velocity[0] = 100; // two metres in the segments' 0.02 s
    boxVehicle(0, 300, 5, 2, 0.05);
    // Returns the distinct vehicles crossed, in the order found, so that one box with several
    // crossed faces appears once.
    auto struck = [](double x0, double y0, double x1, double y1) {
        const double from[3] = {x0, y0, 5}, to[3] = {x1, y1, 5};
        float s[3], e[3];
        weapmath::renderOf(s, from);
        weapmath::renderOf(e, to);
        weapHitRecord records[16]{};
        // The call moves the cursor past the records it writes and counts down the room left, so
        // the records run from the array's start to the cursor.
        weapHitRecord* cursor = records;
        int left = 16;
        weapCollideWithVehicles(&cursor, &left, s, e, weapNow(), weapNow() + 0.02, 0, 0, 1, 0, 0);
        std::vector<const void*> out;
        for (weapHitRecord* h = records; h < cursor; ++h)
            if (std::find(out.begin(), out.end(), h->vehicle) == out.end())
                out.push_back(h->vehicle);
        return out;
    };
    struct Row {
        const char* what;
        double x0, y0, x1, y1;
    } rows[] = {
        {"across the still one", 20, -10, 20, 10},
        {"across the moving one", -19, -10, -19, 10},
        {"just behind the moving one", -22.5, -10, -22.5, 10},
        {"across both", -40, 0, 40, 0},
        {"between them", 0, -10, 0, 10},
        {"far from all", 100, 100, 110, 100},
    };
    std::vector<std::vector<const void*>> plain;
    for (const Row& r : rows)
        plain.push_back(struck(r.x0, r.y0, r.x1, r.y1));
    // The plain answers are checked on their own first, as a batch that found nothing would
    // otherwise agree with plain tests that found nothing.
    EXPECT_EQ(plain[0], std::vector<const void*>{still});
    EXPECT_FALSE(plain[3].empty());
    EXPECT_TRUE(plain[4].empty());
    weapBeginVehicleBatch();
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(struck(rows[i].x0, rows[i].y0, rows[i].x1, rows[i].y1), plain[i]) << rows[i].what;
    weapEndVehicleBatch();

    // Moved between two batches: the second finds it where it now stands, not where it stood.
    still->motion.received.position[1] = 60;
    // A std::function so that the lambda can call itself: it walks siblings and goes down into
    // children, placing each node of the model at the vehicle's new position.
    std::function<void(OBJECT*)> move = [&](OBJECT* n) {
        for (; n; n = n->sibling) {
            place(n, 20, still->motion.received.position[1], 5);
            move(n->child);
        }
    };
    move(still->objectData->root);
    weapBeginVehicleBatch();
    EXPECT_TRUE(struck(20, -10, 20, 10).empty()) << "where it stood";
    EXPECT_EQ(struck(20, 50, 20, 70), std::vector<const void*>{still}) << "where it stands";
    // Inside a batch the places are the ones its first segment took.
    still->motion.received.position[1] = 0;
    move(still->objectData->root);
    EXPECT_TRUE(struck(20, -10, 20, 10).empty()) << "moved inside the batch";
    weapEndVehicleBatch();
    EXPECT_EQ(struck(20, -10, 20, 10), std::vector<const void*>{still}) << "after the batch";
}

TEST_F(Hits, SurfacesByColliderMaterialAndName)
{
    POOL_OBJECT berm{}, kind10{}, barn{};
    std::snprintf(berm.name, sizeof berm.name, "%s", "big_berm_2");
    kind10.type = 10;
    std::snprintf(barn.name, sizeof barn.name, "%s", "barn");
    struct Row {
        const char* what;
        uint32_t category;
        uint32_t flags3;
        const char* texture;
        POOL_OBJECT* model;
        int water;
        bool ricochet;
    } rows[] = {
        {"grass with a ground collider", 1u << 1, 0, "grass.dds", nullptr, 0, true},
        {"dirt with collider bit 23", 1u << 23, 0, "dirt_b", nullptr, 0, true},
        {"grass without a collider", 0, 0, "grass.dds", nullptr, 0, false},
        {"grass with another collider bit", 1u << 2, 0, "grass.dds", nullptr, 0, false},
        {"a berm model", 1u << 1, 0, "brick", &berm, 0, true},
        {"a model of kind 10", 1u << 1, 0, "brick", &kind10, 0, true},
        {"a barn of brick", 1u << 1, 0, "brick", &barn, 0, false},
        {"water by collider", 1u << 4, 0, "lake", nullptr, 1, false},
        {"water by material", 0, OBJECT3_WATER, "lake", nullptr, 1, false},
    };
    for (const Row& r : rows) {
        OBJECT* o = boxMesh("surface", 1, 1, 1);
        o->categoryBits = r.category;
        o->flags3 |= r.flags3;
        o->textureName = r.texture;
        o->model = r.model;
        EXPECT_EQ(weapIsWaterSurface(o), r.water) << r.what;
        EXPECT_EQ(weapIsRicochetSurface(o), r.ricochet) << r.what;
    }
    EXPECT_EQ(weapIsWaterSurface(nullptr), 0);
    EXPECT_FALSE(weapIsRicochetSurface(nullptr));
}

TEST_F(Hits, WaterByTheGroundDataOfTheSurface)
{
    // The last column decides. Without a boat, water is 199 to within about 0.001: 199.0009 passes
    // and 199.002 does not. In a boat the margin is 0.01, so marsh and bog become water too.
    const char* ground = "default,0,0,1,1,1\nlake,0,0,1,1,199\nmarsh,0,0,1,1,198.99\nfen,0,0,1,1,199.0009\n"
                         "bog,0,0,1,1,199.002\nsea,0,0,1,1,1\n";
    mlParseGroundData(ground, uint32_t(std::strlen(ground)));
    Vehicle* boat = withModel(newVehicle(900, 900, 0, 1), VEH_TYPE_SEA);
    Vehicle* tank = withModel(newVehicle(900, 905, 0, 1), VEH_TYPE_GROUND);
    struct Row {
        const char* texture;
        int water, sailing; // without a vehicle or in a tank; in a boat
    } const rows[] = {
        {"lake", 1, 1},
        {"maps\\Lake.dds", 1, 1}, // the bare name of the path
        {"marsh", 0, 1}, // open at 198.99; a boat's water is 199 within 0.01
        {"fen", 1, 1},
        {"bog", 0, 1}, // past 199.001
        {"sea", 0, 0}, // a rolling factor of 1 is ground: a boat reads it as 100
        {"rock", 0, 0}, // no row: the default's
    };
    for (const Row& r : rows) {
        OBJECT* o = boxMesh("surface", 1, 1, 1);
        o->textureName = r.texture;
        // The same surface is asked about three times, as the answer depends on the type of the
        // player's own vehicle and not just on the ground data.
        for (Vehicle* own : {static_cast<Vehicle*>(nullptr), tank, boat}) {
            vehSetPlayerVehicleStandIn(own);
            EXPECT_EQ(weapIsWaterSurface(o), own == boat ? r.sailing : r.water) << r.texture << " " << (own == boat);
        }
    }
    vehSetPlayerVehicleStandIn(nullptr);
    // The ground data is global, so it is cleared here; the lake of before must then no longer
    // count as water.
    mlClearGroundData();
    OBJECT* o = boxMesh("surface", 1, 1, 1);
    o->textureName = "lake";
    EXPECT_EQ(weapIsWaterSurface(o), 0) << "no ground data, no water by it";
}

TEST_F(Hits, ShapedChargeDamageGoesToTheComponentBehind)
{
    Vehicle* v = boxVehicle(20, 0, 5, 2, 0.05);
    const float face[3] = {-1, 0, 0};
    const double p[3] = {18.1, 0, 5}, vel[3] = {900, 0, 0};
    weapAmmo* a = at("heshell", p, vel, weapAF_APPLIES_DAMAGE | weapAF_JET);
    // A segment of no length puts the crossing at p whatever its fraction.
    segment(p, p);
    weapHitRecord h = armourHit(v, face, 0.5f, weapHK_INTERNAL);
    EXPECT_EQ(weapApplyShapedChargeDamage(a, &h, 0.01, weapNow()), 1);
    ASSERT_EQ(damageCount(), 1);
    EXPECT_EQ(weapQueueStandIn().damage[0].component, 2);
    // The energy handed over is the type's explosive figure and has nothing to do with the 900
    // m/s.
    EXPECT_EQ(weapQueueStandIn().damage[0].energy, 1.0) << "the type's explosive";
    EXPECT_EQ(weapQueueStandIn().damage[0].kind, 0) << "vehicle damage";
    a->flags &= ~weapAF_APPLIES_DAMAGE;
    // The result is the same without the flag: the jet still counts as having struck, but no
    // damage is queued by this client.
    EXPECT_EQ(weapApplyShapedChargeDamage(a, &h, 0.01, weapNow()), 1);
    EXPECT_EQ(damageCount(), 1) << "another client applies it";
}

TEST_F(Hits, ASegmentAlongYIsTested)
{
    wall(5, 12, 5, 2); // its face at y = 10
    // The x of both ends is equal, so the segment has no extent along the axis that the other
    // shots use.
    const double from[3] = {5, 5, 5}, to[3] = {5, 15, 5}, north[3] = {0, 1, 0};
    weapAmmo* a = at("bullet", to, north);
    a->velocity[1] = 755;
    EXPECT_EQ(weapMoveAmmo(a, from, 0.0132, weapNow()), 1);
    EXPECT_EQ(effects(weapWET_AMMO_HIT), 1);
}

// ---- ordnance records ------------------------------------------------------------------------------

TEST_F(Hits, AnOwnGhostShownGrenadeOnlineSendsOneRecordAndIsReturned)
{
    const double from[3] = {0, 0, 2};
    const double dir[3] = {1, 0, 1};
    // Puts the game online. It is a global, so it is set back to zero before the offline half.
    clientZoduve = 1;
    float m[16];
    axes(m, dir);
    double recoil[3];
    weapLaunchAmmo(recoil, ammo("grenade"), from, nullptr, m, weapNow(), 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(weapLiveCount(), 0) << "the server's record brings it back";
    EXPECT_EQ(weapLogCount("ordnance record class"), 1);
    clientZoduve = 0;
    weapLaunchAmmo(recoil, ammo("grenade"), from, nullptr, m, weapNow(), 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(weapLiveCount(), 1) << "offline it flies here";
    EXPECT_EQ(weapLogCount("ordnance record class"), 1);
    // Another player's shot of such a type is shown by the records only.
    weapLaunchAmmo(recoil, ammo("grenade"), from, nullptr, m, weapNow(), weapAF_REMOTE, nullptr, nullptr, nullptr,
                   nullptr);
    EXPECT_EQ(weapLiveCount(), 1);
}

TEST_F(Hits, ReceivedOrdnanceBecomesAGhostAndBadRecordsTakeNothing)
{
    Vehicle* firer = boxVehicle(0, 50, 0, 1, 0);
    firer->vehicleId = 77;
    // A sound record for the given type, from which the bad rows below each spoil one thing.
    auto record = [&](uint32_t classId) {
        auto o = std::make_unique<OrdnanceSTO>();
        o->classId = classId;
        o->position[0] = 5;
        o->position[2] = 3;
        // The orientation field carries the velocity: this 10 comes out as the projectile's speed
        // along x.
        o->orientation[0] = 10;
        o->vehicleId = 77;
        o->extra = 4;
        o->created = nurlClock64;
        return o;
    };
    auto good = record(uint32_t(ammo("grenade")->index));
    ASSERT_TRUE(good->activate());
    ASSERT_EQ(weapLiveCount(), 1);
    weapAmmo* g = weapFirstLiveAmmo();
    EXPECT_EQ(g->flags & (weapAF_GHOST | weapAF_REMOTE | weapAF_PLAYER_ONLY_DAMAGE | weapAF_APPLIES_DAMAGE),
              weapAF_GHOST | weapAF_REMOTE | weapAF_PLAYER_ONLY_DAMAGE | weapAF_APPLIES_DAMAGE);
    EXPECT_EQ(g->shooter, firer);
    EXPECT_EQ(g->ownerSide, 2u);
    EXPECT_EQ(g->velocity[0], 10.0);
    // Even a record created this instant starts 0.35 s into its flight.
    EXPECT_NEAR(g->launchTime, weapNow() - 0.35, 1e-9);
    EXPECT_FALSE(good->activate()) << "already active";

    struct Bad {
        const char* what;
        uint32_t classId;
        double x;
        float vx;
    } bad[] = {{"a type not shown by records", uint32_t(ammo("bullet")->index), 5, 10},
               {"no such type", 999, 5, 10},
               {"a position that is not a number", uint32_t(ammo("grenade")->index), NAN, 10},
               {"an infinite velocity", uint32_t(ammo("grenade")->index), 5, INFINITY}};
    for (const Bad& b : bad) {
        auto o = record(b.classId);
        o->position[0] = b.x;
        o->orientation[0] = b.vx;
        EXPECT_FALSE(o->activate()) << b.what;
        EXPECT_FALSE(o->isActive()) << b.what;
        // Refusal has to come before a pool record is taken, or each bad record would use one up.
        // The one still counted is the good grenade.
        EXPECT_EQ(weapLiveCount(), 1) << b.what;
    }
    // One for each bad row. The second activation of the good record was turned down without being
    // logged as refused.
    EXPECT_EQ(netJournalCount("ordnance refused"), 4);
    // An old record: its age counts no more than the type's lifetime.
    nurlClock64 += 1000000;
    auto old = record(uint32_t(ammo("grenade")->index));
    // Far older than a grenade lives. Its age is cut to the type's 10 s, and the usual 0.35 s is
    // added on top of that.
    old->created = nurlClock64 - 900000;
    ASSERT_TRUE(old->activate());
    EXPECT_NEAR(weapFirstLiveAmmo()->launchTime, weapNow() - 0.35 - 10.0, 1e-9);
}

} // namespace
