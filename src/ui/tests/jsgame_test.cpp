// The script object game read and called from script: the spawn road over a generated strategic
// database, the vehicle and loadout checks, convergence keys, rights, the bail-out height over a
// physics world, and the thin functions' argument rules.
#include "ui/jsgame.h"
#include "ui/jsworld.h"
#include "ui/jsclient.h"
#include "ui/chat.h"
#include "ui/chat_local.h"
#include "ui/ui_local.h"
#include "ui/uidespawn.h"
#include "ui/uigame.h"
#include "ui/uispawn.h"
#include "ui/uihud.h"
#include "ui/uimovie.h"
#include "ui/uikeymap.h"
#include "weap/weapdecal.h"

#include "app/rnmain.h"
#include "app/sdm.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "core/pref.h"
#include "fps/fpsstate.h"
#include "fps/fps.h"
#include "ml/mlmodel.h"
#include "veh/vehmount.h"
#include "hud/pers.h"
#include "hud/reticle.h"
#include "net/netjournal.h"
#include "net/strat.h"
#include "net/vy7client.h"
#include "script/scenario.h"
#include "trel/message.h"
#include "trel/builder.h"
#include "trel/viewport.h"
#include "trel/listview.h"
#include "trel/dom.h"
#include "veh/veh.h"
#include "world/ppo.h"
#include "weap/weap.h"

#include "../../../tests/fakes/phys_fakes.h"
#include "../../../tests/fakes/tutorial_probe.h"
#include "../../../tests/fakes/vehtype_fake.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Script results as text; "<stopped>" when a native stopped the script.
std::string eval(const std::string& script)
{
    // The script runs with the game object as its scope, and a var of one call is still there for
    // later calls in the same test, so the order of the eval lines in a test matters.
    Trel::js::Object* game = uiGetGameObject();
    // Rooted so that the garbage collector cannot take the result before it has been turned into
    // text.
    JS::RootedValue v(game->Context());
    if (!game->Evaluate(script.c_str(), nullptr, &v))
        return "<stopped>";
    // Numbers, booleans and undefined become text as well, so a stopped script ("<stopped>") stays
    // distinct from one that returned nothing ("undefined").
    return Trel::ToUtf8(Trel::js::ToWideString(v));
}

// Defines a script global of that name for the object.
void define(const char* name, Trel::js::Object* o)
{
    // The property goes on the game object itself, which scripts run against, so "tank" can then
    // be used as a bare name. The ASSERT below requires a void function, and a failure there
    // leaves only this helper, not the calling test.
    JSContext* cx = uiGetGameObject()->Context();
    JS::RootedObject global(cx, uiGetGameObject()->ScriptObject());
    JS::RootedValue value(cx, o->ScriptValue());
    ASSERT_TRUE(JS_DefineProperty(cx, global, name, value, JSPROP_ENUMERATE));
}

// Returns the journal lines that start with the prefix, in the order they were written. rfind with
// position 0 compares at the start of the line only, so a name in the middle of a line does not
// count.
std::vector<std::string> journal(const char* prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : netJournalLines())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

// Gives each test a new game object, its own user folder, an empty journal and the offline state.
// Much of what the tests touch lives in process-wide singletons, so values are put back both
// before and after a test.
class GameObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        game = jsGameCreate();
        ASSERT_NE(game, nullptr);
        uiState().game = game;
        // The process id keeps test programs running at the same time apart. Tests within one
        // process reuse the name one after another, which works because TearDown removes the
        // folder.
        dir = fs::temp_directory_path() / ("jsgame_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // Set before prefLoad, so that the preferences are loaded with the test's own folder as
        // the user folder.
        appUserDir = dir.string();
        prefResetForTest();
        ASSERT_TRUE(prefLoad());
        netJournalClear();
        rnmainOnline = 0;
        uiSetInGameStandIn(false);
        // The loadout number lives in the shared GameClient and would carry over from an earlier
        // test: one test leaves 7 there, while the spawnAt test expects its request to end in 0.
        GameClient::instance()->setOptionalLoadout(0);
    }
    // Runs even when an ASSERT ended the test body early, so state that a test switches on, such
    // as the online flag or an active scenario, is switched off here and not just in the test.
    void TearDown() override
    {
        rnmainOnline = 0;
        uiSetInGameStandIn(false);
        ScenarioManager::GetInstance()->SetActive(false);
        // The collection comes while uiState().game still names the game object; the pointer is
        // cleared afterwards.
        Trel::js::CollectGarbage();
        prefResetForTest();
        uiState().game = nullptr;
        fs::remove_all(dir);
    }
    Trel::js::Object* game = nullptr;
    fs::path dir;
};

