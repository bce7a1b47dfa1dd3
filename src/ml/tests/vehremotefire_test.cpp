// Others' shown fire on the weapons range: the host's held trigger fires visual rounds from the
// bound muzzles of the remote model, without damage, until the trigger is let go; stores leave
// their racks once.
#include "../../../tests/fakes/weap_range.h"

#include "ml/vehupdate.h"
#include "app/cam.h"
#include "core/pref.h"
#include "hud/pers.h"
#include "hud/perscrew.h"
#include "platform/plat_audio.h"
#include "sound/snds_session.h"
#include "sound/sndslot.h"
#include "ui/ui.h"
#include "veh/vehmount.h"
#include "veh/vehtype.h"
#include "world/dof.h"

#include <memory>
#include <string>
#include <vector>

using namespace weaprange;

namespace {

class RemoteFire : public Range {
protected:
    void SetUp() override
    {
        Range::SetUp();
        remote_ = withModel(newVehicle(0, 0, 100, 5), VEH_TYPE_GROUND);
        link();
        VehicleType* type = types_.back().get();
        VehicleLoadout& l = type->loadouts[0];
        std::snprintf(l.mountObject[0], sizeof l.mountObject[0], "%s", "turret");
        l.mountWeapons[0][0] = weapon("mg");
        std::snprintf(l.mountObject[1], sizeof l.mountObject[1], "%s", "rack");
        storeAmmo_.kind = weapAT_BOMB;
        std::snprintf(store_.name, sizeof store_.name, "%s", "bomb");
        store_.fireType = weapFT_SINGLESHOT;
        store_.ghostAmmo = &storeAmmo_;
        l.mountWeapons[1][0] = &store_;
        // A second loadout puts the machine gun on the rack's mount, and so does the last.
        for (int n : {1, VEH_LOADOUTS - 1}) {
            std::snprintf(type->loadouts[n].mountObject[0], 32, "%s", "rack");
            type->loadouts[n].mountWeapons[0][0] = weapon("mg");
        }
        // The turret's gun has a looping fire sound.
        l.mountSound[0] = 1;
        std::snprintf(type->loadoutSounds[0], sizeof type->loadoutSounds[0], "%s", "mg_loop.wav");

        root_ = group("tank", nullptr);
        OBJECT* turret = group("turret", root_);
        gun_ = dof("gun", 132, 0, turret);
        flash_ = dof("flash", 133, 0, gun_);
        OBJECT* rack = group("rack", root_);
        pylon_ = dof("pylon", 132, 0, rack);
        remote_->objectData->root = root_;
        // Facing north (the model's forward axis) at 100 m.
        const double at[3] = {0, 0, 100}, angles[3] = {0, 0, 0};
        objSetWorldPosition(root_, at, angles);
    }
    void TearDown() override
    {
        weapKillAllAmmo();
        remote_->objectData->root = nullptr;
        obDeleteTree(root_);
        Range::TearDown();
    }
    static OBJECT* group(const char* name, OBJECT* parent)
    {
        OBJECT* o = obNewWorldObject();
        obSetName(o, name);
        o->flags = OBJECT_VISIBLE | OBJECT_GROUP;
        if (parent)
            obtreeAppendChild(parent, o);
        return o;
    }
    OBJECT* dof(const char* name, int kind, int number, OBJECT* parent)
    {
        OBJECT* o = group(name, parent);
        o->flags = OBJECT_VISIBLE | OBJECT_DOF;
        o->dof = new DOF_NODE{};
        params_.push_back(std::make_unique<DOF_PARAMS>());
        *params_.back() = {};
        o->dof->params = params_.back().get();
        o->dof->kindId = uint16_t(kind);
        o->dof->instanceId = uint16_t(number);
        return o;
    }
    // One shown-fire step after ms more of game time.
    void step(uint32_t ms)
    {
        setClock(gmlpFrameTime + ms);
        vehupdateRemoteFiring(remote_);
    }
    static std::vector<weapAmmo*> live()
    {
        std::vector<weapAmmo*> out;
        for (weapAmmo* a = weapFirstLiveAmmo(); a; a = a->next)
            out.push_back(a);
        return out;
    }

