// The map in the game: the in-game map toggle with its tutorial events, the zoom keys and the
// minimap preference, the chat tag filter, the "mapview" element, blinking and waypoints.
#include "../../../tests/fakes/player_vehicle.h"
#include "map/map.h"
#include "map/mapview.h"

#include "core/appdirs.h"
#include "core/pname.h"
#include "core/pref.h"
#include "core/world.h"
#include "fps/fpmap.h"
#include "fps/fpsstate.h"
#include "hud/pershurt.h"
#include "net/chat.h"
#include "net/chatrec.h"
#include "net/strat.h"
#include "net/vy7client.h"
#include "world/trncd.h"
#include "app/gmlp.h"
#include "app/rnmain.h"
#include "script/scenario.h"
#include "script/tests/script_fixture.h"
#include "trel/tests/fake_gc.h"
#include "trel/viewport.h"
#include "ui/ui_local.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cmath>

namespace {

// Shared setup for the map tests. The map's state is global (toggle, lock, chat tag, blink table,
// preferences), so SetUp puts each back to a known value before the test body runs. Tests that
// change other globals, such as the world origin or the online flag, must restore them themselves.
class MapFunctions : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        savedUserDir = appUserDir;
        // The process id in the directory name keeps test processes that run side by side out of
        // each other's preferences.
        appUserDir = (std::filesystem::temp_directory_path() / ("vy7_map_" + std::to_string(getpid()))).string();
        prefResetForTest();
        prefSuppressSave();
        prefLoad();
        viewport = std::make_unique<Trel::Viewport>(new trel_test::FakeContext, 0, 0, 1000, 1000);
        uiSetViewportForTest(viewport.get());
        uiMapSetIngameMapUpStandIn(false);
        uiMapLock(0);
        persResetCrewConditions();
        chatSetMapLink(0);
        mapClearBlinkTable();
    }
    void TearDown() override
    {
        // The ui was given a raw pointer, so it is cleared before the viewport it points to is
        // destroyed.
        uiSetViewportForTest(nullptr);
        viewport.reset();
        // The documents go after the viewport, since views under it were set up from nodes these
        // documents own.
        for (xmlDoc* d : docs)
            xmlFreeDoc(d);
        prefResetForTest();
        appUserDir = savedUserDir;
        ScriptTest::TearDown();
    }
    // Starts a tutorial whose Lua handler logs each input and map event as "type=arguments", the
    // arguments joined by spaces. The ASSERT leaves only this helper on failure; the calling test
    // carries on.
    void startLesson()
    {
        // select('#', ...) counts nil arguments too, and tostring turns them into text, so
        // table.concat never meets a value it cannot join.
        write("lua/tutorials/lesson.lua",
              "calls = {}\nfunction note(text) calls[#calls + 1] = text end\n"
              "function show(self, ...) local row = {} for i = 1, select('#', ...) do row[#row + 1] = "
              "tostring(select(i, ...)) end note(self.eventType .. '=' .. table.concat(row, ' ')) return 1 end\n");
        TutorialManager::GetInstance()->Start("lesson");
        ASSERT_TRUE(TutorialManager::GetInstance()->IsRunning());
        TutorialManager::GetInstance()->AddHandler(TUT_EVENT_INPUT, "show", "input");
        TutorialManager::GetInstance()->AddHandler(TUT_EVENT_MAP, "show", "map");
    }
    // Joins the log inside Lua into the global "out" and reads that back. An empty result from run
    // means the chunk succeeded; after an error the answer is "?", which matches no expected log.
    std::string calls()
    {
        lua_State* L = TutorialManager::GetInstance()->machine();
        return run(L, "out = table.concat(calls, ',')") == "" ? global(L, "out") : "?";
    }
    // Returns the root node of the parsed markup. The node belongs to its document, so the
    // document is kept in docs until TearDown. Markup that does not parse gives null.
    _xmlNode* element(const std::string& markup)
    {
        xmlDoc* doc = xmlReadMemory(markup.data(), int(markup.size()), "map.xml", nullptr, 0);
        docs.push_back(doc);
        return reinterpret_cast<_xmlNode*>(xmlDocGetRootElement(doc));
    }
    // Makes a map view the way a page does, through mapSetupView, and puts it under the viewport.
    // The cast is unchecked. A test that deletes the view must first take it out with RemoveChild,
    // or the viewport keeps a dangling pointer.
    SuperCellMapView* named(const char* name, const std::string& attributes = "")
    {
        auto* v = static_cast<SuperCellMapView*>(mapSetupView(element("<mapview " + attributes + "/>"), nullptr));
        v->SetFrameDirect(0, 0, 400, 300);
        v->SetName(name);
        viewport->AddChild(v);
        return v;
    }

    std::unique_ptr<Trel::Viewport> viewport;
    std::vector<xmlDoc*> docs;
    std::string savedUserDir;
};

