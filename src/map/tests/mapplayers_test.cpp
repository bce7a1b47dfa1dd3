// The live layers: waypoints and reports (icons, ages, blinking, hover texts, deletion through
// the client), players and vehicles (sources, expiry, range, colours, hover) and the scenario's
// own map picture.
#include "map/mapplayers.h"
#include "map/map.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "core/appdirs.h"
#include "core/pname.h"
#include "core/pref.h"
#include "hud/pers.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "net/vy7client.h"
#include "script/scenario.h"
#include "nurl/nurl.h"
#include "trel/tests/fake_gc.h"
#include "trel/viewport.h"
#include "ui/squad.h"
#include "ui/ui.h"
#include "ui/uiloc.h"
#include "render/wm.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Logs each quad with the texture bound and the colour set.
class QuadContext : public trel_test::FakeContext {
public:
    // One drawn quad with the state in force at that moment. The corners run round the square: 0
    // to 1 is the horizontal edge and 0 to 2 the diagonal, which is how the tests get an icon's
    // width and centre.
    struct Quad {
        int texture;
        float colour[4];
        Trel::Point corners[4];
        float uv[4][2];
    };
    // Binding only records the id. Nothing is loaded, so the tests can use made-up texture numbers
    // and recognise them in the log.
    void BindTexture(int texture) override { bound = texture; }
    void DisableTexturing() override { bound = -1; }
    void DrawQuad(const Trel::Point* q, const float (*uv)[2]) override
    {
        // The colour is copied out of the base class now, because later calls change it. The
        // corner texture coordinates start at zero and stay there when the caller passes no uv
        // array.
        Quad d{bound, {colour[0], colour[1], colour[2], colour[3]}, {q[0], q[1], q[2], q[3]}, {}};
        for (int i = 0; i < 4 && uv; ++i)
            d.uv[i][0] = uv[i][0], d.uv[i][1] = uv[i][1];
        quads.push_back(d);
        FakeContext::DrawQuad(q, uv);
    }
    // Empties the logs only. The bound texture and the current colour carry over, as they would
    // between frames.
    void reset()
    {
        quads.clear();
        texts.clear();
        calls.clear();
    }
    // -1 stands for no texture, so a quad drawn untextured cannot be mistaken for one of the
    // numbered textures.
    int bound = -1;
    std::vector<Quad> quads;
};

// Arbitrary but distinct ids. A quad's texture number alone then tells which of the layer's four
// textures an icon was taken from.
constexpr int kWaypointTex = 11, kTargetTex = 12, kVehiclesTex = 13, kMarkerTex = 14;

// Fixture for the live layers: a client with an empty waypoint list, fixed clocks, and an 800
// pixel view at scale 4 with its corner at supercell (0, 0), which makes 200 pixels per supercell.
// Tests change the client's list or the clocks, call frame() and then read the quad log and the
// layer's objects.
class MapLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedUserDir = appUserDir;
        // The process id in the name gives each running test process its own preferences
        // directory, so parallel runs do not share settings.
        appUserDir = (std::filesystem::temp_directory_path() / ("vy7_maplive_" + std::to_string(getpid()))).string();
        // Preferences are process-wide. Forgetting them before the load keeps colours set by an
        // earlier test out of this one.
        prefResetForTest();
        prefSuppressSave();
        prefLoad();
        // Two clocks are pinned: this one counts milliseconds and drives blinking and vehicle
        // expiry, the next counts seconds and drives waypoint ages. Neither moves unless a test
        // moves it.
        gmlpFrameTime = 100000;
        nurlClockSeconds = 1000000;
        uiSetInGameStandIn(true);
        client = GameClient::instance();
        // The client is a singleton, so waypoints and the selection left by another test have to
        // be dropped here.
        client->GetWaypoints().clear();
        client->SelectWaypoint(0);
        loop = std::make_unique<Trel::MessageLoop>();
        gc = new QuadContext;
        viewport = std::make_unique<Trel::Viewport>(gc, 0, 0, 1000, 1000);
        loop->AddHandler(viewport.get());
        view = new SuperCellMapView;
        view->SetFrameDirect(0, 0, 800, 800);
        viewport->AddChild(view);
        view->SetScale(4);
        view->SetPositionSuperCell(0, 0);
        fresh();
        uiLocSetForTest("waypoints.reportedby", u"Reported by");
        uiLocSetForTest("waypoints.secondsago", u"seconds ago");
        uiLocSetForTest("waypoints.minutesago", u"minutes ago");
        uiLocSetForTest("waypoints.mspawn.tip", u"Mission spawn");
        uiLocSetForTest("common.map.wpdistance", u"Distance");
    }
    void TearDown() override
    {
        // Torn down in the reverse of the order of creation: the layer, then the viewport it drew
        // into, then the message loop that had the viewport as a handler.
        waypoints.reset();
        viewport.reset();
        loop.reset();
        client->GetWaypoints().clear();
        // Mission and account live in the singleton client. Left as they were, a test that made
        // the player mission leader would change which waypoints the next test sees.
        client->GetCurrentMission().summary = MissionSummary{};
        client->GetAccount().handle = 0;
        uiSetInGameStandIn(false);
        uiLocClearForTest();
        prefResetForTest();
        // Has to run before the saved path is put back on the next line, or it would delete the
        // user's real directory.
        std::filesystem::remove_all(appUserDir);
        appUserDir = savedUserDir;
    }
    // A waypoint `age` seconds old.
    static Waypoint wp(const char* handle, uint32_t type, int age, bool local, bool shared)
    {
        Waypoint w;
        w.local = local;
        w.id = pnameEncode(handle);
        w.owner = pnameEncode("maker");
        w.type = type;
        // A supercell is 12800 units wide, so this is the point (0.1, 0.2) in supercells that the
        // position checks pass to MapToView.
        w.x = 1280, w.y = 2560;
        // A negative age gives a creation time ahead of the clock: with the clock at 1000000, age
        // -1 is stored as 1000001.
        w.created = uint32_t(nurlClockSeconds - age);
        w.flag = shared;
        return w;
    }
    void add(const Waypoint& w) { client->GetWaypoints().push_back(w); }
    // A new layer with the four textures.
    void fresh()
    {
        // Replacing the layer drops its objects along with their blink and hover state, so each
        // table case starts with a layer that has seen no frame.
        waypoints = new WaypointLayer;
        waypoints->waypointTexture = kWaypointTex;
        waypoints->targetTexture = kTargetTex;
        waypoints->vehiclesTexture = kVehiclesTex;
        waypoints->markerTexture = kMarkerTex;
    }
    // Asks the client's list, not the layer. Together with the layer's Find() it separates a
    // deleted record from one that is merely not on the map.
    bool listed(const char* handle) const
    {
        const uint64_t id = pnameEncode(handle);
        const auto& l = client->GetWaypoints();
        return std::any_of(l.begin(), l.end(), [&](const Waypoint& w) { return w.id == id; });
    }
    void frame()
    {
        // Clearing the logs first means that a count of quads or texts covers exactly one frame.
        gc->reset();
        waypoints->Render(view, 0, 0, 0, 0);
    }
    // Quads drawn with a texture.
    std::vector<QuadContext::Quad> with(int texture) const
    {
        std::vector<QuadContext::Quad> out;
        for (const auto& q : gc->quads)
            if (q.texture == texture)
                out.push_back(q);
        return out;
    }

    std::string savedUserDir;
    GameClient* client = nullptr;
    std::unique_ptr<Trel::MessageLoop> loop;
    QuadContext* gc = nullptr;
    std::unique_ptr<Trel::Viewport> viewport;
    SuperCellMapView* view = nullptr;
    Trel::ref_ptr<WaypointLayer> waypoints;
};

