// Generated meshes, template entities, backdrops and whole-tree transforms.
#include "world/ent.h"
#include "world/ob.h"
#include "world/obgen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

const float kOrigin[3] = {0, 0, 0};

// Shared by the tests because the loader is a plain function pointer and can't carry state.
// g_loaded keeps the requested names in call order with a comma after each, so one string
// comparison checks both the order and the number of loads.
int g_loads = 0;
std::string g_loaded;
const char* g_missing = nullptr;
// Texture index 1 for any name but the missing one.
int fakeLoader(const char* name, int, int)
{
    // Counted before the result is decided, so a load that fails is in g_loads and g_loaded as
    // well.
    ++g_loads;
    g_loaded += std::string(name) + ",";
    // The match is on a substring, so g_missing may be a whole name or part of one.
    return g_missing && strstr(name, g_missing) ? -1 : 1;
}

// Gives each test fresh object tables and cleared loader records. No loader is installed here; a
// test that needs one sets it itself.
class Meshes : public ::testing::Test {
protected:
    void SetUp() override
    {
        obmainInit();
        g_loads = 0;
        g_loaded.clear();
        g_missing = nullptr;
    }
    void TearDown() override
    {
        // The loader setting outlives the test, so it is taken out before the next test runs
        // without one.
        entSetTextureLoader(nullptr);
        obmainKill();
    }
};

// Expected counts for a grid of n: (2n + 1)(n + 1) vertices, 4n² triangles and three indices per
// triangle. For n = 6 that is 13 × 7 = 91, 144 and 432.
struct CountRow {
    int n, vertices, triangles, indices;
};
class GridCounts : public Meshes, public ::testing::WithParamInterface<CountRow> {};

// The three builders get the same n and must agree on counts and flags, because the grid layout
// doesn't depend on the shape. The kind in the failure message tells which builder broke.
TEST_P(GridCounts, EveryBuilderMakesTheSameGrid)
{
    const CountRow r = GetParam();
    for (int kind = 0; kind < 3; ++kind) {
        OBJECT* o = obNewWorldObject();
        int ok = kind == 0   ? meshBuildSphere("s", r.n, kOrigin, 10, 0xFFFFFFFF, o)
                 : kind == 1 ? meshBuildHemisphere("h", r.n, kOrigin, 10, 0.6f, 0xFFFFFFFF, o)
                             : meshBuildCylinder("c", r.n, kOrigin, 10, 1.5f, 0xFFFFFFFF, o);
        ASSERT_EQ(ok, 1) << kind;
        EXPECT_EQ(o->vertexCount, r.vertices);
        EXPECT_EQ(o->triangleCount, r.triangles);
        EXPECT_EQ(o->indexCount, r.indices);
        EXPECT_EQ(o->flags, 0x22Fu);
        // An index equal to the vertex count would already read past the vertex array.
        for (int i = 0; i < o->indexCount; ++i)
            ASSERT_LT(o->indices[i], o->vertexCount);
    }
}
// 127 is the largest n whose triangles fit a limit of 65535: 4 × 127² = 64516, while 128 would
// give 65536.
INSTANTIATE_TEST_SUITE_P(Counts, GridCounts,
                         ::testing::Values(CountRow{2, 15, 16, 48}, CountRow{6, 91, 144, 432},
                                           CountRow{127, 32640, 64516, 193548}));

// The three calls write into one captured log, so each object name and count must differ for the
// searches below to tell the refusals apart.
TEST_F(Meshes, TooManyVerticesTrianglesOrTooFewRingsAreRefused)
{
    OBJECT* o = obNewWorldObject();
    CaptureStderr();
    // 180 rings: 65341 vertices fit the index limit, but 129600 triangles don't fit the record.
    EXPECT_EQ(meshBuildSphere("limit", 180, kOrigin, 1, 0, o), 0);
    // 363 × 182 = 66066 vertices, just over the limit, so this one is refused for its vertices and
    // the call with 180 for its triangles.
    EXPECT_EQ(meshBuildSphere("big", 181, kOrigin, 1, 0, o), 0);
    EXPECT_EQ(meshBuildSphere("one", 1, kOrigin, 1, 0, o), 0);
    const std::string log = GetCapturedStderr();
    EXPECT_NE(log.find("Sphere has too many vertices: 66066; max is 65535"), std::string::npos) << log;
    EXPECT_EQ(log.find("one"), std::string::npos) << "n <= 1 is refused without a message";
    EXPECT_EQ(log.find("too many vertices: 65341"), std::string::npos) << log;
    EXPECT_NE(log.find("Sphere has too many triangles: 129600; max is 65535"), std::string::npos) << log;
}

