// Scenarios start, run and unload: the generator's fixtures through scenMainLoad and Unload, the
// record's offsets and index, texts, teams, world objects, players, spawning and events.
#include "script_fixture.h"

#include "script/scenario.h"
#include "world/trnscenario.h"

#include "app/rnmain.h"
#include "core/pname.h"
#include "core/rand.h"
#include "hud/hudmgr.h"
#include "ml/ez.h"
#include "ml/mlspawn.h"
#include "net/netjournal.h"
#include "net/sto.h"
#include "net/vy7client.h"
#include "phys/phys.h"
#include "phys/phys_local.h"
#include "phys/physspace.h"
#include "ui/contentdata.h"
#include "ui/rank.h"
#include "ui/uidespawn.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "hud/pers.h"
#include "vegetation/atf_forest.h"
#include "vegetation/grass.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trnent.h"
#include "world/tod.h"
#include "character/tslanim.h"
#include "app/gmlp.h"
#include "core/pref.h"
#include "hud/perscrew.h"
#include "platform/plat_audio.h"
#include "sound/sndslot.h"
#include "sound/snds.h"
#include "sound/snds_session.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The launcher passes bare pointers, so the ammo name and the three coordinates are copied here
// and can still be compared long after that call has returned.
struct Launch {
    std::string ammo;
    double at[3];
};
// The launcher lambda set in SetUp captures nothing, so what it records has to live at namespace
// scope. SetUp empties the list, which lets a test count launches from zero.
std::vector<Launch> g_launches;

// Runs each test against the one ScenarioManager of the process, with a copy of the scenario
// fixtures, a clock the test moves by hand, a launcher that records instead of firing, and an
// empty journal. As the manager, vehicle table and client are shared by the tests, whatever a test
// changes in them must be put back in TearDown or in its own body.
class ScenarioLoad : public ScriptTest {
protected:
    // The base is set up first because dir_, the folder the fixtures go into, belongs to it. A
    // test can write further files beside the copied ones, since they land in the same tree.
    void SetUp() override
    {
        ScriptTest::SetUp();
        // Without overwrite_existing the copy throws as soon as a file of the same name already
        // lies in the target folder.
        std::filesystem::copy(SCENARIO_FIXTURE_DIR, dir_, std::filesystem::copy_options::recursive |
                                                              std::filesystem::copy_options::overwrite_existing);
        // Time stands still until a test adds to g_scriptNow, so intervals of a minute are tested
        // without waiting and the moments compared are exact.
        m()->SetClockForTest([] { return g_scriptNow; });
        g_launches.clear();
        // The third argument is left unnamed because the tests check what was launched and where,
        // not the further numbers that come with it.
        m()->SetLauncherForTest([](const char* ammo, const double p[3], const double*) {
            g_launches.push_back({ammo, {p[0], p[1], p[2]}});
        });
        netJournalClear();
    }
    // Unload is asked for by IsActive alone, so it also runs for tests that merely called
    // SetActive(true). It comes while the script manager of the base is still up; the base's own
    // TearDown is last.
    void TearDown() override
    {
        if (m()->IsActive())
            m()->Unload();
        m()->SetActive(false);
        m()->SetClockForTest(nullptr);
        m()->SetLauncherForTest(nullptr);
        m()->ClearObjects();
        m()->players.clear();
        m()->spawnVehicle = 0;
        persSetPlayerVehicleStandIn(nullptr);
        // An empty table keeps one test's vehicle types from being found by spec id in the next.
        vehtypeSetTable({});
        ScriptTest::TearDown();
    }
    static ScenarioManager* m() { return ScenarioManager::GetInstance(); }
    // Counts the journal lines that contain the text anywhere. A bare "fxSpawnEffect" therefore
    // counts effects of whatever kind, while "fxSpawnEffect sandhit" counts that one kind.
    static int journalCount(const std::string& text)
    {
        const auto& lines = netJournalLines();
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    // Evaluates one Lua expression by storing its tostring in the global "result" and reading that
    // back, so booleans and numbers arrive as text: true as "true", nil as "nil". Each call
    // overwrites the last result, and statements have to go through RunCode instead.
    std::string luaText(const std::string& expression)
    {
        tm()->RunCode(("result = tostring(" + expression + ")").c_str());
        return global(tm()->machine(), "result");
    }
    // A vehicle type of that id and spec id (country in the top byte), category 4 unless given.
    static VehicleType type(const char* id, uint32_t spec, int category = 4)
    {
        VehicleType t{};
        // snprintf cuts an id that is too long for the array and still ends it with a null.
        std::snprintf(t.Id, sizeof t.Id, "%s", id);
        t.WeaponSpec = weapSpecFromValue(spec);
        t.Type = category;
        return t;
    }
    // Starts a scenario record written here (no terrain of its own).
    void startPlain()
    {
        write("languages/english/plain/p.xml", "<content><name>p</name><rules>plain</rules></content>");
        // ASSERT_TRUE returns from this helper alone. The calling test runs on after a failed
        // start and shows it in its own checks.
        ASSERT_TRUE(m()->scenMainLoad("plain/p.xml"));
    }
};

// Follows one scenario with a terrain of its own from the start to the unload. The first half
// checks what the start set up, and after Unload the same values are checked again for their idle
// state, so a new piece of state set by the start belongs in both halves.
TEST_F(ScenarioLoad, MainLoadRunsItsStepsInOrderAndUnloadGivesTheWorldBack)
{
    uiSetInGameStandIn(true);
    ASSERT_TRUE(m()->scenMainLoad("campaign/one.xml"));
    ASSERT_TRUE(m()->IsActive());
    EXPECT_TRUE(tm()->IsRunning());
    EXPECT_EQ(luaText("order"), "rules;first;second;") << "the rules, then the index's scripts in order";
    // Every option reaches the rules script: the terrain, the attributes in byte order of their
    // names, the session's, the content's and the start's.
    const std::string options = luaText("options");
    // The list is cut at "instance=" because that number is random offline; the parts before and
    // after it are compared whole. The terrain appears twice: it is posted on its own ahead of the
    // terrain reload, then again in its place among the attributes.
    EXPECT_EQ(options.substr(0, options.find("instance=")),
              "terrain=islandB;enemyicons=TRUE;greeting=hello;hour=6;name=one;offset=10,20;rules=campaign.one;"
              "terrain=islandB;weather=3;");
    EXPECT_EQ(options.substr(options.find(";creator=")), ";creator=true;init=true;callsign=offline;load=content;network=start;");
    EXPECT_TRUE(scenarioTerrainActive);
    // The chain does not contain islandB itself, so looking for a tile model goes on from the
    // scenario's terrain to islandA, which is why tileModel differs from the terrain name.
    EXPECT_EQ(m()->terrainChain, (std::vector<std::string>{"islandA", "base", "common"}));
    EXPECT_EQ(m()->scenario->tileModel, "islandA") << "islandB has no model: the first of the chain that has";
    EXPECT_DOUBLE_EQ(m()->scenario->offsetX, 10);
    EXPECT_DOUBLE_EQ(m()->scenario->offsetY, 20);
    EXPECT_TRUE(m()->HasFlag(ScenarioManager::RUN_EVENTS));
    EXPECT_TRUE(m()->HasFlag(ScenarioManager::ENEMY_ICONS)) << "the attribute enemyicons TRUE";
    EXPECT_EQ(m()->GetRound(), 1);
    EXPECT_EQ(m()->GetStage(), 1);
    EXPECT_FALSE(m()->IsScenarioComplete());
    EXPECT_EQ(ezLevel, 2);
    uint32_t seconds = 0;
    todGetTime(&seconds);
    EXPECT_EQ(seconds, TOD_TUTORIAL_TIME) << "the rules script holds the time";
    EXPECT_FLOAT_EQ(todGetRate(), 0.0f) << "time stands still";
    // Players are keyed by the packed callsign, not by text. Offline the local player goes by the
    // callsign "offline", and the start has already made its record.
    EXPECT_EQ(m()->players.count(pnameEncodeWide(u"offline")), 1u);
    EXPECT_EQ(m()->scenario->GetAttribute("greeting"), std::string("hello"));
    EXPECT_EQ(m()->scenario->GetAttribute("Greeting"), nullptr) << "keys are exact";

    // In the game world the main tile was placed, once.
    const uint32_t tile = m()->terrainTile;
    ASSERT_NE(tile, 0u);
    ASSERT_NE(stoFind(tile), nullptr);
    // The terrain reload cleared the scenario trees and grass once, and forgot the tiles filed.
    EXPECT_TRUE(atfGetScenarioTrees().empty());
    EXPECT_TRUE(!grassGetRenderer() || grassGetRenderer()->patches().empty());
    EXPECT_TRUE(TerrainScenario::instance()->tileObjects().empty());
    // A second ApplyTerrain must find the tile in place and keep its id; a new id would mean a
    // second tile on top of the first.
    m()->ApplyTerrain();
    EXPECT_EQ(m()->terrainTile, tile);

    // While the rules script runs, todGetTime answers with the held time. Stopping the script
    // manager ahead of Unload lifts that hold, and the scenario's own hour can be read: 6 * 3600 =
    // 21600 seconds.
    tm()->Stop(false);
    todGetTime(&seconds);
    EXPECT_EQ(seconds, 6u * 3600u) << "the scenario's hour beneath the hold";

    EXPECT_DOUBLE_EQ(physGetWorldOrigin()[0], 0) << "a terrain of its own starts at the origin";
    EXPECT_TRUE(m()->Unload());
    EXPECT_FALSE(m()->IsActive());
    EXPECT_FALSE(tm()->IsRunning());
    // 18 * 32 = 576 and 235 * 32 = 7520, the same pair that stands in the golden unload list of
    // the next test.
    EXPECT_DOUBLE_EQ(physGetWorldOrigin()[0], 18 * 32) << "the normal world's origin";
    EXPECT_DOUBLE_EQ(physGetWorldOrigin()[1], 235 * 32);
    EXPECT_FALSE(scenarioTerrainActive);
    EXPECT_TRUE(m()->terrainChain.empty());
    EXPECT_TRUE(m()->players.empty());
    EXPECT_TRUE(m()->objects.empty());
    EXPECT_EQ(m()->terrainTile, 0u);
    EXPECT_EQ(stoFind(tile), nullptr);
    EXPECT_EQ(m()->GetRound(), 0);
    EXPECT_EQ(m()->GetStage(), 0);
    EXPECT_EQ(m()->flags, 0u);
    // With no scenario active the answer is true as well, so a true on its own does not tell that
    // a scenario was played to its end.
    EXPECT_TRUE(m()->IsScenarioComplete());
    EXPECT_EQ(ezLevel, 0);
    todGetTime(&seconds);
    EXPECT_EQ(seconds, 43200u) << "noon again";
    EXPECT_FLOAT_EQ(todGetRate(), 1.0f);
}

// The calls a start and an unload make, in order, against the golden lists. A start over a
// running scenario unloads it first; the nested calls are indented.
TEST_F(ScenarioLoad, MainLoadAndUnloadMakeTheirCallsInOrder)
{
    write("languages/english/trace/t.xml",
          "<content><name>t</name><rules>trace</rules><terrain>islandB</terrain><hour>5</hour>"
          "<weather>2</weather></content>");
    write("languages/english/trace/index.xml", "<content><include>scenarios/trace/content.lua</include></content>");
    // The content script adds two commands to show when such objects run. The trace has the one
    // ending in 2 during the start, just ahead of LoadObjects start, and the one ending in 4 as
    // the very first call of the unload.
    write("scenarios/trace/content.lua",
          "game.LoadLib('scenario') local sm = scenario.ScenarioManager:GetInstance()\n"
          "sm:AddContent('command /begin 2') sm:AddContent('command /end 4')\n");
    write("scenarios/rules/trace.lua", "traced = true\n");
    std::vector<std::string> trace;
    int depth = 0;
    // The hook is handed each traced step as a label and a function, and has to call that function
    // for the step to happen. depth is raised only around call(), so steps made inside another
    // step are indented by two more spaces and a flat list shows the nesting.
    scenSetCallHook([&](const std::string& label, const std::function<void()>& call) {
        std::string line = std::string(size_t(depth) * 2, ' ') + label;
        // The offline instance number is drawn.
        const std::string instance = "PostEvent SET instance ";
        if (line.compare(0, instance.size(), instance) == 0) {
            // A line such as "PostEvent SET instance 15321" has its number checked against 10000
            // to 20000 and is then rewritten to end in N, so that the golden list stays the same
            // from run to run.
            const int n = std::stoi(line.substr(instance.size()));
            EXPECT_TRUE(n >= 10000 && n <= 20000) << line;
            line = instance + "N";
        }
        // The state a call depends on is set before it.
        if (label == "trnForceReload 1") {
            EXPECT_TRUE(scenarioTerrainActive);
            EXPECT_EQ(physGetWorldOrigin()[0], 0.0);
            EXPECT_EQ(physGetWorldOrigin()[1], 0.0);
        }
        // By the time the script is stopped the player records must already be gone.
        if (label == "Stop false") {
            EXPECT_TRUE(m()->players.empty());
        }
        // Pushed before the call is made, so an outer step stands ahead of the steps it makes.
        trace.push_back(line);
        ++depth;
        call();
        --depth;
    });
    // The hook refers to trace and depth by reference. This guard is declared after them and so
    // destroyed first, which takes the hook away before they die, also when an ASSERT leaves the
    // test early.
    struct Unhook {
        ~Unhook() { scenSetCallHook(nullptr); }
    } unhook;
    uiSetInGameStandIn(true);

    ASSERT_TRUE(m()->scenMainLoad("trace/t.xml"));
    // The order is the contract. The terrain is reloaded before the attributes are posted, the
    // content is loaded after them, and the spawn objects come after ApplyTerrain. 18000 is the
    // hour 5 in seconds, 5 * 3600, and the attributes stand in byte order of their names.
    const std::vector<std::string> start = {
        "SetScriptFolder scenarios/",
        "contentLoadScenario trace/t.xml",
        "Start rules/trace",
        "physSetWorldOriginXY 0 0",
        "PostEvent SET terrain islandB",
        "trnForceReload 1",
        "PostEvent SET hour 5",
        "PostEvent SET name t",
        "PostEvent SET rules trace",
        "PostEvent SET terrain islandB",
        "PostEvent SET weather 2",
        "PostEvent SET instance N",
        "PostEvent SET creator true",
        "PostEvent SET init true",
        "PostEvent SET callsign offline",
        "LoadContent",
        "  PostEvent SET load content",
        "todSetRate 0",
        "todSetTime 18000",
        "fxSetWeather 2 14",
        "chatRunCommandText /begin",
        "LoadObjects start",
        "PostEvent SET network start",
        "RunObject onroundstart 1",
        "RunObject onstagestart 1",
        "ApplyTerrain",
        "  clutterReset",
        "  atfLoadForest",
        "  grassRecreate",
        "  waterReloadTextures",
        "  skyLoadSkybox",
        "  tslAnimFreeAllTroopers",
        "LoadObjects spawn",
        "scenSetPlayerState team 1",
    };
    EXPECT_EQ(trace, start);
    ASSERT_NE(m()->terrainTile, 0u);

    // The start's calls are dropped here, so the trace now begins with what the second start does
    // to the scenario still running.
    trace.clear();
    ASSERT_TRUE(m()->scenMainLoad("campaign/plain.xml"));
    const std::vector<std::string> unload = {
        "chatRunCommandText /end",
        "UnloadContent",
        "Stop false",
        "stoRemove tile",
        "physSetWorldOriginXY 576 7520",
        "clutterReset",
        "atfLoadForest",
        "grassRecreate",
        "waterReloadTextures",
        "skyLoadSkybox",
        "tslAnimFreeAllTroopers",
        "trnSetDrawEnabled 1",
        "todReset",
        "fxSetWeather 0 0",
        "PersHUDManager::Clear",
        "fpFPSSetGuardedState 0",
    };
    // The ASSERT protects front(): on an empty trace that call would be undefined.
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), "Unload");
    std::vector<std::string> nested;
    // Collects the unbroken run of indented lines behind "Unload" and strips one level of indent.
    // The first line without an indent belongs to the new start and ends the loop, so the unload
    // can be compared as a list of its own.
    for (size_t i = 1; i < trace.size() && trace[i].compare(0, 2, "  ") == 0; ++i)
        nested.push_back(trace[i].substr(2));
    EXPECT_EQ(nested, unload);
    ASSERT_GT(trace.size(), nested.size() + 1);
    EXPECT_EQ(trace[nested.size() + 1], "SetScriptFolder scenarios/") << "the new start begins after the unload";
    // The scenario without a terrain of its own neither moves the origin nor reloads the terrain.
    for (const std::string& line : trace)
        EXPECT_TRUE(line.find("trnForceReload") == std::string::npos && line != "physSetWorldOriginXY 0 0") << line;
}

