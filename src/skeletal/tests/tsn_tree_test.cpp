// Pointer hash and tree conversion, on hand-built types and on other-tag files of the test writer.
#include "skeletal/tsn.h"
#include "skeletal/tsn_curve.h"
#include "log_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

TEST(TsnPointerHash, AddFindSetRemove)
{
    tsnPointerHash* map = tsnNewPointerHash();
    ASSERT_NE(map, nullptr);
    uint64_t value = 99;
    EXPECT_FALSE(tsnPointerHashFind(map, 5, &value));
    EXPECT_EQ(value, 0u);
    for (uint64_t k = 0; k < 1025; ++k)
        ASSERT_TRUE(tsnPointerHashAdd(map, k * 16, k));
    for (uint64_t k = 0; k < 1025; ++k) {
        ASSERT_TRUE(tsnPointerHashFind(map, k * 16, &value));
        EXPECT_EQ(value, k);
    }
    EXPECT_TRUE(tsnPointerHashSet(map, 32, 7));
    EXPECT_TRUE(tsnPointerHashFind(map, 32, &value));
    EXPECT_EQ(value, 7u);
    tsnPointerHashRemove(map, 32);
    EXPECT_FALSE(tsnPointerHashContains(map, 32));
    EXPECT_TRUE(tsnPointerHashAdd(map, 0x8000000000000000ull, 3));
    EXPECT_TRUE(tsnPointerHashFind(map, 0x8000000000000000ull, &value));
    EXPECT_EQ(value, 3u);
    EXPECT_TRUE(tsnPointerHashSet(map, 12345, 1));
    EXPECT_TRUE(tsnPointerHashContains(map, 12345));
    tsnFreePointerHash(map);
    tsnFreePointerHash(nullptr);
}

tsnMemberDefinition m(int32_t kind, const char* name, const tsnMemberDefinition* ref = nullptr, int32_t width = 0)
{
    return tsnMemberDefinition{kind, name, ref, width, {0, 0, 0}, 0};
}
const tsnMemberDefinition kEnd{EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0};

TEST(TsnTree, MembersByNameAndSharedCopies)
{
    // Source leaf: Value (Real32), Count (Int32). Destination leaf: Count (String), Value (Int32), Extra.
    const tsnMemberDefinition sourceLeaf[] = {m(Real32Member, "Value"), m(Int32Member, "Count"), kEnd};
    const tsnMemberDefinition destinationLeaf[] = {m(StringMember, "Count"), m(Int32Member, "Value"),
                                                   m(NormalUInt8Member, "value"), m(Int32Member, "Extra"), kEnd};
    const tsnMemberDefinition sourceRoot[] = {m(ReferenceMember, "A", sourceLeaf), m(ReferenceMember, "B", sourceLeaf),
                                              kEnd};
    const tsnMemberDefinition destinationRoot[] = {m(ReferenceMember, "A", destinationLeaf),
                                                   m(ReferenceMember, "B", destinationLeaf), kEnd};
#pragma pack(push, 1)
    struct Leaf {
        float Value;
        int32_t Count;
    } leaf{1.5f, -2};
    struct Root {
        Leaf* A;
        Leaf* B;
    } root{&leaf, &leaf};
    struct OutLeaf {
        const char* Count;
        int32_t Value;
        uint8_t Normal;
        int32_t Extra;
    };
    struct OutRoot {
        OutLeaf* A;
        OutLeaf* B;
    };
#pragma pack(pop)
    uint64_t size = 0;
    auto* out = static_cast<OutRoot*>(ConvertTree(sourceRoot, &root, destinationRoot, &size));
    ASSERT_NE(out, nullptr);
    // Root, one leaf (shared by both), "-2" in 4 bytes: each block starts on 4 bytes, so the
    // leaf's odd 17 leave 3 before the text.
    EXPECT_EQ(size, 16u + 17u + 3u + 4u);
    OutLeaf* a = out->A;
    OutLeaf* b = out->B;
    EXPECT_EQ(a, b);
    OutLeaf got;
    std::memcpy(&got, a, sizeof got);
    EXPECT_STREQ(got.Count, "-2");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(got.Count) % 4, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 4, 0u);
    EXPECT_EQ(int32_t(got.Value), 2);
    EXPECT_EQ(int32_t(got.Normal), 127);  // 1.5 × 255 + 0.5 = 383, low 8 bits
    EXPECT_EQ(int32_t(got.Extra), 0);
    tsnDeallocate(__FILE__, __LINE__, out);
    EXPECT_EQ(ConvertTree(sourceRoot, nullptr, destinationRoot, &size), nullptr);
}