// ---- waypoints --------------------------------------------------------------------------------

TEST_F(MapLive, WaypointsAgeOutAsTheirTypeSays)
{
    struct Case {
        const char* what;
        uint32_t type;
        bool local, shared;
        int age;
        bool kept;
    };
    const Case cases[] = {
        {"shared report at 599 s", 3, false, true, 599, true},
        {"shared report at 600 s", 3, false, true, 600, false},
        {"shared request at 29 s", 17, false, true, 29, true},
        {"shared request at 30 s", 17, false, true, 30, false},
        {"local shared rally at 29 s", 2, true, true, 29, true},
        {"local shared rally at 30 s", 2, true, true, 30, false},
        {"local unshared rally, old", 2, true, false, 5000, true},
        {"local ping at 119 s", 16, true, false, 119, true},
        {"local ping at 120 s", 16, true, false, 120, false},
        // A time ahead of the clock is no age at all, not 136 years.
        {"local shared rally 1 s ahead", 2, true, true, -1, true},
        {"shared report 1 s ahead", 3, false, true, -1, true},
    };
    // Makes the account the owner of the records built by wp(), so the client lets expired shared
    // ones be deleted. With another owner an expired request stays listed, as the Q1 part of a
    // later test shows.
    client->GetAccount().handle = pnameEncode("maker");
    for (const Case& c : cases) {
        client->GetWaypoints().clear();
        fresh();
        add(wp("W1", c.type, c.age, c.local, c.shared));
        frame();
        EXPECT_EQ(listed("W1"), c.kept) << c.what;
        EXPECT_EQ(waypoints->Find(pnameEncode("W1")) != nullptr, c.kept) << c.what;
        // The object list and the lookup index are separate containers, so both are checked: an
        // expired waypoint has to leave each of them.
        EXPECT_EQ(waypoints->objects->Count(), c.kept ? 1u : 0u) << c.what;
    }
}

TEST_F(MapLive, IconsTakeTheirTypesTextureColourAndFade)
{
    // Colours are packed with red in the lowest byte: 0x0000FF is pure red and 0x00FF00 pure
    // green, which is why the type 14 row below expects {1, 0, 0} and the type 15 row {0, 1, 0}.
    prefSetInt("app.enemycolor", 0x0000FF);
    prefSetInt("app.friendlycolor", 0x00FF00);
    struct Case {
        uint32_t type;
        uint8_t subtype;
        int age;
        int texture;
        float rgba[4];
        float u, v; // the cell's first corner
    };
    // Alpha falls in a straight line to zero at the end of a type's life: a report at 300 of 600 s
    // gives 1 - 300/600 = 0.5, a ping at 60 of 120 s also 0.5. A report dated one second ahead
    // stays at full alpha. Vehicle icons sit in cells a quarter of the texture wide, so u and v
    // are multiples of 0.25.
    const Case cases[] = {
        {1, 0, 0, kMarkerTex, {0, 0, 1, 0.9f}, 0, 0},
        {2, 0, 0, kWaypointTex, {0, 0, 1, 1}, 0, 0},
        {4, 0, 0, kWaypointTex, {1, 0, 0, 1}, 0, 0},
        {13, 0, 0, kTargetTex, {1, 1, 1, 1}, 0, 0},
        {3, 5, 300, kVehiclesTex, {1, 0, 0, 0.5f}, 0.5f, 0.75f},
        {3, 4, 0, kVehiclesTex, {1, 0, 0, 1}, 0.25f, 0.5f},
        {3, 1, -1, kVehiclesTex, {1, 0, 0, 1}, 0, 0.75f},
        {14, 9, 0, kVehiclesTex, {1, 0, 0, 1}, 0, 0.25f},
        {15, 10, 0, kVehiclesTex, {0, 1, 0, 1}, 0.25f, 0.25f},
        {16, 0, 60, kVehiclesTex, {1, 1, 1, 0.5f}, 0.75f, 0.75f},
    };
    for (const Case& c : cases) {
        client->GetWaypoints().clear();
        fresh();
        // Neither local nor shared: a local type 1 marker could be in the dark half of its blink,
        // and a shared record could expire, and then there would be no quad to check.
        Waypoint w = wp("W1", c.type, c.age, false, false);
        w.second = c.subtype;
        add(w);
        frame();
        // Stops the test here if nothing was drawn, since the next line indexes the log.
        ASSERT_EQ(gc->quads.size(), 1u) << c.type;
        const auto& q = gc->quads[0];
        EXPECT_EQ(q.texture, c.texture) << c.type;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(q.colour[i], c.rgba[i], 0.01f) << c.type << " channel " << i;
        EXPECT_FLOAT_EQ(q.uv[0][0], c.u) << c.type;
        EXPECT_FLOAT_EQ(q.uv[0][1], c.v) << c.type;
        // 16 pixels whatever the scale, centred on the waypoint.
        EXPECT_NEAR(q.corners[1].x - q.corners[0].x, 16, 0.01f) << c.type;
        float cx, cy;
        view->MapToView(0.1f, 0.2f, &cx, &cy);
        // The mean of two diagonally opposite corners is the centre of the square, whatever its
        // size.
        EXPECT_NEAR((q.corners[0].x + q.corners[2].x) / 2, cx, 0.01f) << c.type;
        EXPECT_NEAR((q.corners[0].y + q.corners[2].y) / 2, cy, 0.01f) << c.type;
    }
    // A faded-out report or ping and a request draw no icon; the object stays while listed.
    struct Faded {
        uint32_t type;
        int age;
        bool local;
    };
    // None of these is shared, so age alone does not remove them as it does a shared report at 600
    // s. The 2000 s case would compute an alpha of 1 - 2000/600, about -2.3, and must draw nothing
    // just like an alpha of exactly zero. Types 17 and 7 have no icon even when fresh.
    for (const Faded& f : {Faded{3, 600, true}, Faded{3, 2000, true}, Faded{16, 120, false}, Faded{17, 5, false}, Faded{7, 0, false}}) {
        client->GetWaypoints().clear();
        fresh();
        add(wp("W2", f.type, f.age, f.local, false));
        frame();
        EXPECT_TRUE(gc->quads.empty()) << f.type << " at " << f.age;
        EXPECT_NE(waypoints->Find(pnameEncode("W2")), nullptr) << f.type;
    }
}

