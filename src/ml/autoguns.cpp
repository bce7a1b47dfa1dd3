/*
 * Runs guns fixed to terrain objects: they pick vehicles, aim with a human-like error, lead their
 * target and fire through the ordinary weapon code. trnReadAutoGunFile fills the type and group
 * tables, and must come before trnAddAutoGun, which builds a gun from them, links it into one
 * shared list and leaves it hidden. Each frame trnUpdateAutoGunsFrom sorts that list by distance
 * from the eye and gives the nearest enabled guns a full step: target, burst, error, lead, turn,
 * model, fire. Guns hold plain pointers to vehicles and to the type table, so a vehicle must be
 * passed to trnAutoGunForgetVehicle before it goes. The collision worker reads the same guns, so
 * updating and removing wait until it is idle.
 */
#include "ml/autoguns.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/rand.h"
#include "core/world.h"
#include "fps/fps.h"
#include "net/strat.h"
#include "script/tutorial.h"
#include "sound/sndslot.h"
#include "veh/fmammo.h"
#include "veh/fmatmos.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "veh/vehweapon.h"
#include "weap/weap.h"
#include "weap/weapammo.h"
#include "weap/weapfx.h"
#include "world/dof.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trncd.h"
#include "world/trnent.h"
#include "world/trnobj.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
// A traverse limit above this counts as unlimited in visible(), which then skips the heading test.
constexpr float kNoLimitTraverse = 3.1241393368691206f; // 179 degrees
// Collision flags of the guns' rounds: they damage and meet only the player's own vehicle (each
// client runs the guns against itself); against aircraft they pass terrain objects and ground.
constexpr uint32_t kFireFlags = 0xE006;
constexpr uint32_t kFireFlagsAir = 0xE226;

// Indexed by type number, then by country. Guns keep pointers into this table, so its entries must
// stay in place while guns exist.
AutoGunType g_types[AUTOGUN_TYPES];
WEAPON_SPEC g_groups[AUTOGUN_GROUPS][AUTOGUN_GROUP_KEYS];
// How many keys of each g_groups row are filled; entries past the count are not looked at.
int g_groupCounts[AUTOGUN_GROUPS];
AutoGun* g_head = nullptr;
// Either this or g_runForTest lets the update do its work; with both false the guns stand still.
bool g_run = false;
bool g_runForTest = false;
bool g_leadOn = true;
int g_made = 0; // names the gun models

uint32_t nowMs() { return gmlpFrameTime; }
// Game-clock differences are signed 32-bit: the wrap runs like any other frame.
int32_t since(uint32_t now, uint32_t then) { return int32_t(now - then); }

// Indexes with the gun's country unchecked: trnAddAutoGun has refused countries outside the table
// before a gun exists.
const AutoGunSlot& slotOf(const AutoGun* g) { return g->type->slots[g->country]; }

double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double len3(const double a[3]) { return std::sqrt(dot3(a, a)); }
void cross3(double out[3], const double a[3], const double b[3])
{
    // Built aside first, so out may be the same array as a or b.
    const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(out, r, sizeof r);
}

void toRender(float out[3], const double w[3])
{
    Vec3f r;
    worldToRender(&r, Vec3d{w[0], w[1], w[2]});
    out[0] = r.x, out[1] = r.y, out[2] = r.z;
}
void toWorld(double out[3], const float r[3])
{
    Vec3d w;
    renderToWorld(&w, Vec3f{r[0], r[1], r[2]});
    out[0] = w.x, out[1] = w.y, out[2] = w.z;
}

// ---- the type file ---------------------------------------------------------------------------------

void copyWord(char* out, size_t size, const char* field)
{
    // Leading blanks are skipped and the word ends at the next blank or when the buffer is full: "
    // abc def" gives "abc", and a blank field gives an empty string.
    while (*field == ' ' || *field == '\t')
        ++field;
    size_t n = 0;
    while (field[n] && field[n] != ' ' && field[n] != '\t' && n + 1 < size)
        ++n;
    std::memcpy(out, field, n);
    out[n] = '\0';
}

// Splits at commas (at most `most` fields, each cut to its buffer).
int splitCommas(char fields[][128], int most, const char* line)
{
    int n = 0;
    const char* p = line;
    while (n < most) {
        // An empty field between two commas still counts, so later columns keep their numbers:
        // "4,,x" gives three fields. Text after the last permitted field is dropped.
        const char* c = std::strchr(p, ',');
        const size_t len = c ? size_t(c - p) : std::strlen(p);
        const size_t keep = std::min(len, size_t(127));
        std::memcpy(fields[n], p, keep);
        fields[n][keep] = '\0';
        ++n;
        if (!c)
            break;
        p = c + 1;
    }
    return n;
}

// Fills one type and country slot from a comma-separated row whose columns are numbered from 1.
// The loop ends at the last column present, so a short row leaves the later settings of the slot
// as they were, and fields that were not split are not read.
void readTypeRow(const char* line)
{
    char f[21][128];
    const int n = splitCommas(f, 21, line);
    if (n < 2)
        return;
    const int type = std::atoi(f[0]), country = std::atoi(f[1]);
    // A type of 32 or more, or a country outside 1 to 7, makes no gun.
    if (type <= 0 || type >= AUTOGUN_TYPES || country <= 0 || country >= AUTOGUN_COUNTRIES)
        return;
    AutoGunSlot& s = g_types[type].slots[country];
    // Takes the 1-based column number, while f is 0-based: num(6) reads f[5].
    auto num = [&](int column) { return float(std::atof(f[column - 1])); };
    for (int c = 3; c <= n; ++c) {
        switch (c) {
        case 3: copyWord(s.modelName, sizeof s.modelName, f[2]); break;
        case 4: copyWord(s.weaponName, sizeof s.weaponName, f[3]); break;
        case 5: copyWord(s.beltName, sizeof s.beltName, f[4]); break;
        // Angles are in degrees in the file and in radians from here on; slewError is the
        // exception and is converted where it is used.
        case 6: s.maxError = float(num(6) * kDeg); break;
        case 7: s.minError = float(num(7) * kDeg); break;
        case 8: s.convergenceTime = num(8); break;
        case 9: s.speedError = num(9); break;
        case 10: s.slewError = num(10); break;
        case 11: s.elevationTolerance = float(num(11) * kDeg); break;
        case 12: s.range = s.range2 = num(12); break;
        // Columns 13 to 15 land in groups[0] to groups[2]. That index is the priority priorityOf()
        // returns, so column 13 names the preferred targets.
        case 13: case 14: case 15: s.groups[c - 13] = std::atoi(f[c - 1]); break;
        case 16: s.alwaysFire = std::atoi(f[15]); break;
        case 17: copyWord(s.fireSound, sizeof s.fireSound, f[16]); break;
        case 18: copyWord(s.cycleSound, sizeof s.cycleSound, f[17]); break;
        case 19: s.elevationRate = float(num(19) * kDeg); break;
        case 20: s.traverseRate = float(num(20) * kDeg); break;
        default: break;
        }
    }
}

// Adds one vehicle key to a group. A group number outside the table, a full group or a line
// without a comma is passed over silently.
void readGroupKey(int group, const char* line)
{
    if (group < 0 || group >= AUTOGUN_GROUPS || g_groupCounts[group] >= AUTOGUN_GROUP_KEYS)
        return;
    char f[2][128] = {};
    if (splitCommas(f, 2, line) < 2)
        return;
    char text[300];
    // The two fields are joined with nothing between them and ".0" is appended, so "a,b" is parsed
    // as "ab.0".
    std::snprintf(text, sizeof text, "%s%s.0", f[0], f[1]);
    WEAPON_SPEC key{};
    weapParseIdentString(&key, text);
    // A key whose class and category are both zero is dropped; stored, it would match any vehicle
    // with a zero class and category.
    if (key.wClass || key.wCategory)
        g_groups[group][g_groupCounts[group]++] = key;
}

