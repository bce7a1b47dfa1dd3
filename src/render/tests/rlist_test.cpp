// Per-frame render lists: which list a part lands in, the sort orders and the pass masks.
#include "ogl_fixture.h"

#include "app/cam.h"
#include "app/pi.h"
#include "core/pref.h"
#include "core/world.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "render/frustum.h"
#include "render/rlist.h"
#include "render/scn.h"
#include "render/shadow.h"
#include "script/scenario.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <ode/ode.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Objects placed by hand are sorted into per-frame render lists, and the tests check which list
// each one reaches, in what order, and what the accessors return in each render pass. The usual
// path is part(), which files a unit sphere in the world list, then scnBuildRenderLists(), which
// walks that list, then where() or rlistGet() to look at the result. Preferences, the render pass,
// the scenario flag and the step hook are process-wide, so the fixture sets them before each test
// and resets several of them afterwards. The reflection height, the clip planes and the fast
// square root are tested without the fixture.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

std::vector<std::string> g_steps;
// The answer that recordStep gives when asked whether the water reflection is visible. Tests set
// it before building the lists.
int g_reflectionVisible;
// Installed as the scene's step hook. It returns 0 for each step except the reflection question,
// so reflection lists are built only when a test asks for them.
int recordStep(const char* step, int)
{
    g_steps.push_back(step);
    return std::strcmp(step, "waterIsReflectionVisible") == 0 ? g_reflectionVisible : 0;
}

class RenderLists : public OglTest {
protected:
    void SetUp() override
    {
        OglTest::SetUp();
        ASSERT_TRUE(obmainInit());
        float fogEnd = 10000.0f;
        uint32_t bits;
        // The render state takes a 32-bit word that carries the float's bit pattern. A numeric
        // conversion would store the integer 10000, whose bits read as a float are close to zero.
        std::memcpy(&bits, &fogEnd, sizeof bits);
        oglSetRenderState(oglRENDERSTATE_FOGEND, bits);
        // Camera at the origin looking along +z with a 90-degree side test.
        camUpdateShadowView(kIdentity);
        // With 90 degrees the view is as wide to each side as it is deep: at z = 10 it reaches x =
        // 10, and at z = 40 it reaches x = 40. The positions in the tests below are chosen against
        // that.
        frustumSetSideFactors(-1.0f, -1.0f, 1.0f, -1.0f);
        prefAppShadowsizeselect = 6;
        prefAppWaterreflections = 0;
        scnSetRenderPass(SCN_PASS_NORMAL);
        g_reflectionVisible = 0;
        scnSetStepHook(recordStep);
        ScenarioManager::GetInstance()->SetActive(false);
    }
    void TearDown() override
    {
        scnSetStepHook(nullptr);
        ScenarioManager::GetInstance()->SetActive(false);
        scnSetRenderPass(SCN_PASS_NORMAL);
        // The lists hold plain object pointers, so they are emptied before obmainKill() takes the
        // objects away.
        rlistClear();
        obmainKill();
        OglTest::TearDown();
    }

    // A unit sphere at (x, y, z) of the render frame.
    static OBJECT* part(float x, float y, float z, uint32_t flags = OBJECT_VISIBLE, uint32_t flags2 = 0,
                        uint32_t flags3 = 0)
    {
        // The new object is already in the world list, so a test only has to place it and build.
        // Tests do not free their parts; obmainKill() ends them.
        OBJECT* o = obNewWorldObject();
        std::memcpy(o->matrix, kIdentity, sizeof kIdentity);
        o->matrix[12] = x;
        o->matrix[13] = y;
        o->matrix[14] = z;
        o->radiusSq = 1.0f;
        o->flags = flags;
        o->flags2 = flags2;
        o->flags3 = flags3;
        return o;
    }

