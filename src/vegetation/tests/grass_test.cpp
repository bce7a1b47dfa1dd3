// The grass module without a display: the request table and its six-a-frame update, queueing
// and removal; type layouts from bitmap surfaces and clumps; card choice and the atlas corners;
// patches, supercells, the scenario grid and the surface test.
#include "../../../tests/fakes/player_vehicle.h"
#include "app/gmlp.h"
#include "core/mtrand.h"
#include "core/sfhash.h"
#include "hud/pers.h"
#include "ml/mlground.h"
#include "render/ogl.h"
#include "script/scenario.h"
#include "vegetation/grass.h"
#include "world/ob.h"
#include "world/trnent.h"
#include "world/trnslot.h"
#include "world/trn.h"
#include "core/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Records the placements the update asks for, and answers them with a chosen result.
class RecordingGrass : public ArboraGrassDeprecated {
public:
    // Both overrides only log, so tests that go through grassUpdate see which placement was
    // chosen. A test that needs the real placement names the base class in the call, as in
    // r->ArboraGrassDeprecated::placeOnTerrain(&q).
    bool placeOnTerrain(GrassRequest* r) override
    {
        log.push_back("terrain " + std::to_string(r->key));
        return result;
    }
    bool placeByRays(GrassRequest* r) override
    {
        log.push_back("rays " + std::to_string(r->key));
        return result;
    }
    // One list for both kinds of placement, so comparing it checks the choice and the order
    // together.
    std::vector<std::string> log;
    // What both overrides return; true tells the update that the placement succeeded.
    bool result = true;
};

// Starts each test with no renderer, an empty request table, grass on, a spawned ground vehicle
// and the clock at 100000 ms. Tests that need a renderer call Install() themselves, and the others
// rely on its absence.
class GrassModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The renderer, the request table and the on/off switch are global, so they are reset here
        // as well as in TearDown.
        grassKill();
        grassClearRequests();
        grassSetEnabled(true);
        player_ = std::make_unique<FakePlayerVehicle>(VEH_TYPE_GROUND);
        // A spawn time other than zero lets grassUpdate work; with 0 it leaves the requests
        // waiting.
        player_->own()->spawnTime = 10;
        gmlpFrameTime = 100000;
    }
    void TearDown() override
    {
        grassKill();
        grassClearRequests();
        grassSetEnabled(true);
        player_.reset();
    }
    // The module takes ownership, so the returned pointer is good only until grassKill() or the
    // next Install().
    RecordingGrass* Install()
    {
        auto r = std::make_unique<RecordingGrass>();
        RecordingGrass* raw = r.get();
        grassInstallRenderer(std::move(r));
        return raw;
    }
    // With no readiness object a request can be placed at the next update, by rays. Passing one
    // makes the request wait for that object's space.
    static bool Queue(uint64_t key, trnObjectEntry* ready = nullptr, const char* type = "grass1")
    {
        const double p[3] = {10, 20, 0};
        return grassQueueRequest(p, type, key, 60, ready, nullptr);
    }
    std::unique_ptr<FakePlayerVehicle> player_;
};

TEST_F(GrassModule, SevenReadyRequestsPlaceSixInKeyOrderThenTheSeventh)
{
    RecordingGrass* r = Install();
    grassUpdate(); // an empty table: nothing
    EXPECT_TRUE(r->log.empty());
    // Queued out of order on purpose: the log must come out by key, not by arrival.
    for (uint64_t key : {7u, 3u, 5u, 1u, 6u, 2u, 4u})
        ASSERT_TRUE(Queue(key));
    grassUpdate();
    EXPECT_EQ(r->log, (std::vector<std::string>{"rays 1", "rays 2", "rays 3", "rays 4", "rays 5", "rays 6"}));
    EXPECT_EQ(grassRequests().size(), 1u);
    grassUpdate();
    EXPECT_EQ(r->log.back(), "rays 7");
    EXPECT_TRUE(grassRequests().empty());
}

TEST_F(GrassModule, RequestsWaitForASpawnedOwnVehicleAndForARenderer)
{
    ASSERT_TRUE(Queue(1));
    grassUpdate(); // no renderer: nothing, the request waits
    EXPECT_EQ(grassRequests().size(), 1u);
    RecordingGrass* r = Install();
    // The same key again, so the table holds one request for it and the counts below stay at 1.
    ASSERT_TRUE(Queue(1));
    // Two separate reasons to wait, one update each: first an own vehicle that has not spawned,
    // then no own vehicle at all. The log is checked after both.
    player_->own()->spawnTime = 0;
    grassUpdate();
    persSetPlayerVehicleStandIn(nullptr);
    grassUpdate();
    EXPECT_TRUE(r->log.empty());
    EXPECT_EQ(grassRequests().size(), 1u);
    // Puts the fixture's vehicle back; with a spawn time set, the request that waited is placed at
    // last.
    persSetPlayerVehicleStandIn(&player_->vehicle);
    player_->own()->spawnTime = 5;
    grassUpdate();
    EXPECT_EQ(r->log, std::vector<std::string>{"rays 1"});
}