TEST_F(MapLive, VehicleMarkersTakeTheDefaultSideColours)
{
    // No colour preference is set here, so these are the built-in defaults: red for type 14 and
    // yellow for type 15, where the test above had set green.
    for (auto [type, want] : {std::pair{14u, std::array<float, 3>{1, 0, 0}}, std::pair{15u, std::array<float, 3>{1, 1, 0}}}) {
        client->GetWaypoints().clear();
        fresh();
        add(wp("V1", type, 0, false, false));
        frame();
        ASSERT_EQ(gc->quads.size(), 1u) << type;
        EXPECT_EQ((std::array<float, 3>{gc->quads[0].colour[0], gc->quads[0].colour[1], gc->quads[0].colour[2]}), want)
            << type;
    }
}

TEST_F(MapLive, LocalMarkersAndReportsBlinkEveryHalfSecond)
{
    add(wp("L1", 1, 0, true, false));
    add(wp("S1", 1, 0, false, false));
    // Both at the same spot: two quads while the local one is on, one while it is off.
    std::vector<int> counts;
    // Steps of 300 ms against a threshold of more than 500 ms turn the phase at every second frame
    // (600 ms), so eight frames contain both phases whichever one the object starts in.
    for (int step = 0; step < 8; ++step) {
        gmlpFrameTime = 200000 + step * 300;
        frame();
        counts.push_back(int(with(kMarkerTex).size()));
    }
    EXPECT_TRUE(std::find(counts.begin(), counts.end(), 1) != counts.end());
    EXPECT_TRUE(std::find(counts.begin(), counts.end(), 2) != counts.end());
    for (int c : counts)
        EXPECT_GE(c, 1); // the shared one never blinks
    // The phase turns only after more than 500 ms.
    WaypointMapObject* l1 = waypoints->Find(pnameEncode("L1"));
    ASSERT_NE(l1, nullptr);
    const bool phase = l1->blinkPhase;
    // The times are taken from the object's own last toggle, so the check does not depend on where
    // the loop above stopped. Exactly 500 ms must not turn it; 501 must.
    gmlpFrameTime = l1->lastToggle + 500;
    frame();
    EXPECT_EQ(l1->blinkPhase, phase);
    gmlpFrameTime = l1->lastToggle + 501;
    frame();
    EXPECT_NE(l1->blinkPhase, phase);
}

TEST_F(MapLive, HoverTextsTellAgeCreatorNotesAndDistance)
{
    Waypoint r = wp("C1", 3, 150, false, true);
    // The note field is a fixed array, so the copy is bounded by its size.
    std::snprintf(r.text, sizeof r.text, "%s", "tanks");
    add(r);
    // With C1 and C3 this brackets the change of unit: 90 s and 120 s are still told in seconds,
    // while 150 s is told as whole minutes, 150 / 60 = 2.
    add(wp("C2", 3, 90, false, true));
    add(wp("C3", 3, 120, false, true));
    Waypoint spawn = wp("M1", 10, 0, false, true);
    add(spawn);
    Waypoint rally = wp("R1", 2, 0, true, false);
    std::snprintf(rally.text, sizeof rally.text, "%s", "here");
    add(rally);
    // The layer creates its objects while rendering, so a frame has to pass before Find() can
    // return them.
    frame();
    uiSetInGameStandIn(false);
    // The text is worked out at each call from the record and the current state, so switching the
    // in-game flag changes it without another frame.
    auto text = [&](const char* h) { return waypoints->Find(pnameEncode(h))->HoverText(); };
    EXPECT_EQ(text("C1"), u"Reported by maker 2 minutes ago - tanks");
    EXPECT_EQ(text("C2"), u"Reported by maker 90 seconds ago");
    EXPECT_EQ(text("C3"), u"Reported by maker 120 seconds ago");
    EXPECT_EQ(text("M1"), u"Mission spawn");
    EXPECT_EQ(text("R1"), u"here");
    // In the game world the distance follows; without a vehicle it is -1.
    uiSetInGameStandIn(true);
    EXPECT_EQ(text("R1"), u"here  (Distance: -1 m)");
    // Hovering sets the view's text, leaving clears it; the same state twice does nothing.
    WaypointMapObject* c1 = waypoints->Find(pnameEncode("C1"));
    c1->Hover(view, 0);
    // rfind() from position 0 is a test for a prefix. The flag is on again, so a distance may
    // follow the text and an exact comparison would be too strict.
    EXPECT_EQ(std::u16string(view->TooltipText()).rfind(u"Reported by maker 2 minutes ago - tanks", 0), 0u);
    // A hand-set text shows who writes: event 1, sent while the pointer stays on the icon, leaves
    // it alone, and event 2, sent on leaving, clears it although the object did not set it.
    view->SetTooltip(u"other");
    c1->Hover(view, 1);
    EXPECT_EQ(std::u16string(view->TooltipText()), u"other");
    c1->Hover(view, 2);
    EXPECT_EQ(std::u16string(view->TooltipText()), u"");
}

