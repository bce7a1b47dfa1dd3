// The own soldier's unit record, weapon-slot file and unit step.
#include "fps/fpsunit.h"

#include "fps/fpsemote.h"
#include "fps/fpsfx.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "character/fpsdata.h"
#include "character/tslanim.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "fps/fps.h"
#include "fps/fpsarms.h"
#include "fps/fpscollide.h"
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"
#include "hud/perscrew.h"
#include "ml/mlmodel.h"
#include "phys/physspace.h"
#include "phys/phys.h"
#include "phys/phys_local.h"
#include "script/scenario.h"
#include "sound/fxamb.h"
#include "veh/veh.h"
#include "veh/vehcarrier.h"
#include "veh/vehmount.h"
#include "veh/vehtrooper.h"
#include "veh/vehcomm.h"
#include "veh/vehweapon.h"
#include "veh/vehtype.h"
#include "weap/weapammo.h"
#include "world/ob.h"
#include "world/trncd.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The one record the module keeps. fpFPSCreate allocates it with new and fpFPSDestroy deletes it;
// every lookup below compares a vehicle against this pointer or returns it.
FPSUnitState* g_unit = nullptr;

bool defaultCollideVector(VehicleModelData* d, double velocity[3], int pose, Vehicle** touched)
{
    return vehTestCollideVector(d, velocity, pose, 0, 0, touched) != 0;
}
// Can be replaced through fpFPSCollideVectorHook. unitStep calls it without a null test, so it
// must hold a callable function at all times.
FPSCollideVectorFn g_collideVector = defaultCollideVector;

// Ticks of 10 ms. Elapsed time is taken as an unsigned difference cast to int32_t, which stays
// right when the counter wraps.
uint32_t now10() { return gmlpTick10ms; }

bool scenarioReady() { return ScenarioManager::GetInstance()->IsReady(); }

// "12,-3,x" -> the leading integers (at most four), saturated to 32 bits.
int splitRounds(const char* word, int32_t out[4])
{
    int n = 0;
    const char* p = word;
    // For "12,-3,x" this stores 12 and -3, then strtol converts nothing at "x" and the loop ends
    // with n = 2. Any character other than a comma after a number also ends the list.
    while (n < 4 && *p) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        if (end == p)
            break;
        out[n++] = int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX));
        if (*end != ',')
            break;
        p = end + 1;
    }
    return n;
}

bool finite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Cuts only the last extension: "a.b.veh" gives "a.b". A null name gives an empty string, and a
// name without a dot comes back whole.
std::string baseName(const char* file)
{
    std::string s = file ? file : "";
    const size_t dot = s.rfind('.');
    return dot == std::string::npos ? s : s.substr(0, dot);
}

// Body-axes (sideways, forward) to world by a = heading + pi.
void bodyToWorld(double heading, double s, double f, double* x, double* y)
{
    double sa, ca;
    // With heading 0 the angle is pi, so sine 0 and cosine -1 turn (s, f) into (-s, -f).
    fpFPSSinCos(heading + kPi, &sa, &ca);
    *x = s * ca - f * sa;
    *y = s * sa + f * ca;
}

} // namespace

// Hands out a reference so that a caller can assign another test; the change applies from the next
// unitStep.
FPSCollideVectorFn& fpFPSCollideVectorHook() { return g_collideVector; }

// ---------------------------------------------------------------- the ".jmm" file

int fpReadJmm(const char* text, size_t size, FPJmmSlot out[FP_JMM_SLOTS])
{
    // Every slot is cleared before the input is checked, so the caller may read the whole array
    // even when the text is null or empty.
    for (int k = 0; k < FP_JMM_SLOTS; ++k)
        out[k] = FPJmmSlot{};
    if (!text || size == 0)
        return 0;
    int k = 0, weaponSlots = 0;
    size_t at = 0;
    while (at < size && k < FP_JMM_SLOTS) {
        // This also runs for a '#' line, so the result can be one more than the slots filled: "5
        // 1" followed by a comment line returns 2, with slot 1 cleared and not set.
        weaponSlots = std::max(weaponSlots, k + 1); // the slot's weapon is stored before its line is read
        size_t end = at;
        while (end < size && text[end] != '\n')
            ++end;
        char line[FP_JMM_LINE + 1];
        // A longer line is cut to FP_JMM_LINE characters. The rest is dropped and not read as
        // another line, because the next start comes from end and not from n.
        const size_t n = std::min<size_t>(end - at, FP_JMM_LINE);
        std::memcpy(line, text + at, n);
        line[n] = 0;
        // Turns carriage returns into spaces, so files with CRLF line ends parse the same way.
        for (char& c : line)
            if (c == '\r' || c == 0)
                c = c ? ' ' : 0;
        at = end < size ? end + 1 : end;
        if (line[0] == '#')
            continue;
        char word[FP_JMM_LINE + 1];
        int number = 0;
        // The slot is taken before the line is parsed. An empty or malformed line therefore uses
        // up a slot and leaves it unset, while a '#' line uses none; this keeps later lines on
        // their slot index.
        FPJmmSlot& slot = out[k++];
        // "30,2 7" gives rounds 30 and 2, count 2 and number 7. The width 63 in the format must
        // stay below the size of word, so FP_JMM_LINE may not shrink under 63 without changing it.
        if (std::sscanf(line, "%63s %d", word, &number) == 2) {
            slot.count = splitRounds(word, slot.rounds);
            slot.set = slot.count > 0;
            slot.number = number;
        }
    }
    return weaponSlots;
}

