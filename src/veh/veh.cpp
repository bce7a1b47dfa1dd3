/*
 * Runs the life of vehicles from start-up to shutdown: creation from a type, promotion to a
 * locally modelled vehicle, the frame step, and release. Vehicles live in one linked list, and
 * modelData separates those modelled here from those drawn from received motion. The frame update
 * first steps vehicles without a carrier, then the riders, and finally copies positions out for
 * the frame loop. Releasing tears down whatever refers to a vehicle before its record returns to
 * the pool, so the order there matters. Small pure helpers turn directions and distances into
 * clock hours, sectors and weights.
 */
#include "veh/veh.h"

#include "ui/uihud.h"
#include "veh/vehalert.h"
#include "veh/vehcomm.h"
#include "veh/vehdamage.h"
#include "veh/vehcontrols.h"
#include "veh/vehmodel.h"
#include "veh/vehsmooth.h"
#include "weap/decal.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/cmd.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/pref.h"
#include "character/tslanim.h"
#include "fps/fpscreate.h"
#include "ml/ezmanager.h"
#include "veh/fmautopilot.h"
#include "hud/hudmgr.h"
#include "hud/pers.h"
#include "script/scenario.h"
#include "fx/fxmgr.h"
#include "fx/fxowned.h"
#include "fx/visdam.h"
#include "fx/visdam_control.h"
#include "ml/autoguns.h"
#include "ml/mlloop.h"
#include "ml/vehupdate.h"
#include "input/imap.h"
#include "input/imapfn.h"
#include "ml/mldata.h"
#include "net/netjournal.h"
#include "net/vy7client.h"
#include "render/wm.h"
#include "sound/sndslot.h"
#include "ui/chat_session.h"
#include "ui/uigame.h"
#include "veh/vehcmp.h"
#include "veh/vehtype.h"
#include "weap/weapammo.h"
#include "weap/weapfx.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trncd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Returns 0 on success and 1 on failure. Definitions are read first; cmdNoWor skips only the
// component files.
int vehInit()
{
    if (vehReadDefinitions() != 0)
        return 1;
    if (!cmdNoWor)
        vehReadComponentFiles();
    vehPoolReset();
    visdamInit();
    wmInit();
    // Every crew position's controls go through the control table, filtered by the own vehicle's
    // control file.
    visdamInitControls();
    // A brigade file that can't be read fails the start-up; vehicles then carry no brigade markings.
    if (decalLoadIndividualTextures() != 0)
        return 1;
    return 0;
}

void vehKill()
{
    // A successful release takes the vehicle off the list, so the head changes with each pass. The
    // pointer is only compared after the release, not followed.
    while (Vehicle* v = vehGetFirstVehicle()) {
        if (vehReleaseVehicle(v) != 0 || vehGetFirstVehicle() == v)
            vehUnlink(v); // a record not in use still leaves the list
    }
    vehPoolReset();
    vehHulkReset();
    vehHqReset();
    // Vehicles point at their types, and the release reads them, so the definitions go only once
    // the list is empty.
    vehKillDefinitions();
    wmKill();
    visdamKill();
    decalReleaseTextures();
    uiFreeVehicleDecals();
}

// Strips a record of its model and identity but does not return it to the pool; vehReleaseVehicle
// does that right after. Clearing the in-use flag makes a second release of the same record do
// nothing.
void vehFreeModel(Vehicle* v)
{
    if (!v)
        return;
    visdamFreeBodies(v); // they carry nodes of the model released here
    vehDestroyCollision(v);
    // The trooper reads its vehicle: it goes now, its object with the deferred release.
    tslAnimReleaseModel(v->trooperObject);
    // The object tree is only queued, while the data describing it is freed at once, so the
    // pointers into both are cleared below.
    if (v->objectData && v->objectData->root)
        obpoolQueueRelease(v->objectData->root);
    vehObjectDataFree(v->objectData);
    v->objectData = nullptr;
    v->modelRoot = nullptr;
    v->query = nullptr; // freed with the collision
    v->stateFlags &= ~VEH_STATE_IN_USE;
    v->type = nullptr;
    v->ident = 0;
    v->vehicleId = 0;
    v->status = 0;
    vehClearVehicle(v);
}

