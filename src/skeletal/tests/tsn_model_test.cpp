// The game's order of calls on files of the independent test writer: vertices, indices, groups,
// textures, bones and level of detail, sections and file freed; checked against its manifest.
#include "skeletal/tsn.h"
#include "log_recorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace {

std::vector<uint8_t> fixture(const std::string& name)
{
    // Binary mode keeps the bytes as stored. A missing file fails the test but does not stop it
    // here; the caller then gets an empty vector.
    std::ifstream in(std::string(TSL_FIXTURE_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Manifest {
    // Keyed by mesh name; texture keys are file names without their extension. The tests look
    // entries up with at(), which throws on an unknown name.
    std::map<std::string, std::vector<uint32_t>> MeshIndices;
    std::map<std::string, std::string> TexturePixels;  // BGR8 hex of level 0
};

// Reads one entry per line, a kind and a name followed by its values, and ignores other kinds. A
// manifest that cannot be opened gives empty maps, which the caller's count check catches.
Manifest readManifest()
{
    Manifest m;
    std::ifstream in(std::string(TSL_FIXTURE_DIR) + "/model.manifest");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind, name;
        s >> kind >> name;
        if (kind == "mesh") {
            int vertices, count;
            // The vertex count is read only to step over it; the second number says how many
            // indices follow.
            s >> vertices >> count;
            std::vector<uint32_t> v(static_cast<size_t>(count));
            for (auto& x : v)
                s >> x;
            m.MeshIndices[name] = v;
        } else if (kind == "texture") {
            int w, h;
            s >> w >> h >> m.TexturePixels[name];
        }
    }
    return m;
}

// Writes the high half of each byte first, in lower case: 0x5A becomes "5a". The manifest is
// compared as text, so its digits must have the same form.
std::string hex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The writer's vertex i: position (i, i + 0.5, -i), normal (0, 0, 1), tangent (1, 0, 0),
// texture coordinates (i / 4, 1 - i / 4).
void expectVertex(const float* v, int i, bool withTangent, const char* mesh, bool packedNormal)
{
    SCOPED_TRACE(std::string(mesh) + " vertex " + std::to_string(i));
    EXPECT_FLOAT_EQ(v[0], float(i));
    EXPECT_FLOAT_EQ(v[1], i + 0.5f);
    EXPECT_FLOAT_EQ(v[2], -float(i));
    // A packed normal does not give back an exact 0 for x and y but this small value. The 1e-7
    // tolerance is tight enough to tell the two apart.
    const float nxy = packedNormal ? -0.000977516f : 0.0f;
    EXPECT_NEAR(v[3], nxy, 1e-7);
    EXPECT_NEAR(v[4], nxy, 1e-7);
    EXPECT_FLOAT_EQ(v[5], 1.0f);
    // Texture coordinates follow position and normal at float 6, or at float 9 when three tangent
    // floats come between.
    int uv = 6;
    if (withTangent) {
        // Only "body" has tangents in the file; for the other meshes the copy must fill in zeros.
        bool fileHasTangent = std::string(mesh) == "body";
        EXPECT_FLOAT_EQ(v[6], fileHasTangent ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(v[7], 0.0f);
        EXPECT_FLOAT_EQ(v[8], 0.0f);
        uv = 9;
    }
    EXPECT_FLOAT_EQ(v[uv], i * 0.25f);
    EXPECT_FLOAT_EQ(v[uv + 1], 1.0f - i * 0.25f);
}

// The parameter is a fixture file name, so every listed file must pass the same checks against the
// one manifest.
class TsnModelGame : public ::testing::TestWithParam<const char*> {};

TEST_P(TsnModelGame, LoadsInTheGamesOrder)
{
    LogRecorder log;
    const Manifest manifest = readManifest();
    ASSERT_EQ(manifest.MeshIndices.size(), 3u);
    std::vector<uint8_t> bytes = fixture(GetParam());
    tsnFile* file = tsnReadFileFromMemory(int32_t(bytes.size()), bytes.data());
    ASSERT_NE(file, nullptr);
    // The size stays the same, so the buffer is not reallocated: anything still read from the
    // image would come out as 0xCD bytes and fail the checks below.
    bytes.assign(bytes.size(), 0xCD);  // the image may go once read
    tsnFileRoot* root = tsnGetFileRoot(file);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->ModelCount, 1);
    model* m = root->Models[0];
    skeleton* s = m->Skeleton;
    ASSERT_NE(s, nullptr);

    int32_t index = -1;
    EXPECT_TRUE(tsnFindBoneByName(s, "Bip01 Head", &index));
    EXPECT_EQ(index, 1);
    // A miss still overwrites index, here with 2, so only the return value tells whether the bone
    // was found.
    EXPECT_FALSE(tsnFindBoneByName(s, "bip01 head", &index));
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(tsnFindBoneByNameNoCase(s, "bip01 head", &index));
    EXPECT_EQ(index, 1);
    // Bone errors 2.5 and 0.5: an allowed error of 1 cuts at 0.8.
    EXPECT_EQ(tsnGetBoneCountForLOD(s, 1.0f), 1);
    // With no error allowed the bone with error 0.5 is kept too, which gives 2 instead of 1.
    EXPECT_EQ(tsnGetBoneCountForLOD(s, 0.0f), 2);

    ASSERT_EQ(m->MeshBindingCount, 2);
    mesh* bound = m->MeshBindings[0].Mesh;
    mesh* listed = root->Meshes[0];
    EXPECT_EQ(bound, listed);  // one record reached two ways
    ASSERT_EQ(root->MeshCount, 3);
    for (int32_t k = 0; k < root->MeshCount; ++k) {
        const mesh* me = root->Meshes[k];
        const std::string name = me->Name;
        const int32_t n = tsnGetMeshVertexCount(me);
        ASSERT_EQ(n, 3) << name;
        ASSERT_NE(tsnGetMeshVertexType(me), nullptr);
        // A vertex takes 3 + 3 + 3 + 2 = 11 floats with a tangent and 3 + 3 + 2 = 8 without. The
        // -1 fill exposes tangents and texture coordinates that the copy leaves unwritten.
        std::vector<float> full(size_t(n) * 11, -1.0f), plain(size_t(n) * 8, -1.0f);
        tsnCopyMeshVertices(me, tsnLayoutPosNormTanUV, full.data());
        tsnCopyMeshVertices(me, tsnLayoutPosNormUV, plain.data());
        for (int i = 0; i < n; ++i) {
            expectVertex(&full[size_t(i) * 11], i, true, name.c_str(), name == "helmet");
            expectVertex(&plain[size_t(i) * 8], i, false, name.c_str(), name == "helmet");
        }
        const std::vector<uint32_t>& want = manifest.MeshIndices.at(name);
        ASSERT_EQ(tsnGetMeshIndexCount(me), int32_t(want.size()));
        std::vector<uint16_t> indices(want.size());
        // The 2 asks for 2-byte indices to match the uint16_t buffer. The manifest's 32-bit values
        // are narrowed for the comparison, which loses nothing with three vertices.
        tsnCopyMeshIndices(me, 2, indices.data());
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(indices[i], uint16_t(want[i])) << name << " index " << i;
        ASSERT_EQ(tsnGetMeshTriangleGroupCount(me), 2);
        const tri_material_group* groups = tsnGetMeshTriangleGroups(me);
        EXPECT_EQ(groups[1].MaterialIndex, 1);
        EXPECT_EQ(groups[1].TriFirst, 1);
        // Group 1 starts at triangle 1, and the two counts together must cover all triangles,
        // three indices each.
        EXPECT_EQ(groups[0].TriCount + groups[1].TriCount, int32_t(want.size() / 3));
        EXPECT_EQ(tsnMeshIsRigid(me), me->BoneBindingCount < 2) << name;
    }

    ASSERT_EQ(root->TextureCount, int32_t(manifest.TexturePixels.size()));
    for (int32_t k = 0; k < root->TextureCount; ++k) {
        const texture* t = root->Textures[k];
        std::string name = t->FromFileName;
        // Cuts at the first dot to get the manifest's key; a name without a dot stays whole.
        name = name.substr(0, name.find('.'));
        // Three bytes per pixel and a row stride of 3 * Width leave no gaps between rows, so the
        // buffer compares directly with the manifest's hex string.
        std::vector<uint8_t> pixels(size_t(3 * t->Width * t->Height), 0x55);
        EXPECT_TRUE(tsnCopyTextureImage(t, 0, 0, &tsnPixelBGR8, t->Width, t->Height, 3 * t->Width, pixels.data()))
            << name;
        EXPECT_EQ(hex(pixels), manifest.TexturePixels.at(name)) << name;
    }

    // The sections go only after the last read of vertices, indices and pixels, and tsnFreeFile
    // must then cope with them being gone already.
    tsnFreeFileSection(file, 6);
    tsnFreeFileSection(file, 5);
    tsnFreeFile(file);
    // (The writer's animation curves are odd on purpose and draw curve warnings; nothing here errs.)
    for (const auto& message : log.Messages)
        EXPECT_LT(message.Type, int32_t(tsnLogMessageType::Error)) << message.Text;
}

INSTANTIATE_TEST_SUITE_P(Files, TsnModelGame,
                         ::testing::Values("model.tsl", "model_be.tsl", "ptr32.tsl", "ptr32_be.tsl", "old_magic.tsl"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // Test names may hold only letters, digits and underscores, so
                             // "model_be.tsl" is cut to "model_be".
                             return name.substr(0, name.find('.'));
                         });

TEST(TsnEntries, SmallHelpers)
{
    // 250 matrices of 16 four-byte floats take 250 * 64 = 16000 bytes. In the next check half of
    // pi / 2 is pi / 4, whose tangent is 1.
    EXPECT_EQ(tsnMatrixBufferSize(250), 16000);
    EXPECT_FLOAT_EQ(tsnHalfAngleTangentScale(1.0f, 2, 3.14159265f / 2.0f, 1.0f), 1.0f);
}

TEST(TsnEntries, InstancePosesAndBindingsOnAWriterFile)
{
    std::vector<uint8_t> bytes = fixture("model.tsl");
    tsnFile* file = tsnReadFileFromMemory(int32_t(bytes.size()), bytes.data());
    ASSERT_NE(file, nullptr);
    tsnFileRoot* root = tsnGetFileRoot(file);
    ASSERT_NE(root, nullptr);
    // Room for 250 bones is more than the skeleton needs; sampling and the world pose build use
    // only the first BoneCount. Sampling must come first, because the build reads the local pose.
    tsnLocalPose* local = tsnNewLocalPose(250);
    tsnModelInstance* instance = tsnInstantiateModel(root->Models[0]);
    ASSERT_NE(instance, nullptr);
    skeleton* s = tsnGetInstanceSkeleton(instance);
    tsnWorldPose* world = tsnNewWorldPose(s->BoneCount);
    tsnSampleModelAnimations(instance, 0, s->BoneCount, local);
    tsnBuildWorldPose(s, 0, s->BoneCount, local, nullptr, world);
    // The root bone sits at (0, 0, 1); the head adds nothing; inverse rest matrices undo that.
    const float* head = tsnGetWorldPoseBoneMatrix(world, 1);
    ASSERT_NE(head, nullptr);
    // Element 14 is the z translation, which the head takes over from the root.
    EXPECT_FLOAT_EQ(head[14], 1.0f);
    const float* composite = tsnGetWorldPoseCompositeMatrix(world, 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(composite[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    tsnMeshBinding* binding = tsnNewMeshBinding(root->Meshes[1], s, s);
    ASSERT_NE(binding, nullptr);
    ASSERT_EQ(tsnGetMeshBindingBoneCount(binding), 2);
    EXPECT_EQ(tsnGetMeshBindingToBoneIndices(binding)[1], 1);
    float matrices[32];
    tsnBuildMeshBindingMatrices(binding, world, 0, 2, matrices);
    // Element 14 of the second matrix: the world z of 1 is undone by the inverse rest matrix,
    // leaving 0.
    EXPECT_FLOAT_EQ(matrices[16 + 14], 0.0f);
    tsnFreeMeshBinding(binding);
    tsnFreeWorldPose(world);
    tsnFreeModelInstance(instance);
    tsnFreeLocalPose(local);
    // The skeleton and meshes belong to the file, so it is freed after the objects made from them.
    tsnFreeFile(file);
}

} // namespace
