/*
 * Keeps the physical condition of each crew position and turns the current one's into blackout,
 * pain, vision and control lock. Damage and kill calls write raw values such as shock, bleeding
 * and wounds into a shared table. A once-per-step update then advances all positions by the game
 * clock, using the load last set for the player vehicle. The getters mix raw values, which change
 * at once, with derived ones, which stay as the last update left them.
 */
#include "hud/perscrew.h"

#include "app/gmlp.h"
#include "core/dbg.h"
#include "fps/fpscrew.h"
#include "fps/fpsstate.h"
#include "hud/pers.h"
#include "ml/ownstate.h"
#include "nurl/dms.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "world/ob.h"
#include "world/ppo.h"

#include <algorithm>
#include <cmath>

namespace {

struct CrewState {
    CrewCondition crew[PERS_CREW_POSITIONS];
    // These values from the load to the state code belong to the player's vehicle and current
    // position, not to a table entry. Resetting the crew leaves them alone, so the derived ones
    // stay old until the next update.
    float gLoad = 1.0f;
    float blackout = 0, pain = 0, visionFactor = 1;
    int stateCode = 0;
    uint32_t lastUpdate = 0;
    bool lastUpdateSet = false;
    // Latches the soldier's death so that it is passed on once. A crew reset does not clear it;
    // until persClearInfantryDeathReported runs, a later death goes unreported.
    bool infantryDeathReported = false;
};
CrewState g;

bool valid(int p) { return p >= 0 && p < PERS_CREW_POSITIONS; }
float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

int category()
{
    const Vehicle* v = persGetPlayerVehicle();
    return v && v->type ? v->type->Type : VEH_TYPE_NONE;
}

// Rate of consciousness recovery for the load difference h: positive recovers.
float recoveryRate(float h)
{
    // The best rate, 0.1 per second, is at h = 0 and fades to zero at 1 and -1. Beyond that
    // consciousness is lost, three times faster on the negative side: h = 3 gives -0.2, h = -3
    // gives -0.6.
    if (h > 0 && h < 1)
        return 0.1f * (1 - h);
    if (h >= 1)
        return -0.1f * (h - 1);
    if (h > -1)
        return 0.1f * (1 + h);
    return -0.3f * (-h - 1);
}

} // namespace

int persApplyDamage(double amount, unsigned position, unsigned location, bool woundFree)
{
    if (vehHasBailedOut() || position > 15)
        return 0;
    if (!std::isfinite(amount)) {
        dbgPrintf("persApplyDamage: ignored a non-finite amount for position %u", position);
        return 0;
    }
    dmsLog("", 0, 6, "Damage %f position %u location %u atponly %u\n", amount, position, location,
           woundFree ? 1u : 0u);
    // Beyond the float range the amount would be infinite; every scale saturates long before.
    const float c = float(std::max(-1e30, std::min(1e30, amount)));
    // Per location: shock and consciousness, bleeding, wound damage (the fatigue's own share).
    static const float kScales[4][3] = {
        {0.025f, 0.0125f, 0.025f},
        {0.0f, 0.0016666f, 0.0033333f},
        {0.0f, 0.000833333f, 0.0016666f},
        {0.0f, 0.0011111f, 0.0022222f},
    };
    if (location < 4) {
        CrewCondition& k = g.crew[position];
        const float* s = kScales[location];
        // A wound-free hit costs only fatigue, which later fades back to its target. An ordinary
        // hit of 10 at location 0 adds 0.25 shock, 0.125 bleeding, 0.25 wound damage and 0.35
        // fatigue in all.
        if (!woundFree) {
            if (s[0] > 0) {
                k.shock = clamp01(k.shock + s[0] * c);
                k.consciousnessLoss = clamp01(k.consciousnessLoss + s[0] * c);
            }
            k.bleeding = std::min(1e30f, std::max(0.0f, k.bleeding + s[1] * c));
            k.woundDamage = clamp01(k.woundDamage + s[2] * c);
        }
        // The location's own share, then the same 0.01 for every location.
        k.fatigue = clamp01(k.fatigue + s[2] * c);
        k.fatigue = clamp01(k.fatigue + 0.01f * c);
    }
    // Runs for locations above 3 too, although they change no condition.
    if (amount != 0)
        ppoRefresh(true);
    return 0;
}

void persKillCrew()
{
    if (vehHasBailedOut())
        return;
    if (OwnVehicleState* own = persGetOwnVehicle())
        own->crewKilled = 1;
    for (CrewCondition& k : g.crew) {
        // Consciousness is not touched here: the next update raises it to the shock. Until then
        // persIsPositionOut is already true through the bleeding, while
        // persIsPositionIncapacitated may still be false.
        k.shock = 1;
        k.bleeding = 1;
    }
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_DIED);
    ppoRefresh(true);
}

