// Strategic map objects: towns, bridges, facilities and fire bases as the local player sees
// them, their labels, flags, emblems and tooltips.
#include "map/mapcp.h"
#include "map/map.h"
#include "map/maplayers.h"

#include "core/dbg.h"
#include "core/pname.h"
#include "core/rand.h"
#include "net/chat.h"
#include "net/lobbyrec.h"
#include "net/vy7client.h"
#include "script/tutorial.h"
#include "trel/viewport.h"
#include "ui/hcunit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Turns strategic records into map objects that can be drawn, hovered and selected.
// StratMapObject::Update copies a record and derives the side, objective, emblems and status icons
// from it; Draw and HitTest then work from that derived state together with the layer's filters.
// Selecting a town posts messages to the view's loop, takes the newest record from StratDB and
// rebuilds the town's facility objects, and deselecting it cuts them back to fire bases. Objects
// borrow their layer and announce their creation and end to it. Record positions are divided by
// 12800 to get the supercell units the view uses.
constexpr float kCpSuperCell = 12800.0f;
constexpr uint32_t kCpTagWhat = 0x43507467;    // 'CPtg'
constexpr uint32_t kCpUpdateWhat = 0x43507570; // 'CPup'
// Front line, linked to it, navy base, air base: a town that matters for units.
constexpr uint32_t kCpActiveMask = 0x18000014;

// While this holds, towns show neither unit emblems on the label nor the unit list in the tooltip.
bool cpTutorialRunning()
{
    TutorialManager* t = TutorialManager::GetInstance();
    return t && t->IsRunning();
}

// Map units (supercells) to view pixels from an anchor; `label` units are map units times k.
struct CpPen {
    // The anchor is already in view pixels, so both conversions add an offset to it. With p = 50
    // and k = 100, map(1, 0) lands 50 pixels to the right and label(10, 0) lands 10 * 50 / 100 = 5
    // pixels to the right.
    float ax = 0, ay = 0; // anchor, view pixels
    float p = 1;          // pixels per map unit
    float k = 1;          // drawing scale
    void map(float dx, float dy, float* x, float* y) const
    {
        *x = ax + dx * p;
        *y = ay + dy * p;
    }
    void label(float lx, float ly, float* x, float* y) const
    {
        *x = ax + lx * p / k;
        *y = ay + ly * p / k;
    }
};

// Corners run from (x, y) along the x axis and then up, the same order as the texture corners from
// FrameCorners; changing one without the other would twist the image. A null uv draws a plain
// rectangle in the current colour.
void cpQuad(Trel::GraphicsContext* gc, float x, float y, float w, float h, const float (*uv)[2])
{
    const Trel::Point q[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    gc->DrawQuad(q, uv);
}

void cpOutline(Trel::GraphicsContext* gc, float x, float y, float w, float h, float width)
{
    const Trel::Point q[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    gc->DrawPolylineWidth(4, q, true, width);
}

// Each byte becomes one code unit. Reading through unsigned char matters for bytes above 0x7F:
// 0xE9 stays 0x00E9, where a signed char would widen to 0xFFE9. Null gives an empty string.
std::u16string cpNarrowToWide(const char* s)
{
    std::u16string w;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(s); c && *c; ++c)
        w.push_back(char16_t(*c));
    return w;
}

const char16_t* cpCountrySuffix(uint32_t country)
{
    switch (country) {
    case 1: return u" - UK";
    case 2: return u" - US";
    case 3: return u" - FR";
    case 4: return u" - DE";
    default: return u"";
    }
}

// The game client the layer was given, while it is still the live one.
GameClient* cpClientOf(const CPRenderer* layer)
{
    // The layer's stored pointer is compared with the live client before anyone uses it, so a
    // client that has gone yields null here and is not dereferenced.
    GameClient* c = layer ? layer->Client() : nullptr;
    return c && GameClient::existing() == c ? c : nullptr;
}

uint32_t cpPlayerUnit(GameClient* client)
{
    if (!client)
        return 0;
    // Zero stands for no unit, whether the client or the brigade detail is absent. Callers test
    // for it or for a failed lookup.
    const BrigadeSelection& b = client->GetBrigade();
    return b.detail ? b.detail->unitID : 0;
}

} // namespace

MapIconImage MapIconImage::FromRecord(const float record[9])
{
    MapIconImage m;
    m.texture = int32_t(record[0]);
    // The record is a texture number followed by four x, y pairs: corner 0 is read from entries 1
    // and 2, corner 3 from entries 7 and 8.
    for (int i = 0; i < 4; ++i) {
        m.corners[i][0] = record[1 + 2 * i];
        m.corners[i][1] = record[2 + 2 * i];
    }
    return m;
}

// Groups countries into sides: 0 for none, 1 for countries 1 to 3, 2 for countries 4 and 5, and 3
// for other values, negative ones included. Update assigns objectives to players of sides 1 and 2,
// so side 3 gets none.
int mapCountrySide(int country)
{
    if (country == 0)
        return 0;
    if (country >= 1 && country <= 3)
        return 1;
    if (country == 4 || country == 5)
        return 2;
    return 3;
}

// ---- StratMapObject ---------------------------------------------------------------------------

StratMapObject::StratMapObject(CPRenderer* owner, const StratDB::StratObject& object, int32_t seed) : layer(owner)
{
    // Random starting points keep towns from stepping their emblem animation and pulse in unison.
    // The casts to unsigned make both times fall between 0 and 255 even when the sum is negative.
    animFrame = randNext() % 8;
    nextAnimTime = int32_t(uint32_t(seed + randNext()) % 256u);
    pulseTime = int32_t(uint32_t(seed + randNext()) % 256u);
    if (layer)
        layer->ObjectMade(this);
    selectable = true;
    // This must be set before Update runs: -2 marks an icon not yet asked for, and Update calls
    // the layer's icon function just while it finds that value.
    icon.texture = -2;
    visible = true;
    Update(object);
}

StratMapObject::~StratMapObject()
{
    // Balances ObjectMade in the constructor, so the layer hears of the object's end as well as
    // its start.
    if (layer)
        layer->ObjectGone(this);
}

int StratMapObject::ownerCountry() const { return strat.GameCountry(); }

