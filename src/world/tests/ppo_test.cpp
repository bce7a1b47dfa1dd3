// Player-placed objects: "ppo.xml" files generated here, what a vehicle may build, the online
// exclusion of mobile spawns, the build life cycle and the preview colours.
#include "world/ppo.h"
#include "../../../tests/support/test_name.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "app/gmlp.h"
#include "core/fs.h"
#include "core/pref.h"
#include "net/mstatus.h"
#include "net/netjournal.h"
#include "net/vy7client.h"
#include "nurl/nurl.h"
#include "ui/chat_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One spec element from a table row.
struct SpecRow {
    int id, kind;
    const char* model;
    int leader;
    std::vector<std::string> rules; // "builder side=1 country=3" style
};

// Turns a row into the text of one spec element. The name is n plus the id and the cooldown is 30
// in every row, values that later checks rely on. Nothing is escaped, so rows must hold plain
// text.
std::string specXml(const SpecRow& r)
{
    std::string s = "  <spec id=\"" + std::to_string(r.id) + "\" kind=\"" + std::to_string(r.kind) + "\" name=\"n" +
                    std::to_string(r.id) + "\" model=\"" + r.model + "\" leader=\"" + std::to_string(r.leader) +
                    "\" cooldown=\"30\">\n";
    for (const std::string& rule : r.rules) {
        // The word before the first space is the tag and the rest are key=value pairs. The rule
        // "builder side=2 class=3" gives a builder element with the attributes side 2 and class 3.
        size_t sp = rule.find(' ');
        std::string tag = rule.substr(0, sp), attrs;
        // A rule without attributes needs this check: npos + 1 wraps to 0, and the whole rule
        // would be taken again as its attributes.
        std::string rest = sp == std::string::npos ? "" : rule.substr(sp + 1);
        size_t at = 0;
        while (at < rest.size()) {
            size_t end = rest.find(' ', at);
            std::string kv = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
            size_t eq = kv.find('=');
            attrs += " " + kv.substr(0, eq) + "=\"" + kv.substr(eq + 1) + "\"";
            // After the last pair there is no further space, so the position jumps to the end and
            // stops the loop.
            at = end == std::string::npos ? rest.size() : end + 1;
        }
        s += "    <" + tag + attrs + "/>\n";
    }
    return s + "  </spec>\n";
}

class Ppo : public ::testing::Test {
protected:
    std::string data;

    void SetUp() override
    {
        data = testing::TempDir() + "/ppo_" + testFileNamePart();
        fs::remove_all(data);
        fs::create_directories(data + "/vehicles/ground/groundman");
        fsSetMode(0);
        fsSetLooseDataDir(data);
        ASSERT_TRUE(obmainInit());
        // The log is shared by all tests, and the life cycle test compares it entry by entry.
        ppoHudLogClear();
    }
    void TearDown() override
    {
        // Cancelling goes first because the preview is an object of the manager that is shut down
        // below. The cooldown would otherwise carry over and refuse builds in the next test.
        ppoCancel(true);
        ppoSetCooldownEnd(0);
        obmainKill();
        fsSetLooseDataDir("");
    }
    // The prolog goes between the XML declaration and the root element, the one place where a
    // document type may stand.
    void write(const std::string& body, const std::string& prolog = "")
    {
        std::ofstream(data + "/" + PPOSpecLoader::kPath) << "<?xml version=\"1.0\"?>\n" << prolog << "<ppo>\n"
                                                         << body << "</ppo>\n";
    }
    void writeSpecs(const std::vector<SpecRow>& rows)
    {
        std::string body;
        for (const SpecRow& r : rows)
            body += specXml(r);
        write(body);
    }
};

// Within one rule every attribute given must match, and an attribute left out matches anything.
// Several rules are alternatives. Spec 7 is the mobile spawn: its builder rule says who may build
// it, its spawn rules who may spawn there.
const std::vector<SpecRow> kSpecs = {
    {1, 1, "sandbags", 0, {"builder side=1", "builder side=2 class=3"}},
    {2, 3, "atgun_pit", 1, {"builder country=3 class=1 type=5"}},
    {7, 7, "tent", 1, {"builder side=1", "spawn country=3 class=1", "spawn country=4 type=9"}},
    {9, 2, "wire", 0, {}}, // nobody may build it
};

