// Local poses and track masks: accumulation by weight and quaternion mode, closing with rest fill
// and level-of-detail fade, the pass number, and the matrix queries against the FK oracle.
#include "anim_fixtures.h"
#include "log_recorder.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using anim::makeTransform;

const char kParameterMessage[] = "Parameter check failed. (Verbose logging disabled)";

// A plain struct and not a gtest fixture, so that a table-driven test can build a new pose for
// each row and no pass leaks into the next.
struct PoseFixture {
    // Three bones in a chain; rest positions (1, 0, 0), (0, 1, 0), (0, 0, 1), identity rotations.
    anim::TestSkeleton skeleton{{-1, 0, 1},
                                {makeTransform(1, {1, 0, 0}, {0, 0, 0, 1}), makeTransform(1, {0, 1, 0}, {0, 0, 0, 1}),
                                 makeTransform(1, {0, 0, 1}, {0, 0, 0, 1})}};
    tsnLocalPose* pose = tsnNewLocalPose(3);
    ~PoseFixture() { tsnFreeLocalPose(pose); }
    // Adds one contribution, with skeleton bone and pose entry sharing the same index. It belongs
    // between tsnBeginLocalPoseAccumulation and end(). The default mode leaves the quaternion's
    // sign as given.
    void add(int bone, float weight, const tsnTransform& t, int mode = TSN_QUATERNION_KEEP)
    {
        tsnAccumulateLocalTransform(pose, bone, bone, weight, skeleton.get(), mode, &t);
    }
    // Closes all three entries and declares all three valid, so entries no one touched in this
    // pass become rest. With an error of 0 and a skeleton built without level of detail, no fade
    // takes part.
    void end(float error = 0.0f) { tsnEndLocalPoseAccumulationLOD(pose, 0, 3, 0, 3, skeleton.get(), error, nullptr); }
    const tsnLocalPoseEntry& entry(int i) const { return pose->Entries[i]; }
};

TEST(TsnLocalPose, NewPoseIsZeroedWithItsThreshold)
{
    LogRecorder log;
    tsnLocalPose* pose = tsnNewLocalPose(5);
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pose) % 16, 0u);
    EXPECT_EQ(tsnGetLocalPoseBoneCount(pose), 5);
    EXPECT_FLOAT_EQ(pose->FillThreshold, 0.2f);
    EXPECT_EQ(pose->TraversalID, 0u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pose->Entries[i].Weight, 0.0f);
        // Zero marks an entry that no pass has touched; pass numbers themselves start at 1.
        EXPECT_EQ(pose->Entries[i].TraversalID, 0u);
    }
    EXPECT_EQ(tsnGetLocalPoseTransform(pose, 4), &pose->Entries[4].Transform);
    EXPECT_EQ(tsnGetLocalPoseTransform(pose, 5), nullptr);
    EXPECT_EQ(tsnGetLocalPoseTransform(pose, -1), nullptr);
    tsnFreeLocalPose(pose);
    // One message for each of the two lookups outside the pose, index 5 and index -1. Index 4, the
    // last valid one, logs nothing.
    EXPECT_EQ(log.Messages.size(), 2u);
    // Besides a negative count, these are counts too large to allocate. The last is the smallest
    // whose product with 76 no longer fits in 32 signed bits: 28256364 * 76 = 2147483664, which is
    // 17 above INT32_MAX.
    for (int32_t count : {-1, INT32_MAX, INT32_MAX / 76 + 1}) {
        // Messages of the previous count would otherwise satisfy the check below.
        log.clear();
        EXPECT_EQ(tsnNewLocalPose(count), nullptr) << count;
        EXPECT_TRUE(log.contains(kParameterMessage)) << count;
    }
    tsnFreeLocalPose(nullptr);
}

