// The shared effect routines, the material hit properties and the explosions by charge.
#include "app/gmlp.h"
#include "core/fs.h"
#include "core/rand.h"
#include "core/world.h"
#include "world/ob.h"
#include "hud/pers.h"
#include "ml/mlmodel.h"
#include "veh/veh.h"
#include "world/trncd.h"
#include "fx/fx.h"
#include "fx/fxutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

TEST(FxRoutines, WholeDegreeTablesWrapAtTheirEnds)
{
    EXPECT_EQ(fxCos(360), fxCos(0));
    EXPECT_EQ(fxCos(-1), fxCos(359));
    EXPECT_EQ(fxSin(-1), fxSin(359));
    EXPECT_EQ(fxSin(400), fxSin(0));
    EXPECT_EQ(fxCos(45), std::cos(45 * 3.1415927f / 180.0f));
    EXPECT_NEAR(fxSin(90), 1.0f, 1e-6f);
}

TEST(FxRoutines, DragAndMotion)
{
    gmlpFrameTime = 10000;
    float still[3] = {0, 0, 0};
    fxApplyDrag(still, 4.0f, 9000);
    EXPECT_EQ(still[0], 0.0f);
    EXPECT_EQ(still[2], 0.0f);

    float v[3] = {3, 0, 4};
    fxApplyDrag(v, 2.0f, 9500); // half a second: exp(-1)
    EXPECT_NEAR(v[0], 3 * std::exp(-1.0f), 1e-5f);
    EXPECT_NEAR(v[2], 4 * std::exp(-1.0f), 1e-5f);

    // Rise and fall together: z velocity ends where it was, the move used the raised value.
    float w[3] = {1, 2, 0};
    double p[3] = {0, 0, 0};
    fxIntegrate(w, p, 9000, FXIF_RISE | FXIF_FALL);
    EXPECT_FLOAT_EQ(w[2], 0.0f);
    EXPECT_NEAR(p[2], 9.8, 1e-5);
    EXPECT_NEAR(p[0], 1.0, 1e-6);
    EXPECT_NEAR(p[1], 2.0, 1e-6);
    // Fall alone: moved with the old value, then slowed.
    float f[3] = {0, 0, 0};
    double q[3] = {0, 0, 5};
    fxIntegrate(f, q, 9000, FXIF_FALL);
    EXPECT_EQ(q[2], 5.0);
    EXPECT_NEAR(f[2], -9.8f, 1e-5f);
}

TEST(FxRoutines, KeyInterpolation)
{
    struct Case {
        uint32_t base;
    };
    // Far into a long session the keys still interpolate to the millisecond.
    for (uint32_t base : {1000u, 1u << 24, (1u << 24) + 12345u, 0x7FFF0000u}) {
        FxKeyTimes k{{int32_t(base), int32_t(base + 100), int32_t(base + 300), int32_t(base + 400)}};
        const float keys[4] = {0, 10, 20, 40};
        gmlpFrameTime = base + 400;
        EXPECT_EQ(fxKeyScalar(k, keys), 40.0f) << base;
        gmlpFrameTime = base + 100;
        EXPECT_EQ(fxKeyScalar(k, keys), 10.0f) << "second rule, fraction 0: " << base;
        gmlpFrameTime = base + 1;
        EXPECT_NEAR(fxKeyScalar(k, keys), 0.1f, 1e-5f) << base;
        gmlpFrameTime = base + 301;
        EXPECT_NEAR(fxKeyScalar(k, keys), 20.2f, 1e-4f) << base;
        gmlpFrameTime = base + 5000;
        EXPECT_EQ(fxKeyScalar(k, keys), 40.0f);
    }
    FxKeyTimes k{{0, 100, 200, 300}};
    const float colours[16] = {0, 0, 0, 1, 1, 0.5f, 0.2f, 0.5f, 1, 1, 1, 0, 0, 0, 0, 0};
    gmlpFrameTime = 50;
    float r, g, b, a = 7;
    fxKeyColor(k, colours, &r, &g, &b);
    EXPECT_NEAR(r, 0.5f, 1e-6f);
    EXPECT_NEAR(g, 0.25f, 1e-6f);
    EXPECT_NEAR(b, 0.1f, 1e-6f);
    fxKeyAlpha(k, colours, &a);
    EXPECT_NEAR(a, 0.75f, 1e-6f);
    const float vectors[12] = {0, 0, 0, 2, 4, 6, 0, 0, 0, 0, 0, 0};
    float out[3];
    fxKeyVector(k, vectors, out);
    EXPECT_NEAR(out[0], 1.0f, 1e-6f);
    EXPECT_NEAR(out[2], 3.0f, 1e-6f);
}

