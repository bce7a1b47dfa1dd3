// Automatic guns on the weapons range: the type file, a gun made on a building and removed with
// it, the active set of 32, targets, bursts, aim error, lead and turn.
#include "../../../tests/fakes/weap_range.h"
#include "app/cam.h"
#include "app/rnmain.h"
#include "ml/autoguns.h"
#include "world/dof.h"
#include "world/obpool.h"
#include "world/trnobj.h"
#include "world/trnslot.h"

#include <cmath>
#include <functional>

using namespace weaprange;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// Group 1: tanks (class 2 of branch GV_), group 2: aircraft (AC_fighter). Type 5 of country 1:
// always fire 0; type 6 of country 1: always fire 1 and no rate limits.
const char* kGunFile =
    "# automatic guns\n"
    "GV_,tank\n" // before any group: nowhere
    "group 1\n"
    "GV_,tank\n"
    "group 2\n"
    "AC_,fighter\n"
    "autoguns\n"
    "5,1, flakmodel extra,Gun,flakbelt,2,0.5,4,0,0,5,1000,1,2,0,0,bang.wav,cycle.wav,30,45\n"
    "6,1,flakmodel,Gun,flakbelt,2,0.5,4,0,0,5,1000,1,2,0,1,,,-1,-1\n"
    "0,1,zero,Gun\n"
    "7,0,nocountry,Gun\n"
    "40,1,toobig,Gun\n"
    "7,9,badcountry,Gun\n"
    "8,2,short,Gun,belt8,3\n"
    "9,1,flakmodel,nosuchgun,flakbelt\n";

// The fixture owns its guns and links them into the global list by hand, so a test decides which
// guns exist and in what order. Vehicles come from the range and are made targets by their class
// and branch.
class Guns : public Range {
protected:
    void SetUp() override
    {
        Range::SetUp();
        // Both files must be on disk before trnReadAutoGunFile runs, and the class names must be
        // known by then, since the group keys name their classes by text: "tank" becomes class 2
        // and "fighter" class 3.
        write("vehicles/autogun.txt", kGunFile);
        write("vehicles/ammo/flakbelt", "bullet\napshot\n\nheshell\n");
        trnResetAutoGunsForTest();
        weapSetClassForTest(2, "tank");
        weapSetClassForTest(3, "fighter");
        ASSERT_EQ(trnReadAutoGunFile(), 1);
        trnSetAutoGunsRunForTest(true);
        rnmainOnline = 0;
        setClock(100000);
    }
    void TearDown() override
    {
        for (auto& g : guns_)
            if (g->loopSlot > 0)
                g->loopSlot = 0;
        // The global list lets go of the guns here, before guns_ frees them with the fixture.
        trnSetAutoGunListForTest(nullptr);
        trnResetAutoGunsForTest();
        rnmainOnline = 0;
        Range::TearDown();
    }

    // A gun of type 5 (country 1) standing at a world point, facing north, turning all round.
    AutoGun* gun(double x, double y, double z, int type = 5)
    {
        // Each gun has its own allocation, so its address holds while the vector grows. The list
        // links and the pointers the tests keep depend on that.
        guns_.push_back(std::make_unique<AutoGun>());
        AutoGun* g = guns_.back().get();
        *g = AutoGun{};
        g->type = trnAutoGunType(type);
        g->country = 1;
        g->pivot[0] = x, g->pivot[1] = y, g->pivot[2] = z;
        g->traverseLimit = float(kPi);
        g->traverseMin = float(-kPi);
        g->traverseMax = float(kPi);
        g->elevationMin = float(-10 * kDeg);
        g->elevationMax = float(80 * kDeg);
        g->slot.weapon = weapon("gun");
        g->slot.rounds[0] = 20;
        relink();
        return g;
    }
    // Rebuilds the links from the order of guns_. It must run after each change of that order,
    // because the list holds plain pointers to the neighbours.
    void relink()
    {
        for (size_t i = 0; i < guns_.size(); ++i) {
            guns_[i]->previous = i ? guns_[i - 1].get() : nullptr;
            guns_[i]->next = i + 1 < guns_.size() ? guns_[i + 1].get() : nullptr;
        }
        trnSetAutoGunListForTest(guns_.empty() ? nullptr : guns_.front().get());
    }
    // A vehicle of branch and class (tank: 2, 2; fighter: 1, 3) of country 4.
    Vehicle* target(double x, double y, double z, int kind = VEH_TYPE_GROUND, int branch = 2, int cls = 2)
    {
        Vehicle* v = withModel(newVehicle(x, y, z, 2.0f), kind);
        // The record takes the class before the branch, the reverse of this helper's parameters.
        // The write goes through a cast because the vehicle sees its type as const.
        const_cast<VehicleType*>(v->type)->WeaponSpec = WEAPON_SPEC{1, uint8_t(cls), uint8_t(branch), 4};
        v->country = 4;
        v->vehicleId = int32_t(vehicles_.size());
        link();
        return v;
    }
    // One update step: the clock moves on by the given milliseconds first, so the guns see that
    // much time gone by. Without an eye the world origin is used.
    static void frame(uint32_t advance, const double eye[3] = nullptr)
    {
        setClock(gmlpFrameTime + advance);
        const double zero[3] = {0, 0, 0};
        trnUpdateAutoGunsFrom(eye ? eye : zero);
    }
    // Returns what the call wrote to stderr. Output made before or after the call isn't in it, so
    // a test can tie a message to one action.
    static std::string captured(const std::function<void()>& fn)
    {
        ::testing::internal::CaptureStderr();
        fn();
        return ::testing::internal::GetCapturedStderr();
    }
    std::string chart() override { return "0 0.3\n5.005 0.3\n"; } // Cd 0.3 at every Mach number
    std::vector<std::unique_ptr<AutoGun>> guns_;
};

