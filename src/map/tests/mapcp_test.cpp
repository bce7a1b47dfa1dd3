// The control-point layer over a strategic world from tools/gen_strat.py: tiles, the index and
// the ownership updates, filters, the objects' owner colours, objectives, icons and emblems,
// facilities on selection, tooltips, the layer's and the links' lifetimes, and the high-command
// links; one label drawn through GL into a framebuffer and read back.
#include "map/map.h"
#include "map/mapcp.h"
#include "map/maplayers.h"
#include "map/mapview.h"

#include "app/ddp.h"
#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "net/lobbyrec.h"
#include "net/strat.h"
#include "net/vy7client.h"
#include "trel/messageloop.h"
#include "trel/tests/fake_gc.h"
#include "trel/tests/gl_env.h"
#include "trel/viewport.h"
#include "ui/hcunit.h"
#include "ui/uiatlas.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using StratDB::StratObject;

namespace {

// Supercell (2, 3): towns Alpha (1, British) and Bravo (6, German), a bridge (5); Alpha's depot
// (2) and fire base (3) beside it, its army base (4) in supercell (3, 3), Bravo's fire base (7).
// Supercell (3, 3): town Charlie (1, Italian).
const char* kWorld = R"({
 "cells": [
  {"x": 2, "y": 3,
   "cps": [{"id": 1, "type": 2, "posx": 32000, "posy": 44800, "side": 1, "country": 1, "name": "Alpha"},
           {"id": 5, "type": 5, "posx": 28000, "posy": 40000, "side": 2, "country": 4, "name": "Long Bridge"},
           {"id": 6, "type": 2, "posx": 35000, "posy": 47000, "side": 2, "country": 4, "name": "Bravo"}],
   "facilities": [
     {"id": 2, "type": 4, "parent": [32, 48, 1, 1, 2], "posx": 32100, "posy": 44900, "country": 1, "name": "Depot"},
     {"id": 3, "type": 7, "parent": [32, 48, 1, 1, 2], "posx": 33000, "posy": 45000, "country": 1, "name": "FB"},
     {"id": 7, "type": 7, "parent": [32, 48, 6, 1, 2], "posx": 36000, "posy": 47000, "country": 4, "name": "Bravo FB"}]},
  {"x": 3, "y": 3,
   "cps": [{"id": 1, "type": 2, "posx": 45000, "posy": 45000, "side": 2, "country": 5, "name": "Charlie"}],
   "facilities": [
     {"id": 4, "type": 9, "parent": [32, 48, 1, 1, 2], "posx": 39000, "posy": 45000, "country": 1, "name": "Far Army"}]}
 ],
 "town_alts": ["Alpha, 100"]
})";

// kUpdate names strategic objects by its parallel lists "id", "sx" and "sy". kTag is sent when a
// town is selected, with its cell and id, or without them when the selection is dropped.
constexpr uint32_t kUpdate = 0x43507570, kTag = 0x43507467;

// Returns the key itself as its text, so that the tests can compare tooltip lines without a
// language table. The texts are kept in a static map because callers hold the pointer after the
// call; adding further keys does not move the strings already in a std::map.
const char16_t* keyText(const char* key)
{
    static std::map<std::string, std::u16string> texts;
    std::u16string& t = texts[key];
    if (t.empty())
        for (const char* c = key; *c; ++c)
            t.push_back(char16_t(*c));
    return t.c_str();
}

// Writes only the texture entry, and only for bridges and facilities. Towns leave the record
// untouched, which is why their icon in the tests is the owner's flag.
void testIcon(const StratObject* o, float record[9])
{
    if (o->StratClass == CLASS_CP && o->StratType == CP_BRIDGE)
        record[0] = 400;
    else if (o->StratClass == CLASS_FACILITY)
        record[0] = float(500 + o->StratType);
}

// A drawing log that also counts circles.
class CountingContext : public trel_test::FakeContext {
public:
    // Circles are counted but not passed on to the log, so unit dots do not disturb the tests that
    // check the number of logged calls.
    void DrawCircle(float, bool) override { ++circles; }
    void BindTexture(int texture) override { bound = texture; }
    void DrawQuad(const Trel::Point* q, const float (*uv)[2]) override
    {
        // A quad does not name its texture, so the one bound last is noted with it. This lets a
        // test check which image was drawn and in what order.
        quadTextures.push_back(bound);
        FakeContext::DrawQuad(q, uv);
    }
    int circles = 0;
    int bound = -1;
    std::vector<int> quadTextures;
};

// Records every message the loop delivers.
class Recorder : public Trel::MessageFilter {
public:
    Recorder() : Trel::MessageFilter(Trel::ANY_WHAT) {}
    bool Filter(Trel::Message* m, Trel::MessageHandler**, void**) override
    {
        // The message is copied, since the tests read it after the loop has finished delivering
        // it.
        seen.push_back(*m);
        return false;
    }
    std::vector<Trel::Message> seen;
};

// Each test gets a strategic world of its own, written as JSON, turned into tables by the
// generator script and loaded from a temporary directory. Around it stand a message loop, a
// viewport with a logging context, a view centred on Alpha, and a layer whose images are plain
// numbers. Objects appear only once load() has drawn the layer.
class MapCP : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("vy7mapcp" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        savedDataDir = appDataDir;
        appDataDir = root.string();
        fsSetLooseDataDir("");
        fsSetMode(0);
        rnmainOnline = 0;
        stratSetViewer(0, 0);
        hcunitClear();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the generator reads it.
        std::ofstream(root / "world.json") << kWorld;
        const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_strat.py " +
                                (root / "world.json").string() + " " + root.string();
        // A generator that cannot run ends the set-up here, and the test's body is then not run.
        ASSERT_EQ(system(cmd.c_str()), 0);
        stratInit(rnmainLoadStratTable);
        // The clock moves only when a test moves it, which makes the animation steps countable.
        gmlpFrameTime = 100000;
        client = GameClient::instance();
        client->GetPersona().country = 1;
        loop = std::make_unique<Trel::MessageLoop>();
        gc = new CountingContext;
        viewport = std::make_unique<Trel::Viewport>(gc, 0, 0, 1000, 1000);
        loop->AddHandler(viewport.get());
        view = new SuperCellMapView;
        view->SetFrameDirect(0, 0, 800, 800);
        viewport->AddChild(view);
        view->SetScale(1);
        // One supercell is 12800 units, so Alpha at (32000, 44800) lies at (2.5, 3.5), in the
        // middle of the view.
        view->SetPositionSuperCell(2.5f, 3.5f);
        layer = makeLayer();
    }
    void TearDown() override
    {
        // The layer goes before the viewport and the loop, and the strategic tables are dropped
        // last, the reverse of the set-up.
        layer.reset();
        viewport.reset();
        loop.reset();
        client->GetPersona().country = 0;
        // The client is shared by the whole process. A brigade id left here would mark a unit as
        // the player's own in the next test.
        client->GetBrigade().detail->unitID = 0;
        stratKill();
        hcunitClear();
        appDataDir = savedDataDir;
        fs::remove_all(root);
    }
    // Builds a layer in which every image has its own texture number: 100 and up for state icons,
    // 201 to 204 and 211 to 214 for flags, 300 to 304 for brigade sheets. A number in the log then
    // tells which image was drawn.
    Trel::ref_ptr<CPRenderer> makeLayer()
    {
        Trel::ref_ptr<CPRenderer> l = new CPRenderer;
        l->SetGameClient(client);
        l->iconFunction = testIcon;
        l->textFunction = keyText;
        for (int i = 0; i < CPRenderer::STATE_ICON_COUNT; ++i)
            l->stateIcons[i].texture = 100 + i;
        for (int c = 1; c <= 4; ++c) {
            // Facilities take the owner's flag from entries 1 to 4 and control points from the
            // same country plus 8. The entries in between stay without a texture.
            l->countryIcons[c].texture = 200 + c;
            l->countryIcons[8 + c].texture = 210 + c;
        }
        for (int i = 0; i < 5; ++i)
            l->brigadeTextures[i] = 300 + i;
        return l;
    }
    // Loads both supercells through the layer's drawing.
    void load() { layer->Render(view, 2, 3, 3, 3); }
    // Keys are counted in cells, 16 to a supercell: supercell (2, 3) becomes (32, 48), the same
    // pair that the facilities name as their parent above. db() below takes supercells instead.
    static CPKey key(int sx, int sy, int id) { return CPKey{int16_t(sx * 16), int16_t(sy * 16), uint16_t(id)}; }
    static StratObject* db(int sx, int sy, int id) { return StratDB::LookupStratObjectAt(sx, sy, uint32_t(id)); }
    StratMapObject* find(int sx, int sy, int id) { return layer->FindObject(key(sx, sy, id)); }
    CPMapObject* town(int sx, int sy, int id) { return dynamic_cast<CPMapObject*>(find(sx, sy, id)); }
    static void own(StratObject* o, int country)
    {
        // The current and the original owner are set together, each with the side that belongs to
        // the country, so that no test depends on which of the two a map object reads.
        o->OriginalCountry = o->Country = country;
        o->OriginalSide = o->Side = stratCountrySide(country);
    }
    // A map object of a database object with new flags (and units).
    static void flag(StratMapObject* m, uint32_t flags)
    {
        // The copy comes from the map object and not from the database, so the units and the owner
        // given by an earlier Update stay in force. Update must run for the flags to reach the
        // icons and the objective.
        StratObject copy = m->strat;
        copy.stratFlags = flags;
        m->Update(copy);
    }
    static HCUnit* unit(uint32_t id, uint32_t type, uint32_t parent, uint32_t country, const char* name,
                        const FULL_OBJ_ID& home = FULL_OBJ_ID{}, uint32_t branch = 1)
    {
        // Without a home given, the unit has an all-zero one. Such a unit reaches a town through
        // the town's list of units instead.
        auto* u = new HCUnit(id, type, parent, country, branch, 0, 0, 0, name, name, 0, home, 0, 0);
        hcunitRegister(u);
        return u;
    }
    // Splits the tooltip at its line ends. Empty lines in the middle are kept, because the blank
    // line before the units is part of what is checked; an empty rest after the last line end is
    // dropped.
    std::vector<std::u16string> tooltipLines(CPMapObject* cp)
    {
        std::vector<std::u16string> lines;
        std::u16string t = cp->TooltipText(), line;
        for (char16_t c : t) {
            if (c == u'\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line.push_back(c);
            }
        }
        if (!line.empty())
            lines.push_back(line);
        return lines;
    }
    static bool has(const std::vector<std::u16string>& lines, const std::u16string& s)
    {
        return std::find(lines.begin(), lines.end(), s) != lines.end();
    }
    void filtersOff()
    {
        for (uint8_t& f : layer->filters)
            f = 0;
    }

    fs::path root;
    std::string savedDataDir;
    GameClient* client = nullptr;
    std::unique_ptr<Trel::MessageLoop> loop;
    // Borrowed pointers, like view below: they are used only while the viewport stands.
    CountingContext* gc = nullptr;
    std::unique_ptr<Trel::Viewport> viewport;
    SuperCellMapView* view = nullptr;
    Trel::ref_ptr<CPRenderer> layer;
};