TEST(TsnTree, VariantsFollowOnlyCopiesOfTheTypeTheyName)
{
    const tsnMemberDefinition sourceMesh[] = {m(Int32Member, "Count"), m(Real32Member, "Scale"), kEnd};
    const tsnMemberDefinition destinationMesh[] = {m(Real32Member, "Scale"), m(Int32Member, "Count"), kEnd};
    const tsnMemberDefinition otherTag[] = {m(Real32Member, "A"), m(Real32Member, "B"), kEnd};
    const tsnMemberDefinition sourceRoot[] = {m(ReferenceMember, "Mesh", sourceMesh),
                                              m(VariantReferenceMember, "ExtendedData"),
                                              m(VariantReferenceMember, "Same"), kEnd};
    const tsnMemberDefinition destinationRoot[] = {m(ReferenceMember, "Mesh", destinationMesh),
                                                   m(VariantReferenceMember, "ExtendedData"),
                                                   m(VariantReferenceMember, "Same"), kEnd};
#pragma pack(push, 1)
    struct Mesh {
        int32_t Count;
        float Scale;
    } mesh{7, 2.5f};
    struct Variant {
        const tsnMemberDefinition* Type;
        void* Object;
    };
    struct Root {
        Mesh* MeshRef;
        Variant ExtendedData;
        Variant Same;
    } root{&mesh, {otherTag, &mesh}, {sourceMesh, &mesh}};
    struct OutMesh {
        float Scale;
        int32_t Count;
    };
#pragma pack(pop)
    auto* out = static_cast<Root*>(ConvertTree(sourceRoot, &root, destinationRoot, nullptr));
    ASSERT_NE(out, nullptr);
    Root got;
    std::memcpy(&got, out, sizeof got);
    ASSERT_NE(static_cast<void*>(got.MeshRef), static_cast<void*>(&mesh));
    OutMesh copy;
    std::memcpy(&copy, got.MeshRef, sizeof copy);
    EXPECT_EQ(copy.Count, 7);
    EXPECT_FLOAT_EQ(copy.Scale, 2.5f);
    // Data of another type at the same address has no copy of its own: left on the original.
    EXPECT_EQ(got.ExtendedData.Type, otherTag);
    EXPECT_EQ(got.ExtendedData.Object, &mesh);
    // A variant naming the copied record's type moves to the copy and names the copy's type.
    EXPECT_EQ(got.Same.Type, destinationMesh);
    EXPECT_EQ(got.Same.Object, static_cast<void*>(got.MeshRef));
    tsnDeallocate(__FILE__, __LINE__, out);
}

