// Third-person troopers: the packed key, the state selection on a generated 39-bone trooper with a
// blend table of every weight layout, models and events, footsteps on real sound slots (dummy
// driver), fire sounds, body turning, and a trooper drawn and read back under Xvfb.
#include "char_fixture.h"
#include "../../../tests/support/test_name.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "app/rnmain.h"
#include "app/ddp.h"
#include "app/pi.h"
#include "character/tsl_local.h"
#include "character/fpadjust.h"
#include "character/fptpsdata.h"
#include "character/fpvisloadout.h"
#include "character/tslanim.h"
#include "character/tslweapon.h"
#include "character/tslanim_local.h"
#include "character/tsltimed.h"
#include "core/appdirs.h"
#include "core/mat.h"
#include "core/mathutil.h"
#include "core/pref.h"
#include "core/world.h"
#include "world/obpool.h"
#include "fps/fps.h"
#include "fps/fpsstate.h"
#include "fps/fpsunit.h"
#include "hud/pers.h"
#include "ml/vehupdate.h"
#include "net/netjournal.h"
#include "phys/fptpsragdoll.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "platform/plat_audio.h"
#include "render/frustum.h"
#include "render/shadow.h"
#include "render/scn.h"
#include "sound/snds.h"
#include "sound/snds_session.h"
#include "sound/sndslot.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "veh/fmammo.h"
#include "weap/weapammo.h"
#include "world/ob.h"
#include "world/trncd.h"

#include <GL/glew.h>
#include <ode/ode.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>

using namespace chartest;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The arguments come in the order the tests vary them, not in the order of the record: the ones
// after the row default to 0, and idle and two further one-bit fields are fixed at 0. A test that
// needs those bits has to fill the record itself. The result is the packed 32-bit key that
// tslAnimSetTrooperWeapon takes.
uint32_t key(int fire, int point, int move, int pose, int row, int spawn = 0, int dead = 0, int falling = 0,
             int parachute = 0, int walk = 0, int weaponAlt = 0, int paraBody = 0)
{
    tslAnimTrooperBits b;
    tslAnimMakeTrooperBits(&b, fire, 0, walk, paraBody, parachute, falling, weaponAlt, dead, 0, 0, point, move, pose,
                           row, spawn);
    return tslAnimGetTrooperBits(&b);
}

TEST(TrooperKey, PacksTheFieldsInTheirBits)
{
    // Ten one-bit fields, then point in 3 bits, move in 4, pose in 3 and row in 4 make 24. The
    // spawn-protection bit sits above them at bit 24 and is not part of this total, so a key can
    // still reach 25 bits.
    EXPECT_EQ(tslAnimKeyWidthTotal(), 24);
    uint32_t k = key(1, TPS_POINTTYPE_AIM, TPS_MOVETYPE_FORWARD, TPS_POSETYPE_PRONE, 1, 1);
    // The value read from the top: 0x1000000 is spawn protection at bit 24, 0x100000 is row 1 at
    // bit 20, 0x40000 is pose 2 at bit 17, 0x6000 is move 3 at bit 13, 0x800 is point 2 at bit 10,
    // and 1 is fire. The same number stands on both lines, once in decimal and once in hex.
    EXPECT_EQ(k, 18114561u);
    EXPECT_EQ(k, 0x1146801u);
    tslAnimTrooperBits b{};
    tslAnimSetTrooperBits(&b, k);
    EXPECT_EQ(b.fire, 1);
    EXPECT_EQ(b.point, TPS_POINTTYPE_AIM);
    EXPECT_EQ(b.move, TPS_MOVETYPE_FORWARD);
    EXPECT_EQ(b.pose, TPS_POSETYPE_PRONE);
    EXPECT_EQ(b.row, 1);
    EXPECT_EQ(b.spawnProtected, 1);
    // Seven flags summed to 0 means that each of them is 0, provided none is negative; a value
    // that leaked out of a neighbouring field would show here.
    EXPECT_EQ(b.idle + b.walk + b.paraBody + b.parachute + b.falling + b.weaponAlt + b.dead, 0);
    // One bit each, least significant first.
    struct Row {
        int field;
        uint32_t bit;
    } rows[] = {{0, 1u << 0}, {1, 1u << 1}, {2, 1u << 2}, {3, 1u << 3}, {4, 1u << 4},
                {5, 1u << 5}, {6, 1u << 6}, {7, 1u << 7}, {8, 1u << 8}, {9, 1u << 9}, {14, 1u << 24}};
    // The index is the position of the argument in tslAnimMakeTrooperBits, so field 14 is spawn
    // protection. It jumps to bit 24 because fields 10 to 13, which are wider than one bit, take
    // bits 10 to 23 between them.
    for (const Row& r : rows) {
        int32_t v[15] = {};
        v[r.field] = 1;
        tslAnimTrooperBits one;
        tslAnimMakeTrooperBits(&one, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12],
                               v[13], v[14]);
        EXPECT_EQ(tslAnimGetTrooperBits(&one), r.bit) << "field " << r.field;
    }
}

TEST(TrooperKey, InWidthRecordsRoundTripAndWideValuesStayInTheirField)
{
    // A fixed seed gives the same 500 records on every run, so the index printed with a failure
    // always names the same record. The value is taken from bits 16 and up, as the low bits of
    // such a generator repeat with a short period.
    uint32_t seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(n));
    };
    for (int i = 0; i < 500; ++i) {
        tslAnimTrooperBits a;
        // Each limit is the full range of its field: 2 for one bit, 8 for three bits, 16 for four.
        // Poses and rows that the game does not use are therefore packed too; the key itself does
        // no range check, that is left to the code that applies it.
        tslAnimMakeTrooperBits(&a, next(2), next(2), next(2), next(2), next(2), next(2), next(2), next(2), next(2),
                               next(2), next(8), next(16), next(8), next(16), next(2));
        tslAnimTrooperBits b;
        uint32_t k = tslAnimGetTrooperBits(&a);
        EXPECT_LT(k, 1u << 25);
        tslAnimSetTrooperBits(&b, k);
        // The comparison is bytewise and both records start uninitialised, so it holds only if
        // making and unpacking each write the whole record. A new field that one of the two leaves
        // out shows up here.
        EXPECT_EQ(memcmp(&a, &b, sizeof a), 0) << i;
    }
    // A point of 9 cannot be carried: it is cut to 3 bits and leaves the movement alone.
    tslAnimTrooperBits wide;
    tslAnimMakeTrooperBits(&wide, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 3, 0, 0, 0);
    tslAnimTrooperBits back;
    tslAnimSetTrooperBits(&back, tslAnimGetTrooperBits(&wide));
    // 9 is 1001 in binary; the low three bits give 1. The fourth bit would land on the lowest bit
    // of the movement if it were not masked off, and the movement of 3 has that bit set already,
    // so the second check covers the bits above it.
    EXPECT_EQ(back.point, 1);
    EXPECT_EQ(back.move, 3);
}

TEST(TrooperTurn, ApproachTakesTheShortWayAndIgnoresNonFiniteValues)
{
    struct Row {
        double target, current, rate, seconds, out;
    } rows[] = {
        {-170, 170, 100, 0.1, 180},   // 20 degrees the short way: one 10-degree step to 180
        {-170, 170, 100, 1.0, -170},  // reached
        {90, 0, 500, 0.1, 50},
        {90, 0, -1, 0.0, 90},          // a negative rate jumps
        {10, 0, 500, 1.0, 10},
        {-30, 0, 100, 0.1, -10},
        {190, 0, 1000, 1.0, -170},     // the target is wrapped first
        {std::nan(""), 30, 100, 0.1, 20},
        {45, double(INFINITY), 1000, 1.0, 45},
    };
    // The step is rate times seconds and never passes the target: 90 from 0 at 500 for 0.1 s moves
    // 50, while 10 from 0 at 500 for 1 s stops at 10. A NaN target counts as 0, so 30 moves by 10
    // towards it and gives 20; an infinite current angle counts as 0 as well and then reaches 45.
    for (const Row& r : rows) {
        double c = r.current;
        tslAnimApproachAngle(r.target, &c, r.rate, r.seconds);
        EXPECT_NEAR(c, r.out, 1e-9) << r.target << " from " << r.current;
    }
}

TEST(TrooperTurn, TorsoStatesHaveHysteresis)
{
    // One trooper serves every row, so the strafe side left by the row before is still in it. The
    // rows that expect 0 therefore also prove that a step clears the side when the angle calls for
    // no strafing.
    auto t = std::make_unique<tslAnimTrooper>();
    struct Row {
        int from;
        double r;
        int to, strafe;
    } rows[] = {
        {0, 100, 5, 0}, {5, 90, 2, 13}, {0, 90, 1, 13}, {1, 90, 1, 13}, {0, -90, 3, 12}, {1, -85, 4, 0},
        {2, -85, 3, 0}, {3, -90, 3, 12}, {3, 85, 2, 0}, {4, 85, 1, 0}, {4, -86, 4, 12}, {5, -90, 4, 12},
        {5, 30, 0, 0}, {2, 0, 0, 0}, {0, -96, 5, 0}, {3, -80, 0, 0},
    };
    // The same angle gives different states by where the torso comes from: 90 leads from 0 to 1
    // but from 5 to 2, and -90 leads from 0 to 3 but from 5 to 4. The strafe side does not depend
    // on that: 13 beyond +85, 12 beyond -85, and 0 at exactly 85 either way.
    for (const Row& r : rows) {
        t->torsoState = r.from;
        EXPECT_EQ(tslAnimStepTorsoState(t.get(), r.r), r.to) << r.from << " at " << r.r;
        EXPECT_EQ(t->strafeSide, r.strafe) << r.from << " at " << r.r;
    }
}

TEST(TrooperWeapons, ClassesByType)
{
    // Type: 1 rifle-like, 2 thrown, explosive or heavy, 0 other; automatic fire for SMG and LMG.
    const int weaponClass[15] = {1, 1, 1, 2, 0, 2, 0, 0, 1, 1, 0, 2, 0, 2, 0};
    const int fireClass[15] = {0, 2, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0};
    // The type is the index into both tables. Type 1, for instance, is in weapon class 1 and fires
    // automatically with class 2, while type 0 shares the weapon class but has fire class 0.
    for (int type = 0; type < 15; ++type) {
        EXPECT_EQ(fpTPSGetWeaponClass(type), weaponClass[type]) << type;
        EXPECT_EQ(fpTPSGetFireClass(type), fireClass[type]) << type;
    }
}

TEST(TrooperHits, ClassesAndFactorsOutsideTheSkeletonAreClassFour)
{
    // The class table is a global that the hit code reads directly, so the entry has to be put
    // back to 0 at the end or the next tests would see bone 3 in another class.
    tslHitLocationClasses[3] = 1;
    EXPECT_EQ(tslAnimGetHitLocation(3), 1);
    EXPECT_FLOAT_EQ(tslAnimGetHitLocationFactor(3), 0.0065f);
    for (int bone : {-1, 39, 1000})
        EXPECT_EQ(tslAnimGetHitLocation(bone), 4) << bone;
    // The skeleton has bones 0 to 38, so 39 is the first one outside. It falls into class 4, whose
    // factor is 0.
    EXPECT_EQ(tslAnimGetHitLocationFactor(39), 0.0f);
    tslHitLocationClasses[3] = 0;
}

// The weapons code's body armour: the thickness of each part's class, parts 0 to 37 only.
TEST(TrooperHits, BodyPartArmourFollowsThePartsClass)
{
    const struct {
        int part, cls;
        double armour;
    } rows[] = {{0, 0, 0.0055}, {5, 1, 0.0065}, {12, 2, 0.0012}, {37, 3, 0.0025}, {20, 4, 0.0}, {38, 0, 0.0},
                {-1, 0, 0.0}};
    // The table gives class 0 a thickness of 0.0055, yet part 38 is also in class 0 and must
    // return 0: that row shows the limit on the part number and not the class. Part -1 is skipped
    // when the classes are written, since it would index in front of the table.
    for (const auto& r : rows) {
        if (r.part >= 0)
            tslHitLocationClasses[r.part] = r.cls;
        EXPECT_NEAR(tslAnimGetPartArmour(r.part), r.armour, 1e-7) << r.part;
    }
    // This runs as a second pass because the classes of all rows are meant to stand together while
    // the first pass checks them. Zero is the value the other tests of this table start from.
    for (const auto& r : rows)
        if (r.part >= 0)
            tslHitLocationClasses[r.part] = 0;
}

// ---------------------------------------------------------------------------------------------

struct Slot {
    // An id of -1 marks a slot that is not in use; slot() returns such a record in place of a
    // pointer, so the tests can compare fields without a null check.
    int id;
    std::string name;
    int kind;
    float volume;
    float minDistance, maxDistance;
    // True when the sound slot holds an object to follow. The own soldier's footsteps are told
    // from the others' by this.
    bool attached;
    bool secondary;
};

// Sets up a complete trooper layer for each test: object manager, sound on a dummy driver, and the
// trooper tables filled by hand with small sample models. A test adds the blends it needs with
// entry(), makes soldiers with trooper(), sends them packed keys with key() and reads the result
// from the trooper record, the running blends or the sound slots. The clock starts at 10000 ms and
// moves only when a test sets it.
class TrooperTest : public CharTest {
protected:
    // The casings' model, which the start-up needs.
    static void shellModel()
    {
        // tslAnimInit returns 0 when no model is registered under this name, so it has to exist
        // before the start-up. Three vertices and one triangle are enough, since nothing here
        // looks at its shape.
        OBJECT* root = obCreateMeshObject("shell", 3, 1);
        root->flags = OBJECT_VISIBLE;
        obpoolRegisterModel("shell", root);
    }
    void SetUp() override
    {
        CharTest::SetUp();
        ASSERT_TRUE(obmainInit());
        shellModel();
        prefAppBsoundenable = 1;
        prefAppSound[0] = '\0';
        platAudioSelectDriver("dummy", nullptr);
        sound_ = sndsInit();
        uiSetInGameStandIn(true);
        persSoundStandIn() = PersSoundStandIn{};
        persResetCrewConditions(); // full hearing
        const Vec3f eye = {0, 0, 0};
        // A listener at the origin is given explicitly, as there is no camera to take it from. The
        // tear-down hands back null so that the pointer to this local is not kept.
        sndSlotSetViewForTest(&eye, nullptr, nullptr);
        sndSlotInit();
        fpsCounters() = FpsCounters{};
        fpAdjustReset();
        fpTpsRagdollStandIn() = FpTpsRagdollStandIn{};
        weapLastShownShot() = WeapShownShot{};
        // 10000 ms is the base of the times expected below; a check such as 10000 + 500 means half
        // a second after the set-up.
        setClock(10000);
        // The start-up reads the (absent) soldier data files first; the tables below stand in for them.
        ASSERT_EQ(tslAnimInit(), 1);
        // The reference stays valid through the assignment on the next line, which clears the
        // object in place. This has to follow tslAnimInit, because the start-up fills the same
        // tables and would overwrite the entries made here.
        tslTPSData& d = tslTPSGetData();
        d = tslTPSData{};
        d.skeletonPath = "trooper@0";
        d.damagePath = "trooper@1";
        // Uniform 0 gets five levels of detail and uniform 6 the same. Uniform 9, the paratrooper
        // body that belongs to 6, has a single level, so the number of levels alone tells which of
        // the two bodies a trooper took.
        d.bodyPaths[0] = {"trooper@2", "trooper@3", "trooper@4", "trooper@5", "trooper@6"};
        d.bodyPaths[6] = d.bodyPaths[0];
        d.bodyPaths[9] = {"trooper@7", "", "", "", ""};
        d.chutePath = "trooper@8";
        // A weapon type with no mount bone gets no weapon models. The map and the binoculars are
        // left without one here, which the tests of rows 7 and 9 count on.
        d.mountBone[TPS_WEAPONTYPE_RIFLE] = d.mountBone[TPS_WEAPONTYPE_SMG] = "Bip01 R Hand";
        d.mountBone[TPS_WEAPONTYPE_GRENADE] = d.mountBone[TPS_WEAPONTYPE_PISTOL] = "Bip01 R Hand";
        d.mountBone[TPS_WEAPONTYPE_ROCKET] = "Bip01 R Hand";
        // The first value is the type that decides the blends; the two numbers are turn factors
        // that scale how far the aim moves the fire point, the second one for the right side.
        // Weapons 14 and 32 are the items that troopers carry in rows 9 and 7.
        d.weapons[1] = {FPS_WEAPONTYPE_RIFLE, 10, 20};
        d.weapons[2] = {FPS_WEAPONTYPE_GRENADE, 0, 0};
        d.weapons[3] = {FPS_WEAPONTYPE_SMG, 0, 0};
        d.weapons[4] = {FPS_WEAPONTYPE_AUTO_PISTOL, 0, 0};
        d.weapons[14] = {FPS_WEAPONTYPE_ITEM, 0, 0};
        d.weapons[32] = {FPS_WEAPONTYPE_ITEM, 0, 0};
        // Two levels for the rifle and one for its other model: enough to check both the switch of
        // level by distance and the switch to the alternative set.
        d.weaponPaths[1] = {"rifle@0", "rifle@1", "", "", ""};
        d.altWeaponPaths[1] = {"rifle@1", "", "", "", ""};
        d.weaponPaths[3] = {"rifle@0", "", "", "", ""};
        d.weaponPaths[4] = {"pistol@0", "", "", "", ""};
        d.weaponPaths[2] = {"pistol@0", "", "", "", ""};
        d.landingSound = "sounds/step.wav";
        d.paraLandingSound = "sounds/loop.wav";
        // Surface 0 is the only one with sounds at this point; the others have empty names. The
        // largest distance is 20 plus the surface number, so a test can read from a playing slot
        // which surface it came from.
        for (int s = 0; s < 10; ++s)
            for (int p = 0; p < 5; ++p)
                for (int m = 0; m < 14; ++m) {
                    d.surfaces[s].loop[p][m] = s == 0 ? "sounds/loop.wav" : "";
                    d.surfaces[s].loopMin[p][m] = 2;
                    d.surfaces[s].loopMax[p][m] = 20 + float(s);
                    d.surfaces[s].step[p][m][0] = d.surfaces[s].step[p][m][1] = s == 0 ? "sounds/step.wav" : "";
                }
        // Surface 3 gets a single step sound, for foot 1 in the forward movement. A slot with this
        // name and a distance of 23 proves three things together: the surface, the foot and the
        // movement that was looked up.
        d.surfaces[3].step[0][TPS_MOVETYPE_FORWARD][1] = "sounds/fire.wav";
        d.basePose = blend({"anim\\raise"}, 2, 39);
        d.paraDeath = blend({"anim\\raise"}, 2, 39);
        // The number of filled entries and the count set after the loop must agree, since a twitch
        // is picked from that many.
        for (int k = 0; k < 2; ++k)
            d.twitches[0][k] = blend({"anim\\walk"}, 2, 39);
        d.twitchCount[0] = 2;
        // One type is shared by all the soldiers of a test. The Id ties it to the kit, so a change
        // of the kit reaches the troopers that are created after it.
        type_ = std::make_unique<VehicleType>();
        type_->Type = VEH_TYPE_PERSON;
        std::snprintf(type_->Id, sizeof type_->Id, "%s", kKit);
        fpVisLoadouts().erase(kKit);
        // Rows 0 to 3 hold weapons 1 to 4: rifle, grenade, submachine gun and automatic pistol.
        // The tests refer to these rows by number. Erasing the kit first drops rows that an
        // earlier test may have added.
        for (int row = 0; row < 4; ++row)
            kitRow(row, row + 1);
        // A scale of 0 gives the skeletons no bias by distance and a factor of 1 leaves the
        // distance limits as they are. Both are globals, so a test that changes them must not pass
        // its values on.
        tslAnimSetLodScale(0.0f);
        tslAnimSetLodGlobalFactor(1.0f);
    }

    // Every object made by trooper() is released here, also those a test has released already, so
    // releasing twice has to be harmless. The object manager goes after the models, and the sound
    // layer is stopped only if it did start.
    void TearDown() override
    {
        // Models go before the blends' track masks, and those before the layer stops.
        for (OBJECT* o : objects_)
            tslAnimReleaseModel(o);
        freeMasks();
        tslAnimKill();
        sndSlotFreeAll();
        sndSlotSetViewForTest(nullptr, nullptr, nullptr);
        uiSetInGameStandIn(false);
        if (sound_)
            sndsKill();
        obmainKill();
        tslTPSGetData() = tslTPSData{};
        fpVisLoadouts().erase(kKit);
        CharTest::TearDown();
        tslInit();  // CharTest's tear-down stops the layer again
        tslKill();
    }

    // The soldiers' type carries a kit: the weapon of a row, and its infantry type as the uniform.
    static constexpr const char* kKit = "TrooperKit";
    // Replaces the weapon of one row. Any earlier entry with the same slot is removed first,
    // otherwise the kit would list two weapons for one row. Troopers that exist already keep the
    // weapons they were created with.
    static void kitRow(int row, int weapon)
    {
        fpVisLoadout& k = fpVisLoadouts()[kKit];
        k.id = kKit;
        std::erase_if(k.weapons, [row](const fpVisLoadoutWeapon& w) { return w.slot == row; });
        k.weapons.push_back({weapon, row, 0, 0});
    }
    // The uniform number is an index into the body paths. It is read when a trooper is created, so
    // it must be set before trooper() is called.
    static void kitUniform(int uniform) { fpVisLoadouts()[kKit].arms = uniform; }

    // A blend for (pose, movement, weapon type, point) in the generic table.
    tslAnimationBlend* entry(int pose, int move, int type, int point, int count = 1, int blendType = 2)
    {
        std::vector<const char*> names(size_t(count), "anim\\walk");
        tslAnimationBlend* b = nullptr;
        // An initializer list has its length fixed when compiled, hence a case for each count.
        // Walk and raise alternate, and anything outside 1 to 4 becomes five animations. The count
        // together with the blend type decides which weight layout is used.
        switch (count) {
        case 1: b = blend({"anim\\walk"}, blendType, 39); break;
        case 2: b = blend({"anim\\walk", "anim\\raise"}, blendType, 39); break;
        case 3: b = blend({"anim\\walk", "anim\\raise", "anim\\walk"}, blendType, 39); break;
        case 4: b = blend({"anim\\walk", "anim\\raise", "anim\\walk", "anim\\raise"}, blendType, 39); break;
        default: b = blend({"anim\\walk", "anim\\raise", "anim\\walk", "anim\\raise", "anim\\walk"}, blendType, 39);
        }
        // The last part of the key is 0 for the table by weapon type; the tests pass 1 there, with
        // a weapon number in place of the type, for a weapon's own blend. A second call with the
        // same arguments replaces the first blend in the table.
        tslTPSGetData().blends[tslBlendKey(pose, move, type, point, 0)] = b;
        return b;
    }

    // Every row's weapon group carries a weapon that never runs dry, so another soldier's shot leaves.
    void arm(Vehicle& v)
    {
        // Each row owns a group of four weapon slots and fires from the first, so row 2 uses slot
        // 8. A round count of -1 means that the supply never ends. Without a weapon in the slot
        // the shot is refused, and with it the sound and the ready window.
        for (int row = 0; row < 10; ++row) {
            v.weaponSlots[row * 4].weapon = &armed_;
            v.weaponSlots[row * 4].rounds[0] = -1;
        }
    }
    // Shared by all vehicles that arm() has prepared, as they only hold its address. It lives in
    // the fixture so that it outlasts the vehicles, which are locals of a test.
    weaponType armed_{};

    // The type has to be set before the object is created, because the soldier's models are chosen
    // from its kit. The default distance of 5 lies inside the limits for idle motion, transitions
    // and the surface probe; a test that wants one of these off passes a larger value. The object
    // is remembered for the tear-down.
    OBJECT* trooper(Vehicle* v, float distance = 5.0f)
    {
        v->type = type_.get();
        OBJECT* o = tslAnimCreateTrooperObject(v);
        o->viewDistance = distance;
        objects_.push_back(o);
        return o;
    }

    // A running record is not enough: a blend that is fading out can still have one, but it is no
    // longer active. The base pose after the first key is such a case.
    static bool playing(tslAnimTrooper* t, tslAnimationBlend* b)
    {
        tslControlBlend* r = tslBlendControlFindRunningBlend(t->skeletonModel, b);
        return r && r->active;
    }
    // Returns -1 when the blend does not run or has no control in this place. A real weight is not
    // negative here, so the value cannot be mistaken for one.
    static float weight(tslAnimTrooper* t, tslAnimationBlend* b, int i)
    {
        tslControlBlend* r = tslBlendControlFindRunningBlend(t->skeletonModel, b);
        return r && r->controls[i].control ? tsnGetControlWeight(r->controls[i].control) : -1.0f;
    }
    // Reads the first control only, as the tests look at one speed per blend. A blend that does
    // not run gives 0, which differs from every speed they expect.
    static float speedOf(tslAnimTrooper* t, tslAnimationBlend* b)
    {
        tslControlBlend* r = tslBlendControlFindRunningBlend(t->skeletonModel, b);
        return r && r->controls[0].control ? tsnGetControlSpeed(r->controls[0].control) : 0.0f;
    }
    // Camera at the render origin looking along +z, 90 degrees across, fog ending at 1000.
    static void viewAlongZ()
    {
        // The axes of the view are those of the render frame, so x is right, y is up or down by
        // the frame's own sign and z is the distance ahead. A point at z = 20 is inside as long as
        // |x| and |y| stay below 20.
        CamViewPoint view{};
        view.xAxis = {1, 0, 0};
        view.yAxis = {0, 1, 0};
        view.zAxis = {0, 0, 1};
        camSetViewPoint(view);
        float fogEnd = 1000.0f;
        uint32_t bits;
        // Render states are 32-bit integers, so the float goes in as its bit pattern; a plain
        // conversion would store the number 1000 instead. frustumUpdate follows because it takes
        // both the view and the fog end.
        memcpy(&bits, &fogEnd, sizeof bits);
        oglSetRenderState(oglRENDERSTATE_FOGEND, bits);
        frustumUpdate(1);
        // Side factors of 1 and -1 are slopes of 45 degrees, one for each side, which makes the 90
        // degrees.
        frustumSetSideFactors(-1.0f, -1.0f, 1.0f, -1.0f);
    }
    static Slot slot(int id)
    {
        // The kind, the distances and the flags are copied out, so a Slot stays readable after the
        // sound has ended and its slot was given to another one.
        const SOUND_SLOT* s = sndSlotGet(id);
        if (!s || !s->inUse)
            return Slot{-1, "", 0, 0, 0, 0, false, false};
        return Slot{id,       s->name, s->kind, s->volume, s->minDistance, s->maxDistance, s->object != nullptr,
                    s->secondary != 0};
    }
    // Slots in use.
    static std::vector<Slot> slots()
    {
        std::vector<Slot> out;
        // Ids start at 1; 0 stands for no slot. The list comes out in order of id, not in the
        // order in which the sounds were started.
        for (int id = 1; id <= 1024; ++id)
            if (Slot s = slot(id); s.id > 0)
                out.push_back(s);
        return out;
    }

    std::unique_ptr<VehicleType> type_;
    std::vector<OBJECT*> objects_;
    // Stays false when the sound layer did not start, and the tear-down then leaves it alone.
    bool sound_ = false;
};

// The soldier's two held sounds stop with the reset of the shutdown, not only lose their ids.
TEST_F(TrooperTest, ShutdownStopsTheSoldiersHeldSounds)
{
    // The two ids live in the first-person state, outside the trooper tables, so the shutdown has
    // to look there as well. The third slot belongs to nobody and shows that the shutdown does not
    // simply empty the whole sound layer.
    FPSState& s = fpFPSGetState();
    s.fireSoundSlot = sndSlotAlloc();
    s.loopSoundSlot = sndSlotAlloc();
    const int other = sndSlotAlloc();
    ASSERT_GT(s.fireSoundSlot, 0);
    ASSERT_GT(s.loopSoundSlot, 0);
    ASSERT_GT(other, 0);
    // The ids are copied first, because the shutdown sets them to 0 and the slots could not be
    // looked up afterwards.
    const int fire = s.fireSoundSlot, loop = s.loopSoundSlot;
    // The blends' track masks go before the layer stops, in the same order as in the tear-down.
    freeMasks();
    tslAnimKill();
    // The two ids are joined with a bitwise or: the result is 0 only if both are.
    EXPECT_EQ(s.fireSoundSlot | s.loopSoundSlot, 0);
    EXPECT_FALSE(sndSlotGet(fire)->inUse);
    EXPECT_FALSE(sndSlotGet(loop)->inUse);
    EXPECT_TRUE(sndSlotGet(other)->inUse) << "only the soldier's own slots";
    sndSlotFree(other);
    ASSERT_EQ(tslAnimInit(), 1); // the fixture's tear-down stops it again
}

