// Vehicle model setup over trees built in code: levels and their ranges, damage objects, tags of
// animated parts, colliders, shared edges of the hit box, fire directors, views, sights and the
// placement helpers.
#include "veh/vehmodel.h"

#include "app/rnmain.h"
#include "core/world.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "veh/tests/vehdata_fixture.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehcomm.h"
#include "veh/vehdraw.h"
#include "veh/vehmount.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "world/dof.h"
#include "world/ent.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Compares whole lines, so a message that merely contains the text does not count. A false result
// rules out that exact wording and nothing more.
bool has(const std::vector<std::string>& lines, const std::string& text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Fixture for setup over a tree built by hand. Tests hang nodes below root_, fill type_ where
// names or loadouts matter, then run setup() and read the results from d_. The tree belongs to the
// fixture, while d_ only points into it, and the DOF parameters live in params_.
class VehSetup : public VehDataTest {
protected:
    void SetUp() override
    {
        // The base fixture comes up first and the object system second, because node() below
        // already allocates an object.
        VehDataTest::SetUp();
        ASSERT_TRUE(obmainInit());
        root_ = node("tank");
        d_.root = root_;
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp. d_ holds bare pointers into the tree, so it
        // is cleared while the nodes still exist, and the tree goes before the object system that
        // made it. params_ is a member and outlives all of this, so DOF records keep valid
        // parameters until their nodes are gone.
        d_.reset();
        obDeleteTree(root_);
        obmainKill();
        VehDataTest::TearDown();
    }
    static OBJECT* node(const char* name, OBJECT* parent = nullptr, const char* comment = nullptr)
    {
        OBJECT* o = obNewWorldObject();
        std::snprintf(o->name, sizeof o->name, "%s", name);
        // The group flag matters to tests that rely on comments: setup reads the animated part
        // tags of a node that carries it. dof() and mesh() replace the flags and so drop it.
        o->flags = OBJECT_VISIBLE | OBJECT_GROUP;
        // Without a parent the node stays detached, as needed for models that are registered with
        // the pool instead of hung below root_.
        if (parent)
            obtreeAppendChild(parent, o);
        if (comment)
            obSetComment(o, comment);
        return o;
    }
    // Makes a node with a DOF record of the given kind and number. The number counts from 0, while
    // names and tags in comments count from 1, so number 1 belongs to gear 2.
    OBJECT* dof(const char* name, int kind, int number, OBJECT* parent, const char* comment = nullptr)
    {
        OBJECT* o = node(name, parent, comment);
        o->flags = OBJECT_VISIBLE | OBJECT_DOF;
        o->dof = new DOF_NODE{};
        // Each parameter block has its own allocation, so the pointer stored in the DOF record
        // stays valid when the vector grows. The newest block is params_.back(), which a test can
        // fill in right after calling dof().
        params_.push_back(std::make_unique<DOF_PARAMS>());
        *params_.back() = {};
        o->dof->params = params_.back().get();
        o->dof->kindId = uint16_t(kind);
        o->dof->instanceId = uint16_t(number);
        return o;
    }
    // A triangle mesh of the given vertices and index triples.
    static OBJECT* mesh(const char* name, OBJECT* parent, const std::vector<std::array<float, 3>>& v,
                        const std::vector<int>& tris = {})
    {
        // The triangle count is the index count divided by three, but the loop below copies every
        // index, so tris must hold whole triples. With no triples the mesh has vertices only,
        // which is enough for the extent and radius checks.
        OBJECT* o = obCreateMeshObject(name, int(v.size()), int(tris.size() / 3));
        o->flags = OBJECT_VISIBLE;
        for (size_t i = 0; i < v.size(); ++i)
            std::memcpy(o->baseVertices[i].pos, v[i].data(), sizeof(float) * 3);
        for (size_t i = 0; i < tris.size(); ++i)
            o->indices[i] = uint16_t(tris[i]);
        // A mesh without a parent is left to the caller, who chains it, registers it as a pool
        // model or deletes it.
        if (parent)
            obtreeAppendChild(parent, o);
        return o;
    }
    // A nonzero own sets the model up as the player's own vehicle, which adds the cockpit model
    // and the sight draws.
    int setup(int own = 0) { return vehSetupModel(&d_, &type_, own); }

    OBJECT* root_ = nullptr;
    VehicleObjectData d_;
    VehicleType type_;
    std::vector<std::unique_ptr<DOF_PARAMS>> params_;
};

TEST_F(VehSetup, LowestPointFromLevelOneOrTheWholeModel)
{
    // Model z points down, so heights are the negated z values: z from -1 to 3 gives a lowest
    // point of -3 and a highest of 1.
    OBJECT* body = mesh("body", root_, {{0, 0, -1}, {0, 0, 3}});
    capture();
    setup();
    EXPECT_TRUE(has(messages(), "Cannot find LOD1, using entire object for lowest point check"));
    EXPECT_FLOAT_EQ(d_.lowestPoint, -3);
    EXPECT_FLOAT_EQ(d_.highestPoint, 1);
    EXPECT_EQ(body->depthBias, 1);

    OBJECT* lod1 = node("lod1", root_);
    mesh("hull", lod1, {{0, 0, -0.5f}, {0, 0, 1.5f}});
    // If this mesh counted, its z of 9 would push the lowest point to -9. The hidden flag keeps it
    // out and leaves the hull's 1.5 as the largest z.
    OBJECT* hidden = mesh("hidden", lod1, {{0, 0, 9}});
    hidden->flags2 |= OBJECT2_HIDDEN;
    // A value that setup would not choose itself. The first run, without a first level, set 1;
    // with "lod1" present the 15 has to survive.
    body->depthBias = 15;
    // reset() drops the root together with the rest, so it has to be set again before another
    // setup.
    d_.reset();
    d_.root = root_;
    capture();
    setup();
    EXPECT_FALSE(has(messages(), "Cannot find LOD1, using entire object for lowest point check"));
    EXPECT_FLOAT_EQ(d_.lowestPoint, -1.5f);
    EXPECT_FLOAT_EQ(d_.highestPoint, 0.5f);
    EXPECT_EQ(body->depthBias, 15);
    EXPECT_EQ(d_.lods[0], lod1);
    EXPECT_EQ(d_.lods[1], nullptr);

    // A person stands on his lowest point: that becomes 0 and the highest becomes the full height,
    // here 0.5 + 1.5 = 2.
    type_.Type = VEH_TYPE_PERSON;
    setup();
    EXPECT_FLOAT_EQ(d_.lowestPoint, 0);
    EXPECT_FLOAT_EQ(d_.highestPoint, 2);
}

// A damage object's component is the index of its name in the type's list plus one, with 0 for
// none: "turret" is index 0 and gets 1, "track" is index 2 and gets 3. The search takes the
// outside group before the inside one.
TEST_F(VehSetup, DamageObjectsOutsideBeforeInside)
{
    const char* names[] = {"turret", "engine", "track", "gone"};
    type_.componentCount = 4;
    for (int i = 0; i < 4; ++i)
        std::snprintf(type_.componentNames[i], 32, "%s", names[i]);
    OBJECT* hitmap = node("hitmap", root_);
    OBJECT* outside = node("outside", hitmap);
    OBJECT* inside = node("inside", hitmap);
    OBJECT* turretOut = mesh("turret", outside, {{3, 4, 0}});
    // The same name exists in both groups. The outer turret takes the number and this one stays at
    // 0.
    OBJECT* turretIn = mesh("turret", inside, {{0, 0, 0}});
    OBJECT* engine = mesh("engine", inside, {{0, 0, 0}});
    OBJECT* chained = mesh("engine_part", nullptr, {{0, 0, 0}});
    // The chained mesh has a name that is not in the list, so its number can only come from the
    // head of its chain.
    obAttachChain(engine, chained);
    OBJECT* track = mesh("track", outside, {{0, 0, 0}});
    capture();
    setup();
    const auto log = messages();
    EXPECT_EQ(turretOut->component, 1);
    EXPECT_EQ(turretIn->component, 0);
    EXPECT_EQ(engine->component, 2);
    EXPECT_EQ(chained->component, 2);
    EXPECT_EQ(track->component, 3);
    EXPECT_TRUE(has(log, "Unable to find damage object gone in object tank"));
    EXPECT_FLOAT_EQ(d_.hitRadius, 6.0f); // vertex (3, 4, 0) is 5 from the origin, plus 1
    EXPECT_EQ(d_.outside, outside);
    EXPECT_TRUE(outside->flags2 & OBJECT2_NOCHILDREN);
}

// The lists have fixed sizes: eight gear parts, and eight engines numbered from 1 in the comments
// and from 0 in the arrays. What doesn't fit is dropped.
TEST_F(VehSetup, TagsOfAnimatedPartsKeepFixedLists)
{
    // Nine parts for eight places: gear0 to gear7 are kept in tree order and gear8 is left out.
    for (int i = 0; i < 9; ++i)
        node(("gear" + std::to_string(i)).c_str(), root_, "gearup");
    OBJECT* plain = node("plain", root_, "geardn");
    plain->flags = OBJECT_VISIBLE; // without bit 31 its tags are not read
    OBJECT* fast2 = node("fast2", root_, "enginefast 2");
    node("fast0", root_, "enginefast 0");
    // Only the 0 of "enginefast" is reported. The 9 here and the 0 of "engineslow" below are
    // dropped without a message, which is why exactly one message is expected at the end.
    node("fast9", root_, "enginefast 9");
    node("slow0", root_, "engineslow 0");
    // The tag stands on the second line of the comment, so tags are found line by line. Engine 8
    // is the last valid number and lands at index 7.
    OBJECT* slow8 = node("slow8", root_, "something\r\nengineslow 8");
    capture();
    setup();
    const auto log = messages();
    EXPECT_EQ(d_.gearUpCount, 8u);
    EXPECT_STREQ(d_.gearUp[7]->name, "gear7");
    EXPECT_EQ(d_.gearDownCount, 0u);
    EXPECT_EQ(d_.engineFastCount[1], 1u);
    EXPECT_EQ(d_.engineFast[1][0], fast2);
    EXPECT_EQ(d_.engineSlowCount[7], 1u);
    EXPECT_EQ(d_.engineSlow[7][0], slow8);
    // The sums over all engines show that the rejected numbers did not end up in some other
    // engine's list: one fast and one slow object remain.
    uint32_t fast = 0, slow = 0;
    for (int e = 0; e < 8; ++e) {
        fast += d_.engineFastCount[e];
        slow += d_.engineSlowCount[e];
    }
    EXPECT_EQ(fast, 1u);
    EXPECT_EQ(slow, 1u);
    EXPECT_TRUE(has(log, "enginefast comment for object fast0 with invalid engine number"));
    EXPECT_FALSE(has(log, "enginefast comment for object fast9 with invalid engine number"));
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("invalid engine number") != std::string::npos; }),
              1);
}