TEST_F(MapFunctions, TheToggleOpensAndClosesOnAPressOnly)
{
    startLesson();
    // A soldier walking forward when the map opens: it takes his keys, he runs on by himself.
    FPSState& walker = fpFPSGetState();
    // The walker is a reference to shared state, so a copy is kept and written back once the
    // toggle checks are done.
    const FPSState saved = walker;
    walker.ready = true;
    walker.inputSuspended = false;
    walker.controlFlags = FPS_CONTROL_FORWARD;
    // The first argument is the press flag: a release returns 0, opens nothing and posts no event.
    EXPECT_EQ(uiMapToggleIngameMap(0, 768), 0);
    EXPECT_FALSE(uiMapIngameMapUp());
    EXPECT_EQ(calls(), "");
    uiMapToggleIngameMap(1, 768);
    EXPECT_TRUE(uiMapIngameMapUp());
    EXPECT_TRUE(fpMapOpen());
    EXPECT_TRUE(walker.inputSuspended);
    // The forward flag is replaced, not joined, by autorun: the whole word must equal
    // FPS_CONTROL_AUTORUN.
    EXPECT_EQ(walker.controlFlags, uint32_t(FPS_CONTROL_AUTORUN));
    uiMapToggleIngameMap(1, 768);
    EXPECT_FALSE(uiMapIngameMapUp());
    EXPECT_FALSE(fpMapOpen());
    EXPECT_FALSE(walker.inputSuspended) << "closed: the keys are his again";
    walker = saved;
    // Opening and closing log the same pair, the input event 32 with "768 1" and then the map
    // event 4194304 with 7. Two presses therefore give four entries, and the earlier release none.
    EXPECT_EQ(calls(), "32=768 1,4194304=7,32=768 1,4194304=7");

    SuperCellMapView* map = named("fullmap");
    // In "32=518 1" the 32 is the event type, as in the toggle's own entries, and not the key code
    // passed here. The last number is 1 for down and 0 for up.
    map->KeyDown(32, ' ');
    map->KeyUp(32, ' ');
    EXPECT_EQ(calls(), "32=768 1,4194304=7,32=768 1,4194304=7,32=518 1,32=518 0") << "space continues the tutorial";

    uiMapLock(1);
    // The log must stay exactly as it was: a locked toggle does not even post the input event.
    uiMapToggleIngameMap(1, 768);
    EXPECT_FALSE(uiMapIngameMapUp());
    EXPECT_EQ(calls(), "32=768 1,4194304=7,32=768 1,4194304=7,32=518 1,32=518 0") << "the lock blocks everything";
    // Unlocked again so that the refusal checked next comes from the injury and not from the lock.
    uiMapLock(0);

    FakePlayerVehicle soldier(VEH_TYPE_PERSON);
    persApplyDamage(40, 0, 0); // a head hit: shock 1
    ASSERT_TRUE(persIsBadlyHurt());
    // A tag and a visible page are set up first, so the closing steps have something to undo: a
    // badly hurt player's press must leave the page hidden and the tag 0.
    chatSetMapLink(99);
    Trel::View* page = new Trel::View;
    page->SetName("ingamemap");
    viewport->AddChild(page);
    page->Show();
    uiMapToggleIngameMap(1, 768);
    EXPECT_FALSE(uiMapIngameMapUp());
    EXPECT_FALSE(page->IsVisible()) << "the closing steps ran";
    EXPECT_EQ(chatGetMapLink(), 0u);
}

