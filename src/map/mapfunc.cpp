// The map in the game: the "mapview" element, the map's message filters, the in-game map, the
// map functions of scripts and the key map, and the blinking icons.
#include "map/map.h"
#include "map/mapview.h"
#include "map/mapground.h"
#include "map/maplayers.h"
#include "map/frontlines.h"
#include "map/mapaws.h"
#include "map/mapcp.h"
#include "map/mapplayers.h"
#include "map/mapscript.h"
#include "map/mapterrain.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/fs.h"
#include "core/pname.h"
#include "core/pref.h"
#include "fps/fpmap.h"
#include "hud/pershurt.h"
#include "input/imap.h"
#include "input/imapfn.h"
#include "net/chat.h"
#include "net/chatrec.h"
#include "net/netjournal.h"
#include "net/strat.h"
#include "net/vy7client.h"
#include "nurl/nurl.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "trel/builder.h"
#include "trel/viewport.h"
#include "trel/messageloop.h"
#include "ui/ui.h"
#include "ui/uikeymapper.h"
#include "world/trncd.h"

#include <libxml/tree.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// Builds map views from page markup, opens and closes the in-game map, and passes key, chat,
// tutorial and waypoint events between the map, the interface and the game client. A page's
// "mapview" element goes through mapSetupView, which creates the view, hangs the two message
// filters on it, applies the attributes and hands each child to uiMapAddLayer. The toggle and hide
// functions share g_mapUp, and the toggle also obeys g_lock. The waypoint and ownership functions
// work through GameClient::existing() and skip the client call when there is none.
constexpr uint32_t kAny = Trel::TypeCode("ANYX");
// kUpdate is the code uiMapStratUpdate posts through the client and MapMessageFilter stops at a
// view; both ends have to use the same value.
constexpr uint32_t kTag = 0x43507467, kUpdate = 0x43507570;
constexpr uint32_t kKeyDown = Trel::TypeCode("KEYD"), kKeyUp = Trel::TypeCode("KEYU");

// Set and cleared by the toggle, the hide function and the setter. It records the wanted state and
// is kept apart from whether the "ingamemap" view exists.
bool g_mapUp;
// While this is not zero the toggle returns at once, before it posts any tutorial event;
// uiMapHideIngameMap does not look at it.
int32_t g_lock;
// Icon id to the end time of its blinking, cut to 32 bits. Entries outlive the views and are
// removed together by mapClearBlinkTable.
std::map<uint64_t, int32_t> g_blink;

void tutorialPost(uint32_t kind, std::initializer_list<TutValue> values)
{
    if (TutorialManager* t = TutorialManager::GetInstance())
        t->PostEvent(kind, values);
}

// Gives every shown map view the keys typed anywhere in the interface; never consumes.
class MapInputFilter : public Trel::MessageFilter {
public:
    // Asks for every message kind, so Filter itself has to pick out the key messages. The view
    // pointer is borrowed, not owned.
    explicit MapInputFilter(SuperCellMapView* view) : Trel::MessageFilter(kAny), view_(view) {}
    bool Filter(Trel::Message* message, Trel::MessageHandler**, void**) override
    {
        if (message && (message->what == kKeyDown || message->what == kKeyUp) && view_ && view_->IsVisible())
            view_->KeyForward(message);
        // Returning false lets the key travel on to whatever else handles it, so typing elsewhere
        // in the interface still works while a map is shown.
        return false;
    }
    // The view clears it before it goes, so a filter still held by the loop never reaches it.
    void ViewGone() { view_ = nullptr; }

private:
    SuperCellMapView* view_;
};

// The chat tag of a tagged control point; the control-point refresh stops here.
class MapMessageFilter : public Trel::MessageFilter {
public:
    MapMessageFilter() : Trel::MessageFilter(kAny) {}
    // The chat link goes with the filter, so no link to a control point outlives the map view it
    // was picked in.
    ~MapMessageFilter() override { chatSetMapLink(0); }
    bool Filter(Trel::Message* message, Trel::MessageHandler**, void**) override
    {
        if (!message)
            return false;
        if (message->what == kTag) {
            int32_t sx = 0, sy = 0, id = 0;
            // FindLong returns 0 when the field is found. A tag message without "sx" means that
            // nothing is tagged and clears the link; a missing "sy" or "id" merely stays 0.
            if (message->FindLong("sx", &sx) == 0) {
                message->FindLong("sy", &sy);
                message->FindLong("id", &id);
                chatSetMapLink(mapPackChatTag(sx, sy, id));
            } else {
                chatSetMapLink(0);
            }
            return false;
        }
        // True consumes the message. The tag branch above returns false instead, so a tag is noted
        // here and still reaches the view.
        return message->what == kUpdate;
    }
};

