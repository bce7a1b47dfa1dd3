// The simplified-control managers of each vehicle kind.
#include "ml/ezkinds.h"
#include "ml/mlmount.h"

#include "app/gmlp.h"
#include "fps/fpsstate.h"
#include "core/mat.h"
#include "core/world.h"
#include "trel/view.h"
#include "trel/drawer.h"
#include "ui/ui.h"
#include "hud/pers.h"
#include "fps/fpsarms.h"
#include "hud/ezstation.h"
#include "hud/ezview.h"
#include "hud/perscrew.h"
#include "input/imap.h"
#include "ml/mlinput.h"
#include "ml/mlmodel.h"
#include "veh/fmengine.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <strings.h>

namespace {

int sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }
// Milliseconds: EZTrooper::update divides a difference of two of these by 1000 to get seconds.
int32_t now() { return int32_t(gmlpFrameTime); }

// Compares without regard to case, with an optional second spelling for the same attribute.
bool named(const char* name, const char* a, const char* b = nullptr)
{
    return strcasecmp(name, a) == 0 || (b && strcasecmp(name, b) == 0);
}

} // namespace

// Creates the manager for a name, which must match in case, unlike attribute names. The caller
// receives a new object to own, or null for a null or unknown name.
EZManager* ezMakeManagerKind(const char* name, Vehicle* vehicle)
{
    if (!name)
        return nullptr;
    if (std::strcmp(name, "eztank") == 0)
        return new EZTank(vehicle);
    if (std::strcmp(name, "ezstug") == 0)
        return new EZStug(vehicle);
    if (std::strcmp(name, "ezgun") == 0)
        return new EZATGun(vehicle);
    if (std::strcmp(name, "eztruck") == 0)
        return new EZTruck(vehicle);
    if (std::strcmp(name, "ezboat") == 0)
        return new EZBoat(vehicle);
    if (std::strcmp(name, "ezplane") == 0)
        return new EZPlane(vehicle);
    if (std::strcmp(name, "eztrooper") == 0)
        return new EZTrooper(vehicle);
    return nullptr;
}

// ---------------------------------------------------------------- every vehicle with an engine

EngineData* EZGameVehicle::engineOfKind(int kind)
{
    VehicleComponent* first = nullptr;
    int count = 0;
    // Room for one component is passed, so with several engines the first one found stands for all
    // of them.
    if (!mlCollectComponents(vehicle ? vehicle->modelData : nullptr, &first, 1, &count, VEH_COMP_ENGINE, kind) || !first)
        return nullptr;
    return static_cast<EngineData*>(first->detail);
}

bool EZGameVehicle::load(const char* path)
{
    const bool loaded = EZManager::load(path);
    // Gear count and top engine speed come from the vehicle's engine, not from the control file.
    // Without an engine both keep their earlier values, and autoShift guards against a zero
    // maxEngineSpeed.
    if (loaded)
        if (const EngineData* e = engineOfKind(ENGINE_ENGINE)) {
            topGear = e->forwardGears;
            if (e->type)
                maxEngineSpeed = float(e->type->wepRpm);
        }
    return loaded;
}

// Samples engine speed, road speed and gear for the drive step. The locals start at 0, so an
// instrument that writes nothing reads as 0.
void EZGameVehicle::readDriveState()
{
    float v = 0;
    persGetInstrumentValue(&v, 72, 0);
    engineSpeed = v;
    const VehicleModelData* d = vehicle ? vehicle->modelData : nullptr;
    speed = 0;
    if (d) {
        const double* u = d->state.velocity;
        speed = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    }
    float g = 0;
    persGetInstrumentValue(&g, 62, 0);
    // Reverse is reported as -1 whatever the instrument's size. Forward values are rounded: 2.6
    // gives int(3.1), gear 3, while 0.3 gives int(0.8), still neutral.
    if ((d && d->fm.reverseToggle) || g < 0)
        gear = -1;
    else if (g < 0.05f)
        gear = 0;
    else
        gear = int32_t(g + 0.5f);
}

// One running engine is enough. The kind is tested because gearboxes are stored under the same
// component type.
bool EZGameVehicle::engineRunning()
{
    VehicleModelData* d = vehicle ? vehicle->modelData : nullptr;
    for (int i = 0; d && d->components && i < d->components->count; ++i) {
        VehicleComponent& k = d->components->components[i];
        const auto* e = k.type == VEH_COMP_ENGINE ? static_cast<const EngineData*>(k.detail) : nullptr;
        if (e && e->kind == ENGINE_ENGINE && mlEngineRunning(d, e->engineNumber))
            return true;
    }
    return false;
}