// A failed read must leave the manager idle and log the name of the scenario. The same test then
// starts a good scenario, which shows that the failure does not stand in the way of the next
// start.
TEST_F(ScenarioLoad, AScenarioThatCannotBeReadStartsNothing)
{
    EXPECT_FALSE(m()->scenMainLoad("campaign/none.xml"));
    EXPECT_FALSE(m()->IsActive());
    const auto said = lines();
    EXPECT_NE(std::find(said.begin(), said.end(), "scenMainLoad: campaign/none.xml FAILED"), said.end());
    // Without its own terrain the terrain steps are skipped; without "hour" the time is 12:00.
    ASSERT_TRUE(m()->scenMainLoad("campaign/plain.xml"));
    EXPECT_FALSE(scenarioTerrainActive);
    EXPECT_TRUE(m()->terrainChain.empty());
    // The index belongs to the folder, so plain.xml gets the same first and second scripts as
    // one.xml, here after its own rules.
    EXPECT_EQ(luaText("order"), "plain;first;second;");
    // Stopped before the time is read, as in the test above, so that a time held by a script could
    // not hide the scenario's own: 12 * 3600 = 43200.
    tm()->Stop(false);
    uint32_t seconds = 0;
    todGetTime(&seconds);
    EXPECT_EQ(seconds, 43200u);
}

TEST_F(ScenarioLoad, TheRunningRecordOutlivesAReadOfTheSameName)
{
    ASSERT_TRUE(m()->scenMainLoad("campaign/plain.xml"));
    // The raw pointer is kept on purpose across the second read. If reading the same name again
    // replaced and freed the record in use, the manager's own pointer would go stale in the same
    // way.
    Scenario* running = m()->scenario;
    ASSERT_NE(contentLoadScenario("campaign/plain.xml"), nullptr);
    EXPECT_EQ(running->name, "plain") << "still readable (the sanitizer sees a freed record)";
    EXPECT_EQ(m()->GetTerrainName(), "na");
}

TEST_F(ScenarioLoad, OffsetsTakeThreeTwoOrOneNumbers)
{
    // The count of numbers decides what they mean. Two are x and y with z left at 0, three are x,
    // y and z, but one alone is z: "5" gives 0, 0, 5. Text that does not start as a number leaves
    // all three at 0.
    const struct {
        const char* text;
        double x, y, z;
    } cases[] = {{"10,20", 10, 20, 0}, {"5", 0, 0, 5}, {"1,2,3", 1, 2, 3}, {"abc", 0, 0, 0}, {"1.5,2.25", 1.5, 2.25, 0}};
    for (const auto& c : cases) {
        Scenario s;
        s.attributes["offset"] = c.text;
        s.ApplyOffset("x");
        EXPECT_DOUBLE_EQ(s.offsetX, c.x) << c.text;
        EXPECT_DOUBLE_EQ(s.offsetY, c.y) << c.text;
        EXPECT_DOUBLE_EQ(s.offsetZ, c.z) << c.text;
    }
    Scenario none;
    none.ApplyOffset("y");
    EXPECT_EQ(none.offsetX + none.offsetY + none.offsetZ, 0.0);
}

