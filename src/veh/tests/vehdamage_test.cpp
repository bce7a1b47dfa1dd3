// Component damage, the per-frame report step and the hit messages.
#include "veh/vehdamage.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "character/fpsdata.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "net/netjournal.h"
#include "net/sto.h"
#include "net/vehrec.h"
#include "veh/ammocheck.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "veh/vehweapon.h"
#include "ml/vehupdate.h"
#include "weap/weapammo.h"
#include "veh/vehmodel.h"
#include "world/dof.h"
#include "world/ob.h"
#include "world/trnent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Follows damage from the hit to the report that empties it. vehApplyDamageToVehicleComponent and
// ProcessAmmoDamage add up hits in a vehicle's damage block; _sendSTODamage then hands the
// component hits on, to the model data of the own vehicle or to the damage queue of a server
// object, and clears what it handed on. vehProcessHitMessage is the way in for hits reported by
// the host and writes to the own vehicle's model data directly. The vehicle pool, type table,
// queue and received-hit list are global, so the fixture empties them around each test.
class VehDamage : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<VehicleType> table(2);
        table[0].Type = VEH_TYPE_GROUND;
        table[0].WeaponSpec = WEAPON_SPEC{1, 2, 4, 1};
        table[0].componentCount = 30;
        for (int c = 0; c < 30; ++c) {
            std::snprintf(table[0].componentNames[c], 32, "part%d", c + 1);
            table[0].componentThreshold[c] = 100.0f;
            // Component numbers count from one in the damage calls and from zero in these arrays:
            // component 3 is index 2, with an armour of 0.01 * 3 = 0.03.
            table[0].componentArmour[c] = 0.01f * float(c + 1);
        }
        table[1] = table[0];
        table[1].Type = VEH_TYPE_PERSON;
        table[1].WeaponSpec = WEAPON_SPEC{2, 2, 2, 1};
        vehtypeSetTable(table);
        rnmainOnline = 0;
        gmlpFrameTime = 50000;
        vehPoolReset();
        vehReceivedHitsClear();
        stoRemoveAll();
        VehicleSTO::resetIdCounter();
        stoDamageQueue().elements.clear();
        std::snprintf(ammoType_.name, sizeof ammoType_.name, "ap75");
        std::memset(&ammo_, 0, sizeof ammo_);
        ammo_.type = &ammoType_;
    }
    void TearDown() override
    {
        // The first vehicle is asked for anew on each pass because both branches take it off the
        // list. The type table is emptied last, when no listed vehicle is left to refer to it.
        while (Vehicle* v = vehGetFirstVehicle()) {
            if (v->stateFlags & VEH_STATE_IN_USE)
                vehReleaseVehicle(v);
            else
                vehUnlink(v);
        }
        vehSetPlayerVehicleStandIn(nullptr);
        stoRemoveAll();
        stoDamageQueue().elements.clear();
        rnmainOnline = 0;
        vehPoolReset();
        vehtypeSetTable({});
    }
    // Type 0 is the ground vehicle and type 1 the soldier. The side matters for friendly fire and
    // for who may hurt an owned object.
    Vehicle* make(int32_t id, int typeIndex = 0, int side = 1)
    {
        Vehicle* v = nullptr;
        vehCreateNewVehicle(&v, id, typeIndex, 0, 0);
        EXPECT_NE(v, nullptr);
        v->side = side;
        return v;
    }
    // Makes a vehicle the player's own: it gets model data that points back at it and is set as
    // the player's vehicle. The back pointer and control mode are set after mlInitModelData so
    // that the initialising can't overwrite them.
    Vehicle* own(int32_t id, uint32_t controlMode = 0)
    {
        Vehicle* v = make(id);
        v->modelData = new VehicleModelData();
        mlInitModelData(v->modelData);
        v->modelData->vehicle = v;
        v->modelData->controlMode = controlMode;
        vehSetPlayerVehicleStandIn(v);
        return v;
    }
    weapAmmoType ammoType_{};
    weapAmmo ammo_;
};

