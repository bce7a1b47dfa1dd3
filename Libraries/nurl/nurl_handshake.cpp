// Control messages of class 0: the SYN / SAK / SAA handshake, keep-alives, error notices and
// the connection indication.
#include "nurl/nurl.h"

#include "nurl/nurl_local.h"

namespace {

using namespace Nurl::Control;

NURL_CALLBACK* g_control[256];
NurlIndicationHandler g_indicationHandler;
// Shared by both ends of an indication: the check word is the token XOR this.
constexpr uint32_t kIndicationMask = 0x5A3C96E1u;

struct HandshakeFields {
    uint16_t version = 0;
    uint32_t timeout = 0;
    uint32_t random = 0;
    uint64_t key = 0;
};

const char* messageName(uint8_t y) { return y == Syn ? "SYN" : y == Sak ? "SYN_ACK" : "SYN_ACK_ACK"; }

int packHandshake(ACTION_OBJECT* a, uint16_t version)
{
    ENDPOINT* e = a->endpoint;
    uint32_t timeout = uint32_t(e->timeoutMs);
    uint32_t random = nurlRandom32();
    uint64_t key = e->impl->localKey;
    int32_t o = nurlPackUInt16(1, a->buffer, a->bitOffset, &version, 16);
    o = nurlPackUInt32(1, a->buffer, o, &timeout, 24);
    o = nurlPackUInt32(1, a->buffer, o, &random, 32);
    o = nurlPackUInt64(1, a->buffer, o, &key, 64);
    e->lastKeepAliveMs = nurlClock64;
    return a->bitOffset = o;
}

int readHandshake(ACTION_OBJECT* a, HandshakeFields* f)
{
    int32_t o = nurlPackUInt16(0, a->buffer, a->bitOffset, &f->version, 16);
    o = nurlPackUInt32(0, a->buffer, o, &f->timeout, 24);
    o = nurlPackUInt32(0, a->buffer, o, &f->random, 32);
    o = nurlPackUInt64(0, a->buffer, o, &f->key, 64);
    return a->bitOffset = o;
}

// The common state check: 0 to go on, else the receiver's result.
int checkState(ACTION_OBJECT* a, uint8_t y)
{
    ENDPOINT* e = a->endpoint;
    switch (e->state) {
    case NURL_STATE_OPEN:
        NURL_LOG(DMS_ASSERT, "t:%d duplicate %s received, dropping connection", a->t, messageName(y));
        nurlCloseEndpoint(e);
        return -NURL_EDUPLICATE;
    case NURL_STATE_CLOSED:
        return -NURL_ENOTCONN;
    case NURL_STATE_LISTENING:
        // A stream listener only accepts; a handshake message reaching it is the peer's fault.
        if (e->protocol == PROTOCOL_TCP || e->protocol == PROTOCOL_CTRL) {
            NURL_LOG(DMS_ASSERT, "t:%d %s received on a listener, dropped", a->t, messageName(y));
            return -NURL_EINVAL;
        }
        break;
    default:
        break;
    }
    // Only a connection a listener accepted answers SYN and SAA; only a connector takes SAK.
    bool accepted = e->parent != nullptr;
    bool connector = !accepted && e->state == NURL_STATE_OPENING;
    if ((y == Sak && !connector) || (y != Sak && !accepted)) {
        NURL_LOG(DMS_ASSERT, "t:%d %s refused: not a %s", a->t, messageName(y),
                 y == Sak ? "connecting endpoint" : "connection accepted by a listener");
        return -NURL_EINVAL;
    }
    return 0;
}

uint16_t negotiate(ENDPOINT* e, uint16_t peerVersion)
{
    if (e->protocol != PROTOCOL_TCP || e->privileged) {
        NURL_LOG(DMS_MESSAGE, "t:%d non-client connection, disabling encryption", e->index);
        return 0;
    }
    return peerVersion > Nurl::VersionPlain ? Nurl::VersionScrambled : Nurl::VersionPlain;
}

int receiveSyn(ACTION_OBJECT* a)
{
    if (int rc = checkState(a, Syn))
        return rc;
    HandshakeFields f;
    if (readHandshake(a, &f) < 0)
        return a->bitOffset;
    ENDPOINT* e = a->endpoint;
    e->impl->offeredVersion = negotiate(e, f.version);
    e->impl->peerKey = f.key;
    NurlSockAddr saved = e->destinationAddress;
    e->destinationAddress = e->peerAddress;
    const uint32_t generation = e->generation;
    int rc = nurlSendCallback(e, g_control[Sak], nullptr, NURL_ROUTE_SOCKET);
    if (e->generation == generation && e->inUse)
        e->destinationAddress = saved;
    return rc < 0 ? rc : a->bitOffset;
}

int receiveSak(ACTION_OBJECT* a)
{
    if (int rc = checkState(a, Sak))
        return rc;
    HandshakeFields f;
    if (readHandshake(a, &f) < 0)
        return a->bitOffset;
    ENDPOINT* e = a->endpoint;
    uint16_t version = negotiate(e, f.version);
    nurlSetTimeout(e, int(f.timeout));
    e->impl->offeredVersion = version;
    e->impl->peerKey = f.key;
    NURL_LOG(DMS_DEBUG, "t:%d at:%d negotiated nurl version:%04x timeout: %d", a->t, e->index, unsigned(version),
             e->timeoutMs);
    e->destinationAddress = e->peerAddress;
    int rc = nurlConnectSocket(e);
    if (rc < 0) {
        NURL_LOG(DMS_ASSERT, "t:%d failed to connect endpoint %d", a->t, rc);
        nurlCloseEndpoint(e);
        return rc;
    }
    rc = nurlSendCallback(e, g_control[Saa], nullptr, NURL_ROUTE_SOCKET);
    if (rc < 0) {
        NURL_LOG(DMS_ASSERT, "t:%d cant send SYN_ACK_ACK callback %d", a->t, rc);
        nurlCloseEndpoint(e);
        return rc;
    }
    // From the next packet on; the handshake itself always travels plain.
    e->impl->activeVersion = e->impl->offeredVersion;
    if (e->onConnect) {
        NURL_LOG(DMS_NOTICE, "t:%d connected calling callback", e->index);
        NurlConnectHandler handler = e->onConnect;
        handler(*e);
    }
    return a->bitOffset;
}

int receiveSaa(ACTION_OBJECT* a)
{
    HandshakeFields f;
    if (readHandshake(a, &f) < 0)
        return a->bitOffset;
    const int32_t offset = a->bitOffset;
    if (int rc = checkState(a, Saa))
        return rc;
    ENDPOINT* e = a->endpoint;
    uint16_t version = negotiate(e, f.version);
    e->impl->offeredVersion = e->impl->activeVersion = version;
    e->destinationAddress = e->peerAddress;
    nurlConnectSocket(e);
    ENDPOINT* listener = e->parent;
    NURL_LOG(DMS_DEBUG, "t:%d done handshaking calling doAccept(t:%d)", listener->index, e->index);
    if (listener->onConnect) {
        NurlConnectHandler handler = listener->onConnect;
        handler(*e);
    }
    return offset;
}

int packKeepAlive(ACTION_OBJECT* a)
{
    uint8_t random = uint8_t(nurlRandom32());
    a->endpoint->lastKeepAliveMs = nurlClock64;
    return a->bitOffset = nurlPackUInt8(1, a->buffer, a->bitOffset, &random, 8);
}

int receiveKeepAlive(ACTION_OBJECT* a)
{
    uint8_t random = 0;
    if ((a->bitOffset = nurlPackUInt8(0, a->buffer, a->bitOffset, &random, 8)) < 0)
        return a->bitOffset;
    int rc = nurlSendCallback(a->endpoint, g_control[KeepAliveReply], nullptr, NURL_ROUTE_SOCKET);
    return rc < 0 ? rc : a->bitOffset;
}

int receiveKeepAliveReply(ACTION_OBJECT* a)
{
    uint8_t random = 0;
    return a->bitOffset = nurlPackUInt8(0, a->buffer, a->bitOffset, &random, 8);
}

int receiveErrorNotice(ACTION_OBJECT* a)
{
    int32_t code = 0;
    if ((a->bitOffset = nurlPackInt32(0, a->buffer, a->bitOffset, &code, 32)) < 0)
        return a->bitOffset;
    nurlTakeError(a->endpoint, code, nullptr);
    return a->bitOffset;
}

int packIndication(ACTION_OBJECT* a)
{
    auto* record = static_cast<nurlIndicationRecord*>(a->userData);
    if (!record)
        return -NURL_EINVAL;
    return nurlSerializeIndication(1, a, record);
}

int receiveIndication(ACTION_OBJECT* a)
{
    nurlIndicationRecord record;
    if (nurlSerializeIndication(0, a, &record) < 0)
        return a->bitOffset;
    if (!g_indicationHandler) {
        NURL_LOG(DMS_ASSERT, "t:%d connection indication without a handler", a->t);
        return -NURL_EINVAL;
    }
    return g_indicationHandler(record, a->t) < 0 ? -NURL_EINVAL : a->bitOffset;
}

} // namespace

