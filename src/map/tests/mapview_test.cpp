// The map view on a fake clock and a drawing log: flights at two frame rates, zoom, pan limits
// and setters; objects' presses, hover and blinking; the scale bar; tiles and the loader.
#include "map/map.h"
#include "map/mapview.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "core/world.h"
#include "script/scenario.h"
#include "trel/tests/fake_gc.h"
#include "trel/viewport.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include <functional>
#include <utility>
#include <unistd.h>

namespace {

using MapObject = SuperCellMapView::MapObject;
using Renderer = SuperCellMapView::Renderer;
using MapObjectList = SuperCellMapView::MapObjectList;

class MapView : public ::testing::Test {
protected:
    void SetUp() override
    {
        gmlpFrameTime = 1000;
        uiSetInGameStandIn(false);
        gc = new trel_test::FakeContext;
        viewport = std::make_unique<Trel::Viewport>(gc, 0, 0, 1000, 1000);
        view = new SuperCellMapView;
        view->SetFrameDirect(0, 0, 800, 600);
        viewport->AddChild(view);
        view->SetPositionXY(0, 0, false);
    }
    void TearDown() override
    {
        viewport.reset();
        ScenarioManager::GetInstance()->SetActive(false);
    }
    // Frames at a rate until the clock reaches `until`.
    void run(int32_t until, int fps)
    {
        const double step = 1000.0 / fps;
        double t = gmlpFrameTime;
        while (gmlpFrameTime < uint32_t(until)) {
            t += step;
            gmlpFrameTime = uint32_t(std::lround(t));
            view->Draw();
        }
    }