// Returns true only if a marker was added. A vehicle with modelData is modelled here and gets
// none, and of the types only ground vehicles and persons can count as dead.
bool vehMarkDeath(Vehicle* v, const Vehicle* player)
{
    if (!v || v->modelData || !v->type || !player || !prefGetBool("app.deathicons", true))
        return false;
    int dead = 0;
    const bool gone = v->type->Type == VEH_TYPE_GROUND ? vehCheckModelFlag(v)
                      : v->type->Type == VEH_TYPE_PERSON ? tslAnimIsDead(v->modelRoot, &dead) && dead
                                                          : false;
    if (!gone)
        return false;
    const bool enemy = v->side != player->side;
    // Deaths on the player's own side are marked whatever the scenario; enemy ones need its flag.
    if (enemy && !ScenarioManager::GetInstance()->HasFlag(ScenarioManager::ENEMY_DEATHS))
        return false;
    // This points into the record, so a marker lifts the received position itself by 1.0, not a
    // copy.
    double* at = v->motion.received.position;
    at[2] += 1.0;
    auto marker = std::make_unique<HUDDeath>(v->callsignKey, at);
    // Friendly fire takes precedence over the enemy colour, and with neither the marker keeps its
    // default. The mask keeps the low 24 bits of the preference.
    if (v->stateFlags & VEH_STATE_FRIENDLY_FIRE)
        marker->colour = WM_HIGHLIGHT_COLOR;
    else if (enemy)
        marker->colour = uint32_t(prefAppEnemycolor) & 0xFFFFFFu;
    PersHUDManager::Instance()->AddObject(std::move(marker));
    return true;
}

// Returns 0 in every case, also for null or a record not in use, which it leaves on the list.
// Callers that must empty the list therefore unlink such a record themselves.
int vehReleaseVehicle(Vehicle* v)
{
    if (!v || !(v->stateFlags & VEH_STATE_IN_USE))
        return 0;
    // An explosion on the collision worker may still be reading this vehicle.
    weapWaitForCollisionWorker();
    // A round still flying keeps no pointer to a record that is about to be reused or freed.
    weapForgetCarrier(v);
    ezForgetVehicle(v);
    // Has to come before the model data is freed: its absence is how vehMarkDeath recognises
    // another's vehicle, so a later call could mark the player's own. It also needs the type and
    // model that vehFreeModel clears.
    vehMarkDeath(v, playerGetVehicle());
    trnAutoGunForgetVehicle(v);
    if (v->visDamageId) {
        visdamReleaseRecord(v->visDamageId, v);
        v->visDamageId = 0;
    }
    sndSlotFreeVehicleSounds(v);
    fxReleaseVehicleEffectNodes(v);
    vehUnlink(v);
    if (v->modelData) {
        if (v->type && v->type->Type == VEH_TYPE_PERSON)
            fpFPSDestroy(fpFPSRecordOf(v));
        mlFreeModelData(v->modelData);
        v->modelData = nullptr;
    }
    persClearPlayerVehicle(v);
    vehFreeModel(v);
    // Last, because the steps above still use the record.
    vehRelease(v);
    return 0;
}

// Returns 1 with the vehicle in *out, or 0 with *out null when the id is taken, the type index is
// bad or no record is available. The model is not built here; vehUpdate does that for vehicles
// with instancePending set.
int vehCreateNewVehicle(Vehicle** out, int32_t id, int typeIndex, PackedName callsign, int loadout)
{
    (void)callsign; // the callers store it
    dbgMessage(DBG_VEHICLE, 6, "[vehmain:vehCreateNewVehicle] (on entry) optionalLoadout: %d", loadout);
    if (!out)
        return 0;
    *out = nullptr;
    if (vehFindById(id) || typeIndex == -1)
        return 0;
    VehicleType* type = vehtypeGetByIndexMutable(typeIndex);
    if (!type) {
        dbgMessage(DBG_VEHICLE, 1, "Attempted to create a vehicle with invalid id number %d", typeIndex);
        return 0;
    }
    Vehicle* v = nullptr;
    if (vehAllocVehicle(&v) != 0)
        return 0;
    v->objectData = nullptr;
    v->createTime = gmlpFrameTime;
    v->vehicleId = id;
    v->stateFlags |= VEH_STATE_IN_USE;
    v->type = type;
    v->m_optionalLoadout = uint8_t(loadout);
    *out = v;
    // Relies on the type numbers from person to sea being contiguous.
    if (type->Type >= VEH_TYPE_PERSON && type->Type <= VEH_TYPE_SEA)
        visdamCreateVehicleRecord(v, &v->visDamageId);
    if (type->Type == VEH_TYPE_PERSON || !type->hasLoadout)
        return 1;
    char loadoutName[64], turretName[64];
    vehLoadoutFileName(loadoutName, type, loadout, ".loadout");
    vehLoadoutFileName(turretName, type, loadout, ".turret");
    // File names and loadout contents go into the type, which its vehicles share, so creating
    // another vehicle of the type replaces them. An empty name is stored too, but nothing is read
    // for it.
    std::memcpy(type->loadoutFile, loadoutName, sizeof loadoutName);
    if (loadoutName[0])
        vehReadLoadoutFile(type, type->folder, loadoutName);
    std::memcpy(type->turretFile, turretName, sizeof turretName);
    if (turretName[0])
        vehReadTurretFile(type, type->folder, turretName);
    return 1;
}

