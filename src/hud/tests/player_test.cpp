// The script player's answers and the vehicle class tests.
#include "../../../tests/fakes/player_vehicle.h"

#include "app/gmlp.h"
#include "hud/player.h"
#include "net/netjournal.h"
#include "net/vy7client.h"
#include "weap/weap.h"

#include <gtest/gtest.h>

namespace {

// Of the countries tried only 4 is on side 2, and no country, 0, falls to side 1. The persona
// belongs to the one shared GameClient, so the country is put back to 0 for later tests.
TEST(ScriptPlayer, SideOfTheSelectedPersonasCountry)
{
    const struct {
        uint32_t country;
        int side;
    } rows[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 1}, {0, 1}};
    for (const auto& r : rows) {
        GameClient::instance()->_classdata.persona.country = r.country;
        EXPECT_EQ(playerGetPlayer()->GetCountry(), int(r.country));
        EXPECT_EQ(playerGetPlayer()->GetSide(), r.side) << r.country;
    }
    GameClient::instance()->_classdata.persona.country = 0;
}

// 200 is the answer in three different situations: without a vehicle, in a tank, and as a soldier
// whose weapon gives no range. The damage lowers the energy to 0.65 and leaves the health at 1.
TEST(ScriptPlayer, RangeEnergyAndHealth)
{
    // Crew conditions outlive a fake vehicle, so they are reset before the test and again after
    // its damage.
    persResetCrewConditions();
    EXPECT_EQ(playerGetPlayer()->GetRangeSetting(), 200) << "no player vehicle";
    {
        // The inner scope ends the tank before the soldier is made, so there is one player vehicle
        // at a time.
        FakePlayerVehicle tank(VEH_TYPE_GROUND);
        EXPECT_EQ(playerGetPlayer()->GetRangeSetting(), 200);
        EXPECT_EQ(playerGetPlayer()->GetVehicle(), &tank.vehicle);
        persGetPlayerState()->crewPosition = 1;
        persApplyDamage(10, 1, 0);
        EXPECT_NEAR(playerGetPlayer()->GetEnergy(), 0.65, 1e-6);
        EXPECT_FLOAT_EQ(playerGetPlayer()->GetHealth(), 1.0f);
    }
    FakePlayerVehicle soldier(VEH_TYPE_PERSON);
    EXPECT_EQ(playerGetPlayer()->GetRangeSetting(), 200) << "the weapon gives none";
    persResetCrewConditions();
}

// The second shake comes 900 ms after the hint and is swallowed. The third comes 900 + 400 = 1300
// ms after it and gives a new one, since the swallowed shake did not restart the wait.
TEST(ScriptPlayer, TwoHeadShakesWithinASecondGiveOneHint)
{
    const uint32_t saved = gmlpFrameTime;
    netJournalClear();
    gmlpFrameTime = 100000;
    playerGetPlayer()->ShakeHead();
    gmlpFrameTime += 900;
    playerGetPlayer()->ShakeHead();
    EXPECT_EQ(netJournalCount("uiGameEventCall 11"), 1);
    gmlpFrameTime += 400;
    playerGetPlayer()->ShakeHead();
    EXPECT_EQ(netJournalCount("uiGameEventCall 11"), 2);
    gmlpFrameTime = saved;
}

// A class test is true if either the given vehicle or the player's own has the class, and a null
// vehicle leaves just the player's. The steps build on each other: first no player vehicle, then a
// bomber for the player, and last a sea class for the given vehicle.
TEST(ScriptPlayer, ClassTestsFallBackToThePlayerVehicle)
{
    // The classes as the weapon tables name them; the tests parse their identifiers once.
    weapSetClassForTest(20, "bomber");
    weapSetClassForTest(21, "sea");
    WEAPON_SPEC bomber{}, sea{};
    weapParseIdentString(&bomber, "AC_bomber.1");
    weapParseIdentString(&sea, "SV_sea.1");
    ASSERT_EQ(bomber.wClass, 20);
    ASSERT_EQ(sea.wClass, 21);
    VehicleType fighterType;
    fighterType.WeaponSpec.wClass = 7; // neither
    Vehicle fighter{};
    fighter.type = &fighterType;
    EXPECT_FALSE(persIsBomber(&fighter)) << "no player vehicle";
    FakePlayerVehicle flying(VEH_TYPE_AIR);
    flying.type.WeaponSpec.wClass = bomber.wClass;
    EXPECT_TRUE(persIsBomber(&fighter)) << "the player flies a bomber";
    EXPECT_TRUE(persIsBomber(nullptr));
    EXPECT_FALSE(persIsSeaVessel(&fighter));
    // fighter points at this type, so the change takes effect at once. The player still flies a
    // bomber, so the answer now comes from the given vehicle.
    fighterType.WeaponSpec.wClass = sea.wClass;
    EXPECT_TRUE(persIsSeaVessel(&fighter));
}

} // namespace
