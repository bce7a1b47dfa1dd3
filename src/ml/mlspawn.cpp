#include "ml/mlspawn.h"
#include "fps/fpsarms.h"
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"
#include "ui/uigame.h"
#include "ml/mlnear.h"

#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/world.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "hud/bombsight.h"
#include "hud/hudmgr.h"
#include "net/chat.h"
#include "net/chatrec.h"
#include "net/sto.h"
#include "net/strat.h"
#include "script/scenario.h"
#include "net/vy7client.h"
#include "ml/mlloop.h"
#include "veh/fmmotion.h"
#include "net/netjournal.h"
#include "app/rnmain.h"
#include "weap/weap.h"
#include "world/ob.h"
#include "world/trn.h"
#include "world/trnent.h"
#include "world/trnobj.h"
#include "world/trnldr.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehgear.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {
MlSpawnPlace g_place{0, 0, 0, 1, false, 0, {}, {}};
constexpr double kSupercell = 12800.0;
constexpr double kDegToRad = 0.01745299994945526;
} // namespace

const MlSpawnPlace& mlSpawnPlace() { return g_place; }

int mlSupercellOf(double metres) { return int(std::floor(metres / kSupercell)); }

void mlQueueSpawnPosition(uint32_t positionKey, const double position[3], const double orientation[3])
{
    netJournal("mlQueueSpawnPosition %u %.2f %.2f %.2f %.2f %.2f %.2f", positionKey, position[0], position[1],
               position[2], orientation[0], orientation[1], orientation[2]);
    g_place.spawnQueued = true;
    g_place.queuedKind = positionKey;
    std::memcpy(g_place.queuedPosition, position, sizeof g_place.queuedPosition);
    std::memcpy(g_place.queuedAngles, orientation, sizeof g_place.queuedAngles);
}

void mlSetSpawnStuff(int supercellX, int supercellY, int id, int flag)
{
    netJournal("mlSetSpawnStuff %d %d %d %d", supercellX, supercellY, id, flag);
    dbgMessage(DBG_VEHICLE, 4, "mlSetSpawnStuff - START  <======>");
    dbgMessage(DBG_VEHICLE, 1, "SetSpawnStuff called, scx = %d, scy = %d, sid = %d, n = %d", supercellX, supercellY,
               id, flag);
    g_place.spawnQueued = false;
    g_place.spawnCellX = supercellX;
    g_place.spawnCellY = supercellY;
    g_place.spawnId = id;
    g_place.spawnNumber = flag;
    dbgMessage(DBG_VEHICLE, 4, "mlSetSpawnStuff - END  <======>");
}

bool mlParseSpawnFile(const char* text, double offset[3], double* pitch)
{
    if (!text)
        return false;
    // Lines that hold only blanks are skipped, as the file reader does.
    std::string lines[2];
    int n = 0;
    for (const char* p = text; *p && n < 2;) {
        const char* end = std::strpbrk(p, "\r\n");
        std::string line(p, end ? size_t(end - p) : std::strlen(p));
        if (line.find_first_not_of(" \t") != std::string::npos)
            lines[n++] = line;
        if (!end)
            break;
        p = end + 1;
    }
    char label[32];
    double x, y, z;
    if (n < 1 || std::sscanf(lines[0].c_str(), "%31s %lf %lf %lf", label, &x, &y, &z) != 4)
        return false;
    // "nan" and "inf" read as numbers; they would place the vehicle nowhere.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return false;
    offset[0] += x;
    offset[1] += y;
    offset[2] += z;
    double degrees;
    if (n > 1 && std::sscanf(lines[1].c_str(), "%31s %lf", label, &degrees) == 2 && std::isfinite(degrees))
        *pitch = degrees * kDegToRad;
    return true;
}

