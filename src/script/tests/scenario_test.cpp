// The scenario manager's flags and options, and the definition text: every keyword's fields,
// fallback formats, minimums, the area and boundary extension and refused lines.
#include "script_fixture.h"

#include "script/scenario.h"

#include "core/rand.h"

#include <clocale>
#include <cmath>

namespace {

// Feeds definition lines to the scenario manager and checks the objects, lists, flags and return
// values that result. AddContent parses one line and returns an index, or -1 when it refuses the
// line; last() then hands out the newest object as its concrete type. The manager is a single
// shared instance, so reset() runs before and after each test to keep state from leaking. The
// derived fixtures further down add a running rules script with a test clock, and folders on disk
// for terrain lookup.
class Scenario : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        reset();
    }
    void TearDown() override
    {
        reset();
        ScriptTest::TearDown();
    }
    // Brings back the state the tests start from: no objects, no scenario, no flags, team 1.
    // Round, stage, clock and terrain are not covered, so the derived fixtures restore those
    // themselves.
    void reset()
    {
        m()->ClearObjects();
        m()->SetActive(false);
        m()->SetFlags(0);
        m()->defaultTeam = 1;
    }
    static ScenarioManager* m() { return ScenarioManager::GetInstance(); }
    // Needs at least one object, since back() on an empty list is undefined. A different concrete
    // type gives null, so a test that picks the wrong type fails instead of reading foreign
    // fields.
    template <typename T> T* last() { return dynamic_cast<T*>(m()->objects.back().get()); }
};

TEST_F(Scenario, SetFlagChangesOnlyWhatItReportsAndNeedsAScenario)
{
    // No scenario is active yet, so the flag is refused and nothing is stored for later.
    EXPECT_FALSE(m()->SetFlag(ScenarioManager::ENEMY_ICONS));
    EXPECT_FALSE(m()->HasFlag(ScenarioManager::ENEMY_ICONS));
    m()->SetActive(true);
    EXPECT_TRUE(m()->SetFlag(4, true));
    EXPECT_TRUE(m()->HasFlag(4));
    EXPECT_FALSE(m()->SetFlag(4, true)) << "already set";
    EXPECT_TRUE(m()->SetFlag(4, false));
    EXPECT_FALSE(m()->HasFlag(4));
    EXPECT_FALSE(m()->SetFlag(4, false)) << "a clear bit";
    EXPECT_TRUE(m()->SetFlag(2 | 4, true));
    // Setting demands that all the named bits are clear. Bit 4 is already set, so the call fails
    // and bit 8 stays clear as well, instead of being set halfway.
    EXPECT_FALSE(m()->SetFlag(4 | 8, true)) << "one of the bits is set: nothing changes";
    EXPECT_FALSE(m()->HasFlag(8));
    // Clearing is looser than setting: one set bit among those named is enough. From 2 | 4 = 6,
    // taking away 4 | 8 leaves 2.
    EXPECT_TRUE(m()->SetFlag(4 | 8, false));
    EXPECT_EQ(m()->flags, 2u);
    m()->SetActive(false);
    EXPECT_FALSE(m()->HasFlag(2)) << "no scenario: no flag";
}

TEST_F(Scenario, OptionsSetFlagsOnlyForTrueAndEveryOptionReachesTheRulesScript)
{
    write("lua/tutorials/rules.lua", "seen = {}\n"
                                     "function onset(self, name, value) seen[#seen + 1] = name .. '=' .. value return 1 end\n");
    tm()->Start("rules");
    ASSERT_TRUE(tm()->IsRunning());
    // The handler is added from C++ here, not by the script. It gets each option as a name and
    // value pair and records them in order of arrival.
    tm()->AddHandler(TUT_EVENT_SET, "onset", "");

    // The script hears this option although the flag is not set, so it appears first in the joined
    // list below.
    m()->SetOption("enemyicons", "TRUE");
    EXPECT_FALSE(m()->HasFlag(ScenarioManager::ENEMY_ICONS)) << "flags wait for a scenario";
    m()->SetActive(true);
    m()->SetOption("EnemyIcons", "TRUE");
    EXPECT_TRUE(m()->HasFlag(ScenarioManager::ENEMY_ICONS));
    m()->SetOption("enemydeaths", "false");
    m()->SetOption("enemyicons", "false");
    EXPECT_FALSE(m()->HasFlag(ScenarioManager::ENEMY_DEATHS));
    EXPECT_TRUE(m()->HasFlag(ScenarioManager::ENEMY_ICONS)) << "false clears nothing";
    const struct {
        const char* name;
        uint32_t bit;
    } table[] = {{"fastenemyicons", 8}, {"firingenemyicons", 16}, {"hideproneenemyicons", 32},
                 {"enemyicontypeonly", 64}, {"enemydeaths", 2}};
    // Each option is tied to its exact bit, so renumbering a flag breaks this test.
    for (const auto& row : table) {
        m()->SetOption(row.name, "true");
        EXPECT_TRUE(m()->HasFlag(row.bit)) << row.name;
    }
    // Both kinds of quote must arrive unchanged. That works if the value is passed as an argument,
    // not if it is pasted into Lua source.
    m()->SetOption("callsign", "it's \"x\"");
    tm()->RunCode("joined = table.concat(seen, ';')");
    EXPECT_EQ(global(tm()->machine(), "joined"), "enemyicons=TRUE;EnemyIcons=TRUE;enemydeaths=false;enemyicons=false;fastenemyicons=true;"
                    "firingenemyicons=true;hideproneenemyicons=true;enemyicontypeonly=true;enemydeaths=true;"
                    "callsign=it's \"x\"");
}

TEST_F(Scenario, SideColoursAndHeadings)
{
    // The text is written red first, but red lands in the lowest byte: 0x10, 0x20, 0x30 become
    // 0x302010.
    EXPECT_EQ(scenParseSideColor("#102030"), 0x302010u);
    EXPECT_EQ(scenParseSideColor("allied"), 0xFFFFu);
    EXPECT_EQ(scenParseSideColor("axis"), 0xFFu);
    EXPECT_EQ(scenParseSideColor("friendly"), 0xFFFFu);
    EXPECT_EQ(scenParseSideColor("ENEMY"), 0xFFu);
    // Unknown words, a hex text that is too short and null all give the same fallback colour.
    EXPECT_EQ(scenParseSideColor("xyz"), 0xFF00FF00u);
    EXPECT_EQ(scenParseSideColor("#12"), 0xFF00FF00u);
    EXPECT_EQ(scenParseSideColor(nullptr), 0xFF00FF00u);
    // allied and axis depend on the player's team. With team 2 the two colours change places
    // compared with team 1 above.
    m()->defaultTeam = 2;
    EXPECT_EQ(scenParseSideColor("allied"), 0xFFu);
    EXPECT_EQ(scenParseSideColor("axis"), 0xFFFFu);
    EXPECT_EQ(m()->GetOtherTeam(), 1);
    m()->defaultTeam = 1;
    EXPECT_EQ(m()->GetOtherTeam(), 2);
    // The three results equal half a turn minus the heading: 180 - 90 = 90, 180 - 0 = 180 and 180
    // - 270 = -90 degrees, in radians.
    EXPECT_NEAR(scenHeadingToRadians(90), M_PI / 2, 1e-12);
    EXPECT_NEAR(scenHeadingToRadians(0), M_PI, 1e-12);
    EXPECT_NEAR(scenHeadingToRadians(270), -M_PI / 2, 1e-12);
}

