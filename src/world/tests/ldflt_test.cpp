// The OpenFlight reader against files from the independent record builder
// (tools/flt_builder.py): node kinds and their values, comment tags, root names, face
// triangles and flags, colours, skipped records, and every way a load fails.
#include "world/ldflt.h"
#include "world/flt.h"
#include "world/ob.h"
#include "core/fs.h"
#include "render/ogl.h"
#include "render/tests/ogl_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Every node of the tree with its chain members, depth first.
void collect(OBJECT* o, std::vector<OBJECT*>& out)
{
    // Siblings are walked in the loop and children by recursion, so a null pointer ends either
    // one. Children are taken from the chain head; those of an attached member are not visited.
    for (; o; o = o->sibling) {
        for (OBJECT* m = o; m; m = m->chain)
            out.push_back(m);
        collect(o->child, out);
    }
}

// Gives the drawable objects below and including root. A null root gives an empty list, so a test
// that uses at(0) on a failed load gets an exception instead of a bad read.
std::vector<OBJECT*> meshes(OBJECT* root)
{
    std::vector<OBJECT*> all, out;
    if (root) {
        for (OBJECT* m = root; m; m = m->chain)
            all.push_back(m);
        // Starts at the child because collect follows siblings, and the siblings of root don't
        // belong to this model.
        collect(root->child, all);
    }
    // The kinds of grouping nodes are values from OBJECT_GROUPING up, so a numeric comparison
    // leaves them out. Mesh objects without vertices are dropped as well.
    for (OBJECT* o : all)
        if (o->flags < OBJECT_GROUPING && o->vertexCount)
            out.push_back(o);
    return out;
}

// Returns the first match in depth-first order, or null. The root is read without a check, so
// callers assert it first.
OBJECT* findNode(OBJECT* root, const char* name)
{
    std::vector<OBJECT*> all{root};
    collect(root->child, all);
    for (OBJECT* o : all)
        if (std::strcmp(o->name, name) == 0)
            return o;
    return nullptr;
}

const OB_VERTEX& vertexOf(const OBJECT* o, int triangle, int corner)
{
    // Without an index array the vertices are stored three to a triangle, so corner 2 of triangle
    // 1 is vertex 5. Going through this helper lets a test ignore which form the reader chose.
    const int i = o->indices ? o->indices[3 * triangle + corner] : 3 * triangle + corner;
    return o->baseVertices[i];
}

// Which corner of the builder's unit quad (0,0) (1,0) (1,1) (0,1) a vertex is.
int quadCorner(const OB_VERTEX& v)
{
    // Exact comparison works because 0 and 1 are represented exactly in a float. It holds for
    // files loaded at scale 1; a vertex that is no corner gives -1.
    static const float c[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k)
        if (v.pos[0] == c[k][0] && v.pos[1] == c[k][1])
            return k;
    return -1;
}

// Triangles of a node as corner triples with the sign of their normals' z.
std::vector<std::vector<int>> cornerTriangles(const OBJECT* o)
{
    std::vector<std::vector<int>> out;
    for (int t = 0; t < o->triangleCount; ++t) {
        std::vector<int> tri;
        for (int k = 0; k < 3; ++k)
            tri.push_back(quadCorner(vertexOf(o, t, k)));
        // The sign is taken from the first corner's normal and stored as a fourth element, so a
        // triangle facing the wrong way differs from the expected one even when its corners match.
        tri.push_back(vertexOf(o, t, 0).normal[2] > 0 ? 1 : -1);
        out.push_back(tri);
    }
    // Sorting removes the order in which triangles were written. The order of corners inside a
    // triangle is kept, so winding is still compared.
    std::sort(out.begin(), out.end());
    return out;
}

// Sets up the object tables and points file reads at the fixture directory. No GL device is made
// here, so tests that need real materials or textures use FltDevice.
class Flt : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(obmainInit());
        fsSetMode(0);
        fsSetLooseDataDir(FLT_FIXTURE_DIR);
    }
    void TearDown() override
    {
        // The loader and the data directory are global settings, so both are put back before the
        // next test.
        fltSetTextureLoader(nullptr);
        fsSetLooseDataDir("");
        obmainKill();
    }
    // Captures stderr around each load, which keeps the reader's messages out of the test output
    // and hands them to log when a test wants to search them. Mode is passed on to the reader
    // unchanged.
    OBJECT* load(const char* name, float scale = 1.0f, int mode = 0, std::string* log = nullptr)
    {
        CaptureStderr();
        OBJECT* root = ldfltLoad(name, scale, mode);
        const std::string text = GetCapturedStderr();
        if (log)
            *log = text;
        return root;
    }
};

