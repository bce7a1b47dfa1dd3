/*
 * Turns a model tree whose nodes may carry DOF records into one render matrix per node, and offers
 * the searches and edits such trees need. dofApplyAll first derives frame matrices, ids, input
 * range and motion bits from each record's parameters and comment. dofSetPosition then maps an
 * input value to the node's position, which changes no matrix by itself. The next walk turns
 * positions into local transforms and combines them with the levels above. Nodes also keep the
 * chain matrix of the level above them, so after one full placement a single branch can be redone
 * with obtreeRefresh.
 */
#include "world/dof.h"

#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/euler.h"
#include "core/mat.h"
#include "hud/pers.h"
#include "phys/physcollider.h"
#include "phys/physspace.h"
#include "render/scn.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <bit>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A name's place in this list is its kind id, so inserting or reordering entries changes the ids
// that nodes get. Entry 0 doubles as "no kind": the lookups below accept only indices above 0.
const char* const kKindNames[DOF_KIND_COUNT] = {
    "none", "gearhandle", "gearshiftx", "gearshifty", "lineargearshift", "rtrim", "etrim", "atrim", "throttle",
    "mixture", "rpmlever", "pitchlever", "rpmrocker", "pitchrocker", "supercharger", "flaplever", "llswitch",
    "brakel", "braker", "brakeb", "ttraversewheel", "televatewheel", "lefttrackclutch", "righttrackclutch",
    "fuelcock", "cflaps", "panellight", "auxsight", "radio", "hatchcontrol", "canopycontrol", "maintrigger",
    "secondtrigger", "ordtrigger", "ordselector", "divebrake", "autodive", "map", "starter", "laileron",
    "raileron", "elevator", "rudder", "propspin", "proppitch", "proppitchdial", "propeffect", "flap", "gear",
    "canopy", "body", "eye", "head", "hatch", "bombbaydoor", "ttraverse", "televate", "ttraversestops",
    "flextraverse", "flexelevate", "lslot", "rslot", "gearshift", "clutch", "asimph", "asikph", "asikts",
    "asimphstop", "asikphstop", "asiktsstop", "vsift", "vsim", "rpm", "proprpmsetting", "propadjust", "alt1ft",
    "alt10ft", "alt100ft", "alt1m", "alt10m", "aglmeters", "aglfeet", "slipdeg", "turndeg", "bankdeg", "clockhr",
    "clockmin", "clocksec", "oxygen", "artificialhpitch", "artificialhroll", "dgyro", "magcompass", "fuelgauge",
    "totalfuel", "manpresscmhg", "manpressinhg", "manpresslbs", "manpressatm", "oilpress", "oillevel",
    "coolpress", "engtemp", "gearlup", "gearrup", "gearcup", "gearldown", "gearrdown", "gearcdown", "gearlmov",
    "gearrmov", "gearcmov", "ammocounter", "totalammo", "bspeed", "balt", "bmpivot", "bbacksight", "bforesight",
    "iklink1", "iklink2", "iklink3", "ikchainend", "ik", "wcontact", "wrotate", "wstrut", "wbogie", "wcastor",
    "wsteer", "recoil", "mount", "connect", "firepoint", "crap", "hitchlight", "hitchmedium", "hitchheavy",
    "fpsseat", "pointcollide", "viewpoint", "spawn", "ailocate", "aielevate", "aitraverse", "aiview", "aifire",
    "demovar", "ttraverseconverge1_", "ttraverseconverge2_", "ttraverseconverge3_", "ttraverseconverge4_",
    "ttraverseconverge5_", "ttraverseconverge6_", "ttraverseconverge7_", "ttraverseconverge8_",
    "ttraverseconverge9_", "ttraverseconverge10_", "ttraverseconverge11_", "ttraverseconverge12_",
    "ttraverseconverge13_", "ttraverseconverge14_", "ttraverseconverge15_", "ttraverseconverge16_",
    "televateconverge1_", "televateconverge2_", "televateconverge3_", "televateconverge4_", "televateconverge5_",
    "televateconverge6_", "televateconverge7_", "televateconverge8_", "televateconverge9_", "televateconverge10_",
    "televateconverge11_", "televateconverge12_", "televateconverge13_", "televateconverge14_",
    "televateconverge15_", "televateconverge16_", "hoist", "vehseat"};