TEST_F(VehDamage, TheThresholdLetsExactlyItsEnergyThrough)
{
    Vehicle* v = make(1);
    struct Row {
        int component;
        double energy;
        double damage;
        int effective;
    } rows[] = {
        {1, 100.0, 100.0, 0},            // at the threshold: applies (the type simulates nothing)
        {2, 99.0, 0.0, 0},               // one joule less: a hit of energy 0
        {3, VEH_DAMAGE_OVERWHELMING, 1.0, 0}, // past the threshold, counted as 1
        {4, 5e9, VEH_DAMAGE_CLAMP, 0},   // clamped
        {5, -500.0, 0.0, 0},             // a repair below the threshold does not apply
    };
    // Each row hits a component of its own, so no figure is a sum of two rows.
    for (const Row& r : rows) {
        vehApplyDamageToVehicleComponent(v, r.component, r.energy, 0, nullptr);
        EXPECT_DOUBLE_EQ(v->damage.componentDamage[r.component], r.damage) << r.component;
        EXPECT_EQ(v->damage.componentHits[r.component], 1u) << r.component;
        EXPECT_EQ(v->damage.componentEffective[r.component], r.effective) << r.component;
    }
    // The requested energy is kept apart from the damage applied: component 3 counts as 1 but
    // keeps the full figure. It passes through a float on the way, hence the same conversion here.
    EXPECT_DOUBLE_EQ(v->damage.componentRequested[3], double(float(VEH_DAMAGE_OVERWHELMING)));
    EXPECT_DOUBLE_EQ(v->damage.componentRequested[2], 0.0);
    // The calls passed no ammunition, which is recorded as the blast marker.
    EXPECT_EQ(v->damage.ammoCheck, VEH_AMMO_CHECK_BLAST);
    EXPECT_EQ(v->damaged, 1);
    // The time is the frame time that SetUp put in gmlpFrameTime.
    EXPECT_EQ(v->damage.firstDamageTime, 50000u);
}

TEST_F(VehDamage, OneShotCountsOncePerComponent)
{
    Vehicle* v = make(1);
    // 77 is the identity of the shot. Its second call on component 1 adds 200 to the damage but no
    // hit, which gives 400 and 1; component 2 counts the same shot afresh.
    vehApplyDamageToVehicleComponent(v, 1, 200, 77, &ammo_);
    vehApplyDamageToVehicleComponent(v, 1, 200, 77, &ammo_);
    vehApplyDamageToVehicleComponent(v, 2, 200, 77, &ammo_);
    EXPECT_EQ(v->damage.ammoCheck, fmAmmoCheckValue(&ammoType_));
    vehApplyDamageToVehicleComponent(v, 3, 200, 0, nullptr);
    vehApplyDamageToVehicleComponent(v, 3, 200, 0, nullptr);
    EXPECT_EQ(v->damage.componentHits[1], 1u);
    EXPECT_DOUBLE_EQ(v->damage.componentDamage[1], 400.0); // the energy still adds up
    EXPECT_EQ(v->damage.componentHits[2], 1u);
    EXPECT_EQ(v->damage.componentHits[3], 2u); // identity 0: every hit counts
    EXPECT_EQ(v->damage.ammoCheck, VEH_AMMO_CHECK_BLAST); // damage without a projectile
}

TEST_F(VehDamage, CheckValuesReplaceOnlyMarkers)
{
    weapAmmoType under{};
    std::snprintf(under.name, sizeof under.name, "_mine");
    uint64_t check = 0;
    uint32_t count = 0;
    weapAmmoCheckForHit(&ammoType_, &check, &count);
    EXPECT_EQ(check, fmAmmoCheckValue(&ammoType_));
    EXPECT_EQ(count, 1u);
    // The count rises as long as the type's check value equals the one stored. The type whose name
    // starts with an underscore changes neither the value nor the count.
    weapAmmoCheckForHit(&ammoType_, &check, &count);
    EXPECT_EQ(count, 2u);
    weapAmmoCheckForHit(&under, &check, &count);
    EXPECT_EQ(check, fmAmmoCheckValue(&ammoType_));
    EXPECT_EQ(count, 2u);
    check = VEH_AMMO_CHECK_BLAST;
    weapAmmoCheckForHit(&under, &check, &count);
    EXPECT_EQ(check, VEH_AMMO_CHECK_BLAST); // "_" names never replace a marker
    weapAmmoCheckForHit(&ammoType_, &check, &count);
    EXPECT_EQ(check, fmAmmoCheckValue(&ammoType_));
    // Every marker gives way to a real value; a real value stored is never replaced.
    for (uint64_t marker : {VEH_AMMO_CHECK_BLAST, uint64_t(1), uint64_t(2), uint64_t(3), ~uint64_t(0)}) {
        check = marker;
        count = 7;
        // A marker gives way together with its count: the 7 is dropped and counting starts again
        // at 1 for the new value.
        weapAmmoCheckForHit(&ammoType_, &check, &count);
        EXPECT_EQ(check, fmAmmoCheckValue(&ammoType_)) << marker;
        EXPECT_EQ(count, 1u) << marker;
    }
    // 4 is the first value above the small markers 1 to 3, so it stands for a real round and is
    // kept.
    check = 4;
    weapAmmoCheckForHit(&ammoType_, &check, &count);
    EXPECT_EQ(check, 4u);
}

