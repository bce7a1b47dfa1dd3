// Shell casings on a "shell" model of the test's, and the sound functions on recording sound
// slots: the ring of 32, the flight and landing, the orientation, and each function's slot calls.
#include "fps_fixture.h"
#include "../../../tests/fakes/phys_meshes.h"

#include "character/fpsdata.h"
#include "core/world.h"
#include "fps/fpsfx.h"
#include "phys/phys.h"
#include "phys/physcollider.h"
#include "phys/physspace.h"
#include "world/trnmesh.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace {

// What the fake sound layer has seen during one test. Slot calls go to calls in the order they
// arrive, while one-shot sounds go to played, so a casing's clink never mixes with a slot
// sequence. Assigning Slots{} empties both lists, clears full and refuse and restarts the handles
// at 1.
struct Slots {
    std::vector<std::string> calls; // "name x", "kind 200", ...
    int next = 1;
    bool full = false, refuse = false;
    std::vector<std::string> played; // one-shot sounds: "name ref max priority"
};
// The operations below capture nothing, so they share their state through this one static object;
// a test changes full or refuse here and the next call sees it.
Slots& slots()
{
    static Slots s;
    return s;
}

void note(const std::string& what) { slots().calls.push_back(what); }

FPSSoundSlotOps recordingSlots()
{
    FPSSoundSlotOps o{};
    o.alloc = [] {
        note("alloc");
        // The call is noted before the answer is chosen, so a refused allocation still leaves
        // "alloc" in the list. -1 stands for no free slot.
        return slots().full ? -1 : slots().next++;
    };
    o.setName = [](int, const char* n) { note(std::string("name ") + n); };
    o.setPriority = [](int, int p) { note("priority " + std::to_string(p)); };
    o.setKind = [](int, int k) { note("kind " + std::to_string(k)); };
    o.initPitch = [](int, float p) { note("pitch " + std::to_string(int(p))); };
    o.initVolume = [](int, float v) { note("volume " + std::to_string(int(v))); };
    o.setFlags = [](int, int f) { note("flags " + std::to_string(f)); };
    o.initMinDistance = [](int, float d) { note("min " + std::to_string(int(d))); };
    o.initMaxDistance = [](int, float d) { note("max " + std::to_string(int(d))); };
    o.setMode = [](int, int m) { note("mode " + std::to_string(m)); };
    o.setPosition = [](int, double, double, double) { note("position"); };
    o.attachObject = [](int, OBJECT*) { note("object"); };
    o.setCallbackData = [](int, void*) { note("data"); };
    o.setEndCallback = [](int, void (*)(int, void*)) { note("callback"); };
    o.start = [](int) {
        note("start");
        // Zero means that the sound did not start; the caller then has to give its slot back.
        return slots().refuse ? 0 : 1;
    };
    o.release = [](int) { note("free"); };
    o.playAt = [](const char* n, float r, float m, int p, double, double, double) {
        slots().played.push_back(std::string(n) + " " + std::to_string(int(r)) + " " + std::to_string(int(m)) + " " +
                                 std::to_string(p));
        return 1;
    };
    return o;
}

using Calls = std::vector<std::string>;

class Casings : public fpsfix::Soldier {
protected:
    // The record is emptied before the recording table goes in, so nothing from an earlier test is
    // left in calls or played.
    void SetUp() override
    {
        Soldier::SetUp();
        slots() = Slots{};
        fpFPSSoundSlots() = recordingSlots();
    }
    // The casings are given up first and the queued releases run while the recording table is
    // still installed. The default table comes back before the base class tears down, so later
    // tests don't record into this one's slots.
    void TearDown() override
    {
        fpFPSfxKill();
        obpoolRunReleases();
        obpoolRunReleases();
        fpFPSSoundSlots() = fpFPSDefaultSoundSlots();
        Soldier::TearDown();
    }
    // The "shell" model: one visible node.
    static void shellModel()
    {
        // A model registered earlier under this name is kept, so the helper can be called again
        // without registering it twice.
        if (obpoolFindModel("shell"))
            return;
        OBJECT* root = obCreateMeshObject("shell", 3, 1);
        root->flags = OBJECT_VISIBLE;
        ASSERT_NE(obpoolRegisterModel("shell", root), nullptr);
    }
    // Ejects one case from (10, 20, 30) along +x at a speed of 2, and hands back the answer of
    // fpPlayShellCasing: 0 when a case was shown, 1 when the ring had none left. The parameter
    // along is the direction the case is turned to, not the one it flies in; null means +y. With
    // physical false the case is a particle and takes nothing from the ring.
    static int spawn(bool physical = true, const float along[3] = nullptr)
    {
        static const float forward[3] = {0, 1, 0};
        const float out[3] = {1, 0, 0};
        const double carrier[3] = {0, 0, 0}, at[3] = {10, 20, 30};
        return fpPlayShellCasing(along ? along : forward, out, carrier, at, 2.0f, physical, 1.0f, at);
    }
    // Cases flying now: those in the world list with the flight step installed.
    static std::vector<OBJECT*> flying()
    {
        // Walks the world list from its head, so back() is the object nearest the list's end.
        // Tests take that for the case just ejected, which matters where several fly at once.
        std::vector<OBJECT*> out;
        for (OBJECT* o = obWorldList(); o; o = o->listNext)
            if (o->frameCallback == fpShellCasingUpdate)
                out.push_back(o);
        return out;
    }
};

