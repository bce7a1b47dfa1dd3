// The control-point layer: tiles of towns and bridges, the index the ownership updates reach,
// the filters and icons of its objects.
#include "map/mapcp.h"
#include "map/map.h"
#include "map/maplayers.h"

#include "app/ddp.h"
#include "app/rnmain.h"
#include "net/vy7client.h"
#include "trel/builder.h"
#include "ui/ui.h"
#include "ui/uiloc.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The value packs the four letters with the first in the highest byte: 0x43 is 'C', 0x50 'P', 0x75
// 'u', 0x70 'p'. The assertion ties the number to what Trel::TypeCode makes of the same letters.
constexpr uint32_t kCpLayerUpdateWhat = 0x43507570; // 'CPup'
static_assert(kCpLayerUpdateWhat == Trel::TypeCode("CPup"));

// One row per markup name. SetFilter writes the same value to both flags, so a row with a second
// flag keeps the pair equal.
struct CpFilterName {
    const char* name;
    int flag;       // -1: not a flag
    int second;     // a second flag set with it, -1 none
};

// Matched with strcmp, so case counts. "cluttercutoff" has no row because it carries a number and
// SetFilter handles it before the search. "shownames" and "showcpnames" set the same two flags, so
// whichever comes last decides both.
const CpFilterName kCpFilterNames[] = {
    {"cpupdateonclick", CPRenderer::CP_UPDATE_ON_CLICK, -1},
    {"showcps", CPRenderer::SHOW_CPS, -1},
    {"showcivilian", CPRenderer::SHOW_CIVILIAN, -1},
    {"showarmy", CPRenderer::SHOW_ARMY, -1},
    {"showairforce", CPRenderer::SHOW_AIRFORCE, -1},
    {"shownavy", CPRenderer::SHOW_NAVY, -1},
    {"showdepots", CPRenderer::SHOW_DEPOTS, -1},
    {"showbridges", CPRenderer::SHOW_BRIDGES, -1},
    {"shownames", CPRenderer::SHOW_NAMES, CPRenderer::SHOW_CP_NAMES},
    {"showcpnames", CPRenderer::SHOW_CP_NAMES, CPRenderer::SHOW_NAMES},
    {"showfacnames", CPRenderer::SHOW_FAC_NAMES, -1},
    {"showclutter", CPRenderer::SHOW_CLUTTER, -1},
    {"showicons", CPRenderer::SHOW_ICONS, -1},
    {"showflags", CPRenderer::SHOW_FLAGS, -1},
    {"showsmallcps", CPRenderer::SHOW_SMALL_CPS, -1},
    {"showlargecps", CPRenderer::SHOW_LARGE_CPS, -1},
    {"showews", CPRenderer::SHOW_EWS, -1},
    {"showreserve", CPRenderer::SHOW_RESERVE, -1},
    {"showrear", CPRenderer::SHOW_REAR, -1},
    {"showairfields", CPRenderer::SHOW_AIRFIELDS, -1},
    {"showports", CPRenderer::SHOW_PORTS, -1},
    {"showobjectives", CPRenderer::SHOW_OBJECTIVES, -1},
    {"showbrigades", CPRenderer::SHOW_BRIGADES, -1},
    {"showdeployments", CPRenderer::SHOW_DEPLOYMENTS, -1},
    {"showorders", CPRenderer::SHOW_ORDERS, -1},
    {"showmydivision", CPRenderer::SHOW_MY_DIVISION, -1},
};

} // namespace

// The position is the StateIcon value, so order matters: "navybaseflag" must stay at 16 and
// "bridge1_off" at 22. The null holds place 19, which has no enumerator; dropping it would shift
// each later icon by one.
const char* const CPRenderer::kStateIconNames[STATE_ICON_COUNT] = {
    "groundattackicon_on2", "airattackicon_on2", "infattackicon_on2", "seaattackicon_on2",
    "groundattackicon_off2", "airattackicon_off2", "infattackicon_off2", "seaattackicon_off2",
    "groundattackicon_on3", "airattackicon_on3", "infattackicon_on3", "seaattackicon_on3",
    "groundattackicon_off3", "airattackicon_off3", "infattackicon_off3", "seaattackicon_off3",
    "navybaseflag", "airbaseflag", "paraflag", nullptr, "portbaseflag", "bomberbaseflag",
    "bridge1_off", "holdall1", "fallback1", "alertcamped1", "contention1-off",
};

// Entry 0 must stay the surrender sheet, since SurrenderTexture returns the texture loaded from
// it.
const char* const CPRenderer::kBrigadeTextureNames[5] = {
    "ui/uidata/icons/brigade/surrender-anim.bmp", "ui/uidata/icons/brigade/britbat-anim.bmp",
    "ui/uidata/icons/brigade/amerbat-anim.bmp", "ui/uidata/icons/brigade/frenbat-anim.bmp",
    "ui/uidata/icons/brigade/germbat-anim.bmp",
};