TEST_F(MapLive, OutOfTheGameWorldOnlyMissionWaypointsShowUnlessLeading)
{
    // Types 2, 4 and 13 are the ones that should vanish outside the game world, 8 and 9 the
    // mission ones that stay. Drawing follows the list's order, so type 8 is the first quad.
    for (uint32_t t : {2u, 4u, 8u, 9u, 13u})
        add(wp(("T" + std::to_string(t)).c_str(), t, 0, false, false));
    uiSetInGameStandIn(false);
    frame();
    // Type 8 blue, type 9 red: the only two icons.
    ASSERT_EQ(gc->quads.size(), 2u);
    EXPECT_EQ(gc->quads[0].colour[2], 1.0f);
    EXPECT_EQ(gc->quads[1].colour[0], 1.0f);
    // The mission leader sees them all.
    client->GetAccount().handle = pnameEncode("lead");
    // Leadership needs a current mission and a poster equal to the account's handle. The assertion
    // below confirms this set-up, so that a failing quad count points at the layer.
    client->GetCurrentMission().summary.current = 7;
    client->GetCurrentMission().summary.poster = pnameEncode("lead");
    ASSERT_TRUE(client->IsMissionLeader());
    frame();
    EXPECT_EQ(gc->quads.size(), 5u);
}

TEST_F(MapLive, ObjectsFollowTheClientsListAndTypeTwelveIsDeletedOnSight)
{
    add(wp("X1", 12, 0, true, false));
    add(wp("R1", 2, 0, true, false));
    add(wp("R2", 2, 0, true, false));
    frame();
    EXPECT_FALSE(listed("X1"));
    EXPECT_EQ(waypoints->Find(pnameEncode("X1")), nullptr);
    // Deleting the type 12 record shifts the rest of the list during the walk, and both rallies
    // still have to get their objects in that same frame.
    EXPECT_EQ(waypoints->index.size(), 2u);
    // Gone from the list: gone from the map at the next frame, even removed mid-walk.
    client->GetWaypoints().clear();
    frame();
    EXPECT_TRUE(waypoints->index.empty());
    EXPECT_EQ(waypoints->objects->Count(), 0u);
    // Changes of the record reach the object, also when the list's order changes.
    add(wp("R1", 2, 0, true, false));
    add(wp("R2", 2, 0, true, false));
    frame();
    WaypointMapObject* r1 = waypoints->Find(pnameEncode("R1"));
    client->GetWaypoints()[0].x = 12800 * 3;
    frame();
    EXPECT_EQ(waypoints->Find(pnameEncode("R1"))->record.x, 12800 * 3);
    // After the swap R1 is at position 1, which is why y is set there. A layer that matched
    // objects to records by position would now give R1 the data of R2.
    std::swap(client->GetWaypoints()[0], client->GetWaypoints()[1]);
    client->GetWaypoints()[1].y = 77;
    frame();
    // The same object, not a new one: its blink and hover state would be lost if a changed order
    // made the layer rebuild it.
    EXPECT_EQ(waypoints->Find(pnameEncode("R1")), r1);
    EXPECT_EQ(r1->record.y, 77);
    EXPECT_EQ(waypoints->objects->Count(), 2u);
    // Someone else's shared request that may not be deleted: off the map each frame, made anew.
    add(wp("Q1", 17, 40, false, true));
    frame();
    EXPECT_TRUE(listed("Q1"));
    EXPECT_EQ(waypoints->Find(pnameEncode("Q1")), nullptr);
    frame();
    EXPECT_EQ(waypoints->Find(pnameEncode("Q1")), nullptr);
    EXPECT_EQ(waypoints->objects->Count(), 2u);
}

