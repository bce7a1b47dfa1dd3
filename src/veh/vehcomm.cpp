#include "veh/vehcomm.h"

#include "hud/perscrew.h"
#include "fps/fpsbinocs.h"
#include "input/imap.h"
#include "input/imapbind.h"
#include "ml/ezmanager.h"
#include "ui/uigame.h"

#include "app/rnmain.h"
#include "net/client.h"
#include "net/comm.h"
#include "net/netjournal.h"
#include "net/spawnrec.h"
#include "veh/veh.h"
#include "veh/vehend.h"
#include "veh/vehtype.h"

#include "core/dbg.h"
#include "core/hostinfo.h"
#include "core/pref.h"
#include "ml/ez.h"
#include "hud/gunsight.h"
#include "hud/pers.h"
#include "ml/mlinput.h"
#include "ml/mlspawn.h"
#include "veh/fmautopilot.h"
#include "veh/vehautopilot.h"
#include "net/vehrec.h"
#include "net/lobbyrec.h"
#include "net/vy7client.h"
#include "core/pname.h"
#include "veh/vehdamage.h"
#include "world/ppo.h"
#include "ui/uihud.h"
#include "weap/weap.h"
#include "character/fpvisloadout.h"
#include "character/fpweapon.h"
#include "character/tslmodel.h"
#include "world/obpool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
VehicleReply g_pendingReply;
bool g_replyPending;
// A spawn given up before it could be tried: told on the next frame, out of the page's script.
bool g_failurePending;

constexpr const char* kSpawnFailed = "offline.spawnfailed";
constexpr const char* kNoWeaponFile = "offline.noweaponfile";
constexpr const char* kModelUnreadable = "offline.modelunreadable";

// A spawn that can't go on before the vehicle is made: the page comes back with the reason as
// after a vehicle that could not be made (the spawn screen is what that failure takes down).
void giveUp(const char* reasonKey)
{
    uiShowSpawnScreen();
    uiSpawnFailed(reasonKey, true);
}

// A reply whose key the weapon tables lack can't become a vehicle: logged and given up.
bool knownKey(uint32_t key)
{
    if (weapFindWeapon(weapSpecFromValue(key)))
        return true;
    dbgMessage(DBG_VEHICLE | DBG_ERROR, 1, "[vehcommProcessVehicleRequestResponse] pWeapon == nullptr (key %#x)", key);
    g_failurePending = true;
    return false;
}

// A soldier whose kit holds a weapon without its weapon file would go out with a weapon of
// nothing but defaults.
bool kitWeaponsRead(const VehicleType* type)
{
    const fpVisLoadout* kit = type && type->Type == VEH_TYPE_PERSON ? fpFindVisLoadout(type->Id) : nullptr;
    if (!kit)
        return true;
    for (const fpVisLoadoutWeapon& e : kit->weapons)
        if (e.weapon > NO_WEAPON && e.weapon < NUM_WEAPONS && e.weapon != MAP && !fpWeaponFileRead(e.weapon)) {
            dbgMessage(DBG_VEHICLE | DBG_ERROR, 1, "Soldier %s: weapon %s has no weapon file", type->Id,
                       fpWeaponName(e.weapon));
            return false;
        }
    return true;
}

int unreadableModels() { return obpoolUnreadableModels() + tslFailedModelLoads(); }
} // namespace

int vehSideOfCountry(int country)
{
    if (country == 0)
        return 0;
    if (country >= 1 && country <= 3)
        return 1;
    if (country == 4 || country == 5)
        return 2;
    return 3;
}

void vehStorePendingReply(const VehicleReply& reply)
{
    g_pendingReply = reply;
    g_replyPending = true;
}

bool vehReplyPending() { return g_replyPending; }

void vehConvergenceKeyText(char (&out)[32], uint32_t key) { std::snprintf(out, sizeof out, "convergence.0x%08X", key); }

namespace {
// The stored convergence of the key, the older 16-bit key moved to the new one on first use.
int convergence(WEAPON_SPEC key, int fallback)
{
    char now[32], old[32];
    vehConvergenceKeyText(now, weapSpecValue(key));
    const unsigned oldKey = (key.wType & 31u) | (key.wClass & 31u) << 5 | (key.wCategory & 7u) << 10 |
                            (key.wCountry & 7u) << 13;
    std::snprintf(old, sizeof old, "convergence.%d", int(oldKey));
    if (int32_t range; prefFindInt(old, &range)) {
        prefRemove(old);
        prefSetInt(now, range);
        return range;
    }
    return prefGetInt(now, fallback);
}
} // namespace

int vehConvergenceKey(WEAPON_SPEC key) { return convergence(key, 200); }

int vehGetConvergence(uint32_t spec)
{
    int32_t fallback = 200;
    prefGetByIndex(prefFindIndex("app.conv"), &fallback, true);
    return convergence(weapSpecFromValue(spec), fallback);
}