CPRenderer::CPRenderer()
{
    // Filters are single bytes, so filling with 1 turns each one on; only the three name flags
    // then start off.
    memset(filters, 1, sizeof filters);
    filters[SHOW_NAMES] = filters[SHOW_CP_NAMES] = filters[SHOW_FAC_NAMES] = 0;
}

CPRenderer::~CPRenderer()
{
    // The client may have gone before the layer. The pointer is compared with the existing client
    // first and is followed only when they match.
    if (client_ && GameClient::existing() == client_)
        client_->RemoveStratListener(this);
    client_ = nullptr;
    // Layer pointers are nulled before the index drops its references, so an object that dies in
    // index_.clear() already sees no layer.
    for (StratMapObject* o : live_)
        o->layer = nullptr;
    live_.clear();
    index_.clear();
}

void CPRenderer::SetGameClient(GameClient* client)
{
    // Setting the same client again must not register this listener a second time.
    if (client_ == client)
        return;
    if (client_ && GameClient::existing() == client_)
        client_->RemoveStratListener(this);
    // A null client is allowed: the layer then just leaves the earlier one.
    client_ = client;
    if (client_)
        client_->AddStratListener(this);
}

void CPRenderer::SetUp(GameClient* client)
{
    SetGameClient(client);
    iconFunction = mapStratIconName;
    for (int i = 0; i < STATE_ICON_COUNT; ++i) {
        // A place without a name keeps its default image, whose texture is -1.
        if (!kStateIconNames[i])
            continue;
        float record[9];
        mapAtlasIcon(kStateIconNames[i], record);
        stateIcons[i] = MapIconImage::FromRecord(record);
    }
    static const char* const flags[4] = {"briticonflag1", "ui/uidata/icons/cp/american/americonflag1.bmp",
                                         "frenchiconflag1", "germaniconflag1"};
    static const char* const cpFlags[4] = {"british_cp_flag", "ui/uidata/icons/cp/american/cp_flag.bmp",
                                           "french_cp_flag", "german_cp_flag"};
    // Each country fills two entries, its flag at c and its control-point flag at 8 + c: country 3
    // goes to 3 and 11. Entries 0, 5 to 8 and 13 to 15 are left as they were.
    for (int c = 1; c <= 4; ++c) {
        float record[9];
        mapAtlasIcon(flags[c - 1], record);
        countryIcons[c] = MapIconImage::FromRecord(record);
        mapAtlasIcon(cpFlags[c - 1], record);
        countryIcons[8 + c] = MapIconImage::FromRecord(record);
    }
    for (int i = 0; i < 5; ++i)
        brigadeTextures[i] = uiTextureIndexByName(kBrigadeTextureNames[i]);
    const int height = ddpGetHeight();
    // Icons grow with the display height: 768 gives 32 and 1080 gives 45. Without a height the
    // present size stays.
    if (height > 0)
        iconSize = float(height) * 32 / 768;
    // This replaces whatever the filter held, so a "cpupdateonclick" from the markup lasts only if
    // it is set after SetUp.
    filters[CP_UPDATE_ON_CLICK] = rnmainIsOnline() ? 1 : 0;
    textFunction = uiLocString;
}

MapIconImage CPRenderer::CountryIcon(int entry) const
{
    return entry >= 0 && entry < 16 ? countryIcons[entry] : MapIconImage{};
}

void CPRenderer::SetFilter(const char* name, const char* value)
{
    if (!name || !value)
        return;
    if (strcmp(name, "cluttercutoff") == 0) {
        const float v = strtof(value, nullptr);
        // Text that is no number reads as 0 and is stored as 0; infinities, NaN and values too
        // large for a float leave the cutoff alone.
        if (std::isfinite(v))
            clutterCutoff = v;
        return;
    }
    for (const CpFilterName& f : kCpFilterNames) {
        if (strcmp(f.name, name) != 0)
            continue;
        // Clutter is turned on by any value: the filter is only ever asked to show it.
        const uint8_t on = f.flag == SHOW_CLUTTER ? 1 : Trel::ViewBuilder::ParseBool(value) ? 1 : 0;
        filters[f.flag] = on;
        if (f.second >= 0)
            filters[f.second] = on;
        return;
    }
}

void CPRenderer::Render(SuperCellMapView* view, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // Tried at each Render until it succeeds, because a view may not have a loop yet. A layer
    // already on a loop counts as attached and isn't added again.
    if (attachPending && view && view->Loop() && (Loop() || view->Loop()->AddHandler(this)))
        attachPending = false;
    Renderer::Render(view, x0, y0, x1, y1);
}

