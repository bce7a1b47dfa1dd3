#pragma once
// The lobby messages (class 208): its registration, the requests the client sends and the
// receivers of the replies. Senders return nurlSend's result on connection t (negative on
// failure, -22 before the class is installed). Main thread only.
#include "core/marker.h"
#include "net/lobbyrec.h"

#include <string>

// The incomplete-shutdown report (208/20): the marker record's numbers and narrow texts in the
// record order below, the texts cut to their room.
//   processId full | formatA full | tag (text, 16) | localTimeText (text, 32) | formatB full |
//   utcTimeText (text, 48) | localTime s64 | clientVersion (text, 16) | playerPacked 64 |
//   loginMode full | playerName (text, 48) | loginNumber full | lastActivity (text, 48) |
//   utcTime s64
struct MarkerReport {
    uint32_t processId = 0;
    uint32_t formatA = 0;
    std::string tag;
    std::string localTimeText;
    uint32_t formatB = 0;
    std::string utcTimeText;
    int64_t localTime = 0;
    std::string clientVersion;
    uint64_t playerPacked = 0;
    uint32_t loginMode = 0;
    std::string playerName;
    uint32_t loginNumber = 0;
    std::string lastActivity;
    int64_t utcTime = 0;
    MarkerReport() = default;
    explicit MarkerReport(const ClientMarkerRecord& record);
    int32_t pack(int mode, ACTION_OBJECT* a);
};
// Send codec of the report in a->userData; -22 without one.
int32_t markerReportPack(ACTION_OBJECT* a);

int lobbySendPersonaListRequest(PersonaList* record, int t);
int lobbySendPersonaSelect(PersonaSelect* record, int t);
int lobbySendPlayerMetaDataRequest(PlayerMetaDataCollection* record, int t);
int lobbySendBrigadeSummariesRequest(BrigadeSummaryCollection* record, int t);
int lobbySendMarkerReport(int t, ClientMarkerRecord record);

// The mission list requests: the full list (kind 0) or the quick list (kind 3).
struct MissionList {
    static int send(MissionListRecord* record, int t);
    static int sendQuick(MissionListRecord* record, int t);
};

// Receivers (mode 0 on the payload, then the client of a->t).
int lobbyReceivePlayerMetaData(ACTION_OBJECT* a);
int lobbyReceivePersonaList(ACTION_OBJECT* a);
int lobbyReceivePersonaSelect(ACTION_OBJECT* a);
int lobbyReceiveBrigadeSummaries(ACTION_OBJECT* a);
int lobbyReceiveBrigadeSelection(ACTION_OBJECT* a);
int lobbyReceiveMissionList(ACTION_OBJECT* a);
