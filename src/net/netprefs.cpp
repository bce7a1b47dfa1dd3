#include "net/netprefs.h"

namespace {
int g_cellEndpoint = -1;
NetprefsSendHook g_send;

constexpr int kBadEndpoint = -22;
constexpr int kNotConnected = -126;
constexpr int kMaxEndpoint = 27;

int send(int endpoint, uint8_t cls, uint8_t method, const std::vector<uint8_t>& payload)
{
    if (endpoint < 0 || endpoint > kMaxEndpoint)
        return kBadEndpoint;
    return g_send ? g_send(endpoint, cls, method, payload) : kNotConnected;
}

void putLe32(std::vector<uint8_t>& out, int32_t v)
{
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(u >> (8 * i)));
}
} // namespace

int netprefsCellEndpoint() { return g_cellEndpoint; }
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

int clientSendMarkerReport(int endpoint, const ClientMarkerRecord&, const std::string& line)
{
    return send(endpoint, NET_MARKER_REPORT_CLASS, NET_MARKER_REPORT_METHOD, std::vector<uint8_t>(line.begin(), line.end()));
}
