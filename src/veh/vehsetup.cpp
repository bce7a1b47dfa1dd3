// Vehicle model setup: the named and tagged parts of a model instance found once, views,
// reflector sight projections and the object-tree placement helpers.
#include "character/tslanim.h"
#include "veh/vehmodel.h"
#include "veh/vehsmooth.h"

#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/euler.h"
#include "core/mat.h"
#include "core/world.h"
#include "fx/visdam.h"
#include "ml/mlmodel.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehdraw.h"
#include "veh/vehmount.h"
#include "veh/vehtype.h"
#include "world/dof.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

VehicleObjectData::~VehicleObjectData() { reset(); }

// Frees the four arrays this object owns, then assigns empty fields, which nulls their pointers so
// that a second reset is harmless. The order matters: clearing first would lose the arrays. The
// model's nodes are not freed here, just forgotten.
void VehicleObjectData::reset()
{
    delete[] connections;
    delete[] trackMovers;
    delete[] lineColliderPoints;
    delete[] hoistPoints;
    static_cast<VehicleObjectFields&>(*this) = VehicleObjectFields{};
}

namespace {

// Depth first: the node, its children, then the siblings that follow it (never chains).
template <typename F> void eachNode(OBJECT* node, F&& f, bool siblings = false)
{
    // With siblings false the walk covers the given node and what lies below it; the recursion
    // passes true, since the children of a node are a sibling list. f runs before n->child is
    // read, so a child that f appends is visited too.
    for (OBJECT* n = node; n; n = siblings ? n->sibling : nullptr) {
        f(n);
        if (n->child)
            eachNode(n->child, f, true);
        if (!siblings)
            break;
    }
}

// Every DOF of the tree at its start: the neutral input, which is position 0.
void dofStartPositions(OBJECT* root)
{
    eachNode(root, [](OBJECT* n) {
        if (n->dof)
            dofSetPosition(n, n->dof->inputNeutral, 0, 0);
    });
}

OBJECT* find(OBJECT* root, const char* name) { return root ? obFindInTree(root, name) : nullptr; }

// Both are needed: the flag on the node and the data it points to, which callers read without a
// further check.
bool isDof(const OBJECT* n) { return n && n->dof && (n->flags & OBJECT_DOF); }
// One comparison sorts the nodes: a flag bit at or above OBJECT_GROUPING makes a node something
// other than geometry for the whole setup.
bool isGeometry(const OBJECT* n) { return n && n->flags < OBJECT_GROUPING; }

// The value after a first-word tag, or null when the node's comment has no such line.
const char* tagValue(const OBJECT* n, const char* tag)
{
    const char* rest = nullptr;
    return n && n->comment && obFindTagLine(&rest, n->comment, tag) ? rest : nullptr;
}

// Unlike tagValue, this leaves line at the tag itself, and the tag may run straight on into more
// text. Callers step over the tag by its length.
bool tagStart(const OBJECT* n, const char* tag, const char** line)
{
    return n && n->comment && obFindTagText(line, n->comment, tag);
}

// The first geometry object reached through first children; the last node when none.
OBJECT* firstGeometry(OBJECT* group, bool* found)
{
    // Follows first children and never looks at siblings, so a group whose first child is an empty
    // group ends there even if the second child has geometry.
    OBJECT* n = group;
    while (n && !isGeometry(n) && n->child)
        n = n->child;
    *found = isGeometry(n);
    // Can be a node with found false, so callers that need geometry must look at found and not
    // just for null.
    return n;
}

// Rebuilds the list from the nodes under group. The old array is freed and the count zeroed first,
// so a null group or one without points leaves null and 0, and the function can be called again
// after flags change.
void colliderPoints(OBJECT* group, VehicleColliderPoint** out, uint32_t* count)
{
    delete[] *out;
    *out = nullptr;
    *count = 0;
    if (!group)
        return;
    std::vector<VehicleColliderPoint> points;
    eachNode(group, [&](OBJECT* n) {
        // vehSetupModel sets OBJECT2_NOCOLLIDE on the "visdamageon" subtrees, so their points stay
        // out until the flag is cleared and vehRebuildLineCollider has run.
        if (!isDof(n) || (n->flags2 & OBJECT2_NOCOLLIDE))
            return;
        // Kind 124 is also the one vehBuildModelParts looks up as a gear's wheel, so wheels count
        // as collider points here.
        if (n->dof->kindId != 139 && n->dof->kindId != 124)
            return;
        VehicleColliderPoint p{};
        p.node = n;
        const char* line = nullptr;
        if (tagStart(n, "visdamage=", &line)) {
            const char* v = line + std::strlen("visdamage=");
            // Takes the text up to the end of the line, cut one byte short of the field; the
            // zeroed record supplies the terminator.
            const size_t len = std::min(std::strcspn(v, "\r\n"), sizeof p.visDamage - 1);
            std::memcpy(p.visDamage, v, len);
        }
        p.spike = tagValue(n, "spike") ? 1 : 0;
        points.push_back(p);
    });
    if (points.empty())
        return;
    *out = new VehicleColliderPoint[points.size()];
    // A byte copy, so VehicleColliderPoint must stay a plain struct without members that need a
    // constructor. The same holds for the track movers.
    std::memcpy(*out, points.data(), points.size() * sizeof points[0]);
    *count = uint32_t(points.size());
}

void setComponent(OBJECT* o, int number)
{
    // The chained nodes take the number too, so a hit on any of them counts for the same
    // component. It is held in a signed byte: 127 is the highest that fits.
    for (OBJECT* m = o; m; m = m->chain)
        m->component = int8_t(number);
}

// For each node tagged "connected" with another node's name, records which vertices of the two lie
// in the same place, so the joint can be kept closed. The nodes are collected first because the
// records are one array of known size.
void setupConnections(VehicleObjectData* d)
{
    std::vector<OBJECT*> tagged;
    eachNode(d->root, [&](OBJECT* n) {
        if (tagValue(n, "connected"))
            tagged.push_back(n);
    });
    if (tagged.empty())
        return;
    // The parentheses zero the records; one whose target is not found keeps null nodes and no
    // pairs, and readers of the list must allow for that.
    d->connections = new VehicleConnection[tagged.size()]();
    d->connectionCount = uint32_t(tagged.size());
    // The tolerance follows the world scale: 0.01 on each axis at scale 1, 0.02 at scale 2.
    const float eps = 0.01f * rnmainWorldScale;
    for (size_t i = 0; i < tagged.size(); ++i) {
        char target[OB_NAME_LEN] = {};
        // The scan can write 63 characters and a terminator, so OB_NAME_LEN must not fall below
        // 64. A tag with no name leaves the zeroed buffer empty.
        std::sscanf(tagValue(tagged[i], "connected"), "%63s", target);
        OBJECT* t = target[0] ? find(d->root, target) : nullptr;
        if (!t)
            continue; // an empty record, still counted
        VehicleConnection& c = d->connections[i];
        c.node = tagged[i];
        c.target = t;
        ObStrided a, b;
        const int na = obGetBasePositions(c.node, &a), nb = obGetBasePositions(t, &b);
        // Each vertex of the node takes the first match in the target and stops there, while one
        // target vertex may serve several. Pairs beyond 32 are dropped.
        for (int va = 0; va < na && c.pairCount < 32; ++va) {
            const float* p = reinterpret_cast<const float*>(a.data + va * a.stride);
            for (int vb = 0; vb < nb; ++vb) {
                const float* q = reinterpret_cast<const float*>(b.data + vb * b.stride);
                if (std::fabs(p[0] - q[0]) < eps && std::fabs(p[1] - q[1]) < eps && std::fabs(p[2] - q[2]) < eps) {
                    c.pairs[c.pairCount][0] = va;
                    c.pairs[c.pairCount][1] = vb;
                    ++c.pairCount;
                    break;
                }
            }
        }
    }
}

void setupTrackMovers(VehicleObjectData* d)
{
    std::vector<VehicleTrackMover> movers;
    eachNode(d->root, [&](OBJECT* n) {
        const char* v = tagValue(n, "trackmove");
        if (!v)
            return;
        int track = 0;
        float value = 0;
        std::sscanf(v, "%d %f", &track, &value);
        // Stores the inverse: "trackmove 1 4" gives track 1 and 0.25. A missing or zero second
        // number gives 0 and so avoids the division.
        movers.push_back({n, track, value != 0.0f ? 1.0f / value : 0.0f});
    });
    if (movers.empty())
        return;
    d->trackMovers = new VehicleTrackMover[movers.size()];
    std::memcpy(d->trackMovers, movers.data(), movers.size() * sizeof movers[0]);
    d->trackMoverCount = uint32_t(movers.size());
}

float maxRadiusSq(const OBJECT* root)
{
    float r = 0;
    objMaxRadiusSq(&r, root, 0);
    return r;
}

// The lowest and highest point of level 1 (hidden objects left out); z grows downwards.
void verticalExtent(VehicleObjectData* d, const VehicleType* type)
{
    // A soldier gets a fixed height of 0 to 2 without his model being measured.
    if (type && type->Type == VEH_TYPE_PERSON) {
        d->lowestPoint = 0;
        d->highestPoint = 2.0f;
        return;
    }
    OBJECT* lod1 = find(d->root, "lod1");
    if (!lod1) {
        dbgMessage(DBG_VEHICLE, 1, "Cannot find LOD1, using entire object for lowest point check");
        lod1 = d->root;
    }
    // Start values beyond any expected vertex. With z from -2.5 to 0.3 the results are lowest -0.3
    // and highest 2.5; with nothing visible to measure they come out as 20000 and -20000.
    float high = -20000, low = 20000;
    eachNode(lod1, [&](OBJECT* n) {
        if (!isGeometry(n) || (n->flags2 & OBJECT2_HIDDEN))
            return;
        ObStrided s;
        const int count = obGetBasePositions(n, &s);
        for (int i = 0; i < count; ++i) {
            const float z = reinterpret_cast<const float*>(s.data + i * s.stride)[2];
            high = std::max(high, z);
            low = std::min(low, z);
        }
    });
    d->lowestPoint = -high;
    d->highestPoint = -low;
}

// A level's ranges are read from its first geometry object, the same node vehLodObject finds
// later. Without geometry a message is logged and the last node reached supplies them; a null
// group leaves both outputs untouched.
void levelRanges(OBJECT* group, float* in, float* out, const char* missing, const char* rootName)
{
    bool found = false;
    OBJECT* g = firstGeometry(group, &found);
    if (!found) {
        if (missing == nullptr)
            dbgMessage(DBG_VEHICLE, 1, "No object under lodloadout in vehicle object %s", rootName);
        else
            dbgMessage(DBG_VEHICLE, 1, "No object under %s in vehicle object %s", missing, rootName);
    }
    if (g) {
        *in = g->lodInSq;
        *out = g->lodOutSq;
    }
}

// "enginefast 3": the engine number after the tag, 0 when none.
int engineNumber(const char* value) { return value ? std::atoi(value) : 0; }

void animatedParts(VehicleObjectData* d)
{
    struct List {
        const char* tag;
        OBJECT** nodes;
        uint32_t* count;
    };
    // Ties each tag to its list and count, so the loop below serves the four alike. A list holds 8
    // nodes; later ones are left out.
    const List lists[] = {{"gearup", d->gearUp, &d->gearUpCount},
                          {"geardn", d->gearDown, &d->gearDownCount},
                          {"flapup", d->flapUp, &d->flapUpCount},
                          {"flapdn", d->flapDown, &d->flapDownCount}};
    eachNode(d->root, [&](OBJECT* n) {
        if (!(n->flags & OBJECT_GROUP) || !n->comment)
            return;
        for (const List& l : lists) {
            if (tagValue(n, l.tag) && *l.count < 8)
                l.nodes[(*l.count)++] = n;
        }
        // Engines count from 1 in the model and from 0 in the arrays: "enginefast 3" goes to
        // engineFast[2]. Numbers above 8 and nodes past an engine's eighth are skipped without a
        // message.
        if (const char* v = tagValue(n, "enginefast")) {
            const int e = engineNumber(v);
            if (e < 1)
                dbgMessage(DBG_VEHICLE, 1, "enginefast comment for object %s with invalid engine number", n->name);
            else if (e <= 8 && d->engineFastCount[e - 1] < 8)
                d->engineFast[e - 1][d->engineFastCount[e - 1]++] = n;
        }
        if (const char* v = tagValue(n, "engineslow")) {
            const int e = engineNumber(v);
            if (e >= 1 && e <= 8 && d->engineSlowCount[e - 1] < 8)
                d->engineSlow[e - 1][d->engineSlowCount[e - 1]++] = n;
        }
    });
}

void dofGroups(VehicleObjectData* d)
{
    OBJECT* views[3] = {};
    eachNode(d->root, [&](OBJECT* n) {
        if (!isDof(n))
            return;
        const int kind = n->dof->kindId;
        // Kinds 135, 136 and 137 are levels 1, 2 and 3; the first node met of each kind is kept.
        if (kind >= 135 && kind <= 137 && !views[kind - 135])
            views[kind - 135] = n;
        if (kind == 138 && d->dof138Count < 16)
            d->dof138Nodes[d->dof138Count++] = n;
        if (kind == 181 && d->dof181Count < 16)
            d->dof181Nodes[d->dof181Count++] = n;
        if (tagValue(n, "radius")) {
            const int number = n->dof->instanceId;
            if (number < 32)
                d->dofRadii[number] = float(std::atof(tagValue(n, "radius")));
        }
    });
    // The highest level present wins: with kinds 135 and 137 in the model, viewDof is the 137 node
    // and the level 3. With none, both fields stay as they were.
    for (int level = 3; level >= 1; --level) {
        if (views[level - 1]) {
            d->viewDof = views[level - 1];
            d->viewDofLevel = level;
            break;
        }
    }
}

void damageObjects(VehicleObjectData* d, const VehicleType* type)
{
    if (!type)
        return;
    const int count = std::min<int>(type->componentCount, VEH_MAX_HITLIST);
    // Components are numbered from 1 and names stored from 0, the numbering vehGetComponentArmour
    // expects. The outside tree is tried first, so a name in both trees marks the outside part.
    for (int n = 1; n <= count; ++n) {
        const char* name = type->componentNames[n - 1];
        OBJECT* o = d->outside ? find(d->outside, name) : nullptr;
        if (!o && d->inside)
            o = find(d->inside, name);
        if (o)
            setComponent(o, n);
        else
            dbgMessage(DBG_VEHICLE, 1, "Unable to find damage object %s in object %s", name, d->root->name);
    }
}

void weaponObjects(VehicleObjectData* d, const VehicleType* type)
{
    static int s_counter = 0;
    if (!type) {
        dbgMessage(DBG_VEHICLE, 1, "Vehicle exists with no vehicletype!");
        return;
    }
    // The first loadout alone decides which weapon objects are attached.
    const VehicleLoadout& l = type->loadouts[0];
    for (int m = 0; m < 16 && m < VEH_MOUNTS; ++m) {
        // A mount with an empty first place is passed over whole, even when a later place is
        // filled.
        if (!l.mountWeapons[m][0])
            continue;
        OBJECT* mount = find(d->root, l.mountObject[m]);
        if (!mount) {
            dbgMessage(DBG_VEHICLE, 1, "Unable to find %s in %s", l.mountObject[m], d->root->name);
            continue;
        }
        for (int w = 0; w < 4; ++w) {
            if (!l.mountWeapons[m][w])
                continue;
            OBJECT* point = nullptr;
            // A weapon's place on its mount is the kind 132 node with the same number, counted
            // from 0; the message below gives it from 1.
            obtreeFindDofByIds(&point, mount, 132, w);
            if (!point) {
                dbgMessage(DBG_VEHICLE, 1, "Connection point %d for mount %s doesn't exist", w + 1, l.mountObject[m]);
                continue;
            }
            d->connectionPoints[m][w] = point;
            if (l.weaponObject[m][w][0]) {
                OBJECT* weapon = obpoolGetInstance(l.weaponObject[m][w]);
                if (weapon) {
                    char name[OB_NAME_LEN];
                    // The running number gives each attached weapon a name of its own, so two
                    // instances of one weapon model can be told apart.
                    std::snprintf(name, sizeof name, "%sn%d", l.weaponObject[m][w], ++s_counter);
                    obSetName(weapon, name);
                    // The weapon joins the tree and has its moving parts set up before its
                    // vertices are rewritten into the point's frame.
                    obtreeAppendChild(point, weapon);
                    dofApplyAll(weapon, dofKindTable(), DOF_KIND_COUNT, DOF_KIND_STRIDE);
                    dofStartPositions(weapon);
                    vehReexpressInFrame(weapon, point);
                } else {
                    dbgMessage(DBG_VEHICLE, 1, "Unable to load object %s for mount %s", l.weaponObject[m][w],
                               l.mountObject[m]);
                }
            }
            // After the weapon: its own muzzle counts when the mount has none.
            OBJECT* muzzle = nullptr;
            obtreeFindDofById(&muzzle, point, 133);
            d->muzzles[m][w] = muzzle;
            if (muzzle && muzzle->dof) {
                // The anchor is stored inside d and the node points to it, so d must neither move
                // nor go away while the node is in use.
                FxFirePointNode& a = d->flashAnchors[m][w];
                vehMuzzleAnchor(muzzle, &a);
                point->effectAnchor = &a;
            }
        }
    }
}

} // namespace

