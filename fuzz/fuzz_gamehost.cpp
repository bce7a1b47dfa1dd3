// The game-host session's readers of outside input: the hello reply, the host assignment, the
// connection indication, the chat host record, the envelopes and the arena reply. The first
// byte picks the reader (bits 0-2) and, for the hello reply, the host kind (bits 3-4); the rest
// is the payload (the arena body and its content type). The receivers run for a game client
// that owns the connection, so they go on past their look-up of the client and the host.
// fuzz-libs: vy7_net vy7_app
#include "core/http.h"
#include "fuzz_endpoint.h"
#include "net/client.h"
#include "net/arena.h"
#include "net/dispatch.h"
#include "net/envelope.h"
#include "net/hoststate.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
struct Word12 {
    uint16_t v = 0;
    int32_t pack(int mode, ACTION_OBJECT* a) { return a->bitOffset = nurlPackUInt16(mode, a->buffer, a->bitOffset, &v, 12); }
};

vy7::Client* fuzzClient()
{
    static vy7::Client* client = clientNetworkStart() ? new vy7::Client : nullptr;
    return client;
}

// A host connection of the given kind started for the client (its connect goes nowhere and is
// never polled), found again through the registry: replies may close, drop or delete it.
ClientHostConnection* hostConnection(int kind)
{
    static int index[3] = {-1, -1, -1};
    // Connections that replies closed or started are dropped with everything else now and then.
    if (clientConnectionCount() > 16) {
        for (int k = 0; k < 3; ++k)
            if (vy7::HostState* hs = fuzzClient()->GetHostState(k)) {
                hs->Drop();
                hs->connection = nullptr;
            }
        clientDeleteAllConnections();
        index[0] = index[1] = index[2] = -1;
    }
    ClientHostConnection* c = index[kind] >= 0 ? clientFindConnection(index[kind]) : nullptr;
    if (c && c->kind == kind && !c->deletable)
        return c;
    auto* made = new ClientHostConnection(kind, 0x7F000001, 9, 1, 0, 1);
    if (!made->Start(fuzzClient())) {
        delete made;
        return nullptr;
    }
    index[kind] = made->index;
    return made;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t which = data[0];
    // A heap copy of exactly the payload, so a read past it is caught.
    std::vector<uint8_t> payload(data + 1, data + size);
    payload.shrink_to_fit();
    uint8_t* buffer = payload.empty() ? reinterpret_cast<uint8_t*>(&payload) : payload.data();
    NurlBitRegion bound(buffer, int64_t(payload.size()) * 8);
    vy7::Client* client = fuzzClient();
    if (!client)
        return 0;
    ACTION_OBJECT a{};
    ENDPOINT* e = fuzzEndpoint(client);
    a.t = e ? e->index : -1;
    a.buffer = buffer;
    a.size = int32_t(payload.size());
    switch (which % 8) {
    case 0:
        if (ClientHostConnection* c = hostConnection((which >> 3) % 3))
            a.t = c->index;
        clientHelloReply(&a);
        break;
    case 1: {
        HostAssignment r;
        clientUnpackHostAssignment(&a, &r);
        break;
    }
    case 2: {
        nurlIndicationRecord r;
        if (nurlSerializeIndication(0, &a, &r) >= 0)
            clientTransportIndication(r, a.t);
        break;
    }
    case 3:
        clientReceiveChatServerInfo(&a);
        break;
    case 4: {
        nurl_network_array<Word12> array;
        array.pack(0, &a);
        break;
    }
    case 5: {
        nurl_network_msg<Word12> m;
        m.pack(0, &a);
        break;
    }
    case 6: {
        nurl_network_object<Word12> o;
        o.pack(0, &a);
        break;
    }
    default: {
        // The first payload byte splits the content type from the body.
        size_t split = payload.empty() ? 0 : std::min<size_t>(payload[0], payload.size() - 1);
        HttpResponse response;
        response.status = 200;
        response.headers["x-request-id"] = "fuzz";
        response.headers["content-type"] =
            payload.empty() ? "" : std::string(payload.begin() + 1, payload.begin() + 1 + long(split));
        if (!payload.empty())
            response.body.assign(payload.begin() + 1 + long(split), payload.end());
        arenaDecodeReply(response, "http://fuzz/", which & 8);
        break;
    }
    }
    return 0;
}