TEST_F(GrassModule, AnUnreadyRequestOlderThanFiveSecondsGoesOnTheTerrainOnceItsSpaceExists)
{
    RecordingGrass* r = Install();
    // Zeroed, so its space is null and the request counts as not ready.
    trnObjectEntry entry{};
    ASSERT_TRUE(Queue(9, &entry));
    // The limit is strict: queued at 100000, the request is exactly 5000 ms old at 105000 and
    // still waits.
    gmlpFrameTime += 5000; // not older than 5000 ms yet
    grassUpdate();
    EXPECT_TRUE(r->log.empty());
    gmlpFrameTime += 1; // older now, but the space isn't there
    grassUpdate();
    EXPECT_TRUE(r->log.empty());
    ASSERT_EQ(grassRequests().size(), 1u);
    int space = 0;
    // The only change since the last update, so it is what releases the request. At 5001 ms old it
    // goes on the terrain instead of by rays.
    entry.space = &space;
    grassUpdate();
    EXPECT_EQ(r->log, std::vector<std::string>{"terrain 9"});
    // A ready object in time: by rays.
    ASSERT_TRUE(Queue(10, &entry));
    // Key 10 was queued in this same millisecond, so its age is 0 and the ready object sends it by
    // rays.
    grassUpdate();
    EXPECT_EQ(r->log.back(), "rays 10");
}

TEST_F(GrassModule, RequestsNamingAGoneReadinessObjectAreDropped)
{
    Install();
    trnObjectEntry a{}, b{};
    ASSERT_TRUE(Queue(1, &a));
    ASSERT_TRUE(Queue(2, &b));
    // Requests are matched by the object's address, so key 1 goes and key 2, which waits on b,
    // stays. A request left behind would point at an object that no longer exists.
    grassForgetReadinessObject(&a);
    ASSERT_EQ(grassRequests().size(), 1u);
    EXPECT_EQ(grassRequests().begin()->first, 2u);
}

TEST_F(GrassModule, DisabledGrassDropsCountedRequestsWithoutPlacingThem)
{
    RecordingGrass* r = Install();
    ASSERT_TRUE(Queue(1));
    ASSERT_TRUE(Queue(2));
    grassSetEnabled(false);
    EXPECT_FALSE(Queue(3)); // refused while off
    // Two requests are within the six of one update, so a single call empties the table.
    grassUpdate();
    EXPECT_TRUE(r->log.empty());
    EXPECT_TRUE(grassRequests().empty());
}

TEST_F(GrassModule, QueueingRefusesMissingNamesAndKeysAndReplacesByKey)
{
    const double p[3] = {1, 2, 3};
    EXPECT_FALSE(grassQueueRequest(p, nullptr, 5, 10, nullptr, nullptr));
    // Key 0 is not a valid key, just as a null type name or a null cell name is refused.
    EXPECT_FALSE(grassQueueRequest(p, "grass1", 0, 10, nullptr, nullptr));
    EXPECT_FALSE(grassQueueNamedRequest(p, "grass1", nullptr, 10, nullptr, nullptr));
    ASSERT_TRUE(grassQueueRequest(p, "grass1", 5, 10, nullptr, nullptr));
    // The second request for key 5 replaces the first whole: both its type and its distance are
    // the ones found below.
    ASSERT_TRUE(grassQueueRequest(p, "grass2", 5, 20, nullptr, nullptr));
    ASSERT_EQ(grassRequests().size(), 1u);
    EXPECT_EQ(grassRequests().at(5)->typeName, "grass2");
    EXPECT_EQ(grassRequests().at(5)->maxDistance, 20.0f);
    EXPECT_EQ(grassRequests().at(5)->onObject, 1);
    // A named request is stored under the hash of its name, which is how grassRemoveCell finds it
    // again from the name alone.
    ASSERT_TRUE(grassQueueNamedRequest(p, "grass1", "cell 4 5", 10, nullptr, nullptr));
    EXPECT_EQ(grassRequests().count(sfHashName("cell 4 5")), 1u);
}

