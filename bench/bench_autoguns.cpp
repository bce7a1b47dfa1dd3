// Automatic guns: trnUpdateAutoGuns for 40 guns (each with its model of moving parts) among 256
// enemy vehicles (tanks and fighters in a 3 km field, the guns' range 1500 m), 16 ms per frame,
// against the same frame with the lead step off. Both in one run; goal: at most 2x. Rounds the guns fire are returned outside the
// timing.
// bench-libs: vy7_client
#include "app/gmlp.h"
#include "core/appdirs.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/rand.h"
#include "core/world.h"
#include "ml/autoguns.h"
#include "net/netjournal.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "weap/weapammo.h"
#include "weap/weapfx.h"
#include "world/dof.h"
#include "world/ob.h"
#include "world/trncd.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kGuns = 40;
constexpr int kVehicles = 256;
constexpr double kField = 3000.0;

// A gun model as the guns carry it: root > traverse > elevation > barrel, fire and view points.
OBJECT* node(const char* name, OBJECT* parent, const char* comment, std::vector<std::unique_ptr<DOF_PARAMS>>& params)
{
    // Builds one object with identity matrices. With a comment it also becomes a moving part with
    // parameters of its own; without one it stays a plain node, and without a parent it is a root.
    OBJECT* o = obNewWorldObject();
    obSetName(o, name);
    o->flags = OBJECT_VISIBLE;
    o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1;
    o->localRotation[0] = o->localRotation[4] = o->localRotation[8] = 1;
    if (comment) {
        o->flags |= OBJECT_DOF;
        o->dof = new DOF_NODE{};
        // The object keeps only a raw pointer to these parameters, so the caller's vector owns
        // them and must outlive the model. Each set is allocated separately, so its address holds
        // when the vector grows.
        params.push_back(std::make_unique<DOF_PARAMS>());
        DOF_PARAMS* p = params.back().get();
        *p = {};
        p->xAxisPoint[0] = 1;
        p->xyPlanePoint[1] = 1;
        o->dof->params = p;
        obSetComment(o, comment);
    }
    if (parent)
        obtreeAppendChild(parent, o);
    return o;
}

// The vehicles and guns are linked by raw pointers, so each is allocated on its own and kept here
// until the program ends.
struct World {
    std::vector<std::unique_ptr<DOF_PARAMS>> params;
    std::vector<std::unique_ptr<Vehicle>> vehicles;
    std::vector<std::unique_ptr<VehicleObjectData>> models;
    VehicleType tank{}, fighter{};
    std::vector<std::unique_ptr<AutoGun>> guns;
    bool ready = false;
};

