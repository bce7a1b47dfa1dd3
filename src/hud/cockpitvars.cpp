// The cockpit model-variable table, its setters and the per-frame gauge, propeller and wheel
// update of the own vehicle.
#include "hud/gauges.h"

#include "app/gmlp.h"
#include "core/euler.h"
#include "fx/visdam.h"
#include "ml/mlmodel.h"
#include "render/ogl.h"
#include "render/scn.h"
#include "world/dof.h"
#include "world/ob.h"
#include "world/tod.h"
#include "core/world.h"
#include "world/trncd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// Holds named cockpit values in one float pool and moves the model's DOF nodes to match. The table
// is built on first use from the DOF kind names, so a kind id serves as the variable id. Setters
// write rows as data arrives, while speeds that must be integrated go to a separate timing state.
// Once per frame cockpitUpdateGauges derives the remaining rows from the vehicle, advances
// propellers, wheels and tracks, and finally walks the model to apply the rows. Values set after
// that walk show on the next one.
constexpr double kDeg = 57.29578;

struct CockpitTable {
    // Names point into the DOF kind table and storage points into the pool below, so rows own
    // neither.
    CockpitVariable rows[COCKPIT_VARIABLE_COUNT];
    int idToRow[COCKPIT_VARIABLE_COUNT];
    // Must hold the counts of all rows that get storage of their own, added together; raising a
    // count uses up more of it.
    float pool[2048];
    bool built = false;
};
CockpitTable g_cv;

// Rows with more than one element.
const struct {
    // A name not listed here gets one element. Listing a name that is also a marker sets its count
    // but gives it no storage.
    const char* name;
    int count;
} kCockpitCounts[] = {
    {"throttle", 8},      {"mixture", 8},       {"rpmlever", 8},      {"pitchlever", 8},    {"rpmrocker", 8},
    {"pitchrocker", 8},   {"supercharger", 8},  {"ttraversewheel", 16}, {"televatewheel", 16}, {"fuelcock", 8},
    {"cflaps", 8},        {"hatchcontrol", 16}, {"canopycontrol", 16}, {"starter", 8},     {"propspin", 8},
    {"proppitch", 8},     {"proppitchdial", 8}, {"propeffect", 8},    {"canopy", 16},       {"hatch", 16},
    {"ttraverse", 16},    {"televate", 16},     {"ttraversestops", 16}, {"flextraverse", 16}, {"flexelevate", 16},
    {"rpm", 8},           {"proprpmsetting", 8}, {"propadjust", 8},   {"fuelgauge", 8},     {"manpresscmhg", 8},
    {"manpressinhg", 8},  {"manpresslbs", 8},   {"manpressatm", 8},   {"oilpress", 8},      {"oillevel", 8},
    {"coolpress", 8},     {"engtemp", 8},       {"ammocounter", 16},  {"wcontact", 32},     {"wrotate", 32},
    {"wstrut", 32},       {"wbogie", 32},       {"wcastor", 32},      {"recoil", 16},       {"mount", 16},
    {"connect", 8},       {"spawn", 16},
};

// Rows that only mark nodes.
const char* const kCockpitMarkers[] = {
    "flap", "gear", "canopy", "body", "eye", "head", "hatch", "bombbaydoor", "divebrake", "bmpivot", "bbacksight",
    "bforesight", "iklink1", "iklink2", "iklink3", "ikchainend", "ik", "wcontact", "recoil", "mount", "connect",
    "firepoint", "crap", "hitchlight", "hitchmedium", "hitchheavy", "fpsseat", "pointcollide", "viewpoint",
    "spawn", "ailocate", "aielevate", "aitraverse", "aiview", "aifire", "hoist", "vehseat"};

// Rows that share the storage of an earlier row.
const struct {
    // The owner must have a lower kind id than the row, since the build looks only at rows already
    // made, and at least as many elements, since the row's own count is the one checked on access.
    // A write through either name shows in both.
    const char* row;
    const char* owner;
} kCockpitShared[] = {
    {"ttraverse", "ttraversewheel"},   {"televate", "televatewheel"}, {"flexelevate", "televatewheel"},
    {"flextraverse", "ttraversestops"}, {"proppitchdial", "proppitch"}, {"asimphstop", "asimph"},
    {"asikphstop", "asikph"},          {"asiktsstop", "asikts"},
};

