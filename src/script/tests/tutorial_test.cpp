// The tutorial manager on a test clock: start and stop, handlers, the update's timed,
// location and area checks, events and their values, completion masks.
#include "script_fixture.h"

#include "fps/fps.h"
#include "net/sto.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "world/ppo.h"
#include "world/tod.h"

#include <tolua++.h>

namespace {

// Lesson scripts append to the Lua table calls through note, and the tests compare that table
// joined by commas, which checks the order and the number of handler calls at once.
class Tutorial : public ScriptTest {
protected:
    // The base must go first: it empties the folder and points the loose data at it, and a file
    // written earlier would be deleted.
    void SetUp() override
    {
        ScriptTest::SetUp();
        write("lua/tutorials/lesson.lua", "calls = {}\n"
                                          "function note(text) calls[#calls + 1] = text end\n");
    }
    // Starts "lesson" with extra script text.
    void startLesson(const std::string& extra = "")
    {
        // The whole file is replaced, so each lesson begins with an empty calls table and none of
        // the functions from an earlier text.
        write("lua/tutorials/lesson.lua", "calls = {}\nfunction note(text) calls[#calls + 1] = text end\n" + extra);
        tm()->Start("lesson");
        ASSERT_TRUE(tm()->IsRunning());
    }
    // Fetched at each use because a stop closes the manager's machine and the next start makes
    // another. This is not the machine that the fixture's machine() opens.
    lua_State* L() { return tm()->machine(); }
    // Joins the notes inside Lua and reads them back through the global out, which stays behind in
    // the machine. When the chunk fails, for example with calls missing, the result is "?".
    std::string calls()
    {
        return run(L(), "out = table.concat(calls, ',')") == "" ? global(L(), "out") : "?";
    }
    void code(const std::string& text) { ASSERT_EQ(run(L(), text), ""); }
};

// The handlers are added by the lesson's own text as it loads, through the tm global that the
// included tutorial.lua sets.
TEST_F(Tutorial, StartRunsBothScriptsPostsStartAndStopLeavesNothing)
{
    startLesson("function onStart(self) note('start') end\n"
                "function onStop(self) note('stop') end\n"
                "tm:AddHandler(tutorial.TUT_EVENT_START, 'onStart', '')\n"
                "tm:AddHandler(tutorial.TUT_EVENT_STOP, 'onStop', '')\n");
    EXPECT_EQ(tm()->name(), "lesson");
    // START comes once both scripts ran, so the script's own handlers see it.
    EXPECT_EQ(calls(), "start");
    EXPECT_TRUE(tm()->timeHeld());
    // A running tutorial holds the world's clock at 44000 seconds, which is 12:13:20.
    uint32_t seconds = 0;
    todGetTime(&seconds);
    EXPECT_EQ(seconds, 44000u);
    // With false the stop happens at once and returns true. It also has to drop the handlers and
    // their mask bits, or they would leak into the next lesson.
    EXPECT_TRUE(tm()->Stop(false));
    EXPECT_FALSE(tm()->IsRunning());
    EXPECT_FALSE(tm()->timeHeld());
    EXPECT_TRUE(tm()->handlers().empty());
    EXPECT_EQ(tm()->eventMask(), 0u);
    EXPECT_FALSE(tm()->Stop(false)) << "nothing runs";
}

// A dot in the name becomes a folder separator: "basic.intro" loads lua/tutorials/basic/intro.lua.
TEST_F(Tutorial, ScriptNamesGiveFilesUnderTheScriptFolder)
{
    write("lua/tutorials/basic/intro.lua", "intro = true\n");
    tm()->Start("basic.intro");
    ASSERT_TRUE(tm()->IsRunning());
    EXPECT_EQ(global(L(), "intro"), "true");
    EXPECT_TRUE(tm()->Stop(false));
    write("lua/scenarios/x.lua", "");
    write("scenarios/rules.lua", "rules = 1\n");
    // The folder replaces the default one, and "rules" is then found as scenarios/rules.lua
    // directly under the data folder, not under lua.
    tm()->SetScriptFolder("scenarios/");
    tm()->Start("rules");
    EXPECT_EQ(global(L(), "rules"), "1");
    EXPECT_TRUE(tm()->Stop(false));
    // An explicit path wins over both the name and the folder set above, so the lesson from SetUp
    // is what loads.
    tm()->Start("whatever", "tutorials/lesson.lua");
    // A table's text ends in an address that differs between runs. The expected value borrows the
    // address found, so what is really compared is the seven characters "table: ".
    EXPECT_EQ(global(L(), "calls"), "table: " + global(L(), "calls").substr(7));
}

TEST_F(Tutorial, RunCodeAndRunScriptFileNeedARunningTutorial)
{
    write("lua/more.lua", "more = 2\n");
    // Without a tutorial these two calls are dropped, not kept for later: early is still nil once
    // the lesson runs.
    tm()->RunCode("early = 1");
    tm()->RunScriptFile("more.lua");
    startLesson();
    EXPECT_EQ(global(L(), "early"), "nil");
    tm()->RunCode("x = 5");
    tm()->RunScriptFile("more.lua");
    EXPECT_EQ(global(L(), "x"), "5");
    EXPECT_EQ(global(L(), "more"), "2");
    // Discards what was printed so far, so that the next call returns just the error line.
    lines();
    tm()->RunCode("error('no')");
    EXPECT_EQ(lines(), (std::vector<std::string>{"LUA(TutorialManager::RunCode): [string \"TutorialManager::RunCode\"]:1: no\n"}));
}

// Start leaves the manager running even though the script cannot be loaded. The failure takes
// effect in the following Update, which also has to release the held clock.
TEST_F(Tutorial, AFailedScriptStopsAtTheNextUpdate)
{
    tm()->Start("missing");
    ASSERT_TRUE(tm()->IsRunning());
    step(16);
    EXPECT_FALSE(tm()->IsRunning());
    EXPECT_FALSE(tm()->timeHeld());
}

// Follows Lua's allocator contract: a new size of 0 means free the block and return null, and null
// for any other size reports that memory ran out. No machine can be created with it.
void* refuseAlloc(void*, void* ptr, size_t, size_t nsize)
{
    if (nsize == 0)
        free(ptr);
    return nullptr;
}

TEST_F(Tutorial, AStartWithoutAMachineHoldsNoTime)
{
    // 1000 differs from the tutorial's 44000, so the later check can tell whether the clock was
    // touched.
    todSetTime(1000);
    luaSetAllocator(refuseAlloc, nullptr);
    EXPECT_TRUE(tm()->Start("lesson"));
    // The normal allocator returns before the step. A start still waiting would now succeed and be
    // noticed, instead of failing again for lack of memory.
    luaSetAllocator(nullptr, nullptr);
    EXPECT_FALSE(tm()->IsRunning());
    EXPECT_FALSE(tm()->timeHeld());
    uint32_t seconds = 0;
    todGetTime(&seconds);
    EXPECT_EQ(seconds, 1000u) << "the world's time, not the tutorial's";
    step(16);
    EXPECT_FALSE(tm()->IsRunning()) << "nothing waits to start";
}

// The string '2' counts as a positive number, so b and c stay. Returning nothing, as a does, or 0,
// as d does, gives the handler up.
TEST_F(Tutorial, HandlersRunInNameOrderAndStayOnlyWhileTheyReturnAPositiveNumber)
{
    startLesson("function b(self) note('b') return 1 end\n"
                "function a(self) note('a') end\n"
                "function c(self) note('c') return '2' end\n"
                "function d(self) note('d') return 0 end\n");
    // Added in reverse, so the order a,b,c,d can come only from sorting by name.
    for (const char* name : {"d", "c", "b", "a"})
        tm()->AddHandler(TUT_EVENT_GENERAL, name, name);
    tm()->PostEvent(TUT_EVENT_GENERAL);
    EXPECT_EQ(calls(), "a,b,c,d");
    // Handlers that gave themselves up are queued, and the update is what erases them. The second
    // post then reaches b and c alone.
    step(100);
    tm()->PostEvent(TUT_EVENT_GENERAL);
    EXPECT_EQ(calls(), "a,b,c,d,b,c");
    EXPECT_EQ(tm()->handlers().size(), 2u);
    // Outside a dispatch the removal is immediate, and the event mask is cleared along with the
    // records.
    tm()->RemoveHandlers();
    EXPECT_TRUE(tm()->handlers().empty());
    EXPECT_EQ(tm()->eventMask(), 0u);
}

// One handler lacks its function, one lacks the table before the dot, and one raises an error.
// None of them may keep the others from being called, and each leaves its own line.
TEST_F(Tutorial, MissingFunctionsAndErrorsRemoveTheHandlerWithALine)
{
    startLesson("t = {}\nfunction t.boom(self) error('bad') end\n");
    tm()->AddHandler(TUT_EVENT_GENERAL, "nothere", "");
    tm()->AddHandler(TUT_EVENT_GENERAL, "t.boom", "");
    tm()->AddHandler(TUT_EVENT_GENERAL, "nope.fn", "");
    lines();
    tm()->PostEvent(TUT_EVENT_GENERAL);
    // The lines name the part after the dot, fn and boom, and not the whole handler name. For boom
    // just the beginning is compared, as the rest is Lua's error text.
    const auto out = lines();
    ASSERT_GE(out.size(), 3u);
    // In name order: "nope.fn", "nothere", "t.boom".
    EXPECT_EQ(out[0], "Error calling tutorial handler fn: lua function not found");
    EXPECT_EQ(out[1], "Error calling tutorial handler nothere: lua function not found");
    EXPECT_EQ(out[2].rfind("Error calling tutorial handler boom: ", 0), 0u) << out[2];
    step(100);
    EXPECT_TRUE(tm()->handlers().empty());
    EXPECT_EQ(tm()->eventMask(), 0u);
    EXPECT_EQ(lua_gettop(L()), 0) << "the stack is left as found";
}

TEST_F(Tutorial, FunctionTextsSplitAtTheirFirstDot)
{
    startLesson();
    // With a null name the handler is filed under its whole function text; an empty name does the
    // same in the last check of this test.
    const TutorialHandler* h = tm()->AddHandler(TUT_EVENT_SPAWN, "lesson.onSpawn", nullptr);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->name, "lesson.onSpawn");
    EXPECT_EQ(h->scope, "lesson");
    EXPECT_EQ(h->callback, "onSpawn");
    h = tm()->AddHandler(TUT_EVENT_SPAWN, "a.b.c", "named");
    EXPECT_EQ(h->name, "named");
    EXPECT_EQ(h->scope, "a");
    EXPECT_EQ(h->callback, "b.c");
    // Without a function text there is nothing to call, so no record is made and null comes back,
    // even though a name was given.
    EXPECT_EQ(tm()->AddHandler(TUT_EVENT_SPAWN, "", "x"), nullptr);
    EXPECT_EQ(tm()->AddHandler(TUT_EVENT_SPAWN, nullptr, "x"), nullptr);
    // The name is taken from the 300-character function text and cut to 127.
    EXPECT_EQ(tm()->AddHandler(TUT_EVENT_SPAWN, std::string(300, 'f').c_str(), "")->name.size(), 127u);
}