// Runs the engine start and the driving as a small state machine: START_ENGINE is set on request,
// becomes ENGINE_STARTED once an engine runs, and only then does driveStep act on the inputs. The
// drive state is sampled first because the step relies on it.
void EZGameVehicle::update()
{
    EZManager::update();
    if (!live())
        return;
    readDriveState();
    const bool disabled = isDisabled0();
    // Clearing the inputs means the vehicle doesn't drive off by itself when it is no longer
    // disabled; a new move or turn is needed.
    if (disabled)
        moveInput = turnInput = 0;
    const VehicleModelData* d = vehicle->modelData;
    if (testFlags(EZ_FLAG_START_ENGINE)) {
        if (disabled) {
            setFlags(EZ_FLAG_START_ENGINE, false);
        } else if (engineRunning()) {
            flags |= EZ_FLAG_ENGINE_STARTED;
            flags &= ~EZ_FLAG_START_ENGINE;
        } else if (d && !d->fm.startKey) {
            // The start command is sent only while the start key isn't already down, and this is
            // tried again in each update until an engine runs.
            ezKeyCommand("engstart", 1);
        }
        return;
    }
    // Without input driveStep isn't called, so prevSpeed and prevEngineSpeed keep the values of
    // the last step that ran.
    if (disabled || (moveInput == 0 && turnInput == 0))
        return;
    if (testFlags(EZ_FLAG_ENGINE_STARTED))
        driveStep();
    else
        flags |= EZ_FLAG_START_ENGINE; // any move or turn starts the engine first
}

// Only records the direction; the gas, brakes and gears follow in driveStep on the next updates.
void EZGameVehicle::onMove(int value, int, const int*)
{
    if (!isDisabled0())
        moveInput = sign(value);
}

void EZGameVehicle::onTurn(int value, int, const int*)
{
    if (isDisabled0())
        return;
    turnInput = sign(value);
    // Steering is sent at once, unlike the gas, and a value of 0 sends 0, which ends the turn.
    ezKeyCommand("steering", turnInput * 1000);
}

void EZGameVehicle::onAction1(int value, int, const int* extra)
{
    EZPosition* p = positionAt(-1);
    // A release always goes through, so a trigger can't stay held when the gunner is hit while
    // firing. Only a press is refused for an incapacitated one.
    if (value == 0 || !p || !ezGroupCurrentIncapacitated(p))
        ezKeyCommand("primarytrigger", value, extra);
}

void EZGameVehicle::onAction2(int value, int, const int* extra)
{
    EZPosition* p = positionAt(-1);
    if (value == 0 || !p || !ezGroupCurrentIncapacitated(p))
        ezKeyCommand("secondarytrigger", value, extra);
}

// Toggles on a press. With the engine started or starting it clears both flags, and sends
// "engstart" only if an engine runs; otherwise it just sets START_ENGINE and leaves the work to
// update().
void EZGameVehicle::onEngine(int value, int, const int*)
{
    if (value == 0 || isDisabled0())
        return;
    if (testFlags(EZ_FLAG_START_ENGINE | EZ_FLAG_ENGINE_STARTED)) {
        if (engineRunning())
            ezKeyCommand("engstart", 1);
        flags &= ~(EZ_FLAG_START_ENGINE | EZ_FLAG_ENGINE_STARTED);
    } else {
        flags |= EZ_FLAG_START_ENGINE;
    }
}

// Keeps this step's samples for the next one. The truck and boat versions store them themselves
// instead of calling this.
void EZGameVehicle::driveStep()
{
    prevEngineSpeed = engineSpeed;
    prevSpeed = speed;
}

// Both waits must be over. With a last shift at 10000, a delay of 1500 and shiftNotBefore at
// 12000, the next shift is possible from 12000, not 11500.
bool EZGameVehicle::shiftAllowed() { return now() - lastShift >= shiftDelay() && now() >= shiftNotBefore; }

void EZGameVehicle::shiftUp()
{
    if (!shiftAllowed())
        return;
    ezKeyCommand("shiftup", 1);
    lastShift = now();
    // Zero means no wait is pending, which lets autoShift set a fresh one for the new gear.
    shiftNotBefore = 0;
}

