// World poses: layout, the rest-or-sampled choice per bone, roots and offsets, composites, ranges.
#include "anim_fixtures.h"
#include "log_recorder.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using anim::makeTransform;

// Builds world poses for small skeletons and checks them against a separate matrix model in fk, or
// against a second way of building the same pose. A pose is one block holding a 32-byte header,
// then a world matrix per bone, then a composite matrix per bone. World matrices come first, each
// from the bone's local transform and its parent's finished matrix, and composites are then formed
// from them and the rest pose. WorldFixture gives every bone different rest and sampled
// transforms, so a result shows which one was used. Refused calls are checked through the log and
// through fill bytes that must survive.
const char kParameterMessage[] = "Parameter check failed. (Verbose logging disabled)";

TEST(TsnWorldPose, LayoutOfTenBones)
{
    // 32 bytes of header plus two matrices of 64 bytes for each of 10 bones: 32 + 10 * 128 = 1312.
    // The composites therefore start at 32 + 640 = 672.
    EXPECT_EQ(tsnGetWorldPoseSize(10), 1312);
    EXPECT_EQ(tsnGetWorldPoseSize(0), 32);
    tsnWorldPose* pose = tsnNewWorldPose(10);
    ASSERT_NE(pose, nullptr);
    const auto* base = reinterpret_cast<const uint8_t*>(pose);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(tsnGetWorldPoseMatrices(pose)) - base, 32);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(tsnGetWorldPoseCompositeMatrices(pose)) - base, 672);
    // The accessors return float pointers, so bone 9 is 9 * 16 = 144 elements in. An index outside
    // the pose gives null.
    EXPECT_EQ(tsnGetWorldPoseBoneMatrix(pose, 9), tsnGetWorldPoseMatrices(pose) + 144);
    EXPECT_EQ(tsnGetWorldPoseCompositeMatrix(pose, 1), tsnGetWorldPoseCompositeMatrices(pose) + 16);
    EXPECT_EQ(tsnGetWorldPoseBoneMatrix(pose, 10), nullptr);
    EXPECT_EQ(tsnGetWorldPoseCompositeMatrix(pose, -1), nullptr);
    tsnFreeWorldPose(pose);

    LogRecorder log;
    // One bone more than fits: 16777216 * 128 is 2^31, past the int32_t range, so the size is
    // reported as 0. This call and the negative count below log two messages between them.
    EXPECT_EQ(tsnGetWorldPoseSize(INT32_MAX / 128 + 1), 0);
    EXPECT_EQ(tsnNewWorldPose(-1), nullptr);
    EXPECT_EQ(log.Messages.size(), 2u);
    // In a caller's block: an empty pose has no buffers; a misaligned block is said so.
    alignas(16) uint8_t block[32 + 2 * 64 * 2 + 16];
    tsnWorldPose* empty = tsnNewWorldPoseInPlace(0, block);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(tsnGetWorldPoseMatrices(empty), nullptr);
    EXPECT_EQ(tsnNewWorldPoseInPlace(2, nullptr), nullptr);
    log.clear();
    // Moving the start by 4 puts the two buffers at offsets 36 and 164 of the aligned block,
    // neither a multiple of 16, so each gets its own message. The pose is still returned. It ends
    // at byte 292, within the 304 of the block.
    tsnWorldPose* shifted = tsnNewWorldPoseInPlace(2, block + 4);
    ASSERT_NE(shifted, nullptr);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"world_pose WorldTransformBuffer is unaligned",
                                                     "world_pose CompositeTransformBuffer is unaligned"}));
}

// Five bones in two chains under bone 0: 1 then 2, and 3 then 4. Parents come before their
// children, as the build needs. The generator has a fixed seed and is shared with the tests, so an
// extra draw changes all later transforms.
struct WorldFixture {
    std::mt19937 rng{21};
    std::vector<int> parents{-1, 0, 1, 0, 3};
    std::vector<tsnTransform> rest, sampled;
    std::unique_ptr<anim::TestSkeleton> skeleton;
    tsnLocalPose* local = nullptr;
    tsnWorldPose* world = nullptr;

