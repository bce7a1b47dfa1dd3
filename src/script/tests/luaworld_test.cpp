// The packages ob and terrain: the world object and terrain entry a hit or collision hands a
// script, and their values going stale when the event is over.
#include "script_fixture.h"

#include "world/ob.h"
#include "world/trnent.h"

namespace {

// Posts hit events to a running tutorial script and checks what its handler could read from the
// world object and terrain entry, and that the values it kept are dead afterwards. SetUp writes
// and starts a lesson whose onHit stores both arguments in globals and joins their properties into
// the text seen. A test builds the C++ objects, posts the event and reads seen through global() or
// evaluates further expressions with value(). The handler has run by the time PostEvent returns,
// so no step is needed in between.
class LuaWorld : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // matname, texname and StratObj go through tostring because they may be nil, and joining
        // nil with .. would abort the handler before seen is set.
        write("lua/tutorials/lesson.lua",
              "game.LoadLib('ob') game.LoadLib('terrain')\n"
              "function onHit(self, e, o, x, y, z)\n"
              "  kept_e, kept_o = e, o\n"
              "  seen = o.name .. '|' .. tostring(o.matname) .. '|' .. tostring(o.texname) .. '|' .. e:ObjName() ..\n"
              "         '|' .. e:ObjFlags() .. '|' .. e:SupercellX() .. ',' .. e:SupercellY() .. '|' .. tostring(e:StratObj())\n"
              "  return 1\n"
              "end\n"
              "tm:AddHandler(tutorial.TUT_EVENT_HIT, 'onHit', '')\n");
        tm()->Start("lesson");
        ASSERT_TRUE(tm()->IsRunning());
    }
    lua_State* L() { return tm()->machine(); }
    std::string value(const std::string& expression)
    {
        const std::string error = run(L(), "result = tostring(" + expression + ")");
        return error.empty() ? global(L(), "result") : error;
    }
};

TEST_F(LuaWorld, AHitShowsTheObjectAndEntryAndLeavesNoValueBehind)
{
    auto model = std::make_unique<OBJECT>();
    std::snprintf(model->name, sizeof model->name, "%s", "barn_lod0");
    // The low byte of 0x1234 is 0x34 = 3 * 16 + 4 = 52. It equals supercellY by chance of the
    // chosen numbers, so the expected text holds 52 twice.
    model->flags = 0x1234;
    model->textureName = "wood";
    auto entry = std::make_unique<trnCDTerrainObject>();
    entry->models[0] = model.get();
    entry->modelCount = 1;
    entry->supercellX = 18;
    entry->supercellY = 52;
    tm()->PostEvent(TUT_EVENT_HIT, {TutValue(entry.get(), "trnCDTerrainObject"), TutValue(model.get(), "OBJECT"), 1.0,
                                    2.0, 3.0});
    EXPECT_EQ(global(L(), "seen"), "barn_lod0|nil|wood|barn_lod0|52|18,52|nil")
        << "no material is nil; the flag byte is the low byte; no strategic id, no object";
    // Model and entry are still alive in C++ here. The script's values fail because the event has
    // ended, not because the memory was freed.
    EXPECT_EQ(value("kept_o.name"), "invalid 'self' in accessing variable 'name'");
    EXPECT_EQ(value("kept_o.matname"), "invalid 'self' in accessing variable 'matname'");
    EXPECT_EQ(value("kept_e:ObjName()"), "test:1: invalid 'self' in function 'ObjName'");

    auto other = std::make_unique<OBJECT>();
    std::snprintf(other->name, sizeof other->name, "%s", "other");
    // The slot is filled but modelCount stays 1, so the name "other" must not show up. With shown
    // at 1 the entry answers an empty name and flags of 0.
    entry->models[1] = other.get();
    entry->shown = 1; // past the models the entry holds
    tm()->PostEvent(TUT_EVENT_HIT, {TutValue(entry.get(), "trnCDTerrainObject"), TutValue(model.get(), "OBJECT"), 1.0,
                                    2.0, 3.0});
    EXPECT_EQ(global(L(), "seen"), "barn_lod0|nil|wood||0|18,52|nil");
    entry->shown = 0;
    // models[0] still holds a pointer; the count alone decides that the entry has no model.
    entry->modelCount = 0;
    tm()->PostEvent(TUT_EVENT_HIT, {TutValue(entry.get(), "trnCDTerrainObject"), TutValue(model.get(), "OBJECT"), 1.0,
                                    2.0, 3.0});
    EXPECT_EQ(global(L(), "seen"), "barn_lod0|nil|wood||0|18,52|nil") << "an entry without a model has the empty name";
    // Calling with a dot passes self by hand. nil counts as a stale value, while a number is the
    // wrong type and gives the general argument error instead.
    EXPECT_EQ(value("terrain.trnCDTerrainObject.SupercellX(nil)"), "test:1: invalid 'self' in function 'SupercellX'");
    EXPECT_NE(value("terrain.trnCDTerrainObject.SupercellX(5)").find("error in function 'SupercellX'."),
              std::string::npos);
}

} // namespace
