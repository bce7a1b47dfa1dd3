#pragma once
// Nurl: caller-polled TCP and UDP endpoints carrying callback-addressed packets.
//
// Everything runs on the thread that calls it (the main thread), without locks; handlers and
// receivers run inside nurlPoll and the send calls and may re-enter them. Results: >= 0 is a
// count, index or bit offset; < 0 is -code with code one of the NURL_E* values below (error
// handlers receive the code positive). nurlErrorName names them.
#include "nurl/nurl_callback.h"
#include "nurl/nurl_pack.h"
#include "nurl/nurl_packet.h"
#include "nurl/nurl_wire.h"

#include <cstdint>
#include <functional>

// Error codes (magnitudes). 1xx follow the MSVC C library, 100xx Windows Sockets, 200xx are
// the transport's own, 401xx the game server's login refusals.
enum : int {
    NURL_ENOENT = 2,                 // no such endpoint
    NURL_EAGAIN = 11,                // PLAT_EAGAIN
    NURL_EINVAL = 22,                // invalid argument
    NURL_EMFILE = 24,                // no free endpoint
    NURL_EPIPE = 32,                 // end of stream
    NURL_ESHUTDOWN_LOCAL = 36,       // transport closing
    NURL_EILSEQ = 42,                // malformed text
    NURL_EADDRINUSE = 100,
    NURL_EADDRNOTAVAIL = 101,
    NURL_EAFNOSUPPORT = 102,
    NURL_EDUPLICATE = 103,           // duplicate handshake message
    NURL_ECONNABORTED = 106,
    NURL_ECONNREFUSED = 107,
    NURL_ECONNRESET = 108,
    NURL_EHOSTUNREACH = 110,
    NURL_ENETDOWN = 116,
    NURL_ENETRESET = 117,
    NURL_ENETUNREACH = 118,
    NURL_ENOBUFS = 119,
    NURL_ENOTCONN = 126,             // not connected, or closed
    NURL_ETIMEDOUT = 138,
    NURL_EINTR = 10004,              // PLAT_EINTR
    NURL_EWOULDBLOCK = 10035,        // PLAT_EWOULDBLOCK
    NURL_EINPROGRESS = 10036,
    NURL_EPFNOSUPPORT = 10046,
    NURL_ESHUTDOWN = 10058,
    NURL_EHOSTDOWN = 10064,
    ENURL_UNDEF_CALLBACK = 20000,
    ENURL_SERVER_SHUTDOWN = 20002,
    ENURL_ENOSPC_SEND_BUFFER = 20009,
    ENURL_ENOSPC_SEND_SOCKET = 20012,
    ENURL_OUT_OF_ORDER = 20032,
    ENURL_CONNECTION_STALLED = 20033,
    ENURL_CB_CONN_DEAD = 20034,
    ENURL_CB_SEND_NULL = 20035,
    ENURL_CB_REQ_DATA = 20036,
};

// Protocols and states of an endpoint.
enum : uint8_t { PROTOCOL_UDP = 0, PROTOCOL_TCP = 1, PROTOCOL_UDB = 2, PROTOCOL_CTRL = 3 };
enum : uint8_t { NURL_STATE_OPENING = 0, NURL_STATE_LISTENING = 1, NURL_STATE_OPEN = 2, NURL_STATE_CLOSED = 3 };

// Route flag of the sends: 0 prefers the back channel, anything else the socket.
constexpr uint8_t NURL_ROUTE_SOCKET = 4;

struct ENDPOINT;
struct ENDPOINTImpl;

using NurlConnectHandler = std::function<void(ENDPOINT&)>;
// (endpoint index, data, size, callback, code): code is positive.
using NurlErrorHandler = std::function<void(int, const uint8_t*, int, const NURL_CALLBACK*, int)>;
using NurlInterruptHandler = void (*)(int);

// An IPv4 socket address in host order.
struct NurlSockAddr {
    uint16_t family = 0;
    uint16_t port = 0;
    uint32_t address = 0;
};

