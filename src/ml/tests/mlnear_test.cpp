// The own vehicle's near objects on hand-built terrain objects: the scan's lists and colliders,
// the tick's candidate pairs, the hull crash test and the on-ground answer.
#include "ml/mlnear.h"

#include "app/gmlp.h"
#include "hud/gauges.h"
#include "core/world.h"
#include "ml/mldata.h"
#include "ml/mlground.h"
#include "ml/mlloop.h"
#include "ml/mlmodel.h"
#include "net/netjournal.h"
#include "phys/phys.h"
#include "phys/physobjbits.h"
#include "phys/physspace.h"
#include "render/ogl.h"
#include "render/ogl_local.h"
#include "script/scenario.h"
#include "script/scenobject.h"
#include "ui/ui.h"
#include "world/dof.h"
#include "world/obpool.h"

#include <ode/ode.h>
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehtype.h"
#include "veh/vehmodel.h"
#include "veh/fmatmos.h"
#include "world/ob.h"
#include "world/obwld.h"
#include "world/trncd.h"
#include "world/trnent.h"
#include "world/trnexpo.h"
#include "world/trnscenario.h"
#include "wreck_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

OBJECT* boxMesh(const char* name, const float half[3])
{
    OBJECT* o = obCreateMeshObject(name, 8, 12);
    o->flags = OBJECT_VISIBLE;
    for (int i = 0; i < 8; ++i) {
        o->baseVertices[i].pos[0] = (i & 1) ? half[0] : -half[0];
        o->baseVertices[i].pos[1] = (i & 2) ? half[1] : -half[1];
        o->baseVertices[i].pos[2] = (i & 4) ? half[2] : -half[2];
    }
    // Wound as the model files wind their faces: counter-clockwise seen from outside, render frame.
    const uint16_t f[36] = {0, 3, 1, 0, 2, 3, 4, 7, 6, 4, 5, 7, 0, 5, 4, 0, 1, 5,
                            2, 7, 3, 2, 6, 7, 0, 6, 2, 0, 4, 6, 1, 7, 5, 1, 3, 7};
    std::memcpy(o->indices, f, sizeof f);
    obComputeBounds(o);
    return o;
}

void place(OBJECT* root, float x, float y, float z)
{
    for (OBJECT* n = root; n; n = n == root ? root->child : nullptr) {
        std::memset(n->matrix, 0, sizeof n->matrix);
        n->matrix[0] = n->matrix[5] = n->matrix[10] = n->matrix[15] = 1.0f;
        n->matrix[12] = x;
        n->matrix[13] = y;
        n->matrix[14] = z;
    }
}

// A building: group root > box mesh, at a world position (render z is the negated height).
trnObjectEntry* building(double x, double y, double z, float hx = 1, float hy = 1, float hz = 1)
{
    OBJECT* root = obNewWorldObject();
    obSetName(root, "house");
    root->flags = OBJECT_GROUP;
    const float h[3] = {hx, hy, hz};
    OBJECT* body = boxMesh("body", h);
    body->parent = root;
    root->child = body;
    Vec3f r;
    worldToRender(&r, Vec3d{x, y, z});
    place(root, r.x, r.y, r.z);
    static int id = 0;
    trnObjectEntry* e = trncdAddTerrainObject(root, 0, 0, ++id, 0);
    trncdUpdateBounds(e);
    return e;
}

struct Own {
    VehicleType type{};
    Vehicle vehicle{};
    VehicleModelData* d = new VehicleModelData{};
    std::vector<VehicleComponent> parts;
    VehicleComponentTable table{};

    explicit Own(int kind = VEH_TYPE_GROUND)
    {
        mlInitModelData(d);
        type.Type = kind;
        vehicle.type = &type;
        vehicle.modelData = d;
        d->vehicle = &vehicle;
        // A 4 m by 2 m body of two parts, 0.5 m and 1.5 m up.
        parts.resize(2);
        parts[0].position[1] = -2;
        parts[0].position[2] = 0.5;
        parts[1].position[1] = 2;
        parts[1].position[2] = 1.5;
        parts[0].mass = parts[1].mass = 1000;
        table.count = 2;
        table.components = parts.data();
        d->components = &table;
        d->placedTime = 1;
    }
    ~Own()
    {
        d->components = nullptr;
        vehicle.modelData = nullptr;
        mlFreeModelData(d);
    }
    void at(double x, double y, double z)
    {
        d->state.position[0] = x;
        d->state.position[1] = y;
        d->state.position[2] = z;
        mlUpdateWorldState(d);
    }
    bool nearHas(const trnObjectEntry* e) const
    {
        for (int i = 0; i < d->nearCount; ++i)
            if (d->nearObjects[i] == e)
                return true;
        return false;
    }
    bool veryNearHas(const trnObjectEntry* e) const
    {
        for (int i = 0; i < d->veryNearCount; ++i)
            if (d->veryNearObjects[i] == e)
                return true;
        return false;
    }
};

void groundRows()
{
    const char* rows = "default,0,0,1,1,1\nwater,0,0,1,1,199\n";
    mlParseGroundData(rows, uint32_t(std::strlen(rows)));
}

class NearObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(obmainInit());
        trncdInit();
        netJournalClear();
        worldSetOrigin(Vec3d{0, 0, 0});
        gmlpFrameTime = 20000;
        trnObjectsChanged(false);
    }
    void TearDown() override
    {
        mlForgetNearColliders();
        if (physIsCreated())
            physDestroyWorld();
        trncdKill();
        obmainKill();
        mlClearGroundData();
    }
};

TEST_F(NearObjects, ListsSortedByDistanceAndTheVeryNearWithin250m)
{
    Own own;
    own.at(0, 0, 0);
    trnObjectEntry* far = building(1500, 0, 0);
    trnObjectEntry* close = building(20, 0, 0);
    trnObjectEntry* mid = building(0, 240, 0);
    trnObjectEntry* beyond = building(0, 2600, 0);
    mlUpdateNearObjects(own.d, 1);
    ASSERT_EQ(own.d->nearCount, 3);
    EXPECT_EQ(own.d->nearObjects[0], close);
    EXPECT_EQ(own.d->nearObjects[1], mid);
    EXPECT_EQ(own.d->nearObjects[2], far);
    EXPECT_EQ(own.d->nearObjects[3], nullptr);
    EXPECT_FALSE(own.nearHas(beyond));
    // 240 m less the radius is within 250 m; 1500 m is not.
    EXPECT_EQ(own.d->veryNearCount, 2);
    EXPECT_TRUE(own.veryNearHas(mid));
    EXPECT_FALSE(own.veryNearHas(far));
}