constexpr uint32_t kLodOff = OBJECT_SKIPDRAWING; // 0x2000: branch switched off by the selector
constexpr uint32_t kLodVisited = OBJECT_USEMATRIX; // 0x10000
constexpr uint32_t kFrozen = OBJECT2_NOCOLLIDE; // 0x4000000
// One less than DOF_KIND_STRIDE, which leaves room for the terminator in readComment's buffer.
constexpr int kNameMax = 31;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

bool isDof(const OBJECT* n) { return (n->flags & OBJECT_DOF) && n->dof; }

// Motion bits alone are not enough: a DOF node whose comment gave no known kind has kindId 0 and
// stays still, even with an explicit matrix. The walk then passes the parent's matrices through it
// unchanged.
bool active(const OBJECT* n)
{
    return isDof(n) && n->dof->kindId != 0 && (n->dof->flags & (DOF_EXPLICIT | DOF_ROTATES | DOF_TRANSLATES));
}

// Depth-first search below start (start first, then each child with its descendants).
template <class Pred>
OBJECT* findIn(OBJECT* node, Pred& pred, int depth)
{
    if (pred(node))
        return node;
    // The limit stops runaway recursion on damaged or cyclic child links. Siblings are handled by
    // the loop, so a wide level costs no stack.
    if (depth > 4096)
        return nullptr;
    for (OBJECT* c = node->child; c; c = c->sibling)
        if (OBJECT* hit = findIn(c, pred, depth + 1))
            return hit;
    return nullptr;
}

template <class Pred>
int find(OBJECT** out, OBJECT* start, Pred pred)
{
    if (!out || !start)
        return 0;
    *out = findIn(start, pred, 0);
    return 0;
}

// Index of name in the table (exact), -1 when none.
int lookup(const char* name, size_t len, const char* names, int count, int stride)
{
    if (!names || stride <= 0)
        return -1;
    for (int i = 0; i < count; ++i) {
        const char* e = names + size_t(i) * size_t(stride);
        // strnlen stops at the stride, so an entry that fills its slot without a terminator is
        // still compared correctly. Comparing the length first keeps "gear" from matching
        // "gearshift".
        if (strnlen(e, size_t(stride)) == len && memcmp(e, name, len) == 0)
            return i;
    }
    return -1;
}

// The format must hold exactly one conversion, a %s, which receives the node's name.
void dofLog(const char* format, const OBJECT* n)
{
    dbgPrintf(format, n->name);
}

void cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Returns the length before scaling, which buildFrames uses to detect degenerate axes. A vector of
// length 0.0001 or less is left unscaled, which avoids a division by zero.
float normalise(float v[3])
{
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0.0001f)
        for (int i = 0; i < 3; ++i)
            v[i] /= len;
    return len;
}

float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Builds the DOF axes from three points: x runs from the origin to xAxisPoint, z is perpendicular
// to x and the plane point, and y completes the set. With origin (0,0,0), x point (2,0,0) and
// plane point (1,3,0), x is (1,0,0), z is (0,0,3) scaled to (0,0,1), and y is (0,1,0). Coinciding
// or collinear points give a zero length, and the identity matrices set first remain.
void buildFrames(OBJECT* n)
{
    DOF_NODE* d = n->dof;
    const DOF_PARAMS* p = d->params;
    memcpy(d->toLocal, kIdentity, sizeof kIdentity);
    memcpy(d->fromLocal, kIdentity, sizeof kIdentity);
    if (!p) {
        dofLog("Invalid DOF data for object %s", n);
        return;
    }
    const float* o = p->origin;
    float x[3] = {p->xAxisPoint[0] - o[0], p->xAxisPoint[1] - o[1], p->xAxisPoint[2] - o[2]};
    const float xy[3] = {p->xyPlanePoint[0] - o[0], p->xyPlanePoint[1] - o[1], p->xyPlanePoint[2] - o[2]};
    const float lx = normalise(x);
    float z[3];
    cross(x, xy, z);
    const float lz = normalise(z);
    float y[3];
    cross(z, x, y);
    const float ly = normalise(y);
    // NaN parameters pass here and are caught by the finite check of the matrices.
    if (lx <= 0.0001f || ly <= 0.0001f || lz <= 0.0001f) {
        dofLog("Invalid DOF data for object %s", n);
        return;
    }
    const float s = rnmainWorldScale;
    // The parameters have z opposite to the render frame, hence the negated z terms; only the
    // translations carry the world scale, so the axes stay unit length. The two matrices are
    // inverses: an origin of (1,2,3) at scale s gives fromLocal the translation (s, 2s, -3s),
    // which toLocal takes back to zero.
    const float to[16] = {x[0], y[0], z[0], 0, x[1], y[1], z[1], 0, -x[2], -y[2], -z[2], 0,
                          -s * dot(o, x), -s * dot(o, y), -s * dot(o, z), 1};
    const float from[16] = {x[0], x[1], -x[2], 0, y[0], y[1], -y[2], 0, z[0], z[1], -z[2], 0,
                            s * o[0], s * o[1], -s * o[2], 1};
    memcpy(d->toLocal, to, sizeof to);
    memcpy(d->fromLocal, from, sizeof from);
}