// A row's first number picks the type and its second the slot, so the row "5,1" is read back as
// slot 1 of type 5. The bad rows are checked by what they fail to leave behind.
TEST_F(Guns, TheFileGivesTypesAndGroupsByItsRules)
{
    int count = 0;
    const WEAPON_SPEC* g1 = trnAutoGunGroup(1, &count);
    ASSERT_EQ(count, 1) << "the key before any group line goes nowhere";
    EXPECT_EQ(g1[0].wClass, 2);
    EXPECT_EQ(g1[0].wCategory, 2);
    trnAutoGunGroup(0, &count);
    EXPECT_EQ(count, 0);
    for (int outside : {-1, 128}) {
        // Starting at 5 shows that the call itself writes the zero.
        count = 5;
        EXPECT_EQ(trnAutoGunGroup(outside, &count), nullptr);
        EXPECT_EQ(count, 0);
    }
    const AutoGunSlot& s = trnAutoGunType(5)->slots[1];
    EXPECT_STREQ(s.modelName, "flakmodel") << "cut at the first blank";
    EXPECT_STREQ(s.weaponName, "Gun");
    EXPECT_STREQ(s.beltName, "flakbelt");
    // The file gives angles in degrees and the table holds radians: 2 becomes about 0.0349.
    EXPECT_NEAR(s.maxError, 2 * kDeg, 1e-7);
    EXPECT_NEAR(s.minError, 0.5 * kDeg, 1e-7);
    EXPECT_FLOAT_EQ(s.convergenceTime, 4);
    EXPECT_NEAR(s.elevationTolerance, 5 * kDeg, 1e-7);
    EXPECT_FLOAT_EQ(s.range, 1000);
    EXPECT_FLOAT_EQ(s.range2, 1000);
    EXPECT_EQ(s.groups[0], 1);
    EXPECT_EQ(s.groups[1], 2);
    EXPECT_EQ(s.alwaysFire, 0);
    EXPECT_STREQ(s.fireSound, "bang.wav");
    EXPECT_STREQ(s.cycleSound, "cycle.wav");
    EXPECT_NEAR(s.elevationRate, 30 * kDeg, 1e-6);
    EXPECT_NEAR(s.traverseRate, 45 * kDeg, 1e-6);
    EXPECT_LT(trnAutoGunType(6)->slots[1].traverseRate, 0) << "negative: no limit";
    EXPECT_EQ(trnAutoGunType(0)->slots[1].modelName[0], 0) << "type 0 is ignored";
    EXPECT_EQ(trnAutoGunType(7)->slots[0].modelName[0], 0) << "country 0 is ignored";
    // All slots are looked at, since a country out of range could land in a neighbouring slot
    // instead of vanishing.
    for (int c = 0; c < AUTOGUN_COUNTRIES; ++c)
        EXPECT_EQ(trnAutoGunType(7)->slots[c].modelName[0], 0) << "country 9 makes no gun, slot " << c;
    EXPECT_EQ(trnAutoGunType(40), nullptr);
    // Type 8's row stops after the largest error of 3, so the range behind it keeps its zero.
    const AutoGunSlot& early = trnAutoGunType(8)->slots[2];
    EXPECT_STREQ(early.beltName, "belt8");
    EXPECT_NEAR(early.maxError, 3 * kDeg, 1e-7);
    EXPECT_EQ(early.range, 0) << "a row that ends early leaves the rest";
}

TEST_F(Guns, SeventeenthKeyAndMissingFile)
{
    std::string text = "group 3\n";
    for (int i = 1; i <= 17; ++i)
        text += "GV_,tank" + std::to_string(i) + "\n";
    // Class 4 belongs to tank17 alone, while tank1 to tank16 get 11 to 26. A 4 among the keys
    // would therefore mean that the 17th was stored.
    weapSetClassForTest(4, "tank17");
    for (int i = 1; i <= 16; ++i)
        weapSetClassForTest(10 + i, ("tank" + std::to_string(i)).c_str());
    write("vehicles/autogun.txt", text);
    ASSERT_EQ(trnReadAutoGunFile(), 1);
    int count = 0;
    const WEAPON_SPEC* keys = trnAutoGunGroup(3, &count);
    ASSERT_EQ(count, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_NE(keys[i].wClass, 4) << "the 17th key is ignored";
    // Two overlong lines, one to be skipped ahead of the guns and one inside a gun's row. The
    // model name must still fit its 64 characters with the closing zero.
    write("vehicles/autogun.txt", "group 1\n" + std::string(3000, 'x') + "\nautoguns\n5,1,long" + std::string(2000, 'm') +
                                      "\n");
    ASSERT_EQ(trnReadAutoGunFile(), 1) << "long lines are read in pieces, never past the buffer";
    EXPECT_LT(std::strlen(trnAutoGunType(5)->slots[1].modelName), 64u);
    std::filesystem::remove(root_ / "vehicles/autogun.txt");
    // Starts at 1 so that the 0 of a failed read can be told from a value left alone.
    int read = 1;
    const std::string log = captured([&] { read = trnReadAutoGunFile(); });
    EXPECT_EQ(read, 0);
    EXPECT_NE(log.find("Unable to read in autogun file"), std::string::npos) << log;
}

// Of 40 guns in a row only the 32 nearest the eye are updated; walking along the row moves the
// active set with it.
TEST_F(Guns, OnlyTheThirtyTwoNearestTheEyeRun)
{
    for (int i = 0; i < 40; ++i)
        gun(100.0 * i, 100.0 * i, 0);
    std::reverse(guns_.begin(), guns_.end()); // farthest first: the sort has work to do
    relink();
    const double west[3] = {-50, -50, 0};
    // Only the state after forty frames is checked, so the sort may spread its work over several
    // frames.
    for (int f = 0; f < 40; ++f)
        frame(10, west);
    int active = 0;
    for (auto& g : guns_) {
        active += g->active;
        // Seen from -50 the nearest 32 are numbers 0 to 31, at x = 0 to 3100. The gun at 3200 is
        // the first one left out.
        EXPECT_EQ(g->active != 0, g->pivot[0] < 3200) << g->pivot[0];
        EXPECT_EQ(g->lastUpdate == gmlpFrameTime, g->active != 0);
    }
    EXPECT_EQ(active, 32);
    AutoGun* first = nullptr;
    trnGetAutoGuns(&first);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pivot[0], 0) << "nearest first";
    const double east[3] = {4000, 4000, 0};
    // From the other end the nearest 32 are numbers 8 to 39, so the set now begins at x = 800.
    for (int f = 0; f < 40; ++f)
        frame(10, east);
    for (auto& g : guns_)
        EXPECT_EQ(g->active != 0, g->pivot[0] >= 800) << g->pivot[0];
    guns_[5]->disabled = 1; // a damaged building's gun pauses and a farther one takes its place
    trnDisableAutoGun(guns_[5].get(), 1);
    frame(10, east);
    // After the reversal this is the gun at x = 3400, well inside the eastern set. Distance can't
    // be what stopped it.
    EXPECT_EQ(guns_[5]->active, 0);
    EXPECT_EQ(trnDisableAutoGun(nullptr, 1), 0);
}

