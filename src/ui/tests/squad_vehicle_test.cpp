// The vehicle and training chat commands: what each typed line changes and prints.
#include "../../../tests/fakes/player_vehicle.h"
#include "ui/chat.h"
#include "ui/chat_local.h"
#include "ui/uiloc.h"

#include "core/appdirs.h"
#include "core/pref.h"
#include "fps/fps.h"
#include "hud/pers.h"
#include "net/vy7client.h"
#include "net/netjournal.h"
#include "script/tutorial.h"
#include "trel/listview.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class VehicleCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        chatResetHistoryForTest();
        chatResetCommandsForTest();
        uiLocClearForTest();
        netJournalClear();
        // The process id keeps runs side by side apart. TearDown deletes this folder with its
        // contents, so it has to stay a folder of the test's own.
        dir_ = ::testing::TempDir() + "squad_vehicle_test_" + std::to_string(::getpid());
        appUserDir = dir_;
        prefResetForTest();
        prefAppConv = 200; // the bound row outlives a reset of the store
        prefLoad();
        netJournalClear(); // the load's own change hooks (with an earlier test's hooks installed)
        chatRegisterCommands();
        list_ = std::make_unique<Trel::ListView>();
        list_->SetFrameDirect(0, 0, 400, 300);
        // The chat gets a bare pointer while list_ keeps ownership, so TearDown has to take it
        // back before the view is destroyed.
        chatSetHistoryView(list_.get());
        // These are just the words in the middle. The command puts the aircraft's Id before them
        // and the number with "m." after them: "Spit1 convergence set to 450m."
        uiLocSetForTest("dotcom.conv.setto", u"convergence set to");
        uiLocSetForTest("dotcom.conv.currentlyset", u"convergence is");
        uiLocSetForTest("dotcom.conv.defaultcurrentlyset", u"Default convergence is");
        uiLocSetForTest("dotcom.conv.newconvergence", u"New convergence applies now.");
        // startedEmotes begins at zero again; the emote test counts on from there.
        fpsTrooperStandIn() = FpsTrooperStandIn{};
        TutorialManager::GetInstance()->ResetForTest();
        aircraft_.Type = VEH_TYPE_AIR;
        snprintf(aircraft_.Id, sizeof aircraft_.Id, "Spit1");
        // This value is part of the preference key that storedConvergence reads, and its four
        // bytes are packed again for the older key in the first test. The three places have to
        // change together.
        aircraft_.WeaponSpec = weapSpecFromValue(0x01010203);
        plane_.type = &aircraft_;
    }
    void TearDown() override
    {
        chatSetHistoryView(nullptr);
        list_.reset();
        persSetPlayerVehicleStandIn(nullptr);
        uiSetInGameStandIn(false);
        // Setting the convergence in an aircraft moves the gunsight as well, so its range goes
        // back to the 200 that prefAppConv starts from.
        persGunsightSetRange(200);
        persSetWingman("");
        TutorialManager::GetInstance()->ResetForTest();
        chatResetCommandsForTest();
        uiLocClearForTest();
        prefResetForTest();
        prefAppConv = 200;
        // The quotes keep a temporary path with spaces in it one argument for the shell.
        std::string rm = "rm -rf '" + dir_ + "'";
        (void)system(rm.c_str());
    }
    // The history as plain strings, oldest first as the tests read it. It collects across
    // commands, so a test that counts lines clears the history before the command it looks at.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const auto& l : chatHistory())
            out.push_back(chatNarrow(l.text));
        return out;
    }
    // Runs a typed line and checks the command's return code, which is 0 unless the test says
    // otherwise. A failure names the line.
    void type(const char* line, int32_t expect = 0) { EXPECT_EQ(chatRunCommandText(line), expect) << line; }
    // Both parts are needed for the aircraft's own convergence: being in the game world and having
    // the plane in hand.
    void inAircraft()
    {
        uiSetInGameStandIn(true);
        persSetPlayerVehicleStandIn(&plane_);
    }
    static int32_t appConv()
    {
        // Stays -1 if the lookup writes nothing, a value no convergence in these tests has.
        int32_t v = -1;
        prefGetByIndex(prefFindIndex("app.conv"), &v, true);
        return v;
    }
    // -1 means nothing is stored for this aircraft; the tests rely on it to tell that from a
    // stored number.
    int storedConvergence() { return prefGetInt("convergence.0x01010203", -1); }

    std::string dir_;
    std::unique_ptr<Trel::ListView> list_;
    VehicleType aircraft_;
    Vehicle plane_;
};

