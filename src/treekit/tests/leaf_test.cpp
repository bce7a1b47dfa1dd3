// Billboard leaves: corner colours, shading by direction and the 7004 section; leaf LOD reduction.
#include "treekit/arb_billboard_leaf.h"
#include "treekit/arb_file.h"
#include "treekit/arb_leaf.h"
#include "treekit/arb_leaf_lod.h"
#include "treekit/arb_math.h"
#include "treekit/arb_random.h"

#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = AtfBytes;

const float kOrigin[3] = {0, 0, 0};

TEST(CBillboardLeaf, ConstructionAndCornerColours)
{
    const float at[3] = {1, 2, 3};
    const CBillboardLeaf leaf(at, 200, 4, 1.5f, -0.5f, 7, 9);
    EXPECT_EQ(leaf.m_fWindWeight1, 1.0f);
    EXPECT_EQ(leaf.m_fWindWeight2, 0.0f);
    EXPECT_EQ(leaf.m_nWindGroup2, 9);
    // Brightness 200 does not tint the corners here. They start as opaque white, and brightness
    // only enters when SetCornerColor packs a colour.
    EXPECT_EQ(leaf.m_anCornerColors[3], 0xFFFFFFFFu);
    EXPECT_EQ(CBillboardLeaf(at, 0, 0, 0.25f, 1.0f, 0, 0).m_fWindWeight1, 0.25f);

    // Red is packed in the lowest byte and alpha is always 0xFF. Each channel is scaled by
    // brightness / 255 first and clamped afterwards, which is why 2.0 at brightness 51 still gives
    // 102 (0x66) and is not cut to 1.0 beforehand. Fractions are dropped: 0.5 gives 127.5, stored
    // as 0x7F.
    struct Case {
        uint8_t brightness;
        float color[3];
        uint32_t packed;
    } cases[] = {
        {255, {1.2f, 0.5f, -0.1f}, 0xFF007FFFu},
        {255, {0.0f, 0.0f, 1.0f}, 0xFFFF0000u},
        {0, {1.0f, 1.0f, 1.0f}, 0xFF000000u},
        {51, {1.0f, 2.0f, 5.0f}, 0xFFFF6633u}, // k = 0.2: 51, 102, held to 255
    };
    for (const Case& c : cases) {
        CBillboardLeaf l(kOrigin, c.brightness, 0, 0, 0, 0, 0);
        l.SetCornerColor(c.color, 2);
        EXPECT_EQ(l.m_anCornerColors[2], c.packed) << int(c.brightness);
        // Only the corner named by the index is written; its neighbours keep the initial white.
        EXPECT_EQ(l.m_anCornerColors[0], 0xFFFFFFFFu);
    }
}

// c is the cosine between the light and the direction from the centre to the leaf. The light has
// length 10 and the leaf lies 5 from the centre, so the expected values depend on direction, not
// on length.
TEST(CBillboardLeaf, ShadeByDirection)
{
    const float at[3] = {0, 0, 5}, toward[3] = {0, 0, 10}, away[3] = {0, 0, -10}, side[3] = {10, 0, 0};
    struct Case {
        const float* light;
        float floor;
        uint32_t corner; // from 0xFF814121 at brightness 255
    } cases[] = {
        {toward, 0.25f, 0xFF814121u}, // c = 1: unchanged
        {away, 0.5f, 0xFF402010u},    // c = -1: the floor
        {away, 0.0f, 0xFF000000u},
        {side, 0.0f, 0xFF402010u},    // c = 0: half
    };
    for (const Case& c : cases) {
        CBillboardLeaf leaf(at, 255, 0, 0, 0, 0, 0);
        // The channels are odd so that halving shows the truncation: 129, 65 and 33 become 64, 32
        // and 16, or 0x40, 0x20 and 0x10. Alpha must stay 0xFF in every case.
        for (uint32_t& corner : leaf.m_anCornerColors)
            corner = 0xFF814121u;
        leaf.ShadeByDirection(kOrigin, c.light, c.floor);
        for (uint32_t corner : leaf.m_anCornerColors)
            EXPECT_EQ(corner, c.corner) << c.floor;
    }
}

