// The map's script faces: the "mapview" element's properties and functions against the game
// client's waypoint list, and the map objects' script objects, also once their map is gone.
#include "map/mapscript.h"
#include "map/map.h"
#include "map/mapaws.h"
#include "map/mapcp.h"
#include "map/mapplayers.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/pname.h"
#include "hud/pers.h"
#include "net/strat.h"
#include "net/vy7client.h"
#include "nurl/nurl.h"
#include "trel/tests/fake_gc.h"
#include "trel/viewport.h"
#include "ui/jsgame.h"
#include "ui/ui.h"
#include "ui/ui_local.h"
#include "ui/uiloc.h"
#include "veh/veh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class MapScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        gmlpFrameTime = 100000;
        nurlClockSeconds = 2000000;
        rnmainOnline = 1;
        uiSetInGameStandIn(true);
        mapRegisterScriptClass();
        game = jsGameCreate();
        ASSERT_NE(game, nullptr);
        uiState().game = game;
        client = GameClient::instance();
        client->GetWaypoints().clear();
        client->SelectWaypoint(0);
        loop = std::make_unique<Trel::MessageLoop>();
        viewport = std::make_unique<Trel::Viewport>(new trel_test::FakeContext, 0, 0, 1000, 1000);
        loop->AddHandler(viewport.get());
        view = new SuperCellMapView;
        view->SetFrameDirect(0, 0, 800, 800);
        viewport->AddChild(view);
        view->SetScale(4);
        view->SetPositionSuperCell(10, 20);
        waypoints = new WaypointLayer;
        waypoints->name = "waypoints";
        view->AddRenderer(waypoints.get());
        element = dynamic_cast<jsMapView*>(Trel::CreateScriptClass("mapview", view, nullptr));
        ASSERT_NE(element, nullptr);
        own.callsignKey = pnameEncode("me");
        persSetPlayerVehicleStandIn(&own);
    }
    void TearDown() override
    {
        persSetPlayerVehicleStandIn(nullptr);
        waypoints.reset();
        viewport.reset();
        loop.reset();
        client->GetWaypoints().clear();
        client->GetAccount().handle = 0;
        client->GetCurrentMission().summary = MissionSummary{};
        rnmainOnline = 0;
        uiSetInGameStandIn(false);
        uiState().game = nullptr;
        Trel::js::CollectGarbage();
    }
    // Runs the text on the element; false when the script stopped.
    bool run(const std::string& text, std::string* out = nullptr)
    {
        JS::RootedValue v(Trel::js::Context());
        if (!element->Evaluate(text.c_str(), "test", &v))
            return false;
        if (out) {
            const char16_t* w = Trel::js::ToWideString(v);
            *out = Trel::ToUtf8(w ? w : u"");
        }
        return true;
    }
    std::string eval(const std::string& text)
    {
        std::string out;
        EXPECT_TRUE(run(text, &out)) << text;
        return out;
    }
    Waypoint& add(const char* handle, uint32_t type, bool local = true, bool shared = true)
    {
        Waypoint w;
        w.local = local;
        w.id = pnameEncode(handle);
        w.owner = pnameEncode("scout");
        w.type = type;
        w.created = uint32_t(nurlClockSeconds);
        w.flag = shared;
        client->GetWaypoints().push_back(w);
        return client->GetWaypoints().back();
    }
    const Waypoint* find(const char* handle) const
    {
        for (const Waypoint& w : client->GetWaypoints())
            if (w.id == pnameEncode(handle))
                return &w;
        return nullptr;
    }
    std::vector<std::string> handles() const
    {
        std::vector<std::string> out;
        for (const Waypoint& w : client->GetWaypoints())
            out.push_back(pnameText(w.id));
        return out;
    }
    void lead()
    {
        client->GetAccount().handle = pnameEncode("me");
        client->GetCurrentMission().summary.current = 5;
        client->GetCurrentMission().summary.poster = pnameEncode("me");
    }

    Trel::js::Object* game = nullptr;
    GameClient* client = nullptr;
    std::unique_ptr<Trel::MessageLoop> loop;
    std::unique_ptr<Trel::Viewport> viewport;
    SuperCellMapView* view = nullptr;
    Trel::ref_ptr<WaypointLayer> waypoints;
    jsMapView* element = nullptr;
    Vehicle own{};
};