void mlPlaceVehicle(Vehicle* v, const double position[3], const double velocity[3], const double angles[3])
{
    VehicleModelData* d = v ? v->modelData : nullptr;
    if (!d)
        return;
    VehicleDynamicsState& s = d->state;
    d->settleTicks = 5;
    for (int i = 0; i < 3; ++i) {
        s.position[i] = position[i];
        s.velocity[i] = velocity ? velocity[i] : 0.0;
        s.acceleration[i] = 0;
        s.angularAcceleration[i] = 0;
        s.angularVelocity[i] = 0;
    }
    s.angles[0] = angles[0];
    s.angles[1] = -angles[1];
    s.angles[2] = -angles[2];
    d->prevState = s;
    mlUpdateWorldState(d);
    fmMotionAverageReset(&d->motionAverages);
    mlAddMotionAverage(d);
    std::memset(d->force, 0, sizeof d->force);
    std::memset(d->moment, 0, sizeof d->moment);
    // A soldier placed looks the way his body faces, not where the last life looked.
    if (v->type && v->type->Type == VEH_TYPE_PERSON)
        fpFPSSetViewHeading(s.angles[2] + 3.1415927410125732);
}

namespace {
constexpr int64_t kNoHost = -1; // the cell host connection's index when there is none
double lastSpawnPosition[3] = {};
int64_t lastSpawnHost = kNoHost;
} // namespace

bool mlIsFarJump(const double last[3], int64_t lastHost, const double position[3], int64_t host, bool scenario)
{
    if (host != lastHost)
        return true;
    if (scenario)
        return false;
    const double dx = position[0] - last[0], dy = position[1] - last[1], dz = position[2] - last[2];
    return dx * dx + dy * dy + dz * dz > 512.0 * 512.0;
}

void mlResetLastSpawn()
{
    std::memset(lastSpawnPosition, 0, sizeof lastSpawnPosition);
    lastSpawnHost = kNoHost;
}

void mlMoveWorldTo(const double position[3])
{
    dbgMessage(DBG_VEHICLE, 2, "Pos x=%lf, y=%lf, z=%lf", position[0], position[1], position[2]);
    for (int pass = 0; pass < 2; ++pass) {
        Vec3d origin;
        worldGetOrigin(&origin);
        const double offset[3] = {origin.x - position[0], origin.y - position[1], origin.z - position[2]};
        dbgMessage(DBG_VEHICLE, 2, "TempPos x=%lf, y=%lf, z=%lf", offset[0], offset[1], offset[2]);
        trnSetOriginShift(Vec3f{float(offset[0]), float(offset[1]), float(offset[2])});
        trnApplyOriginShift(0);
        if (pass == 0)
            trnApplyOriginShift(0);
        trnldrLoadAllNow();
        trnForceReload(1);
        trnldrRestartAndLoadAllNow();
    }
}

void mlSetSpawnProtection(Vehicle* v, int on)
{
    if (v)
        v->spawnProtected = uint8_t(on ? 1 : 0);
}

void mlEndSpawnProtection(Vehicle* v)
{
    if (v && v == playerGetVehicle())
        v->spawnProtected = 0;
}

namespace {

// The placement can't go on: the message, and the own vehicle ends where it is, without motion.
bool spawnFailed(Vehicle* v, const char* format)
{
    dbgMessage(DBG_VEHICLE, 1, format, g_place.spawnCellX, g_place.spawnCellY, g_place.spawnId);
    uiSpawnFailed("offline.nospawnpoint", false);
    VehicleModelData* d = v->modelData;
    d->controlMode = 2;
    d->placedTime = d->modelTime = gmlpFrameTime ? gmlpFrameTime : 1;
    v->endedTime = d->placedTime;
    vehEndOwnVehicle(0);
    return false;
}

} // namespace