TEST_F(Ppo, ConstructorReadsNothingFindSpecLoadsOnFirstUse)
{
    writeSpecs(kSpecs);
    PPOSpecLoader loader;
    // Creating the loader opens no file. The first lookup does, and it loads all the specs, not
    // just the one asked for.
    EXPECT_FALSE(loader.loaded());
    EXPECT_TRUE(loader.specs().empty());
    const PPOSpec* s = loader.findSpec(2);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(loader.loaded());
    EXPECT_EQ(s->number, 2);
    EXPECT_EQ(s->kind, 3);
    EXPECT_EQ(s->model, "atgun_pit");
    EXPECT_EQ(s->name, "n2");
    EXPECT_TRUE(s->requiresLeader);
    EXPECT_EQ(s->cooldown, 30);
    EXPECT_EQ(loader.specs().size(), 4u);
    EXPECT_EQ(loader.findSpec(3), nullptr);
}

struct ForRow {
    int side, country, vclass, vtype;
    bool online;
    std::vector<int> ids;
};

class PpoFor : public Ppo, public ::testing::WithParamInterface<ForRow> {};

TEST_P(PpoFor, SpecsApplyingToAVehicle)
{
    writeSpecs(kSpecs);
    const ForRow& r = GetParam();
    PPOSpecLoader loader;
    std::vector<const PPOSpec*> out;
    // The results are pointers to specs, so the loader has to live as long as they are used.
    int n = ppoSpecsFor(loader, r.side, r.country, r.vclass, r.vtype, &out, r.online);
    std::vector<int> ids;
    for (const PPOSpec* s : out)
        ids.push_back(s->number);
    EXPECT_EQ(ids, r.ids);
    EXPECT_EQ(n, int(r.ids.size()));
}

// Vehicle 1, 3, 1, 5 gets spec 1 by side, spec 2 by country, class and type, and spec 7 by side;
// online the mobile spawn 7 drops out. On side 2, class 3 opens spec 1 but closes spec 2, and
// class 1 does the reverse. Spec 9 has no builder rule and is never offered.
INSTANTIATE_TEST_SUITE_P(Vehicles, PpoFor,
                         ::testing::Values(ForRow{1, 3, 1, 5, false, {1, 2, 7}}, ForRow{1, 3, 1, 5, true, {1, 2}},
                                           ForRow{2, 3, 3, 5, false, {1}}, ForRow{2, 3, 1, 5, false, {2}},
                                           ForRow{2, 4, 2, 5, false, {}}, ForRow{1, 9, 9, 9, true, {1}}));

TEST_F(Ppo, MobileSpawnRulesAndKindCount)
{
    writeSpecs(kSpecs);
    ppoLoadSpecs();
    EXPECT_EQ(ppoKindCount(), 4);
    // Country 3 with class 1 matches the first spawn rule, which leaves the type open, so 44
    // passes. Country 4 has a rule on type alone: 9 passes with class 8, while type 8 fails.
    EXPECT_TRUE(ppoIsSpawnAllowed(7, 3, 1, 44));
    EXPECT_TRUE(ppoIsSpawnAllowed(7, 4, 8, 9));
    EXPECT_FALSE(ppoIsSpawnAllowed(7, 4, 8, 8));
    EXPECT_FALSE(ppoIsSpawnAllowed(7, 5, 1, 1));
    EXPECT_FALSE(ppoIsSpawnAllowed(1, 3, 1, 5)); // no spawn rules
    EXPECT_FALSE(ppoIsSpawnAllowed(99, 3, 1, 5));
}