// Offline, a new map view starts on a fixed supercell of the full world; the in-game map starts on
// the player wherever his world lies, online and offline.
TEST_F(MapFunctions, TheInGameMapOpensOnThePlayer)
{
    // The mapview has no sx or sy, which leaves its centre to the code that opens the map. The
    // scale of 4 must survive that.
    write("ui/xml/ingamemap.uixml", R"(<?xml version="1.0"?>
<view id="ingamemap" x="0" y="0" width="400" height="300"><mapview id="mapview" x="0" y="0" width="400" height="300" scale="4"/></view>
)");
    Trel::SetFileCallbacks(uiHostFiles());
    mapRegisterElements();
    // World units, 12800 to a supercell: 42400 / 12800 = 3.3125 and 15200 / 12800 = 1.1875 are the
    // centre expected below.
    worldSetOrigin({42400, 15200, 0});
    for (int online : {0, 1}) {
        rnmainOnline = online;
        uiMapToggleIngameMap(1, 768);
        ASSERT_TRUE(uiMapIngameMapUp());
        auto* map = dynamic_cast<SuperCellMapView*>(uiFindView("ingamemap")->FindView("mapview"));
        ASSERT_NE(map, nullptr);
        float sx = 0, sy = 0;
        map->GetPositionSuperCell(&sx, &sy);
        EXPECT_NEAR(sx, 42400 / 12800.0f, 1e-3) << online;
        EXPECT_NEAR(sy, 15200 / 12800.0f, 1e-3) << online;
        EXPECT_FLOAT_EQ(map->Scale(), 4.0f) << "the page's own scale";
        uiMapToggleIngameMap(1, 768);
        EXPECT_FALSE(uiMapIngameMapUp());
        // The closed page goes with the next frame; the next open loads a new one.
        Trel::View* page = uiFindView("ingamemap");
        // RemoveChild comes before delete so the viewport holds no pointer to the dead page, and
        // the lookup by name in the next round cannot find the old one.
        viewport->RemoveChild(page);
        delete page;
    }
    // A page that places its map keeps that place offline.
    write("ui/xml/ingamemap.uixml", R"(<?xml version="1.0"?>
<view id="ingamemap" x="0" y="0" width="400" height="300"><mapview id="mapview" x="0" y="0" width="400" height="300" sx="4" sy="3" scale="8"/></view>
)");
    rnmainOnline = 0;
    uiMapToggleIngameMap(1, 768);
    {
        auto* placed = dynamic_cast<SuperCellMapView*>(uiFindView("ingamemap")->FindView("mapview"));
        ASSERT_NE(placed, nullptr);
        float sx = 0, sy = 0;
        placed->GetPositionSuperCell(&sx, &sy);
        // The page's 4 and 3 win over the player's 3.3125 and 1.1875, with the world origin
        // unchanged.
        EXPECT_NEAR(sx, 4.0f, 1e-3);
        EXPECT_NEAR(sy, 3.0f, 1e-3);
        uiMapToggleIngameMap(1, 768);
        Trel::View* page = uiFindView("ingamemap");
        viewport->RemoveChild(page);
        delete page;
    }
    // A scenario's own terrain is small: its map opens at the nearest scale it allows.
    ScenarioManager::GetInstance()->SetActive(true);
    ScenarioManager::GetInstance()->SetTerrain("island");
    uiMapToggleIngameMap(1, 768);
    auto* map = dynamic_cast<SuperCellMapView*>(uiFindView("ingamemap")->FindView("mapview"));
    ASSERT_NE(map, nullptr);
    // The page still asks for 8, but on scenario terrain the expected scale is 0.05, raised to the
    // view's own minimum where that is larger.
    EXPECT_FLOAT_EQ(map->Scale(), std::max(0.05f, map->MinScale()));
    EXPECT_LT(map->Scale(), 4.0f);
    uiMapToggleIngameMap(1, 768);
    // The scenario manager, the online flag and the origin outlive this test. Left set, they would
    // change the maps of later tests in the same process.
    ScenarioManager::GetInstance()->SetActive(false);
    ScenarioManager::GetInstance()->SetTerrain("na");
    rnmainOnline = 0;
    worldSetOrigin({0, 0, 0});
}

