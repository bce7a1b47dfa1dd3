// Component damage, the per-frame report step and the hit messages of both directions.
#include "veh/vehdamage.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "fps/fpsstate.h"
#include "hud/pershit.h"
#include "net/client.h"
#include "net/comm.h"
#include "net/netjournal.h"
#include "net/sto.h"
#include "net/vehrec.h"
#include "net/vy7client.h"
#include "nurl/nurl.h"
#include "script/tutevent.h"
#include "ui/chat_session.h"
#include "ui/uiloc.h"
#include "script/tutorial.h"
#include "veh/ammocheck.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "weap/weapammo.h"
#include "veh/vehmodel.h"
#include "world/dof.h"
#include "world/trnent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Oldest first. vehProcessHitMessage appends to it and drops from the front beyond
// VEH_RECEIVED_HITS_KEPT.
std::deque<VehReceivedHit> g_receivedHits;

// Most components one message may carry. Those beyond it stay in the damage block for the next
// report.
constexpr int kHitEntriesSent = 15;

// The marker values a real check value replaces: empty reports, blast and the three the server
// keeps for its own kinds of damage.
bool isMarker(uint64_t v)
{
    return v == VEH_AMMO_CHECK_BLAST || v == 0x0000000000000001ull || v == 0x0000000000000002ull ||
           v == 0x0000000000000003ull || v == 0xFFFFFFFFFFFFFFFFull;
}

// Components count from 1 and the names from 0, so component 1 reads componentNames[0]. A missing
// type or a number out of range gives an empty string, which can be printed or tested without a
// null check.
const char* componentName(const Vehicle* v, int c)
{
    if (v && v->type && c >= 1 && c <= VEH_MAX_HITLIST)
        return v->type->componentNames[c - 1];
    return "";
}

// A null vehicle isn't the own one, even when the player has none either.
bool isOwn(const Vehicle* v) { return v && v == playerGetVehicle(); }

} // namespace

// Turns an amount into 64 bits, negatives as two's complement: -1 becomes all ones, which
// vehProcessHitMessage reads back as signed. The ranges are tested first because converting a
// double that doesn't fit the integer type is undefined.
uint64_t vehDamageToWire(double d)
{
    constexpr double two63 = 9223372036854775808.0;
    // NaN is the one value that differs from itself; it is sent as 0.
    if (!(d == d))
        return 0;
    // From 2^63 up the value no longer fits a signed integer, so 2^63 is taken off before the
    // conversion and added back after it. From 2^64 up the result stays at the largest value.
    if (d >= two63)
        return d - two63 >= two63 ? UINT64_MAX : uint64_t(d - two63) + (uint64_t(1) << 63);
    // Amounts below the signed range stop at its lowest value, whose bit pattern is the top bit
    // alone.
    if (d < -two63)
        return uint64_t(1) << 63;
    return uint64_t(int64_t(d));
}

// Keeps one check value for a whole report, that of the first ammunition seen, and counts hits
// beside it. The value returned is always that of this hit's ammunition, even when the kept one
// differs.
uint64_t weapAmmoCheckForHit(const weapAmmoType* type, uint64_t* check, uint32_t* counter)
{
    const uint64_t v = fmAmmoCheckValue(type);
    if (!check)
        return v;
    const bool underscore = type && type->name[0] == '_';
    // An empty value or a marker gives way to the real one and the count starts at 1. Ammunition
    // whose name begins with an underscore fills an empty value but doesn't displace a marker.
    if (*check == 0 || (isMarker(*check) && !underscore)) {
        *check = v;
        if (counter)
            *counter = 1;
    } else if (counter) {
        // Another ammunition neither replaces the kept value nor adds to a running count; it just
        // lifts a count of 0 to 1. Hits by A, A and B leave A's value and a count of 2, while B's
        // first hit on a fresh component counts 1.
        if (v == *check)
            ++*counter;
        else if (*counter == 0)
            *counter = 1;
    }
    return v;
}

