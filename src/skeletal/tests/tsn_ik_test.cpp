// Two-bone inverse kinematics: the end bone reaches what is in reach, points at what is not, the
// limb keeps its lengths and bends in the plane of the axis, and the local pose written gives the
// world pose left behind.
#include "anim_fixtures.h"
#include "log_recorder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using anim::makeTransform;

struct P3 {
    float x, y, z;
};
P3 at(const float* m) { return {m[12], m[13], m[14]}; }
// A point (w = 1) or a direction (w = 0) through a row-vector matrix.
P3 through(P3 p, const float* m, float w = 1)
{
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + w * m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + w * m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + w * m[14]};
}
float distance(P3 a, P3 b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// Root, then a limb of three bones along y: grandparent at y 1, parent at y 2, end at y 3 (upper
// and lower lengths 1), all placed by an offset that turns and moves the whole model.
struct Limb {
    std::vector<int> parents{-1, 0, 1, 2};
    std::vector<tsnTransform> rest;
    std::unique_ptr<anim::TestSkeleton> skeleton;
    tsnLocalPose* local = nullptr;
    tsnWorldPose* world = nullptr;
    float offset[16];

    Limb()
    {
        rest.push_back(tsnIdentityTransform);
        for (int i = 0; i < 3; ++i)
            rest.push_back(makeTransform(TSN_HAS_POSITION, {0, 1, 0}, {0, 0, 0, 1}));
        skeleton = std::make_unique<anim::TestSkeleton>(parents, rest);
        local = tsnNewLocalPose(4);
        world = tsnNewWorldPose(4);
        const float h = std::sqrt(0.5f);
        const tsnTransform place = makeTransform(TSN_HAS_POSITION | TSN_HAS_ORIENTATION, {5, -2, 1}, {h, 0, 0, h});
        tsnTransformToMatrix4x4(&place, offset);
        reset();
    }
    ~Limb()
    {
        tsnFreeWorldPose(world);
        tsnFreeLocalPose(local);
    }
    void reset()
    {
        for (int i = 0; i < 4; ++i)
            local->Entries[i].Transform = rest[size_t(i)];
        tsnBuildWorldPose(skeleton->get(), 0, 4, local, offset, world);
    }
    P3 bone(int b) const { return at(tsnGetWorldPoseBoneMatrix(world, b)); }
    P3 model(P3 p) const { return through(p, offset); }
    P3 modelAxis(P3 d) const { return through(d, offset, 0); }
};

TEST(TsnTwoBoneIK, ReachesWhatIsInReachAndPointsAtWhatIsNot)
{
    Limb limb;
    const P3 bendAxis = limb.modelAxis({0, 0, 1});
    const float axis[3] = {bendAxis.x, bendAxis.y, bendAxis.z};
    struct Row {
        P3 target;  // in the model's frame, before the offset
        bool reachable;
    } rows[] = {
        {{1, 2, 0}, true},      // a right angle at the knee
        {{0.5f, 1.5f, 0}, true},
        {{-1.2f, 0.4f, 0}, true},
        {{0, 1.2f, 1.5f}, true},  // out of the bend plane: the swing takes the limb there
        {{0, 5, 0}, false},     // straight on, too far: fully stretched towards it
        {{3, 1, 0}, false},
    };
    for (const Row& r : rows) {
        limb.reset();
        const P3 t = limb.model(r.target), g0 = limb.bone(1);
        const float target[3] = {t.x, t.y, t.z};
        EXPECT_EQ(tsnSolveTwoBoneIK(3, target, axis, limb.skeleton->get(), limb.offset, limb.local, limb.world,
                                    0.0f, 0.0f),
                  r.reachable)
            << r.target.x << " " << r.target.y << " " << r.target.z;
        const P3 g = limb.bone(1), p = limb.bone(2), e = limb.bone(3);
        EXPECT_NEAR(distance(g, g0), 0, 1e-5) << "the grandparent stays";
        EXPECT_NEAR(distance(p, g), 1, 1e-4) << "upper length";
        EXPECT_NEAR(distance(e, p), 1, 1e-4) << "lower length";
        if (r.reachable) {
            EXPECT_NEAR(distance(e, t), 0, 1e-3) << r.target.x << " " << r.target.y << " " << r.target.z;
        } else {
            // Stretched along the line from the grandparent to the target.
            const float d = distance(t, g);
            const P3 want = {g.x + 2 * (t.x - g.x) / d, g.y + 2 * (t.y - g.y) / d, g.z + 2 * (t.z - g.z) / d};
            EXPECT_NEAR(distance(e, want), 0, 1e-3) << r.target.x << " " << r.target.y;
        }
        if (r.target.z == 0) {
            // The knee bends in the plane through the limb normal to the axis.
            const float off = (p.x - g.x) * axis[0] + (p.y - g.y) * axis[1] + (p.z - g.z) * axis[2];
            EXPECT_NEAR(off, 0, 1e-4) << "knee out of the bend plane";
        }
        // What it wrote to the local pose gives the world pose it left.
        std::vector<float> left(tsnGetWorldPoseMatrices(limb.world), tsnGetWorldPoseMatrices(limb.world) + 64);
        tsnBuildWorldPose(limb.skeleton->get(), 0, 4, limb.local, limb.offset, limb.world);
        for (int i = 0; i < 64; ++i)
            EXPECT_NEAR(tsnGetWorldPoseMatrices(limb.world)[i], left[size_t(i)], 1e-5) << "element " << i;
        EXPECT_EQ(limb.bone(0).x, limb.model({0, 0, 0}).x) << "the root is not touched";
    }
}

TEST(TsnTwoBoneIK, ABentLimbFollowsATargetFromFrameToFrame)
{
    Limb limb;
    const P3 bendAxis = limb.modelAxis({0, 0, 1});
    const float axis[3] = {bendAxis.x, bendAxis.y, bendAxis.z};
    // Each solve starts from the pose the last one left, bent in a plane of its own.
    for (P3 m : {P3{1, 2, 0}, P3{0.3f, 1.4f, 0.8f}, P3{-0.5f, 2.2f, -0.6f}, P3{0.9f, 0.3f, 0.4f}}) {
        const P3 t = limb.model(m);
        const float target[3] = {t.x, t.y, t.z};
        EXPECT_TRUE(tsnSolveTwoBoneIK(3, target, axis, limb.skeleton->get(), limb.offset, limb.local, limb.world,
                                      0.0f, 0.0f));
        EXPECT_NEAR(distance(limb.bone(3), t), 0, 1e-3) << m.x << " " << m.y << " " << m.z;
        EXPECT_NEAR(distance(limb.bone(2), limb.bone(1)), 1, 1e-4);
        EXPECT_NEAR(distance(limb.bone(3), limb.bone(2)), 1, 1e-4);
    }
}

TEST(TsnTwoBoneIK, AnEndAlreadyThereATurnTooSmallOrNoTargetLeavesThePose)
{
    Limb limb;
    const float axis[3] = {0, 0, 1};
    std::vector<float> before(tsnGetWorldPoseMatrices(limb.world), tsnGetWorldPoseMatrices(limb.world) + 64);
    const P3 e = limb.bone(3);
    const float near[3] = {e.x + 0.01f, e.y, e.z};
    EXPECT_TRUE(
        tsnSolveTwoBoneIK(3, near, axis, limb.skeleton->get(), limb.offset, limb.local, limb.world, 0.05f, 0.0f));
    const P3 t = limb.model({1.999f * std::sin(0.02f), 1 + 1.999f * std::cos(0.02f), 0});  // a little off
    const float slight[3] = {t.x, t.y, t.z};
    EXPECT_TRUE(
        tsnSolveTwoBoneIK(3, slight, axis, limb.skeleton->get(), limb.offset, limb.local, limb.world, 0.0f, 0.1f));
    const float lost[3] = {std::nanf(""), 0, 0};
    EXPECT_FALSE(
        tsnSolveTwoBoneIK(3, lost, axis, limb.skeleton->get(), limb.offset, limb.local, limb.world, 0.0f, 0.0f));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(tsnGetWorldPoseMatrices(limb.world)[i], before[size_t(i)]) << i;
}

TEST(TsnTwoBoneIK, NeedsAParentAndAGrandparent)
{
    Limb limb;
    const float target[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
    LogRecorder log;
    for (int end : {0, 1, 4, -1})
        EXPECT_FALSE(tsnSolveTwoBoneIK(end, target, axis, limb.skeleton->get(), nullptr, limb.local, limb.world,
                                       0.0f, 0.0f))
            << end;
    EXPECT_FALSE(tsnSolveTwoBoneIK(3, nullptr, axis, limb.skeleton->get(), nullptr, limb.local, limb.world, 0, 0));
    EXPECT_EQ(log.Messages.size(), 5u);
    for (const std::string& text : log.texts())
        EXPECT_EQ(text, "Parameter check failed. (Verbose logging disabled)");
}

} // namespace
