/*
 * Builds the text of the readout panel and fills the record that the sights publish through. A
 * sight's setter stores a mode with its values; later Draw fetches the own vehicle, and Update
 * picks the lines for that mode and the vehicle's category. Two sets of labels are in use: the
 * panel's own through Label, and the module's copies, which _LoadStringsIfChanged must refresh
 * before ml or readoutModuleLabel can return current text. The line methods rely on the null
 * checks Update has already made.
 */
#include "hud/readout.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/mat.h"
#include "core/pname.h"
#include "core/world.h"
#include "hud/gauges.h"
#include "hud/pers.h"
#include "ml/mlgears.h"
#include "ml/mlmodel.h"
#include "ml/mlreadout.h"
#include "ui/uiloc.h"
#include "veh/fmatmos.h"
#include "veh/fmengine.h"
#include "veh/vehcmp.h"
#include "veh/vehsupply.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

#include "trel/builder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <unordered_map>

namespace {

// The degree sign by its character code, so the result doesn't depend on the encoding of the
// source.
constexpr wchar_t kDegree = 176;

// The module's label copies and the load time they were taken at (-1: never).
const char* const kReadoutModuleKeys[] = {
    "hud.readout.gforce", "hud.readout.aoa", "hud.readout.slip", "hud.readout.left", "hud.readout.right",
    "hud.readout.up", "hud.readout.down", "hud.readout.open", "hud.readout.closed", "hud.readout.trim",
    "hud.readout.ail", "hud.readout.elev", "hud.readout.rud", "hud.readout.gear", "hud.readout.bombbay",
    "hud.readout.flaps", "hud.readout.jammed", "hud.readout.autopilot",
    "hud.readout.autopilot.state.off", "hud.readout.autopilot.state.angle", "hud.readout.autopilot.state.level",
    "hud.readout.autopilot.state.speed", "hud.readout.autopilot.state.wingman",
    "hud.readout.autopilot.state.takeoff", "hud.readout.vehicle", "hud.readout.vehicle.pitch",
    "hud.readout.azimuth", "hud.readout.elevation", "hud.readout.roll", "hud.readout.gun.tube",
    "hud.readout.gun.barrel", "hud.readout.gun.range", "hud.readout.target", "hud.readout.target.distance",
    "hud.readout.locked", "hud.readout.unlocked",
};
constexpr int kReadoutModuleCount = int(sizeof kReadoutModuleKeys / sizeof kReadoutModuleKeys[0]);
// Adding or dropping a key without changing this number stops the build.
static_assert(kReadoutModuleCount == 36);
std::wstring g_readoutModuleText[kReadoutModuleCount];
// Wider than the 32-bit load time, so that -1 can't be mistaken for a real one.
int64_t g_readoutModuleStamp = -1;

// The keys the panel looks up through Label. Some, such as the gear key, are in the module's list
// too, because FlightLine takes its text from there.
const char* const kReadoutViewKeys[] = {
    "hud.readout.visible", "hud.readout.invisible", "hud.readout.position", "hud.readout.gforce",
    "hud.readout.aoa", "hud.readout.slip", "hud.readout.gear", "hud.readout.gear.reverse",
    "hud.readout.gear.neutral", "hud.readout.gear.engine", "hud.readout.gear.engines", "hud.readout.gear.kaput",
    "hud.readout.riding.ship", "hud.readout.riding.hoisted", "hud.readout.riding.lifeboat",
    "hud.readout.riding.stowed", "hud.readout.riding.towed", "hud.readout.riding.seated", "hud.readout.vehicles",
    "hud.readout.enemy", "hud.readout.vehicles.onhoist", "hud.readout.vehicles.towed",
    "hud.readout.vehicles.stowed", "hud.readout.infantry", "hud.readout.infantry.ship",
    "hud.readout.infantry.lifeboat", "hud.readout.infantry.seat", "hud.readout.range", "hud.readout.agl",
    "hud.readout.torp.bearing", "hud.readout.torp.aob", "hud.readout.torp.speed", "hud.readout.torp.range",
    "hud.readout.torp.depth", "hud.readout.torp.control", "hud.readout.torp.control.angle",
    "hud.readout.torp.control.time", "hud.readout.torp.control.invalid", "loc.mspawn.500",
};

const char* const kArtilleryGuns[] = {"lefh1840", "m2a1", "m2a1_uk", "m2a1_fr", "sdkfz2512c",
                                      "m21mht_us", "m21mht", "ucm", "ucm_fr"};
const char* const kNavalGuns[] = {"z34", "uk_z34", "fr_z34"};

bool readoutNameIn(const char* name, const char* const* list, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(name, list[i]) == 0)
            return true;
    return false;
}