std::vector<uint8_t> fixture(const std::string& name)
{
    std::ifstream in(std::string(TSL_FIXTURE_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool inside(const tsnFile* file, const void* p)
{
    for (int32_t i = 0; i < file->SectionCount; ++i) {
        auto* start = static_cast<const uint8_t*>(file->Sections[i]);
        if (start && p >= start && p < start + tsnGetFileSectionEntries(file)[i].ExpandedDataSize)
            return true;
    }
    return false;
}

TEST(TsnTree, OtherTagSameLayouts)
{
    LogRecorder log;
    std::vector<uint8_t> bytes = fixture("othertag.tsl");
    tsnFile* file = tsnReadFileFromMemory(int32_t(bytes.size()), bytes.data());
    ASSERT_NE(file, nullptr);
    tsnFileRoot* root = tsnGetFileRoot(file);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(tsnGetFileRoot(file), root);
    int warnings = 0;
    for (const auto& message : log.Messages)
        warnings += message.Text.find("run-time type tag of 0x80000038") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    EXPECT_FALSE(inside(file, root));
    // Records without curves are shared with the sections; animations and track groups are rebuilt.
    EXPECT_TRUE(inside(file, root->Materials[0].Value));
    EXPECT_TRUE(inside(file, root->Skeletons[0].Value));
    EXPECT_TRUE(inside(file, root->Meshes[0].Value));
    EXPECT_TRUE(inside(file, root->Textures[0].Value));
    ASSERT_EQ(root->AnimationCount, 1);
    animation* a = root->Animations[0];
    EXPECT_FALSE(inside(file, a));
    EXPECT_FALSE(inside(file, a->TrackGroups[0].Value));
    EXPECT_STREQ(a->Name, "walk");
    // Two references to one group (root and animation) end at one copy.
    track_group* fromRoot = root->TrackGroups[0];
    track_group* fromAnimation = a->TrackGroups[0];
    EXPECT_EQ(fromRoot, fromAnimation);
    tsnFreeFile(file);
}

// The root's extended data points at the track group, which another type tag rebuilds. Named as
// the group's type it follows the copy and names the runtime's type; named as another record's
// type it keeps the original, so it is never read under a type its target does not have.
TEST(TsnTree, ExtendedDataIntoRebuiltRecord)
{
    struct Row {
        const char* File;
        bool FollowsCopy;
    };
    for (const Row row : {Row{"othertag_group_extended.tsl", true}, Row{"othertag_foreign_extended.tsl", false}}) {
        SCOPED_TRACE(row.File);
        LogRecorder log;
        std::vector<uint8_t> bytes = fixture(row.File);
        tsnFile* file = tsnReadFileFromMemory(int32_t(bytes.size()), bytes.data());
        ASSERT_NE(file, nullptr);
        tsnFileRoot* root = tsnGetFileRoot(file);
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->TrackGroupCount, 1);
        track_group* copy = root->TrackGroups[0];
        EXPECT_FALSE(inside(file, copy));
        void* const extended = root->ExtendedData;  // packed record: read into locals
        const tsnMemberDefinition* const extendedType = root->ExtendedDataType;
        if (row.FollowsCopy) {
            EXPECT_EQ(extended, static_cast<void*>(copy));
            EXPECT_TRUE(tsnTypesEqualWithNames(extendedType, tsnTrackGroupType));
        } else {
            EXPECT_NE(extended, static_cast<void*>(copy));
            EXPECT_TRUE(inside(file, extended));
            EXPECT_TRUE(inside(file, extendedType));
            EXPECT_FALSE(tsnTypesEqualWithNames(extendedType, tsnTrackGroupType));
        }
        tsnFreeFile(file);
    }
}

TEST(TsnTree, OldCurvesAndNoTrackGroups)
{
    std::vector<uint8_t> bytes = fixture("oldcurves.tsl");
    tsnFile* file = tsnReadFileFromMemory(int32_t(bytes.size()), bytes.data());
    ASSERT_NE(file, nullptr);
    tsnFileRoot* root = tsnGetFileRoot(file);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(int32_t(root->TrackGroupCount), 0);
    EXPECT_EQ(static_cast<void*>(root->TrackGroups), nullptr);
    ASSERT_EQ(root->AnimationCount, 1);
    track_group* g = root->Animations[0]->TrackGroups[0];
    ASSERT_EQ(g->TransformTrackCount, 1);
    const transform_track& t = g->TransformTracks[0];
    uint8_t* data = t.PositionCurve.CurveData;
    ASSERT_NE(data, nullptr);
    tsnCurveDataDaK32fC32f curve;
    std::memcpy(&curve, data, sizeof curve);
    EXPECT_EQ(int32_t(curve.Header.Format), int32_t(tsnDaK32fC32f));
    EXPECT_EQ(int32_t(curve.Header.Degree), 1);
    EXPECT_EQ(int32_t(curve.KnotCount), 3);
    EXPECT_EQ(int32_t(curve.ControlCount), 9);
    float* knots = curve.Knots;
    float* controls = curve.Controls;
    EXPECT_TRUE(inside(file, knots));  // the stored arrays, not copies
    EXPECT_FLOAT_EQ(knots[1], 0.5f);
    EXPECT_FLOAT_EQ(controls[8], 8.0f);
    tsnFreeFile(file);
}

} // namespace
