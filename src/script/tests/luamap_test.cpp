// The package map: the in-game map's toggle and lock, waypoints and their texts, strategic
// updates only inside tutorials, and map views that answer the view methods and their own.
#include "script_fixture.h"

#include "core/pname.h"
#include "map/map.h"
#include "map/mapview.h"
#include "net/netjournal.h"
#include "net/vy7client.h"
#include "script/luaui.h"
#include "ui/jsclient.h"

#include <libxml/parser.h>
#include <tolua++.h>

namespace {

// Each test gets one native map view and one script machine. Scripts reach the view through
// give(), and value() brings their answers back as text, so a test can act on one side and check
// the other.
class LuaMap : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // The journal, the map lock, the map-up state and the waypoint list live outside the
        // fixture. They are reset here and, apart from the journal, again in TearDown, so no test
        // depends on the order of the others.
        netJournalClear();
        uiMapLock(false);
        uiMapSetIngameMapUpStandIn(false);
        GameClient::instance()->GetWaypoints().clear();
        view_ = std::make_unique<SuperCellMapView>();
        // The width of 400 enters the expected numbers of the drag test and of the test that reads
        // Width() from a script.
        view_->SetFrameDirect(0, 0, 400, 300);
        L = machine();
    }
    void TearDown() override
    {
        // The view goes while the machine still runs, so values that scripts hold of it are
        // cleared before the machine stops. Resetting an already empty pointer does nothing, which
        // lets a test drop the view itself.
        view_.reset();
        if (L_) {
            luaStop(L_);
            L_ = nullptr;
        }
        uiMapLock(false);
        uiMapSetIngameMapUpStandIn(false);
        GameClient::instance()->GetWaypoints().clear();
        ScriptTest::TearDown();
    }
    void give(const char* name)
    {
        // The pointer passes through luaUiHand before it is pushed. Destroying the view later
        // makes the script's value invalid, as the last test of this file checks.
        tolua_pushusertype(L, luaUiHand(view_.get()), "SuperCellMapView");
        lua_setglobal(L, name);
    }
    // Returns the text of the result or, if the script fails, the error message. A failing
    // expression therefore shows up as the actual value in the comparison, and tests can also look
    // for an expected error here.
    std::string value(const std::string& expression)
    {
        const std::string error = run(L, "result = tostring(" + expression + ")");
        return error.empty() ? global(L, "result") : error;
    }
    std::unique_ptr<SuperCellMapView> view_;
    lua_State* L = nullptr;
};

TEST_F(LuaMap, TheToggleActsOnPressesAndNotWhileLocked)
{
    ASSERT_EQ(run(L, "game.LoadLib('map')"), "");
    // The first argument tells a press (1) from a release (0). The call answers 0 in each case
    // here, so its effect has to be read from uiMapIngameMapUp().
    EXPECT_EQ(value("map.uiMapToggleIngameMap(0, 1030, 0)"), "0");
    EXPECT_FALSE(uiMapIngameMapUp()) << "a release changes nothing";
    ASSERT_EQ(run(L, "map.uiMapLock(true)"), "");
    EXPECT_EQ(value("map.uiMapToggleIngameMap(1, 1030, 0)"), "0");
    EXPECT_FALSE(uiMapIngameMapUp()) << "locked";
    ASSERT_EQ(run(L, "map.uiMapLock(false)"), "");
    EXPECT_EQ(value("map.uiMapToggleIngameMap(1, 1030, 0)"), "0");
    EXPECT_EQ(value("map.uiMapIngameMapUp()"), "true");
    ASSERT_EQ(run(L, "map.uiMapHideIngameMap()"), "") << "no argument is as false";
    EXPECT_EQ(value("map.uiMapIngameMapUp()"), "false");
    // rfind with position 0 can match at the start alone, so this is a starts-with test. What
    // follows the function's name in the message is left open.
    EXPECT_EQ(run(L, "map.uiMapHideIngameMap('x')").rfind("test:1: error in function 'uiMapHideIngameMap'.", 0), 0u);
}