void EZGameVehicle::shiftDown()
{
    if (!shiftAllowed())
        return;
    ezKeyCommand("shiftdown", 1);
    lastShift = now();
    shiftNotBefore = 0;
}

// True when a forward gear may be selected now. A gearbox in reverse is first sent the "reverse"
// command and the answer is false, so the caller asks again on a later step. No gearbox counts as
// ready.
bool EZGameVehicle::engageForward()
{
    if (!shiftAllowed())
        return false;
    const EngineData* g = engineOfKind(ENGINE_GEARBOX);
    if (g && g->reverse) {
        ezKeyCommand("reverse", 1);
        return false;
    }
    return true;
}

// The mirror of engageForward, except that without a gearbox it never reports ready.
bool EZGameVehicle::engageReverse()
{
    if (!shiftAllowed())
        return false;
    const EngineData* g = engineOfKind(ENGINE_GEARBOX);
    if (g && g->reverse)
        return true;
    ezKeyCommand("reverse", 1);
    return false;
}

// ---------------------------------------------------------------- trucks

void EZTruck::setAttribute(const char* name, const char* value)
{
    if (!name || !value)
        return;
    // The value is parsed both ways up front; text that isn't a number gives 0. The rpm attributes
    // are fractions of the top engine speed, as autoShift compares them with a ratio, and the
    // times are milliseconds.
    const float f = float(std::atof(value));
    const int32_t n = std::atoi(value);
    if (named(name, "higear"))
        highGear = n;
    else if (named(name, "hishiftdownrpms", "shiftdownrpms"))
        highShiftDownRpm = f;
    else if (named(name, "hishiftuprpms", "shiftuprpms"))
        highShiftUpRpm = f;
    else if (named(name, "hiacceltime", "acceltime"))
        highAccelTime = n;
    else if (named(name, "hishifttime", "shifttime"))
        highShiftTime = n;
    else if (named(name, "loshiftdownrpms"))
        lowShiftDownRpm = f;
    else if (named(name, "loshiftuprpms"))
        lowShiftUpRpm = f;
    else if (named(name, "loacceltime"))
        lowAccelTime = n;
    else if (named(name, "loshifttime"))
        lowShiftTime = n;
    else
        EZGameVehicle::setAttribute(name, value);
}

void EZTruck::onTurn(int value, int, const int*)
{
    if (isDisabled0())
        return;
    turnInput = sign(value);
    ezKeyCommand("steering", turnInput * turnScale());
}

int EZTruck::shiftDelay() { return inHighRange() ? lowShiftTime : highShiftTime; }

void EZTruck::brake()
{
    ezKeyCommand("gas", -1000);
    // The brake eases off in higher gears: 1000 in first, 333 in third, 250 in fourth. The max
    // covers neutral, where the gear is 0.
    ezKeyCommand("bothbrake", 1000 / std::max(std::abs(gear), 1));
}

// Picks gas, brake and gear from the wanted direction and the current gear. Against the current
// direction it brakes and shifts down towards neutral; in neutral it brakes nearly to a stop, then
// engages the new direction; otherwise it drives and shifts automatically.
void EZTruck::driveStep()
{
    if (isDisabled0())
        return;
    const int g = gear;
    auto drive = [this] {
        ezKeyCommand("gas", 1000);
        // Takes off the brake that an earlier braking step may have left on.
        ezKeyCommand("bothbrake", -1000);
        autoShift();
    };
    // Turning alone counts as driving forward, since steering needs the truck to roll.
    if (moveInput == 1 || (moveInput == 0 && turnInput != 0)) {
        if (g < 0) {
            brake();
            shiftDown();
        } else if (g > 0) {
            drive();
        } else {
            brake();
            // Speed is tested first so that engageForward, which may send "reverse", isn't called
            // while the truck still rolls.
            if (speed <= 0.1 && engageForward())
                shiftUp();
        }
    } else if (moveInput == -1) {
        if (g > 0) {
            brake();
            shiftDown();
        } else if (g < 0) {
            drive();
        } else {
            brake();
            // Shifting up out of neutral is right here too: with the gearbox reversed it selects
            // the reverse gear.
            if (speed <= 0.1 && engageReverse())
                shiftUp();
        }
    } else {
        autoShift();
    }
    // Stored after autoShift, which compares the current speed with that of the step before.
    prevEngineSpeed = engineSpeed;
    prevSpeed = speed;
}