TEST_F(GrassModule, RemovalTakesThePatchAndTheRequestOfTheKey)
{
    EXPECT_TRUE(grassRemovePatch(4)); // no renderer: true, nothing to do
    EXPECT_TRUE(grassRemoveCell("x"));
    RecordingGrass* r = Install();
    // Null for the second argument: the caller does not ask whether the patch is new.
    r->findOrCreatePatch(4, nullptr);
    ASSERT_TRUE(Queue(4));
    ASSERT_TRUE(Queue(5));
    EXPECT_TRUE(grassRemovePatch(4));
    EXPECT_EQ(r->findPatch(4), nullptr);
    EXPECT_EQ(grassRequests().count(4), 0u);
    EXPECT_EQ(grassRequests().count(5), 1u);
    // The patch is made under the hash directly and the request by name; removing the cell by name
    // must reach both.
    const uint32_t key = sfHashName("cell 1 2");
    r->findOrCreatePatch(key, nullptr);
    const double p[3] = {0, 0, 0};
    ASSERT_TRUE(grassQueueNamedRequest(p, "grass1", "cell 1 2", 10, nullptr, nullptr));
    EXPECT_TRUE(grassRemoveCell("cell 1 2"));
    EXPECT_EQ(r->findPatch(key), nullptr);
    EXPECT_EQ(grassRequests().count(key), 0u);
}

// ---------------------------------------------------------------- types and cards

struct Surface {
    // Owns the pixels that s.pixels points into. Resizing it, or copying the whole Surface, would
    // leave a pointer to the wrong buffer, so surfaces are passed by reference.
    std::vector<uint8_t> bytes;
    OglSurface s{};
    Surface(uint32_t w, uint32_t h, uint32_t bits = 24)
    {
        s.width = w;
        s.height = h;
        // Rows are packed without padding: 8 pixels of 24 bits give a pitch of 24 bytes.
        s.pitch = w * (bits / 8);
        s.bitCount = bits;
        s.redMask = 0xFF0000;
        s.greenMask = 0xFF00;
        s.blueMask = 0xFF;
        // All zero, so a new surface is black. The pointer is taken only after this, since assign
        // allocates the buffer.
        bytes.assign(size_t(s.pitch) * h, 0);
        s.pixels = bytes.data();
    }
    // Bytes in memory order: blue, green, red.
    void set(uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b)
    {
        // For 24-bit surfaces only, with x and y inside the surface, as neither is checked. On an
        // 8-pixel row, pixel (1, 2) starts at byte 2 * 24 + 3 = 51.
        uint8_t* p = bytes.data() + y * s.pitch + x * 3;
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
};

// Runs the walk in its constructor and keeps the outcome. The initial values of the members below
// are set before the constructor's body, so they don't overwrite the results.
struct Walked {
    // The largest size_t means the surface's real byte count; a smaller number tells the walk that
    // fewer bytes are there.
    explicit Walked(const Surface& surface, size_t bytes = size_t(-1))
    {
        type.name = "t";
        type.kind = GRASS_KIND_FIELD;
        ok = grassWalkBitmap(surface.s, bytes == size_t(-1) ? surface.bytes.size() : bytes, &type, -3, 64, 0, 0,
                             {8, 9, 10, 11, 12, 4}, &extent);
    }
    bool ok = false;
    GrassType type;
    float extent = 0;
};

TEST_F(GrassModule, AnAllBlackBitmapGivesNoCards)
{
    Surface black(8, 8);
    Walked w(black);
    // A bitmap without cards is still a successful walk; false is kept for surfaces that cannot be
    // read.
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.type.cardCount, 0);
    EXPECT_TRUE(w.type.vertices.empty());
}

TEST_F(GrassModule, PureColoursChangeOnlyTheExtent)
{
    struct Case {
        uint8_t r, g, b;
        bool sameExtent;
    };
    Surface plain(8, 8);
    // One pixel that is not black makes one card. The cases below colour the same pixel, so only
    // the colour can make a difference.
    plain.set(1, 2, 90, 160, 40);
    const Walked base(plain);
    ASSERT_EQ(base.type.cardCount, 1);
    // Red and green lift the card's height offset (so its extent); blue and white add nothing.
    for (Case c : {Case{255, 0, 0, false}, Case{0, 255, 0, false}, Case{0, 0, 255, true}, Case{255, 255, 255, true}}) {
        Surface s(8, 8);
        s.set(1, 2, c.r, c.g, c.b);
        const Walked w(s);
        ASSERT_EQ(w.type.cardCount, 1);
        EXPECT_EQ(w.type.vertices, base.type.vertices);
        EXPECT_EQ(w.type.positions, base.type.positions);
        // An exact comparison both ways: blue and white must equal the base extent, and red and
        // green must differ from it.
        EXPECT_EQ(w.extent == base.extent, c.sameExtent) << int(c.r) << " " << int(c.g) << " " << int(c.b);
    }
}

TEST_F(GrassModule, WalkingTheSameBitmapTwiceGivesTheSameMesh)
{
    Surface s(16, 16);
    // One pixel in each column, and since 5 and 16 share no factor the rows 0, 5, 10, 15, 4 and so
    // on never repeat. That makes 16 cards.
    for (uint32_t i = 0; i < 16; ++i)
        s.set(i, (i * 5) % 16, 90, uint8_t(100 + i), 40);
    const Walked a(s);
    mtRandom(); // the generator moved on in between
    const Walked b(s);
    EXPECT_EQ(a.type.cardCount, 16);
    EXPECT_EQ(a.type.vertices, b.type.vertices);
    EXPECT_EQ(a.type.indices, b.type.indices);
    // Four corners a quad, one quad for each card mode, five floats a vertex; the indices take six
    // a quad.
    EXPECT_EQ(a.type.vertices.size(), size_t(16 * 4 * grassCardMode() * 5));
    EXPECT_EQ(a.type.indices.size(), size_t(16 * 6 * grassCardMode()));
}