TEST_F(Scenario, PlaceTakesFiltersAndFallsBackToTheModelFirst)
{
    // The numbers behind the keyword are the team and round filters. A stage that is not given
    // stays 0. After name and model come ten numbers, of which the sixth is the heading and the
    // last the value.
    EXPECT_EQ(m()->AddContent("place.1.2 barn1 farmhouse 100 200 5 0 0 90 1 1 1 0"), 0);
    auto* barn = last<ScenarioWorldObject>();
    ASSERT_TRUE(barn);
    EXPECT_EQ(barn->kind, ScenarioObject::TYPE_PLACE);
    EXPECT_EQ(barn->name, "barn1");
    EXPECT_EQ(barn->text, "farmhouse");
    EXPECT_EQ(barn->team, 1);
    EXPECT_EQ(barn->round, 2);
    EXPECT_EQ(barn->stage, 0);
    EXPECT_DOUBLE_EQ(barn->x, 100);
    EXPECT_DOUBLE_EQ(barn->y, 200);
    EXPECT_DOUBLE_EQ(barn->z, 5);
    EXPECT_NEAR(barn->heading, M_PI / 2, 1e-6);
    EXPECT_EQ(barn->value, 0);
    EXPECT_TRUE(barn->RegistersOn(SCENARIO_ON_TERRAIN_DONE));
    EXPECT_FALSE(barn->RegistersOn(SCENARIO_ON_CONTENT));

    // Read with a name, this line would take 100 as the model and leave nine numbers, one too few.
    // It is therefore read without a name, and farmhouse is the model.
    EXPECT_EQ(m()->AddContent("place farmhouse 100 200 5 0 0 90 1 1 1 7"), 1);
    auto* unnamed = last<ScenarioWorldObject>();
    EXPECT_EQ(unnamed->name, "");
    EXPECT_EQ(unnamed->text, "farmhouse");
    EXPECT_EQ(unnamed->value, 7);
    EXPECT_EQ(unnamed->team, 0);
    ASSERT_EQ(m()->namedObjects.size(), 1u) << "only named objects are listed by name";
    EXPECT_EQ(m()->namedObjects[0], barn);

    // Three numbers satisfy neither form. The list keeps its two objects, so a refused line leaves
    // no half-built entry behind.
    EXPECT_EQ(m()->AddContent("place farmhouse 100 200 5"), -1);
    EXPECT_EQ(m()->objects.size(), 2u);
}

TEST_F(Scenario, RefusedLinesCreateNothing)
{
    const char* refused[] = {
        "nosuchkeyword a b c",
        "call name-only",
        "call name trigger",
        "wave w 0 0 10 0 1 1 1 1 1",      // nine numbers
        "wave w 5 5 5 5 1 1 1 1 1 1",     // the two points coincide
        "strat s",
        "location l h 1 2 3",
        "boundary b 1 2",
        "handler onlystate",
        "limit tank",
        "vehicle allowed nosuchtank 2",   // a name without a spec id
        "bombingrun b bomb 1 2 3 4 5",
        "barrage b shell 1 2 3",
        "volume v 0 1 2 3 4",
        "area a h 1 2",
        "spawn s 1 2",
        "waypoint w label 1 2",
        "clone c tank 1 2 3",
        "ammo a",
        "chat c",
        "message m key",
        "emitter e 1 2",
        "firepoint f clone 1",
        "permission p",
        "",
        " place a b",
    };
    for (const char* line : refused)
        EXPECT_EQ(m()->AddContent(line), -1) << line;
    // The secondary lists are checked too, because a line refused late must not stay listed in
    // waves or vehicleMasks.
    EXPECT_TRUE(m()->objects.empty());
    EXPECT_TRUE(m()->waves.empty());
    EXPECT_TRUE(m()->vehicleMasks.empty());
    EXPECT_EQ(m()->AddContent(nullptr), -1);
}

TEST_F(Scenario, OverlongLinesAndKeywordPartsAreRefused)
{
    // Trailing blanks pad the line to exactly 255 characters without adding a field, so the length
    // alone decides.
    std::string line = "event e";
    line += std::string(255 - line.size(), ' ');
    EXPECT_EQ(m()->AddContent(line.c_str()), 0) << "255 characters fit";
    line += " ";
    EXPECT_EQ(m()->AddContent(line.c_str()), -1);
    // "event" has 5 characters and 123 dots make it 128. The whole line is far below 255, so one
    // more dot is refused by the limit on the keyword part, not by the one on the line.
    std::string key = "event" + std::string(123, '.');
    EXPECT_EQ(m()->AddContent((key + " e").c_str()), 1) << "a keyword part of 128 characters fits";
    key += ".";
    EXPECT_EQ(m()->AddContent((key + " e").c_str()), -1);
    EXPECT_EQ(m()->AddContent(std::string(300, 'x').c_str()), -1);
}

