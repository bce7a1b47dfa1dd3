// Model loading, the file cache, mesh binding, textures, pools and the runtime callbacks.
#include "char_fixture.h"

#include "app/pi.h"
#include "character/tsl_local.h"
#include "character/tsl_pool.h"

#include <atomic>
#include <filesystem>

#ifdef __SANITIZE_ADDRESS__
// The address sanitizer's allocation hooks (its interface header is not installed with GCC).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
#endif

using namespace chartest;

namespace {

namespace sfs = std::filesystem;

// Yields "" for a null model or one without a source, so the string comparison prints a readable
// mismatch instead of following a null pointer.
const char* modelName(const tslModel* m) { return m && m->source ? m->source->Name : ""; }

// An index of -1 means the suffix decides. Any other index overrides it, so "multi@2" with index 1
// gives m1. The number after '@' may have a blank and a sign ("@ +1" is 1), text that is no number
// counts as 0, and a negative one also ends at model 0. A number past the last model is refused
// rather than clamped.
TEST_F(CharTest, PathSuffixChoosesTheModelUnlessAnIndexIsGiven)
{
    // The bones column is not compared in the rows that expect no model: the loop moves on before
    // that check.
    struct Row {
        const char* path;
        int index;
        const char* model;  // null: none returned
        uint32_t bones;
    } rows[] = {
        {"multi@2", -1, "m2", 4}, {"multi@2", 1, "m1", 3}, {"multi@ +1", -1, "m1", 3}, {"multi@x", -1, "m0", 2},
        {"multi", -1, "m0", 2},   {"multi@-4", -1, "m0", 2}, {"multi@7", -1, nullptr, 4}, {"multi", 3, nullptr, 4},
    };
    for (const Row& r : rows) {
        uint32_t bones = 0;
        LogCapture log;
        tslModel* m = tslLoadModel(r.path, nullptr, &bones, 1, r.index, 1);
        // Copied out before any check, so that one snapshot serves both the search and the failure
        // message.
        std::string text = log.text();
        if (!r.model) {
            EXPECT_EQ(m, nullptr) << r.path;
            EXPECT_NE(text.find("doesn't contain a model at index"), std::string::npos) << text;
            // There is no model here, so neither the bone checks nor the release apply.
            continue;
        }
        ASSERT_NE(m, nullptr) << r.path;
        EXPECT_STREQ(modelName(m), r.model) << r.path << " " << r.index;
        EXPECT_EQ(bones, r.bones) << r.path;
        EXPECT_EQ(tslGetModelBoneCount(m), r.bones);
        EXPECT_EQ(tslGetModelBoneCount(nullptr), 0u);
        tslReleaseModel(m);
    }
}

TEST_F(CharTest, ModelKeepsItsOwnCopyOfThePath)
{
    // A writable buffer, because the point is to overwrite it after the load and see the model's
    // name unaffected.
    char path[32] = "soldier";
    tslModel* m = load(path);
    ASSERT_NE(m, nullptr);
    strcpy(path, "changed");
    EXPECT_STREQ(tslGetModelName(m), "soldier");
    EXPECT_EQ(m->visible, 1);
    tslReleaseModel(m);
}

// The size of the binding table is the measure: it grows when a mesh is bound to a skeleton for
// the first time and must stay put when the same file is loaded again.
TEST_F(CharTest, SecondLoadOfAFileBindsNothingAndSharesTheRecords)
{
    tsnFile* file = nullptr;
    tslModel* a = load("soldier");
    ASSERT_NE(a, nullptr);
    // Taken after the first load, so the later comparisons see only what the second load and the
    // weapon add.
    size_t bound = tslGetState().bindings.size();
    EXPECT_EQ(bound, 3u);  // body, helmet, bad against the soldier's skeleton
    EXPECT_NE(tslLoadFile("soldier", &file), nullptr);
    EXPECT_EQ(file, nullptr) << "a cache hit leaves the out file alone";
    tslModel* b = load("soldier");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(tslGetState().bindings.size(), bound);
    ASSERT_EQ(a->meshes.size(), 3u);
    ASSERT_EQ(b->meshes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Two layers per mesh: each model owns its mesh instance, such as the visible flag, while
        // the bound record behind it is common to both models. A change made through the shared
        // record therefore shows on every model of the file.
        EXPECT_NE(a->meshes[i], b->meshes[i]);
        EXPECT_EQ(a->meshes[i]->shared, b->meshes[i]->shared);
        EXPECT_TRUE(a->meshes[i]->visible);
    }
    EXPECT_NE(a->instance, b->instance);
    // instantiate 0: no model, the file stays cached and bound.
    EXPECT_EQ(tslLoadModel("weapon", nullptr, nullptr, 0, -1, 1), nullptr);
    // The weapon's single mesh adds one binding, 3 + 1 = 4, although the call returned no model.
    // This is how a file can be prepared ahead of use.
    EXPECT_EQ(tslGetState().bindings.size(), bound + 1);
    tslReleaseModel(a);
    tslReleaseModel(b);
}

// A mesh record belongs to a pair of mesh and skeleton, not to the mesh alone. The same kit mesh
// therefore has one record for its own skeleton and another once it is loaded with the soldier as
// parent.
TEST_F(CharTest, ParentBoundMeshesFollowTheParentSkeleton)
{
    tslModel* soldier = load("soldier");
    // Loaded without a parent first, so the file is already cached with only its own binding when
    // the soldier's version is asked for.
    tslModel* own = load("kit");
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->meshes.size(), 1u);
    tslSharedMesh* ownRecord = own->meshes[0]->shared;
    ASSERT_NE(ownRecord, nullptr);
    EXPECT_FALSE(own->hasSkeletonParent);
    // The file was read without a parent: the pair (vest, soldier skeleton) is bound on the miss.
    tslModel* worn = load("kit", soldier);
    ASSERT_NE(worn, nullptr);
    EXPECT_TRUE(worn->hasSkeletonParent);
    EXPECT_EQ(tslGetSkeletonOwner(worn), soldier);
    ASSERT_NE(worn->meshes[0]->shared, nullptr);
    EXPECT_NE(worn->meshes[0]->shared, ownRecord);
    EXPECT_TRUE(worn->meshes[0]->visible);
    // The runtime mesh is taken from the other record on purpose: both records describe the same
    // file mesh, and only the skeleton half of the key differs.
    EXPECT_EQ(worn->meshes[0]->shared, tslFindMeshBinding(static_cast<const mesh*>(ownRecord->runtime), soldier->skeleton));
    // The borrower goes first, while the soldier whose skeleton it uses is still there.
    tslReleaseModel(worn);
    tslReleaseModel(own);
    tslReleaseModel(soldier);
}