TEST_F(GrassModule, SurfacesThatCannotBeWalkedAreRefused)
{
    for (uint32_t bits : {8u, 16u, 32u}) {
        Surface s(4, 4, bits);
        // Filled with 0xFF so that the missing cards come from the refused depth and not from
        // black pixels.
        std::fill(s.bytes.begin(), s.bytes.end(), 0xFF);
        const Walked w(s);
        EXPECT_FALSE(w.ok) << bits;
        EXPECT_EQ(w.type.cardCount, 0);
    }
    Surface s(4, 4);
    s.set(3, 3, 255, 0, 0);
    EXPECT_FALSE(Walked(s, s.bytes.size() - 1).ok); // the last row reaches past the bytes
    s.s.pitch = 11;                               // rows overlapping: fewer than 3 bytes a pixel
    EXPECT_FALSE(Walked(s).ok);
    // Back to 4 * 3 bytes, a valid pitch, so the null pixels are the only reason left to refuse.
    s.s.pitch = 12;
    s.s.pixels = nullptr;
    EXPECT_FALSE(Walked(s).ok);
}

TEST_F(GrassModule, AClumpTypeIsTheSameEveryLoadAndRegistersItsName)
{
    Install();
    ArboraGrassDeprecated* r = grassGetRenderer();
    r->addClumpType("clump", GRASS_KIND_CLUTTER, 2, 2, -0.6f, 5);
    GrassType* a = grassFindType("clump");
    ASSERT_NE(a, nullptr);
    // Copies, because the second addClumpType under this name may replace the type that a points
    // to.
    const std::vector<float> first = a->vertices;
    const float radius = a->radius;
    EXPECT_EQ(a->cardCount, 5);
    EXPECT_EQ(a->nameHash, sfHashName("clump"));
    r->addClumpType("clump", GRASS_KIND_CLUTTER, 2, 2, -0.6f, 5);
    GrassType* b = grassFindType("clump");
    EXPECT_EQ(b->vertices, first);
    EXPECT_EQ(b->radius, radius);
    // The name is listed once although it was added twice.
    EXPECT_EQ(grassTypeNames(GRASS_KIND_CLUTTER), std::vector<std::string>{"clump"});
    EXPECT_STREQ(grassPickClutterTypeName(), "clump");
    // Equality alone would accept infinities, which compare equal to themselves.
    for (float v : first)
        EXPECT_TRUE(std::isfinite(v));
}

TEST_F(GrassModule, WholeNumberPositionsPickTheFirstFieldName)
{
    const double p[2] = {12.0, -40.0};
    EXPECT_EQ(grassPickFieldTypeName(p), nullptr); // none registered
    Install();
    ArboraGrassDeprecated* r = grassGetRenderer();
    // Three names, so the pick is an index modulo 3, and f1 is index 0.
    r->addClumpType("f1", GRASS_KIND_FIELD, 1, 1, 0, 1);
    r->addClumpType("f2", GRASS_KIND_FIELD, 1, 1, 0, 1);
    r->addClumpType("f3", GRASS_KIND_FIELD, 1, 1, 0, 1);
    // Whole numbers add nothing to the index, whatever their sign or size.
    for (double x : {0.0, 12.0, -7.0, 25600.0})
        for (double y : {0.0, 3.0, -40.0}) {
            const double q[2] = {x, y};
            EXPECT_STREQ(grassPickFieldTypeName(q), "f1");
        }
    const double half[2] = {0.5, 0.0}; // 3579 mod 3 = 0; 0.25 gives 1789 mod 3 = 1
    EXPECT_STREQ(grassPickFieldTypeName(half), "f1");
    const double quarter[2] = {0.25, 0.0};
    // One half also lands on f1, but only because its number divides by 3; one quarter shows that
    // the fraction does count.
    EXPECT_STREQ(grassPickFieldTypeName(quarter), "f2");
}

