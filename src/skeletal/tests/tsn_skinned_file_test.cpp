// Meshes of the independent test writer in every skinning layout, bound by name to two skeletons
// whose bones come in different orders: bones and boxes as written, binding matrices and skinned
// vertices against the writer's manifest and the double-precision skinning reference.
#include "skeletal/tsn.h"
#include "log_recorder.h"
#include "../../../tests/fakes/skinning_oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One mesh as the test writer recorded it. Entry k of boxes belongs to entry k of bones and holds
// the minimum corner in values 0 to 2 and the maximum in 3 to 5. Each vertex maps a layout token
// such as "P" or "W4" to its numbers.
struct ManifestMesh {
    std::vector<std::string> tokens;
    int vertexCount = 0;
    std::vector<std::string> bones;
    std::vector<std::vector<float>> boxes;
    std::vector<std::map<std::string, std::vector<double>>> vertices;
};

// The bones of a skeleton are a vector and not a map, because the position is the bone index and a
// name may occur twice.
struct Manifest {
    std::map<std::string, std::vector<std::pair<std::string, std::vector<float>>>> skeletons;  // name, inverse
    std::map<std::string, ManifestMesh> meshes;
};

std::vector<std::string> split(const std::string& text, char by)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, by);)
        out.push_back(part);
    return out;
}

// Tokens not named here end in their count, so "UV2" gives 2 and "W4" gives 4. "UV3" is listed
// with the three-component vectors. The manifest reader and the destination layouts both size
// their values by this, so a new token has to fit the scheme.
int valueCount(const std::string& token)
{
    if (token == "P" || token == "N" || token == "T" || token == "B" || token == "UV3")
        return 3;
    if (token == "I1")
        return 1;
    return token.back() - '0';
}

// Each line starts with its kind and the name of the skeleton or mesh it belongs to; other kinds
// are ignored. Meshes are created on first mention, so box and vertex lines may come before the
// mesh line, but their order among themselves matters because they are appended.
Manifest readManifest()
{
    Manifest m;
    std::ifstream in(std::string(TSL_FIXTURE_DIR) + "/skinned.manifest");
    EXPECT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind, name;
        s >> kind >> name;
        if (kind == "bone") {
            // The index is read to move past it and is not used: the order of the bone lines
            // decides the position. The same holds for the numbers in the box and vertex lines.
            int index;
            std::string bone;
            s >> index >> bone;
            std::vector<float> inverse(16);
            for (float& v : inverse)
                s >> v;
            m.skeletons[name].push_back({bone, inverse});
        } else if (kind == "mesh") {
            ManifestMesh& mesh = m.meshes[name];
            std::string layout;
            int bones;
            s >> layout >> mesh.vertexCount >> bones;
            mesh.tokens = split(layout, '-');
            mesh.bones.resize(size_t(bones));
            for (auto& b : mesh.bones)
                s >> b;
        } else if (kind == "box") {
            int k;
            s >> k;
            std::vector<float> box(6);
            for (float& v : box)
                s >> v;
            m.meshes[name].boxes.push_back(box);
        } else if (kind == "vertex") {
            int i;
            s >> i;
            std::map<std::string, std::vector<double>> values;
            // A token is followed by as many numbers as valueCount gives for it, so "W2 204 51"
            // stores two values under "W2" and the next word is a token again.
            for (std::string token; s >> token;) {
                std::vector<double> v(size_t(valueCount(token)));
                for (double& x : v)
                    s >> x;
                values[token] = v;
            }
            m.meshes[name].vertices.push_back(values);
        }
    }
    return m;
}

class TsnSkinnedFile : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body but still run TearDown, which is
    // why TearDown checks file_ for null.
    void SetUp() override
    {
        std::ifstream in(std::string(TSL_FIXTURE_DIR) + "/skinned.tsl", std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        file_ = tsnReadFileFromMemory(int32_t(bytes_.size()), bytes_.data());
        ASSERT_NE(file_, nullptr);
        root_ = tsnGetFileRoot(file_);
        ASSERT_NE(root_, nullptr);
        ASSERT_EQ(root_->SkeletonCount, 2);
        // Both skeleton pointers lead into file_ and are valid until TearDown frees it.
        rig_ = root_->Skeletons[0];
        other_ = root_->Skeletons[1];
        manifest_ = readManifest();
    }
    void TearDown() override
    {
        if (file_)
            tsnFreeFile(file_);
    }
    // An unknown name is recorded as a failure and gives null, so callers have to check before
    // using the mesh.
    const mesh* meshNamed(const std::string& name) const
    {
        for (int32_t i = 0; i < root_->MeshCount; ++i)
            if (name == root_->Meshes[i]->Name)
                return root_->Meshes[i];
        ADD_FAILURE() << name;
        return nullptr;
    }
    // First bone of that name in the manifest's skeleton.
    int32_t boneIndex(const std::string& skeletonName, const std::string& bone) const
    {
        const auto& bones = manifest_.skeletons.at(skeletonName);
        for (size_t i = 0; i < bones.size(); ++i)
            if (bones[i].first == bone)
                return int32_t(i);
        return -1;
    }

    // Kept as a member so that the buffer outlives file_, which TearDown frees before the members
    // are destroyed.
    std::vector<uint8_t> bytes_;
    tsnFile* file_ = nullptr;
    tsnFileRoot* root_ = nullptr;
    const skeleton* rig_ = nullptr;
    const skeleton* other_ = nullptr;
    Manifest manifest_;
};