// 0x3 contains the bit of TUT_EVENT_GENERAL, which is 1, yet the handler stays silent. The kind is
// compared as a whole number and not tested as a mask, so one handler cannot serve two kinds this
// way.
TEST_F(Tutorial, KindsMatchExactly)
{
    startLesson("function both(self) note('both') return 1 end\n");
    tm()->AddHandler(0x3, "both", "");
    tm()->PostEvent(TUT_EVENT_GENERAL);
    tm()->PostEvent(TUT_EVENT_START);
    EXPECT_EQ(calls(), "");
}

// The interval is given in seconds while the clock counts milliseconds: 2 means calls at 2000 and
// 4000.
TEST_F(Tutorial, TimedHandlersFireAtTheirTimeAndAgainEveryInterval)
{
    startLesson("function tick(self) note(tostring(game.Frametime and ticks)) ticks = (ticks or 0) + 1 return 1 end\n");
    const uint32_t start = g_scriptNow;
    tm()->AddTimedHandler("tick", "", 2);
    std::vector<uint32_t> fired;
    // A hundred steps of 50 ms cover 5000 ms, so a third call, due at 6000, falls outside the
    // loop.
    for (int i = 0; i < 100; ++i) {
        step(50);
        const std::string n = global(L(), "ticks");
        // The counter is nil until the first call. After that, a value larger than the list means
        // the handler ran in this very step, and the elapsed time is noted.
        if (n != "nil" && size_t(std::stoi(n)) > fired.size())
            fired.push_back(g_scriptNow - start);
    }
    EXPECT_EQ(fired, (std::vector<uint32_t>{2000, 4000}));
}

