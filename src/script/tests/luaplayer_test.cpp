// The package player: the single player, its side and head shake, the HUD toggles with their
// input events and preferences, and crew damage.
#include "script_fixture.h"

#include "app/gmlp.h"
#include "hud/player.h"
#include "net/netjournal.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "net/vy7client.h"

namespace {

// These tests run their scripts inside a running tutorial, because the HUD keys report to its
// input handler. That handler notes each event in `inputs`, which the tests read afterwards from
// the same machine.
class LuaPlayer : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // The switches, the country and the crew's conditions are global, so they are set back
        // before the lesson starts and again in TearDown.
        persHUDResetSwitchesForTest();
        GameClient::instance()->_classdata.persona.country = 0;
        persResetCrewConditions();
        netJournalClear();
        // Each event is stored as "code=value" in the order of arrival, so one comparison can
        // check which keys reported and which did not.
        write("lua/tutorials/lesson.lua",
              "game.LoadLib('player')\n"
              "inputs = {}\n"
              "function onInput(self, code, value) inputs[#inputs + 1] = code .. '=' .. value return 1 end\n"
              "tm:AddHandler(tutorial.TUT_EVENT_INPUT, 'onInput', '')\n");
        tm()->Start("lesson");
        // The other helpers work on the tutorial's machine, so nothing can be tested unless it
        // runs.
        ASSERT_TRUE(tm()->IsRunning());
    }
    void TearDown() override
    {
        persHUDResetSwitchesForTest();
        GameClient::instance()->_classdata.persona.country = 0;
        persResetCrewConditions();
        // One test pretends that the crew has bailed out. Left set, this would stop damage in the
        // tests that follow.
        vehSetBailedOutStandIn(0);
        ScriptTest::TearDown();
    }
    // Asks for the machine at each call and keeps no pointer.
    lua_State* L() { return tm()->machine(); }
    std::string value(const std::string& expression)
    {
        const std::string error = run(L(), "result = tostring(" + expression + ")");
        return error.empty() ? global(L(), "result") : error;
    }
};

TEST_F(LuaPlayer, TheSinglePlayerAnswersForTheLocalPlayer)
{
    // Two calls must give values that compare equal, since both stand for the same player.
    EXPECT_EQ(value("player.playerGetPlayer() == player.playerGetPlayer()"), "true");
    // Of these countries 4 alone gives side 2. Country 0 gives side 1 here, whereas the morv
    // package's morvSide(0) answers 0.
    const struct {
        int country;
        const char* side;
    } rows[] = {{0, "1"}, {1, "1"}, {2, "1"}, {3, "1"}, {4, "2"}, {5, "1"}, {7, "1"}};
    for (const auto& r : rows) {
        GameClient::instance()->_classdata.persona.country = uint32_t(r.country);
        EXPECT_EQ(value("player.playerGetPlayer():GetSide()"), r.side) << r.country;
        EXPECT_EQ(value("player.playerGetPlayer():GetCountry()"), std::to_string(r.country));
    }
    EXPECT_EQ(value("player.playerGetPlayer():GetVehicle()"), "nil");
    EXPECT_EQ(value("player.playerGetVehicle()"), "nil");
    EXPECT_EQ(value("player.playerGetPlayer():GetRangeSetting()"), "200");
    // A head hit of 10: fatigue 0.35 at once; energy 0.65, blood still whole.
    persApplyDamage(10, 0, 0);
    // Formatted to two decimals, because the results are floats and their full text would show
    // rounding noise.
    EXPECT_EQ(value("string.format('%.2f,%.2f', player.playerGetPlayer():GetHealth(), player.playerGetPlayer():GetEnergy())"),
              "1.00,0.65");
    // A nil self and a self of the wrong type get different messages. The lock call below likewise
    // refuses the number 1 where a boolean is expected.
    EXPECT_EQ(value("player.Player.GetSide(nil)"), "test:1: invalid 'self' in function 'GetSide'");
    EXPECT_NE(value("player.Player.GetSide(5)").find("error in function 'GetSide'."), std::string::npos);
    EXPECT_NE(value("player.persHUDLock(1)").find("error in function 'persHUDLock'."), std::string::npos);
}

