// Meshes, skeletons, bone chains, textures and pixel layouts on hand-built records.
#include "skeletal/tsn.h"
#include "skeletal/tsn_curve.h"
#include "log_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// ---------------------------------------------------------------------------------------------
// Indices

struct RepackCase {
    // Bytes per index in the source and in the destination.
    int32_t From, To;
    std::vector<uint8_t> Source;
    std::vector<uint8_t> Want;  // empty: nothing written
};
class TsnRepack : public ::testing::TestWithParam<RepackCase> {};
TEST_P(TsnRepack, Widths)
{
    LogRecorder log;
    const RepackCase& c = GetParam();
    // The fill pattern shows which bytes the call has written.
    std::vector<uint8_t> out(16, 0xAA);
    // With a source width of 0 the count cannot be worked out by division, so 2 stands in. It is
    // nonzero, so the refusal cannot be put down to an empty request.
    int32_t n = c.From > 0 ? int32_t(c.Source.size()) / c.From : 2;
    tsnRepackIndices(n, c.From, c.Source.data(), c.To, out.data());
    if (c.Want.empty()) {
        EXPECT_EQ(out, std::vector<uint8_t>(16, 0xAA));
        EXPECT_EQ(log.Messages.size(), 1u);
    } else {
        EXPECT_TRUE(std::equal(c.Want.begin(), c.Want.end(), out.begin()));
        // The byte just after the expected output must still hold the pattern.
        EXPECT_EQ(out[c.Want.size()], 0xAA);
    }
}
// Narrowing keeps the low bytes: 0x00011170 becomes 0x1170, and 0x1234 becomes 0x34. Widening
// fills with zeros, so 0xFFFF stays 65535 and does not turn into -1. Widths 0 and 3 are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, TsnRepack,
    ::testing::Values(RepackCase{4, 2, {0x70, 0x11, 0x01, 0, 2, 0, 0, 0}, {0x70, 0x11, 2, 0}},
                      RepackCase{2, 4, {0xFF, 0xFF, 1, 0}, {0xFF, 0xFF, 0, 0, 1, 0, 0, 0}},
                      RepackCase{2, 1, {0x34, 0x12}, {0x34}}, RepackCase{1, 2, {7, 8}, {7, 0, 8, 0}},
                      RepackCase{2, 2, {1, 2, 3, 4}, {1, 2, 3, 4}}, RepackCase{0, 2, {1, 2}, {}},
                      RepackCase{2, 3, {1, 2}, {}}));

TEST(TsnMesh, QueriesWithoutDataAndEmptyIndexArrays)
{
    LogRecorder log;
    mesh bare{};
    bare.Name = "bare";
    EXPECT_EQ(tsnGetMeshVertexCount(&bare), 0);
    EXPECT_EQ(tsnGetMeshVertices(&bare), nullptr);
    EXPECT_EQ(tsnGetMeshIndexCount(&bare), 0);
    EXPECT_EQ(tsnGetMeshTriangleGroups(&bare), nullptr);
    float out[8];
    tsnCopyMeshVertices(&bare, tsnLayoutPosNormUV, out);
    uint16_t idx[4];
    tsnCopyMeshIndices(&bare, 2, idx);
    // The list is compared as a whole, so it also shows that the count and pointer queries above
    // log nothing; only the two copies do.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Mesh \"bare\" has no vertices.", "Mesh \"bare\" has no indices."}));
    // Both index arrays empty, a 16-bit pointer present: source width 0.
    log.clear();
    uint16_t stored[3] = {1, 2, 3};
    tri_topology topology{};
    topology.Indices16 = stored;
    // The source width follows from the index counts, not from which pointer is set. With both
    // counts 0 it is 0, and the repacking reports that.
    bare.PrimaryTopology = &topology;
    tsnCopyMeshIndices(&bare, 2, idx);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Illegal value for FromBytesPerIndex (0)"}));
    for (int32_t bones : {0, 1, 2, 5}) {
        bare.BoneBindingCount = bones;
        // A mesh bound to no bone or to a single bone counts as rigid; from two bones on it does
        // not.
        EXPECT_EQ(tsnMeshIsRigid(&bare), bones < 2) << bones;
    }
}