// Bakes the point's frame into the object's vertices, normals and moving parts, so the object
// draws in the right place under the point. It changes the data in place: a second call on the
// same object would move it again. A point without DOF data leaves the object alone.
void vehReexpressInFrame(OBJECT* object, const OBJECT* point)
{
    if (!object || !point || !point->dof)
        return;
    const float* from = point->dof->fromLocal;
    const float* to = point->dof->toLocal;
    eachNode(object, [&](OBJECT* n) {
        for (OBJECT* c = n; c; c = c->chain) {
            // The writable copies: the pool model's own vertices stay as they are.
            ObStrided pos{}, nor{};
            const int count = c->vertexCount ? obGetWritableVertices(c, &pos) : 0;
            if (count)
                obGetWritableNormals(c, &nor);
            for (int i = 0; i < count && pos.data; ++i) {
                float p[3], q[3];
                uint8_t* at = pos.data + size_t(i) * size_t(pos.stride);
                std::memcpy(p, at, sizeof p);
                for (int k = 0; k < 3; ++k)
                    q[k] = p[0] * from[k] + p[1] * from[4 + k] + p[2] * from[8 + k] + from[12 + k];
                std::memcpy(at, q, sizeof q);
                if (!nor.data)
                    continue;
                // Normals are directions and take the turn without the shift. With a frame that
                // only shifts by (0, 2, 0), vertex (1, 0, 0) goes to (1, 2, 0) while normal (0, 0,
                // 1) stays.
                at = nor.data + size_t(i) * size_t(nor.stride);
                std::memcpy(p, at, sizeof p);
                for (int k = 0; k < 3; ++k)
                    q[k] = p[0] * from[k] + p[1] * from[4 + k] + p[2] * from[8 + k];
                std::memcpy(at, q, sizeof q);
            }
        }
        if (n->dof) {
            // Its motion about its own frame, seen from the point's parent: to x (toLocal L fromLocal) x from.
            float t[16], f[16];
            // Each product has its target field among its inputs, so both go through temporaries
            // before being stored.
            matMultiply4x4f(t, to, n->dof->toLocal);
            matMultiply4x4f(f, n->dof->fromLocal, from);
            std::memcpy(n->dof->toLocal, t, sizeof t);
            std::memcpy(n->dof->fromLocal, f, sizeof f);
        }
    });
}