// A "connected" comment names another mesh, and setup pairs the vertices of both that lie at the
// same place within a small tolerance. Each pair is the index in the tagged mesh followed by the
// index in the named one.
TEST_F(VehSetup, ConnectionsPairCoincidentVertices)
{
    OBJECT* track = mesh("track", root_, {{0, 0, 0}, {1, 0, 0}, {5, 5, 5}});
    obSetComment(track, "connected wheel");
    // The order differs from the track's on purpose. Track vertex 0 meets wheel vertex 2 and track
    // vertex 1 meets wheel vertex 1, each 0.0001 off; track vertex 2 at (5, 5, 5) has no partner.
    mesh("wheel", root_, {{9, 9, 9}, {1.0001f, 0, 0}, {0, 0, 0.0001f}});
    OBJECT* lonely = mesh("lonely", root_, {{0, 0, 0}});
    obSetComment(lonely, "connected nosuchnode");
    setup();
    // Both tagged meshes count, even the one whose partner does not exist. Its entry stays empty,
    // with a null node and no pairs.
    ASSERT_EQ(d_.connectionCount, 2u);
    // The test does not rely on the order of the two entries, so it finds the track's by its node
    // and takes the other as the empty one.
    const VehicleConnection* c = d_.connections[0].node == track ? &d_.connections[0] : &d_.connections[1];
    const VehicleConnection* empty = c == &d_.connections[0] ? &d_.connections[1] : &d_.connections[0];
    ASSERT_EQ(c->pairCount, 2);
    EXPECT_EQ(c->pairs[0][0], 0);
    EXPECT_EQ(c->pairs[0][1], 2);
    EXPECT_EQ(c->pairs[1][0], 1);
    EXPECT_EQ(c->pairs[1][1], 1);
    EXPECT_EQ(empty->node, nullptr);
    EXPECT_EQ(empty->pairCount, 0);
}

// Of the DOFs below "linecollider", kinds 139 and 124 become points, in tree order, and kind 132
// does not. Anything below a node tagged "visdamageon" stays out, since those parts appear only
// with damage.
TEST_F(VehSetup, LineColliderPointsLeaveDamageOnlyPartsOut)
{
    OBJECT* lc = node("linecollider", root_);
    // Two tags on two lines. The "visdamage=" value ends at the line break, so the name is
    // "wing_left_gone" without the "spike" that follows.
    OBJECT* a = dof("a", 139, 0, lc, "visdamage=wing_left_gone\r\nspike");
    OBJECT* b = dof("b", 124, 1, lc);
    dof("other", 132, 0, lc);
    OBJECT* damaged = node("broken", lc, "visdamageon");
    dof("c", 139, 2, damaged);
    setup();
    ASSERT_EQ(d_.lineColliderCount, 2u);
    EXPECT_EQ(d_.lineColliderPoints[0].node, a);
    EXPECT_STREQ(d_.lineColliderPoints[0].visDamage, "wing_left_gone");
    EXPECT_EQ(d_.lineColliderPoints[0].spike, 1);
    EXPECT_EQ(d_.lineColliderPoints[1].node, b);
    EXPECT_EQ(d_.lineColliderPoints[1].spike, 0);
    // Setup itself hides the damage-only part and takes it out of collisions.
    EXPECT_FALSE(damaged->flags & OBJECT_VISIBLE);
    EXPECT_TRUE(damaged->flags2 & OBJECT2_NOCOLLIDE);
    // A nonzero state shows that the rebuild clears it. The rebuild then counts a, b and the new
    // d, while c below the damaged node is still left out, which makes three.
    d_.lineColliderState = 3;
    dof("d", 139, 3, lc);
    EXPECT_EQ(vehRebuildLineCollider(&d_), 0);
    EXPECT_EQ(d_.lineColliderCount, 3u);
    EXPECT_EQ(d_.lineColliderState, 0);
    // The return value is 0 on success and 1 when there is no object data to work on.
    EXPECT_EQ(vehRebuildLineCollider(nullptr), 1);
}

