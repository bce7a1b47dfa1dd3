// The drive of a vehicle model's DOF nodes: published positions, propeller and wheel phases,
// recoil pulses, motion-derived control values and the displayed turret angles; the wheel
// update, the recoil pulses and the tread meshes.
#include "core/mat.h"
#include "fx/visdam.h"
#include "fx/visdam_local.h"
#include "world/dof.h"

#include <algorithm>
#include <cmath>

using namespace visdam;

namespace {

// Kinds as found in a node's kindId. setDof leans on their order: DOF_PROP1 to DOF_ELEVATE2 is
// tested as one range, and DOF_CONTROL1B to DOF_CONTROL3 must stay consecutive because the control
// index is taken by subtraction.
enum : int {
    DOF_DIVEBRAKE = 35,
    DOF_CONTROL1A = 39,
    DOF_CONTROL1B = 40,
    DOF_CONTROL2 = 41,
    DOF_CONTROL3 = 42,
    DOF_PROP1 = 43,
    DOF_PROP2 = 46,
    DOF_FLAP = 47,
    DOF_GEAR = 48,
    DOF_CANOPY = 49,
    DOF_HATCH = 53,
    DOF_BOMBBAY = 54,
    DOF_TURRET = 55,
    DOF_ELEVATE1 = 56,
    DOF_LIMITED1 = 57,
    DOF_LIMITED2 = 58,
    DOF_ELEVATE2 = 59,
    DOF_WHEEL = 125,
    DOF_RECOIL = 130,
};

// Floor rather than truncation, so a phase running backwards wraps upward: -0.25 gives 0.75.
float frac(float x) { return x - std::floor(x); }

// Adds a single turn, so -0.25 becomes 0.75; a value below -1 would stay negative.
float turns(float a) { return a < 0 ? a + 1.0f : a; }

float secondsSinceStamp(const Vehicle* v) { return float(int32_t(gmlpFrameTime - v->stampTime)) / 1000.0f; }

// The step a turret may move this frame with travel time T (seconds).
float turretStep(float T, float seconds)
{
    // The step has its full rate only for long travel times; below T = 3 the factor is held at
    // 0.75. With T = 10 the factor is 0.925, so 0.1 s moves 0.00925. A zero or negative T gives no
    // movement.
    return T > 0 ? std::max(0.75f, (T - 0.75f) / T) / T * seconds : 0.0f;
}

float toward(float from, float to, float step)
{
    // The min and max stop the move at the target, so a long frame can't overshoot and make the
    // part swing back and forth.
    if (to > from)
        return std::min(from + step, to);
    if (to < from)
        return std::max(from - step, to);
    return from;
}

// Crew positions count from 1 here and turrets from 0, hence the i + 1.
bool playersTurret(const Vehicle* v, int i) { return isOwn(v) && ownCrewPosition(v) == i + 1; }

void fullTurret(OBJECT* n, Vehicle* v, int i)
{
    VehicleVisualState& s = v->vis;
    const bool mine = playersTurret(v, i);
    // Several nodes can name the same turret. The first one visited in a frame advances the angle
    // and stamps it; the others reuse the result, or the turret would turn once per node.
    if (s.traverseStamp[i] == now()) {
        if (!mine)
            dofSetPosition(n, s.shownTraverse[i], 1, 1);
        return;
    }
    const float step = turretStep(v->type->traverseRate[i], secondsSinceStamp(v));
    const float shown = turns(s.shownTraverse[i]);
    // A received angle that isn't finite holds the turret where it is shown, so it never enters
    // the stored state.
    const float target = std::isfinite(v->groupTraverse[i]) ? turns(v->groupTraverse[i]) : shown;
    // Takes the shorter way round. From 0.9 to 0.1 the raw difference is -0.8, which becomes 0.2,
    // so the turret goes up through 1 instead of back through the half turn.
    float diff = target - shown;
    if (diff > 0.5f)
        diff -= 1.0f;
    else if (diff < -0.5f)
        diff += 1.0f;
    const float moved = shown + std::clamp(diff, -step, step);
    // The move may pass either end of the turn: 0.95 plus 0.1 is brought back to 0.05.
    const float value = frac(moved);
    if (!mine)
        dofSetPosition(n, value, 1, 1);
    // Stored for the player's own turret too, though its node isn't written here; the shown angle
    // keeps following the received one.
    s.shownTraverse[i] = value;
    s.traverseStamp[i] = now();
}

// The counterpart of fullTurret for parts with end stops: values run from -1 to 1 and never wrap.
// The caller passes matching shown and stamp arrays, so elevation and traverse each advance once a
// frame.
void clampedTurret(OBJECT* n, Vehicle* v, int i, float* shown, int32_t* stamp, float T, float received)
{
    const bool mine = playersTurret(v, i);
    if (stamp[i] == now()) {
        if (!mine)
            dofSetPosition(n, shown[i], 0, 1);
        return;
    }
    const float target = std::isfinite(received) ? received : shown[i];
    const float value = std::clamp(toward(shown[i], target, turretStep(T, secondsSinceStamp(v))), -1.0f, 1.0f);
    if (!mine)
        dofSetPosition(n, value, 0, 1);
    shown[i] = value;
    stamp[i] = now();
}

// What one drive of a tree sets its nodes from; served: the codes 43 to 59 apply to the vehicle.
struct Drive {
    const VisdamPositions* p;
    const VehicleType* t;
    Vehicle* v;
    bool served;
};

Drive driveOf(const VisdamPositions* p, const VehicleType* t, Vehicle* v)
{
    // Not served without a vehicle, or when the player sits at crew position 0 of his own vehicle;
    // setDof then leaves the propeller and turret nodes alone.
    return {p, t, v, v && !(isOwn(v) && ownCrewPosition(v) == 0)};
}

void setDof(OBJECT* n, const Drive& w)
{
    const VisdamPositions* p = w.p;
    const VehicleType* t = w.t;
    Vehicle* v = w.v;
    if (!p || !t || !v)
        return;
    VehicleVisualState& s = v->vis;
    const int c = n->dof->kindId, i = n->dof->instanceId;
    switch (c) {
    case DOF_DIVEBRAKE: dofSetPosition(n, p->diveBrake, 0, 0); return;
    case DOF_FLAP: dofSetPosition(n, p->flap, 0, 0); return;
    case DOF_GEAR: dofSetPosition(n, p->gear, 0, 0); return;
    case DOF_BOMBBAY: dofSetPosition(n, p->bombBay, 0, 0); return;
    case DOF_CANOPY:
        if (i < VISDAM_CANOPIES)
            dofSetPosition(n, p->canopy[i], 0, 0);
        return;
    case DOF_HATCH:
        if (i < VISDAM_CANOPIES)
            dofSetPosition(n, p->hatch[i], 0, 0);
        return;
    case DOF_RECOIL:
        if (i < VISDAM_TURRETS)
            dofSetPosition(n, s.recoilOutput[i], 0, 0);
        return;
    case DOF_CONTROL1A:
    case DOF_CONTROL1B:
    case DOF_CONTROL2:
    case DOF_CONTROL3:
        // Both DOF_CONTROL1 kinds read control[0], DOF_CONTROL2 reads control[1] and DOF_CONTROL3
        // control[2]. Until visdamWheelUpdate has set wheelAnimation these values aren't ready and
        // the nodes keep their position.
        if (s.wheelAnimation)
            dofSetPosition(n, s.control[c <= DOF_CONTROL1B ? 0 : c - DOF_CONTROL1B], 0, 0);
        return;
    case DOF_WHEEL:
        if (s.wheelAnimation && i < VISDAM_WHEELS)
            dofSetPosition(n, s.wheelPhase[i], 0, 1);
        return;
    default:
        break;
    }
    // Flap, gear, canopy, hatch and bomb bay also lie in this range but have returned above, so
    // the served test doesn't hold them back.
    if (c < DOF_PROP1 || c > DOF_ELEVATE2 || !w.served)
        return;
    if (c == DOF_PROP1 || c == DOF_PROP2) {
        if (i < VISDAM_PROPELLERS)
            dofSetPosition(n, s.propPhase[i], 0, 0);
        return;
    }
    if (i >= VISDAM_TURRETS)
        return;
    // Kind 1 turns all the way round and kind 2 between stops. Both keep their angle in
    // shownTraverse, as 0 to 1 for the first and -1 to 1 for the second, so a node must be matched
    // with its kind before it is driven.
    const int kind = t->turretKind[i];
    if (c == DOF_TURRET && kind == 1)
        fullTurret(n, v, i);
    else if ((c == DOF_ELEVATE1 || c == DOF_ELEVATE2) && (kind == 1 || kind == 2))
        clampedTurret(n, v, i, s.shownElevation, s.elevationStamp, t->elevationRate[i], v->groupElevation[i]);
    else if ((c == DOF_LIMITED1 || c == DOF_LIMITED2) && kind == 2)
        clampedTurret(n, v, i, s.shownTraverse, s.traverseStamp, t->traverseRate[i], v->groupTraverse[i]);
}

// Siblings are walked in the loop and only children recurse, so depth counts levels. The limit of
// 256 bounds the stack on a very deep tree.
void driveTree(OBJECT* node, const Drive& w, int depth)
{
    for (OBJECT* n = node; n && depth < 256; n = n->sibling) {
        if (isDofNode(n))
            setDof(n, w);
        // Both bits of the mask must be set, and neither of the flags2 bits, for the subtree to be
        // skipped. The node itself has been driven by then.
        const bool lodOff = (n->flags & 0x40002000u) == 0x40002000u && !(n->flags2 & 0x10080u);
        const bool closed = (n->flags2 & 0x40080u) == 0x40000u;
        if (!lodOff && !closed && n->child)
            driveTree(n->child, w, depth + 1);
    }
}

} // namespace

