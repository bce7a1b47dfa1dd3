// Starting and stopping the game network: once per process, so these run in their own program.
#include "net/client.h"
#include "net/hoststate.h"
#include "net/netjournal.h"
#include "nurl/nurl.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(NetworkStartStop, StartsOnceStopsForGood)
{
    // The transport starts once a process and this stops it: the rest of the program's tests
    // need it, so the test runs in a child process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ASSERT_TRUE(clientNetworkStart());
            EXPECT_TRUE(clientNetworkStart()); // at once, nothing registered twice
            EXPECT_NE(nurlFindCallback(250, 212), nullptr);
            EXPECT_NE(nurlFindCallback(250, 213), nullptr);
            EXPECT_NE(nurlFindCallback(128, 3), nullptr);
            EXPECT_NE(nurlFindCallback(128, 2), nullptr);
            EXPECT_NE(nurlFindCallback(205, 212), nullptr);

            EXPECT_EQ(clientSetLoginValues(7, 8, 9), 0);
            EXPECT_EQ(clientSetLoginValues(1, 2, 3), 0); // the first values stay
            GameClient* client = GameClient::instance();
            EXPECT_EQ(client->_classdata.playerId, 7u);
            EXPECT_EQ(client->_classdata.loginWord, 8u);

            netJournalClear();
            clientNetworkStop();
            EXPECT_FALSE(clientNetworkStarted());
            EXPECT_FALSE(clientIsLoggedIn());
            EXPECT_TRUE(nurlIsClosing());
            EXPECT_EQ(clientSetLoginValues(1, 2, 3), -1);
            clientTransportError(3, nullptr, 0, nullptr, 126); // ignored while stopped
            EXPECT_TRUE(netJournalLines().empty());
            EXPECT_FALSE(clientNetworkStart()); // the transport starts once per process
            EXPECT_EQ(client->Connect(0x7F000001, 1, false), -22);
            GameClient::destroyInstance();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ClientLog, EmptyTextStillWritesALine)
{
    netJournalClear();
    clientPrintf("%s", "");
    ASSERT_EQ(netJournalLines().size(), 1u);
    EXPECT_EQ(netJournalLines()[0], "clientPrintf ");
}

} // namespace
