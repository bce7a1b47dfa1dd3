// Mesh bindings on meshes and skeletons built in memory: name resolution, the shared index array,
// the range checks of the matrix build and matrices against the double-precision reference.
#include "skeletal/tsn.h"
#include "log_recorder.h"
#include "../../../tests/fakes/skinning_oracle.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// bindingReports keeps only messages with this origin, so whatever else gets logged while a
// recorder is alive cannot change the counts the tests expect.
constexpr int32_t kMeshBindingOrigin = 57;

// A skeleton of named bones whose inverse rest matrices are random affine matrices.
struct TestSkeleton {
    // Each bone's Name points into these strings and record.Bones into the vector below, so
    // neither may be resized after construction. A copy of the struct would still point at the
    // source's data.
    std::vector<std::string> names;
    std::vector<bone> bones;
    skeleton record{};

    TestSkeleton(std::vector<std::string> boneNames, uint32_t seed) : names(std::move(boneNames))
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        bones.resize(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            bone b;
            std::memset(&b, 0, sizeof b);
            b.Name = names[i].c_str();
            // The bones form one chain: bone 0 has parent -1, bone 1 hangs under bone 0, bone 2
            // under bone 1.
            b.ParentIndex = int32_t(i) - 1;
            float inverse[16];
            for (int k = 0; k < 16; ++k)
                inverse[k] = value(random);
            // Fixing the last element of each group of four at 0, 0, 0, 1 keeps the matrix affine;
            // elements 12 to 14 stay random and hold the translation.
            inverse[3] = inverse[7] = inverse[11] = 0.0f;
            inverse[15] = 1.0f;
            std::memcpy(b.InverseWorldTransform, inverse, sizeof inverse);
            bones[i] = b;
        }
        record.Name = "test";
        record.BoneCount = int32_t(bones.size());
        record.Bones = bones.empty() ? nullptr : bones.data();
    }
    // Copies 16 floats, 64 bytes. The index is not checked, so it must lie within bones.
    void inverse(int32_t i, float* out) const { std::memcpy(out, bones[size_t(i)].InverseWorldTransform, 64); }
};

struct TestMesh {
    // The bindings hold pointers into these strings, with the same lifetime rule as in
    // TestSkeleton.
    std::vector<std::string> names;
    std::vector<bone_binding> bindings;
    mesh record{};

    explicit TestMesh(std::vector<std::string> boneNames) : names(std::move(boneNames))
    {
        bindings.resize(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            bone_binding b;
            std::memset(&b, 0, sizeof b);
            b.BoneName = names[i].c_str();
            bindings[i] = b;
        }
        std::memset(&record, 0, sizeof record);
        record.Name = "mesh";
        record.BoneBindingCount = int32_t(bindings.size());
        record.BoneBindings = bindings.empty() ? nullptr : bindings.data();
    }
};

// A world pose with random affine world matrices.
tsnWorldPose* randomPose(int32_t bones, uint32_t seed)
{
    tsnWorldPose* pose = tsnNewWorldPose(bones);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    // The matrices go straight into the pose's own array, 16 floats per bone, so no skeleton or
    // sampling is needed. The caller owns the pose and must free it.
    float* m = tsnGetWorldPoseMatrices(pose);
    for (int32_t i = 0; i < bones * 16; ++i)
        m[i] = (i % 16 == 3 || i % 16 == 7 || i % 16 == 11) ? 0.0f : i % 16 == 15 ? 1.0f : value(random);
    return pose;
}

// Keeps the order of logging, which the tests rely on when they index the result. The messages are
// copied, so they outlive a later log.clear().
std::vector<LoggedMessage> bindingReports(const LogRecorder& log)
{
    std::vector<LoggedMessage> out;
    for (const auto& m : log.Messages)
        if (m.Origin == kMeshBindingOrigin)
            out.push_back(m);
    return out;
}

