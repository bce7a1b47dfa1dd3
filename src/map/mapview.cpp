#include "map/mapview.h"

#include "core/fs.h"
#include "core/pname.h"
#include "net/chatrec.h"
#include "net/netjournal.h"
#include "net/strat.h"
#include "net/vy7client.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "ui/jsclient.h"
#include "ui/ui.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
bool g_locked = false;
const char* const kCompanions[] = {"fullmap", "report", "waypoint", "mapcontext"};

void postMap(int action) { TutorialManager::GetInstance()->PostEvent(TUT_EVENT_MAP, int32_t(action)); }

void hideAndClose(const char* name)
{
    if (Trel::View* v = uiFindView(name)) {
        v->Hide();
        v->Close();
    }
}
} // namespace

// ---- the view ------------------------------------------------------------------------------

bool SuperCellMapView::KeyDown(int32_t key, int32_t)
{
    const float move = 0.05f * scale_ * 12800.0f;
    switch (key) {
    case 273: posY_ += move; break;
    case 274: posY_ -= move; break;
    case 275: posX_ += move; break;
    case 276: posX_ -= move; break;
    default: return false;
    }
    restartPan();
    return false;
}

bool SuperCellMapView::KeyUp(int32_t, int32_t) { return false; }

bool SuperCellMapView::MouseDown(float x, float y, int32_t button)
{
    panning_ = false;
    if (button == 0) {
        dragX_ = x;
        dragY_ = y;
    }
    return true;
}

bool SuperCellMapView::MouseMoved(float x, float y, int32_t moveState) { return View::MouseMoved(x, y, moveState); }

bool SuperCellMapView::MouseWheel(float, float, int32_t steps)
{
    if (g_locked)
        return true;
    SetScale(scale_ - float(steps) * scale_ / 20.0f);
    panning_ = false;
    return true;
}

bool SuperCellMapView::MouseDragged(float x, float y, int32_t, bool start)
{
    if (g_locked)
        return true;
    if (start) {
        dragX_ = x;
        dragY_ = y;
    }
    if (Width() > 0 && Height() > 0) {
        posX_ -= (x - dragX_) / Width() * scale_ * 12800.0f;
        posY_ -= (y - dragY_) / Height() * scale_ * 12800.0f;
    }
    dragX_ = x;
    dragY_ = y;
    restartPan();
    postMap(TUT_MAP_DRAG);
    return true;
}

void SuperCellMapView::SetPositionXY(float x, float y, bool keep)
{
    posX_ = x;
    posY_ = y;
    if (keep)
        restartPan();
}

void SuperCellMapView::SetPositionLatLon(float latitude, float longitude)
{
    posX_ = longitude * 8640000.0f / 180.0f;
    posY_ = latitude * 4211200.0f / 70.1875f;
    restartPan();
}

void SuperCellMapView::SetPositionSuperCell(int column, int row)
{
    posX_ = float(column) * 12800.0f;
    posY_ = float(row) * 12800.0f;
    restartPan();
}

void SuperCellMapView::SetScale(float scale)
{
    if (!(scale == scale))
        return;
    const float clamped = std::min(std::max(scale, minScale_), maxScale_);
    if (clamped != scale_)
        postMap(clamped < scale_ ? TUT_MAP_ZOOMIN : TUT_MAP_ZOOMOUT);
    scale_ = clamped;
    computeStep();
}

void SuperCellMapView::SetPanPositionXY(float x, float y, float scale)
{
    panX_ = x;
    panY_ = y;
    panScale_ = scale != 0 ? scale : scale_;
    panTargetSet_ = panning_ = true;
}

float SuperCellMapView::MapScale(bool recompute)
{
    if (Width() == 0 || scale_ == 0)
        return 1;
    if (recompute || step_ == 0)
        computeStep();
    return step_ * navScale_;
}

void SuperCellMapView::computeStep()
{
    if (Width() == 0 || scale_ <= 0)
        return;
    step_ = std::pow(10.0f, std::floor(std::log10(0.078125f / (0.45f * scale_))) + 1.0f);
}

