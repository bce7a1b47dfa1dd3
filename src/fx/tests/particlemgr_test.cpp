// The particle manager: recycling, retirement, camera movement, light colour, culling and the
// sorted lists; emission from definitions against references written here from the rules.
#include "core/mtrand.h"
#include "core/rand.h"
#include "render/water.h"
#include "world/light.h"

#include "particle_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

using namespace fxtest;

namespace {

// Drives the particle manager on the fixture's device: a test sets the frame clock and the eye,
// calls update, then reads the live set, the free list or the draw lists. Owners just mark a
// particle dead; the end callback, the move to the free list and the loss of outside holds come
// with a later update. EmitTest builds on this class to turn definitions into particles and pick
// out the new ones. Where emission is random, a test seeds the generator, takes the draws itself,
// then seeds it again so that emission meets the same numbers. The count of ends is shared by the
// tests, so each one that reads it sets it to 0 first.
class ParticleMgrTest : public ParticleFixture {
protected:
    // Moves the camera to a render-frame eye position, looking along +z.
    static void eyeAt(float x, float y, float z)
    {
        // The offset is the eye position negated: an eye at (5, 0, 0) is stored as (-5, 0, 0).
        // Starting from the current view point keeps its axes.
        CamViewPoint v = camGetViewPoint();
        v.eyeOffset = {-x, -y, -z};
        camSetViewPoint(v);
    }
    // Static because countEnd is used as a plain callback and has no fixture object to count in.
    static int ends_;
    static void countEnd(Particle2*, int32_t) { ++ends_; }
};
int ParticleMgrTest::ends_ = 0;

TEST_F(ParticleMgrTest, RecyclesFirstInFirstOutWithNewSerials)
{
    ParticleMgr& m = mgr();
    Particle2* a = m.newParticle();
    Particle2* b = m.newParticle();
    EXPECT_EQ(b->serial, a->serial + 1);
    EXPECT_EQ(m.live.size(), 2u);
    // The hold remembers a's serial number as well as its address, so it can tell that a was given
    // back even though the memory is still there.
    const ParticleRef held(a);
    a->dead = b->dead = 1;
    m.update();
    EXPECT_TRUE(m.live.empty());
    EXPECT_EQ(held.get(), nullptr) << "an owner's hold ends with the particle";
    ASSERT_EQ(m.freeList.size(), 2u);
    Particle2* again = m.newParticle();
    EXPECT_EQ(again, m.live.count(a) ? a : b) << "taken from the front";
    EXPECT_EQ(m.freeList.size(), 1u);
    EXPECT_EQ(m.newParticleByTexture("nosuchimage"), nullptr);
    Particle2* rain = m.newParticleByTexture("rain");
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(rain->atlasIndex, atlas("rain"));
    EXPECT_EQ(m.rainAtlasIndex, atlas("rain"));
}

// Thousands of particles come and go across the live set's node blocks: the set holds exactly
// the particles alive, in address order, with every retired one gone and each end seen once.
TEST_F(ParticleMgrTest, TheLiveSetFollowsManyComingsAndGoings)
{
    ParticleMgr& m = mgr();
    ends_ = 0;
    std::set<Particle2*> expected;
    int retired = 0;
    // The set grows while it is being thinned: 1500 particles become 1000 after the first round,
    // then 1667, 2112 and 2408. From the second round on, new arrivals mix with particles from
    // earlier rounds.
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 1500; ++i) {
            Particle2* p = m.newParticle();
            p->endCallback = countEnd;
            expected.insert(p);
        }
        int k = 0;
        for (auto it = expected.begin(); it != expected.end(); ++k) {
            // The remainder shifts with the round, so a different third goes each time: positions
            // 0, 3, 6 in the first round, 1, 4, 7 in the second.
            if (k % 3 == round % 3) {
                (*it)->dead = 1;
                // The mark has to be set before this line, as erase ends the iterator; the one it
                // returns already stands on the next particle, so this branch does not step.
                it = expected.erase(it);
                ++retired;
            } else {
                ++it;
            }
        }
        m.update();
        ASSERT_EQ(m.live.size(), expected.size()) << round;
        // std::set also orders pointers by address, so comparing the two sequences checks the
        // order as well as the membership.
        EXPECT_TRUE(std::equal(m.live.begin(), m.live.end(), expected.begin(), expected.end())) << round;
        EXPECT_EQ(ends_, retired) << round;
        for (Particle2* p : expected)
            EXPECT_TRUE(m.live.count(p) && p->serial != 0);
    }
    // Taken while the particles are still alive. After kill the copy is asked for its size and
    // nothing else, and the particles it points to are not touched.
    const ParticleSet copy = m.live;
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), expected.begin(), expected.end()));
    m.kill();
    EXPECT_TRUE(m.live.empty());
    EXPECT_EQ(copy.size(), expected.size()) << "a copy keeps its own nodes";
}