// ---------------------------------------------------------------------------------------------
// Skeletons

TEST(TsnSkeleton, LevelOfDetailCount)
{
    LogRecorder log;
    bone bones[4]{};
    const float errors[4] = {2.0f, 1.0f, 0.5f, 0.9f};
    for (int i = 0; i < 4; ++i)
        bones[i].LODError = errors[i];
    skeleton s{};
    s.BoneCount = 4;
    s.Bones = bones;
    s.LODType = 1;
    // Errors 2 and 1 reach the threshold, 0.5 and 0.9 do not, so two bones remain. An error equal
    // to the threshold still counts.
    EXPECT_EQ(tsnGetBoneCountForLOD(&s, 1.0f), 2);
    EXPECT_EQ(tsnGetBoneCountForLOD(&s, 0.0f), 4);
    // Comparisons with NaN are false, and the result must then be the full skeleton, not an empty
    // one.
    EXPECT_EQ(tsnGetBoneCountForLOD(&s, NAN), 4);
    EXPECT_EQ(tsnGetBoneCountForLOD(&s, -1.0f), 4);
    // No bone reaches 100, so a count of 0 is a valid answer that callers must expect.
    EXPECT_EQ(tsnGetBoneCountForLOD(&s, 100.0f), 0);
    s.LODType = 0;
    // With LODType 0 the threshold is ignored and all bones are kept.
    EXPECT_EQ(tsnGetBoneCountForLOD(&s, 1.0f), 4);
    EXPECT_EQ(tsnGetBoneCountForLOD(nullptr, 1.0f), 0);
    EXPECT_TRUE(log.contains("Parameter check failed"));
}

TEST(TsnSkeleton, BoneLookup)
{
    bone bones[3]{};
    bones[0].Name = "Root";
    bones[1].Name = "Arm";
    bones[2].Name = "Arm";
    skeleton s{};
    s.BoneCount = 3;
    s.Bones = bones;
    int32_t index = 77;
    EXPECT_FALSE(tsnFindBoneByName(nullptr, "Arm", &index));
    // Without a skeleton the output is left as it was.
    EXPECT_EQ(index, 77);
    EXPECT_TRUE(tsnFindBoneByName(&s, "Arm", &index));
    // Two bones share this name, and the lower index wins.
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(tsnFindBoneByName(&s, "arm", &index));
    // After a failed search the index equals the bone count, one past the last bone, so callers
    // must check the return value before using it.
    EXPECT_EQ(index, 3);
    EXPECT_TRUE(tsnFindBoneByNameNoCase(&s, "ROOT", &index));
    EXPECT_EQ(index, 0);
}

TEST(TsnSkeleton, BoneChains)
{
    // Parent and transform lie side by side in one record, so both inputs are walked with the
    // record size as their stride, as a bone array would be.
    struct Record {
        int32_t Parent;
        tessel_transform Transform;
    };
    Record bones[3];
    for (int i = 0; i < 3; ++i) {
        // A simple chain with parents -1, 0 and 1, where -1 marks the root. Each parent comes
        // before its child.
        bones[i].Parent = i - 1;
        bones[i].Transform = tsnIdentityTransform;
        bones[i].Transform.Flags = 1;
        bones[i].Transform.Position[0] = 1.0f;
    }
    tessel_transform out[3];
    tsnBuildBoneChainTransforms(sizeof(Record), &bones[0].Transform, sizeof(Record), &bones[0].Parent, 3,
                                sizeof(tessel_transform), out);
    for (int i = 0; i < 3; ++i) {
        // Each bone sits 1 further along x than its parent, so the accumulated positions are 1, 2
        // and 3.
        EXPECT_FLOAT_EQ(out[i].Position[0], float(i + 1));
        EXPECT_EQ(out[i].Flags, 1u);
    }
    // The second run writes over its own input. That works for this chain because a parent's
    // result is already in place when its child is reached, and each local transform is read
    // before it is replaced.
    tsnBuildBoneChainTransforms(sizeof(Record), &bones[0].Transform, sizeof(Record), &bones[0].Parent, 3,
                                sizeof(Record), &bones[0].Transform);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(bones[i].Transform.Position[0], float(i + 1));
    // A parent rotated a quarter turn about z carries its child's offset with it.
    tessel_transform parent = tsnIdentityTransform, child = tsnIdentityTransform, r;
    // Orientation is stored as x, y, z, w. With z and w both the square root of 1/2 this is a turn
    // of 90 degrees about z, which takes (1, 0, 0) to (0, 1, 0).
    parent.Orientation[2] = std::sqrt(0.5f);
    parent.Orientation[3] = std::sqrt(0.5f);
    child.Position[0] = 1.0f;
    tsnComposeTransforms(&r, &parent, &child);
    EXPECT_NEAR(r.Position[0], 0.0f, 1e-6);
    EXPECT_NEAR(r.Position[1], 1.0f, 1e-6);
    // The matrix of that composition moves the row vector (1, 0, 0, 1) to the same place.
    float mtx[16];
    tsnTransformToMatrix4(&parent, mtx);
    // Translation lies in elements 12 to 14, as row vectors require: the new x is mtx[0] * 1 +
    // mtx[12], the new y mtx[1] * 1 + mtx[13].
    EXPECT_NEAR(mtx[0] * 1 + mtx[12], 0.0f, 1e-6);
    EXPECT_NEAR(mtx[1] * 1 + mtx[13], 1.0f, 1e-6);
}

