// The binding conventions as scripts meet them in the packages fp, cfg and tutorial.
#include "script_fixture.h"

#include "fps/fps.h"
#include "ml/mlmodel.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"

#include <memory>

namespace {

// Runs the binding tests inside a started tutorial, so that scripts have the manager tm and the
// package tutorial at hand. The script of SetUp adds fp and cfg and defines keep, the callback
// that the handlers name.
class Bindings : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // The soldier's state is shared between tests; block bits or state flags left by one would
        // change the answers in the next.
        fpsTrooperStandIn() = FpsTrooperStandIn{};
        fpFPSGetState().controlBlock = 0;
        fpFPSGetState().stateFlags = FPS_STATE_FRESH;
        write("lua/tutorials/bind.lua", "game.LoadLib('fp') game.LoadLib('cfg')\n"
                                        "function keep(self) return 1 end\n");
        tm()->Start("bind");
        // A fatal failure in SetUp makes GoogleTest skip the test body, which would otherwise use
        // a machine that isn't there.
        ASSERT_TRUE(tm()->IsRunning());
    }
    // Asked of the manager each time and not stored, because a Stop followed by a Start gives a
    // new machine.
    lua_State* L() { return tm()->machine(); }
    std::string lua(const std::string& code) { return run(L(), code); }
};

TEST_F(Bindings, ArgumentMismatchesRaiseTheFunctionsError)
{
    // Arguments are counted with self, so the first real argument of tm:Stop(1) is #2. A function
    // without parameters expects '[no object]'. GetInstance wants the class table itself, so an
    // object of that class fails with the same name on both sides.
    const struct {
        const char* code;
        const char* error;
    } rows[] = {
        {"fp.fpFPSGetPlayerPose(1)",
         "error in function 'fpFPSGetPlayerPose'.\n     argument #1 is 'number'; '[no object]' expected.\n"},
        {"fp.fpFPSIsMoving(nil)", "error in function 'fpFPSIsMoving'.\n     argument #1 is 'nil'; 'number' expected.\n"},
        {"fp.fpFPSControlBlockSet('x')",
         "error in function 'fpFPSControlBlockSet'.\n     argument #1 is 'string'; 'number' expected.\n"},
        {"fp.fpFPSProcessTPSEmote(nil, 1)",
         "error in function 'fpFPSProcessTPSEmote'.\n     argument #1 is 'nil'; 'value' expected.\n"},
        {"tm:Stop(1)", "error in function 'Stop'.\n     argument #2 is 'number'; 'boolean' expected.\n"},
        {"tm.GetInstance(tm)",
         "error in function 'GetInstance'.\n     argument #1 is 'TutorialManager'; 'TutorialManager' expected.\n"},
        {"tutorial.TutorialManager.Start(nil, 'x')", "invalid 'self' in function 'Start'"},
        {"h = tm:AddHandler(1, 'keep', 'h') h.eventType = {}",
         "invalid type in variable assignment.\n     value is 'table'; 'number' expected.\n"},
    };
    // Lua puts the calling line's position in front of a wrapper's error.
    for (const auto& row : rows) {
        std::string error = lua(row.code);
        // Removes "test:1: ", which is 8 characters long. A message without that position is
        // compared as it stands.
        if (error.rfind("test:1: ", 0) == 0)
            error.erase(0, 8);
        EXPECT_EQ(error, row.error) << row.code;
    }
}