// ---- the layer ----

TEST_F(MapCP, TilesMakeABridgeObjectForBridgesAndTownsWithTheirFireBases)
{
    load();
    EXPECT_NE(dynamic_cast<CPMapBridgeObject*>(find(2, 3, 5)), nullptr);
    EXPECT_NE(town(2, 3, 1), nullptr);
    EXPECT_NE(town(2, 3, 6), nullptr);
    EXPECT_NE(town(3, 3, 1), nullptr);
    EXPECT_EQ(dynamic_cast<CPMapBridgeObject*>(find(2, 3, 1)), nullptr);
    // Fire bases come at once, the other facilities only with a selection.
    EXPECT_NE(dynamic_cast<FireBaseMapObject*>(find(2, 3, 3)), nullptr);
    EXPECT_NE(dynamic_cast<FireBaseMapObject*>(find(2, 3, 7)), nullptr);
    EXPECT_EQ(find(2, 3, 2), nullptr);
    EXPECT_EQ(find(3, 3, 4), nullptr);
    StratMapObject* bridge = find(2, 3, 5);
    // Taking an object out of the index must make its key unknown at once, even though the object
    // itself may live on.
    layer->UnregisterObject(bridge);
    EXPECT_EQ(find(2, 3, 5), nullptr);
    // A second object of the same key is neither listed nor able to drop the first.
    Trel::ref_ptr<CPMapObject> twin = new CPMapObject(layer.get(), *db(2, 3, 1), 0);
    // The key alone cannot decide here, since both objects have the same one. The index has to
    // compare the object itself, or dropping the twin would remove the town that is still shown.
    layer->RegisterObject(twin.get());
    EXPECT_NE(find(2, 3, 1), twin.get());
    layer->UnregisterObject(twin.get());
    EXPECT_NE(find(2, 3, 1), nullptr);
}

TEST_F(MapCP, AnUpdateMessageRefreshesExactlyTheObjectsItNames)
{
    load();
    // Drawing the layer in a view is what attaches it to the loop. Until then a posted update
    // would have no receiver.
    EXPECT_TRUE(layer->attachPending == false && layer->Loop() == loop.get());
    // This changes only the database. The map objects hold copies, which keep the old owner until
    // an update names them.
    for (auto [sx, sy, id] : {std::tuple{2, 3, 1}, {2, 3, 6}, {3, 3, 1}})
        own(db(sx, sy, id), 3);
    Trel::Message m(kUpdate);
    // Entry n of each list belongs together, so the three values must be added in step.
    for (auto [sx, sy, id] : {std::tuple{2, 3, 1}, {2, 3, 6}}) {
        m.addLong("id", id);
        m.addLong("sx", sx);
        m.addLong("sy", sy);
    }
    // Charlie only has its cell at index 2, no id: the list ends before it.
    m.addLong("sx", 3);
    m.addLong("sy", 3);
    client->PostStratEvent(m);
    loop->DispatchMessages(0);
    EXPECT_EQ(find(2, 3, 1)->strat.OriginalCountry, 3);
    EXPECT_EQ(find(2, 3, 6)->strat.OriginalCountry, 3);
    EXPECT_EQ(find(3, 3, 1)->strat.OriginalCountry, 5);
    // Ids the database lacks are skipped, the rest still apply.
    Trel::Message unknown(kUpdate);
    // The first entry has an id that its supercell lacks and the second a supercell that the world
    // lacks. Neither may stop the loop before Charlie is reached.
    for (auto [sx, sy, id] : {std::tuple{2, 3, 99}, {40, 40, 1}, {3, 3, 1}}) {
        unknown.addLong("id", id);
        unknown.addLong("sx", sx);
        unknown.addLong("sy", sy);
    }
    client->PostStratEvent(unknown);
    loop->DispatchMessages(0);
    EXPECT_EQ(find(3, 3, 1)->strat.OriginalCountry, 3);
}

TEST_F(MapCP, AnUpdateAfterTheLayerWentReachesNoHandler)
{
    load();
    SuperCellMapViewSetCount(1);
    // This reference keeps the town alive after its layer. The layer must clear the pointer back
    // to itself in each object, or the calls below would follow it into freed memory.
    Trel::ref_ptr<StratMapObject> kept = find(2, 3, 1);
    layer.reset();
    EXPECT_EQ(kept->layer, nullptr);
    Trel::Message m(kUpdate);
    m.addLong("id", 1);
    m.addLong("sx", 2);
    m.addLong("sy", 3);
    client->PostStratEvent(m);
    loop->DispatchMessages(0);
    // An object without its layer draws and answers nothing.
    Trel::ref_ptr<SuperCellMapView::MapObject> fireBase =
        kept->children && kept->children->Count() ? kept->children->Entries().front().get() : nullptr;
    // Straight after loading, Alpha's only child is its fire base. It is drawn on its own here,
    // because children need the same check for a lost layer as their town.
    ASSERT_NE(fireBase, nullptr);
    const size_t calls = gc->calls.size();
    fireBase->Draw(view);
    EXPECT_FALSE(fireBase->HitTest(view, 33000 / 12800.0f, 45000 / 12800.0f));
    kept->Draw(view);
    EXPECT_EQ(gc->calls.size(), calls);
    EXPECT_FALSE(kept->HitTest(view, 2.5f, 3.5f));
    kept->Select(view);
    kept->Hover(view, 0);
    EXPECT_EQ(std::u16string(view->TooltipText()), u"");
}

