// Weapon-mount sections of a component file: the keys, the mount's mass and place, and the
// muzzle of each weapon.
#include "veh/vehmount.h"

#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/euler.h"
#include "core/mat.h"
#include "ml/mlmodel.h"
#include "veh/fmammo.h"
#include "veh/fmkeys.h"
#include "veh/fmline.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "world/dof.h"
#include "world/ob.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Names longer than their field are cut.
void copyCut(char* dst, size_t width, const char* src)
{
    // A null source gives an empty field. The result always ends in a terminator, so a 32-byte
    // field holds at most 31 characters.
    std::snprintf(dst, width, "%s", src ? src : "");
}

// Round counts are 16-bit. A plain cast would turn 40000 into -25536; the clamp stops it at 32767.
int16_t roundsOf(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

// Marks the crew positions that may jettison this mount. The list counts from 1 and the array from
// 0, so "1, 3" sets entries 0 and 2. Marks are only ever added, so a repeated key extends the
// earlier list.
void readJettisonPositions(VehicleWeaponMount* m, const char* value)
{
    char list[32];
    copyCut(list, sizeof list, value);
    for (char* p = list; *p;) {
        while (*p == ',' || *p == ' ')
            ++p;
        // Trailing separators end here, not as a position 0.
        if (!*p)
            break;
        const int n = std::atoi(p);
        // Text that isn't a number reads as 0 and is passed over like any number outside 1 to 16.
        if (n >= 1 && n <= 16)
            m->jettisonPositions[n - 1] = 1;
        // Skips the rest of the entry, digits or not. At least one character goes each round, so
        // the loop ends on malformed text too.
        while (*p && *p != ',' && *p != ' ')
            ++p;
    }
}

// Takes the next weapon from the type's loadout table, so the loadout and mount number keys must
// have been read first. Loadout 2, mount 3 and no weapon yet reads loadouts[1].mountWeapons[2][0].
void placeWeapon(VehicleWeaponMount* m, const VehicleType* type, const char* component)
{
    const int L = m->loadoutNumber, M = m->mountNumber, W = m->weaponCount;
    // Numbers below 1 have no table entry and are passed over silently; those above the table are
    // reported.
    if (L < 1 || M < 1 || W < 0)
        return;
    if (M > VEH_MOUNTS) {
        dbgMessage(128, 1, "Mount Number for %s too big", component);
        return;
    }
    if (L > VEH_LOADOUTS) {
        dbgMessage(128, 1, "Config/Loadout number for %s too big", component);
        return;
    }
    // W is the index the new weapon would get, so a mount takes four weapons at most, 0 to 3.
    if (W >= 4) {
        dbgMessage(128, 1, "Too many weapons in %s", component);
        return;
    }
    const VehicleLoadout& lo = type->loadouts[L - 1];
    weaponType* w = lo.mountWeapons[M - 1][W];
    if (!w) {
        dbgMessage(128, 1, "Loadout file for vehicle has no weapon for mount %d, loadout/config %d, weaponnum %d", M, L,
                   W + 1);
        return;
    }
    // The count rises only once the slot has its weapon. From then on the per-weapon keys that
    // follow in the section go to this slot.
    m->slots[W].weapon = w;
    m->weaponCount = W + 1;
    copyCut(m->mountName, sizeof m->mountName, lo.mountObject[M - 1]);
    copyCut(m->weaponNames[W], sizeof m->weaponNames[W], lo.weaponObject[M - 1][W]);
}

} // namespace

