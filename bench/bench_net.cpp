// The game-host login against a bare loopback connection: Client::Connect (no chat) to an
// in-process acceptor of the hello, beside a TCP connect with an 88-byte echo (the hello's size).
// bench-libs: vy7_net vy7_app
#include "net/client.h"
#include "net/hoststate.h"
#include "nurl/nurl.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// Accepts every hello on a listener of this process's transport.
struct Acceptor {
    // Filled in from the listener once it is open; it stays 0 if the endpoint can't be found.
    uint16_t port = 0;
    NURL_CALLBACK* reply = nullptr;

    Acceptor()
    {
        clientNetworkStart();
        clientSetLoginValues(4242, 1, 0x01260402);
        // Packs two zero values, the second being the result. The packer returns the bit offset
        // after the last value and also stores it in the action.
        reply = nurlMakeCallback(250, 213, "", [](ACTION_OBJECT* a) {
            uint32_t zero = 0;
            int32_t result = 0;
            a->bitOffset = nurlPackUInt32(1, a->buffer, a->bitOffset, &zero, 0);
            return a->bitOffset = nurlPackInt32(1, a->buffer, a->bitOffset, &result, 0);
        }, nullptr);
        // Answers on the endpoint the hello came from and returns the packet's size in bits, so
        // the whole packet counts as consumed. The handler holds this object's address, so the
        // Acceptor must not move or die while packets can arrive.
        nurlMakeCallback(250, 212, "", nullptr, [this](ACTION_OBJECT* a) {
            nurlSend(a->t, reply, nullptr, NURL_ROUTE_SOCKET);
            return a->size * 8;
        });
        int t = nurlListenOn(0x7F000001, 0, nullptr, 30000, PROTOCOL_TCP, nullptr);
        if (ENDPOINT* e = nurlEndpointByIndex(t))
            port = e->localAddress.port;
    }
};

void BM_ConnectToAccept(benchmark::State& state)
{
    // Static because the library may call this function several times, and the registered handler
    // must keep pointing at a living object.
    static Acceptor acceptor;
    for (auto _ : state) {
        vy7::Client client;
        int r = client.Connect(0x7F000001, acceptor.port, false);
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        // Outside the timed part, the connection is dropped and a few rounds of polling and
        // sweeping let the transport deal with it before the next login. The client's destructor
        // runs after timing resumes, so it is still counted.
        client.GetHostState(vy7::HOST_MAP)->Drop();
        for (int i = 0; i < 4; ++i) {
            nurlPoll(0);
            clientSweepConnections();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConnectToAccept)->Unit(benchmark::kMicrosecond);

void BM_TcpConnectEcho88(benchmark::State& state)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    // Reads back the port the system chose, which the connects below need.
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    listen(listener, 64);
    std::atomic<bool> stop{false};
    // Serves one connection at a time: collect 88 bytes, send them back, close.
    std::thread echo([&] {
        while (!stop) {
            int c = accept(listener, nullptr, nullptr);
            if (c < 0)
                break;
            char buffer[88];
            ssize_t got = 0;
            // TCP is a stream and may deliver the bytes in pieces, so one recv is not enough. A
            // closed or failed connection ends the wait.
            while (got < 88) {
                ssize_t r = recv(c, buffer + got, size_t(88 - got), 0);
                if (r <= 0)
                    break;
                got += r;
            }
            if (got == 88)
                send(c, buffer, 88, MSG_NOSIGNAL);
            close(c);
        }
    });
    char hello[88] = {};
    for (auto _ : state) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        // Turns off Nagle's algorithm so that small writes aren't held back.
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        send(s, hello, sizeof hello, MSG_NOSIGNAL);
        char back[88];
        ssize_t got = 0;
        while (got < 88) {
            ssize_t r = recv(s, back + got, size_t(88 - got), 0);
            if (r <= 0)
                break;
            got += r;
        }
        benchmark::DoNotOptimize(got);
        close(s);
    }
    stop = true;
    // Wakes the thread if it is blocked in accept, which then fails and ends its loop. The join
    // must come before the return, since the thread uses stop and listener by reference.
    shutdown(listener, SHUT_RDWR);
    close(listener);
    echo.join();
}
BENCHMARK(BM_TcpConnectEcho88)->Unit(benchmark::kMicrosecond);

} // namespace