// A strategic database of two towns whose spawn points (buildings of class and type 3) are
// named to test the choice: Alpha has "gv_park" then "gv_spawng1", Bravo "gv_park" then "in_camp".
class SpawnWorld : public GameObject {
protected:
    void SetUp() override
    {
        // The base part comes first because it creates the folder that the world file and the
        // generated tables are written to.
        GameObject::SetUp();
        weapSetClassForTest(1, "tank");
        weapSetClassForTest(2, "truck");
        weapSetClassForTest(3, "gun");
        // The parent triples tie each building to its town: [1, 1, 2] is Alpha and [2, 1, 2] is
        // Bravo, the same three numbers that end the ids looked up below. The order of the
        // buildings matters too, as one test expects the first point of a town.
        std::ofstream(dir / "world.json") << R"({"cells": [{"x": 18, "y": 52,
            "cps": [{"id": 1, "type": 2, "posx": 100, "posy": 100, "side": 1, "country": 1, "name": "Alpha"},
                    {"id": 2, "type": 2, "posx": 900, "posy": 900, "side": 1, "country": 1, "name": "Bravo"}],
            "buildings": [{"id": 10, "type": 3, "parent": [1, 1, 2], "name": "gv_park"},
                          {"id": 11, "type": 3, "parent": [1, 1, 2], "name": "gv_spawng1"},
                          {"id": 20, "type": 3, "parent": [2, 1, 2], "name": "gv_park"},
                          {"id": 21, "type": 3, "parent": [2, 1, 2], "name": "in_camp"}]}], "town_alts": ["Alpha, 10", "Bravo, 20"]})";
        // The data folder is a global, so the old value is kept for TearDown before the generated
        // tables take its place.
        savedData = appDataDir;
        appDataDir = dir.string();
        // The generator script gets the world file and the output folder as its two arguments. An
        // exit status other than 0 fails the set-up before the database is opened.
        const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_strat.py " +
                                (dir / "world.json").string() + " " + dir.string();
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_TRUE(stratInit([](int x, int y, SdmStrat* t, int mode) { return rnmainLoadStratTable(x, y, t, mode); }));
        // The first two numbers are the cell of the world file times 16: 18 * 16 = 288 and 52 * 16
        // = 832. After them come the town's id, 1, and the type 2.
        alpha = StratDB::LookupStratObject({288, 832, 1, 1, 2});
        bravo = StratDB::LookupStratObject({288, 832, 2, 1, 2});
        ASSERT_NE(alpha, nullptr);
        ASSERT_NE(bravo, nullptr);
    }
    void TearDown() override
    {
        // The base part goes first here as well, so script objects are collected while the
        // database still stands; only then is it closed and the data folder put back.
        GameObject::TearDown();
        stratKill();
        appDataDir = savedData;
    }
    // Turns the search result into a name the tables can compare, with "none" standing for a null
    // pointer.
    std::string chosen(const StratDB::StratObject* town, const VehicleType& type)
    {
        const StratDB::StratObject* point = uiFindSpawnPoint(town, &type);
        return point ? point->Name : "none";
    }
    std::string savedData;
    StratDB::StratObject* alpha = nullptr;
    StratDB::StratObject* bravo = nullptr;
};

TEST_F(SpawnWorld, ThePointFollowsTheVehiclesKind)
{
    // The first argument is the vehicle's kind: 4 is a ground vehicle, 3 an aircraft, 2 a soldier.
    // The aircraft gets no point although Alpha has two, and the soldier passes over "gv_park" to
    // reach "in_camp".
    const VehicleType tank = fakeVehicleType(4, "GV_tank.1", "tank");
    const VehicleType floater = fakeVehicleType(1, "floater");
    const VehicleType air = fakeVehicleType(3, "AC_fighter.1");
    const VehicleType soldier = fakeVehicleType(2, "IN_rifle.1");
    struct Case {
        const StratDB::StratObject* town;
        const VehicleType* type;
        const char* point;
    } cases[] = {
        {alpha, &tank, "gv_spawng1"}, // the gun park wins for a heavy class
        {bravo, &tank, "none"},       // the infantry point clears the kept choice; no terrain names it
        {alpha, &floater, "gv_park"}, // the first point whatever its name
        {alpha, &air, "none"},
        {bravo, &soldier, "in_camp"},
        {nullptr, &tank, "none"},
    };
    // The null town is part of the table: the search must answer null for it and not read through
    // the pointer.
    for (const Case& c : cases)
        EXPECT_EQ(chosen(c.town, *c.type), c.point) << c.type->Id;
}

TEST_F(SpawnWorld, SpawnSetsThePlaceOfTheChosenPoint)
{
    VehicleType tank = fakeVehicleType(4, "GV_tank.1", "tank");
    tank.VehicleTypeNum = 42;
    // The script object keeps the address of the local record, so the record must outlive each
    // script that uses the name.
    define("tank", new jsVehtype(&tank));
    // Unlike the vehicle, a town is handed over as its id packed into 64 bits, and not as a
    // pointer into the database.
    define("alpha", new jsStratObject(stratIdToU64(alpha->FullObjID)));
    define("bravo", new jsStratObject(stratIdToU64(bravo->FullObjID)));
    // The expected place is built from the same search that the table test above checks by name.
    // This test is about spawn passing that point on unchanged.
    const StratDB::StratObject* point = uiFindSpawnPoint(alpha, &tank);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(eval("game.spawn(tank, alpha)"), "true");
    const std::string place = "mlSetSpawnStuff " + std::to_string(point->SupercellX) + " " +
                              std::to_string(point->SupercellY) + " " + std::to_string(point->Id) + " 1";
    // Two lines are expected in this order: spawn first resets the place to "0 0 -1 1" and then
    // sets the chosen one. A missing reset would leave an old place standing when no point is
    // found.
    EXPECT_EQ(journal("mlSetSpawnStuff"), (std::vector<std::string>{"mlSetSpawnStuff 0 0 -1 1", place}));
    // Cleared so that the counts below cover the second spawn alone.
    netJournalClear();
    EXPECT_EQ(eval("game.spawn(tank, bravo)"), "false") << "no point: the place stays reset";
    EXPECT_EQ(journal("mlSetSpawnStuff"), std::vector<std::string>{"mlSetSpawnStuff 0 0 -1 1"});
    EXPECT_EQ(journal("vehcommSendVehicleRequest").size(), 1u) << "the request goes out all the same";
}

TEST_F(SpawnWorld, ControlPointsAreListedOnceAndKept)
{
    // The variable first is kept for the next two scripts, which compare against this very array.
    EXPECT_EQ(eval("var first = game.cps; first.length"), "2");
    EXPECT_EQ(eval("first[0].name + ',' + first[1].name"), "Alpha,Bravo");
    // The identity check shows that a second read returns the same array, and the length that the
    // read did not append the two towns again.
    EXPECT_EQ(eval("game.cps === first && game.cps.length == 2"), "true");
}

