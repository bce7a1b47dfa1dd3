// The map's script faces: the "mapview" element (position, scale, selection, filters, layers,
// finding objects, panning, high-command links and the waypoints and reports made, approved,
// deleted and activated through the game client) and the "cpmapobject" objects it hands out.
#include "map/mapscript.h"

#include "map/frontlines.h"
#include "map/map.h"
#include "map/mapcp.h"
#include "map/maplayers.h"
#include "map/mapplayers.h"

#include "app/rnmain.h"
#include "core/pname.h"
#include "hud/pers.h"
#include "net/strat.h"
#include "net/vy7client.h"
#include "nurl/nurl.h"
#include "trel/message.h"
#include "ui/chat.h"
#include "ui/jsrecords.h"
#include "ui/jsworld.h"
#include "veh/veh.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <type_traits>
#include <vector>

namespace {

// Lets scripts read and drive the map view, and wraps the map's objects for them. Each script
// function recovers its native element, reads its arguments through tolerant helpers, and then
// acts on the view, on one of its layers or on the game client. Waypoint changes go to the client
// as requests; the wrappers read the records held by the waypoint layer. Natives kept across calls
// are taken with hold and given back with drop, which pair a reference with a script root.
// Wrappers can outlive what they show, so they check the object and its layer before answering.
template <class T>
T* hold(T* object)
{
    if (object) {
        object->ref();
        object->AddRoot();
    }
    return object;
}

// Without a context the engine is gone and must not be touched. Its teardown finalised every
// script object, and that released each native of a script class whatever its holders: only
// the arrays, whose script objects are plain arrays, are still ours to release.
template <class T>
void drop(T*& object)
{
    // Null is accepted, and the pointer is cleared at the end, so dropping the same member twice
    // does nothing the second time.
    if (!object)
        return;
    if (Trel::js::Context()) {
        // The root goes first, because giving up the reference may destroy the object.
        object->RemoveRoot();
        object->unref();
    } else if (std::is_same_v<T, Trel::js::Array>) {
        object->unref();
    }
    object = nullptr;
}

// A missing argument reads as an empty string, so callers can't tell it from an empty one that was
// passed.
std::string argText(const JS::CallArgs& args, unsigned i)
{
    if (args.length() <= i)
        return {};
    const char16_t* w = Trel::js::ToWideString(args[i]);
    const char* u = Trel::ToUtf8(w ? w : u"");
    return u ? u : "";
}

// Missing, unconvertible, NaN and infinite arguments all become 0, which keeps the later casts to
// float and integer within sensible input.
double argNumber(JSContext* cx, const JS::CallArgs& args, unsigned i)
{
    double d = 0;
    if (args.length() <= i || !JS::ToNumber(cx, args[i], &d) || !std::isfinite(d))
        return 0;
    return d;
}

// Script conversion to 32 bits wraps instead of clamping: 4294967297 becomes 1.
int32_t argInt(JSContext* cx, const JS::CallArgs& args, unsigned i)
{
    int32_t v = 0;
    if (args.length() <= i || !JS::ToInt32(cx, args[i], &v))
        return 0;
    return v;
}

// An object without a script side is handed out as null, so callers may pass the result of a
// lookup straight in.
void setObject(JS::MutableHandleValue vp, Trel::js::Object* object)
{
    if (object && object->ScriptObject())
        vp.set(object->ScriptValue());
    else
        vp.setNull();
}

// The map object wrappers share one script class, so the native type decides. A wrapper of another
// kind, or a value that is no object, gives null.
template <class T>
T* nativeOf(JS::HandleValue v)
{
    if (!v.isObject())
        return nullptr;
    return dynamic_cast<T*>(Trel::js::Object::FromScriptObject(&v.toObject()));
}

// Layers of the view, each held for the visit.
std::vector<Trel::ref_ptr<SuperCellMapView::Renderer>> layersOf(SuperCellMapView* view)
{
    return view ? view->Renderers() : std::vector<Trel::ref_ptr<SuperCellMapView::Renderer>>{};
}

// The list that held the layers is gone on return and the pointer carries no reference of its own,
// so it is meant for immediate use while the view keeps the layer.
template <class T>
T* firstLayer(SuperCellMapView* view)
{
    for (const auto& l : layersOf(view))
        if (auto* t = dynamic_cast<T*>(l.get()))
            return t;
    return nullptr;
}

bool hasHandle(const std::vector<Waypoint>& list, uint64_t handle)
{
    for (const Waypoint& w : list)
        if (w.id == handle)
            return true;
    return false;
}

// The map view's centre for linked positions; forgets the view when it goes.
class MapPositionLink : public jsPositionLink {
public:
    // The view is borrowed, not held. Once ViewDestroyed clears it, GetCentre leaves the caller's
    // values untouched and SetCentre does nothing.
    explicit MapPositionLink(SuperCellMapView* v) : view(v) {}
    void GetCentre(float* x, float* y) override
    {
        if (view)
            *x = view->CentreX(), *y = view->CentreY();
    }
    void SetCentre(float x, float y) override
    {
        if (view)
            view->SetPositionXY(x, y, true);
    }
    SuperCellMapView* view;
};

struct Kind {
    const char* name;
    uint32_t type;
    uint8_t subtype;
    char prefix; // 0: a report's
};

// A prefix of 0 is replaced at the time of use by reportPrefix, since the letter depends on
// whether the player leads the mission. The report kinds share type 3 and differ by subtype.
const Kind kKinds[] = {
    {"air", 3, 1, 0},     {"land", 3, 2, 0},    {"sea", 3, 3, 0},      {"troop", 3, 4, 0},  {"gun", 3, 5, 0},
    {"truck", 3, 6, 0},   {"danger", 3, 7, 0},  {"unknown", 3, 8, 0},  {"mortar", 3, 9, 0}, {"ppo", 3, 10, 0},
    {"rally", 2, 0, 'R'}, {"attack", 4, 0, 'A'}, {"bombard", 13, 0, 'B'},
};

// Names must match exactly, case included. An unknown one is no error: it yields type 0 with the R
// prefix.
Kind kindOf(const std::string& name)
{
    for (const Kind& k : kKinds)
        if (name == k.name)
            return k;
    return Kind{"", 0, 0, 'R'};
}

// Reports of the mission leader get C handles.
char reportPrefix()
{
    const Vehicle* own = persGetPlayerVehicle();
    return own && (own->relations & VEH_IS_MY_MISS_LEADER) ? 'C' : 'R';
}

// 0 stands for no name when the player has no vehicle.
uint64_t ownCallsign()
{
    const Vehicle* own = persGetPlayerVehicle();
    return own ? own->callsignKey : 0;
}

// A copy of a report as the leader's own, under a new handle.
Waypoint approved(const Waypoint& w, uint64_t handle)
{
    // The original owner and creation time are kept, so the report still shows who made it and how
    // old it is. The present clock fills in just when the time is 0. The last text byte is forced
    // to zero so the notes end within the buffer whatever was received.
    Waypoint c;
    c.local = 1;
    c.id = handle;
    c.owner = w.owner;
    c.type = w.type;
    c.second = w.second;
    c.x = w.x, c.y = w.y;
    std::memcpy(c.text, w.text, sizeof c.text);
    c.text[sizeof c.text - 1] = 0;
    c.created = w.created ? w.created : uint32_t(nurlClockSeconds);
    c.flag = 1;
    return c;
}

jsMapView* thisMap(const JS::CallArgs& args) { return Trel::js::NativeThis<jsMapView>(args); }

// ---- the functions ----------------------------------------------------------------------------

bool map_stratfilter(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsMapView* self = thisMap(args);
    if (!self || args.length() < 2)
        return false;
    args.rval().setUndefined();
    // An undefined name or value leaves the filters as they are, and the call still succeeds.
    if (args[0].isUndefined() || args[1].isUndefined())
        return true;
    const std::string name = argText(args, 0), value = argText(args, 1);
    // The filter goes to each strategic object layer and each front line layer of the view, so the
    // two stay in step.
    for (const auto& l : layersOf(self->Map()))
        if (auto* cp = dynamic_cast<CPRenderer*>(l.get()))
            cp->SetFilter(name.c_str(), value.c_str());
        else if (auto* front = dynamic_cast<FrontLines*>(l.get()))
            front->SetFilter(name.c_str(), value.c_str());
    return true;
}

bool map_enablelayer(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsMapView* self = thisMap(args);
    if (!self)
        return false;
    args.rval().setUndefined();
    if (args.length() < 1)
        return true;
    const std::string name = argText(args, 0);
    // A missing second argument reads as 0, so calling this with a name alone turns the layer off.
    // The search ends at the first layer with that name.
    const bool on = argInt(cx, args, 1) != 0;
    for (const auto& l : layersOf(self->Map())) {
        if (l->name == name) {
            l->enabled = on;
            break;
        }
    }
    return true;
}

bool map_findcpobject(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsMapView* self = thisMap(args);
    if (!self || args.length() < 1)
        return false;
    args.rval().setNull();
    jsStratObject* so = jsStratObject::FromValue(args[0]);
    // An argument that is no strategic object fails the call, while a missing layer or an object
    // not on the map gives null.
    if (!so)
        return false;
    const StratDB::StratObject* strat = so->Strat();
    CPRenderer* layer = firstLayer<CPRenderer>(self->Map());
    if (!strat || !layer)
        return true;
    // A new wrapper is made on each call, so two finds of the same place give script objects that
    // don't compare equal.
    if (StratMapObject* found = layer->FindObject(CPKey::Of(*strat)))
        setObject(args.rval(), new jsCPObject(found));
    return true;
}

bool map_addlayer(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsMapView* self = thisMap(args);
    if (!self || args.length() < 1)
        return false;
    const std::string text = argText(args, 0);
    args.rval().setUndefined();
    jsMapView::AddLayerMarkup(self->Map(), text.data(), text.size());
    return true;
}

bool map_addwaypoint(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // The result is set before the checks, so the paths that fail leave false behind. Being online
    // with a live client is a precondition.
    args.rval().setBoolean(false);
    jsMapView* self = thisMap(args);
    GameClient* client = GameClient::existing();
    if (!self || !client || !rnmainIsOnline() || args.length() < 3)
        return false;
    const Kind kind = kindOf(argText(args, 0));
    const float sx = float(argNumber(cx, args, 1)), sy = float(argNumber(cx, args, 2));
    const std::string handle = argText(args, 3), notes = argText(args, 4);
    float wx = 0, wy = 0;
    // The script passes view pixels. Without a map the position stays at 0, 0 and the waypoint is
    // still sent.
    if (SuperCellMapView* map = self->Map())
        map->ScreenToWorld(sx, sy, &wx, &wy);
    Waypoint w;
    w.local = 1;
    // An explicit handle is encoded as given; an empty or missing one takes the first free number
    // for the kind's letter.
    w.id = handle.empty() ? jsMapView::NextHandle(kind.prefix ? kind.prefix : reportPrefix()) : pnameEncode(handle.c_str());
    w.owner = ownCallsign();
    w.type = kind.type;
    w.second = kind.subtype;
    // The fraction is cut off towards zero: 1234.9 is stored as 1234.
    w.x = int32_t(wx);
    w.y = int32_t(wy);
    w.created = uint32_t(nurlClockSeconds);
    mapCopyWaypointNotes(w.text, notes.c_str());
    w.flag = 1;
    client->SetWaypoint(w);
    args.rval().setBoolean(true);
    return true;
}

bool map_deletewaypoint(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() < 1)
        return false;
    args.rval().setUndefined();
    jsWaypointObject* w = jsWaypointObject::FromValue(args[0]);
    GameClient* client = GameClient::existing();
    // The request is sent by handle and nothing is removed here.
    if (w && w->MapObject() && client)
        client->SendWaypointControl(w->MapObject()->record.id);
    return true;
}