// Kind and instance ids and the input values from the comment.
void readComment(OBJECT* n, const char* names, int count, int stride)
{
    DOF_NODE* d = n->dof;
    const char* c = n->comment;
    while (*c && isspace(static_cast<unsigned char>(*c)))
        ++c;
    const char* start = c;
    while (*c && !isspace(static_cast<unsigned char>(*c)))
        ++c;
    const size_t len = size_t(c - start);
    float v[3] = {d->inputLow, d->inputNeutral, d->inputHigh};
    // One parsed number is enough. Values missing from the text keep what the record already held,
    // because v was filled from it, so "0.5" alone replaces only inputLow.
    if (len > 0 && std::sscanf(c, " %f,%f,%f", &v[0], &v[1], &v[2]) >= 1) {
        d->inputLow = v[0];
        d->inputNeutral = v[1];
        d->inputHigh = v[2];
    }
    d->kindId = 0;
    // Table names are at most 31 characters: a longer name is no kind.
    if (len == 0 || len > size_t(kNameMax)) {
        d->instanceId = 0;
        return;
    }
    char name[kNameMax + 1];
    memcpy(name, start, len);
    name[len] = 0;
    // The whole word is tried before any digits are cut off, because some kinds end in a digit
    // themselves: "iklink2" must not become instance 1 of "iklink".
    const int direct = lookup(name, len, names, count, stride);
    if (direct > 0) {
        d->kindId = uint16_t(direct);
        return;
    }
    if (!isdigit(static_cast<unsigned char>(name[len - 1]))) {
        d->instanceId = 0;
        return;
    }
    // At most two trailing digits form a one-based instance number, stored zero-based: "flap2" is
    // kind "flap", instance 1, and "flap" or "flap1" is instance 0 when the record is fresh. The
    // underscore ending names such as "ttraverseconverge1_" keeps their own number apart, so
    // "ttraverseconverge1_2" also gives instance 1.
    const size_t digits = len >= 2 && isdigit(static_cast<unsigned char>(name[len - 2])) ? 2 : 1;
    const int number = atoi(name + len - digits);
    d->instanceId = uint16_t(number > 0 ? number - 1 : 0);
    const size_t cut = len - digits;
    const int found = lookup(name, cut, names, count, stride);
    d->kindId = uint16_t(found > 0 ? found : 0);
}

void checkFinite(OBJECT* n)
{
    DOF_NODE* d = n->dof;
    for (int i = 0; i < 16; ++i) {
        if (std::isnan(d->toLocal[i]) || !std::isfinite(d->fromLocal[i])) {
            // Both matrices are reset together even when only one is bad, so they remain inverses
            // of each other.
            memcpy(d->toLocal, kIdentity, sizeof kIdentity);
            memcpy(d->fromLocal, kIdentity, sizeof kIdentity);
            dofLog("Invalid DOF data for object %s, setting matrices to IdentityMatrix", n);
            return;
        }
    }
}