TEST(TsnSkeleton, CompositionKernels)
{
    float parent[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    float a[16], b[16];
    const float zero[3] = {0, 0, 0}, p[3] = {1, 2, 3}, q[4] = {0, 0, 0, 1};
    tsnComposePosition(zero, parent, a);
    // With a zero offset the result must match the parent bit for bit, not just closely.
    EXPECT_EQ(std::memcmp(a, parent, sizeof a), 0);
    tsnComposePosition(p, parent, a);
    // The quaternion is the identity, so both kernels must agree. For p = (1, 2, 3) the last row
    // becomes (-2 + 5, 1 + 6, 3 + 7) = (3, 7, 10).
    tsnComposePositionOrientation(p, q, parent, b);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(a[i], b[i]) << i;
    tsnComposeIdentity(parent, b);
    EXPECT_EQ(std::memcmp(b, parent, sizeof b), 0);
}

// The position-orientation kernel forms its product directly: the same bits as the matrix of the
// transform times the parent, also when it writes over the parent.
TEST(TsnSkeleton, PositionOrientationKernelEqualsTheMatrixProduct)
{
    // A fixed seed and a small generator give the same values on each run, so a failing round can
    // be repeated.
    uint32_t seed = 99;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed, moved to be centred on 0 and divided by 2^22, give values
        // from -2 up to just below 2.
        return float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 22);
    };
    for (int round = 0; round < 50; ++round) {
        tessel_transform t = tsnIdentityTransform;
        // Bits 1 and 2 mark position and orientation as present, so the matrix conversion takes
        // both into account.
        t.Flags = 3;
        for (float& v : t.Position)
            v = next();
        // The quaternions are not normalised; the equality has to hold for arbitrary numbers, not
        // only for proper rotations.
        for (float& v : t.Orientation)
            v = next();
        float parent[16];
        for (float& v : parent)
            v = next();
        float local[16], expected[16], got[16];
        tsnTransformToMatrix4(&t, local);
        tsnAffineMatrixProduct(expected, local, parent);
        tsnComposePositionOrientation(t.Position, t.Orientation, parent, got);
        EXPECT_EQ(std::memcmp(got, expected, sizeof got), 0) << round;
        // Parent is input and output at once, so the kernel must not overwrite an element it still
        // has to read. The expected matrix was computed before this call.
        tsnComposePositionOrientation(t.Position, t.Orientation, parent, parent);
        EXPECT_EQ(std::memcmp(parent, expected, sizeof parent), 0) << round;
    }
}

