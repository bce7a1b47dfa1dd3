// The client's requests: each fills the record of one message from its arguments and the
// client's records and hands it to the message's sender; the select-and-wait chains; the
// accessors and small queries over the client's records.
#include "core/marker.h"
#include "core/pname.h"
#include "net/chat.h"
#include "net/client.h"
#include "net/comm.h"
#include "net/hoststate.h"
#include "net/lobby.h"
#include "net/mission.h"
#include "net/netjournal.h"
#include "net/spawn.h"
#include "nurl/dms.h"
#include "ui/rank.h"
#include "nurl/nurl.h"
#include "ui/hccommand.h"
#include "ui/jsclient_refresh.h"
#include "ui/uigame.h"
#include "ui/squad.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Upper limit for one wait, not for a whole chain: RestoreSelection can wait for the instance, the
// persona and the brigade in turn, so up to 30 seconds in total.
constexpr uint32_t kWaitSeconds = 10;

// Splits the key into 16-bit fields from the low end: 0x00030002FFFF gives a = -1, b = 2, tag = 3.
// Bits 48 to 63 are dropped.
NurlTaggedId taggedFrom(uint64_t key)
{
    NurlTaggedId id;
    id.a = int16_t(key & 0xFFFF);
    id.b = int16_t((key >> 16) & 0xFFFF);
    id.tag = uint16_t((key >> 32) & 0xFFFF);
    return id;
}

// Compares country and branch only, so a different personaId or brigade still counts as the same.
// A null a never matches, which lets callers pass a failed lookup straight in.
bool sameSummary(const PersonaSummary* a, const PersonaSummary& b)
{
    return a && a->country == b.country && a->branch == b.branch;
}

} // namespace

namespace vy7 {

int Client::RequestPersonaList()
{
    // The record is freed when this function returns, so the sender must be finished with the
    // pointer by then.
    auto record = std::make_unique<PersonaList>();
    return lobbySendPersonaListRequest(record.get(), clientMapConnection(this));
}

int Client::RequestWeaponList(const NurlTaggedId& place, uint8_t flagA, uint8_t flagB)
{
    return missionSendWeaponListRequest(clientMapConnection(this), place, flagA, flagB);
}

int Client::ReserveWeapon(const NurlTaggedId& place, uint32_t vehicleType, uint8_t flag)
{
    return spawnSendReserve(clientMapConnection(this), place, vehicleType, flag);
}

// The sender's result is not passed on: the return value is 0 in every case. Only a join drops the
// mission data held.
int Client::RequestMissionDetail(uint32_t missionId, bool join)
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "Client::RequestMissionDetail - START  <======>");
    if (join) {
        dmsLog(__FILE__, __LINE__, DMS_NOTICE, "Client::RequestMissionDetail - Call: ResetMissionData  <======>");
        // Has to come before the send, so that the reset cannot wipe anything the answer to this
        // request fills in.
        ResetMissionData();
    }
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "missionSendDetailRequest - MissionID: %d, Join Mission Request: %s.",
           int(missionId), join ? "true" : "false");
    missionSendDetailRequest(clientMapConnection(this), missionId, join);
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "Client::RequestMissionDetail  END  <======>");
    return 0;
}

// Empties the previous lookup and notes the id before asking, so old details are not taken for
// those of missionId. Passing join as false keeps the data of the mission being played.
int Client::LookupMissionDetail(uint32_t missionId)
{
    _classdata.lookupmission = MissionDetail{};
    _classdata.lookupmissionid = missionId;
    return RequestMissionDetail(missionId, false);
}

int Client::RequestClientSpawn(const NurlObjectId& post, uint8_t flag, uint8_t loadout)
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "Client::RequestClientSpawn  <======>");
    dmsLog(__FILE__, __LINE__, DMS_DEBUG, "[Client::RequestClientSpawn] loadout: %d", int(loadout));
    ReleaseVoiceTransmit();
    // No marker file (offline, or not created): nothing to record.
    if (!appMarkerPath.empty()) {
        appMarkerRecord.lastActivity = "SPAWN[" + SQL_DateTimeStamp(FMT_LOCAL_US, false) + "]";
        appMarkerRecord.playerPacked = _classdata.account.handle;
        // The login word is a one-time password: the marker keeps 0 in its place.
        char name[64] = {};
        // The name is not stored as text with the account; it is unpacked from the numeric handle
        // into a zeroed buffer.
        pnameDecode(name, _classdata.account.handle);
        appMarkerRecord.playerName = name;
        appMarkerFileUpdate();
    }
    return mmSendClientSpawn(clientMapConnection(this), post, flag, loadout);
}