// Setup takes a level's ranges from a mesh inside it, here one that sits below a DOF node. The
// ranges are squared distances, so 100 and 2500 stand for 10 and 50.
TEST_F(VehSetup, LevelRangesAndTheirReset)
{
    OBJECT* lod1 = node("lod1", root_);
    OBJECT* dofNode = dof("turn", 126, 0, lod1);
    OBJECT* hull = mesh("hull", dofNode, {{0, 0, 0}});
    hull->lodInSq = 100;
    hull->lodOutSq = 2500;
    OBJECT* lod2 = node("lod2", root_);
    // A bare group is not something to draw, so the second level counts as having no object and is
    // reported.
    node("empty", lod2);
    OBJECT* vd = node("visdamage", root_);
    // Below "visdamage" the "lodhulk" group is recorded as the wreck's level and its mesh gets
    // component 1, while the mesh in the other group is hidden until it is needed.
    OBJECT* hulk = node("lodhulk", vd);
    OBJECT* wreck = mesh("wreck", hulk, {{0, 0, 0}});
    OBJECT* stub = node("stub", vd);
    OBJECT* stubPart = mesh("stubpart", stub, {{0, 0, 0}});
    OBJECT* lodc = node("lodc", root_);
    // The mass object is the mesh inside "lodc", not the group. The group itself is made
    // invisible, as it serves calculations and not the picture.
    OBJECT* mass = mesh("mass", lodc, {{0, 0, 0}});
    capture();
    setup();
    EXPECT_TRUE(has(messages(), "No object under lod2 in vehicle object tank"));
    EXPECT_FLOAT_EQ(d_.lodRangeIn[0], 100);
    EXPECT_FLOAT_EQ(d_.lodRangeOut[0], 2500);
    EXPECT_EQ(d_.lodHulk, hulk);
    EXPECT_EQ(wreck->component, 1);
    EXPECT_TRUE(stubPart->flags2 & OBJECT2_HIDDEN);
    EXPECT_EQ(d_.massObject, mass);
    EXPECT_FALSE(lodc->flags & OBJECT_VISIBLE);
    EXPECT_TRUE(root_->flags2 & OBJECT2_VEHICLE);

    Vehicle v;
    // A separate record that only borrows the level from the fixture's tree. It is deleted below
    // without the tree, and the vehicle's pointer is cleared after that.
    v.objectData = new VehicleObjectData;
    v.objectData->lods[0] = lod1;
    v.detailClass = 2;
    // The reset undoes what the level selection left: ranges go to 0, the meshes become invisible
    // and the detail class becomes -1, so the next selection starts from nothing.
    vehResetModelLods(&v, 1);
    EXPECT_EQ(hull->lodInSq, 0);
    EXPECT_EQ(hull->lodOutSq, 0);
    EXPECT_FALSE(hull->flags & OBJECT_VISIBLE);
    EXPECT_EQ(v.detailClass, -1);
    delete v.objectData;
    v.objectData = nullptr;
}

// A DOF's position is counted from its neutral input, not in input units. The gun's neutral input
// is 4, yet its starting position is 0, just like that of the turret, whose neutral input is 0.
TEST_F(VehSetup, EveryDofStartsAtItsNeutralPosition)
{
    OBJECT* turret = dof("turret", 55, 0, root_);
    OBJECT* gun = dof("gun", 132, 0, turret);
    const float inputs[][3] = {{-1, 0, 1}, {10, 4, -2}}; // low, neutral, high; the second falls
    OBJECT* nodes[] = {turret, gun};
    for (int k = 0; k < 2; ++k) {
        nodes[k]->dof->inputLow = inputs[k][0];
        nodes[k]->dof->inputNeutral = inputs[k][1];
        nodes[k]->dof->inputHigh = inputs[k][2];
        // Without this the check would pass even if setup left the position alone.
        nodes[k]->dof->position = 0.8f; // where an earlier life left it
    }
    setup();
    EXPECT_FLOAT_EQ(turret->dof->position, 0);
    EXPECT_FLOAT_EQ(gun->dof->position, 0);
}

// Kind 136 wins over kind 135 as the view DOF and gives level 2, although the 135 comes first in
// the tree.
TEST_F(VehSetup, DofGroupsRadiiAndViews)
{
    dof("v1", 135, 0, root_);
    OBJECT* v2 = dof("v2", 136, 0, root_);
    // The radius from the comment is stored under the DOF's own number, here 5.
    dof("r", 140, 5, root_, "radius 0.75");
    dof("big", 140, 40, root_, "radius 9");
    // Eighteen DOFs for a list of sixteen: the last two are dropped and the count stays at 16.
    for (int i = 0; i < 18; ++i)
        dof("g", 138, i, root_);
    setup();
    EXPECT_EQ(d_.viewDof, v2);
    EXPECT_EQ(d_.viewDofLevel, 2);
    EXPECT_FLOAT_EQ(d_.dofRadii[5], 0.75f);
    EXPECT_EQ(d_.dof138Count, 16u);
}

// Covers the second stage, vehBuildModelParts, which works on the object data that setup has
// filled and so has to run after it.
TEST_F(VehSetup, OwnPartsShareEdgesOnceAndFindDirectors)
{
    // Two triangles over the square (0,0)-(1,1) share the diagonal.
    OBJECT* hitbox = node("hitbox", root_);
    // Six triangle sides, of which the diagonal 0-2 occurs twice. Stored once per pair of
    // vertices, they make five segments.
    mesh("box", hitbox, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3});
    OBJECT* lodLoadout = node("lodloadout", root_);
    OBJECT* director = node("fd2", lodLoadout, "firedirector2");
    // Director numbers run from 1 to 16 and are stored from index 0, so "firedirector2" is found
    // at 1 and this one is ignored.
    node("fd17", lodLoadout, "firedirector17");
    // The tag holds the director's number and then the gun's, so "2_3" goes to [1][2]. What is
    // recorded is not the tagged node but its child, and the gun is the DOF found below that
    // child.
    OBJECT* converge = node("cv", lodLoadout, "ttraverseconverge2_3");
    OBJECT* follower = node("follower", converge);
    OBJECT* gun = dof("gun", 132, 0, follower);
    // The second number is limited to 16 as well, so this tag leaves no entry.
    node("cvbad", lodLoadout, "ttraverseconverge2_17");
    OBJECT* traverse = dof("traverse", 55, 1, lodLoadout);
    // The record holds its parameters through a pointer to const, but the block was created
    // writable in dof(), so casting the const away is well defined. The nonzero limit is what
    // marks position 1 as having a traverse; position 0 has no such DOF and stays 0.
    const_cast<DOF_PARAMS*>(traverse->dof->params)->rotMax[2] = 1.0f;
    OBJECT* fast = node("prop", root_, "enginefast 1");
    setup(1);

    VehicleModelData* model = new VehicleModelData();
    mlInitModelData(model);
    vehBuildModelParts(model, &d_);
    EXPECT_EQ(model->objectTree, root_);
    EXPECT_EQ(model->hitSegmentCount, 5);
    EXPECT_EQ(d_.fireDirectors[1], director);
    EXPECT_EQ(std::count_if(std::begin(d_.fireDirectors), std::end(d_.fireDirectors), [](OBJECT* o) { return o; }),
              1);
    EXPECT_EQ(d_.convergeNodes[1][2], follower);
    EXPECT_EQ(d_.convergeGuns[1][2], gun);
    EXPECT_EQ(d_.fireDirectorFlag, 1);
    EXPECT_EQ(d_.positionTraverses[1], 1);
    EXPECT_EQ(d_.positionTraverses[0], 0);
    EXPECT_TRUE(fast->flags2 & OBJECT2_HIDDEN);
    // Only the model's data is released here. The object tree it points to stays with the fixture,
    // which deletes it in TearDown.
    mlFreeModelData(model);
}