    // Searches the lists in the order of their numbers and returns the first that holds the
    // object, or RLIST_KINDS when none does. An object in several lists is reported under the
    // lowest number only, so use rlistGet() to check for a second listing.
    static RlistKind where(const OBJECT* o)
    {
        for (int k = 0; k < RLIST_KINDS; ++k)
            for (const OBJECT* p : *rlistGet(RlistKind(k)))
                if (p == o)
                    return RlistKind(k);
        return RLIST_KINDS;
    }
};

// The reflection plane is the water's (category 16, bit 0x10) below the eye, not debris's
// (bit 16) above the water.
TEST(ReflectionHeight, CastsAgainstTheWaterCategory)
{
    worldSetOrigin(Vec3d{0, 0, 0});
    physSetWorldOriginXY(0, 0);
    physCreateWorld();
    ASSERT_TRUE(physIsCreated());
    // The box is 1 unit high and is placed by its centre, so a centre at top - 0.5 puts the upper
    // face at top. For the water slab that is a centre at 4.5 and a face at 5.
    auto slab = [](double top, uint32_t category) {
        dGeomID g = dCreateBox(physGetRootSpace(), 50, 50, 1);
        dGeomSetPosition(g, 0, 0, top - 0.5);
        physSetCollideBits(g, category, ~0u);
        return g;
    };
    dGeomID water = slab(5, PHYS_CAT_WATER);
    dGeomID debris = slab(8, PHYS_CAT_DEBRIS);
    CamViewPoint view = camGetViewPoint();
    // The view point is global and this test has no fixture to reset it, so the old one is kept
    // and put back at the end.
    const CamViewPoint saved = view;
    view.eyeOffset = Vec3f{0, 0, 20}; // the eye 20 m up
    camSetViewPoint(view);
    float height = 0;
    EXPECT_TRUE(scnFindReflectionHeight(&height));
    // From 20 up, the debris face at 8 lies above the water face at 5, so a cast that did not
    // choose by category would stop at 8. The result has the opposite sign to the physics height:
    // 5 becomes -5.
    EXPECT_FLOAT_EQ(height, -5.0f);
    dGeomDestroy(water);
    EXPECT_FALSE(scnFindReflectionHeight(&height)); // debris alone reflects nothing
    dGeomDestroy(debris);
    camSetViewPoint(saved);
    physDestroyWorld();
}

// A test callback that returns true keeps its object out of the lists.
bool skipAlways(OBJECT*) { return true; }

// One case of the table: the position along the view, the three flag words, the shadow size
// preference (0 for off) and the list expected. RLIST_KINDS as the expectation means that no list
// may hold the part.
struct FlagRow {
    const char* what;
    float z;
    uint32_t flags, flags2, flags3;
    int shadowSize;
    RlistKind expect;
};