int Client::SelectPersona(const PersonaSummary& summary)
{
    netJournal("SelectPersona %u", summary.personaId);
    PersonaSelect record;
    // The kind follows from the id: a summary with a nonzero personaId goes out as 2, one with id
    // 0 as 1. Country and branch are sent in both cases.
    record.kind = summary.personaId != 0 ? 2 : 1;
    record.personaId = summary.personaId;
    record.country = summary.country;
    record.branch = summary.branch;
    return lobbySendPersonaSelect(&record, clientMapConnection(this));
}

// Only sends; the brigade held is not touched here. SelectBrigadeAndWait adds the wait and the
// check of the outcome. RequestBrigadeDetail sends the same record with another kind.
int Client::SelectBrigade(uint32_t brigadeId)
{
    netJournal("SelectBrigade %u", brigadeId);
    BrigadeSelection record;
    record.kind = BrigadeSelection::Select;
    record.detail->unitID = brigadeId;
    return record.send(clientMapConnection(this));
}

int Client::RequestBrigadeDetail(uint32_t brigadeId)
{
    BrigadeSelection record;
    record.kind = BrigadeSelection::Query;
    record.detail->unitID = brigadeId;
    return record.send(clientMapConnection(this));
}

int Client::RequestMissionList()
{
    // Zeroed before the send, so that a value left from an earlier list is not read as news about
    // this one.
    _statedata.missionlistupdate = 0;
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "Client::RequestMissionList  <======>");
    auto record = std::make_unique<MissionListRecord>();
    return MissionList::send(record.get(), clientMapConnection(this));
}

int Client::RequestQuickMissionList()
{
    _statedata.missionlistupdate = 0;
    auto record = std::make_unique<MissionListRecord>();
    return MissionList::sendQuick(record.get(), clientMapConnection(this));
}

int Client::RequestPlayerMetaData()
{
    netJournal("RequestPlayerMetaData");
    auto record = std::make_unique<PlayerMetaDataCollection>(PlayerMetaDataCollection::NoEntries{});
    record->count = 0;
    return lobbySendPlayerMetaDataRequest(record.get(), clientMapConnection(this));
}

int Client::RequestBrigadeSummaries()
{
    auto record = std::make_unique<BrigadeSummaryCollection>(BrigadeSummaryCollection::NoEntries{});
    return lobbySendBrigadeSummariesRequest(record.get(), clientMapConnection(this));
}

int Client::PostMission(MissionPostRequest& post) { return missionSendPostRequest(clientMapConnection(this), &post); }

int Client::UpdateMission(MissionPostReply& update)
{
    return missionSendUpdateRequest(clientMapConnection(this), &update);
}

// The reservation is forgotten locally whatever the send returns. The id must be read for the
// message before it is blanked.
int Client::CancelWeaponReservation()
{
    const int result = spawnSendReserveCancel(clientMapConnection(this), _classdata.reservedweapon);
    _classdata.reservedweapon = NurlObjectId{};
    return result;
}

// Asks about the weapon currently reserved; with no reservation held, a default NurlObjectId is
// sent.
int Client::RequestCrews(uint8_t flag)
{
    return spawnSendCrewsRequest(clientMapConnection(this), _classdata.reservedweapon, flag);
}

int Client::RequestCommanders(const NurlTaggedId& place)
{
    return spawnSendCommandersRequest(clientMapConnection(this), place);
}

int Client::JoinCrew(const NurlObjectId& post, const uint64_t& crewKey)
{
    ClearCrewRequestFlags();
    // Set before the send and kept even if the send fails; SendPlayerExit puts it back to 0.
    _classdata.crewvehicle = crewKey;
    return spawnSendCrewJoin(clientMapConnection(this), post);
}

