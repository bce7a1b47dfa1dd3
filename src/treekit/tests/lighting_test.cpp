// Lighting: the lighting engine's defaults, leaf static lighting, static vertex lighting, the
// lighting section, and static lighting inside Compute.

#include "tree_fixture.h"

#include "treekit/arb_billboard_leaf.h"
#include "treekit/arb_engine.h"
#include "treekit/arb_error.h"
#include "treekit/arb_file.h"
#include "treekit/arb_indexed.h"
#include "treekit/arb_lighting.h"
#include "treekit/arbora.h"
#include "treekit/arbora_local.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One light: position or direction, diffuse, ambient, positional flag, attenuation.
void SetLight(uint32_t i, const float p[3], float diffuse, float ambient, float positional = 0.0f,
              const float attenuation[3] = nullptr)
{
    float record[16] = {p[0], p[1], p[2], diffuse, diffuse, diffuse, ambient, ambient, ambient, 0, 0, 0,
                        positional, 1, 0, 0};
    if (attenuation)
        std::copy(attenuation, attenuation + 3, record + 13);
    ASSERT_TRUE(CArboraRT::SetLightAttributes(i, record));
    ASSERT_TRUE(CArboraRT::SetLightState(i, 1));
}

// The kit's lights all off; the defaults come back at the end of the test.
struct DarkKit {
    DarkKit()
    {
        for (uint32_t i = 0; i < SArbLights::kCount; ++i)
            CArboraRT::SetLightState(i, 0);
    }
    ~DarkKit() { arbLights() = SArbLights(); }
};

// One leaf at the origin, full brightness, every corner facing normal with colour base.
ArbVector<ArbVector<CBillboardLeaf>> OneLeaf(const float normal[3], const float base[3])
{
    const float at[3] = {0, 0, 0};
    CBillboardLeaf leaf(at, 255, 0, 0.0f, 0.0f, 0, 0);
    for (int k = 0; k < 4; ++k) {
        leaf.SetCornerColor(base, k);
        std::copy(normal, normal + 3, leaf.m_afCornerNormals[k]);
    }
    ArbVector<ArbVector<CBillboardLeaf>> levels(1);
    levels[0].push_back(leaf);
    return levels;
}

std::vector<float> Corner(const CBillboardLeaf& leaf, int k)
{
    return {arbColorChannel(leaf.m_anCornerColors[k], 0), arbColorChannel(leaf.m_anCornerColors[k], 1),
            arbColorChannel(leaf.m_anCornerColors[k], 2)};
}

void ExpectColor(const std::vector<float>& got, std::vector<float> want, const char* what)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[static_cast<size_t>(c)], want[static_cast<size_t>(c)], 1.5f / 255.0f) << what << " " << c;
}

} // namespace

TEST(CLightingEngine, Defaults)
{
    CLightingEngine e;
    EXPECT_EQ(e.m_nBranchMethod, 0);
    EXPECT_EQ(e.m_nLeafMethod, 0);
    EXPECT_EQ(e.m_nFrondMethod, 0);
    EXPECT_EQ(e.m_fLeafAdjustment, 0.5f);
    EXPECT_EQ(e.m_nStaticStyle, 0);
    const float branch[13] = {0.8f, 0.8f, 0.8f, 0.2f, 0.2f, 0.2f, 0, 0, 0, 0, 0, 0, 0};
    const float leaf[13] = {1, 1, 1, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<float>(e.m_cBranchMaterial.m_af, e.m_cBranchMaterial.m_af + 13),
              std::vector<float>(branch, branch + 13));
    EXPECT_EQ(std::vector<float>(e.m_cLeafMaterial.m_af, e.m_cLeafMaterial.m_af + 13),
              std::vector<float>(leaf, leaf + 13));
    EXPECT_EQ(std::vector<float>(e.m_cFrondMaterial.m_af, e.m_cFrondMaterial.m_af + 13),
              std::vector<float>(leaf, leaf + 13));
    EXPECT_EQ(&e.Material(2), &e.m_cFrondMaterial);
    EXPECT_EQ(&e.Material(1), &e.m_cLeafMaterial);
    EXPECT_EQ(&e.Material(7), &e.m_cBranchMaterial);
}