void StratMapObject::refreshPlayer()
{
    // Without a live client both country and side become 0, which leaves the object with no
    // objective to show.
    GameClient* client = cpClientOf(layer);
    playerCountry = client ? uint8_t(client->GetPersona().country) : 0;
    playerSide = uint8_t(mapCountrySide(playerCountry));
}

// Rebuilds everything derived from the record, so it can run again at any time on the same object.
// The resets come first because several later branches set a field just when their condition
// holds; a stale emblem or objective would otherwise survive. refreshPlayer has to precede the
// objective and unit choice, which read the player's side and country.
void StratMapObject::Update(const StratDB::StratObject& object)
{
    strat = object;
    refreshPlayer();
    const int owner = ownerCountry();
    ownerSide = uint8_t(mapCountrySide(owner));
    // Points at a colour owned by the layer. An owner outside countries 1 to 3, a neutral one
    // included, gets otherColour, and without a layer there is no colour and drawName draws
    // nothing.
    textColour = layer ? (owner >= 1 && owner <= 3 ? layer->alliedColour : layer->otherColour) : nullptr;
    minScale = 0;
    objective = 0;
    unitCount = 0;
    bestUnit = 0;
    brigadeTexture = -1;
    contested = false;
    myDivisionHere = false;
    statusIcons.clear();
    const uint32_t f = Flags();

    // An objective of 1 means attack and 2 means defend; attack wins when both flags are set.
    // Bridges are also CLASS_CP, so they get an objective here although the town block below skips
    // them.
    if (strat.StratClass == CLASS_CP) {
        if (playerSide == 1)
            objective = f & CP_STAT_ALLIED_ATTACK_OBJ ? 1 : f & CP_STAT_ALLIED_DEFEND_OBJ ? 2 : 0;
        else if (playerSide == 2)
            objective = f & CP_STAT_AXIS_ATTACK_OBJ ? 1 : f & CP_STAT_AXIS_DEFEND_OBJ ? 2 : 0;
    }
    if (strat.StratClass == CLASS_CP && strat.StratType != CP_BRIDGE) {
        if (!layer)
            return;
        // An owner outside the flag table has no flag rather than a read past it.
        icon = layer->CountryIcon(8 + owner);
        unitCount = int32_t(strat.units.size());
        contested = (f & CP_STAT_CONTENTION) != 0;
        bool fallback = false;
        // The first pick is the strict one; if it finds nothing, a second pick with the last
        // argument false may still name a unit. fallback remembers this, because such a unit does
        // not show its emblem through the brigades filter and gives way to the surrender image.
        bestUnit = strat.PickUnit(playerSide, playerCountry, 0, true);
        if (bestUnit == 0) {
            bestUnit = strat.PickUnit(playerSide, playerCountry, 0, false);
            fallback = true;
        }
        // Here 0 means no second emblem, whereas brigadeTexture uses -1 for none. DrawLabel tests
        // each against its own value.
        secondTexture = 0;
        if (const HCUnit* u = bestUnit ? HCUnit::Lookup(bestUnit) : nullptr) {
            // Looks for a further unit on the same side as the chosen one. The lookup may fail,
            // and the result is used for the second emblem just when it is a brigade of countries
            // 1 to 4, the entries read from the texture table.
            const HCUnit* s = HCUnit::Lookup(strat.FindAlliedUnit(mapCountrySide(int(u->country)), int(u->country)));
            // Towns on or linked to the front show the emblem whatever the filters say. Others
            // need the reserve filter together with a naval or air base, or the brigades filter
            // with a unit from the strict pick.
            const bool shown = (f & (CP_STAT_FRONTLINE | CP_STAT_FRONTLINE_LINKED)) ||
                               (layer->FilterOn(CPRenderer::SHOW_RESERVE) && (f & (CP_STAT_HAS_NAVYBASE | CP_STAT_HAS_AIRBASE))) ||
                               (layer->FilterOn(CPRenderer::SHOW_BRIGADES) && !fallback);
            if (shown) {
                if (u->country >= 1 && u->country <= 3) {
                    brigadeTexture = layer->brigadeTextures[u->country];
                    if (s && s->type == HCU_BRIGADE && s->country >= 1 && s->country <= 4)
                        secondTexture = layer->brigadeTextures[s->country];
                } else if (u->country == 4) {
                    brigadeTexture = layer->brigadeTextures[4];
                }
            }
        }
        if (unitCount != 0) {
            const HCUnit* me = HCUnit::Lookup(cpPlayerUnit(cpClientOf(layer)));
            // Compares by the player's parent unit, not by the player's own. If that parent is
            // unit 5, a town holding unit 5 itself or any unit whose parentID is 5 counts as
            // having the player's division.
            if (me && me->parent) {
                const uint32_t p = me->parent->unitID;
                for (uint32_t id : strat.units) {
                    const HCUnit* here = HCUnit::Lookup(id);
                    if (id == p || (here && here->parentID == p)) {
                        myDivisionHere = true;
                        break;
                    }
                }
            }
        }
        // The order of these calls is the order of the icons along the label, since DrawLabel
        // places them by index. Within an else chain the first match wins, so a heavy enemy flag
        // replaces the lighter one instead of adding a second icon.
        auto add = [&](int entry) { statusIcons.push_back(layer->StateIcon(entry)); };
        const bool deepPort = strat.IsDeepWaterPort();
        if (deepPort || (f & (CP_STAT_HAS_NAVYBASE | CP_STAT_HAS_RARE_NAVY)))
            add(deepPort || (f & CP_STAT_HAS_RARE_NAVY) ? CPRenderer::ICON_PORT_BASE : CPRenderer::ICON_NAVY_BASE);
        if (f & (CP_STAT_HAS_AIRBASE | CP_STAT_HAS_RARE_AIR))
            add(f & CP_STAT_HAS_RARE_AIR ? CPRenderer::ICON_BOMBER_BASE : CPRenderer::ICON_AIR_BASE);
        if (f & CP_STAT_HAS_RARE_INF)
            add(CPRenderer::ICON_PARA);
        if (f & CP_STAT_OWN_HAAC)
            add(CPRenderer::ICON_HOLD_ALL);
        else if (f & CP_STAT_FALLBACK)
            add(CPRenderer::ICON_FALLBACK);
        else if (f & CP_STAT_OVERRUN)
            add(CPRenderer::ICON_CAMPED);
        if (contested)
            add(CPRenderer::ICON_CONTENTION);
        if (f & CP_STAT_HEAVY_ENEMY_INF)
            add(CPRenderer::ICON_INF_ON2);
        else if (f & CP_STAT_ENEMY_INFANTRY)
            add(CPRenderer::ICON_INF_OFF2);
        if (f & CP_STAT_HEAVY_ENEMY_ARMOR)
            add(CPRenderer::ICON_GROUND_ON2);
        else if (f & CP_STAT_ENEMY_ARMOR)
            add(CPRenderer::ICON_GROUND_OFF2);
        if (f & CP_STAT_HEAVY_ENEMY_SEA)
            add(CPRenderer::ICON_SEA_ON2);
        else if (f & CP_STAT_ENEMY_SEACRAFT)
            add(CPRenderer::ICON_SEA_OFF2);
        const int32_t surrender = layer->SurrenderTexture();
        // The surrender image takes the main slot when that is empty or holds a fallback unit's
        // emblem; otherwise it goes to the second slot, and the strict pick stays visible.
        if ((f & CP_STAT_SURRENDER_CANDIDATE) && surrender >= 0) {
            if (brigadeTexture < 0 || fallback)
                brigadeTexture = surrender;
            else
                secondTexture = surrender;
        }
        return;
    }
    // Bridges, facilities and fire bases arrive here. The icon is kept across later updates once
    // the function has supplied a texture other than -2; the record starts at -2, so a function
    // that leaves it alone is asked again next time.
    if (icon.texture == -2 && layer && layer->iconFunction) {
        float record[9] = {-2, 0, 0, 0, 0, 0, 0, 0, 0};
        layer->iconFunction(&strat, record);
        icon = MapIconImage::FromRecord(record);
    }
    // Facilities other than fire bases disappear when the view's scale goes above 1.3, through the
    // test in FacilityMapObject::Shown.
    if (strat.StratClass == CLASS_FACILITY)
        minScale = 1.3f;
}