TEST_F(MapCP, FiltersTakeMarkupBooleansWithTheirExceptions)
{
    EXPECT_TRUE(layer->FilterOn(CPRenderer::SHOW_CPS));
    EXPECT_FALSE(layer->FilterOn(CPRenderer::SHOW_CP_NAMES));
    layer->filters[CPRenderer::SHOW_CLUTTER] = 0;
    // For this filter even "false" switches the flag on.
    layer->SetFilter("showclutter", "false");
    EXPECT_TRUE(layer->FilterOn(CPRenderer::SHOW_CLUTTER));
    // Switching the control points' names on also switches on names in general, and "shownames"
    // set to "0" takes both away. The facilities' names have a flag of their own.
    layer->SetFilter("showcpnames", "yes");
    EXPECT_TRUE(layer->FilterOn(CPRenderer::SHOW_CP_NAMES));
    EXPECT_TRUE(layer->FilterOn(CPRenderer::SHOW_NAMES));
    EXPECT_FALSE(layer->FilterOn(CPRenderer::SHOW_FAC_NAMES));
    layer->SetFilter("shownames", "0");
    EXPECT_FALSE(layer->FilterOn(CPRenderer::SHOW_CP_NAMES));
    EXPECT_FALSE(layer->FilterOn(CPRenderer::SHOW_NAMES));
    for (const char* off : {"false", "no", "0"}) {
        layer->SetFilter("showbridges", "1");
        layer->SetFilter("showbridges", off);
        EXPECT_FALSE(layer->FilterOn(CPRenderer::SHOW_BRIDGES)) << off;
    }
    // Each single filter turns its own flag alone.
    const std::pair<const char*, CPRenderer::Filter> single[] = {
        {"cpupdateonclick", CPRenderer::CP_UPDATE_ON_CLICK}, {"showcps", CPRenderer::SHOW_CPS},
        {"showcivilian", CPRenderer::SHOW_CIVILIAN}, {"showarmy", CPRenderer::SHOW_ARMY},
        {"showairforce", CPRenderer::SHOW_AIRFORCE}, {"shownavy", CPRenderer::SHOW_NAVY},
        {"showdepots", CPRenderer::SHOW_DEPOTS}, {"showbridges", CPRenderer::SHOW_BRIDGES},
        {"showfacnames", CPRenderer::SHOW_FAC_NAMES}, {"showicons", CPRenderer::SHOW_ICONS},
        {"showflags", CPRenderer::SHOW_FLAGS}, {"showsmallcps", CPRenderer::SHOW_SMALL_CPS},
        {"showlargecps", CPRenderer::SHOW_LARGE_CPS}, {"showews", CPRenderer::SHOW_EWS},
        {"showreserve", CPRenderer::SHOW_RESERVE}, {"showrear", CPRenderer::SHOW_REAR},
        {"showairfields", CPRenderer::SHOW_AIRFIELDS}, {"showports", CPRenderer::SHOW_PORTS},
        {"showobjectives", CPRenderer::SHOW_OBJECTIVES}, {"showbrigades", CPRenderer::SHOW_BRIGADES},
        {"showdeployments", CPRenderer::SHOW_DEPLOYMENTS}, {"showorders", CPRenderer::SHOW_ORDERS},
        {"showmydivision", CPRenderer::SHOW_MY_DIVISION}};
    for (const auto& [name, flag] : single) {
        // All flags start at 1 and exactly one may become 0. A name tied to the wrong flag, or to
        // two of them, shows up in the comparison over the whole array.
        for (uint8_t& f : layer->filters)
            f = 1;
        layer->SetFilter(name, "no");
        for (int f = 0; f < CPRenderer::FILTER_COUNT; ++f)
            EXPECT_EQ(layer->filters[f], f == flag ? 0 : 1) << name << " " << f;
    }
    layer->SetFilter("cluttercutoff", "2.5");
    EXPECT_FLOAT_EQ(layer->clutterCutoff, 2.5f);
    uint8_t before[CPRenderer::FILTER_COUNT];
    memcpy(before, layer->filters, sizeof before);
    layer->SetFilter("showeverything", "no");
    // An unknown name, a null name and a null value each have to leave the flags as they are.
    layer->SetFilter(nullptr, "no");
    layer->SetFilter("showcps", nullptr);
    EXPECT_EQ(memcmp(before, layer->filters, sizeof before), 0);
}

// ---- what the objects show ----

TEST_F(MapCP, OwnersOfTheOtherSidesTakeTheOtherColour)
{
    load();
    StratMapObject* alpha = find(2, 3, 1);
    for (int country : {0, 1, 2, 3, 4, 5, 6}) {
        StratObject copy = alpha->strat;
        own(&copy, country);
        alpha->Update(copy);
        // Countries 1 to 3 are allied; 0 and the others take the second colour. The flag is entry
        // 8 + country, so British gives 211 and Italian, with entry 13 unfilled, gives -1.
        EXPECT_EQ(alpha->textColour, country >= 1 && country <= 3 ? layer->alliedColour : layer->otherColour) << country;
        // Flags of the control points are entries 9 to 12; an owner past the table has none.
        EXPECT_EQ(alpha->icon.texture, country >= 1 && country <= 4 ? 210 + country : -1) << country;
    }
    // Owner 8 would reach entry 16 and owner 200 entry 208. The lookup has to check its range and
    // answer with texture -1, as it does for a negative index.
    for (int past : {8, 200}) {
        StratObject copy = alpha->strat;
        own(&copy, past);
        alpha->Update(copy);
        EXPECT_EQ(alpha->icon.texture, -1) << past;
    }
    EXPECT_EQ(layer->CountryIcon(16).texture, -1);
    EXPECT_EQ(layer->CountryIcon(-1).texture, -1);
}

TEST_F(MapCP, ObjectivesFollowThePlayersSide)
{
    load();
    StratMapObject* alpha = find(2, 3, 1);
    flag(alpha, CP_STAT_ALLIED_ATTACK_OBJ | CP_STAT_ALLIED_DEFEND_OBJ);
    // The objective is 0 for none, 1 for attack and 2 for defend. With both flags set, attack
    // wins.
    EXPECT_EQ(alpha->objective, 1);
    // The player now stands on the other side. The next Update reads the country again, so the
    // same allied flags give no objective.
    client->GetPersona().country = 4;
    flag(alpha, CP_STAT_ALLIED_ATTACK_OBJ | CP_STAT_ALLIED_DEFEND_OBJ);
    EXPECT_EQ(alpha->objective, 0);
    flag(alpha, CP_STAT_AXIS_DEFEND_OBJ);
    EXPECT_EQ(alpha->objective, 2);
    // The bridge's icon comes from the icon function: the real one looks up "bridge1_off".
    StratMapObject* bridge = find(2, 3, 5);
    EXPECT_EQ(bridge->icon.texture, 400);
    flag(bridge, CP_STAT_AXIS_ATTACK_OBJ);
    EXPECT_EQ(bridge->objective, 1);
    const char list[] = "bridge1_off 0.25 0.5 0.75 1\n";
    // The size is one less than the array, which leaves out the closing zero. Every name in the
    // list is tied to texture 77.
    atlasParseList(list, sizeof list - 1, 77);
    // The entry starts at a value that is neither a texture used here nor -1, so a function that
    // writes nothing is noticed.
    float record[9] = {-2};
    mapStratIconName(&bridge->strat, record);
    EXPECT_EQ(record[0], 77);
    // The atlas is shared, so the name must not stay known to later tests.
    atlasClear();
}

TEST_F(MapCP, StatusIconsComeInTheirOrder)
{
    load();
    StratMapObject* alpha = find(2, 3, 1);
    flag(alpha, CP_STAT_HAS_RARE_NAVY | CP_STAT_HAS_AIRBASE | CP_STAT_FALLBACK | CP_STAT_ENEMY_ARMOR);
    std::vector<int> textures;
    for (const MapIconImage& i : alpha->statusIcons)
        textures.push_back(i.texture);
    // The order is fixed: naval base or port, air or bomber base, fallback or hold, contention,
    // then the enemy forces. Icons are placed by their position in this list, so it matters.
    EXPECT_EQ(textures, (std::vector<int>{100 + CPRenderer::ICON_PORT_BASE, 100 + CPRenderer::ICON_AIR_BASE,
                                          100 + CPRenderer::ICON_FALLBACK, 100 + CPRenderer::ICON_GROUND_OFF2}));
    flag(alpha, CP_STAT_ENEMY_AIRCRAFT | CP_STAT_HEAVY_ENEMY_AIR);
    // Enemy aircraft add no icon, not even with the heavy flag.
    EXPECT_TRUE(alpha->statusIcons.empty());
    flag(alpha, CP_STAT_HAS_NAVYBASE | CP_STAT_HAS_RARE_AIR | CP_STAT_OWN_HAAC | CP_STAT_FALLBACK | CP_STAT_CONTENTION |
                    CP_STAT_HEAVY_ENEMY_INF | CP_STAT_ENEMY_INFANTRY | CP_STAT_ENEMY_SEACRAFT);
    textures.clear();
    for (const MapIconImage& i : alpha->statusIcons)
        textures.push_back(i.texture);
    // Eight flags give six icons. Fallback together with CP_STAT_OWN_HAAC becomes a single hold
    // icon, and the heavy infantry flag changes the infantry icon instead of adding another.
    EXPECT_EQ(textures, (std::vector<int>{100 + CPRenderer::ICON_NAVY_BASE, 100 + CPRenderer::ICON_BOMBER_BASE,
                                          100 + CPRenderer::ICON_HOLD_ALL, 100 + CPRenderer::ICON_CONTENTION,
                                          100 + CPRenderer::ICON_INF_ON2, 100 + CPRenderer::ICON_SEA_OFF2}));
    EXPECT_TRUE(alpha->contested);
}

TEST_F(MapCP, TheSurrenderTextureStandsInForTheUnitOrBesideIt)
{
    load();
    StratMapObject* alpha = find(2, 3, 1);
    flag(alpha, CP_STAT_SURRENDER_CANDIDATE);
    // Entry 0 of the brigade textures is the surrender sheet, here 300. Without a unit it takes
    // the first place and the second stays empty.
    EXPECT_EQ(alpha->brigadeTexture, 300);
    EXPECT_EQ(alpha->secondTexture, 0);
    unit(10, HCU_DIVISION, 0, 1, "1st Div");
    unit(11, HCU_BRIGADE, 10, 1, "b11", db(2, 3, 1)->FullObjID);
    // flag() works on the map object's own copy, so the database object has to be taken over
    // first.
    alpha->Update(*db(2, 3, 1));
    flag(alpha, CP_STAT_SURRENDER_CANDIDATE | CP_STAT_FRONTLINE);
    EXPECT_EQ(alpha->bestUnit, 11u);
    // With a unit present its country picks the sheet, 300 + 1, and the surrender sheet moves to
    // the second place.
    EXPECT_EQ(alpha->brigadeTexture, 301);
    EXPECT_EQ(alpha->secondTexture, 300);
    // No surrender: a German brigade shows its own sheet and nothing beside it.
    client->GetPersona().country = 4;
    unit(20, HCU_DIVISION, 0, 4, "Div DE");
    unit(21, HCU_BRIGADE, 20, 4, "b21", db(2, 3, 1)->FullObjID);
    alpha->Update(*db(2, 3, 1));
    flag(alpha, CP_STAT_FRONTLINE);
    // Both brigades now have their home at Alpha. With the player's country at 4, the German one
    // is picked.
    EXPECT_EQ(alpha->bestUnit, 21u);
    EXPECT_EQ(alpha->brigadeTexture, 304);
    EXPECT_EQ(alpha->secondTexture, 0);
}

