// High-command links: lines from each brigade's home to its division's home.
#include "map/mapcp.h"
#include "map/maplayers.h"

#include "ui/hcunit.h"

#include <GL/glew.h>

namespace {

// World units per supercell: a position of 19200 becomes 1.5 in the coordinates MapToView takes.
constexpr float kLinkSuperCell = 12800.0f;

// The division a unit stands for: a brigade's parent, a division itself; else none.
const HCUnit* linkDivisionOf(const HCUnit* u)
{
    if (!u)
        return nullptr;
    // May be null for a brigade without a parent, so callers test the result.
    if (u->type == HCU_BRIGADE)
        return u->parent;
    if (u->type == HCU_DIVISION)
        return u;
    return nullptr;
}

StratDB::StratObject* linkHome(const HCUnit* u) { return u ? StratDB::LookupStratObject(u->homeCPID) : nullptr; }

} // namespace

// The owner is a plain pointer, not a counted reference; the layer's destructor clears it.
HCLinksMapObject::HCLinksMapObject(StrategicLayer* layer) : owner(layer) { visible = true; }

// Collects the brigades of each division that has a unit at the origin object. The origin is kept
// as an id and looked up afresh here, so one that no longer resolves just leaves the links empty.
void HCLinksMapObject::Rebuild()
{
    links.clear();
    StratDB::StratObject* o = hasOrigin ? FindStratObject(origin) : nullptr;
    if (!o)
        return;
    for (uint32_t id : o->units) {
        const HCUnit* d = linkDivisionOf(HCUnit::Lookup(id));
        if (!d)
            continue;
        // Keyed by brigade id, so two brigades of one division at the origin add the same children
        // without doubling any line.
        for (uint32_t brigade : hcunitChildrenOf(d->unitID))
            links[brigade] = brigade;
    }
}

void HCLinksMapObject::Draw(SuperCellMapView* view)
{
    Trel::GraphicsContext* gc = view ? view->GetGraphicsContext() : nullptr;
    if (!gc || !owner || links.empty())
        return;
    gc->DisableTexturing();
    // Thick lines look wrong multisampled: off around them, when the context has it.
    const bool gl = dynamic_cast<Trel::GLGraphicsContext*>(gc) != nullptr;
    // The GL state is touched only on a GL context, and switched back on at the end only if it was
    // on before.
    const bool multisample = gl && GLEW_ARB_multisample && glIsEnabled(GL_MULTISAMPLE);
    if (multisample)
        glDisable(GL_MULTISAMPLE);
    gc->SetColor(0, 0, 1, 0.5f);
    for (const auto& [id, unitId] : links) {
        (void)id;
        // Units are looked up by id on each draw, so links to units that have gone are skipped and
        // changed homes show without a Rebuild.
        const HCUnit* u = HCUnit::Lookup(unitId);
        const HCUnit* d = linkDivisionOf(u);
        // A null u also gives a null d, so this order of tests protects the read of u->type.
        if (!d || u->type != HCU_BRIGADE)
            continue;
        // The origin may host several divisions; a nonzero division narrows the drawing to one, 0
        // draws them all.
        if (division != 0 && d->unitID != division)
            continue;
        const StratDB::StratObject* home = linkHome(d);
        const StratDB::StratObject* base = linkHome(u);
        if (!home || !base)
            continue;
        if (d->country == 4)
            gc->SetColor(1, 0, 0, 0.5f);
        else
            gc->SetColor(0, 0, 1, 0.5f);
        Trel::Point line[2];
        view->MapToView(float(base->PosX) / kLinkSuperCell, float(base->PosY) / kLinkSuperCell, &line[0].x, &line[0].y);
        view->MapToView(float(home->PosX) / kLinkSuperCell, float(home->PosY) / kLinkSuperCell, &line[1].x, &line[1].y);
        gc->DrawPolylineWidth(2, line, false, 5);
    }
    gc->SetColor(1, 1, 1, 1);
    if (multisample)
        glEnable(GL_MULTISAMPLE);
}

// Finds or makes the layer's single links object, kept under key 0. The returned pointer is
// borrowed: the index holds a reference to it.
HCLinksMapObject* GetLinksObject(StrategicLayer* layer)
{
    if (!layer)
        return nullptr;
    Trel::ref_ptr<SuperCellMapView::MapObject>& slot = layer->index[0];
    if (auto* links = dynamic_cast<HCLinksMapObject*>(slot.get()))
        return links;
    Trel::ref_ptr<HCLinksMapObject> made = new HCLinksMapObject(layer);
    slot = made.get();
    layer->objects->Add(made.get());
    return made.get();
}

// The origin becomes the home of the unit's division. An unknown unit, one of another type or a
// division without a home clears the origin, and Rebuild then empties the links.
void SetLinksUnit(StrategicLayer* layer, uint32_t unitId)
{
    HCLinksMapObject* links = GetLinksObject(layer);
    if (!links)
        return;
    const HCUnit* u = HCUnit::Lookup(unitId);
    const HCUnit* d = u && (u->type == HCU_BRIGADE || u->type == HCU_DIVISION) ? linkDivisionOf(u) : nullptr;
    const StratDB::StratObject* home = linkHome(d);
    links->division = d ? d->unitID : 0;
    links->hasOrigin = home != nullptr;
    links->origin = home ? stratIdToU64(home->FullObjID) : 0;
    links->Rebuild();
}

// Shows the links of every division with a unit at the object; null clears them. The fields must
// be set before Rebuild, which reads the origin.
void SetLinksStratObject(StrategicLayer* layer, const StratDB::StratObject* object)
{
    HCLinksMapObject* links = GetLinksObject(layer);
    if (!links)
        return;
    links->division = 0;
    links->hasOrigin = object != nullptr;
    links->origin = object ? stratIdToU64(object->FullObjID) : 0;
    links->Rebuild();
}