void StratMapObject::Select(SuperCellMapView* view)
{
    MapObject::Select(view);
    // The message goes to the view the layer last drew in, which need not be the view passed in.
    // It carries the supercell and id; Deselect posts the same message kind with no fields.
    SuperCellMapView* v = layer ? layer->lastView : nullptr;
    if (v && v->Loop()) {
        Trel::Message m(kCpTagWhat);
        m.addLong("sx", strat.SupercellX);
        m.addLong("sy", strat.SupercellY);
        m.addLong("id", int32_t(strat.Id));
        v->Loop()->PostMessage(m, v);
    }
}

void StratMapObject::Deselect(SuperCellMapView* view)
{
    MapObject::Deselect(view);
    if (layer && view && view->Loop())
        view->Loop()->PostMessage(Trel::Message(kCpTagWhat), view);
}

// State 2 means the pointer has left; other values count as being over the object.
void StratMapObject::Hover(SuperCellMapView*, int state) { hovered = state != 2; }

// Gives the divisor that turns icon pixels into map units. For a view 800 wide, scale 4 gives 200
// and scale 16 gives 100, not 50, because the value stops falling past scale 8. A scale of 0
// yields 1 to avoid dividing by it.
float StratMapObject::DrawScale(SuperCellMapView* view)
{
    const float w = view->Width(), s = view->Scale();
    return s > 8 ? w / 8 : (s != 0 ? w / s : 1);
}

// The same rule as DrawScale but with the limit at 10. At width 800 and scale 16 this is 80
// against 100 for drawing, so the area that takes the mouse is larger than the icon when zoomed
// far out.
float StratMapObject::HitScale(SuperCellMapView* view)
{
    const float w = view->Width(), s = view->Scale();
    return s > 10 ? w / 10 : (s != 0 ? w / s : 1);
}

bool StratMapObject::SquareHit(SuperCellMapView* view, float mx, float my) const
{
    // A view of zero width gives a scale of 0, which must be caught before the division. With an
    // icon size of 32 and a scale of 200, the square reaches 0.08 supercells each way from the
    // centre, edges included.
    const float k = HitScale(view);
    if (!layer || k == 0)
        return false;
    const float half = layer->iconSize / k / 2;
    const float cx = float(strat.PosX) / kCpSuperCell, cy = float(strat.PosY) / kCpSuperCell;
    return mx >= cx - half && mx <= cx + half && my >= cy - half && my <= cy + half;
}

void StratMapObject::drawName(SuperCellMapView* view, float x, float y, const float* rgb, float alpha)
{
    Trel::GraphicsContext* gc = view->GetGraphicsContext();
    if (!gc || !rgb)
        return;
    const std::u16string name = strat.GetDisplayName();
    // Whole-pixel positions keep the text off fractional coordinates. The translation is undone
    // straight away because callers go on drawing in the same space.
    const float tx = std::trunc(x), ty = std::trunc(y);
    gc->SetColor(rgb[0], rgb[1], rgb[2], alpha);
    gc->Translate(tx, ty);
    gc->DrawTextW(view->GetFont(), name.c_str());
    gc->Translate(-tx, -ty);
}

// ---- facilities and fire bases ----------------------------------------------------------------

namespace {

// The shared drawing of a facility or fire base.
void cpDrawFacility(StratMapObject* o, SuperCellMapView* view, float alpha, bool flag)
{
    Trel::GraphicsContext* gc = view->GetGraphicsContext();
    if (!gc || !o->layer || o->icon.texture < 0)
        return;
    gc->PushMatrix();
    const float k = StratMapObject::DrawScale(view);
    const float size = o->layer->iconSize / k;
    const float px = view->PixelsPerSuperCell();
    gc->EnableTexturing();
    gc->BindTexture(o->icon.texture);
    gc->SetColor(1, 1, 1, alpha);
    // The record's position is the icon's centre, so half the size is taken off to reach the
    // corner cpQuad starts from.
    const float x0 = float(o->strat.PosX) / kCpSuperCell - size / 2, y0 = float(o->strat.PosY) / kCpSuperCell - size / 2;
    float x, y;
    view->MapToView(x0, y0, &x, &y);
    cpQuad(gc, x, y, size * px, size * px, o->icon.corners);
    if (flag) {
        // The owner's flag uses the plain country entry, while towns use the entry 8 places
        // further on. It is shifted left by a sixth of the icon and up by a quarter, so part of
        // the icon stays visible under it.
        const MapIconImage f = o->layer->CountryIcon(o->strat.GameCountry());
        if (f.texture >= 0) {
            gc->BindTexture(f.texture);
            view->MapToView(x0 - size / 6, y0 + size / 4, &x, &y);
            cpQuad(gc, x, y, size * px, size * px, f.corners);
        }
    }
    // The name appears for a selected or hovered object, and selection decides the colour when
    // both hold.
    const float* colour = o->selected ? o->layer->selectionColour : o->hovered ? o->textColour : nullptr;
    if (colour) {
        view->MapToView(x0, y0 - size / 4, &x, &y);
        o->drawName(view, x, y, colour, 1.0f);
    }
    gc->DisableTexturing();
    gc->SetColor(1, 1, 1, 1);
    gc->PopMatrix();
}

} // namespace

