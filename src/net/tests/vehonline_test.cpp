// Others' vehicles and damage against the game host peer on the cell host: world updates make,
// move, hide and remove vehicles; host hits damage the own vehicle; the own state, client hits
// and the kill credit arrive as the peer decodes them from its own layouts.
// Each test runs in a process of its own (the login values and the transport are per process).
#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "gamehost_fixture.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "ml/vehupdate.h"
#include "net/comm.h"
#include "net/hoststate.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehdamage.h"
#include "veh/vehtype.h"
#include "weap/weapammo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using nettest::GameHost;
using nettest::pollUntil;

namespace {

constexpr uint32_t kLocal = 0x7F000001;
constexpr uint32_t kGun = 0x03010207;
// The peer's default record type: the key bytes 01 02 04 04.
constexpr WEAPON_SPEC kTank{1, 2, 4, 4};
// The round the peer computes its own check value for.
const char* const kAmmo = "ap75:0:0.075:6.8:792:0";

class VehOnline : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(clientNetworkStart());
        ASSERT_EQ(clientSetLoginValues(4242, 31415926, 0x01260402), 0);
        netJournalClear();
        client = GameClient::instance();
        std::vector<VehicleType> types(2);
        types[0].Type = VEH_TYPE_GROUND;
        types[0].WeaponSpec = kTank;
        types[0].stateCount = 8;
        types[0].componentCount = 8;
        for (int e = 0; e < 8; ++e)
            types[0].controls[e] = {VEH_CONTROL_TURRET, e + 1, 1};
        types[1].Type = VEH_TYPE_GROUND;
        types[1].WeaponSpec = weapSpecFromValue(kGun);
        vehtypeSetTable(types);
        vehPoolReset();
        vehupdateReset();
        vehReceivedHitsClear();
        gmlpFrameTime = 200000;
    }
    void TearDown() override
    {
        while (Vehicle* v = vehGetFirstVehicle()) {
            if (v->stateFlags & VEH_STATE_IN_USE)
                vehReleaseVehicle(v);
            else
                vehUnlink(v);
        }
        vehSetPlayerVehicleStandIn(nullptr);
        rnmainOnline = 0;
        vehPoolReset();
        vehtypeSetTable({});
    }
    // Logs in and follows the spawn road to the cell host, where class 140 lives.
    void toCell(GameHost& host)
    {
        ASSERT_EQ(client->Connect(kLocal, host.map, false), 0);
        rnmainOnline = 1;
        NurlObjectId post;
        post.id = 5;
        post.second = kGun;
        ASSERT_GE(client->RequestClientSpawn(post, 0, 0), 0);
        ASSERT_TRUE(pollUntil([&] { return client->spawnstate == 3 && client->GetCellHostState()->IsConnected(); }));
        ASSERT_TRUE(host.waitFor("HELLO cell"));
    }
    // A command, then polling until the peer has done it and a marker update (index 999) has
    // arrived after it, so everything the command sent has been read.
    void run(GameHost& host, const std::string& command)
    {
        host.command(command);
        ASSERT_TRUE(host.waitFor("DONE"));
        ++marker_;
        host.command("wupdate cell index=999/stamp=" + std::to_string(marker_) + "/x=" + std::to_string(marker_));
        ASSERT_TRUE(host.waitFor("DONE"));
        ASSERT_TRUE(pollUntil([&] {
            const Vehicle* m = vehFindById(999);
            return m && m->motion.received.position[0] == double(marker_);
        }));
    }
    Vehicle* own(int32_t id)
    {
        Vehicle* v = nullptr;
        vehCreateNewVehicle(&v, id, 0, 0, 0);
        v->modelData = new VehicleModelData();
        mlInitModelData(v->modelData);
        v->modelData->vehicle = v;
        vehSetPlayerVehicleStandIn(v);
        return v;
    }
    int remotes() { return vehCountInUse() - (vehFindById(999) ? 1 : 0) - (playerGetVehicle() ? 1 : 0); }
    GameClient* client = nullptr;
    int marker_ = 0;
};

