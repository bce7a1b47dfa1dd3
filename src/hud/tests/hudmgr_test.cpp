// The HUD objects over the sample label pages: ground placement through a physics world,
// heights, fading, the edge stacking of labels, the leader waypoint, death markers and what
// reaches the labels' scripts. A test clock (the frame clock) and a test projection.
#include "hud/hudmgr.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "core/world.h"
#include "fps/fpsstate.h"
#include "hudpanel_fixture.h"
#include "net/chatrec.h"
#include "net/strat.h"
#include "net/vy7client.h"
#include "hud/pers.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "trel/builder.h"
#include "trel/dom.h"
#include "trel/drawer.h"
#include "trel/js.h"
#include "trel/viewport.h"
#include "ui/jsgame.h"
#include "ui/ui.h"
#include "ui/ui_local.h"
#include "ui/uihud.h"
#include "ui/uiloc.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "world/ob.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A waypoint whose projection the test sets: the label view's point and depth.
struct Placed : HUDWaypoint {
    using HUDWaypoint::HUDWaypoint;
    // Stands in for the camera projection: it writes the chosen screen point into the label's view
    // and then has the view place itself. The values must be in the view before Update reads them.
    void Project() override
    {
        label->px = px;
        label->py = py;
        label->depth = depth;
        label->Update(false);
    }
    // By default the label sits at the centre of the 1024 x 768 screen, in front of the camera.
    // Depths above 1, such as the 1.5 used below, count as behind it.
    double px = 512, py = 384, depth = 0.5;
};

class HudObjects : public ::testing::Test {
protected:
    // Builds a small interface: sample pages on disk, the script's game object, a viewport and
    // style drawers, then a player 300 units up at the origin. The HUD manager and the client are
    // singletons, so their lists are emptied as well.
    void SetUp() override
    {
        fsSetMode(0);
        fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/ui");
        Trel::SetFileCallbacks(uiHostFiles());
        Trel::DOM::InstallViewScriptLoader();
        Trel::SetScreenSize(1024, 768, 100);
        uiRegisterHudElements();
        game = jsGameCreate();
        ASSERT_NE(game, nullptr);
        uiState().game = game;
        vp = std::make_unique<Trel::Viewport>(nullptr, 0, 0, 1024, 768);
        uiSetViewportForTest(vp.get());
        // Boxes get style drawers, as in the interface: their pointers are placed.
        drawers = std::make_unique<Trel::CSSViewDrawerFactory>(vp.get(), nullptr);
        // The drawer factory is global. The former one is kept so that TearDown can put it back
        // before this one is destroyed.
        keptDrawers = Trel::GetDrawerFactory();
        Trel::SetDrawerFactory(drawers.get());
        uiSetInGameStandIn(true);
        gmlpFrameTime = 100000;
        ground.Type = VEH_TYPE_GROUND;
        player.type = &ground;
        player.position[0] = 0;
        player.position[1] = 0;
        player.position[2] = 300;
        persSetPlayerVehicleStandIn(&player);
        client = GameClient::instance();
        client->_statedata.waypoints.clear();
        hud()->Clear();
    }
    // Takes things down in the opposite direction: the HUD objects drop their labels while the
    // viewport still exists, and the viewport goes before the drawer factory that was made for it.
    void TearDown() override
    {
        hud()->Clear();
        client->_statedata.waypoints.clear();
        persSetPlayerVehicleStandIn(nullptr);
        uiSetInGameStandIn(false);
        uiSetViewportForTest(nullptr);
        vp.reset();
        Trel::SetDrawerFactory(keptDrawers);
        drawers.reset();
        uiState().game = nullptr;
        fsSetLooseDataDir("");
        // Only tests that called groundAt have a physics world. Its boxes are destroyed before the
        // world.
        if (physIsCreated()) {
            for (dGeomID box : boxes)
                dGeomDestroy(box);
            obmainKill();
            physDestroyWorld();
        }
    }
    static PersHUDManager* hud() { return PersHUDManager::Instance(); }
    // A physics world with a ground tile whose top is at `top` under (x, y).
    void groundAt(double x, double y, double top)
    {
        // The world is created on the first call only, so a test can lay several tiles and tests
        // without ground pay nothing.
        if (!physIsCreated()) {
            ASSERT_TRUE(obmainInit());
            worldSetOrigin(Vec3d{0, 0, 0});
            physSetWorldOriginXY(0, 0);
            physCreateWorld();
        }
        dGeomID box = dCreateBox(physGetCellSpace(x, y), 4, 4, 2);
        // The box is 2 high and is placed by its centre, so its top comes out at exactly `top`.
        dGeomSetPosition(box, x, y, top - 1);
        physSetCollideBits(box, PHYS_CAT_TILE, 0);
        boxes.push_back(box);
    }
    // Adds a waypoint whose record has no height, with an offset of 1.5 above the ground. The
    // manager owns the object; the returned pointer is good only until the object is removed or
    // the list cleared.
    Placed* add(const char* name, int x, int y, PackedName key = 0)
    {
        Waypoint r;
        r.id = key;
        r.x = x;
        r.y = y;
        auto w = std::make_unique<Placed>(r, name, 1.5f);
        Placed* kept = w.get();
        hud()->AddObject(std::move(w));
        return kept;
    }
    // A variable of the label page's script.
    static std::string script(Trel::View* label, const char* expression)
    {
        Trel::DOM::ElementDOM* e = label ? Trel::DOM::ElementOf(label) : nullptr;
        if (!e)
            return "<no element>";
        JS::RootedValue v(e->Context());
        if (!e->Evaluate(expression, nullptr, &v))
            return "<error>";
        return Trel::ToUtf8(Trel::js::ToWideString(v));
    }
    // The fields of the label's last "updateHUDObject" call.
    static std::vector<std::string> lastUpdate(Trel::View* label)
    {
        std::vector<std::string> out;
        std::stringstream in(script(label, "lastUpdate"));
        for (std::string f; std::getline(in, f, ',');)
            out.push_back(f);
        return out;
    }

