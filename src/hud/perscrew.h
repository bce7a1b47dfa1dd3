#pragma once
// Crew conditions: how awake, shocked, tired, wounded and bled each of the player vehicle's 16
// crew positions is, and how its occupant copes with the G load. Hits raise the values, the
// per-frame update lets them recover or worsen; they decide incapacitation, blackout, pain and
// the death of a soldier. Every value stays finite and within its range. Main thread only.
#include <cstdint>

struct Vehicle;

constexpr int PERS_CREW_POSITIONS = 16;

// One crew position's condition. All zero at start and on a change of vehicle.
struct CrewCondition {
    float consciousnessLoss; // 0..1; above 0.8 incapacitated
    float shock;             // 0..1; floor of consciousness loss, deafens
    float fatigue;           // 0..1; energy is 1 - fatigue
    float fatigueTarget;     // 0..1; what fatigue moves toward
    float woundDamage;       // 0..1; floor of the fatigue target
    float gState;            // -4.5..4.5: the G load the body has adapted to
    float bleeding;          // 0 and up: the blood loss the wounds lead to
    float bloodLoss;         // 0..1; blood is 1 - blood loss
    int32_t occupied;        // non-zero: someone sits there
};

// Damage to a crew position: location 0 head, 1 torso, 2 arms, 3 legs (others change nothing);
// wound-free changes only the fatigue. Nothing after bail-out, for a position above 15 or a
// non-finite amount (logged). 0.
int persApplyDamage(double amount, unsigned position, unsigned location, bool woundFree = false);
// Shock and bleeding of every position to 1 and the own vehicle's crew-killed flag set (the
// update then takes them); nothing after bail-out.
void persKillCrew();
void persResetCrewConditions();
// Once per frame, from the player update; dt from the game clock, 0 to 0.5 s.
void persUpdateCrewConditions();
// The G load felt by the crew (1 for a ground vehicle); only for the player vehicle.
void persSetGLoad(float load, const Vehicle* vehicle);
void persResetGLoad();
void persMarkPositionOccupied(int position);
// Consciousness loss above 0.8.
bool persIsPositionIncapacitated(int position);
// Bleeding above 0.375 or consciousness loss above 0.8.
bool persIsPositionOut(int position);
// The soldier, or every occupied crew position, shocked (0.7) or bleeding (0.5); false without a
// player vehicle.
bool persIsBadlyHurt();
// For the stored crew position; each output may be null: 1 - consciousness loss, 1 - fatigue,
// the G state, 1 - blood loss.
void persGetPositionCondition(float* awake, float* energy, float* gState, float* blood);
// 1 - shock of the stored crew position, and the fixed 0.5 a sound must exceed.
void persGetHearing(float* hearing, float* threshold);
// Vision factor 0..1 and the state code (1 unconscious or exhausted).
void persGetVisionFactor(float* factor, int* stateCode);
int persGetStateCode();
// The player's control lock and control scale: locked while the crew condition keeps him from the
// controls (the state code); the scale is how well he can work them (the vision factor, 0..1).
// Either output may be null.
void persGetControlLock(float* scale, int* locked);
// The record of a position (null above 15); the blackout, pain and G load of the update.
const CrewCondition* persGetCrewCondition(int position);
float persGetBlackout();
float persGetPain();
float persGetGLoad();
// Whether the update has killed the soldier since the vehicle was set (cleared by the player
// vehicle's set-up).
bool persInfantryDeathReported();
void persClearInfantryDeathReported();
