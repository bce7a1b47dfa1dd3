// The weapon-mount tick on the weapons range: trigger, crew and station checks, bomb bays and
// release attitudes, torpedo limits, belts, jams and cook-off, pickle mounts and the drag of
// external stores.
#include "../../../tests/fakes/weap_range.h"

#include "fx/visdam.h"
#include "hud/gunsight.h"
#include "hud/pers.h"
#include "core/pref.h"
#include "platform/plat_audio.h"
#include "sound/snds.h"
#include "sound/snds_session.h"
#include "sound/sndslot.h"
#include "ui/ui.h"
#include "ui/uiloc.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "ml/mlmount.h"
#include "ml/vehupdate.h"
#include "veh/vehcmp.h"
#include "veh/vehmount.h"
#include "veh/vehtype.h"
#include "world/dof.h"

#include <cmath>
#include <string>

using namespace weaprange;

namespace {

class MountTick : public Range {
protected:
    void SetUp() override
    {
        Range::SetUp();
        own_ = withModel(newVehicle(0, 0, 100, 5), VEH_TYPE_GROUND);
        own_->position[2] = 100;
        link();
        vehSetPlayerVehicleStandIn(own_);
        d_ = new VehicleModelData{};
        mlInitModelData(d_);
        d_->vehicle = own_;
        own_->modelData = d_;
        d_->modelPosition[2] = 100;
        d_->totalMass = 10000;
        root_ = node(0, 0, 100);
        own_->objectData->root = root_;
        // The gun 2 m forward of the root, pointing forward (y).
        gun_ = node(0, 2, 100);
        gun_->parent = root_;
        root_->child = gun_;
        m_ = vehNewWeaponMount();
        m_->mountObject = root_;
        m_->triggerType = 1;
        m_->mountNumber = 1;
        m_->weaponCount = 1;
        m_->weaponObjects[0] = gun_;
        slot().weapon = weapon("mg");
        slot().rounds[0] = 50;
        slot().fullLoad[0] = 50;
        slot().belts[0][0] = ammo("bullet");
        slot().beltLength[0] = 1;
        c_.type = VEH_COMP_WEAPONMOUNT;
        c_.detail = m_;
        std::snprintf(c_.name, sizeof c_.name, "%s", "hullgun");
        c_.damageLevels[0] = 100;
        c_.damageLevels[1] = 100;
        persGetPlayerState()->crewPosition = 0;
        clock_ = 100000;
    }
    void TearDown() override
    {
        delete m_;
        own_->modelData = nullptr;
        mlFreeModelData(d_);
        persGetPlayerState()->crewPosition = 0;
        Range::TearDown();
    }
    static OBJECT* node(double x, double y, double z)
    {
        OBJECT* o = obNewWorldObject();
        std::memset(o->matrix, 0, sizeof o->matrix);
        o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1;
        Vec3f r;
        worldToRender(&r, Vec3d{x, y, z});
        o->matrix[12] = r.x, o->matrix[13] = r.y, o->matrix[14] = r.z;
        return o;
    }
    VehicleWeaponSlot& slot(int i = 0) { return m_->slots[i]; }
    // One tick a second later (the gun has cycled); the mount's result.
    int tick(int* primary = nullptr, double* recoil = nullptr)
    {
        clock_ += 1000;
        setClock(clock_);
        d_->modelTime = clock_;
        double r[3];
        int p = 0, s = 0, fired = 0;
        EXPECT_EQ(vehUpdateReload(r, &c_, d_, 20, clock_, &p, &s, root_, nullptr, 0, &fired), 0);
        if (primary)
            *primary = p;
        if (recoil)
            std::memcpy(recoil, r, sizeof r);
        return fired;
    }
    void hold(int on) { d_->fm.mount.primaryTrigger[0] = on; }

