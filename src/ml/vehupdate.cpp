// Others' vehicles from the host's state updates; the own vehicle's reports to the host.
#include "ml/vehupdate.h"
#include "ml/offlinehits.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "app/rnmain.h"
#include "character/tslanim.h"
#include "core/dbg.h"
#include "core/euler.h"
#include "core/fs.h"
#include "core/pname.h"
#include "core/pref.h"
#include "core/world.h"
#include "fps/fps.h"
#include "fps/fpscollide.h"
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"
#include "fps/fpsunit.h"
#include "hud/hudmgr.h"
#include "hud/player.h"
#include "ml/mlmodel.h"
#include "net/comm.h"
#include "net/vy7client.h"
#include "nurl/nurl.h"
#include "nurl/nurl_pack.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "sound/sndslot.h"
#include "veh/veh.h"
#include "veh/vehweapon.h"
#include "veh/fmammo.h"
#include "veh/vehcarrier.h"
#include "veh/vehcomm.h"
#include "veh/vehend.h"
#include "veh/vehmodel.h"
#include "veh/vehsmooth.h"
#include "render/wm.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "weap/weapammo.h"
#include "world/dof.h"
#include "world/ob.h"

#include <ode/ode.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <string>
#include <vector>

namespace {

// One listed callsign and the badge it earns. The name keeps the case it was written in, since
// equalNoCase ignores case when comparing.
struct SpecialCallsign {
    std::string name;
    int badge;
};
std::vector<SpecialCallsign> g_special;
// Set by the first lookup or by vehupdateSetSpecialCallsigns, whichever comes first, so a table
// set in code is not replaced later by the environment's.
bool g_specialRead = false;

// Frame time of the last own report in ms; 0 means the schedule has not started yet.
uint32_t g_lastReport = 0;

double wrapPi(double a)
{
    if (!std::isfinite(a))
        return 0;
    a = std::fmod(a, 2 * M_PI);
    if (a > M_PI)
        a -= 2 * M_PI;
    else if (a < -M_PI)
        a += 2 * M_PI;
    return a;
}

// Whether an entry of this crew role is taken from the host: everything on a remote vehicle; on
// the own vehicle a gunner (mode 2) takes the driver's entries (role 1), a driver (mode 1) the
// gunner's (role 2), a lone player none.
bool takesRole(const Vehicle* v, int role)
{
    if (!v->modelData)
        return true;
    const uint32_t mode = v->modelData->controlMode;
    return (mode == 2 && role == 1) || (mode == 1 && role == 2);
}

// Role 0 comes back for a missing type or an entry past the table. takesRole pairs 0 with no mode,
// so such an entry on the own vehicle is left alone.
int stateRole(const Vehicle* v, int entry)
{
    return v->type && entry < VEH_MAX_STATES ? v->type->states[entry].crewPosition : 0;
}

// Bit i of the word goes to state entry first + i, so with first 16, bit 3 lands in entry 19.
// Clear bits are written too: an entry that is taken goes back to 0 when the host stops setting
// it.
void applyBits(Vehicle* v, uint32_t bits, int first, int count)
{
    // A remote vehicle takes every entry: no role to look up.
    const bool all = !v->modelData;
    for (int i = 0; i < count; ++i)
        if (all || takesRole(v, stateRole(v, first + i)))
            v->stateValue[first + i] = (bits >> i) & 1u;
}

// The inverse of controlToWire: 0 gives -1, 32400 gives 0 and 64800 gives 1.
float controlFromWire(uint16_t value) { return float(double(value) / 64800.0 * 2.0 - 1.0); }

// Pair slot k goes to the first of the type's control entries that travels in it; on the own
// vehicle only to another crew member's entry (a lone player's controls stay his own). A turret's
// entry turns the copy's turret: its traverse and elevation.
void takeControlPair(Vehicle* v, int k, uint16_t first, uint16_t second)
{
    if (!v->type)
        return;
    const uint32_t mode = v->modelData ? v->modelData->controlMode : 0;
    if (v->modelData && mode == 0)
        return;
    for (int e = 0; e < VEH_POSITIONS; ++e) {
        // Surfaces count from 1 and pair slots from 0, so slot 0 looks for surface 1. Kind 0 marks
        // an entry that takes no pair.
        const VehicleControlEntry& c = v->type->controls[e];
        if (c.kind == 0 || c.surface != k + 1)
            continue;
        // The player's own entry is passed over but the search goes on, so another crew member's
        // entry on the same surface can still take the pair.
        if (v->modelData && uint32_t(c.crewPosition) == mode)
            continue;
        // A one-sided control runs from 0 to 1 instead of -1 to 1: the wire value 32400 is 0.5
        // here, where the other kinds read 0.
        const float a = c.kind == VEH_CONTROL_ONE_SIDED ? float(double(first) / 64800.0) : controlFromWire(first);
        const float b = controlFromWire(second);
        v->controlValues[2 * e] = a;
        v->controlValues[2 * e + 1] = b;
        // Crew positions count from 1 and the group arrays from 0; the bounds keep p within 0 to
        // 15.
        if (c.kind == VEH_CONTROL_TURRET && c.crewPosition >= 1 && c.crewPosition <= 16) {
            const int p = c.crewPosition - 1;
            // Traverse is halved, so a full control value of 1 is stored as 0.5, while elevation
            // keeps the whole -1 to 1 range.
            const float traverse = a / 2, elevation = b;
            if (traverse != v->groupTraverse[p] || elevation != v->groupElevation[p])
                dbgMessage(DBG_VEHICLE, 2, "Vehicle index %d %s turret %d traverse %.4f elevation %.4f",
                           int(v->vehicleId), v->handle, p + 1, double(traverse), double(elevation));
            v->groupTraverse[p] = traverse;
            v->groupElevation[p] = elevation;
        }
        // The first matching entry takes the pair and ends the search; further entries with the
        // same surface stay as they were.
        return;
    }
}

// Low byte first, whatever the machine's own order: the bytes 0x90, 0x7E read as 0x7E90, which is
// 32400.
uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Packs the type bytes with the first one lowest, the form vehTypeGetBySpec is asked with. The
// bytes 1, 2, 0, 0 give 0x0201. Each byte is widened before its shift so the top one cannot run
// into a sign bit.
uint32_t keyOf(const uint8_t bytes[4])
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void readSpecialFromSetting()
{
    if (g_specialRead)
        return;
    // Marked before the environment is looked at, so an unset variable is not asked for again on
    // each lookup.
    g_specialRead = true;
    if (const char* table = std::getenv("VY7_SPECIAL_CALLSIGNS"))
        vehupdateSetSpecialCallsigns(table);
}

// Both strings must end together, so "abc" does not match "abcd". The casts matter: tolower is
// undefined for a negative char, which a byte above 127 can be.
bool equalNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

} // namespace

