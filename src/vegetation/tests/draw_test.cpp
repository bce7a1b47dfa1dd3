// Trees on screen on either GL path (VY7_GL_PATH=core for the core path): the sample types with
// the packaged tree programs, one placed tree culled and drawn by the world passes' entries, the
// back buffer read back where it stands and beside it. Then the batches and the passes' rules.
#include "app/cam.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/pref.h"
#include "core/world.h"
#include "platform/plat_window.h"
#include "render/frustum.h"
#include "render/ogl.h"
#include "render/scn.h"
#include "render/glsl.h"
#include "render/ogl_shader.h"
#include "render/shader_session.h"
#include "render/uniform.h"
#include "render/vertexbuffer.h"
#include "script/scenario.h"
#include "treekit/arbora.h"
#include "vegetation/atf.h"
#include "vegetation/atf_cull.h"
#include "vegetation/atf_draw.h"
#include "vegetation/atf_forest.h"
#include "vegetation/atf_trees.h"
#include "world/trnslot.h"
#include "../../../tests/fakes/gl_window.h"
#include "sample_trees.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

constexpr int kSize = 96;

bool corePath()
{
    const char* v = getenv("VY7_GL_PATH");
    return v && std::strcmp(v, "core") == 0;
}

class TreeDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        legacy_ = !corePath();
        oglSetLegacyProfile(legacy_);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        ASSERT_TRUE(platVideoInit()) << "no display (run under xvfb-run)";
        window_ = platWindowCreate("tree drawing", 0, 0, kSize, kSize, PLAT_WINDOW_HIDDEN, nullptr);
        VY7_ASSERT_GL_WINDOW(window_);
        if (!platGlCreateContext(window_, PlatGlAttributes{})) {
            PlatGlAttributes small;
            small.colourBits = 16;
            small.alphaBits = 0;
            small.depthBits = 16;
            ASSERT_TRUE(platGlCreateContext(window_, small));
        }
        ASSERT_EQ(oglStartDevice(), 1);
        oglResizeClientArea(kSize, kSize);
        dir_ = std::filesystem::temp_directory_path() / ("vy7treedraw_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        ASSERT_TRUE(copySampleTrees(dir_));
        // Near types drawn as models up close; the billboard type's billboards from 10 units.
        std::ofstream(dir_ / "terrain" / "trees" / "trees.xml")
            << "<trees>\n"
               "<tree name=\"trunk.atf\"><near>1000</near><far>1100</far></tree>\n"
               "<tree name=\"broadleaf.atf\"><near>1000</near><far>1100</far></tree>\n"
               "<tree name=\"billboards.atf\"><near>5</near><far>10</far></tree>\n"
               "<tree name=\"fronds_extruded.atf\"><near>1000</near><far>1100</far></tree>\n"
               "</trees>\n";
        std::filesystem::create_directory_symlink(std::filesystem::path(VY7_SOURCE_DIR) / "data" / "sample" / "fx" / "fx",
                                                  dir_ / "fx");
        fsSetMode(0);
        fsSetLooseDataDir(dir_.string());
        ASSERT_TRUE(oglLoadShaders());
        worldSetOrigin(Vec3d{0, 0, 0});
        for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
            saved_[i] = *trnGetSlot(i);
            SupercellSlot* s = trnGetSlot(i);
            s->supercellX = static_cast<int16_t>(i % 5 - 2);
            s->supercellY = static_cast<int16_t>(i / 5 - 2);
            s->flags = TRN_SLOT_FILE_READ;
            s->forest = &cells_[i];
        }
        ASSERT_TRUE(atfLoadForest());
        ASSERT_EQ(atfGetTreeCount(), 4);
        scnSetRenderPass(SCN_PASS_NORMAL);
    }

    void TearDown() override
    {
        atfKillForest();
        for (int i = 0; i < TRN_SLOT_COUNT; ++i)
            *trnGetSlot(i) = saved_[i];
        oglKillShaders();
        if (oglIsDeviceUp())
            oglKill();
        if (window_) {
            platGlDeleteContext(window_);
            platWindowDestroy(window_);
        }
        fsSetLooseDataDir("");
        oglSetLegacyProfile(true);
        std::filesystem::remove_all(dir_);
    }

    // The eye at a render-frame position looking horizontally along +y; the device's view
    // matrix and the culling's camera agree.
    void View(Vec3f eye)
    {
        CamViewPoint v{};
        v.eyeOffset = Vec3f{-eye.x, -eye.y, -eye.z};
        v.xAxis = Vec3f{1, 0, 0};
        v.yAxis = Vec3f{0, 0, -1};
        v.zAxis = Vec3f{0, 1, 0};
        auto dot = [](Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
        v.viewTranslation = Vec3f{dot(v.eyeOffset, v.xAxis), dot(v.eyeOffset, v.yAxis), dot(v.eyeOffset, v.zAxis)};
        camSetViewPoint(v);
        const float m[16] = {v.xAxis.x, v.yAxis.x, v.zAxis.x, 0, v.xAxis.y, v.yAxis.y, v.zAxis.y, 0,
                             v.xAxis.z, v.yAxis.z, v.zAxis.z, 0, v.viewTranslation.x, v.viewTranslation.y,
                             v.viewTranslation.z, 1};
        oglSetViewMatrix(m);
        oglSetPerspective(45.0f, 1.0f, 6000.0f);
        frustumUpdate(1);
    }

    TreeInstance* Plant(double x, double y, double z, int type)
    {
        const double p[3] = {x, y, z};
        return atfAddTreeInstance(nullptr, type, trnGetSlot(TRN_CENTER_SLOT)->forest, p, 1);
    }

    // One frame: cleared to black, the trees culled and drawn by the path's pass entry.
    void Frame()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        atfInitShaders();
        atfUpdateCulling();
        if (legacy_)
            atfDrawTrees();
        else
            atfDrawTreesCore();
        glFinish();
    }

    // Pixels of the rectangle (from the bottom left) that are not the black of the clear.
    int Lit(int x0, int y0, int x1, int y1)
    {
        std::vector<uint8_t> rgba(static_cast<size_t>(kSize * kSize * 4));
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // VY7_TREE_DRAW_DUMP=folder keeps each read-back frame for a look.
        if (const char* dump = getenv("VY7_TREE_DRAW_DUMP")) {
            static int n = 0;
            std::ofstream out(std::string(dump) + "/frame" + std::to_string(n++) + ".ppm", std::ios::binary);
            out << "P6 " << kSize << " " << kSize << " 255\n";
            for (int y = kSize - 1; y >= 0; --y)
                for (int x = 0; x < kSize; ++x)
                    out.write(reinterpret_cast<const char*>(&rgba[static_cast<size_t>(4 * (y * kSize + x))]), 3);
        }
        int lit = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = &rgba[static_cast<size_t>(4 * (y * kSize + x))];
                lit += (p[0] > 8 || p[1] > 8 || p[2] > 8) ? 1 : 0;
            }
        return lit;
    }

    // The tree at the centre of the view, far enough away to be seen whole.
    TreeInstance* PlantInView(int type, float distanceFactor)
    {
        TreeInstance* probe = Plant(0, 100, 0, type);
        EXPECT_NE(probe, nullptr);
        if (!probe)
            return nullptr;
        const float s = std::max(probe->size, 1.0f);
        atfUnlinkTreeInstance(probe);
        atfDeleteTreeInstance(probe);
        float box[6];
        atfGetTreeBounds(atfGetTree(type), box);
        const float middle = (box[2] + box[5]) * 0.5f; // half way up (up is -z)
        View(Vec3f{0, 0, middle});
        return Plant(0, s * distanceFactor, 0, type);
    }

    bool legacy_ = true;
    PlatWindow* window_ = nullptr;
    std::filesystem::path dir_;
    AtfForestCells cells_[TRN_SLOT_COUNT];
    SupercellSlot saved_[TRN_SLOT_COUNT];
};

} // namespace

