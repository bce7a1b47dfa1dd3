// Explosions: the blast by distance to buildings, soldiers and vehicle components, and the
// fragment count. Runs on the collision worker or at once on the main thread; damage leaves
// through the damage queue only.
#include "fps/fpsstate.h"
#include "ml/mlweapon.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "veh/vehweapon.h"
#include "weap/weapammo.h"
#include "weap/weapblast.h"
#include "weap/weapfx.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "world/trnent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

double uniform01() { return weapmath::unit(); }

// A remote explosion does damage only when it also carries the ghost flag. A local one needs
// nothing beyond the applies-damage flag.
bool effective(uint32_t f) { return (f & weapAF_APPLIES_DAMAGE) && !((f & weapAF_REMOTE) && !(f & weapAF_GHOST)); }

// A remote explosion far from the player's vehicle is not computed.
bool outOfRange(const weapAmmo* ammo, const double point[3], bool blast)
{
    const Vehicle* player = playerGetVehicle();
    // The player's own shots and explosions that are not remote are computed at any distance, and
    // so is everything while the player has no vehicle to measure from.
    if (!player || ammo->shooter == player || !(ammo->flags & weapAF_REMOTE))
        return false;
    const double limit = ammo->type->maxCalcDistance;
    // A limit of zero or less means no limit, so the type's explosions are computed however far
    // away they are.
    if (limit <= 0)
        return false;
    const double* p = vehPosition(player);
    const double d = std::sqrt((p[0] - point[0]) * (p[0] - point[0]) + (p[1] - point[1]) * (p[1] - point[1]) +
                               (p[2] - point[2]) * (p[2] - point[2]));
    if (d <= limit)
        return false;
    if (blast)
        WEAPLOG(2, ammo, "Out of range, don't calculate concussion...DisToPlr: %.1f MaxCalcDist: %.1f", d, limit);
    else
        WEAPLOG(2, ammo, "Out of range, don't calculate shrapnel...DisToPlr: %.1f MaxCalcDist: %.1f", d, limit);
    return true;
}

double dist3(const double a[3], const double b[3])
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The render frame is the world frame with z negated, so the same flip also leads back.
void worldOfRender(double out[3], const float r[3])
{
    out[0] = r[0];
    out[1] = r[1];
    out[2] = -double(r[2]);
}

// Nodes of a tree: the root and its siblings when asked, and everything below.
void componentTree(const weapAmmo* ammo, Vehicle* v, OBJECT* node, double energy, const double point[3], bool siblings,
                   bool internal, bool inside, int* marker)
{
    // Without siblings the loop runs once, for the node itself. The recursion below asks for
    // siblings, since a node's children are linked as siblings of its first child.
    for (OBJECT* n = node; n; n = siblings ? n->sibling : nullptr) {
        // The comparison passes only nodes with the top three bits of flags2 clear, and component
        // numbers start at 1. A node that fails takes no damage itself, but its children are still
        // visited.
        if (n->flags2 < (1u << 29) && n->component > 0) {
            // The node's bounds centre goes through its matrix as a row vector, with the
            // translation in elements 12 to 14. Distances are thus taken to the middle of the part
            // and not to its pivot.
            float c[3];
            const float* m = n->matrix;
            for (int k = 0; k < 3; ++k)
                c[k] = n->boundsCentre[0] * m[k] + n->boundsCentre[1] * m[4 + k] + n->boundsCentre[2] * m[8 + k] +
                       m[12 + k];
            double cw[3];
            worldOfRender(cw, c);
            const int category = v->type ? v->type->Type : 0;
            const double damage =
                weapComponentBlast(energy, dist3(cw, point), category, internal, inside, vehInternalBlastDivisor(v));
            if (damage > 0) {
                WEAPLOG(3, ammo, "%s concussion to component %s of %s(%s) at %.1f m Energy=%.1lf Damage=%.lf",
                        internal ? "internal" : "external", n->name, v->type ? v->type->Id : "", v->name,
                        std::max(0.01, dist3(cw, point)), energy, damage);
                *marker = 1;
                _AddDamageToQueue(0, ammo, v, n->component, damage, ammo->id, nullptr, nullptr);
            }
        }
        if (n->child)
            componentTree(ammo, v, n->child, energy, point, true, internal, inside, marker);
    }
}