TEST(TsnLocalPose, WeightOneIsCopiedExactly)
{
    PoseFixture f;
    // All three parts are present: position, orientation and scale/shear. A single contribution of
    // weight 1 must come through closing with no rounding at all, so the comparison is on bytes.
    const tsnTransform t = makeTransform(7, {1.25f, -3.0f, 7.5f}, {0.5f, -0.5f, 0.5f, 0.5f},
                                         {1.5f, 0.25f, 0, 0, 0.75f, 0, 0.125f, 0, 2});
    tsnBeginLocalPoseAccumulation(f.pose);
    f.add(1, 1.0f, t);
    f.end();
    EXPECT_EQ(0, std::memcmp(&f.entry(1).Transform, &t, sizeof t));
    EXPECT_EQ(f.entry(1).Weight, 1.0f);
}

TEST(TsnLocalPose, ClosingByWeight)
{
    struct Row {
        const char* name;
        std::vector<float> weights;  // each adds position (4, 0, 0) to bone 0 (rest (1, 0, 0))
        float expectedX;
        // The weight after closing is the sum, raised to the threshold if it was below it. It is
        // not brought back to 1.
        float expectedWeight;
    } rows[] = {
        {"light weight filled with rest to the threshold: half and half", {0.1f}, 2.5f, 0.2f},
        {"two of 0.6 averaged, no fill", {0.6f, 0.6f}, 4.0f, 1.2f},
        {"exactly the threshold, no fill", {0.2f}, 4.0f, 0.2f},
        {"three small ones then filled", {0.05f, 0.05f, 0.05f}, 3.25f, 0.2f},
    };
    // Closing adds rest for the weight missing up to 0.2 and then divides by the total. For 0.1
    // that is (0.1 * 4 + 0.1 * 1) / 0.2 = 2.5, and for three times 0.05 it is (0.15 * 4 + 0.05 *
    // 1) / 0.2 = 3.25. Two of 0.6 pass the threshold, so 4.8 / 1.2 = 4.
    for (const Row& row : rows) {
        PoseFixture f;
        tsnBeginLocalPoseAccumulation(f.pose);
        for (float w : row.weights)
            f.add(0, w, makeTransform(1, {4, 0, 0}, {0, 0, 0, 1}));
        f.end();
        EXPECT_NEAR(f.entry(0).Transform.Position[0], row.expectedX, 1e-5) << row.name;
        EXPECT_NEAR(f.entry(0).Weight, row.expectedWeight, 1e-6) << row.name;
        // The contributions carry a position only. Scale and orientation must still end as a
        // proper identity after the division, not as something shrunk by the weight.
        EXPECT_NEAR(f.entry(0).Transform.ScaleShear[1][1], 1.0f, 1e-6) << row.name;
        EXPECT_NEAR(f.entry(0).Transform.Orientation[3], 1.0f, 1e-6) << row.name;
        // Untouched bones are exactly at rest with weight 1.
        for (int bone : {1, 2}) {
            // Bones 1 and 2 got no contribution, so they take the rest transform as a plain copy
            // with no arithmetic, and the bytes must match.
            const tsnTransform rest = f.skeleton.rest(bone);
            EXPECT_EQ(0, std::memcmp(&f.entry(bone).Transform, &rest, sizeof rest)) << row.name;
            EXPECT_EQ(f.entry(bone).Weight, 1.0f) << row.name;
        }
    }
}