// An axis gets its bit when its minimum differs from its maximum or its current value by more than
// 0.001. Rotation about x, y, z uses 0x2, 0x4, 0x8 and translation 0x10, 0x20, 0x40; a z range of
// -10 to 30 sets 0x8 and DOF_ROTATES. Bits are only added here, so those already in the record
// survive.
void motionBits(DOF_NODE* d)
{
    const DOF_PARAMS* p = d->params;
    if (!p)
        return;
    auto differs = [](float a, float b) { return std::fabs(a - b) > 0.001f; };
    for (int k = 0; k < 3; ++k) {
        if (differs(p->rotMin[k], p->rotMax[k]) || differs(p->rotMin[k], p->rotCurrent[k]))
            d->flags |= (0x2u << k) | DOF_ROTATES;
        if (differs(p->transMin[k], p->transMax[k]) || differs(p->transMin[k], p->transCurrent[k]))
            d->flags |= (0x10u << k) | DOF_TRANSLATES;
    }
}

void prepare(OBJECT* n, const char* names, int count, int stride, int depth)
{
    for (; n; n = n->sibling) {
        if (isDof(n)) {
            // Cleared first so that a node without a comment ends up with no kind.
            n->dof->kindId = 0;
            buildFrames(n);
            if (n->comment)
                readComment(n, names, count, stride);
            // Must follow buildFrames: a NaN compares false with the length limits there and so
            // reaches the matrices.
            checkFinite(n);
            motionBits(n->dof);
        }
        if (n->child && depth < 4096)
            prepare(n->child, names, count, stride, depth + 1);
    }
}

// The value along one axis for position t.
float axisValue(const DOF_NODE* d, float mn, float mx, float cur)
{
    // In the non-linear form -1, 0 and 1 give the minimum, the current and the maximum value, each
    // side with its own slope. With minimum -10, current 0 and maximum 30, position -0.5 gives -5
    // and 0.5 gives 15, while the linear form gives 10 at 0.5 and ignores the current value.
    const float t = d->position;
    if (d->flags & DOF_LINEAR)
        return mn + (mx - mn) * t;
    return t <= 0.0f ? cur + (mn - cur) * -t : cur + (mx - cur) * t;
}

void markTree(OBJECT* n, int depth)
{
    for (OBJECT* c = n; c; c = c->chain)
        c->flags2 |= OBJECT2_NEAR;
    if (depth > 4096)
        return;
    for (OBJECT* k = n->child; k; k = k->sibling)
        markTree(k, depth + 1);
}

void storeRender(OBJECT* n, const float* m, bool withChain)
{
    for (OBJECT* c = n; c; c = withChain ? c->chain : nullptr) {
        memcpy(c->matrix, m, 16 * sizeof(float));
        // Vehicles' colliders (troops, ground, air and sea vehicles) move with their models; the
        // static world's stay where they were built.
        if (c->collider && physMaskTest(c->collider->category, 0xF00))
            c->collider->setTransform(m);
    }
}

// R must equal C x P on entry. Still nodes take R as it is, but moving ones rebuild theirs from C
// and P, so a mismatch would pull moving parts away from the rest of the model.
void walk(OBJECT* node, const float* R, const float* C, const float* P, bool siblings, int depth)
{
    for (OBJECT* n = node; n; n = siblings ? n->sibling : nullptr) {
        float Cn[16], Rn[16];
        const float* Cp = C;
        const float* Rp = R;
        const bool moves = active(n);
        if (moves) {
            float X[16];
            dofLocalTransform(n, X);
            // The node's own motion is applied before everything above it, and the placement P
            // comes last. Keeping C free of P lets the same chain matrix be reused when the model
            // is placed elsewhere.
            matMultiply4x4f(Cn, X, C);
            matMultiply4x4f(Rn, Cn, P);
            Cp = Cn;
            Rp = Rn;
        }
        const uint32_t kind = n->flags & (OBJECT_DOF | OBJECT_LOD | OBJECT_GROUP);
        if (kind == 0) {
            storeRender(n, Rp, true);
        } else if (n->flags & OBJECT_DOF) {
            // A DOF node normally stores the matrix of the level above it, while its children get
            // the moved one. Only with OBJECT2_DOFGEOMETRY does its own matrix include its motion.
            memcpy(n->matrix, moves && (n->flags2 & OBJECT2_DOFGEOMETRY) ? Rp : R, 16 * sizeof(float));
        } else if (n->flags & OBJECT_LOD) {
            n->flags |= kLodVisited;
            scnUpdateLodVisibility(n, P + 12, 0.0f, nullptr);
            memcpy(n->matrix, R, 16 * sizeof(float));
        } else {
            memcpy(n->matrix, R, 16 * sizeof(float));
        }
        // C is stored without this node's own motion. obtreeRefresh starts from it and applies the
        // current motion afresh; storing Cp here would apply the motion twice.
        for (OBJECT* c = n; c; c = c->chain)
            memcpy(c->chainMatrix, C, 16 * sizeof(float));
        // The bit is tested after the selector call above, so the latest state counts. Nodes below
        // a branch that is switched off keep the matrices of their last walk unless one of the two
        // LODWALK bits forces the descent.
        const bool lodOff = (n->flags & OBJECT_LOD) && (n->flags & kLodOff) &&
                            !(n->flags2 & (OBJECT2_LODWALK | OBJECT2_LODWALK2));
        if (n->child && !(n->flags2 & OBJECT2_NOCHILDREN) && !lodOff && depth < 4096)
            walk(n->child, Rp, Cp, P, true, depth + 1);
    }
}