// Applies one key and its value to the mount. Keys build on what earlier ones left, so their order
// in the section matters. Returns 1 when an argument is missing or the type index gives no type,
// else 0, even for a key it doesn't know.
int vehSetupWeapons(VehicleWeaponMount* m, const char* key, const char* value, VehicleComponentTable*,
                    const char* component, int typeIndex)
{
    const VehicleType* type = vehtypeGetByIndex(typeIndex);
    if (!m || !key || !value || !type)
        return 1;
    // The component name is used only in messages, where a null must not reach %s.
    if (!component)
        component = "";
    const uint32_t k = fmKeyword(key, kFmMountKeys);
    // Both numeric readings are made up front. A text value reads as 0, which the text keys don't
    // use.
    const int iv = std::atoi(value);
    const double dv = std::atof(value);
    // The per-weapon keys work on the last placed weapon; before the first they do nothing.
    VehicleWeaponSlot* last = m->weaponCount > 0 ? &m->slots[m->weaponCount - 1] : nullptr;
    const int lastIndex = m->weaponCount - 1;
    switch (k) {
    case 1: m->triggerType = int32_t(fmKeyword(value, kFmMountTriggerTypes)); break;
    case 2: m->selectorNumber = iv; break;
    case 3: m->loadoutNumber = iv; break;
    case 4: m->mountNumber = iv; break;
    case 5: placeWeapon(m, type, component); break;
    // A known key with no effect here; its case keeps it from being reported as unidentified.
    case 6: break;
    case 8: m->colliderType = int32_t(fmKeyword(value, kFmMountColliderTypes)); break;
    case 9:
        if (last)
            copyCut(m->weaponSounds[lastIndex], sizeof m->weaponSounds[lastIndex], value);
        break;
    case 10: m->gunView = iv; break;
    // Eight keys in a row fill eight entries: key 13 sets entry 2. cookOff later damages the
    // components named here.
    case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18: {
        char* slot = m->ammoExplosionComponents[k - 11];
        copyCut(slot, sizeof m->ammoExplosionComponents[0], value);
        // The check uses the stored name, after any cut. A name that isn't found is reported but
        // stays in the entry.
        if (vehFindHitMapComponent(typeIndex, slot) == 0)
            dbgMessage(128, 1, "Ammo Explosion damage component %s not found in %s", slot, component);
        break;
    }
    // The file counts crew positions from 1, the mount from 0: a value of 1 is stored as 0, and 0
    // as -1, which matches no table position.
    case 19: m->crewPosition = iv - 1; break;
    case 20: m->useBombBay = iv; break;
    case 21: m->gunSmokeLevel = float(dv); break;
    // One key per belt, so key 24 sets belt 2. The full load is unsigned and keeps the starting
    // count, against which vehMountAmmoDamage later measures what is left.
    case 22: case 23: case 24: case 25:
        if (last) {
            last->rounds[k - 22] = roundsOf(iv);
            last->fullLoad[k - 22] = uint16_t(std::clamp(iv, 0, 65535));
        }
        break;
    case 26: case 27: case 28: case 29:
        if (last)
            vehReadBeltFile(last, value, int(k - 26));
        break;
    case 30:
        if (last)
            copyCut(m->reloadSounds[lastIndex], sizeof m->reloadSounds[lastIndex], value);
        break;
    case 31: case 32: case 33: case 34:
        if (last)
            copyCut(last->beltNames[k - 31], sizeof last->beltNames[0], value);
        break;
    case 36: m->pickleMount = iv; break;
    case 37: m->addToGroupAmmoCount = iv; break;
    case 38: m->bombMountType = int32_t(fmKeyword(value, kFmBombMountTypes)); break;
    case 39: m->diveAngle = float(dv); break;
    case 40: readJettisonPositions(m, value); break;
    case 41: m->checkIfBlocked = iv; break;
    case 42: m->minConvergence = float(dv); break;
    default: // 0, "mountobject" and "multicrewpos"
        dbgMessage(128, 1, "Unidentified variable %s in component %s\n", key, component);
        break;
    }
    return 0;
}

// Weight of the rounds left in the current belt, whose entries repeat as a pattern. Ten rounds on
// four entries weighing 1, 1, 1 and 2 are two whole patterns (10) and the first two entries (2),
// 12 in all.
double vehMountBeltWeight(const VehicleWeaponSlot* s)
{
    if (!s)
        return 0;
    // The mask keeps the index within the four belts.
    const int b = s->currentBelt & 3;
    const int R = s->rounds[b];
    if (R <= 0)
        return 0;
    const int N = std::min<int>(s->beltLength[b], 8);
    // Without a pattern all rounds weigh the same: as the belt's first entry, else as the weapon's
    // first ammunition, else nothing.
    if (N == 0) {
        const weapAmmoType* t = s->belts[b][0] ? s->belts[b][0] : (s->weapon ? s->weapon->ammo[0] : nullptr);
        return t ? R * double(t->weight) : 0.0;
    }
    double whole = 0, part = 0;
    for (int i = 0; i < N; ++i) {
        // An empty entry weighs nothing but still takes its place in the pattern.
        const double w = s->belts[b][i] ? s->belts[b][i]->weight : 0.0;
        whole += w;
        if (i < R % N)
            part += w;
    }
    return (R / N) * whole + part;
}

