#pragma once
// The own vehicle's crew positions as the player view keeps them: a wound and a second wound
// value per position (0 whole, 1 killed) and whether the position is manned this tick.
// Main thread only.

struct Vehicle;

constexpr int PERS_CREW_POSITIONS = 16;

// Damage to a body part (0 head, 1 torso, 2 arms, 3 legs) of a crew position.
void persApplyDamage(double amount, int position, int bodyPart, int flags);
// Wound above 0.8.
bool persIsPositionIncapacitated(int position);
// Wound above 0.8 or second wound above 0.375.
int persIsPositionDisabled(int position);
void persMarkPositionManned(int position);
bool persIsPositionManned(int position);
double persGetCrewWound(int position);
// Every position killed and the own vehicle's crew-killed flag set, unless a bail-out runs.
void persKillAllCrew();
// All positions whole and unmanned (a new own vehicle).
void persResetCrew();
// The vehicle's saved view positions back in the player view, the bomb-bay door view opened (1)
// or closed (0), and the 16 per-position values cleared.
void persSaveViewPositions(const Vehicle* vehicle);
void persBombBayDoor(int open);
void persClearPositionValues();
