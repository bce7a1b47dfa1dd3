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
#include "render/shader_session.h"
#include "render/vertexbuffer.h"
#include "script/scenario.h"
#include "vegetation/atf.h"
#include "vegetation/atf_cull.h"
#include "vegetation/atf_draw.h"
#include "vegetation/atf_forest.h"
#include "vegetation/atf_trees.h"
#include "world/trnslot.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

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
        ASSERT_NE(window_, nullptr);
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
        const std::string gen = std::string(VY7_PYTHON) + " " + VY7_SOURCE_DIR + "/tools/gen_trees.py " + dir_.string();
        ASSERT_EQ(std::system(gen.c_str()), 0);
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
