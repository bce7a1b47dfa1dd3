// The game client's waypoints and reports on the map: icons by type, labels, fading ages, hover
// texts, and deletion through the client when they age out.
#include "map/mapplayers.h"

#include "core/pname.h"
#include "core/pref.h"
#include "hud/pers.h"
#include "net/vy7client.h"
#include "nurl/nurl.h"
#include "trel/viewport.h"
#include "ui/ui.h"
#include "ui/uiloc.h"
#include "veh/veh.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Each frame WaypointLayer::Render matches the client's waypoint list to map objects by handle,
// creates or refreshes them and clears their stale mark, then has them drawn.
// WaypointMapObject::Draw ages its record, draws icon and label, and marks itself stale again, so
// an object the next Render does not find in the list removes itself when drawn. Expired records
// are also reported to the client through SendWaypointControl. Render must come before Draw,
// because it leaves the frame's map transform in the layer for the objects to share. Record
// positions are world units, divided by 12800 to give supercells.
constexpr float kSuperCell = 12800.0f;

// Widens byte by byte without decoding. The uint8_t cast stops a negative char from
// sign-extending: byte 0xE9 becomes U+00E9, not U+FFE9. A null text gives an empty string.
std::u16string wide(const char* text)
{
    std::u16string out;
    for (const char* c = text; c && *c; ++c)
        out.push_back(char16_t(uint8_t(*c)));
    return out;
}

std::u16string number(long long n) { return wide(std::to_string(n).c_str()); }

void copyCell(const float from[4][2], float to[4][2])
{
    // Array parameters are pointers here, so sizeof to would give a pointer's size; the eight
    // floats are counted out instead.
    std::memcpy(to, from, sizeof(float) * 8);
}

// Corners run in the same order as the quad in mapDrawPixelCell; another order would turn or
// mirror the icon.
const float kWhole[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// An icon's side in supercells at k pixels a supercell: 16 pixels, three quarters of that
// counted as a pixel on a view over 2000 wide.
float iconSide(SuperCellMapView* view, float k)
{
    // At 64 pixels a supercell the side is 16 / 64 = 0.25; on a view over 2000 wide it is 16 / 48
    // = 0.333, about 21 pixels on screen.
    const float p = view->Width() > 2000 ? k * 0.75f : k;
    return 16 / p;
}

// The two texts are the same up to their ends (at most the field's size: a text without an end
// compares as far as the field goes). Eight characters at a time: most notes are short.
bool sameText(const char (&a)[sizeof Waypoint::text], const char (&b)[sizeof Waypoint::text])
{
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    size_t at = 0;
    for (; at + 8 <= sizeof a; at += 8) {
        uint64_t wa, wb;
        std::memcpy(&wa, a + at, 8);
        std::memcpy(&wb, b + at, 8);
        // The lowest flagged byte is the first 0 of a (flags above it may be false).
        const uint64_t ends = (wa - kOnes) & ~wa & kHighs;
        // No 0 in these eight characters of a, so all of them count; a 0 in b alone already makes
        // the words differ.
        if (!ends) {
            if (wa != wb)
                return false;
            continue;
        }
        // Relies on the first character being the word's lowest byte. With the 0 in the third byte
        // the flag is bit 23, so bits is 24 and the mask 0xFFFFFF: two characters and the end are
        // compared, and whatever follows is ignored. A 0 in the eighth byte gives 64, where the
        // shift would be undefined, hence the separate all-ones case.
        const int bits = __builtin_ctzll(ends) + 1; // through the 0's top bit
        const uint64_t upTo = bits >= 64 ? ~0ull : (1ull << bits) - 1;
        return ((wa ^ wb) & upTo) == 0;
    }
    // Takes the characters left over when the field's size is not a multiple of eight.
    for (; at < sizeof a; ++at) {
        if (a[at] != b[at])
            return false;
        if (a[at] == 0)
            return true;
    }
    return true;
}

// Most frames bring every record unchanged: comparing the short notes is cheaper than copying
// the whole record.
bool sameRecord(const Waypoint& a, const Waypoint& b)
{
    // The cheap fields come first, so the text is read only when all of them match. A field added
    // to Waypoint must be added here too, or a change in it alone would never reach the map
    // object.
    return a.id == b.id && a.owner == b.owner && a.local == b.local && a.type == b.type && a.second == b.second &&
           a.x == b.x && a.y == b.y && a.created == b.created && a.flag == b.flag && sameText(a.text, b.text);
}

void subtypeCell(uint8_t subtype, float cell[4][2])
{
    // Subtypes without a case of their own, 0 and 4 among them, get this cell.
    float u = 0.25f, v = 0.5f;
    switch (subtype) {
    case 1: u = 0, v = 0.75f; break;
    case 2: u = 0, v = 0.5f; break;
    case 3: u = 0.25f, v = 0.75f; break;
    case 5: u = 0.5f, v = 0.75f; break;
    case 6: u = 0.5f, v = 0.5f; break;
    case 7: u = 0.75f, v = 0.75f; break;
    case 8: u = 0.75f, v = 0.5f; break;
    case 9: u = 0, v = 0.25f; break;
    case 10: u = 0.25f, v = 0.25f; break;
    default: break;
    }
    mapSheetCell(u, v, cell);
}

} // namespace