TEST_F(ParticleMgrTest, RetirementWaitsForTheNextUpdateAndForT0)
{
    ends_ = 0;
    Particle2* p = plain(0, 0, 20);
    p->endCallback = countEnd;
    mgr().update();
    // The flag alone changes nothing yet: the callback has not run and the particle is still in
    // the live set until the next update.
    p->dead = 1; // by its owner, during the frame
    EXPECT_EQ(ends_, 0);
    EXPECT_TRUE(mgr().live.count(p));
    mgr().update();
    EXPECT_EQ(ends_, 1);
    EXPECT_FALSE(mgr().live.count(p));

    // Dead before its start: retired once t0 has come.
    Particle2* later = plain(0, 0, 20);
    later->endCallback = countEnd;
    // The clock stands at 1000, so this particle is dead while its start is still 4000 ms away.
    later->t0 = 5000;
    later->dead = 1;
    setClock(4999);
    mgr().update();
    EXPECT_TRUE(mgr().live.count(later));
    // A waiting particle's update time still moves with the clock. Motion is worked out from the
    // time since the last update, so a long wait does not pile up into one large step.
    EXPECT_EQ(later->lastUpdateTime, 4999);
    // Reaching t0 exactly is enough: kept at 4999, retired at 5000.
    setClock(5000);
    mgr().update();
    EXPECT_FALSE(mgr().live.count(later));
    EXPECT_EQ(ends_, 2);
}

TEST_F(ParticleMgrTest, AgeEndsALifeUnlessItIsEndless)
{
    // plain makes an endless particle with lifetime -1, so a life of 500 ms is set here, and t3 is
    // moved with it to keep the keys within that life.
    Particle2* aged = plain(0, 0, 20);
    aged->lifetime = 500;
    aged->t3 = aged->t0 + 500;
    Particle2* endless = plain(0, 0, 20);
    // The second step puts the clock at 1700, 700 ms into the 500 ms life. The last step is at
    // 99700, with the endless particle still updated.
    for (uint32_t t = 1000; t <= 100000; t += 700) {
        setClock(t);
        mgr().update();
    }
    EXPECT_FALSE(mgr().live.count(aged));
    EXPECT_TRUE(mgr().live.count(endless));
}

TEST_F(ParticleMgrTest, CameraMovementStartsAtZeroAndNeverSpansQuietFrames)
{
    // The eye is away from the origin before the first update, so a manager that measured from a
    // zero start would shift the particle.
    eyeAt(5, 0, 0);
    Particle2* p = plain(0, 0, 20);
    // PDEF_NOMOVE takes the particle's own motion out, which leaves the camera as the one source
    // of any change in position.
    p->flags = PDEF_CAMERA | PDEF_NOMOVE;
    mgr().update();
    EXPECT_DOUBLE_EQ(p->position.x, 0.0) << "the first update moves the camera by 0";
    p->dead = 1;
    mgr().update();
    ASSERT_TRUE(mgr().live.empty());
    // Frames without particles while the camera travels 100 units.
    for (int i = 1; i <= 10; ++i) {
        eyeAt(5 + 10.0f * float(i), 0, 0);
        // Nothing is live here, yet the update still has to take note of the eye, or the next
        // particle would receive the whole journey at once.
        mgr().update();
    }
    Particle2* q = plain(0, 0, 20);
    q->flags = PDEF_CAMERA | PDEF_NOMOVE;
    // The last quiet frame left the eye at 105, so this frame moves it by 1. Measured from the
    // last frame that had a particle, with the eye at 5, the movement would be 101.
    eyeAt(106, 0, 0);
    mgr().update();
    EXPECT_DOUBLE_EQ(q->position.x, 1.0) << "one frame's movement, not the quiet frames'";
}