TEST_F(TrooperTest, StartUpLogsTheKeyWidthAndShutdownFreesEverything)
{
    // The fixture has already started the system, so it is stopped first; otherwise the start-up
    // messages would have gone out before the log capture began. The ragdoll counters are cleared
    // for the same reason: the one release counted further down has to come from this run.
    freeMasks();
    tslAnimKill();  // the fixture's start-up
    fpTpsRagdollStandIn() = FpTpsRagdollStandIn{};
    LogCapture log;
    // Called twice on purpose: a second start while the system runs reports success and must not
    // allocate a second set of pools, which the empty pools after a single shutdown confirm.
    EXPECT_EQ(tslAnimInit(), 1);
    EXPECT_EQ(tslAnimInit(), 1);
    EXPECT_EQ(tslTPSGetData().weapons.size(), 64u) << "the weapon table from the weapon records";
    Vehicle v;
    // Set before the soldier is created, as his death cries take the distance at that moment. A
    // value set afterwards would not reach him.
    tslTPSGetData().deathSoundMax = 80.0f;
    tslAnimTrooper* t = tslAnimGetTrooper(trooper(&v));
    EXPECT_EQ(tslAnimTrooperCount(), 1);
    // The ten death cries the ragdoll picks from, with the timing file's distances.
    ASSERT_NE(t, nullptr);
    // The array counts from 0 and the files from 1, so entry 0 is file 1 and entry 9 is file 10.
    ASSERT_NE(t->deathCries[0].name, nullptr);
    EXPECT_STREQ(t->deathCries[0].name, "sounds\\troop\\tps_death\\tps_death_1.wav");
    EXPECT_STREQ(t->deathCries[9].name, "sounds\\troop\\tps_death\\tps_death_10.wav");
    EXPECT_EQ(t->deathCries[9].maxDistance, 80.0f);
    EXPECT_EQ(t->deathCries[9].minDistance, 0.0f);
    tslTPSGetData().deathSoundMax = 0;
    tslAnimKill();
    std::string text = log.text();
    EXPECT_NE(text.find("Total bits used = 24"), std::string::npos);
    EXPECT_NE(text.find("[tslAnimKill]"), std::string::npos);
    EXPECT_EQ(tslAnimTrooperCount(), 0);
    EXPECT_EQ(tslGetPoolCounts().models, 0);
    // Every pool of the model layer gave its blocks back.
    EXPECT_EQ(tslModelPool().chunkCount() + tslMeshPool().chunkCount() + tslAnimationBlendPool().chunkCount() +
                  tslControlBlendPool().chunkCount() + tslAnimationPool().chunkCount() +
                  tslControlPool().chunkCount() + tslQueuedEventPool().chunkCount() + tslEventPool().chunkCount(),
              0u);
    EXPECT_EQ(fpTpsRagdollStandIn().freed, 1);
    // A failed shell-casing collection leaves the system uninitialised: no "shell" model. The
    // object records go with the object manager: the fixture has no models left to release.
    objects_.clear();
    // Restarting the object manager drops the registered casing model, which is what makes the
    // next start-up fail. The list of objects has to be empty before that, or the tear-down would
    // touch records that no longer exist.
    obmainKill();
    ASSERT_TRUE(obmainInit());
    LogCapture again;
    EXPECT_EQ(tslAnimInit(), 0);
    // The return value alone would not show whether a half-finished start-up was left behind; the
    // system has to count as stopped.
    EXPECT_FALSE(tslAnimIsInitialised());
    EXPECT_NE(again.text().find("[tslAnimInit] fpFPSfxInit FAILED! - Usually NO .mdl files"), std::string::npos);
}

TEST_F(TrooperTest, AnotherSoldierSitsByHisPosture)
{
    // The own soldier's seat is a flag in the first-person state, another soldier's is the posture
    // in his trooper. The two are set against each other: flag on with a standing posture must
    // give false, flag off with a sitting posture must give true. A mix-up of the sources fails
    // both checks.
    Vehicle other;
    OBJECT* object = trooper(&other);
    tslAnimTrooper* t = tslAnimGetTrooper(object);
    ASSERT_NE(t, nullptr);
    ASSERT_FALSE(tslAnimIsOwn(t));
    fpFPSGetState().stateFlags = FPS_STATE_SEATED;
    t->pose = TPS_POSETYPE_STAND;
    EXPECT_FALSE(fpFPSIsTrooperSitting(object)) << "the own soldier's seat is not his";
    t->pose = TPS_POSETYPE_SIT;
    fpFPSGetState().stateFlags = FPS_STATE_FRESH;
    EXPECT_TRUE(fpFPSIsTrooperSitting(object));
}

TEST_F(TrooperTest, ModelsByUniformAndRow)
{
    Vehicle plain, para;
    OBJECT* a = trooper(&plain);
    tslAnimTrooper* t = tslAnimGetTrooper(a);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->vehicle, &plain);
    EXPECT_EQ(plain.trooperObject, a);
    EXPECT_EQ(std::string(a->name), "trooperObject");
    EXPECT_EQ(a->vertexCount, 0) << "no vertices of its own";
    EXPECT_EQ(tslAnimTrooperObjectReady(), 1);
    EXPECT_TRUE(a->flags & OBJECT_DEBRIS) << "the vehicle update applies its key";
    EXPECT_TRUE(a->flags & OBJECT_USERDRAW);
    EXPECT_TRUE(a->flags3 & OBJECT3_CASTER);
    EXPECT_FLOAT_EQ(a->boxMax[2], 2.0f);
    ASSERT_NE(a->child, nullptr);
    EXPECT_EQ(std::string(a->child->name), "lod1");
    ASSERT_NE(t->skeletonModel, nullptr);
    ASSERT_NE(t->damageModel, nullptr);
    EXPECT_EQ(t->skeletonModel->boneCount, 39u);
    // Five levels from the paths of uniform 0. The second set is for the paratrooper body and
    // stays empty for a uniform that has none.
    EXPECT_EQ(t->bodySet.sets[0].models.size(), 5u);
    EXPECT_TRUE(t->bodySet.sets[1].models.empty());
    EXPECT_EQ(t->chuteModel, nullptr);
    EXPECT_EQ(t->weapons[7], 32);
    EXPECT_EQ(t->weapons[9], 14);
    // The first set holds the two levels of the rifle, the second the single level of its other
    // model, just as the paths in the set-up list them.
    EXPECT_EQ(t->weaponSets[0].sets[0].models.size(), 2u);
    EXPECT_EQ(t->weaponSets[0].sets[1].models.size(), 1u);
    EXPECT_TRUE(t->weaponSets[7].sets[0].models.empty()) << "the map has no mount";
    // Four turns on the skeleton that the body turning writes to later. They exist from the
    // creation on, so an update can set their angles without looking the bones up again.
    ASSERT_EQ(t->skeletonModel->boneRotations.size(), 4u);
    EXPECT_EQ(t->skeletonModel->boneRotations[1].bone, 9);
    EXPECT_EQ(t->skeletonModel->boneRotations[3].axis, 2);
    EXPECT_NEAR(t->skeletonModel->boneRotations[0].angle, 0.01, 1e-9);
    EXPECT_TRUE(playing(t, tslTPSGetData().basePose));
    // Row -1 and the empty weapon type last until the first key arrives. Code that indexes by row
    // has to check for this.
    EXPECT_EQ(t->row, -1);
    EXPECT_EQ(t->weaponType, TPS_WEAPONTYPE_EMPTY);
    // The paratrooper key bit changes nothing for a plain uniform.
    tslAnimSetTrooperWeapon(a, key(0, 0, TPS_MOVETYPE_STILL, 0, 0, 0, 0, 0, 0, 0, 0, 1));
    EXPECT_EQ(t->bodySet.alternative, 0);

    // Each paratrooper uniform takes its own paratrooper body (told apart by its number of levels).
    tslTPSData& d = tslTPSGetData();
    const int paraBody[4][2] = {{6, 9}, {7, 10}, {8, 11}, {20, 21}};
    // Round i gives the paratrooper body i + 1 levels. For i = 2 uniform 8 is paired with body 11,
    // which gets three levels: trooper@7, trooper@6 and trooper@5. A trooper with the wrong body
    // would show another count.
    for (int i = 0; i < 4; ++i) {
        d.bodyPaths[paraBody[i][0]] = d.bodyPaths[0];
        d.bodyPaths[paraBody[i][1]] = {"", "", "", "", ""};
        for (int lod = 0; lod <= i; ++lod)
            d.bodyPaths[paraBody[i][1]][size_t(lod)] = "trooper@" + std::to_string(7 - lod);
    }
    // Uniform 5 has a body but belongs to none of the four pairs, so the lack of a parachute
    // cannot be put down to missing models.
    d.bodyPaths[5] = d.bodyPaths[0];
    kitUniform(5);
    EXPECT_EQ(tslAnimGetTrooper(trooper(&para))->chuteModel, nullptr) << "not a paratrooper uniform";
    for (int i = 0; i < 4; ++i) {
        int uniform = paraBody[i][0];
        kitUniform(uniform);
        // The same vehicle gets a new trooper in each round, so every round starts from a fresh
        // choice of the models.
        OBJECT* b = trooper(&para);
        tslAnimTrooper* p = tslAnimGetTrooper(b);
        ASSERT_NE(p->chuteModel, nullptr) << uniform;
        EXPECT_EQ(p->bodySet.sets[0].models.size(), 5u) << uniform;
        EXPECT_EQ(p->bodySet.sets[1].models.size(), size_t(i + 1)) << uniform << " takes uniform " << paraBody[i][1];
        tslAnimSetTrooperWeapon(b, key(0, 0, TPS_MOVETYPE_STILL, 0, 0, 0, 0, 0, 0, 0, 0, 1));
        // The key bit selects the second set, and the set's current model must follow: the first
        // level of the paratrooper body.
        EXPECT_EQ(p->bodySet.alternative, 1);
        EXPECT_EQ(tslModelAltCurrentModel(&p->bodySet), p->bodySet.sets[1].models[0]);
    }
    // A uniform without body models, or a weapon outside the weapon table, loads no models.
    kitUniform(3);
    // Weapon 20 has no entry in the weapon table, unlike the items, which have an entry but no
    // mount. Both end up without models, but only this case is logged.
    kitRow(4, 20);
    LogCapture log;
    Vehicle odd;
    tslAnimTrooper* o = tslAnimGetTrooper(trooper(&odd));
    EXPECT_TRUE(o->bodySet.sets[0].models.empty());
    std::string text = log.text();
    EXPECT_NE(text.find("no body models for uniform 3"), std::string::npos);
    EXPECT_NE(text.find("weapon 20 of row 4 is not in the weapon table"), std::string::npos);
    EXPECT_TRUE(o->weaponSets[4].sets[0].models.empty());
    // The models of this soldier are his skeleton and its companions, as body and weapon gave
    // none. The count only has to fall, since how many go back depends on the sample.
    int before = tslGetPoolCounts().models;
    tslAnimReleaseModel(odd.trooperObject);
    EXPECT_LT(tslGetPoolCounts().models, before);
    EXPECT_EQ(tslAnimGetTrooper(odd.trooperObject), nullptr);
}

TEST_F(TrooperTest, KeyRowChecksAndRepeatedKeys)
{
    tslAnimationBlend* still = entry(TPS_POSETYPE_STAND, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    Vehicle v;
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    {
        LogCapture log;
        // A row is checked in two places with two messages. Row 12 is caught when the key is
        // unpacked and becomes row 0, so the key still takes effect: the spawn bit arrives and the
        // standing blend starts. Row 10 gets past this check and is refused later, where the state
        // is set.
        EXPECT_EQ(tslAnimSetTrooperWeapon(o, key(0, 0, 0, 0, 12, 1)), 1);
        EXPECT_NE(log.text().find("Weapon out of bounds! 12"), std::string::npos);
    }
    EXPECT_EQ(t->row, 0);
    EXPECT_EQ(t->weaponType, TPS_WEAPONTYPE_RIFLE);
    EXPECT_EQ(v.spawnProtected, 1);
    EXPECT_TRUE(playing(t, still));
    EXPECT_FALSE(playing(t, tslTPSGetData().basePose)) << "the base pose fades out";
    // The record is kept to be compared by address. If the state were applied again, the blend
    // would be started anew and could get another record.
    tslControlBlend* first = tslBlendControlFindRunningBlend(t->skeletonModel, still);
    {
        LogCapture log;
        EXPECT_EQ(tslAnimSetTrooperWeapon(o, key(0, 0, 0, 0, 10)), 1);
        std::string text = log.text();
        EXPECT_NE(text.find("tslAnimSetModelState: Weapon out of bounds 10!"), std::string::npos);
        EXPECT_EQ(text.find("Weapon out of bounds! 10"), std::string::npos);
    }
    // A refused state leaves everything as it was, row and running blend included, although the
    // call returns 1: the value says that there is a trooper, not that the key was accepted.
    EXPECT_EQ(t->row, 0);
    EXPECT_EQ(tslBlendControlFindRunningBlend(t->skeletonModel, still), first);
    setClock(10100);
    EXPECT_EQ(tslAnimSetTrooperWeapon(o, key(0, 0, 0, 0, 0)), 1);
    EXPECT_EQ(tslBlendControlFindRunningBlend(t->skeletonModel, still), first) << "a repeated key changes nothing";
    // The state is set directly here because a packed key cannot carry all of these: a point of 14
    // does not fit in 3 bits and a pose of -1 not in any. 5 and 14 are the first pose and the
    // first movement past the valid range.
    for (auto [pose, move, point, message] :
         {std::tuple{5, 0, 0, "Pose out of bounds 5!"}, std::tuple{0, 14, 0, "Movement out of bounds 14!"},
          std::tuple{0, 0, 14, "Point out of bounds 14!"}, std::tuple{-1, 0, 0, "Pose out of bounds -1!"}}) {
        LogCapture log;
        EXPECT_EQ(tslAnimSetModelState(o, pose, move, point, 1, 0), 1);
        EXPECT_NE(log.text().find(message), std::string::npos) << message;
        EXPECT_EQ(t->row, 0);
    }
    EXPECT_EQ(tslAnimSetTrooperWeapon(nullptr, 0), 0);
    // An object with no trooper behind it is refused with 0, the same as null.
    OBJECT bare{};
    EXPECT_EQ(tslAnimSetTrooperWeapon(&bare, 0), 0);
    EXPECT_EQ(tslAnimSetModelState(&bare, 0, 0, 0, 0, 0), 0);
}

TEST_F(TrooperTest, StateTable)
{
    const int R = TPS_WEAPONTYPE_RIFLE, ANY = TPS_WEAPONTYPE_ANY;
    // Only these blends exist, so each check tells which entry a state was sent to. Where a state
    // has no entry of its own type, the one for any weapon is used, as for the first key below.
    tslAnimationBlend* standStill = entry(0, TPS_MOVETYPE_STILL, ANY, 0);
    tslAnimationBlend* forward = entry(0, TPS_MOVETYPE_FORWARD, R, 0);
    tslAnimationBlend* walk = entry(0, TPS_MOVETYPE_WALK, R, 0);
    tslAnimationBlend* crouchAim = entry(1, TPS_MOVETYPE_FORWARD, R, TPS_POINTTYPE_AIM);
    tslAnimationBlend* binocs = entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_BINOCS, TPS_POINTTYPE_READY);
    tslAnimationBlend* walkAim = entry(0, TPS_MOVETYPE_WALK, R, TPS_POINTTYPE_AIM);
    // The motion entry is played on top of the standing blend, not in its place, which is why both
    // are expected to run after the first key.
    tslAnimationBlend* motion = entry(0, TPS_MOVETYPE_STILL, R, TPS_POINTTYPE_MOTION);
    Vehicle v;
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
    EXPECT_TRUE(playing(t, standStill));
    EXPECT_TRUE(playing(t, motion)) << "idle motion within 10";
    // The weight of the idle motion may be anything from 1 to 3, so a range is checked and not a
    // value.
    float w = weight(t, motion, 0);
    EXPECT_GE(w, 1.0f);
    EXPECT_LE(w, 3.0f);

    // A weapon's own blend comes before the type's.
    tslAnimationBlend* own = blend({"anim\\walk"}, 2, 39);
    // The weapon's own entry is keyed by weapon number 1 with a final 1, and the entry on the next
    // line by the rifle type with a final 0. Both fit the sprint of row 0; the second must stay
    // silent.
    tslTPSGetData().blends[tslBlendKey(0, TPS_MOVETYPE_SPRINT, 1, 0, 1)] = own;
    tslAnimationBlend* sprint = entry(0, TPS_MOVETYPE_SPRINT, R, 0);
    // Every key in this test gets a later clock, as a state that arrives at an unchanged time
    // would not show how it follows on the one before.
    setClock(10500);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_SPRINT, 0, 0));
    EXPECT_TRUE(playing(t, own));
    EXPECT_FALSE(playing(t, sprint));
    // Moving with the binoculars row keeps the rifle; standing still takes them out at READY.
    setClock(11000);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_FORWARD, 0, 9));
    EXPECT_EQ(t->row, 0);
    EXPECT_EQ(t->weaponType, R);
    EXPECT_TRUE(playing(t, forward));
    // One request record is shared by all troopers and overwritten by each state change. The
    // reference therefore shows the values of the latest key, and has to be read before the next
    // one is sent.
    auto& req = tslAnimGetBlendRequest();
    EXPECT_FLOAT_EQ(req.easeIn, 0.2f) << "between two moving ones";
    EXPECT_FLOAT_EQ(req.removeFade, 0.2f);
    setClock(12000);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 9));
    // Only here does row 9 take effect: the previous key named the same row but moved, so the
    // trooper stayed on row 0.
    EXPECT_EQ(t->row, 9);
    EXPECT_EQ(t->point, TPS_POINTTYPE_READY);
    EXPECT_TRUE(playing(t, binocs));
    EXPECT_FLOAT_EQ(req.easeIn, 0.2f) << "the point changes to READY last";

    // The map row the same: moving keeps the weapon in hand.
    setClock(12200);
    // A sprint on row 0 puts the rifle back in his hands. Without it the next check could not tell
    // a weapon that was kept from one that was never changed.
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_SPRINT, 0, 0));
    setClock(12400);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_FORWARD, 0, 7));
    EXPECT_EQ(t->row, 0);
    EXPECT_EQ(t->weaponType, R);
    EXPECT_TRUE(playing(t, forward));
    setClock(12600);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 7));
    EXPECT_EQ(t->row, 7);
    EXPECT_EQ(t->weaponType, TPS_WEAPONTYPE_MAP);
    EXPECT_EQ(t->point, TPS_POINTTYPE_READY);

    // BACKWARD plays FORWARD backwards.
    setClock(13000);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_BACKWARD, 0, 0));
    EXPECT_EQ(t->move, TPS_MOVETYPE_FORWARD);
    EXPECT_TRUE(t->flags & TSLANIM_BACKWARDS);
    EXPECT_TRUE(playing(t, forward));
    // The walk modifier walks instead.
    setClock(13500);
    // The trailing 1 is the walk bit. It turns forward into walking and drops the point from ready
    // to relaxed, so the blend found is the one for walking with a relaxed rifle.
    tslAnimSetTrooperWeapon(o, key(0, TPS_POINTTYPE_READY, TPS_MOVETYPE_FORWARD, 0, 0, 0, 0, 0, 0, 1));
    EXPECT_EQ(t->move, TPS_MOVETYPE_WALK);
    EXPECT_EQ(t->point, TPS_POINTTYPE_RELAXED);
    EXPECT_TRUE(playing(t, walk));
    EXPECT_FALSE(t->flags & TSLANIM_BACKWARDS);
    // Standing still at READY with walk held lowers the weapon all the same.
    setClock(13700);
    tslAnimSetTrooperWeapon(o, key(0, TPS_POINTTYPE_READY, TPS_MOVETYPE_STILL, 0, 0, 0, 0, 0, 0, 1));
    EXPECT_EQ(t->move, TPS_MOVETYPE_STILL);
    EXPECT_EQ(t->point, TPS_POINTTYPE_RELAXED);
    // STAND, FORWARD, AIM plays the CROUCH blends.
    setClock(14000);
    tslAnimSetTrooperWeapon(o, key(0, TPS_POINTTYPE_AIM, TPS_MOVETYPE_FORWARD, 0, 0));
    EXPECT_EQ(t->pose, TPS_POSETYPE_CROUCH);
    EXPECT_TRUE(playing(t, crouchAim));
    EXPECT_FLOAT_EQ(req.easeIn, 0.2f);
    // WALK or faster is the same set as in the ease times: aiming while leaning or deployed stands.
    int32_t at = 14000;
    // The clock moves on by 50 ms per movement, so each key is a change of its own. These three
    // movements do not count as moving, so the aim leaves the posture at standing.
    for (int move : {TPS_MOVETYPE_DEPLOYED, TPS_MOVETYPE_LEAN_LEFT, TPS_MOVETYPE_EMOTE}) {
        setClock(at += 50);
        tslAnimSetTrooperWeapon(o, key(0, TPS_POINTTYPE_AIM, move, 0, 0));
        EXPECT_EQ(t->pose, TPS_POSETYPE_STAND) << move;
    }
    // Aiming in motion is shown crouched for every one of these, although no crouching entry
    // exists for sprinting or strafing: the posture is changed before a blend is looked up.
    for (int move : {TPS_MOVETYPE_WALK, TPS_MOVETYPE_SPRINT, TPS_MOVETYPE_STRAFE_RIGHT}) {
        setClock(at += 50);
        tslAnimSetTrooperWeapon(o, key(0, TPS_POINTTYPE_AIM, move, 0, 0));
        EXPECT_EQ(t->pose, TPS_POSETYPE_CROUCH) << move;
    }

    // Turning in place: TURN when the table has it, else FORWARD, WALK when aiming.
    setClock(15000);
    // The end of the window is stored here with a negative sign: -15200 means that it lasts until
    // 15200. The keys at 15100 and 15150 fall inside, the one at 15300 outside.
    t->turnUntil = -(15000 + 200);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
    EXPECT_EQ(t->move, TPS_MOVETYPE_FORWARD);
    EXPECT_TRUE(playing(t, forward));
    setClock(15100);
    tslAnimSetTrooperWeapon(o, key(0, TPS_POINTTYPE_AIM, TPS_MOVETYPE_STILL, 0, 0));
    EXPECT_EQ(t->move, TPS_MOVETYPE_WALK);
    EXPECT_TRUE(playing(t, walkAim));
    // Adding the entry now is enough, since the table is consulted at every state change. The same
    // key that fell back to walking forward at 15000 finds a turn of its own at 15150.
    tslAnimationBlend* turn = entry(0, TPS_MOVETYPE_TURN, R, 0);
    setClock(15150);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
    EXPECT_EQ(t->move, TPS_MOVETYPE_TURN);
    EXPECT_TRUE(playing(t, turn));
    setClock(15300);  // the turn window is over
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
    EXPECT_EQ(t->move, TPS_MOVETYPE_STILL);
    // Sitting never moves.
    setClock(16000);
    // The key asks for a sprint; the sitting posture overrides it. The ease times that follow are
    // those of the sitting state, with no ease-in at all.
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_SPRINT, TPS_POSETYPE_SIT, 0));
    EXPECT_EQ(t->move, TPS_MOVETYPE_STILL);
    EXPECT_FLOAT_EQ(req.easeIn, 0.0f);
    EXPECT_FLOAT_EQ(req.easeOut, 0.5f);
}

TEST_F(TrooperTest, EaseRowsTransitionsAndFalls)
{
    const int R = TPS_WEAPONTYPE_RIFLE;
    // The entries cover the movements whose transitions are checked below. For most of the rows no
    // blend exists, but the ease times are worked out all the same and can be read from the
    // request.
    entry(0, TPS_MOVETYPE_IDLE, R, 0);
    tslAnimationBlend* toProne = entry(0, TPS_MOVETYPE_SPRINT, R, TPS_POINTTYPE_TOPRONE);
    tslAnimationBlend* toStand = entry(2, TPS_MOVETYPE_FORWARD, R, TPS_POINTTYPE_TOSTAND);
    tslAnimationBlend* fall = entry(0, TPS_MOVETYPE_FALL, R, 0);
    Vehicle v;
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    auto& req = tslAnimGetBlendRequest();
    struct Row {
        int pose, move, point;
        float easeIn, easeOut, removeFade;
    } rows[] = {
        {0, TPS_MOVETYPE_STILL, 0, 0.1f, 0.2f, 0.2f},    // from IDLE (the start) to STILL
        {0, TPS_MOVETYPE_IDLE, 0, 1.0f, 1.0f, 1.0f},     // from STILL to IDLE
        {0, TPS_MOVETYPE_STILL, 0, 0.1f, 0.2f, 0.2f},    // from IDLE to STILL
        {0, TPS_MOVETYPE_SPRINT, 0, 0.25f, 1.0f, 0.25f},
        {0, TPS_MOVETYPE_FORWARD, 0, 0.2f, 1.0f, 0.2f},  // between moving ones
        {0, TPS_MOVETYPE_IDLE, 0, 0.5f, 1.0f, 0.5f},     // stopping
        {0, TPS_MOVETYPE_IDLE, TPS_POINTTYPE_ATTACK2, 0.1f, 0.2f, 0.2f},
    };
    uint32_t clock = 11000;
    // The rows form a chain: the ease times depend on the state that the previous row left, so a
    // row cannot be moved or dropped without changing the next. Sprinting is expected with 0.25
    // because it starts from standing still, the run after it with 0.2 because both are movements.
    for (const Row& r : rows) {
        setClock(clock += 100);
        tslAnimSetTrooperWeapon(o, key(0, r.point, r.move, r.pose, 0));
        EXPECT_FLOAT_EQ(req.easeIn, r.easeIn) << r.move << " " << r.point;
        EXPECT_FLOAT_EQ(req.easeOut, r.easeOut) << r.move << " " << r.point;
        EXPECT_FLOAT_EQ(req.removeFade, r.removeFade) << r.move << " " << r.point;
    }
    // STAND sprinting to PRONE plays the transition once at 1.25 with ease-out 1.
    setClock(clock += 100);
    // The sprint comes first because the transition is looked up under the posture and movement he
    // leaves, not those he goes to: standing, sprinting, to prone.
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_SPRINT, 0, 0));
    setClock(clock += 100);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, TPS_POSETYPE_PRONE, 0));
    EXPECT_EQ(t->transitionBlend, toProne);
    EXPECT_TRUE(playing(t, toProne));
    EXPECT_FLOAT_EQ(speedOf(t, toProne), 1.25f);
    // The ease-out is read from the running record, since the request has moved on to the state
    // that follows the transition.
    EXPECT_FLOAT_EQ(tslBlendControlFindRunningBlend(t->skeletonModel, toProne)->easeOut, 1.0f);
    EXPECT_FLOAT_EQ(req.easeIn, 0.5f);
    // PRONE crawling up to STAND: 2.0 when the new movement is FORWARD, else 1.5.
    setClock(clock += 100);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_FORWARD, TPS_POSETYPE_PRONE, 0));
    setClock(clock += 100);
    // The new movement is walking, so the speed is 1.5. The transition found is the one for
    // leaving the prone crawl, again keyed by the old state.
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_WALK, TPS_POSETYPE_STAND, 0));
    EXPECT_EQ(t->transitionBlend, toStand);
    EXPECT_FLOAT_EQ(speedOf(t, toStand), 1.5f);
    // Too far for transitions.
    setClock(clock += 100);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_FORWARD, TPS_POSETYPE_PRONE, 0));
    // One past 100, the distance up to which transitions are played. The state still changes, only
    // without the blend in between, and the one remembered from before is cleared.
    o->viewDistance = 101;
    setClock(clock += 100);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_FORWARD, TPS_POSETYPE_STAND, 0));
    EXPECT_EQ(t->transitionBlend, nullptr);
    o->viewDistance = 5;
    // Falling without physics ground: FALL with its eases.
    setClock(clock += 100);
    // The eighth argument is the falling bit. With no physics world there is nothing to probe, so
    // the bit is taken at its word, and it overrides the crouch and the aim that the same key
    // carries.
    tslAnimSetTrooperWeapon(o, key(0, TPS_POINTTYPE_AIM, TPS_MOVETYPE_FORWARD, TPS_POSETYPE_CROUCH, 0, 0, 0, 1));
    EXPECT_EQ(t->move, TPS_MOVETYPE_FALL);
    EXPECT_EQ(t->pose, TPS_POSETYPE_STAND);
    EXPECT_EQ(t->point, TPS_POINTTYPE_RELAXED);
    EXPECT_TRUE(playing(t, fall));
    EXPECT_FLOAT_EQ(req.easeIn, 1.0f);
    EXPECT_FLOAT_EQ(req.easeOut, 0.25f);
    // Landing within 7 plays the landing sound.
    setClock(clock += 100);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
    EXPECT_FLOAT_EQ(req.easeIn, 0.25f);
    // The name alone would also fit a footstep. The distances of 4 and 30 belong to the landing
    // and set the two apart.
    bool landed = false;
    for (const Slot& s : slots())
        landed = landed || (s.name == "sounds/step.wav" && s.minDistance == 4 && s.maxDistance == 30);
    EXPECT_TRUE(landed);
}

