// Dust and wake on the generated sample types: guns of the "GV_gun.1" class raise none.
#include "ml/mlloop.h"

#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "veh/tests/vehdata_fixture.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

#include <cstdlib>
#include <string>

namespace {

// Adds nothing of its own to the sample-data fixture. Each test first runs the generator into
// root_, then reads the weapon tables, then turns identity strings into weapon classes, and it
// frees those tables again at its end.
class MlDust : public VehDataTest {};

// Runs one tick of mlUpdateDust per table row and checks that its return value and the smoke
// part's state value agree.
TEST_F(MlDust, GroundVehiclesRaiseDustAboveTheSpeedGunsNever)
{
    const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_vehdata.py " + root_.string() +
                            " --types 12 > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(weapReadWeaponTables("th_vuvor/weapon"));
    WEAPON_SPEC gun{}, tank{};
    weapParseIdentString(&gun, "GV_gun.1");
    weapParseIdentString(&tank, "GV_tank.1");
    // Guards the table below: if both strings gave the same class, the gun row could no longer
    // show that the class decides.
    ASSERT_NE(gun.wClass, 0);
    ASSERT_NE(tank.wClass, gun.wClass);

    VehicleType type{};
    type.Type = VEH_TYPE_GROUND;
    // The part that dust switches. Entry 5 differs from it only in the subtype, so a check on
    // StateType alone would wrongly turn on both.
    type.states[3].StateType = 2;
    type.states[3].StateSubType = 20;
    type.states[5].StateType = 2;
    type.states[5].StateSubType = 7; // another smoke part: left alone
    struct Row {
        WEAPON_SPEC identity;
        double speed;
        int32_t carrier;
        int on;
    } const rows[] = {{tank, 2, 0, 1}, {tank, 1.2, 0, 0}, {gun, 5, 0, 0}, {tank, 5, 7, 0}};
    // The rows vary one condition at a time: a tank raises dust at 2 but not at 1.2, so its
    // threshold lies between them; the gun stays at 0 even at 5, and so does a tank at 5 that
    // rides on carrier 7.
    for (const Row& r : rows) {
        Vehicle v{};
        v.type = &type;
        v.identity = r.identity;
        v.carrierId = r.carrier;
        VehicleModelData* d = new VehicleModelData{};
        mlInitModelData(d);
        d->vehicle = &v;
        // Written straight into the world state, without mlUpdateWorldState, which would derive
        // the velocity from d->state, where it is zero.
        d->worldState.velocity[1] = r.speed;
        EXPECT_EQ(mlUpdateDust(d), r.on) << r.speed;
        EXPECT_EQ(v.stateValue[3], r.on) << r.speed;
        EXPECT_EQ(v.stateValue[5], 0);
        // v.modelData is not set here, so the record has to be released by hand in each round.
        mlFreeModelData(d);
    }
    weapFreeTables();
}

} // namespace

#include "ml/mlnear.h"
#include "core/world.h"
#include "world/ob.h"
#include "world/obwld.h"
#include "world/trncd.h"
#include "world/trnent.h"

#include <cstring>

namespace {

// Builds a 10 m cube under a group node, centred on the world point, and registers it as a terrain
// object. The returned entry is what the near search is expected to report.
trnObjectEntry* hangar(double x, double y, double z)
{
    OBJECT* root = obNewWorldObject();
    obSetName(root, "hangar");
    root->flags = OBJECT_GROUP;
    OBJECT* body = obCreateMeshObject("body", 8, 12);
    body->flags = OBJECT_VISIBLE;
    // Bit k of the vertex number picks the side on axis k: vertex 5 (binary 101) lands at (5, -5,
    // 5). The index table relies on this numbering.
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            body->baseVertices[i].pos[k] = (i >> k) & 1 ? 5.0f : -5.0f;
    // Twelve triangles, two for each face. The first six indices use vertices 0 to 3, which have
    // bit 2 clear, and so form the face at z = -5.
    const uint16_t f[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                            2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    std::memcpy(body->indices, f, sizeof f);
    body->parent = root;
    root->child = body;
    Vec3f r;
    worldToRender(&r, Vec3d{x, y, z});
    // Root and mesh get the same translation in render coordinates: the child's matrix holds its
    // full placement and not an offset from its parent.
    for (OBJECT* n : {root, body}) {
        n->matrix[0] = n->matrix[5] = n->matrix[10] = n->matrix[15] = 1;
        n->matrix[12] = r.x;
        n->matrix[13] = r.y;
        n->matrix[14] = r.z;
    }
    trnObjectEntry* e = trncdAddTerrainObject(root, 0, 0, 1, 0);
    // Comes after the vertices and both matrices are set, so that the bounds describe the cube
    // where it stands.
    trncdUpdateBounds(e);
    return e;
}

// Both aircraft stand at x = 0, 3000 m above a hangar at x = 100: about 3002 m away in a straight
// line, but only 100 m horizontally. Only the bomber may list it.
TEST_F(MlDust, BombersMeasureNearObjectsHorizontally)
{
    const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_vehdata.py " + root_.string() +
                            " --types 12 > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(weapReadWeaponTables("th_vuvor/weapon"));
    ASSERT_TRUE(obmainInit());
    trncdInit();
    worldSetOrigin(Vec3d{0, 0, 0});
    trnObjectEntry* below = hangar(100, 0, 0);
    // A bomber 3000 m up still has the hangar near; a fighter doesn't.
    for (const char* ident : {"AC_bomber.3", "AC_fighter.1"}) {
        VehicleType type{};
        type.Type = VEH_TYPE_AIR;
        Vehicle v{};
        v.type = &type;
        weapParseIdentString(&v.identity, ident);
        ASSERT_NE(v.identity.wClass, 0) << ident;
        VehicleModelData* d = new VehicleModelData{};
        mlInitModelData(d);
        d->vehicle = &v;
        d->state.position[2] = 3000;
        // Carries the position from d->state into the world state and model position before the
        // near search runs.
        mlUpdateWorldState(d);
        mlUpdateNearObjects(d, 1);
        const bool bomber = std::strstr(ident, "bomber") != nullptr;
        EXPECT_EQ(d->nearCount, bomber ? 1 : 0) << ident;
        EXPECT_EQ(d->nearObjects[0], bomber ? below : nullptr) << ident;
        mlFreeModelData(d);
    }
    // Called while the hangar's entry and nodes still exist, before the two shutdown calls below.
    mlForgetNearColliders();
    trncdKill();
    obmainKill();
    weapFreeTables();
}

} // namespace