// The clock moves 200 ms in steps of 1 ms, and 200 / 50 gives 4 posts. Posting on each Update
// would give 200.
TEST_F(Tutorial, UpdatePostsEveryFiftyMilliseconds)
{
    startLesson("function tick(self) ticks = (ticks or 0) + 1 return 1 end\n");
    tm()->AddHandler(TUT_EVENT_UPDATE, "tick", "");
    for (int i = 0; i < 200; ++i)
        step(1);
    EXPECT_EQ(global(L(), "ticks"), "4");
}

// With no tutorial there is no machine to call into, so both handlers must be kept but not run.
// The vehicle is supplied so that the location check cannot be skipped merely for lack of one.
TEST_F(Tutorial, HandlersAddedWithoutATutorialWaitForOne)
{
    tm()->AddTimedHandler("tick", "early", 0);
    tm()->AddLocationHandler("tick", "where", 0, 0, 0, 1.0f);
    Vehicle own;
    vehSetPlayerVehicleStandIn(&own);
    step(50);
    step(50);
    // The vehicle is a local whose address was handed over, so the pointer is cleared before it
    // goes out of scope.
    vehSetPlayerVehicleStandIn(nullptr);
    EXPECT_EQ(tm()->handlers().size(), 2u);
    EXPECT_FALSE(tm()->IsRunning());
}

