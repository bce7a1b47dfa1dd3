#pragma once
// A headless firing range for the weapons code: generated ammunition, weapon and chart files in
// a private data folder, box hit-box vehicles, a soldier, grass, a wall and water as terrain
// objects, an automatic gun, and the recording neighbours (journal, effect, damage and
// explosion records). World origin 0: the render frame is the world with z negated.
#include "app/gmlp.h"
#include "../support/test_name.h"
#include "core/appdirs.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/rand.h"
#include "core/world.h"
#include "hud/pers.h"
#include "ml/mlweapon.h"
#include "net/netjournal.h"
#include "net/online.h"
#include "net/sto.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "veh/vehweapon.h"
#include "weap/weapammo.h"
#include "weap/weapfx.h"
#include "weap/weaplog.h"
#include "world/dof.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "world/trnent.h"
#include "weap_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace weaprange {

// The ammunition of the range, by name: key lines as the ammunition files hold them.
inline const std::map<std::string, std::string>& ammoFiles()
{
    static const std::map<std::string, std::string> files = {
        {"bullet", "type=ballistic\ndiameter=0.00792\nweight=0.0128\nvelocity=755\nbc=0.3\nlifetime=5\n"
                   "ricochetangle=70\npenetrationconstant=2e-6\nobject=bullet1\n"},
        {"apshot", "type=ballistic\ndiameter=0.075\nweight=10\nvelocity=900\nbc=2\nlifetime=10\n"
                   "penetrationconstant=2e-6\n"},
        {"heshell", "type=ballistic\ndiameter=0.075\nweight=10\nvelocity=500\nbc=2\nlifetime=10\n"
                    "penetrationconstant=2e-6\nexplosive=1\nnumshrapnelpieces=10\narmingtime=0.5\n"},
        {"timeshell", "type=airburst\ndiameter=0.075\nweight=10\nvelocity=500\nbc=2\nlifetime=10\n"
                      "penetrationconstant=2e-6\nexplosive=1\nnumshrapnelpieces=10\nselfdestructtime=3\n"},
        {"torpedo", "type=torpedo\nweight=500\nvelocity=40\nbc=5\nlifetime=60\ntorpedorunspeed=20\n"},
        {"grenade", "type=grenade\nweight=0.6\nvelocity=20\nbc=0.1\nlifetime=10\nfuzetime=4\nexplosive=0.2\n"
                    "numshrapnelpieces=10\nghostroundsto=1\n"},
        {"knife", "type=knife\nweight=0.3\nexplosive=100\nlifetime=1\n"},
        {"smoke", "type=ballistic\nweight=0.5\nvelocity=20\nbc=0.1\nlifetime=30\nissmokegrenade=1\n"},
        {"satchel", "type=placed\nweight=2\nlifetime=30\nfuzetime=5\nexplosive=2\nnumshrapnelpieces=10\n"},
        {"spallshot", "type=ballistic\ndiameter=0.075\nweight=10\nvelocity=900\nbc=2\nlifetime=10\n"
                      "penetrationconstant=2e-6\nmodelspall=1\n"},
    };
    return files;
}

