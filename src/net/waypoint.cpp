// Waypoints and reports: setting, selecting and removing them, and the received waypoints
// and removals.
#include "net/chat.h"

#include "core/pname.h"
#include "hud/hudmgr.h"
#include "map/map.h"
#include "net/client.h"
#include "net/netjournal.h"
#include "nurl/dms.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "ui/jsclient_refresh.h"
#include "ui/chat_session.h"
#include "veh/veh.h"
#include "veh/vehspot.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Holds the last id handed out; 0 means none yet, so the first report after start or after a reset
// gets id 1.
uint64_t g_reportCounter;

void logWp(const char* text) { dmsLog(__FILE__, __LINE__, 4, "%s", text); }

void tutorialMap(int value)
{
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_MAP, int32_t(value));
    netJournal("TutorialManager::PostEvent 0x%x %d", unsigned(TUT_EVENT_MAP), value);
}

uint64_t gameClock() { return nurlClock64; }

} // namespace

// The process-wide report counter: 1 to 1000, then 1 again.
uint64_t chatNextReportId()
{
    // 999 gives 1000 and 1000 gives 1, so 0 never comes out. That matters because ProcessWaypoint
    // takes id 0 as "no id yet" and GetSelectedWaypoint never matches it.
    g_reportCounter = g_reportCounter >= 1000 ? 1 : g_reportCounter + 1;
    return g_reportCounter;
}

void chatResetReportCounter() { g_reportCounter = 0; }