TEST_F(TrooperTest, FallingProbeWithAndWithoutGround)
{
    entry(0, TPS_MOVETYPE_FALL, TPS_WEAPONTYPE_ANY, 0);
    entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    // The probe needs a physics world with its origin where the soldiers stand, so that positions
    // in the world and in the physics frame agree.
    physSetWorldOriginXY(0, 0);
    physCreateWorld();
    ASSERT_TRUE(physIsCreated());
    // The mask is the one the probe casts with. Were the ground category ever moved out of it, the
    // ray would miss every ground and the test would fail with no hint why; this stops it at
    // compile time.
    static_assert((0x98080FEu & PHYS_CAT_GROUND) != 0);
    // The box is 1 thick and its centre is put at -0.5, which brings the top face to height 0.
    dGeomID ground = dCreateBox(physGetTileSpace(), 10, 10, 1);
    dGeomSetPosition(ground, 0, 0, -0.5);
    physSetCollideBits(ground, PHYS_CAT_GROUND, 0);
    Vehicle over, high;
    over.position[2] = 1.0;   // the ray from 1.5 reaches the ground at 0
    high.position[2] = 10.0;  // 2.5 is too short
    OBJECT* a = trooper(&over);
    OBJECT* b = trooper(&high);
    // All soldiers get the same key with the falling bit. What differs is only the ground below
    // them, so the movement they end up with is the verdict of the probe.
    tslAnimSetTrooperWeapon(a, key(0, 0, TPS_MOVETYPE_STILL, 0, 0, 0, 0, 1));
    tslAnimSetTrooperWeapon(b, key(0, 0, TPS_MOVETYPE_STILL, 0, 0, 0, 0, 1));
    EXPECT_EQ(tslAnimGetTrooper(a)->move, TPS_MOVETYPE_STILL) << "ground under the feet: not falling";
    EXPECT_EQ(tslAnimGetTrooper(b)->move, TPS_MOVETYPE_FALL);
    // Beyond 200 the probe is not cast.
    Vehicle far;
    far.position[2] = 1.0;
    OBJECT* c = trooper(&far, 250);
    tslAnimSetTrooperWeapon(c, key(0, 0, TPS_MOVETYPE_STILL, 0, 0, 0, 0, 1));
    EXPECT_EQ(tslAnimGetTrooper(c)->move, TPS_MOVETYPE_FALL);
    // The geometry goes before the world whose space holds it.
    dGeomDestroy(ground);
    physDestroyWorld();
}

TEST_F(TrooperTest, AFiringWeaponPlaysItsSoldiersAttack)
{
    entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    tslAnimationBlend* attack = entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_RIFLE, TPS_POINTTYPE_ATTACK1, 1, 1);
    Vehicle v, own, empty;
    // Neither null nor a vehicle without a trooper may be followed any further. Both calls only
    // have to return.
    tslAnimNotifyFire(nullptr);
    tslAnimNotifyFire(&empty);  // no soldier on it
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    // The fire bit in the key only makes the soldier ready to attack; the blend starts with the
    // notice of a shot. That is why nothing plays between these two steps.
    tslAnimSetTrooperWeapon(o, key(1, 0, TPS_MOVETYPE_STILL, 0, 0));
    ASSERT_EQ(t->weaponType, TPS_WEAPONTYPE_RIFLE);
    EXPECT_FALSE(playing(t, attack));
    tslAnimNotifyFire(&v);
    EXPECT_TRUE(playing(t, attack));
    // An own-control record is what makes a soldier the player's own. The same key and the same
    // notice then lead to no attack on the trooper.
    VehOwnControl control{};
    own.ownControl = &control;
    OBJECT* mine = trooper(&own);
    tslAnimTrooper* m = tslAnimGetTrooper(mine);
    tslAnimSetTrooperWeapon(mine, key(1, 0, TPS_MOVETYPE_STILL, 0, 0));
    tslAnimNotifyFire(&own);
    EXPECT_FALSE(playing(m, attack)) << "the own soldier's fire is shown in first person";
    // The weapons code's firing event (6) on a soldier's object plays the same attack.
    Vehicle w;
    OBJECT* other = trooper(&w);
    tslAnimTrooper* u = tslAnimGetTrooper(other);
    tslAnimSetTrooperWeapon(other, key(1, 0, TPS_MOVETYPE_STILL, 0, 0));
    // Event 5 is tried before event 6 on the same soldier, so the silence cannot come from an
    // attack blend that is missing: the next call starts it.
    tslAnimStartEvent(other, 5);
    EXPECT_FALSE(playing(u, attack)) << "only event 6 fires";
    tslAnimStartEvent(nullptr, 6);
    tslAnimStartEvent(other, 6);
    EXPECT_TRUE(playing(u, attack));
    // The round the model chooses: the second while the weapon shows its other model.
    Vehicle none;
    EXPECT_EQ(tslAnimGetAmmoChoice(nullptr), -1);
    EXPECT_EQ(tslAnimGetAmmoChoice(&none), -1) << "no soldier model";
    EXPECT_EQ(tslAnimGetAmmoChoice(&w), 0);
    // The final 1 is the bit for the other weapon model. The choice of round is read from the flag
    // it sets, so 0 becomes 1 with the same weapon in the same row.
    tslAnimSetTrooperWeapon(other, key(1, 0, TPS_MOVETYPE_STILL, 0, 0, 0, 0, 0, 0, 0, 1));
    ASSERT_TRUE(u->flags & TSLANIM_WEAPON_ALT);
    EXPECT_EQ(tslAnimGetAmmoChoice(&w), 1);
}

TEST_F(TrooperTest, EveryShotOfTheWeaponsCodePlaysTheFirersAttack)
{
    entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    tslAnimationBlend* attack = entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_RIFLE, TPS_POINTTYPE_ATTACK1, 1, 1);
    // A weapon on the stack is enough for a shot: single fire, a cycle time of 1 and an endless
    // supply.
    weaponType rifle{};
    rifle.fireType = weapFT_SINGLESHOT;
    rifle.cycleTime = 1;
    VehicleWeaponSlot s{};
    s.weapon = &rifle;
    s.rounds[0] = -1;
    const double at[3] = {0, 0, 0};
    float m[16];
    matIdentity4x4f(m);
    double force[3];
    Vehicle v;
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    tslAnimSetTrooperWeapon(o, key(1, 0, TPS_MOVETYPE_STILL, 0, 0));
    ASSERT_FALSE(playing(t, attack));
    // A local, non-soldier shot: the remote model event does not run, only the shot's own notice.
    ASSERT_EQ(weapFire(force, &s, at, nullptr, m, 1.0, 5.0, 1, 0, 0, nullptr, nullptr, nullptr, &v), 1);
    EXPECT_TRUE(playing(t, attack));
    // A refused shot (the weapon still cycling) plays nothing.
    Vehicle w;
    OBJECT* p = trooper(&w);
    tslAnimTrooper* u = tslAnimGetTrooper(p);
    tslAnimSetTrooperWeapon(p, key(1, 0, TPS_MOVETYPE_STILL, 0, 0));
    // The slot may not fire again before 100, and the shot comes at 5.01, so the weapons code
    // refuses it. The other soldier is used because his attack blend has never run, which makes
    // the check clear.
    s.nextFireTime = 100;
    EXPECT_EQ(weapFire(force, &s, at, nullptr, m, 0.01, 5.01, 1, 0, 0, nullptr, nullptr, nullptr, &w), 0);
    EXPECT_FALSE(playing(u, attack));
}

TEST_F(TrooperTest, AttacksDeathsAndTwitches)
{
    const int R = TPS_WEAPONTYPE_RIFLE, G = TPS_WEAPONTYPE_GRENADE;
    entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    // Type 1 with two animations; the throw's length is that of the whole blend and is asked for
    // below.
    tslAnimationBlend* throwing = entry(0, TPS_MOVETYPE_STILL, G, TPS_POINTTYPE_ATTACK1, 2, 1);
    Vehicle v, rifleman;
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 1));
    EXPECT_EQ(t->row, 0) << "the first key is forced to row 0";
    setClock(10500);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 1));
    EXPECT_EQ(t->weaponType, G);
    setClock(11000);
    // The fire bit on the grenade row starts the throw. From here on the attack is held by time
    // and not by the trigger.
    tslAnimSetTrooperWeapon(o, key(1, 0, TPS_MOVETYPE_STILL, 0, 1));
    float d = tslGetBlendDuration(throwing);
    ASSERT_GT(d, 0.0f);
    // The duration is in seconds and the clock in milliseconds, so a factor of 900 is nine tenths
    // of it: a throw of 1 s would be held until 11900. The cast cuts off the fraction, and the
    // expected value has to be worked out in the same way.
    EXPECT_EQ(t->overrideUntil, 11000 + int32_t(900.0f * d));
    EXPECT_EQ(t->attackNext, t->overrideUntil);
    // A throw is a single attack, so the flag does not stay up. For the rifle further down it
    // does, and no time is set.
    EXPECT_FALSE(t->flags & TSLANIM_ATTACK1);
    setClock(11100);
    // The trigger is released after 100 ms, but the point stays on the attack until the time has
    // run out. One millisecond past it, the key's own point applies again and the time is set back
    // to 0.
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 1));
    EXPECT_EQ(t->point, TPS_POINTTYPE_ATTACK1) << "held for 90 % of the throw";
    EXPECT_TRUE(playing(t, throwing));
    setClock(uint32_t(t->overrideUntil) + 1);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 1));
    EXPECT_EQ(t->point, TPS_POINTTYPE_RELAXED);
    EXPECT_EQ(t->overrideUntil, 0);

    // A rifle keeps its flag.
    OBJECT* r = trooper(&rifleman);
    tslAnimTrooper* rt = tslAnimGetTrooper(r);
    tslAnimSetTrooperWeapon(r, key(1, 0, TPS_MOVETYPE_STILL, 0, 0));
    EXPECT_EQ(rt->weaponType, R);
    EXPECT_TRUE(rt->flags & TSLANIM_ATTACK1);
    EXPECT_EQ(rt->overrideUntil, 0);

    // Twitches: loop 10, 1/6 s eases; none while dead.
    tslAnimPlayTwitch(r);
    tslAnimationBlend* twitch = nullptr;
    // Which of the two twitches is played is not fixed, so the one that runs is looked up first
    // and then examined.
    for (tslAnimationBlend* b : tslTPSGetData().twitches[0])
        if (b && playing(rt, b))
            twitch = b;
    ASSERT_NE(twitch, nullptr);
    tslControlBlend* rec = tslBlendControlFindRunningBlend(rt->skeletonModel, twitch);
    EXPECT_EQ(rec->loopCount, 10);
    EXPECT_NEAR(rec->easeIn, 1.0f / 6.0f, 1e-6);
    EXPECT_NEAR(rec->easeOut, 1.0f / 6.0f, 1e-6);
    // A record made to be removed carries either a removal time or a callback. Either one will do;
    // with neither it would stay for good.
    EXPECT_NE(rec->removalTime + (rec->callback != nullptr), 0);

    // A PARA death plays once; repeating changes nothing.
    setClock(20000);
    // Dead and under the parachute at once, with the point for it, gives the death state 5, which
    // plays a blend. The body goes on hanging from the parachute, so no ragdoll is started yet.
    tslAnimSetTrooperWeapon(o, key(0, TPS_POINTTYPE_PARA, TPS_MOVETYPE_FALL, 0, 0, 0, 1, 0, 1));
    EXPECT_EQ(t->deathState, 5);
    tslAnimationBlend* death = tslTPSGetData().paraDeath;
    EXPECT_TRUE(playing(t, death));
    tslControlBlend* once = tslBlendControlFindRunningBlend(t->skeletonModel, death);
    EXPECT_EQ(once->loopCount, 1);
    EXPECT_EQ(once->mixin, 1);
    EXPECT_EQ(fpTpsRagdollStandIn().started, 0);
    setClock(20100);
    tslAnimSetTrooperWeapon(o, key(0, TPS_POINTTYPE_PARA, TPS_MOVETYPE_FALL, 0, 0, 0, 1, 0, 1));
    // The same record at the same address shows that the death did not start over with the second
    // key.
    EXPECT_EQ(tslBlendControlFindRunningBlend(t->skeletonModel, death), once);
    // Landing dead: a ragdoll that does not keep the pose.
    setClock(20200);
    // The parachute bit is gone and the dead bit is still set: he has reached the ground. The
    // state moves from 5 to 1 and the ragdoll takes over.
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0, 0, 1));
    EXPECT_EQ(t->deathState, 1);
    EXPECT_TRUE(t->flags & TSLANIM_DEAD);
    // Two conditions in one number: a single start counts 1, and a kept pose would add 100. Only
    // one start without the pose kept gives 1.
    EXPECT_EQ(fpTpsRagdollStandIn().started + (fpTpsRagdollStandIn().keepPose == 0 ? 0 : 100), 1)
        << "started, keep-pose false after the parachute death (own or in view)";
    // Others' deaths ragdoll only when seen; twitches stop.
    Vehicle unseen;
    OBJECT* u = trooper(&unseen, 30);
    // The first key comes with the dead bit off, so that the second one is a change from alive to
    // dead, and the difference in the counter belongs to that change.
    u->flags |= OBJECT_SKIPDRAWING;
    tslAnimSetTrooperWeapon(u, key(0, 0, TPS_MOVETYPE_STILL, 0, 0, 0, 0));
    int before = fpTpsRagdollStandIn().started;
    tslAnimSetTrooperWeapon(u, key(0, 0, TPS_MOVETYPE_STILL, 0, 0, 0, 1));
    int seenStarts = fpTpsRagdollStandIn().started - before;
    EXPECT_LE(seenStarts, 1);
    Vehicle own;
    VehOwnControl control;
    own.ownControl = &control;
    OBJECT* mine = trooper(&own, 0);
    tslAnimSetTrooperWeapon(mine, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
    before = fpTpsRagdollStandIn().started;
    tslAnimSetTrooperWeapon(mine, key(0, 0, TPS_MOVETYPE_STILL, 0, 0, 0, 1));
    // He stands at distance 0 with no view set up for him; for the own soldier the question of
    // being seen is not asked. He died on his feet, so the pose is kept, unlike after the
    // parachute.
    EXPECT_EQ(fpTpsRagdollStandIn().started - before, 1) << "the own soldier always";
    EXPECT_EQ(fpTpsRagdollStandIn().keepPose, 1);
    // A dead first key stops no fire sound of row -1.
    Vehicle fresh;
    OBJECT* f = trooper(&fresh);
    // A slot number is planted in row 0. The very first key finds row -1, and code that used this
    // as an index or took it for row 0 would clear or change the number.
    fresh.weaponRows[0].loopSlot = 5;
    tslAnimSetTrooperWeapon(f, key(0, 0, TPS_MOVETYPE_STILL, 0, 0, 0, 1));
    EXPECT_EQ(fresh.weaponRows[0].loopSlot, 5);
    EXPECT_EQ(tslAnimGetTrooper(f)->row, -1);
    // Twitches on the dead do nothing.
    tslAnimPlayTwitch(o);
    for (tslAnimationBlend* b : tslTPSGetData().twitches[0])
        EXPECT_FALSE(b && playing(t, b));
}

TEST_F(TrooperTest, WeightLayoutsAndReweighting)
{
    // A weight of -1 means that no value is expected in that place. The blend type matters as well
    // as the count: three animations of type 1 are weighted in another way than three of type 0.
    struct Row {
        int count, blendType;
        float aimElev, aimSide, aimThird;
        float w[4];
    } rows[] = {
        {3, 1, 0.25f, 0, 0, {0, 0.5f, 0.5f, -1}},             // layout 3
        {2, 1, 0.25f, 0, 0, {0.25f, 0.75f, -1, -1}},          // layout 2
        {3, 0, 0.75f, 0, 0, {1, 0.75f, 0.25f, -1}},           // layout 2 of type 0: the first slot carries 1
        {4, 1, 0, 0.5f, 0.25f, {0.375f, 0.125f, 0.375f, 0.125f}},  // layout 4
        {5, 1, 0, 1.0f, 1.0f, {0, 1, 0, 0}},                  // layout 5
        {2, 2, 0.5f, 0, 0, {1, 1, -1, -1}},                   // a single weight
    };
    int k = 0;
    // Worked for the first row: an elevation of 0.25 is halfway between the middle (0.5) and one
    // end (0), so those two share the weight and the third gets 0. Two animations split into 0.25
    // and 0.75. With side 0.5 and third 0.25 the four weights are the products 0.5 x 0.75, 0.5 x
    // 0.25 and the same again for the other side.
    for (const Row& r : rows) {
        // The table is emptied in each round, because a blend of the previous row would still
        // match the same key.
        tslTPSGetData().blends.clear();
        tslAnimationBlend* b = entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0, r.count, r.blendType);
        Vehicle v;
        OBJECT* o = trooper(&v, 20);
        tslAnimTrooper* t = tslAnimGetTrooper(o);
        // The weight is set equal to its target so that the update which runs with the key has
        // nothing to move. Otherwise the expected weights would depend on the time that has
        // passed.
        t->aimElev = t->aimElevTarget = r.aimElev;
        t->aimSide = r.aimSide;
        t->aimThird = t->aimThirdTarget = r.aimThird;
        setClock(11000 + uint32_t(k++) * 10);
        tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
        ASSERT_TRUE(playing(t, b)) << r.count;
        for (int i = 0; i < 4; ++i) {
            if (r.w[i] >= 0) {
                EXPECT_NEAR(weight(t, b, i), r.w[i], 1e-6) << r.count << "/" << r.blendType << " weight " << i;
            }
        }
        tslAnimReleaseModel(o);
    }
    // Re-weighting is skipped while the driving values are unchanged.
    tslTPSGetData().blends.clear();
    tslAnimationBlend* b = entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0, 2, 1);
    Vehicle v;
    OBJECT* o = trooper(&v, 20);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    t->aimElev = t->aimElevTarget = 0.5f;
    setClock(12000);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
    // The value last turned into weights is remembered. The next call compares the current
    // elevation with it to decide whether there is anything to do.
    EXPECT_FLOAT_EQ(t->aimElevApplied, 0.5f);
    tslAnimResetBlendRequest(t);
    auto& req = tslAnimGetBlendRequest();
    // The request is filled by hand to reach tslAnimPlayStateBlend without a key, which would
    // change the state around it.
    req.pose = 0;
    req.move = TPS_MOVETYPE_STILL;
    req.point = 0;
    req.weaponType = TPS_WEAPONTYPE_ANY;
    // Weights that the layout would never give for 0.5 are written on purpose. If they are still
    // there after the call, it really left the controls alone.
    tslBlendControlSetWeights(t->skeletonModel, b, 0.9f, 0.1f, 0, 0);
    EXPECT_EQ(tslAnimPlayStateBlend(&req), b);
    EXPECT_NEAR(weight(t, b, 0), 0.9f, 1e-6) << "unchanged: skipped";
    t->aimElev = t->aimElevTarget = 0.2f;
    tslAnimPlayStateBlend(&req);
    EXPECT_NEAR(weight(t, b, 0), 0.2f, 1e-6);
    // Two animations share a total of 1, so an elevation of 0.2 leaves 0.8 for the second.
    EXPECT_NEAR(t->aimWeights[1], 0.8f, 1e-6);
    // The speed is passed on to the running controls even when the elevation is the same as
    // before. A negative value plays backwards.
    t->speed = -1;
    tslAnimPlayStateBlend(&req);
    EXPECT_FLOAT_EQ(speedOf(t, b), -1.0f);
    req.pose = 3;
    EXPECT_EQ(tslAnimPlayStateBlend(&req), nullptr) << "no blend matches";
}

TEST_F(TrooperTest, OthersAutomaticFireLoopsUntilRelease)
{
    Vehicle v;
    // The soldier needs a weapon in each row's group, or his shots would be refused and the loop
    // would never start.
    arm(v);
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    for (VehWeaponRow& row : v.weaponRows) {
        row.fireSound = "sounds/fire.wav";
        row.soundMin = 3;
        row.soundMax = 300;
    }
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
    setClock(10500);
    // Two keys lead up to the trigger: the first one brings the weapon into his hand, the second
    // records its row as the one he fires from. A trigger pulled before that would still count for
    // the old row.
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 2));  // row 2: the SMG
    EXPECT_EQ(t->weaponType, TPS_WEAPONTYPE_SMG);
    setClock(10600);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 2));  // the row is recorded
    EXPECT_EQ(v.lastFireRow, 2);
    v.fireState = 1;
    setClock(11000);
    // Automatic fire starts a loop in the row's slot, and the ready window is set to 3000 ms from
    // the shot: 11000 + 3000 = 14000.
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_IDLE, 0, 2));
    EXPECT_EQ(t->fireLoop, 1);
    EXPECT_EQ(t->readyUntil, 14000);
    int loop = v.weaponRows[2].loopSlot;
    ASSERT_GT(loop, 0);
    EXPECT_TRUE(v.weaponRows[2].loopActive);
    EXPECT_EQ(slot(loop).kind, SND_KIND_LOOP);
    EXPECT_TRUE(slot(loop).secondary);
    EXPECT_EQ(slot(loop).name, "sounds/fire.wav");
    setClock(11100);
    // The trigger is still held. The loop that runs must be kept and not started again, which the
    // unchanged slot id shows. The key asks for a relaxed point, but inside the window he keeps
    // the weapon raised.
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 2));
    EXPECT_EQ(v.weaponRows[2].loopSlot, loop) << "one loop while the trigger is held";
    EXPECT_EQ(t->point, TPS_POINTTYPE_READY) << "within the ready window";
    // The release is seen at the next key. The row forgets its slot at once, while the sound
    // itself ends a little later, with the next update of the sound layer.
    v.fireState = 0;
    setClock(11200);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_IDLE, 0, 2));
    EXPECT_EQ(t->fireLoop, 0);
    EXPECT_EQ(v.weaponRows[2].loopSlot, -1);
    EXPECT_FALSE(v.weaponRows[2].loopActive);
    // The loop ends at release: its play time is cut to what it has played, so the next sound
    // update lets it go.
    const SOUND_SLOT* ending = sndSlotGet(loop);
    ASSERT_TRUE(ending && ending->inUse);
    EXPECT_GT(ending->maxPlayTime, 0) << "the loop is ended at release";
    sndSlotUpdate(false);
    EXPECT_EQ(slot(loop).id, -1) << "the loop stopped at release";
    // A single shot: a one-shot slot, no loop, the ready window still.
    setClock(12000);
    // Back on the rifle, again with a second key to record the row before the trigger is pulled.
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
    setClock(12050);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_IDLE, 0, 0));
    v.fireState = 1;
    setClock(12100);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_IDLE, 0, 0));
    EXPECT_EQ(t->fireLoop, 0);
    // The window opens for a single shot too: 12100 + 3000. It replaces the earlier end at 14000,
    // so it always counts from the last shot.
    EXPECT_EQ(t->readyUntil, 15100);
    EXPECT_EQ(v.weaponRows[0].loopSlot, -1);
    bool shot = false;
    for (const Slot& s : slots())
        shot = shot || (s.name == "sounds/fire.wav" && s.kind == SND_KIND_ONCE && s.secondary);
    EXPECT_TRUE(shot);
    // The own soldier's fire is not played here.
    Vehicle own;
    VehOwnControl control;
    own.ownControl = &control;
    OBJECT* mine = trooper(&own, 0);
    // The trigger is held in the own-control record and the row is an automatic one, so nothing
    // but his being the own soldier keeps the loop and the window away.
    control.triggers = 1;
    tslAnimSetTrooperWeapon(mine, key(0, 0, TPS_MOVETYPE_STILL, 0, 2));
    EXPECT_EQ(tslAnimGetTrooper(mine)->fireLoop, 0);
    EXPECT_EQ(tslAnimGetTrooper(mine)->readyUntil, 0);
}

TEST_F(TrooperTest, LevelOfDetailTimesAndZoom)
{
    Vehicle v;
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    struct Row {
        float distance;
        int32_t after;
        int body;
    } rows[] = {{5, 100, 0}, {12, 500, 1}, {16, 1000, 2}, {29, 1000, 3}, {30, 2000, 3}, {76, 2000, 3}, {1000, 2000, 4}};
    // The clock stays at 10000, so the second column is simply the pause until the next check: 100
    // ms close by, 500, 1000 and then 2000 farther off. The body level is the index into the five
    // models. Between 29 and 30 only the pause changes, the level is 3 for both.
    for (const Row& r : rows) {
        tslAnimUpdateLOD(t, r.distance);
        EXPECT_EQ(t->lodCheckTime, 10000 + r.after) << r.distance;
        EXPECT_EQ(t->bodySet.sets[0].current, r.body) << r.distance;
    }
    tslModel* current = tslModelAltCurrentModel(&t->bodySet);
    ASSERT_NE(current, nullptr);
    // Zero up to here: picking a level does not update the model. The update then stores the clock
    // in seconds, so 10000 ms reads as 10.
    EXPECT_EQ(current->lastUpdateTime, 0.0f);
    tslModelAltUpdate(&t->bodySet, false, true);
    EXPECT_FLOAT_EQ(current->lastUpdateTime, 10.0f) << "the set updates its current level";
    // Through binoculars a fifth of the distance; aiming half.
    fpFPSGetState().weaponInHand = BINOCS;
    // The zoom makes him look nearer, so both the level and the pause follow the shortened
    // distance. The flags are put back after each case, since the first-person state is shared.
    tslAnimUpdateLOD(t, 76);
    EXPECT_EQ(t->bodySet.sets[0].current, 1) << "76 / 5 = 15.2, taken as 15";
    EXPECT_EQ(t->lodCheckTime, 10000 + 1000);
    fpFPSGetState().weaponInHand = NO_WEAPON;
    fpFPSGetState().stateFlags |= FPS_STATE_AIM;
    tslAnimUpdateLOD(t, 76);
    EXPECT_EQ(t->bodySet.sets[0].current, 3) << "76 / 2 = 38";
    fpFPSGetState().stateFlags &= ~uint32_t(FPS_STATE_AIM);
    // The weapon levels scale by the weapon type: a rifle shows its first level to 40.
    tslAnimUpdateLOD(t, 39);
    EXPECT_EQ(t->weaponSets[0].sets[0].current, 0);
    // The weapon holds its first level much longer than the body does: at 39 the body is on a
    // later level already while the rifle still shows level 0.
    tslAnimUpdateLOD(t, 41);
    EXPECT_EQ(t->weaponSets[0].sets[0].current, 1);
    // The skeleton's bias: the scale times the distance, at most min(20, 0.15 d).
    tslAnimSetLodScale(0.1f);
    tslAnimUpdateLOD(t, 50);
    // 0.1 x 50 is 5, below the cap of 0.15 x 50 = 7.5, so the product counts. With a scale of 1
    // the product is 50 and the cap of 7.5 takes over; the upper limit of 20 is not reached at
    // this distance.
    EXPECT_FLOAT_EQ(t->skeletonModel->lodBias, 5.0f);
    tslAnimSetLodScale(1.0f);
    tslAnimUpdateLOD(t, 50);
    EXPECT_FLOAT_EQ(t->skeletonModel->lodBias, 7.5f);
    // A distance that is not a number is checked again after 100 ms, as for a soldier close by, so
    // he does not stay on a wrong level for long.
    tslAnimUpdateLOD(t, std::nanf(""));
    EXPECT_EQ(t->lodCheckTime, 10000 + 100);
}

