// Lobby and mission replies: the Client forms update the client's records and reply status
// words; the GameClient forms then tell the interface (script texts on the script object
// "client", view scripts, script object rebuilds, HUD waypoints).
#include "core/pname.h"
#include "net/chat.h"
#include "net/client.h"
#include "net/hoststate.h"
#include "net/netjournal.h"
#include "nurl/dms.h"
#include "nurl/nurl.h"
#include "hud/hudmgr.h"
#include "map/map.h"
#include "script/tutorial.h"
#include "sn/ivcSupport.h"
#include "ui/chat_session.h"
#include "ui/hcunit.h"
#include "ui/jsclient_refresh.h"
#include "app/gmlp.h"
#include "net/mstatus.h"
#include "world/ppo.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Declared apart from its body because GCC does not accept the format attribute on a definition;
// with it the compiler checks arguments against the format.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const char* format, ...)
{
    // Longer texts are cut to 511 characters; vsnprintf still ends them with a null.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "%s", text);
}

uint32_t secondsNow() { return uint32_t(nurlClockSeconds); }

uint64_t stratKey(const NurlTaggedId& id)
{
    // Packs the id into one key: a in bits 0 to 15, b in 16 to 31, the tag above. With a = 2, b =
    // 1 and tag = 3 the key is 0x300010002. The casts to 16 bits keep a negative part from
    // spreading its sign over its neighbours.
    return uint64_t(uint16_t(id.a)) | uint64_t(uint16_t(id.b)) << 16 | uint64_t(id.tag) << 32;
}

// A tag of 0 means no object, so callers get null without a lookup and have to test for it.
StratDB::StratObject* findStrat(const NurlTaggedId& id) { return id.tag ? FindStratObject(stratKey(id)) : nullptr; }

// Runs a script text on the script object "client"; its result is not used.
void runClientScript(const char* text) { jsClientRun(text); }

void copyPermissions(vy7::ClientGameData& data, const PermissionRecord& p)
{
    data.permissions.mask = p.mask;
    data.permissions.second = p.spare;
    // The length is that of the client's table, so the record's table must be at least as long.
    std::memcpy(data.rankcaps, p.rankCaps, sizeof data.rankcaps);
}

// Appends the entries of a block after the held ones, keeping what fits in the table.
template <typename Entry, typename Copy>
uint32_t appendBlock(std::vector<Entry>& held, uint32_t heldCount, const std::vector<Entry>& block,
                     uint32_t blockCount, uint32_t capacity, Copy copy)
{
    // Clipped first, because the unsigned subtraction below would wrap to a huge room if the count
    // ever exceeded the capacity.
    heldCount = std::min(heldCount, capacity);
    const uint32_t room = capacity - heldCount;
    // The announced count is not relied on alone. With capacity 100, 90 held and a block
    // announcing 20 entries, 10 are taken; a block announcing 20 but holding 5 gives 5.
    const uint32_t take = std::min({blockCount, room, uint32_t(block.size())});
    // The vector never shrinks here, so after a shorter list old entries remain behind the
    // returned count. Readers have to go by the count and not by the vector's size.
    if (held.size() < heldCount + take) // the held list grows as blocks come
        held.resize(heldCount + take);
    for (uint32_t i = 0; i < take; ++i)
        copy(held[heldCount + i], block[i]);
    return heldCount + take;
}

void copyMeta(PlayerMetaData& to, const PlayerMetaData& from)
{
    to.playerId = from.playerId;
    to.name = from.name;
}

void copySummary(BrigadeSummary& to, const BrigadeSummary& from) { to = from; }

} // namespace