// Returns the attribute's text, or null when it is absent. The pointer looks into *keep, so it
// holds only until that string is changed or destroyed; a caller may reuse one string for several
// attributes once it has finished with the previous value.
const char* attr(_xmlNode* e, const char* name, std::string* keep)
{
    xmlChar* v = xmlGetProp(reinterpret_cast<xmlNode*>(e), reinterpret_cast<const xmlChar*>(name));
    if (!v)
        return nullptr;
    *keep = reinterpret_cast<const char*>(v);
    // xmlGetProp hands out an allocated copy which the caller must free, so the text is moved into
    // *keep first.
    xmlFree(v);
    return keep->c_str();
}

// Leaves *out untouched when the attribute is absent or does not give a finite number. Callers
// rely on this: they load the default into the variable first and mostly ignore the result.
bool number(_xmlNode* e, const char* name, float* out)
{
    std::string keep;
    const char* v = attr(e, name, &keep);
    if (!v)
        return false;
    const float f = float(Trel::ParseNumber(v));
    if (!std::isfinite(f))
        return false;
    *out = f;
    return true;
}

float prefAlpha(const char* key, float fallback)
{
    float v = fallback;
    // Puts the fallback back in case the failed lookup has written to v.
    if (!prefFindFloat(key, &v))
        v = fallback;
    return v;
}

// The named view when it is a map view, else its child "mapview".
SuperCellMapView* mapOf(const char* name)
{
    Trel::View* v = uiFindView(name);
    if (!v)
        return nullptr;
    if (auto* m = dynamic_cast<SuperCellMapView*>(v))
        return m;
    // Pages such as the in-game map wrap the map in a larger view, so the inner "mapview" is
    // looked for by name. The result is null if that is missing or of another class.
    return dynamic_cast<SuperCellMapView*>(v->FindView("mapview"));
}

// Does nothing for a view that is not loaded, so callers can run through a fixed list of panels
// without checking which are open.
void hideAndClose(const char* name)
{
    if (Trel::View* v = uiFindView(name)) {
        v->Hide();
        v->Close();
    }
}

void zoomHandler(int value, int code, const int*) { mapZoomKeyHandler(value, code); }

} // namespace

void SuperCellMapView::KeyForward(Trel::Message* message) { HandleMessage(message, nullptr); }

// Packs a control point into one number: sx * 16 in bits 0 to 15, sy * 16 in bits 16 to 31 and the
// id in bits 32 to 47. For sx 18, sy 235 and id 5 the parts are 288, 3760 and 5, giving
// 21721252128. Each part is cut to 16 bits before it is widened and shifted, so a negative
// coordinate cannot spill into its neighbours: sx -26 gives -416, stored as 65120.
uint64_t mapPackChatTag(int32_t sx, int32_t sy, int32_t id)
{
    return uint64_t(uint16_t(sx * 16)) | uint64_t(uint16_t(sy * 16)) << 16 | uint64_t(uint16_t(id)) << 32;
}

uint64_t mapChatTag() { return chatGetMapLink(); }

// ---- the element ------------------------------------------------------------------------------

