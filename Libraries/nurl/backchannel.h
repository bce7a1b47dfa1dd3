#pragma once
// Encrypted back channel: a second, reliable and ordered path beside a transport endpoint.
//
// It runs over one ENet connection. The server role (made on a listening endpoint) holds a key
// pair made at start; a client connects only with the server's public key and a secret that
// the server handed it on the main connection for one accepted endpoint, and every message
// after the key exchange travels in an authenticated secret box. Route-0 sends go over the
// channel once it is up; what arrives on it reaches the same receivers as socket packets.
//
// Main thread only: ENet runs no threads of its own, and the channel is serviced from the end
// of nurlPoll (nurlServiceBackChannels).
#include "nurl/nurl.h"

#include <cstddef>
#include <cstdint>

// Results of nurlRakConnect; 654323 is also the error a connected channel reports when it stops.
constexpr int NURL_RAK_CONNECTING = 654322;
constexpr int NURL_RAK_REFUSED = 654323;

constexpr int NURL_RAK_KEY_BYTES = 32;
constexpr int NURL_RAK_SECRET_BYTES = 32;

// What the server gives a client on the main connection: its public key and the secret that
// binds the client's channel to the client's accepted endpoint.
struct NurlRakServerKey {
    uint8_t publicKey[NURL_RAK_KEY_BYTES] = {};
    uint8_t secret[NURL_RAK_SECRET_BYTES] = {};
};

struct NurlBackChannel;

// Makes a back-channel object for endpoint (not started). peerIndex: in client role the index
// the server gave for this connection (written into every data message); 0 in server role.
// The endpoint owns it through its backChannel field; the caller stores it there.
NurlBackChannel* nurlRakCreate(ENDPOINT* endpoint, bool serverRole, uint16_t port, int32_t peerIndex);
// Starts the object: server role binds UDP on its port and makes a fresh key pair.
bool nurlRakBackchannelInit(NurlBackChannel* channel);
// Client role: connects to the endpoint's peer. NURL_RAK_CONNECTING or NURL_RAK_REFUSED (also
// for an all-zero key: the channel never connects without the server's key).
int nurlRakConnect(NurlBackChannel* channel, const NurlRakServerKey& key, int t);
// Services every active endpoint's channel; nurlPoll runs it after each pass.
void nurlServiceBackChannels();
void nurlRakUpdate(NurlBackChannel* channel);
// Sends a completed packet (sequence byte 0, not scrambled). False: the caller uses the socket.
bool nurlRakSend(NurlBackChannel* channel, Nurl::Packet* packet, ENDPOINT* endpoint);
void nurlRakStop(NurlBackChannel* channel);
// Stops and frees an object; the caller clears the endpoint's backChannel first.
void nurlRakDestroy(NurlBackChannel* channel);
// Endpoint close: a client-role channel is stopped and destroyed; an accepted endpoint of a
// server-role listener loses its association.
void disconnectPeer(ENDPOINT* endpoint);
void nurlRakDisconnectEndpoint(NurlBackChannel* channel, ENDPOINT* endpoint);

// Server role: makes the secret for an accepted endpoint of a listener with a started channel
// and fills key with it and the listener's public key. False when there is no such channel.
bool nurlRakIssueKey(ENDPOINT* accepted, NurlRakServerKey* key);
bool nurlRakIsStarted(const NurlBackChannel* channel);
bool nurlRakIsConnected(const NurlBackChannel* channel);
bool nurlRakIsConnecting(const NurlBackChannel* channel);

// The transport's calls: an endpoint opened with a back channel (mode as nurlOpenEndpoint),
// a route-0 packet offered by the send path (true when the channel took it), and an endpoint
// being recycled.
void nurlBackChannelOnOpen(ENDPOINT* endpoint, int mode);
bool nurlBackChannelOffer(ENDPOINT* endpoint, Nurl::Packet* packet);
void nurlBackChannelOnRecycle(ENDPOINT* endpoint);

// Millisecond clock of the statistics report; null restores nurlClock64. For tests.
void nurlRakSetClock(uint64_t (*clock)());
// Tests and the fuzz target: a client-role channel taken as connected, whose incoming boxes open
// under rx (nonces from 0); and one frame handled as if it had come from its peer.
void nurlRakKeyForTest(NurlBackChannel* channel, const uint8_t rx[NURL_RAK_KEY_BYTES]);
void nurlRakReceiveForTest(NurlBackChannel* channel, const uint8_t* frame, size_t count);