namespace vy7 {

void Client::ProcessClientWeaponList(ACTION_OBJECT* a)
{
    // Reset before the record is read, so nothing from the previous list can remain.
    _statedata.weaponlist = ClientWeaponList{};
    _statedata.weaponlist.pack(0, a);
}

void Client::ProcessPersonaList(const PersonaList& r)
{
    // Ends a WaitForReply on word 17; the other receivers release their own words in the same way.
    _statedata.replystatus[17] = 0;
    _classdata.account = r;
    copyPermissions(_classdata, r.permissions);
    _statedata.personalisttime = secondsNow();
    auto known = _classdata.playerids.find(r.handle);
    // Voice is set up once, and only when the list has personas and the handle's player id is
    // known. The ids come from ProcessPlayerMetaData, so a list that arrives before them sets up
    // no voice and a later list can.
    if (_classdata.voiceclient || r.personaCount == 0 || known == _classdata.playerids.end())
        return;
    // Filled in before RegisterVoice, which sends this id to the voice service.
    if (_classdata.playerId == 0)
        _classdata.playerId = known->second;
    // The order matters: registration needs the voice client made here, and the muted players are
    // handed to that same client at the end.
    CreateVoiceClient();
    RegisterVoice();
    AudioSetIVCDevices();
    netJournal("setLocalMutedUsers %zu", _statedata.ignores.entries.size());
    _classdata.voiceclient->setLocalMutedUsers(_statedata.ignores.entries);
}

// Kinds 1 and 2 carry the selected persona and update the records; 3 only reports success. Kind 9
// and unknown kinds report failure as -1 in word 1.
void Client::ProcessPersonaSelect(const PersonaSelect& r)
{
    switch (r.kind) {
    case 1:
    case 2: {
        _classdata.persona = r;
        copyPermissions(_classdata, r.permissions);
        _statedata.replystatus[1] = 0;
        PersonaList& account = _classdata.account;
        // The count comes from the host's record, so it is limited to the table before it is used
        // as a loop bound.
        const uint32_t held = std::min(account.personaCount, PersonaList::Capacity);
        for (uint32_t i = 0; i < held; ++i) {
            PersonaSummary& p = account.personas[i];
            // Victory points are shared by the whole account and go to each persona; rank and
            // percentage go only to those of the same country and branch.
            p.victoryPoints = r.victoryPoints;
            if (p.country == r.country && p.branch == r.branch) {
                p.rank = r.rank;
                p.rankPercent = uint8_t(r.rankPercent & 0xFF);
                // An id already present is kept; only a persona still without one receives it.
                if (p.personaId == 0)
                    p.personaId = r.personaId;
            }
        }
        RequestPlayerMetaData();
        break;
    }
    case 3:
        _statedata.replystatus[1] = 0;
        break;
    case 9:
        _statedata.replystatus[1] = -1;
        // Unlike the other failures, kind 9 is also noted in the held persona, whose remaining
        // fields stay as they were.
        _classdata.persona.kind = 9;
        break;
    default:
        _statedata.replystatus[1] = -1;
        break;
    }
}

void Client::ProcessBrigadeSelection(const BrigadeSelection& r)
{
    // Kind 1 answers a query about some brigade, kind 2 sets the player's own; they are stored
    // apart so that a query does not replace the membership. Kinds 3 to 6 are failures. Other
    // kinds leave word 2 alone, and a wait on it runs to its deadline.
    if (r.kind == 1 || r.kind == 2) {
        _statedata.replystatus[2] = 0;
        BrigadeSelection& to = r.kind == 1 ? _classdata.queriedbrigade : _classdata.brigade;
        // The detail below is copied by content through both pointers, so the held record keeps
        // its own detail object and neither pointer may be null.
        to.kind = r.kind;
        *to.detail = *r.detail;
        if (r.kind == 2) {
            PersonaList& account = _classdata.account;
            const uint32_t held = std::min(account.personaCount, PersonaList::Capacity);
            // The detail carries the brigade's branch; its country is that of the selected persona.
            for (uint32_t i = 0; i < held; ++i) {
                PersonaSummary& p = account.personas[i];
                if (p.country == _classdata.persona.country && p.branch == r.detail->branch) {
                    p.brigade = r.detail->unitID;
                    // Only the first persona that matches country and branch gets the brigade.
                    break;
                }
            }
        }
    } else if (r.kind >= 3 && r.kind <= 6) {
        _statedata.replystatus[2] = -1;
    }
}

void Client::ProcessPlayerMetaData(const PlayerMetaDataCollection& r)
{
    PlayerMetaDataCollection& held = _classdata.playermeta;
    if (r.singleEntry) {
        if (held.count > 0) {
            const PlayerMetaData& first = held.entries[0];
            _classdata.playerids[first.name] = first.playerId;
            _classdata.playernames[first.playerId] = first.name;
        }
        return;
    }
    // A block starting at 0 begins a new list and overwrites from the front. Later blocks go
    // behind the entries held so far, whatever start they name, so they have to arrive in order.
    if (r.start == 0) {
        held.singleEntry = r.singleEntry;
        held.empty = r.empty;
        held.complete = r.complete;
        held.start = 0;
        held.count = appendBlock(held.entries, 0, r.entries, r.count, PlayerMetaDataCollection::Capacity, copyMeta);
    } else {
        held.count =
            appendBlock(held.entries, held.count, r.entries, r.count, PlayerMetaDataCollection::Capacity, copyMeta);
    }
    // Word 6 stays pending and the name tables stay unchanged until the last block is in.
    if (!r.complete)
        return;
    _statedata.replystatus[6] = 0;
    for (uint32_t i = 0; i < held.count; ++i) {
        // Both directions are filled, name to id and id to name. If a name occurs twice, the later
        // entry wins.
        _classdata.playerids[held.entries[i].name] = held.entries[i].playerId;
        _classdata.playernames[held.entries[i].playerId] = held.entries[i].name;
    }
}

void Client::ProcessBrigadeSummaries(const BrigadeSummaryCollection& r)
{
    BrigadeSummaryCollection& held = _classdata.brigades;
    // Blocks are collected as for the player names: 0 restarts the list, others are appended, and
    // nothing is released before the last one.
    if (r.start == 0) {
        held.empty = r.empty;
        held.lastBlock = r.lastBlock;
        held.start = 0;
        held.count =
            appendBlock(held.entries, 0, r.entries, r.count, BrigadeSummaryCollection::Capacity, copySummary);
    } else {
        held.count = appendBlock(held.entries, held.count, r.entries, r.count, BrigadeSummaryCollection::Capacity,
                                 copySummary);
    }
    if (!r.lastBlock)
        return;
    _statedata.replystatus[7] = 0;
    for (uint32_t i = 0; i < held.count; ++i) {
        BrigadeSummary& s = held.entries[i];
        // Every unit field, the training mark among them, which keeps the unit out of lists.
        if (const HCUnit* unit = HCUnit::Lookup(s.unitID)) {
            // The cast limits the assignment to the HCUnit part, so the fields that the summary
            // adds to it survive.
            static_cast<HCUnit&>(s) = *unit;
            // The unit knows its parent by pointer; the summary needs the number, and 0 stands for
            // a unit without a parent.
            s.parentID = unit->parent ? unit->parent->unitID : 0;
        }
    }
}

void Client::ProcessMissionList(const MissionListRecord& r)
{
    logLine("Client::ProcessMissionList  <======>");
    // Records of another kind change nothing here, not even the update mark.
    if (r.kind != 0)
        return;
    // Without replace the missions are added to those held, which lets a list come in several
    // records.
    if (r.replace)
        _classdata.missions.clear();
    const uint32_t count = std::min<uint32_t>(r.missionCount, MissionListRecord::Capacity);
    for (uint32_t i = 0; i < count; ++i) {
        MissionDetail d;
        d.summary = r.missions[i];
        // Only the summary is known at this point; the rest of the detail is filled in when
        // ProcessMissionDetail meets the same mission id.
        _classdata.missions.push_back(d);
    }
    // The list is up to date again, so the key left by ProcessMissionListUpdate is cleared.
    _statedata.missionlistupdate = 0;
    _statedata.canpostmission = r.canPostMission;
}

void Client::ProcessMissionDetail(const MissionDetail& r)
{
    logLine("Client::ProcessMissionDetail - START  <======>");
    logLine("Client::ProcessMissionDetail - MissionID:  %d,  <======>", int(r.summary.missionId));
    // Statuses from 10 upward are failures: 9 sets the word to 0, 10 sets it to -1.
    _statedata.replystatus[0] = r.detailStatus >= 10 ? -1 : 0;
    // A detail asked for as a lookup is kept apart, so that looking at a mission does not change
    // the selected one. The id is reset to 0 afterwards, and the next detail for the same mission
    // counts as a selection again.
    if (_classdata.lookupmissionid != 0 && r.summary.missionId == _classdata.lookupmissionid) {
        logLine("Client::ProcessMissionDetail - Mission Lookup:  Return  <======>");
        _classdata.lookupmission = r;
        _classdata.lookupmissionid = 0;
        return;
    }
    logLine("Client::ProcessMissionDetail - Set Mission GameData:  _classdata->selectedmission  <======>");
    _classdata.selectedmission = r;
    _classdata.selectedmission.leaderFlag = 0;
    for (MissionDetail& m : _classdata.missions) {
        if (m.summary.missionId == r.summary.missionId) {
            // Copied from the held mission and not from the record, so the list entry has the
            // cleared leader flag as well.
            m = _classdata.selectedmission;
            break;
        }
    }
    logLine("Client::ProcessMissionDetail - Set Mission GameData:  _classdata->missions  <======>");
    logLine("Client::ProcessMissionDetail - END  <======>");
}

void Client::ProcessMissionPostReply(const MissionPostReply& r)
{
    logLine("Client::ProcessMissionPostReply - START  <======>");
    logLine("Client::ProcessMissionPostReply - Update Local Game Data  <======>");
    _statedata.missionpostreply = r;
    _classdata.selectedmission.summary.missionId = r.missionId;
    // Any reply ends the wait on word 3, whatever its reason code; telling the codes apart is left
    // to the GameClient form.
    _statedata.replystatus[3] = 0;
    logLine("Client::ProcessMissionPostReply - END  <======>");
}

void Client::ProcessMissionUpdateAction(const MissionUpdateAction& r)
{
    logLine("Client::ProcessMissionUpdateAction - START  <======>");
    logLine("Client::ProcessMissionUpdateAction - Ammend Mission Details  <======>");
    logLine("Client::ProcessMissionUpdateAction - Update Game Data  <======>");
    _statedata.missionupdate = r;
    // The kept copy always has this field at 0, whatever the host sent.
    _statedata.missionupdate.targetChange = 0;
    MissionSummary& selected = _classdata.selectedmission.summary;
    selected.missionId = r.missionId;
    selected.target = r.target;
    // Widened as a signed value first, so a negative one keeps its sign bits: -1 is stored as
    // 0xFFFFFFFF.
    selected.type = uint32_t(int32_t(r.small));
    logLine("Client::ProcessMissionUpdateAction - Update Selected Mission Target  <======>");
    // The list entry is changed along with the selected mission, or the two would show different
    // targets. A mission missing from the list is skipped.
    for (MissionDetail& m : _classdata.missions) {
        if (m.summary.missionId == r.missionId) {
            logLine("Client::ProcessMissionUpdateAction: - Set Selected Mission; %d <- %d  <======>",
                    int(m.summary.missionId), int(r.missionId));
            m.summary.target = r.target;
            m.summary.type = uint32_t(int32_t(r.small));
            break;
        }
    }
    logLine("Client::ProcessMissionUpdateAction - END  <======>");
}

// Applies the entries in order as edits to the room, matched by callsign: 0 empties it, 1 adds or
// replaces, 2 removes, 3 replaces only someone already present. A 0 followed by several 1s
// therefore rebuilds the room.
void Client::ProcessMissionRoomList(const MissionRoomList& r)
{
    auto& room = _classdata.missionroom;
    const uint32_t count = std::min(r.count, MissionRoomList::Capacity);
    for (uint32_t i = 0; i < count; ++i) {
        const MissionRoomList::Entry& e = r.entries[i];
        // Searched again for each entry, because clearing, adding and erasing invalidate iterators
        // from earlier rounds.
        auto held = std::find_if(room.begin(), room.end(),
                                 [&](const MissionRoomList::Entry& x) { return x.callsign == e.callsign; });
        switch (e.kind) {
        case 0:
            room.clear();
            break;
        case 1:
        case 3:
            if (held != room.end())
                *held = e;
            else if (e.kind == 1)
                room.push_back(e);
            break;
        case 2:
            if (held != room.end())
                room.erase(held);
            break;
        default:
            break;
        }
    }
}

void Client::ProcessMissionLaunchUpdate(const MissionLaunchUpdate&) {}

void Client::ProcessMissionResults(const MissionResults& r)
{
    PermissionRecord permissions;
    permissions.mask = _classdata.permissions.mask;
    permissions.spare = _classdata.permissions.second;
    std::memcpy(permissions.rankCaps, _classdata.rankcaps, sizeof permissions.rankCaps);
    SetPermissions(permissions);
    _statedata.missionresults = r;
    _statedata.missionresultstime = secondsNow();
    // Results without a weapon drop the reservation held before.
    if (r.reservedweapon.id != 0)
        _classdata.reservedweapon = r.reservedweapon;
    else
        _classdata.reservedweapon = NurlObjectId{};
    // The rank is stored both in the selected persona and in its account entry; the entry may be
    // missing, so the pointer is tested.
    if (r.promoted != 0) {
        _classdata.persona.rank = r.rank;
        if (PersonaSummary* mine = FindPersonaSummary(-1, -1))
            mine->rank = r.rank;
    }
    PersonaList& account = _classdata.account;
    const uint32_t held = std::min(account.personaCount, PersonaList::Capacity);
    for (uint32_t i = 0; i < held; ++i)
        account.personas[i].victoryPoints = r.victorypoints;
    // Comes last, so that the page is refreshed from records that already hold the new rank and
    // points.
    jsClientUpdatePersonas(this);
}

void Client::ProcessMissionListUpdate(uint32_t key) { _statedata.missionlistupdate = key; }

// Members are matched by name. An active record adds or replaces, an inactive one removes, and an
// inactive record for an unknown name is ignored.
void Client::ProcessMissionMember(const MissionMember& r)
{
    auto& members = _classdata.missionmembers;
    auto held = std::find_if(members.begin(), members.end(), [&](const MissionMember& m) { return m.name == r.name; });
    if (r.active) {
        if (held != members.end())
            *held = r;
        else
            members.push_back(r);
    } else if (held != members.end()) {
        members.erase(held);
    }
}

void Client::ProcessBalanceStates(const FEBalanceStates& r)
{
    _statedata.balancestates[0] = r.states[0];
    _statedata.balancestates[1] = r.states[1];
    // Of the last two bytes the fourth is taken as the logged-in over-population side.
    _statedata.balancestates[2] = r.states[3];
}

void Client::ProcessMissionInvite(const MissionInvite& r)
{
    _classdata.missioninvite = r;
    _statedata.replystatus[14] = 0;
}

void Client::ProcessInstanceReply(const Instance::KeyedReply& r)
{
    _classdata.instance = r;
    // Word 16 is shared with ProcessInstanceList, so either reply ends a wait on it.
    _statedata.replystatus[16] = 0;
}

void Client::ProcessInstanceList(const Instance::Listing* listing)
{
    // Only the pointer is kept; the listing has to stay alive for as long as the client may read
    // it.
    _classdata.instances = listing;
    _statedata.replystatus[16] = 0;
}

void Client::ProcessTutorialStatus(const std::string& name, uint64_t mask)
{
    // The mask goes to the tutorial manager; the client keeps no copy of it.
    TutorialManager::GetInstance()->SetCompleteMask(name.c_str(), mask);
    netJournal("TutorialManager::SetCompleteMask %s %llu", name.c_str(), (unsigned long long)mask);
}

void Client::SetPermissions(const PermissionRecord& r) { copyPermissions(_classdata, r); }

// Stores the address of the record and not a copy, so the caller's record has to outlive its use
// through this pointer.
void Client::ProcessMissionStatus(const Chat::MissionStatus& r) { _classdata.missionstatus = &r; }

} // namespace vy7