void placeRoot(OBJECT* root, const float* m)
{
    float identity[16];
    memcpy(identity, kIdentity, sizeof identity);
    memcpy(root->chainMatrix, kIdentity, sizeof kIdentity);
    // With an identity chain matrix, R and P are the same placement, which meets the walk's
    // condition. The root's siblings are not walked.
    obtreeUpdateMatrices(root, m, identity, m, 0);
}

void widen(float bounds[6], const OBJECT* n)
{
    if (!n->baseVertices)
        return;
    for (int i = 0; i < n->vertexCount; ++i) {
        const float* p = n->baseVertices[i].pos;
        for (int k = 0; k < 3; ++k) {
            bounds[k] = std::min(bounds[k], p[k]);
            bounds[3 + k] = std::max(bounds[3 + k], p[k]);
        }
    }
}

// Siblings of the first node are included at this level too. Vertices are taken as stored, without
// the matrices of their nodes, so the current pose has no effect on the box.
void boundsWalk(float bounds[6], const OBJECT* node, int depth)
{
    for (const OBJECT* n = node; n; n = n->sibling) {
        for (const OBJECT* c = n; c; c = c->chain)
            widen(bounds, c);
        if (n->child && depth < 4096)
            boundsWalk(bounds, n->child, depth + 1);
    }
}

} // namespace

const char* dofKindTable()
{
    static char table[DOF_KIND_COUNT][DOF_KIND_STRIDE];
    static bool built = false;
    // Filled on the first call and kept for the whole run, so the returned pointer stays valid.
    // The plain flag relies on calls coming from one thread.
    if (!built) {
        for (int i = 0; i < DOF_KIND_COUNT; ++i)
            snprintf(table[i], DOF_KIND_STRIDE, "%s", kKindNames[i]);
        built = true;
    }
    return table[0];
}

int dofKindId(const char* name)
{
    if (!name)
        return 0;
    const int i = lookup(name, strlen(name), dofKindTable(), DOF_KIND_COUNT, DOF_KIND_STRIDE);
    return i > 0 ? i : 0;
}

int obtreeFindByName(OBJECT** out, OBJECT* start, const char* name)
{
    if (!name)
        return 0;
    // The first characters are compared to skip most strcmp calls. An empty name matches the first
    // node whose name is empty, and a null name leaves *out as it was.
    return find(out, start, [name](const OBJECT* n) { return n->name[0] == name[0] && strcmp(n->name, name) == 0; });
}

int obtreeFindDofById(OBJECT** out, OBJECT* start, int kindId)
{
    // Kind 0 matches the DOF nodes that have no recognised kind.
    return find(out, start, [kindId](const OBJECT* n) { return isDof(n) && n->dof->kindId == kindId; });
}

int obtreeFindDofByIds(OBJECT** out, OBJECT* start, int kindId, int instanceId)
{
    return find(out, start, [kindId, instanceId](const OBJECT* n) {
        return isDof(n) && n->dof->kindId == kindId && n->dof->instanceId == instanceId;
    });
}