// Finds the model's parts once and sets their starting flags. The order matters: the own cockpit
// is attached before the passes over the whole tree, so they see its nodes; the hit map is split
// before damageObjects searches its halves; the weapons come last, so they are not in the lists
// gathered earlier. The result is 0 even without a root.
int vehSetupModel(VehicleObjectData* d, const VehicleType* type, int own)
{
    if (!d || !d->root)
        return 0;
    OBJECT* root = d->root;
    eachNode(root, [](OBJECT* n) {
        // Each setup of the same nodes adds one more, up to 15.
        if (isGeometry(n) && n->depthBias < 15)
            ++n->depthBias;
    });
    verticalExtent(d, type);

    if (own) {
        if (OBJECT* vcpit = find(root, "vcpit")) {
            // The own vehicle's separate cockpit model, when the type has one.
            char model[OB_NAME_LEN];
            const int n = type ? std::snprintf(model, sizeof model, "%s_vcpit", type->shape) : -1;
            // "_vcpit" has 6 characters, so a length above 6 means the type has a shape name. A
            // length that reached the buffer size means the name was cut, and no model is looked
            // up for it.
            OBJECT* cockpit = n > 6 && n < int(sizeof model) ? obpoolGetInstance(model) : nullptr;
            if (cockpit) {
                static int s_cockpits = 0;
                const char* slash = std::strrchr(model, '\\');
                const char* base = slash ? slash + 1 : model;
                char name[OB_NAME_LEN];
                // The last part of the path, at most 40 characters of it, and a running number, so
                // each cockpit instance has its own name and the number is not cut off.
                std::snprintf(name, sizeof name, "%.40s%d", base, ++s_cockpits);
                obSetName(cockpit, name);
                obtreeAppendChild(vcpit, cockpit);
                d->cockpit = cockpit;
            }
            obtreeMarkSubtree(vcpit);
            // The cockpit starts hidden; vehFindViews later shows the part that belongs to the
            // crew position.
            obtreeHide(vcpit);
            for (OBJECT* c = vcpit->child; c; c = c->sibling) {
                eachNode(c, [](OBJECT* n) {
                    if (std::strncmp(n->name, "gview", 5) == 0 || std::strncmp(n->name, "iview", 5) == 0)
                        obtreeHide(n);
                });
            }
        }
    }

    dofStartPositions(root);

    d->spawnObject = obFindTaggedNode(nullptr, root, "spawnobject");
    setupConnections(d);
    setupTrackMovers(d);

    d->lineCollider = find(root, "linecollider");
    if (d->lineCollider) {
        eachNode(d->lineCollider, [](OBJECT* n) {
            const char* line = nullptr;
            if (tagStart(n, "visdamageon", &line)) {
                // Must come before colliderPoints below, which leaves out nodes marked this way.
                obtreeHide(n);
                obSetFlags2Tree(n, OBJECT2_NOCOLLIDE);
            }
        });
    }
    colliderPoints(d->lineCollider, &d->lineColliderPoints, &d->lineColliderCount);
    d->lineColliderState = 0;

    d->hitBox = find(root, "hitbox");
    d->hitMap = find(root, "hitmap");
    if (d->hitMap) {
        d->inside = find(d->hitMap, "inside");
        d->outside = find(d->hitMap, "outside");
        d->walk = find(d->hitMap, "walk");
        if (d->walk)
            obSetFlags3Tree(d->walk, 0x10000);
        // The farthest vertex of the hit map and 1 more: a vertex at (3, 4, 0) gives the square
        // root of 25, and so a radius of 6. The distances use each node's own vertex positions.
        d->hitRadius = std::sqrt(maxRadiusSq(d->hitMap)) + 1.0f;
    } else {
        d->inside = d->outside = nullptr;
        // Without a hit map an animated model gets a radius of 3, and any other 0.
        d->hitRadius = root->flags2 & OBJECT2_ANIMATED ? 3.0f : 0.0f;
    }
    d->efx = find(root, "efx");
    // Needs inside and outside from above; without a hit map each named component is reported as
    // not found.
    damageObjects(d, type);

    if (OBJECT* lodc = find(root, "lodc")) {
        obtreeHide(lodc);
        d->massObject = find(lodc, "mass");
        if (d->massObject)
            d->massObject->flags2 |= OBJECT2_NOCHILDREN;
    }
    for (OBJECT* o : {d->inside, d->outside, d->walk, d->lineCollider})
        if (o)
            o->flags2 |= OBJECT2_NOCHILDREN;

    if (own) {
        // The sight table is shared by the whole program, so setting up an own model clears the
        // sights of the one before. Other vehicles must not reach this.
        VehicleReflectorSight* sights = vehReflectorSights();
        std::memset(static_cast<void*>(sights), 0, 16 * sizeof *sights);
        eachNode(root, [](OBJECT* n) {
            const char* line = nullptr;
            // The whole-word tag is tested first, because the looser test below would accept it
            // too. A tag with text straight after the word gets the numbered sight.
            if (tagValue(n, "reflectorsight")) {
                n->flags |= OBJECT_USERDRAW;
                n->drawHook = vehDrawDirectionSight;
            } else if (tagStart(n, "reflectorsight", &line)) {
                n->flags |= OBJECT_USERDRAW;
                n->drawHook = vehDrawNumberedSight;
            }
        });
    }

    // Index 0 holds "lod1". The ranges are saved here because vehResetModelLods zeroes those in
    // the nodes and vehApplyLodRanges needs the originals.
    for (int i = 0; i < 8; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "lod%d", i + 1);
        d->lods[i] = find(root, name);
        if (d->lods[i])
            levelRanges(d->lods[i], &d->lodRangeIn[i], &d->lodRangeOut[i], name, root->name);
    }
    d->visDamage = find(root, "visdamage");
    if (d->visDamage) {
        d->crap = find(d->visDamage, "crap");
        if (d->crap)
            d->crap->flags2 |= OBJECT2_NOCHILDREN;
        d->stub = find(d->visDamage, "stub");
        if (d->stub)
            obSetFlags2Tree(d->stub, OBJECT2_HIDDEN);
        d->lodHulk = find(d->visDamage, "lodhulk");
        if (d->lodHulk) {
            d->lodHulk->flags2 |= OBJECT2_NOCHILDREN;
            // The walk starts at the first child and needs siblings switched on to reach the rest.
            // A hit anywhere on the hulk then counts as component 1.
            if (d->lodHulk->child)
                eachNode(d->lodHulk->child, [](OBJECT* n) { setComponent(n, 1); }, true);
        }
    }
    d->lodLoadout = find(root, "lodloadout");
    if (d->lodLoadout) {
        levelRanges(d->lodLoadout, &d->lodLoadoutRangeIn, &d->lodLoadoutRangeOut, nullptr, root->name);
        obtreeShow(d->lodLoadout);
        d->lodLoadout->flags2 |= OBJECT2_LODWALK2;
    }
    dofGroups(d);
    animatedParts(d);
    obSetFlags2Tree(root, OBJECT2_VEHICLE);
    d->shadowObject = find(root, "shadow");

    if (d->lodLoadout) {
        // The hoist parts are looked for just when the loadout has a kind 180 node, and the points
        // are built when both the collider and its box exist.
        obtreeFindDofById(&d->hoistDof, d->lodLoadout, 180);
        if (d->hoistDof) {
            d->hoistCollider = find(root, "hoistcollider");
            d->hoistBox = d->hitMap ? find(d->hitMap, "hoistbox") : nullptr;
            if (d->hoistCollider && d->hoistBox)
                colliderPoints(d->hoistCollider, &d->hoistPoints, &d->hoistPointCount);
        }
    }
    weaponObjects(d, type);
    return 0;
}