// The panel asks for its labels by literal keys every frame: each key's slot is found by name once,
// then by the literal's address.
const wchar_t* ml(const char* key)
{
    // The map compares addresses, not text, so a key must keep both its address and its content,
    // as a literal does. Equal literals at two addresses merely take two entries. An unknown key
    // is stored as -1, which spares the search next time and gives empty text.
    static std::unordered_map<const char*, int> slots;
    auto it = slots.find(key);
    if (it == slots.end()) {
        int slot = -1;
        for (int i = 0; i < kReadoutModuleCount; ++i)
            if (std::strcmp(kReadoutModuleKeys[i], key) == 0)
                slot = i;
        it = slots.emplace(key, slot).first;
    }
    // The pointer leads into the stored string and holds only until _LoadStringsIfChanged assigns
    // new text, so it is for use at once, not for keeping.
    return it->second >= 0 ? g_readoutModuleText[it->second].c_str() : L"";
}

// Into -180..180 by one turn at most.
double readoutHalfTurn(double a)
{
    // 270 becomes -90, while 180 and -180 stay as they are. An angle more than one turn out would
    // still be outside the range.
    if (a > 180)
        a -= 360;
    else if (a < -180)
        a += 360;
    return a;
}

// A wide text of at most 62 characters (the record's text fields).
void readoutFormat(wchar_t (&out)[63], const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    // vswprintf answers text that doesn't fit with a negative result, not with the length needed,
    // so the sign is what tells a cut.
    if (std::vswprintf(out, 63, format, args) < 0)
        out[62] = 0; // cut: what fits stays
    va_end(args);
}

void readoutBombsight(int mode, float altitude, float speed)
{
    // Has to run before the ml calls below, which only read the stored copies and would give empty
    // text before the first load.
    _LoadStringsIfChanged();
    MlReadout& r = mlReadoutEdit();
    r.mode = mode;
    const bool imperial = mode == ML_READOUT_BOMBSIGHT;
    if (imperial) {
        r.altitude = altitude * 3.281 + 0.5;
        readoutFormat(r.tasText, L"TAS: %1.0fmph", speed * 2.237 + 0.5);
    } else {
        r.altitude = altitude;
        readoutFormat(r.tasText, L"TAS: %1.0fkph", speed * 3.6);
    }
    VehicleModelData* own = persGetOwnVehicle();
    // Without an own vehicle the mode, altitude and true air speed are already published; the
    // indicated speed, sight and bay texts keep what the record held.
    if (!own)
        return;
    double here = 0, ground = 0;
    fmAirDensity(own->worldState.position[2], &here);
    fmAirDensity(0, &ground);
    // Indicated speed is true speed times the root of the density ratio: at a quarter of sea-level
    // density, 100 m/s reads as 50 m/s. A sea-level density of 0 gives 0 rather than a division by
    // zero.
    const double ias = speed * std::sqrt(ground != 0 ? std::fabs(here / ground) : 0);
    if (imperial)
        readoutFormat(r.iasText, L"IAS: %1.0fmph", ias * 2.237 + 0.5);
    else
        readoutFormat(r.iasText, L"IAS: %1.0fkph", ias * 3.6 + 0.5);
    const int position = persGetCrewPosition();
    // The range test guards the 16-entry lock array; a position outside it is shown as locked.
    const bool unlocked = position >= 0 && position < 16 && own->fm.mount.bombsightLock[position] == 0;
    readoutFormat(r.sightText, L"Bomb Sight: %ls", ml(unlocked ? "hud.readout.unlocked" : "hud.readout.locked"));
    readoutFormat(r.bayText, L"%ls: %ls", ml("hud.readout.bombbay"),
                  ml(own->bombBayOpen ? "hud.readout.open" : "hud.readout.closed"));
}

} // namespace

