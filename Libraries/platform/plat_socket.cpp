/*
 * Wraps POSIX IPv4 sockets so that callers work with host order addresses and the transport's own
 * error codes. A PlatSocket is the file descriptor widened to 64 bits; it belongs to the caller
 * until platSocketClose. A failing system call goes through fail(), which negates the mapped
 * errno, so callers test for a value below zero. Two calls differ: platSocketPendingError gives a
 * positive code and platSocketResolve gives the resolver's number. A non-blocking connection runs
 * from platSocketConnect through platSocketPoll to platSocketPendingError.
 */
#include "platform/plat_socket.h"
#include "platform/plat_secret.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Reads errno, so it has to run straight after the failed call, before another library call can
// change it. ECONNREFUSED, for example, comes out as -107.
int fail() { return -platSocketMapErrno(errno); }

// Host order in, network order in the structure: 0x7F000001 becomes the bytes of 127.0.0.1.
sockaddr_in makeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    return sa;
}

// Suits only options whose value is an int, because the size of an int is passed as the length.
int setOption(PlatSocket s, int level, int name, int value)
{
    return setsockopt(int(s), level, name, &value, sizeof value) == 0 ? 0 : fail();
}

} // namespace

// Not one to one: EPIPE shares a code with ECONNRESET, ENOMEM with ENOBUFS, EPERM with EACCES and
// ENFILE with EMFILE. The result is zero or positive; fail() adds the sign.
int platSocketMapErrno(int e)
{
    switch (e) {
    case 0: return 0;
    // On Linux EWOULDBLOCK is the same number as EAGAIN, so this one label covers both, and a
    // second label would not compile. The result is 10035, not PLAT_SOCK_EAGAIN.
    case EAGAIN: return PLAT_SOCK_EWOULDBLOCK;
    case EINVAL: return PLAT_SOCK_EINVAL;
    case EADDRINUSE: return PLAT_SOCK_EADDRINUSE;
    case EADDRNOTAVAIL: return PLAT_SOCK_EADDRNOTAVAIL;
    case EAFNOSUPPORT: return PLAT_SOCK_EAFNOSUPPORT;
    case EALREADY: return PLAT_SOCK_EALREADY;
    case ECONNABORTED: return PLAT_SOCK_ECONNABORTED;
    case ECONNREFUSED: return PLAT_SOCK_ECONNREFUSED;
    case ECONNRESET: return PLAT_SOCK_ECONNRESET;
    case EPIPE: return PLAT_SOCK_ECONNRESET;
    case EHOSTUNREACH: return PLAT_SOCK_EHOSTUNREACH;
    case EISCONN: return PLAT_SOCK_EISCONN;
    case EMSGSIZE: return PLAT_SOCK_EMSGSIZE;
    case ENETDOWN: return PLAT_SOCK_ENETDOWN;
    case ENETRESET: return PLAT_SOCK_ENETRESET;
    case ENETUNREACH: return PLAT_SOCK_ENETUNREACH;
    case ENOBUFS: return PLAT_SOCK_ENOBUFS;
    case ENOMEM: return PLAT_SOCK_ENOBUFS;
    case ENOTCONN: return PLAT_SOCK_ENOTCONN;
    case ENOTSOCK: return PLAT_SOCK_ENOTSOCK;
    case ETIMEDOUT: return PLAT_SOCK_ETIMEDOUT;
    case EINTR: return PLAT_SOCK_EINTR;
    case EBADF: return PLAT_SOCK_EBADF;
    case EACCES: return PLAT_SOCK_EACCES;
    case EPERM: return PLAT_SOCK_EACCES;
    case EFAULT: return PLAT_SOCK_EFAULT;
    case EMFILE: return PLAT_SOCK_EMFILE;
    case ENFILE: return PLAT_SOCK_EMFILE;
    case EINPROGRESS: return PLAT_SOCK_EINPROGRESS;
    case EPFNOSUPPORT: return PLAT_SOCK_EPFNOSUPPORT;
    case ESHUTDOWN: return PLAT_SOCK_ESHUTDOWN;
    case EHOSTDOWN: return PLAT_SOCK_EHOSTDOWN;
    default: return PLAT_SOCK_EOTHER;
    }
}

PlatSocket platSocketOpen(bool stream)
{
    // SOCK_CLOEXEC is set in the same call that makes the socket, so a program started by another
    // thread in between can't inherit it.
    int s = socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    return s < 0 ? PlatSocket(fail()) : PlatSocket(s);
}

// Negative handles are ignored, so the -code of a failed open can be passed here.
void platSocketClose(PlatSocket s)
{
    if (s >= 0)
        close(int(s));
}

