#pragma once
// Game-server messages sent for the preferences and the marker report, until the game-server
// client and the transport carry them. Main thread only.
//
// CLIENT_OPTIONS (class 205, method 224) payload, after the transport's 8-byte header:
//   offset 0  int32 value   } one 8-byte pair per option, 32-bit signed, little-endian
//   offset 4  int32 code    }
// Codes: 1 visible player limit, 2 and 3 language, 4 recruiting, 5 auto-leader, 7 decal,
// 8 newer network code. Bools travel as 0 or 1.
#include <cstdint>
#include <string>
#include <vector>

#include "core/marker.h"

struct ClientOptionPair {
    int32_t value;
    int32_t code;
};
static_assert(sizeof(ClientOptionPair) == 8);

enum : uint8_t {
    NET_CLIENT_OPTIONS_CLASS = 205,
    NET_CLIENT_OPTIONS_METHOD = 224,
    NET_MARKER_REPORT_CLASS = 208,
    NET_MARKER_REPORT_METHOD = 20,
};

// The transport endpoint of the cell-host connection (the game client's, unless one is set
// here), or -1 when there is none.
int netprefsCellEndpoint();
void netprefsSetCellEndpoint(int endpoint);

// Sends the pairs as one CLIENT_OPTIONS message on `endpoint`; nothing is sent for no pairs.
// The send result: negative on failure (-22 bad endpoint, -126 no transport to send on).
int clientSendOptions(int endpoint, const ClientOptionPair* pairs, int count);
// Sends a marker record as the incomplete-shutdown report (208/20) on `endpoint`
// (lobbySendMarkerReport); a capture hook gets the record's line instead. Same results.
int clientSendMarkerReport(int endpoint, const ClientMarkerRecord& record, const std::string& line);

// Where the messages go: the transport's send once it carries them, a capture in tests.
// The hook gets the class, method and payload (without the transport header).
using NetprefsSendHook = int (*)(int endpoint, uint8_t cls, uint8_t method, const std::vector<uint8_t>& payload);
void netprefsSetSendHook(NetprefsSendHook hook);

// The payload of CLIENT_OPTIONS for the pairs.
std::vector<uint8_t> netprefsPackOptions(const ClientOptionPair* pairs, int count);

// Game options (CLIENT_OPTIONS) to the cell host, when there is a connection to it:
// all six pairs, or the one pair of an option (1 visible players, 2 and 3 language,
// 4 recruiting, 5 auto-leader, 7 decal when not 0, 8 network code).
void prefApplyGameSettings();
void prefSendGameSetting(int option);