TEST_F(Scenario, AreasAndBoundariesOfOneNameGrow)
{
    // A new area returns its index in objects. A repeated name adds a point to the existing area
    // and returns the index in areas instead, so the same call can answer with either kind of
    // index.
    EXPECT_EQ(m()->AddContent("area zone onzone 0 0 0 30"), 0);
    EXPECT_EQ(m()->AddContent("area other onother 1 1 1"), 1);
    EXPECT_EQ(m()->AddContent("area zone onzone 10 20 0 99"), 0) << "the area's index in areas";
    ASSERT_EQ(m()->areas.size(), 2u);
    EXPECT_EQ(m()->objects.size(), 2u);
    ASSERT_EQ(m()->areas[0]->points.size(), 2u);
    EXPECT_DOUBLE_EQ(m()->areas[0]->points[1].y, 20);
    EXPECT_EQ(m()->areas[0]->height, 30) << "the height stays";
    EXPECT_EQ(m()->areas[0]->text, "onzone");
    EXPECT_EQ(m()->AddContent("area Zone onzone 0 0 0"), 2) << "names match by exact case";

    // Three objects exist by now, so the first vertex makes object 3. The next two extend it and
    // return 0, its place in boundaries.
    EXPECT_EQ(m()->AddContent("boundary fence 0 0 0"), 3);
    EXPECT_EQ(m()->AddContent("boundary fence 10 0 0"), 0);
    EXPECT_EQ(m()->AddContent("boundary fence 0 10 0"), 0);
    ASSERT_EQ(m()->boundaries.size(), 1u);
    const auto& fence = *m()->boundaries[0];
    ASSERT_EQ(fence.vertices.size(), 3u);
    EXPECT_DOUBLE_EQ(fence.vertices[0].halfHeight, 100);
    EXPECT_DOUBLE_EQ(fence.vertices[0].thickness, 0.5);
    auto walls = fence.Walls();
    ASSERT_EQ(walls.size(), 3u);
    // Each row holds start x, start y, end x, end y. A wall runs from one vertex to the next, and
    // the third closes the ring from (0, 10) back to (0, 0).
    const double ends[3][4] = {{0, 0, 10, 0}, {10, 0, 0, 10}, {0, 10, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(walls[i].start[0], ends[i][0]) << i;
        EXPECT_DOUBLE_EQ(walls[i].start[1], ends[i][1]) << i;
        EXPECT_DOUBLE_EQ(walls[i].end[0], ends[i][2]) << i;
        EXPECT_DOUBLE_EQ(walls[i].end[1], ends[i][3]) << i;
    }
}

TEST_F(Scenario, BlockWallBoxAndCoincidingEnds)
{
    // The ends are 30 and 40 apart, so the length is sqrt(900 + 1600) = 50 and the direction 30 /
    // 50 and 40 / 50. The box has thickness, length and height in that order, with x and y of its
    // centre halfway between the ends.
    ASSERT_EQ(m()->AddContent("block 0 0 5 30 40 5"), 0);
    auto* block = last<ScenarioBlock>();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->name, "");
    ScenarioWallBox box;
    ASSERT_TRUE(block->WallBox(box));
    EXPECT_DOUBLE_EQ(box.size[0], 0.5);
    EXPECT_DOUBLE_EQ(box.size[1], 50);
    EXPECT_DOUBLE_EQ(box.size[2], 20);
    EXPECT_DOUBLE_EQ(box.centre[0], 15);
    EXPECT_DOUBLE_EQ(box.centre[1], 20);
    EXPECT_DOUBLE_EQ(box.centre[2], 5);
    EXPECT_DOUBLE_EQ(box.direction[0], 0.6);
    EXPECT_DOUBLE_EQ(box.direction[1], 0.8);
    EXPECT_DOUBLE_EQ(box.direction[2], 0);

    // With eight numbers the last two are thickness and half height, in that order.
    ASSERT_EQ(m()->AddContent("block wall 1 2 3 4 5 6 2 3"), 1);
    block = last<ScenarioBlock>();
    EXPECT_EQ(block->name, "wall");
    EXPECT_DOUBLE_EQ(block->thickness, 2);
    EXPECT_DOUBLE_EQ(block->halfHeight, 3);
    EXPECT_DOUBLE_EQ(block->end[2], 6);

    // The differences are 3, 4 and -8, so the length is sqrt(9 + 16 + 64) = sqrt(89), about 9.43.
    // The centre lies half that length along the flat direction (0.6, 0.8), at x = 2.83 and not at
    // the midpoint 1.5.
    ASSERT_EQ(m()->AddContent("block 0 0 10 3 4 2 1 1"), 2);
    ASSERT_TRUE(last<ScenarioBlock>()->WallBox(box));
    EXPECT_NEAR(box.size[1], std::sqrt(89.0), 1e-9) << "the length runs in three dimensions";
    EXPECT_NEAR(box.centre[0], 0.6 * std::sqrt(89.0) / 2, 1e-9);
    EXPECT_NEAR(box.centre[1], 0.8 * std::sqrt(89.0) / 2, 1e-9);
    EXPECT_DOUBLE_EQ(box.centre[2], 2) << "standing on the lower end";

    ASSERT_EQ(m()->AddContent("block 7 7 0 7 7 9"), 3);
    EXPECT_FALSE(last<ScenarioBlock>()->WallBox(box)) << "ends that coincide in x and y build no wall";

    // Ends near the top of the double range: their differences overflow to infinities.
    ASSERT_EQ(m()->AddContent("block -1e308 0 0 1e308 1 0"), 4);
    EXPECT_FALSE(last<ScenarioBlock>()->WallBox(box)) << "an infinite length builds no wall";
    // Both differences are infinite here, and infinity divided by infinity is not a number. A
    // plain comparison with zero would not catch that.
    ASSERT_EQ(m()->AddContent("block 1e308 1e308 0 -1e308 -1e308 0"), 5);
    EXPECT_FALSE(last<ScenarioBlock>()->WallBox(box)) << "a not-a-number direction builds no wall";
}

// Uses plain TEST because the function needs no manager state. Fractions are cut towards zero, and
// not-a-number gives 0. The range has to be checked before the cast, since converting a double
// that does not fit into an int32_t is undefined in C++.
TEST(ScenarioWaypoint, CoordinatesBeyondTheIntegerRangeClamp)
{
    const struct {
        double in;
        int32_t out;
    } rows[] = {{12.9, 12},           {-12.9, -12},          {3e9, INT32_MAX}, {-3e9, INT32_MIN},
                {INFINITY, INT32_MAX}, {-INFINITY, INT32_MIN}, {NAN, 0},        {2147483647.0, INT32_MAX}};
    for (const auto& row : rows)
        EXPECT_EQ(scenWaypointCoordinate(row.in), row.out) << row.in;
}

TEST_F(Scenario, VehicleMasksMatchFromTheTopByte)
{
    // The four numbers stand for the four bytes, highest first, and 0 accepts any value. With 1 2
    // 0 0 the upper half must be 0x0102, while the lower half is free.
    ASSERT_EQ(m()->AddContent("vehicle allowed1 x 1 2 0 0"), 0);
    auto* mask = last<ScenarioVehicleMask>();
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->name, "allowed1");
    EXPECT_EQ(mask->text, "x");
    EXPECT_TRUE(mask->Matches(0x01020304));
    EXPECT_TRUE(mask->Matches(0x0102FFFF));
    // Holds the right two values in swapped order, so the bytes are compared by position.
    EXPECT_FALSE(mask->Matches(0x02010000));
    EXPECT_FALSE(mask->Matches(0x01030000));
    // Three zeros leave just the lowest byte to decide: 0x09 passes and 0x08 does not.
    ASSERT_EQ(m()->AddContent("mask m2 0 0 0 9"), 1);
    EXPECT_TRUE(last<ScenarioVehicleMask>()->Matches(0xAABBCC09));
    EXPECT_FALSE(last<ScenarioVehicleMask>()->Matches(0xAABBCC08));
    ASSERT_EQ(m()->AddContent("vehicle anything"), 2);
    EXPECT_TRUE(last<ScenarioVehicleMask>()->Matches(0x12345678)) << "without a name every vehicle matches";
    EXPECT_EQ(m()->vehicleMasks.size(), 3u);
}