TEST_F(ParticleMgrTest, LightColourFromSunOrMoon)
{
    if (!legacy_)
        GTEST_SKIP() << "the core path lights particles in its program";
    lightClearTable();
    plain(0, 0, 20);
    // A marker value: with no sun or moon in the table the update must leave it alone.
    mgr().lightColour[0] = 0.3f;
    // The fixture switched every debug category on, so the error reaches stderr, where it is
    // captured.
    testing::internal::CaptureStderr();
    mgr().update();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ERROR: Cannot find sun/moon object"), std::string::npos) << log;
    EXPECT_FLOAT_EQ(mgr().lightColour[0], 0.3f) << "the old colour is kept";

    LIGHT_SOURCE sun{};
    snprintf(sun.name, sizeof sun.name, "sun");
    sun.kind = LIGHT_DIRECTIONAL;
    sun.flags = LIGHT_ON;
    sun.position[2] = 1; // becomes the direction (0, 0, 1)
    const float sunDiffuse[3] = {0.5f, 0.4f, 0.9f}, sunAmbient[3] = {0.2f, 0.1f, 0.3f};
    for (int i = 0; i < 3; ++i) {
        sun.diffuse[i] = sunDiffuse[i];
        sun.ambient[i] = sunAmbient[i];
    }
    LIGHT_SOURCE moon = sun;
    snprintf(moon.name, sizeof moon.name, "moon");
    // The moon is added switched off and stays so; the expectations below still take its colours
    // once the sun is off.
    moon.flags = 0;
    moon.position[2] = 0.5f;
    LIGHT_SOURCE* s = lightAdd(&sun, nullptr);
    LIGHT_SOURCE* mo = lightAdd(&moon, nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(mo, nullptr);
    mgr().update();
    // Diffuse plus ambient in full, since the light shines straight along z: 0.5 + 0.2, then 0.4 +
    // 0.1. The blue sum, 0.9 + 0.3 = 1.2, is held at 1.
    EXPECT_FLOAT_EQ(mgr().lightColour[0], 0.7f);
    EXPECT_FLOAT_EQ(mgr().lightColour[1], 0.5f);
    EXPECT_FLOAT_EQ(mgr().lightColour[2], 1.0f) << "clamped";
    s->flags = 0; // the sun is down: the moon's direction (normalised to (0, 0, 1)) and colours
    mo->diffuse[0] = 0.1f;
    mgr().update();
    EXPECT_FLOAT_EQ(mgr().lightColour[0], 0.1f + 0.2f);
    // The sun's slot now holds another light: the sun is looked up again, not read from the slot.
    snprintf(s->name, sizeof s->name, "flare");
    s->flags = LIGHT_ON;
    // The renamed light is on and still has diffuse 0.5, so reading the old slot would give 0.7.
    // The sun added here gives 0.05 + 0.2 = 0.25.
    sun.diffuse[0] = 0.05f;
    ASSERT_NE(lightAdd(&sun, nullptr), nullptr);
    mgr().update();
    EXPECT_FLOAT_EQ(mgr().lightColour[0], 0.05f + 0.2f);
    // The light table is global, so it is emptied for the tests that follow.
    lightClearTable();
}

TEST_F(ParticleMgrTest, ListsAreCulledByEachParticlesSizeAndSortedFarToNear)
{
    // 90 degrees across: at distance 20 the right edge is x = 20.
    Particle2* small = plain(0, 0, 20, 0.1f);
    // Corners lie one size either side of the centre, so this quad spans x 19 to 31 and crosses
    // the edge at 20. Culled with the first particle's size of 0.1, it would start at 24.9 and be
    // lost.
    Particle2* large = plain(25, 0, 20, 6.0f); // centre outside, its quad reaches in
    Particle2* near = plain(0, 0, 10);
    Particle2* far = plain(0, 0, 40);
    // Spans x 39 to 41, wholly beyond the edge.
    Particle2* outside = plain(40, 0, 20, 1.0f);
    Particle2* flat = plain(0, 0, 30);
    flat->flags |= PDEF_FLAT;
    Particle2* hidden = plain(0, 0, 30);
    hidden->visible = 0;
    Particle2* waiting = plain(0, 0, 30);
    // Updated like the others, but its start time has not come, which must keep it out of the
    // list.
    waiting->t0 = 999999;
    mgr().update();
    // Taken after the update on purpose: a particle enters a list after its first update, not
    // before.
    Particle2* fresh = plain(0, 0, 30); // not updated yet
    fxBuildParticleLists();
    const std::vector<Particle2*>& list = mgr().mainList;
    auto in = [&](Particle2* p) { return std::find(list.begin(), list.end(), p) != list.end(); };
    EXPECT_TRUE(in(small));
    EXPECT_TRUE(in(large)) << "a large particle after a small first one is drawn";
    EXPECT_FALSE(in(outside));
    EXPECT_FALSE(in(flat));
    EXPECT_EQ(mgr().flatList, std::vector<Particle2*>{flat});
    EXPECT_FALSE(in(hidden));
    EXPECT_FALSE(in(waiting));
    EXPECT_FALSE(in(fresh));
    // The far, small, large and near ones. The large one's centre is about 32 from the eye because
    // of its sideways offset, still between the 40 and 10 that stand at the ends.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.front(), far);
    EXPECT_EQ(list.back(), near);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                               [](const Particle2* a, const Particle2* b) { return a->cameraDistance > b->cameraDistance; }));
}