// Call it after OBJECT2_NOCOLLIDE has changed on nodes of the line collider, since the list is
// otherwise a snapshot from setup. The array is replaced, so pointers into the old one are no
// longer valid. Returns 1 for null and 0 otherwise.
int vehRebuildLineCollider(VehicleObjectData* d)
{
    if (!d)
        return 1;
    colliderPoints(d->lineCollider, &d->lineColliderPoints, &d->lineColliderCount);
    d->lineColliderState = 0;
    return 0;
}

namespace {

// One edge of a hit box triangle, its ends in the node's own coordinates, and the node it came
// from.
struct Segment {
    double a[3], b[3];
    OBJECT* object;
};

bool near3(const double* p, const double* q)
{
    return std::fabs(p[0] - q[0]) <= 0.001 && std::fabs(p[1] - q[1]) <= 0.001 && std::fabs(p[2] - q[2]) <= 0.001;
}

// Turns the hit box's triangles into a list of separate edges held by the model. A closed box of
// 12 triangles gives 36 edges, each shared by two triangles, so 18 are kept: 12 sides and 6
// diagonals.
void hitBoxSegments(VehicleModelData* model, OBJECT* hitBox)
{
    std::vector<Segment> segs;
    if (hitBox) {
        eachNode(hitBox, [&](OBJECT* n) {
            if (!isGeometry(n) || !n->indices)
                return;
            ObStrided s;
            const int count = obGetBasePositions(n, &s);
            // Stops at the last whole triangle the index list holds: 8 indices give two triangles
            // even if the count says three.
            for (int t = 0; t < n->triangleCount && 3 * (t + 1) <= n->indexCount; ++t) {
                // The limit of 125 counts edges before shared ones are dropped, so a detailed hit
                // box fills it with far fewer distinct edges. The next index wraps round: 0-1,
                // 1-2, 2-0.
                for (int e = 0; e < 3 && segs.size() < 125; ++e) {
                    const int i0 = n->indices[3 * t + e], i1 = n->indices[3 * t + (e + 1) % 3];
                    if (i0 >= count || i1 >= count)
                        continue;
                    const float* p = reinterpret_cast<const float*>(s.data + i0 * s.stride);
                    const float* q = reinterpret_cast<const float*>(s.data + i1 * s.stride);
                    segs.push_back({{p[0], p[1], p[2]}, {q[0], q[1], q[2]}, n});
                }
            }
        });
    }
    // A shared edge is held once, whichever way round.
    std::vector<Segment> kept;
    // Where two edges are equal the first one stays, and its node is the one recorded for the
    // segment.
    for (const Segment& s : segs) {
        bool seen = false;
        for (const Segment& k : kept)
            seen = seen || (near3(s.a, k.a) && near3(s.b, k.b)) || (near3(s.a, k.b) && near3(s.b, k.a));
        if (!seen)
            kept.push_back(s);
    }
    // The old arrays go first, so the parts can be built again for the same model. The pointers
    // must therefore be null or valid on entry, and an empty hit box leaves them null with a count
    // of 0.
    delete[] model->hitSegmentStart;
    delete[] model->hitSegmentEnd;
    delete[] model->hitSegmentObject;
    model->hitSegmentStart = nullptr;
    model->hitSegmentEnd = nullptr;
    model->hitSegmentObject = nullptr;
    model->hitSegmentCount = int32_t(kept.size());
    if (kept.empty())
        return;
    model->hitSegmentStart = new double[kept.size()][3];
    model->hitSegmentEnd = new double[kept.size()][3];
    model->hitSegmentObject = new OBJECT*[kept.size()];
    for (size_t i = 0; i < kept.size(); ++i) {
        std::memcpy(model->hitSegmentStart[i], kept[i].a, sizeof kept[i].a);
        std::memcpy(model->hitSegmentEnd[i], kept[i].b, sizeof kept[i].b);
        model->hitSegmentObject[i] = kept[i].object;
    }
}

// "firedirector3", "ttraverseconverge2_3": the numbers after the tag, within 1 to 16.
bool numberedTag(const OBJECT* n, const char* tag, int* first, int* second)
{
    const char* line = nullptr;
    if (!tagStart(n, tag, &line))
        return false;
    const char* v = line + std::strlen(tag);
    // With second null one number is read, otherwise both must be there: "firedirector0" and
    // "firedirector17" are refused. The outputs may be written even when the result is false, so
    // use them after true alone.
    return second ? std::sscanf(v, "%d_%d", first, second) == 2 && *first >= 1 && *first <= 16 && *second >= 1 &&
                        *second <= 16
                  : std::sscanf(v, "%d", first) == 1 && *first >= 1 && *first <= 16;
}

} // namespace