TEST_F(Scenario, EventsSoundsAndTheirDefaults)
{
    // An event needs no more than its name. It then fires with probability 1, without delays and
    // once.
    ASSERT_EQ(m()->AddContent("event patrol"), 0);
    auto* event = last<ScenarioEvent>();
    ASSERT_TRUE(event);
    EXPECT_FLOAT_EQ(event->probability, 1.0f);
    EXPECT_EQ(event->interval, 0);
    EXPECT_EQ(event->stepDelay, 0);
    EXPECT_EQ(event->count, 1);
    EXPECT_EQ(event->counter, -1);
    // The numbers are probability, interval, step delay and count, in that order.
    ASSERT_EQ(m()->AddContent("event raid 0.25 5000 100 3"), 1);
    EXPECT_FLOAT_EQ(last<ScenarioEvent>()->probability, 0.25f);
    EXPECT_EQ(last<ScenarioEvent>()->count, 3);
    EXPECT_EQ(m()->events.size(), 2u);

    // name, file, volume, loop, position, near, far; then the three shorter forms
    ASSERT_EQ(m()->AddContent("sound bell bell.wav 0.5 1 1 2 3 10 50"), 2);
    auto* s = last<ScenarioSound>();
    EXPECT_EQ(s->name, "bell");
    EXPECT_EQ(s->text, "bell.wav");
    EXPECT_FLOAT_EQ(s->volume, 0.5f);
    EXPECT_EQ(s->value, 1);
    EXPECT_FLOAT_EQ(s->farDistance, 50);
    EXPECT_EQ(s->slot, -1);
    // Without a name the first word is the file. The first number after it tells this form from
    // the one where a second word follows.
    ASSERT_EQ(m()->AddContent("sound wind.wav 0.8 0 100 0 0 5 50"), 3);
    s = last<ScenarioSound>();
    EXPECT_EQ(s->name, "");
    EXPECT_EQ(s->text, "wind.wav");
    EXPECT_DOUBLE_EQ(s->x, 100);
    EXPECT_FLOAT_EQ(s->nearDistance, 5);
    // The short forms stop after volume and loop, so the position stays at 0 and the sound counts
    // as not positioned.
    ASSERT_EQ(m()->AddContent("sound music tune.wav 0.7 1"), 4);
    s = last<ScenarioSound>();
    EXPECT_EQ(s->name, "music");
    EXPECT_EQ(s->text, "tune.wav");
    EXPECT_FLOAT_EQ(s->volume, 0.7f);
    EXPECT_DOUBLE_EQ(s->x, 0);
    ASSERT_EQ(m()->AddContent("sound tick.wav 0.3 0"), 5);
    s = last<ScenarioSound>();
    EXPECT_EQ(s->name, "");
    EXPECT_EQ(s->text, "tick.wav");
    EXPECT_FLOAT_EQ(s->volume, 0.3f);
    ASSERT_EQ(m()->proximitySounds.size(), 1u) << "only the unnamed positioned sound waits for the player";
    EXPECT_EQ((*m()->proximitySounds.begin())->text, "wind.wav");
}

TEST_F(Scenario, KeywordFieldsTable)
{
    // One row is a line and what each common field must hold after parsing. The occasion is
    // compared as the raw number in registerOn, so changing those constants or a keyword's
    // occasion shows up here.
    struct Row {
        const char* line;
        int kind;
        uint32_t occasion;
        const char* name;
        const char* text;
        int value;
        int repeat;
    };
    // Rows that share a keyword cover its alternative forms and edge cases. An emitter registers
    // on a different occasion when it has a name. An alert value of 34 falls back to 11, the same
    // as leaving it out, while 5 is kept. For chat, alert and message a missing repeat means -1.
    // COAST shows that the case of a keyword does not matter.
    const Row rows[] = {
        {"river r water 1 2 3 90", ScenarioObject::TYPE_RIVER, 2, "r", "water", 0, 0},
        {"COAST c water", ScenarioObject::TYPE_COAST, 2, "c", "water", 0, 0},
        {"ocean o sea", ScenarioObject::TYPE_OCEAN, 2, "o", "sea", 0, 0},
        {"strat town De", ScenarioObject::TYPE_STRAT, 4, "town", "De", 4, 0},
        {"strat town xx", ScenarioObject::TYPE_STRAT, 4, "town", "xx", 0, 0},
        {"clutter rock 1 2 3 0 0 0 0 0 0 1", ScenarioObject::TYPE_CLUTTER, 4, "", "rock", 1, 0},
        {"terrain tile main 0 0 0 0", ScenarioObject::TYPE_TERRAIN, 2, "tile", "main", 0, 0},
        {"volume v 1 1 2 3 90 4 5 6", ScenarioObject::TYPE_VOLUME, 8, "v", "", 0, 0},
        {"emitter smoke1 smoke 1 2 3", ScenarioObject::TYPE_EMITTER, 32, "smoke1", "smoke", 0, 0},
        {"emitter smoke 1 2 3", ScenarioObject::TYPE_EMITTER, 8, "", "smoke", 0, 0},
        {"fpsfx f", ScenarioObject::TYPE_FPSFX, 32, "f", "", 0, 0},
        {"fpsfx f bullets 1", ScenarioObject::TYPE_FPSFX, 32, "f", "bullets", 1, 0},
        {"bombingrun b bomb 1 2 3 4 5 6", ScenarioObject::TYPE_BOMBINGRUN, 32, "b", "bomb", 0, 0},
        {"barrage b shell 1 2 3 4", ScenarioObject::TYPE_BARRAGE, 32, "b", "shell", 0, 0},
        {"location l onl 1 2 3 25", ScenarioObject::TYPE_LOCATION, 8, "l", "onl", 0, 0},
        {"spawn s base 1 2 3 90", ScenarioObject::TYPE_SPAWN, 32, "s", "base", 0, 0},
        {"spawn s 1 2 3 90", ScenarioObject::TYPE_SPAWN, 32, "s", "", 0, 0},
        {"waypoint w label 1 2 3", ScenarioObject::TYPE_WAYPOINT, 16, "w", "label", 0, 0},
        {"clone c tank 1 2 3 0 0 90", ScenarioObject::TYPE_CLONE, 4, "c", "tank", 0, 0},
        {"clone tank 1 2 3 0 0 90", ScenarioObject::TYPE_CLONE, 4, "", "tank", 0, 0},
        {"ammo a shell 5", ScenarioObject::TYPE_AMMO, 32, "a", "shell", 0, 5},
        {"firepoint f c1 2 1 0.5 0.5 0 0 1", ScenarioObject::TYPE_FIREPOINT, 32, "f", "c1", 1, 0},
        {"handler state onstate", ScenarioObject::TYPE_HANDLER, 8, "state", "onstate", 0, 0},
        {"limit tank 3", ScenarioObject::TYPE_LIMIT, 32, "tank", "", 3, 0},
        {"chat c key", ScenarioObject::TYPE_CHAT, 32, "c", "key", 0, -1},
        {"chat c key 9", ScenarioObject::TYPE_CHAT, 32, "c", "key", 0, 9},
        {"alert a key 2 5", ScenarioObject::TYPE_ALERT, 32, "a", "key", 5, 2},
        {"alert a key 2 34", ScenarioObject::TYPE_ALERT, 32, "a", "key", 11, 2},
        {"alert a key", ScenarioObject::TYPE_ALERT, 32, "a", "key", 11, -1},
        {"message m key #102030", ScenarioObject::TYPE_MESSAGE, 32, "m", "key", 0x302010, -1},
        {"message m key allied 4", ScenarioObject::TYPE_MESSAGE, 32, "m", "key", 0xFFFF, 4},
        {"command c say 2", ScenarioObject::TYPE_COMMAND, 32, "c", "say", 2, 0},
        {"command say 4", ScenarioObject::TYPE_COMMAND, 32, "", "say", 4, 0},
        {"include main main.txt", ScenarioObject::TYPE_INCLUDE, 8, "main", "main.txt", 0, 0},
        {"include main.txt", ScenarioObject::TYPE_INCLUDE, 8, "", "main.txt", 0, 0},
        {"clientstate state.txt", ScenarioObject::TYPE_INCLUDE, 1, "", "state.txt", 0, 0},
        {"permission p text", ScenarioObject::TYPE_PERMISSION, 32, "p", "text", 0, 0},
        {"call door open game.Open(1, 2)", ScenarioObject::TYPE_CALL, 32, "door", "open", 0, 0},
    };
    for (const Row& row : rows) {
        // Each row must append exactly one object, so the expected index is the size before the
        // call. ASSERT stops at the first failure, because back() would otherwise describe the
        // previous row.
        int before = int(m()->objects.size());
        ASSERT_EQ(m()->AddContent(row.line), before) << row.line;
        const ScenarioObject& o = *m()->objects.back();
        EXPECT_EQ(o.kind, row.kind) << row.line;
        EXPECT_EQ(uint32_t(o.registerOn), row.occasion) << row.line;
        EXPECT_EQ(o.name, row.name) << row.line;
        EXPECT_EQ(o.text, row.text) << row.line;
        EXPECT_EQ(o.value, row.value) << row.line;
        EXPECT_EQ(o.repeat, row.repeat) << row.line;
        // Parsing alone registers nothing, so no handle exists yet.
        EXPECT_EQ(o.handle, nullptr) << row.line;
    }
    // Both spawn rows count, with and without the base text.
    EXPECT_EQ(m()->spawnPoints.size(), 2u);
}