TEST_F(Flt, LevelOfDetailTakesScaledSquaredDistancesAndCentre)
{
    OBJECT* root = load("lod.flt", 2.0f);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->flags, OBJECT_GROUP);
    EXPECT_EQ(root->flags2 & OBJECT2_POOL, OBJECT2_POOL);
    OBJECT* lod = findNode(root, "lod1");
    ASSERT_NE(lod, nullptr);
    EXPECT_EQ(lod->parent, root);
    EXPECT_EQ(lod->flags, OBJECT_LOD);
    // The distances are scaled before squaring, so the factor on the squares is 4 at scale 2: (200
    // × 2)² = 160000. The centre is a position and takes the factor once.
    EXPECT_FLOAT_EQ(lod->lodOutSq, 200.0f * 200.0f * 4.0f);
    EXPECT_FLOAT_EQ(lod->lodInSq, 100.0f * 4.0f);
    EXPECT_FLOAT_EQ(lod->lodCentre[0], 2.0f);
    EXPECT_FLOAT_EQ(lod->lodCentre[1], 4.0f);
    EXPECT_FLOAT_EQ(lod->lodCentre[2], -6.0f);
    EXPECT_EQ(lod->flags2 & OBJECT2_ATTACHMENTS, 0u);
    OBJECT* fx = findNode(root, "fxlod");
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(lod->sibling, fx);
    EXPECT_EQ(fx->flags2 & OBJECT2_ATTACHMENTS, OBJECT2_ATTACHMENTS);
    // The face under the node carries its own copy of the distance and a flag saying that it lies
    // in a level of detail.
    std::vector<OBJECT*> faces = meshes(lod);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_TRUE(faces[0]->flags & OBJECT_IN_LOD);
    EXPECT_FLOAT_EQ(faces[0]->lodOutSq, lod->lodOutSq);
    // Positions are scaled too.
    EXPECT_FLOAT_EQ(faces[0]->boxMax[0], 2.0f);
}

TEST_F(Flt, DegreeOfFreedomHoldsTheFortyFiveFloatsInBlockOrder)
{
    OBJECT* root = load("dof.flt");
    ASSERT_NE(root, nullptr);
    OBJECT* door = findNode(root, "door");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->flags, OBJECT_DOF);
    ASSERT_NE(door->dof, nullptr);
    ASSERT_NE(door->dof->params, nullptr);
    // Reads the whole block through its first member, which needs origin to come first and the 45
    // floats to follow one another without gaps. The fixture numbers them 1 to 45, so two
    // exchanged fields show up as two wrong values.
    const float* f = &door->dof->params->origin[0];
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(f[i], float(i + 1)) << "float " << i;
}

// The mark is state that the reader carries from the comment to the faces that follow. The fixture
// has a second group to show that the mark ends there and doesn't leak into its face.
TEST_F(Flt, GrassCommentMarksTheGroupAndLaterFacesUntilTheNextGroup)
{
    OBJECT* root = load("grass.flt");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->flags2 & OBJECT2_FLAGGED);
    EXPECT_EQ(root->priority, 3);
    ASSERT_NE(root->comment, nullptr);
    // The space before the equals sign must not stop the value 3 from being read, and it stays in
    // the stored text.
    EXPECT_STREQ(root->comment, "grass =3");
    OBJECT* plain = findNode(root, "plain");
    ASSERT_NE(plain, nullptr);
    std::vector<OBJECT*> plainFaces = meshes(plain);
    int grassFaces = 0;
    // Each face under root is sorted by whether it is also under the plain group, since
    // meshes(root) returns both kinds in one list.
    for (OBJECT* o : meshes(root)) {
        const bool inPlain = std::find(plainFaces.begin(), plainFaces.end(), o) != plainFaces.end();
        if (inPlain) {
            EXPECT_FALSE(o->flags2 & OBJECT2_FLAGGED);
        } else {
            EXPECT_TRUE(o->flags2 & OBJECT2_FLAGGED);
            EXPECT_EQ(o->priority, 3);
            ++grassFaces;
        }
    }
    EXPECT_GE(grassFaces, 1);
    EXPECT_EQ(plainFaces.size(), 1u);
}

// One comment holds two tags but a single number. The 1 after popup ends up as the priority
// although grass has no value of its own.
TEST_F(Flt, PopupBeforeGrassTakesTheFirstEqualsSign)
{
    OBJECT* root = load("popup.flt");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->flags3 & OBJECT3_POPUP);
    EXPECT_TRUE(root->flags2 & OBJECT2_FLAGGED);
    EXPECT_EQ(root->priority, 1);
    // Trailing line ends are not part of the comment.
    EXPECT_STREQ(root->comment, "popup=1\r\ngrass");
}

