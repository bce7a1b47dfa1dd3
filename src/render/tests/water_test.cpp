// Water materials, queues, bookkeeping and drawing on both GL paths.
#include "render/tests/matfix.h"

#include "app/gmlp.h"
#include "render/framebuffer.h"
#include "render/ogl_load.h"
#include "render/ogl_local.h"

#include <gmock/gmock.h>

#include <cfloat>
#include <cmath>

namespace {

using matfix::MatTest;
using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// The tests run on either GL path and choose by legacy_: waterDrawLists draws on the legacy path
// and waterDraw on the core path, with different materials expected on each.
class WaterTest : public MatTest {
protected:
    void SetUp() override
    {
        MatTest::SetUp();
        // The drawn flag and the nearest depth are the last frame's: start from a fresh frame.
        waterClearLists();
        waterBeginFrame();
    }
    void writeTextures() override
    {
        // The base files come first, then the two textures of the "isle" terrain. No
        // waterheight.dds is written, and the coast test relies on its absence.
        MatTest::writeTextures();
        folder_.write("scenarios/terrain/isle/water1_normal.dds", matfix::solid(0xFF7F7FFF));
        folder_.write("scenarios/terrain/isle/seafoam.dds", matfix::solid(0xFFFFFFFF));
    }

    uint32_t glName(int index) { return oglGetTextureEntry(index)->glName; }
    uint32_t reflectionName() { return scnGetReflectionTexture()->getTextureObject(0)->name(); }

    OBJECT* surface(float depth, float height = 0)
    {
        // The hooks read the distance from viewDepth, and the tracker takes the water height from
        // sphereCentre[2], so these two fields are enough to place a surface.
        OBJECT* o = quad()->object;
        o->viewDepth = depth;
        o->sphereCentre[2] = height;
        return o;
    }