TEST_F(MapScript, EnableLayerByExactNameAndOneArgumentDisables)
{
    Trel::ref_ptr<AWSLayer> a = new AWSLayer, b = new AWSLayer;
    a->name = b->name = "aws";
    a->enabled = b->enabled = true;
    view->AddRenderer(a.get());
    view->AddRenderer(b.get());
    EXPECT_TRUE(run("enablelayer('aws')"));
    EXPECT_FALSE(a->enabled);
    EXPECT_TRUE(b->enabled); // the first match only
    EXPECT_TRUE(run("enablelayer('AWS', 1); enablelayer()"));
    EXPECT_FALSE(a->enabled);
    EXPECT_TRUE(run("enablelayer('aws', 1)"));
    EXPECT_TRUE(a->enabled);
}

TEST_F(MapScript, StratFilterReachesEveryControlPointLayer)
{
    Trel::ref_ptr<CPRenderer> a = new CPRenderer, b = new CPRenderer;
    view->AddRenderer(a.get());
    view->AddRenderer(b.get());
    EXPECT_TRUE(run("stratfilter('cluttercutoff', '2.5')"));
    EXPECT_FLOAT_EQ(a->clutterCutoff, 2.5f);
    EXPECT_FLOAT_EQ(b->clutterCutoff, 2.5f);
    EXPECT_TRUE(run("stratfilter('cluttercutoff', undefined)"));
    EXPECT_FLOAT_EQ(a->clutterCutoff, 2.5f);
    EXPECT_FALSE(run("stratfilter('cluttercutoff')"));
    // Strategic objects that are not loaded are not found; other arguments stop the script.
    EXPECT_EQ(eval("findstratob('Nowhere') + ',' + findstratob('')"), "null,null");
    EXPECT_FALSE(run("findcpobject(5)"));
    EXPECT_EQ(eval("sethclinks(5)"), "null");
}

TEST_F(MapScript, AddWaypointNamesItByKindAndSendsItShared)
{
    add("A1", 4);
    add("A3", 4);
    EXPECT_EQ(eval("addwaypoint('attack', 400, 400)"), "true");
    const Waypoint* a2 = find("A2");
    ASSERT_NE(a2, nullptr);
    EXPECT_EQ(a2->type, 4u);
    EXPECT_EQ(a2->local, 1u);
    EXPECT_EQ(a2->flag, 1);
    EXPECT_EQ(a2->owner, pnameEncode("me"));
    EXPECT_EQ(a2->created, uint32_t(nurlClockSeconds));
    // The view's middle is the centre of supercell (10, 20).
    EXPECT_EQ(a2->x, 128000);
    EXPECT_EQ(a2->y, 256000);
    // Kinds are exact: "Attack" is an unnamed kind, type 0 with an R handle.
    EXPECT_EQ(eval("addwaypoint('Attack', 0, 0)"), "true");
    ASSERT_NE(find("R1"), nullptr);
    EXPECT_EQ(find("R1")->type, 0u);
    // Reports: subtypes by kind, R handles unless the own vehicle carries the leader's mark.
    EXPECT_EQ(eval("addwaypoint('gun', 0, 0, '', 'guns here')"), "true");
    ASSERT_NE(find("R2"), nullptr);
    EXPECT_EQ(find("R2")->type, 3u);
    EXPECT_EQ(find("R2")->second, 5);
    EXPECT_STREQ(find("R2")->text, "guns here");
    own.relations = VEH_IS_MY_MISS_LEADER;
    EXPECT_EQ(eval("addwaypoint('ppo', 0, 0)"), "true");
    ASSERT_NE(find("C1"), nullptr);
    EXPECT_EQ(find("C1")->second, 10);
    // A given handle is used as it stands, replacing the one that has it.
    EXPECT_EQ(eval("addwaypoint('bombard', 0, 0, 'A1')"), "true");
    EXPECT_EQ(find("A1")->type, 13u);
    EXPECT_EQ(eval("addwaypoint('bombard', 0, 0)"), "true");
    EXPECT_NE(find("B1"), nullptr);
    // Without a vehicle there is no creator.
    persSetPlayerVehicleStandIn(nullptr);
    EXPECT_EQ(eval("addwaypoint('rally', 0, 0, 'N1')"), "true");
    EXPECT_EQ(find("N1")->owner, 0u);
    persSetPlayerVehicleStandIn(&own);
    // Offline, or with too few arguments, the script stops.
    EXPECT_FALSE(run("addwaypoint('rally', 0)"));
    rnmainOnline = 0;
    EXPECT_FALSE(run("addwaypoint('rally', 0, 0)"));
}