// Each vehicle that must be refused stands nearer than the tank, so a rule that failed would show
// in the list and not be hidden by distance.
TEST_F(Guns, TargetsByGroupSideAndState)
{
    AutoGun* g = gun(0, 0, 0);
    Vehicle* tank = target(0, 300, 0);
    Vehicle* fighter = target(0, 400, 100, VEH_TYPE_AIR, 1, 3);
    Vehicle* stranger = target(0, 100, 0, VEH_TYPE_GROUND, 2, 9); // in no group
    Vehicle* floater = target(0, 50, 0, VEH_TYPE_FLOATER);
    Vehicle* dead = target(0, 60, 0, VEH_TYPE_PERSON, 2, 2);
    dead->dead = true;
    // Burning ones are no targets: the hull fire, an engine fire, a fuel fire.
    Vehicle* hullFire = target(0, 70, 0);
    hullFire->vis.tankFireActive = 1;
    Vehicle* engineFire = target(0, 80, 0);
    // The flags set are not the first of their arrays (engine 2 here, tank 7 below), so a test of
    // the first element alone would miss them.
    engineFire->vis.engineFire[2] = 1;
    Vehicle* fuelFire = target(0, 90, 0);
    fuelFire->vis.fuelFire[7] = 1;
    frame(10);
    // Looks through all 16 places, because the position of a candidate depends on the others.
    auto listed = [&](const Vehicle* v) { return std::find(g->candidates, g->candidates + 16, v) != g->candidates + 16; };
    EXPECT_TRUE(listed(tank));
    EXPECT_TRUE(listed(fighter));
    EXPECT_FALSE(listed(stranger));
    EXPECT_FALSE(listed(floater));
    EXPECT_FALSE(listed(dead));
    EXPECT_FALSE(listed(hullFire));
    EXPECT_FALSE(listed(engineFire));
    EXPECT_FALSE(listed(fuelFire));
    // The tank is 300 m away and the fighter about 412 m.
    EXPECT_EQ(g->candidates[0], tank) << "nearer and of priority 0";
    EXPECT_EQ(g->target, tank);
    EXPECT_EQ(g->seen, 1);
    // Online, the gun's own side is no target; country 0 always is.
    rnmainOnline = 1;
    frame(11000);
    EXPECT_TRUE(listed(tank)) << "country 4 is of another side";
    // Country 2 is not the gun's own country 1, yet it stops being a target. The rule goes by side
    // and not by equal country numbers.
    tank->country = 2;
    fighter->country = 0;
    frame(11000);
    EXPECT_FALSE(listed(tank));
    EXPECT_TRUE(listed(fighter));
    EXPECT_EQ(g->target, fighter);
    // A vehicle going away leaves every gun in the same frame.
    AutoGun* other = gun(50, 0, 0);
    other->target = fighter;
    // The pointer is put into the fourth place of a second gun, so forgetting has to clear every
    // gun's whole list and not just the first entry.
    other->candidates[3] = fighter;
    trnAutoGunForgetVehicle(fighter);
    EXPECT_FALSE(listed(fighter));
    EXPECT_EQ(g->target, nullptr);
    EXPECT_EQ(other->target, nullptr);
    EXPECT_EQ(other->candidates[3], nullptr);
}

// A candidate that wanders out to 1.4 x range stays listed, unseen, and is never aimed at as seen.
TEST_F(Guns, ACandidateAtOnePointFourRangeIsKeptButNeverSeen)
{
    AutoGun* g = gun(0, 0, 0);
    Vehicle* tank = target(0, 900, 0);
    frame(10);
    ASSERT_EQ(g->candidates[0], tank);
    EXPECT_EQ(g->candidateSeen[0], 1);
    // The tests move a vehicle by writing its received position, then allow 11 s before they
    // expect the candidates to follow.
    tank->motion.received.position[1] = 1400;
    frame(11000);
    EXPECT_EQ(g->candidates[0], tank);
    EXPECT_EQ(g->candidateSeen[0], 0);
    EXPECT_EQ(g->target, tank) << "the last candidate tested";
    EXPECT_EQ(g->seen, 0);
    EXPECT_EQ(g->firePermitted, 0);
    tank->motion.received.position[1] = 1600;
    frame(11000);
    EXPECT_EQ(g->candidates[0], nullptr) << "beyond 1.5 x range it goes";
}