TEST(CBillboardLeaf, SectionReadAndWritten)
{
    // The input starts after the 7004 token, since Parse expects the caller to have consumed it.
    // The position (7015) comes first here but late in the saved form, so the reader must not
    // depend on token order. The -1 after the colour fills four bytes that are skipped.
    Bytes in;
    in.i(7015).f(1).f(2).f(3).i(7006).i(0x11223344).i(-1).i(7007).b(2).i(7008).b(180).i(7010).f(0).f(0).f(1)
        .i(7011).b(5).i(7012).b(255).i(7013).i(6).i(7016).f(9).i(7005);
    CTreeFileAccess reader(in.d.data(), static_cast<int32_t>(in.d.size()));
    CBillboardLeaf leaf;
    // A marker in a corner the section does not carry. It must be missing from the saved bytes,
    // and the leaf read back must show the default white there.
    leaf.m_anCornerColors[3] = 0x12345678u;
    leaf.Parse(reader);
    EXPECT_FALSE(reader.MoreData());
    EXPECT_EQ(leaf.m_afPosition[2], 3.0f);
    EXPECT_EQ(leaf.m_anCornerColors[0], 0x11223344u);
    EXPECT_EQ(leaf.m_nRockingGroup, 2);
    EXPECT_EQ(leaf.m_nBrightness, 180);
    EXPECT_EQ(leaf.m_afCornerNormals[0][2], 1.0f);
    EXPECT_EQ(leaf.m_nTextureSlot, 5);
    EXPECT_EQ(leaf.m_fWindWeight1, 1.0f);
    EXPECT_EQ(leaf.m_nWindGroup1, 6);

    // Written in the section's order; corners 1 to 3 and the second weight are not kept.
    CTreeFileAccess writer;
    leaf.Save(writer);
    int32_t length = 0;
    unsigned char* out = writer.DetachBuffer(length);
    Bytes expected;
    expected.i(7004).i(7006).i(0x11223344).i(0).i(7007).b(2).i(7008).b(180).i(7010).f(0).f(0).f(1).i(7011).b(5)
        .i(7012).b(255).i(7013).i(6).i(7015).f(1).f(2).f(3).i(7016).f(0).i(7005);
    EXPECT_EQ(std::vector<unsigned char>(out, out + length), expected.d);
    // Save writes the opening 7004 itself, so four bytes are stepped over before the result is
    // given back to Parse.
    CTreeFileAccess back(out + 4, length - 4);
    arbFreeArray(out);
    CBillboardLeaf again;
    again.Parse(back);
    EXPECT_EQ(again.m_anCornerColors[0], 0x11223344u);
    EXPECT_EQ(again.m_anCornerColors[3], 0xFFFFFFFFu);

    // Weight bytes: 1.5 clamps to 255, 0.5 to 127.
    for (float w : {1.5f, 0.5f}) {
        // The constructor has already held 1.5 to 1.0, which gives 255; 0.5 * 255 = 127.5 loses
        // its fraction.
        const CBillboardLeaf l(kOrigin, 0, 0, w, 0, 0, 0);
        CTreeFileAccess f;
        l.Save(f);
        unsigned char* bytes = f.DetachBuffer(length);
        // Offset 51 of the weight byte: the 7004 token (4), the colour with its padding (12),
        // rocking group (5), brightness (5), normal (16), texture slot (5) and the 7012 token (4).
        // Any change to the order or size of the saved fields moves it.
        const size_t at = 4 + 12 + 5 + 5 + 16 + 5 + 4;
        EXPECT_EQ(bytes[at], w > 1.0f ? 255 : 127) << w;
        arbFreeArray(bytes);
    }
}