TEST_F(LuaMap, WaypointTextsAreCutToTheRecordsLength)
{
    ASSERT_EQ(run(L, "game.LoadLib('map')"), "");
    // The text has 300 characters and the record keeps the first 256, still terminated, since it
    // reads back below as a plain C string. The two numbers before the text become x and y, and
    // the first number after the name becomes the type.
    ASSERT_EQ(run(L, "map.uiMapAddWaypoint('rally', 2, 1, 1000, -2000, string.rep('w', 300))"), "");
    const auto& list = GameClient::instance()->GetWaypoints();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::string(list[0].text), std::string(256, 'w'));
    EXPECT_EQ(list[0].x, 1000);
    EXPECT_EQ(list[0].y, -2000);
    EXPECT_EQ(list[0].type, 2u);
    // Leaving out the position and the text raises an error and does not add a waypoint with
    // defaults.
    EXPECT_EQ(run(L, "map.uiMapAddWaypoint('rally', 2)").rfind("test:1: error in function 'uiMapAddWaypoint'.", 0), 0u);
    ASSERT_EQ(run(L, "map.uiMapClearWaypoints()"), "");
    EXPECT_TRUE(GameClient::instance()->GetWaypoints().empty()) << "the receiver's clear-all code";
}

TEST_F(LuaMap, StrategicUpdatesActOnlyWhileATutorialRuns)
{
    StratDB::StratObject object;
    object.stratFlags = 9;
    ASSERT_EQ(run(L, "game.LoadLib('map')"), "");
    // Pushing a plain pointer gives the collector no ownership, so an object on the C++ stack can
    // be lent to the script.
    tolua_pushusertype(L, &object, "StratDB::StratObject");
    lua_setglobal(L, "cp");
    // Both calls must return without an error outside a tutorial, also the one with nil for the
    // object. That they did nothing shows in the unchanged flags and in the journal, which holds
    // no "CPup" entry.
    ASSERT_EQ(run(L, "map.uiMapStratUpdate(cp, 4, 3) map.uiMapStratUpdate(nil, 4, 3)"), "");
    EXPECT_EQ(object.stratFlags, 9u);
    EXPECT_EQ(netJournalCount("CPup"), 0);
}

// A tutorial whose handler records the map events as "action," in `maps`.
class LuaMapTutorial : public LuaMap {
protected:
    void SetUp() override
    {
        LuaMap::SetUp();
        // The script must be on disk before Start() runs it. It loads the map library itself and
        // makes `maps` an empty string before the handler is added, because the handler appends to
        // it.
        write("lua/tutorials/maps.lua", "game.LoadLib('map')\nmaps = ''\n"
                                        "function onMap(self, action) maps = maps .. action .. ',' return 1 end\n"
                                        "tm:AddHandler(tutorial.TUT_EVENT_MAP, 'onMap', '')\n");
        tm()->Start("maps");
        ASSERT_TRUE(tm()->IsRunning());
    }
    // Reads from the machine the tutorial runs in, where the handler's global lives.
    std::string maps() { return global(tm()->machine(), "maps"); }
};

TEST_F(LuaMapTutorial, DragsAndZoomsReachTheTutorialsMapHandler)
{
    view_->SetScale(1);
    // A wheel value of 2 lowers the scale below 1, and the tutorial is told of it as zooming in.
    // The exact comparison at the end also shows that each gesture was reported once and in order.
    EXPECT_TRUE(view_->MouseWheel(0, 0, 2));
    EXPECT_LT(view_->Scale(), 1.0f);
    EXPECT_TRUE(view_->MouseDragged(10, 10, 0, true));
    EXPECT_EQ(maps(), std::to_string(TUT_MAP_ZOOMIN) + "," + std::to_string(TUT_MAP_DRAG) + ",");
}

TEST_F(LuaMap, APressAnchorsTheNextDragAndMarkupLayersAreTaken)
{
    view_->SetScale(1);
    view_->MouseDown(5, 5, 1);
    // This second press, with button 0, has to replace the anchor. From x = 10 to 30 the drag
    // covers 20 of 400 pixels, so the centre moves by -20 / 400 * 12800 = -640. Anchored at the
    // first press it would be -25 / 400 * 12800 = -800.
    view_->MouseDown(10, 10, 0);
    view_->MouseDragged(30, 10, 0, false);
    EXPECT_FLOAT_EQ(view_->CentreX(), -20.0f / 400 * 12800) << "from the press of button 0";
    const std::string markup = "<m><layer type='topo'/><object type='player'/><other type='x'/></m>";
    xmlDocPtr doc = xmlReadMemory(markup.data(), int(markup.size()), "m.xml", nullptr, 0);
    ASSERT_NE(doc, nullptr);
    // Each child of the root is handed over, also the element named "other". Nothing is asserted
    // on the layers, so this part checks that the calls return.
    for (xmlNodePtr n = xmlDocGetRootElement(doc)->children; n; n = n->next)
        uiMapAddLayer(view_.get(), n);
    uiMapAddLayer(nullptr, xmlDocGetRootElement(doc)->children); // a null view adds nothing
    // The nodes belong to the document, so it is freed after the last call that takes one.
    xmlFreeDoc(doc);
}