TEST_F(Bindings, NumbersConvertAsDeclared)
{
    EXPECT_EQ(lua("r = fp.fpFPSControlInput(1, '2049', 0)"), "") << "a numeric string passes as a code";
    EXPECT_EQ(global(L(), "r"), "1");
    // Fractions are cut off, not rounded: 2.9 sets the bits of 2.
    EXPECT_EQ(lua("fp.fpFPSControlBlockSet(2.9)"), "");
    EXPECT_EQ(fpFPSGetState().controlBlock, 2u);
    EXPECT_EQ(lua("assert(fp.fpFPSControlBlocked(2) == true) fp.fpFPSControlBlockClear(2) assert(not fp.fpFPSControlBlocked(2))"), "");
    // Out-of-range numbers keep their low 32 bits; floats saturate.
    EXPECT_EQ(lua("fp.fpFPSControlBlockReset() fp.fpFPSControlBlockSet(2^33 + 4) fp.fpFPSControlBlockSet(-2^40)\n"
                  "fp.fpFPSControlBlockSet(0/0) assert(fp.fpFPSIsMoving(1e300) == 0)"),
              "");
    // Set adds bits to those already there. The low 32 bits of 2^33 + 4 are 4, those of -2^40 are
    // 0, and 0/0 adds nothing, so 4 is left.
    EXPECT_EQ(fpFPSGetState().controlBlock, 4u);
    // Both numbers are first held to the signed 64-bit range. The lowest value has 32 zero bits at
    // its low end and adds nothing; the highest has 32 ones and fills the mask.
    EXPECT_EQ(lua("fp.fpFPSControlBlockSet(-1e300) fp.fpFPSControlBlockSet(1e300)"), "");
    EXPECT_EQ(fpFPSGetState().controlBlock, 0xFFFFFFFFu) << "past the 64-bit range: the nearest end";
    fpFPSGetState().controlBlock = 2;
    fpFPSGetState().stateFlags = 0x40 | 0x4000000;
    // Prone, reloading and crouch answer with the masked flag itself, so 0x40 comes back as 64 and
    // not as 1 or true; fpFPSIsDead gives a real boolean.
    EXPECT_EQ(lua("assert(fp.fpFPSIsProne() == 64) assert(fp.fpFPSIsReloading() == 67108864) assert(fp.fpFPSIsCrouch() == 0)\n"
                  "assert(fp.fpFPSIsDead() == false) assert(fp.fpFPSIsMoving() == 0)"),
              "");
    // The own soldier's velocity decides.
    VehicleType soldierType{};
    soldierType.Type = VEH_TYPE_PERSON;
    Vehicle soldier;
    soldier.type = &soldierType;
    auto model = std::make_unique<VehicleModelData>();
    // The optional argument of fpFPSIsMoving is a speed to exceed: at velocity 2 the call without
    // it gives 1, and with 3 it gives 0.
    model->state.velocity[0] = 2;
    soldier.modelData = model.get();
    vehSetPlayerVehicleStandIn(&soldier);
    EXPECT_EQ(lua("assert(fp.fpFPSIsMoving() == 1) assert(fp.fpFPSIsMoving(3) == 0)"), "");
    // The soldier is a local variable, so the global pointer to it must be cleared before the test
    // ends.
    vehSetPlayerVehicleStandIn(nullptr);
    // Locals are destroyed in reverse order, the model before the soldier, so the soldier must not
    // keep a pointer to it.
    soldier.modelData = nullptr;
    EXPECT_EQ(lua("assert(fp.NUM_WEAPONS == 65) assert(fp.FG42G == 57) assert(fp.BINOCS == 14) assert(fp.AMERICAN_PARA_PACK == 20)\n"
                  "assert(fp.NUM_WEAP_STATES == 27) assert(fp.CB_DEPLOY == 32) assert(fp.POSE_PRONE == 2)"),
              "");
    EXPECT_EQ(lua("assert(tutorial.TUT_EVENT_SET == 1073741824) assert(tutorial.TUTORIAL_UPDATE_EVENTS == 67118080)\n"
                  "assert(tutorial.THS_GARBAGE == -1) assert(tutorial.TUT_EVENT_NUM_TYPES == 31)\n"
                  "assert(tutorial.TUTORIAL_UI_EVENTS == 1835008) assert(tutorial.TUT_MAP_NUM == 9)"),
              "");
    EXPECT_EQ(lua("assert(type(cfg.cfgPrefsSave) == 'function')"), "");
}