// ---- targets ---------------------------------------------------------------------------------------

bool isAir(const Vehicle* v) { return v && v->type && v->type->Type == VEH_TYPE_AIR; }
bool isPerson(const Vehicle* v) { return v && v->type && v->type->Type == VEH_TYPE_PERSON; }

// A burning vehicle is no target: its hull fire, or any engine or fuel fire its states show.
// (The engine fires count too: a vehicle with a burning engine is burning to anyone who sees it.)
bool isBurning(const Vehicle* v)
{
    const VehicleVisualState& s = v->vis;
    if (s.tankFireActive == 1)
        return true;
    for (int e = 0; e < VISDAM_EMITTERS; ++e)
        if (s.engineFire[e] || s.fuelFire[e])
            return true;
    return false;
}

// The player's vehicle takes its velocity from its own control state when it has one; others use
// the velocity stored on the vehicle. The pointer is borrowed from the vehicle.
const double* velocityOf(const Vehicle* v)
{
    return (v == playerGetVehicle() && v->ownControl) ? v->ownControl->velocity : v->velocity;
}
// Read from the received motion for the player's vehicle too, unlike the velocity.
const double* accelerationOf(const Vehicle* v) { return v->motion.received.acceleration; }

// The offset is added without rotation, so the eye stays at one place in the world while the gun
// turns.
void viewPointOf(double out[3], const AutoGun* g)
{
    out[0] = g->pivot[0] + g->viewOffset[0];
    out[1] = g->pivot[1] + g->viewOffset[1];
    out[2] = g->pivot[2] + g->viewOffset[2];
}

// The points a gun looks at: the own vehicle's model box (centre and corners), else the
// position (a soldier's raised to the middle of its box).
int testPoints(double out[9][3], const Vehicle* v)
{
    const double* p = vehPosition(v);
    OBJECT* model = vehModelPart(v, 7);
    // A box whose minimum lies above its maximum in x is taken as unset, and the position is used
    // instead.
    if (v == playerGetVehicle() && v->modelData && model && model->boxMin[0] <= model->boxMax[0]) {
        float lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = model->boxMin[k];
            hi[k] = model->boxMax[k];
        }
        // The centre comes first, so visible() can often finish on its first point without trying
        // the corners.
        float c[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
        toWorld(out[0], c);
        for (int i = 0; i < 8; ++i) {
            // The three low bits of i choose the corner: i = 5 gives high x, low y, high z.
            const float r[3] = {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]};
            toWorld(out[1 + i], r);
        }
        return 9;
    }
    out[0][0] = p[0], out[0][1] = p[1], out[0][2] = p[2];
    if (isPerson(v))
        if (OBJECT* t = v->trooperObject; t && t->boxMin[2] <= t->boxMax[2])
            out[0][2] = p[2] + std::fabs(double(t->boxMax[2]) - t->boxMin[2]) / 2;
    return 1;
}

// The scan test (aim false: the elevation tolerance widens the limits) and the aim test.
bool visible(const AutoGun* g, const Vehicle* v, bool aim)
{
    const AutoGunSlot& s = slotOf(g);
    double eye[3];
    viewPointOf(eye, g);
    double pts[9][3];
    const int n = testPoints(pts, v);
    // The wider scan limits let a vehicle just outside the gun's arc become a candidate before it
    // can be aimed at.
    const float tol = aim ? 0.0f : s.elevationTolerance;
    for (int i = 0; i < n; ++i) {
        const double D[3] = {pts[i][0] - eye[0], pts[i][1] - eye[1], pts[i][2] - eye[2]};
        const double d = len3(D);
        // One point out of range ends the test for the whole vehicle, even if later points are
        // nearer. An earlier point may already have answered true.
        if (d > s.range)
            return false;
        // At zero distance there is no direction, and the divisions below would fail.
        if (d <= 0)
            continue;
        const double e = std::asin(std::clamp(D[2] / d, -1.0, 1.0));
        if (e < g->elevationMin - tol || e > g->elevationMax + tol)
            continue;
        if (g->traverseLimit <= kNoLimitTraverse) {
            // The cosine of the angle in space between the sight line and the level base heading,
            // so height counts as well: a point straight ahead but 30 degrees up is 30 degrees
            // off.
            const double c = (D[1] * std::cos(g->baseHeading) + D[0] * std::sin(g->baseHeading)) / d;
            if (std::acos(std::clamp(c, -1.0, 1.0)) > g->traverseLimit + tol)
                continue;
        }
        // Aircraft need range and angles alone; the line of sight to them is not tested against
        // terrain objects.
        if (isAir(v))
            return true;
        float from[3], to[3];
        toRender(from, eye);
        toRender(to, pts[i]);
        // A true result from trncdLineOfSight means something stands in the way. One clear point
        // is enough to see the vehicle.
        if (!trncdLineOfSight(from, to, nullptr))
            return true;
    }
    return false;
}

// Returns the position, 0 to 2, of the first of the gun's groups that holds the vehicle's class
// and category; lower is better and -1 means no target. With groups 4, 2, 7 and a vehicle listed
// in 2 and 7 the answer is 1.
int priorityOf(const AutoGun* g, const Vehicle* v)
{
    if (!v->type)
        return -1;
    const WEAPON_SPEC mine = v->type->WeaponSpec;
    for (int j = 0; j < 3; ++j) {
        const int group = slotOf(g).groups[j];
        if (group < 0 || group >= AUTOGUN_GROUPS)
            continue;
        for (int k = 0; k < g_groupCounts[group]; ++k)
            if (g_groups[group][k].wClass == mine.wClass && g_groups[group][k].wCategory == mine.wCategory)
                return j;
    }
    return -1;
}

// Death is asked about for soldiers alone; other vehicles count as alive here, and burning ones
// are dropped by isBurning().
bool alive(const Vehicle* v)
{
    if (!isPerson(v))
        return true;
    return v == playerGetVehicle() ? !fpFPSIsDead() : !v->dead;
}

// Online, a vehicle of country 0 is an enemy to each side.
bool enemyOf(const AutoGun* g, const Vehicle* v)
{
    if (!rnmainIsOnline())
        return true; // offline every side counts as enemy
    return v->country == 0 || vehSideOfCountry(v->country) != vehSideOfCountry(g->country);
}

// One advantage is enough: nearer, a lower priority number, or seen against unseen. At 900 with
// priority 0 a vehicle beats one at 300 with priority 2, because 0 < 2.
bool beats(float d, int p, bool seen, float od, int op, bool oseen)
{
    return d < od || p < op || (seen && !oseen);
}