// Adds one hit to the vehicle's damage block, which is reported later by _sendSTODamage. The
// result is 0 on every path, so a caller can't tell a refused hit from a counted one.
int vehApplyDamageToVehicleComponent(Vehicle* v, int c, double energy, uint32_t shotId, const weapAmmo* ammo)
{
    // The journal shows each call as it came (the weapons and mount tests read it).
    netJournal("vehApplyDamageToVehicleComponent %d %d %.1f %u", v ? v->vehicleId : 0, c, energy, shotId);
    if (!v) {
        dbgMessage(DBG_WEAP, 1, "nullptr vehicle!!");
        return 0;
    }
    if (!vehIsListed(v)) {
        dbgMessage(DBG_WEAP, 1, "corrupt vehicle!!");
        return 0;
    }
    const Vehicle* own = playerGetVehicle();
    // Online, fire within the player's own side is sorted out here. A remote shot is dropped if it
    // comes from a comrade and strikes the player's vehicle; a local shot is dropped if it strikes
    // another vehicle of that side which doesn't allow friendly fire.
    if (rnmainOnline && own) {
        const bool remoteShot = ammo && (ammo->flags & weapAF_REMOTE);
        if (remoteShot) {
            if (v == own && ammo->shooter != own && int32_t(ammo->ownerSide) == own->side)
                return 0;
        } else if (v != own && !v->friendlyFireAllowed && v->side == own->side) {
            return 0;
        }
    }
    if (c == 0) {
        dbgMessage(DBG_WEAP, 1, "Damaged component zero!!");
        return 0;
    }
    // 128 would be accumulated and never reported or cleared: its number has no room on the wire.
    if (c < 0 || c >= VEH_HIT_COMPONENTS - 1) {
        dbgMessage(DBG_WEAP, 1, "INVALID Component specified in vehApplyDamageToVehicleComponent! %d", c);
        return 0;
    }
    VehDamageBlock& b = v->damage;
    v->damaged = 1;
    if (v->modelData && ammo && (ammo->flags & weapAF_AUTOGUN))
        if (GameClient* client = GameClient::existing())
            client->SetVehicleFlag(1);
    const VehicleType* type = v->type;
    // The type's arrays start at component 1, hence the index c - 1. Component 0 has been turned
    // away above, so the index can't be negative.
    b.componentEffective[c] = type ? type->hitMapUsed[c - 1] : 0;
    // For a vehicle with model data and for a soldier every component counts as effective,
    // whatever the hit map says.
    if (v->modelData || (type && type->Type == VEH_TYPE_PERSON))
        b.componentEffective[c] = 1;
    // The overwhelming marker is a negative number and would fail any ordinary threshold, so it
    // skips the test.
    if (energy != VEH_DAMAGE_OVERWHELMING) {
        const double threshold = type ? type->componentThreshold[c - 1] : 0.0;
        // Energy below the threshold becomes 0, but the call goes on: the hit is still counted and
        // its ammunition noted, with the component marked as not effective.
        if (energy < threshold) {
            dbgMessage(DBG_WEAP, 2, "WEAP insufficient energy %f J to damage %s, threshold %f J", energy,
                       componentName(v, c), threshold);
            b.componentEffective[c] = 0;
            energy = 0;
        }
    }
    // Set for remote shots alone. vehSendHitMessage takes 0 as a shot with no other shooter behind
    // it.
    b.lastShooter = ammo && (ammo->flags & weapAF_REMOTE) && ammo->shooter ? ammo->shooter->vehicleId : 0;
    const float e = float(energy);
    // Two sums run side by side: the amount as requested, and below it the amount after the clamp.
    b.componentRequested[c] += e;
    float clamped = e > float(VEH_DAMAGE_CLAMP) ? float(VEH_DAMAGE_CLAMP) : e;
    // The energy has been narrowed to float, so the marker is narrowed too before the comparison.
    // An overwhelming hit adds 1 to the damage sum, while the requested sum takes the marker
    // itself.
    if (e == float(VEH_DAMAGE_OVERWHELMING))
        clamped = 1.0f;
    b.componentDamage[c] += clamped;
    // Several calls for one shot add up their energy but count as one hit: three calls of 10 by
    // shot 7 give a damage of 30 and one hit. Just the last shot is remembered, so 7, 8, 7 counts
    // three, and a shotId of 0 counts each time.
    const bool newHit = shotId == 0 || shotId != b.componentLastShot[c];
    if (ammo) {
        // A null counter still lets the check value be set but counts nothing, which is what a
        // further piece of the same shot needs.
        const uint64_t value = weapAmmoCheckForHit(ammo->type, &b.ammoCheck, newHit ? &b.componentHits[c] : nullptr);
        dbgMessage(DBG_WEAP, 3, "(veh) Has for ammo %s calculated as %llx, damage %f requested",
                   ammo->type ? ammo->type->name : "", static_cast<unsigned long long>(value), double(clamped));
    } else {
        // Damage without ammunition is blast and overwrites whatever value was kept. A later hit
        // with ammunition may replace this marker again.
        b.ammoCheck = VEH_AMMO_CHECK_BLAST;
        if (newHit)
            ++b.componentHits[c];
        dbgMessage(DBG_WEAP, 3, "(veh) BB Concussive damage of %f", double(clamped));
    }
    if (newHit)
        b.componentLastShot[c] = shotId;
    // Hits below the threshold have an energy of 0 by now and post no event.
    if (energy != 0)
        if (TutorialManager* tm = TutorialManager::GetInstance())
            tm->PostEvent(TUT_EVENT_DAMAGE, {energy, TutValue(v, "vehVehicle")});
    // A time of 0 means that no damage is waiting. The first hit sets it, a hit too weak to do
    // damage included, and _sendSTODamage clears it once all is reported.
    if (b.firstDamageTime == 0)
        b.firstDamageTime = gmlpFrameTime;
    if (energy == 0)
        return 0;
    dbgMessage(DBG_WEAP, 3, "WEAP*** ACTUALLY APPLYING DAMAGE*** %f J to %s", energy, componentName(v, c));
    return 0;
}