TEST_F(TrooperTest, FootstepsBySurfaceOwnerAndTime)
{
    Vehicle v, own;
    VehOwnControl control;
    own.ownControl = &control;
    OBJECT* o = trooper(&v, 30);  // beyond 20: no surface probe
    OBJECT* mine = trooper(&own, 30);
    mine->flags |= OBJECT_DYNASHADOW;
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    // At this distance the surface is not probed, so the value written here is the one that is
    // used. That lets the test choose the surface without building any ground.
    t->skeletonModel->surface = 0;
    {
        LogCapture log;
        tslPlayFootstepSound(o, t->skeletonModel, 0);
        EXPECT_NE(log.text().find("tslPlayFootstepSound: Event 0, Surface 0, Sound >sounds/step.wav<"),
                  std::string::npos);
    }
    std::vector<Slot> all = slots();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_FLOAT_EQ(all[0].volume, 1.5f);
    // 20 is the distance of surface 0; the table adds the surface number.
    EXPECT_FLOAT_EQ(all[0].maxDistance, 20.0f);
    EXPECT_TRUE(all[0].attached);
    tslPlayFootstepSound(o, t->skeletonModel, 1);
    EXPECT_EQ(slots().size(), 1u) << "one footstep per 250 ms";
    // Exactly 250 ms after the first step the next one is allowed. The step refused in between did
    // not move the limit.
    setClock(10250);
    t->skeletonModel->surface = 13;  // 10 and up use surface 0
    tslPlayFootstepSound(o, t->skeletonModel, 1);
    EXPECT_EQ(slots().size(), 2u);
    setClock(10500);
    t->skeletonModel->surface = 3;
    // The only step sound of surface 3 stands under the forward movement, so finding it proves
    // that the strafe was looked up there.
    t->move = TPS_MOVETYPE_STRAFE_LEFT;  // strafes use FORWARD
    tslPlayFootstepSound(o, t->skeletonModel, 1);
    bool surface3 = false;
    for (const Slot& s : slots())
        surface3 = surface3 || (s.name == "sounds/fire.wav" && s.maxDistance == 23.0f);
    EXPECT_TRUE(surface3);
    setClock(10750);
    // -1 means that no ground was found. This is reported and nothing is played; the check against
    // 10 would not catch it, since it only looks at the upper end.
    t->skeletonModel->surface = -1;
    {
        LogCapture log;
        size_t before = slots().size();
        tslPlayFootstepSound(o, t->skeletonModel, 1);
        EXPECT_NE(log.text().find("No surface underfoot, possible fall"), std::string::npos);
        EXPECT_EQ(slots().size(), before);
    }
    // The own soldier hears it unpositioned.
    tslAnimTrooper* m = tslAnimGetTrooper(mine);
    m->skeletonModel->surface = 0;
    // The earlier sounds are still playing, so the new slot is found by comparing the ids before
    // and after. The own soldier has a limit of his own: the other's step at the same clock does
    // not hold his back.
    std::vector<Slot> before = slots();
    tslPlayFootstepSound(mine, m->skeletonModel, 0);
    all = slots();
    ASSERT_EQ(all.size(), before.size() + 1);
    for (const Slot& s : all) {
        bool old = false;
        for (const Slot& b : before)
            old = old || b.id == s.id;
        if (!old) {
            EXPECT_FALSE(s.attached) << "the own soldier's step is not positioned";
            EXPECT_EQ(s.kind, SND_KIND_ONCE);
            EXPECT_FALSE(sndSlotGet(s.id)->positional);
        }
    }
    // Events: footsteps, mesh and model visibility, unknown types.
    LogCapture log;
    // With no model there is no event to read, so the type logged is -1 and nothing else happens.
    tslAnimExecuteEvent(o, nullptr, 0);
    EXPECT_NE(log.text().find("tslAnimExecuteEvent: -1"), std::string::npos);
}

TEST_F(TrooperTest, WadingPlaysOnlyTheWaterSound)
{
    entry(0, TPS_MOVETYPE_FORWARD, TPS_WEAPONTYPE_ANY, 0);
    Vehicle own;
    VehOwnControl control;
    own.ownControl = &control;
    OBJECT* mine = trooper(&own, 0);
    tslAnimTrooper* t = tslAnimGetTrooper(mine);
    tslAnimSetTrooperWeapon(mine, key(0, 0, TPS_MOVETYPE_FORWARD, 0, 0));
    // The depth comes from the first-person state, which concerns the own soldier only. Any depth
    // above 0 here replaces both the loop of the ground and the steps.
    fpFPSGetState().wadingDepth = 0.4f;
    tslAnimUpdateSounds(&t->soundState);
    std::vector<Slot> all = slots();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, "sounds/troop/waterwalk.wav");
    EXPECT_FLOAT_EQ(all[0].volume, 0.75f);
    EXPECT_EQ(all[0].kind, SND_KIND_LOOP);
    // A second passes, long enough for several steps. There is still one slot, so neither the loop
    // was doubled nor a step added.
    setClock(11000);
    tslAnimUpdateSounds(&t->soundState);
    EXPECT_EQ(slots().size(), 1u);
    // Out of the water: the loop of the surface and timed steps.
    fpFPSGetState().wadingDepth = 0;
    setClock(12000);
    tslAnimUpdateSounds(&t->soundState);
    all = slots();
    bool water = false, loop = false, step = false;
    for (const Slot& s : all) {
        water = water || s.name == "sounds/troop/waterwalk.wav";
        loop = loop || s.name == "sounds/loop.wav";
        step = step || s.name == "sounds/step.wav";
    }
    EXPECT_FALSE(water);
    EXPECT_TRUE(loop);
    EXPECT_TRUE(step);
    // The step at 12000 sets the next one 400 ms later for this movement. These steps go by time,
    // unlike those that an animation event sets off.
    EXPECT_EQ(t->soundState.nextStep, 12400);
    // Stopping clears the name together with the slot. The name is what the next update compares
    // to see whether the right loop is running.
    tslAnimStopSounds(&t->soundState);
    EXPECT_EQ(t->soundState.loopSlot, -1);
    EXPECT_EQ(t->soundState.loopName, nullptr);
    // A surface of 10 and up has no loop sound (beyond 8: no timed step probes the surface).
    mine->viewDistance = 30;
    t->skeletonModel->surface = 12;
    setClock(13000);
    tslAnimUpdateSounds(&t->soundState);
    EXPECT_EQ(t->soundState.loopSlot, -1);
    EXPECT_EQ(t->soundState.loopName, nullptr);
}

TEST_F(TrooperTest, BoneFirePointAndHitQueries)
{
    entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    // Three postures with their own entries, so that the later rows really change the pose; a
    // state that finds no blend would make the fire point hard to judge.
    entry(2, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    entry(1, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, TPS_POINTTYPE_AIM);
    Vehicle v;
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    float m[16];
    // Before the first key the row is -1 and there is no weapon whose bone could be asked for.
    EXPECT_EQ(tslAnimGetBoneMatrix(o, m, "firepoint", 0), 0) << "no row yet";
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
    // The map row has no mount: no models.
    setClock(10050);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 7));
    {
        LogCapture log;
        EXPECT_EQ(tslAnimGetBoneMatrix(o, m, "firepoint", 0), 0);
        EXPECT_NE(log.text().find("tslAnimGetBoneMatrix: Null weapon model"), std::string::npos);
    }
    // The pistol has no firepoint: the identity and its message.
    setClock(10100);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 3));
    tslModelUpdate(t->skeletonModel, 1, 0);
    {
        LogCapture log;
        // The matrix is filled with junk first. If the call only reported success and did not
        // write, the comparison with the identity would fail.
        memset(m, 0x7f, sizeof m);
        EXPECT_EQ(tslAnimGetBoneMatrix(o, m, "firepoint", 0), 1);
        EXPECT_NE(log.text().find("tslAnimGetBoneMatrix: Failed to find firepoint bone, using IdentityMatrix!"),
                  std::string::npos);
        const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        EXPECT_EQ(memcmp(m, id, sizeof id), 0);
        // The time of a successful query is recorded. The tick uses it to hide a grenade for a
        // while after the throw.
        EXPECT_EQ(t->lastBoneQuery, 10100);
        // A missing fire point is replaced by the identity, a missing eject point is not: the call
        // returns 0 and no casing leaves.
        EXPECT_EQ(tslAnimGetEjectPointMatrix(o, m, 0), 0);
    }
    // The rifle's firepoint sits 0.6 along the grip, placed on the hand.
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
    setClock(10200);
    // The skeleton has to be posed before a bone is asked for, since the weapon hangs on the hand
    // and takes its place from the latest pose.
    tslModelUpdate(t->skeletonModel, 1, 0);
    ASSERT_EQ(tslAnimGetBoneMatrix(o, m, "firepoint", 0), 1);
    float hand[16];
    ASSERT_TRUE(tslGetBonePosition(t->skeletonModel, "Bip01 R Hand", hand));
    // 0.6 from the hand in the horizontal plane (the model heading turns it about z).
    EXPECT_NEAR(std::hypot(m[12] - hand[12], m[13] - hand[13]), 0.6f, 1e-4);
    EXPECT_NEAR(m[14], hand[14], 1e-4);
    // Only the height of the world matrix is changed, so a shift of 0.5 must appear in the height
    // alone. It is set back because the checks that follow use the same matrix.
    t->worldMatrix[14] = 0.5f;
    ASSERT_EQ(tslAnimGetBoneMatrix(o, m, "firepoint", 1), 1);
    EXPECT_NEAR(m[14], hand[14] + 0.5f, 1e-4) << "to the world: times worldMatrix";
    t->worldMatrix[14] = 0;
    // Fire points by posture (model space, no weapon model): heights from the adjustments.
    fpAdjustFirstPerson()[{0, TPS_MOVETYPE_STILL}] = 1.6f;
    // The result lies a fixed amount below each height: 1.6 gives 1.2 standing, 0.4 gives 0.3
    // prone, 0.8 gives 0.7 crouched when aiming and 0.5 when not. The last two show that the point
    // counts as well as the posture.
    fpAdjustFirstPerson()[{2, TPS_MOVETYPE_STILL}] = 0.4f;
    fpAdjustFirstPerson()[{1, TPS_MOVETYPE_STILL}] = 0.8f;
    entry(1, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    struct Row {
        int pose, point;
        float z, y;
    } rows[] = {{0, 0, 1.2f, -1}, {2, 0, 0.3f, -1}, {1, TPS_POINTTYPE_AIM, 0.7f, -1}, {1, 0, 0.5f, -1}};
    uint32_t clock = 10300;
    for (const Row& r : rows) {
        setClock(clock += 100);
        tslAnimSetTrooperWeapon(o, key(0, r.point, TPS_MOVETYPE_STILL, r.pose, 0));
        ASSERT_EQ(t->pose, r.pose);
        ASSERT_EQ(tslAnimGetFirePointMatrix(o, m, 0), 1);
        EXPECT_NEAR(m[14], r.z, 1e-5) << r.pose;
        EXPECT_NEAR(m[13], r.y, 1e-5) << "others' fire points turn 180 degrees";
    }
    // Elevation turns the offset about x: a full-up aim of 1 lifts it by 80 degrees.
    v.aimValues[0] = 1.0f;
    // The offset is 1 long and points to -y. Turned up by 80 degrees it keeps cos(80) = 0.174 of
    // its length in the plane, and the rest goes into the height.
    ASSERT_EQ(tslAnimGetFirePointMatrix(o, m, 0), 1);
    EXPECT_NEAR(m[13], -std::cos(80 * kPi / 180), 1e-4);
    v.aimValues[0] = std::nanf("");
    ASSERT_EQ(tslAnimGetFirePointMatrix(o, m, 0), 1);
    EXPECT_NEAR(m[13], -1.0f, 1e-5) << "a NaN aim counts as 0";

    // Hits: value 7 for an enlarged soldier finds class-2 bones without the box test.
    tslModelUpdate(t->skeletonModel, 1, 0);
    int bone = -1;
    float point[3];
    const float missA[3] = {5, 5, 5}, missB[3] = {6, 5, 5};
    memcpy(o->matrix, t->worldMatrix, sizeof o->matrix);
    // One bone gets class 2 and is the only one with it, so the bone that comes back is known. The
    // segment lies 5 to the side and would miss any box.
    tslHitLocationClasses[20] = 2;
    EXPECT_EQ(tslAnimHitTest(o, missA, missB, &bone, point), 0);
    // Bit 0x10 marks the enlarged soldier. The same segment is a hit now, although it touches
    // nothing. The bit and the class are cleared again before the normal test below.
    v.displayFlags = 0x10;
    EXPECT_EQ(tslAnimHitTest(o, missA, missB, &bone, point), 1);
    EXPECT_EQ(bone, 20);
    tslHitLocationClasses[20] = 0;
    v.displayFlags = 0;
    // A shot through bone 0's box from the side.
    const float in[3] = {-1, 0, 0.0f}, out[3] = {1, 0, 0.0f};
    // A segment of length 2 through the origin, where the first bone stands. The box test applies
    // here, as he is no longer enlarged.
    EXPECT_EQ(tslAnimHitTest(o, in, out, &bone, point), 1);
    EXPECT_EQ(bone, 0);
}

// A shot in the world frame finds the body part it passes through, by the zone of its bone, and
// the crossing comes back in the world at that bone; a shot beside him and a model that is no
// soldier's find nothing.
TEST_F(TrooperTest, AShotInTheWorldFindsTheZoneOfTheBoneItCrosses)
{
    entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    Vehicle v;
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
    tslModelUpdate(t->skeletonModel, 1, 0);
    int32_t saved[60];
    // The whole table is saved because the loop below rewrites it for each bone. It is copied back
    // at the end.
    memcpy(saved, tslHitLocationClasses, sizeof saved);
    const skeleton* sk = tslGetModelSkeleton(t->skeletonModel);
    ASSERT_TRUE(sk && sk->Bones);
    // The soldier stands away from the render origin, turned about two axes: the way into his
    // frame and back counts, every term of the turn with it.
    const float ca = std::cos(0.5f), sa = std::sin(0.5f), cb = std::cos(0.7f), sb = std::sin(0.7f);
    // Rows 0 to 2 are the turned axes, the last row is the place (30, -20, 7). With both angles
    // away from 0 a transposed matrix or a swapped axis moves the result by far more than the
    // tolerance.
    float place[16] = {ca, sa, 0, 0, -sa * cb, ca * cb, sb, 0, sa * sb, -ca * sb, cb, 0, 30, -20, 7, 1};
    memcpy(o->matrix, place, sizeof place);
    float C[16];
    // Vectors are rows here, so the left factor is applied first: from the model by his own world
    // matrix and then by the object's.
    matMultiply4x4f(C, t->worldMatrix, o->matrix);
    // Where a bone of the posed soldier stands in the world.
    auto boneInWorld = [&](const char* bone, Vec3d* w) {
        float m[16];
        if (!tslGetBonePosition(t->skeletonModel, bone, m))
            return false;
        // Written out by hand and not taken from a helper of the hit code, so that a mistake in
        // the way back cannot cancel itself out.
        const Vec3f at{C[12] + m[12] * C[0] + m[13] * C[4] + m[14] * C[8],
                       C[13] + m[12] * C[1] + m[13] * C[5] + m[14] * C[9],
                       C[14] + m[12] * C[2] + m[13] * C[6] + m[14] * C[10]};
        renderToWorld(w, at);
        return true;
    };
    struct Row {
        const char* bone;
        int zone;
    } rows[] = {{"Bip01 Head", 0}, {"Bip01 Spine1", 1}, {"Bip01 L Forearm", 2}, {"Bip01 R Calf", 3}};
    for (const Row& r : rows) {
        // The sample's bones stand close in a chain: only the bone asked for has a zone.
        int index = -1;
        for (int32_t b = 0; b < sk->BoneCount && b < 60; ++b) {
            tslHitLocationClasses[b] = -1;
            if (strcmp(sk->Bones[b].Name, r.bone) == 0)
                index = b;
        }
        ASSERT_GE(index, 0) << r.bone;
        // The class comes from the bone's name, the same rule the game uses, while the zone in the
        // row is the value expected from it.
        tslHitLocationClasses[index] = tslHitClassOfBoneName(r.bone);
        Vec3d w;
        ASSERT_TRUE(boneInWorld(r.bone, &w)) << r.bone;
        // The shot runs 6 units along y with the bone in the middle. It starts well outside the
        // body, so the crossing has to be found on the way and is not simply the start.
        const double start[3] = {w.x, w.y - 3, w.z}, end[3] = {w.x, w.y + 3, w.z};
        int part = -1;
        double point[3] = {0, 0, 0};
        // The part must be the one bone that has a class. The neighbours are so close that the
        // segment passes their boxes too, but -1 takes them out.
        ASSERT_EQ(tslAnimSegmentHitTest(o, start, end, &part, point), 1) << r.bone;
        EXPECT_EQ(part, index) << r.bone;
        EXPECT_EQ(tslAnimGetHitLocation(part), r.zone) << r.bone;
        // On the bone's small box.
        EXPECT_NEAR(point[0], w.x, 0.18) << r.bone;
        EXPECT_NEAR(point[1], w.y, 0.18) << r.bone;
        EXPECT_NEAR(point[2], w.z, 0.18) << r.bone;
        const double beside[3] = {w.x + 5, w.y - 3, w.z}, besideEnd[3] = {w.x + 5, w.y + 3, w.z};
        EXPECT_EQ(tslAnimSegmentHitTest(o, beside, besideEnd, &part, point), 0) << r.bone;
    }
    // Another model far off, with the soldier behind its user pointer, is not taken for him.
    OBJECT other{};
    // The user pointer does lead to a trooper, yet this object is not the one he was made with.
    // Following the pointer without that check would place him at the wrong spot or report a hit
    // on a foreign model.
    other.user = t;
    float far[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 500, 500, -500, 1};
    memcpy(other.matrix, far, sizeof far);
    Vec3d w;
    ASSERT_TRUE(boneInWorld("Bip01 R Calf", &w));
    const double a[3] = {w.x, w.y - 3, w.z}, b[3] = {w.x, w.y + 3, w.z};
    int part = -1;
    double point[3];
    // The control: the same segment does hit the real soldier, so the miss on the next line is due
    // to the object and not to a bad aim.
    EXPECT_EQ(tslAnimSegmentHitTest(o, a, b, &part, point), 1);
    EXPECT_EQ(tslAnimSegmentHitTest(&other, a, b, &part, point), 0) << "not a soldier's model";
    memcpy(tslHitLocationClasses, saved, sizeof saved);
}

// Another player's soldier where the host's update puts him: his body stands at the reported
// place, so a shot across his chest at the height his skeleton gives names a chest bone; the
// same shot where an unplaced model stands, 2.5 m higher, or mirrored about his origin in height
// finds nothing.
TEST_F(TrooperTest, AnotherPlayersSoldierIsStruckInTheChestWhereTheHostPutsHim)
{
    entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    // A one-line type table, copied from the soldier's type. The update finds its type by the
    // weapon spec, so these four bytes and those in the message must match.
    std::vector<VehicleType> table(1, *type_);
    table[0].WeaponSpec = WEAPON_SPEC{1, 7, 4, 1};
    strcpy(table[0].Id, "rifleman");
    vehtypeSetTable(table);
    // These are globals of the running game: saved, set for an online round, and put back at the
    // end together with the type table and the vehicle pool.
    const int savedOnline = rnmainOnline;
    rnmainOnline = 1;
    gmlpFrameTime = 100000;
    vehPoolReset();
    vehupdateReset();
    int32_t saved[60];
    memcpy(saved, tslHitLocationClasses, sizeof saved);

    // The host's full update: 1 km out, 85 m up, turned half a radian.
    const double at[3] = {1200.5, -340.25, 85.0};
    VehicleState u;
    u.vehicleIndex = 21;
    u.stamp = 1;
    u.flags = VS_IDENTITY | VS_POSITION;
    memcpy(u.vehicleType, &table[0].WeaponSpec, 4);
    u.country = 1;
    // Positions travel as whole hundredths, with the height raised by 2000 first. 1200.5 becomes
    // 120050, -340.25 becomes -34025, and the height of 85 becomes 208500.
    for (int i = 0; i < 3; ++i)
        u.position[i] = int32_t(std::lround((at[i] + (i == 2 ? 2000 : 0)) * 100));
    vehupdatePutI16(u.aux[3] + 4, 5000);
    // The update names vehicle 21, which does not exist yet. With its type and its place in the
    // message, the vehicle is created from it.
    vehupdateProcessStateUpdate(u);
    Vehicle* v = vehFindById(21);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->type->Type, VEH_TYPE_PERSON);
    // His model as the frame makes a remote soldier's, placed by the frame's step.
    v->objectData = new VehicleObjectData;
    OBJECT* o = tslAnimVehicleModel(v, -1);
    ASSERT_NE(o, nullptr);
    objects_.push_back(o);
    v->objectData->root = o;
    // The step works on the time since the last frame, so the clock must move before it is called.
    gmlpFrameTime += 25; // the next frame
    vehRemoteFrameStep(v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
    tslModelUpdate(t->skeletonModel, 1, 0);

    // The chest's height over his origin (the model's z points down); the fixture's chain stands
    // on his vertical, which his turn leaves in place. Its bones stand close: only the chest's
    // have a zone.
    const skeleton* sk = tslGetModelSkeleton(t->skeletonModel);
    ASSERT_TRUE(sk && sk->Bones);
    std::vector<int> chest;
    // All bones but those of the spine get -1 and can no longer be hit. Several spine bones stand
    // close together, so any of them is accepted as the chest.
    for (int32_t b = 0; b < sk->BoneCount && b < 60; ++b) {
        const bool torso = strncmp(sk->Bones[b].Name, "Bip01 Spine", 11) == 0;
        tslHitLocationClasses[b] = torso ? tslHitClassOfBoneName(sk->Bones[b].Name) : -1;
        if (torso)
            chest.push_back(b);
    }
    ASSERT_FALSE(chest.empty());
    float spine[16];
    ASSERT_TRUE(tslGetBonePosition(t->skeletonModel, "Bip01 Spine1", spine));
    // The chest has to stand on his vertical axis. Were it off to the side, his turn would carry
    // it away from the reported x and y and the shots below would miss for another reason.
    ASSERT_NEAR(spine[12], 0.0f, 1e-4f);
    ASSERT_NEAR(spine[13], 0.0f, 1e-4f);
    const double height = -spine[14];
    struct Row {
        double x, y, z;
        bool hit;
        const char* what;
    } rows[] = {{at[0], at[1], at[2] + height, true, "across his chest"},
                {0, 0, height, false, "where a model never placed stands"},
                {at[0], at[1], at[2] + height + 2.5, false, "above his head"},
                {at[0], at[1], at[2] - height, false, "mirrored in height"}};
    // Each shot is slanted in y by 2 over a length of 8 and passes the given point at its middle.
    // The height is the same at both ends, so the row alone decides at which height the body is
    // crossed.
    for (const Row& r : rows) {
        const double start[3] = {r.x - 4, r.y + 1, r.z}, end[3] = {r.x + 4, r.y - 1, r.z};
        int part = -1;
        double point[3] = {0, 0, 0};
        ASSERT_EQ(tslAnimSegmentHitTest(o, start, end, &part, point), r.hit ? 1 : 0) << r.what;
        if (!r.hit)
            continue;
        EXPECT_NE(std::find(chest.begin(), chest.end(), part), chest.end()) << part;
        EXPECT_EQ(tslAnimGetHitLocation(part), 1);
        // On the bone's small box, on the shot's line.
        EXPECT_NEAR(point[0], at[0], 0.2);
        EXPECT_NEAR(point[1], at[1], 0.2);
        EXPECT_NEAR(point[2], at[2] + height, 0.2);
    }
    memcpy(tslHitLocationClasses, saved, sizeof saved);
    // The root is taken out before the holder is deleted: the object is in the fixture's list and
    // is released by the tear-down, so it must not go with the vehicle as well.
    v->objectData->root = nullptr;
    delete v->objectData;
    v->objectData = nullptr;
    vehReleaseVehicle(v);
    vehPoolReset();
    vehtypeSetTable({});
    rnmainOnline = savedOnline;
}

// Under Xvfb: a trooper's body drawn at two distances and read back: the nearer level is wider.
TEST_F(TrooperTest, DrawnTrooperShowsTheLevelItsDistanceSelects)
{
    // With the fixture's recording hook taken out, the models go to the real OpenGL context and
    // can be read back from the frame buffer.
    tslSetDrawHook(nullptr);
    entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    Vehicle v;
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
    int width = 64, height = 64;
    glViewport(0, 0, width, height);
    auto frame = [&](float distance, uint32_t clock) {
        setClock(clock);
        tslAnimUpdateLOD(t, distance);
        tslModelUpdate(t->skeletonModel, 0, 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Without depth test and culling the triangle appears whatever its winding and depth, so
        // the pixels depend on its size alone.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        tslModelAltRender(&t->bodySet, 0);
        glFinish();
        std::vector<uint8_t> pixels(size_t(width * height * 4));
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    auto lit = [&](const std::vector<uint8_t>& p, float x, float y) {
        // Maps the range -1 to 1 to pixels: 0 becomes column 32 of 64. The image is read from the
        // bottom row up, the same direction as y, so no flip is needed.
        int px = int((x + 1) / 2 * float(width)), py = int((y + 1) / 2 * float(height));
        const uint8_t* c = &p[size_t((py * width + px) * 4)];
        return c[0] + c[1] + c[2] > 30;
    };
    // The body triangle of level n spans its half-width 0.3 - 0.05 n around the spine bone.
    float spine[16];
    ASSERT_TRUE(tslGetBonePosition(t->skeletonModel, "Bip01 Spine1", spine));
    // The distances select levels 0 and 3. The two frames have different clocks, as the model
    // would not be updated twice for the same time.
    std::vector<uint8_t> nearFrame = frame(5, 20000);
    std::vector<uint8_t> farFrame = frame(50, 20100);
    auto count = [&](const std::vector<uint8_t>& p) {
        int n = 0;
        // Four bytes per pixel; the first three are summed and alpha is left out, since the
        // background is cleared with an alpha of 1.
        for (size_t i = 0; i + 3 < p.size(); i += 4)
            n += p[i] + p[i + 1] + p[i + 2] > 30;
        return n;
    };
    EXPECT_EQ(t->bodySet.sets[0].current, 3);
    int nearCount = count(nearFrame), farCount = count(farFrame);
    EXPECT_GT(farCount, 10) << "level 4 is drawn";
    // Half-widths 0.3 and 0.15: four times the area, less the edge pixels.
    EXPECT_GT(nearCount, 3 * farCount) << "level 1 is the wide one";
    EXPECT_TRUE(lit(nearFrame, spine[12], spine[13]));
    EXPECT_TRUE(lit(farFrame, spine[12], spine[13]));

}

TEST_F(TrooperTest, IdleMotionOnlyWithinTenAndNotWhileTheLoopFires)
{
    const int S = TPS_WEAPONTYPE_SMG;
    entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, TPS_POINTTYPE_AIM);
    tslAnimationBlend* motion = entry(0, TPS_MOVETYPE_STILL, S, TPS_POINTTYPE_MOTION);
    // Each row changes one thing against the first: the distance by a hundredth, the point, or the
    // trigger. When aiming, the motion does play but with a fixed weight of 1.
    struct Row {
        float distance;
        int point;
        uint32_t fireState;
        bool plays;
        float lo, hi;  // weight range when played
    } rows[] = {
        {10.0f, 0, 0, true, 1, 3},
        {10.01f, 0, 0, false, 0, 0},
        {3.0f, TPS_POINTTYPE_AIM, 0, true, 1, 1},
        {3.0f, 0, 1, false, 0, 0},  // the automatic loop runs
    };
    uint32_t clock = 11000;
    for (const Row& r : rows) {
        // A fresh soldier per row, as a motion that was started once would still be running in the
        // next.
        Vehicle v;
        arm(v);
        for (VehWeaponRow& row : v.weaponRows)
            row.fireSound = "sounds/fire.wav";
        OBJECT* o = trooper(&v, r.distance);
        tslAnimTrooper* t = tslAnimGetTrooper(o);
        setClock(clock += 100);
        tslAnimSetTrooperWeapon(o, key(0, r.point, TPS_MOVETYPE_IDLE, 0, 0));
        setClock(clock += 100);
        tslAnimSetTrooperWeapon(o, key(0, r.point, TPS_MOVETYPE_IDLE, 0, 2));
        setClock(clock += 100);
        tslAnimSetTrooperWeapon(o, key(0, r.point, TPS_MOVETYPE_IDLE, 0, 2));  // the row is recorded
        v.fireState = r.fireState;
        setClock(clock += 100);
        tslAnimSetTrooperWeapon(o, key(0, r.point, TPS_MOVETYPE_IDLE, 0, 2));
        ASSERT_EQ(t->weaponType, S);
        EXPECT_EQ(t->fireLoop, int(r.fireState)) << r.distance;
        // Idling does not start the motion. It comes with the change to standing still in the next
        // key, so this check proves that the result below belongs to that key.
        EXPECT_FALSE(playing(t, motion));
        setClock(clock += 100);
        tslAnimSetTrooperWeapon(o, key(0, r.point, TPS_MOVETYPE_STILL, 0, 2));
        EXPECT_EQ(playing(t, motion), r.plays) << r.distance << " point " << r.point << " fire " << r.fireState;
        if (r.plays) {
            EXPECT_GE(weight(t, motion, 0), r.lo);
            EXPECT_LE(weight(t, motion, 0), r.hi);
        }
        // Ends the fire loop of the last row's soldier. His vehicle goes out of scope here, and a
        // loop left running would keep its slot.
        tslAnimStopFireSound(t, -1);
    }
}

TEST_F(TrooperTest, OthersDeathsRagdollOnlyInsideTheViewFrustum)
{
    entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    // The camera and the fog are shared by all tests, so both are kept and put back at the end,
    // followed by an update of the frustum.
    const CamViewPoint saved = camGetViewPoint();
    const uint32_t savedFog = oglGetRenderState(oglRENDERSTATE_FOGEND);
    viewAlongZ();
    struct Row {
        float x, y, z;
        int started;
    } rows[] = {{0, 0, 20, 1}, {5, -5, 20, 1}, {0, 0, -20, 0}, {60, 0, 20, 0}, {0, -60, 20, 0}, {0, 0, 2000, 0}};
    // The view opens 45 degrees to each side, so at 20 ahead it reaches 20 across: 5 is inside and
    // 60 is not. -20 is behind the camera and 2000 lies past the fog end at 1000.
    for (const Row& r : rows) {
        Vehicle v;
        OBJECT* o = trooper(&v, 20);
        // The object stands at a place of its own in the render frame, while the distance stays at
        // 20 for every row. That leaves the frustum as the only reason for a different result.
        o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1.0f;
        o->matrix[12] = r.x;
        o->matrix[13] = r.y;
        o->matrix[14] = r.z;
        tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
        int before = fpTpsRagdollStandIn().started;
        tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0, 0, 1));
        EXPECT_EQ(fpTpsRagdollStandIn().started - before, r.started) << r.x << " " << r.y << " " << r.z;
        EXPECT_EQ(tslAnimGetTrooper(o)->deathState, 1);
        EXPECT_TRUE(tslAnimGetTrooper(o)->flags & TSLANIM_DEAD) << "dead in view or not";
    }
    // The own soldier behind the camera still falls as a ragdoll.
    Vehicle own;
    VehOwnControl control;
    own.ownControl = &control;
    OBJECT* mine = trooper(&own, 0);
    mine->matrix[14] = -20;
    tslAnimSetTrooperWeapon(mine, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
    int before = fpTpsRagdollStandIn().started;
    tslAnimSetTrooperWeapon(mine, key(0, 0, TPS_MOVETYPE_STILL, 0, 0, 0, 1));
    EXPECT_EQ(fpTpsRagdollStandIn().started - before, 1);
    camSetViewPoint(saved);
    oglSetRenderState(oglRENDERSTATE_FOGEND, savedFog);
    frustumUpdate(1);
}