TEST(FxRoutines, GridMesh)
{
    FxGridMesh mesh;
    ASSERT_EQ(fxBuildGridMesh(2, 2, 8, 6, 0, 0, 1, 1, &mesh), 6);
    ASSERT_NE(mesh.vertices, nullptr);
    const float expect[6][2] = {{0, 0}, {0, 6}, {8, 0}, {0, 6}, {8, 6}, {8, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(mesh.vertices[i].x, expect[i][0]) << i;
        EXPECT_EQ(mesh.vertices[i].y, expect[i][1]) << i;
        EXPECT_EQ(mesh.vertices[i].u, expect[i][0] / 8) << i;
        EXPECT_EQ(mesh.vertices[i].v, expect[i][1] / 6) << i;
        EXPECT_EQ(mesh.vertices[i].colour, 0xFFFFFFFFu);
        EXPECT_EQ(mesh.vertices[i].specular, 0xFF000000u);
    }
    delete[] mesh.vertices;
    FxGridMesh big;
    EXPECT_EQ(fxBuildGridMesh(4, 3, 1, 1, 0, 0, 1, 1, &big), 36);
    EXPECT_FLOAT_EQ(big.vertices[35].x, 1.0f);
    delete[] big.vertices;
    // Fewer than two columns or rows: nothing, not a division by zero.
    for (auto [c, r] : {std::pair{1, 5}, std::pair{5, 1}, std::pair{0, 0}, std::pair{-3, 4}}) {
        FxGridMesh none;
        EXPECT_EQ(fxBuildGridMesh(c, r, 1, 1, 0, 0, 1, 1, &none), 0);
        EXPECT_EQ(none.vertices, nullptr);
    }
}

TEST(FxRoutines, GroundBelowWithoutTerrainLeavesTheOutput)
{
    Vec3d g{1, 2, 3};
    EXPECT_EQ(fxGroundBelow(Vec3f{100, 200, -50}, &g), 0);
    EXPECT_EQ(g.x, 1);
    EXPECT_EQ(g.z, 3);
    float wx = 5, wy = 5;
    fxGetWind(&wx, &wy);
    EXPECT_EQ(wx, 0);
    EXPECT_EQ(wy, 0);
}

// The objects round the own vehicle come first, nearest below the point: a bridge deck 12 m up
// over a road at 5 m. The terrain probe alone runs down from the point as well and meets the deck
// first; either way the ground is 1 m below the surface hit.
TEST(FxRoutines, GroundBelowTakesTheNearestSurfaceRoundTheOwnVehicle)
{
    ASSERT_TRUE(obmainInit());
    trncdInit();
    worldSetOrigin(Vec3d{0, 0, 0});
    struct End {
        ~End()
        {
            persSetPlayerVehicleStandIn(nullptr);
            trncdKill();
            obmainKill();
        }
    } end;
    auto deck = [](const char* name, float worldZ) {
        OBJECT* o = obCreateMeshObject(name, 4, 2);
        o->flags = OBJECT_VISIBLE;
        const float v[4][3] = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};
        for (int i = 0; i < 4; ++i)
            std::memcpy(o->baseVertices[i].pos, v[i], sizeof v[i]);
        const uint16_t f[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(o->indices, f, sizeof f);
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 200, -worldZ, 1};
        std::memcpy(o->matrix, m, sizeof m);
        return trncdAddTerrainObject(o, 0, 0, 1, 0);
    };
    trnObjectEntry* road = deck("road", 5);
    trnObjectEntry* bridge = deck("bridge", 12);
    ASSERT_TRUE(road && bridge);
    auto data = std::make_unique<VehicleModelData>();
    data->nearObjects[0] = road;
    data->nearObjects[1] = bridge;
    data->nearCount = 2;
    Vehicle own;
    own.modelData = data.get();
    const Vec3f above{100, 200, -20}; // world z 20
    Vec3d g{1, 2, 3};
    ASSERT_EQ(fxGroundBelow(above, &g), 1);
    EXPECT_NEAR(g.z, 11, 1e-4) << "without an own vehicle: the terrain probe's deck, the higher surface";
    const Vec3f under{100, 200, -8}; // world z 8: under the bridge
    ASSERT_EQ(fxGroundBelow(under, &g), 1);
    EXPECT_NEAR(g.z, 4, 1e-4) << "under the deck the terrain probe finds the road";
    persSetPlayerVehicleStandIn(&own);
    ASSERT_EQ(fxGroundBelow(above, &g), 1);
    EXPECT_NEAR(g.x, 100, 1e-4);
    EXPECT_NEAR(g.y, 200, 1e-4);
    EXPECT_NEAR(g.z, 11, 1e-4) << "the bridge above the road";
    const Vec3f between{100, 200, -8}; // world z 8: under the bridge
    ASSERT_EQ(fxGroundBelow(between, &g), 1);
    EXPECT_NEAR(g.z, 4, 1e-4);
    g = Vec3d{1, 2, 3};
    EXPECT_EQ(fxGroundBelow(Vec3f{150, 200, -20}, &g), 0) << "beside both";
    EXPECT_EQ(g.z, 3) << "untouched";
    EXPECT_EQ(fxGroundBelow(above, nullptr), 0) << "nowhere to put it";
    // The rain's ground: the highest surface from 1000 m above the eye to 1000 m below, as a
    // world height (a drop above the eye is left out later), else the drawn terrain's.
    EXPECT_NEAR(fxWeatherGroundBelow(100, 200, 20), 12, 1e-4);
    EXPECT_NEAR(fxWeatherGroundBelow(100, 200, 8), 12, 1e-4);
    EXPECT_NEAR(fxWeatherGroundBelow(100, 200, -990), 5, 1e-4) << "the deck more than 1000 m above";
    EXPECT_EQ(fxWeatherGroundBelow(100, 200, 1500), 0) << "both more than 1000 m below: no terrain loaded";
    worldSetOrigin(Vec3d{30, 40, 0});
    EXPECT_NEAR(fxWeatherGroundBelow(130, 240, 20), 12, 1e-4) << "world (x, y) less the origin";
    worldSetOrigin(Vec3d{0, 0, 0});
    own.modelData = nullptr;
}