// ---------------------------------------------------------------- create and destroy

bool fpFPSCreate(Vehicle* vehicle)
{
    if (!vehicle)
        return false;
    // Drops the previous unit first, along with its state and colliders. If the allocation below
    // fails, there is then no unit at all.
    fpFPSDestroy(g_unit);
    g_unit = new (std::nothrow) FPSUnitState{};
    if (!g_unit)
        return false;
    g_unit->vehicle = vehicle;
    const VehicleType* type = vehicle->type;
    if (type) {
        char path[256];
        const int n = std::snprintf(path, sizeof path, "vehicles/%s/%s.jmm", type->folder, baseName(type->vehFile).c_str());
        uint8_t* data = nullptr;
        uint32_t size = 0;
        // A path cut off by snprintf is handled like a missing file. Neither is fatal: the unit is
        // still created, and its weapon slots keep what the vehicle already had.
        if (n < 0 || n >= int(sizeof path) || !fsLoadFile(path, &data, &size)) {
            dbgMessage(DBG_FPS, 2, "ERROR: Unable to find JMM file: %s", path);
        } else {
            FPJmmSlot slots[FP_JMM_SLOTS];
            const int used = fpReadJmm(reinterpret_cast<const char*>(data), size, slots);
            // fsLoadFile's buffer belongs to this function; the parsed slots hold copies, so it
            // can go before they are used.
            std::free(data);
            for (int k = 0; k < used; ++k) {
                // Each file slot covers four entries of weaponSlots, so slot 2 lands on entry 8.
                // The weapon comes from the type's first loadout and is set even when the slot's
                // line did not parse; a null mount leaves the present weapon.
                VehicleWeaponSlot& group = vehicle->weaponSlots[k * 4];
                if (weaponType* w = type->loadouts[0].mountWeapons[k][0])
                    group.weapon = w;
                if (!slots[k].set)
                    continue;
                for (int i = 0; i < slots[k].count; ++i) {
                    // A negative count is kept in rounds but becomes 0 in the unsigned fullLoad:
                    // -3 gives -3 and 0.
                    group.rounds[i] = int16_t(slots[k].rounds[i]);
                    group.fullLoad[i] = uint16_t(slots[k].rounds[i] < 0 ? 0 : slots[k].rounds[i]);
                }
                g_unit->slotNumbers[k] = slots[k].number;
            }
        }
    }
    // Only a model failure makes creation fail after the allocation. The new record stays in
    // g_unit then, until the next fpFPSCreate or fpFPSDestroy.
    if (!fpFPSLoadModels(vehicle)) {
        for (int i = 0; i < 6; ++i)
            dbgMessage(DBG_FPS, 2, "**************FPS Load Models failed!");
        return false;
    }
    // Keeps the ground step of an offline scenario waiting until the collider query is marked
    // ready again; see the test in unitStep.
    fpFPSGetColliderQuery()->ready = false;
    return true;
}

// Null for any vehicle but the one the record was made for, so callers also use it to ask whether
// a vehicle is the own soldier's.
FPSUnitState* fpFPSRecordOf(const Vehicle* vehicle)
{
    return vehicle && g_unit && g_unit->vehicle == vehicle ? g_unit : nullptr;
}

FPSUnitState* fpFPSOwnUnit() { return g_unit; }

// Swaps the pointer without freeing the record held before. The adopted record must come from new,
// since fpFPSDestroy deletes it.
void fpFPSAdoptOwnUnit(FPSUnitState* record) { g_unit = record; }

// The reference points into the current record, so it must not be kept across fpFPSCreate or
// fpFPSDestroy.
uint32_t& fpsUnitFlags()
{
    static uint32_t none = 0; // no unit: a word of its own, so a kill without a unit harms nothing
    return g_unit ? g_unit->unitFlags : none;
}

