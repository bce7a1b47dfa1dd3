// Projectiles drawn in flight: a generated rocket model stretched along its path, read back from
// the frame buffer under Xvfb, and the tracker's rules of what is drawn at all.
#include "../../../tests/fakes/weap_range.h"

#include "app/cam.h"
#include "core/mat.h"
#include "platform/plat_window.h"
#include "render/ogl.h"
#include "render/oglmaterial.h"
#include "render/scn.h"
#include "render/scn_entity.h"
#include "weap/weapfx.h"
#include "weap/weap.h"
#include "weap/weapdraw.h"
#include "world/obpool.h"
#include "../../../tests/fakes/gl_window.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kSize = 128;
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// What the projectile's draw callback saw: each node with its matrix and highest vertex y.
struct Drawn {
    OBJECT* node;
    float matrix[16];
    float top;
};
std::vector<Drawn> g_drawn;

// Draws the node's current vertices flat white at its matrix, and notes it.
void drawWhite(OBJECT* node, int)
{
    if (!node->vertexCount)
        return;
    Drawn d{node, {}, -1e9f};
    std::memcpy(d.matrix, node->matrix, sizeof d.matrix);
    const OB_VERTEX* v = obGetVertexData(node);
    for (int i = 0; v && i < node->vertexCount; ++i)
        d.top = std::max(d.top, v[i].pos[1]);
    g_drawn.push_back(d);
    if (!v || !node->indices)
        return;
    // Fixed-function: the render frame looks along +z, GL along -z.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(1, 1, -1);
    glMultMatrixf(node->matrix);
    glViewport(0, 0, kSize, kSize);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < node->triangleCount * 3; ++i)
        glVertex3fv(v[node->indices[i]].pos);
    glEnd();
}

class WeapDraw : public weaprange::Range {
protected:
    void SetUp() override
    {
        Range::SetUp();
        oglSetLegacyProfile(true);
        ASSERT_TRUE(platVideoInit()) << "no display (run under xvfb-run)";
        window_ = platWindowCreate("weapdraw test", 0, 0, kSize, kSize, PLAT_WINDOW_HIDDEN, nullptr);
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
        oglSetViewport(0, 0, kSize, kSize);
        oglSetViewMatrix(kIdentity);
        oglSetWorldMatrix(kIdentity);
        oglSetPerspective(90.0f, 1.0f, 1000.0f);
        scnSetRenderPass(SCN_PASS_NORMAL);
        g_drawn.clear();
        rocket_ = model("rocket");
        ASSERT_NE(weapTracker(), nullptr);
    }
    void TearDown() override
    {
        weapKillAllAmmo();
        scnSetRenderPass(0);
        if (oglIsDeviceUp())
            oglKill();
        if (window_) {
            platGlDeleteContext(window_);
            platWindowDestroy(window_);
        }
        Range::TearDown();
    }

    // A pool model: a 0.2 m square rod one metre long along +y from its origin, loaded as a
    // type's flight model.
    OBJECT* model(const char* name)
    {
        OBJECT* root = obNewWorldObject();
        obSetName(root, name);
        root->flags = OBJECT_GROUP;
        OBJECT* rod = weaprange::boxMesh("rod", 2.0f, 0.5f, 0.1f);
        for (int i = 0; i < rod->vertexCount; ++i)
            rod->baseVertices[i].pos[1] += 0.5f;
        rod->indexCount = rod->triangleCount * 3;
        rod->parent = root;
        root->child = rod;
        obpoolRegisterModel(name, root);
        return root;
    }
    // A projectile of a type with the model, in flight along +y (world) at 40 m in front of
    // the camera: the render frame's +z is world -z.
    weapAmmo* inFlight(weapAmmoType* t, double metresInStep, double seconds = 0.1)
    {
        weapAmmo* a = nullptr;
        EXPECT_EQ(weapAllocAmmo(&a), 0);
        a->type = t;
        a->id = weapNextAmmoId();
        a->drawCallback = drawWhite;
        a->launchTime = 10;
        a->previousUpdateTime = 10;
        a->updateTime = 10 + seconds;
        a->position[2] = -40;
        a->stepStart[1] = -metresInStep;
        a->stepStart[2] = -40;
        a->velocity[1] = metresInStep / seconds;
        return a;
    }
    weapAmmoType* typeWithModel(int kind, int stretch, int halfFirst = 0)
    {
        weapAmmoType* t = ammo("apshot");
        t->kind = kind;
        t->stretchObject = stretch;
        t->dontDisplayFirstFrame = halfFirst;
        weapLoadAmmoObject("rocket", t, 3);
        return t;
    }
    // One frame: clear, the tracker's callback in the normal pass, the lit rows of the middle
    // column.
    int frame()
    {
        g_drawn.clear();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        OBJECT* tracker = weapTracker();
        tracker->drawHook(tracker);
        glFinish();
        std::vector<uint8_t> px(size_t(kSize) * kSize * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int rows = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = kSize / 2 - 2; x <= kSize / 2 + 2; ++x)
                if (px[(size_t(y) * kSize + x) * 4] > 128) {
                    ++rows;
                    break;
                }
        return rows;
    }

