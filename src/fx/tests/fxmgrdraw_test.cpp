// Decals, scorch marks, the shock ring and the full-screen effects on a started device (ctest runs
// them again on the core path), drawn into a framebuffer object and read back; the camera sits at
// the render-frame origin looking along +z.
#include "core/euler.h"
#include "core/pref.h"
#include "core/world.h"
#include "fx/fx.h"
#include "fx/fxinst.h"
#include "fx/fxmgr.h"
#include "hud/pers.h"
#include "hud/perscrew.h"
#include "veh/veh.h"
#include "world/light.h"
#include "world/ob.h"

#include "particle_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace fxtest;

namespace {

class FxDrawTest : public ParticleFixture {
protected:
    void SetUp() override
    {
        ParticleFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        soundWas_ = prefAppBsoundenable;
        prefAppBsoundenable = 0;
        prefAppWantbloodeffects = 1;
        glGenFramebuffers(1, &fbo_);
        glGenTextures(1, &colour_);
        glBindTexture(GL_TEXTURE_2D, colour_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        ASSERT_EQ(fxMgrInit(), 1);
        fxDecalSetLightColour(kTint);
        fxScorchSetLightColour(kTint);
        fxExplosionSetLightColour(kTint);
    }
    void TearDown() override
    {
        fxSetVisionForTest(false);
        fxSetExtensionsForTest(nullptr);
        persResetCrewConditions();
        fxMgrKill();
        for (OBJECT* o : objects_)
            obDeleteObject(o);
        worldSetOrigin(Vec3d{0, 0, 0});
        if (fbo_) { // made once the window and context were
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &fbo_);
            glDeleteTextures(1, &colour_);
            glDeleteRenderbuffers(1, &depth_);
            prefAppBsoundenable = soundWas_;
        }
        KillFxSystem(); // the hit effects' groups and emitters
        ParticleFixture::TearDown();
    }

    // The framebuffer object's pixel at (x, y) from the bottom left, as 0xBBGGRR.
    uint32_t at(int x, int y)
    {
        uint8_t rgba[4] = {};
        glFinish();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return uint32_t(rgba[0]) | (uint32_t(rgba[1]) << 8) | (uint32_t(rgba[2]) << 16);
    }
    static int red(uint32_t c) { return int(c & 0xFF); }
    static int green(uint32_t c) { return int((c >> 8) & 0xFF); }
    static int blue(uint32_t c) { return int((c >> 16) & 0xFF); }
    void fill(float r, float g, float b)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    int litPixels()
    {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                n += at(x, y) != 0 ? 1 : 0;
        return n;
    }

    // A registered box of half size h centred at render (0, 0, z), its faces wound outward.
    OBJECT* box(float h, float z, const char* texture = nullptr)
    {
        OBJECT* o = obCreateMeshObject("box", 24, 12);
        EXPECT_NE(o, nullptr);
        objects_.push_back(o);
        const float n[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
        for (int f = 0; f < 6; ++f) {
            // Two axes across the face, chosen so (u x v) points along the normal.
            float u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
            const int axis = n[f][0] != 0 ? 0 : n[f][1] != 0 ? 1 : 2;
            const float s = n[f][axis];
            u[(axis + 1) % 3] = 1;
            v[(axis + 2) % 3] = 1;
            if (s < 0)
                std::swap(u, v);
            const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int c = 0; c < 4; ++c) {
                OB_VERTEX& vx = o->baseVertices[f * 4 + c];
                for (int i = 0; i < 3; ++i)
                    vx.pos[i] = h * (n[f][i] + corner[c][0] * u[i] + corner[c][1] * v[i]);
                std::memcpy(vx.normal, n[f], sizeof vx.normal);
            }
            const uint16_t idx[6] = {uint16_t(f * 4), uint16_t(f * 4 + 1), uint16_t(f * 4 + 2),
                                     uint16_t(f * 4),  uint16_t(f * 4 + 2), uint16_t(f * 4 + 3)};
            std::memcpy(o->indices + 6 * f, idx, sizeof idx);
        }
        o->indexCount = 36;
        obComputeFaceNormals(o);
        o->flags = OBJECT_VISIBLE | OBJECT_INDEXED;
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, z, 1};
        std::memcpy(o->matrix, m, sizeof m);
        o->textureName = texture;
        return o;
    }