namespace {

constexpr float kFarSound = 1609.0f; // m: a mile, beyond which no shot is heard
constexpr uint32_t kShownFireFlags = 8208;

// The ghost ammo, where a weapon has one, decides in place of its first real ammo. A null weapon
// or one without ammo is not a store.
bool carriedStore(const weaponType* w)
{
    const weapAmmoType* a = w ? (w->ghostAmmo ? w->ghostAmmo : w->ammo[0]) : nullptr;
    return a && (a->kind == weapAT_BOMB || a->kind == weapAT_TORPEDO || a->kind == weapAT_ROCKET);
}

// Loadout number n (1-8, 0 none) stands at n - 1, as the own mounts' "confignum" reads it: the
// shown fire takes the weapon the firer's group holds.
const VehicleLoadout* currentLoadout(const Vehicle* v)
{
    if (!v || !v->type)
        return nullptr;
    // Numbers 0 and 1 both read the first loadout and 3 reads loadouts[2]; a number past the end
    // is held to the last one, so the index stays inside the table whatever the update carried.
    const int n = std::clamp<int>(v->m_optionalLoadout, 1, VEH_LOADOUTS);
    return &v->type->loadouts[n - 1];
}

// The minimum distance handed to the sound slot: 25 for a soldier's weapon, 50 for a vehicle's.
float nearSound(int category) { return category == VEH_TYPE_PERSON ? 25.0f : 50.0f; }

// The muzzle's place (world) and its firing matrix: rows right, forward (the barrel) and up in the
// world frame, from the node's render matrix.
void muzzleFrame(const float render[16], double at[3], float m[16])
{
    // Render positions are relative to a moving world origin, so the origin is added to get the
    // world place.
    obtreeMatrixPosition(at, render);
    Vec3d origin;
    worldGetOrigin(&origin);
    at[0] += origin.x, at[1] += origin.y, at[2] += origin.z;
    for (int a = 0; a < 3; ++a) {
        double r[3] = {render[4 * a], render[4 * a + 1], -double(render[4 * a + 2])};
        const double l = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        // The render frame's flipped z makes the third axis point down: turned back up.
        const double k = (l > 1e-9 ? 1.0 / l : 0.0) * (a == 2 ? -1.0 : 1.0);
        for (int i = 0; i < 3; ++i)
            m[4 * a + i] = float(r[i] * k);
        m[4 * a + 3] = 0;
    }
    // The matrix carries no translation, because the muzzle's place goes out separately in at.
    m[12] = m[13] = m[14] = 0;
    m[15] = 1;
}

// A store leaves its rack once: the slot is marked and the store model hidden.
void dropStore(Vehicle* v, int g, int s)
{
    if (v->slotFlags[g][s])
        return;
    // Marked even when there is no model node to hide, so the store counts as gone either way.
    v->slotFlags[g][s] = 1;
    if (v->objectData && v->objectData->connectionPoints[g][s])
        obtreeHide(v->objectData->connectionPoints[g][s]);
}

// A shot's sound at the muzzle, following the object, heard up to a mile; its slot, 0 when none
// started. A stamped sound starts at the frame's time.
int startShotSound(const char* name, int kind, const double at[3], OBJECT* object, float minDistance, bool stamped)
{
    // Having no slot is not an error: the shot is silent and the caller gets 0.
    const int id = sndSlotAlloc();
    if (id <= 0)
        return 0;
    // The slot is set up completely before sndSlotStart at the end, so the sound begins with its
    // place, object and distances known.
    sndSlotSetName(id, name);
    sndSlotSetKind(id, kind);
    sndSlotSetPriority(id, 5);
    sndSlotSetMode(id, SND_MODE_OBJECT);
    sndSlotSetPosition(id, at[0], at[1], at[2]);
    sndSlotAttachObject(id, object);
    sndSlotInitMinDistance(id, minDistance);
    sndSlotInitMaxDistance(id, kFarSound);
    if (stamped)
        sndSlotSetStartTime(id, int32_t(gmlpFrameTime));
    return sndSlotStart(id) ? id : 0;
}

// A fire sound at the muzzle, following the model; the kind says whether it loops.
int playFire(const char* name, Vehicle* v, const double at[3], int kind)
{
    return startShotSound(name, kind, at, v->objectData ? v->objectData->root : nullptr,
                          nearSound(v->type ? v->type->Type : 0), false);
}

// Group g stops using its loop sound; the last user stops it.
void releaseLoops(Vehicle* v, int g)
{
    for (int k = 0; k < 8; ++k) {
        if (!(v->fireLoopUsers[k] & (1u << g)))
            continue;
        v->fireLoopUsers[k] &= uint16_t(~(1u << g));
        // The slot can be 0 while groups are registered, when playFire found no free slot; then
        // there is nothing to stop.
        if (v->fireLoopUsers[k] == 0 && v->fireLoopSlots[k] > 0) {
            sndSlotStop(v->fireLoopSlots[k]);
            v->fireLoopSlots[k] = 0;
        }
    }
}

} // namespace

// Replaces the whole list with the "name:badge" items of a comma-separated table; null or empty
// text just clears it. From "Falcon:30,Ace:5" only Falcon is kept, since 5 is outside the badge
// range.
void vehupdateSetSpecialCallsigns(const char* table)
{
    g_specialRead = true;
    g_special.clear();
    std::string text = table ? table : "";
    size_t at = 0;
    // With <= an empty text or a trailing comma gives one more, empty item, which has no colon and
    // is dropped. After the last item, at is size + 1 and the loop ends.
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(at, end - at);
        const size_t colon = item.find(':');
        // A colon in first place would mean an empty name, so such an item is skipped.
        if (colon != std::string::npos && colon > 0) {
            char* stop = nullptr;
            const long badge = std::strtol(item.c_str() + colon + 1, &stop, 10);
            // Only the badges set aside for such callsigns.
            if (stop && *stop == 0 && badge >= 27 && badge <= 43)
                g_special.push_back({item.substr(0, colon), int(badge)});
        }
        at = end + 1;
    }
}

// Gives the badge of the first listed name that matches, or -1 for null and unlisted callsigns.
// The first call also loads the table from the environment if none was set.
int vehupdateSpecialBadge(const char* callsign)
{
    readSpecialFromSetting();
    if (!callsign)
        return -1;
    for (const SpecialCallsign& s : g_special)
        if (equalNoCase(s.name, callsign))
            return s.badge;
    return -1;
}

// Passes the sender's stamp together with the local arrival time to the smoothing.
// vehupdateProcessStateUpdate calls it after vehupdateApplyState, so motion.received already holds
// the new state.
void vehSyncRemoteClock(Vehicle* v, uint32_t stamp, uint32_t time)
{
    if (v)
        vehApplyStateUpdate(v, stamp, int32_t(time));
}

// Moves the shown state on to the given frame time; vehupdateRemoteFrame calls it before anything
// that reads the shown place or angles.
void vehPredictRemoteState(Vehicle* v, uint32_t time)
{
    if (v)
        vehAdvanceSmoothing(v, int32_t(time));
}

// Returns 0 with the new record in out, or 1 with out set to null. The record pointer decides
// success; the creation result is only looked at for the value 1, which marks the instance as
// still pending.
int vehupdateCreateVehicle(Vehicle** out, int typeIndex, int32_t ident, int32_t vehicleId, uint64_t key, int loadout)
{
    if (!out)
        return 1;
    *out = nullptr;
    Vehicle* v = nullptr;
    const int made = vehCreateNewVehicle(&v, vehicleId, typeIndex, PackedName(key), loadout);
    if (!v)
        return 1;
    v->ident = ident;
    v->vehicleId = vehicleId;
    if (made == 1)
        v->instancePending = 1;
    // The smoothing record of an earlier holder of this record starts again.
    vehSmoothingReset(v);
    *out = v;
    return 0;
}

// Makes the record for a vehicle first seen in a full update and fills in who it is: country,
// names, badge, unit and loadout. Place and motion are not touched here; the caller applies them
// afterwards. Null means an unknown type or no free record, and the caller then drops the update.
Vehicle* vehupdateProcessPositionUpdateMsg(const VehicleStateUpdate& u)
{
    int typeIndex = -1;
    if (!vehTypeGetBySpec(keyOf(u.vehicleType), &typeIndex) || typeIndex < 0) {
        dbgMessage(DBG_VEHICLE, 1, "Weapon not found host veh index %d", int(u.vehicleIndex));
        return nullptr;
    }
    // The loadout byte counts only when bit 0x100 says it is in use; otherwise 0 is stored, which
    // currentLoadout reads as the first loadout.
    const bool usingLoadout = (u.identityFlags & 0x100) != 0;
    const int loadout = usingLoadout ? u.byteD : 0;
    Vehicle* v = nullptr;
    if (vehupdateCreateVehicle(&v, typeIndex, 0, int32_t(u.vehicleIndex), u.playerName, loadout) != 0) {
        dbgMessage(DBG_VEHICLE, 1, "Out of free vehicle slots for new vehicle");
        return nullptr;
    }
    v->stateFlags |= VEH_STATE_FROM_HOST;
    // Set at creation so that the caller's gap between updates comes out as 0 for a new vehicle.
    v->lastUpdateTime = gmlpFrameTime;
    v->country = u.country;
    v->side = vehSideOfCountry(u.country);
    char name[PNAME_TEXT_SIZE] = {};
    pnameDecode(name, u.playerName);
    std::snprintf(v->handle, sizeof v->handle, "%s", name);
    if (u.squadName) {
        char unit[PNAME_TEXT_SIZE] = {};
        pnameDecode(unit, u.squadName);
        // A name that decodes to nothing leaves the unit name as it was.
        if (unit[0])
            std::snprintf(v->unitName, sizeof v->unitName, "%s", unit);
    }
    v->callsignKey = u.playerName;
    v->badge = int16_t(u.valueF);
    v->extraByte = (u.identityFlags & 0x08) ? u.byteE : 0;
    v->extraWord = int16_t(u.unitId);
    v->unitId = u.unitId; // the unit marking's brigade
    v->m_optionalLoadout = uint8_t(loadout);
    dbgMessage(DBG_VEHICLE, 3, "[vehupdate:vehupdateProcessPositionUpdateMsg] usingLoadout \xe2\x9f\xb6 %s loadout# \xe2\x9f\xb6 %d",
               usingLoadout ? "true" : "false", loadout);
    // The badge is settled in three steps, the later one winning: the update's own value, then 24
    // for a handle that starts with a capital letter, then the badge listed for that callsign.
    if (std::isupper(static_cast<unsigned char>(v->handle[0])))
        v->badge = 24;
    const int special = vehupdateSpecialBadge(v->handle);
    if (special >= 0)
        v->badge = int16_t(special);
    return v;
}