TEST(CLightingEngine, LeafStaticLighting)
{
    DarkKit dark;
    const float up[3] = {0, 0, 1}, down[3] = {0, 0, -1}, base[3] = {1.0f, 0.5f, 0.0f};
    const float center[3] = {0, 0, -5};
    SetLight(0, up, 1.0f, 0.0f);
    CLightingEngine e;
    e.m_cLeafMaterial.m_af[3] = e.m_cLeafMaterial.m_af[4] = e.m_cLeafMaterial.m_af[5] = 0.5f;

    // Style 0, or the dynamic method: colours untouched.
    for (auto [method, style] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{0, 3}}) {
        e.m_nLeafMethod = method;
        e.m_nStaticStyle = style;
        auto levels = OneLeaf(down, base);
        const uint32_t before = levels[0][0].m_anCornerColors[2];
        e.ComputeLeafStaticLighting(center, levels);
        EXPECT_EQ(levels[0][0].m_anCornerColors[2], before) << method << style;
    }

    // Along the normal, adjustment 0.5, white diffuse, black ambient, no emissive: the base colour.
    e.m_nLeafMethod = 1;
    e.m_nStaticStyle = 1;
    auto lit = OneLeaf(up, base);
    e.ComputeLeafStaticLighting(center, lit);
    ExpectColor(Corner(lit[0][0], 0), {1.0f, 0.5f, 0.0f}, "along");

    // Facing away: adjustment x diffuse x base, plus ambient x material ambient, plus emissive.
    SetLight(0, up, 1.0f, 0.2f);
    e.m_cLeafMaterial.m_af[9] = e.m_cLeafMaterial.m_af[10] = e.m_cLeafMaterial.m_af[11] = 0.05f;
    auto away = OneLeaf(down, base);
    e.ComputeLeafStaticLighting(center, away);
    ExpectColor(Corner(away[0][0], 3), {0.5f + 0.1f + 0.05f, 0.25f + 0.1f + 0.05f, 0.1f + 0.05f}, "away");

    // A second light adds the emissive again.
    SetLight(1, down, 0.0f, 0.0f);
    auto two = OneLeaf(down, base);
    e.ComputeLeafStaticLighting(center, two);
    ExpectColor(Corner(two[0][0], 1), {0.5f + 0.1f + 0.1f, 0.25f + 0.1f + 0.1f, 0.1f + 0.1f}, "two lights");
    CArboraRT::SetLightState(1, 0);

    // A positional light with no attenuation terms counts as unattenuated.
    const float above[3] = {0, 0, 10}, none[3] = {0, 0, 0};
    SetLight(0, above, 1.0f, 0.0f, 1.0f, none);
    e.m_cLeafMaterial.m_af[9] = e.m_cLeafMaterial.m_af[10] = e.m_cLeafMaterial.m_af[11] = 0.0f;
    auto positional = OneLeaf(up, base);
    e.ComputeLeafStaticLighting(center, positional);
    ExpectColor(Corner(positional[0][0], 0), {1.0f, 0.5f, 0.0f}, "positional");
    // Quadratic attenuation at distance about 10 (the approximate root): a quarter at most.
    const float quadratic[3] = {0, 0, 0.01f};
    SetLight(0, above, 1.0f, 0.0f, 1.0f, quadratic);
    auto far = OneLeaf(up, base);
    e.ComputeLeafStaticLighting(center, far);
    const float d = arbApproxSqrt(100.0f);
    ExpectColor(Corner(far[0][0], 0), {1.0f / (0.01f * d * d), 0.5f / (0.01f * d * d), 0.0f}, "attenuated");

    // Style 2 shades by direction from the centre: a leaf beyond the centre, away from the light,
    // keeps the adjustment's share.
    SetLight(0, up, 1.0f, 0.0f);
    e.m_nStaticStyle = 2;
    auto shaded = OneLeaf(up, base);
    const float light_side[3] = {0, 0, 5};
    e.ComputeLeafStaticLighting(light_side, shaded);
    // u = normalise(P - C) = (0, 0, -1), w = normalise(B - C) = (0, 0, -1) => m = 1: unchanged.
    ExpectColor(Corner(shaded[0][0], 0), {1.0f, 0.5f, 0.0f}, "shaded facing");
    e.ComputeLeafStaticLighting(center, shaded);
    // u = (0, 0, 1), w = normalise((0, 0, 1) - C) = (0, 0, 1) => unchanged again.
    ExpectColor(Corner(shaded[0][0], 0), {1.0f, 0.5f, 0.0f}, "shaded toward");
    const float sideways[3] = {10, 0, 0};
    SetLight(0, sideways, 1.0f, 0.0f);
    const float beyond[3] = {0, 0, 0};
    auto opposite = OneLeaf(up, base);
    opposite[0][0].m_afPosition[0] = -10.0f;
    e.ComputeLeafStaticLighting(beyond, opposite);
    // u = (-1, 0, 0), w = (1, 0, 0): m = 0 x 0.5 + 0.5.
    ExpectColor(Corner(opposite[0][0], 0), {0.5f, 0.25f, 0.0f}, "shaded away");
}

