// Weapon-mount sections: the keys, the loadout's weapons placed in order, the refused lines and
// the mount's weight.
#include "veh/vehcmp.h"
#include "veh/vehmount.h"
#include "veh/vehtype.h"
#include "vehdata_fixture.h"

#include "veh/fmammo.h"
#include "weap/weap.h"
#include "world/dof.h"
#include "world/ob.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

class MountKeys : public VehDataTest {
protected:
    void SetUp() override
    {
        VehDataTest::SetUp();
        std::snprintf(mg_.name, sizeof mg_.name, "mg");
        mg_.mass = 12;
        std::snprintf(cannon_.name, sizeof cannon_.name, "cannon");
        cannon_.mass = 300;
        std::vector<VehicleType> types(1);
        VehicleType& t = types[0];
        std::snprintf(t.componentNames[0], 32, "hull");
        std::snprintf(t.componentNames[1], 32, "ammorack");
        t.componentCount = 2;
        // Loadout 2, mount 3: three machine guns then a cannon, the mount object named long.
        VehicleLoadout& lo = t.loadouts[1];
        std::snprintf(lo.mountObject[2], 32, "%s", "turret_mount_object_name_of_31c");
        for (int w = 0; w < 3; ++w) {
            lo.mountWeapons[2][w] = &mg_;
            std::snprintf(lo.weaponObject[2][w], 32, "mg%d", w + 1);
        }
        lo.mountWeapons[2][3] = &cannon_;
        std::snprintf(lo.weaponObject[2][3], 32, "maingun");
        t.loadouts[7].mountWeapons[15][0] = &mg_;
        vehtypeSetTable(std::move(types));
        mount_ = vehNewWeaponMount();
    }
    void TearDown() override
    {
        delete mount_;
        vehtypeSetTable({});
        VehDataTest::TearDown();
    }
    int key(const char* k, const char* v) { return vehSetupWeapons(mount_, k, v, nullptr, "turret", 0); }
    weaponType mg_{}, cannon_{};
    VehicleWeaponMount* mount_ = nullptr;
};

TEST_F(MountKeys, WeaponLinesTakeTheLoadoutsWeaponsInOrder)
{
    capture();
    key("weapon", "x"); // before confignum and mountnum: nothing
    key("ammocount", "50"); // no weapon yet: ignored
    key("confignum", "2");
    key("mountnum", "3");
    for (int i = 0; i < 5; ++i)
        key("weapon", "x");
    EXPECT_THAT(messages(), ElementsAre("Too many weapons in turret"));
    ASSERT_EQ(mount_->weaponCount, 4);
    EXPECT_EQ(mount_->slots[0].weapon, &mg_);
    EXPECT_EQ(mount_->slots[2].weapon, &mg_);
    EXPECT_EQ(mount_->slots[3].weapon, &cannon_);
    EXPECT_EQ(mount_->slots[4].weapon, nullptr);
    EXPECT_STREQ(mount_->mountName, "turret_mount_object_name_of_31c");
    EXPECT_STREQ(mount_->weaponNames[3], "maingun");
    EXPECT_EQ(mount_->slots[0].rounds[0], 0);
}

TEST_F(MountKeys, OutOfRangeLoadoutsMountsAndMissingWeaponsAreRefused)
{
    struct Row {
        const char* config;
        const char* mount;
        const char* message;
    };
    const Row rows[] = {
        {"9", "1", "Config/Loadout number for turret too big"},
        {"1", "17", "Mount Number for turret too big"},
        {"2", "1", "Loadout file for vehicle has no weapon for mount 1, loadout/config 2, weaponnum 1"},
    };
    for (const Row& r : rows) {
        delete mount_;
        mount_ = vehNewWeaponMount();
        capture();
        key("confignum", r.config);
        key("mountnum", r.mount);
        key("weapon", "x");
        EXPECT_THAT(messages(), ElementsAre(r.message)) << r.config << "/" << r.mount;
        EXPECT_EQ(mount_->weaponCount, 0) << r.message;
        EXPECT_EQ(mount_->slots[0].weapon, nullptr) << r.message;
    }
    // The last loadout and mount are in range.
    delete mount_;
    mount_ = vehNewWeaponMount();
    key("confignum", "8");
    key("mountnum", "16");
    key("weapon", "x");
    EXPECT_EQ(mount_->weaponCount, 1);
}