// The cache remembers failures as well as files. The steps depend on their order: fail once with
// the file absent, then put the file in place, then ask again under the same name and under
// another spelling.
TEST_F(CharTest, FailedPathIsCachedAndNeverReadAgain)
{
    // The process id keeps parallel test runs out of each other's directory, and the removal
    // clears what an earlier run with the same id may have left.
    sfs::path dir = sfs::temp_directory_path() / ("tslload" + std::to_string(getpid()));
    sfs::remove_all(dir);
    sfs::create_directories(dir / "tslData");
    fsSetLooseDataDir(dir.string());
    {
        LogCapture log;
        EXPECT_EQ(tslLoadFile("soldier", nullptr), nullptr);
        EXPECT_NE(log.text().find("getFileInfo:  Failed to size file tslData\\soldier.tsl (probably file not found)!"),
                  std::string::npos);
    }
    // From here on the file exists on disk, so a null result for "soldier" can only come from the
    // remembered failure.
    sfs::copy_file(sfs::path(CHAR_FIXTURE_DIR) / "tslData" / "soldier.tsl", dir / "tslData" / "soldier.tsl");
    {
        LogCapture log;
        EXPECT_EQ(tslLoadFile("soldier", nullptr), nullptr) << "the failure is cached";
        EXPECT_EQ(log.text().find("getFileInfo"), std::string::npos) << "nothing read or logged again";
    }
    tsnFile* file = nullptr;
    // The cache key is case sensitive, so "SOLDIER" does not meet the failure stored for
    // "soldier", yet the read still finds soldier.tsl.
    EXPECT_NE(tslLoadFile("SOLDIER", &file), nullptr) << "another key, another read";
    EXPECT_NE(file, nullptr);
    {
        LogCapture log;
        // Compared as a difference, since tests that ran earlier in the process may already have
        // raised the counter.
        const int failed = tslFailedModelLoads();
        EXPECT_EQ(load("soldier"), nullptr) << "an unreadable model is given up, the program goes on";
        EXPECT_NE(log.text().find("tslLoadModel: failed to load model soldier"), std::string::npos) << log.text();
        EXPECT_EQ(tslFailedModelLoads(), failed + 1);
    }
    // The loader is pointed back at the fixtures before the temporary directory disappears.
    fsSetLooseDataDir(CHAR_FIXTURE_DIR);
    sfs::remove_all(dir);
}

// The refusal covers a leading "..", a path that goes down one level and up two, a leading slash
// of either kind, and a drive prefix. A plain subdirectory with a backslash must still load, which
// the last line checks.
TEST_F(CharTest, PathsClimbingOutOrAbsoluteAreRefused)
{
    for (const char* path : {"../soldier", "anim\\..\\..\\x", "/etc/passwd", "\\soldier", "c:soldier"}) {
        LogCapture log;
        EXPECT_EQ(getFileInfo(path, 0, nullptr, 0), nullptr) << path;
        EXPECT_NE(log.text().find("getFileInfo: refused path"), std::string::npos) << path;
    }
    EXPECT_NE(getFileInfo("anim\\walk", 0, nullptr, 1), nullptr);
}

// The last argument asks for quiet, but it only silences a missing file. A path that is too long
// and a file that cannot be parsed are logged either way, because those point to bad data rather
// than an optional file.
TEST_F(CharTest, FileReadsQuietLongAndBroken)
{
    {
        LogCapture log;
        EXPECT_EQ(getFileInfo("nowhere", 0, nullptr, 1), nullptr);
        EXPECT_EQ(log.text().find("getFileInfo"), std::string::npos) << "quiet: a missing file logs nothing";
    }
    // "tslData\" + name + ".tsl" holds 254 characters at most: 242 of name fit, 243 are refused.
    const std::string fits(242, 'a'), over(243, 'a');
    {
        LogCapture log;
        EXPECT_EQ(getFileInfo(fits.c_str(), 0, nullptr, 0), nullptr);
        EXPECT_NE(log.text().find("Failed to size file tslData\\" + fits + ".tsl"), std::string::npos);
    }
    {
        LogCapture log;
        EXPECT_EQ(getFileInfo((over + "\\x").c_str(), 0, nullptr, 1), nullptr);
        EXPECT_NE(log.text().find("getFileInfo:  Path too long"), std::string::npos) << "even when quiet";
    }
    sfs::path dir = sfs::temp_directory_path() / ("tslbroken" + std::to_string(getpid()));
    sfs::create_directories(dir / "tslData");
    // The file exists and can be read, so this reaches the parsing step and not the missing-file
    // branch above.
    std::ofstream(dir / "tslData" / "junk.tsl", std::ios::binary) << "not a model file at all";
    fsSetLooseDataDir(dir.string());
    {
        LogCapture log;
        EXPECT_EQ(getFileInfo("junk", 0, nullptr, 1), nullptr);
        EXPECT_NE(log.text().find("getFileInfo:  Failed to get model data out of tslData\\junk.tsl!"),
                  std::string::npos) << "logged even when quiet";
    }
    fsSetLooseDataDir(CHAR_FIXTURE_DIR);
    sfs::remove_all(dir);
}