TEST_F(ScenarioLoad, TheIndexIsTheOneOfTheScenariosFolder)
{
    // "campaign/tutorial1" has a folder, so the index in that folder is used and its entries come
    // back under scenarios/. "tutorial1" has none and falls to the index at the top of the
    // language folder, the one written here.
    write("languages/english/index.xml", "<content><include>top.lua</include></content>");
    Scenario nested, top;
    nested.path = "campaign/tutorial1";
    top.path = "tutorial1";
    jsContentData a, b;
    ASSERT_TRUE(nested.LoadIndex(&a));
    ASSERT_TRUE(top.LoadIndex(&b));
    EXPECT_EQ(a.includes, (std::vector<std::string>{"scenarios/campaign/first.lua", "scenarios/campaign/second.lua"}));
    EXPECT_EQ(b.includes, (std::vector<std::string>{"top.lua"}));
}

// The suffix is team, round and stage. There is no vehicle, so the team is the default 1, and
// round 2 with stage 3 makes "k" look for "k.1.2.3". "t" is found under "t.1", "j" without a
// suffix, and "kk", which the body does not have, among the attributes.
TEST_F(ScenarioLoad, TextsTryTeamRoundAndStageThenTheKeyThenTheAttribute)
{
    EXPECT_EQ(m()->FindLocString("k"), nullptr) << "no scenario";
    write("languages/english/loc/l.xml", "<content type=\"5\"><name>l</name><rules>plain</rules><kk>attr</kk>"
                                          "<body>k.1.2.3 = full\nt.1 = team\nj = plain\n</body></content>");
    ASSERT_TRUE(m()->scenMainLoad("loc/l.xml"));
    m()->round = 2;
    m()->stage = 3;
    // Turns a null answer into the text "(null)", since building a string from a null pointer is
    // undefined and a missing key must still be comparable.
    auto text = [&](const char* key) {
        const char16_t* t = m()->FindLocString(key);
        return t ? std::u16string(t) : std::u16string(u"(null)");
    };
    EXPECT_EQ(text("k"), u"full");
    EXPECT_EQ(text("t"), u"team");
    EXPECT_EQ(text("j"), u"plain");
    EXPECT_EQ(text("kk"), u"attr");
    EXPECT_EQ(text("none"), u"(null)");
    EXPECT_EQ(text(""), u"(null)");
}

TEST_F(ScenarioLoad, TeamsComeFromTheVehicleOfflineAndThePersonaOnline)
{
    EXPECT_EQ(m()->GetTeam(), 1) << "no vehicle: the default team";
    EXPECT_EQ(m()->GetOtherTeam(), 2);
    Vehicle german;
    // The top byte of the identity is the country, here 4, which counts as team 2. GetOtherTeam
    // then has to swing to 1.
    german.identity = weapSpecFromValue(0x04010203);
    persSetPlayerVehicleStandIn(&german);
    EXPECT_EQ(m()->GetTeam(), 2);
    EXPECT_EQ(m()->GetOtherTeam(), 1);
    persSetPlayerVehicleStandIn(nullptr);
    GameClient* client = GameClient::instance();
    rnmainOnline = 1;
    // The persona belongs to the one client shared by the tests, so its country is saved and
    // restored. Online it alone decides: 5 gives team 2, 9 gives 3, 2 gives 1, and country 0 gives
    // 0, no team, rather than the offline default of 1.
    const uint32_t saved = client->GetPersona().country;
    const struct {
        uint32_t country;
        int team;
    } cases[] = {{5, 2}, {9, 3}, {2, 1}, {0, 0}};
    for (const auto& c : cases) {
        client->GetPersona().country = c.country;
        EXPECT_EQ(m()->GetTeam(), c.team) << c.country;
    }
    client->GetPersona().country = saved;
    rnmainOnline = 0;
}

TEST_F(ScenarioLoad, WallsOfABoundaryAndABlockInTheFixedSpace)
{
    physCreateWorld();
    // With the world origin at 0, 0 the positions of the geometry can be compared directly with
    // the coordinates in the content lines.
    physSetWorldOriginXY(0, 0);
    dxSpace* space = physGetStaticSpace();
    ASSERT_NE(space, nullptr);
    const int before = dSpaceGetNumGeoms(space);
    m()->SetActive(true);
    ASSERT_EQ(m()->AddContent("block wall 0 0 5 30 40 5 0.5 10"), 0);
    // The manager's list owns its objects through smart pointers, so a raw pointer taken here
    // stays good when later lines make the list grow.
    ScenarioObject* block = m()->objects.back().get();
    m()->RegisterObject(block, SCENARIO_ON_CONTENT);
    ASSERT_NE(block->handle, nullptr);
    // What a handle points to depends on the kind of object: for a block it is the ODE geometry,
    // while a clone keeps a vehicle object there. The cast must match the kind.
    auto* box = static_cast<dGeomID>(block->handle);
    // The wall runs from 0, 0 to 30, 40, so its length is the root of 30 * 30 + 40 * 40, which is
    // 50, and its middle is 15, 20. The thickness 0.5 is taken as it is, while the height 10 gives
    // a box 20 high.
    dVector3 size;
    dGeomBoxGetLengths(box, size);
    EXPECT_NEAR(size[0], 0.5, 1e-9);
    EXPECT_NEAR(size[1], 50, 1e-9);
    EXPECT_NEAR(size[2], 20, 1e-9);
    const dReal* at = dGeomGetPosition(box);
    EXPECT_NEAR(at[0], 15, 1e-6);
    EXPECT_NEAR(at[1], 20, 1e-6);
    // ODE keeps a rotation as three rows of four numbers, so r[1] and r[5] are the x and y of the
    // second column. The wall's direction is 30 / 50 = 0.6 and 40 / 50 = 0.8.
    const dReal* r = dGeomGetRotation(box);
    // The box's own y axis (second column) lies along the wall.
    EXPECT_NEAR(r[1], 0.6, 1e-6);
    EXPECT_NEAR(r[5], 0.8, 1e-6);
    EXPECT_TRUE(physGeomHasCategory(box, PHYS_CAT_BLOCK));
    m()->RegisterObject(block, SCENARIO_ON_CONTENT);
    EXPECT_EQ(dSpaceGetNumGeoms(space), before + 1) << "a registered block builds nothing more";

    // Lines that repeat a name add their points to one boundary. Three lines leave one object with
    // three vertices, and registering it closes the ring.
    for (const char* line : {"boundary fence 0 0 0", "boundary fence 10 0 0", "boundary fence 0 10 0"})
        m()->AddContent(line);
    ScenarioObject* fence = m()->objects.back().get();
    m()->RegisterObject(fence, SCENARIO_ON_CONTENT);
    EXPECT_EQ(dSpaceGetNumGeoms(space), before + 4) << "three walls: 0-1, 1-2, 2-0";
    // Each vertex carries the end of the wall that starts at it. For the last one that is the
    // first point again, 0, 0.
    const auto& v = static_cast<ScenarioBoundary*>(fence)->vertices;
    EXPECT_EQ(v[2].end[0], 0.0);
    EXPECT_EQ(v[2].end[1], 0.0);
    // The space must be back at its first count after both are unregistered: the fence gives up
    // three boxes and the block one.
    m()->UnregisterObject(fence);
    m()->UnregisterObject(block);
    EXPECT_EQ(dSpaceGetNumGeoms(space), before);
    EXPECT_EQ(block->handle, nullptr);
    m()->ClearObjects();
    physDestroyWorld();
}

// Goes up the conditions one at a time, in the order world, mask, vehicle, fit. Without a mask of
// the name the answer is yes; once there is one, a vehicle is needed and has to fit it.
TEST_F(ScenarioLoad, PlayerRelevanceFollowsTheMaskOfTheName)
{
    m()->SetActive(true);
    EXPECT_FALSE(m()->PlayerRelevant("x")) << "outside the game world";
    uiSetInGameStandIn(true);
    EXPECT_TRUE(m()->PlayerRelevant("x")) << "no mask of that name";
    // The mask's numbers are held against the bytes of the spec id from the top, and 0 lets any
    // value pass. 4 1 0 0 fits 0x04010203, while 4 2 0 0 further down fails at the second byte.
    m()->AddContent("vehicle x x 4 1 0 0");
    EXPECT_FALSE(m()->PlayerRelevant("x")) << "a mask, and no vehicle";
    std::vector<VehicleType> table{type("DeT1", 0x04010203)};
    vehtypeSetTable(table);
    Vehicle v;
    v.type = vehTypeGetBySpec(0x04010203u);
    persSetPlayerVehicleStandIn(&v);
    EXPECT_TRUE(m()->PlayerRelevant("x"));
    m()->AddContent("vehicle y x 4 2 0 0");
    EXPECT_FALSE(m()->PlayerRelevant("y"));
    ScenarioObject* other = m()->objects.back().get();
    // The name "y" is already irrelevant to this vehicle, so the object stays irrelevant with the
    // player's own team 2 and with team 1 alike.
    other->team = 2;
    EXPECT_FALSE(m()->PlayerRelevant(other)) << "team 2 against the player's 2? the vehicle's country 4 is team 2";
    other->team = 1;
    EXPECT_FALSE(m()->PlayerRelevant(other));
    // The cast picks the overload that takes an object; a null object is answered with false.
    EXPECT_FALSE(m()->PlayerRelevant(static_cast<const ScenarioObject*>(nullptr)));
}

