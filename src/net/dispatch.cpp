/*
 * Hands decoded host messages to the client that owns the connection, and starts or checks the
 * encrypted back channel to the cell host. The assignment and chat receivers look the client up by
 * connection index and merely log when there is none. The back channel hangs on the connection's
 * endpoint: connecting first stops the one in place, then reuses or creates the channel object,
 * and clientBackchannelActive later tells whether the handshake has finished.
 */
#include "net/dispatch.h"

#include "net/client.h"
#include "net/hoststate.h"
#include "net/netjournal.h"
#include "net/sto.h"
#include "nurl/backchannel.h"
#include "nurl/dms.h"

#include <cstring>

// When false, clientBackchannelConnect still stops a running channel but starts no new one.
bool clientBackchannelEnabled = true;

void clientMapAssigned(int t, uint32_t on, uint32_t address, uint32_t port)
{
    vy7::Client* client = vy7::Client::FromNurlIndex(t);
    if (!client) {
        clientPrintf("t:%d aMap/no client", t);
        return;
    }
    clientPrintf("t:%d on:%u h:%u p:%u aMap", t, on, address, port);
    client->ProcessMapAssigned(on, address, port);
}

void clientCellAssigned(int t, uint32_t on, uint32_t address, uint32_t port)
{
    vy7::Client* client = vy7::Client::FromNurlIndex(t);
    if (!client) {
        clientPrintf("t:%d aCell/no client", t);
        return;
    }
    clientPrintf("t:%d on:%u h:%u p:%u aCell", t, on, address, port);
    client->ProcessCellAssigned(on, address, port);
}

// One routine serves both directions by mode, so the field order can't differ between writing and
// reading.
int32_t clientPackChatServerInfo(int mode, ACTION_OBJECT* a, ChatServerInfo* r)
{
    int32_t at = nurlPackUInt32(mode, a->buffer, a->bitOffset, &r->loginWord, 0);
    at = nurlPackUInt32(mode, a->buffer, at, &r->address, 0);
    at = nurlPackUInt16(mode, a->buffer, at, &r->port, 0);
    return a->bitOffset = at < 0 ? -NURL_EINVAL : at;
}

int clientReceiveChatServerInfo(ACTION_OBJECT* a)
{
    ChatServerInfo r;
    if (clientPackChatServerInfo(0, a, &r) < 0)
        return -NURL_EINVAL;
    vy7::Client* client = vy7::Client::FromNurlIndex(a->t);
    // The record has been read in full by now, so the message is consumed even though nobody takes
    // it.
    if (!client) {
        clientPrintf("t:%d srvInf/no client", a->t);
        return a->bitOffset;
    }
    clientPrintf("t:%d srvInf", a->t);
    client->ProcessChatServerInfo(r);
    r.loginWord = 0;
    return a->bitOffset;
}

// An existing channel is stopped before the settings are looked at, so a call with enable false or
// without keys works as a disconnect and returns false.
bool clientBackchannelConnect(int32_t value, uint16_t port, int t, bool enable, const uint8_t* keys)
{
    ENDPOINT* e = nurlEndpointByIndex(t);
    if (e && e->backChannel)
        nurlRakStop(static_cast<NurlBackChannel*>(e->backChannel));
    if (!e)
        dmsLog(__FILE__, __LINE__, DMS_WARNING, "Endpoint not found for backchannel disconnect for nurl index %d", t);
    // Our back channel never connects without the server's key.
    if (!clientBackchannelEnabled || !enable || !keys)
        return false;
    // Looked up afresh, as the stop above may have run and the first lookup may have found
    // nothing.
    e = nurlEndpointByIndex(t);
    if (!e) {
        dmsLog(__FILE__, __LINE__, DMS_WARNING, "Endpoint not found for backchannel connect for nurl index %d", t);
        return false;
    }
    auto* channel = static_cast<NurlBackChannel*>(e->backChannel);
    // The channel object stays on its endpoint across reconnects; it is created once and only
    // initialised again afterwards.
    if (!channel) {
        channel = nurlRakCreate(e, false, port, value);
        e->backChannel = channel;
    }
    nurlRakBackchannelInit(channel);
    NurlRakServerKey key;
    std::memcpy(key.publicKey, keys, NURL_RAK_KEY_BYTES);
    std::memcpy(key.secret, keys + NURL_RAK_KEY_BYTES, NURL_RAK_SECRET_BYTES);
    int r = nurlRakConnect(channel, key, t);
    // Written through a volatile pointer, since the compiler could otherwise drop stores to a
    // local that is not read again. It happens before the result is examined, so each outcome
    // below leaves the secret wiped.
    volatile uint8_t* wipe = key.secret;
    for (int i = 0; i < NURL_RAK_SECRET_BYTES; ++i)
        wipe[i] = 0;
    // True means that the handshake has begun, not that the channel is usable yet.
    if (r == NURL_RAK_CONNECTING) {
        netJournal("chatWPrintfColored 0xff00ff00 %s", "connect.netcode3.enabled");
        return true;
    }
    if (r == NURL_RAK_REFUSED)
        netJournal("chatWPrintfColored 0xff00ffff %s", "connect.netcode3.failed");
    return false;
}

bool clientBackchannelActive()
{
    GameClient* client = GameClient::existing();
    int t = clientCellConnection(client);
    // A negative index means that there is no cell connection, and so no endpoint to ask.
    if (t < 0)
        return false;
    ENDPOINT* e = nurlEndpointByIndex(t);
    return e && e->backChannel && nurlRakIsConnected(static_cast<NurlBackChannel*>(e->backChannel));
}
