// The scene frame: render targets, world passes in their order, entity and list drawing,
// instance batches, the view frustum and the post filter, read back from GL under Xvfb. ctest
// runs the program twice: on the legacy path, and with VY7_GL_PATH=core on the core path.
#include "app/cam.h"
#include "app/ddp.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/pref.h"
#include "hud/gauges.h"
#include "platform/plat_window.h"
#include "render/flare.h"
#include "render/framebuffer.h"
#include "render/frustum.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "render/oglmaterial.h"
#include "render/oglobject.h"
#include "render/postfilter.h"
#include "render/rlist.h"
#include "render/scn.h"
#include "render/shader_session.h"
#include "render/uniform.h"
#include "render/scn_entity.h"
#include "render/scn_local.h"
#include "render/vbomesh.h"
#include "render/vertexbuffer.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trnldr.h"
#include "world/trnwtr.h"
#include "../../../tests/fakes/gl_window.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

bool corePath()
{
    const char* v = getenv("VY7_GL_PATH");
    return v && strcmp(v, "core") == 0;
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// ---------------------------------------------------------------- step recorder

struct Step {
    std::string name;
    int value;
    int mask;
};
std::vector<Step> g_steps;
std::map<std::string, int> g_answers;
int g_normalMapsDuringSky = -1;

int recordStep(const char* step, int value)
{
    g_steps.push_back({step, value, scnGetRenderPass()});
    if (strcmp(step, "skyRender") == 0)
        g_normalMapsDuringSky = prefAppNormalmaps;
    auto it = g_answers.find(step);
    return it == g_answers.end() ? 0 : it->second;
}

std::vector<std::string> names()
{
    std::vector<std::string> out;
    for (const Step& s : g_steps)
        out.push_back(s.name);
    return out;
}

bool has(const std::string& name)
{
    return std::any_of(g_steps.begin(), g_steps.end(), [&](const Step& s) { return s.name == name; });
}

std::vector<int> valuesOf(const std::string& name)
{
    std::vector<int> out;
    for (const Step& s : g_steps)
        if (s.name == name)
            out.push_back(s.value);
    return out;
}

// True when `want` appears in `got` in this order (other steps may lie between).
bool inOrder(const std::vector<std::string>& got, const std::vector<std::string>& want)
{
    size_t at = 0;
    for (const std::string& s : got)
        if (at < want.size() && s == want[at])
            ++at;
    return at == want.size();
}

// ---------------------------------------------------------------- hand-made objects

// A quad (two triangles) in the render frame, owned by the test; never in the world list.
struct Quad {
    OB_VERTEX vertices[4] = {};
    uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
};

class Objects {
public:
    explicit Objects(size_t reserve) { objects_.reserve(reserve); }
    ~Objects()
    {
        for (auto& o : objects_)
            refDrop(o->material);
    }
    OBJECT* add(const Quad& mesh, oglMaterial* material)
    {
        auto o = std::make_unique<OBJECT>();
        memset(o.get(), 0, sizeof(OBJECT));
        o->flags = OBJECT_INDEXED | 0x200;
        o->baseVertices = const_cast<OB_VERTEX*>(mesh.vertices);
        o->indices = const_cast<uint16_t*>(mesh.indices);
        o->vertexCount = 4;
        o->triangleCount = 2;
        o->materialIndex = -1;
        o->textureIndex = -1;
        memcpy(o->matrix, kIdentity, sizeof kIdentity);
        o->material = material;
        refTake(material);
        objects_.push_back(std::move(o));
        return objects_.back().get();
    }
    std::vector<OBJECT*> all() const
    {
        std::vector<OBJECT*> out;
        for (auto& o : objects_)
            out.push_back(o.get());
        return out;
    }

private:
    std::vector<std::unique_ptr<OBJECT>> objects_;
};

void fillQuad(Quad& q, float half, float z)
{
    const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    for (int i = 0; i < 4; ++i) {
        q.vertices[i].pos[0] = corners[i][0];
        q.vertices[i].pos[1] = corners[i][1];
        q.vertices[i].pos[2] = z;
        q.vertices[i].normal[2] = -1;
        memset(q.vertices[i].colour, 0, 4);
    }
}

// ---------------------------------------------------------------- fixture

class ScnTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override
    {
        legacy_ = !corePath();
        oglSetLegacyProfile(legacy_);
        ASSERT_TRUE(platVideoInit()) << "no display (run under xvfb-run)";
        window_ = platWindowCreate("scn test", 0, 0, kWidth, kHeight, PLAT_WINDOW_HIDDEN, nullptr);
        VY7_ASSERT_GL_WINDOW(window_);
        // Any display depth: fall back to whatever colour buffer the server has.
        if (!platGlCreateContext(window_, PlatGlAttributes{})) {
            PlatGlAttributes small;
            small.colourBits = 16;
            small.alphaBits = 0;
            small.depthBits = 16;
            ASSERT_TRUE(platGlCreateContext(window_, small));
        }
        ASSERT_EQ(oglStartDevice(), 1);
        // As the window layer does: the device's full-window viewport is the client area.
        oglResizeClientArea(kWidth, kHeight);
        fsSetMode(0);
        fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/fx");
        ASSERT_TRUE(oglLoadShaders());
        ddpWidth = 0;
        ddpHeight = 0;
        prefAppWaterreflections = 0;
        prefAppEnableh2oshaders = 1;
        prefAppNormalmaps = 1;
        prefAppBspecular = 0;
        prefAppPostrenderfilter = 1;
        ASSERT_EQ(scnInit(), 1);
        g_steps.clear();
        g_answers.clear();
        g_normalMapsDuringSky = -1;
        scnSetStepHook(recordStep);
        rlistClear();
        oglSetViewMatrix(kIdentity);
        oglSetWorldMatrix(kIdentity);
        oglSetProjectionMatrix(kIdentity);
    }

    void TearDown() override
    {
        scnSetStepHook(nullptr);
        rlistClear();
        PostRenderFilter::kill();
        PostRenderFilter::resetClock();
        CFlare::instance()->setGlowTexture(nullptr);
        fboForceRectangleTextures(false);
        scnKill();
        oglKillShaders();
        if (oglIsDeviceUp())
            oglKill();
        if (window_) {
            platGlDeleteContext(window_); // no later test finds it current
            platWindowDestroy(window_);
        }
        fsSetLooseDataDir("");
        ddpWidth = 0;
        ddpHeight = 0;
        oglSetLegacyProfile(true);
    }

    static uint32_t pixel(int x, int y)
    {
        uint8_t rgba[4] = {};
        glFinish();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return uint32_t(rgba[0]) | (uint32_t(rgba[1]) << 8) | (uint32_t(rgba[2]) << 16);
    }
    static int red(uint32_t c) { return int(c & 0xFF); }
    static int green(uint32_t c) { return int((c >> 8) & 0xFF); }
    static int blue(uint32_t c) { return int((c >> 16) & 0xFF); }

    void clearBlue()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 1, 1);
        glClearDepth(1);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    oglMaterial* material()
    {
        oglMaterial* m = new oglMaterial;
        materials_.push_back(m);
        return m;
    }

    bool legacy_ = true;
    PlatWindow* window_ = nullptr;
    std::vector<RefPtr<oglMaterial>> materials_;
};

// ---------------------------------------------------------------- start-up, targets, mask, callbacks

TEST_F(ScnTest, TargetsHaveTheirSizesAndFormats)
{
    Texture2D* reflection = scnGetReflectionTexture();
    Texture2D* particle = scnGetParticleTexture();
    ASSERT_NE(reflection, nullptr);
    ASSERT_NE(particle, nullptr);
    EXPECT_EQ(reflection->getTextureWidth(), 256);
    EXPECT_EQ(particle->getTextureHeight(), 512);
    ASSERT_TRUE(scnGetReflectionTarget()->bind());
    EXPECT_EQ(scnGetReflectionTarget()->status(), uint32_t(GL_FRAMEBUFFER_COMPLETE));
    scnUnbindTarget(scnGetReflectionTarget());
    // The scene target exists on the core path only.
    EXPECT_EQ(scnGetSceneTarget() != nullptr, !legacy_);
}

TEST_F(ScnTest, SecondInitChangesNothing)
{
    Texture2D* before = scnGetReflectionTexture();
    EXPECT_EQ(scnInit(), 0);
    EXPECT_EQ(scnGetReflectionTexture(), before);
}

TEST_F(ScnTest, KillReleasesEveryTarget)
{
    scnKill();
    EXPECT_EQ(scnGetReflectionTexture(), nullptr);
    EXPECT_EQ(scnGetParticleTexture(), nullptr);
    EXPECT_EQ(scnGetSceneTarget(), nullptr);
    EXPECT_EQ(scnGetResolveTarget(), nullptr);
    EXPECT_EQ(scnInit(), 1);
}

TEST_F(ScnTest, SceneTargetFollowsResize)
{
    if (legacy_)
        GTEST_SKIP() << "the scene target belongs to the core path";
    scnResizeSceneTarget(32, 16);
    FrameBufferObject* target = scnIsMultisampled() ? scnGetResolveTarget() : scnGetSceneTarget();
    ASSERT_NE(target, nullptr);
    const FrameBufferAttachment* colour = target->attachment(FrameBufferObject::COLOR0);
    ASSERT_NE(colour, nullptr);
    ASSERT_TRUE(colour->texture);
    EXPECT_EQ(colour->texture->getTextureWidth(), 32);
    EXPECT_EQ(colour->texture->getTextureHeight(), 16);
    ASSERT_TRUE(scnGetSceneTarget()->bind());
    EXPECT_EQ(scnGetSceneTarget()->status(), uint32_t(GL_FRAMEBUFFER_COMPLETE));
    scnUnbindTarget(scnGetSceneTarget());
}

TEST_F(ScnTest, RectangleSceneTexturesWithoutNonPowerOfTwo)
{
    if (!GLEW_ARB_texture_rectangle)
        GTEST_SKIP() << "no rectangle textures";
    fboForceRectangleTextures(true);
    EXPECT_EQ(fboChooseTextureKind(1280, 720), FBO_TEXTURE_RECT);
    EXPECT_EQ(fboChooseTextureKind(1024, 512), FBO_TEXTURE_2D);
    fboForceRectangleTextures(false);
    EXPECT_EQ(fboChooseTextureKind(1280, 720), FBO_TEXTURE_2D);
}

TEST_F(ScnTest, PassMaskIsAPlainValue)
{
    EXPECT_EQ(scnGetRenderPass(), SCN_PASS_NORMAL);
    scnSetRenderPass(SCN_PASS_SHADOW);
    EXPECT_TRUE(scnIsRenderPass(SCN_PASS_SHADOW));
    EXPECT_FALSE(scnIsRenderPass(SCN_PASS_NORMAL));
    EXPECT_TRUE(scnIsRenderPass(SCN_PASS_SHADOW | SCN_PASS_NORMAL));
    scnSetRenderPass(SCN_PASS_NORMAL);
}