// A wall hides a tank but not an aircraft behind it; a narrow mount refuses what lies outside.
TEST_F(Guns, AircraftAreSeenThroughBuildingsAndLimitsHold)
{
    // The wall stands at 200 m, between the gun and both vehicles at 400 m.
    wall(0, 200, 5, 20);
    AutoGun* g = gun(0, 0, 5);
    Vehicle* tank = target(0, 400, 5);
    Vehicle* fighter = target(0, 400, 10, VEH_TYPE_AIR, 1, 3);
    frame(10);
    ASSERT_EQ(g->target, fighter);
    EXPECT_EQ(g->seen, 1);
    for (int i = 0; i < 16; ++i)
        if (g->candidates[i] == tank)
            FAIL() << "a tank behind the wall is not a candidate";
    // A mount of 179 degrees or less refuses a target behind it; above 179 it never does.
    trncdKill();
    // Starting the terrain objects afresh takes the wall away, so from here on only the mount can
    // refuse a target.
    trncdInit();
    // Straight behind a gun that faces north, 180 degrees off and so outside a limit of 90.
    fighter->motion.received.position[1] = -400;
    g->traverseLimit = float(90 * kDeg);
    g->traverseMin = float(-90 * kDeg);
    g->traverseMax = float(90 * kDeg);
    // At 5000 m the tank is far outside the range and can't be chosen in the fighter's place.
    tank->motion.received.position[1] = 5000;
    frame(11000);
    EXPECT_EQ(g->target, fighter) << "kept as a former candidate";
    EXPECT_EQ(g->seen, 0) << "but out of the mount's reach";
    EXPECT_EQ(g->firePermitted, 0);
    // The minimum and maximum traverse stay at 90 degrees either way, so the target is seen again
    // because of the limit alone.
    g->traverseLimit = float(179.5 * kDeg);
    frame(11000);
    EXPECT_EQ(g->target, fighter);
    EXPECT_EQ(g->seen, 1);
}

// Runs 30 s of model time in steps of 10 ms and takes each change of nextBurst as the start of a
// burst.
TEST_F(Guns, BurstsOfAnEighthToHalfASecondEveryOneToTwoSeconds)
{
    AutoGun* g = gun(0, 0, 0);
    target(0, 300, 0);
    int bursts = 0;
    for (int f = 0; f < 3000; ++f) {
        const uint32_t before = g->nextBurst;
        frame(10);
        if (g->nextBurst != before) {
            ++bursts;
            // The clock is unsigned, so the difference is read as signed: a burst that is already
            // over gives a negative number and not a huge one.
            const int32_t length = int32_t(g->burstEnd - gmlpFrameTime);
            const int32_t every = int32_t(g->nextBurst - gmlpFrameTime);
            EXPECT_GE(length, 125);
            EXPECT_LE(length, 500);
            EXPECT_GE(every, 1000);
            EXPECT_LE(every, 2000);
        }
        // Permission must match the burst on every frame, both while it runs and in the pause
        // after it.
        EXPECT_EQ(g->firePermitted != 0, int32_t(g->burstEnd - gmlpFrameTime) > 0) << f;
    }
    // At one burst every one to two seconds, 30 s hold 15 to 30, and one more may start on the
    // first frame. The lower bound of 10 leaves room.
    EXPECT_GE(bursts, 10);
    EXPECT_LE(bursts, 31);
    // Type 6 has "always fire" set, so permission must hold on each frame with no pauses.
    AutoGun* steady = gun(20, 0, 0, 6);
    for (int f = 0; f < 50; ++f) {
        frame(10);
        EXPECT_EQ(steady->firePermitted, 1) << "always fire";
    }
}

// The first offset lies above the sight line at the largest error; tracking a seen target
// brings the error down to the smallest.
TEST_F(Guns, TheFirstAimIsHighAndTheErrorConverges)
{
    AutoGun* g = gun(0, 0, 0);
    Vehicle* tank = target(0, 500, 0);
    g->target = tank;
    g->seen = 1;
    g->lastUpdate = gmlpFrameTime;
    double p[3] = {0, 500, 0};
    // The point is passed in as the true aim and comes back displaced by the current error.
    ASSERT_EQ(_CalculateActualAimPnt(g, p), 1);
    const AutoGunSlot& s = trnAutoGunType(5)->slots[1];
    EXPECT_FLOAT_EQ(g->errorAngle, s.maxError);
    // The displacement for 2 degrees at 500 m is 500 * sin(2), about 17.45 m.
    const double size = std::sqrt(p[0] * p[0] + (p[1] - 500) * (p[1] - 500) + p[2] * p[2]);
    EXPECT_NEAR(size, 500 * std::sin(s.maxError), 1e-3);
    EXPECT_GE(p[2], 0) << "above the sight line";
    EXPECT_NEAR(p[1], 500, 1e-3) << "across the line of sight";
    // Fifty steps of 100 ms make 5 s, longer than the convergence time of 4 s, so the error has
    // reached its floor of 0.5 degrees.
    for (int i = 0; i < 50; ++i) {
        // The last update is set before the clock moves, which gives each call exactly 100 ms to
        // work with. The other way round no time would pass and the error would stay.
        g->lastUpdate = gmlpFrameTime;
        setClock(gmlpFrameTime + 100);
        double q[3] = {0, 500, 0};
        ASSERT_EQ(_CalculateActualAimPnt(g, q), 1);
    }
    EXPECT_FLOAT_EQ(g->errorAngle, s.minError);
    // Unseen for one second, the error grows by a quarter of its span: 0.5 + (2 - 0.5) / 4 = 0.875
    // degrees.
    g->seen = 0;
    g->lastUpdate = gmlpFrameTime;
    setClock(gmlpFrameTime + 1000);
    double q[3] = {0, 500, 0};
    _CalculateActualAimPnt(g, q);
    EXPECT_NEAR(g->errorAngle, s.minError + (s.maxError - s.minError) / 4, 1e-6) << "unseen, it grows";
    // Without a target the call returns 0 and must leave the point untouched.
    g->target = nullptr;
    double r[3] = {1, 2, 3};
    EXPECT_EQ(_CalculateActualAimPnt(g, r), 0);
    EXPECT_EQ(r[0], 1);
    Vehicle* soldier = target(0, 50, 0, VEH_TYPE_PERSON);
    g->target = soldier;
    g->nextAimOffset = 0;
    int got = 1;
    const std::string log = captured([&] { got = _CalculateActualAimPnt(g, r); });
    EXPECT_EQ(got, 0) << "a soldier without its model";
    EXPECT_NE(log.find("Unable to find Animation Model"), std::string::npos) << log;
}

