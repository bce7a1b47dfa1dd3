#pragma once
// Whether the player is too badly hurt to open the in-game map. Main thread only.
bool persIsBadlyHurt();
// Tests set the state.
void persSetBadlyHurtStandIn(bool hurt);
