#pragma once
// Radial and terrain clutter. Main thread only.

// Bound to "app.radialclutterwhenflying": clutter while flying.
extern int clutterRadialWhenFlying;
// The vegetation's own radial-clutter setting.
bool clutterRadialEnabled();
void clutterSetEnabled(bool on);
void clutterUpdate();
void clutterReset();

class CRadClutter {
public:
    static void Kill();
};