    Vehicle* own_ = nullptr;
    VehicleModelData* d_ = nullptr;
    OBJECT *root_ = nullptr, *gun_ = nullptr;
    VehicleWeaponMount* m_ = nullptr;
    VehicleComponent c_{};
    uint32_t clock_ = 0;
};

TEST_F(MountTick, ATriggerFiresOnlyFromTheMountsCrewPositionAndStation)
{
    m_->crewPosition = 1;
    hold(1);
    int primary = 1;
    EXPECT_EQ(tick(&primary), 0) << "the player sits at position 1 (index 0), the mount at 2";
    EXPECT_EQ(primary, 0);
    EXPECT_EQ(slot().rounds[0], 50);
    persGetPlayerState()->crewPosition = 1;
    double recoil[3];
    EXPECT_EQ(tick(&primary, recoil), 1);
    EXPECT_EQ(primary, 1);
    EXPECT_LT(slot().rounds[0], 50);
    EXPECT_GT(std::fabs(recoil[1]), 0.01) << "the shot's impulse is the recoil";
    const int left = slot().rounds[0];
    d_->fm.mount.currentCrewStation = 3;
    EXPECT_EQ(tick(), 0) << "another station";
    d_->fm.mount.currentCrewStation = 2;
    EXPECT_EQ(tick(), 1) << "the mount's own station";
    EXPECT_LT(slot().rounds[0], left);
    hold(0);
    EXPECT_EQ(tick(), 0);
    // The last round still counts as firing.
    slot().rounds[0] = 1;
    hold(1);
    EXPECT_EQ(tick(&primary), 1);
    EXPECT_EQ(primary, 1);
    hold(0);
    slot().rounds[0] = 30;
    // The readout of the player's mount names the weapon by its place in the weapons file.
    mlBeginMountTick(d_);
    mlUpdateWeaponMount(&c_, d_, 20, 1);
    int index = -1;
    for (int i = 0; i < weaponTypeCount(); ++i)
        if (weaponTypeAt(i) == weapon("mg"))
            index = i;
    ASSERT_GE(index, 0);
    EXPECT_EQ(d_->fm.mount.primaryReadout.weaponId, index + 1);
    EXPECT_EQ(d_->fm.mount.primaryReadout.rounds, 30);
    // The secondary trigger answers its selector (or 99).
    m_->triggerType = 2;
    m_->selectorNumber = 2;
    d_->fm.mount.secondaryTrigger[0] = 1;
    EXPECT_EQ(tick(), 0) << "selector 1 selected";
    d_->fm.mount.selectedSelector = 1;
    EXPECT_EQ(tick(), 1);
    m_->selectorNumber = 99;
    d_->fm.mount.selectedSelector = 7;
    EXPECT_EQ(tick(), 1);
}

TEST_F(MountTick, BombBaysAndReleaseAttitudes)
{
    hold(1);
    m_->useBombBay = 1;
    EXPECT_EQ(tick(), 0) << "doors closed";
    d_->bombBayOpen = 1;
    EXPECT_EQ(tick(), 1);

    // Release attitude: rows are the vehicle's axes (x right, y forward, z up).
    auto banked = [](double deg, double o[9]) {
        const double a = deg * 3.14159265358979 / 180;
        const double r[9] = {std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a)};
        std::memcpy(o, r, sizeof r);
    };
    auto pitched = [](double deg, double o[9]) {
        const double a = deg * 3.14159265358979 / 180;
        const double r[9] = {1, 0, 0, 0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a)};
        std::memcpy(o, r, sizeof r);
    };
    double o[9];
    m_->bombMountType = 1; // internal
    banked(31, o);
    EXPECT_EQ(vehMountFireAllowed(m_, o), 0);
    banked(29, o);
    EXPECT_EQ(vehMountFireAllowed(m_, o), 1);
    m_->bombMountType = 2; // external: up to 90
    banked(80, o);
    EXPECT_EQ(vehMountFireAllowed(m_, o), 1);
    banked(170, o);
    EXPECT_EQ(vehMountFireAllowed(m_, o), 0) << "upside down";
    pitched(-60, o);
    EXPECT_EQ(vehMountFireAllowed(m_, o), 1) << "dive angle 0 counts as 90";
    m_->diveAngle = 45;
    EXPECT_EQ(vehMountFireAllowed(m_, o), 0);
    pitched(-40, o);
    EXPECT_EQ(vehMountFireAllowed(m_, o), 1);

    // Banked 31 degrees in the record: an internal bomb mount holds its bombs.
    m_->bombMountType = 1;
    banked(31, o);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            d_->bodyToWorld[r][k] = float(o[r * 3 + k]);
    EXPECT_EQ(tick(), 0);
}