// State 1 means inside and 2 outside. The first check with a vehicle reports the state whatever it
// is; later checks call the handler when the state changes.
TEST_F(Tutorial, LocationAndAreaHandlersRunAtTheFirstStepThenOnChange)
{
    startLesson("function here(self) note('here' .. self.state) return 1 end\n"
                "function box(self) note('box' .. self.state) return 1 end\n"
                "function tri(self) note('tri' .. self.state) return 1 end\n");
    Vehicle own;
    own.position[0] = 100;
    own.position[1] = 100;
    own.position[2] = 0;
    vehSetPlayerVehicleStandIn(nullptr);
    tm()->AddLocationHandler("here", "a", 0, 0, 0, 10.0f);
    tm()->AddAreaHandler("box", "b", 5, 5, 5, -5, -5, -5);
    // Returns a record without corners, which the test then fills. It must have its points before
    // the next step, when the area is first checked.
    TutorialHandler* tri = tm()->AddAreaHandlerEmpty("tri", "c");
    tri->points = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    step(50);
    EXPECT_EQ(calls(), "") << "skipped without a vehicle";
    vehSetPlayerVehicleStandIn(&own);
    step(50);
    EXPECT_EQ(calls(), "here2,box2,tri2");
    step(50);
    EXPECT_EQ(calls(), "here2,box2,tri2");
    // (2, 2) lies within the sphere, the box and the triangle, so all three change from 2 to 1.
    own.position[0] = 2;
    own.position[1] = 2;
    step(50);
    EXPECT_EQ(calls(), "here2,box2,tri2,here1,box1,tri1");
    // Even-odd: (6, 6) is past the triangle's long edge (and still within the 10 m sphere).
    own.position[0] = 6;
    // The distance from the centre is about 8.49, so the sphere's state is unchanged. 6 is beyond
    // the box's 5, and 6 + 6 is beyond the long edge, where x + y = 10.
    own.position[1] = 6;
    step(50);
    EXPECT_EQ(calls(), "here2,box2,tri2,here1,box1,tri1,box2,tri2");
    // The box edge compares in single precision: 5.0000001 is 5. A point on the triangle's lower
    // edge is outside.
    own.position[0] = 5.0000001;
    // Floats near 5 are about 0.0000005 apart, so the position rounds to exactly 5 and the box,
    // whose edge belongs to it, reports inside. The triangle was outside already and makes no
    // call.
    own.position[1] = 0;
    step(50);
    EXPECT_EQ(calls(), "here2,box2,tri2,here1,box1,tri1,box2,tri2,box1");
    vehSetPlayerVehicleStandIn(nullptr);
}

// Stop without an argument called from a handler returns false and leaves the machine open, so the
// handler can go on to write its note.
TEST_F(Tutorial, ADeferredStopInsideAHandlerEndsAtTheNextUpdate)
{
    startLesson("function stopper(self) r = tm:Stop() note('stop ' .. tostring(r)) return 1 end\n"
                "function onStop(self) game.LoadLib('fp') fp.fpFPSControlBlockSet(fp.CB_FIRE) end\n");
    // The STOP handler's effect must be visible outside Lua, because the notes vanish with the
    // machine. It sets the trooper's control block, which is zeroed here so that the later 8 can
    // come only from the script.
    fpsTrooperStandIn() = FpsTrooperStandIn{};
        fpFPSGetState().controlBlock = 0;
        fpFPSGetState().stateFlags = FPS_STATE_FRESH;
    tm()->AddHandler(TUT_EVENT_GENERAL, "stopper", "");
    tm()->AddHandler(TUT_EVENT_STOP, "onStop", "");
    tm()->PostEvent(TUT_EVENT_GENERAL);
    EXPECT_EQ(calls(), "stop false");
    ASSERT_TRUE(tm()->IsRunning());
    EXPECT_EQ(fpFPSGetState().controlBlock, 0u);
    step(16);
    EXPECT_FALSE(tm()->IsRunning());
    EXPECT_EQ(fpFPSGetState().controlBlock, 8u) << "the STOP handlers ran before the machine closed";
}