TEST(TsnLocalPose, QuaternionModesChooseTheSign)
{
    // With all four parts equal to 0.5 the rest quaternion has length 1, and its negative is the
    // same rotation with a dot product of -1 to it. The sign has no effect on a single rotation
    // but decides whether two contributions add up or cancel.
    const float h = 0.5f;
    const float restQ[4] = {h, h, h, h};
    const float oppositeQ[4] = {-h, -h, -h, -h};
    struct Row {
        int mode;
        bool addFirst;      // an earlier contribution of -rest in this pass
        const float* incoming;
        float expectedSign;  // sign of the incoming orientation's share in the sum
    } rows[] = {
        {TSN_QUATERNION_KEEP, false, oppositeQ, 1},
        {TSN_QUATERNION_NEGATE, false, restQ, -1},
        {TSN_QUATERNION_NEAR_REST, false, oppositeQ, -1},
        {TSN_QUATERNION_NEAR_REST, false, restQ, 1},
        {TSN_QUATERNION_NEAR_REST, true, restQ, 1},  // the sum does not matter
        {TSN_QUATERNION_NEAR_ACCUMULATED, false, oppositeQ, -1},  // first: near rest
        {TSN_QUATERNION_NEAR_ACCUMULATED, true, restQ, -1},       // near the sum (-rest)
        {TSN_QUATERNION_NEAR_ACCUMULATED, true, oppositeQ, 1},
        {7, false, oppositeQ, 1},  // unknown modes keep
    };
    for (const Row& row : rows) {
        anim::TestSkeleton s({-1}, {makeTransform(2, {0, 0, 0}, {h, h, h, h})});
        tsnLocalPose* pose = tsnNewLocalPose(1);
        tsnBeginLocalPoseAccumulation(pose);
        // The entry is read before the pass is closed, while it still holds the raw weighted sum.
        // Subtracting the earlier sum leaves the share of the second contribution alone; with no
        // first contribution there is nothing to subtract.
        float before[4] = {0, 0, 0, 0};
        if (row.addFirst) {
            const tsnTransform first = makeTransform(2, {0, 0, 0}, {-h, -h, -h, -h});
            // Added with KEEP, so the sum surely points to the side opposite rest: each part is
            // 0.5 * -0.5 = -0.25.
            tsnAccumulateLocalTransform(pose, 0, 0, 0.5f, s.get(), TSN_QUATERNION_KEEP, &first);
            std::copy(pose->Entries[0].Transform.Orientation, pose->Entries[0].Transform.Orientation + 4, before);
        }
        const tsnTransform t = makeTransform(2, {0, 0, 0}, {row.incoming[0], row.incoming[1], row.incoming[2],
                                                            row.incoming[3]});
        // For NEAR_ACCUMULATED after that first contribution, an incoming rest quaternion is
        // flipped to follow the sum. Each part goes from -0.25 to -0.5, a share of -0.25, which is
        // the expected sign -1 times the weight 0.5 times 0.5.
        tsnAccumulateLocalTransform(pose, 0, 0, 0.5f, s.get(), row.mode, &t);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(pose->Entries[0].Transform.Orientation[i] - before[i],
                            row.expectedSign * 0.5f * row.incoming[i])
                << "mode " << row.mode << " after " << row.addFirst;
        tsnFreeLocalPose(pose);
    }
}

TEST(TsnLocalPose, LevelOfDetailFade)
{
    // Allowed error 1: bones whose error is at most 0.8 become rest, 0.9 half rest, 1 or more untouched.
    struct Row {
        // 0 switches the fade off for the whole skeleton, whatever the bone errors say.
        int32_t lodType;
        float boneError;
        float expectedX;  // animation at x = 4, rest at x = 0
        // Says more than expectedX does: a bone closed as rest is also marked through its pass
        // number, while a faded one counts as animated.
        bool rest;        // closed as the rest transform (pass number one behind)
    } rows[] = {
        {0, 0.0f, 4.0f, false}, {0, 0.9f, 4.0f, false},   // no level of detail: the error is ignored
        {1, 0.0f, 0.0f, true},  {1, 0.8f, 0.0f, true},    {1, 0.9f, 2.0f, false},
        {1, 0.95f, 3.0f, false}, {1, 1.0f, 4.0f, false},  {1, 2.0f, 4.0f, false},
    };
    // The animated share rises in a straight line from 0 at 0.8 to 1 at 1.0. An error of 0.9 gives
    // (0.9 - 0.8) / 0.2 = 0.5, so x = 2, and 0.95 gives 0.75, so x = 3.
    for (const Row& row : rows) {
        anim::TestSkeleton s({-1}, {makeTransform(1, {0, 0, 0}, {0, 0, 0, 1})}, row.lodType, {row.boneError});
        tsnLocalPose* pose = tsnNewLocalPose(1);
        tsnBeginLocalPoseAccumulation(pose);
        const tsnTransform t = makeTransform(1, {4, 0, 0}, {0, 0, 0, 1});
        // Weight 1 is above the fill threshold, so any rest mixed into the result comes from the
        // fade and not from the weight fill.
        tsnAccumulateLocalTransform(pose, 0, 0, 1.0f, s.get(), TSN_QUATERNION_KEEP, &t);
        tsnEndLocalPoseAccumulationLOD(pose, 0, 1, 0, 1, s.get(), 1.0f, nullptr);
        EXPECT_NEAR(pose->Entries[0].Transform.Position[0], row.expectedX, 2e-5)
            << "type " << row.lodType << " error " << row.boneError;
        // An entry closed as rest carries the number before the pose's current pass, so it does
        // not count as touched in this one. Comparing the two truth values checks both directions:
        // animated entries must not carry that number.
        EXPECT_EQ(pose->Entries[0].TraversalID == pose->TraversalID - 1, row.rest) << row.boneError;
        tsnFreeLocalPose(pose);
    }
}