// A mesh without bindings still gets a binding object, with a count of 0 and null index arrays.
// Building matrices from it fails even for a count of 0, because first bone 0 is already not below
// the bone count of 0.
TEST(TsnMeshBinding, NoBoneBindings)
{
    TestSkeleton s({"root", "spine"}, 1);
    TestMesh m({});
    LogRecorder log;
    tsnMeshBinding* binding = NewMeshBinding(&m.record, &s.record, &s.record);
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(tsnGetMeshBindingBoneCount(binding), 0);
    EXPECT_EQ(tsnGetMeshBindingToBoneIndices(binding), nullptr);
    EXPECT_EQ(binding->FromBoneIndices, nullptr);
    EXPECT_TRUE(tsnMeshIsRigid(&m.record));
    tsnWorldPose* pose = randomPose(2, 2);
    float out[16];
    // A known byte pattern shows whether a refused call wrote anything; the loop at the end
    // compares all 64 bytes.
    std::memset(out, 0x5A, sizeof out);
    for (int32_t count : {0, 1}) {
        log.clear();
        tsnBuildMeshBindingMatrices(binding, pose, 0, count, out);
        auto reports = bindingReports(log);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].Line, 177);
        EXPECT_EQ(reports[0].File, "tessel_mesh_binding");
        EXPECT_EQ(reports[0].Type, int32_t(tsnLogMessageType::Error));
        EXPECT_EQ(reports[0].Text, "Parameter check failed. (Verbose logging disabled)");
    }
    for (unsigned char byte : std::vector<unsigned char>(reinterpret_cast<unsigned char*>(out),
                                                         reinterpret_cast<unsigned char*>(out) + sizeof out))
        EXPECT_EQ(byte, 0x5A);
    tsnFreeWorldPose(pose);
    tsnFreeMeshBinding(binding);
}

TEST(TsnMeshBinding, RigidOnlyBelowTwoBindings)
{
    TestMesh one({"root"}), two({"root", "spine"});
    EXPECT_TRUE(tsnMeshIsRigid(&one.record));
    EXPECT_FALSE(tsnMeshIsRigid(&two.record));
}

// With the same skeleton on both sides each name is looked up once, so both index pointers lead to
// the same array and a miss is not reported a second time.
TEST(TsnMeshBinding, NamesResolveOnceAgainstOneSkeleton)
{
    // Two bones share a name; one mesh name differs only in case.
    TestSkeleton s({"root", "arm", "hand", "arm"}, 3);
    TestMesh m({"hand", "arm", "ARM", "root"});
    LogRecorder log;
    tsnMeshBinding* binding = NewMeshBinding(&m.record, &s.record, &s.record);
    ASSERT_NE(binding, nullptr);
    ASSERT_EQ(tsnGetMeshBindingBoneCount(binding), 4);
    const int32_t* to = tsnGetMeshBindingToBoneIndices(binding);
    EXPECT_EQ(to, binding->FromBoneIndices);  // one array serves both
    // "hand" is bone 2; "arm" takes the first of bones 1 and 3; "ARM" misses and gets 0; "root"
    // really is bone 0. The stored 0 alone does not tell a miss from the root, only the report
    // does.
    const std::vector<int32_t> expected = {2, 1, 0, 0};
    EXPECT_EQ(std::vector<int32_t>(to, to + 4), expected);
    auto reports = bindingReports(log);
    ASSERT_EQ(reports.size(), 1u);  // the miss is reported once
    EXPECT_EQ(reports[0].Line, 137);
    EXPECT_EQ(reports[0].Text, "NewMeshBinding: Unable to find bone: 'ARM' in the ToSkeleton");
    tsnFreeMeshBinding(binding);
}

