// The package input: its 714 constants against the list tools/gen_input_constants.py writes from
// the layout rules alone, and the key-map texts.
#include "script_fixture.h"

#include "input/imapfn.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace {

class LuaInput : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        L = machine();
        ASSERT_EQ(run(L, "game.LoadLib('input')"), "");
    }
    // Evaluates a Lua expression and gives its value as text. If it fails, the error text comes
    // back instead, so one helper serves the tests of values and of errors.
    std::string value(const std::string& expression)
    {
        const std::string error = run(L, "result = tostring(" + expression + ")");
        return error.empty() ? global(L, "result") : error;
    }
    lua_State* L = nullptr;
};

TEST_F(LuaInput, EveryConstantIsTheGeneratorsValue)
{
    const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_input_constants.py";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    // Reads until fread gives 0, so the generator can write its whole list before pclose waits for
    // it and returns its exit status.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0);
    std::map<std::string, double> expected;
    std::istringstream lines(text);
    std::string name;
    double number = 0;
    // Stops at the first pair that doesn't parse, and a repeated name would overwrite its earlier
    // entry. The size check below catches both.
    while (lines >> name >> number)
        expected[name] = number;
    ASSERT_EQ(expected.size(), 714u);

    std::map<std::string, double> published;
    lua_getglobal(L, "input");
    ASSERT_TRUE(lua_istable(L, -1));
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        // The key's type is tested before lua_tostring, which would turn a number key into a
        // string in place and confuse lua_next. The package's functions are passed over, as their
        // values are no numbers.
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TNUMBER)
            published[lua_tostring(L, -2)] = lua_tonumber(L, -1);
        // Takes off the value but leaves the key, which lua_next needs to find the next entry.
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // Together with the loop below this rules out extra constants: equal counts and no expected
    // name missing mean equal sets.
    EXPECT_EQ(published.size(), 714u);
    for (const auto& [n, v] : expected) {
        auto it = published.find(n);
        if (it == published.end())
            ADD_FAILURE() << n << " is missing";
        else
            EXPECT_EQ(it->second, v) << n;
    }
}

TEST_F(LuaInput, CodesScriptsCompareWith)
{
    // The codes are published as signed numbers, so some are negative. The values are compared as
    // text, which also shows that scripts see them printed in full and without an exponent.
    const struct {
        const char* name;
        const char* value;
    } rows[] = {
        {"IAC_MOUSEX", "-2147483648"},         {"IAC_JOYSTICK1_POSX", "-2130706432"},
        {"IAC_JOYSTICK2_POV3_SW", "1627389973"}, {"IAC_US_KEYBOARD_END", "107"},
        {"IAC_US_MAX_KEYS", "106"},            {"IMAP_LOOK_START", "1792"},
        {"IMAP_LOOK_FORWARD", "1792"},         {"IMAP_MOM_SHOW_IN_GAME_KEYMAPPER", "1031"},
        {"IMAP_JETTISON_ORDNANCE", "1030"},    {"VY7_FUNC_NUM_CATEGORIES", "9"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(value(std::string("input.") + r.name), r.value) << r.name;
}

TEST_F(LuaInput, KeyMapTextsAndTheirArguments)
{
    EXPECT_EQ(value("input.vy7GetFuncName(input.IMAP_NO_FUNCTION)"), "");
    EXPECT_EQ(value("input.vy7funcHeader(123456)"), "") << "unknown codes are no error";
    EXPECT_EQ(value("input.vy7FunctionControlName(-1)"), "");
    EXPECT_EQ(value("type(input.vy7FunctionControlName(input.IMAP_MOM_SHOW_IN_GAME_MAP))"), "string");
    EXPECT_EQ(value("input.vy7imapGetFuncKeyname(0, -1, input.IMAP_MOM_TOGGLE_HUD, 1)"), "")
        << "four arguments: kind -1; no key maps loaded, nothing bound";
    EXPECT_EQ(value("input.vy7imapGetFuncKeyname(9, -1, input.IMAP_MOM_TOGGLE_HUD, 1, -1)"), "");
    // Numbers far out of range and 0/0 are converted like any others and find no key; they raise
    // no error.
    EXPECT_EQ(value("input.vy7imapGetFuncKeyname(-1e300, 1e300, 2^40, 0/0)"), "");
    // Searches for the function's name within the message, since the script position stands in
    // front of it.
    const std::string error = value("input.vy7KeymapInit('x')");
    EXPECT_NE(error.find("error in function 'vy7KeymapInit'."), std::string::npos) << error;
    EXPECT_NE(value("input.vy7GetFuncName({})").find("error in function 'vy7GetFuncName'."), std::string::npos);
    // Just the fifth argument may be left out: three are too few and raise an error.
    EXPECT_NE(value("input.vy7imapGetFuncKeyname(0, 0, 0)").find("error in function 'vy7imapGetFuncKeyname'."),
              std::string::npos);
}

} // namespace