// Refills the candidate list by walking the vehicle list and inserting each suitable vehicle at
// its place. The list has a fixed length, so an insertion pushes the last entry out.
void rebuildCandidates(AutoGun* g)
{
    // The old list is saved before clearing, because a former candidate is allowed to stay when
    // out of sight and a new one is not.
    Vehicle* old[AUTOGUN_CANDIDATES];
    std::memcpy(old, g->candidates, sizeof old);
    for (int i = 0; i < AUTOGUN_CANDIDATES; ++i) {
        g->candidates[i] = nullptr;
        // Empty places get a huge distance, a poor priority and "unseen", so ordinary vehicles win
        // against them without a special case.
        g->candidateDistance[i] = 1e8f;
        g->candidatePriority[i] = 100;
        g->candidateSeen[i] = 0;
    }
    const AutoGunSlot& s = slotOf(g);
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next) {
        if (v->vehicleId < 0 || !v->type || v->type->Type == VEH_TYPE_FLOATER || !v->objectData)
            continue;
        if (!enemyOf(g, v))
            continue;
        const int priority = priorityOf(g, v);
        if (priority < 0 || !alive(v) || isBurning(v))
            continue;
        const double* p = vehPosition(v);
        const double D[3] = {p[0] - g->pivot[0], p[1] - g->pivot[1], p[2] - g->pivot[2]};
        // Measured from the pivot, whereas visible() measures its range from the view point.
        const float distance = float(len3(D));
        const bool seen = visible(g, v, false);
        if (!seen) {
            // A former candidate out of sight stays within 1.5 x range, unseen.
            if (!(std::find(old, old + AUTOGUN_CANDIDATES, v) != old + AUTOGUN_CANDIDATES &&
                  distance <= 1.5f * s.range))
                continue;
        }
        const int last = AUTOGUN_CANDIDATES - 1;
        // Checked against the last place first: a vehicle that does not beat it cannot enter the
        // list.
        if (!beats(distance, priority, seen, g->candidateDistance[last], g->candidatePriority[last],
                   g->candidateSeen[last]))
            continue;
        int at = last;
        // Moves weaker entries one place back until the entry ahead holds its ground. The four
        // arrays describe the same places and must be shifted together.
        while (at > 0 && beats(distance, priority, seen, g->candidateDistance[at - 1], g->candidatePriority[at - 1],
                               g->candidateSeen[at - 1])) {
            g->candidates[at] = g->candidates[at - 1];
            g->candidateDistance[at] = g->candidateDistance[at - 1];
            g->candidatePriority[at] = g->candidatePriority[at - 1];
            g->candidateSeen[at] = g->candidateSeen[at - 1];
            --at;
        }
        g->candidates[at] = v;
        g->candidateDistance[at] = distance;
        g->candidatePriority[at] = priority;
        g->candidateSeen[at] = seen ? 1 : 0;
    }
}

// Runs on two clocks: the costly scan of the vehicle list about every 10 seconds, and the choice
// among the candidates about every second.
void chooseTarget(AutoGun* g, uint32_t now)
{
    // The signed difference keeps working when the clock wraps: now = 5 and nextScan = 0xFFFFFFFB
    // differ by 10, so the scan is due.
    if (since(now, g->nextScan) >= 0) {
        rebuildCandidates(g);
        // The next scan is 10000 to 10499 ms away; the random part spreads the guns' scans over
        // different frames.
        g->nextScan = now + 10000 + uint32_t(randNext() % 500);
    }
    if (since(now, g->nextChoice) < 0)
        return;
    g->nextChoice = now + 1000 + uint32_t(randNext() % 100);
    Vehicle* before = g->target;
    g->previousTarget = before;
    Vehicle* chosen = nullptr;
    Vehicle* lastTested = nullptr;
    // The list order is the preference, so the first candidate that passes the aim test wins.
    for (Vehicle* v : g->candidates) {
        if (!v)
            continue;
        lastTested = v;
        if (visible(g, v, true)) {
            chosen = v;
            break;
        }
    }
    // With nobody visible the last candidate tested is still followed, but seen = 0 forbids fire
    // and lets the aim error grow.
    g->target = chosen ? chosen : lastTested;
    g->seen = chosen ? 1 : 0;
    // The offset includes a body or hull part of the old target, which means nothing on another
    // vehicle.
    if (g->target != before)
        g->errorOffset[0] = g->errorOffset[1] = g->errorOffset[2] = 0;
}

// ---- aim, lead, turn ---------------------------------------------------------------------------------

double uniform() { return double(randNext()) / 32767.0; }

// A random point in a cube around zero is scaled to length 1. Points too near zero to scale are
// drawn again, and after eight such draws the answer is straight up.
void randomUnit(double n[3])
{
    for (int tries = 0; tries < 8; ++tries) {
        for (int k = 0; k < 3; ++k)
            n[k] = uniform() - 0.5;
        const double l = len3(n);
        if (l > 1e-9) {
            for (int k = 0; k < 3; ++k)
                n[k] /= l;
            return;
        }
    }
    n[0] = n[1] = 0, n[2] = 1;
}

// A part of the target to aim at, from its position: a soldier's box centre, else the centre of
// a random hit-map component. False for a soldier without its model.
bool targetPart(double out[3], const Vehicle* v)
{
    out[0] = out[1] = out[2] = 0;
    const double* p = vehPosition(v);
    if (isPerson(v)) {
        OBJECT* m = v->trooperObject;
        if (!m)
            return false;
        float c[3];
        const float local[3] = {(m->boxMin[0] + m->boxMax[0]) / 2, (m->boxMin[1] + m->boxMax[1]) / 2,
                                (m->boxMin[2] + m->boxMax[2]) / 2};
        // Rotates the box centre without adding the matrix's translation, since the result is an
        // offset from the soldier's position.
        for (int k = 0; k < 3; ++k)
            c[k] = local[0] * m->matrix[k] + local[1] * m->matrix[4 + k] + local[2] * m->matrix[8 + k];
        out[0] = c[0];
        out[1] = c[1];
        // The model's z axis runs opposite to the world's, so the sign is turned.
        out[2] = -double(c[2]);
        // The player lying prone gets a fixed height of 1 in place of the box centre.
        if (v == playerGetVehicle() && fpFPSIsProne())
            out[2] = 1;
        return true;
    }
    OBJECT* tree = vehModelPart(v, 8);
    // Without a hit-map tree, or with no numbered component in it, the offset stays zero and the
    // gun aims at the position itself.
    if (!tree)
        return true;
    OBJECT* nodes[64];
    int n = 0;
    // Depth first over the hit-map tree.
    OBJECT* stack[64];
    int top = 0;
    stack[top++] = tree;
    while (top > 0 && n < 64) {
        OBJECT* o = stack[--top];
        // Nodes without a component number are walked through but not offered as aim points.
        if (o->component > 0)
            nodes[n++] = o;
        // Siblings of the root belong to other trees and are left out. The sibling is pushed
        // before the child, so the child is popped first and the walk goes down before it goes
        // across.
        if (o->sibling && o != tree && top < 64)
            stack[top++] = o->sibling;
        if (o->child && top < 64)
            stack[top++] = o->child;
    }
    if (n == 0)
        return true;
    // n is above zero here, so the remainder is defined.
    OBJECT* o = nodes[randNext() % n];
    float c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = o->boundsCentre[0] * o->matrix[k] + o->boundsCentre[1] * o->matrix[4 + k] +
               o->boundsCentre[2] * o->matrix[8 + k] + o->matrix[12 + k];
    double w[3];
    toWorld(w, c);
    // Kept relative to the position, so the aim point travels with the target until the next part
    // is picked.
    for (int k = 0; k < 3; ++k)
        out[k] = w[k] - p[k];
    return true;
}

// A unit vector. Headings run from +y towards +x: traverse 0 looks along y, and 90 degrees with
// level elevation gives (1, 0, 0).
void pointing(double out[3], const AutoGun* g)
{
    out[0] = std::sin(g->traverse) * std::cos(g->elevation);
    out[1] = std::cos(g->traverse) * std::cos(g->elevation);
    out[2] = std::sin(g->elevation);
}

// Moves current towards desired by at most rate * dt: at 0.5 rad/s and 0.1 s that is 0.05. A
// negative rate removes the limit and the angle jumps to its goal; a rate of 0 holds it still.
float turnToward(float current, float desired, float rate, double dt, bool wrap)
{
    double d = double(desired) - current;
    if (wrap) {
        // The short way round: 1.2 pi becomes -0.8 pi.
        while (d > kPi)
            d -= 2 * kPi;
        while (d < -kPi)
            d += 2 * kPi;
    }
    if (rate >= 0) {
        const double most = double(rate) * dt;
        d = std::clamp(d, -most, most);
    }
    return float(current + d);
}