TEST_F(TrooperTest, EveryTrooperObjectStartsItsWaterTrail)
{
    netJournalClear();
    Vehicle a, b;
    trooper(&a);
    OBJECT* o = trooper(&b);
    // Each soldier starts one trail when his object is made, so two soldiers give two lines. The
    // journal is emptied first, since the fixture and other tests write to it too.
    const std::string line = "fxSpawnEffect trooperwatertrail 0.000 0.000 0.000 0";
    EXPECT_EQ(netJournalCount(line), 2);
    // A respawn reuses the trooper and its trail.
    tslAnimResetModel(tslAnimGetTrooper(o));
    EXPECT_EQ(netJournalCount(line), 2);
    EXPECT_EQ(netJournalCount("fxSpawnEffect"), 2);
}

TEST_F(TrooperTest, ASoldiersVehicleModelIsItsTrooperObject)
{
    Vehicle tank, soldier;
    VehicleType ground;
    ground.Type = VEH_TYPE_GROUND;
    tank.type = &ground;
    // A vehicle that is no soldier is turned down before anything is created: no object, no
    // trooper and no link on the vehicle.
    EXPECT_EQ(tslAnimVehicleModel(&tank, 0), nullptr);
    EXPECT_EQ(tslAnimVehicleModel(nullptr, 0), nullptr);
    EXPECT_EQ(tank.trooperObject, nullptr);
    EXPECT_EQ(tslAnimTrooperCount(), 0);

    soldier.type = type_.get();
    OBJECT* first = tslAnimVehicleModel(&soldier, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "trooperObject");
    EXPECT_EQ(soldier.trooperObject, first);
    EXPECT_EQ(tslAnimGetTrooperVehicle(first), &soldier);
    EXPECT_TRUE(first->flags2 & OBJECT2_ANIMATED);
    // Culled as a whole soldier: the sphere reaches from the feet past the eye.
    EXPECT_FLOAT_EQ(first->radiusSq, 16.0f);
    // The centre lies 1 above the object's origin and the radius is 4, since its square is 16.
    EXPECT_FLOAT_EQ(first->sphereCentre[2], 1.0f);
    EXPECT_EQ(tslAnimTrooperCount(), 1);

    // A rebuilt model: the earlier trooper goes at once, its object waits for its release.
    OBJECT* second = tslAnimVehicleModel(&soldier, 0);
    ASSERT_NE(second, nullptr);
    // The first object still exists, only its trooper is gone. Deleting it afterwards must not
    // touch the vehicle, which points to the second one by then; this is what the checks after
    // obDeleteTree(first) look for.
    EXPECT_NE(second, first);
    EXPECT_EQ(tslAnimGetTrooper(first), nullptr);
    EXPECT_EQ(soldier.trooperObject, second);
    EXPECT_EQ(tslAnimTrooperCount(), 1);
    obDeleteTree(first);
    EXPECT_EQ(soldier.trooperObject, second);
    EXPECT_EQ(tslAnimTrooperCount(), 1);

    // Freeing the object returns its trooper and the vehicle forgets it.
    obDeleteTree(second);
    EXPECT_EQ(soldier.trooperObject, nullptr);
    EXPECT_EQ(tslAnimTrooperCount(), 0);
}

TEST_F(TrooperTest, TheVehicleModelOfASoldierIsHisTrooperAndGoesWithTheVehicle)
{
    // Another kind's model is its type's pool model.
    OBJECT* hull = obCreateMeshObject("hull", 0, 0);
    // The pool finds the model by the path in the type's shape, so both have to carry the same
    // string.
    ASSERT_TRUE(obpoolRegisterModel("models\\hull", hull));
    VehicleType ground;
    ground.Type = VEH_TYPE_GROUND;
    std::snprintf(ground.shape, sizeof ground.shape, "%s", "models\\hull");
    Vehicle tank;
    tank.type = &ground;
    // Both vehicles go through the same function; the kind of the type decides whether a pool
    // model or a trooper object becomes the root.
    vehloadCreateVehicleInstance(&tank, 0);
    ASSERT_NE(tank.objectData, nullptr);
    ASSERT_NE(tank.objectData->root, nullptr);
    EXPECT_STREQ(tank.objectData->root->name, "hull");
    EXPECT_EQ(tank.trooperObject, nullptr);
    EXPECT_EQ(tslAnimTrooperCount(), 0);

    Vehicle soldier;
    soldier.type = type_.get();
    vehloadCreateVehicleInstance(&soldier, 0);
    ASSERT_NE(soldier.objectData, nullptr);
    ASSERT_NE(soldier.trooperObject, nullptr);
    EXPECT_EQ(soldier.objectData->root, soldier.trooperObject);
    // Three pointers to one object. When the model is freed, all of them have to be dropped
    // together.
    EXPECT_EQ(soldier.modelRoot, soldier.trooperObject);
    EXPECT_EQ(tslAnimTrooperCount(), 1);
    // The trooper reads its vehicle: it goes with the vehicle's model, before the deferred release.
    vehFreeModel(&soldier);
    EXPECT_EQ(tslAnimTrooperCount(), 0);
    EXPECT_EQ(soldier.trooperObject, nullptr);
    vehFreeModel(&tank);
    // Releases are deferred, so the queue is run twice to get past the delay. The count must stay
    // at 0: the trooper has gone already and must not be released a second time.
    obpoolRunReleases();
    obpoolRunReleases();
    EXPECT_EQ(tslAnimTrooperCount(), 0);
}

TEST_F(TrooperTest, AnimationEventsStepHideAndShow)
{
    Vehicle v;
    OBJECT* o = trooper(&v, 30);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    tslModel* gun = tslModelAltCurrentModel(&t->weaponSets[0]);
    ASSERT_NE(gun, nullptr);
    tslMesh* shell = nullptr;
    // The mesh is found by its name in the shared data, the same name that the event carries. The
    // test needs the pointer to read its visibility directly.
    for (tslMesh* mi : gun->meshes)
        if (mi->shared && mi->shared->runtime && !strcmp(static_cast<const mesh*>(mi->shared->runtime)->Name, "gun"))
            shell = mi;
    ASSERT_NE(shell, nullptr);
    tslQueuedEvent e{};
    // The model now points to an event on the stack. It has to be taken out before the function
    // ends, or the release of the model would reach for a record that is gone.
    gun->queuedEvents.push_back(&e);
    strcpy(e.name, "gun");
    struct Row {
        int type;
        bool meshVisible, modelVisible;
        const char* logged;
    } rows[] = {
        {2, false, true, "tslAnimExecuteEvent: 2"}, {3, true, true, "tslAnimExecuteEvent: 3"},
        {4, true, false, "tslAnimExecuteEvent: 4"}, {5, true, true, "tslAnimExecuteEvent: 5"},
        {9, true, true, "tslAnimExecuteEvent: Unknown event type 9"},
    };
    tslSetModelVisible(gun, 1);
    // The rows build on each other: 2 hides the mesh and 3 shows it, 4 hides the whole model and 5
    // shows it again. The unknown type 9 must leave both as they are.
    for (const Row& r : rows) {
        e.type = r.type;
        LogCapture log;
        tslAnimExecuteEvent(o, gun, 0);
        EXPECT_EQ(shell->visible != 0, r.meshVisible) << r.type;
        EXPECT_EQ(gun->visible != 0, r.modelVisible) << r.type;
        EXPECT_NE(log.text().find(r.logged), std::string::npos) << r.type;
    }
    // Types 0 and 1 are footsteps of that foot (surface 0 kept beyond 20: no probe).
    t->skeletonModel->surface = 0;
    // The type of the event is the foot itself, so 1 is passed on as foot 1.
    e.type = 1;
    LogCapture log;
    tslAnimExecuteEvent(o, gun, 0);
    EXPECT_NE(log.text().find("tslPlayFootstepSound: Event 1, Surface 0, Sound >sounds/step.wav<"),
              std::string::npos);
    gun->queuedEvents.pop_back();
}

// The deployed machine gun's fire point is corrected by the kind code of the soldier's definition
// (its country): kind 1 e + 0.02; kind 3 t + 0.01; kind 4 e + 0.01 and t + 0.08; other kinds and
// other weapons none.
TEST_F(TrooperTest, DeployedMachineGunFirePointByKind)
{
    tslTPSData& d = tslTPSGetData();
    // Two prone weapons with the same turn factors. Only the type differs, so a correction that
    // reached the second one would be visible at once.
    d.weapons[5] = {FPS_WEAPONTYPE_LMG, 10, 20};
    d.weapons[6] = {FPS_WEAPONTYPE_ATR, 10, 20};
    kitRow(4, 5);
    kitRow(5, 6);
    fpAdjustFirstPerson()[{TPS_POSETYPE_PRONE, TPS_MOVETYPE_DEPLOYED}] = 0.4f;
    Vehicle v;
    v.aimValues[0] = 0.5f;  // the deployed gun reads the mounted pair instead
    v.aimValues[1] = 0.5f;
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    auto point = [&](int row, int type, int kind) {
        // The state is written straight into the trooper, as a key would need blends for the
        // deployed movement. The fire point reads just these fields.
        t->row = row;
        t->weaponType = type;
        t->pose = TPS_POSETYPE_PRONE;
        t->move = TPS_MOVETYPE_DEPLOYED;
        t->point = TPS_POINTTYPE_RELAXED;
        // The type is shared, so this changes the country of every soldier in the test; only one
        // of them is looked at.
        type_->WeaponSpec.wCountry = uint8_t(kind);
        float m[16];
        EXPECT_EQ(tslAnimGetFirePointMatrix(o, m, 0), 1);
        return std::array<float, 3>{m[12], m[13], m[14]};
    };
    // The offset (0, -0.65) turned 180 degrees, then by -80 e about x and by -(right factor 20) t
    // about z; height 0.4 - 0.1 + 0.2.
    auto expected = [](double e, double tr) {
        double a = -80.0 * e * kPi / 180.0, b = -20.0 * tr * kPi / 180.0;
        // The length of 0.65 is split by the elevation and then by the traverse. For kind 1 the
        // angle is 80 x 0.02 = 1.6 degrees, which raises the point by 0.65 x sin(1.6) = 0.018 to
        // 0.518; for kind 3 it is 20 x 0.01 = 0.2 degrees to the side.
        double y = 0.65 * std::cos(a), z = 0.65 * std::sin(a);
        return std::array<double, 3>{std::fabs(y * std::sin(b)), std::fabs(y * std::cos(b)), 0.5 + std::fabs(z)};
    };
    struct Row {
        int row, type, kind;
        double e, tr;
    } rows[] = {
        {4, TPS_WEAPONTYPE_LMG, 1, 0.02, 0},    {4, TPS_WEAPONTYPE_LMG, 3, 0, 0.01},
        {4, TPS_WEAPONTYPE_LMG, 4, 0.01, 0.08}, {4, TPS_WEAPONTYPE_LMG, 2, 0, 0},
        {4, TPS_WEAPONTYPE_LMG, 0, 0, 0},       {5, TPS_WEAPONTYPE_ATR, 1, 0, 0},
        {5, TPS_WEAPONTYPE_ATR, 4, 0, 0},
    };
    for (const Row& r : rows) {
        std::array<float, 3> p = point(r.row, r.type, r.kind);
        std::array<double, 3> x = expected(r.e, r.tr);
        // The sign is left out for x and y, so these checks cover the size of the turn and not its
        // direction. The height is compared with its sign.
        EXPECT_NEAR(std::fabs(p[0]), x[0], 1e-5) << "kind " << r.kind << " type " << r.type;
        EXPECT_NEAR(std::fabs(p[1]), x[1], 1e-5) << "kind " << r.kind << " type " << r.type;
        EXPECT_NEAR(p[2], x[2], 1e-5) << "kind " << r.kind << " type " << r.type;
    }
    // Without a row yet no weapon gives a turn factor: the traverse turns nothing.
    d.weapons[0] = {FPS_WEAPONTYPE_RIFLE, 30, 30};
    Vehicle fresh;
    fresh.aimValues[1] = 0.5f;
    OBJECT* f = trooper(&fresh);
    ASSERT_EQ(tslAnimGetTrooper(f)->row, -1);
    float m[16];
    ASSERT_EQ(tslAnimGetFirePointMatrix(f, m, 0), 1);
    // The weapon number of the missing row could be read as 0, which is why weapon 0 gets large
    // factors here: using them would turn the point visibly. It stays at (0, -1).
    EXPECT_NEAR(m[12], 0.0f, 1e-6);
    EXPECT_NEAR(m[13], -1.0f, 1e-6);
    // The corrections add to the mounted pair.
    v.mountedAim[0] = 0.1f;
    std::array<float, 3> p = point(4, TPS_WEAPONTYPE_LMG, 1);
    EXPECT_NEAR(p[2], expected(0.1f + 0.02, 0)[2], 1e-5);
}

TEST_F(TrooperTest, FootSurfaceProbesTheTerrainObjectsUnderTheSoldier)
{
    // A local object starts and stops the terrain database, so it is stopped on every way out of
    // the test, also when an ASSERT returns early.
    struct Database {
        Database() { trncdInit(); }
        ~Database() { trncdKill(); }
    } database;
    worldSetOrigin(Vec3d{0, 0, 0});
    // A 10 x 10 terrain step at world height 0 (render z 0), taking part in soldier steps only.
    OBJECT* step = obCreateMeshObject("step", 4, 2);
    step->flags = OBJECT_VISIBLE | OBJECT_TERRAIN;
    const float corners[4][3] = {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}};
    for (int i = 0; i < 4; ++i)
        memcpy(step->baseVertices[i].pos, corners[i], sizeof corners[i]);
    // Two triangles over the four corners, sharing the diagonal from corner 0 to corner 2.
    const uint16_t faces[6] = {0, 1, 2, 0, 2, 3};
    memcpy(step->indices, faces, sizeof faces);
    memset(step->matrix, 0, sizeof step->matrix);
    step->matrix[0] = step->matrix[5] = step->matrix[10] = step->matrix[15] = 1.0f;
    // Surface 3 is the one with its own step sound in the tables, which the footstep at the end of
    // this test relies on.
    step->surfaceCode = 3;
    step->textureName = "mud.dds";
    ASSERT_NE(trncdAddTerrainObject(step, 0, 0, 1, 0), nullptr);

    // The probe runs from 0.25 above to 1 below the soldier (plus the offset).
    struct Row {
        double x, y, z;
        double offset[3];
        int surface;
    } rows[] = {
        {0, 0, 0.5, {0, 0, 0}, 3},     {0, 0, 0.99, {0, 0, 0}, 3},   {0, 0, 1.01, {0, 0, 0}, -1},
        {0, 0, -0.2, {0, 0, 0}, 3},    {0, 0, -0.3, {0, 0, 0}, -1},  {4, 4, 0.5, {0, 0, 0}, 3},
        {0, 0, 0.5, {6, 0, 0}, -1},    {9, 0, 0.5, {-6, 0, 0}, 3},   {0, 0, 2.0, {0, 0, -1.5}, 3},
    };
    // At 0.99 the probe ends at -0.01 and just reaches the ground, at 1.01 it ends at 0.01 and
    // misses. At -0.2 it starts at 0.05, still above, at -0.3 it starts below. The offset moves
    // the start: from 9 by -6 leads to 3, which is on the step.
    for (const Row& r : rows) {
        Vehicle v;
        v.position[0] = r.x;
        v.position[1] = r.y;
        v.position[2] = r.z;
        EXPECT_EQ(tslAnimGetFootSurface(&v, r.offset), r.surface) << r.x << " " << r.y << " " << r.z;
    }
    // The soldier-step mode is only on for the probe.
    trncdHitRecord hits[2];
    int count = 2;
    const float from[3] = {0, 0, -1}, to[3] = {0, 0, 1};
    // The step takes part in soldier steps only, so an ordinary query straight through it finds
    // nothing. If the probe had left its mode switched on, this would report a hit.
    EXPECT_EQ(trncdObjectsOnSegment(from, to, hits, &count, TRNCD_ALL), 0);

    // The own soldier probes at its own-control position and logs the texture.
    Vehicle own;
    VehOwnControl control;
    own.ownControl = &control;
    // The vehicle's position is 100 away from the step and the own-control position is on it, so
    // the surface found tells which of the two was used.
    own.position[0] = 100;
    control.position[2] = 0.5;
    {
        LogCapture log;
        EXPECT_EQ(tslAnimGetFootSurface(&own, nullptr), 3);
        EXPECT_NE(log.text().find("Troop foot on texture <mud.dds>, surface ID <3>"), std::string::npos);
    }
    // With no texture name the log falls back to the material's. Both texts end with the same
    // surface number.
    step->textureName = nullptr;
    step->materialName = "stone";
    {
        LogCapture log;
        tslAnimGetFootSurface(&own, nullptr);
        EXPECT_NE(log.text().find("Troop foot on material <stone>, surface ID <3>"), std::string::npos);
    }
    // An unidentified surface is the default one.
    step->surfaceCode = -1;
    {
        LogCapture log;
        Vehicle v;
        v.position[2] = 0.5;
        // No ground and unknown ground are different answers: -1 when the ray hits nothing, 0 when
        // it hits a surface with no code of its own.
        EXPECT_EQ(tslAnimGetFootSurface(&v, nullptr), 0);
        std::string text = log.text();
        EXPECT_NE(text.find("WARNING: Failed to correctly identify surface for footstep, using default"),
                  std::string::npos);
        EXPECT_EQ(text.find("Troop foot on"), std::string::npos) << "logged for the own soldier only";
    }
    step->surfaceCode = 3;

    // A footstep within 20 probes the ground and plays its sound; beyond 20 the last surface stays.
    Vehicle v;
    v.position[2] = 0.5;
    OBJECT* o = trooper(&v, 20);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    t->move = TPS_MOVETYPE_FORWARD;
    t->skeletonModel->surface = 0;
    // The stored surface is 0 before the call and 3 afterwards, and the sound already belongs to
    // the new one: the probe comes before the choice of the sound.
    tslPlayFootstepSound(o, t->skeletonModel, 1);
    EXPECT_EQ(t->skeletonModel->surface, 3);
    EXPECT_EQ(t->surfaceCheckTime, 10250);
    bool surface3 = false;
    for (const Slot& s : slots())
        surface3 = surface3 || (s.name == "sounds/fire.wav" && s.maxDistance == 23.0f);
    EXPECT_TRUE(surface3);
    // He is lifted out of reach first and looked at from 21 away. The old surface stays although a
    // probe would find nothing, so none was made.
    v.position[2] = 5.0;  // nothing under the feet any more
    setClock(10250);
    o->viewDistance = 21;
    tslPlayFootstepSound(o, t->skeletonModel, 1);
    EXPECT_EQ(t->skeletonModel->surface, 3) << "beyond 20: not probed";
    setClock(10500);
    o->viewDistance = 20;
    tslPlayFootstepSound(o, t->skeletonModel, 1);
    // The probe's -1 is not stored as it is. Stored as 0 it gives the default step sound in place
    // of silence.
    EXPECT_EQ(t->skeletonModel->surface, 0) << "no hit is stored as 0";
}