TEST_F(RenderLists, PartsLandByFlags)
{
    // Neighbouring rows change one condition at a time. A dynamic shadow part is dropped at shadow
    // size 0 and listed at 6, while OBJECT_USERDRAW keeps it even at 0. In the same way, 0x200000
    // in the second word lists a part that the view test alone would drop.
    const FlagRow rows[] = {
        {"plain", 10, OBJECT_VISIBLE, 0, 0, 6, RLIST_OPAQUE},
        {"not visible", 10, 0, 0, 0, 6, RLIST_KINDS},
        {"skip drawing", 10, OBJECT_VISIBLE | OBJECT_SKIPDRAWING, 0, 0, 6, RLIST_KINDS},
        {"hidden word 2", 10, OBJECT_VISIBLE, OBJECT2_HIDDEN, 0, 6, RLIST_KINDS},
        {"dyna shadow, shadows off", 10, OBJECT_VISIBLE | OBJECT_DYNASHADOW, 0, 0, 0, RLIST_KINDS},
        {"dyna shadow, shadows on", 10, OBJECT_VISIBLE | OBJECT_DYNASHADOW, 0, 0, 6, RLIST_OPAQUE},
        {"own body, shadows off", 10, OBJECT_VISIBLE | OBJECT_DYNASHADOW | OBJECT_USERDRAW, 0, 0, 0, RLIST_OPAQUE},
        {"behind the eye", -10, OBJECT_VISIBLE, 0, 0, 6, RLIST_KINDS},
        {"behind, always listed", -10, OBJECT_VISIBLE, 0x200000, 0, 6, RLIST_OPAQUE},
        {"beside the view", 10, OBJECT_VISIBLE, 0, 0, 6, RLIST_KINDS},
        {"blended", 10, OBJECT_VISIBLE, OBJECT2_BLENDED, 0, 6, RLIST_TRANSLUCENT},
        {"blended, no filter", 10, OBJECT_VISIBLE | OBJECT_NOFILTER, OBJECT2_BLENDED, 0, 6, RLIST_OPAQUE},
        {"near", 10, OBJECT_VISIBLE, OBJECT2_NEAR, 0, 6, RLIST_NEAR_OPAQUE},
        {"near blended", 10, OBJECT_VISIBLE, OBJECT2_NEAR | OBJECT2_BLENDED, 0, 6, RLIST_NEAR_TRANSLUCENT},
    };
    for (const FlagRow& r : rows) {
        // The object system is restarted for each row, so the world list holds only that row's
        // part.
        obmainKill();
        ASSERT_TRUE(obmainInit());
        prefAppShadowsizeselect = r.shadowSize;
        // The table has no x column, so this row is recognised by its text, and renaming it would
        // put the part back into view. At z = 10 the view ends at x = 10, far short of a unit
        // sphere at 100.
        const float x = std::strcmp(r.what, "beside the view") == 0 ? 100.0f : 0.0f;
        OBJECT* o = part(x, 0, r.z, r.flags, r.flags2, r.flags3);
        scnBuildRenderLists(obWorldList());
        EXPECT_EQ(where(o), r.expect) << r.what;
    }
}

// A scenario draws neither the far-reaching parts (third word 0x200 or 0x400) nor the dynamic
// shadow parts in the ordinary lists.
TEST_F(RenderLists, ScenarioModeHidesFarAndDynamicShadowParts)
{
    OBJECT* plain = part(0, 0, 10);
    OBJECT* far1 = part(0, 0, 10, OBJECT_VISIBLE, 0, 0x200);
    OBJECT* far2 = part(0, 0, 10, OBJECT_VISIBLE, 0, 0x400);
    OBJECT* dyn = part(0, 0, 10, OBJECT_VISIBLE | OBJECT_DYNASHADOW);
    // The own soldier's body carries the same bit and draws itself: a scenario keeps it.
    OBJECT* body = part(0, 0, 10, OBJECT_VISIBLE | OBJECT_DYNASHADOW | OBJECT_USERDRAW);
    // The first build, outside a scenario, proves that all five parts can be listed, so an absence
    // in the second build is due to the mode.
    scnBuildRenderLists(obWorldList());
    for (OBJECT* o : {plain, far1, far2, dyn, body})
        EXPECT_EQ(where(o), RLIST_OPAQUE);
    ScenarioManager::GetInstance()->SetActive(true);
    // where() also searches the light-volume list. With the shadow map off, that list should not
    // pick up parts which the ordinary lists leave out.
    ShadowMap::instance()->enabled = 0;
    scnBuildRenderLists(obWorldList());
    EXPECT_EQ(where(plain), RLIST_OPAQUE);
    EXPECT_EQ(where(far1), RLIST_KINDS);
    EXPECT_EQ(where(far2), RLIST_KINDS);
    EXPECT_EQ(where(dyn), RLIST_KINDS);
    EXPECT_EQ(where(body), RLIST_OPAQUE);
}

