// Drop shadows on a live device: when the update runs, when a shadow hides, its fade, which
// triangles cast, the row spans against a reference raster written here, and read-back pixels of
// a shadow darkening the ground.
#include "world/obdshad.h"
#include "world/obpool.h"
#include "world/light.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "app/cam.h"
#include "core/pref.h"
#include "render/ogl.h"
#include "render/scn.h"
#include "render/tests/ogl_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// An axis-aligned box mesh around the origin (render frame, z down).
OBJECT* boxMesh(const char* name, float half)
{
    // The bits of the vertex index pick the corner: bit 0 sets the sign of x, bit 1 of y and bit 2
    // of z. Index 5 (binary 101) is therefore (+half, -half, +half).
    OBJECT* o = obCreateMeshObject(name, 8, 12);
    o->flags = OBJECT_VISIBLE | OBJECT_INDEXED | 0x100;
    for (int i = 0; i < 8; ++i) {
        OB_VERTEX& v = o->baseVertices[i];
        v.pos[0] = (i & 1) ? half : -half;
        v.pos[1] = (i & 2) ? half : -half;
        v.pos[2] = (i & 4) ? half : -half;
        std::memset(v.colour, 255, 4);
    }
    // The first two triangles form the z = -half face, which is the top because z points down, and
    // the next two form the bottom. All twelve are wound the same way relative to the box, so
    // flipping one would change which way that triangle faces the light.
    const uint16_t f[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                            2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    std::memcpy(o->indices, f, sizeof f);
    // Only the diagonal is written, so this is an identity matrix provided the other elements are
    // already zero.
    o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1;
    return o;
}

// A flat ground square of half-size h at render-frame height z (a terrain object).
OBJECT* ground(float h, float z)
{
    OBJECT* o = obCreateMeshObject("ground", 4, 2);
    o->flags = OBJECT_VISIBLE | OBJECT_INDEXED | 0x100;
    // The corners run around the square, and the two triangles below share the diagonal from
    // corner 0 to corner 2.
    const float v[4][3] = {{-h, -h, z}, {h, -h, z}, {h, h, z}, {-h, h, z}};
    for (int i = 0; i < 4; ++i) {
        std::memcpy(o->baseVertices[i].pos, v[i], sizeof v[i]);
        // The grey level of 200 is what the last test expects to read back from bare ground, so
        // the two must change together.
        o->baseVertices[i].colour[0] = o->baseVertices[i].colour[1] = o->baseVertices[i].colour[2] = 200;
        o->baseVertices[i].colour[3] = 255;
    }
    const uint16_t f[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(o->indices, f, sizeof f);
    o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1;
    return o;
}

// A vehicle-like caster at (x, y, z): root > "shadow" group > box.
OBJECT* caster(float x, float y, float z, float half = 1.0f)
{
    // The name "shadow" on the middle node is what the tests search for, and the vehicle bit sits
    // on the root alone. Tests that need the bit elsewhere set or clear it themselves.
    OBJECT* root = obNewWorldObject();
    obSetName(root, "tank");
    root->flags = OBJECT_GROUP;
    root->flags2 = OBJECT2_VEHICLE;
    OBJECT* node = obNewWorldObject();
    obSetName(node, "shadow");
    node->flags = OBJECT_GROUP;
    node->parent = root;
    root->child = node;
    OBJECT* box = boxMesh("hull", half);
    box->parent = node;
    node->child = box;
    // Every node gets the full position, not just the root: a caster at z = -3 has -3 in
    // matrix[14] of root, node and box alike.
    for (OBJECT* o : {root, node, box}) {
        o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1;
        o->matrix[12] = x;
        o->matrix[13] = y;
        o->matrix[14] = z;
    }
    return root;
}

void addSun(float height)
{
    LIGHT_SOURCE sun = {};
    std::snprintf(sun.name, sizeof sun.name, "sun");
    sun.kind = LIGHT_DIRECTIONAL;
    // x is chosen so that the direction has length 1. A height of 0.17 gives x of about 0.985, and
    // a height of 1 gives 0, a sun straight overhead. The max keeps the square root from a
    // negative argument if the height exceeds 1.
    sun.position[0] = std::sqrt(std::max(0.0f, 1 - height * height));
    sun.position[2] = height;
    ASSERT_NE(lightAdd(&sun, nullptr), nullptr);
}

// Each test starts with a fresh device, object system, terrain and shadow module, and with shadows
// switched on. A test then calls setUp, which is a different method from SetUp, to get one caster
// above a ground square.
class DropShadow : public OglTest {
protected:
    void SetUp() override
    {
        OglTest::SetUp();
        // A fatal failure here makes the test framework skip the test body, though TearDown still
        // runs.
        ASSERT_TRUE(obmainInit());
        trncdInit();
        obdshadInit();
        // One test sets this preference to 0, so it is put back to 2 before every test.
        prefAppShadowsizeselect = 2;
        camResetPassView();
    }
    void TearDown() override
    {
        // Suns added by a test live in the light table, so it is emptied here to keep them out of
        // the next test. The device goes last, after the modules set up on top of it.
        lightClearTable();
        trncdKill();
        obmainKill();
        OglTest::TearDown();
    }
    // The tree must contain a node named "shadow", because the search result is dereferenced
    // unchecked. The result is null while that node has no shadow object.
    OBJECT* shadowOf(OBJECT* root) { return obFindInTree(root, "shadow")->linked; }
    OBJECT* setUp(float x, float groundHalf = 50)
    {
        trncdAddTerrainObject(ground(groundHalf, 0), 0, 0, 1, 0);
        OBJECT* root = caster(x, 0, -3);
        // This is an EXPECT because a fatal assertion can't be used in a function that returns a
        // value; a test carries on even if the creation failed.
        EXPECT_EQ(obdshadCreate(root, obFindInTree(root, "shadow")), 1);
        return root;
    }
};

TEST_F(DropShadow, CreateBuildsTheShadowObject)
{
    OBJECT* root = setUp(0);
    OBJECT* node = obFindInTree(root, "shadow");
    OBJECT* s = node->linked;
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "shadow_s");
    // The whole flag word is compared (0x200233), so an additional flag fails the test as surely
    // as a missing one. For flags2 only the one bit matters.
    EXPECT_EQ(s->flags, 0x1u | 0x2 | 0x10 | 0x20 | 0x200 | 0x200000);
    EXPECT_TRUE(s->flags2 & OBJECT2_BLENDED);
    EXPECT_EQ(s->vertexCount, 4);
    EXPECT_EQ(s->triangleCount, 2);
    EXPECT_FLOAT_EQ(s->distMaxSq, 200.0f * 200.0f);
    EXPECT_TRUE(oglIsTextureLevelValid(s->textureIndex, 0));
    // The box is in the caster's own frame: it runs from -1 to 1, although the caster stands at z
    // = -3. With the position included, the upper z bound would be -2.
    EXPECT_FLOAT_EQ(s->boxMin[0], -1);
    EXPECT_FLOAT_EQ(s->boxMax[2], 1);
    EXPECT_FALSE(node->flags & OBJECT_VISIBLE);
    EXPECT_FALSE(node->child->flags & OBJECT_VISIBLE) << "the casting geometry isn't drawn";
    EXPECT_TRUE(obdshadIsCaster(root));
}

TEST_F(DropShadow, ALowSunUpdatesNothing)
{
    OBJECT* root = setUp(0);
    addSun(0.17f);
    // -1 is a marker value: if it is still there after the update, the update never got as far as
    // storing a sun factor. The return value can't show this, as it is 1 either way.
    obdshadSetSunFactor(-1);
    EXPECT_EQ(obdshadUpdateAll(), 1);
    EXPECT_EQ(obdshadGetSunFactor(), -1) << "the frame was left alone";
    EXPECT_EQ(shadowOf(root)->baseVertices[0].colour[3], 0);
    prefAppShadowsizeselect = 0;
    addSun(1.0f);
    EXPECT_EQ(obdshadUpdateAll(), 1);
    EXPECT_EQ(shadowOf(root)->baseVertices[0].colour[3], 0);
}

// The shadow node is looked for in each update: a model whose shadow node is taken off stops
// casting, and one that gets it back deeper in its tree casts again. Every node carries the
// vehicle bit, as a vehicle's instance does.
TEST_F(DropShadow, EachUpdateFindsTheShadowNodeWhereTheModelNowHasIt)
{
    OBJECT* root = setUp(0);
    OBJECT* node = obFindInTree(root, "shadow");
    OBJECT* s = node->linked;
    obSetFlags2Tree(root, OBJECT2_VEHICLE);
    addSun(1.0f);
    // Puts the shadow back to hidden with alpha 0, so that a result left over from an earlier
    // update can't pass for a new one.
    auto reset = [&] {
        s->flags |= OBJECT_SKIPDRAWING;
        for (int i = 0; i < 4; ++i)
            s->baseVertices[i].colour[3] = 0;
    };
    // True only if this very update both unhid the shadow and wrote the alpha of 63.
    auto cast = [&] {
        reset();
        EXPECT_EQ(obdshadUpdateAll(), 1);
        return !(s->flags & OBJECT_SKIPDRAWING) && s->baseVertices[0].colour[3] == 63;
    };
    EXPECT_TRUE(cast());
    EXPECT_TRUE(cast()) << "and again the next frame";

    // The node is unlinked in both directions and loses its vehicle bit, so it is neither
    // reachable from the root nor marked as a vehicle itself. Its shadow object stays alive
    // through s.
    root->child = nullptr;
    node->parent = nullptr;
    node->flags2 &= ~OBJECT2_VEHICLE;
    EXPECT_FALSE(obdshadIsCaster(root));
    EXPECT_FALSE(cast()) << "the model without its shadow node";

    OBJECT* turret = obNewWorldObject();
    obSetName(turret, "turret");
    turret->flags = OBJECT_GROUP;
    turret->flags2 = OBJECT2_VEHICLE;
    turret->parent = root;
    root->child = turret;
    // The node doesn't get its vehicle bit back; the bits on the root and the turret are enough
    // for it to cast.
    node->parent = turret;
    turret->child = node;
    EXPECT_TRUE(cast()) << "the shadow node under the turret";
    EXPECT_TRUE(obdshadIsCaster(root));

    // A sibling list that loops back on itself ends the search there, as the plain search ends
    // it: the root stops being a caster, the turret under it still is one.
    OBJECT* hatch = obNewWorldObject();
    obSetName(hatch, "hatch");
    hatch->flags = OBJECT_GROUP;
    hatch->flags2 = OBJECT2_VEHICLE;
    hatch->parent = root;
    // This takes the turret out of the root's child list, while its own parent link and vehicle
    // bit remain. It can then only be found as a caster in its own right.
    root->child = hatch;
    hatch->sibling = hatch;
    EXPECT_FALSE(obdshadIsCaster(root));
    EXPECT_TRUE(cast()) << "through the turret";
    // The loop is undone before the test ends, so that teardown doesn't meet a sibling list
    // without an end.
    hatch->sibling = nullptr;
    root->child = turret;
}

TEST_F(DropShadow, PoolModelsWithAShadowNodeGiveCastingInstances)
{
    trncdAddTerrainObject(ground(50, 0), 0, 0, 1, 0);
    addSun(1.0f);
    OBJECT* tree = caster(0, 0, 0);
    // The model's root carries no vehicle bit, so whatever makes the instances casters must come
    // from creating them through the pool.
    tree->flags2 &= ~OBJECT2_VEHICLE;
    POOL_OBJECT* model = obpoolRegisterModel("vehicles\\tankm", tree);
    ASSERT_NE(model, nullptr);
    const float at[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -3, 1};
    OBJECT* a = obpoolCreateInstanceAt(model, at);
    OBJECT* b = obpoolCreateInstanceAt(model, at);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(obdshadIsCaster(a));
    EXPECT_TRUE(obdshadIsCaster(b));
    OBJECT* sa = shadowOf(a);
    ASSERT_NE(sa, nullptr);
    EXPECT_NE(sa, shadowOf(b)) << "every instance lays its own shadow";
    EXPECT_STREQ(sa->name, "shadow_s");
    EXPECT_EQ(obFindInTree(tree, "shadow")->linked, nullptr) << "the model itself casts nothing";
    EXPECT_EQ(obdshadUpdateAll(), 1);
    EXPECT_FALSE(sa->flags & OBJECT_SKIPDRAWING);
    EXPECT_EQ(sa->baseVertices[0].colour[3], 63);
    // Releasing an instance takes its shadow object along.
    obDeleteTree(a);
    // After the delete, sa may only be handed to the registry check and must not be read through.
    EXPECT_FALSE(obIsRegistered(sa));
    EXPECT_TRUE(obIsRegistered(shadowOf(b)));
}

TEST_F(DropShadow, VehicleModelsWithoutAShadowNodeAreLogged)
{
    struct Row {
        const char* path;
        bool logged;
    };
    // Both rows build the same tree without a shadow node; only the path differs, so the path
    // alone decides whether the message appears.
    for (const Row& row : {Row{"vehicles\\jeep", true}, Row{"terrain\\bld\\barn", false}}) {
        OBJECT* root = obNewWorldObject();
        root->flags = OBJECT_GROUP;
        OBJECT* box = boxMesh("hull", 1);
        box->parent = root;
        root->child = box;
        POOL_OBJECT* model = obpoolRegisterModel(row.path, root);
        ASSERT_NE(model, nullptr);
        testing::internal::CaptureStderr();
        OBJECT* o = obpoolCreateInstanceAt(model, nullptr);
        // The output is collected before the next assertion, because an early return in between
        // would leave stderr captured.
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(log.find("Shadow object not found in model") != std::string::npos, row.logged) << row.path;
        EXPECT_FALSE(obdshadIsCaster(o));
    }
}

TEST_F(DropShadow, NearTheEyeWithAHighSunTheFadeIs63)
{
    OBJECT* root = setUp(0);
    addSun(1.0f);
    EXPECT_EQ(obdshadUpdateAll(), 1);
    OBJECT* s = shadowOf(root);
    EXPECT_FALSE(s->flags & OBJECT_SKIPDRAWING);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s->baseVertices[i].colour[3], 63) << i;
        // The ground is at z = 0 and z points down, so the quad floats 0.115 above it.
        EXPECT_NEAR(s->baseVertices[i].pos[2], -0.115f, 1e-4);
    }
    // The quad maps texels 1 to 62 of the 64, leaving out the border, the same range to which the
    // spans are clamped.
    EXPECT_FLOAT_EQ(s->baseVertices[0].uv[0], 1 / 64.0f);
    EXPECT_FLOAT_EQ(s->baseVertices[2].uv[1], 62 / 64.0f);
}