TEST_F(MapLive, ANoteChangedAnywhereReachesItsObject)
{
    add(wp("R1", 2, 0, true, false));
    frame();
    WaypointMapObject* r1 = waypoints->Find(pnameEncode("R1"));
    ASSERT_NE(r1, nullptr);
    // Points into the listed record itself, so the list must not gain or lose entries while this
    // pointer is in use.
    char* text = client->GetWaypoints()[0].text;
    const std::string full(256, 'f');
    struct Change {
        const char* what;
        std::string text;
    };
    // The order matters, because each entry is named for how it differs from the one before it.
    // The cases sit around multiples of eight characters, where a comparison made eight bytes at a
    // time could miss a change: "waypoint 124" to "waypoint!124" changes one bit of the ninth
    // character, and the last entry changes character 248, the start of the final word.
    const Change changes[] = {
        {"a short note", "note"},
        {"its first character", "Note"},
        {"a longer one", "waypoint 123"},
        {"past the first eight", "waypoint 124"},
        {"one bit, at the start of the word with the end", "waypoint!124"},
        {"cut shorter inside the first eight", "waypoi"},
        {"seven characters", "waypoin"},
        {"the seventh of seven", "waypoim"},
        {"cut to eight", "waypoint"},
        {"one more", "waypoint!"},
        {"empty", ""},
        {"the whole field", full},
        {"its last character", full.substr(0, 255) + "g"},
        {"its last word's first", full.substr(0, 248) + "gfffffff"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // What lies past the note's end stays as the last note left it.
        std::memcpy(text, c.text.c_str(), c.text.size() + 1);
        // After "waypoi" the buffer still holds "t!124" behind the terminator. The layer must see
        // the shorter note in spite of those leftovers, and must see it within this one frame.
        frame();
        EXPECT_EQ(std::string(r1->record.text), c.text);
    }
    // The flag alone changed reaches it too.
    const uint8_t flag = client->GetWaypoints()[0].flag;
    // The note is left as it was, so the flag is the only difference the layer can notice.
    client->GetWaypoints()[0].flag = uint8_t(flag ^ 1);
    frame();
    EXPECT_EQ(r1->record.flag, uint8_t(flag ^ 1));
}

TEST_F(MapLive, IconsGrowByAThirdOnViewsWiderThan2000)
{
    add(wp("R1", 2, 0, true, false));
    // The threshold is strict: exactly 2000 pixels keeps 16, and 2001 gives 16 / 0.75 = 21.33. The
    // scale stays the same, so the icon's size depends on the view's width and not on pixels per
    // supercell.
    for (const auto& [width, side] : {std::pair{1999.0f, 16.0f}, {2000.0f, 16.0f}, {2001.0f, 16 / 0.75f}}) {
        view->SetFrameDirect(0, 0, width, 768);
        frame();
        ASSERT_EQ(gc->quads.size(), 1u);
        const auto& q = gc->quads[0];
        EXPECT_NEAR(q.corners[1].x - q.corners[0].x, side, 0.01f) << width;
    }
}

TEST_F(MapLive, LabelsAreLocalisedHandlesGreenWhenActive)
{
    // The key is made from the handle in lower case. A1 has no such entry and falls back to the
    // handle itself.
    uiLocSetForTest("waypoints.r1", u"Rally one");
    add(wp("R1", 2, 0, true, false));
    add(wp("A1", 4, 0, true, false));
    add(wp("C1", 3, 0, false, true));
    client->SelectWaypoint(pnameEncode("A1"));
    frame();
    EXPECT_EQ(waypoints->Find(pnameEncode("R1"))->label, u"Rally one");
    EXPECT_EQ(waypoints->Find(pnameEncode("A1"))->label, u"A1");
    // Reports carry no label; the active waypoint's is green.
    ASSERT_EQ(gc->texts.size(), 2u);
    std::vector<std::array<float, 4>> colours;
    // The log of calls keeps colour and position with each text, in the same order as the texts,
    // so index 0 is R1 and index 1 is A1 in both lists.
    for (const auto& c : gc->calls)
        if (c.op == "Text")
            colours.push_back({c.colour[0], c.colour[1], c.colour[2], c.colour[3]});
    EXPECT_EQ(gc->texts[0], u"Rally one");
    EXPECT_EQ(colours[0][0], 1.0f);
    EXPECT_EQ(gc->texts[1], u"A1");
    EXPECT_EQ(colours[1][0], 0.0f);
    EXPECT_EQ(colours[1][1], 1.0f);
    // The label starts at the icon's right edge, level with its lower edge (16 pixels square).
    float x, y;
    view->MapToView(0.1f, 0.2f, &x, &y);
    std::vector<Trel::Point> at;
    for (const auto& c : gc->calls)
        if (c.op == "Text")
            at.push_back(c.points[0]);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(at[0].x, x + 8, 0.01f);
    // Subtracting half an icon leads to the lower edge because y grows upwards in the view.
    EXPECT_NEAR(at[0].y, y - 8, 0.01f);
    // Hit by a 16-pixel square around the point.
    WaypointMapObject* r1 = waypoints->Find(pnameEncode("R1"));
    // Half an icon in supercells: 8 / 200 = 0.04. The point at 0.9 of that (0.036) lies inside the
    // square and the one at 1.1 (0.044) outside.
    const float half = 8 / view->PixelsPerSuperCell();
    EXPECT_TRUE(r1->HitTest(view, 0.1f + half * 0.9f, 0.2f - half * 0.9f));
    EXPECT_FALSE(r1->HitTest(view, 0.1f + half * 1.1f, 0.2f));
}

TEST_F(MapLive, VehicleMarkersAreClearedOnceNotEveryFrame)
{
    Vehicle own{};
    own.stateFlags = VEH_STATE_IN_USE;
    persSetPlayerVehicleStandIn(&own);
    add(wp("V1", 14, 0, true, false));
    frame();
    EXPECT_FALSE(listed("V1"));
    // Added after the first clearing with this vehicle, so it must survive two more frames. If the
    // layer cleared on every frame, a new marker could never be seen from inside a vehicle.
    add(wp("V2", 15, 0, true, false));
    frame();
    frame();
    EXPECT_TRUE(listed("V2"));
    // A vehicle from another strategic object clears them again.
    client->GetSpawnNotify().spawnPlace.id = 77;
    frame();
    EXPECT_FALSE(listed("V2"));
    // The spawn notice belongs to the singleton client and would otherwise carry its changed id
    // into later tests.
    client->GetSpawnNotify().spawnPlace = NurlObjectId{};
    persSetPlayerVehicleStandIn(nullptr);
}

} // namespace

namespace {

// ---- players ----------------------------------------------------------------------------------

class MapPlayers : public MapLive {
protected:
    void SetUp() override
    {
        MapLive::SetUp();
        std::vector<VehicleType> table(4);
        auto type = [&](int i, int category, int cls, const char* name) {
            VehicleType& t = table[size_t(i)];
            t.Type = category;
            // The first number differs for each entry, so every type has its own packed spec and
            // can be found again from a member's four bytes.
            t.WeaponSpec = WEAPON_SPEC{uint8_t(1 + i), uint8_t(cls), uint8_t(category), 1};
            std::snprintf(t.description, sizeof t.description, "%s", name);
        };
        type(0, VEH_TYPE_AIR, 1, "Fighter");
        type(1, VEH_TYPE_GROUND, 4, "Tank");
        // 64 characters, one more than the 63 that a name keeps. The differing last letter would
        // show up if the limit were off by one.
        type(3, VEH_TYPE_GROUND, 5, std::string(63, 'v').append("w").c_str());
        type(2, VEH_TYPE_PERSON, 14, "Crew");
        // Must come before the vehtypeGetByIndex() call below, which looks up types in this table.
        vehtypeSetTable(table);
        players = new PlayerLayer;
        players->vehicleTexture = kVehiclesTex;
        client->GetMissionMembers().clear();
        own.stateFlags = VEH_STATE_IN_USE;
        own.type = vehtypeGetByIndex(0);
        own.callsignKey = pnameEncode("me");
        own.vehicleId = 1;
        own.side = 1;
    }
    void TearDown() override
    {
        players.reset();
        persSetPlayerVehicleStandIn(nullptr);
        vehSetVehicleListStandIn(nullptr);
        client->GetMissionMembers().clear();
        client->GetSquad().members.clear();
        vehtypeSetTable({});
        MapLive::TearDown();
    }
    void member(const char* name, int typeIndex, int32_t x, int32_t y)
    {
        MissionMember m;
        m.name = pnameEncode(name);
        m.active = 1;
        const uint32_t spec = vehtypeSpec(*vehtypeGetByIndex(typeIndex));
        // The spec is split with its lowest byte first; the layer has to put it together in the
        // same order to find the vehicle type.
        for (int i = 0; i < 4; ++i)
            m.bytes[i] = uint8_t(spec >> (8 * i));
        m.x = x, m.y = y;
        client->GetMissionMembers().push_back(m);
    }
    void draw()
    {
        gc->reset();
        players->Render(view, 0, 0, 0, 0);
    }
    // The second argument tells the two kinds of key apart: true for people listed by callsign,
    // false for local vehicles listed by vehicle id. A number can therefore occur once in each
    // kind without a clash.
    VehicleMapObject* listedObject(const char* name) { return players->Find(pnameEncode(name), true); }