    // A bullet hit at render (x, y, z) on the object's face travelling along d (render frame).
    static DecalRequest hit(OBJECT* o, float x, float y, float z, Vec3f d, float size = 0.1f, int face = 0)
    {
        DecalRequest q{};
        q.size = size;
        q.object = o;
        q.faceIndex = face;
        q.direction[0] = d.x;
        q.direction[1] = d.y;
        q.direction[2] = d.z;
        Vec3d w;
        renderToWorld(&w, Vec3f{x, y, z});
        q.position[0] = w.x;
        q.position[1] = w.y;
        q.position[2] = w.z;
        return q;
    }
    static const DecalRecord* newestDecal()
    {
        for (int s = 1; s <= FX_DECAL_COUNT; ++s)
            if (const DecalRecord* r = fxDecalGet(s); r && r->object && r->prev && !r->prev->prev)
                return r;
        return nullptr;
    }
    static AtlasRect image(const char* name)
    {
        AtlasRect r;
        fxAtlasRectByName(&r, name);
        return r;
    }

    static constexpr float kTint[4] = {0.6f, 0.4f, 0.2f, 1.0f};
    GLuint fbo_ = 0, colour_ = 0, depth_ = 0;
    std::vector<OBJECT*> objects_;
    decltype(prefAppBsoundenable) soundWas_{};
};

// ---------------------------------------------------------------- decals

TEST_F(FxDrawTest, ADecalLiesOnTheFaceItHitAtTheSizeItsAngleGives)
{
    OBJECT* front = box(1, 10);
    struct Row {
        const char* label;
        const char* texture;
        Vec3f d;
        int penetrated;
        float halfSize;
        const char* image; // null: not the dent
    } rows[] = {
        {"square", nullptr, {0, 0, 1}, 0, 0.2f, nullptr},
        {"glancing", nullptr, {0.866f, 0, 0.5f}, 0, 0.1f, "metaldent1"},
        {"glancing through", nullptr, {0.866f, 0, 0.5f}, 1, 0.1f, nullptr},
        {"grazing glass", "glass_pane", {0.966f, 0, 0.259f}, 0, 0.2f, nullptr},
    };
    for (const Row& r : rows) {
        front->textureName = r.texture;
        DecalRequest q = hit(front, 0, 0, 9, r.d);
        q.penetrated = r.penetrated;
        ASSERT_TRUE(fxDecalAdd(&q)) << r.label;
        const DecalRecord* d = newestDecal();
        ASSERT_NE(d, nullptr);
        EXPECT_FLOAT_EQ(d->size, r.halfSize) << r.label;
        EXPECT_EQ(d->glancing != 0, r.halfSize < 0.15f) << r.label;
        for (const auto& c : d->corners)
            EXPECT_NEAR(c[2], 9.0f - 0.005f * r.d.z, 1e-4) << r.label << " on the face, backed off along the shot";
        const AtlasRect dent = image("metaldent1");
        const bool isDent = d->image[0] == dent.u1 && d->image[1] == dent.v1;
        EXPECT_EQ(isDent, r.image != nullptr) << r.label;
        EXPECT_TRUE(front->flags2 & OBJECT2_ATTACHMENTS);
    }
    EXPECT_EQ(fxDecalActiveCount(), 4);
    // Deleting the object takes its decals along.
    obDeleteObject(front);
    objects_.clear();
    EXPECT_EQ(fxDecalActiveCount(), 0);
}