TEST_F(LuaPlayer, ShakeHeadActsOnceIn1200Ms)
{
    // The frame time is global, so the test puts the old value back when it is done.
    const uint32_t saved = gmlpFrameTime;
    gmlpFrameTime = 5000;
    ASSERT_EQ(run(L(), "p = player.playerGetPlayer() p:ShakeHead()"), "");
    // Exactly 1200 ms after the first shake, which is still too early: the limit must be exceeded,
    // not just reached. Two calls have therefore left one event in the journal.
    gmlpFrameTime = 6200;
    ASSERT_EQ(run(L(), "p:ShakeHead()"), "");
    EXPECT_EQ(netJournalCount("uiGameEventCall 11"), 1);
    gmlpFrameTime = 6201;
    ASSERT_EQ(run(L(), "p:ShakeHead()"), "");
    EXPECT_EQ(netJournalCount("uiGameEventCall 11"), 2) << "1201 ms after the one that acted";
    gmlpFrameTime = saved;
}

TEST_F(LuaPlayer, HudTogglesPostInputAndStoreTheirState)
{
    // No HUD page in this data: the key still stores its mode and tells the interface.
    EXPECT_EQ(value("player.persHUDToggleHUD(0, 777, 0)"), "0");
    EXPECT_EQ(value("#inputs"), "0") << "a zero value does nothing";
    // The press switches the mode on and posts 777=1. The zero value before it had posted nothing.
    EXPECT_EQ(value("player.persHUDToggleHUD(1, 777, 0)"), "0");
    EXPECT_EQ(persHUDMode(), HUD_CYCLE_ON);
    ASSERT_EQ(run(L(), "player.persHUDLock(true) player.persHUDToggleHUD(1, 5, 0)"), "");
    EXPECT_EQ(value("#inputs"), "1") << "locked: no input event";
    // Unlike the toggle, the reset acts on a zero value and in spite of the lock, and it posts its
    // own event, 6=0. The joined list below holds these two events and not the locked key 5.
    EXPECT_EQ(value("player.persHUDResetHUD(0, 6, 0)"), "0");
    EXPECT_EQ(persHUDMode(), HUD_CYCLE_RESET) << "resets for any value, also locked";
    EXPECT_EQ(value("table.concat(inputs, ' ')"), "777=1 6=0");
    // Press and release of one key. If the release counted as well, it would undo the press and
    // the readout would be off.
    ASSERT_EQ(run(L(), "player.persHUDToggleReadout(1, 8, 0) player.persHUDToggleReadout(0, 8, 0)"), "");
    EXPECT_TRUE(persHUDSwitches().readout);
    ASSERT_EQ(run(L(), "player.persHUDShowHUD() player.persHUDHideHUD()"), "");
    EXPECT_FALSE(persHUDIsLoaded()) << "no page to load";
    ASSERT_EQ(run(L(), "player.persHUDHideHUD(true)"), "");
    EXPECT_FALSE(persHUDIsLoaded());
    ASSERT_EQ(run(L(), "player.persHUDToggleGameInfo(1, 9, 0)"), "");
    EXPECT_TRUE(persHUDSwitches().gameInfo);
    EXPECT_EQ(value("player.HUD_CYCLE_INVALID"), "3");
}

TEST_F(LuaPlayer, DamageReachesPositionsZeroToFifteenOnly)
{
    // The return value is 0 whether or not the damage lands, so the conditions have to be read.
    // Positions 16 and -1 lie just outside the range, and the second call has a valid position but
    // 4 as its third argument. None may leave a trace.
    EXPECT_EQ(value("player.persApplyDamage(0.5, 16, 0, 0)"), "0");
    EXPECT_EQ(value("player.persApplyDamage(0.5, 3, 4, 0)"), "0");
    EXPECT_EQ(value("player.persApplyDamage(0.5, -1, 0, 0)"), "0");
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(persGetCrewCondition(p)->fatigue, 0.0f) << p;
    EXPECT_EQ(value("player.persApplyDamage(50, 15, 3, 2)"), "0");
    // The factors add up to 0.0122222, so a damage of 50 gives a fatigue of about 0.611. Position
    // 15 is the last valid one.
    EXPECT_NEAR(persGetCrewCondition(15)->fatigue, 50 * (0.0022222 + 0.01), 1e-4) << "wound-free: fatigue only";
    EXPECT_EQ(persGetCrewCondition(15)->woundDamage, 0.0f);
    // From here on the crew counts as bailed out, and damage to the valid position 1 must leave
    // its shock at zero.
    vehSetBailedOutStandIn(1);
    EXPECT_EQ(value("player.persApplyDamage(10, 1, 0, 0)"), "0");
    EXPECT_EQ(persGetCrewCondition(1)->shock, 0.0f) << "after bailing out";
    EXPECT_NE(value("player.persApplyDamage(1e300, 1, 0, true)").find("error in function 'persApplyDamage'."),
              std::string::npos);
}

} // namespace
