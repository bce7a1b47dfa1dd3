// The game-host session's readers of outside input: the hello reply, the host assignment, the
// connection indication, the chat host record, the envelopes and the arena reply. The first
// byte picks the reader; the rest is the payload (the arena body and its content type).
// fuzz-libs: vy7_net vy7_app
#include "core/http.h"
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
    ACTION_OBJECT a{};
    a.t = -1;
    a.buffer = buffer;
    a.size = int32_t(payload.size());
    switch (which % 8) {
    case 0:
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
            clientTransportIndication(r, -1);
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