    hud_test::PrefSandbox prefs;
    Trel::js::Object* game = nullptr;
    std::unique_ptr<Trel::Viewport> vp;
    std::unique_ptr<Trel::CSSViewDrawerFactory> drawers;
    Trel::ViewDrawerFactory* keptDrawers = nullptr;
    VehicleType ground;
    Vehicle player;
    GameClient* client = nullptr;
    std::vector<dGeomID> boxes;
};

TEST_F(HudObjects, UnplacedWaypointsTakeTheGroundOrThePlayersAltitude)
{
    // Outside the game no ray is cast and no label made, ground or not.
    groundAt(100, 200, 37);
    // There is ground at this very spot, so the height of 0 below comes from being outside the
    // game and not from an empty world.
    uiSetInGameStandIn(false);
    Placed* w = add("rally", 100, 200);
    hud()->Update();
    EXPECT_EQ(w->position[2], 0) << "kept at 0 outside the game";
    EXPECT_EQ(w->Label(), nullptr);

    // In the game: the ground's height plus the offset; exactly 0 counts as 0.01.
    struct Row {
        double top;
        double z;
    } rows[] = {{37, 38.5}, {0, 1.51}};
    // A height of 0 means not placed yet. From here on the first update may cast the ray.
    uiSetInGameStandIn(true);
    int x = 100;
    for (const Row& r : rows) {
        groundAt(x, 500, r.top);
        Placed* p = add("rally", x, 500);
        hud()->Update();
        // 37 + 1.5 = 38.5, and for ground at 0 it is 0.01 + 1.5 = 1.51.
        EXPECT_NEAR(p->position[2], r.z, 1e-6) << r.top;
        ASSERT_NE(p->Label(), nullptr);
        EXPECT_NEAR(p->Label()->tz, r.z, 1e-6);
        // The next tile lies 1000 further on, so each waypoint finds its own ground and not the
        // tile of the row before.
        x += 1000;
    }

    // No ground under it: the label stands at the player's altitude; z stays 0 for later.
    Placed* air = add("rally", 7000, 7000);
    hud()->Update();
    // The player's altitude goes to the label only. Storing it in the position would mark the
    // waypoint as placed, and the ground would not be looked for again.
    EXPECT_EQ(air->position[2], 0);
    ASSERT_NE(air->Label(), nullptr);
    EXPECT_EQ(air->Label()->tz, 300);
    const std::string seen = script(air->Label(), "lastUpdate");
    EXPECT_NE(seen, "");
    // Without a player vehicle there is no height: no label, and a made one is left as it was.
    persSetPlayerVehicleStandIn(nullptr);
    // The text of the last script call is compared as a whole: if it is unchanged, the label was
    // not given new values.
    hud()->Update();
    EXPECT_EQ(script(air->Label(), "lastUpdate"), seen);
    Placed* none = add("rally", 8000, 8000);
    hud()->Update();
    EXPECT_EQ(none->Label(), nullptr);
    EXPECT_EQ(none->position[2], 0);
}