void fpFPSDestroy(FPSUnitState* record)
{
    if (!record)
        return;
    // The global is cleared before the delete and the resets, so nothing they call can find a
    // freed record. Deleting a record that is not the current one leaves g_unit alone, but still
    // resets the state and the colliders.
    if (record == g_unit)
        g_unit = nullptr;
    delete record;
    fpFPSResetState();
    fpFPSReleaseColliders();
}

// True means that the vehicle has both objects, not that a weapon was set; without the flag the
// model is left as it is.
bool fpFPSRefreshTrooperWeapon(Vehicle* v)
{
    // The placed model (object data), not the simulation's: another soldier has only the former.
    if (!v || !v->objectData || !v->trooperObject)
        return false;
    // The trooper object's flag 0x400: its model follows the key last received for the vehicle.
    if (v->trooperObject->flags & OBJECT_DEBRIS)
        tslAnimSetTrooperWeapon(v->trooperObject, v->trooperKey);
    return true;
}

bool fpFPSSetExternalView(FPSUnitState* unit)
{
    if (!unit)
        return false;
    unit->unitFlags |= FPS_UNIT_OUTSIDE_VIEW;
    return true;
}

bool fpFPSClearExternalView(FPSUnitState* unit)
{
    if (!unit)
        return false;
    unit->unitFlags &= ~uint32_t(FPS_UNIT_OUTSIDE_VIEW);
    return true;
}

// ---------------------------------------------------------------- landing

FPLandingHarm fpFPSLandingHarm(OBJECT* trooper, FPSUnitState* unit, double h)
{
    // Picks a factor c by how he came down, and 450 * c is the damage. More than 400 (c above
    // about 0.89) is dealt at location 0 with woundFree off; anything less goes to location 3 and
    // jolts the view by 20, even at zero damage.
    const FPSState& s = fpFPSGetState();
    double c = 0;
    bool woundFree = false;
    int sound = 0;
    if (s.riding || s.ridePending) {
        const double* l = fpFPSGetLaunchVelocity();
        const double speed = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
        // Ticks divided by 100 are seconds. This needs fallStartTime, so the caller must not clear
        // it before asking for the harm.
        const double lasted = unit && unit->fallStartTime ? double(int32_t(now10() - uint32_t(unit->fallStartTime))) / 100 : 0;
        // A fast launch that ends early gives 450 and so takes the severe branch despite
        // woundFree; otherwise the damage is 225.
        c = speed > fpTuning(19) && lasted < fpTuning(111) ? 1 : 0.5;
        woundFree = true;
    } else if (fpFPSIsSwimming()) {
        // In water a drop of 16 gives (16 - 12) / 8 = 0.5 and damage 225, with the cap at 20. A
        // drop of 11 gives 3 / 12 = 0.25 and 112.5.
        if (h > 12) {
            c = std::min(1.0, (h - 12) / 8);
            sound = 3;
        } else {
            c = h <= 8 ? 0 : (h - 8) / 12;
            woundFree = true;
            sound = 2;
        }
    } else if (h > 8) {
        // On land a drop of 10 gives 2 * 2 / 8 = 0.5 and damage 225; from 16 on it stays at 900.
        // The severe branch starts at a drop of about 11.6.
        c = std::min(2.0, 2 * (h - 8) / 8);
        sound = 1;
    } else if (h > 4.75) {
        c = (h - 4.75) / 5.52;
        sound = 1;
    }
    FPLandingHarm r{450 * c, 0, 3, woundFree, 0, sound};
    if (r.damage > 400) {
        r.location = 0;
        r.woundFree = false;
        persApplyDamage(r.damage, 0, 0, 0);
    } else {
        persApplyDamage(r.damage, 0, 3, r.woundFree ? 1 : 0);
        r.look = 20;
        fpFPSAddLook(0, 20, 1);
    }
    fpPlaySoldierSound(trooper, r.sound);
    return r;
}

// ---------------------------------------------------------------- carriers

