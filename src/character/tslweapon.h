#pragma once
// What the weapons code needs of the soldier models: the body test, body armour, the model's
// ammunition choice and the firing event.
struct OBJECT;
struct Vehicle;

// Non-zero when the segment (world frame) crosses the soldier's body: the part and the crossing.
int tslAnimSegmentHitTest(OBJECT* root, const double start[3], const double end[3], int* part, double point[3]);
// Thickness in metres of a body part's armour (parts 0 to 37).
double tslAnimGetPartArmour(int part);
// 0 or 1 from the vehicle's model state, -1 when none.
int tslAnimGetAmmoChoice(const Vehicle* vehicle);
void tslAnimStartEvent(OBJECT* model, int event);