namespace vy7 {

// The zero checks keep an unset poster from matching an account handle that is also 0, which would
// make everyone leader of an empty mission.
bool Client::IsMissionLeader()
{
    const MissionSummary& m = _classdata.selectedmission.summary;
    return m.current != 0 && m.poster != 0 && m.poster == _classdata.account.handle;
}

uint64_t Client::GetSelectedWaypointId() { return _statedata.selectedwaypoint; }

// Returns a pointer into _statedata.waypoints, so it must not be kept across a call that erases or
// clears the list. Null when nothing is selected or the selected id is no longer listed.
const Waypoint* Client::GetSelectedWaypoint()
{
    for (const Waypoint& w : _statedata.waypoints)
        if (w.id == _statedata.selectedwaypoint && w.id)
            return &w;
    return nullptr;
}

// The id is not checked against the list; an unknown one simply makes GetSelectedWaypoint return
// null, and 0 clears the selection.
void Client::SelectWaypoint(uint64_t id)
{
    _statedata.selectedwaypoint = id;
    tutorialMap(8);
}

// Inserts or overwrites by id, then sends the waypoint only if its flag is set. Returns the send
// result, or 0 when nothing was sent.
int Client::SetWaypoint(const Waypoint& waypoint)
{
    dmsLog(__FILE__, __LINE__, 4, "Client::SetWaypoint - START  <======>");
    dmsLog(__FILE__, __LINE__, 4, "Client::SetWaypoint: %d  <======>", int(waypoint.id));
    auto& list = _statedata.waypoints;
    auto held = std::find_if(list.begin(), list.end(), [&](const Waypoint& w) { return w.id == waypoint.id; });
    // An entry with the same id is overwritten in place and posts no tutorial event. A new local
    // type 3 waypoint in a category 1 instance stays out of the list, yet is still sent below if
    // flagged.
    if (held != list.end()) {
        *held = waypoint;
    } else if (!(waypoint.local && waypoint.type == 3 && _classdata.instance.key.category == 1)) {
        list.push_back(waypoint);
        tutorialMap(waypoint.type == 3 ? 6 : 5);
    }
    if (!waypoint.flag) {
        logWp("Client::SetWaypoint - END  <======>");
        return 0;
    }
    int result = chatSendWaypoint(clientChatConnection(this), waypoint);
    logWp("Client::SetWaypoint - END  <======>");
    return result;
}

// Removes a waypoint at the player's request. The selection is dropped first, so it is lost even
// when the id is unknown or the removal is refused; those cases return 0, as does a local entry.
int Client::SendWaypointControl(uint64_t id)
{
    if (_statedata.selectedwaypoint == id)
        _statedata.selectedwaypoint = 0;
    auto& list = _statedata.waypoints;
    auto it = std::find_if(list.begin(), list.end(), [&](const Waypoint& w) { return w.id == id; });
    if (it == list.end())
        return 0;
    // Local entries are never announced to the connection. Types 8 and 9 stay in the list even
    // when their removal is requested.
    if (it->local) {
        if (it->type != 8 && it->type != 9)
            list.erase(it);
        return 0;
    }
    // A shared waypoint may be removed by the mission leader or by its owner; for anyone else the
    // entry stays and nothing is sent.
    if (!IsMissionLeader() && it->owner != _classdata.account.handle)
        return 0;
    int result = chatSendWaypointControl(clientChatConnection(this), id);
    list.erase(it);
    PersHUDManager::Instance()->RemoveWaypoint(id);
    return result;
}

// Applies a received waypoint to the list. Kind 0xFFFFFFFF empties it along with the selection,
// kinds 1 and 2 add or update, and other kinds change nothing. A nonzero id updates or appends a
// shared entry; id 0 marks a report, which gets a local id here.
void Client::ProcessWaypoint(const Waypoint& r, uint32_t kind)
{
    logWp("Client::ProcessWaypoint:  <======>");
    auto& list = _statedata.waypoints;
    if (kind == uint32_t(-1)) {
        list.clear();
        _statedata.selectedwaypoint = 0;
    } else if ((kind == 1 || kind == 2) && r.id != 0) {
        auto it = std::find_if(list.begin(), list.end(), [&](const Waypoint& w) { return w.id == r.id; });
        if (it != list.end()) {
            *it = r;
            logWp("Client::ProcessWaypoint - EXIT  <======>");
            return;
        }
        list.push_back(r);
    } else if (kind == 1 || kind == 2) {
        const uint64_t id = chatNextReportId();
        // For the leader, a new kind 1 report replaces the sender's earlier local type 3 entry. If
        // owner 7 reports type 3 twice and gets ids 41 and 42, only 42 stays listed.
        if (kind == 1 && IsMissionLeader()) {
            auto old = std::find_if(list.begin(), list.end(),
                                    [&](const Waypoint& w) { return w.local && w.type == 3 && w.owner == r.owner; });
            if (old != list.end())
                list.erase(old);
        }
        Waypoint w;
        w.local = 1;
        w.id = id;
        w.owner = r.owner;
        w.type = r.type;
        w.second = r.second;
        w.x = r.x;
        w.y = r.y;
        w.created = r.created ? r.created : uint32_t(nurlClockSeconds);
        // The text goes in as an argument, not as the format, so percent signs are copied
        // literally; text that is too long is cut and still terminated.
        std::snprintf(w.text, sizeof w.text, "%s", r.text);
        w.flag = 1;
        list.push_back(w);
    }
    logWp("Client::ProcessWaypoint - END  <======>");
}

void Client::ProcessWaypointControl(const WaypointControlMsg&, uint32_t kind, uint32_t id)
{
    logWp("Client::ProcessWaypointControl - START  <======>");
    if (kind >= 1 && kind <= 4) {
        if (_statedata.selectedwaypoint == id)
            _statedata.selectedwaypoint = 0;
        auto& list = _statedata.waypoints;
        auto it = std::find_if(list.begin(), list.end(), [&](const Waypoint& w) { return w.id == id; });
        if (it != list.end()) {
            // Must be worked out before the erase, which invalidates the iterator. A leader's own
            // waypoint leaves the list but keeps its HUD object.
            const bool keepHud = IsMissionLeader() && it->owner == _classdata.account.handle;
            list.erase(it);
            if (!keepHud)
                PersHUDManager::Instance()->RemoveWaypoint(id);
        }
    }
    logWp("Client::ProcessWaypointControl - END  <======>");
}

} // namespace vy7