// Passed to dofSetPosition as the cyclic flag. It belongs to the row and not to the storage:
// asimph is cyclic while asimphstop, which reads the same value, is not.
const char* const kCockpitCyclic[] = {
    "ttraversewheel", "ttraverse", "televatewheel", "proppitchdial", "asimph", "asikph", "asikts", "alt1ft",
    "alt10ft", "alt100ft", "alt1m", "alt10m", "clockhr", "clockmin", "clocksec", "artificialhpitch",
    "artificialhroll", "dgyro", "magcompass", "wcastor"};

// The array length is deduced, so the lists can grow without a count to keep in step.
template <size_t N>
bool cockpitListed(const char* const (&list)[N], const char* name)
{
    for (const char* s : list)
        if (std::strcmp(s, name) == 0)
            return true;
    return false;
}

void cockpitBuild()
{
    // Entry points call this freely, so no start-up order is needed; after the first call it costs
    // one test.
    if (g_cv.built)
        return;
    const char* names = dofKindTable();
    int used = 0;
    for (int id = 0; id < COCKPIT_VARIABLE_COUNT; ++id) {
        CockpitVariable& r = g_cv.rows[id];
        // The names lie at a fixed stride in one character table, so the id alone gives the
        // address.
        r.name = names + id * DOF_KIND_STRIDE;
        r.id = id;
        r.count = 1;
        for (const auto& c : kCockpitCounts)
            if (std::strcmp(c.name, r.name) == 0)
                r.count = c.count;
        // The converge rows: one element per weapon of the position.
        if (std::strstr(r.name, "converge"))
            r.count = 16;
        r.cyclic = cockpitListed(kCockpitCyclic, r.name) || std::strstr(r.name, "converge") != nullptr;
        r.storage = nullptr;
        // Markers keep a null storage pointer and take no pool space; reads of them give 0.
        if (cockpitListed(kCockpitMarkers, r.name))
            continue;
        const char* owner = nullptr;
        for (const auto& s : kCockpitShared)
            if (std::strcmp(s.row, r.name) == 0)
                owner = s.owner;
        if (owner) {
            // If no earlier row has the owner's name, the storage stays null and the row behaves
            // like a marker.
            for (int k = 0; k < id; ++k)
                if (std::strcmp(g_cv.rows[k].name, owner) == 0)
                    r.storage = g_cv.rows[k].storage;
            continue;
        }
        // Rows are packed one after another: a row of 8 elements at offset 3 puts the next one at
        // 11.
        r.storage = g_cv.pool + used;
        used += r.count;
    }
    for (int id = 0; id < COCKPIT_VARIABLE_COUNT; ++id)
        g_cv.idToRow[g_cv.rows[id].id] = id;
    g_cv.built = true;
}

// The storage of one element of a row by name; a dummy for an unknown name or an index outside
// the row.
float& cockpitAt(const char* name, int element = 0)
{
    // One dummy serves every failed lookup and is zeroed each time. A stray write is therefore
    // harmless to real rows and a stray read gives 0, but the reference must not be kept.
    static float s_discard;
    cockpitBuild();
    const int id = cockpitVariableId(name);
    CockpitVariable* r = id >= 0 ? &g_cv.rows[g_cv.idToRow[id]] : nullptr;
    if (!r || !r->storage || element < 0 || element >= r->count) {
        s_discard = 0;
        return s_discard;
    }
    return r->storage[element];
}