    WorldFixture()
    {
        for (size_t i = 0; i < parents.size(); ++i) {
            rest.push_back(anim::randomTransform(rng, i == 2));
            sampled.push_back(anim::randomTransform(rng, i == 4));
        }
        // The skeleton carries the rest transforms and the local pose the sampled ones.
        skeleton = std::make_unique<anim::TestSkeleton>(parents, rest);
        local = tsnNewLocalPose(5);
        for (int i = 0; i < 5; ++i)
            local->Entries[i].Transform = sampled[size_t(i)];
        world = tsnNewWorldPose(5);
    }
    ~WorldFixture()
    {
        tsnFreeWorldPose(world);
        tsnFreeLocalPose(local);
    }
};

TEST(TsnWorldPose, BonesPastTheValidRangeTakeTheRestTransform)
{
    WorldFixture f;
    const tsnTransform placement = anim::randomTransform(f.rng, false);
    alignas(16) float offsetStorage[17];
    // One float past a 16-byte boundary, with 17 floats of storage so that 16 remain. The build
    // has to accept an offset matrix with only float alignment.
    float* offset = offsetStorage + 1;  // not 16-byte aligned
    tsnTransformToMatrix4x4(&placement, offset);
    // Copied from the float matrix instead of being recomputed from placement, so both sides start
    // from the same offset values.
    fk::Mat4 offset64;
    for (int i = 0; i < 16; ++i)
        offset64[size_t(i)] = offset[i];
    // Runs from all rest to all sampled. With valid at 2, bones 0 and 1 are sampled and 2 to 4
    // take their rest transforms, yet bone 2 still hangs from the sampled world matrix of bone 1.
    for (int valid = 0; valid <= 5; ++valid) {
        tsnBuildWorldPoseRange(f.skeleton->get(), 0, 5, 0, valid, f.local, offset, f.world);
        std::vector<fk::Transform> used;
        for (int i = 0; i < 5; ++i)
            used.push_back(anim::toOracle(i < valid ? f.sampled[size_t(i)] : f.rest[size_t(i)]));
        const std::vector<fk::Mat4> expected = fk::worlds(used, f.parents, offset64);
        for (int i = 0; i < 5; ++i)
            anim::expectMatrixNear(tsnGetWorldPoseBoneMatrix(f.world, i), expected[size_t(i)], 1e-5,
                                   "valid " + std::to_string(valid) + " bone " + std::to_string(i));
    }
}

TEST(TsnWorldPose, RootWithoutOffsetIsItsLocalMatrix)
{
    WorldFixture f;
    tsnBuildWorldPoseNoComposite(f.skeleton->get(), 0, 5, 0, 5, f.local, nullptr, f.world);
    float local[16];
    tsnTransformToMatrix4x4(&f.sampled[0], local);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(tsnGetWorldPoseBoneMatrix(f.world, 0)[i], local[i]) << i;
}

TEST(TsnWorldPose, RestPoseCompositesAreTheIdentity)
{
    WorldFixture f;
    // With the rest transforms as the local pose, each world matrix equals its rest world matrix,
    // and multiplying by the inverse leaves the identity.
    for (int i = 0; i < 5; ++i)
        f.local->Entries[i].Transform = f.rest[size_t(i)];
    tsnBuildWorldPose(f.skeleton->get(), 0, 5, f.local, nullptr, f.world);
    for (int b = 0; b < 5; ++b)
        anim::expectMatrixNear(tsnGetWorldPoseCompositeMatrix(f.world, b), fk::identity(), 1e-5,
                               "bone " + std::to_string(b));
    // A sampled pose: composite = inverse rest world × world.
    for (int i = 0; i < 5; ++i)
        f.local->Entries[i].Transform = f.sampled[size_t(i)];
    tsnBuildWorldPose(f.skeleton->get(), 0, 5, f.local, nullptr, f.world);
    std::vector<fk::Transform> rest, sampled;
    for (int i = 0; i < 5; ++i) {
        rest.push_back(anim::toOracle(f.rest[size_t(i)]));
        sampled.push_back(anim::toOracle(f.sampled[size_t(i)]));
    }
    const auto restWorlds = fk::worlds(rest, f.parents), worlds = fk::worlds(sampled, f.parents);
    for (int b = 0; b < 5; ++b)
        anim::expectMatrixNear(tsnGetWorldPoseCompositeMatrix(f.world, b),
                               fk::multiply(fk::inverse(restWorlds[size_t(b)]), worlds[size_t(b)]), 1e-4,
                               "composite " + std::to_string(b));
}