    static void scenario(bool on)
    {
        // The manager's active flag, its terrain name and the separate global are switched
        // together, so that they can't disagree. "isle" matches the folder filled by
        // writeTextures.
        ScenarioManager::GetInstance()->SetActive(on);
        ScenarioManager::GetInstance()->SetTerrain(on ? "isle" : "");
        scenarioTerrainActive = on;
    }
};

TEST_F(WaterTest, OceanMaterialSlotsAndProgramsOfThePath)
{
    oglMaterial* ocean = waterGetOceanMaterial();
    ASSERT_NE(ocean, nullptr);
    // Loading the same paths again must give the GL names already held in slots 0 and 1, which
    // shows that the material uses these very files.
    int colour = loadTexture("terrain/to/water1.dds", 0, 0);
    int normal = loadTexture("terrain/to/water/water1_normal.dds", LOADTEX_FLIP_VERTICAL, 0);
    ASSERT_GE(colour, 0);
    ASSERT_GE(normal, 0);
    EXPECT_EQ(ocean->textureName(0), glName(colour));
    EXPECT_EQ(ocean->textureName(1), glName(normal));
    EXPECT_EQ(ocean->legacyMaterial, oglFindMaterial("WaterMaterial"));
    // The two fixed-function materials must stay distinct: the plain one has full specular, the
    // cloudy one has none.
    const OglMaterialDesc* water = oglGetMaterialColors(oglFindMaterial("WaterMaterial"));
    const OglMaterialDesc* cloudy = oglGetMaterialColors(oglFindMaterial("WaterMaterialCloudy"));
    EXPECT_FLOAT_EQ(water->specular.r, 1);
    EXPECT_FLOAT_EQ(cloudy->specular.r, 0);
    EXPECT_FLOAT_EQ(cloudy->power, 64);
    EXPECT_FLOAT_EQ(cloudy->ambient.g, 0.05f);
    ASSERT_NE(ocean->getProgram(), nullptr);
    EXPECT_FLOAT_EQ(ocean->getProgram()->findUniform("alpha")->floats()[0], 1.0f);

    // The water texture: every texel 0xFF52594A (alpha, red, green, blue), within what a
    // compressed format keeps.
    int w = waterGetWaterTexture();
    ASSERT_GE(w, 0);
    ASSERT_NE(glName(w), 0u) << "uploaded";
    EXPECT_EQ(oglGetTextureEntry(w)->width[0], 256);
    std::vector<uint8_t> texels(256 * 256 * 4);
    glBindTexture(GL_TEXTURE_2D, glName(w));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // The binds above went straight to GL, past the renderer's bind cache. Without the reset the
    // cache could take a stale binding for the current one and skip a bind that is needed.
    oglBindCacheReset();
    // One texel from the interior, row 100 and column 37, stands for the single-coloured image.
    // Red may lie from 0x4A to 0x5A, while alpha must be exact.
    const uint8_t* t = &texels[(100 * 256 + 37) * 4];
    EXPECT_NEAR(t[0], 0x52, 8);
    EXPECT_NEAR(t[1], 0x59, 8);
    EXPECT_NEAR(t[2], 0x4A, 8);
    EXPECT_EQ(t[3], 0xFF);

    // The legacy path has a second program for the ocean with shadows, sharing the normal map and
    // the fixed-function material. The core path has no such material and instead reads
    // per-surface records through a buffer texture in slot 4.
    if (legacy_) {
        EXPECT_EQ(ocean->programName(), "ocean");
        oglMaterial* shadow = waterGetOceanShadowMaterial();
        ASSERT_NE(shadow, nullptr);
        EXPECT_EQ(shadow->programName(), "oceanshadow");
        EXPECT_EQ(shadow->legacyMaterial, ocean->legacyMaterial);
        EXPECT_EQ(shadow->textureName(1), ocean->textureName(1));
        EXPECT_FLOAT_EQ(shadow->getProgram()->findUniform("scale")->floats()[0], 1.0f / 2048.0f);
    } else {
        EXPECT_EQ(ocean->programName(), "water");
        oglTextureObject* buffer = oglFindBlockBuffer("dynamicglobal");
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(ocean->textureName(4), buffer->glTexture());
        EXPECT_EQ(ocean->textureTarget(4), uint32_t(GL_TEXTURE_BUFFER));
        EXPECT_EQ(waterGetOceanShadowMaterial(), nullptr);
    }
}

TEST_F(WaterTest, ReflectionSlotTakesTheReflectionOrTheWhiteOrWaterTexture)
{
    for (bool reflections : {true, false}) {
        // Both settings run in one test, so the second round also shows that a slot filled with
        // the reflection is replaced once reflections are off.
        prefAppWaterreflections = reflections;
        scenario(true);
        // No object is passed to the three init calls; the surfaces are queued by calling the
        // hooks directly below.
        waterInitCoast(nullptr, "ocean");
        waterInitRiver(nullptr, "ocean");
        waterInitDefault(nullptr, "ocean");
        // One surface goes through each hook, so each kind of water has something to draw before
        // the slots are read.
        for (ObDrawHook hook : {waterObjectHook, waterCoastHook, waterRiverHook, waterOceanHook})
            hook(surface(10));
        if (legacy_)
            waterDrawLists();
        else
            waterDraw();
        uint32_t reflection = reflectionName();
        uint32_t waterTexture = glName(waterGetWaterTexture());
        uint32_t white = glName(oglGetWhiteTexture());
        // What the materials other than the plain ocean must hold. With reflections off they fall
        // back to the water texture, whereas the plain ocean on the legacy path falls back to
        // white.
        uint32_t other = reflections ? reflection : waterTexture;
        EXPECT_EQ(waterGetOceanMaterial()->textureName(2), reflections ? reflection : (legacy_ ? white : waterTexture))
            << "ocean, reflections " << reflections;
        if (legacy_) {
            EXPECT_EQ(waterGetOceanShadowMaterial()->textureName(2), other) << "ocean shadow";
            EXPECT_EQ(waterGetCoastMaterial()->textureName(2), other) << "coast";
            EXPECT_EQ(waterGetRiverMaterial()->textureName(2), other) << "river";
            // This material keeps the reflection in slot 1, while the others have it in slot 2.
            EXPECT_EQ(waterGetOceanScenarioMaterial()->textureName(1), other) << "ocean scenario";
            EXPECT_EQ(waterGetRiverMaterial()->textureName(6), white) << "no shadows: white";
        }
        waterClearLists();
    }
}

TEST_F(WaterTest, NearestDepthDecidesTheReflectionPass)
{
    if (!legacy_)
        GTEST_SKIP() << "the depth bookkeeping is the legacy draw's";
    struct Row {
        float depth;
        bool visible;
    } rows[] = {{799.0f, true}, {800.0f, false}, {-799.0f, true}, {0.0f, true}, {1e6f, false}};
    // The limit is strict: 799 still needs the reflection, 800 does not. A surface at zero or
    // negative depth counts as near, so -799 needs it too.
    for (const Row& r : rows) {
        waterBeginFrame();
        waterObjectHook(surface(r.depth));
        // Queueing alone must not change the answer; the depth is taken when the lists are drawn.
        EXPECT_FALSE(waterIsReflectionVisible()) << "nothing drawn yet";
        waterDrawLists();
        EXPECT_TRUE(waterWasDrawn());
        EXPECT_EQ(waterIsReflectionVisible(), r.visible) << r.depth;
    }
    waterBeginFrame();
    waterDrawLists();
    EXPECT_FALSE(waterIsReflectionVisible()) << "a frame without water";
}

TEST_F(WaterTest, OceanScenarioSurfacesLeaveTheNearestDepthAlone)
{
    if (!legacy_)
        GTEST_SKIP() << "scenario water is drawn by the legacy world pass";
    scenario(true);
    waterInitDefault(nullptr, "ocean");
    waterInitRiver(nullptr, "ocean");
    waterBeginFrame();
    waterOceanHook(surface(5));
    waterDrawLists();
    EXPECT_TRUE(waterWasDrawn());
    // FLT_MAX is the value while no depth has been counted. The ocean surface was drawn at depth
    // 5, so the drawn flag is set although the depth stays untouched.
    EXPECT_EQ(waterNearestDepth(), FLT_MAX);
    // Still the same frame: a river surface does count, and its 42 replaces FLT_MAX.
    waterRiverHook(surface(42));
    waterDrawLists();
    EXPECT_FLOAT_EQ(waterNearestDepth(), 42);
}

TEST_F(WaterTest, TrackerKeepsTheHeightOfTheNearestCandidate)
{
    // Tracking needs this setting on; the last step of the test turns it off.
    prefAppWaterreflections = 1;
    waterBeginFrame();
    // First: height 5, candidate = its depth 100.
    OBJECT* a = surface(100, 5);
    waterTrackHook(a);
    EXPECT_FLOAT_EQ(waterGetReflectionHeight(), 5);
    // Second: box offsets of squared length 9 + 16 = 25 < 100: height 7, candidate 25; its
    // depth 30 is not below 25.
    OBJECT* b = surface(30, 7);
    b->boxOffsetMin[0] = 3;
    b->boxOffsetMin[1] = 4;
    b->boxOffsetMax[0] = 6;
    waterTrackHook(b);
    EXPECT_FLOAT_EQ(waterGetReflectionHeight(), 7);
    // Third: offsets 36 + 64 = 100 and 400 are not below 25, depth 20 is: height 9.
    OBJECT* c = surface(20, 9);
    c->boxOffsetMin[0] = 6;
    c->boxOffsetMin[1] = 8;
    c->boxOffsetMax[0] = 20;
    waterTrackHook(c);
    // The candidate is now 20, the depth that won, and no longer the 25 from the second surface.
    // The next surface has to beat 20.
    EXPECT_FLOAT_EQ(waterGetReflectionHeight(), 9);
    // Fourth: nothing below 20: stays.
    OBJECT* d = surface(50, 11);
    d->boxOffsetMin[0] = 10;
    d->boxOffsetMax[0] = 10;
    waterTrackHook(d);
    EXPECT_FLOAT_EQ(waterGetReflectionHeight(), 9);
    // A new frame starts over; a negative first depth counts as 0.
    waterBeginFrame();
    // If -4 were taken by its size, the candidate would be 4, and the next surface at 0.5 would
    // win with height 2. Counted as 0, it can't be beaten by 0.5, so height 1 stays.
    waterTrackHook(surface(-4, 1));
    waterTrackHook(surface(0.5f, 2));
    EXPECT_FLOAT_EQ(waterGetReflectionHeight(), 1);
    // Four surfaces from the first frame and two from the second: beginning a frame restarts the
    // tracking but does not empty the queue.
    EXPECT_EQ(waterQueue().size(), 6u);

    // Shaders or reflections off: no tracking, still queued.
    prefAppWaterreflections = 0;
    waterBeginFrame();
    waterTrackHook(surface(1, 99));
    // The height from the earlier frame is kept, since waterBeginFrame does not clear it and
    // nothing has been tracked since.
    EXPECT_FLOAT_EQ(waterGetReflectionHeight(), 1);
}

TEST_F(WaterTest, CoastFoamPassMovesTheFirstSurfaceBySinAndFadesIt)
{
    if (!legacy_)
        GTEST_SKIP() << "the coast is drawn by the legacy world pass";
    scenario(true);
    // Only the init call is captured, because that is where the missing height texture is
    // reported.
    CaptureStderr();
    OBJECT* first = surface(10);
    // Element 13 is the second component of the translation. The foam pass is expected to shift
    // it, starting from 4.
    first->matrix[13] = 4;
    waterInitCoast(first, "ocean");
    std::string log = GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("Coast scenarios need waterheight.dds"));
    EXPECT_EQ(first->drawHook, waterCoastHook);
    EXPECT_EQ(waterGetCoastMaterial()->textureName(4), 0u) << "missing height: empty slot";