void _LoadStringsIfChanged()
{
    // The sign is tested first because -1 cast to uint32_t would look like the latest possible
    // load time, and the first load might be skipped.
    if (g_readoutModuleStamp >= 0 && !uiLocChangedSince(uint32_t(g_readoutModuleStamp)))
        return;
    dbgPrintf("[%s::%s::%d] begin", "src/ml/mlReadout", "_LoadStringsIfChanged", 157);
    for (int i = 0; i < kReadoutModuleCount; ++i)
        g_readoutModuleText[i] = hudToWchar(uiLocString(kReadoutModuleKeys[i]));
    g_readoutModuleStamp = uiLocLoadTime();
}

const wchar_t* readoutModuleLabel(const char* key)
{
    // Compares text, so the key may come from any buffer, unlike in ml. It doesn't refresh the
    // copies: callers run _LoadStringsIfChanged beforehand.
    for (int i = 0; i < kReadoutModuleCount; ++i)
        if (std::strcmp(kReadoutModuleKeys[i], key) == 0)
            return g_readoutModuleText[i].c_str();
    return L"";
}

void bsReadoutSpeed(float altitude, float speed) { readoutBombsight(ML_READOUT_BOMBSIGHT, altitude, speed); }
void bsReadoutSpeedMetric(float altitude, float speed)
{
    readoutBombsight(ML_READOUT_BOMBSIGHT_METRIC, altitude, speed);
}
void readoutSetNone() { mlReadoutClear(); }
void readoutSetRange(float metres) { mlReadoutSetValue(metres); }
void readoutSetTorpedo(float bearing, float angleOnBow, float range, float targetSpeed, float depth, float gyro,
                       float lead, float runTime, int metric)
{
    // The record takes the flag the other way round: metric 0 is passed on as true.
    mlReadoutSetFull(bearing, angleOnBow, range, targetSpeed, depth, gyro, lead, runTime, metric == 0);
}

// ---- the panel ---------------------------------------------------------------------------

ReadoutView::ReadoutView()
{
    own_ = persGetOwnVehicle();
    for (const char* key : kReadoutViewKeys)
        Label(key);
    const Vehicle* v = persGetPlayerVehicle();
    const int category = v && v->type ? v->type->Type : VEH_TYPE_NONE;
    // The gearbox and gun flags are decided here for the vehicle held at construction, and stay
    // false for aircraft, soldiers and the free camera. Draw renews own_ each frame but not these
    // flags.
    if (own_ && (category == VEH_TYPE_GROUND || category == VEH_TYPE_SEA)) {
        hasGearbox_ = mlCountGears(own_) != 0;
        artilleryGun_ = readoutNameIn(own_->vehicleName, kArtilleryGuns, std::size(kArtilleryGuns));
        navalGun_ = readoutNameIn(own_->vehicleName, kNavalGuns, std::size(kNavalGuns));
    }
}

ReadoutView::~ReadoutView() = default;

void ReadoutView::Draw()
{
    persHUDTextView::Draw();
    // Fetched again each frame instead of trusting the pointer from the last one. Without a
    // vehicle no text is begun, so Update and the fitting are skipped as well.
    own_ = persGetOwnVehicle();
    if (!own_)
        return;
    BeginText();
    Update();
    // Comes after Update because the size depends on the text just printed.
    FitToText(0);
}