void persResetCrewConditions()
{
    for (CrewCondition& k : g.crew)
        k = CrewCondition{};
}

void persUpdateCrewConditions()
{
    const uint32_t now = gmlpFrameTime;
    float dt = 0;
    if (g.lastUpdateSet) {
        // Signed: a clock that steps back gives 0, never a huge step.
        const int32_t ms = int32_t(now - g.lastUpdate);
        // The first call gives a zero step, and a long pause counts as half a second at most.
        dt = std::min(0.5f, std::max(0.0f, float(ms) / 1000.0f));
    }
    g.lastUpdate = now;
    g.lastUpdateSet = true;
    // Blood loss follows bleeding with a half-life of 30 s.
    const float keep = std::exp(-0.023104906f * dt);
    const Vehicle* vehicle = persGetPlayerVehicle();
    const int current = persGetStoredCrewPosition();
    const float G = g.gLoad;
    // The model root's flag picks the fatigue source, whereas the death test at the end goes by
    // the vehicle type.
    const bool soldier = vehicle && vehicle->modelRoot && (vehicle->modelRoot->flags & OBJECT_DEBRIS);
    float fatigueRate = 0;
    if (soldier) {
        double rate = 0;
        fatigueRate = fpFPSGetFatigueRate(dt, &rate) && std::isfinite(rate) ? float(rate) : 0.f;
    } else {
        const float q = (G / 3) * (G / 3);
        // A positive rate rests the crew. At G = 3 it is 0.00127 per second; above about 3.95, or
        // below about -0.95, it turns negative and tires them.
        fatigueRate = G > 0 ? 0.003f - 0.00173f * q : 0.003f - 0.03f * q;
    }
    g.blackout = 0;
    g.stateCode = 0;
    float e = 1, f = 1, pain = 0;
    for (int i = 0; i < PERS_CREW_POSITIONS; ++i) {
        CrewCondition& k = g.crew[i];
        if (vehicle) {
            // Above 0.7 the load no longer counts, only blood: with half of it lost h is 1 and
            // recovery stops, with more lost the state worsens.
            const float h = k.consciousnessLoss > 0.7f ? 2 * k.bloodLoss : G - k.gState;
            float r = recoveryRate(h);
            // Tiredness slows recovery only, down to a third at a target of 1; losses keep their
            // full rate.
            if (r > 0)
                r *= (1.5f - k.fatigueTarget) / 1.5f;
            k.consciousnessLoss = clamp01(k.consciousnessLoss - r * dt);
        }
        // Shock is a floor under the consciousness loss, and this update never lowers shock, so
        // recovery cannot pass it.
        float l = std::min(1.0f, std::max(k.shock, k.consciousnessLoss));
        // Past 0.8 the loss feeds itself. At 0.9 it adds 0.1 per second, as much as the best
        // recovery takes away.
        if (l > 0.8f)
            l = std::max(k.shock, std::min(1.0f, l + (l - 0.8f) * dt));
        k.consciousnessLoss = l;
        if (i == current) {
            // Darkening runs from 0.3 to 0.5, so a loss of 0.4 gives 0.5. The vision share f falls
            // later, from 0.4 to 0.7: at 0.55 it is 0.75.
            g.blackout = l >= 0.5f ? 1.0f : l > 0.3f ? (l - 0.3f) / 0.2f : 0.0f;
            if (l >= 0.7f)
                g.stateCode = 1;
            if (l >= 0.7f)
                f = 0;
            else if (l > 0.4f) {
                const float t = (l - 0.4f) / 0.3f;
                f = 1 - t * t;
            }
        }
        // Wound damage is the floor of the target, so rest cannot bring fatigue to settle below
        // it.
        k.fatigueTarget = std::min(1.0f, std::max(k.woundDamage, k.fatigueTarget - fatigueRate * dt));
        const float step = 0.1f * dt;
        if (k.fatigue > k.fatigueTarget)
            k.fatigue = std::max(k.fatigueTarget, k.fatigue - step);
        else if (k.fatigue < k.fatigueTarget)
            k.fatigue = std::min(k.fatigueTarget, k.fatigue + step);
        if (i == current) {
            e = std::sqrt(std::max(0.0f, 1 - k.fatigue));
            if (k.fatigue > 0.8f)
                g.stateCode = 1;
            // Without wounds pain stays 0 until the target reaches 1; with any wound it equals the
            // target, which is at least the wound damage.
            pain = k.fatigueTarget >= 1 ? 1.0f : 0.0f;
            if (k.woundDamage > pain)
                pain = k.fatigueTarget;
        }
        // Blood loss only rises here. Bleeding of 1 takes half the blood in 30 s, bleeding of 2
        // all of it.
        if (k.bleeding > k.bloodLoss)
            k.bloodLoss = std::min(1.0f, k.bloodLoss + (1 - keep) * (k.bleeding - k.bloodLoss));
        const float b = 1 - k.bloodLoss;
        // The body's adapted load drops at up to 45 per second but climbs at 2.25 at most. A jump
        // from 1 to 5 thus leaves a difference of 4 and costs 0.3 consciousness per second at
        // first.
        if (k.gState > G)
            k.gState = std::max(G, k.gState - 45 * b * dt);
        else if (G > k.gState)
            k.gState = std::min(G, k.gState + 2.25f * b * dt);
        // Blood sets the highest load that can be adapted to: 4.5 with full blood, 0 with half.
        // Below half the limit is negative and replaces the state outright, without the -0.5
        // floor.
        const float m = (2 * b - 1) * 4.5f;
        k.gState = m < 0 ? m : std::max(-0.5f, std::min(m, k.gState));
    }
    g.pain = clamp01(pain);
    // Fatigue 0.36 (e = 0.8), a loss of 0.55 (f = 0.75) and no pain give 0.6.
    g.visionFactor = clamp01(e * f * (1 - g.pain));
    if (vehicle && vehicle->type && vehicle->type->Type == VEH_TYPE_PERSON && !g.infantryDeathReported &&
        (g.blackout > 0.999f || (valid(current) && g.crew[current].woundDamage > 0.99f))) {
        fpFPSKillTrooper();
        g.infantryDeathReported = true;
    }
}