TEST_F(GrassModule, AScenarioCardDependsOnlyOnItsPositionAndCell)
{
    const double p[3] = {1234.5, -77.25, 3};
    float a[4], b[4], c[4];
    // A cell of 0 or more is used as given, and -1, further down, has one drawn. Slot 3 holds four
    // times the cell, its first corner in the atlas table: 4 * 9 = 36.
    chooseCardScenario(a, GRASS_KIND_SCENARIO, p, 2.0f, 9);
    // Moves the shared generator on, so equal results show that the card does not depend on its
    // state.
    mtRandom();
    chooseCardScenario(b, GRASS_KIND_SCENARIO, p, 2.0f, 9);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    EXPECT_EQ(a[3], 36.0f);
    // The size is 0.9 to 1.0 times the factor, here 2; the upper limit leaves room for float
    // rounding.
    EXPECT_GE(a[0], 1.8f);
    EXPECT_LE(a[0], 2.0000002f);
    EXPECT_GE(a[1], 0.0f);
    EXPECT_LT(a[1], 3.1415927f);
    EXPECT_EQ(a[2], 0.0f);
    // Drawn cells: 0-3 for clutter, 4-7 for the others; objects keep the factor as their size.
    chooseCardScenario(c, GRASS_KIND_CLUTTER, p, 1.0f, -1);
    // Cells 0 to 3 give 0 to 12, and cells 4 to 7 give 16 to 28.
    EXPECT_LE(c[3], 12.0f);
    chooseCardScenario(c, GRASS_KIND_OBJECT, p, 1.5f, -1);
    EXPECT_GE(c[3], 16.0f);
    EXPECT_LE(c[3], 28.0f);
    EXPECT_EQ(c[0], 1.5f);
}

TEST_F(GrassModule, NormalCardsTakeTheirCellFromThePositionHash)
{
    const double p[3] = {10, 20, 30};
    // The hash covers the 24 bytes of the three doubles, so the same position gives the same cell.
    const uint32_t h = sfHash(p, sizeof p);
    float out[4];
    chooseCardNormal(out, GRASS_KIND_FIELD, p, 1.0f);
    const int fieldCells[5] = {4, 8, 9, 10, 11};
    const int cell = fieldCells[h % 5];
    EXPECT_EQ(out[3], float(4 * cell));
    // Cell 4 is drawn much smaller than the others: 0.35 * 2.8 = 0.98 against 2.8.
    EXPECT_FLOAT_EQ(out[0], (cell == 4 ? 0.35f : 1.0f) * 2.8f);
    // A normal card carries the frame time in this slot, where a scenario card has 0.
    EXPECT_EQ(out[2], float(gmlpFrameTime));
    chooseCardNormal(out, GRASS_KIND_OBJECT, p, 2.0f);
    const int objectCells[4] = {0, 8, 9, 10};
    EXPECT_EQ(out[3], float(4 * objectCells[h % 4]));
    EXPECT_EQ(out[0], 2.5f);
}

TEST_F(GrassModule, AtlasCornersAndTheApproximateRoot)
{
    // 16 cells of 4 corners with 2 coordinates each.
    float uv[128];
    grassAtlasUv(uv);
    const float e = 1.0f / 1024.0f;
    for (int c = 0; c < 16; ++c) {
        // Cells run row by row, four to a row: cell 6 is column 2, row 1, so it starts at u 0.5, v
        // 0.25. Only v is shifted, by 1/1024.
        const float uL = float(c % 4) * 0.25f, vT = float(c / 4) * 0.25f;
        const float want[4][2] = {{uL, vT + e}, {uL, vT + 0.25f + e}, {uL + 0.25f, vT + 0.25f + e}, {uL + 0.25f, vT + e}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(uv[2 * (4 * c + k)], want[k][0]) << c << " " << k;
            EXPECT_EQ(uv[2 * (4 * c + k) + 1], want[k][1]) << c << " " << k;
        }
    }
    EXPECT_EQ(approxSqrt(1.0f), 1.0f);
    EXPECT_EQ(approxSqrt(4.0f), 2.0f);
    // Exact at 1, 4 and 16 and too high in between: 1.5 for a true 1.414, about 6 percent.
    EXPECT_EQ(approxSqrt(2.0f), 1.5f);
    EXPECT_EQ(approxSqrt(16.0f), 4.0f);
    EXPECT_NEAR(approxSqrt(3.0f), 1.75f, 1e-6f);
}

TEST_F(GrassModule, ATypeStopsTakingCardsAtTheSixteenBitLimit)
{
    GrassType t;
    t.name = "big";
    t.kind = GRASS_KIND_OBJECT;
    const double p[3] = {0, 0, 0};
    int cards = 0;
    // The count limit ends the loop if the type never fills up; the checks below then fail instead
    // of the test hanging.
    while (buildTypeCard(&t, p, 1.0f, -1, 1.0f) && cards < 100000)
        ++cards;
    EXPECT_EQ(t.vertexCount, GRASS_MAX_VERTICES);
    EXPECT_EQ(cards * 4 * grassCardMode(), GRASS_MAX_VERTICES);
    EXPECT_TRUE(t.full);
    // The last index names the last vertex, so no 16-bit index has wrapped round.
    EXPECT_EQ(t.indices.back(), uint16_t(GRASS_MAX_VERTICES - 1));
    GrassPatch patch;
    patch.kind = GRASS_KIND_SCENARIO;
    int own = 0;
    while (buildPatchCard(&patch, p, 1.0f, 3, 1.0f) && own < 100000)
        ++own;
    // A patch's own cards have two limits, a number of cards and the vertex limit, and the lower
    // one stops them.
    EXPECT_EQ(own, std::min(GRASS_MAX_PATCH_CARDS, GRASS_MAX_VERTICES / (4 * grassCardMode())));
    EXPECT_TRUE(patch.full);
}