// Reports what the damage block has gathered. The sign of the vehicle's id picks the way: negative
// goes to a server tracked object, anything else into a hit message.
int _sendSTODamage(Vehicle* v)
{
    if (!v)
        return 0;
    VehDamageBlock& b = v->damage;
    if (v->vehicleId < 0) {
        // The object's id is the negated ident, so an ident of -42 looks for object 42. Widening
        // before the negation keeps the lowest 32-bit value from overflowing.
        const uint32_t id = uint32_t(-int64_t(v->ident));
        ServerTrackedObject* object = stoFind(id);
        if (!object) {
            // Without the object nothing is cleared, so the hits remain in the block.
            dbgMessage(DBG_VEHICLE, 2, "[_sendSTODamage] FAILED to find STO for %d", int(-int64_t(v->ident)));
        } else {
            for (int c = 1; c < VEH_HIT_COMPONENTS - 1; ++c) {
                if (!b.componentHits[c])
                    continue;
                const double d = b.componentDamage[c];
                // The limit lies just under 2^63, about 9.22e18, so the conversion to a signed
                // integer always fits. Infinite, NaN or larger sums are queued as 0, and the
                // component is cleared all the same.
                object->queueValue(std::isfinite(d) && std::fabs(d) < 9.2e18 ? int64_t(d) : 0);
                b.componentHits[c] = 0;
                b.componentDamage[c] = 0;
                b.componentRequested[c] = 0;
            }
            b.ammoCheck = 0;
        }
    } else {
        vehSendHitMessage(v, &b);
    }
    b.lastHitReportTime = gmlpFrameTime;
    b.unreportedHits = 0;
    // Looks again for components that didn't fit into the message or whose message was refused.
    for (int c = 1; c < VEH_HIT_COMPONENTS - 1; ++c)
        if (b.componentHits[c])
            b.unreportedHits = 1;
    // The check value may go only once nothing is left: vehSendHitMessage skips every component
    // while it is 0, so clearing it early would strand the remaining hits.
    if (!b.unreportedHits) {
        b.ammoCheck = 0;
        b.firstDamageTime = 0;
    }
    return 0;
}

