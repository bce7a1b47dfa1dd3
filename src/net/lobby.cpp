/*
 * Carries the lobby messages of class 208 in both directions. clientInstallLobbyCallbacks ties
 * method numbers to pack functions and receivers and keeps the returned callbacks in file-level
 * pointers; the senders hand such a pointer and a record to netSend, so installation has to come
 * first. Methods 1 to 6 use one number for the request and its reply. A reply is unpacked into a
 * fresh record and passed to a Process method of the client on that connection. The notices share
 * the class but are registered through lobbyNoticeRegister.
 */
#include "net/lobby.h"

#include "core/dbg.h"
#include "net/dispatch.h"
#include "net/lobbynotice.h"
#include "net/netfields_local.h"
#include "net/netrecv_local.h"
#include "nurl/nurl_names.h"

#include <memory>

namespace {

// Null until clientInstallLobbyCallbacks has run; the senders below pass these to netSend
// unchecked and rely on its error result.
NURL_CALLBACK* g_markerReport;
NURL_CALLBACK* g_playerList;
NURL_CALLBACK* g_personaList;
NURL_CALLBACK* g_personaSelect;
NURL_CALLBACK* g_brigadeList;
NURL_CALLBACK* g_brigadeSelect;
NURL_CALLBACK* g_missionList;

int32_t sendMissionListRequest(ACTION_OBJECT* a)
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "_sendMissionListRequest  ====>>>>");
    return missionListPack(a);
}

// The caller's record doubles as the request: whatever it held is wiped first, and only kind,
// replace and second then differ from the defaults. A list the caller still needs has to be copied
// out beforehand.
int sendMissionList(MissionListRecord* record, int t, uint32_t kind)
{
    if (!record)
        return -NURL_EINVAL;
    *record = MissionListRecord{};
    record->kind = kind;
    record->replace = 1;
    record->second = 1;
    return netSend(t, g_missionList, record);
}

} // namespace

// The text members are strings of their own, so the report stays valid after the source record is
// reset.
MarkerReport::MarkerReport(const ClientMarkerRecord& r)
    : processId(r.processId), formatA(r.formatA), tag(r.tag), localTimeText(r.localTimeText), formatB(r.formatB),
      utcTimeText(r.utcTimeText), localTime(r.localTime), clientVersion(r.clientVersion),
      playerPacked(r.playerPacked), loginMode(r.loginMode), playerName(r.playerName), loginNumber(r.loginNumber),
      lastActivity(r.lastActivity), utcTime(r.utcTime)
{
}

// The order of these calls is the wire layout, so moving one changes the message for the other
// end. A width of 0 means the full 32 bits.
int32_t MarkerReport::pack(int mode, ACTION_OBJECT* a)
{
    NetFields s{mode, a};
    s.u32(processId, 0);
    s.u32(formatA, 0);
    s.text(tag, 16);
    s.text(localTimeText, 32);
    s.u32(formatB, 0);
    s.text(utcTimeText, 48);
    s.s64(localTime);
    s.text(clientVersion, 16);
    s.u64(playerPacked);
    s.u32(loginMode, 0);
    s.text(playerName, 48);
    s.u32(loginNumber, 0);
    s.text(lastActivity, 48);
    s.s64(utcTime);
    return s.end();
}

int32_t markerReportPack(ACTION_OBJECT* a)
{
    int32_t end = netPackUserData<MarkerReport>(a);
    // Without userData no report was packed, so there is no offset worth logging; the error is
    // still returned.
    if (a->userData)
        dmsLog(__FILE__, __LINE__, DMS_DEBUG, "Client Marker File - return offset: %d", end);
    return end;
}

int lobbySendPersonaListRequest(PersonaList* record, int t)
{
    if (!record)
        return -NURL_EINVAL;
    // A record filled by an earlier reply can be passed in again; zeroing the count keeps the
    // request from claiming those personas.
    record->personaCount = 0;
    return netSend(t, g_personaList, record);
}

int lobbySendPersonaSelect(PersonaSelect* record, int t) { return netSend(t, g_personaSelect, record); }

int lobbySendPlayerMetaDataRequest(PlayerMetaDataCollection* record, int t)
{
    return netSend(t, g_playerList, record);
}

int lobbySendBrigadeSummariesRequest(BrigadeSummaryCollection* record, int t)
{
    return netSend(t, g_brigadeList, record);
}

int lobbySendMarkerReport(int t, ClientMarkerRecord record)
{
    // Built before the reset below, because the report takes its values from the record.
    MarkerReport report(record);
    int result = netSend(t, g_markerReport, &report);
    appMarkerRecordReset(record);
    return result;
}