    Vehicle own{};
    Trel::ref_ptr<PlayerLayer> players;
};

TEST_F(MapPlayers, RoomEntriesGoAtOnceLocalVehiclesAfterTenSeconds)
{
    persSetPlayerVehicleStandIn(&own);
    Vehicle other{};
    other.stateFlags = VEH_STATE_IN_USE;
    other.type = vehtypeGetByIndex(1);
    other.vehicleId = 42;
    other.side = 1;
    other.callsignKey = pnameEncode("near");
    // 500 units from the viewer at the origin, within the 1000 unit range of ground vehicles.
    other.motion.received.position[0] = 500;
    vehSetVehicleListStandIn(&other);
    member("mate", 1, 300, 0);
    member("me", 1, 0, 0); // the own entry is not shown
    draw();
    ASSERT_NE(listedObject("mate"), nullptr);
    EXPECT_EQ(listedObject("me"), nullptr);
    ASSERT_NE(players->Find(42, false), nullptr);
    EXPECT_EQ(players->Find(42, false)->vehicleName, u"Tank");
    EXPECT_EQ(players->objects->Count(), 2u);
    // The room no longer lists the mate: gone in that frame. The vehicle is no longer taken.
    client->GetMissionMembers().clear();
    // The vehicle stays in the list but is no longer in use, so its object gets no more updates
    // and starts to age from its last one.
    other.stateFlags = 0;
    draw();
    EXPECT_EQ(listedObject("mate"), nullptr);
    ASSERT_NE(players->Find(42, false), nullptr);
    // Exactly 10000 ms since the last update is still alive; the extra millisecond added
    // afterwards is what ends it.
    gmlpFrameTime += 10000;
    draw();
    EXPECT_NE(players->Find(42, false), nullptr);
    gmlpFrameTime += 1;
    draw();
    EXPECT_EQ(players->Find(42, false), nullptr);
    EXPECT_EQ(players->objects->Count(), 0u);
    vehSetVehicleListStandIn(nullptr);
}

TEST_F(MapPlayers, ObjectsBeyondRangeAreNotDrawnButStillAgeOut)
{
    persSetPlayerVehicleStandIn(&own);
    Vehicle far{};
    far.stateFlags = VEH_STATE_IN_USE;
    far.type = vehtypeGetByIndex(1);
    far.vehicleId = 43;
    far.side = 1;
    far.motion.received.position[0] = 5000;
    vehSetVehicleListStandIn(&far);
    draw();
    // Found although nothing is drawn: range decides about drawing, not about whether an object
    // exists.
    ASSERT_NE(players->Find(43, false), nullptr);
    EXPECT_TRUE(gc->quads.empty());
    vehSetVehicleListStandIn(nullptr);
    // The expiry must not depend on the object being drawn, or vehicles out of range would pile up
    // in the layer.
    gmlpFrameTime += 10001;
    draw();
    EXPECT_EQ(players->Find(43, false), nullptr);
}

TEST_F(MapPlayers, APilotSeesMissionAircraftAtAnyDistanceGroundWithinRange)
{
    persSetPlayerVehicleStandIn(&own);
    member("wing", 0, 900000, 0);
    member("tankfar", 1, 1100, 0);
    // The true distance is about 990, while adding the two sides would give 1400 and wrongly hide
    // it.
    member("tanknear", 1, 700, 700); // 990 units: inside by the estimate
    draw();
    // The viewer's own type is the aircraft, which gives other aircraft the wide range: 900000
    // lies within 1000000. The tank at 1100 falls outside its 1000.
    EXPECT_EQ(listedObject("wing")->range, 1000000.0f);
    EXPECT_EQ(listedObject("tankfar")->range, 1000.0f);
    std::vector<float> drawnX;
    for (const auto& q : gc->quads)
        drawnX.push_back((q.corners[0].x + q.corners[2].x) / 2);
    ASSERT_EQ(gc->quads.size(), 2u);
    float wingX, nearX, y;
    view->MapToView(900000 / 12800.0f, 0, &wingX, &y);
    view->MapToView(700 / 12800.0f, 0, &nearX, &y);
    EXPECT_NEAR(drawnX[0], wingX, 0.5f);
    EXPECT_NEAR(drawnX[1], nearX, 0.5f);
    // Aircraft and ground vehicle icons.
    EXPECT_FLOAT_EQ(gc->quads[0].uv[0][1], 0.75f);
    EXPECT_FLOAT_EQ(gc->quads[1].uv[0][0], 0);
    EXPECT_FLOAT_EQ(gc->quads[1].uv[0][1], 0.5f);
    // In the 10 s between reports the far tank stays listed and undrawn.
    EXPECT_NE(listedObject("tankfar"), nullptr);
}

TEST_F(MapPlayers, OfflineTheScenarioTeamIsShown)
{
    ScenarioManager* m = ScenarioManager::GetInstance();
    m->SetActive(true);
    // Scenario values travel as text, so the packed spec is written as a decimal number.
    const std::string tank = std::to_string(vehtypeSpec(*vehtypeGetByIndex(1)));
    auto set = [&](const char* who, const char* key, const std::string& value) { m->UpdatePlayer(who, key, value.c_str()); };
    // One entry for each reason to be shown or not: a spawned team mate, one who has not spawned,
    // and one on another team. The ten-letter name checks that the callsign arrives whole.
    for (const char* who : {"offline", "abcdefghij", "resting", "enemy"}) {
        set(who, "team", std::strcmp(who, "enemy") == 0 ? "2" : "1");
        set(who, "spawned", std::strcmp(who, "resting") == 0 ? "false" : "true");
        set(who, "weapon", tank);
        set(who, "x", "500");
        set(who, "y", "-700");
    }
    draw();
    VehicleMapObject* mate = listedObject("abcdefghij");
    ASSERT_NE(mate, nullptr);
    EXPECT_EQ(mate->callsign, u"abcdefghij");
    EXPECT_EQ(mate->vehicleName, u"Tank");
    EXPECT_EQ(mate->x, 500);
    EXPECT_EQ(mate->y, -700);
    EXPECT_EQ(mate->category, VEH_TYPE_GROUND);
    EXPECT_EQ(listedObject("resting"), nullptr);
    EXPECT_EQ(listedObject("enemy"), nullptr);
    // Vehicle names keep 63 characters.
    set("abcdefghij", "weapon", std::to_string(vehtypeSpec(*vehtypeGetByIndex(3))));
    draw();
    EXPECT_EQ(listedObject("abcdefghij")->vehicleName, std::u16string(63, u'v'));
    // Leaving the scenario: gone that frame.
    set("abcdefghij", "team", "0");
    draw();
    EXPECT_EQ(listedObject("abcdefghij"), nullptr);
    // The scenario manager is a singleton as well, so the remaining players are taken off their
    // teams before it is switched off.
    for (const char* who : {"offline", "resting", "enemy"})
        set(who, "team", "0");
    m->SetActive(false);
}

TEST_F(MapPlayers, RangeIsMeasuredFromTheCameraNotItsMirror)
{
    // The eye offset is the negated camera position: the camera, and so the viewer, is at 3000.
    CamViewPoint cam = camGetViewPoint();
    cam.eyeOffset = {-3000, 0, 0};
    camSetViewPoint(cam);
    // 500 units from the camera at 3000. The next one is 6500 away from it but only 500 from
    // -3000, so a wrong sign would swap which of the two is drawn.
    member("ahead", 1, 3500, 0);
    member("behind", 1, -3500, 0);
    member("north", 1, 3000, 1100); // beyond by its y alone
    draw();
    // Put back before the assertion, since a failing ASSERT leaves the function and the moved
    // camera would stay for later tests.
    camSetViewPoint(CamViewPoint{});
    ASSERT_EQ(gc->quads.size(), 1u);
    float x, y;
    view->MapToView(3500 / 12800.0f, 0, &x, &y);
    EXPECT_NEAR((gc->quads[0].corners[0].x + gc->quads[0].corners[2].x) / 2, x, 0.5f);
}

TEST_F(MapPlayers, ColoursFollowTheRelationToTheViewer)
{
    prefSetInt("app.missionleadercolor", 0x0000FF);
    prefSetInt("app.squadcolor", 0x00FF00);
    prefSetInt("app.missioncolor", 0xFF0000);
    member("boss", 1, 10, 0);
    member("pal", 1, 20, 0);
    member("other", 1, 30, 0);
    Chat::Who who;
    for (const char* n : {"boss", "pal"}) {
        // Squad members are keyed by the lower-case form of the name, so the lookup does not
        // depend on how a callsign is written.
        who.name = pnameLower(pnameEncode(n));
        client->GetSquad().members[who.name] = who;
    }
    // A current mission has to be set for its poster to count as leader. The boss is also in the
    // squad, which makes the first quad show that the leader's colour wins.
    client->GetCurrentMission().summary.current = 3;
    client->GetCurrentMission().summary.poster = pnameEncode("boss");
    draw();
    ASSERT_EQ(gc->quads.size(), 3u);
    auto colour = [&](int i) { return std::array<float, 3>{gc->quads[size_t(i)].colour[0], gc->quads[size_t(i)].colour[1], gc->quads[size_t(i)].colour[2]}; };
    EXPECT_EQ(colour(0), (std::array<float, 3>{1, 0, 0})); // the leader, a squad mate too
    EXPECT_EQ(colour(1), (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ(colour(2), (std::array<float, 3>{0, 0, 1}));
    // Nothing speaks for a local object any more: grey once, then gone.
    Trel::ref_ptr<VehicleMapObject> lost = new VehicleMapObject(players.get(), 99);
    lost->visible = true;
    lost->lastUpdate = mapClock();
    // A local vehicle that no list reports, entered by hand into both the index and the object
    // list as the layer would do. The test's own reference keeps it alive when Draw() removes it
    // from the layer.
    players->index[PlayerLayer::Key{99, false}] = lost;
    players->objects->Add(lost.get());
    gc->reset();
    // Called directly, because Render() would first go through the vehicle and member lists.
    lost->Draw(view);
    ASSERT_EQ(gc->quads.size(), 1u);
    EXPECT_NEAR(gc->quads[0].colour[0], 0.4f, 1e-6);
    EXPECT_EQ(players->Find(99, false), nullptr);
}

TEST_F(MapPlayers, BailedCrewHoversWithItsCallsignAndTheIconKeepsItsSize)
{
    uiLocSetForTest("vehicles.bailedcrew", u"bailed crew");
    persSetPlayerVehicleStandIn(&own);
    Vehicle crew{};
    crew.stateFlags = VEH_STATE_IN_USE;
    crew.type = vehtypeGetByIndex(2);
    crew.vehicleId = -7;
    crew.side = 1;
    crew.callsignKey = pnameEncode("jumper");
    vehSetVehicleListStandIn(&crew);
    prefSetInt("app.friendlycolor", 0x3366CC);
    draw();
    // Ids are looked up unsigned, so -7 has to be converted in the same way, to 4294967289.
    VehicleMapObject* o = players->Find(uint32_t(-7), false);
    ASSERT_NE(o, nullptr);
    // A vehicle of no mission or squad takes the world marker's colour for the viewer.
    ASSERT_EQ(gc->quads.size(), 1u);
    const uint32_t c = wmGetMarkerColor(&crew);
    // Guards the comparison below: if the marker colour were black, an icon whose colour was never
    // set could pass.
    ASSERT_NE(c & 0xFFFFFFu, 0u);
    EXPECT_NEAR(gc->quads[0].colour[0], float(c & 0xFF) / 255, 1e-6);
    EXPECT_NEAR(gc->quads[0].colour[1], float((c >> 8) & 0xFF) / 255, 1e-6);
    EXPECT_NEAR(gc->quads[0].colour[2], float((c >> 16) & 0xFF) / 255, 1e-6);
    o->Hover(view, 0);
    EXPECT_EQ(std::u16string(view->TooltipText()), u"jumper <bailed crew>");
    o->Hover(view, 2);
    EXPECT_EQ(std::u16string(view->TooltipText()), u"");
    // 2400 pixels at scale 10: 8 / (240 x 0.35) of a supercell.
    view->SetFrameDirect(0, 0, 2400, 800);
    view->SetScale(10);
    draw();
    ASSERT_EQ(gc->quads.size(), 1u);
    // Measured in supercells: 8 / (240 x 0.35) = 8 / 84 = 0.0952, which is about 22.9 pixels on
    // this view.
    const float side = (gc->quads[0].corners[1].x - gc->quads[0].corners[0].x) / view->PixelsPerSuperCell();
    EXPECT_NEAR(side, 0.0952f, 0.0005f);
    // The hit square is 16 pixels whatever the drawn size.
    const float half = 8 / view->PixelsPerSuperCell();
    EXPECT_TRUE(o->HitTest(view, half * 0.9f, 0));
    EXPECT_FALSE(o->HitTest(view, half * 1.1f, 0));
}

TEST_F(MapPlayers, EventsBlinkTheIconAndTheTableGivesTheSecondsLeft)
{
    EXPECT_EQ(mapPlayerHighlightSeconds(pnameEncode("pal")), 0);
    uiSetInGameStandIn(true);
    // The end time is kept in milliseconds and the remaining time told in whole seconds: 12500 ms
    // gives 12.
    mapUpdateMinimap(pnameEncode("pal"), 4, 0, uint64_t(mapClock() + 12500));
    EXPECT_EQ(mapPlayerHighlightSeconds(pnameEncode("pal")), 12);
    // A new object of that callsign starts blinking for what is left.
    member("pal", 1, 10, 0);
    draw();
    VehicleMapObject* o = listedObject("pal");
    ASSERT_NE(o, nullptr);
    // The new object takes its end from the whole seconds left, so it is 12000 and not 12500 ms
    // ahead.
    EXPECT_EQ(o->blinkEnd, mapClock() + 12000);
    // Event 3 leaves the running blink alone, while event 4 below starts it again with 30 seconds.
    o->BlinkForEvent(view, 3);
    EXPECT_EQ(o->blinkEnd, mapClock() + 12000);
    o->BlinkForEvent(view, 4);
    EXPECT_EQ(o->blinkEnd, mapClock() + 30000);
    gmlpFrameTime += 13000;
    // 13 s later the table's 12.5 s are over, although the object itself blinks on until 30 s.
    // BlinkForEvent() changes the object and not the table.
    EXPECT_EQ(mapPlayerHighlightSeconds(pnameEncode("pal")), 0);
    // The table is shared by the whole process, and the first line of this test relies on finding
    // it empty.
    mapClearBlinkTable();
}

// ---- the scenario's picture -------------------------------------------------------------------

int g_loaded = -1;
int loadFake(const char*) { return g_loaded; }
// Only 77 passes, so the -1 of a failed load is refused.
bool validFake(int texture, int) { return texture == 77; }

// A layer that has nothing but a name, which is what the picture layer goes by when it switches
// others off. It never supplies a cell.
class NamedLayer : public SuperCellMapView::Renderer {
public:
    explicit NamedLayer(const char* n) { name = n; }
    SuperCell* CreateSuperCell(int32_t, int32_t) override { return nullptr; }
};

TEST_F(MapLive, TheScenarioPictureReplacesTheGroundLayersOnceItLoads)
{
    for (bool loads : {false, true}) {
        // Each pass gets a view of its own, so layers switched off in one pass cannot affect the
        // other.
        view = new SuperCellMapView;
        view->SetFrameDirect(0, 0, 1600, 800);
        viewport->AddChild(view);
        view->SetScale(16);
        // Holds references of its own, so the enabled flags can be read after the view has been
        // given the layers.
        std::vector<Trel::ref_ptr<SuperCellMapView::Renderer>> ground;
        // The first three are ground layers that the picture replaces; the last is one that must
        // stay on in both passes.
        for (const char* n : {"Texture", "ICON", "topo", "strat"}) {
            ground.push_back(new NamedLayer(n));
            view->AddRenderer(ground.back().get());
        }
        Trel::ref_ptr<CustomMapLayer> custom = new CustomMapLayer;
        custom->loadPicture = loadFake;
        custom->pictureValid = validFake;
        view->AddRenderer(custom.get());
        g_loaded = loads ? 77 : -1;
        gc->reset();
        custom->Render(view, 0, 0, 0, 0);
        EXPECT_EQ(custom->enabled, loads);
        // A failed load leaves this set along with the ground layers, so the map keeps its normal
        // look; only a successful load clears it.
        EXPECT_EQ(custom->firstDraw, !loads);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(ground[i]->enabled, !loads) << ground[i]->name;
        EXPECT_TRUE(ground[3]->enabled);
        if (!loads) {
            EXPECT_TRUE(gc->quads.empty());
            continue;
        }
        // Scale 16 on 1600 pixels: 427.5 x 200 pixels, in the middle of the view.
        ASSERT_EQ(gc->quads.size(), 1u);
        const auto& q = gc->quads[0];
        EXPECT_EQ(q.texture, 77);
        // 1600 / 16 = 100 pixels per supercell, so the picture covers 4.275 by 2 supercells here.
        EXPECT_NEAR(q.corners[1].x - q.corners[0].x, 427.5f, 0.01f);
        EXPECT_NEAR(q.corners[2].y - q.corners[1].y, 200.0f, 0.01f);
        EXPECT_NEAR((q.corners[0].x + q.corners[1].x) / 2, 800, 0.01f);
        EXPECT_NEAR((q.corners[1].y + q.corners[2].y) / 2, 400, 0.01f);
        // At scale 8 and below it is 855 x 400 pixels.
        float w, h;
        // The result is in supercells. At scale 4 there are 1600 / 4 = 400 pixels in each, so 855
        // by 400 pixels means 2.1375 by 1.
        CustomMapLayer::PictureSize(1600, 4, &w, &h);
        EXPECT_NEAR(w * 400, 855, 0.01f);
        EXPECT_NEAR(h * 400, 400, 0.01f);
        view->Close();
    }
}

} // namespace
