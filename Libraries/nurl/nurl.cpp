// Transport start-up, clocks, addresses, error names and the packet dump.
#include "nurl/nurl.h"

#include "nurl/nurl_local.h"
#include "platform/plat_socket.h"
#include "platform/plat_time.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

// Holds the millisecond reading stored by the last advanceClock call, so code that reads it
// between updates sees that moment, not the present one.
uint64_t nurlClock64 = 0;
int32_t nurlClockSeconds = 0;

namespace {

NurlModule g_module;
// Calendar seconds minus monotonic seconds, fixed by nurlStartClock64; until then nurlClockSeconds
// counts from the monotonic origin.
int32_t g_secondsOffset = 0;
std::once_flag g_socketsStarted;
const char kModuleVersion[] = "2.0.0.1";

char g_addressBuffers[16][16];
std::atomic<unsigned> g_addressIndex{0};

struct ErrorName {
    int code;
    const char* name;
};
// Codes are stored positive because nurlErrorName compares magnitudes; a negative entry would
// never match.
const ErrorName kErrorNames[] = {
    {11, "PLAT_EAGAIN"},
    {100, "EADDRINUSE"},
    {101, "EADDRNOTAVAIL"},
    {102, "EAFNOSUPPORT"},
    {106, "ECONNABORTED"},
    {107, "ECONNREFUSED"},
    {108, "ECONNRESET"},
    {110, "EHOSTUNREACH"},
    {116, "ENETDOWN"},
    {117, "ENETRESET"},
    {118, "ENETUNREACH"},
    {119, "ENOBUFS"},
    {126, "ENOTCONN"},
    {138, "ETIMEDOUT"},
    {10004, "PLAT_EINTR"},
    {10035, "PLAT_EWOULDBLOCK"},
    {10046, "PLAT_EPFNOSUPPORT"},
    {10058, "PLAT_ESHUTDOWN"},
    {10064, "PLAT_EHOSTDOWN"},
    {20000, "ENURL_UNDEF_CALLBACK"},
    {20002, "ENURL_SERVER_SHUTDOWN"},
    {20009, "ENURL_ENOSPC_SEND_BUFFER"},
    {20012, "ENURL_ENOSPC_SEND_SOCKET"},
    {20033, "ENURL_CONNECTION_STALLED"},
    {20034, "ENURL_CB_CONN_DEAD"},
    {20035, "ENURL_CB_SEND_NULL"},
    {20036, "ENURL_CB_REQ_DATA"},
    {40101, "LoginFail_ActivateNoLocalInfo"},
    {40102, "LoginFail_ActivateFailed"},
    {40103, "LoginFail_DespawnNoPlayer"},
    {40104, "LoginFail_DespawnError"},
    {40105, "LoginFail_ActivateNoPlayerInfo"},
    {40106, "LoginFail_AcceptBadIndex"},
    {40107, "LoginFail_AcceptBadNurl"},
    {40108, "LoginFail_AddPlayer"},
    {40109, "LoginFail_SessionValidation"},
    {40110, "LoginFail_NoSession"},
    {40111, "LoginFail_Client"},
    {40112, "LoginFail_SessionOwn"},
    {40113, "LoginFail_Validation"},
    {40114, "LoginFail_Collision"},
};

uint64_t monotonicMs()
{
    // Read on every send: a counter in nanoseconds divides by a constant, not by a runtime value.
    static const uint64_t perMs = platPerfFrequency() / 1000;
    // With a frequency of 1000000000, perMs is 1000000 and 5250000000 ticks give 5250 ms; the
    // fraction of a millisecond is dropped.
    const uint64_t ticks = platPerfCounter();
    return perMs == 1000000 ? ticks / 1000000 : ticks / perMs;
}

void advanceClock(uint64_t nowMs)
{
    // An equal reading is normal, as several updates can fall in one millisecond; only a smaller
    // one is fatal.
    if (nowMs < nurlClock64)
        NURL_FATAL("newTimeMS < nurlClock64", "Monotonic time went backwards!");
    if (nowMs > nurlClock64) {
        nurlClock64 = nowMs;
        nurlClockSeconds = int32_t(nowMs / 1000) + g_secondsOffset;
    }
}

} // namespace

NurlModule& nurlModule() { return g_module; }

void nurlUpdateClock64() { advanceClock(monotonicMs()); }

// Ties the seconds clock to the wall clock once, after which it advances with monotonic time and
// later wall clock changes don't move it. With calendar 1700000000 and nurlClock64 at 5250, the
// offset is 1699999995, so at 6000 ms nurlClockSeconds becomes 1700000001.
void nurlStartClock64()
{
    nurlUpdateClock64();
    int32_t calendar = int32_t(platWallClock100ns() / 10000000);
    g_secondsOffset = calendar - int32_t(nurlClock64 / 1000);
    // Stored directly because advanceClock used the old offset above and skips the seconds while
    // the millisecond stays the same.
    nurlClockSeconds = calendar;
}