TEST_F(FxDrawTest, DecalsRecycleSkipWaterAndBloodWhenAskedAndPoolsGrow)
{
    OBJECT* front = box(1, 10);
    DecalRequest first = hit(front, 0, 0, 9, {0, 0, 1});
    ASSERT_TRUE(fxDecalAdd(&first));
    const DecalRecord* oldest = newestDecal();
    for (int i = 1; i < FX_DECAL_COUNT; ++i) {
        DecalRequest q = hit(front, 0.5f, 0.5f, 9, {0, 0, 1});
        ASSERT_TRUE(fxDecalAdd(&q));
    }
    EXPECT_EQ(fxDecalActiveCount(), FX_DECAL_COUNT);
    DecalRequest last = hit(front, -0.5f, 0, 9, {0, 0, 1});
    ASSERT_TRUE(fxDecalAdd(&last));
    EXPECT_EQ(newestDecal(), oldest) << "the 129th takes the oldest's record";
    EXPECT_EQ(fxDecalActiveCount(), FX_DECAL_COUNT);
    fxDecalClearAll();

    // Water keeps nothing.
    front->textureName = "water1";
    DecalRequest wet = hit(front, 0, 0, 9, {0, 0, 1});
    EXPECT_TRUE(fxDecalAdd(&wet));
    EXPECT_EQ(fxDecalActiveCount(), 0);
    front->textureName = nullptr;
    // An object that takes no decals, and a miss.
    front->flags |= OBJECT_USERDRAW;
    DecalRequest none = hit(front, 0, 0, 9, {0, 0, 1});
    EXPECT_FALSE(fxDecalAdd(&none));
    front->flags &= ~OBJECT_USERDRAW;
    DecalRequest miss = hit(front, 5, 5, 9, {0, 0, 1});
    EXPECT_FALSE(fxDecalAdd(&miss));
    EXPECT_EQ(fxDecalActiveCount(), 0);
    EXPECT_FALSE(fxDecalAdd(nullptr));

    // Blood only while blood effects are wanted; a pool grows from 0.1 to full in about 9 s.
    prefAppWantbloodeffects = 0;
    DecalRequest pool = hit(front, 0, 0, 9, {0, 0, 1}, 0.3f);
    pool.flags = FXD_BLOOD_POOL;
    EXPECT_FALSE(fxDecalAdd(&pool));
    prefAppWantbloodeffects = 1;
    ASSERT_TRUE(fxDecalAdd(&pool));
    const DecalRecord* p = newestDecal();
    EXPECT_FLOAT_EQ(p->growth, 0.1f);
    int32_t t = 1000;
    while (p->growth <= 1.0f && t < 20000) {
        t += 50;
        setClock(uint32_t(t));
        fxDecalUpdate();
    }
    EXPECT_NEAR(t - 1000, 9000, 100);
    EXPECT_EQ(fxDecalDrawCount(), 1);
}

TEST_F(FxDrawTest, ADecalRidesItsVehicleAndGoesFromAfarOrAfterAnOriginShift)
{
    OBJECT* hull = box(1, 10);
    Vehicle v{};
    DecalRequest q = hit(hull, 0, 0, 9, {0, 0, 1});
    q.vehicle = &v;
    ASSERT_TRUE(fxDecalAdd(&q));
    const DecalRecord* d = newestDecal();
    fxDecalUpdate();
    ASSERT_EQ(fxDecalDrawCount(), 1);
    const float before = d->drawCorners[0][0];
    hull->matrix[12] += 0.5f; // the vehicle moves half a unit along x
    fxDecalUpdate();
    EXPECT_NEAR(d->drawCorners[0][0], before + 0.5f, 1e-4);

    fxDecalClearAll();
    OBJECT* far = box(20, 1021);
    DecalRequest f = hit(far, 0, 0, 1001, {0, 0, 1}, 5);
    ASSERT_TRUE(fxDecalAdd(&f));
    fxDecalUpdate();
    EXPECT_EQ(fxDecalDrawCount(), 1) << "the first look measures the distance";
    fxDecalUpdate();
    EXPECT_EQ(fxDecalActiveCount(), 0) << "1000 units away it goes for good";

    OBJECT* near = box(1, 10);
    DecalRequest n = hit(near, 0, 0, 9, {0, 0, 1});
    ASSERT_TRUE(fxDecalAdd(&n));
    fxDecalUpdate();
    worldSetOrigin(Vec3d{0.5, 0, 0});
    fxDecalUpdate();
    EXPECT_EQ(fxDecalActiveCount(), 0);
}

