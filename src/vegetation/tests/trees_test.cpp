// Tree types on either GL path (VY7_GL_PATH=core for the core path): the type list, models
// through the file layer, collision geoms, textures and materials, and the layouts read back
// from the shared vertex buffer's parts. The sample tree folder comes from tools/gen_trees.py.
#include "core/dbg.h"
#include "core/fs.h"
#include "core/pref.h"
#include "net/hoststate.h"
#include "platform/plat_window.h"
#include "render/ogl.h"
#include "render/ogl_load.h"
#include "render/oglmaterial.h"
#include "render/scn.h"
#include "render/vertexbuffer.h"
#include "script/scenario.h"
#include "treekit/arbora_wind_model.h"
#include "nurl/dms.h"
#include "core/mat.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "vegetation/atf_collide.h"
#include "vegetation/atf_forest.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "world/trnslot.h"
#include "vegetation/atf_trees.h"
#include "../../../tests/fakes/gl_window.h"
#include "sample_trees.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Reads the environment on each call. The match is exact: an unset variable, an empty one or
// "CORE" all give the legacy path.
bool corePath()
{
    const char* v = getenv("VY7_GL_PATH");
    return v && strcmp(v, "core") == 0;
}

// A failed command is recorded without stopping the test, so the caller goes on and trips over the
// missing output next. The returned string is empty whatever the command printed; callers use the
// call for its effect.
std::string Shell(const std::string& command)
{
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return {};
}

// Each test gets a window, a GL context, a started device and its own copy of the sample folder.
// SetUp loads no tree types: a test first edits the list or writes models and then calls Init,
// since changes made after the load aren't seen until the next one.
class TreeTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The profile is set before the context and the device are made, and TearDown puts it back
        // to legacy. legacy_ is kept because the tests expect other vertex sizes and materials on
        // the two paths.
        legacy_ = !corePath();
        oglSetLegacyProfile(legacy_);
        // Keeps Mesa from taking programs out of its disk cache, so a run doesn't depend on what
        // an earlier one compiled.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        // A fatal failure here leaves SetUp at once. googletest then skips the test body but still
        // runs TearDown, which is why TearDown asks whether the device is up and the window
        // exists.
        ASSERT_TRUE(platVideoInit()) << "no display (run under xvfb-run)";
        window_ = platWindowCreate("tree test", 0, 0, 64, 48, PLAT_WINDOW_HIDDEN, nullptr);
        VY7_ASSERT_GL_WINDOW(window_);
        // The default attributes are tried first. A display that refuses them gets a second chance
        // with 16-bit colour, no alpha and 16-bit depth, and a failure of that ends the test.
        if (!platGlCreateContext(window_, PlatGlAttributes{})) {
            PlatGlAttributes small;
            small.colourBits = 16;
            small.alphaBits = 0;
            small.depthBits = 16;
            ASSERT_TRUE(platGlCreateContext(window_, small));
        }
        ASSERT_EQ(oglStartDevice(), 1);
        dbgSetCategories(DBG_ALL, true);
        // The process id keeps test programs running side by side out of each other's folder.
        dir_ = std::filesystem::temp_directory_path() / ("vy7trees_" + std::to_string(getpid()));
        // A folder left by an earlier process of the same id must go first: the copy has no
        // overwrite option, so a file already there makes it fail.
        std::filesystem::remove_all(dir_);
        ASSERT_TRUE(copySampleTrees(dir_));
        fsSetMode(0);
        // Relative names such as "terrain/trees/" now resolve inside this test's copy, the folder
        // trees() writes to.
        fsSetLooseDataDir(dir_.string());
        // Six wind matrices and eight leaf angles. The eight is what the layout test counts on
        // when it expects the angle indices to wrap at 8.
        wind_.SetNumWindMatricesAndLeafAngles(6, 8);
    }

    // The order matters: tree types go while the device is up, the device before its context, the
    // context before its window, and the folder last, once nothing can load from it.
    void TearDown() override
    {
        clientSetTextureTheme(0); // may load the forest again
        // Comes after the theme reset, because types loaded by that call would otherwise outlive
        // the device.
        atfFreeTreeTypes();
        if (oglIsDeviceUp())
            oglKill();
        if (window_) {
            platGlDeleteContext(window_);
            platWindowDestroy(window_);
        }
        fsSetLooseDataDir("");
        oglSetLegacyProfile(true);
        std::filesystem::remove_all(dir_);
    }

    // Absolute path of the folder that Init names relative to the data folder.
    std::filesystem::path trees() const { return dir_ / "terrain" / "trees"; }

    // Replaces the whole file. The stream is a temporary, so it is flushed and closed at the end
    // of the statement and a following Init reads the complete list.
    void WriteList(const std::string& body, const std::string& file = "trees.xml")
    {
        std::ofstream(trees() / file) << body;
    }

    // A model of the writer's with a Python expression's sections after it.
    void WriteModel(const std::string& name, const std::string& python)
    {
        // The Python text runs between building the trunk model in s and writing s.data out. It
        // may add sections to s or bind s to a new model altogether, as the many-leaved model
        // does, as long as s has its bytes in data at the end. The script file is reused by the
        // next call.
        const std::string script = dir_.string() + "/model.py";
        std::ofstream(script) << "import sys\nsys.path.insert(0, '" << VY7_SOURCE_DIR << "/tools')\n"
                              << "import atf_writer as atf\n"
                              << "s = atf.trunk_model(8, 6)[0]\n"
                              << python << "\n"
                              << "open('" << (trees() / name).string() << "', 'wb').write(bytes(s.data))\n";
        // The stream that wrote the script is closed by now, so the interpreter sees all of it.
        Shell(std::string(VY7_PYTHON) + " " + script);
    }

    // Hands over the address of wind_, a member of the fixture; TearDown frees the types before
    // that member is destroyed.
    void Init() { atfInitTreeTypes("terrain/trees/", &wind_); }

    bool legacy_ = true;
    PlatWindow* window_ = nullptr;
    std::filesystem::path dir_;
    CArboraWind wind_;
};