TEST_F(MountTick, ABlockedLineOfFireHoldsTheShot)
{
    boxVehicle(0, 40, 100, 2, 0); // 38 m ahead of the muzzle
    hold(1);
    m_->checkIfBlocked = 1;
    EXPECT_EQ(tick(), 0);
    EXPECT_EQ(slot().rounds[0], 50);
    m_->checkIfBlocked = 0;
    EXPECT_EQ(tick(), 1);
}

// A jettison from a listed crew position releases the whole first belt of every weapon; the
// convergence is built once when the mount has a gun view of the model.
TEST_F(MountTick, JettisonAndConvergence)
{
    m_->bombMountType = 1;
    m_->weaponCount = 2;
    m_->weaponObjects[1] = gun_;
    slot(1).weapon = weapon("mg");
    slot(0).rounds[0] = 3;
    slot(1).rounds[0] = 2;
    d_->fm.mount.jettisonRequest = 1;
    m_->jettisonPositions[1] = 1; // position 2 only
    tick();
    EXPECT_EQ(slot(0).rounds[0], 3) << "the player sits at position 1";
    m_->jettisonPositions[0] = 1;
    tick();
    EXPECT_EQ(slot(0).rounds[0], 0);
    EXPECT_EQ(slot(1).rounds[0], 0);
    d_->fm.mount.jettisonRequest = 0;

    m_->gunView = 2;
    tick();
    EXPECT_EQ(m_->convergenceDone, 0) << "no gview2 in the model";
    OBJECT* view = node(0, 0, 101);
    obSetName(view, "gview2");
    view->parent = gun_;
    gun_->child = view;
    tick();
    EXPECT_EQ(m_->convergenceDone, 0) << "the gun has no world matrix yet";
    gun_->flags |= OBJECT_DOF;
    view->flags |= OBJECT_DOF;
    tick();
    EXPECT_EQ(m_->convergenceDone, 1);
    EXPECT_FLOAT_EQ(m_->convergenceMatrix[3][1], 0) << "a turn, no move";
    EXPECT_FLOAT_EQ(m_->convergenceMatrix[3][3], 1);
}

TEST_F(MountTick, TorpedoesLeaveOnlySlowAndLow)
{
    weaponType* mg = weapon("mg");
    weapAmmoType* ghost = mg->ghostAmmo;
    mg->ghostAmmo = ammo("torpedo");
    hold(1);
    struct Row {
        double speed, altitude;
        int fired;
    };
    for (const Row& r : {Row{71, 50, 0}, Row{50, 61, 0}, Row{70, 60, 1}}) {
        d_->worldState.velocity[1] = r.speed;
        d_->modelPosition[2] = r.altitude;
        EXPECT_EQ(tick(), r.fired) << r.speed << " m/s at " << r.altitude << " m";
    }
    mg->ghostAmmo = ghost;
}