    PlatWindow* window_ = nullptr;
    OBJECT* rocket_ = nullptr;
};

TEST_F(WeapDraw, ARocketStretchesAlongItsStepAndABombKeepsItsLength)
{
    weapAmmoType* t = typeWithModel(weapAT_ROCKET, 1);
    ASSERT_NE(t->attachedObject, nullptr);
    OBJECT* m = static_cast<OBJECT*>(t->attachedObject);
    EXPECT_STREQ(m->name, "rocket3at");
    EXPECT_FALSE(m->flags & OBJECT_VISIBLE) << "hidden in the pool list";
    weapAmmo* a = inFlight(t, 30);
    const int stretched = frame();
    ASSERT_EQ(g_drawn.size(), 1u);
    EXPECT_NEAR(g_drawn[0].top, 30, 1e-3) << "the rod's metre times the 30 m flown";
    EXPECT_NEAR(g_drawn[0].matrix[14], 40, 1e-4);
    // The model's matrix goes back to the identity after the draw.
    EXPECT_EQ(std::memcmp(m->matrix, kIdentity, sizeof kIdentity), 0);
    // Half in the first frame with dontdisplayfirstframe.
    t->dontDisplayFirstFrame = 1;
    a->flags |= weapAF_FIRST_STEP;
    const int half = frame();
    ASSERT_EQ(g_drawn.size(), 1u);
    EXPECT_NEAR(g_drawn[0].top, 15, 1e-3);
    // A bomb does not stretch: the rod keeps its metre.
    t->kind = weapAT_BOMB;
    t->stretchObject = 0;
    t->dontDisplayFirstFrame = 0;
    weapScaleModel(m, 1);
    const int bomb = frame();
    ASSERT_EQ(g_drawn.size(), 1u);
    EXPECT_NEAR(g_drawn[0].top, 1, 1e-4);
    // Read back: 30 m at 40 m covers 3/8 of the view height, 15 m about half of that, a metre a
    // few rows.
    EXPECT_GT(stretched, kSize / 4) << stretched;
    EXPECT_LT(stretched, kSize / 2) << stretched;
    EXPECT_NEAR(half, stretched / 2.0, 4) << half << " " << stretched;
    EXPECT_LE(bomb, 4) << bomb;
    EXPECT_GE(bomb, 1) << bomb;
}