// One pass forming each composite beside its world matrix gives the bits of the two passes, for
// every composition kind (no parts, position, position-orientation, all three), ranges and offsets.
TEST(TsnWorldPose, RangeEqualsTheTwoPassesBitForBit)
{
    WorldFixture f;
    const uint32_t kinds[] = {0, TSN_HAS_POSITION, TSN_HAS_ORIENTATION, TSN_HAS_POSITION | TSN_HAS_ORIENTATION,
                              TSN_HAS_POSITION | TSN_HAS_ORIENTATION | TSN_HAS_SCALE_SHEAR};
    const tsnTransform placement = anim::randomTransform(f.rng, true);
    float offset[16];
    tsnTransformToMatrix4x4(&placement, offset);
    // Both ways of building write world and composite matrices, so each needs a pose of its own.
    tsnWorldPose* twoPass = tsnNewWorldPose(5);
    for (int round = 0; round < 25; ++round) {
        // Five kinds over five bones, shifted by one each round, so every bone meets every kind
        // within five rounds. Only the flags change; the stored values stay.
        for (int i = 0; i < 5; ++i)
            f.local->Entries[i].Transform.Flags = kinds[size_t(round + i) % std::size(kinds)];
        // The range runs from first to the last bone. In round 7 first is 1, count 4 and valid 1,
        // so the only sampled bone lies before the range and all bones built use their rest
        // transforms.
        const int32_t first = round % 3, count = 5 - first, valid = round % 6;
        const float* o = round % 2 ? offset : nullptr;
        // The comparison covers both buffers of all five bones, including those before first that
        // the range does not build. Both poses therefore need the same starting bytes.
        std::memset(f.world->WorldTransformBuffer, 0x5A, 2 * 5 * 64);
        std::memset(twoPass->WorldTransformBuffer, 0x5A, 2 * 5 * 64);
        tsnBuildWorldPoseRange(f.skeleton->get(), first, count, 0, valid, f.local, o, f.world);
        tsnBuildWorldPoseNoComposite(f.skeleton->get(), first, count, 0, valid, f.local, o, twoPass);
        tsnBuildCompositeMatrices(f.skeleton->get(), first, count, twoPass);
        EXPECT_EQ(std::memcmp(f.world->WorldTransformBuffer, twoPass->WorldTransformBuffer, 2 * 5 * 64), 0)
            << "round " << round;
    }
    tsnFreeWorldPose(twoPass);
}

// A product kernel stored in the runtime's table is the one composites are formed with.
TEST(TsnWorldPose, CompositesUseTheTablesProduct)
{
    WorldFixture f;
    tsnMatrixKernel* own = tsnKernels.AffineProduct.load();
    tsnKernels.AffineProduct.store([](float* r, const float*, const float*) {
        for (int i = 0; i < 16; ++i)
            r[i] = 7.0f;
    });
    tsnBuildWorldPoseRange(f.skeleton->get(), 0, 5, 0, 5, f.local, nullptr, f.world);
    tsnKernels.AffineProduct.store(own);
    EXPECT_EQ(tsnGetWorldPoseCompositeMatrix(f.world, 3)[9], 7.0f);
    EXPECT_NE(tsnGetWorldPoseBoneMatrix(f.world, 3)[9], 7.0f);  // no scale-shear: formed without a product
}