TEST(TsnSkeleton, KernelTableHoldsCompositionKernelsAfterProducts)
{
    EXPECT_EQ(tsnKernels.ComposeIdentity, &tsnComposeIdentity);
    EXPECT_EQ(tsnKernels.ComposePosition, &tsnComposePosition);
    EXPECT_EQ(tsnKernels.ComposePositionOrientation, &tsnComposePositionOrientation);
    EXPECT_EQ(tsnKernels.ComposeTransform, &tsnComposeTransform);
    EXPECT_EQ(tsnKernels.AffineProductResultLast, &tsnAffineProductResultLast);
    EXPECT_EQ(tsnKernels.AffineProductTransposedResultLast, &tsnAffineProductTransposedResultLast);
    // Pins the order of the table's fields: the products come before the composition kernels.
    EXPECT_LT(offsetof(tsnKernelTable, Product4x4), offsetof(tsnKernelTable, ComposeIdentity));

    // The forwarders reach the products installed in the table.
    const float a[16] = {1, 0, 0, 9, 0, 1, 0, 9, 0, 0, 1, 9, 0, 0, 0, 1};
    const float b[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    float viaTable[16], direct[16];
    tsnKernels.AffineProductTransposedResultLast(a, b, viaTable);
    // The table entry is atomic and takes the result first, while the forwarder takes it last.
    tsnKernels.AffineProductTransposed.load()(direct, a, b);
    // Only the first 48 bytes, twelve floats, are compared, because this result has three rows of
    // four.
    EXPECT_EQ(std::memcmp(viaTable, direct, 48), 0);
    // The translation (4, 5, 6) stands in the last row of b and in the last column of the
    // transposed result. The 9s in the last column of a must leave no trace, since an affine
    // product takes that column as 0, 0, 0, 1.
    EXPECT_FLOAT_EQ(viaTable[3], 4.0f);
    EXPECT_FLOAT_EQ(viaTable[7], 5.0f);
    EXPECT_FLOAT_EQ(viaTable[11], 6.0f);
}

// Whichever specialised kernel the flags pick, the world matrix equals the general composition.
class TsnComposeByFlags : public ::testing::TestWithParam<uint32_t> {};
TEST_P(TsnComposeByFlags, MatchesGeneralComposition)
{
    const float parent[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
    tessel_transform t = tsnIdentityTransform;
    t.Flags = GetParam();
    // A field is changed only if its flag is set. A kernel that skips an unflagged field then
    // skips an identity value, and the general composition, which serves as reference, gives the
    // same matrix.
    if (t.Flags & 1u) {
        t.Position[0] = 1;
        t.Position[1] = -2;
        t.Position[2] = 3;
    }
    if (t.Flags & 2u) {
        t.Orientation[0] = 0;
        t.Orientation[1] = 0.6f;
        t.Orientation[2] = 0;
        // 0.36 + 0.64 = 1, so this is a unit quaternion and adds no scale of its own.
        t.Orientation[3] = 0.8f;
    }
    if (t.Flags & 4u)
        t.ScaleShear[0][0] = 2;
    float chosen[16], general[16];
    tsnComposeLocalTransform(&t, parent, chosen);
    tsnComposeTransform(&t, parent, general);
    // The two paths may round differently, so they are compared with a tolerance and not bit by
    // bit.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(chosen[i], general[i], 1e-5) << i;
}
INSTANTIATE_TEST_SUITE_P(Flags, TsnComposeByFlags, ::testing::Values(0u, 1u, 2u, 3u, 4u, 5u, 7u));

struct ClipCase {
    float Scale;
    float Origin[3];
    float Direction[3];
    bool Hit;
    float Entry, Exit;
};
class TsnClip : public ::testing::TestWithParam<ClipCase> {};
TEST_P(TsnClip, RayAgainstBox)
{
    const ClipCase& c = GetParam();
    const float s = c.Scale;
    // Scales the box evenly about the origin, so its faces lie at plus and minus Scale.
    const float matrix[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
    const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    tsnBoxHit hit;
    EXPECT_EQ(tsnClipSegmentToBox(matrix, lo, hi, c.Origin, c.Direction, &hit), c.Hit);
    // On a miss the hit record is not looked at, and the zeros in those cases have no meaning.
    if (c.Hit) {
        EXPECT_FLOAT_EQ(hit.EntryT, c.Entry);
        EXPECT_FLOAT_EQ(hit.ExitT, c.Exit);
        // The hitting rays travel towards positive x, so they enter through the face whose normal
        // points back at them and leave through the opposite one.
        EXPECT_LT(hit.EntryNormal[0], 0.0f);
        EXPECT_GT(hit.ExitNormal[0], 0.0f);
    }
}
// From x = -5 the faces at -1 and 1 are met at 4 and 6. With scale 2 they lie at -2 and 2, giving
// 3 and 7. The misses are a box behind the origin and a ray that runs parallel to the box at y =
// 5.
INSTANTIATE_TEST_SUITE_P(Cases, TsnClip,
                         ::testing::Values(ClipCase{1, {-5, 0, 0}, {1, 0, 0}, true, 4, 6},
                                           ClipCase{1, {-5, 0, 0}, {-1, 0, 0}, false, 0, 0},
                                           ClipCase{1, {0, 5, 0}, {1, 0, 0}, false, 0, 0},
                                           ClipCase{2, {-5, 0, 0}, {1, 0, 0}, true, 3, 7}));

// ---------------------------------------------------------------------------------------------
// Pixels and textures

TEST(TsnPixels, LayoutConversions)
{
    const pixel_layout& rgb565 = tsnPixelLayouts[1];
    const uint8_t rgba[4] = {0xFF, 0x84, 0x12, 0x77};
    uint8_t out[4] = {0, 0, 0xEE, 0xEE};
    tsnConvertPixels(1, 1, &tsnPixelRGBA8, 4, rgba, &rgb565, 2, out);
    uint16_t word = uint16_t(out[0] | out[1] << 8);
    // Red fills the low five bits in this layout: 0x1F, then 0x21 shifted by 5 and 0x02 shifted by
    // 11, together 0x143F.
    EXPECT_EQ(word, uint16_t(0x1F | (0x84 >> 2) << 5 | (0x12 >> 3) << 11));
    EXPECT_EQ(out[2], 0xEE);
    uint8_t back[4];
    tsnConvertPixels(1, 1, &rgb565, 2, out, &tsnPixelRGBA8, 4, back);
    // On the way back the bits are only shifted up and the low ones stay 0, so full red returns as
    // 0xF8 and not 0xFF. The layout has no alpha, which therefore reads as 0.
    EXPECT_EQ(back[0], 0xF8);
    EXPECT_EQ(back[1], 0x84);
    EXPECT_EQ(back[2], 0x10);
    EXPECT_EQ(back[3], 0);
    // Raw RGB into BGR8 swaps bytes 0 and 2; a wide destination stride leaves the gap alone.
    const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    uint8_t bgr[8];
    std::memset(bgr, 0x99, sizeof bgr);
    tsnConvertPixels(1, 2, &tsnPixelLayouts[4], 3, rgb, &tsnPixelBGR8, 4, bgr);
    const uint8_t want[8] = {3, 2, 1, 0x99, 6, 5, 4, 0x99};
    EXPECT_EQ(std::memcmp(bgr, want, 8), 0);
    // Shifts reaching past the word give 0, not a shift of 32 or more.
    pixel_layout odd = {4, {0, 0, 0, 0}, {1, 0, 0, 0}};
    pixel_layout high = {4, {40, 0, 0, 0}, {8, 0, 0, 0}};
    uint32_t in = 1, result = 7;
    tsnConvertPixels(1, 1, &odd, 4, &in, &high, 4, &result);
    // Shifting a 32-bit value by 40 is undefined in C++, so such channels need their own case. The
    // result starts at 7 to show that 0 was really written.
    EXPECT_EQ(result, 0u);
    EXPECT_TRUE(tsnPixelLayoutHasAlpha(&tsnPixelBGRA8));
    EXPECT_FALSE(tsnPixelLayoutHasAlpha(&tsnPixelBGR8));
}

TEST(TsnPixels, DxtBlocks)
{
    // DXT1 with c0 = c1: three-colour mode, index 3 transparent black, index 2 the colour.
    const uint8_t dxt1[8] = {0x1F, 0x00, 0x1F, 0x00, 0xFE, 0xFF, 0xFF, 0xFF};
    uint8_t out[64];
    // The index byte 0xFE reads 2, 3, 3, 3 from its low bits up, which gives pixel 0 the colour
    // and pixel 1 the transparent entry. Output is four bytes per pixel, blue first.
    tsnDecodeDXT1(out, dxt1, 4, 4);
    EXPECT_EQ(out[0], 0xFF);  // pixel 0 index 2: blue 31 expanded
    EXPECT_EQ(out[3], 0xFF);
    EXPECT_EQ(out[4 + 0], 0);  // pixel 1 index 3
    EXPECT_EQ(out[4 + 3], 0);
    uint8_t dxt3[16] = {0x1F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The alpha nibbles come first, low nibble before high, and are widened by 17: 0x1F gives 15 *
    // 17 = 255, then 1 * 17 = 17.
    tsnDecodeDXT3(out, dxt3, 4, 4);
    EXPECT_EQ(out[3], 255);  // nibble 15
    EXPECT_EQ(out[7], 17);   // nibble 1
    EXPECT_EQ(out[11], 0);
}

// A texture with one image and two levels, all within one object. The pointers lead to the
// object's own members, so a copy would still refer to the original; use each instance where it
// was built.
struct TextureSetup {
    texture Texture{};
    texture_image Image{};
    texture_mip_level Levels[2]{};
    std::vector<uint8_t> Bytes;
    TextureSetup(int32_t encoding, int32_t sub, int32_t w, int32_t h, std::vector<uint8_t> bytes) : Bytes(std::move(bytes))
    {
        Texture.Width = w;
        Texture.Height = h;
        Texture.Encoding = encoding;
        Texture.SubFormat = sub;
        Texture.Layout = tsnPixelRGBA8;
        Texture.ImageCount = 1;
        Texture.Images = &Image;
        Image.MIPLevelCount = 2;
        Image.MIPLevels = Levels;
        // Both levels share the same bytes and the stride of the full width, so level 1 is read
        // from the start of the same data.
        for (auto& l : Levels) {
            l.Stride = 4 * w;
            l.PixelByteCount = int32_t(Bytes.size());
            l.PixelBytes = Bytes.data();
        }
    }
};

TEST(TsnTexture, CopyRefusals)
{
    LogRecorder log;
    uint8_t out[4 * 16];
    TextureSetup user(0, 0, 4, 4, std::vector<uint8_t>(64));
    // Encoding 0 is refused without a message, unlike the unknown format further down.
    EXPECT_FALSE(tsnCopyTextureImage(&user.Texture, 0, 0, &tsnPixelBGR8, 4, 4, 12, out));
    EXPECT_TRUE(log.Messages.empty());
    TextureSetup raw(1, 0, 4, 4, std::vector<uint8_t>(64));
    EXPECT_FALSE(tsnCopyTextureImage(&raw.Texture, 1, 0, &tsnPixelBGR8, 4, 4, 12, out));
    EXPECT_FALSE(tsnCopyTextureImage(&raw.Texture, 0, 2, &tsnPixelBGR8, 4, 4, 12, out));
    EXPECT_FALSE(tsnCopyTextureImage(&raw.Texture, 0, 1, &tsnPixelBGR8, 4, 4, 12, out));  // level 1 is 2x2
    EXPECT_TRUE(log.contains("Automatic rescaling not supported"));
    EXPECT_TRUE(tsnCopyTextureImage(&raw.Texture, 0, 1, &tsnPixelBGR8, 2, 2, 6, out));
    // Eight bytes per pixel are more than the converter's 32-bit word can hold.
    pixel_layout wide = {8, {0, 8, 16, 24}, {8, 8, 8, 8}};
    EXPECT_FALSE(tsnCopyTextureImage(&raw.Texture, 0, 0, &wide, 4, 4, 32, out));
    // One byte less than the 4 * 4 * 4 = 64 that the level needs.
    TextureSetup shortRaw(1, 0, 4, 4, std::vector<uint8_t>(63));
    EXPECT_FALSE(tsnCopyTextureImage(&shortRaw.Texture, 0, 0, &tsnPixelBGR8, 4, 4, 12, out));
    log.clear();
    TextureSetup unknown(2, 7, 4, 4, std::vector<uint8_t>(16));
    EXPECT_FALSE(tsnCopyTextureImage(&unknown.Texture, 0, 0, &tsnPixelBGR8, 4, 4, 12, out));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Unrecognized S3 texture format (7)"}));
    // An 8 by 4 level has two blocks of 16 bytes each, and only one is present.
    TextureSetup shortDxt(2, 3, 8, 4, std::vector<uint8_t>(16));
    EXPECT_FALSE(tsnCopyTextureImage(&shortDxt.Texture, 0, 0, &tsnPixelBGR8, 8, 4, 24, out));
    // A level below a whole block decodes nothing: its pixels are 0.
    TextureSetup tiny(2, 0, 2, 2, std::vector<uint8_t>(8, 0xFF));
    // The pattern makes sure that the zeros expected below were written by the call.
    std::memset(out, 0x55, sizeof out);
    EXPECT_TRUE(tsnCopyTextureImage(&tiny.Texture, 0, 0, &tsnPixelBGR8, 2, 2, 6, out));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(out[i], 0) << i;
}

TEST(TsnTexture, LumaChroma)
{
    // Alpha 200 everywhere (a0 = a1 = 200); colour red 127 / green 127 or 255 by index.
    uint8_t block[16] = {200, 200, 0, 0, 0, 0, 0, 0};
    auto c565 = [](int r, int g, int b) { return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); };
    uint16_t c0 = c565(127, 255, 0), c1 = c565(127, 127, 0);
    block[8] = uint8_t(c0);
    block[9] = uint8_t(c0 >> 8);
    block[10] = uint8_t(c1);
    block[11] = uint8_t(c1 >> 8);
    // Two bits per pixel from the low end: 0x04 reads as 0, 1, 0, 0.
    block[12] = 0x04;  // pixel 0 colour 0, pixel 1 colour 1
    TextureSetup t(4, 0, 4, 4, std::vector<uint8_t>(block, block + 16));
    uint8_t out[48];
    ASSERT_TRUE(tsnCopyTextureImage(&t.Texture, 0, 0, &tsnPixelBGR8, 4, 4, 12, out));
    // Expanded 5/6-bit endpoints: red 123, green 255 / 125.
    const int cg0 = 255 - 127, co = 123 - 127, cg1 = 125 - 127;
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    // Alpha carries the brightness. With cg0 = 128 and co = -4, pixel 0 has red 200 - 4 - 128 =
    // 68, green 328 clamped to 255 and blue 200 + 4 - 128 = 76.
    EXPECT_EQ(out[2], clamp(200 + co - cg0));
    EXPECT_EQ(out[1], clamp(200 + cg0));
    EXPECT_EQ(out[0], clamp(200 - co - cg0));
    // Here cg1 = -2, so red is 200 - 4 + 2 = 198 and green 200 - 2 = 198, with nothing to clamp.
    EXPECT_EQ(out[5], clamp(200 + co - cg1));
    EXPECT_EQ(out[4], clamp(200 + cg1));
}

TEST(TsnBSpline, RepeatedKnotsStayFinite)
{
    // Knots with zero-length spans: every ratio over them is 0, never 0/0.
    const float knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const float controls[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int degree = 1; degree <= 3; ++degree) {
        float out = -1;
        // The knot and control pointers aim into the middle of their arrays, because the
        // evaluation also reads entries before them.
        tsnEvaluateBSpline(degree, 1, false, knots + 4, controls + 4, 0.0f, &out);
        EXPECT_TRUE(std::isfinite(out)) << degree;
    }
    // Degree 2 on uniform knots at the segment start weighs (1/2, 1/2, 0).
    const float uniform[4] = {-2, -1, 0, 1};
    const float c[3] = {2, 4, 100};
    float r;
    tsnEvaluateBSpline(2, 1, false, uniform + 2, c + 2, -1.0f, &r);
    // The result is 2 / 2 + 4 / 2 = 3. The third control point is 100, so even a small weight on
    // it would show.
    EXPECT_FLOAT_EQ(r, 3.0f);
}

} // namespace
