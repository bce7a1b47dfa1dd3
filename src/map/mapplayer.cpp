// The other players on the map: scenario players of the viewer's team offline; online the
// members of the viewer's mission room and the vehicles of the local simulation.
#include "map/mapplayers.h"

#include "core/pname.h"
#include "core/pref.h"
#include "hud/pers.h"
#include "map/map.h"
#include "net/vy7client.h"
#include "render/wm.h"
#include "script/scenario.h"
#include "trel/viewport.h"
#include "ui/squad.h"
#include "ui/uiloc.h"
#include "veh/veh.h"
#include "veh/vehspot.h"
#include "veh/vehtype.h"

#include <cmath>
#include <vector>

namespace {

// Keeps an icon for each other player or vehicle the viewer may see, and redraws them each frame.
// Render first brings the objects up to date, from the active scenario or else from the mission
// members and then the local vehicles, and draws them afterwards. Each source looks its object up
// in the index by key and listed flag, makes it if missing and stamps it with the clock. Draw
// judges age by that stamp and by the seen mark and has the layer forget what is no longer
// reported, so updating must come before drawing. Positions are world units; dividing by the
// supercell size gives map coordinates.
constexpr float kSuperCell = 12800.0f;

int32_t typeCategory(const VehicleType* type) { return type ? type->Type : VEH_TYPE_NONE; }
int32_t typeClass(const VehicleType* type) { return type ? type->WeaponSpec.wClass : 0; }

std::u16string cut(const char16_t* text, size_t most)
{
    std::u16string s = text ? text : u"";
    if (s.size() > most)
        s.resize(most);
    return s;
}

} // namespace

// The clock runs in milliseconds and the division drops the fraction: an end at 12500 read at
// 10000 gives 2, while an end less than a second away already gives 0.
int32_t mapPlayerHighlightSeconds(uint64_t callsign)
{
    const int32_t until = mapBlinkUntil(callsign), now = mapClock();
    return until > now ? (until - now) / 1000 : 0;
}

// ---- the objects ------------------------------------------------------------------------------

VehicleMapObject::VehicleMapObject(PlayerLayer* owner, uint64_t k) : key(k), layer(owner) { CheckSquad(); }

void VehicleMapObject::CheckSquad()
{
    GameClient* client = GameClient::existing();
    inSquad = client && client->GetSquad().members.count(pnameLower(key)) != 0;
}

// Ground classes other than 4, 6 and 7, and categories not named here, keep the cell set first,
// (0.25, 0.5).
void VehicleMapObject::IconCell(int32_t cat, int32_t cls, float* u, float* v)
{
    *u = 0.25f, *v = 0.5f;
    if (cat == VEH_TYPE_GROUND) {
        if (cls == 4)
            *u = 0, *v = 0.5f;
        else if (cls == 7)
            *u = 0.5f, *v = 0.75f;
        else if (cls == 6)
            *u = 0.5f, *v = 0.5f;
    } else if (cat == VEH_TYPE_SEA) {
        *u = 0.25f, *v = 0.75f;
    } else if (cat == VEH_TYPE_AIR) {
        *u = 0, *v = 0.75f;
    }
}

// The tests run in order of precedence, so a squad member who leads the mission gets the leader's
// colour. A listed object never reaches the grey fallback; false can come back just for an
// unlisted one without a vehicle. The colour is filled in either way.
bool VehicleMapObject::Colour(const Vehicle* vehicle, float rgb[3]) const
{
    GameClient* client = GameClient::existing();
    if (client && client->GetCurrentMission().summary.poster != 0 &&
        pnameLower(client->GetCurrentMission().summary.poster) == pnameLower(key)) {
        mapPrefColour("app.missionleadercolor", 0xFF00FF, rgb);
    } else if (inSquad) {
        mapPrefColour("app.squadcolor", 0xA9FF, rgb);
    } else if (listed) {
        mapPrefColour("app.missioncolor", 0xFFFF00, rgb);
    } else if (vehicle) {
        wmGetMarkerColorRGB(vehicle, &rgb[0], &rgb[1], &rgb[2]);
    } else {
        rgb[0] = rgb[1] = rgb[2] = 0.4f;
        return false;
    }
    return true;
}