    gmlpFrameTime = 1000;
    first->drawHook(first);
    waterDrawLists(); // the clock starts here: t = 0
    oglMaterial* effect = waterGetCoastEffectMaterial();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->programName(), "coasteffect");
    // At t = 0 the sine is 0 and the foam is half opaque. When the sine reaches 1 the alpha is
    // down to 0.
    EXPECT_FLOAT_EQ(effect->getProgram()->findUniform("alpha")->floats()[0], 0.5f);

    // 0.6 t = pi / 2: sin = 1.
    gmlpFrameTime = 1000 + uint32_t(std::lround(M_PI / 1.2 * 1000.0));
    first->drawHook(first);
    // The surface is queued again for the second draw, and the record is emptied so that calls[0]
    // belongs to that draw.
    scnEntityCalls().clear();
    waterDrawLists();
    EXPECT_NEAR(effect->getProgram()->findUniform("alpha")->floats()[0], 0.0f, 1e-6);
    const auto& calls = scnEntityCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].object, first);
    EXPECT_EQ(calls[0].program, effect->getProgram()->glName()) << "foam pass first";
    // Moved from 4 to 5 by the sine of 1. The next call must show 4 again, so the shift may not
    // remain in the object's matrix.
    EXPECT_NEAR(calls[0].world[13], 5.0f, 1e-5);
    EXPECT_FLOAT_EQ(calls[1].world[13], 4.0f) << "then the surface where it is";
    EXPECT_EQ(calls[1].program, waterGetCoastMaterial()->getProgram()->glName());
    EXPECT_NE(waterGetCoastMaterial()->textureName(3), 0u) << "the foam texture";
    // The clock is a global that outlives the test, so it goes back to 0.
    gmlpFrameTime = 0;
}