// A 16-bit index reaches 0 to 65535, which addresses 65536 vertices. The mesh here has 65537, one
// too many, so it is loaded but kept hidden while the rest of the model draws.
TEST_F(CharTest, AMeshBeyondSixteenBitIndicesIsNotDrawn)
{
    LogCapture log;
    tslModel* m = load("huge");
    ASSERT_NE(m, nullptr);
    EXPECT_NE(log.text().find("mesh \"huge\" has 65537 vertices, more than 65536; it won't be drawn"),
              std::string::npos);
    ASSERT_EQ(m->meshes.size(), 2u);
    EXPECT_FALSE(m->meshes[0]->visible);
    tslSetMeshVisible(m, "huge", 1);  // asked for, it still draws nothing
    tslUpdateModel(m, 1, 0);
    // Empties the recorded draw calls, so the count below belongs to this one render.
    draws().clear();
    EXPECT_EQ(tslRenderModel(m, 1), 1);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].mesh, 1) << "only the small mesh";
    tslReleaseModel(m);
}

TEST_F(CharTest, ModelsLoadFromAnArchive)
{
    // A negative result means the archive could not be opened; nothing after this would make sense
    // then, hence the assert.
    ASSERT_GE(fsArchiveInit(CHAR_FIXTURE_ARCHIVE), 0);
    fsSetMode(1);
    fsSetLooseDataDir("");
    uint32_t bones = 0;
    tslModel* m = tslLoadModel("multi@1", nullptr, &bones, 1, -1, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(bones, 3u);
    tslModel* s = load("soldier");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->meshes.size(), 3u);
    tslReleaseModel(m);
    tslReleaseModel(s);
    // Leaves archive mode before the archive is closed, so no later read is directed at it.
    fsSetMode(0);
    LogCapture log;
    fsArchiveShutdown();
}