TEST(CLightingEngine, StaticVertexLighting)
{
    DarkKit dark;
    CLightingEngine e;
    const float n[3] = {0, 0, 1}, p[3] = {0, 0, 0};
    float color[4] = {9, 9, 9, 9};
    ComputeStaticLighting(e, n, p, color, 0);
    EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{0, 0, 0, 1}));

    // Branch material: diffuse 0.8, ambient 0.2. A light along the normal.
    const float up[3] = {0, 0, 1}, side[3] = {1, 0, 0};
    SetLight(0, up, 1.0f, 0.5f);
    ComputeStaticLighting(e, n, p, color, 0);
    EXPECT_NEAR(color[0], 0.8f + 0.1f, 1e-6f);
    EXPECT_EQ(color[3], 1.0f);
    // At right angles: ambient only.
    SetLight(0, side, 1.0f, 0.5f);
    ComputeStaticLighting(e, n, p, color, 0);
    EXPECT_NEAR(color[1], 0.1f, 1e-6f);
    // Emissive once per enabled light, outside the attenuation; the frond material is kind 2.
    e.m_cFrondMaterial.m_af[0] = e.m_cFrondMaterial.m_af[3] = 0.0f;
    e.m_cFrondMaterial.m_af[9] = 0.125f;
    SetLight(1, side, 1.0f, 0.5f, 1.0f);
    ComputeStaticLighting(e, n, p, color, 2);
    EXPECT_NEAR(color[0], 0.25f, 1e-6f);
    // Zero attenuation terms: unattenuated, as a directional light in the same direction.
    CArboraRT::SetLightState(1, 0);
    const float far[3] = {0, 0, 40}, none[3] = {0, 0, 0};
    SetLight(0, far, 1.0f, 0.5f, 1.0f, none);
    ComputeStaticLighting(e, n, p, color, 1);
    EXPECT_NEAR(color[0], 1.0f, 1e-6f); // leaf material: diffuse 1 + ambient 0.25, held to 1
    EXPECT_NEAR(color[2], 1.0f, 1e-6f);
    // Linear attenuation 1 at the approximate distance 40 counts.
    const float linear[3] = {0, 1, 0};
    SetLight(0, far, 1.0f, 0.0f, 1.0f, linear);
    ComputeStaticLighting(e, n, p, color, 0);
    EXPECT_NEAR(color[0], 0.8f / arbApproxSqrt(1600.0f), 1e-6f);
    const float directional[16] = {0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5};
    EXPECT_EQ(arbLightAttenuation(directional, 3.0f), 1.0f);
}