// Finds a node's place in the model by taking its matrix translation through the inverse of the
// root's matrix. On failure it returns false and leaves out as it was.
bool vehNodeModelPosition(double out[3], const OBJECT* root, const OBJECT* node)
{
    if (!out || !root || !node)
        return false;
    float inv[16];
    if (!matInvertAffine4x4f(inv, root->matrix))
        return false;
    const float* m = node->matrix;
    // Points are row vectors here, with the translation in elements 12 to 14.
    for (int i = 0; i < 3; ++i)
        out[i] = m[12] * inv[i] + m[13] * inv[4 + i] + m[14] * inv[8 + i] + inv[12 + i];
    // The model's z axis points opposite to the render frame's.
    out[2] = -out[2];
    return true;
}

namespace {

// A node's place in the model once the tree walk has reached it: its pivot (a DOF frame's origin,
// else the node's position) carried by its own move and the model's moves above it, without the
// world placement, whose large render coordinates would leave float noise in the place every
// tick. A node the walk hasn't reached is placed by its matrices.
bool modelPlace(double out[3], const OBJECT* root, const OBJECT* node)
{
    // A matrix filled by the walk has 1 in its last element; any other value means it can't be
    // used yet.
    if (node->chainMatrix[15] != 1.0f)
        return vehNodeModelPosition(out, root, node);
    float p[3] = {node->position[0], node->position[1], node->position[2]};
    if ((node->flags & OBJECT_DOF) && node->dof && node->dof->params) {
        const float* o = node->dof->params->origin;
        // The DOF origin is unscaled and has the model's z direction, so it is scaled and its z
        // negated to match the node's own position.
        p[0] = rnmainWorldScale * o[0];
        p[1] = rnmainWorldScale * o[1];
        p[2] = -rnmainWorldScale * o[2];
    }
    auto carry = [&p](const float* m) {
        float q[3];
        // Each result needs all three old values of p, so they are gathered in q first.
        for (int i = 0; i < 3; ++i)
            q[i] = p[0] * m[i] + p[1] * m[4 + i] + p[2] * m[8 + i] + m[12 + i];
        std::memcpy(p, q, sizeof q);
    };
    float own[16];
    // The node's own move comes before those above it; the other order would give a different
    // place.
    if (dofLocalTransform(node, own))
        carry(own);
    carry(node->chainMatrix);
    out[0] = p[0];
    out[1] = p[1];
    out[2] = -p[2];
    return true;
}

} // namespace

// Recomputes the mass from nothing on each call: the weapons plus the rounds in their current
// belts, so it falls as the mount fires.
void vehUpdateMountMass(VehicleWeaponMount* m, VehicleComponent* c, const OBJECT* root)
{
    if (!m || !c)
        return;
    double mass = 0;
    for (int i = 0; i < m->weaponCount && i < 8; ++i) {
        const VehicleWeaponSlot& s = m->slots[i];
        if (s.weapon)
            mass += s.weapon->mass;
        mass += vehMountBeltWeight(&s);
    }
    c->mass = mass;
    // An overridden position is left alone. When no place can be worked out, the last one stays. A
    // null root is accepted, since only the fallback by matrices needs it, and that refuses null.
    if (!c->overridePosition && m->mountObject)
        modelPlace(c->position, root, m->mountObject);
}

