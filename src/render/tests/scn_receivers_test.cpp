// Shadow-receiving passes against recording stand-ins of the shadow map: which surfaces each
// "app.shadowreceivers" value lets receive, the terrain-object lists, the late pass, and the
// preferences and pass mask around them.
#include "render/scn_receivers.h"
#include "render/scn.h"
#include "render/rlist.h"
#include "render/tests/ogl_fixture.h"
#include "core/pref.h"
#include "world/ob.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<OBJECT*> g_bound;
std::vector<std::vector<float>> g_points;
std::vector<OBJECT*> g_late;
int g_begins, g_ends, g_normalDuring = -1, g_passDuring = -1;
std::vector<int> g_characterPasses; // the pass mask at each character draw

void begin() { ++g_begins; }
void end(int) { ++g_ends; }
bool bind(OBJECT* o)
{
    g_bound.push_back(o);
    g_normalDuring = prefAppNormalmaps;
    g_passDuring = scnGetRenderPass();
    return true;
}
bool select(const float p[3])
{
    g_points.push_back({p[0], p[1], p[2]});
    return p[0] < 1000; // the stand-in covers points left of x = 1000
}
std::vector<OBJECT*> late() { return g_late; }
std::vector<std::string> g_steps;
int step(const char* name, int)
{
    g_steps.emplace_back(name);
    return 0;
}
bool characters()
{
    g_characterPasses.push_back(scnGetRenderPass());
    return true;
}

const ScnReceiverHooks kHooks = {begin, end, bind, select, late, characters};

OBJECT* object(int modelClass, float distance, uint32_t flags2 = 0, uint32_t flags3 = 0)
{
    OBJECT* o = obCreateMeshObject("o", 3, 1);
    o->flags = OBJECT_VISIBLE | OBJECT_INDEXED | 0x100;
    o->modelClass = modelClass;
    o->viewDistance = distance;
    o->flags2 = flags2;
    o->flags3 = flags3;
    const uint16_t idx[3] = {0, 1, 2};
    std::memcpy(o->indices, idx, sizeof idx);
    o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1;
    return o;
}

class Receivers : public OglTest {
protected:
    void SetUp() override
    {
        OglTest::SetUp();
        ASSERT_TRUE(obmainInit());
        scnSetReceiverHooks(&kHooks);
        g_bound.clear();
        g_points.clear();
        g_late.clear();
        g_characterPasses.clear();
        g_begins = g_ends = 0;
        g_normalDuring = g_passDuring = -1;
        prefAppNormalmaps = 1;
        prefAppBspecular = 1;
    }
    void TearDown() override
    {
        scnSetReceiverHooks(nullptr);
        scnSetStepHook(nullptr);
        scnSetTerrainReceivers({}, {});
        rlistClear();
        prefAppShadowreceivers = 0;
        obmainKill();
        OglTest::TearDown();
    }
    bool bound(OBJECT* o) const { return std::find(g_bound.begin(), g_bound.end(), o) != g_bound.end(); }
};

TEST_F(Receivers, LatePassAloneLeavesTheMainPassToTerrainObjects)
{
    OBJECT* building = object(2, 10);
    OBJECT* tank = object(11, 10);
    OBJECT* near = object(0, 5);
    rlistSet(RLIST_OPAQUE, {building, tank});
    OBJECT* placer = object(0, 0);
    placer->matrix[12] = 5;
    scnSetTerrainReceivers({{4, {0, 0, 0, 1, 0, 0, 1, 2, 3}}, {1, {0, 0, 0, 0, 1, 0, 7, 8, 9}}, {2, {}}, {9, {0, 0, 0, 1, 1, 1, 2, 2, 2}}},
                           {{1, placer}, {2, placer}, {4, placer}});
    g_late = {near};
    prefAppShadowreceivers = SCN_RECEIVE_LATE;
    scnRenderShadowReceivers();
    EXPECT_TRUE(g_bound.empty());
    // Ids in ascending order, empty lists and ids without an object skipped, the third vertex
    // placed by the object's matrix.
    ASSERT_EQ(g_points.size(), 2u);
    EXPECT_EQ(g_points[0], (std::vector<float>{12, 8, 9}));
    EXPECT_EQ(g_points[1], (std::vector<float>{6, 2, 3}));
    scnRenderLateShadowReceivers();
    EXPECT_TRUE(bound(near));
    EXPECT_EQ(g_begins, 2);
    EXPECT_EQ(g_ends, 2);

    g_bound.clear();
    prefAppShadowreceivers = SCN_RECEIVE_STRUCTURES;
    scnRenderLateShadowReceivers();
    EXPECT_TRUE(g_bound.empty()) << "no late pass without 0x10";
}