TEST_F(HudObjects, LabelsBehindTheCameraStackAtTheirEdge)
{
    double at[3] = {10, 20, 50};
    std::vector<Placed*> left, right;
    for (int i = 0; i < 3; ++i) {
        // This constructor takes a full position, so no ground is needed. Left and right labels
        // are added in turn, which shows that each edge keeps a count of its own.
        auto w = std::make_unique<Placed>(at, "rally", 0.0f);
        w->px = 100; // the child's left edge lies left of the centre
        w->depth = 1.5;
        left.push_back(w.get());
        hud()->AddObject(std::move(w));
        auto r = std::make_unique<Placed>(at, "attack", 0.0f);
        r->px = 900;
        r->depth = 1.5;
        right.push_back(r.get());
        hud()->AddObject(std::move(r));
    }
    EXPECT_EQ(left[0]->position[0], 10);
    EXPECT_EQ(left[0]->position[1], 20);
    EXPECT_EQ(left[0]->position[2], 50) << "the given height and the offset 0";
    // The offset is added to a given height too: 50 + 2.5.
    EXPECT_EQ(Placed(at, "rally", 2.5f).position[2], 52.5);
    hud()->Update();
    for (auto* list : {&left, &right}) {
        Trel::View* first = (*list)[0]->Label() ? (*list)[0]->Label()->ChildAt(0) : nullptr;
        ASSERT_NE(first, nullptr);
        const float h = first->Height();
        ASSERT_GT(h, 0);
        // The first label of an edge is centred on y 384 and each further one stands 1.25 heights
        // lower. With a height of 20 the tops would be at 374, 399 and 424.
        for (size_t i = 0; i < list->size(); ++i) {
            TargetView* label = (*list)[i]->Label();
            EXPECT_EQ(label->side, list == &left ? 1 : -1);
            Trel::View* child = label->ChildAt(0);
            EXPECT_FLOAT_EQ(child->Y() - first->Y(), 1.25f * h * float(i)) << i << " (1.25 label heights apart)";
            EXPECT_FLOAT_EQ(child->Y(), float(384 - h / 2 + 1.25f * h * float(i)));
            // The box moves 10 units in from its edge; its pointer points at the edge.
            auto* css = dynamic_cast<Trel::CSSViewDrawer*>(child->Drawer());
            ASSERT_NE(css, nullptr);
            const bool atLeft = list == &left;
            EXPECT_FLOAT_EQ(child->X(), atLeft ? 100 - child->Width() / 2 - 10 : 900 - child->Width() / 2 + 10);
            EXPECT_FLOAT_EQ(css->ShadowX(), atLeft ? label->Width() : 0);
            EXPECT_FLOAT_EQ(css->ShadowY(), child->Y() + h / 2);
        }
    }
    // In front of the camera the label sits on its point, unstacked.
    for (Placed* p : left)
        p->depth = 0.5;
    hud()->Update();
    for (Placed* p : left) {
        EXPECT_EQ(p->Label()->side, 0);
        Trel::View* child = p->Label()->ChildAt(0);
        EXPECT_FLOAT_EQ(child->Y(), float(384 - child->Height() / 2));
        EXPECT_FLOAT_EQ(child->X(), float(100 - child->Width() / 2)) << "no nudge";
        // Plain waypoints point from the middle of the box's lower side...
        auto* css = static_cast<Trel::CSSViewDrawer*>(child->Drawer());
        EXPECT_FLOAT_EQ(css->ShadowX(), child->X() + child->Width() / 2);
        EXPECT_FLOAT_EQ(css->ShadowY(), child->Y() - child->Height());
    }
    // ... leader waypoints from its corner.
    left[0]->centredPointer = 0;
    hud()->Update();
    Trel::View* corner = left[0]->Label()->ChildAt(0);
    EXPECT_FLOAT_EQ(static_cast<Trel::CSSViewDrawer*>(corner->Drawer())->ShadowX(), corner->X());
    EXPECT_FLOAT_EQ(static_cast<Trel::CSSViewDrawer*>(corner->Drawer())->ShadowY(), corner->Y());
}