// Returns 0 on success and 1 on failure. The model data is built only once; a later call just
// changes the control mode and sets up collision and model parts again.
int vehMakePlayerControlled(Vehicle* v, uint32_t controlMode)
{
    if (!v || !v->type)
        return 1;
    v->status |= VEH_STATUS_MODEL_DATA;
    if (!v->modelData) {
        char folder[128];
        const int n = std::snprintf(folder, sizeof folder, "vehicles\\%s", v->type->folder);
        v->modelData = new (std::nothrow) VehicleModelData();
        if (!v->modelData)
            return 1;
        mlInitModelData(v->modelData);
        v->modelData->vehicle = v;
        // A folder name cut short by the buffer counts as a failure, so no file is looked up under
        // a truncated path.
        if (n < 0 || n >= int(sizeof folder) ||
            mlReadVehicleFile(v, v->type->vehFile, folder, v->type->VehicleTypeNum) != 0 || !v->modelData)
            return 1;
        // A missing or faulty autopilot file leaves the defaults.
        if (v->type->Type == VEH_TYPE_AIR)
            fmAutopilotReadParams(&v->modelData->fm.autopilot, v->type->autopilotFile, folder);
        if (v->type->Type == VEH_TYPE_PERSON && !fpFPSCreate(v))
            return 1;
    }
    v->modelData->controlMode = controlMode;
    // Without an instance yet there is nothing to collide with, and the call still succeeds.
    if (VehicleObjectData* d = v->objectData) {
        if (d->lineCollider)
            d->lineCollider->flags2 &= ~uint32_t(OBJECT2_NOCHILDREN);
        vehSetupCollision(v);
        vehBuildModelParts(v->modelData, d);
    }
    return 0;
}

// Ranks the other vehicles by distance from the player's and gives the nearest the finest detail
// class. Squared distances are enough for ordering and spare the square root.
int vehAssignDetailClasses()
{
    Vehicle* own = playerGetVehicle();
    if (!own)
        return 0;
    const double* at = vehPosition(own);
    std::vector<std::pair<double, Vehicle*>> near;
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next) {
        if (v == own || !v->objectData)
            continue;
        // Done before the corpse test, so wrecks have their levels reset although they take no
        // place in the ranking.
        vehResetModelLods(v, 0);
        if (v->corpse)
            continue;
        if (rnmainOnline) {
            if (v->stale)
                continue;
            const bool ownFloater = own->type && own->type->Type == VEH_TYPE_FLOATER;
            if (v->type && v->type->Type == VEH_TYPE_FLOATER && v->floaterState == 0 && !ownFloater)
                continue;
        }
        const double* p = vehPosition(v);
        const double dx = p[0] - at[0], dy = p[1] - at[1], dz = p[2] - at[2];
        near.emplace_back(dx * dx + dy * dy + dz * dz, v);
    }
    // Stable, so equal distances keep list order.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (near.size() > size_t(VEH_POOL_SIZE))
        near.resize(VEH_POOL_SIZE);
    for (size_t i = 0; i < near.size(); ++i) {
        // By rank, not distance: of six vehicles the nearest gets class 0, the next three class 1
        // and the last two class 2.
        near[i].second->detailClass = i == 0 ? 0 : i <= 3 ? 1 : 2;
        vehApplyLodRanges(near[i].second->objectData);
    }
    if (own->carrierId) {
        // The rider sees its carrier in full detail.
        Vehicle* carrier = vehFindById(own->carrierId);
        const OBJECT* first = carrier ? vehLodObject(carrier->objectData, 0) : nullptr;
        // Steps in only when the carrier isn't destroyed and its finest level is absent or not
        // visible already.
        if (carrier && !(carrier->status & VEH_STATUS_DESTROYED) && !(first && (first->flags & OBJECT_VISIBLE))) {
            carrier->detailClass = 0;
            for (int i = 0; i < 8; ++i) {
                if (OBJECT* g = vehLodObject(carrier->objectData, i)) {
                    g->lodInSq = 0;
                    // The limits are squared distances: level 0 shows out to 100 units, and the
                    // other levels get an empty range so they can't show with it.
                    g->lodOutSq = i == 0 ? 10000.0f : 0.0f;
                }
            }
        }
    }
    return 0;
}

