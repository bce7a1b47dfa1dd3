#include "net/stratowner.h"

// stand-in: the strategic map's ownership rules answer here; until then nothing is owned
int stratGetOwner(const StratDB::StratObject*, int) { return 0; }