TEST_F(MapCP, FacilitiesShowNearAndClosedFireBasesStayDimAndOutOfReach)
{
    load();
    CPMapObject* alpha = town(2, 3, 1);
    // One type is added, everything is removed and then all types are added, where -1 leaves the
    // type open. The depot must come back after having been removed once.
    alpha->AddFacilities(FACILITY_DEPOT, -1);
    alpha->RemoveFacilities();
    alpha->AddFacilities(-1, -1);
    auto* depot = dynamic_cast<FacilityMapObject*>(find(2, 3, 2));
    ASSERT_NE(depot, nullptr);
    EXPECT_FLOAT_EQ(depot->minScale, 1.3f);
    EXPECT_EQ(depot->icon.texture, 500 + FACILITY_DEPOT);
    const float dx = 32100 / 12800.0f, dy = 44900 / 12800.0f;
    // A larger scale shows more of the map, so minScale is the largest scale at which the depot
    // still shows. The limit itself belongs to the range: 1.3 draws and 1.31 does not. Hits follow
    // the drawing, so that nothing invisible can be picked.
    for (auto [scale, drawn] : {std::pair{1.3f, true}, {1.31f, false}}) {
        view->SetScale(scale);
        gc->calls.clear();
        depot->Draw(view);
        EXPECT_EQ(!gc->calls.empty(), drawn) << scale;
        EXPECT_EQ(depot->HitTest(view, dx, dy), drawn) << scale;
    }
    view->SetScale(1);
    layer->filters[CPRenderer::SHOW_CLUTTER] = 0;
    gc->calls.clear();
    depot->Draw(view);
    EXPECT_TRUE(gc->calls.empty());
    // Hiding clutter takes the depot out of reach too, not only off the screen.
    EXPECT_FALSE(depot->HitTest(view, dx, dy));

    auto* fb = dynamic_cast<FireBaseMapObject*>(find(2, 3, 3));
    ASSERT_NE(fb, nullptr);
    const float fx = 33000 / 12800.0f, fy = 45000 / 12800.0f;
    gc->calls.clear();
    fb->Draw(view);
    ASSERT_EQ(gc->calls.size(), 1u) << "closed: the icon alone";
    // A closed fire base is drawn with alpha 0.2, without its owner's flag, and cannot be hit. The
    // open flag changes all three: alpha 0.8, a second quad and a hit.
    EXPECT_FLOAT_EQ(gc->calls[0].colour[3], 0.2f);
    EXPECT_FALSE(fb->HitTest(view, fx, fy));
    flag(fb, CP_STAT_OPEN);
    gc->calls.clear();
    fb->Draw(view);
    ASSERT_EQ(gc->calls.size(), 2u) << "open: icon and flag";
    EXPECT_FLOAT_EQ(gc->calls[0].colour[3], 0.8f);
    EXPECT_TRUE(fb->HitTest(view, fx, fy));
    // A tenth of a supercell, 1280 units, is already beside the icon.
    EXPECT_FALSE(fb->HitTest(view, fx + 0.1f, fy));
}

TEST_F(MapCP, BridgesShowWithTheirFilterOrAsObjectives)
{
    load();
    auto* bridge = dynamic_cast<CPMapBridgeObject*>(find(2, 3, 5));
    ASSERT_NE(bridge, nullptr);
    const float bx = 28000 / 12800.0f, by = 40000 / 12800.0f;
    // Either the bridge filter shows the bridge whatever its flags are, or the objectives filter
    // shows it when it is an objective of the player's side. The last case works because the
    // player is British and the flag is an allied one.
    struct Case {
        bool bridges, objectives;
        uint32_t flags;
        bool shown;
    } cases[] = {
        {true, false, 0, true},
        {false, false, CP_STAT_AXIS_ATTACK_OBJ, false},
        {false, true, 0, false},
        {false, true, CP_STAT_ALLIED_DEFEND_OBJ, true},
    };
    for (const Case& c : cases) {
        layer->filters[CPRenderer::SHOW_BRIDGES] = c.bridges;
        layer->filters[CPRenderer::SHOW_OBJECTIVES] = c.objectives;
        flag(bridge, c.flags);
        EXPECT_EQ(bridge->Shown(), c.shown) << c.bridges << c.objectives << c.flags;
        // Shown, HitTest and Draw have to agree in each case, or an unseen bridge could be
        // clicked.
        EXPECT_EQ(bridge->HitTest(view, bx, by), c.shown);
        EXPECT_FALSE(bridge->HitTest(view, bx + 0.2f, by));
        gc->calls.clear();
        bridge->Draw(view);
        EXPECT_EQ(!gc->calls.empty(), c.shown);
    }
}

TEST_F(MapCP, FacilitiesDrawTheirIconThenTheOwnersFlagAndNamesInTheirColour)
{
    load();
    auto* fb = dynamic_cast<FireBaseMapObject*>(find(2, 3, 3));
    ASSERT_NE(fb, nullptr);
    flag(fb, CP_STAT_OPEN);
    gc->quadTextures.clear();
    gc->texts.clear();
    fb->Draw(view);
    // First the facility's own icon, then the flag, taken from entry 1 and not from entry 9 as for
    // a town.
    EXPECT_EQ(gc->quadTextures, (std::vector<int>{500 + FACILITY_FIREBASE, 201}));
    // Texture 0 is a texture like any other; only a negative one is none.
    for (auto [texture, quads] : {std::pair{0, 2u}, {-1, 0u}}) {
        StratMapObject* o = fb;
        // With a negative icon the flag is left out as well, so no quad is drawn at all.
        o->icon.texture = texture;
        gc->quadTextures.clear();
        fb->Draw(view);
        EXPECT_EQ(gc->quadTextures.size(), quads) << texture;
    }
    fb->icon.texture = 500 + FACILITY_FIREBASE;
    EXPECT_TRUE(gc->texts.empty()) << "no name unless hovered or selected";
    fb->Hover(view, 0);
    gc->calls.clear();
    gc->texts.clear();
    fb->Draw(view);
    ASSERT_FALSE(gc->texts.empty());
    // The name comes up only now that the object is hovered, and in the allied colour, since the
    // owner is British.
    EXPECT_EQ(gc->texts.back(), u"FB");
    const auto text = std::find_if(gc->calls.begin(), gc->calls.end(), [](const auto& c) { return c.op == "Text"; });
    ASSERT_NE(text, gc->calls.end());
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(text->colour[i], layer->alliedColour[i]) << i;
    // A selected town's name in the selection colour.
    CPMapObject* alpha = town(2, 3, 1);
    // The flag is set directly instead of through the view, so no facilities are added and no
    // messages are posted. It is put back at the end for the same reason.
    alpha->selected = true;
    gc->calls.clear();
    alpha->DrawLabel(view);
    const auto name = std::find_if(gc->calls.begin(), gc->calls.end(), [](const auto& c) { return c.op == "Text"; });
    ASSERT_NE(name, gc->calls.end());
    EXPECT_FLOAT_EQ(name->colour[0], 0);
    EXPECT_FLOAT_EQ(name->colour[1], 1);
    EXPECT_FLOAT_EQ(name->colour[2], 0);
    alpha->selected = false;
}

// ---- control points ----