// Shifts by the ratio of engine speed to its maximum, using the thresholds of the current range,
// and by whether the truck gains or loses speed.
void EZTruck::autoShift()
{
    const EngineData* e = engineOfKind(ENGINE_ENGINE);
    if (!e || !e->type)
        return;
    const bool high = inHighRange();
    const float r = maxEngineSpeed > 0 ? engineSpeed / maxEngineSpeed : 0.0f;
    const float up = high ? highShiftUpRpm : lowShiftUpRpm;
    const float down = high ? highShiftDownRpm : lowShiftDownRpm;
    if (r >= up && shiftNotBefore == 0) {
        // The first step above the threshold sets a wait instead of shifting. It is longer in
        // higher gears: with 5 gears and a time of 4000, first gear waits 4000 / 4 = 1000 ms and
        // fourth the full 4000. The max avoids a zero divisor in top gear.
        const int32_t n = gear >= 0 ? std::max(topGear - gear, 1) : 1;
        shiftNotBefore = now() + (high ? highAccelTime : lowAccelTime) / n;
    }
    // Needs falling speed as well as low revs, and never drops below first gear. Reverse reads as
    // -1, so it isn't shifted down here.
    if (speed < prevSpeed && r <= down && std::abs(gear) > 1)
        shiftDown();
    else if (speed >= prevSpeed && r >= up)
        shiftUp();
}

void EZTank::onTurn(int value, int, const int*)
{
    if (isDisabled0())
        return;
    const int s = turnScale();
    turnInput = sign(value);
    // Steers by braking and declutching the track on the inner side. With a scale of 1000, a left
    // turn sends 1000 to the left pair and -1000 to the right; a value of 0 releases both.
    const int left = turnInput < 0 ? s : -1000, right = turnInput > 0 ? s : -1000;
    ezKeyCommand("leftbrake", left);
    ezKeyCommand("lefttrackclutch", left);
    ezKeyCommand("rightbrake", right);
    ezKeyCommand("righttrackclutch", right);
}

void EZStug::setAttribute(const char* name, const char* value)
{
    // The null tests come first because named() hands the text to strcasecmp; null arguments go on
    // to the base class.
    if (name && value && named(name, "quickpos"))
        quickPosition = std::atoi(value);
    else
        EZTank::setAttribute(name, value);
}

// Holding the action moves to the quick position and letting go returns to the one saved at the
// press. It takes the place of the secondary trigger.
void EZStug::onAction2(int value, int, const int*)
{
    if (value != 0) {
        savedPosition = currentPosition_;
        selectPosition(quickPosition, false);
    } else {
        selectPosition(savedPosition, false);
    }
}

void EZStug::reapplyStates()
{
    EZTank::reapplyStates();
    // Sent after the base class has restored its own states.
    ezKeyCommand("deployweapon", 1);
}

// ---------------------------------------------------------------- towed guns, boats, aircraft

void EZATGun::update()
{
    // Calls EZManager's update directly, skipping the engine and gear handling of EZGameVehicle;
    // only the speed is kept up to date.
    EZManager::update();
    const VehicleModelData* d = vehicle ? vehicle->modelData : nullptr;
    if (!live() || !d)
        return;
    const double* u = d->state.velocity;
    speed = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
}

void EZATGun::onMove(int value, int, const int*)
{
    if (isDisabled0())
        return;
    moveInput = sign(value);
    // Sent straight from the input event, since no drive step runs for a gun; a value of 0 sends
    // 0.
    ezKeyCommand("atgunforwardbackwards", moveInput * 1000);
}

void EZATGun::onTurn(int value, int, const int*)
{
    if (isDisabled0())
        return;
    turnInput = sign(value);
    ezKeyCommand("atgunleftright", turnInput * 1000);
}

void EZATGun::onAction2(int value, int, const int* extra)
{
    // Only the press counts, and only while crew position 1 can act.
    if (value != 0 && !isDisabled2())
        ezKeyCommand("deployweapon", value, extra);
}

// The gun is out of action only when both of its crew are.
bool EZATGun::isDisabled0() { return persIsPositionIncapacitated(0) && persIsPositionIncapacitated(1); }
// The test numbers are one above the crew positions: isDisabled1 asks about position 0 and
// isDisabled2 about position 1.
bool EZATGun::isDisabled1() { return persIsPositionIncapacitated(0); }
bool EZATGun::isDisabled2() { return persIsPositionIncapacitated(1); }
bool EZATGun::isDisabled3() { return isDisabled0(); }