// Works out where weapon w's muzzle is, where it points and how fast it moves. The four outputs
// may each be null when not wanted. It returns false before writing to them if the weapon has no
// object or the root's matrix can't be inverted.
bool vehMuzzleGeometry(const VehicleWeaponMount* m, int w, const VehicleModelData* d, float matrix[16],
                       double modelPos[3], double worldPos[3], double velocity[3])
{
    if (!m || !d || w < 0 || w >= 8 || !m->weaponObjects[w])
        return false;
    const OBJECT* o = m->weaponObjects[w];
    const OBJECT* root = d->vehicle && d->vehicle->objectData ? d->vehicle->objectData->root : nullptr;
    // Without the vehicle's own root, the topmost parent of the weapon's object serves as the
    // model's frame.
    if (!root) {
        root = o;
        while (root->parent)
            root = root->parent;
    }
    // The muzzle point: the object's muzzle offset carried by its matrix, back into the model.
    float inv[16];
    if (!matInvertAffine4x4f(inv, root->matrix))
        return false;
    const float* om = o->matrix;
    const float* p = o->offsetPoint;
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = p[0] * om[i] + p[1] * om[4 + i] + p[2] * om[8 + i] + om[12 + i];
    double mp[3];
    for (int i = 0; i < 3; ++i)
        mp[i] = r[0] * inv[i] + r[1] * inv[4 + i] + r[2] * inv[8 + i] + inv[12 + i];
    mp[2] = -mp[2];
    // The weapon's axes in the model (z up), then in the world by bodyToWorld.
    float axes[3][3];
    for (int a = 0; a < 3; ++a) {
        // Directions take only the rotation part of both matrices; adding the translation would
        // bend them.
        for (int i = 0; i < 3; ++i)
            axes[a][i] = om[a * 4] * inv[i] + om[a * 4 + 1] * inv[4 + i] + om[a * 4 + 2] * inv[8 + i];
        axes[a][2] = -axes[a][2];
    }
    Vec3d world;
    // The point is turned from model to world axes first, then moved by the vehicle's position.
    matTransformPointd(&world, Vec3d{mp[0], mp[1], mp[2]}, &d->bodyToWorld[0][0]);
    double wp[3] = {world.x + d->modelPosition[0], world.y + d->modelPosition[1], world.z + d->modelPosition[2]};
    if (matrix) {
        // The model's z axis is the render frame's negated one: the weapon's third axis flips.
        const float sign[3] = {1, 1, -1};
        for (int a = 0; a < 3; ++a) {
            Vec3d t;
            matRotatePointd(&t, Vec3d{axes[a][0], axes[a][1], axes[a][2]}, &d->bodyToWorld[0][0]);
            // Each row holds one weapon axis. Row 1, elements 4 to 6, is the direction
            // vehMountFire follows when it looks for something in the way.
            matrix[a * 4] = float(t.x) * sign[a];
            matrix[a * 4 + 1] = float(t.y) * sign[a];
            matrix[a * 4 + 2] = float(t.z) * sign[a];
            matrix[a * 4 + 3] = 0;
        }
        matrix[12] = float(wp[0]);
        matrix[13] = float(wp[1]);
        matrix[14] = float(wp[2]);
        matrix[15] = 1;
    }
    if (modelPos)
        std::memcpy(modelPos, mp, sizeof mp);
    if (worldPos)
        std::memcpy(worldPos, wp, sizeof wp);
    if (velocity) {
        // The place's turn over a thousandth of a second of the angular velocity.
        const double* w3 = d->state.angularVelocity;
        float R[16];
        eulerToMatrix(R, EULER_XYZ_STATIC, float(w3[0] * 0.001), float(w3[1] * 0.001), float(w3[2] * 0.001));
        Vec3d later;
        matRotatePointd(&later, Vec3d{mp[0], mp[1], mp[2]}, R);
        // Scales the small step back to a full second: a muzzle that moves 0.006 in the thousandth
        // has a speed of 6. The turn is worked out in the model, then taken to the world and added
        // to the vehicle's own velocity.
        const double dm[3] = {(later.x - mp[0]) * 1000, (later.y - mp[1]) * 1000, (later.z - mp[2]) * 1000};
        Vec3d dw;
        matRotatePointd(&dw, Vec3d{dm[0], dm[1], dm[2]}, &d->bodyToWorld[0][0]);
        velocity[0] = d->worldState.velocity[0] + dw.x;
        velocity[1] = d->worldState.velocity[1] + dw.y;
        velocity[2] = d->worldState.velocity[2] + dw.z;
    }
    return true;
}

bool vehMuzzleGeometryFor(const VehicleWeaponMount* m, int w, const VehicleModelData* d, float matrix[16],
                          double modelPos[3], double worldPos[3], double velocity[3])
{
    return vehMuzzleGeometry(m, w, d, matrix, modelPos, worldPos, velocity);
}
