// The package vehicle: the own vehicle moved and turned by scripts while others stay put,
// positions, turrets and relations, handles of the full 64 bits, the type catalogue, weapon
// specifications, local vehicle objects, and values of released records.
#include "script_fixture.h"

#include "core/pname.h"
#include "ml/mlmodel.h"
#include "net/sto.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehspot.h"
#include "veh/vehtype.h"

#include <cmath>

#include <tolua++.h>

namespace {

// Runs short Lua snippets against vehicle records built in C++ and compares the text that comes
// back. SetUp fills a type table of two entries, adds the own vehicle and another one, starts a
// Lua machine and publishes both records as the globals me and them. A test then writes C++ fields
// directly and reads them through value(), so script and test look at the same records. The
// machine has to stop before the records are cleared, because its globals still refer to them.
class LuaVehicle : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        vehSpotClear();
        stoRemoveAll();
        std::vector<VehicleType> table(2);
        std::snprintf(table[0].Id, sizeof table[0].Id, "ukv1");
        // The braces fill type, class, category and country, the reverse of weapCreateSpec's
        // arguments: this entry is the one that weapCreateSpec(4, 2, 3, 1) finds.
        table[0].WeaponSpec = WEAPON_SPEC{1, 3, 2, 4};
        table[0].Type = VEH_TYPE_GROUND;
        table[0].VehicleIsMultiCrew = 1;
        std::snprintf(table[1].Id, sizeof table[1].Id, "dev2");
        table[1].WeaponSpec = WEAPON_SPEC{2, 5, 1, 7};
        vehtypeSetTable(table);
        own = vehSpotAdd(pnameEncode("able"), true);
        other = vehSpotAdd(pnameEncode("Baker"), false);
        ASSERT_TRUE(own && other);
        // The record borrows ownState, a member of the fixture, and does not own it. TearDown
        // takes the pointer back before the records are cleared.
        own->modelData = &ownState;
        own->modelData->state.position[0] = 10;
        own->modelData->state.position[1] = 20;
        own->modelData->state.position[2] = 30;
        // For this vehicle the script reads position and heading from the received motion, not
        // from model data, so the tests write their values there.
        other->motion.received.position[0] = 100;
        other->motion.received.angles[2] = -0.5;
        other->vehicleId = 77;
        other->type = vehtypeGetByIndex(1);
        L = machine();
        ASSERT_EQ(run(L, "game.LoadLib('vehicle') game.LoadLib('morv')"), "");
        tolua_pushusertype(L, own, "vehVehicle");
        lua_setglobal(L, "me");
        tolua_pushusertype(L, other, "vehVehicle");
        lua_setglobal(L, "them");
    }
    void TearDown() override
    {
        // googletest calls TearDown even after a fatal failure in SetUp, so own can still be null
        // here.
        if (own)
            own->modelData = nullptr;
        // Stopped ahead of vehSpotClear while the records behind me and them still exist.
        // Resetting L_ leaves no pointer to a dead machine for the base class.
        if (L_) {
            luaStop(L_);
            L_ = nullptr;
        }
        vehSpotClear();
        stoRemoveAll();
        vehtypeSetTable({});
        ScriptTest::TearDown();
    }
    // Evaluates one expression and returns its tostring text. If the run fails, the error message
    // is returned instead, so a test can compare results and errors in the same way.
    std::string value(const std::string& expression)
    {
        const std::string error = run(L, "result = tostring(" + expression + ")");
        return error.empty() ? global(L, "result") : error;
    }
    VehicleModelData ownState{};
    Vehicle* own = nullptr;
    Vehicle* other = nullptr;
    lua_State* L = nullptr;
};