// The convergence tag is valid, but with no fire director in the tree it is not evaluated: the
// entry stays null and the flag 0. Without a "hitbox" there are no segments either.
TEST_F(VehSetup, WithoutFireDirectorsNoConvergence)
{
    OBJECT* lodLoadout = node("lodloadout", root_);
    OBJECT* converge = node("cv", lodLoadout, "ttraverseconverge1_1");
    node("follower", converge);
    setup(1);
    VehicleModelData* model = new VehicleModelData();
    mlInitModelData(model);
    vehBuildModelParts(model, &d_);
    EXPECT_EQ(d_.convergeNodes[0][0], nullptr);
    EXPECT_EQ(d_.fireDirectorFlag, 0);
    EXPECT_EQ(model->hitSegmentCount, 0);
    mlFreeModelData(model);
}

// Components are matched to nodes when the parts are built: gears by kind and number, weapon
// mounts by the name of their node.
TEST_F(VehSetup, GearAndMountComponentsFindTheirNodes)
{
    OBJECT* lod1 = node("lod1", root_);
    OBJECT* wheel = dof("wheel", 124, 1, root_);
    OBJECT* strut = dof("strut", 126, 1, lod1);
    OBJECT* mountNode = node("mg_mount", root_);
    OBJECT* gun = dof("gun", 132, 0, mountNode);
    OBJECT* flash = dof("flash", 133, 0, gun);
    setup(1);
    VehicleModelData* model = new VehicleModelData();
    mlInitModelData(model);
    model->components = new VehicleComponentTable{};
    model->components->count = 3;
    model->components->components = new VehicleComponent[3]();
    VehicleComponent* c = model->components->components;
    c[0].type = VEH_COMP_GEAR;
    auto* gear = new VehicleGear{};
    // Gear 2 looks for DOFs with number 1. It finds the wheel directly below the root and the
    // strut inside the first level; no node serves as its turn, so that pointer stays null.
    gear->gearNumber = 2;
    c[0].detail = gear;
    c[1].type = VEH_COMP_WEAPONMOUNT;
    auto* mount = vehNewWeaponMount();
    std::snprintf(mount->mountName, sizeof mount->mountName, "mg_mount");
    mount->weaponCount = 1;
    c[1].detail = mount;
    c[2].type = VEH_COMP_WEAPONMOUNT;
    // This mount names a node that isn't in the tree. It is reported, and the components before it
    // are still resolved.
    auto* lost = vehNewWeaponMount();
    std::snprintf(lost->mountName, sizeof lost->mountName, "nowhere");
    c[2].detail = lost;
    capture();
    vehBuildModelParts(model, &d_);
    EXPECT_TRUE(has(messages(), "Unable to find weapon mount nowhere"));
    EXPECT_EQ(gear->wheel, wheel);
    EXPECT_EQ(gear->wheelFound, 1);
    EXPECT_EQ(gear->strut, strut);
    EXPECT_EQ(gear->turn, nullptr);
    EXPECT_EQ(mount->mountObject, mountNode);
    EXPECT_EQ(mount->weaponObjects[0], gun);
    // The muzzle flash starts invisible, as it is to be seen only while the gun fires.
    EXPECT_FALSE(flash->flags & OBJECT_VISIBLE);
    mlFreeModelData(model);
}

// Each seat holds a "posit" node with the number of its view. Choosing a view shows the seat with
// that number and hides its siblings, so one cockpit model serves several crew members.
TEST_F(VehSetup, ViewsShowTheCrewPositionsCockpitPart)
{
    OBJECT* external = node("extern", root_);
    OBJECT* vcpit = node("vcpit", root_);
    OBJECT* panel = node("panel", vcpit);
    OBJECT* seat1 = node("seat1", panel);
    node("posit1", seat1);
    OBJECT* seat2 = node("seat2", panel);
    node("posit2", seat2);
    // Marks a place and is not a part to be seen, so it stays invisible even when its seat is
    // shown.
    OBJECT* gview = node("gview", seat1);
    setup(1);
    // Setup leaves the cockpit hidden, and marks it as near, until a view inside the vehicle is
    // chosen.
    EXPECT_FALSE(vcpit->flags & OBJECT_VISIBLE);
    EXPECT_TRUE(vcpit->flags2 & OBJECT2_NEAR);
    // Views count from 1, as the seats: the second crew position's is 2.
    vehFindViews(root_, 2);
    EXPECT_FALSE(external->flags & OBJECT_VISIBLE);
    EXPECT_TRUE(seat2->flags & OBJECT_VISIBLE);
    EXPECT_FALSE(seat1->flags & OBJECT_VISIBLE);
    vehFindViews(root_, 1);
    EXPECT_FALSE(seat2->flags & OBJECT_VISIBLE);
    EXPECT_TRUE(seat1->flags & OBJECT_VISIBLE);
    EXPECT_FALSE(gview->flags & OBJECT_VISIBLE);
    // A view number without a seat of its own shows the whole cockpit.
    vehFindViews(root_, 3);
    EXPECT_TRUE(seat1->flags & OBJECT_VISIBLE);
    EXPECT_TRUE(seat2->flags & OBJECT_VISIBLE);
    vehSetExternalView(root_);
    EXPECT_TRUE(external->flags & OBJECT_VISIBLE);
    EXPECT_FALSE(vcpit->flags & OBJECT_VISIBLE);
}