TEST_F(TreeDrawing, EachKindShowsWhereItsTreeStandsAndNowhereElse)
{
    const struct {
        int type;
        const char* what;
        float distance;
    } rows[] = {{0, "branches", 1.6f}, {1, "leaves", 1.6f}, {3, "fronds", 1.6f}, {2, "billboards", 2.0f}};
    for (const auto& r : rows) {
        const CTree* tree = atfGetTree(r.type);
        ASSERT_NE(tree, nullptr) << r.what;
        TreeInstance* t = PlantInView(r.type, r.distance);
        ASSERT_NE(t, nullptr) << r.what;
        Frame();
        const AtfCullCounters& c = atfGetCullCounters();
        if (r.type == 2)
            EXPECT_GT(c.billboards, 0) << r.what;
        else
            EXPECT_EQ(c.trees, 1) << r.what;
        // The middle third of the view, against the outer sixths on either side.
        const int middle = Lit(kSize / 3, kSize / 6, 2 * kSize / 3, 5 * kSize / 6);
        const int sides = Lit(0, 0, kSize / 8, kSize) + Lit(kSize - kSize / 8, 0, kSize, kSize);
        EXPECT_GT(middle, 40) << r.what << (legacy_ ? " (legacy)" : " (core)");
        EXPECT_LT(sides, middle / 4) << r.what;
        // Moved out of view: nothing is drawn.
        t->position[0] = 3000;
        atfResetCullingView();
        Frame();
        EXPECT_EQ(Lit(0, 0, kSize, kSize), 0) << r.what;
        atfUnlinkTreeInstance(t);
        atfDeleteTreeInstance(t);
        atfTakeInstancesChanged();
    }
}