int returnsOne(int) { return 1; }
int returnsZero(int) { return 0; }

TEST_F(ScnTest, PassCallbackSlots)
{
    struct Row {
        ScnPassCallback callback;
        int kind;
        int result;
        ScnPassCallback slot3After;
    };
    const Row rows[] = {
        {returnsOne, 3, 1, returnsOne},
        {nullptr, 3, 0, returnsOne},  // null: nothing stored
        {returnsZero, 7, 1, returnsOne}, // other kinds store nothing
        {returnsZero, 0, 1, returnsOne},
        {returnsZero, 3, 1, returnsZero},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(scnSetPassCallback(r.callback, r.kind), r.result) << r.kind;
        EXPECT_EQ(scnGetPassCallback(3), r.slot3After) << r.kind;
    }
    EXPECT_EQ(scnGetPassCallback(7), nullptr);
    scnKill();
    ASSERT_EQ(scnInit(), 1);
    EXPECT_EQ(scnGetPassCallback(3), nullptr);
}

// ---------------------------------------------------------------- world passes

TEST_F(ScnTest, LegacyWorldPassOrder)
{
    if (!legacy_)
        GTEST_SKIP() << "legacy pass";
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    Objects objects(4);
    oglMaterial* m = material();
    OBJECT* opaque = objects.add(q, m);
    OBJECT* nearOpaque = objects.add(q, m);
    rlistSet(RLIST_OPAQUE, {opaque});
    rlistSet(RLIST_NEAR_OPAQUE, {nearOpaque});
    scnRenderWorld();
    EXPECT_TRUE(inOrder(names(), {"lightRunCallbacks", "oglMaterial::apply", "oglDrawNormalMapList",
                                  "oglDrawSpecularMapList", "waterDrawLists", "tslAnimUpdateCorpses", "atfDrawTrees",
                                  "grassDraw", "wmDrawMarkers", "skySunGlareFinish", "skySunGlareOcclusionPass",
                                  "nearPass", "scnRenderNearOpaque", "scnRenderNearTranslucent"}));
    // Particles go off-screen before the main lists.
    EXPECT_TRUE(inOrder(names(), {"fxDrawParticles", "lightRunCallbacks"}));
}

TEST_F(ScnTest, ParticlePassClearsItsTargetBlackAndPutsTheClearColourBack)
{
    ASSERT_NE(scnGetParticleTarget(), nullptr);
    oglSetRenderState(oglRENDERSTATE_CLEARCOLOR, 0xFF606060u);
    scnRenderParticlesOffscreen();
    EXPECT_TRUE(has(legacy_ ? "fxDrawParticles" : "fxDrawParticlesCore"));
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_CLEARCOLOR), 0xFF606060u);
    // The window's next clear has the grey again.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kWidth, kHeight);
    oglClear(1);
    EXPECT_NEAR(red(pixel(kWidth / 2, kHeight / 2)), 0x60, 2);
}

TEST_F(ScnTest, CoreWorldPassOrder)
{
    if (legacy_)
        GTEST_SKIP() << "core pass";
    scnRenderWorldCore();
    EXPECT_TRUE(inOrder(names(), {"scnBuildRenderLists", "atfUpdateCulling", "fxClearParticleLists", "grassPrepareFrame",
                                  "fxDrawParticlesCore", "waterResetNearest", "scene:bind", "skyRenderCore",
                                  "trnRender", "waterDraw", "tslAnimUpdateCorpses", "wmDrawMarkersCore",
                                  "skySunGlareFinish", "nearPass", "persSelectGunsight", "scene:unbind",
                                  "skySunGlareOcclusionPass"}));
}

OBJECT* g_waitingNormalMap = nullptr;
size_t g_normalMapsLeftInReflection = 99;
int queueDuringReflection(const char* step, int value)
{
    if (strcmp(step, "atfDrawTreesReflected") == 0)
        oglNormalMapObjectHookCore(g_waitingNormalMap);
    if (strcmp(step, "oglDrawSpecularMapListCore") == 0 && scnGetRenderPass() == SCN_PASS_REFLECTION)
        g_normalMapsLeftInReflection = oglNormalMapQueue().size();
    return recordStep(step, value);
}

// The core reflection pass draws the normal-mapped objects that waited for it.
TEST_F(ScnTest, CoreReflectionPassDrawsTheWaitingNormalMaps)
{
    if (legacy_)
        GTEST_SKIP() << "core reflection pass";
    prefAppWaterreflections = 1;
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    Objects objects(1);
    g_waitingNormalMap = objects.add(q, material());
    g_normalMapsLeftInReflection = 99;
    scnSetStepHook(queueDuringReflection);
    scnRenderWorldCore();
    EXPECT_TRUE(has("reflection:clear"));
    EXPECT_EQ(g_normalMapsLeftInReflection, 0u);
    oglClearNormalMapQueue();
}

// On the core path the near opaque list applies a material once for a run of objects, and
// again after an object drawn from its own writable vertex copy.
TEST_F(ScnTest, CoreNearListAppliesTheMaterialAgainAfterAWritableCopy)
{
    if (legacy_)
        GTEST_SKIP() << "core near list";
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    Objects objects(3);
    oglMaterial* m = material();
    OBJECT* a = objects.add(q, m);
    OBJECT* b = objects.add(q, m);
    OBJECT* c = objects.add(q, m);
    rlistSet(RLIST_NEAR_OPAQUE, {a, b, c});
    scnRenderMainCore();
    const size_t plain = valuesOf("oglMaterial::apply").size();
    EXPECT_GE(plain, 1u);
    g_steps.clear();
    a->vertices = a->baseVertices; // a writable copy
    rlistSet(RLIST_NEAR_OPAQUE, {a, b, c});
    scnRenderMainCore();
    EXPECT_EQ(valuesOf("oglMaterial::apply").size(), plain + 1);
    a->vertices = nullptr;
}

TEST_F(ScnTest, ReflectionsOffNeverBindTheTarget)
{
    prefAppWaterreflections = 0;
    if (legacy_)
        scnRenderWorld();
    else
        scnRenderWorldCore();
    EXPECT_FALSE(has("reflection:clear"));
    for (const Step& s : g_steps)
        EXPECT_NE(s.mask, SCN_PASS_REFLECTION) << s.name;
}

TEST_F(ScnTest, ReflectionWithoutNearWaterBindsClearsAndUnbinds)
{
    if (!legacy_)
        GTEST_SKIP() << "the visibility test belongs to the legacy path";
    prefAppWaterreflections = 1;
    scnRenderWorld();
    EXPECT_TRUE(inOrder(names(), {"reflection:clear", "waterIsReflectionVisible", "reflection:unbind"}));
    EXPECT_FALSE(has("skyRender"));
    for (const Step& s : g_steps)
        EXPECT_NE(s.mask, SCN_PASS_REFLECTION) << s.name;
    EXPECT_EQ(scnGetRenderPass(), SCN_PASS_NORMAL);
}

TEST_F(ScnTest, ReflectionPassPutsMapPreferencesBackAsZeroOrOne)
{
    if (!legacy_)
        GTEST_SKIP() << "legacy reflection pass";
    prefAppWaterreflections = 1;
    g_answers["waterIsReflectionVisible"] = 1;
    struct Row {
        int normalBefore, specularBefore, normalAfter, specularAfter;
    };
    for (const Row& r : {Row{5, 0, 1, 0}, Row{0, 3, 0, 1}, Row{1, 1, 1, 1}}) {
        g_steps.clear();
        prefAppNormalmaps = r.normalBefore;
        prefAppBspecular = r.specularBefore;
        scnRenderWorld();
        EXPECT_EQ(g_normalMapsDuringSky, 0);
        EXPECT_EQ(prefAppNormalmaps, r.normalAfter);
        EXPECT_EQ(prefAppBspecular, r.specularAfter);
        // The mask is 2 inside the pass and 1 again after it.
        auto sky = std::find_if(g_steps.begin(), g_steps.end(), [](const Step& s) { return s.name == "skyRender"; });
        ASSERT_NE(sky, g_steps.end());
        EXPECT_EQ(sky->mask, SCN_PASS_REFLECTION);
        EXPECT_EQ(scnGetRenderPass(), SCN_PASS_NORMAL);
    }
    prefAppNormalmaps = 1;
    prefAppBspecular = 0;
}

int g_kind3Phase1 = 1;
int kind3(int phase) { return phase == 1 ? g_kind3Phase1 : 1; }

TEST_F(ScnTest, Kind3CallbackStopsTheNearPass)
{
    if (!legacy_)
        GTEST_SKIP() << "pass callbacks guard the legacy near pass";
    g_answers["ShadowMap::isActive"] = 1;
    for (int answer : {1, 0}) {
        g_steps.clear();
        g_kind3Phase1 = answer;
        ASSERT_EQ(scnSetPassCallback(kind3, 3), 1);
        scnRenderWorld();
        EXPECT_TRUE(has("nearPass"));
        EXPECT_EQ(has("scnRenderNearOpaque"), answer == 1);
        EXPECT_EQ(has("scnRenderNearTranslucent"), answer == 1);
    }
}

TEST_F(ScnTest, NoCallbacksRunEveryNearStep)
{
    if (!legacy_)
        GTEST_SKIP() << "legacy near pass";
    scnRenderWorld();
    EXPECT_TRUE(inOrder(names(), {"nearPass", "scnRenderNearOpaque", "scnRenderNearTranslucent"}));
}

TEST_F(ScnTest, PassWithoutItsTargetIsSkippedAndLoggedOnce)
{
    scnKill();
    prefAppWaterreflections = 1;
    g_answers["waterIsReflectionVisible"] = 1;
    dbgSetCategories(DBG_ALL, true);
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 3; ++frame) {
        if (legacy_)
            scnRenderWorld();
        else
            scnRenderWorldCore();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("no reflection target"), 1u);
    EXPECT_EQ(count("no particle target"), 1u);
    EXPECT_FALSE(has("reflection:clear"));
    EXPECT_FALSE(has("skyRender"));
    EXPECT_EQ(scnGetRenderPass(), SCN_PASS_NORMAL);
    // After the scene is stopped again it says so once more.
    scnKill();
    testing::internal::CaptureStderr();
    if (legacy_)
        scnRenderWorld();
    else
        scnRenderWorldCore();
    const std::string again = testing::internal::GetCapturedStderr();
    EXPECT_NE(again.find("no reflection target"), std::string::npos);
    EXPECT_NE(again.find("no particle target"), std::string::npos);
    prefAppWaterreflections = 0;
}

// ---------------------------------------------------------------- list loops