TEST(TsnLocalPose, ValidRangeAndUntouchedRange)
{
    PoseFixture f;
    // Entry 2 was produced by an earlier pass and lies outside the range closed now.
    tsnBeginLocalPoseAccumulation(f.pose);
    // Leaves 9 in entry 2, a value that is neither rest nor anything the second pass adds.
    f.add(2, 1.0f, makeTransform(1, {9, 9, 9}, {0, 0, 0, 1}));
    f.end();
    tsnBeginLocalPoseAccumulation(f.pose);
    f.add(0, 1.0f, makeTransform(1, {5, 0, 0}, {0, 0, 0, 1}));
    // This contribution is to be thrown away: entry 1 is inside the closed range but outside the
    // valid one.
    f.add(1, 1.0f, makeTransform(1, {6, 0, 0}, {0, 0, 0, 1}));
    // Close [0, 2) with only entry 0 valid: entry 1 becomes rest although touched.
    tsnEndLocalPoseAccumulationLOD(f.pose, 0, 2, 0, 1, f.skeleton.get(), 0.0f, nullptr);
    EXPECT_EQ(f.entry(0).Transform.Position[0], 5.0f);
    EXPECT_EQ(f.entry(1).Transform.Position[1], 1.0f);
    // The rest position of bone 1 is (0, 1, 0), so y = 1 and x = 0 together show that the 6 is
    // gone and not blended.
    EXPECT_EQ(f.entry(1).Transform.Position[0], 0.0f);
    // Entries outside the closed range are not even reset to rest, so the 9 of the earlier pass is
    // still there.
    EXPECT_EQ(f.entry(2).Transform.Position[0], 9.0f);
}

TEST(TsnLocalPose, PassNumberWrapMakesEveryEntryStale)
{
    PoseFixture f;
    tsnBeginLocalPoseAccumulation(f.pose);
    // In a new pose this is pass 1, so entry 0 is now marked with 1, the number the pose comes
    // back to after the wrap.
    f.add(0, 0.5f, makeTransform(1, {8, 0, 0}, {0, 0, 0, 1}));
    // Long afterwards: the pose is about to wrap while the entry still carries pass 1.
    f.pose->TraversalID = UINT32_MAX;
    tsnBeginLocalPoseAccumulation(f.pose);
    // The number goes from its maximum to 1 and skips 0, which stays free to mean untouched.
    EXPECT_EQ(f.pose->TraversalID, 1u);
    // The wrap must reset the entries as well. Entry 0 would otherwise match the new pass 1 by
    // chance, and its old contribution would be taken for a current one: 0.5 * 8 + 0.5 * 2 = 5 at
    // weight 1.
    EXPECT_EQ(f.entry(0).TraversalID, 0u);
    f.add(0, 0.5f, makeTransform(1, {2, 0, 0}, {0, 0, 0, 1}));
    f.end();
    EXPECT_FLOAT_EQ(f.entry(0).Transform.Position[0], 2.0f);  // the old 8 is not summed in
    // A second sign that the sum started afresh: with the old share included the weight would be
    // 1.
    EXPECT_FLOAT_EQ(f.entry(0).Weight, 0.5f);
}

