// The simplified-control framework: the current manager, its positions and views, the command
// handler, the orbit camera and the turret hooks.
#include "ml/ezmanager.h"

#include "app/ddp.h"
#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/mat.h"
#include "core/world.h"
#include "fx/visdam_control.h"
#include "hud/ezstation.h"
#include "hud/ezview.h"
#include "hud/perscrew.h"
#include "input/imap.h"
#include "input/keymaps.h"
#include "ml/ez.h"
#include "ml/ezkinds.h"
#include "ml/mlmodel.h"
#include "net/netjournal.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "trel/view.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>

namespace {

// The module's entry points for commands, the camera and spawning act on this one pointer, and
// null means no simplified controls are active. It can also hold a manager handed in through
// ezSetCurrentManager, which this module must not delete; that is why ownership is kept in a
// second pointer. When g_owned is set, both name the same object.
EZManager* g_current = nullptr;
EZManager* g_owned = nullptr; // the manager this module made, when it is the current one
std::map<std::string, int> g_lastLogged;

constexpr double kDeg = 0.017453292519943295;
constexpr int kCameraAxisDeadZone = 5;
constexpr uint32_t kCameraMask = 0x80EA;

// Looks a control up by exact, case-sensitive name, comparing at most the size of the name field.
// The row with code 0 ends the table, and an unknown name gives null.
const VehicleControlDef* controlRow(const char* name)
{
    for (const VehicleControlDef* r = visdamControlTable(); r->code != 0; ++r)
        if (std::strncmp(r->name, name, sizeof r->name) == 0)
            return r;
    return nullptr;
}

// Rotates v about x by pitch, then about z by yaw (degrees; positive yaw to the left).
void turn(const double v[3], double pitch, double yaw, double out[3])
{
    const double cp = std::cos(pitch * kDeg), sp = std::sin(pitch * kDeg);
    const double cy = std::cos(yaw * kDeg), sy = std::sin(yaw * kDeg);
    // Pitch is applied before yaw, so elevation is measured in the unturned frame. For v = (0, 1,
    // 0), pitch 0 and yaw 90 give (-1, 0, 0), which is left, while pitch 90 and yaw 0 give (0, 0,
    // 1), which is up.
    const double x = v[0], y = v[1] * cp - v[2] * sp, z = v[1] * sp + v[2] * cp;
    out[0] = x * cy - y * sy;
    out[1] = x * sy + y * cy;
    out[2] = z;
}

// Only rotates: the result is a direction or offset in world axes, and computeCamera adds the
// model position itself.
void toWorld(const VehicleModelData* d, const double v[3], double out[3])
{
    Vec3d r;
    matRotatePointd(&r, Vec3d{v[0], v[1], v[2]}, &d->bodyToWorld[0][0]);
    out[0] = r.x;
    out[1] = r.y;
    out[2] = r.z;
}

// The camera hooks speak the view's frame: the render position negated.
void writeCamera(float* out, const double w[3])
{
    Vec3f r;
    worldToRender(&r, Vec3d{w[0], w[1], w[2]});
    out[0] = -r.x;
    out[1] = -r.y;
    out[2] = -r.z;
}

// Both globals are cleared before the delete, so code reached from a destructor finds no current
// manager instead of a half-destroyed one. With nothing owned it does nothing, and a current
// manager owned elsewhere stays in place.
void destroyOwned()
{
    EZManager* m = g_owned;
    g_owned = nullptr;
    if (g_current == m)
        g_current = nullptr;
    delete m;
}

} // namespace

void ezLogKeyCommand(const char* name, int value)
{
    // The journal gets each call, repeated values included. The table of last values below is not
    // reset with the manager, so a value unchanged since the previous vehicle is not logged again.
    netJournal("ezKeyCommand %s %d", name, value);
    // The log gets a command when its value changes, not every frame it is held.
    auto it = g_lastLogged.find(name);
    if (it == g_lastLogged.end() || it->second != value) {
        g_lastLogged[name] = value;
        dbgMessage(DBG_VEHICLE, 1, "EZ key command %s %d\n", name, value);
    }
}

// ---------------------------------------------------------------- the manager

EZManager::EZManager(Vehicle* v) : vehicle(v), lastUpdate(int32_t(gmlpFrameTime)) {}

EZManager::~EZManager() = default;