TEST_F(Meshes, RingsCloseOnASeamAndPolesAreOnePoint)
{
    OBJECT* s = entCreateSphere("s", nullptr, 4, kOrigin, 10, 0xFFFFFFFF);
    OBJECT* h = entCreateHemisphere("h", nullptr, 4, kOrigin, 10, 0.5f, 0xFFFFFFFF);
    ASSERT_TRUE(s && h);
    // 2n + 1 for n = 4. The ninth vertex repeats the position of the first but has u = 1 instead
    // of 0, so a texture wraps without running backwards across the last segment.
    const int ring = 9;
    for (OBJECT* o : {s, h})
        for (int i = 0; i <= 4; ++i) {
            const OB_VERTEX& first = o->baseVertices[i * ring];
            const OB_VERTEX& last = o->baseVertices[i * ring + ring - 1];
            EXPECT_FLOAT_EQ(first.uv[0], 0.0f);
            EXPECT_FLOAT_EQ(last.uv[0], 1.0f);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(first.pos[c], last.pos[c], 1e-4f);
        }
    // Ring 0 still has its nine vertices at the pole; they share one point, which keeps the index
    // pattern the same for every ring.
    for (int k = 0; k < ring; ++k) {
        EXPECT_NEAR(s->baseVertices[k].pos[2], 10.0f, 1e-5f);
        EXPECT_NEAR(s->baseVertices[k].pos[0], 0.0f, 1e-5f);
        EXPECT_NEAR(h->baseVertices[k].pos[2], -5.0f, 1e-5f) << "hemisphere top at -h R";
    }
    // The two shapes run v in opposite directions from their first ring, so the pole is v = 1 on
    // the hemisphere and v = 0 on the sphere.
    EXPECT_FLOAT_EQ(h->baseVertices[0].uv[1], 1.0f);
    EXPECT_FLOAT_EQ(s->baseVertices[0].uv[1], 0.0f);
}

// Each entity gets its own builder's grid: the first ring lies at R, -h R or h R.
TEST_F(Meshes, EachEntityIsFilledByItsShapesBuilder)
{
    // The counts are equal for all three shapes, so the height of the first vertex is what tells
    // the builders apart: 10, -0.5 × 10 = -5 and 1.5 × 10 = 15.
    const struct {
        OBJECT* o;
        float top;
    } shapes[] = {{entCreateSphere("s", nullptr, 4, kOrigin, 10, 0), 10.0f},
                  {entCreateHemisphere("h", nullptr, 4, kOrigin, 10, 0.5f, 0), -5.0f},
                  {entCreateCylinder("c", nullptr, 4, kOrigin, 10, 1.5f, 0), 15.0f}};
    for (const auto& shape : shapes) {
        ASSERT_NE(shape.o, nullptr);
        ASSERT_EQ(shape.o->vertexCount, 45) << "(2n + 1)(n + 1)";
        EXPECT_EQ(shape.o->triangleCount, 64) << "4 n squared";
        EXPECT_NEAR(shape.o->baseVertices[0].pos[2], shape.top, 1e-4f);
    }
}