    trel_test::FakeContext* gc;
    std::unique_ptr<Trel::Viewport> viewport;
    SuperCellMapView* view;
};

class MapViewAtRates : public MapView, public ::testing::WithParamInterface<int> {};

TEST_P(MapViewAtRates, AFlightZoomsOutPansAndZoomsBackOnTheClock)
{
    const int fps = GetParam();
    const int32_t t0 = int32_t(gmlpFrameTime);
    view->SetPanPositionXY(120000, 0, 0);
    EXPECT_FLOAT_EQ(view->FlightDistance(), 120467.640625f);
    EXPECT_NEAR(view->FlightScale(), 3.0117f, 1e-4);
    EXPECT_EQ(view->Phase(), 1);
    // Checks a frame (at most 34 ms) clear of each phase end.
    run(t0 + 700, fps);
    EXPECT_EQ(view->Phase(), 1);
    EXPECT_GT(view->Scale(), 2.5f);
    run(t0 + 790, fps);
    EXPECT_EQ(view->Phase(), 2);
    EXPECT_FLOAT_EQ(view->Scale(), view->FlightScale());
    run(t0 + 1500, fps);
    EXPECT_NEAR(view->CentreX(), 120467.64f * 0.5f, 120467.64f * 0.05f) << "half way after half the pan";
    run(t0 + 2200, fps);
    EXPECT_EQ(view->Phase(), 2);
    run(t0 + 2330, fps);
    EXPECT_EQ(view->Phase(), 3);
    EXPECT_FLOAT_EQ(view->CentreX(), 120000);
    run(t0 + 2900, fps);
    EXPECT_EQ(view->Phase(), 3);
    run(t0 + 3200, fps);
    EXPECT_TRUE(view->IsIdle());
    EXPECT_FLOAT_EQ(view->Scale(), 1);
    EXPECT_FLOAT_EQ(view->CentreX(), 120000);
}

TEST_P(MapViewAtRates, AFlightFromFarOutToACloseScaleJumpsWhenItsPanTimeIsOver)
{
    // Already out at 10 for a target scale of 0.3: the pan ends after 800 ms while its speed
    // is that of 1500 ms, so the centre jumps to the target at the end.
    const int fps = GetParam();
    view->SetScale(10);
    view->SetPanPositionXY(40000, 0, 0.3f);
    EXPECT_EQ(view->Phase(), 2) << "no zoom-out needed";
    const int32_t t0 = int32_t(gmlpFrameTime);
    run(t0 + 760, fps);
    EXPECT_EQ(view->Phase(), 2);
    EXPECT_NEAR(view->CentreX(), 40000.0f * float(int32_t(gmlpFrameTime) - t0) / 1500, 40000.0f * 0.02f);
    EXPECT_LT(view->CentreX(), 40000.0f * 0.55f);
    run(t0 + 840, fps);
    EXPECT_EQ(view->Phase(), 3) << "the pan is over after 800 ms";
    EXPECT_FLOAT_EQ(view->CentreX(), 40000);
    run(t0 + 2000, fps);
    EXPECT_TRUE(view->IsIdle());
    EXPECT_FLOAT_EQ(view->Scale(), 0.3f);
    // Towards a scale of 0.5 or more the pan takes its full 1500 ms.
    view->SetScale(10);
    view->SetPanPositionXY(0, 0, 0.5f);
    const int32_t t1 = int32_t(gmlpFrameTime);
    run(t1 + 840, fps);
    EXPECT_EQ(view->Phase(), 2);
    run(t1 + 1540, fps);
    EXPECT_EQ(view->Phase(), 3);
}

INSTANTIATE_TEST_SUITE_P(Rates, MapViewAtRates, ::testing::Values(30, 144));

TEST_F(MapView, APressOrAWheelStepStopsAFlightAndADragRestartsIt)
{
    view->SetPanPositionXY(60000, 0, 0);
    view->MouseDown(10, 10, 1);
    EXPECT_TRUE(view->IsIdle());
    view->SetPanPositionXY(60000, 0, 0);
    view->MouseWheel(0, 0, 1);
    EXPECT_TRUE(view->IsIdle());

    view->SetPanPositionXY(60000, 0, 0);
    run(int32_t(gmlpFrameTime) + 900, 60);
    view->MouseDragged(400, 300, 0, true);
    view->MouseDragged(300, 300, 0, false);
    EXPECT_FALSE(view->IsIdle());
    EXPECT_EQ(view->Phase(), 1) << "a new flight from the dragged centre";
    const float from = view->CentreX();
    run(int32_t(gmlpFrameTime) + 4000, 60);
    EXPECT_TRUE(view->IsIdle());
    EXPECT_FLOAT_EQ(view->CentreX(), 60000);
    EXPECT_NE(from, 60000);
}

TEST_F(MapView, WheelStepsScaleLimitsAndTheScaleBarUnit)
{
    view->MouseWheel(0, 0, 1);
    EXPECT_FLOAT_EQ(view->Scale(), 0.8f);
    view->SetScale(1);
    ScenarioManager::GetInstance()->SetActive(true);
    ScenarioManager::GetInstance()->SetTerrain("island");
    view->MouseWheel(0, 0, 1);
    EXPECT_FLOAT_EQ(view->Scale(), 0.95f);
    ScenarioManager::GetInstance()->SetActive(false);

    const struct {
        float asked, scale, unit;
    } rows[] = {{0.05f, 0.1f, 10}, {100, 64, 0.01f}, {1, 1, 1}, {0.1f, 0.1f, 10}, {64, 64, 0.01f}};
    for (const auto& r : rows) {
        view->SetScale(r.asked);
        EXPECT_FLOAT_EQ(view->Scale(), r.scale) << r.asked;
        EXPECT_FLOAT_EQ(view->MapScale(true), r.unit) << r.asked;
    }
}

TEST_F(MapView, ANewViewIsWhiteAndPositionSettersRestartAPendingFlight)
{
    float r, g, b, a;
    view->GetBackgroundColor(&r, &g, &b, &a);
    EXPECT_EQ(r + g + b + a, 4);
    const struct {
        const char* name;
        void (*set)(SuperCellMapView*);
        float from;
    } rows[] = {
        {"xy", [](SuperCellMapView* v) { v->SetPositionXY(48000, 0, true); }, 48000},
        {"latlon", [](SuperCellMapView* v) { v->SetPositionLatLon(0, 1); }, 48000},
        {"supercell", [](SuperCellMapView* v) { v->SetPositionSuperCell(4, 0); }, 51200},
    };
    for (const auto& row : rows) {
        view->SetPositionXY(0, 0, false);
        view->SetPanPositionXY(60000, 0, 0);
        run(int32_t(gmlpFrameTime) + 900, 60);
        row.set(view);
        EXPECT_NEAR(view->FlightDistance(), 60000 - row.from, (60000 - row.from) * 0.07f) << row.name;
        run(int32_t(gmlpFrameTime) + 4000, 60);
        EXPECT_TRUE(view->IsIdle()) << row.name;
        EXPECT_FLOAT_EQ(view->CentreX(), 60000) << row.name;
    }
    view->SetPositionXY(0, 0, false);
    view->SetPanPositionXY(60000, 0, 0);
    view->SetPositionXY(1000, 0, false);
    EXPECT_NEAR(view->FlightDistance(), 60000, 4000) << "no retarget asked";
}

// A page's centre far past the world, or a scale past any world: the visible cells keep to the
// numbers' range, in order, and to a bounded count about the centre.
TEST_F(MapView, AVisibleRangeFarPastTheWorldKeepsToTheCellNumbersAndABoundedCount)
{
    const struct {
        float sx, scale;
        int32_t x0, x1;
    } rows[] = {{10, 2, 9, 11}, {3.1e15f, 2, 1 << 30, 1 << 30}, {-3.1e15f, 2, -(1 << 30), -(1 << 30)},
                {10, 1e30f, 10 - 128, 10 + 128}, {-4, 300, -4 - 128, -4 + 128}};
    for (const auto& row : rows) {
        view->SetScaleLimits(0.1f, 1e30f);
        view->SetScale(row.scale);
        view->SetPositionSuperCell(row.sx, 0);
        int32_t x0, y0, x1, y1;
        view->VisibleRange(&x0, &y0, &x1, &y1);
        EXPECT_EQ(x0, row.x0) << row.sx << " " << row.scale;
        EXPECT_EQ(x1, row.x1) << row.sx << " " << row.scale;
        EXPECT_LE(y0, y1);
        EXPECT_LE(int64_t(y1) - y0, 256);
    }
}

TEST_F(MapView, SettersIgnoreValuesThatAreNotFinite)
{
    view->SetPositionXY(100, 200, false);
    view->SetScale(2);
    view->SetAlpha(0.5f);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float b : bad) {
        view->SetScale(b);
        view->SetPositionXY(b, 1, true);
        view->SetPositionSuperCell(1, b);
        view->SetPositionLatLon(b, 0);
        view->SetAlpha(b);
        view->SetNavScale(b);
        view->SetPanPositionXY(b, 0, 1);
        view->SetScaleLimits(b, b);
        view->SetPanLimits(b, b, b, b);
    }
    EXPECT_FLOAT_EQ(view->Scale(), 2);
    EXPECT_FLOAT_EQ(view->CentreX(), 100);
    EXPECT_FLOAT_EQ(view->CentreY(), 200);
    EXPECT_FLOAT_EQ(view->Alpha(), 0.5f);
    EXPECT_FLOAT_EQ(view->MapScale(true), 0.1f * 1);
    EXPECT_TRUE(view->IsIdle());
    view->MouseDragged(0, 0, 0, true);
    view->MouseDragged(-100000, -100000, 0, false);
    EXPECT_FLOAT_EQ(view->CentreX(), 51 * 12800.0f) << "pan limits kept";
}