// Drives the given node together with the siblings after it, unlike visdamDriveDofs, which leaves
// the root's siblings out.
void visdamDriveDofTree(OBJECT* node, const VisdamPositions* published, const VehicleType* type, Vehicle* vehicle)
{
    driveTree(node, driveOf(published, type, vehicle), 0);
}

void visdamDriveDofs(OBJECT* root, const VisdamPositions* published, const VehicleType* type, Vehicle* vehicle)
{
    if (!root)
        return;
    const Drive w = driveOf(published, type, vehicle);
    if (isDofNode(root))
        setDof(root, w);
    driveTree(root->child, w, 0);
}

void visdamRecoilPulses(Vehicle* v)
{
    if (!v)
        return;
    VehicleVisualState& s = v->vis;
    for (int i = 0; i < VISDAM_TURRETS; ++i) {
        // A start time of 0 means no pulse is running.
        if (!s.recoilStart[i])
            continue;
        const int32_t since = now() - s.recoilStart[i];
        const float tau = s.recoilTime[i];
        // A channel without a usable time constant has no pulse to show.
        if (!(tau > 0) || !std::isfinite(tau)) {
            s.recoilStart[i] = 0;
            s.recoilOutput[i] = 0;
            continue;
        }
        // A start stamp later than the current time counts as the pulse's first moment, which
        // keeps the output from going negative.
        const float t = float(std::max(0, since)) / 1000.0f, k = 1.0f / tau;
        // The factor e scales the pulse to peak at 1 when t equals tau. With tau = 0.1 s it is 1
        // at 0.1 s and about 0.0012 at 1 s.
        s.recoilOutput[i] = std::exp(-k * t) * k * 2.7182817f * t;
        // The output is also 0 at the very start, so the pulse may end only once at least 1 ms has
        // passed.
        if (s.recoilOutput[i] < 0.001f && since >= 1) {
            s.recoilStart[i] = 0;
            s.recoilOutput[i] = 0;
        }
    }
}