TEST_F(NearObjects, StandingStillKeepsTheListAndDriving60mRefreshesIt)
{
    Own own;
    own.at(0, 0, 0);
    building(30, 0, 0);
    // Placed a while ago: the first seconds after a placement look every second.
    own.d->modelTime = gmlpFrameTime;
    own.d->placedTime = gmlpFrameTime - 4000;
    mlUpdateNearObjects(own.d, 1);
    ASSERT_EQ(own.d->nearCount, 1);
    trnObjectsChanged(false); // the terrain's own mark of the new object is taken
    // A second object appears unannounced: a vehicle standing still for 5 s doesn't look again.
    trnObjectEntry* added = building(0, 40, 0);
    trnObjectsChanged(false);
    for (int t = 0; t < 250; ++t) {
        gmlpFrameTime += 20;
        own.d->modelTime += 20;
        mlUpdateNearObjects(own.d, 0);
    }
    EXPECT_FALSE(own.nearHas(added));
    // Driven 60 m: the next scan is at most a second later.
    own.at(0, 60, 0);
    bool seen = false;
    int waited = 0;
    for (; waited <= 1000 && !seen; waited += 20) {
        gmlpFrameTime += 20;
        own.d->modelTime += 20;
        mlUpdateNearObjects(own.d, 0);
        seen = own.nearHas(added);
    }
    EXPECT_TRUE(seen);
    EXPECT_LE(waited, 1000);
}

TEST_F(NearObjects, ChangedTerrainObjectsAreLookedAtAgain)
{
    Own own;
    own.at(0, 0, 0);
    own.d->modelTime = gmlpFrameTime;
    own.d->placedTime = gmlpFrameTime - 10000;
    mlUpdateNearObjects(own.d, 1);
    EXPECT_EQ(own.d->nearCount, 0);
    trnObjectEntry* added = building(0, 40, 0);
    trnObjectsChanged(true);
    own.d->modelTime += 1000;
    mlUpdateNearObjects(own.d, 0);
    EXPECT_TRUE(own.nearHas(added));
    // Within the second after a scan nothing is looked at, changed or not.
    trnObjectEntry* another = building(0, 50, 0);
    trnObjectsChanged(true);
    own.d->modelTime += 500;
    mlUpdateNearObjects(own.d, 0);
    EXPECT_FALSE(own.nearHas(another));
}

TEST_F(NearObjects, FloatersMeasureHorizontally)
{
    // A hangar 3000 m below: near for a vehicle measuring in 2-D, not for one measuring in 3-D.
    for (const int kind : {VEH_TYPE_FLOATER, VEH_TYPE_GROUND}) {
        Own own(kind);
        own.at(0, 0, 3000);
        trnObjectEntry* hangar = building(100, 0, 0);
        mlUpdateNearObjects(own.d, 1);
        EXPECT_EQ(own.nearHas(hangar), kind == VEH_TYPE_FLOATER) << kind;
        trncdRemoveTerrainObject(hangar);
    }
}

TEST_F(NearObjects, CollidersWithin2000mFollowTheDamageState)
{
    physCreateWorld();
    Own own;
    own.at(0, 0, 0);
    trnObjectEntry* at2100 = building(2100, 0, 0);
    trnObjectEntry* at1900 = building(1900, 0, 0);
    mlUpdateNearObjects(own.d, 1);
    EXPECT_FALSE(mlNearObjectHasColliders(at2100));
    EXPECT_EQ(at2100->models[0]->child->collider, nullptr);
    EXPECT_TRUE(mlNearObjectHasColliders(at1900));
    EXPECT_NE(at1900->models[0]->child->collider, nullptr);
    // Destroyed: gone at the next scan.
    at1900->damageState = TRN_DESTROYED;
    mlUpdateNearObjects(own.d, 1);
    EXPECT_FALSE(mlNearObjectHasColliders(at1900));
    EXPECT_EQ(at1900->models[0]->child->collider, nullptr);
    // Driven away: the building beyond 2000 m loses them.
    at1900->damageState = 0;
    mlUpdateNearObjects(own.d, 1);
    EXPECT_TRUE(mlNearObjectHasColliders(at1900));
    own.at(-200, 0, 0);
    mlUpdateNearObjects(own.d, 1);
    EXPECT_FALSE(mlNearObjectHasColliders(at1900));
}