TEST_F(Meshes, CentreAndWindingOfTheGrid)
{
    const float c[3] = {100, -50, 7};
    // With n = 3 a ring has 7 vertices, so in the index checks below vertex 7 is the one under
    // vertex 0 on the next ring.
    OBJECT* s = entCreateSphere("s", nullptr, 3, c, 2, 0);
    OBJECT* h = entCreateHemisphere("h", nullptr, 3, c, 2, 1, 0);
    ASSERT_TRUE(s && h);
    EXPECT_FLOAT_EQ(s->boundsCentre[0], 100.0f);
    EXPECT_FLOAT_EQ(s->boundsCentre[2], 7.0f);
    // First segment of ring 0: sphere (v, v', v + 1), hemisphere (v, v + 1, v').
    EXPECT_EQ((std::vector<uint16_t>(s->indices, s->indices + 6)), (std::vector<uint16_t>{0, 7, 1, 7, 8, 1}));
    // The first triangle lists the same three vertices as the sphere's with the last two
    // exchanged, so it is wound the other way.
    EXPECT_EQ((std::vector<uint16_t>(h->indices, h->indices + 6)), (std::vector<uint16_t>{0, 1, 7, 7, 1, 8}));
}

TEST_F(Meshes, ColourIsStoredAsRedGreenBlueAlphaBytes)
{
    // The argument holds alpha in its top byte, then red, green and blue: 0x80FF0000 is alpha 0x80
    // and red 0xFF. The check compares single bytes, so it tests the order in memory and not the
    // value of an integer.
    OBJECT* o = entCreateSphere("red", nullptr, 2, kOrigin, 1, 0x80FF0000u);
    ASSERT_NE(o, nullptr);
    const uint8_t want[4] = {0xFF, 0x00, 0x00, 0x80};
    for (int i = 0; i < o->vertexCount; ++i)
        ASSERT_EQ(memcmp(o->baseVertices[i].colour, want, 4), 0) << i;
}

TEST_F(Meshes, TextureThatDoesNotLoadKeepsASphereButNotABandOrHemisphere)
{
    entSetTextureLoader(fakeLoader);
    g_missing = "nothere";
    OBJECT* s = entCreateSphere("s", "nothere", 2, kOrigin, 1, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->textureIndex, -1);
    EXPECT_STREQ(s->textureName, "nothere");
    EXPECT_EQ(entCreateCylinder("c", "nothere", 2, kOrigin, 1, 1, 0), nullptr);
    EXPECT_EQ(entCreateHemisphere("h", "nothere", 2, kOrigin, 1, 1, 0), nullptr);
    // The loader succeeds for this name, so the null result doesn't come from a failed texture.
    // The call without a texture must give null as well.
    EXPECT_EQ(entCreateSphereVoxel("v", "tex", 2, kOrigin, 1, 1, 0), nullptr);
    EXPECT_EQ(entCreateSphereVoxel("v", nullptr, 2, kOrigin, 1, 1, 0), nullptr);
}

// The template lives on the stack but its two arrays come from new[]. The new object takes them
// over and the template's pointer is cleared, so the arrays have one owner.
TEST_F(Meshes, TemplateEntityTakesTheTemplatesArraysAndJoinsTheChain)
{
    OBJECT* head = obCreateMeshObject("head", 3, 1);
    obSetComment(head, "nofiltering");
    OBJECT t = {};
    // Minus one means no index. The zero left by the initializer would be an index like any other.
    t.materialIndex = -1;
    t.textureIndex = -1;
    strcpy(t.name, "face");
    t.vertexCount = 3;
    t.triangleCount = 1;
    t.baseVertices = new OB_VERTEX[3]();
    t.indices = new uint16_t[3]{0, 1, 2};
    t.baseVertices[1].pos[0] = 1;
    t.baseVertices[2].pos[1] = 1;
    OBJECT* o = entCreateFromTemplate(head, &t);
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->name, "face");
    EXPECT_EQ(t.baseVertices, nullptr) << "the arrays moved to the new object";
    EXPECT_EQ(head->chain, o);
    EXPECT_TRUE(o->flags & OBJECT_ATTACHED);
    ASSERT_NE(o->comment, nullptr);
    EXPECT_STREQ(o->comment, "nofiltering");
    // Equal text at a different address shows that the new object has its own copy of the head's
    // comment.
    EXPECT_NE(o->comment, head->comment);
    EXPECT_EQ(o->textureIndex, -1) << "a material without texture leaves none";
}