// Hundreds of particles at one distance among a few others: the main list holds each visible
// particle once, far to near, however the ties fall.
TEST_F(ParticleMgrTest, TiedDistancesKeepEveryParticleOnceInTheList)
{
    std::vector<Particle2*> made;
    auto check = [&](const char* what) {
        mgr().update();
        fxBuildParticleLists();
        // A copy, because it is put in address order below while the manager's own list must stay
        // in drawing order.
        std::vector<Particle2*> list = mgr().mainList;
        // The strict comparison lets equal neighbours pass in either order, so ties do not count
        // as unsorted.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const Particle2* a, const Particle2* b) {
            return a->cameraDistance > b->cameraDistance;
        })) << what;
        // Both lists are sorted by address and compared as vectors, so a particle dropped or
        // listed twice shows up; a set would hide the duplicate.
        std::sort(list.begin(), list.end());
        std::sort(made.begin(), made.end());
        EXPECT_EQ(list, made) << what;
    };
    for (int i = 0; i < 300; ++i)
        made.push_back(plain(0, 0, 20));
    check("all at one distance");
    // The 20 joins the 300 ties while the other four fall on both sides of them, 305 particles in
    // all.
    for (float z : {5.0f, 35.0f, 12.0f, 20.0f, 50.0f})
        made.push_back(plain(0, 0, z));
    check("a few others among them");
}

TEST_F(ParticleMgrTest, KillDeletesEveryParticleAndLogs)
{
    plain(0, 0, 20);
    // Retired by the update below, so kill finds one particle in the live set and one in the free
    // list and has to empty both.
    mgr().newParticle()->dead = 1;
    mgr().update();
    testing::internal::CaptureStderr();
    mgr().kill();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[ParticleMgr::kill]"), std::string::npos);
    EXPECT_TRUE(mgr().live.empty());
    EXPECT_TRUE(mgr().freeList.empty());
}

// ---------------------------------------------------------------- emission

class EmitTest : public ParticleMgrTest {
protected:
    // A valid definition of the white image.
    static ParticleDef def()
    {
        // The smallest useful definition: one particle, fading from 1 to 0 and growing from 1 to 2
        // over 1000 ms. Each test changes just the fields it is about.
        ParticleDef d;
        d.name = "test";
        d.texture = {atlas("white")};
        d.number = {1};
        d.alpha = {1, 0};
        d.size = {1, 2};
        d.lifetime = 1000;
        return d;
    }
    // Emits at the origin at time 1000 with alpha scale 1 and returns the particles this call
    // added. The live set stands in address order, which says nothing about age, so the new ones
    // are found against a copy taken beforehand and then sorted by serial into the order of
    // emission.
    static std::vector<Particle2*> emitted(const ParticleDef& d, const Vec3f& dir = {1, 0, 0})
    {
        const std::set<Particle2*> before(mgr().live.begin(), mgr().live.end());
        mgr().emit(&d, dir, {0, 0, 0}, 1000, 1.0f);
        std::vector<Particle2*> out;
        for (Particle2* p : mgr().live)
            if (!before.count(p))
                out.push_back(p);
        std::sort(out.begin(), out.end(), [](Particle2* a, Particle2* b) { return a->serial < b->serial; });
        return out;
    }
};

TEST_F(EmitTest, Counts)
{
    ParticleDef d = def();
    d.number = {3, 5};
    // The set must come out as exactly 3, 4 and 5, so both a missing count and one out of range
    // fail. With even draws, 60 emissions make a missed count vanishingly unlikely.
    std::set<size_t> seen;
    for (int i = 0; i < 60; ++i)
        seen.insert(emitted(d).size());
    EXPECT_EQ(seen, (std::set<size_t>{3, 4, 5}));
    d.number = {0};
    EXPECT_TRUE(emitted(d).empty());
    d.number = {5, 3};
    EXPECT_EQ(emitted(d).size(), 5u) << "a range upside down counts its first value";
    d.number.clear();
    EXPECT_TRUE(emitted(d).empty());
    // There is no result to compare; the call passes by returning from a null definition.
    mgr().emit(nullptr, {1, 0, 0}, {0, 0, 0}, 0, 1.0f);
}