// The limit is inclusive: 250 bones load and 251 end the program. The death check runs its
// statement in a child process, so the fatal load does not disturb this one.
TEST_F(CharTest, BoneCountLimit)
{
    uint32_t bones = 0;
    tslModel* m = tslLoadModel("big250", nullptr, &bones, 1, -1, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(bones, 250u);
    tslReleaseModel(m);
    EXPECT_DEATH(load("big251"), "tslLoadModel: Bone count too high \\(251 > 250\\)");
}

// A readable file with a model count of 0 is an ordinary failure: a log line and a null result,
// unlike the fatal bone limit.
TEST_F(CharTest, FileWithoutModelsGivesNone)
{
    LogCapture log;
    EXPECT_EQ(load("empty"), nullptr);
    EXPECT_NE(log.text().find("tslLoadModel: Model file empty doesn't contain any models .. it has 0"),
              std::string::npos);
}

// The maps hang on the base texture's record as texture indices, and the mesh refers only to the
// base. Normal and specular maps are thus reached through the base record at draw time and also
// exist under their own names.
TEST_F(CharTest, NormalAndSpecularMapsAreMadeOnceOnTheBaseTexture)
{
    tslModel* m = load("soldier");
    ASSERT_NE(m, nullptr);
    int base = piFindTextureUpper("tslData/textures/soldier");
    ASSERT_TRUE(piIsTextureValid(base, 0)) << "the plain texture is made from the file";
    OglTexture* record = piGetTextureRecord(base);
    ASSERT_NE(record, nullptr);
    int normal = record->normalMap, spec = record->specularMap;
    ASSERT_TRUE(piIsTextureValid(normal, 0));
    ASSERT_TRUE(piIsTextureValid(spec, 0));
    EXPECT_EQ(piFindTextureUpper("tslData/textures/soldier_normal"), normal);
    EXPECT_EQ(piFindTextureUpper("tslData/textures/soldier_spec"), spec);
    // The mesh's material found the base texture.
    ASSERT_FALSE(m->meshes[0]->shared->textures.empty());
    EXPECT_EQ(m->meshes[0]->shared->textures[0], base);

    // Made once: another texture of the same base name only counts a use.
    tsnFileRoot* root = tslLoadFile("soldier", nullptr);
    // The file is cached by now, so this returns the same root and gives access to its texture
    // entries without another read.
    ASSERT_NE(root, nullptr);
    const texture* fileNormal = nullptr;
    for (int i = 0; i < root->TextureCount; ++i)
        if (strstr(root->Textures[i]->FromFileName, "_normal"))
            fileNormal = root->Textures[i];
    ASSERT_NE(fileNormal, nullptr);
    // Read just before the repeated call, so the difference of one is that call's use alone.
    uint32_t refs = piGetTextureRecord(normal)->refCount;
    tslCreateNormalTexture(fileNormal);
    EXPECT_EQ(piGetTextureRecord(base)->normalMap, normal);
    EXPECT_EQ(piGetTextureRecord(normal)->refCount, refs + 1);
    tslReleaseModel(m);
}

// Covers the ways a material gets its texture: from its own texture, through named maps, or from a
// file on disk. The result is a list with one entry per material binding, where a material without
// a texture keeps its place with -1 so the positions still match the mesh's groups.
TEST_F(CharTest, MaterialTexturesComeFromTheirTexturesMapsAndFiles)
{
    LogCapture log;
    tslModel* m = load("materials");
    ASSERT_NE(m, nullptr);
    const std::string text = log.text();
    const tslSharedMesh* shared = m->meshes[0]->shared;
    ASSERT_NE(shared, nullptr);
    const int body = piFindTextureUpper("tslData/textures/body");
    const int cloth = piFindTextureUpper("tslData/textures/cloth");
    const int clothNormal = piFindTextureUpper("tslData/textures/cloth_normal");
    const int paint = piFindTextureUpper("tslData/textures/paint");
    const int paintSpec = piFindTextureUpper("tslData/textures/paint_spec");
    // A failed lookup gives a negative index, which could pass for a legitimate -1 in the lists
    // below, so each one is proven valid first.
    for (int t : {body, cloth, clothNormal, paint, paintSpec})
        EXPECT_TRUE(piIsTextureValid(t, 0)) << t;
    // One entry per material binding; the untextured one between others holds -1 in both lists.
    EXPECT_EQ(shared->textures, (std::vector<int>{body, -1, cloth, paint}));
    EXPECT_EQ(shared->nameTextures, (std::vector<int>{body, -1, cloth, paint}));
    EXPECT_NE(text.find("Material (0) >body*decal< loading texture >body<"), std::string::npos) << text;
    EXPECT_NE(text.find("Material (1) >bare< has no texture!"), std::string::npos);
    EXPECT_NE(text.find("Material (2) >cloth< loading texture >cloth<"), std::string::npos);
    // cloth: the diffuse map by its "File Name", the normal map from the other map's texture.
    EXPECT_EQ(piGetTextureRecord(cloth)->normalMap, clothNormal);
    EXPECT_LT(piGetTextureRecord(cloth)->specularMap, 0) << "no cloth_spec file";
    // paint: loaded from its file (no model holds it), with the "_spec" file beside it.
    EXPECT_EQ(piGetTextureRecord(paint)->specularMap, paintSpec);
    EXPECT_LT(piGetTextureRecord(paint)->normalMap, 0);
    EXPECT_LT(piGetTextureRecord(body)->normalMap, 0);
    // A normal map was found: the rigid mesh gets a tangent copy of its vertices to draw from;
    // the mesh skinned in the plain layout keeps the plain path (a copy would hold its rest pose).
    EXPECT_NE(tslMeshTangentBuffer(m->meshes[0]), nullptr);
    ASSERT_EQ(m->meshes.size(), 2u);
    const tslSharedMesh* sleeve = m->meshes[1]->shared;
    ASSERT_NE(sleeve, nullptr);
    EXPECT_FALSE(sleeve->rigid);
    EXPECT_NE(sleeve->deformer, nullptr);
    EXPECT_EQ(sleeve->textures, (std::vector<int>{cloth}));
    EXPECT_EQ(tslMeshTangentBuffer(m->meshes[1]), nullptr);
    EXPECT_NE(tslMeshVertexBuffer(m->meshes[1]), nullptr);
    EXPECT_EQ(sleeve->drawRoutine, nullptr);
    EXPECT_NE(text.find("mesh \"sleeve\" is skinned without tangents"), std::string::npos);
    tslUpdateModel(m, 1, 0);
    draws().clear();
    EXPECT_EQ(tslRenderModel(m, 1), 1);
    // The material without a texture is drawn too, so the outfit gives draws 0 to 3, one per
    // binding, and the sleeve is draw 4.
    ASSERT_EQ(draws().size(), 5u) << "four groups of the outfit, one of the sleeve";
    EXPECT_EQ(draws()[4].mesh, 1);
    EXPECT_EQ(draws()[4].format, OGL_VERTEX);
    EXPECT_TRUE(draws()[4].deformed);
    EXPECT_EQ(draws()[0].format, OGL_NTVERTEX) << "the rigid outfit draws from its tangent copy";
    // Kept before the release, because the shared record outlives the model that used it and can
    // still be inspected afterwards.
    tslSharedMesh* outfit = m->meshes[0]->shared;
    tslReleaseModel(m);
    // Freed, a record holds nothing more (the layer's shutdown frees it again, harmlessly).
    tslFreeSharedMesh(outfit);
    EXPECT_TRUE(outfit->tangentVertices.empty());
    EXPECT_TRUE(outfit->textures.empty() && outfit->nameTextures.empty());
    EXPECT_EQ(outfit->binding, nullptr);
    // The record itself stays allocated after being freed; only what it held is gone and its
    // pointers are null, which is what makes a second free harmless.
    EXPECT_EQ(outfit->vertices, nullptr);
}

TEST_F(CharTest, MaterialTextureSlotsByName)
{
    // Two "_spec" maps: the first fills the specular slot, the second ends up the diffuse one.
    auto made = [](const char* name) {
        int t = piCreateRawTexture(-1, 0, 2, 2, 0, 0, 4);
        piSetTextureName(t, name);
        piMarkTextureUsed(t, 0);
        return t;
    };
    const int specA = made("tslData/textures/a_spec"), specB = made("tslData/textures/b_spec");
    const int normal = made("tslData/textures/a_normal");
    for (int t : {specA, specB, normal})
        ASSERT_TRUE(piIsTextureValid(t, 0)) << t;
    texture files[3]{};
    // Only the bare file name counts: the directory and the extension are dropped, so
    // "x\a_spec.tga" finds "tslData/textures/a_spec".
    files[0].FromFileName = "x\\a_spec.tga";
    files[1].FromFileName = "x\\a_normal.tga";
    // Mixed case on purpose: the suffix and the lookup must both ignore case for this to find
    // b_spec.
    files[2].FromFileName = "x\\B_Spec.tga";
    material maps[3]{};
    material_map slots[3];
    const char* names[3] = {"spec", "normal", "other"};
    for (int i = 0; i < 3; ++i) {
        maps[i].Name = names[i];
        maps[i].Texture = &files[i];
        slots[i] = {names[i], &maps[i]};
    }
    material m{};
    m.Name = "two";
    m.MapCount = 3;
    m.Maps = slots;
    // A map slot the diffuse texture already fills keeps its texture.
    const int kept = made("tslData/textures/kept");
    // Filled in beforehand, so the a_normal map that the lookup finds has an occupied slot to
    // meet.
    piGetTextureRecord(specB)->normalMap = kept;
    bool normalFound = false;
    EXPECT_EQ(tslFindMaterialTexture(&m, &normalFound), specB);
    EXPECT_TRUE(normalFound);
    EXPECT_EQ(piGetTextureRecord(specB)->specularMap, specA);
    EXPECT_EQ(piGetTextureRecord(specB)->normalMap, kept) << "not the map " << normal << " found";
    // Without a diffuse texture: -1, flag clear.
    m.MapCount = 2;
    // Set to true so the check shows that the function clears the flag itself, even though a
    // normal map is among the maps.
    normalFound = true;
    EXPECT_EQ(tslFindMaterialTexture(&m, &normalFound), -1);
    EXPECT_FALSE(normalFound);
    EXPECT_EQ(tslFindMaterialTexture(nullptr, &normalFound), -1);
}

// Textures are matched by name across files. Each further request for an existing name adds one
// use and creates nothing, so an index handed out earlier stays valid.
TEST_F(CharTest, ATextureFoundAgainCountsAUse)
{
    tslModel* m = load("materials");
    ASSERT_NE(m, nullptr);
    const int body = piFindTextureUpper("tslData/textures/body");
    ASSERT_TRUE(piIsTextureValid(body, 0));
    const uint32_t refs = piGetTextureRecord(body)->refCount;
    {
        // Another file naming the same texture: the game texture made from the first one serves.
        LogCapture log;
        tslModel* coat = load("coat");
        const std::string text = log.text();
        ASSERT_NE(coat, nullptr);
        EXPECT_NE(text.find("createTexture: Using existing game texture tslData/textures/body"), std::string::npos);
        EXPECT_EQ(text.find("createTexture: Creating game texture tslData/textures/body"), std::string::npos);
        EXPECT_EQ(piFindTextureUpper("tslData/textures/body"), body);
        // One more use for the second file, on top of the count taken after the first.
        EXPECT_EQ(piGetTextureRecord(body)->refCount, refs + 1);
        ASSERT_FALSE(coat->meshes[0]->shared->textures.empty());
        EXPECT_EQ(coat->meshes[0]->shared->textures[0], body);
        tslReleaseModel(coat);
    }
    LogCapture log;
    // Called directly because a cached file does not go through texture creation again when it is
    // loaded.
    tslCreateFileTextures(tslLoadFile("materials", nullptr), "materials");
    EXPECT_NE(log.text().find("createTexture: Using existing game texture tslData/textures/body"), std::string::npos);
    // Two uses more than at the start: one from the coat and one from this call. Releasing the
    // coat model in between gave none back, so texture uses belong to the files and not to the
    // models.
    EXPECT_EQ(piGetTextureRecord(body)->refCount, refs + 2);
    tslReleaseModel(m);
}

TEST_F(CharTest, ScratchBufferGrowsInWholeKilobytes)
{
    // Makes sure a buffer exists. Its size depends on what ran before in this process, so the rows
    // below are relative to it.
    tslScratchBuffer(1);
    const uint32_t start = tslScratchBufferSize();
    ASSERT_GE(start, 1024u);
    EXPECT_EQ(start % 1024, 0u);
    struct Row {
        // With a start of 1024: 1025 grows it to 2048, 2048 then still fits, and 2049 grows it to
        // 3072. Asking for 1 byte afterwards leaves it at 3072, as the buffer never shrinks in
        // this sequence. The rows must run in this order.
        uint32_t ask, size;
    } rows[] = {{1, start}, {start, start}, {start + 1, start + 1024}, {start + 1024, start + 1024},
                {start + 1025, start + 2048}, {1, start + 2048}};
    for (const Row& r : rows) {
        uint8_t* p = static_cast<uint8_t*>(tslScratchBuffer(r.ask));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(tslScratchBufferSize(), r.size) << r.ask;
        p[r.ask - 1] = 1;  // the last byte asked for is there
    }
}

TEST_F(CharTest, OnePixelMapIsStillMade)
{
    // A map is only made for a base texture that already exists under the same name without the
    // suffix, so the base comes first.
    int base = piCreateRawTexture(-1, 0, 2, 2, 0, 0, 4);
    ASSERT_GE(base, 0);
    piSetTextureName(base, "tslData/textures/tiny");
    // One pixel in the BGR8 layout is three bytes, the smallest image there can be.
    uint8_t pixel[3] = {1, 2, 3};
    texture_mip_level level{3, 3, pixel};
    texture_image image{1, &level};
    texture t{};
    t.FromFileName = "art\\tiny_spec.tga";
    t.Width = t.Height = 1;
    t.ImageCount = 1;
    t.Images = &image;
    t.Encoding = tsnTextureRaw;
    t.Layout = tsnPixelBGR8;
    tslCreateSpecTexture(&t);
    int spec = piGetTextureRecord(base)->specularMap;
    EXPECT_TRUE(piIsTextureValid(spec, 0));
    EXPECT_EQ(piFindTextureUpper("tslData/textures/tiny_spec"), spec);
}

// None of these may create a map, and only the name that is too long is worth a log line.
TEST_F(CharTest, MapsNeedABaseTextureAndAShortName)
{
    texture t{};
    t.Width = t.Height = 4;
    // The image count says 1 but the image pointer stays null, so each call has to give up on the
    // name or the missing base before it looks at pixels.
    t.ImageCount = 1;
    std::string longName = "art\\" + std::string(70, 'w') + "_normal.tga";
    struct Row {
        const char* file;
        const char* log;
    } rows[] = {
        {"art\\ghost_normal.tga", nullptr},       // no base texture "ghost"
        {"ghost_normal.tga", nullptr},            // no backslash
        {longName.c_str(), "texture name too long"},
    };
    for (const Row& r : rows) {
        t.FromFileName = r.file;
        LogCapture log;
        tslCreateNormalTexture(&t);
        std::string text = log.text();
        if (r.log) {
            EXPECT_NE(text.find(r.log), std::string::npos) << r.file;
        }
        EXPECT_LT(piFindTextureUpper("tslData/textures/ghost_normal"), 0);
    }
}

// Compares pool counts rather than addresses: releasing the soldier must return its own record,
// the attached weapon's and all their meshes.
TEST_F(CharTest, ReleaseGivesEverythingBack)
{
    tslPoolCounts before = tslGetPoolCounts();
    tslModel* m = load("soldier");
    tslModel* gun = load("weapon");
    ASSERT_TRUE(m && gun);
    ASSERT_TRUE(tslModelAttachToBone(gun, m, "hand"));
    tslPoolCounts loaded = tslGetPoolCounts();
    EXPECT_EQ(loaded.models, before.models + 2);
    // Three meshes of the soldier and one of the weapon.
    EXPECT_EQ(loaded.meshes, before.meshes + 4);
    // Puts some state on the model before its release, so a reused record has something it could
    // wrongly carry over.
    tslSetModelPosition(m, 1, 2, 3);
    tslReleaseModel(m);  // the attached weapon goes with it
    tslPoolCounts after = tslGetPoolCounts();
    EXPECT_EQ(after.models, before.models);
    EXPECT_EQ(after.meshes, before.meshes);
    tslReleaseModel(nullptr);
    // The record is reused empty.
    tslModel* again = load("weapon");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->finalTransform, nullptr);
    EXPECT_TRUE(again->attachments.empty());
    EXPECT_EQ(again->attachedTo, nullptr);
    tslReleaseModel(again);
}