TEST_F(VehDamage, ComponentNumbersOutsideOneTo127AreRefused)
{
    Vehicle* v = make(1);
    for (int c : {0, 128, 129, -1})
        vehApplyDamageToVehicleComponent(v, c, 500, 0, nullptr);
    for (int c = 0; c < VEH_HIT_COMPONENTS; ++c)
        EXPECT_EQ(v->damage.componentHits[c], 0u) << c;
    EXPECT_EQ(v->damaged, 0);
    // The limit is that of the damage block, not of the type: 127 is accepted although this type
    // has only 30 components.
    vehApplyDamageToVehicleComponent(v, 127, 500, 0, nullptr);
    EXPECT_EQ(v->damage.componentHits[127], 1u);
    // A vehicle that is not listed is left alone.
    Vehicle loose;
    vehApplyDamageToVehicleComponent(&loose, 1, 500, 0, nullptr);
    EXPECT_EQ(loose.damaged, 0);
}

TEST_F(VehDamage, FriendlyFireIsRefusedOnlyOnline)
{
    own(1);
    Vehicle* friendVehicle = make(2, 0, 1);
    Vehicle* enemy = make(3, 0, 2);
    for (int online : {0, 1}) {
        rnmainOnline = online;
        // Both blocks start empty in each pass, so the counts below belong to one setting of
        // rnmainOnline.
        friendVehicle->damage = VehDamageBlock{};
        enemy->damage = VehDamageBlock{};
        vehApplyDamageToVehicleComponent(friendVehicle, 1, 500, 0, &ammo_);
        vehApplyDamageToVehicleComponent(enemy, 1, 500, 0, &ammo_);
        EXPECT_EQ(friendVehicle->damage.componentHits[1], online ? 0u : 1u) << online;
        EXPECT_EQ(enemy->damage.componentHits[1], 1u) << online;
    }
    // The loop ended with the online setting on, so the flag alone makes the difference: the count
    // goes from 0 to 1.
    friendVehicle->friendlyFireAllowed = 1;
    vehApplyDamageToVehicleComponent(friendVehicle, 1, 500, 0, &ammo_);
    EXPECT_EQ(friendVehicle->damage.componentHits[1], 1u);
}

TEST_F(VehDamage, TwentyComponentsGoAsFifteenThenFive)
{
    Vehicle* v = make(5);
    for (int c = 1; c <= 20; ++c)
        vehApplyDamageToVehicleComponent(v, c, 500, 0, nullptr);
    // One call carries at most 15 components, taken in rising order, and clears those it took. The
    // other 5 wait for the next call.
    _sendSTODamage(v);
    int left = 0;
    for (int c = 1; c <= 20; ++c)
        left += v->damage.componentHits[c] != 0;
    EXPECT_EQ(left, 5);
    EXPECT_EQ(v->damage.componentHits[16], 1u); // the first 15 went first
    // While components are left, the fields they share have to stay, since the second report still
    // needs the check value. They are cleared together with the last component.
    EXPECT_EQ(v->damage.unreportedHits, 1);
    EXPECT_NE(v->damage.ammoCheck, 0u);
    _sendSTODamage(v);
    for (int c = 1; c <= 20; ++c)
        EXPECT_EQ(v->damage.componentHits[c], 0u) << c;
    EXPECT_EQ(v->damage.unreportedHits, 0);
    EXPECT_EQ(v->damage.ammoCheck, 0u);
    EXPECT_EQ(v->damage.firstDamageTime, 0u);
}