// Packs the waiting components into one message, then applies it locally, sends it, or does both,
// depending on whose vehicle was hit.
int vehSendHitMessage(Vehicle* v, VehDamageBlock* b)
{
    if (!v || !b)
        return 0;
    VehicleHitMessage m;
    m.identity = 0; // the shooter
    m.vehicleIndex = uint32_t(v->vehicleId);
    nurlUpdateClock64();
    // Remembers which components went into the message, so that clearing spares those that didn't
    // fit.
    int cleared[kHitEntriesSent];
    // Stops at a full message: of 20 damaged components the first 15 go and 5 wait.
    for (int c = 1; c < VEH_HIT_COMPONENTS - 1 && m.count < kHitEntriesSent; ++c) {
        if (!b->componentHits[c] || !b->ammoCheck)
            continue;
        dbgMessage(DBG_WEAP, 3, "WEAP HIT component %s, num individual hits: %d, damage: %f, requested: %f, hash: %llx",
                   componentName(v, c), int(b->componentHits[c]), b->componentDamage[c], b->componentRequested[c],
                   static_cast<unsigned long long>(b->ammoCheck));
        VehicleHitMessage::Entry& e = m.entries[m.count];
        e.component = uint8_t(c);
        e.flag = b->componentEffective[c] ? 1 : 0;
        e.hits = uint16_t(b->componentHits[c]);
        e.damage = vehDamageToWire(b->componentDamage[c]);
        e.requested = vehDamageToWire(b->componentRequested[c]);
        // The block keeps a single check value, so every entry carries the same one, even if
        // different ammunition hit.
        e.ammoCheck = b->ammoCheck;
        cleared[m.count++] = c;
    }
    if (m.count == 0)
        return 0;
    dbgMessage(DBG_COMM, 2, "WEAP COMM Sending hit packet for vehicle, index = %u, ident = %u, handle = %s, hits = %u",
               m.vehicleIndex, uint32_t(v->ident), v->handle, m.count);
    const auto clear = [&] {
        for (uint32_t i = 0; i < m.count; ++i) {
            const int c = cleared[i];
            b->componentHits[c] = 0;
            b->componentDamage[c] = 0;
            b->componentRequested[c] = 0;
        }
    };
    const Vehicle* own = playerGetVehicle();
    // The player's own vehicle, without model data or in control mode 0, takes its damage here
    // without waiting for the server.
    if (isOwn(v) && (!own->modelData || own->modelData->controlMode == 0)) {
        // The message holds its own copy of the sums, so the block can be emptied before it is
        // processed.
        clear();
        // With no other shooter the damage is applied here and nothing is sent.
        if (b->lastShooter == 0 || b->lastShooter == own->vehicleId) {
            vehProcessHitMessage(m);
            return 0;
        }
        // For someone else's shot the message names the shooter, is applied here and, online, is
        // sent as well. The result of sending isn't looked at, since the components are already
        // cleared.
        m.identity = uint32_t(b->lastShooter);
        vehProcessHitMessage(m);
        if (rnmainOnline)
            commSendClientHit(clientCellConnection(GameClient::existing()), &m);
        return 0;
    }
    // Online a message the transport refused keeps its components for the next report.
    if (!rnmainOnline || commSendClientHit(clientCellConnection(GameClient::existing()), &m) >= 0)
        clear();
    return 0;
}

