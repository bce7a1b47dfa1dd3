// The package strat over strategic data that tools/gen_strat.py writes: objects and their owners,
// the two lookups, the header record and the constants.
#include "script_fixture.h"

#include "app/rnmain.h"
#include "app/sdm.h"
#include "core/appdirs.h"
#include "net/strat.h"

#include <cstdlib>

namespace {

// Supercell (18, 52): town "Alpha" with the army base "Alpha Army"; supercell (19, 52): a second
// town "Alpha" with the depot "Second Depot".
const char* kWorld = R"({
 "cells": [
  {"x": 18, "y": 52,
   "cps": [{"id": 1, "type": 2, "posx": 3, "posy": 4, "side": 1, "country": 1, "name": "Alpha", "file": "CP_Alpha"}],
   "facilities": [{"id": 3, "type": 9, "parent": [288, 832, 1, 1, 2], "posx": 20, "posy": 20, "side": 1,
                   "country": 1, "name": "Alpha Army"}]},
  {"x": 19, "y": 52,
   "cps": [{"id": 1, "type": 3, "side": 2, "country": 4, "name": "Alpha"}],
   "facilities": [{"id": 2, "type": 4, "parent": [304, 832, 1, 1, 3], "side": 2, "country": 4,
                   "name": "Second Depot"}]}
 ],
 "town_alts": ["Alpha, 10"]
})";

// Passes its arguments on unchanged. stratInit takes this function and uses it to load a
// supercell's table.
int loader(int x, int y, SdmStrat* table, int mode) { return rnmainLoadStratTable(x, y, table, mode); }

// Each test works on freshly generated files in its own directory, read through the real loader.
// The machine opens the package after the data is in place.
class LuaStrat : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // The data directory is a global, so the old value is kept here and put back in TearDown.
        savedData_ = appDataDir;
        appDataDir = dir_.string();
        write("world.json", kWorld);
        const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_strat.py " +
                                (dir_ / "world.json").string() + " " + dir_.string();
        // The generator must succeed before stratInit, which needs the files it writes. A failed
        // assertion ends the set-up at this point.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_TRUE(stratInit(loader));
        L = machine();
        ASSERT_EQ(run(L, "game.LoadLib('strat')"), "");
        // Both supercells loaded, so the name lookups see both towns.
        ASSERT_NE(StratDB::LookupStratObject({288, 832, 1, 1, 2}), nullptr);
        // Cell offsets are supercell numbers times 16: (19, 52) becomes 304 and 832, and (18, 52)
        // becomes 288 and 832.
        ASSERT_NE(StratDB::LookupStratObject({304, 832, 1, 1, 3}), nullptr);
    }
    void TearDown() override
    {
        // The strategic data is released while the data directory still points to the files it
        // came from.
        stratKill();
        appDataDir = savedData_;
        ScriptTest::TearDown();
    }
    std::string value(const std::string& expression)
    {
        const std::string error = run(L, "result = tostring(" + expression + ")");
        return error.empty() ? global(L, "result") : error;
    }
    lua_State* L = nullptr;
    std::string savedData_;
};