TEST_F(ScenarioLoad, WaveMatricesRollThenPitchThenTheBase)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float out[16];
    // With both angles 0 the first three rows must be the base's own, and x, y and z go into
    // elements 12 to 14, the last row of a matrix meant for row vectors.
    scenWaveMatrix(out, 0, 0, identity, 1, 2, 3);
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(out[i], identity[i]) << i;
    EXPECT_FLOAT_EQ(out[12], 1);
    EXPECT_FLOAT_EQ(out[13], 2);
    EXPECT_FLOAT_EQ(out[14], 3);
    // The checks use a tolerance because the cosine of a quarter turn held as a float is not
    // exactly 0.
    scenWaveMatrix(out, float(kPi / 2), 0, identity, 0, 0, 0);
    // Row vectors: the y axis turns onto z.
    EXPECT_NEAR(out[4], 0, 1e-6);
    EXPECT_NEAR(out[5], 0, 1e-6);
    EXPECT_NEAR(out[6], 1, 1e-6);
    // A quarter turn of the second angle takes the x axis onto minus z: the first row has 0 in
    // front and -1 in its third place.
    scenWaveMatrix(out, 0, float(kPi / 2), identity, 0, 0, 0);
    EXPECT_NEAR(out[0], 0, 1e-6);
    EXPECT_NEAR(out[2], -1, 1e-6);

    // A wave takes up the placed objects of its name, also those added after its first frames.
    m()->SetActive(true);
    // AddContent answers -1 for a line it cannot take, so a result of 0 or more means the line was
    // accepted.
    ASSERT_GE(m()->AddContent("wave raft 0 0 10 0 5 5 1 0.001 0.002 0.003"), 0);
    ScenarioWaveObject* wave = m()->waves.back();
    // Two frames run while no object of the name exists. They must leave the record list empty
    // without ending the search, since the objects placed below still have to be taken up.
    wave->Run();
    wave->Run();
    EXPECT_TRUE(wave->motion.empty());
    m()->AddContent("place other scenbarn 0 0 0 0 0 0 1 1 1 0");
    wave->Run();
    EXPECT_TRUE(wave->motion.empty()) << "another name";
    m()->AddContent("place raft scenbarn 0 0 0 0 0 0 1 1 1 0");
    m()->AddContent("place raft scenbarn 5 0 0 0 0 0 1 1 1 0");
    wave->Run();
    EXPECT_EQ(wave->motion.size(), 2u);
    for (const auto& record : wave->motion) {
        // The phase is drawn at random, so the range is checked instead of a value.
        EXPECT_TRUE(record.phase >= 0 && record.phase <= 1000);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(record.base[i], identity[i]) << "not placed: the identity, " << i;
    }
}

TEST_F(ScenarioLoad, WaypointsReplaceTheirLabelOnTheHud)
{
    m()->SetActive(true);
    PersHUDManager* hud = PersHUDManager::Instance();
    // The HUD manager is a single shared instance, so it is emptied before its labels are counted.
    hud->Clear();
    m()->AddContent("waypoint w1 go.here 100 200 0 allied");
    ScenarioObject* w = m()->objects.back().get();
    m()->RegisterObject(w, SCENARIO_ON_SPAWN);
    // The second registration replaces the label instead of adding one, so there is still one
    // object on the HUD although the journal shows the display call twice.
    m()->RegisterObject(w, SCENARIO_ON_SPAWN);
    ASSERT_EQ(hud->Objects().size(), 1u) << "registered again: the old label leaves";
    const auto& label = static_cast<const HUDWaypoint&>(*hud->Objects()[0]);
    EXPECT_EQ(label.position[0], 100);
    EXPECT_EQ(label.position[1], 200);
    EXPECT_EQ(label.templateName, "scenario");
    EXPECT_EQ(journalCount("uiCallScriptFunction setDisplay(go.here, #ffff00)"), 2) << "label and colour as values";
    m()->UnregisterObject(w);
    EXPECT_TRUE(hud->Objects().empty());
}

TEST_F(ScenarioLoad, EnemyIconsFollowTheScenariosFlags)
{
    Vehicle own, enemy, friendOfOurs;
    own.side = 1, enemy.side = 2, friendOfOurs.side = 1;
    enemy.vehicleId = friendOfOurs.vehicleId = 5;
    // All bits start set, so each bit the manager clears shows. 0xE2 is binary 1110 0010: bits 0,
    // 2, 3 and 4 are cleared and the others kept. An icon that is shown has bit 0 set on top of
    // that, which gives 0xE3.
    enemy.markerFlags = friendOfOurs.markerFlags = 0xFF;
    m()->ApplyEnemyIcon(&enemy);
    EXPECT_EQ(enemy.markerFlags, 0xFF) << "no player vehicle";
    persSetPlayerVehicleStandIn(&own);
    m()->ApplyEnemyIcon(&enemy);
    EXPECT_EQ(enemy.markerFlags, 0xFF) << "no scenario";
    m()->SetActive(true);
    m()->ApplyEnemyIcon(&friendOfOurs);
    EXPECT_EQ(friendOfOurs.markerFlags, 0xFF) << "the own side";
    m()->ApplyEnemyIcon(&enemy);
    EXPECT_EQ(enemy.markerFlags, 0xE2) << "masked: no icon";
    m()->SetFlag(ScenarioManager::ENEMY_ICONS);
    // Showing an icon also has to make it opaque, so the alpha is taken down to 0 first to see it
    // come back as 1.
    enemy.markerAlpha = 0;
    m()->ApplyEnemyIcon(&enemy);
    EXPECT_EQ(enemy.markerFlags, 0xE3) << "bit 0 set, bit 2 clear";
    EXPECT_EQ(enemy.markerAlpha, 1.0f);

    // A trooper: fast movement shows it, prone hides it.
    std::vector<VehicleType> table{type("Inf", 0x02010101, 2)};
    vehtypeSetTable(table);
    tslAnimTrooper anim{};
    OBJECT body{};
    // The manager reaches a trooper's movement through its object: trooperObject points to the
    // body, and the body's user pointer to the animation state.
    body.user = &anim;
    Vehicle trooper;
    trooper.side = 2;
    trooper.vehicleId = 6;
    trooper.type = vehTypeGetBySpec(0x02010101u);
    trooper.trooperObject = &body;
    // The general flag is taken off, so that an icon can come from the fast movement rule alone.
    m()->SetFlag(ScenarioManager::ENEMY_ICONS, false);
    m()->SetFlag(ScenarioManager::FAST_ENEMY_ICONS | ScenarioManager::HIDE_PRONE_ENEMY_ICONS);
    // Move 4 is the one that counts as fast; its neighbours 3 and 5 do not. In the last row pose 2
    // hides the icon although the move is fast, so the prone rule wins over the speed rule.
    const struct {
        int move, pose;
        uint8_t flags;
    } cases[] = {{4, 0, 0xE3}, {5, 0, 0xE2}, {3, 0, 0xE2}, {4, 2, 0xE2}};
    for (const auto& c : cases) {
        anim.move = c.move;
        anim.pose = c.pose;
        trooper.markerFlags = 0xFF;
        m()->ApplyEnemyIcon(&trooper);
        EXPECT_EQ(trooper.markerFlags, c.flags) << c.move << " " << c.pose;
    }
}

TEST_F(ScenarioLoad, AnEndedSoundIsArmedAgainAndTheLocalStateNeedsItsRecord)
{
    m()->SetActive(true);
    m()->AddContent("sound wind.wav 1 0 100 0 0 5 50");
    m()->AddContent("sound named bell.wav 1 0 100 0 0 5 50");
    auto* unnamed = static_cast<ScenarioSound*>(m()->objects[0].get());
    auto* named = static_cast<ScenarioSound*>(m()->objects[1].get());
    // Emptied so that whatever the set holds later was put there by scenSoundEnded.
    m()->proximitySounds.clear();
    unnamed->slot = 7;
    named->slot = 8;
    // With null in place of the sound, the owner is found by its slot number: 7 belongs to the
    // unnamed sound, so the named one keeps 8. An ended sound gets slot -1, and an unnamed one
    // with a position goes back into the set, ready to be heard again.
    scenSoundEnded(7, nullptr);
    EXPECT_EQ(named->slot, 8) << "another slot";
    EXPECT_EQ(unnamed->slot, -1);
    scenSoundEnded(8, named);
    EXPECT_EQ(unnamed->slot, -1);
    EXPECT_EQ(named->slot, -1);
    EXPECT_EQ(m()->proximitySounds, (std::set<ScenarioSound*>{unnamed})) << "only the unnamed positioned one";
    // No sound holds slot 3, so nothing changes.
    scenSoundEnded(3, nullptr);
    EXPECT_EQ(m()->proximitySounds.size(), 1u);

    // The local player's state reaches the script only while its record exists.
    startPlain();
    // Puts a recorder in place of the script's function. "scenario or {}" keeps the table if it
    // already exists, so its other entries are not lost.
    tm()->RunCode("scenario = scenario or {} got = '' function scenario.SetPlayerState(k, v) got = got .. k .. v end");
    m()->SetLocalPlayerState("spawned", "true");
    EXPECT_EQ(luaText("got"), "spawnedtrue");
    // Without its record the second call must not reach the script, so the recorded text stays at
    // the first pair.
    m()->players.clear();
    m()->SetLocalPlayerState("spawned", "false");
    EXPECT_EQ(luaText("got"), "spawnedtrue");
}

TEST_F(ScenarioLoad, APlacedTerrainTileIsTheGroundTheDressingsRaysFindUntilItGoes)
{
    physCreateWorld();
    physSetWorldOriginXY(0, 0);
    m()->SetActive(true);
    ASSERT_GE(m()->AddContent("terrain islandA main 10 20 0 0"), 0);
    ScenarioObject* tile = m()->objects.back().get();
    // The tile lies at 10, 20. The first two positions are over it and the third is far off to the
    // side, so two hits are expected and not three.
    const TrnPositions at = {{{10, 20}}, {{60, -50}}, {{500, 500}}};
    EXPECT_TRUE(trnDropPositions(at).empty()) << "nothing there yet";
    m()->LoadObjects(SCENARIO_ON_TERRAIN);
    ASSERT_NE(tile->handle, nullptr);
    const std::vector<colliderContact> hits = trnDropPositions(at);
    ASSERT_EQ(hits.size(), 2u) << "the two positions over the tile, not the one beside it";
    for (const colliderContact& h : hits) {
        EXPECT_NEAR(h.position[2], 0, 1e-4) << "on the tile's face";
        EXPECT_TRUE(dGeomGetCategoryBits(h.geom2) & PHYS_CAT_GROUND) << "bodies rest on it too";
    }
    m()->UnregisterObject(tile);
    // The object pool's releases are run before the rays are dropped again, so the ground is
    // looked for after both the unregistering and the release.
    obpoolRunReleases();
    EXPECT_TRUE(trnDropPositions(at).empty()) << "its ground went with it";
    trnDestroyGroundRays();
    physDestroyWorld();
}