// Every render state and the stage states of the first units, read from the device cache.
std::vector<uint32_t> stateSnapshot()
{
    std::vector<uint32_t> s;
    for (int i = 0; i < OGL_RENDERSTATE_COUNT; ++i)
        s.push_back(oglGetRenderState(i));
    for (int unit = 0; unit < 2; ++unit)
        for (int i = 0; i < OGL_TEXSTAGE_COUNT; ++i)
            s.push_back(oglGetTextureStageState(unit, i));
    return s;
}

TEST_F(ScnTest, EmptyOpaqueListSetsNoState)
{
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    const std::vector<uint32_t> before = stateSnapshot();
    scnRenderOpaque();
    scnRenderObjects();
    EXPECT_EQ(stateSnapshot(), before);
    EXPECT_FALSE(has("oglMaterial::apply"));
}

TEST_F(ScnTest, OneMaterialAppliedOnceForTwoObjects)
{
    if (!legacy_)
        GTEST_SKIP() << "legacy opaque loop";
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    Objects objects(3);
    oglMaterial* m = material();
    OBJECT* a = objects.add(q, m);
    OBJECT* b = objects.add(q, m);
    rlistSet(RLIST_OPAQUE, {a, b});
    scnRenderOpaque();
    EXPECT_EQ(valuesOf("oglMaterial::apply").size(), 1u);
    // Bit 0 of the first flag word asks for the material again.
    g_steps.clear();
    b->flags |= OBJECT_VISIBLE;
    scnRenderOpaque();
    EXPECT_EQ(valuesOf("oglMaterial::apply").size(), 2u);
}

TEST_F(ScnTest, InteriorSubstitutionSparesGlassMaterials)
{
    if (!legacy_)
        GTEST_SKIP() << "legacy opaque loop";
    OglMaterialDesc desc = {};
    const int perspex = oglAddMaterial(&desc);
    const int interior = oglAddMaterial(&desc);
    const int plain = oglAddMaterial(&desc);
    ASSERT_GE(plain, 0);
    oglSetMaterialEntryName(perspex, "perspex");
    oglRegisterMaterialName("perspex", perspex);
    oglSetMaterialEntryName(interior, "interior");
    oglRegisterMaterialName("interior", interior);
    scnResolveMaterials(true);
    ASSERT_EQ(scnGetMaterialIndex(SCN_MAT_PERSPEX), perspex);

    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    Objects objects(2);
    struct Row {
        int index;
        uint32_t flags3;
        std::vector<int> applied;
    };
    const Row rows[] = {
        {perspex, OBJECT3_INTERIOR, {perspex}},
        {plain, OBJECT3_INTERIOR, {interior, plain}}, // substituted, then its own put back
        {plain, 0, {plain}},
    };
    for (const Row& r : rows) {
        g_steps.clear();
        OBJECT* o = objects.add(q, material());
        o->materialIndex = int16_t(r.index);
        o->flags3 = r.flags3;
        rlistSet(RLIST_OPAQUE, {o});
        scnRenderOpaque();
        EXPECT_EQ(valuesOf("oglMaterial::apply"), r.applied) << r.index;
    }
}

TEST_F(ScnTest, CoreBatchesOfAThousand)
{
    if (legacy_)
        GTEST_SKIP() << "instancing belongs to the core path";
    struct Row {
        int objects;
        std::vector<int> instanced;
        int single;
    };
    const Row rows[] = {
        {2500, {1000, 1000, 500}, 0},
        {1000, {1000}, 0},
        {1001, {1000}, 1},
        {1, {}, 1},
        {2, {2}, 0},
    };
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    oglMaterial* m = material();
    for (const Row& r : rows) {
        Objects objects(size_t(r.objects));
        for (int i = 0; i < r.objects; ++i)
            objects.add(q, m)->matrix[12] = float(i);
        rlistSet(RLIST_OPAQUE, objects.all());
        g_steps.clear();
        scnRenderObjects();
        EXPECT_EQ(valuesOf("scnDrawEntityInstanced"), r.instanced) << r.objects;
        EXPECT_EQ(int(valuesOf("scnDrawEntityCore").size()), r.single) << r.objects;
        rlistClear();
    }
}

// What the program of each core object draw is told of lighting: lit for a node with both lit bits,
// unlit for one with one bit or none, while the world pass holds the device's switch off and
// locked; the program takes the device's value again after the draw.
std::vector<float> g_lightingAtDraw;
// As the GL program holds it (what the draw reads), -1 without a program or the uniform.
float programLighting()
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    const GLint at = program ? glGetUniformLocation(GLuint(program), "lighting_enabled") : -1;
    float v[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    if (at >= 0)
        glGetUniformfv(GLuint(program), at, v);
    return v[0];
}
int recordLightingAtDraw(const char* step, int value)
{
    if (strcmp(step, "scnDrawEntityCore") == 0 || strcmp(step, "scnDrawEntityInstanced") == 0)
        g_lightingAtDraw.push_back(programLighting());
    return recordStep(step, value);
}

TEST_F(ScnTest, CoreObjectDrawsAreLitAsTheirLitBitsSay)
{
    if (legacy_)
        GTEST_SKIP() << "the legacy entity states switch the device (EntityStatesAreUndoneExactly)";
    struct Row {
        uint32_t bits;
        float lit;
    };
    const Row rows[] = {{0x2 | 0x4, 1.0f}, {0x2, 0.0f}, {0x4, 0.0f}, {0, 0.0f}};
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    scnSetStepHook(recordLightingAtDraw);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    oglLockRenderState(oglRENDERSTATE_LIGHTING, true);
    for (const Row& r : rows) {
        for (int count : {1, 2}) {
            Objects objects(2);
            oglMaterial* m = material();
            std::vector<OBJECT*> list;
            for (int i = 0; i < count; ++i) {
                OBJECT* o = objects.add(q, m);
                o->flags |= r.bits;
                o->matrix[12] = float(i);
                list.push_back(o);
            }
            g_lightingAtDraw.clear();
            rlistSet(RLIST_OPAQUE, list);
            scnRenderObjects();
            rlistClear();
            EXPECT_EQ(g_lightingAtDraw, std::vector<float>{r.lit}) << std::hex << r.bits << " objects " << count;
            EXPECT_EQ(programLighting(), 0.0f);
        }
    }
    // The near list of the core pass alike.
    Objects objects(2);
    oglMaterial* m = material();
    OBJECT* lit = objects.add(q, m);
    lit->flags |= 0x6;
    OBJECT* flat = objects.add(q, m);
    g_lightingAtDraw.clear();
    rlistSet(RLIST_NEAR_OPAQUE, {lit, flat, lit});
    scnRenderMainCore();
    rlistClear();
    EXPECT_EQ(g_lightingAtDraw, (std::vector<float>{1.0f, 0.0f, 1.0f}));
    oglLockRenderState(oglRENDERSTATE_LIGHTING, false);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_LIGHTING), 0u);
}

TEST_F(ScnTest, TwoMeshesSplitABatch)
{
    if (legacy_)
        GTEST_SKIP() << "instancing belongs to the core path";
    Quad q1, q2;
    fillQuad(q1, 0.5f, 0.0f);
    fillQuad(q2, 0.25f, 0.0f);
    Objects objects(4);
    oglMaterial* m = material();
    OBJECT* a1 = objects.add(q1, m);
    OBJECT* a2 = objects.add(q1, m);
    OBJECT* b1 = objects.add(q2, m);
    OBJECT* b2 = objects.add(q2, m);
    rlistSet(RLIST_OPAQUE, {a1, a2, b1, b2});
    scnRenderObjects();
    EXPECT_EQ(valuesOf("scnDrawEntityInstanced"), (std::vector<int>{2, 2}));

    // Added straight to the batch: the first mesh's placements are drawn before the second's.
    g_steps.clear();
    scnRenderInstanceBatch(a1, false);
    scnRenderInstanceBatch(a2, false);
    scnRenderInstanceBatch(b1, false);
    int pending = 0;
    scnGetInstanceBatch(&pending);
    EXPECT_EQ(pending, 1);
    EXPECT_EQ(valuesOf("scnDrawEntityInstanced"), (std::vector<int>{2}));
    scnRenderInstanceBatch(b1, true);
    scnGetInstanceBatch(&pending);
    EXPECT_EQ(pending, 0);
}

TEST_F(ScnTest, InstanceRecordHoldsRotationTranslationAndAlpha)
{
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    Objects objects(1);
    OBJECT* o = objects.add(q, material());
    // A quarter turn about z: quaternion (0, 0, sin 45, cos 45) up to sign.
    const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    memcpy(o->matrix, m, sizeof m);
    o->alphaRef = 51;
    ScnInstanceRecord r;
    scnFillInstanceRecord(o, &r);
    const float s = std::sqrt(0.5f);
    EXPECT_NEAR(std::fabs(r.rotation[2]), s, 1e-6f);
    EXPECT_NEAR(std::fabs(r.rotation[3]), s, 1e-6f);
    EXPECT_NEAR(r.rotation[0], 0.0f, 1e-6f);
    EXPECT_NEAR(r.rotation[1], 0.0f, 1e-6f);
    EXPECT_EQ(r.translation[0], 10.0f);
    EXPECT_EQ(r.translation[1], 20.0f);
    EXPECT_EQ(r.translation[2], 30.0f);
    EXPECT_FLOAT_EQ(r.alpha, 0.2f);

    // The placement shader turns v by q as v + 2 q.xyz x (q.xyz x v + w v): x must go where the
    // matrix sends it (row vectors: x times the matrix is its first row, +y).
    auto cross = [](const float a[3], const float b[3], float out[3]) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    const float v[3] = {1, 0, 0};
    float c1[3], inner[3], c2[3];
    cross(r.rotation, v, c1);
    for (int i = 0; i < 3; ++i)
        inner[i] = c1[i] + r.rotation[3] * v[i];
    cross(r.rotation, inner, c2);
    EXPECT_NEAR(v[0] + 2 * c2[0], 0.0f, 1e-5f);
    EXPECT_NEAR(v[1] + 2 * c2[1], 1.0f, 1e-5f);
    EXPECT_NEAR(v[2] + 2 * c2[2], 0.0f, 1e-5f);
}

TEST_F(ScnTest, InstancedBatchPlacesEveryObject)
{
    Quad q;
    fillQuad(q, 0.2f, 0.0f);
    Objects objects(3);
    oglMaterial* m = material();
    std::vector<OBJECT*> list;
    for (float x : {-0.6f, 0.0f, 0.6f}) {
        OBJECT* o = objects.add(q, m);
        o->matrix[12] = x;
        list.push_back(o);
    }
    rlistSet(RLIST_OPAQUE, list);
    clearBlue();
    scnRenderObjects();
    fboBindDefault();
    for (int x : {kWidth / 2 - int(0.6f * kWidth / 2), kWidth / 2, kWidth / 2 + int(0.6f * kWidth / 2)})
        EXPECT_LT(blue(pixel(x, kHeight / 2)), 64) << x;
    // Between the objects the clear colour stays.
    EXPECT_GT(blue(pixel(kWidth / 2 - int(0.3f * kWidth / 2), kHeight / 2)), 192);
}