TEST_F(LuaVehicle, OnlyTheOwnVehicleIsMovedAndTurned)
{
    // The setters on them raise no error, hence the empty text; that they had no effect shows only
    // in the reads below. SetYaw takes radians while GetYaw answers degrees, so 1.5707963 comes
    // back as 90.
    ASSERT_EQ(run(L, "me:SetPosition(1, 2, 3) me:SetYaw(1.5707963) them:SetPosition(1, 2, 3) them:SetYaw(1)"), "");
    EXPECT_EQ(value("me:GetPos(1) .. ',' .. me:GetPos(2) .. ',' .. me:GetPos(3)"), "1,2,3");
    EXPECT_NEAR(std::stod(value("me:GetYaw()")), 90.0, 1e-3);
    EXPECT_EQ(value("them:GetPos(1)"), "100");
    EXPECT_NEAR(std::stod(value("them:GetYaw()")), 28.6479, 1e-3) << "the received yaw, sign turned";
    EXPECT_EQ(value("me:IsMe()"), "true");
    EXPECT_EQ(value("them:IsMe()"), "false");
    // Axes count from 1 to 3 as in Lua. An index on either side of that range answers 0 and raises
    // nothing.
    EXPECT_EQ(value("them:GetPos(0) .. ',' .. them:GetPos(4)"), "0,0");
    EXPECT_EQ(value("them:DistanceTo(100, 0, 0)"), "0");
}

TEST_F(LuaVehicle, TurretsOutOfRangeAnswerZeroOrTheHeading)
{
    // Turret angles are stored as fractions of a full turn. 0.25 * 360 = 90 comes back as -90
    // because traverse turns the sign, while 0.125 * 360 = 45 keeps its sign as elevation.
    other->groupTraverse[2] = 0.25f;
    other->groupElevation[2] = 0.125f;
    EXPECT_EQ(value("them:GetTraverse(8, false)"), "0");
    EXPECT_NEAR(std::stod(value("them:GetTraverse(8, true)")), 28.6479, 1e-3);
    EXPECT_EQ(value("them:GetTraverse(-1, false)"), "0");
    EXPECT_NEAR(std::stod(value("them:GetTraverse(2, false)")), -90.0, 1e-3);
    EXPECT_NEAR(std::stod(value("them:GetElevation(2, true)")), 45.0, 1e-3);
    EXPECT_EQ(value("them:GetElevation(8, false)"), "0");
    // With true the heading enters the result, which must still lie within half a turn. 10 radians
    // are about 573 degrees, so taking off 360 once would leave 213; the wrap has to cope with
    // several turns.
    for (double yaw : {-10.0, -3.0, 0.0, 3.0, 10.0}) {
        other->motion.received.angles[2] = yaw;
        const double r = std::stod(value("them:GetTraverse(2, true)"));
        EXPECT_LE(std::fabs(r), 180.0) << yaw;
    }
}

TEST_F(LuaVehicle, RelationsIdentityAndTheTypeCatalogue)
{
    // The relation bits and the HC mark sit in two separate words, so both are filled to show that
    // each query reads the right one.
    other->relations = VEH_IS_MISS_MATE | VEH_IS_TRNR;
    other->markerFlags = VEH_IS_HC;
    other->country = 4;
    other->side = 2;
    // The script sees the rank as an unsigned 16-bit number, so -1 arrives as 65535.
    other->rank = -1;
    std::snprintf(other->handle, sizeof other->handle, "Baker");
    EXPECT_EQ(value("them:IsMissMate() and them:IsTrnr() and them:IsHC()"), "true");
    EXPECT_EQ(value("them:IsSquadMate() or them:IsBldr() or them:IsMissLeader() or them:IsMyMissLeader() or "
                    "them:IsBrigMate()"),
              "false");
    EXPECT_EQ(value("them:GetCountry() .. ',' .. them:GetSide() .. ',' .. them:GetRank() .. ',' .. them:GetHandle()"),
              "4,2,65535,Baker");
    EXPECT_EQ(value("them.VehicleHostIndex"), "77");
    EXPECT_EQ(value("vehicle.vehFindVehicle(77) == them"), "true");
    EXPECT_EQ(value("vehicle.vehFindVehicle(78)"), "nil");
    EXPECT_EQ(value("them:GetType().Id"), "dev2");
    // The nil result is wrapped in tostring because joining nil with .. raises an error in Lua.
    EXPECT_EQ(value("vehicle.vehtypeGetByIndex(0).Id .. ',' .. tostring(vehicle.vehtypeGetByIndex(-1))"), "ukv1,nil");
    EXPECT_EQ(value("vehicle.vehtypeGetByIndex(2)"), "nil");
    EXPECT_EQ(value("vehicle.vehTypeGetById('ukv1').VehicleIsMultiCrew"), "true");
    EXPECT_EQ(value("vehicle.vehTypeGetById('ukv1').Type == vehicle.VEH_TYPE_GROUND"), "true");
    EXPECT_EQ(value("vehicle.vehTypeGetById('UKV1')"), "nil") << "exact case";
    EXPECT_EQ(value("vehicle.vehPlayerVehicle() == me"), "true");
    EXPECT_EQ(value("vehicle.VEH_MAXTYPE .. ',' .. vehicle.VEH_TYPE_SEA"), "6,5");
}