TEST_F(MapView, KeypadPlusHeldOutsideTheGameZoomsEveryFiftyMilliseconds)
{
    view->KeyDown(270, 0);
    view->Draw();
    EXPECT_FLOAT_EQ(view->Scale(), 0.8f) << "the first step at once";
    for (int i = 0; i < 4; ++i) {
        gmlpFrameTime += 25;
        view->Draw();
    }
    EXPECT_NEAR(view->Scale(), 0.8f * 0.8f * 0.8f, 1e-5) << "two more steps in 100 ms";
    view->KeyUp(270, 0);
    const float held = view->Scale();
    gmlpFrameTime += 500;
    view->Draw();
    EXPECT_FLOAT_EQ(view->Scale(), held);

    uiSetInGameStandIn(true);
    view->KeyDown(270, 0);
    gmlpFrameTime += 100;
    view->Draw();
    EXPECT_FLOAT_EQ(view->Scale(), held) << "in the game the keypad belongs to the key map";
    uiSetInGameStandIn(false);
}

TEST_F(MapView, ArrowsMoveByAFractionOfTheScaleAndDragsStopAtThePanLimits)
{
    view->SetPositionSuperCell(10, 250);
    view->KeyDown(275, 0);
    EXPECT_FLOAT_EQ(view->CentreX(), 10 * 12800.0f + 0.05f * 12800);
    view->KeyDown(273, 0);
    EXPECT_FLOAT_EQ(view->CentreY(), 250 * 12800.0f + 0.05f * 12800);

    view->SetScale(10);
    view->MouseDragged(400, 300, 0, true);
    view->MouseDragged(400 + 8000, 300 - 6000, 0, false);
    EXPECT_FLOAT_EQ(view->CentreX(), -25 * 12800.0f);
    EXPECT_FLOAT_EQ(view->CentreY(), 283 * 12800.0f);
}