// The sample list has 21 entries, so valid indices run from 0 to 20 and both neighbours of that
// range give null.
TEST_F(TreeTypes, SampleListSharedModelsAndLookups)
{
    Init();
    ASSERT_EQ(atfGetTreeCount(), 21);
    // A set of pointers drops repeats, so six kinds leave six elements only if no two share a
    // model.
    std::set<const CTree*> distinct;
    for (int kind : {9, 10, 11, 18, 19, 20})
        distinct.insert(atfGetTree(kind));
    EXPECT_EQ(distinct.size(), 6u); // the kinds the sample world places are six species
    EXPECT_EQ(atfGetTree(0), atfGetTree(6)); // one model, one tree
    EXPECT_EQ(atfGetTree(-1), nullptr);
    EXPECT_EQ(atfGetTree(21), nullptr);
    // Entry 0: clusternear 12.5 for the type, the kit's limits keep near 100.
    CTree* trunk = atfGetTree(0);
    ASSERT_NE(trunk, nullptr);
    EXPECT_FLOAT_EQ(trunk->m_near, 12.5f);
    float near = 0, far = 0;
    trunk->GetLodLimits(near, far);
    // The entry's 12.5 and the model's own limit live apart: setting the type's m_near doesn't
    // reach the limits the kit reports.
    EXPECT_FLOAT_EQ(near, 100.0f);
    EXPECT_FLOAT_EQ(atfGetTree(1)->m_near, 110.0f);
    EXPECT_STREQ(atfGetTreeModelName(trunk), "terrain/trees/trunk");
    EXPECT_FALSE(trunk->m_christmas);
    // No fronds: no frond part and no frond program.
    EXPECT_FALSE(trunk->m_hasFronds);
    // -1 stands for "no part" in the vertex buffer, and the frond material exists with an empty
    // program name rather than being null.
    EXPECT_EQ(trunk->m_frondPart, -1);
    EXPECT_EQ(trunk->material(CTree::FROND)->programName(), "");
    EXPECT_TRUE(atfGetTree(2)->m_hasFronds);
    EXPECT_EQ(atfGetTree(2)->material(CTree::FROND)->programName(), "FrondShader");
}

// Other data refers to tree types by index, so an entry that can't be loaded keeps its place as a
// null. Here that is 1 missing, 2 climbing out of the folder, 3 absolute and 4 with a drive
// prefix, and the good trunk after them is still 5.
TEST_F(TreeTypes, FailedModelsKeepTheirIndexAndNamesStayInTheFolder)
{
    // "../../outside.atf" taken from terrain/trees leads to this very file, so entry 2 isn't null
    // for want of a file at its path.
    std::ofstream(dir_ / "outside.atf") << "x";
    WriteList("<trees><tree name=\"broadleaf.atf\"/><tree name=\"missing.atf\"/>"
              "<tree name=\"../../outside.atf\"/><tree name=\"/etc/passwd\"/><tree name=\"C:trunk.atf\"/>"
              "<tree><near>5</near></tree><near>3</near><tree name=\"trunk.atf\"><near>7</near><far>x</far></tree></trees>");
    Init();
    ASSERT_EQ(atfGetTreeCount(), 6); // the nameless entry makes none
    EXPECT_NE(atfGetTree(0), nullptr);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(atfGetTree(i), nullptr) << i;
    ASSERT_NE(atfGetTree(5), nullptr);
    // The entry's own 7 counts; the 3 standing between the trees belongs to no entry and changes
    // nothing.
    EXPECT_FLOAT_EQ(atfGetTree(5)->m_near, 7.0f);
    EXPECT_FLOAT_EQ(atfGetTree(5)->m_far, 0.0f); // not a number
}

// An external entity in the list must not pull a file's text into a number. The file holds 777,
// and the entry's near stays 0 instead.
TEST_F(TreeTypes, ExternalEntitiesReadNothingAndOnly32TypesAreBuilt)
{
    std::ofstream(dir_ / "secret.txt") << "777";
    std::string list = "<?xml version=\"1.0\"?><!DOCTYPE trees [<!ENTITY secret SYSTEM \"" +
                       (dir_ / "secret.txt").string() +
                       "\">]><trees><tree name=\"trunk.atf\"><near>&secret;</near></tree>";
    // With the first tree this makes 41 entries, past the limit of 32 types.
    for (int i = 0; i < 40; ++i)
        list += "<tree name=\"trunk.atf\"/>";
    WriteList(list + "</trees>");
    Init();
    // The parsed list isn't cut: it keeps all 41 entries, while the types built from it stop at
    // 32. The two counts may therefore differ, and an index into the entries isn't sure to be a
    // tree.
    EXPECT_EQ(atfGetTreeTypeEntries().size(), 41u);
    EXPECT_EQ(atfGetTreeCount(), 32);
    ASSERT_NE(atfGetTree(0), nullptr);
    EXPECT_FLOAT_EQ(atfGetTreeTypeEntries()[0].near, 0.0f);
}

// An entry takes its index when its tag opens, so the outer tree is 0 and the nested ones are 1 to
// 20. The number after them must find entry 0 again by something that survives the list growing,
// not by a pointer taken before.
TEST_F(TreeTypes, ATreeNestedInAnotherLeavesTheOuterOnesNumbersInPlace)
{
    // Entries added inside a tree move the list; the outer one's numbers after them still land.
    std::string list = "<trees><tree name=\"trunk.atf\"><near>2</near>";
    for (int i = 0; i < 20; ++i)
        list += "<tree name=\"trunk.atf\"><near>" + std::to_string(10 + i) + "</near></tree>";
    WriteList(list + "<far>9</far></tree></trees>");
    Init();
    const std::vector<TreeTypeEntry>& e = atfGetTreeTypeEntries();
    ASSERT_EQ(e.size(), 21u);
    EXPECT_FLOAT_EQ(e[0].near, 2.0f);
    EXPECT_FLOAT_EQ(e[0].far, 9.0f);
    // The last nested entry has i = 19, so its near is 10 + 19 = 29. Its far of 0 shows that the
    // outer 9 didn't land on the newest entry.
    EXPECT_FLOAT_EQ(e[20].near, 29.0f);
    EXPECT_FLOAT_EQ(e[20].far, 0.0f);
}

// The same Init call is made twice and only the presence of the scenario's file differs: 21 types
// from the tree folder's list, then 1 from the scenario's own.
TEST_F(TreeTypes, ScenarioListWhenTheScenarioHasOne)
{
    ScenarioManager* scenarios = ScenarioManager::GetInstance();
    scenarios->SetActive(true);
    scenarios->SetTerrain("island");
    // Resolved after the scenario is active and its terrain set, since the path depends on both.
    // It is relative to the data folder, hence dir_ / own below.
    const std::string own = scenResolveTerrainPath(scenarios, "trees.xml", 0);
    // Without the scenario's own list the tree folder's serves.
    Init();
    EXPECT_EQ(atfGetTreeCount(), 21);
    // The first load is dropped before the second so that the count of 1 can't include types left
    // from it.
    atfFreeTreeTypes();
    std::filesystem::create_directories((dir_ / own).parent_path());
    std::ofstream(dir_ / own) << "<trees><tree name=\"broadleaf.atf\"/></trees>";
    Init();
    EXPECT_EQ(atfGetTreeCount(), 1);
    // The manager is a single instance for the process, so the tests that follow would otherwise
    // see this terrain.
    scenarios->SetActive(false);
    scenarios->SetTerrain("");
}