TEST(TsnLocalPose, BadRangesLogAndCloseNothing)
{
    struct Row {
        int32_t first, count, firstValid, validCount;
    } rows[] = {
        {-1, 1, 0, 1}, {3, 0, 0, 3}, {0, 4, 0, 3}, {1, 3, 0, 3}, {0, 3, 0, 4}, {0, 3, 2, -3}, {2, -3, 0, 3},
        {0, 3, INT32_MAX, 1},
    };
    // Both ranges are checked by the same rules: the start must be inside even when the count is
    // 0, as {3, 0} shows, the count may not be negative, and the end may not pass the three
    // entries. In the last row INT32_MAX + 1 does not fit in 32 signed bits, so the end must be
    // tested in a way that cannot overflow.
    for (const Row& row : rows) {
        PoseFixture f;
        tsnBeginLocalPoseAccumulation(f.pose);
        f.add(0, 0.5f, makeTransform(1, {8, 0, 0}, {0, 0, 0, 1}));
        // A copy of the raw entries, weights and pass numbers included. A close that stopped
        // halfway through would show up as a difference.
        const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(f.pose->Entries),
                                          reinterpret_cast<uint8_t*>(f.pose->Entries + 3));
        LogRecorder log;
        tsnEndLocalPoseAccumulationLOD(f.pose, row.first, row.count, row.firstValid, row.validCount,
                                       f.skeleton.get(), 0.0f, nullptr);
        EXPECT_EQ(0, std::memcmp(before.data(), f.pose->Entries, before.size())) << row.first << " " << row.count;
        ASSERT_EQ(log.Messages.size(), 1u) << row.first << " " << row.count;
        EXPECT_EQ(log.Messages[0].Text, kParameterMessage);
        EXPECT_EQ(log.Messages[0].Origin, int32_t(tsnLogMessageOrigin::LocalPose));
        EXPECT_EQ(log.Messages[0].File, "tessel_local_pose");
    }
}