// The dispatch is walking the handler records when the script clears them or stops the tutorial.
// Both requests are therefore put off until the dispatch returns, and self stays readable until
// then.
TEST_F(Tutorial, AnImmediateStopOrClearInsideAHandlerWaitsForTheDispatch)
{
    startLesson("function a(self) tm:RemoveHandlers() note('a ' .. self.name) return 1 end\n"
                "function b(self) note('b') return 1 end\n"
                "function c(self) r = tm:Stop(false) note('c ' .. tostring(r) .. ' ' .. self.name) return 1 end\n");
    tm()->AddHandler(TUT_EVENT_GENERAL, "a", "");
    tm()->AddHandler(TUT_EVENT_GENERAL, "b", "");
    tm()->PostEvent(TUT_EVENT_GENERAL);
    EXPECT_EQ(calls(), "a a") << "b was removed with the rest; a still read its own record";
    EXPECT_TRUE(tm()->handlers().empty()) << "cleared as the dispatch returned";
    // The machine is still running after the clear, so the lesson's function c can be added as
    // usual.
    tm()->AddHandler(TUT_EVENT_GENERAL, "c", "");
    tm()->PostEvent(TUT_EVENT_GENERAL);
    EXPECT_FALSE(tm()->IsRunning()) << "stopped as the dispatch returned";
}

// The first run returns nothing, which queues the name h for removal. Adding h again before the
// update must cancel that, or the update would erase the new record by its name.
TEST_F(Tutorial, AddingUnderANameQueuedForRemovalKeepsTheNewHandler)
{
    startLesson("function once(self) note('once') end\n");
    tm()->AddHandler(TUT_EVENT_GENERAL, "once", "h");
    tm()->PostEvent(TUT_EVENT_GENERAL);
    tm()->AddHandler(TUT_EVENT_GENERAL, "once", "h");
    step(100);
    ASSERT_EQ(tm()->handlers().count("h"), 1u);
    tm()->PostEvent(TUT_EVENT_GENERAL);
    EXPECT_EQ(calls(), "once,once");
}

TEST_F(Tutorial, AHandlerValueKeptAfterItsRecordIsErasedRaisesTheNilSelfError)
{
    // The script keeps its self value in a global, which can outlive the record it refers to.
    startLesson("function keep(self) kept = self end\n");
    tm()->AddHandler(TUT_EVENT_GENERAL, "keep", "k");
    tm()->PostEvent(TUT_EVENT_GENERAL);
    // The handler has given itself up, but its record lives until the update, so reading through
    // the kept value still works here.
    code("assert(kept.name == 'k')");
    step(100);
    ASSERT_TRUE(tm()->handlers().empty());
    // Once the record is erased, the kept value must raise a Lua error instead of reading freed
    // memory.
    EXPECT_EQ(run(L(), "x = kept.name"), "invalid 'self' in accessing variable 'name'");
    // A new record at any address gets a value of its own.
    code("h2 = tm:AddHandler(1, 'keep', 'k2') assert(h2 ~= kept and h2.name == 'k2')");
    code("kept2 = tm:AddHandler(1, 'keep', 'k3') tm:RemoveHandlers()");
    step(16);
    EXPECT_NE(run(L(), "x = kept2.eventType"), "");
}

// Closing a Lua machine runs the remaining __gc functions. This one reads a record, removes the
// handlers, adds another and reads the first record again, so the records must outlive the closing
// and be cleared after it.
TEST_F(Tutorial, CollectorsRunningAsTheMachineClosesStillFindTheirRecords)
{
    startLesson("function keep(self) kept = self return 1 end\n"
                "local p = newproxy(true)\n"
                "getmetatable(p).__gc = function() lastName = kept.name tm:RemoveHandlers() tm:AddHandler(1, 'keep', 'late')\n"
                "  removed = kept.name end\n"
                "proxy = p\n");
    tm()->AddHandler(TUT_EVENT_GENERAL, "keep", "k");
    tm()->PostEvent(TUT_EVENT_GENERAL);
    EXPECT_TRUE(tm()->Stop(false));
    EXPECT_FALSE(tm()->IsRunning());
    EXPECT_TRUE(tm()->handlers().empty()) << "nothing added while closing survives";
    EXPECT_EQ(tm()->eventMask(), 0u);
}

// Start returns true but merely queues the new name while a lesson runs. The first update stops
// the old lesson and the second starts the next one, so there is one frame in which nothing runs.
TEST_F(Tutorial, AStartWhileRunningTakesOverTwoFramesLater)
{
    write("lua/tutorials/next.lua", "nextOne = true\n");
    startLesson();
    EXPECT_TRUE(tm()->Start("next"));
    EXPECT_EQ(tm()->name(), "lesson");
    step(16);
    EXPECT_FALSE(tm()->IsRunning());
    step(16);
    ASSERT_TRUE(tm()->IsRunning());
    EXPECT_EQ(tm()->name(), "next");
    EXPECT_EQ(global(L(), "nextOne"), "true");
}

