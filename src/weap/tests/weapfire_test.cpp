// The weapons file and firing: rate of fire, belts, stock, clips and reloads, recoil and
// dispersion, resupply and the soldiers' shown shots.
#include "../../../tests/fakes/weap_range.h"

#include "fps/fpsweapon.h"
#include "veh/vehspot.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

using namespace weaprange;
using ::testing::HasSubstr;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Every test builds its own slots and fires them through fire(), which leaves the return value,
// recoil and reported fire time of the latest call in result_, force_ and next_. They are
// overwritten by the next call, so a test has to read them before it fires again. GoogleTest makes
// a new fixture object per test, so changes to from_ or matrix_ need no undoing.
class Fire : public Range {
protected:
    void SetUp() override
    {
        // The base goes first because it loads the weapon and ammunition tables that slot() looks
        // names up in. The infantry layer's record is global and is reset here, or an ammoChoice
        // set by one test would steer ammunition selection in the next. matrix_ has no initial
        // value, so it must be filled before the first shot.
        Range::SetUp();
        fpsWeaponStandIn() = FpsWeaponStandIn{};
        axes(matrix_, kEast);
    }
    VehicleWeaponSlot slot(const char* weaponName, int rounds = -1, int capacity = 0)
    {
        // Value initialisation zeroes everything not set below: no belt, group 0 selected, no
        // pending group, no reserve, nextFireTime and lastBeltChange 0. Only group 0 gets stock;
        // rounds of -1 mean unlimited, while 0 means empty.
        VehicleWeaponSlot s{};
        s.weapon = weapon(weaponName);
        s.rounds[0] = int16_t(rounds);
        s.fullLoad[0] = uint16_t(capacity);
        return s;
    }
    // One call; the number of projectiles it launched.
    int fire(VehicleWeaponSlot& s, double frame, int remote = 0, uint32_t flags = weapAF_NO_GROUND)
    {
        // The result is a difference of live counts, so projectiles left over from earlier calls
        // do not disturb it.
        const int before = weapLiveCount();
        // The local array starts uninitialised and is copied out whatever happens, so weapFire has
        // to write the force even when nothing leaves the barrel; ZeroFrameTimeFiresNothing relies
        // on reading 0 there.
        double force[3];
        result_ = weapFire(force, &s, from_, nullptr, matrix_, frame, weapNow(), 1, remote, flags, nullptr, nullptr,
                           &next_, nullptr);
        std::memcpy(force_, force, sizeof force_);
        return weapLiveCount() - before;
    }
    static constexpr double kEast[3] = {1, 0, 0};
    double from_[3] = {0, 0, 100};
    float matrix_[16];
    double force_[3] = {};
    double next_ = 0;
    int result_ = 0;
};

TEST_F(Fire, WeaponsFileReadsItsKeys)
{
    weaponType* mg = weapon("mg");
    ASSERT_NE(mg, nullptr);
    EXPECT_EQ(mg->fireType, weapFT_AUTO);
    // Rates are given in rounds a minute and kept as seconds between rounds: 600 a minute is 60 /
    // 600 = 0.1 s, and the ghost rate of 300 a minute is 0.2 s.
    EXPECT_FLOAT_EQ(mg->cycleTime, 0.1f);
    EXPECT_FLOAT_EQ(mg->ghostCycleTime, 0.2f);
    EXPECT_EQ(mg->ammo[0], ammo("bullet"));
    EXPECT_EQ(mg->ghostAmmo, ammo("bullet"));
    weaponType* gun = weapon("gun");
    ASSERT_NE(gun, nullptr) << "the list line lower-cased";
    EXPECT_EQ(weapon("Gun"), nullptr) << "looked up exactly";
    EXPECT_EQ(gun->clipSize, 10);
    EXPECT_EQ(gun->clipType, 0) << "\"Belt\" is not \"belt\": unchanged";
    weaponType* placer = weapon("placer");
    ASSERT_NE(placer, nullptr);
    EXPECT_EQ(placer->isPlaced, 1);
    EXPECT_EQ(placer->maxPlaceSpeed, 2.0f);
    // Six types take the indexes 0 to 5 in list order; the index just below and the one just above
    // give null instead of reading outside the table.
    EXPECT_EQ(weaponTypeCount(), 6);
    EXPECT_EQ(weaponTypeAt(-1), nullptr);
    EXPECT_EQ(weaponTypeAt(6), nullptr);
    EXPECT_EQ(weaponTypeAt(5), weapon("ghostgun"));
    // These lookups return a status and hand the type back through the pointer: 1 for a null
    // output or a null name, 0 once the handle is stored.
    weaponType* out = nullptr;
    EXPECT_EQ(weapFindWeaponType(nullptr, "mg"), 1);
    EXPECT_EQ(weapFindWeaponType(&out, nullptr), 1);
    EXPECT_EQ(weapStoreHandle(&out, mg), 0);
    EXPECT_EQ(out, mg);
}

