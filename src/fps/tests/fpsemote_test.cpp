// Emotes from chat, received resupplies and the resupply area, with the interface's events and
// chat lines recorded.
#include "fps_fixture.h"

#include "character/fpweapon.h"
#include "fps/fpsarms.h"
#include "fps/fpsemote.h"
#include "veh/vehmount.h"
#include "weap/weap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Collects what the emote and resupply code reports to the outside. The hooks in recordingWorld
// append events and chat lines here, and the tests read them back or clear them between steps.
struct Told {
    std::vector<std::pair<int, std::string>> events;
    std::vector<std::string> chat;
    bool tutorial = false;
};
Told& told()
{
    // One static object, because the hooks capture nothing and need a place they can reach from
    // anywhere.
    static Told t;
    return t;
}

FPSEmoteWorld recordingWorld()
{
    FPSEmoteWorld w{};
    // An event may come without text; null is stored as an empty string, since building a
    // std::string from null is undefined.
    w.event = [](int code, const char* text) { told().events.push_back({code, text ? text : ""}); };
    w.chat = [](uint32_t, const char* text) { told().chat.push_back(text); };
    w.localised = [](const char* key) -> const char* {
        // Static, so that the returned pointer stays valid after the call. The next lookup
        // overwrites it.
        static std::string text;
        // The resupply text has a bare percent sign besides its %s. Run through a printf-style
        // call it would come out wrong, so the test can tell plain substitution from formatting.
        // Other keys come back as "loc " and the key, which shows which one was asked for.
        text = std::strcmp(key, "resupply.received") == 0 ? std::string("%s resupplied you (100% sure)")
                                                           : "loc " + std::string(key);
        return text.c_str();
    };
    w.tutorial = [] { return told().tutorial; };
    return w;
}

// Installs the recording hooks and resets the resupply state and weapon tables around each test,
// because all of them are global. The rifle's resupply share of 0.5 and clip of 5 are the numbers
// behind the expected round counts.
class Emotes : public fpsfix::Soldier {
protected:
    void SetUp() override
    {
        Soldier::SetUp();
        told() = Told{};
        fpFPSEmoteWorld() = recordingWorld();
        fpFPSResupply() = FPSResupplyState{};
        rifle.clipSize = 5;
        rifle.InfResupply = 0.5f;
        for (int id = 0; id < NUM_WEAPONS; ++id)
            fpResetWeaponData(fpWeaponData(id));
    }
    void TearDown() override
    {
        // Puts the default hooks back, so later tests do not report into this recorder.
        fpFPSEmoteWorld() = fpFPSDefaultEmoteWorld();
        fpFPSResupply() = FPSResupplyState{};
        for (int id = 0; id < NUM_WEAPONS; ++id)
            fpResetWeaponData(fpWeaponData(id));
        Soldier::TearDown();
    }
    FPSState& st() { return fpFPSGetState(); }
    // Runs the function and returns what it wrote to stderr, where the log goes. Calls must not be
    // nested, since gtest allows one stderr capture at a time.
    static std::string captured(const std::function<void()>& f)
    {
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }
    // Row 0: a rifle whose group holds `rounds` of 20.
    void carryRifle(int rounds)
    {
        // The slot number leads to the weapon id and its clip data, while the vehicle group
        // supplies the rounds and the resupply share. Both sides have to be filled in for a refill
        // to work.
        st().slotWeapons[0] = KAR98K;
        fpWeaponData(KAR98K)->clipBullets = 5;
        VehicleWeaponSlot& g = soldier.weaponSlots[0];
        g.weapon = &rifle;
        g.fullLoad[0] = 20;
        g.rounds[0] = int16_t(rounds);
    }
    weaponType rifle{};
};