TEST_F(NearObjects, ThePoolModelsPropertiesGiveTheStaticSpaceAndABox)
{
    physCreateWorld();
    POOL_OBJECT plain{}, inStatic{}, boxed{};
    inStatic.flags = POOL_STATIC_SPACE;
    boxed.flags = POOL_PHYSICS_BOX;
    struct Case {
        POOL_OBJECT* pool;
        uint32_t bits;
    } cases[] = {{nullptr, 0}, {&plain, 0}, {&inStatic, 0x800000}, {&boxed, 0x400000}};
    for (const Case& c : cases) {
        trnObjectEntry* e = building(40, 0, 0);
        e->pool = c.pool;
        EXPECT_EQ(physObjectCollideBits(2, e) & 0xC00000, c.bits);
        trncdRemoveTerrainObject(e);
    }
    // An aircraft gets colliders only for objects of the static space.
    Own plane(VEH_TYPE_AIR);
    plane.at(0, 0, 0);
    trnObjectEntry* hangar = building(40, 0, 0);
    trnObjectEntry* shed = building(-40, 0, 0);
    hangar->pool = &inStatic;
    mlUpdateNearObjects(plane.d, 1);
    EXPECT_TRUE(mlNearObjectHasColliders(hangar));
    EXPECT_FALSE(mlNearObjectHasColliders(shed));
    EXPECT_EQ(mlNearObjectBox(hangar), nullptr);
    // A box the size of the bounds at the object's centre, none for the others.
    Own own;
    own.at(0, 0, 0);
    trnObjectEntry* crate = building(30, 20, 4, 1, 2, 3);
    crate->pool = &boxed;
    mlUpdateNearObjects(own.d, 1);
    dGeomID box = reinterpret_cast<dGeomID>(mlNearObjectBox(crate));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(mlNearObjectBox(shed), nullptr);
    dVector3 size;
    dGeomBoxGetLengths(box, size);
    EXPECT_NEAR(size[0], 2, 1e-5);
    EXPECT_NEAR(size[1], 4, 1e-5);
    EXPECT_NEAR(size[2], 6, 1e-5);
    const dReal* at = dGeomGetPosition(box);
    EXPECT_NEAR(at[0], 30, 1e-4);
    EXPECT_NEAR(at[1], 20, 1e-4);
    EXPECT_NEAR(at[2], 4, 1e-4);
    EXPECT_EQ(dGeomGetCategoryBits(box), PHYS_CAT_BOX);
    EXPECT_EQ(dGeomGetCollideBits(box), 0u);
    EXPECT_EQ(dGeomGetData(box), crate->models[0]);
    // It lives in the block space, where the box and block categories are kept, and what tests
    // the world's spaces still meets it: a ray from above stops on its top face.
    EXPECT_EQ(dGeomGetSpace(box), reinterpret_cast<dSpaceID>(physGetBlockSpace()));
    const double above[3] = {30, 20, 20}, down[3] = {0, 0, -1};
    EXPECT_NEAR(physRayDepth(PHYS_CAT_BOX, 50, above, down, false), 13, 1e-3);
    // Made once; out of reach it goes.
    mlUpdateNearObjects(own.d, 1);
    EXPECT_EQ(reinterpret_cast<dGeomID>(mlNearObjectBox(crate)), box);
    own.at(-7000, 0, 0);
    mlUpdateNearObjects(own.d, 1);
    EXPECT_EQ(mlNearObjectBox(crate), nullptr);
    // Placed relative to the physics origin; an entry being released loses its box.
    physSetWorldOriginXY(100, 50);
    own.at(0, 0, 0);
    mlUpdateNearObjects(own.d, 1);
    box = reinterpret_cast<dGeomID>(mlNearObjectBox(crate));
    ASSERT_NE(box, nullptr);
    EXPECT_NEAR(dGeomGetPosition(box)[0], -70, 1e-4);
    EXPECT_NEAR(dGeomGetPosition(box)[1], -30, 1e-4);
    physSetWorldOriginXY(0, 0);
    crate->live = 0;
    mlUpdateNearObjects(own.d, 1);
    EXPECT_EQ(mlNearObjectBox(crate), nullptr);
    crate->live = 1;
}

TEST_F(NearObjects, CandidatesAreTheNodesUnderTheVehiclesBox)
{
    Own own;
    own.at(0, 0, 1);
    trnObjectEntry* under = building(0, 0, 0, 5, 5, 0.5f);
    trnObjectEntry* beside = building(2.8, 0, 1); // within 2 m of the body's box
    trnObjectEntry* away = building(30, 0, 1);
    mlUpdateNearObjects(own.d, 1);
    mlGatherCollisionCandidates(own.d);
    ASSERT_EQ(own.d->candidateCount, 2);
    EXPECT_EQ(own.d->candidateNodes[0], under->models[0]->child);
    EXPECT_EQ(own.d->candidateObjects[1], beside);
    EXPECT_EQ(own.d->candidateNodes[2], nullptr);
    (void)away;
    // A destroyed object gives none.
    under->damageState = TRN_DESTROYED;
    mlGatherCollisionCandidates(own.d);
    EXPECT_EQ(own.d->candidateCount, 1);
}

TEST_F(NearObjects, APlacedModelsBoundsFindTheDeckUnderItHighUp)
{
    // The drawn bounds of a placed model already stand in the render frame where the vehicle is:
    // a truck on a bridge deck 400 m up finds the deck, not the air as high again above it.
    Own own;
    VehicleObjectData placed;
    own.vehicle.objectData = &placed;
    own.at(0, 0, 401);
    Vec3f lo, hi;
    worldToRender(&lo, Vec3d{-1, -2, 402});
    worldToRender(&hi, Vec3d{1, 2, 400.6});
    const float low[3] = {lo.x, lo.y, lo.z}, high[3] = {hi.x, hi.y, hi.z};
    std::memcpy(placed.boundsMin, low, sizeof low);
    std::memcpy(placed.boundsMax, high, sizeof high);
    std::memcpy(own.d->frameState.position, own.d->modelPosition, sizeof own.d->frameState.position); // drawn there
    trnObjectEntry* deck = building(0, 0, 400, 20, 5, 0.5f);
    trnObjectEntry* above = building(0, 0, 802, 20, 5, 0.5f); // where the doubled height looked
    mlUpdateNearObjects(own.d, 1);
    mlGatherCollisionCandidates(own.d);
    EXPECT_EQ(own.d->candidateCount, 1);
    EXPECT_EQ(own.d->candidateObjects[0], deck);
    // Without placed bounds its parts' places, in the model frame, are moved to it.
    own.vehicle.objectData = nullptr;
    mlGatherCollisionCandidates(own.d);
    EXPECT_EQ(own.d->candidateCount, 1);
    EXPECT_EQ(own.d->candidateObjects[0], deck);
    trncdRemoveTerrainObject(deck);
    trncdRemoveTerrainObject(above);
}