TEST_F(HudObjects, LabelsFadeNearTheCentreAndBelowTheirMinimumDistance)
{
    // The opacity is the distance from the screen centre divided by 300, held at 1, with 0.1 and
    // less counting as 0. So 45 / 300 = 0.15 and 150 / 300 = 0.5.
    struct Row {
        double dx;
        float min;
        double opacity;
    } rows[] = {
        {0, 0, 0},       // at the centre
        {30, 0, 0},      // 0.1 and less: clear
        {45, 0, 0.15},   // fading in
        {150, 0, 0.5},   // half way
        {300, 0, 1},     // opaque from 300 on
        {450, 0, 1},
        {450, 400, 0},   // closer than its minimum distance
    };
    for (const Row& r : rows) {
        // A fresh waypoint for each row, so no label or opacity is carried over from the row
        // before.
        hud()->Clear();
        Placed* w = add("rally", 0, 100);
        w->minimumDistance = r.min;
        // Giving a height keeps the waypoint from looking for ground and makes the distance
        // exactly 100. That is below the minimum of 400 in the last row, which hides a label that
        // would be opaque by its screen place.
        w->position[2] = 300; // level with the player, 100 m away
        w->px = 512 + r.dx;
        hud()->Update();
        ASSERT_NE(w->Label(), nullptr);
        const std::vector<std::string> f = lastUpdate(w->Label());
        ASSERT_EQ(f.size(), 6u) << script(w->Label(), "lastUpdate");
        // The opacity arrives as text, so the tolerance leaves room for rounding.
        EXPECT_NEAR(std::atof(f[2].c_str()), r.opacity, 0.006) << r.dx << " " << r.min;
        EXPECT_EQ(f[0], "0");
        EXPECT_EQ(f[1], "100") << "whole metres";
    }
}

TEST_F(HudObjects, ScriptsGetTheDistanceAndTheSwitches)
{
    // The player is at the origin, so 3000 and 4000 give a distance of 5000. At px 900 the label
    // is 388 from the centre and therefore opaque.
    Placed* w = add("rally", 3000, 4000, pnameEncode("Able"));
    w->position[2] = 300;
    w->px = 900;
    prefSetInt("app.hudvisible", 2);
    hud()->Update();
    ASSERT_NE(w->Label(), nullptr);
    EXPECT_EQ(script(w->Label(), "objectName"), "Able");
    // In order: distance 5000, opacity 1, the app.hudvisible value 2, and both waypoint switches
    // on.
    EXPECT_EQ(lastUpdate(w->Label()), (std::vector<std::string>{"0", "5000", "1", "2", "1", "1"}));
    // The mission waypoints count as off while the own waypoints are hidden, likewise the others'.
    prefSetBool("app.hudwpvisible", false);
    prefSetBool("app.missionwaypoints.others", false);
    hud()->Update();
    EXPECT_EQ(lastUpdate(w->Label())[4], "0");
    EXPECT_EQ(lastUpdate(w->Label())[5], "0");
    // Far away outside a scenario the distance is unknown; without a vehicle too.
    w->position[0] = 2e6;
    hud()->Update();
    EXPECT_EQ(lastUpdate(w->Label())[1], "-1");
    // The name is created once, with the label.
    EXPECT_TRUE(Trel::DOM::ElementOf(w->Label())->Evaluate("objectName = 'seen';", nullptr));
    hud()->Update();
    EXPECT_EQ(script(w->Label(), "objectName"), "seen");
}