TEST_F(RenderLists, CallbacksGroupsAndChains)
{
    OBJECT* skipped = part(0, 0, 10);
    skipped->testCallback = skipAlways;
    OBJECT* group = part(0, 0, 10, OBJECT_VISIBLE | OBJECT_GROUP);
    OBJECT* terrain = part(0, 0, 10, OBJECT_VISIBLE | OBJECT_TERRAIN);
    OBJECT* head = part(0, 0, 10);
    OBJECT* member = part(0, 0, 12);
    // The member is now reached in two ways, through its head and as a world object of its own,
    // which is why the test counts its listings at the end.
    ASSERT_EQ(obAttachChain(head, member), 1);
    OBJECT* root = part(0, 0, 50);
    root->flags2 |= OBJECT2_BLENDED;
    OBJECT* ofRoot = part(0, 0, 20);
    ofRoot->modelRoot = root; // blended through its model's root
    const int total = scnBuildRenderLists(obWorldList());
    EXPECT_EQ(where(skipped), RLIST_KINDS);
    EXPECT_EQ(where(group), RLIST_KINDS);
    EXPECT_EQ(where(terrain), RLIST_KINDS);
    EXPECT_EQ(where(head), RLIST_OPAQUE);
    EXPECT_EQ(where(member), RLIST_OPAQUE);
    EXPECT_EQ(where(ofRoot), RLIST_TRANSLUCENT);
    // The four listed parts are head, member, root and ofRoot. The skipped part, the group and the
    // terrain part are not counted.
    EXPECT_EQ(total, 4);
    // A chain member met as a top-level object is skipped there (its head lists it once).
    int count = 0;
    for (const OBJECT* p : *rlistGet(RLIST_OPAQUE))
        count += p == member;
    EXPECT_EQ(count, 1);
}

// An instance of a pool model: its root group is filed again as the walk passes it and stays a
// world object, so its parts are listed frame after frame.
TEST_F(RenderLists, PoolInstancePartsAreListedEveryFrame)
{
    OBJECT* root = obNewWorldObject();
    std::strcpy(root->name, "pad_root");
    root->flags = OBJECT_VISIBLE | OBJECT_GROUP;
    OBJECT* slab = obCreateMeshObject("slab", 3, 1);
    slab->flags = OBJECT_VISIBLE | 0x200;
    slab->radiusSq = 1.0f;
    // The parent and child links are set by hand in both directions, so the tree is complete
    // before it is registered as a model.
    slab->parent = root;
    root->child = slab;
    POOL_OBJECT* model = obpoolRegisterModel("terrain\\spwn\\pad", root);
    ASSERT_NE(model, nullptr);
    float place[16];
    std::memcpy(place, kIdentity, sizeof place);
    place[14] = 10;
    OBJECT* instance = obpoolCreateInstanceAt(model, place);
    ASSERT_NE(instance, nullptr);
    OBJECT* part = instance->child;
    ASSERT_NE(part, nullptr);
    // One build would not be enough: the walk files the instance's root again as it passes, and a
    // root lost in that step would show only from the next frame on.
    for (int frame = 0; frame < 3; ++frame) {
        scnBuildRenderLists(obWorldList());
        EXPECT_EQ(where(part), RLIST_OPAQUE) << frame;
        EXPECT_EQ(where(instance), RLIST_KINDS) << frame;
        EXPECT_EQ(obPoolCount(), 1) << frame; // the model's root only
        EXPECT_NE(part->material, nullptr);
    }
}

TEST_F(RenderLists, InteriorsVanishBeyondTheCutOff)
{
    const int index = oglAddMaterial(nullptr);
    ASSERT_GE(index, 0);
    oglSetMaterialEntryName(index, "interior");
    // The lookup of interior materials is kept for the life of the process. If it ran before this
    // material got its name, the index is not recognised and the test cannot say anything.
    if (!piIsInteriorMaterial(index))
        GTEST_SKIP() << "interior materials were looked up earlier in this process";
    oglSetPerspective(60.0f, 1.0f, 5000.0f);
    const float fov = oglGetFieldOfView();
    // The cut-off is applied to distance * field of view / 90, and the two rooms come to 900 and
    // 1100 on that scale, one on each side of it. At a field of view of 60 they would stand at
    // 1350 and 1650.
    OBJECT* nearRoom = part(0, 0, 900.0f * 90.0f / fov);
    OBJECT* farRoom = part(0, 0, 1100.0f * 90.0f / fov);
    for (OBJECT* o : {nearRoom, farRoom})
        o->materialIndex = int16_t(index);
    scnBuildRenderLists(obWorldList());
    EXPECT_EQ(where(nearRoom), RLIST_OPAQUE);
    EXPECT_EQ(where(farRoom), RLIST_KINDS);
}