TEST_F(WeapDraw, NotDrawnBulletsRunningTorpedoesDeadAndExpiredOnes)
{
    weapAmmoType* t = typeWithModel(weapAT_TORPEDO, 0);
    weapAmmo* a = inFlight(t, 1);
    // In the air a torpedo keeps its launch matrix.
    std::memcpy(a->launchMatrix, kIdentity, sizeof kIdentity);
    a->launchMatrix[12] = 5;
    frame();
    ASSERT_EQ(g_drawn.size(), 1u);
    EXPECT_EQ(g_drawn[0].matrix[12], 0) << "the translation is the projectile's";
    EXPECT_NEAR(g_drawn[0].matrix[14], 40, 1e-4);
    // Running: not drawn, its wake starts (trail marked).
    a->torpedoRunning = 1;
    EXPECT_EQ(frame(), 0);
    EXPECT_TRUE(g_drawn.empty());
    EXPECT_EQ(a->trailStarted, -1);
    _KillAmmo(a);
    // "bullet1" types are never drawn as models.
    weapAmmoType* rocket = typeWithModel(weapAT_ROCKET, 0);
    weapAmmo* b = inFlight(rocket, 1);
    rocket->bulletObject = 1;
    EXPECT_EQ(frame(), 0);
    rocket->bulletObject = 0;
    // Past its lifetime.
    rocket->lifetime = 1;
    b->updateTime = b->launchTime + 2;
    EXPECT_EQ(frame(), 0);
    rocket->lifetime = 10;
    // A dead one is skipped and stays in the live list for the weapons step to return.
    b->state |= weapAS_DEAD;
    const int live = weapLiveCount();
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(weapLiveCount(), live);
    EXPECT_TRUE(b->inUse);
    // Other passes draw nothing.
    b->state &= ~weapAS_DEAD;
    scnSetRenderPass(SCN_PASS_SHADOW);
    EXPECT_EQ(frame(), 0);
    scnSetRenderPass(SCN_PASS_NORMAL);
    EXPECT_GT(frame(), 0);
}

TEST_F(WeapDraw, TrackerStaysJustInFrontOfTheCamera)
{
    CamViewPoint v = camGetViewPoint();
    v.zAxis = {0, 0, 1};
    camSetViewPoint(v);
    const Vec3f eyeOffset{-10, -20, -30}; // the camera at (10, 20, 30)
    weapSetViewOffset(eyeOffset);
    const float* m = weapTracker()->matrix;
    EXPECT_NEAR(m[12], 10, 1e-5);
    EXPECT_NEAR(m[13], 20, 1e-5);
    EXPECT_NEAR(m[14], 31.1, 1e-5);
    EXPECT_EQ(weapGetViewOffset().z, -30);
    EXPECT_STREQ(weapTracker()->name, "weapammo_tracker");
    EXPECT_TRUE(weapTracker()->flags & OBJECT_USERDRAW);
    EXPECT_EQ(weapDrawAmmo(), 1);
}

// Render states seen at each geometry draw of the flash model.
std::vector<std::pair<uint32_t, uint32_t>> g_flashStates;
void noteStates(ScnDrawKind kind, OBJECT*, int)
{
    if (kind == SCN_DRAW_GEOMETRY)
        g_flashStates.emplace_back(oglGetRenderState(oglRENDERSTATE_ZWRITEENABLE),
                                   oglGetRenderState(oglRENDERSTATE_DESTBLEND));
}

TEST_F(WeapDraw, FlashModelDrawsAdditiveWithoutDepthWrites)
{
    OBJECT* flash = weaprange::boxMesh("flash", 0.2f, 0.2f, 0.2f);
    OBJECT* second = weaprange::boxMesh("flash2", 0.2f, 0.2f, 0.2f);
    obAttachChain(flash, second);
    auto* material = new oglMaterial;
    material->ref();
    flash->material = material;
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_DESTBLEND, 6);
    g_flashStates.clear();
    scnSetDrawHook(noteStates);
    EXPECT_TRUE(weapfxDrawFlashModel(flash));
    scnSetDrawHook(nullptr);
    ASSERT_EQ(g_flashStates.size(), 2u) << "the model and the node chained after it";
    for (const auto& s : g_flashStates) {
        EXPECT_EQ(s.first, 0u);
        EXPECT_EQ(s.second, 1u);
    }
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_ZWRITEENABLE), 1u);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_DESTBLEND), 6u);
    // Without a material nothing is drawn.
    flash->material = nullptr;
    g_flashStates.clear();
    scnSetDrawHook(noteStates);
    weapfxDrawFlashModel(flash);
    scnSetDrawHook(nullptr);
    EXPECT_TRUE(g_flashStates.empty());
    material->unref();
}

} // namespace
