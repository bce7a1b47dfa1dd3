// The cell host's back channel against an in-process server-role listener of the transport.
#include "net/client.h"
#include "net/dispatch.h"
#include "net/hoststate.h"
#include "net/netjournal.h"
#include "nurl/backchannel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

bool pollUntil(const std::function<bool()>& done, int passes = 5000)
{
    for (int i = 0; i < passes && !done(); ++i)
        nurlPoll(1);
    return done();
}

TEST(Backchannel, CellAssignmentConnectsAndEnableZeroStops)
{
    // It ends by stopping the transport, which starts once a process: the rest of the program's
    // tests need it, so the test runs in a child process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ASSERT_TRUE(clientNetworkStart());
            int accepted = -1;
            int listener = nurlOpenEndpoint(
                NURL_STATE_LISTENING, 30000, PROTOCOL_TCP, 0x7F000001, 0, [&](ENDPOINT& e) { accepted = e.index; }, nullptr,
                true);
            ASSERT_GE(listener, 0);
            uint16_t port = nurlEndpointByIndex(listener)->localAddress.port;
            bool open = false;
            int t = nurlConnect(0x7F000001, port, [&](ENDPOINT&) { open = true; }, 30000, PROTOCOL_TCP, nullptr, false);
            ASSERT_GE(t, 0);
            ASSERT_TRUE(pollUntil([&] { return accepted >= 0 && open; }));

            // The cell host connection of the game client is this endpoint.
            GameClient* client = GameClient::instance();
            // Not started through Start: it only names the endpoint. The network stop deletes it.
            auto* cell = new ClientHostConnection(vy7::HOST_CELL, 0x7F000001, port, 0, 0, 0);
            cell->index = t;
            client->GetCellHostState()->connection = cell;

            NurlRakServerKey issued;
            ASSERT_TRUE(nurlRakIssueKey(nurlEndpointByIndex(accepted), &issued));
            uint8_t keys[64];
            std::memcpy(keys, issued.publicKey, 32);
            std::memcpy(keys + 32, issued.secret, 32);

            netJournalClear();
            EXPECT_FALSE(clientBackchannelConnect(accepted, port, t, false, keys)); // enable 0
            EXPECT_FALSE(clientBackchannelConnect(accepted, port, t, true, nullptr)); // no key data
            EXPECT_TRUE(netJournalLines().empty());

            EXPECT_TRUE(clientBackchannelConnect(accepted, port, t, true, keys));
            EXPECT_EQ(netJournalCount("chatWPrintfColored 0xff00ff00 connect.netcode3.enabled"), 1);
            EXPECT_TRUE(pollUntil([] { return clientBackchannelActive(); }));

            EXPECT_FALSE(clientBackchannelConnect(accepted, port, t, false, keys)); // stops the running channel
            EXPECT_FALSE(clientBackchannelActive());

            clientNetworkStop();
            GameClient::destroyInstance();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
