// The spawn road of the client: post and crew replies, the spawn notification, the host
// assignments, the per-frame vehicle join, game time and world updates, the vehicle reply and
// the end of the own vehicle when the cell host goes away.
#include "app/rnmain.h"
#include "fx/fx.h"
#include "hud/gameinfo.h"
#include "ml/mlspawn.h"
#include "net/client.h"
#include "net/comm.h"
#include "net/hoststate.h"
#include "net/netjournal.h"
#include "net/spawn.h"
#include "net/sto.h"
#include "nurl/dms.h"
#include "script/scenario.h"
#include "ui/jsclient_refresh.h"
#include "ui/ui.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "world/tod.h"
#include "world/trn.h"

#include <cstdio>

namespace {

// The script texts run in the interface's script object "client".
void runScript(const char* text) { jsClientRun(text); }

// Names are compared as whole 64-bit values, so a match is exact, with no folding of case or
// matching of prefixes here.
bool sameKey(uint64_t a, uint64_t b) { return a == b; }

bool cellReady(vy7::Client& client)
{
    // The pointers are tested before they are followed, so a missing host or connection simply
    // counts as not ready. State 2 is the only one accepted.
    vy7::HostState* cell = client.GetCellHostState();
    return cell && cell->connection && cell->connection->index >= 0 && cell->state == 2;
}

} // namespace

namespace vy7 {

// Undoes the 0x8 mark ProcessCrewRequest set, then forgets the requests. The list has to be walked
// before it is cleared, as it holds the names whose entries were marked. Other bits stay: flags of
// 0xC become 0x4.
void Client::ClearCrewRequestFlags()
{
    for (const FEJoinPermRequest& request : _classdata.crewrequests)
        for (MissionRoomList::Entry& entry : _classdata.missionroom)
            if (sameKey(entry.callsign, request.name))
                entry.flags &= uint16_t(~0x8u);
    _classdata.crewrequests.clear();
}

void Client::ProcessMapAssigned(uint32_t, uint32_t, uint32_t)
{
    _classdata.despawntimerenabled = 0;
    _statedata.replystatus[10] = 0;
}

void Client::ProcessCellAssigned(uint32_t, uint32_t, uint32_t)
{
    _classdata.despawntimerenabled = 0;
    _statedata.replystatus[9] = 0;
}

void Client::ProcessPostAccept(const FEPostAccept& r)
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "Client::ProcessPostAccept:  START  <======>");
    _classdata.reservedweapon = r.object;
    _statedata.replystatus[4] = 0;
    ClearCrewRequestFlags();
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "Client::ProcessPostAccept:  END  <======>");
}

void Client::ProcessPostDeny(const FEPostDeny&)
{
    // Slot 4 is shared with ProcessPostAccept, which stores 0 there, so the latest reply decides
    // its value.
    _statedata.replystatus[4] = -1;
    ClearCrewRequestFlags();
}

void Client::ProcessSpawnNotify(const FESpawnNotify& r)
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "Client::ProcessSpawnNotify - START  <======>");
    _statedata.replystatus[8] = 0;
    // The whole record is kept because GameClient::DoVehicleJoin takes the vehicle type, loadout
    // and position from it once the cell host is ready.
    _classdata.spawnnotify = r;
    _classdata.reservedweapon = r.spawnPlace;
    ClearCrewRequestFlags();
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "Client::ProcessSpawnNotify - END  <======>");
}