// One entry of the fixed endpoint table; the caller names it by index.
struct ENDPOINT {
    uint64_t lastReceiveMs = 0;     // last complete packet read; the time-out counts from it
    uint64_t lastKeepAliveMs = 0;   // last keep-alive or handshake packed
    int16_t index = -1;
    uint8_t state = NURL_STATE_CLOSED;
    uint8_t protocol = PROTOCOL_TCP;
    uint8_t prefix[Nurl::PrefixBytes] = {};
    bool inUse = false;
    bool connected = false;
    bool ordered = false;
    bool keepAlive = false;
    bool closed = false;
    bool privileged = false;
    bool backChannelActive = false;
    bool closeReported = false;     // 126 has been reported for this connection
    uint32_t generation = 0;        // counts allocations, so a stale pointer can be told apart
    ENDPOINTImpl* impl = nullptr;
    void* backChannel = nullptr;
    uint64_t backChannelPeerId = 0;
    uint16_t backChannelPeerIndex = 0xFFFF;
    void* owner = nullptr;
    ENDPOINT* parent = nullptr;
    int64_t socket = -1;
    int32_t timeoutMs = 0;
    uint32_t received = 0;
    NurlSockAddr localAddress;
    NurlSockAddr peerAddress;
    NurlSockAddr destinationAddress;
    NurlConnectHandler onConnect;
    NurlErrorHandler onError;
};

// --- start-up, clocks, addresses, names -------------------------------------------------
// Starts the transport once per process: opens the debug message system (mode, log name),
// the socket layer, the clocks, the endpoint table and the control callbacks. -22 when it
// was started before (also after nurlClose).
int nurlInit(int outputMode, const char* logName, NurlErrorHandler defaultErrorHandler,
             NurlInterruptHandler interruptHandler);
// Closes every endpoint, frees the table and the callbacks. Final: the transport stays closed.
void nurlClose();
bool nurlIsInitialized();
bool nurlIsClosing();

extern uint64_t nurlClock64;      // monotonic milliseconds
extern int32_t nurlClockSeconds;  // calendar seconds at start advanced by nurlClock64
void nurlUpdateClock64();
void nurlStartClock64();

// "localhost" or dotted IPv4 text to a host-order address; false when it is neither.
bool nurlParseAddress(const char* text, uint32_t* address);
// "%u.%u.%u.%u" in one of 16 rotating buffers: up to 16 results may be used at once.
const char* nurlFormatAddress(uint32_t address);
void nurlFormatAddressTo(uint32_t address, char* buffer, size_t size);
// First IPv4 address of a host name, host order; 0 (with a log line) when it can't be found.
uint32_t nurlResolveHost(const char* host);
// Name of an error or close code by its magnitude.
const char* nurlErrorName(int code);
// Logs a packet's bytes in hexadecimal; never the payload of authentication classes.
void nurlDumpPacket(const ENDPOINT* endpoint, int direction, const uint8_t* bytes, size_t count);

// --- endpoints --------------------------------------------------------------------------
// Opens a connector to address:port (host order). Returns the index or -code: -36 while
// closing, -24 when all 28 entries are taken, -22 when the socket can't be made (the error
// handler gets the specific code first). Time-outs below 3000 ms (but 0) become 3000 ms.
int nurlConnect(uint32_t address, uint16_t port, NurlConnectHandler onConnect, int timeoutMs, uint8_t protocol,
                NurlErrorHandler onError, bool backChannel);
// Opens a listener on 0.0.0.0:port (address 0) or on the given address.
int nurlListen(uint16_t port, NurlConnectHandler onConnect, int timeoutMs, uint8_t protocol, NurlErrorHandler onError);
int nurlListenOn(uint32_t address, uint16_t port, NurlConnectHandler onConnect, int timeoutMs, uint8_t protocol,
                 NurlErrorHandler onError);
int nurlOpenEndpoint(int mode, int timeoutMs, uint8_t protocol, uint32_t address, uint16_t port,
                     NurlConnectHandler onConnect, NurlErrorHandler onError, bool backChannel);