// Images are counted over all types together, not per type. When the table is full a later type
// still loads, with 0 images.
TEST_F(TreeTypes, BillboardImagesStopAtTheProgramsTable)
{
    // 84 images fill the table; one more after them has no billboards.
    WriteModel("many.atf", "atf.write_tex_coords(s, dict(atf.TEX_COORDS, billboards=[[0.01 * k, 0, 0, 0, 0, 0, 0, 0]"
                           " for k in range(84)]))");
    WriteModel("one.atf", "atf.write_tex_coords(s, dict(atf.TEX_COORDS, billboards=[[0.5] * 8]))");
    WriteList("<trees><tree name=\"many.atf\"/><tree name=\"one.atf\"/></trees>");
    Init();
    ASSERT_EQ(atfGetTreeCount(), 2);
    EXPECT_EQ(atfGetTree(0)->m_billboardImages, 84);
    EXPECT_EQ(atfGetTree(1)->m_billboardImages, 0);
    EXPECT_EQ(atfGetBillboardImageCount(), 84);
    // The table holds four floats an image, so image 83 starts at element 332. Its first value was
    // written as 0.01 * 83 = 0.83, which proves that the last place is filled.
    EXPECT_FLOAT_EQ(atfGetBillboardTable()[4 * 83], 0.83f);
}