// Turns the barrel towards aim plus lead, within the mount's speeds and limits. Without a target
// it returns to its base heading and level.
void turn(AutoGun* g, const double aim[3], double dt)
{
    const AutoGunSlot& s = slotOf(g);
    float wantTraverse = g->baseHeading, wantElevation = 0;
    if (g->target) {
        double eye[3];
        viewPointOf(eye, g);
        const double D[3] = {aim[0] - eye[0] + g->leadOffset[0], aim[1] - eye[1] + g->leadOffset[1],
                             aim[2] - eye[2] + g->leadOffset[2]};
        // The arguments are x then y, the same heading convention as in pointing().
        wantTraverse = float(std::atan2(D[0], D[1]));
        wantElevation = float(std::atan2(D[2], std::hypot(D[0], D[1])));
    }
    float t = turnToward(g->traverse, wantTraverse, s.traverseRate, dt, true);
    // A limit of 180 degrees stored as a float is 3.1415927, slightly above kPi, so it passes this
    // test.
    if (g->traverseLimit >= kPi) {
        // A mount that turns all the way round keeps its angle within a turn of its heading.
        while (t > g->baseHeading + kPi)
            t -= float(2 * kPi);
        while (t < g->baseHeading - kPi)
            t += float(2 * kPi);
    } else {
        t = std::clamp(t, g->traverseMin, g->traverseMax);
    }
    g->traverse = t;
    // Elevation does not wrap. The clamp needs elevationMin <= elevationMax, which
    // trnReadAutoGunLimits ensures.
    g->elevation = std::clamp(turnToward(g->elevation, wantElevation, s.elevationRate, dt, false), g->elevationMin,
                              g->elevationMax);
}

// ---- model, fire, sound ------------------------------------------------------------------------------

void setExplicit(OBJECT* node, int kindId, const float m[16])
{
    if (!node)
        return;
    if ((node->flags & 0xE0000000u) && node->dof && node->dof->kindId == kindId) {
        std::memcpy(node->dof->explicitLocal, m, 16 * sizeof(float));
        node->dof->flags |= DOF_EXPLICIT;
    }
    // The walk goes on below a match, so each node of this kind in the tree receives the matrix.
    for (OBJECT* c = node->child; c; c = c->sibling)
        setExplicit(c, kindId, m);
}

// Poses the model from the current traverse and elevation and refreshes its matrices. fire() reads
// the muzzle position from these matrices, so this has to run first.
void placeModel(AutoGun* g)
{
    if (!g->model)
        return;
    float m[16];
    std::memcpy(m, g->baseMatrix, sizeof m);
    // baseMatrix holds rotation alone; the translation is filled in from the pivot on each call.
    toRender(m + 12, g->pivot);
    // The base matrix already contains the mount's heading, so only the difference is applied: at
    // traverse = baseHeading this rotation is the identity.
    const float a = g->traverse - g->baseHeading;
    float rz[16] = {std::cos(a), -std::sin(a), 0, 0, std::sin(a), std::cos(a), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The elevation turns about the DOF's x axis so that a positive angle raises the barrel.
    const float b = g->elevation;
    float rx[16] = {1, 0, 0, 0, 0, std::cos(b), std::sin(b), 0, 0, -std::sin(b), std::cos(b), 0, 0, 0, 0, 1};
    // Nodes of kind 144 carry the traverse and nodes of kind 143 the elevation.
    setExplicit(g->model, 144, rz);
    setExplicit(g->model, 143, rx);
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(g->model->chainMatrix, identity, sizeof identity);
    obtreeUpdateMatrices(g->model, m, identity, m, 0);
}

// Starts a sound at a world position and returns its slot, or 0 if the name is empty, no slot is
// free or the start fails. Callers can thus treat 0 as "nothing playing".
int playAt(const char* name, int kind, int priority, float lo, float hi, const double at[3])
{
    if (!name || !name[0])
        return 0;
    const int id = sndSlotAlloc();
    if (id <= 0)
        return 0;
    sndSlotSetName(id, name);
    sndSlotSetKind(id, kind);
    sndSlotSetPriority(id, priority);
    sndSlotSetMode(id, -101);
    sndSlotSetPosition(id, at[0], at[1], at[2]);
    sndSlotInitMinDistance(id, lo);
    sndSlotInitMaxDistance(id, hi);
    sndSlotSetStartTime(id, int32_t(nowMs()));
    return sndSlotStart(id) ? id : 0;
}

// Ends the loop by shortening its duration and forgets the slot, so that the next shots may start
// a new one. Harmless when no loop is playing.
void stopLoop(AutoGun* g)
{
    if (g->loopSlot > 0)
        sndSlotSetDuration(g->loopSlot, 1);
    g->loopSlot = 0;
}

void fire(AutoGun* g, uint32_t now)
{
    VehicleWeaponSlot& slot = g->slot;
    const weaponType* w = slot.weapon;
    if (!w)
        return;
    const AutoGunSlot& s = slotOf(g);
    // The gun never runs dry.
    if (w->clipSize >= slot.rounds[0])
        slot.rounds[0] = int16_t(std::min(32767, slot.rounds[0] + w->clipSize));
    const double t = double(now) / 1000.0;
    // Taken before weapFire so that the comparison at the end catches the moment a cycle begins,
    // and its sound plays once.
    const bool wasCycling = weapIsCycling(&slot, t) != 0;
    if (g->firePermitted && g->target) {
        double dir[3];
        pointing(dir, g);
        // The firing matrix: rows x, y (forward), z in the world frame.
        double x[3] = {dir[1], -dir[0], 0};
        // x is level and points to the right of the barrel. For a barrel straight up or down its
        // length is zero, so a fixed x axis is used instead of dividing by it.
        const double lx = len3(x);
        if (lx < 1e-9)
            x[0] = 1, x[1] = 0;
        else
            for (double& c : x)
                c /= lx;
        // Completes a right-handed frame: x = (1, 0, 0) and forward (0, 1, 0) give z = (0, 0, 1).
        double z[3];
        cross3(z, x, dir);
        float m[16] = {float(x[0]), float(x[1]), float(x[2]), 0, float(dir[0]), float(dir[1]), float(dir[2]), 0,
                       float(z[0]), float(z[1]), float(z[2]), 0, 0, 0, 0, 1};
        double at[3];
        // The fire point's matrix is in render coordinates and is converted back. A model without
        // a fire point shoots from its view point.
        if (g->firePoint)
            toWorld(at, g->firePoint->matrix + 12);
        else
            viewPointOf(at, g);
        const Vehicle* player = playerGetVehicle();
        // Offline, or with no player vehicle, the gun counts as hostile; otherwise the sides of
        // the two countries decide.
        const int enemy =
            (!rnmainIsOnline() || !player || vehSideOfCountry(player->country) != vehSideOfCountry(g->country)) ? 1 : 0;
        // A target without model data is passed on as remote.
        const int remote = g->target->modelData ? 0 : 1;
        // The time since the last step, 0 on the first one. updateGun sets lastUpdate after this
        // call for that reason.
        const double frame = g->lastUpdate ? since(now, g->lastUpdate) / 1000.0 : 0.0;
        double force[3] = {0, 0, 0}, next = 0;
        weapFire(force, &slot, at, nullptr, m, frame, t, enemy, remote, isAir(g->target) ? kFireFlagsAir : kFireFlags,
                 g->model, nullptr, &next, nullptr);
        // weapFire reports the recoil force; one above the small threshold is the sign that a
        // round really left, and the sound depends on it.
        const bool left = std::fabs(force[0]) >= 0.001 || std::fabs(force[1]) >= 0.001 || std::fabs(force[2]) >= 0.001;
        if (left && s.fireSound[0]) {
            // A single-shot weapon plays one sound per round, while other types keep one loop
            // going, started if none is playing.
            if (w->fireType == weapFT_SINGLESHOT)
                playAt(s.fireSound, 202, 5, 25, 500, g->pivot);
            else if (g->loopSlot <= 0)
                g->loopSlot = playAt(s.fireSound, 203, 3, 25, 500, g->pivot);
        }
    } else {
        // The burst is over or the target is gone, so the loop must not play on.
        stopLoop(g);
    }
    if (!wasCycling && weapIsCycling(&slot, t)) {
        stopLoop(g);
        playAt(s.cycleSound, 202, 5, 5, 40, g->pivot);
    }
}

// Flag 1 of the gun's tree: drawn while the gun is among the active ones. Only the flag changes:
// the model stays in the object lists it was filed in.
void showTree(OBJECT* model, bool on)
{
    if (!model)
        return;
    if (on)
        obSetFlagsTree(model, OBJECT_VISIBLE);
    else
        obClearFlagsTree(model, OBJECT_VISIBLE);
}

// One full step of an active gun. The order matters: the error is added before the lead is
// computed, the lead before the turn, the model is posed before the shot, and lastUpdate is set
// last because the steps before it measure their time from it.
void updateGun(AutoGun* g, uint32_t now)
{
    chooseTarget(g, now);
    double aim[3] = {0, 0, 0};
    if (g->target) {
        const double* p = vehPosition(g->target);
        aim[0] = p[0], aim[1] = p[1], aim[2] = p[2];
    }
    const AutoGunSlot& s = slotOf(g);
    if (g->target && g->seen && since(now, g->nextBurst) >= 0) {
        const double r = uniform(), r2 = uniform();
        // A burst lasts 125 to 500 ms and the next may begin 1000 to 2000 ms after this one began.
        // With r = r2 = 0.5 the gun fires for 313 ms and may start again at 1500 ms.
        g->burstEnd = now + uint32_t(std::lround((r * 0.375 + 0.125) * 1000));
        g->nextBurst = now + uint32_t(std::lround((r2 + 1) * 1000));
    }
    // A gun with alwaysFire set to 1 ignores bursts, but it still needs a target it sees.
    g->firePermitted = (g->target && g->seen && (s.alwaysFire == 1 || since(g->burstEnd, now) > 0)) ? 1 : 0;
    // Shifts aim by the current error on success; on failure aim stays at the target's position
    // and the old lead is kept.
    if (g->target && _CalculateActualAimPnt(g, aim)) {
        // Flying out the lead is costly, so it is done each frame for the player's own ground
        // vehicle or soldier and at most every 250 ms for other targets.
        const bool everyFrame = g->target == playerGetVehicle() && !isAir(g->target);
        if (g_leadOn && (everyFrame || !g->lastLead || since(now, g->lastLead) >= 250))
            trnAutoGunLead(g, aim);
    }
    // A clock that steps back gives 0 rather than a negative turn.
    const double dt = g->lastUpdate ? std::max(0, since(now, g->lastUpdate)) / 1000.0 : 0.0;
    turn(g, aim, dt);
    placeModel(g);
    fire(g, now);
    g->lastUpdate = now;
}

// Also works on a gun that is not in the list: the head is changed only if it is this gun.
void unlink(AutoGun* g)
{
    if (g->previous)
        g->previous->next = g->next;
    else if (g_head == g)
        g_head = g->next;
    if (g->next)
        g->next->previous = g->previous;
    g->previous = g->next = nullptr;
}

// The gun must not be in the list already, since its old neighbours are not repaired.
void linkFront(AutoGun* g)
{
    g->previous = nullptr;
    g->next = g_head;
    if (g_head)
        g_head->previous = g;
    g_head = g;
}

// One pass of insertion by distance: a gun nearer than the one before it moves forward past
// every gun farther than it.
void sortOnce()
{
    // Starts at the second gun, so g->previous is not null. The guns before g are already in
    // order, so one pass sorts the whole list.
    for (AutoGun* g = g_head ? g_head->next : nullptr; g;) {
        // Saved before g is moved, since unlink() clears its links.
        AutoGun* next = g->next;
        if (g->distance2 < g->previous->distance2) {
            AutoGun* before = g->previous;
            // The strict comparison stops at equal distances, so guns equally far away keep their
            // order.
            while (before->previous && before->previous->distance2 > g->distance2)
                before = before->previous;
            unlink(g);
            g->next = before;
            g->previous = before->previous;
            if (before->previous)
                before->previous->next = g;
            else
                g_head = g;
            before->previous = g;
        }
        g = next;
    }
}

// The format must take exactly one string; a null text is printed as empty.
void logLine(const char* format, const char* text)
{
    dbgMessage(DBG_OLD, 1, format, text ? text : "");
}

} // namespace