// Starts closing: the error handler gets 126 once, the socket closes, the entry is recycled
// at the next reaping. Free or closed entries are left alone.
void nurlCloseEndpoint(ENDPOINT* endpoint);
void nurlCloseByIndex(int t);
void nurlRemoveEndpoint(ENDPOINT* endpoint);
// The endpoint of index t when in use, else null ("t:%d endpoint not in use" for a free one).
ENDPOINT* nurlEndpointByIndex(int t);
void* nurlGetEndpointOwner(int t);
void nurlSetEndpointOwner(int t, void* owner);
// false with code -22 (t < 0), -2 (free or out of range), -106 (closed) or -126 (not yet
// connected); else code 0 and the milliseconds since the last receive.
bool nurlEndpointStatus(int t, int* code, uint64_t* sinceReceiveMs);
void nurlReapDeadEndpoints();
void nurlFreeAllEndpoints();
void nurlOrderlyShutdown(int reason);
bool nurlHasFreeEndpoint();
void nurlTakeError(ENDPOINT* endpoint, int code, const uint8_t* data);
// Adopts a time-out and recomputes the keep-alive; returns the keep-alive interval.
int64_t nurlSetTimeout(ENDPOINT* endpoint, int timeoutMs);
int nurlConnectSocket(ENDPOINT* endpoint);
int nurlEndpointIndex(const ENDPOINT& endpoint);
uint8_t nurlEndpointState(const ENDPOINT& endpoint);
void nurlMarkConnected(ENDPOINT* endpoint);
// Active protocol version of an endpoint (scrambling is on above 0x0200), for diagnostics.
uint16_t nurlEndpointVersion(int t);

// --- send -------------------------------------------------------------------------------
// Packs callback's message with userData on endpoint t and sends it. Returns the bits the
// packer wrote or -code; a packer that runs past 1500 payload bytes gives -22 and nothing
// is sent.
int nurlSend(int t, NURL_CALLBACK* callback, void* userData, uint8_t route);
int nurlEndpointSend(ENDPOINT* endpoint, NURL_CALLBACK* callback, void* userData, uint8_t route);
int nurlSendTo(int t, uint32_t address, uint16_t port, NURL_CALLBACK* callback, void* userData);
// The common path; userData reaches the packer through its ACTION_OBJECT only.
int nurlSendCallback(ENDPOINT* endpoint, NURL_CALLBACK* callback, void* userData, uint8_t route);
// Sends a packet built directly: bytes written or queued, or -code.
int nurlSendPacket(Nurl::Packet* packet, ENDPOINT* endpoint, uint8_t route);
int nurlFlushSendQueue(ENDPOINT* endpoint);

// --- poll -------------------------------------------------------------------------------
// One pass: waits at most waitMs for socket events, runs handlers and receivers, sends
// keep-alives and enforces time-outs. Does nothing before nurlInit or after nurlClose.
// Each stream endpoint delivers up to a bound of whole packets per pass; more follow next pass.
void nurlPoll(uint64_t waitMs);
int nurlPollSockets(uint64_t waitMs);

// --- control messages -------------------------------------------------------------------
// The record of a connection indication (0, 22).
struct nurlIndicationRecord {
    uint32_t route = 0;
    uint32_t address = 0; // host order
    uint16_t port = 0;
    uint32_t token = 0;
};
// Handler the indication receiver calls (the game-server client's); negative refuses.
using NurlIndicationHandler = std::function<int(const nurlIndicationRecord&, int t)>;
void nurlSetIndicationHandler(NurlIndicationHandler handler);
// Writes (mode 1) or reads (mode 0) the indication's fields at the ACTION_OBJECT's offset.
int nurlSerializeIndication(int mode, ACTION_OBJECT* a, nurlIndicationRecord* record);
// The control callbacks, for the transport's own sends (and tests).
NURL_CALLBACK* nurlControlCallback(uint8_t y);
void nurlInstallSystemCallbacks();