class Range : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = appDataDir;
        root_ = std::filesystem::temp_directory_path() /
                ("weaprange_" + std::to_string(getpid()) + "_" +
                 testFileNamePart());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        appDataDir = root_.string();
        fsSetMode(0);
        worldSetOrigin(Vec3d{0, 0, 0});
        ASSERT_TRUE(obmainInit());
        trncdInit();
        netJournalClear();
        // The player view's head-shake hint and shake from an earlier test don't hold this one's.
        persGetPlayerState()->headShakeTime = 0;
        persSetTimedValue(0, 0);
        weapQueueStandIn() = WeapQueueStandIn{};
        weapLogCapture(true);
        clientZoduve = 0;
        vehSetPlayerVehicleStandIn(nullptr);
        vehSetVehicleListStandIn(nullptr);
        trnSetAutoGunListForTest(nullptr);
        randSeed(1);
        setClock(100000);
        writeData();
    }
    void TearDown() override
    {
        weapStopCollisionWorker(); // before anything it reads goes
        weapKill();
        stoRemoveAll(); // the smoke the grenades left
        vehSetVehicleListStandIn(nullptr);
        vehSetPlayerVehicleStandIn(nullptr);
        trnSetAutoGunListForTest(nullptr);
        for (auto& v : vehicles_)
            v->objectData = nullptr; // the range's own, freed below
        modelData_.clear();
        clientZoduve = 0;
        weapLogCapture(false);
        trncdKill();
        obmainKill();
        appDataDir = saved_;
        std::filesystem::remove_all(root_);
    }

    virtual std::string chart() { return "0.5 0.2\n"; }

    void write(const std::string& rel, const std::string& text)
    {
        const auto path = root_ / rel;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    void writeData()
    {
        std::string list;
        for (const auto& [name, text] : ammoFiles()) {
            list += name + "\n";
            write("vehicles/ammo/" + name, text);
        }
        write("vehicles/ammo.txt", list);
        const std::string c = chart();
        if (!c.empty())
            write("vehicles/mcg1.txt", c);
        write("vehicles/weapons.txt", "# the range's weapons\nmg\nGun\ncannon\nsingle\nplacer\nghostgun\n\n");
        write("vehicles/weapons/mg", "firetype = auto\nrateoffire = 600\nammotype1 = bullet\ndispersion = 0.5\n"
                                     "ghostrof = 300\nghostammotype = bullet\n");
        write("vehicles/weapons/Gun", "firetype = auto\nrateoffire = 600\nammotype1 = bullet\ncliprounds = 10\n"
                                      "reloadtime = 2\ncliptype = Belt\n");
        write("vehicles/weapons/cannon", "firetype = singleshot\nrateoffire = 10\nammotype1 = apshot\n"
                                         "ammotype2 = heshell\n");
        write("vehicles/weapons/single", "firetype = singleshot\nrateoffire = 0\nammotype1 = bullet\n");
        write("vehicles/weapons/placer", "firetype = singleshot\nrateoffire = 30\nammotype1 = satchel\nisplaced = 1\n");
        write("vehicles/weapons/ghostgun", "firetype = singleshot\nrateoffire = 60\nammotype1 = grenade\n"
                                           "ghostammotype = grenade\n");
        weapInit();
    }

    static void setClock(uint32_t ms)
    {
        gmlpPrevFrameTime = gmlpFrameTime;
        gmlpFrameTime = ms;
    }
    static weapAmmoType* ammo(const char* name)
    {
        weapAmmoType* t = nullptr;
        fmFindAmmoType(&t, name);
        return t;
    }
    static weaponType* weapon(const char* name)
    {
        weaponType* w = nullptr;
        weapFindWeaponType(&w, name);
        return w;
    }

    // A box vehicle at a world position: external hit box (component 1) of the half-size,
    // an internal hit box (component 2) half as large; armour by component.
    // A vehicle whose model is a box hull with a hit map: "outside", the armour (component 1),
    // and "inside", an engine of half its size (component 2), found by the model setup as for
    // any vehicle; the armour comes from its type's component table.
    // With walk, the hit map also has a "walk" box of the full size, the surface soldiers meet.
    Vehicle* boxVehicle(double x, double y, double z, float half, double armourExt, double armourInt = 0.0,
                        bool walk = false)
    {
        Vehicle* v = newVehicle(x, y, z, half * 2.0f);
        OBJECT* root = boxMesh("hull", half, half, half);
        OBJECT* map = obNewWorldObject();
        obSetName(map, "hitmap");
        map->flags = OBJECT_GROUP;
        map->localRotation[0] = map->localRotation[4] = map->localRotation[8] = 1;
        map->matrix[0] = map->matrix[5] = map->matrix[10] = map->matrix[15] = 1;
        OBJECT* ext = boxMesh("outside", half, half, half);
        ext->component = 1;
        OBJECT* in = boxMesh("inside", half / 2, half / 2, half / 2);
        in->component = 2;
        obtreeAppendChild(root, map);
        obtreeAppendChild(map, ext);
        obtreeAppendChild(map, in);
        for (OBJECT* o : {root, map, ext, in})
            place(o, x, y, z);
        if (walk) {
            OBJECT* w = boxMesh("walk", half, half, half);
            obtreeAppendChild(map, w);
            place(w, x, y, z);
        }
        VehicleType* t = newType(VEH_TYPE_GROUND);
        t->componentCount = 2;
        t->componentArmour[0] = float(armourExt);
        t->componentArmour[1] = float(armourInt);
        v->type = t;
        model(v, root);
        link();
        return v;
    }
    Vehicle* soldier(double x, double y, double z)
    {
        Vehicle* v = newVehicle(x, y, z, 2.0f);
        OBJECT* root = obNewWorldObject();
        obSetName(root, "trooper");
        root->flags = OBJECT_GROUP | OBJECT_DEBRIS;
        root->matrix[0] = root->matrix[5] = root->matrix[10] = root->matrix[15] = 1;
        place(root, x, y, z);
        model(v, root);
        link();
        return v;
    }
    // A component's armour in the type's table (the range owns its types).
    void armour(Vehicle* v, int component, double metres)
    {
        const_cast<VehicleType*>(v->type)->componentArmour[component - 1] = float(metres);
    }
    // The model setup over a tree, as a vehicle's instance gets it.
    void model(Vehicle* v, OBJECT* root)
    {
        modelData_.push_back(std::make_unique<VehicleObjectData>());
        v->objectData = modelData_.back().get();
        v->objectData->root = root;
        vehSetupModel(v->objectData, v->type, 0);
    }
    VehicleType* newType(int kind)
    {
        types_.push_back(std::make_unique<VehicleType>());
        types_.back()->Type = kind;
        std::snprintf(types_.back()->Id, sizeof types_.back()->Id, "%s", "rangetype");
        return types_.back().get();
    }
    Vehicle* newVehicle(double x, double y, double z, float radius)
    {
        vehicles_.push_back(std::make_unique<Vehicle>());
        Vehicle* v = vehicles_.back().get();
        v->vehicleId = int32_t(vehicles_.size());
        v->motion.received.position[0] = x;
        v->motion.received.position[1] = y;
        v->motion.received.position[2] = z;
        v->modelRadius = radius;
        v->stateFlags |= VEH_STATE_IN_USE;
        return v;
    }
    void link()
    {
        for (size_t i = 0; i + 1 < vehicles_.size(); ++i)
            vehicles_[i]->next = vehicles_[i + 1].get();
        vehSetVehicleListStandIn(vehicles_.front().get());
    }

    // Terrain objects: grass ground (ricochet surface), a wall (damageable building), water.
    trnObjectEntry* grass(double z = 0, float half = 200)
    {
        OBJECT* o = quad("field", 0, 0, float(-z), half);
        o->textureName = "grass.dds";
        o->categoryBits = 1u << 1;
        return trncdAddTerrainObject(o, 0, 0, 1, 0);
    }
    trnObjectEntry* wall(double x, double y, double z, float half = 2)
    {
        OBJECT* o = boxMesh("wall", half, half, half);
        o->textureName = "brick.dds";
        o->categoryBits = 1u << 1;
        place(o, x, y, z);
        trnObjectEntry* e = trncdAddTerrainObject(o, 0, 0, 7, 0);
        std::snprintf(e->name, sizeof e->name, "%s", "barn");
        e->damageThreshold = 1000;
        return e;
    }
    trnObjectEntry* water(double x, double y, double z, float half = 50)
    {
        OBJECT* o = quad("lake", float(x), float(y), float(-z), half);
        o->flags3 |= OBJECT3_WATER;
        return trncdAddTerrainObject(o, 0, 0, 9, 0);
    }

    // Launches one projectile from a world point along a direction (firing matrix: rows are the
    // shot's axes, y forward).
    weapAmmo* launch(const char* type, const double from[3], const double dir[3], double speed = -1,
                     uint32_t flags = weapAF_APPLIES_DAMAGE)
    {
        weapAmmoType* t = ammo(type);
        EXPECT_NE(t, nullptr) << type;
        if (!t)
            return nullptr;
        const float saved = t->velocity;
        if (speed >= 0)
            t->velocity = float(speed);
        float m[16];
        axes(m, dir);
        double recoil[3];
        const int before = weapLiveCount();
        weapLaunchAmmo(recoil, t, from, nullptr, m, weapNow(), flags, nullptr, nullptr, nullptr, nullptr);
        t->velocity = saved;
        return weapLiveCount() > before ? weapFirstLiveAmmo() : nullptr;
    }
    // Rows: x, forward y = dir, z; a pure rotation.
    static void axes(float m[16], const double dir[3])
    {
        double y[3] = {dir[0], dir[1], dir[2]};
        const double l = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
        for (double& c : y)
            c /= l;
        double up[3] = {0, 0, 1};
        if (std::fabs(y[2]) > 0.9)
            up[0] = 1, up[2] = 0;
        double x[3] = {y[1] * up[2] - y[2] * up[1], y[2] * up[0] - y[0] * up[2], y[0] * up[1] - y[1] * up[0]};
        const double xl = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        for (double& c : x)
            c /= xl;
        const double z[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
        std::memset(m, 0, 16 * sizeof(float));
        for (int i = 0; i < 3; ++i) {
            m[i] = float(x[i]);
            m[4 + i] = float(y[i]);
            m[8 + i] = float(z[i]);
        }
        m[15] = 1;
    }
    // Advances the clock and steps every projectile.
    void step(uint32_t ms)
    {
        setClock(gmlpFrameTime + ms);
        weapUpdate();
    }
    int effects(int kind) const
    {
        int n = 0;
        for (const auto& e : weapQueueStandIn().effects)
            n += e.kind == kind;
        return n;
    }

    std::filesystem::path root_;
    std::string saved_;
    std::vector<std::unique_ptr<Vehicle>> vehicles_;
    std::vector<std::unique_ptr<VehicleObjectData>> modelData_;
    std::vector<std::unique_ptr<VehicleType>> types_;

    // Model data (what the blast and the fragment targets ask for) and, optionally, a type of
    // that kind (VEH_TYPE_*).
    Vehicle* withModel(Vehicle* v, int typeKind = -1)
    {
        if (!v->objectData) {
            modelData_.push_back(std::make_unique<VehicleObjectData>());
            v->objectData = modelData_.back().get();
        }
        if (typeKind >= 0) {
            if (!v->type)
                v->type = newType(typeKind);
            else
                const_cast<VehicleType*>(v->type)->Type = typeKind;
        }
        return v;
    }
};

} // namespace weaprange