// A resupplied light mortar whose kind in use is still empty turns to the kind that got rounds.
TEST_F(Emotes, AResuppliedMortarTurnsToTheKindThatGotRounds)
{
    carryRifle(0);
    st().slotWeapons[0] = LTMORTAR_DE;
    fpWeaponData(LTMORTAR_DE)->weaponType = FPS_WEAPONTYPE_LTMORTAR;
    fpWeaponData(LTMORTAR_DE)->clipBullets = 1;
    VehicleWeaponSlot& g = soldier.weaponSlots[0];
    g.fullLoad[0] = 0;
    g.fullLoad[1] = 20;
    g.currentBelt = 0;
    captured([] { fpFPSReceiveResupply("Baker", nullptr); });
    // Checked first, since the turn to kind 1 means nothing unless that kind really got rounds.
    ASSERT_GT(g.rounds[1], 0);
    EXPECT_EQ(g.currentBelt, 1);
}

// An id of 0 marks a refused row. Names match in any case, and the salute's id depends on the
// infantry type, from 7 to 10. Force lets a full-body emote start while moving, but not while
// sitting.
TEST_F(Emotes, NamesTheirTablesAndTheRefusals)
{
    const struct {
        const char* name;
        int infantryType;
        uint32_t flags;
        float speed;
        int force;
        int id;
        const char* log;
    } rows[] = {
        {"SALUTE", GERMAN_INFANTRY, FPS_STATE_FRESH, 0, 0, 7, "Starting emote SALUTE, id = 7, type = 2"},
        {"salute", FRENCH_INFANTRY, FPS_STATE_FRESH, 0, 0, 8, "id = 8, type = 2"},
        {"Salute", BRITISH_INFANTRY, FPS_STATE_FRESH, 0, 0, 9, "id = 9, type = 2"},
        {"salute", BRITISH_HC, FPS_STATE_FRESH, 0, 0, 10, "id = 10, type = 2"},
        {"attention", GERMAN_INFANTRY, FPS_STATE_FRESH, 0, 0, 14, "id = 14, type = 2"},
        {"halt", GERMAN_INFANTRY, FPS_STATE_FRESH, 0, 0, 3, "Starting emote halt, id = 3, type = 1"},
        {"DOUBLE", GERMAN_INFANTRY, FPS_STATE_FRESH, 0, 0, 0, "Bad emote DOUBLE passed to start emote"},
        {"dance", GERMAN_INFANTRY, FPS_STATE_FRESH, 0, 0, 0, "Bad emote dance passed to start emote"},
        {"cheer", GERMAN_INFANTRY, FPS_STATE_FORWARD | FPS_STATE_STAND, 1, 0, 0,
         "Tried to play fullbody emote while moving (cheer)"},
        {"cheer", GERMAN_INFANTRY, FPS_STATE_FORWARD | FPS_STATE_STAND, 1, 1, 12, "id = 12, type = 2"},
        {"halt", GERMAN_INFANTRY, FPS_STATE_FORWARD | FPS_STATE_STAND, 1, 0, 3, "id = 3, type = 1"},
        {"cheer", GERMAN_INFANTRY, FPS_STATE_FRESH | FPS_STATE_SEATED, 0, 1, 0,
         "Tried to play fullbody emote while sitting (cheer)"},
        {"halt", GERMAN_INFANTRY, FPS_STATE_PRONE | FPS_STATE_FORWARD, 1, 0, 0,
         "Tried to play prone combat emote while moving (halt)"},
        {"halt", GERMAN_INFANTRY, FPS_STATE_KILLED, 0, 0, 0, "No emotes while dead! (halt)"},
        {"halt", GERMAN_INFANTRY, FPS_STATE_FRESH | FPS_STATE_SWIMMING, 0, 0, 0, "No emotes while swimming! (halt)"},
        {"halt", GERMAN_INFANTRY, FPS_STATE_FRESH | FPS_STATE_RELOADING, 0, 0, 0, "No emotes while reloading! (halt)"},
        {"halt", GERMAN_INFANTRY, FPS_STATE_FRESH | FPS_STATE_EMOTE, 0, 0, 0, "Emote already playing! (halt)"},
    };
    // The state is written afresh for each row. A started emote leaves its id and flag behind, and
    // the next row would be refused as already playing.
    for (const auto& r : rows) {
        st().ready = true;
        st().emoteId = 0;
        st().infantryType = r.infantryType;
        st().stateFlags = r.flags;
        st().forwardSpeed = r.speed;
        told().chat.clear();
        const std::string log = captured([&] { fpFPSStartEmote(r.name, "", r.force); });
        EXPECT_NE(log.find(r.log), std::string::npos) << r.name << ": " << log;
        EXPECT_EQ(st().emoteId, r.id) << r.name;
        if (r.id) {
            EXPECT_TRUE(st().stateFlags & FPS_STATE_EMOTE);
            // Ids from 7 up are full-body emotes: they last 4 seconds and lock movement. Lower ids
            // last 3 seconds and leave him free to move.
            EXPECT_FLOAT_EQ(st().emoteDuration, r.id >= 7 ? 4.0f : 3.0f);
            ASSERT_EQ(told().chat.size(), 1u);
            // The chat text's key is counted from the first id of each kind: id 7 gives 10000, id
            // 10 gives 10003, and id 3 gives 10102.
            const int key = r.id >= 7 ? 10000 + r.id - 7 : 10100 + r.id - 1;
            EXPECT_EQ(told().chat[0], "loc " + std::to_string(key)) << r.name;
            EXPECT_EQ(bool(st().stateFlags & FPS_STATE_MOVE_LOCKED), r.id >= 7) << "a full-body emote holds him";
        } else {
            EXPECT_TRUE(told().chat.empty()) << r.name;
        }
    }
    // With the system not ready even a forced emote is refused and logged. The empty name is tried
    // in the same state and logs nothing, so that test comes before the ready test.
    st().ready = false;
    EXPECT_NE(captured([] { fpFPSStartEmote("halt", "", 1); }).find("FPS system not ready! (halt)"),
              std::string::npos);
    EXPECT_EQ(captured([] { fpFPSStartEmote("", "", 1); }), "") << "an empty name does nothing";
}