int Client::AcceptCrew(uint32_t requestId) { return spawnSendCrewAccept(clientMapConnection(this), requestId); }

// Local mission state is dropped before the message goes out and regardless of its result. The
// missionId itself stays in selectedmission; only its current mark is cleared. Without withId the
// message carries 0.
int Client::ExitMission(bool withId)
{
    const uint32_t id = withId ? _classdata.selectedmission.summary.missionId : 0;
    _classdata.reservedweapon = NurlObjectId{};
    _classdata.selectedmission.summary.current = 0;
    _statedata.waypoints.clear();
    _statedata.selectedwaypoint = 0;
    return missionSendExit(clientMapConnection(this), id);
}

int Client::RequestMotd(uint32_t value) { return chatRequestMotd(clientChatConnection(this), value); }

int Client::RequestVehicle(const NurlObjectId& post)
{
    VehicleRequest request;
    request.weaponSerial = post;
    commSendVehicleRequest(clientCellConnection(this), &request);
    return 0;
}

int Client::SpawnAt(uint32_t vehicleType, const double* position)
{
    return spawnSendSpawnAt(clientMapConnection(this), vehicleType, position);
}

int Client::RequestRecruiters(uint32_t value)
{
    return chatRequestRecruiters(clientChatConnection(this), value);
}

void Client::ClearReservedWeapon() { _classdata.reservedweapon = NurlObjectId{}; }

// Returns the sender's result, or -NURL_EINVAL when the cell connection is not usable and nothing
// was sent. crewvehicle is cleared on both paths, so calling this without a cell still ends the
// crew link locally.
int Client::SendPlayerExit(uint32_t reason, const uint64_t& data)
{
    int result = -NURL_EINVAL;
    HostState* cell = _classdata.hosts[HOST_CELL];
    const int t = clientCellConnection(this);
    // The null tests must stay ahead of the state test, since hosts[HOST_CELL] may be empty.
    if (cell && cell->connection && t >= 0 && cell->state == 2) {
        result = commSendPlayerExit(t, reason, taggedFrom(data));
        clientPrintf("t:%d sending pEx with result: %d", t, result);
        nurlPoll(50);
    } else {
        clientPrintf("pEx/no cell");
    }
    _classdata.crewvehicle = 0;
    return result;
}

// --- selection chains ------------------------------------------------------------------------

bool Client::SelectInstance(uint32_t category, uint64_t id, bool save, bool force)
{
    // A repeat of the selection already held succeeds without any message, and also without
    // resetting mission data. Force skips this shortcut.
    if (!force && m_instanceSelected && m_instanceCategory == category && m_instanceId == id)
        return true;
    netJournal("SelectInstance %u %llu", category, static_cast<unsigned long long>(id));
    // Cleared first because the outcome is read from this field, not from WaitForReply: after a
    // timeout, a 1 left by an earlier selection would pass for success.
    _classdata.instance.result = 0;
    instanceSendSelect(uint16_t(category), 0, 0, id, clientMapConnection(this));
    WaitForReply(16, kWaitSeconds);
    if (_classdata.instance.result != 1)
        return false;
    // Remembered only after a result of 1, so a refused or unanswered attempt never feeds the
    // shortcut above.
    m_instanceSelected = true;
    m_instanceCategory = category;
    m_instanceId = id;
    ResetMissionData();
    if (save)
        _classdata.savedselection.category = _classdata.instance.key.category;
    return true;
}

// Sends only if forced or if the persona held differs in country or branch, then checks what is
// held afterwards and goes on to the brigade. The summary is compared again after the wait, so it
// should not refer to an entry of the account's own list, which a reply may rewrite.
bool Client::SelectPersonaAndWait(const PersonaSummary& summary, bool save, bool force)
{
    PersonaSummary* current = FindPersonaSummary(-1, -1);
    if (force || !sameSummary(current, summary)) {
        SelectPersona(summary);
        // Looked up afresh because the reply may have changed the persona held. No reply gives
        // null, which makes the comparison below fail. Mission data is reset either way.
        current = WaitForReply(1, kWaitSeconds) == 0 ? FindPersonaSummary(-1, -1) : nullptr;
        ResetMissionData();
    }
    if (_classdata.persona.kind == 9)
        uiShowSideBalance(int(summary.country));
    if (!sameSummary(current, summary))
        return false;
    if (save) {
        _classdata.savedselection.country = _classdata.persona.country;
        _classdata.savedselection.branch = _classdata.persona.branch;
    }
    // Passes the brigade of the persona held, not the one in the caller's summary. Without force
    // it therefore matches at once and no brigade message is sent; with force it is selected
    // again.
    return SelectBrigadeAndWait(current->brigade, save, force);
}