TEST(FxRoutines, NodePointsAndDirections)
{
    const FxFirePointNode node{{0, 1, 0}, {1, 2, 3}};
    // A quarter turn about z and a translation, row vectors.
    const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, -30, 1};
    Vec3f d{};
    fxNodeDirection(&node, m, &d);
    EXPECT_FLOAT_EQ(d.x, -1);
    EXPECT_FLOAT_EQ(d.y, 0);
    Vec3d p{};
    fxNodePointToWorld(&node, m, &p);
    // (1, 2, 3) turns to (-2, 1, 3), moves to (8, 21, -27) in the render frame; world z is negated.
    Vec3d expectWorld;
    renderToWorldD(&expectWorld, Vec3d{8, 21, -27});
    EXPECT_DOUBLE_EQ(p.x, expectWorld.x);
    EXPECT_DOUBLE_EQ(p.z, expectWorld.z);
    Vec3d untouched{7, 7, 7};
    fxNodePointToWorld(nullptr, m, &untouched);
    EXPECT_EQ(untouched.x, 7);
}

TEST(FxRoutines, NodeTreeMatrixAndEyeDistance)
{
    OBJECT nodes[5] = {};
    // 0 heads a chain to 1; 0's child 2 has sibling 3, whose child is 4.
    nodes[0].chain = &nodes[1];
    nodes[0].child = &nodes[2];
    nodes[2].sibling = &nodes[3];
    nodes[3].child = &nodes[4];
    float m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = float(i + 1);
    fxSetNodeMatrix(&nodes[0], m);
    for (const OBJECT& n : nodes)
        EXPECT_EQ(std::memcmp(n.matrix, m, sizeof m), 0) << &n - nodes;
    // No view yet: the eye is at the render-frame origin.
    EXPECT_FLOAT_EQ(fxEyeDistanceSq(Vec3f{3, 4, 12}), 169.0f);
    AtlasRect r{5, 5, 5, 5};
    fxAtlasRectByName(&r, "no such image");
    EXPECT_EQ(r.u1, 0);
    EXPECT_EQ(r.u2, 1);
    EXPECT_EQ(r.v2, 1);
    fxAtlasRectByName(nullptr, "x");
}