namespace {

// Triangles the GL draws while the body runs.
template <class Body>
GLuint TrianglesDrawn(Body body)
{
    GLuint query = 0, n = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    body();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &n);
    glDeleteQueries(1, &query);
    return n;
}

} // namespace

TEST_F(TreeDrawing, BatchesOfUpToAThousandAndTwentyFourTrees)
{
    if (legacy_)
        GTEST_SKIP() << "instance batches are the core path's";
    CTree* trunk = atfGetTree(0);
    ASSERT_NE(trunk, nullptr);
    SGeometry g;
    trunk->GetGeometry(g, 1);
    ASSERT_GT(g.m_sBranches.m_nNumLods, 0u);
    const uint32_t strip = static_cast<uint32_t>(g.m_sBranches.m_pStripLengths[0][0]);
    ASSERT_GT(strip, 2u);
    atfSelectTreeMaterials(trunk);
    TreeInstance tree;
    tree.branchLevel = 0;
    const float position[4] = {0, 50, 0, 1}, rotation[4] = {0, 1, 0, 1};
    atfBeginBranches(trunk);
    // 1024 wait; the 1025th draws the first 1024 (one instanced draw) before it is stored.
    GLuint drawn = TrianglesDrawn([&] {
        for (int i = 0; i < 1024; ++i)
            atfQueueBranchInstance(trunk, &tree, position, rotation);
    });
    EXPECT_EQ(drawn, 0u);
    EXPECT_EQ(atfQueuedInstances(trunk, 0, 0), 1024);
    drawn = TrianglesDrawn([&] { atfQueueBranchInstance(trunk, &tree, position, rotation); });
    EXPECT_EQ(drawn, 1024u * (strip - 2));
    EXPECT_EQ(atfQueuedInstances(trunk, 0, 0), 1);
    uint32_t counted = 0;
    drawn = TrianglesDrawn([&] { counted = atfFlushBranchInstances(trunk); });
    EXPECT_EQ(counted, strip - 2); // one record: a plain draw
    EXPECT_EQ(drawn, strip - 2);
    EXPECT_EQ(atfQueuedInstances(trunk, 0, 0), 0);
    // Levels the geometry or the four batches don't have queue nothing.
    for (int level : {4, -1, 100}) {
        tree.branchLevel = static_cast<int8_t>(level);
        atfQueueBranchInstance(trunk, &tree, position, rotation);
        for (int l = 0; l < ATF_BATCH_LEVELS; ++l)
            EXPECT_EQ(atfQueuedInstances(trunk, 0, l), 0) << level;
    }
    tree.branchLevel = 0;
    for (int i = 0; i < 3; ++i)
        atfQueueBranchInstance(trunk, &tree, position, rotation);
    EXPECT_EQ(atfFlushBranchInstances(trunk), 3 * (strip - 2));
    // Leaves: a level equal to the level count draws nothing; layers are 0 and 1 only.
    CTree* broadleaf = atfGetTree(1);
    ASSERT_NE(broadleaf, nullptr);
    atfSelectTreeMaterials(broadleaf);
    atfBeginLeaves(broadleaf);
    EXPECT_EQ(TrianglesDrawn([&] { atfDrawTreeLeaves(broadleaf, &tree, broadleaf->GetNumLeafLodLevels()); }), 0u);
    EXPECT_GT(TrianglesDrawn([&] { atfDrawTreeLeaves(broadleaf, &tree, 0); }), 0u);
    atfQueueLeafInstance(broadleaf, &tree, position, rotation, 2);
    EXPECT_EQ(atfQueuedInstances(broadleaf, 2, 0) + atfQueuedInstances(broadleaf, 2, 1), 0);
    atfQueueLeafInstance(broadleaf, &tree, position, rotation, 1);
    EXPECT_EQ(atfQueuedInstances(broadleaf, 2, 1), 1);
    EXPECT_GT(atfFlushLeafInstances(broadleaf), 0u);
    oglUseNoProgram();
}