TEST_F(MapFunctions, ZoomKeysDriveEveryMapAndTheReleaseSavesTheMinimapScale)
{
    SuperCellMapView* minimap = named("minimap");
    SuperCellMapView* full = named("fullmap");
    // The stored 3 and the live 2 differ on purpose, so a write of the live scale shows up in the
    // preference.
    prefSetFloat("hud.minimap.scale", 3);
    minimap->SetScale(2);
    EXPECT_EQ(mapZoomKeyHandler(1, 516), 1);
    EXPECT_EQ(minimap->ZoomDirection(), 1);
    EXPECT_EQ(full->ZoomDirection(), 1);
    float stored = 0;
    ASSERT_TRUE(prefFindFloat("hud.minimap.scale", &stored));
    EXPECT_FLOAT_EQ(stored, 3) << "holding writes nothing";
    // The release stops the zoom and stores the minimap's scale. No frame runs between press and
    // release, so the held zoom has not moved it from 2.
    EXPECT_EQ(mapZoomKeyHandler(0, 516), 1);
    EXPECT_EQ(minimap->ZoomDirection(), 0);
    ASSERT_TRUE(prefFindFloat("hud.minimap.scale", &stored));
    EXPECT_FLOAT_EQ(stored, 2);
    // Key 516 gives direction 1 and key 517 gives -1, on every map view and not just the minimap.
    mapZoomKeyHandler(1, 517);
    EXPECT_EQ(full->ZoomDirection(), -1);
}

TEST_F(MapFunctions, TheMessageFilterTagsChatLinesAndStopsControlPointRefreshes)
{
    SuperCellMapView* map = named("fullmap");
    ASSERT_GE(map->CountFilters(), 2);
    Trel::MessageFilter* filter = map->FilterAt(0);
    Trel::Message tag(0x43507467);
    tag.addLong("sx", 3);
    tag.addLong("sy", 4);
    tag.addLong("id", 7);
    EXPECT_FALSE(filter->Filter(&tag, nullptr, nullptr));
    // The tag packs all three fields into 64 bits: id 7 from bit 32 up, sy 4 as 4 << 20 = 0x400000
    // and sx 3 as 3 << 4 = 0x30.
    EXPECT_EQ(chatGetMapLink(), 0x0000000700400030ull);
    Trel::Message clear(0x43507467);
    // The same message without its fields resets the tag to 0.
    filter->Filter(&clear, nullptr, nullptr);
    EXPECT_EQ(chatGetMapLink(), 0u);
    Trel::Message update(0x43507570);
    EXPECT_TRUE(filter->Filter(&update, nullptr, nullptr));
    Trel::Message other(Trel::TypeCode("ABCD"));
    EXPECT_FALSE(filter->Filter(&other, nullptr, nullptr));
}

TEST_F(MapFunctions, TheElementReadsItsAttributesAndChildren)
{
    auto* v = static_cast<SuperCellMapView*>(mapSetupView(
        element("<mapview sx='3' sy='220' minscale='0.5' maxscale='8' scale='20' scalebar='Off' minpanx='0'>"
                "<object type='player' navring='Off' size='0.5'/><object type='player' navring='off'/>"
                "<layer type='nothing'/></mapview>"),
        nullptr));
    v->SetFrameDirect(0, 0, 400, 300);
    viewport->AddChild(v);
    EXPECT_FLOAT_EQ(v->CentreX(), 3 * 12800.0f);
    EXPECT_FLOAT_EQ(v->CentreY(), 220 * 12800.0f);
    // The scale of 20 is cut to the element's maxscale of 8.
    EXPECT_FLOAT_EQ(v->Scale(), 8);
    EXPECT_FLOAT_EQ(v->MinScale(), 0.5f);
    // The layer of unknown type adds no entry and does not stop the rest of the element from being
    // read.
    ASSERT_EQ(v->Objects()->Count(), 3u) << "the bar and two markers";
    // The scale bar comes before the children, which follow in document order. The iterator steps
    // below rely on that.
    auto it = v->Objects()->Entries().begin();
    EXPECT_NE(dynamic_cast<ScaleMapObject*>(it->get()), nullptr) << "\"Off\" is not \"off\"";
    auto* first = dynamic_cast<PlayerMapObject*>((++it)->get());
    auto* second = dynamic_cast<PlayerMapObject*>((++it)->get());
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->ringShown);
    EXPECT_FLOAT_EQ(first->size, 0.5f);
    EXPECT_FALSE(second->ringShown);

    auto* plain = static_cast<SuperCellMapView*>(mapSetupView(element("<mapview scalebar='off' scale='nan'/>"), nullptr));
    viewport->AddChild(plain);
    EXPECT_EQ(plain->Objects()->Count(), 0u);
    // A scale that is not a number falls back to 1.
    EXPECT_FLOAT_EQ(plain->Scale(), 1);
    EXPECT_FLOAT_EQ(plain->CentreX(), 18 * 12800.0f) << "offline: the default centre";
    EXPECT_FLOAT_EQ(plain->CentreY(), 235 * 12800.0f);
}