// ---------------------------------------------------------------- entity drawing

TEST_F(ScnTest, PrimitiveOfTheFlags)
{
    struct Row {
        uint32_t flags;
        uint32_t primitive;
    };
    const Row rows[] = {
        {0x40 | 0x100, GL_LINE_STRIP}, {0x80, GL_LINE_STRIP},  {0x100 | 0x20, GL_TRIANGLES},
        {0x100, GL_TRIANGLE_FAN},       {0x200, GL_TRIANGLES}, {0, GL_POINTS},
    };
    OBJECT o;
    memset(&o, 0, sizeof o);
    for (const Row& r : rows) {
        o.flags = r.flags;
        EXPECT_EQ(scnPrimitiveOf(&o), r.primitive) << std::hex << r.flags;
    }
}

TEST_F(ScnTest, ImmediateWithoutPrimitiveChangesNothing)
{
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    Objects objects(1);
    OBJECT* o = objects.add(q, material());
    o->flags = OBJECT_DEBRIS | OBJECT_NOFILTER;
    const std::vector<uint32_t> before = stateSnapshot();
    EXPECT_EQ(scnRenderEntityImmediate(o), 1);
    EXPECT_EQ(stateSnapshot(), before);
}

TEST_F(ScnTest, EntityStatesAreUndoneExactly)
{
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    Objects objects(1);
    OBJECT* o = objects.add(q, material());
    o->flags |= OBJECT_DEBRIS | OBJECT_NOFILTER | OBJECT_MUZZLEFLASH;
    o->flags2 = 0x10 | OBJECT2_ADDITIVE | 0x100;
    scnResetEntityStates();
    const std::vector<uint32_t> reset = stateSnapshot();
    scnApplyEntityStates(o);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_LIGHTING), 0u);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_CULLENABLE), 0u);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_ZFUNC), uint32_t(GL_ALWAYS));
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_ZWRITEENABLE), 0u);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_DESTBLEND), uint32_t(GL_ONE));
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_FOGENABLE), 0u);
    EXPECT_EQ(oglGetTextureStageState(0, oglTEXSTAGE_MINFILTER), uint32_t(GL_NEAREST));
    scnRestoreEntityStates(o);
    EXPECT_EQ(stateSnapshot(), reset);
}

// The legacy geometry draw of the object's own vertices says whether it drew: indexed or not.
TEST_F(ScnTest, LegacyGeometryDrawOfOwnVerticesSaysWhetherItDrew)
{
    if (!legacy_)
        GTEST_SKIP() << "the legacy path draws own vertices this way";
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    Objects objects(3);
    OBJECT* indexed = objects.add(q, material());
    OBJECT* plain = objects.add(q, material());
    plain->flags &= ~OBJECT_INDEXED;
    plain->indices = nullptr;
    plain->vertexCount = 3;
    OBJECT* empty = objects.add(q, material());
    empty->baseVertices = nullptr;
    EXPECT_EQ(scnDrawEntityGeometryLegacy(GL_TRIANGLES, indexed), 1);
    EXPECT_EQ(scnDrawEntityGeometryLegacy(GL_TRIANGLES, plain), 1);
    EXPECT_EQ(scnDrawEntityGeometryLegacy(GL_TRIANGLES, empty), 0);
}

std::vector<OBJECT*> g_treeDrawn;
bool recordTreeDraw(OBJECT* o)
{
    g_treeDrawn.push_back(o);
    return true;
}

// A tree walk draws the members that are visible, not skipped and not hidden, children depth
// first, siblings in order.
TEST_F(ScnTest, ObjectTreeDrawsOnlyVisibleUnskippedUnhiddenMembers)
{
    if (!legacy_)
        GTEST_SKIP() << "the tree walk is the legacy path's";
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    Objects objects(6);
    OBJECT* root = objects.add(q, material());
    OBJECT* shown = objects.add(q, material());
    OBJECT* skipped = objects.add(q, material());
    OBJECT* hidden = objects.add(q, material());
    OBJECT* invisible = objects.add(q, material());
    OBJECT* grandchild = objects.add(q, material());
    for (OBJECT* o : objects.all()) {
        o->flags |= OBJECT_VISIBLE;
        o->drawHook = recordTreeDraw;
    }
    skipped->flags |= OBJECT_SKIPDRAWING;
    hidden->flags2 |= OBJECT2_HIDDEN;
    invisible->flags &= ~OBJECT_VISIBLE;
    root->child = shown;
    shown->sibling = skipped;
    skipped->sibling = hidden;
    hidden->sibling = invisible;
    skipped->child = grandchild;
    g_treeDrawn.clear();
    scnRenderObjectTree(root);
    EXPECT_EQ(g_treeDrawn, (std::vector<OBJECT*>{root, shown, grandchild}));
    scnRenderEntityLegacy(nullptr);
}