// Translates the update's identity bits into the record's own flags. Bits are only added here, so
// a later update with a bit clear does not take the mark away. For example 0x41 sets 0x40 in
// displayFlags and 0x04 in markFlags.
void vehupdateApplyVehicleFlags(Vehicle* v, uint16_t flags)
{
    if (!v)
        return;
    if (flags & 0x01)
        v->displayFlags |= 0x40;
    if (flags & 0x02)
        v->displayFlags |= 0x80;
    // The two tables pair up by index. Bit 0x10 of markFlags is absent from the second because the
    // leader mark below uses it as its own memory.
    static constexpr uint16_t from[] = {0x04, 0x10, 0x40, 0x20, 0x80};
    static constexpr uint8_t to[] = {0x01, 0x02, 0x04, 0x08, 0x20};
    for (int i = 0; i < 5; ++i)
        if (flags & from[i])
            v->markFlags |= to[i];
    // The leader of the player's mission is marked, and followed by a waypoint unless switched off.
    GameClient* client = GameClient::existing();
    // The 0x10 mark keeps repeated full updates from adding a second waypoint. A callsign key of 0
    // is refused so that it cannot equal an unset poster.
    if ((v->markFlags & 0x04) && !(v->markFlags & 0x10) && client && v->callsignKey &&
        v->callsignKey == client->GetCurrentMission().summary.poster) {
        // Marked before the preference is read, so a vehicle met while waypoints are off gets none
        // later either.
        v->markFlags |= 0x10;
        if (prefGetBool("app.missionwaypoints", true))
            PersHUDManager::Instance()->AddObject(std::make_unique<HUDLeaderWaypoint>(v));
    }
    wmSetBlink(v, 0);
}

// Copies only the parts whose flag is set, so a field missing from a partial update keeps its
// earlier value. Who may write what on the own vehicle is decided by role in applyBits and by
// control mode for the motion.
int vehupdateApplyState(Vehicle* v, const VehicleStateUpdate& u)
{
    if (!v)
        return 0;
    const bool soldier = v->type && v->type->Type == VEH_TYPE_PERSON;
    if (u.flags & VS_VALUE_B)
        applyBits(v, u.valueB, 0, 16);
    if (u.flags & VS_VALUE_C)
        applyBits(v, u.valueC, 16, 16);
    // Word B covers entries 0-15, C 16-31 and A 32-63. A soldier's A is left out because his
    // reports carry an event there, not state bits.
    if ((u.flags & VS_VALUE_A) && !soldier)
        applyBits(v, u.valueA, 32, 32);
    // On the own vehicle only control modes above 1 take the motion from the host; a driver or
    // lone player keeps his own simulation's.
    if ((u.flags & VS_POSITION) && (!v->modelData || v->modelData->controlMode > 1)) {
        VehicleDynamicsState& r = v->motion.received;
        for (int i = 0; i < 3; ++i) {
            // The divisors undo the scales used in vehupdateBuildHitReport and must change
            // together with them. A velocity of 12.5 travels as 625 and is 12.5 again after / 50.
            r.acceleration[i] = vehupdateGetI16(u.aux[0] + 2 * i) / 100.0;
            r.velocity[i] = vehupdateGetI16(u.aux[1] + 2 * i) / 50.0;
            r.angularVelocity[i] = vehupdateGetI16(u.aux[2] + 2 * i) / 1000.0;
            r.angles[i] = vehupdateGetI16(u.aux[3] + 2 * i) / 10000.0;
            r.position[i] = u.position[i] / 100.0;
        }
        // Heights travel 2000 m too high: 150 m arrives as 215000, which is 2150 after the scaling
        // and 150 here.
        r.position[2] -= 2000.0;
    }
    if (u.flags & VS_STATE_BYTES) {
        VehicleMotion& m = v->motion;
        // The last target becomes the new start before it is overwritten; vehupdateCarrierStep
        // blends between the two.
        std::memcpy(m.prevCarrierOffset, m.nextCarrierOffset, sizeof m.prevCarrierOffset);
        m.prevCarrierHeading = m.nextCarrierHeading;
        m.prevPlaceTime = m.nextPlaceTime;
        for (int i = 0; i < 3; ++i)
            m.nextCarrierOffset[i] = vehupdateGetI16(u.stateBytes + 2 * i) / 100.0;
        m.nextPlaceTime = float(gmlpFrameTime);
        // The byte counts 255 to a full turn and is read with its sign reversed: 51 is 72 degrees
        // and becomes -1.2566 rad.
        m.nextCarrierHeading = wrapPi(-(u.stateBytes[6] * 360.0 / 255.0) * M_PI / 180.0);
    }
    if (soldier) {
        // The trooper key arrives in two halves, B low and C high. Each half is replaced alone, so
        // an update with just one of them keeps the other.
        if (u.flags & VS_VALUE_B)
            v->trooperKey = (v->trooperKey & 0xFFFF0000u) | u.valueB;
        if (u.flags & VS_VALUE_C)
            v->trooperKey = (v->trooperKey & 0x0000FFFFu) | uint32_t(u.valueC) << 16;
    }
    // A fallen soldier's body is the animation's, not the prediction's.
    const tslAnimTrooper* t = soldier ? vehGetTrooperAnim(v) : nullptr;
    // Worked out anew on each applied update, so it also falls back to 0. While it is 1,
    // vehupdateRemoteFrame leaves out the prediction.
    v->weaponAnimFlag = t && (t->flags & TSLANIM_DEAD) ? 1 : 0;
    return 0;
}