// Timing state of the update.
struct CockpitTiming {
    // 0 means that no update has run yet, and the first update then uses an elapsed time of 0.
    uint32_t lastGauge = 0;
    uint32_t lastTurnSample = 0;
    // Last horizontal heading as a unit vector, kept to measure the turn since the previous
    // sample.
    double heading[2] = {0, 1};
    double turn = 0;
    // Part of a turn completed, from 0 to 1, carried from frame to frame.
    double propFraction[8] = {};
    double propRpm[8] = {};
    // Speed at the previous update, needed to notice the moment 300 rpm is crossed.
    double prevPropRpm[8] = {};
    int propDestroyed[8] = {};
    // Set by gaugeSetFuel and cleared when the total is formed, so only tanks reported since the
    // last update count.
    int fuelReported[8] = {};
    double wheelFraction[32] = {};
    double wheelSpeed[32] = {};
    double trackSpeed[4] = {};
    float trackOffset[4] = {};
};
CockpitTiming g_ct;

bool cockpitIndexOk(int i, int n) { return i >= 0 && i < n; }

// Using floor keeps backward rotation in range as well: -0.25 becomes 0.75.
double cockpitFrac(double v) { return v - std::floor(v); }

// Moves value toward target at rate per second (at once for a rate of 0).
float cockpitApproach(float value, double target, double rate, double dt)
{
    // Written as a negation so that a NaN rate also takes this path.
    if (!(rate > 0))
        return float(target);
    const double step = rate * std::max(dt, 0.0);
    // Landing exactly on the target within one step prevents overshoot and jitter around it. From
    // 0 toward 1 at rate 2, a 0.1 s frame gives 0.2.
    if (std::fabs(target - value) <= step)
        return float(target);
    return float(value + (target > value ? step : -step));
}

// v times the row-vector matrix m.
void cockpitTransform(const float m[4][4], const double v[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = v[0] * m[0][i] + v[1] * m[1][i] + v[2] * m[2][i];
}

// A propeller node and every node under it that has no DOF draws itself with the disc's
// transparency.
void cockpitPropellerNodes(OBJECT* node, uint8_t alpha)
{
    // A node with its own DOF keeps its normal drawing, but the walk still goes on into its
    // children. Siblings of the starting node are not touched.
    if (!((node->flags & OBJECT_DOF) && node->dof)) {
        node->alpha = alpha;
        node->flags |= OBJECT_USERDRAW;
        node->drawHook = cockpitDrawPropeller;
    }
    for (OBJECT* n = node->child; n; n = n->sibling)
        cockpitPropellerNodes(n, alpha);
}

} // namespace

const CockpitVariable* cockpitVariableRow(int id)
{
    cockpitBuild();
    if (id < 0 || id >= COCKPIT_VARIABLE_COUNT)
        return nullptr;
    return &g_cv.rows[g_cv.idToRow[id]];
}

int cockpitVariableId(const char* name)
{
    if (!name)
        return -1;
    const int id = dofKindId(name);
    // The id 0 belongs to the name "none"; for any other name it means that the name was not
    // found, so it becomes -1.
    if (id == 0 && std::strcmp(name, "none") != 0)
        return -1;
    return id;
}

int cockpitGetVariable(float* out, int id, int element)
{
    const CockpitVariable* r = cockpitVariableRow(id);
    if (!r) {
        if (out)
            *out = 0;
        return 1;
    }
    // A marker row or an element outside the row yields 0 but still returns success; only an
    // unknown id returns 1.
    if (out)
        *out = r->storage && element >= 0 && element < r->count ? r->storage[element] : 0.0f;
    return 0;
}

void cockpitApplyModelVariables(OBJECT* node)
{
    cockpitBuild();
    // Siblings are handled by the loop and children by recursion, so the siblings of the node
    // passed in are updated too. A null node does nothing.
    for (OBJECT* n = node; n; n = n->sibling) {
        if ((n->flags & OBJECT_DOF) && n->dof) {
            const int id = n->dof->kindId;
            if (id >= 1 && id < COCKPIT_VARIABLE_COUNT) {
                const CockpitVariable& r = g_cv.rows[g_cv.idToRow[id]];
                const int element = n->dof->instanceId;
                // Nodes with an instance past the row's end keep their position, whereas nodes of
                // a marker row are set to 0.
                if (element < r.count)
                    dofSetPosition(n, r.storage ? r.storage[element] : 0.0f, r.cyclic, 0);
            }
        }
        cockpitApplyModelVariables(n->child);
    }
}