double mlSpawnVertexShift(OBJECT* spawn)
{
    // Only the vertices are compared: the matrix carries the object's own place, which the
    // position above already holds.
    ObStrided base{}, placed{};
    if (!spawn || obGetBaseVertices(spawn, &base) <= 0 || !base.data)
        return 0;
    if (obGetWritableVertices(spawn, &placed) <= 0 || !placed.data)
        return 0;
    const float* b = reinterpret_cast<const float*>(base.data);
    const float* w = reinterpret_cast<const float*>(placed.data);
    return double(w[2]) - double(b[2]);
}

bool mlFindSpawnPoint(Vehicle* v, double pos[3], double angles[3])
{
    mlMoveWorldTo(pos);
    double at[3];
    if (!trnGetStratObjectPosition(g_place.spawnCellX, g_place.spawnCellY, g_place.spawnId, at))
        return spawnFailed(v, "Cannot find strat spawn object for scx = %d, scy = %d, id = %d");
    // Once the terrain of the place is loaded the record is looked up again.
    mlMoveWorldTo(at);
    if (!trnGetStratObjectPosition(g_place.spawnCellX, g_place.spawnCellY, g_place.spawnId, at))
        return spawnFailed(v, "Cannot find strat spawn object for scx = %d, scy = %d, id = %d");
    mlMoveWorldTo(at);
    if (g_place.spawnNumber == 0) {
        dbgMessage(DBG_VEHICLE, 1, "INVALID SPAWN NUMBER!!!!!!!!");
        g_place.spawnNumber = 1;
    }
    OBJECT* spawn = trnGetSpawnObject(g_place.spawnCellX, g_place.spawnCellY, g_place.spawnId, g_place.spawnNumber - 1,
                                      int(weapSpecValue(v->type->WeaponSpec)));
    if (!spawn)
        return spawnFailed(v, "Cannot find spawn object for scx = %d, scy = %d, id = %d");
    double m[16];
    matRenderToWorld(m, spawn->matrix);
    pos[0] = m[12];
    pos[1] = m[13];
    pos[2] = m[14];
    // Its heading from its forward axis.
    angles[0] = angles[1] = 0;
    angles[2] = std::atan2(-m[4], m[5]);
    pos[2] -= mlSpawnVertexShift(spawn);
    return true;
}

namespace {
uint64_t packedKey(const NurlTaggedId& id)
{
    return uint64_t(uint16_t(id.a)) | uint64_t(uint16_t(id.b)) << 16 | uint64_t(id.tag) << 32;
}

StratDB::StratObject* missionObject(const NurlTaggedId& id) { return id.tag ? FindStratObject(packedKey(id)) : nullptr; }

const char* spawnWaypointName(uint32_t kind)
{
    switch (kind) {
    case 2: return "rally";
    case 4: return "attack";
    case 13: return "bomb";
    case 17: return "ammo_request";
    default: return nullptr;
    }
}

// A mission end that is a unit: chat lines link to it from now on.
void ownUnitOf(GameClient* client, const NurlTaggedId& end)
{
    chatSetMapLink(packedKey(end));
    client->SendChat(0, "/own");
}
} // namespace

void mlAddSpawnWaypoints(Vehicle* v)
{
    const VehicleModelData* d = v ? v->modelData : nullptr;
    if (!d)
        return;
    PersHUDManager* hud = PersHUDManager::Instance();
    Waypoint origin;
    origin.x = int32_t(std::floor(d->state.position[0] + 0.5));
    origin.y = int32_t(std::floor(d->state.position[1] + 0.5));
    hud->AddObject(std::make_unique<HUDWaypoint>(origin, "origin", 1.0f));
    GameClient* client = GameClient::existing();
    if (!client)
        return;
    const MissionSummary& mission = client->GetCurrentMission().summary;
    StratDB::StratObject* from = missionObject(mission.origin);
    StratDB::StratObject* to = missionObject(mission.target);
    constexpr int kUnit = 7;
    if (from && from->StratClass == kUnit)
        ownUnitOf(client, mission.origin);
    if (to) {
        if (to->StratClass == kUnit && !(from && from->StratClass == kUnit))
            ownUnitOf(client, mission.target);
        hud->AddObject(std::make_unique<HUDWaypoint>(*to, "target", 1.5f));
    }
    for (const Waypoint& w : client->GetWaypoints()) {
        for (const auto& o : hud->Objects()) {
            if (o->kind != PersHUDManager::KIND_WAYPOINT)
                continue;
            const auto& shown = static_cast<const HUDWaypoint&>(*o);
            if (shown.key == w.id && shown.templateName != "origin" && shown.templateName != "target")
                return; // already shown: the walk ends
        }
        if (const char* name = spawnWaypointName(w.type))
            hud->AddObject(std::make_unique<HUDWaypoint>(w, name, 1.5f));
    }
}