// Finds or creates the record, drops a repeated stamp, then applies link, state, clock, firing and
// turrets in that order. The order matters: later steps read what earlier ones stored. Each path
// returns 0, also for an update that was dropped.
int vehupdateProcessStateUpdate(const VehicleStateUpdate& u)
{
    const uint32_t now = gmlpFrameTime;
    Vehicle* v = vehFindById(int32_t(u.vehicleIndex));
    if (v)
        v->friendlyFireAllowed = u.listByte & 1;
    // Only an update with identity can create a vehicle; a partial one for an unknown index is
    // logged and dropped.
    const bool full = (u.flags & VS_IDENTITY) != 0;
    bool created = false;
    if (full) {
        // A full update for the own vehicle (a crew member's view of it) applies to its record.
        if (!v) {
            // Checked before any record is taken, so a bad country uses up no slot. A vehicle
            // already known does not pass through this test.
            if (u.country > 8) {
                char name[PNAME_TEXT_SIZE] = {};
                pnameDecode(name, u.playerName);
                dbgMessage(DBG_VEHICLE, 1, "Invalid countries specified for vehicle %s, host index %d", name,
                           int(u.vehicleIndex));
                return 0;
            }
            v = vehupdateProcessPositionUpdateMsg(u);
            created = v != nullptr;
            if (!v) {
                dbgMessage(DBG_VEHICLE, 1, "Received an update for vehicle not being tracked, index = %d",
                           int(u.vehicleIndex));
                return 0;
            }
            v->friendlyFireAllowed = u.listByte & 1;
        } else if (!v->modelData) {
            v->stale = 0;
        }
        vehupdateApplyVehicleFlags(v, u.identityFlags);
    } else if (!v) {
        dbgMessage(DBG_VEHICLE, 1, "Received an update for vehicle not being tracked, index = %d", int(u.vehicleIndex));
        return 0;
    }
    // The signed difference stays right when the unsigned millisecond clock wraps round.
    const int32_t gap = int32_t(now - v->lastUpdateTime);
    if (gap >= 5000)
        dbgMessage(DBG_VEHICLE, 2, "Vehicle index %d %s, delta time between updates = %d", int(u.vehicleIndex), v->handle,
                   gap);
    // Refreshed before the repeat test, so even a repeated update counts as a sign of life and
    // puts off the stale state.
    v->lastUpdateTime = now;
    // stampSeen is needed because the first stamp could happen to equal the value the record
    // starts with. Without it that first update would be taken for a repeat.
    if (v->stampSeen && u.stamp == v->lastUpdateStamp)
        return 0;
    v->stampSeen = 1;
    v->lastUpdateStamp = u.stamp;
    v->stale = 0;
    if (!v->modelData)
        v->status |= VEH_STATUS_HOST_DRIVEN;
    // A full update sets the link even without its flag, so an id of 0 there takes the vehicle off
    // its carrier.
    if (full || (u.flags & VS_LINK)) {
        v->carrierPosition = u.linkValue;
        // Both blend ends are zeroed so the vehicle does not slide over from its offset on an
        // earlier carrier. This has to come before vehupdateApplyState, which moves the next
        // offset to the previous one when state bytes are present.
        if (u.linkId) {
            VehicleMotion& m = v->motion;
            m.prevPlaceTime = m.nextPlaceTime = float(now);
            std::memset(m.prevCarrierOffset, 0, sizeof m.prevCarrierOffset);
            std::memset(m.nextCarrierOffset, 0, sizeof m.nextCarrierOffset);
            m.prevCarrierHeading = m.nextCarrierHeading = 0;
        }
        v->carrierId = int32_t(u.linkId);
    }
    vehupdateApplyState(v, u);
    if (created)
        dbgMessage(DBG_VEHICLE, 2, "Vehicle index %d %s of type %s joins, carrier %d", int(u.vehicleIndex), v->handle,
                   v->type ? v->type->Id : "?", int(v->carrierId));
    if (u.flags & VS_POSITION) {
        // Done after the state was applied, since the smoothing works from it. syncTime is also
        // where vehupdateCarrierStep starts its 100 ms blend.
        vehSyncRemoteClock(v, u.stamp, now);
        v->syncTime = now;
    }
    if ((u.flags & (VS_FIRE1 | VS_FIRE2)) && !v->modelData) {
        // One bit per weapon group: the first byte holds groups 0-7, the second 8-15.
        const uint32_t mask = uint32_t(u.firing[0]) | uint32_t(u.firing[1]) << 8;
        const VehicleLoadout* l = currentLoadout(v);
        for (int g = 0; g < 16; ++g) {
            v->groupFlags[g] = (mask >> g) & 1u;
            // A vehicle coming into sight with a group firing has already dropped its stores.
            if (full && v->groupFlags[g] && l && g < VEH_MOUNTS)
                for (int s = 0; s < 4; ++s)
                    if (carriedStore(l->mountWeapons[g][s]))
                        dropStore(v, g, s);
        }
        v->fireState = mask;
        // Collected with OR until vehupdateRemoteFiring reads it, so a trigger pressed and let go
        // between two frames still shows its shot.
        v->firedSinceStep |= uint16_t(mask);
    }
    if (u.flags & VS_TURRETS) {
        if (v->type && v->type->Type == VEH_TYPE_PERSON) {
            // A soldier's three pairs are his aim: the body follows their first values.
            if (!v->modelData)
                for (int k = 0; k < 3; ++k) {
                    // Only pairs named in the mask are read; the others keep their last aim.
                    if (!(u.turretMask & (1u << k)))
                        continue;
                    v->controlValues[2 * k] = controlFromWire(readU16(u.turrets[k]));
                    v->controlValues[2 * k + 1] = controlFromWire(readU16(u.turrets[k] + 2));
                    v->aimValues[k] = v->controlValues[2 * k];
                }
        } else {
            for (int k = 0; k < 8; ++k)
                if (u.turretMask & (1u << k))
                    takeControlPair(v, k, readU16(u.turrets[k]), readU16(u.turrets[k] + 2));
        }
    }
    // Where the controls stood when the host last reported a shot, and the time before.
    const uint32_t firing = uint32_t(u.firing[0]) | uint32_t(u.firing[1]) << 8;
    if ((u.flags & (VS_FIRE1 | VS_FIRE2)) && firing) {
        // The older pose is saved before it is overwritten. The block stands after the turrets so
        // that the stored pose includes the controls that came with this same shot.
        std::memcpy(v->previousFiringControls, v->firingControls, sizeof v->firingControls);
        for (int k = 0; k < 8; ++k) {
            v->firingControls[0][k] = v->controlValues[2 * k];
            v->firingControls[1][k] = v->controlValues[2 * k + 1];
        }
    }
    v->friendlyFireAllowed = u.listByte & 1;
    return 0;
}

// The host takes a vehicle out of sight; an index that is not known here is only logged.
void vehupdateRemoveVehicle(uint32_t index)
{
    dbgMessage(DBG_VEHICLE, 2, "v:%u removal indicated", index);
    if (Vehicle* v = vehFindById(int32_t(index)))
        vehReleaseVehicle(v);
}

// Blends the rider's offset and heading on its carrier and places it there. Without a carrier id
// nothing happens.
void vehupdateCarrierStep(Vehicle* v)
{
    if (!v || !v->carrierId)
        return;
    VehicleMotion& m = v->motion;
    // A blend takes 100 ms: at 40 ms t is 0.4, and an offset going from 10 to 12 stands at 10.8.
    // The clamp holds the last offset when the next update is late.
    double t = double(int32_t(gmlpFrameTime - v->syncTime)) / 100.0;
    t = std::clamp(t, 0.0, 1.0);
    for (int i = 0; i < 3; ++i)
        v->carrierOffset[i] = m.prevCarrierOffset[i] + (m.nextCarrierOffset[i] - m.prevCarrierOffset[i]) * t;
    // The difference is wrapped before it is scaled, so the turn takes the short way: from 3.0 to
    // -3.0 is +0.283 rad, not -6. The sum is wrapped again because it may pass pi.
    v->carrierHeading = wrapPi(m.prevCarrierHeading + wrapPi(m.nextCarrierHeading - m.prevCarrierHeading) * t);
    const Vehicle* carrier = vehFindById(v->carrierId);
    // The offset stays up to date even while the carrier is unknown here, but the shown place is
    // left as it is. A vehicle named as its own carrier is refused too.
    if (!carrier || carrier == v)
        return;
    // Until the carriers' own placement: the carrier's position plus the offset turned by its heading.
    const double* at = vehPosition(carrier);
    const double yaw = vehVehicle::GetYaw(carrier) * M_PI / 180.0;
    const double c = std::cos(yaw), s = std::sin(yaw);
    double* p = v->motion.display.position;
    // An offset is turned from the carrier's axes into the world's: with a yaw of 90 degrees, (10,
    // 0) becomes (0, 10). Only the yaw is used, not pitch or roll.
    p[0] = at[0] + c * v->carrierOffset[0] - s * v->carrierOffset[1];
    p[1] = at[1] + s * v->carrierOffset[0] + c * v->carrierOffset[1];
    p[2] = at[2] + v->carrierOffset[2];
    // The place just computed remains wherever vehupdatePlaceRider does not set a better one.
    vehupdatePlaceRider(v);
}

// Gives a remote rider its final place: on the carrier, in a seat, or out of sight. The player's
// own vehicle is left alone.
void vehupdatePlaceRider(Vehicle* v)
{
    if (!v || !v->carrierId || v->modelData)
        return;
    // Both heights are set, as the model is drawn from the shown state and other code may read the
    // record's position.
    auto hide = [v] { v->position[2] = v->motion.display.position[2] = -3000; };
    const bool soldier = v->type && v->type->Type == VEH_TYPE_PERSON;
    // Position 255 is the one reported with a free offset, so a failed placement is accepted
    // there: the place from vehupdateCarrierStep still holds. In a numbered seat the same failure
    // hides the soldier.
    if (!soldier || v->carrierPosition == 255) {
        vehPlaceOnCarrier(v);
        return;
    }
    // The seat the player's own soldier sits in shows him, not a second body.
    const Vehicle* own = playerGetVehicle();
    if (own && own != v && own->type && own->type->Type == VEH_TYPE_PERSON && own->carrierId == v->carrierId &&
        own->carrierPosition == v->carrierPosition) {
        hide();
        return;
    }
    if (vehPlaceOnCarrier(v) < 0)
        hide();
}