TEST_F(MapScript, LongNotesAreCutAtACharacterInsideTheRecord)
{
    // 255 ASCII characters and a two-byte character straddling the 256th byte.
    std::string notes(255, 'n');
    notes += "\xc3\xa9tail";
    const std::string script = "addwaypoint('rally', 0, 0, '', '" + std::string(255, 'n') + "\\u00e9tail')";
    EXPECT_EQ(eval(script), "true");
    const Waypoint* r = find("R1");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::strlen(r->text), 255u);
    EXPECT_EQ(r->text[256], 0);
    char cut[257];
    mapCopyWaypointNotes(cut, notes.c_str());
    EXPECT_EQ(std::string(cut), std::string(255, 'n'));
    mapCopyWaypointNotes(cut, std::string(300, 'x').c_str());
    EXPECT_EQ(std::strlen(cut), 256u);
    mapCopyWaypointNotes(cut, nullptr);
    EXPECT_EQ(cut[0], 0);
}

TEST_F(MapScript, NextHandlesAndTheKindsThatHaveThem)
{
    EXPECT_EQ(eval("getnexthandle('rally')"), "R1");
    add("R1", 2);
    add("M1", 3);
    EXPECT_EQ(eval("getnexthandle('rally')"), "R2");
    EXPECT_EQ(eval("getnexthandle('mortar')"), "M2");
    EXPECT_EQ(eval("getnexthandle('attack')"), "A1");
    EXPECT_EQ(eval("getnexthandle('bombard')"), "");
    EXPECT_FALSE(run("getnexthandle()"));
}

TEST_F(MapScript, ApprovingReportsFillsTheGapsInTheLeadersHandles)
{
    lead();
    add("C1", 3);
    add("C3", 3);
    add("R7", 3); // local and shared: approvable
    add("R8", 3);
    add("X1", 3, false, true); // someone else's
    add("R9", 2);
    EXPECT_TRUE(run("approvereports()"));
    EXPECT_EQ(find("R7"), nullptr);
    EXPECT_EQ(find("R8"), nullptr);
    ASSERT_NE(find("C2"), nullptr);
    ASSERT_NE(find("C4"), nullptr);
    EXPECT_EQ(find("C2")->owner, pnameEncode("scout"));
    EXPECT_NE(find("X1"), nullptr);
    EXPECT_NE(find("R9"), nullptr);
    // One report by its script object: the next free C handle.
    waypoints->Render(view, 0, 0, 0, 0);
    add("R10", 3);
    waypoints->Render(view, 0, 0, 0, 0);
    EXPECT_TRUE(run("var r = reports; var one = null; for (var i = 0; i < r.length; ++i) if (r[i].name == 'R10') one = r[i];"
                    "approvewaypoint(one)"));
    EXPECT_EQ(find("R10"), nullptr);
    EXPECT_NE(find("C5"), nullptr);
    EXPECT_FALSE(run("approvewaypoint()"));
}

