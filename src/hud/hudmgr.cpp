/*
 * Keeps the markers shown over the world, deaths and waypoints, and drops those whose update
 * reports that they are done. PersHUDManager owns the objects; its Update first lets them refresh
 * themselves, then spreads out the labels that sit at a screen edge. A waypoint finds its ground
 * height by a ray cast, loads a label view and sends it distance, opacity and preferences by
 * script. The interface may delete that view first, so a small watch object links the two and
 * clears the waypoint's pointer. A death marker is also reported to the game server when it is
 * added.
 */
#include "hud/hudmgr.h"

#include "app/gmlp.h"
#include "core/pref.h"
#include "fps/fpsstate.h"
#include "hud/pers.h"
#include "net/chatrec.h"
#include "net/strat.h"
#include "net/vy7client.h"
#include "nurl/dms.h"
#include "nurl/nurl.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "script/scenario.h"
#include "trel/drawer.h"
#include "trel/referenced.h"
#include "ui/uihud.h"
#include "ui/ui.h"
#include "ui/uiloc.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kGroundMask = 0x800000; // ground tiles
constexpr double kRayLength = 10000, kRayStart = 5000;
constexpr size_t kDeathTextMax = 254, kKeyTextMax = 74;
constexpr double kNowhere[3] = {0, 0, 0};
constexpr uint8_t kLeaderMark = 8; // `Vehicle::markFlags`: this vehicle leads the mission

uint32_t now() { return gmlpFrameTime; }

bool hasType(const Vehicle* v) { return v && v->type && v->type->Type != VEH_TYPE_NONE; }

// Appends UTF-16 text as UTF-8 while it fits in `room` bytes, never splitting a character.
void appendNarrow(char* out, size_t room, const std::u16string& text)
{
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // A valid pair joins into one code point: D83D DE00 becomes 0x1F600, written as four
        // bytes. A surrogate without its partner turns into U+FFFD.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        char b[4];
        size_t len = 0;
        if (c < 0x80) {
            b[len++] = char(c);
        } else if (c < 0x800) {
            b[len++] = char(0xC0 | (c >> 6));
            b[len++] = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            b[len++] = char(0xE0 | (c >> 12));
            b[len++] = char(0x80 | ((c >> 6) & 0x3F));
            b[len++] = char(0x80 | (c & 0x3F));
        } else {
            b[len++] = char(0xF0 | (c >> 18));
            b[len++] = char(0x80 | ((c >> 12) & 0x3F));
            b[len++] = char(0x80 | ((c >> 6) & 0x3F));
            b[len++] = char(0x80 | (c & 0x3F));
        }
        if (n + len > room)
            break;
        std::memcpy(out + n, b, len);
        n += len;
    }
    // The terminator may land at out[room], so the buffer needs room + 1 bytes; reportDeath passes
    // the size less one.
    out[n] = 0;
}

// Reports a new death marker to the game server as a waypoint of kind 16.
void reportDeath(const HUDDeath& d)
{
    const char16_t* victim = pnameTextWide(d.victim);
    const std::u16string text = hudDeathText(uiLocString("hud.death"), victim);
    const std::u16string name = u"D" + std::u16string(victim);
    GameClient* client = GameClient::existing();
    if (!client)
        return;
    Waypoint w;
    w.local = 1;
    // The id is derived from the victim's name, so a further death of the same victim carries the
    // same id.
    w.id = pnameEncodeWide(name.c_str());
    w.owner = d.victim;
    w.type = 16;
    w.second = 0;
    w.x = int32_t(d.position[0]);
    w.y = int32_t(d.position[1]);
    w.created = uint32_t(nurlClockSeconds);
    appendNarrow(w.text, sizeof w.text - 1, text);
    w.flag = 1;
    client->SetWaypoint(w);
}

// The mean whole-metre position of the objects; false for none.
bool meanPosition(const std::vector<StratDB::StratObject*>& objects, double* x, double* y)
{
    if (objects.empty())
        return false;
    // Sums are 64-bit so that large coordinates do not overflow them, and the divisor is cast to
    // signed because an unsigned one would spoil negative sums. 10 and 11 average to 10.
    int64_t sx = 0, sy = 0;
    for (const StratDB::StratObject* o : objects) {
        sx += o->PosX;
        sy += o->PosY;
    }
    *x = double(sx / int64_t(objects.size()));
    *y = double(sy / int64_t(objects.size()));
    return true;
}