TEST_F(MapCP, WithEveryFilterOffATownShowsOnlyItsFlag)
{
    load();
    filtersOff();
    // Alpha, owned by the player's country, is drawn with alpha 0.5, and Bravo, owned by the other
    // side, with 0.45.
    for (auto [id, alpha] : {std::pair{1, 0.5f}, {6, 0.45f}}) {
        CPMapObject* cp = town(2, 3, id);
        cp->RemoveFacilities();
        cp->Update(*db(2, 3, id));
        EXPECT_FALSE(cp->IsLabelShown());
        gc->calls.clear();
        cp->Draw(view);
        ASSERT_EQ(gc->calls.size(), 1u) << id;
        EXPECT_EQ(gc->calls[0].op, "DrawQuad");
        EXPECT_FLOAT_EQ(gc->calls[0].colour[3], alpha) << id;
        // The small flag cannot be hit. Only a shown label makes a town clickable.
        EXPECT_FALSE(cp->HitTest(view, cp->strat.PosX / 12800.0f, cp->strat.PosY / 12800.0f));
    }
    // The brigades filter asks for a unit at the town.
    CPMapObject* alphaTown = town(2, 3, 1);
    layer->filters[CPRenderer::SHOW_BRIGADES] = 1;
    EXPECT_FALSE(alphaTown->IsLabelShown());
    unit(10, HCU_DIVISION, 0, 1, "1st Div");
    unit(11, HCU_BRIGADE, 10, 1, "b11");
    StratObject withUnit = *db(2, 3, 1);
    // The filter alone is not enough; it needs a unit in the town's list. The list is emptied
    // again below so that the next check starts without one.
    withUnit.units = {11};
    alphaTown->Update(withUnit);
    EXPECT_TRUE(alphaTown->IsLabelShown());
    withUnit.units = {};
    alphaTown->Update(withUnit);
    layer->filters[CPRenderer::SHOW_BRIGADES] = 0;
    // A filter that matches brings the label, and the label can be hit.
    CPMapObject* alpha = town(2, 3, 1);
    // One matching filter is enough for the label, and the point that missed before now hits.
    layer->filters[CPRenderer::SHOW_REAR] = 1;
    EXPECT_TRUE(alpha->IsLabelShown());
    gc->calls.clear();
    alpha->Draw(view);
    EXPECT_GT(gc->calls.size(), 1u);
    EXPECT_TRUE(alpha->HitTest(view, alpha->strat.PosX / 12800.0f, alpha->strat.PosY / 12800.0f));
}

TEST_F(MapCP, TheTooltipListsDivisionsOnceAndBrigadesBelowThem)
{
    load();
    CPMapObject* alpha = town(2, 3, 1);
    unit(10, HCU_DIVISION, 0, 1, "1st Div");
    unit(11, HCU_BRIGADE, 10, 1, "b11");
    unit(12, HCU_BRIGADE, 10, 1, "b12");
    StratObject copy = *db(2, 3, 1);
    copy.units = {11, 12};
    alpha->Update(copy);
    auto lines = tooltipLines(alpha);
    ASSERT_GE(lines.size(), 6u);
    // The heading's key is built from the type and the owner, and keyText passes it through
    // unchanged.
    EXPECT_EQ(lines[0], u"widgets.map.tooltip.town.british");
    const auto at = std::find(lines.begin(), lines.end(), u"widgets.map.tooltip.units");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at - 1), u"");
    // Both brigades belong to division 10, so its name comes once, with the country's suffix, and
    // the brigades follow indented by five spaces.
    EXPECT_EQ(std::vector<std::u16string>(at + 1, at + 4), (std::vector<std::u16string>{u"1st Div - UK", u"     b11", u"     b12"}));
    // The height is read from the "town_alts" entry of the world; 100 m are about 328 ft.
    EXPECT_EQ(lines.back(), u"Town Alt: 100m / 328ft");
    EXPECT_EQ(*(lines.end() - 2), u"widgets.map.tooltip.inactive");
    // The division itself lists as its headquarters; an officer follows the unit.
    copy.units = {10};
    alpha->Update(copy);
    lines = tooltipLines(alpha);
    EXPECT_TRUE(has(lines, u"1st Div - UK"));
    EXPECT_TRUE(has(lines, u"     widgets.map.tooltip.divhq"));
}

TEST_F(MapCP, GarrisonsAndTheYoursLine)
{
    load();
    CPMapObject* alpha = town(2, 3, 1);
    unit(10, HCU_DIVISION, 0, 1, "1st Div");
    unit(11, HCU_BRIGADE, 10, 1, "b11");
    // This garrison belongs to branch 2. It is listed only while the town has the naval base flag
    // and is passed over otherwise.
    unit(13, HCU_GARRISON, 0, 1, "g13", FULL_OBJ_ID{}, 2);
    unit(14, HCU_GENERIC, 0, 1, "u14");
    unit(15, HCU_GARRISON, 0, 3, "g15");
    StratObject copy = *db(2, 3, 1);
    copy.units = {13};
    copy.stratFlags = CP_STAT_FRONTLINE;
    alpha->Update(copy);
    auto lines = tooltipLines(alpha);
    EXPECT_FALSE(has(lines, u"     g13"));
    // The town does have a unit, but none that is listed. That gives the line for an empty town,
    // whereas a town without units, at the end of this test, has no such section.
    EXPECT_TRUE(has(lines, u"widgets.map.tooltip.emptytown"));
    EXPECT_TRUE(has(lines, u"widgets.map.tooltip.frontline"));
    copy.stratFlags = CP_STAT_HAS_NAVYBASE;
    alpha->Update(copy);
    lines = tooltipLines(alpha);
    EXPECT_TRUE(has(lines, u"     g13"));
    EXPECT_TRUE(has(lines, u"widgets.map.tooltip.reserve"));
    // A garrison of another country than the owner's carries its suffix.
    copy.units = {15};
    alpha->Update(copy);
    EXPECT_TRUE(has(tooltipLines(alpha), u"     g15 - FR"));
    // The player's own brigade listed last gets the closing line; a skipped unit after it does not.
    client->GetBrigade().detail->unitID = 11;
    // The own unit is recognised by the id in the client's brigade and marked with a star before
    // the indent.
    copy.units = {11};
    alpha->Update(copy);
    lines = tooltipLines(alpha);
    EXPECT_TRUE(has(lines, u"*     b11"));
    EXPECT_TRUE(has(lines, u"widgets.map.tooltip.yours"));
    copy.units = {11, 14};
    alpha->Update(copy);
    lines = tooltipLines(alpha);
    EXPECT_TRUE(has(lines, u"*     b11"));
    EXPECT_FALSE(has(lines, u"widgets.map.tooltip.yours"));
    // No units: no section at all.
    copy.units = {};
    alpha->Update(copy);
    lines = tooltipLines(alpha);
    EXPECT_FALSE(has(lines, u"widgets.map.tooltip.units"));
    EXPECT_FALSE(has(lines, u"widgets.map.tooltip.emptytown"));
}

TEST_F(MapCP, HoverSetsTheViewsTextAndLeavingClearsIt)
{
    load();
    CPMapObject* alpha = town(2, 3, 1);
    testing::internal::CaptureStderr();
    alpha->Hover(view, 0);
    const std::string logged = testing::internal::GetCapturedStderr();
    // The log writes the whole tooltip on one line with '|' for each line end, so the blank line
    // appears as two bars in a row.
    EXPECT_NE(logged.find("map tooltip: widgets.map.tooltip.town.british||widgets.map.tooltip.inactive|Town Alt: 100m"),
              std::string::npos)
        << logged;
    EXPECT_TRUE(alpha->hovered);
    EXPECT_EQ(std::u16string(view->TooltipText()).rfind(u"widgets.map.tooltip.town.british", 0), 0u);
    alpha->Hover(view, 2);
    // The second argument tells the event: 0 for entering and 2 for leaving. Leaving has to clear
    // both the flag and the view's text.
    EXPECT_FALSE(alpha->hovered);
    EXPECT_EQ(std::u16string(view->TooltipText()), u"");
    layer->textFunction = nullptr;
    alpha->Hover(view, 0);
    // Without a text function the hover must still work and simply give an empty text.
    EXPECT_EQ(std::u16string(view->TooltipText()), u"");
}

TEST_F(MapCP, UnitDotsCountTheUnitsButNoneWithoutUnits)
{
    load();
    CPMapObject* alpha = town(2, 3, 1);
    // The surrender flag brings an emblem without any unit. Away from the front the count is one
    // less than the units, which would make -1 here, so zero units need their own check.
    flag(alpha, CP_STAT_SURRENDER_CANDIDATE);
    ASSERT_EQ(alpha->unitCount, 0);
    gc->circles = 0;
    alpha->Draw(view);
    EXPECT_EQ(gc->circles, 0);
    unit(10, HCU_DIVISION, 0, 1, "1st Div");
    for (uint32_t id = 11; id <= 17; ++id)
        unit(id, HCU_BRIGADE, 10, 1, "b");
    StratObject copy = *db(2, 3, 1);
    copy.units = {11, 12, 13};
    copy.stratFlags = CP_STAT_FRONTLINE;
    alpha->Update(copy);
    gc->circles = 0;
    alpha->Draw(view);
    EXPECT_EQ(gc->circles, 3);
    copy.units = {11, 12, 13, 14, 15, 16, 17};
    alpha->Update(copy);
    gc->circles = 0;
    alpha->Draw(view);
    // Seven units are at the town, but no more than five dots are drawn.
    EXPECT_EQ(gc->circles, 5);
    copy.stratFlags = 0;
    copy.units = {11, 12};
    alpha->Update(copy);
    gc->circles = 0;
    alpha->Draw(view);
    EXPECT_EQ(gc->circles, 1) << "away from the front one less";
}

