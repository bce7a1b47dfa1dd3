// Packets and the callback table.
#include "nurl/dms.h"
#include "nurl/nurl.h"
#include "nurl_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

using Nurl::Packet;

TEST(NurlPacket, ConstructionWritesTheProvisionalHeader)
{
    struct Row {
        uint16_t id;
        uint8_t x, y;
    } rows[] = {{768, 0, 3}, {57549, 205, 224}, {0xDDFA, 250, 221}};
    for (const Row& r : rows) {
        Packet p(r.id);
        const uint8_t expected[8] = {0x90, 0x00, 0x08, 0, 0, 0, r.x, r.y};
        EXPECT_EQ(memcmp(p.m_data, expected, 8), 0) << r.id;
        EXPECT_EQ(p.m_size, 8u);
        EXPECT_EQ(p.m_capacity, 4096u);
        EXPECT_EQ(p.m_data, p.m_inline);
        EXPECT_EQ(p.callX(), r.x);
        EXPECT_EQ(p.callY(), r.y);
        EXPECT_EQ(p.packetToken(), 9);
    }
}

TEST(NurlPacket, ReserveGrowsInWholePagesAndRefusesPastTheLimit)
{
    Packet p(768);
    const uint8_t payload[3] = {1, 2, 3};
    nurlPacketAppend(&p, payload, 3);
    nurlPacketReserve(&p, 4096);
    EXPECT_EQ(p.m_data, p.m_inline);
    nurlPacketReserve(&p, 4097);
    EXPECT_NE(p.m_data, p.m_inline);
    EXPECT_EQ(p.m_capacity, 8192u);
    EXPECT_EQ(p.m_size, 11u);
    EXPECT_EQ(p.m_data[8], 1);
    EXPECT_EQ(p.m_data[10], 3);
    EXPECT_EQ(p.m_data[6], 0);
    EXPECT_EQ(p.m_data[7], 3);
    try {
        nurlPacketReserve(&p, 0x100000);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Illegal packet size");
    }
    EXPECT_EQ(p.m_capacity, 8192u);
    nurlPacketReserve(&p, 0xFFFFF);
    EXPECT_EQ(p.m_capacity, 0xFFFFFu); // the last page is cut to the limit
}

TEST(NurlPacket, CopyKeepsTheBytesAlreadyWritten)
{
    Packet p(57549);
    std::vector<uint8_t> big(5000, 0xAB);
    nurlPacketAppend(&p, big.data(), uint32_t(big.size()));
    p.m_sent = 1234;
    p.m_address = 0x7F000001;
    p.m_port = 99;
    Packet copy(p);
    EXPECT_EQ(copy.m_size, p.m_size);
    EXPECT_EQ(memcmp(copy.m_data, p.m_data, p.m_size), 0);
    EXPECT_EQ(copy.m_sent, 1234u);
    EXPECT_EQ(copy.m_address, 0x7F000001u);
    EXPECT_EQ(copy.m_port, 99);
}

TEST(NurlPacket, SendToAFreeEndpointIsRefused)
{
    nurltest::startTransport();
    Packet p(0xDDFA);
    EXPECT_EQ(nurlPacketSend(&p, 27, 4), -22);
    EXPECT_EQ(nurlPacketSend(&p, -1, 4), -22);
    EXPECT_EQ(nurlPacketSend(&p, 28, 4), -22);
}

int recvA(ACTION_OBJECT* a) { return a->bitOffset; }
int packA(ACTION_OBJECT* a) { return a->bitOffset; }

TEST(NurlCallback, HalvesRegisteredApartMakeOneRecord)
{
    const uint8_t y = nurltest::unusedPair(250);
    nurlSetCallbackClass(250, "");
    NURL_CALLBACK* sender = nurlMakeCallback(250, y, "", packA, nullptr);
    NURL_CALLBACK* receiver = nurlMakeCallback(250, y, "", nullptr, recvA);
    EXPECT_EQ(sender, receiver);
    EXPECT_TRUE(bool(sender->sendPacker));
    EXPECT_TRUE(bool(sender->receiver));
    EXPECT_EQ(nurlFindCallback(250, y), sender);
    EXPECT_EQ(sender->x, 250);
    EXPECT_EQ(sender->y, y);
}

TEST(NurlCallback, SystemClassesAreRefusedToApplications)
{
    nurltest::startTransport();
    nurltest::LogWatch log;
    nurlSetCallbackClass(14, "");
    try {
        nurlMakeCallback(14, 9, "", nullptr, recvA);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to register 14/9: callback allocation failed");
    }
    EXPECT_TRUE(log.has("Invalid Parameter for callback x:14 y:9"));
    EXPECT_EQ(nurlGetLastError(), 22);
}

TEST(NurlCallbackDeathTest, SecondReceiverForAPairStopsTheProgram)
{
    EXPECT_EXIT(
        {
            nurlSetCallbackClass(205, "");
            nurlMakeCallback(205, 7, "", nullptr, recvA);
            nurlMakeCallback(205, 7, "", nullptr, recvA);
        },
        ::testing::ExitedWithCode(255), "Attempt to re-allocate callback x:205 y:7");
}

TEST(NurlCallback, NegativeResultsAreLoggedButNotClass0Closing)
{
    nurltest::startTransport();
    const uint8_t y = nurltest::unusedPair(250);
    nurlSetCallbackClass(250, "");
    NURL_CALLBACK* app = nurlMakeCallback(250, y, "", nullptr, [](ACTION_OBJECT*) { return -126; });
    NurlCallbackRequest r;
    r.x = 0;
    r.y = nurltest::unusedPair(0);
    r.receiver = [](ACTION_OBJECT*) { return -126; };
    NURL_CALLBACK* control = nurlRegisterSystemCallback(r);
    uint8_t payload[4] = {};
    nurltest::LogWatch log;
    EXPECT_EQ(nurlRunCallback(nullptr, control, payload, 4), -126);
    EXPECT_FALSE(log.has("err:126"));
    EXPECT_EQ(nurlRunCallback(nullptr, app, payload, 4), -126);
    EXPECT_TRUE(log.has("callback x:250() y:" + std::to_string(y) + "() err:126 size:4"));
}

TEST(NurlCallback, ReceiverCannotReadPastItsPayload)
{
    nurlSetCallbackClass(250, "");
    int32_t seen = 0;
    NURL_CALLBACK* cb = nurlMakeCallback(250, nurltest::unusedPair(250), "", nullptr, [&seen](ACTION_OBJECT* a) {
        uint32_t v = 0;
        seen = nurlPackUInt32(0, a->buffer, a->bitOffset, &v, 32);
        return seen;
    });
    uint8_t payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(nurlRunCallback(nullptr, cb, payload, 3), -22);
    EXPECT_EQ(nurlRunCallback(nullptr, cb, payload, 4), 32);
}

TEST(NurlCallback, ReceiverSeesTheDefaultUserDataNotASendersData)
{
    nurltest::startTransport();
    nurlSetCallbackClass(250, "");
    void* seen = nullptr;
    NURL_CALLBACK* cb = nurlMakeCallback(250, nurltest::unusedPair(250), "", nurlEmptyPacker, [&seen](ACTION_OBJECT* a) {
        seen = a->userData;
        return 0;
    });
    int local = 5;
    // A send to a free endpoint must leave nothing behind in the shared record.
    EXPECT_EQ(nurlSend(27, cb, &local, 4), -22);
    uint8_t payload[1] = {};
    nurlRunCallback(nullptr, cb, payload, 0);
    EXPECT_NE(seen, nullptr);
    EXPECT_NE(seen, &local);
}

} // namespace