// Where the pointer of a label's box points, and the box nudged away from the screen edge.
void placePointer(TargetView* label, Trel::View* child, int edge, bool centred)
{
    auto* drawer = dynamic_cast<Trel::CSSViewDrawer*>(child->Drawer());
    if (!drawer)
        return;
    const float h = child->Height();
    // A negative edge puts the pointer at x 0 and moves the box 10 inwards; a positive one mirrors
    // this at the label's width.
    if (edge < 0) {
        drawer->SetShadowX(0);
        drawer->SetShadowY(child->Y() + h / 2);
        child->MoveBy(10, 0);
    } else if (edge > 0) {
        drawer->SetShadowX(label->Width());
        drawer->SetShadowY(child->Y() + h / 2);
        child->MoveBy(-10, 0);
    } else if (centred) {
        drawer->SetShadowX(child->X() + child->Width() / 2);
        drawer->SetShadowY(child->Y() - h);
    } else {
        drawer->SetShadowX(child->X());
        drawer->SetShadowY(child->Y());
    }
}

} // namespace

// The format is scanned by hand rather than passed to a printf function. Exactly one %ls and no
// other specifier gives substitution: "%ls died" with Ann becomes "Ann died". Anything else is
// kept as it is with the name appended, so "Killed:" becomes "Killed: Ann". Null arguments count
// as empty text.
std::u16string hudDeathText(const char16_t* format, const char16_t* name)
{
    const std::u16string f = format ? format : u"";
    const std::u16string who = name ? name : u"";
    int names = 0;
    bool other = false;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != u'%')
            continue;
        if (i + 1 < f.size() && f[i + 1] == u'%')
            ++i;
        else if (f.compare(i, 3, u"%ls") == 0)
            ++names, i += 2;
        else
            other = true;
    }
    std::u16string out;
    if (names == 1 && !other) {
        for (size_t i = 0; i < f.size(); ++i) {
            if (f[i] == u'%' && f[i + 1] == u'%') {
                out += u'%';
                ++i;
            } else if (f[i] == u'%') {
                out += who;
                i += 2;
            } else {
                out += f[i];
            }
        }
    } else {
        out = f;
        if (!out.empty() && out.back() != u' ')
            out += u' ';
        out += who;
    }
    if (out.size() > kDeathTextMax)
        out.resize(kDeathTextMax);
    return out;
}

// ---- objects ------------------------------------------------------------------------------

PersHUDManager::HUDObject::HUDObject(uint32_t k, uint32_t lifetimeMs)
    : kind(k), expiry(lifetimeMs ? now() + lifetimeMs : 0)
{
}

// An expiry of 0 means no time limit.
bool PersHUDManager::HUDObject::Expired() const { return expiry != 0 && now() >= expiry; }

bool PersHUDManager::HUDObject::Update() { return !Expired(); }

bool PersHUDManager::HUDObject::Visible() const { return ShowMarkers(); }

PersHUDManager::HUDDeath::HUDDeath(PackedName v, const double p[3])
    : HUDObject(KIND_DEATH, kDeathLifetimeMs), position{p[0], p[1], p[2]},
      colour(uint32_t(prefGetInt("app.friendlycolor", 0xFFFFFF))), victim(v)
{
}

// The fraction of life left falls from 1 to 0 while the marker climbs by 25: halfway it is 12.5 up
// and the result is 0.5. The result is capped at 0.9. At the end it is 0 and out is not written.
float PersHUDManager::HUDDeath::Placement(double out[3]) const
{
    const float f = float(int64_t(expiry) - int64_t(now())) / float(kDeathLifetimeMs);
    if (f <= 0)
        return 0;
    out[0] = position[0];
    out[1] = position[1];
    out[2] = position[2] + (1 - f) * 25;
    return std::min(f, 0.9f);
}