SuperCellMapView::Renderer::SuperCell* CPRenderer::CreateSuperCell(int32_t x, int32_t y)
{
    return new SuperCell(this, x, y);
}

CPRenderer::SuperCell::SuperCell(CPRenderer* owner, int32_t x, int32_t y)
    : SuperCellMapView::Renderer::SuperCell(owner, x, y), layer(owner)
{
}

// The tile's objects are drawn by the layer's Render with its view, after this.
void CPRenderer::SuperCell::Draw(Trel::GraphicsContext*) {}

void CPRenderer::SuperCell::Load()
{
    // A second load would make a second set of objects for the tile.
    if (loaded.load())
        return;
    std::vector<StratDB::StratObject*> cps;
    StratDB::GetSupercellCPs(cps, sx, sy);
    const int32_t now = mapClock();
    for (StratDB::StratObject* o : cps) {
        if (!o)
            continue;
        // Holds the new object while its fire bases are added, until the tile's list and the index
        // have it.
        Trel::ref_ptr<StratMapObject> object;
        if (o->StratType == CP_BRIDGE) {
            object = new CPMapBridgeObject(layer, *o, now);
        } else {
            auto* cp = new CPMapObject(layer, *o, now);
            object = cp;
            cp->AddFacilities(FACILITY_FIREBASE, -1);
        }
        objects->Add(object.get());
        layer->RegisterObject(object.get());
    }
    finishLoad();
}

void CPRenderer::RegisterObject(StratMapObject* object)
{
    // emplace keeps an existing entry, so the first object registered under a key stays the one
    // that updates reach.
    if (object)
        index_.emplace(object->Key(), Trel::ref_ptr<StratMapObject>(object));
}

void CPRenderer::UnregisterObject(StratMapObject* object)
{
    if (!object)
        return;
    // Only the entry of that object: a twin made by another tile leaves the first one listed.
    auto it = index_.find(object->Key());
    // The look-up uses the object's present key, so its strat must still carry the key it was
    // registered with. Erasing releases the index's reference, possibly the last one.
    if (it != index_.end() && it->second.get() == object)
        index_.erase(it);
}

StratMapObject* CPRenderer::FindObject(const CPKey& key) const
{
    auto it = index_.find(key);
    // The pointer is borrowed: a caller that might cause the entry to be erased must take its own
    // reference.
    return it == index_.end() ? nullptr : it->second.get();
}

void CPRenderer::HandleMessage(Trel::Message* message, void* data) { MessageReceived(message, data); }

void CPRenderer::MessageReceived(Trel::Message* message, void* data)
{
    if (message && message->what == kCpLayerUpdateWhat) {
        // One walk per field: the entries run for as long as an "id" exists at the index.
        // The lists keep their room from one update to the next.
        std::vector<int32_t>& ids = updateIds_;
        std::vector<int32_t>& xs = updateXs_;
        std::vector<int32_t>& ys = updateYs_;
        message->FindLongs("id", &ids);
        message->FindLongs("sx", &xs);
        message->FindLongs("sy", &ys);
        for (size_t i = 0; i < ids.size(); ++i) {
            // The ids set the number of entries; a missing coordinate counts as 0. With sx = -3
            // the key's x is -48, the same value CPKey::Of computes for supercell -3.
            const int32_t sx = i < xs.size() ? xs[i] : 0, sy = i < ys.size() ? ys[i] : 0;
            // Supercell coordinates of any size wrap to the key's 16 bits, as the ids do.
            const CPKey key{int16_t(uint16_t(uint32_t(sx) * 16u)), int16_t(uint16_t(uint32_t(sy) * 16u)), uint16_t(ids[i])};
            StratMapObject* object = FindObject(key);
            // Control points without an entry in the index are passed over; nothing is created
            // here.
            if (!object)
                continue;
            FULL_OBJ_ID full{};
            // The cast keeps the 16 bits: an x of -48 becomes 65488.
            full.cellX = uint16_t(key.x);
            full.cellY = uint16_t(key.y);
            full.id = key.id;
            // When the database doesn't know the id, the object keeps its earlier copy.
            if (const StratDB::StratObject* o = StratDB::LookupStratObject(full)) {
                // The update may drop the object from the index (its tile keeps it).
                Trel::ref_ptr<StratMapObject> keep(object);
                object->Update(*o);
            }
        }
    }
    // The base class is named on purpose: an unqualified call would reach the override above,
    // which calls this method again without end.
    Trel::MessageHandler::HandleMessage(message, data);
}