// --- GameClient ------------------------------------------------------------------------------

namespace {

// The mission update's wait for the detail runs inside the receiver and freezes the client: an
// update that comes while one waits, or within ten minutes of a wait the same map host connection
// left unanswered (whatever it answered since), goes on without waiting.
constexpr uint64_t kNoWaitAfterUnansweredMs = 600000;
// Set while an update waits for its detail. The wait polls, so another update can arrive inside
// it, and this flag makes that one go on at once.
bool g_detailWaitRunning = false;
// Serial of the map connection that left a detail wait unanswered. Together with the time below,
// both starting at 0, it allows the first wait.
int32_t g_unansweredConnection = 0;
uint64_t g_detailWaitsFrom = 0;

// The origin or target waypoint of a mission detail on a strat object.
void setMissionWaypoint(GameClient& client, const MissionDetail& r, const StratDB::StratObject& o, bool target)
{
    Waypoint w;
    w.local = 1;
    // The ids are fixed names, which lets ProcessMissionDetail select the target afterwards by
    // encoding "TARGET" again.
    w.id = pnameEncode(target ? "TARGET" : "ORIGIN");
    w.owner = r.summary.poster;
    w.type = target ? 9 : 8;
    w.x = o.PosX;
    w.y = o.PosY;
    w.created = uint32_t(nurlClockSeconds);
    // The target shows the mission's description, the origin a translated standard tip; either is
    // cut to the size of the waypoint's text.
    const std::string text = target ? std::string(r.description) : chatLocString("waypoints.origin.tip");
    snprintf(w.text, sizeof w.text, "%s", text.c_str());
    w.flag = 1;
    client.SetWaypoint(w);
}

} // namespace

