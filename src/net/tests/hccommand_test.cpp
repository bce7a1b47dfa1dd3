// The brigade command requests against the independent game host peer: each builder's record
// as the peer decodes it from the byte layout, and the refusals that send nothing.
#include "app/rnmain.h"
#include "core/pname.h"
#include "gamehost_fixture.h"
#include "net/chat.h"
#include "net/netjournal.h"
#include "ui/hccommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

using nettest::GameHost;

namespace {

constexpr uint32_t kLocal = 0x7F000001;

class HCCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(clientNetworkStart());
        ASSERT_NE(host.map, 0);
        ASSERT_GE(vy7::Client::Login(kLocal, 4242, 31415926, 0x01260402, host.map), 0);
        t = clientChatConnection(GameClient::instance());
        ASSERT_GE(t, 0);
        ASSERT_TRUE(host.waitFor("OPEN chat"));
        netJournalClear();
    }
    GameHost host;
    int t = -1;
};

const FULL_OBJ_ID kTown{0x120, 0x340, 7, 1, 0};
const FULL_OBJ_ID kOrigin{0x130, 0x350, 3, 1, 0};
const FULL_OBJ_ID kNoId{0x120, 0x340, 0, 1, 0};

TEST_F(HCCommands, EachRecordAsThePeerDecodesIt)
{
    const uint64_t bob = pnameEncode("bob");
    struct Row {
        const char* what;
        std::function<bool(HCCommand*, int)> send;
        const char* line;
    } rows[] = {
        {"side", [](HCCommand* r, int t) { return hcSendPersonaSide(r, t, 4, 2); },
         "BRIGADECTL type=1 country=4 branch=2 unit=0 head=4,2 officer=0x0 sponsor=0x0 target=0,0,0 origin=0,0,0"},
        {"side none", [](HCCommand* r, int t) { return hcSendPersonaSide(r, t, 0, 0); },
         "BRIGADECTL type=1 country=0 branch=0 unit=0 head=0,0 officer=0x0 sponsor=0x0 target=0,0,0 origin=0,0,0"},
        {"nominate", [&](HCCommand* r, int t) { return hcSendNominate(r, t, 12, bob); },
         "BRIGADECTL type=2 country=0 branch=0 unit=12 head=0,0 officer=BOB sponsor=0x0 target=0,0,0 origin=0,0,0"},
        {"veto", [&](HCCommand* r, int t) { return hcSendVeto(r, t, 32767, bob); },
         "BRIGADECTL type=3 country=0 branch=0 unit=32767 head=0,0 officer=BOB sponsor=0x0 target=0,0,0 "
         "origin=0,0,0"},
        {"veto move", [](HCCommand* r, int t) { return hcSendVetoMove(r, t, 12, kTown, kOrigin); },
         "BRIGADECTL type=3 country=0 branch=0 unit=12 head=0,0 officer=0x120340007 sponsor=0x0 target=7,288,832 "
         "origin=3,304,848"},
        {"veto objective", [](HCCommand* r, int t) { return hcSendVetoObjective(r, t, 12, kTown); },
         "BRIGADECTL type=3 country=0 branch=0 unit=12 head=0,0 officer=0x120340007 sponsor=0x0 target=7,288,832 "
         "origin=0,0,0"},
        {"veto country", [](HCCommand* r, int t) { return hcSendVetoCountry(r, t, 12, 4, kTown); },
         "BRIGADECTL type=3 country=4 branch=0 unit=12 head=4,0 officer=0x120340007 sponsor=0x0 target=7,288,832 "
         "origin=7,288,832"},
        {"volunteer", [](HCCommand* r, int t) { return hcSendVolunteer(r, t, 1); },
         "BRIGADECTL type=4 country=0 branch=0 unit=1 head=0,0 officer=0x0 sponsor=0x0 target=0,0,0 origin=0,0,0"},
        {"resign", [](HCCommand* r, int t) { return hcSendResign(r, t, 40); },
         "BRIGADECTL type=5 country=0 branch=0 unit=40 head=0,0 officer=0x0 sponsor=0x0 target=0,0,0 origin=0,0,0"},
        {"replace", [&](HCCommand* r, int t) { return hcSendReplace(r, t, 40, bob); },
         "BRIGADECTL type=6 country=0 branch=0 unit=40 head=0,0 officer=BOB sponsor=0x0 target=0,0,0 origin=0,0,0"},
        {"remove", [&](HCCommand* r, int t) { return hcSendRemove(r, t, 40, bob); },
         "BRIGADECTL type=7 country=0 branch=0 unit=40 head=0,0 officer=BOB sponsor=0x0 target=0,0,0 origin=0,0,0"},
        {"move", [](HCCommand* r, int t) { return hcSendMove(r, t, 40, kTown, kOrigin); },
         "BRIGADECTL type=8 country=0 branch=0 unit=40 head=0,0 officer=0x120340007 sponsor=0x0 target=7,288,832 "
         "origin=3,304,848"},
        {"attack", [](HCCommand* r, int t) { return hcSendObjectiveAttack(r, t, kTown); },
         "BRIGADECTL type=9 country=0 branch=0 unit=0 head=0,0 officer=0x120340007 sponsor=0x0 target=7,288,832 "
         "origin=0,0,0"},
        {"clear", [](HCCommand* r, int t) { return hcSendObjectiveClear(r, t, kTown); },
         "BRIGADECTL type=10 country=0 branch=0 unit=0 head=0,0 officer=0x120340007 sponsor=0x0 target=7,288,832 "
         "origin=0,0,0"},
        {"defend", [](HCCommand* r, int t) { return hcSendObjectiveDefend(r, t, kTown); },
         "BRIGADECTL type=11 country=0 branch=0 unit=0 head=0,0 officer=0x120340007 sponsor=0x0 target=7,288,832 "
         "origin=0,0,0"},
        {"garrison", [](HCCommand* r, int t) { return hcSendGarrisonCountry(r, t, 50, 1, kTown); },
         "BRIGADECTL type=12 country=1 branch=0 unit=50 head=1,0 officer=0x120340007 sponsor=0x0 target=7,288,832 "
         "origin=7,288,832"},
    };
    for (const Row& r : rows) {
        HCCommand record;
        EXPECT_TRUE(r.send(&record, t)) << r.what;
        std::string line;
        ASSERT_TRUE(host.waitFor("BRIGADECTL ", &line)) << r.what;
        std::string want = r.line;
        char handle[24];
        snprintf(handle, sizeof handle, "%#llx", static_cast<unsigned long long>(bob));
        if (size_t at = want.find("BOB"); at != std::string::npos)
            want.replace(at, 3, handle);
        EXPECT_EQ(line, want) << r.what;
    }
}