void cockpitResetVariables()
{
    cockpitBuild();
    // Only the values are cleared. Rows and storage pointers stay valid, so no rebuild is needed.
    std::fill(std::begin(g_cv.pool), std::end(g_cv.pool), 0.0f);
    // Also forgets destroyed propellers and previous speeds, so a propeller already above 300 rpm
    // switches its disc on again at the next update.
    g_ct = CockpitTiming{};
}

// ---------------------------------------------------------------- setters

int gaugeSetEngine(int engine, double rpm, double manifoldAtm, int ignition, double temperature)
{
    if (!cockpitIndexOk(engine, 8))
        return 1;
    const double a = manifoldAtm;
    cockpitAt("manpressatm", engine) = float(a);
    // This row and the pounds row are relative to one atmosphere, the inch row is absolute. At 1.2
    // atm they read 15.2, 2.94 and 35.9.
    cockpitAt("manpresscmhg", engine) = float(76 * a - 76);
    cockpitAt("manpresslbs", engine) = float(14.7 * a - 14.7);
    cockpitAt("manpressinhg", engine) = float(29.92 * a);
    cockpitAt("rpm", engine) = float(rpm);
    cockpitAt("starter", engine) = float(ignition);
    cockpitAt("engtemp", engine) = float(temperature);
    return 0;
}

void gaugeSetPropeller(int engine, double bladeAngle, double targetRpm, double shaftRpm, int pitchInput)
{
    if (!cockpitIndexOk(engine, 8))
        return;
    cockpitAt("proppitch", engine) = float(bladeAngle);
    cockpitAt("proprpmsetting", engine) = float(targetRpm);
    // Kept for cockpitUpdatePropellers, which adds it up over time. A single non-finite speed
    // would otherwise leave the rotation fraction NaN for good.
    g_ct.propRpm[engine] = std::isfinite(shaftRpm) ? shaftRpm : 0.0;
    cockpitAt("propadjust", engine) = float(pitchInput);
}

void gaugeSetFuel(int tank, double fraction)
{
    if (!cockpitIndexOk(tank, 8))
        return;
    cockpitAt("fuelgauge", tank) = float(fraction);
    // Tells the next update to include this tank in the average.
    g_ct.fuelReported[tank] = 1;
}
void gaugeSetOil(int tank, double fraction)
{
    if (cockpitIndexOk(tank, 8))
        cockpitAt("oilpress", tank) = float(fraction);
}
void gaugeSetCoolant(int tank, double fraction)
{
    if (cockpitIndexOk(tank, 8))
        cockpitAt("coolpress", tank) = float(fraction);
}
void gaugeSetOilLevel(int engine, double level)
{
    if (cockpitIndexOk(engine, 8))
        cockpitAt("oillevel", engine) = float(level);
}
void gaugeSetLeftSlat(double position) { cockpitAt("lslot") = float(position); }
void gaugeSetRightSlat(double position) { cockpitAt("rslot") = float(position); }
void gaugeSetGear(int gear) { cockpitAt("gearshift") = float(gear); }
void gaugeSetClutch(double input) { cockpitAt("clutch") = float(input); }
void gaugeSetGearLever(double x, double y, double display)
{
    cockpitAt("gearshiftx") = float(x);
    cockpitAt("gearshifty") = float(y);
    cockpitAt("lineargearshift") = float(display);
}

void gaugeSetSpeed(double metresPerSecond)
{
    // The matching stop rows share this storage and so follow without a write of their own. At 100
    // m/s asimph holds 223.7 and asikph 360.
    cockpitAt("asimph") = float(2.237 * metresPerSecond);
    cockpitAt("asikph") = float(3.6 * metresPerSecond);
    cockpitAt("asikts") = float(1.969 * metresPerSecond);
}