void VehicleMapObject::Draw(SuperCellMapView* view)
{
    // Forget drops the references of the list and the index, which may be the last ones. This one
    // keeps the object alive until Draw returns.
    Trel::ref_ptr<VehicleMapObject> keep = this;
    float vx, vy;
    PlayerMapObject::OwnPosition(&vx, &vy);
    // A listed key is a callsign, an unlisted one a vehicle id stored zero-extended. The narrowing
    // cast brings negative ids back: 0xFFFFFFFB becomes -5. If a vehicle is found, its own
    // position replaces the stored one.
    const Vehicle* vehicle = listed ? vehFindByKey(key) : vehFindById(int32_t(uint32_t(key)));
    if (vehicle) {
        const double* at = vehPosition(vehicle);
        x = at[0], y = at[1], z = at[2];
    }
    const float dx = float(x) - vx, dy = float(y) - vy;
    const bool inRange = SuperCellMapView::ApproxSqrt(dx * dx + dy * dy) <= range;
    Trel::GraphicsContext* gc = view ? view->GetGraphicsContext() : nullptr;
    // Beyond its range an object is not drawn, but it still ages out below.
    if (inRange && gc) {
        gc->PushMatrix();
        float p = view->PixelsPerSuperCell();
        // The factor cancels out with the zoom, so icons keep their pixel size: 8 / 0.55 is about
        // 14.5 pixels a side, and 8 / 0.35 about 23 on views wider than 2000.
        p *= view->Width() > 2000 ? 0.35f : 0.55f;
        float rgb[3];
        // With the stamp at zero the whole clock value counts as age below, so the object goes in
        // this same frame once the clock is past the expiry.
        if (!Colour(vehicle, rgb))
            lastUpdate = 0;
        gc->SetColor(rgb[0], rgb[1], rgb[2], 1);
        float u, v, cell[4][2];
        IconCell(category, klass, &u, &v);
        mapSheetCell(u, v, cell);
        mapDrawCell(view, layer ? layer->vehicleTexture : -1, float(x) / kSuperCell, float(y) / kSuperCell, 8 / p, cell);
        gc->SetColor(1, 1, 1, 1);
        gc->PopMatrix();
    }
    const int32_t now = mapClock();
    if (now >= nextSquadCheck) {
        CheckSquad();
        nextSquadCheck = now + 10000;
    }
    const int32_t expiry = layer ? layer->expiry : 10000;
    // Widening to 64 bits keeps the difference from overflowing, and the absolute value also
    // catches a clock that stepped back. Listed objects don't wait for the expiry: one frame
    // without a report removes them, since the mark is cleared after each draw and set again by
    // the next update.
    if (std::abs(int64_t(now) - int64_t(lastUpdate)) > expiry || (listed && !seen)) {
        if (layer)
            layer->Forget(this);
    }
    seen = false;
}

bool VehicleMapObject::HitTest(SuperCellMapView* view, float mx, float my)
{
    if (!view)
        return false;
    // The pointer is given in supercells, so the 8 pixels are converted too: at 16 pixels per
    // supercell the icon reaches 0.5 supercells each way.
    const float half = 8 / view->PixelsPerSuperCell();
    const float px = float(x) / kSuperCell, py = float(y) / kSuperCell;
    return mx >= px - half && mx <= px + half && my >= py - half && my <= py + half;
}

void VehicleMapObject::Hover(SuperCellMapView* view, int state)
{
    // State 2 is the pointer leaving; other values count as hovering. Repeated states return
    // early, so the tooltip is set just on a change.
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
    std::u16string text = callsign;
    if (!vehicleName.empty())
        text += u" <" + vehicleName + u">";
    view->SetTooltip(text.c_str());
}

void VehicleMapObject::BlinkForEvent(SuperCellMapView* view, int code)
{
    if (code != 4)
        return;
    // Mid-blink the object may be in its hidden phase; it is still on the map.
    if (blinkEnd != 0)
        visible = true;
    Blink(view, 30);
}

// ---- the layer --------------------------------------------------------------------------------

PlayerLayer::PlayerLayer() { minScale = 0; }

// Objects can outlive the layer through references held elsewhere. Clearing their back pointer
// lets Draw and the script wrappers notice that it is gone.
PlayerLayer::~PlayerLayer()
{
    for (auto& [key, object] : index)
        object->layer = nullptr;
}

VehicleMapObject* PlayerLayer::Find(uint64_t value, bool isListed) const
{
    auto it = index.find(Key{value, isListed});
    return it == index.end() ? nullptr : it->second.get();
}

// The caller must hold a reference, because the object is still written to after the list and
// index let go of it. The identity test spares a newer object stored under the same key.
void PlayerLayer::Forget(VehicleMapObject* object)
{
    objects->Remove(object);
    auto it = index.find(Key{object->key, object->listed});
    if (it != index.end() && it->second.get() == object)
        index.erase(it);
    object->layer = nullptr;
}

// Callers come here after a failed Find, so no entry is replaced. The returned pointer is borrowed
// and stays valid because the index holds a reference.
VehicleMapObject* PlayerLayer::make(SuperCellMapView* view, const Key& key, uint64_t blinkName)
{
    Trel::ref_ptr<VehicleMapObject> object = new VehicleMapObject(this, key.first);
    object->listed = key.second;
    object->visible = true;
    index[key] = object;
    objects->Add(object.get());
    // No blink left: no blink at all (a zero blink would hide it for a frame).
    if (const int32_t seconds = mapPlayerHighlightSeconds(blinkName); seconds > 0)
        object->Blink(view, float(seconds));
    return object.get();
}

