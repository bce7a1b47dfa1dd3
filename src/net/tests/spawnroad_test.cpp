// The spawn road: against the game host peer from the spawn request to the granted vehicle,
// with the journal and the peer's log in order; then the game client's spawn state, host
// assignments, game time and world updates, the cell host lost in the world, and the damage
// queue flushed to the chat host in messages of at most 522 bytes.
// Each test runs in a process of its own (the login values and the transport are per process).
#include "app/rnmain.h"
#include "fx/fx.h"
#include "gamehost_fixture.h"
#include "net/comm.h"
#include "net/hoststate.h"
#include "net/sto.h"
#include "script/lua.h"
#include "script/scenario.h"
#include "ui/ui.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "world/tod.h"

#include <gtest/gtest.h>
#include <tolua++.h>

#include <unistd.h>

#include <cstring>

using nettest::GameHost;
using nettest::journalHas;
using nettest::pollUntil;

namespace {

constexpr uint32_t kLocal = 0x7F000001;
constexpr uint32_t kGun = 0x03010207; // type 7, class 2, category 1, country 3

// Index of the first journal line containing text at or after from; -1 when none.
int lineOf(const std::string& text, int from = 0)
{
    const auto& lines = netJournalLines();
    for (size_t i = size_t(from); i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos)
            return int(i);
    return -1;
}

int linesWith(const std::string& text)
{
    int n = 0;
    for (const std::string& line : netJournalLines())
        n += line.find(text) != std::string::npos;
    return n;
}

int peerLine(GameHost& host, const std::string& prefix)
{
    for (size_t i = 0; i < host.lines.size(); ++i)
        if (host.lines[i].compare(0, prefix.size(), prefix) == 0)
            return int(i);
    return -1;
}

NurlObjectId post()
{
    NurlObjectId p;
    p.id = 5;
    p.tagged.tag = 0x0102;
    p.tagged.a = 10 << 4;
    p.tagged.b = -10 << 4;
    p.second = kGun;
    return p;
}

struct MachineId {
    MachineId()
    {
        int fd = mkstemp(path);
        const char id[] = "5f2b9c0d7e8a41b3a6c4d2e1f0a9b8c7\n";
        if (fd >= 0) {
            if (write(fd, id, sizeof id - 1) < 0)
                path[0] = 0;
            close(fd);
        }
        setenv("VY7_MACHINE_ID_FILE", path, 1);
    }
    ~MachineId() { unlink(path); }
    char path[40] = "/tmp/vy7-machine-id-XXXXXX";
};

class SpawnRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(clientNetworkStart());
        ASSERT_EQ(clientSetLoginValues(4242, 31415926, 0x01260402), 0);
        netJournalClear();
        client = GameClient::instance();
    }
    void TearDown() override
    {
        rnmainOnline = 0;
        uiSetInGameStandIn(false);
        vehtypeSetTable({});
    }
    GameClient* client = nullptr;
};