// ---- objects ----------------------------------------------------------------------------------

struct Box : MapObject {
    Box(float x0, float y0, float x1, float y1, bool canSelect) : a{x0, y0, x1, y1}
    {
        visible = true;
        selectable = canSelect;
    }
    bool HitTest(SuperCellMapView*, float mx, float my) override
    {
        return mx >= a[0] && mx <= a[2] && my >= a[1] && my <= a[3];
    }
    void Select(SuperCellMapView* v) override
    {
        log += "S";
        MapObject::Select(v);
    }
    void Deselect(SuperCellMapView* v) override
    {
        log += "D";
        MapObject::Deselect(v);
    }
    void Hover(SuperCellMapView*, int state) override { log += std::to_string(state); }
    float a[4];
    std::string log;
};

TEST_F(MapView, TheLaterOfTwoObjectsTakesThePressAndAPressOnTheSelectedOneSelectsNothingNew)
{
    // The view centre is map (0, 0); pixel (400, 300) is the centre.
    Trel::ref_ptr<Box> under = new Box(-1, -1, 1, 1, true), over = new Box(-1, -1, 1, 1, true);
    view->Objects()->Add(under.get());
    view->Objects()->Add(over.get());
    view->MouseDown(400, 300, 0);
    EXPECT_EQ(view->Selected(), over.get());
    EXPECT_EQ(over->log, "S");
    EXPECT_EQ(under->log, "");
    EXPECT_TRUE(view->FollowSelection());
    view->SetFollowSelection(false);
    view->MouseDown(400, 300, 0);
    EXPECT_EQ(over->log, "S") << "neither Deselect nor Select again";
    EXPECT_TRUE(view->FollowSelection());

    std::vector<Trel::ref_ptr<MapObject>> found;
    view->FindObjectsAt(400, 300, found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].get(), under.get());
}

// An object's drawing may change the list it is in: what was listed when the walk began is
// drawn once, a list drawn inside an object's draw (the same one or a child) is walked in full,
// and an object that leaves the list and drops its last reference is not touched again.
struct Actor : MapObject {
    explicit Actor(std::string* trace, char name) : trace(trace), name(name) { visible = true; }
    ~Actor() override { *trace += '~'; *trace += name; }
    void Draw(SuperCellMapView* view) override
    {
        *trace += name;
        if (act)
            act(view);
    }
    std::string* trace;
    char name;
    std::function<void(SuperCellMapView*)> act;
};