TEST(TsnLocalPose, WorldMatrixAndAttachmentOffsetAgainstTheOracle)
{
    // The fixed seed gives the same transforms in each run, so a failure can be repeated.
    std::mt19937 rng(5);
    // Two branches under one root, 0-1-2 and 0-3-4. Bone 3 has a parent that is not the bone just
    // before it, so the walk must follow the parent indexes.
    const std::vector<int> parents = {-1, 0, 1, 0, 3};
    std::vector<tsnTransform> locals;
    for (size_t i = 0; i < parents.size(); ++i)
        locals.push_back(anim::randomTransform(rng, i % 2 == 0));
    anim::TestSkeleton s(parents, locals);
    tsnLocalPose* pose = tsnNewLocalPose(int32_t(parents.size()));
    // The transforms are put straight into the entries with no pass opened or closed; the matrix
    // queries work on whatever the entries hold.
    for (size_t i = 0; i < parents.size(); ++i)
        pose->Entries[i].Transform = locals[i];
    std::vector<fk::Transform> oracleLocals;
    for (const tsnTransform& t : locals)
        oracleLocals.push_back(anim::toOracle(t));
    const tsnTransform offsetTransform = anim::randomTransform(rng, false);
    float offset[16];
    tsnTransformToMatrix4x4(&offsetTransform, offset);
    // The oracle gets the offset matrix the runtime computed, element by element, so both sides
    // start from the same rounding.
    fk::Mat4 offset64;
    for (int i = 0; i < 16; ++i)
        offset64[size_t(i)] = offset[i];
    const std::vector<fk::Mat4> worlds = fk::worlds(oracleLocals, parents);
    // The same chain with the offset applied beyond the root, which moves all bones together.
    const std::vector<fk::Mat4> placed = fk::worlds(oracleLocals, parents, offset64);
    for (int bone = 0; bone < int(parents.size()); ++bone) {
        float world[16], attach[16], attachOffset[16];
        tsnGetWorldMatrixFromLocalPose(s.get(), bone, pose, nullptr, world, nullptr);
        anim::expectMatrixNear(world, worlds[size_t(bone)], 1e-5, "world " + std::to_string(bone));
        tsnGetWorldMatrixFromLocalPose(s.get(), bone, pose, offset, world, nullptr);
        anim::expectMatrixNear(world, placed[size_t(bone)], 1e-5, "placed " + std::to_string(bone));
        // The attachment offset is the inverse of the bone's world matrix. When an offset is
        // given, that inverse is multiplied by it, inverse first. The tolerance is wider than for
        // the world matrices because an inversion enlarges rounding errors.
        tsnGetAttachmentOffset(s.get(), bone, pose, nullptr, attach, nullptr, nullptr);
        anim::expectMatrixNear(attach, fk::inverse(worlds[size_t(bone)]), 1e-4, "attach " + std::to_string(bone));
        tsnGetAttachmentOffset(s.get(), bone, pose, offset, attachOffset, nullptr, nullptr);
        anim::expectMatrixNear(attachOffset, fk::multiply(fk::inverse(worlds[size_t(bone)]), offset64), 1e-4,
                               "attach offset " + std::to_string(bone));
    }
    // A reverse map placing skeleton bone b in entry 4 - b.
    tsnLocalPose* reversed = tsnNewLocalPose(5);
    const int32_t reverse[5] = {4, 3, 2, 1, 0};
    for (int b = 0; b < 5; ++b)
        reversed->Entries[reverse[b]].Transform = locals[size_t(b)];
    float world[16];
    // Bone 2 happens to sit in entry 2 with or without the map, but its chain goes on to bones 1
    // and 0 in entries 3 and 4. The result is right only if the map is applied to the parents too.
    tsnGetWorldMatrixFromLocalPose(s.get(), 2, reversed, nullptr, world, reverse);
    anim::expectMatrixNear(world, worlds[2], 1e-5, "through the reverse map");
    tsnFreeLocalPose(reversed);
    tsnFreeLocalPose(pose);
}