TEST(CBillboardLeaf, MalformedSections)
{
    const std::vector<Bytes> cases = {
        Bytes().i(7009).i(7005),          // unknown token
        Bytes().i(7006).i(1),             // colour without its 4 skipped bytes
        Bytes().i(7015).f(1).f(2),        // short vector
        Bytes().i(7007).b(1),             // no end
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        CTreeFileAccess reader(cases[k].d.data(), static_cast<int32_t>(cases[k].d.size()));
        CBillboardLeaf leaf;
        try {
            leaf.Parse(reader);
            // Reached only if Parse returns normally, which would mean the bad section was
            // accepted.
            ADD_FAILURE() << k;
        } catch (const std::string& error) {
            // Position 0 means the message must begin with the text. An unknown token is reported
            // by the leaf section, whereas running out of data gives the general file error.
            EXPECT_EQ(error.find(k == 0 ? "malformed billboard leaf" : "malformed Arbora ATF file"), 0u) << error;
        }
    }
}

} // namespace

namespace {

// Everything but the position is neutral (full brightness, white corners, no wind), so pairing
// results depend on distance alone.
CBillboardLeaf LeafAt(float x, float y, float z)
{
    const float at[3] = {x, y, z};
    return CBillboardLeaf(at, 255, 0, 0, 0, 0, 0);
}

TEST(CLeafLodReducer, PairingAndMerging)
{
    SArbLeafInfo info;
    info.m_aMaps.resize(1);
    info.m_aMaps[0].m_afSize[1] = 8.0f;
    info.m_aMaps[0].m_afOrigin[1] = 1.0f;

    // One leaf: no pair, an empty level.
    {
        CLeafLodReducer reducer(info);
        ArbVector<CBillboardLeaf> next;
        reducer.BuildLevel(ArbVector<CBillboardLeaf>(1, LeafAt(0, 0, 0)), next);
        EXPECT_TRUE(next.empty());
    }

    // Two near leaves merge at their midpoint plus the origin correction, colours averaged.
    ArbVector<CBillboardLeaf> two{LeafAt(0, 0, 0), LeafAt(2, 4, 6)};
    two[0].m_anCornerColors[1] = 0xFF000000u;
    two[1].m_anCornerColors[1] = 0xFF0000FFu;
    // The distance comes from the approximate root, because an exact root of 56 could fall on the
    // other side of the limit in the equality case below.
    const float distance = arbApproxSqrt(4.0f + 16.0f + 36.0f);
    {
        CLeafLodReducer reducer(info);
        reducer.m_fMaxDistance = distance * 1.01f;
        reducer.m_fSizeScale = 0.5f;
        ArbVector<CBillboardLeaf> next;
        reducer.BuildLevel(two, next);
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].m_afPosition[0], 1.0f);
        EXPECT_EQ(next[0].m_afPosition[1], 2.0f);
        // The correction is 0.5 * 8 * 0.5 * 0.5 = 1, so the merged leaf sits at z = 4. It applies
        // to z only; x and y are the plain midpoint.
        EXPECT_EQ(next[0].m_afPosition[2], 3.0f + 0.5f * 8.0f * 0.5f * 0.5f);
        // Red averages 0 and 255 to 127 (0x7F), with the fraction dropped.
        EXPECT_EQ(next[0].m_anCornerColors[1], 0xFF00007Fu);
        EXPECT_EQ(next[0].m_anCornerColors[0], 0xFFFFFFFFu);
    }
    // At exactly the maximum distance they do not pair.
    {
        CLeafLodReducer reducer(info);
        reducer.m_fMaxDistance = distance;
        reducer.PairLeaves(two);
        EXPECT_TRUE(reducer.m_aPairs.empty());
    }
    // A threshold of 1 empties the level, one draw per pair all the same.
    {
        CLeafLodReducer reducer(info);
        reducer.m_fMaxDistance = 100.0f;
        reducer.m_fDropThreshold = 1.0f;
        ArbVector<CBillboardLeaf> next;
        Random::SetInteger(3);
        reducer.BuildLevel(two, next);
        EXPECT_TRUE(next.empty());
        arbRandom random;
        const float after = random.GetUniform(0, 1);
        // Reseeding and discarding one draw must lead to the same next value as after BuildLevel.
        // This shows that the one pair used exactly one number from the shared generator, even
        // though it was dropped.
        Random::SetInteger(3);
        random.GetUniform(0, 1);
        EXPECT_EQ(random.GetUniform(0, 1), after);
    }
}