TEST_F(GameObject, OfflineSpawnStoresTheLobbyPageAndRequestsWithTheLastLoadout)
{
    VehicleType truck = fakeVehicleType(4, "GV_truck.1", "truck");
    truck.VehicleTypeNum = 17;
    define("truck", new jsVehtype(&truck));
    // Filled with other values beforehand, so the three checks after the spawn can tell that page,
    // delay and flag were all written.
    uiSetDespawnInfo("elsewhere", 9, 0);
    EXPECT_EQ(eval("game.setloadoutnumber(7)"), "undefined");
    // Without a town there is no place to set, so the result is false, yet the request is still
    // sent, as the journal below shows.
    EXPECT_EQ(eval("game.spawn(truck)"), "false");
    EXPECT_EQ(uiDespawnPage(), "offline");
    EXPECT_EQ(uiDespawnDelay(), 0);
    EXPECT_TRUE(uiDespawnFlag());
    EXPECT_EQ(journal("mlSetSpawnStuff"), std::vector<std::string>{"mlSetSpawnStuff 0 0 -1 1"});
    // The request carries the vehicle's type number, 17, and the loadout number set just before,
    // 7.
    EXPECT_EQ(journal("vehcommSendVehicleRequest"), std::vector<std::string>{"vehcommSendVehicleRequest 17 7"});
    // The first argument is strict, so a missing one or a plain number stops the script, while the
    // second is optional and a wrong kind there counts as no town.
    EXPECT_EQ(eval("game.spawn()"), "<stopped>");
    EXPECT_EQ(eval("game.spawn(5)"), "<stopped>");
    EXPECT_EQ(eval("game.spawn(truck, 5)"), "false") << "another second argument is ignored";
}

TEST_F(GameObject, SpawnAtNeedsAPlaceAndThePlayerOutOfTheWorld)
{
    VehicleType truck = fakeVehicleType(4, "GV_truck.1", "truck");
    truck.VehicleTypeNum = 17;
    define("truck", new jsVehtype(&truck));
    // Two coordinates are one too few: the call answers false and leaves the journal empty, so
    // neither the place nor a request went out. With no argument at all the script is stopped
    // instead.
    EXPECT_EQ(eval("game.spawnAt(truck, 1, 2)"), "false");
    EXPECT_TRUE(netJournalLines().empty());
    EXPECT_EQ(eval("game.spawnAt()"), "<stopped>");
    // With the player in the world the same complete place is refused; taking him out again is
    // what lets the next call through.
    uiSetInGameStandIn(true);
    EXPECT_EQ(eval("game.spawnAt(truck, 1, 2, 3)"), "false");
    uiSetInGameStandIn(false);
    EXPECT_EQ(eval("game.spawnAt(truck, 1, 2, 3, 90)"), "true");
    // Exactly one line: the refused calls sent nothing. The 0 is the loadout number from SetUp.
    EXPECT_EQ(journal("vehcommSendVehicleRequest"), std::vector<std::string>{"vehcommSendVehicleRequest 17 0"});
}

TEST_F(GameObject, LoadoutNumbersAreWholeBytes)
{
    // 0 and 255 are the ends of the accepted range. The text '7' is refused and not converted, and
    // the empty argument makes a call without any.
    struct Case {
        const char* argument;
        const char* result;
    } cases[] = {{"255", "undefined"}, {"0", "undefined"}, {"256", "<stopped>"}, {"-1", "<stopped>"},
                 {"1.5", "<stopped>"}, {"'7'", "<stopped>"}, {"", "<stopped>"}};
    for (const Case& c : cases)
        EXPECT_EQ(eval(std::string("game.setloadoutnumber(") + c.argument + ")"), c.result) << c.argument;
    // The refused calls after "0" left no trace. Had they been converted, -1 cut to a byte would
    // have stored 255, 1.5 would have given 1 and '7' would have given 7.
    EXPECT_EQ(GameClient::instance()->getOptionalLoadout(), 0) << "the last that passed";
    EXPECT_EQ(eval("game.setloadoutnumber.call({}, 3)"), "<stopped>") << "only on the game object";
}

TEST_F(GameObject, ConvergenceIsKeptUnderTheVehiclesKey)
{
    VehicleType fighter = fakeVehicleType(3, "AC_fighter.1");
    // The four bytes form one number with the first byte lowest: 1 + 2 * 256 + 3 * 65536 + 4 *
    // 16777216 = 67305985, or 0x04030201 in the preference's name.
    fighter.WeaponSpec = WEAPON_SPEC{1, 2, 3, 4};
    define("fighter", new jsVehtype(&fighter));
    EXPECT_EQ(eval("fighter.weapkey"), "67305985");
    EXPECT_EQ(eval("game.saveconvergence(fighter, 300, 1)"), "undefined");
    // The default of -1 is none of the expected distances, so a key that was not written would
    // show.
    EXPECT_EQ(prefGetInt("convergence.0x04030201", -1), 300);
    EXPECT_EQ(eval("game.getconvergence(fighter)"), "300");
    EXPECT_EQ(eval("game.saveconvergence(fighter, 500, 2)"), "undefined");
    EXPECT_EQ(prefGetInt("convergence.0x04030201", -1), 300) << "mode 2 stores nothing";
    // Distance and mode are both left out, and a missing mode counts as 0. The stored 300 is then
    // replaced by the "app.conv" preference, or by 200 when that is not set.
    EXPECT_EQ(eval("game.saveconvergence(fighter)"), "undefined");
    EXPECT_EQ(prefGetInt("convergence.0x04030201", -1), prefGetInt("app.conv", 200)) << "mode 0: the default";
    // The two functions treat a wrong argument differently: saving passes over it quietly, reading
    // stops the script.
    EXPECT_EQ(eval("game.saveconvergence(5)"), "undefined");
    EXPECT_EQ(eval("game.getconvergence(5)"), "<stopped>");
}