// ---- public ------------------------------------------------------------------------------------------

int trnReadAutoGunFile()
{
    // Groups start afresh on each read. Type slots are not cleared, so a slot without a row in the
    // file keeps what it had.
    std::memset(g_groups, 0, sizeof g_groups);
    std::memset(g_groupCounts, 0, sizeof g_groupCounts);
    for (int i = 0; i < AUTOGUN_TYPES; ++i)
        g_types[i].number = i;
    const int64_t f = fsOpen("vehicles\\autogun.txt", true);
    if (f < 0) {
        dbgMessage(DBG_OLD, 1, "Unable to read in autogun file");
        return 0;
    }
    char line[1024];
    // The file has two parts: groups with their keys, then, after a line reading "autoguns", the
    // type rows. Once rows is set, group lines are no longer recognised.
    bool rows = false;
    int group = -1; // keys before any "group" line go nowhere
    for (int got; (got = fsReadLine(f, line, sizeof line - 1)) > 0;) {
        size_t len = std::strlen(line);
        // Without this trim a carriage return or trailing blank would make the comparison with
        // "autoguns" fail.
        while (len > 0 && (line[len - 1] == ' ' || line[len - 1] == '\t' || line[len - 1] == '\r'))
            line[--len] = '\0';
        if (len <= 1 || line[0] == '#' || line[0] == '/')
            continue;
        if (!rows) {
            if (std::strcmp(line, "autoguns") == 0) {
                rows = true;
            } else if (std::strncmp(line, "group ", 6) == 0) {
                int g = -1;
                group = std::sscanf(line, "group %d", &g) == 1 ? g : -1;
                // A repeated header for the same group empties it, so the later keys replace the
                // earlier ones. A header without a number sets the group to -1 and its keys are
                // ignored.
                if (group >= 0 && group < AUTOGUN_GROUPS)
                    g_groupCounts[group] = 0;
            } else {
                readGroupKey(group, line);
            }
        } else {
            readTypeRow(line);
        }
    }
    fsClose(f);
    dbgPrintf("Autogun types read");
    return 1;
}

// The guns run in an online game; offline this switches them off.
void trnSetAutoGunsZoduve() { g_run = rnmainIsOnline() != 0; }