TEST_F(LuaStrat, ObjectsShowTheirFieldsAndOwners)
{
    // The town is stored as "Alpha", so the look-up does not depend on case. The same holds for
    // the facility's name further down.
    ASSERT_EQ(run(L, "town = strat.StratDB.FindStratObject('alpha', '')"), "");
    EXPECT_EQ(value("town:Name()"), "Alpha") << "an empty sub-name gives the town itself";
    EXPECT_EQ(value("town:Filename()"), "cp_alpha") << "as the database keeps it";
    EXPECT_EQ(value("town:StratClass()"), "1");
    EXPECT_EQ(value("town:StratType()"), "2");
    EXPECT_EQ(value("town:PosX() .. ',' .. town:PosY()"), "3,4");
    EXPECT_EQ(value("town:SupercellX() .. ',' .. town:SupercellY()"), "18,52");
    EXPECT_EQ(value("town:Id()"), "1");
    ASSERT_EQ(run(L, "army = strat.StratDB.FindStratObject('Alpha', 'alpha army')"), "");
    EXPECT_EQ(value("army:ParentStratObject():Name()"), "Alpha");
    EXPECT_EQ(value("army:IsSpawnable()"), "true");
    EXPECT_EQ(value("town:IsSpawnable()"), "false");
    // The second form of the look-up takes an identifier and no names, and leads back to the same
    // object.
    EXPECT_EQ(value("strat.StratDB.FindStratObject(army:FullObjID()):Name()"), "Alpha Army");

    // The new country changes neither the original side nor, while offline, the side that scripts
    // see. Once online, the side follows the country.
    ASSERT_EQ(run(L, "town:SetCountry(7)"), "");
    EXPECT_EQ(value("town:OriginalSide()"), "1");
    EXPECT_EQ(value("town:Side()"), "1") << "offline: the original side";
    // The flag is global and set back below. Only EXPECT checks stand in between, which do not end
    // the test, so the reset is reached even if one fails.
    rnmainOnline = 1;
    EXPECT_EQ(value("town:Side()"), "3") << "online: country 7's side";
    EXPECT_EQ(value("town:Country()"), "7");
    rnmainOnline = 0;

    // Added twice but removed once, the unit is gone afterwards, so a town holds a unit at most
    // once. The question goes to the army base, which answers for its town.
    ASSERT_EQ(run(L, "town:AddUnit(5) town:AddUnit(5)"), "");
    EXPECT_EQ(value("army:IsUnitHere(5)"), "true") << "the unit is in the army base's town";
    ASSERT_EQ(run(L, "town:RemoveUnit(5)"), "");
    EXPECT_EQ(value("army:IsUnitHere(5)"), "false");
    // 12 is binary 1100; adding 1 gives 1101, and clearing 4 leaves 1001, which is 9.
    ASSERT_EQ(run(L, "town:SetStratFlags(12) town:AddStratFlags(1) town:ClearStratFlags(4)"), "");
    EXPECT_EQ(StratDB::LookupStratObject({288, 832, 1, 1, 2})->stratFlags, 9u);
}

TEST_F(LuaStrat, OnlyTheFirstTownOfANameIsSearchedForTheSubName)
{
    // The depot exists and its supercell is loaded, but it belongs to the second town called
    // Alpha. The search stops at the first one, so the answer is nil.
    EXPECT_EQ(value("strat.StratDB.FindStratObject('Alpha', 'Second Depot')"), "nil");
    EXPECT_EQ(value("strat.StratDB.FindStratObject('Nowhere', '')"), "nil");
    // pcall gives false and a message on failure. tostring looks at the first of them, so any text
    // but "true" means that the call raised.
    EXPECT_NE(value("pcall(strat.StratDB.FindStratObject, 5)"), "true") << "fits no form";
}

TEST_F(LuaStrat, HeaderFieldsKeepTheirLow16BitsAndTheConstants)
{
    STRT_DTL_HEADER header{};
    tolua_pushusertype(L, &header, "STRT_DTL_HEADER");
    lua_setglobal(L, "h");
    // The fields are unsigned with 16 bits: 70000 - 65536 = 4464, -1 wraps to 65535, and the
    // fraction of 65535.9 is dropped.
    ASSERT_EQ(run(L, "h.numCPs = 70000 h.reserved3 = -1 h.numLinks = 65535.9"), "");
    EXPECT_EQ(header.numCPs, 4464);
    EXPECT_EQ(header.reserved3, 65535);
    EXPECT_EQ(header.numLinks, 65535);
    EXPECT_EQ(value("h.numCPs"), "4464");
    EXPECT_NE(run(L, "h.numCPs = 'x'"), "") << "a wrong assignment raises";
    // This constant is the top bit of a 32-bit word, which reaches scripts as a signed number and
    // is therefore negative.
    EXPECT_EQ(value("strat.CP_STAT_RESERVED"), "-2147483648");
    EXPECT_EQ(value("strat.CP_STAT_FRONTLINE"), "268435456");
    EXPECT_EQ(value("strat.BRIDGE_STAT_MASK"), "66847712");
    EXPECT_EQ(value("strat.FACTORY_MACHINERY"), "6");
    EXPECT_EQ(value("strat.AUTOGUNNER_ATHEAVY"), "16");
    EXPECT_EQ(value("strat.MAX_STRT_NAME_LENGTH"), "64");
}

} // namespace