// The block handed out lies somewhere inside a larger allocation, since alignment needs padding.
// Freeing must get from the block back to the true start, for every alignment tried.
TEST(TslRuntimeAllocator, AlignedZeroedAndFreedFromItsStart)
{
    EXPECT_EQ(tslRuntimeAllocate("x", 1, 16, 0), nullptr);
    // Adding the padding to this size would overflow 64 bits and give a tiny allocation for a huge
    // request, so it must be refused.
    EXPECT_EQ(tslRuntimeAllocate("x", 1, 16, UINT64_MAX - 100), nullptr) << "a size whose padding wraps";
    for (uint64_t alignment : {1u, 3u, 4u, 6u, 16u, 64u, 4096u}) { // odd ones from a malformed file
        auto* block = static_cast<uint8_t*>(tslRuntimeAllocate("x", 1, alignment, 100));
        ASSERT_NE(block, nullptr);
        // A remainder and not a bit mask, because 3 and 6 are no powers of two.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment;
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(block[i], 0);
        // Writes all 100 bytes before freeing, so a block that is too short, or bookkeeping that
        // overlaps it, shows up.
        memset(block, 0xAB, 100);
        tslRuntimeFree("x", 1, block);  // the sanitizer checks the allocation is found again
    }
    tslRuntimeFree("x", 1, nullptr);
}