TEST_F(TreeDrawing, ABatchTheSharedBufferCannotHoldIsNotDrawn)
{
    if (legacy_)
        GTEST_SKIP() << "instance batches are the core path's";
    // A shared buffer of two records' room, then the forest again so the types take it.
    oglKillBlockBuffers();
    oglCreateBufferTexture("dynamicglobal", 64, GL_RGBA32F, GL_DYNAMIC_DRAW);
    ASSERT_TRUE(atfLoadForest());
    CTree* trunk = atfGetTree(0);
    ASSERT_NE(trunk, nullptr);
    atfSelectTreeMaterials(trunk);
    TreeInstance tree;
    tree.branchLevel = 0;
    const float position[4] = {0, 50, 0, 1}, rotation[4] = {0, 1, 0, 1};
    atfBeginBranches(trunk);
    for (int i = 0; i < 2; ++i)
        atfQueueBranchInstance(trunk, &tree, position, rotation);
    EXPECT_GT(TrianglesDrawn([&] { atfFlushBranchInstances(trunk); }), 0u);
    for (int i = 0; i < 3; ++i)
        atfQueueBranchInstance(trunk, &tree, position, rotation);
    CaptureStderr();
    GLuint drawn = TrianglesDrawn([&] { atfFlushBranchInstances(trunk); });
    for (int i = 0; i < 3; ++i)
        atfQueueBranchInstance(trunk, &tree, position, rotation);
    drawn += TrianglesDrawn([&] { atfFlushBranchInstances(trunk); });
    const std::string said = GetCapturedStderr();
    EXPECT_EQ(drawn, 0u); // the earlier batch's records never draw again
    EXPECT_EQ(atfQueuedInstances(trunk, 0, 0), 0);
    const std::string line = "does not fit the shared buffer";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)); // once
    oglUseNoProgram();
}