void Client::ProcessCrewList(const FEPostListResponse& r)
{
    std::vector<FEPostListResponse::Entry>& crews = _classdata.crews;
    for (const FEPostListResponse::Entry& e : r.entries) {
        // A value of 0 puts the entry at the end of the list, after removing an earlier one of the
        // same name, so a repeated announcement does not add a second.
        if (e.value == 0) {
            for (auto it = crews.begin(); it != crews.end(); ++it) {
                if (sameKey(it->name, e.name)) {
                    // The loop has to stop here, since erase invalidates the iterator.
                    crews.erase(it);
                    break;
                }
            }
            crews.push_back(e);
        }
        for (MissionRoomList::Entry& room : _classdata.missionroom) {
            if (!sameKey(room.callsign, e.name))
                continue;
            // Bit 0x4 is set for value 0 and cleared otherwise: flags of 0x9 become 0xD and go
            // back to 0x9. Only the first entry with the name is updated.
            if (e.value == 0)
                room.flags |= 0x4;
            else
                room.flags &= uint16_t(~0x4u);
            break;
        }
    }
}

void Client::ProcessCrewRequest(const FEJoinPermRequest& r)
{
    for (MissionRoomList::Entry& room : _classdata.missionroom)
        if (sameKey(room.callsign, r.name))
            room.flags |= 0x8;
    // Stored even when no room entry bears the name. A repeated request is stored again, while
    // setting 0x8 twice changes nothing.
    _classdata.crewrequests.push_back(r);
}

void Client::ProcessCrewJoinAccept(const FEJoinAccept& r)
{
    _classdata.reservedweapon = r.object;
    ClearCrewRequestFlags();
}

void Client::ProcessCrewJoinDeny(uint32_t)
{
    ClearCrewRequestFlags();
    // A denial also resets crewvehicle, which ProcessCrewJoinAccept leaves as it is.
    _classdata.crewvehicle = 0;
}

void Client::ProcessCrewPostExpired(const FEObjectRecord&)
{
    ClearCrewRequestFlags();
    _classdata.crewvehicle = 0;
}

void Client::ProcessCrewBailed(const FETwoValues&) {}
void Client::ProcessPlayerExit(uint32_t) {}
void Client::ProcessGameTimeUpdate(const GameTimeUpdate&) {}

// Only the low eight bits are kept, read as signed: 255 is stored as -1.
void Client::ProcessWorldUpdate(const WorldUpdateHeader& r) { _classdata.despawntimer = int8_t(r.world); }

void Client::ProcessVehicleReply(const VehicleReply&) { _statedata.replystatus[12] = 0; }

void Client::SpawnComplete() { _statedata.replystatus[11] = 0; }

} // namespace vy7

// --- GameClient ----------------------------------------------------------------------------

void GameClient::DoVehicleJoin()
{
    vy7::Client::DoVehicleJoin();
    // Taken once, after the base step, and used by both halves below: the join needs it true and
    // the lost host needs it false, so one call cannot do both.
    const bool ready = cellReady(*this);
    // spawnstate runs 1 for a requested spawn, 2 for a notification without an active cell, 3 when
    // both are there and 4 once the vehicle has been requested. A map assignment or a player exit
    // sets it to 0.
    if (spawnstate == 3 && ready) {
        const FESpawnNotify& notify = _classdata.spawnnotify;
        optionalLoadout = notify.loadoutNumber;
        int index = -1;
        const VehicleType* type = vehTypeGetBySpec(notify.spawnPlace.second, &index);
        // An unknown type leaves spawnstate at 3, so the next call tries the lookup again.
        if (!type) {
            clientPrintf("! dvj->vtgbs");
        } else {
            dmsLog(__FILE__, __LINE__, DMS_DEBUG,
                   "[GameClient::DoVehicleJoin] spawnnotify.loadoutNumber: %d vehtype->hasLoadout: %s "
                   "vehtype->loadoutFilename: '%s'",
                   int(notify.loadoutNumber), type->hasLoadout ? "true" : "false", type->loadoutFilename);
            // A position in the notification takes precedence. Otherwise the spawn is set from the
            // place, with a and b shifted down four bits: 0x125 becomes 0x12.
            if (notify.positionPresent != 0) {
                mlQueueSpawnPosition(notify.positionPresent, notify.position, notify.orientation);
            } else {
                const NurlTaggedId& at = notify.spawnPlace.tagged;
                mlSetSpawnStuff(at.a >> 4, at.b >> 4, at.tag, 1);
            }
            vehcommSendVehicleRequest(index, &notify, notify.loadoutNumber);
            // Moves spawnstate to 4, without which the next call would request the vehicle again.
            SpawnComplete();
        }
    }
    vy7::HostState* cell = GetCellHostState();
    // The state is zeroed inside, and a nonzero one is required here, so a lost host ends the
    // vehicle once and not on each following frame.
    if (uiInGame() && !ready && cell && cell->state != 0) {
        // A reconnect still under way has nothing to tell yet; the vehicle's end goes with a word
        // to the player, so the page that follows says why the sortie ended.
        cell->state = 0;
        if (rnmainOnline && cell->error != 0)
            ReportConnectionLost(cell, false);
        // Runs whether or not the loss was reported, and passes on the error even when it is 0.
        ProcessPlayerExit(uint32_t(cell->error));
    }
}