// Takes a hit message, from the network or straight from vehSendHitMessage, and adds it to the
// pending sums of the vehicle's model data. A vehicle that isn't found or has no model data is
// passed over.
void vehProcessHitMessage(const VehicleHitMessage& m)
{
    Vehicle* v = vehFindById(int32_t(m.vehicleIndex));
    if (!v || !v->modelData)
        return;
    VehicleModelData* d = v->modelData;
    // A shooter already known is kept; the message's identity fills in just an empty one.
    if (v->damage.lastShooter == 0)
        v->damage.lastShooter = int32_t(m.identity);
    // The count comes from the message, so it is held to the capacity before it is used as a bound
    // for the entries.
    const uint32_t count = m.count < VehicleHitMessage::Capacity ? m.count : VehicleHitMessage::Capacity;
    for (uint32_t i = 0; i < count; ++i) {
        const VehicleHitMessage::Entry& e = m.entries[i];
        // A bad component number skips that entry alone; the others still count.
        if (e.component >= 128) {
            dbgMessage(DBG_COMM, 1, "Received bad hit damage component number");
            continue;
        }
        v->damage.componentEffective[e.component] = 1;
        // Two's complement on the wire: a repair or the overwhelming marker arrives negative.
        const double damage = double(int64_t(e.damage));
        // While earlier hits are pending the new ones are added; otherwise they overwrite what an
        // older message left. The flag is raised after the loop, so all entries of one message are
        // treated alike.
        if (d->hitsPending == 1) {
            d->pendingHitEnergy[e.component] += damage;
            d->pendingHitCount[e.component] += e.hits;
        } else {
            d->pendingHitEnergy[e.component] = double(float(damage));
            d->pendingHitCount[e.component] = e.hits;
        }
    }
    d->hitsPending = 1;
    dbgMessage(DBG_COMM, 2, "WEAP COMM Received hit message from host, vehicle index = %d", int(m.vehicleIndex));
    nurlUpdateClock64();
    VehReceivedHit copy;
    copy.shooter = m.identity;
    copy.vehicleIndex = m.vehicleIndex;
    copy.count = count;
    copy.time = nurlClock64;
    static_assert(sizeof copy.components >= VehicleHitMessage::Capacity, "a copy keeps every entry's component");
    for (uint32_t i = 0; i < count; ++i)
        copy.components[i] = uint8_t(m.entries[i].component);
    g_receivedHits.push_back(copy);
    while (g_receivedHits.size() > VEH_RECEIVED_HITS_KEPT)
        g_receivedHits.pop_front();
    for (uint32_t i = 0; i < count; ++i) {
        const VehicleHitMessage::Entry& e = m.entries[i];
        // Entries without hits are left out because the damage is divided by their number.
        if (e.hits && e.component < 128)
            dbgMessage(DBG_COMM, 2, "WEAP COMM Hit part %s, CompID=%d damage approx %lf/hit, hits = %d",
                       componentName(v, e.component), int(e.component),
                       d->pendingHitEnergy[e.component] / double(e.hits), int(e.hits));
    }
    // The pending sums are already updated at this point; for another vehicle only the player's
    // feedback is left out.
    if (!isOwn(v)) {
        dbgMessage(DBG_COMM, 1, "WEAP Hit message DOES NOT applies to player's vehicle (error condition)");
        return;
    }
    // The player feels each hit where it landed: the component's node of the hit map, else the model.
    const VehicleObjectData* o = v->objectData;
    if (!o || !o->root)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const VehicleHitMessage::Entry& e = m.entries[i];
        if (e.component >= 128)
            continue;
        // Stays null without a hit map, without a component name or when the search finds nothing,
        // and then the feedback uses the model's root.
        OBJECT* node = nullptr;
        const char* name = componentName(v, e.component);
        if (o->hitMap && name[0])
            obtreeFindByName(&node, o->hitMap, name);
        persHitFeedback(node ? node : o->root, int(e.hits), double(int64_t(e.damage)));
    }
}

const std::deque<VehReceivedHit>& vehReceivedHits() { return g_receivedHits; }
void vehReceivedHitsClear() { g_receivedHits.clear(); }