TEST(VehSight, NumberedAndViewDirectionProjections)
{
    // Axis 1 along x, axis 2 along z, origin (1, 0, 0).
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
    const float verts[][3] = {{1.5f, 0, 0}, {-0.5f, 0, 0}, {1.2f, 0, 0}};
    // The scale is twice the largest distance from the frame's origin along the axes. The largest
    // one here is 1.5, from x = -0.5 to the origin at x = 1, which gives 3.
    VehicleReflectorSight s{};
    vehSightFromMatrix(&s, m, verts, 3);
    EXPECT_FLOAT_EQ(s.scale, 3.0f); // 0.5 gives 1, then 1.5 gives 3, then 0.2 is not above 3
    EXPECT_EQ(s.ready, 1);
    // The offset from eye to vertex is (1, 1, 0.5). Its parts along the two axes are 1 and 0.5;
    // divided by the scale 3 and shifted by 0.5 they give the texture coordinates, while the
    // distance along y plays no part.
    const float eye[3] = {0, -1, 0}, v[3] = {1, 0, 0.5f};
    float uv[2];
    vehSightProject(s, v, eye, uv);
    EXPECT_FLOAT_EQ(uv[0], 1.0f / 3 + 0.5f);
    EXPECT_FLOAT_EQ(uv[1], 0.5f / 3 + 0.5f);
    // Flipping mirrors the second coordinate about the middle of the texture and leaves the first
    // as it was.
    s.flip = 1;
    vehSightProject(s, v, eye, uv);
    EXPECT_FLOAT_EQ(uv[1], 0.5f - 0.5f / 3);
    // The direction is reflected about the axis. Their dot product is 0.8, so the foot on the axis
    // is (0, 0.8, 0) and the reflection is (-0.6, 0.8, 0). Seven times that around 0.5, with y
    // counted downwards, gives (-3.7, -5.1).
    const float d[3] = {0.6f, 0.8f, 0}, a[3] = {0, 1, 0};
    vehSightProjectDirection(d, a, 0, uv);
    EXPECT_FLOAT_EQ(uv[0], ((0 - 0.6f) * 2 + 0.6f) * 7 + 0.5f);
    EXPECT_FLOAT_EQ(uv[1], 0.5f - ((0.8f - 0.8f) * 2 + 0.8f) * 7);
}

// Covers the step between world coordinates and object matrices: subtract the world origin,
// multiply by the world scale and negate z. For (110, 190, 5) that is (10, -10, 5), then (20, -20,
// -10).
TEST(VehObjectOps, WorldPositionRoundTripAndOffsets)
{
    ASSERT_TRUE(obmainInit());
    // The world scale and origin are global. Both are put back at the end, so that later tests
    // don't run with these values.
    const float savedScale = rnmainWorldScale;
    rnmainWorldScale = 2.0f;
    worldSetOrigin(Vec3d{100, 200, 0});
    OBJECT* o = obNewWorldObject();
    const double at[3] = {110, 190, 5}, angles[3] = {0, 0, 0};
    objSetWorldPosition(o, at, angles);
    EXPECT_FLOAT_EQ(o->matrix[12], 20);
    EXPECT_FLOAT_EQ(o->matrix[13], -20);
    EXPECT_FLOAT_EQ(o->matrix[14], -10);
    double back[3];
    const float zero[3] = {0, 0, 0};
    objLocalToWorld(back, o, zero);
    EXPECT_NEAR(back[0], 110, 1e-4);
    EXPECT_NEAR(back[1], 190, 1e-4);
    EXPECT_NEAR(back[2], 5, 1e-4);
    o->flags3 |= 0x4000; // locked: not moved
    const double elsewhere[3] = {0, 0, 0};
    objSetWorldPosition(o, elsewhere, nullptr);
    EXPECT_FLOAT_EQ(o->matrix[12], 20);

    OBJECT* child = obNewWorldObject();
    obtreeAppendChild(o, child);
    const double point[3] = {1, 2, 3};
    // The offset given for the root is written to its child with z negated and without the world
    // scale: 3 becomes -3, not -6. objGetRootOffset negates it again, so the caller gets back what
    // was set.
    objSetRootOffsetWorld(o, point);
    EXPECT_FLOAT_EQ(child->offsetPoint[2], -3);
    float out[3];
    objGetRootOffset(child, out);
    EXPECT_FLOAT_EQ(out[2], 3);
    EXPECT_FLOAT_EQ(out[1], 2);
    worldSetOrigin(Vec3d{0, 0, 0});
    rnmainWorldScale = savedScale;
    obDeleteTree(o);
    obmainKill();
}

} // namespace