    Vehicle* remote_ = nullptr;
    OBJECT *root_ = nullptr, *gun_ = nullptr, *flash_ = nullptr, *pylon_ = nullptr;
    weaponType store_{};
    weapAmmoType storeAmmo_{};
    std::vector<std::unique_ptr<DOF_PARAMS>> params_;
};

TEST_F(RemoteFire, AHeldTriggerShowsRoundsFromTheMuzzleWithoutDamage)
{
    remote_->groupFlags[0] = 1;
    step(0);
    // Bound on the first step: the weapon in its slot for good, the flash hidden.
    EXPECT_EQ(remote_->weaponSlots[0].weapon, weapon("mg"));
    EXPECT_EQ(remote_->weaponSlots[0].rounds[0], -1);
    EXPECT_FALSE(flash_->flags & OBJECT_VISIBLE);
    EXPECT_TRUE(gun_->flags & OBJECT_VISIBLE);
    step(1000);
    const std::vector<weapAmmo*> shots = live();
    // A second of the shown rate (300 a minute) is about five rounds.
    ASSERT_GE(shots.size(), 3u);
    EXPECT_LE(shots.size(), 8u);
    for (const weapAmmo* a : shots) {
        EXPECT_TRUE(a->flags & weapAF_REMOTE);
        EXPECT_FALSE(a->flags & weapAF_APPLIES_DAMAGE);
        EXPECT_EQ(a->shooter, remote_);
        // North along the barrel, from the muzzle near the model.
        EXPECT_GT(a->velocity[1], 100.0);
        EXPECT_NEAR(a->velocity[0], 0.0, 1.0);
        EXPECT_NEAR(a->velocity[2], 0.0, 30.0);
        EXPECT_LT(std::fabs(a->position[0]) + std::fabs(a->position[2] - 100.0), 5.0);
    }
    EXPECT_EQ(remote_->weaponSlots[0].rounds[0], -1);
    // The group keeps its first slot's timing of the last round; the idle group none.
    // (the timing of the step's last round: within the second stepped, not past the next shot).
    const double now = gmlpFrameTime / 1000.0;
    EXPECT_GT(remote_->mountFlightTime[0], now - 1.0);
    EXPECT_LE(remote_->mountFlightTime[0], remote_->weaponSlots[0].nextFireTime);
    EXPECT_EQ(remote_->mountFlightTime[1], 0.0);
    // A step too short for the next round keeps the last round's timing.
    const double timed = remote_->mountFlightTime[0];
    step(1);
    EXPECT_EQ(remote_->mountFlightTime[0], timed);
    // The group keeps the gun's loop sound going while it fires.
    EXPECT_EQ(remote_->fireLoopUsers[0], 1u);
    // Let go: no more rounds, the loop has no user left.
    remote_->groupFlags[0] = 0;
    weapKillAllAmmo();
    step(1000);
    step(1000);
    EXPECT_TRUE(live().empty());
    EXPECT_EQ(remote_->fireLoopUsers[0], 0u);
}

TEST_F(RemoteFire, AStoreLeavesItsRackOnce)
{
    remote_->groupFlags[1] = 1;
    step(0);
    step(100);
    EXPECT_EQ(remote_->slotFlags[1][0], 1u);
    EXPECT_FALSE(pylon_->flags & OBJECT_VISIBLE);
    EXPECT_TRUE(gun_->flags & OBJECT_VISIBLE);
    EXPECT_EQ(remote_->slotFlags[0][0], 0u);
}

// A store is known by its round: the ghost round it shows, or without one its first round.
TEST_F(RemoteFire, AStoreWithoutAGhostRoundIsKnownByItsFirstRound)
{
    store_.ghostAmmo = nullptr;
    store_.ammo[0] = &storeAmmo_;
    remote_->groupFlags[1] = 1;
    step(0);
    step(100);
    EXPECT_EQ(remote_->slotFlags[1][0], 1u);
    EXPECT_FALSE(pylon_->flags & OBJECT_VISIBLE);
}

// A mount the loadout names no object for holds its weapon nowhere on a vehicle's model, though
// the model has nodes without a name.
TEST_F(RemoteFire, AMountWithoutAnObjectBindsNothing)
{
    VehicleLoadout& l = types_.back()->loadouts[0];
    l.mountWeapons[2][0] = weapon("mg");
    group("", root_);
    remote_->groupFlags[2] = 1;
    step(0);
    EXPECT_EQ(remote_->weaponSlots[8].weapon, nullptr);
    EXPECT_EQ(remote_->objectData->connectionPoints[2][0], nullptr);
    // The named mounts are bound as ever.
    EXPECT_EQ(remote_->objectData->connectionPoints[0][0], gun_);
}

TEST_F(RemoteFire, ANewModelOrLoadoutIsBoundAgain)
{
    remote_->groupFlags[0] = 1;
    step(0);
    ASSERT_EQ(remote_->objectData->connectionPoints[0][0], gun_);
    EXPECT_EQ(remote_->objectData->muzzles[0][0], flash_);
    // The second loadout's gun hangs on the rack: a rebuilt model binds it there.
    remote_->m_optionalLoadout = 2;
    remote_->weaponsBoundRoot = nullptr;
    step(0);
    EXPECT_EQ(remote_->objectData->connectionPoints[0][0], pylon_);
    EXPECT_EQ(remote_->objectData->connectionPoints[1][0], nullptr);
    step(1000);
    ASSERT_FALSE(live().empty());
    // The rack faces north too; its rounds leave near the model.
    EXPECT_GT(live().front()->velocity[1], 100.0);
    // A loadout number past the table takes the last loadout.
    remote_->m_optionalLoadout = VEH_LOADOUTS + 1;
    remote_->weaponsBoundRoot = nullptr;
    step(0);
    EXPECT_EQ(remote_->objectData->connectionPoints[0][0], pylon_);
}

// The firer's mount (its section's "confignum" and "mountnum") names the group its report sets;
// the copy of his vehicle, made with the same loadout number, fires that group with the weapon
// the firer's mount holds.
TEST_F(RemoteFire, TheShownGroupFiresTheWeaponTheFirersMountHolds)
{
    weaponType cannon{}, coax{};
    std::snprintf(cannon.name, sizeof cannon.name, "%s", "cannon");
    std::snprintf(coax.name, sizeof coax.name, "%s", "coax");
    const VehicleType* saved = remote_->type;
    std::vector<VehicleType> table(1, *saved);
    // Loadout 1 carries the machine gun on mount 1, loadout 2 the cannon there and loadout 3 the
    // coaxial gun; mount 2 of loadout 2 holds the machine gun.
    for (VehicleLoadout& l : table[0].loadouts)
        l = VehicleLoadout{};
    const weaponType* onMount1[3] = {weapon("mg"), &cannon, &coax};
    for (int n = 0; n < 3; ++n) {
        std::snprintf(table[0].loadouts[n].mountObject[0], 32, "%s", "turret");
        table[0].loadouts[n].mountWeapons[0][0] = const_cast<weaponType*>(onMount1[n]);
    }
    std::snprintf(table[0].loadouts[1].mountObject[1], 32, "%s", "rack");
    table[0].loadouts[1].mountWeapons[1][0] = weapon("mg");
    vehtypeSetTable(std::move(table));
    remote_->type = vehtypeGetByIndex(0);
    for (int loadout = 1; loadout <= 3; ++loadout)
        for (int mount = 1; mount <= 2; ++mount) {
            if (mount == 2 && loadout != 2)
                continue;
            SCOPED_TRACE(testing::Message() << "loadout " << loadout << ", mount " << mount);
            VehicleWeaponMount* m = vehNewWeaponMount();
            const std::string config = std::to_string(loadout), number = std::to_string(mount);
            vehSetupWeapons(m, "confignum", config.c_str(), nullptr, "gun", 0);
            vehSetupWeapons(m, "mountnum", number.c_str(), nullptr, "gun", 0);
            vehSetupWeapons(m, "weapon", "x", nullptr, "gun", 0);
            const int group = vehTypeWeaponGroup(remote_->type, m->loadoutNumber, m->mountNumber);
            ASSERT_GE(group, 0);
            remote_->m_optionalLoadout = uint8_t(loadout);
            remote_->weaponsBoundRoot = nullptr;
            vehupdateBindWeapons(remote_);
            EXPECT_NE(m->slots[0].weapon, nullptr);
            EXPECT_EQ(remote_->weaponSlots[group * 4].weapon, m->slots[0].weapon);
            delete m;
        }
    remote_->type = saved;
    vehtypeSetTable({});
}

// The host's records of a short burst, the one that fires and the one that lets go, both come
// in one slow frame's poll: the frame's step still shows the shot, and the next one no more.
TEST_F(RemoteFire, ARecordThatFiresShowsItsShotWhenTheLetGoComesInTheSameFrame)
{
    step(0);
    const auto record = [&](uint32_t stamp, uint8_t groups) {
        VehicleStateUpdate u;
        u.vehicleIndex = uint32_t(remote_->vehicleId);
        u.stamp = stamp;
        u.flags = VS_FIRE1 | VS_FIRE2;
        u.firing[0] = groups;
        vehupdateProcessStateUpdate(u);
    };
    record(1, 0x01);
    record(2, 0x00);
    ASSERT_EQ(remote_->groupFlags[0], 0u) << "the trigger itself is let go";
    step(500);
    ASSERT_FALSE(live().empty());
    EXPECT_TRUE(live().front()->flags & weapAF_REMOTE);
    EXPECT_GT(live().front()->velocity[1], 100.0);
    EXPECT_EQ(remote_->firingShown, 1u);
    weapKillAllAmmo();
    step(500);
    EXPECT_TRUE(live().empty());
    EXPECT_EQ(remote_->fireLoopUsers[0], 0u);
    // A record that lets go alone fires nothing.
    record(3, 0x00);
    step(500);
    EXPECT_TRUE(live().empty());
}

TEST_F(RemoteFire, WithoutAModelNothingFires)
{
    remote_->groupFlags[0] = 1;
    OBJECT* root = root_;
    remote_->objectData->root = nullptr;
    step(0);
    step(1000);
    EXPECT_TRUE(live().empty());
    EXPECT_EQ(remote_->weaponSlots[0].weapon, nullptr);
    remote_->objectData->root = root;
}

// The hit map of another's vehicle stands as his model is drawn: the frame step turns the
// vehicle's orientation with its shown angles, and the hit map's part placed from it lies as the
// drawn root does (turned half round, a shot from ahead meets its front, not its back).
TEST_F(RemoteFire, TheHitMapTurnsWithTheDrawnModel)
{
    OBJECT* outside = group("outside", root_);
    remote_->objectData->outside = outside;
    const double turns[][3] = {{0, 0, 3.14159265}, {0, 0, 1.5707963}, {0.1, -0.2, 2.0}, {0, 0, 0}};
    for (const auto& a : turns) {
        SCOPED_TRACE(testing::Message() << "angles " << a[0] << ", " << a[1] << ", " << a[2]);
        for (VehicleDynamicsState* s : {&remote_->motion.predicted, &remote_->motion.received, &remote_->motion.display})
            for (int k = 0; k < 3; ++k) {
                s->angles[k] = a[k];
                s->position[k] = k == 2 ? 100 : 0;
            }
        step(20);
        vehupdateRemoteFrame(remote_);
        vehupdatePlaceModel(remote_);
        vehPlaceModelPart(remote_, 8);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(outside->matrix[r * 4 + c], root_->matrix[r * 4 + c], 1e-5) << r << "," << c;
    }
    // Turned half round, the drawn forward axis points south, and so does the hit map's.
    const double half[3] = {0, 0, 3.14159265};
    double o[9];
    vehupdateOrientationFromAngles(o, half);
    EXPECT_NEAR(o[4], -1.0, 1e-6);
}

// Others' single shots heard: the cannon's shot sound stands at the muzzle of the shooter's model
// and follows it; far ahead of the eye it is the distant twin, past a mile nothing.
class RemoteShotSound : public RemoteFire {
protected:
    void SetUp() override
    {
        RemoteFire::SetUp();
        // A short silent wave, and its distant twin.
        static const unsigned char wav[] = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                            16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xac, 0, 0, 2, 0, 16, 0,
                                            'd', 'a', 't', 'a', 4, 0, 0, 0, 0, 0, 0, 0};
        for (const char* name : {"shot.wav", "shot_distant.wav"})
            write(name, std::string(reinterpret_cast<const char*>(wav), sizeof wav));
        // The cannon shows its shell to others (the range reads its weapons again for each test).
        weaponType* cannon = weapon("cannon");
        cannon->ghostAmmo = ammo("apshot");
        VehicleType* type = types_.back().get();
        type->loadouts[0].mountWeapons[0][0] = cannon;
        std::snprintf(type->loadoutSounds[0], sizeof type->loadoutSounds[0], "%s", "shot.wav");
        prefAppBsoundenable = 1;
        platAudioSelectDriver("dummy", nullptr);
        ASSERT_TRUE(sndsInit());
        uiSetInGameStandIn(true);
        persSoundStandIn() = PersSoundStandIn{};
        persResetCrewConditions();
        sndSlotInit();
        // The eye at the origin looking north.
        CamViewPoint view{};
        view.zAxis = Vec3f{0, 1, 0};
        camSetViewPoint(view);
    }
    void TearDown() override
    {
        camSetViewPoint(CamViewPoint{});
        sndSlotFreeAll();
        uiSetInGameStandIn(false);
        sndsKill();
        RemoteFire::TearDown();
    }
    // The slots in use.
    static std::vector<const SOUND_SLOT*> heard()
    {
        std::vector<const SOUND_SLOT*> out;
        for (int id = 1; id <= SND_SLOT_COUNT; ++id)
            if (const SOUND_SLOT* s = sndSlotGet(id); s && s->inUse)
                out.push_back(s);
        return out;
    }
};

