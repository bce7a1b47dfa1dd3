/*
 * Passes on an object's flag word, or 0 for null.
 */
#include "net/stratowner.h"

#include "net/strat.h"

int stratGetOwner(const StratDB::StratObject* object, int flags)
{
    return object ? int(object->GetStratFlags(flags != 0)) : 0;
}
