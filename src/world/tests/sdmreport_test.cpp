// The build report's model sections: statistics lines, the problems of a model's set-up and the
// ranking by drawing cost, from hand-made models.
#include "platform/plat_time.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/sdmbuild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>
#include <memory>

namespace {

// A model record with an optional base node (a mesh node of the given top z) and top-level
// branches of the given vertex counts.
struct TestModel {
    // Zero-initialised, so flags and box stay 0 unless a test sets them. SdmModelStats keeps a
    // pointer to this member, so a TestModel has to outlive the statistics made from it.
    POOL_OBJECT model{};
    // Holds each node made by node(), linked into the tree or not, so that the destructor deletes
    // each of them once.
    std::vector<OBJECT*> nodes;
    TestModel(const char* path, int32_t modelClass, int32_t placeMode, const char* baseName = nullptr,
              float baseTop = 0.0f, std::initializer_list<int> branches = {})
    {
        std::snprintf(model.path, sizeof model.path, "%s", path);
        // The name is what follows the last backslash: m\often gives often. A path without a
        // backslash is its own name.
        const char* name = std::strrchr(path, '\\') ? std::strrchr(path, '\\') + 1 : path;
        std::snprintf(model.name, sizeof model.name, "%s", name);
        model.modelClass = modelClass;
        model.placeMode = placeMode;
        model.root = node("root", 0);
        // Points at the slot the next node goes into: first the root's child, then the sibling of
        // the node just added. The branches therefore keep their given order, and a base node
        // comes last, or directly under the root if there are no branches.
        OBJECT** link = &model.root->child;
        // Each branch gets a radius of 1600, stored squared. The severity test relies on it for
        // its term 1600 / 800 = 2.
        for (int v : branches) {
            *link = node("branch", v);
            (*link)->radiusSq = 1600.0f * 1600.0f;
            link = &(*link)->sibling;
        }
        if (baseName) {
            *link = node(baseName, 1);
            (*link)->boxMin[0] = (*link)->boxMin[1] = -1.0f;
            (*link)->boxMax[0] = (*link)->boxMax[1] = 1.0f;
            (*link)->boxMax[2] = baseTop;
        }
    }
    ~TestModel()
    {
        // Each node is cut loose before it is deleted, so no deletion can reach a neighbour that
        // has its own entry in the list. The vertex count goes back to 0 because node() sets only
        // the number and attaches no vertices.
        for (OBJECT* n : nodes) {
            n->child = n->sibling = nullptr;
            n->vertexCount = 0;
            obDeleteObject(n);
        }
    }
    // Makes a node and records it for deletion, but doesn't link it; the caller has to do that.
    // The count is narrowed to 16 bits, so it must stay at or below 65535.
    OBJECT* node(const char* name, int vertices)
    {
        OBJECT* n = obNewWorldObject();
        std::snprintf(n->name, sizeof n->name, "%s", name);
        n->vertexCount = uint16_t(vertices);
        nodes.push_back(n);
        return n;
    }
};

// The deltas are taken over as given, without sorting. Callers have to pass them largest first,
// the order sdmAddSlopeDelta keeps.
SdmModelStats stats(const TestModel& m, int steep, int nonPlanar, std::initializer_list<float> deltas = {})
{
    SdmModelStats s;
    s.model = &m.model;
    s.steepPlaces = steep;
    s.nonPlanarPlaces = nonPlanar;
    s.slopeDeltas = deltas;
    return s;
}

} // namespace

TEST(SdmReport, SlopeDeltasStayLargestFirst)
{
    SdmModelStats s;
    // The second 3 has to stay beside the first: equal deltas are kept, not merged.
    for (float d : {3.0f, 5.0f, 1.0f, 3.0f})
        sdmAddSlopeDelta(s, d);
    EXPECT_EQ(s.slopeDeltas, (std::vector<float>{5.0f, 3.0f, 3.0f, 1.0f}));
}

