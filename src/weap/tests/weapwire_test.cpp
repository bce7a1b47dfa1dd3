// An own grenade of a type shown by server records, launched online, goes to the game host peer
// (tests/peers/gamehost.py) as one ordnance record on the chat-host connection, laid out as
// the record's independent writer lays it out; the local projectile is returned at once.
#include "../../../tests/fakes/weap_range.h"
#include "../../net/tests/gamehost_fixture.h"

#include "net/client.h"
#include "net/sto.h"

using namespace weaprange;

namespace {

constexpr uint32_t kLocal = 0x7F000001;

// Bits of a hex text, most significant first.
struct HexBits {
    std::string hex;
    size_t at = 0;
    uint64_t get(int bits)
    {
        uint64_t v = 0;
        for (int i = 0; i < bits; ++i, ++at) {
            const unsigned nibble = unsigned(std::stoul(hex.substr(at / 4, 1), nullptr, 16));
            v = v << 1 | ((nibble >> (3 - at % 4)) & 1);
        }
        return v;
    }
};

class Wire : public Range {};

TEST_F(Wire, AnOwnGhostShownGrenadeSendsOneOrdnanceRecord)
{
    ASSERT_TRUE(clientNetworkStart());
    ASSERT_EQ(clientSetLoginValues(4242, 31415926, 0x01260402), 0);
    GameClient* client = GameClient::instance();
    nettest::GameHost host;
    ASSERT_EQ(client->Connect(kLocal, host.map, true), 0);
    ASSERT_GE(clientChatConnection(client), 0);
    clientZoduve = 1;
    const double from[3] = {10, 20, 2}, dir[3] = {1, 0, 1};
    float m[16];
    axes(m, dir);
    double recoil[3];
    weapLaunchAmmo(recoil, ammo("grenade"), from, nullptr, m, weapNow(), 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(weapLiveCount(), 0);
    std::string line;
    ASSERT_TRUE(host.waitFor("MSG chat", &line));
    ASSERT_NE(line.find(" 205 244 "), std::string::npos) << line;
    HexBits b{line.substr(line.rfind(' ') + 1)};
    EXPECT_EQ(b.get(4), STO_ORDNANCE);
    const uint64_t flags = b.get(8);
    b.get((flags & STO_FLAG_WIDE_ID) ? 32 : 24);
    EXPECT_EQ(b.get((flags & STO_FLAG_WIDE_CLASS) ? 32 : 8), uint64_t(ammo("grenade")->index));
    EXPECT_TRUE(flags & STO_FLAG_LIFETIME) << "the fuse time + 1 s";
    EXPECT_FALSE(host.waitFor("MSG chat", nullptr, 300)) << "only one";
    clientZoduve = 0;
}

} // namespace