// ---------------------------------------------------------------- patches

TEST_F(GrassModule, SupercellsOfAPointFloor)
{
    struct Row {
        double v;
        int cell;
    };
    // Cells are 12800 wide and rounded down, not towards zero: -1 is in cell -1, -12800 is still
    // in it, and -12800.5 is in -2.
    for (Row r : {Row{-1, -1}, Row{-12800, -1}, Row{-12800.5, -2}, Row{12799, 0}, Row{12800, 1}, Row{0, 0}})
        EXPECT_EQ(grassSupercellOf(r.v), r.cell) << r.v;
}

TEST_F(GrassModule, ScenarioPointsInOneGridSquareShareAPatch)
{
    RecordingGrass* r = Install();
    const double a[3] = {1000.5, 2000.5, -4};
    const double b[3] = {1099.5, 2000.5, -4}; // 99 units on, the same square (1000 + 400 .. 1500)
    const double c[3] = {1100.5, 2000.5, -4};
    EXPECT_TRUE(grassAddGeneratedCard(a, GRASS_KIND_SCENARIO, 1.0f, 5, 0.8f, 42));
    EXPECT_TRUE(grassAddGeneratedCard(b, GRASS_KIND_SCENARIO, 1.0f, 5, 0.8f, 42));
    ASSERT_EQ(r->patches().size(), 1u);
    const GrassPatch* p = r->patches().begin()->second.get();
    // (1000.5 + 400) / 100 rounds down to 14, and the centre is 14 * 100 - 400 + 50 = 1050. Point
    // b gives 1499.5, still square 14, while c gives 1500.5 and so square 15.
    EXPECT_EQ(p->position[0], 1050.0); // square 14 of 100 units, aligned 400 below the origin
    EXPECT_EQ(p->position[1], 2050.0);
    EXPECT_EQ(p->position[2], -4.0);
    // A patch's own card has six floats a vertex, one more than a type's mesh.
    EXPECT_EQ(p->cards.size(), size_t(2 * 4 * grassCardMode() * 6));
    EXPECT_EQ(p->indices.size(), size_t(2 * 6 * grassCardMode()));
    EXPECT_EQ(p->texture, 42);
    EXPECT_EQ(p->radius, 150.0f);
    EXPECT_EQ(p->maxDistance, 1000.0f);
    EXPECT_TRUE(p->active);
    EXPECT_TRUE(grassAddGeneratedCard(c, GRASS_KIND_SCENARIO, 1.0f, 5, 0.8f, 42));
    EXPECT_EQ(r->patches().size(), 2u);
}

TEST_F(GrassModule, ObjectsFlaggedNoGrassNeverAcceptItAndAcceptedSurfacesAreRemembered)
{
    // Accepted surface numbers are remembered across calls, so any left from before must go first.
    grassForgetAcceptedSurfaces();
    const std::string rows = "Forest,1.5,0.2,0.9,0.7,1.1,4,5,6,0.5,0.25,a,b,c,2.5,3.5,7,8,9,42,11,12,13,14,15,\n"
                             "Bare,1,1,1,1,1,0,0,0,0,0,a,b,c,0,0,0,0,0,43,0,0,0,0,0,1,\n"
                             "default,1,1,1,1,1,0,0,0,0,0,a,b,c,0,0,0,0,0,44,0,0,0,0,0,1,\n";
    ASSERT_GE(mlParseGroundData(rows.c_str(), uint32_t(rows.size())), 3);
    OBJECT forest{};
    forest.textureName = "terrain\\forest.dds";
    forest.surfaceCode = 5;
    OBJECT flagged = forest;
    flagged.flags3 = OBJECT3_NOGRASS;
    OBJECT bare{};
    bare.textureName = "bare.dds";
    bare.surfaceCode = 6;
    // The refusals come before the first acceptance: flagged shares number 5 with forest, and once
    // 5 is remembered only the flag can still refuse it.
    EXPECT_FALSE(acceptsGrass(&flagged));
    EXPECT_FALSE(acceptsGrass(&bare));
    EXPECT_FALSE(acceptsGrass(nullptr));
    EXPECT_TRUE(acceptsGrass(&forest));
    // Number 5 is known now: another surface of that number needs no ground type.
    mlClearGroundData();
    // The surface refused above, now with number 5: with the ground data gone, only the remembered
    // number can let it through.
    OBJECT same = bare;
    same.surfaceCode = 5;
    EXPECT_TRUE(acceptsGrass(&same));
    flagged.flags3 = OBJECT3_NOGRASS;
    EXPECT_FALSE(acceptsGrass(&flagged));
    grassForgetAcceptedSurfaces();
    EXPECT_FALSE(acceptsGrass(&same));
}