void ReadoutView::Update()
{
    Trel::GraphicsContext* gc = GetGraphicsContext();
    Vehicle* v = persGetPlayerVehicle();
    // FlightLine, GearLine and PositizoDuve use own_ or the graphics context without a test of
    // their own, so this check must stay ahead of them.
    if (!gc || !own_ || !v || !v->type)
        return;
    const int category = v->type->Type;
    // The free camera leaves before the mode is looked at, so a sight's values don't appear in it.
    if (category == VEH_TYPE_FLOATER) {
        PositizoDuve();
        return;
    }
    const MlReadout& r = mlReadoutGet();
    // The modes exclude each other: as soon as a sight publishes, the flight, gear and crew lines
    // give way to the sight's own.
    switch (r.mode) {
    case ML_READOUT_NONE:
        if (category == VEH_TYPE_AIR) {
            FlightLine();
        } else if (category == VEH_TYPE_GROUND) {
            GearLine();
            if (artilleryGun_)
                ArtilleryLine();
        }
        gc->SetColor(0, 1, 0, 1);
        if ((vehOwnStateIsPlacing() || vehOwnStateIsCountdown()) && own_->bombBayOpen)
            Print(L"%ls\n", Label("loc.mspawn.500"));
        if (v->objectData) {
            gc->SetColor(0, 1, 0, 1);
            DrawStateIcons(v);
            Print(L"%ls   \n", hudToWchar(pnameTextWide(v->callsignKey)).c_str());
            // What rides on the own vehicle is listed first. If that vehicle is itself carried,
            // the same two lists run again for its carrier and show the fellow passengers;
            // listCarried leaves the own vehicle out.
            const bool riding = v->carrierId != 0;
            if (riding)
                RidingLine();
            CarriedVehiclesList(v, v->vehicleId);
            CarriedInfantryList(v, v->vehicleId);
            if (riding) {
                CarriedVehiclesList(v, v->carrierId);
                CarriedInfantryList(v, v->carrierId);
            }
        }
        break;
    case ML_READOUT_VALUE:
        // Gun laying for naval guns appears only together with a published range, whereas
        // ArtilleryLine belongs to the mode without a sight.
        if (category == VEH_TYPE_SEA && navalGun_)
            NavalGunLine();
        gc->SetColor(1, 1, 0, 1);
        Print(L"%ls: %1.0f\n", Label("hud.readout.range"), r.range);
        break;
    case ML_READOUT_BOMBSIGHT:
    case ML_READOUT_BOMBSIGHT_METRIC:
        gc->SetColor(1, 1, 0, 1);
        // readoutBombsight has already converted the altitude, so the mode only selects the unit's
        // name here.
        Print(L"%ls: %.0f%ls, %ls, %ls\n", Label("hud.readout.agl"), r.altitude,
              r.mode == ML_READOUT_BOMBSIGHT ? L"ft" : L"m", r.tasText, r.iasText);
        // The bay state is added only for types with a bombsight value or a first bomb mount.
        if (v->type->bombSight != 0 || v->type->bombMount[0])
            Print(L"%ls    %ls\n", r.sightText, r.bayText);
        else
            Print(L"%ls\n", r.sightText);
        break;
    case ML_READOUT_FULL:
        TorpedoLine();
        break;
    default:
        break;
    }
}

void ReadoutView::PositizoDuve()
{
    const Vehicle* v = persGetPlayerVehicle();
    Print(L"%ls\n", Label(v && v->floaterState ? "hud.readout.visible" : "hud.readout.invisible"));
    const double* p = own_->worldState.position;
    Print(L"%ls: %.0lf, %.0lf, %.0lf\n", Label("hud.readout.position"), p[0], p[1], p[2]);
    Vec3d render{};
    // The second position line is the same point in the render frame, which lets the two
    // coordinate systems be compared on screen.
    worldToRenderD(&render, Vec3d{p[0], p[1], p[2]});
    Print(L"%ls: %.0lf, %.0lf, %.0lf\n", Label("hud.readout.position"), render.x, render.y, render.z);
}