bool map_approvewaypoint(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!thisMap(args) || args.length() < 1)
        return false;
    args.rval().setUndefined();
    jsWaypointObject* w = jsWaypointObject::FromValue(args[0]);
    GameClient* client = GameClient::existing();
    if (!w || !w->MapObject() || !client)
        return true;
    // A copy by value, because the record is still needed after the old handle's control request
    // has gone out.
    const Waypoint old = w->MapObject()->record;
    // Approval applies to records with both marks set; others are left alone without an error.
    if (!old.local || !old.flag)
        return true;
    // The old handle is withdrawn first and the copy set second, so the report moves to its C
    // handle instead of standing beside it.
    client->SendWaypointControl(old.id);
    client->SetWaypoint(approved(old, jsMapView::NextHandle('C')));
    return true;
}

bool map_getnexthandle(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!thisMap(args) || args.length() < 1)
        return false;
    const std::string kind = argText(args, 0);
    // Other kinds give prefix 0 and with it the text of the empty name 0. A handle is not reserved
    // by asking: a second call gives the same one until a waypoint uses it.
    const char prefix = kind == "rally" ? 'R' : kind == "attack" ? 'A' : kind == "mortar" ? 'M' : 0;
    args.rval().set(Trel::js::ToJSStringA(pnameText(prefix ? jsMapView::NextHandle(prefix) : 0)));
    return true;
}