TEST_F(VehicleCommands, ConvergenceInAnAircraftIsStoredShownAndKeptWithinItsRange)
{
    inAircraft();
    // The range is 100 to 800: 50 and -5 become 100, 900 becomes 800. A number too long for 64
    // bits must end at 800 and not wrap round, and a long run of leading zeros must still read as
    // 450.
    const struct {
        const char* line;
        int stored;
    } rows[] = {{".conv 50", 100}, {".conv 900", 800}, {".conv 450", 450}, {".conv -5", 100}, {".conv 99999999999999999999", 800},
                  {".conv 00000000000000000000000000000450", 450}};
    for (const auto& r : rows) {
        // Cleared for each row, so the two lines checked below belong to this command.
        chatResetHistoryForTest();
        type(r.line);
        EXPECT_EQ(storedConvergence(), r.stored) << r.line;
        // The gunsight follows at once, which is what the second line of the answer tells the
        // player.
        EXPECT_EQ(int(persGunsightGetRange()), r.stored) << r.line;
        const std::vector<std::string> l = lines();
        ASSERT_EQ(l.size(), 2u) << r.line;
        EXPECT_EQ(l[0], "Spit1 convergence set to " + std::to_string(r.stored) + "m.") << r.line;
        EXPECT_EQ(l[1], "New convergence applies now.");
    }
    EXPECT_EQ(appConv(), 200) << "the default is left alone";
    // Alone: the aircraft's stored value.
    chatResetHistoryForTest();
    // Shows what the last row of the table stored, 450. A row added after it changes the expected
    // text.
    type(".conv");
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0], "Spit1 convergence is 450m.");
    // Without a stored one the aircraft shows the default, and an older key moves to the new one.
    prefRemove("convergence.0x01010203");
    // Different from the usual 200, so the number shown must come from the default as it is now.
    int32_t conv = 350;
    prefSetByIndex(prefFindIndex("app.conv"), &conv, true);
    chatResetHistoryForTest();
    type(".conv");
    EXPECT_EQ(lines().back(), "Spit1 convergence is 350m.");
    EXPECT_EQ(vehGetConvergence(0x01010203), 350);
    // The older key packs the bytes of 0x01010203 into one number: 03 at bit 0, 02 at bit 5, 01 at
    // bit 10 and 01 at bit 13. That is 3 + 64 + 1024 + 8192 = 9283, so the name is
    // "convergence.9283".
    const unsigned oldKey = 3 | 2 << 5 | 1 << 10 | 1 << 13;
    prefSetInt(("convergence." + std::to_string(oldKey)).c_str(), 640);
    // Reading is what moves the value: this call finds 640 under the older key and stores it under
    // the new one, which the next line checks.
    EXPECT_EQ(vehGetConvergence(0x01010203), 640);
    EXPECT_EQ(storedConvergence(), 640);
}

TEST_F(VehicleCommands, ConvergenceOutsideAnAircraftChangesTheDefaultSilently)
{
    type(".conv");
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0], "Default convergence is 200m.") << "never changed";
    chatResetHistoryForTest();
    type(".conv 300");
    EXPECT_EQ(appConv(), 300);
    EXPECT_TRUE(lines().empty());
    // Changing the default must leave the gunsight alone, as there is no aircraft it would apply
    // to.
    EXPECT_EQ(netJournalCount("persGunsightSetRange"), 0);
    type(".conv");
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0], "Default convergence is 300m.");
    chatResetHistoryForTest();
    // In the game world in a ground vehicle: the same.
    VehicleType tank;
    tank.Type = VEH_TYPE_GROUND;
    Vehicle v;
    v.type = &tank;
    uiSetInGameStandIn(true);
    persSetPlayerVehicleStandIn(&v);
    // The default is kept within the same range: 20 becomes 100.
    type(".conv 20");
    EXPECT_EQ(appConv(), 100);
    EXPECT_TRUE(lines().empty());
    // Out of the game world the aircraft in hand counts only when it is the reserved one.
    uiSetInGameStandIn(false);
    // The plane is in hand but the player is out of the game world and nothing is reserved, so 700
    // goes to the default and the aircraft's own value stays unset.
    persSetPlayerVehicleStandIn(&plane_);
    type(".conv 700");
    EXPECT_EQ(appConv(), 700);
    EXPECT_EQ(storedConvergence(), -1);
    // The reserved aircraft does: its own value is stored, and nothing says it applies now.
    vehtypeSetTable({aircraft_});
    // The reserved weapon is matched through the vehicle type table, so the table has to hold the
    // aircraft before its spec is used as the id.
    GameClient::instance()->GetReservedWeapon().id = vehtypeSpec(aircraft_);
    chatResetHistoryForTest();
    type(".conv 650");
    // The client instance and the type table outlive the test and TearDown doesn't reset them.
    // They are put back before the ASSERT below, which could leave the test early.
    GameClient::instance()->GetReservedWeapon().id = 0;
    vehtypeSetTable({});
    EXPECT_EQ(storedConvergence(), 650);
    EXPECT_EQ(appConv(), 700);
    // One line instead of the two in the game world: "New convergence applies now." is left out.
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0], "Spit1 convergence set to 650m.");
}