void fpFPSAttachToCarrier(Vehicle* c, Vehicle* r, double heading)
{
    if (!c || !r)
        return;
    // The simulated position is preferred, as it is the one the unit step moves; vehicles without
    // model data use their own position.
    const double* at = r->modelData ? r->modelData->state.position : r->position;
    const double d[3] = {at[0] - c->position[0], at[1] - c->position[1], at[2] - c->position[2]};
    const double* m = c->orientation; // body to world, row-major
    // Multiplies by the transpose of the matrix, which undoes its rotation, so the offset is
    // stored in the carrier's axes and follows its turns. fpFPSPlaceOnCarrier applies the matrix
    // itself to get back.
    for (int i = 0; i < 3; ++i)
        r->carrierOffset[i] = m[i] * d[0] + m[3 + i] * d[1] + m[6 + i] * d[2];
    // Stores the sum of both headings, from which fpFPSPlaceOnCarrier subtracts the carrier's
    // current one. With 1.0 for the soldier and 0.5 for the carrier it keeps 1.5; once the carrier
    // is at 0.7 the soldier gets 0.8.
    r->carrierHeading = heading + c->heading;
}

void fpFPSPlaceOnCarrier(Vehicle* c, Vehicle* r)
{
    if (!c || !r)
        return;
    const double* m = c->orientation;
    const double* o = r->carrierOffset;
    double p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = m[i * 3] * o[0] + m[i * 3 + 1] * o[1] + m[i * 3 + 2] * o[2];
    if (VehicleModelData* d = r->modelData) {
        for (int i = 0; i < 3; ++i)
            d->state.position[i] = c->position[i] + p[i];
        fpFPSSetOwnHeading(d, r->carrierHeading - c->heading);
    } else {
        for (int i = 0; i < 3; ++i)
            r->position[i] = c->position[i] + p[i];
        r->heading = r->carrierHeading - c->heading;
    }
}

namespace {

// The vehicles a soldier on foot can walk into: in use, with a model, not his own, no soldier and
// no aircraft. The cage's reach test and the segment tests must agree on them.
bool inSoldiersWay(const Vehicle* v, const Vehicle* own)
{
    return v != own && (v->stateFlags & VEH_STATE_IN_USE) && v->type && v->objectData &&
           v->type->Type != VEH_TYPE_PERSON && v->type->Type != VEH_TYPE_AIR;
}

} // namespace

int fpFPSCollideVectorVehicles(void* cursor, int* capacity, const float start[3], const float end[3])
{
    // The cursor is a pointer to the caller's write position, which advances as hits are added.
    // Results come back through it and capacity; the return value is 0 in every case.
    auto** at = static_cast<weapHitRecord**>(cursor);
    if (!at || !*at || !capacity || !start || !end)
        return 0;
    const Vehicle* own = playerGetVehicle();
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next) {
        if (!inSoldiersWay(v, own))
            continue;
        const bool ourSide = own && v->side == own->side;
        // The walk tree is what a soldier meets; an enemy's without one still has its outside.
        OBJECT* tree = vehModelPart(v, 10);
        const bool walk = tree != nullptr;
        // An own-side vehicle without part 10 is passed over, while another side's falls back to
        // part 8.
        if (!tree && !ourSide)
            tree = vehModelPart(v, 8);
        if (!tree || *capacity <= 0)
            continue;
        float centre[3];
        weapmath::renderOf(centre, vehPosition(v));
        int hit = 0;
        weapSegmentSphereHit(&hit, centre, start, end, v->modelRadius);
        // The bounding sphere rejects most misses before the costlier hit box refresh and tree
        // test.
        if (!hit || (v->type->Type == VEH_TYPE_SEA && fpFPSStandsOnSpecialObject()))
            continue;
        weapRefreshVehicleHitBoxes(v);
        weapHitRecord* from = *at;
        weapTestSegmentAgainstTree(at, capacity, tree, v, start, end, 1, 1);
        // Marks just the records this vehicle added, from the saved position up to the cursor, and
        // only for part 10 of an own-side vehicle.
        if (walk && ourSide)
            for (weapHitRecord* h = from; h < *at; ++h)
                h->flags |= 0x80000000u;
    }
    return 0;
}