TEST(TsnMeshBinding, MissesOnEitherSkeletonGiveBoneZero)
{
    // "elbow" exists only in the To skeleton and "knee" only in the From skeleton, so each name
    // misses on exactly one side.
    TestSkeleton from({"root", "knee"}, 4), to({"root", "elbow"}, 5), empty({}, 6);
    TestMesh m({"elbow", "knee"});
    LogRecorder log;
    tsnMeshBinding* binding = NewMeshBinding(&m.record, &from.record, &to.record);
    ASSERT_NE(binding, nullptr);
    EXPECT_NE(binding->FromBoneIndices, binding->ToBoneIndices);
    EXPECT_EQ(binding->ToBoneIndices[0], 1);
    EXPECT_EQ(binding->FromBoneIndices[0], 0);
    EXPECT_EQ(binding->ToBoneIndices[1], 0);
    EXPECT_EQ(binding->FromBoneIndices[1], 1);
    auto reports = bindingReports(log);
    ASSERT_EQ(reports.size(), 2u);
    // The lookup goes mesh bone by mesh bone: elbow's From miss comes before knee's To miss. A
    // full pass over the To side first would reverse the two.
    EXPECT_EQ(reports[0].Line, 147);
    EXPECT_EQ(reports[0].Text, "NewMeshBinding: Unable to find bone: 'elbow' in the FromSkeleton");
    EXPECT_EQ(reports[1].Line, 137);
    EXPECT_EQ(reports[1].Text, "NewMeshBinding: Unable to find bone: 'knee' in the ToSkeleton");
    tsnFreeMeshBinding(binding);

    // A skeleton without bones (or none at all) misses every name and creation still succeeds.
    for (const skeleton* s : std::vector<const skeleton*>{&empty.record, nullptr}) {
        log.clear();
        binding = NewMeshBinding(&m.record, s, s);
        ASSERT_NE(binding, nullptr);
        EXPECT_EQ(binding->ToBoneIndices[0], 0);
        EXPECT_EQ(bindingReports(log).size(), 2u);
        // Matrices of bones the skeleton lacks stay at the rest position.
        tsnWorldPose* pose = randomPose(1, 7);
        float out[32];
        // The stored index is 0 and the pose does hold a random matrix for bone 0, yet the output
        // must be the identity, so that matrix must not be applied to a missed name.
        tsnBuildMeshBindingMatrices(binding, pose, 0, 2, out);
        // k % 16 restarts the count for the second matrix: k = 21 is its element 5, on the
        // diagonal. A plain k % 5 would wrongly pick k = 20.
        for (int k = 0; k < 32; ++k)
            EXPECT_EQ(out[k], k % 16 % 5 == 0 ? 1.0f : 0.0f) << k;
        tsnFreeWorldPose(pose);
        tsnFreeMeshBinding(binding);
    }
}

TEST(TsnMeshBinding, SizeBeyondThirtyTwoBitsIsRefused)
{
    // Two different skeletons are needed here, since one shared skeleton would need only one index
    // array.
    TestSkeleton a({"root"}, 8), b({"root"}, 9);
    TestMesh m({"root"});
    // 2 * 2^28 * 4 bytes is 2^31, one more than a signed 32-bit size can hold. The mesh really has
    // one binding, so the refusal must come before any name is read.
    m.record.BoneBindingCount = 0x10000000;  // two arrays of 2^28 entries: 2 GiB
    LogRecorder log;
    EXPECT_EQ(NewMeshBinding(&m.record, &a.record, &b.record), nullptr);
    m.record.BoneBindingCount = -1;
    EXPECT_EQ(NewMeshBinding(&m.record, &a.record, &a.record), nullptr);
    EXPECT_EQ(NewMeshBinding(nullptr, &a.record, &a.record), nullptr);
    auto reports = bindingReports(log);
    ASSERT_EQ(reports.size(), 3u);
    for (const auto& r : reports)
        EXPECT_EQ(r.Line, 94);
}

// Line names the check that must refuse the call: 177 for the first bone, 178 for a negative
// count, 179 for a range that runs past the last bone.
struct RangeCase {
    int32_t First;
    int32_t Count;
    int32_t Line;  // 0: accepted
};

TEST(TsnMeshBinding, MatrixRangeChecks)
{
    TestSkeleton s({"a", "b", "c"}, 10);
    TestMesh m({"a", "b", "c"});
    tsnMeshBinding* binding = NewMeshBinding(&m.record, &s.record, &s.record);
    tsnWorldPose* pose = randomPose(3, 11);
    // With three bones, first bone 2 with count 0 passes but first bone 3 fails, although neither
    // asks for a matrix. For 2 and INT32_MAX a 32-bit sum would overflow, and the range must still
    // be refused.
    const RangeCase cases[] = {
        {0, 3, 0},   {2, 1, 0},         {1, 0, 0},   {2, 0, 0},         {3, 0, 177},
        {-1, 1, 177}, {0, -1, 178},     {1, 3, 179}, {2, INT32_MAX, 179}, {INT32_MIN, 0, 177},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.First) + ", " + std::to_string(c.Count));
        // Room for four matrices, one more than the largest accepted request, so a write past the
        // requested range shows up.
        std::vector<float> out(16 * 4, -7.0f);
        LogRecorder log;
        tsnBuildMeshBindingMatrices(binding, pose, c.First, c.Count, out.data());
        auto reports = bindingReports(log);
        if (c.Line == 0) {
            EXPECT_TRUE(reports.empty());
            // Output starts at element 0 whatever First is: for {2, 1} elements 0 to 15 change and
            // 16 to 63 keep -7.
            for (size_t k = 0; k < out.size(); ++k)
                EXPECT_EQ(out[k] == -7.0f, k >= size_t(16 * c.Count)) << k;
        } else {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].Line, c.Line);
            for (float v : out)
                EXPECT_EQ(v, -7.0f);
        }
    }
    tsnFreeWorldPose(pose);
    tsnFreeMeshBinding(binding);
}