void gaugeSetWheelStrut(int wheel, double value)
{
    if (cockpitIndexOk(wheel, 32))
        cockpitAt("wstrut", wheel) = float(value);
}
void gaugeSetWheelCastor(int wheel, double value)
{
    if (cockpitIndexOk(wheel, 32))
        cockpitAt("wcastor", wheel) = float(value);
}
void gaugeSetWheelSpeed(int wheel, double turnsPerSecond)
{
    // A NaN would stay in the accumulated wheel fraction forever, so it is stored as no rotation.
    if (cockpitIndexOk(wheel, 32))
        g_ct.wheelSpeed[wheel] = std::isnan(turnsPerSecond) ? 0.0 : turnsPerSecond;
}
void gaugeSetTrackSpeed(int track, double speed)
{
    if (cockpitIndexOk(track, 4))
        g_ct.trackSpeed[track] = std::isfinite(speed) ? speed : 0.0;
}
float gaugeGetTrackOffset(int track) { return cockpitIndexOk(track, 4) ? g_ct.trackOffset[track] : 0.0f; }

void gaugeSetAmmoCounter(int count, int slot)
{
    if (cockpitIndexOk(slot, 16))
        cockpitAt("ammocounter", slot) = float(count);
}

void gaugeSetBombsight(double speed, double altitude)
{
    // These rows carry the names of the bombsight's speed and altitude nodes, so the next model
    // walk moves those parts from the values persBombsightUpdate sends.
    cockpitAt("bspeed") = float(speed);
    cockpitAt("balt") = float(altitude);
}

void gaugeSetConvergence(int position, int weapon, double traverse, double elevation)
{
    if (position < 1 || position > 16 || weapon < 1 || weapon > 16)
        return;
    char name[32];
    // Positions and weapons are both 1-based, but the position goes into the row name and the
    // weapon becomes the element: position 2, weapon 3 writes element 2 of "ttraverseconverge2_".
    std::snprintf(name, sizeof name, "ttraverseconverge%d_", position);
    cockpitAt(name, weapon - 1) = float(traverse);
    std::snprintf(name, sizeof name, "televateconverge%d_", position);
    cockpitAt(name, weapon - 1) = float(elevation);
}

void gaugeSetSwitch(const char* name, int element, double value)
{
    // Excludes unknown names (-1) and "none" (0). Rows that cockpitUpdateGauges writes itself are
    // overwritten at the next update.
    if (cockpitVariableId(name) > 0)
        cockpitAt(name, element) = float(value);
}

void gaugeSetPropellerDestroyed(int engine, int destroyed)
{
    // Remains in force until it is set back to 0 or the variables are reset.
    if (cockpitIndexOk(engine, 8))
        g_ct.propDestroyed[engine] = destroyed != 0;
}

bool cockpitDrawPropeller(OBJECT* o)
{
    if (!o)
        return false;
    // Drawn the ordinary way with the hook set aside, so the draw doesn't come back here; the
    // immediate draw applies the node's material.
    const ObDrawHook hook = o->drawHook;
    o->drawHook = nullptr;
    oglSetWorldMatrix(o->matrix);
    scnRenderEntityImmediate(o);
    o->drawHook = hook;
    return true;
}

// ---------------------------------------------------------------- per-frame update