void ezKeyCommand(const char* name, int value, const int* extra)
{
    const VehicleControlDef* r = controlRow(name);
    ezLogKeyCommand(name, value);
    if (!r || !r->handler)
        return;
    // A button fires on press only: its handler gets value 0 whatever the input value was, and the
    // release is dropped. Other bound kinds get the value as it came, zero included, so they see
    // the release.
    if (r->kind == VISDAM_CONTROL_BUTTON) {
        if (value != 0)
            r->handler(0, int(r->code), extra);
    } else if (r->kind != VISDAM_CONTROL_UNBOUND) {
        r->handler(value, int(r->code), extra);
    }
}

bool EZManager::live() const { return uiInGame() && vehicle && (vehicle->stateFlags & VEH_STATE_IN_USE); }

// A negative index means the current position. The result is null past the end, and so for an
// empty list. The pointer goes into the positions vector, so do not keep it across a load, which
// inserts there.
EZPosition* EZManager::positionAt(int index)
{
    if (index < 0)
        index = currentPosition_;
    return index < int(positions.size()) ? &positions[size_t(index)] : nullptr;
}

EZView* EZManager::currentView()
{
    EZPosition* p = positionAt(-1);
    return ezGroupCurrentPosition(p);
}

EZCamera* EZManager::currentCamera()
{
    EZView* v = currentView();
    return v ? &v->camera : nullptr;
}

bool EZManager::inCameraView()
{
    const EZView* v = currentView();
    return v && v->isCameraView();
}

// Returns whether the flags changed. Switching on is all or nothing: if one bit of the mask is
// already up, none is added and the result is false. Switching off clears the whole mask as soon
// as one of its bits is up.
bool EZManager::setFlags(uint32_t mask, bool on)
{
    if (on) {
        if (flags & mask)
            return false;
        flags |= mask;
        return true;
    }
    if (!(flags & mask))
        return false;
    flags &= ~mask;
    return true;
}

bool EZManager::load(const char* path)
{
    // A manager loads once. The flag goes up further down even when the file yields nothing
    // usable, so a second call fails at once.
    if (!vehicle || !path || !*path || (flags & EZ_FLAG_LOADED))
        return false;
    EZLoader loader(path);
    loader.load(nullptr);
    // The highest level of the file from 1 up that the mode level reaches (the file's own numbers
    // may be anything: the map is walked, not the range).
    const EZLevel* chosen = nullptr;
    // Later matches replace earlier ones. With levels 1, 2 and 4 in the file and a mode level of
    // 3, level 2 is chosen; with only level 4, none is, and the load fails unless positions were
    // already there.
    for (const auto& [number, level] : loader.levels)
        if (number >= 1 && number <= loader.highestLevel && number <= ezModeLevel)
            chosen = &level;
    if (chosen) {
        positions.insert(positions.end(), chosen->positions.begin(), chosen->positions.end());
        controls = chosen->controls;
        for (const EZParam& p : chosen->params)
            if (EZManager* m = ezGetCurrentManager())
                m->setAttribute(p.name.c_str(), p.value.c_str());
    }
    flags |= EZ_FLAG_LOADED;
    return !positions.empty() && !positions.front().views.empty();
}

// The codes here must match those ezCommandHandler dispatches; 1794 is left out in both. Whether
// the camera-only codes are bound depends on the view that is current at the time of the call.
void EZManager::bindCommands()
{
    for (int code : {16384, 16385, 16386, 16387})
        imapSetFunctionHandler(code, ezCommandHandler);
    if (inCameraView()) {
        for (int code : {16388, 16389, 16390, 1792, 1793})
            imapSetFunctionHandler(code, ezCommandHandler);
        for (int code = 1795; code <= 1801; ++code)
            imapSetFunctionHandler(code, ezCommandHandler);
    }
    for (int code = 1536; code <= 1545; ++code)
        imapSetFunctionHandler(code, ezCommandHandler);
    for (int code : {16391, 16392, 16393})
        imapSetFunctionHandler(code, ezCommandHandler);
}