// A level made of too many strips keeps its vertices but gets no index primitive, so a part may
// exist and still have nothing to draw.
TEST_F(TreeTypes, LevelsOfManyStripsGetNoPrimitive)
{
    WriteList("<trees></trees>");
    Init(); // an empty buffer
    std::ifstream in(trees() / "broadleaf.atf", std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Built by hand and not through the list, so the type list doesn't own it and the test deletes
    // it. The empty list loaded before gives the shared vertex buffer that the branch geometry
    // goes into.
    CTree* tree = new CTree;
    ASSERT_TRUE(tree->LoadTree(bytes.data(), static_cast<int32_t>(bytes.size())));
    ASSERT_TRUE(tree->Compute(nullptr, 1, false)); // every branch a strip of its own
    atfBuildBranchGeometry(tree, legacy_);
    ASSERT_TRUE(tree->m_hasBranches);
    EXPECT_EQ(atfGetTreeVertexBuffer()->primitiveCount(tree->m_branchPart), 0);
    delete tree;
}

// Two ends of the range in one load: a model with a single branch level, and one with 20,000
// leaves in its first level and more leaf levels than are built.
TEST_F(TreeTypes, OneBranchLevelAndLargeOrManyLeafLevels)
{
    WriteModel("one_level.atf", "atf.write_lod(s, atf.LOD_INFO, [(9007, 'i', 1)])");
    // A level of 20,000 leaves, past the 16-bit range of four corners each, and nine levels.
    WriteModel("leafy.atf", "lv = atf.grown_level(0.0, 0.0, 1.0, 0.05, -90.0, 8, 6, 0.0, 1.0, 0.0)\n"
                            "s = atf.main_block(general=dict(atf.GENERAL, seed=5), levels=[lv], leaf=atf.BROADLEAF_LEAF)\n"
                            "atf.write_leaf_lods(s, 9, [[atf.billboard_leaf(k % 150, k % 2) for k in range(20000)]]"
                            " + [[atf.billboard_leaf(k, 0) for k in range(10)]] * 8)\n"
                            "atf.write_root_support(s, {'root_level': 9, 'position_min': 0.0, 'position_max': 0.1,"
                            " 'frequency': 0.0}, lv)");
    WriteList("<trees><tree name=\"one_level.atf\"/><tree name=\"leafy.atf\"/></trees>");
    // The capture has to enclose Init, because the warning about the leaf levels is written while
    // the model loads.
    testing::internal::CaptureStderr();
    Init();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(atfGetTreeCount(), 2);
    CTree* one = atfGetTree(0);
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(one->m_hasBranches);
    // Branch levels get one strip primitive each, so a single level gives exactly 1.
    EXPECT_EQ(atfGetTreeVertexBuffer()->primitiveCount(one->m_branchPart), 1);
    CTree* leafy = atfGetTree(1);
    // On failure only the last 3000 characters of the log are shown; a shorter log is shown whole.
    ASSERT_NE(leafy, nullptr) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    // 20,000 leaves of four corners are 80,000 vertices, more than a 16-bit index can address
    // (65,536). The byte count shows that none are dropped, and the primitive count that they stay
    // in one piece.
    EXPECT_EQ(atfGetTreeVertexBuffer()->partBytes(leafy->m_leafParts[0]).size(),
              20000u * 4 * (legacy_ ? sizeof(AtfLeafVertexLegacy) : sizeof(AtfLeafVertexCore)));
    EXPECT_EQ(atfGetTreeVertexBuffer()->primitiveCount(leafy->m_leafParts[0]), 1);
    // The small levels after the large one get parts too; a level without a part would have a
    // negative index.
    for (int level = 1; level < CTree::kLeafParts; ++level)
        EXPECT_GE(leafy->m_leafParts[level], 0) << level;
    EXPECT_NE(log.find("has 9 leaf levels: the first 8 are built"), std::string::npos);
}

// The blank detail texture is made on demand. A load whose one model has no branches leaves its
// index as it was, and the first branch whose detail map is missing brings it into being.
TEST_F(TreeTypes, NoBranchesNoBlankDetailTexture)
{
    // The trunk itself a frond: no branch geometry at all.
    WriteModel("palm.atf", "atf.write_frond_info(s, dict(atf.EXTRUDED_FRONDS, level=0))\n"
                           "atf.write_supplemental_frond(s, dict(atf.EXTRUDED_CONDITION, above=0, below=0))");
    WriteList("<trees><tree name=\"palm.atf\"/></trees>");
    // Compared with the value after the load instead of with a fixed number, so the check holds
    // whatever the index is beforehand.
    const int before = atfBlankDetailTexture();
    Init();
    ASSERT_NE(atfGetTree(0), nullptr);
    EXPECT_FALSE(atfGetTree(0)->m_hasBranches);
    EXPECT_TRUE(atfGetTree(0)->m_hasFronds);
    EXPECT_EQ(atfBlankDetailTexture(), before);
    atfFreeTreeTypes();
    // A tree whose detail map isn't there gets the blank one.
    ASSERT_TRUE(std::filesystem::remove(trees() / "bark_detail.dds"));
    WriteList("<trees><tree name=\"broadleaf.atf\"/></trees>");
    Init();
    EXPECT_GE(atfBlankDetailTexture(), 0);
    // Of the branch textures, 0 is the diffuse map, 1 the detail map and 2 the normal map.
    EXPECT_EQ(atfGetTree(0)->m_branchTextures[1], atfBlankDetailTexture());
}

TEST_F(TreeTypes, ChristmasListAndMaps)
{
    // No Init here: the theme change itself must load the types, with the list and folder it
    // knows.
    clientSetTextureTheme(1); // the season change loads the forest again
    ASSERT_EQ(atfGetTreeCount(), 21);
    CTree* christmas = atfGetTree(0);
    ASSERT_NE(christmas, nullptr);
    EXPECT_TRUE(christmas->m_christmas);
    EXPECT_FALSE(atfGetTree(1)->m_christmas);
    // Its composite map comes from its own folder whatever its bank says.
    ASSERT_GE(christmas->m_compositeTextures[0], 0);
    // Entry 1 is an ordinary tree of the same load, so unequal indices mean that two different
    // composite images are loaded.
    EXPECT_NE(christmas->m_compositeTextures[0], atfGetTree(1)->m_compositeTextures[0]);
    // This loads the forest anew, so the pointers fetched above are not used again; the tree is
    // looked up by index afterwards.
    clientSetTextureTheme(0);
    ASSERT_EQ(atfGetTreeCount(), 21);
    EXPECT_FALSE(atfGetTree(0)->m_christmas);
}

// Four objects go in: a good capsule, a capsule of negative radius, an object with a NaN size and
// a box. The second and third are refused as geoms, which leaves a capsule and a box.
TEST_F(TreeTypes, CollisionGeomsAndCapsuleMatrices)
{
    WriteModel("collide.atf", "atf.write_collision(s, ["
                              "{'kind': 1, 'position': [0, 0, 0], 'dimensions': [0.4, 2.0, 0]},"
                              "{'kind': 1, 'position': [0, 0, 0], 'dimensions': [-1.0, 2.0, 0]},"
                              "{'kind': 0, 'position': [0, 0, 0], 'dimensions': [float('nan'), 0, 0]},"
                              "{'kind': 2, 'position': [0, 0, 0], 'dimensions': [1.0, 2.0, 3.0]}])\n"
                              "atf.write_collision_angles(s, [{'angles': [0, 90, 0]}, {'angles': [0, 0, 0]},"
                              "{'angles': [0, 0, 0]}, {'angles': [0, 0, 0]}])");
    WriteList("<trees><tree name=\"collide.atf\"/></trees>");
    Init();
    CTree* tree = atfGetTree(0);
    ASSERT_NE(tree, nullptr) << "collide.atf";
    // Two geoms and, further down, two capsule matrices, but the arrays don't run in parallel:
    // geom 1 is the box, while matrix 1 belongs to the refused capsule. An index into one must not
    // be used on the other.
    ASSERT_EQ(tree->m_geoms.size(), 2u);
    dReal radius = 0, length = 0;
    ASSERT_EQ(dGeomGetClass(tree->m_geoms[0]), dCapsuleClass);
    dGeomCapsuleGetParams(tree->m_geoms[0], &radius, &length);
    // The geom's radius is not the file's: 0.4 goes in and 0.6 comes out, while the length of 2.0
    // is kept.
    EXPECT_NEAR(radius, 0.6, 1e-6);
    EXPECT_NEAR(length, 2.0, 1e-6);
    EXPECT_EQ(dGeomGetCategoryBits(tree->m_geoms[0]), 8u);
    EXPECT_EQ(dGeomGetClass(tree->m_geoms[1]), dBoxClass);
    // Both capsules have a matrix, the refused one too; 90 degrees about y turns x into z.
    ASSERT_EQ(tree->m_capsuleMatrices.size(), 2u);
    // Either sign is accepted, since only the turn from one axis to the other is checked here and
    // not its direction.
    EXPECT_NEAR(std::fabs(tree->m_capsuleMatrices[0][2]), 1.0f, 1e-4f);

    // The type's box in game axes: every axis negated, minimum and maximum swapped.
    float model[6], game[6];
    tree->GetBoundingBox(model);
    atfGetTreeBounds(tree, game);
    for (int k = 0; k < 3; ++k) {
        // Negating an axis turns its maximum into the minimum. An axis from -2 to 5 in the model
        // runs from -5 to 2 in the game, so each end is taken from the opposite one.
        EXPECT_EQ(game[k], -model[k + 3]) << k;
        EXPECT_EQ(game[k + 3], -model[k]) << k;
    }
    // The y and z maxima must differ, or a mix-up of these two axes would pass the loop above
    // unseen.
    EXPECT_NE(model[4], model[5]);

    // A placed tree turns each capsule matrix by its yaw and keeps the inverse beside it.
    AtfForestCells cells;
    // The yaw isn't passed in but follows from the position, so this point is chosen for an angle
    // that isn't a multiple of 90 and fills all four turning terms.
    const double at[3] = {1.0, 0.0, 0.0}; // yaw 210
    TreeInstance* t = atfAddTreeInstance(nullptr, 0, &cells, at, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->yaw, 210);
    EXPECT_FALSE(t->flags & TREE_NO_COLLISION);
    ASSERT_EQ(t->collisionMatrices.size(), 2u);
    ASSERT_EQ(t->inverseCollisionMatrices.size(), 2u);
    // A turn about z built from the instance: rotation[1] goes on the diagonal as the cosine,
    // rotation[0] beside it with opposite signs as the sine.
    float yaw[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    yaw[0] = yaw[5] = t->rotation[1];
    yaw[1] = -t->rotation[0];
    yaw[4] = t->rotation[0];
    for (size_t k = 0; k < 2; ++k) {
        float want[16], product[16];
        // The order of the factors counts: the capsule's own matrix first, then the yaw. Swapped,
        // the tilted capsule would give another result.
        matMultiply4x4f(want, tree->m_capsuleMatrices[k].data(), yaw);
        matMultiply4x4f(product, t->collisionMatrices[k].data(), t->inverseCollisionMatrices[k].data());
        for (int e = 0; e < 16; ++e) {
            EXPECT_NEAR(t->collisionMatrices[k][e], want[e], 1e-5f) << k << " " << e;
            // Elements 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, the multiples of 5, so
            // this compares the product with the identity.
            EXPECT_NEAR(product[e], (e % 5 == 0) ? 1.0f : 0.0f, 1e-5f) << k << " " << e;
        }
    }
    // Must run while cells is still alive, as the instances were placed into it. The total of 0
    // shows that the release takes the instance out of the overall count too.
    atfReleaseSlotTrees(&cells);
    EXPECT_EQ(atfGetTreeInstanceCount(), 0);
}

// A model names its textures with folders and extensions that needn't match the disk. The last
// part of the name is kept, the extension is swapped for one that is found, and the file is looked
// for in the tree folder.
TEST_F(TreeTypes, TexturesWhateverTheExtension)
{
    Init();
    // Textures are cached by the path without its extension.
    auto is = [](int index, const char* base) {
        // True only if the texture was loaded and a lookup by its bare name gives the same index,
        // so a different image in the slot fails as surely as a missing one.
        return index >= 0 && oglFindTexture((std::string("terrain/trees/") + base).c_str()) == index;
    };
    CTree* broadleaf = atfGetTree(1);
    ASSERT_NE(broadleaf, nullptr);
    // "bark.png" loads bark.dds; "bark_n.png" bark_n.tga.
    EXPECT_TRUE(is(broadleaf->m_branchTextures[0], "bark"));
    EXPECT_TRUE(is(broadleaf->m_branchTextures[2], "bark_n"));
    EXPECT_EQ(atfTreeTexturePath("bark.png", false), "terrain/trees/bark.dds");
    EXPECT_EQ(atfTreeTexturePath("bark_n.png", false), "terrain/trees/bark_n.tga");
    // The file layer finds names whatever their case: billboard_n.TGA answers to ".tga".
    EXPECT_EQ(atfTreeTexturePath("billboard_n.png", false), "terrain/trees/billboard_n.tga");
    EXPECT_EQ(atfTreeTexturePath("bark.png", true), "terrain/trees/Christmas_Tree/bark.dds");
    // With no file under any extension the name comes back with the extension it was given, so the
    // later load fails with a name the log can show.
    EXPECT_EQ(atfTreeTexturePath("none.png", false), "terrain/trees/none.png");
    EXPECT_GE(broadleaf->m_branchTextures[1], 0);
    // Folders in either form go: "maps\trees/composite_d.png" is composite_d.dds.
    EXPECT_TRUE(is(broadleaf->m_compositeTextures[0], "composite_d"));
    EXPECT_EQ(atfTreeTexturePath("maps\\trees/composite_d.png", false), "terrain/trees/composite_d.dds");
    EXPECT_EQ(atfTreeTexturePath("maps/composite_n.png", false), "terrain/trees/composite_n.dds");
    // Both kinds of slash count as separators and the last one wins, whichever kind it is.
    EXPECT_EQ(atfTreeTexturePath("a/b\\c.tga", false), "terrain/trees/c.tga");
    // With bark2.tga and bark2.TGA both there, .tga wins.
    std::filesystem::copy_file(trees() / "bark_n.tga", trees() / "bark2.tga");
    // Needs a folder that tells upper from lower case; elsewhere this copy would meet the file
    // made just before and throw.
    std::filesystem::copy_file(trees() / "bark_n.tga", trees() / "bark2.TGA");
    EXPECT_EQ(atfTreeTexturePath("x\\y/bark2.png", false), "terrain/trees/bark2.tga");
    EXPECT_TRUE(is(atfLoadTreeTexture("x\\y/bark2.png", 16, false), "bark2"));
    dmsOpen(1, nullptr);
    testing::internal::CaptureStderr();
    // An empty name gives -1 and a message of its own, different from the one for a file that
    // can't be found.
    EXPECT_EQ(atfLoadTreeTexture("", 16, false), -1);
    atfLoadTreeTexture("gone.png", 16, false);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("W :0 0# Unable to load,  empty texture specified"), std::string::npos) << log;
    EXPECT_NE(log.find("W :0 0# Unable to load texture gone.png with path terrain/trees/"), std::string::npos) << log;
    // The legacy plain branch material shares the diffuse and detail maps.
    if (legacy_) {
        EXPECT_EQ(broadleaf->material(CTree::BRANCH_PLAIN)->textureName(0),
                  broadleaf->material(CTree::BRANCH)->textureName(0));
        // Without this, the equality above would also hold if both names were 0, that is, if
        // neither material had a texture.
        EXPECT_NE(broadleaf->material(CTree::BRANCH_PLAIN)->textureName(0), 0u);
        EXPECT_EQ(broadleaf->material(CTree::BRANCH_PLAIN)->textureName(1),
                  broadleaf->material(CTree::BRANCH)->textureName(1));
    }
    // The leaf depth material has the diffuse composite on the legacy path only.
    const oglMaterial* depth = broadleaf->material(CTree::LEAF_DEPTH);
    // Comparing the two truth values checks both paths at once: a texture has to be there on the
    // legacy path and must not be there on the core path.
    EXPECT_EQ(depth->textureName(0) != 0, legacy_);
    EXPECT_EQ(broadleaf->material(CTree::LEAF)->textureName(1), 0u);
}

// Materials that miss a buffer must still be built, with a single message for the whole load
// however many materials ask for it.
TEST_F(TreeTypes, CoreMaterialsWithoutTheInstanceBufferSayWhy)
{
    if (legacy_)
        GTEST_SKIP() << "core path only";
    testing::internal::CaptureStderr();
    Init();
    const std::string log = testing::internal::GetCapturedStderr();
    // No shader definitions here: no "dynamicglobal", said once, and no slot 5.
    const std::string said = "no buffer \"dynamicglobal\"";
    ASSERT_NE(log.find(said), std::string::npos);
    // The second search starts one character past the first match, so finding nothing means that
    // the message came once.
    EXPECT_EQ(log.find(said, log.find(said) + 1), std::string::npos);
    // Fewer than 6 slots means that slot 5, counted from 0, doesn't exist.
    EXPECT_LT(atfGetTree(1)->material(CTree::BRANCH)->textureSlotCount(), 6);
}

// Pass 4 picks the depth materials for branches and leaves whether normal maps are on or off. In
// pass 1 the plain ones serve only on the legacy path with normal maps off. Billboards have no
// depth material here, so for them the preference counts in both passes.
TEST_F(TreeTypes, PassMaterialsByPathAndNormalMaps)
{
    Init();
    CTree* tree = atfGetTree(1);
    ASSERT_NE(tree, nullptr);
    struct Case {
        int pass;
        int normals;
        int branch, leaf, billboard;
    } cases[] = {
        {1, 1, CTree::BRANCH, CTree::LEAF, CTree::BILLBOARD},
        {1, 0, legacy_ ? CTree::BRANCH_PLAIN : CTree::BRANCH, legacy_ ? CTree::LEAF_PLAIN : CTree::LEAF,
         legacy_ ? CTree::BILLBOARD_PLAIN : CTree::BILLBOARD},
        {4, 1, CTree::BRANCH_DEPTH, CTree::LEAF_DEPTH, CTree::BILLBOARD},
        {4, 0, CTree::BRANCH_DEPTH, CTree::LEAF_DEPTH, legacy_ ? CTree::BILLBOARD_PLAIN : CTree::BILLBOARD},
    };
    // The preference is global and outlives the test, so it is put back after the loop.
    const int saved = prefAppNormalmaps;
    for (const Case& c : cases) {
        scnSetRenderPass(c.pass);
        prefAppNormalmaps = c.normals;
        // Fills the CURRENT_ entries from the pass and the preference as they stand now, so it has
        // to be called after both are set and again after either changes.
        atfSelectTreeMaterials(tree);
        EXPECT_EQ(tree->material(CTree::CURRENT_BRANCH), tree->material(c.branch)) << c.pass << c.normals;
        EXPECT_EQ(tree->material(CTree::CURRENT_LEAF), tree->material(c.leaf)) << c.pass << c.normals;
        EXPECT_EQ(tree->material(CTree::CURRENT_BILLBOARD), tree->material(c.billboard)) << c.pass << c.normals;
        // Fronds have no plain variant, so their choice follows the pass alone.
        EXPECT_EQ(tree->material(CTree::CURRENT_FROND),
                  tree->material(c.pass == 4 ? CTree::FROND_DEPTH : CTree::FROND));
    }
    prefAppNormalmaps = saved;
    scnSetRenderPass(0);
}

// Views a part's bytes as vertices of type V without copying, so the pointer holds only while the
// buffer keeps that part unchanged. count is the number of whole vertices; a remainder means that
// V isn't the layout the part was written with.
template <class V>
const V* Vertices(int part, size_t& count)
{
    const std::vector<uint8_t>& bytes = atfGetTreeVertexBuffer()->partBytes(part);
    count = bytes.size() / sizeof(V);
    EXPECT_EQ(bytes.size() % sizeof(V), 0u);
    return reinterpret_cast<const V*>(bytes.data());
}

TEST_F(TreeTypes, LayoutsReadBackFromTheBuffer)
{
    Init();
    CTree* tree = atfGetTree(2); // extruded fronds: branches, fronds and leaves
    ASSERT_NE(tree, nullptr);
    SGeometry g;
    tree->GetGeometry(g, 1 | 2 | 4);
    const SGeometry::SIndexed& b = g.m_sBranches;
    size_t n = 0;
    // First, middle and last vertex: enough to catch a wrong stride or offset, which would grow
    // along the buffer.
    for (uint32_t v : {0u, b.m_nNumVertices / 2, b.m_nNumVertices - 1}) {
        const float* kit = b.m_pCoords + 3 * v;
        const float* position;
        const float* wind;
        if (legacy_) {
            const AtfBranchVertexLegacy* out = Vertices<AtfBranchVertexLegacy>(tree->m_branchPart, n);
            position = out[v].position;
            wind = out[v].wind;
        } else {
            const AtfBranchVertexCore* out = Vertices<AtfBranchVertexCore>(tree->m_branchPart, n);
            position = out[v].position;
            wind = out[v].wind;
        }
        ASSERT_EQ(n, b.m_nNumVertices);
        // Positions, normals and tangents change axes alike: x and z are negated and y is kept, a
        // half turn about y, so the winding of the triangles doesn't flip.
        EXPECT_EQ(position[0], -kit[0]);
        EXPECT_EQ(position[1], kit[1]);
        EXPECT_EQ(position[2], -kit[2]);
        // Matrix index and weight share one float by addition: index 3 with weight 0.25 is stored
        // as 3.25.
        EXPECT_FLOAT_EQ(wind[0], b.m_pWindMatrixIndices1[v] + b.m_pWindWeights1[v]);
        const float* normal = legacy_ ? Vertices<AtfBranchVertexLegacy>(tree->m_branchPart, n)[v].normal
                                      : Vertices<AtfBranchVertexCore>(tree->m_branchPart, n)[v].normal;
        const float* tangent = legacy_ ? Vertices<AtfBranchVertexLegacy>(tree->m_branchPart, n)[v].tangent
                                       : Vertices<AtfBranchVertexCore>(tree->m_branchPart, n)[v].tangent;
        EXPECT_EQ(normal[0], -b.m_pNormals[3 * v]);
        EXPECT_EQ(normal[2], -b.m_pNormals[3 * v + 2]);
        EXPECT_EQ(tangent[0], -b.m_pTangents[3 * v]);
        EXPECT_EQ(tangent[1], b.m_pTangents[3 * v + 1]);
    }
    // One strip primitive per branch level.
    EXPECT_EQ(atfGetTreeVertexBuffer()->primitiveCount(tree->m_branchPart), static_cast<int>(b.m_nNumLods));
    const SGeometry::SIndexed& f = g.m_sFronds;
    const std::vector<uint8_t>& fronds = atfGetTreeVertexBuffer()->partBytes(tree->m_frondPart);
    // A frond vertex takes 40 bytes on the legacy path and 32 on the core path.
    EXPECT_EQ(fronds.size(), f.m_nNumVertices * (legacy_ ? 40u : 32u));
    // Leaves: four corners a leaf; angle indices run over the 8 leaf angles.
    const SGeometry::SLeaf& level = g.m_pLeaves[0];
    if (legacy_) {
        const AtfLeafVertexLegacy* out = Vertices<AtfLeafVertexLegacy>(tree->m_leafParts[0], n);
        ASSERT_EQ(n, 4u * level.m_nLeafCount);
        // Ten leaves are enough to see the wrap: their indices run 0 to 7 and then 0 and 1.
        // Element 4 * k is the first corner of leaf k.
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(out[4 * k].angleIndex, static_cast<float>(k % 8));
        EXPECT_EQ(out[0].leafPosition[2], -level.m_pCoords[2]);
        EXPECT_FLOAT_EQ(out[0].wind[0], level.m_pWindMatrixIndices1[0] + level.m_pWindWeights1[0]);
        const SGeometry::SLeafCluster& c = level.m_pClusters[level.m_pClusterIndices[0]];
        // Corner 2 lies half a unit to the positive side in both directions before the origin
        // shift and the scaling. With origin 0.5 and width 2 that gives (0.5 - 0.5 + 0.5) * 2 = 1;
        // the height is handled the same way and then negated.
        EXPECT_FLOAT_EQ(out[2].corner[1], (c.m_fOriginX - 0.5f + 0.5f) * c.m_fWidth);
        EXPECT_FLOAT_EQ(out[2].corner[2], -(c.m_fOriginY - 0.5f + 0.5f) * c.m_fHeight);
    } else {
        const AtfLeafVertexCore* out = Vertices<AtfLeafVertexCore>(tree->m_leafParts[0], n);
        ASSERT_EQ(n, 4u * level.m_nLeafCount);
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(out[4 * k].angleIndex, static_cast<float>(k % 8));
        EXPECT_EQ(out[0].leafPosition[2], -level.m_pCoords[2]);
    }
    EXPECT_EQ(atfGetTreeVertexBuffer()->primitiveCount(tree->m_leafParts[0]), 1);
    // Billboard images follow each other in the table: each type starts after those before it.
    int running = 0;
    std::set<const CTree*> seen;
    for (int i = 0; i < atfGetTreeCount(); ++i) {
        const CTree* t = atfGetTree(i);
        // Failed entries are null, and entries of one model share a tree. Counting a shared tree
        // twice would push the expected start of the types after it too far.
        if (!t || !seen.insert(t).second)
            continue;
        // Element 8 of a record is the type's first image in the table. If the first tree has 3
        // images, the next one must start at 3.
        EXPECT_EQ(t->m_billboardRecords[0][8], static_cast<float>(running)) << i;
        running += t->m_billboardImages;
    }
    EXPECT_EQ(running, atfGetBillboardImageCount());
    EXPECT_EQ(atfGetBillboardTable().size(), 4u * static_cast<size_t>(running));
    EXPECT_TRUE(atfGetTree(5)->m_hasHorizontalBillboard); // billboards.atf
}

} // namespace

