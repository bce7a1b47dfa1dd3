// The receive path on hostile bytes, in memory: the first byte picks the endpoint (stream or
// datagram, opening, open or listening, privileged, scrambled); the rest arrives as stream bytes
// in reads of varying size, or as datagrams whose sizes the input chooses. Framing, handshake,
// order and access checks and the receivers all run; no socket is involved, so the fuzzer
// reaches depth at memory speed.
// fuzz-libs: nurl
#include "nurl/nurl.h"
#include "nurl/nurl_local.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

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
}

bool alive(const ENDPOINT* e, uint32_t generation)
{
    return e->inUse && e->generation == generation && e->state != NURL_STATE_CLOSED;
}

// As a socket read would: first into a large packet being assembled, then into the buffer.
size_t feedStream(ENDPOINT* e, const uint8_t* data, size_t size)
{
    ENDPOINTImpl* impl = e->impl;
    NurlStreamBuffer& b = impl->stream;
    if (!b.bytes)
        b.bytes.reset(new uint8_t[NurlStreamBuffer::Capacity]);
    if (b.start > 0) {
        memmove(b.bytes.get(), b.bytes.get() + b.start, b.end - b.start);
        b.end -= b.start;
        b.start = 0;
    }
    size_t used = 0;
    if (DATA_GRAM* d = impl->current) {
        size_t part = d->length - e->received;
        part = part < size ? part : size;
        memcpy(d->contents + e->received, data, part);
        e->received += uint32_t(part);
        used += part;
    }
    size_t room = NurlStreamBuffer::Capacity - b.end;
    size_t part = size - used < room ? size - used : room;
    memcpy(b.bytes.get() + b.end, data + used, part);
    b.end += uint32_t(part);
    return used + part;
}

void runStream(ENDPOINT* e, uint32_t generation, const uint8_t* data, size_t size)
{
    size_t at = 0;
    // Read sizes vary with the input so packets split across reads at many places.
    size_t chunk = size > 0 ? 1 + data[0] % 97 : 1;
    while (at < size && alive(e, generation)) {
        size_t want = size - at < chunk ? size - at : chunk;
        at += feedStream(e, data + at, want);
        chunk = chunk * 3 + 1;
        for (int k = 0; k < NurlStreamPacketsPerPass && alive(e, generation); ++k) {
            DATA_GRAM* d = nullptr;
            int rc = nurlTakeStreamPacket(e, &d);
            if (rc == -11)
                break;
            if (rc < 0) {
                nurlCloseEndpoint(e);
                return;
            }
            nurlReceive(e, d);
            nurlFreeDatagram(d);
        }
    }
}

void runDatagrams(ENDPOINT* e, uint32_t generation, const uint8_t* data, size_t size)
{
    size_t at = 0;
    while (at + 2 <= size && alive(e, generation)) {
        size_t n = (size_t(data[at]) << 8 | data[at + 1]) % 1500;
        at += 2;
        if (n > size - at)
            n = size - at;
        DATA_GRAM* d = nurlAllocDatagram(1404);
        memcpy(d->contents, data + at, n < 1400 ? n : 1400);
        at += n;
        int rc = nurlAdmitDatagram(e, d, int64_t(n < 1400 ? n : 1400), e->destinationAddress.address,
                                   e->destinationAddress.port, n);
        if (rc < 0) {
            nurlCloseEndpoint(e);
            return;
        }
        while (alive(e, generation) && !e->impl->receiveQueue.empty()) {
            DATA_GRAM* q = e->impl->receiveQueue.front();
            e->impl->receiveQueue.pop_front();
            nurlReceive(e, q);
            nurlFreeDatagram(q);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    start();
    const uint8_t mode = data[0];
    const bool stream = (mode & 4) == 0;
    // Bit 4: a listener, which only takes handshake messages (and must drop them unharmed).
    const uint8_t state = (mode & 16) ? NURL_STATE_LISTENING : (mode & 1) ? NURL_STATE_OPEN : NURL_STATE_OPENING;
    ENDPOINT* e = nurlAllocEndpoint(state, 30000, stream ? PROTOCOL_TCP : PROTOCOL_UDP);
    if (!e)
        return 0;
    const uint32_t generation = e->generation;
    e->peerAddress = e->destinationAddress = NurlSockAddr{2, 40000, 0x7F000001};
    e->localAddress = NurlSockAddr{2, 30000, 0x7F000001};
    e->connected = true;
    e->privileged = (mode & 2) != 0;
    if (mode & 8)
        e->impl->activeVersion = Nurl::VersionScrambled;
    if (stream)
        runStream(e, generation, data + 1, size - 1);
    else
        runDatagrams(e, generation, data + 1, size - 1);
    if (e->inUse && e->generation == generation)
        nurlCloseEndpoint(e);
    nurlPoll(0);
    nurlReapDeadEndpoints();
    return 0;
}