TEST_F(Ppo, BadRowsAreLeftOutTheRestLoads)
{
    // Ids 0 and 70000 are out of range, x is no number and a kind of -2 is refused. The first spec
    // 5 loads and its repeat is dropped. The builder standing outside any spec is ignored, and
    // does not attach itself to a neighbour.
    write("  <spec id=\"0\" kind=\"1\" model=\"a\"/>\n"
          "  <spec id=\"70000\" kind=\"1\" model=\"a\"/>\n"
          "  <spec id=\"x\" kind=\"1\" model=\"a\"/>\n"
          "  <spec id=\"4\" kind=\"-2\" model=\"a\"/>\n"
          "  <spec id=\"5\" kind=\"1\" model=\"a\"><builder side=\"one\"/><builder side=\"2\"/></spec>\n"
          "  <spec id=\"5\" kind=\"2\" model=\"b\"/>\n"
          "  <builder side=\"1\"/>\n"
          "  <spec id=\"6\" kind=\"1\" model=\"c\"/>\n");
    PPOSpecLoader loader;
    ASSERT_TRUE(loader.loadFile());
    ASSERT_EQ(loader.specs().size(), 2u);
    EXPECT_EQ(loader.specs()[0].number, 5);
    EXPECT_EQ(loader.specs()[0].model, "a");
    // The rule with the word one for its side is left out on its own; its spec and the rule beside
    // it stay.
    ASSERT_EQ(loader.specs()[0].builders.size(), 1u);
    EXPECT_EQ(loader.specs()[0].builders[0].side, 2);
    EXPECT_EQ(loader.specs()[1].number, 6);
    EXPECT_TRUE(loader.specs()[1].builders.empty());
}

TEST_F(Ppo, NoExternalEntitiesOrDtdsAreRead)
{
    std::ofstream(data + "/secret.txt") << "SECRET";
    // The prolog names an outside document type, an entity read from a file and an entity with its
    // text inline. Only the inline one may be expanded, so the model reads plain and the name
    // lacks the file's text.
    std::string prolog = "<!DOCTYPE ppo SYSTEM \"http://127.0.0.1:9/ppo.dtd\" [\n"
                         "<!ENTITY leak SYSTEM \"file://" + data + "/secret.txt\">\n"
                         "<!ENTITY inner \"plain\">\n]>\n";
    write("  <spec id=\"3\" kind=\"1\" name=\"&leak;\" model=\"&inner;\"/>\n", prolog);
    PPOSpecLoader loader;
    loader.loadFile();
    const PPOSpec* s = loader.findSpec(3);
    ASSERT_NE(s, nullptr); // the spec still loads
    EXPECT_EQ(s->name.find("SECRET"), std::string::npos);
    EXPECT_EQ(s->model, "plain");
}

TEST_F(Ppo, MissingOrBrokenFileGivesNoSpecs)
{
    PPOSpecLoader loader;
    EXPECT_EQ(loader.findSpec(1), nullptr);
    // A failed load leaves the loader unloaded, even though a lookup has been tried.
    EXPECT_FALSE(loader.loaded());
    std::ofstream(data + "/" + PPOSpecLoader::kPath) << "<ppo><spec id=";
    // The cut-off file may be reported as a failure or as a load without specs; either is
    // accepted.
    EXPECT_FALSE(loader.loadFile() && !loader.specs().empty());
}