TEST_F(VehDamage, TheOwnVehicleAppliesItsOwnHits)
{
    Vehicle* v = own(6);
    // By itself (no shooter): applied here, nothing for the host.
    vehApplyDamageToVehicleComponent(v, 4, 300, 0, nullptr);
    // For the own vehicle the step moves the block into the pending arrays of the model data,
    // indexed by component number, and adds an entry to the received hits.
    _sendSTODamage(v);
    EXPECT_EQ(v->modelData->hitsPending, 1);
    EXPECT_DOUBLE_EQ(v->modelData->pendingHitEnergy[4], 300.0);
    EXPECT_EQ(v->modelData->pendingHitCount[4], 1);
    EXPECT_EQ(v->damage.componentHits[4], 0u);
    ASSERT_EQ(vehReceivedHits().size(), 1u);
    EXPECT_EQ(vehReceivedHits().back().shooter, 0u);
    // By another player's projectile: applied with the shooter, which is sent on.
    Vehicle* other = make(9, 0, 2);
    // The flag marks the round as fired elsewhere, and its shooter names the vehicle to blame.
    // What is stored is that vehicle's ident, 9, not a pointer to it.
    ammo_.flags = weapAF_REMOTE;
    ammo_.shooter = other;
    vehApplyDamageToVehicleComponent(v, 4, 300, 1, &ammo_);
    EXPECT_EQ(v->damage.lastShooter, 9);
    _sendSTODamage(v);
    // hitsPending is still set from the first report, so 300 + 300 = 600; nothing has consumed the
    // hits in between.
    EXPECT_DOUBLE_EQ(v->modelData->pendingHitEnergy[4], 600.0); // added while still pending
    ASSERT_EQ(vehReceivedHits().size(), 2u);
    EXPECT_EQ(vehReceivedHits().back().shooter, 9u);
}

TEST_F(VehDamage, HostHitMessagesReachOnlyTheOwnVehicle)
{
    Vehicle* v = own(6);
    make(7);
    VehicleHitMessage m;
    m.vehicleIndex = 7;
    m.count = 1;
    m.entries[0].component = 3;
    m.entries[0].hits = 2;
    m.entries[0].damage = 1000;
    // The message names vehicle 7 while the player has 6, so it doesn't even enter the list of
    // received hits.
    vehProcessHitMessage(m); // a remote vehicle: nothing
    EXPECT_TRUE(vehReceivedHits().empty());
    m.vehicleIndex = 6;
    m.identity = 44;
    // The count arrives with the message and can't be used as a loop bound as it stands: it is cut
    // to the record's capacity, both for applying the entries and in the copy that is kept.
    m.count = 1000; // never more than the record's 16 entries
    // Component 200 is outside 1 to 127. That entry is skipped on its own, and the one after it
    // still applies.
    m.entries[1].component = 200;
    m.entries[2].component = 5;
    // A repair is negative but the wire field is unsigned, so it travels as two's complement and
    // has to come out as -250 again.
    m.entries[2].damage = vehDamageToWire(-250.0);
    m.entries[2].hits = 1;
    vehProcessHitMessage(m);
    EXPECT_EQ(v->modelData->pendingHitCount[3], 2);
    EXPECT_DOUBLE_EQ(v->modelData->pendingHitEnergy[3], 1000.0);
    EXPECT_DOUBLE_EQ(v->modelData->pendingHitEnergy[5], -250.0);
    EXPECT_EQ(v->damage.componentEffective[3], 1);
    EXPECT_EQ(v->damage.lastShooter, 44);
    ASSERT_EQ(vehReceivedHits().size(), 1u);
    EXPECT_EQ(vehReceivedHits().back().count, VehicleHitMessage::Capacity);
    // A later message in the same frame adds; once the modelling consumed it, one replaces.
    m.count = 1;
    vehProcessHitMessage(m);
    EXPECT_DOUBLE_EQ(v->modelData->pendingHitEnergy[3], 2000.0);
    // Clearing the flag is how the modelling gives the arrays back. The next message then starts
    // them over, so the energy goes from 2000 to 1000 without the arrays being zeroed here.
    v->modelData->hitsPending = 0;
    vehProcessHitMessage(m);
    EXPECT_DOUBLE_EQ(v->modelData->pendingHitEnergy[3], 1000.0);
}