// The world's up is negative z here: the trunk stands on z = 0 and its top is at -10. The test
// checks one tree exactly, then the cases in which a tree is left out before or after being
// counted as tested.
TEST_F(TreeTypes, TrunkCollisionOnRealCapsules)
{
    // One upright capsule (radius 1, height 10), and a type of a capsule and a box.
    WriteModel("pole.atf", "atf.write_collision(s, [{'kind': 1, 'position': [0, 0, 0], 'dimensions': [1.0, 10.0, 0]}])\n"
                           "atf.write_collision_angles(s, [{'angles': [0, 0, 0]}])");
    WriteModel("mixed.atf", "atf.write_collision(s, [{'kind': 1, 'position': [0, 0, 0], 'dimensions': [1.0, 10.0, 0]},"
                            "{'kind': 2, 'position': [0, 0, 0], 'dimensions': [1.0, 2.0, 3.0]}])\n"
                            "atf.write_collision_angles(s, [{'angles': [0, 0, 0]}, {'angles': [0, 0, 0]}])");
    WriteList("<trees><tree name=\"pole.atf\"/><tree name=\"mixed.atf\"/><tree name=\"trunk.atf\"/></trees>");
    Init();
    ASSERT_NE(atfGetTree(0), nullptr);
    ASSERT_NE(atfGetTree(1), nullptr);
    SupercellSlot* slot = trnGetSlot(TRN_CENTER_SLOT);
    // The slot belongs to the terrain and is shared by the whole process, so it is copied here and
    // put back at the end.
    const SupercellSlot saved = *slot;
    AtfForestCells cells;
    slot->supercellX = slot->supercellY = 0;
    slot->forest = &cells;
    OBJECT owner{};
    // An identity matrix, so the tree's place in the world is the position handed to the call.
    owner.matrix[0] = owner.matrix[5] = owner.matrix[10] = owner.matrix[15] = 1.0f;
    owner.flags3 = OBJECT3_BOUNDSFIXED;
    const double at[3] = {100, 100, 0};
    TreeInstance* t = atfAddTreeInstance(&owner, 0, &cells, at, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->yaw, atfTreeYaw(100, 100));
    ASSERT_EQ(t->collisionMatrices.size(), 1u);

    // Through the trunk half way up, from 500 units before it to 500 beyond: a hit on its surface,
    // though both ends are far outside the tree's size.
    const float a[3] = {100 - 500, 100, -5}, b[3] = {100 + 500, 100, -5};
    float hit[3] = {}, param = -1;
    int tested = 0;
    TreeInstance* which = nullptr;
    EXPECT_TRUE(atfCollideSegmentObjectTrees(&owner, a, b, hit, &param, &tested, &which));
    EXPECT_EQ(which, t);
    EXPECT_NEAR(hit[1], 100.0f, 0.05f);
    EXPECT_NEAR(hit[2], -5.0f, 0.05f);
    // The hit must lie on the capsule's surface, one radius from the axis in the x-y plane.
    EXPECT_NEAR(std::hypot(hit[0] - 100.0f, hit[1] - 100.0f), 1.0f, 0.1f);
    // param is the fraction of the segment passed. It runs from x = -400 to 600, so a hit near x =
    // 99 gives 499 / 1000, about 0.499.
    EXPECT_NEAR(param, (hit[0] - a[0]) / 1000.0f, 1e-3f);
    EXPECT_TRUE(atfCollideSegmentTree(t, a, b, hit, &param));
    // Above the top, beside it, and past its foot: misses, each tested tree counted.
    const float over[2][3] = {{100 - 500, 100, -15}, {100 + 500, 100, -15}};
    const float beside[2][3] = {{100 - 500, 103, -5}, {100 + 500, 103, -5}};
    const float below[2][3] = {{100 - 500, 100, 5}, {100 + 500, 100, 5}};
    for (const auto* s : {over, beside, below}) {
        // Reset for each segment, so the 1 expected below can only come from this call.
        tested = 0;
        EXPECT_FALSE(atfCollideSegmentObjectTrees(&owner, s[0], s[1], hit, &param, &tested, &which));
        EXPECT_EQ(tested, 1);
        // which still pointed at the tree from the hit above, so null here means that a miss
        // clears it.
        EXPECT_EQ(which, nullptr);
    }
    // Far to one side the tree is not tested at all.
    const float far[2][3] = {{100 - 500, 400, -5}, {100 + 500, 400, -5}};
    tested = 0;
    // A segment 300 units to the side drops out on the tree's overall size, before any capsule
    // work, so the count stays 0, unlike the near misses above.
    EXPECT_FALSE(atfCollideSegmentObjectTrees(&owner, far[0], far[1], hit, &param, &tested));
    EXPECT_EQ(tested, 0);
    OBJECT stranger{};
    // The same segment that hit before, asked of an object that has no trees.
    EXPECT_FALSE(atfCollideSegmentObjectTrees(&stranger, a, b, hit, &param, &tested));
    // A tree without an owner, or of a type without collision objects, never collides.
    TreeInstance* free = atfAddTreeInstance(nullptr, 0, &cells, at, 0);
    EXPECT_FALSE(atfCollideSegmentTree(free, a, b, hit, &param));
    TreeInstance* bare = atfAddTreeInstance(&owner, 2, &cells, at, 0);
    ASSERT_NE(bare, nullptr);
    // A type without collision objects marks its instances with a flag when they are placed.
    EXPECT_TRUE(bare->flags & TREE_NO_COLLISION);
    EXPECT_FALSE(atfCollideSegmentTree(bare, a, b, hit, &param));

    // A type whose objects are not all capsules: never a hit, one log line for the type.
    TreeInstance* mixed = atfAddTreeInstance(&owner, 1, &cells, at, 0);
    ASSERT_NE(mixed, nullptr);
    CaptureStderr();
    EXPECT_FALSE(atfCollideSegmentTree(mixed, a, b, hit, &param));
    // Asked twice on purpose: the log line must come with the first call alone, which the find and
    // rfind comparison below confirms.
    EXPECT_FALSE(atfCollideSegmentTree(mixed, a, b, hit, &param));
    const std::string said = GetCapturedStderr();
    const std::string line = "Base tree collision objects count != tree collidematinv matrix count!";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << said;

    CaptureStderr();
    EXPECT_FALSE(atfIsTreeCollidable(-1));
    EXPECT_NE(GetCapturedStderr().find("[atfIsTreeCollidable] ERROR: No Basetrees!"), std::string::npos);
    EXPECT_TRUE(atfIsTreeCollidable(0));
    EXPECT_FALSE(atfIsTreeCollidable(2));
    EXPECT_EQ(atfTreeModelName(t), "terrain/trees/pole"); // the model name, its extension dropped

    // Clearance: the trees of the cells round the point count, culled or not (no culling ran).
    const float close[3] = {101.5f, 100, 0}, clear[3] = {105, 100, 0};
    // True means that a tree is in the way. The first point is 1.5 from the trunk's axis with a
    // distance of 1 to keep; the second is 5 away and is clear.
    EXPECT_TRUE(atfCheckTreeClearance(close, 1.0f));
    EXPECT_FALSE(atfCheckTreeClearance(clear, 1.0f));
    // y comes to 101.5, so this is the first point's distance of 1.5 taken along the other axis.
    const float acrossCells[3] = {100, 801.5f - 700, 0};
    EXPECT_TRUE(atfCheckTreeClearance(acrossCells, 1.0f));

    // Released while the slot still refers to cells; after the restore the slot points elsewhere,
    // and cells ends with the test.
    atfReleaseSlotTrees(&cells);
    *slot = saved;
}