TEST_F(EmitTest, DelaysSpeedsAndKeys)
{
    ParticleDef d = def();
    d.number = {3};
    d.delayeachparticle = 100;
    d.delaystart = 7;
    d.speed = 10;
    d.velreduction = 0.5f;
    d.emitterFlags = PEMIT_VELREDUCTION;
    d.name = "puff";
    d.material = 3;
    std::vector<Particle2*> ps = emitted(d);
    ASSERT_EQ(ps.size(), 3u);
    // The reduction applies before the first particle too: 10 becomes 5 at once, then halves for
    // each one after it.
    const float speeds[3] = {5, 2.5f, 1.25f};
    for (int i = 0; i < 3; ++i) {
        // The start delay is added once and the spacing once per particle: 1007, 1107, 1207.
        EXPECT_EQ(ps[size_t(i)]->t0, 1000 + 7 + 100 * i);
        EXPECT_EQ(ps[size_t(i)]->t3, ps[size_t(i)]->t0 + 1000);
        const Vec3f& v = ps[size_t(i)]->velocity;
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), speeds[i], speeds[i] * 0.003);
        EXPECT_EQ(ps[size_t(i)]->name, "puff");
        EXPECT_EQ(ps[size_t(i)]->material, 3);
        // No update has run yet, so emission itself must have put the first keys into alpha and
        // size.
        EXPECT_FLOAT_EQ(ps[size_t(i)]->alpha, 1.0f);
        EXPECT_FLOAT_EQ(ps[size_t(i)]->size, 1.0f);
    }

    // Key times and the alpha scale.
    ParticleDef k = def();
    k.particleFlags = PDEF_TIMEKEYS | PDEF_ALPHAKEYS;
    k.time = {10, 20, 30, 40};
    k.alpha = {1, 0.5f, 0.25f, 0};
    Particle2* p = emitted(k)[0];
    // The four times are durations added up from the emission time: 1000 + 10, then + 20, + 30 and
    // + 40 give 1010, 1030, 1060 and 1100.
    EXPECT_EQ(p->t0, 1010);
    EXPECT_EQ(p->t1, 1030);
    EXPECT_EQ(p->t2, 1060);
    EXPECT_EQ(p->t3, 1100);
    mgr().emit(&k, {1, 0, 0}, {0, 0, 0}, 1000, 0.5f);
    // This emission bypasses the helper to pass its own alpha scale, so the new particle is found
    // as the one with the highest serial.
    Particle2* scaled = nullptr;
    for (Particle2* q : mgr().live)
        if (!scaled || q->serial > scaled->serial)
            scaled = q;
    EXPECT_FLOAT_EQ(scaled->alphaKeys[1], 0.25f);
    EXPECT_FLOAT_EQ(scaled->alphaKeys[2], 0.125f);
}

TEST_F(EmitTest, RandomSizeComesFromTheSharedTwister)
{
    ParticleDef d = def();
    d.size = {2, 6};
    d.particleFlags = PDEF_RANDOMSIZE;
    mtSeed(77);
    // Peeks at the draw emission is going to take. Both size keys must use that single draw, so
    // the particle keeps one size, between 2 and 6, for its whole life.
    const float u = mtRandomFloat();
    mtSeed(77);
    Particle2* p = emitted(d)[0];
    EXPECT_FLOAT_EQ(p->sizeKeys[0], 2 + u * 4);
    EXPECT_FLOAT_EQ(p->sizeKeys[1], 2 + u * 4);
}