TEST_F(RenderLists, SortOrders)
{
    std::vector<OBJECT*> blended;
    // The depths 20, 60, 40 are neither rising nor falling, so the expected order 60, 40, 20 can
    // only come from sorting.
    for (float z : {20.0f, 60.0f, 40.0f})
        blended.push_back(part(0, 0, z, OBJECT_VISIBLE, OBJECT2_BLENDED));
    std::vector<OBJECT*> opaque;
    for (int i = 0; i < 5; ++i)
        opaque.push_back(part(0, 0, 10.0f + float(i)));
    scnBuildRenderLists(obWorldList());
    const auto& b = *rlistGet(RLIST_TRANSLUCENT);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0], blended[1]); // farthest first
    EXPECT_EQ(b[1], blended[2]);
    EXPECT_EQ(b[2], blended[0]);
    const auto& o = *rlistGet(RLIST_OPAQUE);
    ASSERT_EQ(o.size(), 5u);
    // Each part must not sort before its predecessor. Equal keys pass, so the test does not fix an
    // order among parts that compare the same. The comparison used depends on the GL profile.
    for (size_t i = 1; i < o.size(); ++i) {
        if (oglIsLegacyProfile())
            EXPECT_FALSE(scnCompareVertexData(o[i], o[i - 1]));
        else
            EXPECT_FALSE(scnCompareSortKey(o[i], o[i - 1]));
    }
}

TEST_F(RenderLists, AccessorsFollowThePassMask)
{
    OBJECT* a = part(0, 0, 10);
    OBJECT* b = part(0, 0, 12, OBJECT_VISIBLE, OBJECT2_BLENDED);
    scnBuildRenderLists(obWorldList());
    // The vector starts with three null entries to show that an accessor replaces the contents
    // instead of adding to them.
    std::vector<OBJECT*> out = {nullptr, nullptr, nullptr};
    scnGetOpaqueList(out);
    EXPECT_EQ(out, std::vector<OBJECT*>{a});
    scnGetBlendedList(out);
    EXPECT_EQ(out, std::vector<OBJECT*>{b});
    // Reflections off: the reflection accessors give empty copies.
    scnSetRenderPass(SCN_PASS_REFLECTION);
    scnGetOpaqueList(out);
    EXPECT_TRUE(out.empty());
    scnGetBlendedList(out);
    EXPECT_TRUE(out.empty());
    scnGetVertexBufferList(out);
    EXPECT_TRUE(out.empty());
    // The shadow pass reads the light-volume list.
    scnSetRenderPass(SCN_PASS_SHADOW);
    // The list is filled by hand with the blended part, which the opaque list does not hold, so
    // its appearance below proves which list was read.
    rlistSet(RLIST_LIGHTVOLUME, {b});
    scnGetOpaqueList(out);
    EXPECT_EQ(out, std::vector<OBJECT*>{b});
    // Copying a list onto itself changes nothing.
    std::vector<OBJECT*>& self = const_cast<std::vector<OBJECT*>&>(*rlistGet(RLIST_LIGHTVOLUME));
    scnGetOpaqueList(self);
    EXPECT_EQ(self, std::vector<OBJECT*>{b});
}