TEST_F(VehDamage, TheHostsHitsAreFeltWhereTheyLanded)
{
    ASSERT_TRUE(obmainInit());
    Vehicle* v = own(6);
    VehicleObjectData data;
    // Makes a named object and hangs it under the parent, if there is one; the root has none.
    auto node = [](const char* name, OBJECT* parent) {
        OBJECT* o = obNewWorldObject();
        obSetName(o, name);
        if (parent)
            obtreeAppendChild(parent, o);
        return o;
    };
    // The tree is tank, then hitmap, then one node for each of two components. The name of the
    // component that was hit is looked for there, and the root stands in when no node bears it.
    data.root = node("tank", nullptr);
    data.hitMap = node("hitmap", data.root);
    node("part3", data.hitMap);
    // A component's name of one letter is a name like any other.
    std::snprintf(vehtypeGetByIndexMutable(0)->componentNames[4], 32, "g");
    // Index 4 is component 5, so the last entry of the message finds this node.
    node("g", data.hitMap);
    VehicleHitMessage m;
    m.vehicleIndex = 6;
    m.count = 4;
    // The third number is the hits and the fourth the damage, as the feedback line shows: part3 2
    // 1500.0.
    m.entries[0] = {3, 1, 2, 1500, 1500, 9};
    m.entries[1] = {130, 1, 1, 400, 400, 9}; // refused, and the rest still felt
    m.entries[2] = {7, 1, 1, 400, 400, 9};   // no node of its own: the model
    m.entries[3] = {5, 1, 1, 300, 300, 9};
    // Picks the feedback lines out of the journal, so that other lines written there don't disturb
    // the comparison.
    auto felt = [] {
        std::vector<std::string> out;
        for (const std::string& l : netJournalLines())
            if (l.rfind("persHitFeedback", 0) == 0)
                out.push_back(l);
        return out;
    };
    // Without a model tree nothing is felt.
    netJournalClear();
    vehProcessHitMessage(m);
    EXPECT_TRUE(felt().empty());
    v->objectData = &data;
    netJournalClear();
    vehProcessHitMessage(m);
    EXPECT_EQ(felt(), (std::vector<std::string>{"persHitFeedback part3 2 1500.0", "persHitFeedback tank 1 400.0",
                                                 "persHitFeedback g 1 300.0"}));
    // The vehicle has to let go of the data first: it is a local of this test, while TearDown
    // still releases the vehicle afterwards. Only then can the tree be deleted.
    v->objectData = nullptr;
    obDeleteTree(data.root);
    data.root = data.hitMap = nullptr;
    obmainKill();
}

TEST_F(VehDamage, TheReceivedHitListKeepsTheNewest)
{
    own(6);
    VehicleHitMessage m;
    m.vehicleIndex = 6;
    // Ten messages more than the list keeps: identities 0 to 9 fall off the front, which leaves 10
    // as the oldest.
    for (uint32_t i = 0; i < VEH_RECEIVED_HITS_KEPT + 10; ++i) {
        m.identity = i;
        vehProcessHitMessage(m);
    }
    ASSERT_EQ(vehReceivedHits().size(), VEH_RECEIVED_HITS_KEPT);
    EXPECT_EQ(vehReceivedHits().front().shooter, 10u);
    EXPECT_EQ(vehReceivedHits().back().shooter, VEH_RECEIVED_HITS_KEPT + 9);
}

TEST_F(VehDamage, AServerTrackedVehicleTakesItsDamageThroughTheObject)
{
    auto* object = new VehicleSTO;
    object->id = 321;
    ASSERT_EQ(stoRegister(object), 0);
    // The vehicle gets the object's id with its sign turned, 321 to -321. That ident is also what
    // leads the report back to the object, as the vehicle with no object shows at the end.
    Vehicle* v = object->getVehicle();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->ident, -321);
    // 750.9 and 400 reach the queue as 1150: the fraction is dropped, not rounded.
    vehApplyDamageToVehicleComponent(v, 2, 750.9, 0, nullptr);
    vehApplyDamageToVehicleComponent(v, 3, 400, 0, nullptr);
    _sendSTODamage(v);
    // One queue entry per object: the truncated sums of both components.
    ASSERT_EQ(stoDamageQueue().elements.size(), 1u);
    EXPECT_EQ(stoDamageQueue().elements[0].id, 321u);
    EXPECT_EQ(stoDamageQueue().elements[0].value, 1150u);
    EXPECT_EQ(v->damage.componentHits[2], 0u);
    EXPECT_EQ(v->damage.ammoCheck, 0u);
    // A sum past what 64 bits hold goes as 0, not as whatever the conversion makes of it.
    stoDamageQueue().elements.clear();
    // Written into the block directly, because the usual call clamps a figure this large before it
    // gets here.
    v->damage.componentHits[4] = 1;
    v->damage.componentDamage[4] = 1e30;
    _sendSTODamage(v);
    // An entry of 0 and no entry at all are both accepted; the block has to be cleared either way.
    for (const auto& e : stoDamageQueue().elements)
        EXPECT_EQ(e.value, 0u);
    EXPECT_EQ(v->damage.componentHits[4], 0u);
    // Without its object the block waits.
    Vehicle* lost = make(-2000);
    // No object has the id 999, so the report has no receiver and the hit must still be there for
    // a later call.
    lost->ident = -999;
    vehApplyDamageToVehicleComponent(lost, 2, 750, 0, nullptr);
    _sendSTODamage(lost);
    EXPECT_EQ(lost->damage.componentHits[2], 1u);
}