// Gathers damage to a building in a vehicle's damage block, one slot per building, or hands it to
// the object if a player placed it. As with vehicle damage, the result is 0 on every path.
int ProcessAmmoDamage(double energy, const void* building, const void* reporter, const weapAmmo* ammo)
{
    // The journal shows each call as it came (the weapons tests read it).
    netJournal("ProcessAmmoDamage %.1f %s", energy, building ? "building" : "none");
    const auto* entry = static_cast<const trnObjectEntry*>(building);
    if (!entry || !entry->damageable)
        return 0;
    Vehicle* player = playerGetVehicle();
    // When the player's vehicle has model data, a remote shot by anyone else is dropped, and in
    // control mode 2 so is the vehicle's own, so that the damage isn't counted twice.
    if (ammo && (ammo->flags & weapAF_REMOTE) && player && player->modelData &&
        (ammo->shooter != player || player->modelData->controlMode == 2)) {
        dbgMessage(DBG_WEAP, 2, "ProcessAmmoDamage  Suppressing double damage from crew %g", energy);
        return 0;
    }
    // The cast gives null for a building without such an object, and the ordinary path below goes
    // on.
    if (auto* placed = dynamic_cast<PlayerPlacedSTO*>(static_cast<ServerTrackedObject*>(entry->sto))) {
        // Only the blast of ammunition on the two placed types is queued. Fragments, damage
        // without ammunition and other types do nothing.
        if (ammo && !(ammo->flags & weapAF_FRAGMENT) && (placed->type == STO_PLAYER_PLACED || placed->type == STO_MOBILE_SPAWN)) {
            dbgMessage(DBG_WEAP, 2, "ProcessAmmoDamage  Apply Joules: Blast (concussion)");
            placed->queueValue(std::isfinite(energy) && std::fabs(energy) < 9.2e18 ? int64_t(energy) : 0);
        } else {
            dbgMessage(DBG_WEAP, 2, "ProcessAmmoDamage  Shrapnel (fragments) against PPO/FMSs is being suppressed!");
        }
        return 0;
    }
    if (entry->objectId == 0)
        return 0;
    // Picks whose damage block takes the hit: the reporter's, or the player's when none is given.
    Vehicle* v = reporter ? static_cast<Vehicle*>(const_cast<void*>(reporter)) : player;
    if (!v)
        return 0;
    // Repairs and the overwhelming marker are negative and pass without a threshold test.
    if (energy >= 0 && energy < entry->damageThreshold) {
        dbgMessage(DBG_WEAP, 2,
                   "ProcessAmmoDamage  Insufficient energy %.0g J to damage %s, threshold %d J, scx = %d, scy = %d, id = %d",
                   energy, entry->name, int(entry->damageThreshold), entry->supercellX, entry->supercellY, entry->objectId);
        return 0;
    }
    // NaN fails both comparisons above and gets this far; it is turned into 0 because it would
    // spoil the slot's sums for good.
    double g = std::isnan(energy) ? 0.0 : energy;
    double bonus = 0;
    // An overwhelming hit adds 1 to the damage but 3 to the requested sum, the 1 and the bonus of
    // 2.
    if (energy == VEH_DAMAGE_OVERWHELMING) {
        g = 1;
        bonus = 2;
    }
    const bool soldier = v->type && v->type->Type == VEH_TYPE_PERSON;
    const bool air = v->type && v->type->Type == VEH_TYPE_AIR;
    // A trainee soldier's small arms on an enemy's facility: the HUD says it takes more.
    if (soldier && v->badge == 1 && entry->subtype == 4 && vehSideOfCountry(entry->ownerCountry) != v->side && ammo &&
        ammo->type && ammo->type->muzzleFlash == 1)
        uiGameEventCall(11, uiLocString2("hud.alerts.ai.damage"));
    float bridgeSetting = 0, repairSetting = 0, fireBaseSetting = 0;
    // The three settings start at 0, and the bridge and firebase overrides need at least 1, so a
    // setting left at 0 overrides nothing.
    fpFPSGetBlastValues(&bridgeSetting, &repairSetting, &fireBaseSetting);
    if (entry->modelClass == 1 && entry->subtype == 5) {
        // A soldier's charge on a bridge does the infantry data's bridge damage.
        if (soldier && ammo && ammo->type && ammo->type->kind == weapAT_PLACED && g >= 0 && bridgeSetting >= 1) {
            g = bridgeSetting;
            dbgMessage(DBG_WEAP, 2, "ProcessAmmoDamage  Trooper bridge damage override from fpsData.txt, damage set to %g", g);
        }
    }
    if (entry->modelClass == 3 && (soldier || air)) {
        // The firebase's spawn objects: bombs spare the infantry spawn, soldiers' charges do the set amount.
        if (air && std::strcmp(entry->name, "infantryfb1c") == 0) {
            dbgMessage(DBG_WEAP, 2, "ProcessAmmoDamage  Bomber damage to the firebase infantry spawn suppressed!");
            return 0;
        }
        if (soldier && std::strcmp(entry->name, "infantryfb1c") != 0 && fireBaseSetting >= 1) {
            g = fireBaseSetting;
            dbgMessage(DBG_WEAP, 2, "ProcessAmmoDamage  Trooper FB veh spawn damage override from fpsData.txt, damage set to %g", g);
        }
        dbgMessage(DBG_WEAP, 2, "ProcessAmmoDamage  Bomber or Infantry damage to firebase allowed!");
    }
    if (entry->modelClass == 2 && entry->subtype == 7) {
        // Firebases: never by their own side, and only by soldiers.
        if (vehSideOfCountry(entry->ownerCountry) == v->side)
            return 0;
        if (!soldier) {
            dbgMessage(DBG_WEAP, 2, "ProcessAmmoDamage  Non-trooper damage to firebase suppressed!");
            return 0;
        }
        dbgMessage(DBG_WEAP, 2, "ProcessAmmoDamage  Trooper damage to firebase allowed!");
    }
    VehDamageBlock& b = v->damage;
    uint32_t slot = 0;
    // A building is known by its cell and its id together; the same id in another cell gets a slot
    // of its own.
    while (slot < b.buildingHitCount && slot < VEH_MAX_BUILDINGS_HIT &&
           !(b.buildingHitCellX[slot] == entry->supercellX && b.buildingHitCellY[slot] == entry->supercellY &&
             b.buildingHitId[slot] == entry->objectId))
        ++slot;
    if (slot >= b.buildingHitCount) {
        if (b.buildingHitCount >= VEH_MAX_BUILDINGS_HIT)
            return 0; // a seventeenth building waits for the next report
        slot = b.buildingHitCount++;
        dbgMessage(DBG_WEAP, 3, "Creating new slot %d", int(slot));
        b.buildingHitCellX[slot] = entry->supercellX;
        b.buildingHitCellY[slot] = entry->supercellY;
        b.buildingHitId[slot] = entry->objectId;
        // The sums below are added to, so a new slot has to start from zero.
        b.buildingHitDamage[slot] = 0;
        b.buildingHitRequested[slot] = 0;
    }
    // A fragment of ammunition with the overwhelming explosive value raises the requested sum by 1
    // and leaves the damage sum alone.
    if (ammo && (ammo->flags & weapAF_FRAGMENT) && ammo->type && ammo->type->explosive == float(VEH_DAMAGE_OVERWHELMING))
        b.buildingHitRequested[slot] += 1;
    b.buildingHitRequested[slot] += bonus + g;
    // The marker is negative, so it is the lower bound and its negation the upper one. A repair
    // stays negative and lowers the sum.
    b.buildingHitDamage[slot] += std::clamp(g, VEH_DAMAGE_OVERWHELMING, -VEH_DAMAGE_OVERWHELMING);
    if (ammo) {
        // One check value and one count serve all buildings of the report, unlike the hits of a
        // vehicle, which are counted per component.
        weapAmmoCheckForHit(ammo->type, &b.buildingAmmoCheck, &b.buildingAmmoCheckCount);
        dbgMessage(DBG_WEAP, 3, "(bldg) %f energy applied to slot %d and has for ammo %s and hash %llx with total now %f",
                   g, int(slot), ammo->type ? ammo->type->name : "", static_cast<unsigned long long>(b.buildingAmmoCheck),
                   b.buildingHitDamage[slot]);
    } else {
        // A repair is the infantry data's amount taken off.
        if (energy < 0 && (repairSetting == 0 || energy == double(repairSetting)))
            b.buildingAmmoCheck = VEH_AMMO_CHECK_REPAIR;
        dbgMessage(DBG_WEAP, 3, "(bldg) No ammo involved with damage of %f", energy);
    }
    dbgMessage(DBG_WEAP, 2, "ProcessAmmoDamage  *** ACTUALLY APPLYING DAMAGE*** %.1f J to %s (%d, %d, %d)", g,
               entry->name, entry->supercellX, entry->supercellY, entry->objectId);
    return 0;
}