namespace {

// The layer types of the markup, tried in this order; a type without a layer yet makes none.
struct LayerType {
    const char* type;
    // Checked by addLayer before make is called, so a live layer is not even constructed in
    // scenario mode.
    bool live; // shows the live theatre: not made in scenario mode
    SuperCellMapView::Renderer* (*make)(SuperCellMapView* view, _xmlNode* element, const char* id);
};

SuperCellMapView::Renderer* makeStrategic(SuperCellMapView*, _xmlNode*, const char*) { return new StrategicLayer; }
SuperCellMapView::Renderer* makeIcons(SuperCellMapView*, _xmlNode*, const char* id)
{
    // The id does double duty here: besides naming the layer, "rendered" selects the other icon
    // lookup. Any other id, or none, takes the normal one.
    const bool rendered = id && strcmp(id, "rendered") == 0;
    return new IconMapRenderer(mapLoadSupercellData, rendered ? mapLookupRenderedIcon : mapLookupIcon);
}
SuperCellMapView::Renderer* makeTheatre(SuperCellMapView*, _xmlNode*, const char*)
{
    auto* layer = new MapTextureRenderer;
    // The grid set below is one column by one row, so the callback can ignore both of its
    // arguments.
    layer->SetTextureFunction([](int, int) { return mapTheatreTexture(); });
    // With one cell of 64 by 64 supercells the picture covers x from -26 up to 38 and y from 210
    // up to 274.
    layer->SetOrigin(-26, 210);
    layer->SetGridSize(1, 1);
    layer->SetCellSize(64, 64);
    return layer;
}
SuperCellMapView::Renderer* makeTopo(SuperCellMapView*, _xmlNode* element, const char*)
{
    auto* layer = new TopoMapRenderer(mapLoadSupercellData);
    number(element, "altstart", &layer->first);
    number(element, "altend", &layer->last);
    // Starts from the layer's own spacing, so a page without the attribute passes the default back
    // through the setter.
    float spacing = layer->spacing;
    number(element, "spacing", &spacing);
    layer->SetSpacing(spacing);
    return layer;
}
SuperCellMapView::Renderer* makeTerrainObjects(SuperCellMapView*, _xmlNode*, const char*)
{
    return new TerrainObjectRenderer(mapLoadSupercellData, mapLoadBuildingIcons);
}
// The control-point layer: the client's updates, the icons, then the markup's filters.
SuperCellMapView::Renderer* makeControlPoints(SuperCellMapView*, _xmlNode* element, const char*)
{
    auto* layer = new CPRenderer;
    layer->SetUp(GameClient::existing());
    for (xmlNode* child = reinterpret_cast<xmlNode*>(element)->children; child; child = child->next) {
        // The child list also holds text nodes, such as the white space between elements, and
        // these must be passed over before the name is compared.
        if (child->type != XML_ELEMENT_NODE || strcmp(reinterpret_cast<const char*>(child->name), "filter") != 0)
            continue;
        std::string name, value;
        // A filter needs both attributes; one with only a name or only a value is ignored.
        if (attr(reinterpret_cast<_xmlNode*>(child), "name", &name) && attr(reinterpret_cast<_xmlNode*>(child), "value", &value))
            layer->SetFilter(name.c_str(), value.c_str());
    }
    return layer;
}
SuperCellMapView::Renderer* makeAws(SuperCellMapView*, _xmlNode*, const char*) { return new AWSLayer; }
SuperCellMapView::Renderer* makePlayers(SuperCellMapView*, _xmlNode*, const char*)
{
    auto* layer = new PlayerLayer;
    layer->vehicleTexture = uiTextureIndexByName("ui/textures/mapvehicles.bmp");
    return layer;
}
SuperCellMapView::Renderer* makeWaypoints(SuperCellMapView*, _xmlNode*, const char*)
{
    auto* layer = new WaypointLayer;
    layer->waypointTexture = uiTextureIndexByName("ui/textures/waypoint.bmp");
    layer->targetTexture = uiTextureIndexByName("ui/textures/targeticon1.bmp");
    layer->vehiclesTexture = uiTextureIndexByName("ui/textures/mapvehicles.bmp");
    layer->markerTexture = uiTextureIndexByName("ui/textures/marker.bmp");
    return layer;
}
SuperCellMapView::Renderer* makeCustomMap(SuperCellMapView* view, _xmlNode*, const char*)
{
    auto* layer = new CustomMapLayer;
    // Render stores the view again on each call; setting it here gives the layer its view before
    // the first draw.
    layer->view = view;
    return layer;
}
SuperCellMapView::Renderer* makeFrontLines(SuperCellMapView*, _xmlNode*, const char*) { return new FrontLines; }
SuperCellMapView::Renderer* makeScenario(SuperCellMapView*, _xmlNode*, const char*) { return new ScenarioMapRenderer; }

// The type strings are the markup's "type" values and are compared with case. Each occurs once, so
// the order does not change which maker runs.
const LayerType kLayerTypes[] = {
    {"texture", true, makeTheatre},   {"frontlines", true, makeFrontLines}, {"icon", true, makeIcons},
    {"scenario", false, makeScenario}, {"topo", true, makeTopo},       {"terrainobj", true, makeTerrainObjects},
    {"players", false, makePlayers},  {"waypoints", false, makeWaypoints}, {"hclinks", true, makeStrategic},
    {"custommap", false, makeCustomMap}, {"aws", false, makeAws},      {"strat", true, makeControlPoints},
};

// Turns one "layer" element into a renderer on the view. An element without a type, with an
// unknown type, or with a type that does not suit the current mode adds nothing.
void addLayer(SuperCellMapView* view, _xmlNode* element)
{
    std::string keepType, keepId;
    const char* kind = attr(element, "type", &keepType);
    if (!kind)
        return;
    const char* id = attr(element, "id", &keepId);
    const bool scenarioMode = mapScenarioTerrainLoaded();
    for (const LayerType& t : kLayerTypes) {
        if (strcmp(t.type, kind) != 0)
            continue;
        if (t.live && scenarioMode)
            return;
        // The scenario's picture exists only with a scenario's own terrain.
        if (strcmp(kind, "scenario") == 0 && !scenarioMode)
            return;
        // The local reference keeps the new layer alive while it is being configured and drops at
        // the return, so the view must hold its own from AddRenderer on.
        Trel::ref_ptr<SuperCellMapView::Renderer> layer = t.make(view, element, id);
        if (!layer)
            return;
        // The name comes from the id, not from the type. CustomMapLayer later switches off the
        // layers named "texture", "icon" or "topo", so the ids in a page decide which ground
        // layers its picture replaces.
        if (id)
            layer->name = id;
        // Without these attributes the limits from the layer's constructor stay, such as the
        // minimum of 0 that CustomMapLayer sets.
        number(element, "minscale", &layer->minScale);
        number(element, "maxscale", &layer->maxScale);
        std::string keep;
        if (const char* on = attr(element, "enabled", &keep))
            layer->enabled = Trel::ViewBuilder::ParseBool(on);
        view->AddRenderer(layer.get());
        return;
    }
}

} // namespace

