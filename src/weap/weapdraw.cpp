// Projectiles that carry a model (shells, bombs, grenades, rockets, charges) drawn in flight: one
// tracker object stays in front of the camera so that its draw callback runs every frame, and
// draws each such projectile's model at its place, stretched along its path when the type asks.
#include "weap/weapdraw.h"

#include "app/cam.h"
#include "core/euler.h"
#include "core/mat.h"
#include "core/world.h"
#include "render/ogl.h"
#include "render/scn.h"
#include "veh/fmammo.h"
#include "weap/weap.h"
#include "weap/weapammo.h"
#include "weap/weapfx.h"
#include "world/ob.h"
#include "world/dof.h"
#include "world/obpool.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Drawing runs from the tracker's hook: in the normal render pass drawAll walks the live
// projectiles, weapDrawAmmoObject works out one projectile's placement and stretch, and
// weapDrawAmmoModel renders the model's nodes with it. A model instance belongs to the ammunition
// type, not to the projectile, so its vertices and matrices are rewritten for each projectile just
// before it is drawn. g_placement and g_drawing carry the current projectile down to the nodes, so
// one must be finished before the next starts. A type without a model attached by
// weapLoadAmmoObject draws nothing.
OBJECT* g_tracker = nullptr;
Vec3f g_viewOffset = {0, 0, 0};
weapAmmo* g_drawing = nullptr; // the projectile whose model is being drawn
// The projectile's placement while its model is drawn: each node is drawn at its own matrix
// (relative to the model at the identity) times this one.
float g_placement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Compared as a number: any of bits 29 to 31 in flags2 puts a node at or above the limit, so the
// node itself is not drawn while its children still are.
constexpr uint32_t kNoDrawAbove = 1u << 29; // second flag word: grouping nodes
constexpr uint32_t kAltChainSkip = 1u << 14;

bool isBulletObject(const weapAmmoType* t) { return t && t->bulletObject; }

// The projectile's own draw callback in place of a node's.
bool projectileHook(OBJECT* node)
{
    if (g_drawing && g_drawing->drawCallback)
        g_drawing->drawCallback(node, scnGetRenderPass());
    return true;
}

bool drawAll(OBJECT*)
{
    // Other passes leave at once; without this test the models would be drawn again in each
    // further pass that calls the hook.
    if (scnGetRenderPass() == SCN_PASS_NORMAL) {
        // No projectile goes back to the pool while the list is walked: dead ones are skipped
        // and the weapons step returns them.
        for (weapAmmo* a = weapFirstLiveAmmo(); a; a = a->next)
            if (a->type && !isBulletObject(a->type) && !(a->state & weapAS_DEAD))
                weapDrawAmmoObject(a);
    }
    return true;
}

} // namespace

void weapPlaceTracker(const Vec3f& point)
{
    g_viewOffset = point;
    if (!g_tracker)
        return;
    const Vec3f v = camGetViewPoint().zAxis;
    float m[16];
    matIdentity4x4f(m);
    // point is the negated eye, so subtracting it adds the eye: for an eye at (10, 20, 30) looking
    // along +z the tracker lands at (10, 20, 31.1).
    m[12] = 1.1f * v.x - point.x;
    m[13] = 1.1f * v.y - point.y;
    m[14] = 1.1f * v.z - point.z;
    std::memcpy(g_tracker->matrix, m, sizeof m);
}

void weapSetViewOffset(const Vec3f& eyeOffset) { weapPlaceTracker(eyeOffset); }
Vec3f weapGetViewOffset() { return g_viewOffset; }

OBJECT* weapCreateTracker()
{
    if (g_tracker)
        return g_tracker;
    OBJECT* t = obNewWorldObject();
    if (!t)
        return nullptr;
    obSetName(t, "weapammo_tracker");
    t->flags |= OBJECT_VISIBLE | OBJECT_USEMATRIX | OBJECT_USERDRAW;
    t->drawHook = drawAll;
    matIdentity4x4f(t->matrix);
    t->radius = 1;
    t->radiusSq = 1;
    obLinkObject(t);
    g_tracker = t;
    return t;
}

void weapDestroyTracker()
{
    if (g_tracker && obIsRegistered(g_tracker))
        obpoolReleaseCallback(g_tracker);
    g_tracker = nullptr;
}

OBJECT* weapTracker() { return g_tracker; }

// Scales from baseVertices, never from the current vertices, so repeated calls do not add up:
// factor 16 followed by 8 leaves 8 times the base length. Only y changes, the axis
// weapDrawAmmoObject turns into the flight direction.
int weapScaleModel(OBJECT* node, float factor)
{
    for (OBJECT* n = node; n; n = n->sibling) {
        ObStrided w;
        const int count = n->baseVertices ? obGetWritableVertices(n, &w) : 0;
        for (int i = 0; i < count && n->vertices; ++i)
            n->vertices[i].pos[1] = factor * n->baseVertices[i].pos[1];
        if (n->child)
            weapScaleModel(n->child, factor);
    }
    return 0;
}

