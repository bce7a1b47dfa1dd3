/*
 * Tests the rnmain functions: terrain file names, strategic tables, arena login, the first view,
 * fog and near plane values, and shutdown. The fixture gives each test an empty data folder and
 * resets the global state that these functions share. Terrain tests write a cell built in memory
 * to that folder and load it by its coordinates. Login tests install a hook that records its
 * arguments and returns a chosen result, so the outcome of a connection is set by the test.
 */
#include "core/appdirs.h"
#include "app/clientneterror.h"
#include "core/fs.h"
#include "core/hostinfo.h"
#include "core/marker.h"
#include "app/pi.h"
#include "app/rnmain.h"
#include "app/sdm.h"
#include "app/serveraddr.h"
#include "net/client.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// A supercell file written byte by byte, little-endian.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(unsigned v) { b.push_back(uint8_t(v)); return *this; }
    // The low byte goes first, so 0x1234 is stored as 34 and then 12. The 32-bit writer follows
    // the same order with its low half first.
    Bytes& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& fill(size_t n, uint8_t v = 0x41) { b.insert(b.end(), n, v); return *this; }
};

// Header, 4 bytes of heights, no normals, textures/edits/objects as given, then the strategic
// block with one control point (id 0x1234, key name "cp_one") and nothing else.
Bytes cell(unsigned textures, unsigned edits, unsigned objects, uint16_t version = SDM_VERSION_1)
{
    Bytes b;
    // The header is 16 bytes: four 16-bit values, the third being the version, and two 32-bit
    // values.
    b.u16(1).u16(2).u16(version).u16(0).u32(0).u32(0);
    // The length counts bytes, not heights, so 4 covers the two values after it.
    b.u16(4).u16(10).u16(11);
    b.u16(0);
    b.u16(textures).fill(32 * textures);
    b.u16(edits).fill(8 * edits);
    // An object takes 112 bytes in version 1 and 48 in version 2. The size must follow the
    // version, or the strategic block behind the objects starts at the wrong place.
    b.u16(objects).fill((version == SDM_VERSION_2 ? 48 : 112) * objects);
    b.u16(1).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0);
    // The fixed fields take 20 bytes, and with a 64-byte name and a 32-byte key the record is 116
    // bytes long.
    b.u16(0x1234).u8(1).u8(2).u32(3).u32(4).u32(5).u8(6).u8(7).u8(8).u8(9);
    std::string name = "Control Point";
    for (size_t i = 0; i < 64; ++i)
        b.u8(i < name.size() ? uint8_t(name[i]) : 0);
    std::string key = "CP_One";
    for (size_t i = 0; i < 32; ++i)
        b.u8(i < key.size() ? uint8_t(key[i]) : 0);
    return b;
}

class Rnmain : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps two test runs at the same time out of each other's folder.
        root = fs::temp_directory_path() / ("rnmaintest" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "terrain");
        // The loader builds names such as terrain/ffe6_00d2.sdm relative to the data folder, which
        // has to be the one write() fills.
        appDataDir = root.string();
        fsSetLooseDataDir("");
        fsSetMode(0);
        rnmainOnline = 0;
        hostInfoClear();
        // The hook outlives a test, so one left by an earlier login test is removed here.
        clientSetLoginHook(nullptr, -1, -1);
        strat = std::make_unique<SdmStrat>();
    }
    void TearDown() override
    {
        clientGoOffline();
        rnmainOnline = 0;
        fs::remove_all(root);
    }
    void write(const std::string& name, const Bytes& bytes)
    {
        std::ofstream(root / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.b.data()),
                                                           std::streamsize(bytes.b.size()));
    }
    // Loads the cell at the given coordinates into strat and keeps what was printed in log, so
    // that a test can check the message as well as the result.
    int read(int x, int y)
    {
        CaptureStderr();
        int r = rnmainLoadStratTable(x, y, strat.get(), 1);
        log = GetCapturedStderr();
        return r;
    }

    fs::path root;
    std::unique_ptr<SdmStrat> strat;
    std::string log;
};