// Builds a gun on a terrain object and returns 1, or 0 if the placement node, type, country,
// weapon or model is missing. A failure leaves no gun behind in the list or the entry.
int trnAddAutoGun(OBJECT* base)
{
    if (!base)
        return 0;
    dofApplyAll(base, dofKindTable(), DOF_KIND_COUNT, DOF_KIND_STRIDE);
    OBJECT* place = nullptr;
    obtreeFindDofById(&place, base, 142);
    if (!place) {
        logLine("Unable to find placement point in base object %s", base->name);
        return 0;
    }
    int typeNumber = 0;
    if (!trnAutoGunTypeOfObject(&typeNumber, base) || typeNumber <= 0 || typeNumber >= AUTOGUN_TYPES) {
        dbgMessage(DBG_OLD, 1, "Unable to determine autogun type from base object");
        return 0;
    }
    trnObjectEntry* entry = trnFindObjectEntry(base);
    int country = 1;
    if (rnmainIsOnline()) {
        // Online an object without an entry gets country 0, which the range check below refuses.
        country = entry ? entry->ownerCountry : 0;
    } else if (entry) {
        auto* strat = static_cast<StratDB::StratObject*>(trncdGetStratObject(entry));
        // Offline the country comes from the parent strategy object; without one it stays 1.
        if (StratDB::StratObject* parent = strat ? strat->ParentStratObject() : nullptr)
            country = parent->GameCountry();
    }
    if (country <= 0 || country >= AUTOGUN_COUNTRIES) {
        dbgMessage(DBG_OLD, 1, "Autogun of %s: country %d has no gun", base->name, country);
        return 0;
    }
    const AutoGunSlot& s = g_types[typeNumber].slots[country];
    // Weapon types are filed under lower-case names.
    char lower[sizeof s.weaponName];
    // Goes over the whole buffer, so the terminating zero is copied too.
    for (size_t i = 0; i < sizeof lower; ++i)
        lower[i] = char(std::tolower(static_cast<unsigned char>(s.weaponName[i])));
    weaponType* w = nullptr;
    weapFindWeaponType(&w, lower);
    if (!w) {
        dbgMessage(DBG_OLD, 1, "Autogun weapon %s not found", s.weaponName);
        return 0;
    }
    auto* g = new (std::nothrow) AutoGun{};
    if (!g) {
        dbgMessage(DBG_OLD, 1, "Unable to allocate memory for autogun");
        return 0;
    }
    g->type = &g_types[typeNumber];
    g->country = country;
    g->base = base;
    g->slot.weapon = w;
    vehReadBeltFile(&g->slot, s.beltName, 0);
    // Two clips to start with. fire() adds a clip whenever one clip or less is left: with a clip
    // of 100 the count starts at 200 and goes back to 200 on reaching 100. The cap keeps the sum
    // within a signed 16-bit count.
    g->slot.rounds[0] = int16_t(std::min(32767, 2 * std::max(0, w->clipSize)));
    g->slot.fullLoad[0] = uint16_t(g->slot.rounds[0]);
    g->slot.currentBelt = 0;
    linkFront(g);
    if (entry)
        entry->autoGun = g;

    OBJECT* model = s.modelName[0] ? obpoolGetInstance(s.modelName) : nullptr;
    if (!model) {
        // The gun is already linked and known to the entry, so both are undone before it is
        // deleted.
        unlink(g);
        if (entry)
            entry->autoGun = nullptr;
        delete g;
        dbgMessage(DBG_OLD, 1, "Autogun model %s not found", s.modelName);
        return 0;
    }
    model->flags2 |= 0x10000;
    char name[OB_NAME_LEN];
    // A running number keeps the names of guns with the same model apart; the model name is cut to
    // 50 characters ahead of it.
    std::snprintf(name, sizeof name, "%.50s%d", s.modelName, ++g_made);
    obSetName(model, name);
    dofApplyAll(model, dofKindTable(), DOF_KIND_COUNT, DOF_KIND_STRIDE);
    g->model = model;
    obtreeFindDofById(&g->firePoint, model, 146);
    // A missing fire point or view point is logged but does not stop the gun from being made.
    if (!g->firePoint)
        logLine("Unable to find fire point in autogun %s", model->name);
    obtreeFindDofById(&g->viewPoint, model, 145);
    if (!g->viewPoint)
        logLine("[trnAddAutoGun] ** FAILED ** Unable to find view point in autogun %s", model->name);

    // The pivot: the placement point in the world, lowered by how far the placement node's
    // ground height lies above the building's.
    toWorld(g->pivot, place->matrix + 12);
    g->pivot[2] -= double(place->groundHeight) - base->groundHeight;
    if (g->viewPoint) {
        g->viewOffset[0] = g->viewPoint->localTranslation[0];
        g->viewOffset[1] = g->viewPoint->localTranslation[1];
        // The node's z axis runs opposite to the world's, hence the sign.
        g->viewOffset[2] = -g->viewPoint->localTranslation[2];
    }
    trnReadAutoGunLimits(place->comment, &g->traverseLimit, &g->elevationMax, &g->elevationMin);
    std::memcpy(g->baseMatrix, place->matrix, sizeof g->baseMatrix);
    // The position is kept in pivot alone; placeModel() writes it in.
    g->baseMatrix[12] = g->baseMatrix[13] = g->baseMatrix[14] = 0;
    // The heading of the matrix's y row, in the convention of pointing(): an unturned mount with
    // the row (0, 1, 0) has heading 0.
    const float h = std::atan2(place->matrix[4], place->matrix[5]);
    g->traverseMin = h - g->traverseLimit;
    g->traverseMax = h + g->traverseLimit;
    // With a heading of 30 degrees and a limit of 45 the arc runs from -15 to 75, and its middle
    // is 30 again.
    g->baseHeading = (g->traverseMin + g->traverseMax) / 2;
    g->traverse = g->baseHeading;
    // Hidden until the update counts the gun among the active ones.
    showTree(model, false);
    OBJECT* collide = nullptr;
    trncdCollectCollideObjects(&collide, model);
    g->collideObject = collide ? collide : model;
    model->owner = base;
    if (entry)
        entry->attached = model; // a blast on the building reaches the gun too
    // Gives the model valid matrices at its rest pose before the first update reaches it.
    placeModel(g);
    dbgPrintf("Autogun %s made on %s (type %d, country %d)", model->name, base->name, typeNumber, country);
    return 1;
}

void trnRemoveAutoGun(AutoGun** ref)
{
    if (!ref || !*ref)
        return;
    // Copied out first: ref may be the entry's own autoGun pointer, which is cleared below before
    // the gun is deleted.
    AutoGun* g = *ref;
    // The collision worker walks the list and tests the gun's model.
    weapWaitForCollisionWorkerIdle();
    stopLoop(g);
    if (trnObjectEntry* e = trnFindObjectEntry(g->base)) {
        // The entry is cleared only where it still refers to this gun or its model.
        if (e->autoGun == g)
            e->autoGun = nullptr;
        if (e->attached == g->model)
            e->attached = nullptr;
    }
    if (g->model) {
        dbgPrintf("Autogun %s removed", g->model->name);
        obpoolQueueRelease(g->model);
    }
    unlink(g);
    delete g;
    *ref = nullptr;
}

// Takes effect at the next update, which hides and silences a disabled gun and gives its place to
// the next nearest.
int trnDisableAutoGun(AutoGun* gun, int flag)
{
    if (!gun)
        return 0;
    gun->disabled = flag != 0;
    return 1;
}

// Hands out the head of the live list, not a copy; out may be null.
int trnGetAutoGuns(AutoGun** out)
{
    if (out)
        *out = g_head;
    return 1;
}

// Clears each reference the guns hold to the vehicle. Guns that are inactive or disabled are
// covered too, since they keep their old targets and candidates.
int trnAutoGunForgetVehicle(const Vehicle* vehicle)
{
    for (AutoGun* g = g_head; g; g = g->next) {
        if (g->target == vehicle)
            g->target = nullptr;
        if (g->previousTarget == vehicle)
            g->previousTarget = nullptr;
        for (int i = 0; i < AUTOGUN_CANDIDATES; ++i)
            if (g->candidates[i] == vehicle) {
                // Leaves a gap with the values of an empty place; chooseTarget() skips it and the
                // next scan fills the list anew.
                g->candidates[i] = nullptr;
                g->candidateDistance[i] = 1e8f;
                g->candidatePriority[i] = 100;
                g->candidateSeen[i] = 0;
            }
    }
    return 1;
}

// Uses the camera as the eye, converted from render to world coordinates.
int trnUpdateAutoGuns()
{
    const Vec3f r = camEyePosition();
    const float rf[3] = {r.x, r.y, r.z};
    double eye[3];
    toWorld(eye, rf);
    return trnUpdateAutoGunsFrom(eye);
}

// Takes the eye in world coordinates. It does nothing while the guns are switched off, the list is
// empty or a tutorial is running.
int trnUpdateAutoGunsFrom(const double eye[3])
{
    if (!(g_run || g_runForTest) || !g_head)
        return 1;
    if (TutorialManager* t = TutorialManager::GetInstance(); t && t->IsRunning())
        return 1;
    // The collision worker reads the guns: nothing moves while it runs.
    weapWaitForCollisionWorkerIdle();
    const uint32_t now = nowMs();
    for (AutoGun* g = g_head; g; g = g->next) {
        const double dx = g->pivot[0] - eye[0], dy = g->pivot[1] - eye[1];
        // Height is left out, and the square is enough because only the order counts.
        g->distance2 = float(dx * dx + dy * dy);
    }
    sortOnce();
    int updated = 0;
    for (AutoGun* g = g_head; g; g = g->next) {
        // A disabled gun does not use up one of the active places. Guns past the limit keep their
        // state and are not advanced.
        if (g->disabled || updated >= AUTOGUN_ACTIVE) {
            // Hiding and silencing are done once, when the gun drops out. The loop goes on to the
            // end of the list because active guns may still follow.
            if (g->active) {
                g->active = 0;
                showTree(g->model, false);
                stopLoop(g);
            }
            continue;
        }
        if (!g->active) {
            g->active = 1;
            showTree(g->model, true);
        }
        updateGun(g, now);
        ++updated;
    }
    return 1;
}