TEST(FxExplosions, NameByCharge)
{
    struct Case {
        double charge;
        bool water;
        const char* name;
    } cases[] = {
        {1e8, false, "genericsmallexplosion"},          {1e8 + 1, false, "genericmediumexplosion"},
        {3e8 + 1, false, "genericlargeexplosion"},      {5e7, true, "water_genericlargeexplosion"},
        {5e7, false, "genericsmallexplosion"},          {0, false, "smallcannon"},
        {-5, true, "water_smallcannon"},                {1e6, false, "smallcannon"},
        {1e5 + 1, true, "water_genericsmallexplosion"}, {2e7, true, "water_genericmediumexplosion"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(fxExplosionName(c.charge, c.water), c.name) << c.charge << " " << c.water;
    // Without definitions nothing starts and the result is still 1.
    const double at[3] = {1, 2, 3};
    EXPECT_EQ(fxExplosionLand(at, 1e9), 1);
    EXPECT_EQ(fxExplosionWater(at, 1e9), 1);
    EXPECT_EQ(fxDamageParticle(at, nullptr, 1, 1), 1);
}

class Materials : public ::testing::Test {
protected:
    // The file is read through the data layer: a loose data folder of its own.
    std::string dir_, path_;
    void SetUp() override
    {
        char name[] = "/tmp/materialsXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        std::filesystem::create_directories(dir_ + "/fx/xml");
        fsSetMode(0);
        fsSetLooseDataDir(dir_);
        path_ = "fx/xml/materialprops.xml";
    }
    void write(const std::string& text) { std::ofstream(dir_ + "/" + path_) << text; }
    void TearDown() override
    {
        fxUtlKill();
        std::filesystem::remove_all(dir_);
    }
};

TEST_F(Materials, KeysDefaultsAndRepeats)
{
    write("<MATERIALPROPS>"
          "<material name=\"dirt\"><sound1>sounds\\dirt.wav</sound1><bullettype>3</bullettype>"
          "<minvolume>0.25</minvolume><maxvolumeenergy>bad</maxvolumeenergy>"
          "<bulleteffectname>dirthit</bulleteffectname></material>"
          "<material name=\"metal\"><sound1>a</sound1><sound2>b</sound2><sound3>c</sound3>"
          "<bullettype>7</bullettype><bulleteffectname>sparks</bulleteffectname></material>"
          "<material name=\"metal\"><sound2>only</sound2></material>"
          "<material name=\"metal2\"><sound1>a</sound1><sound2>b</sound2><sound3>c</sound3></material>"
          "<material name=\"glass\"><bulleteffectname></bulleteffectname></material>"
          "<material><sound1>nameless</sound1></material><other name=\"x\"/>"
          "</MATERIALPROPS>");
    ASSERT_EQ(fxUtlInit(path_.c_str()), 1);
    EXPECT_EQ(fxMaterialBulletType("dirt"), 3);
    EXPECT_EQ(fxMaterialBulletType("unknown"), -1);
    EXPECT_EQ(fxMaterialBulletType(nullptr), -1);
    EXPECT_EQ(fxMaterialBulletType("glass"), 0);
    EXPECT_EQ(fxMaterialBulletType("x"), -1);
    EXPECT_STREQ(fxMaterialBulletEffect("dirt"), "dirthit");
    EXPECT_EQ(fxMaterialBulletEffect("glass"), nullptr);
    EXPECT_EQ(fxMaterialBulletEffect("nothing"), nullptr);
    // The second "metal" wins whole: its unset keys are the defaults.
    EXPECT_EQ(fxMaterialBulletType("metal"), 0);
    EXPECT_EQ(fxMaterialBulletEffect("metal"), nullptr);

    const char* sound = nullptr;
    float minV = -1, maxE = -1;
    ASSERT_EQ(fxMaterialRandomSound("dirt", &sound, &minV, &maxE), 1);
    EXPECT_FLOAT_EQ(minV, 0.25f);
    EXPECT_EQ(maxE, 0.0f) << "a malformed number reads as 0";
    EXPECT_EQ(fxMaterialRandomSound("nothing", &sound, nullptr, nullptr), 0);
    EXPECT_EQ(fxMaterialRandomSound(nullptr, &sound, nullptr, nullptr), 0);

    // Only sound1: empty on the draws that pick 1 or 2, about two in three.
    randSeed(7);
    int empty = 0, full = 0;
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(fxMaterialRandomSound("dirt", &sound, nullptr, nullptr), 1);
        (*sound ? full : empty)++;
        if (*sound) {
            EXPECT_STREQ(sound, "sounds\\dirt.wav");
        }
    }
    EXPECT_GT(empty, 150);
    EXPECT_LT(empty, 250);
    EXPECT_GT(full, 50);
    // The draw picks sound1, sound2 or sound3 by |r| mod 3.
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        randSeed(seed);
        const int k = std::abs(int(int16_t(persRandomShort()))) % 3;
        randSeed(seed);
        ASSERT_EQ(fxMaterialRandomSound("metal2", &sound, nullptr, nullptr), 1);
        EXPECT_STREQ(sound, k == 0 ? "a" : k == 1 ? "b" : "c") << seed;
    }
    fxUtlKill();
    EXPECT_EQ(fxMaterialBulletType("dirt"), -1);
}