// Returns 0 while the life goes on and -1 once it has ended and own has been released; after -1
// the caller must not touch own again.
int vehOwnFrameStep(Vehicle* own)
{
    if (!own)
        return 0;
    // An endedTime of 0 means still alive. A life that ended at 10000 is stepped up to 14000 and
    // cleared away at 14001. The signed difference also holds when the frame counter wraps.
    if (own->endedTime == 0 || int32_t(gmlpFrameTime - own->endedTime) <= 4000) {
        // The throttle, flight controls and gauges follow in the player update (persUpdate).
        mlModelOwnVehicle(own->modelData);
        vehPlaceOwnModel(own);
        vehRefreshHitBoxesIfNear(own);
        visdamRecoilPulses(own);
        visdamTreadMeshes(own, 1);
        visdamWheelUpdate(own);
        visdamUpdate(own);
        _sendSTODamage(own);
        wmUpdateVehicleMarker(own);
        vehCheckBuildingPresence(own);
        return 0;
    }
    // Its life is over: it goes, and with it every vehicle but (offline) the server-tracked ones.
    vehReleaseVehicle(own);
    for (Vehicle* v = vehGetFirstVehicle(); v;) {
        // Read before the release, which unlinks v and gives up its record.
        Vehicle* next = v->next;
        // Offline, the negative ids are the ones that stay.
        if (rnmainOnline || v->vehicleId >= 0)
            vehReleaseVehicle(v);
        v = next;
    }
    // None of the life's effects, sounds or screen jolts outlive it, nor the damage it saw done
    // to the terrain's objects: the next life learns their states afresh.
    fxMgrReset();
    trncdResetStates(1);
    // The player is back in the lobby, on the page the spawn left for this.
    uiLeaveWorld();
    return -1;
}

// Moves and places the model first, so that the marker and building checks after it see this
// frame's position.
int vehRemoteFrameStep(Vehicle* v)
{
    if (!v)
        return 0;
    vehupdateRemoteFrame(v);
    vehupdatePlaceModel(v);
    _sendSTODamage(v);
    wmUpdateVehicleMarker(v);
    vehCheckBuildingPresence(v);
    // The flag is cleared only when the wreck was made, so a failed attempt is repeated on the
    // next frame.
    if (v->wreckPending && visdamMakeWreck(v, 0) == 0) {
        v->wreckPending = 0;
        v->corpse = 1;
        v->status |= VEH_STATUS_DESTROYED;
    }
    return 0;
}

namespace {
void vehChatPrintHour(int hour)
{
    char text[64];
    std::snprintf(text, sizeof text, "Enemy aircraft spotted at %d o'clock.", hour);
    chatWPrintfColored(0xff0000ff, text);
}
} // namespace

// Gives the direction as a clock hour relative to yaw, with +y as twelve at yaw 0.
int vehClockHour(double dx, double dy, double yaw)
{
    // Single precision, so a direction due east is 3 o'clock, not 2.
    const float a = float(std::atan2(dx, dy)) - float(yaw);
    // The cast drops the fraction. Due east is a quarter turn and gives 3; due west gives -3,
    // which becomes 9; straight ahead gives 0, which becomes 12.
    int h = int(a / 6.2831854820251465f * 12.0f);
    if (h < 1)
        h += 12;
    return h;
}

// Quarters the compass around +y: 0 ahead, 2 towards +x, 4 behind, 6 towards -x. For dx = 1, dy =
// 0 the angle is 90 degrees, hence 2.
int vehHqSector(double dx, double dy)
{
    const double len = std::sqrt(dx * dx + dy * dy);
    const double deg = std::atan2(dx / len, dy / len) * 180.0 / M_PI;
    // Two equal positions divide zero by zero, and the NaN ends up here as "no sector".
    if (std::isnan(deg))
        return -1;
    if (deg > -45.0 && deg <= 45.0)
        return 0;
    if (deg > 45.0 && deg <= 135.0)
        return 2;
    if (deg > 135.0 || deg <= -135.0)
        return 4;
    return 6;
}

