// Grass on screen on the legacy path: the sample grass images and the packaged grass programs,
// patches culled and drawn by the world passes' entries, the back buffer read back. The fade-in
// cuts a new patch away whole and lets it in over one second (five for clutter).
#include "grass_screen.h"

#include "render/texture.h"
#include "script/scenario.h"

#include <cmath>
#include <cstring>

namespace {

class GrassDrawing : public GrassScreen {
protected:
    void SetUp() override { StartScreen(true); }

    // A patch of the named type on flat ground at height 0.
    static GrassPatch* Put(uint32_t key, const char* typeName, double x, double y, float maxDistance = 200)
    {
        GrassType* t = grassFindType(typeName);
        EXPECT_NE(t, nullptr) << typeName;
        bool created = false;
        GrassPatch* p = grassGetRenderer()->findOrCreatePatch(key, &created);
        p->position[0] = x;
        p->position[1] = y;
        p->position[2] = 0;
        p->active = true;
        p->type = t;
        p->kind = t ? t->kind : 0;
        p->radius = t ? t->radius : 1;
        p->maxDistance = maxDistance;
        p->fadeRate = p->kind == GRASS_KIND_CLUTTER ? 0.2f : 1.0f;
        p->heights.assign(t ? size_t(t->vertexCount) : 0, 0.0f);
        return p;
    }
};

TEST_F(GrassDrawing, TheSampleTypesLoadOnceEvenWhenTheRendererIsMadeAgain)
{
    grassCreate();
    ASSERT_NE(grassGetRenderer(), nullptr);
    EXPECT_EQ(grassTypeNames(GRASS_KIND_FIELD), (std::vector<std::string>{"grass1", "grass2", "grass3"}));
    EXPECT_EQ(grassTypeNames(GRASS_KIND_CLUTTER).size(), 8u);
    EXPECT_EQ(grassTypeNames(GRASS_KIND_OBJECT).size(), 4u);
    const std::vector<float> mesh = grassFindType("grass2")->vertices;
    EXPECT_FALSE(mesh.empty());
    EXPECT_NE(OpenGLShader::instance().findProgram("arbgrass"), nullptr);
    EXPECT_NE(OpenGLShader::instance().findProgram("arbgrassshadow"), nullptr);
    grassCreate(); // the earlier renderer goes whole; the same types come back
    EXPECT_EQ(grassTypeNames(GRASS_KIND_FIELD).size(), 3u);
    EXPECT_EQ(grassTypeNames(GRASS_KIND_CLUTTER).size(), 8u);
    EXPECT_EQ(grassFindType("grass2")->vertices, mesh);
    Put(1, "grass1c", 0, 6);
    EXPECT_EQ(Frame(), 0); // the first draw cuts the patch away whole
    gmlpFrameTime += 1000;
    EXPECT_GT(Frame(), 200) << "no grass drawn by the re-created renderer";
}

TEST_F(GrassDrawing, TheFadeInRisesFromNothingToItsThresholdInOneOrFiveSeconds)
{
    grassCreate();
    GrassPatch* field = Put(1, "grass1c", 0, 6);
    GrassPatch* clutter = Put(2, "radclutter4", 1, 8);
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(field->alphaTest, 1.0f);
    EXPECT_EQ(clutter->alphaTest, 1.0f);
    EXPECT_EQ(field->firstDraw, 50000u);
    gmlpFrameTime += 500;
    const int half = Frame();
    EXPECT_NEAR(field->alphaTest, 1.0f - 0.5f * 171.0f / 255.0f, 1e-5f);
    gmlpFrameTime += 500;
    const int whole = Frame();
    EXPECT_NEAR(field->alphaTest, 84.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(clutter->alphaTest, 1.0f - 0.2f * 171.0f / 255.0f, 1e-5f);
    EXPECT_GT(whole, 200);
    EXPECT_GE(whole, half);
    gmlpFrameTime += 4000;
    Frame();
    EXPECT_NEAR(clutter->alphaTest, 84.0f / 255.0f, 1e-5f);
    gmlpFrameTime += 10000;
    Frame();
    EXPECT_NEAR(field->alphaTest, 84.0f / 255.0f, 1e-5f); // it stays there
}

TEST_F(GrassDrawing, AMaximumDistanceOfSixtyIsDrawnAtSixtyFiveAndCulledJustPast)
{
    grassCreate();
    // The view distance is the depth times field of view / 90: 45 degrees halves it.
    GrassPatch* p = Put(1, "radclutter4", 0, 130, 60);
    p->radius = 1;
    grassCull();
    ASSERT_EQ(grassVisible().size(), 1u);
    EXPECT_FLOAT_EQ(p->viewDistance, 65.0f);
    p->position[1] = 130.02;
    grassCull();
    EXPECT_TRUE(grassVisible().empty());
    p->position[1] = -130; // behind the eye
    grassCull();
    EXPECT_TRUE(grassVisible().empty());
    p->position[1] = 130;
    p->active = false;
    grassCull();
    EXPECT_TRUE(grassVisible().empty());
}

TEST_F(GrassDrawing, PatchesComeSortedByTypeAndOnesWithoutATypeOrShortHeightsAreSkipped)
{
    grassCreate();
    const char* names[4] = {"grass1c", "radclutter4", "grass2c", "radclutter5"};
    for (uint32_t k = 0; k < 8; ++k)
        Put(k + 1, names[k % 4], double(k % 3) - 1, 6 + k);
    grassCull();
    ASSERT_EQ(grassVisible().size(), 8u);
    for (size_t i = 1; i < grassVisible().size(); ++i)
        EXPECT_LE(grassVisible()[i - 1]->type->nameHash, grassVisible()[i]->type->nameHash);
    grassClearPatches();
    EXPECT_TRUE(grassVisible().empty());
    // Without a type, or with a height list short of its mesh: the fade-in runs, nothing is drawn.
    GrassPatch* bare = Put(20, "grass1c", 0, 6);
    bare->type = nullptr;
    GrassPatch* shortList = Put(21, "grass1c", 0, 7);
    shortList->heights.resize(shortList->heights.size() - 1);
    Frame();
    gmlpFrameTime += 2000;
    EXPECT_EQ(Frame(), 0);
    EXPECT_NEAR(bare->alphaTest, 84.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(shortList->alphaTest, 84.0f / 255.0f, 1e-5f);
}

// The type's mesh comes from the uploaded buffer and each patch's height list joins it: raised
// 50 m, the patch leaves the view; back at 0, it is there again.
TEST_F(GrassDrawing, EachPatchsHeightListLiftsItsTypesMesh)
{
    grassCreate();
    GrassPatch* p = Put(1, "grass1c", 0, 6);
    Frame();
    gmlpFrameTime += 1000;
    EXPECT_GT(Frame(), 200);
    p->heights.assign(p->heights.size(), 50.0f);
    EXPECT_EQ(Frame(), 0);
    p->heights.assign(p->heights.size(), 0.0f);
    EXPECT_GT(Frame(), 200);
}

TEST_F(GrassDrawing, WithoutARendererOrWithGrassOffNothingIsDrawn)
{
    grassCull();
    EXPECT_EQ(Frame(), 0);
    grassCreate();
    Put(1, "grass1c", 0, 6);
    Frame();
    gmlpFrameTime += 1000;
    grassSetEnabled(false);
    EXPECT_EQ(Frame(), 0);
    grassSetEnabled(true);
    EXPECT_GT(Frame(), 200);
    grassKill();
    EXPECT_EQ(grassGetRenderer(), nullptr);
    EXPECT_EQ(grassFindType("grass1c"), nullptr);
    EXPECT_EQ(Frame(), 0);
}

// In scenario mode the scenario draw takes each patch's own cards with the scenario programs (no
// type needed): the first draw's fade-in cuts every fragment away, a second after it they pass;
// the type-mesh draw has nothing to draw for a patch without a type. Counted by the GL's queries
// (the colour depends on the scenario's own images, which this fixture has none of).
TEST_F(GrassDrawing, TheScenarioDrawShowsAPatchsOwnCards)
{
    ScenarioManager::GetInstance()->SetActive(true);
    struct Off {
        ~Off() { ScenarioManager::GetInstance()->SetActive(false); }
    } off;
    grassCreate();
    ArboraGrassDeprecated* r = grassGetRenderer();
    ASSERT_NE(r, nullptr);
    bool created = false;
    GrassPatch* p = r->findOrCreatePatch(5, &created);
    ASSERT_TRUE(created);
    p->active = true;
    p->position[0] = 0;
    p->position[1] = 6;
    p->maxDistance = 200;
    p->radius = 4;
    for (int i = 0; i < 12; ++i) {
        const double at[3] = {double(i % 4) - 1.5, 5.0 + double(i / 4), 0};
        ASSERT_TRUE(r->addCard(at, p, 1.0f, 0, 1.0f));
    }
    ASSERT_EQ(p->indices.size(), 12u * 6 * size_t(grassCardMode())) << "two triangles a quad, a quad a card and mode";
    struct Counts {
        GLuint triangles, samples;
    };
    auto frame = [&](void (ArboraGrassDeprecated::*draw)()) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        grassCull();
        GLuint q[2] = {};
        Counts c{};
        glGenQueries(2, q);
        glBeginQuery(GL_PRIMITIVES_GENERATED, q[0]);
        glBeginQuery(GL_SAMPLES_PASSED, q[1]);
        (r->*draw)();
        glEndQuery(GL_SAMPLES_PASSED);
        glEndQuery(GL_PRIMITIVES_GENERATED);
        glGetQueryObjectuiv(q[0], GL_QUERY_RESULT, &c.triangles);
        glGetQueryObjectuiv(q[1], GL_QUERY_RESULT, &c.samples);
        glDeleteQueries(2, q);
        return c;
    };
    Counts first = frame(&ArboraGrassDeprecated::drawScenario);
    EXPECT_EQ(first.triangles, GLuint(p->indices.size() / 3));
    EXPECT_EQ(first.samples, 0u) << "the first draw cuts it away whole";
    EXPECT_EQ(p->firstDraw, gmlpFrameTime);
    gmlpFrameTime += 1000;
    const Counts later = frame(&ArboraGrassDeprecated::drawScenario);
    EXPECT_EQ(later.triangles, first.triangles);
    EXPECT_GT(later.samples, 200u);
    EXPECT_NEAR(p->alphaTest, 84.0f / 255.0f, 1e-5f);
    EXPECT_EQ(frame(&ArboraGrassDeprecated::drawPlain).triangles, 0u) << "no type: no type mesh to draw";
    p->active = false;
    EXPECT_EQ(frame(&ArboraGrassDeprecated::drawScenario).triangles, 0u) << "inactive: not visible";
}

// A depth map whose left half (s < 0.5) lies in front of everything (shadow) and whose right
// half is lit, and a receiver matrix that carries eye-space x from -2..2 onto s 0..1. Grass at
// world x 5 seen from x 5: shadowed on the left of the screen only when the shader hands the
// matrix eye-space positions (world positions land past the map's edge, where the border is lit).
class GrassShadowDrawing : public GrassDrawing {
protected:
    void SetUp() override
    {
        GrassDrawing::SetUp();
        ShadowMap* s = ShadowMap::instance();
        s->mapWidth = s->mapHeight = 16;
        s->objectMapWidth = s->objectMapHeight = 16;
        s->createTargets();
        View(Vec3f{5, 0, -0.6f});
    }
    void TearDown() override
    {
        ShadowMap::releaseInstance();
        GrassDrawing::TearDown();
    }

    static void FillHalfShadow(Texture2D* map, float* matrix)
    {
        std::vector<float> depth(16 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                depth[size_t(y * 16 + x)] = x < 8 ? 0.0f : 1.0f;
        const Texture::TextureObject* o = map->getTextureObject(0);
        ASSERT_NE(o, nullptr);
        glBindTexture(GL_TEXTURE_2D, o->name());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 16, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        const float m[16] = {0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 1};
        std::memcpy(matrix, m, sizeof m);
    }

    // Mean green of the lit pixels in the left and the right third of the screen.
    struct Halves {
        double left = 0, right = 0;
        int leftCount = 0, rightCount = 0;
    };
    static Halves ReadHalves()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        grassCull();
        grassDraw();
        glFinish();
        std::vector<uint8_t> rgba(size_t(kGrassScreenSize * kGrassScreenSize * 4));
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kGrassScreenSize, kGrassScreenSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        Halves h;
        for (int y = 0; y < kGrassScreenSize; ++y)
            for (int x = 0; x < kGrassScreenSize; ++x) {
                const uint8_t* p = &rgba[size_t(4 * (y * kGrassScreenSize + x))];
                if (p[0] <= 8 && p[1] <= 8 && p[2] <= 8)
                    continue;
                if (x < kGrassScreenSize / 3)
                    h.left += p[1], ++h.leftCount;
                else if (x >= 2 * kGrassScreenSize / 3)
                    h.right += p[1], ++h.rightCount;
            }
        if (h.leftCount)
            h.left /= h.leftCount;
        if (h.rightCount)
            h.right /= h.rightCount;
        return h;
    }
};

TEST_F(GrassShadowDrawing, TheTypeMeshDrawDarkensWhatTheCoveringTileShadows)
{
    grassCreate();
    // A row of patches across the view, 6 m ahead.
    for (uint32_t k = 0; k < 5; ++k)
        Put(k + 1, "grass1c", 3.0 + double(k), 6);
    ShadowMap* s = ShadowMap::instance();
    ShadowTile& tile = s->tiles[0];
    worldCellIndex(Vec3d{5, 6, 0}, &tile.superX, &tile.superY, &tile.cellY, &tile.cellX);
    FillHalfShadow(tile.map.get(), tile.receiverMatrix);
    tile.ready = 1;
    ASSERT_TRUE(s->isActive());
    ReadHalves();
    gmlpFrameTime += 1000; // past the fade-in
    shadowReceivers = 0;
    const Halves plain = ReadHalves();
    ASSERT_GT(plain.leftCount, 20);
    ASSERT_GT(plain.rightCount, 20);
    shadowReceivers = 1;
    const Halves shadowed = ReadHalves();
    ASSERT_GT(shadowed.leftCount, 20);
    ASSERT_GT(shadowed.rightCount, 20);
    EXPECT_NEAR(shadowed.right, plain.right, plain.right * 0.1) << "the lit half keeps its colour";
    EXPECT_LT(shadowed.left, plain.left * 0.75) << "the shadowed half is darkened";
    EXPECT_GT(shadowed.left, plain.left * 0.35) << "to the shadow's ambient, not black";
}

TEST_F(GrassShadowDrawing, TheScenarioDrawDarkensWhatTheSingleMapShadows)
{
    ScenarioManager::GetInstance()->SetActive(true);
    struct Off {
        ~Off() { ScenarioManager::GetInstance()->SetActive(false); }
    } off;
    // The scenario's atlas comes from its terrain folder: the sample one, so the cards have colour.
    std::filesystem::create_directories(dir_ / "scenarios" / "terrain" / "na");
    std::filesystem::copy_file(dir_ / "terrain" / "grass" / "radialclutter.dds",
                               dir_ / "scenarios" / "terrain" / "na" / "radialclutter.dds");
    grassCreate();
    ArboraGrassDeprecated* r = grassGetRenderer();
    ASSERT_NE(r, nullptr);
    bool created = false;
    GrassPatch* p = r->findOrCreatePatch(5, &created);
    p->active = true;
    p->position[0] = 5;
    p->position[1] = 6;
    p->maxDistance = 200;
    p->radius = 4;
    for (int i = 0; i < 40; ++i) {
        const double at[3] = {3.0 + 0.1 * double(i), 6.0, 0};
        ASSERT_TRUE(r->addCard(at, p, 1.0f, 0, 1.0f));
    }
    // The scenario programs fog by the fixed-function fog state: none within 10 km.
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 10000.0f);
    ShadowMap* s = ShadowMap::instance();
    FillHalfShadow(s->singleMap.get(), s->singleTextureMatrix);
    // The single map's matrix takes world positions (the receiver puts the inverse view before
    // it): world x 3..7 onto s 0..1.
    s->singleTextureMatrix[12] = 0.5f - 0.25f * 5.0f;
    s->singleValid = 1;
    s->enabled = 1;
    ASSERT_TRUE(s->isActive());
    ReadHalves();
    gmlpFrameTime += 1000;
    shadowReceivers = 0;
    const Halves plain = ReadHalves();
    shadowReceivers = 1;
    const Halves shadowed = ReadHalves();
    ASSERT_GT(plain.leftCount, 20);
    ASSERT_GT(plain.rightCount, 20);
    ASSERT_GT(shadowed.leftCount, 20);
    ASSERT_GT(shadowed.rightCount, 20);
    EXPECT_NEAR(shadowed.right, plain.right, plain.right * 0.1 + 2) << "the lit half keeps its colour";
    EXPECT_LT(shadowed.left, plain.left * 0.85) << "the shadowed half is darkened";
}

} // namespace
