// MDL files against the independent writer (tools/mdl_writer.py), our own round trip, and the
// pool's choice between data file, cache file and rebuild.
#include "world/mdl.h"
#include "../../../tests/support/test_name.h"
#include "world/flt.h"
#include "world/ldflt.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "core/fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty vector rather than an error, which is why several
// tests assert that the bytes are not empty before they use them.
std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates the missing parent directories, so the pool tests can write nested model paths straight
// into a fresh data directory. An existing file is replaced as a whole.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> fixture(const std::string& name) { return readFile(std::string(MDL_FIXTURE_DIR) + "/" + name); }

// Output of the independent reader, lines sorted (node order in a file is free).
std::string pythonDump(const std::string& path)
{
    // Failures are returned as text instead of thrown, so they show up in the message of the
    // comparison that uses the dump.
    std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/mdl_writer.py dump " + path;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return "popen failed";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // pclose gives the exit status of the tool, so output that was printed before a failure is
    // marked and can't pass for a complete dump.
    if (pclose(p) != 0)
        return "reader failed: " + out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    std::string joined;
    for (auto& l : lines)
        joined += l + "\n";
    return joined;
}

// Returns the child at position i, counted from 0 along the sibling links, or null when the list
// is shorter. With i = 2 it takes two sibling steps. Tests also use the null to prove that a list
// ends where it should.
OBJECT* child(OBJECT* o, int i)
{
    OBJECT* c = o->child;
    while (c && i--)
        c = c->sibling;
    return c;
}

// Starts and stops the object manager around each test, so objects are created in a running world
// and a count of objects begins from a fresh start.
class Mdl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(obmainInit()); }
    void TearDown() override { obmainKill(); }
};