TEST_F(Flt, TagsOnGroupsAndOnFirstFaceObjects)
{
    OBJECT* root = load("tags.flt");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->flags2 & OBJECT2_CLOTH);
    // Masking with the three bits and comparing with all of them fails if even one is missing,
    // while other bits in flags3 are left out of the check.
    EXPECT_EQ(root->flags3 & (OBJECT3_SPAWN | OBJECT3_CAPTURE | OBJECT3_NOFIRE),
              OBJECT3_SPAWN | OBJECT3_CAPTURE | OBJECT3_NOFIRE);
    std::vector<OBJECT*> faces = meshes(root);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_TRUE(faces[0]->flags3 & OBJECT3_POPUP);
    EXPECT_TRUE(faces[0]->flags3 & OBJECT3_CAPTURE);
    EXPECT_FALSE(faces[0]->flags3 & OBJECT3_SPAWN) << "the face path skips spawnobject";
    EXPECT_STREQ(faces[0]->comment, "popup=2 spawnobject capture");
}

// The expected name is read just for rows that load, so the failing rows can leave it null.
struct RootRow {
    const char* file;
    bool loads;
    const char* rootName;
};

class FltRoot : public Flt, public ::testing::WithParamInterface<RootRow> {};

TEST_P(FltRoot, RootNameCheck)
{
    const RootRow& row = GetParam();
    OBJECT* root = load(row.file);
    if (!row.loads) {
        EXPECT_EQ(root, nullptr);
        return;
    }
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name, row.rootName);
}

// A root is accepted when its name agrees with the file's base name. For badroot.flt the topmost
// group is called other, which is the mismatch that the FltFail table checks by its message.
INSTANTIATE_TEST_SUITE_P(Rows, FltRoot,
                         ::testing::Values(RootRow{"quad.flt", true, "quad"},
                                           // Eight characters: checked against the long ID, lower-cased.
                                           RootRow{"longname.flt", true, "longname"},
                                           RootRow{"longbadx.flt", false, nullptr},
                                           // No long ID ever came.
                                           RootRow{"longnoid.flt", false, nullptr},
                                           RootRow{"badroot.flt", false, nullptr},
                                           // A face before any group makes an empty root.
                                           RootRow{"faceroot.flt", true, ""},
                                           RootRow{"nonode.flt", false, nullptr}));

// A fan from corner 0 in file order would be (0, 1, 2) and (0, 2, 3). The reader exchanges the
// last two corners of each, giving (0, 2, 1) and (0, 3, 2), with normals pointing to negative z.
TEST_F(Flt, QuadIsAFanWoundBackwards)
{
    OBJECT* root = load("quad.flt");
    ASSERT_NE(root, nullptr);
    std::vector<OBJECT*> faces = meshes(root);
    ASSERT_EQ(faces.size(), 1u);
    OBJECT* f = faces[0];
    // Tests that these bits are all set and ignores the rest of the flags.
    EXPECT_EQ(f->flags & 0x126u, 0x126u);
    EXPECT_TRUE(f->flags & OBJECT_VISIBLE);
    EXPECT_TRUE(f->flags & OBJECT_USEMATRIX);
    EXPECT_EQ(f->triangleCount, 2);
    const std::vector<std::vector<int>> want = {{0, 2, 1, -1}, {0, 3, 2, -1}};
    EXPECT_EQ(cornerTriangles(f), want);
    EXPECT_STREQ(f->name, "o1");
}

TEST_F(Flt, SolidBothSidesAddsAChainedBackFaceWithNegatedNormals)
{
    // Mode 0 keeps the chain apart from the merge that every load runs, so count both ways.
    OBJECT* root = load("quad1.flt");
    ASSERT_NE(root, nullptr);
    std::vector<std::vector<int>> all;
    // meshes() also visits chain members, so the triangles are gathered whether the back face is
    // still a separate object or has been merged into the first one.
    for (OBJECT* f : meshes(root))
        for (auto& t : cornerTriangles(f))
            all.push_back(t);
    std::sort(all.begin(), all.end());
    // Winding and normal go together: the two triangles in file order have a positive z and the
    // two reversed ones a negative z. A back face that kept the front normals would break the
    // pairing.
    const std::vector<std::vector<int>> want = {{0, 1, 2, 1}, {0, 2, 1, -1}, {0, 2, 3, 1}, {0, 3, 2, -1}};
    EXPECT_EQ(all, want);
}

// The flags are the bits that must be present, not the full value. The vertex count tells a closed
// outline, 5 for a quad, from an open one with 4.
struct WireRow {
    const char* file;
    int vertices;
    uint32_t flags;
};

class FltWire : public Flt, public ::testing::WithParamInterface<WireRow> {};

TEST_P(FltWire, WireframesKeepTheirVertexOrder)
{
    OBJECT* root = load(GetParam().file);
    ASSERT_NE(root, nullptr);
    std::vector<OBJECT*> faces = meshes(root);
    ASSERT_EQ(faces.size(), 1u);
    OBJECT* f = faces[0];
    EXPECT_EQ(f->vertexCount, GetParam().vertices);
    EXPECT_EQ(f->triangleCount, 0);
    EXPECT_EQ(f->flags & GetParam().flags, GetParam().flags);
    // Unlike filled faces, which come out reversed, an outline must go round the corners as the
    // file lists them: 0, 1, 2, 3.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(quadCorner(f->baseVertices[i]), i);
    if (f->vertexCount == 5) {
        // The closing vertex repeats the first one's position, colour and texture coordinates.
        const OB_VERTEX &a = f->baseVertices[4], &b = f->baseVertices[0];
        EXPECT_EQ(std::memcmp(a.pos, b.pos, sizeof a.pos), 0);
        EXPECT_EQ(std::memcmp(a.colour, b.colour, 4), 0);
        EXPECT_EQ(std::memcmp(a.uv, b.uv, sizeof a.uv), 0);
    }
}