void GameClient::ProcessClientWeaponList(ACTION_OBJECT* a)
{
    // The Client form runs first, because the interface refresh below is given this client and
    // reads its new list.
    vy7::Client::ProcessClientWeaponList(a);
    jsClientUpdateWeaponList(this);
}

void GameClient::ProcessPersonaList(const PersonaList& r)
{
    vy7::Client::ProcessPersonaList(r);
    // The first of the two views that exists gets the script, so with both open only the lobby is
    // told.
    for (const char* view : {"scenarios/lobby", "persona"}) {
        if (chatViewExists(view)) {
            chatRunViewScript(view, "selectedClient.onpersonas()");
            break;
        }
    }
}

void GameClient::ProcessMissionDetail(const MissionDetail& r)
{
    logLine("GameClient::ProcessMissionDetail - START  <======>");
    logLine("GameClient::ProcessMissionDetail - MissionID:  %d  <======>", int(r.summary.missionId));
    // The records and word 0 are updated first, also for a detail that sets no waypoint.
    vy7::Client::ProcessMissionDetail(r);
    StratDB::StratObject* origin = findStrat(r.summary.origin);
    StratDB::StratObject* target = findStrat(r.summary.target);
    if (origin && target)
        logLine("GameClient::ProcessMissionDetail - Origin: %s,  Target: %s", origin->Name.c_str(),
                target->Name.c_str());
    if (r.detailStatus == 0) {
        if (origin && (!target || (origin->PosX != target->PosX && origin->PosY != target->PosY))) {
            logLine("GameClient::ProcessMissionDetail:  Set Origin Waypoint = %s  <======>", origin->Name.c_str());
            setMissionWaypoint(*this, r, *origin, false);
        }
        if (!target) {
            logLine("GameClient::ProcessMissionDetail - END  <======>");
            // A detail without a known target ends here, with nothing to select.
            return;
        }
        logLine("GameClient::ProcessMissionDetail:  Set Target Waypoint = %s  <======>", target->Name.c_str());
        setMissionWaypoint(*this, r, *target, true);
    }
    if (target) {
        logLine("GameClient::ProcessMissionDetail:  Set Target Waypoint = %s  <======>", target->Name.c_str());
        setMissionWaypoint(*this, r, *target, true);
        // Selected only after setMissionWaypoint has put a waypoint under this id.
        SelectWaypoint(pnameEncode("TARGET"));
    }
    logLine("GameClient::ProcessMissionDetail - END  <======>");
}