TEST_F(ScenarioLoad, PlacedModelsAreTrackedObjectsAndLeaveWhenUnregistered)
{
    m()->SetActive(true);
    m()->scenario->offsetX = 100;
    ASSERT_GE(m()->AddContent("place barn scenbarn 1 2 3 0 0 90 1 1 1 1"), 0);
    // A line naming a model that does not exist is still accepted. The miss shows later, at
    // registration, where the object is left with a null handle.
    ASSERT_GE(m()->AddContent("place ghost nosuchmodel 1 2 3 0 0 0 1 1 1 0"), 0);
    ScenarioObject* barn = m()->objects[0].get();
    ScenarioObject* ghost = m()->objects[1].get();
    m()->LoadObjects(SCENARIO_ON_TERRAIN_DONE);
    EXPECT_EQ(ghost->handle, nullptr) << "a missing model leaves it unregistered";
    ASSERT_NE(barn->handle, nullptr);
    auto* sto = dynamic_cast<TerrainSTO*>(m()->PlacedObject(barn));
    ASSERT_NE(sto, nullptr);
    EXPECT_EQ(sto->id, barn->stoId);
    EXPECT_DOUBLE_EQ(sto->position[0], 101) << "the scenario offset is added";
    // The line gives degrees and the placed object keeps radians: 90 becomes half of pi.
    EXPECT_NEAR(sto->orientation[2], kPi / 2, 1e-6);
    ASSERT_NE(sto->placed, nullptr);
    trnObjectEntry* entry = trnFindObjectEntry(sto->placed);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->damageState, 1) << "shown destroyed";
    // The id tells a placing that was skipped from one that was made anew: loading the same stage
    // twice keeps it. After UnregisterObject the same call places the barn again.
    const uint32_t id = barn->stoId;
    m()->LoadObjects(SCENARIO_ON_TERRAIN_DONE);
    EXPECT_EQ(barn->stoId, id) << "placed once";
    m()->UnregisterObject(barn);
    EXPECT_EQ(stoFind(id), nullptr);
    EXPECT_EQ(barn->handle, nullptr);
    EXPECT_EQ(m()->PlacedObject(barn), nullptr);
    m()->LoadObjects(SCENARIO_ON_TERRAIN_DONE);
    const uint32_t again = barn->stoId;
    ASSERT_NE(stoFind(again), nullptr) << "placed again";
    // The barn is registered at this point. If the content were freed without unregistering it
    // first, the placed object would stay behind in the registry with nothing left to remove it.
    m()->UnloadContent();
    EXPECT_EQ(stoFind(again), nullptr) << "the unload unregisters before it frees";
    EXPECT_TRUE(m()->objects.empty());
}

// ---- players and spawning -----------------------------------------------------------------

TEST_F(ScenarioLoad, PlayersAreKeptByTheScriptsStates)
{
    // The first state set for a name makes its record. Charlie gets a score but no team, so he
    // counts in the total of 3 and in neither team's 1.
    m()->UpdatePlayer("Able", "team", "2");
    m()->UpdatePlayer("Baker", "team", "1");
    m()->UpdatePlayer("Baker", "ready", "TRUE");
    m()->UpdatePlayer("Charlie", "score", "3");
    EXPECT_EQ(m()->GetPlayerCount(), 3);
    EXPECT_EQ(m()->GetPlayerCount(1), 1);
    EXPECT_EQ(m()->GetPlayerCount(2), 1);
    EXPECT_EQ(m()->GetReadyCount(), 1);
    EXPECT_EQ(m()->GetReadyCount(2), 0);
    const ScenarioPlayer* able = m()->FindPlayer(u"Able");
    ASSERT_NE(able, nullptr);
    EXPECT_EQ(able->GetTeam(), 2);
    EXPECT_EQ(able->GetState("none"), "");
    // The name of the state is taken in capitals too, so "TEAM" reaches the same state as "team".
    m()->UpdatePlayer("Able", "TEAM", "0");
    EXPECT_EQ(m()->FindPlayer(u"Able"), nullptr) << "team 0 removes the player";
    EXPECT_EQ(m()->GetPlayerCount(), 2);
    // Taken down first to show that the next call raises it, even though that call leaves no
    // record behind: "x" reads as team 0, which removes the player.
    m()->playersChanged = false;
    m()->UpdatePlayer("Dog", "team", "x");
    EXPECT_TRUE(m()->playersChanged);
    EXPECT_EQ(m()->FindPlayer(u"Dog"), nullptr) << "a team that reads as 0";
}

TEST_F(ScenarioLoad, OnlineTheLocalCallsignIsTheAccountsRecord)
{
    GameClient* client = GameClient::instance();
    const uint64_t saved = client->GetAccount().handle;
    // An id whose text does not pack back to it: the local player must not split in two.
    const uint64_t account = 0x0123456789ABCDEFull;
    client->GetAccount().handle = account;
    rnmainOnline = 1;
    char16_t callsign[PNAME_WIDE_SIZE] = {};
    pnameDecodeWide(callsign, account);
    char narrow[64] = {};
    // Narrowed one character at a time because UpdatePlayer takes plain text. Stopping at 63 keeps
    // the last of the 64 zeroed characters as the end of the string.
    for (int i = 0; callsign[i] && i < 63; ++i)
        narrow[i] = char(callsign[i]);
    m()->UpdatePlayer(narrow, "team", "1");
    ASSERT_EQ(m()->players.size(), 1u);
    // The key must be the account's own handle, not the packed form of the callsign, which would
    // be a different number and so a second record for the same player.
    EXPECT_EQ(m()->players.begin()->first, account);
    EXPECT_TRUE(m()->players.begin()->second.IsLocal());
    // A null name stands for the local player, and the callsign has to lead to the very same
    // record.
    EXPECT_EQ(m()->FindPlayer(nullptr), &m()->players.begin()->second);
    EXPECT_EQ(m()->FindPlayer(callsign), &m()->players.begin()->second);
    rnmainOnline = 0;
    client->GetAccount().handle = saved;
}

TEST_F(ScenarioLoad, MasksChooseTheMostSpecificWithASpawnPoint)
{
    m()->SetActive(true);
    vehtypeSetTable({type("Inf1", 0x01020304, 2), type("Tank", 0x04050607)});
    const VehicleType* inf = vehTypeGetBySpec(0x01020304u);
    const VehicleType* tank = vehTypeGetBySpec(0x04050607u);
    // Both masks named inf fit the spec 0x01020304: the first fixes one byte, the second three.
    // With true as its second argument FindVehicleMask returns the one that fixes more; with false
    // it returns the broad one, which is also the first added.
    m()->AddContent("vehicle inf x 1 0 0 0");
    m()->AddContent("vehicle inf x 1 2 3 0");
    m()->AddContent("vehicle lonely x 4 0 0 0");
    // A fitting mask is not enough to allow a vehicle; a spawn point under the mask's name must
    // exist as well. The tank shows the same further down, since its mask "lonely" never gets a
    // point in this state.
    EXPECT_FALSE(m()->IsVehicleAllowed(inf)) << "no spawn point of the name yet";
    EXPECT_FALSE(m()->IsVehicleAllowed(tank));
    m()->AddContent("spawn inf x 10 20 1 90");
    EXPECT_EQ(m()->FindVehicleMask(inf, true, true), m()->vehicleMasks[1]);
    EXPECT_EQ(m()->FindVehicleMask(inf, false, true), m()->vehicleMasks[0]);
    EXPECT_TRUE(m()->IsVehicleAllowed(inf));
    EXPECT_FALSE(m()->IsVehicleAllowed(tank)) << "its mask has no spawn point";
    EXPECT_EQ(m()->ChooseSpawnPoint(tank), nullptr);
    ScenarioWorldObject* point = m()->ChooseSpawnPoint(inf);
    ASSERT_NE(point, nullptr);
    EXPECT_NEAR(point->heading, kPi / 2, 1e-9);

    // Offline at the point: a trooper keeps the heading, a tank turns it.
    mlSetSpawnStuff(0, 0, -1, 1);
    EXPECT_TRUE(m()->Spawn(inf));
    EXPECT_TRUE(mlSpawnPlace().spawnQueued);
    EXPECT_DOUBLE_EQ(mlSpawnPlace().queuedPosition[0], 10);
    EXPECT_DOUBLE_EQ(mlSpawnPlace().queuedPosition[1], 20);
    EXPECT_NEAR(mlSpawnPlace().queuedAngles[2], kPi / 2, 1e-6);
    EXPECT_EQ(m()->spawnVehicle, 0x01020304u);
    EXPECT_EQ(uiDespawnPage(), "offline");
    EXPECT_EQ(journalCount("vehcommSendVehicleRequest"), 1);
    // Gives the tank a second mask that does have a spawn point. The point is given 90 degrees
    // like the trooper's, yet the queued angle comes out as minus a quarter turn, because only
    // category 2 keeps the sign.
    m()->AddContent("vehicle tank x 4 0 0 0");
    m()->AddContent("spawn tank x 5 6 7 90");
    EXPECT_TRUE(m()->Spawn(tank));
    EXPECT_NEAR(mlSpawnPlace().queuedAngles[2], -kPi / 2, 1e-6);
    // Respawn needs no argument because Spawn left the spec id in spawnVehicle; the point is
    // chosen again from it.
    EXPECT_TRUE(m()->Respawn()) << "the same vehicle again";
    EXPECT_DOUBLE_EQ(mlSpawnPlace().queuedPosition[0], 5);
    EXPECT_FALSE(m()->Spawn(nullptr));
}