TEST_F(TreeDrawing, PassRulesOfBothPaths)
{
    auto draw = [&] {
        if (legacy_)
            atfDrawTrees();
        else
            atfDrawTreesCore();
    };
    // No visible tree: the world matrix and the kit's frame are set, no render state changes.
    View(Vec3f{0, 0, -5});
    atfUpdateCulling();
    const int states[] = {oglRENDERSTATE_LIGHTING, oglRENDERSTATE_ALPHATESTENABLE, oglRENDERSTATE_ALPHABLENDENABLE,
                          oglRENDERSTATE_CULLENABLE, oglRENDERSTATE_ALPHAREF, oglRENDERSTATE_CULLMODE};
    std::vector<uint32_t> before;
    for (int s : states)
        before.push_back(oglGetRenderState(s));
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 7, 7, 1};
    oglSetWorldMatrix(moved);
    EXPECT_EQ(TrianglesDrawn(draw), 0u);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(oglGetRenderState(states[i]), before[i]) << states[i];
    EXPECT_EQ(oglGetWorldMatrix()[12], 0.0f);
    float position[3], direction[3];
    CArboraRT::GetCamera(position, direction);
    EXPECT_FLOAT_EQ(position[2], -5.0f);

    // A distant billboard tree: drawn in the normal pass; the legacy path leaves it out of the
    // reflection and shadow passes, the core path out of the reflection pass only.
    TreeInstance* t = PlantInView(2, 2.0f);
    ASSERT_NE(t, nullptr);
    atfUpdateCulling();
    ASSERT_GT(atfGetCullCounters().billboards, 0);
    const struct {
        int pass;
        bool legacy, core;
    } rows[] = {{SCN_PASS_NORMAL, true, true}, {SCN_PASS_REFLECTION, false, false}, {SCN_PASS_SHADOW, false, true}};
    for (const auto& r : rows) {
        scnSetRenderPass(r.pass);
        const GLuint n = TrianglesDrawn(draw);
        EXPECT_EQ(n > 0, legacy_ ? r.legacy : r.core) << r.pass << " " << n;
    }
    scnSetRenderPass(SCN_PASS_NORMAL);
    // Without a "sun" or "moon" light the billboards are lit in full.
    glslProgram* billboard = OpenGLShader::instance().findProgram(
        legacy_ && !prefAppNormalmaps ? "BillboardShader" : "BillboardShaderNormal");
    ASSERT_NE(billboard, nullptr);
    ASSERT_NE(billboard->findUniform("lightadjust"), nullptr);
    EXPECT_EQ(billboard->findUniform("lightadjust")->floats()[0], 1.0f);
    atfUnlinkTreeInstance(t);
    atfDeleteTreeInstance(t);

    // Seen from straight above, the tree is a horizontal billboard: the first cascade of the
    // frame draws it and answers true, the next false, and the main pass then draws none.
    Plant(0, 0, 0, 2);
    CamViewPoint v{};
    v.eyeOffset = Vec3f{0, 0, 200};
    v.xAxis = Vec3f{1, 0, 0};
    v.yAxis = Vec3f{0, 1, 0};
    v.zAxis = Vec3f{0, 0, 1};
    v.viewTranslation = Vec3f{0, 0, 200};
    camSetViewPoint(v);
    const float down[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 200, 1};
    oglSetViewMatrix(down);
    frustumUpdate(1);
    // The change detector takes one changed quantity a call: let the new view settle.
    for (int i = 0; i < 8; ++i)
        atfUpdateCulling();
    atfCullTrees();
    ASSERT_GT(atfGetCullCounters().horizontals, 0);
    bool first = false, second = true;
    const GLuint cast = TrianglesDrawn([&] { first = atfDrawShadowBillboards(); });
    EXPECT_TRUE(first);
    EXPECT_GT(cast, 0u);
    EXPECT_EQ(TrianglesDrawn([&] { second = atfDrawShadowBillboards(); }), 0u);
    EXPECT_FALSE(second);
    EXPECT_EQ(TrianglesDrawn(draw), 0u);
}