int nurlInit(int outputMode, const char* logName, NurlErrorHandler defaultErrorHandler,
             NurlInterruptHandler interruptHandler)
{
    // Opened before the repeat check so the refusal below can be logged; on a second call an open
    // log is left as it is.
    dmsOpen(outputMode, logName);
    if (g_module.initialized) {
        NURL_LOG(DMS_ASSERT, "can't initialize nurl transport twice, must close first");
        return -NURL_EINVAL;
    }
    // Nothing to start on this platform; kept once per process like the system it stands for.
    std::call_once(g_socketsStarted, [] {});
    nurlStartClock64();
    g_module.initialized = true;
    g_module.closing = false;
    g_module.defaultErrorHandler = defaultErrorHandler;

    NURL_LOG(DMS_NOTICE, "intitializing nurl module version: %s", kModuleVersion);
    nurlPollInit();
    nurlBuildEndpointTable(defaultErrorHandler);
    nurlInstallSystemCallbacks();
    nurlUpdateClock64();

    NURL_LOG(DMS_INFO, "Initializing NurlKit transport [compiled %s %s]", __DATE__, __TIME__);
    // A null handler leaves the process's present SIGINT handling in place.
    if (interruptHandler)
        signal(SIGINT, interruptHandler);
    return 0;
}

// Does nothing before nurlInit or once closing is set, so a repeated or nested call returns at
// once. Endpoints are closed, given one poll pass, and only then freed; the log closes after that,
// so lines from those steps can still reach its file.
void nurlClose()
{
    if (!g_module.initialized || g_module.closing)
        return;
    g_module.closing = true;
    nurlCloseActiveEndpoints();
    // One pass with a short wait so the closes take effect.
    nurlPollSockets(10);
    nurlFreeAllEndpoints();
    nurlFreeDatagramPool();
    dmsClose();
    nurlFreeCallbacks();
}

bool nurlIsInitialized() { return g_module.initialized; }
bool nurlIsClosing() { return g_module.closing; }

// Addresses carry the first octet in the top byte, as 0x7F000001 for 127.0.0.1. The word localhost
// must match exactly, case included.
bool nurlParseAddress(const char* text, uint32_t* address)
{
    if (!text || !address)
        return false;
    if (strcmp(text, "localhost") == 0) {
        *address = 0x7F000001u;
        return true;
    }
    return platSocketParseIPv4(text, address);
}

void nurlFormatAddressTo(uint32_t a, char* buffer, size_t size)
{
    if (buffer && size)
        snprintf(buffer, size, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
}

// The result lies in a shared ring and must not be freed; the sixteenth later call, from any
// thread, reuses its slot, so copy text that must last. Counter wraparound keeps the slot order,
// since 16 divides the unsigned range.
const char* nurlFormatAddress(uint32_t address)
{
    char* buffer = g_addressBuffers[g_addressIndex.fetch_add(1) % 16];
    nurlFormatAddressTo(address, buffer, sizeof g_addressBuffers[0]);
    return buffer;
}

// Failure returns 0, which a caller can't tell from a host that resolves to 0.0.0.0.
uint32_t nurlResolveHost(const char* host)
{
    uint32_t address = 0;
    const char* text = "";
    int rc = platSocketResolve(host, &address, &text);
    if (rc != 0) {
        NURL_LOG(DMS_DEBUG, "getaddrinfo() error: %d (%s)", rc, text);
        return 0;
    }
    return address;
}

// The sign is ignored, so -10035 and 10035 both give PLAT_EWOULDBLOCK.
const char* nurlErrorName(int code)
{
    // Widened first: the magnitude of INT_MIN does not fit an int.
    int64_t magnitude = code < 0 ? -int64_t(code) : int64_t(code);
    for (const ErrorName& e : kErrorNames)
        if (e.code == magnitude)
            return e.name;
    // Codes missing from the table are named by their ten-thousands: 50017 gives 5 and "pkcb",
    // while 0 or 40199 falls to the default.
    switch (magnitude / 10000) {
    case 5: return "pkcb";
    case 6: return "txf";
    case 7: return "pshp";
    default: return "INTERNALERRROR";
    }
}

void nurlDumpPacket(const ENDPOINT* endpoint, int direction, const uint8_t* bytes, size_t count)
{
    if (!bytes)
        return;
    // Authentication classes carry credentials and the host assignment (128) key data:
    // name them, never show their bytes.
    if (count > Nurl::Header::CallX) {
        uint8_t x = bytes[Nurl::Header::CallX];
        if (x == 250 || x == 199 || x == 128) {
            NURL_LOG(DMS_DEBUG, "%s MSG (%zu bytes): class %u not dumped", direction ? "Receiving" : "Sending", count,
                     unsigned(x));
            return;
        }
    }
    char text[1633];
    size_t used = 0;
    // Up to 532 bytes are shown whole; a packet of 1000 shows bytes 0 to 532, then 992 to 999.
    // That needs 1599 + 5 + 24 characters and a terminator, which fits text.
    size_t shown = count > 532 ? 533 : count;
    for (size_t i = 0; i < shown && used + 4 < sizeof text; ++i)
        used += size_t(snprintf(text + used, sizeof text - used, "%02X ", bytes[i]));
    if (count > 532) {
        used += size_t(snprintf(text + used, sizeof text - used, " ... "));
        for (size_t i = count - 8; i < count && used + 4 < sizeof text; ++i)
            used += size_t(snprintf(text + used, sizeof text - used, "%02X ", bytes[i]));
    }
    // Also makes text an empty string when count is 0 and neither loop has written anything.
    text[used < sizeof text ? used : sizeof text - 1] = 0;
    NURL_LOG(DMS_DEBUG, "%s MSG (%zu bytes): SourcePort %d DestPort %d IP %s Sent Dump:\n-->%s",
             direction ? "Receiving" : "Sending", count, endpoint ? endpoint->destinationAddress.port : 0,
             endpoint ? endpoint->peerAddress.port : 0,
             nurlFormatAddress(endpoint ? endpoint->peerAddress.address : 0), text);
}