TEST_F(Ppo, BuildLifeCycle)
{
    writeSpecs(kSpecs);
    ppoLoadSpecs();
    // The preview's model: a one-node model registered in code.
    OBJECT* root = obNewWorldObject();
    obSetName(root, "sandbags");
    ASSERT_NE(obpoolRegisterModel("sandbags", root), nullptr);

    // For this vehicle online the list holds specs 1 and 2, at indexes 0 and 1.
    EXPECT_EQ(ppoSetPlacementList(1, 3, 1, 5, true), 2);
    EXPECT_EQ(ppoPlacementList().items[1].id, 2);
    EXPECT_TRUE(ppoPlacementList().items[1].requiresLeader);
    // Selection steps forward from index 0 to 1, then wraps to 0 after the last entry. A step of 0
    // just reports the current index.
    EXPECT_EQ(ppoSelectNext(1), 1);
    EXPECT_EQ(ppoSelectNext(1), 0); // wraps
    EXPECT_EQ(ppoSelectNext(0), 0);

    uint32_t state = 0, control = 0;
    int posture = 0;
    EXPECT_EQ(ppoBuild(&state, &control, &posture), 0); // nothing active
    // The selection has wrapped back to index 0, which is spec 1, so the preview takes the
    // sandbags model.
    OBJECT* preview = fpPPOCreate(0, nullptr, nullptr, nullptr, 1);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(ppoGetActive(), preview);
    EXPECT_STREQ(preview->name, "sandbags");
    EXPECT_EQ(ppoBuild(&state, &control, &posture), 1);
    EXPECT_EQ(ppoBuild(&state, &control, &posture), 1);
    EXPECT_EQ(ppoBuildSteps(), 2);
    // Building reports back through its arguments: the lowest state bit is set and the posture
    // becomes 1.
    EXPECT_EQ(state & 1u, 1u);
    EXPECT_EQ(posture, 1);
    EXPECT_EQ(fpPPOCreate(2, nullptr, nullptr, nullptr, 1), nullptr); // its model is missing

    // Refreshing drops the active preview at once, but the object itself is only queued and lives
    // until the releases run.
    ppoRefresh(1);
    EXPECT_EQ(ppoGetActive(), nullptr);
    obpoolRunReleases();
    EXPECT_FALSE(obIsRegistered(preview)); // released with the frame
    // The log is compared as a whole, so order counts: the view is switched off before the refresh
    // is reported.
    std::vector<std::string> expected = {"updatePrimaryView(true)", "updatePrimaryView(true)",
                                         "updatePrimaryView(true)", "updatePrimaryView(false)", "ppoRefresh"};
    EXPECT_EQ(ppoHudLog(), expected);

    ASSERT_NE(fpPPOCreate(1, nullptr, nullptr, nullptr, 1), nullptr);
    // Cancelling with false removes the preview and keeps the placement list. With true the list
    // is emptied as well, the current index becomes -1, and selecting has nothing to return.
    ppoCancel(false);
    EXPECT_EQ(ppoGetActive(), nullptr);
    EXPECT_EQ(ppoPlacementList().items.size(), 2u);
    ppoCancel(true);
    EXPECT_TRUE(ppoPlacementList().items.empty());
    EXPECT_EQ(ppoPlacementList().current, -1);
    EXPECT_EQ(ppoSelectNext(1), -1);
}

// The mission status's mobile-spawn group: kind and availability time on the transport clock.
TEST_F(Ppo, MobileSpawnAvailabilityStartsTheCooldownAndStopsTheBuild)
{
    writeSpecs(kSpecs);
    ppoLoadSpecs();
    OBJECT* root = obNewWorldObject();
    obSetName(root, "sandbags");
    ASSERT_NE(obpoolRegisterModel("sandbags", root), nullptr);
    ASSERT_NE(fpPPOCreate(1, nullptr, nullptr, nullptr, 1), nullptr);
    uint32_t state = 0, control = 0;
    int posture = 0;
    EXPECT_EQ(ppoGetBuild(), nullptr); // a preview alone is no build
    ASSERT_EQ(ppoBuild(&state, &control, &posture), 1);
    ASSERT_NE(ppoGetBuild(), nullptr);

    // The game clock is global, so it is saved here and put back at the end.
    const uint32_t savedFrame = gmlpFrameTime;
    gmlpFrameTime = 1000;
    Chat::MissionStatus status;
    struct Row {
        int kind;
        int64_t availableIn; // ms after the transport clock
        uint32_t cooldownEnd;
    } rows[] = {
        {1, 5000, 0},    // not a mobile spawn
        {7, 0, 0},       // already available
        {7, -300, 0},    // in the past
        {99, 5000, 0},   // no such specification
        {7, 5000, 6000}, // the mobile spawn: cool-down until the game clock catches up
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        status.fru.vars[0].i = r.kind;
        // The sum is made in signed numbers so that -300 gives a time just before the clock, and
        // is only then stored as unsigned.
        status.fru.vars[2].u = uint64_t(int64_t(nurlClock64) + r.availableIn);
        GameClient::instance()->ProcessMissionStatus(status);
        // The time left is carried over to the game clock: 5000 ms from now at 1000 gives 6000.
        // The refused rows come first, so each of them must leave the cooldown at 0.
        EXPECT_EQ(ppoCooldownEnd(), r.cooldownEnd);
        // The running build is stopped by the same row that starts the cooldown and by none of the
        // rows before it.
        EXPECT_EQ(ppoGetBuild() == nullptr, r.cooldownEnd != 0);
    }
    EXPECT_EQ(GameClient::instance()->GetMissionStatus(), &status);
    EXPECT_EQ(ppoBuild(&state, &control, &posture), 0); // refused during the cool-down
    // The last refused moment is 5999. At 6000 the build runs again without a new preview, so the
    // cooldown ended the build but kept the preview.
    gmlpFrameTime = 5999;
    EXPECT_EQ(ppoBuild(&state, &control, &posture), 0);
    gmlpFrameTime = 6000;
    EXPECT_EQ(ppoBuild(&state, &control, &posture), 1);
    gmlpFrameTime = savedFrame;
}