// The random direction as described, in double precision, fed three draws.
Vec3f referenceDirection(int cone, bool flat, const Vec3f& d, int r1, int r2, int r3)
{
    // The draws run from 0 to 32767. The first gives a length that cancels when the result is
    // normalised, the second an angle over two full turns, the third a sideways distance of up to
    // half the cone in radians. For a cone of 90 that is 0.785, and since it is used as a distance
    // and not an angle, the widest tilt is about 38 degrees.
    const double s = r1 / 32767.0, phi = r2 / 32767.0 * 2 * 6.2831855, w = r3 / 32767.0 * (cone * 0.017453 * 0.5);
    double res[3];
    if (cone >= 1) {
        // A helper axis not parallel to d: x as a rule, y when d lies almost along x. With d = (1,
        // 0, 0) and the x axis, p would have no length and the division below would fail.
        const double a[3] = {std::fabs(d.x) > 0.999 ? 0.0 : 1.0, std::fabs(d.x) > 0.999 ? 1.0 : 0.0, 0};
        const double dd[3] = {d.x, d.y, d.z};
        const double ad = a[0] * dd[0] + a[1] * dd[1] + a[2] * dd[2];
        double p[3];
        // Takes out the part of the helper axis that lies along d, which leaves p at right angles
        // to it. This relies on d having length 1.
        for (int i = 0; i < 3; ++i)
            p[i] = a[i] - dd[i] * ad;
        const double pl = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (double& x : p)
            x /= pl;
        // The cross product of d and p completes a frame of three perpendicular axes, so phi can
        // sweep the sideways offset all the way round d.
        const double c[3] = {dd[1] * p[2] - dd[2] * p[1], dd[2] * p[0] - dd[0] * p[2], dd[0] * p[1] - dd[1] * p[0]};
        for (int i = 0; i < 3; ++i)
            res[i] = s * dd[i] + std::cos(phi) * w * s * p[i] + std::sin(phi) * w * s * c[i];
        // For a flat cone the z value keeps the c part alone; what d and p would add is left out.
        if (flat)
            res[2] = std::sin(phi) * w * s * c[2];
    } else {
        // Without a cone d plays no part: each draw is mapped to a coordinate from -1 (draw 0) to
        // 1 (draw 32767).
        res[0] = 2 * r1 / 32767.0 - 1;
        res[1] = 2 * r2 / 32767.0 - 1;
        res[2] = 2 * r3 / 32767.0 - 1;
    }
    const double l = std::sqrt(res[0] * res[0] + res[1] * res[1] + res[2] * res[2]);
    return {float(res[0] / l), float(res[1] / l), float(res[2] / l)};
}

TEST_F(EmitTest, RotationAndVariancesDrawInOrder)
{
    ParticleDef d = def();
    d.rotate = 90;
    d.emitterFlags = PEMIT_VELVARIANCE | PEMIT_POSVARIANCE;
    const float vel[6] = {1, 2, -3, 4, 5, -6};
    const float pos[6] = {-1, 10, 0, 1, 20, 0.5f};
    for (int i = 0; i < 6; ++i) {
        d.velvariance[i] = vel[i];
        d.posvariance[i] = pos[i];
    }
    // Emission takes seven draws in a fixed order: the rotation, three for the velocity variance,
    // three for the position variance. A draw added or moved in between would shift every later
    // value.
    randSeed(11);
    float r[7];
    for (float& x : r)
        x = float(randNext()) / 32767.0f;
    randSeed(11);
    Particle2* p = emitted(d)[0];
    // The rate lies between -90 and 90, so a particle may turn either way.
    EXPECT_NEAR(p->rotationRate, r[0] * 2 * 90 - 90, 1e-3);
    // The array holds three first bounds, then three second ones, and the result lands in the
    // acceleration, not the velocity. Here x runs from 1 to 4; z runs downwards from -3 to -6.
    EXPECT_NEAR(p->acceleration.x, r[1] * (4 - 1) + 1, 1e-5);
    EXPECT_NEAR(p->acceleration.y, r[2] * (5 - 2) + 2, 1e-5);
    EXPECT_NEAR(p->acceleration.z, r[3] * (-6 + 3) - 3, 1e-5);
    EXPECT_NEAR(p->position.x, r[4] * 2 - 1, 1e-5);
    EXPECT_NEAR(p->position.y, r[5] * 10 + 10, 1e-4);
    EXPECT_NEAR(p->position.z, r[6] * 0.5, 1e-5);
    EXPECT_DOUBLE_EQ(p->spawnPosition.y, 0.0) << "the spawn position keeps the emission point";
    d.rotate = 0;
    EXPECT_EQ(emitted(d)[0]->rotationRate, 0.0f);
}

