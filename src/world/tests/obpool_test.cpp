// Pool models, instancing with the kind hooks, and the deferred release.
#include "world/obpool.h"
#include "world/ob.h"
#include "phys/cloth.h"
#include "render/oglmaterial.h"
#include "render/oglobject.h"
#include "render/scn.h"
#include "render/water.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Every test gets a freshly started object manager. Tests may leave models and instances behind,
// since the shutdown in TearDown removes them.
class Pool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(obmainInit()); }
    void TearDown() override { obmainKill(); }

    // Makes a visible node without a mesh and appends it as the parent's last child. A name too
    // long for the node's buffer is cut rather than written past its end.
    static OBJECT* node(const char* name, OBJECT* parent = nullptr)
    {
        OBJECT* o = obNewWorldObject();
        std::snprintf(o->name, sizeof o->name, "%s", name);
        o->flags = OBJECT_VISIBLE;
        if (parent) {
            o->parent = parent;
            OBJECT** link = &parent->child;
            while (*link)
                link = &(*link)->sibling;
            *link = o;
        }
        return o;
    }

    // root (group) > body (3 vertices, 1 triangle, chain member) , turret (DOF) > gun
    POOL_OBJECT* tank()
    {
        OBJECT* root = node("tank_root");
        root->flags = OBJECT_GROUP;
        OBJECT* body = obCreateMeshObject("body", 3, 1);
        body->flags = OBJECT_VISIBLE;
        body->parent = root;
        // Mesh objects are linked by hand. The body has to be the first child before the turret is
        // made, because the helper appends after whatever is already there.
        root->child = body;
        obSetComment(body, "hitmap"); // the model's text, shared by instances
        OBJECT* skirt = obCreateMeshObject("skirt", 3, 0);
        // The skirt hangs on the body's chain and not in the child list, yet it counts as an
        // object: root, body, skirt, turret and gun make five.
        obAttachChain(body, skirt);
        OBJECT* turret = node("turret", root);
        turret->flags = OBJECT_DOF;
        turret->dof = new DOF_NODE{};
        // A recognisable value, so that the tests can see it carried over into an instance's own
        // DOF_NODE.
        turret->dof->kindId = 55;
        node("gun", turret);
        return obpoolRegisterModel("vehicles\\ground\\Tank.mdl", root);
    }
};

TEST_F(Pool, RegisteredModelsAreFoundByNameOrPathAndFiledInThePoolList)
{
    POOL_OBJECT* m = tank();
    ASSERT_NE(m, nullptr);
    // The model's name is the last part of the path without its extension, in the path's own case.
    // The path itself is kept unchanged.
    EXPECT_STREQ(obpoolModelName(m), "Tank");
    EXPECT_STREQ(obpoolGetModelPath(m), "vehicles\\ground\\Tank.mdl");
    EXPECT_EQ(m->placeMode, 16);
    // Lookup ignores case, the direction of slashes and the extension, and takes either the bare
    // name or the path.
    for (const char* name : {"tank", "TANK", "vehicles/ground/tank", "vehicles\\ground\\Tank.mdl"})
        EXPECT_EQ(obpoolGetModel(name), m) << name;
    // A lookup needs the full name, so a prefix finds nothing, and a null name is answered with
    // null.
    EXPECT_EQ(obpoolGetModel("tan"), nullptr);
    EXPECT_EQ(obpoolGetModel(nullptr), nullptr);
    EXPECT_EQ(obpoolGetModelList().size(), 1u);
    EXPECT_EQ(obPoolList(), m->root);
    // The pool counts one entry for the model's root, not one for each of its five nodes.
    EXPECT_EQ(obPoolCount(), 1);
    // The nodes were created as world objects, so registering has to take them out of the world
    // list. This is read before the next calls create another loose node.
    EXPECT_EQ(obWorldCount(), 0); // the model's nodes are in no world list
    EXPECT_EQ(obFindPoolObject("TANK_ROOT"), m->root);
    // The folder and extension differ, but the name is again tank. Names are unique whatever their
    // case, so the second model is refused.
    EXPECT_EQ(obpoolRegisterModel("other/tank.flt", node("x")), nullptr); // name taken
    EXPECT_EQ(obpoolRegisterModel("x", nullptr), nullptr);
    EXPECT_EQ(obpoolModelName(nullptr), nullptr);
}