TEST_F(Tutorial, EventsReachOnlyARunningTutorialAndOnlyTheirKind)
{
    // Values that would fault if read: nothing reads them without a tutorial or a handler.
    const char* poison = reinterpret_cast<const char*>(uintptr_t(8));
    tm()->PostEvent(TUT_EVENT_CHAT, poison);
    startLesson("function key(self, a, b, c) note('key') return 1 end\n");
    tm()->AddHandler(TUT_EVENT_KEY, "key", "");
    // The mask carries the bits of the kinds that have a handler. Only KEY was added by this test,
    // so the INPUT bit is clear and its values are left unread.
    EXPECT_EQ(tm()->eventMask() & TUT_EVENT_INPUT, 0u);
    tm()->PostEvent(TUT_EVENT_CHAT, poison);
    tm()->PostEvent(TUT_EVENT_INPUT, {TutValue(poison), TutValue(poison)});
    EXPECT_EQ(calls(), "");
}

TEST_F(Tutorial, EveryKindHandsItsValuesAsLuaSeesThem)
{
    // Notes the kind's number and then each value: objects by their tolua type name, other values
    // through tostring. It returns 1 so that the kinds posted twice below still find their
    // handler.
    startLesson("function show(self, ...)\n"
                "  local row = {}\n"
                "  for i = 1, select('#', ...) do local v = select(i, ...) row[#row + 1] = type(v) == 'userdata' and tolua.type(v) or tostring(v) end\n"
                "  note(self.eventType .. '=' .. table.concat(row, ' '))\n"
                "  return 1\n"
                "end\n");
    // One handler for each kind bit, each under its own name, so a post reaches exactly one and
    // adds one note.
    for (int bit = 0; bit < TUT_EVENT_NUM_TYPES; ++bit)
        tm()->AddHandler(int32_t(1u << bit), "show", ("k" + std::to_string(bit)).c_str());
    // These lend their addresses as objects of the various types. Only the type name given with
    // the pointer shows up in the notes.
    static int entry = 0, object = 0, strat = 0, weapon = 0, vehicle = 0;
    // UI_POPUP and UI_READY turn their number into a boolean, so 5 reads true and 0 reads false.
    // LOCATION posted without values hands over true, and a null object becomes nil. In the last
    // rows the count, the value type or the object's type name does not suit the kind, and the
    // handler gets nothing beyond self.
    const struct {
        uint32_t kind;
        std::vector<TutValue> values;
        const char* seen;
    } rows[] = {
        {TUT_EVENT_INPUT, {uint32_t(0x206), int32_t(-1)}, "32=518 -1"},
        {TUT_EVENT_STATE_TROOP, {int32_t(3), int32_t(2)}, "64=3 2"},
        {TUT_EVENT_WEAPON_FIRE, {TutValue(&weapon, "weaponType")}, "256=weaponType"},
        {TUT_EVENT_WEAPON_SWITCH, {TutValue(&weapon, "weaponType"), int32_t(4)}, "512=weaponType 4"},
        {TUT_EVENT_LOCATION, {}, "1024=true"},
        {TUT_EVENT_COLLISION, {TutValue(&entry, "trnCDTerrainObject")}, "2048=trnCDTerrainObject"},
        {TUT_EVENT_HIT, {TutValue(&entry, "trnCDTerrainObject"), TutValue(&object, "OBJECT"), 1.5, -2.0, 3.25},
         "4096=trnCDTerrainObject OBJECT 1.5 -2 3.25"},
        {TUT_EVENT_ENTER, {TutValue(&strat, "StratDB::StratObject")}, "16384=StratDB::StratObject"},
        {TUT_EVENT_LEAVE, {TutValue(nullptr, "StratDB::StratObject")}, "32768=nil"},
        {TUT_EVENT_FPS_POSE, {int32_t(2)}, "131072=2"},
        {TUT_EVENT_UI_POPUP, {int32_t(5)}, "262144=true"},
        {TUT_EVENT_UI_READY, {int32_t(0)}, "1048576=false"},
        {TUT_EVENT_KEY, {uint32_t(0xFFFFFFFF), uint32_t(1), int32_t(-3)}, "2097152=4294967295 1 -3"},
        {TUT_EVENT_MAP, {int32_t(TUT_MAP_ZOOMIN)}, "4194304=2"},
        {TUT_EVENT_CHANNEL, {uint32_t(5), int32_t(11)}, "8388608=5 11"},
        {TUT_EVENT_CHAT, {"hello"}, "16777216=hello"},
        {TUT_EVENT_MESSAGE, {static_cast<const char*>(nullptr)}, "536870912="},
        {TUT_EVENT_DAMAGE, {250.5, TutValue(&vehicle, "vehVehicle")}, "134217728=250.5 vehVehicle"},
        {TUT_EVENT_SET, {"gravity", "low"}, "1073741824=gravity low"},
        {TUT_EVENT_SPAWN, {}, "8="},
        // A post that does not carry its kind's values reaches the handler without any.
        {TUT_EVENT_CHAT, {int32_t(1)}, "16777216="},
        {TUT_EVENT_HIT, {int32_t(1)}, "4096="},
        {TUT_EVENT_SET, {"only one"}, "1073741824="},
        {TUT_EVENT_ENTER, {TutValue(&strat, "OBJECT")}, "16384="},
        {TUT_EVENT_KEY, {1.0, 2.0, 3.0}, "2097152="},
    };
    std::string expected;
    for (const auto& row : rows) {
        tm()->PostEvent(row.kind, row.values.data(), int(row.values.size()));
        expected += (expected.empty() ? "" : ",") + std::string(row.seen);
    }
    EXPECT_EQ(calls(), expected);
}