// Adds the player-facing effects, then hands the waypoint to the base class for storage. Type 12
// is the exception: it is a spotting report whose owner is used as a vehicle key, and it never
// enters the waypoint list.
void GameClient::ProcessWaypoint(const Waypoint& r, uint32_t kind)
{
    logWp("GameClient::ProcessWaypoint:  START  <======>");
    if (kind == 1 && r.id == 0 && IsMissionLeader()) {
        chatPrintLocArgs(-1, -1, int32_t(0xff00ff00), "mission.contact", {pnameText(r.owner)});
        jsClientRun("game.oncontact()");
    }
    switch (r.type) {
    case 2:
        logWp("GameClient::ProcessWaypoint: Add Rally waypoint  <======>");
        PersHUDManager::Instance()->AddObject(std::make_unique<HUDWaypoint>(r, "rally", 1.5f));
        break;
    case 4:
        logWp("GameClient::ProcessWaypoint: Add Attack waypoint  <======>");
        PersHUDManager::Instance()->AddObject(std::make_unique<HUDWaypoint>(r, "attack", 1.5f));
        break;
    case 13:
        logWp("GameClient::ProcessWaypoint: Add Bomb waypoint  <======>");
        PersHUDManager::Instance()->AddObject(std::make_unique<HUDWaypoint>(r, "bomb", 1.5f));
        break;
    case 17:
        logWp("GameClient::ProcessWaypoint: Add Ammo Request  <======>");
        break;
    default:
        break;
    }
    if (r.type == 12) {
        Vehicle* spotted = vehFindByKey(r.owner);
        Vehicle* own = vehSpotOwnVehicle();
        const int ownCategory = vehSpotCategory(own), spottedCategory = vehSpotCategory(spotted);
        if (own && spotted && own != spotted && ownCategory && spottedCategory) {
            // The key packs type, class and category into its low three bytes: 0x040901 gives type
            // 1, class 9, category 4, which has range 200 against a category 2 vehicle and none
            // against others.
            const uint32_t t = vehSpotKey(own);
            const int type = int(t & 0xFF), cls = int((t >> 8) & 0xFF), category = int((t >> 16) & 0xFF);
            double range = 0;
            if (category == 2 && cls == 6)
                range = 1000;
            else if (spottedCategory == 2 && category == 4 && cls == 9 && type == 1)
                range = 200;
            const double* p = vehPosition(own);
            const double dx = p[0], dy = p[1], dz = p[2];
            // A range of 0 means the own vehicle cannot mark this target. The limit is inclusive,
            // so a target at exactly 1000 still counts for category 2, class 6.
            if (range > 0 && (spottedCategory == 2 || spottedCategory == 4) &&
                vehDistanceTo(spotted, dx, dy, dz) <= range) {
                vehMarkSpotted(spotted, 30000);
                uiGameEventCall(25, pnameText(spotted->callsignKey));
            }
        }
        // The minimap entry is updated even if either vehicle is missing or out of range; its end
        // time lies 30000 clock units ahead.
        mapUpdateMinimap(r.owner, 4, gameClock() + 30000, 0);
    } else {
        Client::ProcessWaypoint(r, kind);
    }
    logWp("GameClient::ProcessWaypoint:  END  <======>");
}

void GameClient::ProcessWaypointControl(const WaypointControlMsg& r, uint32_t kind, uint32_t id)
{
    logWp("GameClient::ProcessWaypointControl - START  <======>");
    Client::ProcessWaypointControl(r, kind, id);
    // Indexed by kind; -1 means no message, so kind 3 removes the waypoint silently. Kind is
    // unsigned, so the single upper bound check also rejects 0xFFFFFFFF before the array is read.
    const int numbers[] = {547, 548, 549, -1, 550};
    if (kind <= 4 && numbers[kind] > 0)
        chatFormatMessage(0, -1, numbers[kind]);
    logWp("GameClient::ProcessWaypointControl - END  <======>");
}