TEST_F(Ppo, PreviewColoursComeFromThePreferences)
{
    ppoLoadPreviewColours();
    // 65280 is 0x00FF00 and 255 is 0x0000FF, so each colour has a single byte set.
    EXPECT_EQ(ppoPreviewColour(true), 65280u);
    EXPECT_EQ(ppoPreviewColour(false), 255u);
}

TEST_F(Ppo, PlacementTextMessagesAndPopup)
{
    writeSpecs(kSpecs);
    ppoLoadSpecs();
    OBJECT* root = obNewWorldObject();
    obSetName(root, "sandbags");
    ASSERT_NE(obpoolRegisterModel("sandbags", root), nullptr);
    // The journal is counted below, so entries from earlier steps must not be in it.
    netJournalClear();

    // Game event 29 with a given text, else with the placement's stored text.
    ppoNotify("Building");
    ppoSetPlacementText("Too close to a tree");
    ppoHudEvent(nullptr);
    EXPECT_EQ(netJournalCount("uiGameEventCall 29 Building"), 1);
    EXPECT_EQ(netJournalCount("uiGameEventCall 29 Too close to a tree"), 1);

    // Messages are localised; their arguments are text, never a format.
    uiLocSetStandIn("ppos.test.built", "Built {1} at {2}");
    // The first argument looks like printf conversions. It must come out unchanged in place of
    // {1}, while the second fills {2}.
    ppoShowMessage("ppos.test.built", {"%s%n", "Tower Hill"});
    ppoShowMessage(nullptr);
    EXPECT_EQ(netJournalCount("chatPrintLocArgs -1 -1 -256 Built %s%n at Tower Hill"), 1);
    uiLocClearStandIns();

    // The popup opens only for the active preview.
    EXPECT_EQ(ppoInitPopup(nullptr), 0);
    // This is the model's own root, not an instance of it, so it is refused even when a preview of
    // the same model is active, as checked again below.
    EXPECT_EQ(ppoInitPopup(root), 0);
    OBJECT* preview = fpPPOCreate(1, nullptr, nullptr, nullptr, 1);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(ppoPlacementText(), ""); // a new build starts without a status
    EXPECT_EQ(ppoInitPopup(root), 0);
    EXPECT_EQ(ppoInitPopup(preview), 1);
    // The popup shows the spec's name, which the helper wrote as n plus the id. Cancelling clears
    // it.
    EXPECT_EQ(ppoPopupText(), "n1");
    EXPECT_EQ(netJournalCount("uiCallScriptFunction openPpoPopup(1, \"n1\")"), 1);
    ppoCancel(false);
    EXPECT_EQ(ppoPopupText(), "");
    EXPECT_EQ(ppoInitPopup(preview), 0);
}