TEST_F(GameObject, LoadoutsAndFolderReadTheDefinition)
{
    VehicleType tank = fakeVehicleType(4, "GV_tank.1", "tank");
    snprintf(tank.folder, sizeof tank.folder, "panzer");
    define("tank", new jsVehtype(&tank));
    // A vehicle without loadouts gives null and not false, so script code that compares with false
    // would miss it.
    EXPECT_EQ(eval("String(game.hasLoadout(tank))"), "null");
    // Changed after the script object was made and still seen, since each read goes through the
    // pointer to the record.
    tank.hasLoadout = 1;
    EXPECT_EQ(eval("game.hasLoadout(tank)"), "true");
    EXPECT_EQ(eval("game.getvehicledirectory(tank)"), "panzer");
    // An empty folder name reads as undefined and not as an empty text.
    tank.folder[0] = 0;
    EXPECT_EQ(eval("typeof game.getvehicledirectory(tank)"), "undefined");
    EXPECT_EQ(eval("game.hasLoadout(3)"), "<stopped>");
}

TEST_F(GameObject, TheScriptEndsTheScenarioAsComplete)
{
    ScenarioManager* m = ScenarioManager::GetInstance();
    // The manager is shared by the whole process, so the flag is cleared first; otherwise a
    // scenario completed earlier would make the check pass by itself.
    m->complete = false;
    EXPECT_EQ(eval("game.setscenariocomplete()"), "true");
    EXPECT_TRUE(m->IsScenarioComplete());
}

TEST_F(GameObject, RightsAreNamedWithoutCase)
{
    EXPECT_EQ(eval("game.haspermission('') + ',' + game.haspermission('anything')"), "true,true") << "offline";
    rnmainOnline = 1;
    GameClient* gc = GameClient::instance();
    // The rights mask belongs to the shared GameClient, so it is kept here and put back at the end
    // of the test.
    const uint64_t saved = gc->_classdata.permissions.mask;
    // Bit 57 alone is set. It answers for the spawn delay right in mixed case, while the side lock
    // right reads false and so does not depend on this bit.
    gc->_classdata.permissions.mask = uint64_t(1) << 57;
    // join puts five answers into one text. Online, an empty, unknown or missing name is simply
    // false and does not stop the script, whereas offline even the empty name passed.
    EXPECT_EQ(eval("[game.haspermission('BYPASS_Spawn_Delay'), game.haspermission('bypass_side_lock'), "
                   "game.haspermission(''), game.haspermission('other'), game.haspermission()].join()"),
              "true,false,false,false,false");
    gc->_classdata.permissions.mask = saved;
}

TEST_F(GameObject, ConstantsAndHostText)
{
    // At the top level of a script, this is the game object itself, which is why its members and
    // the names set by define need no prefix.
    EXPECT_EQ(eval("game.game === this"), "true");
    EXPECT_EQ(eval("game.buildinfo"), " Host offline");
    EXPECT_EQ(eval("/^[0-9a-f]{19}$/.test(game.revision)"), "true");
    // The assignment neither stops the script nor turns the property into something other than a
    // number.
    EXPECT_EQ(eval("game.screenwidth = 5; typeof game.screenwidth"), "number");
    EXPECT_EQ(eval("game.region + ',' + game.ezmode + ',' + game.training"), "0,0,false");
    // A missing key stops the script; a key that is not known gives undefined.
    EXPECT_EQ(eval("typeof game.arena()"), "<stopped>");
    EXPECT_EQ(eval("typeof game.arena('nokey')"), "undefined");
}

// The ground of a physics world under the player's vehicle: the drop is the ray from one metre
// above the vehicle.
class BailHeight : public physfakes::World {
protected:
    void SetUp() override
    {
        // The physics world has to exist before the ground's colliders are attached to its tile
        // space.
        physfakes::World::SetUp();
        game = jsGameCreate();
        ASSERT_NE(game, nullptr);
        uiState().game = game;
        tile = physfakes::makeTile("ground", 5000);
        // Puts the ground into the tile space under the tile category, where the ray down from the
        // vehicle can hit it.
        physAttachTreeColliders(tile, physGetTileSpace(), PHYS_CAT_TILE, 0, false, true, false, nullptr);
        // Off the ground's diagonal, where a ray may slip between its two triangles.
        vehicle.position[0] = 10.3;
        vehicle.position[1] = 20.7;
        persSetPlayerVehicleStandIn(&vehicle);
    }
    void TearDown() override
    {
        // The vehicle is a member of this fixture, so the global pointer to it is cleared before
        // the fixture goes.
        persSetPlayerVehicleStandIn(nullptr);
        uiState().game = nullptr;
        physfakes::World::TearDown();
    }
    Trel::js::Object* game = nullptr;
    OBJECT* tile = nullptr;
    Vehicle vehicle;
};

TEST_F(BailHeight, MoreThan180MetresAllowsTheBailOut)
{
    // The ray starts one metre up, so z = 179.0 measures 180.0, which is not more than 180, while
    // 179.5 measures 180.5 and passes.
    struct Case {
        double z;
        const char* canbail;
    } cases[] = {{179.0, "false"}, {179.5, "true"}, {20.0, "false"}};
    for (const Case& c : cases) {
        vehicle.position[2] = c.z;
        EXPECT_EQ(eval("game.canbail"), c.canbail) << c.z;
    }
    vehicle.position[0] = 90000; // beyond the ground: nothing hit
    vehicle.position[2] = 20;
    // A ray that hits nothing counts as enough height; the same z of 20 gave false over the
    // ground.
    EXPECT_EQ(eval("game.canbail"), "true");
}