// Ties the flight or drive model's components to nodes of the drawn model. It must follow
// vehSetupModel, whose hit box, loadout and engine lists it reads.
int vehBuildModelParts(VehicleModelData* model, VehicleObjectData* d)
{
    if (!model || !d || !d->root)
        return 0;
    model->objectTree = d->root;
    OBJECT* lod1 = find(d->root, "lod1");
    if (!lod1)
        lod1 = d->root;
    if (VehicleComponentTable* t = model->components) {
        for (int32_t k = 0; k < t->count; ++k) {
            VehicleComponent& c = t->components[k];
            if (c.type == VEH_COMP_GEAR && c.detail) {
                auto* g = static_cast<VehicleGear*>(c.detail);
                // Gears count from 1 and node numbers from 0, so gear 1 looks for number 0. The
                // wheel is searched for in the whole tree, the strut and turn nodes in the first
                // level only.
                const int number = g->gearNumber - 1;
                obtreeFindDofByIds(&g->wheel, d->root, 124, number);
                g->wheelFound = g->wheel ? 1 : 0;
                obtreeFindDofByIds(&g->strut, lod1, 126, number);
                obtreeFindDofByIds(&g->turn, lod1, 128, number);
            } else if (c.type == VEH_COMP_WEAPONMOUNT && c.detail) {
                auto* m = static_cast<VehicleWeaponMount*>(c.detail);
                m->mountObject = find(d->root, m->mountName);
                if (!m->mountObject) {
                    dbgMessage(DBG_VEHICLE, 1, "Unable to find weapon mount %s", m->mountName);
                    continue;
                }
                for (int i = 0; i < m->weaponCount && i < 8; ++i) {
                    obtreeFindDofByIds(&m->weaponObjects[i], m->mountObject, 132, i);
                    if (!m->weaponObjects[i])
                        continue;
                    OBJECT* a = nullptr;
                    OBJECT* b = nullptr;
                    obtreeFindDofById(&a, m->weaponObjects[i], 133);
                    obtreeFindDofById(&b, m->weaponObjects[i], 134);
                    // The kind 133 node is kept so it can be shown again later; the kind 134 node
                    // is hidden without being remembered.
                    m->weaponHideObjects[i] = a;
                    obtreeHide(a);
                    obtreeHide(b);
                }
            }
        }
    }
    hitBoxSegments(model, d->hitBox);
    // The fast-running engine parts start hidden; the slow ones are left as they are.
    for (int e = 0; e < 8; ++e)
        for (uint32_t i = 0; i < d->engineFastCount[e]; ++i)
            obSetFlags2Tree(d->engineFast[e][i], OBJECT2_HIDDEN);

    bool anyDirector = false;
    if (d->lodLoadout) {
        eachNode(d->lodLoadout, [&](OBJECT* n) {
            int i = 0;
            if (numberedTag(n, "firedirector", &i, nullptr)) {
                d->fireDirectors[i - 1] = n;
                anyDirector = true;
            }
        });
    }
    // The converging gun nodes are looked up just when the loadout has at least one fire director;
    // otherwise these fields keep their values.
    if (anyDirector) {
        eachNode(d->lodLoadout, [&](OBJECT* n) {
            int i = 0, j = 0;
            if (!numberedTag(n, "ttraverseconverge", &i, &j))
                return;
            // Keeps the tagged node's first child, not the tagged node, so an entry can be null.
            // "ttraverseconverge2_3" goes to [1][2].
            d->convergeNodes[i - 1][j - 1] = n->child;
            if (n->child)
                obtreeFindDofByIds(&d->convergeGuns[i - 1][j - 1], n->child, 132, 0);
        });
        d->fireDirectorFlag = 1;
        for (int p = 0; p < 16; ++p) {
            OBJECT* dof = nullptr;
            obtreeFindDofByIds(&dof, d->lodLoadout, 55, p);
            // A position counts as able to traverse when at least one axis has room to turn:
            // limits of -10 to 10 do, 0 to 0 do not.
            const DOF_PARAMS* r = dof && dof->dof ? dof->dof->params : nullptr;
            if (r) {
                for (int a = 0; a < 3; ++a)
                    if (r->rotMax[a] > r->rotMin[a])
                        d->positionTraverses[p] = 1;
            }
        }
    }
    return 0;
}