TEST_F(MountTick, BeltChangesOnReloadAndWhenTheBeltRunsDry)
{
    slot().belts[2][0] = ammo("bullet");
    slot().beltLength[2] = 1;
    slot().rounds[2] = 5;
    std::snprintf(slot().beltNames[2], 32, "%s", "tracer");
    uiLocSetForTest("vehicles.reload", u"Loading {1}");
    uiLocSetForTest("loc.english.851", u"{1} of {2} gone, now {3}");
    // A reload request picks the next belt with rounds; not firing, it is taken at once.
    d_->fm.mount.reloadRequest = 1;
    tick();
    d_->fm.mount.reloadRequest = 0;
    EXPECT_EQ(slot().currentBelt, 2);
    EXPECT_EQ(slot().pendingBelt, 0);
    auto said = [](const std::string& text) {
        for (const std::string& l : netJournalLines())
            if (l.rfind("chatPrintLocArgs -1 -1 -1 ", 0) == 0 && l.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(said("tracer")) << "the reload names the belt";
    // Back to belt 1 when it has rounds; an empty current belt changes as it runs dry.
    slot().currentBelt = 0;
    slot().rounds[0] = 1;
    hold(1);
    EXPECT_EQ(tick(), 1);
    EXPECT_EQ(slot().rounds[0], 0);
    EXPECT_EQ(slot().currentBelt, 2) << "the first belt with rounds";
    EXPECT_FALSE(said("hullgun")) << "the emptied belt has no name: no change notice";
    // Named belts: the change says which went and which came.
    std::snprintf(slot().beltNames[0], 32, "%s", "ball");
    std::snprintf(slot().beltNames[2], 32, "%s", "tracer");
    slot().currentBelt = 0;
    slot().rounds[0] = 1;
    tick();
    EXPECT_TRUE(said("ball of hullgun gone, now tracer"));
    uiLocClearForTest();
    EXPECT_EQ(tick(), 1) << "and fires on";
    EXPECT_LT(slot().rounds[2], 5);
    EXPECT_GT(slot().lastBeltChange, 0);
}

TEST_F(MountTick, AJammedMountStaysJammed)
{
    hold(1);
    d_->hitsPending = 1;
    c_.slotHits[0] = 1;
    c_.slotDamage[0] = 150; // above damage level 1
    EXPECT_EQ(tick(), 0);
    EXPECT_EQ(m_->jammed, 1);
    c_.slotHits[0] = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tick(), 0);
    EXPECT_EQ(m_->jammed, 1);
    EXPECT_EQ(slot().rounds[0], 50);
    EXPECT_DOUBLE_EQ(c_.damage, 150);
}

// The weapons are heard at the mount: a loop while an automatic gun fires, a shot per round of a
// single-shot gun and its reload once it starts cycling.
TEST_F(MountTick, TheWeaponsAreHeardAtTheMount)
{
    // Sound on over the dummy driver for this test only, also when an assertion ends it early.
    struct SoundOn {
        int was = prefAppBsoundenable;
        bool up = false;
        SoundOn()
        {
            prefAppBsoundenable = 1;
            platAudioSelectDriver("dummy", nullptr);
            up = sndsInit();
            uiSetInGameStandIn(true);
            sndSlotInit();
            static const Vec3f eye{0, 0, 0}, front{0, 0, 1}, upward{0, 1, 0};
            sndSlotSetViewForTest(&eye, &front, &upward);
        }
        ~SoundOn()
        {
            sndSlotFreeAll();
            sndSlotSetViewForTest(nullptr, nullptr, nullptr);
            uiSetInGameStandIn(false);
            if (up)
                sndsKill();
            prefAppBsoundenable = was;
        }
    } sound;
    ASSERT_TRUE(sound.up);
    c_.position[0] = 0.5, c_.position[1] = 2, c_.position[2] = 1;
    auto playing = [](const char* name) {
        std::vector<const SOUND_SLOT*> out;
        for (int id = 1; id <= SND_SLOT_COUNT; ++id)
            if (const SOUND_SLOT* s = sndSlotGet(id); s && s->inUse && std::string(s->name) == name)
                out.push_back(s);
        return out;
    };
    std::snprintf(m_->weaponSounds[0], sizeof m_->weaponSounds[0], "%s", "sounds\\mg.wav");
    hold(1);
    EXPECT_EQ(tick(), 1);
    const int loop = m_->weaponSoundSlots[0];
    ASSERT_GT(loop, 0) << "the gun's loop starts with its first burst";
    auto s = playing("sounds\\mg.wav");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0]->kind, SND_KIND_LOOP);
    EXPECT_EQ(s[0]->object, root_);
    EXPECT_FLOAT_EQ(s[0]->offset[1], 2) << "at the component";
    EXPECT_EQ(tick(), 1);
    EXPECT_EQ(m_->weaponSoundSlots[0], loop) << "one loop for the whole burst";
    hold(0);
    EXPECT_EQ(tick(), 0);
    EXPECT_EQ(m_->weaponSoundSlots[0], 0);
    EXPECT_TRUE(playing("sounds\\mg.wav").empty()) << "the loop stops with the trigger";
    // A single-shot gun: one sound per round, its reload when it starts cycling.
    slot().weapon = weapon("cannon");
    slot().belts[0][0] = ammo("apshot");
    std::snprintf(m_->weaponSounds[0], sizeof m_->weaponSounds[0], "%s", "sounds\\gun.wav");
    std::snprintf(m_->reloadSounds[0], sizeof m_->reloadSounds[0], "%s", "sounds\\reload.wav");
    hold(1);
    EXPECT_EQ(tick(), 1);
    s = playing("sounds\\gun.wav");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0]->kind, SND_KIND_ONCE);
    EXPECT_EQ(s[0]->priority, 8);
    EXPECT_TRUE(playing("sounds\\reload.wav").empty());
    hold(0);
    tick();
    s = playing("sounds\\reload.wav");
    ASSERT_EQ(s.size(), 1u) << "the reload plays once the gun cycles";
    EXPECT_EQ(s[0]->priority, 6);
    EXPECT_EQ(s[0]->object, root_);
}