TEST_F(RemoteShotSound, TheShotIsHeardAtTheMuzzleAsNearOrDistantByHowFarAheadItIs)
{
    struct Row {
        double north;
        const char* heard; // nullptr: nothing
        float minDistance;
    } rows[] = {
        {100, "shot.wav", 50.0f},
        {1000, "shot_distant.wav", 150.0f},
        {2000, nullptr, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.north << " m ahead");
        const double at[3] = {0, r.north, 100}, angles[3] = {0, 0, 0};
        objSetWorldPosition(root_, at, angles);
        remote_->groupFlags[0] = 1;
        step(0);
        step(1000);
        ASSERT_FALSE(live().empty()) << "the cannon fired no round";
        const std::vector<const SOUND_SLOT*> slots = heard();
        if (!r.heard) {
            EXPECT_TRUE(slots.empty());
        } else {
            ASSERT_EQ(slots.size(), 1u);
            const SOUND_SLOT* s = slots[0];
            EXPECT_STREQ(s->name, r.heard);
            // At the muzzle, the gun's node at the model's root, and riding on the model.
            EXPECT_NEAR(s->position[0], 0.0, 1e-3);
            EXPECT_NEAR(s->position[1], r.north, 1e-3);
            EXPECT_NEAR(s->position[2], 100.0, 1e-3);
            EXPECT_EQ(s->object, root_);
            EXPECT_EQ(s->minDistance, r.minDistance);
            EXPECT_EQ(s->maxDistance, 1609.0f);
            EXPECT_EQ(s->priority, 5);
        }
        remote_->groupFlags[0] = 0;
        step(1000);
        weapKillAllAmmo();
        sndSlotFreeAll();
        sndSlotInit();
    }
}