TEST_F(Casings, TheRingHoldsThirtyTwoAndAThirtyThirdEjectionShowsNothing)
{
    // Must run before shellModel(): without a registered model the ring can't be built, and the
    // answer is 0.
    EXPECT_EQ(fpFPSfxInit(), 0) << "no shell model";
    shellModel();
    ASSERT_EQ(fpFPSfxInit(), 1);
    EXPECT_EQ(fpFPSfxFreeCount(), FPS_CASINGS);
    EXPECT_TRUE(flying().empty()) << "the ring waits in the pool list";
    testing::internal::CaptureStderr();
    // The log gives the count after each case is taken, so the 32 ejections run from "31 left" to
    // "0 left"; both ends are looked up below.
    for (int i = 0; i < FPS_CASINGS; ++i)
        ASSERT_EQ(spawn(), 0) << i;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Shell casing out at (10.00, 20.00, 30.00), 31 left"), std::string::npos) << log;
    EXPECT_NE(log.find("Shell casing out at (10.00, 20.00, 30.00), 0 left"), std::string::npos) << log;
    EXPECT_EQ(flying().size(), size_t(FPS_CASINGS));
    EXPECT_EQ(spawn(), 1) << "none left";
    EXPECT_EQ(flying().size(), size_t(FPS_CASINGS));
    EXPECT_EQ(spawn(false), 0) << "a particle case never needs the ring";
}

TEST_F(Casings, ACaseFallsTumblesAndClinksOnTheGroundOrAfterThreeSeconds)
{
    shellModel();
    ASSERT_EQ(fpFPSfxInit(), 1);
    // Render z points down but ground height counts upward, so a case ejected at height 30 starts
    // at render z -30. Falling half a metre to 29.5 at 9.8 m/s² takes the square root of 2 × 0.5 /
    // 9.8, about 0.32 s, which with 10 ms frames ends near 330 ms.
    const struct {
        float ground;     // render-frame ground height the world object holds
        int landsAfterMs; // the frame at which it lands
        const char* what;
    } rows[] = {
        {-1e6f, 3001, "no ground ever: landed once 3000 ms have passed"},
        {29.5f, 330, "the ground half a metre under the point (0.32 s of fall)"},
    };
    for (const auto& r : rows) {
        slots().played.clear();
        ASSERT_EQ(spawn(), 0);
        OBJECT* c = flying().back();
        // Set after the ejection, to replace whatever ground the ejection itself found.
        c->groundHeight = r.ground;
        int t = 0;
        bool landed = false;
        float lastVz = c->velocity[2];
        testing::internal::CaptureStderr();
        while (t < 4000 && !landed) {
            // Steps of 10 ms up to 2990, then single milliseconds, so the time-out is met exactly:
            // at 3000 ms the case still flies, and at 3001 it lands.
            const int step = t < 2990 ? 10 : 1;
            // The flight step takes its elapsed time from the global frame clock, so the clock has
            // to move before each update.
            gmlpFrameTime += uint32_t(step);
            t += step;
            EXPECT_TRUE(fpShellCasingUpdate(c));
            // Landing removes the frame callback, which is also what makes flying() leave the case
            // out. The update still answers true in that frame.
            landed = c->frameCallback == nullptr;
            if (!landed) {
                EXPECT_GT(c->velocity[2], lastVz) << "gravity pulls along render z";
                lastVz = c->velocity[2];
            }
        }
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(landed) << r.what;
        EXPECT_NE(log.find("after " + std::to_string(t) + " ms, clink"), std::string::npos) << log;
        if (r.ground < 0)
            EXPECT_EQ(t, r.landsAfterMs) << r.what;
        else
            EXPECT_NEAR(t, r.landsAfterMs, 40) << r.what;
        // Exactly one clink per flight, since played was emptied at the start of the row:
        // reference distance 5, maximum 50, priority 1.
        EXPECT_EQ(slots().played, (std::vector<std::string>{"sounds/casing.wav 5 50 1"})) << r.what;
        EXPECT_EQ(c->startTime, 0u);
        // Elements 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix, hence the test for
        // multiples of five.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(c->matrix[i], (i % 5 == 0) ? 1.0f : 0.0f) << "hidden: identity, " << i;
    }
    EXPECT_EQ(fpFPSfxFreeCount(), FPS_CASINGS) << "both went back to the ring";
}