PersHUDManager::HUDWaypoint::HUDWaypoint(const double p[3], const char* name, float offset)
    : HUDObject(KIND_WAYPOINT, 0), position{p[0], p[1], p[2] + offset}, heightOffset(offset),
      templateName(name ? name : "")
{
}

// Height 0 means not known yet and makes Update look for the ground. The record's id becomes the
// key that RemoveWaypoint searches for.
PersHUDManager::HUDWaypoint::HUDWaypoint(const Waypoint& r, const char* name, float offset)
    : HUDObject(KIND_WAYPOINT, 0), position{double(r.x), double(r.y), 0}, heightOffset(offset),
      templateName(name ? name : ""), key(r.id)
{
}

PersHUDManager::HUDWaypoint::HUDWaypoint(const StratDB::StratObject& o, const char* name, float offset)
    : HUDObject(KIND_WAYPOINT, 0), position{double(o.PosX), double(o.PosY), 0}, heightOffset(offset),
      templateName(name ? name : "")
{
    std::vector<StratDB::StratObject*> parts;
    auto* self = const_cast<StratDB::StratObject*>(&o);
    if (o.StratClass == CLASS_CP)
        StratDB::StratObject::CollectMatching(parts, CLASS_FACILITY, 9, -1, self);
    else if (o.StratClass == CLASS_FACILITY && o.SubType == 7)
        o.GetChildren(parts);
    else if (o.StratClass == CLASS_FACILITY)
        StratDB::StratObject::CollectMatching(parts, CLASS_BUILDING, 5, -1, self);
    // With no matching parts the position stays at the object's own coordinates, so the result
    // needs no check.
    meanPosition(parts, &position[0], &position[1]);
}

// Kept among the label view's named objects: forgets the view for the waypoint when the
// interface deletes it first.
class PersHUDManager::HUDWaypoint::LabelWatch : public Trel::Referenced, public Trel::ViewBound {
public:
    explicit LabelWatch(HUDWaypoint* w) : owner(w) {}
    // owner is null once closeLabel has let go of the watch, so a late deletion of the view
    // touches no waypoint.
    void ViewDestroyed(Trel::View*) override
    {
        if (owner)
            owner->label = nullptr;
    }
    HUDWaypoint* owner;
};

PersHUDManager::HUDWaypoint::~HUDWaypoint() { closeLabel(); }

void PersHUDManager::HUDWaypoint::keepLabel(TargetView* view)
{
    closeLabel();
    label = view;
    if (!view)
        return;
    watch_ = new LabelWatch(this);
    // The waypoint's own reference keeps watch_ valid even after the view has gone; closeLabel
    // gives it back.
    watch_->ref();
    view->SetNamed("hudobject", watch_);
}

void PersHUDManager::HUDWaypoint::closeLabel()
{
    // Detaching comes before Close, so a deletion set off by Close does not call back into this
    // waypoint. If the view went first, ViewDestroyed has already nulled label and Close is
    // skipped.
    if (watch_) {
        watch_->owner = nullptr;
        watch_->unref();
        watch_ = nullptr;
    }
    if (label)
        label->Close();
    label = nullptr;
}

bool PersHUDManager::HUDWaypoint::CreateLabel(const char* name)
{
    if (!name || !*name || !uiInGame())
        return false;
    closeLabel();
    Trel::View* view = uiLoadView(("widgets/hud/" + std::string(name)).c_str(), true, true);
    auto* target = dynamic_cast<TargetView*>(view);
    if (!target && view)
        view->Close();
    keepLabel(target);
    return label != nullptr;
}

void PersHUDManager::HUDWaypoint::Project() { label->Update(true); }