TEST_F(HCCommands, InvalidRequestsSendNothing)
{
    const uint64_t bob = pnameEncode("bob");
    struct Row {
        const char* what;
        std::function<bool(HCCommand*, int)> send;
    } rows[] = {
        {"side 2,0", [](HCCommand* r, int t) { return hcSendPersonaSide(r, t, 2, 0); }},
        {"side 8,1", [](HCCommand* r, int t) { return hcSendPersonaSide(r, t, 8, 1); }},
        {"side 1,4", [](HCCommand* r, int t) { return hcSendPersonaSide(r, t, 1, 4); }},
        {"side -1,1", [](HCCommand* r, int t) { return hcSendPersonaSide(r, t, -1, 1); }},
        {"nominate 0", [&](HCCommand* r, int t) { return hcSendNominate(r, t, 0, bob); }},
        {"nominate 32768", [&](HCCommand* r, int t) { return hcSendNominate(r, t, 32768, bob); }},
        {"nominate no handle", [](HCCommand* r, int t) { return hcSendNominate(r, t, 12, 0); }},
        {"veto bad handle", [](HCCommand* r, int t) { return hcSendVeto(r, t, 12, 0x7FFFFFFFFFFFFFFFull); }},
        {"replace no handle", [](HCCommand* r, int t) { return hcSendReplace(r, t, 12, 0); }},
        {"remove 0", [&](HCCommand* r, int t) { return hcSendRemove(r, t, 0, bob); }},
        {"volunteer 0", [](HCCommand* r, int t) { return hcSendVolunteer(r, t, 0); }},
        {"resign 40000", [](HCCommand* r, int t) { return hcSendResign(r, t, 40000); }},
        {"move origin 0", [](HCCommand* r, int t) { return hcSendMove(r, t, 12, kTown, kNoId); }},
        {"move target 0", [](HCCommand* r, int t) { return hcSendMove(r, t, 12, kNoId, kOrigin); }},
        {"veto move origin 0", [](HCCommand* r, int t) { return hcSendVetoMove(r, t, 12, kTown, kNoId); }},
        {"attack 0", [](HCCommand* r, int t) { return hcSendObjectiveAttack(r, t, kNoId); }},
        {"clear 0", [](HCCommand* r, int t) { return hcSendObjectiveClear(r, t, kNoId); }},
        {"defend 0", [](HCCommand* r, int t) { return hcSendObjectiveDefend(r, t, kNoId); }},
        {"veto objective 0", [](HCCommand* r, int t) { return hcSendVetoObjective(r, t, 12, kNoId); }},
        {"veto country 0", [](HCCommand* r, int t) { return hcSendVetoCountry(r, t, 12, 4, kNoId); }},
        {"garrison unit 0", [](HCCommand* r, int t) { return hcSendGarrisonCountry(r, t, 0, 4, kTown); }},
        {"garrison place 0", [](HCCommand* r, int t) { return hcSendGarrisonCountry(r, t, 50, 4, kNoId); }},
        {"endpoint -1", [](HCCommand* r, int) { return hcSendVolunteer(r, -1, 12); }},
        {"null record", [](HCCommand*, int t) { return hcSendVolunteer(nullptr, t, 12); }},
    };
    for (const Row& r : rows) {
        HCCommand record;
        EXPECT_FALSE(r.send(&record, t)) << r.what;
    }
    EXPECT_EQ(netJournalCount("hcSend "), 0);
    // One good request behind them is the only one the peer sees.
    HCCommand record;
    ASSERT_TRUE(hcSendVolunteer(&record, t, 9));
    std::string line;
    ASSERT_TRUE(host.waitFor("BRIGADECTL ", &line));
    EXPECT_EQ(line.substr(0, 24), "BRIGADECTL type=4 countr");
    EXPECT_EQ(host.count("BRIGADECTL "), 1);
    EXPECT_EQ(hcPlaceKey(FULL_OBJ_ID{0x120, 0x340, 7, 0, 0}), 0x120340007ull);
    EXPECT_EQ(hcPlaceKey(FULL_OBJ_ID{0xFFFF, 0xFFFF, 0xFFFF, 0, 0}), 0xFFFFFFFFFFull);
}

} // namespace
