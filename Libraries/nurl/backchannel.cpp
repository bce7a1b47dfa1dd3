// Encrypted back channel over ENet: key exchange, secret boxes, the message ids the update acts
// on, statistics, stop and the association of peers with endpoints.
//
// Frames on ENet channel 0 (reliable, ordered):
//   hello  client -> server  [1][client public key 32][box: secret 32, peer index s32 BE]
//   sealed both ways         [2][box: id 1, body]
// Boxes are crypto_secretbox under the crypto_kx session key of their direction, the nonce the
// count of boxes already sent that way. Sealed ids: 16 accepted (server -> client), 134 data:
//   [134][sender's peer index s32 BE][packet header 8, sequence 0][payload]
#include "nurl/backchannel.h"

#include "nurl/nurl_local.h"

#include <enet/enet.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kFrameHello = 1;
constexpr uint8_t kFrameSealed = 2;
constexpr uint8_t kIdMismatch = 12;
constexpr uint8_t kIdAccepted = 16;
constexpr uint8_t kIdAttemptFailed = 17;
constexpr uint8_t kIdData = 134;
constexpr size_t kDataHead = 1 + 4;                       // id, peer index
constexpr size_t kDataPayload = kDataHead + Nurl::HeaderBytes;
static_assert(kDataPayload == 13, "the payload of a data message starts at byte 13");
constexpr size_t kHelloPlain = NURL_RAK_SECRET_BYTES + 4;
constexpr size_t kHelloBytes = 1 + crypto_kx_PUBLICKEYBYTES + crypto_secretbox_MACBYTES + kHelloPlain;
constexpr uint32_t kGoodbye = 1;                          // disconnect data of an orderly close
constexpr uint64_t kStatsIntervalMs = 5000;
constexpr enet_uint32 kPeerTimeoutMs = 30000;

struct PeerId {
    uint64_t guid;
    uint16_t index;
    bool operator<(const PeerId& o) const { return guid != o.guid ? guid < o.guid : index < o.index; }
};

// ENet resets a peer before it reports its disconnection, so a session keeps the peer's identity.
struct Session {
    PeerId id{0, 0};
    uint8_t rx[crypto_kx_SESSIONKEYBYTES] = {};
    uint8_t tx[crypto_kx_SESSIONKEYBYTES] = {};
    uint64_t rxCount = 0;
    uint64_t txCount = 0;
    uint64_t startMs = 0;
    bool keyed = false;
    ~Session() { sodium_memzero(this, sizeof *this); }
};

struct Counters {
    uint64_t pushed = 0, sent = 0, processed = 0, ignored = 0;
};

// Secrets issued for accepted endpoints, by table index and allocation.
struct Issued {
    uint32_t generation = 0;
    bool valid = false;
    uint8_t secret[NURL_RAK_SECRET_BYTES] = {};
};

std::map<PeerId, ENDPOINT*> g_peerMap;
Issued g_issued[Nurl::MaxConnections];
uint64_t (*g_clock)() = nullptr;
bool g_libraries = false;

uint64_t now() { return g_clock ? g_clock() : nurlClock64; }

bool startLibraries()
{
    if (!g_libraries)
        g_libraries = sodium_init() >= 0 && enet_initialize() == 0;
    return g_libraries;
}

PeerId idOf(const ENetPeer* p) { return PeerId{p->connectID, p->incomingPeerID}; }

std::string guidText(PeerId id)
{
    char text[32];
    snprintf(text, sizeof text, "%08x:%u", unsigned(id.guid), unsigned(id.index));
    return text;
}

// ENet keeps addresses in network order.
uint32_t toEnet(uint32_t hostOrder)
{
    uint8_t b[4] = {uint8_t(hostOrder >> 24), uint8_t(hostOrder >> 16), uint8_t(hostOrder >> 8), uint8_t(hostOrder)};
    uint32_t v;
    memcpy(&v, b, 4);
    return v;
}