TEST(TsnWorldPose, BadRangesLogAndLeaveThePose)
{
    WorldFixture f;
    tsnWorldPose* small = tsnNewWorldPose(3);
    // Each row breaks one rule: a negative start or count, a range past the five bones, a start
    // equal to the bone count even with nothing to build, valid samples outside the local pose, or
    // a pose with fewer bones than the range. The last row starts inside but ends at 4 + 2 = 6.
    struct Row {
        int32_t first, count, firstValid, validCount;
        bool smallPose;
    } rows[] = {
        {-1, 2, 0, 5, false}, {0, -1, 0, 5, false}, {0, 6, 0, 5, false}, {5, 0, 0, 5, false},
        {0, 5, 0, 6, false},  {0, 5, -3, 2, false}, {0, 5, 0, 5, true},  {4, 2, 0, 0, false},
    };
    for (const Row& row : rows) {
        tsnWorldPose* pose = row.smallPose ? small : f.world;
        // Size of one buffer. The composites directly follow the world matrices, so twice this
        // covers both, and a single byte written by a refused call is noticed.
        const int bytes = pose->BoneCount * 64;
        std::memset(pose->WorldTransformBuffer, 0x5A, size_t(2 * bytes));
        // A new recorder for each row, so the first message belongs to this call.
        LogRecorder log;
        tsnBuildWorldPoseRange(f.skeleton->get(), row.first, row.count, row.firstValid, row.validCount, f.local,
                               nullptr, pose);
        for (int i = 0; i < 2 * bytes; ++i)
            ASSERT_EQ(reinterpret_cast<uint8_t*>(pose->WorldTransformBuffer)[i], 0x5A) << row.first << " " << i;
        ASSERT_FALSE(log.Messages.empty()) << row.first << " " << row.count;
        EXPECT_EQ(log.Messages[0].Text, kParameterMessage);
        EXPECT_EQ(log.Messages[0].File, "tessel_world_pose");
    }
    LogRecorder log;
    // Bones 1 to 3 exist in the five-bone skeleton but not in the three-bone pose, so the pose's
    // own count must be checked too.
    tsnBuildCompositeMatrices(f.skeleton->get(), 1, 3, small);
    EXPECT_EQ(log.Messages.size(), 1u);
    tsnFreeWorldPose(small);
}

TEST(TsnWorldPose, ParentAfterItsBoneIsBuiltAsARoot)
{
    // Bone 1 names bone 2 as its parent, bone 2 names itself: neither reads an unbuilt matrix.
    anim::TestSkeleton s({-1, 0, 1}, {makeTransform(1, {1, 0, 0}, {0, 0, 0, 1}),
                                      makeTransform(1, {0, 2, 0}, {0, 0, 0, 1}),
                                      makeTransform(1, {0, 0, 3}, {0, 0, 0, 1})});
    // Changed after construction, so the skeleton itself is set up from a valid hierarchy.
    s.get()->Bones[1].ParentIndex = 2;
    s.get()->Bones[2].ParentIndex = 2;
    tsnWorldPose* world = tsnNewWorldPose(3);
    LogRecorder log;
    tsnBuildWorldPoseRange(s.get(), 0, 3, 0, 0, nullptr, nullptr, world);  // no local pose: rest throughout
    tsnBuildWorldPoseRange(s.get(), 0, 3, 0, 0, nullptr, nullptr, world);
    EXPECT_EQ(tsnGetWorldPoseBoneMatrix(world, 1)[13], 2.0f);
    // Translation sits in elements 12 to 14. Bone 1 keeps only its own (0, 2, 0); an x of 1 would
    // mean it had still been placed under bone 0.
    EXPECT_EQ(tsnGetWorldPoseBoneMatrix(world, 1)[12], 0.0f);
    EXPECT_EQ(tsnGetWorldPoseBoneMatrix(world, 2)[14], 3.0f);
    // Once in the process, not per bone or per frame: a repeated run of this test has said it.
    static bool s_said = false;
    s_said = s_said || log.Messages.size() == 1;
    EXPECT_TRUE(s_said);
    // Two bones with such parents, built twice, would give four messages if each case were
    // reported.
    EXPECT_LE(log.Messages.size(), 1u);
    tsnFreeWorldPose(world);
}

} // namespace