TEST_F(Scenario, GeometryFieldsAndUnits)
{
    m()->AddContent("river r water 1 2 3 90");
    auto* river = last<ScenarioRiver>();
    EXPECT_NEAR(river->heading, M_PI / 2, 1e-6);
    EXPECT_DOUBLE_EQ(river->z, 3);
    m()->AddContent("volume v 1 1 2 3 90 4 5 6");
    auto* volume = last<ScenarioVolume>();
    EXPECT_EQ(volume->shape, 1);
    EXPECT_NEAR(volume->heading, M_PI / 2, 1e-6) << "a compass heading";
    EXPECT_DOUBLE_EQ(volume->size3, 6);
    // The third coordinate 3 is stored as -3 for an emitter, whereas the river above keeps its z
    // unchanged.
    m()->AddContent("emitter smoke1 smoke 1 2 3");
    EXPECT_DOUBLE_EQ(last<ScenarioWorldObject>()->z, -3) << "z is stored negated";
    // A location reuses the heading field for its radius, so the conversion to radians must be
    // left out for this kind.
    m()->AddContent("location l onl 1 2 3 25");
    EXPECT_DOUBLE_EQ(last<ScenarioWorldObject>()->heading, 25) << "the radius, unconverted";
    // The direction runs from the second point to the first: (10, 0) minus (0, 0), divided by the
    // length 10, gives (1, 0). The points therefore must not coincide. 90 degrees of roll are
    // stored as pi / 2.
    m()->AddContent("wave w 10 0 0 0 90 0 2 0.1 0.2 0.3");
    auto* wave = last<ScenarioWaveObject>();
    EXPECT_DOUBLE_EQ(wave->direction[0], 1);
    EXPECT_DOUBLE_EQ(wave->direction[1], 0);
    EXPECT_NEAR(wave->rollAmplitude, M_PI / 2, 1e-6);
    EXPECT_NEAR(wave->heaveRate, 0.3, 1e-6);
    EXPECT_EQ(m()->waves.size(), 1u);
    EXPECT_EQ(m()->AddContent("firepoint f c1 2"), -1) << "four fields at least";
    ASSERT_GE(m()->AddContent("firepoint f c1 2 1"), 0);
    auto* fp = last<ScenarioFirepoint>();
    EXPECT_EQ(fp->group, 2);
    EXPECT_EQ(fp->trigger, 1);
    // Two blanks follow the trigger word. One separates, and the other belongs to the code, as do
    // the trailing blanks, so quoted text inside the code is not altered.
    m()->AddContent("call door open  game.Open('a b')  ");
    EXPECT_EQ(last<ScenarioCall>()->code, " game.Open('a b')  ") << "everything after the trigger word";
    // The colour is kept as written and not parsed here. A waypoint without one gets the default
    // text.
    m()->AddContent("waypoint w label 1 2 3 #00FF00");
    EXPECT_EQ(last<ScenarioWaypoint>()->colour, "#00FF00");
    m()->AddContent("waypoint w label 1 2 3");
    EXPECT_EQ(last<ScenarioWaypoint>()->colour, "#FF0000");
}

TEST_F(Scenario, NumbersAreReadWithAPointWhateverTheLocale)
{
    const char* saved = setlocale(LC_NUMERIC, nullptr);
    // The pointer from setlocale may be overwritten by the next call, so the name is copied before
    // the locale changes.
    std::string keep = saved ? saved : "C";
    // Both locales use a decimal comma. If the machine has neither, the test proves nothing and is
    // skipped.
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8") && !setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma";
    int index = m()->AddContent("event e 0.5");
    // Put back before the assertion, because a failing ASSERT leaves the function and would keep
    // the comma locale for later tests. Number reading that follows the locale would stop at the
    // point and turn 0.5 into 0.
    setlocale(LC_NUMERIC, keep.c_str());
    ASSERT_EQ(index, 0);
    EXPECT_FLOAT_EQ(last<ScenarioEvent>()->probability, 0.5f);
}

TEST_F(Scenario, FiltersReadFromTheKeywordPart)
{
    // The part before the first blank is split at its dots into keyword, team, round and stage.
    // Empty pieces are skipped, so event..5 gives team 5. A piece that is not a number ends the
    // reading: in event.2.x.5 the 5 reaches neither round nor stage.
    const struct {
        const char* line;
        int team, round, stage;
    } rows[] = {
        {"event.3 e", 3, 0, 0},
        {"event.1.2.3 e", 1, 2, 3},
        {"EVENT.0.4 e", 0, 4, 0},
        {"event.2.x.5 e", 2, 0, 0},
        {".event.7 e", 7, 0, 0},
        {"event..5 e", 5, 0, 0},
    };
    for (const auto& row : rows) {
        ASSERT_GE(m()->AddContent(row.line), 0) << row.line;
        const ScenarioObject& o = *m()->objects.back();
        EXPECT_EQ(o.team, row.team) << row.line;
        EXPECT_EQ(o.round, row.round) << row.line;
        EXPECT_EQ(o.stage, row.stage) << row.line;
    }
    // The keyword has to match as a whole; a longer word that begins with event is unknown.
    EXPECT_EQ(m()->AddContent("eventx.1 e"), -1);
    EXPECT_EQ(m()->AddContent("... e"), -1) << "no keyword";
}

TEST_F(Scenario, TheThreadsLocaleIsPutBackAfterALine)
{
    // uselocale with a null argument reports the thread's locale without changing it. One accepted
    // and one refused line are read, since both ways out have to restore it.
    locale_t before = uselocale(nullptr);
    m()->AddContent("event e 0.5");
    m()->AddContent("nosuch e");
    EXPECT_EQ(uselocale(nullptr), before);
}

TEST_F(Scenario, RandomRangeSpansTheInterval)
{
    // Seeding twice with the same number makes both draws equal, so the result can be worked out
    // from first. A draw of 16384, for example, would give 10 + 10 * 16384 / 32767, about 15.
    randSeed(1);
    const int first = randNext();
    randSeed(1);
    EXPECT_FLOAT_EQ(scenRandomRange(10, 20), 10 + 10 * float(first) / 32767.0f);
    for (int i = 0; i < 200; ++i) {
        // The bounds may have different signs, and both ends belong to the permitted range.
        float v = scenRandomRange(-4, 2);
        EXPECT_GE(v, -4.0f);
        EXPECT_LE(v, 2.0f);
    }
}