TEST_F(NearObjects, APlacedModelsBoundsFollowTheTicksOfAFrame)
{
    // Drawn 6 m over a deck's edge (its bounds a metre round it), the vehicle then falls through
    // one long frame's ticks onto the deck, or beside it, before it is drawn again: the
    // candidates are those under it at each tick, not under where it was drawn.
    Own own;
    VehicleObjectData placed;
    own.vehicle.objectData = &placed;
    own.at(3, 10, 406);
    std::memcpy(own.d->frameState.position, own.d->modelPosition, sizeof own.d->frameState.position);
    Vec3f lo, hi;
    worldToRender(&lo, Vec3d{2, 9, 407});
    worldToRender(&hi, Vec3d{4, 11, 405});
    const float low[3] = {lo.x, lo.y, lo.z}, high[3] = {hi.x, hi.y, hi.z};
    std::memcpy(placed.boundsMin, low, sizeof low);
    std::memcpy(placed.boundsMax, high, sizeof high);
    trnObjectEntry* deck = building(0, 0, 400, 5, 5, 0.5f);
    mlUpdateNearObjects(own.d, 1);
    const struct {
        double x, y, z;
        int candidates;
    } rows[] = {{3, 10, 406, 0}, {3, 0, 401.5, 1}, {3, 0, 400.5, 1}, {12, 0, 401.5, 0}, {3, 10, 401.5, 0}, {3, 0, 410, 0},
                // The box's 2 m all round: the deck's edges and top just within it.
                {7.9, 0, 401.5, 1}, {3, 6.9, 401.5, 1}, {3, 0, 403.4, 1}};
    for (const auto& r : rows) {
        own.at(r.x, r.y, r.z);
        mlGatherCollisionCandidates(own.d);
        EXPECT_EQ(own.d->candidateCount, r.candidates) << r.x << " " << r.y << " " << r.z;
        if (r.candidates)
            EXPECT_EQ(own.d->candidateObjects[0], deck);
    }
    trncdRemoveTerrainObject(deck);
}

// The hull against a wall 1 m ahead (world +y) at a closing speed.
double hitWall(Own& own, double speed)
{
    own.at(0, 0, 1);
    trnObjectEntry* wall = building(0, 3, 1, 4, 1, 2);
    mlUpdateNearObjects(own.d, 1);
    mlGatherCollisionCandidates(own.d);
    own.d->state.velocity[1] = speed; // the dynamics frame keeps y
    Vec3f a, b;
    worldToRender(&a, Vec3d{0, 0, 1});
    worldToRender(&b, Vec3d{0, 2.5, 1});
    const float s[3] = {a.x, a.y, a.z}, e[3] = {b.x, b.y, b.z};
    mlCollideHullSegment(own.d, s, e, 0.02);
    trncdRemoveTerrainObject(wall);
    return own.d->state.velocity[1];
}

TEST_F(NearObjects, AWallTakesTheClosingSpeedAndWrecksAbove30)
{
    {
        Own own;
        EXPECT_NEAR(hitWall(own, 20), 2.0, 1e-9); // 90 % of the closing speed goes
        EXPECT_EQ(own.d->crashed, 0);
        EXPECT_EQ(own.d->crewKilled, 0);
        EXPECT_NEAR(own.d->state.acceleration[1], -18 / 0.02, 1e-6);
    }
    {
        Own own;
        WreckModel model(&own.vehicle);
        EXPECT_NEAR(hitWall(own, 31), 3.1, 1e-9);
        EXPECT_EQ(own.d->crashed, 1);
        EXPECT_EQ(own.d->crewKilled, 1);
        EXPECT_TRUE(model.wrecked());
    }
    {
        // Moving away from it: nothing.
        Own own;
        EXPECT_EQ(hitWall(own, -10), -10);
    }
    {
        // A boat keeps half.
        Own own(VEH_TYPE_SEA);
        EXPECT_NEAR(hitWall(own, 20), 10.0, 1e-9);
    }
}

TEST_F(NearObjects, AWallToTheSideTakesTheSidewaysSpeed)
{
    Own own;
    own.at(0, 0, 1);
    trnObjectEntry* wall = building(3, 0, 1, 1, 4, 2);
    mlUpdateNearObjects(own.d, 1);
    mlGatherCollisionCandidates(own.d);
    own.d->state.velocity[0] = -20; // the dynamics frame negates x: 20 m/s toward +x
    own.d->state.velocity[1] = 5;   // along the wall: kept
    Vec3f a, b;
    worldToRender(&a, Vec3d{0, 0, 1});
    worldToRender(&b, Vec3d{2.5, 0, 1});
    const float s[3] = {a.x, a.y, a.z}, e[3] = {b.x, b.y, b.z};
    mlCollideHullSegment(own.d, s, e, 0.02);
    EXPECT_NEAR(own.d->state.velocity[0], -2, 1e-9);
    EXPECT_NEAR(own.d->state.velocity[1], 5, 1e-9);
    trncdRemoveTerrainObject(wall);
}

TEST_F(NearObjects, ABoatIgnoresHullHitsOnWater)
{
    groundRows();
    Own boat(VEH_TYPE_SEA);
    boat.at(0, 0, 1);
    trnObjectEntry* wave = building(0, 3, 1, 4, 1, 2);
    wave->models[0]->child->textureName = "water";
    mlUpdateNearObjects(boat.d, 1);
    mlGatherCollisionCandidates(boat.d);
    boat.d->state.velocity[1] = 20;
    Vec3f a, b;
    worldToRender(&a, Vec3d{0, 0, 1});
    worldToRender(&b, Vec3d{0, 2.5, 1});
    const float s[3] = {a.x, a.y, a.z}, e[3] = {b.x, b.y, b.z};
    mlCollideHullSegment(boat.d, s, e, 0.02);
    EXPECT_EQ(boat.d->state.velocity[1], 20);
    // The same wave of rock stops it.
    wave->models[0]->child->textureName = "rock";
    mlCollideHullSegment(boat.d, s, e, 0.02);
    EXPECT_NEAR(boat.d->state.velocity[1], 10, 1e-9);
    trncdRemoveTerrainObject(wave);
}

TEST_F(NearObjects, ABoatCrossesAFaceFlaggedWaterWhateverItsSurfaceName)
{
    // A ford's face: flagged water but untextured, so its name finds the "default" row. The hull
    // takes it as water, as the gear does; the same face unflagged is ground and halves the speed.
    groundRows();
    Own boat(VEH_TYPE_SEA);
    boat.at(0, 0, 1);
    trnObjectEntry* ford = building(0, 3, 1, 4, 1, 2);
    OBJECT* face = ford->models[0]->child;
    face->textureName = nullptr;
    face->materialName = nullptr;
    mlUpdateNearObjects(boat.d, 1);
    mlGatherCollisionCandidates(boat.d);
    Vec3f a, b;
    worldToRender(&a, Vec3d{0, 0, 1});
    worldToRender(&b, Vec3d{0, 2.5, 1});
    const float s[3] = {a.x, a.y, a.z}, e[3] = {b.x, b.y, b.z};
    const struct {
        const char* name;
        uint32_t flags3;
        double speed;
    } rows[] = {{nullptr, OBJECT3_WATER, 20}, {"mud", OBJECT3_WATER, 20}, {"water", OBJECT3_WATER, 20},
                {nullptr, 0, 10}, {"mud", 0, 10}};
    for (const auto& r : rows) {
        face->textureName = r.name;
        face->flags3 = r.flags3;
        boat.d->state.velocity[1] = 20;
        mlCollideHullSegment(boat.d, s, e, 0.02);
        EXPECT_NEAR(boat.d->state.velocity[1], r.speed, 1e-9) << (r.name ? r.name : "untextured") << " " << r.flags3;
    }
    trncdRemoveTerrainObject(ford);
}