struct ClassRow {
    int modelClass;
    float distance;
    uint32_t flags2, flags3;
    int receivers;
    bool receives;
};

TEST_F(Receivers, ClassesDistanceAndFlagsChooseTheReceivers)
{
    const ClassRow rows[] = {
        {11, 10, 0, 0, SCN_RECEIVE_STRUCTURES, false}, // vehicles only with 0x4
        {11, 10, 0, 0, SCN_RECEIVE_VEHICLES, true},
        {2, 10, 0, 0, SCN_RECEIVE_VEHICLES, false},    // structures only with 0x2
        {8, 10, 0, 0, SCN_RECEIVE_STRUCTURES, true},
        {7, 799, 0, 0, SCN_RECEIVE_LATE, true},         // grass whenever near enough
        {7, 800, 0, 0, 0x7F, false},
        {0, 10, 0x400, 0, SCN_RECEIVE_STRUCTURES, false}, // second-word 0x200400 needs 0x4
        {0, 10, 0x200000, 0, SCN_RECEIVE_VEHICLES, true},
        {9, 10, 0, OBJECT3_INTERIOR, 0x7F, false},
        {12, 10, 0, 0, 0, true},
    };
    for (const ClassRow& r : rows) {
        OBJECT* o = object(r.modelClass, r.distance, r.flags2, r.flags3);
        EXPECT_EQ(scnIsShadowReceiver(o, r.receivers), r.receives)
            << "class " << r.modelClass << " distance " << r.distance << " receivers " << r.receivers;
        g_bound.clear();
        rlistSet(RLIST_MULTITEXTURE, {o});
        prefAppShadowreceivers = r.receivers;
        scnRenderShadowReceivers();
        EXPECT_EQ(bound(o), r.receives);
    }
}

// The character models are drawn once more in the main receiving pass with 0x20, under the
// receiving pass mask (their draw tells that pass apart by it); the late pass never draws them.
TEST_F(Receivers, CharacterModelsReceiveOnlyWithTheirBit)
{
    const struct {
        int receivers;
        size_t draws;
    } rows[] = {{0x7F & ~SCN_RECEIVE_CHARACTERS, 0}, {SCN_RECEIVE_CHARACTERS, 1}, {0x7F, 1}};
    scnSetStepHook(step);
    for (const auto& r : rows) {
        g_characterPasses.clear();
        g_steps.clear();
        prefAppShadowreceivers = r.receivers;
        scnRenderShadowReceivers();
        scnRenderLateShadowReceivers();
        ASSERT_EQ(g_characterPasses.size(), r.draws) << r.receivers;
        // The step journal the pass-order checks read names the draw where it happens.
        EXPECT_EQ(size_t(std::count(g_steps.begin(), g_steps.end(), "tslAnimUpdateCorpses")), r.draws) << r.receivers;
        if (r.draws) {
            EXPECT_EQ(g_characterPasses[0], SCN_PASS_RECEIVE);
        }
    }
}

TEST_F(Receivers, PreferencesAndPassMaskComeBack)
{
    OBJECT* grass = object(7, 10);
    rlistSet(RLIST_OPAQUE, {grass});
    g_late = {grass};
    prefAppShadowreceivers = SCN_RECEIVE_LATE;
    for (int pass = 0; pass < 2; ++pass) {
        g_normalDuring = g_passDuring = -1;
        if (pass == 0)
            scnRenderShadowReceivers();
        else
            scnRenderLateShadowReceivers();
        EXPECT_EQ(g_normalDuring, 0);
        EXPECT_EQ(g_passDuring, SCN_PASS_RECEIVE);
        EXPECT_EQ(prefAppNormalmaps, 1);
        EXPECT_EQ(prefAppBspecular, 1);
        EXPECT_EQ(scnGetRenderPass(), SCN_PASS_NORMAL);
    }
    prefAppNormalmaps = 0;
    scnRenderShadowReceivers();
    EXPECT_EQ(prefAppNormalmaps, 0);
}

} // namespace