TEST(SdmReport, ModelProblems)
{
    const std::vector<float> eleven(11, 2.0f); // d0 = d10 = 2
    // Modes 13 and 6 are the sheared cases below. For mode 13, 11 places of a kind are still
    // accepted and 12 are reported, for steep and non-planar places alike.
    TestModel sheared("terrain\\bld\\house", POOL_CLASS_BUILDING, 13);
    // The base node's top is compared with the slope deltas: 2.0 against 2 fits, 1.5 is 0.50 too
    // short and 2.5 is 0.50 too high. The name only has to contain the base word, as xtopbasex
    // shows.
    TestModel bases("terrain\\bld\\tower", POOL_CLASS_BUILDING, 11, "bottombase", 2.0f);
    TestModel shortBase("terrain\\bld\\tower2", POOL_CLASS_BUILDING, 11, "xtopbasex", 1.5f);
    TestModel highBase("terrain\\bld\\tower3", POOL_CLASS_BUILDING, 5, "topbase", 2.5f);
    TestModel noBase("terrain\\bld\\tower4", POOL_CLASS_BUILDING, 11);
    TestModel deep("terrain\\bld\\cellar", POOL_CLASS_BUILDING, 6);
    deep.model.boxMax[2] = 0.02f; // reaches below its origin
    TestModel old("terrain\\bld\\old", POOL_CLASS_TERRAIN, 3);
    // This model and free16 have a box top of 5.0, far beyond the 0.02 that makes the cellar
    // underground, yet modes 12 and 16 report nothing.
    TestModel convex("terrain\\bld\\wall", POOL_CLASS_BUILDING, 12);
    convex.model.boxMax[2] = 5.0f;
    TestModel free16("terrain\\bld\\free", POOL_CLASS_BUILDING, 16);
    free16.model.boxMax[2] = 5.0f;
    // Each problem text starts with its own separator because the report puts the texts straight
    // after the model's path. Where a row has several, their order counts too. For mode 11 the
    // non-planar count works the other way round: 12 places are fine and 10 make the mode
    // improper.
    struct {
        SdmModelStats s;
        const char* problems;
    } rows[] = {
        {stats(sheared, 0, 12), "; improper place mode"},
        {stats(sheared, 0, 11), ""},
        {stats(sheared, 12, 0), "; too many steep places for sheared building"},
        {stats(sheared, 11, 0), ""},
        {stats(bases, 0, 12, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}), ""},
        {stats(bases, 0, 10, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}), "; improper place mode"},
        {stats(shortBase, 0, 12, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}), "; base is 0.50 units too short"},
        {stats(highBase, 0, 12, {2}), "; base is 0.50 units too high; deprecated place mode"},
        {stats(noBase, 0, 12), "; base object missing"},
        {stats(deep, 12, 0), "; underground; too many steep places for sheared building"},
        {stats(old, 0, 12), "; improper place mode; deprecated place mode"},
        {stats(convex, 20, 20), ""},
        {stats(free16, 0, 0), ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(sdmModelProblems(r.s), r.problems)
            << r.s.model->name << " steep " << r.s.steepPlaces << " non-planar " << r.s.nonPlanarPlaces;
}

TEST(SdmReport, SeverityRanksCostlyModelsByPlacements)
{
    std::ostringstream log;
    log << std::fixed << std::setprecision(2);
    // The build state is shared by the whole process, so entries left by an earlier test would
    // show up in the ranking unless they are cleared first.
    SdmBuildState& s = sdmBuildState();
    s.log = &log;
    s.modelStats.clear();
    // The branches hold 1800 vertices together, but none is above 600, so the model must not be
    // listed: the limit applies to a branch, not to the sum.
    TestModel plain("m\\plain", POOL_CLASS_BUILDING, 13, nullptr, 0, {600, 600, 600});     // 600 vertices, 3 branches
    TestModel once("m\\once", POOL_CLASS_BUILDING, 13, nullptr, 0, {601});
    TestModel often("m\\often", POOL_CLASS_BUILDING, 13, nullptr, 0, {601});
    TestModel ground("m\\ground", POOL_CLASS_CELL, 16, nullptr, 0, {5000});
    // Three meshes in the one branch: 3 is not above the limit, 4 is.
    TestModel three("m\\three", POOL_CLASS_BUILDING, 13, nullptr, 0, {100});
    TestModel four("m\\four", POOL_CLASS_BUILDING, 13, nullptr, 0, {100});
    // Extra meshes are pushed to the front of the branch's child list. With the branch itself,
    // three has 3 meshes and 300 vertices, and four has 4 meshes and 400 vertices.
    for (TestModel* m : {&three, &four})
        for (int k = 0; k < (m == &three ? 2 : 3); ++k) {
            OBJECT* extra = m->node("mesh", 100);
            extra->sibling = m->model.root->child->child;
            m->model.root->child->child = extra;
        }
    for (TestModel* m : {&plain, &once, &often, &ground, &three, &four})
        sdmModelStatsOf(&m->model).instances = m == &often ? 100 : 1;
    // The model four enters by its mesh count alone: 400 / 600 + 4 + 1 / 100 + 2 = 6.68. The
    // models often and once differ only in placements, 100 against 1, which adds 1.00 or 0.01 and
    // sets their order.
    sdmWriteModelSeverityReport();
    // 601 / 600 + 1 mesh + N / 100 + 1600 / 800
    EXPECT_EQ(log.str(), "\n\n========================================\n====== Model Performance Severity ======\n"
                         "========================================\n6.68: m\\four\n5.00: m\\often\n4.01: m\\once\n");
    // The statistics refer to models on this stack frame and the log pointer to a local stream, so
    // both have to go before the test returns.
    s.modelStats.clear();
    s.log = nullptr;
}

