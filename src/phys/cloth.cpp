#include "phys/cloth.h"
#include "world/ob.h"
#include <unordered_set>

namespace {
std::unordered_set<const OBJECT*> g_cloth;
}

void clothRegisterObject(OBJECT* object)
{
    if (!object)
        return;
    g_cloth.insert(object);
    object->drawHook = clothDrawLegacy;
    object->releaseCallback = clothUnregisterObject;
}

bool clothUnregisterObject(OBJECT* object)
{
    g_cloth.erase(object);
    return true;
}

bool clothIsRegistered(const OBJECT* object) { return g_cloth.count(object) != 0; }
bool clothDrawLegacy(OBJECT*) { return false; }