TEST_F(SpawnRoad, FromTheRequestToTheGrantedVehicle)
{
    MachineId id;
    // Later cell hellos are refused, so a lost cell host stays lost.
    GameHost host({"--spawn-road", "--machine-id-file", id.path, "--machine-app-id", COMM_MACHINE_APP_ID,
                   "--cell-results", "0,-40110"});
    ASSERT_EQ(client->Connect(kLocal, host.map, false), 0);
    rnmainOnline = 1;

    ASSERT_GE(client->RequestClientSpawn(post(), 0, 3), 0);
    EXPECT_EQ(client->spawnstate, 1);
    std::string line;
    ASSERT_TRUE(host.waitFor("SPAWNREQ", &line));
    EXPECT_NE(line.find("serial=5 tag=0x102 x=160 y=65376 type=0x3010207 flag=0 loadout=3"), std::string::npos) << line;

    // Notification first (no cell yet), then the cell assignment, then the move to the cell host.
    ASSERT_TRUE(pollUntil([&] { return client->spawnstate == 3 && client->GetCellHostState()->IsConnected(); }));
    ASSERT_TRUE(host.waitFor("HELLO cell", &line));
    EXPECT_NE(line.find("text=R4242"), std::string::npos) << line;
    EXPECT_EQ(cellactive, 1);
    EXPECT_EQ(client->_classdata.reservedweapon.id, 5u);
    EXPECT_EQ(client->_classdata.spawnnotify.loadoutNumber, 3);

    // A vehicle type the table doesn't hold: logged every frame, nothing sent.
    client->DoVehicleJoin();
    client->DoVehicleJoin();
    EXPECT_EQ(linesWith("clientPrintf ! dvj->vtgbs"), 2);
    EXPECT_EQ(client->spawnstate, 3);

    std::vector<VehicleType> types(2);
    types[1].WeaponSpec = weapSpecFromValue(kGun);
    types[1].hasLoadout = 1;
    std::snprintf(types[1].loadoutFilename, sizeof types[1].loadoutFilename, "gun.ldt");
    vehtypeSetTable(std::move(types));
    client->DoVehicleJoin();
    EXPECT_EQ(client->spawnstate, 4);
    EXPECT_EQ(client->optionalLoadout, 3);
    ASSERT_TRUE(host.waitFor("VEHREQ", &line));
    EXPECT_NE(line.find("hmac=ok raw=absent"), std::string::npos) << line;
    EXPECT_NE(line.find("loadout=3"), std::string::npos) << line;
    ASSERT_TRUE(pollUntil([&] { return journalHas("vehcommProcessVehicleRequestResponse"); }));

    // The journal in order.
    int at = 0;
    for (const char* step : {"clientPrintf t:", "jsClient onreserveweapon()", "clientPrintf ! no cell for rvj",
                             "aCell", "tciRx ro:3", "clientPrintf ! dvj->vtgbs", "mlSetSpawnStuff 10 -10 258 1",
                             "vehcommSendVehicleRequest 1 3", "clientPrintf redired",
                             "vehcommProcessVehicleRequestResponse host:3 spec:0x3010207 loadout:3"}) {
        const int found = lineOf(step, at);
        EXPECT_GE(found, 0) << step;
        if (found >= 0)
            at = found;
    }
    // The peer logs the grant after sending it, so its line may trail the reply.
    ASSERT_TRUE(host.waitFor("GRANTED", &line));
    // The peer's log in order.
    const int spawn = peerLine(host, "SPAWNREQ"), hello = peerLine(host, "HELLO cell"),
              vehreq = peerLine(host, "VEHREQ"), granted = peerLine(host, "GRANTED");
    EXPECT_TRUE(spawn >= 0 && spawn < hello && hello < vehreq && vehreq < granted)
        << spawn << " " << hello << " " << vehreq << " " << granted;

    // Losing the cell host in the world ends the own vehicle with its error code, once.
    uiSetInGameStandIn(true);
    host.command("close cell");
    vy7::HostState* cell = client->GetCellHostState();
    ASSERT_TRUE(pollUntil([&] { return !cell->IsConnected() && cell->state != 0; }));
    const std::string ended = "vehEndOwnVehicle " + std::to_string(cell->error);
    client->DoVehicleJoin();
    EXPECT_EQ(linesWith(ended), 1) << ended;
    EXPECT_EQ(cell->state, 0);
    client->DoVehicleJoin();
    EXPECT_EQ(linesWith("vehEndOwnVehicle"), 1);
}

TEST_F(SpawnRoad, AScriptsSpawnAtSendsTheWeaponSpecAndPlaceToTheMapHost)
{
    GameHost host;
    ASSERT_EQ(client->Connect(kLocal, host.map, false), 0);
    rnmainOnline = 1;
    lua_State* L = luaStart();
    ASSERT_NE(L, nullptr);
    static VehicleType type{};
    type.VehicleTypeNum = 3;
    type.WeaponSpec = weapSpecFromValue(kGun);
    tolua_usertype(L, "vehType");
    tolua_pushusertype(L, &type, "vehType");
    lua_setglobal(L, "vt");
    ASSERT_TRUE(luaRunObject("spawn", "sent = game.SpawnAt(vt, '5', 'abc', 7.5)", L));
    lua_getglobal(L, "sent");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    EXPECT_TRUE(luaStop(L));
    // The peer reads the request from its own layout; text that is no number is 0.
    std::string line;
    ASSERT_TRUE(host.waitFor("SPAWNAT", &line));
    EXPECT_EQ(line, "SPAWNAT type=0x3010207 x=5 y=0 z=7.5 present=1 bytes=29");
    EXPECT_EQ(client->spawnstate, 1);
}