// Both sums are 1 + 2 + 3 = 6, which shows that the first handler does not use up the values meant
// for the second.
TEST_F(Tutorial, TwoHitHandlersBothGetTheValuesAndTheUpdateGivesLocationNone)
{
    startLesson("function h1(self, e, o, x, y, z) note('1 ' .. tostring(x + y + z)) return 1 end\n"
                "function h2(self, e, o, x, y, z) note('2 ' .. tostring(x + y + z)) return 1 end\n"
                "function loc(self, inside) note('loc ' .. tostring(inside)) return 1 end\n");
    static int entry = 0, object = 0;
    tm()->AddHandler(TUT_EVENT_HIT, "h1", "");
    tm()->AddHandler(TUT_EVENT_HIT, "h2", "");
    tm()->PostEvent(TUT_EVENT_HIT, {TutValue(&entry, "trnCDTerrainObject"), TutValue(&object, "OBJECT"), 1.0, 2.0, 3.0});
    EXPECT_EQ(calls(), "1 6,2 6");
    tm()->AddLocationHandler("loc", "", 0, 0, 0, 1.0f);
    Vehicle own;
    vehSetPlayerVehicleStandIn(&own);
    // Posted by hand, the event passes true. The update's own location check passes no value, so
    // the same handler then notes nil.
    tm()->PostEvent(TUT_EVENT_LOCATION);
    own.position[0] = 5;
    step(50);
    vehSetPlayerVehicleStandIn(nullptr);
    EXPECT_EQ(calls(), "1 6,2 6,loc true,loc nil");
}

TEST_F(Tutorial, InterfaceScriptPostsCarryOneNumberOnlyWhereTheKindTakesOne)
{
    // The count after # tells a missing value from one that is nil: "16777216#0=nil" means that
    // nothing was passed at all.
    startLesson("function show(self, ...) local n = select('#', ...) note(self.eventType .. '#' .. n .. '=' .. tostring((...))) return 1 end\n");
    for (uint32_t kind : {TUT_EVENT_MAP, TUT_EVENT_UI_POPUP, TUT_EVENT_CHAT, TUT_EVENT_HIT, TUT_EVENT_GENERAL, TUT_EVENT_KEY})
        tm()->AddHandler(int32_t(kind), "show", std::to_string(kind).c_str());
    EXPECT_TRUE(tm()->PostScriptEvent(TUT_EVENT_MAP, true, 5));
    EXPECT_TRUE(tm()->PostScriptEvent(TUT_EVENT_MAP, false, 7)) << "an absent value is 0 whatever is passed";
    EXPECT_TRUE(tm()->PostScriptEvent(TUT_EVENT_UI_POPUP, true, 0));
    // For UI_POPUP an absent value arrives as true, while an explicit 0 arrives as false.
    EXPECT_TRUE(tm()->PostScriptEvent(TUT_EVENT_UI_POPUP, false, 0));
    // A chat event takes text, so the number is dropped and never treated as a pointer. HIT and
    // KEY need several values and drop it too, yet the event itself is still posted.
    EXPECT_TRUE(tm()->PostScriptEvent(TUT_EVENT_CHAT, true, 12345678));
    EXPECT_TRUE(tm()->PostScriptEvent(TUT_EVENT_HIT, true, 99));
    EXPECT_TRUE(tm()->PostScriptEvent(TUT_EVENT_KEY, true, 1));
    EXPECT_TRUE(tm()->PostScriptEvent(TUT_EVENT_GENERAL, true, 1));
    // Kind 0 names no event: the call returns false and no handler runs.
    EXPECT_FALSE(tm()->PostScriptEvent(0, true, 1));
    EXPECT_EQ(calls(), "4194304#1=5,4194304#1=0,262144#1=false,262144#1=true,16777216#0=nil,4096#0=nil,"
                       "2097152#0=nil,1#0=nil");
}

