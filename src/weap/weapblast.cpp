// Explosions: the blast by distance to buildings, soldiers and vehicle components, and the
// fragment count. Runs on the collision worker or at once on the main thread; damage leaves
// through the damage queue only.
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

// The Windows run time's generator, one state per thread, each starting from seed 1: the worker
// draws its own stream and leaves the main thread's alone.
thread_local uint32_t tl_randState = 1;
int threadRand()
{
    tl_randState = tl_randState * 214013u + 2531011u;
    return int((tl_randState >> 16) & 0x7fff);
}
double uniform01() { return threadRand() / 32767.0; }

bool effective(uint32_t f) { return (f & weapAF_APPLIES_DAMAGE) && !((f & weapAF_REMOTE) && !(f & weapAF_GHOST)); }

// A remote explosion far from the player's vehicle is not computed.
bool outOfRange(const weapAmmo* ammo, const double point[3], bool blast)
{
    const Vehicle* player = playerGetVehicle();
    if (!player || ammo->shooter == player || !(ammo->flags & weapAF_REMOTE))
        return false;
    const double limit = ammo->type->maxCalcDistance;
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
    for (OBJECT* n = node; n; n = siblings ? n->sibling : nullptr) {
        if (n->flags2 < (1u << 29) && n->component > 0) {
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

} // namespace

// stand-in: the vehicle types' internal-blast divisor replaces this (0: none).
double vehInternalBlastDivisor(const Vehicle*) { return 0; }
// stand-in: the infantry system's blast factor replaces this (1 when unset).
double infBlastFactor() { return 1; }

double weapBlastEnergy(double explosive) { return explosive > WEAP_DESTRUCTION_LIMIT ? WEAP_DESTRUCTION_MARKER : explosive; }

double weapBlastReachSquared(double explosive)
{
    return explosive > WEAP_DESTRUCTION_LIMIT ? 10.0 : explosive / 5.0 / 100.0 / 100.0;
}

double weapBlastAt(double energy, double distance)
{
    if (energy == WEAP_DESTRUCTION_MARKER)
        return energy;
    const double d = 95.0 * std::max(0.01, distance);
    return std::min(energy, energy / (d * d));
}

double weapComponentBlast(double energy, double distance, int category, bool internal, bool inside, double divisor)
{
    double l = distance, m = 1, o = 1;
    if (category == VEH_TYPE_AIR) {
        m = internal ? 5 : 1;
        if (l < 0.5)
            l = 0.02;
    } else if (divisor != 0 && inside) {
        l += 35;
        o = 31500.0 / divisor;
    }
    l = std::max(0.01, l);
    return std::min(energy, energy / (l * l * 29584.0) * o * m);
}

int weapFragmentCount(int configured) { return int((0.5 + uniform01()) * configured); }

int weapConcussionToComponent(weapAmmo* ammo, Vehicle* vehicle, OBJECT* root, double energy, const double point[3],
                              uint32_t, int siblings, int internal, int inside, int* marker)
{
    if (ammo && vehicle && root)
        componentTree(ammo, vehicle, root, energy, point, siblings != 0, internal != 0, inside != 0, marker);
    return 0;
}

int _DoExplosionConcussion(weapAmmo* ammo, const double point[3], int inside)
{
    if (!ammo || !ammo->type)
        return 0;
    const uint32_t f = ammo->flags;
    const weapAmmoType* t = ammo->type;
    if (!effective(f) || t->explosive == 0 || (f & weapAF_JET))
        return 0;
    if (t->maxCalcDistance != 0 && outOfRange(ammo, point, true))
        return 0;
    WEAPLOG(2, ammo, "ENTER %s", "_DoExplosionConcussion");
    WEAPLOG(2, ammo, "concussive explosion");
    const double E = weapBlastEnergy(t->explosive);
    const double R2 = weapBlastReachSquared(t->explosive);
    const Vehicle* player = playerGetVehicle();
    if (!(f & weapAF_NO_TERRAIN_OBJECTS) && (!(f & weapAF_GHOST) || ammo->shooter == player)) {
        for (trnObjectEntry* en = trncdGetTerrainObjects(); en; en = en->next) {
            if (!en->live || !trncdIsDamageable(en))
                continue;
            double c[3];
            worldOfRender(c, en->centre);
            double gap2 = 0;
            for (int k = 0; k < 3; ++k) {
                const double g = std::max(std::fabs(point[k] - c[k]) - en->halfSize[k], 0.0);
                gap2 += g * g;
            }
            if (gap2 > R2)
                continue;
            const double half = std::sqrt(double(en->halfSize[0]) * en->halfSize[0] +
                                          double(en->halfSize[1]) * en->halfSize[1] +
                                          double(en->halfSize[2]) * en->halfSize[2]);
            const double D = std::max(0.01, dist3(point, c) - half);
            WEAPLOG(2, ammo, "WEAP concussion to %s at %.1fm", en->name, D);
            const double U = weapBlastAt(E, D);
            if ((en->modelClass == 3 && en->subtype == 5) || std::strcmp(en->name, "barrage") == 0) {
                WEAPLOG(2, ammo, "concussion ignored against %s", en->name);
                continue;
            }
            _AddDamageToQueue(1, ammo, nullptr, 0, U, ammo->id, en, nullptr);
            WEAPLOG(2, ammo, "(%.1fj) concussion applied against %s ", U, en->name);
        }
    }
    if (!(f & weapAF_NO_VEHICLES)) {
        for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next) {
            if (!v->objectData || ((f & weapAF_GHOST) && v != player))
                continue;
            const bool soldier = v->type && v->type->Type == VEH_TYPE_PERSON;
            const double* p = vehPosition(v);
            double ref[3] = {p[0], p[1] + (soldier ? 1.0 : 0.0), p[2]};
            const double gap = std::max(0.0, dist3(point, p) - v->modelRadius);
            if (!(v->status & (1u << 4)) && gap * gap > R2)
                continue;
            if (soldier) {
                double V = E;
                if (E != WEAP_DESTRUCTION_MARKER)
                    V = weapBlastAt(E, dist3(point, ref)) * infBlastFactor();
                if (std::fabs(V) > 10) {
                    WEAPLOG(2, ammo, "Concussion to %s(%s) at %.1fm", v->type ? v->type->Id : "", v->name,
                            dist3(point, ref));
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
                weapConcussionToComponent(ammo, v, ext, E, pr, ammo->id, 1, 0, inside, &marker);
            if (OBJECT* in = vehModelPart(v, 9))
                weapConcussionToComponent(ammo, v, in, E, pr, ammo->id, 1, 1, inside, &marker);
        }
    }
    WEAPLOG(2, ammo, "EXIT %s", "_DoExplosionConcussion");
    return 0;
}

int _DoExplosionShrapnel(weapAmmo* ammo, const double[3], const double[3], double, int fragments)
{
    if (!ammo || !ammo->type)
        return 0;
    WEAPLOG(2, ammo, "ENTER %s", "_DoExplosionShrapnel");
    const weapAmmoType* t = ammo->type;
    if (effective(ammo->flags) && t->numShrapnelPieces != 0 && fragments) {
        const int n = weapFragmentCount(t->numShrapnelPieces);
        if (n > 0)
            WEAPLOG(2, ammo, "explodes into %d pieces of shrapnel", n);
    }
    WEAPLOG(2, ammo, "EXIT %s", "_DoExplosionShrapnel");
    return 0;
}

void weapExplode(weapAmmo* ammo, const double point[3], const double velocity[3], double time, int fragments,
                 uint32_t flags)
{
    _DoExplosionShrapnel(ammo, point, velocity, time, fragments != 0);
    _DoExplosionConcussion(ammo, point, (flags & weapHK_INTERNAL) ? 1 : 0);
}
