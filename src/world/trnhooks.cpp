#include "world/trnhooks.h"
#include "world/trncd.h"

// Weak: the terrain module's definitions take their place. Until then the terrain start-up only
// starts the terrain-object collision database, as its own start-up does.
__attribute__((weak)) int trnmainInit(const char*, float, float)
{
    trncdInit();
    return 1;
}
__attribute__((weak)) void trnmainKill() { trncdKill(); }