TEST_F(TsnSkinnedFile, BindingsAndBoxesAsWritten)
{
    for (const auto& [name, expected] : manifest_.meshes) {
        SCOPED_TRACE(name);
        const mesh* m = meshNamed(name);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->BoneBindingCount, int32_t(expected.bones.size()));
        // A mesh bound to one bone, or to none, counts as rigid.
        EXPECT_EQ(tsnMeshIsRigid(m), expected.bones.size() < 2);
        for (size_t k = 0; k < expected.bones.size(); ++k) {
            EXPECT_STREQ(m->BoneBindings[k].BoneName, expected.bones[k].c_str());
            float box[6];
            std::memcpy(box, m->BoneBindings[k].OBBMin, 12);
            std::memcpy(box + 3, m->BoneBindings[k].OBBMax, 12);
            // The boxes are compared exactly, since they are stored values and no arithmetic has
            // touched them.
            for (int c = 0; c < 6; ++c)
                EXPECT_EQ(box[c], expected.boxes[k][size_t(c)]) << k << " " << c;
        }
        LogRecorder log;
        // The same skeleton serves as source and target here; the test across two skeletons
        // follows below.
        tsnMeshBinding* binding = NewMeshBinding(m, rig_, rig_);
        ASSERT_NE(binding, nullptr);
        const int32_t* to = tsnGetMeshBindingToBoneIndices(binding);
        size_t misses = 0;
        for (size_t k = 0; k < expected.bones.size(); ++k) {
            // A bone that the skeleton lacks is expected to be bound to index 0, and each such
            // miss has to log one message. The count and the Line check together rule out messages
            // from elsewhere.
            const int32_t want = boneIndex("Rig", expected.bones[k]);
            misses += want < 0;
            EXPECT_EQ(to[k], want < 0 ? 0 : want) << expected.bones[k];
        }
        EXPECT_EQ(log.Messages.size(), misses);
        for (const auto& message : log.Messages)
            EXPECT_EQ(message.Line, 137);
        tsnFreeMeshBinding(binding);
    }
    // The duplicated name resolves to its lower index; the case-differing name to bone 0.
    EXPECT_EQ(boneIndex("Rig", "twin"), 4);
}