bool PersHUDManager::HUDWaypoint::Update()
{
    if (position[2] == 0 && uiInGame()) {
        const double from[3] = {position[0], position[1], kRayStart}, down[3] = {0, 0, -1};
        double local[3];
        physToLocalPosition(local, from);
        const std::vector<colliderContact>& hits = physRayCast(kGroundMask, kRayLength, local, down, true);
        if (!hits.empty()) {
            double at[3];
            physToWorldPosition(at, hits.front().position);
            // Ground at exactly 0 becomes 0.01, because with no height offset a height of 0 would
            // read as unknown and repeat the ray cast on the next update.
            position[2] = at[2] == 0 ? 0.01 : at[2];
            position[2] += heightOffset;
        }
    }
    const Vehicle* player = persGetPlayerVehicle();
    // Until the ground is found the label borrows the player's height; with no player either, it
    // is not created.
    const double height = position[2] != 0 ? position[2] : player ? player->position[2] : 0;
    if (height != 0 && !label && CreateLabel(templateName.c_str())) {
        char16_t name[kKeyTextMax + 1] = {};
        std::u16string text = pnameTextWide(key);
        text.resize(std::min(text.size(), kKeyTextMax));
        std::copy(text.begin(), text.end(), name);
        uiCallViewFunction(label, "updateHUDObjectName", name);
    }
    if (height != 0 && label) {
        label->tx = position[0];
        label->ty = position[1];
        label->tz = height;
        Project();
        float opacity = 1;
        bool fade = true;
        // Binoculars alone keep the label at full opacity even near the centre, while aiming or a
        // deploy mode hides it.
        if (hasType(player) && (fpFPSIsBinoculars() || fpFPSGetDeployMode() != 0 || fpFPSIsAim())) {
            fade = false;
            if (fpFPSGetDeployMode() != 0 || fpFPSIsAim())
                opacity = 0;
        }
        if (fade && label->depth <= 1) {
            // Opacity grows with the distance from the middle of the view: 150 gives 0.5, 300 or
            // more gives 1, and anything below 30 gives 0.
            const float dx = label->NormValue(1, float(label->px - label->Width() / 2));
            const float dy = label->NormValue(2, float(label->py - label->Height() / 2));
            const float r = std::sqrt(dx * dx + dy * dy);
            if (r <= 300)
                opacity = r / 300;
            if (opacity <= 0.1f)
                opacity = 0;
        }
        // -1 is sent when there is no player, or when the target is about 1,000 km or more away
        // outside a scenario.
        int32_t distance = -1;
        if (player) {
            const double dx = player->position[0] - position[0], dy = player->position[1] - position[1],
                         dz = player->position[2] - height;
            const double d2 = dx * dx + dy * dy + dz * dz;
            const bool scenario = ScenarioManager::GetInstance()->IsActive();
            if (scenario || d2 <= 999999995904.0)
                distance = int32_t(std::min(std::sqrt(d2), double(INT32_MAX)));
            if (minimumDistance != 0 && std::sqrt(d2) < minimumDistance)
                opacity = 0;
        }
        const bool own = prefGetBool("app.hudwpvisible", true);
        const bool others = prefGetBool("app.hudwpothervisible", true);
        const bool missionPoints = own && prefGetBool("app.missionwaypoints", true);
        const bool otherPoints = others && prefGetBool("app.missionwaypoints.others", true);
        char script[50];
        const int n = std::snprintf(script, sizeof script, "updateHUDObject(%d, %d, %.2f, %d, %d, %d)", label->side,
                                    distance, double(opacity), int(prefGetInt("app.hudvisible", 1)), int(missionPoints),
                                    int(otherPoints));
        if (n > 0 && size_t(n) < sizeof script) // a cut call would not parse
            uiRunScript(label, script);
    }
    return !Expired();
}

PersHUDManager::HUDLeaderWaypoint::HUDLeaderWaypoint(const Vehicle* v)
    : HUDWaypoint(v ? v->position : kNowhere, "leader", 2.0f), vehicle(v)
{
    centredPointer = 0;
    minimumDistance = 100;
}

// Returns false, and so leaves the list, once the vehicle loses its leader mark, is no longer in
// use, has ownControl set or is a floater. Otherwise the position is copied anew so that the label
// follows the vehicle.
bool PersHUDManager::HUDLeaderWaypoint::Update()
{
    const Vehicle* v = vehicle;
    if (!v || !(v->markFlags & kLeaderMark) || !(v->stateFlags & VEH_STATE_IN_USE) || v->ownControl ||
        (v->type && v->type->Type == VEH_TYPE_FLOATER))
        return false;
    position[0] = v->position[0];
    position[1] = v->position[1];
    position[2] = v->position[2] + heightOffset;
    return HUDWaypoint::Update();
}