// Something between the explosion and a vehicle's reference point: a terrain object, else
// another vehicle. *end when the vehicle pass ends (no own vehicle to take the candidates of).
bool shielded(weapAmmo* ammo, uint32_t f, const double point[3], const double ref[3], const Vehicle* v, bool* end)
{
    float s[3], e[3];
    weapmath::renderOf(s, point);
    weapmath::renderOf(e, ref);
    weapHitRecord hits[WEAP_MAX_HITS];
    // Only one kind of obstacle is tested per call. Unless the ammo excludes terrain objects, they
    // alone decide, and another vehicle in the way gives no shelter.
    if (!(f & weapAF_NO_TERRAIN_OBJECTS)) {
        // Returning true together with *end makes the caller leave its vehicle loop for good,
        // instead of skipping just this vehicle.
        if (!playerGetVehicle()) {
            *end = true;
            return true;
        }
        // The ground is left out here, so a hill between the two points does not shield. One hit
        // on a terrain object is enough.
        return weapFindSegmentHits(ammo, weapAF_NO_VEHICLES | weapAF_NO_GROUND | (f & weapAF_LIST_BUILDINGS), hits,
                                   WEAP_MAX_HITS, s, e, 0, weapNow()) > 0;
    }
    if (f & weapAF_NO_VEHICLES)
        return false;
    const int n = weapFindSegmentHits(ammo,
                                      weapAF_NO_TERRAIN_OBJECTS | weapAF_NO_GROUND | weapAF_IN_WORKER |
                                          (f & (weapAF_NOT_OWN_VEHICLE | weapAF_ONLY_OWN_VEHICLE)),
                                      hits, WEAP_MAX_HITS, s, e, 0, weapNow());
    // The segment ends at the reference point of v, so v's own hull can be among the hits and must
    // not count as its shield.
    for (int i = 0; i < n; ++i)
        if (hits[i].vehicle && hits[i].vehicle != v)
            return true;
    return false;
}

} // namespace

// A blast inside a vehicle is damped by its type's total mass (31500 kg takes it as it comes); a
// type without one (0) is not damped.
double vehInternalBlastDivisor(const Vehicle* v) { return v && v->type ? double(v->type->totalMass) : 0.0; }
// The infantry data's multiplier (1 when unset) scales blast on soldiers as it scales their ears'.
double infBlastFactor() { return double(fpFPSGetZoomFactor()); }

// The comparison is strict: an energy exactly at the limit still passes as an ordinary number.
double weapBlastEnergy(double explosive) { return explosive > WEAP_DESTRUCTION_LIMIT ? WEAP_DESTRUCTION_MARKER : explosive; }

double weapBlastReachSquared(double explosive)
{
    // For example, 5,000,000 J gives 100 m², a reach of 10 m. At the edge of that reach
    // weapBlastAt yields 50000 / 9025, about 5.5, whatever the energy, so this cut-off drops only
    // weak blasts.
    return explosive > WEAP_DESTRUCTION_LIMIT ? 10.0 : explosive / 5.0 / 100.0 / 100.0;
}

double weapBlastAt(double energy, double distance)
{
    // The exact comparison works because weapBlastEnergy hands over the constant itself. Scaling
    // the marker before this call would turn it into an ordinary negative energy.
    if (energy == WEAP_DESTRUCTION_MARKER)
        return energy;
    // At 2 m the divisor is 190² = 36100, so 1,000,000 J leaves about 27.7. Closer than about 1.05
    // cm the divisor drops below 1, and the minimum then holds the result at the full energy.
    const double d = 95.0 * std::max(0.01, distance);
    return std::min(energy, energy / (d * d));
}