int vehcommSendVehicleRequest(int vehicleTypeIndex, const FESpawnNotify* post, uint8_t loadout)
{
    netJournal("vehcommSendVehicleRequest %d %u", vehicleTypeIndex, unsigned(loadout));
    if (!rnmainOnline) {
        VehicleReply reply;
        reply.weaponSpec = weapSpecValue(vehTypeGetSpecByIndex(vehicleTypeIndex));
        reply.optionalLoadout = loadout;
        dbgMessage(DBG_VEHICLE, 6, "[vehcomms:vehcommSendVehicleRequest] vReply.optionalLoadout: %u", unsigned(loadout));
        if (knownKey(reply.weaponSpec))
            vehStorePendingReply(reply);
        return 0;
    }
    if (!post)
        return 0;
    dbgMessage(DBG_VEHICLE, 6, "[vehcomms:vehcommSendVehicleRequest] (Zireza) vRequest.optionalLoadout: %u",
               unsigned(loadout));
    VehicleRequest request;
    if (post)
        request.weaponSerial = post->spawnPlace;
    if (const VehicleType* type = vehtypeGetByIndex(vehicleTypeIndex))
        request.country = type->WeaponSpec.wCountry;
    request.optionalLoadout = loadout;
    return commSendVehicleRequest(clientCellConnection(GameClient::existing()), &request);
}

void vehcommProcessVehicleRequestResponse(const VehicleReply& reply)
{
    netJournal("vehcommProcessVehicleRequestResponse host:%u spec:%#x loadout:%u", reply.hostIndex, reply.weaponSpec,
               unsigned(reply.optionalLoadout));
    if (knownKey(reply.weaponSpec))
        vehStorePendingReply(reply);
}

int vehupdateCreatePlayerControlledVehicle(int typeIndex, int32_t ident, int32_t id, uint32_t hostByte,
                                           uint32_t controlMode, int loadout)
{
    dbgMessage(DBG_VEHICLE, 6, "[vehupdate:vehupdateCreatePlayerControlledVehicle] (entry) optionalLoadout: %d",
               loadout);
    vehReleaseVehicle(vehFindById(id));
    Vehicle* v = nullptr;
    const int unreadable = unreadableModels();
    GameClient* client = rnmainOnline ? GameClient::existing() : nullptr;
    const PackedName callsign = client ? client->GetAccount().handle : 0;
    if (!vehCreateNewVehicle(&v, id, typeIndex, callsign, loadout))
        return 1;
    v->ident = ident;
    v->hostByte = hostByte;
    v->callsignKey = callsign;
    if (client) {
        // The spawn notification's byte and flags, in the order the host sends them.
        const FESpawnNotify& spawn = client->GetSpawnNotify();
        v->displayFlags = (v->displayFlags & ~0x80u) | (spawn.flags[0] ? 0x80u : 0u);
        v->markFlags = uint8_t((v->markFlags & ~0x09) | (spawn.flags[1] ? 0x01 : 0) | (spawn.flags[2] ? 0x08 : 0));
        v->extraByte = spawn.byte;
    }
    v->m_optionalLoadout = uint8_t(loadout);
    v->unitName[0] = '\0';
    vehloadCreateVehicleInstance(v, 1);
    // A model file that is there but can't be read: no body to play in (an absent one is let be).
    if (unreadableModels() != unreadable) {
        dbgMessage(DBG_VEHICLE | DBG_ERROR, 1, "Own vehicle %s: a model of it could not be read", v->type->Id);
        vehReleaseVehicle(v);
        return 2;
    }
    if (vehMakePlayerControlled(v, controlMode) != 0) {
        vehReleaseVehicle(v);
        return 1;
    }
    return 0;
}

int vehupdateResetOwnVehicle(Vehicle* v)
{
    mlResetVehiclePos(v);
    if (!v || !v->modelData || !v->type || v->type->Type != VEH_TYPE_AIR)
        return 0;
    const double* s = v->modelData->state.velocity;
    if (std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) > 1) {
        // Started in the air: the engine runs up at full throttle and, with the start-on-autopilot
        // option, the speed mode holds the speed it was given.
        mlSetEngineStartKey(v->modelData, 1);
        mlSetThrottleLever(1);
        if (prefAppAutotakeoffenable)
            vehSetAutopilotMode(AUTOPILOT_SPEED);
    } else if (prefAppAutotakeoffenable) {
        // The start-on-autopilot option: an aircraft starts its engine and takes off by itself.
        vehSetAutopilotMode(AUTOPILOT_TAKEOFF);
        mlSetEngineStartKey(v->modelData, 1);
    }
    return 0;
}