TEST_F(LuaVehicle, WeaponSpecificationsAndTheirSides)
{
    ASSERT_EQ(run(L, "s = vehicle.weapCreateSpec(4, 2, 3, 1)"), "");
    EXPECT_EQ(value("s.wCountry .. ',' .. s.wCategory .. ',' .. s.wClass .. ',' .. s.wType"), "4,2,3,1");
    EXPECT_EQ(value("s:side() .. ',' .. tostring(s:isNull()) .. ',' .. s:country()"), "2,false,4");
    EXPECT_EQ(value("vehicle.vehTypeGetBySpec(s).Id"), "ukv1");
    EXPECT_EQ(value("vehicle.weapCreateSpec(7, 0, 0, 0):side()"), "3");
    EXPECT_EQ(value("vehicle.weapCreateSpec(0, 0, 0, 0):isNull()"), "true");
    // 260 is 256 + 4, and one byte keeps the 4.
    EXPECT_EQ(value("vehicle.weapCreateSpec(260, 0, 0, 0).wCountry"), "4") << "the low byte";
    EXPECT_EQ(value("vehicle.vehTypeGetBySpec(nil)"), "nil");
    EXPECT_EQ(value("vehicle.vehTypeGetById('dev2').WeaponSpec:side()"), "3");
    // The script value points into the type table and does not own the bytes. Two collections are
    // run because Lua finalizes a userdata in one cycle and frees it in the next.
    EXPECT_EQ(run(L, "local w = vehicle.vehTypeGetById('dev2').WeaponSpec w = nil collectgarbage() collectgarbage()"), "");
    EXPECT_EQ(vehtypeGetByIndex(1)->WeaponSpec.wCountry, 7) << "a type's own specification is never collected";
    // The outcome of the write is ignored on purpose. Had the byte changed to 1, no table entry
    // would match and the lookup below would fail.
    run(L, "s.wCountry = 1");
    EXPECT_EQ(value("vehicle.vehTypeGetBySpec(s).Id"), "ukv1") << "the bytes are read-only";
}