TEST_F(DropShadow, FarCastersAndCornersWithoutGroundHideTheShadow)
{
    // 250 lies beyond the 200 whose square is stored in distMaxSq. The ground reaches out to 400,
    // so the corners do have ground below them and distance is what hides this shadow.
    OBJECT* far = setUp(250, 400);
    addSun(1.0f);
    EXPECT_EQ(obdshadUpdateAll(), 1);
    EXPECT_TRUE(shadowOf(far)->flags & OBJECT_SKIPDRAWING);
    // Objects and terrain start over, so the large ground can't support the second caster's
    // corners. The pointer far must not be used from here on.
    obmainKill();
    trncdKill();
    ASSERT_TRUE(obmainInit());
    trncdInit();
    addSun(1.0f);
    // Ground of half-size 0.5 under a box of half-size 1: the corners find nothing.
    OBJECT* edge = setUp(0, 0.5f);
    EXPECT_EQ(obdshadUpdateAll(), 1);
    EXPECT_TRUE(shadowOf(edge)->flags & OBJECT_SKIPDRAWING);
}

// The spans a triangle covers, written from the raster rules: each edge walked in
// round(max(|dx|, |dy|)) equal steps from its first point, points rounded to texels.
std::vector<std::pair<int, int>> referenceSpans(const float t[3][2])
{
    // A row starts out empty as {64, -1}, so the first point that lands in it sets both ends.
    std::vector<std::pair<int, int>> rows(64, {64, -1});
    for (int e = 0; e < 3; ++e) {
        const float ax = t[e][0], ay = t[e][1], bx = t[(e + 1) % 3][0], by = t[(e + 1) % 3][1];
        const int steps = int(std::lround(std::max(std::abs(bx - ax), std::abs(by - ay))));
        for (int k = 0; k <= steps; ++k) {
            // An edge of no length has zero steps and would divide by zero. The triangle with all
            // corners at (30, 30) thus yields one point, and row 30 becomes {30, 30}.
            const float f = steps ? float(k) / float(steps) : 0.0f;
            const int x = int(std::lround(ax + (bx - ax) * f)), y = int(std::lround(ay + (by - ay) * f));
            // Points above or below the texture are dropped, while points to the left or right are
            // pulled to the border. On the edge from (-40, -10) to (90, 70), step 16 lands at x =
            // -24 in row 0 and counts as column 0.
            if (y < 0 || y > 63)
                continue;
            rows[size_t(y)].first = std::min(rows[size_t(y)].first, std::clamp(x, 0, 63));
            rows[size_t(y)].second = std::max(rows[size_t(y)].second, std::clamp(x, 0, 63));
        }
    }
    // The inner rows are kept off the border columns, while rows 0 and 63 stay as they are. An
    // untouched inner row turns from {64, -1} into {62, 1}, which is still empty because its start
    // lies past its end.
    for (int y = 1; y <= 62; ++y) {
        rows[size_t(y)].first = std::clamp(rows[size_t(y)].first, 1, 62);
        rows[size_t(y)].second = std::clamp(rows[size_t(y)].second, 1, 62);
    }
    return rows;
}