// Starts from both views hidden, then shows the cockpit parts of one crew position. Without a
// "vcpit" node everything stays hidden. The result is 0 in each case.
int vehFindViews(OBJECT* root, int viewNumber)
{
    OBJECT* external = find(root, "extern");
    OBJECT* vcpit = find(root, "vcpit");
    obtreeHide(external);
    obtreeHide(vcpit);
    if (!vcpit)
        return 0;
    char name[16];
    // The view number is the crew position + 1, as the seat nodes count.
    std::snprintf(name, sizeof name, "posit%d", viewNumber);
    OBJECT* position = find(vcpit, name);
    if (position) {
        for (OBJECT* c = vcpit->child; c; c = c->sibling) {
            for (OBJECT* g = c->child; g; g = g->sibling) {
                // The group holding the position is shown whole, while its parent and the cockpit
                // get just their own visible bit, so the groups of other positions stay hidden.
                // Comparing nodes and not names keeps a second node of the same name from
                // matching.
                if (g == position || find(g, name) == position) {
                    vcpit->flags |= OBJECT_VISIBLE;
                    c->flags |= OBJECT_VISIBLE;
                    obtreeShow(g);
                    break;
                }
            }
        }
    } else {
        // No node for this position: the whole cockpit is shown.
        obtreeShow(vcpit);
    }
    auto view = [](const OBJECT* n) {
        return std::strcmp(n->name, "gview") == 0 || std::strcmp(n->name, "iview") == 0;
    };
    // Has to come last, since obtreeShow above may have turned these sight views on again.
    for (OBJECT* c = vcpit->child; c; c = c->sibling) {
        if (view(c)) {
            obtreeHide(c);
            continue;
        }
        if (c->child)
            eachNode(c->child, [&](OBJECT* n) {
                if (view(n))
                    obtreeHide(n);
            }, true);
    }
    return 0;
}