// Accepts a "layer" element, or an "object" element whose type is "player"; any other node is
// skipped quietly, including the text nodes mapSetupView passes in.
void uiMapAddLayer(SuperCellMapView* view, _xmlNode* element)
{
    if (!view || !element || element->type != XML_ELEMENT_NODE)
        return;
    const char* name = reinterpret_cast<const char*>(element->name);
    if (strcmp(name, "layer") == 0) {
        addLayer(view, element);
        return;
    }
    std::string keep;
    const char* kind = attr(element, "type", &keep);
    if (strcmp(name, "object") != 0 || !kind || strcmp(kind, "player") != 0)
        return;
    Trel::ref_ptr<PlayerMapObject> player = new PlayerMapObject;
    number(element, "size", &player->size);
    number(element, "arrowscale", &player->arrowScale);
    number(element, "arrowradius", &player->arrowRadius);
    std::string ring;
    if (const char* v = attr(element, "navring", &ring))
        player->ringShown = strcmp(v, "off") != 0;
    view->Objects()->Add(player.get());
}

// Creates the view for a "mapview" element. The defaults go in first and the markup then overrides
// them, so the order of the steps matters. With a null element the result is a bare view with its
// filters and a start position, but without layers.
Trel::View* mapSetupView(_xmlNode* element, Trel::View* parent)
{
    // A new page reads the supercell files afresh (the terrain may have changed since).
    mapForgetSupercellFiles();
    auto* view = new SuperCellMapView;
    auto* input = new MapInputFilter(view);
    auto* messages = new MapMessageFilter;
    view->AddFilter(messages);
    view->AddFilter(input);
    // The same filter hangs on the view and on the message loop; the loop is what brings it keys
    // typed outside the map.
    view->AddLoopFilter(input);
    // The loop may hold the filter longer than the view lives. This hook clears the filter's view
    // pointer, after which Filter ignores keys.
    view->SetInputFilterHook([input] { input->ViewGone(); });
    if (rnmainIsOnline()) {
        float x, y;
        PlayerMapObject::OwnPosition(&x, &y);
        view->SetPositionXY(x, y, true);
    } else {
        view->SetPositionSuperCell(18, 235);
    }
    if (!element)
        return view;
    Trel::ApplyElementAttributes(view, element, parent);
    const char* scriptClass = nullptr;
    // Runs after the element's attributes are applied, so a class given by the page wins over this
    // default.
    if (view->Properties()->FindString("dom/class", &scriptClass) != 0)
        view->Properties()->addString("dom/class", "mapview");

    // -1000 marks "not given". Both values are needed: with sx 10 and no sy the test below fails
    // and the start position chosen above remains.
    float sx = -1000, sy = -1000;
    number(element, "sx", &sx);
    number(element, "sy", &sy);
    if (sx > -1000 && sy > -1000) {
        view->SetPositionSuperCell(sx, sy);
        // Tells uiMapToggleIngameMap not to move the map onto the player when it opens.
        view->placedByPage = true;
    }
    // Preloaded with the view's own limits, so a page may change just one of them.
    float minimum = view->MinScale(), maximum = view->MaxScale();
    number(element, "minscale", &minimum);
    number(element, "maxscale", &maximum);
    view->SetScaleLimits(minimum, maximum);
    float scale = 1, nav = 1;
    number(element, "scale", &scale);
    view->SetScale(scale);
    number(element, "navscale", &nav);
    view->SetNavScale(nav);
    std::string keep;
    // For the four alpha attributes the mere presence counts: the text is not read, and the value
    // comes from the matching preference. If an element carries several, the last one tested sets
    // the alpha.
    if (attr(element, "minimapalpha", &keep)) {
        float a = prefAlpha("app.minimapalpha", 0.5f);
        // A stored minimap alpha of zero or less would make the map invisible, so it becomes 0.5.
        // The three settings below take their stored value as it is.
        view->SetAlpha(a <= 0 ? 0.5f : a);
    }
    if (attr(element, "chatalpha", &keep))
        view->SetAlpha(prefAlpha("app.chatboxalpha", 0.5f));
    if (attr(element, "hudelementsalpha", &keep))
        view->SetAlpha(prefAlpha("app.hudelementsalpha", 0.5f));
    if (attr(element, "hudvoicealpha", &keep))
        view->SetAlpha(prefAlpha("app.voicealpha", 0.01f));
    // Here bar points into keep, so keep must not be reused before the comparison is done.
    if (const char* bar = attr(element, "scalebar", &keep); bar && strcmp(bar, "off") != 0) {
        Trel::ref_ptr<ScaleMapObject> scaleBar = new ScaleMapObject;
        view->Objects()->Add(scaleBar.get());
    }
    // These defaults hold for a page that names no pan limits. Each edge can be overridden alone,
    // and the setter takes both minimums before both maximums.
    float maxX = 51, maxY = 283, minX = -25, minY = 210;
    number(element, "maxpanx", &maxX);
    number(element, "maxpany", &maxY);
    number(element, "minpanx", &minX);
    number(element, "minpany", &minY);
    view->SetPanLimits(minX, minY, maxX, maxY);
    for (xmlNode* child = reinterpret_cast<xmlNode*>(element)->children; child; child = child->next)
        uiMapAddLayer(view, reinterpret_cast<_xmlNode*>(child));
    return view;
}