TEST_F(ScenarioLoad, WithoutASpawnPointOfflineSpawnsAtTheOriginAndOnlineNot)
{
    m()->SetActive(true);
    vehtypeSetTable({type("Tank", 0x04050607)});
    const VehicleType* tank = vehTypeGetBySpec(0x04050607u);
    // No mask and no spawn point exist here. Offline the spawn still goes ahead at 0, 0 with
    // heading 0, while online the same request is refused.
    EXPECT_TRUE(m()->Spawn(tank));
    EXPECT_EQ(mlSpawnPlace().queuedPosition[0], 0.0);
    EXPECT_EQ(mlSpawnPlace().queuedAngles[2], 0.0);
    rnmainOnline = 1;
    EXPECT_FALSE(m()->Spawn(tank));
    rnmainOnline = 0;
    // 0 means no vehicle was spawned yet, so Respawn has nothing to repeat and answers false.
    m()->spawnVehicle = 0;
    EXPECT_FALSE(m()->Respawn());
}

TEST_F(ScenarioLoad, OnlineASpawnPointAsksTheGameClient)
{
    m()->SetActive(true);
    vehtypeSetTable({type("Tank", 0x04050607)});
    const VehicleType* tank = vehTypeGetBySpec(0x04050607u);
    m()->AddContent("vehicle tank x 4 0 0 0");
    m()->AddContent("spawn tank x 5 6 7 90");
    GameClient* client = GameClient::instance();
    // Reset so that the 1 checked below can only come from this Spawn.
    client->spawnstate = 0;
    rnmainOnline = 1;
    // Counted before the spawn and compared after it, so earlier requests in the journal do not
    // matter.
    const int requests = journalCount("vehcommSendVehicleRequest");
    EXPECT_TRUE(m()->Spawn(tank));
    rnmainOnline = 0;
    EXPECT_EQ(client->spawnstate, 1) << "a spawn-at request is pending";
    EXPECT_EQ(journalCount("vehcommSendVehicleRequest"), requests) << "online the game server places the vehicle";
    EXPECT_EQ(uiDespawnPage(), "scenarios/scenario");
    EXPECT_EQ(m()->spawnVehicle, 0x04050607u);
}

TEST_F(ScenarioLoad, AFirepointAimsItsCloneOnlyWithinTheVehiclesGroupsAndTriggers)
{
    m()->SetActive(true);
    m()->AddContent("clone gun tank 1 2 3 0 0 0");
    ScenarioObject* clone = m()->objects.back().get();
    // The clone as its registration leaves it: a vehicle object of the registry with its record.
    auto* sto = new VehicleSTO;
    ASSERT_EQ(stoRegister(sto), 0);
    Vehicle vehicle;
    sto->vehicle = &vehicle;
    clone->stoId = sto->id;
    clone->handle = sto;
    // Each bad line steps just outside one bound. Groups run from 0 to 15, so -1 and 16 fail;
    // triggers run from 0 to 31, one for each bit of fireState, so -1 and 32 fail. Trigger 3 sets
    // 1 << 3, which is 8.
    const struct {
        const char* line;
        bool writes;
    } cases[] = {
        {"firepoint fp gun 2 3 0.25 0.5 0 0 0", true},
        {"firepoint fp gun -1 3 0.25 0.5 0 0 0", false},
        {"firepoint fp gun 16 3 0.25 0.5 0 0 0", false},
        {"firepoint fp gun 2 -1 0.25 0.5 0 0 0", false},
        {"firepoint fp gun 2 32 0.25 0.5 0 0 0", false},
        {"firepoint fp nosuchclone 2 3 0.25 0.5 0 0 0", false},
    };
    for (const auto& c : cases) {
        // Aim and trigger bits are zeroed for each case, so a rejected line cannot pass on values
        // left by the good one.
        vehicle.groupElevation[2] = vehicle.groupTraverse[2] = 0;
        vehicle.fireState = 0;
        ASSERT_GE(m()->AddContent(c.line), 0) << c.line;
        auto* fp = static_cast<ScenarioFirepoint*>(m()->objects.back().get());
        fp->Activate();
        EXPECT_EQ(fp->handle != nullptr, c.writes) << c.line;
        EXPECT_EQ(vehicle.fireState, c.writes ? 1u << 3 : 0u) << c.line;
        EXPECT_FLOAT_EQ(vehicle.groupElevation[2], c.writes ? 0.25f : 0.0f) << "spread 0: the aim itself; " << c.line;
        EXPECT_FLOAT_EQ(vehicle.groupTraverse[2], c.writes ? 0.5f : 0.0f) << c.line;
        if (c.writes) {
            EXPECT_EQ(fp->stoId, sto->id) << "held by the clone's id";
            EXPECT_EQ(m()->firepointVehicle(fp), &vehicle);
        }
    }
    // The vehicle is a local of this test, so it is detached before the registry removes the
    // object that points to it.
    sto->vehicle = nullptr;
    stoRemove(clone->stoId);
    clone->handle = nullptr;
    // The firepoint keeps the clone's id and looks it up each time. After the removal that gives
    // null, where a kept pointer would still point at the freed object.
    EXPECT_EQ(m()->firepointVehicle(static_cast<ScenarioFirepoint*>(m()->objects[1].get())), nullptr)
        << "the clone gone: no vehicle";
}

TEST_F(ScenarioLoad, LimitsCountTheWeaponsInUse)
{
    m()->SetActive(true);
    vehtypeSetTable({type("Tank", 0x04050607), type("Car", 0x04000001)});
    const VehicleType* tank = vehTypeGetBySpec(0x04050607u);
    const VehicleType* car = vehTypeGetBySpec(0x04000001u);
    // A limit is given by the type's id and does not carry over to others: the car, with none,
    // reads as -1.
    m()->AddContent("limit Tank 2");
    EXPECT_EQ(m()->GetVehicleLimit(tank), 2);
    EXPECT_EQ(m()->GetVehicleLimit(car), -1);
    // The players' weapon state carries the spec id as decimal text, here 67438087 for 0x04050607.
    const std::string spec = std::to_string(int(0x04050607));
    m()->UpdatePlayer("Able", "weapon", spec.c_str());
    EXPECT_EQ(m()->CountVehicleInUse(tank), 1);
    m()->UpdatePlayer("Baker", "weapon", spec.c_str());
    EXPECT_EQ(m()->CountVehicleInUse(tank), 2);
    EXPECT_EQ(m()->CountVehicleInUse(car), 0);
}

TEST_F(ScenarioLoad, GradesAndPermissions)
{
    // Levels 5 to 8 are the command grades. The list goes on to 10 as staff, but a high score
    // stops at 8, so the cap follows the type and not the end of the list.
    write("ranks.xml", "<ranklist>"
                       "<rank level=\"1\" type=\"enlisted\"/><rank level=\"2\" type=\"enlisted\"/>"
                       "<rank level=\"3\" type=\"officer\"/><rank level=\"4\" type=\"officer\"/>"
                       "<rank level=\"5\" type=\"command\"/><rank level=\"6\" type=\"command\"/>"
                       "<rank level=\"7\" type=\"command\"/><rank level=\"8\" type=\"command\"/>"
                       "<rank level=\"9\" type=\"staff\"/><rank level=\"10\" type=\"staff\"/></ranklist>");
    // The rank list is global, so it is emptied before the first check and again afterwards.
    // Without a list every score tried here must give grade 0.
    rankClearForTest();
    ScenarioPlayer p;
    p.states["score"] = "23";
    EXPECT_EQ(p.GetGrade(), 0) << "no command grades";
    ASSERT_EQ(rankLoadList("ranks.xml"), 0);
    EXPECT_EQ(p.GetGrade(), 4);
    p.states["score"] = "100";
    EXPECT_EQ(p.GetGrade(), 8) << "the highest command level";
    rankClearForTest();
    // Each name stands for a single bit, from 56 to 58. Upper and lower case are both accepted,
    // but a name must be whole: "bypass" alone gives 0, as does null.
    EXPECT_EQ(scenPermissionMask("BYPASS_SPAWN_DELAY"), 0x0200000000000000ull);
    EXPECT_EQ(scenPermissionMask("do_not_award_victory_points"), 0x0100000000000000ull);
    EXPECT_EQ(scenPermissionMask("bypass_side_lock"), 0x0400000000000000ull);
    EXPECT_EQ(scenPermissionMask("bypass"), 0u);
    EXPECT_EQ(scenPermissionMask(nullptr), 0u);
}

TEST_F(ScenarioLoad, PlayerStatesReachTheScriptAsValues)
{
    startPlain();
    tm()->RunCode("scenario = scenario or {} got = {} function scenario.SetPlayerState(k, v) got[#got + 1] = k .. '=' .. v end "
                  "function scenario.AddPlayerState(k, v) got[#got + 1] = k .. '+' .. v end");
    // Pasted into a piece of Lua text, this value would close the string and the call and then run
    // as code. Handed over as an argument it arrives character for character.
    scenSetPlayerState("team", "x'); os.exit(1); --");
    scenSetPlayerState("kills", 7);
    scenAddPlayerState("score", "5");
    EXPECT_EQ(luaText("table.concat(got, '|')"), "team=x'); os.exit(1); --|kills=7|score+5");
}

// ---- events -------------------------------------------------------------------------------

TEST_F(ScenarioLoad, ABombingRunDropsAlongItsLineThenRests)
{
    m()->SetActive(true);
    uiSetInGameStandIn(true);
    m()->flags |= ScenarioManager::RUN_EVENTS;
    // The line runs from 0, 0, 100 to 400, 0, 100 and the event asks for 4 bombs, so they fall 400
    // / 4 = 100 apart, the first at 100 and the last at the far end. They start 500 above the
    // line, at 600.
    m()->AddContent("bombingrun raid bomb 0 0 100 400 0 100");
    m()->AddContent("event raid 1.0 60000 1000 4");
    ScenarioEvent* e = m()->events.back();
    EXPECT_EQ(e->nextTime, 0);
    // The first Update picks the run without dropping anything. The four in the loop drop one bomb
    // each, a second apart.
    m()->Update(); // picks the run
    ASSERT_NE(e->handle, nullptr);
    for (int i = 0; i < 4; ++i) {
        m()->Update();
        g_scriptNow += 1000;
    }
    ASSERT_EQ(g_launches.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g_launches[size_t(i)].ammo, "bomb");
        EXPECT_DOUBLE_EQ(g_launches[size_t(i)].at[0], 100.0 * (i + 1));
        EXPECT_DOUBLE_EQ(g_launches[size_t(i)].at[2], 600);
    }
    m()->Update(); // the counter is spent: rest
    EXPECT_EQ(e->handle, nullptr);
    EXPECT_EQ(e->nextTime, int32_t(g_scriptNow + 60000));
    // 59000 of the 60000 ms of rest have passed, one second short, so a further Update must stay
    // quiet.
    g_scriptNow += 59000;
    m()->Update();
    EXPECT_EQ(g_launches.size(), 4u) << "resting";
}