// The tolerance grows with the expected value but never drops to zero: 1e-5 around 0, 1e-4 around
// 9.
void expectMatrixNear(const float* got, const double* want, const std::string& what)
{
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(got[k], want[k], 1e-5 * (1.0 + std::fabs(want[k]))) << what << " element " << k;
}

TEST(TsnMeshBinding, TwoSkeletonsPairBonesByName)
{
    TestSkeleton from({"pelvis", "spine", "head", "arm"}, 12);
    TestSkeleton to({"arm", "head", "pelvis", "spine"}, 13);
    // Each name has a different index in the two skeletons, such as "spine" with From bone 1 and
    // To bone 3, so swapping the sides would give wrong matrices.
    TestMesh m({"spine", "arm", "pelvis", "head"});
    tsnMeshBinding* binding = NewMeshBinding(&m.record, &from.record, &to.record);
    ASSERT_NE(binding, nullptr);
    tsnWorldPose* pose = randomPose(4, 14);
    const float* world = tsnGetWorldPoseMatrices(pose);
    std::vector<float> out(16 * 4);
    tsnBuildMeshBindingMatrices(binding, pose, 0, 4, out.data());
    for (int k = 0; k < 4; ++k) {
        // The test finds both indices itself by name instead of reading the binding's arrays, so
        // an error there cannot hide in the expected value.
        int32_t f = 0, t = 0;
        for (int32_t i = 0; i < 4; ++i) {
            if (from.names[size_t(i)] == m.names[size_t(k)])
                f = i;
            if (to.names[size_t(i)] == m.names[size_t(k)])
                t = i;
        }
        float inverse[16];
        from.inverse(f, inverse);
        double want[16];
        // The inverse rest matrix comes from the From skeleton, while the world pose is indexed by
        // the To skeleton's bone.
        oracle::affineProduct(inverse, world + 16 * t, want);
        expectMatrixNear(out.data() + 16 * k, want, m.names[size_t(k)]);
    }
    // A sub-range starts its output at the first requested bone.
    std::vector<float> part(16 * 2);
    tsnBuildMeshBindingMatrices(binding, pose, 2, 2, part.data());
    // Bone 2 starts at float 32 of the full output. Exact equality is right because both calls
    // compute from the same inputs.
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(part[size_t(k)], out[size_t(32 + k)]);
    tsnFreeWorldPose(pose);
    tsnFreeMeshBinding(binding);
}

TEST(TsnMeshBinding, BonesBeyondThePoseTakeTheIdentity)
{
    TestSkeleton s({"a", "b", "c"}, 15);
    TestMesh m({"c", "a"});
    // "c" resolves to bone 2, which the pose lacks, so output 0 is the identity. "a" is bone 0 and
    // gets the ordinary product as output 1, at out + 16.
    tsnMeshBinding* binding = NewMeshBinding(&m.record, &s.record, &s.record);
    tsnWorldPose* pose = randomPose(2, 16);  // holds bones 0 and 1 only
    float out[32];
    tsnBuildMeshBindingMatrices(binding, pose, 0, 2, out);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(out[k], k % 5 == 0 ? 1.0f : 0.0f) << k;
    float inverse[16];
    s.inverse(0, inverse);
    double want[16];
    oracle::affineProduct(inverse, tsnGetWorldPoseMatrices(pose), want);
    expectMatrixNear(out + 16, want, "a");
    tsnFreeWorldPose(pose);
    tsnFreeMeshBinding(binding);
}

} // namespace