namespace {

// The cockpit model is looked up by the type's shape with "_vcpit" after it, in the vehicles
// folder. An instance of it goes below the vehicle's own "vcpit" node.
TEST_F(VehSetup, TheOwnVehicleTakesItsCockpitModelUnderVcpit)
{
    OBJECT* model = node("tiger_vcpit");
    node("dials", model);
    ASSERT_TRUE(obpoolRegisterModel("vehicles\\tiger_vcpit", model));
    OBJECT* vcpit = node("vcpit", root_);
    node("panel", vcpit);
    std::snprintf(type_.shape, sizeof type_.shape, "tiger");
    setup(0);
    EXPECT_EQ(d_.cockpit, nullptr) << "only the own vehicle";
    d_.reset();
    d_.root = root_;
    setup(1);
    ASSERT_NE(d_.cockpit, nullptr);
    // The first 11 characters are the model's name. What follows is a number, which keeps the
    // names of several instances apart.
    EXPECT_EQ(std::strncmp(d_.cockpit->name, "tiger_vcpit", 11), 0) << d_.cockpit->name;
    EXPECT_NE(std::strcmp(d_.cockpit->name, "tiger_vcpit"), 0) << "numbered";
    EXPECT_EQ(vcpit->child->sibling, d_.cockpit) << "the last child";
    EXPECT_NE(obFindInTree(d_.cockpit, "dials"), nullptr);
    EXPECT_FALSE(vcpit->flags & OBJECT_VISIBLE);
    // A type without a cockpit model keeps only its own "vcpit".
    d_.reset();
    d_.root = root_;
    std::snprintf(type_.shape, sizeof type_.shape, "panther");
    setup(1);
    EXPECT_EQ(d_.cockpit, nullptr);
}

// The new model shows the vehicle's moving parts as they stand (here its gear, up or down); the
// vehicle keeps the model it has until the caller attaches the new one.
TEST_F(VehSetup, ControlledModelShowsTheVehiclesGearAsItStands)
{
    OBJECT* model = node("panzer");
    node("lod1", model);
    node("shadow", model);
    // Its hit map reaches 5 m from the origin: the vehicle's reach is that and 1 m more.
    mesh("armour", node("hitmap", model), {{3, 4, 0}, {0, 0, 0}, {1, 0, 0}}, {0, 1, 2});
    node("wheelsdown", model, "geardn");
    // The model itself has the raised gear hidden, so the pass with gear 0 shows that the
    // vehicle's state decides and not the model's flags.
    obtreeHide(node("wheelsup", model, "gearup"));
    ASSERT_TRUE(obpoolRegisterModel("models\\panzer", model));
    Vehicle v;
    v.type = &type_;
    VehicleObjectData old;
    v.objectData = &old;
    // 0 is gear up and 1 is gear down. Target and position get the same value, so the gear is at
    // rest and just one of the two parts is visible.
    for (const uint32_t gear : {0u, 1u}) {
        v.vis.gearTarget = gear;
        v.vis.position.gear = float(gear);
        VehicleObjectData* out = nullptr;
        ASSERT_EQ(vehCreateControlledVehicleModel(&out, "models\\panzer", &v, 1), 0);
        EXPECT_EQ(v.objectData, &old);
        ASSERT_EQ(out->gearDownCount, 1u);
        ASSERT_EQ(out->gearUpCount, 1u);
        EXPECT_EQ((out->gearDown[0]->flags & OBJECT_VISIBLE) != 0, gear == 1) << gear;
        EXPECT_EQ((out->gearUp[0]->flags & OBJECT_VISIBLE) != 0, gear == 0) << gear;
        // The tree is an instance from the pool, so it goes back through the release queue. The
        // record around it is the caller's to delete.
        obpoolQueueRelease(out->root);
        delete out;
    }
    // The old record is declared after the vehicle and is therefore destroyed before it, so the
    // pointer is cleared while it is still valid.
    v.objectData = nullptr;
}

TEST_F(VehSetup, ControlledModelIsAnInstanceRenamedAndSetUp)
{
    OBJECT* model = node("panzer");
    node("lod1", model);
    node("shadow", model);
    // Its hit map reaches 5 m from the origin: the vehicle's reach is that and 1 m more.
    mesh("armour", node("hitmap", model), {{3, 4, 0}, {0, 0, 0}, {1, 0, 0}}, {0, 1, 2});
    ASSERT_TRUE(obpoolRegisterModel("models\\panzer", model));
    // Any non-null value will do, as it is compared but not followed. It tells two failures apart:
    // an empty name returns 1 and leaves the pointer alone, while an unknown model returns 1 and
    // sets it to null.
    VehicleObjectData* out = reinterpret_cast<VehicleObjectData*>(&type_); // overwritten
    EXPECT_EQ(vehCreateControlledVehicleModel(&out, "", nullptr, 1), 1);
    EXPECT_EQ(out, reinterpret_cast<VehicleObjectData*>(&type_));
    EXPECT_EQ(vehCreateControlledVehicleModel(nullptr, "models\\panzer", nullptr, 1), 1);
    EXPECT_EQ(vehCreateControlledVehicleModel(&out, "models\\nothing", nullptr, 1), 1);
    EXPECT_EQ(out, nullptr);
    Vehicle v;
    v.type = &type_;
    capture();
    ASSERT_EQ(vehCreateControlledVehicleModel(&out, "models\\panzer", &v, 1), 0);
    EXPECT_FALSE(has(messages(), "Shadow object not found in model models\\panzer"));
    ASSERT_NE(out, nullptr);
    EXPECT_FLOAT_EQ(v.modelRadius, 6.0f);
    // The instance's name is the model's name, a running number and "ml" at the end. The number is
    // what makes the second instance's name differ.
    const std::string name = out->root->name;
    EXPECT_EQ(name.rfind("panzer", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 2), "ml");
    EXPECT_NE(out->lods[0], nullptr);
    EXPECT_STRNE(out->lods[0]->name, "");
    VehicleObjectData* second = nullptr;
    ASSERT_EQ(vehCreateControlledVehicleModel(&second, "models\\panzer", &v, 1), 0);
    EXPECT_STRNE(second->root->name, out->root->name) << "the counter grows";
    type_.Type = VEH_TYPE_PERSON;
    VehicleObjectData* soldier = nullptr;
    v.vis.status = 0;
    v.stateValue[5] = 1;
    ASSERT_EQ(vehCreateControlledVehicleModel(&soldier, "models\\panzer", &v, 1), 0);
    EXPECT_EQ(v.statePrevious[5], 1) << "a soldier's model takes his states too";
    ASSERT_NE(v.trooperObject, nullptr);
    EXPECT_EQ(soldier->root, v.trooperObject) << "a soldier's model is his trooper object, not the named one";
    // A soldier's tree is no pool instance, so it is deleted directly. Doing so also clears the
    // vehicle's trooper pointer, which would otherwise refer to freed objects.
    obDeleteTree(soldier->root);
    EXPECT_EQ(v.trooperObject, nullptr);
    delete soldier;
    obpoolQueueRelease(out->root);
    obpoolQueueRelease(second->root);
    delete out;
    delete second;
}

} // namespace

#include "veh/vehdraw.h"

namespace {

TEST_F(VehSetup, EngineFastDrawsTheShownMeshesOfEachEnginesObjects)
{
    // Engine 1: a blade disc with a chained second mesh and a hub below it, one hidden by its
    // range, one switched off; engine 3: a DOF object (never drawn itself).
    OBJECT* disc = mesh("disc", root_, {{0, 0, 0}});
    OBJECT* chained = mesh("chained", nullptr, {{0, 0, 0}});
    // The mesh is chained by hand and is not a child of the tree. At the end it is unhooked and
    // deleted on its own, before TearDown deletes the rest.
    disc->chain = chained;
    OBJECT* hub = mesh("hub", disc, {{0, 0, 0}});
    OBJECT* ranged = mesh("ranged", disc, {{0, 0, 0}});
    ranged->flags |= 0x2000;
    OBJECT* off = mesh("off", disc, {{0, 0, 0}});
    off->flags &= ~OBJECT_VISIBLE;
    OBJECT* spinner = dof("spinner", 140, 0, root_);
    mesh("blur", spinner, {{0, 0, 0}});
    // The lists are filled directly, without setup, so the test depends only on the walk. Engines
    // 1 and 3 are used, with a gap between them, to show that an empty engine doesn't end it.
    d_.engineFast[0][0] = disc;
    d_.engineFastCount[0] = 1;
    d_.engineFast[2][0] = spinner;
    d_.engineFastCount[2] = 1;
    std::vector<OBJECT*> drawn;
    // The callback is a plain function pointer, so the lambda can't capture and gets the result
    // list through the user pointer. The order is the object, its chain and then its children; the
    // blur below the DOF object is not visited.
    vehEachEngineFastObject(&d_, [](OBJECT* o, void* user) { static_cast<std::vector<OBJECT*>*>(user)->push_back(o); },
                            &drawn);
    EXPECT_EQ(drawn, (std::vector<OBJECT*>{disc, chained, hub}));
    disc->chain = nullptr;
    obDeleteTree(chained);
    // Nothing to draw for a vehicle that is not the player's aircraft.
    EXPECT_EQ(vehDrawEngineFast(), 0);
}

} // namespace