// The first resupply adds half of 20 to the 2 rounds, which makes 12. The name contains format
// marks and must come through the log, the chat line and the event unchanged.
TEST_F(Emotes, AResupplyWithinFiveSecondsOfTheLastIsSuppressed)
{
    carryRifle(2);
    const std::string first = captured([] { fpFPSReceiveResupply("Sgt %n %s Baker", nullptr); });
    EXPECT_NE(first.find("Sgt %n %s Baker just resupplied me"), std::string::npos) << first;
    EXPECT_EQ(soldier.weaponSlots[0].rounds[0], 12) << "half of the 20 the group takes";
    EXPECT_EQ(fpWeaponData(KAR98K)->roundsInWeapon, 5) << "the clip filled from the magazine";
    ASSERT_EQ(told().chat.size(), 1u);
    EXPECT_EQ(told().chat[0], "Sgt %n %s Baker resupplied you (100% sure)") << "the name is a value, never a format";
    ASSERT_EQ(told().events.size(), 1u);
    EXPECT_EQ(told().events[0], (std::pair<int, std::string>{17, "Sgt %n %s Baker"}));
    // The limit is inclusive: at exactly 5000 ms the resupply is still suppressed, and at 5001 it
    // counts.
    const struct {
        int after;
        bool counted;
    } rows[] = {{5000, false}, {5001, true}};
    for (const auto& r : rows) {
        // The clock is moved on, and moved back after a suppressed call, so both rows are measured
        // from the same first resupply.
        gmlpFrameTime += uint32_t(r.after);
        const int before = soldier.weaponSlots[0].rounds[0];
        const std::string log = captured([] { fpFPSReceiveResupply("Baker", nullptr); });
        EXPECT_EQ(log.find("Repeat resupply from Baker suppressed") != std::string::npos, !r.counted) << r.after;
        EXPECT_EQ(soldier.weaponSlots[0].rounds[0] > before, r.counted) << r.after;
        if (!r.counted)
            gmlpFrameTime -= uint32_t(r.after); // the suppressed one leaves the stamp alone
    }
    // Full: nothing refilled, nothing said, but the stamp moves on.
    soldier.weaponSlots[0].rounds[0] = 20;
    gmlpFrameTime += 6000;
    told() = Told{};
    fpFPSReceiveResupply("Baker", nullptr);
    EXPECT_TRUE(told().chat.empty());
    EXPECT_EQ(st().lastResupplyTime, int32_t(gmlpFrameTime));
    // A long name is cut, not overrun.
    gmlpFrameTime += 6000;
    // The name is far longer than the log keeps. Only a run of 63 letters is required, so the test
    // checks the cut without fixing the rest of the line.
    const std::string longName(500, 'x');
    EXPECT_NE(captured([&] { fpFPSReceiveResupply(longName.c_str(), nullptr); }).find(std::string(63, 'x')),
              std::string::npos);
    // A vehicle's handle fills its whole field, unterminated: it is copied, not read past.
    gmlpFrameTime += 6000;
    Vehicle box;
    // Copies exactly the size of the field, so no terminator is written after the text. The log
    // must still show the whole handle and nothing read from beyond it.
    std::memcpy(box.handle, "QuartermasterX", sizeof box.handle);
    EXPECT_NE(captured([&] { fpFPSOnResupplyFromVehicle(&box); }).find("QuartermasterX just resupplied me"),
              std::string::npos);
    testing::internal::CaptureStderr();
    // A null vehicle is reported in the log and then ignored.
    fpFPSOnResupplyFromVehicle(nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Null vehicle tried to resupply me?!!"), std::string::npos);
}

// The zone is measured from where the resupply was received, with R = 100. Passing 0.2 R, which is
// 20, raises event 5 once, and coming back inside raises 22 once. Passing R raises 6 and drops the
// stored place, so a later return raises nothing.
TEST_F(Emotes, TheResupplyAreaRaisesItsEventsByDistance)
{
    carryRifle(2);
    setTuning(112, 100); // R
    soldier.slotFlags[0][0] = 1; // the slot's resupply mark
    pos()[0] = 1000, pos()[1] = 2000;
    fpFPSReceiveResupply("Baker", nullptr);
    ASSERT_EQ(fpFPSResupply().position[0], 1000.0f);
    EXPECT_EQ(told().events.back().first, 4) << "a stored position: event 4";
    // Forgets the events of the resupply itself, so each row sees only what its own check raised.
    told() = Told{};
    const struct {
        double x;
        std::vector<int> events;
        const char* what;
    } rows[] = {
        {1010, {}, "well inside"},
        {1030, {5}, "beyond 0.2 R"},
        {1040, {}, "once"},
        {1010, {22}, "back inside"},
        {1010, {}, "and only once"},
        {1101, {6}, "beyond R"},
        {1010, {}, "forgotten: nothing more"},
    };
    for (const auto& r : rows) {
        told().events.clear();
        pos()[0] = r.x;
        // Each row moves on by the full 200 ms, the shortest gap at which the check runs again.
        gmlpFrameTime += 200;
        fpFPSCheckResupplyZone(&soldier);
        std::vector<int> codes;
        for (const auto& e : told().events)
            codes.push_back(e.first);
        EXPECT_EQ(codes, r.events) << r.what;
    }
    EXPECT_EQ(soldier.slotFlags[0][0], 0u) << "leaving the area takes the marks";
    // At most every 200 ms.
    fpFPSReceiveResupply("Baker", nullptr);
    gmlpFrameTime += 6000;
    soldier.slotFlags[0][0] = 1;
    soldier.weaponSlots[0].rounds[0] = 2;
    pos()[0] = 1000;
    fpFPSReceiveResupply("Baker", nullptr);
    pos()[0] = 1050;
    gmlpFrameTime += 200;
    told().events.clear();
    fpFPSCheckResupplyZone(&soldier);
    // He is back inside, which would raise event 22, but only 199 ms have passed. The check is
    // skipped, and the 5 from the call before stays the only event.
    pos()[0] = 1000;
    gmlpFrameTime += 199;
    fpFPSCheckResupplyZone(&soldier);
    ASSERT_EQ(told().events.size(), 1u) << "the second check came too soon";
    EXPECT_EQ(told().events[0].first, 5);
}

TEST_F(Emotes, TheFastSquareRootDecidesAtTheRadius)
{
    // sqrt(3600) by the bit trick is 60.125 (not 60): a radius of 60.1 is already left.
    carryRifle(2);
    // The true distance of 60 is less than 60.1, so an exact root would keep him inside the area.
    // Event 6 shows that the approximate root decides.
    setTuning(112, 60.1);
    soldier.slotFlags[0][0] = 1;
    pos()[0] = 1000;
    fpFPSReceiveResupply("Baker", nullptr);
    told() = Told{};
    pos()[0] = 1060;
    gmlpFrameTime += 200;
    fpFPSCheckResupplyZone(&soldier);
    ASSERT_EQ(told().events.size(), 1u);
    EXPECT_EQ(told().events[0].first, 6);
}

} // namespace