// The other tests take this tool as their reference, so its own check must pass for their results
// to mean anything. It needs no object world and therefore uses no fixture.
TEST(MdlWriterTool, PassesItsSelfTest)
{
    std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/mdl_writer.py selftest";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// The generator's sample: root (group) > body (+ chain skirt), turret (DOF) > gun, "lod place7",
// damage1, in another section order than ours.
TEST_F(Mdl, IndependentFileReadsNodeByNode)
{
    std::vector<uint8_t> bytes = fixture("sample.mdl");
    ASSERT_FALSE(bytes.empty());
    MdlModel m;
    // On success the caller owns both the tree in root and the dofParams array, and has to release
    // them separately, as the end of this test does.
    ASSERT_EQ(mdlRead(bytes.data(), bytes.size(), &m), MDL_OK);
    EXPECT_EQ(m.stamp.sourceSize, 1234u);
    EXPECT_EQ(m.stamp.sourceTime, 99u);
    ASSERT_EQ(m.dofCount, 1);
    EXPECT_EQ(m.dofParams[0].origin[1], 1.0f);
    EXPECT_EQ(m.dofParams[0].scaleIncrement[2], 44.0f);

    OBJECT* root = m.root;
    EXPECT_STREQ(root->name, "root");
    EXPECT_EQ(root->flags, OBJECT_GROUP);
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(root->sibling, nullptr);

    OBJECT* body = child(root, 0);
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(body->name, "body");
    EXPECT_STREQ(body->comment, "hitmap\r\nnofiltering");
    EXPECT_STREQ(body->materialName, "stone");
    EXPECT_STREQ(body->textureName, "wall.dds");
    EXPECT_EQ(body->textureIndex, 3);
    EXPECT_EQ(body->materialIndex, 2);
    EXPECT_EQ(body->surfaceCode, 7);
    EXPECT_EQ(body->alpha, 255);
    EXPECT_EQ(body->position[2], 3.0f);
    EXPECT_EQ(body->parent, root);
    // The counts are asserted rather than expected because the lines below index the vertex and
    // index arrays and would read out of bounds on a smaller mesh.
    ASSERT_EQ(body->vertexCount, 3);
    ASSERT_EQ(body->triangleCount, 1);
    EXPECT_EQ(body->indexCount, 3);
    EXPECT_EQ(body->baseVertices[1].pos[0], 10.0f);
    EXPECT_EQ(body->baseVertices[2].uv[0], 2.0f);
    EXPECT_EQ(body->baseVertices[0].colour[1], 128);
    EXPECT_EQ(body->boxMax[1], 10.0f);
    EXPECT_EQ(body->indices[2], 2);

    OBJECT* skirt = body->chain;
    ASSERT_NE(skirt, nullptr);
    EXPECT_STREQ(skirt->name, "skirt");
    EXPECT_EQ(skirt->parent, root); // chain members take their head's parent
    EXPECT_EQ(skirt->triangleCount, 2);
    // Two triangles make six indices, so this is the last one of the mesh.
    EXPECT_EQ(skirt->indices[5], 3);
    // A string that the file does not give reads back as a null pointer, not as an empty string.
    EXPECT_EQ(skirt->comment, nullptr);
    EXPECT_EQ(skirt->textureName, nullptr);

    OBJECT* turret = child(root, 1);
    ASSERT_NE(turret, nullptr);
    EXPECT_STREQ(turret->name, "turret");
    ASSERT_NE(turret->dof, nullptr);
    // The node points into the model's array instead of holding a copy, so dofParams has to
    // outlive any use of the node's parameters.
    EXPECT_EQ(turret->dof->params, &m.dofParams[0]);
    EXPECT_EQ(turret->poolNodeFlags, POOL_NODE_BRANCH);
    OBJECT* gun = turret->child;
    ASSERT_NE(gun, nullptr);
    EXPECT_STREQ(gun->name, "gun");
    EXPECT_EQ(gun->parent, turret);
    EXPECT_EQ(gun->indices[0], 2);

    EXPECT_STREQ(child(root, 2)->name, "lod place7");
    EXPECT_EQ(child(root, 2)->poolNodeFlags, POOL_NODE_LOD);
    EXPECT_STREQ(child(root, 3)->name, "damage1");
    // Null at position 4 proves that root has exactly four children.
    EXPECT_EQ(child(root, 4), nullptr);

    // The DOF nodes point into dofParams, so the tree goes first and the array after it.
    obDeleteTree(root);
    delete[] m.dofParams;
}

// Every corner of every face of the independent writer's lit box reads back with that face's outward
// normal (both windings of a face alike: either draws the outside); each side of the two-sided
// panel keeps the normal of its own winding.
TEST_F(Mdl, IndependentWritersFaceNormalsReadBackOutward)
{
    std::vector<uint8_t> bytes = fixture("lit_box.mdl");
    ASSERT_FALSE(bytes.empty());
    MdlModel m;
    ASSERT_EQ(mdlRead(bytes.data(), bytes.size(), &m), MDL_OK);
    // Reference point inside the box, used below to tell an outward normal from an inward one.
    const float centre[3] = {1.0f, 2.0f, 3.0f};
    // Node 0 is the box: 6 faces of 2 triangles, each in both windings, make 24. Node 1 is the
    // panel: 2 triangles for each of its two sides make 4.
    for (int node = 0; node < 2; ++node) {
        OBJECT* o = child(m.root, node);
        ASSERT_NE(o, nullptr);
        SCOPED_TRACE(o->name);
        EXPECT_EQ(o->flags & 0x6u, 0x6u);
        ObVertexFormat f;
        ASSERT_TRUE(obGetVertexFormat(o, &f));
        ASSERT_EQ(o->triangleCount, node == 0 ? 24 : 4);
        int up = 0, down = 0;
        for (int t = 0; t < o->triangleCount; ++t) {
            // Corner positions are found through the index list and the byte stride of the vertex
            // format, so the check does not depend on how the vertices are laid out.
            const float* p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = reinterpret_cast<const float*>(f.position.data + o->indices[3 * t + k] * f.position.stride);
            float u[3], v[3], n[3];
            for (int k = 0; k < 3; ++k) {
                u[k] = p[1][k] - p[0][k];
                v[k] = p[2][k] - p[0][k];
            }
            // The cross product of two edges is perpendicular to the triangle, and its sign
            // follows the winding: swapping two corners turns it round.
            n[0] = u[1] * v[2] - u[2] * v[1];
            n[1] = u[2] * v[0] - u[0] * v[2];
            n[2] = u[0] * v[1] - u[1] * v[0];
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // A triangle without area has no normal, and the division below would give NaN.
            ASSERT_GT(length, 0.0f);
            // Becomes the dot product of the unit normal with the line from the centre to the
            // middle of the triangle. A negative value means the normal points inward: a triangle
            // one unit below the centre with normal (0, 0, 1) gives -1 and is flipped to (0, 0,
            // -1).
            float off = 0;
            for (int k = 0; k < 3; ++k) {
                n[k] /= length;
                off += n[k] * ((p[0][k] + p[1][k] + p[2][k]) / 3 - centre[k]);
            }
            // The box's faces turn away from its centre; the panel's follow their winding.
            if (node == 0 && off < 0)
                for (float& c : n)
                    c = -c;
            // All three corners must carry the face normal, so a normal averaged with those of
            // neighbouring faces would fail here.
            for (int k = 0; k < 3; ++k) {
                const float* normal =
                    reinterpret_cast<const float*>(f.normal.data + o->indices[3 * t + k] * f.normal.stride);
                EXPECT_NEAR(normal[0], n[0], 1e-5f) << "triangle " << t;
                EXPECT_NEAR(normal[1], n[1], 1e-5f) << "triangle " << t;
                EXPECT_NEAR(normal[2], n[2], 1e-5f) << "triangle " << t;
            }
            (n[2] > 0 ? up : down)++;
        }
        // Two triangles must face up and two down. Without this count, four triangles of the same
        // winding would pass the normal check above.
        if (node == 1) {
            EXPECT_EQ(up, 2);
            EXPECT_EQ(down, 2);
        }
    }
    obDeleteTree(m.root);
    delete[] m.dofParams;
}

// The fixture goes through mdlRead and mdlWrite, and the tool then dumps both files. Text is
// compared instead of bytes because the two writers may order sections and nodes differently and
// still describe the same model.
TEST_F(Mdl, OurFileOfTheSampleDumpsLikeTheSampleInTheIndependentReader)
{
    std::vector<uint8_t> bytes = fixture("sample.mdl");
    MdlModel m;
    ASSERT_EQ(mdlRead(bytes.data(), bytes.size(), &m), MDL_OK);
    std::vector<uint8_t> ours;
    ASSERT_EQ(mdlWrite(m.root, m.stamp, ours), MDL_OK);
    std::string path = testing::TempDir() + "/ours_sample.mdl";
    writeFile(path, ours);
    std::string expected = pythonDump(std::string(MDL_FIXTURE_DIR) + "/sample.mdl");
    // Looks for one known line first, since two dumps that failed with the same text would
    // otherwise compare as equal.
    EXPECT_NE(expected.find("body|hitmap/nofiltering|stone|wall.dds"), std::string::npos) << expected;
    EXPECT_EQ(pythonDump(path), expected);
    obDeleteTree(m.root);
    delete[] m.dofParams;
}

// A tree made in code survives write and read field by field.
TEST_F(Mdl, RoundTripKeepsEveryStoredField)
{
    // The DOF node made below points here, and mdlWrite reads the parameters through that pointer,
    // so this object must still be alive when the tree is written.
    static DOF_PARAMS params{};
    params.rotMax[2] = 90.0f;
    OBJECT* root = obNewWorldObject();
    obSetName(root, "r");
    root->flags = OBJECT_GROUP;
    // Four vertices and two triangles, hence the six indices copied in below. Parent and child
    // links are set by hand, one for each direction.
    OBJECT* a = obCreateMeshObject("a", 4, 2);
    a->parent = root;
    root->child = a;
    a->flags = OBJECT_VISIBLE | OBJECT_INDEXED;
    a->flags2 = OBJECT2_BLENDED | OBJECT2_SHAREDVERTS | OBJECT2_POOL; // the last two are run-time only
    a->flags3 = OBJECT3_WATER;
    obSetComment(a, "visdamage=3");
    a->materialName = "m";
    a->textureName = "t.dds";
    // The values run from 0 to 7.5 in steps of 0.5. They all differ, so a transposed or shifted
    // matrix would be noticed, and floats hold them exactly, so the byte comparison below is
    // valid.
    for (int i = 0; i < 16; ++i)
        a->matrix[i] = float(i) * 0.5f;
    a->lodOutSq = 4.0f;
    a->lodInSq = 1.0f;
    a->distMaxSq = 9.0f;
    // Negative here and in component, so a field stored or widened without its sign would not
    // survive the round trip.
    a->priority = -3;
    a->featureId = 11;
    a->depthBias = 15;
    a->alphaRef = 128;
    a->drawSetting = 2;
    a->component = -1;
    a->alpha = 77;
    // Each vertex gets its own position, colour and texture coordinate, for example 3, 30 and 0.75
    // for the last, so vertices read back in the wrong order are caught.
    for (int i = 0; i < 4; ++i) {
        a->baseVertices[i].pos[0] = float(i);
        a->baseVertices[i].normal[2] = 1.0f;
        a->baseVertices[i].colour[3] = uint8_t(i * 10);
        a->baseVertices[i].uv[1] = float(i) * 0.25f;
    }
    const uint16_t idx[6] = {0, 1, 2, 2, 3, 0};
    std::memcpy(a->indices, idx, sizeof idx);
    OBJECT* b = obNewWorldObject();
    obSetName(b, "b");
    b->flags = OBJECT_DOF;
    b->dof = new DOF_NODE{};
    b->dof->params = &params;
    b->parent = root;
    // Makes b the second child of root; the reader has to keep this order, since the checks reach
    // b as the sibling of a.
    a->sibling = b;

    std::vector<uint8_t> bytes;
    ASSERT_EQ(mdlWrite(root, MdlStamp{5, 6}, bytes), MDL_OK);
    MdlModel m;
    ASSERT_EQ(mdlRead(bytes.data(), bytes.size(), &m), MDL_OK);
    OBJECT* ra = m.root->child;
    ASSERT_NE(ra, nullptr);
    EXPECT_STREQ(ra->name, "a");
    EXPECT_EQ(ra->flags, a->flags);
    // Compared with the one bit that is stored, not with a->flags2, because the two run-time bits
    // must be gone after reading.
    EXPECT_EQ(ra->flags2, OBJECT2_BLENDED);
    EXPECT_EQ(ra->flags3, a->flags3);
    EXPECT_STREQ(ra->comment, "visdamage=3");
    EXPECT_STREQ(ra->materialName, "m");
    EXPECT_STREQ(ra->textureName, "t.dds");
    EXPECT_EQ(0, std::memcmp(ra->matrix, a->matrix, sizeof a->matrix));
    EXPECT_EQ(ra->lodOutSq, 4.0f);
    EXPECT_EQ(ra->lodInSq, 1.0f);
    EXPECT_EQ(ra->distMaxSq, 9.0f);
    EXPECT_EQ(ra->priority, -3);
    EXPECT_EQ(ra->featureId, 11);
    EXPECT_EQ(ra->depthBias, 15);
    EXPECT_EQ(ra->alphaRef, 128);
    EXPECT_EQ(ra->drawSetting, 2);
    EXPECT_EQ(ra->component, -1);
    EXPECT_EQ(ra->alpha, 77);
    // Compares whole vertices byte by byte, so members that the test did not set have to come back
    // unchanged too.
    EXPECT_EQ(0, std::memcmp(ra->baseVertices, a->baseVertices, 4 * sizeof(OB_VERTEX)));
    EXPECT_EQ(0, std::memcmp(ra->indices, idx, sizeof idx));
    OBJECT* rb = ra->sibling;
    ASSERT_NE(rb, nullptr);
    ASSERT_NE(rb->dof, nullptr);
    ASSERT_EQ(m.dofCount, 1);
    // Read through the new node's own pointer, which shows that the parameters went through the
    // file and were linked to the node again.
    EXPECT_EQ(rb->dof->params->rotMax[2], 90.0f);
    EXPECT_EQ(m.stamp.sourceSize, 5u);
    EXPECT_EQ(m.stamp.sourceTime, 6u);
    obDeleteTree(m.root);
    delete[] m.dofParams;
    obDeleteTree(root);
}

TEST_F(Mdl, WriterRefusesCyclesAndIndicesPastTheVertices)
{
    std::vector<uint8_t> bytes;
    EXPECT_EQ(mdlWrite(nullptr, {}, bytes), MDL_ERR_EMPTY);
    OBJECT* root = obNewWorldObject();
    OBJECT* k = obNewWorldObject();
    root->child = k;
    // Closes the loop from root to k and back to root. A writer that followed links without
    // keeping track would not come to an end.
    k->child = root;
    EXPECT_EQ(mdlWrite(root, {}, bytes), MDL_ERR_LINK);
    // The loop is opened again so that the next refusal can come from the index alone.
    k->child = nullptr;
    OBJECT* mesh = obCreateMeshObject("m", 3, 1);
    k->child = mesh;
    // A mesh of 3 vertices allows the indices 0 to 2, so 3 is the first one out of range.
    mesh->indices[2] = 3;
    EXPECT_EQ(mdlWrite(root, {}, bytes), MDL_ERR_RANGE);
    // A refused tree leaves nothing in the output, so a caller can't take half a file for a whole
    // one.
    EXPECT_TRUE(bytes.empty());
    // The nodes are deleted one at a time, starting with the innermost.
    obDeleteObject(mesh);
    obDeleteObject(k);
    obDeleteObject(root);
}

// One index at its mesh's vertex count is refused wherever it sits among 201 (whole blocks of 64,
// their borders, the tail); one below the count is read.
TEST_F(Mdl, AnIndexAtTheVertexCountIsRefusedAnywhereInTheList)
{
    OBJECT* root = obNewWorldObject();
    root->flags = OBJECT_GROUP;
    // 67 triangles give 201 indices, which is three blocks of 64 and a tail of 9 at positions 192
    // to 200.
    OBJECT* mesh = obCreateMeshObject("m", 40, 67);
    for (int i = 0; i < 201; ++i)
        mesh->indices[i] = uint16_t(i % 40);
    mesh->parent = root;
    root->child = mesh;
    std::vector<uint8_t> good;
    ASSERT_EQ(mdlWrite(root, {}, good), MDL_OK);
    // The tree is no longer needed: each case below patches its own copy of the written bytes.
    obDeleteTree(root);
    MdlHeader h;
    std::memcpy(&h, good.data(), sizeof h);
    // The pairs 63 and 64, 127 and 128, 191 and 192 lie on either side of a block border; 0 and
    // 200 are the two ends of the list.
    for (int at : {0, 1, 63, 64, 100, 127, 128, 191, 192, 199, 200}) {
        // With 40 vertices, 40 is the smallest index to refuse, 0xFFFF the largest that 16 bits
        // can hold, and 39 the last one allowed.
        for (const auto& [value, result] : {std::pair{uint16_t(40), MDL_ERR_RANGE}, std::pair{uint16_t(0xFFFF), MDL_ERR_RANGE},
                                            std::pair{uint16_t(39), MDL_OK}}) {
            std::vector<uint8_t> bytes = good;
            // Indices take 2 bytes each and this mesh is the only one in the file, so position 64
            // lies 128 bytes after indexOffset.
            std::memcpy(bytes.data() + h.indexOffset + size_t(at) * 2, &value, 2);
            MdlModel m;
            EXPECT_EQ(mdlRead(bytes.data(), bytes.size(), &m), result) << at << " " << value;
            // The refused cases leave root null, so the tree is deleted only after a successful
            // read. delete[] accepts a null dofParams.
            if (m.root)
                obDeleteTree(m.root);
            delete[] m.dofParams;
        }
    }
}

// Damaged files from the generator: each refused with its reason, nothing left behind.
class MdlBad : public Mdl, public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(MdlBad, IsRefused)
{
    auto [name, error] = GetParam();
    std::vector<uint8_t> bytes = fixture(name);
    ASSERT_FALSE(bytes.empty()) << name;
    // Taken before the read, so the comparison at the end shows whether objects made before the
    // refusal were all released again.
    int before = obWorldCount();
    MdlModel m;
    EXPECT_EQ(mdlRead(bytes.data(), bytes.size(), &m), error) << name;
    // Both pointers must be null after a refusal, which means a caller has nothing to clean up.
    EXPECT_EQ(m.root, nullptr);
    EXPECT_EQ(m.dofParams, nullptr);
    EXPECT_EQ(obWorldCount(), before);
}

// The error code is part of the check. If a file has more than one defect, changing the order of
// the reader's checks can change the code it reports, and its row here with it.
INSTANTIATE_TEST_SUITE_P(
    Files, MdlBad,
    ::testing::Values(std::pair{"truncated.mdl", MDL_ERR_SHORT}, std::pair{"header_only.mdl", MDL_ERR_SHORT},
                      std::pair{"bad_magic.mdl", MDL_ERR_MAGIC}, std::pair{"version2.mdl", MDL_ERR_VERSION},
                      std::pair{"header_size.mdl", MDL_ERR_VERSION}, std::pair{"size_mismatch.mdl", MDL_ERR_SHORT},
                      std::pair{"node_offset_past_end.mdl", MDL_ERR_RANGE},
                      std::pair{"vertex_offset_in_header.mdl", MDL_ERR_RANGE},
                      std::pair{"index_count_past_end.mdl", MDL_ERR_RANGE},
                      std::pair{"node_count_huge.mdl", MDL_ERR_RANGE}, std::pair{"no_nodes.mdl", MDL_ERR_EMPTY},
                      std::pair{"string_past_block.mdl", MDL_ERR_RANGE},
                      std::pair{"string_unterminated.mdl", MDL_ERR_RANGE},
                      std::pair{"index_past_vertices.mdl", MDL_ERR_RANGE},
                      std::pair{"vertex_range_past.mdl", MDL_ERR_RANGE},
                      std::pair{"index_range_past.mdl", MDL_ERR_RANGE}, std::pair{"child_cycle.mdl", MDL_ERR_LINK},
                      std::pair{"shared_child.mdl", MDL_ERR_LINK}, std::pair{"root_sibling.mdl", MDL_ERR_LINK},
                      std::pair{"link_out_of_range.mdl", MDL_ERR_LINK},
                      std::pair{"unreachable_node.mdl", MDL_ERR_LINK},
                      std::pair{"dof_out_of_range.mdl", MDL_ERR_RANGE}, std::pair{"too_deep.mdl", MDL_ERR_LINK}),
    [](const auto& info) {
        // GoogleTest allows no dot in a parameter name, so the extension is cut off: too_deep.mdl
        // becomes too_deep.
        std::string n = info.param.first;
        n = n.substr(0, n.find('.'));
        return n;
    });

// Tries each length from 0 to one byte less than the whole file. Which error comes back is left
// open; what counts is that no cut is accepted and no object remains.
TEST_F(Mdl, EveryCutOfAGoodFileIsRefused)
{
    std::vector<uint8_t> bytes = fixture("sample.mdl");
    for (size_t n = 0; n < bytes.size(); ++n) {
        // Passing the full buffer with a smaller size would hide a read past the cut, because the
        // bytes there would still be valid memory.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n)); // exact-size buffer
        MdlModel m;
        ASSERT_NE(mdlRead(cut.data(), cut.size(), &m), MDL_OK) << n;
    }
    EXPECT_EQ(obWorldCount(), 0);
}

// ---------------------------------------------------------------- pool: data, cache, rebuild

int g_rebuilds;
// Tests change it between loads: the vertex count of a loaded model then tells whether it was read
// from an older file or rebuilt just now.
int g_readerSize; // vertices of the model the fake reader makes

// Takes the place of the FLT reader, so the source files need no valid content. The path picks the
// outcome: null for "broken", an exception for "throws", otherwise a group with one mesh.
// g_readerSize must be at least 3, because the triangle uses vertices 0 to 2.
OBJECT* fakeReader(const char* path, float scale, int mode)
{
    // These two checks run inside the pool's call and so pin down the scale and mode that the pool
    // passes for each rebuild.
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(mode, 1);
    ++g_rebuilds;
    if (std::strstr(path, "broken"))
        return nullptr;
    if (std::strstr(path, "throws"))
        throw FLTLoadFailure{"bad record", "opcode 99"};
    OBJECT* root = obNewWorldObject();
    obSetName(root, "fltroot");
    root->flags = OBJECT_GROUP;
    OBJECT* mesh = obCreateMeshObject("hull", g_readerSize, 1);
    mesh->flags = OBJECT_VISIBLE;
    for (int i = 0; i < g_readerSize; ++i)
        mesh->baseVertices[i].pos[0] = float(i);
    mesh->indices[0] = 0;
    mesh->indices[1] = 1;
    mesh->indices[2] = 2;
    mesh->parent = root;
    root->child = mesh;
    return root;
}

class MdlPool : public ::testing::Test {
protected:
    std::string data, cache;

    void SetUp() override
    {
        // Each test has its own directory, emptied first: a cache file left by an earlier run
        // would be read and the expected rebuild would not happen.
        std::string base = testing::TempDir() + "/mdlpool_" +
                           testFileNamePart();
        fs::remove_all(base);
        data = base + "/data";
        cache = base + "/cache";
        fs::create_directories(data);
        // The cache path is derived from this variable, so it has to be set before a test asks for
        // a model.
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        fsSetMode(0);
        fsSetLooseDataDir(data);
        fltSetReader(fakeReader);
        g_rebuilds = 0;
        g_readerSize = 3;
        ASSERT_TRUE(obmainInit());
    }
    void TearDown() override
    {
        // The object manager is stopped first, while the reader and the directories are still in
        // place; after that the global settings are put back for later tests.
        obmainKill();
        fltSetReader(nullptr);
        fsSetLooseDataDir("");
        unsetenv("XDG_CACHE_HOME");
    }
    // Writes a source file below the data directory. The length of the text matters, since a
    // change in size makes a cached model stale; the words themselves do not.
    void source(const char* rel, const std::string& text = "flt source")
    {
        writeFile(data + "/" + rel, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // Drops the models held in memory, so the next request has to go to disk again. Files,
    // g_rebuilds and g_readerSize stay as they are.
    void restart()
    {
        obmainKill();
        ASSERT_TRUE(obmainInit());
    }
    // Gives -1 when the model, its root or the first child is missing, which no real vertex count
    // can equal.
    int hullVertices(POOL_OBJECT* m) { return m && m->root && m->root->child ? m->root->child->vertexCount : -1; }
};

TEST_F(MdlPool, MissingModelIsRebuiltOnceThenReadFromTheCache)
{
    source("vehicles/ground/jeep.flt");
    // Backslashes here, a bare name and forward slashes with an extension further down must all
    // lead to the same model.
    POOL_OBJECT* m = obpoolGetModel("vehicles\\ground\\jeep");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(g_rebuilds, 1);
    EXPECT_EQ(m->modelClass, POOL_CLASS_VEHICLE);
    std::string cached = obpoolCachePath("vehicles\\ground\\jeep");
    EXPECT_EQ(cached, cache + "/MorvZoduve/mdl/vehicles/ground/jeep.mdl");
    EXPECT_TRUE(fs::exists(cached));
    EXPECT_FALSE(fs::exists(data + "/vehicles/ground/jeep.mdl")); // never beside the data
    EXPECT_EQ(obpoolGetModel("jeep"), m);                        // loaded once
    EXPECT_EQ(g_rebuilds, 1);

    restart();
    g_readerSize = 5; // a rebuild now would show
    m = obpoolGetModel("vehicles/ground/jeep.flt");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(g_rebuilds, 1);
    // Three vertices are those of the first rebuild; a second one would have made five.
    EXPECT_EQ(hullVertices(m), 3);
    EXPECT_STREQ(obpoolModelName(m), "jeep");
}

TEST_F(MdlPool, CorruptOrStaleCacheFilesAreRebuilt)
{
    source("terrain/bld/barn.flt");
    ASSERT_NE(obpoolGetModel("terrain/bld/barn"), nullptr);
    std::string cached = obpoolCachePath("terrain/bld/barn");
    std::vector<uint8_t> good = readFile(cached);

    // Damaged: a count that points past the file.
    std::vector<uint8_t> bad = good;
    bad[20] = 0xFF;
    bad[21] = 0xFF;
    writeFile(cached, bad);
    restart();
    g_readerSize = 4;
    POOL_OBJECT* m = obpoolGetModel("terrain/bld/barn");
    EXPECT_EQ(g_rebuilds, 2);
    EXPECT_EQ(hullVertices(m), 4);
    // The new mesh has four vertices instead of three and is otherwise the same, so the file grows
    // by exactly one OB_VERTEX.
    EXPECT_EQ(readFile(cached).size(), good.size() + sizeof(OB_VERTEX)); // rewritten

    // Stale: the source changed size.
    source("terrain/bld/barn.flt", "a longer flt source");
    // The source grew from 10 to 19 bytes and no longer matches the size stamped in the cache
    // file.
    restart();
    g_readerSize = 6;
    m = obpoolGetModel("terrain/bld/barn");
    EXPECT_EQ(g_rebuilds, 3);
    EXPECT_EQ(hullVertices(m), 6);

    // Another version: rebuilt as well.
    std::vector<uint8_t> other = readFile(cached);
    // The source has not changed since the last rebuild, so this byte alone must cause the next
    // one.
    other[4] = 2;
    writeFile(cached, other);
    restart();
    ASSERT_NE(obpoolGetModel("terrain/bld/barn"), nullptr);
    EXPECT_EQ(g_rebuilds, 4);
}

TEST_F(MdlPool, CurrentDataFileIsReadAndNeverRebuilt)
{
    // No source is placed next to this file, so the model can come from nowhere else.
    writeFile(data + "/terrain/cp/tower.mdl", fixture("nosource.mdl"));
    POOL_OBJECT* m = obpoolGetModel("terrain\\cp\\tower");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(g_rebuilds, 0);
    EXPECT_EQ(m->modelClass, POOL_CLASS_CP);
    EXPECT_EQ(m->placeMode, 7);                  // "lod place7"
    EXPECT_EQ(m->flags, uint32_t(POOL_DAMAGEABLE)); // "damage1"; has geometry
    EXPECT_STREQ(m->root->child->name, "body");
    ASSERT_EQ(m->dofCount, 1);
    EXPECT_EQ(m->root->child->sibling->dof->params, &m->dofParams[0]);
    // The node arrays are read in place from the file image the model keeps.
    ASSERT_NE(m->fileImage, nullptr);
    OBJECT* body = m->root->child;
    EXPECT_TRUE(body->flags2 & OBJECT2_SHAREDVERTS);
    EXPECT_GE(reinterpret_cast<uint8_t*>(body->baseVertices), static_cast<uint8_t*>(m->fileImage));
    EXPECT_EQ(body->baseVertices[1].pos[0], 10.0f);
    EXPECT_EQ(obAllocBaseVertices(body), body->baseVertices); // never replaced
    // Instances copy the DOF_NODE with its parameters and share the arrays.
    OBJECT* inst = obpoolGetInstance("tower");
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->child->sibling->dof->params, &m->dofParams[0]);
    EXPECT_EQ(inst->child->baseVertices, body->baseVertices);
    ObStrided w;
    // Asking for writable vertices gives the instance an array of its own with all 3 vertices, so
    // the 99 written below must not reach the model it was made from.
    ASSERT_EQ(obGetWritableVertices(inst->child, &w), 3); // a copy: the image is never written
    reinterpret_cast<OB_VERTEX*>(w.data)[0].pos[0] = 99.0f;
    EXPECT_EQ(body->baseVertices[0].pos[0], 0.0f);
}

TEST_F(MdlPool, DamagedDataFileWithSourceIsRebuiltIntoTheCache)
{
    writeFile(data + "/terrain/fac/depot.mdl", fixture("child_cycle.mdl"));
    source("terrain/fac/depot.flt");
    // The counter is compared with its value before the load, so the test does not depend on it
    // starting at zero.
    const int unreadable = obpoolUnreadableModels();
    POOL_OBJECT* m = obpoolGetModel("terrain/fac/depot");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(g_rebuilds, 1);
    EXPECT_EQ(obpoolUnreadableModels(), unreadable) << "rebuilt from its source: no failure";
    EXPECT_TRUE(fs::exists(obpoolCachePath("terrain/fac/depot")));
    EXPECT_EQ(readFile(data + "/terrain/fac/depot.mdl"), fixture("child_cycle.mdl")); // data untouched
}

TEST_F(MdlPool, DataFileOlderThanItsSourceIsRebuilt)
{
    writeFile(data + "/terrain/ag/field.mdl", fixture("nosource.mdl"));
    source("terrain/ag/field.flt");
    // The time is set back explicitly, because two files written one right after the other can end
    // up with the same timestamp.
    fs::last_write_time(data + "/terrain/ag/field.mdl", fs::last_write_time(data + "/terrain/ag/field.flt") - std::chrono::hours(1));
    POOL_OBJECT* m = obpoolGetModel("terrain/ag/field");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(g_rebuilds, 1);
    // The first child is called "body" in the fixture and "hull" in the fake reader's model, so
    // the name tells which one was used.
    EXPECT_STREQ(m->root->child->name, "hull");
}

TEST_F(MdlPool, NothingToReadGivesNullAndBadPathsAreRefused)
{
    const int unreadable = obpoolUnreadableModels();
    EXPECT_EQ(obpoolGetModel("terrain/bld/none"), nullptr);
    EXPECT_EQ(obpoolUnreadableModels(), unreadable) << "an absent model is not a damaged one";
    writeFile(data + "/terrain/bld/junk.mdl", fixture("truncated.mdl"));
    EXPECT_EQ(obpoolGetModel("terrain/bld/junk"), nullptr); // damaged and no source
    EXPECT_EQ(obpoolUnreadableModels(), unreadable + 1);
    // In order: a step to the parent, an absolute path, an empty part, a dot part, an empty path,
    // a trailing slash and a colon.
    for (const char* p : {"../escape", "/abs/model", "a//b", "a/./b", "", "x/", "c:model"})
        EXPECT_EQ(obpoolLoadModel(p), nullptr) << p;
    EXPECT_EQ(obpoolCachePath("../x"), "");
    EXPECT_EQ(g_rebuilds, 0);
    // Failed loads must not leave an entry in the model list.
    EXPECT_EQ(obpoolGetModelList().size(), 0u);
}

using MdlPoolDeath = MdlPool;

// EXPECT_DEATH runs the call in a child process and matches its error output against a regular
// expression, which is why the brackets in the second pattern are escaped. The test itself goes on
// afterwards, so both ways of failing, a null result and an exception, fit in one test.
TEST_F(MdlPoolDeath, UnreadableSourceEndsTheProgram)
{
    source("terrain/bld/broken.flt");
    EXPECT_DEATH(obpoolGetModel("terrain/bld/broken"), "MDL rebuild failed: terrain/bld/broken.flt");
    source("terrain/bld/throws.flt");
    EXPECT_DEATH(obpoolGetModel("terrain/bld/throws"), "Flt:terrain/bld/throws.flt\nError: bad record \\(opcode 99\\)");
}

} // namespace