TEST(CLeafLodReducer, EachPairDrawsAndOnlyKeptPairsMerge)
{
    SArbLeafInfo info;
    // Three far-apart pairs; with a threshold of 0.5 the draws decide each pair on its own.
    const ArbVector<CBillboardLeaf> leaves{LeafAt(0, 0, 0),   LeafAt(1, 0, 0),   LeafAt(100, 0, 0),
                                           LeafAt(101, 0, 0), LeafAt(200, 0, 0), LeafAt(201, 0, 0)};
    for (int32_t seed = 1; seed < 40; ++seed) {
        Random::SetInteger(seed);
        arbRandom random;
        std::vector<float> kept;
        // Predicts the outcome from the midpoints of the three pairs. It must draw in pair order
        // and use the same strict comparison as the reducer, or the sequences drift apart.
        for (float x : {0.5f, 100.5f, 200.5f})
            if (random.GetUniform(0, 1) > 0.5f)
                kept.push_back(x);
        CLeafLodReducer reducer(info);
        // Partners are 1 apart and neighbouring pairs 99, so a limit of 5 keeps the second leaf of
        // a pair from finding a further partner.
        reducer.m_fMaxDistance = 5.0f;
        reducer.m_fDropThreshold = 0.5f;
        ArbVector<CBillboardLeaf> next;
        // The prediction used up three draws, so the generator is put back to the same seed before
        // the real run.
        Random::SetInteger(seed);
        reducer.BuildLevel(leaves, next);
        ASSERT_EQ(next.size(), kept.size()) << seed;
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(next[i].m_afPosition[0], kept[i]) << seed;
    }
}

TEST(CLeafLodReducer, SearchStopsAtATakenLeaf)
{
    SArbLeafInfo info;
    // Leaf 0 takes leaf 2 (nearer than leaf 1); leaf 1's scan meets leaf 2 first and stops, so
    // leaf 3, nearest to it, is not reached.
    const ArbVector<CBillboardLeaf> leaves{LeafAt(0, 0, 0), LeafAt(2, 0, 0), LeafAt(0.5f, 0, 0), LeafAt(2.2f, 0, 0)};
    CLeafLodReducer reducer(info);
    reducer.m_fMaxDistance = 3.0f;
    reducer.PairLeaves(leaves);
    ASSERT_EQ(reducer.m_aPairs.size(), 2u);
    // Pairs point into the caller's array instead of holding leaves, so that array must stay in
    // place while they are in use.
    EXPECT_EQ(reducer.m_aPairs[0].m_pFirst, &leaves[0]);
    EXPECT_EQ(reducer.m_aPairs[0].m_pPartner, &leaves[2]);
    // Leaf 2, a partner already, still starts its own search and takes leaf 3.
    EXPECT_EQ(reducer.m_aPairs[1].m_pFirst, &leaves[2]);
    // Leaf 3 is 1.7 from leaf 2, inside the limit of 3. Leaf 1 was only 0.2 from it but had
    // already stopped.
    EXPECT_EQ(reducer.m_aPairs[1].m_pPartner, &leaves[3]);

    // Equal distances: the earliest wins.
    const ArbVector<CBillboardLeaf> equal{LeafAt(0, 0, 0), LeafAt(1, 0, 0), LeafAt(-1, 0, 0)};
    // The same reducer is used again, and the first pair must come from the new array, so
    // PairLeaves discards the earlier pairs.
    reducer.PairLeaves(equal);
    ASSERT_FALSE(reducer.m_aPairs.empty());
    EXPECT_EQ(reducer.m_aPairs[0].m_pPartner, &equal[1]);
}

} // namespace