TEST_F(MapView, AnObjectsDrawingMayChangeTheListBeingDrawn)
{
    static std::string trace; // outlives the objects the view lets go of at the end
    trace.clear();
    MapObjectList* list = view->Objects();
    Trel::ref_ptr<Actor> a = new Actor(&trace, 'a'), c = new Actor(&trace, 'c');
    list->Add(a.get());
    Actor* b = new Actor(&trace, 'b'); // the list holds its only reference
    list->Add(b);
    list->Add(c.get());
    Trel::ref_ptr<MapObjectList> inner = new MapObjectList;
    Trel::ref_ptr<Actor> x = new Actor(&trace, 'x'), y = new Actor(&trace, 'y');
    inner->Add(x.get());
    inner->Add(y.get());
    // The first time: a draws the whole list again; inside that, b draws a list of its own, leaves
    // the list and adds another object.
    bool nest = true, leave = true;
    a->act = [&](SuperCellMapView* v) {
        if (std::exchange(nest, false))
            list->Draw(v);
    };
    b->act = [&, b](SuperCellMapView* v) {
        if (!std::exchange(leave, false))
            return;
        inner->Draw(v);
        list->Remove(b);
        list->Add(new Actor(&trace, 'n'));
    };
    list->Draw(view);
    EXPECT_EQ(trace, "aabxycbc~b") << "each walk draws what was listed when it began; b goes when the last walk lets go";
    EXPECT_EQ(list->Count(), 3u);
    trace.clear();
    list->Draw(view);
    EXPECT_EQ(trace, "acn");
    inner->Draw(view);
    EXPECT_EQ(trace, "acnxy");
}

TEST_F(MapView, HoverGivesZeroThenOneAndTwoToTheOldObject)
{
    Trel::ref_ptr<Box> left = new Box(-2, -1, -0.5f, 1, false), right = new Box(0.5f, -1, 2, 1, false);
    view->Objects()->Add(left.get());
    view->Objects()->Add(right.get());
    const float k = view->PixelsPerSuperCell();
    view->MouseMoved(400 - k, 300, 0);
    view->MouseMoved(400 - k, 301, 0);
    view->MouseMoved(400 - k, 302, 0);
    EXPECT_EQ(left->log, "011");
    view->MouseMoved(400 + k, 300, 0);
    EXPECT_EQ(left->log, "0112");
    EXPECT_EQ(right->log, "0");
    view->MouseMoved(400, 300, 0);
    EXPECT_EQ(right->log, "02") << "nothing under the pointer";
    EXPECT_EQ(view->Hovered(), nullptr);
}

TEST_F(MapView, BlinkFlickersEveryHalfSecondAndEndsVisible)
{
    Trel::ref_ptr<Box> box = new Box(0, 0, 1, 1, false);
    view->Objects()->Add(box.get());
    box->Blink(view, 3);
    std::string seen;
    for (int t = 0; t <= 3500; t += 250) {
        view->Objects()->Draw(view);
        seen += box->visible ? "1" : "0";
        gmlpFrameTime += 250;
    }
    EXPECT_EQ(seen, "001100110011011");
    EXPECT_EQ(box->blinkEnd, 0);
    box->visible = false;
    box->Blink(view, 3);
    EXPECT_EQ(box->blinkEnd, 0) << "an invisible object doesn't start blinking";
}

TEST(ScaleBar, LabelsAndBarLengths)
{
    const struct {
        float unit;
        const char* label;
        float bar;
    } rows[] = {{1, "1 km", 0.078125f}, {10, "100 m", 0.0078125f}, {0.001f, "250 km", 78.125f / 4}, {0.1f, "10 km", 0.78125f}};
    for (const auto& r : rows) {
        float bar = 0;
        EXPECT_EQ(ScaleMapObject::Label(r.unit, &bar), r.label) << r.unit;
        EXPECT_FLOAT_EQ(bar, r.bar) << r.unit;
    }
}

TEST_F(MapView, TheScaleBarDrawsItsLabelFortyPixelsAboveTheBottom)
{
    Trel::ref_ptr<ScaleMapObject> bar = new ScaleMapObject;
    view->Objects()->Add(bar.get());
    gc->calls.clear();
    view->Draw();
    ASSERT_EQ(gc->texts.size(), 1u);
    EXPECT_EQ(std::string(gc->texts[0].begin(), gc->texts[0].end()), "1 km");
    const auto& text = gc->calls.back();
    EXPECT_NEAR(text.points[0].y, 40, 1);
    EXPECT_NEAR(text.points[0].x, 400 - (40 + 2), 1);
}

