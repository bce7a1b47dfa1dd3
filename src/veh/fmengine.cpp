// Engine types, engine-system component keys, the per-tick dispatch, tanks, leaks and fuel fires,
// and the engine messages.
#include "veh/fmengine.h"

#include "core/dbg.h"
#include "fx/visdam.h"
#include "hud/gauges.h"
#include "net/netjournal.h"
#include "ui/chat.h"
#include "ui/uiloc.h"
#include "core/loc.h"
#include "veh/fmairfoil.h"
#include "veh/fmfile.h"
#include "veh/fmkeys.h"
#include "veh/fmline.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehtype.h"
#include "veh/vehweapon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>

namespace {

constexpr double kDegToRad = 0.01745329238474369;

bool isSea(const Vehicle* v) { return v && v->type && v->type->Type == VEH_TYPE_SEA; }

// Searches by pointer, so the vehicle must use a type from the table itself. The first null entry
// ends the search, and -1 means not found.
int typeIndexOf(const Vehicle* v)
{
    if (!v || !v->type)
        return -1;
    for (int i = 0;; ++i) {
        const VehicleType* t = vehtypeGetByIndex(i);
        if (!t)
            return -1;
        if (t == v->type)
            return i;
    }
}

// The highest damage level (1 to 4) the damage exceeds, counting only levels above the floor.
int damageState(const VehicleComponent& k, double floor)
{
    // Scans from the worst level down and stops at the first one exceeded. The floor skips levels
    // left at zero, which any damage would otherwise pass: with levels 10, 20, 0, 0 a damage of 15
    // gives 1 and 25 gives 2.
    for (int i = 3; i >= 0; --i)
        if (k.damageLevels[i] > floor && k.damage > k.damageLevels[i])
            return i + 1;
    return 0;
}

// The format must hold one "%d" for the number, so "fuelleak%d" with 2 names the part fuelleak2.
void setEffect(Vehicle* v, const char* format, int n, bool on)
{
    if (!v || !visdamEffectsOn())
        return;
    char name[64];
    std::snprintf(name, sizeof name, format, n);
    visdamSetPartStateByName(v, name, on);
}

// Oil, coolant and WEP tanks.
void runLeak(EngineData& e, VehicleComponent& k, int stepMs, const char* word, Vehicle* v)
{
    // Loss per second by damage level, in the units of the tank's mass; level 0 loses nothing.
    static const double rates[5] = {0, 0.01, 0.1, 1.0, 20.0};
    const int level = damageState(k, 0.001);
    const double rate = rates[level];
    if (rate > 0.001 && e.contents > 0.01) {
        e.contents -= rate * stepMs / 1000.0;
        e.leaking = 1;
    } else {
        e.leaking = 0;
    }
    if (e.contents < 0)
        e.contents = 0;
    char format[32];
    // The doubled percent sign survives as a plain one, so "oilleak" becomes "oilleak%d", the
    // format setEffect then fills with the tank number.
    std::snprintf(format, sizeof format, "%s%%d", word);
    setEffect(v, format, e.tankNumber, e.leaking && e.contents >= 0.01);
}

// Fire, sealing and leaking in that order. c is the damage level and sealed the levels closed
// again, so their difference is the leak still open.
void runFuelTank(EngineData& e, VehicleComponent& k, int stepMs, Vehicle* v, uint32_t now)
{
    const int c = damageState(k, 0);
    int hits = 0;
    for (int i = 0; i < 4; ++i)
        hits += k.slotHits[i];
    const bool sea = isSea(v);
    if (hits > 0 && e.contents > 0.01) {
        // Root of the mean damage per hit in this tick. It relies on fmUpdateEngineSystems saving
        // previousDamage before adding the new damage; saved later, the difference would be zero.
        const double a = std::sqrt(std::max(0.0, (k.damage - k.previousDamage) / hits));
        const int d = c - e.sealed;
        if (d > 0 || sea)
            for (int i = 0; i < hits; ++i)
                if (fmRandUnit() < a / 600 * d)
                    e.onFire = 1;
        // Each hit tears open one sealed level, and the wait for sealing starts again from now.
        e.sealed = std::max(0, e.sealed - hits);
        e.lastHitTime = now;
    }
    const int type = e.fuelTankType;
    // Only these types seal themselves. The first level closes 10 s after the last hit and type 5
    // closes a second after 20 s; at sea it takes 10 and 20 minutes. Sealing never exceeds the
    // damage level.
    if (e.sealed < c && (type == 2 || type == 4 || type == 5)) {
        const int32_t since = int32_t(now - e.lastHitTime);
        if (e.sealed == 0 && since >= (sea ? 600000 : 10000))
            e.sealed = 1;
        else if (type == 5 && e.sealed == 1 && since >= (sea ? 1200000 : 20000))
            e.sealed = 2;
    }
    e.leaking = 0;
    const int d = c - e.sealed;
    if (!sea && (d > 0 || c == 4) && e.contents > 0.01) {
        // The open level sets the rate. An unsealed level 4 loses a fifth of a full tank each
        // second, so it runs dry in five; with one level sealed it counts as 3 and loses 1.0.
        const double rate = d == 1 ? 0.01 : d == 2 ? 0.1 : d == 3 ? 1.0 : c == 4 ? 0.2 * e.fullContents : 0;
        e.contents -= rate * stepMs / 1000.0;
        e.leaking = rate > 0;
    }
    if (e.contents < 0)
        e.contents = 0;
    // An empty tank can't burn, so this also ends a fire lit earlier in the same call.
    if (e.contents < 0.01)
        e.onFire = 0;
    if (e.onFire) {
        e.fireTimer += stepMs;
        // Burns in one-second portions whatever the step length. A long step runs the loop several
        // times and the remainder carries over.
        while (e.fireTimer > 1000) {
            e.fireTimer -= 1000;
            const double energy = c == 4 ? 1000000 : d == 1 ? 200 : d == 2 ? 4000 : d == 3 ? 80000 : 0;
            for (const char* name : e.fuelBurn) {
                if (!*name)
                    continue;
                const int n = vehFindHitMapComponent(typeIndexOf(v), name);
                if (n > 0 && v)
                    vehApplyDamageToVehicleComponent(v, n, energy, 0, nullptr);
                else
                    dbgMessage(DBG_VEHICLE, 1,
                               "Attempting to ammo-damage hit location %s, component %s, hit location not found", name,
                               k.name);
            }
            if (v && visdamEffectsOn())
                visdamSetPartStateByName(v, "tankfire", 1);
        }
    }
    // The leak effect gives way to the fire effect, so the two don't show together for one tank.
    setEffect(v, "fuelleak%d", e.tankNumber, e.leaking && !e.onFire && e.contents >= 0.01);
    setEffect(v, "fuelfire%d", e.tankNumber, e.onFire != 0);
}

void runTank(EngineData& e, VehicleComponent& k, int stepMs, Vehicle* v, uint32_t now)
{
    // The first run takes the component's mass and inertia as those of a full tank. It has to
    // happen before they are scaled below, or the full values would be lost.
    if (!e.tankInitialised) {
        e.fullContents = e.contents = k.mass;
        e.fullInertia[0] = k.inertiaRoll;
        e.fullInertia[1] = k.inertiaPitch;
        e.fullInertia[2] = k.inertiaYaw;
        e.tankInitialised = 1;
    }
    // A tank of no mass is empty.
    const double F = e.fullContents > 0 ? e.contents / e.fullContents : 0;
    k.mass = e.fullContents * F;
    k.inertiaRoll = e.fullInertia[0] * F;
    k.inertiaPitch = e.fullInertia[1] * F;
    k.inertiaYaw = e.fullInertia[2] * F;
    const int n = e.tankNumber;
    // A tank without a number still has its mass tracked but gets no gauge, leak or fire.
    if (n == 0)
        return;
    switch (e.kind) {
    case ENGINE_FUELTANK:
        gaugeSetFuel(n, F);
        runFuelTank(e, k, stepMs, v, now);
        break;
    case ENGINE_OILTANK:
        gaugeSetOil(n, F);
        runLeak(e, k, stepMs, "oilleak", v);
        break;
    case ENGINE_RADIATOR:
        gaugeSetCoolant(n, F);
        runLeak(e, k, stepMs, "glycolleak", v);
        break;
    case ENGINE_WEPTANK: runLeak(e, k, stepMs, "wepleak", v); break;
    default: break;
    }
}

// Message suppression within one tick.
struct Messages {
    bool enabled = false;
    std::string last;
    int lastNumber = 0;
} g_messages;

// The text with the number in place of its first "%d"; every other character as written.
std::string numbered(const char* text, int number)
{
    // Replaced by hand instead of through printf, so that another percent sign in a translated
    // text is not taken for a format.
    std::string out;
    bool done = false;
    for (const char* p = text; *p; ++p) {
        if (!done && p[0] == '%' && p[1] == 'd') {
            out += std::to_string(number);
            done = true;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

void printMessage(const char* text, int number, bool isNumbered)
{
    if (!text || !*text)
        return;
    // Between begin and end a message equal to the last one is dropped, except when it carries a
    // number and the number differs: engines 1 and 2 may both report the same failure. Only the
    // last message is compared, so A, B, A prints all three.
    if (g_messages.enabled && g_messages.last == text &&
        !(isNumbered && std::strchr(text, '%') && number != g_messages.lastNumber))
        return;
    g_messages.last = text;
    g_messages.lastNumber = number;
    const std::string shown = isNumbered ? numbered(text, number) : std::string(text);
    netJournal("fmEngineMessage %s", shown.c_str());
    chatPrintLoc("%s", shown.c_str());
}

} // namespace

void fmEngineMessage(const char* text) { printMessage(text, 0, false); }
void fmEngineMessageNumbered(const char* text, int engineNumber) { printMessage(text, engineNumber, true); }
// Clears the memory as well, so a message from the previous tick can be shown again. After the end
// call nothing is suppressed.
void fmBeginEngineMessages()
{
    g_messages.last.clear();
    g_messages.lastNumber = 0;
    g_messages.enabled = true;
}
void fmEndEngineMessages() { g_messages.enabled = false; }

const char* fmEngineText(int number)
{
    // The localised ui text of that number ("?loc.ui.n?" and a log line when the language lacks
    // it); one buffer a number, as a caller may hold two texts at once.
    static std::map<int, std::string> texts;
    if (number < 0)
        return "";
    // References into a std::map survive later insertions, so a pointer for one number outlasts
    // calls for others. Asking for the same number again rewrites its buffer, which may invalidate
    // the earlier pointer.
    std::string& text = texts[number];
    text = uiLocString2(0, uint32_t(number));
    return text.c_str();
}

VehicleModelData* fmModelOf(Vehicle* v) { return v ? v->modelData : nullptr; }

// Returns 1 with *out null when the file can't be read. On success the caller owns the list and
// releases it with fmDeleteEngineTypeList.
int fmReadEngineTypes(EngineTypeList** out, const char* file, const char* folder)
{
    if (!out)
        return 1;
    *out = nullptr;
    char path[256];
    FmTextFile f;
    if (!fmJoinPath(path, folder, file) || !f.open(path))
        return 1;
    EngineTypeList* list = fmReadSectionList<EngineTypeList, EngineType>(f, 36, [&](EngineType& t, char* name, char* value) {
        const double d = std::atof(value);
        const uint32_t k = fmKeyword(name, kFmEngineTypeKeys);
        // Indexed by the keyword number, so its order must match kFmEngineTypeKeys. A null marks a
        // key without a plain double, either handled in the switch or reported as unidentified.
        // The assertion checks the number of entries, not their order.
        double* const doubles[] = {
            nullptr, nullptr, &t.baseHp, &t.baseHpAlt, &t.baseHpPress, &t.baseHpRpm, nullptr, nullptr, nullptr,
            nullptr, &t.negGTimeLimit, &t.wepMaxPress, &t.milMaxPress, &t.climbMaxPress, &t.econMaxPress, nullptr,
            &t.wepRpm, &t.milRpm, &t.climbRpm, &t.econRpm, &t.idleRpm, &t.maxWepTime, &t.maxMilTime, nullptr,
            &t.superchargingAltFloor, &t.speed1CritAlt, &t.speed2CritAlt, &t.shiftAlt, &t.neutralShiftAlt,
            &t.speed1MilBoost, &t.speed1WepBoost, &t.speed2MilBoost, &t.speed2WepBoost, &t.neutralMilBoost,
            &t.neutralWepBoost, &t.speed1ClimbBoost, &t.injWepBoost, &t.speed1EffTop, &t.speed1EffBottom,
            &t.speed2EffTop, &t.speed2EffBottom, nullptr, nullptr, &t.exhaustThrustForce, nullptr,
            &t.wepConsumption, &t.propGearRatio, &t.idlePressAtIdle, &t.idlePressAtMaxRpm, &t.idleThrottlePos,
            &t.baseHpExhaustTemp, &t.criticalRpm, &t.starterRpm, &t.starterHp, &t.maxCoolSpeed,
            &t.tempScaleFactor, &t.maxSafeRpm};
        static_assert(sizeof doubles / sizeof doubles[0] == 57);
        switch (k) {
        case 1:
            // An unrecognised kind is logged and falls back to 0; reading goes on.
            t.kind = 0;
            if (fmKeyword(value, kFmEngineKinds) == 1)
                t.kind = 1;
            else
                dbgMessage(DBG_VEHICLE, 1, "Engine type %s not recognized in file %s\n", value, path);
            break;
        // The file gives consumption per hour and the simulation works per second.
        case 6: t.fuelPerHpSec = d / 3600; break;
        case 7: t.fuelPerHpSecEcon = d / 3600; break;
        case 8: t.oilPerSec = d / 3600; break;
        case 9: t.negGFuelCutout = std::atoi(value); break;
        case 15: t.manifoldUnits = int32_t(fmKeyword(value, kFmManifoldUnits)); break;
        case 23: t.superchargerType = int32_t(fmKeyword(value, kFmSuperchargerTypes)); break;
        case 41: t.propSpinDirection = std::atoi(value); break;
        case 42: t.exhaustThrustAngle = d * kDegToRad; break;
        case 44: t.wepType = int32_t(fmKeyword(value, kFmWepTypes)); break;
        default:
            // Because of this fallback a line for the safe limit counts only when it stands after
            // the base and WEP rpm lines, as a later one of those overwrites it.
            if (k >= 1 && k < 57 && doubles[k]) {
                *doubles[k] = d;
                // Without its own line the safe limit is the last base or WEP rpm read.
                if (k == 5 || k == 16)
                    t.maxSafeRpm = d;
            } else {
                dbgMessage(DBG_VEHICLE, 1, "Unidentified variable %s in file %s\n", name, file);
            }
            break;
        }
    });
    if (!list)
        return 1;
    // Done after the whole file is read, since the two values may come in either order. A time of
    // 300 s gives 1 / 300 per second, so one unit lasts exactly the allowed time.
    for (int i = 0; i < list->count; ++i) {
        EngineType& t = list->types[i];
        if (t.maxWepTime > 0 && t.wepConsumption == 0)
            t.wepConsumption = 1 / t.maxWepTime;
    }
    *out = list;
    return 0;
}

void fmFreeEngineTypeList(EngineTypeList* list)
{
    // Frees the entries but not the list record, and leaves it empty so that a second call does no
    // harm. Components holding a type pointer must not use it afterwards.
    if (!list)
        return;
    std::free(list->types);
    list->types = nullptr;
    list->count = 0;
}

int fmReadEngineKind(int32_t* kind, const char* value, const EngineTypeList* list)
{
    if (!kind || !value || !list)
        return 1;
    *kind = int32_t(fmKeyword(value, kFmEngineKinds));
    return 0;
}

// Applies one key and value to a component. It returns 1 only for a missing argument; unknown keys
// and failed links are logged and still return 0, so loading continues.
int fmReadEngineComponents(EngineData* e, const char* key, const char* value, const EngineTypeList* list,
                           VehicleComponentTable* table, const char* componentName, const AirfoilList* airfoils,
                           Vehicle* vehicle)
{
    if (!e || !key || !value || !list)
        return 1;
    const char* who = componentName ? componentName : "";
    const double d = std::atof(value);
    const int iv = std::atoi(value);
    auto link = [&](VehicleComponent** out) {
        *out = nullptr;
        // The name in the file only has to match the start of a component's name, and the first
        // live match wins, so "Tank" would also find "Tank2". An empty value is kept out because
        // it would match everything.
        const size_t n = std::strlen(value);
        for (int i = 0; table && n && i < table->count; ++i) {
            VehicleComponent& c = table->components[i];
            if (c.state == VEH_COMP_LIVE && std::strncmp(c.name, value, n) == 0) {
                *out = &c;
                return;
            }
        }
        dbgMessage(DBG_VEHICLE, 1, "Unable to find component called %s stated in component %s\n", value, who);
    };
    const uint32_t k = fmKeyword(key, kFmEngineKeys);
    // One entry for each key from 18 to 31, in that order; adding a key means changing both the
    // array and the range test in the default case.
    double* const doubles[] = {&e->diameter, &e->efficiency, &e->area, &e->mdiv, &e->mdiv10, &e->maxCl, &e->minCl,
                               &e->response, &e->maxAngle, &e->minAngle, &e->cd, &e->clDragMult,
                               &e->powerEfficiency, &e->blastMult};
    switch (k) {
    case 1:
        // Points into the type list, so the list has to outlive the component.
        e->type = fmFindByPrefix(list->types, list->count, value);
        if (e->type) {
            fmCopyName(e->typeName, 36, value);
            e->oilLevel = 1.0;
        } else {
            dbgMessage(DBG_VEHICLE, 1, "Unable to find engine type %s in component %s\n", value, who);
            e->typeName[0] = '\0';
        }
        break;
    case 2: link(&e->propeller); break;
    case 3: link(&e->oilTank); break;
    case 4: case 5: case 6: case 7: link(&e->radiator[k - 4]); break;
    case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: link(&e->fuelTank[k - 8]); break;
    case 16: link(&e->wepTank); break;
    case 17: e->tankNumber = iv; break;
    case 32: e->governed = iv; break;
    case 33: e->engineNumber = iv; break;
    case 34: e->transType = int32_t(fmKeyword(value, kFmTransmissionTypes)); break;
    case 35: e->flywheelInertia = d; break;
    // More gears than ratios would read past them.
    case 36: e->forwardGears = std::clamp(iv, 0, 16); break;
    case 37: e->reverseGears = std::clamp(iv, 0, 8); break;
    case 62: e->epicyclicRatio = d; break;
    case 63: e->preselector = iv; break;
    case 64: e->clutchForce = d; break;
    case 65: e->clutchStart = d; break;
    case 66: e->clutchEnd = d; break;
    case 67: e->clutchDisengagedPoint = d; break;
    case 68: case 69: link(&e->driveWheel[k - 68]); break;
    case 70: fmCopyName(e->engineSound, 64, value); break;
    case 71: fmCopyName(e->idleSound, 64, value); break;
    case 72: fmCopyName(e->starterSound, 64, value); break;
    case 73: e->fuelTankType = int32_t(fmKeyword(value, kFmFuelTankTypes)); break;
    case 82:
        // The airfoils must be read before this key is met, otherwise the propeller stays without
        // one.
        if (!airfoils || airfoils->count == 0) {
            dbgMessage(DBG_VEHICLE, 1, "Attempting to add a propellor airfoil with no airfoils in vehicle!");
            break;
        }
        e->propAirfoil = fmFindByPrefix(airfoils->types, airfoils->count, value);
        if (!e->propAirfoil)
            dbgMessage(DBG_VEHICLE, 1, "Airfoil type %s for component %s not found", value, who);
        break;
    case 83: e->propPowerEfficiency = float(d); break;
    case 84: e->propInducedDragMult = float(d); break;
    default:
        if (k >= 18 && k <= 31) {
            *doubles[k - 18] = d;
        } else if (k >= 38 && k <= 53) {
            e->gearRatio[k - 38] = d;
        } else if (k >= 54 && k <= 61) {
            e->reverseRatio[k - 54] = d;
        } else if (k >= 74 && k <= 81) {
            char* name = e->fuelBurn[k - 74];
            fmCopyName(name, 64, value);
            // A name missing from the hit map is only reported. It stays stored, and a fire will
            // log it again when it tries to damage it.
            if (vehicle && vehFindHitMapComponent(typeIndexOf(vehicle), name) == 0)
                dbgMessage(DBG_VEHICLE, 1, "Fuel fire damage component %s not found in %s", name, who);
        } else {
            dbgMessage(DBG_VEHICLE, 1, "Unidentified variable %s in component %s\n", key, who);
        }
        break;
    }
    return 0;
}

// Runs one component for one tick: adds its new damage, then calls the routine for its kind. Units
// of a drive train pass values through their linked records, so the order in which the caller
// visits components decides whether a value arrives in this tick or the next.
int fmUpdateEngineSystems(double force[3], double moment[3], VehicleComponent* k, const double flow[3],
                          double altitude, int stepMs, const double angularVelocity[3], const FmEngineInputs& in,
                          OBJECT* model, VehicleComponentTable* table, Vehicle* vehicle, uint32_t now, double gLoad)
{
    (void)table;
    if (!force || !moment || !k)
        return 1;
    // Must come before the new damage is added, as the fuel tank derives the strength of this
    // tick's hits from the difference.
    k->previousDamage = k->damage;
    int hits = 0;
    for (int i = 0; i < 4; ++i)
        hits += k->slotHits[i];
    if (hits > 0)
        for (int i = 0; i < 4; ++i)
            k->damage += k->slotDamage[i];
    // Cleared before the remaining checks, so a caller that ignores the result 1 adds nothing
    // instead of stale numbers.
    for (int i = 0; i < 3; ++i)
        force[i] = moment[i] = 0;
    EngineData* e = k->type == VEH_COMP_ENGINE ? static_cast<EngineData*>(k->detail) : nullptr;
    if (!flow || !e)
        return 1;
    // Stands in for a missing angular velocity, so the propeller code always gets a valid array.
    static const double still[3] = {};
    const double* w = angularVelocity ? angularVelocity : still;
    switch (e->kind) {
    case ENGINE_PROPELLER: fmPropeller(force, moment, e, k, altitude, flow, stepMs, w, in.pitchInput, in.mode, model); break;
    case ENGINE_ENGINE:
        fmRunEngine(force, moment, e, k, altitude, flow, stepMs, in.throttle, in.mode, in.gearStep, in.wepKey, model,
                    vehicle, gLoad);
        break;
    // Here and for the gearbox in.mode serves as the automatic flag: any value but zero works the
    // clutch and the gears without the driver.
    case ENGINE_CLUTCH: fmClutch(e, k, in.clutch, stepMs, in.mode); break;
    case ENGINE_GEARBOX: fmGearbox(e, k, in.gearStep, in.reverseToggle, in.mode, now); break;
    case ENGINE_TRANSMISSION: fmTransmission(e, k, stepMs, in.steerLeft, in.steerRight); break;
    case ENGINE_TORQUEGENERATOR: dbgMessage(DBG_VEHICLE, 1, "ERROR: no support for torque generator\n"); break;
    case ENGINE_FUELTANK:
    case ENGINE_OILTANK:
    case ENGINE_RADIATOR:
    case ENGINE_WEPTANK: runTank(*e, *k, stepMs, vehicle, now); break;
    default: break;
    }
    return 0;
}

void fmStopEngineSounds(EngineData* e)
{
    if (!e)
        return;
    // Passes the address of each slot so that fmStopSound works on the record itself and not on a
    // copy of the handle.
    for (int32_t* slot : {&e->engineSoundSlot, &e->idleSoundSlot, &e->starterSoundSlot, &e->damageSoundSlot[0],
                          &e->damageSoundSlot[1], &e->damageSoundSlot[2], &e->damageSoundSlot[3]})
        fmStopSound(slot);
    fmStopSound(&e->propSoundSlot);
    e->propSoundPlaying = 0;
}

void fmDeleteEngineTypeList(EngineTypeList* list)
{
    // The entries go first because they are reached through the record. A null list is fine, since
    // both calls accept it.
    fmFreeEngineTypeList(list);
    std::free(list);
}