TEST_F(VehicleCommands, OnlyTheAmmunitionGestureStartsFromTheChat)
{
    // started is a running total over the rows, not a count for one row, so the order matters. The
    // name has to match in full ("amm" starts nothing) but in either case, and it is passed on as
    // typed. Of the words after it just the first becomes the argument: "bob extra" gives "bob".
    const struct {
        const char* line;
        int started;
        const char* name;
        const char* argument;
    } rows[] = {{".emote wave", 0, "", ""},       {".emote", 0, "", ""},
                {".emote amm", 0, "", ""},        {".emote ammo", 1, "ammo", ""},
                {".em AMMObox 3", 2, "AMMObox", "3"}, {".emote ammo bob extra", 3, "ammo", "bob"}};
    for (const auto& r : rows) {
        type(r.line);
        EXPECT_EQ(fpsTrooperStandIn().startedEmotes, r.started) << r.line;
        if (r.started) {
            EXPECT_EQ(fpsTrooperStandIn().emoteName, r.name) << r.line;
            EXPECT_EQ(fpsTrooperStandIn().emoteArgument, r.argument) << r.line;
        }
    }
    // The gesture by itself asks for no ammunition; the .ammo command below does both.
    EXPECT_EQ(netJournalCount("vehRequestAmmo"), 0);
    type(".ammo now");
    EXPECT_EQ(fpsTrooperStandIn().startedEmotes, 4);
    EXPECT_EQ(fpsTrooperStandIn().emoteName, "ammo");
    // "now" goes to the request and not to the gesture, whose argument stays empty.
    EXPECT_EQ(fpsTrooperStandIn().emoteArgument, "");
    EXPECT_EQ(netJournalCount("vehRequestAmmo ammo now"), 1);
    EXPECT_EQ(lines().size(), 1u) << "only the request's answer (no vehicle: only ground vehicles may ask)";
}

TEST_F(VehicleCommands, AutopilotSpeedAndWingmanNeedAnOwnVehicle)
{
    // Without one: -1 and nothing printed or kept.
    type(".aspeed 100", -1);
    type(".wingman bob", -1);
    EXPECT_TRUE(lines().empty());
    EXPECT_STREQ(persGetWingman(), "");

    // own points into this object, so player has to live to the end of the test.
    FakePlayerVehicle player(VEH_TYPE_AIR);
    OwnVehicleState& own = *player.own();
    type(".aspeed 100");
    // The command takes miles per hour and the state keeps metres per second: 100 / 2.237 is about
    // 44.7.
    EXPECT_DOUBLE_EQ(own.autopilotSetSpeed, 100 / 2.237);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0], "Autopilot speed set to  100");
    // No number, a word, and a number too large for 32 bits: all three print the usage, and the
    // check after the loop shows that the speed set before is still there.
    const char* usage[] = {".aspeed", ".aspeed fast", ".aspeed 99999999999"};
    for (const char* line : usage) {
        chatResetHistoryForTest();
        type(line);
        ASSERT_EQ(lines().size(), 1u) << line;
        EXPECT_EQ(lines()[0], ".aspeed ClimbSpeedMPH") << line;
    }
    EXPECT_DOUBLE_EQ(own.autopilotSetSpeed, 100 / 2.237);

    chatResetHistoryForTest();
    type(".wingman");
    EXPECT_EQ(lines().back(), ".wingman callsign");
    // The 30 characters typed are cut to 20, a to t, and the answer shows the name as it was kept.
    type(".wingman abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_STREQ(persGetWingman(), "abcdefghijklmnopqrst");
    EXPECT_EQ(lines().back(), "wingman set to abcdefghijklmnopqrst");
}

// The argument is true or false in either case. True completes the groups other than basic, false
// clears basic too, and anything else changes nothing.
TEST_F(VehicleCommands, GraduateCompletesEveryGroupButBasicOrClearsThemAll)
{
    TutorialManager* t = TutorialManager::GetInstance();
    // Neither empty nor full, so both setting and clearing the basic group would show.
    t->SetCompleteMask("basic", 0x3);
    type(".graduate TRUE");
    EXPECT_EQ(lines().back(), "Basic training is compulsory, all other tutorial groups have been set to complete.");
    for (const char* group : {"infantry", "armor", "fighter"})
        EXPECT_EQ(t->CompleteMask(group), 0xFFFFFFFFull) << group;
    EXPECT_EQ(t->CompleteMask("basic"), 0x3u) << "basic untouched";
    type(".graduate false");
    EXPECT_EQ(lines().back(), "Set all tutorial groups to incomplete");
    for (const char* group : {"basic", "infantry", "armor", "fighter"})
        EXPECT_EQ(t->CompleteMask(group), 0u) << group;
    // A mixed mask again: the last check finds it unchanged after the two refused commands.
    t->SetCompleteMask("armor", 0x5);
    type(".graduate armor 2");
    EXPECT_EQ(lines().back(), "We no longer allow you to set individual tutorials to complete/incomplete.");
    type(".graduate");
    EXPECT_EQ(lines().back(), "You must specify true or false.");
    EXPECT_EQ(t->CompleteMask("armor"), 0x5u);
}

} // namespace