TEST_F(MountTick, APickleMountReleasesOncePerPress)
{
    m_->pickleMount = 1;
    mlSetTrigger(d_, 1028, 1);
    EXPECT_EQ(tick(), 1);
    EXPECT_EQ(mlPrimaryTriggerPressed(), 0) << "the press is used";
    EXPECT_EQ(tick(), 0) << "held, no second release";
    EXPECT_EQ(tick(), 0);
    mlSetTrigger(d_, 1028, 0);
    mlSetTrigger(d_, 1028, 1);
    EXPECT_EQ(tick(), 1);
    mlReleaseTriggers();
    EXPECT_EQ(d_->fm.mount.primaryTrigger[0], 0);
    EXPECT_EQ(d_->fm.mount.primaryTrigger[1], 0);
}

// Each trigger a pickle mount answers gives one release per press, and the release uses up the
// press words of every trigger the mount is on; a mount on both holds fire while neither is new.
TEST_F(MountTick, PickleMountsUseThePressOfEachTriggerTheyAnswer)
{
    struct Case {
        int triggerType, code; // the mount's triggers, the one pressed
        bool clearsPrimary, clearsSecondary;
    };
    const Case cases[] = {
        {2, 1029, false, true},
        {3, 1028, true, true},
        {3, 1029, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "trigger type " << k.triggerType << ", pressed " << k.code);
        m_->pickleMount = 1;
        m_->triggerType = k.triggerType;
        m_->selectorNumber = 99;
        mlReleaseTriggers();
        // The other trigger's press is waiting too: only those the mount is on are used.
        mlSetTrigger(d_, k.code == 1028 ? 1029 : 1028, 1);
        mlSetTrigger(d_, k.code, 1);
        EXPECT_EQ(tick(), 1);
        EXPECT_EQ(mlPrimaryTriggerPressed(), k.clearsPrimary ? 0 : 1);
        EXPECT_EQ(mlSecondaryTriggerPressed(), k.clearsSecondary ? 0 : 1);
        EXPECT_EQ(d_->fm.mount.primaryTrigger[0], 1) << "still held";
        EXPECT_EQ(tick(), 0) << "held, no second release";
        mlSetTrigger(d_, k.code, 0);
        mlSetTrigger(d_, k.code, 1);
        EXPECT_EQ(tick(), 1) << "a new press releases again";
    }
    mlReleaseTriggers();
}