void PlayerLayer::fromScenario(SuperCellMapView* view)
{
    ScenarioManager* m = ScenarioManager::GetInstance();
    const ScenarioPlayer* local = m->FindPlayer(nullptr);
    const int team = local ? local->GetTeam() : m->GetTeam();
    for (const auto& [id, player] : m->GetPlayers()) {
        // A skipped player is not marked seen, so an icon left from an earlier frame disappears in
        // the draw that follows.
        if (!player.IsSpawned() || player.GetTeam() != team)
            continue;
        const VehicleType* type = vehTypeGetBySpec(uint32_t(player.GetWeapon()));
        if (type && type->Type == VEH_TYPE_FLOATER)
            continue;
        const Key key{id, true};
        VehicleMapObject* object = Find(id, true);
        if (!object)
            object = make(view, key, id);
        if (type) {
            object->category = typeCategory(type);
            object->klass = typeClass(type);
            object->vehicleName = cut(vehGetLocalizedNameKey(3, type), 63);
        }
        object->x = player.GetX();
        object->y = player.GetY();
        object->callsign = cut(pnameTextWide(id), 10);
        object->lastUpdate = mapClock();
        object->seen = true;
    }
}

void PlayerLayer::fromMission(SuperCellMapView* view, const Vehicle* own)
{
    GameClient* client = GameClient::existing();
    if (!client)
        return;
    const VehicleType* ownType = own ? own->type : nullptr;
    const uint64_t ownName = own ? pnameLower(own->callsignKey) : 0;
    for (const MissionMember& m : client->GetMissionMembers()) {
        if (own && ownName && pnameLower(m.name) == ownName)
            continue;
        if (m.bytes[0] == 0 || m.x == MissionMember::None)
            continue;
        // The first byte is the lowest: 1, 2, 3, 4 gives 0x04030201. Casting before the shift
        // keeps the top byte out of a signed int's sign bit.
        const uint32_t spec = uint32_t(m.bytes[0]) | uint32_t(m.bytes[1]) << 8 | uint32_t(m.bytes[2]) << 16 |
                              uint32_t(m.bytes[3]) << 24;
        const VehicleType* type = vehTypeGetBySpec(spec);
        if (typeCategory(type) == VEH_TYPE_FLOATER)
            continue;
        VehicleMapObject* object = Find(m.name, true);
        if (!object) {
            object = make(view, Key{m.name, true}, m.name);
            const int32_t ownCategory = typeCategory(ownType);
            // Viewer and member both in the air, or both at sea, see each other far beyond the
            // default 1000 units. This is settled once, when the object is made.
            if (ownType && type && (ownCategory == VEH_TYPE_AIR || ownCategory == VEH_TYPE_SEA) &&
                ownCategory == typeCategory(type))
                object->range = 1000000.0f;
        }
        if (type) {
            object->category = typeCategory(type);
            object->klass = typeClass(type);
            object->vehicleName = cut(vehGetLocalizedNameKey(3, type), 63);
        }
        object->x = m.x;
        object->y = m.y;
        object->callsign = cut(pnameTextWide(m.name), 10);
        object->lastUpdate = mapClock();
        object->seen = true;
    }
}

void PlayerLayer::fromVehicles(SuperCellMapView* view, const Vehicle* own)
{
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next) {
        // Room members come from the mission list under a callsign key, so without the mission
        // mate test one could appear twice, the second time under its vehicle id.
        if (!(v->stateFlags & VEH_STATE_IN_USE) || vehCheckModelFlag(v) || v == own || !wmIsIdentified(v) ||
            (v->relations & VEH_IS_MISS_MATE) || typeCategory(v->type) == VEH_TYPE_FLOATER)
            continue;
        const uint64_t id = uint32_t(v->vehicleId);
        if (VehicleMapObject* object = Find(id, false)) {
            // The stamp is all that needs refreshing, as Draw reads the position from the vehicle.
            // Once a vehicle fails the tests above, its icon lasts until the expiry runs out.
            object->lastUpdate = mapClock();
            continue;
        }
        VehicleMapObject* object = make(view, Key{id, false}, v->callsignKey);
        object->category = typeCategory(v->type);
        object->klass = typeClass(v->type);
        object->callsign = cut(pnameTextWide(v->callsignKey), 10);
        if (v->vehicleId < 0 && object->klass == 14)
            object->vehicleName = cut(uiLocString("vehicles.bailedcrew"), 63);
        else
            object->vehicleName = cut(vehGetLocalizedNameKey(3, v->type), 63);
        const double* at = vehPosition(v);
        object->x = at[0], object->y = at[1], object->z = at[2];
        object->lastUpdate = mapClock();
    }
}

void PlayerLayer::Render(SuperCellMapView* view, int32_t, int32_t, int32_t, int32_t)
{
    lastView = view;
    ScenarioManager* m = ScenarioManager::GetInstance();
    if (m && m->IsActive()) {
        fromScenario(view);
    } else {
        // Without a vehicle of their own the viewer still sees the mission members, but no local
        // vehicles.
        const Vehicle* own = persGetPlayerVehicle();
        fromMission(view, own);
        if (own)
            fromVehicles(view, own);
    }
    objects->Draw(view);
}