void EZManager::setAttribute(const char* name, const char* value)
{
    if (!name || !value)
        return;
    // Names and values are matched without regard to case. An unknown category leaves the old one
    // in place, and a hatch time that does not start with a number becomes 0 through atoi.
    if (strcasecmp(name, "category") == 0) {
        static const struct {
            const char* name;
            uint32_t number;
        } kinds[] = {{"air", EZ_CATEGORY_AIR},       {"tank", EZ_CATEGORY_TANK},     {"truck", EZ_CATEGORY_TRUCK},
                     {"atgun", EZ_CATEGORY_ATGUN},   {"person", EZ_CATEGORY_PERSON}, {"troop", EZ_CATEGORY_PERSON},
                     {"sea", EZ_CATEGORY_SEA}};
        for (const auto& k : kinds)
            if (strcasecmp(value, k.name) == 0)
                category_ = k.number;
    } else if (strcasecmp(name, "hatchtime") == 0) {
        hatchTime_ = std::atoi(value);
    }
}

// Every refusal comes before the first change, so a false result leaves the current position and
// its views as they were. Force only lifts the check for the position already being current; a
// crew view whose crewman is incapacitated is refused even then, while a camera view is not.
bool EZManager::selectPosition(int index, bool force)
{
    if (index < 0 || index >= int(positions.size()))
        return false;
    EZPosition& target = positions[size_t(index)];
    EZView* next = ezGroupCurrentPosition(&target);
    if (!next || (!force && index == currentPosition_))
        return false;
    if (!next->isCameraView() && persIsPositionIncapacitated(next->crewPosition))
        return false;
    if (!reticleView.empty())
        if (Trel::View* v = uiFindView("camera_reticle"))
            v->Close();
    // The old view must be left before currentPosition_ changes, because currentView() looks it up
    // through that index.
    if (EZView* old = currentView())
        ezPositionLeave(old);
    currentPosition_ = index;
    ezGroupEnterCurrent(&target);
    crewOverride_ = -1;
    dbgMessage(DBG_VEHICLE, 1, "Simplified controls: position %d, %s view\n", index,
               next->isCameraView() ? "camera" : "crew");
    if (next->isCameraView() && !reticleView.empty())
        uiLoadView(reticleView.c_str(), true, true);
    return true;
}

bool EZManager::isInputBlocked(int code)
{
    const EZView* v = currentView();
    if (!v)
        return false;
    // Only an entry with the value 1 blocks; a code with no entry, or with another value, passes.
    auto it = v->blockedInputs.find(uint32_t(code));
    return it != v->blockedInputs.end() && it->second == 1;
}

// An empty control list means no restriction. Once the level lists at least one control, the list
// is exhaustive: a control passes only if its name is there for that same crew position.
bool EZManager::isControlAllowed(int crewPosition, const char* name)
{
    if (controls.empty())
        return true;
    if (!name)
        return false;
    for (const EZControl& c : controls)
        if (c.crewPosition == crewPosition && strcasecmp(c.name.c_str(), name) == 0)
            return true;
    return false;
}

void EZManager::update()
{
    if (!live())
        return;
    if (inCameraView()) {
        // Seconds since the last update, so the camera turns at the same speed at any frame rate.
        // An input of -20 over 0.05 s at rate 2 changes the angle by -2 degrees.
        const double dt = (int32_t(gmlpFrameTime) - lastUpdate) / 1000.0;
        EZCamera* c = currentCamera();
        for (EZCameraAxis* a : {&c->traverse, &c->elevation}) {
            if (a->input != 0) {
                a->angle += a->input * dt * a->rate;
                ezClampAngle(a);
                // The input was summed up by onCameraAxis since the last update; left in place, it
                // would keep the camera turning after the mouse stops.
                a->input = 0;
            }
        }
    }
    updateReticles();
    // Also kept up in crew views, so the first step after a return to the camera view does not
    // cover all the time spent there.
    lastUpdate = int32_t(gmlpFrameTime);
}

void EZManager::tick(double) {}