TEST_F(GrassModule, HeightsNoCastReachedStayAtTheMarker)
{
    Install();
    ArboraGrassDeprecated* r = grassGetRenderer();
    r->addClumpType("grass1c", GRASS_KIND_OBJECT, 5, 5, -3, 6);
    GrassType* t = grassFindType("grass1c");
    ASSERT_NE(t, nullptr);
    OBJECT carrier{};
    // The identity matrix: elements 0, 5, 10 and 15 are the diagonal.
    for (int i = 0; i < 16; ++i)
        carrier.matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    GrassRequest q;
    q.position[0] = 5e6; // far from any terrain object
    q.position[1] = 5e6;
    q.key = 77;
    q.maxDistance = 40;
    EXPECT_FALSE(r->placeOnObject(&q, t)); // no carrier
    q.carrier = &carrier;
    // Succeeds although no cast hits anything; the heights then keep the marker they were filled
    // with.
    EXPECT_TRUE(r->placeOnObject(&q, t));
    const GrassPatch* p = r->findPatch(77);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, t);
    EXPECT_EQ(p->heights.size(), size_t(6 * 4 * grassCardMode()));
    for (float h : p->heights)
        EXPECT_EQ(h, GRASS_NO_HEIGHT);
    EXPECT_FALSE(p->rotated);
    EXPECT_EQ(p->maxDistance, 40.0f);
}

TEST_F(GrassModule, TerrainPlacementNeedsARegisteredTypeAndALoadedSupercell)
{
    Install();
    ArboraGrassDeprecated* r = grassGetRenderer();
    GrassRequest q;
    q.typeName = "nothing";
    q.key = 3;
    // The qualified call skips the recording override, which would only log and return true.
    EXPECT_FALSE(r->ArboraGrassDeprecated::placeOnTerrain(&q));
    r->addClumpType("radclutter4", GRASS_KIND_CLUTTER, 2, 2, -0.6f, 4);
    q.typeName = "radclutter4";
    q.position[0] = 9e6; // no slot holds it
    EXPECT_FALSE(r->ArboraGrassDeprecated::placeOnTerrain(&q));
    // A refused placement leaves no empty patch behind under its key.
    EXPECT_EQ(r->findPatch(3), nullptr);
}

// A loaded supercell whose every triangle lies in the plane z = 0.01 x + 5 (x in the mesh's frame): the request takes
// the height under it, each card the height under its own place.
TEST_F(GrassModule, TerrainPlacementTakesTheHeightsOfTheLoadedSupercell)
{
    Install();
    ArboraGrassDeprecated* r = grassGetRenderer();
    r->addClumpType("radclutter4", GRASS_KIND_CLUTTER, 20, 20, -0.6f, 4);
    r->addClumpType("radclutter5", GRASS_KIND_CLUTTER, 20, 20, -0.6f, 6);
    GrassType* t = grassFindType("radclutter4");
    ASSERT_NE(t, nullptr);
    worldSetOrigin(Vec3d{0, 0, 0});
    SupercellSlot* slot = trnGetSlot(TRN_CENTER_SLOT);
    // The slot is global, so its contents are kept and put back at the end of the test.
    auto saved = std::make_unique<SupercellSlot>(*slot);
    OBJECT mesh{};
    *slot = {};
    slot->mesh = &mesh;
    // A supercell no other slot names.
    slot->supercellX = 3;
    slot->supercellY = 4;
    slot->stratLoaded = 1;
    slot->flags = TRN_SLOT_PLANES_READY;
    // Each plane reads -0.01 x - 0.02 y + z - 5 = 0, so z = 0.01 x + 0.02 y + 5, which is what the
    // height function below returns.
    for (auto& plane : slot->planes) {
        plane[0] = -0.01f;
        plane[1] = -0.02f;
        plane[2] = 1;
        plane[3] = -5;
    }
    trnSetSlotInUse(TRN_CENTER_SLOT, 1);
    auto height = [](double x, double y) { return float(0.01 * x + 0.02 * y + 5); };

    GrassRequest q;
    q.typeName = "radclutter4";
    q.key = 9;
    // World position 39400, 53200, inside supercell 3, 4; the height there is 394 + 1064 + 5 =
    // 1463.
    const double x = 3 * 12800 + 1000, y = 4 * 12800 + 2000;
    q.position[0] = x;
    q.position[1] = y;
    q.maxDistance = 70;
    EXPECT_TRUE(r->ArboraGrassDeprecated::placeOnTerrain(&q));
    EXPECT_NEAR(q.position[2], height(x, y), 1e-2);
    // The card layout's generator is seeded from the place: (x + y + 7793) mod 360.
    const uint32_t next = mtRandom();
    // Here (39400 + 53200 + 7793) mod 360 = 313. The number drawn above must be the first after
    // that seed, so the placement may draw none of its own after seeding.
    mtSeed(uint32_t(int64_t(x + y + 7793.0) % 360));
    EXPECT_EQ(next, mtRandom());
    const GrassPatch* p = r->findPatch(9);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->active);
    EXPECT_EQ(p->type, t);
    EXPECT_EQ(p->maxDistance, 70.0f);
    EXPECT_NEAR(p->position[2], height(x, y), 1e-2);
    const size_t per = 4 * size_t(grassCardMode());
    ASSERT_EQ(p->heights.size(), size_t(t->cardCount) * per);
    bool varied = false;
    for (int i = 0; i < t->cardCount; ++i) {
        // positions holds an x, y offset from the patch for each card, and all the vertices of a
        // card share the height at that place.
        const float expected = height(x + t->positions[size_t(2 * i)], y + t->positions[size_t(2 * i + 1)]);
        varied = varied || std::fabs(expected - height(x, y)) > 0.01f;
        for (size_t k = 0; k < per; ++k)
            EXPECT_NEAR(p->heights[size_t(i) * per + k], expected, 1e-2f) << i;
    }
    // If every card stood at the centre, the loop above would pass with one height for all; this
    // rules that out.
    EXPECT_TRUE(varied) << "cards spread across the slope";

    // Placing the key again on the legacy path outside a scenario leaves the patch as it is.
    q.typeName = "radclutter5";
    // False means that nothing was placed: the patch of key 9 keeps its first type.
    EXPECT_FALSE(r->ArboraGrassDeprecated::placeOnTerrain(&q));
    EXPECT_EQ(r->findPatch(9)->type, t);
    // In a scenario it takes the new type, its heights sized for that type's mesh.
    ScenarioManager::GetInstance()->SetActive(true);
    EXPECT_TRUE(r->ArboraGrassDeprecated::placeOnTerrain(&q));
    ScenarioManager::GetInstance()->SetActive(false);
    const GrassType* other = grassFindType("radclutter5");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(r->findPatch(9)->type, other);
    // Six cards now instead of four; a list left at the old length would be too short for the new
    // mesh.
    EXPECT_EQ(r->findPatch(9)->heights.size(), size_t(other->cardCount) * per);

    // The slot still points at the local mesh, so it is taken out of use and restored before the
    // test returns.
    trnSetSlotInUse(TRN_CENTER_SLOT, 0);
    *slot = *saved;
}