void GameClient::SpawnComplete()
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "GameClient::SpawnComplete - START  <======>");
    clientPrintf("redired");
    vy7::Client::SpawnComplete();
    spawnstate = 4;
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "GameClient::SpawnComplete - END  <======>");
}

int GameClient::RequestClientSpawn(const NurlObjectId& post, uint8_t flag, uint8_t loadout)
{
    // Set before the base call and kept whatever that returns.
    spawnstate = 1;
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "GameClient::RequestClientSpawn  <======>");
    return vy7::Client::RequestClientSpawn(post, flag, loadout);
}

int GameClient::SpawnAt(uint32_t vehicleType, const double* position)
{
    spawnstate = 1;
    return vy7::Client::SpawnAt(vehicleType, position);
}

int GameClient::SendPlayerExit(uint32_t reason, const uint64_t& data)
{
    clientPrintf("spe");
    // Leaving state 3 keeps DoVehicleJoin from requesting a vehicle after the exit.
    spawnstate = 0;
    return vy7::Client::SendPlayerExit(reason, data);
}

void GameClient::ProcessMapAssigned(uint32_t on, uint32_t address, uint32_t port)
{
    vy7::Client::ProcessMapAssigned(on, address, port);
    // A map assignment while online ends an active cell. State 1 means the spawn was requested but
    // not yet notified, so the script is told of an error; that test has to come before the reset
    // below.
    if (rnmainOnline && cellactive) {
        cellactive = 0;
        if (spawnstate == 1)
            runScript("onspawnerror()");
    }
    spawnstate = 0;
}

void GameClient::ProcessCellAssigned(uint32_t on, uint32_t address, uint32_t port)
{
    vy7::Client::ProcessCellAssigned(on, address, port);
    // A second assignment stops here, although the base call has already reset the timer flag and
    // slot 9.
    if (cellactive) {
        clientPrintf("! cell active");
        return;
    }
    cellactive = 1;
    // Covers a notification that came before the cell: 2 becomes 3. In the other order
    // ProcessSpawnNotify finds cellactive set and goes to 3 itself, so a state of 1 is left alone
    // here.
    if (spawnstate == 2)
        spawnstate = 3;
}

void GameClient::ProcessPostAccept(const FEPostAccept& r)
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "GameClient::ProcessPostAccept:  START  <======>");
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "clientProcessPostAccept:  Call - Client::ProcessPostAccept  <======>");
    dmsLog(__FILE__, __LINE__, DMS_DEBUG, "[GameClient::ProcessPostAccept] entry optionalLoadout: %d",
           int(optionalLoadout));
    vy7::Client::ProcessPostAccept(r);
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "clientProcessPostAccept:  jsclient.RunScript.onreserveweapon  <======>");
    // Runs after the base call, so the reservation and the reply status are already stored when
    // the script starts.
    runScript("onreserveweapon()");
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "GameClient::ProcessPostAccept:  END  <======>");
    dmsLog(__FILE__, __LINE__, DMS_DEBUG, "[GameClient::ProcessPostAccept] exit optionalLoadout: %d",
           int(optionalLoadout));
}