TEST_F(ScenarioLoad, EventsOfIntervalZeroFireOnlyWhenRunAndCountsOfZeroFireOnce)
{
    m()->SetActive(true);
    uiSetInGameStandIn(true);
    m()->flags |= ScenarioManager::RUN_EVENTS;
    m()->AddContent("barrage shells shell 50 60 0 0");
    m()->AddContent("event shells 1.0 0 100 0");
    m()->Update();
    m()->Update();
    EXPECT_TRUE(g_launches.empty()) << "interval 0";
    // RunEvent makes one step a call and ignores the interval: the first picks the barrage, the
    // second fires, the third finds the counter spent and clears the handle.
    m()->RunEvent("shells"); // picks
    m()->RunEvent("shells"); // one shell
    m()->RunEvent("shells"); // spent
    ASSERT_EQ(g_launches.size(), 1u) << "count 0 counts as 1";
    EXPECT_DOUBLE_EQ(g_launches[0].at[0], 50) << "spread 0: the centre";
    EXPECT_DOUBLE_EQ(g_launches[0].at[1], 60);
    EXPECT_DOUBLE_EQ(g_launches[0].at[2], 500);
    EXPECT_EQ(m()->events.back()->handle, nullptr);
}

TEST_F(ScenarioLoad, ProbabilityZeroPicksOnlyOnADrawOfZero)
{
    m()->SetActive(true);
    uiSetInGameStandIn(true);
    m()->AddContent("barrage shells shell 0 0 0 0");
    m()->AddContent("event shells 0 1000 100 1");
    ScenarioEvent* e = m()->events.back();
    // The seed whose first draw is 0: the generator's step undone (214013 is odd, so invertible).
    uint32_t inverse = 214013;
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - 214013u * inverse;
    // One step of the generator turns this seed into 0x1234. The draw is taken from the bits above
    // the lowest 16, so a state this small draws 0.
    const uint32_t zeroSeed = (0x00001234u - 2531011u) * inverse;
    randSeed(zeroSeed);
    ASSERT_EQ(randNext(), 0);
    randSeed(zeroSeed);
    m()->FireEvent(e);
    EXPECT_NE(e->handle, nullptr) << "a draw of 0 is not above the probability 0";
    e->handle = nullptr;
    // One more in the seed makes the next state 0x1234 + 214013 = 218673, and its upper half is 3.
    // A draw of 3 is above the probability 0, so nothing is picked.
    randSeed(zeroSeed + 1);
    m()->FireEvent(e);
    EXPECT_EQ(e->handle, nullptr);
}

TEST_F(ScenarioLoad, AmmoObjectsLaunchAtTheirArgumentOrAtTheVehicle)
{
    m()->SetActive(true);
    uiSetInGameStandIn(true);
    m()->AddContent("ammo boom shell");
    m()->RunObject("boom", 1, "10 20 30");
    ASSERT_EQ(g_launches.size(), 1u);
    EXPECT_DOUBLE_EQ(g_launches[0].at[0], 10);
    // The shell starts 0.1 above the height asked for, 30 + 0.1, and likewise above the vehicle's
    // 9 further down.
    EXPECT_DOUBLE_EQ(g_launches[0].at[2], 30.1);
    m()->RunObject("boom", 1, "1 2");
    EXPECT_EQ(g_launches.size(), 1u) << "two numbers and no vehicle: nothing";
    Vehicle v;
    v.position[0] = 7, v.position[1] = 8, v.position[2] = 9;
    persSetPlayerVehicleStandIn(&v);
    // With no argument the vehicle's own position is used. Before there was a vehicle, an argument
    // of two numbers led to no launch at all.
    m()->RunObject("boom", 1);
    ASSERT_EQ(g_launches.size(), 2u);
    EXPECT_DOUBLE_EQ(g_launches[1].at[0], 7);
    EXPECT_DOUBLE_EQ(g_launches[1].at[2], 9.1);
    uiSetInGameStandIn(false);
    m()->RunObject("boom", 1, "1 2 3");
    EXPECT_EQ(g_launches.size(), 2u) << "outside the game world";
}

TEST_F(ScenarioLoad, AFirepointWithoutItsCloneIsReleasedAfterOneStep)
{
    m()->SetActive(true);
    uiSetInGameStandIn(true);
    m()->flags |= ScenarioManager::RUN_EVENTS;
    m()->AddContent("firepoint guns nosuchclone 0 0 1 2 0 0 0");
    m()->AddContent("event guns 1.0 5000 300 1");
    ScenarioEvent* e = m()->events.back();
    // The event picks the firepoint although its clone does not exist. It still goes through its
    // course: one step, then after 300 ms it is found spent, its counter returns to -1 and it
    // rests for 5000 ms.
    m()->Update();
    ASSERT_NE(e->handle, nullptr);
    EXPECT_EQ(m()->objects[0]->handle, nullptr) << "no clone taken over";
    m()->Update();
    EXPECT_EQ(e->counter, 1);
    g_scriptNow += 300;
    m()->Update();
    EXPECT_EQ(e->handle, nullptr);
    EXPECT_EQ(e->counter, -1);
    EXPECT_EQ(e->nextTime, int32_t(g_scriptNow + 5000));
}

TEST_F(ScenarioLoad, BattleNoiseFiresOneToCountShots)
{
    m()->SetActive(true);
    uiSetInGameStandIn(true);
    m()->AddContent("fpsfx noise x 1");
    m()->AddContent("event noise 1.0 1000 10 3");
    ScenarioEvent* e = m()->events.back();
    // The number of shots is drawn, so many seeds are tried and the range from 1 to the event's
    // count of 3 is checked.
    for (uint32_t seed = 1; seed < 30; ++seed) {
        randSeed(seed);
        // A null handle and a counter of -1 are the state an event has after it is released, so
        // each seed starts from a fresh pick.
        e->handle = nullptr;
        e->counter = -1;
        m()->FireEvent(e);
        ASSERT_NE(e->handle, nullptr);
        m()->FireEvent(e);
        EXPECT_GE(e->value, 1);
        EXPECT_LE(e->value, 3);
    }
}

// Battle noise is heard: over the sound layer's dummy driver every shot of a burst takes a world
// sound slot of its own, near the player, with the shot's file and distances.
TEST_F(ScenarioLoad, BattleNoiseShotsTakeTheirSoundSlotsAroundThePlayer)
{
    prefAppBsoundenable = 1;
    prefAppSound[0] = '\0';
    platAudioSelectDriver("dummy", nullptr);
    ASSERT_TRUE(sndsInit());
    // Frees the slots before the sound layer is shut down, also when an ASSERT ends the test
    // early. It is declared after sndsInit has succeeded, so it does not shut down a layer that
    // never started.
    struct Stop {
        ~Stop()
        {
            sndSlotFreeAll();
            sndsKill();
        }
    } stop;
    uiSetInGameStandIn(true);
    persResetCrewConditions(); // full hearing
    gmlpFrameTime = 1000;
    sndSlotInit();
    Vehicle player;
    player.position[0] = 100;
    player.position[1] = -40;
    player.position[2] = 3;
    persSetPlayerVehicleStandIn(&player);
    m()->SetActive(true);
    ASSERT_GE(m()->AddContent("fpsfx noise x 1"), 0);
    ASSERT_GE(m()->AddContent("event noise 1.0 1000 10 3"), 0);
    ScenarioEvent* e = m()->events.back();
    // Slot ids start at 1, so the loop runs up to and including SND_SLOT_COUNT.
    auto used = [] {
        std::vector<const SOUND_SLOT*> out;
        for (int id = 1; id <= SND_SLOT_COUNT; ++id)
            if (const SOUND_SLOT* s = sndSlotGet(id); s && s->inUse)
                out.push_back(s);
        return out;
    };
    const std::set<std::string> files = {"sounds/bulletby.wav", "sounds/loshot1.wav", "sounds/loshot2.wav",
                                         "sounds/loshot3.wav"};
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        sndSlotFreeAll();
        randSeed(seed);
        e->handle = nullptr;
        e->counter = -1;
        m()->FireEvent(e); // picks the noise
        ASSERT_NE(e->handle, nullptr);
        // A burst has at most 3 shots, so it ends well within 10 steps. The bound turns a burst
        // that never ends into a failed check instead of a hang.
        for (int step = 0; step < 10 && e->handle; ++step)
            m()->FireEvent(e);
        EXPECT_EQ(e->handle, nullptr) << "the burst ended";
        const auto slots = used();
        EXPECT_EQ(int(slots.size()), e->value) << "one sound a shot, seed " << seed;
        for (const SOUND_SLOT* s : slots) {
            EXPECT_EQ(files.count(s->name), 1u) << s->name;
            EXPECT_EQ(s->mode, SND_MODE_WORLD);
            EXPECT_TRUE(s->secondary && !s->loop) << "once, at the secondary volume";
            EXPECT_FLOAT_EQ(s->minDistance, 5.0f);
            EXPECT_FLOAT_EQ(s->maxDistance, 10.0f);
            // The shot lies within 10 of the player on each axis, not within a circle. Adding 40
            // measures from the player's y of -40, and the height runs from 3 + 0.1 to 3 + 10.
            EXPECT_LE(std::fabs(s->position[0] - 100), 10.0 + 1e-9);
            EXPECT_LE(std::fabs(s->position[1] + 40), 10.0 + 1e-9);
            EXPECT_GE(s->position[2], 3.1 - 1e-9) << "above the player";
            EXPECT_LE(s->position[2], 13.0 + 1e-9);
        }
    }
    // A strike on the ground: its impact sound where it struck, heard up to 25 m.
    physCreateWorld();
    physSetWorldOriginXY(0, 0);
    // The box is 2 high and centred at -1, which puts its upper face at height 0, where the
    // strikes are expected.
    dGeomID ground = dCreateBox(physGetTileSpace(), 1000, 1000, 2);
    dGeomSetPosition(ground, 0, 0, -1);
    physSetCollideBits(ground, PHYS_CAT_TILE, 0);
    // Takes the ground out before the world that holds it. Being declared after the sound guard it
    // is destroyed before it, so physics goes first and the sound layer last.
    struct World {
        dGeomID ground;
        ~World()
        {
            dGeomDestroy(ground);
            physDestroyWorld();
        }
    } world{ground};
    ASSERT_GE(m()->AddContent("fpsfx strikes x 0"), 0);
    auto* strikes = static_cast<ScenarioFPSFX*>(m()->objects.back().get());
    player.position[2] = 0;
    const std::set<std::string> impacts = {"sounds/hitdirt1.wav", "sounds/hitdirt2.wav", "sounds/hitdirt3.wav",
                                           "sounds/tex/hground1.wav", "sounds/tex/hground2.wav",
                                           "sounds/tex/hground3.wav"};
    for (uint32_t seed : {1u, 2u, 3u}) {
        sndSlotFreeAll();
        randSeed(seed);
        // A position of 0, 0, 0 means no earlier strike, so each seed aims from the player anew
        // instead of close to the last hit.
        strikes->x = strikes->y = strikes->z = 0;
        strikes->Fire();
        const auto slots = used();
        ASSERT_EQ(slots.size(), 1u) << seed;
        EXPECT_EQ(impacts.count(slots[0]->name), 1u) << slots[0]->name;
        EXPECT_FLOAT_EQ(slots[0]->minDistance, 5.0f);
        EXPECT_FLOAT_EQ(slots[0]->maxDistance, 25.0f);
        EXPECT_NEAR(slots[0]->position[0], strikes->x, 1e-6);
        EXPECT_NEAR(slots[0]->position[1], strikes->y, 1e-6);
        EXPECT_NEAR(slots[0]->position[2], strikes->z, 1e-6);
    }
    // Outside the game world nothing is heard.
    sndSlotFreeAll();
    uiSetInGameStandIn(false);
    static_cast<ScenarioFPSFX*>(m()->objects[0].get())->Fire();
    strikes->Fire();
    EXPECT_TRUE(used().empty());
}