TEST(TslRuntimeAllocator, InstalledBeforeTheFirstRuntimeAllocation)
{
    tsnAllocateCallback* allocate = nullptr;
    tsnDeallocateCallback* deallocate = nullptr;
    // Comes before the query on purpose: this first use of the scratch buffer is what has to have
    // put the allocator pair in place.
    tslScratchBuffer(10);
    tsnGetAllocator(&allocate, &deallocate);
    EXPECT_EQ(allocate, &tslRuntimeAllocate);
    EXPECT_EQ(deallocate, &tslRuntimeFree);
    EXPECT_NE(tslScratchBuffer(1500), nullptr);
}

// The first line keeps its message, while the second prints empty quotes in its place but still
// names its source and line.
TEST(TslLogCallback, FormatsTheRuntimeLine)
{
    // There is no fixture here to switch log categories on, and a disabled category would leave
    // the capture empty.
    dbgSetCategories(DBG_ALL, true);
    LogCapture log;
    tslLogCallback(3, 38, "tessel_x", 12, "bad thing", nullptr);
    tslLogCallback(2, 5, "tessel_y", 0, "dropped", nullptr);
    std::string text = log.text();
    EXPECT_NE(text.find("TESSEL: 3, 38, tessel_x line 12: \"bad thing\""), std::string::npos) << text;
    EXPECT_NE(text.find("TESSEL: 2, 5, tessel_y line 0: \"\""), std::string::npos) << text;
}