TEST(SdmReport, StatsSectionsSkipContainersAndGround)
{
    std::ostringstream log;
    log << std::fixed << std::setprecision(2);
    SdmBuildState& s = sdmBuildState();
    s.log = &log;
    s.modelStats.clear();
    TestModel house("m\\house", POOL_CLASS_BUILDING, 13);
    TestModel free16("m\\tree", POOL_CLASS_TERRAIN, 16);
    TestModel container("m\\group", POOL_CLASS_BUILDING, 2);
    container.model.flags = POOL_INSTANCE_ONLY;
    TestModel ground("m\\grass", POOL_CLASS_CELL, 3);
    // The entry is filled completely before the next sdmModelStatsOf call adds another one, so
    // nothing depends on the reference outliving that.
    SdmModelStats& h = sdmModelStatsOf(&house.model);
    h.instances = 3, h.steepPlaces = 1, h.nonPlanarPlaces = 12;
    // The largest delta is added in the middle, so 4.50 in the report shows that the order was
    // kept. With 12 non-planar places, mode 13 also earns the house its line under the problems.
    for (float d : {1.0f, 4.5f, 2.25f})
        sdmAddSlopeDelta(h, d);
    sdmModelStatsOf(&free16.model).instances = 7;
    sdmModelStatsOf(&container.model).instances = 1;
    sdmModelStatsOf(&ground.model).instances = 1;
    s.missingTopBases.insert("m\\top");
    // A start 2500 ms ago has to print as 2 seconds, as the fraction is dropped. That leaves about
    // half a second before the figure would turn to 3.
    sdmWriteReport(platMonotonicMs() - 2500);
    const std::string text = log.str();
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the report begins with the line.
    EXPECT_EQ(text.rfind("\n\nbuild process completed in: 2 seconds.\n", 0), 0u) << text;
    EXPECT_NE(text.find("============= Model Stats ==============\n========================================\n"
                        "m\\house: total instance count(3); steep places(1); non-planar places(12); "
                        "max slope delta(4.50); max capped slope delta:(0.00)\nm\\tree: total instance count(7)\n\n\n"),
              std::string::npos)
        << text;
    // The blank lines right after the house show that the tree, which has no problem, is not
    // listed here.
    EXPECT_NE(text.find("============ Model Problems ============\n========================================\n"
                        "m\\house; improper place mode\n\n\n\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("====== Missing Place 11 Top-Bases ======\n========================================\nm\\top\n"),
              std::string::npos);
    EXPECT_EQ(text.find("grass"), std::string::npos);
    EXPECT_EQ(text.find("group"), std::string::npos);
    // Writing the report also empties the set, so a second report would not repeat the names.
    EXPECT_TRUE(s.missingTopBases.empty());
    EXPECT_NE(text.find("============== End of Log ==============\n========================================\n\n"),
              std::string::npos);
    s.modelStats.clear();
    s.log = nullptr;
}

TEST(SdmReport, UnusedModelsArePoolModelsWithoutPlacements)
{
    std::ostringstream log;
    SdmBuildState& s = sdmBuildState();
    s.log = &log;
    s.modelStats.clear();
    // Two rows should remain. The model used has a placement, and the vehicle, the cloud and the
    // model of no class are left out by their class. The rock is registered last but expected
    // first, so the list is sorted.
    struct {
        const char* path;
        int32_t modelClass;
    } rows[] = {{"m\\used", POOL_CLASS_BUILDING}, {"m\\unused", POOL_CLASS_BUILDING}, {"m\\tank", POOL_CLASS_VEHICLE},
                {"m\\cloud", POOL_CLASS_CLOUD},   {"m\\plain", POOL_CLASS_NONE},     {"m\\rock", POOL_CLASS_TERRAIN}};
    for (const auto& r : rows) {
        OBJECT* root = obNewWorldObject();
        // Skips the two characters of the folder prefix, the m and one backslash.
        std::snprintf(root->name, sizeof root->name, "%s", r.path + 2);
        POOL_OBJECT* m = obpoolRegisterModel(r.path, root);
        ASSERT_NE(m, nullptr);
        m->modelClass = r.modelClass;
        if (std::strcmp(r.path, "m\\used") == 0)
            sdmModelStatsOf(m).instances = 1;
    }
    sdmWriteReport(0);
    EXPECT_NE(log.str().find("============ Unused Models =============\n========================================\n"
                             "m\\rock\nm\\unused\n\n\n"),
              std::string::npos)
        << log.str();
    // The entry for the used model refers to a pool model, so the statistics are cleared before
    // the pool is torn down.
    s.modelStats.clear();
    s.log = nullptr;
    obpoolKill();
}

TEST(SdmModelText, FolderOfThePathThenTheName)
{
    // The pool's path ends in the model's own name; the report shows it once.
    const struct {
        const char* path;
        const char* name;
        const char* shown;
    } rows[] = {{"terrain/bld/barn", "barn", "terrain/bld/barn"},
                {"terrain\\bld\\barn", "barn", "terrain\\bld\\barn"},
                {"terrain\\bld/barn", "barn", "terrain\\bld/barn"},
                {"terrain/bld\\barn", "barn", "terrain/bld\\barn"},
                {"barn", "barn", "barn"}};
    // Either separator may come last, and each has to come out as it went in. A path without a
    // folder gives just the name.
    for (const auto& r : rows) {
        POOL_OBJECT m{};
        std::snprintf(m.path, sizeof m.path, "%s", r.path);
        std::snprintf(m.name, sizeof m.name, "%s", r.name);
        EXPECT_EQ(sdmModelText(&m), r.shown) << r.path;
    }
}