const float kIdentity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A weapon model comes in its own frame; under its connection point it is re-expressed in the
// point's DOF frame (its drawn vertices and its DOF frames), the pool model's geometry untouched,
// and its own muzzle is the mount's when the point has none.
TEST_F(VehSetup, WeaponObjectsSitInTheirConnectionPointsFrame)
{
    OBJECT* mountNode = node("mnt", root_);
    OBJECT* point = dof("cp", 132, 0, mountNode);
    // A quarter turn about z and a shift to (1, 2, 3): x goes to y, y to -x.
    const float from[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    // The inverse of the matrix above, which setup doesn't check: it takes (1, 2, 3) back to the
    // origin.
    const float to[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -2, 1, -3, 1};
    std::memcpy(point->dof->fromLocal, from, sizeof from);
    std::memcpy(point->dof->toLocal, to, sizeof to);

    OBJECT* barrel = mesh("barrel", nullptr, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    barrel->baseVertices[1].normal[0] = 1;
    // Kind and number are passed as 0, so the muzzle can only be recognised by its comment: the
    // tag of kind 133 followed by "1", which is muzzle 0 of the mount.
    OBJECT* muzzle = dof("muzzle", 0, 0, barrel,
                         (std::string(dofKindTable() + 133 * DOF_KIND_STRIDE) + "1").c_str());
    // The newest block is the muzzle's, so this has to come before any further call of dof(). The
    // three points give a frame at (2, 0, 0) with its axes along x and y.
    DOF_PARAMS& p = *params_.back();
    const float origin[3] = {2, 0, 0}, xAxis[3] = {3, 0, 0}, xy[3] = {2, 1, 0};
    std::memcpy(p.origin, origin, sizeof origin);
    std::memcpy(p.xAxisPoint, xAxis, sizeof xAxis);
    std::memcpy(p.xyPlanePoint, xy, sizeof xy);
    (void)muzzle;
    obpoolRegisterModel("testgun", barrel);

    weaponType gun{};
    VehicleLoadout& l = type_.loadouts[0];
    std::snprintf(l.mountObject[0], sizeof l.mountObject[0], "mnt");
    l.mountWeapons[0][0] = &gun;
    std::snprintf(l.weaponObject[0][0], sizeof l.weaponObject[0][0], "testgun");
    setup();
    OBJECT* weapon = point->child;
    ASSERT_NE(weapon, nullptr);
    ASSERT_NE(weapon, barrel) << "an instance";
    EXPECT_EQ(std::string(weapon->name).rfind("testgunn", 0), 0u) << weapon->name;
    ObStrided drawn{}, normals{};
    ASSERT_EQ(obGetVertices(weapon, &drawn), 3);
    ASSERT_EQ(obGetNormals(weapon, &normals), 3);
    // Each vertex times the point's matrix: (1, 0, 0) turns to (0, 1, 0) and moves to (1, 3, 3),
    // and (0, 1, 0) turns to (-1, 0, 0) and moves to (0, 2, 3).
    const float expect[3][3] = {{1, 2, 3}, {1, 3, 3}, {0, 2, 3}};
    for (int i = 0; i < 3; ++i) {
        const float* q = reinterpret_cast<const float*>(drawn.data + i * drawn.stride);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(q[k], expect[i][k]) << i << " " << k;
    }
    const float* n = reinterpret_cast<const float*>(normals.data + normals.stride);
    EXPECT_FLOAT_EQ(n[0], 0);
    EXPECT_FLOAT_EQ(n[1], 1) << "normals turn without the shift";
    EXPECT_FLOAT_EQ(n[2], 0);
    EXPECT_FLOAT_EQ(barrel->baseVertices[1].pos[0], 1) << "the pool model keeps its own";
    EXPECT_FLOAT_EQ(barrel->baseVertices[1].pos[1], 0);

    // The weapon's muzzle, found after the weapon was appended; its frame moved with it.
    OBJECT* found = d_.muzzles[0][0];
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->parent, weapon);
    EXPECT_EQ(d_.connectionPoints[0][0], point);
    // With an identity matrix the world frame equals the model frame, so the origin can be
    // compared directly.
    std::memcpy(found->matrix, kIdentity4, sizeof kIdentity4);
    float at[3];
    ASSERT_EQ(dofGetWorldFrame(found, nullptr, at, nullptr), 0);
    const float s = rnmainWorldScale;
    EXPECT_FLOAT_EQ(at[0], 1);
    // The muzzle's own origin of 2 along x carries the world scale, and the turn takes it to y.
    // The connection point's shift of 2 is added unscaled.
    EXPECT_FLOAT_EQ(at[1], 2 * s + 2);
    EXPECT_FLOAT_EQ(at[2], 3);
    // A motion of the muzzle about its own frame stays about that frame: its origin doesn't move.
    float local[16];
    found->dof->flags |= DOF_EXPLICIT;
    // A quarter turn about y, given as an explicit motion in the muzzle's frame. If only one of
    // the frame's two matrices had been moved with the weapon, the origin would not map to itself
    // here.
    const float turn[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(found->dof->explicitLocal, turn, sizeof turn);
    ASSERT_TRUE(dofLocalTransform(found, local));
    const float o[3] = {at[0], at[1], at[2]};
    float q[3];
    for (int k = 0; k < 3; ++k)
        q[k] = o[0] * local[k] + o[1] * local[4 + k] + o[2] * local[8 + k] + local[12 + k];
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(q[k], o[k], 1e-5) << k;
    // The connection point's effect anchor: that muzzle origin, along the muzzle's barrel axis.
    EXPECT_EQ(point->effectAnchor, &d_.flashAnchors[0][0]);
    const FxFirePointNode& a = d_.flashAnchors[0][0];
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a.point[k], o[k], 1e-5) << k;
    // The second row of the frame is the barrel axis, its y direction. It may carry a scale, so it
    // is divided by its length before the comparison.
    const float* axis = found->dof->fromLocal + 4;
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a.direction[k], axis[k] / length, 1e-5) << k;
    obpoolRunReleases();
}

// A connection point with no muzzle below it has no effect anchor: its flashes use the muzzle
// point the mount gives.
TEST_F(VehSetup, AConnectionPointWithoutMuzzleHasNoAnchor)
{
    OBJECT* mountNode = node("mnt", root_);
    OBJECT* point = dof("cp", 132, 0, mountNode);
    weaponType gun{};
    VehicleLoadout& l = type_.loadouts[0];
    std::snprintf(l.mountObject[0], sizeof l.mountObject[0], "mnt");
    l.mountWeapons[0][0] = &gun;
    // The mount names a weapon but no object for it, so nothing is attached. The connection point
    // is still recorded, and only the muzzle and the anchor stay null.
    setup();
    EXPECT_EQ(d_.connectionPoints[0][0], point);
    EXPECT_EQ(d_.muzzles[0][0], nullptr);
    EXPECT_EQ(point->effectAnchor, nullptr);
}