int BrigadeSelection::send(int t)
{
    // Read before detail is replaced further down; a selection without detail asks for unit 0.
    const uint32_t unit = detail ? detail->unitID : 0;
    if (kind == Select) {
        dmsLog(__FILE__, __LINE__, DMS_NOTICE, "BrigadeSelection::send() - SELECTing brigade %d", int(unit));
    } else if (kind == Query) {
        dmsLog(__FILE__, __LINE__, DMS_NOTICE, "BrigadeSelection::send() - QUERYing brigade %d", int(unit));
    } else {
        dmsLog(__FILE__, __LINE__, DMS_NOTICE, "BrigadeSelection::send() - Unknown selection request type.");
        return -NURL_EINVAL;
    }
    // Only the unit id goes out with the request: a detail for unit 42 full of earlier data
    // becomes a default one holding just 42. An unknown kind has returned by now and leaves the
    // old detail untouched.
    detail = std::make_unique<BrigadeDetail>();
    detail->unitID = unit;
    return netSend(t, g_brigadeSelect, this);
}

int MissionList::send(MissionListRecord* record, int t)
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "MissionList::send  <======>");
    return sendMissionList(record, t, 0);
}

int MissionList::sendQuick(MissionListRecord* record, int t) { return sendMissionList(record, t, 3); }

int lobbyReceivePlayerMetaData(ACTION_OBJECT* a)
{
    // The try covers the allocation, the unpacking and the client's handler, so an exception from
    // one of them becomes an error offset instead of passing into the code that called the
    // receiver.
    try {
        auto record = std::make_unique<PlayerMetaDataCollection>(PlayerMetaDataCollection::NoEntries{});
        return netReceive(a, *record,
                          [](vy7::Client& c, const PlayerMetaDataCollection& r) { c.ProcessPlayerMetaData(r); });
    } catch (const std::exception& e) {
        dbgPrintf("PlayerMetaDataCollection failed: %s", e.what());
        return a->bitOffset = -NURL_EINVAL;
    }
}

int lobbyReceivePersonaList(ACTION_OBJECT* a)
{
    // The record is freed when the receiver returns; the handler gets a reference and must copy
    // what it wants to keep.
    auto record = std::make_unique<PersonaList>();
    return netReceive(a, *record, [](vy7::Client& c, const PersonaList& r) { c.ProcessPersonaList(r); });
}

int lobbyReceivePersonaSelect(ACTION_OBJECT* a)
{
    PersonaSelect record;
    return netReceive(a, record, [](vy7::Client& c, const PersonaSelect& r) { c.ProcessPersonaSelect(r); });
}

int lobbyReceiveBrigadeSummaries(ACTION_OBJECT* a)
{
    try {
        auto record = std::make_unique<BrigadeSummaryCollection>(BrigadeSummaryCollection::NoEntries{});
        return netReceive(a, *record,
                          [](vy7::Client& c, const BrigadeSummaryCollection& r) { c.ProcessBrigadeSummaries(r); });
    } catch (const std::exception& e) {
        dbgPrintf("BrigadeSummaries failed: %s", e.what());
        return a->bitOffset = -NURL_EINVAL;
    }
}

int lobbyReceiveBrigadeSelection(ACTION_OBJECT* a)
{
    BrigadeSelection record;
    return netReceive(a, record, [](vy7::Client& c, const BrigadeSelection& r) { c.ProcessBrigadeSelection(r); });
}

int lobbyReceiveMissionList(ACTION_OBJECT* a)
{
    dmsLog(__FILE__, __LINE__, DMS_NOTICE, "_recvMissionListResponse  <<<<====");
    auto record = std::make_unique<MissionListRecord>();
    return netReceive(a, *record, [](vy7::Client& c, const MissionListRecord& r) { c.ProcessMissionList(r); });
}

// The notices of this class (unit lists, host settings, polls, tutorial status, cell states)
// come from the notices' own module, in the class's order.
int clientInstallLobbyCallbacks()
{
    return netInstall([] {
        // The class is selected before its first callback is made.
        nurlSelectClass(208, "");
        g_markerReport = nurlMakeCallback(208, 20, "", markerReportPack, nullptr);
        lobbyNoticeRegister(0);
        lobbyNoticeRegister(9);
        g_playerList = nurlMakeCallback(208, 1, "", playerMetaDataCollectionPack, lobbyReceivePlayerMetaData);
        g_personaList = nurlMakeCallback(208, 2, "", personaListPack, lobbyReceivePersonaList);
        g_personaSelect = nurlMakeCallback(208, 3, "", personaSelectPack, lobbyReceivePersonaSelect);
        g_brigadeList = nurlMakeCallback(208, 4, "", brigadeSummaryCollectionPack, lobbyReceiveBrigadeSummaries);
        g_brigadeSelect = nurlMakeCallback(208, 5, "", brigadeSelectionPack, lobbyReceiveBrigadeSelection);
        g_missionList = nurlMakeCallback(208, 6, "", sendMissionListRequest, lobbyReceiveMissionList);
        // Methods 16 and 17 also set the send callbacks of the notices module, so poll votes and
        // tutorial status can't be sent before this loop has run.
        for (int method : {14, 18, 19, 15, 16, 17, 7})
            lobbyNoticeRegister(method);
    });
}