TEST_F(Ppo, PendingPlacementClosesOnArrivalTimeOrLoss)
{
    writeSpecs(kSpecs);
    ppoLoadSpecs();
    OBJECT* root = obNewWorldObject();
    obSetName(root, "sandbags");
    ASSERT_NE(obpoolRegisterModel("sandbags", root), nullptr);
    const uint32_t savedClock = gmlpFrameTime;

    ppoMarkPending(); // nothing active: nothing pending
    EXPECT_FALSE(ppoIsPending());
    EXPECT_FALSE(ppoPendingCheck());

    // A pending placement closes once 30000 ms have passed: 29999 keeps it open, 30000 closes it.
    // The last two rows cross the wrap of the 32-bit clock. From 0xFFFFF000 to 0x1000 is 4096 +
    // 4096 = 8192 ms, and the final row is exactly 30000, so the elapsed time must be an unsigned
    // difference.
    struct Row {
        uint32_t since, now;
        bool close;
    } rows[] = {{1000, 1000, false}, {1000, 30999, false}, {1000, 31000, true}, {0xFFFFF000u, 0x1000u, false},
                {0xFFFFF000u, 30000u - 0x1000u, true}};
    for (const Row& r : rows) {
        ASSERT_NE(fpPPOCreate(1, nullptr, nullptr, nullptr, 1), nullptr);
        gmlpFrameTime = r.since;
        ppoMarkPending();
        EXPECT_TRUE(ppoIsPending());
        gmlpFrameTime = r.now;
        EXPECT_EQ(ppoPendingCheck(), r.close) << r.since << " " << r.now;
        // Cancelling also ends the pending state, so each row starts from nothing.
        ppoCancel(false);
        EXPECT_FALSE(ppoIsPending());
    }

    // The placed object of its specification closes it; another one doesn't.
    gmlpFrameTime = 5000;
    OBJECT* preview = fpPPOCreate(1, nullptr, nullptr, nullptr, 1);
    ppoMarkPending();
    // Spec 2 was placed while spec 1 is pending, so preview and pending state both stay.
    ppoPlaced(2);
    EXPECT_EQ(ppoGetActive(), preview);
    ppoPlaced(1);
    EXPECT_EQ(ppoGetActive(), nullptr);
    EXPECT_FALSE(ppoIsPending());
    ppoPlaced(1); // nothing pending: nothing happens

    // A preview that went away leaves a placement that must close.
    preview = fpPPOCreate(1, nullptr, nullptr, nullptr, 1);
    ppoMarkPending();
    obpoolQueueRelease(preview);
    obpoolRunReleases();
    // The clock has not moved since the placement was marked, so it is the lost preview that
    // closes it and not the time limit.
    EXPECT_TRUE(ppoPendingCheck());
    gmlpFrameTime = savedClock;
}

// Ballistic energy is divided by four in whole numbers: 4000 gives 1000 and 3 gives 0. Torpedo and
// knife do no damage, and the other listed types pass their energy on unchanged. Zero or negative
// energy and unknown types such as 11 or -1 give 0.
TEST_F(Ppo, DamageFromEnergyByAmmunitionType)
{
    struct Row {
        int type, energy, damage;
    } rows[] = {
        {PPO_AMMO_BALLISTIC, 4000, 1000}, {PPO_AMMO_BALLISTIC, 3, 0},     {PPO_AMMO_GRENADE, 5000, 5000},
        {PPO_AMMO_AIRBURST, 10, 10},      {PPO_AMMO_BOMB, 2000000, 2000000}, {PPO_AMMO_TORPEDO, 9000, 0},
        {PPO_AMMO_ROCKET, 70, 70},        {PPO_AMMO_PLACED, 800, 800},     {PPO_AMMO_NUKE, 1, 1},
        {PPO_AMMO_KNIFE, 500, 0},         {PPO_AMMO_MORTAR, 600, 600},     {PPO_AMMO_ARTILLERY, 900, 900},
        {PPO_AMMO_GRENADE, 0, 0},         {PPO_AMMO_GRENADE, -50, 0},      {11, 500, 0},
        {-1, 500, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ppoDamageFromEnergy(r.type, r.energy), r.damage) << r.type << " " << r.energy;
}

} // namespace