int obtreeFindDofsByIds(OBJECT** out, int count, OBJECT* start, int kindId)
{
    if (!out || !start || count <= 0)
        return 0;
    for (int i = 0; i < count; ++i)
        out[i] = nullptr;
    int left = count;
    // The walk of the single finder, stopping when every instance has its first match.
    auto pred = [&](const OBJECT* n) {
        // The first node of an instance wins and later duplicates are ignored, as are instances at
        // or above count. With count 2 and instances 1, 1, 0 in walk order, the second node
        // changes nothing and the third fills the last slot, which ends the search.
        if (isDof(n) && n->dof->kindId == kindId) {
            const int i = n->dof->instanceId;
            if (i < count && !out[i]) {
                out[i] = const_cast<OBJECT*>(n);
                --left;
            }
        }
        return left == 0;
    };
    findIn(start, pred, 0);
    return 0;
}

int obtreeShow(OBJECT* node)
{
    if (node) {
        obSetFlagsTree(node, OBJECT_VISIBLE);
        scnRelinkTree(node, 0);
    }
    return 0;
}

int obtreeHide(OBJECT* node)
{
    if (node) {
        obClearFlagsTree(node, OBJECT_VISIBLE);
        scnRelinkTree(node, 0);
    }
    return 0;
}

int obtreeAppendChild(OBJECT* parent, OBJECT* child)
{
    if (!parent || !child || parent == child)
        return 0;
    // The child is neither unlinked from a former parent nor cut from its own following siblings,
    // so a caller that moves a node must detach it first.
    child->parent = parent;
    if (!parent->child) {
        parent->child = child;
        return 0;
    }
    OBJECT* last = parent->child;
    int guard = 0;
    // Stopping at child itself keeps a repeated append from linking the list into a ring. The
    // guard ends the loop on a list that is already circular.
    while (last->sibling && last != child && ++guard < (1 << 20))
        last = last->sibling;
    if (last != child)
        last->sibling = child;
    return 0;
}

int obtreeMarkSubtree(OBJECT* node)
{
    if (node)
        markTree(node, 0);
    return 0;
}

bool dofApplyAll(OBJECT* start, const char* names, int count, int stride)
{
    if (!start)
        return true;
    prepare(start, names, count, stride, 0);
    return false;
}

int dofSetPosition(OBJECT* node, float x, int wrap, int mode)
{
    if (!node)
        return 1;
    // Frozen nodes report success, so a caller cannot tell from the result that the position was
    // left alone.
    if (!isDof(node) || (node->flags2 & kFrozen))
        return 0;
    DOF_NODE* d = node->dof;
    const float L = d->inputLow, N = d->inputNeutral, H = d->inputHigh;
    float t;
    // Every vehicle sets its DOF nodes every frame, mostly to what they hold: an unchanged record
    // is left clean.
    const uint32_t flags = mode == 1 ? d->flags | DOF_LINEAR : d->flags & ~DOF_LINEAR;
    if (flags != d->flags)
        d->flags = flags;
    if (mode == 1) {
        // This mode neither clamps nor wraps: an input beyond the range gives a position outside 0
        // to 1, and axisValue extrapolates from it. An empty range gives 0 instead of dividing by
        // zero.
        t = H == L ? 0.0f : (x - L) / (H - L);
    } else {
        float e;
        if (L > H) {
            // A falling range is mirrored so that x runs from H to L; x = N then gives t = 0.
            const float xm = L - x + H;
            // Neutral is mirrored along with x. For L = 10, N = 4, H = 0, nm is 6: x = 10 becomes
            // 0 and gives -1, x = 4 becomes 6 and gives 0, and x = 0 becomes 10 and gives 1.
            const float nm = L - N + H;
            if (wrap) {
                const float v = (xm - H) / (L - H);
                e = H + (L - H) * (v - std::floor(v));
            } else {
                e = std::min(std::max(xm, H), L);
            }
            if (e > nm)
                t = std::fabs(L - nm) < 0.0001f ? 1.0f : (e - nm) / (L - nm);
            else
                t = std::fabs(H - nm) < 0.0001f ? 0.0f : -(e - nm) / (H - nm);
        } else {
            if (wrap && H > L) {
                // Every vehicle category wraps like aircraft.
                const float v = (x - L) / (H - L);
                // Subtracting the floor also brings negative inputs into range: for 0 to 360, 370
                // becomes 10 and -10 becomes 350. An input of exactly H wraps to L.
                e = L + (H - L) * (v - std::floor(v));
            } else {
                e = std::min(std::max(x, L), H);
            }
            // Each side of neutral has its own scale: with L = 0, N = 2, H = 10, an input of 6
            // gives 0.5 and 1 gives -0.5. The 0.0001 tests cover a neutral that lies on an end of
            // the range, where the division would fail.
            if (e > N)
                t = std::fabs(H - N) < 0.0001f ? 1.0f : (e - N) / (H - N);
            else
                t = std::fabs(L - N) < 0.0001f ? 0.0f : -(e - N) / (L - N);
        }
    }
    // Comparing bits instead of values makes a NaN count as unchanged when the same NaN is already
    // stored.
    if (std::bit_cast<uint32_t>(d->position) != std::bit_cast<uint32_t>(t))
        d->position = t;
    return 0;
}

