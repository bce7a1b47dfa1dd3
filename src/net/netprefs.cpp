/*
 * Turns stored preferences into value and code pairs, serialises them and passes the bytes with a
 * class and method number to one installed hook. prefApplyGameSettings and prefSendGameSetting
 * look up the cell endpoint, gather pairs through appendOption and hand them to clientSendOptions.
 * The endpoint override and the hook are plain file-level state, so a hook has to be set before
 * options can leave. The marker report takes the lobby's route while there is none.
 */
#include "net/netprefs.h"

#include "net/client.h"

#include "core/pref.h"
#include "net/lobby.h"

namespace {
int g_cellEndpoint = -1;
NetprefsSendHook g_send;

constexpr int kBadEndpoint = -22;
constexpr int kNotConnected = -126;
constexpr int kMaxEndpoint = 27;

int send(int endpoint, uint8_t cls, uint8_t method, const std::vector<uint8_t>& payload)
{
    // Endpoints 0 to 27 pass. The range is tested before the hook, so a bad endpoint gives -22
    // even when no hook is set.
    if (endpoint < 0 || endpoint > kMaxEndpoint)
        return kBadEndpoint;
    return g_send ? g_send(endpoint, cls, method, payload) : kNotConnected;
}

void putLe32(std::vector<uint8_t>& out, int32_t v)
{
    // Shifting an unsigned copy fixes the byte order on any host: 258 becomes 02 01 00 00 and -1
    // becomes FF FF FF FF.
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(u >> (8 * i)));
}
} // namespace

// The cell host of the game client unless one was set here (tests).
int netprefsCellEndpoint() { return g_cellEndpoint >= 0 ? g_cellEndpoint : clientCellFlags(); }
void netprefsSetCellEndpoint(int endpoint) { g_cellEndpoint = endpoint; }
void netprefsSetSendHook(NetprefsSendHook hook) { g_send = hook; }

std::vector<uint8_t> netprefsPackOptions(const ClientOptionPair* pairs, int count)
{
    std::vector<uint8_t> payload;
    for (int i = 0; i < count; ++i) {
        putLe32(payload, pairs[i].value);
        putLe32(payload, pairs[i].code);
    }
    return payload;
}

int clientSendOptions(int endpoint, const ClientOptionPair* pairs, int count)
{
    if (!pairs || count <= 0)
        return 0;
    return send(endpoint, NET_CLIENT_OPTIONS_CLASS, NET_CLIENT_OPTIONS_METHOD, netprefsPackOptions(pairs, count));
}

int clientSendMarkerReport(int endpoint, const ClientMarkerRecord& record, const std::string& line)
{
    // The lobby class carries the report; a capture hook still sees the record's line.
    if (!g_send)
        return lobbySendMarkerReport(endpoint, record);
    return send(endpoint, NET_MARKER_REPORT_CLASS, NET_MARKER_REPORT_METHOD, std::vector<uint8_t>(line.begin(), line.end()));
}

namespace {
void addPair(ClientOptionPair* pairs, int& n, int32_t value, int32_t code) { pairs[n++] = {value, code}; }

bool appendOption(ClientOptionPair* pairs, int& n, int option)
{
    switch (option) {
    case 1: addPair(pairs, n, prefGetInt("app.visplayerlimit", 2), 1); return true;
    case 2:
    case 3: addPair(pairs, n, prefGetInt("app.language", 0), option); return true;
    case 4: addPair(pairs, n, prefGetBool("app.isrecruiting", false), 4); return true;
    case 5: addPair(pairs, n, prefGetBool("app.autoleader", true), 5); return true;
    case 7:
        // A zero decal adds no pair, so prefSendGameSetting(7) then sends nothing.
        if (int32_t decal = prefGetInt("app.setdecal", 0); decal != 0) {
            addPair(pairs, n, decal, 7);
            return true;
        }
        return false;
    case 8: addPair(pairs, n, prefGetBool("app.usenetcode", true), 8); return true;
    default: return false;
    }
}
} // namespace

void prefApplyGameSettings()
{
    int endpoint = netprefsCellEndpoint();
    if (endpoint < 0)
        return;
    // Six slots match the six options listed below, each of which adds exactly one pair. addPair
    // checks no bound, so a longer list needs a larger array.
    ClientOptionPair pairs[6];
    int n = 0;
    for (int option : {1, 8, 2, 3, 4, 5})
        appendOption(pairs, n, option);
    clientSendOptions(endpoint, pairs, n);
}

void prefSendGameSetting(int option)
{
    int endpoint = netprefsCellEndpoint();
    if (endpoint < 0)
        return;
    ClientOptionPair pair[1];
    int n = 0;
    if (appendOption(pair, n, option))
        clientSendOptions(endpoint, pair, n);
}