double weapComponentBlast(double energy, double distance, int category, bool internal, bool inside, double divisor)
{
    double l = distance, m = 1, o = 1;
    // Aircraft ignore both inside and divisor. A component nearer than 0.5 m counts as 0.02 m
    // away, which divides the energy by about 11.8, and internal components take five times the
    // damage.
    if (category == VEH_TYPE_AIR) {
        m = internal ? 5 : 1;
        // The value jumps here: just under 0.5 m the divisor is about 11.8, at 0.5 m it is 7396.
        if (l < 0.5)
            l = 0.02;
    } else if (divisor != 0 && inside) {
        // Damping adds 35 m to the distance and scales by mass. With a divisor of 63000 and a
        // component 1 m away, l becomes 36 and o 0.5, so 1e9 J gives about 13. A divisor of 0
        // skips both effects, which also avoids the division by zero.
        l += 35;
        o = 31500.0 / divisor;
    }
    l = std::max(0.01, l);
    return std::min(energy, energy / (l * l * 29584.0) * o * m);
}

// The cast drops the fraction, so a small count can come out as none: a configured 1 with a draw
// of 0.2 gives int(0.7) = 0. The caller has to cope with zero.
int weapFragmentCount(int configured) { return int((0.5 + uniform01()) * configured); }

// The return value is 0 in every case; the outcome is in *marker. It is only ever set to 1 and
// never cleared, so the caller must zero it first. The unnamed id is ignored, as the queue entries
// take ammo->id.
int weapConcussionToComponent(weapAmmo* ammo, Vehicle* vehicle, OBJECT* root, double energy, const double point[3],
                              uint32_t, int siblings, int internal, int inside, int* marker)
{
    if (ammo && vehicle && root)
        componentTree(ammo, vehicle, root, energy, point, siblings != 0, internal != 0, inside != 0, marker);
    return 0;
}