bool dofLocalTransform(const OBJECT* node, float out[16])
{
    if (!node || !active(node))
        return false;
    const DOF_NODE* d = node->dof;
    float L[16];
    if (d->flags & DOF_EXPLICIT) {
        // An explicit matrix replaces the computed rotation and translation entirely, so position
        // has no effect, but it is still expressed in the DOF frame.
        memcpy(L, d->explicitLocal, sizeof L);
    } else {
        memcpy(L, kIdentity, sizeof L);
        const DOF_PARAMS* p = d->params;
        if (p && (d->flags & DOF_ROTATES) && (d->flags & 0xE)) {
            float a[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k)
                if (d->flags & (0x2u << k))
                    a[k] = -axisValue(d, p->rotMin[k], p->rotMax[k], p->rotCurrent[k]) * 0.017453292f;
            float R[16];
            memcpy(R, kIdentity, sizeof R);
            // Rotations are multiplied in the order z, y, x, and since vectors are rows, z is
            // applied first. Changing the order alters the pose of any node that turns about more
            // than one axis.
            if (d->flags & 0x8) { // Rz
                float m[16];
                memcpy(m, kIdentity, sizeof m);
                m[0] = std::cos(a[2]);
                m[1] = -std::sin(a[2]);
                m[4] = std::sin(a[2]);
                m[5] = std::cos(a[2]);
                matMultiply4x4f(R, R, m);
            }
            if (d->flags & 0x4) { // Ry
                float m[16];
                memcpy(m, kIdentity, sizeof m);
                m[0] = std::cos(a[1]);
                m[2] = std::sin(a[1]);
                m[8] = -std::sin(a[1]);
                m[10] = std::cos(a[1]);
                matMultiply4x4f(R, R, m);
            }
            if (d->flags & 0x2) { // Rx
                float m[16];
                memcpy(m, kIdentity, sizeof m);
                m[5] = std::cos(a[0]);
                m[6] = -std::sin(a[0]);
                m[9] = std::sin(a[0]);
                m[10] = std::cos(a[0]);
                matMultiply4x4f(R, R, m);
            }
            memcpy(L, R, sizeof L);
        }
        // Written after the rotation is copied into L, which would otherwise overwrite it. The
        // offset runs along the unrotated DOF axes and is scaled like the translations in toLocal
        // and fromLocal.
        if (p && (d->flags & DOF_TRANSLATES))
            for (int k = 0; k < 3; ++k)
                if (d->flags & (0x10u << k))
                    L[12 + k] = axisValue(d, p->transMin[k], p->transMax[k], p->transCurrent[k]) * rnmainWorldScale;
    }
    // Goes into the DOF frame, applies the motion about its origin and returns. With no motion the
    // two frames cancel out and the node stays in place.
    float tmp[16];
    matMultiply4x4f(tmp, d->toLocal, L);
    matMultiply4x4f(out, tmp, d->fromLocal);
    return true;
}

void obtreeUpdateMatrices(OBJECT* node, const float R[16], const float C[16], const float P[16], int walkSiblings)
{
    if (!node || !R || !C || !P)
        return;
    walk(node, R, C, P, walkSiblings != 0, 0);
}