bool map_setactivewaypoint(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (args.length() < 1)
        return false;
    args.rval().setUndefined();
    jsWaypointObject* w = jsWaypointObject::FromValue(args[0]);
    GameClient* client = GameClient::existing();
    if (w && w->MapObject() && client)
        client->SelectWaypoint(w->MapObject()->record.id);
    return true;
}

bool map_sethclinks(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsMapView* self = thisMap(args);
    if (!self)
        return false;
    args.rval().setNull();
    StrategicLayer* layer = firstLayer<StrategicLayer>(self->Map());
    if (!layer || args.length() < 1)
        return true;
    // A brigade is tried before a strategic object. Any other argument leaves the links as they
    // were, and the script gets null in each case.
    if (jsBrigade* b = jsBrigade::FromValue(args[0]))
        SetLinksUnit(layer, b->Record().unitID);
    else if (jsStratObject* s = jsStratObject::FromValue(args[0]))
        SetLinksStratObject(layer, FindStratObject(s->Id()));
    return true;
}

bool map_panto(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsMapView* self = thisMap(args);
    if (!self || args.length() < 2)
        return false;
    args.rval().setUndefined();
    const float x = float(argNumber(cx, args, 0)), y = float(argNumber(cx, args, 1));
    const float s = float(argNumber(cx, args, 2));
    // Unreadable coordinates arrive here as 0, so a target of 0, 0 counts as none and the map
    // stays put. A missing third argument is passed on as 0.
    if ((x != 0 || y != 0) && self->Map())
        self->Map()->SetPanPositionXY(x, y, s);
    return true;
}