// Works in two passes, first over the damageable terrain objects and then over the vehicles and
// soldiers. Both use the same energy E and squared reach R2, and nothing is damaged directly: each
// result becomes an entry in the damage queue.
int _DoExplosionConcussion(weapAmmo* ammo, const double point[3], int inside)
{
    if (!ammo || !ammo->type)
        return 0;
    const uint32_t f = ammo->flags;
    const weapAmmoType* t = ammo->type;
    // The jets made by weapShapedChargeHit copy the charge's explosive value, so the jet flag is
    // what keeps them from producing a blast of their own.
    if (!effective(f) || t->explosive == 0 || (f & weapAF_JET))
        return 0;
    if (t->maxCalcDistance != 0 && outOfRange(ammo, point, true))
        return 0;
    WEAPLOG(2, ammo, "ENTER %s", "_DoExplosionConcussion");
    WEAPLOG(2, ammo, "concussive explosion");
    const double E = weapBlastEnergy(t->explosive);
    const double R2 = weapBlastReachSquared(t->explosive);
    const Vehicle* player = playerGetVehicle();
    // A ghost explosion touches terrain objects only when the player's vehicle fired it.
    if (!(f & weapAF_NO_TERRAIN_OBJECTS) && (!(f & weapAF_GHOST) || ammo->shooter == player)) {
        for (trnObjectEntry* en = trncdGetTerrainObjects(); en; en = en->next) {
            if (!en->live || !trncdIsDamageable(en))
                continue;
            double c[3];
            worldOfRender(c, en->centre);
            double gap2 = 0;
            for (int k = 0; k < 3; ++k) {
                // Distance to an axis-aligned box: on each axis only the part beyond the half size
                // counts. With a half size of 5 and an offset of 8 the axis adds 3² = 9; a point
                // within the box has a gap of 0.
                const double g = std::max(std::fabs(point[k] - c[k]) - en->halfSize[k], 0.0);
                gap2 += g * g;
            }
            if (gap2 > R2)
                continue;
            // The reach was tested against the box, but the strength uses the sphere around it.
            // Half sizes of 3, 4 and 12 give a radius of 13, so a blast 15 m from the centre acts
            // as if at 2 m.
            const double half = std::sqrt(double(en->halfSize[0]) * en->halfSize[0] +
                                          double(en->halfSize[1]) * en->halfSize[1] +
                                          double(en->halfSize[2]) * en->halfSize[2]);
            const double D = std::max(0.01, dist3(point, c) - half);
            WEAPLOG(2, ammo, "WEAP concussion to %s at %.1fm", en->name, D);
            const double U = weapBlastAt(E, D);
            if (std::strcmp(en->name, "barrage") == 0) {
                WEAPLOG(2, ammo, "concussion ignored against %s", en->name);
                // Leaves before the attached object is looked at, so whatever stands on it is
                // spared as well.
                continue;
            }
            const bool bridge = en->modelClass == 3;
            // A bridge that carries something takes no blast in its own right but still goes on to
            // the sight test below. One of subtype 5 is left out of both.
            if (bridge && (en->subtype == 5 || en->attached)) {
                WEAPLOG(2, ammo, "concussion ignored against %s", en->name);
            } else {
                _AddDamageToQueue(1, ammo, nullptr, 0, U, ammo->id, en, nullptr);
                WEAPLOG(2, ammo, "(%.1fj) concussion applied against %s ", U, en->name);
            }
            // What stands on it takes the blast too when the explosion sees it.
            if (en->attached && !(bridge && en->subtype == 5) &&
                !((f & weapAF_PLAYER_ONLY_DAMAGE) && !(f & weapAF_GHOST))) {
                // The sight test runs in the render frame, hence the negated z. The attached
                // object's matrix is in that frame already.
                const float from[3] = {float(point[0]), float(point[1]), float(-point[2])};
                const float* m = en->attached->matrix;
                float to[3] = {m[12], m[13], m[14]};
                if (!trncdLineOfSight(from, to, nullptr))
                    _AddDamageToQueue(1, ammo, nullptr, 0, U, ammo->id, en, nullptr);
            }
        }
    }
    if (!(f & weapAF_NO_VEHICLES)) {
        for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next) {
            // A ghost explosion can reach no vehicle but the player's.
            if (!v->objectData || ((f & weapAF_GHOST) && v != player))
                continue;
            const bool soldier = v->type && v->type->Type == VEH_TYPE_PERSON;
            const double* p = vehPosition(v);
            // A soldier's reference point lies 1 m above his position. The shield test and his
            // blast distance use it, while the reach test below uses the position itself.
            const double ref[3] = {p[0], p[1], p[2] + (soldier ? 1.0 : 0.0)};
            const double gap = std::max(0.0, dist3(point, p) - v->modelRadius);
            // A vehicle with status bit 4 set skips the reach test and stays a candidate at any
            // distance. For the others the gap runs to the bounding sphere and is 0 inside it.
            if (!(v->status & (1u << 4)) && gap * gap > R2)
                continue;
            bool end = false;
            if (shielded(ammo, f, point, ref, v, &end)) {
                if (end)
                    break;
                WEAPLOG(3, ammo, "concussion to %s shielded", v->name);
                continue;
            }
            if (soldier) {
                double V = E;
                // The infantry factor must not touch the marker, or it would no longer equal the
                // constant.
                if (E != WEAP_DESTRUCTION_MARKER)
                    V = weapBlastAt(E, dist3(point, ref)) * infBlastFactor();
                // The marker is a large negative number, so the absolute value is needed for it to
                // pass. Ordinary blasts of 10 or less are dropped.
                if (std::fabs(V) > 10) {
                    WEAPLOG(2, ammo, "Concussion to %s(%s) at %.1fm", v->type ? v->type->Id : "", v->name,
                            dist3(point, ref));
                    // Each of the four components gets the full value; it is not shared out among
                    // them.
                    for (int c : {5, 1, 20, 29})
                        _AddDamageToQueue(0, ammo, v, c, V, ammo->id, nullptr, nullptr);
                }
                continue;
            }
            // Hit boxes are refreshed on the main thread only, by its own weapons step.
            if (!weapOnCollisionWorker())
                weapRefreshVehicleHitBoxes(v);
            if ((f & weapAF_PLAYER_ONLY_DAMAGE) && v != player)
                continue;
            int marker = 0; // per call: the worker and the main thread never share it
            double pr[3] = {point[0], point[1], -point[2]};
            if (OBJECT* ext = vehModelPart(v, 8))
                weapConcussionToComponent(ammo, v, ext, E, pr, ammo->id, 0, 0, inside, &marker); // not its sibling parts
            if (OBJECT* in = vehModelPart(v, 9))
                weapConcussionToComponent(ammo, v, in, E, pr, ammo->id, 0, 1, inside, &marker);
        }
    }
    WEAPLOG(2, ammo, "EXIT %s", "_DoExplosionConcussion");
    return 0;
}