TEST_F(ScnTest, InvalidPoolPartLogsEachDraw)
{
    if (!legacy_)
        GTEST_SKIP() << "the legacy path tests the part id";
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    Objects objects(1);
    OBJECT* o = objects.add(q, material());
    POOL_OBJECT model;
    memset(&model, 0, sizeof model);
    RefPtr<oglVertexBuffer> vb = new oglVertexBuffer;
    model.vertexBuffer = vb.get();
    ObMeshRecord mesh = {0, nullptr, -1};
    o->model = &model;
    o->mesh = &mesh;
    dbgSetCategories(DBG_ALL, true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(scnDrawEntityGeometryLegacy(GL_TRIANGLES, o), 0);
    EXPECT_EQ(scnDrawEntityGeometryLegacy(GL_TRIANGLES, o), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    size_t count = 0;
    for (size_t at = log.find("Invalid VBOID"); at != std::string::npos; at = log.find("Invalid VBOID", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
}

// A pool model's nodes draw from the model's buffer, made at the first draw: once the client
// copy is collapsed, whatever still covers the centre came from the buffer, and only a buffer
// filled once (not again each frame from the collapsed copy) still shows the quad. An instance
// with a writable copy of its own draws that copy.
TEST_F(ScnTest, PooledModelDrawsFromItsBufferMadeOnce)
{
    Quad q, left;
    fillQuad(q, 0.5f, 0.0f);
    fillQuad(left, 0.2f, 0.0f);
    for (OB_VERTEX& v : left.vertices)
        v.pos[0] -= 0.6f;
    // Opaque vertex colours: an immediate draw takes them, and a blended draw of alpha 0 leaves
    // nothing to see.
    for (Quad* quad : {&q, &left})
        for (OB_VERTEX& v : quad->vertices) {
            const uint8_t red[4] = {0xFF, 0, 0, 0xFF};
            memcpy(v.colour, red, 4);
        }
    Objects objects(3);
    OBJECT* node = objects.add(q, material());
    OBJECT* instance = objects.add(q, material());
    OBJECT* moved = objects.add(q, material());
    POOL_OBJECT model;
    memset(&model, 0, sizeof model);
    model.root = node;
    for (OBJECT* o : {instance, moved}) {
        o->model = &model;
        o->modelNode = node;
        o->flags2 |= OBJECT2_SHAREDVERTS;
    }
    moved->vertices = left.vertices;
    auto covered = [&](OBJECT* o, bool immediate) {
        clearBlue();
        oglSetViewMatrix(kIdentity);
        oglSetWorldMatrix(kIdentity);
        if (immediate) {
            EXPECT_EQ(scnRenderEntityImmediate(o), 1);
        } else {
            rlistSet(RLIST_OPAQUE, {o});
            if (legacy_)
                scnRenderOpaque();
            else
                scnRenderObjects();
            fboBindDefault();
        }
        return std::pair<bool, bool>{blue(pixel(kWidth / 2, kHeight / 2)) < 64, blue(pixel(kWidth / 5, kHeight / 2)) < 64};
    };
    EXPECT_EQ(covered(instance, false), std::make_pair(true, false));
    oglVertexBuffer* vb = model.vertexBuffer;
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->partCount(), 1);
    ASSERT_NE(node->mesh, nullptr);
    EXPECT_EQ(node->mesh->partId, 0);
    for (OB_VERTEX& v : q.vertices)
        memset(v.pos, 0, sizeof v.pos);
    for (bool immediate : {false, true}) {
        for (int frame = 0; frame < 2; ++frame)
            EXPECT_EQ(covered(instance, immediate), std::make_pair(true, false)) << immediate << frame;
        EXPECT_EQ(covered(moved, immediate), std::make_pair(false, true)) << immediate;
    }
    EXPECT_EQ(model.vertexBuffer, vb);
    EXPECT_EQ(vb->partCount(), 1);
    rlistClear();
    delete node->mesh;
    node->mesh = nullptr;
    refDrop(model.vertexBuffer);
}

// The pool's own instances of a registered model draw from the one buffer their model makes at
// the first draw, both of them, until the pool goes; the pool's shutdown releases the buffer (a
// leak fails the leak checker).
TEST_F(ScnTest, PoolInstancesShareTheModelsBufferUntilThePoolGoes)
{
    ASSERT_TRUE(obmainInit());
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    OBJECT* root = obCreateMeshObject("quad", 4, 2);
    ASSERT_NE(root, nullptr);
    memcpy(root->baseVertices, q.vertices, sizeof q.vertices);
    memcpy(root->indices, q.indices, sizeof q.indices);
    root->flags = OBJECT_VISIBLE | OBJECT_INDEXED | 0x200;
    POOL_OBJECT* model = obpoolRegisterModel("test\\quad", root);
    ASSERT_NE(model, nullptr);
    OBJECT* a = obpoolCreateInstanceAt(model, kIdentity);
    OBJECT* b = obpoolCreateInstanceAt(model, kIdentity);
    ASSERT_TRUE(a && b);
    auto covers = [&](OBJECT* o) {
        clearBlue();
        oglSetViewMatrix(kIdentity);
        oglSetWorldMatrix(kIdentity);
        EXPECT_EQ(scnRenderEntityImmediate(o), 1);
        return blue(pixel(kWidth / 2, kHeight / 2)) < 64;
    };
    EXPECT_TRUE(covers(a));
    oglVertexBuffer* vb = model->vertexBuffer;
    ASSERT_NE(vb, nullptr);
    // The instances read the model's base array: collapsed, only the buffer still holds the quad.
    for (int i = 0; i < 4; ++i)
        memset(root->baseVertices[i].pos, 0, sizeof root->baseVertices[i].pos);
    EXPECT_TRUE(covers(a));
    EXPECT_TRUE(covers(b));
    EXPECT_EQ(model->vertexBuffer, vb);
    obmainKill();
}

// ---------------------------------------------------------------- vertex-array meshes, water layer

// The client copy of the vertices is collapsed after the mesh is made: whatever still covers the
// window's centre came from the mesh's own buffers.
TEST_F(ScnTest, VertexArrayMeshDrawsFromItsBuffersAndCountsOneTriangleList)
{
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    Objects objects(1);
    OBJECT* o = objects.add(q, material());
    VboMesh* mesh = vboMeshCreate(o);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->ready);
    EXPECT_EQ(mesh->indexCount, 6);
    EXPECT_TRUE(o->flags2 & OBJECT2_MESHRECORD);
    for (OB_VERTEX& v : q.vertices)
        memset(v.pos, 0, sizeof v.pos);
    rlistSet(RLIST_OPAQUE, {o});
    clearBlue();
    oglResetRenderCounters();
    if (legacy_)
        scnRenderOpaque();
    else
        scnRenderObjects();
    fboBindDefault();
    const OglRenderCounters counters = oglGetRenderCounters();
    EXPECT_EQ(counters.indexedDraws, 1u);
    EXPECT_EQ(counters.indexedPrimitives, 2u);
    EXPECT_EQ(counters.indices, 6u);
    EXPECT_LT(blue(pixel(kWidth / 2, kHeight / 2)), 64);
    EXPECT_GT(blue(pixel(1, 1)), 192);
    vboMeshFree(o);
    EXPECT_EQ(o->arrayMesh, nullptr);
    EXPECT_FALSE(o->flags2 & OBJECT2_MESHRECORD);
}

// Immediate draws take a ready mesh even with the second word's bit clear; limited to positions
// it still covers the same pixels.
TEST_F(ScnTest, ImmediateDrawTakesAReadyMeshLimitedOrNot)
{
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    Objects objects(1);
    OBJECT* o = objects.add(q, material());
    VboMesh* mesh = vboMeshCreate(o);
    ASSERT_NE(mesh, nullptr);
    o->flags2 &= ~uint32_t(OBJECT2_MESHRECORD);
    for (OB_VERTEX& v : q.vertices)
        memset(v.pos, 0, sizeof v.pos);
    for (uint32_t attributes : {uint32_t(VBO_MESH_ALL), uint32_t(VBO_MESH_POSITIONS)}) {
        mesh->attributes = attributes;
        clearBlue();
        oglSetViewMatrix(kIdentity);
        oglSetWorldMatrix(kIdentity);
        EXPECT_EQ(scnRenderEntityImmediate(o), 1);
        // Black from the vertex colours, or on the core path white where only positions are sent.
        EXPECT_NE(pixel(kWidth / 2, kHeight / 2), pixel(1, 1)) << attributes;
        EXPECT_GT(blue(pixel(1, 1)), 192) << attributes;
    }
    // A mesh that isn't ready is never drawn: the collapsed client copy covers nothing.
    mesh->ready = false;
    clearBlue();
    EXPECT_EQ(scnRenderEntityImmediate(o), 1);
    EXPECT_GT(blue(pixel(kWidth / 2, kHeight / 2)), 192);
    mesh->ready = true;
    vboMeshFree(o);
}

// A propeller disc's node draws itself through the cockpit's callback from the scene's list: its
// quad covers the middle in its own vertex colour as the ordinary draw would, and the hook is back
// in place afterwards.
TEST_F(ScnTest, APropellerDiscDrawsThroughItsOwnCallback)
{
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    for (OB_VERTEX& v : q.vertices) {
        const uint8_t red[4] = {0xFF, 0, 0, 0xFF};
        memcpy(v.colour, red, 4);
    }
    Objects objects(1);
    OBJECT* o = objects.add(q, material());
    o->flags |= OBJECT_USERDRAW;
    o->drawHook = cockpitDrawPropeller;
    rlistSet(RLIST_OPAQUE, {o});
    auto draw = [&] {
        clearBlue();
        oglSetWorldMatrix(kIdentity);
        if (legacy_)
            scnRenderOpaque();
        else
            scnRenderObjects();
        fboBindDefault();
    };
    oglResetRenderCounters();
    draw();
    EXPECT_EQ(oglGetRenderCounters().totalDraws, 1u) << "the list leaves a node its hook drew";
    const uint32_t centre = pixel(kWidth / 2, kHeight / 2);
    EXPECT_GT(red(centre), 128) << std::hex << centre;
    EXPECT_LT(green(centre), 64) << std::hex << centre;
    EXPECT_LT(blue(centre), 64) << std::hex << centre;
    EXPECT_GT(blue(pixel(1, 1)), 192);
    EXPECT_EQ(o->drawHook, cockpitDrawPropeller);
    // The node's own world matrix places it: collapsed to a point, it covers nothing.
    for (int i : {0, 5, 10})
        o->matrix[i] = 0;
    draw();
    EXPECT_GT(blue(pixel(kWidth / 2, kHeight / 2)), 192);
    rlistSet(RLIST_OPAQUE, {});
}

TEST_F(ScnTest, MeshOfABrokenIndexListIsRefused)
{
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    q.indices[4] = 9;
    Objects objects(1);
    OBJECT* o = objects.add(q, material());
    EXPECT_EQ(vboMeshCreate(o), nullptr);
    EXPECT_EQ(o->arrayMesh, nullptr);
    EXPECT_FALSE(o->flags2 & OBJECT2_MESHRECORD);
}

int g_waterTexture = 0;
int waterLoader(const char*, int, int) { return g_waterTexture++; }

// An object with one of the terrain's water textures gets the water layer drawn over it, and the
// blend states are back as the layer found them.
TEST_F(ScnTest, WaterTexturedObjectDrawsTheWaterLayer)
{
    trnldrSetHooks({nullptr, nullptr, nullptr, waterLoader, nullptr});
    g_waterTexture = 300;
    ASSERT_EQ(trnwtrInit("water"), 1);
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    Objects objects(1);
    OBJECT* o = objects.add(q, material());
    struct Row {
        int texture;
        uint32_t draws;
    };
    for (const Row& r : {Row{-1, 1}, Row{299, 1}, Row{300, 2}, Row{307, 2}, Row{308, 1}}) {
        o->textureIndex = int16_t(r.texture);
        oglSetRenderState(oglRENDERSTATE_SRCBLEND, GL_SRC_ALPHA);
        oglSetRenderState(oglRENDERSTATE_DESTBLEND, GL_ONE_MINUS_SRC_ALPHA);
        oglResetRenderCounters();
        EXPECT_EQ(scnRenderEntityImmediate(o), 1) << r.texture;
        EXPECT_EQ(oglGetRenderCounters().totalDraws, r.draws) << r.texture;
        EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_SRCBLEND), uint32_t(GL_SRC_ALPHA)) << r.texture;
        EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_DESTBLEND), uint32_t(GL_ONE_MINUS_SRC_ALPHA)) << r.texture;
    }
    delete[] o->vertices; // the writable copy the layer's light vector went into
    o->vertices = nullptr;
    // The made-up indices name no texture: nothing for the kill to free but the set.
    trnwtrKill();
    trnldrSetHooks({nullptr, nullptr, nullptr, nullptr, nullptr});
    EXPECT_EQ(trnwtrIsWaterTexture(300), 0);
}

// The device state of each geometry draw of an immediate draw, read from GL just after it.
struct PassState {
    GLint depthFunc, env[2], combine[2];
    GLboolean texturing[2];
    float textureMatrix[2][16];
};
std::vector<PassState> g_passes;

PassState readPassState()
{
    PassState p{};
    glGetIntegerv(GL_DEPTH_FUNC, &p.depthFunc);
    GLint active = 0, matrixMode = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    for (int unit = 0; unit < 2; ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &p.env[unit]);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB, &p.combine[unit]);
        p.texturing[unit] = glIsEnabled(GL_TEXTURE_2D);
        glGetFloatv(GL_TEXTURE_MATRIX, p.textureMatrix[unit]);
    }
    glActiveTexture(GLenum(active));
    return p;
}

void recordPass(ScnDrawKind kind, OBJECT*, int)
{
    if (kind == SCN_DRAW_VERTICES)
        g_passes.push_back(readPassState());
}

bool isIdentity(const float* m)
{
    return std::equal(m, m + 16, kIdentity);
}

// The water layer on the legacy path: a second draw through the dot-product stages (LEQUAL for
// a node drawn from its own list), then one modulating stage and identity texture matrices.
TEST_F(ScnTest, WaterLayerStagesAndRestoreOnTheLegacyPath)
{
    if (!legacy_)
        GTEST_SKIP() << "texture stages are the legacy path's";
    trnldrSetHooks({nullptr, nullptr, nullptr, waterLoader, nullptr});
    g_waterTexture = 300;
    ASSERT_EQ(trnwtrInit("water"), 1);
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    Objects objects(1);
    OBJECT* o = objects.add(q, material());
    OB_VERTEX own[4];
    memcpy(own, q.vertices, sizeof own);
    const GLint defaultDepth = GLint(scnDefaultDepthFunc());
    struct Row {
        const char* what;
        int texture;
        bool ownList;
        size_t draws;
    } rows[] = {
        {"water, own list", 302, true, 2},
        {"water, vertex arrays", 302, false, 2},
        {"not water", 12, false, 1},
    };
    scnSetDrawHook(recordPass);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        o->textureIndex = int16_t(r.texture);
        o->flags = OBJECT_INDEXED | 0x200 | (r.ownList ? OBJECT_TERRAIN : 0u);
        o->ownVertices = r.ownList ? own : nullptr;
        o->ownVertexCount = r.ownList ? 4 : 0;
        g_passes.clear();
        EXPECT_EQ(objDraw(o), 1);
        ASSERT_EQ(g_passes.size(), r.draws);
        EXPECT_EQ(g_passes[0].depthFunc, defaultDepth);
        if (r.draws == 2) {
            const PassState& second = g_passes[1];
            EXPECT_EQ(second.depthFunc, r.ownList ? GL_LEQUAL : defaultDepth);
            EXPECT_EQ(second.env[0], GL_COMBINE);
            EXPECT_EQ(second.combine[0], GL_DOT3_RGB);
            EXPECT_EQ(second.env[1], GL_COMBINE);
            EXPECT_EQ(second.combine[1], GL_MODULATE);
            EXPECT_FALSE(isIdentity(second.textureMatrix[0])) << "the water matrix on the normal map";
            // The light vector rides in the colours the pass draws.
            const uint8_t* c = r.ownList ? own[0].colour : o->vertices[0].colour;
            EXPECT_EQ(c[3], 255);
        }
        const PassState after = readPassState();
        EXPECT_EQ(after.depthFunc, defaultDepth);
        EXPECT_EQ(after.env[0], GL_MODULATE);
        EXPECT_FALSE(after.texturing[1]) << "one stage";
        if (r.draws == 2) {
            EXPECT_FALSE(after.texturing[0]) << "the layer leaves texturing off";
        }
        EXPECT_TRUE(isIdentity(after.textureMatrix[0]));
        EXPECT_TRUE(isIdentity(after.textureMatrix[1]));
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        EXPECT_EQ(active, GL_TEXTURE0);
    }
    scnSetDrawHook(nullptr);
    o->ownVertices = nullptr;
    delete[] o->vertices; // the writable copy the light vector was written into
    o->vertices = nullptr;
    trnwtrKill();
    trnldrSetHooks({nullptr, nullptr, nullptr, nullptr, nullptr});
}