TEST_F(VehOnline, WorldUpdatesMakeMoveHideAndRemoveOthersVehicles)
{
    GameHost host({"--spawn-road"});
    toCell(host);

    // A first update without identity is dropped; the full one makes the vehicle.
    run(host, "wupdate cell index=1/flags=0x80/stamp=1/x=5");
    EXPECT_EQ(vehFindById(1), nullptr);
    // 50 remotes as the peer places them, the last 5 riding vehicle 1.
    run(host, "wfleet cell 1 50 10 carrier=1 riders=5");
    EXPECT_EQ(remotes(), 50);
    for (int k = 0; k < 50; ++k) {
        const Vehicle* v = vehFindById(1 + k);
        ASSERT_NE(v, nullptr) << k;
        EXPECT_DOUBLE_EQ(v->motion.received.position[0], 10.0 * k) << k;
        EXPECT_DOUBLE_EQ(v->motion.received.position[1], -5.0 * k) << k;
        EXPECT_DOUBLE_EQ(v->motion.received.position[2], 2.0 * k) << k;
        EXPECT_DOUBLE_EQ(v->motion.received.velocity[0], double(k)) << k;
        EXPECT_EQ(v->carrierId, k >= 45 ? 1 : 0) << k;
        EXPECT_EQ(v->country, 4);
        char name[16];
        std::snprintf(name, sizeof name, "p%d", 1 + k);
        EXPECT_STREQ(v->handle, name);
    }
    // The same stamps again apply nothing; new ones move them.
    run(host, "wfleet cell 1 50 10 dx=3");
    EXPECT_DOUBLE_EQ(vehFindById(2)->motion.received.position[0], 10.0);
    run(host, "wfleet cell 1 50 11 dx=3");
    EXPECT_DOUBLE_EQ(vehFindById(2)->motion.received.position[0], 13.0);

    // A minute and a bit without updates: stale and hidden; the next update brings it back.
    Vehicle* v7 = vehFindById(7);
    gmlpFrameTime += 60001;
    vehupdateRemoteFrame(v7);
    EXPECT_EQ(v7->stale, 1);
    EXPECT_LT(v7->motion.display.position[2], -19000);
    run(host, "wupdate cell index=7/flags=0x80/stamp=12/x=1/z=3");
    EXPECT_EQ(v7->stale, 0);
    vehupdateRemoteFrame(v7);
    EXPECT_GT(v7->motion.display.position[2], -1000);

    // Control pairs 0 and 64800.
    run(host, "wupdate cell index=8/flags=0x80/stamp=12/pairs=0:0:64800");
    EXPECT_FLOAT_EQ(vehFindById(8)->controlValues[0], -1.0f);
    EXPECT_FLOAT_EQ(vehFindById(8)->controlValues[1], 1.0f);

    std::string ids;
    for (int i = 1; i <= 50; ++i)
        ids += (i > 1 ? "," : "") + std::to_string(i);
    run(host, "remove cell " + ids);
    EXPECT_EQ(remotes(), 0);
}

TEST_F(VehOnline, GapsAndCrewRolesOfTheHostsUpdates)
{
    // States 0 and 1 belong to the driver's and the gunner's crew roles.
    VehicleType* tank = vehtypeGetByIndexMutable(0);
    tank->states[0].crewPosition = 1;
    tank->states[1].crewPosition = 2;
    GameHost host({"--spawn-road"});
    toCell(host);
    run(host, "wfleet cell 9 1 10");
    ASSERT_NE(vehFindById(9), nullptr);
    // The host's clock is the test's: a gap of 4999 ms is quiet, one of 5000 ms is logged.
    const struct {
        uint32_t gap;
        bool logged;
    } gaps[] = {{4999, false}, {5000, true}};
    uint32_t stamp = 20;
    for (const auto& g : gaps) {
        gmlpFrameTime += g.gap;
        dbgSetCategories(DBG_ALL, true);
        ::testing::internal::CaptureStderr();
        run(host, "wupdate cell index=9/flags=0x80/stamp=" + std::to_string(stamp++) + "/x=1");
        const std::string log = ::testing::internal::GetCapturedStderr();
        const bool logged = log.find("Vehicle index 9 p9, delta time between updates = " + std::to_string(g.gap)) !=
                            std::string::npos;
        EXPECT_EQ(logged, g.logged) << g.gap << "\n" << log;
    }
    // The own vehicle's crew: a gunner takes the driver's states, a driver the gunner's, a lone
    // player none.
    const struct {
        uint32_t mode;
        int state0, state1;
    } roles[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}};
    for (const auto& r : roles) {
        Vehicle* me = own(98);
        me->modelData->controlMode = r.mode;
        run(host, "wupdate cell index=98/flags=0x04/stamp=" + std::to_string(stamp++) + "/states=3");
        EXPECT_EQ(me->stateValue[0], r.state0) << "mode " << r.mode;
        EXPECT_EQ(me->stateValue[1], r.state1) << "mode " << r.mode;
        vehSetPlayerVehicleStandIn(nullptr);
        vehReleaseVehicle(me);
    }
}