// Builds the directions around +y, turns the whole set so that +y falls on the velocity, then
// scales each to the velocity's length. out needs room for 13 rows, and row 0 is the velocity
// itself.
int weapJetDirections(double out[][3], const double velocity[3])
{
    const double g = std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
    // With a zero velocity the axis stays +y, which avoids dividing by zero, and the final scaling
    // then makes all 13 vectors zero.
    double axis[3] = {0, 1, 0};
    if (g > 0)
        for (int k = 0; k < 3; ++k)
            axis[k] = velocity[k] / g;
    // The rotation taking (0, 1, 0) to the axis (Rodrigues about y x axis).
    const double c = axis[1];
    double u[3] = {axis[2], 0, -axis[0]}; // (0,1,0) x axis
    const double sn = std::sqrt(u[0] * u[0] + u[2] * u[2]);
    auto turn = [&](double d[3]) {
        // When velocity lies along the y axis the cross product vanishes and gives no axis to turn
        // about. Pointing up needs no turn; pointing down, negating each vector gives the same
        // 30-degree cone around -y.
        if (sn < 1e-12) {
            if (c < 0)
                for (int k = 0; k < 3; ++k)
                    d[k] = -d[k];
            return;
        }
        const double kx = u[0] / sn, ky = 0, kz = u[2] / sn;
        // Check with a velocity along +x: c is 0, sn is 1 and k is (0, 0, -1), so (0, 1, 0)
        // becomes (1, 0, 0) as wanted.
        const double dot = kx * d[0] + ky * d[1] + kz * d[2];
        const double cr[3] = {ky * d[2] - kz * d[1], kz * d[0] - kx * d[2], kx * d[1] - ky * d[0]};
        double r[3];
        for (int k = 0; k < 3; ++k)
            r[k] = d[k] * c + cr[k] * sn + (k == 0 ? kx : k == 1 ? ky : kz) * dot * (1 - c);
        std::memcpy(d, r, sizeof r);
    };
    // The one angle serves both as the tilt from the axis and as the step around it. Before the
    // turn, i = 0 gives about (0, 0.866, 0.5) and i = 3 about (0.5, 0.866, 0).
    const double a = 0.5235899686813354;
    int n = 0;
    out[n][0] = 0, out[n][1] = 1, out[n][2] = 0;
    ++n;
    for (int i = 0; i < 12; ++i, ++n) {
        // (0, 1, 0) turned by 30 degrees about x, then by i x 30 degrees about y.
        const double y = std::cos(a), z = std::sin(a), b = i * a;
        out[n][0] = z * std::sin(b);
        out[n][1] = y;
        out[n][2] = z * std::cos(b);
    }
    for (int i = 0; i < n; ++i) {
        turn(out[i]);
        for (int k = 0; k < 3; ++k)
            out[i][k] *= g;
    }
    return n;
}