TEST_F(NearObjects, OnGroundAboveASurfaceOrAHole)
{
    groundRows();
    for (const int kind : {VEH_TYPE_GROUND, VEH_TYPE_SEA}) {
        Own own(kind);
        // Nothing below: a hole in the terrain counts as ground.
        own.at(0, 0, 0.5);
        EXPECT_EQ(mlIsOnGround(&own.vehicle), 1) << kind;
        trnObjectEntry* slab = building(0, 0, -1, 10, 10, 1); // its top at 0
        own.at(0, 0, 0.5);
        EXPECT_EQ(mlIsOnGround(&own.vehicle), 1) << kind;
        own.at(0, 0, 1.5);
        EXPECT_EQ(mlIsOnGround(&own.vehicle), 0) << kind;
        // On water only a boat stands.
        slab->models[0]->child->textureName = "water";
        own.at(0, 0, 0.5);
        EXPECT_EQ(mlIsOnGround(&own.vehicle), kind == VEH_TYPE_SEA ? 1 : 0) << kind;
        trncdRemoveTerrainObject(slab);
    }
    EXPECT_EQ(mlIsOnGround(nullptr), 0);
}

} // namespace

namespace {

TEST_F(NearObjects, TheTerrainCheckAtTheEdgeAndUnderTheGround)
{
    // No terrain at all here: past its edge, only a fall below -100 m counts.
    struct Row {
        int kind;
        double height;
        int crashed, destroyed;
    } const rows[] = {{VEH_TYPE_AIR, 50, 0, 0},     {VEH_TYPE_AIR, -150, 1, 1},   {VEH_TYPE_SEA, -150, 0, 1},
                      {VEH_TYPE_SEA, -1500, 1, 1},  {VEH_TYPE_GROUND, -99, 0, 0}};
    for (const Row& r : rows) {
        Own own(r.kind);
        WreckModel model(&own.vehicle);
        own.at(0, 0, r.height);
        // Not on a scenario's terrain, nor once crashed, nor for a crew member the host drives.
        scenarioTerrainActive = true;
        EXPECT_EQ(mlTerrainCheck(own.d), 0);
        scenarioTerrainActive = false;
        own.d->crashed = 1;
        EXPECT_EQ(mlTerrainCheck(own.d), 0);
        own.d->crashed = 0;
        own.d->controlMode = 2;
        EXPECT_EQ(mlTerrainCheck(own.d), 0);
        own.d->controlMode = 1;
        EXPECT_EQ(own.d->destroyed, 0);
        mlTerrainCheck(own.d);
        EXPECT_EQ(own.d->crashed, r.crashed) << r.kind << " " << r.height;
        EXPECT_EQ(own.d->destroyed, r.destroyed) << r.kind << " " << r.height;
        EXPECT_EQ(own.d->crewKilled, r.destroyed) << r.kind << " " << r.height;
        EXPECT_EQ(model.wrecked(), r.destroyed == 1) << r.kind << " " << r.height;
        // Once destroyed it is wrecked once.
        own.vehicle.stateValue[visdamFindPart(&own.vehicle, "hulk")] = 0;
        mlTerrainCheck(own.d);
        EXPECT_FALSE(model.wrecked());
    }
    // Over a slab: fine; under it: wrecked.
    trnObjectEntry* slab = building(0, 0, -1, 50, 50, 1);
    {
        Own own;
        own.at(0, 0, 2);
        EXPECT_EQ(mlTerrainCheck(own.d), 0);
        own.at(0, 0, -5); // the look starts 20 m above: the slab is still found below that
        EXPECT_EQ(mlTerrainCheck(own.d), 0);
        own.at(0, 0, -25);
        EXPECT_EQ(mlTerrainCheck(own.d), 1);
        EXPECT_EQ(own.d->destroyed, 1);
    }
    trncdRemoveTerrainObject(slab);
}

} // namespace