// Ammunition damage: with a seeded generator some hits burn one round, others the whole load;
// each writes its energy to the named explosion component.
TEST_F(MountTick, CookOffBurnsOneRoundOrTheWholeLoad)
{
    VehicleType* t = types_.back().get();
    std::snprintf(t->componentNames[4], 32, "%s", "ammorack");
    std::snprintf(m_->ammoExplosionComponents[0], 64, "%s", "ammorack");
    std::snprintf(m_->ammoExplosionComponents[2], 64, "%s", "ammorack"); // after an empty one
    const double perRound = 755.0 * 755.0 * 0.0128 * 0.05 * 0.1;
    bool one = false, whole = false;
    for (uint32_t seed = 1; seed < 400 && !(one && whole); ++seed) {
        randSeed(seed);
        netJournalClear();
        m_->jammed = 0;
        m_->ammoDamage = 0;
        slot().rounds[0] = 50;
        slot().rounds[1] = 10;
        slot().fullLoad[1] = 10;
        c_.slotHits[1] = 1;
        c_.slotDamage[1] = 9e6; // sqrt(mean) / 300 = 10: every second draw cooks off
        vehMountAmmoDamage(m_, &c_, d_);
        const int total = slot().rounds[0] + slot().rounds[1];
        const auto& j = netJournalLines();
        std::string damage;
        int damages = 0;
        for (const std::string& line : j)
            if (line.rfind("vehApplyDamageToVehicleComponent", 0) == 0) {
                damage = line;
                ++damages;
            }
        EXPECT_EQ(damages, total == 60 ? 0 : 2) << "both named components, seed " << seed;
        if (total == 59) {
            one = true;
            EXPECT_EQ(m_->jammed, 1) << "a burning round jams an automatic weapon";
            char want[96];
            std::snprintf(want, sizeof want, "vehApplyDamageToVehicleComponent %d 5 %.1f 0", own_->vehicleId, perRound);
            EXPECT_EQ(damage, want);
        } else if (total == 0) {
            whole = true;
            EXPECT_EQ(m_->jammed, 1);
            char want[96];
            std::snprintf(want, sizeof want, "vehApplyDamageToVehicleComponent %d 5 %.1f 0", own_->vehicleId,
                          perRound * 60);
            EXPECT_EQ(damage, want);
        } else {
            EXPECT_EQ(total, 60) << "no cook-off leaves every round, seed " << seed;
            EXPECT_TRUE(damage.empty());
        }
    }
    EXPECT_TRUE(one);
    EXPECT_TRUE(whole);
    // Outside the mount's station nothing of the ammunition counts.
    m_->ammoDamage = 0;
    d_->fm.mount.currentCrewStation = 5;
    vehMountAmmoDamage(m_, &c_, d_);
    EXPECT_EQ(m_->ammoDamage, 0);
}

// Burning ammunition leaves a wreck: until the first cook-off the vehicle stands whole.
TEST_F(MountTick, ACookOffMakesTheWreck)
{
    VehicleType* t = types_.back().get();
    t->states[1].StateType = 5;
    std::snprintf(t->states[1].name, 32, "%s", "hulk");
    OBJECT* hulk = obNewWorldObject();
    hulk->flags = OBJECT_GROUP;
    obtreeAppendChild(root_, hulk);
    own_->objectData->lodHulk = hulk;
    bool cooked = false;
    for (uint32_t seed = 1; seed < 400 && !cooked; ++seed) {
        randSeed(seed);
        m_->jammed = 0;
        slot().rounds[0] = 50;
        c_.slotHits[1] = 1;
        c_.slotDamage[1] = 9e6;
        vehMountAmmoDamage(m_, &c_, d_);
        cooked = slot().rounds[0] < 50;
        EXPECT_EQ(visdamPartState(own_, "hulk"), cooked ? 1 : 0) << "seed " << seed;
    }
    EXPECT_TRUE(cooked);
    own_->objectData->lodHulk = nullptr;
}

// The drag of external stores against the reference in tests/peers/mount_drag.py.
TEST_F(MountTick, ExternalStoresDragLikeTheReference)
{
    weaponType store{};
    store.ammo[0] = ammo("torpedo");
    m_->weaponCount = 2;
    slot(0).weapon = &store;
    slot(0).rounds[0] = 2;
    slot(1).weapon = &store;
    slot(1).rounds[0] = 0;
    d_->worldState.velocity[0] = 60;
    d_->worldState.velocity[1] = 80;
    d_->worldState.velocity[2] = 10;
    d_->modelPosition[2] = 1000;
    double f[3] = {0, 0, 0};
    vehMountExternalDrag(m_, d_, f);
    // python3 tests/peers/mount_drag.py
    const double want[3] = {-87.4698050923, -116.6264067897, -14.5783008487};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(f[i], want[i], 1e-6 * std::fabs(want[i])) << i;
}