// Writes to the log if guns are still listed; it frees nothing.
void trnCheckAutoGunsKilled()
{
    if (!g_head)
        return;
    dbgPrintf("******************");
    dbgPrintf("Autoguns remaining after trnldrkill!!!!!");
    dbgPrintf("******************");
}

void trnReportRemainingAutoGuns() { trnCheckAutoGunsKilled(); }

// Takes the target's position in P and adds the current aiming error and the chosen part of the
// target. The error angle narrows while the target is seen and widens otherwise. Returns 0 with P
// unchanged if there is no target or a soldier has no model.
int _CalculateActualAimPnt(AutoGun* g, double P[3])
{
    if (!g || !g->target)
        return 0;
    const AutoGunSlot& s = slotOf(g);
    const uint32_t now = nowMs();
    const double D[3] = {P[0] - g->pivot[0], P[1] - g->pivot[1], P[2] - g->pivot[2]};
    const double b = len3(D);
    const double* v = velocityOf(g->target);
    double dv[3], u[3];
    cross3(dv, D, v);
    // D x (D x v) lies across the sight line in the plane of the motion. For D = (100, 0, 0) and v
    // = (10, 5, 0) it gives u = (0, -1, 0) and a crossing speed of 5.
    cross3(u, D, dv);
    // A target that stands still or moves straight along the sight line leaves no such direction
    // to normalise, so straight up is used.
    if (std::fabs(u[0]) < 0.001 && std::fabs(u[1]) < 0.001 && std::fabs(u[2]) < 0.001) {
        u[0] = u[1] = 0, u[2] = 1;
    } else {
        const double l = len3(u);
        for (double& c : u)
            c /= l;
    }
    const double crossing = std::fabs(dot3(v, u));
    // Zero means this gun has not aimed yet; it begins with the largest error.
    if (g->errorAngle == 0) {
        g->errorAngle = s.maxError;
        g->firstAim = 1;
    }
    const double dt = g->lastUpdate ? std::max(0, since(now, g->lastUpdate)) / 1000.0 : 0.0;
    // The part of the error band covered in this step: from 4 degrees to 1 in 3 seconds is 1
    // degree per second, or 0.1 degree for a step of 0.1 s. A convergence time of 0 leaves the
    // angle unchanged.
    const double k = s.convergenceTime > 0 ? (s.maxError - s.minError) / s.convergenceTime * dt : 0.0;
    double E = g->errorAngle;
    E += g->seen ? -k : k;
    // At a crossing speed equal to speedError this adds exactly k and cancels the narrowing; a
    // faster target makes the aim worse.
    if (s.speedError > 0.0001f)
        E += crossing / s.speedError * k;
    // The same for the angle between barrel and target: slewError degrees off adds one k.
    if (s.slewError > 0.0001f && b > 0) {
        double dir[3];
        pointing(dir, g);
        const double angle = std::acos(std::clamp(dot3(D, dir) / b, -1.0, 1.0));
        E += angle / (s.slewError * kDeg) * k;
    }
    g->errorAngle = float(std::clamp(E, double(s.minError), double(s.maxError)));

    // During a burst the offset is held, so the rounds of one burst share one error. Guns with
    // alwaysFire set to 1 have no bursts and go on picking new offsets.
    if (g->firePermitted && s.alwaysFire != 1) {
        g->firstAim = 0;
    } else if (since(now, g->nextAimOffset) >= 0) {
        double n[3], o[3];
        randomUnit(n);
        // The first aim misses by the full maxError, across the sight line and upwards. At 1000
        // away with 2 degrees that is 1000 * sin(2 degrees), about 34.9.
        if (g->firstAim) {
            cross3(o, n, D);
            const double l = len3(o);
            if (l > 1e-12)
                for (double& c : o)
                    c /= l;
            if (o[2] < 0)
                for (double& c : o)
                    c = -c;
            for (double& c : o)
                c *= b * std::sin(s.maxError);
        } else {
            // Later aims fall anywhere from the point itself out to the current error, in a random
            // direction.
            const double r = uniform();
            for (int i = 0; i < 3; ++i)
                o[i] = n[i] * r * b * std::sin(g->errorAngle);
        }
        // These guns do not reach the branch that ends the first aim at a burst, so it ends here
        // after one pick.
        if (s.alwaysFire == 1)
            g->firstAim = 0;
        double part[3];
        if (!targetPart(part, g->target)) {
            dbgMessage(DBG_OLD, 1, "Error! Unable to find Animation Model in _CalculateActualAimPnt()");
            return 0;
        }
        // Miss and target part are stored together and reused until the next pick, 500 to 1499 ms
        // later.
        for (int i = 0; i < 3; ++i)
            g->errorOffset[i] = float(o[i] + part[i]);
        g->nextAimOffset = now + 500 + uint32_t(randNext() % 1000);
    }
    for (int i = 0; i < 3; ++i)
        P[i] += g->errorOffset[i];
    return 1;
}