TEST_F(Tutorial, CompletionMasks)
{
    // Setting lesson -1 marks lessons 0 to 31, the low 32 bits. Lesson 40 then adds bit 40, which
    // gives 0x100FFFFFFFF.
    tm()->SetComplete("g", -1, true);
    EXPECT_EQ(tm()->CompleteMask("g"), 0xFFFFFFFFull);
    tm()->SetComplete("g", 40, true);
    EXPECT_EQ(tm()->CompleteMask("g"), 0x100FFFFFFFFull);
    tm()->SetComplete("g", 0, false);
    EXPECT_EQ(tm()->CompleteMask("g"), 0x100FFFFFFFEull);
    // 64 is past the last bit and -2 has no meaning of its own, so both calls leave the mask as it
    // was.
    tm()->SetComplete("g", 64, true);
    tm()->SetComplete("g", -2, false);
    EXPECT_EQ(tm()->CompleteMask("g"), 0x100FFFFFFFEull);
    // Clearing with -1 empties the whole mask, bit 40 included, although setting with -1 reached
    // just the low 32 bits.
    tm()->SetComplete("g", -1, false);
    EXPECT_EQ(tm()->CompleteMask("g"), 0u);
    tm()->SetComplete("g", 63, true);
    EXPECT_EQ(tm()->CompleteMask("g"), 0x8000000000000000ull) << "the last lesson is a lesson";
    EXPECT_TRUE(tm()->IsComplete("g", 63));
    tm()->SetComplete("g", 63, false);
    // This test marks neither lesson, so both count as complete from the start, while lesson 5 of
    // the same "basic" group does not.
    EXPECT_TRUE(tm()->IsComplete("fighter", 1));
    EXPECT_TRUE(tm()->IsComplete("basic", 6));
    EXPECT_FALSE(tm()->IsComplete("basic", 5));
    EXPECT_FALSE(tm()->IsComplete("basic", 64));
    // 0x8 is bit 3, so the mask marks lesson 3.
    tm()->SetCompleteMask("armor", 0x8);
    EXPECT_TRUE(tm()->IsComplete("armor", 3));
    EXPECT_TRUE(tm()->AllowStrat());
    // The setting is stored but has no effect until a tutorial runs, as the last check shows.
    tm()->SetStratAllow(false);
    EXPECT_TRUE(tm()->AllowStrat()) << "no tutorial runs";
    startLesson();
    EXPECT_FALSE(tm()->AllowStrat());
}

TEST_F(Tutorial, TheSpawnPointIsPlacedOnceARunOnlineAndRemovedByTheStop)
{
    write("vehicles/ground/groundman/ppo.xml", "<ppo><spec id=\"3\" kind=\"7\" name=\"Tutorial spawn\"/></ppo>\n");
    startLesson("function f(self) return 1 end\n");
    tm()->AddHandler(TUT_EVENT_GENERAL, "f", "");
    tm()->PostEvent(TUT_EVENT_GENERAL);
    // The loader is shared by the whole process, so the spec may already be there. The failure
    // line can be expected only when it is not.
    const bool haveSpec = ppoSpecLoader().findSpec(3) != nullptr;
    if (!haveSpec) {
        const auto out = lines();
        EXPECT_EQ(std::count(out.begin(), out.end(), "Failed to get PPOSpec in TutorialManager::_handleEvent"), 1);
        // The second post must stay silent because the attempt to place the point is made once for
        // each run, even when it failed.
        tm()->PostEvent(TUT_EVENT_GENERAL);
        EXPECT_TRUE(lines().empty()) << "once a run";
    }
    EXPECT_EQ(stoFind(0x7FFFFFFF), nullptr) << "offline: no spawn point";
    // A new run is needed before the manager tries to place the point again, so the lesson is
    // stopped here and started anew once the spec is loaded.
    ASSERT_TRUE(tm()->Stop(false));
    ppoSpecLoader().loadFile("vehicles/ground/groundman/ppo.xml");
    ASSERT_TRUE(ppoSpecLoader().findSpec(3));
    // Both conditions now hold, the spec and being online. The flag has to be set before the post,
    // since handling an event is what places the point.
    rnmainOnline = 1;
    startLesson("function f(self) return 1 end\n");
    tm()->AddHandler(TUT_EVENT_GENERAL, "f", "");
    tm()->PostEvent(TUT_EVENT_GENERAL);
    ServerTrackedObject* point = stoFind(0x7FFFFFFF);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->removable, 0);
    EXPECT_EQ(point->lifetime, 20000u);
    ASSERT_TRUE(tm()->Stop(false));
    // The stop has to take the point away, or it would remain in the world's tracked objects after
    // the lesson.
    EXPECT_EQ(stoFind(0x7FFFFFFF), nullptr);
    rnmainOnline = 0;
}

} // namespace