TEST_F(MapScript, DeleteReportsKeepsWhatIsNotTheirs)
{
    lead();
    const uint32_t types[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    for (uint32_t t : types)
        add(("W" + std::to_string(t)).c_str(), t, false, true);
    EXPECT_TRUE(run("deletereports('ALLWAYPOINTS')"));
    std::vector<std::string> kept = handles();
    EXPECT_EQ(kept, (std::vector<std::string>{"W0", "W3", "W8", "W9", "W10", "W11", "W12", "W17"}));
    EXPECT_TRUE(run("deletereports()"));
    kept = handles();
    EXPECT_EQ(kept, (std::vector<std::string>{"W0", "W8", "W9", "W10", "W11", "W12", "W17"}));
}

TEST_F(MapScript, PanningScaleAndTheScaleBar)
{
    EXPECT_TRUE(run("panto(0, 0)"));
    EXPECT_TRUE(view->IsIdle());
    EXPECT_EQ(eval("stabilized"), "true");
    EXPECT_TRUE(run("panto(0, 5)"));
    EXPECT_FALSE(view->IsIdle());
    EXPECT_EQ(eval("stabilized"), "false");
    EXPECT_FALSE(run("panto(1)"));
    EXPECT_TRUE(run("scale = 8"));
    EXPECT_EQ(eval("scale"), "8");
    // Scale-bar units: exactly 1 is kilometres, above it metres.
    view->SetNavScale(1.0f / view->MapScale(false));
    EXPECT_EQ(eval("mapscale"), "1 km");
    const float unit = view->MapScale(false) / view->NavScale();
    view->SetNavScale(4.0f / unit);
    EXPECT_EQ(eval("mapscale"), "250 m");
    // A position from the script re-centres the view; other values are ignored.
    EXPECT_TRUE(run("position = getposition(25600, 38400); position = 5"));
    EXPECT_NEAR(view->CentreX(), 25600, 1);
    EXPECT_NEAR(view->CentreY(), 38400, 1);
    EXPECT_EQ(eval("position.x"), "25600");
    EXPECT_EQ(eval("getposition(3).x"), "0");
}

TEST_F(MapScript, SelectionObjectsAndFindingWhatIsUnderThePointer)
{
    Trel::ref_ptr<CPRenderer> cps = new CPRenderer;
    view->AddRenderer(cps.get());
    StratDB::StratObject strat;
    strat.PosX = 128000, strat.PosY = 256000;
    strat.stratFlags = CP_STAT_OPEN;
    Trel::ref_ptr<FireBaseMapObject> base = new FireBaseMapObject(cps.get(), strat);
    base->visible = base->selectable = true;
    cps->objects->Add(base.get());
    Trel::ref_ptr<PlayerLayer> players = new PlayerLayer;
    view->AddRenderer(players.get());
    Trel::ref_ptr<VehicleMapObject> car = new VehicleMapObject(players.get(), 5);
    car->x = 128000, car->y = 256000;
    car->callsign = u"driver";
    car->visible = true;
    players->objects->Add(car.get());
    Trel::ref_ptr<ScaleMapObject> bar = new ScaleMapObject;
    view->Objects()->Add(bar.get());
    EXPECT_EQ(eval("findmapobjects(400, 400).length"), "2");
    EXPECT_EQ(eval("var f = findmapobjects(400, 400); f[0].objecttype + ',' + f[1].objecttype + ',' + f[0].callsign"),
              "vehicle,strat,driver");
    EXPECT_EQ(eval("findmapobjects(400, 760).length"), "0");
    EXPECT_EQ(eval("findmapobjects(400, 400) === findmapobjects(1, 1)"), "true");
    // The selection's object is kept: the same script object twice.
    EXPECT_EQ(eval("selectedobject"), "null");
    view->SelectObject(base.get());
    EXPECT_EQ(eval("selectedobject === selectedobject"), "true");
    EXPECT_EQ(eval("selectedobject.objecttype"), "strat");
    EXPECT_TRUE(run("selectedobject = null"));
    EXPECT_EQ(view->Selected(), nullptr);
    EXPECT_TRUE(run("selectedobject = findmapobjects(400, 400)[1]"));
    EXPECT_EQ(view->Selected(), base.get());
    view->SetHovered(base.get());
    EXPECT_EQ(eval("overobject === overobject && overobject.objecttype == 'strat'"), "true");
    // A script function called on something that is not a map view stops the script.
    EXPECT_FALSE(run("findmapobjects.call({}, 1, 1)"));
    EXPECT_FALSE(run("addlayer.call(getposition(1, 1), '<layer/>')"));
    // The vehicle's functions; no "contactmenu" view: nothing, and true.
    EXPECT_EQ(eval("findmapobjects(400, 400)[0].onrightclick()"), "true");
    players->lastView = view;
    Trel::View* menu = new Trel::View;
    menu->SetName("contactmenu");
    menu->Hide();
    view->AddChild(menu);
    EXPECT_EQ(eval("findmapobjects(400, 400)[0].onrightclick()"), "true");
    EXPECT_TRUE(menu->IsVisible());
}

TEST_F(MapScript, WaypointObjectsReadTheirRecordAndIgnoreWrites)
{
    uiLocSetForTest("waypoints.r1", u"Rally point");
    Waypoint& w = add("R1", 2, true, false);
    w.x = 1000, w.y = -2000;
    std::snprintf(w.text, sizeof w.text, "%s", "meet");
    add("C1", 3, false, true);
    waypoints->Render(view, 0, 0, 0, 0);
    EXPECT_EQ(eval("waypoints.length + ',' + reports.length"), "1,1");
    EXPECT_EQ(eval("var w = waypoints[0]; [w.objecttype, w.local, w.shared, w.name, w.notes, w.position.x, w.position.y,"
                   " w.active, w.type, w.displayname, w.creator].join(',')"),
              "waypoint,true,false,R1,meet,1000,-2000,false,2,Rally point,scout");
    EXPECT_EQ(eval("activewaypoint"), "null");
    EXPECT_TRUE(run("setactivewaypoint(waypoints[0])"));
    EXPECT_EQ(client->GetSelectedWaypointId(), pnameEncode("R1"));
    EXPECT_EQ(eval("waypoints[0].active + ',' + activewaypoint.name"), "true,R1");
    EXPECT_EQ(eval("var w = waypoints[0]; w.type = 9; w.name = 'X'; w.type + w.name"), "2R1");
    EXPECT_TRUE(run("setactivewaypoint(5); deletewaypoint('R1')"));
    EXPECT_NE(find("R1"), nullptr);
    EXPECT_TRUE(run("deletewaypoint(waypoints[0])"));
    EXPECT_EQ(find("R1"), nullptr);
    EXPECT_FALSE(run("deletewaypoint()"));
    // The map goes: kept objects answer nothing and stop no script.
    EXPECT_TRUE(run("globalThis.kept = reports[0]; globalThis.mapElement = this"));
    waypoints.reset();
    viewport->RemoveChild(view);
    delete view;
    view = nullptr;
    element = nullptr;
    JS::RootedValue v(Trel::js::Context());
    ASSERT_TRUE(game->Evaluate("typeof kept.name + ',' + kept.onrightclick() + ',' + kept.objecttype", "test", &v));
    EXPECT_STREQ(Trel::ToUtf8(Trel::js::ToWideString(v)), "undefined,true,undefined");
    // The element itself stops a script that reaches it.
    EXPECT_FALSE(game->Evaluate("mapElement.reports", "test", &v));
    EXPECT_FALSE(game->Evaluate("mapElement.enabled", "test", &v));
}

TEST_F(MapScript, AddLayerReadsOnlyTheTextItIsGiven)
{
    const std::filesystem::path outside =
        std::filesystem::temp_directory_path() / ("vy7_addlayer_" + std::to_string(getpid()) + ".dtd");
    std::ofstream(outside) << "<!ENTITY name \"stolen\">\n";
    const size_t before = view->Renderers().size();
    EXPECT_TRUE(run("addlayer('<layer type=\"aws\" id=\"grid\"/>')"));
    ASSERT_EQ(view->Renderers().size(), before + 1);
    EXPECT_EQ(view->Renderers().back()->name, "grid");
    // Neither an outside DTD nor an outside entity is read.
    const std::string u = outside.string();
    EXPECT_TRUE(run("addlayer('<!DOCTYPE layer SYSTEM \"" + u + "\"><layer type=\"aws\" id=\"a&name;\"/>')"));
    EXPECT_TRUE(run("addlayer('<!DOCTYPE layer [<!ENTITY e SYSTEM \"file://" + u +
                    "\">]><layer type=\"aws\" id=\"b&e;\"/>')"));
    for (const auto& l : view->Renderers())
        EXPECT_EQ(l->name.find("stolen"), std::string::npos) << l->name;
    EXPECT_TRUE(run("addlayer('<layer'); addlayer('')"));
    EXPECT_FALSE(run("addlayer()"));
    std::filesystem::remove(outside);
}

} // namespace