TEST_F(SpawnRoad, DamageQueueGoesToTheChatHostInMessagesOfAtMost522Bytes)
{
    GameHost host;
    ASSERT_EQ(client->Connect(kLocal, host.map, true), 0);
    ASSERT_GE(clientChatConnection(client), 0);
    for (uint32_t i = 0; i < 100; ++i) {
        VehicleSTO v;
        v.id = 1000 + i;
        ASSERT_TRUE(v.queueValue(int64_t(i) - 50 == 0 ? 1 : int64_t(i) - 50));
    }
    stoFlushDamageQueue();
    EXPECT_TRUE(stoDamageQueue().elements.empty());
    EXPECT_EQ(stoDamageQueue().type, 3u);

    // Each message: type 8 | key 64 | value 32 | count 16 (0x8000 on the last) | 96-bit entries.
    int messages = 0, entries = 0;
    bool last = false;
    uint32_t nextId = 1000;
    while (!last) {
        std::string line;
        ASSERT_TRUE(host.waitFor("MSG chat", &line)) << messages;
        ASSERT_NE(line.find(" 205 245 "), std::string::npos) << line;
        const std::string hex = line.substr(line.rfind(' ') + 1);
        ASSERT_LE(hex.size() / 2, 522u);
        auto byte = [&](size_t i) { return unsigned(std::stoul(hex.substr(i * 2, 2), nullptr, 16)); };
        EXPECT_EQ(byte(0), messages == 0 ? 1u : 2u);
        const unsigned count = byte(13) << 8 | byte(14);
        last = count & 0x8000;
        const unsigned n = count & 0x7FFF;
        ASSERT_EQ(hex.size() / 2, 15 + n * 12) << line;
        for (unsigned e = 0; e < n; ++e) {
            const size_t o = 15 + e * 12;
            EXPECT_EQ(byte(o) << 24 | byte(o + 1) << 16 | byte(o + 2) << 8 | byte(o + 3), nextId++);
        }
        entries += int(n);
        ++messages;
        ASSERT_LE(messages, 5);
    }
    EXPECT_EQ(entries, 100);
    EXPECT_EQ(messages, 3); // 42 entries fit under 522 bytes
    stoFlushDamageQueue(); // empty: nothing
    EXPECT_FALSE(host.waitFor("MSG chat", nullptr, 300));

    // An object of our own goes out as the independent writer lays its record out.
    ServerTrackedObject own;
    own.type = STO_SMOKE;
    own.id = 5;
    own.classId = 3;
    own.orientation[0] = 0.5f;
    own.orientation[1] = -1.25f;
    own.orientation[2] = 2.0f;
    own.position[0] = 100.5;
    own.position[1] = -200.25;
    own.position[2] = 12.5;
    own.vehicleId = 0x0102030405060708ull;
    ASSERT_GE(own.sendUpdate(clientChatConnection(client)), 0);
    std::string line, expected;
    ASSERT_TRUE(host.waitFor("MSG chat", &line));
    FILE* writer = popen((std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/sto_wire.py").c_str(), "r");
    ASSERT_NE(writer, nullptr);
    char name[64], hex[4096];
    int bits = 0;
    while (fscanf(writer, "%63s %d %4095s", name, &bits, hex) == 3)
        if (std::strcmp(name, "rec_smoke_min") == 0)
            expected = hex;
    pclose(writer);
    ASSERT_FALSE(expected.empty());
    EXPECT_NE(line.find(" 205 244 " + expected), std::string::npos) << line;
}

// --- the game client's spawn state without a host -------------------------------------------

TEST_F(SpawnRoad, NotificationBeforeAndAfterTheCellAssignment)
{
    FESpawnNotify n;
    n.spawnPlace = post();
    n.loadoutNumber = 2;
    // Before: waits at 2 until the assignment.
    client->ProcessSpawnNotify(n);
    EXPECT_EQ(client->spawnstate, 2);
    EXPECT_TRUE(journalHas("clientPrintf ! no cell for rvj"));
    client->ProcessCellAssigned(1, 0, 0);
    EXPECT_EQ(client->spawnstate, 3);
    EXPECT_EQ(cellactive, 1);
    client->ProcessCellAssigned(1, 0, 0); // a second: only logged
    EXPECT_TRUE(journalHas("clientPrintf ! cell active"));
    EXPECT_EQ(client->spawnstate, 3);

    // After: straight to 3.
    client->spawnstate = 1;
    client->ProcessSpawnNotify(n);
    EXPECT_EQ(client->spawnstate, 3);
    EXPECT_TRUE(journalHas("clientPrintf rvj"));

    // An assignment while requested keeps the request.
    cellactive = 0;
    client->spawnstate = 1;
    client->ProcessCellAssigned(1, 0, 0);
    EXPECT_EQ(client->spawnstate, 1);
    EXPECT_EQ(cellactive, 1);

    // With the client gone the window's close is no longer held back for its cell host.
    GameClient::destroyInstance();
    client = nullptr;
    EXPECT_EQ(cellactive, 0);
}

TEST_F(SpawnRoad, MapAssignmentWhileCellActive)
{
    const struct {
        int online, cell, state;
        bool error;
        int cellAfter;
    } rows[] = {
        {1, 1, 1, true, 0},  // requested, moved back before a notification
        {1, 1, 3, false, 0}, // joining: no error, but the state ends
        {1, 0, 1, false, 0},
        {0, 1, 1, false, 1}, // offline: cellactive stays
    };
    for (const auto& row : rows) {
        netJournalClear();
        rnmainOnline = row.online;
        cellactive = row.cell;
        client->spawnstate = row.state;
        client->_statedata.replystatus[10] = 1;
        client->ProcessMapAssigned(1, 0, 0);
        EXPECT_EQ(journalHas("jsClient onspawnerror()"), row.error) << row.state;
        EXPECT_EQ(client->spawnstate, 0);
        EXPECT_EQ(cellactive, row.cellAfter);
        EXPECT_EQ(client->_statedata.replystatus[10], 0);
    }
}

TEST_F(SpawnRoad, CellLostInTheWorldEndsTheOwnVehicleOnce)
{
    vy7::HostState* cell = client->GetCellHostState();
    uiSetInGameStandIn(true);
    cell->state = 3;
    cell->error = 47;
    cell->enabled = 0;
    client->DoVehicleJoin();
    EXPECT_EQ(linesWith("vehEndOwnVehicle 47"), 1);
    EXPECT_EQ(cell->state, 0);
    client->DoVehicleJoin(); // already idle: nothing
    EXPECT_EQ(linesWith("vehEndOwnVehicle"), 1);

    uiSetInGameStandIn(false); // not in the world: nothing
    cell->state = 3;
    client->DoVehicleJoin();
    EXPECT_EQ(linesWith("vehEndOwnVehicle"), 1);
}

TEST_F(SpawnRoad, ACellLostInTheWorldTellsThePlayerWhyBeforeTheVehicleEnds)
{
    vy7::HostState* cell = client->GetCellHostState();
    uiSetInGameStandIn(true);
    rnmainOnline = 1;
    cell->state = -1;
    cell->error = 108;
    cell->enabled = 0;
    client->DoVehicleJoin();
    const int told = lineOf("uiRunScript game.neterror(\"connect.host.cell\", \"connect.error.econnreset\", 108, \"\")");
    const int ended = lineOf("vehEndOwnVehicle 108");
    EXPECT_GE(told, 0);
    EXPECT_GT(ended, told);
    EXPECT_EQ(linesWith("game.neterror"), 1);

    // Offline, or a cell host dropped without an error (the world left): nothing to tell.
    for (const auto& [online, error] : {std::pair{0, 108}, std::pair{1, 0}}) {
        rnmainOnline = online;
        cell->state = -1;
        cell->error = error;
        client->DoVehicleJoin();
    }
    EXPECT_EQ(linesWith("game.neterror"), 1);
    EXPECT_EQ(linesWith("vehEndOwnVehicle"), 3);
    rnmainOnline = 0;
}

TEST_F(SpawnRoad, GameTimeWithAndWithoutAScenario)
{
    GameTimeUpdate r;
    r.time = 3600;
    r.bytes[0] = 2; // rate
    r.bytes[1] = 3; // weather + 1
    r.bytes[2] = 2; // strength + 1
    r.bytes[3] = 0; // theme
    fxSetWeather(0, 0);
    client->ProcessGameTimeUpdate(r);
    uint32_t now = 0;
    todGetTime(&now);
    EXPECT_EQ(now, 3600u);
    EXPECT_EQ(todGetRate(), 2.0f);
    EXPECT_TRUE(fxIsOvercast()); // kind 2

    // Weather 0: the weather stays.
    fxSetWeather(0, 0);
    r.time = 7200;
    r.bytes[1] = 0;
    client->ProcessGameTimeUpdate(r);
    todGetTime(&now);
    EXPECT_EQ(now, 7200u);
    EXPECT_FALSE(fxIsOvercast());

    // A scenario keeps its own time.
    ScenarioManager::GetInstance()->SetActive(true);
    r.time = 100;
    r.bytes[1] = 3;
    client->ProcessGameTimeUpdate(r);
    ScenarioManager::GetInstance()->SetActive(false);
    todGetTime(&now);
    EXPECT_EQ(now, 7200u);
    EXPECT_FALSE(fxIsOvercast());
}

TEST_F(SpawnRoad, WorldByteIsSignExtendedOnlineOnly)
{
    WorldUpdateHeader h;
    h.world = 0xFF;
    client->ProcessWorldUpdate(h);
    EXPECT_EQ(client->_classdata.despawntimer, 0); // offline: nothing
    rnmainOnline = 1;
    client->ProcessWorldUpdate(h);
    EXPECT_EQ(client->_classdata.despawntimer, -1);
    h.world = 0x7F;
    client->ProcessWorldUpdate(h);
    EXPECT_EQ(client->_classdata.despawntimer, 127);
}

TEST_F(SpawnRoad, CrewListsAndRequests)
{
    MissionRoomList::Entry a, b;
    a.callsign = 0xA1;
    b.callsign = 0xA1;
    client->_classdata.missionroom = {a, b};
    FEJoinPermRequest request;
    request.name = 0xA1;
    client->ProcessCrewRequest(request);
    EXPECT_EQ(client->_classdata.missionroom[0].flags & 0x8, 0x8);
    EXPECT_EQ(client->_classdata.missionroom[1].flags & 0x8, 0x8);
    EXPECT_EQ(client->_classdata.crewrequests.size(), 1u);

    FEPostListResponse list;
    FEPostListResponse::Entry e;
    e.name = 0xA1;
    e.value = 0;
    e.object.id = 1;
    list.entries.push_back(e);
    e.object.id = 2;
    list.entries.push_back(e); // same key: one entry left, the later one
    e.name = 0xB2;
    e.value = 1; // kind 1: no crew entry
    list.entries.push_back(e);
    client->ProcessCrewList(list);
    ASSERT_EQ(client->_classdata.crews.size(), 1u);
    EXPECT_EQ(client->_classdata.crews[0].object.id, 2u);
    EXPECT_EQ(client->_classdata.missionroom[0].flags & 0x4, 0x4);
    EXPECT_EQ(client->_classdata.missionroom[1].flags & 0x4, 0); // only the first with the key
    EXPECT_EQ(linesWith("jsClient onmissionroomchange()"), 2);

    // A kind-1 entry keeps the crew entry and clears the room's bit.
    list.entries = {list.entries[0]};
    list.entries[0].value = 1;
    client->ProcessCrewList(list);
    EXPECT_EQ(client->_classdata.crews.size(), 1u);
    EXPECT_EQ(client->_classdata.missionroom[0].flags & 0x4, 0);

    // A refused post clears the crew requests and raises the error with its value.
    FEPostDeny deny;
    deny.value = 4;
    client->ProcessPostDeny(deny);
    EXPECT_EQ(client->_classdata.missionroom[0].flags & 0x8, 0);
    EXPECT_TRUE(client->_classdata.crewrequests.empty());
    EXPECT_EQ(client->_statedata.replystatus[4], -1);
    EXPECT_TRUE(journalHas("jsClient onspawnerror(4)"));

    client->ProcessCrewBailed(FETwoValues{});
    EXPECT_TRUE(journalHas("jsClient oncrewbailed()"));
    client->_classdata.crewvehicle = 9;
    client->ProcessCrewJoinDeny(0);
    EXPECT_EQ(client->_classdata.crewvehicle, 0u);
    EXPECT_TRUE(journalHas("jsClient oncrewjoindeny()"));
}

} // namespace