// Flies a round and the target forward together, finds where they come closest and adds the
// remaining gap to leadOffset, which turn() then aims by. Each call starts from the last lead, so
// repeated calls refine it.
void trnAutoGunLead(AutoGun* g, const double aim[3])
{
    const weaponType* w = g->slot.weapon;
    const weapAmmoType* t = w ? w->ammo[0] : nullptr;
    if (!t) {
        dbgMessage(DBG_OLD, 1, "[trnautogun] *** AmmoType is nullptr! Need to validate ammo files ***");
        return;
    }
    const Vehicle* target = g->target;
    if (!target)
        return;
    double eye[3];
    viewPointOf(eye, g);
    double dir[3] = {aim[0] + g->leadOffset[0] - eye[0], aim[1] + g->leadOffset[1] - eye[1],
                     aim[2] + g->leadOffset[2] - eye[2]};
    const double dl = len3(dir);
    // The early returns leave lastLead as it was.
    if (dl < 1e-9)
        return;
    for (double& c : dir)
        c /= dl;
    double pos[3] = {eye[0], eye[1], eye[2]};
    double vel[3] = {dir[0] * t->velocity, dir[1] * t->velocity, dir[2] * t->velocity};
    double tp[3] = {aim[0], aim[1], aim[2]};
    const double* v0 = velocityOf(target);
    const double* a0 = accelerationOf(target);
    double tv[3] = {v0[0], v0[1], v0[2]};
    // The target keeps its turn: the acceleration across its path turns the velocity at a
    // steady rate, the one along it changes the speed; a straight flight stays straight.
    double omega[3] = {0, 0, 0};
    double along = 0;
    const double sp = len3(tv);
    if (sp > 1e-6) {
        // v x a / v^2 is the turn rate: v = (100, 0, 0) and a = (0, 10, 0) give 0.1 rad/s about z.
        cross3(omega, tv, a0);
        for (double& c : omega)
            c /= sp * sp;
        along = dot3(a0, tv) / sp;
    }
    constexpr double dt = 0.05;
    // The path is flown first; only its segments up to the closest step are then tested against
    // the terrain objects (a crossing there ends the path early and the closest step is looked
    // for again before it): the same answer as a test of every step, with fewer tests.
    constexpr int kMostSteps = 1024; // 51 s of flight, beyond any gun's reach
    // One more point than steps, because the path begins at the view point: step j runs from
    // path[j] to path[j + 1].
    double path[kMostSteps + 1][3];
    double offsets[kMostSteps][3];
    double distances[kMostSteps]; // squared: only their order counts
    std::memcpy(path[0], pos, sizeof pos);
    double prevDecel[3] = {0, 0, 0};
    bool first = true;
    int steps = 0, closest = -1;
    const double C = t->ballisticCoefficient;
    // A ballistic coefficient of zero or less means flight without drag instead of a division by
    // zero.
    const double perDrag = C > 0 ? 1.0 / (C * 1790.0) : 0.0;
    for (double time = 0; time < t->lifetime && steps < kMostSteps; time += dt) {
        double rho = 0, a = 340;
        fmAirDensity(pos[2], &rho);
        fmSpeedOfSound(pos[2], &a);
        const double speed = len3(vel);
        const double k = rho * weapDragCoefficient(speed / a) * speed * perDrag;
        double decel[3] = {vel[0] * k, vel[1] * k, vel[2] * k};
        // The first step has no earlier deceleration to average with, so it uses its own.
        if (first)
            std::memcpy(prevDecel, decel, sizeof decel);
        first = false;
        double mean[3];
        for (int i = 0; i < 3; ++i)
            mean[i] = (decel[i] + prevDecel[i]) / 2;
        std::memcpy(prevDecel, decel, sizeof decel);
        double old[3] = {vel[0], vel[1], vel[2]};
        for (int i = 0; i < 3; ++i)
            vel[i] -= mean[i] * dt;
        // The fall in one step, 9.8 * 0.05; it must change together with dt.
        vel[2] -= 0.49;
        const bool slowed = std::fabs(vel[0]) < std::fabs(old[0]) || std::fabs(vel[1]) < std::fabs(old[1]);
        // While the round slows, the step uses the speed at its start less the drag; otherwise it
        // uses the new speed.
        for (int i = 0; i < 3; ++i)
            pos[i] = slowed ? pos[i] + old[i] * dt - 0.5 * mean[i] * dt * dt : pos[i] + vel[i] * dt;
        // The target's step.
        double turnStep[3] = {omega[0] * dt, omega[1] * dt, omega[2] * dt};
        const double angle = len3(turnStep);
        // Rotates the target's velocity about the turn axis by this step's angle. A near-zero
        // angle has no usable axis and is skipped.
        if (angle > 1e-12) {
            double kx[3] = {turnStep[0] / angle, turnStep[1] / angle, turnStep[2] / angle};
            double c1[3];
            cross3(c1, kx, tv);
            const double kv = dot3(kx, tv), ca = std::cos(angle), sa = std::sin(angle);
            for (int i = 0; i < 3; ++i)
                tv[i] = tv[i] * ca + c1[i] * sa + kx[i] * kv * (1 - ca);
        }
        // Scales the velocity to its new speed and keeps its direction, so turning and speeding up
        // stay separate.
        if (along != 0 && sp > 1e-6) {
            const double s0 = len3(tv), s1 = s0 + along * dt;
            if (s0 > 1e-9)
                for (double& c : tv)
                    c *= s1 / s0;
        }
        for (int i = 0; i < 3; ++i) {
            tp[i] += tv[i] * dt;
            // The gap from round to target after this step, which is the correction the lead would
            // need.
            offsets[steps][i] = tp[i] - pos[i];
        }
        distances[steps] = dot3(offsets[steps], offsets[steps]);
        if (closest < 0 || distances[steps] < distances[closest])
            closest = steps;
        ++steps;
        std::memcpy(path[steps], pos, sizeof pos);
    }
    for (int j = 0; j <= closest; ++j) {
        float from[3], to[3];
        toRender(from, path[j]);
        toRender(to, path[j + 1]);
        if (trncdLineOfSight(from, to, nullptr)) {
            // The round's path meets a terrain object: the steps after this one never happen.
            closest = 0;
            // Step 0 is the starting value, so the search begins at 1 and ends with the step that
            // met the object.
            for (int i = 1; i <= j; ++i)
                if (distances[i] < distances[closest])
                    closest = i;
            break;
        }
    }
    double best[3] = {0, 0, 0};
    // -1 means no step was flown, as with a lifetime of 0, and the lead stays unchanged.
    const double bestDistance = closest >= 0 ? distances[closest] : -1;
    if (closest >= 0)
        std::memcpy(best, offsets[closest], sizeof best);
    if (bestDistance >= 0) {
        double lead[3] = {g->leadOffset[0] + best[0], g->leadOffset[1] + best[1], g->leadOffset[2] + best[2]};
        // The part along the shot is removed, since a shift along the barrel's line does not
        // change where it points: lead (3, 7, 1) with dir (0, 1, 0) leaves (3, 0, 1).
        const double along2 = dot3(lead, dir);
        for (int i = 0; i < 3; ++i)
            g->leadOffset[i] = float(lead[i] - along2 * dir[i]);
    }
    g->lastLead = nowMs();
}

// Reads a label and then three angles in degrees from the placement node's comment. The outputs
// are set in radians whatever happens; 1 is returned only when the label and the three numbers
// were all read.
int trnReadAutoGunLimits(const char* text, float* traverseLimit, float* elevationMax, float* elevationMin)
{
    // Bounded widths: the name never outgrows its buffer.
    char label[64] = {};
    // Values the text does not supply keep these defaults, so a null text gives a full circle and
    // elevations from 0 to 90.
    float limit = 180, top = 90, bottom = 0;
    const int n = text ? std::sscanf(text, "%63s\n%f,%f,%f", label, &limit, &top, &bottom) : 0;
    // sscanf accepts "nan", and clamp would let it through, so non-finite numbers go back to the
    // default first.
    auto finite = [](float v, float otherwise) { return std::isfinite(v) ? v : otherwise; };
    limit = std::clamp(finite(limit, 180), 0.0f, 180.0f);
    top = std::clamp(finite(top, 90), -90.0f, 90.0f);
    // Capped at top so that minimum and maximum cannot cross: top 20 with bottom 40 gives 20 for
    // both.
    bottom = std::clamp(finite(bottom, 0), -90.0f, top);
    *traverseLimit = float(limit * kDeg);
    *elevationMax = float(top * kDeg);
    *elevationMin = float(bottom * kDeg);
    return n == 4 ? 1 : 0;
}

// Counts the listed guns, inactive and disabled ones included.
int trnAutoGunCount()
{
    int n = 0;
    for (AutoGun* g = g_head; g; g = g->next)
        ++n;
    return n;
}

// Returns the live table entry, so changes through it reach the guns of that type; null for a
// number outside the table.
AutoGunType* trnAutoGunType(int number)
{
    return number >= 0 && number < AUTOGUN_TYPES ? &g_types[number] : nullptr;
}

// The keys stay owned by the table. A bad group gives null and a count of 0; count itself may be
// null.
const WEAPON_SPEC* trnAutoGunGroup(int group, int* count)
{
    if (group < 0 || group >= AUTOGUN_GROUPS) {
        if (count)
            *count = 0;
        return nullptr;
    }
    if (count)
        *count = g_groupCounts[group];
    return g_groups[group];
}

// Replaces the head of the list without freeing or relinking what was there.
void trnSetAutoGunListForTest(AutoGun* first) { g_head = first; }

// Clears the tables and switches but not the gun list or the lead switch. Guns still listed would
// then point at emptied type slots.
void trnResetAutoGunsForTest()
{
    std::memset(static_cast<void*>(g_types), 0, sizeof g_types);
    std::memset(g_groups, 0, sizeof g_groups);
    std::memset(g_groupCounts, 0, sizeof g_groupCounts);
    g_run = g_runForTest = false;
    g_made = 0;
}

void trnSetAutoGunsRunForTest(bool run) { g_runForTest = run; }

// Switching the lead off stops new computations; a leadOffset already stored is still added when
// turning.
void trnSetAutoGunLeadForBench(bool on) { g_leadOn = on; }