// In the closed case the fifth vertex leads back to the start. In the open case the outline ends
// at corner 3, so the check on the closing vertex doesn't run.
INSTANTIATE_TEST_SUITE_P(Rows, FltWire,
                         ::testing::Values(WireRow{"wire3.flt", 5, 0x4000086u}, WireRow{"wire2.flt", 4, 0x4000046u}));

// An alpha of 254 is one step below opaque, so the fixture sits right at the edge of what counts
// as translucent.
TEST_F(Flt, AlphaBelowOpaqueIsTranslucentWithRaisedPriority)
{
    OBJECT* root = load("alpha.flt");
    ASSERT_NE(root, nullptr);
    OBJECT* f = meshes(root).at(0);
    EXPECT_EQ(f->baseVertices[0].colour[3], 254);
    EXPECT_TRUE(f->flags2 & OBJECT2_BLENDED);
    EXPECT_EQ(f->priority, 1);

    // Blending and priority are separate results of the same alpha. The surface code takes back
    // the first and leaves the second, so both are checked.
    OBJECT* surf = meshes(load("alphas.flt")).at(0);
    EXPECT_FALSE(surf->flags2 & OBJECT2_BLENDED) << "a surface material code clears the bit";
    EXPECT_EQ(surf->priority, 1) << "but keeps the raised priority";
    EXPECT_EQ(surf->surfaceCode, 7);
}

TEST_F(Flt, HiddenFaceFeatureAndSubfacePriority)
{
    // The three fixtures are loaded one after another in the same object tables; each load gives
    // its own tree, and at(0) takes the first mesh of that one.
    OBJECT* h = meshes(load("hidden.flt")).at(0);
    EXPECT_TRUE(h->flags2 & OBJECT2_HIDDEN);
    EXPECT_EQ(h->featureId, 12);
    OBJECT* s = meshes(load("subface.flt")).at(0);
    EXPECT_EQ(s->priority, 3) << "object priority 2 plus one subface level";
    EXPECT_EQ(s->baseVertices[0].colour[0], 255);
    EXPECT_EQ(s->baseVertices[0].colour[1], 0);
}

TEST_F(Flt, VertexOffsetsOutsideThePaletteEndTheVertexLoop)
{
    for (const char* file : {"pastpal.flt", "lowoff.flt"}) {
        OBJECT* root = load(file);
        // A bad offset doesn't fail the load. The face is still made with the corners read before
        // it, which is why a mesh is expected here.
        ASSERT_NE(root, nullptr) << file;
        OBJECT* f = meshes(root).at(0);
        // Only corners 0 and 1 were read: nothing reaches y = 1.
        EXPECT_FLOAT_EQ(f->boxMax[0], 1.0f) << file;
        EXPECT_FLOAT_EQ(f->boxMax[1], 0.0f) << file;
    }
}

// Covers what the reader falls back on when a colour can't be looked up: opaque white with a
// message when there is no table, and opaque black when the table exists but the colour in it
// can't be used.
TEST_F(Flt, FaceColours)
{
    std::string log;
    OBJECT* none = load("nocolor.flt", 1, 0, &log);
    ASSERT_NE(none, nullptr);
    EXPECT_NE(log.find("Tried to get a color but the color table has not been created"), std::string::npos);
    uint32_t c;
    std::memcpy(&c, meshes(none).at(0)->baseVertices[0].colour, 4);
    EXPECT_EQ(c, 0xFFFFFFFFu);
    // The palette record in this file isn't enough to create a table, so the message and the white
    // result are the same as with no palette at all. load() overwrites log, so the search below
    // doesn't see the first file's text.
    OBJECT* small = load("smallp.flt", 1, 0, &log);
    ASSERT_NE(small, nullptr);
    EXPECT_NE(log.find("Tried to get a color but the color table has not been created"), std::string::npos);
    std::memcpy(&c, meshes(small).at(0)->baseVertices[0].colour, 4);
    EXPECT_EQ(c, 0xFFFFFFFFu);

    OBJECT* bad = load("badcolr.flt");
    ASSERT_NE(bad, nullptr);
    // Copying the four bytes into an integer lets one comparison cover the whole colour. On a
    // little-endian machine the alpha byte is the highest, so 0xFF000000 is opaque black.
    std::memcpy(&c, meshes(bad).at(0)->baseVertices[0].colour, 4);
    EXPECT_EQ(c, 0xFF000000u) << "black with the computed alpha";

    // Before revision 1510 the colour comes from the 16-bit field (green here, red at 68).
    OBJECT* old = load("oldrev.flt");
    ASSERT_NE(old, nullptr);
    const uint8_t* rgba = meshes(old).at(0)->baseVertices[0].colour;
    EXPECT_EQ(rgba[0], 0);
    EXPECT_EQ(rgba[1], 255);
}