// The station of the mount's crew position comes from the type's table, not from the position.
TEST_F(MountTick, TheCrewStationComesFromTheTypesTable)
{
    m_->crewPosition = 2;
    persGetPlayerState()->crewPosition = 2;
    // The range made the type; the vehicle only reads it.
    VehicleType& t = const_cast<VehicleType&>(*own_->type);
    t.stationNumber[2] = 1;
    t.stationNumber[1] = 3;
    struct Row {
        int current;
        bool ok;
        const char* what;
    } rows[] = {
        {0, true, "no current station: every mount"},
        {1, true, "the station the table gives position 2"},
        {3, false, "position + 1 is no longer the rule"},
        {2, false, "another station"},
    };
    for (const Row& r : rows) {
        d_->fm.mount.currentCrewStation = r.current;
        EXPECT_EQ(vehMountCrewStationOk(d_, m_->crewPosition), r.ok) << r.what;
    }
    d_->fm.mount.currentCrewStation = 1;
    hold(1);
    EXPECT_EQ(tick(), 1) << "the tick fires at the table's station";
    d_->fm.mount.currentCrewStation = 3;
    EXPECT_EQ(tick(), 0);
    EXPECT_FALSE(vehMountCrewStationOk(d_, 16)) << "a position outside the table has no station";
    EXPECT_FALSE(vehMountCrewStationOk(d_, -1));
    own_->type = nullptr;
    EXPECT_FALSE(vehMountCrewStationOk(d_, 2)) << "no type, no table";
    d_->fm.mount.currentCrewStation = 0;
    EXPECT_TRUE(vehMountCrewStationOk(d_, 2));
}

// A fired mount stores its next fire time under the weapon group its loadout gives it.
TEST_F(MountTick, AFiredMountMarksTheWeaponGroupOfItsLoadout)
{
    VehicleType& t = const_cast<VehicleType&>(*own_->type);
    std::snprintf(t.loadouts[1].mountObject[2], 32, "%s", "bowgun");
    t.loadouts[1].mountWeapons[4][0] = weapon("mg");
    std::snprintf(t.loadouts[0].mountObject[0], 32, "%s", "nose");
    std::snprintf(t.loadouts[7].mountObject[15], 32, "%s", "tail");
    struct Row {
        int loadout, mount, group;
    } rows[] = {{2, 3, 2}, {2, 5, 4}, {2, 4, -1}, {1, 3, -1}, {0, 3, -1},  {9, 3, -1},
                {2, 17, -1}, {2, 0, -1}, {1, 1, 0}, {8, 16, 15}, {0, 1, -1}, {8, 17, -1}};
    for (const Row& r : rows)
        EXPECT_EQ(vehTypeWeaponGroup(&t, r.loadout, r.mount), r.group) << r.loadout << " " << r.mount;
    EXPECT_EQ(vehTypeWeaponGroup(nullptr, 2, 3), -1);

    VehicleMountState& S = d_->fm.mount;
    m_->loadoutNumber = 2;
    m_->mountNumber = 3;
    hold(1);
    ASSERT_EQ(tick(), 1);
    EXPECT_EQ(S.groupValue[2], 1);
    EXPECT_NEAR(S.groupNextFire[2], double(clock_), 1000) << "the next fire time, in ms";
    EXPECT_EQ(S.groupValue[m_->mountNumber - 2], 0);
    // A mount its loadout doesn't name marks no group.
    m_->mountNumber = 4;
    std::memset(S.groupValue, 0, sizeof S.groupValue);
    ASSERT_EQ(tick(), 1);
    for (int g = 0; g < 16; ++g)
        EXPECT_EQ(S.groupValue[g], 0) << g;
}

// The group a mount fires travels in the own state report's firing mask, once: the next report
// without a shot has it clear, so the others' copy stops firing.
TEST_F(MountTick, TheFiredGroupGoesOutInTheNextStateReportOnly)
{
    VehicleType& t = const_cast<VehicleType&>(*own_->type);
    std::snprintf(t.loadouts[7].mountObject[15], 32, "%s", "tail");
    m_->loadoutNumber = 8;
    m_->mountNumber = 16;
    ASSERT_EQ(vehTypeWeaponGroup(own_->type, 8, 16), 15);
    VehicleState r;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(vehupdateBuildHitReport(own_, d_, &r)) << "the first three calls only count";
    hold(1);
    ASSERT_EQ(tick(), 1);
    ASSERT_TRUE(vehupdateBuildHitReport(own_, d_, &r));
    EXPECT_EQ(r.firing[0], 0);
    EXPECT_EQ(r.firing[1], 0x80) << "group 15";
    EXPECT_TRUE(r.flags & VS_FIRE1);
    EXPECT_TRUE(r.flags & VS_FIRE2);
    hold(0);
    ASSERT_EQ(tick(), 0);
    ASSERT_TRUE(vehupdateBuildHitReport(own_, d_, &r));
    EXPECT_EQ(r.firing[0] | r.firing[1], 0) << "no shot since the last report";
    EXPECT_FALSE(vehGroupFlag(own_, 15));
}