TEST_F(GameObject, PreferencesByType)
{
    // Type 0 is a boolean, 1 to 3 are whole numbers, 4 and 5 are fractions and 6 is text. typeof
    // is part of the expected text, so a number that came back as a string would fail.
    struct Case {
        int type;
        const char* value;
        const char* read;
    } cases[] = {{0, "true", "boolean:true"}, {1, "42", "number:42"}, {2, "7", "number:7"}, {3, "-5", "number:-5"},
                 {4, "0.3", "number:true"},   {5, "0.3", "number:0.3"}, {6, "'hello'", "string:hello"}};
    for (const Case& c : cases) {
        const std::string key = "'test.pref" + std::to_string(c.type) + "'";
        EXPECT_EQ(eval("game.setpref(" + key + ", " + std::to_string(c.type) + ", " + c.value + ")"), "true");
        std::string read = "var v = game.getpref(" + key + ", " + std::to_string(c.type) + "); typeof v + ':' + ";
        // Type 4 keeps single precision, so 0.3 comes back as the nearest float, about 0.30000001,
        // and does not equal 0.3. It is compared with Math.fround(0.3) and prints true; type 5
        // returns 0.3 itself.
        read += c.type == 4 ? "(v == Math.fround(0.3))" : "v";
        EXPECT_EQ(eval(read), c.read) << c.type;
    }
    // The key holds a number of type 1, so asking for it as type 0 or as the unknown type 7 gives
    // the caller's default; with no default the answer is null.
    EXPECT_EQ(eval("game.getpref('test.pref1', 0, 'dflt')"), "dflt") << "another type: the default";
    EXPECT_EQ(eval("game.getpref('test.pref1', 7, 'dflt')"), "dflt");
    EXPECT_EQ(eval("String(game.getpref('missing', 1))"), "null");
    // The result is false, but the call still has an effect: the next line finds the key gone.
    EXPECT_EQ(eval("game.setpref('test.pref1', 9, 1)"), "false");
    EXPECT_EQ(eval("game.getpref('test.pref1', 1, 'gone')"), "gone") << "an unknown type removes the key";
    EXPECT_EQ(eval("game.setpref('test.pref1', 1)"), "false");
    EXPECT_EQ(eval("game.getpref('x')"), "<stopped>");
}

TEST_F(GameObject, ColoursFromComponentsAndHexText)
{
    // A component that is missing or outside 0 to 255 becomes 255, so -1 gives 255 and not 0. Hex
    // text is read in pairs with an optional '#': in '1020zz', 10 is 16, 20 is 32 and the
    // unreadable zz is 255.
    struct Case {
        const char* call;
        const char* rgb;
    } cases[] = {
        {"game.getrgbcolor(300, -1, 10)", "255,255,10"}, {"game.getrgbcolor(1, 2)", "255,255,255"},
        {"game.gethexcolor('#0a0B0c')", "10,11,12"},     {"game.gethexcolor('ff')", "255,255,255"},
        {"game.gethexcolor('1020zz')", "16,32,255"},     {"game.gethexcolor()", "255,255,255"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(std::string("var c = ") + c.call + "; [c.r, c.g, c.b].join()"), c.rgb) << c.call;
}

TEST_F(GameObject, ThinFunctionsArgumentRules)
{
    struct Case {
        const char* script;
        const char* result;
    } cases[] = {
        {"typeof game.getkeymapcalibration('Mouse')", "undefined"},
        {"typeof game.getkeymapcalibration('mouse')", "number"},
        {"game.getkeymapcalibration()", "<stopped>"},
        {"game.setcamera(1, 2)", "false"},
        {"game.setcamera(1, 2, 3, 4, 5)", "false"},
        {"game.setcamera(1, 2, 3, 4)", "true"},
        {"game.tutorialevent(0)", "false"},
        {"game.htmlencode('<a \"b\">')", "&lt;a &#34;b&#34;&gt;"},
        {"game.utf16(game.utf8('\\u00fc'))", "\u00fc"},
        {"game.utf8('\\u00fc').length", "2"},
        {"game.playsound('a', true)", "<stopped>"},
        {"game.launchurl()", "false"},
        {"game.launchurl('file:///etc/passwd')", "false"},
        {"game.launchurl('javascript:alert(1)')", "false"},
        {"String(game.reloadchat())", "null"},
        {"game.stoptutorial()", "true"},
        {"game.findview()", "<stopped>"},
        {"game.close()", "<stopped>"},
        {"game.consoleprint()", "<stopped>"},
        {"game.initkeymaps.call({})", "<stopped>"},
        {"game.getkeymaps.call({}, 0, -1)", "<stopped>"},
        {"game.getlocstring('test.nokey')", "?test.nokey?"},
        {"game.getlocstring()", "<stopped>"},
        {"game.bailout(); 'went on'", "went on"},
        {"game.cancelppo() + ',' + game.bailout()", "false,false"},
    };
    // The rows run in order and leave state behind that the checks below rely on: one accepted
    // setcamera call and two bailout calls.
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.script), c.result) << c.script;
    // The four numbers started the orbit camera's move: one degree round over four seconds.
    EXPECT_FLOAT_EQ(persGetPlayerState()->moveHeading, 1);
    // The rate is the angle over the time: 1 degree / 4 seconds = 0.25.
    EXPECT_FLOAT_EQ(persGetPlayerState()->rateHeading, 0.25f);
    // bailout appears in two rows, and each call reaches the journal although it answers false.
    EXPECT_EQ(journal("vehBailout").size(), 2u);
}

TEST_F(GameObject, CancellingAPlacementEndsItAndConsolePrintsText)
{
    // The log is shared, so it is emptied first; the check below wants the single refresh and
    // nothing before it.
    ppoHudLogClear();
    EXPECT_EQ(eval("game.cancelppo()"), "false");
    // The HUD is refreshed even though no placement was under way and the call answered false.
    EXPECT_EQ(ppoHudLog(), std::vector<std::string>{"ppoRefresh"});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(eval("game.consoleprint('line \\u00fc %s')"), "undefined");
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("CONSOLE: line \xC3\xBC %s"), std::string::npos) << printed;
}