void GameClient::ProcessPostDeny(const FEPostDeny& r)
{
    vy7::Client::ProcessPostDeny(r);
    char script[128];
    // A value of 7 gives onspawnerror(7), whereas ProcessMapAssigned calls the same function
    // without an argument.
    snprintf(script, sizeof script, "onspawnerror(%u)", r.value);
    runScript(script);
}

void GameClient::ProcessSpawnNotify(const FESpawnNotify& r)
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "GameClient::ProcessSpawnNotify - START  <======>");
    vy7::Client::ProcessSpawnNotify(r);
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "GameClient::ProcessSpawnNotify - RunScript: onreserveweapon  <======>");
    runScript("onreserveweapon()");
    spawnstate = 2;
    if (cellactive) {
        clientPrintf("rvj");
        spawnstate = 3;
    } else {
        clientPrintf("! no cell for rvj");
    }
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "GameClient::ProcessSpawnNotify - END  <======>");
}

void GameClient::ProcessCrewList(const FEPostListResponse& r)
{
    vy7::Client::ProcessCrewList(r);
    runScript("onmissionroomchange()");
}

void GameClient::ProcessCrewRequest(const FEJoinPermRequest& r)
{
    vy7::Client::ProcessCrewRequest(r);
    runScript("onmissionroomchange()");
}

void GameClient::ProcessCrewJoinAccept(const FEJoinAccept& r)
{
    vy7::Client::ProcessCrewJoinAccept(r);
    runScript("onreserveweapon()");
    runScript("oncrewjoinaccept()");
}

void GameClient::ProcessCrewJoinDeny(uint32_t value)
{
    vy7::Client::ProcessCrewJoinDeny(value);
    runScript("oncrewjoindeny()");
}

void GameClient::ProcessCrewPostExpired(const FEObjectRecord& r)
{
    vy7::Client::ProcessCrewPostExpired(r);
    runScript("oncrewpostexpired()");
}

// The base version is empty, so leaving out its call loses nothing; the same holds for
// ProcessPlayerExit below.
void GameClient::ProcessCrewBailed(const FETwoValues&) { runScript("oncrewbailed()"); }

void GameClient::ProcessPlayerExit(uint32_t code) { vehEndOwnVehicle(code); }

void GameClient::ProcessGameTimeUpdate(const GameTimeUpdate& r)
{
    // bytes: rate, weather, weather strength, texture theme
    if (!ScenarioManager::GetInstance()->IsActive()) {
        // An active scenario keeps its own theme, time and weather, as none of this is applied
        // then. The lighting is marked dirty in either case.
        clientSetTextureTheme(r.bytes[3]);
        todSetTime(int32_t(r.time));
        todSetRate(float(r.bytes[0]));
        // Both bytes count from one, and a 0 in either leaves the weather unchanged: 3 and 2 call
        // fxSetWeather(2, 1).
        if (r.bytes[1] > 0 && r.bytes[2] > 0)
            fxSetWeather(r.bytes[1] - 1, r.bytes[2] - 1);
    }
    trnSetLightingDirty(1);
}

void GameClient::ProcessWorldUpdate(const WorldUpdateHeader& r)
{
    // Offline, the despawn timer keeps its value and no update interval is recorded.
    if (!rnmainOnline)
        return;
    vy7::Client::ProcessWorldUpdate(r);
    persHUDPushUpdateInterval();
}

void GameClient::ProcessVehicleReply(const VehicleReply& r) { vehcommProcessVehicleRequestResponse(r); }

// kind is cut to 16 bits, so 0x10005 reaches stoCreate as 5.
bool GameClient::ProcessStoUpdate(uint32_t kind, ACTION_OBJECT* stream) { return stoCreate(uint16_t(kind), stream); }