TEST_F(MapFunctions, AnAlphaAttributeReadsItsPreference)
{
    // The attribute's presence selects the preference and its text, 'x', is not used as a value. A
    // stored -1 gives an alpha of 0.5.
    prefSetFloat("app.minimapalpha", -1);
    SuperCellMapView* a = named("a", "minimapalpha='x'");
    EXPECT_FLOAT_EQ(a->Alpha(), 0.5f);
    prefSetFloat("app.chatboxalpha", 0.25f);
    // With both attributes present the chat preference decides: 0.25, not the 0.5 the minimap one
    // gives.
    SuperCellMapView* b = named("b", "minimapalpha='x' chatalpha='y'");
    EXPECT_FLOAT_EQ(b->Alpha(), 0.25f);
}

TEST_F(MapFunctions, TheLiveViewCountFollowsTheViews)
{
    // Compared with a starting count, so views alive elsewhere do not matter.
    const int before = SuperCellMapViewCount();
    SuperCellMapView* v = named("x");
    EXPECT_EQ(SuperCellMapViewCount(), before + 1);
    viewport->RemoveChild(v);
    delete v;
    EXPECT_EQ(SuperCellMapViewCount(), before);
}

TEST_F(MapFunctions, KindFourWithoutATimeLeavesTheBlinkTable)
{
    uiSetInGameStandIn(true);
    // Kind 4 stores its last argument as the blink end, but a 0 there leaves the table alone. Kind
    // 1 stores nothing even with a time, and an id without an entry reads as 0.
    mapUpdateMinimap(42, 4, 30, 0);
    EXPECT_EQ(mapBlinkUntil(42), 0);
    mapUpdateMinimap(42, 4, 30, 5000);
    EXPECT_EQ(mapBlinkUntil(42), 5000);
    mapUpdateMinimap(43, 1, 30, 5000);
    EXPECT_EQ(mapBlinkUntil(43), 0);
    mapClearBlinkTable();
    EXPECT_EQ(mapBlinkUntil(42), 0);
    uiSetInGameStandIn(false);
}

TEST(MapWaypoint, ALongTextKeepsTwoHundredFiftySixBytesCutAtACharacterBoundary)
{
    // 300 bytes are cut to 256, and the terminator follows at index 256, so the buffer needs 257
    // bytes.
    std::string text(300, 'a');
    Waypoint w = mapMakeWaypoint(3, 2, 100, -200, text.c_str());
    EXPECT_EQ(strlen(w.text), 256u);
    EXPECT_EQ(w.text[256], 0);
    EXPECT_EQ(w.local, 1u);
    EXPECT_EQ(w.id, pnameEncode(text.c_str()));
    EXPECT_EQ(w.owner, w.id);
    EXPECT_EQ(w.type, 3u);
    EXPECT_EQ(w.second, 2);
    EXPECT_EQ(w.x, 100);
    EXPECT_EQ(w.y, -200);
    // A two-byte character across the limit is dropped whole.
    std::string wide(255, 'b');
    // The character fills bytes 255 and 256. A plain cut at 256 would keep only its first half, so
    // the text ends at 255.
    wide += "\xc3\xa9" + std::string(40, 'c');
    w = mapMakeWaypoint(0, 0, 0, 0, wide.c_str());
    EXPECT_EQ(strlen(w.text), 255u);
    w = mapMakeWaypoint(0, 0, 0, 0, "short");
    EXPECT_STREQ(w.text, "short");
}