TEST_F(GameObject, ChatPrintKeepsFormatCharacters)
{
    chatResetHistoryForTest();
    // The chat history keeps a pointer to this local view, so it is detached at the end of the
    // test before the view goes out of scope.
    Trel::ListView list;
    chatSetHistoryView(&list);
    // As with consoleprint, the percent signs must survive; used as a format, %s and %d would read
    // arguments that were not passed.
    EXPECT_EQ(eval("game.chatprint('100%s %d done')"), "undefined");
    ASSERT_FALSE(chatHistory().empty());
    EXPECT_EQ(std::string(Trel::ToUtf8(chatHistory().back().text.c_str())), "100%s %d done");
    EXPECT_EQ(eval("game.chatprint()"), "<stopped>");
    chatSetHistoryView(nullptr);
    chatResetHistoryForTest();
}

TEST_F(GameObject, PagesWithoutScriptsLoadAsNull)
{
    fs::create_directories(dir / "ui/xml");
    std::ofstream(dir / "ui/xml/plain.uixml") << R"(<?xml version="1.0"?><view id="plain" width="10" height="10"/>)";
    // The viewport is a local that the UI is pointed at. The fixture's TearDown does not undo
    // this, so the test does so itself before returning.
    Trel::Viewport viewport(nullptr, 0, 0, 1024, 768);
    uiSetViewportForTest(&viewport);
    // The page is looked up as a loose file, so the folder must be set before the load; the name
    // 'plain' then leads to ui/xml/plain.uixml under it.
    fsSetMode(0);
    fsSetLooseDataDir(dir.string());
    Trel::SetFileCallbacks(uiHostFiles());
    // null means loaded but without a script, and undefined, two lines below, means no such page.
    // String() makes the null visible as text.
    EXPECT_EQ(eval("String(game.load('plain'))"), "null");
    EXPECT_NE(viewport.FindView("plain"), nullptr);
    EXPECT_EQ(eval("typeof game.load('missingpage')"), "undefined");
    // The page is closed while its viewport is still alive.
    if (Trel::View* v = viewport.FindView("plain"))
        v->Close();
    fsSetLooseDataDir("");
    uiSetViewportForTest(nullptr);
}

// The scenario's rules script receives key and value as the values of its arguments: quotes and
// brackets in them never become script text.
TEST_F(GameObject, PlayerDataReachesTheScenarioAsValues)
{
    TutorialProbe probe({});
    TutorialManager::GetInstance()->RunCode(
        "scenario = {SetPlayerState = function(k, v) probe[#probe + 1] = 'set ' .. k .. '=' .. v end,"
        " AddPlayerState = function(k, v) probe[#probe + 1] = 'add ' .. k .. '=' .. v end}");
    EXPECT_EQ(eval("game.setplayerdata('weapon', '1')"), "<stopped>") << "no scenario";
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    scenario->SetActive(true);
    // An active scenario is not enough: the local player also needs a record in it, which the next
    // line creates.
    EXPECT_EQ(eval("game.setplayerdata('WEAPON', '1')"), "false") << "no local scenario player";
    scenario->players[scenario->LocalPlayerId()].id = scenario->LocalPlayerId();
    // A known starting value, so the check below can show that the unknown type 99999 left the
    // spawn vehicle as it was, although the key and value still went to the rules script.
    scenario->SetSpawnVehicle(0);
    EXPECT_EQ(eval("game.setplayerdata('WEAPON', '99999')"), "true") << "names no vehicle type";
    EXPECT_EQ(scenario->spawnVehicle, 0u);
    // Pasted into a line of Lua, the key would close its string, run a call and comment out the
    // rest. Passed as a value it comes back character for character in the second row.
    EXPECT_EQ(eval("game.addplayerdata(\"k'); os.exit() --\", 'v\"]]')"), "true");
    // Two rows in all, so the earlier calls that were stopped or answered false did not reach the
    // rules script.
    EXPECT_EQ(probe.rows(), (std::vector<std::string>{"set WEAPON=99999", "add k'); os.exit() --=v\"]]"}));
    EXPECT_EQ(eval("game.setplayerdata('only')"), "<stopped>");
    // The players belong to the shared manager, and TearDown switches the scenario off but does
    // not remove them.
    scenario->players.clear();
}

} // namespace