TEST(LightingSection, SavesAndReadsBack)
{
    CLightingEngine e;
    e.m_nBranchMethod = 1;
    e.m_nLeafMethod = 7;
    e.m_nFrondMethod = -2;
    e.m_fLeafAdjustment = 0.125f;
    e.m_nStaticStyle = 3;
    for (int i = 0; i < 13; ++i) {
        e.m_cBranchMaterial.m_af[i] = 0.5f + static_cast<float>(i);
        e.m_cLeafMaterial.m_af[i] = -static_cast<float>(i);
        e.m_cFrondMaterial.m_af[i] = static_cast<float>(i) / 4.0f;
    }
    CTreeFileAccess writer;
    SaveLightingInfo(e, writer);
    int32_t length = 0;
    unsigned char* bytes = writer.DetachBuffer(length);
    EXPECT_EQ(length, 4 * (2 + 8 + 3 * 13 + 5));
    CTreeFileAccess reader(bytes, length);
    arbFreeArray(bytes);
    EXPECT_EQ(reader.ReadInt(), 8000);
    CLightingEngine back;
    ParseLightingInfo(back, reader);
    EXPECT_FALSE(reader.MoreData());
    EXPECT_EQ(back.m_nBranchMethod, 1);
    EXPECT_EQ(back.m_nLeafMethod, 7);
    EXPECT_EQ(back.m_nFrondMethod, -2);
    EXPECT_EQ(back.m_fLeafAdjustment, 0.125f);
    EXPECT_EQ(back.m_nStaticStyle, 3);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(back.m_cBranchMaterial.m_af[i], e.m_cBranchMaterial.m_af[i]);
        EXPECT_EQ(back.m_cLeafMaterial.m_af[i], e.m_cLeafMaterial.m_af[i]);
        EXPECT_EQ(back.m_cFrondMaterial.m_af[i], e.m_cFrondMaterial.m_af[i]);
    }
}

TEST(LightingSection, MalformedSectionsKeepWhatWasRead)
{
    struct Row {
        const char* file;
        const char* message;
    };
    const Row rows[] = {{"lighting_empty.atf", "malformed lighting information"},
                        {"lighting_bad_token.atf", "malformed lighting information"},
                        {"lighting_cut.atf", "malformed Arbora ATF file"}};
    for (const Row& row : rows) {
        CArboraRT tree;
        EXPECT_FALSE(atfLoad(tree, atfFixture(row.file))) << row.file;
        // The section alone raises the message (the tree reports the kit's own error types as unknown).
        const std::vector<unsigned char> bytes = atfFixture(row.file);
        const std::vector<unsigned char> main = atfFixture("main_only.atf");
        ASSERT_GT(bytes.size(), main.size() + 4);
        CTreeFileAccess file(bytes.data() + main.size() + 4, static_cast<int32_t>(bytes.size() - main.size() - 4));
        CLightingEngine e;
        try {
            ParseLightingInfo(e, file);
            ADD_FAILURE() << row.file << " parsed";
        } catch (const ArbFileError& error) {
            EXPECT_NE(error.find(row.message), std::string::npos) << row.file << ": " << error;
        }
    }
    // The method read before the bad token stays.
    CArboraRT tree;
    atfLoad(tree, atfFixture("lighting_bad_token.atf"));
    EXPECT_EQ(tree.GetLightingEngine()->m_nBranchMethod, 1);

    // Loading sets the three lighting methods on the geometry as well.
    CArboraRT sink;
    ASSERT_TRUE(atfLoad(sink, atfFixture("kitchen_sink.atf")));
    EXPECT_EQ(sink.GetBranchLightingMethod(), 1);
    EXPECT_EQ(sink.GetStaticLightingStyle(), 3);
    EXPECT_TRUE(sink.GetBranchGeometry()->m_bStaticLighting);
    EXPECT_TRUE(sink.GetLeafGeometry()->m_bStaticLighting);
    EXPECT_FALSE(sink.GetFrondGeometry()->m_bStaticLighting);
    EXPECT_EQ(sink.GetLeafMaterial()[0], 0.25f); // the later of two leaf materials wins
}