TEST_F(MapCP, TheObjectiveFrameStepsItsAlphaByAFifth)
{
    load();
    CPMapObject* alpha = town(2, 3, 1);
    flag(alpha, CP_STAT_ALLIED_DEFEND_OBJ);
    ASSERT_EQ(alpha->objective, 2);
    // Searches the log backwards, as the frame is the last outline drawn. The result -1 means that
    // no frame was drawn and cannot be taken for an alpha.
    auto frameAlpha = [&] {
        gc->calls.clear();
        alpha->Draw(view);
        for (auto it = gc->calls.rbegin(); it != gc->calls.rend(); ++it)
            if (it->op == "Polyline")
                return it->colour[3];
        return -1.0f;
    };
    std::vector<float> seen;
    for (int i = 0; i < 12; ++i) {
        gmlpFrameTime += 100;
        seen.push_back(frameAlpha());
    }
    // The top value comes once but the bottom value twice: the pulse falls to 0.2, rests there for
    // one step and then climbs again.
    const std::vector<float> want = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.2f, 0.4f, 0.6f};
    ASSERT_EQ(seen.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(seen[i], want[i], 1e-5) << i;
    // Within one interval no step.
    gmlpFrameTime += 60;
    // The step depends on the time passed and not on the number of draws: 60 ms are too few, so
    // the last value, 0.6, is drawn again.
    EXPECT_NEAR(frameAlpha(), 0.6f, 1e-5);
}

TEST_F(MapCP, SelectingTownsAddsAndDropsTheirFacilities)
{
    load();
    Trel::ref_ptr<Recorder> recorder = new Recorder;
    loop->AddCommonFilter(recorder.get());
    CPMapObject* alpha = town(2, 3, 1);
    CPMapObject* bravo = town(2, 3, 6);
    // Facilities in the town's own supercell become its children and do not add to this count. The
    // army base lies in the next supercell and is listed in the layer itself, hence one more while
    // Alpha is selected.
    const size_t own = layer->objects->Count();
    view->SelectObject(alpha);
    EXPECT_TRUE(alpha->selected);
    ASSERT_TRUE(alpha->children);
    EXPECT_EQ(alpha->children->Count(), 2u) << "the depot and the fire base";
    ASSERT_TRUE(alpha->remoteFacilities);
    EXPECT_EQ(alpha->remoteFacilities->Count(), 1u) << "the army base in the next supercell";
    EXPECT_EQ(layer->objects->Count(), own + 1);
    ASSERT_NE(find(2, 3, 2), nullptr);
    ASSERT_NE(find(3, 3, 4), nullptr);
    // One of its facilities keeps them.
    view->SelectObject(find(2, 3, 2));
    // Dropping the facilities here would remove the very depot that has just been selected.
    EXPECT_EQ(alpha->children->Count(), 2u);
    EXPECT_NE(find(3, 3, 4), nullptr);
    // Another town leaves only the fire bases.
    view->SelectObject(bravo);
    EXPECT_FALSE(alpha->selected);
    EXPECT_EQ(alpha->children->Count(), 1u);
    EXPECT_NE(dynamic_cast<FireBaseMapObject*>(alpha->children->Entries().front().get()), nullptr);
    EXPECT_EQ(find(2, 3, 2), nullptr);
    EXPECT_EQ(find(3, 3, 4), nullptr);
    EXPECT_FALSE(alpha->remoteFacilities && alpha->remoteFacilities->Count());
    EXPECT_EQ(layer->objects->Count(), own);
    // Going back and forth several times would let facilities pile up if one of them were not
    // dropped. The counts afterwards must be the same as after the first selection.
    for (int i = 0; i < 5; ++i) {
        view->SelectObject(alpha);
        view->SelectObject(bravo);
    }
    view->SelectObject(alpha);
    EXPECT_EQ(alpha->remoteFacilities->Count(), 1u);
    EXPECT_EQ(layer->objects->Count(), own + 1);
    // Deselecting a facility whose town is the new selection leaves the town selected.
    view->SelectObject(find(2, 3, 2));
    // Selecting the town makes the view deselect the depot, and the depot passes such a change on
    // to its town. That must not undo the selection just made.
    view->SelectObject(alpha);
    EXPECT_TRUE(alpha->selected);

    // The selections above have posted messages too. They are delivered and thrown away first, so
    // that what follows comes from one selection.
    loop->DispatchMessages(0);
    recorder->seen.clear();
    view->SelectObject(bravo);
    loop->DispatchMessages(0);
    // Everything that is not a tag lands in updates, so an unexpected message breaks the count
    // below. The pointers lead into the recorder's list and hold until it is cleared or grows.
    std::vector<const Trel::Message*> tags, updates;
    for (const Trel::Message& m : recorder->seen)
        (m.what == kTag ? tags : updates).push_back(&m);
    ASSERT_EQ(tags.size(), 2u) << "cleared by Alpha, then set by Bravo";
    int32_t v = -1;
    // FindLong returns 0 when it finds the value. The first tag has no cell, which is how a
    // cleared selection is told from a new one.
    EXPECT_NE(tags[0]->FindLong("sx", &v), 0);
    EXPECT_EQ(tags[1]->FindLong("sx", &v), 0);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(tags[1]->FindLong("sy", &v), 0);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(tags[1]->FindLong("id", &v), 0);
    EXPECT_EQ(v, 6);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]->what, kUpdate);
    EXPECT_EQ(updates[0]->FindLong("id", &v), 0);
    EXPECT_EQ(v, 6);
    EXPECT_EQ(updates[0]->FindLong("sx", &v), 0);
    EXPECT_EQ(v, 2);
    // Without "cpupdateonclick" nothing is asked.
    layer->SetFilter("cpupdateonclick", "0");
    recorder->seen.clear();
    view->SelectObject(alpha);
    loop->DispatchMessages(0);
    for (const Trel::Message& m : recorder->seen)
        EXPECT_NE(m.what, kUpdate);
    // The filter is taken off before the recorder goes out of scope, and the loop is used no
    // further with it.
    loop->RemoveCommonFilter(recorder.get());
}

TEST_F(MapCP, TheNextScaleAfterASelectionCentresOnIt)
{
    load();
    CPMapObject* alpha = town(2, 3, 1);
    ASSERT_TRUE(alpha);
    view->SelectObject(alpha);
    ASSERT_TRUE(view->FollowSelection());
    // A flight on its way is started again from the new centre.
    view->SetPanPositionXY(500000, 0, 1);
    view->SetFollowSelection(true); // the flight's start cleared it
    // The distance is kept only to show that the flight was set up anew. Its own value does not
    // matter.
    const float before = view->FlightDistance();
    view->SetScale(2);
    EXPECT_NE(view->FlightDistance(), before);
    // The town with its depot and its army base next door, the fire base left out.
    EXPECT_FLOAT_EQ(view->CentreX(), float((32000 + 32100 + 39000) / 3));
    // The centre is the mean in whole units: 103100 / 3 is cut to 34366 for x, and 134700 / 3 is
    // exactly 44900 for y.
    EXPECT_FLOAT_EQ(view->CentreY(), float((44800 + 44900 + 45000) / 3));
    EXPECT_FALSE(view->FollowSelection());
    EXPECT_FLOAT_EQ(view->Scale(), 2);
    // Once only: the next scale leaves the centre where it is.
    view->SetPositionXY(1000, 2000, false);
    view->SetScale(3);
    EXPECT_FLOAT_EQ(view->CentreX(), 1000);
    // Any other strategic object: its own place.
    StratMapObject* depot = find(2, 3, 2);
    ASSERT_TRUE(depot);
    view->SelectObject(depot);
    view->SetScale(1);
    // A depot has no facilities to average, so its own position becomes the centre.
    EXPECT_FLOAT_EQ(view->CentreX(), 32100);
    EXPECT_FLOAT_EQ(view->CentreY(), 44900);
}

TEST_F(MapCP, EmblemFramesRunThroughTheSheetAndWrap)
{
    float uv[4][2];
    struct Row {
        int frame;
        float u0, v0;
    } rows[] = {{0, 0, 0.75f}, {3, 0.75f, 0.75f}, {5, 0.25f, 0.5f}, {9, 0.25f, 0.25f}};
    for (const Row& r : rows) {
        // The sheet is 4 by 4 with frame 0 at the top left: u is (frame % 4) / 4 and v is 0.75 -
        // (frame / 4) / 4. Frame 5 is column 1 of row 1, which gives (0.25, 0.5). The corners run
        // round the square from the lower left.
        CPMapObject::FrameCorners(r.frame, uv);
        EXPECT_FLOAT_EQ(uv[0][0], r.u0) << r.frame;
        EXPECT_FLOAT_EQ(uv[0][1], r.v0) << r.frame;
        EXPECT_FLOAT_EQ(uv[1][0], r.u0 + 0.25f) << r.frame;
        EXPECT_FLOAT_EQ(uv[2][1], r.v0 + 0.25f) << r.frame;
        EXPECT_FLOAT_EQ(uv[3][0], r.u0) << r.frame;
    }
    load();
    CPMapObject* alpha = town(2, 3, 1);
    flag(alpha, CP_STAT_SURRENDER_CANDIDATE);
    // Ten frames are used, so 9 is followed by 0. With the next time at 0 the first draw steps at
    // once to 9. The draw 30 ms later stays on it, and the one 80 ms after the first moves on.
    alpha->animFrame = 8;
    alpha->nextAnimTime = 0;
    std::vector<int> frames;
    for (int i = 0; i < 3; ++i) {
        alpha->Draw(view);
        frames.push_back(alpha->animFrame);
        gmlpFrameTime += 30;
        alpha->Draw(view);
        frames.push_back(alpha->animFrame);
        gmlpFrameTime += 50;
    }
    EXPECT_EQ(frames, (std::vector<int>{9, 9, 0, 0, 1, 1}));
}