TEST_F(Rnmain, TerrainFileNamesUseSixteenBitCoordinates)
{
    // Each coordinate is cut to 16 bits and printed as four hex digits: -26 becomes ffe6 and 210
    // becomes 00d2.
    EXPECT_EQ(rnmainTerrainFileName(-26, 210), "terrain/ffe6_00d2.sdm");
    EXPECT_EQ(rnmainTerrainFileName(0, -1), "terrain/0000_ffff.sdm");
    EXPECT_EQ(rnmainTerrainFileName(0x1234, 5), "terrain/1234_0005.sdm");
}

TEST_F(Rnmain, TerrainReaderSkipsToTheStrategicBlockThroughTheFileLayer)
{
    struct Row {
        unsigned textures, edits, objects;
        uint16_t version;
    } rows[] = {{0, 0, 0, SDM_VERSION_1}, {2, 3, 1, SDM_VERSION_1}, {1, 0, 2, SDM_VERSION_2}};
    for (const Row& r : rows) {
        write("terrain/ffe6_00d2.sdm", cell(r.textures, r.edits, r.objects, r.version));
        *strat = SdmStrat{};
        // The record is found only if the tables are skipped by their exact size. In the second
        // row that is 2 * 32 + 3 * 8 + 1 * 112 = 200 bytes, plus the three 16-bit counts.
        ASSERT_EQ(read(-26, 210), 0) << r.textures << " " << r.objects << log;
        EXPECT_EQ(strat->counts[SDM_CONTROL_POINTS], 1);
        EXPECT_EQ(strat->counts[SDM_WAYPOINTS], 0);
        EXPECT_EQ(strat->records[SDM_CONTROL_POINTS][0].fields[0], 0x1234u);
        // The file holds "CP_One"; the reader turns keys to lower case.
        EXPECT_STREQ(strat->records[SDM_CONTROL_POINTS][0].key, "cp_one");
    }
}

TEST_F(Rnmain, TerrainReaderRefusesMissingShortAndOvercountedFiles)
{
    EXPECT_EQ(read(3, 4), -1); // absent

    Bytes whole = cell(0, 0, 0);
    Bytes cut = whole;
    // The last 10 bytes are only zero padding of the key, but a record that isn't whole is still
    // refused.
    cut.b.resize(cut.b.size() - 10);
    write("terrain/0003_0004.sdm", cut);
    EXPECT_EQ(read(3, 4), -1);

    // An object count far past the file's end: the skip fails instead of reading on.
    Bytes over;
    // At 112 bytes each, 60000 objects would need 6720000 bytes, while 16 follow the count.
    over.u16(1).u16(2).u16(SDM_VERSION_1).u16(0).u32(0).u32(0).u16(0).u16(0).u16(0).u16(0).u16(60000).fill(16);
    write("terrain/0003_0004.sdm", over);
    EXPECT_EQ(read(3, 4), -1);
    EXPECT_NE(log.find("Bad supercell file terrain/0003_0004.sdm"), std::string::npos);
}

int g_loginResult;
uint32_t g_seen[5];
int fakeLogin(uint32_t address, uint32_t arena, uint32_t password, uint32_t version, uint16_t port)
{
    g_seen[0] = address, g_seen[1] = arena, g_seen[2] = password, g_seen[3] = version, g_seen[4] = port;
    return g_loginResult;
}

TEST_F(Rnmain, LoginWipesCredentialsAndClearsHostInformation)
{
    g_loginResult = 0;
    clientSetLoginHook(fakeLogin, 3, 4);
    cmdSetServerAddress(0x0A010203, 4000, 31415926);
    cmdArenaNumber = 12;
    hostInfoMap["play_mode"] = "2"; // left by an earlier host
    rnmainConnectToArena();
    EXPECT_EQ(rnmainOnline, 1);
    EXPECT_EQ(g_seen[0], 0x0A010203u);
    EXPECT_EQ(g_seen[1], 12u);
    EXPECT_EQ(g_seen[2], 31415926u);
    // The version is packed with one byte for each part, so 38 appears as 0x26.
    EXPECT_EQ(g_seen[3], 0x01260402u); // "1.38.4.2"
    EXPECT_EQ(g_seen[4], 4000u);
    EXPECT_EQ(hostInfoFind("play_mode"), nullptr);
    EXPECT_NE(cmdOneTimePassword, 31415926u);
    EXPECT_NE(cmdServerAddress, 0x0A010203u);
}

