#pragma once
// IPv4 sockets for the transport, in Windows Sockets' terms over POSIX sockets and poll.
//
// Addresses and ports are host order. Every call that fails returns -code, where code is the
// transport's number for the error (MSVC C library values 1xx, Windows Sockets values 100xx,
// see PLAT_SOCK_* below); Linux errno values never pass through. Sockets are non-blocking
// once platSocketSetNonBlocking ran, and writes never raise SIGPIPE.
#include <cstddef>
#include <cstdint>

using PlatSocket = int64_t;
constexpr PlatSocket PLAT_INVALID_SOCKET = -1;

enum : int {
    PLAT_SOCK_EAGAIN = 11,
    PLAT_SOCK_EINVAL = 22,
    PLAT_SOCK_EADDRINUSE = 100,
    PLAT_SOCK_EADDRNOTAVAIL = 101,
    PLAT_SOCK_EAFNOSUPPORT = 102,
    PLAT_SOCK_EALREADY = 103,
    PLAT_SOCK_ECONNABORTED = 106,
    PLAT_SOCK_ECONNREFUSED = 107,
    PLAT_SOCK_ECONNRESET = 108,
    PLAT_SOCK_EHOSTUNREACH = 110,
    PLAT_SOCK_EISCONN = 113,
    PLAT_SOCK_EMSGSIZE = 115,
    PLAT_SOCK_ENETDOWN = 116,
    PLAT_SOCK_ENETRESET = 117,
    PLAT_SOCK_ENETUNREACH = 118,
    PLAT_SOCK_ENOBUFS = 119,
    PLAT_SOCK_ENOTCONN = 126,
    PLAT_SOCK_ENOTSOCK = 128,
    PLAT_SOCK_ETIMEDOUT = 138,
    PLAT_SOCK_EINTR = 10004,
    PLAT_SOCK_EBADF = 10009,
    PLAT_SOCK_EACCES = 10013,
    PLAT_SOCK_EFAULT = 10014,
    PLAT_SOCK_EMFILE = 10024,
    PLAT_SOCK_EWOULDBLOCK = 10035,
    PLAT_SOCK_EINPROGRESS = 10036,
    PLAT_SOCK_EPFNOSUPPORT = 10046,
    PLAT_SOCK_ESHUTDOWN = 10058,
    PLAT_SOCK_EHOSTDOWN = 10064,
    PLAT_SOCK_EOTHER = 10101,  // anything without a closer name
};

// Poll events in Windows Sockets' values.
enum : uint16_t {
    PLAT_POLLERR = 0x0001,
    PLAT_POLLHUP = 0x0002,
    PLAT_POLLNVAL = 0x0004,
    PLAT_POLLWRNORM = 0x0010,
    PLAT_POLLRDNORM = 0x0100,
    PLAT_POLLRDBAND = 0x0200,
};

struct PlatPollFd {
    PlatSocket socket;
    uint16_t events;
    uint16_t revents;
};

// The transport's number for a Linux errno value.
int platSocketMapErrno(int linuxErrno);

PlatSocket platSocketOpen(bool stream);  // or -code
void platSocketClose(PlatSocket s);
int platSocketSetNonBlocking(PlatSocket s);
int platSocketSetBuffers(PlatSocket s, int receiveBytes, int sendBytes);
int platSocketSetNoDelay(PlatSocket s);
int platSocketSetBroadcast(PlatSocket s);
int platSocketBind(PlatSocket s, uint32_t address, uint16_t port);
int platSocketListen(PlatSocket s, int backlog);
// 0, or -code (-PLAT_SOCK_EWOULDBLOCK / -PLAT_SOCK_EINPROGRESS while it is under way).
int platSocketConnect(PlatSocket s, uint32_t address, uint16_t port);
// The error a pending connect ended with: 0 when it succeeded, else the code (positive).
int platSocketPendingError(PlatSocket s);
// A new socket or -code; the remote address into address and port.
PlatSocket platSocketAccept(PlatSocket s, uint32_t* address, uint16_t* port);
int platSocketLocalAddress(PlatSocket s, uint32_t* address, uint16_t* port);
// Bytes written or -code. address 0 sends on a connected socket.
int64_t platSocketSendTo(PlatSocket s, const void* data, size_t count, uint32_t address, uint16_t port);
// Bytes read, 0 at end of stream, or -code.
int64_t platSocketRecv(PlatSocket s, void* data, size_t count);

// One piece of a scattered read or gathered write.
struct PlatIoVec {
    void* data;
    size_t count;
};
constexpr size_t PLAT_IOVEC_MAX = 64; // pieces one call takes at most
// Stream sockets only: the pieces in order in one call. Bytes written (possibly fewer than
// asked) or -code; more than PLAT_IOVEC_MAX pieces give -PLAT_SOCK_EINVAL.
int64_t platSocketSendVector(PlatSocket s, const PlatIoVec* parts, size_t count);
// Fills the pieces in order in one call: bytes read, 0 at end of stream, or -code.
int64_t platSocketRecvVector(PlatSocket s, const PlatIoVec* parts, size_t count);
// Bytes read or -code; *wholeSize is the datagram's real length, larger than count when it
// did not fit (its rest is lost).
int64_t platSocketRecvFrom(PlatSocket s, void* data, size_t count, uint32_t* address, uint16_t* port,
                           size_t* wholeSize);
// Events ready (>= 0) or -code.
int platSocketPoll(PlatPollFd* fds, size_t count, int timeoutMs);
// Host order IPv4 of dotted text; false when it is not one.
bool platSocketParseIPv4(const char* text, uint32_t* address);
// First IPv4 address of a name: 0 and the address, or the resolver's code and its text.
int platSocketResolve(const char* host, uint32_t* address, const char** errorText);
// Bytes from the system's cryptographic random source.
void platSocketRandom(void* out, size_t count);