void persSetGLoad(float load, const Vehicle* vehicle)
{
    // Loads of other vehicles are ignored, so callers may report any vehicle.
    if (!vehicle || vehicle != persGetPlayerVehicle())
        return;
    if (vehicle->type && vehicle->type->Type == VEH_TYPE_GROUND)
        load = 1;
    // The G state follows the load; a non-finite one would spread into every position.
    g.gLoad = std::isfinite(load) ? std::max(-100.0f, std::min(100.0f, load)) : 1.0f;
}

void persResetGLoad() { g.gLoad = 1; }

void persMarkPositionOccupied(int p)
{
    if (valid(p))
        g.crew[p].occupied = 1;
}

bool persIsPositionIncapacitated(int p) { return valid(p) && g.crew[p].consciousnessLoss > 0.8f; }

bool persIsPositionOut(int p)
{
    return valid(p) && (g.crew[p].bleeding > 0.375f || g.crew[p].consciousnessLoss > 0.8f);
}

bool persIsBadlyHurt()
{
    if (!persGetPlayerVehicle())
        return false;
    auto hurt = [](const CrewCondition& k) { return k.shock >= 0.7f || k.bleeding >= 0.5f; };
    // A soldier is judged by position 0 alone, whether or not it was marked occupied.
    if (category() == VEH_TYPE_PERSON)
        return hurt(g.crew[0]) || fpFPSIsDead();
    bool any = false;
    for (const CrewCondition& k : g.crew) {
        if (!k.occupied)
            continue;
        // One occupied position in fair condition is enough for false, and so is having none
        // marked.
        if (!hurt(k))
            return false;
        any = true;
    }
    return any;
}

void persGetPositionCondition(float* awake, float* energy, float* gState, float* blood)
{
    const int p = persGetStoredCrewPosition();
    // An invalid position reads as a fresh default condition. The load state is handed out raw,
    // the others as one minus the loss.
    const CrewCondition k = valid(p) ? g.crew[p] : CrewCondition{};
    if (awake)
        *awake = 1 - k.consciousnessLoss;
    if (energy)
        *energy = 1 - k.fatigue;
    if (gState)
        *gState = k.gState;
    if (blood)
        *blood = 1 - k.bloodLoss;
}

void persGetHearing(float* hearing, float* threshold)
{
    const int p = persGetStoredCrewPosition();
    if (hearing)
        *hearing = 1 - (valid(p) ? g.crew[p].shock : 0.0f);
    if (threshold)
        *threshold = 0.5f;
}

void persGetVisionFactor(float* factor, int* stateCode)
{
    if (factor)
        *factor = g.visionFactor;
    if (stateCode)
        *stateCode = g.stateCode;
}

int persGetStateCode() { return g.stateCode; }

void persGetControlLock(float* scale, int* locked)
{
    if (scale)
        *scale = g.visionFactor;
    // Locks from a consciousness loss of 0.7 or fatigue above 0.8 at the current position, earlier
    // than the 0.8 loss that counts as incapacitated.
    if (locked)
        *locked = g.stateCode != 0;
}
const CrewCondition* persGetCrewCondition(int p) { return valid(p) ? &g.crew[p] : nullptr; }
float persGetBlackout() { return g.blackout; }
float persGetPain() { return g.pain; }
float persGetGLoad() { return g.gLoad; }
bool persInfantryDeathReported() { return g.infantryDeathReported; }
void persClearInfantryDeathReported() { g.infantryDeathReported = false; }