void mapSheetCell(float u, float v, float cell[4][2])
{
    // The sheet is four cells by four, so u and v are the cell's low corner in steps of 0.25.
    const float c[4][2] = {{u, v}, {u + 0.25f, v}, {u + 0.25f, v + 0.25f}, {u, v + 0.25f}};
    copyCell(c, cell);
}

// The colour is packed with red in the lowest byte: 0xFF gives pure red (1, 0, 0) and 0xFFFF
// yellow (1, 1, 0). Bits above the third byte are ignored.
void mapPrefColour(const char* key, int32_t fallback, float rgb[3])
{
    const uint32_t c = uint32_t(prefGetInt(key, fallback));
    rgb[0] = float(c & 0xFF) / 255.0f;
    rgb[1] = float((c >> 8) & 0xFF) / 255.0f;
    rgb[2] = float((c >> 16) & 0xFF) / 255.0f;
}

void mapDrawCell(SuperCellMapView* view, int texture, float px, float py, float side, const float cell[4][2])
{
    Trel::GraphicsContext* gc = view ? view->GetGraphicsContext() : nullptr;
    if (!gc)
        return;
    float x, y;
    view->MapToView(px, py, &x, &y);
    // side is in supercells and the pixel version wants half a side: 0.25 at 64 pixels a supercell
    // gives 8.
    mapDrawPixelCell(gc, texture, x, y, side * view->PixelsPerSuperCell() / 2, cell);
}

// x and y are the centre and h half the side, in view pixels. A negative texture draws a plain
// square in the current colour.
void mapDrawPixelCell(Trel::GraphicsContext* gc, int texture, float x, float y, float h, const float cell[4][2])
{
    const Trel::Point quad[4] = {{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}};
    if (texture >= 0) {
        gc->EnableTexturing();
        gc->BindTexture(texture);
        gc->DrawQuad(quad, cell);
    } else {
        gc->DisableTexturing();
        gc->DrawQuad(quad, nullptr);
    }
}

// ---- the objects ------------------------------------------------------------------------------

WaypointMapObject::WaypointMapObject(WaypointLayer* owner, const Waypoint& w) : record(w), layer(owner)
{
    visible = true;
    std::string handle = pnameText(record.id);
    std::string key = "waypoints.";
    for (char c : handle)
        key.push_back(char(std::tolower(uint8_t(c))));
    const char16_t* text = uiLocString(key.c_str());
    // A null text or one starting with '?' is passed over, and the handle itself, in its own case,
    // becomes the label.
    label = text && text[0] != u'?' ? std::u16string(text) : wide(handle.c_str());
}