TEST_F(EmitTest, RandomDirectionsMatchTheReference)
{
    struct Row {
        int cone, flatCone;
        Vec3f d;
    } rows[] = {{30, 0, {1, 0, 0}}, {90, 0, {0, 0, 1}}, {180, 0, {0.6f, 0.8f, 0}}, {0, 45, {0, 1, 0}}, {0, 0, {0, 0, 1}}};
    for (const Row& r : rows) {
        ParticleDef d = def();
        d.randomdirection = r.cone;
        d.randomxydirection = r.flatCone;
        for (uint32_t seed = 1; seed < 40; ++seed) {
            randSeed(seed);
            // Separate declarations run from left to right, so the order of the draws is certain,
            // which it would not be among the arguments of one call.
            const int r1 = randNext(), r2 = randNext(), r3 = randNext();
            randSeed(seed);
            const Vec3f got = fxRandomDirection(&d, r.d);
            // The round cone wins when both are set; the flat one counts when the round one is
            // below 1.
            const Vec3f want = referenceDirection(r.cone >= 1 ? r.cone : r.flatCone, r.cone < 1 && r.flatCone >= 1,
                                                  r.d, r1, r2, r3);
            EXPECT_NEAR(got.x, want.x, 0.004) << r.cone << "/" << r.flatCone << " seed " << seed;
            EXPECT_NEAR(got.y, want.y, 0.004) << r.cone << "/" << r.flatCone << " seed " << seed;
            EXPECT_NEAR(got.z, want.z, 0.004) << r.cone << "/" << r.flatCone << " seed " << seed;
        }
    }
    // Emission with the flag draws the direction first and moves along it at the speed.
    ParticleDef d = def();
    d.randomdirection = 30;
    d.emitterFlags = PEMIT_RANDOMDIRECTION;
    d.speed = 4;
    randSeed(5);
    const int r1 = randNext(), r2 = randNext(), r3 = randNext();
    randSeed(5);
    Particle2* p = emitted(d)[0];
    const Vec3f want = referenceDirection(30, false, {1, 0, 0}, r1, r2, r3);
    EXPECT_NEAR(p->velocity.x, want.x * 4, 0.02);
    EXPECT_NEAR(p->velocity.y, want.y * 4, 0.02);
}

TEST_F(EmitTest, AnimationFramesCycle)
{
    ParticleDef d = def();
    d.texture = {4, 8};
    d.lifetime = -1;
    // -1 stands for no frame chosen yet, so the first call draws one; later calls step on from the
    // value kept here.
    int32_t frame = -1;
    ParticleRef slot;
    // The first frame is drawn between 4 and 8: seed until it is 4.
    for (uint32_t seed = 1;; ++seed) {
        randSeed(seed);
        // The range 4 to 8 has five values, so a remainder of 0 means frame 4. The seed is then
        // set again, because this check has used up the draw.
        if (randNext() % 5 == 0) {
            randSeed(seed);
            break;
        }
    }
    std::vector<int> shown;
    for (int i = 0; i < 5; ++i) {
        mgr().emitAnimation(&d, {0, 0, 1}, {0, 0, 0}, 1000, &frame, &slot);
        ASSERT_NE(slot.get(), nullptr);
        shown.push_back(slot.get()->atlasIndex);
    }
    // The upper frame, 8, is where the cycle goes back to 4, so it is not shown itself.
    EXPECT_EQ(shown, (std::vector<int>{4, 5, 6, 7, 4}));
    EXPECT_EQ(mgr().live.size(), 1u) << "one particle, kept in the slot";

    // A drawn 8 shows as 4.
    frame = 8;
    mgr().emitAnimation(&d, {0, 0, 1}, {0, 0, 0}, 1000, &frame, &slot);
    EXPECT_EQ(slot.get()->atlasIndex, 4);

    // The slot's particle recycled under it: a new one is taken instead of writing into another's.
    Particle2* old = slot.get();
    old->dead = 1;
    mgr().update();
    // The free list holds just the retired particle, so the same memory comes back under a new
    // serial, and the slot's hold on it has ended.
    Particle2* other = mgr().newParticle();
    ASSERT_EQ(other, old);
    mgr().emitAnimation(&d, {0, 0, 1}, {0, 0, 0}, 1000, &frame, &slot);
    EXPECT_NE(slot.get(), other);
    // The frames shown lie between 4 and 7, so an index still at 0 proves that nothing was written
    // through the old slot.
    EXPECT_EQ(other->atlasIndex, 0);

    // Frames past the atlas draw nothing: the index is kept but the passes refuse it.
    ParticleDef wide = def();
    wide.texture = {1000, 1001};
    int32_t f2 = -1;
    ParticleRef s2;
    mgr().emitAnimation(&wide, {0, 0, 1}, {0, 0, 0}, 1000, &f2, &s2);
    AtlasRect r;
    EXPECT_FALSE(fxGetDataFx()->getAtlasRect(s2.get()->getAtlasIndex(), &r));
    // Too few frames: nothing.
    ParticleDef one = def();
    int32_t f3 = -1;
    ParticleRef s3;
    // A single texture gives no range to run through, so the slot stays empty.
    mgr().emitAnimation(&one, {0, 0, 1}, {0, 0, 0}, 1000, &f3, &s3);
    EXPECT_EQ(s3.get(), nullptr);
}