// Needs a persona already held and fails without one. Returns false after a reply only if a
// nonzero brigade was asked for and the persona does not show it; a request for 0 is not checked.
bool Client::SelectBrigadeAndWait(uint32_t brigadeId, bool save, bool force)
{
    netJournal("SelectBrigadeAndWait %u %d %d", brigadeId, int(save), int(force));
    PersonaSummary* summary = FindPersonaSummary(-1, -1);
    if (!summary)
        return false;
    if (force || summary->brigade != brigadeId) {
        SelectBrigade(brigadeId);
        // A refused or unanswered selection goes on with the brigade held.
        if (WaitForReply(2, kWaitSeconds) == 0 && brigadeId != 0) {
            summary = FindPersonaSummary(-1, -1);
            if (!summary || summary->brigade != brigadeId)
                return false;
        }
    }
    // Saves the brigade actually held rather than the argument, as the two can differ after an
    // unanswered selection.
    if (save)
        _classdata.savedselection.brigade = _classdata.brigade.detail->unitID;
    if (summary->brigade != 0)
    {
        HCCommand side;
        hcSendPersonaSide(&side, clientChatConnection(GameClient::existing()), int(summary->country),
                          int(summary->branch));
    }
    return true;
}

// True does not mean something was restored: a refused instance, an empty saved selection and a
// persona no longer listed all return true. False comes only from a persona or brigade selection
// that was tried and failed. Saving is off throughout, so the saved selection is not overwritten.
bool Client::RestoreSelection(bool force)
{
    if (!SelectInstance(1, 0, false, force))
        return true;
    const auto& saved = _classdata.savedselection;
    // An unset value reads as negative once signed, such as 0xFFFFFFFF as -1. It must stop here,
    // because FindPersonaSummary takes -1 to mean the persona held now.
    if (int32_t(saved.country) < 0 || int32_t(saved.branch) < 0)
        return true;
    PersonaSummary* summary = FindPersonaSummary(int(saved.country), int(saved.branch));
    if (!summary)
        return true;
    // Copied because the pointer leads into the account's list, which may be refilled during the
    // wait; the later comparison would then check the entry against itself.
    const PersonaSummary copy = *summary;
    return SelectPersonaAndWait(copy, false, force);
}

// --- accessors -------------------------------------------------------------------------------

PersonaSummary* Client::FindPersonaSummary(int country, int branch)
{
    // Each -1 is replaced on its own by the value of the persona held, so (-1, 2) means the
    // current country with branch 2.
    const uint32_t c = country == -1 ? _classdata.persona.country : uint32_t(country);
    const uint32_t b = branch == -1 ? _classdata.persona.branch : uint32_t(branch);
    PersonaList& account = _classdata.account;
    // The count is capped at the array's capacity, so a larger number cannot lead the loop past
    // the end.
    const uint32_t held = std::min(account.personaCount, PersonaList::Capacity);
    for (uint32_t i = 0; i < held; ++i)
        if (account.personas[i].country == c && account.personas[i].branch == b)
            return &account.personas[i];
    return nullptr;
}

// Flags are bits that combine: 6 saves country and branch, 31 saves all five fields. Fields whose
// bit is clear keep their earlier saved value.
void Client::SaveSelection(int flags)
{
    auto& saved = _classdata.savedselection;
    if (flags & 1)
        saved.category = _classdata.instance.key.category;
    if (flags & 2)
        saved.country = _classdata.persona.country;
    if (flags & 4)
        saved.branch = _classdata.persona.branch;
    if (flags & 8)
        saved.brigade = _classdata.brigade.detail->unitID;
    if (flags & 16)
        saved.mission = _classdata.selectedmission.summary.missionId;
}