void GameClient::ProcessMissionList(const MissionListRecord& r)
{
    logLine("GameClient::ProcessMissionList  <======>");
    vy7::Client::ProcessMissionList(r);
    // The held list is updated either way; this field decides only whether the page hears of it.
    if (r.second) {
        logLine("GameClient::ProcessMissionList - Call Update UI  <======>");
        runClientScript("onmissionlistchange()");
    }
}

void GameClient::ProcessMissionPostReply(const MissionPostReply& r)
{
    logLine("GameClient::ProcessMissionPostReply - START  <======>");
    logLine("GameClient::ProcessMissionPostReply - Posted: %s, Reason Code: %d  <======>",
            r.posted ? "true" : "false", int(r.reasonCode));
    vy7::Client::ProcessMissionPostReply(r);
    // Reason 1 is answered with a request of reason 2 for the same mission, and the page is not
    // told. Reason 0 goes to the page. Other codes are only logged.
    if (r.reasonCode == 1) {
        logLine("GameClient::ProcessMissionPostReply - MC_EDIT  <======>");
        dmsLog(__FILE__, __LINE__, DMS_NOTICE,
               "client::process_mission_post_reply - Posted:  %d, MissionID:  %d, reasonCode:  %d", 1,
               int(r.missionId), 2);
        logLine("GameClient::ProcessMissionPostReply - Sent: Request Mission Update  ====>>>>");
        MissionPostReply update;
        update.posted = 1;
        update.missionId = r.missionId;
        update.reasonCode = 2;
        UpdateMission(update);
    } else if (r.reasonCode == 0) {
        logLine("GameClient::ProcessMissionPostReply - MC_JOIN  <======>");
        char buffer[128];
        // Mission 57, posted, with reason 0 gives "onmissionpostreply(57,1,0)".
        snprintf(buffer, sizeof buffer, "onmissionpostreply(%d,%d,%d)", int(r.missionId), int(r.posted),
                 int(r.reasonCode));
        logLine("GameClient::ProcessMissionPostReply - buffer: %s  <======>", buffer);
        logLine("GameClient::ProcessMissionPostReply - Send to UI  ====>>>>");
        runClientScript(buffer);
    } else {
        logLine("GameClient::ProcessMissionPostReply - Error Condition  <======>");
    }
    logLine("GameClient::ProcessMissionPostReply - END  <======>");
}