TEST(LightingInCompute, StaticBranchColoursAndLeafLighting)
{
    DarkKit dark;
    const float up[3] = {0, 0, 1};
    SetLight(0, up, 1.0f, 0.2f);

    // Branches: a colour per vertex in place of the normal.
    CArboraRT plain, lit;
    ASSERT_TRUE(atfLoad(plain, atfFixture("broadleaf.atf")));
    ASSERT_TRUE(atfLoad(lit, atfFixture("broadleaf.atf")));
    ASSERT_TRUE(lit.SetBranchLightingMethod(1));
    ASSERT_TRUE(lit.SetLeafLightingMethod(1));
    ASSERT_TRUE(lit.SetStaticLightingStyle(1));
    ASSERT_TRUE(plain.Compute(nullptr, 1, false));
    ASSERT_TRUE(lit.Compute(nullptr, 1, false)) << CArboraRT::GetCurrentError();
    const CIndexedGeometry& pg = *plain.GetBranchGeometry();
    const CIndexedGeometry& lg = *lit.GetBranchGeometry();
    ASSERT_EQ(lg.VertexCount(), pg.VertexCount());
    EXPECT_TRUE(lg.m_aNormals.empty());
    ASSERT_EQ(lg.m_aColors.size(), static_cast<size_t>(lg.VertexCount()));
    EXPECT_EQ(pg.m_aNormals.size(), 3u * static_cast<size_t>(pg.VertexCount()));
    // Each colour is the static lighting of the vertex with the normal the plain tree got.
    const CLightingEngine& engine = *lit.GetLightingEngine();
    int brighter = 0;
    for (int32_t v = 0; v < lg.VertexCount(); v += 37) {
        float color[4];
        ComputeStaticLighting(engine, &pg.m_aNormals[3 * static_cast<size_t>(v)],
                              &pg.m_aPositions[3 * static_cast<size_t>(v)], color, 0);
        const uint32_t packed = lg.m_aColors[static_cast<size_t>(v)];
        EXPECT_EQ(packed & 0xFFu, static_cast<uint32_t>(color[0] * 255.0f)) << v;
        EXPECT_EQ(packed >> 24, 255u);
        brighter += color[0] > 0.5f;
    }
    EXPECT_GT(brighter, 0);

    // Leaves: lit once inside Compute; the plain tree's keep their placed colours.
    const CTreeEngine& pe = *plain.GetTreeEngine();
    const CTreeEngine& le = *lit.GetTreeEngine();
    ASSERT_FALSE(le.m_aLeafLods.empty());
    ASSERT_EQ(le.m_aLeafLods[0].size(), pe.m_aLeafLods[0].size());
    ASSERT_FALSE(le.m_aLeafLods[0].empty());
    int changed = 0;
    for (size_t i = 0; i < le.m_aLeafLods[0].size(); ++i)
        changed += le.m_aLeafLods[0][i].m_anCornerColors[0] != pe.m_aLeafLods[0][i].m_anCornerColors[0];
    EXPECT_GT(changed, 0);
}

TEST(LightingInCompute, BranchesUseTheLightingOfTheTreeBeingComputed)
{
    // The kit's current lighting engine is the last one constructed; Compute takes its own.
    CArboraRT first;
    ASSERT_TRUE(atfLoad(first, atfFixture("trunk.atf")));
    ASSERT_TRUE(first.SetBranchLightingMethod(1));
    CArboraRT second;
    ASSERT_TRUE(first.Compute(nullptr, 1, false));
    EXPECT_TRUE(first.GetBranchGeometry()->m_aNormals.empty());
    EXPECT_EQ(first.GetBranchGeometry()->m_aColors.size(),
              static_cast<size_t>(first.GetBranchGeometry()->VertexCount()));
}

TEST(LightingInCompute, ACallAfterComputeShadesFromTheBoundsCentre)
{
    DarkKit dark;
    const float light[3] = {30, 10, 40};
    SetLight(0, light, 1.0f, 0.0f);
    CArboraRT tree;
    ASSERT_TRUE(atfLoad(tree, atfFixture("broadleaf.atf")));
    ASSERT_TRUE(tree.SetLeafLightingMethod(1));
    ASSERT_TRUE(tree.SetStaticLightingStyle(2));
    const float move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, -50, 20, 1};
    ASSERT_TRUE(tree.Compute(move, 1, false));
    ArbVector<ArbVector<CBillboardLeaf>> want = tree.GetTreeEngine()->m_aLeafLods;
    const float* b = tree.GetBounds();
    const float center[3] = {0.5f * (b[0] + b[3]), 0.5f * (b[1] + b[4]), 0.5f * (b[2] + b[5])};
    tree.GetLightingEngine()->ComputeLeafStaticLighting(center, want);
    tree.ComputeLeafStaticLighting();
    const auto& got = tree.GetTreeEngine()->m_aLeafLods;
    ASSERT_EQ(got.size(), want.size());
    ASSERT_FALSE(got[0].empty());
    for (size_t level = 0; level < got.size(); ++level)
        for (size_t i = 0; i < got[level].size(); ++i)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(got[level][i].m_anCornerColors[k], want[level][i].m_anCornerColors[k]) << level << " " << i;
}