uint32_t WaypointMapObject::Age() const
{
    // Widened to 64 bits before subtracting, so the difference cannot wrap; a creation time ahead
    // of the clock counts as age 0.
    const int64_t age = int64_t(nurlClockSeconds) - int64_t(int32_t(record.created));
    return age > 0 ? uint32_t(age) : 0;
}

bool WaypointMapObject::TypeHasLabel(uint32_t type)
{
    switch (type) {
    case 3:
    case 14:
    case 15:
    case 16:
    case 17:
        return false;
    default:
        return true;
    }
}

// False means there is nothing to draw: the layer is gone, the type has no icon, or the icon has
// faded out. Type 3 fades over 600 seconds and type 16 over 120, so a type 3 at 150 seconds has
// alpha 0.75. On false, texture and rgba may be unset.
bool WaypointMapObject::Icon(int* texture, float rgba[4], float cell[4][2]) const
{
    if (!layer)
        return false;
    const float age = float(Age());
    auto set = [&](int t, float r, float g, float b, float a) {
        *texture = t;
        rgba[0] = r, rgba[1] = g, rgba[2] = b, rgba[3] = a;
    };
    float rgb[3];
    copyCell(kWhole, cell);
    switch (record.type) {
    case 1: set(layer->markerTexture, 0, 0, 1, 0.9f); break;
    case 2:
    case 8:
    case 10: set(layer->waypointTexture, 0, 0, 1, 1); break;
    case 3:
        mapPrefColour("app.enemycolor", 0xFF, rgb);
        set(layer->vehiclesTexture, rgb[0], rgb[1], rgb[2], 1 - age / 600);
        subtypeCell(record.second, cell);
        break;
    case 4:
    case 9: set(layer->waypointTexture, 1, 0, 0, 1); break;
    case 13: set(layer->targetTexture, 1, 1, 1, 1); break;
    case 14:
    case 15:
        mapPrefColour(record.type == 14 ? "app.enemycolor" : "app.friendlycolor", record.type == 14 ? 0xFF : 0xFFFF, rgb);
        set(layer->vehiclesTexture, rgb[0], rgb[1], rgb[2], 1);
        subtypeCell(record.second, cell);
        break;
    case 16:
        set(layer->vehiclesTexture, 1, 1, 1, 1 - age / 120);
        mapSheetCell(0.75f, 0.75f, cell);
        break;
    default: return false;
    }
    return rgba[3] > 0;
}

void WaypointMapObject::remove()
{
    // The layer may hold the last reference.
    Trel::ref_ptr<WaypointMapObject> keep = this;
    // Without a layer there is nothing to leave, and the call does nothing.
    if (layer)
        layer->Forget(this);
}

void WaypointMapObject::Draw(SuperCellMapView* view)
{
    GameClient* client = GameClient::existing();
    const uint32_t age = Age();
    const uint32_t type = record.type;
    // The stale mark makes the object go in this same Draw, even when there is no client to tell.
    auto drop = [&] {
        if (client)
            client->SendWaypointControl(record.id);
        stale = true;
    };
    if (record.local) {
        // Local records of these two types blink, switching once more than 500 ticks of mapClock
        // have passed.
        if (type == 1 || type == 3) {
            const int32_t now = mapClock();
            if (now - lastToggle > 500) {
                blinkPhase = !blinkPhase;
                lastToggle = now;
            }
        }
        if ((record.flag && age > 29) || (type == 16 && age >= 120))
            drop();
    } else {
        // Undoes a blink left in its dark phase if the record was local before.
        blinkPhase = true;
        if ((type == 3 && age >= 600) || (type == 17 && age >= 30))
            drop();
    }
    if (stale) {
        remove();
        return;
    }
    // Set ahead of the early returns below, so an object that is hidden or blinked out still goes
    // once its record leaves the list.
    stale = true;
    // Outside the game only a mission leader sees every type; others see just 8 and 9.
    if (!uiInGame() && !(client && client->IsMissionLeader()) && type != 8 && type != 9)
        return;
    if (!blinkPhase || !view)
        return;
    Trel::GraphicsContext* gc = view->GetGraphicsContext();
    if (!gc)
        return;
    // The layer's transform of this frame, or the view's own for a lone object.
    float ox = layer ? layer->penX : 0, oy = layer ? layer->penY : 0, k = layer ? layer->penK : 0;
    float side = layer ? layer->penSide : 0;
    // The layer's transform holds only for the view it last rendered; any other view needs its
    // own.
    if (!layer || layer->lastView != view) {
        view->MapToView(0, 0, &ox, &oy);
        k = view->PixelsPerSuperCell();
        side = iconSide(view, k);
    }
    const float px = float(record.x) / kSuperCell, py = float(record.y) / kSuperCell;
    int texture = -1;
    float rgba[4], cell[4][2];
    if (Icon(&texture, rgba, cell)) {
        gc->SetColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        mapDrawPixelCell(gc, texture, ox + px * k, oy + py * k, side * k / 2, cell);
    }
    if (!label.empty() && TypeHasLabel(type)) {
        // The selected waypoint's label is green, the others white.
        const float g = client && client->GetSelectedWaypointId() == record.id ? 0.0f : 1.0f;
        gc->SetColor(g, 1, g, 1);
        const float tx = ox + (px + side / 2) * k, ty = oy + (py - side / 2) * k;
        gc->Translate(tx, ty);
        gc->DrawTextW(view->GetFont(), label.c_str());
        // The translation is taken back by hand, or the next object would be drawn shifted.
        gc->Translate(-tx, -ty);
    }
    gc->SetColor(1, 1, 1, 1);
}