namespace {

// Geometry a remote soldier's ground probe does not stand on (vehicles and troops, walk areas),
// and what his body is not pushed out of (blocking and trigger volumes).
constexpr uint32_t kNoGround = PHYS_CAT_TROOP | PHYS_CAT_GROUNDVEHICLE | PHYS_CAT_AIRVEHICLE | PHYS_CAT_SEAVEHICLE |
                               PHYS_CAT_WALK;
constexpr uint32_t kNoPush = PHYS_CAT_BLOCK | PHYS_CAT_VOLUME;

// Any pose other than crouch and prone uses the collider of mode 0.
int postureMode(int pose) { return pose == TPS_POSETYPE_CROUCH ? 1 : pose == TPS_POSETYPE_PRONE ? 2 : 0; }

} // namespace

// Puts a posture collider at the soldier's shown place, gathers its contacts, then lifts or lowers
// him to the highest ground found and moves him out of walls. Only the shown position changes; the
// received motion is untouched.
void vehupdatePlaceSoldier(Vehicle* v, int mode)
{
    if (!v)
        return;
    fpFPSRegisterColliders();
    // Without a collider for this posture the soldier stays where the prediction put him.
    FPSCollider* query = fpFPSPostureCollider(mode);
    if (!query)
        return;
    double* p = v->motion.display.position;
    // A position that is not finite must not reach the physics engine.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
        return;
    // Others' yaw runs the other way round to the own soldier's heading.
    const double yaw = std::isfinite(v->motion.display.angles[2]) ? -v->motion.display.angles[2] : 0.0;
    float m[16];
    fpFPSOwnOrientation(yaw, m);
    query->place(p, m);
    if (!query->run(true))
        return;
    const double* vel = v->motion.display.velocity;
    const double speed2 = std::isfinite(vel[0]) && std::isfinite(vel[1]) ? vel[0] * vel[0] + vel[1] * vel[1] : 0.0;
    // Below a speed of about 0.03 he counts as standing still, and someone standing still is not
    // pushed.
    const bool moving = speed2 >= 0.001;
    const double dir[2] = {moving ? vel[0] / std::sqrt(speed2) : 0.0, moving ? vel[1] / std::sqrt(speed2) : 0.0};
    bool grounded = false;
    // Ground more than half a metre below his feet is not taken. At height 10, a floor at 9.4 is
    // ignored, and of two at 9.7 and 10.2 the higher one wins.
    double ground = p[2] - 0.5;
    double push[2] = {0, 0};
    for (const colliderContact& c : query->contacts(true)) {
        const FPSCollider::Shape* shape = query->shapeOf(c.geom1);
        // His own body is no obstacle.
        if (!shape || !c.geom2 || (v->physicsGeom && dGeomGetSpace(c.geom2) == v->physicsGeom))
            continue;
        const uint32_t cat = uint32_t(dGeomGetCategoryBits(c.geom2));
        const double* n = c.normal;
        if (shape->collide == FPS_COLLIDE_GROUND) {
            double world[3];
            physToWorldPosition(world, c.position);
            // The normal must not point down, so a ceiling is no ground.
            if (n[2] >= 0 && !(cat & kNoGround) && world[2] > ground) {
                ground = world[2];
                grounded = true;
            }
        } else if (shape->collide == FPS_COLLIDE_PUSH && moving && !(cat & kNoPush) &&
                   n[0] * dir[0] + n[1] * dir[1] <= 0.1 && n[2] < 0.6 && n[2] >= 0) {
            const double h = std::hypot(n[0], n[1]);
            // A normal without a horizontal part gives no direction to push in; written this way
            // round, the test catches NaN as well.
            if (!(h > 0))
                continue;
            for (int k = 0; k < 2; ++k) {
                // A ray's depth is its length to the hit, not how far it is in.
                const double d = shape->ray ? 0.0 : n[k] / h * c.depth;
                // The largest push on each axis is kept, not the sum, so two contacts with one
                // wall, 0.10 and 0.08 deep, move him 0.10.
                if (std::fabs(d) > std::fabs(push[k]))
                    push[k] = d;
            }
        }
    }
    if (grounded)
        p[2] = ground;
    p[0] += push[0];
    p[1] += push[1];
}

// Copies the shown place into the record and onto the drawn model. The record is updated even when
// there is no model yet; root, colliders and bounds follow only when there is one.
void vehupdatePlaceModel(Vehicle* v)
{
    // A clone keeps the place its copy gave it.
    if (!v || (v->status & VEH_STATUS_CLONE))
        return;
    const VehicleDynamicsState& shown = v->motion.display;
    std::memcpy(v->position, shown.position, sizeof v->position);
    VehicleObjectData* o = v->objectData;
    if (!o || !o->root)
        return;
    // The shadow node sits in the model's tree and follows its root.
    objSetWorldPosition(o->root, shown.position, shown.angles);
    vehPlaceHitMapColliders(v);
    vehComputeModelBounds(o, o->root->child, 1);
}

// Ties each weapon slot of the current loadout to its weapon and to the muzzle and flash nodes of
// the model. Runs again whenever vehupdateRemoteFiring finds another model root, since the node
// pointers belong to one model.
void vehupdateBindWeapons(Vehicle* v)
{
    const VehicleLoadout* l = currentLoadout(v);
    if (!l)
        return;
    VehicleObjectData* d = v->objectData;
    OBJECT* root = d ? d->root : nullptr;
    const bool soldier = v->type->Type == VEH_TYPE_PERSON;
    for (int g = 0; g < VEH_MOUNTS && g < 16; ++g) {
        OBJECT* mount = nullptr;
        if (root && l->mountObject[g][0])
            obtreeFindByName(&mount, root, l->mountObject[g]);
        for (int s = 0; s < 4; ++s) {
            weaponType* w = l->mountWeapons[g][s];
            // Cleared first, so a slot without a weapon or mount cannot keep a node of the earlier
            // model.
            if (d) {
                d->connectionPoints[g][s] = nullptr;
                d->muzzles[g][s] = nullptr;
            }
            // A soldier without the mount still carries the first weapon of the group.
            if (!w || (!mount && !(soldier && s == 0)))
                continue;
            // Slots lie in one row, four to a group: group 2, slot 1 is index 9.
            VehicleWeaponSlot& slot = v->weaponSlots[g * 4 + s];
            weapStoreHandle(&slot.weapon, w);
            // 65535 in the signed count is -1: remote crews never run dry.
            for (int16_t& r : slot.rounds)
                r = int16_t(uint16_t(65535));
            if (!mount)
                continue;
            OBJECT* muzzle = nullptr;
            // Slot s takes the muzzle numbered s below the mount, and the flash is looked for
            // below that muzzle. Either may be missing and is then stored as null.
            obtreeFindDofByIds(&muzzle, mount, 132, s);
            OBJECT* flash = nullptr;
            if (muzzle)
                obtreeFindDofById(&flash, muzzle, 133);
            if (flash)
                obtreeHide(flash);
            // d is set here: a mount is only found below a root, and the root came from d.
            d->connectionPoints[g][s] = muzzle;
            d->muzzles[g][s] = flash;
        }
    }
    // Remembered last; vehupdateRemoteFiring compares it with the current root to know when to
    // bind again.
    v->weaponsBoundRoot = root;
}

// Chooses between a shot's own sound and its distant twin by depth, then starts it at the muzzle.
// Null or empty names and a null place are ignored.
void vehupdatePlayDistantSounds(const char* name, OBJECT* object, const double at[3], int category)
{
    if (!name || !name[0] || !at)
        return;
    std::string sound = name;
    float minDistance = nearSound(category);
    const size_t n = sound.size();
    // The name must be longer than its extension, in any case of letters: "shot.wav" looks for
    // "shot_distant.wav". Without a twin file the depth is not tested and the sound plays as
    // itself.
    if (n > 4 && strcasecmp(sound.c_str() + n - 4, ".wav") == 0) {
        const std::string distant = sound.substr(0, n - 4) + "_distant.wav";
        if (fsExists(distant.c_str())) {
            // How far in front of the eye the muzzle is decides which of the two is heard.
            Vec3f r;
            worldToRender(&r, Vec3d{at[0], at[1], at[2]});
            const CamViewPoint& c = camGetViewPoint();
            const Vec3f rel{r.x + c.eyeOffset.x, r.y + c.eyeOffset.y, r.z + c.eyeOffset.z};
            // This is the depth along the view direction, not the distance. A muzzle behind the
            // eye has a negative depth and is heard as the near sound.
            const float depth = rel.x * c.zAxis.x + rel.y * c.zAxis.y + rel.z * c.zAxis.z;
            if (depth > kFarSound)
                return;
            // The border is 402.25 m: a shot 100 m ahead is heard as itself, one at 1000 m as the
            // twin, and one at 2000 m has already returned above.
            if (depth > kFarSound / 4) {
                sound = distant;
                minDistance = 150.0f;
            }
        }
    }
    startShotSound(sound.c_str(), SND_KIND_ONCE_SECONDARY, at, object, minDistance, true);
}