TEST_F(WaterTest, QueuesWithoutTheOceanMaterialAreEmptiedUndrawn)
{
    // With no material to draw with, the draw must still empty the queue; otherwise the surfaces
    // would pile up from frame to frame.
    waterKillMaterials();
    waterObjectHook(surface(1));
    waterQueueHook(surface(2));
    if (legacy_)
        waterDrawLists();
    else
        waterDraw();
    EXPECT_TRUE(waterQueue().empty());
    EXPECT_TRUE(scnEntityCalls().empty());
    EXPECT_FALSE(waterWasDrawn());
}

TEST_F(WaterTest, ShadersOffDrawsScenarioWaterWithTheOceansLegacyStateOnly)
{
    if (!legacy_)
        GTEST_SKIP() << "legacy path only";
    prefAppEnableh2oshaders = 0;
    scenario(true);
    waterInitCoast(nullptr, "ocean");
    OBJECT* o = surface(3);
    waterCoastHook(o);
    // The hook queues the surface even with shaders off; the choice falls in waterDrawLists.
    ASSERT_EQ(waterQueue().size(), 1u);
    waterDrawLists();
    ASSERT_EQ(count(ScnEntityCall::GEOMETRY), 1);
    // Program 0 means fixed function. The coast surface is drawn with the ocean's legacy material,
    // not with one of its own.
    EXPECT_EQ(scnEntityCalls()[0].program, 0u);
    EXPECT_EQ(waterNearestDepth(), FLT_MAX) << "not counted without shaders";
    EXPECT_EQ(oglGetCurrentMaterial(), oglFindMaterial("WaterMaterial"));
}