void mapRegisterElements()
{
    Trel::RegisterElement("mapview", mapSetupView);
    mapRegisterScriptClass();
}

// Both keys share one handler, which tells them apart by the code it is given.
int mapInit()
{
    imapSetPermanentFunctionHandler(IMAP_MOM_UI_MAP_ZOOMIN, zoomHandler);
    imapSetPermanentFunctionHandler(IMAP_MOM_UI_MAP_ZOOMOUT, zoomHandler);
    return 0;
}

int mapKill()
{
    SuperCellMapView::Renderer::ShutdownLoader();
    return 0;
}

// ---- the in-game map --------------------------------------------------------------------------

bool uiMapIngameMapUp() { return g_mapUp; }
// Changes the flag alone: no view is loaded, shown or closed.
void uiMapSetIngameMapUpStandIn(bool up) { g_mapUp = up; }
void uiMapLock(int value) { g_lock = value; }

// Acts like one press of the map key and so obeys the same lock.
void uiMapToggleIngameMap()
{
    netJournal("uiMapToggleIngameMap");
    uiMapToggleIngameMap(1, IMAP_MOM_SHOW_IN_GAME_MAP);
}

// Opens or closes the in-game map on a key press. The release is ignored, otherwise one keystroke
// would toggle twice.
int uiMapToggleIngameMap(int pressed, int code)
{
    if (pressed == 0 || g_lock != 0)
        return 0;
    tutorialPost(TUT_EVENT_INPUT, {uint32_t(code), int32_t(pressed)});
    g_mapUp = !g_mapUp;
    // A badly hurt player cannot open the map: the flag is forced down after the flip, so the
    // press takes the closing path whether the map was open or not.
    if (persIsBadlyHurt())
        g_mapUp = false;
    Trel::View* map = uiFindView("ingamemap");
    Trel::View* keymapper = uiFindView("ingamekeymapper");
    if (g_mapUp) {
        map = uiLoadView("ingamemap", true, false);
        // The key mapper and the map are not shown together, so the mapper gives way.
        if (keymapper && keymapper->IsVisible())
            uiKeymapperHide(false);
        if (auto* m = map ? dynamic_cast<SuperCellMapView*>(map->FindView("mapview")) : nullptr) {
            if (mapScenarioTerrainLoaded())
                m->SetScale(0.05f);
            // Offline a new view starts on a fixed supercell of the full world, which the
            // player's own world need not reach: the map in the game starts on him, unless its
            // page places it.
            if (!rnmainIsOnline() && !m->placedByPage) {
                float x, y;
                PlayerMapObject::OwnPosition(&x, &y);
                m->SetPositionXY(x, y, true);
            }
        }
        fpSetMapOpen(true);
        uiSetCursor(1);
        if (map)
            map->Show();
        uiRunScript("game.onmapactivate()");
    } else {
        fpSetMapOpen(false);
        if (map) {
            // These panels belong to the open map and are closed ahead of it.
            for (const char* name : {"fullmap", "report", "waypoint", "mapcontext"})
                hideAndClose(name);
            map->Hide();
            uiSetCursor(0);
            map->Close();
            chatSetMapLink(0);
            uiGarbageCollect();
            g_mapUp = false;
            uiRunScript("game.onmapdeactivate()");
        }
    }
    tutorialPost(TUT_EVENT_MAP, {int32_t(TUT_MAP_TOGGLE)});
    uiGarbageCollect();
    return 0;
}