TEST_F(RenderLists, ReflectionListsWhileWaterReflects)
{
    prefAppWaterreflections = 1;
    // Reflection lists need both the preference and a visible reflection. The step hook supplies
    // the second through this value.
    g_reflectionVisible = 1;
    // The water plane at height 0 mirrors z: parts 10 behind the eye lie 10 ahead in the
    // mirrored view, inside the reflection volume.
    OBJECT* opaque = part(0, 0, -10);
    OBJECT* blended = part(0, 0, -10, OBJECT_VISIBLE, OBJECT2_BLENDED);
    OBJECT* nofilter = part(0, 0, -10, OBJECT_VISIBLE | OBJECT_NOFILTER, OBJECT2_BLENDED);
    OBJECT* water = part(0, 0, -10, OBJECT_VISIBLE, 0, OBJECT3_WATER);
    OBJECT* cockpit = part(0, 0, -10, OBJECT_VISIBLE, OBJECT2_NEAR);
    scnBuildRenderLists(obWorldList());
    const auto& ro = *rlistGet(RLIST_REFLECT_OPAQUE);
    const auto& rb = *rlistGet(RLIST_REFLECT_BLENDED);
    auto has = [](const std::vector<OBJECT*>& l, OBJECT* o) { return std::find(l.begin(), l.end(), o) != l.end(); };
    EXPECT_TRUE(has(ro, opaque));
    EXPECT_TRUE(has(ro, nofilter)) << "blended but unfiltered reflects as opaque";
    EXPECT_EQ(rb, std::vector<OBJECT*>{blended});
    EXPECT_FALSE(has(ro, water) || has(rb, water));
    EXPECT_FALSE(has(ro, cockpit) || has(rb, cockpit));
    EXPECT_FALSE(has(ro, blended));
    // Reflections off: nothing.
    prefAppWaterreflections = 0;
    scnBuildRenderLists(obWorldList());
    EXPECT_TRUE(rlistGet(RLIST_REFLECT_OPAQUE)->empty());
    EXPECT_TRUE(rlistGet(RLIST_REFLECT_BLENDED)->empty());
}

TEST_F(RenderLists, ScenarioLightVolumeTakesPartsOutsideTheCamera)
{
    ScenarioManager::GetInstance()->SetActive(true);
    ShadowMap* map = ShadowMap::instance();
    map->enabled = 1;
    // Light looking along +z from the origin: a 128-unit orthographic box.
    std::memcpy(map->lightView, kIdentity, sizeof kIdentity);
    // Dividing by 64 maps x and y from -64..64 to -1..1. Depth becomes (2z - 129) / 127, so z = 1
    // gives -1 and z = 128 gives 1. A part at x = 30 lands at 0.47 and is inside, one at x = 100
    // lands at 1.56 and is outside, and z = -10 gives -1.17, in front of the near plane.
    float ortho[16] = {1.0f / 64, 0, 0, 0, 0, 1.0f / 64, 0, 0, 0, 0, 2.0f / 127, 0, 0, 0, -129.0f / 127, 1};
    std::memcpy(map->lightProjection, ortho, sizeof ortho);
    OBJECT* behind = part(0, 0, -10); // outside the camera, inside the light volume? no: z < 1
    OBJECT* inside = part(30, 0, 50);
    OBJECT* outside = part(100, 0, 50);
    // At z = 40 the camera reaches only x = 40, while the light box reaches 64. The part can
    // therefore be listed only for the light.
    OBJECT* sideways = part(60, 0, 40); // outside the camera's 90 degrees, inside the light box
    OBJECT* blended = part(0, 0, 50, OBJECT_VISIBLE, OBJECT2_BLENDED);
    OBJECT* cell = part(0, 0, 50);
    POOL_OBJECT model = {};
    model.modelClass = POOL_CLASS_CELL;
    cell->model = &model;
    scnBuildRenderLists(obWorldList());
    const auto& lv = *rlistGet(RLIST_LIGHTVOLUME);
    auto has = [&](OBJECT* o) { return std::find(lv.begin(), lv.end(), o) != lv.end(); };
    EXPECT_FALSE(has(behind));
    EXPECT_TRUE(has(inside));
    EXPECT_FALSE(has(outside));
    EXPECT_TRUE(has(sideways));
    EXPECT_EQ(where(sideways), RLIST_LIGHTVOLUME);
    EXPECT_FALSE(has(blended));
    EXPECT_FALSE(has(cell));
    // The model is a local variable, but the object lives until TearDown, so the pointer is
    // removed before the model goes out of scope.
    cell->model = nullptr;
    // The shadow map is a single shared object that the fixture does not reset, so the test
    // switches it off itself.
    map->enabled = 0;
}