namespace {

// The script faces of the HUD views: image numbers and rectangles, the target's size and place.
TEST_F(GameObject, HudElementsScriptFaces)
{
    fs::create_directories(dir / "ui/xml");
    std::ofstream(dir / "ui/xml/hudfaces.uixml") << R"(<?xml version="1.0"?>
<view id="hudfaces" width="100" height="100">
  <imageuv id="uv" width="10" height="10" texid="12" u1="0.25" v2="0.5"/>
  <target id="wp" width="100" height="100" ts="30" tx="5"/>
  <compass id="rose" x="1" y="2" width="30" height="31"/>
  <barcompass id="bar" x="1" y="2" width="32" height="33"/>
  <scenimage id="scen" x="1" y="2" width="34" height="35" src="x.bmp"/>
  <brigadedecal id="decal" x="1" y="2" width="36" height="37" brigadeid="5"/>
  <rankicon id="rank" x="1" y="2" width="38" height="39" rank="2"/>
  <keymap id="km" x="1" y="2" width="40" height="41" category="0" funcidx="0"/>
  <joycalib id="calib" x="1" y="2" width="42" height="43"/>
</view>)";
    Trel::Viewport viewport(nullptr, 0, 0, 1024, 768);
    uiSetViewportForTest(&viewport);
    // The element kinds are registered before the page is loaded, so that its tags can become the
    // matching view classes, which the casts below check.
    uiRegisterHudElements();
    uiRegisterKeymapElements();
    Trel::DOM::InstallViewScriptLoader();
    fsSetMode(0);
    fsSetLooseDataDir(dir.string());
    Trel::SetFileCallbacks(uiHostFiles());
    Trel::SetScreenSize(1024, 768, 100);
    // typeof gives "object" for null too, so this tells a page that loaded from a missing one,
    // which would give undefined.
    ASSERT_EQ(eval("typeof game.load('hudfaces')"), "object");
    // Every kind takes the common attributes.
    const char* const ids[] = {"rose", "bar", "scen", "decal", "rank", "km", "calib"};
    // Each element in the page has its own size, in the order of ids: 30 by 31, then 32 by 33, up
    // to 42 by 43. An attribute taken from the wrong element would show.
    for (int i = 0; i < 7; ++i) {
        Trel::View* v = viewport.FindView(ids[i]);
        ASSERT_NE(v, nullptr) << ids[i];
        EXPECT_EQ(v->Width(), float(30 + 2 * i)) << ids[i];
        EXPECT_EQ(v->Height(), float(31 + 2 * i)) << ids[i];
    }
    EXPECT_NE(dynamic_cast<KeymapView*>(viewport.FindView("km")), nullptr);
    // The rank icons load on first use and stay for the next page.
    PersIconSet* ranks = uiState().rankIcons;
    ASSERT_NE(ranks, nullptr);
    // This second load adds another page of the same name, which is why the end of the test looks
    // for several.
    ASSERT_EQ(eval("typeof game.load('hudfaces')"), "object");
    EXPECT_EQ(uiState().rankIcons, ranks);
    EXPECT_NE(dynamic_cast<JoystickCalibView*>(viewport.FindView("calib")), nullptr);
    // v1 is not given in the page and reads as 0.
    EXPECT_EQ(eval("var uv = game.findview('uv'); [uv.texid, uv.u1, uv.v1, uv.v2].join()"), "12,0.25,0,0.5");
    // A fraction is cut, so 7.9 becomes 7. Text that is no number gives -1, the same value as an
    // image that could not be loaded.
    EXPECT_EQ(eval("uv.texid = 7.9; uv.texid"), "7");
    EXPECT_EQ(eval("uv.texid = 'x'; uv.texid"), "-1");
    EXPECT_EQ(eval("uv.texid = 3; uv.src = 'nosuch.bmp'; uv.texid"), "-1") << "the image that failed to load";
    EXPECT_EQ(eval("var wp = game.findview('wp'); [wp.tx, wp.ty].join()"), "5,0");
    EXPECT_EQ(eval("wp.tx = 12; wp.tz = 7; wp.targetsize = 80; wp.tx"), "12");
    EXPECT_NE(eval("String(wp.targetsize)"), "7") << "only the place reads back";
    EXPECT_EQ(eval("[wp.tx, wp.ty, wp.tz].join()"), "12,0,7");
    auto* target = dynamic_cast<TargetView*>(viewport.FindView("wp"));
    ASSERT_NE(target, nullptr);
    // The size is checked on the view itself, as the script can set it, here from 30 to 80, but
    // does not read it back.
    EXPECT_EQ(target->targetSize, 80);
    EXPECT_EQ(target->tx, 12);
    EXPECT_EQ(eval("wp.update()"), "true");
    // Called on the image's object instead of a target, the method stops the script.
    EXPECT_EQ(eval("wp.update.call(uv)"), "<stopped>");
    // The pages are gathered first and closed afterwards, so the loop over the children does not
    // run while Close may be changing them.
    std::vector<Trel::View*> pages;
    for (int i = 0; i < viewport.CountChildren(); ++i)
        if (std::string(viewport.ChildAt(i)->Name()) == "hudfaces")
            pages.push_back(viewport.ChildAt(i));
    for (Trel::View* v : pages)
        v->Close();
    fsSetLooseDataDir("");
    uiSetViewportForTest(nullptr);
}

} // namespace

namespace {

// A movie page loads and shows nothing: this system's player opens no movie.
TEST_F(GameObject, MoviePagesLoadAndStayEmpty)
{
    fs::create_directories(dir / "ui/xml");
    std::ofstream(dir / "ui/xml/moviepage.uixml") << R"(<?xml version="1.0"?>
<view id="moviepage" width="100" height="100">
  <movie id="intro" x="10" y="10" width="64" height="48" src="intro.bik"/>
</view>)";
    Trel::Viewport viewport(nullptr, 0, 0, 1024, 768);
    uiSetViewportForTest(&viewport);
    uiRegisterMovieElements();
    Trel::DOM::InstallViewScriptLoader();
    fsSetMode(0);
    fsSetLooseDataDir(dir.string());
    Trel::SetFileCallbacks(uiHostFiles());
    ASSERT_EQ(eval("typeof game.load('moviepage')"), "object");
    auto* movie = dynamic_cast<uiMovieView*>(viewport.FindView("intro"));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->Player(), nullptr) << "the source did not open";
    // load without a name is false, but with one it is true even though no movie opens. play and
    // rewind also answer true without a player, and play does so even on a foreign object; playing
    // is what stays false.
    struct Case {
        const char* script;
        const char* result;
    } cases[] = {
        {"var m = game.findview('intro'); m.playing", "false"},
        {"m.playing = true; m.playing", "false"},
        {"m.load()", "false"},
        {"m.load('other.bik')", "true"},
        {"m.play() + ',' + m.rewind() + ',' + m.playing", "true,true,false"},
        {"m.play.call({})", "true"},
    };
    // The first row sets m, which the later rows use, so the order must stay.
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.script), c.result) << c.script;
    // Loading another source did not create a player either.
    EXPECT_EQ(movie->Player(), nullptr);
    if (Trel::View* v = viewport.FindView("moviepage"))
        v->Close();
    fsSetLooseDataDir("");
    uiSetViewportForTest(nullptr);
}

} // namespace