TEST_F(LuaMap, PansKeepTheScaleAndTheScaleBarComesThroughTheBinding)
{
    ASSERT_EQ(run(L, "game.LoadLib('map')"), "");
    give("m");
    // With two arguments the pan leaves the flight scale at the 0.5 just set. The call below
    // passes a third one, which becomes the new scale.
    ASSERT_EQ(run(L, "m:SetScale(0.5) m:SetPanPositionXY(100, 200)"), "");
    EXPECT_FLOAT_EQ(view_->FlightScale(), 0.5f);
    ASSERT_EQ(run(L, "m:SetPanPositionXY(100, 200, 2)"), "");
    EXPECT_FLOAT_EQ(view_->FlightScale(), 2.0f);
    // The scale bar through the binding: the view's own step times the navigation scale.
    ASSERT_EQ(run(L, "m:SetNavScale(3) m:SetScale(0.001)"), "");
    const float step = view_->MapScale(true);
    // The expected number goes through value() as well, so Lua formats both sides alike.
    // std::to_string alone would leave trailing zeros that tostring drops.
    EXPECT_EQ(value("m:MapScale(true)"), value(std::to_string(step)));
    EXPECT_EQ(value("m:MapScale()"), value(std::to_string(step)));
    // A supercell is 12800 units wide here, so (2, 3) becomes 2 * 12800 = 25600 and 3 * 12800 =
    // 38400.
    ASSERT_EQ(run(L, "m:SetPositionSuperCell(2, 3)"), "");
    EXPECT_EQ(value("m:PosX() .. ',' .. m:PosY()"), "25600,38400");
    ASSERT_EQ(run(L, "m:SetPositionXY(5, 6)"), "");
    EXPECT_EQ(value("m:PosX() .. ',' .. m:PosY() .. ',' .. m:NavScale()"), "5,6,3");
    // Calling through the class table with a dot allows a nil self, which the colon form could not
    // pass.
    EXPECT_EQ(run(L, "map.SuperCellMapView.SetScale(nil, 1)"), "test:1: invalid 'self' in function 'SetScale'");
}

TEST_F(LuaMap, AMapViewAnswersViewMethodsWithUiLoadedBeforeOrAfter)
{
    // The order of loading matters only in a machine that has neither library yet, so each pass
    // stops the old machine and makes a new one.
    for (const char* order : {"game.LoadLib('map') game.LoadLib('ui')", "game.LoadLib('ui') game.LoadLib('map')"}) {
        if (L_)
            luaStop(L_);
        L_ = nullptr;
        L = machine();
        ASSERT_EQ(run(L, order), "") << order;
        // The global went with the previous machine, so the view is handed over again in each
        // pass.
        give("m");
        // Hidden first, so that the script's Show() has a visible effect. Show and Width are
        // methods of any view, while Scale is the map view's own, and one value has to answer both
        // kinds.
        view_->Hide();
        ASSERT_EQ(run(L, "m:Show()"), "") << order;
        EXPECT_TRUE(view_->IsVisible()) << order;
        EXPECT_EQ(value("m:Width() .. ',' .. m:Scale()"), "400,1") << order;
    }
}

TEST_F(LuaMap, AMapViewsValueIsClearedWhenTheViewGoes)
{
    ASSERT_EQ(run(L, "game.LoadLib('map') game.LoadLib('ui')"), "");
    give("m");
    // The global m still exists after this. Both a map method and a plain view method must now
    // report an invalid self.
    view_.reset();
    EXPECT_EQ(run(L, "return m:Scale()"), "test:1: invalid 'self' in function 'Scale'");
    EXPECT_EQ(run(L, "return m:Width()"), "test:1: invalid 'self' in function 'Width'");
}

} // namespace