void GameClient::ProcessMissionUpdateAction(const MissionUpdateAction& r)
{
    logLine("GameClient::ProcessMissionUpdateAction - START  <======>");
    StratDB::StratObject* target = findStrat(r.target);
    logLine("GameClient::ProcessMissionUpdateAction - acceptmissionupdate Code - START  <======>");
    logLine("GameClient::ProcessMissionUpdateAction - Request Mission Detail  ====>>>>");
    RequestMissionDetail(r.missionId, false);
    bool received = false;
    // The clock is refreshed because the test below compares it with the end of the no-wait
    // period.
    nurlUpdateClock64();
    const vy7::HostState* map = GetHostState(vy7::HOST_MAP);
    const int32_t connection = map && map->connection ? map->connection->serial : -1;
    // A wait is allowed if none is running and either the connection is a different one or the
    // period is over. If a wait ended unanswered at 1000000, the next one on that connection is
    // allowed from 1600000.
    const bool wait =
        !g_detailWaitRunning && (connection != g_unansweredConnection || nurlClock64 >= g_detailWaitsFrom);
    if (wait) {
        g_detailWaitRunning = true;
        // A refusal also returns -1; only a word still at 1 shows that the host did not answer,
        // and just that starts the period without waits.
        if (WaitForReply(0, 10) == -1 && _statedata.replystatus[0] == 1) {
            g_unansweredConnection = connection;
            g_detailWaitsFrom = nurlClock64 + kNoWaitAfterUnansweredMs;
        }
        g_detailWaitRunning = false;
    } else {
        logLine("GameClient::ProcessMissionUpdateAction - Mission Detail: not waited for  <======>");
    }
    // Tests wait as well, since after a skipped wait the word may hold the result of some earlier
    // request.
    if (wait && _statedata.replystatus[0] != 1) {
        logLine("GameClient::ProcessMissionUpdateAction - Mission Detail: Rceived  <======>");
        jsClientSetCurrentMission(this, _classdata.selectedmission);
        received = true;
    }
    logLine("GameClient::ProcessMissionUpdateAction - acceptmissionupdate Code - END  <======>");
    // Runs after the wait on purpose: a detail received in it replaces the selected mission, and
    // the target and type of this action have to be written last.
    vy7::Client::ProcessMissionUpdateAction(r);
    std::string name;
    if (target) {
        PersHUDManager* hud = PersHUDManager::Instance();
        // The origin's position is saved before Clear() removes its HUD object; without an origin
        // waypoint the defaults are used.
        Waypoint kept;
        if (const HUDWaypoint* origin = hud->FindWaypoint("origin")) {
            kept.x = int32_t(origin->position[0]);
            kept.y = int32_t(origin->position[1]);
        }
        hud->Clear();
        logLine("GameClient::ProcessMissionUpdateAction - Add New Target Reports  <======>");
        logLine("GameClient::ProcessMissionUpdateAction - Restore the original Origin waypoint  <======>");
        hud->AddObject(std::make_unique<HUDWaypoint>(kept, "origin", 0.0f));
        logLine("GameClient::ProcessMissionUpdateAction - Add the New (Edit) Target waypoint  <======>");
        hud->AddObject(std::make_unique<HUDWaypoint>(*target, "target", 1.5f));
        hud->Update();
        logLine("GameClient::ProcessMissionUpdateAction - Adding Other waypoints  <======>");
        for (const Waypoint& w : _statedata.waypoints) {
            const bool shown = std::any_of(hud->Objects().begin(), hud->Objects().end(), [&](const auto& o) {
                return o->kind == PersHUDManager::KIND_WAYPOINT && static_cast<const HUDWaypoint&>(*o).key == w.id;
            });
            if (shown)
                break;
            // Types 2, 4 and 13 have a HUD kind; other types give null and are not added.
            const char* kind = w.type == 2 ? "rally" : w.type == 4 ? "attack" : w.type == 13 ? "bomb" : nullptr;
            if (kind)
                hud->AddObject(std::make_unique<HUDWaypoint>(w, kind, 1.5f));
        }
        logLine("GameClient::ProcessMissionUpdateAction - Adding Other waypoints: Done  <======>");
        name = target->Name;
    }
    logLine("GameClient::ProcessMissionUpdateAction - Send New Target Alerts  <======>");
    // An unknown target leaves the name empty, and the alert and the chat line still go out.
    const std::string alert = chatLocString("hud.alerts.mision.alert") + " " + name + " !!";
    chatPrintLocArgs(-1, -1, int32_t(0xff00ff00), "hud.alerts.mision.chat", {name});
    if (spawnstate == 4) {
        logLine("GameClient::ProcessMissionUpdateAction - Spawned In  <======>");
        // The call below toggles, so it is made only while the map is up; otherwise it would open
        // it.
        if (uiMapIngameMapUp()) {
            logLine("GameClient::ProcessMissionUpdateAction - uiMapIngameMapUp: Close In-game Map  <======>");
            uiMapToggleIngameMap();
        }
        uiGameEventCall(11, alert);
    }
    char buffer[128];
    // The script gets 1 if the mission detail was received in the wait and 0 if it was not, also
    // when the wait was skipped.
    snprintf(buffer, sizeof buffer, "onmissionupdateaction(%d)", received ? 1 : 0);
    logLine("GameClient::ProcessMissionUpdateAction - onmissionupdateactionValue: %s  <======>",
            received ? "true" : "false");
    logLine("GameClient::ProcessMissionUpdateAction - buffer: %s  <======>", buffer);
    logLine("GameClient::ProcessMissionUpdateAction - Send to UI  ====>>>>");
    runClientScript(buffer);
    logLine("GameClient::ProcessMissionUpdateAction - END  <======>");
}