// Tree rays append to a buffer that the caller shares with other hits, through a cursor and a
// count of free places. A hit moves both by one; a miss or a full buffer moves neither.
TEST_F(TreeTypes, RaysHitScenarioTreesAndLeaveAFullBufferAlone)
{
    // The physics world is made before the types are loaded and trees are placed, and it is
    // destroyed last, after the ray query.
    physCreateWorld();
    ASSERT_NE(physGetTreeSpace(), nullptr);
    WriteModel("pole.atf", "atf.write_collision(s, [{'kind': 1, 'position': [0, 0, 0], 'dimensions': [1.0, 10.0, 0]}])\n"
                           "atf.write_collision_angles(s, [{'angles': [0, 0, 0]}])");
    WriteList("<trees><tree name=\"pole.atf\"/></trees>");
    Init();
    SupercellSlot* slot = trnGetSlot(TRN_CENTER_SLOT);
    const SupercellSlot saved = *slot;
    AtfForestCells cells;
    slot->supercellX = slot->supercellY = 0;
    slot->forest = &cells;
    const float at[3] = {200, 300, 0};
    atfPlaceScenarioTree(0, at, true, 1.0f);
    ASSERT_EQ(atfGetScenarioTrees().size(), 1u);
    // Rays go through the physics geoms of the placed instance, so without them the hits below
    // would have nothing to find.
    ASSERT_FALSE(atfGetScenarioTrees()[0].instance->geoms.empty());
    atfCreateTreeRayQuery();

    trncdSegmentHit records[2] = {};
    trncdSegmentHit* cursor = records;
    int free = 2;
    // Straight down onto the trunk from above: start and end share x and y.
    const float top[3] = {200, 300, -100}, foot[3] = {200, 300, 50};
    EXPECT_TRUE(atfRayTestTrees(top, foot, &cursor, &free));
    EXPECT_EQ(cursor, records + 1);
    EXPECT_EQ(free, 1);
    EXPECT_EQ(records[0].object, nullptr);
    EXPECT_EQ(records[0].kind, 256);
    // The tolerance of 1.5 leaves room for the trunk's radius, as the hit lies on its surface and
    // not on the axis.
    EXPECT_NEAR(records[0].point[0], 200.0f, 1.5f);
    EXPECT_NEAR(records[0].point[1], 300.0f, 1.5f);
    // A ray beside it writes nothing.
    const float side[3] = {220, 300, -100}, sideFoot[3] = {220, 300, 50};
    EXPECT_FALSE(atfRayTestTrees(side, sideFoot, &cursor, &free));
    EXPECT_EQ(cursor, records + 1);
    // No place left: the record past the buffer is never written.
    free = 0;
    // The ray below is the one that hit before, so only the lack of a free place can make it
    // return false. The record behind the cursor is compared byte by byte with this copy.
    const trncdSegmentHit before = records[1];
    EXPECT_FALSE(atfRayTestTrees(top, foot, &cursor, &free));
    EXPECT_EQ(std::memcmp(&before, &records[1], sizeof before), 0);
    EXPECT_EQ(cursor, records + 1);

    // The segment-hit collection asks the trees only when told to, and only into a free place
    // beyond its reserve.
    trnObjectEntry* none[1] = {};
    struct Case {
        bool trees;
        int places, reserve, appended;
    } cases[] = {{false, 4, 0, 0}, {true, 4, 0, 1}, {true, 1, 0, 1}, {true, 2, 2, 0}, {true, 0, 0, 0}};
    // Free places must exceed the reserve: 4 and 1 places with reserve 0 take the hit, while 2
    // places with reserve 2, or no place at all, take none.
    for (const Case& c : cases) {
        trncdSegmentHit collected[4] = {};
        int places = c.places;
        EXPECT_EQ(trncdCollectSegmentHits(collected, &places, none, 0, top, foot, TRNCD_ALL, c.reserve, c.trees),
                  c.appended) << c.trees << " " << c.places << " " << c.reserve;
        EXPECT_EQ(places, c.places - c.appended);
        // The records start zeroed, so a kind of 0 means that the first one was left untouched.
        EXPECT_EQ(collected[0].kind, c.appended ? 256 : 0);
        if (c.appended) {
            EXPECT_NEAR(collected[0].point[0], 200.0f, 1.5f);
        }
    }

    atfPlaceScenarioTree(-1, nullptr, false, 1.0f);
    atfReleaseSlotTrees(&cells);
    *slot = saved;
    // The ray query goes before the physics world it was created in.
    atfDestroyTreeRayQuery();
    physDestroyWorld();
}
