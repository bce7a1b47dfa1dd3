// The transport's packers against memcpy, and its loopback rate and round trip against ENet.
// bench-libs: nurl PkgConfig::ENET
#include "nurl/dms.h"
#include "nurl/nurl.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Payload of one message. The buffers add 8 bytes, since a start at bit 3 pushes the last bits
// into a 65th byte.
constexpr int kMessageBytes = 64;

// --- packers ------------------------------------------------------------------------------

void BM_Memcpy64(benchmark::State& state)
{
    uint8_t source[kMessageBytes];
    uint8_t buffer[kMessageBytes + 8];
    for (int i = 0; i < kMessageBytes; ++i)
        source[i] = uint8_t(i);
    for (auto _ : state) {
        uint8_t* from = source;
        uint8_t* to = buffer;
        // Hiding both pointers from the compiler stops it from using what it knows of the source,
        // and the clobber below makes the stored bytes count as read.
        benchmark::DoNotOptimize(from);
        benchmark::DoNotOptimize(to);
        memcpy(to, from, kMessageBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessageBytes);
}
BENCHMARK(BM_Memcpy64);

// 16 words of 32 bits (the same 64 bytes), starting at bit offset range(0).
void BM_PackWords64(benchmark::State& state)
{
    // Offset 0 keeps the words on byte boundaries; offset 3 makes each word straddle them, so its
    // bits need shifting.
    const int32_t start = int32_t(state.range(0));
    uint32_t words[16];
    uint8_t buffer[kMessageBytes + 8];
    for (int i = 0; i < 16; ++i)
        words[i] = 0x01020304u * uint32_t(i + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(words);
        int32_t o = start;
        // Each call returns the offset after its word, which the next one needs: from 3 the
        // offsets run 35, 67 and so on to 515.
        for (uint32_t& w : words)
            o = nurlPackUInt32(1, buffer, o, &w, 32);
        benchmark::DoNotOptimize(o);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessageBytes);
}
BENCHMARK(BM_PackWords64)->Arg(0)->Arg(3);

// The same inside a bounded region, as every send packer runs.
void BM_PackWords64InRegion(benchmark::State& state)
{
    uint32_t words[16];
    uint8_t buffer[kMessageBytes + 8];
    for (int i = 0; i < 16; ++i)
        words[i] = 0x01020304u * uint32_t(i + 1);
    // Covers the whole 72-byte buffer, 576 bits, and stays in place for the loop. The 512 bits
    // written fit inside, so the extra time over the unbounded case is the cost of the limit.
    NurlBitRegion bound(buffer, int64_t(sizeof buffer) * 8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(words);
        int32_t o = 0;
        for (uint32_t& w : words)
            o = nurlPackUInt32(1, buffer, o, &w, 32);
        benchmark::DoNotOptimize(o);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessageBytes);
}
BENCHMARK(BM_PackWords64InRegion);

// The same packer with 0 as its first argument runs in the other direction, from the buffer into
// the words.
void BM_UnpackWords64(benchmark::State& state)
{
    const int32_t start = int32_t(state.range(0));
    uint8_t buffer[kMessageBytes + 8] = {};
    uint32_t words[16];
    for (auto _ : state) {
        benchmark::DoNotOptimize(buffer);
        int32_t o = start;
        for (uint32_t& w : words)
            o = nurlPackUInt32(0, buffer, o, &w, 32);
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessageBytes);
}
BENCHMARK(BM_UnpackWords64)->Arg(0)->Arg(3);

// Moves the 64 bytes in one call, where the word benchmarks make 16.
void BM_PackBytes64(benchmark::State& state)
{
    const int32_t start = int32_t(state.range(0));
    uint8_t source[kMessageBytes];
    uint8_t buffer[kMessageBytes + 8];
    memset(source, 0x5A, sizeof source);
    for (auto _ : state) {
        benchmark::DoNotOptimize(source);
        benchmark::DoNotOptimize(nurlPackBytes(1, buffer, start, source, kMessageBytes));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessageBytes);
}
BENCHMARK(BM_PackBytes64)->Arg(0)->Arg(3);

// --- Nurl on loopback ---------------------------------------------------------------------

struct NurlPair {
    // Both ends live in this process and are driven by the same nurlPoll. The counters keep
    // growing across benchmarks, so a caller waits for a rise and not for a fixed value.
    int client = -1;
    int server = -1;
    NURL_CALLBACK* message = nullptr;
    NURL_CALLBACK* echo = nullptr;
    uint64_t received = 0;
    uint64_t echoes = 0;
};

// Sets up the connection once and shares it between the Nurl benchmarks. The pair is static
// because the message handlers go on using it after this function returns.
NurlPair& nurlPair()
{
    static NurlPair pair;
    static bool started = false;
    if (started)
        return pair;
    started = true;
    nurlInit(0, nullptr, nullptr, nullptr);
    dmsSetLevel(1);
    nurlSetCallbackClass(60, "bench");
    // Packs the 64 bytes that the sender handed to nurlSend, starting at the action's current bit
    // offset.
    auto pack = [](ACTION_OBJECT* a) {
        return nurlPackBytes(1, a->buffer, a->bitOffset, a->userData, kMessageBytes);
    };
    pair.message = nurlMakeCallback(60, 1, "", pack, [](ACTION_OBJECT* a) {
        ++pair.received;
        // The callback's userData serves as the echo switch: the pair's address turns it on and
        // null turns it off. The endpoint test limits the answers to packets that reached the
        // server end.
        if (a->t == pair.server && a->callback->userData == &pair) {
            // Lifts the payload out of the receive buffer, then sends it back under the echo
            // callback, so the client counts it separately.
            uint8_t copy[kMessageBytes];
            nurlPackBytes(0, a->buffer, 0, copy, kMessageBytes);
            nurlSend(pair.server, pair.echo, copy, 4);
        }
        // Reports the whole packet as consumed, in bits: 64 bytes give 512.
        return a->size * 8;
    });
    pair.echo = nurlMakeCallback(60, 2, "", pack, [](ACTION_OBJECT* a) {
        ++pair.echoes;
        return a->size * 8;
    });
    // The accept callback supplies the index of the server's end, which differs from the
    // listener's.
    int listener = nurlListenOn(0x7F000001, 0, [](ENDPOINT& e) { pair.server = e.index; }, 0, PROTOCOL_TCP, nullptr);
    uint16_t port = nurlEndpointByIndex(listener)->localAddress.port;
    bool open = false;
    pair.client = nurlConnect(0x7F000001, port, [&open](ENDPOINT&) { open = true; }, 0, PROTOCOL_TCP, nullptr, false);
    // Accepting and connecting are separate events that may come in either order, so the loop
    // waits for both. The limit of 2,000 polls keeps a failed connection from hanging the setup.
    for (int i = 0; i < 2000 && (!open || pair.server < 0); ++i)
        nurlPoll(1);
    return pair;
}

void BM_NurlLoopbackPackets(benchmark::State& state)
{
    NurlPair& p = nurlPair();
    // The pair is shared with BM_NurlRoundTrip, so the switch is set here rather than assumed.
    p.message->userData = nullptr; // no echo
    uint8_t payload[kMessageBytes] = {};
    const int batch = 64;
    for (auto _ : state) {
        // Sends 64 messages, then polls until the server has counted them: with 640 received so
        // far, the target is 704. A batch therefore can't leave work over for the next.
        uint64_t target = p.received + batch;
        for (int i = 0; i < batch; ++i)
            nurlSend(p.client, p.message, payload, 4);
        while (p.received < target)
            nurlPoll(1);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * batch);
}
// Wall-clock time is used because waiting inside a poll takes no processor time and would
// otherwise go uncounted.
BENCHMARK(BM_NurlLoopbackPackets)->UseRealTime();

void BM_NurlRoundTrip(benchmark::State& state)
{
    NurlPair& p = nurlPair();
    p.message->userData = &p; // the server echoes
    uint8_t payload[kMessageBytes] = {};
    for (auto _ : state) {
        // Keeps one message in flight: the next is sent after the echo of the last has come back,
        // so an iteration is one full round trip.
        uint64_t target = p.echoes + 1;
        nurlSend(p.client, p.message, payload, 4);
        while (p.echoes < target)
            nurlPoll(1);
    }
    p.message->userData = nullptr;
}
BENCHMARK(BM_NurlRoundTrip)->UseRealTime();

// --- The same traffic on bare sockets -----------------------------------------------------
// What the kernel's TCP path alone costs for BM_NurlLoopbackPackets' traffic: the transport's
// socket options, its 72-byte packets written one by one while the socket takes them, the rest
// in one write once it is writable, one read per readable event. Not a goal: the part of
// Nurl's time no transport code can remove, which bounds its ratio to ENet.

struct TcpPair {
    int listener = -1;
    int client = -1;
    int server = -1;
};

void tcpOptions(int s, bool connected)
{
    // The small buffers are set before listen and connect because TCP settles its window scaling
    // during the handshake.
    int receive = 12288, send = 8192, one = 1;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receive, sizeof receive);
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, &send, sizeof send);
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Left off until the connection stands, so that connect and accept can simply block. Reading
    // the flags first preserves those already set.
    if (connected)
        fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
}