void GameClient::ProcessMissionRoomList(const MissionRoomList& r)
{
    vy7::Client::ProcessMissionRoomList(r);
    runClientScript("onmissionroomchange()");
}

void GameClient::ProcessMissionLaunchUpdate(const MissionLaunchUpdate& r)
{
    vy7::Client::ProcessMissionLaunchUpdate(r);
    jsClientUpdateMissionStatus(this, r);
}

void GameClient::ProcessMissionResults(const MissionResults& r)
{
    clientPrintf("pmr");
    vy7::Client::ProcessMissionResults(r);
}

void GameClient::ProcessMissionInvite(const MissionInvite& r)
{
    vy7::Client::ProcessMissionInvite(r);
    // The invitation is stored in every case, but the page is told only when the flag is 0.
    if (r.flag == 0)
        runClientScript("game.onmissioninvite()");
}

void GameClient::ProcessInstanceReply(const Instance::KeyedReply& r)
{
    // Only result 1 replaces the held instance and releases word 16; the page gets the result
    // number in each case.
    if (r.result == 1)
        vy7::Client::ProcessInstanceReply(r);
    jsClientSetInstanceId(this, r.result);
}

void GameClient::ProcessInstanceList(const Instance::Listing* listing)
{
    vy7::Client::ProcessInstanceList(listing);
    jsClientUpdateInstances(this);
}