TEST_F(Rnmain, FailedLoginsThrowTheirKeysAndKeepCredentials)
{
    struct Row {
        int result, cell;
        // The first row fails in the login itself. In the second the login succeeds with 0, and
        // the -1 given to the hook setter makes the chat step fail.
        const char* key;
    } rows[] = {{-40102, 3, "connect.fail"}, {0, -1, "connect.chat.fail"}};
    for (const Row& r : rows) {
        g_loginResult = r.result;
        clientSetLoginHook(fakeLogin, r.cell, -1);
        cmdSetServerAddress(0x0A010203, 4000, 99);
        try {
            rnmainConnectToArena();
            ADD_FAILURE() << r.key;
        } catch (const ClientNetError& e) {
            EXPECT_STREQ(e.key(), r.key);
            // The thrown code is -1 in both rows; the login's own result of -40102 isn't passed on
            // in it.
            EXPECT_EQ(e.code(), -1);
        }
        EXPECT_EQ(rnmainOnline, 0);
        // The password survives a failure, unlike after a successful login, where it is
        // overwritten.
        EXPECT_EQ(cmdOneTimePassword, 99u);
        clientGoOffline();
    }
}

TEST_F(Rnmain, FirstViewFollowsPlayMode)
{
    struct Row {
        int online;
        const char* playMode;
        const char* view;
    } rows[] = {{1, nullptr, "persona"}, {1, "1", "persona"}, {1, "2", "scenarios/lobby"},
                {1, "7", "zoduve"},     {0, "2", "offline"}};
    // The host's play mode counts only while online: "2" opens the lobby when online but the
    // offline view otherwise. An absent mode gives the persona view.
    for (const Row& r : rows) {
        hostInfoClear();
        if (r.playMode)
            hostInfoMap["play_mode"] = r.playMode;
        rnmainOnline = r.online;
        // Cleared for each row, so a 1 afterwards was set by this call and not by the row before.
        appMarkerRecord.loginMode = 0;
        CaptureStderr();
        initPersonaList();
        GetCapturedStderr();
        EXPECT_STREQ(uiLastLoadedView(), r.view);
        EXPECT_EQ(appMarkerRecord.loginMode, r.online ? 1u : 0u);
        // A search from position 0 that returns 0 means the text starts with the view's name and
        // an opening bracket.
        EXPECT_EQ(appMarkerRecord.lastActivity.rfind(std::string("UI-") + r.view + "[", 0), 0u)
            << appMarkerRecord.lastActivity;
    }
}

TEST_F(Rnmain, FogAndNearPlaneAccessors)
{
    float near = 0;
    EXPECT_EQ(rnmainSetNearPlane(2.5f), 0);
    EXPECT_EQ(rnmainGetNearPlane(&near), 0);
    EXPECT_EQ(near, 2.5f);
    // A null destination is accepted and gives the same result as a real one.
    EXPECT_EQ(rnmainGetNearPlane(nullptr), 0);
    EXPECT_EQ(rnmainSetFog(0x808080, 100.0f, 900.0f), 1);
    float start = 0, end = 0;
    // Each output is optional: with null for the colour the two distances are still filled in.
    EXPECT_EQ(rnmainGetFog(nullptr, &start, &end), 1);
    EXPECT_EQ(start, 100.0f);
    EXPECT_EQ(end, 900.0f);
    EXPECT_EQ(rnmainGetFogEnd(), 900.0f);
    // The device keeps the distances as the floats' bits.
    EXPECT_EQ(piFloatFromBits(piGetRenderState(36)), 100.0f);
    EXPECT_EQ(piFloatFromBits(piGetRenderState(37)), 900.0f);
}

TEST_F(Rnmain, KillWithoutStartDoesNothing)
{
    EXPECT_FALSE(rnmainIsStarted());
    CaptureStderr();
    // The position report belongs to the shutdown of a started session, so its absence shows that
    // the call returned without doing that work.
    rnmainKill();
    EXPECT_EQ(GetCapturedStderr().find("Player position"), std::string::npos);
}

} // namespace