TEST_F(MountKeys, PerWeaponKeysListsAndTables)
{
    key("confignum", "2");
    key("mountnum", "3");
    key("weapon", "x");
    key("ammocount", "-5");
    key("ammocount3", "70000");
    key("ammocount4", "-40000");
    key("beltname2", "AP belt with a name far longer than its field of 31");
    key("weaponsound", "sounds\\mg.wav");
    key("weapon", "x");
    key("ammocount", "200");
    const VehicleWeaponSlot& first = mount_->slots[0];
    EXPECT_EQ(first.rounds[0], -5);
    EXPECT_EQ(first.fullLoad[0], 0);
    EXPECT_EQ(first.rounds[2], 32767);
    EXPECT_EQ(first.fullLoad[2], 65535);
    EXPECT_EQ(first.rounds[3], -32768) << "held at the count's end, not wrapped";
    EXPECT_STREQ(first.beltNames[1], "AP belt with a name far longer ");
    EXPECT_STREQ(mount_->weaponSounds[0], "sounds\\mg.wav");
    EXPECT_EQ(mount_->slots[1].rounds[0], 200);

    for (const char* list : {"1,2,3", "1 2 3", " 3,,1  2 ,17,0"}) {
        VehicleWeaponMount* m = vehNewWeaponMount();
        ASSERT_EQ(vehSetupWeapons(m, "jettisonpositions", list, nullptr, "bay", 0), 0);
        for (int p = 0; p < 16; ++p)
            EXPECT_EQ(m->jettisonPositions[p], p < 3 ? 1 : 0) << list << " position " << p + 1;
        delete m;
    }
    key("triggertype", "Secondary");
    key("collidertype", "front60deg");
    key("bombmounttype", "external");
    key("position", "3");
    key("diveangle", "45.5");
    key("selectornum", "99");
    EXPECT_EQ(mount_->triggerType, 2);
    EXPECT_EQ(mount_->colliderType, 1);
    EXPECT_EQ(mount_->bombMountType, 2);
    EXPECT_EQ(mount_->crewPosition, 2);
    EXPECT_FLOAT_EQ(mount_->diveAngle, 45.5f);
    EXPECT_EQ(mount_->selectorNumber, 99);

    capture();
    key("ammoexplosioncomponent2", "ammorack");
    key("ammoexplosioncomponent3", "fueltank");
    key("mountobject", "m");
    key("nonsense", "1");
    EXPECT_THAT(messages(), ElementsAre("Ammo Explosion damage component fueltank not found in turret",
                                        "Unidentified variable mountobject in component turret",
                                        "Unidentified variable nonsense in component turret"));
    EXPECT_STREQ(mount_->ammoExplosionComponents[1], "ammorack");
    EXPECT_EQ(vehSetupWeapons(mount_, "confignum", "1", nullptr, "turret", 5), 1) << "no such vehicle type";
    EXPECT_EQ(vehSetupWeapons(nullptr, "confignum", "1", nullptr, "turret", 0), 1);
}

// Mass: the weapons plus the current belt's rounds, by whole belts of the pattern and the rest.
TEST_F(MountKeys, TheMountWeighsItsWeaponsAndTheRoundsOfTheirCurrentBelts)
{
    weapAmmoType ap{}, he{}, tracer{};
    ap.weight = 1.0f;
    he.weight = 2.0f;
    tracer.weight = 0.5f;
    VehicleComponent c{};
    mount_->weaponCount = 2;
    VehicleWeaponSlot& a = mount_->slots[0];
    a.weapon = &cannon_;
    a.belts[1][0] = &ap, a.belts[1][1] = &he, a.belts[1][2] = &tracer;
    a.beltLength[1] = 3;
    a.currentBelt = 1;
    a.rounds[1] = 7; // two whole patterns (7 kg) and ap (1 kg)
    a.rounds[0] = 1000; // not the current belt
    VehicleWeaponSlot& b = mount_->slots[1];
    b.weapon = &mg_;
    cannon_.ammo[0] = &he;
    mg_.ammo[0] = &tracer;
    b.rounds[0] = 10; // no pattern: the weapon's default type
    c.position[0] = 4;
    vehUpdateMountMass(mount_, &c, nullptr);
    EXPECT_DOUBLE_EQ(c.mass, 300 + 2 * 3.5 + 1 + 12 + 10 * 0.5);
    vehUpdateMountMass(mount_, nullptr, nullptr); // no component: nothing
    vehUpdateMountMass(nullptr, &c, nullptr);
    EXPECT_EQ(c.position[0], 4) << "no mount object: the place stays";

    a.rounds[1] = 0;
    b.rounds[0] = -3;
    vehUpdateMountMass(mount_, &c, nullptr);
    EXPECT_DOUBLE_EQ(c.mass, 312) << "empty belts weigh nothing";

    b.rounds[0] = 4;
    b.belts[0][0] = &he; // a belt without its length counted: R of its first type
    EXPECT_DOUBLE_EQ(vehMountBeltWeight(&b), 8);
}

// The mount object's place in the model becomes the component's, unless overridden.
TEST_F(MountKeys, TheMountObjectPlacesTheComponent)
{
    ASSERT_TRUE(obmainInit());
    OBJECT* root = obNewWorldObject();
    OBJECT* turret = obNewWorldObject();
    for (OBJECT* o : {root, turret}) {
        std::memset(o->matrix, 0, sizeof o->matrix);
        o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1;
    }
    root->matrix[12] = 100, root->matrix[13] = 50, root->matrix[14] = -10;
    // 1 m right, 2 m forward and 1.5 m up of the root (render z is the negated height).
    turret->matrix[12] = 101, turret->matrix[13] = 52, turret->matrix[14] = -11.5f;
    mount_->mountObject = turret;
    VehicleComponent c{};
    vehUpdateMountMass(mount_, &c, root);
    EXPECT_NEAR(c.position[0], 1, 1e-5);
    EXPECT_NEAR(c.position[1], 2, 1e-5);
    EXPECT_NEAR(c.position[2], 1.5, 1e-5);
    VehicleComponent fixed{};
    fixed.overridePosition = 1;
    fixed.position[2] = 9;
    vehUpdateMountMass(mount_, &fixed, root);
    EXPECT_EQ(fixed.position[2], 9);
    obmainKill();
}