// A text given to a label's script function stays a text, whatever quotes it holds.
TEST_F(HudObjects, AQuotedNameArrivesAsText)
{
    Placed* w = add("rally", 0, 100);
    // These calls fail one after the other for different reasons: an empty template name, being
    // outside the game, and a page that does not exist. None may leave a half-made label behind.
    EXPECT_FALSE(w->CreateLabel("")) << "no template";
    uiSetInGameStandIn(false);
    EXPECT_FALSE(w->CreateLabel("rally")) << "outside the game";
    uiSetInGameStandIn(true);
    EXPECT_FALSE(w->CreateLabel("nosuchpage"));
    EXPECT_EQ(w->Label(), nullptr);
    w->position[2] = 300;
    hud()->Update();
    ASSERT_NE(w->Label(), nullptr);
    // Quotes and backslashes are what would break a call put together as script text: the second
    // name would end the string and run as code. The empty name must arrive as an empty text and
    // not be skipped.
    const std::u16string names[] = {u"O'Brien", u"\"); objectName = 'hacked'; (\"", u"a\\\"b", u""};
    for (const std::u16string& name : names) {
        EXPECT_TRUE(uiCallViewFunction(w->Label(), "updateHUDObjectName", name.c_str()));
        EXPECT_EQ(script(w->Label(), "objectName"), Trel::ToUtf8(name.c_str()));
    }
    EXPECT_FALSE(uiCallViewFunction(w->Label(), "noSuchFunction", u"x"));
    // A function that throws fails the call and leaves the page usable.
    ASSERT_TRUE(Trel::DOM::ElementOf(w->Label())->Evaluate("function boom(n) { throw n; }", nullptr));
    EXPECT_FALSE(uiCallViewFunction(w->Label(), "boom", u"x"));
    EXPECT_TRUE(uiCallViewFunction(w->Label(), "updateHUDObjectName", u"after"));
    EXPECT_EQ(script(w->Label(), "objectName"), "after");
    // The function is looked up by its name and not evaluated as an expression, so a name with a
    // call inside finds nothing.
    EXPECT_FALSE(uiCallViewFunction(w->Label(), "updateHUDObjectName('x') //", u"x")) << "a name only";
    EXPECT_FALSE(uiCallViewFunction(nullptr, "updateHUDObjectName", u"x"));
}

TEST_F(HudObjects, TheLeaderWaypointFollowsUntilTheLeaderIsGone)
{
    VehicleType floater;
    floater.Type = VEH_TYPE_FLOATER;
    VehOwnControl own;
    struct Row {
        const char* what;
        // The lambdas capture nothing, so they fit a plain function pointer. Each one takes away a
        // single condition, while the rest of the leader stays valid.
        void (*change)(Vehicle&, VehicleType*, VehOwnControl*);
    } rows[] = {
        {"the player", [](Vehicle& v, VehicleType*, VehOwnControl* o) { v.ownControl = o; }},
        {"not active", [](Vehicle& v, VehicleType*, VehOwnControl*) { v.stateFlags = 0; }},
        {"no longer leading", [](Vehicle& v, VehicleType*, VehOwnControl*) { v.markFlags = 0; }},
        {"a free camera", [](Vehicle& v, VehicleType* f, VehOwnControl*) { v.type = f; }},
    };
    for (const Row& r : rows) {
        hud()->Clear();
        Vehicle leader;
        leader.type = &ground;
        // Mark flag 8 and the in-use state make this vehicle a living leader. Clearing either one
        // ends the waypoint in the rows below.
        leader.markFlags = 8;
        leader.stateFlags = VEH_STATE_IN_USE;
        leader.position[0] = 40, leader.position[1] = 50, leader.position[2] = 10;
        hud()->AddObject(std::make_unique<HUDLeaderWaypoint>(&leader));
        hud()->Update();
        ASSERT_EQ(hud()->Objects().size(), 1u) << r.what;
        // A reference into the manager's list, valid while the object is there. After the change
        // and the next update it must not be used, since the object is gone.
        const auto& w = static_cast<const HUDLeaderWaypoint&>(*hud()->Objects()[0]);
        EXPECT_EQ(w.templateName, "leader");
        EXPECT_EQ(w.position[2], 12) << "two units over the leader";
        EXPECT_EQ(w.centredPointer, 0);
        EXPECT_EQ(w.minimumDistance, 100);
        leader.position[0] = 60;
        hud()->Update();
        EXPECT_EQ(w.position[0], 60) << "follows";
        r.change(leader, &floater, &own);
        hud()->Update();
        EXPECT_TRUE(hud()->Objects().empty()) << r.what;
    }
    // A waypoint without a vehicle can be added and is removed by the first update instead of
    // being followed.
    hud()->AddObject(std::make_unique<HUDLeaderWaypoint>(nullptr));
    hud()->Update();
    EXPECT_TRUE(hud()->Objects().empty()) << "no vehicle";
}