// Shows the fire of the groups the host reported: fires the shown rounds, drops stores, and starts
// or ends the sounds. Called once a frame by vehupdateRemoteFrame, as the step is the time since
// the last call.
void vehupdateRemoteFiring(Vehicle* v)
{
    if (!v || !v->type)
        return;
    const uint32_t now = gmlpFrameTime;
    // The first call has no earlier time and uses a step of 0. Times are in ms, the step in
    // seconds.
    const double step = v->stampTime ? double(int32_t(now - v->stampTime)) / 1000.0 : 0.0;
    v->stampTime = now;
    // Taken and cleared before the model is tested, so shots reported while there is no model are
    // forgotten instead of all being fired when one appears.
    const uint32_t latched = v->firedSinceStep;
    v->firedSinceStep = 0;
    VehicleObjectData* d = v->objectData;
    if (!d || !d->root)
        return;
    if (v->weaponsBoundRoot != d->root)
        vehupdateBindWeapons(v);
    // Not null here, because the type was tested above and the loadout number is clamped.
    const VehicleLoadout* l = currentLoadout(v);
    const bool soldier = v->type->Type == VEH_TYPE_PERSON;
    // A remote vehicle shows all sixteen groups. On the own vehicle only the mounts marked
    // unmanned are shown this way.
    const uint32_t unmanned = v->modelData ? v->modelData->fm.mount.unmannedMounts : 0xFFFFu;
    for (int g = 0; g < 16; ++g) {
        const bool firing = v->groupFlags[g] || (latched & (1u << g));
        if (!firing || !(unmanned & (1u << g))) {
            releaseLoops(v, g);
            // Clearing the bit lets the next burst be logged again; within one burst the line
            // appears once.
            v->firingShown &= uint16_t(~(1u << g));
            continue;
        }
        // The mount's sound number counts from 1 to 8. Anything else gives an empty name, which
        // keeps the group silent but still firing.
        const int soundIndex = g < VEH_MOUNTS ? l->mountSound[g] : 0;
        const char* sound = soundIndex >= 1 && soundIndex <= 8 ? v->type->loadoutSounds[soundIndex - 1] : "";
        bool timed = false; // the group's first slot that fired gives its time
        for (int s = 0; s < 4; ++s) {
            OBJECT* muzzle = d->connectionPoints[g][s];
            VehicleWeaponSlot& slot = v->weaponSlots[g * 4 + s];
            if (!slot.weapon)
                continue;
            // A soldier without the group's mount fires from the weapon in his hands.
            float hands[16];
            const float* frame = muzzle ? muzzle->matrix : nullptr;
            if (!muzzle && soldier && s == 0 && tslAnimWeaponBoneRender(v, "firepoint", hands))
                frame = hands;
            if (!frame)
                continue;
            double at[3];
            float m[16];
            muzzleFrame(frame, at, m);
            double force[3] = {0, 0, 0}, next = 0;
            // weapFire has to stand first in this condition: with the test of timed before it, the
            // && would skip the call and the group's further slots would not fire.
            if (weapFire(force, &slot, at, v->velocity, m, step, double(now) / 1000.0, 0, 1, kShownFireFlags, d->root,
                         muzzle ? muzzle->offsetPoint : nullptr, &next, v) &&
                !timed) {
                v->mountFlightTime[g] = next;
                timed = true;
            }
            if (carriedStore(slot.weapon))
                dropStore(v, g, s);
            // A force other than zero is taken as the sign that a round left in this frame; log
            // line and sound depend on it.
            const bool moved = force[0] != 0 || force[1] != 0 || force[2] != 0;
            if (moved && !(v->firingShown & (1u << g))) {
                v->firingShown |= uint16_t(1u << g);
                dbgMessage(DBG_VEHICLE, 2, "Vehicle index %d %s fires group %d (%s)", v->vehicleId, v->handle, g,
                           slot.weapon->name);
            }
            if (!moved || !sound[0])
                continue;
            // A single shot gets a sound of its own each time, while other fire types share one
            // loop for as long as a group keeps it in use.
            if (slot.weapon->fireType == weapFT_SINGLESHOT) {
                if (v->modelData)
                    playFire(sound, v, at, SND_KIND_ONCE);
                else
                    vehupdatePlayDistantSounds(sound, d->root, at, v->type->Type);
            } else {
                const int k = soundIndex - 1;
                // The name is not empty, so soundIndex is 1-8 and k is 0-7. A start that found no
                // slot leaves 0 here, and the next round tries again.
                if (v->fireLoopSlots[k] <= 0)
                    v->fireLoopSlots[k] = playFire(sound, v, at, v->modelData ? SND_KIND_LOOP : SND_KIND_LOOP_SECONDARY);
                // Registers the group as a user, so that releaseLoops does not stop a sound
                // another group still needs.
                v->fireLoopUsers[k] |= uint16_t(1u << g);
            }
        }
    }
}

void vehupdateOrientationFromAngles(double out[9], const double angles[3])
{
    // Turned as the drawn model is (objSetWorldPosition): the rows are the vehicle's axes in the
    // world, the render frame's z flipped back.
    float m[16];
    objPlacementTurn(m, angles);
    const double s[3] = {1, 1, -1};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = s[r] * s[c] * m[r * 4 + c];
}

namespace {

// The drawn orientation from the shown angles, turned again only when the angles moved or
// something else wrote the orientation since.
static_assert(sizeof(VehSmoothing::orientation) == sizeof(Vehicle::orientation));

void orientationFromShownAngles(Vehicle* v)
{
    VehSmoothing& m = v->motion.smoothing;
    const double* angles = v->motion.display.angles;
    // The bits are compared, not the values, so 0.0 against -0.0 merely costs one extra turn. The
    // second comparison notices when other code has written the orientation.
    if (m.orientationKnown && std::memcmp(m.orientationAngles, angles, sizeof m.orientationAngles) == 0 &&
        std::memcmp(m.orientation, v->orientation, sizeof m.orientation) == 0)
        return;
    vehupdateOrientationFromAngles(v->orientation, angles);
    std::memcpy(m.orientationAngles, angles, sizeof m.orientationAngles);
    std::memcpy(m.orientation, v->orientation, sizeof m.orientation);
    m.orientationKnown = true;
}

} // namespace

// One frame of a copied vehicle: predict, orient, place, fire, ride, hide. Hiding comes last
// because the prediction and the carrier step both write the shown height it works on.
void vehupdateRemoteFrame(Vehicle* v)
{
    if (!v)
        return;
    const uint32_t now = gmlpFrameTime;
    // Clones and fallen soldiers are not predicted; their shown place comes from elsewhere.
    if (!(v->status & VEH_STATUS_CLONE) && !v->weaponAnimFlag)
        vehPredictRemoteState(v, now);
    // The hit map and the other readers of the orientation stand as the model is drawn.
    orientationFromShownAngles(v);
    if (v->type && v->type->Type == VEH_TYPE_PERSON && vehGetTrooperAnim(v))
        fpFPSRefreshTrooperWeapon(v);
    // A server-tracked vehicle (negative ident) is never updated by the host and never goes stale.
    if (rnmainOnline && !v->modelData && v->ident >= 0 && int32_t(now - v->lastUpdateTime) > 60000 && !v->stale) {
        v->stale = 1;
        dbgMessage(DBG_VEHICLE, 2, "Vehicle index %d %s stale: no update for %d ms", v->vehicleId, v->handle,
                   int32_t(now - v->lastUpdateTime));
    }
    // A soldier neither under a canopy nor falling stands on what is under him.
    if (v->type && v->type->Type == VEH_TYPE_PERSON && !v->modelData) {
        tslAnimTrooperBits key{};
        tslAnimSetTrooperBits(&key, v->trooperKey);
        if (!key.parachute && !key.falling)
            vehupdatePlaceSoldier(v, postureMode(key.pose));
    }
    // A lone player's own vehicle, mode 0, is left out here.
    if (!v->modelData || v->modelData->controlMode != 0)
        vehupdateRemoteFiring(v);
    if (v->carrierId)
        vehupdateCarrierStep(v);
    // Hidden 20 km below while stale; the prediction rewrites the shown state only when time moved.
    double& z = v->motion.display.position[2];
    const bool hide = rnmainOnline && v->stale;
    // Lowers the vehicle once, and again only if something rewrote the height since. From 150 it
    // goes to -19850 and stays there; if the prediction then writes 151, it goes to -19849.
    if (hide && !(v->hidden && z == v->hiddenHeight)) {
        z -= 20000.0;
        v->hidden = 1;
        v->hiddenHeight = z;
    } else if (!hide && v->hidden) {
        // Raised again only if the height is still the hidden one. Otherwise a real height has
        // been written already, and adding 20 km would throw the vehicle into the sky.
        if (z == v->hiddenHeight)
            z += 20000.0;
        v->hidden = 0;
    }
}