TEST_F(MapCP, ATownWithoutAFlagDrawsNothingSmall)
{
    load();
    filtersOff();
    CPMapObject* bravo = town(2, 3, 6);
    bravo->RemoveFacilities();
    StratObject copy = bravo->strat;
    own(&copy, 0);
    bravo->Update(copy);
    // Country 0 has no flag, and with the filters off the flag would be the only thing drawn. A
    // missing texture must therefore give no quad rather than an empty one.
    ASSERT_EQ(bravo->icon.texture, -1);
    gc->calls.clear();
    bravo->Draw(view);
    EXPECT_TRUE(gc->calls.empty());
}

TEST_F(MapCP, OnlyTheLiveGameClientSpeaksForThePlayer)
{
    load();
    unit(1, HCU_BRIGADE, 0, 1, "b1");
    CPMapObject* alpha = town(2, 3, 1);
    StratObject copy = *db(2, 3, 1);
    copy.units = {1};
    copy.stratFlags = CP_STAT_ALLIED_ATTACK_OBJ | CP_STAT_FRONTLINE;
    // A client that is not the program's one: no persona, no own unit.
    GameClient other;
    // This client has a country as well, yet it must not count: the layer compares it with the
    // shared instance before it asks for the persona. A null client takes the same way and gives
    // country 0.
    other.GetPersona().country = 1;
    layer->SetGameClient(&other);
    alpha->Update(copy);
    EXPECT_EQ(alpha->playerCountry, 0);
    EXPECT_EQ(alpha->objective, 0);
    layer->SetGameClient(nullptr);
    alpha->Update(copy);
    EXPECT_EQ(alpha->objective, 0);
    const auto lines = tooltipLines(alpha);
    EXPECT_TRUE(has(lines, u"     b1"));
    EXPECT_FALSE(has(lines, u"*     b1")) << "without a client there is no own unit";
    layer->SetGameClient(client);
    alpha->Update(copy);
    EXPECT_EQ(alpha->objective, 1);
}

TEST_F(MapCP, TheSetUpTakesTheIconsByName)
{
    std::string list;
    const char* names[] = {"british_cp_flag", "french_cp_flag", "german_cp_flag", "briticonflag1",
                           "frenchiconflag1", "germaniconflag1", "navybaseflag", "contention1-off"};
    for (size_t i = 0; i < std::size(names); ++i)
        list += std::string(names[i]) + " 0 0 1 1\n";
    // Each name its own texture: the list is registered once per name.
    for (size_t i = 0; i < std::size(names); ++i) {
        // The texture number follows the position in the names: 600 for the first, 607 for the
        // last. Each expected entry below thus points back to one name.
        const std::string line = std::string(names[i]) + " 0 0 1 1\n";
        atlasParseList(line.c_str(), line.size(), int(600 + i));
    }
    Trel::ref_ptr<CPRenderer> fresh = new CPRenderer;
    fresh->SetUp(client);
    EXPECT_EQ(fresh->countryIcons[9].texture, 600);
    EXPECT_EQ(fresh->countryIcons[11].texture, 601);
    EXPECT_EQ(fresh->countryIcons[12].texture, 602);
    EXPECT_EQ(fresh->countryIcons[1].texture, 603);
    EXPECT_EQ(fresh->countryIcons[3].texture, 604);
    EXPECT_EQ(fresh->countryIcons[4].texture, 605);
    EXPECT_EQ(fresh->stateIcons[CPRenderer::ICON_NAVY_BASE].texture, 606);
    EXPECT_EQ(fresh->stateIcons[CPRenderer::ICON_CONTENTION].texture, 607);
    // An icon whose name is not in the atlas stays at -1, the value that the drawing takes for no
    // image.
    EXPECT_EQ(fresh->stateIcons[19].texture, -1);
    EXPECT_EQ(fresh->countryIcons[5].texture, -1);
    EXPECT_EQ(fresh->iconFunction, &mapStratIconName);
    // The size grows with the display's height: 32 at 768 lines and 64 at 1536. Without a known
    // height it stays at 32.
    EXPECT_FLOAT_EQ(fresh->iconSize, ddpGetHeight() > 0 ? float(ddpGetHeight()) * 32 / 768 : 32.0f);
    // The set-up takes this filter from the online state, which the fixture has set to 0.
    EXPECT_FALSE(fresh->FilterOn(CPRenderer::CP_UPDATE_ON_CLICK)) << "offline";
    atlasClear();
}

// ---- high-command links ----

class MapLinks : public MapCP {
protected:
    void SetUp() override
    {
        // The base set-up comes first: it clears the unit registry and loads the tables that db()
        // reads for the homes.
        MapCP::SetUp();
        links = new StrategicLayer;
        const FULL_OBJ_ID alpha = db(2, 3, 1)->FullObjID, bravo = db(2, 3, 6)->FullObjID, charlie = db(3, 3, 1)->FullObjID;
        // Division 10 is at Alpha with brigades at Alpha and Bravo; division 20 is at Bravo with
        // brigades at Alpha and Charlie. The garrison and the generic unit belong to no division.
        unit(10, HCU_DIVISION, 0, 1, "1st Div", alpha);
        unit(11, HCU_BRIGADE, 10, 1, "b11", alpha);
        unit(12, HCU_BRIGADE, 10, 1, "b12", bravo);
        unit(20, HCU_DIVISION, 0, 4, "Div DE", bravo);
        unit(21, HCU_BRIGADE, 20, 4, "b21", alpha);
        unit(22, HCU_BRIGADE, 20, 4, "b22", charlie);
        unit(13, HCU_GARRISON, 0, 1, "g13", alpha);
        unit(14, HCU_GENERIC, 0, 1, "u14", alpha);
    }
    void TearDown() override
    {
        // The links look up units by id when they draw, so they go before the base class clears
        // the registry.
        links.reset();
        MapCP::TearDown();
    }
    // The colours of the lines drawn, in order: 'R' red, 'B' blue.
    std::string lines()
    {
        gc->calls.clear();
        links->objects->Draw(view);
        std::string out;
        // A colour that is neither red nor blue is written as '?', so that it shows up in the
        // comparison instead of being passed over.
        for (const auto& c : gc->calls)
            if (c.op == "Polyline")
                out += c.colour[0] == 1 ? 'R' : c.colour[2] == 1 ? 'B' : '?';
        return out;
    }
    Trel::ref_ptr<StrategicLayer> links;
};

TEST_F(MapLinks, ABrigadeShowsEveryBrigadeOfItsDivision)
{
    SetLinksUnit(links.get(), 21);
    HCLinksMapObject* l = GetLinksObject(links.get());
    ASSERT_NE(l, nullptr);
    // The object is made once and kept under key 0. A second request has to return the same one,
    // or the layer would collect several sets of links.
    EXPECT_EQ(l, GetLinksObject(links.get()));
    ASSERT_EQ(links->index.count(0), 1u);
    EXPECT_EQ(links->index.at(0).get(), l);
    EXPECT_EQ(links->objects->Count(), 1u);
    EXPECT_EQ(l->division, 20u);
    // The division's home (Bravo) holds both divisions' units: only the chosen one draws.
    EXPECT_EQ(l->links.count(21) + l->links.count(22), 2u);
    EXPECT_EQ(lines(), "RR");
    // This point is Alpha, where one of the lines ends. The links still give no hit, which leaves
    // the town below them clickable.
    EXPECT_FALSE(l->HitTest(view, 2.5f, 3.5f));
    // The line runs from the brigade's home to the division's.
    gc->calls.clear();
    links->objects->Draw(view);
    float x, y;
    view->MapToView(32000 / 12800.0f, 44800 / 12800.0f, &x, &y);
    ASSERT_FALSE(gc->calls.empty());
    // The first line is that of brigade 21, from its home Alpha at (2.5, 3.5) to the division's
    // home Bravo.
    EXPECT_FLOAT_EQ(gc->calls[0].points[0].x, x);
    view->MapToView(35000 / 12800.0f, 47000 / 12800.0f, &x, &y);
    EXPECT_FLOAT_EQ(gc->calls[0].points[1].y, y);
}

TEST_F(MapLinks, ATownShowsEachDivisionInItsColour)
{
    SetLinksStratObject(links.get(), db(2, 3, 1));
    // Alpha is the home of brigades of both divisions, and each division is then drawn with all
    // its brigades. The link of brigade 11 counts too, although brigade and division share the
    // same home.
    EXPECT_EQ(lines(), "BBRR");
    SetLinksUnit(links.get(), 10);
    EXPECT_EQ(lines(), "BB");
    for (uint32_t cleared : {13u, 14u, 999u}) {
        // Division 10 is chosen first in each round so that there are links to lose. A garrison, a
        // generic unit or an unknown id must clear them rather than leave the old ones standing.
        SetLinksUnit(links.get(), 10);
        SetLinksUnit(links.get(), cleared);
        EXPECT_EQ(lines(), "") << cleared;
    }
    SetLinksStratObject(links.get(), nullptr);
    EXPECT_EQ(lines(), "");
}