TEST_F(DropShadow, RasteredSpansEqualTheReference)
{
    // The cases cover a flat edge, the opposite winding, a single point and long slanted edges,
    // before the one that leaves the texture.
    const float tris[][3][2] = {{{1, 1}, {62, 1}, {31, 62}},
                                {{10, 40}, {50, 12}, {20, 5}},
                                {{30, 30}, {30, 30}, {30, 30}},
                                {{5, 5}, {58, 6}, {6, 59}},
                                // Outside the texture: clamped, never past the table.
                                {{-40, -10}, {90, 70}, {12, 200}}};
    std::vector<uint8_t> pixels(64 * 64 * 4, 0);
    OglSurface s = {64, 64, 64 * 4, pixels.data(), 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    for (const auto& t : tris) {
        ASSERT_EQ(obdshadFillTriangle(&s, t, 0xFF000000u), 1);
        const auto want = referenceSpans(t);
        // The spans are those of the latest fill, so they are compared before the next triangle.
        // The pixels, in contrast, pile up over all the triangles.
        const int32_t(*spans)[2] = obdshadGetSpans();
        for (int y = 0; y < 64; ++y) {
            EXPECT_EQ(spans[y][0], want[size_t(y)].first) << "row " << y;
            EXPECT_EQ(spans[y][1], want[size_t(y)].second) << "row " << y;
        }
    }
    // 32-bit surfaces take rows 1 to 61 (surface rows 0 to 60).
    EXPECT_EQ(pixels[size_t(61) * 256 + 3 * 4 + 3], 0);
    // Byte 43 of surface row 0 is the alpha of column 10. That is texture row 1, which the first
    // triangle's flat edge covers from column 1 to 62.
    EXPECT_EQ(pixels[size_t(0) * 256 + 10 * 4 + 3], 0xFF);
}

TEST_F(DropShadow, OnlyLitTrianglesWithAlphaCast)
{
    OBJECT* root = setUp(0);
    OBJECT* s = shadowOf(root);
    OBJECT* hull = obFindInTree(root, "hull");
    std::vector<uint8_t> pixels(64 * 64 * 4, 0);
    OglSurface surface = {64, 64, 64 * 4, pixels.data(), 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    float dir[3] = {0, 0, 1};
    const float pos[3] = {};
    ASSERT_EQ(obdshadRasterTree(hull, s, false, pos, dir, 0xFF000000u, &surface), 1);
    // The fill colour has a single 0xFF byte, its alpha, so counting bytes counts texels. Columns
    // 1 to 62 in 61 rows give at most 3782, which the threshold of 3000 stays well below.
    const size_t covered = size_t(std::count(pixels.begin(), pixels.end(), 0xFF));
    EXPECT_GT(covered, 3000u) << "the lit top face covers the texture";

    // A first vertex of alpha 0 casts nothing.
    std::fill(pixels.begin(), pixels.end(), 0);
    // Every vertex is cleared because different triangles start at different vertices.
    for (int i = 0; i < hull->vertexCount; ++i)
        hull->baseVertices[i].colour[3] = 0;
    ASSERT_EQ(obdshadRasterTree(hull, s, false, pos, dir, 0xFF000000u, &surface), 1);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFF), 0);

    // Neither does a box without extent.
    for (int i = 0; i < hull->vertexCount; ++i)
        hull->baseVertices[i].colour[3] = 255;
    // The alphas are back at 255 by now, so the missing x extent is the only reason left for
    // casting nothing. The call still returns 1.
    s->boxMax[0] = s->boxMin[0];
    ASSERT_EQ(obdshadRasterTree(hull, s, false, pos, dir, 0xFF000000u, &surface), 1);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFF), 0);
}