TEST_F(Pool, EveryCallMakesANewInstanceNamedAfterTheModel)
{
    POOL_OBJECT* m = tank();
    OBJECT* a = obpoolGetInstance("tank");
    OBJECT* b = obpoolGetInstance("tank");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_STREQ(a->name, "Tank");
    // Two instances of five objects each, the chained skirt included. The model's own nodes add
    // nothing to the world count.
    EXPECT_EQ(obWorldCount(), 2 * 5);
    EXPECT_EQ(obpoolGetInstance("nothing"), nullptr);
    EXPECT_EQ(obpoolCreateInstanceAt(nullptr, nullptr), nullptr);

    OBJECT* body = obFindInTree(a, "body");
    OBJECT* modelBody = obFindInTree(m->root, "body");
    ASSERT_NE(body, nullptr);
    EXPECT_NE(body, modelBody);
    EXPECT_EQ(body->parent, a);
    // Vertices and comment text are the model's own pointers, not copies. The shared flag checked
    // below marks this on the instance's node.
    EXPECT_EQ(body->baseVertices, modelBody->baseVertices); // shared, read-only
    EXPECT_EQ(body->comment, modelBody->comment);
    EXPECT_TRUE(body->flags2 & OBJECT2_SHAREDVERTS);
    // Each copied node keeps three links: the model it came from, the root of its own instance and
    // the model node it was copied from.
    EXPECT_EQ(body->model, m);
    EXPECT_EQ(body->modelRoot, a);
    EXPECT_EQ(body->modelNode, modelBody);
    ASSERT_NE(body->chain, nullptr);
    // The chain is copied as well, so one instance's skirt is a different object from the model's.
    EXPECT_NE(body->chain, modelBody->chain);
    EXPECT_STREQ(body->chain->name, "skirt");
    EXPECT_TRUE(body->chain->flags & OBJECT_ATTACHED);
    // A writable copy is the instance's own.
    ObStrided s{};
    ASSERT_EQ(obGetWritableVertices(body, &s), 3);
    // Asking for writable vertices gives this node its own array for all three vertices. The base
    // vertices stay shared, as the next check shows.
    EXPECT_NE(body->vertices, modelBody->baseVertices);
    EXPECT_EQ(obAllocBaseVertices(body), modelBody->baseVertices);

    OBJECT* turret = obFindInTree(a, "turret");
    ASSERT_NE(turret->dof, nullptr);
    // Each instance gets its own DOF_NODE, so moving one turret leaves the model and the other
    // instances alone. The kind is carried over and the flags hold just the copy mark.
    EXPECT_NE(turret->dof, obFindInTree(m->root, "turret")->dof);
    EXPECT_EQ(turret->dof->kindId, 55);
    EXPECT_EQ(turret->dof->flags, uint32_t(DOF_COPY));
    EXPECT_NE(obFindInTree(a, "gun"), nullptr);
}

// The passes draw only objects with a material: every model node with geometry gets one, kept
// when it has its own, and shared by the instances' copies of the node. An instance is a world
// object: filed again, it stays in the world list rather than joining the models.
TEST_F(Pool, InstancesShareTheirNodesMaterialsAndStayWorldObjects)
{
    OBJECT* root = node("house_root");
    root->flags = OBJECT_GROUP;
    OBJECT* walls = obCreateMeshObject("walls", 3, 1);
    walls->flags = OBJECT_VISIBLE | 0x200;
    walls->parent = root;
    root->child = walls;
    OBJECT* roof = obCreateMeshObject("roof", 3, 1);
    roof->flags = OBJECT_VISIBLE | 0x200;
    auto* own = new oglMaterial();
    // Takes the reference that the roof's pointer stands for, because the assignment below does
    // not count itself.
    refTake(own);
    roof->material = own;
    obAttachChain(walls, roof);
    OBJECT* empty = node("marker", root);
    OBJECT* group = obCreateMeshObject("lod", 3, 1);
    group->flags = OBJECT_LOD;
    group->parent = root;
    // Mesh nodes need both links set by hand. The children end up in the order walls, marker, lod,
    // hinge.
    empty->sibling = group;
    OBJECT* dof = obCreateMeshObject("hinge", 3, 1);
    dof->flags = OBJECT_DOF; // the lowest grouping word
    dof->parent = root;
    group->sibling = dof;
    POOL_OBJECT* m = obpoolRegisterModel("terrain\\bld\\house", root);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(walls->material, nullptr);
    EXPECT_EQ(walls->material->legacyMaterial, -1); // the default material at draw time
    EXPECT_EQ(roof->material, own);
    // No geometry means no material. The lod and hinge nodes below do have geometry, but their
    // grouping flags leave them without one too.
    EXPECT_EQ(empty->material, nullptr);
    EXPECT_EQ(group->material, nullptr);
    EXPECT_EQ(dof->material, nullptr);
    EXPECT_EQ(root->material, nullptr);

    // The translation is in elements 12 to 14, here 10, 20, 30. The rest is the identity.
    const float place[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    OBJECT* a = obpoolCreateInstanceAt(m, place);
    ASSERT_NE(a, nullptr);
    OBJECT* w = obFindInTree(a, "walls");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->material, walls->material);
    ASSERT_NE(w->chain, nullptr);
    EXPECT_EQ(w->chain->material, own);
    EXPECT_TRUE(m->root->flags2 & OBJECT2_POOL);
    EXPECT_FALSE(a->flags2 & OBJECT2_POOL);
    const int world = obWorldCount();
    // Linking an object that is already listed must neither count it twice nor move it to the
    // pool.
    obLinkObject(a);
    EXPECT_EQ(obWorldCount(), world);
    EXPECT_EQ(obPoolCount(), 1);
    // The instance is called house, while the model's root is house_root. Finding house among the
    // pool objects would mean that the instance had been filed there.
    EXPECT_EQ(obFindPoolObject("house"), nullptr);
    // The instance's references go with it; the model's stay.
    obDeleteTree(a);
    obpoolRunReleases();
    EXPECT_NE(walls->material, nullptr);
}