TEST_F(Flt, InstanceCommentTakesTheMatrixWhenTheObjectEnds)
{
    OBJECT* root = load("instnc.flt");
    ASSERT_NE(root, nullptr);
    OBJECT* f = meshes(root).at(0);
    // Elements 12 to 14 hold the translation, so these three values show that the instance matrix
    // reached the face and that its axes weren't exchanged.
    EXPECT_FLOAT_EQ(f->matrix[12], 5.0f);
    EXPECT_FLOAT_EQ(f->matrix[13], 6.0f);
    EXPECT_FLOAT_EQ(f->matrix[14], 7.0f);
}

TEST_F(Flt, TreeGroupsAndModeTwo)
{
    OBJECT* root = load("arbora.flt");
    ASSERT_NE(root, nullptr);
    OBJECT* tree = findNode(root, "arbora1");
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->flags2 & OBJECT2_TREES);
    // The flag is checked on the faces as well as on the group, because it has to be handed down
    // through the level of detail placed between them.
    for (OBJECT* f : meshes(tree))
        EXPECT_TRUE(f->flags2 & OBJECT2_TREES);
    ASSERT_NE(tree->child, nullptr);
    EXPECT_EQ(tree->child->flags, OBJECT_LOD) << "tree groups are wrapped in a level of detail";

    OBJECT* m = meshes(load("mode2.flt", 1, 2)).at(0);
    EXPECT_TRUE(m->flags & OBJECT_FACE_MODE2);
    // The same bit must stay clear in mode 1, which shows that it comes from the mode argument and
    // not from the face itself.
    EXPECT_FALSE(meshes(load("quad.flt", 1, 1)).at(0)->flags & OBJECT_FACE_MODE2);
}

TEST_F(Flt, SkippedAndUnknownRecords)
{
    std::string log;
    OBJECT* root = load("skip.flt", 1, 0, &log);
    ASSERT_NE(root, nullptr);
    // The records around the face are passed over by their length, so the face after or before
    // them is still read as one mesh.
    EXPECT_EQ(meshes(root).size(), 1u);
    // Opcode 200 is reported, while 93 and 100 are known records that are skipped without a
    // message. The closing line proves that none of them ended the load early.
    EXPECT_NE(log.find("UNKNOWN: 200"), std::string::npos);
    EXPECT_EQ(log.find("UNKNOWN: 93"), std::string::npos);
    EXPECT_EQ(log.find("UNKNOWN: 100"), std::string::npos);
    EXPECT_NE(log.find("Finished ldfltLoad in"), std::string::npos);
}

// The text is searched for anywhere in the captured log, so a row can give part of a message.
struct FailRow {
    const char* file;
    const char* line; // "" when the failure says nothing
};

class FltFail : public Flt, public ::testing::WithParamInterface<FailRow> {};

TEST_P(FltFail, LoadFailsWithItsLine)
{
    // World and pool objects are added together so that a leftover object is noticed whichever
    // list it is in.
    const int before = obWorldCount() + obPoolCount();
    std::string log;
    EXPECT_EQ(load(GetParam().file, 1, 1, &log), nullptr);
    // An empty string would be found in any log, so rows without a message skip the search and
    // rely on the null result and the counts.
    if (*GetParam().line) {
        EXPECT_NE(log.find(GetParam().line), std::string::npos) << log;
    }
    // The closing line is printed by a load that ran to its end, so its absence shows that the
    // reader gave up before that.
    EXPECT_EQ(log.find("Finished ldfltLoad"), std::string::npos);
    EXPECT_EQ(obWorldCount() + obPoolCount(), before) << "what a failed load made is released";
}

// Limits are tested at the first value beyond them, such as material index 64 where 63 is the last
// one accepted. badroot.flt is also in the FltRoot table, which checks the null result; here the
// message is checked too.
INSTANTIATE_TEST_SUITE_P(
    Rows, FltFail,
    ::testing::Values(FailRow{"fail_noobject.flt", "Error! Trying to add a face when no object has been defined!"},
                      FailRow{"fail_degenerate.flt", "Degenerate face found in .flt! This face f is not a polygon"},
                      FailRow{"fail_points.flt", "Points are not allowable object types!"},
                      FailRow{"fail_levels.flt", "Exceeded maximum number of supported levels: 32; max = 32"},
                      FailRow{"badroot.flt", "[ReadGroup] FAILURE: Topmost group.id = other Filename = badroot"},
                      FailRow{"fail_default.flt", ""},
                      FailRow{"fail_matindex.flt",
                              "[ReadMaterialPalette] material index is 64. It should be 0<=x<=63."},
                      FailRow{"fail_mattable.flt", "fltLoad failed at :0"},
                      FailRow{"fail_matrest.flt", "Bad materials data"},
                      FailRow{"fail_comment.flt", ""},
                      FailRow{"fail_longid.flt", "[ReadLongID] FAILURE: bad read"},
                      FailRow{"fail_short.flt", ""},
                      FailRow{"fail_emptylist.flt", ""},
                      FailRow{"missing.flt", ""}));