void vehSetExternalView(OBJECT* root)
{
    obtreeShow(find(root, "extern"));
    obtreeHide(find(root, "vcpit"));
}

// Levels count from 0 here, so 0 is "lod1". A level without geometry gives the last node reached,
// as in levelRanges.
OBJECT* vehLodObject(const VehicleObjectData* d, int lod)
{
    if (!d || lod < 0 || lod >= 8 || !d->lods[lod])
        return nullptr;
    bool found = false;
    return firstGeometry(d->lods[lod], &found);
}

// Puts back the ranges saved by vehSetupModel, undoing the zeroing in vehResetModelLods. It does
// not set the visible flag which that function may have cleared.
void vehApplyLodRanges(VehicleObjectData* d)
{
    for (int i = 0; d && i < 8; ++i) {
        if (OBJECT* g = vehLodObject(d, i)) {
            g->lodInSq = d->lodRangeIn[i];
            g->lodOutSq = d->lodRangeOut[i];
        }
    }
}

// Zeroes the ranges in the nodes alone; the saved copies in lodRangeIn and lodRangeOut stay for
// vehApplyLodRanges.
void vehResetModelLods(Vehicle* v, int apply)
{
    if (!v)
        return;
    if (VehicleObjectData* d = v->objectData) {
        for (int i = 0; i < 8; ++i) {
            OBJECT* g = vehLodObject(d, i);
            if (!g)
                continue;
            g->lodInSq = 0;
            g->lodOutSq = 0;
            if (apply)
                g->flags &= ~OBJECT_VISIBLE; // an empty range shows at no distance
        }
    }
    v->detailClass = -1;
}

namespace {
// Sixteen places, the number vehSetupModel clears; change both together.
VehicleReflectorSight g_sights[16];
float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
} // namespace

VehicleReflectorSight* vehReflectorSights() { return g_sights; }

// Takes the sight's plane from a row-vector matrix: the first and third rows are the axes along
// the glass, the fourth its origin. Setting ready comes last, when the other fields are filled.
void vehSightFromMatrix(VehicleReflectorSight* s, const float m[16], const float (*vertices)[3], int count)
{
    for (int i = 0; i < 3; ++i) {
        s->axis1[i] = m[i];
        s->axis2[i] = m[8 + i];
        s->origin[i] = m[12 + i];
    }
    s->scale = -1.0f;
    for (int v = 0; v < count; ++v) {
        const float r[3] = {vertices[v][0] - s->origin[0], vertices[v][1] - s->origin[1], vertices[v][2] - s->origin[2]};
        const float c = std::fabs(dot3(r, s->axis1));
        if (s->scale < c)
            s->scale = 2.0f * c;
    }
    s->ready = 1;
}

// Measures the line from the eye to the vertex along the two axes and centres it on 0.5: with
// scale 2, a vertex 0.5 along the first axis gives u = 0.75. A zero scale counts as 1 to avoid the
// division.
void vehSightProject(const VehicleReflectorSight& s, const float vertex[3], const float eye[3], float uv[2])
{
    const float r[3] = {vertex[0] - eye[0], vertex[1] - eye[1], vertex[2] - eye[2]};
    const float scale = s.scale != 0.0f ? s.scale : 1.0f;
    uv[0] = dot3(r, s.axis1) / scale + 0.5f;
    uv[1] = dot3(r, s.axis2) / scale + 0.5f;
    if (s.flip)
        uv[1] = 1.0f - uv[1];
}

// The bracket is 2wa - d, the direction d mirrored about the axis a, which must have length 1.
// With a = (0, 0, 1) and d = (0.05, 0, 1), w is 1 and u = -0.05 * 7 + 0.5 = 0.15, while v stays
// 0.5.
void vehSightProjectDirection(const float d[3], const float a[3], int flip, float uv[2])
{
    const float w = dot3(d, a);
    uv[0] = ((a[0] * w - d[0]) * 2.0f + d[0]) * 7.0f + 0.5f;
    uv[1] = 0.5f - ((a[1] * w - d[1]) * 2.0f + d[1]) * 7.0f;
    if (flip)
        uv[1] = 1.0f - uv[1];
}

void vehMuzzleAnchor(const OBJECT* muzzle, FxFirePointNode* out)
{
    if (!out)
        return;
    *out = FxFirePointNode{{0, 1, 0}, {0, 0, 0}};
    if (!muzzle || !muzzle->dof)
        return;
    // At rest a DOF node draws in its parent's frame; its own frame's origin and second axis (the
    // barrel) sit in that frame as fromLocal's translation and second row.
    const float* f = muzzle->dof->fromLocal;
    // The row is brought to length 1, as the frame may be scaled; a row of length 0 leaves the
    // default direction (0, 1, 0).
    const float length = std::sqrt(f[4] * f[4] + f[5] * f[5] + f[6] * f[6]);
    if (length > 0)
        for (int k = 0; k < 3; ++k)
            out->direction[k] = f[4 + k] / length;
    for (int k = 0; k < 3; ++k)
        out->point[k] = f[12 + k];
}

// Uses the same signs as objSetWorldPosition, the first two angles negated and the third kept, so
// a turn made here matches the placed model.
void objPlacementTurn(float m[16], const double angles[3])
{
    eulerToMatrixSwappedF(m, EULER_XYZ_STATIC, Vec3f{-float(angles[0]), -float(angles[1]), float(angles[2])});
}

