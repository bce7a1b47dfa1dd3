#include "ui/uispawn.h"

#include "net/strat.h"

#include <vector>

const StratDB::StratObject* uiFindSpawnPoint(const StratDB::StratObject* object, const VehicleType*)
{
    if (!object)
        return nullptr;
    std::vector<StratDB::StratObject*> children;
    object->GetChildren(children);
    for (const StratDB::StratObject* child : children)
        if (child && child->StratClass == 3 && child->StratType == 3)
            return child;
    return nullptr;
}