// Two groups' guns share one looping fire sound, a third gun has a loop of its own: a group let
// go gives up only its own loops, and a loop stops when its last group lets go.
TEST_F(RemoteShotSound, ALoopStopsWhenTheLastGroupUsingItLetsGo)
{
    VehicleLoadout& l = types_.back()->loadouts[0];
    std::snprintf(types_.back()->loadoutSounds[1], sizeof types_.back()->loadoutSounds[1], "%s", "shot_distant.wav");
    l.mountWeapons[0][0] = weapon("mg");
    l.mountWeapons[1][0] = weapon("mg");
    std::snprintf(l.mountObject[2], sizeof l.mountObject[2], "%s", "rack");
    l.mountWeapons[2][0] = weapon("mg");
    l.mountSound[0] = l.mountSound[1] = 1;
    l.mountSound[2] = 2;
    const double at[3] = {0, 100, 100}, angles[3] = {0, 0, 0};
    objSetWorldPosition(root_, at, angles);
    const auto playing = [](int id) {
        const SOUND_SLOT* s = id > 0 ? sndSlotGet(id) : nullptr;
        return s && s->inUse;
    };
    for (int g = 0; g < 3; ++g)
        remote_->groupFlags[g] = 1;
    step(0);
    step(1000);
    const int shared = remote_->fireLoopSlots[0], own = remote_->fireLoopSlots[1];
    ASSERT_TRUE(playing(shared));
    ASSERT_TRUE(playing(own));
    EXPECT_NE(shared, own);
    EXPECT_EQ(remote_->fireLoopUsers[0], 0x3u);
    EXPECT_EQ(remote_->fireLoopUsers[1], 0x4u);
    // The third gun lets go: its loop (the second) ends, the shared one plays on.
    remote_->groupFlags[2] = 0;
    step(100);
    EXPECT_EQ(remote_->fireLoopUsers[1], 0u);
    EXPECT_EQ(remote_->fireLoopSlots[1], 0);
    EXPECT_FALSE(playing(own));
    EXPECT_EQ(remote_->fireLoopSlots[0], shared);
    EXPECT_TRUE(playing(shared));
    // One of the two sharing it lets go: it plays on for the other, then ends with him.
    remote_->groupFlags[0] = 0;
    step(100);
    EXPECT_EQ(remote_->fireLoopUsers[0], 0x2u);
    EXPECT_EQ(remote_->fireLoopSlots[0], shared);
    EXPECT_TRUE(playing(shared));
    remote_->groupFlags[1] = 0;
    step(100);
    EXPECT_EQ(remote_->fireLoopUsers[0], 0u);
    EXPECT_EQ(remote_->fireLoopSlots[0], 0);
    EXPECT_FALSE(playing(shared));
}

} // namespace
