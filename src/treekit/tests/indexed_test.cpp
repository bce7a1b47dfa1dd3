// The indexed geometry container: filling, strips and their joining, finalising, wind.
#include "treekit/arb_indexed.h"
#include "treekit/arbora.h"
#include "treekit/arbora_local.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct ScopedFlip {
    explicit ScopedFlip(bool on) { CArboraRT::SetTextureFlip(on); }
    ~ScopedFlip() { CArboraRT::SetTextureFlip(false); }
};

std::vector<int32_t> Indices(const CIndexedGeometry& g, int32_t lod)
{
    const auto& list = g.m_aIndexLists[static_cast<size_t>(lod)];
    return {list.begin(), list.end()};
}

TEST(CIndexedGeometry, StripsResetJoinAndFinalize)
{
    CIndexedGeometry g(0, nullptr);
    const float p[3] = {0, 0, 0};
    g.AddVertex(p);
    g.SetNumLodLevels(3);

    // A reset LOD: one strip of length 0, nothing to draw.
    g.AddStrip(0, nullptr, 0);
    int32_t count = -1;
    const CIndexedGeometry::SStrip* strips = g.GetStrips(0, count);
    ASSERT_NE(strips, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(strips[0].m_nLength, 0);
    EXPECT_EQ(g.CombinedStripLength(0), 0);
    EXPECT_EQ(g.GetStrips(2, count), nullptr);
    EXPECT_EQ(count, 0);

    const int32_t a[] = {0, 1, 2, 3}, b[] = {4, 5, 6}, c[] = {7, 8};
    g.AddStrip(1, a, 4);
    g.AddStrip(1, b, 3);
    g.AddStrip(2, c, 2);
    EXPECT_EQ(g.CombinedStripLength(1), 9);
    EXPECT_EQ(g.CombinedStripLength(2), 2);

    g.Finalize();
    EXPECT_EQ(g.m_aStripCounts[1], 2);
    EXPECT_EQ(g.m_aTriangleCounts[1], 2 + 1);
    EXPECT_EQ(g.m_aTriangleCounts[2], 0);
    EXPECT_EQ(g.m_aStripStarts[1][1], g.m_aIndexLists[1].data() + 4);
    EXPECT_EQ(g.m_aStripStarts[0][0], nullptr); // empty strip over a freed list

    g.CombineStrips();
    EXPECT_EQ(Indices(g, 1), (std::vector<int32_t>{0, 1, 2, 3, 3, 4, 4, 5, 6}));
    EXPECT_EQ(g.m_aTriangleCounts[1], 7);
    EXPECT_EQ(g.GetStrips(1, count)[0].m_nLength, 9);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(g.m_aTriangleCounts[2], 0); // 2 indices: no triangle
    EXPECT_EQ(g.GetStrips(0, count), nullptr); // combined length 0: the LOD is emptied
    g.Finalize();
    EXPECT_EQ(g.m_aStripCounts[1], 1);
    EXPECT_EQ(g.m_aStripLengths[1][0], 9);
    EXPECT_EQ(g.m_aTriangleCounts[1], 7);
    EXPECT_EQ(g.m_aStripCounts[0], 0);

    g.ResetFirstLod();
    EXPECT_EQ(g.GetStrips(0, count), nullptr);
    g.FreeLodArrays();
    EXPECT_TRUE(g.m_aStripLists.empty());
}

TEST(CIndexedGeometry, JoiningWithoutPositionsIsSkipped)
{
    CIndexedGeometry g(0, nullptr);
    g.SetNumLodLevels(1);
    const int32_t a[] = {0, 1, 2}, b[] = {3, 4, 5};
    g.AddStrip(0, a, 3);
    g.AddStrip(0, b, 3);
    g.CombineStrips();
    int32_t count = 0;
    g.GetStrips(0, count);
    EXPECT_EQ(count, 2);
}

TEST(CIndexedGeometry, TexCoordsFlipAndFrondSource)
{
    for (bool flip : {false, true}) {
        ScopedFlip scope(flip);
        const float sign = flip ? -1.0f : 1.0f;
        CIndexedGeometry g(1, nullptr);
        g.SetTexCoord(0, 0.25f, 0.5f, 3);
        g.SetTexCoord(2, 0.75f, 0.125f, -1);
        ASSERT_EQ(g.m_aTexCoords[0].size(), 2u);
        EXPECT_EQ(g.m_aTexCoords[0][1], sign * 0.5f);
        EXPECT_EQ(g.m_aTexCoords[2][1], sign * 0.125f);
        EXPECT_EQ(g.m_aFrondSource[1], 0.5f); // the source keeps v
        EXPECT_EQ(g.m_aFrondMaps[0], 3);

        // Layer 0 is written at the cursor: rewriting vertex 0 does not grow the layer.
        g.m_nVertexCursor = 1;
        g.SetTexCoord(0, 1.0f, 1.0f, 2);
        g.m_nVertexCursor = 0;
        g.SetTexCoord(0, 0.5f, 0.5f, -1);
        EXPECT_EQ(g.m_aTexCoords[0].size(), 4u);
        EXPECT_EQ(g.m_aTexCoords[0][0], 0.5f);
        EXPECT_EQ(g.m_aFrondSource[0], 0.25f); // no map given: the source stays

        // Remapping into a rectangle, only for the vertex's own map.
        const float rect[8] = {0.5f, 1.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f, 0.5f};
        g.RemapFrondTexCoord(2, rect);
        EXPECT_EQ(g.m_aTexCoords[0][0], 0.5f);
        g.RemapFrondTexCoord(3, rect);
        EXPECT_EQ(g.m_aTexCoords[0][0], 0.125f);        // U1 + (U0 - U1) s
        EXPECT_EQ(g.m_aTexCoords[0][1], sign * 0.75f);  // V2 + (V0 - V2) t
        EXPECT_EQ(g.m_aFrondSource[0], 0.25f);

        // Branch mode keeps no frond data.
        CIndexedGeometry branch(0, nullptr);
        branch.SetTexCoord(0, 0.25f, 0.5f, 3);
        EXPECT_TRUE(branch.m_aFrondMaps.empty());
        EXPECT_TRUE(branch.m_aFrondSource.empty());
    }
}

TEST(CIndexedGeometry, ColoursAndWindWeights)
{
    CIndexedGeometry g(0, nullptr);
    g.AddColor(1.0f, 0.5f, 0.0f);
    unsigned char bytes[4];
    std::memcpy(bytes, g.m_aColors.data(), 4);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0x7F);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0xFF);
    // Not clamped: 1.2 spills into the next byte, as the arithmetic gives.
    g.AddColor(1.2f, 0.0f, 0.0f);
    EXPECT_EQ(g.m_aColors[1], 0xFF000000u + 306u);
    g.AddColor(0.0f, 0.2f, 1.0f);
    EXPECT_EQ(g.m_aColors[2], 0xFFFF3300u);

    // The lighting frame: three streams, each vector taken by value (it may lie in the stream).
    const float n[3] = {0, 0, 1}, t[3] = {1, 0, 0}, b[3] = {0, 1, 0};
    g.AddNormal(n);
    g.AddTangent(t);
    g.AddBinormal(b);
    g.AddNormal(&g.m_aNormals[0]);
    g.AddBinormal(&g.m_aBinormals[0]);
    EXPECT_EQ(std::vector<float>(g.m_aNormals.begin(), g.m_aNormals.end()), (std::vector<float>{0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(g.m_aTangents.begin(), g.m_aTangents.end()), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(std::vector<float>(g.m_aBinormals.begin(), g.m_aBinormals.end()), (std::vector<float>{0, 1, 0, 0, 1, 0}));

    CWindEngine wind;
    wind.m_nFirstMatrix = 2;
    wind.m_nNumMatrices = 4;
    CIndexedGeometry w(0, &wind);
    struct Case {
        float weight;
        uint8_t group;
        float stored;
        uint8_t matrix;
    } cases[] = {{1.5f, 7, 0.0f, 5}, {-0.5f, 0, 1.0f, 2}, {0.25f, 4, 0.75f, 2}};
    for (const Case& c : cases) {
        w.AddWindWeight1(c.weight, c.group);
        w.AddWindWeight2(c.weight, c.group);
        EXPECT_EQ(w.m_aWindWeights1.back(), c.stored);
        EXPECT_EQ(w.m_aWindMatrices1.back(), c.matrix);
        EXPECT_EQ(w.m_aWindWeights2.back(), c.stored);
        EXPECT_EQ(w.m_aWindMatrices2.back(), c.matrix);
    }
    // A local count of 0 counts as 1; the byte wraps at 256.
    wind.m_nNumMatrices = 0;
    wind.m_nFirstMatrix = 255;
    w.AddWindWeight1(0.0f, 9);
    EXPECT_EQ(w.m_aWindMatrices1.back(), 255);
    wind.m_nNumMatrices = 2;
    w.AddWindWeight2(0.0f, 1);
    EXPECT_EQ(w.m_aWindMatrices2.back(), 0);
}

TEST(CIndexedGeometry, TransformBoundsAndCpuWind)
{
    CWindEngine wind;
    wind.m_nNumMatrices = 2;
    CIndexedGeometry g(0, &wind);
    g.m_bKeepWind = true;
    g.m_nWindMethod = 1;
    const float points[3][3] = {{1, 0, 0}, {0, 2, 0}, {5, 5, 5}};
    for (const float* p : points) {
        g.AddVertex(p);
        g.AddWindWeight1(0.0f, 0); // full weight on matrix 0
        g.AddWindWeight2(1.0f, 1); // none on matrix 1
    }
    EXPECT_EQ(g.VertexCount(), 3);
    EXPECT_EQ(g.m_aRestPositions.size(), 9u);
    EXPECT_EQ(g.m_aLodFade[2], 1.0f);
    g.SetNumLodLevels(1);
    const int32_t strip[] = {0, 1, 0};
    g.AddStrip(0, strip, 3);
    g.Finalize();

    const float move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    g.Transform(move);
    EXPECT_EQ(g.m_aPositions[0], 11.0f);
    EXPECT_EQ(g.m_aRestPositions[3], 10.0f);
    arbRegion box;
    g.ExpandExtents(box);
    EXPECT_EQ(box.m_cMin[0], 10.0f);
    EXPECT_EQ(box.m_cMax[0], 11.0f);
    EXPECT_EQ(box.m_cMax[1], 2.0f); // vertex 2 is in no strip of LOD 0

    // CPU wind: matrix 0 lifts by 3 in z; only the LOD's vertices move, each once.
    arbTransform matrices[2];
    matrices[0].m_afData[3][2] = 3.0f;
    matrices[1].m_afData[3][2] = 100.0f;
    SArbKit& kit = arbKit();
    kit.m_cWindMatrices.SetNumMatrices(2);
    kit.m_cWindMatrices.SetMatrix(0, &matrices[0].m_afData[0][0]);
    kit.m_cWindMatrices.SetMatrix(1, &matrices[1].m_afData[0][0]);
    EXPECT_FALSE(g.ComputeWindEffects(0)); // wind is current
    g.m_bWindCurrent = false;
    EXPECT_TRUE(g.ComputeWindEffects(0));
    EXPECT_EQ(g.m_aPositions[2], 3.0f);
    EXPECT_EQ(g.m_aPositions[0], 11.0f);
    EXPECT_EQ(g.m_aPositions[8], 5.0f);
    matrices[0].m_afData[3][2] = 50.0f;
    kit.m_cWindMatrices.SetMatrix(0, &matrices[0].m_afData[0][0]);
    EXPECT_FALSE(g.ComputeWindEffects(0));
    EXPECT_EQ(g.m_aPositions[2], 3.0f);
    // A matrix index the table does not hold (the table shrank) leaves the vertex at rest.
    g.m_aWindMatrices1[0] = 2;
    g.m_aWindMatrices1[1] = 1;
    g.m_bWindCurrent = false;
    EXPECT_TRUE(g.ComputeWindEffects(0));
    EXPECT_EQ(g.m_aPositions[2], 0.0f);
    EXPECT_EQ(g.m_aPositions[5], 100.0f);

    // Without CPU wind no rest positions are kept.
    CIndexedGeometry gpu(0, &wind);
    gpu.m_bKeepWind = true;
    gpu.m_nWindMethod = 0;
    gpu.AddVertex(points[0]);
    EXPECT_TRUE(gpu.m_aRestPositions.empty());
}

TEST(CIndexedGeometry, PreallocationReserves)
{
    CArboraRT::SetPreallocation(1);
    {
        CIndexedGeometry g(1, nullptr);
        EXPECT_GE(g.m_aPositions.capacity(), 15000u);
        EXPECT_GE(g.m_aTexCoords[7].capacity(), 10000u);
        EXPECT_GE(g.m_aColors.capacity(), 5000u);
        g.SetNumLodLevels(2);
        EXPECT_GE(g.m_aIndexLists[1].capacity(), 2000u);
        EXPECT_GE(g.m_aStripLists[1].capacity() * 2, 500u);
    }
    CArboraRT::SetPreallocation(0);
    CIndexedGeometry g(1, nullptr);
    EXPECT_EQ(g.m_aPositions.capacity(), 0u);
}

} // namespace