TEST(TslPool, GrowsByPagesAndHandsBackTheLastReleased)
{
    struct Rec {
        int a[25];  // 100 bytes
    };
    struct R48 {
        char b[48];
    };
    struct R1000 {
        char b[1000];
    };
    struct R300 {
        char b[300];
    };
    // The extra records are what fits in the bytes past the last whole 4096-byte page. For 32
    // records of 100 bytes that is 3200 bytes, so 32 more and 64 in all.
    EXPECT_EQ(TSL_POOL<Rec>::chunkRecords(32), 32u + (3200 % 4096) / 100);
    EXPECT_EQ(TSL_POOL<Rec>::chunkRecords(41), 41u);  // 4100 % 4096 = 4: no record fits
    EXPECT_EQ(TSL_POOL<R48>::chunkRecords(32), 64u);
    EXPECT_EQ(TSL_POOL<R1000>::chunkRecords(5), 5u);  // the spill of 904 holds none
    // 20 records of 300 bytes are 6000 bytes, 1904 past the first page, which holds 6 more.
    EXPECT_EQ(TSL_POOL<R300>::chunkRecords(20), 26u);
    EXPECT_EQ(TSL_POOL<R300>::chunkRecords(1), 2u);

    TSL_POOL<Rec> pool(1, 32, true);  // a first chunk of 1 + 100 / 100 records, made at once
    EXPECT_EQ(pool.created(), 2);
    Rec outsider{};
    {
        LogCapture log;
        EXPECT_FALSE(pool.release(&outsider));
        // Address 8 is not readable memory, so the pool must reject a foreign pointer by its
        // address alone without looking inside it.
        EXPECT_FALSE(pool.release(reinterpret_cast<Rec*>(8)));
        EXPECT_NE(log.text().find("TSL_POOL"), std::string::npos);
    }
    // A refused release must not touch the unsigned count, which would wrap around below zero.
    EXPECT_EQ(pool.inUse(), 0u);
    Rec* a = pool.take();
    a->a[0] = 7;
    Rec* b = pool.take();
    EXPECT_EQ(b + 1, a) << "the free list hands out its back: the chunk's last record first";
    Rec* c = pool.take();  // grows by growBy, enlarged: 32 + 3200 % 4096 / 100 = 64
    EXPECT_EQ(pool.chunkCount(), 2u);
    EXPECT_EQ(pool.created(), 2 + 64);
    EXPECT_EQ(pool.freeCount(), 63u);
    Rec* d = pool.take();
    EXPECT_EQ(d + 1, c) << "c was the new chunk's last record";
    EXPECT_EQ(pool.inUse(), 4u);
    EXPECT_TRUE(pool.release(b));
    // Released after b, so it comes out before b: the free list works as a stack.
    EXPECT_TRUE(pool.release(a));
    Rec* again = pool.take();
    EXPECT_EQ(again, a);
    EXPECT_EQ(pool.take(), b) << "the one released before it comes next";
    EXPECT_EQ(again->a[0], 0) << "zero-filled on take";
    // The high-water mark stays at 4 although records went back in between.
    EXPECT_EQ(pool.maxInUse(), 4u);
    // A record released twice is refused: it is never handed out twice.
    EXPECT_TRUE(pool.release(d));
    {
        LogCapture log;
        EXPECT_FALSE(pool.release(d));
        EXPECT_NE(log.text().find("released twice"), std::string::npos);
    }
    EXPECT_EQ(pool.take(), d);
    // Had the second release been accepted, d would be in the free list twice and come out here
    // again, giving two owners one record.
    EXPECT_NE(pool.take(), d);
    pool.drain();
    EXPECT_EQ(pool.chunkCount(), 0u);
    // c was still out when the pool was drained, so its memory is gone. The release must fail
    // without reading the record.
    EXPECT_FALSE(pool.release(c)) << "a release into a drained pool is ignored";
    // A drained pool is not finished: the next take makes a new chunk.
    EXPECT_NE(pool.take(), nullptr);
}

#ifdef __SANITIZE_ADDRESS__
// Only this thread's: the log's writer and other threads allocate as they please.
thread_local bool g_countingAllocations = false;
std::atomic<long> g_allocationsSeen{0};
// Runs inside the allocator, so it must not allocate itself; it only tests a flag and bumps a
// counter. Relaxed order is enough because the thread that counts is also the one that reads the
// total.
void countAllocation(const volatile void*, size_t)
{
    if (g_countingAllocations)
        g_allocationsSeen.fetch_add(1, std::memory_order_relaxed);
}
// The hooks are installed as a pair, so the free side needs a function too.
void ignoreFree(const volatile void*) {}
#endif

TEST(TslPool, TakeAndReleaseCyclesAllocateNothing)
{
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "counts allocations through the address sanitizer's hooks";
#else
    // Static, so repeated runs in one process install the hooks once. A result of 0 means they
    // could not be installed, and the count would then be meaningless.
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree) != 0;
    ASSERT_TRUE(hooked);
    struct Rec {
        int a[4];
    };
    // 200 records up front against 150 taken at a time, so the pool has no reason to add a chunk
    // during the loop.
    TSL_POOL<Rec> pool(200, 32, true);
    std::vector<Rec*> taken;
    // Reserved before counting starts, otherwise the vector's own growth would be counted.
    taken.reserve(200);
    // A frame's pattern: many records taken and all given back, over and over; 150 at a time
    // crosses any block boundary of the free list's storage.
    g_allocationsSeen = 0;
    g_countingAllocations = true;
    for (int frame = 0; frame < 50; ++frame) {
        for (int i = 0; i < 150; ++i)
            taken.push_back(pool.take());
        for (Rec* r : taken)
            pool.release(r);
        taken.clear();
    }
    // Switched off before the checks, since the test framework may allocate while it evaluates
    // them.
    g_countingAllocations = false;
    EXPECT_EQ(g_allocationsSeen.load(), 0);
    EXPECT_EQ(pool.inUse(), 0u);
    EXPECT_EQ(pool.freeCount(), size_t(pool.created()));
#endif
}

TEST(TslPool, ModelRecordsKeepWhatTheirResetLeft)
{
    // Starts with no records, so the first take has to make the first chunk.
    TSL_POOL<tslModel> models(0, 32, false);
    tslModel* m = models.take();
    ASSERT_NE(m, nullptr);
    m->surface = 5;
    ASSERT_TRUE(models.release(m));
    EXPECT_EQ(models.take(), m);
    EXPECT_EQ(m->surface, 5) << "not a plain record: nothing is cleared on take";
}

} // namespace