// Another soldier's shot: the round from the world fire point, the shell, the sound, the flashes.
TEST_F(TrooperTest, RemoteShotsFireFromTheWorldFirePoint)
{
    entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    fpAdjustFirstPerson()[{0, TPS_MOVETYPE_STILL}] = 1.6f;  // relaxed standing: height 1.2
    Vehicle v;
    for (VehWeaponRow& row : v.weaponRows)
        row.fireSound = "sounds/fire.wav";
    weaponType rifle{}; // row 0's weapon group: any weapon type fires
    v.weaponSlots[0].weapon = &rifle;
    // A count of -1 is an endless supply, so the shot cannot fail for want of a round.
    v.weaponSlots[0].rounds[0] = -1;
    v.position[0] = 100;
    v.position[1] = 200;
    v.position[2] = 10;
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
    setClock(10100);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));  // the row is recorded
    // The soldier's axes in the world: model x along world y, model y along world -x.
    const double turned[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    memcpy(v.orientation, turned, sizeof turned);
    // The round has to cover the time since the last animation state: 11000 - 9600 = 1400 ms,
    // which the shot receives as 1.4 s.
    v.lastAnimStateTime = 9600;
    v.fireState = 1;
    setClock(11000);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
    const WeapShownShot& shot = weapLastShownShot();
    ASSERT_EQ(shot.calls, 1);
    EXPECT_EQ(shot.flags, 0x402010u);
    EXPECT_EQ(shot.slot, &v.weaponRows[0]);
    EXPECT_EQ(shot.vehicle, &v);
    EXPECT_FLOAT_EQ(shot.elapsed, 1.4f);
    EXPECT_FLOAT_EQ(shot.clock, 11.0f);
    // The fire point (0, -1, 1.2) of a soldier facing away is (1, 0, 1.2) in the world.
    EXPECT_NEAR(shot.position[0], 101.0, 1e-5);
    // The offset of -1 on the model's y axis, times that axis in the world (-1, 0, 0), gives +1 in
    // x. Added to (100, 200, 10) the muzzle is at (101, 200, 11.2).
    EXPECT_NEAR(shot.position[1], 200.0, 1e-5);
    EXPECT_NEAR(shot.position[2], 11.2, 1e-5);
    EXPECT_NEAR(shot.matrix[12], 101.0f, 1e-3);
    // One casing per shot. The checks below compare with this counter to see that a refused shot
    // throws none.
    EXPECT_EQ(fpsCounters().ejects, 1);
    EXPECT_EQ(t->readyUntil, 14000);
    bool sound = false;
    for (const Slot& s : slots())
        sound = sound || s.name == "sounds/fire.wav";
    EXPECT_TRUE(sound);

    // A refused shot (no weapon in the row's group) and a shot from a muzzle with one coordinate
    // not a number: nothing at all.
    struct Row {
        int armed;
        int badAxis;  // -1 none
    } rows[] = {{0, -1}, {1, 0}, {1, 1}, {1, 2}};
    uint32_t clock = 12000;
    weaponType gun{};
    // The four cases need the row recorded as above, hence two keys before the trigger. The shot
    // record is cleared after them, so the call counted is the one under test.
    for (const Row& r : rows) {
        Vehicle q;
        for (VehWeaponRow& row : q.weaponRows)
            row.fireSound = "sounds/fire.wav";
        if (r.armed) {
            q.weaponSlots[0].weapon = &gun;
            q.weaponSlots[0].rounds[0] = -1;
        }
        OBJECT* qo = trooper(&q);
        tslAnimTrooper* qt = tslAnimGetTrooper(qo);
        setClock(clock += 100);
        tslAnimSetTrooperWeapon(qo, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
        setClock(clock += 100);
        tslAnimSetTrooperWeapon(qo, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
        weapLastShownShot() = WeapShownShot{};
        // The bad coordinate is set after the keys, so the soldier has reached his state with a
        // proper position and only the shot meets the NaN.
        if (r.badAxis >= 0)
            q.position[r.badAxis] = std::nan("");
        int ejects = fpsCounters().ejects;
        size_t sounds = slots().size();
        q.fireState = 1;
        setClock(clock += 100);
        tslAnimSetTrooperWeapon(qo, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
        // A row without a weapon still asks the weapons code once and is refused there. A muzzle
        // that is not a number is turned down before that, so there is no call at all.
        EXPECT_EQ(weapLastShownShot().calls, r.badAxis >= 0 ? 0 : 1) << r.badAxis;
        EXPECT_EQ(qt->readyUntil, 0) << "the ready window is untouched";
        EXPECT_EQ(fpsCounters().ejects, ejects);
        EXPECT_EQ(slots().size(), sounds);
        EXPECT_FALSE(tslAnimFireWeaponEffects(&q));
    }
    Vehicle none;
    EXPECT_FALSE(tslAnimFireWeaponEffects(&none));
}

// The join of the animation's stamp and the fire: another soldier's held trigger on his SMG row
// sends a real round out of his muzzle from the row's own weapon group, with no time set by hand.
TEST_F(TrooperTest, RemoteTriggerOnARowSendsARoundFromHisWeapon)
{
    entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    fpAdjustFirstPerson()[{0, TPS_MOVETYPE_STILL}] = 1.6f;
    weapAmmoType bullet{};
    bullet.velocity = 400;
    weaponType smg{};
    smg.ammo[0] = &bullet;
    weapAmmoType wrong{};
    wrong.velocity = 400;
    weaponType cannon{};
    cannon.ammo[0] = &wrong;
    Vehicle v;
    for (VehWeaponRow& row : v.weaponRows)
        row.fireSound = "sounds/fire.wav";
    // Slot 2 x 4 = 8 is the first of row 2's group. Slot 2 gets another weapon with its own round,
    // so that an index by the bare row number would send the wrong round and be noticed.
    v.weaponSlots[2 * 4].weapon = &smg;  // row 2's group, as the first-person side fires it
    v.weaponSlots[2].weapon = &cannon;   // position 2 of group 0: nobody's row
    for (VehicleWeaponSlot& s : v.weaponSlots)
        s.rounds[0] = -1;
    v.position[0] = 100;
    v.position[1] = 200;
    v.position[2] = 10;
    const double turned[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    memcpy(v.orientation, turned, sizeof turned);
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    const uint32_t row2 = key(0, 0, TPS_MOVETYPE_STILL, 0, 2);
    weapReadBallisticsChart();  // the round pool; the absent files leave the charts empty
    tslAnimSetTrooperWeapon(o, row2);
    setClock(10100);
    tslAnimSetTrooperWeapon(o, row2);
    setClock(10200);
    tslAnimSetTrooperWeapon(o, row2);  // row 2 is recorded as his fire row
    ASSERT_EQ(t->row, 2);
    EXPECT_EQ(weapLiveCount(), 0) << "no trigger, no round";
    v.fireState = 1;
    // Up to three keys, 100 ms apart, until a round is in the air. The loop ends at the first one,
    // so the elapsed time checked below belongs to the shot that produced it.
    for (uint32_t clock = 10300; clock <= 10500 && weapLiveCount() == 0; clock += 100) {
        setClock(clock);
        tslAnimSetTrooperWeapon(o, row2);
    }
    EXPECT_NEAR(weapLastShownShot().elapsed, 0.1f, 1e-4) << "the span since his last animation state";
    ASSERT_GE(weapLiveCount(), 1) << "the held trigger sent no round";
    const weapAmmo* a = weapFirstLiveAmmo();
    EXPECT_EQ(a->type, &bullet) << "the row's SMG, not the slot of the row's number";
    EXPECT_TRUE(a->flags & weapAF_REMOTE);
    // Leaves from his muzzle, the world fire point (101, 200, 11.2).
    EXPECT_NEAR(weapLastShownShot().position[0], 101.0, 1e-5);
    EXPECT_NEAR(weapLastShownShot().position[2], 11.2, 1e-5);
    // The position may differ by up to 0.5, since the round can have moved a little since it left
    // the muzzle.
    EXPECT_NEAR(a->previousPosition[1], 200.0, 0.5);
    EXPECT_NEAR(a->previousPosition[2], 11.2, 0.5);
    // The end of the window is worked out from the shot's own clock, as the loop above does not
    // say at which key it was fired. The added 0.5 rounds the float seconds to whole milliseconds.
    EXPECT_EQ(t->readyUntil, int32_t(weapLastShownShot().clock * 1000 + 0.5f) + 3000);
    weapAmmoKill();
}

// The join of the receive and the frame: a key the host sends for another soldier reaches his
// trooper on the next frame, so he changes posture and raises his weapon to fire.
TEST_F(TrooperTest, AReceivedKeyMovesAnotherSoldiersTrooper)
{
    entry(TPS_POSETYPE_STAND, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    entry(TPS_POSETYPE_CROUCH, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    entry(TPS_POSETYPE_PRONE, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    Vehicle v;
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    ASSERT_FALSE(tslAnimIsOwn(t));
    // The placed object data is what makes the frame step apply a key at all; its contents are not
    // used here.
    VehicleObjectData placed;
    v.objectData = &placed;
    v.status |= VEH_STATUS_CLONE;  // the shown state stays as received
    const struct {
        const char* what;
        uint32_t key;
        int pose;
        bool fire;
    } rows[] = {
        {"kneels", key(0, 0, TPS_MOVETYPE_STILL, TPS_POSETYPE_CROUCH, 0), TPS_POSETYPE_CROUCH, false},
        {"lies down and fires", key(1, 0, TPS_MOVETYPE_STILL, TPS_POSETYPE_PRONE, 0), TPS_POSETYPE_PRONE, true},
        {"stands up", key(0, 0, TPS_MOVETYPE_STILL, TPS_POSETYPE_STAND, 0), TPS_POSETYPE_STAND, false},
    };
    int32_t clock = 10000;
    for (const auto& r : rows) {
        VehicleStateUpdate u{};
        u.flags = VS_VALUE_B | VS_VALUE_C;
        // The key goes over the network in two halves of 16 bits. The pose starts at bit 17, so a
        // prone soldier puts a 4 into the upper half, while the fire bit is in the lower one.
        u.valueB = uint16_t(r.key);
        u.valueC = uint16_t(r.key >> 16);
        ASSERT_EQ(vehupdateApplyState(&v, u), 0);
        // Receiving only stores the key. The trooper changes with the remote frame below, which is
        // why the pose is checked after that call.
        ASSERT_EQ(v.trooperKey, r.key) << r.what;
        setClock(clock += 500);
        vehupdateRemoteFrame(&v);
        EXPECT_EQ(t->pose, r.pose) << r.what;
        EXPECT_EQ(bool(t->flags & TSLANIM_ATTACK1), r.fire) << r.what;
    }
    // Not yet placed: the key waits in the record.
    v.objectData = nullptr;
    // The key asks for prone, but without object data the frame does not apply it, and he stays as
    // the last row left him.
    v.trooperKey = key(0, 0, TPS_MOVETYPE_STILL, TPS_POSETYPE_PRONE, 0);
    setClock(clock += 500);
    vehupdateRemoteFrame(&v);
    EXPECT_EQ(t->pose, TPS_POSETYPE_STAND);
}

TEST_F(TrooperTest, RocketShotsFlashByWeapon)
{
    tslTPSData& d = tslTPSGetData();
    // Both are rockets and share their models, so a difference in the flashes can come only from
    // the weapon number.
    d.weapons[53] = {FPS_WEAPONTYPE_ROCKET, 0, 0};
    d.weapons[54] = {FPS_WEAPONTYPE_ROCKET, 0, 0};
    d.weaponPaths[53] = d.weaponPaths[54] = {"rifle@0", "", "", "", ""};
    kitRow(5, 53);
    kitRow(6, 54);
    entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    struct Row {
        int row;
        int back, front, smoke;
    } rows[] = {{5, 0, 0, 1}, {6, 1, 1, 0}, {0, 0, 0, 0}};
    // Row 5 gives smoke alone, row 6 a flash to the back and one to the front, and the rifle none
    // of them. The effects are matched by the start of the line, or in full where the direction
    // must be zero.
    uint32_t clock = 11000;
    for (const Row& r : rows) {
        Vehicle v;
        arm(v);
        OBJECT* o = trooper(&v);
        memset(o->matrix, 0, sizeof o->matrix);
        o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1.0f;
        tslAnimTrooper* t = tslAnimGetTrooper(o);
        setClock(clock += 100);
        tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
        setClock(clock += 100);
        tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, r.row));
        tslModelUpdate(t->skeletonModel, 1, 0);
        // Cleared after the keys, as the creation of the soldier has written its own effect lines.
        netJournalClear();
        setClock(clock += 100);  // a span since his last animation state for the round to leave in
        EXPECT_TRUE(tslAnimFireWeaponEffects(&v)) << r.row;
        EXPECT_EQ(netJournalCount("fxSpawnEffect bazookabackflash "), r.back) << r.row;
        EXPECT_EQ(netJournalCount("fxSpawnEffect bazookafrontflash 0.000 0.000 0.000 0"), r.front) << r.row;
        EXPECT_EQ(netJournalCount("fxSpawnEffect muzzlesmoke 0.000 0.000 0.000 0"), r.smoke) << r.row;
        for (const std::string& line : netJournalLines()) {
            float x, y, z;
            if (sscanf(line.c_str(), "fxSpawnEffect bazookabackflash %f %f %f", &x, &y, &z) == 3) {
                // The back flash gets a direction and not a place. Three printed decimals per part
                // allow for the tolerance of 0.002.
                EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 1.0f, 2e-3) << "a unit direction";
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The per-tick update of one soldier.

TEST_F(TrooperTest, TickSpeedFollowsTheReferenceSpeeds)
{
    const int R = TPS_WEAPONTYPE_RIFLE, L = TPS_WEAPONTYPE_LMG;
    const int S = TPS_POSETYPE_STAND, C = TPS_POSETYPE_CROUCH, P = TPS_POSETYPE_PRONE;
    const int AIM = TPS_POINTTYPE_AIM, READY = TPS_POINTTYPE_READY;
    struct Row {
        int pose, move, point, type;
        float actual, distance;
        float speed;
    } rows[] = {
        {S, TPS_MOVETYPE_WALK, 0, R, 2.2f, 10, 2.0f},
        {S, TPS_MOVETYPE_FORWARD, 0, R, 3.6f, 10, 1.0f},
        {S, TPS_MOVETYPE_SPRINT, 0, R, 3.46f, 10, 0.5f},
        {S, TPS_MOVETYPE_BACKWARD, 0, R, 0.7f, 10, 0.5f},
        {S, TPS_MOVETYPE_STRAFE_LEFT, AIM, R, 0.75f, 10, 1.0f},
        {S, TPS_MOVETYPE_STRAFE_LEFT, 0, R, 1.2f, 10, 0.5f},
        {C, TPS_MOVETYPE_FORWARD, 0, L, 1.635f, 10, 1.0f},
        {C, TPS_MOVETYPE_FORWARD, 0, TPS_WEAPONTYPE_ATR, 1.635f, 10, 1.0f},
        {C, TPS_MOVETYPE_FORWARD, 0, TPS_WEAPONTYPE_LTMORTAR, 1.635f, 10, 1.0f},
        {C, TPS_MOVETYPE_FORWARD, 0, R, 1.38975f, 10, 1.0f},
        {C, TPS_MOVETYPE_SPRINT, 0, R, 1.73f, 10, 0.5f},
        {C, TPS_MOVETYPE_BACKWARD, 0, R, 2.14f, 10, 2.0f},
        {C, TPS_MOVETYPE_STRAFE_LEFT, AIM, R, 0.35f, 10, 0.5f},
        {C, TPS_MOVETYPE_STRAFE_LEFT, 0, R, 0.9f, 10, 1.0f},
        {C, TPS_MOVETYPE_STRAFE_RIGHT, 0, R, 0.9f, 10, -1.0f},  // crouching to the right: backwards
        {P, TPS_MOVETYPE_FORWARD, 0, R, 0.55f, 10, 1.0f},
        {P, TPS_MOVETYPE_BACKWARD, 0, R, 0.275f, 10, 0.5f},
        {P, TPS_MOVETYPE_FORWARD, 0, R, 2.0f, 10, 1.4f},        // the prone cap
        {S, TPS_MOVETYPE_STILL, 0, R, 3.0f, 10, 1.0f},          // no reference speed
        {S, TPS_MOVETYPE_FORWARD, 0, R, 7.2f, 200, 2.0f},
        {S, TPS_MOVETYPE_FORWARD, 0, R, 7.2f, 201, 1.0f},       // too far to matter
        {S, TPS_MOVETYPE_FORWARD, 0, R, 0.0f, 10, 1.0f},
        {S, TPS_MOVETYPE_FORWARD, 0, R, -3.6f, 10, 1.0f},
        {S, TPS_MOVETYPE_FORWARD, 0, R, std::nanf(""), 10, 1.0f},
    };
    uint32_t clock = 11000;
    // The speed is the soldier's real speed divided by the reference speed of his movement: 3.6
    // forwards gives 1, and 7.2 gives 2. A crouching rifleman has a reference of 1.38975, a
    // soldier with one of the heavy weapons 1.635. An actual speed of 0, below 0 or not a number
    // leaves the animation at its normal 1.
    for (const Row& r : rows) {
        Vehicle v;
        // Bit 0 marks the soldier as animated; without it the update returns 0 and the speed would
        // keep its old value.
        v.displayFlags = 1;
        v.speedValue = r.actual;
        OBJECT* o = trooper(&v, r.distance);
        tslAnimTrooper* t = tslAnimGetTrooper(o);
        // Pose and movement are written directly, so no state change and no blend takes part and
        // the row is judged by its reference speed alone.
        t->pose = r.pose;
        t->move = r.move;
        t->point = r.point;
        t->weaponType = r.type;
        setClock(clock += 100);
        EXPECT_EQ(tslAnimUpdateTrooper(o, 0), 1);
        EXPECT_NEAR(t->speed, r.speed, 1e-5) << r.pose << " " << r.move << " " << r.point << " " << r.type << " at "
                                             << r.actual << ", " << r.distance;
        tslAnimReleaseModel(o);
    }
    // Backwards: the flag, and standing strafing right from the left side at READY with a rifle.
    Vehicle v;
    v.displayFlags = 1;
    v.speedValue = 7.2f;
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    t->move = TPS_MOVETYPE_FORWARD;
    t->weaponType = R;
    t->flags |= TSLANIM_BACKWARDS;
    setClock(clock += 100);
    tslAnimUpdateTrooper(o, 0);
    // 7.2 / 3.6 = 2, with the sign turned by the flag, since moving backwards uses the forward
    // animation.
    EXPECT_FLOAT_EQ(t->speed, -2.0f);
    t->flags &= ~TSLANIM_BACKWARDS;
    t->move = TPS_MOVETYPE_STRAFE_RIGHT;
    t->point = READY;
    v.speedValue = 2.4f;
    struct Strafe {
        int side, point, type;
        float speed;
    } strafes[] = {{12, READY, R, -1}, {13, READY, R, 1}, {12, 0, R, 1}, {12, READY, TPS_WEAPONTYPE_GRENADE, 1}};
    // Playing a strafe backwards needs all three: side 12, the ready point and the rifle. Each of
    // the other rows changes one of them and gets +1.
    for (const Strafe& s : strafes) {
        t->strafeSide = s.side;
        t->point = s.point;
        t->weaponType = s.type;
        setClock(clock += 100);
        tslAnimUpdateTrooper(o, 0);
        EXPECT_FLOAT_EQ(t->speed, s.speed) << s.side << " " << s.point << " " << s.type;
    }
    // The own soldier's speed is its own-control velocity's length.
    Vehicle own;
    VehOwnControl control;
    own.ownControl = &control;
    own.displayFlags = 1;
    // A speed that would give a clearly different result, in case the vehicle's value were used
    // for the own soldier. His velocity (2.16, 2.88) has the length 3.6.
    own.speedValue = 100;
    control.velocity[0] = 2.16;
    control.velocity[1] = 2.88;  // length 3.6
    OBJECT* mine = trooper(&own, 500);
    tslAnimTrooper* m = tslAnimGetTrooper(mine);
    m->move = TPS_MOVETYPE_FORWARD;
    m->weaponType = R;
    setClock(clock += 100);
    tslAnimUpdateTrooper(mine, 1);
    EXPECT_NEAR(m->speed, 1.0f, 1e-6) << "at distance 0 whatever the object's";
}

TEST_F(TrooperTest, TickAimWeightsMoveByTheElapsedSeconds)
{
    Vehicle v;
    v.displayFlags = 1;
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    t->aimElev = t->aimSide = t->aimThird = 0.5f;
    // Aim values run from -1 to 1 and become targets from 0 to 1: 1 gives 1, -1 gives 0 and 0
    // gives 0.5.
    v.aimValues[0] = 1.0f;
    v.aimValues[1] = -1.0f;
    v.aimValues[2] = 0.0f;
    // The last tick is set by hand; otherwise it would be 0 and the first update would count the
    // whole clock as elapsed time.
    t->lastTick = 10000;
    setClock(10100);
    tslAnimUpdateTrooper(o, 0);
    EXPECT_FLOAT_EQ(t->aimElevTarget, 1.0f);
    EXPECT_FLOAT_EQ(t->aimThirdTarget, 0.5f);
    // The weights move by 1 per second, so 100 ms bring 0.1. The side weight moves down by the
    // same amount and the third one is at its target already.
    EXPECT_NEAR(t->aimElev, 0.6f, 1e-6);
    EXPECT_NEAR(t->aimSide, 0.4f, 1e-6);
    EXPECT_NEAR(t->aimThird, 0.5f, 1e-6);
    setClock(10400);
    tslAnimUpdateTrooper(o, 0);
    EXPECT_NEAR(t->aimElev, 0.9f, 1e-6);
    EXPECT_NEAR(t->aimSide, 0.1f, 1e-6);
    setClock(11400);
    tslAnimUpdateTrooper(o, 0);
    EXPECT_FLOAT_EQ(t->aimElev, 1.0f);
    EXPECT_FLOAT_EQ(t->aimSide, 0.0f);
    // The body turning's offset adds to the target, its override replaces it; weights stay in 0..1.
    t->elevOffset = 0.3f;
    setClock(11500);
    tslAnimUpdateTrooper(o, 0);
    // The target may leave the range, only the weight is held inside it: 1 + 0.3 is kept as 1.3,
    // while the weight stays at 1.
    EXPECT_FLOAT_EQ(t->aimElevTarget, 1.3f);
    EXPECT_FLOAT_EQ(t->aimElev, 1.0f);
    // With an override of 0.25 the offset of 0.3 no longer counts. The weight then comes down from
    // 1 by the usual 0.1.
    t->elevOverride = 0.25f;
    setClock(11600);
    tslAnimUpdateTrooper(o, 0);
    EXPECT_FLOAT_EQ(t->aimElevTarget, 0.25f);
    EXPECT_NEAR(t->aimElev, 0.9f, 1e-6);
    t->elevOffset = t->elevOverride = 0;
    // Values that are not numbers count as 0.
    v.aimValues[0] = std::nanf("");
    v.aimValues[2] = INFINITY;
    setClock(12600);
    tslAnimUpdateTrooper(o, 0);
    // An aim value counted as 0 gives the target in the middle, 0.5. A full second has passed
    // since the last update, so the weight gets there.
    EXPECT_FLOAT_EQ(t->aimElevTarget, 0.5f);
    EXPECT_FLOAT_EQ(t->aimThirdTarget, 0.5f);
    EXPECT_FLOAT_EQ(t->aimElev, 0.5f);
    // A weight that is not a number starts again from 0.
    t->aimElev = std::nanf("");
    setClock(12700);
    tslAnimUpdateTrooper(o, 0);
    // From 0 it moves by 0.1 in 100 ms. Without the restart a NaN would spread to every later
    // value and to the blend weights.
    EXPECT_NEAR(t->aimElev, 0.1f, 1e-6);
    // The own soldier's come from its own-control record.
    Vehicle own;
    VehOwnControl control;
    own.ownControl = &control;
    own.displayFlags = 1;
    // The vehicle's value and the own-control value have opposite signs, so the target of 0 can
    // come only from the second.
    own.aimValues[0] = 1.0f;
    control.aimValues[0] = -1.0f;
    OBJECT* mine = trooper(&own, 0);
    setClock(12700);
    tslAnimUpdateTrooper(mine, 1);
    EXPECT_FLOAT_EQ(tslAnimGetTrooper(mine)->aimElevTarget, 0.0f);
}

TEST_F(TrooperTest, TickRunsOncePerClockAndOnlyForAnimatedSoldiers)
{
    tslAnimationBlend* b = entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0, 2, 1);
    Vehicle v;
    OBJECT* o = trooper(&v, 40);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    EXPECT_EQ(tslAnimUpdateTrooper(o, 0), 0) << "not animated";
    EXPECT_EQ(t->lastTick, 0);
    EXPECT_EQ(tslAnimUpdateTrooper(nullptr, 0), 0);
    // Both names have to give the same answer for a soldier that is not animated.
    EXPECT_EQ(tslAnimUpdateObject(o, 0), 0) << "the other name of the same update";
    v.displayFlags = 1;
    setClock(11000);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));  // runs the tick first
    EXPECT_EQ(t->lastTick, 11000);
    EXPECT_STREQ(v.name, " ") << "an empty name becomes one space";
    ASSERT_TRUE(playing(t, b));
    // The state blend is re-weighted as the elevation weight moves.
    v.aimValues[0] = 1.0f;
    t->aimElev = 0.5f;
    setClock(11100);
    EXPECT_EQ(tslAnimUpdateTrooper(o, 0), 1);
    EXPECT_NEAR(t->aimElev, 0.6f, 1e-6);
    // The second number is the proof that the weights are written to the running blend and not
    // merely kept in the trooper.
    EXPECT_NEAR(weight(t, b, 0), 0.6f, 1e-6);
    // A second call at the same clock does nothing, whatever the passes.
    v.aimValues[0] = -1.0f;
    EXPECT_EQ(tslAnimUpdateTrooper(o, 0), 1);
    EXPECT_NEAR(t->aimElev, 0.6f, 1e-6);
    // The weapon's own blend comes first: row 0 holds weapon 1.
    tslAnimationBlend* own = blend({"anim\\walk", "anim\\raise"}, 1, 39);
    tslTPSGetData().blends[tslBlendKey(0, TPS_MOVETYPE_STILL, 1, 0, 1)] = own;
    // The own blend is started by hand, so that both of them run and the update has to choose. It
    // writes to the weapon's blend and does not touch the generic one.
    tslPlayBlend(t->skeletonModel, own, 1);
    setClock(11150);
    tslAnimUpdateTrooper(o, 0);
    EXPECT_NEAR(weight(t, own, 0), t->aimElev, 1e-6);
    EXPECT_NEAR(weight(t, b, 0), 0.6f, 1e-6) << "the generic one is left alone";
    // Level of detail when due (the own soldier every tick).
    t->lodCheckTime = 11300;
    setClock(11200);
    tslAnimUpdateTrooper(o, 0);
    EXPECT_EQ(t->lodCheckTime, 11300);
    setClock(11300);
    tslAnimUpdateTrooper(o, 0);
    EXPECT_EQ(t->lodCheckTime, 11300 + 2000);
    // Movement sounds within 50 only (the key above started the loop of standing still).
    EXPECT_EQ(t->soundState.lastMove, TPS_MOVETYPE_STILL);
    t->move = TPS_MOVETYPE_FORWARD;
    // The last movement known to the sounds stays at standing still while he is at 51, and follows
    // as soon as he is at 50.
    o->viewDistance = 51;
    setClock(11400);
    tslAnimUpdateTrooper(o, 0);
    EXPECT_EQ(t->soundState.lastMove, TPS_MOVETYPE_STILL);
    o->viewDistance = 50;
    setClock(11500);
    tslAnimUpdateTrooper(o, 0);
    EXPECT_EQ(t->soundState.lastMove, TPS_MOVETYPE_FORWARD);
    EXPECT_GT(t->soundState.loopSlot, 0);
    EXPECT_STREQ(t->soundState.loopName, "sounds/loop.wav");
    // The dead only stop their sounds.
    t->flags |= TSLANIM_DEAD;
    // A speed of 3 that is still there afterwards shows that the update of a dead soldier ends
    // before the speed is worked out.
    t->speed = 3;
    setClock(11600);
    EXPECT_EQ(tslAnimUpdateTrooper(o, 0), 1);
    EXPECT_EQ(t->soundState.loopSlot, -1);
    EXPECT_FLOAT_EQ(t->speed, 3.0f);
}

TEST_F(TrooperTest, TickHidesTheWeaponSwimmingAfterAThrowAndUnderTheChute)
{
    Vehicle v;
    v.displayFlags = 1;
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    struct Row {
        int pose, type;
        uint32_t flags;
        int32_t query;  // lastBoneQuery
        bool hidden;
    } rows[] = {
        {TPS_POSETYPE_SWIM, TPS_WEAPONTYPE_RIFLE, 0, 0, true},
        {TPS_POSETYPE_STAND, TPS_WEAPONTYPE_RIFLE, TSLANIM_WEAPON_HIDDEN, 0, false},
        {TPS_POSETYPE_STAND, TPS_WEAPONTYPE_RIFLE, TSLANIM_PARACHUTE, 0, true},
        {TPS_POSETYPE_STAND, TPS_WEAPONTYPE_GRENADE, 0, -1999, true},  // queried 1999 ms ago
        {TPS_POSETYPE_STAND, TPS_WEAPONTYPE_GRENADE, 0, -2000, false},
        {TPS_POSETYPE_STAND, TPS_WEAPONTYPE_RIFLE, 0, -10, false},
    };
    uint32_t clock = 20000;
    // The second row sets the flag beforehand and expects it to be cleared: it is decided anew at
    // every tick. The grenade is hidden for less than 2000 ms after its bone was last asked for,
    // and the rifle with a query 10 ms ago shows that this applies to thrown weapons only.
    for (const Row& r : rows) {
        setClock(clock += 100);
        t->pose = r.pose;
        t->weaponType = r.type;
        t->flags = r.flags;
        t->lastBoneQuery = int32_t(clock) + r.query;
        tslAnimUpdateTrooper(o, 0);
        EXPECT_EQ((t->flags & TSLANIM_WEAPON_HIDDEN) != 0, r.hidden) << r.pose << " " << r.type << " " << r.query;
    }
}

TEST_F(TrooperTest, TickFadesATransitionAlongItsCurve)
{
    const int R = TPS_WEAPONTYPE_RIFLE;
    entry(0, TPS_MOVETYPE_SPRINT, R, 0);
    entry(2, TPS_MOVETYPE_STILL, R, 0);
    tslAnimationBlend* toProne = entry(0, TPS_MOVETYPE_SPRINT, R, TPS_POINTTYPE_TOPRONE, 1, 3);
    // Sets the blend's parameter before it is first played. The fade weight checked below is 4 for
    // this blend.
    toProne->param1 = 0.5f;
    Vehicle v;
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    setClock(11000);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_SPRINT, 0, 0));
    setClock(11100);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, TPS_POSETYPE_PRONE, 0));
    ASSERT_EQ(t->transitionBlend, toProne);
    v.displayFlags = 1;
    // The weight at the start of the fade, taken from the record. The expected curve below scales
    // with it.
    const float W = tslBlendControlFindRunningBlend(t->skeletonModel, toProne)->fadeWeight;
    EXPECT_FLOAT_EQ(W, 4.0f);
    uint32_t clock = 11100;
    int steps = 0;
    // The loop ends when the trooper forgets the transition; the limit of 100 steps keeps it from
    // running for ever if that does not happen.
    while (t->transitionBlend && steps++ < 100) {
        setClock(clock += 50);
        tslModelUpdate(t->skeletonModel, 0, 0);
        float x = tslBlendControlGetClock(t->skeletonModel, toProne);
        tslAnimUpdateTrooper(o, 0);
        // W - B(x), B the cubic Bezier through 0, W/2, W/2, W.
        double expected = W - (1.5 * W * x * (1 - x) * (1 - x) + 1.5 * W * x * x * (1 - x) + W * x * x * x);
        // At half time, x = 0.5, the curve has taken away 0.75 + 0.75 + 0.5 = 2 of the 4, so 2 is
        // left. Once nothing is left the transition may be forgotten in this very tick, and there
        // is no weight to compare any more.
        if (expected > 0) {
            ASSERT_EQ(t->transitionBlend, toProne) << x;
            EXPECT_NEAR(weight(t, toProne, 0), expected, 1e-4) << x;
        }
    }
    EXPECT_EQ(t->transitionBlend, nullptr) << "forgotten once faded";
    EXPECT_GT(steps, 5);
    // A transition of another blend type is forgotten at the next tick.
    Vehicle w;
    OBJECT* wo = trooper(&w);
    tslAnimTrooper* wt = tslAnimGetTrooper(wo);
    tslAnimSetTrooperWeapon(wo, key(0, 0, TPS_MOVETYPE_SPRINT, 0, 0));
    // Only type 3 is faded along the curve. The transition starts as usual with type 2, and the
    // next tick drops it from the trooper.
    toProne->blendType = 2;
    setClock(clock += 100);
    tslAnimSetTrooperWeapon(wo, key(0, 0, TPS_MOVETYPE_STILL, TPS_POSETYPE_PRONE, 0));
    ASSERT_EQ(wt->transitionBlend, toProne);
    w.displayFlags = 1;
    setClock(clock += 100);
    tslAnimUpdateTrooper(wo, 0);
    EXPECT_EQ(wt->transitionBlend, nullptr);
    toProne->blendType = 3;
}

TEST_F(TrooperTest, PassFilterByDistanceShadowLevelAndCarrier)
{
    Vehicle v, enlarged, plane, rider;
    OBJECT* o = trooper(&v, 10);
    OBJECT* big = trooper(&enlarged, 5000);
    OBJECT* r = trooper(&rider, 10);
    enlarged.displayFlags = 0x10;
    VehicleType air;
    air.Type = VEH_TYPE_AIR;
    plane.type = &air;
    plane.vehicleId = 77;
    rider.carrierId = 77;
    // The carrier is looked up by its id in the vehicle list, so the aircraft has to be in it. The
    // rider refers to it by the number 77 only.
    vehSetVehicleListStandIn(&plane);
    struct Row {
        int pass;
        float distance, factor;  // the global level-of-detail factor ("app.inflodmod" stays 1)
        bool skipped;
    } rows[] = {
        {SCN_PASS_NORMAL, 10, 1, false},  {SCN_PASS_NORMAL, 1000, 1, false}, {SCN_PASS_NORMAL, 1001, 1, true},
        {SCN_PASS_REFLECTION, 500, 1, false}, {SCN_PASS_SHADOW, 20, 1, false}, {SCN_PASS_SHADOW, 21, 1, true},
        {SCN_PASS_SHADOW, 10, 2, false},  {SCN_PASS_SHADOW, 11, 2, true},    {SCN_PASS_SHADOW, 40, 0.5f, false},
    };
    // In the shadow pass the limit is 20 divided by the factor: 10 for a factor of 2, 40 for 0.5.
    // The normal pass goes up to 1000, and the limits themselves are still drawn.
    for (const Row& row : rows) {
        scnSetRenderPass(row.pass);
        tslAnimSetLodGlobalFactor(row.factor);
        o->viewDistance = row.distance;
        EXPECT_EQ(tslAnimSkipTrooperInPass(o), row.skipped) << row.pass << " " << row.distance << " " << row.factor;
    }
    tslAnimSetLodGlobalFactor(1.0f);
    o->viewDistance = std::nanf("");
    scnSetRenderPass(SCN_PASS_NORMAL);
    EXPECT_TRUE(tslAnimSkipTrooperInPass(o)) << "no distance: not drawn";
    // Enlarged soldiers always; not the player's own vehicle.
    EXPECT_FALSE(tslAnimSkipTrooperInPass(big));
    // The enlarged soldier is 5000 away and is drawn for his display flag alone. As the player's
    // own vehicle he is left out all the same.
    persSetPlayerVehicleStandIn(&enlarged);
    EXPECT_TRUE(tslAnimSkipTrooperInPass(big));
    persSetPlayerVehicleStandIn(nullptr);
    // Riders of an aircraft cast no shadow; of another carrier they do.
    EXPECT_FALSE(tslAnimSkipTrooperInPass(r));
    scnSetRenderPass(SCN_PASS_SHADOW);
    EXPECT_TRUE(tslAnimSkipTrooperInPass(r));
    // The type is changed in place, and the aircraft becomes a ground vehicle with the same id.
    // Its rider casts a shadow now.
    air.Type = VEH_TYPE_GROUND;
    EXPECT_FALSE(tslAnimSkipTrooperInPass(r));
    rider.carrierId = 78;
    air.Type = VEH_TYPE_AIR;
    EXPECT_FALSE(tslAnimSkipTrooperInPass(r)) << "no such carrier";
    scnSetRenderPass(SCN_PASS_NORMAL);
    vehSetVehicleListStandIn(nullptr);
    // Without a trooper or a vehicle.
    OBJECT bare{};
    EXPECT_TRUE(tslAnimSkipTrooperInPass(&bare));
    tslAnimGetTrooper(o)->vehicle = nullptr;
    EXPECT_TRUE(tslAnimSkipTrooperInPass(o));
    // The link is restored, since the release in the tear-down works on the trooper together with
    // his vehicle.
    tslAnimGetTrooper(o)->vehicle = &v;
}

// ---------------------------------------------------------------------------------------------
// Body turning on a trooper.

class TurnTest : public TrooperTest {
protected:
    OBJECT* standing(Vehicle* v, int point = 0, int row = 0, int pose = 0, float distance = 10)
    {
        // Two keys, because the first one a trooper gets is forced to row 0. The second then
        // brings the wanted row into his hand.
        OBJECT* o = trooper(v, distance);
        tslAnimSetTrooperWeapon(o, key(0, point, TPS_MOVETYPE_STILL, pose, 0));
        tslAnimSetTrooperWeapon(o, key(0, point, TPS_MOVETYPE_STILL, pose, row));
        return o;
    }
    // The vehicle looks h degrees to the right (heading in radians, its sign flipped by the turn).
    static void look(Vehicle* v, double degrees) { v->heading = -degrees * kPi / 180.0; }
    // Aim r degrees off the heading 0: A = -atan2(y, x) - 90.
    static void aim(Vehicle* v, double r)
    {
        // Worked backwards from the formula above: for r = 90 the angle is -180 degrees and the
        // direction is (-1, 0); put into the formula this gives 180 - 90 = 90 again.
        double a = (-r - 90.0) * kPi / 180.0;
        v->aimDirection[0] = std::cos(a);
        v->aimDirection[1] = std::sin(a);
    }
};

TEST_F(TurnTest, TurningInPlaceSharesTheViewAndStepsPastTheLimit)
{
    Vehicle v;
    OBJECT* o = standing(&v, 0, 0);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    tslAnimTurnController* c = &t->turn;
    // The head takes the first 25 degrees to the right and the spine the rest: 40 = 25 + 15. The
    // body target is the sum of both.
    look(&v, 40);
    tslAnimComputeTurnTargets(c, t);
    EXPECT_DOUBLE_EQ(c->headYawTarget, 25);
    EXPECT_DOUBLE_EQ(c->spineYawTarget, 15);
    EXPECT_DOUBLE_EQ(c->bodyYawTarget, 40);
    EXPECT_FALSE(c->turning);
    look(&v, -40);
    tslAnimComputeTurnTargets(c, t);
    EXPECT_DOUBLE_EQ(c->headYawTarget, -40) << "50 to the left";
    EXPECT_DOUBLE_EQ(c->spineYawTarget, 0);
    // Beyond what head and spine can share, 25 + 65 = 90, he has to step round. The controller
    // then counts as turning.
    look(&v, 100);
    tslAnimComputeTurnTargets(c, t);
    EXPECT_TRUE(c->turning);
    EXPECT_DOUBLE_EQ(c->headYawTarget, 25);
    EXPECT_DOUBLE_EQ(c->spineYawTarget, 65);
    // The head is put where its target was, so that there is an angle to bring back. While it
    // returns, the turn window is extended by 200 ms from the current clock.
    c->headYaw = c->headYawTarget;
    setClock(10500);
    tslAnimComputeTurnTargets(c, t);
    EXPECT_EQ(t->turnUntil, 10700) << "a 200 ms step while the angles come back";
    EXPECT_DOUBLE_EQ(c->headYawTarget, 0);
    // With all angles at 0 the turn is finished: the heading of 100 becomes the new reference, and
    // later views are measured from there.
    c->headYaw = c->spineYaw = c->bodyYaw = 0;
    tslAnimComputeTurnTargets(c, t);
    EXPECT_FALSE(c->turning);
    EXPECT_DOUBLE_EQ(c->refHeading, 100);
    // Aiming: no head turn, 60 before stepping.
    Vehicle a;
    OBJECT* ao = standing(&a, TPS_POINTTYPE_AIM, 0);
    tslAnimTrooper* at = tslAnimGetTrooper(ao);
    look(&a, 40);
    tslAnimComputeTurnTargets(&at->turn, at);
    EXPECT_DOUBLE_EQ(at->turn.headYawTarget, 0);
    EXPECT_DOUBLE_EQ(at->turn.spineYawTarget, 40);
    // One degree past the limit of 60 for an aiming soldier. At 40 he still turned only his spine.
    look(&a, 61);
    tslAnimComputeTurnTargets(&at->turn, at);
    EXPECT_TRUE(at->turn.turning);
    // Non-finite headings count as 0.
    Vehicle n;
    OBJECT* no = standing(&n);
    tslAnimTrooper* nt = tslAnimGetTrooper(no);
    // -1e308 is a finite number, but it overflows to infinity when it is turned into degrees.
    // Checking the input alone would miss it; the result has to be checked as well.
    for (double bad : {std::nan(""), double(INFINITY), -1e308}) {
        n.heading = bad;
        n.aimDirection[0] = bad;
        tslAnimComputeTurnTargets(&nt->turn, nt);
        EXPECT_TRUE(std::isfinite(nt->turn.headYawTarget));
        EXPECT_TRUE(std::isfinite(nt->turn.bodyYawTarget));
        EXPECT_TRUE(std::isfinite(nt->turn.refHeading));
    }
}

TEST_F(TurnTest, LongGunsStrafeAndTurnTheirBackAndGrenadesHaveHysteresis)
{
    entry(1, TPS_MOVETYPE_FORWARD, TPS_WEAPONTYPE_RIFLE, TPS_POINTTYPE_READY);
    Vehicle v;
    OBJECT* o = standing(&v, TPS_POINTTYPE_READY, 0);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    aim(&v, 90);
    tslAnimComputeTurnTargets(&t->turn, t);
    // With the weapon raised, 90 degrees to the side is answered by strafing on side 13 and not by
    // twisting the torso.
    EXPECT_EQ(t->strafeSide, 13);
    EXPECT_EQ(t->torsoState, 6);
    aim(&v, 100);
    tslAnimComputeTurnTargets(&t->turn, t);
    EXPECT_EQ(t->torsoState, 5);
    // 100 degrees is too far for a strafe. He turns his back to the movement, 100 + 180 = 280, and
    // walks backwards.
    EXPECT_NEAR(t->turn.bodyYawTarget, 280, 1e-6) << "r + 180";
    EXPECT_EQ(t->move, TPS_MOVETYPE_FORWARD) << "BACKWARD requested, played as FORWARD";
    EXPECT_TRUE(t->flags & TSLANIM_BACKWARDS);
    aim(&v, 30);
    // The body angle is set to 40 to get above the limit of 30. The split of 30 and 10 is written
    // to the angles themselves and not to the targets, so it shows without an update.
    t->turn.bodyYaw = 40;
    tslAnimComputeTurnTargets(&t->turn, t);
    EXPECT_EQ(t->torsoState, 0);
    EXPECT_NEAR(t->turn.headYaw, 30, 1e-9) << "above 30: head 30, spine the rest, written at once";
    EXPECT_NEAR(t->turn.spineYaw, 10, 1e-9);

    Vehicle g;
    OBJECT* go = standing(&g, 0, 1);
    tslAnimTrooper* gt = tslAnimGetTrooper(go);
    ASSERT_EQ(gt->weaponType, TPS_WEAPONTYPE_GRENADE);
    // The angle goes to 100 first to bring the torso into state 5. Only then does 90 lead to state
    // 2 with the body turned to -81, while from the front the same 90 gives state 1 and +81.
    aim(&g, 100);
    tslAnimComputeTurnTargets(&gt->turn, gt);
    EXPECT_EQ(gt->torsoState, 5);
    aim(&g, 90);
    tslAnimComputeTurnTargets(&gt->turn, gt);
    EXPECT_EQ(gt->torsoState, 2) << "coming back from the back";
    EXPECT_NEAR(gt->turn.bodyYawTarget, -81, 1e-6);
    // Looking straight ahead brings the state back to 0, which is the other starting point for the
    // same angle.
    aim(&g, 0);
    tslAnimComputeTurnTargets(&gt->turn, gt);
    aim(&g, 90);
    tslAnimComputeTurnTargets(&gt->turn, gt);
    EXPECT_EQ(gt->torsoState, 1) << "from the front";
    EXPECT_NEAR(gt->turn.bodyYawTarget, 81, 1e-6);
    // The shares of the angle: 49.5 is 0.55 of the 90 degrees and 81 is 0.9 of them.
    EXPECT_NEAR(gt->turn.spineYawTarget, 49.5, 1e-6);
    // The idle torso offset turns the head by 35.
    gt->torsoOffset = 1;
    aim(&g, 20);
    tslAnimComputeTurnTargets(&gt->turn, gt);
    EXPECT_NEAR(gt->turn.headYawTarget, 10 + 35, 1e-6);
}

TEST_F(TurnTest, UpdateAppliesTheAnglesAndFarSoldiersRelax)
{
    Vehicle v;
    OBJECT* o = standing(&v, 0, 0);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    tslAnimTurnController* c = &t->turn;
    look(&v, 40);
    // Set again before each update, as the turning acts on the movement in the trooper.
    t->move = TPS_MOVETYPE_STILL;
    tslAnimUpdateTurning(c, t, 0);
    setClock(10100);
    tslAnimUpdateTurning(c, t, 0);
    // At 500 degrees per second 100 ms allow 50 degrees, more than the largest target of 40, so
    // all three angles arrive in one update.
    EXPECT_DOUBLE_EQ(c->headYaw, 25);
    EXPECT_DOUBLE_EQ(c->spineYaw, 15);
    EXPECT_DOUBLE_EQ(c->bodyYaw, 40);
    // The three angles are written to the skeleton's bone turns in the order body, spine, head.
    EXPECT_DOUBLE_EQ(t->skeletonModel->boneRotations[0].angle, 40);
    EXPECT_DOUBLE_EQ(t->skeletonModel->boneRotations[1].angle, 15);
    EXPECT_DOUBLE_EQ(t->skeletonModel->boneRotations[2].angle, 25);
    EXPECT_EQ(c->baseRate, 500);
    // Past 150 the targets relax to 0 and the angles stay as they are.
    o->viewDistance = 151;
    setClock(10200);
    tslAnimUpdateTurning(c, t, 0);
    EXPECT_EQ(c->headYawTarget, 0);
    // The angle that stays is not wrong for a distant soldier: it is simply not worked on until he
    // is near again.
    EXPECT_EQ(c->bodyYawTarget, 0);
    EXPECT_DOUBLE_EQ(c->bodyYaw, 40);
    // Near again, idling: back to 0 at the rate.
    o->viewDistance = 10;
    t->move = TPS_MOVETYPE_IDLE;
    setClock(10250);
    tslAnimUpdateTurning(c, t, 1);
    // 50 ms at 500 degrees per second are 25 degrees: the body goes from 40 to 15 and the head
    // from 25 to 0.
    EXPECT_DOUBLE_EQ(c->bodyYaw, 15);
    EXPECT_DOUBLE_EQ(c->headYaw, 0);
    // Looking up through the elevation weight.
    t->move = TPS_MOVETYPE_STILL;
    t->aimElev = 1.0f;
    setClock(11000);
    tslAnimUpdateTurning(c, t, 0);
    // The middle weight of 0.5 means straight ahead. A weight of 1 is half a unit above it and
    // tilts the head by 25 degrees, up being negative.
    EXPECT_DOUBLE_EQ(c->headPitchTarget, -25);
    EXPECT_DOUBLE_EQ(c->headPitch, -25);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Troopers each frame: the ray batches on an ODE world, corpses and the draw callback.

class FrameTest : public TrooperTest {
protected:
    void SetUp() override
    {
        TrooperTest::SetUp();
        // World, physics and render frame share one origin, so the coordinates in the tests can be
        // used in all three without conversion. Only the sign of the height differs between the
        // render frame and the others.
        worldSetOrigin(Vec3d{0, 0, 0});
        physSetWorldOriginXY(0, 0);
        physCreateWorld();
        ASSERT_TRUE(physIsCreated());
        savedWidth_ = ddpWidth;
        savedShadows_ = shadowReceivers;
        ddpWidth = 1024;
        // The near rays that look for building interiors are cast only while shadows are received,
        // so this has to be on.
        shadowReceivers = 1;
        persSetExternalViewStandIn(false);
        vehSetVehicleListStandIn(nullptr);
    }
    void TearDown() override
    {
        vehSetVehicleListStandIn(nullptr);
        persSetExternalViewStandIn(false);
        // The rays belong to the physics world and go before it, and so do the boxes. The fixture
        // below is torn down last, since the soldiers are still needed while the rays are freed.
        tslAnimFreeRays();
        for (dGeomID g : geoms_)
            dGeomDestroy(g);
        physDestroyWorld();
        ddpWidth = savedWidth_;
        shadowReceivers = savedShadows_;
        TrooperTest::TearDown();
    }
    // A box of the given category, top face at z = top (physics frame, z up).
    dGeomID box(double x, double y, double top, double sx, double sy, uint32_t category, void* data = nullptr)
    {
        dGeomID g = dCreateBox(physGetTileSpace(), sx, sy, 1);
        // The box is 1 thick, so its centre lies half of that below the wanted top.
        dGeomSetPosition(g, x, y, top - 0.5);
        physSetCollideBits(g, category, 0);
        // The data pointer leads from a geometry back to its object. The ray code reads it for
        // buildings; null means plain ground or water.
        dGeomSetData(g, data);
        geoms_.push_back(g);
        return g;
    }
    // A soldier in the vehicle list at a world position.
    OBJECT* listed(Vehicle* v, double x, double y, double z, float distance = 5.0f)
    {
        OBJECT* o = trooper(v, distance);
        v->position[0] = x, v->position[1] = y, v->position[2] = z;
        v->next = first_;
        first_ = v;
        vehSetVehicleListStandIn(first_);
        return o;
    }
    // One run of the per-frame update, 25 ms after the last.
    void run()
    {
        // 25 ms is the shortest span after which the update does its work. A test adds to clock_
        // beforehand when it wants a longer step.
        clock_ += 25;
        setClock(clock_);
        tslAnimUpdateTroopers();
    }
    static bool identityRotation(const tslAnimTrooper* t)
    {
        // The first twelve elements are the three axis rows; every fifth index is on the diagonal.
        // The height in element 14 is left out, as it is allowed to change.
        for (int i = 0; i < 12; ++i)
            if (std::fabs(t->worldMatrix[i] - ((i % 5) == 0 ? 1.0f : 0.0f)) > 1e-6f)
                return false;
        return true;
    }

    std::vector<dGeomID> geoms_;
    Vehicle* first_ = nullptr;
    uint32_t clock_ = 10000;
    int savedWidth_ = 0, savedShadows_ = 0;
};

TEST_F(FrameTest, LevelOfDetailScaleEveryTwentyFiveMillisecondsInGameOnly)
{
    // The field of view in radians as the angle and the width as n: 20 x tan(45) x 2 / 1024.
    run();
    // 20 x 1 x 2 / 1024 = 0.0390625. Half the width gives twice the value.
    EXPECT_FLOAT_EQ(tslAnimLodScale(), 0.0390625f);
    ddpWidth = 512;
    setClock(clock_ + 24);
    tslAnimUpdateTroopers();
    EXPECT_FLOAT_EQ(tslAnimLodScale(), 0.0390625f) << "not before 25 ms";
    setClock(clock_ + 25);
    tslAnimUpdateTroopers();
    EXPECT_FLOAT_EQ(tslAnimLodScale(), 0.078125f);
    // The clock member has to follow the time set by hand, or the next run() would set the same
    // time again and be ignored.
    clock_ += 25;
    ddpWidth = 1024;
    // The width is back at 1024, so a run would halve the scale. It stays at the old value until
    // the game world is back.
    uiSetInGameStandIn(false);
    run();
    EXPECT_FLOAT_EQ(tslAnimLodScale(), 0.078125f) << "outside the game world nothing runs";
    uiSetInGameStandIn(true);
    run();
    EXPECT_FLOAT_EQ(tslAnimLodScale(), 0.0390625f);
}

TEST_F(FrameTest, StandingSoldiersEaseToTheirPostureHeightOverHalfASecond)
{
    Vehicle v, own;
    VehOwnControl control;
    own.ownControl = &control;
    OBJECT* o = listed(&v, 0, 0, 0);
    OBJECT* mine = listed(&own, 5, 0, 0);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    tslAnimTrooper* m = tslAnimGetTrooper(mine);
    run();  // the first run settles at once (target 0)
    EXPECT_EQ(t->groundHeight, 0.0);
    fpAdjustThirdPerson()[{TPS_POSETYPE_STAND, TPS_MOVETYPE_IDLE}] = 1.0f;
    // The own soldier in first person has a table of his own. A value of 5 there would be obvious
    // if the wrong table were read.
    fpAdjustFirstPerson()[{TPS_POSETYPE_STAND, TPS_MOVETYPE_IDLE}] = 5.0f;  // the other table
    for (int i = 0; i < 10; ++i)
        run();  // 250 ms in steps of 25: each moves a twentieth of what is left
    // Ten steps that each leave 19/20 of the rest give 1 - 0.95^10 = 0.40.
    EXPECT_GT(t->groundHeight, 0.3);
    EXPECT_LT(t->groundHeight, 0.5);
    EXPECT_FLOAT_EQ(t->worldMatrix[14], float(t->groundHeight));
    EXPECT_TRUE(identityRotation(t));
    EXPECT_EQ(t->groundNormal[2], -1.0);
    // One step of 500 ms or more reaches it.
    clock_ += 500;
    run();
    EXPECT_DOUBLE_EQ(t->groundHeight, 1.0);
    // The own soldier in first person stays at the identity.
    EXPECT_EQ(m->groundHeight, 0.0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m->worldMatrix[i], (i % 5) == 0 ? 1.0f : 0.0f) << i;
    EXPECT_TRUE(mine->flags3 & OBJECT3_CASTER);
}

TEST_F(FrameTest, ProneAlignmentOfTheOwnSoldier)
{
    persSetExternalViewStandIn(true);  // seen from outside: the own soldier is aligned
    Vehicle own;
    VehOwnControl control;
    own.ownControl = &control;
    OBJECT* o = listed(&own, 0, 0, 0);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    // Posture and movement are set directly; the alignment reads them from the trooper and needs
    // no blend.
    t->pose = TPS_POSETYPE_PRONE;
    t->move = TPS_MOVETYPE_STILL;
    // The own-control position is the one that counts for the own soldier. The vehicle's position
    // stays at the origin.
    control.position[2] = 0.3;  // the ground 0.3 below the soldier
    dGeomID ground = box(0, 0, 0, 10, 10, PHYS_CAT_GROUND);
    run();
    EXPECT_NEAR(t->groundHeight, -0.3, 1e-6) << "the first run jumps (no earlier ground time)";
    EXPECT_NEAR(t->worldMatrix[14], -0.3f, 1e-6);
    EXPECT_TRUE(identityRotation(t)) << "flat ground";
    EXPECT_NEAR(t->groundNormal[2], -1.0, 1e-9);
    // 150 ms smoothing: a step of 75 ms goes half way to the new height.
    control.position[2] = -0.1;
    // 50 plus the 25 of run() make 75 ms, half of the 150. The height goes from -0.3 towards +0.1
    // and is at -0.1 halfway.
    clock_ += 50;
    run();
    EXPECT_NEAR(t->groundHeight, -0.1, 1e-6);
    control.position[2] = 0.5;
    run();  // 25 ms: a sixth of the way from -0.1 to -0.5
    EXPECT_NEAR(t->groundHeight, -0.1 + (-0.5 + 0.1) / 6.0, 1e-6);
    clock_ += 200;
    run();
    EXPECT_NEAR(t->groundHeight, -0.5, 1e-6);

    // A step under the front ray (forward is the soldier's -y): its slope disagrees and it leaves the mean.
    control.position[2] = 0;
    box(0, -0.6, 0.5, 10, 0.5, PHYS_CAT_GROUND);  // covers y -0.85..-0.35: the front ray only
    // From here on 225 ms pass per check, more than the smoothing time, so the height shown is the
    // final one.
    clock_ += 200;
    run();
    EXPECT_NEAR(t->groundHeight, 0.0, 1e-6) << "the plain average would be 0.1";

    // A ground tilted about x: the normal leans and the body with it.
    dGeomDestroy(ground);
    // The ground was destroyed on its own just before, so it is skipped here. The list is then
    // emptied, or the tear-down would destroy the same boxes again.
    for (dGeomID g : geoms_)
        if (g != ground)
            dGeomDestroy(g);
    geoms_.clear();
    dGeomID tilted = box(0, 0, 0, 10, 10, PHYS_CAT_GROUND);
    dMatrix3 r;
    // The turn is about the box's centre, which lies half a unit below the surface. The normal
    // leans by the same 0.2 radians, with both parts negated in the render frame.
    dRFromAxisAndAngle(r, 1, 0, 0, 0.2);
    dGeomSetRotation(tilted, r);
    clock_ += 200;
    run();
    EXPECT_NEAR(t->groundNormal[1], -std::sin(0.2), 1e-3);
    EXPECT_NEAR(t->groundNormal[2], -std::cos(0.2), 1e-3);
    EXPECT_FALSE(identityRotation(t));
    EXPECT_NEAR(t->worldMatrix[14], float(t->groundHeight), 1e-6);

    // No hits at all: the last normal and height stay.
    dGeomDestroy(tilted);
    geoms_.clear();
    const double kept[3] = {t->groundNormal[0], t->groundNormal[1], t->groundNormal[2]};
    const double height = t->groundHeight;
    // Enough time for a full step, so a height drawn to 0 or to a missing hit would show.
    clock_ += 200;
    run();
    EXPECT_EQ(t->groundHeight, height);
    EXPECT_EQ(t->groundNormal[1], kept[1]);
    EXPECT_TRUE(std::isfinite(t->worldMatrix[0]) && std::isfinite(t->worldMatrix[14]));

    // In first person the own prone soldier stays at the identity; deployed ones are not aligned.
    box(0, 0, 0, 10, 10, PHYS_CAT_GROUND);
    persSetExternalViewStandIn(false);
    // Back in first person the alignment is undone at once, height included, and not smoothed out.
    run();
    EXPECT_TRUE(identityRotation(t));
    EXPECT_EQ(t->groundHeight, 0.0);
    persSetExternalViewStandIn(true);
    t->move = TPS_MOVETYPE_DEPLOYED;
    // He is 0.4 above the ground, so an alignment would give -0.4. The result of 0 comes from the
    // standing rule.
    control.position[2] = 0.4;
    run();  // the standing rule: height eased to the adjustment (0)
    EXPECT_EQ(t->groundHeight, 0.0);
}

TEST_F(FrameTest, OtherProneSoldiersCastNoRaysAndFallingOrInteriorLitOnesAreLeftAlone)
{
    box(0, 0, 0, 10, 10, PHYS_CAT_GROUND);
    Vehicle a, b, c;
    OBJECT* oa = listed(&a, 0, 0, 0.3);
    OBJECT* ob = listed(&b, 1, 0, 0.3);
    OBJECT* oc = listed(&c, 2, 0, 0.3);
    tslAnimTrooper* ta = tslAnimGetTrooper(oa);
    ta->pose = TPS_POSETYPE_PRONE;
    // A height that none of the rules would give: 0.25 is neither the ground 0.3 below nor the
    // adjustment of 0. If it is still there after the run, nothing was written.
    ta->groundHeight = 0.25;
    tslAnimGetTrooper(ob)->flags |= TSLANIM_FALLING;
    tslAnimGetTrooper(ob)->groundHeight = 0.25;
    c.interiorLighting = true;
    tslAnimGetTrooper(oc)->groundHeight = 0.25;
    run();
    EXPECT_EQ(ta->groundHeight, 0.25);
    EXPECT_EQ(tslAnimGetTrooper(ob)->groundHeight, 0.25);
    EXPECT_EQ(tslAnimGetTrooper(oc)->groundHeight, 0.25);
}

TEST_F(FrameTest, SwimmersSplashOnceWhenTheyEnterFast)
{
    box(0, 0, 0, 100, 100, PHYS_CAT_WATER);
    struct Row {
        double speed;
        int splashes;
    } rows[] = {{1.0, 0}, {1.01, 1}};
    double x = 0;
    // The two speeds lie on either side of the limit: 1.0 is not fast enough and 1.01 is.
    for (const Row& r : rows) {
        Vehicle v;
        // Each swimmer is 3 further along, clear of the place of the one before.
        OBJECT* o = listed(&v, x += 3, 0, 0.5);
        tslAnimTrooper* t = tslAnimGetTrooper(o);
        t->pose = TPS_POSETYPE_SWIM;
        t->groundHeight = 0.7;
        v.velocity[0] = r.speed;
        netJournalClear();
        size_t before = slots().size();
        run();
        // The flag is set for the slow one as well. It says that the entry has been dealt with, so
        // a swimmer who speeds up later does not splash.
        EXPECT_TRUE(t->flags & TSLANIM_SPLASHED) << r.speed;
        EXPECT_EQ(t->groundHeight, 0.0);
        const int effects = netJournalCount("fxSpawnEffect deadtroopersplash");
        int sounds = 0;
        for (const Slot& s : slots())
            sounds += s.name == "sounds/grenadesplash.wav";
        EXPECT_EQ(sounds, r.splashes) << r.speed;
        if (r.splashes) {
            // The number of effects varies from 3 to 6 per splash, so the bounds are checked and
            // not a fixed count.
            EXPECT_GE(effects, 3);
            EXPECT_LE(effects, 6);
            for (const Slot& s : slots())
                if (s.name == "sounds/grenadesplash.wav") {
                    EXPECT_EQ(s.minDistance, 5.0f);
                    EXPECT_EQ(s.maxDistance, 100.0f);
                }
        } else {
            EXPECT_EQ(effects, 0);
            EXPECT_EQ(slots().size(), before);
        }
        // Once per entry.
        netJournalClear();
        run();
        EXPECT_EQ(netJournalCount("fxSpawnEffect deadtroopersplash"), 0);
        // The vehicle ends with this round, so the list is emptied before the next one is added in
        // front of it.
        first_ = nullptr;
        vehSetVehicleListStandIn(nullptr);
    }
    // Out of the water's reach the splash waits.
    Vehicle high;
    OBJECT* o = listed(&high, 20, 0, 5.0);
    tslAnimGetTrooper(o)->pose = TPS_POSETYPE_SWIM;
    // Falling at 3 is fast enough, but the water is 5 below and out of reach. The flag stays down,
    // so the splash can still come when he gets there.
    high.velocity[2] = -3;
    run();
    EXPECT_FALSE(tslAnimGetTrooper(o)->flags & TSLANIM_SPLASHED);
}

TEST_F(FrameTest, ABuildingInteriorUnderASoldierTakesHisShadow)
{
    OBJECT* interior = obNewWorldObject();
    OBJECT* roof = obNewWorldObject();
    ASSERT_TRUE(interior && roof);
    // Two buildings that differ only in the model class: 2 is an interior and 1 is not.
    interior->modelClass = 2;
    roof->modelClass = 1;
    box(0, 0, 0, 4, 4, PHYS_CAT_BUILDING, interior);
    box(10, 0, 0, 4, 4, PHYS_CAT_BUILDING, roof);
    Vehicle in, out, far;
    OBJECT* a = listed(&in, 0, 0, 1);
    OBJECT* b = listed(&out, 10, 0, 1);
    // He stands over the interior like the first soldier, one step to the side, but is seen from
    // 31 away.
    OBJECT* c = listed(&far, 0, 1, 1, 31);
    run();
    EXPECT_FALSE(a->flags3 & OBJECT3_CASTER);
    EXPECT_TRUE(b->flags3 & OBJECT3_CASTER);
    EXPECT_TRUE(c->flags3 & OBJECT3_CASTER) << "no near ray beyond 30";
    // Without shadows no near rays either.
    shadowReceivers = 0;
    // The flag is worked out again in every run: without the ray nothing finds the interior, and
    // the first soldier casts his own shadow again.
    run();
    EXPECT_TRUE(a->flags3 & OBJECT3_CASTER);
    obDeleteObject(interior);
    obDeleteObject(roof);
}

TEST_F(FrameTest, NotFiniteSoldierValuesPlaceNoRays)
{
    // One box that counts as ground, water and building. Whatever ray were placed by mistake, it
    // would hit and leave a trace.
    box(0, 0, 0, 10, 10, PHYS_CAT_GROUND | PHYS_CAT_WATER | PHYS_CAT_BUILDING);
    persSetExternalViewStandIn(true);
    Vehicle own, swimmer;
    VehOwnControl control;
    own.ownControl = &control;
    OBJECT* o = listed(&own, 0, 0, 0);
    OBJECT* s = listed(&swimmer, std::nan(""), 0, 0.5);
    tslAnimGetTrooper(o)->pose = TPS_POSETYPE_PRONE;
    tslAnimGetTrooper(s)->pose = TPS_POSETYPE_SWIM;
    // Fast enough for a splash, so his missing flag is due to the position alone.
    swimmer.velocity[0] = 5;
    control.position[1] = INFINITY;
    own.orientation[4] = std::nan("");
    run();
    EXPECT_TRUE(std::isfinite(tslAnimGetTrooper(o)->groundHeight));
    EXPECT_FALSE(tslAnimGetTrooper(s)->flags & TSLANIM_SPLASHED);
    // The count takes in all kinds of rays, so 0 means that not a single one was placed with a bad
    // coordinate.
    EXPECT_EQ(tslAnimRaysInUse(), 0);
    // One coordinate is enough to refuse a ray; the same soldiers with finite values place them.
    control.position[1] = 0;
    own.orientation[4] = 1;
    run();
    EXPECT_EQ(tslAnimRaysInUse(), 6) << "the prone and near rays of the own soldier";
    swimmer.position[0] = 3;
    // x is a number now and the height is not. The count stays at 6, so each coordinate is checked
    // and not just the first.
    swimmer.position[2] = std::nan("");
    run();
    EXPECT_EQ(tslAnimRaysInUse(), 6);
    swimmer.position[2] = 0.5;
    run();
    EXPECT_EQ(tslAnimRaysInUse(), 8) << "and the swimmer's splash and near rays";
}

// Adds corpses to the frame fixture. Preferences are read from an empty directory of the test's
// own, so the limits start at their defaults, and the camera looks along +z, where a corpse with a
// negative height in the world lies ahead.
class CorpseTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        dir_ = std::filesystem::temp_directory_path() /
               ("corpse_test_" + testFileNamePart());
        // Leftovers of an aborted run are removed first; an old preference file would change the
        // limits. The directory carries the test's name, so tests that run side by side do not
        // share it.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        savedUserDir_ = appUserDir;
        appUserDir = dir_.string();
        // The reset comes after the directory is set: the load that follows then looks there,
        // finds no file and keeps the defaults.
        prefResetForTest();
        ASSERT_TRUE(prefLoad());
        saved_ = camGetViewPoint();
        savedFog_ = oglGetRenderState(oglRENDERSTATE_FOGEND);
        viewAlongZ();
    }
    void TearDown() override
    {
        // The corpses go first, while the model layer and the physics world are still there for
        // them.
        tslAnimFreeAllTroopers();
        camSetViewPoint(saved_);
        oglSetRenderState(oglRENDERSTATE_FOGEND, savedFog_);
        frustumUpdate(1);
        prefResetForTest();
        appUserDir = savedUserDir_;
        std::filesystem::remove_all(dir_);
        FrameTest::TearDown();
    }
    // A corpse from the body file at a world position (render z = -z).
    static Corpse* corpse(double x, double y, double z, int lifetime = 0)
    {
        // The matrix is the identity, so a body lies as its file has it. A lifetime of 0 leaves
        // its end to the preference, and material -1 means that it has none of its own.
        const double at[3] = {x, y, z};
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        return tslAnimCreateCorpseFromFile("trooper@2", at, m, lifetime, -1);
    }
    std::filesystem::path dir_;
    std::string savedUserDir_;
    CamViewPoint saved_{};
    uint32_t savedFog_ = 0;
};