// ---- the manager --------------------------------------------------------------------------

PersHUDManager* PersHUDManager::Instance()
{
    // Never deleted: label views may outlive the interface at exit.
    static PersHUDManager* manager = new PersHUDManager;
    return manager;
}

PersHUDManager::~PersHUDManager() = default;

void PersHUDManager::AddObject(std::unique_ptr<HUDObject> object)
{
    if (!object)
        return;
    dmsLog(__FILE__, __LINE__, 4, "PersHUDManager::AddObject - START  <======>");
    // The raw pointer stays valid after the move, because only ownership passes to the list and
    // the object itself stays where it is.
    HUDObject* added = object.get();
    objects_.push_back(std::move(object));
    if (added->kind == KIND_DEATH)
        reportDeath(*static_cast<HUDDeath*>(added));
    dmsLog(__FILE__, __LINE__, 4, "PersHUDManager::AddObject - END  <======>");
}

void PersHUDManager::Update()
{
    for (size_t i = 0; i < objects_.size();) {
        // An update may add or remove objects: find this one again by address afterwards.
        HUDObject* o = objects_[i].get();
        const bool keep = o->Update();
        auto it = std::find_if(objects_.begin(), objects_.end(), [&](const auto& p) { return p.get() == o; });
        if (it == objects_.end())
            continue;
        if (!keep) {
            objects_.erase(it);
            continue;
        }
        // The index is taken from where the object is now: if its update removed an earlier entry,
        // it has slid from 2 to 1 and the next one is 2.
        i = size_t(it - objects_.begin()) + 1;
    }
    int stacked[2] = {0, 0}; // labels pushed to the left, to the right
    for (const auto& p : objects_) {
        if (p->kind != KIND_WAYPOINT)
            continue;
        auto* w = static_cast<HUDWaypoint*>(p.get());
        TargetView* label = w->label;
        Trel::View* child = label ? label->ChildAt(0) : nullptr;
        if (!child)
            continue;
        const int edge = label->side;
        const float h = child->Height();
        if (edge != 0) {
            // Slot 0 counts labels with a positive side and slot 1 those with a negative one.
            int& n = stacked[edge > 0 ? 0 : 1];
            // Each further label on the same side moves by 1.25 box heights more: with h = 20 the
            // third shifts by 50.
            child->MoveBy(0, float(n) * 1.25f * h);
            ++n;
        }
        // Comes after the stacking, because the pointer's y is read from the shifted box.
        placePointer(label, child, edge, w->centredPointer != 0);
    }
}

// Destroying a waypoint also closes its label through closeLabel.
void PersHUDManager::Clear() { objects_.clear(); }

void PersHUDManager::RemoveWaypoint(PackedName key)
{
    auto it = std::find_if(objects_.begin(), objects_.end(), [&](const auto& p) {
        return p->kind == KIND_WAYPOINT && static_cast<const HUDWaypoint*>(p.get())->key == key;
    });
    if (it != objects_.end())
        objects_.erase(it);
}

// The list keeps ownership, so the pointer is good only until that waypoint is removed. Leader
// waypoints are found under "leader".
PersHUDManager::HUDWaypoint* PersHUDManager::FindWaypoint(const char* name) const
{
    for (const auto& p : objects_)
        if (p->kind == KIND_WAYPOINT && static_cast<const HUDWaypoint*>(p.get())->templateName == name)
            return static_cast<HUDWaypoint*>(p.get());
    return nullptr;
}

// Aiming and binoculars hide markers only for a player whose vehicle is of the person type; in
// other vehicles those two states are ignored.
bool PersHUDManager::ShowMarkers()
{
    const Vehicle* v = persGetPlayerVehicle();
    if (!uiInGame() || !v || (v->status & VEH_STATUS_DESTROYED))
        return false;
    return !(v->type && v->type->Type == VEH_TYPE_PERSON && (fpFPSIsAim() || fpFPSIsBinoculars()));
}