namespace {

TEST_F(NearObjects, TheSurfaceBelowAVehicle)
{
    const char* rows = "default,0,0,1,1,1\nwater,0,0,1,1,199,0,0,0,1,1,a,b,c,1,1,0,0,0,17\nmud,0,0,1,1,2,0,0,0,1,1,a,b,c,1,1,0,0,0,5\n";
    mlParseGroundData(rows, uint32_t(std::strlen(rows)));
    for (const int kind : {VEH_TYPE_GROUND, VEH_TYPE_SEA}) {
        Own own(kind);
        own.vehicle.position[2] = 3;
        int water = -1;
        EXPECT_EQ(mlGetSurfaceBelow(&own.vehicle, &water), 0); // nothing below
        EXPECT_EQ(water, 0);
        trnObjectEntry* slab = building(0, 0, -1, 10, 10, 1);
        slab->models[0]->child->textureName = "water";
        EXPECT_EQ(mlGetSurfaceBelow(&own.vehicle, &water), 1);
        EXPECT_EQ(mlSurfaceBelowId(), 17);
        EXPECT_EQ(mlSurfaceBelowObject(), slab->models[0]->child);
        // A boat's rolling factor on water reads 1: no water for it.
        EXPECT_EQ(water, kind == VEH_TYPE_SEA ? 0 : 1) << kind;
        slab->models[0]->child->textureName = "folder\\Mud.bmp";
        EXPECT_EQ(mlGetSurfaceBelow(&own.vehicle, &water), 1);
        EXPECT_EQ(mlSurfaceBelowId(), 5);
        EXPECT_EQ(water, 0);
        // From 0.25 m above the position: a vehicle 0.2 m in the slab still finds it.
        own.vehicle.position[2] = -0.2;
        EXPECT_EQ(mlGetSurfaceBelow(&own.vehicle, &water), 1);
        own.vehicle.position[2] = -0.3;
        EXPECT_EQ(mlGetSurfaceBelow(&own.vehicle, &water), 1); // the slab's bottom face
        own.vehicle.position[2] = -2.5;
        EXPECT_EQ(mlGetSurfaceBelow(&own.vehicle, &water), 0);
        trncdRemoveTerrainObject(slab);
    }
}

// A blend texture whose north-west eighth (u below 0.5, v below 0.25) reads blue 0.9 (layer 3 of
// its mask) and the rest red 0.9 (layer 1), named as the tile's mask resolves; the table entry
// stays to the end of the program.
void blendTexture(const std::string& mask)
{
    ASSERT_TRUE(oglTextureTableCreate());
    std::string path = trnResolveTerrainFile(mask);
    ASSERT_FALSE(path.empty());
    path.resize(path.find(".dds"));
    if (oglFindTexture(path.c_str()) >= 0)
        return;
    const int t = oglCreateTexture(-1, 0, 4, 4, 0, 1, CRT_FLAG_KEEPCOPY);
    ASSERT_GE(t, 0);
    OglSurface surface{};
    ASSERT_EQ(oglLockTextureSurface(t, 0, &surface), 1);
    for (uint32_t row = 0; row < surface.height; ++row)
        for (uint32_t column = 0; column < 4; ++column)
            surface.pixels[row * surface.pitch + column * 4 + (column < 2 && row == 0 ? 0 : 2)] = 230; // BGRA
    oglSetTextureName(t, path.c_str());
}

TEST_F(NearObjects, TheSurfaceBelowAVehicleOnAScenarioTerrain)
{
    const char* rows = "default,0,0,1,1,1,0,0,0,1,1,a,b,c,1,1,0,0,0,9\n"
                       "water,0,0,1,1,199,0,0,0,1,1,a,b,c,1,1,0,0,0,17\n"
                       "mud,0,0,1,1,2,0,0,0,1,1,a,b,c,1,1,0,0,0,5\n";
    mlParseGroundData(rows, uint32_t(std::strlen(rows)));
    ScenarioManager::GetInstance()->SetActive(true);
    TerrainTileSettings tile;
    tile.name = "gb_tile";
    tile.blendMasks.resize(1);
    tile.blendMasks[0].name = "gb_blend.dds";
    blendTexture(tile.blendMasks[0].name);
    // At u 0.25, v 0.1875 of the texture: y for x, or the height for y, would read its other part.
    trnObjectEntry* slab = building(-200, 250, -1, 10, 10, 1);
    OBJECT* node = slab->models[0]->child;
    node->textureName = "water";
    struct Row {
        bool dressed;
        const char* layer; // the ground type of the tile's layer 3
        int surface;
    } const table[] = {
        {true, "mud", 5},
        {true, "MUD", 5},          // names are looked up in any case
        {true, "x\\mud.bmp", 9},  // and as they stand: no folder or extension is taken off
        {true, "peat", 9},         // no such row: the default
        {true, "water", 17},       // water on a scenario terrain is never water
        {false, "mud", 9},         // a node that is not the tile's (whatever its user pointer) asks the
                                   // main tile: none, the default
    };
    for (const int kind : {VEH_TYPE_GROUND, VEH_TYPE_SEA}) {
        Own own(kind);
        own.vehicle.position[0] = -200;
        own.vehicle.position[1] = 250;
        own.vehicle.position[2] = 3;
        for (const Row& r : table) {
            tile.blendMasks[0].layerMaterials[3] = r.layer;
            node->drawHook = r.dressed ? trnDrawTileNode : nullptr;
            node->user = &tile;
            int water = -1;
            EXPECT_EQ(mlGetSurfaceBelow(&own.vehicle, &water), 1) << r.layer;
            EXPECT_EQ(mlSurfaceBelowId(), r.surface) << r.layer << " " << r.dressed;
            EXPECT_EQ(mlSurfaceBelowObject(), node);
            EXPECT_EQ(water, 0) << r.layer;
        }
    }
    node->drawHook = nullptr;
    node->user = nullptr;
    // Off the scenario the node's own surface answers again.
    ScenarioManager::GetInstance()->SetActive(false);
    Own own;
    own.vehicle.position[0] = -200;
    own.vehicle.position[1] = 250;
    own.vehicle.position[2] = 3;
    int water = -1;
    EXPECT_EQ(mlGetSurfaceBelow(&own.vehicle, &water), 1);
    EXPECT_EQ(mlSurfaceBelowId(), 17);
    EXPECT_EQ(water, 1);
    trncdRemoveTerrainObject(slab);
}

} // namespace