TcpPair& tcpPair()
{
    static TcpPair pair;
    // A valid server socket marks the setup as done. After a failure it stays -1, which the
    // benchmark reports as an error.
    if (pair.server >= 0)
        return pair;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    pair.listener = socket(AF_INET, SOCK_STREAM, 0);
    tcpOptions(pair.listener, false);
    socklen_t length = sizeof address;
    if (bind(pair.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(pair.listener, 1) != 0 ||
        getsockname(pair.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return pair;
    pair.client = socket(AF_INET, SOCK_STREAM, 0);
    tcpOptions(pair.client, false);
    // Returns without an accept having run, because the kernel completes the handshake into the
    // listen queue. That is why one thread can do both sides.
    if (connect(pair.client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return pair;
    pair.server = accept(pair.listener, nullptr, nullptr);
    tcpOptions(pair.client, true);
    tcpOptions(pair.server, true);
    return pair;
}

// A full or empty socket and an interrupted call are normal here and mean trying again. Zero is
// not a refusal either, so the reader tests for a closed connection itself. Call it straight after
// the system call, while errno still belongs to it.
bool refused(ssize_t n) { return n < 0 && errno != EAGAIN && errno != EINTR; }

void BM_TcpLoopbackFloor(benchmark::State& state)
{
    TcpPair& p = tcpPair();
    if (p.server < 0) {
        state.SkipWithError("no loopback connection");
        return;
    }
    // 64 bytes of payload and 8 more, matching the transport's 72-byte packets.
    constexpr size_t kPacket = kMessageBytes + 8;
    const int batch = 64;
    uint8_t packet[kPacket] = {};
    std::vector<uint8_t> queued;
    std::vector<uint8_t> in(32768);
    for (auto _ : state) {
        bool failed = false;
        for (int i = 0; i < batch; ++i) {
            // Once some bytes are waiting, later packets must line up behind them, or the stream
            // would arrive out of order.
            if (queued.empty()) {
                ssize_t n = send(p.client, packet, kPacket, MSG_NOSIGNAL);
                failed = failed || refused(n);
                if (n == ssize_t(kPacket))
                    continue;
                // Keeps the part the socket did not take: after a send of 40 bytes the last 32 are
                // queued, after a refused one the whole 72.
                queued.insert(queued.end(), packet + (n > 0 ? n : 0), packet + kPacket);
            } else {
                queued.insert(queued.end(), packet, packet + kPacket);
            }
        }
        size_t got = 0;
        // Progress is counted in bytes, since reads don't follow packet borders. A batch is
        // complete at 64 x 72 = 4,608, and by then the queue is empty again.
        while (!failed && got < batch * kPacket) {
            // Writability is asked for just while something is queued. An idle socket is nearly
            // always writable, so asking regardless would make poll return at once and spin.
            pollfd fds[2] = {{p.client, short(POLLIN | (queued.empty() ? 0 : POLLOUT)), 0}, {p.server, POLLIN, 0}};
            failed = refused(poll(fds, 2, 1));
            if (!failed && (fds[0].revents & POLLOUT)) {
                ssize_t n = send(p.client, queued.data(), queued.size(), MSG_NOSIGNAL);
                if (n > 0)
                    queued.erase(queued.begin(), queued.begin() + n);
                failed = refused(n);
            }
            if (!failed && (fds[1].revents & POLLIN)) {
                ssize_t n = recv(p.server, in.data(), in.size(), 0);
                if (n > 0)
                    got += size_t(n);
                // A read of 0 means the other end has closed, so the missing bytes would never
                // come.
                failed = n == 0 || refused(n);
            }
        }
        if (failed) {
            state.SkipWithError("loopback connection failed");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * batch);
}
BENCHMARK(BM_TcpLoopbackFloor)->UseRealTime();

// --- ENet on loopback ---------------------------------------------------------------------

struct EnetPair {
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* toServer = nullptr;
    ENetPeer* toClient = nullptr;
    // As in NurlPair, received counts at the server and echoes at the client, and both keep
    // growing. The echo flag does the work of the userData switch.
    uint64_t received = 0;
    uint64_t echoes = 0;
    bool echo = false;
};

// Runs both hosts once without waiting: the server handles what has arrived, its echoes are
// flushed, then the client reads. Without the flush, an echo queued in the first loop would wait
// for a later service call.
void serviceEnet(EnetPair& p)
{
    ENetEvent event;
    while (enet_host_service(p.server, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT)
            p.toClient = event.peer;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            ++p.received;
            // enet_packet_create copies the data with these flags, so the received packet can be
            // destroyed right after the echo is queued.
            if (p.echo)
                enet_peer_send(event.peer, 0,
                               enet_packet_create(event.packet->data, event.packet->dataLength, ENET_PACKET_FLAG_RELIABLE));
            enet_packet_destroy(event.packet);
        }
    }
    enet_host_flush(p.server);
    while (enet_host_service(p.client, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            ++p.echoes;
            enet_packet_destroy(event.packet);
        }
    }
}

EnetPair& enetPair()
{
    static EnetPair pair;
    static bool started = false;
    if (started)
        return pair;
    started = true;
    enet_initialize();
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = 0;
    // Room for four peers on one channel with no bandwidth limits. Port 0 lets the system choose,
    // and the socket is then asked for the port it got.
    pair.server = enet_host_create(&address, 4, 1, 0, 0);
    ENetAddress bound{};
    enet_socket_get_address(pair.server->socket, &bound);
    pair.client = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetAddress to{};
    enet_address_set_host(&to, "127.0.0.1");
    to.port = bound.port;
    pair.toServer = enet_host_connect(pair.client, &to, 1, 0);
    ENetEvent event;
    // ENet's handshake needs answers from both hosts, so the client and the server are serviced in
    // turn. The client waits up to 1 ms per round, which bounds the setup to about two seconds
    // plus the work itself.
    for (int i = 0; i < 2000 && pair.toServer->state != ENET_PEER_STATE_CONNECTED; ++i) {
        enet_host_service(pair.client, &event, 1);
        serviceEnet(pair);
    }
    return pair;
}

void BM_EnetLoopbackPackets(benchmark::State& state)
{
    EnetPair& p = enetPair();
    p.echo = false;
    uint8_t payload[kMessageBytes] = {};
    const int batch = 64;
    for (auto _ : state) {
        uint64_t target = p.received + batch;
        // Reliable packets match the delivery guarantee of the TCP-based benchmarks. Sending only
        // queues them; the flush after the loop puts them on the wire.
        for (int i = 0; i < batch; ++i)
            enet_peer_send(p.toServer, 0, enet_packet_create(payload, sizeof payload, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(p.client);
        // serviceEnet does not wait, so this loop spins until the batch is in, whereas the Nurl
        // loop passes a wait of 1 to its poll.
        while (p.received < target)
            serviceEnet(p);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * batch);
}
BENCHMARK(BM_EnetLoopbackPackets)->UseRealTime();

void BM_EnetRoundTrip(benchmark::State& state)
{
    EnetPair& p = enetPair();
    // Makes the server answer, so the loop can wait on the client's echo count. It is switched off
    // again below because the pair outlives this benchmark.
    p.echo = true;
    uint8_t payload[kMessageBytes] = {};
    for (auto _ : state) {
        uint64_t target = p.echoes + 1;
        enet_peer_send(p.toServer, 0, enet_packet_create(payload, sizeof payload, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(p.client);
        while (p.echoes < target)
            serviceEnet(p);
    }
    p.echo = false;
}
BENCHMARK(BM_EnetRoundTrip)->UseRealTime();

} // namespace