bool map_findmapobjects(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsMapView* self = thisMap(args);
    if (!self || args.length() < 2)
        return false;
    args.rval().setNull();
    Trel::js::Array* out = self->ObjectArray();
    if (!out)
        return true;
    // The same array serves each call, so a script that needs an earlier result must copy it
    // before searching again.
    out->clear();
    std::vector<Trel::ref_ptr<SuperCellMapView::MapObject>> found;
    if (SuperCellMapView* map = self->Map())
        map->FindObjectsAt(float(argInt(cx, args, 0)), float(argInt(cx, args, 1)), found);
    uint32_t n = 0;
    for (const auto& o : found) {
        Trel::js::Object* made = nullptr;
        if (auto* s = dynamic_cast<StratMapObject*>(o.get()))
            made = new jsCPObject(s);
        else if (auto* v = dynamic_cast<VehicleMapObject*>(o.get()))
            made = new jsVehicleMapObject(v);
        else if (auto* w = dynamic_cast<WaypointMapObject*>(o.get()))
            made = new jsWaypointObject(w);
        // The position advances just for objects that got a wrapper, so the array has no holes
        // where other kinds of object were hit.
        if (made)
            out->setAt(*made, n++);
    }
    setObject(args.rval(), out);
    return true;
}

bool map_approvereports(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!thisMap(args))
        return false;
    args.rval().setUndefined();
    GameClient* client = GameClient::existing();
    if (!client)
        return true;
    unsigned n = 0;
    // The first free C number is read back out of its text so the loop can count on from it.
    std::sscanf(pnameText(jsMapView::NextHandle('C')), "C%u", &n);
    // A snapshot by value: the requests sent below can't disturb the walk or the test for taken
    // handles.
    const std::vector<Waypoint> list = client->GetWaypoints();
    std::vector<uint64_t> old;
    std::vector<Waypoint> copies;
    for (const Waypoint& w : list) {
        if (w.type != 3 || !w.local || !w.flag)
            continue;
        char handle[13];
        std::snprintf(handle, sizeof handle, "C%u", n);
        old.push_back(w.id);
        copies.push_back(approved(w, pnameEncode(handle)));
        // The number never goes back, so copies made in this call can't share a handle. With C1
        // and C3 taken, the first report gets C2; then 3 is passed over and the second gets C4.
        do {
            ++n;
            std::snprintf(handle, sizeof handle, "C%u", n);
        } while (hasHandle(list, pnameEncode(handle)));
    }
    // The old handles are all withdrawn before the first copy is set.
    for (uint64_t h : old)
        client->SendWaypointControl(h);
    for (const Waypoint& c : copies)
        client->SetWaypoint(c);
    return true;
}

bool map_deletereports(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!thisMap(args))
        return false;
    args.rval().setUndefined();
    GameClient* client = GameClient::existing();
    if (!client)
        return true;
    const bool all = args.length() >= 1 && strcasecmp(argText(args, 0).c_str(), "allwaypoints") == 0;
    // The handles are gathered first, so the sending below can't change the list while it is being
    // walked.
    std::vector<uint64_t> handles;
    for (const Waypoint& w : client->GetWaypoints()) {
        const uint32_t t = w.type;
        // Without the keyword this deletes reports, type 3. With it, type 3 is left out and the
        // listed waypoint types go instead; types in neither set, such as 8, are never touched.
        const bool pick = all ? (t == 1 || t == 2 || (t >= 4 && t <= 7) || (t >= 13 && t <= 16)) : t == 3;
        if (pick)
            handles.push_back(w.id);
    }
    for (uint64_t h : handles)
        client->SendWaypointControl(h);
    return true;
}