FacilityMapObject::FacilityMapObject(CPRenderer* owner, const StratDB::StratObject& object, CPMapObject* parent)
    : StratMapObject(owner, object, 0), parentCP(parent)
{
}

bool FacilityMapObject::Shown(SuperCellMapView* view) const
{
    if (!layer)
        return false;
    if (strat.StratType == FACILITY_FIREBASE)
        return true;
    // A minScale of 0 means no zoom limit. Fire bases have returned already, so neither the
    // clutter filter nor the zoom hides them.
    return layer->FilterOn(CPRenderer::SHOW_CLUTTER) && (minScale == 0 || minScale >= view->Scale());
}

void FacilityMapObject::Draw(SuperCellMapView* view)
{
    if (!Shown(view))
        return;
    const bool open = (Flags() & CP_STAT_OPEN) != 0;
    const bool fireBase = strat.StratType == FACILITY_FIREBASE;
    // A closed fire base is drawn at 0.8 * 0.25 = 0.2 opacity and without a flag; other facilities
    // keep 0.8 and their flag.
    cpDrawFacility(this, view, fireBase ? 0.8f * (open ? 1.0f : 0.25f) : 0.8f, !fireBase || open);
}

bool FacilityMapObject::HitTest(SuperCellMapView* view, float mx, float my)
{
    if (!Shown(view) || (strat.StratType == FACILITY_FIREBASE && !(Flags() & CP_STAT_OPEN)))
        return false;
    return SquareHit(view, mx, my);
}

void FacilityMapObject::Deselect(SuperCellMapView* view)
{
    // The town is told as well when the selection has moved to something other than the town
    // itself, so it can fold its facilities away. That call may take this object out of the town's
    // lists, so it stays the last statement and nothing touches members after it.
    StratMapObject::Deselect(view);
    if (parentCP && view && parentCP != view->Selected())
        parentCP->Deselect(view);
}

FireBaseMapObject::FireBaseMapObject(CPRenderer* owner, const StratDB::StratObject& object)
    : StratMapObject(owner, object, 0)
{
}

void FireBaseMapObject::Draw(SuperCellMapView* view)
{
    // A closed fire base stays on the map, dim; only an open one takes the mouse.
    const bool open = (Flags() & CP_STAT_OPEN) != 0;
    cpDrawFacility(this, view, 0.8f * (open ? 1.0f : 0.25f), open);
}

bool FireBaseMapObject::HitTest(SuperCellMapView* view, float mx, float my)
{
    return (Flags() & CP_STAT_OPEN) && SquareHit(view, mx, my);
}

// ---- control points ---------------------------------------------------------------------------

CPMapObject::CPMapObject(CPRenderer* owner, const StratDB::StratObject& object, int32_t seed)
    : StratMapObject(owner, object, seed)
{
}

CPMapObject::~CPMapObject()
{
    // Facilities held elsewhere (scripts) must not reach a control point that went.
    auto forget = [](SuperCellMapView::MapObjectList* list) {
        if (list)
            for (const auto& o : list->Entries())
                if (auto* f = dynamic_cast<FacilityMapObject*>(o.get()))
                    f->parentCP = nullptr;
    };
    forget(children.get());
    forget(remoteFacilities.get());
    remoteFacilities.reset();
}