TEST_F(MapView, TheOwnPositionIsTheOriginMinusTheEyeOffset)
{
    worldSetOrigin({25600, 6400, 0});
    CamViewPoint cam = camGetViewPoint();
    cam.eyeOffset = {-100, -300, -20}; // the camera at (100, 300) from the origin
    cam.zAxis = {1, 0, 0};
    camSetViewPoint(cam);
    float x, y;
    PlayerMapObject::OwnPosition(&x, &y);
    EXPECT_FLOAT_EQ(x, 25700);
    EXPECT_FLOAT_EQ(y, 6700);

    Trel::ref_ptr<PlayerMapObject> player = new PlayerMapObject;
    player->ringShown = false;
    view->SetPositionXY(25700, 6700, false);
    gc->calls.clear();
    player->Draw(view);
    ASSERT_EQ(gc->calls.size(), 1u);
    // Heading east: the arrow square, turned a quarter, is centred on the view centre.
    float cx = 0, cy = 0;
    for (const auto& p : gc->calls[0].points) {
        cx += p.x / 4;
        cy += p.y / 4;
    }
    EXPECT_NEAR(cx, 400, 1);
    EXPECT_NEAR(cy, 300, 1);
    worldSetOrigin({0, 0, 0});
    camSetViewPoint(CamViewPoint{});
}

// ---- tiles ------------------------------------------------------------------------------------

struct Tile : Renderer::SuperCell {
    Tile(Renderer* o, int32_t x, int32_t y, int* loads, int* draws) : SuperCell(o, x, y), loads_(loads), draws_(draws) {}
    void Load() override
    {
        if (loaded)
            return;
        EXPECT_EQ(loading.load(), 1) << "loading from the request to the end of the load";
        ++*loads_;
        finishLoad();
    }
    void Draw(Trel::GraphicsContext*) override { ++*draws_; }
    int *loads_, *draws_;
};

struct Layer : Renderer {
    SuperCell* CreateSuperCell(int32_t x, int32_t y) override
    {
        ++asked[{x, y}];
        if ((x + y) % 2)
            return nullptr;
        return new Tile(this, x, y, &loads, &draws);
    }
    std::map<std::pair<int32_t, int32_t>, int> asked;
    int loads = 0, draws = 0;
};

TEST_F(MapView, TilesAreMadeOnceLoadedOnFirstSightAndEmptyKeysNeverAskedAgain)
{
    Trel::ref_ptr<Layer> layer = new Layer;
    layer->Render(view, 0, 0, 1, 0);
    EXPECT_EQ(layer->loads, 1);
    EXPECT_EQ(layer->draws, 1) << "the first frame loads and draws";
    layer->Render(view, 0, 0, 1, 0);
    layer->Render(view, 5, 5, 5, 5);
    layer->Render(view, 0, 0, 1, 0);
    EXPECT_EQ(layer->asked[std::make_pair(1, 0)], 1) << "an empty supercell is not asked again";
    EXPECT_EQ(layer->asked[std::make_pair(0, 0)], 1);
    EXPECT_EQ(layer->loads, 2);
    EXPECT_EQ(layer->draws, 4);

    auto* busy = new Tile(layer.get(), 2, 0, &layer->loads, &layer->draws);
    busy->loading.exchange(1);
    layer->tiles[{2, 0}] = busy;
    layer->Render(view, 2, 0, 2, 0);
    EXPECT_EQ(layer->loads, 2) << "a tile being loaded is not loaded twice";
    EXPECT_EQ(layer->draws, 4) << "nor drawn before it is loaded";
}

TEST_F(MapView, ALayerIsDrawnAndAskedOnlyInsideItsScaleRange)
{
    Trel::ref_ptr<Layer> layer = new Layer;
    view->AddRenderer(layer.get());
    view->SetScale(64);
    view->Draw();
    EXPECT_TRUE(layer->asked.empty());
    Trel::ref_ptr<Box> box = new Box(-100, -100, 100, 100, true);
    layer->objects->Add(box.get());
    view->MouseDown(400, 300, 0);
    EXPECT_EQ(box->log, "") << "not asked about the mouse at its maximum scale";
    view->SetScale(0.1f);
    view->Draw();
    EXPECT_FALSE(layer->asked.empty());
    view->MouseDown(400, 300, 0);
    EXPECT_EQ(box->log, "S");
}