void ReadoutView::FlightLine()
{
    _LoadStringsIfChanged();
    Trel::GraphicsContext* gc = GetGraphicsContext();
    gc->SetColor(1, 1, 0, 1);
    float slip = 0;
    // The names' ids come from a fixed table: looked up once, not by name every frame.
    static const int slipId = cockpitVariableId("slipdeg");
    cockpitGetVariable(&slip, slipId, 0);
    const double slipDeg = readoutHalfTurn(slip);
    Vec3d body{};
    const double* vel = own_->state.velocity;
    // The angle of attack needs the velocity along the vehicle's own axes, so it is turned out of
    // the world frame first.
    matTransformPointd(&body, Vec3d{vel[0], vel[1], vel[2]}, &own_->worldToBody[0][0]);
    // Motion straight along body y gives atan2 = 90 and so 0 degrees. With y = 100 and z = -10 the
    // angle is 95.7 and the result 5.7. Subtracting 90 can reach -270, which the half turn brings
    // back to 90.
    const double aoa = readoutHalfTurn(std::atan2(body.y, body.z) * 57.29577951308232 - 90);
    const double* s = own_->worldState.velocity;
    const double speed = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);

    Print(L"%ls: %6.1f    ", ml("hud.readout.gforce"), double(own_->gLoad));
    // At 20 or below the angles are printed as zero, since the direction of a very small velocity
    // swings wildly.
    if (speed > 20) {
        Print(L"%ls: %5.1f%lc    ", ml("hud.readout.aoa"), aoa, kDegree);
        Print(L"%ls: %5.1f%lc  \n", ml("hud.readout.slip"), slipDeg, kDegree);
    } else {
        Print(L"%ls: 0.0%lc    ", ml("hud.readout.aoa"), kDegree);
        Print(L"%ls: 0.0%lc  \n", ml("hud.readout.slip"), kDegree);
    }

    Print(L"%ls:   ", ml("hud.readout.trim"));
    const struct {
        const char* axis;
        double value;
        const char* plus;
        const char* minus;
    } trims[] = {
        {"hud.readout.ail", own_->aileron.trim * 100, "hud.readout.right", "hud.readout.left"},
        {"hud.readout.rud", own_->rudder.trim * 100, "hud.readout.right", "hud.readout.left"},
        {"hud.readout.elev", own_->elevator.trim * 100, "hud.readout.up", "hud.readout.down"},
    };
    // The sign picks the direction word and the number is printed without it: an aileron trim of
    // -0.05 shows as 5.0% with the label for left.
    for (const auto& t : trims) {
        if (t.value > 0)
            Print(L"%ls %3.1f%% %ls;   ", ml(t.axis), std::fabs(t.value), ml(t.plus));
        else if (t.value < 0)
            Print(L"%ls %3.1f%% %ls;   ", ml(t.axis), std::fabs(t.value), ml(t.minus));
        else
            Print(L"%ls 0.0%%;        ", ml(t.axis));
    }
    Print(L"\n");

    // The end positions are tested before the jam, so gear jammed at 1 still reads as down. Part
    // way, it reads as jammed, or as a question mark if it isn't.
    const wchar_t* gear = own_->gearPosition == 0   ? ml("hud.readout.up")
                          : own_->gearPosition == 1 ? ml("hud.readout.down")
                          : own_->fm.gearJammed     ? ml("hud.readout.jammed")
                                                    : L"?";
    std::wstring flaps;
    const double f = own_->flapPosition;
    // For the flaps the jam comes first, whatever their position. Otherwise the exact ends get
    // words and a part-way value becomes a whole percentage: 0.25 prints as 25. Anything beyond -1
    // to 1 is a question mark.
    if (own_->fm.flapsJammed)
        flaps = ml("hud.readout.jammed");
    else if (f == 0)
        flaps = ml("hud.readout.up");
    else if (f == 1)
        flaps = ml("hud.readout.down");
    else if (f >= -1 && f <= 1) {
        wchar_t number[16];
        std::swprintf(number, 16, L"%d", int(f * 100));
        flaps = number;
    } else
        flaps = L"?";
    Print(L"%ls: %ls      %ls: %ls", ml("hud.readout.gear"), gear, ml("hud.readout.flaps"), flaps.c_str());

    char tracked[64];
    if (persGetTrackedName(tracked, sizeof tracked))
        PrintNarrow(" WingMan: %s ", tracked);

    // Mode 0 prints no autopilot line at all. The range test below protects the six-entry name
    // table from other values.
    const int state = own_->fm.autopilot.mode;
    if (state != 0) {
        static const char* const kStates[] = {
            "hud.readout.autopilot.state.off",   "hud.readout.autopilot.state.angle",
            "hud.readout.autopilot.state.level", "hud.readout.autopilot.state.speed",
            "hud.readout.autopilot.state.wingman", "hud.readout.autopilot.state.takeoff"};
        Print(L"\n");
        // Wide, so that a localised state name outside ASCII is drawn.
        Print(L"%ls: %ls ", ml("hud.readout.autopilot"), state >= 0 && state <= 5 ? ml(kStates[state]) : L"?");
        // These two modes also show the set speed, converted from m/s: 100 prints as 224 MPH.
        if (state == 3 || state == 5)
            PrintNarrow(" %.0lf MPH", own_->autopilotSetSpeed * 2.237);
    }
    if (rnmainIsOnline())
        Print(L"\n");
}