// In a placed model a still node's matrix is its parent's placement: the mount's place is its own
// position, or for a DOF node its frame's origin, wherever and however the model stands.
TEST_F(MountKeys, AStillMountInAPlacedModelPlacesTheComponent)
{
    ASSERT_TRUE(obmainInit());
    OBJECT* root = obNewWorldObject();
    root->flags = OBJECT_GROUP | OBJECT_VISIBLE;
    OBJECT* group = obNewWorldObject();
    group->flags = OBJECT_GROUP | OBJECT_VISIBLE;
    // 1 m right, 2 m forward, 1.5 m up (render z is the negated height).
    group->position[0] = 1, group->position[1] = 2, group->position[2] = -1.5f;
    OBJECT* dofNode = obNewWorldObject();
    dofNode->flags = OBJECT_DOF | OBJECT_VISIBLE;
    DOF_PARAMS params{};
    params.origin[0] = -0.5f, params.origin[1] = 3, params.origin[2] = 2; // model frame, z up
    params.xAxisPoint[0] = 0.5f, params.xAxisPoint[1] = 3, params.xAxisPoint[2] = 2;
    params.xyPlanePoint[0] = -0.5f, params.xyPlanePoint[1] = 4, params.xyPlanePoint[2] = 2;
    dofNode->dof = new DOF_NODE{};
    dofNode->dof->params = &params;
    obtreeAppendChild(root, group);
    obtreeAppendChild(root, dofNode);
    // Far out and turned: the place comes out exact, or the weight of a mount over the one
    // wheel of a vehicle without spread would turn it.
    const float at[3] = {-1580, 16000, -380}, angles[3] = {0.3f, -0.2f, 1.5707964f};
    dofSetTransform(root, at, angles);
    ASSERT_NEAR(group->matrix[12], root->matrix[12], 1e-4) << "the walk gives a still node its parent's matrix";
    struct Case {
        OBJECT* node;
        double expected[3];
    } cases[] = {{group, {1, 2, 1.5}}, {dofNode, {-0.5, 3, 2}}};
    for (const Case& k : cases) {
        mount_->mountObject = k.node;
        VehicleComponent c{};
        vehUpdateMountMass(mount_, &c, root);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.position[i], k.expected[i]) << k.node->name << " axis " << i;
    }
    // Below a hoist that lifts it 2 m, the mount rises with it.
    OBJECT* hoist = obNewWorldObject();
    hoist->flags = OBJECT_DOF | OBJECT_VISIBLE;
    DOF_PARAMS frame{};
    frame.xAxisPoint[0] = 1;
    frame.xyPlanePoint[1] = 1;
    hoist->dof = new DOF_NODE{};
    hoist->dof->params = &frame;
    obSetComment(hoist, "hoist");
    OBJECT* lifted = obNewWorldObject();
    lifted->flags = OBJECT_GROUP | OBJECT_VISIBLE;
    lifted->position[0] = 1, lifted->position[1] = 2, lifted->position[2] = -1.5f;
    obtreeAppendChild(root, hoist);
    obtreeAppendChild(hoist, lifted);
    dofApplyAll(hoist, dofKindTable(), DOF_KIND_COUNT, DOF_KIND_STRIDE);
    ASSERT_NE(hoist->dof->kindId, 0);
    hoist->dof->flags |= DOF_EXPLICIT;
    std::memset(hoist->dof->explicitLocal, 0, sizeof hoist->dof->explicitLocal);
    for (int i = 0; i < 4; ++i)
        hoist->dof->explicitLocal[i * 5] = 1;
    hoist->dof->explicitLocal[14] = 2; // up 2 m in the hoist's frame
    dofSetTransform(root, at, angles);
    mount_->mountObject = lifted;
    VehicleComponent c{};
    vehUpdateMountMass(mount_, &c, root);
    EXPECT_EQ(c.position[0], 1);
    EXPECT_EQ(c.position[1], 2);
    EXPECT_EQ(c.position[2], 3.5);
    // The hoist as the mount object: its own move lifts its origin.
    mount_->mountObject = hoist;
    vehUpdateMountMass(mount_, &c, root);
    EXPECT_EQ(c.position[0], 0);
    EXPECT_EQ(c.position[1], 0);
    EXPECT_EQ(c.position[2], 2);
    hoist->dof->params = nullptr;
    dofNode->dof->params = nullptr;
    obmainKill();
}

} // namespace