void cockpitUpdatePropellers(VehicleModelData* data, OBJECT* root)
{
    // Reads the time of the previous update, so the caller may store the new time only after this
    // function returns.
    const double dtMs = g_ct.lastGauge ? double(int32_t(gmlpFrameTime - g_ct.lastGauge)) : 0.0;
    for (int i = 0; i < 8; ++i) {
        const double r = g_ct.propRpm[i];
        // At 1200 rpm a 16 ms frame adds 20 * 0.016 = 0.32 of a turn.
        const double f = cockpitFrac(r / 60 * dtMs / 1000 + g_ct.propFraction[i]);
        g_ct.propFraction[i] = f;
        cockpitAt("propspin", i) = float(f);
        // Runs through its range five times per turn: a fraction of 0.3 gives 1.5 and so 0.5.
        cockpitAt("propeffect", i) = float(cockpitFrac(5 * f));
        // The damage part of the spinning disc: shown from 300 rpm on, off below and when destroyed.
        int state = -1;
        // A destroyed propeller requests state 0 on each call; the speed changes below act only on
        // the frame where 300 rpm is crossed. The value -1 leaves the part alone.
        if (g_ct.propDestroyed[i])
            state = 0;
        else if (r >= 300 && g_ct.prevPropRpm[i] < 300)
            state = 1;
        else if (r < 300 && g_ct.prevPropRpm[i] >= 300)
            state = 0;
        if (state >= 0 && data && data->vehicle) {
            char part[24];
            // Engines are counted from 0 here but from 1 in part and node names.
            std::snprintf(part, sizeof part, "propstate%u", unsigned(i + 1));
            visdamSetPartStateByName(data->vehicle, part, state);
        }
        int alpha;
        // Blades fade as the speed rises: 255 at rest, 133 at 150 rpm and 10 at 300. A destroyed
        // propeller stays opaque.
        if (g_ct.propDestroyed[i])
            alpha = 255;
        else if (r > 300)
            alpha = 10;
        else
            alpha = int(std::trunc((1 - std::fabs(r) / 300) * 245 + 10.5));
        if (root) {
            char name[32];
            for (const char* pattern : {"propa%u", "propa%u_vd"}) {
                std::snprintf(name, sizeof name, pattern, unsigned(i + 1));
                OBJECT* n = nullptr;
                obtreeFindByName(&n, root, name);
                if (n)
                    cockpitPropellerNodes(n, uint8_t(alpha));
            }
        }
        // Stored last, because the crossing test above needs the old value.
        g_ct.prevPropRpm[i] = r;
    }
    for (int k = 0; k < 32; ++k) {
        const double w = cockpitFrac(g_ct.wheelSpeed[k] * dtMs / 1000 + g_ct.wheelFraction[k]);
        g_ct.wheelFraction[k] = w;
        // The row runs opposite to the fraction: a quarter turn gives 0.75.
        cockpitAt("wrotate", k) = float(1 - w);
    }
    for (int t = 0; t < 4; ++t) {
        float& o = g_ct.trackOffset[t];
        o += float(g_ct.trackSpeed[t] * dtMs / 1000);
        // Wrapping keeps the float small enough to retain fine steps. One subtraction suffices as
        // long as a single step is below 1000.
        if (o > 1000)
            o -= 1000;
        else if (o < -1000)
            o += 1000;
    }
}