TEST_F(TreeDrawing, BillboardTableRefreshedOnTheFrameAfterAForestLoad)
{
    atfInitShaders();
    glslProgram* p = OpenGLShader::instance().findProgram("BillboardShaderNormal");
    ASSERT_NE(p, nullptr);
    Uniform* table = p->findUniform("table1");
    ASSERT_NE(table, nullptr);
    const std::vector<float>& images = atfGetBillboardTable();
    ASSERT_GE(images.size(), 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(table->floats()[k], images[static_cast<size_t>(k)]) << k;
    table->setElementVec4(0, -9, -9, -9, -9);
    atfInitShaders(); // nothing to set up: left alone
    EXPECT_EQ(table->floats()[0], -9.0f);
    ASSERT_TRUE(atfLoadForest());
    atfInitShaders();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(table->floats()[k], atfGetBillboardTable()[static_cast<size_t>(k)]) << k;
}

TEST_F(TreeDrawing, TreesAreDrawnRelativeToTheWorldOriginAndOneByOneOnTheLegacyPath)
{
    // The origin moved: the tree's world position minus the origin is where it is drawn.
    worldSetOrigin(Vec3d{5000, 4000, 0});
    TreeInstance* probe = Plant(5000, 4100, 0, 0);
    ASSERT_NE(probe, nullptr);
    const float s = std::max(probe->size, 1.0f);
    atfUnlinkTreeInstance(probe);
    atfDeleteTreeInstance(probe);
    float box[6];
    atfGetTreeBounds(atfGetTree(0), box);
    View(Vec3f{0, 0, (box[2] + box[5]) * 0.5f});
    TreeInstance* t = Plant(5000, 4000 + 1.6 * s, 0, 0);
    ASSERT_NE(t, nullptr);
    Frame();
    EXPECT_GT(Lit(kSize / 3, kSize / 6, 2 * kSize / 3, 5 * kSize / 6), 40);

    if (legacy_) {
        // Two trees of the list, the first without a branch level: the second is still drawn.
        TreeInstance* u = Plant(5000 + 0.3 * s, 4000 + 1.6 * s, 0, 0);
        ASSERT_NE(u, nullptr);
        for (int i = 0; i < 8; ++i) // the change detector settles on the view
            atfUpdateCulling();
        atfCullTrees();
        const std::vector<TreeInstance*>& list = atfGetTypeCull(0).normal;
        ASSERT_EQ(list.size(), 2u);
        list[0]->branchLevel = -1;
        const uint64_t before = atfTreeDrawCalls();
        atfDrawTrees();
        EXPECT_EQ(atfTreeDrawCalls() - before, 1u);
    }
    worldSetOrigin(Vec3d{0, 0, 0});
}

TEST_F(TreeDrawing, ATreeAtFrondLevelOneShowsBranchesAndLeavesButNoFronds)
{
    // The broadleaf with fronds (branches, fronds and leaves of its own), with a trunk capsule:
    // fronds are drawn for types that collide.
    const std::filesystem::path model = dir_ / "terrain" / "trees" / "fronds_extruded.atf";
    const std::string script = (dir_ / "fronds.py").string();
    std::ofstream(script) << "import sys\nsys.path.insert(0, '" << VY7_SOURCE_DIR << "/tools')\n"
                          << "import atf_writer as atf\n"
                          << "s = atf.fronds_model(atf.EXTRUDED_FRONDS, atf.EXTRUDED_CONDITION, atf.FROND_RECTANGLES)\n"
                          << "atf.write_collision(s, [{'kind': 1, 'position': [0, 0, 0], 'dimensions': [1.0, 10.0, 0]}])\n"
                          << "atf.write_collision_angles(s, [{'angles': [0, 0, 0]}])\n"
                          << "open('" << model.string() << "', 'wb').write(bytes(s.data))\n";
    ASSERT_EQ(std::system((std::string(VY7_PYTHON) + " " + script).c_str()), 0);
    ASSERT_TRUE(atfLoadForest());
    TreeInstance* t = PlantInView(3, 1.6f);
    ASSERT_NE(t, nullptr);
    // The change detector takes one changed quantity a call: let the view settle.
    for (int i = 0; i < 8; ++i)
        Frame();
    ASSERT_EQ(atfGetCullCounters().trees, 1);
    ASSERT_EQ(t->frondLevel, 0);
    ASSERT_GE(t->branchLevel, 0);
    void (*whole)() = legacy_ ? atfDrawTrees : atfDrawTreesCore;
    void (*fronds)() = legacy_ ? atfDrawFronds : atfDrawFrondsCore;
    void (*leaves)() = legacy_ ? atfDrawLeaves : atfDrawLeavesCore;
    const GLuint all = TrianglesDrawn(whole);
    const GLuint frondTriangles = TrianglesDrawn(fronds);
    const GLuint leafTriangles = TrianglesDrawn(leaves);
    ASSERT_GT(frondTriangles, 0u);
    ASSERT_GT(leafTriangles, 0u);
    ASSERT_GT(all, frondTriangles + leafTriangles) << "and branches";

    t->frondLevel = 1;
    EXPECT_EQ(TrianglesDrawn(fronds), 0u);
    EXPECT_EQ(TrianglesDrawn(leaves), leafTriangles);
    EXPECT_EQ(TrianglesDrawn(whole), all - frondTriangles) << "branches and leaves as before";
    EXPECT_EQ(t->frondLevel, 1) << "no culling ran in between";
    oglUseNoProgram();
}