bool mlAirStart(Vehicle* v)
{
    VehicleModelData* d = v ? v->modelData : nullptr;
    if (!d || !v->type || v->type->Type != VEH_TYPE_AIR)
        return false;
    // Ground within this far under its wheels is a field it stands on.
    constexpr double kClear = 20;
    double p[3] = {d->state.position[0], d->state.position[1], d->state.position[2]};
    if (v->objectData)
        p[2] += v->objectData->lowestPoint;
    const double top[3] = {p[0], p[1], p[2] + 1}, bottom[3] = {p[0], p[1], p[2] - kClear};
    if (vehGroundOnSegment(top, bottom))
        return false;
    // Placed in the air it flies off at its best climb speed along its heading, not from rest.
    const double speed = d->fm.autopilot.bestClimb > 0 ? d->fm.autopilot.bestClimb : 241 * 0.277778;
    // The nose points along (sin h, cos h) of the world heading h; the dynamics x runs opposite.
    const double heading = -d->state.angles[2];
    const double velocity[3] = {-std::sin(heading) * speed, std::cos(heading) * speed, 0};
    const double angles[3] = {d->state.angles[0], -d->state.angles[1], heading};
    const double at[3] = {d->state.position[0], d->state.position[1], d->state.position[2]};
    mlPlaceVehicle(v, at, velocity, angles);
    dbgMessage(DBG_VEHICLE, 1, "Air start at %.1f m/s", speed);
    return true;
}