void cockpitUpdateGauges(VehicleModelData* d, OBJECT* object)
{
    // Without vehicle data nothing moves, and the stored time is left alone too.
    if (!d)
        return;
    cockpitBuild();
    const uint32_t now = gmlpFrameTime;
    // Zero on the first update, so the rate-limited levers don't jump by an unknown interval.
    const double dt = g_ct.lastGauge ? int32_t(now - g_ct.lastGauge) / 1000.0 : 0.0;
    const VehicleDynamicsState& s = d->state;

    // 1. Controls.
    cockpitAt("raileron") = float(-d->aileron.position);
    cockpitAt("laileron") = float(d->aileron.position);
    cockpitAt("elevator") = float(d->elevator.position);
    cockpitAt("rudder") = float(d->rudder.position);
    // One throttle position drives all eight elements.
    for (int i = 0; i < 8; ++i)
        cockpitAt("throttle", i) = float(d->throttle.position);

    // 2, 3. Vertical speed and altitude.
    cockpitAt("vsim") = float(-s.velocity[2]);
    cockpitAt("vsift") = float(-s.velocity[2] * 3.281 * 60);
    const double h = s.position[2];
    // Each hand receives the whole height, not its own remainder; these rows are marked cyclic for
    // that reason.
    cockpitAt("alt1m") = cockpitAt("alt10m") = float(h);
    cockpitAt("alt1ft") = cockpitAt("alt10ft") = cockpitAt("alt100ft") = float(h * 3.281);

    // 4. Turn rate from the heading vector, sampled only when the clock has moved on.
    if (now != g_ct.lastTurnSample) {
        double hx = s.rotation[1][0], hy = s.rotation[1][1];
        const double len = std::hypot(hx, hy);
        // With the nose near vertical the horizontal part has no usable direction, so the last
        // heading and turn rate are kept.
        if (len > 1e-9) {
            hx /= len;
            hy /= len;
            const double sdt = g_ct.lastTurnSample ? int32_t(now - g_ct.lastTurnSample) / 1000.0 : 0.0;
            if (sdt > 0) {
                // The cross product of two unit vectors is the sine of the angle between them; the
                // clamp keeps rounding errors within the domain of asin.
                const double cross = std::clamp(hx * g_ct.heading[1] - g_ct.heading[0] * hy, -1.0, 1.0);
                // Four parts old value to one part new. From a rate of 0, a heading change from
                // (0, 1) by one degree toward +x in 0.1 s measures -10 and stores -2.
                g_ct.turn = (4 * g_ct.turn - std::asin(cross) / sdt * kDeg) / 5;
            }
            g_ct.heading[0] = hx;
            g_ct.heading[1] = hy;
        }
        g_ct.lastTurnSample = now;
    }
    cockpitAt("turndeg") = float(g_ct.turn);

    // 5. Bank.
    Vec3d bank;
    eulerCombine(&bank, Vec3d{s.angles[0], s.angles[1], s.angles[2]}, Vec3d{0, -s.angles[1], 0});
    cockpitAt("bankdeg") = float(-bank.x * kDeg);

    // 6. Slip: the flight velocity in the body frame, faded in below 10 m/s.
    double body[3];
    cockpitTransform(d->worldToBody, s.velocity, body);
    const double speed = std::sqrt(s.velocity[0] * s.velocity[0] + s.velocity[1] * s.velocity[1] +
                                   s.velocity[2] * s.velocity[2]);
    double slip = speed > 0 ? std::atan2(body[0], body[1]) * kDeg : 0.0;
    // At very low speed the direction of motion is mostly noise. An angle of 8 degrees at 5 m/s is
    // shown as 4.
    if (speed < 10)
        slip *= speed / 10;
    cockpitAt("slipdeg") = float(slip);

    // 7. Artificial horizon: the world's up in the body frame.
    const double up[3] = {0, 0, 1};
    double u[3];
    cockpitTransform(d->worldToBody, up, u);
    const double roll = std::atan2(u[0], u[2]);
    // Takes the roll out before pitch is measured. The result is the length of up in the body's
    // x-z plane, never negative, so pitch stays within 90 degrees either way; upside down and
    // level gives roll 180 and pitch 0.
    const double z2 = u[0] * std::sin(roll) + u[2] * std::cos(roll);
    cockpitAt("artificialhpitch") = float(std::atan2(u[1], z2) * kDeg);
    cockpitAt("artificialhroll") = float(roll * kDeg);

    // 8. Heading.
    const double fwd[3] = {0, 1, 0};
    double f[3];
    cockpitTransform(d->bodyToWorld, fwd, f);
    // The angle is 0 along world +y and 90 along +x, and both compasses get the same value.
    cockpitAt("dgyro") = cockpitAt("magcompass") = float(std::atan2(f[0], f[1]) * kDeg);

    // 9. Gear lights.
    const double g = d->gearPosition;
    // The index picks a row of the table below: up, down or moving. The small margins let a
    // position that stops just short of either end count as arrived.
    const int lights = g <= 0.001 ? 0 : g >= 0.999 ? 1 : 2;
    const char* const kLights[3][3] = {
        {"gearlup", "gearrup", "gearcup"}, {"gearldown", "gearrdown", "gearcdown"}, {"gearlmov", "gearrmov", "gearcmov"}};
    for (int k = 0; k < 3; ++k)
        for (const char* n : kLights[k])
            cockpitAt(n) = k == lights ? 1.0f : 0.0f;

    // 10. States the record holds: triggers, steering, clutches, each position's hatch and canopy,
    // each turret's setting, trims and brakes (the switches without a simulation field keep what
    // gaugeSetSwitch gave them).
    const VehicleMountState& m = d->fm.mount;
    // Written anew on each update, so a value given to one of these rows through gaugeSetSwitch
    // doesn't last.
    cockpitAt("maintrigger") = float(m.primaryTrigger[0] != 0);
    cockpitAt("secondtrigger") = float(m.secondaryTrigger[0] != 0);
    cockpitAt("wsteer") = float(d->fm.steering);
    cockpitAt("lefttrackclutch") = float(d->fm.steerLeft);
    cockpitAt("righttrackclutch") = float(d->fm.steerRight);
    for (int k = 0; k < 16; ++k) {
        cockpitAt("hatchcontrol", k) = float(m.hatchOpen[k]);
        cockpitAt("canopycontrol", k) = float(m.canopyOpen[k]);
        // Shared storage makes this turn ttraversewheel as well; the elevation below also drives
        // televatewheel and flexelevate, and the limited traverse drives flextraverse.
        cockpitAt("ttraverse", k) = m.traverse[k];
        cockpitAt("televate", k) = m.elevation[k];
        cockpitAt("ttraversestops", k) = m.limitedTraverse[k];
    }
    cockpitAt("rtrim") = float(d->rudder.trim);
    cockpitAt("etrim") = float(d->elevator.trim);
    cockpitAt("atrim") = float(d->aileron.trim);
    cockpitAt("brakel") = float(d->brakeLeft);
    cockpitAt("braker") = float(d->brakeRight);
    cockpitAt("brakeb") = float(d->brakeBoth);

    // 11. Levers at a limited rate.
    cockpitAt("gearhandle") = cockpitApproach(cockpitAt("gearhandle"), d->gearTarget, 2, dt);
    for (int i = 0; i < 8; ++i)
        cockpitAt("cflaps", i) = cockpitApproach(cockpitAt("cflaps", i), d->flapPosition, d->flapDeploySpeed, dt);
    cockpitAt("flaplever") = cockpitApproach(cockpitAt("flaplever"), d->flapTarget, 2, dt);

    // 12. Totals.
    float ammo = 0;
    for (int i = 0; i < 16; ++i)
        ammo += cockpitAt("ammocounter", i);
    cockpitAt("totalammo") = ammo;
    float fuel = 0;
    int reported = 0;
    for (int i = 0; i < 8; ++i)
        if (g_ct.fuelReported[i]) {
            fuel += cockpitAt("fuelgauge", i);
            ++reported;
            g_ct.fuelReported[i] = 0;
        }
    // The total is the mean of the reported tanks: 0.5 and 1.0 give 0.75. With no report the
    // previous value stays.
    if (reported)
        cockpitAt("totalfuel") = fuel / float(reported);

    // 13. Clock.
    uint32_t tod = 0;
    todGetTime(&tod);
    const double t = tod;
    // Each hand keeps its fraction and so moves smoothly: 45000 s gives 12.5 hours, 30 minutes and
    // 0 seconds.
    cockpitAt("clockhr") = float(std::fmod(t / 3600, 24.0));
    cockpitAt("clockmin") = float(std::fmod(t / 60, 60.0));
    cockpitAt("clocksec") = float(std::fmod(t, 60.0));

    // 14. Height above ground within 1000 m.
    // The terrain objects stand in the render frame: the world position goes there, the hit back.
    Vec3f top, bottom;
    worldToRender(&top, Vec3d{s.position[0], s.position[1], h});
    worldToRender(&bottom, Vec3d{s.position[0], s.position[1], h - 1000});
    const float seg[6] = {top.x, top.y, top.z, bottom.x, bottom.y, bottom.z};
    float hitZ = 0;
    Vec3d ground{};
    const bool hit = trncdCheckTerrainDown(seg, &hitZ) != 0;
    // The hit height is in the render frame, so it must be converted before it can be compared
    // with the world height.
    if (hit)
        renderToWorld(&ground, Vec3f{top.x, top.y, hitZ});
    // With no terrain found along the segment the reading stays at its 1000 m limit.
    const float agl = hit ? float(h - ground.z) : 1000.0f;
    cockpitAt("aglmeters") = agl;
    cockpitAt("aglfeet") = agl * 2.81f;

    // 15. Propellers and wheels, then the model.
    cockpitUpdatePropellers(d, object);
    // A clock reading of 0 is stored as 1, because 0 means that no update has run.
    g_ct.lastGauge = now ? now : 1;
    // Comes last so that the model shows the rows written above in the same frame.
    cockpitApplyModelVariables(object);
}