TEST_F(ScenarioLoad, BattleNoiseStrikesTheGroundAheadOfThePlayerWithItsEffect)
{
    physCreateWorld();
    physSetWorldOriginXY(0, 0);
    dGeomID ground = dCreateBox(physGetTileSpace(), 1000, 1000, 2);
    dGeomSetPosition(ground, 0, 0, -1);
    physSetCollideBits(ground, PHYS_CAT_TILE, 0);
    Vehicle player;
    player.position[0] = 100;
    player.position[2] = 0;
    // Heading 0 looks along +y, so the angle below is taken as atan2(dx, dy), which is 0 straight
    // ahead and grows to the side.
    player.heading = 0; // facing +y
    persSetPlayerVehicleStandIn(&player);
    m()->SetActive(true);
    ASSERT_GE(m()->AddContent("fpsfx strikes x 0"), 0);
    ASSERT_GE(m()->AddContent("fpsfx bullets x 1"), 0);
    ASSERT_EQ(m()->objects.size(), 2u);
    auto* strikes = static_cast<ScenarioFPSFX*>(m()->objects[0].get());
    auto* bullets = static_cast<ScenarioFPSFX*>(m()->objects[1].get());
    ASSERT_EQ(strikes->value, 0);
    ASSERT_NE(bullets->value, 0);

    strikes->Fire();
    EXPECT_EQ(journalCount("fxSpawnEffect"), 0) << "outside the game world";
    uiSetInGameStandIn(true);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        randSeed(seed);
        // Position and journal are reset for each seed, so each strike is a first one and exactly
        // one effect must follow.
        strikes->x = strikes->y = strikes->z = 0;
        netJournalClear();
        strikes->Fire();
        const double dx = strikes->x - 100, dy = strikes->y;
        const double distance = std::hypot(dx, dy);
        EXPECT_GE(distance, 14 - 1e-6) << seed;
        EXPECT_LE(distance, 50 + 1e-6) << seed;
        EXPECT_LE(std::fabs(std::atan2(dx, dy)), 35 * 3.14159265358979 / 180 + 1e-6) << "ahead, within 35 degrees";
        EXPECT_NEAR(strikes->z, 0, 1e-6) << "on the ground";
        EXPECT_EQ(journalCount("fxSpawnEffect sandhit"), 1) << seed;
    }
    // The next shot of a burst lands within 3 m of the last.
    const double lastX = strikes->x, lastY = strikes->y;
    strikes->Fire();
    EXPECT_LE(std::fabs(strikes->x - lastX), 3 + 1e-6);
    EXPECT_LE(std::fabs(strikes->y - lastY), 3 + 1e-6);

    // The same box now counts as water too, and that decides the effect: waterhit in place of
    // sandhit.
    physSetCollideBits(ground, PHYS_CAT_TILE | PHYS_CAT_WATER, 0);
    netJournalClear();
    strikes->Fire();
    EXPECT_EQ(journalCount("fxSpawnEffect waterhit"), 1) << "a strike on water splashes";
    netJournalClear();
    bullets->Fire();
    EXPECT_EQ(journalCount("fxSpawnEffect"), 0) << "bullets passing by only sound";
    // With the ground gone the downward search finds nothing, and a strike without a hit must
    // leave no effect.
    dGeomDestroy(ground);
    netJournalClear();
    strikes->x = strikes->y = strikes->z = 0;
    strikes->Fire();
    EXPECT_EQ(journalCount("fxSpawnEffect"), 0) << "no ground, no strike";
    persSetPlayerVehicleStandIn(nullptr);
    uiSetInGameStandIn(false);
    m()->ClearObjects();
    physDestroyWorld();
}

// ---- the package scenario -----------------------------------------------------------------

TEST_F(ScenarioLoad, ThePackageBindsTheManager)
{
    startPlain();
    tm()->RunCode("game.LoadLib('scenario') sm = scenario.ScenarioManager:GetInstance()");
    EXPECT_EQ(luaText("sm:IsActive()"), "true");
    EXPECT_EQ(luaText("scenario.ScenarioManager.RESPAWN_ME"), "1024");
    EXPECT_EQ(luaText("scenario.ScenarioManager.GLOBAL_GENERATE_MAP"), "1");
    // Seen from Lua, SetFlag answers whether it changed anything, so the same flag set twice gives
    // true and then false.
    EXPECT_EQ(luaText("sm:SetFlag(4)"), "true");
    EXPECT_EQ(luaText("sm:SetFlag(4)"), "false");
    EXPECT_EQ(luaText("sm:HasFlag(4)"), "true");
    // 3 is bits 0 and 1 together. Bit 1 was just set by SetFlag(2), so the whole request is
    // refused and bit 0 stays clear, as the next line checks.
    EXPECT_EQ(luaText("sm:SetFlag(2) and sm:SetFlag(3)"), "false") << "bit 1 set: nothing changes";
    EXPECT_EQ(luaText("sm:HasFlag(1)"), "false");
    // Called without a number, SetRound moves one round on, from the 1 of the start to 2.
    EXPECT_EQ(luaText("sm:SetRound()"), "2");
    EXPECT_EQ(luaText("sm:GetRound()"), "2");
    tm()->RunCode("sm:UpdatePlayer('Able', 'team', '2') sm:UpdatePlayer('Baker', 'team', '1')");
    EXPECT_EQ(luaText("sm:GetPlayerCount()"), "3") << "the local player and the two";
    EXPECT_EQ(luaText("sm:AddContent('limit x 3')"), "0");
    EXPECT_EQ(luaText("sm:AddContent('nonsense')"), "-1");
    EXPECT_EQ(luaText("sm:PlayerRelevant('x')"), "false") << "outside the game world";

    // A table where a name is expected must raise a Lua error naming the function, which pcall
    // turns into text. The next two calls fail in the same way because GetInstance and new belong
    // to the class and not to an object.
    tm()->RunCode("ok, err = pcall(function() sm:RunObject({}, 1) end)");
    EXPECT_NE(luaText("err").find("error in function 'RunObject'."), std::string::npos) << luaText("err");
    tm()->RunCode("ok, err = pcall(function() sm:GetInstance() end)");
    EXPECT_NE(luaText("err").find("error in function 'GetInstance'."), std::string::npos) << luaText("err");
    tm()->RunCode("ok, err = pcall(function() sm:new() end)");
    EXPECT_NE(luaText("err").find("error in function 'new'."), std::string::npos) << luaText("err");
    tm()->RunCode("ok, err = pcall(function() sm:delete() end)");
    EXPECT_EQ(luaText("ok"), "false");
    EXPECT_TRUE(m()->IsActive()) << "the single manager lives on";
    // new_local makes a manager that Lua owns, so it is dropped and the collector run at once. Its
    // count of 1 shows that it shares no players with the single manager, which has three.
    tm()->RunCode("other = scenario.ScenarioManager:new_local() other:UpdatePlayer('Zed', 'team', '1') "
                  "n = other:GetPlayerCount() other = nil collectgarbage('collect')");
    EXPECT_EQ(luaText("n"), "1") << "a manager of its own";
    // A manager made with new can be deleted from Lua, unlike the single one above. Calling the
    // class makes a fresh manager too, and that one starts out inactive.
    tm()->RunCode("kept = scenario.ScenarioManager:new() kept:delete() called = scenario.ScenarioManager()");
    EXPECT_EQ(luaText("called:IsActive()"), "false");
}

} // namespace