// Moving attachments to another parent must keep their order and target bones, and no call may
// create a loop, because walking up or down the attachment chain would then not end.
TEST_F(CharTest, ReattachedModelsKeepTheirBonesAndOrderAndNoModelRidesOnItself)
{
    tslPoolCounts before = tslGetPoolCounts();
    tslModel* from = load("soldier");
    tslModel* to = load("soldier");
    tslModel* gun = load("weapon");
    tslModel* spare = load("weapon");
    ASSERT_TRUE(from && to && gun && spare);
    ASSERT_TRUE(tslModelAttachToBone(gun, from, "hand"));
    ASSERT_TRUE(tslModelAttachToBone(spare, from, "spine"));
    // Remembered by index. Both soldiers come from the same file, so the same index means the same
    // bone after the move.
    const int gunBone = gun->attachTargetBone, spareBone = spare->attachTargetBone;
    ASSERT_NE(gunBone, spareBone);

    tslReattachModels(from, from);
    EXPECT_EQ(from->attachments, (std::vector<tslModel*>{gun, spare})) << "one parent for both changes nothing";
    EXPECT_EQ(gun->attachedTo, from);

    // Cleared so that the flags checked below can only have been set by the move.
    gun->attachDirty = spare->attachDirty = 0;
    tslReattachModels(from, to);
    EXPECT_TRUE(from->attachments.empty());
    ASSERT_EQ(to->attachments, (std::vector<tslModel*>{gun, spare}));
    EXPECT_EQ(gun->attachedTo, to);
    EXPECT_EQ(gun->attachTargetBone, gunBone);
    EXPECT_EQ(spare->attachTargetBone, spareBone);
    EXPECT_EQ(gun->attachDirty, 1);
    EXPECT_EQ(spare->attachDirty, 1);

    {
        LogCapture log;
        EXPECT_FALSE(tslModelAttachToBone(to, to, "hand")) << "a model on itself";
        // The gun already rides on this model, so accepting the call would close a loop of two.
        EXPECT_FALSE(tslModelAttachToBone(to, gun, "root")) << "a parent on its own child";
        // Moving the list onto one of its own members leaves that member where it was.
        tslReattachModels(to, gun);
        const std::string text = log.text();
        EXPECT_NE(text.find("tslAttachModelToBone: a model cannot ride on itself"), std::string::npos) << text;
        EXPECT_NE(text.find("tslReattachModels: weapon cannot ride on itself"), std::string::npos) << text;
    }
    // The gun stays on its old parent while the spare moves on to the gun, so a refused member
    // does not stop the others from moving.
    EXPECT_EQ(to->attachments, (std::vector<tslModel*>{gun}));
    EXPECT_EQ(gun->attachedTo, to);
    EXPECT_EQ(gun->attachments, (std::vector<tslModel*>{spare}));
    EXPECT_EQ(spare->attachedTo, gun);
    tslUpdateModel(to, 1, 0);  // ends: no model on its own chain

    // A carrier lets go of what it carries without releasing it.
    tslDetachAttachedModels(gun);
    EXPECT_TRUE(gun->attachments.empty());
    EXPECT_EQ(spare->attachedTo, nullptr);
    tslReleaseModel(to);  // takes gun, which still hangs on it
    // Four models were loaded and this released two of them; the detached spare and the first
    // soldier remain.
    EXPECT_EQ(tslGetPoolCounts().models, before.models + 2);
    tslReleaseModel(spare);
    tslReleaseModel(from);
    EXPECT_EQ(tslGetPoolCounts().models, before.models);
}

// The parent comes first in tslAttachModelChild, whereas tslAttachModelToBone takes the child
// first, so the two are easy to mix up. Its last argument decides whether the parent also lists
// the child.
TEST_F(CharTest, ChildrenByBoneIndexAndPathsHeldAsInternedCopies)
{
    char path[32];
    snprintf(path, sizeof path, "%s", "weapon");
    tslModel* soldier = load("soldier");
    tslModel* gun = load(path);
    ASSERT_TRUE(soldier && gun);
    snprintf(path, sizeof path, "%s", "scribbled");
    EXPECT_STREQ(tslGetModelName(gun), "weapon") << "a copy, not the caller's buffer";
    tslModel* other = load("weapon");
    // Compares pointers, not text: loads of the same path share one stored string.
    EXPECT_EQ(tslGetModelName(other), tslGetModelName(gun)) << "one interned copy per path";

    EXPECT_FALSE(tslAttachModelChild(soldier, nullptr, 0, 3, 1));
    gun->attachDirty = 0;
    // With 0 as the last argument only the child knows about the link. The parent does not list
    // it, so code that walks the parent's list will not meet this child.
    EXPECT_TRUE(tslAttachModelChild(soldier, gun, 1, 3, 0));
    EXPECT_EQ(gun->attachedTo, soldier);
    EXPECT_EQ(gun->attachBone, 1);
    EXPECT_EQ(gun->attachTargetBone, 3);
    EXPECT_EQ(gun->attachDirty, 1);
    EXPECT_TRUE(soldier->attachments.empty()) << "not recorded";
    EXPECT_TRUE(tslAttachModelChild(soldier, other, 0, 3, 1));
    EXPECT_EQ(soldier->attachments, std::vector<tslModel*>{other});
    EXPECT_FALSE(tslAttachModelChild(other, soldier, 0, 0, 1)) << "the parent rides on the child";
    EXPECT_FALSE(tslAttachModelChild(other, other, 0, 0, 1));

    // Attached by its own bone: the weapon's muzzle end on the hand.
    tslDetachModel(gun);
    ASSERT_TRUE(tslAttachModelToBone(gun, soldier, "hand", "muzzle"));
    EXPECT_EQ(gun->attachBone, 1);
    EXPECT_EQ(gun->attachTargetBone, 3);
    // An unknown bone fails without breaking the existing attachment: the gun is still released
    // with the soldier below.
    EXPECT_FALSE(tslAttachModelToBone(gun, soldier, "hand", "no such bone"));
    const uint32_t before = tslModelPool().inUse();
    tslReleaseModel(soldier);  // with the two it lists
    // The soldier, the gun and the other weapon.
    EXPECT_EQ(tslModelPool().inUse(), before - 3);
}