// mx and my are in supercells, like px and py, and the edges count as hits. At 64 pixels a
// supercell the box reaches 0.125 to each side.
bool WaypointMapObject::HitTest(SuperCellMapView* view, float mx, float my)
{
    if (!view)
        return false;
    const float half = 16 / view->PixelsPerSuperCell() / 2;
    const float px = float(record.x) / kSuperCell, py = float(record.y) / kSuperCell;
    return mx >= px - half && mx <= px + half && my >= py - half && my <= py + half;
}

std::u16string WaypointMapObject::HoverText() const
{
    std::u16string text;
    const uint32_t age = Age();
    if (record.type == 3) {
        text = uiLocString("waypoints.reportedby");
        text += u' ';
        text += pnameTextWide(record.owner);
        text += u' ';
        if (age <= 120) {
            // Seconds up to 120, then whole minutes rounded down: 179 seconds reads as 2.
            text += number(age) + u' ';
            text += uiLocString("waypoints.secondsago");
        } else {
            text += number(age / 60) + u' ';
            text += uiLocString("waypoints.minutesago");
        }
        if (record.text[0])
            text += u" - " + std::u16string(uiToWide(record.text));
    } else if (record.type == 10) {
        text = uiLocString("waypoints.mspawn.tip");
    } else {
        text = std::u16string(uiToWide(record.text));
    }
    if (uiInGame()) {
        const Vehicle* own = persGetPlayerVehicle();
        // The vehicle's own third coordinate is passed for the target.
        const long long d = own ? (long long)(vehDistanceTo(own, record.x, record.y, vehPosition(own)[2])) : -1;
        text += u"  (";
        text += uiLocString("common.map.wpdistance");
        text += u": " + number(d) + u" m)";
    }
    return text;
}

void WaypointMapObject::Hover(SuperCellMapView* view, int state)
{
    // State 2 is the pointer leaving; any other state counts as over the object. Repeats return
    // early, so the text is built on entry and does not count on while the pointer rests.
    const bool now = state != 2;
    if (now == hovered)
        return;
    hovered = now;
    if (!view)
        return;
    if (state == 2) {
        view->SetTooltip(u"");
        if (Trel::Viewport* vp = view->GetViewport())
            vp->EndDrag();
        return;
    }
    view->SetTooltip(HoverText().c_str());
}

// ---- the layer --------------------------------------------------------------------------------

WaypointLayer::WaypointLayer() { minScale = 0; }

WaypointLayer::~WaypointLayer()
{
    // Objects may outlive the layer through other references; a null layer keeps them from
    // reaching back into it.
    for (auto& [handle, object] : index)
        object->layer = nullptr;
}