namespace {

TEST_F(NearObjects, ATowPointIsPulledToTheHaulPointAndFreedWhenTheTowerGoes)
{
    Own own;
    own.at(0, 0, 1);
    own.parts.push_back(VehicleComponent{});
    VehicleComponent& tow = own.parts.back();
    tow.type = VEH_COMP_TOWPOINT;
    tow.position[1] = 3;
    own.table.components = own.parts.data();
    own.table.count = int32_t(own.parts.size());
    own.vehicle.vehicleId = 1;
    Vehicle tower{};
    tower.vehicleId = 9;
    own.vehicle.next = &tower;
    vehSetVehicleListStandIn(&own.vehicle);
    VehicleObjectData od;
    OBJECT* hook = obNewWorldObject();
    od.viewDof = hook;
    tower.objectData = &od;
    // The haul point 1 m ahead of the tow point.
    Vec3f r;
    worldToRender(&r, Vec3d{0, 4, 1});
    hook->matrix[12] = r.x;
    hook->matrix[13] = r.y;
    hook->matrix[14] = r.z;
    own.d->towed = 1;
    own.vehicle.carrierId = 9;
    own.d->totalMass = 3000;
    VehicleComponent& k = own.parts.back();
    k.offset[1] = 3; // relative to the centre (0, 0, 1 - 1)
    k.offset[2] = 0;
    mlUpdateTowPoint(&k, own.d, 20);
    EXPECT_NEAR(k.towOffset[1], 1, 1e-6);
    // Pulled forward: the spring's 3000 x 4 / 3 N plus the damper on the offset's first rate.
    EXPECT_NEAR(own.d->force[1], 3000 * 4 / 3.0 + 10000 * (1 / 0.02), 0.5);
    mlUpdateTowPoint(&k, own.d, 20);
    EXPECT_NEAR(own.d->force[1], 2 * (3000 * 4 / 3.0) + 10000 * 50, 0.5); // steady: no second rate
    // Not towed: the offsets clear.
    own.d->towed = 0;
    mlUpdateTowPoint(&k, own.d, 20);
    EXPECT_EQ(k.towOffset[1], 0);
    // The tower leaves the list: the tow ends and the vehicle stops.
    own.d->towed = 1;
    own.vehicle.next = nullptr;
    own.d->state.velocity[1] = 5;
    mlUpdateTowPoint(&k, own.d, 20);
    EXPECT_EQ(own.d->towed, 0);
    EXPECT_EQ(own.vehicle.carrierId, 0);
    EXPECT_EQ(own.d->state.velocity[1], 0);
    vehSetVehicleListStandIn(nullptr);
    tower.objectData = nullptr;
    od.viewDof = nullptr;
}

TEST_F(NearObjects, AHaulPointPushesWithTheCrewsInputAgainstItsDrag)
{
    Own own;
    own.at(0, 0, 1);
    VehicleObjectData od;
    od.root = obNewWorldObject();
    own.vehicle.objectData = &od;
    VehicleComponent k{};
    k.type = VEH_COMP_HAULPOINT;
    k.force = 3000;
    k.speed = 2;
    own.d->haulInput[1] = 1; // forward
    mlUpdateHaulPoint(&k, own.d);
    EXPECT_EQ(k.haulActive, 1);
    EXPECT_EQ(k.haulSoundSlot, -1); // no haul sound named
    EXPECT_NEAR(own.d->force[1], 3000, 1e-6);
    // Moving at the haul speed the drag takes the push.
    std::memset(own.d->force, 0, sizeof own.d->force);
    own.d->worldState.velocity[1] = 2;
    mlUpdateHaulPoint(&k, own.d);
    EXPECT_NEAR(own.d->force[1], 0, 1e-6);
    // Without input: inactive, drag only. A haul speed of 0 gives no drag instead of a division.
    own.d->haulInput[1] = 0.05;
    std::memset(own.d->force, 0, sizeof own.d->force);
    mlUpdateHaulPoint(&k, own.d);
    EXPECT_EQ(k.haulActive, 0);
    EXPECT_NEAR(own.d->force[1], -3000 + 0.05 * 3000, 1e-6); // a small input still pushes
    k.speed = 0;
    std::memset(own.d->force, 0, sizeof own.d->force);
    mlUpdateHaulPoint(&k, own.d);
    EXPECT_TRUE(std::isfinite(own.d->force[1]));
    EXPECT_NEAR(own.d->force[1], 0.05 * 3000, 1e-9);
    // Sliding sideways: the drag works against that too.
    k.speed = 2;
    own.d->haulInput[1] = 0;
    own.d->worldState.velocity[1] = 0;
    own.d->worldState.velocity[0] = 1;
    std::memset(own.d->force, 0, sizeof own.d->force);
    mlUpdateHaulPoint(&k, own.d);
    EXPECT_NEAR(own.d->force[0], 1500, 1e-6); // the sums negate x: a push toward -x
    own.d->worldState.velocity[0] = 0;
    // Bomb bay open (deployed): nothing.
    std::memset(own.d->force, 0, sizeof own.d->force);
    own.d->bombBayOpen = 1;
    own.d->haulInput[1] = 1;
    mlUpdateHaulPoint(&k, own.d);
    EXPECT_NEAR(own.d->force[1], 0, 1e-9);
    own.vehicle.objectData = nullptr;
    od.root = nullptr;
}

} // namespace

namespace {

TEST_F(NearObjects, ATruckRestsOnATerrainObjectItsCandidatesHold)
{
    building(0, 0, -1, 20, 20, 1); // a slab, its top at 0
    Own own;
    own.parts.clear();
    std::vector<VehicleGear> gears(4);
    const double corners[4][2] = {{-1, -1.5}, {1, -1.5}, {-1, 1.5}, {1, 1.5}};
    for (int i = 0; i < 4; ++i) {
        VehicleComponent k{};
        k.type = VEH_COMP_GEAR;
        k.mass = 500;
        k.position[0] = corners[i][0];
        k.position[1] = corners[i][1];
        gears[i].subtype = 1;
        gears[i].wheelRadius = 0.4;
        gears[i].wheelRotationalInertia = 20;
        k.detail = &gears[i];
        own.parts.push_back(k);
    }
    own.table.components = own.parts.data();
    own.table.count = 4;
    own.at(0, 0, 0.5);
    own.d->modelTime = gmlpFrameTime;
    for (int t = 0; t < 200; ++t) {
        gmlpFrameTime += 20;
        mlModelOwnVehicle(own.d);
    }
    // Each wheel carries a quarter: 0.05 m above the face less the spring's give.
    EXPECT_NEAR(own.d->state.position[2], 0.05 - 2000 * 9.8 / 4 / 250000, 0.002);
    EXPECT_GT(own.d->candidateCount, 0);
}

TEST_F(NearObjects, ThePitotsIndicatedSpeed)
{
    Own own(VEH_TYPE_AIR);
    VehicleComponent pitot{};
    pitot.type = VEH_COMP_PITOT;
    own.d->state.velocity[1] = 100;
    own.at(0, 0, 0);
    EXPECT_NEAR(mlUpdatePitot(&pitot, own.d), 100, 1e-6);
    own.at(0, 0, 3000); // thinner air reads slower
    const double high = mlUpdatePitot(&pitot, own.d);
    EXPECT_NEAR(high, 100 * std::sqrt(fmDensityRatio(3000)), 1e-6);
    EXPECT_LT(high, 90);
    EXPECT_EQ(own.d->indicatedSpeed, high);
    float kph = 0;
    ASSERT_EQ(cockpitGetVariable(&kph, cockpitVariableId("asikph"), 0), 0);
    EXPECT_NEAR(kph, 3.6 * high, 1e-3) << "the speed dial reads the indicated speed";
    // A crew-only role reads the world speed.
    own.d->controlMode = 2;
    own.d->worldState.velocity[0] = 30;
    own.d->worldState.velocity[1] = 40;
    EXPECT_NEAR(mlUpdatePitot(&pitot, own.d), 50 * std::sqrt(fmDensityRatio(3000)), 1e-6);
}

} // namespace