TEST_F(WaterTest, CoreBatchOneRecordASurfaceGroupedByVertexArray)
{
    if (legacy_)
        GTEST_SKIP() << "core path only";
    OBJECT* a = surface(1);
    // The translation and the heading make up the four floats of a record checked below: 10, 0, 0,
    // 0.5.
    a->matrix[12] = 10;
    a->heading = 0.5f;
    OBJECT* b = obDuplicateObject(a); // own vertex array
    ASSERT_NE(b, nullptr);
    // Adjacent surfaces that share a vertex array can go into one instanced draw. Three queued
    // surfaces thus give two calls, and b can't join because its vertex array differs.
    waterObjectHook(a);
    waterObjectHook(a);
    waterObjectHook(b);
    waterDraw();
    // Walked last to first: b alone (ordinary draw), then the two a together.
    const auto& calls = scnEntityCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, ScnEntityCall::RENDER);
    EXPECT_EQ(calls[0].object, b);
    EXPECT_EQ(calls[1].kind, ScnEntityCall::INSTANCED);
    EXPECT_EQ(calls[1].value, 2);
    float back[8] = {};
    // Reads the first 32 bytes, two records of four floats, from the buffer behind the texture in
    // the ocean's slot 4.
    glBindBuffer(GL_TEXTURE_BUFFER, oglFindBlockBuffer("dynamicglobal")->glBuffer());
    glGetBufferSubData(GL_TEXTURE_BUFFER, 0, sizeof back, back);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    const float expected[8] = {10, 0, 0, 0.5f, 10, 0, 0, 0.5f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(back[i], expected[i]) << i;
    EXPECT_TRUE(waterBatchRecords().empty());
    // The duplicate was made by this test and is deleted by it.
    obDeleteObject(b);
}

TEST_F(WaterTest, TimeUniformFollowsTheFrameClock)
{
    gmlpFrameTime = 500;
    // The first call sets the origin, so the uniform counts from there: 2750 - 500 = 2250 ms, or
    // 2.25 seconds.
    waterUpdateTime();
    gmlpFrameTime = 2750;
    waterUpdateTime();
    EXPECT_FLOAT_EQ(waterGetOceanMaterial()->getProgram()->findUniform("time")->floats()[0], 2.25f);
    gmlpFrameTime = 0;
}

TEST_F(WaterTest, WaterShowsTheReflectionColour)
{
    // Reflection target filled with pure red; looking straight down the fresnel term is 0.2.
    Texture2D* reflection = scnGetReflectionTexture();
    ASSERT_TRUE(reflection->apply(0));
    RefPtr<FrameBufferObject> fbo(new FrameBufferObject);
    fbo->setAttachment(FrameBufferObject::COLOR0, reflection);
    ASSERT_TRUE(fbo->bind() && fbo->complete());
    glViewport(0, 0, 256, 256);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    fbo->unbind();
    // Back to the window's size before the water is drawn; the viewport does not follow the
    // framebuffer when that is unbound.
    glViewport(0, 0, kWidth, kHeight);

    // With both matrices at identity, view and projection leave the surface's coordinates as they
    // are.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    oglSetViewMatrix(identity);
    oglSetProjectionMatrix(identity);
    oglRefreshStateBlocks();
    oglSetRenderState(oglRENDERSTATE_ZENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_CULLMODE, 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    // Draws one surface on a cleared screen and returns the centre pixel, so the two results
    // differ only by the reflection setting.
    auto draw = [&](bool withReflection) {
        prefAppWaterreflections = withReflection;
        glClear(GL_COLOR_BUFFER_BIT);
        OBJECT* o = surface(1);
        waterObjectHook(o);
        if (legacy_)
            waterDrawLists();
        else
            waterDraw();
        return pixel(kWidth / 2, kHeight / 2);
    };
    uint32_t with = draw(true);
    uint32_t without = draw(false);
    // Red over green: the red reflection shows; the white or water texture in its place doesn't.
    auto redness = [](uint32_t c) { return int(c & 0xFF) - int((c >> 8) & 0xFF); };
    EXPECT_GT(redness(with), 60) << std::hex << with;
    EXPECT_LT(redness(without), 30) << std::hex << without;
}

} // namespace

namespace {

using SampleData = matfix::MatTest;

TEST_F(SampleData, WaterTexturesAndMaterialLibraryOfTheSampleLoad)
{
    // Points the loader at the sample data in the source tree instead of the files written by the
    // fixture. Only successful loading is checked, not the contents.
    fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/core");
    for (const char* name : {"terrain/to/water1.dds", "terrain/to/water/water1_normal.dds", "default_spec.dds"})
        EXPECT_GE(loadTexture(name, 0, 0), 0) << name;
    // The library has to be loaded first, because the two getters below ask for materials it
    // defines.
    ASSERT_TRUE(oglLoadMaterialLibrary("materials.xml"));
    EXPECT_GE(oglGetLibraryDefaultMaterial(), 0);
    EXPECT_GE(oglGetFoliageMaterial(), 0);
}

} // namespace