// Picks one frame of a sheet four across and four down, counted from the top left, with v rising
// from the bottom. Frame 9 is column 1, row 2, giving u from 0.25 to 0.5 and v from 0.25 to 0.5.
// The row depends on the integer division in f / 4.
void CPMapObject::FrameCorners(int f, float uv[4][2])
{
    const float c = float(f % 4), r = float(f / 4);
    const float u0 = c / 4, u1 = c / 4 + 0.25f, v0 = 0.75f - r / 4, v1 = 1 - r / 4;
    const float out[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    memcpy(uv, out, sizeof out);
}

// Decides between the full label and the small flag in Draw, and also whether HitTest accepts the
// mouse. Hovering or selecting forces the label; otherwise one matching filter is enough.
bool CPMapObject::IsLabelShown() const
{
    if (hovered || selected)
        return true;
    if (!layer)
        return false;
    const uint32_t f = Flags();
    const bool front = (f & (CP_STAT_FRONTLINE | CP_STAT_FRONTLINE_LINKED)) != 0;
    auto on = [&](CPRenderer::Filter x) { return layer->FilterOn(x); };
    return on(CPRenderer::SHOW_CPS) || (on(CPRenderer::SHOW_EWS) && (f & 0x3C003E0)) ||
           (on(CPRenderer::SHOW_RESERVE) && !front && (f & (CP_STAT_HAS_NAVYBASE | CP_STAT_HAS_AIRBASE))) ||
           (on(CPRenderer::SHOW_REAR) && !front) || (on(CPRenderer::SHOW_OBJECTIVES) && (f & CP_OBJECTIVES)) ||
           (on(CPRenderer::SHOW_BRIGADES) && bestUnit != 0) ||
           (on(CPRenderer::SHOW_AIRFIELDS) && (f & CP_STAT_HAS_AIRBASE)) ||
           (on(CPRenderer::SHOW_PORTS) && (f & CP_STAT_HAS_NAVYBASE)) || (on(CPRenderer::SHOW_DEPLOYMENTS) && (f & 0x3400)) ||
           (on(CPRenderer::SHOW_ORDERS) && (f & 0x38000)) || (on(CPRenderer::SHOW_MY_DIVISION) && myDivisionHere);
}

void CPMapObject::Draw(SuperCellMapView* view)
{
    if (!layer)
        return;
    MapObject::Draw(view);
    if (IsLabelShown())
        DrawLabel(view);
    else
        DrawFlag(view);
}

void CPMapObject::DrawFlag(SuperCellMapView* view)
{
    Trel::GraphicsContext* gc = view->GetGraphicsContext();
    if (!gc || !layer || icon.texture < 0)
        return;
    const float k0 = view->PixelsPerSuperCell(), k = DrawScale(view);
    const float h = gc->LineHeight(view->GetFont());
    // The flag's side t is 0.6 of the text line height, in map units, and D is the label's height
    // in label units. DrawLabel uses the same formulas and the same offset, so the flag stays put
    // when a label opens or closes; change both together.
    const float t = 0.6f * h / k0, u = t / 4, D = 4 * u + h + t;
    CpPen pen;
    view->MapToView(float(strat.PosX) / kCpSuperCell - t / 2, float(strat.PosY) / kCpSuperCell - t / 2, &pen.ax, &pen.ay);
    pen.p = k0;
    pen.k = k;
    gc->EnableTexturing();
    gc->SetColor(1, 1, 1, ownerSide == 2 ? 0.45f : 0.5f);
    gc->BindTexture(icon.texture);
    float x, y;
    pen.map(0, (D / k - t) / 2, &x, &y);
    cpQuad(gc, x, y, t * k0, t * k0, icon.corners);
}

namespace {

// One step of the objective frame's pulse, at most every two intervals.
void cpStepPulse(StratMapObject* o, int32_t now)
{
    // Callers have tested the layer already; it is used here without a check.
    const CPRenderer* layer = o->layer;
    if (now < o->pulseTime + layer->pulseInterval)
        return;
    // The stored time lies one interval ahead and the test above adds another, which is where the
    // two intervals come from. With a step of 0.25 the opacity runs 1, 0.75, 0.5, 0.25, then would
    // reach 0, is put back to 0.25 and climbs again.
    o->pulseTime = now + layer->pulseInterval;
    o->pulseAlpha += o->pulseRising ? layer->pulseStep : -layer->pulseStep;
    if (o->pulseAlpha >= 1) {
        o->pulseAlpha = 1;
        o->pulseRising = false;
    } else if (o->pulseAlpha <= layer->pulseStep * 1e-3f) {
        // Float steps down from 1 stop a hair above 0: that is the bottom too.
        o->pulseAlpha = layer->pulseStep;
        o->pulseRising = true;
    }
}

void cpPulseColour(Trel::GraphicsContext* gc, int objective, float alpha)
{
    // Attack objectives pulse red and defend objectives green.
    if (objective == 1)
        gc->SetColor(1.0f, 0.3f, 0.3f, alpha);
    else
        gc->SetColor(0.3f, 1.0f, 0.3f, alpha);
}

} // namespace

void CPMapObject::DrawLabel(SuperCellMapView* view)
{
    Trel::GraphicsContext* gc = view->GetGraphicsContext();
    if (!gc || !layer)
        return;
    refreshPlayer();
    const uint32_t f = Flags();
    // The strict pick is repeated on each draw because the player's side may have changed since
    // the last Update. If it finds nothing in a town outside the active mask, bestUnit is cleared
    // and the label shrinks to the narrow form until Update sets it again.
    const uint32_t b = strat.PickUnit(playerSide, playerCountry, 0, true);
    if (b == 0 && !(f & kCpActiveMask))
        bestUnit = 0;
    gc->PushMatrix();
    gc->DisableTexturing();
    const int font = view->GetFont();
    const std::u16string name = strat.GetDisplayName();
    // The width is measured again just when the font changes, which saves a text measurement per
    // frame. HitTest reads the same labelWidth, so the clickable box follows the last label drawn.
    if (font != labelFont) {
        labelFont = font;
        labelWidth = int32_t(gc->TextWidthW(font, name.c_str()));
        std::string narrow;
        for (char16_t c : name)
            narrow.push_back(c < 0x80 ? char(c) : '?');
        dbgPrintf("map label: %s, %d pixels wide", narrow.c_str(), int(labelWidth));
    }
    const float k0 = view->PixelsPerSuperCell(), k = DrawScale(view);
    const float h = gc->LineHeight(font);
    const float t = 0.6f * h / k0, u = t / 4, D = 4 * u + h + t;
    const float w32 = 32 / k0;
    CpPen pen;
    view->MapToView(float(strat.PosX) / kCpSuperCell - t / 2, float(strat.PosY) / kCpSuperCell - t / 2, &pen.ax, &pen.ay);
    pen.p = k0;
    pen.k = k;
    const float scale = k0 / k; // pixels per label unit

    const float alpha = selected || hovered || (f & CP_STAT_ENEMY_LINKED) ? 1.0f : 0.8f;
    const float* colour = selected ? layer->selectionColour : textColour;
    float L, F;
    // A town with a unit reserves 32 pixels, converted to map units, on the left for its emblem.
    // In the narrow form with u = 0.03 and a text width of 80, L is -0.03 and F is 80.06.
    if (bestUnit != 0) {
        L = -(2 * u + w32);
        F = w32 + float(labelWidth) + 3 * u;
    } else {
        L = -u;
        F = 2 * u + float(labelWidth);
    }
    float bx, by;
    pen.label(L - 5, -(t + 3 * u), &bx, &by);
    // Continuing with F = 80.06 and one pixel per label unit, the box is 114.06 wide and starts at
    // -5.03. The name starts at 19 and ends at 99, which leaves about 10 before the right edge at
    // 109.03.
    const float bw = (F + 34) * scale, bh = D * scale;
    // Contention decides the box colour first, so a contested town looks the same with or without
    // a unit.
    if (contested)
        gc->SetColor(0.5f, 0.5f, 0, 0.7f);
    else
        gc->SetColor(0.3f, 0.3f, 0.3f, bestUnit != 0 ? 1.0f : 0.6f);
    cpQuad(gc, bx, by, bw, bh, nullptr);
    float x, y;
    pen.label(19, 0, &x, &y);
    if (colour)
        drawName(view, x, y, colour, alpha);

    gc->SetColor(1, 1, 1, 1);
    if (icon.texture >= 0) {
        gc->EnableTexturing();
        gc->BindTexture(icon.texture);
        pen.map(0, (D / k - t) / 2, &x, &y);
        cpQuad(gc, x, y, t * k0, t * k0, icon.corners);
    }
    const float e = 1.5f * t;
    for (size_t i = 0; i < statusIcons.size(); ++i) {
        // An icon without a texture is skipped, but the position comes from the index, so its slot
        // stays empty and the later icons do not move up.
        const MapIconImage& s = statusIcons[i];
        if (s.texture < 0)
            continue;
        gc->EnableTexturing();
        gc->BindTexture(s.texture);
        pen.map(-u + float(i) * e, -(2 * u + t), &x, &y);
        cpQuad(gc, x, y, e * k0, e * k0, s.corners);
    }
    const int32_t now = mapClock();
    if (brigadeTexture >= 0 && !cpTutorialRunning()) {
        // The animation plays frames 0 to 9 of the 16 the sheet has room for, then starts over. It
        // advances at most one frame per draw, so a slow frame rate slows it down instead of
        // skipping frames.
        if (now >= nextAnimTime) {
            nextAnimTime = now + animPeriod;
            animFrame = animFrame >= 9 ? 0 : animFrame + 1;
        }
        gc->SetColor(1, 1, 1, 1);
        const float M = 64 / k / 1.5f, a = -2.5f * u;
        float uv[4][2];
        FrameCorners(animFrame, uv);
        // A unit that came from the fallback pick alone leaves b at 0, and its emblem is not drawn
        // here. The surrender image is exempt, because it has to show in a town without a suitable
        // unit.
        if (b != 0 || brigadeTexture == layer->SurrenderTexture()) {
            gc->EnableTexturing();
            gc->BindTexture(brigadeTexture);
            pen.map(a, 0, &x, &y);
            cpQuad(gc, x, y, M * k0, M * k0, uv);
        }
        // The second emblem is drawn at half size with the same animation frame, and just for
        // towns in the active mask.
        if (secondTexture != 0 && (f & kCpActiveMask)) {
            const float q = 1 / k;
            gc->EnableTexturing();
            gc->BindTexture(secondTexture);
            pen.map(-2 * q + 0.5f * a, 33 * q, &x, &y);
            cpQuad(gc, x, y, 0.5f * M * k0, 0.5f * M * k0, uv);
        }
        if (textColour)
            gc->SetColor(textColour[0], textColour[1], textColour[2], 1.0f);
        gc->DisableTexturing();
        const float r = std::min(0.01f, u);
        const float c = b != 0 ? 2.0f : 11.0f;
        // One dot is drawn per unit, less one in towns outside the active mask and in front-line
        // towns with an air base. A surrender image can bring an empty town here with n = -1; the
        // loop then draws nothing. At most five dots appear, each three radii below the last.
        const int32_t n = !(f & kCpActiveMask) || ((f & CP_STAT_FRONTLINE) && (f & CP_STAT_HAS_AIRBASE)) ? unitCount - 1 : unitCount;
        float dx, dy;
        pen.map(-4 * r, M - c * r, &dx, &dy);
        for (int32_t i = 0; i < std::min(n, 5); ++i) {
            const float cx = std::trunc(dx), cy = std::trunc(dy - float(i) * 3 * r * k0);
            gc->Translate(cx, cy);
            gc->DrawCircle(r * k0, true);
            gc->Translate(-cx, -cy);
        }
    }
    if (objective != 0) {
        // The pulse advances while the label is being drawn, and the outline reuses the box
        // computed above so it frames the background exactly.
        cpStepPulse(this, now);
        cpPulseColour(gc, objective, pulseAlpha);
        gc->DisableTexturing();
        cpOutline(gc, bx, by, bw, bh, 2);
    }
    gc->SetColor(1, 1, 1, 1);
    gc->PopMatrix();
}

bool CPMapObject::HitTest(SuperCellMapView* view, float mx, float my)
{
    // A town reduced to its flag does not take the mouse.
    if (!layer || !IsLabelShown())
        return false;
    Trel::GraphicsContext* gc = view->GetGraphicsContext();
    const float h = gc ? gc->LineHeight(view->GetFont()) : 0;
    const float k1 = HitScale(view);
    if (k1 == 0)
        return false;
    // The box is worked out here from HitScale, apart from the one DrawLabel paints. With a line
    // height of 20, a scale of 100 and a text width of 80, it starts about 0.051 supercells left
    // of the town and is 114.06 / 100 = 1.14 wide and 0.20 high. A changed label layout needs a
    // matching change here.
    const float t1 = 0.6f * h / k1, u1 = t1 / 4;
    const float X = float(strat.PosX) / kCpSuperCell, Y = float(strat.PosY) / kCpSuperCell;
    const float left = X - ((u1 + t1 + 10) / k1) / 2, right = left + (float(labelWidth) + 2 * u1 + 34) / k1;
    const float top = Y - ((t1 + 5) / k1) / 2, bottom = top + (4 * u1 + h + t1) / k1;
    return left <= mx && mx <= right && top <= my && my <= bottom;
}

void CPMapObject::Select(SuperCellMapView* view)
{
    StratMapObject::Select(view);
    if (!layer)
        return;
    SuperCellMapView* v = layer->lastView;
    TutorialManager* tutorial = TutorialManager::GetInstance();
    // Needs the filter, a view with a loop and, when a tutorial manager exists, its permission.
    if (layer->FilterOn(CPRenderer::CP_UPDATE_ON_CLICK) && v && v->Loop() && (!tutorial || tutorial->AllowStrat())) {
        // Asks for the town's current state.
        Trel::Message m(kCpUpdateWhat);
        m.addLong("sx", strat.SupercellX);
        m.addLong("sy", strat.SupercellY);
        m.addLong("id", int32_t(strat.Id));
        v->Loop()->PostMessage(m, v);
    }
    // What StratDB holds now is applied at once, without waiting for a reply to the message above.
    // If the lookup fails, the object keeps the record it has.
    if (StratDB::StratObject* now = StratDB::LookupStratObject(strat.FullObjID))
        Update(*now);
    // Clearing first is required: AddFacilities does nothing while either list has entries, so
    // fire bases left from an earlier deselect would keep the other facilities from being added.
    // The two -1 arguments mean no restriction by type.
    RemoveFacilities();
    AddFacilities(-1, -1);
}

void CPMapObject::Deselect(SuperCellMapView* view)
{
    StratMapObject::Deselect(view);
    // A null child list means the town has not been opened, so there is nothing to fold.
    if (!children || !layer)
        return;
    SuperCellMapView::MapObject* next = view ? view->Selected() : nullptr;
    // Looks for the newly selected object by identity. If it is one of this town's own facilities
    // they must stay, or the object just clicked would be removed from under the selection.
    auto holds = [next](SuperCellMapView::MapObjectList* list) {
        if (!list || !next)
            return false;
        for (const auto& o : list->Entries())
            if (o.get() == next)
                return true;
        return false;
    };
    if (holds(children.get()) || holds(remoteFacilities.get()))
        return;
    RemoveFacilities();
    // Fire bases remain on the map after the town is closed; the other facilities go.
    AddFacilities(FACILITY_FIREBASE, -1);
}

void CPMapObject::AddFacilities(int only, int except)
{
    if (!layer)
        return;
    std::vector<StratDB::StratObject*> kids;
    // Children come from the town's current record, which is why Select updates that record before
    // calling this.
    strat.GetChildren(kids);
    if (kids.empty())
        return;
    // Nothing twice: remote facilities count as well as the child list.
    if ((children && children->Count() != 0) || (remoteFacilities && remoteFacilities->Count() != 0))
        return;
    if (!children)
        children = new SuperCellMapView::MapObjectList;
    for (StratDB::StratObject* c : kids) {
        if (!c || c->StratType == except || (only != -1 && c->StratType != only))
            continue;
        Trel::ref_ptr<StratMapObject> o;
        // A fire base gets no link back to the town, so deselecting it does not reach the town the
        // way FacilityMapObject::Deselect does.
        if (c->StratType == FACILITY_FIREBASE)
            o = new FireBaseMapObject(layer, *c);
        else
            o = new FacilityMapObject(layer, *c, this);
        // A facility in the town's own supercell goes into the town's child list. One in another
        // supercell goes into the remote list and also into the layer's objects, and
        // RemoveFacilities has to undo both.
        if (c->SupercellX == strat.SupercellX && c->SupercellY == strat.SupercellY) {
            children->Add(o.get());
        } else {
            if (!remoteFacilities)
                remoteFacilities = new SuperCellMapView::MapObjectList;
            remoteFacilities->Add(o.get());
            layer->objects->Add(o.get());
        }
        layer->RegisterObject(o.get());
    }
}

void CPMapObject::RemoveFacilities()
{
    auto drop = [this](SuperCellMapView::MapObjectList* list, bool fromLayer) {
        if (!list)
            return;
        for (const auto& o : list->Entries()) {
            // The cast holds because AddFacilities puts StratMapObjects into both lists. The link
            // to the town is cleared first, since a facility may be held elsewhere and outlive its
            // place in the list.
            auto* s = static_cast<StratMapObject*>(o.get());
            if (auto* f = dynamic_cast<FacilityMapObject*>(s))
                f->parentCP = nullptr;
            if (layer) {
                layer->UnregisterObject(s);
                if (fromLayer)
                    layer->objects->Remove(s);
            }
        }
    };
    if (children) {
        drop(children.get(), false);
        // An empty list replaces the old one instead of null, because Deselect returns early when
        // children is null.
        children = new SuperCellMapView::MapObjectList;
    }
    if (remoteFacilities) {
        drop(remoteFacilities.get(), true);
        remoteFacilities.reset();
    }
}

std::u16string CPMapObject::TooltipText() const
{
    std::u16string T;
    if (!layer || !layer->textFunction)
        return T;
    auto L = [this](const char* key) {
        // A key the text function does not know may come back as null; it becomes an empty string,
        // so the line stays blank.
        const char16_t* s = layer->textFunction(key);
        return std::u16string(s ? s : u"");
    };
    auto line = [&T](const std::u16string& s) { T += s + u"\n"; };
    const uint32_t f = Flags();
    const int owner = strat.GameCountry();
    static const char* const owners[] = {"widgets.map.tooltip.town.british", "widgets.map.tooltip.town.american",
                                         "widgets.map.tooltip.town.french", "widgets.map.tooltip.town.german"};
    line(L(owner >= 1 && owner <= 4 ? owners[owner - 1] : "widgets.map.tooltip.town.neutral"));
    GameClient* client = cpClientOf(layer);
    // Without a client the side is 0 and neither objective line is written.
    const int side = !client ? 0 : client->GetPersona().country == 4 ? 2 : 1;
    const uint32_t attack = side == 1 ? CP_STAT_ALLIED_ATTACK_OBJ : CP_STAT_AXIS_ATTACK_OBJ;
    const uint32_t defend = side == 1 ? CP_STAT_ALLIED_DEFEND_OBJ : CP_STAT_AXIS_DEFEND_OBJ;
    if (side != 0 && (f & attack))
        line(L("widgets.map.tooltip.objective.attack"));
    else if (side != 0 && (f & defend))
        line(L("widgets.map.tooltip.objective.defend"));
    // The order of precedence matches the status icons chosen in Update, so tooltip and label
    // agree.
    if (f & CP_STAT_OWN_HAAC)
        line(L("widgets.map.tooltip.orders.haac"));
    else if (f & CP_STAT_FALLBACK)
        line(L("widgets.map.tooltip.orders.fallback"));
    else if (f & CP_STAT_OVERRUN)
        line(L("widgets.map.tooltip.orders.overrun"));
    if (f & CP_STAT_CONTENTION)
        line(L("widgets.map.tooltip.contested"));
    if (f & CP_STAT_OPEN)
        line(L("widgets.map.tooltip.enemy"));
    if (!strat.units.empty() && !cpTutorialRunning()) {
        line(u"");
        line(L("widgets.map.tooltip.units"));
        const uint32_t me = cpPlayerUnit(client);
        uint32_t lastDivision = 0;
        bool listedLast = false, any = false, seenMe = false;
        for (uint32_t id : strat.units) {
            const HCUnit* unit = HCUnit::Lookup(id);
            if (!unit || unit->training)
                continue;
            const HCUnit* division = nullptr;
            if (unit->type == HCU_BRIGADE) {
                division = unit->parent;
            } else if (unit->type == HCU_DIVISION) {
                division = unit;
            } else if (unit->type == HCU_GARRISON) {
                // Garrisons are left out of towns outside the active mask, and those of branch 2
                // are left out of front-line towns.
                if (((f & CP_STAT_FRONTLINE) && unit->branch == 2) || !(f & kCpActiveMask)) {
                    listedLast = false;
                    continue;
                }
                division = unit;
            } else {
                listedLast = false;
                continue;
            }
            // A heading is written when the division differs from the last one written, so the
            // units 5, 5, 7 by division give two headings. This relies on units of one division
            // standing next to each other in the list; the order 5, 7, 5 would repeat the first
            // heading. Garrisons get no heading and leave lastDivision alone.
            if (division && division->type != HCU_GARRISON && division->unitID != lastDivision) {
                line(cpNarrowToWide(division->name) + cpCountrySuffix(division->country));
                lastDivision = division->unitID;
            }
            std::u16string row;
            // The second test matters because me is 0 when the player has no unit.
            if (unit->unitID == me && me != 0) {
                row += u"*";
                seenMe = true;
            }
            if (unit->type == HCU_DIVISION) {
                row += u"     " + L("widgets.map.tooltip.divhq");
            } else {
                row += u"     " + cpNarrowToWide(unit->name);
                // The country is added to a garrison just when it differs from the town's owner,
                // since it has no division heading to show it.
                if (unit->type == HCU_GARRISON && int(unit->country) != owner)
                    row += cpCountrySuffix(unit->country);
            }
            if (client) {
                const UnitOfficer* officer = client->GetUnitOfficer(int(unit->unitID));
                if (officer && officer->officer != 0)
                    row += std::u16string(u" - OIC: ") + pnameTextWide(officer->officer);
            }
            line(row);
            listedLast = true;
            any = true;
        }
        if (!any)
            line(L("widgets.map.tooltip.emptytown"));
        if (seenMe && listedLast) {
            line(u"");
            line(L("widgets.map.tooltip.yours"));
        }
    }
    line(u"");
    // The first match decides, so a front-line town with an air base is described by its
    // front-line state, not as a reserve.
    if (f & CP_STAT_FRONTLINE)
        line(L("widgets.map.tooltip.frontline"));
    else if (f & CP_STAT_FRONTLINE_LINKED)
        line(L("widgets.map.tooltip.backline"));
    else if (f & (CP_STAT_HAS_NAVYBASE | CP_STAT_HAS_AIRBASE))
        line(L("widgets.map.tooltip.reserve"));
    else
        line(L("widgets.map.tooltip.inactive"));
    if (strat.altitude != 0) {
        char alt[32];
        // The conversion to feet drops the fraction: 100 m is 328.084 and prints as 328ft. An
        // altitude of 0 writes no line at all.
        snprintf(alt, sizeof alt, "Town Alt: %dm / %dft", int(strat.altitude), int(double(strat.altitude) * 3.28084));
        T += cpNarrowToWide(alt);
    }
    return T;
}

void CPMapObject::Hover(SuperCellMapView* view, int state)
{
    const bool now = state != 2;
    // Repeated hover calls with the same state stop here, so the tooltip text is built once on
    // entry and not on each mouse move.
    if (now == hovered)
        return;
    hovered = now;
    if (!view)
        return;
    if (state == 2 || !layer || !layer->textFunction) {
        view->SetTooltip(u"");
        if (Trel::Viewport* vp = view->GetViewport())
            vp->EndDrag();
        return;
    }
    const std::u16string text = TooltipText();
    view->SetTooltip(text.c_str());
    std::string narrow;
    // The log copy is plain ASCII on one line: line breaks become bars and other characters from
    // 0x80 up become question marks.
    for (char16_t c : text)
        narrow.push_back(c == u'\n' ? '|' : c < 0x80 ? char(c) : '?');
    dbgPrintf("map tooltip: %s", narrow.c_str());
}

// ---- bridges ----------------------------------------------------------------------------------

CPMapBridgeObject::CPMapBridgeObject(CPRenderer* owner, const StratDB::StratObject& object, int32_t seed)
    : StratMapObject(owner, object, seed)
{
}

bool CPMapBridgeObject::Shown() const
{
    // Objectives bring a bridge onto the map even with the bridges filter off. Draw and HitTest
    // share this test, so a hidden bridge cannot be clicked.
    return layer && (layer->FilterOn(CPRenderer::SHOW_BRIDGES) ||
                     (layer->FilterOn(CPRenderer::SHOW_OBJECTIVES) && (Flags() & CP_OBJECTIVES)));
}

void CPMapBridgeObject::Draw(SuperCellMapView* view)
{
    Trel::GraphicsContext* gc = view->GetGraphicsContext();
    if (!gc || icon.texture < 0 || !Shown())
        return;
    const float k0 = view->PixelsPerSuperCell(), k = DrawScale(view);
    const float size = layer->iconSize / k;
    CpPen pen;
    view->MapToView(float(strat.PosX) / kCpSuperCell - size / 2, float(strat.PosY) / kCpSuperCell - size / 2, &pen.ax,
                    &pen.ay);
    pen.p = k0;
    pen.k = k;
    gc->EnableTexturing();
    gc->BindTexture(icon.texture);
    gc->PushMatrix();
    gc->SetColor(1, 1, 1, 1);
    cpQuad(gc, pen.ax, pen.ay, size * k0, size * k0, icon.corners);
    float x, y;
    if (selected || hovered) {
        pen.label(0, -size / 4, &x, &y);
        // Unlike towns, a bridge uses the selection colour for its name when merely hovered.
        drawName(view, x, y, layer->selectionColour, 1.0f);
    }
    gc->DisableTexturing();
    gc->SetColor(1, 1, 1, 1);
    if (objective != 0) {
        cpStepPulse(this, mapClock());
        // Multiplying by k undoes the division above, so this is the icon size again. For a size
        // of 32 the outline is 24 by 16 label units, set in from the icon's corner by 5 and 9.
        const float I = size * k;
        cpPulseColour(gc, objective, pulseAlpha);
        pen.label(5, 9, &x, &y);
        cpOutline(gc, x, y, 0.75f * I * k0 / k, 0.5f * I * k0 / k, 2);
    }
    gc->SetColor(1, 1, 1, 1);
    gc->PopMatrix();
}

bool CPMapBridgeObject::HitTest(SuperCellMapView* view, float mx, float my)
{
    return Shown() && SquareHit(view, mx, my);
}
