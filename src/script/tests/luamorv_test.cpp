// The packages morv and weapon: sides, object identifiers and their cells, high-command units
// and weapon type records, with the errors scripts get for bad arguments.
#include "script_fixture.h"

#include "core/pname.h"
#include "script/luamorv.h"
#include "ui/hcunit.h"
#include "weap/weap.h"

namespace {

// Loads both packages into a fresh machine for each test. Units are registered natively and then
// looked up by scripts, so the unit registry is the state that the two sides share.
class LuaMorv : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        hcunitClear();
        L = machine();
        ASSERT_EQ(run(L, "game.LoadLib('morv') game.LoadLib('weapon')"), "");
    }
    void TearDown() override
    {
        if (L_) {
            // The machine stops before the units are cleared, so no script is left that could
            // still hold one.
            luaStop(L_);
            L_ = nullptr;
        }
        hcunitClear();
        ScriptTest::TearDown();
    }
    // Gives the result as text, or the error message if the expression fails, so one helper serves
    // the tests of results and those of errors.
    std::string value(const std::string& expression)
    {
        const std::string error = run(L, "result = tostring(" + expression + ")");
        return error.empty() ? global(L, "result") : error;
    }
    // A fresh identifier made from a constant copy (homeCPID of a unit would do as well).
    void makeId(const char* name, int ox, int oy, int id)
    {
        // The unit exists only to carry the identifier as its home. Its own id comes from ox: 291
        // gives 900 + 41 = 941 and 295 gives 945. Two identifiers in one test therefore need ox
        // values that differ modulo 50.
        hcunitRegister(new HCUnit(900 + ox % 50, HCU_GENERIC, 0, 1, 1, 0, 0, pnameEncode("maker"), "m", "", 0,
                                  {uint16_t(ox), uint16_t(oy), uint16_t(id), 0, 0}, 0, 0));
        ASSERT_EQ(run(L, std::string(name) + " = morv.HCUnit:Lookup(" + std::to_string(900 + ox % 50) + "):homeCPID()"),
                  "");
    }
    lua_State* L = nullptr;
};