void EZManager::updateReticles()
{
    EZView* v = currentView();
    if (!v || !v->isCameraView() || persIsPositionIncapacitated(v->crewPosition))
        return;
    const double cx = ddpGetWidth() / 2.0, cy = ddpGetHeight() / 2.0;
    for (EZReticle& r : v->reticles) {
        char name[32];
        std::snprintf(name, sizeof name, "reticle%d", r.crewPosition);
        Trel::View* view = uiFindView(name);
        if (!view)
            continue;
        // Within 3 pixels of the centre on both axes the reticle is placed as centred, without an
        // aim point. On a 1920 by 1080 screen, (962, 538) counts as centred and (964, 540) does
        // not.
        r.drawnAtCentre = std::fabs(r.screen[0] - cx) <= 3 && std::fabs(r.screen[1] - cy) <= 3;
        ezPlaceTargetView(view, r.drawnAtCentre, r.drawnAtCentre ? nullptr : r.aimPoint);
        // A depth of 1 or more is treated as behind the camera. Visibility is tested first so that
        // Show and Hide are called only on a change.
        const bool behind = r.screen[2] >= 1;
        if (behind && view->IsVisible())
            view->Hide();
        else if (!behind && !view->IsVisible())
            view->Show();
    }
}

namespace {
// The first reticle of the current camera view for the turret position, when the hooks apply.
EZReticle* turretReticle(EZManager* m, int turret)
{
    EZView* v = m->currentView();
    if (!v || !v->isCameraView() || persIsPositionIncapacitated(v->crewPosition))
        return nullptr;
    for (EZReticle& r : v->reticles)
        if (r.crewPosition == turret)
            return &r;
    return nullptr;
}
} // namespace

void EZManager::beforeTurretStep(int turret)
{
    EZReticle* r = turretReticle(this, turret);
    if (!r)
        return;
    // The ezStation calls get only the reticle, so its vehicle has to be filled in before them.
    // Saving precedes steering, and afterTurretStep tracks the same reticle once the turret has
    // moved.
    if (!r->vehicle)
        r->vehicle = vehicle;
    ezStationSaveState(r);
    ezStationSteer(r);
}

void EZManager::afterTurretStep(int turret)
{
    if (EZReticle* r = turretReticle(this, turret))
        ezStationTrack(r);
}

bool EZManager::turretHooksWanted(int) { return ezModeLevel != 0 && inCameraView(); }

void EZManager::onMove(int, int, const int*) {}
void EZManager::onTurn(int, int, const int*) {}
void EZManager::onAction1(int, int, const int*) {}
void EZManager::onAction2(int, int, const int*) {}
void EZManager::onEngine(int, int, const int*) {}

void EZManager::onFreeLook(int value, int, const int*) { setFlags(EZ_FLAG_FREELOOK, value != 0); }

void EZManager::onPositionCommand(int value, int code, const int*)
{
    const int count = int(positions.size());
    if (value == 0 || count < 2)
        return;
    // Codes 1536 to 1545 pick positions 0 to 9 directly; selectPosition refuses an index beyond
    // the list.
    if (code >= 1536 && code <= 1545) {
        selectPosition(code - 1536, false);
        return;
    }
    if (code != 16391 && code != 16392)
        return;
    const int step = code == 16391 ? 1 : -1;
    auto wrap = [count](int i) { return i >= count ? 0 : i < 0 ? count - 1 : i; };
    // Steps past positions that refuse, wrapping at both ends. With three positions and 2 current,
    // next tries 0, then 1, and stops on coming back to 2, so the loop ends even if none accepts.
    for (int candidate = wrap(currentPosition_ + step); candidate != currentPosition_;
         candidate = wrap(candidate + step))
        if (selectPosition(candidate, false))
            return;
}

void EZManager::onLookCommand(int value, int code, const int*)
{
    const EZView* v = currentView();
    // The look lasts while the key is held: a zero value clears both flags, and so does a command
    // arriving in a crew view or with the view's crewman incapacitated.
    if (value != 0 && v && v->isCameraView() && !persIsPositionIncapacitated(v->crewPosition)) {
        if (!testFlags(EZ_FLAG_FREELOOK | EZ_FLAG_FIXED_LOOK))
            flags |= EZ_FLAG_FREELOOK | EZ_FLAG_FIXED_LOOK;
        // Positive yaw is to the left, so 1796, 1798 and 1800 look right and 1797, 1799 and 1801
        // look left by the same angles.
        switch (code) {
        case 1792: lookYaw = 0; break;
        case 1793:
        case 1795: lookYaw = 180; break;
        case 1796: lookYaw = -45; break;
        case 1797: lookYaw = 45; break;
        case 1798: lookYaw = -90; break;
        case 1799: lookYaw = 90; break;
        case 1800: lookYaw = -135; break;
        case 1801: lookYaw = 135; break;
        default: break;
        }
        return;
    }
    setFlags(EZ_FLAG_FREELOOK | EZ_FLAG_FIXED_LOOK, false);
}