// ---------------------------------------------------------------- lens flare targets

TEST_F(ScnTest, FlareMakesQuarterSizeTargetsWithABlackGlow)
{
    CFlare* flare = CFlare::instance();
    ASSERT_TRUE(flare->loadTextures("flare"));
    Texture* glow = flare->glowTexture();
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->getTextureWidth(), kWidth / 4);
    EXPECT_EQ(glow->getTextureHeight(), kHeight / 4);
    ASSERT_NE(flare->glowTarget(), nullptr);
    ASSERT_TRUE(flare->glowTarget()->bind());
    uint8_t rgba[4] = {1, 1, 1, 1};
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    fboBindDefault();
    EXPECT_LE(std::max({rgba[0], rgba[1], rgba[2]}), 2);
    // A second load replaces the targets; the kill leaves the flare without a glow target.
    ASSERT_TRUE(flare->loadTextures("flare"));
    EXPECT_NE(flare->glowTexture(), nullptr);
    flareKill();
    EXPECT_EQ(flare->glowTexture(), nullptr);
    EXPECT_EQ(flare->glowTarget(), nullptr);
}

// ---------------------------------------------------------------- distance ranges

// A measured node 30 units away on the ground and 400 up, with a range of 0 to 100: a branch
// node (trees) measures the ground distance only and shows; any other node is hidden.
TEST_F(ScnTest, BranchNodesSwitchByGroundDistance)
{
    const int keepLodView = prefAppLodfieldofview;
    prefAppLodfieldofview = 0;
    oglSetPerspective(90.0f, 1.0f, 10000.0f); // field of view 90: no scaling
    struct Row {
        bool branchOnModel, branchOnNode;
        bool hidden;
    };
    for (const Row& r : {Row{false, false, true}, Row{true, false, false}, Row{false, true, false}}) {
        OBJECT model, node;
        memset(&model, 0, sizeof model);
        memset(&node, 0, sizeof node);
        node.flags = OBJECT_VISIBLE | 0x200;
        memcpy(node.matrix, kIdentity, sizeof kIdentity);
        node.matrix[12] = 30.0f;
        node.matrix[14] = 400.0f;
        node.distMinSq = 0.0f;
        node.distMaxSq = 100.0f * 100.0f;
        node.modelNode = &model;
        if (r.branchOnModel)
            model.poolNodeFlags = POOL_NODE_BRANCH;
        if (r.branchOnNode) {
            node.modelNode = nullptr;
            node.poolNodeFlags = POOL_NODE_BRANCH;
        }
        int changed = 0;
        // Starts hidden: a node shown by the rule is uncovered, changing its flags.
        node.flags |= OBJECT_SKIPDRAWING;
        EXPECT_EQ(scnUpdateLodVisibility(&node, nullptr, 1.0f, &changed), 1);
        EXPECT_EQ((node.flags & OBJECT_SKIPDRAWING) != 0, r.hidden) << r.branchOnModel << r.branchOnNode;
        EXPECT_EQ(changed, r.hidden ? 0 : 1);
    }
    prefAppLodfieldofview = keepLodView;
}

// ---------------------------------------------------------------- pixels

TEST_F(ScnTest, HandPlacedObjectReadsBack)
{
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    Objects objects(1);
    OBJECT* o = objects.add(q, material());
    rlistSet(RLIST_OPAQUE, {o});
    clearBlue();
    oglSetViewMatrix(kIdentity);
    oglSetProjectionMatrix(kIdentity);
    if (legacy_)
        scnRenderOpaque();
    else
        scnRenderObjects();
    fboBindDefault();
    const uint32_t centre = pixel(kWidth / 2, kHeight / 2);
    const uint32_t corner = pixel(1, 1);
    EXPECT_LT(blue(centre), 64) << std::hex << centre;
    EXPECT_GT(blue(corner), 192) << std::hex << corner;
}

// The near lists draw with the projection the near pass set, and leave it as they found it: the
// camera's placement matrix (here a shift that would carry the quad off the window) is no
// projection.
TEST_F(ScnTest, NearListsDrawWithTheProjectionInForce)
{
    if (!legacy_)
        GTEST_SKIP() << "the legacy near lists";
    for (const RlistKind kind : {RLIST_NEAR_OPAQUE, RLIST_NEAR_TRANSLUCENT}) {
        SCOPED_TRACE(int(kind));
        Quad q;
        fillQuad(q, 0.5f, 0.0f);
        for (OB_VERTEX& v : q.vertices)
            v.colour[3] = 0xFF; // shows through the blending of the translucent list
        Objects objects(1);
        OBJECT* o = objects.add(q, material());
        o->flags2 |= OBJECT2_NEAR;
        rlistClear();
        rlistSet(kind, {nullptr, o}); // an empty entry is skipped, not the end of the list
        const float shifted[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 5, 0, 1};
        oglSetCameraMatrix(shifted);
        clearBlue();
        oglSetViewMatrix(kIdentity);
        oglSetProjectionMatrix(kIdentity);
        if (kind == RLIST_NEAR_OPAQUE)
            scnRenderNearOpaque();
        else
            scnRenderNearTranslucent();
        fboBindDefault();
        const uint32_t centre = pixel(kWidth / 2, kHeight / 2);
        EXPECT_LT(blue(centre), 64) << std::hex << centre;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(oglGetProjectionMatrix()[i], kIdentity[i]) << i;
        oglSetCameraMatrix(kIdentity);
    }
}

// Objects of one material in a row in the opaque list each show their own vertex colours, the
// second drawn straight after the first (visible ones apply the material again between); after the
// list the program takes the current colour again.
TEST_F(ScnTest, AnOpaqueRowOfOneMaterialShowsEachOnesVertexColoursAndEndsWithThemOff)
{
    if (!legacy_)
        GTEST_SKIP() << "the legacy opaque list";
    for (const uint32_t visible : {0u, uint32_t(OBJECT_VISIBLE)}) {
        SCOPED_TRACE(visible ? "visible objects" : "plain objects");
        Quad a, b;
        fillQuad(a, 0.3f, 0.0f);
        fillQuad(b, 0.3f, 0.0f);
        const uint8_t redColour[4] = {0xFF, 0, 0, 0xFF}, greenColour[4] = {0, 0xFF, 0, 0xFF};
        for (int i = 0; i < 4; ++i) {
            memcpy(a.vertices[i].colour, redColour, 4);
            memcpy(b.vertices[i].colour, greenColour, 4);
        }
        oglMaterial* m = material();
        Objects objects(2);
        OBJECT* left = objects.add(a, m);
        OBJECT* right = objects.add(b, m);
        left->flags |= visible;
        right->flags |= visible;
        left->matrix[12] = -0.5f;
        right->matrix[12] = 0.5f;
        rlistClear();
        rlistSet(RLIST_OPAQUE, {left, right});
        clearBlue();
        oglSetViewMatrix(kIdentity);
        oglSetProjectionMatrix(kIdentity);
        scnRenderOpaque();
        const uint32_t l = pixel(kWidth / 4, kHeight / 2), r = pixel(3 * kWidth / 4, kHeight / 2);
        EXPECT_GT(red(l), 128) << std::hex << l;
        EXPECT_LT(green(l), 64) << std::hex << l;
        EXPECT_GT(green(r), 128) << std::hex << r;
        EXPECT_LT(red(r), 64) << std::hex << r;
        glslProgram* program = oglGetCurrentProgram();
        ASSERT_NE(program, nullptr);
        const GLint at = glGetUniformLocation(GLuint(program->glName()), "vertexcolours");
        ASSERT_GE(at, 0);
        GLfloat on = -1;
        glGetUniformfv(GLuint(program->glName()), at, &on);
        EXPECT_EQ(on, 0.0f);
    }
}

// The current program's vertex-colour switch, as GL holds it.
float vertexColoursUniform()
{
    glslProgram* program = oglGetCurrentProgram();
    if (!program)
        return -1;
    const GLint at = glGetUniformLocation(GLuint(program->glName()), "vertexcolours");
    if (at < 0)
        return -1;
    GLfloat on = -1;
    glGetUniformfv(GLuint(program->glName()), at, &on);
    return on;
}

float g_hookSawColours = -2;
bool hookReadingTheColours(OBJECT*)
{
    g_hookSawColours = vertexColoursUniform();
    return true;
}

// The vertex colours stay on only between a list's own draws of one material: an object of that
// material drawn by its hook, and an entity drawn outside any list, find them off.
TEST_F(ScnTest, VertexColoursLeftOnReachNoHookNorADrawOutsideTheList)
{
    if (!legacy_)
        GTEST_SKIP() << "the legacy opaque list";
    Quad a, b;
    fillQuad(a, 0.3f, 0.0f);
    fillQuad(b, 0.3f, 0.0f);
    oglMaterial* m = material();
    Objects objects(3);
    OBJECT* first = objects.add(a, m);
    OBJECT* hooked = objects.add(b, m);
    hooked->drawHook = hookReadingTheColours;
    OBJECT* last = objects.add(a, m);
    for (const uint32_t visible : {0u, uint32_t(OBJECT_VISIBLE)}) {
        SCOPED_TRACE(visible ? "visible objects" : "plain objects");
        for (OBJECT* o : {first, hooked, last})
            o->flags = (o->flags & ~uint32_t(OBJECT_VISIBLE)) | visible;
        rlistClear();
        rlistSet(RLIST_OPAQUE, {first, last, hooked, last});
        clearBlue();
        oglSetViewMatrix(kIdentity);
        oglSetProjectionMatrix(kIdentity);
        g_hookSawColours = -2;
        scnRenderOpaque();
        EXPECT_EQ(g_hookSawColours, 0.0f) << "the hook after draws of its material";
        EXPECT_EQ(vertexColoursUniform(), 0.0f) << "after the list";
    }
    first->flags &= ~uint32_t(OBJECT_VISIBLE);

    // Outside a list: the draw switches them on for itself and off again.
    scnApplyMaterial(m);
    ASSERT_EQ(vertexColoursUniform(), 0.0f);
    scnSetWorldMatrixOf(first);
    EXPECT_EQ(scnDrawEntityGeometry(first), 1);
    EXPECT_EQ(vertexColoursUniform(), 0.0f) << "after a draw outside the list";
}

// The switch of one program's vertex colours, whichever program is current.
float vertexColoursOf(const char* name)
{
    glslProgram* program = OpenGLShader::instance().findProgram(name);
    if (!program || !program->glName())
        return -1;
    const GLint at = glGetUniformLocation(GLuint(program->glName()), "vertexcolours");
    if (at < 0)
        return -1;
    GLfloat on = -1;
    glGetUniformfv(GLuint(program->glName()), at, &on);
    return on;
}