// A tile of the layer at (x, y) holding one selectable box over the whole map, named in its log.
Box* boxTile(Layer* layer, int32_t x, int32_t y)
{
    auto* tile = new Tile(layer, x, y, &layer->loads, &layer->draws);
    layer->tiles[{x, y}] = tile;
    auto* box = new Box(-INFINITY, -INFINITY, INFINITY, INFINITY, true);
    box->log = std::to_string(x) + "," + std::to_string(y) + ":";
    tile->objects->Add(box);
    return box;
}

TEST_F(MapView, APressIsOfferedToTheTilesInTheVisibleRangeOnly)
{
    // At scale 2 about (0, 0) the view shows the cells -1 and 0 across and up; the press at the
    // centre goes to the first tile in range whose object takes it.
    Trel::ref_ptr<Layer> layer = new Layer;
    view->AddRenderer(layer.get());
    view->SetScale(2);
    int32_t x0, y0, x1, y1;
    view->VisibleRange(&x0, &y0, &x1, &y1);
    ASSERT_EQ(std::vector<int32_t>({x0, y0, x1, y1}), std::vector<int32_t>({-1, -1, 1, 1}));
    // Just past the range on either side: never asked.
    Box* right = boxTile(layer.get(), 1, 0);
    Box* above = boxTile(layer.get(), 0, 1);
    view->MouseDown(400, 300, 0);
    EXPECT_EQ(view->Selected(), nullptr);
    EXPECT_EQ(right->log, "1,0:");
    EXPECT_EQ(above->log, "0,1:");

    Box* inside = boxTile(layer.get(), 0, 0);
    view->MouseDown(400, 300, 0);
    EXPECT_EQ(view->Selected(), inside);
    EXPECT_EQ(inside->log, "0,0:S");
    // The first row and column of the range come first.
    Box* corner = boxTile(layer.get(), -1, -1);
    view->MouseDown(400, 300, 0);
    EXPECT_EQ(view->Selected(), corner);
    EXPECT_EQ(inside->log, "0,0:SD");
    EXPECT_EQ(right->log, "1,0:");
    EXPECT_EQ(above->log, "0,1:");
    view->SelectObject(nullptr);
}

TEST_F(MapView, ObjectsAtAPointComeFromTheTilesWhoseCornerItIsAndNoneFarPastTheWorld)
{
    Trel::ref_ptr<Layer> layer = new Layer;
    Trel::ref_ptr<Box> own = new Box(-INFINITY, -INFINITY, INFINITY, INFINITY, false);
    own->log = "own:";
    layer->objects->Add(own.get());
    for (int32_t x = 1; x <= 5; ++x)
        for (int32_t y = 5; y <= 9; ++y)
            boxTile(layer.get(), x, y);
    const auto at = [&](float px, float py) {
        std::vector<Trel::ref_ptr<MapObject>> out;
        layer->Collect(view, px, py, out);
        std::string seen;
        for (const auto& o : out)
            seen += static_cast<Box*>(o.get())->log + " ";
        return seen;
    };
    // The point's cell and the three before it across and up.
    EXPECT_EQ(at(3.5f, 7.5f), "own: 2,6: 2,7: 3,6: 3,7: ");
    EXPECT_EQ(at(3.0f, 7.0f), "own: 2,6: 2,7: 3,6: 3,7: ");
    // Cells as far out as the visible range reaches (2^30) keep their objects.
    boxTile(layer.get(), 600000000, 7);
    boxTile(layer.get(), 3, -600000000);
    EXPECT_EQ(at(6e8f, 7.5f), "own: 600000000,7: ");
    EXPECT_EQ(at(3.5f, -6e8f), "own: 3,-600000000: ");
    // Far out on either axis, either way, or not a number: the renderer's own objects only.
    const float far[][2] = {{3.5f, 3e9f},  {3e9f, 7.5f},  {3.5f, -3e9f}, {-3e9f, 7.5f},
                            {3.5f, 1e38f}, {1e38f, 1e38f}, {3.5f, INFINITY}, {-INFINITY, 7.5f}};
    for (const auto& p : far)
        EXPECT_EQ(at(p[0], p[1]), "own: ") << p[0] << " " << p[1];
    std::vector<Trel::ref_ptr<MapObject>> out;
    layer->Collect(view, 3.5f, NAN, out);
    EXPECT_EQ(out.size(), 0u) << "no box holds a point that is not a number";
}