void visdamTreadMeshes(Vehicle* v, int links)
{
    if (!v || !v->objectData)
        return;
    VehicleObjectData* d = v->objectData;
    if (links && d->connections) {
        for (uint32_t c = 0; c < d->connectionCount; ++c) {
            const VehicleConnection& l = d->connections[c];
            if (!l.node || !l.target || l.pairCount <= 0)
                continue;
            // Vertices go from the target's frame through its matrix and back through this
            // inverse. A matrix that can't be inverted leaves the connection as it was.
            float inverse[16];
            if (!matInvert4x4f(inverse, l.node->matrix))
                continue;
            ObStrided dst, src;
            const int dstCount = obGetWritableVertices(l.node, &dst);
            const int srcCount = obGetVertices(l.target, &src);
            const int pairs = std::min(l.pairCount, 32);
            for (int k = 0; k < pairs; ++k) {
                const int a = l.pairs[k][0], b = l.pairs[k][1];
                // Pairs index two separate meshes, so each side is checked against its own vertex
                // count.
                if (a < 0 || a >= dstCount || b < 0 || b >= srcCount)
                    continue;
                const float* p = reinterpret_cast<const float*>(src.data + size_t(b) * size_t(src.stride));
                float w[3], q[3];
                const float* m = l.target->matrix;
                for (int j = 0; j < 3; ++j)
                    w[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
                for (int j = 0; j < 3; ++j)
                    q[j] = w[0] * inverse[j] + w[1] * inverse[4 + j] + w[2] * inverse[8 + j] + inverse[12 + j];
                float* out = reinterpret_cast<float*>(dst.data + size_t(a) * size_t(dst.stride));
                out[0] = q[0];
                out[1] = q[1];
                out[2] = q[2];
            }
        }
    }
    if (!d->trackMovers)
        return;
    for (uint32_t t = 0; t < d->trackMoverCount; ++t) {
        const VehicleTrackMover& m = d->trackMovers[t];
        if (!m.node || !(m.node->flags & OBJECT_VISIBLE) || (m.node->flags & OBJECT_SKIPDRAWING))
            continue;
        const float a = (m.track == 2 ? v->vis.treadOffset[1] : v->vis.treadOffset[0]) * m.reciprocal;
        const float shift = frac(a);
        ObStrided base, out;
        const int n = obGetBaseTexCoords(m.node, &base);
        const int w = obGetWritableTexCoords(m.node, &out);
        for (int k = 0; k < std::min(n, w); ++k) {
            const float* b = reinterpret_cast<const float*>(base.data + size_t(k) * size_t(base.stride));
            float* o = reinterpret_cast<float*>(out.data + size_t(k) * size_t(out.stride));
            // Shifts from the base coordinates, not the last written ones, so the offset doesn't
            // add up from frame to frame. An offset of 0.75 with a reciprocal of 2 gives 1.5,
            // hence a shift of 0.5.
            o[1] = b[1] - shift;
        }
    }
}

void visdamWheelUpdate(Vehicle* v)
{
    if (!v || !v->objectData || !v->type || v->type->Type == VEH_TYPE_PERSON)
        return;
    VehicleVisualState& s = v->vis;
    s.wheelAnimation = 1;
    const double seconds = double(int32_t(gmlpFrameTime - v->stampTime)) / 1000.0;
    const double* R = v->orientation;
    // Component of the velocity along one row of the orientation; row 1 is the direction of travel
    // that drives treads and wheels.
    auto along = [&](int axis) {
        return v->velocity[0] * R[axis * 3] + v->velocity[1] * R[axis * 3 + 1] + v->velocity[2] * R[axis * 3 + 2];
    };
    const double f = along(1);
    const double d = seconds * f;
    s.treadOffset[0] = frac(float(s.treadOffset[0] + d));
    s.treadOffset[1] = frac(float(s.treadOffset[1] + d * 1.001));
    // Runs after the offsets are advanced, because it reads them. Connections are refitted for
    // VEH_TYPE_SEA only, the track movers for other types too.
    visdamTreadMeshes(v, v->type->Type == VEH_TYPE_SEA);
    for (int i = 0; i < VISDAM_WHEELS; ++i) {
        const float r = v->objectData->dofRadii[i];
        // Distance over circumference, in turns: a radius of 0.5 and 0.785 travelled add a quarter
        // turn. A radius of 0 marks a wheel to leave out and would divide by zero.
        if (r > 0)
            s.wheelPhase[i] = frac(float(s.wheelPhase[i] + d / (r * 6.2831855)));
    }
    // Softens the controls at low speed: f = 5 gives 0.0625, and standing still gives the floor of
    // 0.001.
    const double g = std::max(f < 10 ? (f / 20) * (f / 20) : 1.0, 0.001);
    s.control[0] = float(std::clamp(s.turnValue * g / 1.4137167, -1.0, 1.0));
    // The ratios below divide by the forward speed, so they are zeroed when the vehicle stands or
    // reverses.
    if (f <= 0.001) {
        s.control[1] = s.control[2] = 0;
    } else {
        s.control[1] = float(std::clamp(-along(2) / f * 2.5 * g, -1.0, 1.0));
        s.control[2] = float(std::clamp(-along(0) / f * 7.5 * g, -1.0, 1.0));
    }
    if (!isOwn(v))
        visdamRecoilPulses(v);
}