// ---- The own reports -------------------------------------------------------------------------

namespace {

// Number of the next report to go out; vehupdateReset starts it from 0 again.
uint32_t g_reportNumber = 0;

// The limit applies before the scale, so limit times scale must stay within 32767. The uses here
// all come to 30000: 300 by 100, 600 by 50, 30 by 1000. A value that is not finite is sent as 0.
int16_t scaled(double value, double limit, double scale)
{
    if (!std::isfinite(value))
        return 0;
    return int16_t(std::lround(std::clamp(value, -limit, limit) * scale));
}

// Maps -1 to 0, 0 to 32400 and 1 to 64800; a value that is not finite is sent as the centre.
uint16_t controlToWire(float v)
{
    const double x = std::isfinite(v) ? std::clamp(double(v), -1.0, 1.0) : 0.0;
    return uint16_t(std::lround((x + 1.0) / 2.0 * 64800.0));
}

// Centimetres on the wire. The bound lies just inside a 32-bit integer, so the conversion cannot
// overflow.
int32_t positionToWire(double metres)
{
    if (!std::isfinite(metres))
        return 0;
    return int32_t(std::lround(std::clamp(metres * 100.0, -2147483520.0, 2147483520.0)));
}

} // namespace

// Starts the report schedule and numbering afresh; the next vehupdateSendDamageReports call only
// sets the time unless it is forced.
void vehupdateReset()
{
    g_lastReport = 0;
    g_reportNumber = 0;
}

// Gathers the own vehicle's state into one report. It is more than a reader: it clears the fired
// groups and mount events it takes and remembers the controls sent, so it should run once per
// report. Out is written only when it returns true.
bool vehupdateBuildHitReport(Vehicle* v, VehicleModelData* d, VehicleState* out)
{
    if (!v || !d || !out)
        return false;
    VehicleState r;
    const int category = v->type ? v->type->Type : 0;
    const bool soldier = category == VEH_TYPE_PERSON;
    // An aircraft names its killer once it has ended; others at once.
    if (d->killerSent && !v->killerReported && !(category == VEH_TYPE_AIR && v->endedTime == 0) && d->controlMode < 2) {
        r.flags |= VS_TRAILER;
        r.trailer = uint32_t(d->killerSent);
        v->killerReported = 1;
    }
    r.vehicleIndex = uint32_t(v->vehicleId);
    r.stamp = gmlpFrameTime;
    // The firing flags go out even with no group firing, because the receiver needs the zero mask
    // to end a burst.
    r.flags |= VS_FIRE1 | VS_FIRE2 | VS_VALUE_B;
    const VehicleDynamicsState& s = d->worldState;
    // A gunner leaves the vehicle's motion out; the driver's client reports it.
    if (d->controlMode != 2) {
        r.flags |= VS_POSITION;
        for (int i = 0; i < 3; ++i) {
            vehupdatePutI16(r.aux[0] + 2 * i, scaled(s.acceleration[i], 300, 100));
            vehupdatePutI16(r.aux[1] + 2 * i, scaled(s.velocity[i], 600, 50));
            vehupdatePutI16(r.aux[2] + 2 * i, scaled(s.angularVelocity[i], 30, 1000));
            // Wrapped first so that it fits: pi gives 31416, while 4 rad unwrapped would give
            // 40000, too large for 16 bits.
            vehupdatePutI16(r.aux[3] + 2 * i, int16_t(std::lround(wrapPi(s.angles[i]) * 10000.0)));
        }
        r.position[0] = positionToWire(s.position[0]);
        r.position[1] = positionToWire(s.position[1]);
        // The receiver takes the 2000 m off again in vehupdateApplyState.
        r.position[2] = positionToWire(s.position[2] + 2000.0);
        std::memcpy(r.offset, r.position, sizeof r.offset);
    }
    const int states = v->type ? std::min(v->type->stateCount, VEH_MAX_STATES) : 0;
    for (int i = 0; i < states; ++i) {
        if (v->stateValue[i])
            vehupdatePutStateBit(r, i);
    }
    // Word B goes with each report; C joins when the type has more than 15 entries and A when it
    // has more than 31.
    if (states > 15)
        r.flags |= VS_VALUE_C;
    if (states > 31 && !soldier)
        r.flags |= VS_VALUE_A;
    // The groups the mounts fired since the last report; read once, or the others' copy would
    // go on firing after the trigger is let go.
    for (int g = 0; g < 16; ++g)
        if (d->groupFiring[g]) {
            // Group 10 sets bit 2 of the second byte.
            r.firing[g / 8] |= uint8_t(1u << (g % 8));
            d->groupFiring[g] = 0;
        }
    // The mounts' one-shot events: bit k for mount k + 1; a soldier's stay for his next report.
    int32_t* fired = d->fm.mount.mountFired;
    for (int k = 0; k < 16; ++k)
        if (fired[k]) {
            r.extraValue |= uint16_t(1u << k);
            if (!soldier)
                fired[k] = 0;
        }
    if (soldier) {
        // A soldier's shot shows as his weapon group's firing, like a mount's.
        const int g = fpFPSReportFiringGroup();
        if (g >= 0 && g < 16)
            r.firing[g / 8] |= uint8_t(1u << (g % 8));
        // Replaces the state bits gathered above: a soldier's words B and C are the two halves of
        // his trooper key.
        r.valueB = uint16_t(v->trooperKey);
        r.valueC = uint16_t(v->trooperKey >> 16);
        r.flags |= VS_VALUE_B | VS_VALUE_C;
        // Zero means no event. Word A is free for it because a soldier sends no state bits there.
        if (const int event = fpFPSTakePendingEvent()) {
            r.valueA = uint32_t(event);
            r.flags |= VS_VALUE_A;
        }
    }
    // The count still holds the earlier calls, so controls first go in on the fourth call, the
    // first whose report is sent. Any sooner, and pairs would be remembered as reported without
    // having gone out.
    if (d->reportCallCount >= 3) {
        // Sends a pair only when it differs from the last one reported. The mask tells a pair
        // never reported from one reported as 0. The first index is for this memory, the second
        // for the place in the report.
        const auto send = [&](int known, int slot, uint16_t first, uint16_t second) {
            if ((v->reportedControlMask & (1u << known)) && v->reportedControls[known][0] == first &&
                v->reportedControls[known][1] == second)
                return;
            v->reportedControls[known][0] = first;
            v->reportedControls[known][1] = second;
            v->reportedControlMask |= uint16_t(1u << known);
            r.turretMask |= uint16_t(1u << slot);
            r.turrets[slot][0] = uint8_t(first);
            r.turrets[slot][1] = uint8_t(first >> 8);
            r.turrets[slot][2] = uint8_t(second);
            r.turrets[slot][3] = uint8_t(second >> 8);
        };
        if (soldier) {
            // A soldier sends his aim: the body's angles first, the own-control record's second.
            for (int k = 0; k < 3; ++k)
                send(k, k, controlToWire(v->aimValues[k]),
                     controlToWire(v->ownControl ? v->ownControl->aimValues[k] : 0.0f));
        } else if (v->type) {
            // The model's channels of each control entry this client works, by the entry's kind,
            // in the pair slot of its surface.
            const float(*ch)[16] = d->fm.controlChannels;
            for (int e = 0; e < VEH_POSITIONS; ++e) {
                const VehicleControlEntry& c = v->type->controls[e];
                // Mode 0 works all entries; other modes only those of their own crew position.
                // Surfaces outside 1-8 have no pair slot.
                if (c.surface < 1 || c.surface > 8 || (d->controlMode != 0 && uint32_t(c.crewPosition) != d->controlMode))
                    continue;
                uint16_t first = 0, second = 0;
                if (c.kind == VEH_CONTROL_ONE_SIDED) {
                    const double x = std::isfinite(ch[2][e]) ? std::clamp(double(ch[2][e]), -1.0, 1.0) : 0.0;
                    // Negative values are moved up by one to fit the 0 to 1 range: -0.25 becomes
                    // 0.75 and is sent as 48600, while 0.5 is sent as 32400.
                    first = uint16_t(std::lround((x < 0 ? x + 1 : x) * 64800.0));
                    second = controlToWire(ch[3][e]);
                } else if (c.kind == VEH_CONTROL_SURFACE) {
                    first = controlToWire(ch[4][e]);
                    second = controlToWire(ch[3][e]);
                } else if (c.kind == VEH_CONTROL_TURRET) {
                    first = controlToWire(ch[0][e]);
                    second = controlToWire(ch[1][e]);
                }
                // The surface picks the slot, since takeControlPair on the other side looks for
                // surface k + 1.
                send(e, c.surface - 1, first, second);
            }
        }
    }
    if (v->carrierId) {
        r.flags |= VS_LINK;
        r.linkId = uint32_t(v->carrierId);
        r.linkValue = uint16_t(v->carrierPosition);
        // Only position 255 sends an offset and heading; for a numbered seat the number itself is
        // enough.
        if (v->carrierPosition == 255) {
            r.flags |= VS_STATE_BYTES;
            for (int i = 0; i < 3; ++i)
                vehupdatePutI16(r.stateBytes + 2 * i, scaled(v->carrierOffset[i], 300, 100));
            // A heading below 0 or past a turn is wrapped before it goes into the unsigned byte.
            double degrees = std::isfinite(v->carrierHeading) ? std::fmod(v->carrierHeading * 180.0 / M_PI, 360.0) : 0;
            if (degrees < 0)
                degrees += 360.0;
            // Here 255 stands for a full turn: 72 degrees is sent as 51.
            r.stateBytes[6] = uint8_t(std::min(255L, std::lround(degrees * 255.0 / 360.0)));
        }
    } else if (v->reportedCarrierId != 0) {
        r.flags |= VS_LINK;
        r.linkValue = uint16_t(v->carrierPosition);
    }
    v->reportedCarrierId = v->carrierId;
    if (r.turretMask)
        r.flags |= VS_TURRETS;
    if (vehExitViewShown()) {
        r.flags |= VS_EXIT_SHOWN;
        r.extraFlag = 1;
    }
    ++d->reportCallCount;
    // The first three calls return false, and the fourth is the first to give a report.
    if (d->reportCallCount <= 3)
        return false;
    // Counted only at this point, so calls that returned false use up no number.
    r.ownValues[0] = g_reportNumber++;
    *out = r;
    return true;
}