void obtreeRefresh(OBJECT* node, const float R[16], const float P[16])
{
    if (!node)
        return;
    float C[16];
    // The copy is needed because the walk writes C back into node->chainMatrix, and memcpy must
    // not get overlapping buffers. The stored matrix has to come from an earlier walk; if a DOF
    // node above has moved since, refresh from that node instead.
    memcpy(C, node->chainMatrix, sizeof C);
    obtreeUpdateMatrices(node, R, C, P, 0);
}

void dofSetTransform(OBJECT* root, const float position[3], const float angles[3])
{
    if (!root || !position || !angles)
        return;
    float m[16];
    eulerToMatrix(m, EULER_ZYX_ROTATING, angles[0], angles[1], angles[2]);
    // The position is used without scaling or a sign change, so it must already be in render-frame
    // units.
    m[12] = position[0];
    m[13] = position[1];
    m[14] = position[2];
    placeRoot(root, m);
}

void dofSetTransformSwapped(OBJECT* root, const float position[3], const float angles[3])
{
    if (!root || !position || !angles)
        return;
    float m[16];
    eulerToMatrixSwappedF(m, EULER_XYZ_STATIC, Vec3f{angles[0], angles[1], angles[2]});
    m[12] = position[0];
    m[13] = position[1];
    m[14] = position[2];
    placeRoot(root, m);
}

int dofGetWorldFrame(const OBJECT* node, const float offset[3], float position[3], float angles[3])
{
    if (!node || !node->dof)
        return -1;
    const DOF_NODE* d = node->dof;
    const float* m = node->matrix;
    if (position) {
        // The translation of fromLocal is the DOF origin in the model's render frame, and offset
        // is added along those axes, not the DOF's own. The node's own motion shows in the result
        // only when the walk stored it in the matrix, which takes OBJECT2_DOFGEOMETRY.
        float p[3] = {d->fromLocal[12], d->fromLocal[13], d->fromLocal[14]};
        if (offset)
            for (int k = 0; k < 3; ++k)
                p[k] += offset[k];
        for (int k = 0; k < 3; ++k)
            position[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
    }
    if (angles) {
        float f[16];
        matMultiply4x4f(f, d->fromLocal, m);
        Vec3f a;
        eulerFromMatrix(&a, f, EULER_XYZ_STATIC);
        angles[0] = a.x;
        angles[1] = a.y;
        angles[2] = a.z;
    }
    return 0;
}

void obtreeBounds(float bounds[6], const OBJECT* start, int single)
{
    if (!bounds)
        return;
    for (int k = 0; k < 3; ++k) {
        // Starting with inverted limits lets the first vertex set both corners; a caller can
        // recognise an empty result by a minimum above the maximum.
        bounds[k] = FLT_MAX;
        bounds[3 + k] = -FLT_MAX;
    }
    if (!start)
        return;
    if (single)
        widen(bounds, start);
    else
        boundsWalk(bounds, start, 0);
}

void obtreeMatrixPosition(double out[3], const float m[16])
{
    // A world scale of zero counts as 1 to avoid the division. At scale 2, a translation of (4, 6,
    // -8) gives (2, 3, 4).
    const double s = rnmainWorldScale != 0.0f ? rnmainWorldScale : 1.0;
    out[0] = m[12] / s;
    out[1] = m[13] / s;
    out[2] = -m[14] / s;
}

void matFlipZ(float out[16], const float m[16])
{
    float r[16];
    memcpy(r, m, sizeof r);
    // These four elements form the third column, so every transformed point has its z negated.
    // Doing it twice restores the matrix.
    for (int i : {2, 6, 10, 14})
        r[i] = -r[i];
    memcpy(out, r, sizeof r);
}

void matToPositionAngles(const float m[16], float position[3], float angles[3])
{
    if (position)
        for (int k = 0; k < 3; ++k)
            position[k] = m[12 + k];
    if (angles) {
        Vec3f a;
        eulerFromMatrix(&a, m, EULER_XYZ_STATIC);
        // The order is y, x, z, unlike dofGetWorldFrame, which returns x, y, z from the same
        // decomposition; the two results are not interchangeable.
        angles[0] = a.y;
        angles[1] = a.x;
        angles[2] = a.z;
    }
}

int obpoolReleaseCallback(OBJECT* node)
{
    obpoolQueueRelease(node);
    return 0;
}