TEST_F(Fire, WeaponsFileFaults)
{
    weapFreeWeaponsFile();
    // The length limit is 31 characters: the 32 x's are refused and the 31 y's kept. With "ok" and
    // "nofile" that leaves three types. The 300 z's outrun the line buffer, so they count as two
    // refused names, which with the x line makes three log messages.
    write("vehicles/weapons.txt", "ok\n" + std::string(32, 'x') + "\n" + std::string(31, 'y') + "\nnofile\n" +
                                      std::string(300, 'z') + "\n");
    // One weapon file holds good keys, unknown keys and unknown ammunition names together. Each
    // bad line is only logged; the reader goes on and still returns 0, so the keys after a bad one
    // must take effect too.
    write("vehicles/weapons/ok", "# comment\nFireType = SingleShot\ncliptype = drum\nammotype3 = nosuch\n"
                                 "ghostammotype = nosuch\nbogus = 1\nmaxoversupply = 3\nnotused4 = 1\n"
                                 "muzzleflash = flash_a\nrateoffire = -5\nghostrof = inf\n");
    write("vehicles/weapons/" + std::string(31, 'y'), "mass = 12\n");
    testing::internal::CaptureStderr();
    ASSERT_EQ(weapReadWeaponsFile(), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("ammotype nosuch not found"));
    EXPECT_THAT(log, HasSubstr("ghostammotype nosuch not found"));
    EXPECT_THAT(log, HasSubstr("Unidentified var bogus in file vehicles\\weapons\\ok"));
    EXPECT_THAT(log, HasSubstr("Unidentified var maxoversupply in file"));
    EXPECT_THAT(log, HasSubstr("Unidentified var notused4 in file"));
    // The 300-character line is read in two pieces of 255 and 45: each is refused.
    EXPECT_EQ(weapLogCount("longer than 31 characters"), 3);
    EXPECT_EQ(weaponTypeCount(), 3) << "the long name is refused";
    weaponType* ok = weapon("ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->fireType, weapFT_SINGLESHOT);
    EXPECT_EQ(ok->clipType, 4);
    EXPECT_STREQ(ok->muzzleFlash, "flash_a");
    EXPECT_EQ(ok->cycleTime, 0.0f) << "a rate that is not positive gives no cycle";
    EXPECT_EQ(ok->ghostCycleTime, 0.0f);
    EXPECT_EQ(ok->MaxOverSupply, 0) << "the loadout reader's word";
    ASSERT_NE(weapon(std::string(31, 'y').c_str()), nullptr);
    EXPECT_EQ(weapon(std::string(31, 'y').c_str())->mass, 12.0f);
    ASSERT_NE(weapon("nofile"), nullptr) << "a listed weapon without its file keeps its name";
    EXPECT_EQ(weapon("nofile")->fireType, weapFT_NONE);

    // A list that cannot be opened is the one fault that gives a negative result. The table is
    // emptied first, so the count of 0 shows that nothing was added by the failed read. The
    // earlier stderr capture has already been collected, as GoogleTest allows one at a time.
    weapFreeWeaponsFile();
    std::filesystem::remove(root_ / "vehicles/weapons.txt");
    testing::internal::CaptureStderr();
    EXPECT_LT(weapReadWeaponsFile(), 0);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Can't find data/vehicles/weapons.txt file!"));
    EXPECT_EQ(weaponTypeCount(), 0);
}

TEST_F(Fire, SixHundredAMinuteGivesTwoOrThreeShotsInAQuarterSecond)
{
    VehicleWeaponSlot s = slot("mg");
    int total = 0;
    std::set<int> counts;
    for (int frame = 0; frame < 40; ++frame) {
        // The clock runs in milliseconds and the frame length in seconds; both must describe the
        // same step, here 250 ms and 0.25 s, or shots would fall outside the frame. At 0.1 s a
        // shot, a frame holds 2.5 of them, so calls give 2 or 3 and 40 frames give about 100.
        setClock(gmlpFrameTime + 250);
        const int n = fire(s, 0.25);
        EXPECT_TRUE(n == 2 || n == 3) << frame << ": " << n;
        counts.insert(n);
        total += n;
        // Each shot left at its own time inside the frame.
        std::vector<double> times;
        weapAmmo* a = weapFirstLiveAmmo();
        for (int i = 0; i < n; ++i, a = a->next)
            times.push_back(a->launchTime);
        for (double t : times) {
            EXPECT_GE(t, weapNow() - 0.25 - 1e-9);
            EXPECT_LE(t, weapNow());
        }
        // A set drops equal values, so equal sizes mean that no two shots of the frame share a
        // launch time.
        EXPECT_EQ(std::set<double>(times.begin(), times.end()).size(), times.size());
        // Clearing the range keeps the next frame's walk from the head of the list on that frame's
        // shots alone.
        weapKillAllAmmo();
    }
    // Both counts must turn up: a gun that lost the half shot left over at the end of each frame
    // would give 2 every time.
    EXPECT_EQ(counts, (std::set<int>{2, 3}));
    EXPECT_NEAR(total, 100, 3);
    EXPECT_EQ(s.rounds[0], -1) << "unlimited stock is never counted";
}

TEST_F(Fire, SingleShotsAndRatesWithoutACycle)
{
    VehicleWeaponSlot s = slot("cannon");
    setClock(gmlpFrameTime + 5000);
    EXPECT_EQ(fire(s, 5.0), 1) << "one per call however long the frame";
    EXPECT_EQ(result_, 1);
    VehicleWeaponSlot z = slot("single"); // rateoffire 0
    for (int i = 0; i < 3; ++i) {
        setClock(gmlpFrameTime + 1000);
        EXPECT_EQ(fire(z, 1.0), 1) << i;
    }
    // A shown shot of a weapon without "ghostrof": also one per call at most.
    VehicleWeaponSlot g = slot("single");
    for (int i = 0; i < 2; ++i) {
        setClock(gmlpFrameTime + 1000);
        // The count from fire() is ignored; the test looks at the return value, which must be 1
        // for a shown shot even with no ghost cycle to time it.
        fire(g, 1.0, 1);
        EXPECT_EQ(result_, 1) << i;
    }
    VehicleWeaponSlot none{};
    testing::internal::CaptureStderr();
    EXPECT_EQ(fire(none, 0.1), 0);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Attempted to fire a weapon without a weapontype"));
    EXPECT_EQ(result_, 0);
}

// The vehicle a shot leaves from keeps the game-clock time of it (the enemy icons of scenarios
// read it); a call that fires nothing changes nothing.
TEST_F(Fire, TheFiringVehicleRemembersWhenItLastFired)
{
    Vehicle* v = newVehicle(0, 0, 100, 5);
    EXPECT_EQ(vehLastFiredTime(v), 0u) << "never fired";
    EXPECT_EQ(vehLastFiredTime(nullptr), 0u);
    VehicleWeaponSlot s = slot("cannon");
    setClock(gmlpFrameTime + 5000);
    // Taken after the clock step, so it is the game time at which the shot below happens. The
    // second call, 50 ms later, falls inside the cannon's 6 s cycle, returns 0 and must leave this
    // time as it was.
    const uint32_t at = gmlpFrameTime;
    double force[3];
    ASSERT_EQ(weapFire(force, &s, from_, nullptr, matrix_, 1.0, weapNow(), 1, 0, weapAF_NO_GROUND, nullptr, nullptr,
                       &next_, v),
              1);
    EXPECT_EQ(vehLastFiredTime(v), at);
    setClock(gmlpFrameTime + 50); // the cannon is still cycling
    EXPECT_EQ(weapFire(force, &s, from_, nullptr, matrix_, 0.05, weapNow(), 1, 0, weapAF_NO_GROUND, nullptr,
                       nullptr, &next_, v),
              0);
    EXPECT_EQ(vehLastFiredTime(v), at);
    // The clock's first millisecond still reads as a shot.
    setClock(0);
    // The earlier shot left the next fire time ahead of a clock that now stands at 0. Moving it to
    // -10 makes the cannon due again.
    s.nextFireTime = -10;
    ASSERT_EQ(weapFire(force, &s, from_, nullptr, matrix_, 1.0, weapNow(), 1, 0, weapAF_NO_GROUND, nullptr, nullptr,
                       &next_, v),
              1);
    // A reading of 0 already means "never fired", so a shot at clock 0 has to be kept as some
    // other value. The test does not say which one.
    EXPECT_NE(vehLastFiredTime(v), 0u);
}

TEST_F(Fire, ZeroFrameTimeFiresNothing)
{
    VehicleWeaponSlot s = slot("cannon");
    // The slot is a second overdue, so only the empty frame can hold the shot back.
    s.nextFireTime = weapNow() - 1;
    EXPECT_EQ(fire(s, 0.0), 0) << "the next fire time moves to now";
    EXPECT_EQ(force_[0], 0.0);
    setClock(gmlpFrameTime + 1000);
    EXPECT_EQ(fire(s, 0.5), 1);
    // The cannon's 10 kg shell at about 900 m/s recoils with about 16973, and dividing by the 0.5
    // s frame gives about 33900, far beyond the bound. The sign is negative because the barrel
    // points along +x.
    EXPECT_LT(force_[0], -1000.0) << "recoil / frame time, against the barrel";
    // If the first call was at t, the slot was due at t. One second later the half-second frame
    // begins at t + 0.5, the overdue time is raised to that, and the caller is told t + 0.5.
    EXPECT_DOUBLE_EQ(next_, weapNow() - 0.5);
}

TEST_F(Fire, BeltsStepAndWrap)
{
    VehicleWeaponSlot s = slot("cannon");
    s.beltLength[0] = 3;
    s.belts[0][0] = ammo("bullet");
    s.belts[0][1] = ammo("apshot");
    s.belts[0][2] = ammo("heshell");
    // Starting on the last of three entries shows the wrap at once: entry 2 fires the heshell and
    // the index goes to 0, then entry 0 fires the bullet and it goes to 1.
    s.nextBeltEntry[0] = 2;
    setClock(gmlpFrameTime + 1000);
    ASSERT_EQ(fire(s, 0.5), 1);
    EXPECT_EQ(weapFirstLiveAmmo()->type, ammo("heshell"));
    EXPECT_EQ(s.nextBeltEntry[0], 0);
    setClock(gmlpFrameTime + 7000); // a cycle of 6 s
    ASSERT_EQ(fire(s, 0.5), 1);
    // The first shell has not been cleared away, so this reads the second one only because new
    // projectiles go to the head of the live list.
    EXPECT_EQ(weapFirstLiveAmmo()->type, ammo("bullet"));
    EXPECT_EQ(s.nextBeltEntry[0], 1);
    // Without a belt: ammunition type 0, or the infantry layer's choice.
    VehicleWeaponSlot c = slot("cannon");
    EXPECT_EQ(weapSelectAmmoType(&c, 0, nullptr, 0), ammo("apshot"));
    fpsWeaponStandIn().ammoChoice = 1;
    EXPECT_EQ(weapSelectAmmoType(&c, weapAF_INFANTRY, nullptr, 0), ammo("heshell"));
    // The ammunition array is counted from 0 while the file's keys are counted from 1, so index 7
    // is the key ammotype8, the last one. A choice of 9 lies outside the array and must give null.
    weapon("cannon")->ammo[7] = ammo("bullet");
    fpsWeaponStandIn().ammoChoice = 7;
    EXPECT_EQ(weapSelectAmmoType(&c, weapAF_INFANTRY, nullptr, 0), ammo("bullet")) << "ammotype8";
    fpsWeaponStandIn().ammoChoice = 9;
    EXPECT_EQ(weapSelectAmmoType(&c, weapAF_INFANTRY, nullptr, 0), nullptr);
    EXPECT_EQ(weapSelectAmmoType(&c, 0, nullptr, 1), nullptr) << "the cannon has no ghost ammunition";
    // ammoChoice is still 9, which gave null with the infantry flag; under this flag the slot
    // falls back to type 0.
    EXPECT_EQ(weapSelectAmmoType(&c, weapAF_MODEL_AMMO_CHOICE, nullptr, 0), ammo("apshot"));
}

TEST_F(Fire, StockOfMinusOneAndZero)
{
    VehicleWeaponSlot s = slot("cannon", 0, 10);
    setClock(gmlpFrameTime + 1000);
    EXPECT_EQ(fire(s, 0.5), 0);
    EXPECT_EQ(result_, 0);
    s.rounds[0] = 2;
    // The clock has not moved since the refused call. An empty stock must therefore not have
    // started the 6 s cycle, or this shot would not be due.
    EXPECT_EQ(fire(s, 0.5), 1);
    EXPECT_EQ(s.rounds[0], 1);
    // The selected group's stock counts.
    VehicleWeaponSlot g = slot("cannon", 0, 10);
    // currentBelt picks the group that is fired and counted. Group 0 is empty here, so a check
    // against the wrong group would block the shot.
    g.currentBelt = 1;
    g.rounds[1] = 3;
    EXPECT_EQ(fire(g, 0.5), 1);
    EXPECT_EQ(g.rounds[1], 2);
    EXPECT_EQ(g.rounds[0], 0);
}

TEST_F(Fire, ClipsReloadAfterEveryTenthShotButNotTheLast)
{
    VehicleWeaponSlot s = slot("gun", 50, 50);
    // pendingBelt is counted from 1 so that 0 can mean "no change": 2 asks for group 1.
    s.pendingBelt = 2; // group 1 once the next reload starts
    s.rounds[1] = 50;
    s.fullLoad[1] = 50;
    std::vector<int> reloadsAfter;
    int shots = 0;
    double lastReload = 0;
    // The 100 ms steps cover firing and reloading alike; the limit of 2000 only ends the loop if
    // the gun stops firing for good.
    for (int i = 0; i < 2000 && shots < 50 && s.currentBelt == 0; ++i) {
        setClock(gmlpFrameTime + 100);
        shots += fire(s, 0.1);
        weapKillAllAmmo();
        // A reload shows itself by a new lastBeltChange, noted together with the shots fired so
        // far.
        if (s.lastBeltChange != lastReload) {
            lastReload = s.lastBeltChange;
            reloadsAfter.push_back(shots);
            if (reloadsAfter.size() == 1) {
                EXPECT_EQ(s.currentBelt, 1) << "the pending group is taken at the reload";
                EXPECT_EQ(s.pendingBelt, 0);
                // Back to group 0 by hand, since the loop runs only while that group is selected
                // and the remaining 40 rounds are to come from it.
                s.currentBelt = 0;
            }
        }
    }
    // Fifty rounds in clips of ten: the reload after shot 50 is left out because the stock is then
    // 0 and there is nothing to load. The two checks at the end place the reload time above 1 s
    // and at no more than 2.5 s.
    EXPECT_EQ(reloadsAfter, (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(shots, 50);
    EXPECT_EQ(s.rounds[0], 0);
    EXPECT_TRUE(weapIsReloading(&s, s.lastBeltChange + 1.0));
    EXPECT_FALSE(weapIsReloading(&s, s.lastBeltChange + 2.5));
}

TEST_F(Fire, AReserveThatRefillsTheStockStartsNoReload)
{
    VehicleWeaponSlot s = slot("gun", 50, 50);
    s.reserve[0] = 100;
    int shots = 0;
    for (int i = 0; i < 40; ++i) {
        setClock(gmlpFrameTime + 100);
        shots += fire(s, 0.1);
        weapKillAllAmmo();
    }
    // Forty calls cover 4 s at 0.1 s each. Clip reloads of over a second after every ten shots
    // would keep the total well below 35. The stock stays at 50 because each round fired is made
    // up from the reserve, which alone goes down.
    EXPECT_GE(shots, 35);
    EXPECT_EQ(s.lastBeltChange, 0.0) << "never reloaded";
    EXPECT_EQ(s.rounds[0], 50);
    EXPECT_EQ(s.reserve[0], 100 - shots);
}

TEST_F(Fire, RemoteShotsUseTheGhostCycleWithoutDispersion)
{
    // A spread this wide makes any dispersion plain: shown shots must still fly straight along +x,
    // while the gun's own shots further down must stray sideways by more than 1 m/s at least once.
    weapon("mg")->dispersion = 30;
    VehicleWeaponSlot r = slot("mg", 100, 100);
    setClock(gmlpFrameTime + 1000);
    const int n = fire(r, 1.0, 1);
    EXPECT_GE(n, 4);
    EXPECT_LE(n, 6) << "300 a minute";
    // The ghost cycle of 0.2 s over the real cycle of 0.1 s is 2, so five shown shots take ten
    // rounds from the stock.
    EXPECT_EQ(r.rounds[0], 100 - 2 * n) << "each shown shot counts ghost cycle / cycle cartridges";
    for (weapAmmo* a = weapFirstLiveAmmo(); a; a = a->next) {
        EXPECT_TRUE(a->flags & weapAF_REMOTE);
        EXPECT_TRUE(a->flags & weapAF_SKIP_SHOOTER);
        EXPECT_NEAR(a->velocity[1], 0, 1e-3);
        EXPECT_NEAR(a->velocity[2], 0, 1e-3);
    }
    weapKillAllAmmo();
    VehicleWeaponSlot own = slot("mg");
    int off = 0;
    for (int i = 0; i < 10; ++i) {
        setClock(gmlpFrameTime + 100);
        fire(own, 0.1);
        for (weapAmmo* a = weapFirstLiveAmmo(); a; a = a->next)
            off += std::fabs(a->velocity[1]) > 1 || std::fabs(a->velocity[2]) > 1;
        weapKillAllAmmo();
    }
    EXPECT_GT(off, 0) << "own shots spread";
}

TEST_F(Fire, RecoilOfATenKilogramShellAtNineHundred)
{
    double recoil[3];
    weapAmmoType* t = ammo("apshot");
    ASSERT_EQ(t->weight, 10.0f);
    weapLaunchAmmo(recoil, t, from_, nullptr, matrix_, weapNow(), weapAF_NO_GROUND, nullptr, nullptr, nullptr, nullptr);
    weapAmmo* a = weapFirstLiveAmmo();
    ASSERT_NE(a, nullptr);
    // Dividing the recoil by the speed the shell really got takes the random speed change out,
    // which allows the tight tolerance. What remains is weight times 1.8859375, or 18.859375;
    // times 900 that is 16973.44.
    EXPECT_NEAR(-recoil[0] / a->velocity[0], 10 * 1.8859375, 1e-9);
    EXPECT_NEAR(-recoil[0], 16973.44, 16973.44 * 0.005) << "within the 0.5 % muzzle-speed jitter";
    EXPECT_NEAR(recoil[1], 0, 1e-6);
    // Below 0.1 m/s a small push is added to each axis.
    t->velocity = 0.05f;
    weapLaunchAmmo(recoil, t, from_, nullptr, matrix_, weapNow(), weapAF_NO_GROUND, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NEAR(recoil[1], 0.011, 1e-9);
    // t points into the shared ammunition table and is no copy, so the speed is put back.
    t->velocity = 900;
}

TEST_F(Fire, ResupplyFillsEachCountedGroup)
{
    // A group counts only if it has a capacity and a stock other than -1. Row 1 adds half of 20 to
    // group 0 and leaves the full, the unlimited and the zero-capacity group alone. Row 2 has
    // fraction 0 and adds one clip instead, which is one round for the cannon: 0, 15 and 3 become
    // 1, 16 and 4. Row 3 asks for twice the capacity and is held at 7. The result is the number of
    // groups that grew.
    struct Row {
        float fraction;
        int stock[4], capacity[4];
        int grown;
        int after[4];
    } rows[] = {
        {0.5f, {0, 10, -1, 5}, {20, 10, 30, 0}, 1, {10, 10, -1, 5}},
        {0.0f, {0, 15, 3, 0}, {20, 20, 4, 0}, 3, {1, 16, 4, 0}}, // cannon: no clip size gives 1
        {2.0f, {0, 0, 0, 0}, {7, 0, 0, 0}, 1, {7, 0, 0, 0}},
        {1.0f, {0, 0, 0, 0}, {1, 1, 0, 0}, 2, {1, 1, 0, 0}},
    };
    for (const Row& r : rows) {
        VehicleWeaponSlot s = slot("cannon");
        for (int g = 0; g < 4; ++g) {
            s.rounds[g] = int16_t(r.stock[g]);
            s.fullLoad[g] = uint16_t(r.capacity[g]);
        }
        EXPECT_EQ(weapResupply(&s, r.fraction, 0), r.grown) << r.fraction;
        for (int g = 0; g < 4; ++g)
            EXPECT_EQ(s.rounds[g], r.after[g]) << r.fraction << " group " << g;
    }
    VehicleWeaponSlot g = slot("gun");
    g.fullLoad[0] = 50;
    g.rounds[0] = 45;
    EXPECT_EQ(weapResupply(&g, 0, 0), 1);
    EXPECT_EQ(g.rounds[0], 50) << "a clip of 10, no more than the capacity";
    EXPECT_EQ(weapResupply(nullptr, 1, 0), 0);
}

TEST_F(Fire, PlacedChargesNeedASurfaceWithinReach)
{
    wall(1.5, 0, 100, 0.5); // its face at x = 1
    VehicleWeaponSlot s = slot("placer", 3, 3);
    setClock(gmlpFrameTime + 5000);
    ASSERT_EQ(fire(s, 1.0), 1);
    weapAmmo* a = weapFirstLiveAmmo();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->flags & weapAF_ATTACHED);
    EXPECT_NEAR(a->position[0], 1.0, 1e-4);
    EXPECT_EQ(s.rounds[0], 2);
    // Nothing within reach: no charge, no cartridge.
    from_[1] = 50;
    // Another 5 s step, so the cycle cannot be what stops this shot: at y = 50 the wall is out of
    // the way.
    setClock(gmlpFrameTime + 5000);
    EXPECT_EQ(fire(s, 1.0), 0);
    EXPECT_EQ(s.rounds[0], 2);

    // The preview follows the aim and is dropped when the weapon is not placed.
    from_[1] = 0;
    weapPreviewPlacedCharge(&s, nullptr, matrix_, from_, 0, 0);
    ASSERT_NE(weapGetPlacementPreview(), nullptr);
    EXPECT_EQ(weapGetPlacementValid(), 1);
    weapAmmo* preview = weapGetPlacementPreview();
    weapPreviewPlacedCharge(&s, nullptr, matrix_, from_, 0, 0);
    EXPECT_EQ(weapGetPlacementPreview(), preview) << "moved, not made again";
    VehicleWeaponSlot mg = slot("mg");
    weapPreviewPlacedCharge(&mg, nullptr, matrix_, from_, 0, 0);
    EXPECT_EQ(weapGetPlacementPreview(), nullptr);
    // Previewing a weapon that is not placed marks the old preview dead, and the pointer taken
    // earlier still reads that mark.
    EXPECT_TRUE(preview->state & weapAS_DEAD);
}

TEST_F(Fire, RoundsLeaveAlongTheFiringMatrixWithinTheWeaponsSpread)
{
    // The firing matrix's forward axis pitched level, 10 down and 25 up: each round within the
    // spread's cone (dispersion 0.5, x 1.6 degrees) about it, and the rounds spread about it.
    const double spread = 0.5 * 1.6;
    for (double pitch : {0.0, -10.0, 25.0}) {
        const double p = pitch * kPi / 180;
        const double dir[3] = {std::cos(p), 0, std::sin(p)};
        axes(matrix_, dir);
        VehicleWeaponSlot s = slot("mg");
        double worst = 0, sum = 0;
        int n = 0;
        std::set<double> angles;
        for (int frame = 0; frame < 40; ++frame) {
            setClock(gmlpFrameTime + 250);
            const int shots = fire(s, 0.25);
            weapAmmo* a = weapFirstLiveAmmo();
            for (int i = 0; i < shots; ++i, a = a->next) {
                const double l = std::sqrt(a->velocity[0] * a->velocity[0] + a->velocity[1] * a->velocity[1] +
                                           a->velocity[2] * a->velocity[2]);
                const double c = (a->velocity[0] * dir[0] + a->velocity[1] * dir[1] + a->velocity[2] * dir[2]) / l;
                // Rounding can lift the cosine slightly above 1, where acos gives NaN, so it is
                // capped.
                const double off = std::acos(std::min(1.0, c)) * 180 / kPi;
                worst = std::max(worst, off);
                angles.insert(off);
                sum += std::asin(a->velocity[2] / l) * 180 / kPi;
                ++n;
            }
            weapKillAllAmmo();
        }
        // Forty frames at 2.5 shots give about 100 rounds per pitch; fewer than 51 would make the
        // mean and the number of different angles below mean little.
        ASSERT_GT(n, 50) << pitch;
        EXPECT_LE(worst, spread + 1e-3) << pitch;
        EXPECT_GT(angles.size(), 10u) << pitch << ": the rounds spread";
        EXPECT_NEAR(sum / n, pitch, 0.3) << pitch << ": about the forward axis";
    }
}

TEST_F(Fire, TheSpreadIsTheProductOfTwoUniformDrawsTurnedByAUniformRoll)
{
    // The angle off the axis over the cone's half-angle is u1 x u2, whose distribution is
    // F(x) = x (1 - ln x); the roll about the axis is uniform over the turn. Both against the
    // empirical distribution of many rounds (Kolmogorov-Smirnov, a bound no fair stream misses).
    const double spread = 0.5 * 1.6 * kPi / 180;
    axes(matrix_, kEast);
    VehicleWeaponSlot s = slot("mg");
    std::vector<double> off, roll;
    // About 2.5 rounds a frame reach 1500 samples near the end of the 600 frames; the assertion
    // after the loop asks for more than 400.
    for (int frame = 0; frame < 600 && off.size() < 1500; ++frame) {
        setClock(gmlpFrameTime + 250);
        const int shots = fire(s, 0.25);
        weapAmmo* a = weapFirstLiveAmmo();
        for (int i = 0; i < shots; ++i, a = a->next) {
            const double* v = a->velocity;
            const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            // Scaled by the half-angle, so that 0 is on the axis and 1 on the edge of the cone.
            // Since the barrel points along x, the other two velocity components give the roll.
            off.push_back(std::acos(std::min(1.0, v[0] / l)) / spread);
            roll.push_back(std::atan2(v[2], v[1]));
        }
        weapKillAllAmmo();
    }
    ASSERT_GT(off.size(), 400u);
    // The largest gap between the sorted samples and the expected distribution. The empirical
    // curve jumps at each sample, so the gap is measured just below the step, i / n, and just
    // above it, (i + 1) / n. The vector comes by value because it is sorted.
    auto ks = [](std::vector<double> x, double (*cdf)(double)) {
        std::sort(x.begin(), x.end());
        double d = 0;
        const double n = double(x.size());
        for (size_t i = 0; i < x.size(); ++i) {
            const double f = cdf(x[i]);
            d = std::max({d, std::fabs(f - double(i) / n), std::fabs(f - double(i + 1) / n)});
        }
        return d;
    };
    const double bound = 1.95 / std::sqrt(double(off.size())); // 99.9 %
    // The logarithm has no finite value at 0, so the ends of the range are handled before the
    // formula.
    EXPECT_LT(ks(off, [](double x) { return x <= 0 ? 0.0 : x >= 1 ? 1.0 : x * (1 - std::log(x)); }), bound);
    EXPECT_LT(ks(roll, [](double r) { return std::clamp((r + kPi) / (2 * kPi), 0.0, 1.0); }), bound);
    // Not a single uniform draw: that would put half the rounds beyond half the cone.
    const double beyondHalf = double(std::count_if(off.begin(), off.end(), [](double x) { return x > 0.5; }));
    // F(0.5) = 0.5 x (1 + ln 2) = 0.847, so about 15 % of the rounds land beyond half the cone.
    EXPECT_NEAR(beyondHalf / double(off.size()), 1 - 0.5 * (1 + std::log(2.0)), 0.05);
}

TEST_F(Fire, SoldiersShownShotsGoThroughTheirRowsGroup)
{
    // Row 1's group is group 1 (slot 4), the group the soldier's own first-person side fires.
    Vehicle v;
    v.weaponSlots[4] = slot("mg");
    v.weaponSlots[1] = slot("cannon"); // position 1 of group 0: no row's
    EXPECT_EQ(weapRowSlot(&v, &v.weaponRows[1]), &v.weaponSlots[4]);
    float m[16];
    axes(m, kEast);
    // Starts at neither 0 nor 1, so the checks show that weapFire wrote its answer here as well as
    // returning it.
    int result = -1;
    weapLastShownShot() = WeapShownShot{};
    setClock(gmlpFrameTime + 1000);
    EXPECT_EQ(weapFire(&result, &v.weaponRows[1], from_, nullptr, m, 0.3f, float(weapNow()), 0, 1, weapAF_NO_GROUND,
                       nullptr, nullptr, nullptr, &v),
              1);
    EXPECT_EQ(result, 1);
    EXPECT_GE(weapLiveCount(), 1);
    EXPECT_TRUE(weapFirstLiveAmmo()->flags & weapAF_REMOTE);
    EXPECT_EQ(weapFirstLiveAmmo()->type, ammo("bullet")) << "the row's machine gun, not the cannon";
    EXPECT_EQ(weapLastShownShot().calls, 1);
    EXPECT_EQ(weapLastShownShot().slot, &v.weaponRows[1]);
    // Another soldier's row, a row without a weapon type, or a pointer inside a row: no shot.
    Vehicle other;
    const int live = weapLiveCount();
    setClock(gmlpFrameTime + 1000);
    // The row belongs to another vehicle than the one passed, so it is refused although it is a
    // valid row of its own table. Row 2, tried next, is the right vehicle's but its slot has no
    // weapon.
    EXPECT_EQ(weapFire(&result, &other.weaponRows[1], from_, nullptr, m, 0.3f, float(weapNow()), 0, 1, 0, nullptr,
                       nullptr, nullptr, &v),
              0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(weapFire(&result, &v.weaponRows[2], from_, nullptr, m, 0.3f, 1.0f, 0, 1, 0, nullptr, nullptr, nullptr, &v),
              0);
    // The lookup accepts only the exact start of a row. Row r leads to slot 4r, so row 1 is slot 4
    // and row 9 is slot 36; the address one byte in and the one past the end both give null, and
    // neither is dereferenced.
    EXPECT_EQ(weapRowSlot(&v, reinterpret_cast<const char*>(&v.weaponRows[1]) + 1), nullptr);
    EXPECT_EQ(weapRowSlot(nullptr, &v.weaponRows[1]), nullptr);
    EXPECT_EQ(weapRowSlot(&v, &v.weaponRows[9]), &v.weaponSlots[36]) << "the last row";
    EXPECT_EQ(weapRowSlot(&v, std::end(v.weaponRows)), nullptr) << "just past the table";
    EXPECT_EQ(weapLiveCount(), live);
    weapLastShownShot() = WeapShownShot{};
}

} // namespace