TEST_F(Casings, ACaseFindsThePhysicsGroundUnderItAndLiesOnIt)
{
    shellModel();
    ASSERT_EQ(fpFPSfxInit(), 1);
    physSetWorldOriginXY(0, 0);
    const struct {
        // A negative value means no ground under the point: the tile then goes 30 m to the side,
        // and only the magnitude sets its height.
        double below;     // the ground under the ejection point (10, 20, 30), metres
        double originZ;   // the render origin's height
        bool onGround;    // it lands on the ground, not at its time-out
        const char* what;
    } rows[] = {
        {5, 0, true, "ground 5 m down, coarse frames carry the case past it"},
        {0.3, 0, true, "ground just under the ejection point"},
        {5, 10, true, "the render origin above the ground"},
        {100, 0, false, "ground too far down for its flight: it lands at its time-out, in the air"},
        {-1, 0, false, "no ground under it at all"},
    };
    for (const auto& r : rows) {
        // Origin, physics world and ground must all be in place before the case is ejected,
        // because the ground height is already read from it right after spawn().
        worldSetOrigin(Vec3d{0, 0, r.originZ});
        physCreateWorld();
        // A loaded cell's collision terrain, handed to the physics world by the terrain: a small
        // square under the ejection point, or (no ground) beside it.
        OBJECT* field = physfakes::makeTile("field", 5);
        field->position[0] = r.below < 0 ? 40 : 10, field->position[1] = 20;
        // Vertex z is the negated height: ground 5 m under the point lies at 30 - 5 = 25 and is
        // stored as -25.
        for (int i = 0; i < 4; i++)
            field->baseVertices[i].pos[2] = float(-(30 - std::fabs(r.below)));
        SupercellSlot slot{};
        slot.collision = field;
        ASSERT_EQ(trnldrAttachGround(&slot), 1) << r.what;
        ASSERT_EQ(spawn(), 0) << r.what;
        OBJECT* c = flying().back();
        if (r.below < 0)
            EXPECT_LT(c->groundHeight, -1e6f) << r.what << ": nothing found";
        else
            EXPECT_NEAR(c->groundHeight + r.originZ, 30 - r.below, 1e-3) << r.what << ": the ground found under it";
        int t = 0;
        testing::internal::CaptureStderr();
        while (t < 4000 && c->frameCallback) {
            // After a fall of 5 m the case moves at nearly 10 m/s, so one frame of 150 ms covers
            // about 1.5 m. Landing within 0.1 m of the ground therefore needs the case to be set
            // onto it, not left where the frame ended.
            gmlpFrameTime += 150;
            t += 150;
            fpShellCasingUpdate(c);
        }
        const std::string log = testing::internal::GetCapturedStderr();
        std::smatch m;
        // The landing point is read from the log, because the case's own matrix has been reset by
        // the time the loop ends.
        ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(landed at \((-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+)\))")))
            << log;
        EXPECT_NEAR(std::stod(m[2]), 20.0, 0.01) << r.what << ": it flew along x only";
        EXPECT_GT(std::stod(m[1]), 10.0) << r.what;
        if (r.onGround) {
            EXPECT_NEAR(std::stod(m[3]), 30 - r.below, 0.1) << r.what << ": on the ground, not in it";
            EXPECT_LT(t, 2000) << r.what;
        } else {
            // In about three seconds the case falls some 45 m, to around -15, while the ground 100
            // m down lies at -70.
            if (r.below > 0)
                EXPECT_GT(std::stod(m[3]), 30 - r.below + 1) << r.what << ": still above it";
            EXPECT_GE(t, 3000) << r.what;
        }
        // The ground is detached while its tile and the physics world both still exist; only then
        // is the tile queued for release and the world destroyed.
        trnldrDetachGround(&slot);
        obpoolQueueRelease(field);
        physDestroyWorld();
    }
    worldSetOrigin(Vec3d{0, 0, 0});
}