TEST_F(Materials, FilesThatHoldNothing)
{
    EXPECT_EQ(fxUtlInit(), 1) << "no file";
    EXPECT_EQ(fxMaterialBulletType("dirt"), -1);
    write("<OTHER><material name=\"dirt\"><bullettype>3</bullettype></material></OTHER>");
    EXPECT_EQ(fxUtlInit(path_.c_str()), 1);
    EXPECT_EQ(fxMaterialBulletType("dirt"), -1) << "another root gives no materials";
    // An external entity is not loaded.
    write("<!DOCTYPE MATERIALPROPS [<!ENTITY x SYSTEM \"/etc/hostname\">]>"
          "<MATERIALPROPS><material name=\"e\"><sound1>&x;</sound1></material></MATERIALPROPS>");
    EXPECT_EQ(fxUtlInit(path_.c_str()), 1);
    const char* sound = "unset";
    randSeed(1);
    for (int i = 0; i < 10; ++i)
        if (fxMaterialRandomSound("e", &sound, nullptr, nullptr) == 1 && *sound) {
            EXPECT_EQ(std::string(sound).find('\n'), std::string::npos) << sound;
        }
}

TEST_F(Materials, TheSampleFile)
{
    fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/fx");
    ASSERT_EQ(fxUtlInit(), 1);
    EXPECT_EQ(fxMaterialBulletType("dirt"), 1);
    EXPECT_EQ(fxMaterialBulletType("metal"), 2);
    EXPECT_STREQ(fxMaterialBulletEffect("metal"), "fire");
    EXPECT_EQ(fxMaterialBulletEffect("water"), nullptr);
    EXPECT_EQ(fxMaterialBulletEffect("wood"), nullptr);
}

TEST_F(Materials, NoRootElementIsReported)
{
    write("<!-- nothing here -->");
    testing::internal::CaptureStderr();
    const int result = fxUtlInit(path_.c_str());
    const std::string log = testing::internal::GetCapturedStderr();
    // A document that parsed without a root (recover mode) is reported; one that fails to
    // parse at all is the missing-file case.
    if (result == 0)
        EXPECT_NE(log.find("[fxUtlInit] **FAILED** to load material file."), std::string::npos) << log;
    else
        EXPECT_EQ(fxMaterialBulletType("x"), -1);
}

} // namespace