TEST_F(Scenario, ClearObjectsEmptiesEveryList)
{
    // The seven lines together put at least one entry into each list checked below. Those lists
    // point at objects that are freed, so an entry left behind would dangle.
    for (const char* line : {"spawn s 1 2 3 4", "event e", "sound a.wav 1 0 5 5 5 1 2", "area a h 1 2 3",
                             "boundary b 1 2 3", "vehicle v 1 0 0 0", "wave w 1 0 0 0 1 1 1 1 1 1"})
        ASSERT_GE(m()->AddContent(line), 0) << line;
    m()->ClearObjects();
    EXPECT_TRUE(m()->objects.empty());
    EXPECT_TRUE(m()->spawnPoints.empty());
    EXPECT_TRUE(m()->events.empty());
    EXPECT_TRUE(m()->proximitySounds.empty());
    EXPECT_TRUE(m()->namedObjects.empty());
    EXPECT_TRUE(m()->areas.empty());
    EXPECT_TRUE(m()->boundaries.empty());
    EXPECT_TRUE(m()->vehicleMasks.empty());
    EXPECT_TRUE(m()->waves.empty());
    EXPECT_EQ(m()->AddContent("area a h 1 2 3"), 0) << "a fresh area, not an extension of a freed one";
}

} // namespace

namespace {

// Objects on their occasions and the round and stage transitions, with a running rules script
// and a test clock.
class ScenarioRun : public Scenario {
protected:
    // Order matters: the clock is replaced before the script starts, and round and stage are 1 so
    // that filters have something to match. The script logs state calls in states, and its onzone
    // handler answers 1. The last call throws away the output of the start.
    void SetUp() override
    {
        Scenario::SetUp();
        m()->SetClockForTest([] { return g_scriptNow; });
        m()->SetActive(true);
        m()->round = 1;
        m()->stage = 1;
        write("lua/tutorials/rules.lua", "states = {}\n"
                                         "function RegisterState(a, b) states[#states + 1] = a .. ':' .. b end\n"
                                         "function UnregisterState(a) states[#states + 1] = '-' .. a end\n"
                                         "function onzone(self) return 1 end\n");
        tm()->Start("rules");
        ASSERT_TRUE(tm()->IsRunning());
        lines();
    }
    void TearDown() override
    {
        // The manager outlives the test, so the real clock and round and stage 0 are restored
        // here; reset() does not touch them.
        m()->SetClockForTest(nullptr);
        m()->round = 0;
        m()->stage = 0;
        Scenario::TearDown();
    }
    // Evaluates an expression in the running rules script through the manager's own RunCode. It
    // must not be used once the script has stopped.
    std::string luaText(const std::string& expression)
    {
        tm()->RunCode(("result = tostring(" + expression + ")").c_str());
        return global(tm()->machine(), "result");
    }
};

TEST_F(ScenarioRun, RepeatLetsARunActOncePerPeriod)
{
    m()->AddContent("call door open n = (n or 0) + 1");
    ScenarioObject* door = m()->objects.back().get();
    // The period is given in seconds and the clock in milliseconds, so the next run is due 5000
    // after the last. At 4999 the call is ignored, and at exactly 5000 it runs again. The trigger
    // word matches in any case.
    door->repeat = 5;
    m()->RunObject("door", 1, "OPEN");
    g_scriptNow += 4999;
    m()->RunObject("door", 1, "open");
    EXPECT_EQ(luaText("n"), "1") << "within 5 s";
    g_scriptNow += 1;
    m()->RunObject("door", 1, "open");
    EXPECT_EQ(luaText("n"), "2");
    m()->RunObject("door", 1, "close");
    EXPECT_EQ(luaText("n"), "2") << "another trigger word";
    m()->RunObject("Door", 1, "open");
    EXPECT_EQ(luaText("n"), "2") << "names match by exact case";

    // -1 stands for once. After the run nextRun is set to 86400000, one day in milliseconds, as a
    // fixed clock value and not counted from now. nextRun is cleared first because the earlier
    // period is still running.
    door->repeat = -1;
    door->nextRun = 0;
    m()->RunObject("door", 1, "open");
    g_scriptNow += 1000000;
    m()->RunObject("door", 1, "open");
    EXPECT_EQ(luaText("n"), "3");
    EXPECT_EQ(door->nextRun, 86400000);
    // At exactly that clock value the object becomes due again, this time found by its kind
    // instead of its name.
    g_scriptNow = 86400000;
    m()->RunObject(ScenarioObject::TYPE_CALL, 1, "open");
    EXPECT_EQ(luaText("n"), "4") << "by kind";
}

TEST_F(ScenarioRun, FiltersKeepObjectsOfOtherTeamsRoundsAndStages)
{
    // The run is for team 1 in round 1, stage 1. Each of the first three lines misses by one
    // filter, and a filter of 0 lets anything pass, so two chats remain and appear in the order
    // they were added.
    m()->AddContent("chat.2 c t.team2");
    m()->AddContent("chat.0.2 c t.round2");
    m()->AddContent("chat.0.1.3 c t.stage3");
    m()->AddContent("chat.1.1.1 c t.here");
    m()->AddContent("chat c t.any");
    m()->RunObject("c", 1);
    EXPECT_EQ(lines(), (std::vector<std::string>{"?t.here?", "?t.any?"}));
    EXPECT_FALSE(m()->PassesFilters(nullptr));
}

TEST_F(ScenarioRun, HandlerStatesReachTheScriptAsValues)
{
    // The name holds both kinds of quote and a bracket, which would break a call assembled as Lua
    // source. The log shows it reaching RegisterState and UnregisterState unchanged.
    m()->AddContent("handler it's\"x\") onx");
    m()->LoadObjects(SCENARIO_ON_CONTENT);
    m()->UnregisterObject(m()->objects.back().get());
    EXPECT_EQ(luaText("table.concat(states, ';')"), "it's\"x\"):onx;-it's\"x\")");
    m()->LoadObjects(SCENARIO_ON_START);
    EXPECT_EQ(luaText("#states"), "2") << "handlers register on content only";

    lines();
    // A rules script without the function costs one log line and nothing more; loading goes on.
    tm()->RunCode("RegisterState = nil");
    m()->LoadObjects(SCENARIO_ON_CONTENT);
    EXPECT_EQ(lines(), (std::vector<std::string>{"LUA(TutorialManager::CallFunction): RegisterState is not a function\n"}));
    // An error raised inside the function is also caught and logged once, so it does not leave
    // LoadObjects.
    tm()->RunCode("function RegisterState() error('bad state') end");
    m()->LoadObjects(SCENARIO_ON_CONTENT);
    auto failed = lines();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("bad state"), std::string::npos);
}