TEST_F(HudObjects, ADeathMarkerIsReportedOnceRisesAndGoesAfterFiftySeconds)
{
    uiLocSetForTest("hud.death", u"%ls was killed");
    prefSetInt("app.friendlycolor", 0x123456);
    const double at[3] = {10.9, -5.5, 20};
    // Adding or making the marker already files the report with the client; no update is needed
    // for it.
    hud()->AddObject(std::make_unique<HUDDeath>(pnameEncode("bob"), at));
    ASSERT_EQ(client->_statedata.waypoints.size(), 1u);
    const Waypoint& sent = client->_statedata.waypoints[0];
    EXPECT_EQ(sent.id, pnameEncode("Dbob"));
    EXPECT_EQ(sent.owner, pnameEncode("bob"));
    EXPECT_EQ(sent.type, 16u);
    EXPECT_EQ(sent.x, 10);
    // Coordinates are cut towards zero: 10.9 gives 10 and -5.5 gives -5, where rounding down would
    // give -6.
    EXPECT_EQ(sent.y, -5) << "truncated";
    EXPECT_STREQ(sent.text, "bob was killed");
    EXPECT_EQ(sent.second, 0);
    EXPECT_EQ(sent.flag, 1) << "sent on";
    const auto& marker = static_cast<const HUDDeath&>(*hud()->Objects()[0]);
    EXPECT_EQ(marker.colour, 0x123456u);
    double p[3];
    // Placement returns the opacity and writes the position. The opacity is the part of the 50 s
    // that is left, held at 0.9, so a new marker does not start at 1.
    EXPECT_FLOAT_EQ(marker.Placement(p), 0.9f) << "at most 0.9";
    EXPECT_EQ(p[2], 20);
    gmlpFrameTime += 25000;
    hud()->Update();
    EXPECT_FLOAT_EQ(marker.Placement(p), 0.5f);
    EXPECT_DOUBLE_EQ(p[0], 10.9);
    // 25 units over the whole life: after 25 of 50 s the marker stands at 20 + 12.5 = 32.5.
    EXPECT_NEAR(p[2], 32.5, 1e-4) << "half of the 25 units risen";
    // Brings the age to 49,999 ms, the last millisecond at which the marker still exists. One more
    // makes it 50,000 and the opacity 0.
    gmlpFrameTime += 24999;
    hud()->Update();
    ASSERT_EQ(hud()->Objects().size(), 1u);
    EXPECT_EQ(client->_statedata.waypoints.size(), 1u) << "reported once";
    gmlpFrameTime += 1;
    // Asked before the update, because the update removes the marker and the reference ends with
    // it.
    EXPECT_EQ(marker.Placement(p), 0);
    hud()->Update();
    EXPECT_TRUE(hud()->Objects().empty()) << "gone after 50 s";

    // A long text is cut to the record's 256 bytes on a character boundary.
    uiLocSetForTest("hud.death", (std::u16string(200, u'\u00e9') + u"%ls").c_str());
    client->_statedata.waypoints.clear();
    hud()->AddObject(std::make_unique<HUDDeath>(pnameEncode("bob"), at));
    ASSERT_EQ(client->_statedata.waypoints.size(), 1u);
    const Waypoint& cut = client->_statedata.waypoints[0];
    EXPECT_EQ(std::strlen(cut.text), 256u) << "128 two-byte characters";
    EXPECT_EQ(std::string(cut.text).substr(0, 2), "\xc3\xa9");
    EXPECT_EQ(cut.flag, 1);
    // Characters beyond the 16-bit range arrive whole.
    uiLocSetForTest("hud.death", u"\U0001F600 %ls");
    client->_statedata.waypoints.clear();
    hud()->AddObject(std::make_unique<HUDDeath>(pnameEncode("bob"), at));
    ASSERT_EQ(client->_statedata.waypoints.size(), 1u);
    EXPECT_STREQ(client->_statedata.waypoints[0].text, "\xF0\x9F\x98\x80 bob");
}

TEST(HudDeathText, FormatsOnlyWithExactlyOneNameConversion)
{
    const std::u16string longText(300, u'x');
    struct Row {
        // A format is used as such only if it holds exactly one %ls and otherwise just %%. In all
        // other cases it is taken as plain text with the name put behind it, so a damaged
        // translation cannot make the formatter read arguments that were not passed.
        std::u16string format, expected;
    } rows[] = {
        {u"%ls was killed", u"bob was killed"},
        {u"Killed: %ls!", u"Killed: bob!"},
        {u"100%% sure: %ls", u"100% sure: bob"},
        {u"Killed:", u"Killed: bob"},
        {u"Killed: ", u"Killed: bob"},
        {u"", u"bob"},
        {u"%ls and %ls", u"%ls and %ls bob"},
        {u"%ls %d", u"%ls %d bob"},
        {u"%s died", u"%s died bob"},
        {u"%n%ls", u"%n%ls bob"},
        {u"%ls %", u"%ls % bob"},
        {u"%l", u"%l bob"},
        {longText, longText.substr(0, 254)},
        {u"%ls" + longText, (u"bob" + longText).substr(0, 254)},
    };
    // The rows also cover joining and length: a format that already ends in a space gets no second
    // one, an empty one gives the name alone, and results stop at 254 characters even if the name
    // is lost.
    for (const Row& r : rows)
        EXPECT_EQ(hudDeathText(r.format.c_str(), u"bob"), r.expected) << Trel::ToUtf8(r.format.c_str());
    // Null for both the format and the name counts as empty.
    EXPECT_EQ(hudDeathText(nullptr, nullptr), u"");
}