// Places an object from a world position, with no turn when angles is null. A node with bit 0x4000
// in flags3 is left where it is.
void objSetWorldPosition(OBJECT* o, const double position[3], const double* angles)
{
    if (!o || !position || (o->flags3 & 0x4000))
        return;
    Vec3f r;
    worldToRender(&r, Vec3d{position[0], position[1], position[2]});
    // The scale is applied after the change to render space, and objLocalToWorld takes it off
    // again in the reverse order.
    const float at[3] = {r.x * rnmainWorldScale, r.y * rnmainWorldScale, r.z * rnmainWorldScale};
    const float a[3] = {angles ? -float(angles[0]) : 0.0f, angles ? -float(angles[1]) : 0.0f,
                        angles ? float(angles[2]) : 0.0f};
    // A vehicle's second angle is its pitch: the swapped turn draws it as its body matrix holds
    // it. The unswapped one pitched the drawn model when the body rolled.
    dofSetTransformSwapped(o, at, a);
}

// The offset goes on the last node reached through first children, not on the node passed in.
// vehComputeModelBounds adds it to that node's box.
void objSetRootOffset(OBJECT* o, const float point[3])
{
    if (!o || !point)
        return;
    while (o->child)
        o = o->child;
    std::memcpy(o->offsetPoint, point, sizeof o->offsetPoint);
}

// World and model z point opposite ways: (1, 2, 3) is stored as (1, 2, -3).
void objSetRootOffsetWorld(OBJECT* o, const double point[3])
{
    if (!point)
        return;
    const float p[3] = {float(point[0]), float(point[1]), -float(point[2])};
    objSetRootOffset(o, p);
}

// Turns z back to the world's sense. It reads the given node itself and does not go down to the
// leaf as objSetRootOffset does.
void objGetRootOffset(const OBJECT* o, float out[3])
{
    if (!o || !out)
        return;
    out[0] = o->offsetPoint[0];
    out[1] = o->offsetPoint[1];
    out[2] = -o->offsetPoint[2];
}

// Takes a point in the node's own space through its matrix to render space, then to the world. The
// node's matrix must be up to date, since it is used as it stands.
void objLocalToWorld(double out[3], const OBJECT* o, const float p[3])
{
    if (!out || !o || !p)
        return;
    const float* m = o->matrix;
    const double r[3] = {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12], p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
                         p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
    const double s = rnmainWorldScale != 0.0f ? rnmainWorldScale : 1.0;
    Vec3d w;
    renderToWorldD(&w, Vec3d{r[0] / s, r[1] / s, r[2] / s});
    out[0] = w.x;
    out[1] = w.y;
    out[2] = w.z;
}

// The value only grows, so the caller sets its start (0 for a plain maximum) and can pass it
// through several trees. It is a squared distance, taken from each node's own vertices without its
// matrix.
void objMaxRadiusSq(float* value, const OBJECT* o, int includeSiblings)
{
    if (!value || !o)
        return;
    eachNode(const_cast<OBJECT*>(o), [&](OBJECT* n) {
        ObStrided s;
        const int count = obGetBasePositions(n, &s);
        for (int i = 0; i < count; ++i) {
            const float* p = reinterpret_cast<const float*>(s.data + i * s.stride);
            *value = std::max(*value, p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        }
    }, includeSiblings != 0);
}

namespace {
// The new model shows the vehicle's current damage and moving parts. The caller attaches it to
// the vehicle afterwards, so it stands in for the vehicle's model while they are switched.
void switchDamageModels(Vehicle* v, VehicleObjectData* d)
{
    if (!v)
        return;
    VehicleObjectData* was = v->objectData;
    // visdamSyncNodeLists is given just the vehicle, so the new model is put in its place for the
    // call and the old one put back after.
    v->objectData = d;
    visdamSyncNodeLists(v);
    v->objectData = was;
}
} // namespace

// Makes a model instance, sets up its parts and brings it to the vehicle's present damage. Returns
// 0 with the model in out, or 1 on failure, when a valid out is null if the name was usable. The
// model is not attached to the vehicle here; the caller does that.
int vehCreateControlledVehicleModel(VehicleObjectData** out, const char* modelName, Vehicle* v, int own)
{
    static int s_counter = 0;
    if (!out || !modelName || !*modelName)
        return 1;
    *out = nullptr;
    // The part after the last backslash: "a\b" gives "b", the name of the node searched for in the
    // instance.
    const char* slash = std::strrchr(modelName, '\\');
    const char* base = slash ? slash + 1 : modelName;
    if (v && v->type && v->type->Type == VEH_TYPE_PERSON) {
        // A soldier's model is his trooper object, made by the character models.
        OBJECT* trooper = tslAnimVehicleModel(v, -1);
        if (!trooper)
            return 1;
        VehicleObjectData* d = vehObjectDataAlloc();
        if (!d)
            return 1;
        d->root = trooper;
        vehSetupModel(d, v->type, own);
        v->modelRadius = d->hitRadius;
        switchDamageModels(v, d);
        *out = d;
        return 0;
    }
    OBJECT* instance = obpoolGetInstance(modelName);
    OBJECT* root = instance ? find(instance, base) : nullptr;
    if (!root) {
        // Nothing else holds the instance at this point, so it goes back to the pool here, as it
        // does when no object data can be had below.
        if (instance)
            obpoolQueueRelease(instance);
        return 1;
    }
    if (!(root->flags2 & OBJECT2_ANIMATED)) {
        if (!find(root, "shadow"))
            dbgMessage(DBG_VEHICLE, 1, "Shadow object not found in model %s", modelName);
        // The shadow pass prepares its object when it first draws it.
    }
    char name[OB_NAME_LEN];
    // Renamed only after the search by base name above; the running number keeps instances of one
    // model apart.
    std::snprintf(name, sizeof name, "%s%dml", base, ++s_counter);
    obSetName(root, name);
    VehicleObjectData* d = vehObjectDataAlloc();
    if (!d) {
        obpoolQueueRelease(instance);
        return 1;
    }
    d->root = root;
    vehSetupModel(d, v ? v->type : nullptr, own);
    if (v)
        v->modelRadius = d->hitRadius;
    // Needs the parts that vehSetupModel has just found, so it cannot come earlier.
    switchDamageModels(v, d);
    *out = d;
    return 0;
}