int nurlSerializeIndication(int mode, ACTION_OBJECT* a, nurlIndicationRecord* r)
{
    uint8_t route = uint8_t(r->route);
    uint32_t check = r->token ^ kIndicationMask;
    uint64_t reserved = 0;
    if (!mode)
        r->route = 0;
    int32_t o = nurlPackUInt8(mode, a->buffer, a->bitOffset, &route, 8);
    o = nurlPackUInt32(mode, a->buffer, o, &r->address, 32);
    o = nurlPackUInt32(mode, a->buffer, o, &check, 32);
    o = nurlPackUInt16(mode, a->buffer, o, &r->port, 16);
    o = nurlPackUInt32(mode, a->buffer, o, &r->token, 32);
    o = nurlPackUInt64(mode, a->buffer, o, &reserved, 64);
    if (!mode)
        r->route = route;
    return a->bitOffset = o;
}

void nurlSetIndicationHandler(NurlIndicationHandler handler) { g_indicationHandler = std::move(handler); }

NURL_CALLBACK* nurlControlCallback(uint8_t y) { return g_control[y]; }

void nurlInstallSystemCallbacks()
{
    auto install = [](uint8_t y, NurlCallbackFn packer, NurlCallbackFn receiver) {
        NurlCallbackRequest r;
        r.x = Nurl::Module::CallbackX;
        r.y = y;
        r.sendPacker = std::move(packer);
        r.receiver = std::move(receiver);
        g_control[y] = nurlRegisterSystemCallback(r);
    };
    install(Syn, [](ACTION_OBJECT* a) { return packHandshake(a, Nurl::VersionScrambled); }, receiveSyn);
    auto packAnswer = [](ACTION_OBJECT* a) { return packHandshake(a, a->endpoint->impl->offeredVersion); };
    install(Sak, packAnswer, receiveSak);
    install(Saa, packAnswer, receiveSaa);
    install(KeepAlive, packKeepAlive, receiveKeepAlive);
    install(KeepAliveReply, packKeepAlive, receiveKeepAliveReply);
    install(Indication, packIndication, receiveIndication);
    install(ErrorNotice, nullptr, receiveErrorNotice);
}

int nurlSendSyn(ENDPOINT* e) { return nurlSendCallback(e, g_control[Syn], nullptr, NURL_ROUTE_SOCKET); }
int nurlSendKeepAlive(ENDPOINT* e) { return nurlSendCallback(e, g_control[KeepAlive], nullptr, NURL_ROUTE_SOCKET); }
