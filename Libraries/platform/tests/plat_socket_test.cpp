// Gathered writes and scattered reads on a loopback stream.
#include "platform/plat_socket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A connected client and server on loopback, made on one thread: the connect can finish before the
// accept is called because the listener's backlog of 1 holds the connection.
struct StreamPair {
    StreamPair()
    {
        listener = platSocketOpen(true);
        // Port 0 lets the system pick a free port, so the number has to be read back from the
        // listener before the client can connect.
        platSocketBind(listener, 0x7F000001, 0);
        platSocketListen(listener, 1);
        uint32_t address = 0;
        uint16_t port = 0;
        platSocketLocalAddress(listener, &address, &port);
        client = platSocketOpen(true);
        connected = platSocketConnect(client, 0x7F000001, port);
        server = platSocketAccept(listener, nullptr, nullptr);
    }
    ~StreamPair()
    {
        platSocketClose(client);
        platSocketClose(server);
        platSocketClose(listener);
    }
    PlatSocket listener, client, server;
    int connected;
};

TEST(PlatSocket, GatheredWritesArriveInOrderAndScatteredReadsFillInOrder)
{
    StreamPair pair;
    ASSERT_EQ(pair.connected, 0);
    ASSERT_GE(pair.server, 0);
    std::string a = "first", b = "", c = "-second-third";
    // The middle entry has length zero and must add nothing: 5 + 0 + 13 gives 18 bytes sent.
    PlatIoVec out[] = {{a.data(), a.size()}, {b.data(), 0}, {c.data(), c.size()}};
    ASSERT_EQ(platSocketSendVector(pair.client, out, 3), int64_t(a.size() + c.size()));
    // The 7-byte head ends inside "second", so the split must continue in tail with the other 11
    // bytes. The zeros in tail end the string.
    char head[7] = {}, tail[32] = {};
    PlatIoVec in[] = {{head, sizeof head}, {tail, sizeof tail}};
    // One segment: the blocking read takes all of it at once.
    ASSERT_EQ(platSocketRecvVector(pair.server, in, 2), int64_t(a.size() + c.size()));
    EXPECT_EQ(std::string(head, sizeof head), "first-s");
    EXPECT_EQ(std::string(tail), "econd-third");

    // One entry above the limit has to be refused as a whole in both directions.
    std::vector<PlatIoVec> tooMany(PLAT_IOVEC_MAX + 1, PlatIoVec{a.data(), 1});
    EXPECT_EQ(platSocketSendVector(pair.client, tooMany.data(), tooMany.size()), -PLAT_SOCK_EINVAL);
    EXPECT_EQ(platSocketRecvVector(pair.server, tooMany.data(), tooMany.size()), -PLAT_SOCK_EINVAL);

    platSocketClose(pair.client);
    // The destructor of StreamPair closes client again. Forgetting the number here keeps it from
    // closing a descriptor twice.
    pair.client = -1;
    EXPECT_EQ(platSocketRecvVector(pair.server, in, 2), 0); // end of stream
    // Writing to a closed peer is an error code, never a signal.
    int64_t n = 0;
    // The first write after the peer has closed may still succeed, since the reset comes back only
    // later, so up to ten tries are allowed.
    for (int i = 0; i < 10 && n >= 0; ++i)
        n = platSocketSendVector(pair.server, out, 3);
    EXPECT_LT(n, 0);
}

} // namespace