// Closes the map without a toggle: it ignores the lock, posts no tutorial event and runs no page
// script. It may be called when nothing is open.
void uiMapHideIngameMap(bool force)
{
    for (const char* name : {"fullmap", "report", "waypoint", "mapcontext"})
        hideAndClose(name);
    if (Trel::View* map = uiFindView("ingamemap")) {
        map->Hide();
        uiSetCursor(0);
        // Without force and with a mode other than 0 the view is hidden but stays loaded.
        if (force || fsGetMode() == 0)
            map->Close();
    }
    chatSetMapLink(0);
    uiGarbageCollect();
    g_mapUp = false;
}

// Searches the whole viewport for the name itself and, unlike mapOf, does not go on to a child
// called "mapview". Returns null for a null name, an unknown view or a view of another class.
SuperCellMapView* uiMapFind(const char* name)
{
    Trel::View* root = uiGetViewport();
    return root && name ? dynamic_cast<SuperCellMapView*>(root->FindView(name)) : nullptr;
}

// A press starts a continuous zoom on each of the loaded maps and the release stops it with
// direction 0. Any code other than the zoom-in key counts as zooming out.
int mapZoomKeyHandler(int pressed, int code)
{
    const int direction = code == IMAP_MOM_UI_MAP_ZOOMIN ? 1 : -1;
    for (const char* name : {"ingamemap", "minimap", "fullmap"})
        if (SuperCellMapView* m = mapOf(name))
            m->SetZoomDirection(pressed ? direction : 0);
    // The scale is still changing while the key is held, so the preference is written on release.
    if (pressed)
        return 1;
    if (auto* minimap = dynamic_cast<SuperCellMapView*>(uiFindView("minimap")))
        prefSetFloat("hud.minimap.scale", minimap->Scale());
    return 1;
}

void mapSaveMinimapScale()
{
    if (SuperCellMapView* m = mapOf("minimap"))
        prefSetFloat("hud.minimap.scale", m->Scale());
}

// ---- tutorial ownership changes ----------------------------------------------------------------

