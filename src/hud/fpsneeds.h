#pragma once
// What the soldier's first person asks of the views and the sights. Main thread only.
// The view's field of view (degrees).
void persSetFieldOfView(float degrees);
// The field of view the gunsights zoom from (degrees).
void persGunsightSetBaseFov(float degrees);
// The elevation (radians) that carries a round of the weapon slot's ammunition slot to range
// metres; 0 when no table gives one.
float persGunsightCalcMortarSightAngle(int weaponSlot, int ammoSlot, float range);