// Output k of a binding whose bones come from Other's rest pose and follow Rig's world pose.
TEST_F(TsnSkinnedFile, EveryLayoutSkinnedAcrossSkeletons)
{
    // The fixed seed gives the same pose on every run, so a failure can be repeated.
    std::mt19937 random(48);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    tsnWorldPose* pose = tsnNewWorldPose(rig_->BoneCount);
    float* world = tsnGetWorldPoseMatrices(pose);
    // Elements 3, 7 and 11 of each matrix become 0 and element 15 becomes 1, which makes the
    // matrices affine with the translation in elements 12 to 14. The rest is random, so these are
    // not pure rotations.
    for (int32_t i = 0; i < 16 * rig_->BoneCount; ++i)
        world[i] = i % 4 == 3 ? (i % 16 == 15 ? 1.0f : 0.0f) : value(random);
    int skinned = 0;
    for (const auto& [name, expected] : manifest_.meshes) {
        // With a start position of 0, rfind only tests whether the name begins with "layout".
        if (name.rfind("layout", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        const mesh* m = meshNamed(name);
        ASSERT_NE(m, nullptr);
        tsnMeshBinding* binding = NewMeshBinding(m, other_, rig_);
        ASSERT_NE(binding, nullptr);
        const int32_t bones = tsnGetMeshBindingBoneCount(binding);
        std::vector<float> matrices(16 * size_t(bones));
        tsnBuildMeshBindingMatrices(binding, pose, 0, bones, matrices.data());
        for (int32_t k = 0; k < bones; ++k) {
            const std::string& bone = expected.bones[size_t(k)];
            // The inverse is looked up by the bone's index in Other and the world matrix by its
            // index in Rig. The two orders differ, so a mix-up of the indices shows. The bones of
            // these meshes must exist in both skeletons, because -1 would index outside the
            // arrays.
            const auto& inverse = manifest_.skeletons.at("Other")[size_t(boneIndex("Other", bone))].second;
            double want[16];
            oracle::affineProduct(inverse.data(), world + 16 * boneIndex("Rig", bone), want);
            // The tolerance grows with the value: for an expected 99 it is 1e-5 * 100, or 0.001,
            // and near zero it stays at 1e-5.
            for (int e = 0; e < 16; ++e)
                EXPECT_NEAR(matrices[size_t(16 * k + e)], want[e], 1e-5 * (1.0 + std::fabs(want[e]))) << bone << e;
        }

        // The destination: the source without bone members; tangent-last for exact four-member sources.
        std::string destinationText;
        // The kind is one for the position plus one for each of N, T and B, so a source with P, N
        // and T asks for kind 3. Weights and indices are skipped because the output has no bone
        // members.
        int32_t kind = 1;
        for (const std::string& t : expected.tokens) {
            if (t[0] == 'W' || t[0] == 'I')
                continue;
            kind += t == "N" || t == "T" || t == "B";
            destinationText += (destinationText.empty() ? "" : " ") + t;
        }
        // In this destination P starts at float 0, N at 3, UV2 at 6 and T at 8, which is where the
        // fixed place 8 below comes from.
        const bool tangentLast = expected.tokens.back() == "T";
        if (tangentLast)
            destinationText = "P N UV2 T";
        std::vector<tsnMemberDefinition> destination;
        std::istringstream members(destinationText);
        for (std::string t; members >> t;)
            destination.push_back({Real32Member, "d", nullptr, valueCount(t), {0, 0, 0}, 0});
        // The terminator is needed because a layout carries no length of its own.
        destination.push_back({EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0});
        const tsnMemberDefinition* source = tsnGetMeshVertexType(m);
        if (expected.tokens.back() == "UV3") {  // the game's layout: no kernel keeps a 12-byte tail against 8
            EXPECT_EQ(tsnNewMeshDeformer(source, tsnLayoutPosNormTanUV, kind, TSN_TAIL_EXACT), nullptr);
            EXPECT_EQ(tsnNewMeshDeformer(source, tsnLayoutPosNormUV, 2, TSN_TAIL_EXACT), nullptr);
        }
        tsnMeshDeformer* d = tsnNewMeshDeformer(source, destination.data(), kind, TSN_TAIL_EXACT);
        ASSERT_NE(d, nullptr) << destinationText;
        const int32_t stride = tsnLayoutSize(destination.data());
        std::vector<uint8_t> out(size_t(stride) * size_t(expected.vertexCount), 0);
        tsnDeformVertices(d, nullptr, matrices.data(), tsnGetMeshVertexCount(m), tsnGetMeshVertices(m), out.data());
        for (int v = 0; v < expected.vertexCount; ++v) {
            const auto& x = expected.vertices[size_t(v)];
            int32_t matrixOf[4] = {0, 0, 0, 0};
            // These defaults describe a vertex without weights: matrix 0 at full weight. An "I1"
            // token then replaces the matrix index and leaves the weight at 1.
            double weights[4] = {1, 0, 0, 0};
            int count = 1;
            for (const char* w : {"W2", "W4"})
                if (x.count(w)) {
                    count = int(x.at(w).size());
                    for (int j = 0; j < count; ++j) {
                        // The manifest holds weights as byte values, so 255 becomes 1.0 and 51
                        // becomes 0.2. The number of weights also selects the matching index
                        // token, I2 or I4.
                        weights[j] = x.at(w)[size_t(j)] / 255.0;
                        matrixOf[j] = int32_t(x.at(count == 2 ? "I2" : "I4")[size_t(j)]);
                    }
                }
            if (x.count("I1"))
                matrixOf[0] = int32_t(x.at("I1")[0]);
            const float* o = reinterpret_cast<const float*>(out.data() + size_t(stride) * size_t(v));
            double want[3], scale[3];
            oracle::skinVector(matrices.data(), matrixOf, weights, count, x.at("P").data(), true, want, scale);
            // The bound follows the scale that the reference returns for each component; the added
            // 1e-30 keeps it above zero when that scale is 0.
            for (int c = 0; c < 3; ++c)
                EXPECT_LE(std::fabs(o[c] - want[c]), 1e-5 * scale[c] + 1e-30) << "P " << v;
            // This is the float offset of the next vector in the output, starting behind the
            // position. For P, N, T, UV2 it puts N at 3, T at 6 and leaves 9 for the texture
            // coordinates.
            int at = 3;
            for (const char* vec : {"N", "T", "B"}) {
                if (!x.count(vec))
                    continue;
                const int place = tangentLast && std::string(vec) == "T" ? 8 : at;
                oracle::skinVector(matrices.data(), matrixOf, weights, count, x.at(vec).data(), false, want, scale);
                for (int c = 0; c < 3; ++c)
                    EXPECT_LE(std::fabs(o[place + c] - want[c]), 1e-5 * scale[c] + 1e-30) << vec << " " << v;
                at += 3;
            }
            // The kind 1 row leaves the destination's texture coordinates alone; others copy the tail.
            if (x.count("UV2") && !tangentLast && kind > 1) {
                // Copied coordinates go through no arithmetic, so they must match exactly.
                for (int c = 0; c < 2; ++c)
                    EXPECT_EQ(o[at + c], float(x.at("UV2")[size_t(c)])) << "UV " << v;
            }
        }
        ++skinned;
        tsnFreeMeshDeformer(d);
        tsnFreeMeshBinding(binding);
    }
    // The fixed count fails the test if a layout mesh is missing from the manifest or renamed,
    // which the loop would otherwise pass over silently.
    EXPECT_EQ(skinned, 16);
    tsnFreeWorldPose(pose);
}

} // namespace