TEST_F(VehDamage, WireValuesOfDamage)
{
    // Fractions are cut off and negative values become two's complement. From 2^63 up the value is
    // stored as an unsigned number, and past 64 bits it becomes all ones. That is also the form of
    // -1, so the two can't be told apart on the wire.
    struct Row {
        double in;
        uint64_t out;
    } rows[] = {
        {0.0, 0},
        {1.9, 1},
        {-1.0, 0xFFFFFFFFFFFFFFFFull},
        {VEH_DAMAGE_OVERWHELMING, uint64_t(int64_t(-1691582932))},
        {9223372036854775808.0, 0x8000000000000000ull},
        {13835058055282163712.0, 0xC000000000000000ull}, // 1.5 x 2^63: the top half keeps its low bits
        {1e30, 0xFFFFFFFFFFFFFFFFull},
    };
    for (const Row& r : rows)
        EXPECT_EQ(vehDamageToWire(r.in), r.out) << r.in;
}

TEST_F(VehDamage, ArmourComesFromTheType)
{
    Vehicle* v = make(1);
    // Starts at a value no armour has, so a call that writes nothing is noticed.
    double t = -1;
    vehGetComponentArmour(&t, v, 3);
    EXPECT_NEAR(t, 0.03, 1e-6);
    // The type has 30 components; the first number past them has an armour of 0.
    vehGetComponentArmour(&t, v, 31);
    EXPECT_EQ(t, 0.0);
    // On a destroyed vehicle the type's figure no longer counts: component 3 goes from 0.03 to a
    // million.
    v->status |= VEH_STATUS_DESTROYED;
    vehGetComponentArmour(&t, v, 3);
    EXPECT_EQ(t, 1000000.0);
}

TEST_F(VehDamage, BuildingHitsFillSixteenSlots)
{
    Vehicle* me = own(6);
    // One building more than there are slots. The ids run from 100, so the last slot, 15, ends up
    // with id 115.
    std::vector<trnObjectEntry> buildings(17);
    for (int i = 0; i < 17; ++i) {
        trnObjectEntry& e = buildings[size_t(i)];
        e = trnObjectEntry{};
        e.damageable = 1;
        e.damageThreshold = 1000;
        e.supercellX = 3;
        e.supercellY = -2;
        e.objectId = 100 + i;
        e.modelClass = 2;
        e.subtype = 1;
    }
    struct Row {
        int building;
        double energy;
        uint32_t slots;
        double damage; // of that building's slot, when it has one
    } rows[] = {
        {0, 999, 0, 0},       // one joule below the threshold
        {0, 1000, 1, 1000},   // exactly at it
        {0, -50, 1, 950},     // a repair skips the threshold
        {1, VEH_DAMAGE_OVERWHELMING, 2, 1},
    };
    // The rows build on each other and the slots column is a running count: building 0 takes 1000,
    // then the repair brings it to 950. Buildings are hit in order, so a building's index is also
    // its slot.
    for (const Row& r : rows) {
        // No attacker is passed, so the hits are booked on the player's own vehicle.
        ProcessAmmoDamage(r.energy, &buildings[size_t(r.building)], nullptr, &ammo_);
        EXPECT_EQ(me->damage.buildingHitCount, r.slots) << r.energy;
        if (r.slots) {
            EXPECT_DOUBLE_EQ(me->damage.buildingHitDamage[r.building], r.damage) << r.energy;
        }
    }
    EXPECT_DOUBLE_EQ(me->damage.buildingHitRequested[1], 3.0); // the overwhelming bonus
    for (int i = 2; i < 17; ++i)
        ProcessAmmoDamage(5000, &buildings[size_t(i)], nullptr, &ammo_);
    EXPECT_EQ(me->damage.buildingHitCount, 16u); // the seventeenth is dropped
    // Building 0 already has a slot, which is found again although all 16 are taken: 950 + 5000 =
    // 5950.
    ProcessAmmoDamage(5000, &buildings[0], nullptr, &ammo_);
    EXPECT_DOUBLE_EQ(me->damage.buildingHitDamage[0], 5950.0); // the first 16 still add up
    EXPECT_EQ(me->damage.buildingAmmoCheck, fmAmmoCheckValue(&ammoType_));
    EXPECT_EQ(me->damage.buildingHitId[15], 115);
    // The report empties the slots (offline nothing is sent).
    vehupdateSendBuildingHits(me);
    EXPECT_EQ(me->damage.buildingHitCount, 0u);
    EXPECT_EQ(me->damage.buildingAmmoCheck, 0u);
}