// Null outputs give true without computing anything. False means there is no view or no model
// data, and the outputs are then untouched.
bool EZManager::computeCamera(float eyeOut[3], float targetOut[3])
{
    const EZCamera* c = currentCamera();
    const VehicleModelData* d = vehicle ? vehicle->modelData : nullptr;
    if (!eyeOut || !targetOut)
        return true;
    if (!c || !d)
        return false;
    double yaw = c->traverse.angle, pitch = c->elevation.angle;
    // A held look direction replaces the orbit angles without overwriting them, so the camera
    // returns to its former angle on release. Point-of-view cameras ignore it.
    if (!c->pointOfView && testFlags(EZ_FLAG_FIXED_LOOK)) {
        yaw = lookYaw;
        pitch = 0;
    }
    const double unitY[3] = {0, 1, 0}, unitX[3] = {1, 0, 0};
    double fb[3], rb[3], f[3], r[3];
    turn(unitY, pitch, yaw, fb);
    turn(unitX, pitch, yaw, rb);
    toWorld(d, fb, f);
    toWorld(d, rb, r);
    const double* p = d->modelPosition;
    const double F = c->focus;
    double eye[3], target[3];
    // A point-of-view eye sits at an offset that turns with the body. An orbiting eye instead uses
    // offset[1] as distance back along the view, offset[0] as the sideways shift and offset[2] as
    // height along world z, which does not tilt with the hull. For a level vehicle at the origin
    // facing +y, offset (0, 12, 3) and focus 50 give eye (0, -12, 3) and target (0, 50, 0).
    if (c->pointOfView) {
        double o[3];
        toWorld(d, c->offset, o);
        for (int i = 0; i < 3; ++i) {
            eye[i] = p[i] + o[i];
            target[i] = eye[i] + F * f[i];
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            eye[i] = p[i] - c->offset[1] * f[i] + c->offset[0] * r[i];
            target[i] = p[i] + F * f[i];
        }
        eye[2] += c->offset[2];
    }
    // The eye stays on the vehicle's side of a wall between them.
    const double from[3] = {p[0], p[1], p[2] + 1};
    double dir[3] = {eye[0] - from[0], eye[1] - from[1], eye[2] - from[2]};
    const double length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // Guards the division below: an eye on the start point has no direction, and a length that is
    // not finite would spread into the ray.
    if (length > 1e-9 && std::isfinite(length)) {
        for (double& x : dir)
            x /= length;
        double local[3];
        physToLocalPosition(local, from);
        const double hit = physRayDepth(kCameraMask, length, local, dir, false);
        // The eye stops one unit short of the hit, so a depth of 8 puts it 7 units from the start.
        // The target is left alone, so the view direction can shift a little.
        if (hit > 0)
            for (int i = 0; i < 3; ++i)
                eye[i] = from[i] + dir[i] * (hit - 1);
    }
    writeCamera(eyeOut, eye);
    writeCamera(targetOut, target);
    return true;
}

// Values from -5 to 5 are dropped as noise. The rest add up, sign reversed, until update() turns
// them into an angle, so several events in one frame all count.
void EZManager::onCameraAxis(int value, int code, const int*)
{
    EZCamera* c = currentCamera();
    if (!c || std::abs(value) <= kCameraAxisDeadZone)
        return;
    if (code == 16389)
        c->traverse.input -= value;
    else if (code == 16390)
        c->elevation.input -= value;
}

void EZManager::reapplyStates()
{
    // Forced, because the position is already current and its entry steps must run again. It also
    // resets crewOverride_, so it has to come before the loop that sets it.
    selectPosition(currentPosition_, true);
    for (EZPosition& p : positions) {
        for (EZView& v : p.views) {
            // ezKeyCommand takes no crew position, so the override carries the view's own while
            // its spawn states are applied, and goes back to -1 afterwards.
            crewOverride_ = v.crewPosition;
            if (v.hatchMode == EZ_STATE_ONSPAWN)
                ezKeyCommand("canopycontrol", 1);
            if (v.deployMode == EZ_STATE_ONSPAWN) {
                ezKeyCommand("bombbaydoor", 1);
                ezKeyCommand("deployweapon", 1);
            }
        }
        crewOverride_ = -1;
    }
}

