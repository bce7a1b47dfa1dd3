#include "hud/persdeath.h"

// stand-in: the death view replaces this
bool persIsKilledKind1() { return false; }