void mlResetVehiclePos(Vehicle* v)
{
    VehicleModelData* d = v ? v->modelData : nullptr;
    if (!d || !v->type)
        return;
    double pos[3] = {(g_place.spawnCellX + 0.5) * kSupercell, (g_place.spawnCellY + 0.5) * kSupercell, 0.0};
    double angles[3] = {};
    if (g_place.spawnQueued) {
        std::memcpy(pos, g_place.queuedPosition, sizeof pos);
        std::memcpy(angles, g_place.queuedAngles, sizeof angles);
        if (v->type->Type == VEH_TYPE_GROUND)
            pos[2] += 0.2;
        g_place.spawnCellX = mlSupercellOf(pos[0]);
        g_place.spawnCellY = mlSupercellOf(pos[1]);
    } else {
        // Offline, a negative spawn id asks for the type's default spawn.
        if (!rnmainOnline && g_place.spawnId < 0) {
            const int t = v->type->Type;
            g_place.spawnCellX = -25;
            g_place.spawnCellY = 281;
            g_place.spawnId = t == VEH_TYPE_AIR ? 286 : t == VEH_TYPE_GROUND ? 289 : t == VEH_TYPE_SEA ? 300 : 288;
            pos[0] = (g_place.spawnCellX + 0.5) * kSupercell;
            pos[1] = (g_place.spawnCellY + 0.5) * kSupercell;
        }
        if (!mlFindSpawnPoint(v, pos, angles))
            return;
    }
    mlMoveWorldTo(pos);
    trnApplyOriginShift(0);
    // The model's lowest point (its wheels, its keel) comes to rest on the spawn's ground.
    if (v->type->Type != VEH_TYPE_PERSON && v->objectData)
        pos[2] -= v->objectData->lowestPoint;
    dbgMessage(DBG_VEHICLE, 1, "Spawning': scx=%d, scy=%d, id=%d, num=%d", g_place.spawnCellX, g_place.spawnCellY, g_place.spawnId,
               g_place.spawnNumber);
    dbgMessage(DBG_VEHICLE, 1, "Spawn Position: x=%lf, y=%lf, z=%lf", pos[0], pos[1], pos[2]);
    mlPlaceVehicle(v, pos, nullptr, angles);
    std::memcpy(d->spawnPosition, pos, sizeof pos);
    std::memcpy(d->spawnAngles, angles, sizeof angles);

    char name[64], path[128];
    if (std::snprintf(name, sizeof name, "%s.spn", v->type->Id) < int(sizeof name) &&
        vehJoinDataPath(path, v->type->folder, name)) {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        if (fsLoadFile(path, &data, &size)) {
            // Text up to the first zero byte; a binary file reads as a short one.
            const std::string text(data ? reinterpret_cast<const char*>(data) : "");
            std::free(data);
            double pitch = d->state.angles[1];
            if (mlParseSpawnFile(text.c_str(), d->state.position, &pitch))
                d->state.angles[1] = pitch;
            const double again[3] = {d->state.angles[0], -d->state.angles[1], -d->state.angles[2]};
            const double at[3] = {d->state.position[0], d->state.position[1], d->state.position[2]};
            mlPlaceVehicle(v, at, nullptr, again);
        }
    }
    mlAirStart(v);
    if (v->type->Type == VEH_TYPE_PERSON) {
        // A soldier's body takes his view heading on his first step (it runs half round from a
        // vehicle's): placed so, he faces the way his spawn does from his first frame.
        fpFPSSetOwnHeading(d, std::remainder(fpFPSGetState().viewHeading, 2 * 3.141592653589793));
        d->prevState.angles[2] = d->state.angles[2];
        mlUpdateWorldState(d);
    }
    const double gear = v->type->Type == VEH_TYPE_FLOATER ? 0.0 : 1.0;
    d->gearTarget = d->gearValue2 = d->gearPosition = gear;
    // Engine updates run ground vehicles with the automatic clutch and gearbox, aircraft with the
    // manual propeller pitch.
    d->fm.manualMode = 1;
    // The modelling clock starts at the placement.
    d->placedTime = d->modelTime = gmlpFrameTime ? gmlpFrameTime : 1;
    // A scenario puts its own terrain content in place again around the new position.
    if (ScenarioManager* scenario = ScenarioManager::GetInstance(); scenario->IsActive())
        scenario->RequestTerrainApply(true);
    // The near objects of the new place at once.
    d->nearScanTime = 0;
    d->nearScanDone = 0;
    mlUpdateNearObjects(d, 1);
    // The averages start over at the place the vehicle is now in, with nothing added yet.
    mlUpdateWorldState(d);
    fmMotionAverageReset(&d->motionAverages);
    d->respawnFlag = 1;
    d->reportCallCount = 0;
    mlSetSpawnProtection(v, 1);

    // A jump far away or onto another host leaves the tracked objects of the old place behind.
    // The cell host's connection stands for the host until the client names its host.
    const int64_t host = clientCellConnection(GameClient::existing());
    if (mlIsFarJump(lastSpawnPosition, lastSpawnHost, d->state.position, host, false)) {
        dbgMessage(DBG_VEHICLE, 2, "Spawn far from the last one: server-tracked objects removed");
        stoRemoveAll();
    }
    std::memcpy(lastSpawnPosition, d->state.position, sizeof lastSpawnPosition);
    lastSpawnHost = host;
    if (!ScenarioManager::GetInstance()->IsActive())
        mlAddSpawnWaypoints(v);
    // The bombsight starts over with the new place (the record holds the sight's nodes).
    persBombsightRelease();
    if (v->type->bombSight)
        persBombsightActivate(v->type->bombSight, v->type->bombMount, d);
}