TEST_F(VehDamage, FirebasesTakeOnlyEnemySoldiersDamage)
{
    Vehicle* tank = own(6);
    tank->side = 1;
    trnObjectEntry firebase{};
    firebase.damageable = 1;
    firebase.objectId = 7;
    firebase.modelClass = 2;
    firebase.subtype = 7;
    firebase.ownerCountry = 4; // side 2
    // With no attacker the damage is the tank's, and a firebase takes nothing from a ground
    // vehicle even when it is on the enemy's side.
    ProcessAmmoDamage(500, &firebase, nullptr, &ammo_);
    EXPECT_EQ(tank->damage.buildingHitCount, 0u);
    Vehicle* soldier = make(8, 1, 1);
    ProcessAmmoDamage(500, &firebase, soldier, &ammo_);
    EXPECT_EQ(soldier->damage.buildingHitCount, 1u);
    // The soldier now has the firebase's own side, so the slot must stay at the 500 it got before.
    soldier->side = 2;
    ProcessAmmoDamage(500, &firebase, soldier, &ammo_);
    EXPECT_DOUBLE_EQ(soldier->damage.buildingHitDamage[0], 500.0); // its own side: nothing
    // Objects that can't be damaged, or have no id, take nothing.
    trnObjectEntry solid = firebase;
    // The subtype changes as well, so that the rule for firebases isn't what turns the tank away.
    // The missing damageable flag is tested first, then the missing id.
    solid.damageable = 0;
    solid.subtype = 1;
    ProcessAmmoDamage(500, &solid, tank, &ammo_);
    solid.damageable = 1;
    solid.objectId = 0;
    ProcessAmmoDamage(500, &solid, tank, &ammo_);
    EXPECT_EQ(tank->damage.buildingHitCount, 0u);
}

// A copied round hurts a building only when the player fired it himself and is not in control
// mode 2: the others' rounds, and his in that mode, are counted where they were fired.
TEST_F(VehDamage, OnlyThePlayersOwnCopiedRoundsHurtABuilding)
{
    Vehicle* me = own(6);
    Vehicle* other = make(9);
    trnObjectEntry house{};
    house.damageable = 1;
    house.objectId = 50;
    house.modelClass = 2;
    house.subtype = 1;
    struct Row {
        Vehicle* shooter;
        uint32_t controlMode;
        uint32_t counted;
    } rows[] = {{other, 0, 0}, {me, 0, 1}, {me, 2, 1}, {other, 2, 1}};
    // The flag marks the round as a copy, which makes its shooter matter. The counted column is
    // the number of slots in use so far; the player's own round in mode 0 takes the single one.
    ammo_.flags = weapAF_REMOTE;
    for (const Row& r : rows) {
        ammo_.shooter = r.shooter;
        // The mode is set on the player's vehicle in each row, also when the round is another's,
        // since it is the player's mode that is looked at.
        me->modelData->controlMode = r.controlMode;
        ProcessAmmoDamage(500, &house, nullptr, &ammo_);
        EXPECT_EQ(me->damage.buildingHitCount, r.counted) // slots so far
            << (r.shooter == me ? "own" : "other's") << " " << r.controlMode;
    }
    ammo_.flags = 0;
    ammo_.shooter = nullptr;
}