bool map_getposition(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!thisMap(args))
        return false;
    float x = 0, y = 0;
    // Fewer than two arguments give the position 0, 0. The object has no link to the view, so
    // changing it doesn't move the map.
    if (args.length() >= 2)
        x = float(argNumber(cx, args, 0)), y = float(argNumber(cx, args, 1));
    setObject(args.rval(), new jsPosition(x, y));
    return true;
}

bool map_findstratob(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!thisMap(args))
        return false;
    args.rval().setNull();
    const std::string name = argText(args, 0);
    if (name.empty())
        return true;
    // An empty second name is passed on as null, the same as leaving it out.
    const std::string child = args.length() >= 2 ? argText(args, 1) : std::string();
    if (StratDB::StratObject* o = FindStratObject(name.c_str(), child.empty() ? nullptr : child.c_str()))
        setObject(args.rval(), new jsStratObject(stratIdToU64(o->FullObjID)));
    return true;
}

// ---- the map objects' functions ---------------------------------------------------------------

void showMenu(SuperCellMapView* view, const char* name)
{
    if (!view)
        return;
    if (Trel::View* menu = view->FindView(name))
        menu->Show();
}

bool waypoint_onrightclick(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(true);
    // A wrapper may still be held by a script after its object left the layer; then no menu opens,
    // and the click is answered with true all the same.
    if (auto* self = Trel::js::NativeThis<jsWaypointObject>(args); self && self->MapObject() && self->MapObject()->layer)
        showMenu(self->MapObject()->layer->lastView, "waypointmenu");
    return true;
}

bool vehicle_onrightclick(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(true);
    if (auto* self = Trel::js::NativeThis<jsVehicleMapObject>(args); self && self->MapObject() && self->MapObject()->layer)
        showMenu(self->MapObject()->layer->lastView, "contactmenu");
    return true;
}

bool vehicle_setchattoplayer(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(true);
    // The layer is not needed here, so a message can be started to a player who has already left
    // the map. The name used is the one on the icon, cut to 10 characters when it was set.
    if (auto* self = Trel::js::NativeThis<jsVehicleMapObject>(args); self && self->MapObject())
        chatStartPrivateMessage(self->MapObject()->callsign.c_str());
    return true;
}

// A view of another type gets no element: the caller receives null.
Trel::Referenced* makeMapElement(const char*, Trel::View* view, Trel::Referenced* document)
{
    auto* map = dynamic_cast<SuperCellMapView*>(view);
    return map ? new jsMapView(map, dynamic_cast<Trel::DOM::ElementDOM*>(document)) : nullptr;
}

// One script class serves strategic objects, waypoints and vehicles. Scripts tell them apart by
// the objecttype property, native code by the C++ type. It must stay defined above the class
// constants copied from it.
const JSClass kMapObjectClass = Trel::js::MakeClass("cpmapobject");

} // namespace

// At most 256 bytes are kept, and a cut never splits a UTF-8 character. If the byte after the
// limit continues a character, the end moves back to where that character starts: after 255 plain
// letters, a two-byte character is dropped whole and 255 bytes remain. A text of exactly 256 bytes
// has its terminator there and is kept in full. Null gives empty notes.
void mapCopyWaypointNotes(char notes[257], const char* text)
{
    size_t n = text ? strnlen(text, 256) : 0;
    if (text && n == 256)
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    // Clearing the whole buffer first supplies the terminator and leaves no old bytes behind the
    // text.
    std::memset(notes, 0, 257);
    if (n)
        std::memcpy(notes, text, n);
}

void mapRegisterScriptClass() { Trel::RegisterScriptClass("mapview", makeMapElement); }

// ---- cpmapobject ------------------------------------------------------------------------------

const JSClass jsCPObject::kClass = kMapObjectClass;
const Trel::js::PropertySpec jsCPObject::kProperties[] = {
    {"stratobject", 0, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"objecttype", 1, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {nullptr, 0, 0},
};

jsCPObject::jsCPObject(StratMapObject* object) : Object(&kMapObjectClass, nullptr, kProperties), mapObject(object)
{
    if (!object)
        return;
    // Making the child allocates script objects and may start a collection while nothing else
    // holds this new wrapper yet.
    jsRecord::BuildRoot root(*this);
    stratObject = hold(new jsStratObject(stratIdToU64(object->strat.FullObjID)));
}

jsCPObject::~jsCPObject() { drop(stratObject); }

bool jsCPObject::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    // The child is made once in the constructor, so repeated reads give the same script object.
    // For a wrapper made without a map object it is null.
    if (id == 0)
        setObject(vp, stratObject);
    else if (id == 1)
        vp.set(Trel::js::InternString("strat"));
    return true;
}

jsCPObject* jsCPObject::FromValue(JS::HandleValue v) { return nativeOf<jsCPObject>(v); }