namespace {

// The room test is a global hook that the dismount cases replace, so the real one is put back
// after each test.
class Riding : public fpsfix::Soldier {
protected:
    void TearDown() override
    {
        fpFPSRoomToRiseHook() = [](bool) { return fpFPSRoomToRise(); };
        Soldier::TearDown();
    }
    FPSState& st() { return fpFPSGetState(); }
};

// Getting on replaces the posture with the riding state and clears the pending mark; getting off
// picks the posture for which there is room.
TEST_F(Riding, GettingOnSetsTheRidingStateAndGettingOffFindsRoomForAPosture)
{
    for (bool dead : {false, true}) {
        st() = FPSState{};
        st().ready = true;
        st().stateFlags = FPS_STATE_FRESH | (dead ? FPS_STATE_DEAD : 0u);
        st().ridePending = true;
        st().viewFlags = FPS_VIEW_FREEZE_RECOIL;
        EXPECT_EQ(fpFPSStartRiding(), 0) << "no riding sound in the tables";
        EXPECT_TRUE(st().riding);
        EXPECT_FALSE(st().ridePending);
        // The whole flag word is compared. The two values differ only by 0x8000, so the dead flag
        // survives mounting and the rest is the same for both.
        EXPECT_EQ(st().stateFlags, dead ? 0x1108011u : 0x1100011u);
        EXPECT_FALSE(st().viewFlags & FPS_VIEW_FREEZE_RECOIL);
        // Zero flags show that a second call returns early, since setting the riding state again
        // would fill them in.
        st().stateFlags = 0;
        fpFPSStartRiding();
        EXPECT_EQ(st().stateFlags, 0u) << "already riding: nothing";
    }
    // The prone test first: room to rise, then the crouch test decides.
    const struct {
        bool roomFromProne, roomToStand;
        uint32_t posture;
        int pose;
    } rows[] = {{true, true, FPS_STATE_STAND, 0}, {true, false, FPS_STATE_CROUCH, 1}, {false, true, FPS_STATE_PRONE, 2}};
    // Static, so that the hook can read it without a capture. It is pointed at the current row's
    // answers before the hook is called.
    static const bool* room;
    for (const auto& r : rows) {
        // Index 1 answers the prone question and index 0 the standing one, matching the hook's
        // choice below.
        const bool answers[2] = {r.roomToStand, r.roomFromProne};
        room = answers;
        fpFPSRoomToRiseHook() = [](bool prone) { return room[prone ? 1 : 0]; };
        st() = FPSState{};
        st().ready = true;
        st().riding = st().parachuteReady = true;
        st().stateFlags = 0x1100011u;
        // Hidden beforehand, so the later check proves that getting off shows the weapon again.
        st().drawWeapon = false;
        EXPECT_EQ(fpFPSStopRiding(), 0);
        EXPECT_FALSE(st().riding || st().parachuteReady || st().ridePending);
        EXPECT_EQ(st().stateFlags & (FPS_STATE_STAND | FPS_STATE_CROUCH | FPS_STATE_PRONE), r.posture) << r.pose;
        EXPECT_FALSE(st().stateFlags & FPS_STATE_MOVE_LOCKED);
        EXPECT_EQ(st().poseTarget, r.pose);
        EXPECT_TRUE(st().drawWeapon) << "the weapon is shown again";
        EXPECT_EQ(st().lastDismountTime, int(gmlpFrameTime));
    }
}

} // namespace