TEST_F(DropShadow, TheShadowDarkensTheGround)
{
    static const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Looking straight down the render frame's z at the ground (so y runs down the screen),
    // orthographic over +-4 units.
    float proj[16] = {0.25f, 0, 0, 0, 0, -0.25f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1};
    OBJECT* root = setUp(0);
    addSun(1.0f);
    // The update runs before the matrices and render states are set, so anything it does to them
    // is overwritten before drawing.
    ASSERT_EQ(obdshadUpdateAll(), 1);
    OBJECT* s = shadowOf(root);
    ASSERT_FALSE(s->flags & OBJECT_SKIPDRAWING);
    oglSetViewMatrix(id);
    oglSetWorldMatrix(id);
    oglSetProjectionMatrix(proj);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    oglSetRenderState(oglRENDERSTATE_FOGENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_CULLENABLE, 0);
    // Without a depth test the drawing order decides, so the floor must be drawn before the
    // shadow.
    oglSetRenderState(oglRENDERSTATE_ZENABLE, 0);
    oglClear(1 | 2);
    OBJECT* floor = ground(4, 0);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    // With no texture selected, the floor shows its plain vertex colour of 200.
    oglSelectTexture(0, -1);
    scnDrawEntityVertices(0x0004 /* GL_TRIANGLES */, floor);
    const uint32_t bare = pixel(2, 2);
    const uint32_t before = pixel(kWidth / 2, kHeight / 2);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    ASSERT_EQ(scnRenderEntityImmediate(s), 1);
    const uint32_t after = pixel(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(int(before & 0xFF), 200, 3);
    // Black blended at alpha 63 of 255 over 200 leaves about 151, so the margin of 20 leaves room
    // for rounding and soft texels.
    EXPECT_LT(int(after & 0xFF), int(before & 0xFF) - 20) << "under the caster the ground is darker";
    // Pixel (2, 2) lies near the corner of the view, close to 4 units out on both axes, while the
    // box reaches only 1 unit from the centre.
    EXPECT_EQ(pixel(2, 2), bare) << "outside the quad it is not";
}

} // namespace