TEST_F(MapView, TheLoaderOutlivesTheLastRendererAndIsJoinedAtExit)
{
    {
        Trel::ref_ptr<Layer> layer = new Layer;
        ASSERT_NE(Renderer::Loader(), nullptr);
    }
    Trel::ref_ptr<Renderer::LoadThread> loader = Renderer::Loader();
    ASSERT_TRUE(loader);
    EXPECT_TRUE(loader->Started());
    EXPECT_TRUE(loader->Joinable()) << "still running with no renderer left";

    // A queued tile is loaded by the thread; withdrawn ones never are.
    Trel::ref_ptr<Layer> layer = new Layer;
    Trel::ref_ptr<Tile> tile = new Tile(layer.get(), 0, 0, &layer->loads, &layer->draws);
    loader->Enqueue(tile.get());
    for (int i = 0; i < 10000 && !tile->loaded; ++i)
        usleep(1000);
    EXPECT_TRUE(tile->loaded);

    Renderer::ShutdownLoader();
    EXPECT_FALSE(loader->Joinable()) << "joined";
    EXPECT_EQ(Renderer::Loader(), nullptr);
    // Later renderers make a new loader.
    Trel::ref_ptr<Layer> again = new Layer;
    EXPECT_NE(Renderer::Loader(), nullptr);
}

TEST_F(MapView, RemovingAnOwnerWithdrawsOnlyItsQueuedTiles)
{
    Renderer::LoadThread idle(nullptr); // never started: the queue stays as it is
    Trel::ref_ptr<Layer> a = new Layer, b = new Layer;
    Trel::ref_ptr<Tile> ta = new Tile(a.get(), 0, 0, &a->loads, &a->draws), tb = new Tile(b.get(), 1, 0, &b->loads, &b->draws);
    idle.Enqueue(ta.get());
    idle.Enqueue(tb.get());
    EXPECT_EQ(ta->loading.load(), 1);
    idle.RemoveOwner(a.get());
    EXPECT_EQ(idle.QueueLength(), 1u);
    idle.RemoveOwner(b.get());
    EXPECT_EQ(idle.QueueLength(), 0u);
}

TEST_F(MapView, PixelsAndMapPositionsAgreeAndAFlatViewCountsAsSquare)
{
    view->SetPositionSuperCell(10, 250);
    view->SetScale(2);
    const float pixels[][2] = {{400, 300}, {0, 0}, {800, 600}, {123, 456}};
    for (const auto& p : pixels) {
        float mx, my, x, y;
        view->ScreenToMap(p[0], p[1], &mx, &my);
        view->MapToView(mx, my, &x, &y);
        EXPECT_NEAR(x, p[0], 0.01f);
        EXPECT_NEAR(y, p[1], 0.01f);
    }
    float mx, my;
    view->ScreenToMap(0, 0, &mx, &my);
    EXPECT_FLOAT_EQ(mx, 9);
    EXPECT_FLOAT_EQ(my, 250 - 0.75f);
    view->SetFrameDirect(0, 0, 800, 0);
    float x, y;
    view->MapToView(10, 250, &x, &y);
    EXPECT_FLOAT_EQ(y, 400) << "no height: the aspect is 1";
    view->ScreenToMap(0, 0, &mx, &my);
    EXPECT_FLOAT_EQ(my, 249);
}

TEST_F(MapView, ADestroyedViewIsForgottenByItsRenderers)
{
    Trel::ref_ptr<Layer> layer = new Layer;
    view->AddRenderer(layer.get());
    view->Draw();
    EXPECT_EQ(layer->lastView, view);
    viewport->RemoveChild(view);
    delete view;
    EXPECT_EQ(layer->lastView, nullptr);
    EXPECT_EQ(layer->referenceCount(), 1);
    view = nullptr;
}

} // namespace