TEST_F(MapLinks, ABrigadeWithoutAHomeIsLeftOutAndAListSentAgainIsFollowed)
{
    // Supercell (9, 9) is not in the world, so this home cannot be found. The brigade is kept
    // among the links, but it has no place from which a line could start.
    FULL_OBJ_ID nowhere{uint16_t(9 * 16), uint16_t(9 * 16), 1, 1, 2};
    unit(23, HCU_BRIGADE, 20, 4, "b23", nowhere);
    SetLinksUnit(links.get(), 20);
    EXPECT_EQ(GetLinksObject(links.get())->links.count(23), 1u);
    EXPECT_EQ(lines(), "RR");
    // The registry replaces its units: the links look them up again and follow.
    unit(22, HCU_BRIGADE, 20, 4, "b22", db(2, 3, 6)->FullObjID);
    unit(21, HCU_BRIGADE, 10, 1, "b21 moved", db(2, 3, 1)->FullObjID);
    // Brigade 22 keeps its line, as it still belongs to division 20. Brigade 21 now belongs to
    // division 10 and drops out, even though its id is still among the links.
    EXPECT_EQ(lines(), "R");
    // A links object outlives its layer without drawing.
    Trel::ref_ptr<HCLinksMapObject> kept = GetLinksObject(links.get());
    links.reset();
    // The layer clears this pointer when it goes, and Draw checks it before anything else.
    EXPECT_EQ(kept->owner, nullptr);
    gc->calls.clear();
    kept->Draw(view);
    EXPECT_TRUE(gc->calls.empty());
}

// ---- pixels ----

// A GL context with fixed text metrics: the label's layout without a font file.
class FixedMetricsGL : public Trel::GLGraphicsContext {
public:
    // Every line is 20 pixels high and every character 10 wide, so "Alpha" is 50 wide. The pixel
    // positions read below rest on these numbers. Text itself is not drawn and cannot cover what
    // is measured.
    float LineHeight(int) override { return 20; }
    float TextWidthW(int, const char16_t* text) override { return text ? 10.0f * float(std::u16string(text).size()) : 0; }
    void DrawTextW(int, const char16_t*) override {}
};

// The framebuffer as a pixel target, cleared to black, blending off.
void fboFrame(int size)
{
    glViewport(0, 0, size, size);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel, with the origin at the lower left as glReadPixels counts it, so view
    // positions can be used for reading without conversion.
    glOrtho(0, size, 0, size, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

GLuint solidTexture(uint8_t r, uint8_t g, uint8_t b)
{
    const uint8_t texel[4] = {r, g, b, 255};
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    // Without this the default filter expects mipmaps, and a texture that has a single level would
    // count as incomplete and not be drawn.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return t;
}

TEST_F(MapCP, ALabelReadsBackFromAFramebufferWhereItsPartsBelong)
{
    TREL_REQUIRE_GL();
    constexpr int kSize = 256;
    GLuint fbo = 0, colour = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // Each part of the label gets a pure colour of its own: red for the flag, green for the
    // air-base icon, blue for the surrender emblem. The colour read back tells which part covers a
    // pixel.
    const GLuint red = solidTexture(255, 0, 0), green = solidTexture(0, 255, 0), blue = solidTexture(0, 0, 255);

    auto* glgc = new FixedMetricsGL;
    Trel::Viewport port(glgc, 0, 0, kSize, kSize);
    auto* map = new SuperCellMapView;
    map->SetFrameDirect(0, 0, kSize, kSize);
    port.AddChild(map);
    map->SetScale(1);
    // Alpha (2.5, 3.5) in the middle of the view.
    map->SetPositionSuperCell(32000 / 12800.0f, 44800 / 12800.0f);
    // The layer is given no view here; it only has to make its objects. The town is then drawn by
    // hand into the second viewport.
    layer->Render(nullptr, 2, 3, 2, 3);
    CPMapObject* alpha = town(2, 3, 1);
    alpha->icon.texture = int32_t(red);
    layer->stateIcons[CPRenderer::ICON_AIR_BASE].texture = int32_t(green);
    layer->brigadeTextures[0] = int32_t(blue);
    StratObject copy = alpha->strat;
    copy.stratFlags = CP_STAT_HAS_AIRBASE;
    alpha->Update(copy);
    // Update takes the flag from the country table again, where it is a made-up number, so the
    // real texture has to be set once more after each Update.
    alpha->icon.texture = int32_t(red);

    auto draw = [&] {
        fboFrame(kSize);
        alpha->Draw(map);
        glFinish();
    };
    auto pixel = [&](float dx, float dy) {
        float ax, ay;
        // The offsets count from the flag's lower left corner. The flag is 0.6 * 20 = 12 pixels
        // wide and centred on the town, so the corner lies half of that, 6 / 256 of a supercell,
        // below and to the left.
        map->MapToView(2.5f - 0.6f * 20 / kSize / 2, 3.5f - 0.6f * 20 / kSize / 2, &ax, &ay);
        uint8_t rgba[4] = {};
        glReadPixels(int(ax + dx), int(ay + dy), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return std::array<int, 3>{rgba[0], rgba[1], rgba[2]};
    };
    draw();
    // Flag: 12 pixels square from the anchor, lifted to the middle of the 20-pixel box.
    EXPECT_EQ(pixel(6, 10), (std::array<int, 3>{255, 0, 0}));
    // Box: grey from 5 pixels left of the anchor to the name's end plus 34 ("Alpha": 50).
    const auto grey = pixel(60, 10);
    // Blending is off, so this is the box's own grey, about 0.3 of full brightness, and not a
    // mixture with the background.
    EXPECT_NEAR(grey[0], 77, 3);
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_NEAR(pixel(-4, 10)[0], 77, 3);
    EXPECT_EQ(pixel(-7, 10), (std::array<int, 3>{0, 0, 0}));
    // The box ends at 50 + 34 = 84 pixels from the anchor, so 86 is just outside.
    EXPECT_EQ(pixel(86, 10), (std::array<int, 3>{0, 0, 0}));
    // The air-base icon: 18 pixels square below the box, from 3 pixels left of the anchor.
    EXPECT_EQ(pixel(6, -9), (std::array<int, 3>{0, 255, 0}));
    // The icon reaches 18 pixels down, so 20 below the anchor is background again.
    EXPECT_EQ(pixel(6, -20), (std::array<int, 3>{0, 0, 0}));
    // The surrender emblem: 42 pixels square from 7.5 left of the anchor, over the flag.
    copy.stratFlags |= CP_STAT_SURRENDER_CANDIDATE;
    alpha->Update(copy);
    alpha->icon.texture = int32_t(red);
    draw();
    EXPECT_EQ(pixel(10, 30), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(pixel(-10, 30), (std::array<int, 3>{0, 0, 0}));
    // The emblem ends below 45 pixels, and its left edge at -7.5 leaves the pixel at -10 black.
    EXPECT_EQ(pixel(10, 45), (std::array<int, 3>{0, 0, 0}));

    // The defend frame blended over the box: the green where its line lies grows linearly with
    // the pulse's alpha, 0.2 to 1 in five steps, then back down by a step.
    copy.stratFlags = CP_STAT_ALLIED_DEFEND_OBJ;
    // The flags are replaced and not added to, which removes the air-base icon and the emblem from
    // the picture. Green can then come only from the frame.
    alpha->Update(copy);
    alpha->icon.texture = int32_t(red);
    ASSERT_EQ(alpha->objective, 2);
    auto frameGreen = [&] {
        fboFrame(kSize);
        // fboFrame switches blending off, so it has to be switched on after that call. Without it
        // the frame's alpha would not show in the pixels.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        alpha->Draw(map);
        glFinish();
        glDisable(GL_BLEND);
        int line = 0;
        // The line's exact row is left open: the rows around the box's upper edge at 20 are
        // searched and the greenest value is taken.
        for (int dy = 16; dy <= 24; ++dy)
            line = std::max(line, pixel(30, float(dy))[1]);
        return double(line);
    };
    std::vector<double> g;
    for (int i = 0; i < 6; ++i) {
        gmlpFrameTime += 100;
        g.push_back(frameGreen());
    }
    // This also makes sure that the divisor below is not zero or close to it.
    ASSERT_GT(g[4], g[0] + 100);
    // Alpha 0.4 lies a quarter of the way from 0.2 to 1, 0.6 half and 0.8 three quarters. The
    // greens must divide the distance in the same way.
    for (int i = 1; i <= 3; ++i)
        EXPECT_NEAR((g[size_t(i)] - g[0]) / (g[4] - g[0]), i / 4.0, 0.05) << i;
    // The sixth draw is the first on the way down, with alpha 0.8 as in the fourth.
    EXPECT_NEAR(g[5], g[3], 4);

    // The default framebuffer is bound again before the textures and the framebuffer object are
    // deleted, so nothing is deleted while still bound as the target.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLuint textures[4] = {red, green, blue, colour};
    glDeleteTextures(4, textures);
    glDeleteFramebuffers(1, &fbo);
}

} // namespace