// Uses the truck's scheme without brakes, a speed limit for changing direction or automatic
// shifting: once a gear is engaged the boat just gets full gas. Turning alone does nothing here.
void EZBoat::driveStep()
{
    const int g = gear;
    if (moveInput == 1) {
        if (g < 0) {
            ezKeyCommand("gas", -1000);
            shiftDown();
        } else if (g > 0) {
            ezKeyCommand("gas", 1000);
        } else {
            ezKeyCommand("gas", -1000);
            if (engageForward())
                shiftUp();
        }
    } else if (moveInput == -1) {
        if (g > 0) {
            // The gas is taken off before any shift against the current direction or out of
            // neutral.
            ezKeyCommand("gas", -1000);
            shiftDown();
        } else if (g < 0) {
            ezKeyCommand("gas", 1000);
        } else {
            ezKeyCommand("gas", -1000);
            if (engageReverse())
                shiftUp();
        }
    }
    prevEngineSpeed = engineSpeed;
    prevSpeed = speed;
}

void EZPlane::bindCommands()
{
    // These codes go to the simplified handler only in the camera view; the ones further down are
    // bound in every view. Code 1794 lies between the two groups and is left alone.
    if (inCameraView()) {
        for (int code : {16386, 16387, 16388, 16389, 16390, 1792, 1793})
            imapSetFunctionHandler(code, ezCommandHandler);
        for (int code = 1795; code <= 1801; ++code)
            imapSetFunctionHandler(code, ezCommandHandler);
    }
    for (int code = 1536; code <= 1545; ++code)
        imapSetFunctionHandler(code, ezCommandHandler);
    for (int code : {16391, 16392, 16393})
        imapSetFunctionHandler(code, ezCommandHandler);
}

// ---------------------------------------------------------------- the infantryman

EZTrooper::~EZTrooper() { fpFPSSetAutoReload(false); }

void EZTrooper::setAttribute(const char* name, const char* value)
{
    // Must hold the same names as the list in weaponKindName, or a reticle set here can't be
    // found. The order matters only there.
    static const char* const kKinds[] = {"SMG",     "SATCHEL", "RIFLE", "AUTO_PISTOL", "GRENADE",
                                         "REVOLVER", "ITEM",    "KNIFE", "LMG",         "RIFLE_GRENADE",
                                         "ATR",     "LTMORTAR", "BUILD", "AUTO_RIFLE",  "ROCKET"};
    if (!name || !value)
        return;
    if (named(name, "dispersion")) {
        dispersion_ = float(std::atof(value));
        return;
    }
    if (named(name, "autoreload")) {
        // This setting lives outside the manager, so the destructor turns it off again. Anything
        // but "true", in any case, turns it off.
        fpFPSSetAutoReload(strcasecmp(value, "true") == 0);
        return;
    }
    for (const char* k : kKinds)
        if (named(name, k)) {
            // Kept under the name as written: the look-up by kind name is exact.
            reticleViews[name] = value;
            return;
        }
    EZManager::setAttribute(name, value);
}

namespace {

constexpr const char* kTrooperReticle = "camera_reticle";

const char* weaponKindName(int kind)
{
    // The position in the list is the weapon kind number, so entries can't be reordered. Kinds
    // outside 0 to 14 give "".
    static const char* const names[] = {"SMG",  "SATCHEL", "RIFLE", "AUTO_PISTOL",   "GRENADE", "REVOLVER",
                                        "ITEM", "KNIFE",   "LMG",   "RIFLE_GRENADE", "ATR",     "LTMORTAR",
                                        "BUILD", "AUTO_RIFLE", "ROCKET"};
    return kind >= 0 && kind < int(std::size(names)) ? names[kind] : "";
}

// A missing drawer or property gives 0, so callers can't tell it from a written 0.
float styleNumber(const Trel::CSSViewDrawer* d, const char* name)
{
    const char* v = d ? d->StyleProperty(name) : nullptr;
    return v ? float(std::atof(v)) : 0.0f;
}

} // namespace

// Searches by name without regard to case, so a view stored as "smg" is found for kind 0. An
// unknown kind looks for "", which setAttribute never stores, and gets null. The pointer refers
// into reticleViews.
const std::string* EZTrooper::reticleViewFor(int kind) const
{
    const char* name = weaponKindName(kind);
    for (const auto& [key, view] : reticleViews)
        if (strcasecmp(key.c_str(), name) == 0)
            return &view;
    return nullptr;
}