// A change of material in the opaque list leaves no program with the vertex colours on: the one
// left behind would tint whatever it draws next with the current colour.
TEST_F(ScnTest, AMaterialOfAnotherProgramInTheOpaqueListLeavesNoProgramWithTheColoursOn)
{
    if (!legacy_)
        GTEST_SKIP() << "the legacy opaque list";
    Quad a;
    fillQuad(a, 0.3f, 0.0f);
    oglMaterial* plain = material();
    oglMaterial* waving = material();
    waving->setProgramName("cloth");
    ASSERT_NE(waving->getProgram(), nullptr);
    Objects objects(3);
    OBJECT* first = objects.add(a, plain);
    OBJECT* second = objects.add(a, plain);
    OBJECT* third = objects.add(a, waving);
    rlistClear();
    rlistSet(RLIST_OPAQUE, {first, second, third});
    clearBlue();
    oglSetViewMatrix(kIdentity);
    oglSetProjectionMatrix(kIdentity);
    scnRenderOpaque();
    EXPECT_EQ(vertexColoursOf("default"), 0.0f);
    EXPECT_EQ(vertexColoursOf("cloth"), 0.0f);
}

// A crew view's own parts in the near list show their own vertex colours, as the same parts do in
// the opaque list: not black. In a frame an earlier draw leaves the white texture bound when the
// pass sets its default filters, a mipmapped one, on the bound texture: its one level must still
// be all it samples.
TEST_F(ScnTest, NearOpaqueShowsItsVertexColour)
{
    if (!legacy_)
        GTEST_SKIP() << "the legacy near list";
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    for (OB_VERTEX& v : q.vertices) {
        const uint8_t red[4] = {0xFF, 0, 0, 0xFF};
        memcpy(v.colour, red, 4);
    }
    Objects objects(1);
    OBJECT* o = objects.add(q, material());
    o->flags2 |= OBJECT2_NEAR;
    rlistClear();
    rlistSet(RLIST_NEAR_OPAQUE, {o});
    o->material->apply();
    clearBlue();
    oglSetViewMatrix(kIdentity);
    oglSetProjectionMatrix(kIdentity);
    scnRenderNearOpaque();
    fboBindDefault();
    const uint32_t centre = pixel(kWidth / 2, kHeight / 2);
    EXPECT_GT(red(centre), 128) << std::hex << centre;
    EXPECT_LT(green(centre), 64) << std::hex << centre;
    EXPECT_LT(blue(centre), 64) << std::hex << centre;
}

// On the core path a material without textures shows the vertex colours: the default program
// samples the white texture and takes the colour attribute.
TEST_F(ScnTest, HandPlacedObjectShowsItsVertexColour)
{
    if (legacy_)
        GTEST_SKIP() << "the core path's default program";
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    for (OB_VERTEX& v : q.vertices) {
        const uint8_t red[4] = {0xFF, 0, 0, 0xFF};
        memcpy(v.colour, red, 4);
    }
    Objects objects(1);
    OBJECT* o = objects.add(q, material());
    rlistSet(RLIST_OPAQUE, {o});
    clearBlue();
    if (legacy_)
        scnRenderOpaque();
    else
        scnRenderObjects();
    fboBindDefault();
    const uint32_t centre = pixel(kWidth / 2, kHeight / 2);
    EXPECT_GT(red(centre), 128) << std::hex << centre;
    EXPECT_LT(green(centre), 64) << std::hex << centre;
    EXPECT_LT(blue(centre), 64) << std::hex << centre;
}

TEST_F(ScnTest, WorldPassShowsAHandPlacedWorldObject)
{
    OBJECT* o = obCreateMeshObject("hand placed", 4, 2);
    ASSERT_NE(o, nullptr);
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    memcpy(o->baseVertices, q.vertices, sizeof q.vertices);
    memcpy(o->indices, q.indices, sizeof q.indices);
    o->flags = OBJECT_VISIBLE | OBJECT_INDEXED | 0x200;
    memcpy(o->matrix, kIdentity, sizeof kIdentity);
    o->material = material();
    refTake(o->material);
    clearBlue();
    if (!legacy_) {
        // The core pass clears only the depth of its scene target: the sky would cover the rest.
        ASSERT_NE(scnGetSceneTarget(), nullptr);
        ASSERT_TRUE(scnGetSceneTarget()->bind());
        glClear(GL_COLOR_BUFFER_BIT);
        fboBindDefault();
    }
    scnPrepareFrameLists();
    ASSERT_EQ(rlistGet(RLIST_OPAQUE)->size(), 1u);
    if (legacy_)
        scnRenderWorld();
    else
        scnRenderWorldCore(); // through the scene target, then shown in the window
    fboBindDefault();
    const uint32_t centre = pixel(kWidth / 2, kHeight / 2);
    const uint32_t corner = pixel(1, 1);
    obDeleteObject(o);
    rlistClear();
    EXPECT_LT(blue(centre), 64) << std::hex << centre;
    EXPECT_GT(blue(corner), 192) << std::hex << corner;
}

// ---------------------------------------------------------------- frustum

class FrustumTest : public ScnTest {
protected:
    void SetUp() override
    {
        ScnTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        setFogEnd(6300.0f);
        // Camera at the origin looking along +z: camera coordinates are render-frame ones.
        camUpdateShadowView(kIdentity);
        oglSetViewport(0, 0, kWidth, kHeight);
        oglSetViewMatrix(kIdentity);
        oglSetWorldMatrix(kIdentity);
        oglSetPerspective(90.0f, 1.0f, 1000.0f);
        frustumUpdate(1);
    }
    static void setFogEnd(float end)
    {
        uint32_t bits;
        memcpy(&bits, &end, sizeof bits);
        oglSetRenderState(oglRENDERSTATE_FOGEND, bits);
    }
};

TEST_F(FrustumTest, Spheres)
{
    EXPECT_FLOAT_EQ(frustumGetState().cullFar, 6300.0f * 1.05f);
    struct Row {
        float x, y, z, r;
        int visible;
    };
    const float nan = std::nanf("");
    const Row rows[] = {
        {0, 0, -10, 10.5f, 1},   {0, 0, -10, 9.5f, 0},    // behind the eye plane
        {0, 0, 7600, 999, 1},    {0, 0, 7700, 999, 0},    // far distance
        {0, 0, 1e7f, 1000, 1},   {0, 0, 1e9f, 5000, 1},   // large spheres are never culled by distance
        {0, 0, 100, 1, 1},       {500, 0, 100, 1, 0},     // beyond the right side (90 degrees across)
        {-500, 0, 100, 1, 0},    {0, 500, 100, 1, 0},     {0, -500, 100, 1, 0},
        {nan, 0, 100, 1, 1},     {0, 0, 100, nan, 1},
    };
    for (const Row& r : rows) {
        const float c[3] = {r.x, r.y, r.z};
        EXPECT_EQ(frustumTestSphere(c, r.r), r.visible) << r.x << " " << r.y << " " << r.z << " r " << r.r;
    }
}

TEST_F(FrustumTest, ObjectRadiusFromTheBitPattern)
{
    OBJECT o;
    memset(&o, 0, sizeof o);
    memcpy(o.matrix, kIdentity, sizeof kIdentity);
    o.radiusSq = 2.0f; // tested as 1.5, not 1.414
    o.sphereCentre[2] = -1.45f;
    o.viewDepth = 99.0f;
    EXPECT_EQ(frustumTestObject(&o), 1);
    EXPECT_FLOAT_EQ(o.viewDepth, -1.45f);
    o.sphereCentre[2] = -1.55f;
    o.viewDepth = 99.0f;
    EXPECT_EQ(frustumTestObject(&o), 0);
    EXPECT_EQ(o.viewDepth, 99.0f);
    // Through the world matrix: translated in front.
    o.matrix[14] = 100.0f;
    EXPECT_EQ(frustumTestObject(&o), 1);
    EXPECT_FLOAT_EQ(o.viewDepth, 98.45f);
}

TEST_F(FrustumTest, UpdateRecomputesSidesOnlyOnChange)
{
    const int full = frustumGetState().fullUpdates;
    setFogEnd(1000.0f);
    frustumUpdate(0);
    frustumUpdate(0);
    EXPECT_EQ(frustumGetState().fullUpdates, full);
    EXPECT_FLOAT_EQ(frustumGetState().cullFar, 1050.0f);
    // After a client resize the next update recomputes the sides and planes.
    oglResizeClientArea(kWidth / 2, kHeight);
    frustumUpdate(0);
    EXPECT_EQ(frustumGetState().fullUpdates, full + 1);
    EXPECT_EQ(frustumGetState().lastWidth, kWidth / 2);
    frustumUpdate(0);
    EXPECT_EQ(frustumGetState().fullUpdates, full + 1);
    frustumUpdate(1);
    EXPECT_EQ(frustumGetState().fullUpdates, full + 2);
    // A change of height alone rebuilds the vertical sides.
    const float vertical = frustumGetState().vertical[1];
    oglResizeClientArea(kWidth / 2, kHeight / 2);
    frustumUpdate(0);
    EXPECT_EQ(frustumGetState().fullUpdates, full + 3);
    EXPECT_EQ(frustumGetState().lastHeight, kHeight / 2);
    EXPECT_NE(frustumGetState().vertical[1], vertical);
}

TEST_F(FrustumTest, CullBox)
{
    frustumBuildPlanes();
    ASSERT_EQ(frustumGetState().planes.size(), 6u);
    EXPECT_EQ(frustumGetState().clipMask, 63u);
    struct Row {
        uint32_t maskIn;
        float box[6];
        int culled;
        uint32_t maskOut;
    };
    const Row rows[] = {
        {0, {-1, -1, 9, 1, 1, 11}, 0, 0},
        {63, {-1, -1, 9, 1, 1, 11}, 0, 0},              // wholly inside
        {63, {-1, -1, 99000, 1, 1, 101000}, 0, 32},     // crosses the far plane only
        {63, {-1, -1, -20, 1, 1, -10}, 1, 63 & ~0u},    // behind the eye
        {63, {200, -1, 9, 300, 1, 11}, 1, 0},           // right of the frustum
        {63, {6, -1, 9, 7, 1, 10}, 0, 0},               // just within the right side
        {63, {-7, -1, 9, -6, 1, 10}, 0, 0},             // just within the left side
    };
    for (const Row& r : rows) {
        uint32_t mask = r.maskIn;
        EXPECT_EQ(frustumCullBox(&mask, r.box), r.culled) << r.box[2];
        if (!r.culled) {
            EXPECT_EQ(mask, r.maskOut) << r.box[2];
        }
    }
}

