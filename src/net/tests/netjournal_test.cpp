// The journal keeps the newest lines in order when it fills, and reuses the dropped lines'
// buffers without their words leaking into the new lines.
#include "net/netjournal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NetJournal, KeepsTheNewestHalfInOrderAcrossFillsAndClears)
{
    netJournalClear();
    // Long old lines, short new ones: a reused buffer must hold only the new text.
    for (int i = 0; i < 4096; ++i)
        netJournal("old line number %d with a long tail of words that no new line has", i);
    for (int i = 0; i < 3; ++i)
        netJournal("new %d", i);
    const std::vector<std::string>& lines = netJournalLines();
    ASSERT_EQ(lines.size(), 2048u + 3u);
    EXPECT_EQ(lines.front(), "old line number 2048 with a long tail of words that no new line has");
    EXPECT_EQ(lines[2047], "old line number 4095 with a long tail of words that no new line has");
    EXPECT_EQ(lines[2048], "new 0");
    EXPECT_EQ(lines.back(), "new 2");
    EXPECT_EQ(netJournalCount("old "), 2048);
    EXPECT_EQ(netJournalCount("new "), 3);

    netJournalClear();
    EXPECT_TRUE(netJournalLines().empty());
    netJournal("after %s", "clear");
    ASSERT_EQ(netJournalLines().size(), 1u);
    EXPECT_EQ(netJournalLines()[0], "after clear");
    netJournalClear();
}

} // namespace