WaypointMapObject* WaypointLayer::Find(uint64_t handle) const
{
    auto it = index.find(handle);
    return it == index.end() ? nullptr : it->second.get();
}

// The caller must hold a reference, since the object is still written after both the list and the
// index have let it go. byPosition_ may keep it a while longer, which is why indexed is cleared.
void WaypointLayer::Forget(WaypointMapObject* object)
{
    objects->Remove(object);
    auto it = index.find(object->record.id);
    // An entry under this handle that now belongs to another object stays.
    if (it != index.end() && it->second.get() == object)
        index.erase(it);
    object->indexed = false;
}

WaypointMapObject* WaypointLayer::findAt(size_t position, uint64_t handle)
{
    // The position is only a guess from the last frame that saves the lookup while the list keeps
    // its order; a forgotten or moved object fails the checks and the index decides.
    if (position < byPosition_.size()) {
        WaypointMapObject* o = byPosition_[position].get();
        if (o && o->indexed && o->layer == this && o->record.id == handle)
            return o;
    }
    return Find(handle);
}

void WaypointLayer::clearVehicleMarkers()
{
    GameClient* client = GameClient::existing();
    if (!client || !persGetPlayerVehicle())
        return;
    const NurlObjectId& place = client->GetSpawnNotify().spawnPlace;
    // The place's parts are packed into two words for a quick comparison. The uint16_t casts keep
    // a negative part from spilling into the bits above it.
    const uint64_t now[2] = {uint64_t(place.id) << 32 | place.second,
                             uint64_t(uint16_t(place.tagged.a)) << 32 | uint64_t(uint16_t(place.tagged.b)) << 16 | place.tagged.tag};
    // Once on first use and again whenever the vehicle comes from another strategic object.
    if (!firstUse && markerPlaceKnown_ && now[0] == markerPlace_[0] && now[1] == markerPlace_[1])
        return;
    firstUse = false;
    markerPlaceKnown_ = true;
    markerPlace_[0] = now[0], markerPlace_[1] = now[1];
    // A copy, because each SendWaypointControl can change the client's list during the walk.
    const std::vector<Waypoint> copy = client->GetWaypoints();
    for (const Waypoint& w : copy)
        if (w.type == 14 || w.type == 15)
            client->SendWaypointControl(w.id);
}

void WaypointLayer::Render(SuperCellMapView* view, int32_t, int32_t, int32_t, int32_t)
{
    lastView = view;
    GameClient* client = GameClient::existing();
    if (client) {
        // Done before the list is taken below, as it may delete from it.
        clearVehicleMarkers();
        // Deleting changes the list: what is seen for deletion goes after the walk.
        std::vector<uint64_t> deleted;
        const std::vector<Waypoint>& list = client->GetWaypoints();
        byPosition_.resize(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            const Waypoint& w = list[i];
            WaypointMapObject* object = findAt(i, w.id);
            if (object) {
                if (!sameRecord(object->record, w))
                    object->record = w;
            } else if (w.type == 12) {
                // A type 12 record not yet on the map never gets an object; it is only handed back
                // for deletion.
                deleted.push_back(w.id);
                // Clears whatever object last held this position.
                byPosition_[i] = nullptr;
                continue;
            } else {
                Trel::ref_ptr<WaypointMapObject> made = new WaypointMapObject(this, w);
                objects->Add(made.get());
                index[w.id] = made;
                object = made.get();
            }
            object->stale = false;
            // Skips needless reference counting when the slot already holds the object.
            if (byPosition_[i].get() != object)
                byPosition_[i] = object;
        }
        for (uint64_t id : deleted)
            client->SendWaypointControl(id);
    }
    if (view) {
        view->MapToView(0, 0, &penX, &penY);
        penK = view->PixelsPerSuperCell();
        penSide = iconSide(view, penK);
    }
    // Runs without a client or view too: objects not refreshed above are still stale and leave
    // here.
    objects->Draw(view);
}