TEST(VehMuzzleAnchor, OriginAndUnitBarrelAxisOfTheMuzzleFrame)
{
    DOF_NODE dof{};
    // The second row (2, 3, 6) has length 7, since 4 + 9 + 36 = 49, so the direction must come out
    // as sevenths. The last row is the origin.
    const float from[16] = {0, 0, 2, 0, 2, 3, 6, 0, -1, 0, 0, 0, 4, 5, 6, 1};
    std::memcpy(dof.fromLocal, from, sizeof from);
    OBJECT muzzle{};
    muzzle.dof = &dof;
    FxFirePointNode a{};
    vehMuzzleAnchor(&muzzle, &a);
    EXPECT_EQ(std::vector<float>(a.point, a.point + 3), (std::vector<float>{4, 5, 6}));
    const float want[3] = {2.0f / 7, 3.0f / 7, 6.0f / 7};
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(a.direction[k], want[k]) << k;
    // Without a DOF record: the frame's own origin, along y.
    OBJECT plain{};
    // Filled with sevens so that the defaults are seen to be written and not just left over.
    FxFirePointNode b{{7, 7, 7}, {7, 7, 7}};
    vehMuzzleAnchor(&plain, &b);
    EXPECT_EQ(std::vector<float>(b.point, b.point + 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(std::vector<float>(b.direction, b.direction + 3), (std::vector<float>{0, 1, 0}));
}

// Valid numbers are 1 to 16. Anything else, a missing number, comment or object included, gives
// sight 1, so the result can be used as an index after subtracting one.
TEST(VehSight, TheNumberOfATaggedObject)
{
    const struct {
        const char* comment;
        int number;
    } rows[] = {
        {"reflectorsight3", 3}, {"reflectorsight16", 16}, {"reflectorsight17", 1}, {"reflectorsight0", 1},
        {"reflectorsight", 1},  {"other\nreflectorsight12", 12}, {"", 1},        {nullptr, 1},
    };
    for (const auto& r : rows) {
        OBJECT o{};
        o.comment = r.comment;
        EXPECT_EQ(vehSightNumber(&o), r.number) << (r.comment ? r.comment : "(none)");
    }
    EXPECT_EQ(vehSightNumber(nullptr), 1);
}

// The own vehicle's tagged sight objects get their draws; the texture coordinates come from the
// eye through the "gview" node's frame (numbered) or the reflection about the glass (direction).
TEST_F(VehSetup, ReflectorSightsProjectFromTheEye)
{
    // Glass in the x-z plane 5 m ahead, through "gview2" whose frame sits there: axis 1 x, axis 2 z.
    OBJECT* view = dof("gview2", 0, 0, root_);
    const float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1};
    std::memcpy(view->dof->fromLocal, frame, sizeof frame);
    OBJECT* glass = mesh("glass", root_, {{-1, 5, -1}, {1, 5, -1}, {1, 5, 1}, {-1, 5, 1}}, {0, 1, 2, 0, 2, 3});
    obSetComment(glass, "reflectorsight2");
    OBJECT* dial = mesh("dial", root_, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    obSetComment(dial, "reflectorsight");
    OBJECT* plain = mesh("plain", root_, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    setup(0);
    EXPECT_EQ(glass->drawHook, nullptr) << "only the own vehicle's sights are drawn as sights";
    setup(1);
    // The number in the tag decides which draw is used: "reflectorsight2" gets the numbered one,
    // and a bare "reflectorsight" the one that works from the view direction.
    EXPECT_EQ(glass->drawHook, &vehDrawNumberedSight);
    EXPECT_EQ(dial->drawHook, &vehDrawDirectionSight);
    EXPECT_EQ(plain->drawHook, nullptr);
    EXPECT_TRUE(glass->flags & OBJECT_USERDRAW);
    EXPECT_FALSE(vehReflectorSights()[1].ready) << "made on first use";

    for (OBJECT* o : {glass, dial})
        std::memcpy(o->matrix, kIdentity4, sizeof kIdentity4);
    const float eye[3] = {0, 0, 0};
    // A sight's file names its texture without an index: the sight loads it, once. (Entry 0: the
    // sampler states of a sight need a device for others.)
    static std::vector<std::string> loaded;
    loaded.clear();
    // The loader is a plain function pointer, so the lambda can't capture. This is why the list of
    // loaded names is static and has to be emptied first.
    entSetTextureLoader([](const char* name, int, int) {
        loaded.push_back(name);
        return 0;
    });
    glass->textureName = "vehicles\\glass1.bmp";
    // An index of -1 means the texture has not been loaded yet. Once the loader's result is
    // stored, later calls skip the load.
    glass->textureIndex = -1;
    dial->textureName = "vehicles\\dial.bmp";
    dial->textureIndex = -1;
    EXPECT_EQ(vehNumberedSightTexCoords(glass, nullptr, eye), 0) << "no model to find gview in";
    EXPECT_TRUE(loaded.empty());
    ASSERT_EQ(vehNumberedSightTexCoords(glass, root_, eye), 1);
    EXPECT_EQ(glass->textureIndex, 0);
    EXPECT_EQ(loaded, std::vector<std::string>{"vehicles\\glass1.bmp"});
    const VehicleReflectorSight& s = vehReflectorSights()[1];
    EXPECT_TRUE(s.ready);
    EXPECT_EQ(s.view, view);
    EXPECT_FLOAT_EQ(s.scale, 2);
    ObStrided uv{};
    ASSERT_EQ(obGetTexCoords(glass, &uv), 4);
    // The eye is at the origin and the scale is twice the glass's half width, so 2. The corner at
    // x = -1 gives -1 / 2 + 0.5 = 0, and the one at x = 1 gives 1.
    const float want[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        const float* t = reinterpret_cast<const float*>(uv.data + i * uv.stride);
        EXPECT_FLOAT_EQ(t[0], want[i][0]) << i;
        EXPECT_FLOAT_EQ(t[1], want[i][1]) << i;
    }
    // The object moved 1 m along x: the eye, in its frame, moved the other way.
    glass->matrix[12] = 1;
    ASSERT_EQ(vehNumberedSightTexCoords(glass, root_, eye), 1);
    ASSERT_EQ(obGetTexCoords(glass, &uv), 4);
    // In the glass's frame the eye is now at x = -1, right in line with the first corner: the
    // offset is 0 and the coordinate is 0.5.
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(uv.data)[0], 0.5f);

    // Straight along the dial's normal (z) from 5 m: u = 0.5 - 7 d.x, v = 0.5 + 7 d.y, alpha 127.
    const float above[3] = {0, 0, 5};
    ASSERT_EQ(vehDirectionSightTexCoords(dial, above), 1);
    EXPECT_EQ(dial->textureIndex, 0);
    EXPECT_EQ(loaded, (std::vector<std::string>{"vehicles\\glass1.bmp", "vehicles\\dial.bmp"}));
    ASSERT_EQ(vehDirectionSightTexCoords(dial, above), 1);
    EXPECT_EQ(loaded.size(), 2u) << "each once";
    entSetTextureLoader(nullptr);
    ObStrided duv{}, colour{};
    ASSERT_EQ(obGetTexCoords(dial, &duv), 3);
    ASSERT_EQ(obGetWritableColors(dial, &colour), 3);
    // The distance from the eye at (0, 0, 5) to the vertices one unit off the centre. The shift is
    // 7 / 5.099, about 1.373, so the second vertex gets u = 1.873 and the third v = -0.873.
    const float r = std::sqrt(26.0f);
    const float dwant[3][2] = {{0.5f, 0.5f}, {0.5f + 7 / r, 0.5f}, {0.5f, 0.5f - 7 / r}};
    for (int i = 0; i < 3; ++i) {
        const float* t = reinterpret_cast<const float*>(duv.data + i * duv.stride);
        EXPECT_NEAR(t[0], dwant[i][0], 1e-5) << i;
        EXPECT_NEAR(t[1], dwant[i][1], 1e-5) << i;
        EXPECT_EQ(colour.data[i * colour.stride + 3], 127) << i;
    }
    // Drawn in the frame, the numbered sight looks for its view in the player's model: none
    // (no player vehicle, or one without a model yet) leaves the object to the ordinary draw.
    vehReflectorSights()[1].ready = 0;
    vehSetPlayerVehicleStandIn(nullptr);
    EXPECT_FALSE(vehDrawNumberedSight(glass));
    Vehicle player;
    vehSetPlayerVehicleStandIn(&player);
    EXPECT_FALSE(vehDrawNumberedSight(glass));
    vehSetPlayerVehicleStandIn(nullptr);
    EXPECT_FALSE(vehReflectorSights()[1].ready);
    // A glass without a face gives nothing.
    OBJECT* flat = mesh("flat", root_, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2});
    EXPECT_EQ(vehDirectionSightTexCoords(flat, above), 0);
}