// A record whose length can't be right is reported by an exception, not by a null result as in the
// FltFail rows.
class FltChunk : public Flt, public ::testing::WithParamInterface<const char*> {};

TEST_P(FltChunk, BadRecordLengthsThrow)
{
    const int before = obWorldCount() + obPoolCount();
    try {
        // Called directly and not through load(), because an exception would pass over the line
        // that ends the stderr capture, and the next capture would then find one still open.
        ldfltLoad(GetParam(), 1, 1);
        ADD_FAILURE() << "no failure thrown";
    } catch (const FLTLoadFailure& f) {
        EXPECT_EQ(f.message, "Bad chunk in flt file");
    }
    // Checked after the catch block, so it covers the release of objects while the exception
    // leaves the reader.
    EXPECT_EQ(obWorldCount() + obPoolCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Rows, FltChunk,
                         ::testing::Values("chunk_len0.flt", "chunk_len1.flt", "chunk_len2.flt", "chunk_len3.flt",
                                           "chunk_past.flt"));

TEST_F(Flt, ASixtyFifthTextureFailsTheLoad)
{
    // The result is the length of the path, which is a valid index for any name. The load then
    // fails because of the number of textures and not because one is missing, and no device is
    // needed.
    fltSetTextureLoader([](const char* path) { return int(std::strlen(path)); });
    std::string log;
    EXPECT_EQ(load("tex65.flt", 1, 0, &log), nullptr);
    EXPECT_NE(log.find("Too many textures in the texture palette"), std::string::npos);
    // 64 textures fill the palette exactly and must still load. This also shows that the failed
    // load before it left nothing behind that counts against the next file.
    EXPECT_NE(load("tex64.flt"), nullptr);
}

// Everything a model tree holds that the reader sets, node by node with chains and subtrees, as
// bytes to compare.
void dumpTree(const OBJECT* o, std::string& out, int depth = 0)
{
    // Appends raw bytes, so floats are compared bit for bit: 0.0 and -0.0 count as different, and
    // rounding differences are not forgiven.
    auto put = [&](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
    // A null string is written as a word so that it differs from an empty one. The zero after each
    // text keeps neighbours apart: "ab" and "c" don't look like "a" and "bc".
    auto text = [&](const char* t) { out += t ? t : "<null>"; out += '\0'; };
    // The depth limit ends the recursion if a broken tree links back to one of its own ancestors
    // through child pointers.
    for (; o && depth < 64; o = o->sibling) {
        out += "{";
        // Braces enclose a node with its subtree and square brackets a chain member. The same
        // objects linked as siblings instead of a chain therefore give different text.
        for (const OBJECT* m = o; m; m = m->chain) {
            out += "[";
            text(m->name);
            text(m->comment);
            text(m->materialName);
            text(m->textureName);
            // Writes flags, flags2 and flags3 in one go, which relies on the three fields lying
            // next to each other in that order.
            put(&m->flags, sizeof m->flags * 3);
            put(m->matrix, sizeof m->matrix);
            put(m->sphereCentre, sizeof m->sphereCentre);
            put(&m->radiusSq, sizeof m->radiusSq);
            put(m->boundsCentre, sizeof m->boundsCentre);
            put(m->boxMin, sizeof m->boxMin);
            put(m->boxMax, sizeof m->boxMax);
            put(m->boxOffsetMin, sizeof m->boxOffsetMin);
            put(m->boxOffsetMax, sizeof m->boxOffsetMax);
            put(&m->lodOutSq, sizeof m->lodOutSq);
            put(&m->lodInSq, sizeof m->lodInSq);
            put(m->lodCentre, sizeof m->lodCentre);
            // The fields are copied into an int16_t first, so each one adds two bytes with no
            // padding in between.
            for (int16_t v : {m->priority, m->featureId, m->surfaceCode, m->materialIndex, m->textureIndex})
                put(&v, sizeof v);
            put(&m->vertexCount, sizeof m->vertexCount);
            put(&m->triangleCount, sizeof m->triangleCount);
            put(&m->indexCount, sizeof m->indexCount);
            // The counts were written just before, so an object without an array still differs
            // from one whose count is different.
            if (m->baseVertices)
                put(m->baseVertices, sizeof(OB_VERTEX) * m->vertexCount);
            if (m->indices)
                put(m->indices, sizeof(uint16_t) * 3 * m->triangleCount);
            // The address differs from one load to the next, so only the presence of the working
            // vertices is recorded.
            out += m->vertices ? "w" : "-";
        }
        dumpTree(o->child, out, depth + 1);
        out += "}";
    }
}

// The flag says whether the shortcut is expected to be used for the file at all, not how many
// faces it merges.
struct MergeRow {
    const char* file;
    bool mergesWhileReading;
};

class FltMergeWhileReading : public Flt, public ::testing::WithParamInterface<MergeRow> {};

// Faces merged as they are read give the tree that making every face object and merging them
// at the end of their object record gives; object records with records that could change a chain
// once made are read the long way (open.flt: its first object record stays open to the end, its
// last one holds only faces).
TEST_P(FltMergeWhileReading, GivesTheTreeOfTheMergeAtTheEnd)
{
    std::string fast, slow;
    OBJECT* a = load(GetParam().file, 1.0f, 1);
    ASSERT_NE(a, nullptr);
    // Read before the second load, because the counter is about the latest load: after the slow
    // one it must be 0.
    const int merged = fltFacesMergedWhileReading();
    dumpTree(a, fast);
    // The switch is global and is turned back on straight after the load, before any assertion can
    // leave the test and hand the slow setting to the tests that follow.
    fltSetMergeWhileReading(false);
    OBJECT* b = load(GetParam().file, 1.0f, 1);
    fltSetMergeWhileReading(true);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(fltFacesMergedWhileReading(), 0);
    dumpTree(b, slow);
    // Without this check a row would pass trivially if the shortcut were never taken, since both
    // loads would then run the same way.
    EXPECT_EQ(merged > 0, GetParam().mergesWhileReading) << merged;
    EXPECT_EQ(fast.size(), slow.size());
    // Compared as a bool so that a failure doesn't print two long strings of binary data. The size
    // check above gives a first hint of where the trees part.
    EXPECT_TRUE(fast == slow) << "trees differ";
}

// The rows with false hold records that could change a chain after it is made. They prove that the
// reader recognizes such records and falls back to merging at the end.
INSTANTIATE_TEST_SUITE_P(Rows, FltMergeWhileReading,
                         ::testing::Values(MergeRow{"mix.flt", true}, MergeRow{"edge.flt", true},
                                           MergeRow{"chain.flt", true},
                                           MergeRow{"quad1.flt", true}, MergeRow{"ids.flt", true},
                                           MergeRow{"grass.flt", false},
                                           MergeRow{"instnc.flt", false}, MergeRow{"odd.flt", false},
                                           MergeRow{"open.flt", true}, MergeRow{"open2.flt", false}));

TEST_F(Flt, SwapsReverseBytes)
{
    EXPECT_EQ(fltSwap16(0x1234), 0x3412);
    EXPECT_EQ(fltSwap32(0x12345678u), 0x78563412u);
    // Swapping twice must give back the same value. The check on bits further down makes sure that
    // a swap happens at all, which a function that returned its argument would not show.
    EXPECT_EQ(fltSwapFloat(fltSwapFloat(1.5f)), 1.5f);
    EXPECT_EQ(fltSwapDouble(fltSwapDouble(-2.25)), -2.25);
    const float one = 1.0f;
    uint32_t bits;
    // 1.0f is 0x3F800000, so its reversed bytes are 0x0000803F. The bits are taken out with memcpy
    // because a cast would convert the number instead.
    const float swapped = fltSwapFloat(one);
    std::memcpy(&bits, &swapped, 4);
    EXPECT_EQ(bits, 0x0000803Fu);
    // The names must be in the set before the lookups. The lookups below cover both kinds of slash
    // and mixed case, and a texture that is no road.
    fltInitRoadTextureSet();
    EXPECT_TRUE(fltIsRoadTexture("terrain\\brdg\\pavedroad"));
    EXPECT_TRUE(fltIsRoadTexture("Terrain/To/UrbanRoad5"));
    EXPECT_FALSE(fltIsRoadTexture("terrain\\to\\grass"));
}

// ---------------------------------------------------------------- with textures (GL device)

// Materials and textures need the device's tables.
class FltDevice : public OglTest {
protected:
    void SetUp() override
    {
        // The device comes first because materials and textures are entered in its tables.
        // TearDown goes the other way, so the objects are gone before the device they use.
        OglTest::SetUp();
        ASSERT_TRUE(obmainInit());
        fsSetMode(0);
        fsSetLooseDataDir(FLT_FIXTURE_DIR);
    }
    void TearDown() override
    {
        fsSetLooseDataDir("");
        obmainKill();
        OglTest::TearDown();
    }
    // Like the loader in Flt, with the scale fixed at 1 and the mode at 0.
    OBJECT* load(const char* name, std::string* log = nullptr)
    {
        CaptureStderr();
        OBJECT* root = ldfltLoad(name, 1.0f, 0);
        const std::string text = GetCapturedStderr();
        if (log)
            *log = text;
        return root;
    }
};

TEST_F(FltDevice, MaterialAlphasAndMissingMaterials)
{
    std::string log;
    OBJECT* root = load("matalph.flt", &log);
    ASSERT_NE(root, nullptr) << log;
    std::vector<int> alphas;
    for (OBJECT* f : meshes(root))
        for (int t = 0; t < f->triangleCount; ++t)
            alphas.push_back(vertexOf(f, t, 0).colour[3]);
    std::sort(alphas.begin(), alphas.end());
    // std::unique removes equal neighbours, so the list has to be sorted first. What remains is
    // the set of alpha values in the model, whatever the number and order of its faces.
    alphas.erase(std::unique(alphas.begin(), alphas.end()), alphas.end());
    EXPECT_EQ(alphas, (std::vector<int>{127, 255}));
    // Index 5 is past the two materials read: no material, said once.
    EXPECT_NE(log.find("Face material index 5 has no material"), std::string::npos);
    bool named = false;
    // One matching face is enough. The name is tested for null first, since faces without a
    // material are expected in this file.
    for (OBJECT* f : meshes(root))
        named |= f->materialName && std::strcmp(f->materialName, "flt_matB") == 0 && f->materialIndex >= 0;
    EXPECT_TRUE(named);

    OBJECT* pal = load("matpal.flt");
    ASSERT_NE(pal, nullptr);
    EXPECT_STREQ(meshes(pal).at(0)->materialName, "flt_pal") << "cut at the asterisk";
    EXPECT_EQ(meshes(pal).at(0)->baseVertices[0].colour[3], 63);
}

TEST_F(FltDevice, SixtyFiveNamedMaterialsFail)
{
    std::string log;
    // The 65th name is one more than the reader accepts, and the failure must show as a null root
    // as well as a message.
    EXPECT_EQ(load("fail_matcount.flt", &log), nullptr);
    EXPECT_NE(log.find("Too many materials!"), std::string::npos);
}


TEST_F(FltDevice, PaletteTexturesAndTheirCompanions)
{
    OBJECT* root = ldfltLoad("texd.flt", 1, 0);
    ASSERT_NE(root, nullptr);
    OBJECT* f = meshes(root).at(0);
    ASSERT_GE(f->textureIndex, 0);
    EXPECT_STREQ(f->textureName, "flt_tex") << "folders and extension of the palette name dropped";
    EXPECT_TRUE(f->flags2 & OBJECT2_NORMALMAP);
    EXPECT_TRUE(f->flags3 & OBJECT3_SPECULARMAP);
    EXPECT_TRUE(f->flags2 & OBJECT2_BLENDED) << "four components with billboard 1";
    EXPECT_EQ(f->priority, 1);
    const OglTexture* t = oglGetTexture(f->textureIndex);
    ASSERT_NE(t, nullptr);
    // The palette's own use of the texture ends with the load. If the face didn't hold one too,
    // its index could point to a texture already released.
    EXPECT_GE(t->refCount, 1u) << "the face keeps a use of the texture after the palette is dropped";

    // Water is told apart from ordinary textured faces: it gets its own flag and must not be given
    // a normal map as well.
    OBJECT* water = meshes(ldfltLoad("water.flt", 1, 0)).at(0);
    EXPECT_TRUE(water->flags3 & OBJECT3_WATER);
    EXPECT_FALSE(water->flags2 & OBJECT2_NORMALMAP);
    // With a device present, a palette texture that can't be found fails the load. This differs
    // from a face with a missing material, which loads and is reported.
    EXPECT_EQ(ldfltLoad("notex.flt", 1, 0), nullptr);
    EXPECT_EQ(ldfltLoad("tex65.flt", 1, 0), nullptr);
}

TEST_F(FltDevice, TheSampleModelLoadsWithItsTexturesAndShadowNode)
{
    // Replaces the fixture directory that SetUp chose; TearDown clears it again in either case.
    fsSetLooseDataDir(VY7_SOURCE_DIR "/data/sample/world");
    OBJECT* root = ldfltLoad("terrain/bld/fltcrat.flt", 1, 1);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name, "fltcrat");
    OBJECT* shadow = findNode(root, "shadow");
    ASSERT_NE(shadow, nullptr);
    EXPECT_FALSE(meshes(shadow).empty());
    // Faces without a texture are passed over in the loop, so this flag keeps the test from
    // succeeding when no face has one.
    bool textured = false;
    for (OBJECT* f : meshes(root))
        if (f->textureIndex >= 0) {
            textured = true;
            EXPECT_STREQ(f->textureName, "fltcrate");
            EXPECT_TRUE(f->flags2 & OBJECT2_NORMALMAP);
            EXPECT_TRUE(f->flags3 & OBJECT3_SPECULARMAP);
        }
    EXPECT_TRUE(textured);
}

} // namespace