// Only a trainee's small arms on an enemy's facility bring the HUD's alert that it takes more.
TEST_F(VehDamage, ATraineesSmallArmsOnAnEnemyFacilityAlertTheHud)
{
    own(6);
    trnObjectEntry depot{};
    depot.damageable = 1;
    depot.objectId = 9;
    depot.modelClass = 2;
    depot.subtype = 4;
    depot.ownerCountry = 4; // side 2
    Vehicle* soldier = make(8, 1, 1);
    // The first row has all it takes for the alert. Each of the others changes one thing: the
    // badge, the side, the subtype or the muzzle flash.
    struct Row {
        int badge, side, subtype, flash;
        bool alert;
    } rows[] = {
        {1, 1, 4, 1, true}, {2, 1, 4, 1, false}, {1, 2, 4, 1, false}, {1, 1, 3, 1, false}, {1, 1, 4, 0, false},
    };
    for (const Row& r : rows) {
        soldier->badge = int16_t(r.badge);
        soldier->side = r.side;
        depot.subtype = r.subtype;
        ammoType_.muzzleFlash = r.flash;
        netJournalClear();
        ProcessAmmoDamage(500, &depot, soldier, &ammo_);
        const auto lines = netJournalLines();
        // The space after 11 belongs to the match; without it an event such as 110 would count
        // too.
        const bool alert = std::any_of(lines.begin(), lines.end(),
                                       [](const std::string& l) { return l.rfind("uiGameEventCall 11 ", 0) == 0; });
        EXPECT_EQ(alert, r.alert) << r.badge << " " << r.side << " " << r.subtype << " " << r.flash;
    }
    ammoType_.muzzleFlash = 0;
}

TEST_F(VehDamage, BridgesAndFirebaseSpawnsTakeTheInfantryDataSettings)
{
    // The tuning record is global. It is saved whole and put back at the end, or later tests would
    // run with these values.
    fpTuningRecord saved = fpGetTuning();
    fpGetTuning().values[98].number = 5000;  // a soldier's charge on a bridge
    fpGetTuning().values[100].number = 7000; // a soldier's damage to a firebase spawn object
    weapAmmoType charge{};
    std::snprintf(charge.name, sizeof charge.name, "satchel");
    charge.kind = weapAT_PLACED;
    weapAmmo placed{};
    placed.type = &charge;
    Vehicle* soldier = make(8, 1, 1);
    trnObjectEntry bridge{};
    bridge.damageable = 1;
    bridge.objectId = 3;
    bridge.modelClass = 1;
    bridge.subtype = 5;
    // The charge's own 200 is replaced by the set 5000. The plain round after it adds its 200
    // unchanged, which makes 5200 in the one slot.
    ProcessAmmoDamage(200, &bridge, soldier, &placed);
    ProcessAmmoDamage(200, &bridge, soldier, &ammo_); // not a placed charge: as it came
    ASSERT_EQ(soldier->damage.buildingHitCount, 1u);
    EXPECT_DOUBLE_EQ(soldier->damage.buildingHitDamage[0], 5200.0);
    // The infantry spawn takes no bombs; the vehicle spawn takes a soldier's set amount.
    Vehicle* bomber = make(9, 0, 1);
    bomber->type = nullptr;
    std::vector<VehicleType> types(1);
    types[0].Type = VEH_TYPE_AIR;
    bomber->type = &types[0];
    trnObjectEntry spawn{};
    spawn.damageable = 1;
    spawn.objectId = 4;
    spawn.modelClass = 3;
    // Which spawn object it is shows in the name alone: only the name changes between this case
    // and the next, and the bomber's 900 goes from refused to counted.
    std::snprintf(spawn.name, sizeof spawn.name, "infantryfb1c");
    ProcessAmmoDamage(900, &spawn, bomber, &ammo_);
    EXPECT_EQ(bomber->damage.buildingHitCount, 0u);
    std::snprintf(spawn.name, sizeof spawn.name, "vehiclefb1c");
    ProcessAmmoDamage(900, &spawn, bomber, &ammo_);
    EXPECT_DOUBLE_EQ(bomber->damage.buildingHitDamage[0], 900.0);
    ProcessAmmoDamage(900, &spawn, soldier, &ammo_);
    // The soldier's 900 is replaced by the set 7000. It lies in slot 1 because the bridge already
    // has slot 0.
    EXPECT_DOUBLE_EQ(soldier->damage.buildingHitDamage[1], 7000.0);
    // The type lives in a vector local to this test, while the bomber is still listed when
    // TearDown runs, so the pointer has to be cleared here.
    bomber->type = nullptr;
    fpGetTuning() = saved;
}

} // namespace
