#pragma once
#include <cstdint>
// Radial and terrain clutter. Main thread only.

// Bound to "app.radialclutterwhenflying": clutter while flying.
extern int clutterRadialWhenFlying;
// The vegetation's own radial-clutter setting.
bool clutterRadialEnabled();
void clutterSetEnabled(bool on);
void clutterUpdate();
void clutterReset();

// The radial ground clutter around the camera: made at terrain start-up (a second Create
// replaces the first), freed by Kill at game-loop shutdown. Holds no clutter objects yet.
class CRadClutter {
public:
    static CRadClutter* Create();
    static CRadClutter* Get(); // null before Create and after Kill
    static void Kill();
    // A failed grass placement: the clutter item registered under the key is released.
    static void Forget(uint64_t key);
    unsigned frames = 0;       // per-frame updates seen
};
// Per-frame update of the radial clutter; nothing without one.
void radClutterUpdate();