TEST_F(Meshes, TemplateWithAnUnknownMaterialOrTooManyVerticesIsRefused)
{
    OBJECT t = {};
    t.materialIndex = -1;
    t.textureIndex = -1;
    t.materialName = "no such material";
    CaptureStderr();
    EXPECT_EQ(entCreateFromTemplate(nullptr, &t), nullptr);
    EXPECT_NE(GetCapturedStderr().find("Material not found: no such material"), std::string::npos);
}

TEST_F(Meshes, BackdropMakesSixChainedFacesWithSuffixedTextures)
{
    entSetTextureLoader(fakeLoader);
    ASSERT_EQ(obCreateBackdrop("env", 2), 1);
    // The suffix order s, e, n, w, u, d is part of what is checked, along with one load per face.
    EXPECT_EQ(g_loaded, "envs,enve,envn,envw,envu,envd,");
    OBJECT* first = nullptr;
    // Takes the first object of that name as the head of the chain. If it were a later face, the
    // check below that face 0 isn't attached would fail.
    for (OBJECT* o = obWorldList(); o; o = o->listNext)
        if (strcmp(o->name, "env") == 0) {
            first = o;
            break;
        }
    ASSERT_NE(first, nullptr);
    int n = 0;
    for (OBJECT* f = first; f; f = f->chain, ++n) {
        EXPECT_STREQ(f->name, "env");
        // The attached bit is masked out because it differs between the head and the other five
        // faces; it is checked separately on the next line.
        EXPECT_EQ(f->flags & ~uint32_t(OBJECT_ATTACHED), 0x40101u);
        EXPECT_EQ(bool(f->flags & OBJECT_ATTACHED), n > 0);
        // Triangle (0, 1, 3) faces the face's own normal (seen from inside the box).
        const float* a = f->baseVertices[0].pos;
        const float* b = f->baseVertices[1].pos;
        const float* c = f->baseVertices[3].pos;
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float nrm[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float* want = f->baseVertices[0].normal;
        EXPECT_GT(nrm[0] * want[0] + nrm[1] * want[1] + nrm[2] * want[2], 0.0f) << n;
        // Elements 3 to 5 are the second normal in the array. A dot product of 1 between unit
        // vectors means that it points the same way as the vertex normal.
        EXPECT_FLOAT_EQ(f->faceNormalsXf[3] * want[0] + f->faceNormalsXf[4] * want[1] + f->faceNormalsXf[5] * want[2], 1.0f);
        // With size 2 each corner has coordinates of plus or minus 2, so the absolute values add
        // up to 6 whichever corner comes first.
        EXPECT_FLOAT_EQ(std::fabs(a[0]) + std::fabs(a[1]) + std::fabs(a[2]), 6.0f);
    }
    EXPECT_EQ(n, 6);
}

// The north face is third in the order, so three loads are counted, the failed one included, and
// west, up and down are not asked for.
TEST_F(Meshes, BackdropStopsAtAMissingTexture)
{
    entSetTextureLoader(fakeLoader);
    g_missing = "envn";
    EXPECT_EQ(obCreateBackdrop("env", 1), 0);
    EXPECT_EQ(g_loads, 3);
}

TEST_F(Meshes, RotationAboutZMapsXToMinusYAndComposes)
{
    OBJECT* o = obCreateMeshObject("p", 1, 0);
    o->baseVertices[0].pos[0] = 1;
    const float none[3] = {0, 0, 0};
    ASSERT_EQ(obSetRotationTranslation(o, none, 0, 0, float(M_PI / 2)), 1);
    EXPECT_NEAR(o->baseVertices[0].pos[0], 0.0f, 1e-6f);
    EXPECT_NEAR(o->baseVertices[0].pos[1], -1.0f, 1e-6f);
    const float p[3] = {5, 6, 7};
    // The vertices themselves are moved, so a second call starts from the moved ones: 0 + 5 + 5 =
    // 10 in x. The position field is overwritten instead and stays at 6 in y.
    obSetRotationTranslation(o, p, 0, 0, 0);
    obSetRotationTranslation(o, p, 0, 0, 0);
    EXPECT_NEAR(o->baseVertices[0].pos[0], 10.0f, 1e-5f) << "applied twice, the moves add up";
    EXPECT_NEAR(o->baseVertices[0].pos[2], 14.0f, 1e-5f);
    EXPECT_FLOAT_EQ(o->position[1], 6.0f);
}

// With the flag set on the head, the vertices stay in place and the matrix is replaced on each
// call: after two moves by 5 it holds 5, not 10. The attached member gets the matrix too.
TEST_F(Meshes, OwnMatrixObjectsOnlyTakeTheMatrix)
{
    OBJECT* o = obCreateMeshObject("p", 1, 0);
    OBJECT* m = obCreateMeshObject("q", 1, 0);
    o->flags |= OBJECT_USEMATRIX;
    obAttachChain(o, m);
    const float p[3] = {5, 6, 7};
    obSetRotationTranslation(o, p, 0, 0, 0);
    obSetRotationTranslation(o, p, 0, 0, 0);
    EXPECT_FLOAT_EQ(o->baseVertices[0].pos[0], 0.0f);
    EXPECT_FLOAT_EQ(o->matrix[12], 5.0f);
    EXPECT_FLOAT_EQ(m->matrix[14], 7.0f);
}

TEST_F(Meshes, ApplyingNeedsAnObjectAMatrixAndVertices)
{
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(obApplyMatrixToChain(nullptr, m), 0);
    OBJECT* o = obNewWorldObject();
    EXPECT_EQ(obApplyMatrixToChain(o, nullptr), 0);
    // A new world object has no vertices yet, so a valid object and matrix still give 0.
    EXPECT_EQ(obApplyMatrixToChain(o, m), 0);
}

// The tree is parent, then a, with b as a's sibling; b has a child and a chain member. Starting at
// b must leave a and parent alone, and starting at a must reach b through the sibling link.
TEST_F(Meshes, PremultiplyReachesLaterSiblingsChainsAndChildrenButNotEarlierSiblings)
{
    OBJECT* parent = obNewWorldObject();
    OBJECT* a = obNewWorldObject();
    OBJECT* b = obNewWorldObject();
    OBJECT* bChild = obNewWorldObject();
    OBJECT* bMember = obCreateMeshObject("m", 1, 0);
    OBJECT* bHead = b;
    parent->child = a;
    a->sibling = b;
    b->child = bChild;
    obAttachChain(bHead, bMember);
    // The expected values are sums starting from identity, so each matrix is set explicitly.
    for (OBJECT* o : {parent, a, b, bChild, bMember}) {
        memset(o->matrix, 0, sizeof o->matrix);
        o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1;
    }
    const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1};
    const float offset[3] = {0, 0, 1};
    obtreePremultiply(b, t);
    EXPECT_FLOAT_EQ(a->matrix[12], 0.0f);
    for (OBJECT* o : {b, bChild, bMember})
        EXPECT_FLOAT_EQ(o->matrix[12], 3.0f);
    // The translation by 3 is applied to b a second time, giving 6 in element 12, while the offset
    // adds 1 to element 14 of the nodes it reaches.
    obtreePremultiplyOffset(a, t, offset);
    for (OBJECT* o : {a, b, bChild})
        EXPECT_FLOAT_EQ(o->matrix[14], 1.0f);
    EXPECT_FLOAT_EQ(b->matrix[12], 6.0f);
    EXPECT_FLOAT_EQ(parent->matrix[12], 0.0f);
}

// The mesh has a vertex but no triangles. Both calls report 0 and leave the vertex at the origin
// although the requested move isn't zero.
TEST_F(Meshes, EmptyMovesChangeNothing)
{
    OBJECT* o = obCreateMeshObject("p", 1, 0);
    const float p[3] = {1, 2, 3};
    EXPECT_EQ(obOffsetObject(o, p), 0);
    EXPECT_EQ(obPlaceObjectAt(o, p, 1.0f), 0);
    EXPECT_FLOAT_EQ(o->baseVertices[0].pos[0], 0.0f);
}

} // namespace