int platSocketSetNonBlocking(PlatSocket s)
{
    // The present flags are read first and kept; setting O_NONBLOCK alone would clear the others.
    int flags = fcntl(int(s), F_GETFL, 0);
    if (flags < 0 || fcntl(int(s), F_SETFL, flags | O_NONBLOCK) < 0)
        return fail();
    return 0;
}

// Stops at the first failure. If the send size is refused, the new receive size stays in force.
int platSocketSetBuffers(PlatSocket s, int receiveBytes, int sendBytes)
{
    if (int r = setOption(s, SOL_SOCKET, SO_RCVBUF, receiveBytes))
        return r;
    return setOption(s, SOL_SOCKET, SO_SNDBUF, sendBytes);
}

int platSocketSetNoDelay(PlatSocket s) { return setOption(s, IPPROTO_TCP, TCP_NODELAY, 1); }
int platSocketSetBroadcast(PlatSocket s) { return setOption(s, SOL_SOCKET, SO_BROADCAST, 1); }

int platSocketBind(PlatSocket s, uint32_t address, uint16_t port)
{
    sockaddr_in sa = makeAddress(address, port);
    return bind(int(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : fail();
}

int platSocketListen(PlatSocket s, int backlog) { return listen(int(s), backlog) == 0 ? 0 : fail(); }

int platSocketConnect(PlatSocket s, uint32_t address, uint16_t port)
{
    sockaddr_in sa = makeAddress(address, port);
    // On a non-blocking socket -PLAT_SOCK_EINPROGRESS is the normal first answer. Wait for
    // PLAT_POLLWRNORM, then ask platSocketPendingError how the attempt ended.
    return connect(int(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : fail();
}

int platSocketPendingError(PlatSocket s)
{
    int value = 0;
    socklen_t len = sizeof value;
    // Reading SO_ERROR also clears it, so a second call reports 0 unless a new error has come up.
    // Keep the first answer.
    if (getsockopt(int(s), SOL_SOCKET, SO_ERROR, &value, &len) != 0)
        return platSocketMapErrno(errno);
    return platSocketMapErrno(value);
}

PlatSocket platSocketAccept(PlatSocket s, uint32_t* address, uint16_t* port)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // On Linux the accepted socket doesn't take over O_NONBLOCK from the listening one;
    // platSocketSetNonBlocking has to be called for it separately.
    int c = accept4(int(s), reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
    if (c < 0)
        return fail();
    if (address)
        *address = ntohl(sa.sin_addr.s_addr);
    if (port)
        *port = ntohs(sa.sin_port);
    return c;
}

// Tells which port the system chose after a bind to port 0. Unlike platSocketAccept it writes both
// outputs untested, so neither may be null.
int platSocketLocalAddress(PlatSocket s, uint32_t* address, uint16_t* port)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getsockname(int(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return fail();
    *address = ntohl(sa.sin_addr.s_addr);
    *port = ntohs(sa.sin_port);
    return 0;
}

int64_t platSocketSendTo(PlatSocket s, const void* data, size_t count, uint32_t address, uint16_t port)
{
    ssize_t n;
    // Only address and port both 0 select the connected form. Address 0 with port 5000 still goes
    // through sendto.
    if (address != 0 || port != 0) {
        sockaddr_in sa = makeAddress(address, port);
        n = sendto(int(s), data, count, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    } else {
        n = send(int(s), data, count, MSG_NOSIGNAL);
    }
    return n < 0 ? int64_t(fail()) : int64_t(n);
}

int64_t platSocketRecv(PlatSocket s, void* data, size_t count)
{
    ssize_t n = recv(int(s), data, count, 0);
    return n < 0 ? int64_t(fail()) : int64_t(n);
}

namespace {
bool toNative(iovec* native, const PlatIoVec* parts, size_t count)
{
    // The callers' arrays hold exactly PLAT_IOVEC_MAX entries, so a larger count must be refused
    // before the copy. A null list is accepted when count is 0. Only pointers and lengths are
    // copied, never the data.
    if (count > PLAT_IOVEC_MAX || (count && !parts))
        return false;
    for (size_t i = 0; i < count; ++i)
        native[i] = iovec{parts[i].data, parts[i].count};
    return true;
}
} // namespace

int64_t platSocketSendVector(PlatSocket s, const PlatIoVec* parts, size_t count)
{
    iovec native[PLAT_IOVEC_MAX];
    if (!toNative(native, parts, count))
        return -PLAT_SOCK_EINVAL;
    msghdr m{};
    m.msg_iov = native;
    m.msg_iovlen = count;
    // sendmsg rather than writev: only send calls take MSG_NOSIGNAL.
    ssize_t n = sendmsg(int(s), &m, MSG_NOSIGNAL);
    return n < 0 ? int64_t(fail()) : int64_t(n);
}

int64_t platSocketRecvVector(PlatSocket s, const PlatIoVec* parts, size_t count)
{
    iovec native[PLAT_IOVEC_MAX];
    if (!toNative(native, parts, count))
        return -PLAT_SOCK_EINVAL;
    msghdr m{};
    m.msg_iov = native;
    m.msg_iovlen = count;
    ssize_t n = recvmsg(int(s), &m, 0);
    return n < 0 ? int64_t(fail()) : int64_t(n);
}

int64_t platSocketRecvFrom(PlatSocket s, void* data, size_t count, uint32_t* address, uint16_t* port,
                           size_t* wholeSize)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // With MSG_TRUNC Linux returns the datagram's full length even when the buffer was smaller,
    // which is how a cut datagram is noticed.
    ssize_t n = recvfrom(int(s), data, count, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &len);
    if (n < 0)
        return fail();
    if (address)
        *address = ntohl(sa.sin_addr.s_addr);
    if (port)
        *port = ntohs(sa.sin_port);
    if (wholeSize)
        *wholeSize = size_t(n);
    // A 1500-byte datagram read into 1200 bytes sets *wholeSize to 1500 and returns 1200, the
    // bytes really stored.
    return int64_t(size_t(n) < count ? size_t(n) : count);
}

int platSocketPoll(PlatPollFd* fds, size_t count, int timeoutMs)
{
    constexpr size_t kMax = 64;
    // The native array has a fixed size. A refused call leaves the revents of the entries as they
    // were.
    if (count > kMax)
        return -PLAT_SOCK_EINVAL;
    pollfd native[kMax];
    for (size_t i = 0; i < count; ++i) {
        // poll skips entries with a negative descriptor, so an invalid socket may stay in the list
        // and simply reports nothing.
        native[i].fd = fds[i].socket >= 0 ? int(fds[i].socket) : -1;
        native[i].events = 0;
        // Both read flags ask for the same native events, and the answer comes back as
        // PLAT_POLLRDNORM alone.
        if (fds[i].events & (PLAT_POLLRDNORM | PLAT_POLLRDBAND))
            native[i].events |= POLLIN | POLLPRI;
        if (fds[i].events & PLAT_POLLWRNORM)
            native[i].events |= POLLOUT;
        native[i].revents = 0;
        fds[i].revents = 0;
    }
    // A timeout of 0 returns at once and a negative one waits without limit. A signal ends the
    // wait with -PLAT_SOCK_EINTR.
    int n = poll(native, nfds_t(count), timeoutMs);
    if (n < 0)
        return fail();
    for (size_t i = 0; i < count; ++i) {
        short r = native[i].revents;
        uint16_t out = 0;
        if (r & (POLLIN | POLLPRI))
            out |= PLAT_POLLRDNORM;
        if (r & POLLOUT)
            out |= PLAT_POLLWRNORM;
        // Errors, hang-ups and invalid descriptors are reported whether or not they were asked
        // for.
        if (r & POLLERR)
            out |= PLAT_POLLERR;
        if (r & POLLHUP)
            out |= PLAT_POLLHUP;
        if (r & POLLNVAL)
            out |= PLAT_POLLNVAL;
        fds[i].revents = out;
    }
    // Counts entries that have something to report, not single events; 0 means the time ran out.
    return n;
}

bool platSocketParseIPv4(const char* text, uint32_t* address)
{
    in_addr a{};
    // inet_pton wants all four decimal parts, so "127.1" is refused. *address is written only on
    // success.
    if (!text || inet_pton(AF_INET, text, &a) != 1)
        return false;
    *address = ntohl(a.s_addr);
    return true;
}

int platSocketResolve(const char* host, uint32_t* address, const char** errorText)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type the resolver would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    // Blocks the calling thread for as long as the name lookup takes.
    int rc = getaddrinfo(host, nullptr, &hints, &result);
    if (rc != 0 || !result) {
        // The text belongs to the C library and must not be freed.
        if (errorText)
            *errorText = gai_strerror(rc);
        return rc != 0 ? rc : EAI_NONAME;
    }
    *address = ntohl(reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr);
    // The list owns the address, so it is freed only after the first entry has been copied out.
    freeaddrinfo(result);
    return 0;
}

void platSocketRandom(void* out, size_t count)
{
    // Only without a kernel source (never on supported systems): a fixed fill keeps the
    // scrambler working, as its keys only hide traffic from casual inspection.
    if (!platRandomBytes(out, count))
        memset(out, 0x5A, count);
}