TEST_F(CorpseTest, CorpsesAgeOutByTheCorpseTimePreference)
{
    struct Row {
        float value;  // < 0: the default 0.2
        int32_t ms;
    } rows[] = {{-1, 168000}, {0, 60000}, {1, 600000}, {0.5f, 330000}};
    // The preference runs from 0 to 1 over 60 to 600 seconds: 0.5 gives 60000 + 0.5 x 540000 =
    // 330000 ms, and the default of 0.2 gives 168000.
    for (const Row& r : rows) {
        if (r.value >= 0) {
            ASSERT_TRUE(prefSetFloat("app.corpsetime", r.value));
        }
        setClock(20000);
        ASSERT_NE(corpse(0, 0, -20), nullptr);
        // One millisecond before the end the corpse is still there, at the end it goes. The pass
        // that removes it still returns true, the next one finds nothing to do.
        setClock(20000 + uint32_t(r.ms) - 1);
        EXPECT_TRUE(tslAnimUpdateCorpses());
        EXPECT_EQ(tslAnimCorpseCount(), 1) << r.value;
        setClock(20000 + uint32_t(r.ms));
        EXPECT_TRUE(tslAnimUpdateCorpses());
        EXPECT_EQ(tslAnimCorpseCount(), 0) << r.value;
        EXPECT_FALSE(tslAnimUpdateCorpses()) << "none left";
    }
    // An own lifetime ends it earlier; -1 has none but still ages out.
    setClock(20000);
    // 5000 ms from 20000 end at 25000, long before the 168 s of the preference.
    corpse(0, 0, -20, 5000);
    corpse(0, 0, -20, -1);
    setClock(24999);
    tslAnimUpdateCorpses();
    EXPECT_EQ(tslAnimCorpseCount(), 2);
    setClock(25000);
    tslAnimUpdateCorpses();
    EXPECT_EQ(tslAnimCorpseCount(), 1);
    EXPECT_EQ((*tslAnimCorpses().begin())->removeAt, -1);
}