TEST_F(HudObjects, WaypointsLeaveByKeyAndWithTheList)
{
    // Two waypoints share key 41, with another one between them, so the test can see which of the
    // two goes.
    Placed* a = add("rally", 0, 100, 41);
    add("attack", 0, 100, 42);
    add("bomb", 0, 100, 41);
    a->position[2] = 300;
    hud()->Update();
    ASSERT_NE(a->Label(), nullptr);
    // Kept because the waypoint is destroyed by the removal and can no longer be asked for its
    // label. The view itself is only closed at that point.
    Trel::View* label = a->Label();
    hud()->RemoveWaypoint(41);
    ASSERT_EQ(hud()->Objects().size(), 2u);
    EXPECT_EQ(static_cast<const HUDWaypoint&>(*hud()->Objects()[0]).templateName, "attack");
    EXPECT_EQ(static_cast<const HUDWaypoint&>(*hud()->Objects()[1]).templateName, "bomb") << "the first of the key";
    EXPECT_FALSE(label->IsVisible()) << "its label closes";
    EXPECT_EQ(hud()->FindWaypoint("bomb"), hud()->Objects()[1].get());
    EXPECT_EQ(hud()->FindWaypoint("rally"), nullptr);
    // A key that nobody has changes nothing.
    hud()->RemoveWaypoint(99);
    EXPECT_EQ(hud()->Objects().size(), 2u);
    hud()->Clear();
    EXPECT_TRUE(hud()->Objects().empty());
}

TEST_F(HudObjects, ALabelDeletedByTheInterfaceIsForgotten)
{
    Placed* a = add("rally", 0, 100);
    a->position[2] = 300;
    hud()->Update();
    ASSERT_NE(a->Label(), nullptr);
    // Deleting the viewport deletes its labels while the waypoint lives on. The waypoint must
    // notice this, or the Clear below would close a view that no longer exists.
    vp.reset(); // the interface goes first
    uiSetViewportForTest(nullptr);
    EXPECT_EQ(a->Label(), nullptr);
    hud()->Clear();
}

TEST_F(HudObjects, MarkersShowInTheGameWithALivingVehicleUnlessTheSoldierAims)
{
    EXPECT_TRUE(PersHUDManager::ShowMarkers());
    // Aiming hides them from a soldier only.
    fpFPSGetState().stateFlags |= FPS_STATE_AIM;
    EXPECT_TRUE(PersHUDManager::ShowMarkers()) << "a vehicle";
    VehicleType person;
    person.Type = VEH_TYPE_PERSON;
    player.type = &person;
    // The same flag that had no effect with a vehicle hides the markers as soon as the player's
    // type is a person.
    EXPECT_FALSE(PersHUDManager::ShowMarkers());
    fpFPSGetState().stateFlags &= ~uint32_t(FPS_STATE_AIM);
    EXPECT_TRUE(PersHUDManager::ShowMarkers());
    player.type = &ground;
    // Each condition is broken by itself and then put back, so every failure has one cause:
    // destroyed, outside the game, no vehicle.
    player.status = VEH_STATUS_DESTROYED;
    EXPECT_FALSE(PersHUDManager::ShowMarkers());
    player.status = 0;
    uiSetInGameStandIn(false);
    EXPECT_FALSE(PersHUDManager::ShowMarkers());
    uiSetInGameStandIn(true);
    persSetPlayerVehicleStandIn(nullptr);
    EXPECT_FALSE(PersHUDManager::ShowMarkers());
}