// Builds the report and, when online, sends it; building hits follow in either case, even when no
// state report was due yet.
int vehupdateSendStateReport(Vehicle* v, VehicleModelData* d)
{
    VehicleState r;
    if (vehupdateBuildHitReport(v, d, &r)) {
        if (rnmainOnline) {
            // The clock is brought up to date just before it is copied, so the report carries its
            // sending time.
            nurlUpdateClock64();
            uint64_t clock = nurlClock64;
            commSendOwnState(clientCellConnection(GameClient::existing()), &r, &clock);
        }
        // A single shot's firing went with this report; a burst's lasts until its time.
        fpFPSClearPendingAction();
    }
    vehupdateSendBuildingHits(v);
    return 0;
}

// Turns the gathered building hits into one message, sends it or applies it offline, and empties
// the gathering block unless the sending was refused.
void vehupdateSendBuildingHits(Vehicle* v)
{
    if (!v)
        return;
    VehDamageBlock& b = v->damage;
    if (b.buildingHitCount == 0)
        return;
    uint32_t n = b.buildingHitCount;
    // The count may exceed the arrays, and the loop indexes them by it, so it is held to their
    // size.
    if (n > VEH_MAX_BUILDINGS_HIT) {
        dbgMessage(DBG_WEAP, 1, "DamageQue.count = %d, exceeded VEH_MAX_BUILDINGS_HIT = %d", int(n), VEH_MAX_BUILDINGS_HIT);
        n = VEH_MAX_BUILDINGS_HIT;
    }
    dbgMessage(DBG_WEAP, 3, "WEAP Slots reported: %d", int(n));
    auto hits = std::make_unique<BuildingHits>();
    hits->count = n;
    double total = 0;
    for (uint32_t j = 0; j < n; ++j) {
        BuildingHits::Entry& e = hits->entries[j];
        dbgMessage(DBG_WEAP, 3, "WEAP Slot %d Creating hit message for scx = %d, scy = %d, id = %d", int(j),
                   b.buildingHitCellX[j], b.buildingHitCellY[j], b.buildingHitId[j]);
        // Cell numbers are sent times 16: cell 5 goes out as 80. The result has to fit 16 bits,
        // which holds for cells from -2048 to 2047.
        e.building.a = int16_t(b.buildingHitCellX[j] * 16);
        e.building.b = int16_t(b.buildingHitCellY[j] * 16);
        e.building.tag = uint16_t(b.buildingHitId[j]);
        e.damage = int64_t(vehDamageToWire(b.buildingHitDamage[j]));
        e.requested = int64_t(vehDamageToWire(b.buildingHitRequested[j]));
        // The ammo check and its count belong to the whole block, so each entry carries the same
        // pair.
        e.ammoCheck = b.buildingAmmoCheck;
        e.count = b.buildingAmmoCheckCount;
        dbgMessage(DBG_WEAP, 3, "damage = %lf, requested = %lf, hash = %llx", b.buildingHitDamage[j],
                   b.buildingHitRequested[j], static_cast<unsigned long long>(e.ammoCheck));
        total += b.buildingHitDamage[j];
        dbgMessage(DBG_WEAP, 3, "Total accumulated damage = %lf", total);
    }
    bool keep = false;
    // Hits without an ammo check or with no damage in total are not sent, but they are still
    // cleared below.
    if (b.buildingAmmoCheck != 0 && total != 0) {
        // Online a report the transport refused stays for the next one.
        if (rnmainOnline)
            keep = commSendBuildingHits(clientCellConnection(GameClient::existing()), hits.get()) < 0;
        else
            offlineApplyBuildingHits(b, n);
    } else {
        dbgMessage(DBG_WEAP, 2, "No damage reported!!!");
    }
    // A refused report keeps its counts and sums, and the next call tries them again.
    if (keep)
        return;
    b.buildingHitCount = 0;
    b.buildingAmmoCheck = 0;
    // Cell numbers and ids may stay, as the count of 0 already puts them out of use; only the sums
    // are set back.
    std::fill(std::begin(b.buildingHitDamage), std::end(b.buildingHitDamage), 0.0);
    std::fill(std::begin(b.buildingHitRequested), std::end(b.buildingHitRequested), 0.0);
}

// Sends the own vehicle's report at most about ten times a second; force skips the wait and also
// lets an ended vehicle report.
void vehupdateSendDamageReports(int force)
{
    const uint32_t now = gmlpFrameTime;
    if (g_lastReport == 0)
        g_lastReport = now;
    uint32_t due = g_lastReport + 100;
    // A jump of the clock either way starts the schedule again.
    if (int64_t(int32_t(now - g_lastReport)) - 100 > 10000000 || int32_t(now - due) < -10000000)
        due = g_lastReport = now;
    // More than 100 ms must have passed: after a report at 1000, a call at 1100 returns and one at
    // 1101 sends.
    if (int32_t(now - due) <= 0 && !force)
        return;
    // Counted from now, not from the due time, so a slow frame is not followed by a burst of late
    // reports.
    g_lastReport = now;
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next) {
        // Only vehicles with model data, the player's own, are reported. The first that qualifies
        // ends the loop, so one report goes out per call.
        if (!v->modelData || (!force && v->endedTime != 0))
            continue;
        vehupdateSendStateReport(v, v->modelData);
        return;
    }
}