TEST_F(ScenarioRun, AreasRegisterAHandlerAndLeaveUnderTheirName)
{
    // These corners are given crosswise: (10, 0) and (0, 20). The smaller coordinates go to the
    // first point and the larger to the second, giving (0, 0) and (10, 20), with z sorted the same
    // way.
    m()->AddContent("area zone onzone 10 0 0 0");
    m()->AddContent("area zone onzone 0 20 5");
    m()->AddContent("area tri onzone 0 0 0 1");
    m()->AddContent("area tri onzone 5 0 0");
    m()->AddContent("area tri onzone 0 5 7");
    m()->AddContent("location spot onzone 1 2 3 25");
    m()->LoadObjects(SCENARIO_ON_CONTENT);
    // A reference to the live map, so the later checks see handlers come and go without asking
    // again.
    const auto& h = tm()->handlers();
    ASSERT_EQ(h.count("zone"), 1u);
    ASSERT_EQ(h.at("zone").points.size(), 2u);
    EXPECT_DOUBLE_EQ(h.at("zone").points[0].x, 0) << "two points become the box's corners";
    EXPECT_DOUBLE_EQ(h.at("zone").points[0].y, 0);
    EXPECT_DOUBLE_EQ(h.at("zone").points[1].x, 10);
    EXPECT_DOUBLE_EQ(h.at("zone").points[1].y, 20);
    EXPECT_DOUBLE_EQ(h.at("zone").points[1].z, 5);
    ASSERT_EQ(h.at("tri").points.size(), 3u);
    EXPECT_DOUBLE_EQ(h.at("tri").points[2].z, 7) << "three points pass unchanged";
    EXPECT_EQ(h.at("tri").time, 1);
    EXPECT_FLOAT_EQ(h.at("tri").radius, 0) << "the first point's height";
    ASSERT_EQ(h.count("spot"), 1u);
    EXPECT_FLOAT_EQ(h.at("spot").radius, 25);
    // Loading the same occasion again must not duplicate what is already registered.
    m()->LoadObjects(SCENARIO_ON_CONTENT);
    EXPECT_EQ(h.size(), 3u) << "registered once";

    // Running an area or location by name takes its handler out. The handlers are looked at after
    // a step, because the manager's update belongs to the removal being tested.
    m()->RunObject("zone", 0);
    m()->RunObject("spot", 0);
    step(50);
    EXPECT_EQ(h.count("zone"), 0u);
    EXPECT_EQ(h.count("spot"), 0u);
    EXPECT_EQ(h.count("tri"), 1u);
}

TEST_F(ScenarioRun, SetStageAndSetRoundMoveTheFilteredObjects)
{
    // The four names are those that the transitions run by themselves. The trailing 0 allows
    // repeated runs; with the default of -1 the second transition below would stay silent.
    m()->AddContent("chat onstageend c.stageend 0"); // chats run once by default
    m()->AddContent("chat onroundend c.roundend 0");
    m()->AddContent("chat onroundstart c.roundstart 0");
    m()->AddContent("chat onstagestart c.stagestart 0");
    // The filters read team, round, stage. 0.1.1 lives in the first stage of round 1, 0.1 in all
    // stages of round 1, and 0.2.1 appears when round 2 begins.
    m()->AddContent("location.0.1.1 first onzone 0 0 0 5");
    m()->AddContent("location.0.1.2 second onzone 0 0 0 5");
    m()->AddContent("location.0.1 always onzone 0 0 0 5");
    m()->AddContent("location.0.2.1 next onzone 0 0 0 5");
    m()->LoadObjects(SCENARIO_ON_CONTENT);
    const auto& h = tm()->handlers();
    ASSERT_EQ(h.count("first"), 1u);
    ASSERT_EQ(h.count("always"), 1u);
    lines();

    // Without an argument the stage moves on by one. The end chat comes before the start chat, so
    // scripts can tidy up the old stage before the new one begins.
    EXPECT_EQ(m()->SetStage(), 2);
    step(50);
    EXPECT_EQ(lines(), (std::vector<std::string>{"?c.stageend?", "?c.stagestart?"}));
    EXPECT_EQ(h.count("first"), 0u) << "1/1 leaves";
    EXPECT_EQ(h.count("second"), 1u) << "1/2 enters";
    EXPECT_EQ(h.count("always"), 1u) << "a stage filter of 0 stays";
    EXPECT_EQ(m()->SetStage(2), 2);
    EXPECT_TRUE(lines().empty()) << "the same stage runs nothing";

    // Starts from a later stage to show that a new round goes back to stage 1. The order is
    // nested: stage end, round end, round start, stage start.
    m()->stage = 3;
    EXPECT_EQ(m()->SetRound(), 2);
    EXPECT_EQ(m()->GetStage(), 1);
    EXPECT_EQ(lines(), (std::vector<std::string>{"?c.stageend?", "?c.roundend?", "?c.roundstart?", "?c.stagestart?"}));
    EXPECT_EQ(h.count("next"), 1u);
    // Asking for the current round returns it and runs nothing, like the same stage above.
    EXPECT_EQ(m()->SetRound(2), 2);
    EXPECT_TRUE(lines().empty());
}

TEST_F(ScenarioRun, IncludesRunTheirScriptAndBoundariesCloseOnRegistration)
{
    write("scenarios/extra.lua", "included = (included or 0) + 1\n");
    m()->AddContent("include extra scenarios/extra.lua");
    m()->AddContent("boundary fence 0 0 0");
    m()->AddContent("boundary fence 10 0 0");
    m()->AddContent("boundary fence 0 10 0");
    // Registration does the work here: the include's script runs once, and each boundary vertex
    // gets the position of the next one as its end.
    m()->LoadObjects(SCENARIO_ON_CONTENT);
    EXPECT_EQ(luaText("included"), "1");
    const auto& v = m()->boundaries[0]->vertices;
    EXPECT_DOUBLE_EQ(v[0].end[0], 10);
    EXPECT_DOUBLE_EQ(v[1].end[1], 10);
    EXPECT_DOUBLE_EQ(v[2].end[0], 0);
    EXPECT_DOUBLE_EQ(v[2].end[1], 0) << "the last vertex closes on the first";
}

TEST_F(ScenarioRun, ClearingFromAScriptInsideAWalkFreesNothingTheWalkHolds)
{
    // What the scripts' binding of the manager does, registered by hand.
    lua_register(tm()->machine(), "clearScenario", [](lua_State*) -> int {
        ScenarioManager::GetInstance()->ClearObjects();
        return 0;
    });
    // The first call empties the manager while RunObject is still going through the objects. The
    // chat and the second call match as well, so either would leave a trace if the walk went on to
    // them: n would be 2, or a line would be logged.
    m()->AddContent("call go now n = 1 clearScenario()");
    m()->AddContent("chat go c.after");
    m()->AddContent("call go now n = 2");
    m()->RunObject("go", 1, "now");
    EXPECT_EQ(luaText("n"), "1") << "objects cleared during the walk do not run";
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(m()->objects.empty());
    // Index 0 shows that the new object starts an empty list and is not appended to the cleared
    // ones.
    EXPECT_EQ(m()->AddContent("call go now n = 3"), 0);
    m()->RunObject("go", 1, "now");
    EXPECT_EQ(luaText("n"), "3") << "the manager works on after the walk";

    // Objects cleared inside a walk are freed when it ends.
    struct Watched : ScenarioObject {
        explicit Watched(bool* gone) : ScenarioObject(TYPE_PERMISSION, SCENARIO_ON_RUN), gone(gone) {}
        ~Watched() override { *gone = true; }
        bool* gone;
    };
    static bool gone = false;
    // A static keeps its value when the test is repeated in one process, so it is reset by hand.
    gone = false;
    m()->AddContent("call go now clearScenario()");
    // Placed behind the call that clears, so it is pending in the list at that moment. The flag is
    // read after RunObject has returned, when the delayed freeing must be done.
    m()->objects.push_back(std::make_unique<Watched>(&gone));
    m()->RunObject(ScenarioObject::TYPE_CALL, 1, "now");
    EXPECT_TRUE(gone);

    m()->AddContent("call more now clearScenario()");
    // The same clearing is repeated with a location that already has a handler, so registered
    // objects are covered as well.
    m()->AddContent("location.0.1.1 spot onzone 0 0 0 5");
    m()->LoadObjects(SCENARIO_ON_CONTENT);
    m()->RunObject(ScenarioObject::TYPE_CALL, 1, "now");
    EXPECT_TRUE(m()->objects.empty());
}

} // namespace