int weapDrawAmmoModel(weapAmmo* ammo, OBJECT* node)
{
    for (OBJECT* n = node; n; n = n->sibling) {
        if (n->flags2 < kNoDrawAbove) {
            for (OBJECT* alt = n; alt; alt = alt->altChain) {
                if (alt->flags & kAltChainSkip)
                    continue;
                // The node is shared, so its hook, its matrix and g_drawing are all put back after
                // rendering; a leftover matrix would shift the next projectile's node by this
                // one's placement.
                const ObDrawHook kept = alt->drawHook;
                if (ammo && ammo->drawCallback)
                    alt->drawHook = projectileHook;
                weapAmmo* was = g_drawing;
                g_drawing = ammo;
                float own[16];
                std::memcpy(own, alt->matrix, sizeof own);
                matMultiply4x4f(alt->matrix, own, g_placement);
                scnRenderEntity(alt, 0);
                std::memcpy(alt->matrix, own, sizeof own);
                g_drawing = was;
                alt->drawHook = kept;
            }
        }
        if (n->child)
            weapDrawAmmoModel(ammo, n->child);
    }
    return 0;
}

int weapDrawAmmoObject(weapAmmo* ammo)
{
    const weapAmmoType* t = ammo ? ammo->type : nullptr;
    OBJECT* model = t ? static_cast<OBJECT*>(t->attachedObject) : nullptr;
    if (!model || (ammo->state & weapAS_DEAD))
        return 0;
    // A lifetime of 0 or less sets no limit here. Otherwise a projectile past its time is no
    // longer drawn, even if it is not marked dead yet.
    const double life = double(t->lifetime) + double(ammo->extraLifetime);
    if (t->lifetime > 0 && ammo->updateTime > ammo->launchTime + life)
        return 0;
    const float s = (t->dontDisplayFirstFrame == 1 && (ammo->flags & weapAF_FIRST_STEP)) ? 0.5f : 1.0f;
    const bool running = t->kind == weapAT_TORPEDO && ammo->torpedoRunning;
    float m[16];
    if (t->kind == weapAT_TORPEDO && !running) {
        std::memcpy(m, ammo->launchMatrix, sizeof m);
    } else if ((t->kind == weapAT_GRENADE || t->kind == weapAT_MORTAR) && t->fuzeTime > 0) {
        const double* o = ammo->bodyOrientation;
        eulerToMatrix(m, EULER_XYZ_STATIC, float(o[0]), float(o[1]), float(o[2]));
    } else {
        const double* v = ammo->velocity;
        // The arguments are x then y, so heading 0 is flight along +y: velocity (100, 0, 0) gives
        // a heading of 90 degrees and (0, 100, 100) a pitch of 45.
        const float heading = float(std::atan2(v[0], v[1]));
        const float pitch = float(std::atan2(v[2], std::sqrt(v[0] * v[0] + v[1] * v[1])));
        eulerToMatrix(m, EULER_XYZ_STATIC, pitch, 0, heading);
    }
    float at[3];
    weapmath::renderOf(at, ammo->position);
    m[12] = at[0];
    m[13] = at[1];
    m[14] = at[2];
    m[3] = m[7] = m[11] = 0;
    m[15] = 1;
    if (t->stretchObject == 1) {
        const double* p = ammo->position;
        const double* q = ammo->stepStart;
        const double dt = ammo->updateTime - ammo->previousUpdateTime;
        double speed;
        // An all-zero stepStart counts as not set; the speed then comes from the velocity instead
        // of the distance covered.
        if (q[0] != 0 || q[1] != 0 || q[2] != 0) {
            const double d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
            speed = dt > 0 ? std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / dt : 0;
        } else {
            speed = weapmath::length(ammo->velocity);
        }
        // A projectile launched inside the step is stretched only over the time since its launch.
        // At 800 units per second, 0.02 s gives a length factor of 16, or 8 in a halved first
        // step; a path of 1 or less keeps the base length.
        const double from = ammo->previousUpdateTime > ammo->launchTime ? ammo->previousUpdateTime : ammo->launchTime;
        const double A = (ammo->updateTime - from) * speed;
        weapScaleModel(model, A > 1 ? float(s * A) : 1.0f);
    }
    if (running) {
        // A running torpedo shows at most its trail, never its model.
        if (ammo->soundSlot == 0)
            weapfxTorpedoTrail(ammo);
        return 0;
    }
    std::memcpy(g_placement, m, sizeof m);
    const uint32_t stage = oglGetTextureStageState(0, 20);
    oglSetTextureStageState(0, 20, 0);
    weapDrawAmmoModel(ammo, model);
    oglSetTextureStageState(0, 20, stage);
    matIdentity4x4f(g_placement);
    matIdentity4x4f(model->matrix);
    return 0;
}

void weapLoadAmmoObject(const char* name, weapAmmoType* type, int index)
{
    if (!name || !type)
        return;
    OBJECT* o = nullptr;
    if (std::strcmp(name, "bullet1") == 0) {
        if (!obFindPoolObject(name))
            obpoolGetInstance(name);
        o = obFindByName(name);
    } else {
        o = obFindPoolObject(name);
        if (!o)
            o = obpoolGetInstance(name);
    }
    if (!o)
        return;
    type->attachedObject = o;
    char label[64];
    std::snprintf(label, sizeof label, "%s%dat", name, index);
    obSetName(o, label);
    o->flags &= ~OBJECT_VISIBLE;
    o->flags2 |= OBJECT2_POOL;
    obLinkObject(o);
    if (type->kind == weapAT_PLACED || type->isPlaced) {
        struct Clear {
            static void node(OBJECT* n, void*) { n->drawHook = nullptr; }
        };
        if (o->child)
            obForEachNode(o->child, Clear::node, nullptr);
    }
}

int weapDrawAmmo() { return 1; }