int weapShapedChargeHit(weapAmmo* ammo, const double point[3], const double velocity[3], double time)
{
    const weapAmmoType* t = ammo->type;
    WEAPLOG(2, ammo, "shaped charge with %.2f mm penetration explodes:", double(t->shapedChargePenetration) * 1000);
    // The jet type lives on this stack frame and all the jets point to it, so no pointer to it may
    // be kept after the call.
    weapAmmoType jet{};
    std::snprintf(jet.name, sizeof jet.name, "%s", "_CACA");
    jet.shapedChargePenetration = t->shapedChargePenetration;
    jet.penetrationConstant = std::max(1e-8f, t->shapedChargePenetration / 63096.0f);
    jet.ricochetAngle = 89.9999f;
    jet.weight = t->weight * 0.1f;
    jet.explosive = t->explosive;
    jet.diameter = t->diameter;
    jet.kind = t->kind;
    std::snprintf(jet.explosionSoundNear, sizeof jet.explosionSoundNear, "%s", t->explosionSoundNear);
    std::snprintf(jet.explosionSoundFar, sizeof jet.explosionSoundFar, "%s", t->explosionSoundFar);
    double axis[3] = {velocity[0], velocity[1], velocity[2]};
    // A thrown or fired charge jets along its velocity, but an attached one jets into what it sits
    // on. The matrix translation is left out because a direction is being turned, and the jets
    // take the length of the normal as their speed.
    if ((ammo->flags & weapAF_ATTACHED) && ammo->attached) {
        // The charge's inward normal turned by the carrier's rotation, into the world frame.
        const float* m = ammo->attached->matrix;
        const float* n = ammo->localInwardNormal;
        float r[3];
        for (int k = 0; k < 3; ++k)
            r[k] = n[0] * m[k] + n[1] * m[4 + k] + n[2] * m[8 + k];
        axis[0] = r[0];
        axis[1] = r[1];
        axis[2] = -double(r[2]);
    }
    double dirs[13][3];
    const int count = weapJetDirections(dirs, axis);
    const double pen = t->shapedChargePenetration;
    for (int i = 0; i < count; ++i) {
        weapAmmo j{};
        j.id = ammo->id;
        j.type = &jet;
        j.shooter = ammo->shooter;
        // On the worker the jets keep the worker flag; elsewhere they get the no-ground and
        // no-effects flags instead.
        j.flags = weapAF_JET | weapAF_APPLIES_DAMAGE |
                  ((ammo->flags & weapAF_IN_WORKER) ? weapAF_IN_WORKER : (weapAF_NO_GROUND | weapAF_NO_EFFECTS));
        for (int k = 0; k < 3; ++k) {
            j.velocity[k] = dirs[i][k];
            j.previousPosition[k] = point[k];
            j.position[k] = point[k] + dirs[i][k] * 100 * pen;
        }
        j.launchTime = j.updateTime = j.stepTime = time;
        if (weapMoveAmmo(&j, point, pen / 100, time + pen / 100) == 0)
            WEAPLOG(3, nullptr, "%s(%d) no hit", "_CACA", int(j.id));
    }
    return 0;
}