// Strategic waypoints stand at the mean of what makes the place up: a town's army bases, a base's
// buildings, or the parts of a sub-type 7 facility; whole metres, integer means.
TEST(HudStratWaypoint, TheMeanOfTheTownsBasesOrTheBasesBuildings)
{
    namespace fs = std::filesystem;
    // Every place has neighbours that must not count: the town also has a depot at (0, 0) and a
    // port, and the port has a type 1 building at (0, 0). Either would pull the mean far off.
    const char* world = R"({
 "cells": [
  {"x": 1, "y": 1,
   "cps": [{"id": 1, "type": 2, "posx": 13000, "posy": 13000, "side": 1, "country": 1, "name": "Town"}],
   "facilities": [
     {"id": 2, "type": 9, "parent": [16, 16, 1, 1, 2], "posx": 13001, "posy": 13100, "name": "Army"},
     {"id": 3, "type": 9, "parent": [16, 16, 1, 1, 2], "posx": 13004, "posy": 13103, "name": "Army 2"},
     {"id": 6, "type": 4, "parent": [16, 16, 1, 1, 2], "posx": 0, "posy": 0, "name": "Depot"},
     {"id": 7, "type": 10, "parent": [16, 16, 1, 1, 2], "posx": 21000, "posy": 21000, "name": "Port"},
     {"id": 10, "type": 4, "sub": 7, "parent": [16, 16, 1, 1, 2], "posx": 900, "posy": 900, "name": "FB"},
     {"id": 13, "type": 4, "parent": [16, 16, 1, 1, 2], "posx": 5, "posy": 6, "name": "Empty"}],
   "buildings": [
     {"id": 4, "type": 5, "parent": [7, 2, 10], "posx": 20000, "posy": 20000, "name": "a"},
     {"id": 5, "type": 5, "parent": [7, 2, 10], "posx": 20001, "posy": 20001, "name": "b"},
     {"id": 8, "type": 5, "parent": [7, 2, 10], "posx": 20003, "posy": 20001, "name": "c"},
     {"id": 9, "type": 1, "parent": [7, 2, 10], "posx": 0, "posy": 0, "name": "other"},
     {"id": 11, "type": 1, "parent": [10, 2, 4], "posx": 100, "posy": 100, "name": "d"},
     {"id": 12, "type": 2, "parent": [10, 2, 4], "posx": 111, "posy": 101, "name": "e"}]}
 ],
 "town_alts": ["Town, 1"]
})";
    // The process id keeps test runs at the same time out of each other's directory.
    const fs::path root = fs::temp_directory_path() / ("hudstrat" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "world.json") << world;
    // The project's own generator turns the JSON into the strat tables, so the test reads them
    // through the normal loader and not through hand-made records.
    const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_strat.py " +
                            (root / "world.json").string() + " " + root.string();
    ASSERT_EQ(system(cmd.c_str()), 0);
    // The data directory is a global, so it is kept here and put back after the strat data is
    // released.
    const std::string savedData = appDataDir;
    appDataDir = root.string();
    fsSetLooseDataDir("");
    fsSetMode(0);
    rnmainOnline = 0;
    stratInit(rnmainLoadStratTable);
    struct Row {
        FULL_OBJ_ID id;
        // Means are cut to whole numbers. Town: (13001 + 13004) / 2 = 13002.5 gives 13002. Base: x
        // 60004 / 3 = 20001.3 gives 20001, y 60002 / 3 = 20000.7 gives 20000. Sub-type 7: 211 / 2
        // = 105.5 gives 105, and its own place at 900 is not part of it.
        double x, y;
    } rows[] = {
        {{16, 16, 1, 1, 2}, 13002, 13101},   // the town: its two army bases
        {{16, 16, 7, 2, 10}, 20001, 20000},  // a base: its type 5 buildings
        {{16, 16, 10, 2, 4}, 105, 100},      // sub-type 7: all its parts
        {{16, 16, 13, 2, 4}, 5, 6},          // nothing under it: its own place
    };
    for (const Row& r : rows) {
        StratDB::StratObject* o = StratDB::LookupStratObject(r.id);
        ASSERT_NE(o, nullptr) << r.id.id;
        // Built straight from the strat object and not added to the manager, so the position is
        // what the constructor computed, before any update.
        HUDWaypoint w(*o, "target", 1.5f);
        EXPECT_EQ(w.position[0], r.x) << r.id.id;
        EXPECT_EQ(w.position[1], r.y) << r.id.id;
        EXPECT_EQ(w.position[2], 0) << "placed on the ground later";
        // A waypoint made from a strat object has no record behind it, and its key stays 0.
        EXPECT_EQ(w.key, 0u);
    }
    stratKill();
    appDataDir = savedData;
    fs::remove_all(root);
}

} // namespace