TEST_F(CorpseTest, AtMostOneCorpseOverTheLimitGoesPerPassTheOldestFirst)
{
    // The default 0.2 keeps 20.
    std::vector<Corpse*> made;
    // Each one is a millisecond younger than the last, which makes the order of age clear.
    for (int i = 0; i < 22; ++i) {
        setClock(20000 + uint32_t(i));
        made.push_back(corpse(0, 0, -20));
    }
    setClock(30000);
    tslAnimUpdateCorpses();
    // 22 corpses are two over the limit, yet one pass removes a single one. The surplus is worked
    // off over the passes that follow.
    EXPECT_EQ(tslAnimCorpseCount(), 21);
    EXPECT_EQ(tslAnimCorpses().count(made[0]), 0u) << "the oldest went";
    tslAnimUpdateCorpses();
    EXPECT_EQ(tslAnimCorpseCount(), 20);
    EXPECT_EQ(tslAnimCorpses().count(made[1]), 0u);
    tslAnimUpdateCorpses();
    EXPECT_EQ(tslAnimCorpseCount(), 20);
    tslAnimFreeAllTroopers();
    EXPECT_EQ(tslAnimCorpseCount(), 0);
    // "app.corpsecount" 0 keeps one that ages out normally; those with a removal time don't count.
    ASSERT_TRUE(prefSetFloat("app.corpsecount", 0.0f));
    for (int i = 0; i < 3; ++i) {
        setClock(20000 + uint32_t(i));
        corpse(0, 0, -20);
    }
    Corpse* timed = corpse(0, 0, -20, 100000);
    // Of the three without a removal time two have to go, one per pass; the other two passes show
    // that it stops there. The timed one makes it two in total.
    for (int pass = 0; pass < 4; ++pass)
        tslAnimUpdateCorpses();
    EXPECT_EQ(tslAnimCorpseCount(), 2);
    EXPECT_EQ(tslAnimCorpses().count(timed), 1u);
}

TEST_F(CorpseTest, ACorpseOnADestroyedObjectGoesAtTheNextPass)
{
    OBJECT* building = obNewWorldObject();
    ASSERT_NE(building, nullptr);
    box(0, 0, 0, 4, 4, PHYS_CAT_BUILDING, building);
    // Both lie 0.5 above the height of the roof, one over the building and one 10 beside it.
    Corpse* lying = corpse(0, 0, 0.5);
    Corpse* beside = corpse(10, 0, 0.5);
    tslAnimFindCorpseSupport(lying);
    // Placing a corpse looks for its support as well, so either call can be used to find out what
    // it rests on.
    tslAnimPlaceCorpse(beside);
    EXPECT_EQ(lying->restingOn, building);
    EXPECT_EQ(beside->restingOn, nullptr) << "nothing within 1 below";
    tslAnimUpdateCorpses();
    EXPECT_EQ(tslAnimCorpseCount(), 2);
    obDeleteObject(building);
    // The corpse keeps the object and its version. Once the object is deleted the two no longer
    // fit, and the corpse goes without waiting for its age.
    tslAnimUpdateCorpses();
    EXPECT_EQ(tslAnimCorpseCount(), 1) << "early in the game too";
    EXPECT_EQ(tslAnimCorpses().count(beside), 1u);
    // A body whose centre is not finite lies on nothing (no ray is cast for it).
    for (int axis = 0; axis < 3; ++axis) {
        Corpse* lost = corpse(0, 0, 0.5);
        lost->position[axis] = std::nan("");
        tslAnimFindCorpseSupport(lost);
        EXPECT_EQ(lost->restingOn, nullptr) << axis;
        // A version of 0 goes with the null object, so the next pass does not take it for a
        // support that was lost.
        EXPECT_EQ(lost->restingOnVersion, 0) << axis;
    }
    // Null is accepted and ignored.
    tslAnimFindCorpseSupport(nullptr);
}

TEST_F(CorpseTest, CorpsesAreDrawnInViewWithinTheZoomedDistance)
{
    // Corpses without a material of their own are drawn with "forest1".
    const OglMaterialDesc desc{};
    const int forest = piCreateMaterial(&desc), other = piCreateMaterial(&desc);
    ASSERT_GE(forest, 0);
    ASSERT_GE(other, 0);
    oglRegisterMaterialName("forest1", forest);
    for (int material : {-1, other}) {
        tslAnimFreeAllTroopers();
        Corpse* c = corpse(0, 0, -20);
        c->material = material;
        // Another material is made current before each pass, so the one found afterwards was set
        // by the drawing and is not left over.
        piSetMaterial(piCreateMaterial(&desc));
        tslAnimUpdateCorpses();
        EXPECT_EQ(piGetCurrentMaterial(), material < 0 ? forest : other) << material;
    }
    // An arbitrary marker: if the pass changes this state and does not restore it, the value read
    // afterwards is different.
    piSetRenderState(22, 0x777);
    struct Row {
        double x, y, z;
        int pass;
        bool castsShadow;
        bool drawn;
    } rows[] = {
        {0, 0, -20, SCN_PASS_NORMAL, true, true},     // 20 ahead
        {0, 0, 150, SCN_PASS_NORMAL, true, false},    // behind the camera, out of its sphere's reach
        {0, 0, -199, SCN_PASS_NORMAL, true, true},    // q just below 40000
        {0, 0, -201, SCN_PASS_NORMAL, true, false},
        {0, 0, -20, SCN_PASS_SHADOW, true, true},     // 20 < 0.75 x 40
        {0, 0, -31, SCN_PASS_SHADOW, true, false},
        {0, 0, -20, SCN_PASS_SHADOW, false, false},
    };
    // A corpse at height -20 in the world is 20 ahead in the render frame. The normal pass
    // compares the squared distance: 199 squared is 39601 and is drawn, 201 squared is 40401 and
    // is not. The shadow pass ends at 0.75 x 40 = 30 and also asks whether the corpse casts one.
    for (const Row& r : rows) {
        tslAnimFreeAllTroopers();
        Corpse* c = corpse(r.x, r.y, r.z);
        ASSERT_NE(c, nullptr);
        c->castsShadow = r.castsShadow;
        scnSetRenderPass(r.pass);
        draws().clear();
        EXPECT_TRUE(tslAnimUpdateCorpses());
        EXPECT_EQ(!draws().empty(), r.drawn) << r.z << " pass " << r.pass;
        if (r.drawn && r.pass == SCN_PASS_NORMAL) {
            EXPECT_FLOAT_EQ(draws()[0].world[14], float(-r.z)) << "translation from the position";
        }
        // Only a drawing in the normal pass ends the fresh state. A shadow pass that does draw the
        // corpse leaves it fresh, so the body is still skinned when it is first seen.
        EXPECT_EQ(c->fresh, r.drawn && r.pass == SCN_PASS_NORMAL ? 0 : 1);
        EXPECT_EQ(piGetRenderState(22), 0x777u) << "render state put back";
        for (const Draw& d : draws())
            EXPECT_EQ(d.blending, r.pass == SCN_PASS_NORMAL ? 1u : 0u) << "blended in the normal pass only";
        EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_ALPHABLENDENABLE), 0u) << "blending put back";
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(piGetWorldMatrix()[i], (i % 5) == 0 ? 1.0f : 0.0f) << "identity world after the pass";
    }
    // Blending already on before the pass stays on after it.
    scnSetRenderPass(SCN_PASS_NORMAL);
    // The state before the pass is what has to come back, not simply off. Both cases are therefore
    // checked.
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    draws().clear();
    tslAnimUpdateCorpses();
    EXPECT_FALSE(draws().empty());
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_ALPHABLENDENABLE), 1u);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    // A body at rest is skinned by its first normal drawing only.
    scnSetRenderPass(SCN_PASS_NORMAL);
    tslAnimFreeAllTroopers();
    const double at[3] = {0, 0, -20};
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_NE(tslAnimCreateCorpseFromFile("soldier", at, m, 0, -1), nullptr);
    for (int pass = 0; pass < 3; ++pass) {
        setClock(30000 + uint32_t(pass));
        draws().clear();
        tslAnimUpdateCorpses();
        ASSERT_FALSE(draws().empty());
        // The first pass finds the body fresh and skins it; the pose no longer changes, so the
        // next two draw the stored result.
        EXPECT_EQ(draws()[0].deformed, pass == 0) << pass;
    }
    // A reset corpse holds no models and has its defaults back.
    Corpse* c = corpse(0, 0, -20, 5000);
    // Values unlike the defaults go in first, so that the checks after the reset cannot pass by
    // chance.
    c->material = 4, c->castsShadow = 0, c->fresh = 0;
    const int models = tslGetPoolCounts().models;
    tslAnimResetCorpse(c);
    EXPECT_EQ(tslGetPoolCounts().models, models - 1);
    EXPECT_EQ(c->model, nullptr);
    EXPECT_EQ(c->removeAt, -1);
    EXPECT_EQ(c->material, -1);
    EXPECT_EQ(c->castsShadow, 1);
    EXPECT_EQ(c->fresh, 1);
    scnSetRenderPass(SCN_PASS_NORMAL);
}

// In the receiver pass the shadow map decides per corpse, by the tile under it, and a corpse
// never takes the object map.
TEST_F(CorpseTest, TheReceiverPassDrawsACorpseOnlyWhereTheShadowMapTakesIt)
{
    ShadowMap* map = ShadowMap::instance();
    ShadowTile& tile = map->tiles[0];
    // The shadow map is a single shared object, so the fields that the test writes are kept and
    // restored at the end.
    const int32_t savedCell[4] = {tile.superX, tile.superY, tile.cellY, tile.cellX};
    const uint8_t savedReady = tile.ready;
    const uint8_t savedObject = map->objectActive;
    Corpse* c = corpse(0, 0, -20);
    ASSERT_NE(c, nullptr);
    int32_t sx, sy, cy, cx;
    Vec3d at = {c->position[0] + c->centreOffset[0], c->position[1] + c->centreOffset[1],
                c->position[2] + c->centreOffset[2]};
    // The tile is looked up by the cell of the body's centre, which is the position plus the
    // offset. The test works out the same cell to place its tile there.
    worldCellIndex(at, &sx, &sy, &cy, &cx);
    struct Row {
        bool tileHere, tileReady, objectMap;
        bool drawn;
    } rows[] = {
        {false, false, false, false},  // no tile, no object map
        {true, false, false, false},   // its tile holds no tree
        {true, true, false, true},
        {true, false, true, true},     // the object map covers it
        {false, false, true, true},
    };
    scnSetRenderPass(SCN_PASS_RECEIVE);
    // A corpse is drawn when the tile under it is ready or the object map is active. A tile that
    // is there but not ready counts as none.
    for (const Row& r : rows) {
        // Adding 1 to the large cell moves the tile away from the corpse while the other three
        // indices still match, so all four have to be compared.
        tile.superX = r.tileHere ? sx : sx + 1;
        tile.superY = sy, tile.cellY = cy, tile.cellX = cx;
        tile.ready = r.tileReady;
        map->objectActive = r.objectMap;
        // A number that the pass would not leave by itself: -1 afterwards shows that the binding
        // was changed for the corpse.
        map->boundTile = 3;
        draws().clear();
        tslAnimUpdateCorpses();
        const int row = int(&r - rows);
        EXPECT_EQ(!draws().empty(), r.drawn) << "row " << row;
        if (r.drawn) {
            EXPECT_EQ(map->boundTile, -1) << "the object map stays off a corpse, row " << row;
        }
    }
    scnSetRenderPass(SCN_PASS_NORMAL);
    tile.superX = savedCell[0], tile.superY = savedCell[1], tile.cellY = savedCell[2], tile.cellX = savedCell[3];
    tile.ready = savedReady;
    map->objectActive = savedObject;
}

TEST_F(CorpseTest, CorpsesFromModelsAtRestAndFromFiles)
{
    entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    Vehicle v;
    OBJECT* o = trooper(&v);
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    tslModelUpdate(t->skeletonModel, 1, 0);
    o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1;
    // The object's place is in the render frame. With the height at -5 the corpse must come out at
    // +5 in the world.
    o->matrix[12] = 3, o->matrix[13] = 4, o->matrix[14] = -5;
    // The corpse takes over whether it casts a shadow from the flag of the object it came from.
    o->flags3 &= ~OBJECT3_CASTER;
    setClock(20000);
    Corpse* c = tslAnimCreateCorpse(o, t->skeletonModel, "trooper@0", "Bip01 Spine1", 1, 7000, 12);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->material, 12);
    // Lifetime plus clock: 20000 + 7000.
    EXPECT_EQ(c->removeAt, 27000);
    EXPECT_EQ(c->createdAt, 20000);
    EXPECT_EQ(c->castsShadow, 0);
    EXPECT_DOUBLE_EQ(c->position[0], 3.0);
    EXPECT_DOUBLE_EQ(c->position[2], 5.0) << "the render frame's z negated";
    EXPECT_EQ(c->matrix[10], -1.0f) << "the third row negated";
    float spine[16];
    ASSERT_TRUE(tslGetBonePosition(c->model, "Bip01 Spine1", spine));
    EXPECT_NE(spine[14], 0.0f);
    // The centre offset is the place of the named bone, with the height negated like the position.
    // It must not be 0, or a wrong sign would go unnoticed.
    EXPECT_FLOAT_EQ(c->centreOffset[2], -spine[14]);
    // The pose is the source's, bone by bone.
    tsnWorldPose* a = tslGetModelWorldPose(t->skeletonModel);
    tsnWorldPose* b = tslGetModelWorldPose(c->model);
    // The new model is a second one from the same file, so its pose has to be copied over. The
    // matrices are compared byte for byte, as a copy leaves no room for rounding.
    for (uint32_t bone = 0; bone < tslGetModelBoneCount(c->model); ++bone)
        EXPECT_EQ(memcmp(tsnGetWorldPoseBoneMatrix(a, int32_t(bone)), tsnGetWorldPoseBoneMatrix(b, int32_t(bone)),
                         16 * sizeof(float)),
                  0)
            << bone;
    EXPECT_EQ(tslAnimCreateCorpse(nullptr, t->skeletonModel, "trooper@0", nullptr, 0, 0, -1), nullptr);
    // A display model of that name drawn on the new model's skeleton; both go back on reset.
    int models = tslGetPoolCounts().models;
    Corpse* shown = tslAnimCreateCorpse(o, t->skeletonModel, "trooper@0", "trooper@2", 0, 0, -1);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->displayModel, shown->model);
    EXPECT_EQ(shown->displayModel->skeletonParent, shown->model);
    // Two models more: the skeleton and the one that is shown on it. When the skeleton's own model
    // is shown, there is only one.
    EXPECT_EQ(tslGetPoolCounts().models, models + 2);
    tslAnimResetCorpse(shown);
    EXPECT_EQ(tslGetPoolCounts().models, models);

    // The timed models of other objects are corpses from their files; a missing file makes none.
    const int before = tslAnimCorpseCount();
    const double at[3] = {1, 2, 3};
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    tslSpawnTimedModel("trooper@2", at, m, 120000, -1);
    EXPECT_EQ(tslAnimCorpseCount(), before + 1);
    {
        LogCapture log;
        tslSpawnTimedModel("TPS\\meshes\\none\\none", at, m, 120000, -1);
        // The missing file is logged, and the count below proves that no empty corpse was left in
        // the list.
        EXPECT_NE(log.text().find("cannot load TPS\\meshes\\none\\none"), std::string::npos);
    }
    EXPECT_EQ(tslAnimCorpseCount(), before + 1);
    // A place and a turn are both needed; without either one nothing is created and nothing is
    // counted.
    EXPECT_EQ(tslAnimCreateCorpseFromFile("trooper@2", at, nullptr, 0, -1), nullptr);
    EXPECT_EQ(tslAnimCreateCorpseFromFile("trooper@2", nullptr, m, 0, -1), nullptr);
    EXPECT_EQ(tslAnimCorpseCount(), before + 1);
    models = tslGetPoolCounts().models;
    tslAnimFreeAllTroopers();
    EXPECT_EQ(tslAnimCorpseCount(), 0);
    EXPECT_LT(tslGetPoolCounts().models, models) << "the corpses' models went back";
}

TEST_F(FrameTest, TheDrawCallbackUpdatesOncePerClockAndDrawsBySoldier)
{
    entry(0, TPS_MOVETYPE_STILL, TPS_WEAPONTYPE_ANY, 0);
    Vehicle v, big, own;
    VehOwnControl control;
    own.ownControl = &control;
    OBJECT* o = trooper(&v);
    OBJECT* e = trooper(&big);
    OBJECT* mine = trooper(&own, 0);
    EXPECT_EQ(o->drawHook, tslAnimDrawTrooperHook) << "installed on the trooper object";
    EXPECT_EQ(o->testCallback, tslAnimSkipTrooperInPass);
    // The matrices are set to the identity by hand, since no frame has placed the objects and the
    // drawing multiplies by them.
    for (OBJECT* x : {o, e, mine}) {
        memset(x->matrix, 0, sizeof x->matrix);
        x->matrix[0] = x->matrix[5] = x->matrix[10] = x->matrix[15] = 1;
    }
    // Animated, so that the tick runs from within the draw callback.
    v.displayFlags = big.displayFlags = own.displayFlags = 1;
    big.displayFlags |= 0x10;
    mine->flags |= OBJECT_DYNASHADOW;
    tslAnimTrooper* t = tslAnimGetTrooper(o);
    tslAnimSetTrooperWeapon(o, key(0, 0, TPS_MOVETYPE_STILL, 0, 0));
    const OglMaterialDesc desc{};
    const int forest = piCreateMaterial(&desc), interior = piCreateMaterial(&desc);
    oglRegisterMaterialName("forest1", forest);
    oglRegisterMaterialName("interior", interior);
    setClock(20000);
    draws().clear();
    // A marker again. Unlike the corpses, the soldier sets this state for good, so a new value is
    // expected and not the old one.
    piSetRenderState(22, 0x777);
    EXPECT_TRUE(tslAnimDrawTrooperHook(o)) << "the object is drawn by the trooper alone";
    EXPECT_EQ(piGetCurrentMaterial(), forest);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(piGetWorldMatrix()[i], (i % 5) == 0 ? 1.0f : 0.0f) << "identity world after the soldier";
    EXPECT_EQ(t->lastDrawTick, 20000);
    EXPECT_EQ(t->lastTick, 20000) << "the per-tick update ran";
    EXPECT_FALSE(draws().empty());
    EXPECT_EQ(piGetRenderState(22), 0x901u);
    for (const Draw& d : draws())
        EXPECT_EQ(d.blending, 1u) << "each model blended";
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_ALPHABLENDENABLE), 0u) << "blending put back";
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    tslAnimDrawTrooper(o);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_ALPHABLENDENABLE), 1u) << "blending on before stays on";
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    // A second pass at the same clock draws again without updating again.
    const float updated = t->skeletonModel->lastUpdateTime;
    setClock(20000);
    // A false time of the last tick. If the update ran again, it would be overwritten with the
    // clock; it must survive the second drawing.
    t->lastTick = 1;
    draws().clear();
    tslAnimDrawTrooper(o);
    EXPECT_EQ(t->lastTick, 1) << "once per clock";
    EXPECT_EQ(t->skeletonModel->lastUpdateTime, updated);
    EXPECT_FALSE(draws().empty());
    // Lit as an interior.
    o->flags3 |= OBJECT3_INTERIOR;
    tslAnimDrawTrooper(o);
    EXPECT_EQ(piGetCurrentMaterial(), interior);
    o->flags3 &= ~OBJECT3_INTERIOR;
    // Dead soldiers and swimmers in the reflection pass are not drawn; hidden objects neither.
    t->flags |= TSLANIM_DEAD;
    draws().clear();
    tslAnimDrawTrooper(o);
    EXPECT_TRUE(draws().empty());
    t->flags &= ~TSLANIM_DEAD;
    o->flags |= OBJECT_SKIPDRAWING;
    tslAnimDrawTrooper(o);
    EXPECT_TRUE(draws().empty());
    o->flags &= ~OBJECT_SKIPDRAWING;

    // An enlarged soldier is drawn 7 times larger with the weapon hidden, his flags kept.
    tslAnimTrooper* te = tslAnimGetTrooper(e);
    // One flag is set to see that it survives: the weapon is hidden for this drawing only, and the
    // flags have to be the same afterwards.
    te->flags = TSLANIM_WALK;
    draws().clear();
    tslAnimDrawTrooper(e);
    ASSERT_FALSE(draws().empty());
    // The length of each axis row is the scale along that axis, so all three being 7 means that he
    // grows evenly.
    for (int row = 0; row < 3; ++row) {
        const float* w = draws()[0].world + row * 4;
        EXPECT_NEAR(std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]), 7.0f, 1e-4) << row;
    }
    EXPECT_EQ(te->flags, uint32_t(TSLANIM_WALK));

    // The own soldier in first person draws the first-person models instead.
    FPSUnitState unit{};
    // The first-person code now uses a record on the stack. It has to be given back before the end
    // of the test, which the call with null further down does.
    fpFPSAdoptOwnUnit(&unit);
    draws().clear();
    setClock(20100);
    tslAnimDrawTrooper(mine);
    EXPECT_TRUE(draws().empty());
    EXPECT_EQ(fpsCounters().modelDraws, 1);
    // Presented in third person (seen from outside, then killed): updated without drawing, then
    // the soldier is drawn.
    for (uint32_t flag : {uint32_t(FPS_UNIT_OUTSIDE_VIEW), uint32_t(FPS_UNIT_DEAD)}) {
        unit.unitFlags = flag;
        draws().clear();
        const int updates = fpsCounters().modelUpdates;
        tslAnimDrawTrooper(mine);
        EXPECT_EQ(fpsCounters().modelUpdates, updates + 1) << flag;
        EXPECT_EQ(fpsCounters().modelDraws, 1) << flag;
        EXPECT_FALSE(draws().empty()) << flag;
    }
    fpFPSAdoptOwnUnit(nullptr);
    OBJECT bare{};
    // An object with no trooper has nothing to draw; the call returns 0.
    EXPECT_EQ(tslAnimDrawTrooper(&bare), 0);
}