void ReadoutView::GearLine()
{
    if (!hasGearbox_ || !own_->components)
        return;
    Trel::GraphicsContext* gc = GetGraphicsContext();
    float gear = 0;
    static const int gearId = cockpitVariableId("gearshift");
    cockpitGetVariable(&gear, gearId, 0);
    // Reverse gear alone is enough for the warning colours, even with no fault.
    bool warning = gear < 0;
    bool ready = true, running = false, allRunning = true;
    int engines = 0;
    VehicleComponentIterator it{};
    // One walk gathers all that the colour depends on: whether an engine turns, whether those that
    // turn are ready, whether each one reports running, and whether anything calls for a warning.
    for (vehComponentFirst(own_->components, &it); it.current; vehComponentNext(&it)) {
        const VehicleComponent* c = it.current;
        // The cast reads nothing by itself; the detail is looked into only after the type test has
        // shown it belongs to an engine component.
        const auto* e = static_cast<const EngineData*>(c->detail);
        if (c->type != VEH_COMP_ENGINE || !e)
            continue;
        const bool fault = c->failed != 0 || c->state == VEH_COMP_FAILED || e->seized || e->onFire;
        // A faulty gearbox raises the warning but isn't counted as an engine, so it can't affect
        // the running or ready results.
        if (e->kind == ENGINE_GEARBOX && fault)
            warning = true;
        if (e->kind != ENGINE_ENGINE)
            continue;
        ++engines;
        allRunning = allRunning && e->running == 1;
        // An engine turns by itself above the speed its starter brings it to.
        const double minimum = e->type ? e->type->starterRpm : 0;
        // The comparison is strict: an engine held exactly at starter speed doesn't count as
        // turning. Without type data any speed above 0 does.
        if (e->rpm > minimum) {
            running = true;
            if (fault || e->leaking || e->temperature >= 1)
                warning = true;
            // A missing or zero limit becomes 1e30, which no engine reaches. One turning engine
            // that is over its limit or not marked running clears ready for all; an engine
            // standing still doesn't.
            const double limit = e->type && e->type->maxSafeRpm > 0 ? e->type->maxSafeRpm : 1e30;
            if (!(e->running == 1 && e->rpm < limit))
                ready = false;
        }
    }
    // Has to precede the next test, or a vehicle without engines would be reported as having
    // broken ones.
    if (engines == 0)
        return;
    // With no engine above starter speed the gear is of no interest: the red line replaces it,
    // worded for one engine or several.
    if (!running) {
        gc->SetColor(1, 0, 0, 1);
        Print(L"%ls: %ls\n", Label(engines == 1 ? "hud.readout.gear.engine" : "hud.readout.gear.engines"),
              Label("hud.readout.gear.kaput"));
        return;
    }
    // A start asked for or under way while not every engine has come up.
    const bool starting = (own_->fm.startKey != 0 || own_->fm.startLatch != 0) && !allRunning;
    const bool neutral = gear >= 0 && gear < 0.05f;
    wchar_t number[16];
    const wchar_t* text;
    if (gear < 0)
        text = Label("hud.readout.gear.reverse");
    else if (neutral)
        text = Label("hud.readout.gear.neutral");
    else {
        // Rounds to the nearest gear, so a lever reading of 2.6 shows 3.
        std::swprintf(number, 16, L"%d", int(gear + 0.5f));
        text = number;
    }
    const auto steadyReady = [&] { warning ? gc->SetColor(1, 0.8f, 0, 1) : gc->SetColor(0.3f, 1, 0.3f, 1); };
    // Ready and in gear gives a steady bright colour; not ready with no start under way gives a
    // steady dull one. What remains, ready in neutral or a start in progress, blinks: bit 512 of
    // the frame time flips every 512 ms, so a full cycle takes 1024 ms.
    if (ready && !neutral)
        steadyReady();
    else if (!ready && !starting)
        warning ? gc->SetColor(0.7f, 0.5f, 0.3f, 1) : gc->SetColor(0.6f, 0.6f, 0.6f, 1);
    else if (gmlpFrameTime & 512u)
        neutral ? gc->SetColor(1, 1, 0, 1) : steadyReady();
    else
        warning ? gc->SetColor(0.9f, 0.6f, 0, 1) : gc->SetColor(0.6f, 0.6f, 0.6f, 1);
    Print(L"%ls: %ls\n", Label("hud.readout.gear"), text);
}