TEST_F(LuaMorv, SidesOfCountriesAndTheOtherSide)
{
    // Each row is a script expression and its expected text. Country numbers outside the known
    // range, such as -1 and 1e300, give side 3 and no error. The other side swaps 1 and 2, and
    // keeps 0 as 0.
    const struct {
        const char* call;
        const char* result;
    } rows[] = {
        {"morv.morvSide(3)", "1"},          {"morv.morvSide(4)", "2"},          {"morv.morvSide(6)", "3"},
        {"morv.morvSide(0)", "0"},          {"morv.morvSide(-1)", "3"},         {"morv.morvSide(1e300)", "3"},
        {"morv.morvOtherSide(0)", "0"},     {"morv.morvOtherSide(1)", "2"},     {"morv.morvOtherSide(2)", "1"},
        {"morv.morvOtherSide(7)", "3"},     {"morv.MAX_HCUNIT_TYPES", "4"},     {"morv.MORV_RUSSIA", "7"},
        {"morv.CLASS_WAYPOINT", "5"},       {"morv.NEUTRAL", "3"},              {"morv.MORV_CHINA", "6"},
        {"morv.MAX_COUNTRIES", "8"},        {"morv.MAX_STRAT_CLASSES", "6"},    {"morv.MORV_ENGLAND", "1"},
        {"morv.MORV_NO_COUNTRY", "0"},      {"morv.MORV_USA", "2"},             {"morv.MORV_FRANCE", "3"},
        {"morv.MORV_GERMANY", "4"},         {"morv.MORV_ITALY", "5"},           {"morv.HCU_DIVISION", "2"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(value(r.call), r.result) << r.call;
    // Arguments of the wrong type or left out do raise, unlike numbers out of range. value()
    // returns the message, so a search for part of it is enough.
    EXPECT_NE(value("morv.morvOtherSide('x')").find("error in function 'morvOtherSide'."), std::string::npos);
    EXPECT_NE(value("morv.morvSide()").find("error in function 'morvSide'."), std::string::npos);
}

TEST_F(LuaMorv, IdentifiersKeyCompareAndNameTheirCell)
{
    makeId("a", 291, 1110, 7);
    // In hex the key is 20450007. Its low 16 bits equal the number 7, and the byte above them, 45,
    // equals 1110 shifted right by four, which is 69.
    EXPECT_EQ(value("a:Key()"), "541392903");
    // The low four bits do not count: 291 becomes 288 and 1110 becomes 1104, so the cells match.
    // 304 is 288 + 16, the start of the next cell. The method also takes a cell or another
    // identifier, and nil answers false without an error.
    EXPECT_EQ(value("a:sameCell(288, 1104)"), "true");
    EXPECT_EQ(value("a:sameCell(304, 1104)"), "false");
    EXPECT_EQ(value("a:sameCell(a.cell)"), "true");
    EXPECT_EQ(value("a:sameCell(nil)"), "false");
    // The stored offsets stay whole; the low bits are left out of comparisons, not removed from
    // the record.
    EXPECT_EQ(value("a.cell.ox .. ',' .. a.cell.oy"), "291,1110");

    // 295 and 1105 also come down to 288 and 1104, so b equals a although its offsets differ.
    makeId("b", 295, 1105, 7);
    EXPECT_EQ(value("a == b"), "true") << "the same cell above the low four bits and the same number";
    EXPECT_EQ(value("a:sameCell(b)"), "true");
    ASSERT_EQ(run(L, "b.objType = 9 b.objClass = -1"), "");
    EXPECT_EQ(value("a == b"), "true") << "class and type are not compared";
    EXPECT_EQ(value("b.objClass .. ',' .. b.objType"), "-1,9") << "signed bytes";
    // The number is kept in 16 bits, so 70000 - 65536 = 4464 remains. It no longer matches a's 7,
    // which ends the equality.
    ASSERT_EQ(run(L, "b.id = 70000"), "");
    EXPECT_EQ(value("b.id"), "4464");
    EXPECT_EQ(value("a == b"), "false");

    ASSERT_EQ(run(L, "c = b.cell c.ox = 4096 b.cell = c"), "");
    EXPECT_EQ(value("b.cell.ox"), "4096") << "assigning a cell copies it";
    ASSERT_EQ(run(L, "b.cell = nil"), "");
    EXPECT_EQ(value("b.cell.ox"), "4096") << "nil changes nothing";
    // An assignment is a statement and cannot stand inside tostring(), so it is wrapped in a
    // function that is called on the spot. A number for a cell or a string for the id raises,
    // while nil for the cell above was ignored.
    EXPECT_NE(value("(function() b.cell = 5 end)()").find("invalid type in variable assignment."), std::string::npos);
    EXPECT_NE(value("(function() b.id = 'x' end)()").find("invalid type in variable assignment."), std::string::npos);
    EXPECT_NE(value("morv.FULL_OBJ_ID.Key(nil)").find("invalid 'self' in function 'Key'"), std::string::npos);
    // tolua++ keeps the equality operator under the key '.eq'. Fetching it by name lets the test
    // pass a nil self.
    EXPECT_NE(value("morv.FULL_OBJ_ID['.eq'](nil, a)").find("invalid 'self' in function 'operator=='"),
              std::string::npos);
    // These arguments fit none of the method's forms, neither two numbers nor one cell or
    // identifier.
    EXPECT_NE(value("a:sameCell('x', {})").find("error in function 'sameCell'."), std::string::npos);
}

TEST_F(LuaMorv, TheFastKeyPathTakesOnlyLiveIdentifiers)
{
    makeId("a", 291, 1110, 7);
    // Reading the key, the number and the cell in one expression shows that they work side by
    // side. The null identifier has key 0, and a.cell.ox still gives the full 291.
    EXPECT_EQ(value("a:Key() .. ',' .. morv.nullObjID:Key() .. ',' .. a.id .. ',' .. a.cell.ox"), "541392903,0,7,291");
    EXPECT_EQ(value("morv.nullObjID.Key(a) .. ',' .. a.Key(morv.nullObjID)"), "541392903,0")
        << "either type's method on a value of the other";
    // The fast path must be as strict as the ordinary one: a surplus argument, a plain table and a
    // value of another type each have to give the ordinary error text.
    EXPECT_EQ(run(L, "return a:Key(1)").rfind("test:1: error in function 'Key'.", 0), 0u) << "an extra argument";
    EXPECT_EQ(run(L, "return morv.FULL_OBJ_ID.Key({})").rfind("test:1: error in function 'Key'.", 0), 0u);
    EXPECT_EQ(run(L, "return morv.FULL_OBJ_ID.Key(morv.nullObjID.cell)").rfind("test:1: error in function 'Key'.", 0),
              0u)
        << "a value of another type";
    // The table carries the identifier's real metatable, so the method is found and called. It
    // must then refuse self for being a table, because there is no object pointer to read from it.
    EXPECT_EQ(run(L, "local t = setmetatable({}, getmetatable(a)) return t:Key()").rfind("test:1: error in function 'Key'.", 0),
              0u)
        << "a table dressed as an identifier";
    // Loading the library a second time, and another one after it, must leave values made earlier
    // usable.
    ASSERT_EQ(run(L, "game.LoadLib('morv') game.LoadLib('strat')"), "") << "opened again";
    EXPECT_EQ(value("a:Key() .. ',' .. tostring(a:sameCell(288, 1104))"), "541392903,true");
    // A value whose identifier is forgotten raises on the fast path too.
    lua_getglobal(L, "a");
    // The userdata holds a pointer to the object, not the object itself, hence the extra
    // dereference. Popping the stack afterwards is harmless, since the global a keeps the userdata
    // alive.
    const void* held = *static_cast<void* const*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    // Forgetting comes before the delete, so that the script's value is already invalid when the
    // memory goes.
    luaForgetObject(L, held, "FULL_OBJ_ID");
    delete static_cast<const FULL_OBJ_ID*>(held); // the script's copy, no longer its collector's
    EXPECT_EQ(run(L, "return a:Key()"), "test:1: invalid 'self' in function 'Key'");
}

TEST_F(LuaMorv, TheNullIdentifierStaysZero)
{
    // The three fields are joined without separators, so "000" stands for three zeros.
    EXPECT_EQ(value("morv.nullObjID.id .. morv.nullObjID.objClass .. morv.nullObjID.objType"), "000");
    EXPECT_EQ(value("morv.nullObjID.cell.ox .. morv.nullObjID.cell.oy"), "00");
    // Writing to the null identifier has to raise, not just be ignored, because scripts and native
    // code share this one object. The last check reads the native side to show that it is
    // untouched.
    EXPECT_NE(run(L, "morv.nullObjID.id = 5"), "");
    EXPECT_NE(run(L, "morv.nullObjID.objClass = 5"), "");
    EXPECT_EQ(value("morv.nullObjID.id"), "0");
    EXPECT_EQ(nullObjID.id, 0);
}

TEST_F(LuaMorv, UnitsAnswerTheirRecordAndHierarchy)
{
    // The id 70000 is chosen to be larger than 16 bits can hold, so any step that cuts it would
    // answer 4464. The parent id 0 makes this unit the top of the hierarchy.
    hcunitRegister(new HCUnit(70000, HCU_DIVISION, 0, 4, 1, 3, 5, pnameEncode("topdiv"), "Top Division", "TD", 9,
                              {288, 1104, 3, 1, 0}, pnameEncode("Owner"), 4));
    hcunitRegister(new HCUnit(12, HCU_BRIGADE, 70000, 4, 1, 2, 6, pnameEncode("abcdefghij"), "Brigade", "B1", 2, {},
                              0, 0));
    // The second look-up goes by callsign. The brigade was encoded from the ten letters
    // "abcdefghij", and a name in capitals with two more letters still finds it, so neither case
    // nor the surplus counts.
    ASSERT_EQ(run(L, "top = morv.HCUnit:Lookup(70000) bri = morv.HCUnit:Lookup('ABCDEFGHIJKL')"), "");
    EXPECT_EQ(value("top:name() .. '|' .. top:shortName() .. '|' .. top:callsign()"), "Top Division|TD|topdiv");
    // The side is not passed to the constructor. It follows from country 4, which belongs to side
    // 2.
    EXPECT_EQ(value("top:unitID() .. ',' .. top:country() .. ',' .. top:side() .. ',' .. top:type()"), "70000,4,2,2");
    EXPECT_EQ(value("top:rank() .. ',' .. top:unitClass()"), "9,5");
    EXPECT_EQ(value("top:isDivision() and top:isMarineUnit() and not top:isBrigade()"), "true");
    EXPECT_EQ(value("bri:isBrigade() and bri:isParatroopUnit()"), "true");
    EXPECT_EQ(value("bri:parent():unitID() .. ',' .. bri:parentID()"), "70000,70000");
    EXPECT_EQ(value("top:parent()"), "nil");
    EXPECT_EQ(value("top:homeCPID().id"), "3");
    // The full 32-bit id: 70000 is not its low 16 bits, 4464.
    EXPECT_EQ(value("bri:isBelow(70000)"), "true");
    EXPECT_EQ(value("bri:isBelow(4464)"), "false");
    EXPECT_EQ(value("top:isAbove(12)"), "true");
    // The hierarchy tests take a unit as well as an id. In the strict forms a unit is not below
    // itself; the OrEqual form adds just that case.
    EXPECT_EQ(value("top:isAbove(bri)"), "true");
    EXPECT_EQ(value("bri:isBelow(top)"), "true");
    EXPECT_EQ(value("bri:isBelow(12)"), "false") << "not below itself";
    EXPECT_EQ(value("bri:isBelowOrEqual(12)"), "true");
    EXPECT_EQ(value("bri:isBelowOrEqual(top)"), "true");
    EXPECT_EQ(value("top:isBelowOrEqual(bri)"), "false");
    // nil and an id that no unit has both answer false, so scripts need not check for them first.
    EXPECT_EQ(value("top:isAbove(nil)"), "false");
    EXPECT_EQ(value("top:isAbove(99999)"), "false") << "no unit has that id";
    EXPECT_EQ(value("top:isBelow(bri)"), "false");
    EXPECT_EQ(value("bri:isBelow(nil)"), "false");
    EXPECT_EQ(value("top:isOwner(top:owner())"), "true");
    EXPECT_EQ(value("top:isOwner(nil)"), "false");
    // Lookup also takes a unit's handle, so an id, a callsign and a handle all lead back to the
    // unit.
    EXPECT_EQ(value("morv.HCUnit:Lookup(top:handle()):unitID()"), "70000");
    EXPECT_EQ(value("morv.HCUnit:Lookup(5)"), "nil");
    // The identifier is changed on the script's side and then read again from the unit, which must
    // still show 3.
    ASSERT_EQ(run(L, "own = top:homeCPID() own.id = 1"), "");
    EXPECT_EQ(value("top:homeCPID().id"), "3") << "the copy belongs to the script";
    // nil leaves the home as it was and raises nothing. A wrong type, as in isOwner(5) below, does
    // raise.
    ASSERT_EQ(run(L, "top:setHomeCPID(nil)"), "");
    EXPECT_EQ(value("top:homeCPID().id"), "3");
    EXPECT_NE(value("morv.HCUnit.side(nil)").find("invalid 'self' in function 'side'"), std::string::npos);
    EXPECT_NE(value("top:isOwner(5)").find("error in function 'isOwner'."), std::string::npos);
}

TEST_F(LuaMorv, WeaponTypesReadTheirRecord)
{
    // Static, so the record outlives the test body. The script's global w refers to it until
    // TearDown stops the machine.
    static weaponType rifle{};
    std::snprintf(rifle.name, sizeof rifle.name, "%s", "rifle");
    rifle.fireType = 1;
    rifle.cycleTime = 0.5f;
    rifle.dispersion = 0.25f;
    rifle.clipSize = 5;
    rifle.reloadTime = 3;
    rifle.isPlaced = 1;
    rifle.MaxOverSupply = 2;
    rifle.InfResupply = 0.5f;
    rifle.clipType = -1;
    tolua_pushusertype(L, &rifle, "weaponType");
    lua_setglobal(L, "w");
    EXPECT_EQ(value("w.Name"), "rifle");
    // The rate of fire is derived from the record: a cycle time of 0.5 seconds gives 60 / 0.5 =
    // 120 rounds a minute.
    EXPECT_EQ(value("w.FireType .. ',' .. w.RateOfFire .. ',' .. w.Dispersion"), "1,120,0.25");
    EXPECT_EQ(value("w.NumRoundsInClip .. ',' .. w.ReloadTime .. ',' .. w.IsPlacedWeapon"), "5,3,1");
    EXPECT_EQ(value("w.MaxOverSupply .. ',' .. w.InfResupply .. ',' .. w.ClipType"), "2,0.5,-1");
    // The assignment runs without an error and still changes nothing, so a script gets no sign
    // that the field is read-only.
    ASSERT_EQ(run(L, "w.Name = 'x'"), "");
    EXPECT_STREQ(rifle.name, "rifle") << "read-only";
    // tolua++ keeps the getters in the class table under '.get'. Calling one directly with nil
    // reaches its check of self, whose message speaks of a variable and not of a function.
    EXPECT_NE(value("weapon.weaponType['.get'].Name(nil)").find("invalid 'self' in accessing variable 'Name'"),
              std::string::npos);
}

} // namespace