TEST_F(Casings, ACaseMovesWithItsVelocityAndSpins)
{
    shellModel();
    ASSERT_EQ(fpFPSfxInit(), 1);
    ASSERT_EQ(spawn(), 0);
    OBJECT* c = flying().back();
    // Puts the ground out of reach, so the one update below can't end in a landing, which would
    // reset the matrix.
    c->groundHeight = -1e6f;
    EXPECT_NEAR(c->velocity[0], 2.0f, 0.01f) << "speed along the (fast-normalised) ejection direction";
    // The object's position is the reference (the soldier) in the render frame.
    EXPECT_FLOAT_EQ(c->position[0], 10);
    EXPECT_FLOAT_EQ(c->position[1], 20);
    // Height 30 shows as -30 because render z points down.
    EXPECT_FLOAT_EQ(c->position[2], -30);
    const float x0 = c->matrix[12];
    // Spin is left about z alone, so the angle read from the first matrix row changes by exactly
    // that spin. The 0.1 is an angle per update: taken per second, a frame of 100 ms would turn
    // the case by only 0.01.
    c->spin[0] = c->spin[1] = 0;
    c->spin[2] = 0.1f;
    const float a0 = std::atan2(c->matrix[1], c->matrix[0]);
    gmlpFrameTime += 100;
    fpShellCasingUpdate(c);
    EXPECT_NEAR(c->matrix[12] - x0, 0.1f * c->velocity[0], 1e-5) << "0.1 s at its speed";
    EXPECT_NEAR(c->velocity[2], 0.98f, 1e-4) << "0.1 s of gravity";
    EXPECT_NEAR(std::fabs(std::atan2(c->matrix[1], c->matrix[0]) - a0), 0.1f, 1e-4) << "one spin step per update";
}

TEST_F(Casings, AZeroOrNaNDirectionLeavesTheCaseUnrotated)
{
    shellModel();
    ASSERT_EQ(fpFPSfxInit(), 1);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The direction's squared length has to exceed 0.0001 for the case to be turned. A length of
    // 0.001 squares to 0.000001 and counts as zero; the unit vector along x passes.
    const struct {
        float along[3];
        bool rotated;
        const char* what;
    } rows[] = {
        {{0, 0, 0}, false, "zero"},
        {{nan, 0, 0}, false, "NaN"},
        {{inf, 0, 0}, false, "infinite"},
        {{0.001f, 0, 0}, false, "within 0.0001 of zero squared"},
        {{1, 0, 0}, true, "along x"},
    };
    for (const auto& r : rows) {
        ASSERT_EQ(spawn(true, r.along), 0) << r.what;
        OBJECT* c = flying().back();
        bool identity = true;
        // Elements 0 to 11 hold the three axes and must be exactly the identity for an unturned
        // case. Elements 12 to 14 are its place, which need only be finite: a bad direction must
        // not spoil the position either.
        for (int i = 0; i < 12; ++i)
            identity = identity && std::isfinite(c->matrix[i]) && c->matrix[i] == ((i % 5 == 0) ? 1.0f : 0.0f);
        EXPECT_EQ(!identity, r.rotated) << r.what;
        for (int i = 12; i < 15; ++i)
            EXPECT_TRUE(std::isfinite(c->matrix[i])) << r.what;
    }
}

