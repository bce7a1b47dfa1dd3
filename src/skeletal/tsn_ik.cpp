// Two-bone inverse kinematics: the grandparent and parent of an end bone turned so that the end
// bone reaches a point of the world pose's frame.
#include "skeletal/tsn_curve.h"
#include "skeletal/tsn_local.h"

#include <algorithm>
#include <cmath>

#define TSN_MODULE "tessel_ik"

namespace {

struct V3 {
    float x, y, z;
};
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(V3 a) { return std::sqrt(dot(a, a)); }
V3 origin(const float* m) { return {m[12], m[13], m[14]}; }
// The angle between two vectors, 0 to pi, steady near both ends.
float angle(V3 a, V3 b) { return std::atan2(length(cross(a, b)), dot(a, b)); }

constexpr float kTiny = 1e-6f;

// Turns bone b's world frame about its own origin by angle about a world axis: the turn goes into
// b's local orientation, expressed in its parent's frame (exact for rigid or uniformly scaled
// parents), and b's position in the parent is kept.
void turnBone(const skeleton* s, int32_t b, const float* offset, tsnLocalPose* local, tsnWorldPose* world, V3 axis,
              float radians)
{
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const int32_t parent = s->Bones[b].ParentIndex;
    const float* pw = parent >= 0 ? tsnGetWorldPoseBoneMatrix(world, parent) : (offset ? offset : kIdentity);
    float inverse[16];
    if (!tsnAffine4x4Invert(inverse, pw))
        return;
    // Row vectors: the axis in the parent's frame is axis x inverse.
    V3 k = {axis.x * inverse[0] + axis.y * inverse[4] + axis.z * inverse[8],
            axis.x * inverse[1] + axis.y * inverse[5] + axis.z * inverse[9],
            axis.x * inverse[2] + axis.y * inverse[6] + axis.z * inverse[10]};
    const float n = length(k);
    if (!(n > kTiny))
        return;
    const float sn = std::sin(0.5f * radians) / n;
    const float turn[4] = {k.x * sn, k.y * sn, k.z * sn, std::cos(0.5f * radians)};
    tsnTransform& t = local->Entries[b].Transform;
    tsnQuatMultiply(t.Orientation, turn, t.Orientation);
    tsnNormalizeQuaternionCloseToOne(t.Orientation);
    t.Flags |= 2u;
}

// World matrix of bone b again from its local transform and its parent's world matrix.
void refresh(const skeleton* s, int32_t b, const float* offset, const tsnLocalPose* local, tsnWorldPose* world)
{
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const int32_t parent = s->Bones[b].ParentIndex;
    const float* pw = parent >= 0 ? tsnGetWorldPoseBoneMatrix(world, parent) : (offset ? offset : kIdentity);
    tsnComposeTransform(&local->Entries[b].Transform, pw, tsnGetWorldPoseBoneMatrix(world, b));
}

} // namespace

// tolerance: how near the end bone must already be to the target to leave the pose alone;
// minimumTurn: the smallest turn (radians) worth making at either joint.
bool tsnSolveTwoBoneIK(int32_t endBone, const float* target, const float* bendAxis, const skeleton* s,
                       const float* offset, tsnLocalPose* local, tsnWorldPose* world, float tolerance,
                       float minimumTurn)
{
    if (!target || !s || !local || !world || endBone < 0 || endBone >= s->BoneCount ||
        endBone >= local->BoneCount || endBone >= world->BoneCount) {
        TSN_PARAMETER_FAILED(IK);
        return false;
    }
    const int32_t p = s->Bones[endBone].ParentIndex;
    const int32_t g = p >= 0 && p < s->BoneCount ? s->Bones[p].ParentIndex : -1;
    if (p < 0 || p >= endBone || g < 0 || g >= p) {
        TSN_PARAMETER_FAILED(IK);
        return false;
    }
    const V3 t = {target[0], target[1], target[2]};
    const V3 G = origin(tsnGetWorldPoseBoneMatrix(world, g));
    const V3 P = origin(tsnGetWorldPoseBoneMatrix(world, p));
    V3 E = origin(tsnGetWorldPoseBoneMatrix(world, endBone));
    const float a = length(sub(P, G)), b = length(sub(E, P)), d = length(sub(t, G));
    const bool reachable = d <= a + b && d >= std::fabs(a - b);
    if (length(sub(E, t)) <= tolerance)
        return true;
    if (!(a > kTiny) || !(b > kTiny))
        return false;
    V3 bend = bendAxis ? V3{bendAxis[0], bendAxis[1], bendAxis[2]} : V3{0, 0, 0};

    // The knee: the angle at the parent that puts the end bone at distance d from the grandparent.
    const V3 u = sub(G, P), v = sub(E, P);
    V3 knee = cross(u, v);
    if (!(length(knee) > kTiny * a * b))
        knee = bend;  // a straight limb bends about the axis it was given
    if (length(knee) > kTiny) {
        const float reach = std::clamp(d, std::fabs(a - b), a + b);
        const float want = std::acos(std::clamp((a * a + b * b - reach * reach) / (2 * a * b), -1.0f, 1.0f));
        const float turn = want - angle(u, v);
        if (std::fabs(turn) > minimumTurn) {
            const float n = length(knee);
            turnBone(s, p, offset, local, world, {knee.x / n, knee.y / n, knee.z / n}, turn);
            refresh(s, p, offset, local, world);
            refresh(s, endBone, offset, local, world);
        }
    }

    // The swing: the whole limb turned at the grandparent to point the end bone at the target.
    E = origin(tsnGetWorldPoseBoneMatrix(world, endBone));
    const V3 from = sub(E, G), to = sub(t, G);
    V3 swing = cross(from, to);
    const float turn = angle(from, to);
    if (!(length(swing) > kTiny * length(from) * length(to)))
        swing = turn > 1.0f ? bend : V3{0, 0, 0};  // pointing away: turn half round the bend axis
    if (length(swing) > kTiny && turn > minimumTurn) {
        const float n = length(swing);
        turnBone(s, g, offset, local, world, {swing.x / n, swing.y / n, swing.z / n}, turn);
        refresh(s, g, offset, local, world);
        refresh(s, p, offset, local, world);
        refresh(s, endBone, offset, local, world);
    }
    return reachable;
}