void SuperCellMapView::restartPan()
{
    if (panTargetSet_)
        panning_ = true;
}

// ---- services ------------------------------------------------------------------------------

int uiMapToggleIngameMap(int value, unsigned code, unsigned)
{
    if (value == 0 || g_locked)
        return 0;
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_INPUT, {int32_t(code), int32_t(value)});
    uiMapToggleIngameMap();
    if (uiMapIngameMapUp()) {
        if (Trel::View* keys = uiFindView("ingamekeymapper"))
            keys->Hide();
        if (Trel::View* map = uiLoadView("ingamemap", true, false)) {
            uiSetCursor(1);
            map->Show();
            uiRunScript("game.onmapactivate()");
        }
    } else if (uiFindView("ingamemap")) {
        for (const char* name : kCompanions)
            hideAndClose(name);
        hideAndClose("ingamemap");
        uiSetCursor(0);
        uiRunScript("game.onmapdeactivate()");
    }
    postMap(TUT_MAP_TOGGLE);
    uiGarbageCollect();
    return 0;
}

void uiMapHideIngameMap(bool close)
{
    for (const char* name : kCompanions)
        hideAndClose(name);
    if (Trel::View* map = uiFindView("ingamemap")) {
        map->Hide();
        uiSetCursor(0);
        if (close || fsGetMode() == 0)
            map->Close();
    }
    uiGarbageCollect();
    uiMapSetIngameMapUpStandIn(false);
}

void uiMapLock(bool locked) { g_locked = locked; }
bool uiMapLocked() { return g_locked; }

void uiMapActivateWaypoint(const char* name) { GameClient::instance()->SelectWaypoint(pnameEncode(name)); }

void uiMapAddWaypoint(const char* name, int kind, int detail, int x, int y, const char* text)
{
    Waypoint w;
    w.id = pnameEncode(name);
    w.type = uint32_t(kind);
    w.second = uint8_t(detail);
    w.x = x;
    w.y = y;
    w.owner = GameClient::instance()->GetCurrentMission().summary.missionId;
    // The record holds 256 characters and its terminator: a longer text is cut.
    std::strncpy(w.text, text ? text : "", sizeof w.text - 1);
    w.text[sizeof w.text - 1] = 0;
    GameClient::instance()->SetWaypoint(w);
}

void uiMapRemoveWaypoint(const char* name) { GameClient::instance()->SendWaypointControl(pnameEncode(name)); }

void uiMapClearWaypoints()
{
    Waypoint w;
    w.owner = GameClient::instance()->GetCurrentMission().summary.missionId;
    GameClient::instance()->ProcessWaypoint(w, uint32_t(-1));
}

// stand-in: the map's layer renderers replace this; until then the layer is only named.
void uiMapAddLayer(SuperCellMapView* view, _xmlNode* node)
{
    if (!view || !node || !node->name)
        return;
    xmlChar* type = xmlGetProp(node, BAD_CAST "type");
    const char* element = reinterpret_cast<const char*>(node->name);
    if (std::strcmp(element, "layer") == 0 || std::strcmp(element, "object") == 0)
        netJournal("uiMapAddLayer %s %s", element, type ? reinterpret_cast<const char*>(type) : "");
    xmlFree(type);
}

// stand-in: the map's strategic layer replaces this; until then the owner and flags are
// applied to the object alone and the local update is journalled.
void uiMapStratUpdate(StratDB::StratObject* object, int owner, int flags)
{
    if (!object || !TutorialManager::GetInstance()->IsRunning())
        return;
    if (owner > 0)
        object->SetCountry(owner);
    object->stratFlags = uint32_t(flags);
    netJournal("CPup sx:%d sy:%d id:%u owner:%d flags:%d", object->SupercellX, object->SupercellY, object->Id, owner,
               flags);
}

SuperCellMapView* uiMapFind(const char* name) { return dynamic_cast<SuperCellMapView*>(uiFindView(name)); }
