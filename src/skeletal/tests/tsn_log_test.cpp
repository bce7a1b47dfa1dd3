// The runtime's log: one callback, prefix room, dropped messages.
#include "skeletal/tsn.h"
#include "log_recorder.h"

#include <gtest/gtest.h>

namespace {

TEST(TsnLog, DeliversTextWithoutPrefixAndFileLineApart)
{
    LogRecorder log;
    tsnLog(tsnLogMessageType::Warning, tsnLogMessageOrigin::Mesh, "tessel_mesh", 42, "%d bones", 7);
    ASSERT_EQ(log.Messages.size(), 1u);
    // The callback receives type and origin as plain integers, so the numbers themselves are
    // pinned here: Warning must stay 2 and Mesh must stay 35.
    EXPECT_EQ(log.Messages[0].Type, 2);
    EXPECT_EQ(log.Messages[0].Origin, 35);
    EXPECT_EQ(log.Messages[0].File, "tessel_mesh");
    EXPECT_EQ(log.Messages[0].Line, 42);
    EXPECT_EQ(log.Messages[0].Text, "7 bones");
}

TEST(TsnLog, IgnoredTypeAndMissingCallbackDeliverNothing)
{
    LogRecorder log;
    tsnLog(tsnLogMessageType::Ignored, tsnLogMessageOrigin::Mesh, "m", 1, "x");
    EXPECT_TRUE(log.Messages.empty());
    // A callback without a function is accepted and drops what is logged from then on. It takes
    // the recorder's place, so the recorder must stay empty even for an Error.
    LogCallback none{nullptr, nullptr};
    tsnSetLogCallback(&none);
    tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Mesh, "m", 1, "%s", "dropped");
    EXPECT_TRUE(log.Messages.empty());
}

TEST(TsnLog, LongSourceNameLeavesLittleRoom)
{
    LogRecorder log;
    std::string file(1000, 'f');
    std::string message(100, 'm');
    tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Memory, file.c_str(), 12, "%s", message.c_str());
    ASSERT_EQ(log.Messages.size(), 1u);
    // The prefix never reaches Text but still uses up room. Here it takes 1000 + 6 = 1006
    // characters, so of the 100 letters only 1023 - 1006 = 17 arrive, while File keeps its full
    // length.
    size_t prefix = file.size() + std::string("(12): ").size();
    EXPECT_EQ(log.Messages[0].Text, std::string(1023 - prefix, 'm'));
    EXPECT_EQ(log.Messages[0].File, file);
}

TEST(TsnLog, Names)
{
    EXPECT_STREQ(tsnLogMessageTypeName(3), "Error");
    // One past the last named value must give the fallback text, not a read beyond the name table;
    // 76 and -1 check both ends for the origins.
    EXPECT_STREQ(tsnLogMessageTypeName(4), "UnknownMessageType");
    EXPECT_STREQ(tsnLogMessageOriginName(0), "NotImplemented");
    EXPECT_STREQ(tsnLogMessageOriginName(29), "FileReading");
    EXPECT_STREQ(tsnLogMessageOriginName(60), "Memory");
    EXPECT_STREQ(tsnLogMessageOriginName(75), "BlendGraph");
    EXPECT_STREQ(tsnLogMessageOriginName(76), "UnknownMessageOrigin");
    EXPECT_STREQ(tsnLogMessageOriginName(-1), "UnknownMessageOrigin");
    EXPECT_STREQ(tsnAllocationIntentName(5), "TesselAllocationBuilder");
    EXPECT_STREQ(tsnAllocationIntentName(6), "InvalidIntent");
}

} // namespace