// Fills targets in a fixed order: vehicles, then what the terrain search finds, then automatic
// guns. When capacity runs out the later kinds are the ones lost, and a return value equal to
// capacity can mean an incomplete list.
int weapVehiclesInRange(weapAmmo* ammo, trncdSegmentHit* targets, int capacity, const double point[3], double radius,
                        int* inside)
{
    int n = 0;
    *inside = 0;
    if (!(ammo->flags & weapAF_NO_VEHICLES))
        for (Vehicle* v = vehGetFirstVehicle(); v && n < capacity; v = v->next) {
            if (!v->objectData) {
                WEAPLOG(3, ammo, "Vehicle with out VehicleObjectData");
                continue;
            }
            const double* p = vehPosition(v);
            const double x = dist3(point, p), d = v->modelRadius;
            // Compares with the near side of the bounding sphere, so a large vehicle counts even
            // when its centre is beyond the radius.
            if (radius < x - d) {
                WEAPLOG(3, ammo, "Vehicle %s out of range", v->name);
                continue;
            }
            WEAPLOG(3, ammo, "Vehicle %s in range", v->name);
            trncdSegmentHit& h = targets[n++];
            h = trncdSegmentHit{};
            h.flags = weapHK_VEHICLE;
            h.vehicle = v;
            // The difference is taken in double and only then narrowed, which keeps precision far
            // from the world origin.
            for (int k = 0; k < 3; ++k)
                h.point[k] = float(p[k] - point[k]);
            h.fraction = float(x);
            // Cosine of the cone's half angle, whose tangent is size over distance. A radius of 3
            // m at 4 m gives 0.8; a distance of 0 gives about 0, the widest cone.
            h.solid = float(std::cos(std::atan2(d, x)));
        }
    if (!(ammo->flags & weapAF_NO_GROUND) && n < capacity) {
        // Passes in the room that is left, so the search appends behind the vehicles without
        // running over the array.
        int places = capacity - n;
        const float pr[3] = {float(point[0]), float(point[1]), float(-point[2])};
        const int got = trncdCollectRadiusTargets(targets + n, &places, nullptr, 0, pr, float(radius));
        for (int i = n; i < n + got; ++i)
            targets[i].point[2] = -targets[i].point[2]; // world frame like the vehicles'
        n += got;
        for (trnAutoGun* g = trnGetFirstAutoGun(); g && n < capacity; g = g->next) {
            // Automatic guns have no radius of their own here and are treated as spheres of 5 m
            // around the pivot.
            const double x = dist3(point, g->pivot);
            if (x - 5 > radius)
                continue;
            trncdSegmentHit& h = targets[n++];
            h = trncdSegmentHit{};
            h.flags = weapHK_AUTOGUN;
            h.vehicle = g; // the owner, as the segment tests record it
            h.object = g->model;
            for (int k = 0; k < 3; ++k)
                h.point[k] = float(g->pivot[k] - point[k]);
            h.fraction = float(x);
            h.solid = float(std::cos(std::atan2(5.0, x)));
        }
    }
    for (int i = 0; i < n; ++i) {
        float* o = targets[i].point;
        double len = std::sqrt(double(o[0]) * o[0] + double(o[1]) * o[1] + double(o[2]) * o[2]);
        // A target exactly at the point has no direction; its normal stays zero instead of
        // becoming NaN.
        if (len == 0)
            len = 1;
        for (int k = 0; k < 3; ++k)
            targets[i].normal[k] = float(o[k] / len);
        // Below the cosine of 45 degrees the target's radius exceeds its distance, so the point is
        // within its bounding sphere and a cone no longer describes it.
        if (targets[i].solid < 0.70710678f)
            *inside = 1;
    }
    return n;
}