TEST_F(GrassModule, InstallingARendererFreesTheEarlierOneWithItsTypesAndPatches)
{
    RecordingGrass* first = Install();
    first->addClumpType("old", GRASS_KIND_CLUTTER, 2, 2, -0.6f, 3);
    first->findOrCreatePatch(3, nullptr);
    ASSERT_NE(grassFindType("old"), nullptr);
    // From here on first must not be used: the renderer it points to is gone.
    RecordingGrass* second = Install();
    EXPECT_EQ(grassGetRenderer(), second);
    EXPECT_EQ(grassFindType("old"), nullptr);
    EXPECT_TRUE(grassTypeNames(GRASS_KIND_CLUTTER).empty());
    EXPECT_EQ(second->findPatch(3), nullptr);
}

TEST_F(GrassModule, ATypesRadiusBoundsItsCards)
{
    Install();
    grassGetRenderer()->addClumpType("medgrass1c", GRASS_KIND_OBJECT, 4, 50, -3, 250);
    const GrassType* t = grassFindType("medgrass1c");
    ASSERT_NE(t, nullptr);
    float farthest = 0;
    for (size_t i = 0; i + 1 < t->positions.size(); i += 2)
        farthest = std::max(farthest, std::hypot(t->positions[i], t->positions[i + 1]));
    // Makes sure the cards really spread out, so that the limits below test something.
    EXPECT_GT(farthest, 30.0f);
    // The extent root is up to about 6 percent off.
    EXPECT_GE(t->radius, farthest * 0.94f);
    // An upper limit too: a far too large radius would also cover the cards.
    EXPECT_LE(t->radius, farthest * 1.6f + 3.0f);
}

TEST_F(GrassModule, DrawnScenarioCellsStayInTheirKindsLists)
{
    // Many positions, with negative y among them, since a single one would test only one of the
    // drawn cells.
    for (int i = 0; i < 400; ++i) {
        const double p[3] = {i * 3.7, i * -1.3, 0.5 * i};
        float out[4];
        chooseCardScenario(out, GRASS_KIND_CLUTTER, p, 1.0f, -1);
        EXPECT_GE(out[3], 0.0f);
        EXPECT_LE(out[3], 12.0f);
        chooseCardScenario(out, GRASS_KIND_FIELD, p, 1.0f, -1);
        EXPECT_GE(out[3], 16.0f);
        EXPECT_LE(out[3], 28.0f);
    }
}

} // namespace