TEST_F(Pool, InstancesArePlacedWithTheMatrix)
{
    tank();
    float place[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    OBJECT* a = obpoolCreateInstance("vehicles/ground/tank", place, 1);
    ASSERT_NE(a, nullptr);
    // The matrix is written to every node checked, the nested gun as well as the root, and is not
    // accumulated down the tree. The position follows it: z is element 14, which is 30.
    for (OBJECT* o : {a, obFindInTree(a, "gun")}) {
        EXPECT_EQ(std::memcmp(o->matrix, place, sizeof place), 0);
        EXPECT_FLOAT_EQ(o->position[2], 30.0f);
    }
    EXPECT_EQ(obpoolCreateInstance("none", place, 1), nullptr);
}

// One row holds the flags and vertex count of a one-node model, and the state its instance should
// be in once created.
struct HookRow {
    uint32_t flags2, flags3;
    int vertices;
    ObDrawHook hook; // after all hooks ran
    bool cloth;
    const char* program; // of the instance's material, null: the model's untouched
};

class Hooks : public Pool, public ::testing::WithParamInterface<HookRow> {};

TEST_P(Hooks, KindsInOrderThenWaterWithGeometry)
{
    const HookRow& r = GetParam();
    // The root itself carries the mesh, so the object returned by the instancing call is the one
    // the hooks act on.
    OBJECT* root = obCreateMeshObject("surface", r.vertices, 0);
    root->flags2 = r.flags2;
    root->flags3 = r.flags3;
    root->textureName = "sea.dds";
    auto* shared = new oglMaterial();
    // This is the model's reference. An instance that shares the material raises the count to 2;
    // one that is given its own leaves it at 1.
    shared->ref();
    root->material = shared;
    POOL_OBJECT* m = obpoolRegisterModel("sea", root);
    ASSERT_NE(m, nullptr);
    OBJECT* o = obpoolCreateInstanceAt(m, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->drawHook, r.hook);
    EXPECT_EQ(clothIsRegistered(o), r.cloth);
    ASSERT_NE(o->material, nullptr);
    // A map set-up must not touch the shared material, or the model and its other instances would
    // change as well.
    EXPECT_FALSE(shared->usesProgram());
    if (r.program) {
        EXPECT_NE(o->material, shared);
        EXPECT_EQ(o->material->programName(), r.program);
        EXPECT_EQ(shared->referenceCount(), 1);
    } else {
        EXPECT_EQ(o->material, shared);
        EXPECT_EQ(shared->referenceCount(), 2);
    }
    // Releasing the instance also ends its cloth registration and returns its material reference,
    // so both kinds of row finish with a count of 1.
    obpoolQueueRelease(o);
    obpoolRunReleases();
    EXPECT_FALSE(clothIsRegistered(o));
    EXPECT_EQ(shared->referenceCount(), 1);
}

// With several flags the order decides. The normal map wins over the specular map, and either one
// keeps cloth from registering. Water runs last and replaces only the draw hook, so a normal map
// material or a cloth registration survives it. Without vertices, water sets no hook. The track
// flag picks the track hook with or without the plain water flag.
INSTANTIATE_TEST_SUITE_P(
    Rows, Hooks,
    ::testing::Values(
        // The map set-ups leave an object without a valid texture (no device here) unhooked; the
        // instance's own material shows which set-up ran.
        HookRow{OBJECT2_NORMALMAP, 0, 3, nullptr, false, "normalmap"},
        HookRow{0, OBJECT3_SPECULARMAP, 3, nullptr, false, "specularmap"},
        HookRow{OBJECT2_NORMALMAP, OBJECT3_SPECULARMAP, 3, nullptr, false, "normalmap"},
        HookRow{OBJECT2_CLOTH, 0, 3, clothDrawLegacy, true, nullptr},
        HookRow{OBJECT2_CLOTH | OBJECT2_NORMALMAP, 0, 3, nullptr, false, "normalmap"},
        HookRow{OBJECT2_CLOTH, OBJECT3_SPECULARMAP, 0, nullptr, false, "specularmap"},
        HookRow{0, OBJECT3_WATER, 3, waterObjectHook, false, nullptr},
        HookRow{0, OBJECT3_WATER | OBJECT3_WATERTRACK, 0, nullptr, false, nullptr},
        HookRow{OBJECT2_NORMALMAP, OBJECT3_WATER, 3, waterObjectHook, false, "normalmap"},
        HookRow{0, OBJECT3_WATER | OBJECT3_WATERTRACK, 3, waterTrackHook, false, nullptr},
        HookRow{OBJECT2_CLOTH, OBJECT3_WATERTRACK, 3, waterTrackHook, true, nullptr}));

TEST_F(Pool, ReleaseHappensOnlyInRunReleases)
{
    tank();
    OBJECT* a = obpoolGetInstance("tank");
    OBJECT* gun = obFindInTree(a, "gun");
    OBJECT* turret = obFindInTree(a, "turret");
    gun->flags2 |= OBJECT2_FLAGGED;
    // Puts the gun on the list of flagged draws. The turret has no such flag and stays off it.
    obForEachFlaggedDraw(a);
    EXPECT_TRUE(scnIsFlaggedObject(gun));
    EXPECT_FALSE(scnIsFlaggedObject(turret));
    // The turret is queued before the tree that contains it, and the tree is then queued twice.
    // The release has to take each object out just once.
    obpoolQueueRelease(turret); // inside the queued tree
    obpoolQueueRelease(a);
    obpoolQueueRelease(a); // twice
    EXPECT_TRUE(obIsRegistered(a));
    EXPECT_TRUE(obIsRegistered(gun));
    EXPECT_EQ(obWorldCount(), 5);
    obpoolRunReleases();
    EXPECT_FALSE(obIsRegistered(a));
    EXPECT_FALSE(obIsRegistered(gun));
    // The list of flagged draws must forget the gun too, or it would keep pointing at an object
    // that is gone.
    EXPECT_FALSE(scnIsFlaggedObject(gun));
    EXPECT_EQ(obWorldCount(), 0);
    obpoolQueueRelease(a); // gone: ignored
    obpoolQueueRelease(nullptr);
    POOL_OBJECT* m = obpoolGetModel("tank");
    obpoolQueueRelease(m->root); // the model's own nodes never go
    obpoolQueueRelease(obFindInTree(m->root, "gun"));
    obpoolRunReleases();
    EXPECT_TRUE(obIsRegistered(obFindInTree(m->root, "gun")));
    // The model stays and instances again.
    EXPECT_NE(obpoolGetInstance("tank"), nullptr);
}

TEST_F(Pool, FrameCallbacksKeepOrReleaseTheirObjects)
{
    OBJECT* keep = node("keep");
    OBJECT* drop = node("drop");
    // The return value decides: true keeps the object, false queues it for release.
    keep->frameCallback = [](OBJECT*) { return true; };
    drop->frameCallback = [](OBJECT*) { return false; };
    obUpdateObjects();
    EXPECT_TRUE(obIsRegistered(drop)); // queued, not yet released
    obpoolRunReleases();
    EXPECT_TRUE(obIsRegistered(keep));
    EXPECT_FALSE(obIsRegistered(drop));
}

TEST_F(Pool, ShutdownFreesEverythingAndStartsClean)
{
    tank();
    obpoolGetInstance("tank");
    // This instance is still queued when the shutdown comes, so the shutdown has to deal with a
    // queue that is not empty.
    obpoolQueueRelease(obpoolGetInstance("tank"));
    obmainKill();
    EXPECT_EQ(obWorldCount(), 0);
    EXPECT_EQ(obPoolCount(), 0);
    EXPECT_EQ(obpoolGetModel("tank"), nullptr);
    ASSERT_TRUE(obmainInit());
    // Registering the same name would be refused if the old model were still in the pool. The
    // restart also gives TearDown a running manager to stop.
    EXPECT_NE(tank(), nullptr);
}

} // namespace