TEST_F(FxDrawTest, DecalsAndScorchMarksDrawTintedByTheLightColour)
{
    OBJECT* cube = box(1, 10);
    DecalRequest q = hit(cube, 0, 0, 9, {0, 0, 1}, 0.3f);
    ASSERT_TRUE(fxDecalAdd(&q));
    fill(0, 0, 0);
    fxMgrUpdate();
    fxMgrDraw();
    // The image's middle (a wood hole's dark inside: 58, 38, 22) times the tint, at alpha 1.
    const uint32_t c = at(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(red(c), 58 * 0.6, 6);
    EXPECT_NEAR(green(c), 38 * 0.4, 6);
    EXPECT_NEAR(blue(c), 22 * 0.2, 6);
    EXPECT_EQ(at(2, 2), 0u) << "nothing but the decal";
    fxDecalClearAll();

    // A scorch on a plane facing the camera: sooty over white.
    OBJECT* plane = box(2, 12);
    const int s = fxScorchAlloc();
    ASSERT_EQ(s, 1);
    fxScorchSetSize(s, 1);
    fxScorchSetNormal(s, 0, 0, 1); // world up: toward the camera
    Vec3d w;
    renderToWorld(&w, Vec3f{0, 0, 10});
    fxScorchSetPosition(s, w.x, w.y, w.z);
    fxScorchSetRadius(s, 0.5f);
    fxScorchAttach(s, plane);
    fxScorchPlace(s);
    const ScorchMark* m = fxScorchGet(s);
    ASSERT_EQ(m->active, 1);
    EXPECT_FLOAT_EQ(m->radius, 1.0f);
    for (const auto& p : m->points)
        EXPECT_NEAR(p[2], 10.0f - 0.05f, 1e-4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(std::fabs(m->points[k][0]), 1.0f, 1e-4) << k << ": a square of the doubled radius";
        EXPECT_NEAR(std::fabs(m->points[k][1]), 1.0f, 1e-4) << k;
    }
    EXPECT_NEAR(m->points[4][0], 0.0f, 1e-4);
    EXPECT_NEAR(m->points[4][1], 0.0f, 1e-4);
    fill(1, 1, 1);
    fxMgrUpdate();
    EXPECT_EQ(fxScorchDrawCount(), 1);
    fxMgrDraw();
    EXPECT_LT(red(at(kWidth / 2, kHeight / 2)), 60);
    EXPECT_EQ(at(2, 2), 0xFFFFFFu);
}

TEST_F(FxDrawTest, AScorchMarkLiesOnAnObjectTurnedInItsFrame)
{
    // A box turned about z and tipped a little about x: the probes' hits come back
    // through its whole matrix.
    OBJECT* plane = box(2, 12);
    float turned[16];
    eulerToMatrix(turned, EULER_XYZ_STATIC, 0.2f, 0.0f, 1.0f);
    turned[14] = 12;
    std::memcpy(plane->matrix, turned, sizeof turned);
    const int s = fxScorchAlloc();
    fxScorchSetSize(s, 1);
    fxScorchSetNormal(s, 0, 0, 1);
    Vec3d w;
    renderToWorld(&w, Vec3f{0.3f, -0.2f, 9.6f});
    fxScorchSetPosition(s, w.x, w.y, w.z);
    fxScorchSetRadius(s, 0.25f);
    fxScorchAttach(s, plane);
    fxScorchPlace(s);
    const ScorchMark* m = fxScorchGet(s);
    ASSERT_EQ(m->active, 1);
    // Every point on the tipped face's plane (through the box's matrix), lifted 0.05 toward the eye.
    const float n[3] = {-turned[8], -turned[9], -turned[10]}; // the face's outward normal
    const float face[3] = {n[0] * 2, n[1] * 2, 12 + n[2] * 2};
    for (const auto& p : m->points) {
        const float d = (p[0] - face[0]) * n[0] + (p[1] - face[1]) * n[1] + (p[2] + 0.05f - face[2]) * n[2];
        EXPECT_NEAR(d, 0.0f, 2e-3) << p[0] << " " << p[1] << " " << p[2];
    }
    EXPECT_NEAR(m->points[4][0], 0.3f, 0.05f);
    EXPECT_NEAR(m->points[4][1], -0.2f, 0.05f);
}

TEST_F(FxDrawTest, ScorchMarksNeedAnObjectARealHandleAndRecycleTheOldest)
{
    OBJECT* plane = box(2, 12);
    const int s = fxScorchAlloc();
    fxScorchPlace(s); // no object
    EXPECT_EQ(fxScorchActiveCount(), 0);
    for (int bad : {0, 129}) {
        fxScorchSetSize(bad, 5);
        fxScorchAttach(bad, plane);
        fxScorchPlace(bad);
        EXPECT_EQ(fxScorchGet(bad), nullptr);
    }
    EXPECT_EQ(fxScorchActiveCount(), 0);
    EXPECT_FALSE(plane->flags2 & OBJECT2_ATTACHMENTS);
    const int first = fxScorchAlloc();
    for (int i = 1; i < FX_SCORCH_COUNT; ++i)
        fxScorchAlloc();
    EXPECT_EQ(fxScorchAlloc(), first);
    fxScorchClearAll();
    // Terrain takes none.
    plane->flags |= OBJECT_TERRAIN;
    const int t = fxScorchAlloc();
    fxScorchAttach(t, plane);
    fxScorchPlace(t);
    EXPECT_EQ(fxScorchActiveCount(), 0);
}

// ---------------------------------------------------------------- the shock ring

// ---------------------------------------------------------------- effect instances

// A streak segment is four quads crossed about its length (0, 45, 90 and 135 degrees). Seen
// across through a narrow view (so perspective hardly widens the turned ones), its middle, where
// three overlap, is brighter than its edges, which only the facing one reaches; drawn additively
// it is brighter still. Its colour is its atlas cell's ("dust": 90, 65, 128) at alpha 0.4.
TEST_F(FxDrawTest, AStreakIsFourCrossedQuadsAndAnAdditiveOneIsBrighter)
{
    oglSetPerspective(10.0f, 1.0f, 1000.0f);
    frustumUpdate(1);
    const float white[4] = {1, 1, 1, 1};
    fxInstanceSetLightColor(white);
    auto streak = [&](uint32_t flags) {
        const int s = fxInstanceAlloc();
        fxInstanceSetKind(s, FXI_STREAK);
        fxInstanceSetFlags(s, int(flags | FXIF_KEYED_ALPHA));
        fxInstanceSetRadius(s, 8); // 4 wide and 8 long, times the scale
        fxInstanceSetScale(s, 3);
        fxInstanceSetAlphaKeys(s, 0.4f, 0.4f, 0.4f, 0.4f);
        fxInstanceSetAtlasIndex(s, atlas("wood")); // a plain cell: 190, 65, 128
        fxInstanceSetMatrix(s, kIdentity);
        Vec3d w;
        renderToWorld(&w, Vec3f{0, -12, 100});
        fxInstanceSetPosition(s, w.x, w.y, w.z);
        fxInstanceSetTime0(s, int32_t(gmlpFrameTime) - 10);
        fxInstanceSetTime1(s, int32_t(gmlpFrameTime) + 1000);
        fxInstanceSetTime2(s, int32_t(gmlpFrameTime) + 2000);
        fxInstanceSetTime3(s, int32_t(gmlpFrameTime) + 100000);
        EXPECT_EQ(fxInstanceStart(s), 1);
        return s;
    };
    struct Bands {
        uint32_t inner, outer, outside;
    };
    auto draw = [&](uint32_t flags) {
        const int s = streak(flags);
        fill(0, 0, 0);
        fxInstanceUpdate();
        EXPECT_EQ(fxDrawInstances(), 1);
        // The facing quad reaches 29 px either side of the middle, the turned ones 21.
        const int c = kWidth / 2;
        const Bands b{at(c + 4, kHeight / 2), at(c - 25, kHeight / 2), at(c - 31, kHeight / 2)};
        fxInstanceStop(s);
        return b;
    };
    const Bands plain = draw(0);
    EXPECT_EQ(plain.outside, 0u);
    EXPECT_NEAR(red(plain.outer), 190 * 0.4, 8) << "one quad: the cell at alpha 0.4";
    EXPECT_NEAR(green(plain.outer), 65 * 0.4, 8);
    EXPECT_NEAR(blue(plain.outer), 128 * 0.4, 8);
    // Three layers at 0.4 over black: 1 - 0.6^3 of the colour.
    EXPECT_NEAR(blue(plain.inner), 128 * 0.784, 10) << "three quads overlap in the middle";
    const Bands additive = draw(FXIF_ADDITIVE);
    EXPECT_EQ(additive.outside, 0u);
    EXPECT_NEAR(blue(additive.outer), 128 * 0.4, 8);
    EXPECT_GT(blue(additive.inner), blue(plain.inner) + 30) << "additive layers add up";
    EXPECT_GT(red(additive.inner), red(plain.inner) + 20);
}

// A casing without a model is one quad facing the camera in its atlas cell's colour, times the
// colour its maker gave it.
TEST_F(FxDrawTest, ACasingWithoutAModelIsAQuadInItsCellsColour)
{
    const int s = fxInstanceAlloc();
    fxInstanceSetColor(s, 1, 1, 1);
    fxInstanceSetAlphaKeys(s, 1, 1, 1, 1);
    fxInstanceSetKind(s, FXI_CASING);
    fxInstanceSetRadius(s, 4);
    fxInstanceSetScale(s, 1);
    fxInstanceSetDirection(s, 1, 0, 0);
    fxInstanceSetAtlasIndex(s, atlas("stone"));
    // Above the ground (z 0 without terrain), 10 below the camera.
    worldSetOrigin(Vec3d{0, 0, 1000});
    Vec3d w;
    renderToWorld(&w, Vec3f{0, 0, 10});
    fxInstanceSetPosition(s, w.x, w.y, w.z);
    fxInstanceSetTime3(s, int32_t(gmlpFrameTime) + 100000);
    ASSERT_EQ(fxInstanceStart(s), 1);
    fill(0, 0, 0);
    fxInstanceUpdate();
    EXPECT_EQ(fxDrawInstances(), 1);
    // "stone" is row 1, column 7 of the atlas: 215, 65, 128.
    const uint32_t c = at(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(red(c), 215, 8);
    EXPECT_NEAR(green(c), 65, 8);
    EXPECT_NEAR(blue(c), 128, 8);
    EXPECT_EQ(at(1, 1), 0u) << "a small quad";
    fxInstanceStop(s);
}

// A debris or casing effect with a model shows its model; the same kinds without the model flag
// draw no model.
std::vector<OBJECT*> g_modelDraws;
bool recordModelDraw(OBJECT* o)
{
    g_modelDraws.push_back(o);
    return true;
}

TEST_F(FxDrawTest, AModelEffectDrawsItsModelTree)
{
    if (!legacy_)
        GTEST_SKIP() << "object trees are the legacy path's";
    struct Row {
        int kind;
        uint32_t flags;
        bool drawn;
    } rows[] = {{FXI_MODEL, FXIF_MODEL, true}, {FXI_CASING, FXIF_MODEL, true}, {FXI_MODEL, 0, false}};
    worldSetOrigin(Vec3d{0, 0, 1000}); // above the ground (z 0 without terrain)
    for (const Row& r : rows) {
        OBJECT* model = box(0.5f, 0);
        model->drawHook = recordModelDraw;
        const int s = fxInstanceAlloc();
        fxInstanceSetKind(s, r.kind);
        fxInstanceSetFlags(s, r.flags);
        fxInstanceSetModel(s, model);
        fxInstanceSetRadius(s, 4);
        fxInstanceSetScale(s, 1);
        fxInstanceSetDirection(s, 0, 1, 0);
        Vec3d w;
        renderToWorld(&w, Vec3f{0, 0, 10});
        fxInstanceSetPosition(s, w.x, w.y, w.z);
        fxInstanceSetTime3(s, int32_t(gmlpFrameTime) + 100000);
        fxInstanceSetEndCallback(s, [](uint64_t) {}); // the box is the test's, not the pool's
        ASSERT_EQ(fxInstanceStart(s), 1);
        fxInstanceUpdate();
        g_modelDraws.clear();
        EXPECT_EQ(fxInstanceDraw(s), 1);
        EXPECT_EQ(g_modelDraws, r.drawn ? std::vector<OBJECT*>{model} : std::vector<OBJECT*>{})
            << "kind " << r.kind << " flags " << r.flags;
        fxInstanceStop(s);
    }
}

TEST_F(FxDrawTest, TheShockRingGrowsOnTheScreen)
{
    const int e = fxExplosionAlloc();
    Vec3d w;
    renderToWorld(&w, Vec3f{0, 0, 40});
    fxExplosionSetPosition(e, w.x, w.y, w.z);
    fxExplosionSetCharge(e, 1e9);
    fxExplosionSetKind(e, 3);
    fxExplosionSetMode(e, FXE_IMPACT);
    fxExplosionSetStartTime(e, 1000);
    fxExplode(e);
    std::vector<int> lit;
    for (int32_t t : {1050, 1120}) {
        setClock(uint32_t(t));
        fill(0, 0, 0);
        fxMgrUpdate();
        fxMgrDraw();
        lit.push_back(litPixels());
    }
    EXPECT_GT(lit[0], 0);
    EXPECT_GT(lit[1], lit[0] * 2) << "radius 8.6 then 20.6";
    // The middle of a ring is clear.
    EXPECT_EQ(at(kWidth / 2, kHeight / 2), 0u);
}

// ---------------------------------------------------------------- full-screen effects

TEST_F(FxDrawTest, AJoltGlowsUntilItsEndAndCopiesThePictureWhileStrong)
{
    fxScreenJolt(50, 1000);
    const FxJolt* j = fxJoltEntry(0, persGetCrewPosition());
    EXPECT_EQ(j->strength, 32.0f);
    EXPECT_EQ(j->active, 1);
    fxScreenJolt(5, 0);
    EXPECT_EQ(j->strength, 32.0f) << "a jolt of no duration starts nothing";
    struct Row {
        int32_t t;
        int glow, copies;
    } rows[] = {{1000, 1, 4}, {1900, 1, 4}, {1960, 1, 0}, {2000, 1, 0}, {2001, 0, 0}};
    for (const Row& r : rows) {
        setClock(uint32_t(r.t));
        int g0, c0, g1, c1;
        fxJoltDrawCounts(&g0, &c0);
        fill(0.2f, 0.2f, 0.2f);
        fxDrawScreenEffects();
        fxJoltDrawCounts(&g1, &c1);
        EXPECT_EQ(g1 - g0, r.glow) << r.t;
        EXPECT_EQ(c1 - c0, r.copies) << r.t;
        // The glow is a red fan clear at the centre; the copies fade out at the edges and leave it.
        if (r.t == 1000) {
            const uint32_t corner = at(1, 1);
            EXPECT_GT(red(corner), 150) << "red at the edge";
            EXPECT_LT(green(corner), 80);
        }
    }
    EXPECT_EQ(j->active, 0);
}

TEST_F(FxDrawTest, TheCopyTextureIsSizedByWhatTheDeviceLacks)
{
    struct Row {
        int w, h;
        const char* extensions;
        int cw, ch;
        bool rectangle;
    } rows[] = {
        {1280, 1024, "", 1024, 1024, false},
        {1600, 1200, "", 2048, 1024, false},
        {1280, 1024, "GL_ARB_texture_non_power_of_two", 1280, 1024, false},
        {1280, 1024, "GL_EXT_texture_rectangle", 1280, 1024, true},
        {1280, 1024, "GL_ARB_texture_rectangle_extra", 1024, 1024, false},
        {0, 0, "", 1, 1, false}, // a viewport not yet sized still makes a texture
    };
    for (const Row& r : rows) {
        const FxScreenCopy c = fxScreenCopySize(r.w, r.h, r.extensions);
        EXPECT_EQ(c.width, r.cw) << r.w << " " << r.extensions;
        EXPECT_EQ(c.height, r.ch) << r.w << " " << r.extensions;
        EXPECT_EQ(c.rectangle, r.rectangle) << r.extensions;
    }
    // A 64 x 40 picture in a 64 x 32 copy, and in a rectangle: the whole picture either way.
    for (const char* list : {"", "GL_ARB_texture_rectangle"}) {
        fxSetExtensionsForTest(list);
        oglResizeClientArea(64, 40);
        ASSERT_EQ(fxMiscInit(), 1);
        const FxScreenCopy& c = fxScreenCopy();
        EXPECT_EQ(c.width, 64);
        EXPECT_EQ(c.height, *list ? 40 : 32);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 64, 20);
        glClearColor(0, 1, 0, 1); // the lower half green
        glClear(GL_COLOR_BUFFER_BIT);
        glScissor(0, 20, 64, 20);
        glClearColor(1, 0, 0, 1); // the upper half red
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        fxScreenJolt(4, 1000);
        setClock(1000);
        fxDrawScreenEffects();
        std::vector<uint8_t> texels(size_t(c.width * c.height * 4));
        glBindTexture(c.target, c.texture);
        glGetTexImage(c.target, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(c.target, 0);
        auto texel = [&](int x, int y) { return &texels[size_t((y * c.width + x) * 4)]; };
        // The jolt's red glow lies over the edges before the copy: compare the halves' colours.
        const uint8_t* low = texel(32, c.height / 4);
        const uint8_t* high = texel(32, c.height * 3 / 4);
        EXPECT_GT(low[1], low[0] + 60) << list << ": the lower quarter is the picture's green bottom";
        EXPECT_GT(high[0], high[1] + 150) << list << ": the upper quarter is the picture's red top";
        fxClearScreenEffects();
        const GLuint name = c.texture;
        fxMiscKill();
        EXPECT_FALSE(glIsTexture(name)) << "the copy texture goes with the effects";
    }
    oglResizeClientArea(kWidth, kHeight);
}

TEST_F(FxDrawTest, AnIncapacitatedPositionFadesToBlackEdgesFirst)
{
    const int p = persGetCrewPosition();
    persApplyDamage(1000, unsigned(p), 0);
    ASSERT_TRUE(persIsPositionIncapacitated(p));
    struct Row {
        int32_t t;
        int outside, inside; // alpha bytes
    } rows[] = {{1000, 0, 0}, {1999, 0, 0}, {2000, 0, 0}, {3000, 127, 0}, {4000, 255, 0},
                {6000, 255, 127}, {8000, 255, 255}};
    const int draws = fxBlackoutDraws();
    for (const Row& r : rows) {
        setClock(uint32_t(r.t));
        fill(1, 1, 1);
        fxDrawScreenEffects();
        EXPECT_NEAR(int(fxFadeOutsideColour(p) >> 24), r.outside, 1) << r.t;
        EXPECT_NEAR(int(fxFadeInsideColour(p) >> 24), r.inside, 1) << r.t;
        if (r.t == 3000) {
            EXPECT_LT(red(at(1, 1)), red(at(kWidth / 2, kHeight / 2))) << "the edges darken first";
        }
    }
    EXPECT_EQ(fxBlackoutDraws() - draws, 5) << "nothing in the first second";
    EXPECT_LT(red(at(kWidth / 2, kHeight / 2)), 10);
    EXPECT_LT(red(at(1, 1)), 10);
    // Back on his feet: the fade clears.
    persResetCrewConditions();
    fxDrawScreenEffects();
    EXPECT_EQ(fxFadeOutsideColour(p), 0u);
}

TEST_F(FxDrawTest, AFullVisionLevelDarkensTheCentreAfterTwoSecondsInSteps)
{
    fxSetVisionForTest(true, 1.0f);
    struct Row {
        int32_t t;
        float level;
    } rows[] = {{1000, 0}, {2000, 0}, {3000, 0}, {3050, 0.05f}, {3060, 0.05f}, {3100, 0.10f}, {3150, 0.15f}};
    for (const Row& r : rows) {
        setClock(uint32_t(r.t));
        fill(1, 1, 1);
        fxDrawScreenEffects();
        EXPECT_NEAR(fxVisionLevel(), r.level, 1e-5) << r.t;
    }
    EXPECT_NEAR(int(fxVisionOutsideColour() >> 24), 255, 1) << "the edges at the level at once";
    // A blackout paints the edges black with its own alpha.
    fxSetVisionForTest(true, 0.5f, false, 0.5f);
    fxDrawScreenEffects();
    EXPECT_EQ(fxVisionOutsideColour(), 0x7F000000u);
    fxSetVisionForTest(true, 0, false, 0);
    fxDrawScreenEffects();
    EXPECT_EQ(fxVisionInsideColour(), 0u);
    // From the player state: a torso wound's pain dims the vision, and the edges show it.
    fxSetVisionForTest(false);
    persApplyDamage(150, unsigned(persGetCrewPosition()), 1);
    persUpdateCrewConditions();
    float factor = 1;
    persGetVisionFactor(&factor, nullptr);
    ASSERT_LT(factor, 0.9f);
    ASSERT_LT(persGetBlackout(), 0.001f);
    const int draws = fxBlackoutDraws();
    fxDrawScreenEffects();
    EXPECT_EQ(fxBlackoutDraws(), draws + 1);
    EXPECT_NEAR(int(fxVisionOutsideColour() >> 24), int((1 - factor) * 255), 1);
}

TEST_F(FxDrawTest, AScreenRectangleFillsItsPixelsOnly)
{
    fill(0, 0, 0);
    EXPECT_TRUE(draw2dRect(16, 16, 48, 32, 0, 0xFF0000FFu));
    EXPECT_EQ(at(32, kHeight - 24), 0x0000FFu);
    EXPECT_EQ(at(32, kHeight - 40), 0u);
    EXPECT_EQ(at(4, 4), 0u);
}

} // namespace