// Moving the gun adds error: 30 degrees off the target with a slew error of 10 adds three steps.
TEST_F(Guns, SlewingAddsError)
{
    AutoGun* g = gun(0, 0, 0);
    // This is a reference into the type table that all guns of type 5 share, so the slew error set
    // here is put back at the end.
    AutoGunSlot& s = trnAutoGunType(5)->slots[1];
    s.slewError = 10;
    g->target = target(300, 0, 0);
    g->seen = 1;
    g->traverse = float(90 * kDeg);
    g->elevation = float(30 * kDeg); // pointing east and 30 degrees up: 30 degrees off
    g->errorAngle = s.minError;
    g->lastUpdate = gmlpFrameTime;
    setClock(gmlpFrameTime + 1000);
    double p[3] = {300, 0, 0};
    ASSERT_EQ(_CalculateActualAimPnt(g, p), 1);
    // One second of tracking takes off 1.5 / 4 = 0.375 degrees, and 30 degrees at 10 a step add
    // three times that: 0.5 - 0.375 + 1.125 = 1.25 degrees.
    const double k = (s.maxError - s.minError) / s.convergenceTime;
    EXPECT_NEAR(g->errorAngle, s.minError - k + 3 * k, 1e-5);
    s.slewError = 0;
}

// The turn takes the short way round at its rate and settles on the target.
TEST_F(Guns, TheTurnTakesTheShortWayAndSettles)
{
    AutoGun* g = gun(0, 0, 0);
    Vehicle* tank = target(-10, -300, 0); // bearing about -178 degrees
    g->traverse = float(170 * kDeg);
    frame(10);
    ASSERT_EQ(g->target, tank);
    frame(100); // the first frame has no time to turn in
    const double rate = 45 * kDeg;
    double last = g->traverse;
    // One frame of 100 ms at 45 degrees a second turns at most 4.5 degrees, to 174.5. The angle
    // hasn't wrapped yet, so a plain comparison holds.
    EXPECT_GT(last, 170 * kDeg) << "through south, not back round the north";
    for (int f = 0; f < 100; ++f) {
        frame(100);
        double step = g->traverse - last;
        // Crossing south takes the angle from +180 to -180, which reads as a step of nearly a full
        // turn back. Adding a turn gives the true step.
        if (step < -kPi)
            step += 2 * kPi;
        EXPECT_LE(std::fabs(step), rate * 0.1 + 1e-5);
        last = g->traverse;
    }
    const double bearing = std::atan2(-10.0, -300.0);
    double off = g->traverse - bearing;
    // Folds the difference into half a turn either way, since the two angles may lie on different
    // sides of the wrap.
    off = std::remainder(off, 2 * kPi);
    EXPECT_LT(std::fabs(off), 3 * kDeg) << "settled within the aim error";
    EXPECT_GT(g->elevation, -10 * kDeg);
}

// Lead of a crossing target against a reference of the same drag steps written in Python
// (tests/peers/autogun_lead.py): round from the view point at 755 m/s, chart 0.5 0.2.
TEST_F(Guns, LeadFollowsTheDragSteps)
{
    AutoGun* g = gun(0, 0, 100);
    Vehicle* fighter = target(0, 600, 400, VEH_TYPE_AIR, 1, 3);
    fighter->velocity[0] = 120;
    g->target = fighter;
    const double aim[3] = {0, 600, 400};
    trnAutoGunLead(g, aim);
    // python3 tests/peers/autogun_lead.py; the gun keeps its lead in floats: 1e-6 of the size.
    const double want[3] = {126.00000000, -1.81706020, 3.63412041};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(g->leadOffset[i], want[i], 1e-6 * std::max(1.0, std::fabs(want[i]))) << i;
    EXPECT_EQ(g->lastLead, gmlpFrameTime);
    // The player's own aircraft: its own-control velocity counts, not the received one.
    VehOwnControl own;
    own.velocity[0] = 120;
    // With the received velocity at zero, the same lead can only come from the own-control record.
    fighter->velocity[0] = 0;
    fighter->ownControl = &own;
    vehSetPlayerVehicleStandIn(fighter);
    // The offset is cleared before each search so that no result of the last one can pass for a
    // new one or influence it.
    g->leadOffset[0] = g->leadOffset[1] = g->leadOffset[2] = 0;
    trnAutoGunLead(g, aim);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(g->leadOffset[i], want[i], 1e-6 * std::max(1.0, std::fabs(want[i]))) << i;
    // The record is a local of this test while the vehicle lasts until the teardown, so the
    // pointer must be taken back.
    fighter->ownControl = nullptr;
    fighter->velocity[0] = 120;
    vehSetPlayerVehicleStandIn(nullptr);
    // A target turning toward +y is led further that way than one flying straight.
    const float straight = g->leadOffset[2];
    // Over the flight time of 1.05 s, 30 m/s2 move the target by about 16.5 m, well above the
    // margin of 5.
    fighter->motion.received.acceleration[2] = 30; // pulling up
    g->leadOffset[0] = g->leadOffset[1] = g->leadOffset[2] = 0;
    trnAutoGunLead(g, aim);
    EXPECT_GT(g->leadOffset[2], straight + 5) << "the turn goes on";
    fighter->motion.received.acceleration[2] = 0;
    // A wall 100 m out: the path ends at the segment that meets it, and so does the search.
    wall(0, 100, 150, 5);
    g->leadOffset[0] = g->leadOffset[1] = g->leadOffset[2] = 0;
    trnAutoGunLead(g, aim);
    // The 18 m are 0.15 s of the target's motion, about what a round at 755 m/s needs for the 112
    // m of sloping path to the wall.
    const double walled[3] = {18.00000000, -0.02903923, 0.05807845};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(g->leadOffset[i], walled[i], 1e-6 * std::max(1.0, std::fabs(walled[i]))) << i;
}