void vehApplyVehicleRequestResponse()
{
    // A new sortie keeps nothing of the last: no shake, no g the last crew pulled, no bail-out, no
    // old hits to credit a kill with, and the preview colours as the preferences now say.
    persSetTimedValue(-1, 1000);
    persResetGLoad();
    g_replyPending = false;
    vehEndReset();
    ppoLoadPreviewColours();
    vehReceivedHitsClear();
    const VehicleReply reply = g_pendingReply;
    const WEAPON_SPEC key = weapSpecFromValue(reply.weaponSpec);
    int typeIndex = -1;
    if (!weapFindWeapon(key) || !vehTypeGetBySpec(reply.weaponSpec, &typeIndex)) {
        dbgMessage(DBG_VEHICLE | DBG_ERROR, 1, "[vehcommProcessVehicleRequestResponse] pWeapon == nullptr");
        giveUp(kSpawnFailed);
        return;
    }
    if (!kitWeaponsRead(vehtypeGetByIndex(typeIndex))) {
        giveUp(kNoWeaponFile);
        return;
    }
    imapLoadKeymaps(typeIndex);
    uiShowSpawnScreen();
    vehAllowBinoculars(reply.rankNumber);
    if (const int made = vehupdateCreatePlayerControlledVehicle(typeIndex, 0, int32_t(reply.hostIndex),
                                                                reply.persVehicleIndex, reply.station,
                                                                reply.optionalLoadout)) {
        dbgMessage(DBG_VEHICLE | DBG_ERROR, 1, "[vehcommProcessVehicleRequestResponse] pVehicle == nullptr");
        uiSpawnFailed(made == 2 ? kModelUnreadable : kSpawnFailed, true);
        return;
    }
    Vehicle* v = vehFindById(int32_t(reply.hostIndex));
    if (!v) {
        dbgMessage(DBG_VEHICLE | DBG_ERROR, 1, "[vehcommProcessVehicleRequestResponse] pVehicle == nullptr");
        uiSpawnFailed(kSpawnFailed, true);
        return;
    }
    if (v->type->Type == VEH_TYPE_FLOATER) {
        dbgMessage(DBG_VEHICLE | DBG_ERROR, 1, "[vehcommProcessVehicleRequestResponse] a floater can't be the player's");
        vehReleaseVehicle(v);
        uiSpawnFailed(kSpawnFailed, true);
        return;
    }
    std::memcpy(&v->hostKey, &reply.place, sizeof v->hostKey);
    v->hostVehicleId = reply.hostIndex;
    v->identity = key;
    if (ezLevel == 0 || !ezCreateManager(v))
        ezDestroyCurrentManager();
    persSaveViewPositions(v);
    persBombBayDoor(0);
    persClearPositionSightIndexes();
    v->country = key.wCountry;
    v->side = vehSideOfCountry(key.wCountry);
    v->badge = reply.rankNumber;
    v->rank = reply.rankNumber;
    GameClient* client = GameClient::existing();
    if (rnmainOnline && client) {
        v->callsignKey = client->GetAccount().handle;
        std::snprintf(v->handle, sizeof v->handle, "%s", pnameText(v->callsignKey));
    } else if (!rnmainOnline) {
        v->handle[0] = ' ';
        v->handle[1] = '\0';
    }
    uiApplyVehicleDecals(v);
    persResetCrewConditions();
    persSetPlayerVehicle(v, 0);
    // The first position's sights load as on any move to a position (the view nodes stay).
    persSelectCrewPosition(0);
    dbgMessage(DBG_VEHICLE, 1, "Own vehicle %s listed with id %d", v->type->Id, v->vehicleId);
    if (v->type->Type != VEH_TYPE_PERSON)
        imapBindVehicle(v);
    vehBindExitKey();
    // The simplified controls take their commands over the vehicle's keys and put the player in
    // the first position's view.
    if (EZManager* m = ezGetCurrentManager()) {
        m->rebindFunctions();
        if (EZPosition* p = m->positionAt(-1))
            p->enterCurrentView();
    }
    vehupdateResetOwnVehicle(v);
    if (client)
        client->SetVehicleFlag(0);
    vehSetGunsightRange(vehConvergenceKey(key));
}

bool vehBinocularsAllowedFor(int rank, const char* binocsRank, bool permitted)
{
    // The host's least rank for binoculars, 1 when it names none.
    const int least = binocsRank && *binocsRank ? std::atoi(binocsRank) : 1;
    return rank >= least && permitted;
}

void vehAllowBinoculars(int rank)
{
    constexpr uint64_t kBinocularsPermission = 1ull << 22;
    GameClient* client = GameClient::existing();
    const bool permitted = client && client->HasPermission(kBinocularsPermission);
    fpSetBinocularsAllowed(vehBinocularsAllowedFor(rank, hostInfoFind("binocs_rank"), permitted));
}

bool vehApplyPendingReply()
{
    if (g_failurePending) {
        g_failurePending = false;
        giveUp(kSpawnFailed);
        return true;
    }
    if (!g_replyPending)
        return false;
    vehApplyVehicleRequestResponse();
    return true;
}

void vehSetGunsightRange(int range) { persGunsightSetRange(float(range)); }
int vehGunsightRange() { return int(persGunsightGetRange()); }

// The sight controls keep the range fraction (limited to 0 .. 1).
void vehSetGunsightElevationFraction(float fraction) { persGunsightSetRangeFraction(fraction); }
float vehGunsightElevationFraction() { return persGunsightGetRangeFraction(); }