TEST_F(MapFunctions, TheWaypointFunctionsReachTheClient)
{
    GameClient* client = GameClient::instance();
    // The client is a singleton, so waypoints left from earlier use are cleared before counting.
    // It is destroyed at the end of the test.
    client->GetWaypoints().clear();
    uiMapAddWaypoint(0, 1, 0, -12800, 0, "west");
    // Three supercells east and four north, so the direction checked below is atan2(4, 3), about
    // 0.927 radians.
    uiMapAddWaypoint(0, 1, 0, 12800 * 3, 12800 * 4, "north");
    ASSERT_EQ(client->GetWaypoints().size(), 2u);
    const uint64_t id = client->GetWaypoints()[1].id;
    EXPECT_EQ(id, pnameEncode("north"));
    uiMapActivateWaypoint(id);
    EXPECT_EQ(client->GetSelectedWaypointId(), id);

    // The pointer sits on its circle around the centre, towards the waypoint north-east.
    SuperCellMapView* v = named("fullmap");
    v->SetPositionSuperCell(0, 0);
    Trel::ref_ptr<PlayerMapObject> player = new PlayerMapObject;
    // Without the ring only the arrow and the pointer remain as draw calls, which makes index 1
    // the pointer.
    player->ringShown = false;
    auto* gc = static_cast<trel_test::FakeContext*>(v->GetGraphicsContext());
    gc->calls.clear();
    player->Draw(v);
    ASSERT_EQ(gc->calls.size(), 2u) << "the arrow and the waypoint pointer";
    float cx = 0, cy = 0;
    // The pointer has four points; a quarter of each adds up to their mean, its centre.
    for (const auto& p : gc->calls[1].points) {
        cx += p.x / 4;
        cy += p.y / 4;
    }
    // The circle's radius in pixels: arrowRadius is scaled by the view's scale and then by the
    // pixels per supercell.
    const float k = v->PixelsPerSuperCell(), r = v->Scale() * player->arrowRadius * k;
    float ox, oy;
    v->MapToView(0, 0, &ox, &oy);
    EXPECT_NEAR(std::hypot(cx - ox, cy - oy), r, 1.5f);
    EXPECT_NEAR(std::atan2(cy - oy, cx - ox), std::atan2(4.0f, 3.0f), 0.02f);
    // On the circle itself it is not drawn.
    v->SetPositionSuperCell(3, 4);
    gc->calls.clear();
    player->Draw(v);
    EXPECT_EQ(gc->calls.size(), 1u);

    // Clearing the list must also drop the selection, or the selected id would name a waypoint
    // that is gone.
    uiMapClearWaypoints();
    EXPECT_TRUE(client->GetWaypoints().empty());
    EXPECT_EQ(client->GetSelectedWaypointId(), 0u);
    GameClient::destroyInstance();
}

TEST_F(MapFunctions, ADestroyedViewClearsTheChatTag)
{
    SuperCellMapView* v = named("fullmap");
    chatSetMapLink(77);
    viewport->RemoveChild(v);
    delete v;
    EXPECT_EQ(chatGetMapLink(), 0u);
}

// The hook below is a lambda without captures, so it reports through this variable. It outlives a
// test and is cleared before use.
std::vector<std::string> g_building;

TEST_F(MapFunctions, ATutorialOwnershipChangeReachesTheBuildings)
{
    StratDB::StratObject cp;
    cp.SupercellX = 3;
    cp.SupercellY = 4;
    cp.Id = 7;
    cp.OriginalCountry = 4;
    g_building.clear();
    trnSetBuildingStateHook([](int x, int y, int bid, int owner, int state) {
        g_building.push_back(std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(bid) + " " +
                             std::to_string(owner) + " " + std::to_string(state));
    });
    uiMapStratUpdate(&cp, 2, 1);
    EXPECT_TRUE(g_building.empty()) << "only while a tutorial runs";
    startLesson();
    // The update stamps the object with the current frame time, so a recognisable value is set
    // first.
    gmlpFrameTime = 4321;
    uiMapStratUpdate(&cp, 2, 1);
    EXPECT_EQ(cp.Country, 2);
    EXPECT_EQ(cp.updateTime, 4321);
    // Owner 0 means no new owner, so the building gets OriginalCountry, 4, and the record reads "3
    // 4 7 4 3". The next call's -1 adds no record, so three calls leave two.
    uiMapStratUpdate(&cp, 0, 3);
    uiMapStratUpdate(&cp, 0, -1);
    // The hook is global, so it is removed before later tests can trigger it.
    trnSetBuildingStateHook(nullptr);
    // Offline an object without a new owner takes its initial one; flags below 0 skip it.
    EXPECT_EQ(g_building, (std::vector<std::string>{"3 4 7 2 1", "3 4 7 4 3"}));
}

} // namespace