int _DoExplosionShrapnel(weapAmmo* ammo, const double point[3], const double velocity[3], double time, int fragments)
{
    if (!ammo || !ammo->type)
        return 0;
    WEAPLOG(2, ammo, "ENTER %s", "_DoExplosionShrapnel");
    const weapAmmoType* t = ammo->type;
    const uint32_t f = ammo->flags;
    if (!effective(f) || t->numShrapnelPieces == 0 || (t->maxCalcDistance > 0 && outOfRange(ammo, point, false)))
        return 0;
    // The jets go out before the fragments argument is looked at, so a call that asks for no
    // fragments still fires the shaped charge.
    if (t->shapedChargePenetration > 0)
        weapShapedChargeHit(ammo, point, velocity, time);
    if (!fragments)
        return 0;
    const int N = weapFragmentCount(t->numShrapnelPieces);
    if (N <= 0)
        return 0;
    WEAPLOG(2, ammo, "explodes into %d pieces of shrapnel", N);
    const double M = t->totalShrapnelMass;
    const double e = std::min(double(t->explosive), WEAP_DESTRUCTION_LIMIT);
    const bool cap = e >= WEAP_DESTRUCTION_LIMIT;
    // Top fragment speed if 30 % of the energy became motion of the whole shrapnel mass: M h² / 2
    // = 0.3 e. With 1,000,000 J and 0.6 kg that is 1000 m/s. Without a mass, or at the limit, it
    // is 1.
    const double h = cap || M <= 0 ? 1.0 : std::sqrt(e * 0.3 * 2 / M);
    trncdSegmentHit targets[32];
    int inside = 0;
    // Fragments fly for 0.03 s, so 1000 m/s means searching 30 m around the point.
    const int count = weapVehiclesInRange(ammo, targets, 32, point, h * 0.03, &inside);
    WEAPLOG(2, ammo, "TestCollideCnt = %d", count);
    if (inside)
        WEAPLOG(2, ammo, "InSideRadiusOfObject");
    // One type object serves all fragments. Its weight and penetration constant are rewritten for
    // each, so they hold only while that fragment is being moved.
    weapAmmoType piece{};
    std::snprintf(piece.name, sizeof piece.name, "%s", "_FCFC");
    piece.diameter = 0.001f;
    piece.weight = 0.001f;
    const float baseK =
        std::max(1e-8f, t->shrapnelPenetration > 0 ? t->shrapnelPenetration : t->penetrationConstant * 0.1f);
    piece.ricochetAngle = 89.9999f;
    if (cap)
        piece.explosive = -1691582976.0f;
    for (int i = 0; i < N; ++i) {
        double d[3];
        for (double& c : d)
            c = (2 * weapmath::unit() - 1) * 300;
        double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (len == 0)
            len = 1;
        for (double& c : d)
            c /= len;
        // Every fragment flies when the point is inside a target, where the cones say nothing, or
        // when all 32 places are taken and targets may be missing from the list.
        bool fly = inside || count > 31;
        // Otherwise only a fragment heading into some target's cone is simulated, as the others
        // could hit nothing on the list. With a cosine of 0.8 that means within about 37 degrees
        // of the target's centre.
        for (int k = 0; k < count && !fly; ++k)
            fly = d[0] * targets[k].normal[0] + d[1] * targets[k].normal[1] + d[2] * targets[k].normal[2] >
                  targets[k].solid;
        const double speed = weapmath::unit() * h;
        // Masses run from 0 to twice the mean M / N, so they add up to M only on average. Speed
        // and mass are drawn before the skip below, so each fragment uses five random numbers
        // whether it flies or not.
        const double mass = M / N * 2 * weapmath::unit();
        if (!fly)
            continue;
        weapAmmo frag{};
        if (f & weapAF_GHOST) {
            frag.shooter = ammo->shooter;
            frag.ownerId = ammo->ownerId;
            frag.ownerSide = ammo->ownerSide;
        }
        frag.flags = (f & (weapAF_IN_WORKER | weapAF_DETONATED | weapAF_STRUCK_VEHICLE)) | weapAF_FRAGMENT |
                     weapAF_APPLIES_DAMAGE | weapAF_NO_GROUND | weapAF_NO_EFFECTS | (f & weapAF_GHOST);
        frag.shooter = ammo->shooter;
        piece.weight = float(mass);
        // Penetration falls with the fragment's share of the ammo's weight: a thousandth of the
        // weight gets a thousandth of baseK. A type with almost no weight gets a tiny constant
        // instead of a division by zero.
        piece.penetrationConstant = t->weight <= 1e-7 ? 1e-10f : float(baseK * mass / t->weight);
        frag.type = &piece;
        frag.id = uint32_t(i);
        for (int k = 0; k < 3; ++k) {
            // An ordinary fragment adds its own speed to the velocity of the ammo. At the limit it
            // moves at 1 m/s along its direction alone, which matches the 0.03 m searched for
            // targets.
            frag.velocity[k] = cap ? d[k] : d[k] * speed + velocity[k];
            frag.previousPosition[k] = point[k];
            frag.position[k] = point[k] + frag.velocity[k] * 0.03;
        }
        frag.launchTime = frag.updateTime = frag.stepTime = time;
        if (weapMoveAmmo(&frag, point, 0.03, time + 0.03) == 0)
            WEAPLOG(3, &frag, "no hit");
    }
    WEAPLOG(2, ammo, "EXIT %s", "_DoExplosionShrapnel");
    return 0;
}

void weapExplode(weapAmmo* ammo, const double point[3], const double velocity[3], double time, int fragments,
                 uint32_t flags)
{
    // Any nonzero fragments value counts as yes, since the number of pieces comes from the type.
    // The internal flag goes to the blast alone; the shrapnel finds out for itself whether it
    // starts inside a target.
    _DoExplosionShrapnel(ammo, point, velocity, time, fragments != 0);
    _DoExplosionConcussion(ammo, point, (flags & weapHK_INTERNAL) ? 1 : 0);
}