// Tests each vehicle's bounding sphere against an axis-aligned box given by its centre and half
// sizes. It stops at the first that reaches the box and, unlike the segment test, ignores sides
// and parts.
bool fpFPSVehiclesWithin(const float centre[3], const float half[3])
{
    const Vehicle* own = playerGetVehicle();
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next) {
        if (!inSoldiersWay(v, own))
            continue;
        float at[3];
        weapmath::renderOf(at, vehPosition(v));
        // The squared distance from the vehicle's centre to the box.
        float apart = 0;
        for (int k = 0; k < 3; ++k) {
            // Distance outside the box along one axis: 5 from the centre with a half size of 2
            // gives 3, and a place within the box's span gives 0.
            const float out = std::max(0.0f, std::fabs(at[k] - centre[k]) - half[k]);
            apart += out * out;
        }
        const float r = std::fabs(v->modelRadius);
        // Anything not plainly apart (a radius or place that is no number included) counts.
        if (!(apart > r * r))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- moves

void fpFPSMoveStep(VehicleModelData* d, double v[3], double dt)
{
    // v comes in along the body axes and leaves along the world axes. Its vertical part and the
    // height stay untouched here; the ground step sets the height.
    double x, y;
    bodyToWorld(fpFPSOwnHeading(d), v[0], v[1], &x, &y);
    v[0] = x;
    v[1] = y;
    d->state.position[0] += x * dt;
    d->state.position[1] += y * dt;
}

void fpFPSMoveStepOffline(VehicleModelData* d, double v[3], double dt)
{
    fpFPSSetSpeedFactor(0);
    // The speed on entry is kept so that the velocity handed back has this length, whatever
    // direction the slope gives the step.
    const double e = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (e == 0)
        return;
    double x, y;
    bodyToWorld(fpFPSOwnHeading(d), v[0], v[1], &x, &y);
    double step[3] = {x * dt, y * dt, v[2] * dt};
    double* pos = d->state.position;
    // The ray starts 2 above the point the step would reach and looks straight down for the ground
    // there.
    const double world[3] = {pos[0] + step[0], pos[1] + step[1], pos[2] + step[2] + 2};
    double origin[3];
    physToLocalPosition(origin, world);
    const double down[3] = {0, 0, -1};
    for (const colliderContact& c : physRayCast(0xA08FEA, 2, origin, down, false)) {
        const uint32_t cat = c.geom2 ? uint32_t(dGeomGetCategoryBits(c.geom2)) : 0;
        double p[3];
        physToWorldPosition(p, c.position);
        // Water, surfaces more than 0.5 above his feet and faces pointing down are no ground to
        // step on; the search goes on to the next contact.
        if ((cat & PHYS_CAT_WATER) || p[2] > pos[2] + 0.5 || c.normal[2] < 0)
            continue;
        if (p[2] > pos[2]) {
            const double len = std::sqrt(step[0] * step[0] + step[1] * step[1] + step[2] * step[2]);
            // Minus the cosine between step and surface normal: 0 on the flat, positive uphill. A
            // step along x against the normal (-0.6, 0, 0.8) gives 0.6.
            if (len > 0)
                fpFPSSetSpeedFactor(float(-(step[0] * c.normal[0] + step[1] * c.normal[1] + step[2] * c.normal[2]) / len));
            if (!(cat & 0xE0)) {
                const double to[3] = {p[0] - pos[0], p[1] - pos[1], p[2] - pos[2]};
                const double tl = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
                // Aims the step at the contact but keeps its length, so climbing costs horizontal
                // distance: 0.1 ahead and 0.05 up turns a step of 0.1 into about 0.089 ahead and
                // 0.045 up.
                if (tl > 0)
                    for (int k = 0; k < 3; ++k)
                        step[k] = to[k] / tl * len;
            }
        }
        break;
    }
    for (int k = 0; k < 3; ++k)
        pos[k] += step[k];
    const double sl = std::sqrt(step[0] * step[0] + step[1] * step[1] + step[2] * step[2]);
    for (int k = 0; k < 3; ++k)
        v[k] = sl > 0 ? step[k] / sl * e : 0;
}

// ---------------------------------------------------------------- ground

namespace {

// For 1000 units of gmlpFrameTime after a dismount, a height difference under 2 does not count as
// a fall, and the ground steps put him on the ground instead. A lastDismountTime of 0 means there
// was none.
bool graceHolds(double diff)
{
    const int last = fpFPSGetState().lastDismountTime;
    return last != 0 && int32_t(gmlpFrameTime - uint32_t(last)) <= 1000 && std::fabs(diff) < 2;
}

void startFall(FPSUnitState* u, double height, bool mark)
{
    // 0 stands for "not falling", so a fall that begins at tick 0 is recorded as 1.
    u->fallStartTime = int32_t(std::max<uint32_t>(1, now10()));
    u->fallStartHeight = height;
    if (mark) {
        u->unitFlags |= FPS_UNIT_FALLING;
        u->fallWarned[0] = u->fallWarned[1] = false;
    }
}

// The two fall warnings (tuning values 68 and 69 in tenths of a second, sounds 91 and 92).
void fallWarnings(FPSUnitState* u, int32_t t)
{
    // At most one warning sounds per call, and the flags, cleared when a marked fall starts, keep
    // each from repeating.
    if (t > fpTuning(68) * 100 && !u->fallWarned[0]) {
        fpFPSPlaySound(fpTuningText(91));
        u->fallWarned[0] = true;
    } else if (t > fpTuning(69) * 100 && !u->fallWarned[1]) {
        fpFPSPlaySound(fpTuningText(92));
        u->fallWarned[1] = true;
    }
}

void land(VehicleModelData* d, FPSUnitState* u)
{
    if (!(u->unitFlags & FPS_UNIT_FALLING))
        return;
    // The harm reads fallStartTime and the riding state, so it has to run before both are cleared
    // below.
    fpFPSLandingHarm(d->vehicle ? d->vehicle->trooperObject : nullptr, u, u->fallStartHeight - d->state.position[2]);
    u->unitFlags &= ~uint32_t(FPS_UNIT_FALLING);
    u->fallStartTime = 0;
    fxAmbRestart();
    FPSState& s = fpFPSGetState();
    if (s.riding || s.ridePending)
        fpFPSStopRiding();
}

} // namespace

double fpFPSGroundStep(VehicleModelData* d, double p0[3], double dt, Vehicle** underfoot)
{
    FPSColliderData* g = fpFPSGetColliderQuery();
    FPSUnitState* u = fpFPSRecordOf(d->vehicle);
    if (underfoot)
        *underfoot = nullptr;
    // A query with position and ground height all zero is treated as holding no ground yet, and
    // the height is left as it was.
    if (!u || (g->position[0] == 0 && g->position[1] == 0 && g->groundHeight == 0))
        return 0;
    double* pos = d->state.position;
    double z1 = pos[2];
    p0[2] = z1;
    u->fallHeight = std::max(0.0, z1 - g->groundHeight);
    // The ground height is only provisional here; while he is in the air, the falling branch puts
    // a higher value back.
    pos[2] = g->groundHeight;
    // The placed object underfoot gives the ground its material (deploying on foliage is refused).
    if (g->groundObject)
        fpFPSSetGroundMaterial(g->groundObject->textureIndex);
    // Geoms in this category carry a Vehicle pointer as data. It is passed on only while the
    // vehicle is still listed, since the geom's pointer alone does not prove that.
    if (g->groundGeom && (dGeomGetCategoryBits(g->groundGeom) & 0x200000) && underfoot) {
        Vehicle* v = static_cast<Vehicle*>(dGeomGetData(g->groundGeom));
        *underfoot = v && vehIsListed(v) ? v : nullptr;
    }
    const double diff = z1 - g->groundHeight;
    const bool grace = graceHolds(diff);
    double v = 0;
    FPSState& s = fpFPSGetState();
    if (diff > 0.15 && !grace) {
        fxAmbMute();
        if (!u->fallStartTime) {
            startFall(u, z1, true);
            fpFPSResetParachuteStagger();
        }
        const int32_t t = int32_t(now10() - uint32_t(u->fallStartTime));
        // The first 10 ticks give no speed, then it grows by 9.8 per second: at tick 60 it is 50 *
        // 9.8 / 100 = 4.9.
        v = t > 10 ? (t - 10) * 9.8 / 100 : 0;
        if (s.riding) {
            // With the parachute ready, a ride pending and more than 25 of height, riding starts
            // by itself once the set delay has passed; a tuning value of 2 means 200 ticks, or 2
            // seconds. Until then he keeps the free-fall speed.
            v = fpFPSGetDescentSpeed();
        } else if (s.parachuteReady && s.ridePending && u->fallHeight > 25) {
            if (fpFPSIsFalling())
                fpFPSSetFreezeRecoil(true);
            if (t > fpTuning(103) * 100)
                fpFPSStartRiding();
        } else {
            fallWarnings(u, t);
        }
        if (v == 0) {
            pos[2] = z1;
        } else {
            // Never sinks below the ground, so a long tick ends exactly on it and the next call
            // lands him.
            z1 = std::max(g->groundHeight, z1 - v * dt);
            if (z1 >= pos[2])
                pos[2] = z1;
        }
        u->lastFallTime = int32_t(now10());
        fpFPSAddLook(0, -3, 0);
    } else {
        // Landing uses the fall's start values, so it comes before they are reset. It does nothing
        // when no marked fall is under way.
        land(d, u);
        u->fallStartTime = 0;
        pos[2] = p0[2] = g->groundHeight;
        u->fallHeight = 0;
        v = 0;
    }
    if (g->groundHeight > pos[2])
        pos[2] = g->groundHeight;
    return -v;
}

double fpFPSGroundStepOffline(VehicleModelData* d, double dt)
{
    FPSColliderData* g = fpFPSGetColliderQuery();
    FPSUnitState* u = fpFPSRecordOf(d->vehicle);
    if (!u)
        return 0;
    double* pos = d->state.position;
    const double diff = pos[2] - g->groundHeight;
    const bool grace = graceHolds(diff);
    // Two thresholds: above 0.05 he sinks, but only above 0.15 is it a marked fall with muted
    // ambience, warnings and view movement. Small steps down thus cause no landing harm.
    if (diff > 0.05 && !grace) {
        u->fallHeight = diff;
        if (!u->fallStartTime)
            startFall(u, pos[2], diff > 0.15);
        else if (diff > 0.15)
            u->unitFlags |= FPS_UNIT_FALLING;
        if (diff > 0.15)
            fxAmbMute();
        const int32_t t = int32_t(now10() - uint32_t(u->fallStartTime));
        const double v = t > 10 ? (t - 10) * 9.8 / 100 : 0;
        if (diff > 0.15)
            fallWarnings(u, t);
        // This may carry him below the ground; on the next call a difference under -0.05 lifts him
        // back to it.
        pos[2] -= v * dt;
        u->lastFallTime = int32_t(now10());
        if (diff > 0.15)
            fpFPSAddLook(0, -3, 0);
        return -v;
    }
    u->fallHeight = 0;
    land(d, u);
    u->fallStartTime = 0;
    // Differences within 0.05 are left alone unless the dismount grace applies.
    if (diff < -0.05 || grace)
        pos[2] = g->groundHeight;
    return 0;
}

// ---------------------------------------------------------------- the unit step

namespace {

// One tick of the own soldier. The offline flag is set only for an active scenario without a
// network game; all else takes the other path, which alone tests vehicles and reports one
// underfoot. False means fpFPSStepMovement refused the tick.
bool unitStep(VehicleModelData* d, double dt, bool offline)
{
    Vehicle* self = d->vehicle;
    FPSUnitState* u = fpFPSRecordOf(self);
    FPSState& s = fpFPSGetState();
    if (!fpFPSStepMovement(d, dt))
        return false;
    if (!offline)
        trncdSetSoldierStep(true);
    fpFPSSetInVehicleStep(false);

    // Riding: standing on a carrier moves with it.
    Vehicle* carrier = self && self->carrierId ? vehFindById(self->carrierId) : nullptr;
    // Only a carrier that is not itself carried counts as top.
    Vehicle* top = carrier && carrier->carrierId == 0 ? carrier : nullptr;
    // Position 255 means standing on the carrier and other values are seats. He is moved along
    // only if the last step ended on the same carrier, since only then does the stored offset
    // belong to it.
    if (top && self->carrierPosition == 255 && u && self->carrierId == u->previousCarrier)
        fpFPSPlaceOnCarrier(top, self);
    bool seated = false;
    if (top)
        seated = self->carrierPosition != 255;
    else if (fpFPSGetPlayerPose() == POSE_SIT)
        fpFPSRideOrDismount();
    else
        seated = carrier && self->carrierPosition != 255;
    if (seated) {
        // Seated on a carrier: it places him and he has no movement of his own, only its shake.
        vehPlaceOnCarrier(self);
        fpFPSSetLaunchVelocity(carrier->velocity);
        fpFPSUpdateRideShake();
        for (double& r : d->state.angularVelocity)
            r = 0;
        if (u)
            u->previousCarrier = self->carrierId;
        return true;
    }

    double* pos = d->state.position;
    double vel[3];
    fpFPSGetVelocity(vel);
    // The starting point is needed twice: to undo a blocked offline step, and to redo the
    // horizontal move with a corrected velocity.
    double p0[3] = {pos[0], pos[1], pos[2]};
    if (offline)
        fpFPSMoveStepOffline(d, vel, dt);
    else
        fpFPSMoveStep(d, vel, dt);
    std::memcpy(d->state.velocity, vel, sizeof vel);
    fpFPSCheckResupplyZone();
    fpFPSCollide(nullptr, dt, false);
    FPSColliderData* g = fpFPSGetColliderQuery();
    if (offline && g->skipCount != 0)
        std::memcpy(pos, p0, sizeof p0);

    Vehicle* underfoot = nullptr;
    bool grounded = false;
    double vz = vel[2];
    if (d->placedTime && (!offline || (scenarioReady() && g->ready))) {
        vz = offline ? fpFPSGroundStepOffline(d, dt) : fpFPSGroundStep(d, p0, dt, &underfoot);
        grounded = true;
    }
    (void)grounded;

    if (!offline) {
        Vehicle* touched = nullptr;
        // On contact the test may have changed vel, so the horizontal move is done again from the
        // start with it. The height from the ground step stays.
        if (g_collideVector(d, vel, fpFPSGetPlayerPose(), &touched)) {
            pos[0] = p0[0] + dt * vel[0];
            pos[1] = p0[1] + dt * vel[1];
            if (touched && self && touched->side == self->side && touched->type &&
                touched->type->Type == VEH_TYPE_GROUND) {
                double w[2] = {touched->velocity[0], touched->velocity[1]};
                const double wl = std::hypot(w[0], w[1]);
                if (wl > 0) {
                    const double to[2] = {pos[0] - touched->position[0], pos[1] - touched->position[1]};
                    const double tl = std::hypot(to[0], to[1]);
                    // Cosine between the vehicle's motion and the direction to the soldier. Below
                    // 0.7, about 45 degrees off its course, he is not in front and gets no push.
                    const double cosine = tl > 0 ? (w[0] * to[0] + w[1] * to[1]) / (wl * tl) : 0;
                    if (cosine < 0.7)
                        w[0] = w[1] = 0;
                }
                const double l = std::hypot(w[0], w[1]);
                const double unit[2] = {l > 0 ? w[0] / l : 0, l > 0 ? w[1] / l : 0};
                // Moves him with the vehicle plus 0.75 sideways to its course, so he slides out of
                // its way: a vehicle moving at (0, 5) pushes him by (0.75, 5) per second.
                pos[0] += dt * (w[0] + 0.75 * unit[1]);
                pos[1] += dt * (w[1] - 0.75 * unit[0]);
            }
        }
        // A pending request waits until the time after a dismount is over. The test gets a copy of
        // the velocity, so its changes do not reach the state stored below.
        if (fpFPSGetCollideRequest() && (s.lastDismountTime == 0 || int32_t(gmlpFrameTime - uint32_t(s.lastDismountTime)) > 1000)) {
            double again[3] = {vel[0], vel[1], vel[2]};
            vehTestCollideVector(d, again, fpFPSGetPlayerPose(), 1, 0, nullptr);
            fpFPSSetCollideRequest(false);
        }
    }
    std::memcpy(d->modelPosition, pos, sizeof d->modelPosition);
    d->state.velocity[0] = vel[0];
    d->state.velocity[1] = vel[1];
    d->state.velocity[2] = vz;
    d->state.angles[0] = d->state.angles[1] = 0;
    for (double& r : d->state.angularVelocity)
        r = 0;

    if (self) {
        if (underfoot && !vehCheckModelFlag(underfoot)) {
            if (!offline)
                fpFPSUpdateSwimState(d, false);
            self->carrierId = underfoot->vehicleId;
            self->carrierPosition = 255;
            // Runs once the position is final, so the stored offset matches where this step left
            // him.
            fpFPSAttachToCarrier(underfoot, self, fpFPSOwnHeading(d));
        } else if (self->carrierPosition == 255) {
            // He has stepped off. Only the standing position is cleared; a seat is not given up
            // here.
            self->carrierId = 0;
            self->carrierPosition = 0;
        }
        // Remembered for the next step's check before it moves him with a carrier.
        if (u)
            u->previousCarrier = self->carrierId;
    }
    return true;
}

} // namespace

bool fpFPSVehicleUpdate(VehicleModelData* d, double dt)
{
    if (!d || !d->vehicle || !d->placedTime)
        return false;
    // Bad numbers from the vehicle code never reach the own-vehicle state.
    if (!std::isfinite(dt) || !finite3(d->state.position)) {
        dbgMessage(DBG_FPS, 2, "fpFPSVehicleUpdate: tick skipped (dt %g, position %g %g %g)", dt,
                   d->state.position[0], d->state.position[1], d->state.position[2]);
        return false;
    }
    fpFPSSetTouchFlag(0);
    bool result;
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    // While an active offline scenario is not ready, no step is taken and the result is false, but
    // the weapon key update below still runs.
    if (scenario->IsActive() && !rnmainIsOnline())
        result = scenarioReady() && unitStep(d, dt, true);
    else
        result = unitStep(d, dt, false);
    if (FPSUnitState* u = fpFPSRecordOf(d->vehicle)) {
        u->trooperKey = fpFPSUpdateTrooperKey(u->trooperKey);
        if (OBJECT* trooper = d->vehicle->trooperObject)
            tslAnimSetTrooperWeapon(trooper, uint32_t(u->trooperKey));
    }
    if (!rnmainIsOnline())
        fpFPSClearPendingAction();
    // Clears the mark that unitStep may have set, whichever way it returned, so it never outlasts
    // this call.
    trncdSetSoldierStep(false);
    return result;
}