const Trel::js::FunctionSpec jsWaypointObject::kFunctions[] = {
    {"onrightclick", waypoint_onrightclick, 0, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};
const Trel::js::PropertySpec jsWaypointObject::kProperties[] = {
    {"objecttype", 0, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"local", 1, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"shared", 2, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"name", 3, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"notes", 4, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"position", 5, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"active", 6, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"type", 7, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"displayname", 8, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"creator", 9, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {nullptr, 0, 0},
};

jsWaypointObject::jsWaypointObject(WaypointMapObject* object)
    : Object(&kMapObjectClass, kFunctions, kProperties), mapObject(object)
{
}

jsWaypointObject::~jsWaypointObject() = default;

bool jsWaypointObject::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    // An object whose layer went answers nothing.
    WaypointMapObject* o = mapObject.get();
    if (!o || !o->layer)
        return true;
    // The values are read from the layer's current record on each access, so a wrapper kept by a
    // script follows later changes.
    const Waypoint& w = o->record;
    GameClient* client = GameClient::existing();
    switch (id) {
    case 0: vp.set(Trel::js::InternString("waypoint")); break;
    case 1: vp.setBoolean(w.local != 0); break;
    case 2: vp.setBoolean(w.flag != 0); break;
    case 3: vp.set(Trel::js::ToJSString(pnameTextWide(w.id))); break;
    case 4: vp.set(Trel::js::ToJSStringA(w.text)); break;
    // A fresh position on each read, without a link: writing to it does not move the waypoint.
    case 5: setObject(vp, new jsPosition(float(w.x), float(w.y))); break;
    // The test for 0 keeps a waypoint without a handle from passing as active while nothing is
    // selected.
    case 6: vp.setBoolean(client && w.id != 0 && client->GetSelectedWaypointId() == w.id); break;
    case 7: vp.setInt32(int32_t(w.type)); break;
    case 8: vp.set(Trel::js::ToJSString(o->label.c_str())); break;
    case 9: vp.set(Trel::js::ToJSStringA(pnameText(w.owner))); break;
    default: break;
    }
    return true;
}

jsWaypointObject* jsWaypointObject::FromValue(JS::HandleValue v) { return nativeOf<jsWaypointObject>(v); }

const Trel::js::FunctionSpec jsVehicleMapObject::kFunctions[] = {
    {"onrightclick", vehicle_onrightclick, 0, 0, 0},
    {"setchattoplayer", vehicle_setchattoplayer, 0, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};
const Trel::js::PropertySpec jsVehicleMapObject::kProperties[] = {
    {"objecttype", 0, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"callsign", 1, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {nullptr, 0, 0},
};

jsVehicleMapObject::jsVehicleMapObject(VehicleMapObject* object)
    : Object(&kMapObjectClass, kFunctions, kProperties), mapObject(object)
{
}

jsVehicleMapObject::~jsVehicleMapObject() = default;

bool jsVehicleMapObject::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    VehicleMapObject* o = mapObject.get();
    // As with waypoints, a vehicle that left its layer leaves the result untouched.
    if (!o || !o->layer)
        return true;
    if (id == 0)
        vp.set(Trel::js::InternString("vehicle"));
    else if (id == 1)
        vp.set(Trel::js::ToJSString(o->callsign.c_str()));
    return true;
}

jsVehicleMapObject* jsVehicleMapObject::FromValue(JS::HandleValue v) { return nativeOf<jsVehicleMapObject>(v); }

// ---- mapview ----------------------------------------------------------------------------------

const JSClass jsMapView::kClass = Trel::js::MakeClass("mapview", Trel::DOM::ElementDOM::kValueSlots);
// The ids must stay in the range 100 to 112, because the getter and setter hand those outside it
// to the base element. A new property needs an entry here, a case in the getter and wider limits
// in both.
const Trel::js::PropertySpec jsMapView::kOwnProperties[] = {
    {"position", 100, Trel::js::PROP_PERMANENT},
    {"scale", 101, Trel::js::PROP_PERMANENT},
    {"selectedobject", 102, Trel::js::PROP_PERMANENT},
    {"objectclicked", 103, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"mx", 104, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"my", 105, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"mouseposition", 106, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"waypoints", 107, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"activewaypoint", 108, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"reports", 109, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"overobject", 110, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"stabilized", 111, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {"mapscale", 112, Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY},
    {nullptr, 0, 0},
};
// The numbers are the declared argument counts, not a check. Each function tests the length
// itself: panto declares three and works with two.
const Trel::js::FunctionSpec jsMapView::kOwnFunctions[] = {
    {"stratfilter", map_stratfilter, 2, 0, 0},
    {"enablelayer", map_enablelayer, 2, 0, 0},
    {"findcpobject", map_findcpobject, 1, 0, 0},
    {"addlayer", map_addlayer, 1, 0, 0},
    {"addwaypoint", map_addwaypoint, 3, 0, 0},
    {"deletewaypoint", map_deletewaypoint, 1, 0, 0},
    {"approvewaypoint", map_approvewaypoint, 1, 0, 0},
    {"getnexthandle", map_getnexthandle, 1, 0, 0},
    {"setactivewaypoint", map_setactivewaypoint, 1, 0, 0},
    {"sethclinks", map_sethclinks, 1, 0, 0},
    {"panto", map_panto, 3, 0, 0},
    {"findmapobjects", map_findmapobjects, 2, 0, 0},
    {"approvereports", map_approvereports, 0, 0, 0},
    {"deletereports", map_deletereports, 1, 0, 0},
    {"getposition", map_getposition, 2, 0, 0},
    {"findstratob", map_findstratob, 2, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};

jsMapView::jsMapView(SuperCellMapView* view, Trel::DOM::ElementDOM* document)
    : ElementDOM(view, document, &kClass), mapView(view), link_(std::make_shared<MapPositionLink>(view))
{
    // The element is not yet reachable from any script, so it has to be kept through the
    // allocations that follow.
    jsRecord::BuildRoot root(*this);
    DefineProperties(kOwnProperties);
    DefineFunctions(kOwnFunctions);
    // This position is linked: a script that keeps it reads the map's present centre and moves the
    // map by writing to it. The link is shared, so it can outlast the element.
    positionObject = hold(new jsPosition(0, 0, link_));
    waypointArray = hold(new Trel::js::Array);
    reportArray = hold(new Trel::js::Array);
    objectArray = hold(new Trel::js::Array);
}

// Each member was taken with hold or is still null, and drop accepts both.
jsMapView::~jsMapView()
{
    drop(objectArray);
    drop(reportArray);
    drop(waypointArray);
    drop(overCache);
    drop(selectedCache);
    drop(positionObject);
}

void jsMapView::ViewDestroyed(Trel::View* view)
{
    // The link is cleared along with the pointer, since a position object kept by a script would
    // otherwise reach into the destroyed view. The cast holds because the constructor makes the
    // link with this type.
    if (view == mapView) {
        static_cast<MapPositionLink*>(link_.get())->view = nullptr;
        mapView = nullptr;
    }
    ElementDOM::ViewDestroyed(view);
}

// Null once the view is destroyed or the element no longer stands for it, so callers must test the
// result each time.
SuperCellMapView* jsMapView::Map() const { return mapView && GetView() == mapView ? mapView : nullptr; }

jsMapView* jsMapView::FromValue(JS::HandleValue v) { return nativeOf<jsMapView>(v); }

// Counts up from 1 and returns the first number not in the client's list: with R1 and R3 present,
// the next R handle is R2. Without a client the list is empty and the answer is number 1. Nothing
// is reserved, so the handle must be used before asking for another.
uint64_t jsMapView::NextHandle(char prefix)
{
    GameClient* client = GameClient::existing();
    static const std::vector<Waypoint> none;
    const std::vector<Waypoint>& list = client ? client->GetWaypoints() : none;
    for (unsigned n = 1;; ++n) {
        char text[16];
        std::snprintf(text, sizeof text, "%c%u", prefix, n);
        const uint64_t h = pnameEncode(text);
        if (!hasHandle(list, h))
            return h;
    }
}

void jsMapView::AddLayerMarkup(SuperCellMapView* view, const char* text, size_t size)
{
    // The parser takes its length as an int, so larger sizes are refused before the cast could
    // turn them negative.
    if (!view || !text || size == 0 || size > size_t(INT32_MAX))
        return;
    // Script text is taken as it stands: no outside files or network, no entity expansion.
    xmlDoc* doc = xmlReadMemory(text, int(size), "mapview.addlayer", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // Malformed markup gives no document and is dropped silently; the script sees no error.
    if (!doc)
        return;
    // The tree is freed right afterwards, so whatever the layer needs from the node must be copied
    // before this call returns.
    if (xmlNode* root = xmlDocGetRootElement(doc))
        uiMapAddLayer(view, reinterpret_cast<_xmlNode*>(root));
    xmlFreeDoc(doc);
}

void jsMapView::setCache(jsCPObject** cache, jsCPObject* value)
{
    // Without this test, dropping the old value could destroy the very object that is about to be
    // held.
    if (*cache == value)
        return;
    drop(*cache);
    *cache = hold(value);
}

// While the map reports the same object its wrapper is reused, so a script can compare two reads
// for equality. Objects that are not strategic read as null and leave the cache as it was.
bool jsMapView::cachedObject(JSContext*, SuperCellMapView::MapObject* object, jsCPObject** cache,
                             JS::MutableHandleValue vp)
{
    auto* strat = dynamic_cast<StratMapObject*>(object);
    if (!strat) {
        vp.setNull();
        return true;
    }
    if (!*cache || (*cache)->MapObject() != strat)
        setCache(cache, new jsCPObject(strat));
    setObject(vp, *cache);
    return true;
}

// The array is emptied and refilled on each read, in the order of the numeric handles. A script
// looping over it should keep it in a variable, because naming the property again rebuilds the
// contents with new wrappers.
void jsMapView::fillWaypoints(Trel::js::Array* array, bool reports)
{
    if (!array)
        return;
    array->clear();
    WaypointLayer* layer = firstLayer<WaypointLayer>(Map());
    if (!layer)
        return;
    uint32_t n = 0;
    // The copy holds a reference to each object while the wrappers are made, so the walk doesn't
    // depend on the layer's own index.
    const auto index = layer->index;
    for (const auto& [handle, object] : index)
        if ((object->record.type == 3) == reports)
            array->setAt(*new jsWaypointObject(object.get()), n++);
}

bool jsMapView::GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp)
{
    if (id < 100 || id > 112)
        return ElementDOM::GetProperty(cx, id, vp);
    SuperCellMapView* map = Map();
    // Without a live view the map's own properties fail, while those of the base element above
    // still work.
    if (!map)
        return false;
    GameClient* client = GameClient::existing();
    switch (id) {
    case 100: setObject(vp, positionObject); break;
    case 101: vp.setNumber(double(map->Scale())); break;
    case 102: return cachedObject(cx, map->Selected(), &selectedCache, vp);
    case 103: vp.setBoolean(map->PressTaken()); break;
    case 104: vp.setNumber(double(map->PointerX())); break;
    case 105: vp.setNumber(double(map->PointerY())); break;
    case 106: {
        float x, y;
        // The pointer is in view pixels and the script wants map positions. The result is a
        // snapshot that doesn't follow the mouse.
        map->ScreenToWorld(map->PointerX(), map->PointerY(), &x, &y);
        setObject(vp, new jsPosition(x, y));
        break;
    }
    case 107:
        fillWaypoints(waypointArray, false);
        setObject(vp, waypointArray);
        break;
    case 108: {
        vp.setNull();
        const uint64_t h = client ? client->GetSelectedWaypointId() : 0;
        WaypointLayer* layer = firstLayer<WaypointLayer>(map);
        // The client can have a waypoint selected that the layer doesn't show; the property then
        // stays null.
        if (h && layer)
            if (WaypointMapObject* o = layer->Find(h))
                setObject(vp, new jsWaypointObject(o));
        break;
    }
    case 109:
        fillWaypoints(reportArray, true);
        setObject(vp, reportArray);
        break;
    case 110: return cachedObject(cx, map->Hovered(), &overCache, vp);
    case 111: vp.setBoolean(map->IsIdle() && map->ZoomDirection() == 0); break;
    case 112: {
        // Up to 1 the value reads in kilometres, above it in metres: 0.5 gives "2 km", 1 gives "1
        // km" and 4 gives "250 m".
        const float m = map->MapScale(false);
        char text[32];
        if (m <= 1)
            std::snprintf(text, sizeof text, "%.0f km", double(1 / m));
        else
            std::snprintf(text, sizeof text, "%.0f m", double(1000 / m));
        vp.set(Trel::js::ToJSStringA(text));
        break;
    }
    default: break;
    }
    return true;
}

bool jsMapView::SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp)
{
    if (id < 100 || id > 112)
        return ElementDOM::SetProperty(cx, id, vp);
    SuperCellMapView* map = Map();
    if (!map)
        return false;
    switch (id) {
    case 100:
        // The value must be a position object; anything else is ignored without an error.
        if (jsPosition* p = jsPosition::FromValue(vp))
            map->SetPositionXY(p->GetX(), p->GetY(), true);
        break;
    case 101: {
        double s = 0;
        if (JS::ToNumber(cx, vp, &s))
            map->SetScale(float(s));
        break;
    }
    case 102:
        if (jsCPObject* o = jsCPObject::FromValue(vp)) {
            // The script's own wrapper goes into the cache, so reading the property back gives
            // that same object as long as the map keeps it selected.
            setCache(&selectedCache, o);
            map->SelectObject(o->MapObject());
        } else {
            // Null or a value of another kind clears the selection, and the cached wrapper is
            // released with it.
            drop(selectedCache);
            map->SelectObject(nullptr);
        }
        break;
    default: break;
    }
    return true;
}