TEST_F(EmitTest, BeamWaterAndSpawn)
{
    ParticleDef d = def();
    mgr().emitBeam(&d, {1, 0, 0}, {1, 2, 3}, {4, 5, 6}, 1000, 1.0f);
    Particle2* beam = *std::max_element(mgr().live.begin(), mgr().live.end(),
                                        [](Particle2* a, Particle2* b) { return a->serial < b->serial; });
    EXPECT_NE(beam->flags & PDEF_BEAM, 0u);
    // The beam's end point goes into the position and its start into the spawn position, the two
    // points between which a beam quad is drawn.
    EXPECT_DOUBLE_EQ(beam->position.x, 4.0);
    EXPECT_DOUBLE_EQ(beam->spawnPosition.x, 1.0);
    EXPECT_EQ(beam->material, 0);
    // The definition is named "test", but a beam does not take the name over.
    EXPECT_TRUE(beam->name.empty());

    const size_t before = mgr().live.size();
    waterShadersEnabled = false;
    // With the water shaders off the call must add nothing, which the live count shows.
    mgr().emitWaterSurface(&d, {0, 1, 0}, {0, 0, 0}, 1000, 1.0f);
    EXPECT_EQ(mgr().live.size(), before);
    waterShadersEnabled = true;
    d.emitterFlags = PEMIT_ROTATETODIR;
    mgr().emitWaterSurface(&d, {1, 0, 0}, {0, 0, 0}, 1000, 1.0f);
    ASSERT_EQ(mgr().live.size(), before + 1);
    Particle2* w = *std::max_element(mgr().live.begin(), mgr().live.end(),
                                     [](Particle2* a, Particle2* b) { return a->serial < b->serial; });
    EXPECT_NE(w->flags & PDEF_FLAT, 0u);
    // (0, 1, 0) turned onto (1, 0, 0): the corner (1, 1, 0) goes to (1, -1, 0).
    EXPECT_NEAR(w->cornerOffsets[3].x, 1.0f, 1e-5);
    EXPECT_NEAR(w->cornerOffsets[3].y, -1.0f, 1e-5);

    const float sizes[4] = {1, 2, 3, 4}, alphas[4] = {1, 1, 0.5f, 0};
    const int32_t durations[4] = {10, 20, 30, 40};
    // An unknown image must not leave a half-filled particle in the live set.
    mgr().spawn({1, 1, 1}, {0, 0, 5}, sizes, alphas, durations, "nosuchimage", 0, 0);
    EXPECT_EQ(mgr().live.size(), before + 1);
    setClock(2000);
    mgr().spawn({1, 1, 1}, {0, 0, 5}, sizes, alphas, durations, "spark", 45, PDEF_GLOW);
    Particle2* s = *std::max_element(mgr().live.begin(), mgr().live.end(),
                                     [](Particle2* a, Particle2* b) { return a->serial < b->serial; });
    EXPECT_EQ(s->atlasIndex, atlas("spark"));
    // spawn adds the flags for timed keys and alpha keys to the caller's, as it is handed four of
    // each.
    EXPECT_EQ(s->flags, uint32_t(PDEF_GLOW | PDEF_TIMEKEYS | PDEF_ALPHAKEYS));
    // spawn is given no time, so it starts from the frame clock: 2000 + 10, and after all four
    // durations 2000 + 100.
    EXPECT_EQ(s->t0, 2010);
    EXPECT_EQ(s->t3, 2100);
    EXPECT_EQ(s->lifetime, 0);
    EXPECT_FLOAT_EQ(s->rotationRate, 45.0f);
    EXPECT_FLOAT_EQ(s->size, 1.0f);
}

// Peeks at one draw and maps it onto the range: 0 gives 2 and 32767 gives 6. The number comes from
// randNext, not from the twister that random sizes use.
TEST(FxRandRangeTest, ScalesTheProcessGenerator)
{
    randSeed(3);
    const int r = randNext();
    randSeed(3);
    EXPECT_FLOAT_EQ(fxRandRange(2, 6), 2 + 4 * float(r) / 32767.0f);
}

} // namespace