// Shows, places and sizes the reticle of the weapon in hand: it decides whether one is due, loads
// or closes the view on a change, then moves the view and lets its spread settle.
void EZTrooper::update()
{
    if (!live())
        return;
    Trel::View* view = uiFindView(kTrooperReticle);
    const int kind = fpFPSGetCurrentWeaponKind();
    bool show = false;
    if (!fpFPSIsProne() && fpFPSGetDeployMode() == 0 && !fpFPSIsSwimming() && !fpFPSIsFast() &&
        !fpFPSIsReloading() && !persIsExternalView())
        show = reticleViewFor(kind) && !fpFPSIsAim();
    if (kind != weaponKind) {
        if (view)
            view->Close();
        view = nullptr;
        weaponKind = kind;
        // Forces the block below to run after a weapon change, so the new weapon's view gets
        // loaded, or the state settles on hidden.
        reticleShown = !show;
    }
    if (int32_t(show) != reticleShown) {
        if (show) {
            spread = spreadTarget = 0;
            reticleSize = reticleMaxSize = 0;
            // These defaults hold only when the view's first child has no CSS drawer. With one, a
            // property that is missing becomes 0 instead.
            returnRate = 0.1f;
            fireBump = 0.3f;
            if (!view) {
                // show is true only when reticleViewFor found an entry for this kind, so the
                // pointer can't be null here.
                view = uiLoadView(reticleViewFor(kind)->c_str(), true, true);
                if (view)
                    view->SetName(kTrooperReticle);
            }
            if (Trel::View* c = view && view->CountChildren() > 0 ? view->ChildAt(0) : nullptr) {
                reticleSize = c->Width();
                if (const auto* d = dynamic_cast<const Trel::CSSViewDrawer*>(c->Drawer())) {
                    // The travel is a share of the resting size: a width of 20 with a travel of
                    // 1.5 can grow to 20 + 30 = 50.
                    reticleMaxSize = reticleSize + reticleSize * styleNumber(d, "travel");
                    returnRate = styleNumber(d, "returnrate");
                    fireBump = styleNumber(d, "firebump");
                }
            }
        } else if (view) {
            view->Close();
            view = nullptr;
        }
        reticleShown = show;
    }
    const double dt = (now() - lastUpdate) / 1000.0;
    if (view) {
        // The mark sits 50 m out along the weapon in hand.
        float m[16];
        const VehicleModelData* d = vehicle ? vehicle->modelData : nullptr;
        if (d && fpFPSComputeWeaponMatrices(m)) {
            // Adds 50 times the matrix's second axis to its origin: origin (0, 0, 1.5) and axis
            // (0, 1, 0) give (0, 50, 1.5) in body space. Rotating that and adding the vehicle
            // position makes it a world point.
            const double local[3] = {m[12] + 50.0 * m[4], m[13] + 50.0 * m[5], m[14] + 50.0 * m[6]};
            Vec3d r;
            matRotatePointd(&r, Vec3d{local[0], local[1], local[2]}, &d->bodyToWorld[0][0]);
            const double* p = d->worldState.position;
            const double at[3] = {p[0] + r.x, p[1] + r.y, p[2] + r.z};
            ezPlaceTargetView(view, false, at);
        }
        // Moves towards the target at returnRate per second; min and max stop it there even after
        // a long frame. From 0.3 to 0 at a rate of 0.1 takes 3 seconds.
        if (spread < spreadTarget)
            spread = float(std::min<double>(spreadTarget, spread + returnRate * dt));
        else if (spread > spreadTarget)
            spread = float(std::max<double>(spreadTarget, spread - returnRate * dt));
        spread = std::clamp(spread, 0.0f, 1.0f);
        if (Trel::View* c = view->CountChildren() > 0 ? view->ChildAt(0) : nullptr) {
            // Blends between the two sizes: 20 and 50 with a spread of 0.3 give a side of 29.
            const float side = reticleSize + (reticleMaxSize - reticleSize) * spread;
            c->ResizeTo(side, side);
        }
    }
    // Kept current even with no view open, so a reticle that appears later doesn't start with a
    // long time step.
    lastUpdate = now();
}

// Repeated bumps add up but stop at 1: with a bump of 0.3 and no time to settle, 0.3, 0.6, 0.9,
// then 1. update() brings the value back.
void EZTrooper::bumpSpread() { spread = std::min(spread + fireBump, 1.0f); }

bool EZTrooper::soldierDead() const { return vehicle && vehicle->dead; }