// A mobile spawn's availability time puts the player-placed cool-down in force and stops a
// build under way.
void GameClient::ProcessMissionStatus(const Chat::MissionStatus& r)
{
    vy7::Client::ProcessMissionStatus(r);
    // Values 0 and 2 are read below, so a shorter list cannot be used.
    if (r.fru.vars.size() < 3)
        return;
    // Subtracted as signed numbers, so a time already past gives a negative rest: 5000 - 7000 is
    // -2000 and ends here, where unsigned arithmetic would give a huge one.
    const int64_t remaining = int64_t(r.fru.vars[2].u) - int64_t(nurlClock64);
    if (remaining <= 0)
        return;
    // The first value names the placed object's specification; an unknown one, or one not of kind
    // 7, starts no cool-down.
    const PPOSpec* spec = ppoSpecLoader().findSpec(r.fru.vars[0].i);
    if (!spec || spec->kind != 7)
        return;
    // The host's time and the frame time are different clocks, so the remaining span is carried
    // over and not the end time: 90000 left at frame time 10000 ends at 100000. The limit keeps
    // the span within 31 bits before it is narrowed.
    ppoSetCooldownEnd(gmlpFrameTime + uint32_t(std::min<int64_t>(remaining, INT32_MAX)));
    if (ppoGetBuild())
        ppoStopBuild();
}