// The gun looks from its view point: raised above a low wall it sees the tank behind it.
TEST_F(Guns, TheGunLooksFromItsViewPoint)
{
    wall(0, 100, 0, 2);
    AutoGun* g = gun(0, 0, 0);
    Vehicle* tank = target(0, 300, 0.5);
    frame(10);
    EXPECT_EQ(g->candidates[0], nullptr) << "seen from the pivot the wall hides it";
    g->viewOffset[1] = 50; // forward and up: over the wall
    // From 50 m forward and 2.5 m up, the line to the tank's position is still 2.1 m high where it
    // passes the wall.
    g->viewOffset[2] = 2.5f;
    frame(11000);
    EXPECT_EQ(g->candidates[0], tank);
    EXPECT_EQ(g->seen, 1);
}

// The frame step takes the eye from the camera.
TEST_F(Guns, TheFrameStepUsesTheCamera)
{
    for (int i = 0; i < 40; ++i)
        gun(100.0 * i, 0, 0);
    CamViewPoint view{};
    // The view point holds the offset that brings the eye to the origin, so it is the camera's
    // position with its sign turned.
    view.eyeOffset = Vec3f{-3900, 0, 0}; // the camera at x = 3900
    camSetViewPoint(view);
    for (int f = 0; f < 40; ++f) {
        setClock(gmlpFrameTime + 10);
        trnUpdateAutoGuns();
    }
    for (auto& g : guns_)
        EXPECT_EQ(g->active != 0, g->pivot[0] >= 800) << g->pivot[0];
    // The view point is global and would otherwise stay for the tests that follow.
    camSetViewPoint(CamViewPoint{});
}

// A gun made on a building with its placement point, and removed with the building.
class GunBuilding : public Guns {
protected:
    void SetUp() override
    {
        Guns::SetUp();
        slot_ = trnGetSlot(TRN_CENTER_SLOT);
        // What an earlier test loaded there comes back afterwards (its storage is the slot's own).
        saved_.resize(sizeof *slot_);
        // The slot is saved as raw bytes, pointers included, so putting it back restores what it
        // pointed to without copying any of it.
        std::memcpy(saved_.data(), static_cast<const void*>(slot_), sizeof *slot_);
        std::memset(static_cast<void*>(slot_), 0, sizeof *slot_);
        slot_->supercellX = 2;
        slot_->supercellY = -1;
        std::memset(record_, 0, sizeof record_);
        // These three values must match the key the tests give trncdAddTerrainObject: 7 | 3 << 16
        // | 4 << 24 stands for id 7, kind 3 and type 4.
        record_[0] = 7;  // strategic id
        record_[2] = 3;  // kind
        record_[3] = 4;  // type
        record_[20] = 5; // gun type
        // The slot now points into the fixture itself, so the teardown must restore it before the
        // fixture goes.
        slot_->stratBuildings = record_;
        slot_->stratCounts[SDM_BUILDINGS] = 1;
    }
    void TearDown() override
    {
        std::memcpy(static_cast<void*>(slot_), saved_.data(), sizeof *slot_);
        Guns::TearDown();
    }
    // Makes a visible node with unit matrices. A comment turns it into a moving part: the first
    // line of the text names its role and the second holds its numbers.
    OBJECT* node(const char* name, OBJECT* parent, const char* comment = nullptr)
    {
        OBJECT* o = obNewWorldObject();
        obSetName(o, name);
        o->flags = OBJECT_VISIBLE;
        o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1;
        o->localRotation[0] = o->localRotation[4] = o->localRotation[8] = 1;
        if (comment) {
            o->flags |= OBJECT_DOF;
            o->dof = new DOF_NODE{};
            // The fixture keeps the parameters alive, as the node holds only a plain pointer to
            // them.
            params_.push_back(std::make_unique<DOF_PARAMS>());
            DOF_PARAMS* p = params_.back().get();
            *p = {};
            // One point on the x axis and one in the xy plane, with the origin left at zero,
            // describe axes that aren't turned.
            p->xAxisPoint[0] = 1;
            p->xyPlanePoint[1] = 1;
            o->dof->params = p;
            obSetComment(o, comment);
        }
        if (parent)
            obtreeAppendChild(parent, o);
        return o;
    }
    // The bunker: heading 90 degrees (its y axis points east), the placement point 3 m up.
    OBJECT* bunker()
    {
        OBJECT* b = node("bunker", nullptr);
        OBJECT* p = node("mount", b, "ailocate\n60,70,-5");
        // The second row is the y axis, here (1, 0, 0), which gives the heading of 90 degrees. The
        // last row holds the place, with z = -3 for 3 m up because render z points down.
        const float m[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 40, 50, -3, 1};
        std::memcpy(p->matrix, m, sizeof m);
        return b;
    }
    // The parts form a chain: the turning part carries the lifting part, which carries the muzzle
    // and the sight. Traverse therefore moves all of them, and elevation moves the barrel and the
    // view together.
    void gunModel()
    {
        OBJECT* root = node("flakmodel", nullptr);
        OBJECT* t = node("turn", root, "aitraverse\n-1,0,1");
        OBJECT* e = node("lift", t, "aielevate\n-1,0,1");
        node("muzzle", e, "aifire\n0,0,1");
        OBJECT* v = node("sight", e, "aiview\n0,0,1");
        // Up is negative here, so the sight sits 1.5 m above the pivot, which the gun later shows
        // as a positive view offset.
        v->localTranslation[2] = -1.5f;
        ASSERT_NE(obpoolRegisterModel("terrain\\ag\\flakmodel", root), nullptr);
    }
    SupercellSlot* slot_ = nullptr;
    uint8_t record_[119];
    std::vector<unsigned char> saved_;
    std::vector<std::unique_ptr<DOF_PARAMS>> params_;
};