uint32_t fromEnet(uint32_t networkOrder)
{
    uint8_t b[4];
    memcpy(b, &networkOrder, 4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

std::string addressText(const ENetPeer* p)
{
    return std::string(nurlFormatAddress(fromEnet(p->address.host))) + "|" + std::to_string(p->address.port);
}

void nonceOf(uint64_t count, uint8_t nonce[crypto_secretbox_NONCEBYTES])
{
    memset(nonce, 0, crypto_secretbox_NONCEBYTES);
    for (int i = 0; i < 8; ++i)
        nonce[i] = uint8_t(count >> (8 * i));
}

std::vector<uint8_t> seal(Session* s, const uint8_t* plain, size_t count)
{
    std::vector<uint8_t> frame(1 + crypto_secretbox_MACBYTES + count);
    frame[0] = kFrameSealed;
    uint8_t nonce[crypto_secretbox_NONCEBYTES];
    nonceOf(s->txCount++, nonce);
    crypto_secretbox_easy(frame.data() + 1, plain, count, nonce, s->tx);
    return frame;
}

bool unseal(Session* s, const uint8_t* frame, size_t count, std::vector<uint8_t>* plain)
{
    if (!s->keyed || count < 1 + crypto_secretbox_MACBYTES || frame[0] != kFrameSealed)
        return false;
    plain->resize(count - 1 - crypto_secretbox_MACBYTES);
    uint8_t nonce[crypto_secretbox_NONCEBYTES];
    nonceOf(s->rxCount, nonce);
    if (crypto_secretbox_open_easy(plain->data(), frame + 1, count - 1, nonce, s->rx) != 0)
        return false;
    ++s->rxCount;
    return true;
}

bool sendFrame(ENetPeer* peer, const std::vector<uint8_t>& frame)
{
    ENetPacket* packet = enet_packet_create(frame.data(), frame.size(), ENET_PACKET_FLAG_RELIABLE);
    if (!packet)
        return false;
    if (enet_peer_send(peer, 0, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

int32_t readIndex(const uint8_t* p) { return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]); }

void writeIndex(uint8_t* p, int32_t v)
{
    p[0] = uint8_t(uint32_t(v) >> 24);
    p[1] = uint8_t(uint32_t(v) >> 16);
    p[2] = uint8_t(uint32_t(v) >> 8);
    p[3] = uint8_t(v);
}

} // namespace

struct NurlBackChannel {
    ENetHost* peer = nullptr;
    uint8_t publicKey[crypto_kx_PUBLICKEYBYTES] = {};
    uint8_t secretKey[crypto_kx_SECRETKEYBYTES] = {};
    uint16_t socketPort = 0;
    uint16_t port = 0;
    ENDPOINT* endpoint = nullptr;
    bool serverRole = false;
    int32_t peerIndex = 0;
    bool started = false;
    bool connected = false;
    bool connecting = false;
    uint64_t lastStatsMs = 0;
    // Client role: the server peer and its session.
    ENetPeer* remote = nullptr;
    Session session;
    uint8_t secret[NURL_RAK_SECRET_BYTES] = {};
    // Statistics: running totals and the totals at the last report.
    Counters total;
    Counters atReport;
    uint64_t sentAtReport = 0;
    uint64_t receivedAtReport = 0;
    // An update in progress defers the object's deletion to its end.
    int busy = 0;
    bool doomed = false;

    ~NurlBackChannel()
    {
        sodium_memzero(secretKey, sizeof secretKey);
        sodium_memzero(secret, sizeof secret);
    }
};

namespace {

NurlBackChannel* channelOf(const ENDPOINT* e) { return e ? static_cast<NurlBackChannel*>(e->backChannel) : nullptr; }

Session* sessionOf(NurlBackChannel* c, ENetPeer* p) { return c->serverRole ? static_cast<Session*>(p->data) : &c->session; }

void dropSession(ENetPeer* p)
{
    delete static_cast<Session*>(p->data);
    p->data = nullptr;
}

PeerId keyOf(const ENetPeer* p)
{
    const auto* s = static_cast<const Session*>(p->data);
    return s ? s->id : idOf(p);
}

ENDPOINT* mappedEndpoint(const ENetPeer* p)
{
    auto it = g_peerMap.find(keyOf(p));
    return it == g_peerMap.end() ? nullptr : it->second;
}

// The accepted endpoint of listener c whose issued secret this is.
ENDPOINT* endpointForSecret(NurlBackChannel* c, const uint8_t* secret)
{
    for (int t = 0; t < Nurl::MaxConnections; ++t) {
        ENDPOINT* e = nurlTableEntry(t);
        const Issued& issued = g_issued[t];
        if (e && e->inUse && !e->closed && e->parent == c->endpoint && issued.valid &&
            issued.generation == e->generation && sodium_memcmp(issued.secret, secret, NURL_RAK_SECRET_BYTES) == 0)
            return e;
    }
    return nullptr;
}

void dispatch(NurlBackChannel* c, ENetPeer* from, const std::vector<uint8_t>& m)
{
    if (m.size() < kDataPayload) {
        NURL_LOG(DMS_WARNING, "Raknet: short data message of %zu bytes from guid-%s dropped", m.size(),
                 guidText(keyOf(from)).c_str());
        ++c->total.ignored;
        return;
    }
    const int32_t index = readIndex(m.data() + 1);
    if (index < 1)
        NURL_LOG(DMS_WARNING, "Raknet: recevied bad index from client: %d", index);
    NURL_LOG(DMS_DEBUG, "Data packet received from client: %d with guid: %s", index, guidText(keyOf(from)).c_str());
    // The server knows its client's endpoint from the hello's secret, never from this index.
    ENDPOINT* e = c->serverRole ? mappedEndpoint(from) : c->endpoint;
    if (!e || !e->inUse) {
        NURL_LOG(DMS_WARNING, "Raknet: t:%d no endpoint located for incoming msg: guid-%s", index, guidText(keyOf(from)).c_str());
        ++c->total.ignored;
        return;
    }
    const uint8_t x = m[kDataHead + Nurl::Header::CallX];
    const uint8_t y = m[kDataHead + Nurl::Header::CallY];
    NURL_CALLBACK* cb = nurlFindCallback(x, y);
    if (!cb) {
        NURL_LOG(DMS_WARNING, "Raknet: t:%d ip:%s cb:%u,%u callback does not exist", e->index,
                 nurlFormatAddress(e->peerAddress.address), unsigned(x), unsigned(y));
        ++c->total.ignored;
        return;
    }
    if (x == Nurl::PrivilegedClass && !e->privileged) {
        NURL_LOG(DMS_ASSERT, "Raknet: t:%d ip:%s cb:%d,%d callback access denied", e->index,
                 nurlFormatAddress(e->peerAddress.address), int(x), int(y));
        ++c->total.ignored;
        return;
    }
    c->total.processed += m.size();
    // The receiver gets its own copy: it may stop this channel and free what it came in.
    std::vector<uint8_t> payload(m.begin() + long(kDataPayload), m.end());
    nurlReceiveCallback(cb, e, payload.data(), int32_t(payload.size()));
}

// Server role: a client's hello binds it to the accepted endpoint whose secret it carries.
void serverHello(NurlBackChannel* c, ENetPeer* from, const uint8_t* frame, size_t count)
{
    Session* s = sessionOf(c, from);
    if (!s) {
        enet_peer_disconnect(from, 0);
        return;
    }
    if (s->keyed) {
        NURL_LOG(DMS_WARNING, "Raknet: %s already connected, guid-%s", addressText(from).c_str(), guidText(keyOf(from)).c_str());
        return;
    }
    const uint8_t* clientKey = frame + 1;
    uint8_t plain[kHelloPlain];
    uint8_t nonce[crypto_secretbox_NONCEBYTES];
    nonceOf(0, nonce);
    bool opened = count == kHelloBytes &&
                  crypto_kx_server_session_keys(s->rx, s->tx, c->publicKey, c->secretKey, clientKey) == 0 &&
                  crypto_secretbox_open_easy(plain, frame + 1 + crypto_kx_PUBLICKEYBYTES,
                                             count - 1 - crypto_kx_PUBLICKEYBYTES, nonce, s->rx) == 0;
    if (!opened) {
        NURL_LOG(DMS_WARNING, "Raknet: %s Public Key mismatch", addressText(from).c_str());
        enet_peer_disconnect(from, 0);
        return;
    }
    s->rxCount = 1;
    s->keyed = true;
    const int32_t index = readIndex(plain + NURL_RAK_SECRET_BYTES);
    ENDPOINT* e = endpointForSecret(c, plain);
    sodium_memzero(plain, sizeof plain);
    if (!e) {
        NURL_LOG(DMS_WARNING, "Raknet: endpoint not found for NURL index %d", index);
        enet_peer_disconnect(from, 0);
        return;
    }
    NURL_LOG(DMS_DEBUG, "Raknet: nurlIndex received from client: %d with guid: %s", index, guidText(keyOf(from)).c_str());
    if (e->backChannelActive)
        nurlRakDisconnectEndpoint(c, e);
    g_peerMap[keyOf(from)] = e;
    NURL_LOG(DMS_DEBUG, "First packet from client received, enabling raknet");
    e->backChannelPeerId = from->connectID;
    e->backChannelPeerIndex = from->incomingPeerID;
    e->backChannelActive = true;
    const uint8_t accepted = kIdAccepted;
    sendFrame(from, seal(s, &accepted, 1));
}

// Client role: after ENet connects, the hello carries our key share and the secret.
void clientHello(NurlBackChannel* c)
{
    Session* s = &c->session;
    uint8_t clientPublic[crypto_kx_PUBLICKEYBYTES], clientSecret[crypto_kx_SECRETKEYBYTES];
    crypto_kx_keypair(clientPublic, clientSecret);
    int rc = crypto_kx_client_session_keys(s->rx, s->tx, clientPublic, clientSecret, c->publicKey);
    sodium_memzero(clientSecret, sizeof clientSecret);
    if (rc != 0)
        return;
    uint8_t plain[kHelloPlain];
    memcpy(plain, c->secret, NURL_RAK_SECRET_BYTES);
    writeIndex(plain + NURL_RAK_SECRET_BYTES, c->peerIndex);
    std::vector<uint8_t> frame(kHelloBytes);
    frame[0] = kFrameHello;
    memcpy(frame.data() + 1, clientPublic, sizeof clientPublic);
    uint8_t nonce[crypto_secretbox_NONCEBYTES];
    nonceOf(0, nonce);
    crypto_secretbox_easy(frame.data() + 1 + crypto_kx_PUBLICKEYBYTES, plain, sizeof plain, nonce, s->tx);
    sodium_memzero(plain, sizeof plain);
    s->txCount = 1;
    s->keyed = true;
    sendFrame(c->remote, frame);
}

void statisticsReport(NurlBackChannel* c)
{
    const uint64_t t = now();
    const double seconds = t > c->lastStatsMs ? double(t - c->lastStatsMs) / 1000.0 : 1.0;
    auto rate = [seconds](uint64_t total, uint64_t before) { return (unsigned long long)(double(total - before) / seconds); };
    for (size_t i = 0; i < c->peer->peerCount; ++i) {
        ENetPeer* p = &c->peer->peers[i];
        if (p->state != ENET_PEER_STATE_CONNECTED)
            continue;
        NURL_LOG(DMS_MESSAGE, "****************************");
        NURL_LOG(DMS_MESSAGE, "**  Netcode Stats Update  **");
        NURL_LOG(DMS_MESSAGE, "****************************");
        NURL_LOG(DMS_MESSAGE, "Address: %s", addressText(p).c_str());
        NURL_LOG(DMS_MESSAGE, "GUID: %s", guidText(keyOf(p)).c_str());
        const Session* s = sessionOf(c, p);
        NURL_LOG(DMS_MESSAGE, "Connection time (seconds): %llu",
                 (unsigned long long)(s && nurlClock64 > s->startMs ? (nurlClock64 - s->startMs) / 1000 : 0));
        double total = p->packetsSent ? double(p->packetsLost) / double(p->packetsSent) : 0.0;
        NURL_LOG(DMS_MESSAGE, "Packet Loss: Last Second = %f, Total = %f",
                 double(p->packetLoss) / double(ENET_PEER_PACKET_LOSS_SCALE), total);
        NURL_LOG(DMS_MESSAGE, "Messages in resend buffer: %d", int(enet_list_size(&p->sentReliableCommands)));
        NURL_LOG(DMS_MESSAGE, "Messages in send buffer: Urgent - %d, High - %d, Med - %d, Low - %d", 0,
                 int(enet_list_size(&p->outgoingCommands)), 0, 0);
        NURL_LOG(DMS_MESSAGE, "User Message Bytes Pushed: %llu, %llu", rate(c->total.pushed, c->atReport.pushed),
                 (unsigned long long)c->total.pushed);
        NURL_LOG(DMS_MESSAGE, "User Message Bytes Sent: %llu, %llu", rate(c->total.sent, c->atReport.sent),
                 (unsigned long long)c->total.sent);
        NURL_LOG(DMS_MESSAGE, "User Message Bytes Actual Bytes Sent: %llu, %llu",
                 rate(c->peer->totalSentData, c->sentAtReport), (unsigned long long)c->peer->totalSentData);
        NURL_LOG(DMS_MESSAGE, "User Message Bytes Resent: %llu, %llu", 0ull, 0ull);
        NURL_LOG(DMS_MESSAGE, "User Message Bytes Processed: %llu, %llu", rate(c->total.processed, c->atReport.processed),
                 (unsigned long long)c->total.processed);
        NURL_LOG(DMS_MESSAGE, "User Message Bytes Ignored:%llu, %llu", rate(c->total.ignored, c->atReport.ignored),
                 (unsigned long long)c->total.ignored);
        NURL_LOG(DMS_MESSAGE, "User Message Bytes Actual Bytes Received: %llu, %llu",
                 rate(c->peer->totalReceivedData, c->receivedAtReport), (unsigned long long)c->peer->totalReceivedData);
        NURL_LOG(DMS_MESSAGE, "**********************");
    }
    c->atReport = c->total;
    c->sentAtReport = c->peer->totalSentData;
    c->receivedAtReport = c->peer->totalReceivedData;
}

void destroy(NurlBackChannel* c)
{
    if (c->busy)
        c->doomed = true;
    else
        delete c;
}

struct BusyGuard {
    NurlBackChannel* c;
    explicit BusyGuard(NurlBackChannel* channel) : c(channel) { ++c->busy; }
    ~BusyGuard()
    {
        if (--c->busy == 0 && c->doomed)
            delete c;
    }
};

// The message id of a received frame (0 for none): a hello is handled here, a sealed frame
// opened into plain. Nothing unauthenticated is ever delivered.
uint8_t frameId(NurlBackChannel* c, ENetPeer* from, const uint8_t* frame, size_t count, std::vector<uint8_t>* plain)
{
    if (c->serverRole && count > 0 && frame[0] == kFrameHello) {
        serverHello(c, from, frame, count);
        return 0;
    }
    if (Session* s = sessionOf(c, from); s && unseal(s, frame, count, plain) && !plain->empty())
        return (*plain)[0];
    if (!c->serverRole && c->connecting) {
        NURL_LOG(DMS_WARNING, "Raknet: %s Public Key mismatch", addressText(from).c_str());
        return kIdAttemptFailed;
    }
    NURL_LOG(DMS_WARNING, "Raknet: %s message failed authentication, guid-%s", addressText(from).c_str(),
             guidText(keyOf(from)).c_str());
    enet_peer_disconnect(from, 0);
    return 0;
}

// Acts on a received message; false when the channel stopped and the update must end.
bool actOn(NurlBackChannel* c, ENetPeer* from, uint8_t id, const std::vector<uint8_t>& plain)
{
    if (id == kIdAccepted && !c->serverRole && c->connecting) {
        NURL_LOG(DMS_NOTICE, "Raknet: %s connected, guid-%s", addressText(from).c_str(), guidText(keyOf(from)).c_str());
        enet_peer_timeout(from, 0, kPeerTimeoutMs, kPeerTimeoutMs);
        c->connected = true;
        c->connecting = false;
        c->session.startMs = nurlClock64;
    } else if (id == kIdAttemptFailed) {
        NURL_LOG(DMS_WARNING, "Raknet: %s connection attempt failed", addressText(from).c_str());
        nurlRakStop(c);
        return false;
    } else if (id == kIdData && (c->serverRole ? mappedEndpoint(from) != nullptr : c->connected)) {
        dispatch(c, from, plain);
        if (!c->started || c->doomed)
            return false;
    } else if (id != 0) {
        NURL_LOG(DMS_NOTICE, "Raknet: Unknown packet id %u on guid-%s", unsigned(id), guidText(keyOf(from)).c_str());
    }
    return true;
}

} // namespace

NurlBackChannel* nurlRakCreate(ENDPOINT* endpoint, bool serverRole, uint16_t port, int32_t peerIndex)
{
    auto* c = new NurlBackChannel;
    c->endpoint = endpoint;
    c->serverRole = serverRole;
    c->port = port;
    c->socketPort = serverRole ? port : 0;
    c->peerIndex = serverRole ? 0 : peerIndex;
    return c;
}

bool nurlRakBackchannelInit(NurlBackChannel* c)
{
    c->lastStatsMs = now();
    if (!startLibraries()) {
        NURL_LOG(DMS_WARNING, "Raknet: Warning: Unable to allocate RakNet peer resource");
        return c->started;
    }
    if (c->serverRole && crypto_kx_keypair(c->publicKey, c->secretKey) != 0) {
        NURL_LOG(DMS_WARNING, "Raknet: Warning Unable to generate key for client");
        return c->started;
    }
    ENetAddress address{};
    address.host = c->endpoint ? toEnet(c->endpoint->localAddress.address) : ENET_HOST_ANY;
    address.port = c->socketPort;
    c->peer = enet_host_create(c->serverRole ? &address : nullptr, 1, 1, 0, 0);
    if (!c->peer) {
        NURL_LOG(DMS_WARNING, "Raknet: Warning: Unable to allocate RakNet peer resource");
        return c->started;
    }
    NURL_LOG(DMS_NOTICE, "RakNet: Successfully initialized backchannel on port %d", int(c->peer->address.port));
    c->started = true;
    return true;
}

int nurlRakConnect(NurlBackChannel* c, const NurlRakServerKey& key, int t)
{
    if (!c->started) {
        NURL_LOG(DMS_WARNING, "Raknet: Can't connect when not previously initialized!");
        return NURL_RAK_REFUSED;
    }
    ENDPOINT* e = nurlTableEntry(t);
    if (!e || !e->inUse || e->closed) {
        NURL_LOG(DMS_WARNING, "Raknet: Can't connect through invalid endpoint!");
        return NURL_RAK_REFUSED;
    }
    if (c->connected) {
        NURL_LOG(DMS_WARNING, "Raknet: Can't connect to already connected channel!");
        return NURL_RAK_REFUSED;
    }
    if (c->connecting) {
        NURL_LOG(DMS_WARNING, "Raknet: Can't connect to a channel in the process of connecting!");
        return NURL_RAK_REFUSED;
    }
    static const uint8_t kNoKey[NURL_RAK_KEY_BYTES] = {};
    ENetAddress address{toEnet(e->destinationAddress.address), e->destinationAddress.port};
    ENetPeer* remote = nullptr;
    if (!c->serverRole && sodium_memcmp(key.publicKey, kNoKey, NURL_RAK_KEY_BYTES) != 0)
        remote = enet_host_connect(c->peer, &address, 1, 0);
    if (!remote) {
        c->connected = c->connecting = false;
        NURL_LOG(DMS_WARNING, "Raknet: Warning: Connect() returned false - invalid public key most likely");
        return NURL_RAK_REFUSED;
    }
    memcpy(c->publicKey, key.publicKey, NURL_RAK_KEY_BYTES);
    memcpy(c->secret, key.secret, NURL_RAK_SECRET_BYTES);
    c->session = Session{};
    c->remote = remote;
    // About 12 attempts 500 ms apart before the attempt counts as failed.
    enet_peer_timeout(remote, 0, 500, 6000);
    enet_peer_ping_interval(remote, 1000);
    NURL_LOG(DMS_MESSAGE, "Raknet: Connecting to backchannel on nurlIndex: %d", t);
    c->connecting = true;
    return NURL_RAK_CONNECTING;
}

void nurlServiceBackChannels()
{
    // Most passes have no back channel at all: then there is nothing to copy.
    bool any = false;
    for (ENDPOINT* e : nurlActiveList())
        any = any || (e->inUse && channelOf(e));
    if (!any)
        return;
    // A copy: an update may close endpoints.
    std::deque<ENDPOINT*> active = nurlActiveList();
    for (ENDPOINT* e : active) {
        NurlBackChannel* c = e->inUse ? channelOf(e) : nullptr;
        if (c && (c->connected || c->connecting || (c->started && c->serverRole)))
            nurlRakUpdate(c);
    }
}

void nurlRakUpdate(NurlBackChannel* c)
{
    if (now() - c->lastStatsMs > kStatsIntervalMs) {
        if (c->peer)
            statisticsReport(c);
        c->lastStatsMs = now();
    }
    if (!c->peer || !c->started)
        return;
    BusyGuard guard(c);
    ENetEvent event;
    std::vector<uint8_t> plain;
    while (c->peer && enet_host_service(c->peer, &event, 0) > 0) {
        ENetPeer* from = event.peer;
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            if (c->serverRole) {
                NURL_LOG(DMS_NOTICE, "Raknet: %s connecting", addressText(from).c_str());
                enet_peer_timeout(from, 0, kPeerTimeoutMs, kPeerTimeoutMs);
                auto* session = new Session;
                session->id = idOf(from);
                session->startMs = nurlClock64;
                from->data = session;
            } else {
                c->session.id = idOf(from);
                clientHello(c);
            }
            break;
        case ENET_EVENT_TYPE_DISCONNECT: {
            const bool orderly = event.data == kGoodbye;
            if (!c->serverRole && c->connecting) {
                NURL_LOG(DMS_WARNING, "Raknet: %s connection attempt failed", addressText(from).c_str());
                c->remote = nullptr;
                nurlRakStop(c);
                return;
            }
            if (orderly)
                NURL_LOG(DMS_NOTICE, "Raknet: %s disconnected, guid-%s", addressText(from).c_str(), guidText(keyOf(from)).c_str());
            else
                NURL_LOG(DMS_WARNING, "Raknet: %s connection lost, guid-%s", addressText(from).c_str(),
                         guidText(keyOf(from)).c_str());
            if (!c->serverRole) {
                c->remote = nullptr;
                nurlRakStop(c);
                return;
            }
            // ENet reuses the peer slot: no endpoint may keep pointing at it.
            if (ENDPOINT* e = mappedEndpoint(from))
                nurlRakDisconnectEndpoint(c, e);
            g_peerMap.erase(keyOf(from));
            dropSession(from);
            break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
            const uint8_t id = frameId(c, from, event.packet->data, event.packet->dataLength, &plain);
            enet_packet_destroy(event.packet);
            if (!actOn(c, from, id, plain))
                return;
            break;
        }
        default:
            break;
        }
    }
}

bool nurlRakSend(NurlBackChannel* c, Nurl::Packet* p, ENDPOINT* e)
{
    if (!c->started) {
        NURL_LOG(DMS_WARNING, "Raknet: Server Could not send to backchannel, not initialized for endpoint %d", e->index);
        return false;
    }
    if (c->serverRole || c->connected) {
        ENetPeer* to = nullptr;
        Session* s = nullptr;
        if (c->serverRole) {
            NURL_LOG(DMS_DEBUG, "Server (enabled state %d) sending to client %08llx:%u, nurlIndex %d",
                     int(e->backChannelActive), (unsigned long long)e->backChannelPeerId,
                     unsigned(e->backChannelPeerIndex), e->index);
            if (e->backChannelActive && e->backChannelPeerIndex < c->peer->peerCount) {
                ENetPeer* candidate = &c->peer->peers[e->backChannelPeerIndex];
                if (candidate->state == ENET_PEER_STATE_CONNECTED && candidate->connectID == e->backChannelPeerId &&
                    mappedEndpoint(candidate) == e) {
                    to = candidate;
                    s = sessionOf(c, to);
                }
            }
        } else {
            to = c->remote;
            s = &c->session;
        }
        const char* host = nurlFormatAddress(e->destinationAddress.address);
        bool sent = false;
        if (to && s && s->keyed) {
            std::vector<uint8_t> m(kDataHead + p->m_size);
            m[0] = kIdData;
            writeIndex(m.data() + 1, c->peerIndex);
            memcpy(m.data() + kDataHead, p->m_data, p->m_size);
            m[kDataHead + Nurl::Header::Tag] = 0;
            c->total.pushed += m.size();
            sent = sendFrame(to, seal(s, m.data(), m.size()));
            if (sent) {
                c->total.sent += m.size();
                // Out now: a caller may close the endpoint right after this send.
                enet_host_flush(c->peer);
            }
        }
        if (sent) {
            NURL_LOG(DMS_DEBUG, "Raknet: Sent data via backchannel to host %s, endpoint.nurlIndex %d, m_peerNurlIndex: %d",
                     host, e->index, c->peerIndex);
            return true;
        }
        NURL_LOG(DMS_WARNING, "Raknet: Failed to send data over backchannel to host %s, nurlIndex %d", host, e->index);
        return false;
    }
    if (c->connecting) {
        NURL_LOG(DMS_INFO, "Raknet: Still waiting for connect, can't send data yet");
        return false;
    }
    NURL_LOG(DMS_WARNING, "Raknet: Client could not send through backchannel, not connected to server for endpoint %d",
             e->index);
    return false;
}

void nurlRakStop(NurlBackChannel* c)
{
    if (!c || !c->started)
        return;
    const bool wasConnected = c->connected;
    if (c->peer) {
        c->connected = c->connecting = false;
        for (size_t i = 0; i < c->peer->peerCount; ++i) {
            ENetPeer* p = &c->peer->peers[i];
            if (c->serverRole) {
                if (ENDPOINT* e = p->state != ENET_PEER_STATE_DISCONNECTED ? mappedEndpoint(p) : nullptr)
                    nurlRakDisconnectEndpoint(c, e);
                g_peerMap.erase(keyOf(p));
                dropSession(p);
            }
            if (p->state != ENET_PEER_STATE_DISCONNECTED)
                enet_peer_disconnect_now(p, kGoodbye);
        }
        enet_host_destroy(c->peer);
        c->peer = nullptr;
        c->remote = nullptr;
        c->session = Session{};
    }
    c->started = false;
    // Last, as the handler may close the endpoint and with it this channel.
    if (wasConnected && c->endpoint)
        nurlTakeError(c->endpoint, NURL_RAK_REFUSED, nullptr);
}

void nurlRakDestroy(NurlBackChannel* c)
{
    if (!c)
        return;
    nurlRakStop(c);
    destroy(c);
}

void nurlRakDisconnectEndpoint(NurlBackChannel* c, ENDPOINT* e)
{
    (void)c;
    NURL_LOG(DMS_INFO, "Raknet: t:%d Disconnecting endpoint %p", e->index, static_cast<void*>(e));
    for (auto& entry : g_peerMap)
        if (entry.second == e)
            entry.second = nullptr;
    e->backChannelPeerId = 0;
    e->backChannelPeerIndex = 0xFFFF;
    e->backChannelActive = false;
}

void disconnectPeer(ENDPOINT* e)
{
    // A client's channel, or a listener's, goes with its endpoint.
    if (NurlBackChannel* own = channelOf(e)) {
        NURL_LOG(DMS_INFO, "Raknet: disconnectPeer: Releasing endpoint %p association", static_cast<void*>(e));
        e->backChannel = nullptr;
        nurlRakStop(own);
        destroy(own);
        return;
    }
    NurlBackChannel* listener = e->parent ? channelOf(e->parent) : nullptr;
    if (listener && listener->serverRole) {
        NURL_LOG(DMS_INFO, "Raknet: disconnectPeer: Disconnecting endpoint %p", static_cast<void*>(e));
        if (e->backChannelActive && listener->peer && e->backChannelPeerIndex < listener->peer->peerCount) {
            ENetPeer* p = &listener->peer->peers[e->backChannelPeerIndex];
            if (p->connectID == e->backChannelPeerId)
                enet_peer_disconnect(p, kGoodbye);
        }
        nurlRakDisconnectEndpoint(listener, e);
    }
}

bool nurlRakIssueKey(ENDPOINT* accepted, NurlRakServerKey* key)
{
    NurlBackChannel* c = accepted && accepted->parent ? channelOf(accepted->parent) : nullptr;
    if (!c || !c->serverRole || !c->started || accepted->index < 0 || accepted->index >= Nurl::MaxConnections)
        return false;
    Issued& issued = g_issued[accepted->index];
    randombytes_buf(issued.secret, sizeof issued.secret);
    issued.generation = accepted->generation;
    issued.valid = true;
    memcpy(key->publicKey, c->publicKey, NURL_RAK_KEY_BYTES);
    memcpy(key->secret, issued.secret, NURL_RAK_SECRET_BYTES);
    return true;
}

bool nurlRakIsStarted(const NurlBackChannel* c) { return c && c->started; }
bool nurlRakIsConnected(const NurlBackChannel* c) { return c && c->connected; }
bool nurlRakIsConnecting(const NurlBackChannel* c) { return c && c->connecting; }

void nurlBackChannelOnOpen(ENDPOINT* e, int mode)
{
    const bool server = mode == NURL_STATE_LISTENING;
    NurlBackChannel* c =
        nurlRakCreate(e, server, server ? e->localAddress.port : e->destinationAddress.port, 0);
    e->backChannel = c;
    nurlRakBackchannelInit(c);
}

bool nurlBackChannelOffer(ENDPOINT* e, Nurl::Packet* p)
{
    NurlBackChannel* c = channelOf(e);
    if (!c && e->backChannelActive && e->parent)
        c = channelOf(e->parent);
    if (!c || !c->started || !(c->serverRole || c->connected))
        return false;
    return nurlRakSend(c, p, e);
}

void nurlBackChannelOnRecycle(ENDPOINT* e)
{
    for (auto& entry : g_peerMap)
        if (entry.second == e)
            entry.second = nullptr;
    if (e->index >= 0 && e->index < Nurl::MaxConnections) {
        sodium_memzero(&g_issued[e->index], sizeof g_issued[e->index]);
        g_issued[e->index].valid = false;
    }
    if (NurlBackChannel* c = channelOf(e)) {
        e->backChannel = nullptr;
        nurlRakStop(c);
        destroy(c);
    }
}

void nurlRakSetClock(uint64_t (*clock)()) { g_clock = clock; }

void nurlRakKeyForTest(NurlBackChannel* c, const uint8_t rx[NURL_RAK_KEY_BYTES])
{
    memcpy(c->session.rx, rx, sizeof c->session.rx);
    c->session.rxCount = 0;
    c->session.keyed = true;
    c->connected = true;
    c->connecting = false;
}

void nurlRakReceiveForTest(NurlBackChannel* c, const uint8_t* frame, size_t count)
{
    // A peer that never connected: disconnecting or timing it does nothing.
    static ENetPeer peer{};
    BusyGuard guard(c);
    std::vector<uint8_t> plain;
    const uint8_t id = frameId(c, &peer, frame, count, &plain);
    actOn(c, &peer, id, plain);
}