// Leaves selectedmission and reservedweapon alone; ExitMission handles those.
void Client::ResetMissionData()
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "Client::ResetMissionData  <======>");
    _classdata.missionroom.clear();
    _classdata.crews.clear();
    _classdata.crewrequests.clear();
    _statedata.waypoints.clear();
    _statedata.selectedwaypoint = 0;
    _classdata.missionmembers.clear();
    // The orders exist only in GameClient; for a plain Client the cast gives null and the step is
    // skipped.
    if (auto* game = dynamic_cast<GameClient*>(this))
        game->currentorders.clear();
    netJournal("ResetMissionData");
}

// Returns the stored list itself, sorted in place, so the order remains for later callers that
// pass false. Entries of equal rank may come out in any order. ResetMissionData empties the list,
// so don't hold on to entries across it.
std::vector<MissionRoomList::Entry>& Client::GetMissionRoom(bool sort)
{
    auto& room = _classdata.missionroom;
    if (sort)
        std::sort(room.begin(), room.end(),
                  [](const MissionRoomList::Entry& a, const MissionRoomList::Entry& b) { return a.rank < b.rank; });
    return room;
}

void Client::EnableDespawnTimer(bool on)
{
    ReleaseVoiceTransmit();
    _classdata.despawntimerenabled = on;
}

const UnitOfficer* Client::GetUnitOfficer(int unitId)
{
    auto it = _statedata.unitofficers.find(uint16_t(unitId));
    // The lookup key was cut to 16 bits, so unit 65537 would find unit 1; the range test rejects
    // such a hit.
    return it == _statedata.unitofficers.end() || unitId < 0 || unitId > 0xFFFF ? nullptr : &it->second;
}

// Returns the first unit whose officer is this account, or 0 for none. Handle 0 and officer 0 both
// mean nobody and must not match each other.
int Client::GetOICUnit()
{
    const uint64_t handle = _classdata.account.handle;
    if (handle == 0)
        return 0;
    for (const auto& [unit, officer] : _statedata.unitofficers)
        if (officer.officer != 0 && officer.officer == handle)
            return unit;
    return 0;
}

bool Client::IsOIC() { return GetOICUnit() != 0; }

// Branches 1 to 3 map to entries 0 to 2, so branch 3 reads rankcaps[2]. Other values get the full
// number of ranks, meaning no cap.
int Client::GetRankCap(int branch)
{
    if (branch >= 1 && branch <= 3)
        return _classdata.rankcaps[branch - 1];
    return rankGetCount();
}

bool Client::HasWaypointType10()
{
    return std::any_of(_statedata.waypoints.begin(), _statedata.waypoints.end(),
                       [](const Waypoint& w) { return w.type == 10; });
}

// 0 means the id is not known. Searching with find rather than indexing keeps a miss from adding
// an empty entry.
uint64_t Client::GetPlayerName(uint32_t playerId)
{
    auto it = _classdata.playernames.find(playerId);
    return it == _classdata.playernames.end() ? 0 : it->second;
}

uint32_t Client::GetPlayerId(uint64_t name)
{
    auto it = _classdata.playerids.find(name);
    return it == _classdata.playerids.end() ? 0 : it->second;
}

} // namespace vy7

// --- GameClient ------------------------------------------------------------------------------

bool GameClient::SelectPersonaAndWait(const PersonaSummary& summary, bool save, bool force)
{
    const bool result = vy7::Client::SelectPersonaAndWait(summary, save, force);
    // Refreshed after failure too, since a failed chain may already have changed the persona held.
    jsClientUpdatePersonas(this);
    return result;
}

bool GameClient::SelectBrigadeAndWait(uint32_t brigadeId, bool save, bool force)
{
    const bool result = vy7::Client::SelectBrigadeAndWait(brigadeId, save, force);
    jsClientUpdatePersonas(this);
    return result;
}

int GameClient::SendChat(int kind, const char* text)
{
    // The mode adds bit 0x40 to the kind, so kind 3 is sent as 0x43; the other bits are unchanged.
    const int channel = _statedata.chatflagmode ? kind | 0x40 : kind;
    return chatSendMessage(clientChatConnection(this), channel, text);
}