TEST_F(VehOnline, HitsAndTheOwnStateGoBothWays)
{
    GameHost host({"--spawn-road", "--ammo", kAmmo});
    toCell(host);
    Vehicle* me = own(99);
    run(host, "wfleet cell 7 1 10");

    // The host's hit on the own vehicle.
    run(host, "hosthit cell 99 7 3:2:1500");
    EXPECT_EQ(me->modelData->hitsPending, 1);
    EXPECT_DOUBLE_EQ(me->modelData->pendingHitEnergy[3], 1500.0);
    EXPECT_EQ(me->modelData->pendingHitCount[3], 2);
    ASSERT_FALSE(vehReceivedHits().empty());
    EXPECT_EQ(vehReceivedHits().back().shooter, 7u);

    // Our round on vehicle 7: a client hit with the check value the peer computes itself.
    weapAmmoType type{};
    std::snprintf(type.name, sizeof type.name, "ap75");
    type.kind = 0;
    type.diameter = 0.075f;
    type.weight = 6.8f;
    type.velocity = 792.0f;
    type.explosive = 0.0f;
    weapAmmo round{};
    round.type = &type;
    Vehicle* target = vehFindById(7);
    target->side = 2;
    me->side = 1;
    vehApplyDamageToVehicleComponent(target, 2, 900, 11, &round);
    _sendSTODamage(target);
    std::string line;
    ASSERT_TRUE(host.waitFor("CLIENTHIT", &line));
    EXPECT_EQ(line, "CLIENTHIT index=7 shooter=0 count=1 check=ok 2:0:1:900:900");

    // The own state: the first three reports are silent, then one every 100 ms.
    me->modelData->worldState.velocity[0] = 700;
    me->modelData->worldState.angles[2] = 3.5;
    me->modelData->worldState.position[2] = 100;
    for (int i = 0; i < 6; ++i) {
        gmlpFrameTime += 101;
        vehupdateSendDamageReports(0);
    }
    gmlpFrameTime += 50;
    vehupdateSendDamageReports(0);
    ASSERT_TRUE(host.waitFor("UPDATE", &line));
    // Every control pair goes in the first sent report.
    EXPECT_NE(line.find("UPDATE index=99 flags=0x97 "), std::string::npos) << line;
    EXPECT_NE(line.find("pairs=0:32400:32400,1:32400:32400,"), std::string::npos) << line;
    EXPECT_NE(line.find("pos=0,0,210000 vel=30000,0,0 acc=0,0,0 spin=0,0,0 ang=0,0,-27832"), std::string::npos)
        << line;
    EXPECT_NE(line.find("values=0,0 clock=yes"), std::string::npos) << line;
    ASSERT_TRUE(host.waitFor("UPDATE", &line));
    EXPECT_NE(line.find("UPDATE index=99 flags=0x87 "), std::string::npos) << line; // pairs unchanged
    EXPECT_NE(line.find("values=1,0"), std::string::npos) << line;
    EXPECT_FALSE(host.waitFor("UPDATE", &line, 300));

    // The killer of the own vehicle goes once, then the reports at once.
    EXPECT_GE(commSendKillCredit(clientCellConnection(client), 99, 7), 0);
    ASSERT_TRUE(host.waitFor("KILLCREDIT", &line));
    EXPECT_EQ(line, "KILLCREDIT killer=7");
}

} // namespace