World& world()
{
    // Set up once. Later calls return the same world, with the guns as the previous benchmark left
    // them.
    static World w;
    if (w.ready)
        return w;
    // The process number keeps two runs at the same time from writing into each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("bench_autoguns_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "vehicles" / "ammo");
    std::filesystem::create_directories(dir / "vehicles" / "weapons");
    std::ofstream(dir / "vehicles" / "ammo.txt") << "bullet\n";
    std::ofstream(dir / "vehicles" / "ammo" / "bullet")
        << "type=ballistic\ndiameter=0.02\nweight=0.1\nvelocity=880\nbc=0.5\nlifetime=4\npenetrationconstant=2e-6\n";
    std::ofstream(dir / "vehicles" / "mcg1.txt") << "0 0.2\n0.8 0.25\n1 0.4\n1.5 0.42\n3 0.3\n5.5 0.25\n";
    std::ofstream(dir / "vehicles" / "weapons.txt") << "flak\n\n";
    std::ofstream(dir / "vehicles" / "weapons" / "flak")
        << "firetype = auto\nrateoffire = 240\nammotype1 = bullet\ncliprounds = 20\n";
    // The leading 5 of the gun's line is the number later asked for with trnAutoGunType(5), and
    // flak is the weapon written just above.
    std::ofstream(dir / "vehicles" / "autogun.txt")
        << "group 1\nGV_,tank\ngroup 2\nAC_,fighter\nautoguns\n"
           "5,1,flakmodel,flak,,2,0.5,4,20,10,5,1500,2,1,0,0,,,30,45\n";
    // The data folder is set, and its files are written, before the start-up calls and
    // trnReadAutoGunFile below, which need them in place.
    appDataDir = dir.string();
    fsSetMode(0);
    dbgSetCategories(DBG_ALL, false);
    worldSetOrigin(Vec3d{0, 0, 0});
    obmainInit();
    trncdInit();
    weapInit();
    // The class numbers 2 and 3 come back as the second number in the WEAPON_SPEC of the tank and
    // the fighter, which ties the vehicles to the names in the gun file's groups.
    weapSetClassForTest(2, "tank");
    weapSetClassForTest(3, "fighter");
    trnReadAutoGunFile();
    trnSetAutoGunsRunForTest(true);
    weaponType* flak = nullptr;
    weapFindWeaponType(&flak, "flak");
    w.tank.Type = VEH_TYPE_GROUND;
    w.tank.WeaponSpec = WEAPON_SPEC{1, 2, 2, 4};
    w.fighter.Type = VEH_TYPE_AIR;
    w.fighter.WeaponSpec = WEAPON_SPEC{1, 3, 1, 4};
    randSeed(7);
    for (int i = 0; i < kVehicles; ++i) {
        w.vehicles.push_back(std::make_unique<Vehicle>());
        w.models.push_back(std::make_unique<VehicleObjectData>());
        Vehicle* v = w.vehicles.back().get();
        v->vehicleId = i + 1;
        v->country = 4;
        // Every fourth vehicle is a fighter: 64 fighters and 192 tanks.
        const bool air = i % 4 == 0;
        v->type = air ? &w.fighter : &w.tank;
        v->objectData = w.models.back().get();
        // The field is centred on the origin, so each coordinate lies within 1500 of it. Fighters
        // fly between 300 and 1000 high, tanks stand at 1.
        v->motion.received.position[0] = (persRandomUnit() - 0.5) * kField;
        v->motion.received.position[1] = (persRandomUnit() - 0.5) * kField;
        v->motion.received.position[2] = air ? 300 + persRandomUnit() * 700 : 1;
        v->velocity[0] = air ? 120 : 8;
        if (i)
            w.vehicles[size_t(i) - 1]->next = v;
    }
    vehSetVehicleListStandIn(w.vehicles.front().get());
    for (int i = 0; i < kGuns; ++i) {
        w.guns.push_back(std::make_unique<AutoGun>());
        AutoGun* g = w.guns.back().get();
        g->type = trnAutoGunType(5);
        // The vehicles have country 4, so all of them are foreign to the guns.
        g->country = 1;
        g->pivot[0] = (persRandomUnit() - 0.5) * kField;
        g->pivot[1] = (persRandomUnit() - 0.5) * kField;
        g->pivot[2] = 2;
        g->traverseLimit = 3.14159265f;
        g->traverseMin = -3.14159265f;
        g->traverseMax = 3.14159265f;
        g->elevationMin = -0.1f;
        g->elevationMax = 1.4f;
        g->slot.weapon = flak;
        g->slot.rounds[0] = 40;
        OBJECT* root = node("gun", nullptr, nullptr, w.params);
        OBJECT* turn = node("turn", root, "aitraverse\n-1,0,1", w.params);
        // The barrel, muzzle and sight all hang from this part, so they follow both the traverse
        // and the elevation.
        OBJECT* lift = node("lift", turn, "aielevate\n-1,0,1", w.params);
        node("barrel", lift, nullptr, w.params);
        g->firePoint = node("muzzle", lift, "aifire\n0,0,1", w.params);
        g->viewPoint = node("sight", lift, "aiview\n0,0,1", w.params);
        dofApplyAll(root, dofKindTable(), DOF_KIND_COUNT, DOF_KIND_STRIDE);
        g->model = root;
        // Copied after dofApplyAll, so the base matrix matches the model as it stands once its
        // parts have been applied.
        std::memcpy(g->baseMatrix, root->matrix, sizeof g->baseMatrix);
        if (i) {
            w.guns[size_t(i) - 1]->next = g;
            g->previous = w.guns[size_t(i) - 1].get();
        }
    }
    trnSetAutoGunListForTest(w.guns.front().get());
    gmlpFrameTime = 100000;
    w.ready = true;
    return w;
}

void run(benchmark::State& state, bool lead)
{
    // The world is built before anything is timed. The library may call a benchmark more than once
    // to find its iteration count, so what follows has to work on a world already in use.
    world();
    // The switch is global and stays as it was last set, so each run sets it for itself and the
    // order of the benchmarks doesn't matter.
    trnSetAutoGunLeadForBench(lead);
    const double eye[3] = {0, 0, 2};
    // At 16 ms per frame this is 3.2 seconds of game time, run before the timer starts.
    for (int f = 0; f < 200; ++f) { // targets chosen, errors settled
        gmlpFrameTime += 16;
        trnUpdateAutoGunsFrom(eye);
    }
    int frames = 0;
    for (auto _ : state) {
        gmlpFrameTime += 16;
        trnUpdateAutoGunsFrom(eye);
        // Rounds would otherwise pile up and make later frames dearer than early ones. Clearing
        // once in 32 frames, about half a second of game time, also keeps the cost of stopping and
        // starting the timer small against the frames measured.
        if (++frames % 32 == 0) {
            state.PauseTiming();
            weapKillAllAmmo();
            weapQueueStandIn() = WeapQueueStandIn{};
            netJournalClear();
            state.ResumeTiming();
        }
    }
    state.counters["guns"] = kGuns;
    state.counters["vehicles"] = kVehicles;
}

void BM_AutoGunsFrame(benchmark::State& state) { run(state, true); }
void BM_AutoGunsFrameNoLead(benchmark::State& state) { run(state, false); }

} // namespace

BENCHMARK(BM_AutoGunsFrameNoLead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AutoGunsFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