// Follows one gun through its whole life on a bunker: made, aimed, paused, removed, made again and
// lost with the building.
TEST_F(GunBuilding, IsMadeOnItsPlacementPointAndGoesWithTheBuilding)
{
    gunModel();
    OBJECT* b = bunker();
    trnObjectEntry* e = trncdAddTerrainObject(b, 2, -1, 7, 7 | 3 << 16 | 4 << 24);
    ASSERT_NE(e, nullptr);
    int type = 0;
    ASSERT_EQ(trnAutoGunTypeOfObject(&type, b), 1);
    EXPECT_EQ(type, 5);
    ASSERT_EQ(trnAddAutoGun(b), 1);
    ASSERT_EQ(trnAutoGunCount(), 1);
    AutoGun* g = e->autoGun;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->base, b);
    EXPECT_EQ(g->country, 1) << "offline without a strategic parent";
    EXPECT_EQ(g->pivot[0], 40);
    EXPECT_EQ(g->pivot[1], 50);
    EXPECT_EQ(g->pivot[2], 3);
    EXPECT_NEAR(g->viewOffset[2], 1.5, 1e-6);
    EXPECT_NEAR(g->traverseLimit, 60 * kDeg, 1e-6);
    EXPECT_NEAR(g->elevationMax, 70 * kDeg, 1e-6);
    EXPECT_NEAR(g->elevationMin, -5 * kDeg, 1e-6);
    EXPECT_NEAR(g->baseHeading, 90 * kDeg, 1e-6);
    // The limits are world headings: the mount's 90 degrees less and plus its 60 give 30 and 150.
    EXPECT_NEAR(g->traverseMin, 30 * kDeg, 1e-6);
    EXPECT_NEAR(g->traverseMax, 150 * kDeg, 1e-6);
    EXPECT_EQ(g->slot.weapon, weapon("gun")) << "found by its lower-case name";
    EXPECT_EQ(g->slot.rounds[0], 20) << "twice the clip";
    EXPECT_EQ(g->slot.fullLoad[0], 20);
    // The belt file's "heshell" comes after the empty line and isn't loaded.
    EXPECT_EQ(g->slot.beltLength[0], 2) << "the belt ends at its empty line";
    EXPECT_EQ(g->slot.belts[0][0], ammo("bullet"));
    EXPECT_EQ(g->slot.belts[0][1], ammo("apshot"));
    ASSERT_NE(g->model, nullptr);
    EXPECT_STREQ(g->model->name, "flakmodel1");
    EXPECT_NE(g->firePoint, nullptr);
    EXPECT_NE(g->viewPoint, nullptr);
    EXPECT_EQ(e->attached, g->model) << "a blast on the bunker reaches the gun";
    // Turned to a tank on a hill at heading 60 degrees: the barrel's axes follow.
    Vehicle* tank = target(40 + 300 * std::sin(60 * kDeg), 50 + 300 * std::cos(60 * kDeg), 3 + 300 * std::tan(10 * kDeg));
    g->elevationMin = float(-5 * kDeg);
    // Ten seconds are plenty: at 45 degrees a second the 30 degrees from the mount's heading take
    // under one.
    for (int f = 0; f < 200; ++f)
        frame(50);
    ASSERT_EQ(g->target, tank);
    // The tolerance of 3 degrees covers the aim error, which is 2 at most for this type.
    EXPECT_NEAR(g->traverse, 60 * kDeg, 3 * kDeg);
    EXPECT_NEAR(g->elevation, 10 * kDeg, 3 * kDeg);
    // Elements 4 to 6 are the barrel's forward axis. At a traverse of 60 and an elevation of 10
    // degrees they come to about 0.853, 0.492 and -0.174.
    const float* m = g->firePoint->matrix;
    EXPECT_NEAR(m[4], std::sin(g->traverse) * std::cos(g->elevation), 1e-4) << "forward x";
    EXPECT_NEAR(m[5], std::cos(g->traverse) * std::cos(g->elevation), 1e-4) << "forward y";
    EXPECT_NEAR(m[6], -std::sin(g->elevation), 1e-4) << "forward up (render z down)";
    // A row of length one and two rows at right angles show that the repeated turning has brought
    // in no scale or skew.
    EXPECT_NEAR(m[0] * m[0] + m[1] * m[1] + m[2] * m[2], 1, 1e-4) << "a rotation";
    EXPECT_NEAR(m[0] * m[4] + m[1] * m[5] + m[2] * m[6], 0, 1e-4);
    // The muzzle has no offset of its own, so it must stay on the pivot however the gun turns.
    EXPECT_NEAR(m[12], 40, 1e-3);
    EXPECT_NEAR(m[13], 50, 1e-3);
    EXPECT_LT(g->slot.rounds[0], 20) << "it fires";
    // Damaged it pauses, repaired it runs, destroyed it goes.
    trnSetObjectDamageState(e, 1);
    EXPECT_EQ(g->disabled, 1);
    trnSetObjectDamageState(e, 0);
    EXPECT_EQ(g->disabled, 0);
    // A second pointer to the same gun: the removal clears the one it is given and must also clear
    // the building's own.
    AutoGun* copy = e->autoGun;
    trnRemoveAutoGun(&copy); // through any reference, the building forgets it
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(e->autoGun, nullptr);
    EXPECT_EQ(e->attached, nullptr);
    EXPECT_EQ(trnAutoGunCount(), 0);
    ASSERT_EQ(trnAddAutoGun(b), 1);
    EXPECT_STREQ(e->autoGun->model->name, "flakmodel2") << "a running number";
    trnSetObjectDamageState(e, TRN_DESTROYED);
    EXPECT_EQ(e->autoGun, nullptr) << "destroyed, it goes";
    EXPECT_EQ(trnAutoGunCount(), 0);
    const std::string log = captured([] { trnCheckAutoGunsKilled(); });
    EXPECT_EQ(log.find("Autoguns remaining"), std::string::npos) << log;
}