TEST_F(LuaVehicle, HandlesAboveTwoToTheThirtyTwoFindTheirVehicle)
{
    // Seven characters: 42 bits, exact as a script number.
    other->chatHandle = pnameEncode("Baker12");
    own->chatHandle = pnameEncode("ab");
    // Guards the check on the low half: with a handle below 2^32 the masked value would equal the
    // full one.
    ASSERT_GT(other->chatHandle, PackedName(1) << 32);
    EXPECT_EQ(value("vehicle.vehFindVehicleByChatHandle(them:GetChatHandle()) == them"), "true");
    EXPECT_EQ(value("vehicle.vehFindVehicleByChatHandle(" + std::to_string(other->chatHandle & 0xffffffffu) + ")"),
              "nil")
        << "not the low 32 bits alone";
    EXPECT_EQ(value("vehicle.vehFindVehicleByChatHandle(" + std::to_string(own->chatHandle) + ") == me"), "true");
    // Appending .5 to the digits makes a fractional number, which must be refused rather than cut
    // down to own's handle.
    EXPECT_EQ(value("vehicle.vehFindVehicleByChatHandle(" + std::to_string(own->chatHandle) + ".5)"), "nil");
    EXPECT_EQ(value("vehicle.vehFindVehicleByChatHandle(-99)"), "nil");
    EXPECT_EQ(value("vehicle.vehFindVehicleByChatHandle(0)"), "nil");
    // A packed name past 2^53 travels exactly as a ChatHandle value.
    other->chatHandle = pnameEncode("CharlieTen");
    ASSERT_GT(other->chatHandle, PackedName(1) << 53);
    // tolua_pushusertype passes the pointer without ownership, so Lua will not free this
    // PackedName. The test fetches it back from the global and deletes it at the end.
    tolua_pushusertype(L, new PackedName(pnameEncode("charlieten")), "ChatHandle");
    lua_setglobal(L, "h");
    EXPECT_EQ(value("vehicle.vehFindVehicleByChatHandle(h) == them"), "true") << "folded to lower case";
    lua_getglobal(L, "h");
    delete static_cast<PackedName*>(tolua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
}

TEST_F(LuaVehicle, LocalVehicleObjectsAreMadeAndRemoved)
{
    EXPECT_EQ(value("vehicle.vehmainAddSTO('nosuch', 0, 0, 0, 0, false, 'x')"), "0");
    EXPECT_EQ(value("vehicle.vehmainAddSTO(nil, 0, 0, 0, 0, false, 'x')"), "0");
    EXPECT_EQ(stoCount(), 0u);
    // The true flag makes the position relative to the own vehicle at 10, 20, 30, so x is 10 + 1 =
    // 11 and z is 30 + 3 = 33. The handle is cut to its first 12 characters.
    ASSERT_EQ(run(L, "id = vehicle.vehmainAddSTO('ukv1', 1, 2, 3, 0.5, true, 'averyverylonghandle')"), "");
    const uint32_t id = uint32_t(std::stoul(global(L, "id")));
    auto* sto = dynamic_cast<VehicleSTO*>(stoFind(id));
    ASSERT_NE(sto, nullptr);
    EXPECT_EQ(sto->position[0], 11);
    EXPECT_EQ(sto->position[2], 33) << "relative to the own vehicle";
    EXPECT_FLOAT_EQ(sto->orientation[2], 0.5f);
    EXPECT_EQ(sto->name, "averyverylon");
    EXPECT_EQ(sto->classId, weapSpecValue(WEAPON_SPEC{1, 3, 2, 4}));
    // A type value works in place of the id text, and with false the position is taken as it
    // stands.
    ASSERT_EQ(run(L, "id2 = vehicle.vehmainAddSTO(vehicle.vehTypeGetById('dev2'), 5, 6, 7, 0, false, 'b')"), "");
    EXPECT_EQ(stoFind(uint32_t(std::stoul(global(L, "id2"))))->position[0], 5);
    EXPECT_EQ(value("vehicle.vehmainRemoveSTO(id)"), "true");
    EXPECT_EQ(value("vehicle.vehmainRemoveSTO(id)"), "false");
    // rfind with start 0 tests for a prefix, so the rest of the message stays open.
    EXPECT_EQ(run(L, "vehicle.vehmainAddSTO(1, 2)").rfind("test:1: error in function 'vehmainAddSTO'.", 0), 0u);
}

TEST_F(LuaVehicle, AReleasedRecordsValueRaisesInsteadOfReadingIt)
{
    EXPECT_EQ(value("them:GetCountry()"), "0");
    ASSERT_EQ(vehReleaseVehicle(other), 0);
    // The record is gone, so the C++ pointer is dropped too; the global them stays in the machine
    // and is what the next lines probe.
    other = nullptr;
    EXPECT_EQ(run(L, "return them:GetCountry()"), "test:1: invalid 'self' in function 'GetCountry'");
    EXPECT_EQ(run(L, "return them.VehicleHostIndex"), "invalid 'self' in accessing variable 'VehicleHostIndex'");
    EXPECT_EQ(run(L, "return them:GetPos(1)"), "test:1: invalid 'self' in function 'GetPos'") << "the fast path too";
    EXPECT_EQ(value("me:IsMe()"), "true") << "other records keep their values";
    EXPECT_EQ(value("me:GetPos(1)"), "10");
    EXPECT_EQ(run(L, "return me:GetPos('x')").rfind("test:1: error in function 'GetPos'.", 0), 0u);
    EXPECT_EQ(run(L, "return me:GetPos(1, 2)").rfind("test:1: error in function 'GetPos'.", 0), 0u);
    EXPECT_EQ(value("me:GetPos('2')"), "20") << "a numeric text is a number, as everywhere";
}

} // namespace