// The clip planes are the camera's, in the render frame the ground's boxes are given in, whatever
// world matrix the last draw left current: with a part's placement in them the whole ground was
// culled in the frame after it.
TEST_F(FrustumTest, CullBoxIgnoresTheWorldMatrixLeftCurrent)
{
    const float placed[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1600, 0, -380, 1};
    oglSetWorldMatrix(placed);
    frustumBuildPlanes();
    oglSetWorldMatrix(kIdentity);
    const float ahead[6] = {-1, -1, 9, 1, 1, 11}, behind[6] = {-1, -1, -20, 1, 1, -10};
    uint32_t mask = 63;
    EXPECT_EQ(frustumCullBox(&mask, ahead), 0);
    mask = 63;
    EXPECT_EQ(frustumCullBox(&mask, behind), 1);
}

// A crew position's own parts drawn in the core near pass, placed where the vehicle stands, leave
// the world matrix as they found it: the next frame's ground is culled and drawn under it.
TEST_F(FrustumTest, CoreNearPassLeavesTheNextFramesGroundInView)
{
    if (legacy_)
        GTEST_SKIP() << "the core near pass";
    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    Objects objects(1);
    OBJECT* part = objects.add(q, material());
    part->flags2 |= OBJECT2_NEAR;
    const float placed[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1600, 0, -380, 1};
    memcpy(part->matrix, placed, sizeof placed);
    rlistClear();
    rlistSet(RLIST_NEAR_OPAQUE, {part});
    scnRenderMainCore();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(oglGetWorldMatrix()[i], kIdentity[i]) << i;
    oglSetPerspective(90.0f, 1.0f, 1000.0f);
    frustumBuildPlanes();
    const float ground[6] = {-1, -1, 9, 1, 1, 11};
    uint32_t mask = 63;
    EXPECT_EQ(frustumCullBox(&mask, ground), 0);
    rlistClear();
}

// ---------------------------------------------------------------- post filter

class PostFilterTest : public ScnTest {
protected:
    void SetUp() override
    {
        ScnTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        if (!legacy_)
            GTEST_SKIP() << "the post filter runs on the legacy path only";
    }
};

TEST_F(PostFilterTest, TargetSizesAndOffsets)
{
    ddpWidth = 1024;
    ddpHeight = 768;
    PostRenderFilter* f = PostRenderFilter::instance();
    f->setup();
    ASSERT_TRUE(f->enabled());
    EXPECT_EQ(f->textureKind(), FBO_TEXTURE_2D);
    struct Row {
        PostRenderFilter::Target target;
        int w, h;
    };
    const Row rows[] = {{PostRenderFilter::DOWNSIZE, 512, 384},
                        {PostRenderFilter::FILTERX, 256, 192},
                        {PostRenderFilter::FILTERY, 128, 96},
                        {PostRenderFilter::GLOW, 256, 192}};
    for (const Row& r : rows) {
        ASSERT_NE(f->target(r.target), nullptr);
        EXPECT_EQ(f->target(r.target)->getTextureWidth(), r.w) << r.target;
        EXPECT_EQ(f->target(r.target)->getTextureHeight(), r.h) << r.target;
    }
    EXPECT_EQ(f->sceneTexture()->getTextureWidth(), 1024);
    const float xs[4] = {-1.5f / 256, -0.5f / 256, 0.5f / 256, 1.5f / 256};
    const float ys[4] = {-1.5f / 192, -0.5f / 192, 0.5f / 192, 1.5f / 192};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float x = 0, y = 0;
            f->blurOffset(4 * i + j, &x, &y);
            EXPECT_FLOAT_EQ(x, xs[j]);
            EXPECT_FLOAT_EQ(y, ys[i]);
        }

    // After a resize every stage halves the one before it, as after the build.
    ddpWidth = 800;
    ddpHeight = 600;
    f->resizeTargets();
    const Row resized[] = {{PostRenderFilter::DOWNSIZE, 400, 300},
                           {PostRenderFilter::FILTERX, 200, 150},
                           {PostRenderFilter::FILTERY, 100, 75},
                           {PostRenderFilter::GLOW, 200, 150}};
    for (const Row& r : resized) {
        EXPECT_EQ(f->target(r.target)->getTextureWidth(), r.w) << r.target;
        EXPECT_EQ(f->target(r.target)->getTextureHeight(), r.h) << r.target;
    }
    EXPECT_EQ(f->sceneTexture()->getTextureWidth(), 800);
}

TEST_F(PostFilterTest, RectangleBranchUsesRectangleTextures)
{
    if (!GLEW_ARB_texture_rectangle)
        GTEST_SKIP() << "no rectangle textures";
    fboForceRectangleTextures(true);
    ddpWidth = 1000;
    ddpHeight = 700;
    PostRenderFilter* f = PostRenderFilter::instance();
    f->setup();
    ASSERT_TRUE(f->enabled());
    EXPECT_EQ(f->textureKind(), FBO_TEXTURE_RECT);
    EXPECT_EQ(f->sceneTexture()->getTextureTarget(), uint32_t(GL_TEXTURE_RECTANGLE));
    EXPECT_EQ(f->target(PostRenderFilter::FILTERY)->getTextureTarget(), uint32_t(GL_TEXTURE_RECTANGLE));
}

TEST_F(PostFilterTest, BrightnessSmoothing)
{
    PostRenderFilter* f = PostRenderFilter::instance();
    f->setAdaptedBrightness(0.0f);
    // The first step has no elapsed time.
    EXPECT_FLOAT_EQ(f->smoothBrightness(5000, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(f->smoothBrightness(5100, 1.0f), 0.578125f);
}

TEST_F(PostFilterTest, CoreSetupBuildsNothing)
{
    oglSetLegacyProfile(false);
    PostRenderFilter* f = PostRenderFilter::instance();
    f->setup();
    EXPECT_FALSE(f->enabled());
    f->run();
    oglSetLegacyProfile(true);
}

// The glow adds glow x 0.75 x brightness over the frame's scene. Its blur runs only while that
// weight can change a pixel; once it can again, the final image shows the glow of that frame.
TEST_F(PostFilterTest, GlowBlurRunsOnlyWhileItsWeightCanShow)
{
    PostRenderFilter* f = PostRenderFilter::instance();
    f->setup();
    ASSERT_TRUE(f->enabled());
    auto target = [](Texture2D* texture) {
        RefPtr<FrameBufferObject> fbo = new FrameBufferObject;
        fbo->setAttachment(FrameBufferObject::COLOR0, texture);
        return fbo;
    };
    auto fill = [](FrameBufferObject* fbo, float r, float g, float b) {
        EXPECT_TRUE(fbo->bind());
        glViewport(0, 0, 16, 16);
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        fboBindDefault();
    };
    RefPtr<Texture2D> glow = fboNewTexture(FBO_TEXTURE_2D);
    glow->setTextureSize(16, 16);
    glow->setInternalFormat(GL_RGBA8);
    RefPtr<FrameBufferObject> glowFbo = target(glow.get());
    CFlare::instance()->setGlowTexture(glow.get());
    CFlare::instance()->setSunVisibility(0.0f);
    Texture2D* blurred = f->target(PostRenderFilter::GLOW);
    ASSERT_NE(blurred, nullptr);
    RefPtr<FrameBufferObject> blurredFbo = target(blurred);
    // The blurred glow's middle, as the last blur left it.
    auto blurredRed = [&] {
        uint8_t rgba[4] = {};
        EXPECT_TRUE(blurredFbo->bind());
        glReadPixels(blurred->getTextureWidth() / 2, blurred->getTextureHeight() / 2, 1, 1, GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba);
        fboBindDefault();
        return int(rgba[0]);
    };
    struct Row {
        const char* what;
        float glowRed; // the glow image's red before the frame
        float brightness;
        bool greenScene; // else blue: a flat scene comes out as it went in, plus the glow
        int screenRed;   // the window's middle after the frame
        int blurRed;     // the blurred glow after the frame
    } rows[] = {
        {"bright glow shows", 1, 1, false, 191, 255},
        {"new glow under a vanishing weight: no blur", 0, 0x1p-45f, true, 0, 255},
        {"no weight at all: no blur", 0, 0, false, 0, 255},
        {"weight again: this frame's (black) glow", 0, 1, true, 0, 0},
        {"weight that rounds a channel by one: blurred", 1, 1.0f / 255, false, 1, 255},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        fill(glowFbo.get(), r.glowRed, 0, 0);
        clearBlue();
        if (r.greenScene) {
            glClearColor(0, 1, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        f->setAdaptedBrightness(r.brightness);
        f->run();
        fboBindDefault();
        const uint32_t middle = pixel(kWidth / 2, kHeight / 2);
        EXPECT_NEAR(red(middle), r.screenRed, 1);
        EXPECT_NEAR(green(middle), r.greenScene ? 255 : 0, 1);
        EXPECT_NEAR(blue(middle), r.greenScene ? 0 : 255, 1);
        EXPECT_NEAR(blurredRed(), r.blurRed, 1);
        EXPECT_EQ(f->adaptedBrightness(), r.brightness) << "no time passed";
    }
}

class PostFilterPixels : public PostFilterTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PostFilterPixels, ChainKeepsTheSceneAndOffLeavesItAlone)
{
    if (GetParam()) {
        if (!GLEW_ARB_texture_rectangle)
            GTEST_SKIP() << "no rectangle textures";
        fboForceRectangleTextures(true);
    }
    PostRenderFilter* f = PostRenderFilter::instance();
    f->setup();
    ASSERT_TRUE(f->enabled());
    RefPtr<Texture2D> glow = new Texture2D;
    glow->setTextureSize(16, 16);
    CFlare::instance()->setGlowTexture(glow.get());

    Quad q;
    fillQuad(q, 0.5f, 0.0f);
    Objects objects(1);
    rlistSet(RLIST_OPAQUE, {objects.add(q, material())});
    for (int on : {0, 1}) {
        clearBlue();
        oglSetViewMatrix(kIdentity);
        oglSetProjectionMatrix(kIdentity);
        scnRenderOpaque();
        fboBindDefault();
        const uint32_t drawnCentre = pixel(kWidth / 2, kHeight / 2);
        const uint32_t drawnCorner = pixel(1, 1);
        prefAppPostrenderfilter = on;
        f->run();
        fboBindDefault();
        const uint32_t centre = pixel(kWidth / 2, kHeight / 2);
        const uint32_t corner = pixel(1, 1);
        if (!on) {
            EXPECT_EQ(centre, drawnCentre);
            EXPECT_EQ(corner, drawnCorner);
        } else {
            EXPECT_LT(blue(centre), 96) << std::hex << centre;
            EXPECT_GT(blue(corner), 160) << std::hex << corner;
            EXPECT_LT(red(corner), 64) << std::hex << corner;
        }
    }
    prefAppPostrenderfilter = 1;
}

INSTANTIATE_TEST_SUITE_P(Kinds, PostFilterPixels, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rect" : "Tex2D"; });

} // namespace