// Full weight below 200, then a step down to 0.6 at 200 and a straight fall to the floor of 0.1,
// reached at 450.
float vehHqWeight(double cameraDistance)
{
    const double w = cameraDistance < 200.0 ? 1.0 : 1.0 - cameraDistance / 500.0;
    return float(std::max(w, 0.1));
}

// Returns the heaviest sector, or -1 with class 0 for an empty map.
int vehHqPick(const std::map<int, float>& weights, int* weightClass)
{
    int sector = -1;
    float best = 0;
    for (const auto& [s, w] : weights) {
        // The map runs in ascending order and the comparison is strict, so of equal weights the
        // lowest sector wins.
        if (sector == -1 || w > best) {
            sector = s;
            best = w;
        }
    }
    // The limits belong to the lower class: a weight of exactly 3 gives 0 and exactly 9 gives 1.
    if (weightClass)
        *weightClass = best > 9 ? 2 : best > 3 ? 1 : 0;
    return sector;
}

// One frame for all vehicles. Detail classes are set before any vehicle is stepped, so they rest
// on the positions left by the previous frame.
void vehUpdate()
{
    vehSpawnSettingOnce();
    vehRemoteSettingStep();
    // A reply applied here takes up the whole frame; nothing is stepped until the next one.
    if (vehApplyPendingReply())
        return;
    vehAssignDetailClasses();
    Vehicle* own = playerGetVehicle();
    int balanceSign = 0, missionType = 0;
    if (GameClient* client = GameClient::existing()) {
        const int32_t balance = client->GetSideBalance();
        // Negative becomes 1, positive 2; an even balance or no client leaves 0.
        balanceSign = balance < 0 ? 1 : balance > 0 ? 2 : 0;
        missionType = int(client->GetCurrentMission().summary.type);
    }
    vehHqBeginFrame();
    vehHulkStep();
    visdamFollowOwnVehicle();
    visdamSinkUpdate();
    visdamUpdateBodies();
    // A player's vehicle riding on another is left for the rider loop below. A negative result
    // means the life is over and most of the list is gone, so the frame stops.
    if (own && own->modelData && !own->carrierId && vehOwnFrameStep(own) < 0)
        return;
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next) {
        if (v->instancePending) {
            // Only a player in a sea vehicle gets the spotting message, and only for enemy
            // aircraft whose model is about to be created.
            if (own && own->type && v->type && v->type->Type == VEH_TYPE_AIR && v->side != own->side &&
                own->type->Type == VEH_TYPE_SEA) {
                const double* p = vehPosition(own);
                const double* q = v->motion.received.position;
                vehChatPrintHour(vehClockHour(q[0] - p[0], q[1] - p[1], own->motion.display.angles[2]));
            }
            vehloadCreateVehicleInstance(v, 0);
        }
        // objectData is tested after the creation above, so a vehicle whose instance was just
        // built is already stepped in this frame.
        if (!v->modelData && !v->carrierId && v->objectData) {
            vehRemoteFrameStep(v);
            visdamWheelUpdate(v);
            visdamUpdate(v);
            vehHqConsider(own, v, balanceSign, missionType);
        }
    }
    // Riders get their own pass because the vehicles without a carrier have been placed by now, so
    // a rider follows this frame's carrier position and not the last one's.
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next) {
        if (!v->carrierId)
            continue;
        if (!v->modelData)
            vehRemoteFrameStep(v);
        else if (vehOwnFrameStep(v) < 0)
            break;
    }
    if (own && own->endedTime == 0)
        vehCheckBuildingAlert(own);
    vehHqReport();
    // Placed models and the own vehicle's modelling keep the position the frame loop reads.
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next)
        std::memcpy(v->position, vehPosition(v), sizeof v->position);
}


bool vehIsTriggerHeld(const Vehicle* vehicle, int group)
{
    if (!vehicle || group < 0 || group > 15)
        return false;
    // A locally controlled vehicle answers from its live triggers, others from the stored fire
    // state; bit n stands for group n. With bits 5, groups 0 and 2 are held and group 1 is not.
    uint32_t bits = vehicle->ownControl ? vehicle->ownControl->triggers : vehicle->fireState;
    return (bits >> group) & 1u;
}
