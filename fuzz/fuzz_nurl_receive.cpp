// The receive path on hostile bytes: each input reaches a fresh accepted stream connection
// (framing, handshake, order and access checks, receivers) and a datagram listener.
// fuzz-libs: nurl
#include "nurl/nurl.h"
#include "nurl/nurl_local.h"
#include "platform/plat_socket.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

int g_listener = -1;
int g_datagrams = -1;
uint16_t g_streamPort = 0;
uint16_t g_datagramPort = 0;

int readFields(ACTION_OBJECT* a)
{
    uint32_t v = 0;
    std::string s;
    NurlObjectId id;
    int32_t o = nurlPackUInt32(0, a->buffer, a->bitOffset, &v, 17);
    o = nurlPackString(0, a->buffer, o, &s, 300);
    o = nurlPackObjectId(0, a->buffer, o, &id);
    uint64_t when = 0;
    return nurlUnpackTimeMs(a->buffer, o, &when, 0);
}

void start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    nurlInit(0, nullptr, nullptr, nullptr);
    nurlSetCallbackClass(40, "fuzz");
    for (int y = 0; y < 4; ++y)
        nurlMakeCallback(40, y, "", nurlEmptyPacker, readFields);
    nurlSetIndicationHandler([](const nurlIndicationRecord&, int) { return 0; });
    g_listener = nurlListenOn(0x7F000001, 0, nullptr, 30000, PROTOCOL_TCP, nullptr);
    g_streamPort = nurlEndpointByIndex(g_listener)->localAddress.port;
    g_datagrams = nurlListenOn(0x7F000001, 0, nullptr, 30000, PROTOCOL_UDP, nullptr);
    g_datagramPort = nurlEndpointByIndex(g_datagrams)->localAddress.port;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    start();
    // Stream: a new connection, the bytes, then the end of the stream.
    PlatSocket client = platSocketOpen(true);
    platSocketConnect(client, 0x7F000001, g_streamPort);
    ENDPOINT* listener = nurlEndpointByIndex(g_listener);
    listener->onConnect = nullptr;
    size_t sent = 0;
    while (sent < size) {
        int64_t n = platSocketSendTo(client, data + sent, size - sent, 0, 0);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    // One packet is read per readable event: give every packet its pass before the hang-up.
    size_t passes = size / 8 + 4 > 64 ? 64 : size / 8 + 4;
    for (size_t pass = 0; pass < passes; ++pass)
        nurlPoll(0);
    platSocketClose(client);
    // Until the accepted connection has closed.
    for (int pass = 0; pass < 400; ++pass) {
        nurlPoll(1);
        bool busy = false;
        for (int t = 0; t < Nurl::MaxConnections; ++t) {
            ENDPOINT* e = nurlTableEntry(t);
            if (e->inUse && e->parent && e->state != NURL_STATE_CLOSED)
                busy = true;
        }
        if (!busy && pass > 2)
            break;
    }
    // Datagram: the same bytes as one datagram to the listener.
    PlatSocket datagram = platSocketOpen(false);
    platSocketSendTo(datagram, data, size > 1400 ? 1400 : size, 0x7F000001, g_datagramPort);
    platSocketClose(datagram);
    nurlPoll(1);
    nurlReapDeadEndpoints();
    return 0;
}