TEST(TsnLocalPose, AttachmentOffsetOfRootAndOfSingularBone)
{
    anim::TestSkeleton s({-1, 0}, {tsnIdentityTransform, tsnIdentityTransform});
    tsnLocalPose* pose = tsnNewLocalPose(2);
    pose->Entries[0].Transform = tsnIdentityTransform;
    // Position and scale are present and the scale is all zeros, so the matrix of bone 1 cannot be
    // inverted.
    pose->Entries[1].Transform = makeTransform(5, {1, 2, 3}, {0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    const fk::Mat4 identity = fk::identity();
    float result[16];
    tsnGetAttachmentOffset(s.get(), 0, pose, nullptr, result, nullptr, nullptr);
    // The tolerance is 0: the root must give the identity exactly.
    anim::expectMatrixNear(result, identity, 0, "root");
    std::mt19937 rng(9);
    const tsnTransform o = anim::randomTransform(rng, true);
    float offset[16];
    tsnTransformToMatrix4x4(&o, offset);
    // With an identity root the result has to be the offset itself.
    tsnGetAttachmentOffset(s.get(), 0, pose, offset, result, nullptr, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(result[i], offset[i]) << i;
    // A bone scaled to nothing has no inverse: the result still starts at the identity.
    std::fill(result, result + 16, 123.0f);
    tsnGetAttachmentOffset(s.get(), 1, pose, nullptr, result, nullptr, nullptr);
    // Indexes 0, 5 and 10 are the diagonal. Elements 12 to 14, the translation, are left out of
    // the check, and 15 is tested after the loop.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(result[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(result[15], 1.0f);
    tsnFreeLocalPose(pose);
}

TEST(TsnLocalPose, MatrixQueriesOutsideThePoseLeaveTheResult)
{
    anim::TestSkeleton s({-1, 0, 1}, {tsnIdentityTransform, tsnIdentityTransform, tsnIdentityTransform});
    tsnLocalPose* small = tsnNewLocalPose(2);
    // Bone 2 maps to entry 1, which exists, but its parent, bone 1, maps to entry 7 in a pose of
    // two. The check therefore has to cover the whole chain up to the root and not only the bone
    // asked for.
    const int32_t badReverse[3] = {0, 7, 1};
    struct Row {
        int32_t bone;
        const int32_t* reverse;
    } rows[] = {{-1, nullptr}, {3, nullptr}, {2, nullptr}, {2, badReverse}};
    for (const Row& row : rows) {
        LogRecorder log;
        float result[16];
        // Any write, even a partial one or an identity placed before the check, would replace some
        // of the 42s.
        std::fill(result, result + 16, 42.0f);
        tsnGetWorldMatrixFromLocalPose(s.get(), row.bone, small, nullptr, result, row.reverse);
        tsnGetAttachmentOffset(s.get(), row.bone, small, nullptr, result, nullptr, row.reverse);
        for (float v : result)
            EXPECT_EQ(v, 42.0f) << row.bone;
        // One message from each of the two queries.
        EXPECT_EQ(log.Messages.size(), 2u) << row.bone;
    }
    tsnFreeLocalPose(small);
}

TEST(TsnTrackMask, WeightsDefaultsAndBounds)
{
    LogRecorder log;
    tsnTrackMask* mask = tsnNewTrackMask(0.25f, 10);
    ASSERT_NE(mask, nullptr);
    tsnSetTrackMaskBoneWeight(mask, 3, 0.75f);
    tsnSetTrackMaskBoneWeight(mask, 9, 0.0f);
    // Reading outside the mask gives the default weight and logs nothing, so a skeleton with more
    // bones than the mask can be read through it. The stored 0 at index 9 shows that a weight of
    // zero is not mistaken for an unset one.
    struct Row {
        int32_t index;
        float expected;
    } rows[] = {{0, 0.25f}, {3, 0.75f}, {9, 0.0f}, {10, 0.25f}, {12, 0.25f}, {-1, 0.25f}};
    for (const Row& row : rows)
        EXPECT_EQ(tsnGetTrackMaskBoneWeight(mask, row.index), row.expected) << row.index;
    EXPECT_TRUE(log.Messages.empty());
    // Writing is stricter than reading: an index outside the mask is reported as an error and
    // dropped.
    tsnSetTrackMaskBoneWeight(mask, 12, 1.0f);
    tsnSetTrackMaskBoneWeight(mask, -1, 1.0f);
    ASSERT_EQ(log.Messages.size(), 2u);
    EXPECT_EQ(log.Messages[0].Text, "BoneIndex 12 is out-of-bounds (only 10 bones in this track mask)");
    EXPECT_EQ(log.Messages[0].Type, int32_t(tsnLogMessageType::Error));
    EXPECT_EQ(log.Messages[0].Origin, int32_t(tsnLogMessageOrigin::TrackMask));
    EXPECT_EQ(log.Messages[0].File, "tessel_track_mask");
    // The refused write has not changed what a read of index 12 returns.
    EXPECT_EQ(tsnGetTrackMaskBoneWeight(mask, 12), 0.25f);
    tsnFreeTrackMask(mask);
    log.clear();
    // A mask needs at least one bone; zero is refused just as a negative count is, with one
    // message for each.
    EXPECT_EQ(tsnNewTrackMask(1.0f, 0), nullptr);
    EXPECT_EQ(tsnNewTrackMask(1.0f, -5), nullptr);
    EXPECT_EQ(log.Messages.size(), 2u);
    tsnFreeTrackMask(nullptr);
}

} // namespace