TEST_F(Casings, EachSoundFunctionFillsItsSlotInTheSlotLayersOrder)
{
    OBJECT body{};
    const double at[3] = {1, 2, 3};
    // One signature for functions with different parameters: the lambdas fill in the rest, and
    // some ignore the position. The lists are compared whole, so a call that is added, missing or
    // moved fails the row. Distances are noted only when not zero, and in each row start comes
    // last, after the slot is filled.
    const struct {
        int (*play)(OBJECT* object, const double* at);
        Calls calls;
        const char* what;
    } rows[] = {
        {[](OBJECT* o, const double* p) { return fpPlaySoundPlain("a.wav", 6, 200, p, o); },
         {"alloc", "name a.wav", "priority 6", "kind 200", "pitch 1", "volume 1", "flags 0", "mode -102", "position",
          "object", "start"},
         "plain"},
        {[](OBJECT* o, const double*) { return fpPlaySoundFlagged("a.wav", 8, 201, nullptr, o); },
         {"alloc", "name a.wav", "priority 8", "kind 201", "pitch 1", "volume 1", "flags 1", "mode -102", "object",
          "start"},
         "flagged, no position"},
        {[](OBJECT* o, const double*) { return fpPlayAttachedSound("a.wav", o, 5, 40); },
         {"alloc", "name a.wav", "priority 1", "kind 202", "pitch 1", "volume 1", "flags 0", "min 5", "max 40",
          "mode -103", "object", "start"},
         "attached"},
        {[](OBJECT* o, const double*) {
             return fpPlayAttachedSoundWithCallback("a.wav", o, 0, 40, o, [](int, void*) {});
         },
         {"alloc", "name a.wav", "priority 1", "kind 203", "pitch 1", "volume 1", "flags 0", "max 40", "mode -103",
          "object", "data", "callback", "start"},
         "attached with a callback; a zero distance keeps the slot's"},
        {[](OBJECT* o, const double*) { return fpPlaySound("a.wav", 3, 200, -103, nullptr, o, 0, 2, 0); },
         {"alloc", "name a.wav", "priority 3", "kind 200", "pitch 1", "volume 1", "flags 0", "min 2", "mode -103",
          "object", "start"},
         "general"},
    };
    for (const auto& r : rows) {
        // Each row starts from an empty record, so its list holds its own calls alone and the
        // first handle is 1 again.
        slots() = Slots{};
        EXPECT_EQ(r.play(&body, at), 1) << r.what;
        EXPECT_EQ(slots().calls, r.calls) << r.what;
    }
}

TEST_F(Casings, SoundFunctionsAnswerMinusOneWithoutANameASlotOrAStart)
{
    OBJECT body{};
    testing::internal::CaptureStderr();
    // A null and an empty name are both turned down before a slot is asked for, so not even
    // "alloc" is noted.
    EXPECT_EQ(fpPlaySoundPlain(nullptr, 6, 200, nullptr, &body), -1);
    EXPECT_EQ(fpPlayAttachedSound("", &body, 0, 0), -1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("nullptr sound"), std::string::npos) << log;
    EXPECT_TRUE(slots().calls.empty()) << "nothing played";
    slots().full = true;
    EXPECT_EQ(fpPlaySoundFlagged("a.wav", 8, 200, nullptr, &body), -1) << "no free slot";
    // One failure at a time: with full still set, the next call would stop at the allocation and
    // never reach the refused start.
    slots().full = false;
    slots().refuse = true;
    slots().calls.clear();
    EXPECT_EQ(fpPlayAttachedSoundWithCallback("a.wav", &body, 1, 2, nullptr, [](int, void*) {}), -1)
        << "the start fails";
    // A slot that was allocated but didn't start must be released, or each failed sound would use
    // one up.
    EXPECT_EQ(slots().calls.back(), "free") << "the refused slot goes back";
}

TEST_F(Casings, SoldierSoundsComeFromTheTuningRecordAndAFailureIsMinusOne)
{
    OBJECT body{};
    fpTuningRecord& t = fpGetTuning();
    const char* names[4] = {"grunt0.wav", "grunt1.wav", "grunt2.wav", "grunt3.wav"};
    // Sound kind k takes its name from tuning entry 84 + k. The record keeps just the pointer, so
    // the text has to outlive it, as these literals do.
    for (int k = 0; k < 4; ++k)
        t.values[84 + k].text = names[k];
    const struct {
        // Kinds outside 0 to 3 fall back to entry 84: both 7 and -1 play the name of kind 0.
        int kind;
        const char* name;
    } rows[] = {{0, "grunt0.wav"}, {1, "grunt1.wav"}, {3, "grunt3.wav"}, {7, "grunt0.wav"}, {-1, "grunt0.wav"}};
    for (const auto& r : rows) {
        slots() = Slots{};
        EXPECT_EQ(fpPlaySoldierSound(&body, r.kind), 1) << r.kind;
        EXPECT_EQ(slots().calls, (Calls{"alloc", std::string("name ") + r.name, "priority 8", "kind 200", "pitch 1",
                                        "volume 1", "flags 0", "mode -102", "object", "start"}))
            << r.kind;
    }
    slots().full = true;
    EXPECT_EQ(fpPlaySoldierSound(&body, 1), -1) << "no slot: -1, not played";
    slots().full = false;
    slots().refuse = true;
    EXPECT_EQ(fpPlaySoldierSound(&body, 1), -1) << "refused start";
    slots().refuse = false;
    // Entry 85 is the name of kind 1. Both failure switches are off again here, so the -1 comes
    // from the missing name.
    t.values[85].text = nullptr;
    EXPECT_EQ(fpPlaySoldierSound(&body, 1), -1) << "no name";
}

} // namespace