namespace {

// The terrain folder chain and the paths the loaders are given.
class ScenarioTerrain : public Scenario {
protected:
    void TearDown() override
    {
        // Terrain name and chain survive reset(), so they are emptied here before the base class
        // finishes.
        m()->terrainChain.clear();
        m()->SetTerrain("");
        Scenario::TearDown();
    }
    // Empties the chain first, so that a check sees just what this one read has added.
    void chain(const char* terrain)
    {
        m()->terrainChain.clear();
        m()->ReadParentChain(terrain);
    }
};

TEST_F(ScenarioTerrain, ParentsAreFollowedNearestFirstAndFilesFoundInTheChain)
{
    // The files end their lines in different ways, and neither ending may become part of the
    // folder name.
    write("scenarios/terrain/islandB/parent.txt", "islandA\r\n");
    write("scenarios/terrain/islandA/parent.txt", "base\n");
    write("scenarios/terrain/base/only_base.txt", "x");
    write("scenarios/terrain/islandA/shared.txt", "a");
    write("scenarios/terrain/base/shared.txt", "b");
    write("scenarios/terrain/islandB/own.txt", "b");
    write("scenarios/terrain/common/common.txt", "c");
    m()->SetActive(true);
    // The scenario's own folder is not part of the chain: reading it for islandB gives islandA and
    // base. The lookup tries the own folder first and then the chain in order.
    m()->SetTerrain("islandB");
    chain("islandB");
    m()->terrainChain.push_back("common");
    EXPECT_EQ(m()->terrainChain, (std::vector<std::string>{"islandA", "base", "common"}));
    EXPECT_EQ(scenResolveTerrainPath("only_base.txt"), "scenarios/terrain/base/only_base.txt");
    // shared.txt exists in islandA and in base, and islandA stands earlier in the chain.
    EXPECT_EQ(scenResolveTerrainPath("shared.txt"), "scenarios/terrain/islandA/shared.txt") << "nearest first";
    EXPECT_EQ(scenResolveTerrainPath("own.txt"), "scenarios/terrain/islandB/own.txt");
    EXPECT_EQ(scenResolveTerrainPath("common", ".txt"), "scenarios/terrain/common/common.txt");
    EXPECT_EQ(scenResolveTerrainPath("missing.dds"), "scenarios/terrain/islandB/missing.dds")
        << "none opens: the scenario's own folder";
    EXPECT_EQ(scenResolveTerrainPath(m(), "shared.txt", 0), "scenarios/terrain/islandA/shared.txt");

    m()->SetActive(false);
    EXPECT_EQ(scenResolveTerrainPath("x.dds"), "scenarios/terrain/na/x.dds") << "no scenario";
    EXPECT_EQ(m()->GetTerrainName(), "na");
}

TEST_F(ScenarioTerrain, ChainsEndAtARepeatAMissingFileOrAnUnsafeName)
{
    // The three folders form a ring. The chain for a stops when c names a again, so the starting
    // folder counts as visited although it is not listed itself. Without that check the read would
    // not end.
    write("scenarios/terrain/a/parent.txt", "b\n");
    write("scenarios/terrain/b/parent.txt", "c\n");
    write("scenarios/terrain/c/parent.txt", "a\n");
    chain("a");
    EXPECT_EQ(m()->terrainChain, (std::vector<std::string>{"b", "c"}));
    EXPECT_NE(lines().back().find("already in it"), std::string::npos);

    write("scenarios/terrain/self/parent.txt", "self\n");
    chain("self");
    EXPECT_TRUE(m()->terrainChain.empty());

    write("scenarios/terrain/d/parent.txt", "e\n");
    write("scenarios/terrain/e/parent.txt", "d\n");
    chain("d");
    EXPECT_EQ(m()->terrainChain, (std::vector<std::string>{"e"}));

    chain("nofile");
    EXPECT_TRUE(m()->terrainChain.empty());
    // An empty first line means no parent, just like a missing file.
    write("scenarios/terrain/empty/parent.txt", "\n");
    chain("empty");
    EXPECT_TRUE(m()->terrainChain.empty());

    // The names hold a separator, a drive colon or two dots in a row. The last one shows that two
    // dots are refused inside a word too. They are tried as a parent read from a file and then as
    // the starting folder.
    const char* unsafe[] = {"../up", "x/y", "x\\y", "..", "c:", "nested..name"};
    for (const char* parent : unsafe) {
        write("scenarios/terrain/bad/parent.txt", std::string(parent) + "\n");
        chain("bad");
        EXPECT_TRUE(m()->terrainChain.empty()) << parent;
        EXPECT_NE(lines().back().find("refused"), std::string::npos) << parent;
    }
    for (const char* terrain : unsafe) {
        chain(terrain);
        EXPECT_TRUE(m()->terrainChain.empty()) << terrain;
    }
    chain(nullptr);
    chain("");
    EXPECT_TRUE(m()->terrainChain.empty());
    // A single dot, digits and an underscore are allowed, while 32 characters are too many.
    EXPECT_TRUE(scenTerrainNameValid("island_1.b"));
    EXPECT_FALSE(scenTerrainNameValid(std::string(32, 'a').c_str()));
}

TEST_F(ScenarioTerrain, FileNamesThatLeaveTheFolderDoNotOpen)
{
    // Both files really exist at the places the first two relative paths lead to, so a failed open
    // means a refusal and not a missing file.
    write("secret.txt", "s");
    write("scenarios/secret.txt", "s");
    m()->SetActive(true);
    m()->SetTerrain("isle");
    m()->terrainChain = {"common"};
    for (const char* file : {"../../secret.txt", "../../../secret.txt", "/etc/passwd"}) {
        // The resolver does not reject the name. It answers with a path under the scenario's own
        // folder, and the refusal comes from fsOpen.
        std::string path = scenResolveTerrainPath(file);
        EXPECT_EQ(path.rfind("scenarios/terrain/isle/", 0), 0u) << file;
        EXPECT_LT(fsOpen(path.c_str(), true), 0) << path << ": the file layer refuses it";
    }
}

TEST_F(ScenarioTerrain, ResolvedPathsAreFreshTexts)
{
    m()->SetActive(true);
    m()->SetTerrain("isle");
    // Both results are kept before either is compared. If the function answered from one shared
    // buffer, the second call would change the first text.
    std::string a = scenResolveTerrainPath("one.dds");
    std::string b = scenResolveTerrainPath("two.dds");
    EXPECT_EQ(a, "scenarios/terrain/isle/one.dds");
    EXPECT_EQ(b, "scenarios/terrain/isle/two.dds");
}

} // namespace