bool EZManager::isDisabled0() { return persIsPositionIncapacitated(0); }
bool EZManager::isDisabled1() { return persIsPositionIncapacitated(1); }
bool EZManager::isDisabled2() { return persIsPositionIncapacitated(2); }
bool EZManager::isDisabled3() { return persIsPositionIncapacitated(3); }

// ---------------------------------------------------------------- the module

void ezCommandHandler(int value, int code, const int* extra)
{
    EZManager* m = ezGetCurrentManager();
    if (!m)
        return;
    switch (code) {
    case 16384: m->onMove(value, code, extra); return;
    case 16385: m->onTurn(value, code, extra); return;
    case 16386: m->onAction1(value, code, extra); return;
    case 16387: m->onAction2(value, code, extra); return;
    case 16388: m->onFreeLook(value, code, extra); return;
    case 16389:
    case 16390: m->onCameraAxis(value, code, extra); return;
    case 16391:
    case 16392: m->onPositionCommand(value, code, extra); return;
    case 16393: m->onEngine(value, code, extra); return;
    default: break;
    }
    if (code >= 1536 && code <= 1545)
        m->onPositionCommand(value, code, extra);
    else if (code == 1792 || code == 1793 || (code >= 1795 && code <= 1801))
        m->onLookCommand(value, code, extra);
}

bool ezCameraHook(float* eye, float* target)
{
    EZManager* m = ezGetCurrentManager();
    if (!m)
        return false;
    if (!eye || !target)
        return true;
    return m->computeCamera(eye, target);
}

bool ezCreateManager(Vehicle* vehicle)
{
    netJournal("ezCreateManager");
    // The old manager ends before anything can fail, so a false result means no simplified
    // controls at all, not the previous vehicle's.
    ezDestroyCurrentManager();
    if (!vehicle)
        return false;
    std::string name, file;
    if (!ezReadManagerType(vehicle->type, &name, &file))
        return false;
    EZManager* m = ezMakeManagerKind(name.c_str(), vehicle);
    if (!m)
        return false;
    // Current before it loads: the loader's handlers reach it.
    g_owned = g_current = m;
    if (!m->load(file.c_str())) {
        destroyOwned();
        return false;
    }
    dbgMessage(DBG_VEHICLE, 1, "Simplified controls at level %d: %s for %s from %s, %d positions\n", ezModeLevel,
               name.c_str(), vehicle->type ? vehicle->type->Id : "?", file.c_str(), int(m->positions.size()));
    // Must follow the load, since the category can come from the file's parameters. The keymaps
    // are reloaded only when the preset selection reports success.
    if (imapSelectPresetForLevel(int(m->category()), ezModeLevel) && vehicle->type)
        imapLoadKeymaps(vehicle->type->VehicleTypeNum);
    return true;
}

void ezDestroyCurrentManager()
{
    netJournal("ezDestroyCurrentManager");
    destroyOwned();
    g_current = nullptr;
}

// Must run before the vehicle goes away, since the manager holds a plain pointer to it. Managers
// of other vehicles are not touched.
void ezForgetVehicle(const Vehicle* vehicle)
{
    if (vehicle && g_current && g_current->vehicle == vehicle) {
        dbgMessage(DBG_VEHICLE, 2, "The simplified controls of vehicle %d end with it\n", vehicle->vehicleId);
        if (g_owned == g_current)
            destroyOwned();
        else
            g_current = nullptr;
    }
}

bool ezManagerActive() { return g_current != nullptr; }

EZManager* ezGetCurrentManager() { return g_current; }

uint32_t ezHatchTimeFor(const Vehicle* vehicle, uint32_t own)
{
    if (!vehicle || !g_current || g_current->vehicle != vehicle)
        return own;
    // Clamped before the conversion to unsigned: a hatch time of -1 gives 0 and not 4294967295.
    return uint32_t(std::max(g_current->hatchTime(), 0));
}

void ezOnSpawned()
{
    if (g_current)
        g_current->reapplyStates();
}

// The caller keeps ownership of what it passes in. A manager made by this module is deleted when
// another one or null takes its place; passing that same manager again keeps it.
void ezSetCurrentManager(EZManager* manager)
{
    if (g_owned && g_owned != manager)
        destroyOwned();
    g_current = manager;
}