TEST_F(Bindings, HandlerFieldsReadAndWriteTheRecord)
{
    EXPECT_EQ(lua("h = tm:AddHandler(tutorial.TUT_EVENT_KEY, 'lesson.keep', '') h.eventType = 2.9 h.called = 5\n"
                  "h.scope = nil h.callback = 'other'"),
              "");
    // With an empty name the handler is filed under its callback text. The reference is into the
    // manager's own record and must not be used after the handlers are removed below.
    const TutorialHandler& h = tm()->handlers().at("lesson.keep");
    EXPECT_EQ(h.eventType, 2);
    EXPECT_EQ(h.called, 5);
    EXPECT_EQ(h.scope, "") << "a nil text is the empty text";
    EXPECT_EQ(h.callback, "other");
    EXPECT_EQ(lua("assert(h.name == 'lesson.keep' and h.state == 0)"), "");
    EXPECT_EQ(lua("assert(tm:AddHandler(1, '', 'x') == nil) assert(tm:AddHandler(1, nil, 'x') == nil)"), "");
    EXPECT_EQ(lua("t = tm:AddTimedHandler('keep', 't', 2.7) assert(t.eventType == tutorial.TUT_EVENT_TIMED)"), "");
    // The delay is cut to whole seconds before it is turned into milliseconds: 2.7 gives 2000, not
    // 2700.
    EXPECT_EQ(tm()->handlers().at("t").time, int32_t(g_scriptNow + 2000));
    // The Lua variable kept outlives the C++ record on purpose, to show what a script meets when
    // it holds on to a removed handler.
    EXPECT_EQ(lua("kept = h tm:RemoveHandlers()"), "");
    step(16); // asked inside a script run: done once it returned
    // The removed record is no longer reachable through the old value: access raises an error and
    // does not read released memory.
    EXPECT_EQ(lua("x = kept.name"), "invalid 'self' in accessing variable 'name'");
}

TEST_F(Bindings, ManagerMethods)
{
    EXPECT_EQ(lua("assert(tm:Stop() == false)"), "") << "Stop() is Stop(true): deferred";
    step(16);
    EXPECT_FALSE(tm()->IsRunning());
    // The deferred stop has ended the first machine together with its globals, so the tutorial is
    // started afresh for the remaining calls.
    tm()->Start("bind");
    EXPECT_EQ(lua("tm:SetComplete('armor', 2, true) assert(tm:IsComplete('armor', 2)) assert(not tm:IsComplete('armor', 3))\n"
                  "assert(tm:AllowStrat()) tm:SetStratAllow(false) assert(not tm:AllowStrat())\n"
                  "a = tm:AddAreaHandler('keep', 'a', 5, 5, 5, -5, -5, -5)\n"
                  "l = tm:AddLocationHandler('keep', 'l', 1, 2, 3, 4.5)\n"
                  "tm:RemoveHandler('l')"),
              "");
    tm()->SetStratAllow(true);
    const TutorialHandler& a = tm()->handlers().at("a");
    // The corners were passed high first, 5 then -5. They are stored sorted, the low corner in
    // points[0] and the high one in points[1].
    ASSERT_EQ(a.points.size(), 2u);
    EXPECT_EQ(a.points[0].x, -5);
    EXPECT_EQ(a.points[1].z, 5);
    // Removing a handler from a script just marks it; the record is still in the map, so at()
    // finds it.
    EXPECT_EQ(tm()->handlers().at("l").state, THS_GARBAGE);
    // Even Stop(false) can't end the machine whose code is calling it. It answers false, and the
    // stop is carried out in the next step.
    EXPECT_EQ(lua("assert(tm:Stop(false) == false)"), "") << "asked inside a script run: waits for it";
    EXPECT_TRUE(tm()->IsRunning());
    step(16);
    EXPECT_FALSE(tm()->IsRunning());
}

} // namespace
