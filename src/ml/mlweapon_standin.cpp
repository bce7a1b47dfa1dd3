// stand-in: the automatic guns' list replaces this.
#include "ml/mlweapon.h"

namespace {
trnAutoGun* g_guns = nullptr;
}

trnAutoGun* trnGetFirstAutoGun() { return g_guns; }
void trnSetAutoGunsStandIn(trnAutoGun* first) { g_guns = first; }