void uiMapStratUpdate(StratDB::StratObject* object, int owner, int flags)
{
    TutorialManager* tutorial = TutorialManager::GetInstance();
    if (!object || !tutorial || !tutorial->IsRunning())
        return;
    const int32_t now = int32_t(gmlpFrameTime);
    if (owner > 0)
        object->SetCountry(owner);
    object->updateTime = now;
    std::vector<StratDB::StratObject*> all;
    StratDB::StratObject::CollectMatching(all, -1, -1, -1, object);
    int value = owner;
    for (StratDB::StratObject* o : all) {
        o->updateTime = now;
        if (value > 0) {
            o->SetCountry(value);
        } else {
            // With no new owner and negative flags only the update times are refreshed; the
            // building states stay as they are.
            if (flags < 0)
                continue;
            value = rnmainOnline ? o->Country : o->OriginalCountry;
        }
        trnSetBuildingState(o->SupercellX, o->SupercellY, int(o->Id), value, flags);
    }
    Trel::Message message(kUpdate);
    message.addLong("sx", object->SupercellX);
    message.addLong("sy", object->SupercellY);
    message.addLong("id", int32_t(object->Id));
    message.addLong("owner", rnmainOnline ? object->Country : object->OriginalCountry);
    message.addLong("flags", int32_t(object->GetStratFlags(false)));
    if (GameClient* client = GameClient::existing())
        client->PostStratEvent(message);
}

// ---- blinking icons ---------------------------------------------------------------------------

void mapUpdateMinimap(uint64_t id, int kind, uint64_t seconds, uint64_t until)
{
    netJournal("mapUpdateMinimap %llu %d %llu %llu", (unsigned long long)id, kind, (unsigned long long)seconds,
               (unsigned long long)until);
    for (const char* name : {"ingamemap", "minimap", "fullmap"}) {
        // Recorded before the view is looked up, so the end time is kept even if no map is open.
        // Repeating it for each name writes the same value.
        if (until != 0 && uiInGame() && kind == 4)
            g_blink[id] = int32_t(until);
        SuperCellMapView* view = mapOf(name);
        if (!view)
            continue;
        // Loops over a copy of the layer list, and below over a copy of the index. The copies hold
        // references, so a blink call that changes the originals cannot break the loops.
        for (const auto& layer : std::vector<Trel::ref_ptr<SuperCellMapView::Renderer>>(view->Renderers())) {
            auto* players = dynamic_cast<PlayerLayer*>(layer.get());
            if (!players)
                continue;
            for (const auto& [key, object] : std::map<PlayerLayer::Key, Trel::ref_ptr<VehicleMapObject>>(players->index)) {
                // The id is only the first half of the key, so several objects can match and the
                // loop runs on after a hit.
                if (key.first != id)
                    continue;
                if (kind == 1)
                    object->Blink(view, float(seconds));
                else
                    object->BlinkForEvent(view, kind);
            }
        }
    }
}

// 0 stands for an id without an entry.
int32_t mapBlinkUntil(uint64_t id)
{
    auto it = g_blink.find(id);
    return it == g_blink.end() ? 0 : it->second;
}

void mapClearBlinkTable() { g_blink.clear(); }

// ---- waypoints --------------------------------------------------------------------------------

void uiMapActivateWaypoint(uint64_t name)
{
    if (GameClient* client = GameClient::existing())
        client->SelectWaypoint(name);
}

// Builds a local waypoint. The text serves three purposes: its packed form becomes both id and
// owner, and the text itself is copied as the notes.
Waypoint mapMakeWaypoint(int kind, int subKind, int x, int y, const char* text)
{
    Waypoint w;
    w.local = 1;
    const PackedName id = pnameEncode(text ? text : "");
    w.id = id;
    w.owner = id;
    w.type = uint32_t(kind);
    w.second = uint8_t(subKind);
    w.x = x;
    w.y = y;
    w.created = uint32_t(nurlClockSeconds);
    mapCopyWaypointNotes(w.text, text);
    w.flag = 0;
    return w;
}

// The first argument is unused; the waypoint's id comes from the text, as mapMakeWaypoint sets it.
void uiMapAddWaypoint(uint64_t, int kind, int subKind, int x, int y, const char* text)
{
    if (GameClient* client = GameClient::existing())
        client->SetWaypoint(mapMakeWaypoint(kind, subKind, x, y, text));
}

void uiMapRemoveWaypoint(uint64_t name)
{
    if (GameClient* client = GameClient::existing())
        client->SendWaypointControl(name);
}

void uiMapClearWaypoints()
{
    // Carries the opposite marks to mapMakeWaypoint, local 0 and flag 1, and goes to
    // ProcessWaypoint instead of SetWaypoint.
    Waypoint w;
    w.local = 0;
    w.created = uint32_t(nurlClockSeconds);
    w.flag = 1;
    if (GameClient* client = GameClient::existing())
        client->ProcessWaypoint(w, uint32_t(-1));
}
