#pragma once
// What the weapons code asks of the own-vehicle layer: the automatic guns.
#include "ml/autoguns.h"

using trnAutoGun = AutoGun;
// The first automatic gun of the list, or null.
inline trnAutoGun* trnGetFirstAutoGun()
{
    AutoGun* g = nullptr;
    trnGetAutoGuns(&g);
    return g;
}