// Convergence turns every gun of the mount at the point the gun view looks at, at the distance,
// raised by the drop of belt 1's first round there.
TEST_F(MountTick, ConvergenceAimsTheGunsWhereTheGunViewLooks)
{
    // The objects own their DOF records.
    gun_->dof = new DOF_NODE{};
    DOF_NODE& gunDof = *gun_->dof;
    gun_->flags |= OBJECT_DOF;
    OBJECT* second = node(0.5, 2, 100);
    second->dof = new DOF_NODE{};
    DOF_NODE& secondDof = *second->dof;
    second->flags |= OBJECT_DOF;
    // The gun view: 1 m right of the gun and 1 m above, 2 m behind it, looking forward.
    OBJECT* view = node(1, 0, 101);
    // As in a model: each node's own z is the world's up, the render frame's -z.
    for (OBJECT* o : {gun_, second, view})
        o->matrix[10] = -1;
    view->flags |= OBJECT_DOF;
    std::snprintf(view->name, sizeof view->name, "%s", "gview2");
    view->parent = root_;
    gun_->sibling = view;
    m_->weaponObjects[1] = second;
    m_->weaponCount = 2;
    slot(1).weapon = weapon("mg");
    m_->gunView = 2;

    auto forwardOf = [](const float m[16], double f[3]) {
        const double l = std::sqrt(double(m[4]) * m[4] + double(m[5]) * m[5] + double(m[6]) * m[6]);
        for (int k = 0; k < 3; ++k)
            f[k] = m[4 + k] / l;
    };
    // Where the view looks at 300 m, in the gun's frame: 1 m right, 298 m on, 1 m up.
    const double p[3] = {1, 298, 1};
    const double lp = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);

    // A round the ballistics don't know: no drop, the barrel points straight at the place.
    slot().belts[0][0] = nullptr;
    vehMountConvergence(m_, d_, 300);
    ASSERT_EQ(m_->convergenceDone, 1);
    ASSERT_TRUE(gunDof.flags & DOF_EXPLICIT);
    double f[3];
    forwardOf(gunDof.explicitLocal, f);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(f[k], p[k] / lp, 1e-5) << k;
    EXPECT_EQ(std::memcmp(gunDof.explicitLocal, secondDof.explicitLocal, sizeof gunDof.explicitLocal), 0)
        << "each gun takes the first one's matrix";
    EXPECT_EQ(std::memcmp(gunDof.explicitLocal, m_->convergenceMatrix, sizeof gunDof.explicitLocal), 0);

    // The bullet drops: the barrel is raised by the sight angle for that distance.
    float drop = 0;
    ASSERT_EQ(persGunsightCalcMortarSightAngle(&drop, "bullet", 300), 1);
    ASSERT_GT(drop, 0.0f);
    slot().belts[0][0] = ammo("bullet");
    m_->convergenceDone = 0;
    vehMountConvergence(m_, d_, 300);
    forwardOf(gunDof.explicitLocal, f);
    const double turned = std::acos(std::clamp((f[0] * p[0] + f[1] * p[1] + f[2] * p[2]) / lp, -1.0, 1.0));
    EXPECT_NEAR(turned, drop, 1e-4);
    EXPECT_GT(f[2], p[2] / lp) << "raised";

    // Without the gun view nothing is aimed; a gun view number of 0 asks for none.
    m_->convergenceDone = 0;
    m_->gunView = 3;
    vehMountConvergence(m_, d_, 300);
    EXPECT_EQ(m_->convergenceDone, 0);
    // Guns not yet placed (no world matrices) leave convergence for a later tick.
    m_->gunView = 2;
    gun_->flags &= ~uint32_t(OBJECT_DOF);
    vehMountConvergence(m_, d_, 300);
    EXPECT_EQ(m_->convergenceDone, 0);
}

} // namespace