TEST_F(RenderLists, ShadowCasterSelection)
{
    OBJECT* caster = part(0, 0, 10, OBJECT_VISIBLE, OBJECT2_SHADOWCASTER, OBJECT3_CASTER);
    OBJECT* noThird = part(0, 0, 10, OBJECT_VISIBLE, OBJECT2_SHADOWCASTER, 0);
    OBJECT* dyn = part(0, 0, 10, OBJECT_VISIBLE, 0x200000, OBJECT3_CASTER);
    OBJECT* blended = part(0, 0, 10, OBJECT_VISIBLE, OBJECT2_SHADOWCASTER | OBJECT2_BLENDED, OBJECT3_CASTER);
    OBJECT* behind = part(0, 0, -10, OBJECT_VISIBLE, OBJECT2_SHADOWCASTER, OBJECT3_CASTER);
    // A caster needs its bit in the third word together with either OBJECT2_SHADOWCASTER or
    // 0x200000 in the second, and it must be unblended and in view. The last three parts but dyn
    // each miss one of these, which leaves 2.
    EXPECT_EQ(scnCollectShadowCasters(obWorldList()), 2);
    std::vector<OBJECT*> out;
    scnGetShadowCasterList(out);
    EXPECT_EQ(out, (std::vector<OBJECT*>{caster, dyn}));
    (void)noThird;
    (void)blended;
    (void)behind;
}

TEST(PlaneSet, SphereAgainstTheClipBox)
{
    ScnPlaneSet s;
    s.reset();
    // After a reset the box runs from -1 to 1. With radius 0.5, the centre point is 1 away from
    // the planes and clears them, x = 3 is 2 beyond a plane and is outside, and x = 1 lies on a
    // plane and crosses it.
    const float in[3] = {0, 0, 0}, out[3] = {3, 0, 0}, edge[3] = {1, 0, 0};
    EXPECT_FALSE(s.outside(in, 0.5f));
    EXPECT_EQ(s.result, 0u); // inside every plane
    EXPECT_TRUE(s.outside(out, 0.5f));
    EXPECT_FALSE(s.outside(edge, 0.5f));
    // A bit left in result marks a plane that the sphere still crosses, and 0 means that it lies
    // wholly inside.
    EXPECT_NE(s.result & 2u, 0u); // still crosses -x = 1 (it touches the centre)
    // Only planes in the active mask are tested. With none active, even the far sphere is not
    // reported as outside.
    s.active = 0;
    EXPECT_FALSE(s.outside(out, 0.5f));
}

// The square root halves the float's exponent and mantissa together: exact on even powers of
// two, (1.5 + m/2) 2^k for x = (1 + m) 2^(2k+1), (1 + m/2) 2^k for x = (1 + m) 2^(2k).
TEST(PlaneSet, FastSquareRootHalvesTheExponentAndMantissa)
{
    // For 3 = 1.5 * 2 the formula has m = 0.5 and k = 0, giving 1.5 + 0.25 = 1.75 where the true
    // root is about 1.732. For 6 = 1.5 * 4 it has m = 0.5 and k = 1, giving 1.25 * 2 = 2.5. The
    // expected values are those of the approximation, so an exact square root would fail this
    // test.
    const struct {
        float x, root;
    } rows[] = {{1.0f, 1.0f},  {4.0f, 2.0f},  {0.25f, 0.5f}, {2.0f, 1.5f},     {3.0f, 1.75f},
                {8.0f, 3.0f},  {5.0f, 2.25f}, {0.5f, 0.75f}, {1024.0f, 32.0f}, {6.0f, 2.5f}};
    for (const auto& r : rows)
        EXPECT_FLOAT_EQ(scnFastSqrt(r.x), r.root) << r.x;
}

} // namespace