void ReadoutView::TorpedoLine()
{
    const MlReadout& r = mlReadoutGet();
    GetGraphicsContext()->SetColor(1, 1, 0, 1);
    Print(L"%ls: %1.0f %ls: %1.0f %ls: %1.0f kts %ls: %1.0f m %ls: %1.0f m\n", Label("hud.readout.torp.bearing"),
          r.angleA, Label("hud.readout.torp.aob"), r.angleB, Label("hud.readout.torp.speed"), r.speed,
          Label("hud.readout.torp.range"), r.range, Label("hud.readout.torp.depth"), r.height);
    // The sign of the control time selects the second line: positive prints the solution, negative
    // the invalid notice, and exactly 0 prints nothing.
    if (r.value > 0)
        Print(L"%ls: %1.0f %ls: %1.0f %ls: %1.0f s\n", Label("hud.readout.torp.control"), r.angleF,
              Label("hud.readout.torp.control.angle"), r.angleG, Label("hud.readout.torp.control.time"), r.value);
    else if (r.value < 0)
        Print(L"%ls\n", Label("hud.readout.torp.control.invalid"));
}

Trel::View* hudMakeReadout(_xmlNode* element, Trel::View* parent)
{
    // Allocation failure gives null instead of an exception; the attributes are then skipped and
    // the null is handed to the caller.
    auto* view = new (std::nothrow) ReadoutView();
    if (view)
        Trel::ApplyElementAttributes(view, element, parent);
    return view;
}