namespace {

TEST_F(GameObject, VehicleDecalsOfAVehicleWithoutAModelChangeNothingAndTheSharedTextureGoes)
{
    Vehicle vehicle;
    // The vehicle has no model data, so the call has nothing to apply; what is tested is that it
    // returns.
    uiApplyVehicleDecals(&vehicle);
    decalVehicleList().texture = 12345; // not a texture of the table
    decalVehicleList().decals = {1, 2};
    // Freeing has to cope with a texture number that is not in the table. Afterwards -1 marks no
    // texture, and the list of decals is empty.
    uiFreeVehicleDecals();
    EXPECT_EQ(decalVehicleList().texture, -1);
    EXPECT_TRUE(decalVehicleList().decals.empty());
}

// The player object's reads over the player's vehicle record.
TEST_F(GameObject, PlayerReadsFollowTheVehicle)
{
    ASSERT_NE(jsClientCreate(), nullptr); // start-up makes the player with the client
    EXPECT_EQ(eval("typeof game.player.vehicletype + ',' + game.player.hulked + ',' + String(game.player.country)"),
              "undefined,false,null") << "no vehicle";
    EXPECT_EQ(eval("typeof game.player.state"), "undefined");
    VehicleType tank = fakeVehicleType(4, "GV_tank.1", "tank");
    // The country is read from the vehicle's weapon record, so this 3 is what country.id returns
    // below.
    tank.WeaponSpec.wCountry = 3;
    Vehicle vehicle;
    vehicle.type = &tank;
    vehicle.position[0] = 1200;
    vehicle.position[1] = -640;
    persSetPlayerVehicleStandIn(&vehicle);
    // The comparison with === shows that repeated reads hand out one position object and not a new
    // one each time.
    EXPECT_EQ(eval("var p = game.player.position; p.x + ',' + p.y + ',' + (p === game.player.position)"),
              "1200,-640,true");
    EXPECT_EQ(eval("game.player.vehicletype + ',' + game.player.country.id"), "ground,3");
    // A vehicle without a modelling record is not judged (2) and names no facility.
    EXPECT_EQ(eval("[typeof game.player.atp, typeof game.player.blood, game.player.rtb, String(game.player.rtbfac), "
                   "game.player.nofirezone, game.player.deathcam].join()"),
              "number,number,2,null,false,false");
    EXPECT_EQ(eval("game.player.client === game.player.client"), "true");
    // Changed while the vehicle is already in place: the name is worked out at each read, not kept
    // from the earlier one.
    tank.Type = 0;
    EXPECT_EQ(eval("typeof game.player.vehicletype"), "undefined") << "kind 0 has no name";
    // The vehicle and its type are locals and TearDown does not clear this pointer, so it is
    // cleared here.
    persSetPlayerVehicleStandIn(nullptr);
}

// A soldier's "state" and "primaryammoname" come from the first-person state: under the open
// parachute he is parachuting, and the name is the weapon in hand's with the charge it carries.
TEST_F(GameObject, ASoldiersStateAndWeaponNameFollowHisFirstPersonState)
{
    ASSERT_NE(jsClientCreate(), nullptr);
    VehicleType soldier = fakeVehicleType(2, "GV_soldier.1", "rifleman");
    Vehicle vehicle;
    vehicle.type = &soldier;
    // Vehicle and model point at each other. The model is declared later and so destroyed first,
    // which is why the vehicle's pointer is cleared at the end of the test.
    auto model = std::make_unique<VehicleModelData>();
    model->vehicle = &vehicle;
    vehicle.modelData = model.get();
    persSetPlayerVehicleStandIn(&vehicle);
    // A reference to the shared state, so what is written to s is what the player object reads.
    // The copy on the next line restores it afterwards.
    FPSState& s = fpFPSGetState();
    const FPSState kept = s;
    s = FPSState{};
    // The unit flags are held apart from FPSState, so the copy above does not cover them and they
    // are saved separately.
    const uint32_t flags = fpsUnitFlags();
    s.parachuteKit = true;
    fpsUnitFlags() = FPS_UNIT_FALLING;
    EXPECT_EQ(eval("game.player.state"), "parachuting");
    // The falling flag is still set; only the parachute is gone, and that alone changes the answer
    // to "stand".
    s.parachuteKit = false;
    EXPECT_EQ(eval("game.player.state"), "stand") << "a plain fall";
    fpsUnitFlags() = flags;

    weaponType item{};
    VehicleWeaponSlot group{};
    // The name is reached through a chain: the state points to the group, the group to the item.
    // Both are locals, so the state must be restored before the test returns.
    group.weapon = &item;
    s.weaponGroup = &group;
    s.selectedSlot = 2;
    // The name is a base for the weapon plus, for satchels and mortars, a suffix for the charge. A
    // satchel takes it from the item's name, where "germsatchel" gives _heat and "satchel" _he; a
    // mortar takes it from the belt, where 0 gives _he and 1 _smk.
    struct Case {
        int weapon;
        const char* item;
        int belt;
        const char* name;
    } cases[] = {
        {ENFIELD, "", 0, "enfield"},
        {SATCHEL, "satchelgeneric", 0, "alliedsatchel_heat"},
        {SATCHEL_AX, "germsatchel", 0, "axissatchel_heat"},
        {SATCHEL_AX, "satchel", 0, "axissatchel_he"},
        {LTMORTAR_UK, "", 0, "ukltmortar_he"},
        {LTMORTAR_DE, "", 1, "deltmortar_smk"},
    };
    for (const Case& c : cases) {
        // Slot 2 is the one selected above, so this is the weapon in hand.
        s.slotWeapons[2] = c.weapon;
        std::snprintf(item.name, sizeof item.name, "%s", c.item);
        group.currentBelt = uint16_t(c.belt);
        EXPECT_EQ(eval("game.player.primaryammoname"), c.name) << c.weapon;
    }
    // Puts back the pointers to the local group and item together with the rest of the state.
    s = kept;
    persSetPlayerVehicleStandIn(nullptr);
    vehicle.modelData = nullptr;
}

} // namespace