// Takes the conditions away one at a time and checks each refusal, most of them by their message
// as well.
TEST_F(GunBuilding, WithoutPlacementTypeOrModelNoGunIsMade)
{
    OBJECT* bare = node("shed", nullptr);
    trncdAddTerrainObject(bare, 2, -1, 7, 7 | 3 << 16 | 4 << 24);
    int made = 1;
    std::string log = captured([&] { made = trnAddAutoGun(bare); });
    EXPECT_EQ(made, 0);
    EXPECT_NE(log.find("Unable to find placement point in base object shed"), std::string::npos) << log;
    OBJECT* b = bunker();
    trnObjectEntry* e = trncdAddTerrainObject(b, 2, -1, 7, 7 | 3 << 16 | 4 << 24);
    EXPECT_EQ(trnAddAutoGun(b), 0) << "no gun model in the pool";
    EXPECT_EQ(e->autoGun, nullptr);
    record_[20] = 0;
    // The model is in the pool from here on, so the refusals below come from the gun type or the
    // weapon and not from a missing model.
    gunModel();
    log = captured([&] { made = trnAddAutoGun(b); });
    EXPECT_EQ(made, 0);
    EXPECT_NE(log.find("Unable to determine autogun type from base object"), std::string::npos) << log;
    record_[20] = 40;
    EXPECT_EQ(trnAddAutoGun(b), 0) << "type 32 or more";
    // Type 9 names a weapon that doesn't exist, so this attempt gets past the type check and fails
    // at the weapon.
    record_[20] = 9;
    log = captured([&] { made = trnAddAutoGun(b); });
    EXPECT_EQ(made, 0);
    EXPECT_NE(log.find("Autogun weapon nosuchgun not found"), std::string::npos) << log;
    // None of the refused attempts may leave a half-made gun in the list.
    EXPECT_EQ(trnAutoGunCount(), 0);
    trnCheckAutoGunsKilled();
}

// The report is asked for while a gun still exists, which is the case it has to announce.
TEST_F(GunBuilding, GunsLeftAtTheEndAreReported)
{
    gunModel();
    OBJECT* b = bunker();
    trncdAddTerrainObject(b, 2, -1, 7, 7 | 3 << 16 | 4 << 24);
    ASSERT_EQ(trnAddAutoGun(b), 1);
    AutoGun* g = nullptr;
    trnGetAutoGuns(&g);
    ASSERT_NE(g, nullptr);
    const std::string log = captured([] { trnReportRemainingAutoGuns(); });
    const size_t at = log.find("Autoguns remaining after trnldrkill!!!!!");
    ASSERT_NE(at, std::string::npos) << log;
    // The search runs backwards from the message for the first line of stars and forwards for the
    // second, so one line can't count for both.
    EXPECT_NE(log.rfind("******************", at), std::string::npos) << "a line of stars before";
    EXPECT_NE(log.find("******************", at), std::string::npos) << "and after";
    trncdKill(); // the terrain's removal takes the gun with it
    EXPECT_EQ(trnAutoGunCount(), 0);
    // The terrain objects are set up again so that the teardown finds them as the other tests
    // leave them.
    trncdInit();
}

} // namespace

namespace {

// Out-of-range numbers are cut to 180, 90 and -90, and a bottom above the top comes down to it, as
// with 30 and 10. Missing or non-finite numbers give the defaults of 180, 90 and 0, though the
// non-finite row still counts as complete.
TEST(GunLimits, ThePlacementTextReadsWithinRange)
{
    struct Row {
        const char* text;
        int complete;
        float limit, top, bottom; // degrees
    } rows[] = {
        {"ailocate\n170,60,-5", 1, 170, 60, -5},
        {"ailocate\n200,95,-100", 1, 180, 90, -90},
        {"ailocate\n90,10,30", 1, 90, 10, 10},
        {"ailocate\n90", 0, 90, 90, 0},
        {"ailocate\nnan,inf,-inf", 1, 180, 90, 0},
        {"", 0, 180, 90, 0},
        {nullptr, 0, 180, 90, 0},
    };
    std::string long_name(300, 'x');
    long_name += "\n10,20,-1";
    for (const Row& r : rows) {
        // The outputs start at -1, which no row expects, so a value that was never written shows
        // up.
        float l = -1, t = -1, b = -1;
        EXPECT_EQ(trnReadAutoGunLimits(r.text, &l, &t, &b), r.complete) << (r.text ? r.text : "null");
        EXPECT_NEAR(l, r.limit * kDeg, 1e-6) << (r.text ? r.text : "null");
        EXPECT_NEAR(t, r.top * kDeg, 1e-6) << (r.text ? r.text : "null");
        EXPECT_NEAR(b, r.bottom * kDeg, 1e-6) << (r.text ? r.text : "null");
    }
    float l = 0, t = 0, b = 0;
    // The numbers stand behind 300 characters of name, and the return of 0 says that they weren't
    // all read.
    EXPECT_EQ(trnReadAutoGunLimits(long_name.c_str(), &l, &t, &b), 0) << "a long name is cut, never overflows";
}

} // namespace