namespace {

// A scenario block: a box of the given size in the static space at a world point.
dGeomID blockGeom(ScenarioBlock* block, double x, double y, double z, double size)
{
    dGeomID g = dCreateBox(physGetStaticSpace(), size, size, size);
    const double at[3] = {x, y, z};
    double local[3];
    physToLocalPosition(local, at);
    dGeomSetPosition(g, local[0], local[1], local[2]);
    dGeomSetData(g, block);
    physSetCollideBits(g, PHYS_CAT_BLOCK, 0);
    return g;
}

} // namespace

// While a scenario runs the own ground vehicle's hit box meets the scenario's blocks through its
// collider query: a block relevant to the player takes the closing speed and, met fast enough,
// wrecks the vehicle. Without a scenario, or for an aircraft, no query is made.
TEST_F(NearObjects, TheHitBoxMeetsAScenariosBlocksThroughItsQuery)
{
    physCreateWorld();
    ScenarioManager* m = ScenarioManager::GetInstance();
    uiSetInGameStandIn(true);
    struct Row {
        const char* what;
        int kind;
        bool scenario;
        double speed;
        int team; // 0: any team, so relevant
        bool underHitMap; // the hit box is part of the hit map, whose colliders are the vehicle's own
        bool query;
        bool slowed;
        int crashed;
    } rows[] = {
        {"no scenario", VEH_TYPE_GROUND, false, 20, 0, false, false, false, 0},
        {"an aircraft", VEH_TYPE_AIR, true, 20, 0, false, false, false, 0},
        {"a hit box in the hit map", VEH_TYPE_GROUND, true, 20, 0, true, false, false, 0},
        {"closing", VEH_TYPE_GROUND, true, 20, 0, false, true, true, 0},
        {"closing fast", VEH_TYPE_GROUND, true, 60, 0, false, true, true, 1},
        {"moving away", VEH_TYPE_GROUND, true, -10, 0, false, true, false, 0},
        {"another team's block", VEH_TYPE_GROUND, true, 20, 99, false, true, false, 0},
    };
    for (const Row& r : rows) {
        m->SetActive(r.scenario);
        netJournalClear();
        Own own(r.kind);
        own.at(0, 0, 0);
        OBJECT* root = obNewWorldObject();
        root->flags = OBJECT_GROUP;
        const float half[3] = {1, 1, 1};
        OBJECT* hitBox = boxMesh("hitbox", half);
        OBJECT* hitMap = obNewWorldObject();
        hitMap->flags = OBJECT_GROUP;
        obtreeAppendChild(root, hitMap);
        VehicleObjectData object;
        object.root = root;
        object.hitMap = hitMap;
        obtreeAppendChild(r.underHitMap ? hitMap : root, hitBox);
        object.hitBox = hitBox;
        place(root, 0, 0, 0);
        std::memcpy(hitBox->matrix, root->matrix, sizeof root->matrix);
        own.vehicle.objectData = &object;
        // The wreck maker's needs: a hulk node and state, and the vehicle the player's.
        OBJECT* hulk = obNewWorldObject();
        hulk->flags = OBJECT_GROUP;
        obtreeAppendChild(root, hulk);
        object.lodHulk = hulk;
        own.type.states[1].StateType = 5;
        std::snprintf(own.type.states[1].name, 32, "hulk");
        vehSetPlayerVehicleStandIn(&own.vehicle);
        vehSetupCollision(&own.vehicle);
        EXPECT_EQ(own.vehicle.query != nullptr, r.query) << r.what;
        std::vector<colliderContact> none(1);
        if (!r.query) {
            EXPECT_EQ(vehRunContactQuery(&own.vehicle, &none), 0) << r.what;
            EXPECT_TRUE(none.empty());
        }
        // The block overlaps the hit box's front face (world +y).
        ScenarioBlock block;
        block.name = "wall";
        block.team = r.team;
        dGeomID g = blockGeom(&block, 0, 1.5, 0, 2);
        // Met, the block runs what the scenario named after it: here a chat line, which once run
        // waits a day before it runs again.
        ScenarioObject* named = nullptr;
        if (r.scenario) {
            ASSERT_GE(m->AddContent("chat wall t.met"), 0);
            named = m->objects.back().get();
            ASSERT_EQ(named->nextRun, 0);
        }
        own.d->state.velocity[1] = r.speed;
        mlCollideScenarioContacts(own.d, 0.02);
        const bool ran = r.query && r.team == 0; // moving away too: the walk runs it first
        EXPECT_EQ(named && named->nextRun != 0, ran) << r.what;
        if (r.query) {
            // Without its hit box the query gives nothing.
            object.hitBox = nullptr;
            EXPECT_EQ(vehRunContactQuery(&own.vehicle, &none), 0) << r.what;
            object.hitBox = hitBox;
        }
        m->ClearObjects();
        if (r.slowed)
            EXPECT_LT(std::fabs(own.d->state.velocity[1]), std::fabs(r.speed) * 0.7) << r.what;
        else
            EXPECT_EQ(own.d->state.velocity[1], r.speed) << r.what;
        EXPECT_EQ(own.d->crashed, r.crashed) << r.what;
        EXPECT_EQ(visdamPartState(&own.vehicle, "hulk"), r.crashed) << r.what;
        vehSetPlayerVehicleStandIn(nullptr);
        dGeomDestroy(g);
        vehDestroyCollision(&own.vehicle);
        EXPECT_EQ(own.vehicle.query, nullptr);
        EXPECT_EQ(hitBox->collider, nullptr) << "its colliders went with the query";
        own.vehicle.objectData = nullptr;
        object.root = object.hitBox = object.hitMap = object.lodHulk = nullptr;
        obDeleteTree(root);
    }
    m->SetActive(false);
    uiSetInGameStandIn(false);
}
